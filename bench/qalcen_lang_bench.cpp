// The formula language against the native bodies: the texts of MACD, KDJ
// and BOLL as user formulas over a million bars, each beside the engine's
// own native formula over the same bars, both through Calc.
// check: BM_TextMacd BM_NativeMacd <= 3
// check: BM_TextKdj BM_NativeKdj <= 3
// check: BM_TextBoll BM_NativeBoll <= 3
#include "bench/CalcBarsBench.h"
#include "outside/qalcen/CalcInterface.h"
#include "outside/qalcen/FormulaTexts.h"

#include "bench/InterleavedMain.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void RunFormula(benchmark::State& state, const char* name, bool asText)
{
    CalcInterface engine;
    int no = engine.GetIndexNo(0, name);
    if (asText) {
        // The same formula again, defined by its text alone.
        CalcFormulaDef def;
        def.name = std::string("T") + name;
        def.folder = 8;
        const tag_INDEXINFO* native = engine.GetIndexInfo(0, no);
        for (int p = 0; p < native->paramCount; ++p)
            def.params.push_back({native->params[p].name, native->params[p].minimum, native->params[p].maximum,
                native->params[p].step, native->params[p].defaultValue});
        def.text = qalcen::NativeFormulaText(0, name);
        no = engine.AddFormula(def);
    }
    engine.InputData("600000", 1, CALC_PERIOD_DAY, CalcBenchBars().data(), kCalcBenchBars, 0, 0);
    float* lines[16] = {};
    for (int i = 0; i < 3; ++i)
        lines[i] = engine.Allocfloat(kCalcBenchBars);
    // Two passes first: both then run on memory they already hold (a text
    // formula's buffers settle after its second run).
    engine.Calc(0, no, lines);
    engine.Calc(0, no, lines);
    for (auto _ : state) {
        if (engine.Calc(0, no, lines) != 0)
            state.SkipWithError("Calc failed");
        benchmark::DoNotOptimize(lines[2][kCalcBenchBars - 1]);
    }
    for (float* l : lines)
        engine.Freefloat(l);
}

void BM_TextMacd(benchmark::State& state) { RunFormula(state, "MACD", true); }
void BM_NativeMacd(benchmark::State& state) { RunFormula(state, "MACD", false); }
void BM_TextKdj(benchmark::State& state) { RunFormula(state, "KDJ", true); }
void BM_NativeKdj(benchmark::State& state) { RunFormula(state, "KDJ", false); }
void BM_TextBoll(benchmark::State& state) { RunFormula(state, "BOLL", true); }
void BM_NativeBoll(benchmark::State& state) { RunFormula(state, "BOLL", false); }

} // namespace

BENCHMARK(BM_TextMacd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeMacd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextKdj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeKdj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextBoll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeBoll)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    return benchsupport::RunInterleaved(argc, argv);
}
