// Reconnection after repeated failures against the test gateway: the
// customer answers each failure box with a retry, the gateway refuses a few
// times and then takes the connection, and the relogin carries on in place.
// Every box of one run is shown from the same stack depth: the retries are
// a loop, not calls within calls.
#include <cstdint>
#include <set>

#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/link/PaneShows.h"
#include "tests/trading/link/login/LoginFixture.h"
#include "trading/link/transport/WtReconnect.h"

namespace {

using namespace logintest;

struct RecordingWindow : plat::Wnd {
    std::vector<UINT> messages;
    LRESULT OnMessage(UINT m, WPARAM, LPARAM) override
    {
        if (m == 0x5548 || m == 0x5558 || m == 0x5549)
            messages.push_back(m);
        return 0;
    }
};

// The box the customer answers: what it said, from how deep, and what to do
// at the refusal the gateway stops refusing.
struct BoxScript {
    int button = 2;
    int refusals = 3;
    std::vector<std::string> texts;
    std::vector<uintptr_t> depths;
    std::function<void()> stopRefusing;
};
BoxScript* g_script = nullptr;

int ScriptedBox(const char* text, const char*, int, int)
{
    volatile char marker = 0;
    BoxScript& s = *g_script;
    s.texts.push_back(text);
    const bool failure = std::string(text).find("与柜台系统连接异常") != std::string::npos;
    if (failure) {
        s.depths.push_back(reinterpret_cast<uintptr_t>(&marker));
        if (int(s.depths.size()) == s.refusals && s.stopRefusing)
            s.stopRefusing();
    }
    return s.button;
}

class ReconnectLoop : public Login {
protected:
    void SetUp() override
    {
        Login::SetUp();
        SetReconnectDelayMs(0);
        SetReconnectPaths(folder.winPath() + "V0002\\newmodem.ini", false);
        g_formQueryBusy = 0;
    }
    void TearDown() override
    {
        g_script = nullptr;
        g_linkState.reconnecting = 0;
        g_linkState.randomHostMode = 0;
        SetWtReconnectReplyHandler(nullptr);
        CWtConnection* made = g_linkState.connection;
        if (made && made != conn.get()) {
            SetCurrentWtConnection(nullptr);
            delete made;
        }
        Login::TearDown();
    }
    // Logs in, then leaves the link to the reconnection, as after login.
    void LogInAndHandOver()
    {
        ASSERT_TRUE(Run(gw::LoginScript {}));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
        pane.Show(form);
        g_linkState.mainFrame = frame;
        conn.release(); // the reconnection owns the connection from here
    }
    void SetHosts(std::initializer_list<uint16_t> ports)
    {
        WtHostTable hosts {};
        hosts.count = int(ports.size());
        int i = 0;
        for (uint16_t p : ports) {
            std::strcpy(hosts.addresses[i], "127.0.0.1");
            hosts.ports[i++] = p;
        }
        SetHostLists(hosts, hosts, WtProxySettings {});
    }
    RecordingWindow frame;
    RecordingWindow form;
    linktest::PaneShows pane;
};

TEST_F(ReconnectLoop, RefusedSeveralTimesThenAcceptedRelogsInPlace)
{
    struct Case {
        const char* name;
        bool random;     // random hosts, retry with "重新连接" (4)
        bool atOnce;     // the socket layer refuses at once (port 0), not the gateway later
        int refusals;
        const char* reason;
    } cases[] = {
        {"gateway down, then up", false, false, 3, "无法连接到交易网关!"},
        {"refused at once, then reachable", false, true, 4, "不能连接到交易网关!"},
        {"random hosts refused at once, then one reachable", true, true, 3, "重新登录失败!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's gateway (started again by the first case).
        ASSERT_NO_FATAL_FAILURE(LogInAndHandOver());
        const uint16_t port = gateway.Port();
        const int logins = gateway.RequestsSeen(1650);

        BoxScript script;
        script.refusals = c.refusals;
        script.button = c.random ? 4 : 2;
        g_script = &script;
        qortest::AnswerTradeBoxes(&ScriptedBox);
        if (c.atOnce) {
            if (c.random)
                SetHosts({0, 0, 0});
            else
                SetHosts({0});
            // The customer's retry after the last refusal finds the gateway.
            script.stopRefusing = [&] { g_hostTable.ports[c.random ? 1 : 0] = port; };
        } else {
            SetHosts({port});
            gateway.DropConnections();
            gateway.Stop();
            script.stopRefusing = [&] {
                gw::LoginScript ls;
                gateway.SetLoginScript(ls);
                ASSERT_TRUE(gateway.Start(port));
            };
        }
        g_linkState.randomHostMode = c.random ? 1 : 0;
        g_linkState.reconnecting = 1;
        ReconnectAndRelogin(0);
        ASSERT_TRUE(SpinUntil([&] { return !form.messages.empty(); })) << script.texts.size();

        EXPECT_EQ(form.messages.back(), 0x5549u);
        EXPECT_TRUE(frame.messages.empty());
        EXPECT_EQ(g_linkState.reconnecting, 0);
        ASSERT_EQ(int(script.depths.size()), c.refusals);
        for (int i = 0; i < c.refusals; ++i) {
            EXPECT_NE(script.texts[size_t(i)].find(c.reason), std::string::npos) << script.texts[size_t(i)];
            // Every retry from the same depth.
            EXPECT_EQ(script.depths[size_t(i)], script.depths[0]) << i;
        }
        ASSERT_EQ(int(script.texts.size()), c.refusals + 1);
        EXPECT_NE(script.texts.back().find("系统尝试重新连接成功!"), std::string::npos);
        EXPECT_GE(gateway.RequestsSeen(1650), c.atOnce ? logins + 1 : 1); // the login only: nothing resent
        EXPECT_TRUE(g_linkCrypto.HasSessionKey());
        if (c.random) {
            EXPECT_EQ(g_hostTable.current, 1);
        }
        form.messages.clear();
        qortest::AnswerTradeBoxes(&CountBox);
        g_script = nullptr;
        g_linkState.randomHostMode = 0;
        CWtConnection* made = g_linkState.connection;
        SetCurrentWtConnection(nullptr);
        delete made;
        SetWtReconnectReplyHandler(nullptr);
        g_linkState.request = &request;
        g_linkState.loginDialog = window;
        ReleaseRequestSlot();
    }
}

TEST_F(ReconnectLoop, ExitAfterRefusalsEndsWithoutAnotherTry)
{
    ASSERT_NO_FATAL_FAILURE(LogInAndHandOver());
    BoxScript script;
    script.refusals = 100;
    g_script = &script;
    SetHosts({0});
    // Two retries ("自动重连"), then "重新登录": the frame starts a new login.
    qortest::AnswerTradeBoxes([](const char* text, const char* caption, int type, int icon) {
        const int b = ScriptedBox(text, caption, type, icon);
        return g_script->depths.size() >= 3 ? 4 : b;
    });
    g_linkState.reconnecting = 1;
    EXPECT_EQ(ReconnectAndRelogin(0), 0);
    EXPECT_EQ(script.depths.size(), 3u);
    EXPECT_EQ(std::set<uintptr_t>(script.depths.begin(), script.depths.end()).size(), 1u);
    ASSERT_TRUE(SpinUntil([&] { return !frame.messages.empty(); }));
    EXPECT_EQ(frame.messages, std::vector<UINT> {0x5558u});
    EXPECT_EQ(g_linkState.reconnecting, 0);
    EXPECT_EQ(gateway.Accepted(), 1); // only the login's connection
}

} // namespace
