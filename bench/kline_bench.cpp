// The K-line unit's two hot paths. The live newest bar on 560 five-minute
// bars with MA, VOL, MACD and KDJ (the volume changes every call) beside
// converting the same bars and calculating the same formulas; and laying out
// 2,000 visible bars in four panes with six indicators beside a plain
// min/max loop over the same arrays, in the same run.
// check: BM_UpdateLiveBar BM_ConvertAndCalc <= 1.3
// check: BM_LayoutBars BM_PlainMinMax <= 3

#include "bench/BenchSupport.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/units/UnitTypes.h"
#include "terminal/core/AppGlobals.h"
#include "terminal/core/FormulaEngineSetup.h"
#include "terminal/core/PluginData.h"
#include "terminal/core/PriceRules.h"
#include "terminal/core/StockDataStore.h"
#include "terminal/core/TradeClock.h"
#include "terminal/core/UserSettingsRecord.h"

#include "tests/terminal/market_gen/MarketGen.h"

#include "outside/qalcen/CalcInterface.h"

#include "platform/ui/MessageBox.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct KLineBenchFixture {
    std::string folder;
    std::unique_ptr<CStockDataStore> store;
    std::unique_ptr<CFxtUnit> live;   // 560 five-minute bars
    std::unique_ptr<CFxtUnit> layout; // 2,000 day bars
    StockRecord* stock = nullptr;
    uint32_t volume = 1000;
};

std::unique_ptr<CFxtUnit> MakeUnit(int16_t number, int period, int bars)
{
    UnitCreateInfo info;
    info.type = UT_FXT;
    info.style = US_FXT_BIG;
    auto u = std::make_unique<CFxtUnit>(&info);
    u->ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(1600 | 900 << 16));
    u->ProcessMsg(UM_BIND, static_cast<uint16_t>(number), 0);
    u->SetPeriod(period);
    u->ResizeAllBuffers(bars + kFxtSpareBars);
    KLineBar* b = u->bars();
    double price = 10;
    for (int i = 0; i < bars; ++i) {
        KLineBar k{};
        k.date = period == 0 ? static_cast<int32_t>(1216u | static_cast<uint32_t>(575 + 5 * (i % 48)) << 16)
                             : 19000101 + i;
        k.open = static_cast<float>(price);
        price *= 1 + 0.01 * std::sin(i * 0.37);
        k.close = static_cast<float>(price);
        k.high = std::max(k.open, k.close) + 0.05f;
        k.low = std::min(k.open, k.close) - 0.05f;
        k.volume = 1000u + static_cast<uint32_t>(i % 97) * 10u;
        k.amount = static_cast<float>(k.volume) * k.close;
        b[i] = k;
    }
    u->barCount = static_cast<int16_t>(bars);
    u->lastVisible = bars - 1;
    u->barsLoaded = 1;
    u->calcData.assign(static_cast<size_t>(bars + kFxtSpareBars), CalcBarRecord{});
    ConvertDataForPlugin(u->stock->code, u->market, period, b, u->calcData.data(), u->barCount, 0);
    u->CalcAllEntries();
    u->LayoutPanes();
    return u;
}

KLineBenchFixture& Setup()
{
    static KLineBenchFixture* f = [] {
        auto* x = new KLineBenchFixture;
        x->folder = benchsupport::MakeTempFolder();
        const std::string win = benchsupport::ProgramPath(x->folder);
        const marketgen::Market m = benchsupport::WriteMarket(win, 50, 50);
        AppGlobals().userFolder = win;
        AppGlobals().programFolder = win;
        x->store = std::make_unique<CStockDataStore>();
        x->store->SetUserFolder(win);
        x->store->LoadStockTables(1);
        TableState().notCurrent = false;
        InitCalcEngine();
        int16_t number = 5;
        while (number < x->store->Count(0) && IsIndexStock(x->store->GetStock(number)))
            ++number;
        x->stock = x->store->GetStock(number);

        // Fourteen o'clock: the newest five-minute bar is the one running.
        SYSTEMTIME t{};
        t.wYear = 2026;
        t.wMonth = 12;
        t.wDay = 16;
        t.wHour = 14;
        t.wMinute = 2;
        SetFixedLocalTime(&t);
        UserSettings().NetCondition = 3;
        UserSettings().ZBWINNUM = 4;
        UserSettings().FirstChartZb = "MA";
        UserSettings().FavUseZb[0] = "VOL";
        UserSettings().FavUseZb[1] = "MACD";
        UserSettings().FavUseZb[2] = "KDJ";
        x->live = MakeUnit(number, 0, 560);
        x->live->elapsedBars = GetElapsedBarCount(0, x->live->sessions, 1);
        x->live->wantedSlots = 563;
        x->live->LayoutBars(1, 0);

        x->layout = MakeUnit(number, 4, 2000);
        CFxtUnit& u = *x->layout;
        CalcInterface* engine = GetCalcEngine();
        for (const char* name : {"RSI", "DMI"}) {
            const int pane = std::string(name) == "RSI" ? 2 : 3;
            FxtEntry* e = u.AddEntry(FXK_INDICATOR, engine->GetIndexNo(CALC_GROUP_INDICATOR, name), -1);
            u.panes[pane].entries[u.panes[pane].entryCount++] = e;
        }
        u.CalcAllEntries();
        u.wantedSlots = 2003;
        return x;
    }();
    return *f;
}

void BM_UpdateLiveBar(benchmark::State& state)
{
    KLineBenchFixture& f = Setup();
    QuoteSnapshot q{};
    q.prevClose = 10;
    q.open = 10;
    q.high = 11;
    q.low = 9;
    q.last = 10.5f;
    q.amount = 1e9f;
    for (auto _ : state) {
        q.volume = ++f.volume + 1000000;
        f.store->SetQuote(f.stock->market, f.stock->position, q);
        f.live->UpdateLiveBar();
        benchmark::DoNotOptimize(f.live->Bar(f.live->barCount - 1).volume);
    }
}
BENCHMARK(BM_UpdateLiveBar)->Unit(benchmark::kMicrosecond);

void BM_ConvertAndCalc(benchmark::State& state)
{
    KLineBenchFixture& f = Setup();
    CFxtUnit& u = *f.live;
    for (auto _ : state) {
        ConvertDataForPlugin(u.stock->code, u.market, u.period, u.bars(), u.calcData.data(), u.barCount, 0);
        u.CalcAllEntries();
        benchmark::DoNotOptimize(u.calcData[0]);
    }
}
BENCHMARK(BM_ConvertAndCalc)->Unit(benchmark::kMicrosecond);

void BM_LayoutBars(benchmark::State& state)
{
    KLineBenchFixture& f = Setup();
    for (auto _ : state) {
        f.layout->LayoutBars(1, 0);
        benchmark::DoNotOptimize(f.layout->panes[0].maxValue);
    }
}
BENCHMARK(BM_LayoutBars)->Unit(benchmark::kMicrosecond);

void BM_PlainMinMax(benchmark::State& state)
{
    KLineBenchFixture& f = Setup();
    const CFxtUnit& u = *f.layout;
    const int first = u.barCount - 2000;
    for (auto _ : state) {
        double hi = -1e300, lo = 1e300;
        for (const FxtEntry* e = u.entryList; e; e = e->next) {
            if (e->HoldsBars()) {
                for (int i = first; i < u.barCount; ++i) {
                    hi = std::max<double>(hi, e->bars[i].high);
                    lo = std::min<double>(lo, e->bars[i].low);
                }
                continue;
            }
            if (e->kind != FXK_INDICATOR)
                continue;
            for (int k = 0; k < e->lineCount; ++k)
                for (int i = first; i < u.barCount; ++i) {
                    const float v = e->lines[k][i];
                    if (!IsInvalidValue(v)) {
                        hi = std::max<double>(hi, v);
                        lo = std::min<double>(lo, v);
                    }
                }
        }
        benchmark::DoNotOptimize(hi);
        benchmark::DoNotOptimize(lo);
    }
}
BENCHMARK(BM_PlainMinMax)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] {
        KLineBenchFixture& f = Setup();
        f.live.reset();
        f.layout.reset();
        DeleteCalcEngine();
        SetFixedLocalTime(nullptr);
        f.store.reset();
        std::error_code ec;
        std::filesystem::remove_all(f.folder, ec);
    });
}
