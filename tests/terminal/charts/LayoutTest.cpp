// The fixed screens' layout against rectangles computed by hand, the tab
// headers, and client sizes and settings out of their ranges.

#include "tests/terminal/charts/ChartTestSupport.h"

#include "terminal/market/UserSettingsRecord.h"

namespace {

using charttest::ChartFixture;

// Holds four edges, not a position and a size, in the order of RECT, so {812, 399, 1000, 582} is
// 188 wide and 183 high.
struct Box {
    int left, top, right, bottom;
};

// Compares the view's own table first, then the copy the unit keeps. A slot without a unit is
// checked against the table alone.
void ExpectRect(const CComView& view, int slot, Box want)
{
    // Failures are reported at lines of this helper, so the trace is what names the slot.
    SCOPED_TRACE(slot);
    const RECT& r = view.unitRects[slot];
    EXPECT_EQ(r.left, want.left);
    EXPECT_EQ(r.top, want.top);
    EXPECT_EQ(r.right, want.right);
    EXPECT_EQ(r.bottom, want.bottom);
    if (const CUnit* unit = view.UnitAt(slot)) {
        EXPECT_EQ(unit->rect.left, want.left);
        EXPECT_EQ(unit->rect.bottom, want.bottom);
    }
}

// The concrete bar is needed because the rectangle is read from CSimpleSwitchBar. A null bar or
// one of another class fails the assertion, which leaves only this helper: the calling test goes
// on.
void ExpectBar(ISwitchBar* bar, Box want)
{
    auto* b = dynamic_cast<CSimpleSwitchBar*>(bar);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->rect.left, want.left);
    EXPECT_EQ(b->rect.top, want.top);
    EXPECT_EQ(b->rect.right, want.right);
    EXPECT_EQ(b->rect.bottom, want.bottom);
}

class Layout : public ChartFixture {};

TEST_F(Layout, AnalysisScreenOfAThousandBySixHundred)
{
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->screenCode, 0x20100);
    EXPECT_EQ(view->UnitCount(), 4); // chart, quote panel, trade list, second chart
    // The column is 188 wide, so the chart ends at 1000 - 188 = 812. The header takes the lowest
    // 18 of the column, from 582, and the trade list fills what lies between the quote panel and
    // the header.
    ExpectRect(*view, 0, {0, 0, 812, 600});
    ExpectRect(*view, 1, {812, 0, 1000, 399});
    ExpectRect(*view, 2, {812, 399, 1000, 582});
    ExpectRect(*view, 3, {0, 0, 0, 0}); // no second security
    ExpectBar(view->tabHeader(), {812, 582, 1000, 600});
    ExpectBar(view->level2Header(), {0, 0, 0, 0});
    EXPECT_EQ(view->rightColumnShown, 1);
    auto* tabs = dynamic_cast<CSimpleSwitchBar*>(view->tabHeader());
    ASSERT_EQ(tabs->items.size(), 8u);
    EXPECT_EQ(tabs->items[7].caption, "筹");
    EXPECT_EQ(tabs->items[7].tip, "移动筹码分布");
    EXPECT_EQ(tabs->items[0].value1, 23277u);

    // A second security takes the lower half under the chart.
    view->secondStock = Number("399001", 0);
    // Setting secondStock moves nothing by itself; this call splits the height, 600 / 2 = 300. The
    // column keeps its place, so both charts end at 812.
    view->LayoutUnits(3);
    ExpectRect(*view, 0, {0, 0, 812, 300});
    ExpectRect(*view, 3, {0, 300, 812, 600});
    EXPECT_EQ(view->UnitAt(3)->stockNo, -1); // binding is the showing code's business
}

TEST_F(Layout, QuoteColumnOnTheLeft)
{
    // Set before the view is made, so that its first layout already has the column on the left and
    // the chart starting at 188.
    UserSettings().LeftHQInfo = 1;
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    ExpectRect(*view, 1, {0, 0, 188, 399});
    ExpectRect(*view, 0, {188, 0, 1000, 600});
    ExpectRect(*view, 2, {0, 399, 188, 582});
    ExpectBar(view->tabHeader(), {0, 582, 188, 600});
}

TEST_F(Layout, LevelTwoVariants)
{
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    view->SetScreenCode(0x10101, -1);
    ASSERT_EQ(view->UnitCount(), 6);
    EXPECT_EQ(view->unitTypes[1], UT_LOWHQ);
    EXPECT_EQ(view->unitTypes[3], UT_HQ10);
    EXPECT_EQ(view->unitTypes[4], UT_QUEUE);
    // The Level-2 column is 194 wide and stands between chart and quote column: 812 - 194 = 618.
    // The low quote panel ends at 240 instead of 399, which leaves the trade list more room.
    ExpectRect(*view, 0, {0, 0, 618, 600});
    ExpectRect(*view, 1, {812, 0, 1000, 240});
    ExpectRect(*view, 2, {812, 240, 1000, 582});
    ExpectRect(*view, 3, {618, 0, 812, 399});
    ExpectRect(*view, 4, {618, 399, 812, 582});
    ExpectBar(view->level2Header(), {618, 582, 812, 600});
    EXPECT_EQ(dynamic_cast<CSimpleSwitchBar*>(view->level2Header())->curSel, 0);

    // On the left, with the big orders in place of the quote panel.
    UserSettings().LeftHQInfo = 1;
    view->SetScreenCode(0x10B03, -1);
    // One unit now fills the quote column down to its header, where two stood before, so the
    // Level-2 units move up from slots 3 and 4 to 2 and 3.
    ASSERT_EQ(view->UnitCount(), 5);
    EXPECT_EQ(view->unitTypes[1], UT_BIGVOL);
    EXPECT_EQ(view->unitTypes[2], UT_HQ10);
    EXPECT_EQ(view->unitTypes[3], UT_TCANCEL);
    ExpectRect(*view, 1, {0, 0, 188, 582});
    // Both columns lie to the left of the chart: 188 + 194 = 382.
    ExpectRect(*view, 0, {382, 0, 1000, 600});
    ExpectRect(*view, 2, {188, 0, 382, 399});
    ExpectRect(*view, 3, {188, 399, 382, 582});
    ExpectBar(view->level2Header(), {188, 582, 382, 600});
    // The low byte of the screen code counts from 1 and the selection from 0: 0x10B03 selects 2,
    // as 0x10101 selected 0 above.
    EXPECT_EQ(dynamic_cast<CSimpleSwitchBar*>(view->level2Header())->curSel, 2);
}

// Checks both sides of the limit: no header at a height of 239, one at 240. The panel is cut at
// the client's bottom and the trade list keeps an empty rectangle there, not an inverted one.
TEST_F(Layout, LowClientHidesTheHeaders)
{
    auto view = MakeView(1000, 239);
    ASSERT_TRUE(view);
    ExpectRect(*view, 1, {812, 0, 1000, 239});
    ExpectRect(*view, 2, {812, 239, 1000, 239});
    ExpectBar(view->tabHeader(), {0, 0, 0, 0});
    Resize(*view, 1000, 240);
    ExpectBar(view->tabHeader(), {812, 222, 1000, 240});
    ExpectRect(*view, 2, {812, 240, 1000, 240});
}

TEST_F(Layout, HiddenColumnGivesTheChartTheWholeWidth)
{
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    view->rightColumnWanted = 0;
    view->BuildScreen(0);
    EXPECT_EQ(view->hiddenFlags[1], 1);
    EXPECT_EQ(view->rightColumnShown, 0);
    ExpectRect(*view, 0, {0, 0, 1000, 600});
    ExpectRect(*view, 1, {0, 0, 0, 0});
    ExpectRect(*view, 2, {0, 0, 0, 0});
    view->PlaceHeaders();
    ExpectBar(view->tabHeader(), {0, 0, 0, 0});
    // Security number 0 counts as a second security, so the chart gives up its lower half; with
    // the column hidden both halves are 1000 wide.
    view->secondStock = 0;
    view->LayoutUnits(3);
    ExpectRect(*view, 0, {0, 0, 1000, 300});
    ExpectRect(*view, 3, {0, 300, 1000, 600});
}

TEST_F(Layout, FullAndMultiSecurityScreens)
{
    auto view = MakeView(1003, 601);
    ASSERT_TRUE(view);
    view->SetScreenCode(0x40000, -1);
    ASSERT_EQ(view->UnitCount(), 1);
    EXPECT_EQ(view->unitStyles[0], 400);
    ExpectRect(*view, 0, {0, 0, 1003, 601});
    ExpectBar(view->tabHeader(), {0, 0, 0, 0});

    UserSettings().MulNum = 16;
    view->multiActive = 5;
    view->SetScreenCode(0x80000, -1);
    ASSERT_EQ(view->UnitCount(), 16);
    EXPECT_EQ(view->zoomedIn, 1);
    // Sixteen cells make a 4 by 4 grid of 1003 / 4 = 250 by 601 / 4 = 150. The last column and row
    // take the remainders, 3 and 1, so that the grid ends exactly at the client's edge.
    ExpectRect(*view, 0, {0, 0, 250, 150});
    ExpectRect(*view, 3, {750, 0, 1003, 150});   // the last column is 253 wide
    ExpectRect(*view, 12, {0, 450, 250, 601});
    ExpectRect(*view, 15, {750, 450, 1003, 601});
    EXPECT_EQ(view->UnitAt(5)->style, US_FXT_MULTI);

    // Settings out of range take their defaults.
    UserSettings().MulNum = 25;
    UserSettings().FixedWidth = 1000;
    view->SetScreenCode(0x70000, -1);
    EXPECT_EQ(view->UnitCount(), 9);
    // Nine cells are 3 by 3, each 334 by 200, so the last starts at 668, 400 and runs to the
    // client's edge.
    ExpectRect(*view, 8, {668, 400, 1003, 601});
    view->SetScreenCode(0x20100, -1);
    // The column is back at 188 despite the setting of 1000: 1003 - 188 = 815.
    ExpectRect(*view, 1, {815, 0, 1003, 399});
}

TEST_F(Layout, DegenerateClientSizes)
{
    auto view = MakeView(0, 0);
    ASSERT_TRUE(view);
    ExpectRect(*view, 0, {0, 0, 0, 0});
    struct Size {
        int w, h;
    } sizes[] = {{1, 1}, {20000, 600}, {0, 600}, {1000, 0}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.w);
        Resize(*view, s.w, s.h);
        view->BuildScreen(0);
        for (int i = 0; i < view->UnitCount(); ++i) {
            const RECT& r = view->unitRects[i];
            EXPECT_LE(r.left, r.right);
            EXPECT_LE(r.top, r.bottom);
            // The column keeps its 188 even in a narrower client, so a right edge may pass the
            // client's width but not 188.
            EXPECT_LE(r.right, std::max(s.w, 188));
        }
    }
    Resize(*view, 20000, 600);
    ExpectRect(*view, 1, {19812, 0, 20000, 399});
    UserSettings().LeftHQInfo = 1;
    Resize(*view, 1, 1);
    // The column alone is wider than the client, so the chart starts at 188 and has no width left;
    // its right edge is raised to its left one.
    ExpectRect(*view, 0, {188, 0, 188, 1});
}

} // namespace
