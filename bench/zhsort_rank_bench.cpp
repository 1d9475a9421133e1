// The comprehensive ranking offline: nine kinds over 6,000 securities from
// their stored quotes, beside one sort of 6,000 floats.
// check: BM_RankNineKinds BM_SortFloats <= 20

#include "terminal/charts/rank/ZhSortModel.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes a generated market once, gives its securities random but repeatable quotes, and times
// their ranking against a plain float sort. RankFolder makes the files, and RankList loads them,
// stores the quotes and collects the security numbers. Both benchmarks call RankList before their
// loops, so this set-up stays out of the timings.
const std::string& RankFolder()
{
    static std::string folder = [] {
        const std::string win = benchsupport::ProgramPath(benchsupport::MakeTempFolder());
        benchsupport::WriteMarket(win, 3000, 3000);
        return win;
    }();
    return folder;
}

// The market with quotes of every kind of value, and its 6,000 numbers.
const std::vector<int16_t>& RankList()
{
    static std::vector<int16_t> list = [] {
        auto* store = new CStockDataStore();
        store->SetUserFolder(RankFolder());
        if (store->LoadStockTables(1) != 1)
            std::abort();
        // The fixed seed gives the same quotes in every run, which keeps the timings comparable.
        std::mt19937 rng(23);
        std::uniform_real_distribution<float> change(-0.1f, 0.1f), close(3.0f, 60.0f);
        std::uniform_int_distribution<int> volume(0, 900000);
        std::vector<int16_t> numbers;
        for (int m = 0; m < 2; ++m)
            for (int i = 0; i < store->Count(m); ++i) {
                StockRecord* r = store->GetStockInMarket(m, static_cast<int16_t>(i));
                if (!r)
                    continue;
                QuoteSnapshot q{};
                q.prevClose = close(rng);
                // Within ten percent of the previous close: 20 with a change of 0.05 gives last
                // 21, high 21.42 and low 20.58.
                q.last = q.prevClose * (1.0f + change(rng));
                q.high = q.last * 1.02f;
                q.low = q.last * 0.98f;
                q.volume = static_cast<uint32_t>(volume(rng));
                q.amount = static_cast<float>(q.volume) * q.last;
                for (int l = 0; l < 3; ++l) {
                    q.bidVolume[l] = volume(rng) / 100;
                    q.askVolume[l] = volume(rng) / 100;
                }
                // The added 1 keeps the value from 1 to 5000, never zero.
                r->serverValue = 1 + static_cast<uint32_t>(volume(rng) % 5000);
                store->SetQuote(m, static_cast<int16_t>(i), q);
                numbers.push_back(store->GetNumberOf(r));
            }
        return numbers;
    }();
    return list;
}

void BM_RankNineKinds(benchmark::State& state)
{
    const std::vector<int16_t>& list = RankList();
    ZhSortLocalLists out{};
    for (auto _ : state) {
        RankOffline(list, 20, &out);
        benchmark::DoNotOptimize(out);
    }
    // Reports how many securities were ranked, since slots without a record are left out of the
    // list.
    state.counters["securities"] = static_cast<double>(list.size());
}
BENCHMARK(BM_RankNineKinds)->Unit(benchmark::kMicrosecond);

void BM_SortFloats(benchmark::State& state)
{
    // At least 6,000 values, even when the list came out shorter.
    const size_t n = std::max<size_t>(RankList().size(), 6000);
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> v(-10.0f, 10.0f);
    std::vector<float> values(n);
    for (float& f : values)
        f = v(rng);
    std::vector<float> work;
    for (auto _ : state) {
        // Each round needs the unsorted values again, as sorting sorted data would time something
        // else. The copy is part of the measured time.
        work = values;
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_SortFloats)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QCoreApplication>(argc, argv, [] {
        // The error code overload keeps a failed removal from throwing at the end of the run.
        std::error_code ec;
        std::filesystem::remove_all(plat::ToNativePath(RankFolder()), ec);
    });
}
