// Where the frame sends quote replies, what follows a heartbeat, the server
// message store and the ladder of a lost main link: the decisions as tables,
// then a real frame delivering to registered views and retrying a dead port.

#include "tests/support/TempFolder.h"
#include "tests/support/TestFrameDialogs.h"
#include "tests/terminal/shell/frame/FrameTestSupport.h"

#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/market/TradeClock.h"
#include "terminal/shell/app/AppGlobals.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/link/HqLink.h"
#include "terminal/shell/frame/ChartUnitFrame.h"
#include "terminal/shell/frame/FrameRouting.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/QuoteStatusBar.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/TerminalViews.h"
#include "shared/files/FileHelpers.h"
#include "terminal/market/StockKind.h"
#include "terminal/link/login/HqLoginSequence.h"
#include "terminal/linkdlg/login/HqLoginDlg.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/shell/frame/FrameTimers.h"
#include "terminal/shell/frame/ShellServices.h"
#include "platform/fs/Path.h"

#include <QApplication>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

uint16_t TagOf(int window) { return static_cast<uint16_t>((window << 10) | 1); }

TEST(HeartbeatFollowUps, AtMostOneAndInOrder)
{
    using F = HeartbeatFollowUp;
    struct Row {
        bool notice, service, listLoaded, active;
        uint32_t newest, highest, stamp, loadedStamp;
        F want;
    };
    const Row rows[] = {
        {true, true, true, true, 9, 1, 5, 4, F::Notice},      // a beats b and c
        {false, true, true, true, 9, 1, 5, 4, F::Messages},   // b beats c
        {false, true, true, false, 9, 1, 5, 4, F::None},      // no active alert: nothing, not even c
        {false, true, true, true, 1, 1, 5, 4, F::AdList},     // nothing new: c
        {false, false, true, true, 9, 1, 5, 4, F::AdList},    // no message service
        {false, true, false, true, 9, 1, 5, 4, F::AdList},    // alert list not loaded
        {false, true, true, true, 1, 1, 5, 5, F::None},       // the list is current
    };
    for (const Row& r : rows) {
        HeartbeatFacts f;
        f.newNotice = r.notice;
        f.messageService = r.service;
        f.alertListLoaded = r.listLoaded;
        f.anyActiveAlert = r.active;
        f.newestMessage = r.newest;
        f.highestHandled = r.highest;
        f.adStamp = r.stamp;
        f.loadedAdStamp = r.loadedStamp;
        EXPECT_EQ(ChooseHeartbeatFollowUp(f), r.want) << &r - rows;
    }
}

void Fill(ServerMessageStore& store, int n, uint32_t firstNumber, uint32_t alert)
{
    while (n > 0) {
        store.PrepareBatch();
        const int batch = std::min(n, kServerMessageBatch);
        uint8_t* at = store.Tail();
        for (int i = 0; i < batch; ++i) {
            HqPut32(at + i * kServerMessageSize, firstNumber++);
            HqPut32(at + i * kServerMessageSize + 4, alert);
        }
        store.Commit(batch);
        n -= batch;
    }
}

TEST(ServerMessages, StoreGrowsAt750AndDropsTheOldestWhenItCannot)
{
    ServerMessageStore a;
    Fill(a, 749, 1, 7);
    a.PrepareBatch();
    EXPECT_EQ(a.Capacity(), 800);
    ServerMessageStore b;
    Fill(b, 750, 1, 7);
    EXPECT_EQ(b.Capacity(), 800);
    b.PrepareBatch();
    EXPECT_EQ(b.Capacity(), 1600);
    EXPECT_EQ(b.Count(), 750);
    EXPECT_EQ(b.MessageNumber(749), 750u);

    // An endless stream: the store stops doubling and loses its 50 oldest.
    ServerMessageStore c;
    c.maxCapacity = 800;
    Fill(c, 750, 1, 7);
    c.PrepareBatch();
    EXPECT_EQ(c.Capacity(), 800);
    EXPECT_EQ(c.Count(), 700);
    EXPECT_EQ(c.MessageNumber(0), 51u);
    ServerMessageStore d;
    Fill(d, 100000, 1, 7);
    EXPECT_LE(d.Capacity(), kServerMessageMaxCapacity);
    EXPECT_EQ(d.MessageNumber(d.Count() - 1), 100000u);
}

TEST(ServerMessages, HitsCountActiveAlertsAndEveryRecordRaisesTheHighest)
{
    ServerMessageStore s;
    Fill(s, 3, 10, 1);   // active alert
    Fill(s, 2, 40, 2);   // inactive alert: no hit, still raises
    Fill(s, 1, 90, 3);   // unknown alert: no hit, raises too (else asked for again and again)
    const std::vector<ServerAlert> alerts = {{1, true}, {2, false}};
    uint32_t highest = 5;
    EXPECT_EQ(TakeServerMessages(s, 0, alerts, &highest), 3);
    EXPECT_EQ(highest, 90u);
    highest = 100;
    EXPECT_EQ(TakeServerMessages(s, 3, alerts, &highest), 0);
    EXPECT_EQ(highest, 100u); // only grows
}

TEST(ServerMessages, RepeatedAndReorderedBatchesAppendEachRecordOnce)
{
    auto batch = [](std::initializer_list<uint32_t> numbers) {
        std::vector<uint8_t> b(numbers.size() * kServerMessageSize, 0);
        size_t i = 0;
        for (uint32_t n : numbers)
            HqPut32(b.data() + kServerMessageSize * i++, n);
        return b;
    };
    ServerMessageStore s;
    auto a = batch({41, 42, 43});
    EXPECT_EQ(s.AppendNew(a.data(), 3), 3);
    EXPECT_EQ(s.AppendNew(a.data(), 3), 0); // the same batch again
    auto b = batch({45, 42, 44, 45});       // reordered, overlapping, repeated within
    EXPECT_EQ(s.AppendNew(b.data(), 4), 2);
    ASSERT_EQ(s.Count(), 5);
    EXPECT_EQ(s.MessageNumber(3), 45u);
    EXPECT_EQ(s.MessageNumber(4), 44u);
    EXPECT_EQ(s.AppendNew(nullptr, 3), 0);
    EXPECT_EQ(s.AppendNew(b.data(), -1), 0);
}

TEST(LinkLost, RetriesThenReLogsInOrGoesOfflineThenRetries)
{
    using A = LinkLostAction;
    const A hint1[] = {A::Connect, A::Connect, A::Connect, A::Connect, A::GoOffline, A::Connect, A::Connect};
    const A hint0[] = {A::Connect, A::Connect, A::Connect, A::AutoRelogin, A::GoOffline, A::Connect, A::Connect};
    for (int n = 1; n <= 7; ++n) {
        EXPECT_EQ(DecideLinkLost(n, 1), hint1[n - 1]) << n;
        EXPECT_EQ(DecideLinkLost(n, 0), hint0[n - 1]) << n;
    }
}

// A registered view that counts the replies it is sent.
class CountingView : public CPlaceholderView {
public:
    CountingView(ViewClass c) : CPlaceholderView(c, "view") {}
    void OnQuoteReply(int link, const HqReplyHeader&, const uint8_t*, int) override
    {
        ++replies;
        lastLink = link;
    }
    int replies = 0;
    int lastLink = -1;
};

// A window holding a window number that counts the replies it is given.
struct CountingTarget : QuoteReplyTarget {
    void OnQuoteReply(int link, const HqReplyHeader&, const uint8_t*, int) override
    {
        ++replies;
        lastLink = link;
    }
    int replies = 0;
    int lastLink = -1;
};

class LinkEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals(program);
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
    }
    void TearDown() override
    {
        frame.reset();
        Shell().links[0] = Shell().links[1] = nullptr;
        plat::SetMessageBoxHook({});
        ViewRegistry().Clear();
        ViewRegistry().m_closing = 0;
    }
    qortest::TempFolder program;
    std::unique_ptr<CMainFrame> frame;
    std::vector<QString> boxes;
};

// Every window number on both links, frame active and not: the target the
// frame's registry chooses, with a window holding each number of 9-17.
TEST_F(LinkEvents, EveryWindowNumberHasItsTarget)
{
    enum class T { Drop, Frame, CurrentView, ComViews, ComView2s, ChartViews, DataCallback, Slot };
    struct Row {
        int window;
        T link0, link1;
    };
    const Row rows[] = {
        {0, T::Frame, T::Frame},           {1, T::CurrentView, T::CurrentView},
        {2, T::ComViews, T::ComViews},     {3, T::CurrentView, T::CurrentView},
        {4, T::CurrentView, T::CurrentView}, {5, T::CurrentView, T::CurrentView},
        {6, T::Drop, T::Drop},             {7, T::DataCallback, T::Drop},
        {8, T::ComView2s, T::ComView2s},   {9, T::Slot, T::Drop},
        {10, T::Slot, T::Drop},            {11, T::Drop, T::Drop},
        {12, T::Slot, T::Slot},            {13, T::Slot, T::Drop},
        {14, T::Slot, T::Drop},            {15, T::Slot, T::Slot},
        {16, T::Slot, T::Drop},            {17, T::Slot, T::Drop},
    };
    QuoteReplyTargets& targets = frame->replyTargets;
    FrameReplyTargets& standing = frame->standingReplies;
    CountingTarget held[QuoteReplyTargets::kWindows];
    for (int window = 9; window <= 17; ++window)
        targets.Register(window, &held[window]);
    auto target = [&](T t, int window) -> QuoteReplyTarget* {
        switch (t) {
        case T::Frame: return &standing.own;
        case T::CurrentView: return &standing.currentView;
        case T::ComViews: return &standing.comViews;
        case T::ComView2s: return &standing.com2Views;
        case T::ChartViews: return &standing.chartViews;
        case T::DataCallback: return &standing.dataCallback;
        case T::Slot: return &held[window];
        case T::Drop: break;
        }
        return nullptr;
    };
    for (const Row& r : rows)
        for (bool active : {true, false}) {
            const bool current = r.link0 == T::CurrentView;
            const T want0 = current && !active ? T::Drop : r.link0;
            const T want1 = current && !active ? T::Drop : r.link1;
            EXPECT_EQ(targets.Choose(0, TagOf(r.window), 7, active), target(want0, r.window)) << "window " << r.window;
            EXPECT_EQ(targets.Choose(1, TagOf(r.window), 7, active), target(want1, r.window)) << "window " << r.window;
        }
    for (int window = 18; window < 64; ++window)
        for (int link : {0, 1})
            EXPECT_EQ(targets.Choose(link, TagOf(window), 7, true), nullptr) << "window " << window;

    // Routing 41 on link 1 reaches every chart view, whatever the window;
    // on link 0 it is an ordinary code.
    for (int window : {0, 2, 6, 11, 63})
        EXPECT_EQ(targets.Choose(1, TagOf(window), 41, false), target(T::ChartViews, window));
    EXPECT_EQ(targets.Choose(0, TagOf(0), 41, true), target(T::Frame, 0));
    EXPECT_EQ(targets.Choose(0, 0xFFFF, -1, true), nullptr);

    // Number 15 has no standing target: the minute chart's interval
    // statistics hold it while they run.
    targets.Release(15);
    EXPECT_EQ(targets.Choose(0, TagOf(15), 7, true), nullptr);
    CChartUnitFrame units;
    CountingTarget stats;
    units.HoldReplies(15, &stats);
    EXPECT_EQ(targets.Choose(0, TagOf(15), 7, true), &stats);
    EXPECT_EQ(targets.Choose(1, TagOf(15), 7, false), &stats);
    units.GiveUpReplies(15, &stats);
    EXPECT_EQ(targets.Choose(0, TagOf(15), 7, true), nullptr);
    for (int window = 9; window <= 17; ++window)
        targets.Release(window);
}

TEST_F(LinkEvents, RoutedRepliesReachTheViewsTheTargetNames)
{
    CountingView com1(ViewClass::Com), com2(ViewClass::Com), other(ViewClass::Com2), grid(ViewClass::Grid);
    CountingTarget slot;
    CHqLink main(0), extended(1);
    Shell().links[0] = &main;
    Shell().links[1] = &extended;
    ViewRegistry().m_currentView = &grid;
    const QuoteReplyRegistration held(frame->replyTargets, 12, &slot);
    struct Row {
        int link, window;
        int16_t routing;
        bool active;
        int com, com2, grid, slot;
    } rows[] = {
        {0, 2, 7, true, 1, 0, 0, 0},  {0, 8, 7, true, 0, 1, 0, 0},  {1, 0, 41, true, 1, 1, 0, 0},
        {0, 1, 7, true, 0, 0, 1, 0},  {0, 1, 7, false, 0, 0, 0, 0}, {1, 3, 7, true, 0, 0, 1, 0},
        {0, 12, 7, true, 0, 0, 0, 1}, {1, 12, 7, true, 0, 0, 0, 1}, {0, 13, 7, true, 0, 0, 0, 0}, // empty slot
        {0, 11, 7, true, 0, 0, 0, 0}, {0, 40, 7, true, 0, 0, 0, 0}, {1, 9, 7, true, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        for (CountingView* v : {&com1, &com2, &other, &grid})
            v->replies = 0;
        slot.replies = 0;
        frame->DeliverReply(frame->replyTargets.Choose(r.link, TagOf(r.window), r.routing, r.active), r.link);
        const int at = static_cast<int>(&r - rows);
        EXPECT_EQ(com1.replies, r.com) << at;
        EXPECT_EQ(com2.replies, r.com) << at;
        EXPECT_EQ(other.replies, r.com2) << at;
        EXPECT_EQ(grid.replies, r.grid) << at;
        EXPECT_EQ(slot.replies, r.slot) << at;
    }
    EXPECT_EQ(grid.lastLink, 1);
    // The current view that left the registry gets nothing.
    {
        CountingView gone(ViewClass::Txt);
        ViewRegistry().m_currentView = &gone;
    }
    EXPECT_EQ(frame->DeliverReply(frame->replyTargets.Choose(0, TagOf(1), 7, true), 0), 0);
    ViewRegistry().m_currentView = nullptr;
}

TEST_F(LinkEvents, SixLossesOfADeadPortShowOfflineOnceAndRetryAfter)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    TheProxySettings() = ProxySettings{};
    CHqLink link(0);
    link.SetHost("127.0.0.1", port);
    Shell().links[0] = &link;
    int relogins = 0;
    frame->autoRelogin = [&] { ++relogins; };
    std::vector<int> states;
    for (int i = 0; i < 6; ++i) {
        frame->OnHqLinkLost(0);
        states.push_back(FrameLinks().state[0]);
        link.Disconnect();
    }
    // Attempts 1-4 and 6 connect (1, or 2 when the connect failed at once);
    // the 5th goes offline with the message, once.
    for (int i : {0, 1, 2, 3, 5})
        EXPECT_NE(states[static_cast<size_t>(i)], 0) << i;
    EXPECT_EQ(states[4], 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(relogins, 0);

    // With HintSwitch 0 the 4th loss re-logs in instead.
    FrameLinks().attempts = 0;
    Shell().connect.hintSwitch = 0;
    for (int i = 0; i < 4; ++i) {
        frame->OnHqLinkLost(0);
        link.Disconnect();
    }
    EXPECT_EQ(relogins, 1);
    EXPECT_EQ(FrameLinks().state[0], 0);
    // Unknown link numbers change nothing.
    frame->OnHqLinkLost(7);
    EXPECT_EQ(FrameLinks().attempts, 4);
    Shell().links[0] = nullptr;
}

TEST_F(LinkEvents, ServerReinitArmsTheOneShotReLogin)
{
    int relogins = 0;
    frame->autoRelogin = [&] { ++relogins; };
    SendMessage(frame->GetSafeHwnd(), kMsgServerReinit, 0, 0);
    EXPECT_TRUE(frame->TimerRunning(11));
    SendMessage(frame->GetSafeHwnd(), WM_TIMER, 11, 0);
    EXPECT_EQ(relogins, 1);
    EXPECT_FALSE(frame->TimerRunning(11));
}

} // namespace

namespace {

// The frame on the real quote server: links lost and connected again,
// the re-login, the heartbeat's server messages and the extended login.
class RealLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFrameGlobals(program);
        TheLoginCredentials().Clear();
        // Mid-morning: a loss is no server preparing its day.
        ASSERT_TRUE(OpenFrameOnPeer(frame, peer, [](CMainFrame& f) { f.marketMinute = [] { return 10 * 60; }; }));
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        peer.reset();
        frame.reset();
        plat::SetMessageBoxHook({});
        ViewRegistry().Clear();
        ViewRegistry().m_closing = 0;
        TheLoginCredentials().Clear();
    }
    bool ConnectMain()
    {
        TheHqLinkShell().reconnecting[0] = true; // the result comes to the frame
        if (peer->link0.Connect() != 1)
            return false;
        return SpinUntil([] { return Shell().online; });
    }
    qortest::TempFolder program;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<FrameQuotePeer> peer;
    std::vector<QString> boxes;
};

TEST_F(RealLink, ALostMainLinkComesBackByItselfAndCountsOneAttempt)
{
    UserSettings().UseAutoConnect = 1;
    FrameLinks().extendedEnabled = false;
    ASSERT_TRUE(ConnectMain());
    FrameLinks().attempts = 3; // left from an earlier loss: the close starts afresh
    int losses = 0;
    bool onlineAtLoss = true, clockLoggedInAtLoss = true;
    EXPECT_TRUE(TradeClock().loggedIn);
    const std::function<void()> frameHandler = peer->linkEvents.mainLinkLost;
    peer->linkEvents.mainLinkLost = [&] {
        ++losses;
        onlineAtLoss = Shell().online; // 4044 came first
        clockLoggedInAtLoss = TradeClock().loggedIn;
        frameHandler();
    };
    ASSERT_EQ(peer->server.Command("close"), "ok");
    // The loss names link 1 (it went down with link 0) and then link 0's own
    // first attempt: only that one counts on link 0's ladder.
    ASSERT_TRUE(SpinUntil([] { return Shell().online && FrameLinks().attempts == 1; }))
        << Shell().online << " attempts " << FrameLinks().attempts << " losses " << losses << " state0 "
        << FrameLinks().state[0] << " state1 " << FrameLinks().state[1] << " link0 " << peer->link0.IsConnected();
    EXPECT_EQ(losses, 1);
    EXPECT_FALSE(onlineAtLoss);
    // The server's clock counts while logged in only, and again after.
    EXPECT_FALSE(clockLoggedInAtLoss);
    EXPECT_TRUE(TradeClock().loggedIn);
    EXPECT_EQ(FrameLinks().state[1], 0); // no extended markets: link 1 left alone
    EXPECT_TRUE(boxes.empty());
}

// A server that stalls in the middle of a reply, silent or dripping bytes:
// the link is dropped at its reply deadline and the frame reconnects, with
// the status bar telling the link was lost and is being connected again.
TEST_F(RealLink, AServerThatStallsMidReplyIsLeftAndTheFrameReconnects)
{
    UserSettings().UseAutoConnect = 1;
    FrameLinks().extendedEnabled = false;
    peer->link0.SetReplyDeadline(300);
    ASSERT_TRUE(ConnectMain());
    const std::string lostText = ConvertText("已断开,点击此处连接行情主站");
    const std::string againText = ConvertText("系统正在自动重连...");
    const std::function<void()> frameHandler = peer->linkEvents.mainLinkLost;
    int stalls = 0;
    for (const char* script : {"stall 20", "stall 20 10"}) {
        FrameLinks().attempts = 0;
        std::vector<std::string> shown;
        peer->linkEvents.mainLinkLost = [&] {
            shown.push_back(frame->StatusBar().LinkText());
            frameHandler();
            // Queued after the frame's own 6160, so it runs once the attempt
            // has started and before its connect result can come.
            QMetaObject::invokeMethod(
                qApp, [&] { shown.push_back(frame->StatusBar().LinkText()); }, Qt::QueuedConnection);
        };
        ASSERT_EQ(peer->server.Command("payload 2000 seq"), "ok");
        ASSERT_EQ(peer->server.Command(script), "ok");
        const std::string body("\x01\x00stalls", 8);
        ASSERT_EQ(peer->link0.Send(QuoteRequest{77, 50, 1}, body.data(), int16_t(body.size())), 0);
        ASSERT_TRUE(SpinUntil([&] { return shown.size() == 2 && Shell().online && FrameLinks().attempts == 1; }))
            << script << " shown " << shown.size() << " online " << Shell().online << " attempts "
            << FrameLinks().attempts;
        EXPECT_EQ(shown[0], lostText) << script;
        EXPECT_EQ(shown[1], againText) << script;
        EXPECT_EQ(peer->link0.stalledReplies(), ++stalls) << script;
        EXPECT_NE(frame->StatusBar().LinkText(), againText);
        ASSERT_EQ(peer->server.Command("echo"), "ok");
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RealLink, TheLossOfLinkZeroBringsTheExtendedLinkBackWithItsPassword)
{
    UserSettings().UseAutoConnect = 1;
    TheLoginCredentials().user = "alice";
    TheLoginCredentials().password = "s3cret";
    TheLoginSession().userName = "alice";
    TakeLoginCredentials();
    FrameLinks().extendedEnabled = true;
    peer->market.dsPassword = "s3cret";
    ASSERT_TRUE(ConnectMain());
    // Link 1 comes up through 6160 for link 1 and logs in with the password.
    PostMessage(frame->GetSafeHwnd(), kMsgHqLinkState, 0, 1);
    ASSERT_TRUE(SpinUntil([&] { return peer->market.dsLoggedIn; }));
    EXPECT_TRUE(TheHqLinkShell().extendedOnline);

    // Link 0 lost: 4044 takes link 1 down with it, the loss brings both back.
    peer->market.dsLoggedIn = false;
    FrameLinks().attempts = 0;
    ASSERT_EQ(peer->server.Command("close"), "ok");
    ASSERT_TRUE(SpinUntil([&] { return Shell().online && FrameLinks().attempts == 1 && peer->market.dsLoggedIn; }))
        << Shell().online << FrameLinks().attempts << peer->market.dsLoggedIn << TheHqLinkShell().extendedOnline
        << FrameLinks().state[1] << peer->link1.IsConnected();
    EXPECT_TRUE(TheHqLinkShell().extendedOnline);

    // A refused extended login drops link 1 without a message.
    peer->market.refuseDsLogin = true;
    peer->link1.Disconnect();
    TheHqLinkShell().extendedOnline = false;
    SendMessage(frame->GetSafeHwnd(), kMsgHqLinkState, 0, 1);
    EXPECT_EQ(FrameLinks().state[1], 1);
    // Connected (state 0), then dropped by the refusal.
    ASSERT_TRUE(SpinUntil([&] { return FrameLinks().state[1] == 0 && !peer->link1.IsConnected(); }))
        << FrameLinks().state[1] << peer->link1.IsConnected() << TheHqLinkShell().extendedOnline << peer->market.dsLoggedIn;
    EXPECT_FALSE(TheHqLinkShell().extendedOnline);
    EXPECT_FALSE(peer->market.dsLoggedIn);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RealLink, ALossWhileTheServerPreparesItsDayWaitsFiveMinutes)
{
    UserSettings().UseAutoConnect = 1;
    frame->show();
    ASSERT_TRUE(ConnectMain());
    TableState().notCurrent = true; // yesterday's tables
    frame->marketMinute = [] { return 9 * 60; };
    std::vector<std::string> notices;
    qortest::TestDesktop().linkLossNotice = [&](const char* text) { notices.emplace_back(text); };
    FrameLinks().attempts = 0;
    ASSERT_EQ(peer->server.Command("close"), "ok");
    ASSERT_TRUE(SpinUntil([&] { return frame->TimerRunning(11); }));
    EXPECT_EQ(notices, std::vector<std::string>{kHqPreOpenLostText});
    QApplication::processEvents();
    EXPECT_FALSE(Shell().online); // no attempt until the timer
    EXPECT_EQ(FrameLinks().attempts, 0);
    TableState().notCurrent = false;
}

TEST_F(RealLink, TheLadderAgainstADeadPortRunsThroughTimerFive)
{
    ASSERT_TRUE(ConnectMain());
    peer->link0.Disconnect();
    Shell().online = false;
    // Nobody listens there any more.
    const uint16_t port = peer->server.port();
    peer->server.Stop();
    peer->link0.SetHost("127.0.0.1", port);
    int relogins = 0;
    frame->autoRelogin = [&] { ++relogins; };
    FrameLinks().attempts = 0;
    // The transcript of six losses: a connect that fails arrives as a failed
    // 2334 (state 2); the next timer-5 tick posts 6160 again.
    std::vector<std::string> transcript;
    PostMessage(frame->GetSafeHwnd(), kMsgHqLinkState, 0, 0);
    for (int event = 1; event <= 6; ++event) {
        ASSERT_TRUE(SpinUntil([&] { return FrameLinks().attempts == event; })) << event;
        if (event == 5) {
            transcript.push_back("5: offline, state " + std::to_string(FrameLinks().state[0]));
            // The frame stays offline: timer 5 has nothing to retry.
            frame->OnLinkTimer();
            QApplication::processEvents();
            EXPECT_EQ(FrameLinks().attempts, 5);
            PostMessage(frame->GetSafeHwnd(), kMsgHqLinkState, 0, 0); // a new loss report
            continue;
        }
        ASSERT_TRUE(SpinUntil([] { return FrameLinks().state[0] == 2; })) << event;
        transcript.push_back(std::to_string(event) + ": connect failed, state 2");
        if (event < 6)
            frame->OnLinkTimer();
    }
    const std::vector<std::string> want = {"1: connect failed, state 2", "2: connect failed, state 2",
                                           "3: connect failed, state 2", "4: connect failed, state 2",
                                           "5: offline, state 0", "6: connect failed, state 2"};
    EXPECT_EQ(transcript, want);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(relogins, 0);
}

TEST_F(RealLink, TheConnectCommandLogsInAgainAndReloadsTheSession)
{
    UserSettings().UseAutoConnect = 0;
    frame->show();
    ASSERT_TRUE(ConnectMain());
    int asked = 0, logins = 0;
    qortest::TestDesktop().askReconnect = [&](bool* again) {
        ++asked;
        *again = false;
        return true;
    };
    qortest::TestDesktop().reloginDialog = [&](int mode) {
        EXPECT_EQ(mode, 0);
        ++logins;
        TheHqLinkShell().reconnecting[0] = true;
        peer->link0.Connect();
        return SpinUntil([] { return Shell().online; }) ? IDOK : IDCANCEL;
    };
    FrameInfo().markers[5] = 3;
    ShellServiceCalls().clear();
    ASSERT_EQ(peer->server.Command("close"), "ok");
    // Asked once, then command 33297 runs the re-login.
    ASSERT_TRUE(SpinUntil([&] { return logins == 1; }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Shell().online);
    EXPECT_EQ(FrameInfo().markers[5], 0);
    EXPECT_EQ(std::count(ShellServiceCalls().begin(), ShellServiceCalls().end(), "ShowNewVersionPrompt"), 1);
    EXPECT_GT(StockStore()->GetStockCount(10), 0);

    // Online, the command does nothing unless CanUsedConnectEver is set.
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdConnectQuotes, 0);
    EXPECT_EQ(logins, 1);

    // A table that cannot be loaded ends the program without questions.
    Shell().online = false;
    qortest::TestDesktop().reloginDialog = [&](int) {
        ++logins;
        return IDOK;
    };
    DeleteFolderContents(plat::ToNativePath(AppGlobals().userFolder + "hq_cache\\").c_str());
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdConnectQuotes, 0);
    EXPECT_EQ(logins, 2);
    EXPECT_TRUE(Shell().quitWithoutQuestions);
    ASSERT_FALSE(boxes.empty());
    Shell().quitWithoutQuestions = false;

    // An exception in the dialog: its message, offline.
    Shell().online = false;
    qortest::TestDesktop().reloginDialog = [](int) -> int { throw std::runtime_error("dialog"); };
    boxes.clear();
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdConnectQuotes, 0);
    EXPECT_FALSE(Shell().online);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(RealLink, AHeartbeatAsksForTheServerMessagesOfActiveAlerts)
{
    ASSERT_TRUE(ConnectMain());
    FrameLinkState& s = FrameLinks();
    s.messageService = true;
    s.alertListLoaded = true;
    s.alerts = {{7, true}, {8, false}};
    s.highestMessage = 40;
    peer->market.newestMessage = 50;
    peer->market.lastMessage = 0; // no new notice
    HqServer().lastMessageNumber = 0;
    peer->market.messageAlerts = {7, 9};
    std::vector<int> hits;
    frame->serverMessageHits = [&](int n) { hits.push_back(n); };
    FrameClock().statusTicks = 1; // the next tick is the heartbeat
    frame->OnStatusTimer();
    ASSERT_TRUE(SpinUntil([&] { return !hits.empty(); }));
    EXPECT_EQ(hits, std::vector<int>{1});     // alert 9 is unknown
    EXPECT_EQ(s.highestMessage, 50u);         // raised by the known alert's record
    EXPECT_EQ(s.messages.Count(), 2);
}

TEST_F(RealLink, RefreshDialogsHoldWindowSlotThirteenWhileTheyRun)
{
    std::vector<std::pair<int, size_t>> runs;
    CountingTarget dialog;
    qortest::TestTools().refreshQuotes = [&](int mode, const std::vector<int16_t>& list, const void* record,
                                             QuoteReplyTargets& targets) {
        runs.emplace_back(mode, list.size());
        EXPECT_EQ(mode == 1, record != nullptr);
        const QuoteReplyRegistration held(targets, 13, &dialog);
        EXPECT_EQ(frame->replyTargets.Choose(0, TagOf(13), 7, true), &dialog);
        EXPECT_EQ(frame->replyTargets.At(13), &dialog);
    };
    int record = 3;
    SendMessage(frame->GetSafeHwnd(), kMsgRefreshRequest, reinterpret_cast<WPARAM>(&record), 0); // offline: nothing
    EXPECT_TRUE(runs.empty());
    Shell().online = true;
    QuoteRefresh().listCount = 4;
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, kCmdRefreshQuotes, 0);
    SendMessage(frame->GetSafeHwnd(), kMsgRefreshRequest, reinterpret_cast<WPARAM>(&record), 0);
    SendMessage(frame->GetSafeHwnd(), kMsgRefreshRequest, 0, 0); // no record: nothing
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], std::make_pair(0, size_t(4)));
    EXPECT_EQ(runs[1].first, 1);
    EXPECT_EQ(frame->replyTargets.At(13), nullptr);
    Shell().online = false;
}

} // namespace
