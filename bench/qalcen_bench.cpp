// The engine's MACD, KDJ and BOLL over a million bars, each beside a plain
// loop writing the same lines.
// check: BM_EngineMacd BM_LoopMacd <= 2
// check: BM_EngineKdj BM_LoopKdj <= 2
// check: BM_EngineBoll BM_LoopBoll <= 2
#include "bench/CalcBarsBench.h"
#include "outside/qalcen/CalcInterface.h"

#include "bench/InterleavedMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Times three indicators computed by the engine and by hand-written loops over the same shared
// bars. The engine side loads the bars and looks up the indicator once, so only Calc is inside the
// timed loop, overwriting the same line buffers on each pass. The loops carry their state in
// double, store float as the engine's buffers do, and restart from the first bar on each pass.
// Reading the last value of the last line keeps the results in use.
void RunEngine(benchmark::State& state, const char* name)
{
    CalcInterface engine;
    engine.InputData("600000", 1, CALC_PERIOD_DAY, CalcBenchBars().data(), kCalcBenchBars, 0, 0);
    const int no = engine.GetIndexNo(0, name);
    // The first three entries get buffers, one for each line of an indicator; the others stay
    // null.
    float* lines[16] = {};
    for (int i = 0; i < 3; ++i)
        lines[i] = engine.Allocfloat(kCalcBenchBars);
    for (auto _ : state) {
        engine.Calc(0, no, lines);
        benchmark::DoNotOptimize(lines[2][kCalcBenchBars - 1]);
    }
    for (float* l : lines)
        engine.Freefloat(l);
}

void BM_EngineMacd(benchmark::State& state) { RunEngine(state, "MACD"); }
void BM_EngineKdj(benchmark::State& state) { RunEngine(state, "KDJ"); }
void BM_EngineBoll(benchmark::State& state) { RunEngine(state, "BOLL"); }

void BM_LoopMacd(benchmark::State& state)
{
    const auto& b = CalcBenchBars();
    std::vector<float> dif(kCalcBenchBars), dea(kCalcBenchBars), macd(kCalcBenchBars);
    for (auto _ : state) {
        // Both averages start at the first close, so the difference starts at zero. Closes of 10
        // and then 361 give s = 64, l = 36, x = 28, d = 5.6 and a third line of 44.8.
        double s = b[0].close, l = b[0].close, d = 0;
        for (int i = 0; i < kCalcBenchBars; ++i) {
            s = (2 * b[i].close + 11 * s) / 13;
            l = (2 * b[i].close + 25 * l) / 27;
            const double x = s - l;
            d = i == 0 ? x : (2 * x + 8 * d) / 10;
            dif[i] = float(x);
            dea[i] = float(d);
            macd[i] = float(2 * (x - d));
        }
        benchmark::DoNotOptimize(macd[kCalcBenchBars - 1]);
    }
}

void BM_LoopKdj(benchmark::State& state)
{
    const auto& b = CalcBenchBars();
    std::vector<float> k(kCalcBenchBars), d(kCalcBenchBars), j(kCalcBenchBars);
    for (auto _ : state) {
        // NAN marks that no value exists yet: the first rsv becomes kk and dd directly. With rsv
        // 90 and then 0, kk goes from 90 to 60, dd from 90 to 80, and j is 180 - 160 = 20.
        double kk = NAN, dd = NAN;
        // The window is nine bars, so the first eight outputs keep their initial zero.
        for (int i = 8; i < kCalcBenchBars; ++i) {
            double h = b[i].high, l = b[i].low;
            for (int x = i - 8; x < i; ++x) {
                h = std::max<double>(h, b[x].high);
                l = std::min<double>(l, b[x].low);
            }
            // A window with no price range would divide zero by zero, and the NAN would restart
            // the smoothing; 50 stands in.
            const double rsv = h == l ? 50 : (b[i].close - l) / (h - l) * 100;
            kk = std::isnan(kk) ? rsv : (rsv + 2 * kk) / 3;
            dd = std::isnan(dd) ? kk : (kk + 2 * dd) / 3;
            k[i] = float(kk);
            d[i] = float(dd);
            j[i] = float(3 * kk - 2 * dd);
        }
        benchmark::DoNotOptimize(j[kCalcBenchBars - 1]);
    }
}

void BM_LoopBoll(benchmark::State& state)
{
    const auto& b = CalcBenchBars();
    std::vector<float> mid(kCalcBenchBars), up(kCalcBenchBars), low(kCalcBenchBars);
    for (auto _ : state) {
        for (int i = 19; i < kCalcBenchBars; ++i) {
            double m = 0, v = 0;
            for (int x = i - 19; x <= i; ++x)
                m += b[x].close;
            m /= 20;
            for (int x = i - 19; x <= i; ++x)
                v += (b[x].close - m) * (b[x].close - m);
            // Twenty closes divided by 19 is the sample deviation. Ten closes of 9 and ten of 11
            // give m = 10, v = 20 and sd about 1.026, so the bands lie near 12.05 and 7.95.
            const double sd = std::sqrt(v / 19);
            mid[i] = float(m);
            up[i] = float(m + 2 * sd);
            low[i] = float(m - 2 * sd);
        }
        benchmark::DoNotOptimize(low[kCalcBenchBars - 1]);
    }
}

} // namespace

// The check lines at the head refer to these benchmarks by name, so renaming one means changing
// its check line too.
BENCHMARK(BM_EngineMacd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopMacd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineKdj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopKdj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineBoll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopBoll)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    return benchsupport::RunInterleaved(argc, argv);
}
