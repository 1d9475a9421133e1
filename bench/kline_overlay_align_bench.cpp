// Three securities overlaid on a K-line of 5,000 day bars: each overlay's
// local day file read and its bars aligned to the unit's dates, against
// reading the same three day files alone, in the same run.
// check: BM_AlignThreeOverlays BM_ReadThreeDayFiles <= 1.5

#include "bench/BenchSupport.h"
#include "bench/KLineBenchSupport.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/StockKind.h"
#include "tests/support/market_gen/HistoryGen.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kDays = 5000;

struct AlignBench {
    std::string folder;
    std::unique_ptr<CStockDataStore> store;
    std::unique_ptr<CFxtUnit> unit;
    std::vector<const StockRecord*> others;
};

AlignBench& Bench()
{
    static AlignBench* b = [] {
        auto* x = new AlignBench;
        x->folder = benchsupport::SetUpKLineMarket(x->store);
        const std::string win = benchsupport::ProgramPath(x->folder);
        marketgen::Options o;
        o.szCount = 20;
        o.shCount = 20;
        o.extCount = 0;
        const marketgen::Market m = marketgen::Generate(o);
        HistoryConfig().historyRoot = win + "vipdoc\\";
        marketgen::HistoryOptions h;
        h.dayCount = kDays;
        h.min5Days = 0;
        h.maxSecurities = 4;
        h.endDate = 20261216;
        const marketgen::HistoryWritten written = marketgen::WriteHistory(HistoryConfig().historyRoot, win, m, h);
        std::vector<int16_t> shares;
        for (const StockRecord* r : written.securities)
            if (!IsIndexStock(r))
                shares.push_back(x->store->GetNumberByCodeInMarket(std::string(r->code, 6).c_str(), r->market));
        UnitCreateInfo info;
        info.type = UT_FXT;
        info.style = US_FXT_BIG;
        x->unit = std::make_unique<CFxtUnit>(&info);
        CFxtUnit& u = *x->unit;
        u.ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(1400 | 900 << 16));
        u.ProcessMsg(UM_BIND, static_cast<uint16_t>(shares.at(0)), 0);
        u.LoadBars(0);
        for (size_t i = 1; i < shares.size() && x->others.size() < 3; ++i) {
            const StockRecord* s = x->store->GetStock(shares[i]);
            x->others.push_back(s);
            u.AddOverlay(s);
        }
        return x;
    }();
    return *b;
}

void BM_AlignThreeOverlays(benchmark::State& state)
{
    CFxtUnit& u = *Bench().unit;
    for (auto _ : state) {
        u.LoadOverlays();
        benchmark::ClobberMemory();
    }
    state.counters["bars"] = u.data.barCount;
    state.counters["overlays"] = u.overlapCount;
}

// Each file into bars of its own, as the three overlays hold theirs at once
// (one buffer for all three stays in the caches, which theirs cannot).
void BM_ReadThreeDayFiles(benchmark::State& state)
{
    const AlignBench& b = Bench();
    std::vector<std::vector<KLineBar>> bars(b.others.size());
    for (auto _ : state)
        for (size_t i = 0; i < b.others.size(); ++i) {
            const StockRecord* s = b.others[i];
            const int cap = std::max(GetHistoryCapacity(s, 4, 1), 0) + 1;
            bars[i].resize(static_cast<size_t>(cap));
            QuoteSnapshot q{};
            benchmark::DoNotOptimize(ReadKLinesWithToday(s, bars[i].data(), cap, 4, &q, nullptr, 1));
        }
}

BENCHMARK(BM_AlignThreeOverlays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadThreeDayFiles)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv);
}
