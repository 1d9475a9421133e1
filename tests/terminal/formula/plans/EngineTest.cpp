#include "tests/terminal/formula/plans/PlanFixture.h"

#include <cmath>

using namespace plantest;

namespace {

PlanCondition PriceCondition(int op, float constant, int32_t date, const char* text = "26-01-10 x")
{
    PlanCondition c;
    c.kind = kPlanIndicator;
    c.index = 0;
    c.op = int16_t(op);
    c.left = PlanOperand{kPlanPrice, 3, 0};
    c.right.push_back(PlanConstant(constant));
    c.date = date;
    c.text = text;
    return c;
}

PlanCondition ItemCondition(int id, int op, float constant, int32_t date)
{
    PlanCondition c;
    c.kind = kPlanItemKind;
    c.index = id;
    c.op = int16_t(op);
    c.left = PlanOperand{kPlanItem, 0, 0};
    c.right.push_back(PlanConstant(constant));
    c.date = date;
    c.text = "26-01-10 item";
    return c;
}

class EngineTest : public PlanFixture {
protected:
    // Ten days of closes for security 0 ("600001"); the reference index
    // trades the same days.
    void SetUp() override
    {
        PlanFixture::SetUp();
        data.Add(0, "600001").bars = CloseSeries({10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
        data.reference = CloseSeries({1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    }
    void Run(CSelectPlanEngine& e, int32_t end = 0)
    {
        e.SetDateRange(20251201, end ? end : DayAt(9), 5);
        e.CountReferenceBarsAfterEnd();
        e.BeginRun();
        e.MarkNeededData();
    }
    int Evaluate(CSelectPlanEngine& e, int number)
    {
        e.SetCurrentSecurity(number);
        return e.LoadSecurity() ? e.EvaluateSecurity() : -1;
    }
};

} // namespace

// Close "大于" a constant, decided at the condition's date: on the newest
// bar and up to three bars back; four back reads an untouched column.
TEST_F(EngineTest, ConditionDateDecidesAndFourBarsBackIsFalse)
{
    struct Case {
        int dayIndex;
        float threshold;
        int expected;
    } cases[] = {
        {9, 18.5f, 1}, {9, 19.5f, 0}, {8, 17.5f, 1}, {6, 15.5f, 1}, {5, 14.5f, 0}, {5, 10.0f, 0},
    };
    for (const Case& c : cases) {
        CSelectPlanEngine e(&calc, &data);
        e.AddCondition(PriceCondition(1, c.threshold, DayAt(c.dayIndex)));
        Run(e);
        EXPECT_EQ(Evaluate(e, 0), c.expected) << c.dayIndex << " " << c.threshold;
        e.EndRun();
    }
}

// Every operator at the four computed positions, with an invalid right
// operand making each false.
TEST_F(EngineTest, OperatorsOverTheLastFourBars)
{
    // Closes ... 16 17 18 19: "上穿" 17.5 holds where the close passes it.
    struct Case {
        int op;
        float value;
        int day;
        int expected;
    } cases[] = {
        {0, 19, 9, 1}, {0, 19.5f, 9, 0}, {1, 18, 9, 1}, {2, 20, 9, 1}, {2, 19, 9, 0},
        {6, 17.5f, 8, 1}, {6, 17.5f, 9, 0}, {7, 17.5f, 8, 0},
        // "上涨": the previous close below the right value.
        {8, 18.5f, 9, 1}, {9, 18.5f, 9, 0}, {9, 17.5f, 9, 1},
        {10, 18.5f, 9, 1}, {11, 16.5f, 9, 1}, {11, 18.5f, 9, 0},
        // "上穿" three back: its earlier bar lies outside the computed four.
        {6, 15.5f, 6, 0},
    };
    for (const Case& c : cases) {
        CSelectPlanEngine e(&calc, &data);
        e.AddCondition(PriceCondition(c.op, c.value, DayAt(c.day)));
        Run(e);
        EXPECT_EQ(Evaluate(e, 0), c.expected) << "op " << c.op << " value " << c.value << " day " << c.day;
        e.EndRun();
    }
    // An invalid constant is never equal, above or below anything.
    for (int op : {0, 1, 2, 6, 7, 8, 9, 10, 11}) {
        CSelectPlanEngine e(&calc, &data);
        e.AddCondition(PriceCondition(op, CalcInvalidValue(), DayAt(9)));
        Run(e);
        EXPECT_EQ(Evaluate(e, 0), 0) << op;
        e.EndRun();
    }
}

TEST_F(EngineTest, DateBeforeEveryBarIsNotMetAndShortHistoriesAreSkipped)
{
    CSelectPlanEngine e(&calc, &data);
    e.AddCondition(PriceCondition(1, 1, DayAt(9)));
    e.AddCondition(PriceCondition(1, 1, 20251215));
    e.SetCombineMode(1);
    Run(e);
    EXPECT_EQ(Evaluate(e, 0), 1);
    EXPECT_EQ(e.ResultAt(1, e.Bars() - 1), 0);
    e.EndRun();

    // Without reference bars the run still sizes its buffers.
    data.reference.clear();
    CSelectPlanEngine bare(&calc, &data);
    bare.AddCondition(PriceCondition(1, 18.5f, DayAt(9)));
    Run(bare);
    EXPECT_EQ(bare.Slots(), 500);
    EXPECT_EQ(bare.ReferenceBarsAfterEnd(), 0);
    EXPECT_EQ(Evaluate(bare, 0), 1);
    bare.EndRun();

    data.Add(1, "600002").bars = CloseSeries({5, 6, 7});
    CSelectPlanEngine short3(&calc, &data);
    short3.AddCondition(PriceCondition(1, 1, DayAt(9)));
    Run(short3);
    EXPECT_EQ(Evaluate(short3, 1), -1);
    EXPECT_EQ(Evaluate(short3, 7), -1); // no such security
}

TEST(PlanCombine, EveryPairForAndAndOr)
{
    const int32_t U = CSelectPlanEngine::kUndetermined;
    struct Case {
        int32_t c, b, andResult, orResult;
    } cases[] = {
        {U, 0, 0, 0},   {U, 1, 1, 1},    {U, -1, -1, -1}, {U, U, U, U},   {U, 7, U, U},
        {0, 0, 0, 0},   {0, U, 0, 0},    {0, 1, 0, 1},    {0, -1, 0, -1}, {0, 7, 0, 0},
        {1, 0, 0, 1},   {1, 1, 1, 1},    {1, U, 1, 1},    {1, -1, 0, 0},  {1, 7, 1, 1},
        {-1, 0, 0, -1}, {-1, 1, 0, 0},   {-1, -1, -1, -1}, {-1, U, -1, -1}, {-1, 7, -1, -1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(CSelectPlanEngine::CombineValue(k.c, k.b, 1), k.andResult) << k.c << "," << k.b;
        EXPECT_EQ(CSelectPlanEngine::CombineValue(k.c, k.b, 0), k.orResult) << k.c << "," << k.b;
    }
}

// Ranks over four securities whose last closes are 19, 19, 12, 30.
class RankTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        data.Add(1, "600002").bars = CloseSeries({10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
        data.Add(2, "600003").bars = CloseSeries({10, 11, 12, 13, 14, 15, 16, 17, 18, 12});
        data.Add(3, "600004").bars = CloseSeries({10, 11, 12, 13, 14, 15, 16, 17, 18, 30});
    }
    // Runs the plan over 0..3 as the dialog does; the final list.
    std::vector<int16_t> RunPlan(CSelectPlanEngine& e, int mode)
    {
        e.SetCombineMode(mode);
        e.RegisterRankConditions();
        Run(e);
        std::vector<int16_t> list(4, -1), range = {0, 1, 2, 3};
        int k = 0;
        for (int16_t s : range)
            if (Evaluate(e, s) == 1)
                list[size_t(k++)] = s;
        if (e.CountPlainConditions() == 0) {
            if (mode == 0) {
                list = range;
                k = 4;
            } else {
                k = 0;
            }
        } else if (k == 0) {
            e.EndRun();
            return {};
        }
        const int count = e.ApplyRankConditions(mode == 0, 4, k, list.data());
        e.EndRun();
        list.resize(size_t(count));
        return list;
    }
};

TEST_F(RankTest, RankOperatorsPickFromTheMap)
{
    struct Case {
        int op;
        float n;
        std::vector<int16_t> expected;
    } cases[] = {
        // Equal values: the security evaluated later comes first.
        {4, 2, {3, 1}}, {4, 3, {3, 1, 0}}, {3, 1, {3}}, {3, 3, {0}}, {3, 0, {3}},
        {3, 9, {}}, {5, 2, {2, 0}}, {4, 0, {}}, {4, -3, {}}, {5, 1e9f, {2, 0, 1, 3}},
    };
    for (const Case& c : cases) {
        CSelectPlanEngine e(&calc, &data);
        e.AddCondition(PriceCondition(c.op, c.n, DayAt(9)));
        EXPECT_EQ(RunPlan(e, 0), c.expected) << "op " << c.op << " N " << c.n;
    }
}

TEST_F(RankTest, RankWithAPlainConditionInAndAndOr)
{
    // Plain: close below 20 (0, 1, 2). Rank: the top two (3, 1).
    {
        CSelectPlanEngine e(&calc, &data);
        e.AddCondition(PriceCondition(2, 20, DayAt(9), "a"));
        e.AddCondition(PriceCondition(4, 2, DayAt(9), "b"));
        EXPECT_EQ(RunPlan(e, 0), (std::vector<int16_t>{1}));
    }
    {
        CSelectPlanEngine e(&calc, &data);
        e.AddCondition(PriceCondition(2, 20, DayAt(9), "a"));
        e.AddCondition(PriceCondition(4, 2, DayAt(9), "b"));
        EXPECT_EQ(RunPlan(e, 1), (std::vector<int16_t>{3, 1, 0, 2}));
    }
    {
        // Rank only in OR: exactly the picked ones.
        CSelectPlanEngine e(&calc, &data);
        e.AddCondition(PriceCondition(4, 2, DayAt(9), "b"));
        EXPECT_EQ(RunPlan(e, 1), (std::vector<int16_t>{3, 1}));
    }
}

// A security is decided on its newest bar by an all-AND condition that is
// 0 there, or by an any-of condition of 0 or 1 that is 1 there: the plain
// conditions after it are not worked out, the rank conditions still collect
// every security's value.
TEST_F(RankTest, DecidedSecuritiesSkipThePlainConditionsLeft)
{
    struct Case {
        int mode;
        float first, second; // "大于" thresholds on the last close (19)
        int selected;
        int secondRow; // the second condition's newest result
    } cases[] = {
        {0, 100, 1, 0, 0}, // 0 decides all-AND: the second is not worked out
        {0, 1, 2, 1, 1},
        {1, 1, 2, 1, 0},   // 1 decides any-of
        {1, 100, 2, 1, 1},
    };
    for (const Case& c : cases) {
        CSelectPlanEngine e(&calc, &data);
        e.AddCondition(PriceCondition(1, c.first, DayAt(9), "a"));
        e.AddCondition(PriceCondition(1, c.second, DayAt(9), "b"));
        e.SetCombineMode(c.mode);
        Run(e);
        EXPECT_EQ(Evaluate(e, 0), c.selected) << c.mode << " " << c.first;
        EXPECT_EQ(e.ResultAt(1, e.Bars() - 1), c.secondRow) << c.mode << " " << c.first;
        e.EndRun();
    }
    // Any-of: 0, 1 and 3 are decided by the close, yet the first two by
    // rank are 3 and 1 of all four, then the others picked.
    CSelectPlanEngine e(&calc, &data);
    e.AddCondition(PriceCondition(1, 18.5f, DayAt(9), "a"));
    e.AddCondition(PriceCondition(4, 2, DayAt(9), "b"));
    EXPECT_EQ(RunPlan(e, 1), (std::vector<int16_t>{3, 1, 0}));
}

TEST_F(RankTest, DeletingConditionsRenumbersTheRanks)
{
    CSelectPlanEngine e(&calc, &data);
    e.AddCondition(PriceCondition(4, 2, DayAt(9), "a"));
    e.AddCondition(PriceCondition(1, 2, DayAt(9), "b"));
    e.AddCondition(PriceCondition(5, 2, DayAt(9), "c"));
    EXPECT_EQ(e.RegisterRankConditions(), 1);
    EXPECT_EQ(e.RankIndexes(), (std::vector<int>{0, 2}));
    e.DeleteCondition(0);
    EXPECT_EQ(e.RankIndexes(), (std::vector<int>{1}));
    EXPECT_EQ(e.CountPlainConditions(), 1);
    e.DeleteCondition(1);
    EXPECT_EQ(e.HasRankConditions(), 0);
    e.DeleteCondition(5); // past the end: nothing
    EXPECT_EQ(e.Conditions().size(), 1u);
}

// Items on a fixture record, quote and bars, historic and live.
TEST(PlanItems, EveryIdHistoricAndLive)
{
    StockRecord r{};
    std::memcpy(r.code, "600001", 6);
    r.market = 1;
    r.lotSize = 100;
    r.tradableShares = 5000;
    r.reportMonths = 6;
    r.serverValue = 50;
    r.amountMultiplier = 1;
    float* f = r.finance;
    f[FIN_ZGB] = 10000;
    f[FIN_HG] = 1000;
    f[FIN_BG] = 500;
    f[FIN_ZZC] = 80000;
    f[FIN_JZC] = 40000;
    f[FIN_JLY] = 3000;
    f[FIN_ZBGJJ] = 2000;
    f[FIN_WFPLY] = 1000;
    f[FIN_TZMGJZ] = 3.3f;
    QuoteSnapshot q{};
    q.last = 11;
    q.prevClose = 10;
    q.high = 11.5f;
    q.low = 9.5f;
    q.open = 10.2f;
    q.volume = 30000;
    q.amount = 3.3e7f;
    std::vector<CalcBarRecord> bars = CloseSeries({8, 9, 10, 10, 10, 12});
    for (auto& b : bars)
        b.volume = 1000;
    bars[5].volume = 3000;
    const int n = int(bars.size()), pos = 5;
    auto live = [&](int id) { return PlanItemValue(id, &r, &q, bars.data(), n, pos, false, 100); };
    auto hist = [&](int id, int at = 5) { return PlanItemValue(id, &r, &q, bars.data(), n, at, true, 100); };
    auto invalid = [](float v) { return CalcIsInvalid(v); };
    EXPECT_FLOAT_EQ(live(0), 10000);
    EXPECT_FLOAT_EQ(live(1), 5000);
    EXPECT_FLOAT_EQ(live(4), 500);
    EXPECT_FLOAT_EQ(live(5), 1000);
    EXPECT_FLOAT_EQ(live(7), 9000 * 11.0f);
    EXPECT_FLOAT_EQ(live(8), 11.0f * 5000);
    EXPECT_FLOAT_EQ(live(9), 80000);
    EXPECT_FLOAT_EQ(live(25), 4);
    EXPECT_FLOAT_EQ(live(26), 0.2f);
    EXPECT_FLOAT_EQ(live(27), 0.1f);
    EXPECT_FLOAT_EQ(live(28), 0.3f);
    EXPECT_FLOAT_EQ(live(29), 50);
    EXPECT_FLOAT_EQ(live(34), 7.5f);
    EXPECT_FLOAT_EQ(live(40), 11);
    EXPECT_FLOAT_EQ(hist(40), 12);
    EXPECT_FLOAT_EQ(live(44), 10);
    EXPECT_FLOAT_EQ(hist(44), 10); // the bar before the condition's bar
    EXPECT_TRUE(invalid(hist(44, 0)));
    EXPECT_FLOAT_EQ(live(47), 10);
    EXPECT_FLOAT_EQ(hist(47), 20);
    EXPECT_FLOAT_EQ(live(48), 20);
    EXPECT_FLOAT_EQ(hist(48), (bars[5].high - bars[5].low) / 12 * 100);
    // e = 3000 * 12 / 6 / 10000 = 0.6
    EXPECT_NEAR(live(49), 11 / 0.6, 1e-3);
    EXPECT_NEAR(hist(49), 12 / 0.6, 1e-3);
    EXPECT_FLOAT_EQ(live(50), 30000.0f * 100 / (5000 * 100));
    EXPECT_FLOAT_EQ(live(51), 30000.0f / 100 / 50);
    EXPECT_FLOAT_EQ(hist(51), 3000.0f * 5 / 7000);
    // The base figures as they stand.
    const std::pair<int, int> raw[] = {{9, FIN_ZZC},    {10, FIN_LDZC},  {11, FIN_WXZC},  {12, FIN_CQTZ},
                                       {13, FIN_LDFZ},  {14, FIN_CQFZ},  {15, FIN_ZBGJJ}, {16, FIN_QTLY},
                                       {17, FIN_YYLY},  {18, FIN_TZSY},  {19, FIN_BTSY},  {20, FIN_YYWSZ},
                                       {21, FIN_SNSYTZ}, {22, FIN_JLY},  {23, FIN_WFPLY}, {24, FIN_JZC},
                                       {30, FIN_ZBGJJ}, {31, FIN_ZYSY},  {32, FIN_LYZE},  {33, FIN_SHLY}};
    for (int k = 0; k < FIN_COUNT; ++k)
        if (f[k] == 0)
            f[k] = 100.0f + float(k);
    for (auto [id, field] : raw)
        EXPECT_FLOAT_EQ(live(id), f[field]) << id;
    EXPECT_FLOAT_EQ(live(41), 11.5f);
    EXPECT_FLOAT_EQ(hist(41), bars[5].high);
    EXPECT_FLOAT_EQ(live(42), 9.5f);
    EXPECT_FLOAT_EQ(live(43), 10.2f);
    EXPECT_FLOAT_EQ(hist(43), bars[5].open);
    EXPECT_FLOAT_EQ(live(45), 30000);
    EXPECT_FLOAT_EQ(hist(45), 3000);
    EXPECT_FLOAT_EQ(live(46), 3.3e7f);
    for (int id : {60, 61, 65, 99, 2, 3})
        EXPECT_TRUE(invalid(live(id))) << id;
    // ZGB of 1 or less: the per-share items are invalid; an index has no
    // equity ratio.
    StockRecord small = r;
    small.finance[FIN_ZGB] = 1;
    EXPECT_TRUE(invalid(PlanItemValue(28, &small, &q, bars.data(), n, pos, false, 100)));
    EXPECT_FLOAT_EQ(PlanItemValue(25, &small, &q, bars.data(), n, pos, false, 100), 3.3f);
    StockRecord index = r;
    std::memcpy(index.code, "999999", 6);
    EXPECT_TRUE(invalid(PlanItemValue(29, &index, &q, bars.data(), n, pos, false, 100)));
    EXPECT_TRUE(invalid(PlanItemValue(0, nullptr, &q, bars.data(), n, pos, false, 100)));
    QuoteSnapshot none{};
    EXPECT_TRUE(invalid(PlanItemValue(47, &r, &none, bars.data(), n, pos, false, 100)));
    EXPECT_TRUE(invalid(PlanItemValue(51, &r, &q, bars.data(), n, pos, false, 0)));
}

TEST_F(EngineTest, ItemConditionsNeedTheQuote)
{
    PlanSecurity& s = data.securities[0];
    s.record.finance[FIN_ZGB] = 1;
    s.quote.last = 19;
    CSelectPlanEngine e(&calc, &data);
    e.AddCondition(ItemCondition(28, 1, -100, DayAt(9))); // "每股收益" invalid
    Run(e);
    EXPECT_EQ(Evaluate(e, 0), 0);
    e.EndRun();
    CSelectPlanEngine live(&calc, &data);
    live.AddCondition(ItemCondition(40, 1, 18.5f, DayAt(9)));
    Run(live);
    EXPECT_EQ(Evaluate(live, 0), 1);
    s.hasQuote = false;
    EXPECT_EQ(Evaluate(live, 0), 0);
}

// An indicator condition on each output line, against the formula's own
// lines computed straight into sixteen full buffers: the same decision on
// every line it has, and "not met" on a line past them.
TEST_F(EngineTest, IndicatorLinesDecideAsTheFormulasOwnLines)
{
    std::vector<float> closes;
    for (int i = 0; i < 80; ++i)
        closes.push_back(10 + 3 * std::sin(i * 0.37f) + 0.05f * float(i));
    data.Add(0, "600001").bars = CloseSeries(closes);
    data.reference = CloseSeries(std::vector<float>(closes.size(), 1.0f));
    const int index = calc.GetIndexNo(0, "MA");
    ASSERT_GE(index, 0);
    const tag_INDEXINFO* info = calc.GetIndexInfo(0, index);
    ASSERT_NE(info, nullptr);
    ASSERT_GE(info->lineCount, 1);
    ASSERT_LT(info->lineCount, CALC_MAX_LINES);
    // The lines as the formula gives them, the last bar's values.
    const std::vector<CalcBarRecord>& bars = data.Add(0, "600001").bars;
    ASSERT_EQ(calc.InputData("600001", 1, int16_t(CalcPeriodCodeOf(5)), bars.data(), int(bars.size()), 0, 0),
              int(bars.size()));
    float* lines[CALC_MAX_LINES] = {};
    for (float*& l : lines)
        l = calc.Allocfloat(int(bars.size()));
    ASSERT_EQ(calc.Calc(0, index, lines), 0);
    std::vector<float> last;
    for (float* l : lines)
        last.push_back(l[bars.size() - 1]);
    for (float* l : lines)
        calc.Freefloat(l);
    int decided = 0;
    for (int item = 0; item < CALC_MAX_LINES; ++item)
        for (const float offset : {-0.01f, 0.01f}) {
            const float v = last[size_t(item)];
            const float constant = CalcIsInvalid(v) ? 10.0f : v + offset;
            const int expected = !CalcIsInvalid(v) && v > constant ? 1 : 0;
            CSelectPlanEngine e(&calc, &data);
            PlanCondition c;
            c.kind = kPlanIndicator;
            c.index = index;
            c.op = 1;
            c.left = PlanOperand{kPlanLine, int16_t(item), 0};
            c.right.push_back(PlanConstant(constant));
            c.date = DayAt(int(closes.size()) - 1);
            c.text = "MA";
            e.AddCondition(c);
            e.SetDateRange(DayAt(0), c.date, 5);
            e.CountReferenceBarsAfterEnd();
            e.BeginRun();
            e.MarkNeededData();
            EXPECT_EQ(Evaluate(e, 0), expected) << "line " << item << " constant " << constant;
            decided += expected;
            e.EndRun();
        }
    EXPECT_GE(decided, 1);
}

// A run keeps its result rows, values and formula lines from one security
// to the next: each security's results, at every column, are those of a
// fresh engine given that security alone, whatever came before it (a
// shorter history, a longer one, another condition date offset).
TEST_F(EngineTest, EachSecurityReadsAsInAFreshRun)
{
    data.Add(1, "600002").bars = CloseSeries({20, 19, 18, 17, 12, 13, 21});
    data.Add(2, "600003").bars = CloseSeries({5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    auto plan = [&](CSelectPlanEngine& e) {
        // The condition dated day 7 stands two bars back on the long
        // histories.
        e.AddCondition(PriceCondition(1, 12.5f, DayAt(7), "b"));
        PlanCondition ma;
        ma.kind = kPlanIndicator;
        ma.index = calc.GetIndexNo(0, "MA");
        ma.op = 2;
        ma.left = PlanOperand{kPlanLine, 0, 0};
        ma.right.push_back(PlanOperand{kPlanPrice, 3, 0});
        ma.date = DayAt(9);
        ma.text = "c";
        e.AddCondition(ma);
        // "上穿" reads the bar before the newest four: on the ten bars of
        // 600001 the close passes 15.5 on the first of the four only if a
        // value were left there.
        e.AddCondition(PriceCondition(6, 15.5f, DayAt(9), "a"));
        e.SetCombineMode(1);
        Run(e, DayAt(11));
    };
    struct Seen {
        int selected = -1;
        std::vector<int32_t> rows, combined;
    };
    auto look = [&](CSelectPlanEngine& e, int number) {
        Seen s;
        s.selected = Evaluate(e, number);
        for (int c = 0; c < 3; ++c)
            for (int col = 0; col < e.Slots(); ++col)
                s.rows.push_back(e.ResultAt(c, col));
        for (int col = 0; col < e.Slots(); ++col)
            s.combined.push_back(e.CombinedAt(col));
        return s;
    };
    std::map<int, Seen> alone;
    for (int number : {0, 1, 2}) {
        CSelectPlanEngine e(&calc, &data);
        plan(e);
        alone[number] = look(e, number);
        e.EndRun();
    }
    EXPECT_EQ(alone[0].selected, 1);
    CSelectPlanEngine e(&calc, &data);
    plan(e);
    for (int number : {1, 0, 2, 1, 2, 0}) {
        const Seen s = look(e, number);
        EXPECT_EQ(s.selected, alone[number].selected) << number;
        EXPECT_EQ(s.rows, alone[number].rows) << number;
        EXPECT_EQ(s.combined, alone[number].combined) << number;
    }
    e.EndRun();
    EXPECT_EQ(calc.BufferCount(), 0u);
    // An engine given up in the middle of a run gives its lines back (on
    // 600003 the first condition decides nothing, so the average's line is
    // taken; a price condition takes none).
    {
        CSelectPlanEngine dropped(&calc, &data);
        plan(dropped);
        Evaluate(dropped, 2);
        EXPECT_GT(calc.BufferCount(), 0u);
    }
    EXPECT_EQ(calc.BufferCount(), 0u);
}
