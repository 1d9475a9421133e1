// The parameter dialog of the engine's formulas and the model under it.

#include "outside/qalcen/CalcInterface.h"
#include "outside/qalcen/ParamDlg.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using qalcen::ParamEditModel;

// A value of a packed record, read through a copy.
float Value(const tag_INDEXINFO* r, int param, int period)
{
    // The test macros take their arguments by reference, and a reference into a packed record may
    // be misaligned. The local float avoids that.
    const float v = r->params[param].value[period];
    return v;
}

TEST(ParamEditModel, KeepsValuesInRangeAndOnTheStep)
{
    CalcInterface engine;
    tag_INDEXINFO* kdj = engine.GetIndexInfo(0, "KDJ"); // N 1..100, M1 and M2 2..40, step 1
    ASSERT_NE(kdj, nullptr);
    struct Case {
        float typed;
        float kept;
    };
    // The cases run in order on one model. A finite value is rounded to the step and held within 1
    // to 100, while NaN and infinity are ignored and leave the value before them, the 8 that 7.6
    // was rounded to.
    const Case cases[] = {
        {14, 14}, {0, 1}, {-5, 1}, {101, 100}, {1e30f, 100}, {7.4f, 7}, {7.6f, 8},
        {std::numeric_limits<float>::quiet_NaN(), 8}, {std::numeric_limits<float>::infinity(), 8},
    };
    ParamEditModel m(kdj, CALC_PERIOD_WEEK);
    ASSERT_EQ(m.Count(), 3);
    EXPECT_EQ(m.Name(0), "N");
    EXPECT_EQ(m.Value(0), 9);
    for (const Case& c : cases)
        EXPECT_EQ(m.SetValue(0, c.typed), c.kept) << c.typed;
    EXPECT_TRUE(m.Changed());
    EXPECT_TRUE(m.Apply());
    EXPECT_EQ(Value(kdj, 0, CALC_PERIOD_WEEK), 8);
    EXPECT_EQ(Value(kdj, 0, CALC_PERIOD_DAY), 9); // other periods keep theirs
    EXPECT_FALSE(m.Changed());
    // Apply returns true only when it has something to write, so a second call straight after the
    // first returns false.
    EXPECT_FALSE(m.Apply());
    m.ResetDefaults();
    EXPECT_EQ(m.Value(0), 9);
    EXPECT_EQ(m.SetValue(7, 3), 0); // no such parameter

    // A damaged record: range upside down, no step, a stored value of no number.
    tag_INDEXINFO bad = *kdj;
    // These changes go to a copy, so the engine's own record stays intact. The model is expected
    // to swap the limits to 10 and 50, use a step of 1 and cap the count of 200 at
    // CALC_MAX_PARAMS.
    bad.params[0].minimum = 50;
    bad.params[0].maximum = 10;
    bad.params[0].step = 0;
    bad.params[0].value[CALC_PERIOD_DAY] = std::numeric_limits<float>::quiet_NaN();
    bad.paramCount = 200;
    ParamEditModel d(&bad, 99); // an unknown period edits the day values
    EXPECT_EQ(d.Count(), CALC_MAX_PARAMS);
    EXPECT_EQ(d.Period(), CalcPeriodSlot(CALC_PERIOD_DAY));
    EXPECT_EQ(d.Minimum(0), 10);
    EXPECT_EQ(d.Maximum(0), 50);
    EXPECT_EQ(d.Step(0), 1);
    EXPECT_EQ(d.Value(0), 10); // the default 9 lies outside: the minimum
    // A null record gives a model without parameters.
    EXPECT_EQ(ParamEditModel(nullptr, 4).Count(), 0);
}

// The tests fill this by position, so the order of the fields matters: {0, 30, true, true} types
// 30 into the first box, presses defaults and then OK.
struct Script {
    // Sets spin box i to value, optionally presses the defaults button, then
    // OK or Cancel.
    int spin = 0;
    double value = 0;
    bool defaults = false;
    bool ok = true;
    // -1 stays on the formula the dialog opened with; 0 or more selects another one first.
    int shown = -1;
};

// Plays the user in place of a modal loop and returns the code that the dialog runner has to give
// back. The formula is selected before the value is set, so the value goes to that formula's
// parameter.
int Drive(qalcen::CParamDlg& dlg, const Script& s)
{
    if (s.shown >= 0)
        dlg.ShowFormula(s.shown);
    auto* spin = qobject_cast<QDoubleSpinBox*>(dlg.item(qalcen::kParamSpinBase + s.spin));
    EXPECT_NE(spin, nullptr);
    if (spin)
        spin->setValue(s.value);
    // Pressed after the value is typed, so the defaults must replace it: 30 becomes 12 again.
    if (s.defaults)
        qobject_cast<QPushButton*>(dlg.item(qalcen::kParamDefaultsId))->click();
    qobject_cast<QPushButton*>(dlg.item(s.ok ? IDOK : IDCANCEL))->click();
    return s.ok ? IDOK : IDCANCEL;
}

TEST(ParamDlg, EditsTheValuesOfThePeriod)
{
    CalcInterface engine;
    tag_INDEXINFO* macd = engine.GetIndexInfo(0, "MACD");
    const int no = macd->number;
    struct Case {
        const char* what;
        Script script;
        int result;
        float day, week;
    };
    // The cases share one engine, and each starts from the record the previous one left. That is
    // why typing 10 a second time returns 0, and why the defaults count as a change, from 10 back
    // to 12.
    const Case cases[] = {
        {"OK with a new value", {0, 10, false, true}, 1, 12, 10},
        {"the same value again changes nothing", {0, 10, false, true}, 0, 12, 10},
        {"cancel keeps the record", {0, 20, false, false}, 0, 12, 10},
        {"defaults come back", {0, 30, true, true}, 1, 12, 12},
        {"a value beyond the range is held at the maximum", {0, 999, false, true}, 1, 12, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qalcen::SetParamDialogRunner([&](qalcen::CParamDlg& dlg) { return Drive(dlg, c.script); });
        EXPECT_EQ(engine.PopupDlg(0, no, CALC_PERIOD_WEEK), c.result);
        // The dialog edits the week, so the day value has to stay at 12 throughout.
        EXPECT_EQ(Value(macd, 0, CalcPeriodSlot(CALC_PERIOD_DAY)), c.day);
        EXPECT_EQ(Value(macd, 0, CalcPeriodSlot(CALC_PERIOD_WEEK)), c.week);
    }
    // The runner refers to locals of this test and must not outlive them.
    qalcen::SetParamDialogRunner(nullptr);
}

TEST(ParamDlg, ChoosesAmongTheFormulas)
{
    CalcInterface engine;
    int listed = 0, total = 0;
    for (int g = 0; g < CALC_GROUP_COUNT; ++g)
        total += engine.GetIndexNum(g);
    qalcen::SetParamDialogRunner([&](qalcen::CParamDlg& dlg) {
        listed = dlg.FormulaCount();
        auto* list = qobject_cast<QListWidget*>(dlg.item(qalcen::kParamListId));
        EXPECT_NE(list, nullptr);
        if (!list)
            return IDCANCEL;
        EXPECT_EQ(list->count(), listed);
        // Row 2 of the full list is formula 2 of group 0, the record that is read back after the
        // dialog closes.
        list->setCurrentRow(2); // the third formula's values are shown
        EXPECT_GT(dlg.CurrentModel()->Count(), 0);
        return Drive(dlg, {0, 3, false, true});
    });
    // Called with one argument, the dialog lists the formulas of all groups, and the edit ends up
    // in the day slot.
    EXPECT_EQ(engine.PopupDlg(5), 1);
    EXPECT_EQ(listed, total);
    EXPECT_EQ(Value(engine.GetIndexInfo(0, 2), 0, CalcPeriodSlot(CALC_PERIOD_DAY)), 3);
    // Index -1 lists the whole of one group. The same runner edits its third formula, and the
    // result of 1 shows that a value changed there too.
    EXPECT_EQ(engine.PopupDlg(1, -1), 1);
    EXPECT_EQ(listed, engine.GetIndexNum(1));
    // Unknown formulas and groups open nothing.
    EXPECT_EQ(engine.PopupDlg(0, 999), 0);
    EXPECT_EQ(engine.PopupDlg(9, 0), 0);
    EXPECT_EQ(engine.PopupDlg(-1, 0), 0);
    qalcen::SetParamDialogRunner(nullptr);
}

} // namespace
