// The handshakes against scripted peers: exact requests on the wire, and
// every kind of bad answer ending in its text, never in a hang.
#include "tests/support/ProxyPeers.h"
#include "tests/shared/proxy/ProxyTestUtil.h"

#include "shared/proxy/ProxyConnect.h"

#include <gtest/gtest.h>

using namespace proxytest;

namespace {

const char* kTimeout = "代理服务器超时!";
const char* kRefused = "通过代理连接主站不成功!";

std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b)
        s.push_back(char(c));
    return s;
}

const std::string kSocks5Ok = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1e, 0x1d});
const std::string kSocks4Ok = Bytes({0, 90, 0x1e, 0x1d, 127, 0, 0, 1});

struct BadAnswer {
    const char* what;
    int type;
    std::vector<ScriptStep> script;
    bool hold;
    const char* error;
};

} // namespace

TEST(ProxyHandshake, BadAnswersGiveTheirTexts)
{
    const std::string http403 = "HTTP/1.0 403 Forbidden\r\n\r\n"; // 27 bytes
    const std::string http407 = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n";
    const std::vector<BadAnswer> cases = {
        {"socks4 one byte, then closed", 0, {{9, Bytes({0})}}, false, kTimeout},
        {"socks4 closes without answer", 0, {{9, ""}}, false, kTimeout},
        {"socks4 rejected (91)", 0, {{9, Bytes({0, 91, 0, 0, 0, 0, 0, 0})}}, false, kRefused},
        {"socks4 unknown code", 0, {{9, Bytes({0, 200, 0, 0, 0, 0, 0, 0})}}, false, kRefused},
        {"socks4 granted but cut short", 0, {{9, Bytes({0, 90, 0})}}, false, kTimeout},
        {"socks4 garbage", 0, {{9, "HTTP/1.0 400 Bad Request\r\n\r\n"}}, false, kRefused},
        {"socks4 never answers", 0, {{9, ""}}, true, kTimeout},
        {"socks5 no acceptable method", 1, {{4, Bytes({5, 0xff})}}, false, kRefused},
        {"socks5 wrong version", 1, {{4, Bytes({4, 0})}}, false, kRefused},
        {"socks5 unknown method", 1, {{4, Bytes({5, 9})}}, false, kRefused},
        {"socks5 half a method answer", 1, {{4, Bytes({5})}}, false, kTimeout},
        {"socks5 never answers", 1, {{4, ""}}, true, kTimeout},
        {"socks5 connect refused (5)", 1, {{4, Bytes({5, 0})}, {10, Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})}}, false,
         kRefused},
        {"socks5 unknown reply code", 1, {{4, Bytes({5, 0})}, {10, Bytes({5, 0x7f, 0, 1, 0, 0, 0, 0, 0, 0})}},
         false, kRefused},
        {"socks5 unknown address type", 1, {{4, Bytes({5, 0})}, {10, Bytes({5, 0, 0, 9, 1, 2, 3, 4, 5, 6})}}, false,
         kRefused},
        {"socks5 connect answer cut short", 1, {{4, Bytes({5, 0})}, {10, Bytes({5, 0, 0})}}, false, kTimeout},
        {"socks5 bound name cut short", 1, {{4, Bytes({5, 0})}, {10, Bytes({5, 0, 0, 3, 20, 'a', 'b'})}}, false,
         kTimeout},
        {"socks5 user check refused", 1, {{4, Bytes({5, 2})}, {3, Bytes({1, 1})}}, false, kRefused},
        {"http short refusal counts as no answer", 2, {{20, http403}}, false, kTimeout},
        {"http 407", 2, {{20, http407}}, false, kRefused},
        {"http garbage without an end", 2, {{20, std::string(100, 'x')}}, false, kRefused},
        {"http closes at once", 2, {{20, ""}}, false, kTimeout},
        {"http never answers", 2, {{20, ""}}, true, kTimeout},
        {"http answer that never ends", 2, {{20, "HTTP/1.0 200 Connection established\r\nX: "}}, true, kTimeout},
    };
    for (const BadAnswer& c : cases) {
        ScriptedPeer peer(c.script, c.hold);
        Outcome o = Dial(Route(1, c.type, peer.port()), "127.0.0.1", 7709, QuickTimings(400));
        EXPECT_EQ(o.ok, 0) << c.what;
        EXPECT_EQ(o.s, INVALID_SOCKET) << c.what;
        EXPECT_EQ(o.error, c.error) << c.what;
    }
}

TEST(ProxyHandshake, RequestsOnTheWire)
{
    struct Wire {
        const char* what;
        ProxySettings settings;
        std::string host;
        std::vector<ScriptStep> script;
        std::string expected;
    };
    const std::string socks4Request = Bytes({4, 1, 0x1e, 0x1d, 10, 1, 2, 3, 0});
    std::vector<Wire> cases = {
        {"socks4", Route(1, 0, 0), "10.1.2.3", {{9, kSocks4Ok}}, socks4Request},
        {"socks5 dotted host",
         Route(1, 1, 0),
         "10.1.2.3",
         {{4, Bytes({5, 0})}, {10, kSocks5Ok}},
         Bytes({5, 2, 0, 2}) + Bytes({5, 1, 0, 1, 10, 1, 2, 3, 0x1e, 0x1d})},
        {"socks5 host name as type 3",
         Route(1, 1, 0),
         "hq.example",
         {{4, Bytes({5, 0})}, {17, kSocks5Ok}},
         Bytes({5, 2, 0, 2}) + Bytes({5, 1, 0, 3, 10}) + "hq.example" + Bytes({0x1e, 0x1d})},
        {"socks5 empty user still answers method 2 with two zero lengths",
         Route(1, 1, 0),
         "10.1.2.3",
         {{4, Bytes({5, 2})}, {3, Bytes({1, 0})}, {10, kSocks5Ok}},
         Bytes({5, 2, 0, 2}) + Bytes({1, 0, 0}) + Bytes({5, 1, 0, 1, 10, 1, 2, 3, 0x1e, 0x1d})},
        {"socks5 user and password",
         Route(1, 1, 0, "bob", "pw"),
         "10.1.2.3",
         {{4, Bytes({5, 2})}, {8, Bytes({1, 0})}, {10, kSocks5Ok}},
         Bytes({5, 2, 0, 2}) + Bytes({1, 3}) + "bob" + Bytes({2}) + "pw" +
             Bytes({5, 1, 0, 1, 10, 1, 2, 3, 0x1e, 0x1d})},
        {"http without user",
         Route(1, 2, 0),
         "10.1.2.3",
         {{20, "HTTP/1.1 200 Connection established\r\n\r\n"}},
         "CONNECT 10.1.2.3:7709 HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\n\r\n"},
        // Standard one-line Base64: "trader:s3cret" and "bob:".
        {"http with credentials",
         Route(1, 2, 0, "trader", "s3cret"),
         "10.1.2.3",
         {{20, "HTTP/1.0 200 OK\r\n\r\n"}},
         "CONNECT 10.1.2.3:7709 HTTP/1.0\r\nProxy-Authorization:Basic dHJhZGVyOnMzY3JldA==\r\n\r\n"},
        {"http user with an empty password",
         Route(1, 2, 0, "bob", ""),
         "10.1.2.3",
         {{20, "HTTP/1.0 200 Connection established\r\n\r\n"}},
         "CONNECT 10.1.2.3:7709 HTTP/1.0\r\nProxy-Authorization:Basic Ym9iOg==\r\n\r\n"},
    };
    for (Wire& c : cases) {
        ScriptedPeer peer(c.script, true);
        c.settings.proxyPort = peer.port();
        Outcome o = Dial(c.settings, c.host, 7709);
        EXPECT_EQ(o.ok, 1) << c.what << ": " << o.error;
        EXPECT_EQ(peer.received(), c.expected) << c.what;
    }
}

TEST(ProxyHandshake, LinkTextsAndRequests)
{
    const char* kLinkRefused = "通过代理连接行情主站不成功!";
    struct LinkCase {
        const char* what;
        int type;
        bool relay;
        std::vector<ScriptStep> script;
        bool hold;
        int ok;
        const char* status;
        std::string expected; // request bytes, when checked
    };
    const std::vector<LinkCase> cases = {
        {"http to the quote host", 2, false, {{20, "HTTP/1.0 200 Connection established\r\n\r\n"}}, true, 1, "",
         "CONNECT 10.1.2.3:7709 HTTP/1.0\r\nUser-Agent: Mozilla/4.0\r\nConnection: Keep-Alive\r\n\r\n"},
        {"http to the relay", 2, true, {{20, "HTTP/1.0 200 Connection established\r\n\r\n"}}, true, 1, "",
         "CONNECT 10.9.9.9:443 HTTP/1.0\r\nUser-Agent: vediredu/1.0\r\n\r\n"},
        {"http to the relay, no answer", 2, true, {{20, ""}}, true, 0, "绿色通道超时!", ""},
        {"http to the relay, refused", 2, true, {{20, std::string(40, 'x') + "\r\n\r\n"}}, true, 0,
         "通过绿色通道连接主站不成功!", ""},
        {"http to the quote host, refused", 2, false, {{20, std::string(40, 'x') + "\r\n\r\n"}}, true, 0,
         kLinkRefused, ""},
        {"socks4 to the relay's address", 0, true, {{9, kSocks4Ok}}, true, 1, "",
         Bytes({4, 1, 1, 0xbb, 10, 9, 9, 9, 0})},
        {"socks4 refused", 0, false, {{9, Bytes({0, 91, 0, 0, 0, 0, 0, 0})}}, true, 0, kLinkRefused, ""},
        {"socks5 user check refused", 1, false, {{4, Bytes({5, 2})}, {3, Bytes({1, 1})}}, true, 0,
         "代理服务器用户验证不成功!", ""},
        {"socks5 never answers", 1, false, {{4, ""}}, true, 0, kTimeout, ""},
    };
    for (const LinkCase& c : cases) {
        ScriptedPeer peer(c.script, c.hold);
        ProxySettings s = Route(1, c.type, peer.port());
        if (c.relay)
            SetRelay(s, 0, "10.9.9.9", 443);
        const SOCKET sock = plat::net::ConnectTcp("127.0.0.1", peer.port(), 2000);
        ASSERT_NE(sock, INVALID_SOCKET);
        plat::net::SetNonBlocking(sock, true); // as the link's socket is
        std::string status;
        EXPECT_EQ(QuoteLinkProxyHandshake(sock, s, "10.1.2.3", 7709, &status, 400), c.ok) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        if (!c.expected.empty()) {
            EXPECT_EQ(peer.received(), c.expected) << c.what;
        }
        plat::net::CloseSocket(sock);
    }
}

TEST(ProxyHandshake, RelayHandshakeSendsNoStrayByte)
{
    struct RelayCase {
        std::vector<ScriptStep> script;
        int ok;
        const char* status;
    };
    const std::vector<RelayCase> cases = {
        {{{20, "HTTP/1.0 200 Connection established\r\n\r\nQUOTES"}}, 1, ""},
        {{{20, ""}}, 0, "绿色通道超时!"},
        {{{20, "HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n"}}, 0, "通过绿色通道连接主站不成功!"},
    };
    for (const RelayCase& c : cases) {
        ScriptedPeer peer(c.script, true);
        const SOCKET sock = plat::net::ConnectTcp("127.0.0.1", peer.port(), 2000);
        ASSERT_NE(sock, INVALID_SOCKET);
        std::string status;
        EXPECT_EQ(QuoteLinkRelayHandshake(sock, "10.1.2.3", 7709, &status, 400), c.ok);
        EXPECT_EQ(status, c.status);
        if (c.ok) {
            // The quote server's first bytes stay for the link.
            EXPECT_EQ(ReadN(sock, 6), "QUOTES");
            EXPECT_EQ(peer.received(), "CONNECT 10.1.2.3:7709 HTTP/1.0\r\nUser-Agent: DremW/0.1\r\n\r\n");
        }
        plat::net::CloseSocket(sock);
    }
}

TEST(ProxyHandshake, DirectAndFirstHopFailures)
{
    EchoServer echo;
    const uint16_t closed = ClosedPort();

    Outcome good;
    DWORD tick = 0;
    char error[kProxyErrorTextSize] = "stale";
    good.ok = ConnectThroughProxy(&good.s, Route(0, 2, 0), "127.0.0.1", echo.port(), &tick, error, QuickTimings());
    ASSERT_EQ(good.ok, 1);
    EXPECT_STREQ(error, "");
    EXPECT_NE(tick, 0u);
    EXPECT_EQ(RoundTrip(good.s, "abc"), "abc");

    ProxySettings noNul = Route(1, 1, closed);
    std::memset(noNul.proxyHost, 'a', sizeof noNul.proxyHost); // no terminator
    ProxySettings badIndex = Route(0, 2, 0);
    SetRelay(badIndex, 0, "127.0.0.1", echo.port());
    badIndex.relayIndex = 50; // outside the table: the first entry

    struct Fail {
        const char* what;
        ProxySettings s;
        std::string host;
        int port;
        const char* error;
    };
    const std::vector<Fail> cases = {
        {"direct to a name without address", Route(0, 2, 0), UnresolvableName(), 7709, "不能连接到主站!"},
        {"direct to a closed port", Route(0, 2, 0), "127.0.0.1", closed, "不能连接到主站!"},
        {"direct to port 0", Route(0, 2, 0), "127.0.0.1", 0, "不能连接到主站!"},
        {"direct to the relay on a closed port", [&] {
             ProxySettings s = Route(0, 2, 0);
             SetRelay(s, 1, "127.0.0.1", closed);
             return s;
         }(), "127.0.0.1", echo.port(), "不能连接到主站!"},
        {"proxy not listening", Route(1, 2, closed), "127.0.0.1", echo.port(), "不能连接到代理服务器!"},
        {"proxy port -3", Route(1, 0, -3), "127.0.0.1", echo.port(), "不能连接到代理服务器!"},
        {"proxy port 70000", Route(1, 1, 70000), "127.0.0.1", echo.port(), "不能连接到代理服务器!"},
        {"proxy host without terminator", noNul, "127.0.0.1", echo.port(), "不能连接到代理服务器!"},
    };
    for (const Fail& c : cases) {
        Outcome o = Dial(c.s, c.host, c.port);
        EXPECT_EQ(o.ok, 0) << c.what;
        EXPECT_EQ(o.s, INVALID_SOCKET) << c.what;
        EXPECT_EQ(o.error, c.error) << c.what;
    }

    // A relay index out of range falls back to the first entry; the echo
    // server then answers the relay request (not a tunnel): refused.
    Outcome o = Dial(badIndex, "127.0.0.1", echo.port());
    EXPECT_EQ(o.ok, 0);
    EXPECT_EQ(o.error, "通过绿色通道连接主站不成功!");

    // Host texts that would add lines to the request are never sent.
    ScriptedPeer peer({{20, "HTTP/1.0 200 Connection established\r\n\r\n"}}, true);
    o = Dial(Route(1, 2, peer.port()), "evil\r\nX-Injected: 1", 7709);
    EXPECT_EQ(o.ok, 0);
    EXPECT_EQ(o.error, kRefused);
    EXPECT_EQ(peer.received(), "");
}

TEST(ProxyHandshake, DefaultFailureWaitsBeforeReturning)
{
    // The default path pauses before it reports; it still returns.
    const uint16_t closed = ClosedPort();
    SOCKET s = 12345;
    char error[kProxyErrorTextSize];
    DWORD tick = 0;
    EXPECT_EQ(ConnectThroughProxy(&s, Route(1, 2, closed), "127.0.0.1", 7709, &tick, error), 0);
    EXPECT_EQ(s, INVALID_SOCKET);
    EXPECT_STREQ(error, "不能连接到代理服务器!");
    EXPECT_EQ(tick, 0u); // only a direct connect notes its start
}

namespace {

struct FakeLink : QuoteLinkHandshakes {
    int proxyResult = 1, relayResult = 1;
    int proxyCalls = 0, relayCalls = 0;
    std::string status;
    int ProxyHandshake() override { return ++proxyCalls, proxyResult; }
    int RelayHandshake() override { return ++relayCalls, relayResult; }
    void SetStatusText(const char* t) override { status = t; }
};

} // namespace

TEST(ProxyHandshake, CompleteQuoteConnectFollowsTheConnectResult)
{
    struct Row {
        unsigned result;
        bool relay;
        int proxyOk, relayOk;
        int expected, proxyCalls, relayCalls;
        const char* status;
    };
    const Row rows[] = {
        {1, false, 1, 1, 1, 0, 0, ""},
        {1, true, 1, 1, 1, 0, 1, ""},
        {1, true, 1, 0, 0, 0, 1, ""},
        {0, false, 1, 1, 0, 0, 0, "不能连接到主站!"},
        {0, true, 1, 1, 0, 0, 0, "不能连接到绿色通道!"},
        {10, false, 1, 1, 0, 0, 0, "不能连接到主站!"},
        {11, false, 1, 1, 1, 1, 0, ""},
        {12, true, 1, 1, 1, 1, 1, ""},
        {13, true, 0, 1, 0, 1, 0, ""},
    };
    for (const Row& r : rows) {
        FakeLink link;
        link.proxyResult = r.proxyOk;
        link.relayResult = r.relayOk;
        ProxySettings s {};
        s.useRelay = r.relay;
        EXPECT_EQ(CompleteQuoteConnect(&link, r.result, s), r.expected) << r.result << r.relay;
        EXPECT_EQ(link.proxyCalls, r.proxyCalls) << r.result;
        EXPECT_EQ(link.relayCalls, r.relayCalls) << r.result;
        EXPECT_EQ(link.status, r.status) << r.result;
    }
    EXPECT_EQ(CompleteQuoteConnect(nullptr, 1, ProxySettings {}), 0);

    ProxySettings s {};
    EXPECT_EQ(QuoteConnectResult(s, true), 1u);
    EXPECT_EQ(QuoteConnectResult(s, false), 0u);
    s.hasProxy = 1;
    EXPECT_EQ(QuoteConnectResult(s, false), 10u);
    for (auto [type, code] : {std::pair{0, 11u}, {1, 12u}, {2, 13u}, {200, 13u}}) {
        s.proxyType = uint8_t(type);
        EXPECT_EQ(QuoteConnectResult(s, true), code) << type;
    }
}
