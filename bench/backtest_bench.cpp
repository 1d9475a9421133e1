// The trading-system test's best-parameter search of a 20 x 20 system over
// 100 generated securities of 500 day bars, headless, for one security and
// for all, each against the same search in one plain loop: Calc, the
// simulation and the score of every combination into the same scores, with
// no pump and no pause between combinations (the search pumps messages
// when they are due, so the window stays live; it does not wait 1 ms a
// combination). And the back-test chart's cross-hair step against a full
// paint with 2,000 entries.
//
// check: BM_SearchOneSecurity BM_PlainLoopOneSecurity <= 1.15
// check: BM_SearchAllSecurities BM_BareLoopAllSecurities <= 1.15
// check: BM_ChartCrossHairStep BM_ChartFullPaint <= 0.25
// The searches of all securities run a fixed count of times each: nine
// repetitions of them a full run.
// repetitions: 9 for BM_SearchAllSecurities BM_BareLoopAllSecurities
#include "bench/BenchSupport.h"

#include "terminal/view/MessagePump.h"
#include "terminal/formula/backtest/ProfitChartWnd.h"
#include "terminal/formula/backtest/TradeSysTest.h"

#include "outside/qalcen/CalcInterface.h"

#include <QApplication>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct BacktestRig {
    CalcInterface engine;
    int number = -1;
    tag_INDEXINFO* info = nullptr;
    std::vector<std::vector<CalcBarRecord>> securities;

    BacktestRig()
    {
        number = engine.GetIndexNo(CALC_GROUP_TRADESYS, "MA交易");
        info = engine.GetIndexInfo(CALC_GROUP_TRADESYS, number);
        info->params[0].minimum = 1;
        info->params[0].maximum = 20;
        info->params[0].step = 1;
        info->params[1].minimum = 21;
        info->params[1].maximum = 40;
        info->params[1].step = 1;
        std::mt19937 rng(42);
        std::normal_distribution<float> step(0.0f, 0.02f);
        for (int s = 0; s < 100; ++s) {
            std::vector<CalcBarRecord> bars;
            float p = 10;
            for (int i = 0; i < 500; ++i) {
                p = std::max(1.0f, p * (1 + step(rng)));
                CalcBarRecord b{};
                b.year = static_cast<int16_t>(2020 + i / 250);
                b.month = static_cast<uint8_t>(1 + i / 21 % 12);
                b.day = static_cast<uint8_t>(1 + i % 21);
                b.open = p;
                b.close = p;
                b.high = p * 1.01f;
                b.low = p * 0.99f;
                b.volume = 1000;
                b.amount = p * 1000;
                bars.push_back(b);
            }
            securities.push_back(std::move(bars));
        }
    }
    void Load(size_t s) { engine.InputData("600000", 1, CALC_PERIOD_DAY, securities[s].data(), 500, 0, 0); }
};

BacktestRig& Rig()
{
    static BacktestRig rig;
    return rig;
}

// The product's search over count securities from first; its best combination.
int64_t Search(size_t first, size_t count, const std::function<bool()>& after)
{
    BacktestRig& rig = Rig();
    CTradeSysTest t(&rig.engine);
    t.formulaIndex = rig.number;
    t.testKind = 0;
    const TradeGrid grid = MakeTradeGrid(*rig.info, 5);
    t.PrepareSearch(grid);
    TradeParamGuard guard(rig.info);
    for (size_t s = first; s < first + count; ++s) {
        rig.Load(s % rig.securities.size());
        t.SetSecurity("600000", 1);
        t.ResetSecurity();
        t.bars = rig.engine.Data();
        t.SearchSecurity(*rig.info, grid, 500, 0, after);
    }
    return t.BestCombination();
}

bool PumpedStep()
{
    BacktestPumpIfDue();
    return true;
}

void BM_SearchOneSecurity(benchmark::State& state)
{
    // Always the same security, as the plain loop's: securities differ in
    // their trades, so walking through them would compare different work.
    for (auto _ : state)
        benchmark::DoNotOptimize(Search(0, 1, PumpedStep));
}
BENCHMARK(BM_SearchOneSecurity)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchAllSecurities(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Search(0, 100, PumpedStep));
}
BENCHMARK(BM_SearchAllSecurities)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The least work of the same search: the 400 combinations of each security
// straight in two loops, the four result lines taken once for all of them,
// each combination's score added to its total as the search does. The best
// combination must be the search's.
int64_t PlainLoop(size_t first, size_t count)
{
    BacktestRig& rig = Rig();
    const tag_INDEXINFO saved = *rig.info;
    std::vector<float> scores(400, 0.0f);
    CTradeSysTest score;
    score.SetSecurity("600000", 1);
    float* lines[4];
    for (float*& l : lines)
        l = rig.engine.Allocfloat(500);
    for (size_t s = first; s < first + count; ++s) {
        rig.Load(s % rig.securities.size());
        score.bars = rig.engine.Data();
        size_t k = 0;
        for (int a = 1; a <= 20; ++a)
            for (int b = 21; b <= 40; ++b, ++k) {
                rig.info->params[0].value[5] = float(a);
                rig.info->params[1].value[5] = float(b);
                rig.engine.Calc(CALC_GROUP_TRADESYS, rig.number, lines);
                const TradeSimulation sim = score.Simulate(lines, 500);
                scores[k] += sim.bought ? CTradeSysTest::TargetScore(0, sim) : 0.0f;
            }
    }
    for (float* l : lines)
        rig.engine.Freefloat(l);
    std::memcpy(rig.info->params, saved.params, sizeof saved.params);
    return std::max_element(scores.begin(), scores.end()) - scores.begin();
}


void PlainLoopBench(benchmark::State& state, size_t count)
{
    int64_t best = -1;
    for (auto _ : state) {
        best = PlainLoop(0, count);
        benchmark::DoNotOptimize(best);
    }
    // The floor is only a floor if it finds what the search finds.
    if (best != Search(0, count, PumpedStep))
        state.SkipWithError("the plain loop and the search disagree on the best combination");
}

void BM_PlainLoopOneSecurity(benchmark::State& state) { PlainLoopBench(state, 1); }
BENCHMARK(BM_PlainLoopOneSecurity)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareLoopAllSecurities(benchmark::State& state) { PlainLoopBench(state, 100); }
BENCHMARK(BM_BareLoopAllSecurities)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

CProfitChartWnd& Chart()
{
    static CProfitChartWnd* chart = [] {
        auto* c = new CProfitChartWnd;
        c->resize(1200, 700);
        std::map<int32_t, TradeRecord> entries;
        std::vector<TradeRecord> trades;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pct(-8.0f, 9.0f);
        for (int i = 0; i < 2000; ++i) {
            TradeRecord r{};
            const int16_t year = static_cast<int16_t>(2000 + i / 300);
            std::memcpy(r.time, &year, 2);
            r.time[2] = static_cast<uint8_t>(1 + i / 25 % 12);
            r.time[3] = static_cast<uint8_t>(1 + i % 25);
            r.kind = 0;
            r.price = 10;
            r.shares = 30000;
            r.profitPercent = pct(rng);
            r.bestPercent = std::max(r.profitPercent, 0.0f) + 2;
            r.worstPercent = std::min(r.profitPercent, 0.0f) - 2;
            entries[r.DateKey()] = r;
            trades.push_back(r);
        }
        c->SetData(entries, trades);
        c->OnKey(Qt::Key_Down, false);
        c->OnKey(Qt::Key_Down, false);
        c->Render();
        c->OnKey(Qt::Key_Home, false);
        return c;
    }();
    return *chart;
}

void BM_ChartFullPaint(benchmark::State& state)
{
    CProfitChartWnd& c = Chart();
    for (auto _ : state) {
        c.Render();
        benchmark::DoNotOptimize(c.Composed().constBits());
    }
}
BENCHMARK(BM_ChartFullPaint)->Unit(benchmark::kMicrosecond);

void BM_ChartCrossHairStep(benchmark::State& state)
{
    CProfitChartWnd& c = Chart();
    c.Render();
    int step = 0;
    for (auto _ : state) {
        c.OnKey(++step % 40 < 20 ? Qt::Key_Right : Qt::Key_Left, false);
        benchmark::DoNotOptimize(c.Composed().constBits());
    }
}
BENCHMARK(BM_ChartCrossHairStep)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] { delete &Chart(); });
}
