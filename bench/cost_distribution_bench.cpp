// The chip distribution: a cursor move over 5,000 day bars restarting from
// the newest snapshot, beside the full pass from bar 0 with the same
// result; and the market totals over 6,000 securities, beside the least
// that gives them: a loop that fetches each security's record, tells its
// kind, and for the kinds the totals price fetches its quote, summing the
// fields read (a loop fetching every quote did more than the totals, which
// price no fund).
// check: BM_ChipsCursorMove BM_ChipsFullPass <= 0.1
// check: BM_MarketTotals BM_FetchEachSecurity <= 1.5

#include "terminal/charts/side/CbModel.h"
#include "terminal/charts/side/MarketTotals.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/StockDataStore.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBars = 5000;

std::vector<KLineBar> Walk()
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> step(-0.2f, 0.2f), span(0.05f, 0.4f);
    std::uniform_int_distribution<uint32_t> volume(100000, 3000000);
    std::vector<KLineBar> bars;
    float close = 12;
    for (int i = 0; i < kBars; ++i) {
        close = std::clamp(close + step(rng), 4.0f, 30.0f);
        const float s = span(rng);
        KLineBar b{};
        b.date = 20000101 + i;
        b.low = close - s;
        b.high = close + s;
        b.open = b.close = close;
        b.volume = volume(rng);
        bars.push_back(b);
    }
    return bars;
}

std::unique_ptr<CCbModel> MakeModel(const std::vector<KLineBar>& bars)
{
    auto m = std::make_unique<CCbModel>();
    m->SetBars(bars.data(), kBars);
    m->SetCapital(std::vector<float>(kBars, 8000.0f));
    m->topY = 20;
    m->bottomY = 420;
    m->closeY = 200;
    m->axisLow = 3;
    m->axisHigh = 31;
    m->current = kBars - 1;
    m->BuildGrid();
    m->Compute(); // fills the snapshots
    return m;
}

const std::vector<KLineBar>& Bars()
{
    static const std::vector<KLineBar> bars = Walk();
    return bars;
}

void BM_ChipsCursorMove(benchmark::State& state)
{
    auto m = MakeModel(Bars());
    int k = 0;
    for (auto _ : state) {
        m->current = kBars - 2 - (k++ & 15); // the cursor wanders over the newest bars
        m->ClearKindsAndRows();
        benchmark::DoNotOptimize(m->Compute());
        benchmark::DoNotOptimize(m->stats.profitAtClose);
    }
}
BENCHMARK(BM_ChipsCursorMove)->Unit(benchmark::kMicrosecond);

void BM_ChipsFullPass(benchmark::State& state)
{
    auto m = MakeModel(Bars());
    auto check = MakeModel(Bars());
    int k = 0;
    for (auto _ : state) {
        m->current = kBars - 2 - (k++ & 15);
        m->ClearSnapshots();
        m->ClearKindsAndRows();
        benchmark::DoNotOptimize(m->Compute());
        benchmark::DoNotOptimize(m->stats.profitAtClose);
    }
    // The restart's result is the full pass's.
    check->current = m->current;
    check->ClearKindsAndRows();
    check->Compute();
    for (int b = 0; b < kCbBins; ++b)
        if (check->bins[static_cast<size_t>(b)] != m->bins[static_cast<size_t>(b)])
            state.SkipWithError("a restart from a snapshot differs from the full pass");
}
BENCHMARK(BM_ChipsFullPass)->Unit(benchmark::kMicrosecond);

const std::string& Folder()
{
    static std::string folder = [] {
        const std::string win = benchsupport::ProgramPath(benchsupport::MakeTempFolder());
        benchsupport::WriteMarket(win, 3000, 3000);
        return win;
    }();
    return folder;
}

CStockDataStore& Store()
{
    static CStockDataStore* store = [] {
        auto* s = new CStockDataStore();
        s->SetUserFolder(Folder());
        if (s->LoadStockTables(1) != 1)
            std::abort();
        return s;
    }();
    return *store;
}

void BM_MarketTotals(benchmark::State& state)
{
    Store();
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeMarketTotals(2));
}
BENCHMARK(BM_MarketTotals)->Unit(benchmark::kMicrosecond);

void BM_FetchEachSecurity(benchmark::State& state)
{
    CStockDataStore& store = Store();
    for (auto _ : state) {
        double sum = 0;
        const int n = store.GetStockCount(10);
        for (int i = 0; i < n; ++i) {
            StockRecord* r = store.GetStock(static_cast<int16_t>(i));
            const int kind = GetStockKind(r->market, r->code);
            if (kind != 0 && kind != 7 && kind != 8 && kind != 10 && kind != 17) {
                if (kind == 6 || kind == 16)
                    sum += r->finance[FIN_ZGB] + r->tradableShares;
                continue;
            }
            QuoteSnapshot q{};
            store.GetQuote(r, &q);
            sum += q.last + r->finance[FIN_ZGB] + r->finance[FIN_BG] + r->finance[FIN_HG] + r->tradableShares
                + r->finance[FIN_JLY] + r->finance[FIN_JZC];
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FetchEachSecurity)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QCoreApplication>(argc, argv, [] {
        std::error_code ec;
        std::filesystem::remove_all(plat::ToNativePath(Folder()), ec);
    });
}
