// The built-in pattern conditions: figures, rules, the trend context and a
// pattern condition inside a run.

#include "tests/terminal/formula/plans/PlanFixture.h"

#include "tests/support/TempFolder.h"

#include <QProcess>
#include <QStringList>

#include <fstream>
#include <iterator>

using namespace plantest;

namespace {

KLineBar K(float open, float high, float low, float close, int32_t date = 20260101)
{
    KLineBar b{};
    b.date = date;
    b.open = open;
    b.high = high;
    b.low = low;
    b.close = close;
    b.volume = 1000;
    b.amount = 1e5f;
    return b;
}
KLineBar KB(float open, float close) { return K(open, std::max(open, close), std::min(open, close), close); }

// Twenty quiet bars, then the given ones; R is the last.
std::vector<KLineBar> Ending(std::initializer_list<KLineBar> tail)
{
    std::vector<KLineBar> bars(20, KB(10, 10));
    bars.insert(bars.end(), tail);
    for (size_t i = 0; i < bars.size(); ++i)
        bars[i].date = DayAt(int(i));
    return bars;
}

// 40 closes sliding from 20 to 10 (a low position, newest segment falling
// fast): context codes 2 and 32 hold.
std::vector<KLineBar> Slide()
{
    std::vector<float> closes(30, 20.0f);
    for (float c : {19.6f, 18.5f, 17.0f, 16.0f, 15.0f, 14.0f, 13.0f, 12.0f, 11.0f, 10.0f})
        closes.push_back(c);
    std::vector<KLineBar> bars;
    float prev = 20.0f;
    for (size_t i = 0; i < closes.size(); ++i) {
        bars.push_back(KB(prev, closes[i]));
        bars.back().date = DayAt(int(i));
        prev = closes[i];
    }
    return bars;
}

// Security 0 of data: the slide ending in a big falling body on its last
// day, and period bars of other values than the day bars (closes 30 to 69),
// so an indicator over the day bars (MA near 12) would fail where the
// period bars' (near 67) hold.
PlanSecurity& AddBigBodyAtTheEnd(FakePlanData& data)
{
    PlanSecurity& s = data.Add(0, "600001");
    s.days = Slide();
    s.days[39] = KB(11.5f, 10.0f);
    s.days[39].date = DayAt(39);
    std::vector<float> closes;
    for (int i = 0; i < 40; ++i)
        closes.push_back(30.0f + float(i));
    s.bars = CloseSeries(closes);
    data.reference = s.bars;
    return s;
}

StockRecord Share()
{
    StockRecord r{};
    std::memcpy(r.code, "600001", 6);
    r.market = 1;
    return r;
}

// A built-in pattern condition dated `date`.
PlanCondition PatternCondition(int index, int32_t date, const char* text)
{
    PlanCondition c;
    c.kind = kPlanBuiltin;
    c.index = index;
    c.left.source = kPlanPattern;
    c.date = date;
    c.text = text;
    return c;
}

// "MA" over its default days above a constant, dated `date`.
PlanCondition MaAbove(CalcInterface& calc, float constant, int32_t date, const char* text)
{
    PlanCondition c;
    c.kind = kPlanIndicator;
    c.index = calc.GetIndexNo(0, "MA");
    c.op = 1;
    c.left = PlanOperand{kPlanLine, 0, 0};
    c.right.push_back(PlanConstant(constant));
    c.date = date;
    c.text = text;
    return c;
}

} // namespace

TEST(PlanFigures, HeldAndMissed)
{
    struct Case {
        int figure;
        KLineBar a, b;
        bool held;
    } cases[] = {
        {1, KB(10, 11), KB(10.5f, 11.5f), true},  {1, KB(10, 11), KB(11.2f, 11.5f), false},
        {2, KB(12, 11), KB(11.5f, 10.5f), true},  {2, KB(12, 11), KB(10.8f, 10.5f), false},
        {3, KB(10, 11), KB(11.2f, 11.5f), true},  {3, KB(11, 10), KB(11.2f, 11.5f), false},
        {4, KB(11, 10), KB(9.8f, 9.5f), true},    {4, KB(10, 11), KB(9.8f, 9.5f), false},
        {10, KB(12, 11), KB(11.5f, 12.5f), true}, {10, KB(12, 11), KB(11.5f, 11.8f), false},
        {18, KB(10, 11), KB(10.1f, 11.05f), true},
        // Bodies 1.35 and 1.0: the ratio lies outside 0.7 to 1.3.
        {18, KB(10, 11.35f), KB(10.2f, 11.2f), false},
        {21, KB(10, 10.5f), KB(9.8f, 10.8f), true}, {21, KB(10, 10.5f), KB(10.1f, 10.4f), false},
        {28, KB(10, 11), KB(10.2f, 10.6f), true}, {28, KB(10, 11), KB(9.8f, 10.6f), false},
    };
    for (const Case& c : cases) {
        const KLineBar bars[2] = {c.a, c.b};
        EXPECT_EQ(CSelectPlanEngine::FigureCode(bars, 1, c.figure) == c.figure, c.held) << c.figure;
        EXPECT_EQ(CSelectPlanEngine::FigureCode(bars, 0, c.figure), 0);
    }
    // Flat is below 0.00001 here, below 0.0001 in the smart pick.
    const KLineBar tiny[1] = {KB(10, 10.00005f)};
    EXPECT_EQ(CSelectPlanEngine::BarDirection(tiny, 0), 9);
    EXPECT_EQ(CSmartPickEngine::ClassifyDirection(tiny, 0), 11);
    const KLineBar flat[1] = {KB(10, 10.000005f)};
    EXPECT_EQ(CSelectPlanEngine::BarDirection(flat, 0), 11);
    // The run finders never look at bar 0 and refuse negative windows.
    const std::vector<KLineBar> ups = {KB(10, 11), KB(11, 12), KB(12, 13)};
    EXPECT_EQ(CSelectPlanEngine::FindBarRun(ups.data(), 5, 2, 9, 0, 0, 2, 1), 2);
    EXPECT_EQ(CSelectPlanEngine::FindBarRun(ups.data(), 5, 2, 9, 0, 0, 3, 1), -1);
    EXPECT_EQ(CSelectPlanEngine::FindBarRun(ups.data(), -1, 2, 9, 0, 0, 1, 1), -1);
    EXPECT_EQ(CSelectPlanEngine::FindFigureRun(ups.data(), 5, 2, 3, 1, 1), -1);
}

// Rules that end on R here and that the smart pick leaves to backward
// searches; each misses once its last bar is changed.
TEST(PlanRules, RulesEndingOnTheConditionBar)
{
    struct Case {
        int16_t id;
        std::vector<KLineBar> bars;
    } cases[] = {
        {41, Ending({KB(10, 10.5f), KB(10.6f, 11.0f), KB(10.8f, 11.4f)})},
        {70, Ending({KB(12, 13), KB(13, 12.5f), KB(12.8f, 12.2f), KB(12, 13.2f)})},
        {75, Ending({KB(12, 11), KB(12.5f, 11.5f), KB(12, 11)})},
        {86, Ending({KB(10, 10.5f), KB(10.6f, 11), K(11.21f, 11.3f, 11.1f, 11.2f), KB(11.0f, 10.5f)})},
        {87, Ending({KB(10, 11), K(11.1f, 11.5f, 11.095f, 11.15f), KB(11.1f, 10.9f)})},
        {88, Ending({KB(10, 10.5f), K(10.62f, 10.625f, 10.4f, 10.6f), KB(10.55f, 10.2f)})},
        {129, Ending({KB(12, 11.5f), KB(11.3f, 10.8f), KB(11.0f, 11.5f)})},
        // A flat bar with both shadows opening above the previous close.
        {43, Ending({KB(10, 10.5f), K(10.6f, 10.7f, 10.5f, 10.6f)})},
    };
    for (Case& c : cases) {
        const int R = int(c.bars.size()) - 1;
        EXPECT_EQ(CSmartPickEngine::MatchPatternRule(c.bars.data(), R, c.id, PlanPatternMetrics()), R) << c.id;
        if (c.id != 43) {
            EXPECT_NE(CSmartPickEngine::MatchPatternRule(c.bars.data(), R, c.id), R) << c.id;
        }
        c.bars[size_t(R)] = KB(20, 20.5f);
        EXPECT_NE(CSmartPickEngine::MatchPatternRule(c.bars.data(), R, c.id, PlanPatternMetrics()), R) << c.id;
    }
}

TEST_F(PlanFixture, TrendContextThroughTheFormula)
{
    CSelectPlanEngine e(&calc, &data);
    const StockRecord r = Share();
    std::vector<KLineBar> slide = Slide();
    EXPECT_EQ(e.MatchTrendContext(&r, slide.data(), 40, 5, 2), 2);
    EXPECT_EQ(e.MatchTrendContext(&r, slide.data(), 40, 5, 32), 32);
    EXPECT_EQ(e.MatchTrendContext(&r, slide.data(), 40, 5, 1), 0);
    for (int code = 15; code <= 26; ++code)
        EXPECT_EQ(e.MatchTrendContext(&r, slide.data(), 40, 5, code), 0) << code;
    // Fewer than 30 K-lines: no context.
    EXPECT_EQ(e.MatchTrendContext(&r, slide.data() + 11, 29, 5, 2), 0);
    // The plan's thresholds: 0.75 and 0.25; a flat history stands at 0.5.
    PickPosition p;
    p.valid = true;
    p.barCount = 40;
    p.segments = 1;
    p.place = 0.77;
    EXPECT_TRUE(CSmartPickEngine::MatchPosition(p, 1, PlanPatternMetrics()));
    EXPECT_FALSE(CSmartPickEngine::MatchPosition(p, 1));
    p.place = 0.27;
    EXPECT_FALSE(CSmartPickEngine::MatchPosition(p, 2, PlanPatternMetrics()));
    EXPECT_TRUE(CSmartPickEngine::MatchPosition(p, 2));
    p.flatRange = true;
    p.place = 10;
    p.slope = 0.01;
    p.length = 40;
    EXPECT_FALSE(CSmartPickEngine::MatchPosition(p, 1, PlanPatternMetrics()));
    EXPECT_TRUE(CSmartPickEngine::MatchPosition(p, 5, PlanPatternMetrics()));
    // Without "ZXNH" no context holds.
    if (tag_INDEXINFO* info = calc.GetIndexInfo(0, "ZXNH"))
        info->name[0] = '~';
    EXPECT_EQ(e.MatchTrendContext(&r, slide.data(), 40, 5, 2), 0);
}

// "低档急跌后独阴线" (group 0, position 18: figure 2 at R with a big body,
// context 32) inside a run: the context is computed once per security and
// the period bars go back to the formula engine for the indicator after it.
TEST_F(PlanFixture, PatternConditionsInARun)
{
    PlanSecurity& s = AddBigBodyAtTheEnd(data);
    const std::vector<KLineBar>& days = s.days;
    ASSERT_EQ(BuiltinPatternAt(18)->code, 23);
    for (bool perCondition : {false, true}) {
        CSelectPlanEngine e(&calc, &data);
        e.SetContextPerCondition(perCondition);
        e.AddCondition(PatternCondition(18, DayAt(39), "a"));
        e.AddCondition(MaAbove(calc, 30.5f, DayAt(39), "c"));
        PlanCondition again = e.Conditions()[0];
        again.text = "d";
        e.AddCondition(again);
        e.SetDateRange(20251201, DayAt(39), 5);
        e.CountReferenceBarsAfterEnd();
        e.BeginRun();
        e.MarkNeededData();
        e.SetCurrentSecurity(0);
        ASSERT_EQ(e.LoadSecurity(), 1);
        EXPECT_EQ(e.EvaluateSecurity(), 1) << perCondition;
        EXPECT_EQ(e.ResultAt(0, e.Bars() - 1), 1);
        EXPECT_EQ(e.ResultAt(1, e.Bars() - 1), 1);
        EXPECT_EQ(e.ContextTests(), perCondition ? 2 : 1);
        // A pattern dated before the fifteenth day bar gives no value.
        EXPECT_EQ(e.EvaluatePattern(&s.record, 18, days.data(), 40, 13), 0);
        EXPECT_EQ(e.EvaluatePattern(&s.record, 18, days.data(), 40, 39), 1);
        EXPECT_EQ(e.EvaluatePattern(&s.record, 418, days.data(), 40, 39), 0); // group 4: no rule
        EXPECT_EQ(e.EvaluatePattern(&s.record, 18, days.data() + 26, 14, 13), 0); // under 15 K-lines
        e.EndRun();
        EXPECT_EQ(calc.BufferCount(), 0u);
    }
}

// The trend context reads the whole history through the formula engine; a
// pattern whose rule does not end on the condition's bar is not met
// without it. The run then computes no context at all and the indicator
// still reads the period bars.
TEST_F(PlanFixture, NoContextWithoutAMatchingRule)
{
    const std::vector<KLineBar>& days = AddBigBodyAtTheEnd(data).days;
    ASSERT_EQ(CSmartPickEngine::MatchPatternRule(days.data(), 39, BuiltinPatternAt(18)->code, PlanPatternMetrics()), 39);
    ASSERT_NE(CSmartPickEngine::MatchPatternRule(days.data(), 38, BuiltinPatternAt(18)->code, PlanPatternMetrics()), 38);
    struct Case {
        int patternDay; // the pattern condition's date
        int contexts;
        int selected;
    } cases[] = {{39, 1, 1}, {38, 0, 0}};
    for (const Case& k : cases)
        for (bool perCondition : {false, true}) {
            CSelectPlanEngine e(&calc, &data);
            e.SetContextPerCondition(perCondition);
            e.AddCondition(PatternCondition(18, DayAt(k.patternDay), "a"));
            e.AddCondition(MaAbove(calc, 30.5f, DayAt(39), "c"));
            e.SetDateRange(20251201, DayAt(39), 5);
            e.CountReferenceBarsAfterEnd();
            e.BeginRun();
            e.MarkNeededData();
            e.SetCurrentSecurity(0);
            ASSERT_EQ(e.LoadSecurity(), 1);
            EXPECT_EQ(e.EvaluateSecurity(), k.selected) << k.patternDay << " " << perCondition;
            // The older form decides on the pattern before it reaches the
            // indicator when the pattern is not met.
            EXPECT_EQ(e.ResultAt(1, e.Bars() - 1), k.selected || !perCondition ? 1 : 0)
                << k.patternDay << " " << perCondition;
            EXPECT_EQ(e.ContextTests(), k.contexts) << k.patternDay << " " << perCondition;
            e.EndRun();
        }
}

TEST(PlanPatternTables, ByteExactWithAnIndependentWriter)
{
    qortest::TempFolder folder;
    const std::string out = (folder.path() / "patterns.bin").string();
    QProcess python;
    python.start("python3",
                 {QString::fromStdString((qortest::SourceDir() / "tests/terminal/formula/plans/plan_patterns.py").string()),
                  QString::fromStdString(out)});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::ifstream f(out, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::string ours;
    const int sizes[kBuiltinGroupCount] = {31, 27, 35, 28, 16};
    for (int g = 0; g < kBuiltinGroupCount; ++g) {
        EXPECT_EQ(BuiltinPatternCount(g), sizes[g]) << g;
        ours.append(reinterpret_cast<const char*>(BuiltinPatternTable(g)),
                    sizeof(BuiltinPatternEntry) * size_t(BuiltinPatternCount(g) + 1));
    }
    EXPECT_TRUE(ours == expected);
    EXPECT_EQ(BuiltinPatternAt(499), nullptr);
    EXPECT_EQ(BuiltinPatternAt(31), nullptr);
    EXPECT_EQ(BuiltinPatternAt(415)->code, 216);
    EXPECT_EQ(BuiltinPatternAt(-1), nullptr);
}
