#pragma once
// The keyboard genie's candidates: the typed text against the chart
// commands, the genie table, the user's layouts, the engine's indicators,
// the blocks, the extended securities, the Shenzhen and Shanghai securities
// and their former names. Candidate numbers tell the dialog what each is:
//   39800 + i chart command, 20000 + i genie table row, 20001 + N + i
//   layout, 30000 + i indicator, 50000 + i special indicator, 40000 "ZXG",
//   40001 "TJG", 39000 + i extended market, 40002 + i user block, 40402 + j
//   concept block, 40302 + j special block, 40102 + c region, 40202 + d
//   industry, 55000 + i extended security, 0..32767 security, 10000 + i
//   profile entry holding a former name.

#include "terminal/market/StockRecord.h"

#include <cstdint>
#include <string>
#include <vector>

class CalcInterface;
struct tag_INDEXINFO;
struct ProfileEntry;
struct CustomLayoutEntry;
struct UserBlockEntry;

#pragma pack(push, 1)
// A row of the keyboard genie table; the table ends with an empty key.
struct GenieTableRow {
    char text[40];
    char key[8];
    int32_t kind;
    int32_t number;
};
#pragma pack(pop)
static_assert(sizeof(GenieTableRow) == 56);

constexpr int kGenieCommandBase = 39800;
constexpr int kGenieTableBase = 20000;
constexpr int kGenieIndicatorBase = 30000;
constexpr int kGenieSpecialIndicatorBase = 50000;
constexpr int kGenieFavourites = 40000;
constexpr int kGenieConditionBlock = 40001;
constexpr int kGenieExtMarketBase = 39000;
constexpr int kGenieUserBlockBase = 40002;
constexpr int kGenieRegionBase = 40102;
constexpr int kGenieIndustryBase = 40202;
constexpr int kGenieSpecialBlockBase = 40302;
constexpr int kGenieConceptBase = 40402;
constexpr int kGenieExtStockBase = 55000;
constexpr int kGenieFormerNameBase = 10000;

// Everything the genie looks at; absent parts are skipped.
struct GenieSources {
    const GenieTableRow* table = nullptr;
    int tableRows = 0;          // rows the table holds, its end row included
    int oftenUsedLimit = 22;    // user.ini [Other] nOftenUseZb
    const std::vector<CustomLayoutEntry>* layouts = nullptr;
    CalcInterface* engine = nullptr;
    const tag_INDEXINFO* specialIndicators = nullptr;
    int specialIndicatorCount = 0;
    int extMarketCount = 0;     // typed as 301 + i
    const std::vector<UserBlockEntry>* userBlocks = nullptr;
    std::vector<std::string> conceptNames;
    std::vector<std::string> specialBlockNames;

    const StockRecord* records = nullptr; // Shenzhen then Shanghai
    int count = 0;
    bool extOn = false;
    const StockRecord* const* extRecords = nullptr;
    int extCount = 0;
    const ProfileEntry* profiles = nullptr;
    int profileCount = 0;
    // The records' names are in the display script (the loaded table's
    // are), the profile entries' former names still GBK.
    bool namesConverted = false;
};

// The candidates for the typed text, in the order produced; functions and
// blocks only with withFunctions, at most maxSecurities security candidates,
// never more than capacity in all. The number written.
int MatchGenieCandidates(const char* text, bool withFunctions, int maxSecurities, int32_t* out, int capacity,
    const GenieSources& sources);
// The same over the running terminal's tables (store, engine, blocks,
// layouts; the genie table as given).
int MatchGenieStoreCandidates(const char* text, bool withFunctions, int maxSecurities, int32_t* out, int capacity,
    const GenieTableRow* table, int tableRows, int oftenUsedLimit = 22);

// The security step alone over records: global numbers (positions in
// records), at most maxCount, never more than capacity.
int MatchGenieSecurities(const char* text, const StockRecord* records, int count, int maxCount, int32_t* out,
    int capacity);
// The same over the security table of the running terminal.
int MatchGenieStoreSecurities(const char* text, int maxCount, int32_t* out, int capacity);

// The region and industry abbreviations the genie knows.
extern const char* const kGenieRegionKeys[32];
extern const char* const kGenieIndustryKeys[52];
