// A condition screening run over 6,000 generated securities of 300 day
// bars each, read from their day files through the formula engine's data
// callback, with three day conditions and the message pump idle. The
// shipped core loads each security's bars once per group of same-period
// conditions; the reference loads them again for every condition. Both
// select the same securities.
//
// check: BM_ScreenOneLoadPerGroup BM_ScreenLoadPerCondition <= 0.7
//
// Its floor: a plain loop that loads each security's bars once through the
// same callback, runs the three conditions and takes the security when
// the last value of each holds, with no pump and no bookkeeping.
// check: BM_ScreenOneLoadPerGroup BM_ScreenPlainLoop <= 1.15
// Long runs a fixed count of times each: 25 repetitions a full run (with
// nine, a spell of the machine on one side moved the floor ratio by a
// sixth).
// repetitions: 25

#include "bench/BenchSupport.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/formula/FormulaPump.h"
#include "terminal/formula/select/ConditionSelectCore.h"
#include "terminal/formula/select/SelectData.h"
#include "tests/support/market_gen/HistoryGen.h"

#include "outside/qalcen/CalcInterface.h"

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kScreenPerExchange = 3000;
constexpr int kScreenBars = 300;

struct ScreenWorld {
    std::string folder;
    std::unique_ptr<CStockDataStore> store;
    std::vector<const StockRecord*> securities;
};

ScreenWorld* g_screenWorld = nullptr;

ScreenWorld& World()
{
    static ScreenWorld* w = g_screenWorld = [] {
        auto* x = new ScreenWorld;
        x->folder = benchsupport::MakeTempFolder();
        const std::string win = benchsupport::ProgramPath(x->folder);
        const marketgen::Market m = benchsupport::WriteMarket(win, kScreenPerExchange, kScreenPerExchange);
        AppGlobals().userFolder = win;
        AppGlobals().programFolder = win;
        HistoryConfig().historyRoot = win + "vipdoc\\";
        marketgen::HistoryOptions h;
        h.dayCount = kScreenBars;
        h.min5Days = 0;
        h.maxSecurities = kScreenPerExchange;
        h.endDate = 20261216;
        marketgen::WriteHistory(HistoryConfig().historyRoot, win, m, h);
        x->store = std::make_unique<CStockDataStore>();
        x->store->SetUserFolder(win);
        if (!x->store->LoadStockTables(1) || !InitCalcEngine())
            std::abort();
        for (int market = 0; market < 2; ++market)
            for (int i = 0; i < x->store->Count(market); ++i)
                x->securities.push_back(x->store->GetStockInMarket(market, int16_t(i)));
        CalcInterface* calc = GetCalcEngine();
        const char* const texts[3][2] = {{"BPOS", "X: CLOSE>0;"}, {"BVOL", "X: VOL>0;"},
                                         {"BMA", "X: CLOSE>MA(CLOSE,5);"}};
        for (const auto& t : texts) {
            CalcFormulaDef def;
            def.type = CALC_GROUP_CONDITION;
            def.name = t[0];
            def.text = t[1];
            if (calc->GetIndexNo(CALC_GROUP_CONDITION, t[0]) < 0 && calc->AddFormula(def) < 0)
                std::abort();
        }
        return x;
    }();
    return *w;
}

std::vector<const StockRecord*> Screen(bool perCondition, int* loads)
{
    ScreenWorld& w = World();
    CConditionSelectCore core(GetCalcEngine(), &TerminalSelectData());
    for (const char* name : {"BPOS", "BVOL", "BMA"}) {
        ConditionRecord r{};
        std::strncpy(r.name, name, sizeof r.name - 1);
        r.period = 5;
        core.Insert(r);
    }
    core.loadPerCondition = perCondition;
    if (!core.Resolve())
        std::abort();
    core.BeginRun();
    std::vector<const StockRecord*> picked;
    for (const StockRecord* r : w.securities) {
        FormulaPumpIfDue();
        if (core.Evaluate(r))
            picked.push_back(r);
    }
    core.EndRun();
    *loads = core.Loads();
    return picked;
}

void BM_ScreenOneLoadPerGroup(benchmark::State& state)
{
    World();
    std::vector<const StockRecord*> picked;
    int loads = 0;
    for (auto _ : state) {
        picked = Screen(false, &loads);
        benchmark::DoNotOptimize(picked.data());
    }
    int referenceLoads = 0;
    if (Screen(true, &referenceLoads) != picked || picked.empty()) {
        std::fprintf(stderr, "the two forms disagree\n");
        std::abort();
    }
    state.counters["selected"] = double(picked.size());
    state.counters["loads"] = loads;
    state.counters["loadsPerCondition"] = referenceLoads;
}

void BM_ScreenLoadPerCondition(benchmark::State& state)
{
    World();
    std::vector<const StockRecord*> picked;
    int loads = 0;
    for (auto _ : state) {
        picked = Screen(true, &loads);
        benchmark::DoNotOptimize(picked.data());
    }
}

std::vector<const StockRecord*> PlainScreen()
{
    ScreenWorld& w = World();
    CalcInterface* calc = GetCalcEngine();
    int numbers[3];
    int k = 0;
    for (const char* name : {"BPOS", "BVOL", "BMA"})
        numbers[k++] = calc->GetIndexNo(CALC_GROUP_CONDITION, name);
    float* out = calc->Allocfloat(kScreenBars);
    std::vector<const StockRecord*> picked;
    for (const StockRecord* r : w.securities) {
        const int n = calc->InputDataInfo(r->code, int16_t(r->market), int16_t(CalcPeriodCodeOf(5)), -1, 1, 0);
        if (n < 1 || n > kScreenBars)
            continue;
        bool all = true;
        for (int number : numbers) {
            float* lines[CALC_MAX_LINES] = {out};
            if (calc->Calc(CALC_GROUP_CONDITION, number, lines) == -1 || CalcIsInvalid(out[n - 1])
                || std::fabs(double(out[n - 1])) <= 0.1) {
                all = false;
                break;
            }
        }
        if (all)
            picked.push_back(r);
    }
    calc->Freefloat(out);
    return picked;
}

void BM_ScreenPlainLoop(benchmark::State& state)
{
    World();
    std::vector<const StockRecord*> picked;
    for (auto _ : state) {
        picked = PlainScreen();
        benchmark::DoNotOptimize(picked.data());
    }
    int loads = 0;
    if (Screen(false, &loads) != picked)
        state.SkipWithError("the plain loop picks other securities");
}

BENCHMARK(BM_ScreenOneLoadPerGroup)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScreenPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScreenLoadPerCondition)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The day files of 6,000 securities go with the run.
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] {
        if (g_screenWorld) {
            g_screenWorld->store.reset();
            std::filesystem::remove_all(g_screenWorld->folder);
        }
    });
}
