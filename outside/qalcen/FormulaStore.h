#pragma once
// The file of the user's own formulas in the user folder. Layout (little
// endian): "QFML", version (uint32, 1), entry count (uint32), then each
// entry as its byte length (uint32) and its fields; a text is its byte
// length (uint32) and its GBK bytes. A damaged or cut entry ends the read:
// the entries before it load. The file is written beside and renamed over.

#include "outside/qalcen/CalcRecords.h"

#include <string>
#include <vector>

namespace qalcen {

struct StoredParam {
    std::string name;
    float minimum = 0, maximum = 0, step = 1, defaultValue = 0;
    float value[CALC_PERIOD_COUNT] = {}; // per period index
};

struct StoredFormula {
    int type = 0;
    int number = -1;
    std::string name, description;
    uint8_t folder = 0;
    uint32_t flags = 0;
    uint8_t state = 0; // CALC_STATE_DISABLED or 0
    std::vector<StoredParam> params;
    std::string paramText, usage;
    std::string passwordHash; // empty: not protected
    std::string text;
};

constexpr const char* kUserFormulaFile = "UserFormula.dat";

std::string EncodeFormulaFile(const std::vector<StoredFormula>& formulas);
// The good entries of the bytes; *complete false when some were dropped.
std::vector<StoredFormula> DecodeFormulaFile(const std::string& bytes, bool* complete = nullptr);
bool SaveFormulaFile(const std::string& winPath, const std::vector<StoredFormula>& formulas);
std::vector<StoredFormula> LoadFormulaFile(const std::string& winPath);

// A salted hash of a formula password ("" for an empty one) and its check.
std::string HashFormulaPassword(const std::string& password);
bool FormulaPasswordMatches(const std::string& hash, const std::string& password);

} // namespace qalcen
