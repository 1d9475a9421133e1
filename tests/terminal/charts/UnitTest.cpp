// The chart views' two factories: the fixed screens' rows and the custom
// layouts', with the pending K-line values.

#include "tests/terminal/charts/ChartTestSupport.h"

#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/MarketCache.h"

#include <cstring>
#include <string>

namespace {

using charttest::ChartFixture;
using charttest::RecordingUnit;

// Two factories are driven here: the fixed view's CreateUnit fills a numbered slot, and the custom
// layout's writes its result through a cell pointer. Each test then reads the unit back and
// compares type, security, style and owner. Values waiting for a K-line unit are used up by the
// first factory and kept by the second, so the two must not be merged carelessly.
class Factories : public ChartFixture {};

TEST_F(Factories, FixedScreenRowsPerTypeAndStyle)
{
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    const int16_t s = Number("600000", 1);
    // Types the fixed screens do not build leave the slot empty; the type
    // number is still recorded.
    for (int type : {5, 8, 13, 15, 22, 12, 10, 14, 40}) {
        // Slot 4 is reused for all nine types, so unitTypes[4] can name a type while UnitAt(4) is
        // null. Code that reads the type must not take it as proof of a unit.
        view->CreateUnit(4, s, type, 0);
        EXPECT_EQ(view->UnitAt(4), nullptr) << type;
        EXPECT_EQ(view->unitTypes[4], type);
    }
    for (int type : {0, 1, 2, 3, 4, 6, 7, 9, 11, 16, 20, 21, 30, 31, 32, 33, 34, 35, 36}) {
        view->CreateUnit(4, s, type, 7);
        // The cast gives null for an empty slot and for a unit of another class alike, so the
        // ASSERT below covers both before the pointer is used.
        auto* unit = dynamic_cast<CPlaceholderUnit*>(view->UnitAt(4));
        ASSERT_NE(unit, nullptr) << type;
        EXPECT_EQ(unit->type(), type);
        EXPECT_EQ(unit->stockNo, s);
        EXPECT_EQ(unit->style, 7);
        EXPECT_EQ(unit->ownerValue, view->screenCode);
        EXPECT_EQ(unit->inCustomLayout, 0);
        EXPECT_EQ(unit->unitTable, &view->unitTable());
    }
    // The head of the quote column follows the user's wish for the column.
    view->rightColumnWanted = 0;
    // Slot and type both count: UT_HQ hides slot 1, UT_LOWHQ in the same slot sets the flag back
    // to 0, and UT_HQ in slot 2 never raises it.
    view->CreateUnit(1, s, UT_HQ, 0);
    EXPECT_EQ(view->hiddenFlags[1], 1);
    view->CreateUnit(1, s, UT_LOWHQ, 0);
    EXPECT_EQ(view->hiddenFlags[1], 0);
    view->CreateUnit(2, s, UT_HQ, 0);
    EXPECT_EQ(view->hiddenFlags[2], 0);
}

TEST_F(Factories, DailyListReplacesExactlyOneTradeList)
{
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    // The flag works once. The first UT_TICK request becomes UT_KLIST, is recorded under the type
    // that was built, and drops the flag, so the same call again gives UT_TICK.
    view->dailyListOnce = 1;
    view->CreateUnit(2, 0, UT_TICK, 301);
    EXPECT_EQ(dynamic_cast<CPlaceholderUnit*>(view->UnitAt(2))->type(), UT_KLIST);
    EXPECT_EQ(view->unitTypes[2], UT_KLIST);
    EXPECT_EQ(view->dailyListOnce, 0);
    view->CreateUnit(2, 0, UT_TICK, 301);
    EXPECT_EQ(dynamic_cast<CPlaceholderUnit*>(view->UnitAt(2))->type(), UT_TICK);
}

TEST_F(Factories, PendingKLineValuesGoToTheNextKLineUnitOnce)
{
    ASSERT_EQ(InitCalcEngine(), 1);
    // The engine must exist before this lookup. The pending number 312 is not sent as it stands;
    // the unit gets the engine's own number for this name.
    const int volNumber = GetCalcEngine()->GetIndexNo(0, "VOL-QOR");
    ASSERT_GE(volNumber, 0);
    // The static_casts below rely on UT_FXT units being recording ones, so the type is listed
    // before any is created.
    charttest::RecordTypes({UT_FXT});
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    view->pendingPeriod = 5;
    view->pendingIndicator = 312;
    view->CreateUnit(0, 0, UT_ZST, 0); // not a K-line unit: kept
    EXPECT_EQ(view->pendingIndicator, 312);
    view->CreateUnit(0, 0, UT_FXT, 100);
    auto* kline = static_cast<RecordingUnit*>(view->UnitAt(0));
    EXPECT_EQ(kline->Count(UM_PENDING_PERIOD, 5), 1);
    EXPECT_EQ(kline->Count(UM_PENDING_INDEX, static_cast<uint32_t>(volNumber)), 1);
    EXPECT_EQ(view->pendingPeriod, -1);
    EXPECT_EQ(view->pendingIndicator, -1);
    // Both values are back at -1, so a second K-line unit gets no period message.
    view->CreateUnit(0, 0, UT_FXT, 100);
    EXPECT_EQ(static_cast<RecordingUnit*>(view->UnitAt(0))->Count(UM_PENDING_PERIOD), 0);

    // A name the engine does not know sends no 2250; numbers outside the list neither.
    for (int pending : {300, 323}) {
        view->pendingIndicator = pending;
        view->CreateUnit(0, 0, UT_FXT, 100);
        EXPECT_EQ(static_cast<RecordingUnit*>(view->UnitAt(0))->Count(UM_PENDING_INDEX), 0);
    }
    // With the engine gone there is nothing to look a name up in; the unit must still be built,
    // only without the message.
    DeleteCalcEngine();
    view->pendingIndicator = 301;
    view->CreateUnit(0, 0, UT_FXT, 100);
    EXPECT_EQ(static_cast<RecordingUnit*>(view->UnitAt(0))->Count(UM_PENDING_INDEX), 0);
}

TEST_F(Factories, CustomLayoutRows)
{
    TableState().extMarketOn = false; // no extended markets: no broker seats
    CComView2 view;
    view.layoutIndex = 77;
    const int16_t s = Number("600000", 1);
    CUnit** cells = view.unitTable().units;
    // The last two columns are compared only for rows that are built. The index rows bind to an
    // index security instead of s, and UT_ZST stores style 0 where UT_FXT keeps its own.
    struct Case {
        int type, style;
        bool built;
        int storedStyle;
        int16_t bound;
    } cases[] = {
        {UT_FSB, 500, true, 500, s},
        {UT_HQGRID, 803, true, 803, s},
        {UT_ZHSORT, 0, true, 0, s},
        {UT_RADAR, 0, true, 0, s},
        {UT_RMWARN, 0, true, 0, s},
        {UT_KLIST, 0, false, 0, -1},
        {UT_BTURN, 0, false, 0, -1},     // only with the extended markets
        {UT_NONE, 5, false, 0, -1},
        {UT_NONE, -1, true, -1, s},      // an empty, placeable area
        {UT_ZST, US_ZST_SZDP, true, 0, view.szIndexStock},
        {UT_ZST, US_ZST_SHDP, true, 0, view.shIndexStock},
        {UT_FXT, US_FXT_SZDP, true, US_FXT_SZDP, view.szIndexStock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 1000 + c.style);
        // The cell still holds the previous row's unit. UT_KLIST follows the built UT_RMWARN, so a
        // refused type must also clear the old pointer.
        view.CreateUnit(s, c.type, c.style, 2, &cells[2]);
        ASSERT_EQ(cells[2] != nullptr, c.built);
        if (!c.built)
            continue;
        EXPECT_EQ(cells[2]->style, c.storedStyle);
        EXPECT_EQ(cells[2]->stockNo, c.bound);
        EXPECT_EQ(cells[2]->inCustomLayout, 1);
        EXPECT_EQ(cells[2]->ownerValue, 77);
    }
    TableState().extMarketOn = true;
    view.CreateUnit(s, UT_STURN, 0, 2, &cells[2]);
    EXPECT_NE(cells[2], nullptr);
    delete cells[2];
    // Nulling the cell keeps a dangling pointer out of the table that the calls below work on.
    cells[2] = nullptr;
    // An ungrouped unit keeps the security it was made with.
    view.CreateRootUnit(UT_HQ, 0, 0, 0, 1);
    CUnit* root = view.UnitAt(0);
    ASSERT_NE(root, nullptr);
    const int16_t first = root->stockNo;
    EXPECT_EQ(view.BindUnit(root, s), 0);
    EXPECT_EQ(root->stockNo, first);
    view.ClearLayout();
}

TEST_F(Factories, CustomLayoutPendingValuesStay)
{
    charttest::RecordTypes({UT_FXT});
    CComView2 view;
    view.pendingPeriod = 7;
    CUnit** cells = view.unitTable().units;
    // Both units get period 7 and the view still holds it, unlike the fixed view, which resets it
    // to -1 after one.
    view.CreateUnit(0, UT_FXT, 100, 0, &cells[0]);
    view.CreateUnit(0, UT_FXT, 100, 1, &cells[1]);
    EXPECT_EQ(static_cast<RecordingUnit*>(cells[0])->Count(UM_PENDING_PERIOD, 7), 1);
    EXPECT_EQ(static_cast<RecordingUnit*>(cells[1])->Count(UM_PENDING_PERIOD, 7), 1);
    EXPECT_EQ(view.pendingPeriod, 7);
    // The cells were filled directly, so the count is set by hand before the units are deleted.
    view.unitTable().count = 2;
    view.DeleteAllUnits();
}

} // namespace
