// Every route through the proxies people run, over loopback: each test
// starts its proxies on free ports with their own configuration and stops
// them afterwards.
#include "tests/support/ProxyPeers.h"
#include "tests/shared/proxy/ProxyTestUtil.h"

#include "platform/net/AsyncSocket.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace proxytest;

namespace {

// The servers' first bytes, 13 in all. A leftover byte of a proxy's answer, or one byte read too
// many during the handshake, would shift them and fail the comparison.
const std::string kGreeting = "QOR-HELLO 1\r\n";

// A tunnel is good when the server's first bytes arrive whole and first,
// and bytes then go both ways.
void ExpectTunnel(SOCKET s, const std::string& what)
{
    EXPECT_EQ(ReadN(s, kGreeting.size()), kGreeting) << what;
    // The length is given because the text starts with a zero byte, where the constructor would
    // otherwise stop. Zero, CR LF and 0xFF show that nothing on the route handles the stream as
    // text.
    const std::string payload("\x00\x01quote\r\n\xff", 10);
    EXPECT_EQ(RoundTrip(s, payload), payload) << what;
}

struct Case {
    const char* what;
    ProxySettings settings;
    std::string host;
    int port;
    const char* error; // nullptr: the route opens
};

// Dials the cases in order, each on a new socket that the Outcome closes at the end of its pass. A
// failed ASSERT leaves this function but not the calling test, so the remaining cases are skipped
// while the test carries on after the call.
void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        Outcome o = Dial(c.settings, c.host, c.port);
        if (!c.error) {
            // This has to be an ASSERT: without a tunnel, ExpectTunnel would read from an invalid
            // socket.
            ASSERT_EQ(o.ok, 1) << c.what << ": " << o.error;
            EXPECT_EQ(o.error, "") << c.what;
            ExpectTunnel(o.s, c.what);
        } else {
            EXPECT_EQ(o.ok, 0) << c.what;
            // A refused route must not hand a half-open socket to the caller.
            EXPECT_EQ(o.s, INVALID_SOCKET) << c.what;
            EXPECT_EQ(o.error, c.error) << c.what;
        }
    }
}

// The link's proxy handshake on a socket connected to the proxy.
std::string LinkHandshake(const ProxySettings& s, const std::string& host, int port, SOCKET* out)
{
    *out = plat::net::ConnectTcp("127.0.0.1", uint16_t(s.proxyPort), 5000);
    // Here there is no socket to hand out. After a failed handshake, by contrast, the socket stays
    // open in *out, and the caller closes it just as after a success.
    if (*out == INVALID_SOCKET)
        return "no connect";
    std::string status;
    if (!QuoteLinkProxyHandshake(*out, s, host.c_str(), port, &status, 5000))
        return status;
    return "";
}

// The refusal text of ConnectThroughProxy; the link's handshake words the same refusal
// differently, hence the second constant. Both are compared in full.
const char* kRefusedRealProxyTest = "通过代理连接主站不成功!";
const char* kLinkRefused = "通过代理连接行情主站不成功!";

} // namespace

TEST(RealProxy, DanteCarriesSocks4AndSocks5AndRefusesBlockedTargets)
{
    // Locals are destroyed in reverse order, so the proxy goes first, then the echo servers it
    // connects to, and last the folder it was started in.
    qortest::TempFolder tmp;
    EchoServer echo(kGreeting);
    // This is a live server like echo, so a failure to reach it comes from the proxy's rule and
    // not from a dead port.
    EchoServer blocked(kGreeting);
    uint16_t port = FreePort();
    ProxyProcess dante;
    std::string why;
    ASSERT_TRUE(StartDante(dante, tmp.path() / "dante", port, blocked.port(), &why)) << why;

    // A SOCKS4 request holds an IPv4 address, so a name has to be resolved on this side first, and
    // one that does not resolve fails with a text of its own. SOCKS5 can pass the name on to the
    // proxy.
    RunCases({
        {"socks4 to a dotted host", Route(1, kProxySocks4, port), "127.0.0.1", echo.port(), nullptr},
        {"socks4 to a name resolved here", Route(1, kProxySocks4, port), "localhost", echo.port(), nullptr},
        {"socks5 to a dotted host", Route(1, kProxySocks5, port), "127.0.0.1", echo.port(), nullptr},
        {"socks5 to a name (address type 3)", Route(1, kProxySocks5, port), "localhost", echo.port(), nullptr},
        {"socks4 blocked target", Route(1, kProxySocks4, port), "127.0.0.1", blocked.port(), kRefusedRealProxyTest},
        {"socks5 blocked target", Route(1, kProxySocks5, port), "127.0.0.1", blocked.port(), kRefusedRealProxyTest},
        {"socks4 name without address", Route(1, kProxySocks4, port), UnresolvableName(), echo.port(), "代理失败!"},
    });

    // The link's exact-length reads leave the quote stream whole.
    for (int type : {kProxySocks4, kProxySocks5}) {
        SOCKET s = INVALID_SOCKET;
        EXPECT_EQ(LinkHandshake(Route(1, type, port), "127.0.0.1", echo.port(), &s), "") << type;
        ExpectTunnel(s, "link through dante");
        // LinkHandshake overwrites s on its next call, so the socket must be closed before that or
        // it would leak.
        plat::net::CloseSocket(s);
        EXPECT_EQ(LinkHandshake(Route(1, type, port), "127.0.0.1", blocked.port(), &s), kLinkRefused) << type;
        plat::net::CloseSocket(s);
    }
}

TEST(RealProxy, MicrosocksChecksUserAndPassword)
{
    qortest::TempFolder tmp;
    EchoServer echo(kGreeting);
    uint16_t port = FreePort();
    ProxyProcess socks;
    std::string why;
    ASSERT_TRUE(StartMicrosocks(socks, tmp.path() / "ms", port, "trader", "s3cret", &why)) << why;

    // Dial gives the same general refusal for a wrong password, an empty user and no user at all.
    // The route is built after the start because the start may have moved the proxy to another
    // port.
    RunCases({
        {"right password", Route(1, kProxySocks5, port, "trader", "s3cret"), "127.0.0.1", echo.port(), nullptr},
        {"right password, named host", Route(1, kProxySocks5, port, "trader", "s3cret"), "localhost", echo.port(),
         nullptr},
        {"wrong password", Route(1, kProxySocks5, port, "trader", "nope"), "127.0.0.1", echo.port(), kRefusedRealProxyTest},
        {"empty user with a password", Route(1, kProxySocks5, port, "", "s3cret"), "127.0.0.1", echo.port(),
         kRefusedRealProxyTest},
        {"no user at all", Route(1, kProxySocks5, port), "127.0.0.1", echo.port(), kRefusedRealProxyTest},
    });

    SOCKET s = INVALID_SOCKET;
    EXPECT_EQ(LinkHandshake(Route(1, kProxySocks5, port, "trader", "s3cret"), "127.0.0.1", echo.port(), &s), "");
    ExpectTunnel(s, "link through microsocks");
    plat::net::CloseSocket(s);
    // Unlike Dial, the link reports a failed login with its own text, so a user can tell wrong
    // credentials from a refused target.
    EXPECT_EQ(LinkHandshake(Route(1, kProxySocks5, port, "trader", "nope"), "127.0.0.1", echo.port(), &s),
              "代理服务器用户验证不成功!");
    plat::net::CloseSocket(s);
}

TEST(RealProxy, TinyproxyTunnelsWithAndWithoutBasicCredentials)
{
    qortest::TempFolder tmp;
    EchoServer echo(kGreeting);
    // It listens and greets just like echo, but the proxies are started with echo's port as the
    // permitted one, so being turned away here is the proxy's decision.
    EchoServer other(kGreeting);
    uint16_t open = FreePort();
    uint16_t guarded = FreePort();
    ProxyProcess plain, auth;
    std::string why;
    // Empty user and password start the proxy without a login; the second one asks for
    // credentials. Running both side by side lets one table cover the two setups.
    ASSERT_TRUE(StartTinyproxy(plain, tmp.path() / "tp1", open, echo.port(), "", "", &why)) << why;
    ASSERT_TRUE(StartTinyproxy(auth, tmp.path() / "tp2", guarded, echo.port(), "trader", "s3cret", &why)) << why;

    // Tinyproxy's answer carries an extra header line: the stream after it
    // must stay whole.
    RunCases({
        {"no credentials", Route(1, kProxyHttp, open), "127.0.0.1", echo.port(), nullptr},
        {"any other type is HTTP", Route(1, 7, open), "127.0.0.1", echo.port(), nullptr},
        {"port not allowed (403)", Route(1, kProxyHttp, open), "127.0.0.1", other.port(), kRefusedRealProxyTest},
        {"right credentials", Route(1, kProxyHttp, guarded, "trader", "s3cret"), "127.0.0.1", echo.port(), nullptr},
        {"wrong password (407)", Route(1, kProxyHttp, guarded, "trader", "nope"), "127.0.0.1", echo.port(),
         kRefusedRealProxyTest},
        {"no credentials (407)", Route(1, kProxyHttp, guarded), "127.0.0.1", echo.port(), kRefusedRealProxyTest},
        {"password without user sends none (407)", Route(1, kProxyHttp, guarded, "", "s3cret"), "127.0.0.1",
         echo.port(), kRefusedRealProxyTest},
    });

    SOCKET s = INVALID_SOCKET;
    EXPECT_EQ(LinkHandshake(Route(1, kProxyHttp, open), "127.0.0.1", echo.port(), &s), "");
    ExpectTunnel(s, "link through tinyproxy");
    plat::net::CloseSocket(s);
    EXPECT_EQ(LinkHandshake(Route(1, kProxyHttp, guarded, "trader", "s3cret"), "127.0.0.1", echo.port(), &s), "");
    ExpectTunnel(s, "link through tinyproxy with credentials");
    plat::net::CloseSocket(s);
    // Even where no login is asked for, the link must notice that the CONNECT was refused instead
    // of taking the proxy's error answer for the start of the quote stream.
    EXPECT_EQ(LinkHandshake(Route(1, kProxyHttp, open), "127.0.0.1", other.port(), &s), kLinkRefused);
    plat::net::CloseSocket(s);
}

// A server of another test may take a proxy's port before the proxy binds
// it: the start must not mistake that server for the proxy, but move the
// proxy to a fresh port that then carries the route.
TEST(RealProxy, AProxyWhosePortIsTakenStartsOnAFreshOne)
{
    qortest::TempFolder tmp;
    EchoServer echo(kGreeting);
    EchoServer squatter(kGreeting);
    // Gives the differing start functions one signature. The port is a reference because the start
    // may replace it, and the caller needs the new value.
    struct Start {
        const char* what;
        std::function<bool(ProxyProcess&, uint16_t&, std::string*)> start;
        int type;
    };
    // The lambdas capture tmp and echo by reference, which works because they are called within
    // this test, while both still exist.
    const std::vector<Start> starts = {
        {"tinyproxy",
         [&](ProxyProcess& p, uint16_t& port, std::string* why) {
             return StartTinyproxy(p, tmp.path() / "tp", port, echo.port(), "", "", why);
         },
         kProxyHttp},
        {"squid",
         [&](ProxyProcess& p, uint16_t& port, std::string* why) {
             return StartSquid(p, tmp.path() / "sq", port, echo.port(), "", why);
         },
         kProxyHttp},
        {"microsocks",
         [&](ProxyProcess& p, uint16_t& port, std::string* why) {
             return StartMicrosocks(p, tmp.path() / "ms", port, "", "", why);
         },
         kProxySocks5},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.what);
        // The port is already in use by the squatter, so the first bind must fail and the start
        // has to find another.
        uint16_t port = squatter.port();
        ProxyProcess proxy;
        std::string why;
        ASSERT_TRUE(s.start(proxy, port, &why)) << why;
        // A start that took the squatter for its own proxy would report success and leave the port
        // unchanged; this line catches that, and the route below shows that the new port really
        // leads through the proxy.
        EXPECT_NE(port, squatter.port());
        RunCases({{s.what, Route(1, s.type, port), "127.0.0.1", echo.port(), nullptr}});
    }
}

// Repeats the HTTP proxy cases against a second implementation. Here the login comes as a
// password-file line with a hashed password, while the client still sends the plain one.
TEST(RealProxy, SquidTunnelsWithAndWithoutBasicCredentials)
{
    qortest::TempFolder tmp;
    EchoServer echo(kGreeting);
    EchoServer other(kGreeting);
    uint16_t open = FreePort();
    uint16_t guarded = FreePort();
    ProxyProcess plain, auth;
    std::string why;
    ASSERT_TRUE(StartSquid(plain, tmp.path() / "sq1", open, echo.port(), "", &why)) << why;
    // "s3cret" as an Apache MD5 hash.
    ASSERT_TRUE(StartSquid(auth, tmp.path() / "sq2", guarded, echo.port(),
                           "trader:$apr1$qorsalt1$iZkKldBysrEyqZuTHRcXl/", &why))
        << why;

    RunCases({
        {"no credentials", Route(1, kProxyHttp, open), "127.0.0.1", echo.port(), nullptr},
        {"port not allowed (403)", Route(1, kProxyHttp, open), "127.0.0.1", other.port(), kRefusedRealProxyTest},
        {"right credentials", Route(1, kProxyHttp, guarded, "trader", "s3cret"), "127.0.0.1", echo.port(), nullptr},
        {"wrong password (407)", Route(1, kProxyHttp, guarded, "trader", "nope"), "127.0.0.1", echo.port(),
         kRefusedRealProxyTest},
        {"no credentials (407)", Route(1, kProxyHttp, guarded), "127.0.0.1", echo.port(), kRefusedRealProxyTest},
    });

    SOCKET s = INVALID_SOCKET;
    EXPECT_EQ(LinkHandshake(Route(1, kProxyHttp, open), "127.0.0.1", echo.port(), &s), "");
    ExpectTunnel(s, "link through squid");
    plat::net::CloseSocket(s);
}

namespace {

// A quote link's socket: connects to its first hop, then runs the
// handshakes when the connect is reported, as the link does.
class TestLink : public CAsyncSocket, public QuoteLinkHandshakes {
public:
    // Settings and host are stored as copies, so the callbacks, which run later from the event
    // loop, do not depend on the caller's objects.
    TestLink(const ProxySettings& s, std::string host, int port) : m_settings(s), m_host(std::move(host)), m_port(port)
    {
    }
    // Called back from CompleteQuoteConnect. The result follows its convention of 1 for go on and
    // 0 for failed; on failure the socket is closed here and status keeps the reason.
    int ProxyHandshake() override
    {
        if (QuoteLinkProxyHandshake(m_hSocket, m_settings, m_host.c_str(), m_port, &status, 5000))
            return 1;
        Close();
        return 0;
    }
    // Takes the quote host and no settings: by now the socket must already lead to the relay,
    // either by the direct connect or through the proxy's tunnel, and the relay is asked for the
    // last stretch.
    int RelayHandshake() override
    {
        if (QuoteLinkRelayHandshake(m_hSocket, m_host.c_str(), m_port, &status, 5000))
            return 1;
        Close();
        return 0;
    }
    void SetStatusText(const char* text) override { status = text; }

    // Turns the reported connect into a result code that, with the settings, decides which
    // handshakes CompleteQuoteConnect runs through this object. done is set last and on failure
    // too, so the waiting test wakes up and can show status instead of running into its time
    // limit.
    void OnConnect(int error) override
    {
        ready = CompleteQuoteConnect(this, QuoteConnectResult(m_settings, error == 0), m_settings);
        done = true;
    }
    void OnReceive(int) override
    {
        char buf[256];
        const int r = Receive(buf, sizeof buf);
        // The greeting may arrive in pieces, so bytes are appended; an error or a closed
        // connection adds nothing.
        if (r > 0)
            received.append(buf, size_t(r));
    }

    ProxySettings m_settings;
    std::string m_host;
    int m_port;
    std::string status;
    std::string received;
    // done says that the attempt is over, ready whether it succeeded.
    bool done = false;
    int ready = 0;
};

// Runs the event loop so that the link's callbacks can fire while the test waits. It returns once
// the condition holds or after 8000 ms without telling which, so callers check the result
// themselves afterwards.
void Spin(const std::function<bool()>& until)
{
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(8000);
    while (!until() && guard.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace

TEST(RealProxy, ProxyThenRelayMakesTwoConnectsOnOneSocket)
{
    qortest::TempFolder tmp;
    EchoServer echo(kGreeting);
    uint16_t socksPort = FreePort();
    uint16_t relayPort = FreePort();
    uint16_t httpPort = FreePort();
    ProxyProcess dante, relay, front;
    std::string why;
    // Nothing needs blocking in this test, so an unused port fills the argument.
    ASSERT_TRUE(StartDante(dante, tmp.path() / "dante", socksPort, ClosedPort(), &why)) << why;
    ASSERT_TRUE(StartTinyproxy(relay, tmp.path() / "relay", relayPort, echo.port(), "", "", &why)) << why;
    // The front proxy permits the relay's port as its one target, so it has to start after the
    // relay, whose own start may have changed relayPort.
    ASSERT_TRUE(StartTinyproxy(front, tmp.path() / "front", httpPort, relayPort, "", "", &why)) << why;

    std::vector<Case> cases;
    for (int type : {kProxySocks4, kProxySocks5, kProxyHttp}) {
        ProxySettings s = Route(1, type, type == kProxyHttp ? httpPort : socksPort);
        // Slot 2 leaves slots 0 and 1 empty, so the route opens only if relayIndex is followed and
        // not simply the first slot taken.
        SetRelay(s, 2, "127.0.0.1", relayPort);
        cases.push_back({"proxy, then relay", s, "127.0.0.1", echo.port(), nullptr});
    }
    // With hasProxy 0 the proxy's type and port 0 play no part; the first connect goes straight to
    // the relay.
    ProxySettings direct = Route(0, kProxyHttp, 0);
    SetRelay(direct, 0, "127.0.0.1", relayPort);
    cases.push_back({"relay as the first hop", direct, "127.0.0.1", echo.port(), nullptr});
    ProxySettings refused = direct;
    // The relay permits echo's port alone, so it turns this one away, and the failure carries the
    // relay's own text instead of the proxy's.
    cases.push_back({"relay refuses the quote host", refused, "127.0.0.1", ClosedPort(), "通过绿色通道连接主站不成功!"});
    RunCases(cases);

    // The asynchronous link path over the same chain: no stray byte after
    // the relay's request reaches the quote host, whose greeting comes first.
    for (int hasProxy : {0, 1}) {
        ProxySettings s = Route(hasProxy, kProxySocks5, socksPort);
        SetRelay(s, 0, "127.0.0.1", relayPort);
        TestLink link(s, "127.0.0.1", echo.port());
        ASSERT_TRUE(link.Create());
        std::string host;
        int port = 0;
        QuoteLinkFirstHop(s, "127.0.0.1", echo.port(), &host, &port);
        // Shows which hop the socket connects to: the SOCKS proxy if there is one, otherwise the
        // relay, never the quote host itself, in both passes.
        EXPECT_EQ(port, hasProxy ? socksPort : relayPort);
        // The connect finishes later, so its return value is not looked at; OnConnect delivers the
        // outcome.
        link.Connect(host.c_str(), UINT(port));
        Spin([&] { return link.done; });
        ASSERT_EQ(link.ready, 1) << link.status;
        Spin([&] { return link.received.size() >= kGreeting.size(); });
        // Compares all that has arrived, so a stray byte before the greeting fails the test as
        // well as a missing one.
        EXPECT_EQ(link.received, kGreeting);
        // Without this the 13 greeting bytes would already satisfy the wait for 4 below, and the
        // echo would not be waited for.
        link.received.clear();
        ASSERT_EQ(link.Send("ping", 4), 4);
        Spin([&] { return link.received.size() >= 4; });
        EXPECT_EQ(link.received, "ping");
    }
}
