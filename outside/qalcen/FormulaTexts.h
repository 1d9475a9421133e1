#pragma once
// The formula-language texts the engine ships: the read-only texts of the
// formulas computed natively (the same lines their bodies give), and the
// trading systems and coloured K-lines that are defined by their texts.

#include "outside/qalcen/NativeFormulas.h"

#include <vector>

namespace qalcen {

// The text of a native formula; null when its body has no text form.
const char* NativeFormulaText(int group, const char* name);

struct ShippedFormula {
    int group;
    const char* name;
    const char* description;
    uint8_t folder;
    std::vector<ParamDef> params;
    const char* text;
    const char* usage;
};

// Trading systems first, then the coloured K-lines.
const std::vector<ShippedFormula>& ShippedFormulas();

// The four lines of a trading system: 0 and 2 buy, 1 and 3 sell.
extern const char* const kTradeSystemLines[4];

} // namespace qalcen
