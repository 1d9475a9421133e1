/*
 * Drives one complete login against a gateway running in the test process, without the real
 * dialog. A test fills a script and calls Run, which hands it to the gateway, opens a connection
 * and starts the login; replies then arrive as window messages at LoginWindow, which passes them
 * on to the login object, and the login reports back through Reports. Much of the state is global
 * (link state, session, relay configuration, dictionary), so SetUp resets it before the gateway
 * starts. Message delivery depends on the Qt event loop, so waiting must go through SpinUntil. A
 * test that runs more than one login has to clear the current connection and reset conn between
 * runs.
 */
#pragma once
// The login fixture: the test gateway over real TCP, the request object, a
// login dialog stand-in that feeds the login its answers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "outside/ordicom/Ordicom.h"
#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"
#include "tests/peers/trading_gateway/TradingGateway.h"
#include "tests/support/AnsweringTradeBox.h"
#include "tests/support/TempFolder.h"
#include "trading/link/login/LoginSupport.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtSession.h"

namespace logintest {

// Waits for a condition while keeping messages flowing: each round handles events for up to 10 ms,
// then sleeps 1 ms. The condition is tested before the clock, so one that already holds returns
// true even with ms at 0. False means the time ran out.
template <class F> inline bool SpinUntil(F done, int ms = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Texts of the boxes shown, oldest first. Being inline, the list is one object for all test files
// that include this header.
inline std::vector<std::string> g_boxes;
inline int CountBox(const char* text, const char*, int, int)
{
    g_boxes.push_back(text);
    return 1;
}

// Takes the place of the login dialog as the target of link messages. Until SetUp sets login,
// replies and timer messages are ignored.
struct LoginWindow : plat::Wnd {
    CWtLogin* login = nullptr;
    int errorReplies = 0;
    LRESULT OnMessage(UINT m, WPARAM w, LPARAM) override
    {
        if (m == 0x5537 && login)
            login->OnReply();
        if (m == 0x5549)
            ++errorReplies;
        // Timer 64 is the reply timer; other timers must not end the login.
        if (m == WM_TIMER && w == 64 && login)
            login->OnReplyTimeout();
        return 0;
    }
};

// A form that sends an order: it counts replies and leaves their content in the link state's reply
// header and the request's buffer.
struct OrderWindow : plat::Wnd {
    int replies = 0;
    LRESULT OnMessage(UINT m, WPARAM, LPARAM) override
    {
        if (m == 0x5537)
            ++replies;
        return 0;
    }
};

class Login : public ::testing::Test {
protected:
    // The order matters: the local key is created before the passwords are enciphered with it, the
    // account is added before the gateway starts, and the inputs are handed over last, when they
    // are complete.
    void SetUp() override
    {
        g_wtRoute = WtRouteSettings {};
        g_linkState = WtLinkState {};
        g_wtSession.relayMode = 0;
        g_wtSession.brokerId = 0;
        g_wtSession.branchCode = "0001";
        g_wtSession.ClearShareholders();
        g_relayConfig = RelayConfigInfo {};
        g_wtDict = CWtDict {};
        ASSERT_TRUE(request.AllocBuffers());
        g_linkState.request = &request;
        g_linkState.loginDialog = window;
        window.login = &login;
        qortest::AnswerTradeBoxes(&CountBox);
        g_boxes.clear();
        g_linkCrypto.Reset();
        g_localCrypto.CreateLocalKey();
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        gateway.AddAccount(a);
        ASSERT_TRUE(gateway.Start(0));
        CWtLogin::Inputs in;
        in.accountType = 8;
        in.account = "1001";
        // The length is given without the terminating zero: 6 for "123456".
        g_localCrypto.EncryptRecord(in.tradePassword, "123456", 6);
        g_localCrypto.EncryptRecord(in.authPassword, "", 0);
        in.folder = folder.winPath();
        login.SetInputs(in);
    }
    void TearDown() override
    {
        // The current connection is cleared before conn frees it, and the gateway stops after its
        // client is gone. The link state is reset last because it still points at the request and
        // the window, both members of this fixture.
        SetCurrentWtConnection(nullptr);
        conn.reset();
        gateway.Stop();
        qortest::AnswerTradeBoxes(nullptr);
        g_linkState = WtLinkState {};
    }

    // Connects to the gateway and waits until the route is settled. The port is asked for after
    // Start because the gateway was started with port 0, which lets the system choose a free one.
    void Open()
    {
        conn = std::make_unique<CWtConnection>();
        conn->SetTarget("127.0.0.1", gateway.Port());
        SetCurrentWtConnection(conn.get());
        ASSERT_TRUE(conn->Connect());
        // Any value other than 0 ends the wait, so a failed route shows up in the next check at
        // once and not as a timeout.
        ASSERT_TRUE(SpinUntil([&] { return conn->RouteState() != 0; }));
        ASSERT_EQ(conn->RouteState(), 1);
    }
    // Runs one login; true when it ended (either way) in time.
    bool Run(const gw::LoginScript& script)
    {
        gateway.SetLoginScript(script);
        Open();
        // A login that cannot start has ended too. True from Run therefore says nothing about
        // success; ask login.Succeeded() or Failure().
        if (!login.Start())
            return true;
        return SpinUntil([&] { return login.Ended(); });
    }
    // The latest failure text, or an empty string if there was none. Older texts stay in the list
    // until a test clears it.
    std::string Failure() const { return failures.empty() ? std::string() : failures.back(); }

    qortest::TempFolder folder;
    gw::TradingGateway gateway;
    CWtRequest request;
    // The dialog as the tests stand in for it: the texts recorded, the bank
    // chosen by bankChoice.
    struct Reports final : WtLoginReports {
        // Keeps a reference to the fixture and touches nothing in it yet: statuses and failures
        // are declared later and are not constructed at this point.
        explicit Reports(Login& t) : t(t) {}
        void ReportStatus(const char* text) override { t.statuses.push_back(text); }
        void ReportFailure(const char* text, bool) override { t.failures.push_back(text); }
        void ReportSuccess() override {}
        int AskBank(const BankTable&) override { return t.bankChoice; }
        void ReportSecurityAnswer(int, int, bool) override {}
        Login& t;
    };
    // Must stay declared before login, which takes it by reference in its constructor.
    Reports reports {*this};
    CWtLogin login {reports};
    LoginWindow window;
    std::unique_ptr<CWtConnection> conn;
    std::vector<std::string> statuses;
    std::vector<std::string> failures;
    // The answer AskBank gives; -1 stands for closing the question without a choice.
    int bankChoice = 0;
};

} // namespace logintest
