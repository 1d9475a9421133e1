// The minute chart's keys and mouse on a loaded chart: the cross-hair in
// XOR on the host's surface, its wrap at both ends, the messages to the
// owner, the mines, the drag menus, the styles and the range marks.

#include "tests/support/TrackedMenus.h"
#include "tests/terminal/charts/minute/MinuteTestSupport.h"
#include "tests/terminal/charts/UnitFakes.h"
#include "tests/support/TestViewHost.h"

#include "terminal/charts/minute/ZstReplay.h"
#include "terminal/charts/minute/ZstStatDlg.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/charts/views/ComBaseView.h"
#include "shared/controls/NewMenu.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewLookup.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include <QCursor>

#include <cstring>

namespace {

using zsttest::MinuteFixture;

constexpr uint32_t kKeyLeft = 37, kKeyRight = 39, kKeyHome = 36, kKeyEnd = 35, kKeyUp = 38, kKeyDown = 40,
                   kKeyEnter = 13, kKeyEsc = 27, kKeySpace = 32;
// These are Qt's keyboard modifier bits, the form in which the fake desktop reports them to the
// chart.
constexpr unsigned kShift = 0x02000000u, kCtrl = 0x04000000u;

// Packs a point as a mouse message carries it, x in the low 16 bits and y above: At(200, 100) is
// 100 * 65536 + 200 = 6553800. x must lie between 0 and 65535, as a negative x would overwrite the
// bits of y.
uint32_t At(int x, int y) { return static_cast<uint32_t>(x | y << 16); }

// A connected chart whose surroundings are under the test's control: the modifier keys come from a
// member, dialogs go to the fake desktop, and the command ids of menus are recorded.
class ZstKeys : public MinuteFixture {
protected:
    unitfakes::FakeUnitDesktop fakeDesktop;
    // Declared after the fake it points to, so it is destroyed first and the route never outlives
    // its target.
    plat::ScopedRoute<UnitDesktop> fakeDesktopRoute{&fakeDesktop};
    void SetUp() override
    {
        MinuteFixture::SetUp();
        Connect();
        TableState().online = true;
        // The lambda reads the member at the time of the call, so Key can change the modifiers
        // from one press to the next.
        fakeDesktop.modifiers = [this] { return modifiers; };
        qortest::TrackMenus([this](CNewMenu& menu, int, int) {
            menus.push_back({});
            for (int i = 0; i < menu.GetMenuItemCount(); ++i)
                menus.back().push_back(menu.GetMenuItemID(i));
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it is removed before the fixture is taken down.
        qortest::TrackMenus(nullptr);
        MinuteFixture::TearDown();
    }
    std::unique_ptr<CZstUnit> Loaded(int style = 0) { return LoadedUnit("000001", style, 1); }
    // Sends one key with the given modifiers held and returns the chart's answer: 1 if it used the
    // key, 0 if it left it. The modifiers are released afterwards, so later mouse messages see
    // none.
    int Key(CZstUnit& u, uint32_t key, unsigned mods = 0)
    {
        modifiers = mods;
        const int r = u.ProcessMsg(256, key, 0);
        modifiers = 0;
        return r;
    }
    // Pixels of a column of the chart that differ from a picture.
    int ColumnChanges(const CZstUnit& u, const QImage& before, int x, int skipY) const
    {
        // Counts inside the frame and leaves out skipY and one row either side, where the
        // horizontal line of the cross-hair crosses every column: for skipY 100, rows 99 to 101.
        // The geometry is relative to the unit, hence the rect offsets.
        int n = 0;
        for (int y = u.geo.top + 1; y < u.geo.bottom; ++y)
            if (std::abs(y - skipY) > 1 && host->image.pixel(u.rect.left + x, u.rect.top + y) !=
                                                before.pixel(u.rect.left + x, u.rect.top + y))
                ++n;
        return n;
    }
    // Gathers the wParam of the recorded WM_COMMAND messages. Comparing the whole list with one
    // value also proves that nothing else was sent.
    std::vector<WPARAM> Commands() const
    {
        std::vector<WPARAM> out;
        for (const auto& m : host->Sent(WM_COMMAND))
            out.push_back(m.wParam);
        return out;
    }

    unsigned modifiers = 0;
    std::vector<std::vector<UINT>> menus;
};

TEST_F(ZstKeys, CrossHairWrapsAtBothEndsAndErasesItsOldLines)
{
    auto unit = Loaded();
    const QImage plain = host->image.copy();
    // One minute's width in from the left edge, at least a pixel: 720 pixels over 240 minutes give
    // 3, while 200 pixels would give 0 and are raised to 1. Home uses this sum and the wrap uses
    // pixelsPerMinute, so each has its own expected column.
    const int first = unit->geo.left + std::max(1, (unit->geo.right - unit->geo.left) / unit->axisMinutes);
    const int last = unit->LastPointX();
    const int wrapFirst = unit->geo.left + std::max(static_cast<int>(unit->pixelsPerMinute), 1);
    // The two ends must lie well apart, or a line at one could not be told from a line at the
    // other.
    ASSERT_GT(last, first + 20);

    EXPECT_EQ(Key(*unit, kKeyHome), 1);
    EXPECT_EQ(unit->cursorPos.x, first);
    EXPECT_EQ(unit->cursorShown, 1);
    EXPECT_GT(ColumnChanges(*unit, plain, first, unit->cursorPos.y), 20);
    // Left at the first point wraps to the last.
    Key(*unit, kKeyLeft);
    EXPECT_EQ(unit->cursorPos.x, last);
    EXPECT_EQ(ColumnChanges(*unit, plain, first, unit->cursorPos.y), 0); // erased by drawing it again
    EXPECT_GT(ColumnChanges(*unit, plain, last, unit->cursorPos.y), 20);
    // Right at the last point wraps to the first.
    Key(*unit, kKeyRight);
    EXPECT_EQ(unit->cursorPos.x, wrapFirst);
    EXPECT_EQ(ColumnChanges(*unit, plain, last, unit->cursorPos.y), 0);
    // Ctrl moves five minutes.
    const int before = unit->cursorPos.x;
    Key(*unit, kKeyRight, kCtrl);
    // Positions are whole pixels but the width of a minute need not be. At 2.7 pixels five minutes
    // are 13.5, and both 13 and 14 must pass.
    EXPECT_NEAR(unit->cursorPos.x - before, 5 * unit->pixelsPerMinute, 1.5);
    Key(*unit, kKeyEnd);
    EXPECT_EQ(unit->cursorPos.x, last);
    SaveImage(host->image, "zst_input_crosshair");

    // Enter sends the minute under the cross-hair; Esc hides it.
    Key(*unit, kKeyEnter);
    const auto times = host->Sent(5087);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times[0].wParam, 1u);
    int day = -1, minute = 0;
    unit->XToDayMinute(last, &day, &minute);
    EXPECT_EQ(static_cast<int>(times[0].lParam), minute);
    EXPECT_EQ(Key(*unit, kKeyEsc), 1);
    EXPECT_EQ(unit->cursorDrawn, 0);
    EXPECT_EQ(Key(*unit, kKeyEsc), 0); // the screen's Esc now
}

TEST_F(ZstKeys, TabSwitchesTheFullDayUnlessTheWindowSwitcherIsUp)
{
    auto unit = Loaded();
    // The first case is repeated at the end to show that the chart takes Tab again once the
    // switcher is gone.
    struct Case {
        int switcherShown;
        int answer;
        bool toggles;
    };
    const Case cases[] = {{0, 1, true}, {1, 0, false}, {0, 1, true}};
    for (const Case& c : cases) {
        WindowSwitcherFlag() = c.switcherShown;
        const int before = unit->fullDay;
        EXPECT_EQ(Key(*unit, 9), c.answer) << c.switcherShown;
        EXPECT_EQ(unit->fullDay != before, c.toggles) << c.switcherShown;
    }
    // The flag is shared state, so it is put back for the tests that follow.
    WindowSwitcherFlag() = 0;
}

TEST_F(ZstKeys, CursorModeSendsTheMinuteOnEveryMove)
{
    auto unit = Loaded();
    unit->ProcessMsg(5099, 1, 0);
    Key(*unit, kKeyHome);
    const auto times = host->Sent(5087);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times[0].wParam, 2u);
    // The message differs from that of Enter in two ways: wParam is 2 instead of 1, and the minute
    // is thirty less than that of the bar.
    EXPECT_EQ(static_cast<int>(times[0].lParam), BarIndexToMinute(0, 1, unit->sessions) - 30);
}

TEST_F(ZstKeys, CtrlUpAndDownAskForTheDayCount)
{
    auto unit = Loaded();
    // The command is 5070 plus the number of past days wanted. From three, Up asks for two (5072)
    // and Down for four (5074). With multi-day off the count is ignored, so Down asks for one
    // (5071). Nine past days and today make ten, so Down at nine stays at 5079.
    struct Case {
        int on;
        int count;
        uint32_t key;
        WPARAM command;
    } cases[] = {
        {0, 1, kKeyUp, 5070},   // today only
        {0, 1, kKeyDown, 5071}, // two days
        {1, 1, kKeyDown, 5072},
        {1, 3, kKeyUp, 5072},
        {1, 3, kKeyDown, 5074},
        {1, 9, kKeyDown, 5079}, // at most ten days
    };
    for (const Case& c : cases) {
        ChartGlobals().multiDayOn = c.on;
        ChartGlobals().multiDayCount = c.count;
        // Drops the commands of the case before, since the comparison below is with the full list.
        host->sent.clear();
        EXPECT_EQ(Key(*unit, c.key, kCtrl), 1);
        EXPECT_EQ(Commands(), std::vector<WPARAM>{c.command}) << c.on << " " << c.count << " " << c.key;
    }
    EXPECT_EQ(Key(*unit, kKeyUp), 0); // without Ctrl
}

TEST_F(ZstKeys, ShiftLeftParksThePointerThenShowsTheFirstMine)
{
    auto unit = Loaded();
    ext_info_title t{};
    std::strcpy(t.title, "mine one");
    unit->mineTitles = {t};
    unit->mineSlotCount = 1;
    // The slot lies twenty minutes after the first open, so it falls on the axis and can be
    // reached.
    unit->mineSlots[0] = ZstMineSlot{static_cast<int16_t>(unit->axisOpen[0] + 20), 1, 0, 0, 0};
    unit->fullDay = 1;
    // The pointer starts away from the parking place, so the first press has to move it and must
    // not select anything yet.
    QCursor::setPos(400, 400);
    Key(*unit, kKeyLeft, kShift);
    EXPECT_EQ(QCursor::pos(), QPoint(unit->rect.left + unit->geo.left, 20));
    EXPECT_TRUE(unit->tooltipText.empty());
    EXPECT_EQ(unit->selectedMine, -1);
    // With the pointer already parked, the same key now steps to mine 0, fills the tooltip and
    // shows the cross-hair.
    Key(*unit, kKeyLeft, kShift);
    EXPECT_EQ(unit->selectedMine, 0);
    EXPECT_NE(unit->tooltipText.find("mine one"), std::string::npos);
    EXPECT_EQ(unit->cursorShown, 1);
}

TEST_F(ZstKeys, ADragOfTenPixelsIsAClickAndAWiderOneOffersTheStatistics)
{
    auto unit = Loaded();
    const int y = unit->geo.middle;
    // The limit is tested from both sides: a span of 10 pixels still gives the ordinary menu with
    // 922, and 11 is the first that offers 33256. The last case leaves a drag from 200 to 240
    // behind, which the statistics below start from.
    struct Case {
        int width;
        UINT expected; // a command of the menu shown
    } cases[] = {{10, 922}, {11, 33256}, {40, 33256}};
    for (const Case& c : cases) {
        menus.clear();
        unit->ProcessMsg(512, 0, At(200, y)); // the first move is only stored
        // A second move is needed so that the chart has handled a real one before the drag begins
        // at 200.
        unit->ProcessMsg(512, 0, At(201, y));
        unit->ProcessMsg(516, 0, At(200, y));
        unit->ProcessMsg(512, 0, At(200 + c.width, y));
        unit->ProcessMsg(517, 0, At(200 + c.width, y));
        ASSERT_EQ(menus.size(), 1u) << c.width;
        EXPECT_NE(std::find(menus[0].begin(), menus[0].end(), c.expected), menus[0].end()) << c.width;
    }
    // The drag's span reaches the statistics through 33256 -> 2264 (0).
    ZstStatSpan span;
    // Takes the span from the dialog's model and answers as if it had been cancelled, so no window
    // opens. The cast is to a reference: another kind of dialog would throw and fail the test.
    fakeDesktop.runModal = [&](plat::Dialog& d) {
        span = dynamic_cast<CZstStatDlg&>(d).Model().Span();
        return IDCANCEL;
    };
    unit->ProcessMsg(2264, 0, 0);
    int d1 = 0, m1 = 0, d2 = 0, m2 = 0;
    unit->XToDayMinute(240, &d1, &m1);
    unit->XToDayMinute(200, &d2, &m2);
    // A drag is widened by one minute at both ends: columns on minutes 600 and 610 would give a
    // span from 599 to 611.
    EXPECT_EQ(span.endMinute, m1 + 1);
    EXPECT_EQ(span.startMinute, m2 - 1);
    EXPECT_EQ(span.endDay, 0);
    // Whole day: the sessions and half an hour around them.
    unit->ProcessMsg(2264, 1, 0);
    // The 31 is the half hour plus the same one-minute widening; an open at minute 570 gives a
    // start of 539.
    EXPECT_EQ(span.endMinute, unit->axisClose[unit->axisCount - 1] + 31);
    EXPECT_EQ(span.startMinute, unit->axisOpen[0] - 31);
    // Without the quote connection: the message, no window.
    std::vector<QString> boxes;
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    TableState().online = false;
    // Emptied first, so that an end minute of 0 afterwards proves the dialog was not run again.
    span = ZstStatSpan{};
    unit->ProcessMsg(2264, 1, 0);
    EXPECT_EQ(span.endMinute, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], zsttest::ShownText("请先连接行情主站!"));
}

TEST_F(ZstKeys, TheRubberBandIsDrawnInXorAndTheDragLeavingTheChartEndsIt)
{
    auto unit = Loaded();
    const QImage plain = host->image.copy();
    const int y = unit->geo.middle;
    unit->ProcessMsg(512, 0, At(300, y));
    unit->ProcessMsg(512, 0, At(301, y));
    unit->ProcessMsg(516, 0, At(300, y - 30));
    // The band now runs from x 300 to 360 and from 30 above the middle to 30 below. The sample at
    // x 330 lies halfway along its top edge.
    unit->ProcessMsg(512, 0, At(360, y + 30));
    const QRgb atCorner = host->image.pixel(unit->rect.left + 330, unit->rect.top + y - 30);
    EXPECT_NE(atCorner, plain.pixel(unit->rect.left + 330, unit->rect.top + y - 30));
    // The corner at (300, y - 30) stays and the bottom edge moves from y + 30 to y + 40. The check
    // below looks at x 301 because the left edge of the new band still crosses the old bottom row
    // at x 300.
    unit->ProcessMsg(512, 0, At(380, y + 40));
    // The first band is gone where the second does not run.
    EXPECT_EQ(host->image.pixel(unit->rect.left + 300 + 1, unit->rect.top + y + 30),
              plain.pixel(unit->rect.left + 300 + 1, unit->rect.top + y + 30));
    SaveImage(host->image, "zst_input_band");
    // The pointer passes the right edge with no release sent; that alone has to end the drag.
    unit->ProcessMsg(512, 0, At(unit->geo.right + 20, y));
    EXPECT_EQ(unit->dragActive, 0);
}

TEST_F(ZstKeys, SmallStylesSwallowCharactersAndIgnoreKeys)
{
    // The small chart answers 1 to characters, even to '*', yet keeps its style. For other keys it
    // answers 0 and so leaves them to its owner.
    auto small = Loaded(4);
    EXPECT_EQ(small->ProcessMsg(258, '*', 0), 1);
    EXPECT_EQ(small->ProcessMsg(258, 'a', 0), 1);
    EXPECT_EQ(small->style, 4);
    EXPECT_EQ(Key(*small, kKeyHome), 0);
    EXPECT_EQ(small->cursorShown, 0);

    auto unit = Loaded(0);
    EXPECT_EQ(unit->ProcessMsg(258, 'a', 0), 0);
    // The full styles form a ring of 0, 1 and 2: '*' steps back from 0 to 2, and '/' goes on from
    // 2 to 0 and then to 1.
    EXPECT_EQ(unit->ProcessMsg(258, '*', 0), 1); // previous style
    EXPECT_EQ(unit->style, 2);
    EXPECT_EQ(unit->ProcessMsg(258, '/', 0), 1); // next style
    EXPECT_EQ(unit->style, 0);
    EXPECT_EQ(unit->ProcessMsg(258, '/', 0), 1);
    EXPECT_EQ(unit->style, 1);
}

TEST_F(ZstKeys, TwoSpaceMarksOpenTheStatisticsOfTheirSpan)
{
    auto unit = Loaded();
    ZstStatSpan span;
    int opened = 0;
    // Besides copying the span, this checks that the frame holds the dialog in slot 15 while it
    // runs. After it has closed the slot must be empty again.
    fakeDesktop.runModal = [&](plat::Dialog& d) {
        span = dynamic_cast<CZstStatDlg&>(d).Model().Span();
        ++opened;
        EXPECT_EQ(unitFrame.Held(15), dynamic_cast<CZstStatDlg*>(&d));
        return IDCANCEL;
    };
    Key(*unit, kKeyHome);
    for (int i = 0; i < 5; ++i)
        Key(*unit, kKeyRight);
    const int a = unit->cursorPos.x;
    // The first Space just stores the column of the cross-hair. The second, ten minutes on, opens
    // the statistics at once and clears both marks to -1, so a third would begin a new pair.
    Key(*unit, kKeySpace);
    EXPECT_EQ(unit->rangeMark[0], a);
    for (int i = 0; i < 10; ++i)
        Key(*unit, kKeyRight);
    const int b = unit->cursorPos.x;
    Key(*unit, kKeySpace);
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(unitFrame.Held(15), nullptr);
    int d = 0, mA = 0, mB = 0;
    unit->XToDayMinute(a, &d, &mA);
    unit->XToDayMinute(b, &d, &mB);
    // Both ends are one minute less than the marks, unlike a drag, whose end is one more: marks on
    // minutes 576 and 586 would give 575 to 585.
    EXPECT_EQ(span.startMinute, mA - 1);
    EXPECT_EQ(span.endMinute, mB - 1);
    EXPECT_EQ(unit->rangeMark[0], -1);
    EXPECT_EQ(unit->rangeMark[1], -1);
}

TEST_F(ZstKeys, DoubleClickTogglesTheCrossHairAndCancelHidesIt)
{
    auto unit = Loaded();
    const QImage plain = host->image.copy();
    const int y = unit->geo.middle;
    unit->ProcessMsg(515, 0, At(300, y));
    EXPECT_EQ(unit->cursorShown, 1);
    EXPECT_EQ(unit->cursorPos.x, 300);
    EXPECT_GT(ColumnChanges(*unit, plain, 300, y), 20); // painted with the chart
    // The first move is stored without moving the cross-hair; the next one, to 320, does the work.
    unit->ProcessMsg(512, 0, At(300, y));
    unit->ProcessMsg(512, 0, At(320, y + 5));
    EXPECT_EQ(unit->cursorPos.x, 320);
    // The move erased what the paint drew, pixel for pixel.
    EXPECT_EQ(ColumnChanges(*unit, plain, 300, y + 5), 0);
    // Walks the row of the old horizontal line. Column 320 is left out because the new vertical
    // line crosses the row there.
    for (int x = unit->geo.left; x < unit->geo.right; ++x) {
        if (x != 320) {
            ASSERT_EQ(host->image.pixel(x, y), plain.pixel(x, y)) << x;
        }
    }
    unit->ProcessMsg(6162, 0, 0);
    EXPECT_EQ(unit->cursorDrawn, 0);
    unit->ProcessMsg(5099, 1, 0);
    unit->ProcessMsg(515, 0, At(300, y)); // ignored in cursor mode
    // The position is 0 and not 300, so the double click neither placed the cross-hair nor brought
    // back the old place.
    EXPECT_EQ(unit->cursorPos.x, 0);
}

} // namespace

namespace {

TEST_F(ZstKeys, OverlaysAreThreeAtMostAndGoAllAtOnce)
{
    auto unit = Loaded();
    const std::vector<StockRecord*> shares = Shares(4, "000001");
    ASSERT_EQ(shares.size(), 4u);
    size_t next = 0;
    // Answers the security picker in place of the user, giving the shares in turn, and checks that
    // the picker opens on the chart's own security.
    qortest::TestHost().pickSecurity = [&](HWND, int start, int* chosen) {
        EXPECT_EQ(start, unit->stockNo);
        *chosen = store->GetNumberOf(shares[next++ % shares.size()]);
        return true;
    };
    std::vector<QString> boxes;
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    for (int i = 0; i < 3; ++i)
        unit->ProcessMsg(1127, 0, 0);
    // The chart keeps its own list and also updates the shared one, so both counts are checked,
    // after adding and after 1152 clears them.
    EXPECT_EQ(unit->overlayCount, 3);
    EXPECT_EQ(ZstOverlays().count, 3);
    EXPECT_EQ(unit->overlays[1], shares[1]);
    // The fourth attempt must leave the three as they are and show exactly one message.
    unit->ProcessMsg(1127, 0, 0);
    EXPECT_EQ(unit->overlayCount, 3);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], zsttest::ShownText("最多只能叠加三只品种!"));
    unit->ProcessMsg(1152, 0, 0);
    EXPECT_EQ(unit->overlayCount, 0);
    EXPECT_EQ(ZstOverlays().count, 0);
}

} // namespace
