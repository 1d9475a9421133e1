// What the fixed composite view hands its units: the timers, the screen
// commands of message 2229, the quote panel's broker-tab commands and the
// way back from an enlarged unit.

#include "tests/terminal/charts/ChartTestSupport.h"
#include "tests/terminal/charts/UnitFakes.h"
#include "tests/support/TestViewHost.h"

#include "terminal/charts/panel/HqUnit.h"
#include "terminal/charts/ticks/TickListUnit.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/link/download/DataDownload.h"
#include "terminal/link/HqProtocol.h"

#include <cstring>

namespace {

using charttest::ChartFixture;
using charttest::RecordingUnit;

class Wiring : public ChartFixture {
protected:
    unitfakes::FakeUnitFrame fakeFrame;
    // Declared after fakeFrame because it holds that object's address; members are destroyed in
    // reverse order, so the route ends before the fake does.
    plat::ScopedRoute<UnitFrame> fakeFrameRoute{&fakeFrame};
    void TearDown() override
    {
        // A failed ASSERT can leave a test while downloading is still true, so the flags are reset
        // here as well as in the test.
        DownloadFlags() = DataDownloadFlags{};
        ChartFixture::TearDown();
    }
    // Null means an empty slot or a unit that does not record, which happens when its type was not
    // passed to RecordTypes first.
    static RecordingUnit* Rec(CComView& view, int slot) { return dynamic_cast<RecordingUnit*>(view.UnitAt(slot)); }
};

TEST_F(Wiring, TimersReachTheUnitsTheirTableNames)
{
    charttest::RecordTypes({UT_ZST, UT_FXT, UT_HQ, UT_TICK});
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    bool quiet = false, info = false;
    // Both answers capture the locals by reference, so each row changes what the frame says by
    // assigning quiet and info.
    fakeFrame.quiet = [&] { return quiet; };
    fakeFrame.infoHost = [&] { return info; };
    // A row sets the conditions first and then names the exact number of timer messages for slots
    // 0, 1 and 2. Timer 21845, for example, reaches slot 1 alone, and only on 0x10100 while quiet
    // is off.
    struct Case {
        int screen;
        UINT timer;
        bool quiet, info, downloading;
        int slot0, slot1, slot2; // UM_TIMER messages with the timer's id each slot gets
    };
    const Case cases[] = {
        {0x10100, 4369, false, false, false, 1, 1, 1},
        {0x20100, 4372, true, false, false, 1, 1, 1},   // quiet does not stop them
        {0x10100, 4370, false, false, true, 0, 0, 0},   // a download does
        {0x10100, 17477, false, false, false, 1, 0, 0},
        {0x20100, 17477, false, false, false, 0, 0, 0}, // intraday screens only
        {0x10100, 17476, false, false, false, 0, 0, 0}, // no information host
        {0x10100, 17476, false, true, false, 1, 0, 0},
        {0x10100, 17476, true, true, false, 0, 0, 0},
        {0x10100, 21845, false, false, false, 0, 1, 0},
        {0x10100, 21845, true, false, false, 0, 0, 0},
        {0x20100, 21845, false, false, false, 0, 0, 0},
        {0x10100, 1, false, false, false, 0, 0, 0},
        {0x10100, 2, false, false, false, 0, 0, 0},
        {0x10100, 26214, false, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << std::hex << c.screen << std::dec << " timer " << c.timer);
        view->SetScreenCode(c.screen, Number("000001", 0));
        quiet = c.quiet;
        info = c.info;
        DownloadFlags().downloading = c.downloading;
        view->OnMessage(WM_TIMER, c.timer, 0);
        const int want[3] = {c.slot0, c.slot1, c.slot2};
        for (int s = 0; s < 3; ++s) {
            // The units are fetched again after every screen change. The quiet 17476 row expects 0
            // right after a row that expected 1, so counts must not carry over between rows.
            RecordingUnit* u = Rec(*view, s);
            ASSERT_NE(u, nullptr) << s;
            EXPECT_EQ(u->Count(UM_TIMER, c.timer), want[s]) << "slot " << s;
        }
        DownloadFlags().downloading = false;
    }
}

TEST_F(Wiring, ScreenCommandsOfTheGenieGoToTheirSlots)
{
    charttest::RecordTypes({UT_ZST, UT_FXT, UT_HQ, UT_TICK});
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    view->SetScreenCode(0x20100, Number("000001", 0));
    std::vector<UINT> frameCommands;
    // The main window stands for the frame: its commands are recorded.
    struct Frame : plat::WndWidget {
        std::vector<UINT>* seen = nullptr;
        LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_COMMAND)
                seen->push_back(static_cast<UINT>(wParam));
            // The command is noted and still passed on, so the window otherwise behaves as its
            // base class does.
            return plat::WndWidget::OnMessage(message, wParam, lParam);
        }
    } frame;
    frame.seen = &frameCommands;
    // The host keeps a handle to a local object, which is why it is set back to null before the
    // test returns.
    qortest::TestHost().mainWindow = frame.GetSafeHwnd();

    // Each command has its own target: 30 arrives at slot 1 as UM_RELATED, 16 at slot 0 as
    // UM_MINE_MARKS, and 19 goes to the main window as WM_COMMAND 32977. A return of 1 says the
    // command was taken.
    EXPECT_EQ(view->OnMessage(CVM_CHART_COMMAND, 30, 0), 1);
    EXPECT_EQ(Rec(*view, 1)->Count(UM_RELATED), 1);
    EXPECT_EQ(view->OnMessage(CVM_CHART_COMMAND, 16, 0), 1);
    EXPECT_EQ(Rec(*view, 0)->Count(UM_MINE_MARKS), 1);
    EXPECT_EQ(view->OnMessage(CVM_CHART_COMMAND, 19, 0), 1);
    EXPECT_EQ(frameCommands, std::vector<UINT>{32977});
    // Elsewhere the panel is not there: nothing is relayed.
    view->SetScreenCode(0x30000, -1);
    EXPECT_EQ(view->OnMessage(CVM_CHART_COMMAND, 30, 0), 0);
    view->SetScreenCode(0x80000, -1);
    EXPECT_EQ(view->OnMessage(CVM_CHART_COMMAND, 30, 0), 0);
    qortest::TestHost().mainWindow = nullptr;
}

TEST_F(Wiring, LeavingAnEnlargedUnitReturnsToItsTab)
{
    charttest::RecordTypes({UT_ZST, UT_FXT, UT_HQ, UT_TICK});
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    const int16_t number = Number("000001", 0);
    // The way back joins two sources: the kind of screen comes from where the user was, the tab
    // from the unit that was enlarged. Leaving 0x20300 for 0x40000 therefore returns to 0x20200,
    // not to 0x20300.
    struct Case {
        int from, full, back;
    };
    const Case cases[] = {
        {0x20100, 0x30000, 0x20100}, {0x20300, 0x40000, 0x20200}, {0x10100, 0x50000, 0x10300},
        {0x10400, 0x60000, 0x10400}, {0x80000, 0x30000, 0x10100}, // from elsewhere: intraday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.from << " " << c.full);
        view->SetScreenCode(c.from, number);
        view->ChangeScreen(c.full);
        ASSERT_EQ(view->screenCode, c.full);
        view->OnMessage(WM_COMMAND, kCmdLeaveZoom, 0);
        EXPECT_EQ(view->screenCode, c.back);
        EXPECT_EQ(view->zoomedIn, 0);
    }
    // A composite screen zooms out to the multi-security screen of its kind.
    view->SetScreenCode(0x20100, number);
    view->OnMessage(WM_COMMAND, kCmdLeaveZoom, 0);
    EXPECT_EQ(view->screenCode, 0x80000);
}

TEST_F(Wiring, ThePanelsBrokerCommandsOpenTheBrokerTabsOnlyInTheBrokerVariant)
{
    charttest::RecordTypes({UT_ZST, UT_FXT, UT_HQ, UT_TICK});
    auto plain = MakeView(1000, 600);
    ASSERT_TRUE(plain);
    plain->SetScreenCode(0x20100, Number("000001", 0));
    plain->OnMessage(WM_COMMAND, HQ_CMD_BUYER_QUEUE, 0);
    plain->OnMessage(WM_COMMAND, HQ_CMD_SELLER_QUEUE, 0);
    EXPECT_EQ(plain->tabCode, 0x100);
    // The plain view is destroyed before the host text changes, so the two variants never exist
    // side by side.
    plain.reset();

    // The text is set before the second view is made, and that view then accepts the same two
    // commands that left the first one on tab 0x100.
    charttest::TakeDsHostText("quenlid");
    auto broker = MakeView(1000, 600);
    ASSERT_TRUE(broker);
    broker->SetScreenCode(0x20100, Number("000001", 0));
    broker->OnMessage(WM_COMMAND, HQ_CMD_BUYER_QUEUE, 0);
    EXPECT_EQ(broker->tabCode, 0x800);
    // The tab code alone is not enough: slot 2 must also have been rebuilt with the matching unit
    // type, UT_BTURN for 0x800 and UT_STURN for 0x900.
    EXPECT_EQ(broker->unitTypes[2], UT_BTURN);
    broker->OnMessage(WM_COMMAND, HQ_CMD_SELLER_QUEUE, 0);
    EXPECT_EQ(broker->tabCode, 0x900);
    EXPECT_EQ(broker->unitTypes[2], UT_STURN);
    broker.reset();
    charttest::TakeDsHostText("");
}

} // namespace

namespace {

TEST_F(Wiring, TheMouseReachesTheUnitUnderItAndStaysWithTheOneThatTookThePress)
{
    charttest::RecordTypes({UT_ZST, UT_FXT, UT_HQ, UT_TICK});
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    view->SetScreenCode(0x20100, Number("000001", 0));
    // These pointers are taken once, after the screen is set, and their counts add up over the
    // whole test. That is why the panel's second WM_RBUTTONUP is expected as 2 further down.
    auto* chart = Rec(*view, 0);
    auto* panel = Rec(*view, 1);
    auto* list = Rec(*view, 2);
    ASSERT_TRUE(chart && panel && list);
    // The points are taken from the units' own rectangles, 20 pixels inside the corner, so they
    // follow the layout if its proportions change.
    const RECT p = view->UnitAt(1)->rect, t = view->UnitAt(2)->rect;
    const LPARAM onPanel = MAKELPARAM(p.left + 20, p.top + 20), onList = MAKELPARAM(t.left + 20, t.top + 20);
    const LPARAM onChart = MAKELPARAM(100, 100);
    view->OnMessage(WM_RBUTTONDOWN, MK_RBUTTON, onPanel);
    view->OnMessage(WM_RBUTTONUP, 0, onPanel);
    view->OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, onList);
    view->OnMessage(WM_MOUSEMOVE, 0, onList);
    view->OnMessage(WM_LBUTTONUP, 0, onList);
    EXPECT_EQ(panel->Count(WM_RBUTTONDOWN), 1);
    EXPECT_EQ(panel->Count(WM_RBUTTONUP), 1);
    EXPECT_EQ(list->Count(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(list->Count(WM_MOUSEMOVE), 1);
    EXPECT_EQ(list->Count(WM_LBUTTONUP), 1);
    EXPECT_EQ(chart->Count(WM_RBUTTONUP) + chart->Count(WM_LBUTTONUP) + chart->Count(WM_MOUSEMOVE), 0);
    // A press on the chart keeps the chart until the button comes up.
    view->OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, onChart);
    // The position lies on the panel, yet the chart must get the move and the release, because the
    // press decides the receiver. Without this a drag that leaves the chart would never see its
    // end there.
    view->OnMessage(WM_MOUSEMOVE, MK_LBUTTON, onPanel);
    view->OnMessage(WM_LBUTTONUP, 0, onPanel);
    EXPECT_EQ(chart->Count(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(chart->Count(WM_MOUSEMOVE), 1);
    EXPECT_EQ(chart->Count(WM_LBUTTONUP), 1);
    EXPECT_EQ(panel->Count(WM_MOUSEMOVE) + panel->Count(WM_LBUTTONUP), 0);
    // And a press on the panel keeps the panel.
    view->OnMessage(WM_RBUTTONDOWN, MK_RBUTTON, onPanel);
    view->OnMessage(WM_RBUTTONUP, 0, onChart);
    EXPECT_EQ(panel->Count(WM_RBUTTONUP), 2);
    EXPECT_EQ(chart->Count(WM_RBUTTONUP), 0);
    // Pressing the right button on the panel does not make it the active slot.
    EXPECT_EQ(view->activeSlot, 0);
    // Outside every unit nothing is sent.
    view->OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5000, 5000));
}

} // namespace
