// Reconnection of the trading link: the host tables of connect.cfg, the
// random cycle over untried hosts, and the in-place relogin after the
// gateway drops the connection.
#include <set>

#include "platform/ini/Profile.h"
#include "tests/support/AnsweringTradeBox.h"
#include "tests/support/ProxyPeers.h"
#include "tests/trading/link/PaneShows.h"
#include "tests/trading/link/login/LoginFixture.h"
#include "trading/link/transport/WtReconnect.h"

namespace {

using namespace logintest;

// Keeps the three end messages of a reconnection in order of arrival and ignores the rest, so that
// back() is the outcome a test asks about.
struct FrameWindow : plat::Wnd {
    std::vector<UINT> messages;
    LRESULT OnMessage(UINT m, WPARAM, LPARAM) override
    {
        if (m == 0x5548 || m == 0x5558 || m == 0x5549)
            messages.push_back(m);
        return 0;
    }
};

// The button the next box answers with. The tests use 2 to leave the system and 4 to log in again.
int g_button = 4;
int AnswerBox(const char* text, const char*, int, int)
{
    g_boxes.push_back(text);
    return g_button;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Reads connect.cfg through its edge cases. A count of 99 is cut to 50 and -4 becomes 0; a primary
// host of 5 among three hosts falls back to 0, while 49 is still the last valid index of 50. A
// SockType of 7 becomes 0, but a missing one is 2. The buse flag counts only together with
// HasVedIredu=1, which is why the second case expects 0.
TEST(HostLists, ReadBoundedFromConnectCfg)
{
    qortest::TempFolder dir;
    struct Case {
        const char* name;
        const char* cfg;
        int count;
        int current;
        int sockType;
        int buse;
    } cases[] = {
        {"no hosts", "[WTHOST]\nHostNum=0\n", 0, 0, 2, 0},
        {"three hosts, primary outside", "[WTHOST]\nHostNum=3\nPrimaryHost=5\nIPAddress02=10.0.0.2\nPort02=9000\n"
                                         "[PROXY]\nSockType=7\n[VEDIREDU]\nbuse=1\n",
         3, 0, 0, 0},
        {"count above the table", "[WTHOST]\nHostNum=99\nPrimaryHost=49\n[VEDIREDU]\nHasVedIredu=1\nbuse=1\n", 50, 49,
         2, 1},
        {"negative count", "[WTHOST]\nHostNum=-4\n", 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("connect.cfg", c.cfg);
        const std::string cfg = dir.winPath() + "connect.cfg";
        LoadHostLists(cfg.c_str());
        EXPECT_EQ(g_hostTable.count, c.count);
        EXPECT_EQ(g_sslHostTable.count, c.count);
        EXPECT_EQ(g_hostTable.current, c.current);
        EXPECT_EQ(g_proxySettings.sockType, c.sockType);
        EXPECT_EQ(g_proxySettings.buse, c.buse);
        // Just the second host has values in the file, and they land at index 1. The others show
        // the defaults: port 7708 in the plain table, 7789 in the SSL table, and an address of
        // asterisks.
        if (c.count == 3) {
            EXPECT_STREQ(g_hostTable.addresses[1], "10.0.0.2");
            EXPECT_EQ(g_hostTable.ports[1], 9000);
            EXPECT_EQ(g_hostTable.ports[0], 7708);
            EXPECT_EQ(g_sslHostTable.ports[2], 7789);
            EXPECT_STREQ(g_sslHostTable.addresses[0], "*.*.*.*");
        }
        if (c.count == 0) {
            EXPECT_EQ(PickRandomHost(0), -1); // nothing to divide by
        }
    }
    // A remembered index outside the table is host 0.
    dir.write("V0002/newmodem.ini", "[OTHER]\nWhichYYB=7\nWhichRELAY=2\n");
    // Three hosts allow the indexes 0 to 2, so the remembered 7 falls back to 0 and the 2 is kept.
    // The flag chooses the key: false reads WhichYYB, true reads WhichRELAY.
    dir.write("connect.cfg", "[WTHOST]\nHostNum=3\n");
    LoadHostLists((dir.winPath() + "connect.cfg").c_str());
    const std::string ini = dir.winPath() + "V0002\\newmodem.ini";
    EXPECT_EQ(RememberedHostIndex(ini.c_str(), false), 0);
    EXPECT_EQ(RememberedHostIndex(ini.c_str(), true), 2);
}

TEST(HostLists, RandomCycleTriesEachHostOnce)
{
    // The count alone is enough here, as the picks are indexes and nothing connects.
    WtHostTable hosts {};
    hosts.count = 3;
    SetHostLists(hosts, hosts, WtProxySettings {});
    for (int round = 0; round < 5; ++round) {
        // The argument 0 begins a new cycle and 1 goes on with the current one. A braced list is
        // evaluated from left to right, so the restart surely comes first. Three picks that fill
        // the set with 0, 1 and 2 cannot contain a repeat.
        std::set<int> seen = {PickRandomHost(0), PickRandomHost(1), PickRandomHost(1)};
        EXPECT_EQ(seen, (std::set<int> {0, 1, 2}));
        // With all hosts tried the cycle gives -1 and does not start over by itself; the 0 at the
        // top of the next round does that.
        EXPECT_EQ(PickRandomHost(1), -1);
    }
}

// Adds to the login fixture what a reconnection needs: two windows to hear its outcome, a box with
// a selectable answer and the path of the remembered host.
class Reconnect : public Login {
protected:
    void SetUp() override
    {
        // Has to run first: it installs its own box answer, which the next line replaces, and
        // resets the link state.
        Login::SetUp();
        qortest::AnswerTradeBoxes(&AnswerBox);
        g_button = 4;
        SetReconnectDelayMs(0);
        SetReconnectPaths(folder.winPath() + "V0002\\newmodem.ini", false);
        g_formQueryBusy = 0;
    }
    void TearDown() override
    {
        // The watch is switched off before any connection closes, so that taking the test down
        // does not itself start a reconnection.
        WatchLinkForClose(false);
        g_linkState.reconnecting = 0;
        SetWtReconnectReplyHandler(nullptr);
        // A connection the reconnection made is its own.
        CWtConnection* made = g_linkState.connection;
        // Tells the two owners apart. A connection still held by conn is freed in Login::TearDown
        // and must not be deleted here as well. After conn.release() the comparison is with null,
        // so whatever connection is current gets deleted here.
        if (made && made != conn.get()) {
            SetCurrentWtConnection(nullptr);
            delete made;
        }
        Login::TearDown();
    }
    // Hosts that refuse: ports bound by nobody listening.
    static uint16_t ClosedPort() { return proxytest::ClosedPort(); }
    FrameWindow frame;
    FrameWindow form;
    linktest::PaneShows pane;
};

// All three hosts refuse, so the random cycle has to use each of them once and then ask the user,
// and not go round again.
TEST_F(Reconnect, RandomHostsAllFailingEndInTheBox)
{
    WtHostTable hosts {};
    hosts.count = 3;
    for (int i = 0; i < 3; ++i) {
        std::strcpy(hosts.addresses[i], "127.0.0.1");
        hosts.ports[i] = ClosedPort();
    }
    SetHostLists(hosts, hosts, WtProxySettings {});
    g_linkState.randomHostMode = 1;
    g_linkState.mainFrame = frame;
    g_button = 2; // "退出系统"
    // Set by hand because the test calls ReconnectAndRelogin directly, without the watch noticing
    // a closed link. It must be back at 0 when the attempt is over.
    g_linkState.reconnecting = 1;
    ReconnectAndRelogin(0);
    ASSERT_TRUE(SpinUntil([&] { return !g_boxes.empty(); }));
    EXPECT_EQ(g_hostPick.tried, 3);
    // The order of the picks is random, so they are compared as a set; three different values also
    // prove that no host was tried twice.
    EXPECT_EQ((std::set<int> {g_hostPick.triedIndex[0], g_hostPick.triedIndex[1], g_hostPick.triedIndex[2]}),
              (std::set<int> {0, 1, 2}));
    EXPECT_TRUE(Contains(g_boxes.back(), "与柜台系统连接异常"));
    EXPECT_TRUE(Contains(g_boxes.back(), "重新登录失败!"));
    ASSERT_TRUE(SpinUntil([&] { return !frame.messages.empty(); }));
    // Button 2 sends 0x5548 to the main frame, where button 4 leads to 0x5558 in the last test of
    // this file.
    EXPECT_EQ(frame.messages.back(), 0x5548u);
    EXPECT_EQ(g_linkState.reconnecting, 0);
}

// A full login first, then the gateway drops the link. The reconnection must log in again without
// any dialog and tell the open form.
TEST_F(Reconnect, DroppedGatewayIsReloggedInPlace)
{
    ASSERT_TRUE(Run(gw::LoginScript {}));
    ASSERT_TRUE(login.Succeeded()) << Failure();
    WtHostTable hosts {};
    hosts.count = 1;
    std::strcpy(hosts.addresses[0], "127.0.0.1");
    hosts.ports[0] = gateway.Port();
    SetHostLists(hosts, hosts, WtProxySettings {});
    // The login dialog has closed; a form waits on the main frame.
    g_linkState.loginDialog = nullptr;
    pane.Show(form);
    g_linkState.mainFrame = frame;
    g_linkState.autoReconnectArmed = 1;
    g_linkState.autoReconnectAllowed = 1;
    conn.release(); // the reconnection owns the connection from here
    // Comes after the hosts, the windows and both reconnect flags are set, because from here on a
    // closed link starts the reconnection.
    WatchLinkForClose(true);
    g_boxes.clear();
    // The count so far is kept because the gateway goes on counting over the new connection.
    const int logins = gateway.RequestsSeen(1650);
    gateway.DropConnections();
    ASSERT_TRUE(SpinUntil([&] { return !form.messages.empty(); }));
    // The news goes to the form shown in the pane, so the form's list is checked and not the main
    // frame's.
    EXPECT_EQ(form.messages.back(), 0x5549u);
    EXPECT_EQ(g_linkState.reconnecting, 0);
    EXPECT_EQ(g_linkState.autoReconnectStarted, 0);
    // One connection for the first login and one for the reconnection, so it succeeded at the
    // first try.
    EXPECT_EQ(gateway.Accepted(), 2);
    EXPECT_EQ(gateway.RequestsSeen(1650), logins + 1); // the login only: nothing resent
    EXPECT_EQ(gateway.RequestsSeen(1466), 1);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(Contains(g_boxes[0], "系统尝试重新连接成功!"));
    // The new session carries orders enciphered.
    OrderWindow orders;
    // The order shows that the session is usable after the relogin: its reply must come back with
    // tag 804 while a session key is in place.
    ReleaseRequestSlot();
    ASSERT_EQ(request.SendOrder(orders, OrderTicket {"000001", 0, "0000000000", 10.5f, 100, 0, 0, ""}, 3), 1);
    ASSERT_TRUE(SpinUntil([&] { return orders.replies > 0; }));
    EXPECT_EQ(+ReadReplyHeader(g_linkState.lastReplyHeader).answerTag, 804);
    EXPECT_TRUE(g_linkCrypto.HasSessionKey());
}

// Here the link itself comes up, but the relay does not know the branch, so the relogin cannot go
// on and the box asks what to do.
TEST_F(Reconnect, RelayWithoutTheBranchAsksTheUser)
{
    gateway.SetLoginScript(gw::LoginScript {});
    WtHostTable hosts {};
    hosts.count = 1;
    std::strcpy(hosts.addresses[0], "127.0.0.1");
    hosts.ports[0] = gateway.Port();
    SetHostLists(hosts, hosts, WtProxySettings {});
    SetReconnectPaths(folder.winPath() + "V0002\\newmodem.ini", true);
    // Replaces the "0001" from SetUp with a branch the gateway does not offer.
    g_wtSession.branchCode = "9999";
    g_linkState.loginDialog = nullptr;
    g_linkState.mainFrame = frame;
    g_button = 4; // "重新登录": the main frame starts a new login
    g_linkState.reconnecting = 1;
    // The 1 tells that the attempt is under way; its outcome comes later as a message, hence the
    // wait that follows.
    ASSERT_EQ(ReconnectAndRelogin(0), 1);
    ASSERT_TRUE(SpinUntil([&] { return !frame.messages.empty(); }));
    EXPECT_EQ(frame.messages.back(), 0x5558u);
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_TRUE(Contains(g_boxes.back(), "没有找到所选营业部"));
    // No request 1461 may go out, as the attempt ends once the branch is not found.
    EXPECT_EQ(gateway.RequestsSeen(1461), 0);
}

} // namespace
