#pragma once
// A small generated market (30 + 30 securities, 12 extended) written to a
// scratch program folder and loaded into a security table, for the fuzz
// targets that need securities to work on.

#include "fuzz/FuzzScratch.h"
#include "terminal/core/StockDataStore.h"
#include "tests/terminal/market_gen/MarketGen.h"

#include <string>

namespace fuzzscratch {

inline CStockDataStore* LoadSmallMarket(const char* stem)
{
    const std::string folder = MakeWinFolder(stem);
    marketgen::Options o;
    o.szCount = 30;
    o.shCount = 30;
    o.extCount = 12;
    marketgen::WriteFolder(folder, marketgen::Generate(o), o);
    auto* s = new CStockDataStore;
    s->SetUserFolder(folder);
    s->LoadStockTables(1);
    return s;
}

} // namespace fuzzscratch
