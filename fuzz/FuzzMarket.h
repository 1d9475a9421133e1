#pragma once
// A small generated market (30 + 30 securities, 12 extended, by default) written to a
// scratch program folder and loaded into a security table, for the fuzz
// targets that need securities to work on.

#include "fuzz/FuzzScratch.h"
#include "terminal/market/StockDataStore.h"
#include "tests/support/market_gen/MarketGen.h"

#include <string>

namespace fuzzscratch {

// Securities per exchange and extended: smaller markets for targets whose
// work grows with every security of the table.
inline CStockDataStore* LoadSmallMarket(const char* stem, int perExchange = 30, int extended = 12)
{
    const std::string folder = MakeWinFolder(stem);
    marketgen::Options o;
    o.szCount = perExchange;
    o.shCount = perExchange;
    o.extCount = extended;
    marketgen::WriteFolder(folder, marketgen::Generate(o), o);
    auto* s = new CStockDataStore;
    s->SetUserFolder(folder);
    s->LoadStockTables(1);
    return s;
}

} // namespace fuzzscratch
