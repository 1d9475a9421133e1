// The settings dialog's proxy test through the proxies people run, in
// front of the test quote server, each started on a free loopback port.
#include "tests/terminal/linkdlg/hosts/ConnsetSupport.h"

#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/support/ProxyPeers.h"

#include "shared/proxy/ProxySettings.h"
#include "terminal/link/hosts/CommSettings.h"
#include "terminal/linkdlg/hosts/CommSettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>

using namespace connset;
using namespace proxytest;

namespace {

// Cases must use these two constants and not equal literals: Run picks the expected icon by
// comparing the pointer with kPassed.
const char* kPassed = "测试结果:通过代理连接成功.";
const char* kFailed = "测试结果:通过代理不能连接到当前行情主站.";

// One run of the dialog's test: what is entered in it and the text it must report. The relay flag
// comes last with a default, so cases that do not use it can leave it out.
struct Case {
    const char* what;
    bool useProxy;
    int radio; // 1456 SOCKS4, 1457 SOCKS5, 1458 HTTP
    std::string address;
    int proxyPort;
    std::string user, password;
    int host; // combo row of the quote host tested
    const char* result;
    bool relay = false; // through the configured relay
};

// The configuration gives the dialog three quote hosts, which the cases choose by combo row: 0 is
// the quote server, 1 an echo server that listens but serves as the forbidden target, 2 a port
// with no listener. Run enters each case in a dialog, starts the test and checks the one message
// box it leaves.
class ProxyCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are global and the dialog works on them, so they are reset both before and
        // after each test.
        TheProxySettings() = ProxySettings{};
        // Port 0 lets the system pick a free port; the configuration written below needs the real
        // number, so the server starts first.
        ASSERT_TRUE(quote.Start(0));
        other = std::make_unique<EchoServer>();
        f.WriteProgram("connect.cfg", HostSection("HQHOST", {quote.port(), other->port(), ClosedPort()}));
    }
    void TearDown() override { TheProxySettings() = ProxySettings{}; }

    void Run(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            // A new dialog for each case keeps entries of the previous one from leaking in.
            CCommSettingsDlg d;
            // Refusals come at once; the waits only bound a busy machine.
            d.proxyTimings.directConnectMs = 10000;
            d.proxyTimings.proxyConnectMs = 10000;
            d.proxyTimings.replyWaitMs = 10000;
            d.proxyTimings.failurePauseMs = 0;
            d.OnInitDialog();
            d.show();
            d.CheckDlgButton(1820, c.relay ? BST_CHECKED : BST_UNCHECKED);
            // A click toggles the box, so this relies on it starting clear, as it does with the
            // proxy settings reset. Unlike setting the state, it also runs whatever the dialog has
            // connected to the click.
            if (c.useProxy)
                qobject_cast<QCheckBox*>(d.item(1455))->click();
            qobject_cast<QRadioButton*>(d.item(c.radio))->click();
            d.SetDlgItemText(1466, c.address.c_str());
            d.SetDlgItemText(1459, std::to_string(c.proxyPort).c_str());
            d.SetDlgItemText(1460, c.user.c_str());
            d.SetDlgItemText(1461, c.password.c_str());
            qobject_cast<QComboBox*>(d.item(1450))->setCurrentIndex(c.host);
            // Cleared after the set-up, so that the count below holds the result box alone.
            f.boxes.clear();
            d.OnTestProxy();
            // OnTestProxy returns after the result has been reported, so no waiting is needed. A
            // failure here leaves Run at once and skips the remaining cases.
            ASSERT_EQ(f.boxes.size(), 1u) << c.what;
            EXPECT_EQ(f.boxes[0].text, Shown(c.result)) << c.what;
            // The type also carries the button flags, so the icon bits are masked out first.
            EXPECT_EQ(f.boxes[0].type & MB_ICONMASK, c.result == kPassed ? MB_ICONINFORMATION : MB_ICONWARNING)
                << c.what;
        }
        // A test changes nothing stored.
        EXPECT_FALSE(f.tmp().exists("user/usercomm.ini"));
        EXPECT_EQ(TheProxySettings().hasProxy, 0);
    }

    Folders f;
    quotesrv::QuoteServer quote;
    std::unique_ptr<EchoServer> other;
};

} // namespace

TEST_F(ProxyCheck, DirectAndUnreachable)
{
    // Every failure is expected to give the same text, whichever end could not be reached. The
    // empty address is tried against host 0, which does answer directly: a silent fallback to a
    // direct connection would pass and so be caught.
    Run({
        {"direct to the quote host", false, 1458, "", 80, "", "", 0, kPassed},
        {"direct to a closed port", false, 1458, "", 80, "", "", 2, kFailed},
        {"proxy on a closed port", true, 1457, "127.0.0.1", ClosedPort(), "", "", 0, kFailed},
        {"proxy name that does not resolve", true, 1457, UnresolvableName(), 1080, "", "", 0, kFailed},
        {"proxy address left empty", true, 1458, "", 8080, "", "", 0, kFailed},
    });
}

TEST_F(ProxyCheck, ThroughDante)
{
    // Declared before the proxy object and so destroyed after it: the folder with the proxy's
    // files outlives the proxy.
    qortest::TempFolder tmp;
    uint16_t port = FreePort();
    ProxyProcess dante;
    std::string why;
    // The echo server's port is the one the proxy is told to block, which makes combo row 1 the
    // blocked target.
    ASSERT_TRUE(StartDante(dante, tmp.path() / "dante", port, other->port(), &why)) << why;
    Run({
        {"socks4", true, 1456, "127.0.0.1", port, "", "", 0, kPassed},
        {"socks5", true, 1457, "127.0.0.1", port, "", "", 0, kPassed},
        {"socks5, blanks around the address", true, 1457, "  127.0.0.1 ", port, "", "", 0, kPassed},
        {"socks4, blocked target", true, 1456, "127.0.0.1", port, "", "", 1, kFailed},
        {"socks5, closed target", true, 1457, "127.0.0.1", port, "", "", 2, kFailed},
    });
}

TEST_F(ProxyCheck, ThroughMicrosocksWithItsPassword)
{
    qortest::TempFolder tmp;
    uint16_t port = FreePort();
    ProxyProcess socks;
    std::string why;
    ASSERT_TRUE(StartMicrosocks(socks, tmp.path() / "ms", port, "trader", "s3cret", &why)) << why;
    // SOCKS4 has no password field, so the cases all use SOCKS5. Leaving out the user must fail
    // just like a wrong password.
    Run({
        {"right password", true, 1457, "127.0.0.1", port, "trader", "s3cret", 0, kPassed},
        {"wrong password", true, 1457, "127.0.0.1", port, "trader", "nope", 0, kFailed},
        {"no user", true, 1457, "127.0.0.1", port, "", "", 0, kFailed},
    });
}

TEST_F(ProxyCheck, ThroughTinyproxyAndSquid)
{
    qortest::TempFolder tmp;
    uint16_t tiny = FreePort(), squidOpen = FreePort(), squidGuarded = FreePort();
    ProxyProcess t, open, guarded;
    std::string why;
    // This proxy may connect to the quote server's port and no other; both the forbidden target
    // here and the relay case further down depend on that.
    ASSERT_TRUE(StartTinyproxy(t, tmp.path() / "tp", tiny, quote.port(), "trader", "s3cret", &why)) << why;
    ASSERT_TRUE(StartSquid(open, tmp.path() / "sq1", squidOpen, quote.port(), "", &why)) << why;
    // "s3cret" as an Apache MD5 hash.
    ASSERT_TRUE(StartSquid(guarded, tmp.path() / "sq2", squidGuarded, quote.port(),
                           "trader:$apr1$qorsalt1$iZkKldBysrEyqZuTHRcXl/", &why))
        << why;
    // The two squid instances differ in whether they ask for credentials, so the same empty user
    // passes on one and is refused with status 407 on the other.
    Run({
        {"tinyproxy, right credentials", true, 1458, "127.0.0.1", tiny, "trader", "s3cret", 0, kPassed},
        {"tinyproxy, wrong password", true, 1458, "127.0.0.1", tiny, "trader", "nope", 0, kFailed},
        {"tinyproxy, port not allowed", true, 1458, "127.0.0.1", tiny, "trader", "s3cret", 1, kFailed},
        {"squid, no credentials needed", true, 1458, "127.0.0.1", squidOpen, "", "", 0, kPassed},
        {"squid, right credentials", true, 1458, "127.0.0.1", squidGuarded, "trader", "s3cret", 0, kPassed},
        {"squid, no credentials (407)", true, 1458, "127.0.0.1", squidGuarded, "", "", 0, kFailed},
    });

    // The relay is itself a tunnel server: the dialog's relay switch takes
    // the test through it, alone or behind the proxy.
    ProxySettings& g = TheProxySettings();
    g.relayCount = 1;
    std::snprintf(g.relayAddress[0], sizeof g.relayAddress[0], "127.0.0.1");
    // The open squid plays the relay, since it accepts tunnel requests without credentials.
    g.relayPort[0] = squidOpen;
    // In the second case the same proxy and credentials reached host 0 above. With the relay on,
    // the proxy is asked for the relay's port instead, which it does not allow, so the failure
    // shows that the relay is reached through the proxy.
    Run({
        {"relay alone", false, 1458, "", 80, "", "", 0, kPassed, true},
        {"relay behind a proxy that refuses its port", true, 1458, "127.0.0.1", tiny, "trader", "s3cret", 0, kFailed, true},
        {"relay switched off", false, 1458, "", 80, "", "", 2, kFailed, false},
    });
    // Nothing listens on the new port. The quote host itself is up, so a test that bypassed the
    // missing relay would pass and be caught.
    g.relayPort[0] = FreePort();
    Run({{"relay that is not there", false, 1458, "", 80, "", "", 0, kFailed, true}});
}
