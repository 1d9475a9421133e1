// A selection plan of four built-in pattern conditions and one indicator
// condition ("MA" over 10), any of them, over 6,000 generated securities of
// 300 day bars. The shipped engine works out the trend context at most once
// per security, and only for a pattern whose rule ends on the condition's
// bar; the reference works it out for each such pattern condition and hands
// the period bars back to the formula engine after each. Both leave the
// conditions after the one that decides a security. The floor is a
// plain loop over the bars in memory: the five-bar mean of the period
// closes, and, where that does not already select the security, the four
// pattern rules on the last day bar and, for the first that matches, the
// trend context from one pass over the closes for the "ZXNH" turns at the
// library's 5 per cent, with no formula engine, no plan and no copies in
// between. All three select the same securities.
//
// The reference is kept as a second figure, with no limit of its own: now
// that both work the context out only where a rule matches, they differ in
// a few dozen contexts of 6,000 securities, and the plan answers to the
// floor instead.
//
// The plan hands each security's whole period history to the formula
// engine, which works out the line the condition reads over every bar (a
// formula's newest values rest on its whole history), and takes the day
// bars from the data source; the floor reads the last five closes and, for
// the securities the mean leaves, the last bars of the day history. The
// engine's moving average over 300 bars and the copy of the bars into it
// are most of the plan's time, so the plan stands some ten times over the
// floor where the pattern engine, whose floor makes the same passes over
// all bars, stands within three.
// check: BM_SelectPlan BM_SelectPlanFloor <= 40
//
// The plan also runs over the first 1,000 and 3,000 securities. Each size
// times the plan beside its reference in the same iteration, and the plan's
// time per thousand securities is kept: neither the ratio to the reference
// nor the cost per security may grow by more than a fifth from 1,000 to
// 6,000 securities.
// check: BM_SelectPlanToReference/6000 BM_SelectPlanToReference/1000 <= 1.2
// check: BM_SelectPlanPerThousand/6000 BM_SelectPlanPerThousand/1000 <= 1.2
// Long runs a fixed count of times each: nine repetitions a full run.
// repetitions: 9

#include "bench/BenchSupport.h"
#include "bench/PlainTurns.h"

#include "terminal/formula/plans/SelectPlanEngine.h"

#include "outside/qalcen/CalcInterface.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kSecurities = 6000;
constexpr int kBars = 300;

int32_t BenchDay(int i)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int y = 2025, m = 1, d = 1 + i;
    while (d > kDays[m - 1]) {
        d -= kDays[m - 1];
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    return y * 10000 + m * 100 + d;
}

class BenchPlanData : public IPlanData {
public:
    std::vector<StockRecord> records;
    std::vector<std::vector<KLineBar>> days;
    std::vector<std::vector<CalcBarRecord>> bars;
    std::vector<CalcBarRecord> reference;

    BenchPlanData()
    {
        std::mt19937 rng(29);
        std::normal_distribution<float> step(0.0f, 0.025f);
        std::uniform_real_distribution<float> part(0.0f, 1.0f);
        records.resize(kSecurities);
        days.resize(kSecurities);
        bars.resize(kSecurities);
        for (int s = 0; s < kSecurities; ++s) {
            StockRecord& r = records[size_t(s)];
            std::snprintf(r.code, sizeof r.code, "%06d", 600000 + s);
            r.market = 1;
            float close = 5 + 20 * part(rng);
            for (int i = 0; i < kBars; ++i) {
                KLineBar b{};
                b.date = BenchDay(i);
                b.open = close * (1 + step(rng) * 0.3f);
                close = std::max(0.5f, close * (1 + step(rng)));
                b.close = close;
                b.high = std::max(b.open, b.close) * (1 + 0.01f * part(rng));
                b.low = std::min(b.open, b.close) * (1 - 0.01f * part(rng));
                b.volume = 10000;
                b.amount = b.close * 1e6f;
                days[size_t(s)].push_back(b);
                CalcBarRecord c{};
                c.year = int16_t(b.date / 10000);
                c.month = uint8_t(b.date / 100 % 100);
                c.day = uint8_t(b.date % 100);
                c.open = b.open;
                c.high = b.high;
                c.low = b.low;
                c.close = b.close;
                c.volume = int32_t(b.volume);
                c.amount = b.amount;
                bars[size_t(s)].push_back(c);
            }
        }
        reference = bars[0];
    }
    const StockRecord* Stock(int number) override
    {
        return number >= 0 && number < kSecurities ? &records[size_t(number)] : nullptr;
    }
    bool Quote(const StockRecord*, QuoteSnapshot*) override { return false; }
    int DayKLines(const StockRecord* r, KLineBar* out, int capacity, QuoteSnapshot*) override
    {
        const std::vector<KLineBar>& d = days[size_t(r - records.data())];
        const int n = std::min<int>(capacity, int(d.size()));
        std::copy(d.end() - n, d.end(), out);
        return n;
    }
    int LoadBars(CalcInterface& calc, const char* code, int16_t market, int16_t period, const tag_NTime*,
                 const tag_NTime*, int) override
    {
        const int s = std::atoi(code) - 600000;
        const std::vector<CalcBarRecord>& b =
            std::strcmp(code, "999999") == 0 || s < 0 || s >= kSecurities ? reference : bars[size_t(s)];
        return calc.InputData(code, market, period, b.data(), int(b.size()), 0, 0);
    }
    int32_t DataDate() override { return BenchDay(kBars - 1); }
};

struct BenchWorld {
    std::unique_ptr<CalcInterface> calc;
    std::unique_ptr<BenchPlanData> data;
};

BenchWorld& World()
{
    static BenchWorld w;
    if (w.calc)
        return w;
    w.calc = std::make_unique<CalcInterface>();
    if (!w.calc->Init("/p/", "/u/", "/p/Qorw.ini", ""))
        std::abort();
    w.data = std::make_unique<BenchPlanData>();
    return w;
}

std::vector<int16_t> RunPlan(bool perCondition, int* contextTests, int securities = kSecurities)
{
    BenchWorld& w = World();
    CSelectPlanEngine e(w.calc.get(), w.data.get());
    e.SetContextPerCondition(perCondition);
    const int32_t date = BenchDay(kBars - 1);
    for (int index : {18, 100, 104, 302}) {
        PlanCondition c;
        c.kind = kPlanBuiltin;
        c.index = index;
        c.left.source = kPlanPattern;
        c.date = date;
        c.text = std::to_string(index);
        e.AddCondition(c);
    }
    PlanCondition ma;
    ma.kind = kPlanIndicator;
    ma.index = w.calc->GetIndexNo(0, "MA");
    ma.op = 1;
    ma.left = PlanOperand{kPlanLine, 0, 0};
    ma.right.push_back(PlanConstant(10));
    ma.date = date;
    ma.text = "MA";
    e.AddCondition(ma);
    e.SetCombineMode(1);
    e.SetDateRange(BenchDay(0), date, 5);
    e.CountReferenceBarsAfterEnd();
    e.BeginRun();
    e.MarkNeededData();
    std::vector<int16_t> picked;
    for (int s = 0; s < securities; ++s) {
        e.SetCurrentSecurity(s);
        if (e.LoadSecurity() && e.EvaluateSecurity())
            picked.push_back(int16_t(s));
    }
    e.EndRun();
    *contextTests = e.ContextTests();
    return picked;
}

// ---- The floor: straight C++ over the bars, nothing else in between. ----

constexpr int kPlanPatterns[4] = {18, 100, 104, 302};

// The trend context over a security's day closes, as the selection plan's
// pattern conditions read it: the "ZXNH" line (turns of at least 5 per cent
// of the close from its last extreme, read as the engine's float line), the
// newest segment and the count of segments, and the place of the last five
// closes within the range of all.
PickPosition FloorContext(const KLineBar* b, int n)
{
    PickPosition pos;
    pos.barCount = n;
    pos.segmentBase = 5;
    if (n < 30)
        return pos;
    float z[kBars];
    benchsupport::PlainTurns turns;
    double top = b[0].close, bottom = b[0].close;
    for (int i = 0; i < n; ++i) {
        const double c = b[i].close;
        top = std::max(top, c);
        bottom = std::min(bottom, c);
        z[i] = turns(c);
    }
    const benchsupport::PlainSegments newest = benchsupport::NewestSegment(b, z, n);
    pos.segments = newest.count;
    pos.length = newest.length;
    pos.slope = newest.slope;
    pos.area = newest.area;
    pos.place = benchsupport::PlainPlace(b, n, top, bottom, &pos.flatRange);
    pos.valid = true;
    return pos;
}

// Whether the plan selects one security: the first line of "MA" (five bars)
// over 10 on the last period bar, or one of the patterns ending on the last
// day bar in its context.
bool FloorSelects(const std::vector<CalcBarRecord>& period, const std::vector<KLineBar>& days)
{
    const int n = int(period.size());
    if (n >= 5) {
        double sum = 0;
        for (int i = n - 5; i < n; ++i)
            sum += period[size_t(i)].close;
        if (float(sum / 5) > 10.0f)
            return true;
    }
    const int count = int(days.size()), R = count - 1;
    if (count < 15)
        return false;
    bool known = false;
    PickPosition context;
    for (int index : kPlanPatterns) {
        const BuiltinPatternEntry* e = BuiltinPatternAt(index);
        if (CSmartPickEngine::MatchPatternRule(days.data(), R, e->code, PlanPatternMetrics()) != R)
            continue;
        if (!known) {
            context = FloorContext(days.data(), count);
            known = true;
        }
        if (CSmartPickEngine::MatchPosition(context, e->position, PlanPatternMetrics()))
            return true;
    }
    return false;
}

std::vector<int16_t> FloorPlan()
{
    const BenchPlanData& d = *World().data;
    std::vector<int16_t> picked;
    for (int s = 0; s < kSecurities; ++s)
        if (FloorSelects(d.bars[size_t(s)], d.days[size_t(s)]))
            picked.push_back(int16_t(s));
    return picked;
}

void BM_SelectPlan(benchmark::State& state)
{
    World();
    std::vector<int16_t> picked;
    int tests = 0;
    for (auto _ : state) {
        picked = RunPlan(false, &tests);
        benchmark::DoNotOptimize(picked.data());
    }
    int literal = 0;
    if (RunPlan(true, &literal) != picked) {
        std::fprintf(stderr, "the two forms disagree\n");
        std::abort();
    }
    if (FloorPlan() != picked) {
        state.SkipWithError("the floor and the plan disagree");
        return;
    }
    state.counters["selected"] = double(picked.size());
    state.counters["contexts"] = tests;
    state.counters["contextsPerCondition"] = literal;
}

void BM_SelectPlanContextPerCondition(benchmark::State& state)
{
    World();
    std::vector<int16_t> picked;
    int tests = 0;
    for (auto _ : state) {
        picked = RunPlan(true, &tests);
        benchmark::DoNotOptimize(picked.data());
    }
}

void BM_SelectPlanFloor(benchmark::State& state)
{
    World();
    std::vector<int16_t> picked;
    for (auto _ : state) {
        picked = FloorPlan();
        benchmark::DoNotOptimize(picked.data());
    }
}

// The plan over the first state.range(0) securities over its reference's
// time, as the iteration's time; both must pick the same securities.
void BM_SelectPlanToReference(benchmark::State& state)
{
    World();
    using Clock = std::chrono::steady_clock;
    const int n = int(state.range(0));
    int tests = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        const std::vector<int16_t> picked = RunPlan(false, &tests, n);
        const auto b = Clock::now();
        const std::vector<int16_t> literal = RunPlan(true, &tests, n);
        const auto c = Clock::now();
        if (picked != literal)
            state.SkipWithError("the two forms disagree");
        state.SetIterationTime(std::chrono::duration<double>(b - a) / std::chrono::duration<double>(c - b));
    }
}

// The plan's time per thousand securities over the first state.range(0).
void BM_SelectPlanPerThousand(benchmark::State& state)
{
    World();
    using Clock = std::chrono::steady_clock;
    const int n = int(state.range(0));
    int tests = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        benchmark::DoNotOptimize(RunPlan(false, &tests, n).data());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - a).count() * 1000.0 / n);
    }
}

BENCHMARK(BM_SelectPlan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SelectPlanToReference)->Arg(1000)->Arg(3000)->Arg(6000)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SelectPlanPerThousand)->Arg(1000)->Arg(3000)->Arg(6000)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SelectPlanContextPerCondition)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SelectPlanFloor)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunInApplication<QApplication>(argc, argv, [] { World().calc.reset(); });
}
