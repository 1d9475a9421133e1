// The pattern engine's work per security over 6,000 generated securities of
// 200 day bars: the shipped form segments the "ZXNH" line once for all 34
// position conditions; the reference asks each condition on its own, with
// its own "ZXNH" calculation. Both give the same patterns and flags.
//
// check: BM_PatternBatch BM_PatternBatchLiteral <= 0.25

#include "bench/BenchSupport.h"

#include "terminal/pick/SmartPickEngine.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/StockDataStore.h"

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSecurities = 6000;
constexpr int kBars = 200;

struct World {
    std::string native; // the market's temporary folder, removed at the end
    std::unique_ptr<CStockDataStore> store;
    std::vector<int16_t> shares;             // security numbers, cycled
    std::vector<std::vector<KLineBar>> bars; // per security
    std::vector<int16_t> patterns;
    std::vector<int32_t> flags;
};

World& TheWorld()
{
    static World w;
    if (w.store)
        return w;
    w.native = benchsupport::MakeTempFolder();
    const std::string folder = benchsupport::ProgramPath(w.native);
    benchsupport::WriteMarket(folder, 800, 800);
    AppGlobals().userFolder = folder;
    AppGlobals().programFolder = folder;
    BaseInfoSources::Provide(&BaseInfoFiles());
    w.store = std::make_unique<CStockDataStore>();
    w.store->SetUserFolder(folder);
    if (w.store->LoadStockTables(1) != 1 || InitCalcEngine() != 1)
        std::abort();
    std::vector<int16_t> list(4000);
    const int n = w.store->ListStocksByKind(3, 0x81, list.data());
    w.shares.assign(list.begin(), list.begin() + n);
    // A random walk with bodies and shadows: turns, runs and gaps.
    std::mt19937 rng(17);
    std::normal_distribution<float> step(0.0f, 0.025f);
    std::uniform_real_distribution<float> part(0.0f, 1.0f);
    w.bars.resize(kSecurities);
    for (std::vector<KLineBar>& series : w.bars) {
        float close = 5 + 20 * part(rng);
        for (int i = 0; i < kBars; ++i) {
            KLineBar b{};
            b.date = 20260101 + i;
            b.open = close * (1 + step(rng) * 0.3f);
            close = std::max(0.5f, close * (1 + step(rng)));
            b.close = close;
            b.high = std::max(b.open, b.close) * (1 + 0.01f * part(rng));
            b.low = std::min(b.open, b.close) * (1 - 0.01f * part(rng));
            b.volume = 10000;
            b.amount = b.close * 1e6f;
            series.push_back(b);
        }
    }
    return w;
}

template <bool kLiteral> void Batch(World& w, std::vector<int16_t>& patterns, std::vector<int32_t>& flags)
{
    CSmartPickEngine engine(nullptr);
    patterns.assign(kSecurities, 0);
    flags.assign(kSecurities, 0);
    for (int i = 0; i < kSecurities; ++i) {
        const int16_t number = w.shares[size_t(i) % w.shares.size()];
        const StockRecord* record = w.store->GetStock(number);
        const KLineBar* bars = w.bars[size_t(i)].data();
        int16_t pattern = 0;
        if constexpr (kLiteral) {
            bool holds[35] = {};
            for (int16_t c = 1; c <= 34; ++c)
                holds[c] = engine.TestPosition(record, bars, kBars, 5, kBars - 1, c) != 0;
            CSmartPickEngine::MatchCatalogue(holds, bars, kBars - 1, &pattern, 1);
        } else {
            engine.EvaluatePatterns(record, bars, kBars, kBars - 1, &pattern, 1);
        }
        patterns[size_t(i)] = pattern;
        flags[size_t(i)] = engine.ComputeStockFlags(number, bars, kBars);
    }
}

void BM_PatternBatch(benchmark::State& state)
{
    World& w = TheWorld();
    std::vector<int16_t> patterns;
    std::vector<int32_t> flags;
    for (auto _ : state) {
        Batch<false>(w, patterns, flags);
        benchmark::DoNotOptimize(patterns.data());
    }
    std::vector<int16_t> p;
    std::vector<int32_t> f;
    Batch<true>(w, p, f);
    if (p != patterns || f != flags) {
        std::fprintf(stderr, "the two forms disagree\n");
        std::abort();
    }
    int found = 0;
    for (int16_t code : patterns)
        found += code != 0;
    state.counters["patterns"] = found;
}

void BM_PatternBatchLiteral(benchmark::State& state)
{
    World& w = TheWorld();
    std::vector<int16_t> patterns;
    std::vector<int32_t> flags;
    for (auto _ : state) {
        Batch<true>(w, patterns, flags);
        benchmark::DoNotOptimize(patterns.data());
    }
}

BENCHMARK(BM_PatternBatch)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PatternBatchLiteral)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] {
        DeleteCalcEngine();
        TheWorld().store.reset();
        std::error_code ec;
        std::filesystem::remove_all(TheWorld().native, ec);
    });
}
