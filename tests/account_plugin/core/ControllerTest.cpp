// The exports and the controller with logging stand-in panes: the call
// order the host makes, the module states, the pane switches by tab, menu
// and message, the refresh timer, the dialogs and the notices.

#include "shared/BrokerExports.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/data/UserRecord.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneBase.h"
#include "account_plugin/ui/TabStripWnd.h"

#include "tests/account_plugin/ui/UiTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TrackedMenus.h"

#include "shared/controls/NewMenu.h"

#include "platform/ui/MessageBox.h"
#include "platform/wnd/WndWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using moxavel::CPaneBase;

namespace {

// Serves two logs: the panes' shared one, where kind says which pane wrote the entry, and the host
// view's own, where kind is a filler 0 and does not mean pane 0.
struct LogEntry {
    int kind;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Stand-in for message numbers that are not messages.
constexpr UINT kCreated = 0xFFFF0001;
constexpr UINT kDeleted = 0xFFFF0002;

// One log for all the panes, so the order of entries across panes can be checked too. It outlives
// each test, which is why SetUp clears it.
std::vector<LogEntry>& Log()
{
    static std::vector<LogEntry> log;
    return log;
}
// What each logging pane returns for a right click. Nonzero means the pane took the click, which
// keeps the controller from opening its own menu.
int& RightButtonAnswer()
{
    static int answer = 0;
    return answer;
}

// Records its creation, its messages and its deletion in the shared log, so tests can check a
// pane's whole life even after the object is gone.
class LogPane : public CPaneBase {
public:
    explicit LogPane(int kind) : m_kind(kind) { Log().push_back({kind, kCreated, 0, 0}); }
    ~LogPane() override { Log().push_back({m_kind, kDeleted, 0, 0}); }
    int GetKind() override { return m_kind; }
    void SetHostWindow(HWND host) override { m_host = host; }
    int GetViewMode() override { return m_view; }
    int ProcessMsg(HWND, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Showing and hiding only set the flag and are not logged; the message sequences the tests
        // compare therefore hold no WM_SHOWWINDOW entries.
        if (message != WM_SHOWWINDOW)
            Log().push_back({m_kind, message, wParam, lParam});
        else
            m_visible = wParam != 0;
        // Kept so that GetViewMode reports the view the controller last set, as a real pane would.
        if (message == kPaneViewMode)
            m_view = int(wParam);
        if (message == WM_RBUTTONDOWN)
            return RightButtonAnswer();
        if (message == WM_KEYDOWN)
            return 7;
        return 0;
    }
    bool m_visible = false;

private:
    int m_kind;
    int m_view = 0;
    HWND m_host = nullptr;
};

// The host's analysis view: every message goes to the plug-in, its paints too.
class HostView : public plat::WndWidget {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        got.push_back({0, message, wParam, lParam});
        // The download request is meant for the host. It is recorded, then answered here and not
        // passed back into the plug-in.
        if (message == kHostDownloadMessage)
            return 0;
        return BROKER_ProcessMsg(GetSafeHwnd(), message, wParam, lParam);
    }
    // Paints reach the plug-in from here without an entry in `got`, so Count(WM_PAINT) does not
    // cover them.
    void OnPaint(CDC*) override { BROKER_ProcessMsg(GetSafeHwnd(), WM_PAINT, 0, 0); }
    int Count(UINT message) const
    {
        int n = 0;
        for (const LogEntry& e : got)
            n += e.message == message;
        return n;
    }
    std::vector<LogEntry> got;
};

// Returns copies in log order, so the result stays valid after Log().clear().
std::vector<LogEntry> EntriesOf(int kind)
{
    std::vector<LogEntry> out;
    for (const LogEntry& e : Log())
        if (e.kind == kind)
            out.push_back(e);
    return out;
}

int CountOf(int kind, UINT message)
{
    int n = 0;
    for (const LogEntry& e : Log())
        n += e.kind == kind && e.message == message;
    return n;
}

// Sets up the module with logging panes for each test and takes it down again. The view is a
// member, so it is still alive while TearDown runs BROKER_Exit.
class Controller : public ::testing::Test {
protected:
    void SetUp() override
    {
        CMoxavelApp::InitInstance();
        // The lambda keeps its own copy of kind, so each factory makes panes that log under the
        // number they were registered for.
        for (int kind : {0, 16, 32, 48, 64, 80, 96, 112, 128, 144})
            moxavel::RegisterPaneFactory(kind, [kind](HWND) { return new LogPane(kind); });
        // Answers each message box at once with IDOK, so that no test waits for a click, and keeps
        // the text for counting.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        Log().clear();
        RightButtonAnswer() = 0;
        view.resize(640, 300);
        folderText = folder.winPath();
        // Joined without a separator: winPath() ends in one, and the hand-over test relies on the
        // same thing for its file names.
        configPath = folderText + "connect.cfg";
    }
    void TearDown() override
    {
        // Exit comes first: it deletes the panes and the controller while the view, the hooks and
        // the factories are still in place.
        BROKER_Exit(nullptr);
        // The module's state outlives the fixture, so it is put back by hand; otherwise the next
        // test could start out logged in.
        Module().state = 0;
        qortest::TrackMenus(nullptr);
        plat::SetMessageBoxHook({});
        for (int kind : {0, 16, 32, 48, 64, 80, 96, 112, 128, 144})
            moxavel::RegisterPaneFactory(kind, {});
        CMoxavelApp::ExitInstance();
    }
    // The host's calls up to the shown analysis view.
    void Open(bool selectAccount = true)
    {
        // The last argument of 0 selects account mode. The order of the calls matters: before
        // BROKER_Init the later exports do nothing, and an account selected before BROKER_ShowFunc
        // has no window to send its download request to.
        BROKER_SetLoginName("张三", 1, 0);
        BROKER_Init(&view, 0, folderText.c_str(), folderText.c_str(), configPath.c_str(), "", 0, 0);
        view.OnMessage(WM_SIZE, 0, MAKELPARAM(640, 300));
        BROKER_ShowFunc(&view);
        if (selectAccount)
            BROKER_SetZjzh("", "0001", "12345678", 0);
    }
    void Pump() { plat::PumpMessages(); }
    // Valid only between BROKER_Init and BROKER_Exit; outside that span the controller pointer is
    // null.
    CLiCaiManager& Manager() { return *Module().controller; }

    qortest::TempFolder folder;
    std::string folderText;
    std::string configPath;
    HostView view;
    std::vector<QString> boxes;
};

} // namespace

// Before BROKER_Init the exports return 0 and create no pane. BROKER_Exit returns 1 with nothing
// to close, and again when repeated, which TearDown depends on.
TEST_F(Controller, ExportsOutOfOrderDoNothing)
{
    EXPECT_EQ(BROKER_SetZjzh("", "0001", "1", 0), 0);
    EXPECT_EQ(BROKER_ShowFunc(&view), 0);
    EXPECT_EQ(BROKER_ShowFunc(nullptr), 0);
    EXPECT_EQ(BROKER_ProcessMsg(view.GetSafeHwnd(), WM_KEYDOWN, 13, 0), 0);
    EXPECT_EQ(BROKER_SetInvestData("", "0001", "1", "x", 1, "nope", "nope"), 0);
    EXPECT_EQ(BROKER_Exit(nullptr), 1);
    EXPECT_EQ(BROKER_Exit(nullptr), 1);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Controller, LoginNameIsCutAtAWholeCharacter)
{
    std::string name;
    for (int i = 0; i < 35; ++i)
        name += "汉";
    // Each character takes two bytes: 35 x 2 = 70, plus one, gives the 71 returned, so the result
    // reflects the full name and not the stored part. At most 59 bytes are kept; the 30th
    // character would need byte 60, so 29 characters, 58 bytes, remain.
    EXPECT_EQ(BROKER_SetLoginName(name.c_str(), 1, 0x101), 71);
    EXPECT_EQ(std::strlen(Module().login.loginName), 58u);
    EXPECT_EQ(Module().login.startInBrokerMode, 1);
    EXPECT_EQ(BROKER_SetLoginName(std::string(80, 'a').c_str(), 1, 0), 81);
    // Single-byte letters fill all 59 bytes; the 81 returned is again the full length plus one.
    EXPECT_EQ(std::strlen(Module().login.loginName), 59u);
    EXPECT_EQ(Module().login.startInBrokerMode, 0);
}

// Before an account is selected the view shows the two prompts; timers and
// clicks stop at the exports, keys go on to the panes.
TEST_F(Controller, StateZeroPromptsAndSwallowedMessages)
{
    Open(false);
    ASSERT_EQ(Module().state, 0);
    // Pane 0 exists before any account is selected, so the empty log further down means the
    // messages were stopped, not that there was no pane to receive them.
    ASSERT_NE(Manager().Pane(0), nullptr);
    Log().clear();
    EXPECT_EQ(BROKER_ProcessMsg(view.GetSafeHwnd(), WM_PAINT, 0, 0), 0);
    const QImage& face = view.surface();
    // The prompts are checked by counting pixels of the text colour in the top 60 rows, which does
    // not tie the test to a font; the single pixel at (600, 200) checks the background.
    EXPECT_GT(moxtest::CountColour(face, moxavel::ModuleColour(3), 0, 0, 640, 60), 50);
    EXPECT_EQ(moxtest::PixelAt(face, 600, 200), moxavel::ModuleColour(0));
    for (UINT m : {UINT(WM_TIMER), UINT(WM_LBUTTONDOWN), UINT(WM_LBUTTONDBLCLK)})
        EXPECT_EQ(BROKER_ProcessMsg(view.GetSafeHwnd(), m, kRefreshTimer, 0), 0);
    EXPECT_TRUE(Log().empty());
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_KEYDOWN, 'A', 0);
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_RBUTTONDOWN, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(CountOf(0, WM_KEYDOWN), 1);
    EXPECT_EQ(CountOf(0, WM_RBUTTONDOWN), 1);
}

TEST_F(Controller, AccountWithoutHoldingsAsksTheHost)
{
    // 81914 before the view is known goes to no window.
    BROKER_SetLoginName("张三", 1, 0);
    BROKER_Init(&view, 0, folderText.c_str(), folderText.c_str(), configPath.c_str(), "", 0, 0);
    // Returns 0 as there is no view to ask, yet the account is taken: the state is 1 already. The
    // same call after BROKER_ShowFunc returns 1 and sends the request.
    EXPECT_EQ(BROKER_SetZjzh("", "0001", "12345678", 0), 0);
    EXPECT_EQ(view.Count(kHostDownloadMessage), 0);
    EXPECT_EQ(Module().state, 1);
    EXPECT_EQ(BROKER_ShowFunc(&view), 1);
    EXPECT_EQ(BROKER_SetZjzh("", "0001", "12345678", 0), 1);
    EXPECT_EQ(view.Count(kHostDownloadMessage), 1);
    // The account became account 0 of user 0, named after the login.
    ASSERT_NE(Module().data->GetUser(0), nullptr);
    EXPECT_STREQ(Module().data->GetUser(0)->nickname, "张三");
    // The download command asks again.
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_COMMAND, 32811, 0);
    EXPECT_EQ(view.Count(kHostDownloadMessage), 2);
}

// "持仓表" posts 5082 (128, 1); the new pane gets its set-up messages in order.
TEST_F(Controller, HoldingsTabShowsTheDetailPane)
{
    Open();
    EXPECT_EQ(Manager().currentPane, 0);
    moxavel::CTabStripWnd* strip = Manager().TabStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->TabCount(), 11);
    EXPECT_EQ(strip->parentWidget(), &view);
    // The view is 640 x 300 and the strip takes the bottom 16 rows, so it starts at 284. The panes
    // get the 284 rows above it, the size checked in WM_SIZE below.
    EXPECT_EQ(strip->geometry(), QRect(0, 284, 640, 16));
    EXPECT_EQ(strip->selected, 2);
    Log().clear();
    // Emptied so that got[0] is the first message caused by the click.
    view.got.clear();
    const RECT tab = strip->GetTab(3)->frameRect;
    // The strip posts its request instead of calling the controller, so nothing changes until
    // Pump() delivers it.
    strip->OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(tab.left + 10, 8));
    Pump();
    ASSERT_FALSE(view.got.empty());
    EXPECT_EQ(view.got[0].message, kShowPaneMessage);
    EXPECT_EQ(view.got[0].wParam, 128u);
    EXPECT_EQ(view.got[0].lParam, 1);
    std::vector<LogEntry> pane = EntriesOf(128);
    std::vector<UINT> order;
    for (const LogEntry& e : pane)
        order.push_back(e.message);
    // The size, user, table and view must be known before kPanePrepare, and painting comes last. A
    // new step in the controller's set-up has to be added to this list as well.
    EXPECT_EQ(order, (std::vector<UINT>{kCreated, WM_SIZE, kPaneSelectUser, kPaneTableKind, kPaneViewMode, kPanePrepare,
                                        WM_PAINT}));
    // A fatal check, as the lines below index into the entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(pane.size(), 7u);
    EXPECT_EQ(pane[1].lParam, MAKELPARAM(640, 284));
    EXPECT_EQ(pane[2].wParam, 0u); // user 0
    EXPECT_EQ(pane[3].wParam, 1u);
    EXPECT_EQ(pane[4].wParam, 1u);
    EXPECT_EQ(pane[5].wParam, 0u);
    EXPECT_EQ(pane[5].lParam, 0);
    EXPECT_EQ(strip->selected, 3);
    // The same pane and view again: 5086 (1, 1).
    Log().clear();
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 128, 1);
    pane = EntriesOf(128);
    // One entry fewer than before, since the pane is reused and logs no kCreated. Every index
    // moves down by one: kPanePrepare was entry 5 and is now entry 4.
    ASSERT_EQ(pane.size(), 6u);
    EXPECT_EQ(pane[4].message, kPanePrepare);
    EXPECT_EQ(pane[4].wParam, 1u);
    EXPECT_EQ(pane[4].lParam, 1);
    // Only the visible pane gets the view's messages.
    Log().clear();
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(CountOf(128, WM_MOUSEMOVE), 1);
    EXPECT_EQ(CountOf(0, WM_MOUSEMOVE), 0);
    // The pane left behind is hidden, not deleted; both objects are still there to be asked.
    EXPECT_TRUE(static_cast<LogPane*>(Manager().Pane(128))->m_visible);
    EXPECT_FALSE(static_cast<LogPane*>(Manager().Pane(0))->m_visible);
}

TEST_F(Controller, TimerRefreshReachesTheVisiblePane)
{
    Open();
    Log().clear();
    EXPECT_EQ(BROKER_ProcessMsg(view.GetSafeHwnd(), WM_TIMER, kRefreshTimer, 0), 0);
    EXPECT_EQ(CountOf(0, WM_TIMER), 1);
    EXPECT_EQ(Manager().timerRunning, 1);
    // While closing is set the refresh timer is still answered with 0 but no longer reaches the
    // pane, so the count stays at 1.
    Manager().closing = 1;
    EXPECT_EQ(BROKER_ProcessMsg(view.GetSafeHwnd(), WM_TIMER, kRefreshTimer, 0), 0);
    EXPECT_EQ(CountOf(0, WM_TIMER), 1);
    // Put back so that TearDown closes the module from its normal state.
    Manager().closing = 0;
}

TEST_F(Controller, UnknownKindLeavesTheNotice)
{
    Open();
    Log().clear();
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 999, 0);
    // The current pane becomes 999 although no such pane exists. Code that looks up the current
    // pane must therefore cope with finding none.
    EXPECT_EQ(Manager().currentPane, 999);
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_PAINT, 0, 0);
    EXPECT_EQ(CountOf(0, WM_PAINT), 0);
    EXPECT_FALSE(static_cast<LogPane*>(Manager().Pane(0))->m_visible);
    // With no pane to paint, the controller draws the notice itself in the top rows of the view.
    EXPECT_GT(moxtest::CountColour(view.surface(), moxavel::ModuleColour(3), 0, 0, 640, 30), 30);
    moxtest::SaveGallery(view.surface(), "controller_notice");
    // Unknown commands go to the panes unchanged (here: none is visible).
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 0, 0);
    Log().clear();
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_COMMAND, 12345, 0);
    // Pane 0 is on view again at this point, so it is the one that logs the command.
    EXPECT_EQ(CountOf(0, WM_COMMAND), 1);
}

TEST_F(Controller, BackCommandPostsOneEscapeAndStops)
{
    Open();
    Log().clear();
    view.got.clear();
    EXPECT_EQ(BROKER_ProcessMsg(view.GetSafeHwnd(), WM_COMMAND, 32792, 0), 0);
    // The command ends in the controller and no WM_COMMAND reaches pane 0. The escape key is
    // posted, so it shows up only after Pump().
    EXPECT_EQ(CountOf(0, WM_COMMAND), 0);
    Pump();
    int escapes = 0;
    for (const LogEntry& e : view.got)
        escapes += e.message == WM_KEYDOWN && e.wParam == VK_ESCAPE;
    // The view hands the escape back to the plug-in when it arrives; a count of 1 shows that this
    // does not post another.
    EXPECT_EQ(escapes, 1);
}

TEST_F(Controller, ContextMenuOnlyWhenNoPaneTookTheClick)
{
    Open();
    int shown = 0;
    std::vector<UINT> ids;
    // Stands in for the tracking of the menu: it notes the item ids and returns at once, so the
    // test is not held up by an open menu.
    qortest::TrackMenus([&](CNewMenu& menu, int, int) {
        ++shown;
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            ids.push_back(menu.GetMenuItemID(i));
    });
    // The pane claims the first click, so no menu may follow; the second click is declined and
    // opens one.
    RightButtonAnswer() = 1;
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_RBUTTONDOWN, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(shown, 0);
    RightButtonAnswer() = 0;
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_RBUTTONDOWN, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(shown, 1); // account mode: menu 1035
    EXPECT_NE(std::find(ids.begin(), ids.end(), 32795u), ids.end());
    // The controller keeps the menu after tracking has returned, and lets go of it only at the
    // next left click.
    EXPECT_NE(Manager().OpenContextMenu(), nullptr);
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(Manager().OpenContextMenu(), nullptr);
    // Logged out: no menu.
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_COMMAND, 32797, 0);
    // The log-out command sets the state to 0 and the current user to -1, so code using
    // currentUser as an index has to check it first.
    EXPECT_EQ(Module().state, 0);
    EXPECT_EQ(Manager().currentUser, -1);
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_RBUTTONDOWN, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(shown, 1);
}

TEST_F(Controller, AssetChartsNeedTheIndexDayFile)
{
    Open();
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 32, 6);
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 16, 1);
    // Two chart requests without the index file give one message box, not two. The current pane
    // stays 0 and no chart pane is made.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Manager().currentPane, 0);
    EXPECT_EQ(Manager().Pane(32), nullptr);
    // 32 zero bytes are enough for the request to go through; the figures in the file play no part
    // in that.
    folder.write("vipdoc/sh/lday/sh000001.day", std::string(32, '\0'));
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 32, 6);
    EXPECT_EQ(Manager().currentPane, 32);
    EXPECT_NE(Manager().Pane(32), nullptr);
    // The last chart pane and its view are remembered once the chart is really shown.
    EXPECT_EQ(Manager().lastChartPane, 32);
    EXPECT_EQ(Manager().lastChartView, 6);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(Controller, ColoursChangedReachEveryPane)
{
    Open();
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 128, 2);
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 48, 0);
    Log().clear();
    BROKER_Scheme(tag_OP_Scheme_Color{}, OP_Scheme_FontSlot{}, tag_OP_Scheme_Menu{});
    // Panes 0 and 128 are hidden by now and 48 is on view; each is told exactly once, so a hidden
    // pane has the new colours when it comes back.
    EXPECT_EQ(CountOf(0, kPaneColoursChanged), 1);
    EXPECT_EQ(CountOf(48, kPaneColoursChanged), 1);
    EXPECT_EQ(CountOf(128, kPaneColoursChanged), 1);
    // The panes are not set up afresh: after the log was cleared, no table kind is sent again.
    EXPECT_EQ(CountOf(48, kPaneTableKind), 0);
}

TEST_F(Controller, NewHostWindowDeletesThePanesFirst)
{
    Open();
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 128, 1);
    HostView other;
    other.resize(300, 200);
    Log().clear();
    EXPECT_EQ(BROKER_ShowFunc(&other), 1);
    // Panes 0 and 128 exist, so two deletions come first and only then the new pane 0. Panes hold
    // the host window they were given, so none may live on into the new one.
    ASSERT_GE(Log().size(), 3u);
    EXPECT_EQ(Log()[0].message, kDeleted);
    EXPECT_EQ(Log()[1].message, kDeleted);
    EXPECT_EQ(Log()[2].message, kCreated);
    EXPECT_EQ(Log()[2].kind, 0);
    EXPECT_EQ(Manager().hostWindow, other.GetSafeHwnd());
    BROKER_ShowFunc(&view); // back before `other` goes
}

TEST_F(Controller, SmallViewsGiveNoNegativeHeight)
{
    Open();
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_SIZE, 0, MAKELPARAM(0, 0));
    EXPECT_EQ(Manager().paneSize, 0);
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_SIZE, 0, MAKELPARAM(200, 10));
    // The strip needs 16 rows and the view has 10, which would leave -6; packed into the high word
    // that would read as 65530. The height is held at 0 instead, while the width of 200 is kept.
    EXPECT_EQ(HIWORD(uint32_t(Manager().paneSize)), 0);
    EXPECT_EQ(LOWORD(uint32_t(Manager().paneSize)), 200);
    // The size as received is stored too, with its height of 10, before the strip is taken off.
    EXPECT_EQ(Manager().lastSize, MAKELPARAM(200, 10));
}

TEST_F(Controller, DialogsRunFromTheirCommands)
{
    Open();
    std::vector<int> ran;
    for (int n : {32794, 32796, 32799, 32800})
        moxavel::RegisterPluginDialog(n, [n, &ran](HWND) {
            ran.push_back(n);
            return IDOK;
        });
    for (WPARAM c : {32794, 32796, 32799, 32800})
        BROKER_ProcessMsg(view.GetSafeHwnd(), WM_COMMAND, c, 0);
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 4098, 0); // served by 32796's runner
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 4099, 0); // by 32794's
    // The first four entries come from the commands in the order sent, the last two from pane
    // requests 4098 and 4099, which share the runners of 32796 and 32794.
    EXPECT_EQ(ran, (std::vector<int>{32794, 32796, 32799, 32800, 32796, 32794}));
    // The dialog requests travel as kShowPaneMessage but are not panes: pane 0 stays current.
    EXPECT_EQ(Manager().currentPane, 0);
    EXPECT_NE(Manager().Pane(0), nullptr);
    // The runners refer to the local `ran` and the registry outlives this test, so they have to be
    // taken out before it ends.
    for (int n : {32794, 32796, 32799, 32800})
        moxavel::RegisterPluginDialog(n, {});
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_COMMAND, 32799, 0); // none registered: nothing
    // Log in and out as pane requests.
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 4100, 0);
    // Request 4100 logs out and 4097 logs in again, as the state going to 0 and back to 1 shows.
    EXPECT_EQ(Module().state, 0);
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 4097, 0);
    EXPECT_EQ(Module().state, 1);
    // The currency request.
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 272, 2);
    // The stored currency is not the request's number: 2 gives 1, and the larger 7 ends at 2.
    EXPECT_EQ(Module().currency, 1);
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 272, 7);
    EXPECT_EQ(Module().currency, 2);
}

// The data tool gets the user's name and account index as two arguments,
// whatever the name holds.
TEST_F(Controller, DataToolArgumentsStayArguments)
{
    // A shell script takes the tool's place. It writes each argument in brackets on a line of its
    // own, next to itself, so the split between arguments can be read from the file.
    folder.write("Quarvis", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$(dirname \"$0\")/args.txt\"\n");
    // The tool is started as a program, so the script needs the execute permission.
    std::filesystem::permissions(folder.path() / "Quarvis", std::filesystem::perms::owner_all);
    BROKER_SetLoginName("a b --x", 1, 0);
    BROKER_Init(&view, 0, folderText.c_str(), folderText.c_str(), configPath.c_str(), "", 0, 0);
    BROKER_ShowFunc(&view);
    BROKER_SetZjzh("", "0001", "12345678", 0);
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_COMMAND, 1084, 0);
    // The tool runs as a separate process; this waits up to 100 x 20 ms, about two seconds, for
    // its file to appear.
    for (int i = 0; i < 100 && !folder.exists("args.txt"); ++i)
        QThread::msleep(20);
    // The shell creates the file before the first line is written, so its existence alone does not
    // mean it is complete.
    QThread::msleep(50);
    // The blanks and the dashes of the name stay inside one pair of brackets. Putting the command
    // line together as one string would break the name into several arguments.
    EXPECT_EQ(folder.read("args.txt"), "[a b --x]\n[0]\n");
}

TEST_F(Controller, ExitThenInitMakesNewObjects)
{
    Open();
    BROKER_ProcessMsg(view.GetSafeHwnd(), kShowPaneMessage, 128, 1);
    CLiCaiManager* first = Module().controller;
    BROKER_Init(&view, 0, folderText.c_str(), folderText.c_str(), configPath.c_str(), "", 0, 0);
    EXPECT_EQ(Module().controller, first); // a second start keeps them
    Log().clear();
    EXPECT_EQ(BROKER_Exit(nullptr), 1);
    EXPECT_EQ(Module().controller, nullptr);
    EXPECT_EQ(Module().data, nullptr);
    // Both the hidden pane 0 and the visible 128 are deleted, once each.
    EXPECT_EQ(CountOf(0, kDeleted), 1);
    EXPECT_EQ(CountOf(128, kDeleted), 1);
    BROKER_Init(&view, 0, folderText.c_str(), folderText.c_str(), configPath.c_str(), "", 0, 0);
    // Only checked against null: a new object may be given the address the first one had, so
    // comparing with `first` would prove nothing.
    EXPECT_NE(Module().controller, nullptr);
    EXPECT_NE(Module().data, nullptr);
    // BROKER_Init is passed the view but leaves the host window unset; that is BROKER_ShowFunc's
    // part.
    EXPECT_EQ(Module().hostWindow, nullptr);
}

// The host's hand-over: its holdings become the account's current file, no
// second download is asked for, and the panes are shown again.
TEST_F(Controller, HandOverTakesTheHoldings)
{
    Open();
    // Open() has already caused a request, so the hand-over is measured against this count and not
    // against zero.
    const int asked = view.Count(kHostDownloadMessage);
    HoldingRecord row{};
    row.kind = '1';
    // Copies the six digits without a terminator; the rest of the field is zero because the record
    // was value-initialised.
    std::memcpy(row.code, "600000", 6);
    row.quantity = 1000;
    folder.write("cur.dat", std::string(reinterpret_cast<const char*>(&row), sizeof row));
    folder.write("his.dat", "");
    Log().clear();
    BROKER_SetInvestData("", "0001", "12345678", "演示柜台", 1, (folderText + "cur.dat").c_str(),
                         (folderText + "his.dat").c_str());
    EXPECT_EQ(view.Count(kHostDownloadMessage), asked);
    // The host's file is gone afterwards: the holdings are taken over, not just read. A caller
    // must not expect to use cur.dat again.
    EXPECT_FALSE(folder.exists("cur.dat"));
    EXPECT_EQ(Module().data->ReadHoldings(0, nullptr), 1);
    // Showing the panes again makes a new pane 0, so pointers to panes from before the hand-over
    // must not be kept.
    EXPECT_GE(CountOf(0, kCreated), 1);
    EXPECT_EQ(Manager().currentPane, 0);
}

// Timer 2184 computes the holdings statistics again; other timers of the
// view do not.
TEST_F(Controller, RefreshTimerComputesTheStatistics)
{
    Open();
    HoldingRecord cash{};
    cash.kind = 'M';
    cash.currency = '0';
    cash.amount = 5000000;
    const std::string holdings = Module().data->GetUserPaths()->at(0).holdings;
    // Changes the stored holdings only. The summary keeps its old figure until the statistics are
    // computed again, and the test works in that gap.
    Module().data->AccountStore()->WriteHoldings(0, 1, &cash);
    const UserSummary* before = Module().data->GetUserSummary(0);
    // Copied as a number, since `before` points into the client's own data, which a refresh may
    // rewrite. -1 stands for no summary yet.
    const int64_t cashBefore = before ? before->cash[0] : -1;
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_TIMER, 77, 0);
    const UserSummary* other = Module().data->GetUserSummary(0);
    EXPECT_EQ(other ? other->cash[0] : -1, cashBefore);
    BROKER_ProcessMsg(view.GetSafeHwnd(), WM_TIMER, kRefreshTimer, 0);
    const UserSummary* after = Module().data->GetUserSummary(0);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->cash[0], 5000000);
    // Rules out that the summary held 5000000 from the start, in which case the check above would
    // pass without any refresh.
    EXPECT_NE(cashBefore, 5000000);
}
