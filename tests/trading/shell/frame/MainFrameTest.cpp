// The main frame on the offscreen platform: titles, the saved position,
// the timers driven by WM_TIMER, locking and unlocking, the filters, the
// splitter's layout and page switch, and the end of the session.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>

#include <unistd.h>

#include <functional>
#include <memory>
#include <thread>

#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/shell/DesktopOpenersFake.h"
#include "platform/hotkey/HotKey.h"
#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"
#include "platform/desktop/Screen.h"
#include "platform/wnd/Minimize.h"
#include "trading/shell/frame/MainFrameModel.h"
#include "platform/wnd/Messages.h"
#include "tests/peers/trading_gateway/TradingGateway.h"
#include "tests/trading/link/login/LoginFixture.h"
#include "tests/trading/shell/frame/FrameTestSupport.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/frame/FrameSplitter.h"
#include "trading/shell/frame/MainFrame.h"
#include "trading/shell/frame/StatusBarXP.h"
#include "trading/shell/frame/TabStripWnd.h"
#include "trading/shell/frame/ToolBarXP.h"
#include "trading/shell/trees/BlankView.h"
#include "trading/shell/trees/PelwoView.h"

namespace {

std::vector<std::string> g_boxes;
int g_boxAnswer = IDOK;
int RecordBox(const char* text, const char*, int, int)
{
    g_boxes.push_back(text);
    return g_boxAnswer;
}

using logintest::SpinUntil;

class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_linkState = WtLinkState {};
        g_brokerSettings = BrokerSettings {};
        g_clientLocked = 0;
        g_boxes.clear();
        g_boxAnswer = IDOK;
        qortest::AnswerTradeBoxes(&RecordBox);
        g_shareholderDefaults.Clear();
        g_shareholderDefaults.set[0] = g_shareholderDefaults.set[1] = true;
        g_wtSession.customerAccount = "10001";
        g_currentPageId = kPageStock;
        PageTableInputs in;
        in.fundAccount = true;
        in.etfTrading = true;
        BuildPageTable(in);
        starts.clear();
        shelltest::Openers().programs = [this](const std::string& p, const std::vector<std::string>& a) {
            starts.push_back(p);
            (void)a;
            return true;
        };
        FrameDialogs::Provide(nullptr);
    }
    void TearDown() override
    {
        frame.reset();
        SetCurrentWtConnection(nullptr);
        conn.reset();
        gateway.Stop();
        if (g_linkState.request == request) {
            g_linkState.request = nullptr;
        }
        delete request;
        g_linkState = WtLinkState {};
        qortest::AnswerTradeBoxes(nullptr);
        shelltest::Openers().programs = nullptr;
        g_clientLocked = 0;
        g_wtSession.customerAccount.clear();
        FrameDialogs::Provide(nullptr);
    }
    void Make()
    {
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        frame->show();
        QApplication::processEvents();
    }
    // A live link to the gateway and the request object.
    void Connect()
    {
        gw::Account a;
        a.id = "10001";
        a.password = "135790";
        gateway.AddAccount(a);
        ASSERT_TRUE(gateway.Start(0));
        request = new CWtRequest;
        ASSERT_TRUE(request->AllocBuffers());
        g_linkState.request = request;
        conn = std::make_unique<CWtConnection>();
        conn->SetTarget("127.0.0.1", gateway.Port());
        SetCurrentWtConnection(conn.get());
        ASSERT_TRUE(conn->Connect()) << conn->GetStatusText();
        ASSERT_TRUE(SpinUntil([&] { return conn->RouteState() != 0; }));
        ASSERT_EQ(conn->RouteState(), 1);
    }
    void Timer(UINT_PTR id)
    {
        frame->OnMessage(WM_TIMER, id, 0);
    }

    frametest::ProgramFolder folder {"[OTHER]\r\nGPFILTER=1\r\n"};
    std::unique_ptr<CMainFrame> frame;
    // The frame's dialogs as a test answers them: the lock notice and the
    // unlock (refused unless the test says otherwise); the rest do nothing.
    struct Dialogs final : FrameDialogs {
        void TradeSettings(QWidget*) override {}
        void BranchNotice(QWidget*) override {}
        void About(QWidget*) override {}
        int Unlock(QWidget* f) override { return unlock ? unlock(f) : IDCANCEL; }
        void LockNotice(QWidget* f) override
        {
            if (lockNotice)
                lockNotice(f);
        }
        std::function<void(QWidget*)> lockNotice;
        std::function<int(QWidget*)> unlock;
    } dialogs;
    gw::TradingGateway gateway;
    CWtRequest* request = nullptr;
    std::unique_ptr<CWtConnection> conn;
    std::vector<std::string> starts;
};

TEST_F(Frame, TitlesPicturePositionAndPanes)
{
    folder.dir.write("V0002/newmodem.ini", "[OTHER]\r\nWTTOP=-5\r\nWTLEFT=0\r\nWTRIGHT=700\r\nWTBOTTOM=500\r\n");
    Make();
    int w = 0, h = 0;
    plat::GetScreenSize(w, h);
    const CRect d = ::frame::DefaultFrameRect(w, h);
    EXPECT_EQ(frame->pos(), QPoint(d.left, d.top));
    EXPECT_EQ(frame->size(), QSize(d.Width(), d.Height()));
    frame->resize(760, 460);
    frame->SetTitles(BuildMainTitle("测试营业部", "10001"), BuildShortTitle("10001"));
    EXPECT_EQ(frame->windowTitle(), QString::fromUtf16(u"Qor網上交易V4.29 - 測試營業部[10001]"));
    EXPECT_EQ(g_linkState.mainFrame, frame->GetSafeHwnd());
    EXPECT_EQ(formkit::StatusProgress::Get(), frame->StatusBar());
    // Pages 1901, 1902, 1907, 1903: one tab each, the stock tab current.
    CTabStripWnd* tabs = frame->Splitter()->TabStrip();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->Items().size(), 4u);
    EXPECT_EQ(tabs->CurrentIndex(), 0);
    EXPECT_EQ(folder.read("TAB", "index"), "1901");
    frame->Splitter()->OnSwitchPage(-1);
    QApplication::processEvents();
    frametest::SaveGallery(frame.get(), "trading_main_frame");
    // The splitter's rules: the left column at least the pane width, the
    // strip 15 above the row's bottom and 17 high.
    CFrameSplitter* s = frame->Splitter();
    EXPECT_GE(s->PaneRect(0).Width(), g_leftPaneWidth);
    const int row = std::max(s->height() - 2, 200);
    EXPECT_EQ(s->TabRect(), CRect(0, row - 15, s->ColumnWidth(), row + 2));
    EXPECT_EQ(s->PaneRect(0).Height(), row - 16);
    // Minimised: the masked title; active again: the full one.
    frame->showMinimized();
    QApplication::processEvents();
    EXPECT_EQ(frame->windowTitle(), QString::fromUtf16(u"*0001 - Qor網上交易V4.29"));
    // Saved position: written while normal, in the frame's own numbers.
    frame->showNormal();
    QApplication::processEvents();
    frame->SaveWindowPosition();
    EXPECT_EQ(folder.read("OTHER", "WTLEFT"), std::to_string(frame->frameGeometry().left()));
    EXPECT_EQ(folder.read("OTHER", "WTBOTTOM"), std::to_string(frame->frameGeometry().bottom() + 1));
}

TEST_F(Frame, SplitterEdgeCases)
{
    // One page only: no tab strip, the left view uses the whole row.
    PageTableInputs one;
    one.showZx = 0;
    g_currentPageId = 1999; // not in the table
    BuildPageTable(one);
    Make();
    EXPECT_EQ(frame->Splitter()->TabStrip(), nullptr);
    ASSERT_NE(g_pageTable.entries[0].view, nullptr);
    frame->Splitter()->resize(400, 120);
    frame->Splitter()->RecalcLayout();
    EXPECT_EQ(frame->Splitter()->PaneRect(0).Height(), 200);
    EXPECT_EQ(frame->Splitter()->PaneRect(1).Height(), 200);
    frame.reset();

    // A current page not in the table: the first tab is current; switching
    // to the current page writes and posts nothing.
    PageTableInputs two;
    BuildPageTable(two);
    Make();
    EXPECT_EQ(frame->Splitter()->CurrentPageIndex(), 0);
    WritePrivateProfileStringA("TAB", "index", "77", folder.ini().c_str());
    frame->Splitter()->OnSwitchPage(kPageStock);
    EXPECT_EQ(folder.read("TAB", "index"), "77");
    frame->Splitter()->OnSwitchPage(kPageCustom);
    EXPECT_EQ(folder.read("TAB", "index"), "1903");
    EXPECT_EQ(g_shownPageId, kPageCustom);
    EXPECT_EQ(frame->Splitter()->TabStrip()->CurrentIndex(), 1);
    frame->Splitter()->OnSwitchPage(4242);
    EXPECT_EQ(frame->Splitter()->CurrentPageIndex(), 1);
    g_currentPageId = kPageStock;
}

TEST_F(Frame, KeepAliveOnlyWhenTheFlagsAreClear)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    Make();
    g_linkState.requestBusy = 1;
    Timer(CMainFrame::kTimerKeepAlive);
    g_linkState.requestBusy = 0;
    g_linkState.reconnecting = 1;
    Timer(CMainFrame::kTimerKeepAlive);
    g_linkState.reconnecting = 0;
    wtshell::BusyFlags().batchSending = 1;
    Timer(CMainFrame::kTimerKeepAlive);
    wtshell::BusyFlags().batchSending = 0;
    EXPECT_FALSE(SpinUntil([&] { return gateway.RequestsSeen(19) > 0; }, 300));
    Timer(CMainFrame::kTimerKeepAlive);
    EXPECT_TRUE(SpinUntil([&] { return gateway.RequestsSeen(19) == 1; }));
}

TEST_F(Frame, IdleLockAndUnlock)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    int notices = 0;
    int unlockAnswer = IDCANCEL;
    int unlocks = 0;
    FrameDialogs::Provide(&dialogs);
    dialogs.lockNotice = [&](QWidget*) { ++notices; };
    dialogs.unlock = [&](QWidget*) {
        ++unlocks;
        return unlockAnswer;
    };
    Make();
    // With the verify dialog open the lock stops and only posts its notice.
    frame->SetVerifyDialogOpen(true);
    Timer(CMainFrame::kTimerIdleLock);
    plat::PumpMessages();
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_FALSE(frame->Locked());
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(folder.read("OTHER", "BLOCKING"), "<none>");
    frame->SetVerifyDialogOpen(false);

    Timer(CMainFrame::kTimerIdleLock);
    plat::PumpMessages();
    EXPECT_TRUE(frame->isMinimized());
    EXPECT_TRUE(frame->Locked());
    EXPECT_EQ(folder.read("OTHER", "BLOCKING"), "1");
    EXPECT_EQ(notices, 2);
    // Locked: the timer does nothing more.
    Timer(CMainFrame::kTimerIdleLock);
    plat::PumpMessages();
    EXPECT_EQ(notices, 2);

    // A refused unlock keeps the frame locked; the next restore asks again.
    EXPECT_FALSE(frame->OnRestoreRequest());
    EXPECT_TRUE(frame->Locked());
    unlockAnswer = IDOK;
    EXPECT_TRUE(frame->OnRestoreRequest());
    EXPECT_EQ(unlocks, 2);
    EXPECT_FALSE(frame->Locked());
    EXPECT_EQ(folder.read("OTHER", "BLOCKING"), "0");

    // The lock command asks first; mock trading has none.
    frame->showNormal();
    g_boxAnswer = IDCANCEL;
    frame->OnCommand(32788);
    EXPECT_FALSE(frame->Locked());
    g_boxAnswer = IDOK;
    g_brokerSettings.MOCK = 1;
    frame->OnCommand(32788);
    EXPECT_FALSE(frame->Locked());
    g_brokerSettings.MOCK = 0;
    frame->OnCommand(32788);
    EXPECT_TRUE(frame->Locked());
    EXPECT_EQ(g_boxes.back(), "你确定锁定交易客户端吗?");
}

// Where the display cannot iconify (offscreen here, X11 without a window
// manager) the locked frame leaves the screen all the same, and each way
// back (the restore message, the hide key, the system restoring it) asks
// for the password first.
TEST_F(Frame, ALockedFrameIsGoneUntilThePassword)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_FALSE(plat::CanIconify());
    int unlockAnswer = IDCANCEL;
    int unlocks = 0;
    FrameDialogs::Provide(&dialogs);
    dialogs.lockNotice = [](QWidget*) {};
    dialogs.unlock = [&](QWidget*) {
        ++unlocks;
        return unlockAnswer;
    };
    const UINT restore = RegisterWindowMessageA("_RESTOREWTFACE");
    struct Way {
        const char* name;
        std::function<void()> back;
    };
    const Way ways[] = {
        {"restore message", [&] { SendMessage(*frame, restore, 0, 0); }},
        {"hide key", [&] { SendMessage(*frame, WM_HOTKEY, CMainFrame::kHotKeyId, 0); }},
        {"system restore", [&] { frame->showNormal(); }},
    };
    Make();
    for (bool byCommand : {true, false}) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(byCommand ? "command, " : "idle, ") + way.name);
            ASSERT_TRUE(frame->isVisible());
            if (byCommand)
                frame->OnCommand(32788);
            else
                Timer(CMainFrame::kTimerIdleLock);
            plat::PumpMessages();
            QApplication::processEvents();
            ASSERT_TRUE(frame->Locked());
            EXPECT_FALSE(frame->isVisible());
            // Refused: still away and locked.
            unlockAnswer = IDCANCEL;
            const int asked = unlocks;
            way.back();
            plat::PumpMessages();
            QApplication::processEvents();
            EXPECT_EQ(unlocks, asked + 1);
            EXPECT_TRUE(frame->Locked());
            EXPECT_FALSE(frame->isVisible());
            // The password: back in its normal state.
            unlockAnswer = IDOK;
            way.back();
            plat::PumpMessages();
            QApplication::processEvents();
            EXPECT_EQ(unlocks, asked + 2);
            EXPECT_FALSE(frame->Locked());
            EXPECT_TRUE(frame->isVisible());
            EXPECT_FALSE(frame->isMinimized());
            if (!frame->isVisible())
                frame->showNormal();
        }
    }
}

TEST_F(Frame, MarketAndCodeFilters)
{
    struct Form : plat::Wnd {
        std::vector<std::pair<WPARAM, LPARAM>> got;
        LRESULT OnMessage(UINT m, WPARAM w, LPARAM l) override
        {
            if (m == 0x5571)
                got.push_back({w, l});
            return 0;
        }
    } form;
    Make();
    // The frame's commands go to the form the right pane shows.
    struct ShownForm final : wtshell::CurrentForm {
        HWND window = nullptr;
        int Kind() override { return 0; }
        HWND Window() override { return window; }
        void ActivateRightPane() override {}
    } shown;
    shown.window = form;
    plat::ScopedRoute<wtshell::CurrentForm> route(&shown);
    QComboBox* market = frame->MarketFilter();
    ASSERT_EQ(market->count(), 3); // all, Shenzhen A, Shanghai A
    market->setCurrentIndex(2);
    frame->OnMarketFilterChange();
    plat::PumpMessages();
    EXPECT_EQ(frame->MarketFilterCode(), 1);
    ASSERT_EQ(form.got.size(), 1u);
    EXPECT_EQ(form.got[0], (std::pair<WPARAM, LPARAM>(1, 1)));
    // Each customer slot keeps its own selection.
    frame->OnMessage(CMainFrame::kMsgRebuildFilter, 1, 0);
    EXPECT_EQ(market->currentIndex(), 0);
    market->setCurrentIndex(1);
    frame->OnMessage(CMainFrame::kMsgRebuildFilter, 0, 0);
    EXPECT_EQ(market->currentIndex(), 2);
    frame->OnMessage(CMainFrame::kMsgRebuildFilter, 1, 0);
    EXPECT_EQ(market->currentIndex(), 1);
    EXPECT_EQ(frame->MarketFilterCode(), 1); // the code stays

    // Code filter: "0003" stays, an old code becomes six digits, a letter
    // puts the digits back, six digits apply at once.
    QLineEdit* code = frame->CodeFilter();
    ASSERT_TRUE(code->isVisibleTo(frame.get()));
    code->setText(QStringLiteral("0003"));
    frame->ApplyCodeFilter();
    EXPECT_EQ(frame->CodeFilterText(), "0003");
    code->setText(QStringLiteral("0001"));
    frame->ApplyCodeFilter();
    EXPECT_EQ(code->text(), QStringLiteral("000001"));
    code->setText(QStringLiteral("60"));
    frame->OnCodeFilterEdited(QStringLiteral("60"));
    code->setText(QStringLiteral("60x"));
    frame->OnCodeFilterEdited(QStringLiteral("60x"));
    EXPECT_EQ(code->text(), QStringLiteral("60"));
    plat::PumpMessages();
    const size_t before = form.got.size();
    code->setText(QStringLiteral("600000"));
    frame->OnCodeFilterEdited(QStringLiteral("600000"));
    plat::PumpMessages();
    EXPECT_EQ(frame->CodeFilterText(), "600000");
    EXPECT_EQ(form.got.size(), before + 1);
    // Docked vertically the filters take no room; horizontally they return.
    frame->ToolBar()->ApplyDirection(Qt::Vertical);
    EXPECT_FALSE(frame->ToolBar()->ControlPlace(8030)->isVisible());
    EXPECT_FALSE(frame->ToolBar()->ControlPlace(32828)->isVisible());
    frame->ToolBar()->ApplyDirection(Qt::Horizontal);
    EXPECT_TRUE(frame->ToolBar()->ControlPlace(8030)->isVisible());
    EXPECT_TRUE(frame->ToolBar()->ControlPlace(32828)->isVisible());
}

TEST_F(Frame, EndingTheSession)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    Make();
    // Exit asks; Cancel keeps the session.
    g_boxAnswer = IDCANCEL;
    frame->close();
    plat::PumpMessages();
    QApplication::processEvents();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(g_boxes.back(), "你确定要退出交易系统吗?");
    // Relogin while a request is outstanding: the longer question, then a
    // new start of the program's own file.
    g_linkState.requestBusy = 1;
    g_boxAnswer = IDOK;
    frame->OnCommand(32791);
    EXPECT_EQ(g_boxes.back(), "信息还没有返回,你确定要重新登录吗?");
    EXPECT_EQ(folder.read("OTHER", "RELOGIN"), "1");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(g_linkState.connection, nullptr);
    EXPECT_EQ(g_linkState.request, nullptr);
    request = nullptr; // freed by the session's end
    conn.release();    // deleted by the session's end
    EXPECT_EQ(g_linkState.exiting, 1);
    QApplication::processEvents();
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(Frame, QuitMessageClosesWithoutAsking)
{
    Make();
    frame->OnMessage(CMainFrame::kMsgEndSession, 0, 0);
    QApplication::processEvents();
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(folder.read("OTHER", "RELOGIN"), "0");
    EXPECT_TRUE(starts.empty());
}

TEST_F(Frame, HotKeyIsIgnoredOffscreenAndHidesOnItsMessage)
{
    Make();
    // Offscreen there is no X11 display: the grab fails and is ignored.
    EXPECT_FALSE(frame->QuickHideRegistered());
    g_boxAnswer = IDOK;
    frame->OnMessage(WM_HOTKEY, CMainFrame::kHotKeyId, 0);
    EXPECT_FALSE(frame->isVisible());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "确定要隐藏 Qor网上交易V4.29 吗?");
    frame->OnMessage(WM_HOTKEY, 77, 0); // another id
    EXPECT_FALSE(frame->isVisible());
    frame->OnMessage(WM_HOTKEY, CMainFrame::kHotKeyId, 0);
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(Frame, PersonalPageOpensOnlyWebAddresses)
{
    Make();
    g_relayConfig.webUserName.clear();
    g_relayConfig.myPage = "C:\\Windows\\system32\\calc.exe";
    frame->OnCommand(32811); // not a web address: nothing opens (nothing to see but no crash)
    g_relayConfig.myPage.clear();
}

} // namespace

namespace {

TEST_F(Frame, SilentGatewayGivesWayToAReconnect)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    Make();
    gateway.SetLoginScript(gw::LoginScript {});
    gateway.SetFaults(gw::kSilent);
    ASSERT_TRUE(request->SendGetRelayConfig(nullptr, ""));
    EXPECT_TRUE(SpinUntil([&] { return gateway.RequestsSeen(1466) == 1; }));
    // No answer comes; the reply time-out drops the link and reconnects.
    EXPECT_FALSE(SpinUntil([&] { return g_linkState.receiveBusy != 0; }, 300));
    CWtConnection* old = g_linkState.connection;
    ASSERT_EQ(old, conn.get());
    g_linkState.autoReconnectAllowed = 1;
    // The folder names no gateway, so the reconnect fails; the customer
    // gives up and the client starts anew.
    g_boxAnswer = 4;
    Timer(CMainFrame::kTimerReply);
    conn.release(); // deleted by the time-out handling
    EXPECT_NE(g_linkState.connection, old);
    EXPECT_EQ(g_linkState.requestBusy, 0);
    EXPECT_FALSE(g_boxes.empty());
    plat::PumpMessages();
    QApplication::processEvents();
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_EQ(folder.read("OTHER", "RELOGIN"), "1");
    EXPECT_FALSE(frame->isVisible());
    request = nullptr; // freed by the session's end
}

TEST_F(Frame, OtherProgramsReachTheFrame)
{
    // The peer shares this process's runtime folder (the environment's).
    QProcess peer;
    peer.start(QString::fromStdString((qortest::BuildDir() / "bin" / "ipc_peer").string()), {QStringLiteral("serve"), QStringLiteral("QorWtSSL")});
    ASSERT_TRUE(peer.waitForStarted(10000));
    ASSERT_TRUE(SpinUntil([&] { return peer.canReadLine(); }));
    EXPECT_EQ(peer.readLine().trimmed(), QByteArray("ready"));
    Make();
    // The face comes back on its registered message.
    frame->hide();
    plat::BroadcastRegisteredMessage(RegisterWindowMessageA("_RESTOREWTFACE"), 0, 0);
    EXPECT_TRUE(SpinUntil([&] { return frame->isVisible(); }));
    // The last client's exit tells the SSL helper to end (a title of its
    // own, so that clients of other test programs do not count).
    frame.reset();
    qortest::TempFolder own;
    own.write("connect.cfg", "[OTHER]\r\nWTPreNAME=FrameTest" + std::to_string(::getpid()) + "\r\n");
    ASSERT_EQ(LoadClientConfig("", 4.29f, own.winPath()), 1);
    ReleaseClientResources();
    QByteArray out;
    EXPECT_TRUE(SpinUntil([&] {
        out += peer.readAll();
        return out.contains("message QorWtSSL 0 0");
    })) << out.toStdString();
    peer.kill();
    peer.waitForFinished(5000);
}

TEST_F(Frame, ViewsFirstUpdateShowsTheFullTitle)
{
    Make();
    frame->SetTitles(BuildMainTitle("测试营业部", "10001"), BuildShortTitle("10001"));
    const QString full = QString::fromUtf16(u"Qor網上交易V4.29 - 測試營業部[10001]");
    const QString masked = QString::fromUtf16(u"*0001 - Qor網上交易V4.29");
    frame->showMinimized();
    QApplication::processEvents();
    ASSERT_EQ(frame->windowTitle(), masked);
    // A tree's first update (here the fund page's) puts the full title back.
    auto* fund = dynamic_cast<CPelwoView*>(g_pageTable.Find(kPageFund)->view);
    ASSERT_TRUE(fund);
    ASSERT_FALSE(fund->built());
    fund->OnInitialUpdate();
    EXPECT_EQ(frame->windowTitle(), full);
    EXPECT_TRUE(frame->ShowsFullTitle());
    // So does the blank view's.
    frame->showNormal();
    QApplication::processEvents();
    frame->showMinimized();
    QApplication::processEvents();
    ASSERT_EQ(frame->windowTitle(), masked);
    CBlankView blank(frame->Splitter());
    blank.OnInitialUpdate();
    EXPECT_EQ(frame->windowTitle(), full);
    frame->showNormal();
}

TEST_F(Frame, F6AndShiftF6SwitchThePanes)
{
    Make();
    frame->Splitter()->OnSwitchPage(-1); // the stock tree in the left pane
    frame->activateWindow();
    ASSERT_TRUE(SpinUntil([&] { return frame->isActiveWindow(); }, 5000));
    QWidget* left = frame->Splitter()->PaneView(0)->widget();
    QWidget* right = frame->Splitter()->PaneView(1)->widget();
    ASSERT_NE(left, right);
    auto holds = [](QWidget* pane, QWidget* w) { return w && (w == pane || pane->isAncestorOf(w)); };
    // The key as the system hands it: to the widget with the focus.
    auto press = [&](Qt::KeyboardModifiers modifiers) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_TRUE(target);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_F6, modifiers);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_F6, modifiers);
        QApplication::sendEvent(target, &up);
        QApplication::processEvents();
    };
    struct Step {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool toRight;
    } steps[] = {
        {"F6 from the tree", Qt::NoModifier, true},
        {"F6 from the blank view", Qt::NoModifier, false},
        {"Shift+F6 from the tree", Qt::ShiftModifier, true},
        {"Shift+F6 from the blank view", Qt::ShiftModifier, false},
    };
    frame->SetActiveView(frame->Splitter()->PaneView(0));
    ASSERT_TRUE(holds(left, QApplication::focusWidget()));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        press(s.modifiers);
        QWidget* pane = s.toRight ? right : left;
        EXPECT_TRUE(holds(pane, QApplication::focusWidget()));
        EXPECT_EQ(frame->ActiveView(), frame->Splitter()->PaneView(s.toRight ? 1 : 0));
    }
    // From the code filter, outside both panes: the pane beside the active view.
    frame->CodeFilter()->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), frame->CodeFilter());
    press(Qt::NoModifier);
    EXPECT_TRUE(holds(right, QApplication::focusWidget()));
    // Ctrl+F6 is no pane key.
    press(Qt::ControlModifier);
    EXPECT_TRUE(holds(right, QApplication::focusWidget()));
}

} // namespace
