// The pattern engine's work per security over 6,000 generated securities of
// 200 day bars: the shipped form hands each security's bars to the formula
// engine once, for the "ZXNH" line it segments once for all 34 position
// conditions and for the six buy signals of the flags; the reference asks
// each condition on its own, with its own "ZXNH" calculation. The floor is
// a plain loop over the bars in memory: one pass for the "ZXNH" turns at
// the library's 5 per cent and the buy signals' recurrences (the library's
// default parameters), then the newest segment, the 34 position conditions,
// the catalogue walk over the bars and the flags, with no formula engine in
// between. All three give the same patterns and flags.
//
// check: BM_PatternBatch BM_PatternBatchLiteral <= 0.25
// check: BM_PatternBatch BM_PatternFloor <= 3
// Long runs a fixed count of times each: nine repetitions a full run.
// repetitions: 9

#include "bench/BenchSupport.h"
#include "bench/PlainTurns.h"
#include "outside/qalcen/ParabolicStop.h"

#include "terminal/pick/SmartPickEngine.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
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
        const KLineBar* bars = w.bars[size_t(i)].data();
        if constexpr (kLiteral) {
            const StockRecord* record = w.store->GetStock(number);
            int16_t pattern = 0;
            bool holds[35] = {};
            for (int16_t c = 1; c <= 34; ++c)
                holds[c] = engine.TestPosition(record, bars, kBars, 5, kBars - 1, c) != 0;
            CSmartPickEngine::MatchCatalogue(holds, bars, kBars - 1, &pattern, 1);
            patterns[size_t(i)] = pattern;
            flags[size_t(i)] = engine.ComputeStockFlags(number, bars, kBars);
        } else {
            flags[size_t(i)] = engine.EvaluateSecurity(number, bars, kBars, &patterns[size_t(i)]);
        }
    }
}

// ---- The floor: straight C++ over the bars, nothing else in between. ----

// x crosses y upwards on the last bar (both known on the last two).
bool CrossUp(double x1, double y1, double x, double y)
{
    return !std::isnan(x1) && !std::isnan(y1) && !std::isnan(x) && !std::isnan(y) && x1 < y1 && x > y;
}

// One pass over the bars of a security: the "ZXNH" line (turns of at least
// 5 per cent of the close from its last extreme, the library's formula with
// its default, read as the engine reads its float line) with the range of
// the closes, and beside it the recurrences of the buy signals with the
// library's default parameters: SAR(2, 20), KDJ(9, 3, 3), RSI(6) and
// MACD(12, 26, 9). Then the newest segment and the count of segments, the
// 34 position conditions into holds, and the six signals on the last bar,
// in the flags' order (BIAS(6) up through -6, close over SAR, K over D,
// RSI up through 20, DIF over DEA, MTM(12) up through 0).
int32_t FloorSecurity(const KLineBar* b, int n, bool* holds)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    auto close = [b](int i) { return double(b[i].close); };
    float z[kBars];
    benchsupport::PlainTurns turns;
    double top = close(0), bottom = close(0);
    // SAR
    const double step = 2.0 / 100, limit = 20.0 / 100;
    qalcen::ParabolicStop stop(b, step, limit);
    double sar = stop.Value(), sar1 = kNaN;
    // KDJ, RSI, MACD: the values on the last bar and the one before.
    double k = kNaN, d = kNaN, k1 = kNaN, d1 = kNaN;
    double su = kNaN, sa = kNaN, r1 = kNaN, r = kNaN;
    double fast = close(0), slow = fast, dea = 0, dif = 0, dif1 = kNaN, dea1 = kNaN;
    for (int i = 0; i < n; ++i) {
        const double c = close(i);
        top = std::max(top, c);
        bottom = std::min(bottom, c);
        z[i] = turns(c);
        if (i >= 2) {
            sar1 = sar;
            sar = stop.Step(b, i);
        }
        if (i >= 8) {
            double h = b[i].high, l = b[i].low;
            for (int x = i - 8; x < i; ++x) {
                h = std::max<double>(h, b[x].high);
                l = std::min<double>(l, b[x].low);
            }
            const double rsv = h == l ? 50.0 : (b[i].close - l) / (h - l) * 100;
            k1 = k;
            d1 = d;
            k = std::isnan(k) ? rsv : (rsv + 2 * k) / 3;
            d = std::isnan(d) ? k : (k + 2 * d) / 3;
        }
        if (i >= 1) {
            const double ch = c - close(i - 1);
            const double gain = std::max(ch, 0.0), move = std::fabs(ch);
            su = std::isnan(su) ? gain : (gain + 5 * su) / 6;
            sa = std::isnan(sa) ? move : (move + 5 * sa) / 6;
            r1 = r;
            r = sa == 0 ? kNaN : su * 100 / sa;
            fast = (2 * c + 11 * fast) / 13;
            slow = (2 * c + 25 * slow) / 27;
        }
        dif1 = dif;
        dea1 = dea;
        dif = fast - slow;
        dea = i == 0 ? dif : (2 * dif + 8 * dea) / 10;
    }

    // Segments from the newest bar back; only the newest one's figures count.
    const benchsupport::PlainSegments newest = benchsupport::NewestSegment(b, z, n);
    const int segments = newest.count, length = newest.length;
    const double s = newest.slope, a = newest.area;
    bool flat = false;
    const double P = benchsupport::PlainPlace(b, n, top, bottom, &flat);
    const double M = 0.15 * n, N = 0.9 * 5;
    const bool level = segments > M || (-0.0001 < a && a < 0.0001);
    const bool rising = s > 0.0001 || a > 0.0001, falling = s < -0.0001 || a < -0.0001;
    const bool mild = (0.0001 < s && s < 0.025) || (0.0001 < a && a < 0.025);
    const bool mildFall = (-0.025 < s && s < -0.0001) || (-0.025 < a && a < -0.0001);
    const bool middle = 0.3 <= P && P <= 0.8, high = P >= 0.8, low = P <= 0.3;
    const bool lasting = length > N || segments < M;
    holds[1] = P > 0.8;
    holds[2] = P < 0.3;
    holds[3] = holds[4] = level;
    holds[5] = middle && rising && lasting;
    holds[6] = middle && falling && lasting;
    holds[7] = holds[9] = high && level;
    holds[8] = holds[10] = low && level;
    holds[11] = s > 0.03;
    holds[12] = s < -0.03;
    holds[13] = rising && !(s > 0.025 && a > 0.025);
    holds[14] = falling && !(s < -0.025 && a < -0.025);
    for (int c = 15; c <= 26; ++c)
        holds[c] = false;
    holds[27] = high && s > 0.03;
    holds[28] = high && s < -0.03;
    holds[29] = high && mild;
    holds[30] = high && mildFall;
    holds[31] = low && s > 0.03;
    holds[32] = low && s < -0.03;
    holds[33] = low && mild;
    holds[34] = low && mildFall;

    int32_t buySignals = 0;
    double bias[2];
    for (int x = 0; x < 2; ++x) {
        const int i = n - 2 + x;
        double sum = 0;
        for (int j = i - 5; j <= i; ++j)
            sum += close(j);
        const double ma = sum / 6;
        bias[x] = ma != 0 ? 100 * (close(i) - ma) / ma : kNaN;
    }
    if (CrossUp(bias[0], -6, bias[1], -6))
        buySignals |= kPickSignalFirst << 0;
    if (CrossUp(close(n - 2), sar1, close(n - 1), sar))
        buySignals |= kPickSignalFirst << 1;
    if (CrossUp(k1, d1, k, d))
        buySignals |= kPickSignalFirst << 2;
    if (CrossUp(r1, 20, r, 20))
        buySignals |= kPickSignalFirst << 3;
    if (CrossUp(dif1, dea1, dif, dea))
        buySignals |= kPickSignalFirst << 4;
    if (CrossUp(close(n - 2) - close(n - 14), 0, close(n - 1) - close(n - 13), 0))
        buySignals |= kPickSignalFirst << 5;
    return buySignals;
}


void FloorBatch(World& w, std::vector<int16_t>& patterns, std::vector<int32_t>& flags)
{
    patterns.assign(kSecurities, 0);
    flags.assign(kSecurities, 0);
    for (int i = 0; i < kSecurities; ++i) {
        const int16_t number = w.shares[size_t(i) % w.shares.size()];
        const StockRecord& record = *w.store->GetStock(number);
        const KLineBar* bars = w.bars[size_t(i)].data();
        bool holds[35];
        const int32_t buySignals = FloorSecurity(bars, kBars, holds);
        CSmartPickEngine::MatchCatalogue(holds, bars, kBars - 1, &patterns[size_t(i)], 1);
        flags[size_t(i)] = CSmartPickEngine::RecordFlags(number, record) | buySignals;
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
    FloorBatch(w, p, f);
    if (p != patterns || f != flags) {
        int differ = 0;
        for (int i = 0; i < kSecurities; ++i)
            differ += p[size_t(i)] != patterns[size_t(i)] || f[size_t(i)] != flags[size_t(i)];
        std::fprintf(stderr, "the floor differs from the engine on %d securities\n", differ);
        state.SkipWithError("the floor and the engine disagree");
        return;
    }
    int found = 0, signalled = 0;
    for (int i = 0; i < kSecurities; ++i) {
        found += patterns[size_t(i)] != 0;
        signalled += (flags[size_t(i)] & 0x3F00) != 0;
    }
    state.counters["patterns"] = found;
    state.counters["signalled"] = signalled;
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

void BM_PatternFloor(benchmark::State& state)
{
    World& w = TheWorld();
    std::vector<int16_t> patterns;
    std::vector<int32_t> flags;
    for (auto _ : state) {
        FloorBatch(w, patterns, flags);
        benchmark::DoNotOptimize(patterns.data());
        benchmark::DoNotOptimize(flags.data());
    }
}

BENCHMARK(BM_PatternBatch)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PatternBatchLiteral)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PatternFloor)->Unit(benchmark::kMillisecond)->Iterations(1);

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
