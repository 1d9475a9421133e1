#pragma once
// The K-line benchmarks' unit: the first share of the market bound to a big
// K-line unit of `width` x `height`, day bars of a slow wave filled in
// (no server), the formula data converted.

#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"

#include "bench/BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace benchsupport {

// A small market in a fresh folder that is the program and user folder,
// its security table loaded, the formula engine and the drawing resources
// made, four panes on a fast network. Returns the native folder path.
inline std::string SetUpKLineMarket(std::unique_ptr<CStockDataStore>& store)
{
    const std::string folder = MakeTempFolder();
    const std::string win = ProgramPath(folder);
    WriteMarket(win, 20, 20);
    AppGlobals().userFolder = win;
    AppGlobals().programFolder = win;
    store = std::make_unique<CStockDataStore>();
    store->SetUserFolder(win);
    store->LoadStockTables(1);
    InitCalcEngine();
    GdiResources().Build();
    UserSettings().NetCondition = 3;
    UserSettings().ZBWINNUM = 4;
    return folder;
}

inline std::unique_ptr<CFxtUnit> MakeWaveKLineUnit(CStockDataStore& store, int width, int height, int bars,
                                                    CUnitHost* owner = nullptr)
{
    int16_t number = 5;
    while (number < store.Count(0) && IsIndexStock(store.GetStock(number)))
        ++number;
    UnitCreateInfo info;
    info.type = UT_FXT;
    info.style = US_FXT_BIG;
    if (owner)
        info.ownerView = owner;
    auto unit = std::make_unique<CFxtUnit>(&info);
    CFxtUnit& u = *unit;
    u.ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(width | height << 16));
    u.ProcessMsg(UM_BIND, static_cast<uint16_t>(number), 0);
    u.SetPeriod(4);
    u.ResizeAllBuffers(bars + kFxtSpareBars);
    double price = 10;
    for (int i = 0; i < bars; ++i) {
        KLineBar k{};
        k.date = 19000101 + (i / 28) * 100 + i % 28;
        k.open = static_cast<float>(price);
        price *= 1 + 0.012 * std::sin(i * 0.37);
        k.close = static_cast<float>(price);
        k.high = std::max(k.open, k.close) + 0.08f;
        k.low = std::min(k.open, k.close) - 0.08f;
        k.volume = 100000u + static_cast<uint32_t>(i % 97) * 1000u;
        k.amount = static_cast<float>(k.volume) * k.close;
        u.bars()[i] = k;
    }
    u.data.barCount = bars;
    u.geo.lastVisible = bars - 1;
    u.data.barsLoaded = 1;
    u.data.calcData.assign(static_cast<size_t>(bars + kFxtSpareBars), CalcBarRecord{});
    ConvertDataForPlugin(u.stock->code, u.market, 4, u.bars(), u.data.calcData.data(), u.data.barCount, 0);
    return unit;
}

} // namespace benchsupport
