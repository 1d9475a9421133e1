// The condition selection's core over hand-made bars with condition
// formulas of the engine's language: the list's order by period, the
// refusals, AND and OR with their early stops, each condition's own
// period's values, the parameter block written back, and history mode on
// the dates of the bars the engine computed over.

#include "tests/terminal/formula/select/SelectFixture.h"

using namespace selecttest;

namespace {

// Each test gets its own engine holding two condition formulas. ABOVE takes a parameter and RISING
// takes none, so a test can tell wrong parameter values from wrong bars. The indexes are kept for
// tests that reach into the engine's formula entry or delete it.
class ConditionCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calc.Init("/p/", "/u/", "/p/Qorw.ini", ""));
        above = AddCondition(calc, "ABOVE", "X: CLOSE>N;", {{"N", 0, 1000, 1, 10}});
        // Compares with the previous bar, so a series needs at least two bars before this can be
        // true.
        rising = AddCondition(calc, "RISING", "X: CLOSE>REF(CLOSE,1);");
        // A valid index is zero or more; the members start at -1.
        ASSERT_GE(above, 0);
        ASSERT_GE(rising, 0);
    }
    CalcInterface calc;
    FakeSelectData data;
    int above = -1, rising = -1;
};

} // namespace

TEST_F(ConditionCore, ListKeepsPeriodsTogetherAndHoldsTwentyNine)
{
    CConditionSelectCore core(&calc, &data);
    EXPECT_EQ(core.Insert(Cond("ABOVE", 5, {1})), 0);
    EXPECT_EQ(core.Insert(Cond("ABOVE", 6, {2})), 1);
    // Insert returns the position taken. The second condition of period 5 goes behind the first
    // and ahead of period 6, which moves from 1 to 2.
    EXPECT_EQ(core.Insert(Cond("RISING", 5)), 1);
    std::vector<int> periods;
    for (const ConditionRecord& r : core.Conditions())
        periods.push_back(r.period);
    EXPECT_EQ(periods, (std::vector<int>{5, 5, 6}));
    // Takes out RISING of period 5, leaving ABOVE for periods 5 and 6.
    core.Remove(1);
    ASSERT_EQ(core.Conditions().size(), 2u);
    EXPECT_EQ(ConditionName(core.Conditions()[0]), "ABOVE");
    EXPECT_EQ(core.Conditions()[1].period, 6);
    // Two conditions are left, so 27 more fit; the next Insert returns -1 and leaves the list as
    // it was.
    while (core.Conditions().size() < 29)
        ASSERT_GE(core.Insert(Cond("RISING", 7)), 0);
    EXPECT_EQ(core.Insert(Cond("RISING", 7)), -1);
    EXPECT_EQ(core.Conditions().size(), 29u);
}

TEST_F(ConditionCore, RefusalsTakeTheConditionsPeriods)
{
    struct Case {
        std::vector<int> periods;
        bool history;
        int32_t start, end;
        CConditionSelectCore::Check check;
    } cases[] = {
        {{}, false, 0, 0, CConditionSelectCore::kNoConditions},
        {{5}, false, 0, 0, CConditionSelectCore::kRunnable},
        {{5, 0}, false, 0, 0, CConditionSelectCore::kPeriodRefused},
        {{8}, false, 0, 0, CConditionSelectCore::kPeriodRefused},
        {{5, 12}, false, 0, 0, CConditionSelectCore::kPeriodRefused},
        {{6, 1}, false, 0, 0, CConditionSelectCore::kRunnable},
        {{5}, true, 20260201, 20260101, CConditionSelectCore::kDatesReversed},
        {{5}, true, 20260101, 20260101, CConditionSelectCore::kRunnable},
    };
    // Insert takes the refused periods without complaint; it is CheckRunnable that turns them
    // down. One refused period is enough, even next to a good one, as {5, 0} shows. A range of a
    // single day, with start equal to end, is runnable.
    for (const Case& c : cases) {
        CConditionSelectCore core(&calc, &data);
        for (int p : c.periods)
            core.Insert(Cond("RISING", p));
        core.history = c.history;
        core.startDate = c.start;
        core.endDate = c.end;
        EXPECT_EQ(core.CheckRunnable(), c.check) << c.periods.size();
    }
    // The needs add up over the list: period 1 alone asks for minute files only, and adding period
    // 9 asks for day files too.
    CConditionSelectCore core(&calc, &data);
    core.Insert(Cond("RISING", 1));
    EXPECT_TRUE(core.NeedsMinuteFiles());
    EXPECT_FALSE(core.NeedsDayFiles());
    core.Insert(Cond("RISING", 9));
    EXPECT_TRUE(core.NeedsDayFiles());
}

TEST_F(ConditionCore, MissingFormulaIsFound)
{
    CConditionSelectCore core(&calc, &data);
    core.Insert(Cond("ABOVE", 5, {1}));
    EXPECT_TRUE(core.Resolve());
    // Insert does not look the name up; an unknown formula shows only when Resolve runs, and one
    // is enough to fail the whole list.
    core.Insert(Cond("GONE", 5));
    EXPECT_FALSE(core.Resolve());
    // Deletes from this test's own engine, so the other tests still find ABOVE. A new core is used
    // so that nothing resolved earlier can stand in for the lookup.
    ASSERT_TRUE(calc.DeleteFormula(CALC_GROUP_CONDITION, above));
    CConditionSelectCore again(&calc, &data);
    again.Insert(Cond("ABOVE", 5, {1}));
    EXPECT_FALSE(again.Resolve());
}

TEST_F(ConditionCore, EachConditionComputesWithItsOwnPeriodsValues)
{
    SelectSecurity& s = data.Add(0, "600001");
    s.bars[CALC_PERIOD_DAY] = SCloses({10, 11, 12, 20});
    s.bars[CALC_PERIOD_WEEK] = SCloses({8, 9, 15});
    tag_INDEXINFO* info = calc.GetIndexInfo(CALC_GROUP_CONDITION, above);
    // Must be a copy: info points at the engine's own entry, and comparing that with itself would
    // prove nothing.
    const tag_INDEXINFO before = *info;
    struct Case {
        // The last closes are 20 by day and 15 by week. With 19 and 14 both conditions hold, but
        // 19 used for both would fail the week. With 21 and 14 the day fails, but 14 used for both
        // would wrongly select.
        int dayN, weekN;
        bool selected;
    } cases[] = {{19, 14, true}, {19, 16, false}, {21, 14, false}, {0, 0, true}};
    for (const Case& c : cases) {
        CConditionSelectCore core(&calc, &data);
        core.Insert(Cond("ABOVE", 5, {c.dayN}));
        core.Insert(Cond("ABOVE", 6, {c.weekN}));
        ASSERT_TRUE(core.Resolve());
        // BeginRun and EndRun enclose the evaluation, and the parameter block is compared only
        // after EndRun.
        core.BeginRun();
        EXPECT_EQ(core.Evaluate(&s.record), c.selected) << c.dayN << " " << c.weekN;
        core.EndRun();
        // The parameter block is the one before the run.
        EXPECT_EQ(std::memcmp(info->params, before.params, sizeof info->params), 0);
    }
}

TEST_F(ConditionCore, AndAndOrStopEarlyAndLoadOncePerGroup)
{
    SelectSecurity& s = data.Add(0, "600001");
    s.bars[CALC_PERIOD_DAY] = SCloses({10, 11, 12});
    s.bars[CALC_PERIOD_WEEK] = SCloses({10, 9});
    s.bars[CALC_PERIOD_MONTH] = SCloses({10, 12});
    // Day: ABOVE 5 true, RISING true; week: RISING false; month: RISING true.
    struct Case {
        // 0 is AND, 1 is OR. AND passes both day conditions on one load, fails on the week (9
        // after 10) and never loads the month. OR is settled by the first day condition, 12 > 5,
        // and loads nothing more.
        int combination;
        bool selected;
        std::vector<int> periods; // the loads made
    } cases[] = {
        {0, false, {CALC_PERIOD_DAY, CALC_PERIOD_WEEK}},
        {1, true, {CALC_PERIOD_DAY}},
    };
    for (const Case& c : cases) {
        CConditionSelectCore core(&calc, &data);
        // Inserted with the periods mixed; the list groups them as 5, 5, 6, 7, which is why the
        // two day conditions can share a load.
        core.Insert(Cond("ABOVE", 5, {5}));
        core.Insert(Cond("RISING", 6));
        core.Insert(Cond("RISING", 5));
        core.Insert(Cond("RISING", 7));
        core.combination = c.combination;
        ASSERT_TRUE(core.Resolve());
        core.BeginRun();
        // Cleared just before Evaluate, so the comparison sees only the loads of that call.
        data.loadedPeriods.clear();
        EXPECT_EQ(core.Evaluate(&s.record), c.selected) << c.combination;
        EXPECT_EQ(data.loadedPeriods, c.periods) << c.combination;
        core.EndRun();
    }
    // OR with the first false goes on to a true one in a later group.
    CConditionSelectCore core(&calc, &data);
    // The week falls from 10 to 9, the month rises from 10 to 12.
    core.Insert(Cond("RISING", 6));
    core.Insert(Cond("RISING", 7));
    core.combination = 1;
    ASSERT_TRUE(core.Resolve());
    core.BeginRun();
    EXPECT_TRUE(core.Evaluate(&s.record));
    // A security without bars fails; the reference form loads per condition.
    SelectSecurity& empty = data.Add(1, "600002");
    EXPECT_FALSE(core.Evaluate(&empty.record));
    core.loadPerCondition = true;
    // Joins the week group behind RISING, so a load for each condition would show as a second week
    // load if AND went on after the first failure.
    core.Insert(Cond("ABOVE", 6, {1}));
    // The list has changed since the last Resolve, so the new condition needs its formula looked
    // up before Evaluate.
    ASSERT_TRUE(core.Resolve());
    data.loadedPeriods.clear();
    core.combination = 0;
    core.Evaluate(&s.record);
    EXPECT_EQ(data.loadedPeriods.size(), 1u); // week RISING false stops AND
}

TEST_F(ConditionCore, HistoryModeLooksAtEveryBarOfTheRange)
{
    SelectSecurity& s = data.Add(0, "600001");
    // Rising on 2 January only; today (the 5th) it falls.
    s.bars[CALC_PERIOD_DAY] = SCloses({10, 11, 10.5f, 10.2f, 10.0f});
    // The merged runs: three bars whose dates differ from the day files.
    s.bars[100 + CALC_PERIOD_DAY] = {SBar(20251230, 9), SBar(20260103, 12), SBar(20260105, 10)};
    struct Case {
        bool history, merged;
        int32_t start, end;
        bool selected;
    } cases[] = {
        {false, false, 0, 0, false},
        {true, false, 20260101, 20260105, true},
        {true, false, 20260103, 20260105, false},
        {true, false, 20260102, 20260102, true},
        {true, true, 20260103, 20260103, true},
        {true, true, 20260102, 20260102, false},
        {true, true, 20260104, 20260110, false},
    };
    // Without history only the last bar counts, 10.0 after 10.2, so nothing is selected. The
    // merged range from 20260104 to 20260110 holds one bar, 20260105, and that falls from 12 to
    // 10.
    for (const Case& c : cases) {
        CConditionSelectCore core(&calc, &data);
        core.Insert(Cond("RISING", 5));
        core.history = c.history;
        core.mergedBars = c.merged;
        core.startDate = c.start;
        core.endDate = c.end;
        ASSERT_TRUE(core.Resolve());
        core.BeginRun();
        EXPECT_EQ(core.Evaluate(&s.record), c.selected) << c.start << "-" << c.end << " merged " << c.merged;
    }
    // AND in history mode: every condition true somewhere in the range.
    CConditionSelectCore core(&calc, &data);
    // RISING holds on 2 January alone; ABOVE 10 holds on the 2nd, 3rd and 4th with closes of 11,
    // 10.5 and 10.2.
    core.Insert(Cond("RISING", 5));
    core.Insert(Cond("ABOVE", 5, {10}));
    core.history = true;
    core.startDate = 20260101;
    core.endDate = 20260105;
    ASSERT_TRUE(core.Resolve());
    core.BeginRun();
    EXPECT_TRUE(core.Evaluate(&s.record));
    // The highest close is 11, and 11 > 11 is false on every bar, so this one condition makes the
    // AND fail.
    core.Insert(Cond("ABOVE", 5, {11}));
    ASSERT_TRUE(core.Resolve());
    EXPECT_FALSE(core.Evaluate(&s.record));
}
