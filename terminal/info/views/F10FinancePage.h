#pragma once
// The financial page of the fundamentals view, built from the security
// table alone: the figures of base.dbf with the per-share values and ratios
// worked out from them, the capital-change history and the renames, newest
// first, and the footer with the broker's two F10 lines.

#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/StockRecord.h"

#include <string>
#include <vector>

struct F10PageInput {
    StockRecord record{};      // the name in display script, as the table keeps it
    int kind = 0;              // GetStockKind
    bool index = false;
    float dualTradable = 0;    // a B share: the tradable shares of its A share (0: none)
    std::vector<CapitalChangeRecord> changes; // stored order
    std::vector<ProfileEntry> renames;        // stored order
    std::string ad1, ad2;      // the [F10] lines, GBK
};

// The page in display bytes (converted for display).
std::string BuildF10FinancePage(const F10PageInput& in);
// Everything the page needs of a security from the security table, the
// capital changes (at most 200) and the renames (at most 100).
F10PageInput GatherF10PageInput(const StockRecord& record);
