// The socket helpers and the proxy handshake: the real proxies over
// loopback (the quote server behind them sees its request first), scripted
// refusals with their one trace line each, and the link's own lines.
#include "account_plugin/net/MinDataIO.h"
#include "account_plugin/net/SocketHelpers.h"
#include "tests/account_plugin/net/ListServer.h"
#include "tests/account_plugin/net/TraceCapture.h"

#include "platform/thread/Tick.h"
#include "shared/proxy/ProxyPassword.h"
#include "tests/support/ProxyPeers.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

using namespace proxytest;

namespace {

// The tests compare whole strings, newline included. In the scripts below a silent proxy must give
// the first line, a refused user the third, and the other refusals the second.
const char* kTimeout = "代理服务器超时!\n";
const char* kRefused = "通过代理连接经纪人主站不成功!\n";
const char* kUserRefused = "代理服务器用户验证不成功!\n";

// Takes ints so that values such as 0xff need no cast. The string keeps its own length, so a zero
// byte inside a SOCKS answer does not end it.
std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b)
        s.push_back(char(c));
    return s;
}

// kind is 0 for SOCKS4, 1 for SOCKS5 and 2 for HTTP CONNECT. The memset leaves every field not set
// here at zero. An empty user means no credentials, even when a password is given.
BrokerProxySettings Proxy(int kind, int port, const char* user = "", const char* password = "")
{
    BrokerProxySettings p;
    std::memset(&p, 0, sizeof p);
    p.useProxy = 1;
    p.kind = uint8_t(kind);
    p.port = port;
    std::strcpy(p.host, "127.0.0.1");
    std::strcpy(p.userName, user);
    std::strcpy(p.password, password);
    return p;
}

// The handshake on a fresh connection to the proxy; the socket stays open
// for the caller when it succeeds.
int Handshake(const BrokerProxySettings& p, const char* host, int port, SOCKET* out = nullptr, int waitMs = 8000)
{
    const SOCKET s = plat::net::ConnectTcp("127.0.0.1", uint16_t(p.port), 5000);
    // -1 keeps a proxy that cannot be reached apart from the handshake's own 0 and 1, so a test
    // that expects a refusal fails if nothing listens.
    if (s == INVALID_SOCKET)
        return -1;
    const int r = ProxyHandshake(s, host, port, p, waitMs);
    // Only a success with out given hands the socket over. Without out it is closed even after a
    // success, so callers that just want the result have nothing to release.
    if (out && r == 1)
        *out = s;
    else
        plat::net::CloseSocket(s);
    return r;
}

// The link's whole run through the proxy: the list arrives, and the quote
// server's first bytes were the request itself.
void ExpectListThrough(ListServer& q, const BrokerProxySettings& proxy, const std::string& what)
{
    qortest::TempFolder dir;
    dir.write("connect.cfg", HqHostConfig(0, 1, {q.server.port()}));
    {
        // The inner block ends the link's run before the recorded requests are counted.
        LinkRun run(dir, 3000, &proxy);
        EXPECT_EQ(run.link.Received(), 7) << what;
    }
    const auto seen = q.seen();
    // A failed ASSERT leaves this helper only; the calling test goes on with its next proxy.
    ASSERT_EQ(seen.size(), 1u) << what;
    EXPECT_EQ(seen[0], ListRequestHex(0)) << what; // no stray byte before it
    // The list of requests is shared with the server under this mutex. It is emptied so that the
    // next call on the same server again finds exactly one request.
    std::lock_guard<std::mutex> lock(q.mutex);
    q.requests.clear();
}

const quotesrv::SecurityListOptions kSeven{7};

} // namespace

TEST(SocketHelpers, SendReceiveAndResolve)
{
    SOCKET pair[2];
    ASSERT_TRUE(plat::net::SocketPair(pair));
    char buf[128] = {};
    EXPECT_EQ(SendAll(pair[0], "x", 0), 0);
    EXPECT_EQ(ReceiveExact(pair[1], buf, 0), 0);
    // -1 means that nothing came in time; a closed peer gives 0 further down, so callers can tell
    // the two apart.
    EXPECT_EQ(ReceiveOnce(pair[1], buf, 10, 0), -1); // nothing in time

    // 10 bytes, then 90: exactly 100 arrive, the second receive asks for 90.
    std::thread writer([&] {
        // The writer sends 105 bytes in all. The timed receive takes 100 of them and the five left
        // over are read by ReceiveExact below, which shows that nothing past the requested size
        // was consumed.
        SendAll(pair[0], std::string(10, 'a').data(), 10);
        Sleep(30);
        SendAll(pair[0], std::string(95, 'b').data(), 95);
    });
    EXPECT_EQ(ReceiveTimed(pair[1], buf, 100), 1);
    writer.join();
    EXPECT_EQ(std::string(buf, 100), std::string(10, 'a') + std::string(90, 'b'));
    EXPECT_EQ(ReceiveExact(pair[1], buf, 5), 5);
    // ReceiveTimed answers 0 for a timeout and, below, also for a closed peer; its 1 means the
    // full count arrived.
    EXPECT_EQ(ReceiveTimed(pair[1], buf, 10, 50), 0); // time out
    ::shutdown(pair[0], SHUT_WR);
    EXPECT_EQ(ReceiveOnce(pair[1], buf, 10, 1), 0);   // closed: 0
    // An exact read that can no longer be completed is -1, unlike the 0 of ReceiveOnce on the same
    // closed peer.
    EXPECT_EQ(ReceiveExact(pair[1], buf, 4), -1);
    EXPECT_EQ(ReceiveTimed(pair[1], buf, 10, 60000), 0); // a closed peer ends the wait at once
    plat::net::CloseSocket(pair[0]);
    plat::net::CloseSocket(pair[1]);

    // The address comes back in network byte order, hence htonl on the expected value.
    EXPECT_EQ(ResolveHost("127.0.0.1"), htonl(0x7F000001));
    EXPECT_EQ(ResolveHost("localhost"), htonl(0x7F000001));
    // All bits set is the failure value, for an unknown name and for a null pointer alike.
    EXPECT_EQ(ResolveHost(UnresolvableName().c_str()), 0xFFFFFFFFu);
    EXPECT_EQ(ResolveHost(nullptr), 0xFFFFFFFFu);
}

TEST(ProxyHandshake, ScriptedRefusalsWriteOneLineEach)
{
    const std::string http407 = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n";
    // A script step pairs a byte count with an answer: 4 for the greeting 5, 2, 0, 2 and 9 for the
    // SOCKS4 request. A step with count 0 sends a further piece of the same answer. hold is set
    // for the silent proxies, where the handshake has to end by its own wait. An empty sent is not
    // compared.
    struct Case {
        const char* what;
        int kind;
        std::vector<ScriptStep> script;
        bool hold;
        const char* trace; // nullptr: the tunnel opens
        std::string sent;  // what the proxy received, when checked
    };
    // Port 7701 is 0x1E15, hence the bytes 0x1e, 0x15 in the SOCKS4 request. In the split SOCKS5
    // answer, address type 3 is followed by the length 3 and only 'a'; 'b', 'c' and the two port
    // bytes come later, so the length decides how much is still to be read. For HTTP the status
    // 200 is not enough: the words "Connection established" must be there.
    const std::vector<Case> cases = {
        {"socks5 method 255: no connect request", 1, {{4, Bytes({5, 0xff})}}, false, kRefused, Bytes({5, 2, 0, 2})},
        {"socks4 code 91", 0, {{9, Bytes({0, 91, 0, 0, 0, 0, 0, 0})}}, false, kRefused,
         Bytes({4, 1, 0x1e, 0x15, 127, 0, 0, 1, 0})},
        {"http 407", 2, {{20, http407}}, false, kRefused, "CONNECT 127.0.0.1:7701 HTTP/1.0\r\nUser-Agent: DremW/0.1\r\n\r\n"},
        {"socks4 silence", 0, {{9, ""}}, true, kTimeout, ""},
        {"socks5 silence", 1, {{4, ""}}, true, kTimeout, ""},
        {"http silence", 2, {{20, ""}}, true, kTimeout, ""},
        {"socks5 user refused", 1, {{4, Bytes({5, 2})}, {3, Bytes({1, 1})}}, false, kUserRefused, ""},
        {"socks5 connect refused", 1, {{4, Bytes({5, 0})}, {10, Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})}}, false,
         kRefused, ""},
        {"socks5 unknown address type", 1, {{4, Bytes({5, 0})}, {10, Bytes({5, 0, 0, 9, 1, 2, 3, 4, 5, 6})}}, false,
         kRefused, ""},
        // Answers in pieces are read by their layout.
        {"socks4 split", 0, {{9, Bytes({0})}, {0, Bytes({90, 0, 0, 0, 0, 0, 0})}}, false, nullptr, ""},
        {"socks5 split, name bound", 1,
         {{4, Bytes({5, 0})}, {10, Bytes({5, 0, 0, 3, 3, 'a'})}, {0, Bytes({'b', 'c', 0, 80})}}, false, nullptr, ""},
        {"http split", 2, {{20, "HTTP/1.0 200 Connection"}, {0, " established\r\n\r\n"}}, false, nullptr, ""},
        {"http 200 without the words", 2, {{20, "HTTP/1.1 200 OK\r\n\r\n"}}, false, kRefused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceCapture trace;
        ScriptedPeer peer(c.script, c.hold);
        // Only SOCKS5 gets a user. The password is passed for every kind, yet the request of the
        // 407 case has no authorization line because its user is empty. The wait of 400 ms keeps
        // the silent cases short.
        EXPECT_EQ(Handshake(Proxy(c.kind, peer.port(), c.kind == 1 ? "u" : "", "p"), "127.0.0.1", 7701, nullptr, 400),
                  c.trace ? 0 : 1);
        const auto lines = trace.lines();
        if (c.trace) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.trace);
        } else {
            EXPECT_TRUE(lines.empty());
        }
        if (!c.sent.empty()) {
            EXPECT_EQ(peer.received(), c.sent);
        }
    }

    TraceCapture trace;
    // This peer never answers, yet the expected line is not the timeout one: both refusals below
    // come from the target's name, not from waiting for the proxy.
    ScriptedPeer quiet({}, true);
    EXPECT_EQ(Handshake(Proxy(0, quiet.port()), UnresolvableName().c_str(), 7701), 0);
    EXPECT_EQ(trace.lines().back(), "代理失败!\n");
    // Line breaks in the host would put a header of their own into the CONNECT request, so such a
    // name is refused.
    EXPECT_EQ(Handshake(Proxy(2, quiet.port()), "host\r\nX-Injected: 1", 7701), 0);
    EXPECT_EQ(trace.lines().back(), "代理失败!\n");
}

TEST(ProxyHandshake, BasicCredentialsAreOneStandardLine)
{
    // 54 bytes of credentials: one line, standard padding, no zero byte.
    const std::string user(30, 'u'), password(23, 'p');
    ScriptedPeer peer({{20, "HTTP/1.0 200 Connection established\r\n\r\n"}});
    // The host name reaches the proxy as written, and the authorization line stands where the
    // request without a user has its User-Agent line.
    EXPECT_EQ(Handshake(Proxy(2, peer.port(), user.c_str(), password.c_str()), "quotes.example", 7709), 1);
    // base64.b64encode(b'u' * 30 + b':' + b'p' * 23)
    EXPECT_EQ(peer.received(), "CONNECT quotes.example:7709 HTTP/1.0\r\nProxy-Authorization:Basic "
                               "dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1OnBwcHBwcHBwcHBwcHBwcHBwcHBwcHBw\r\n\r\n");
}

TEST(ProxyHandshake, LinkConnectAddsItsOwnLines)
{
    TraceCapture trace;
    ScriptedPeer peer({{4, Bytes({5, 0xff})}});
    // Connect takes its proxy from these global settings, not from an argument.
    BrokerProxy() = Proxy(1, peer.port());
    CMinDataIO link;
    EXPECT_EQ(link.Connect("127.0.0.1", 7709), 0);
    // Cleared before the assertions: a failing ASSERT returns at once and would otherwise leave
    // the proxy set for the tests that follow.
    std::memset(&BrokerProxy(), 0, sizeof(BrokerProxySettings));
    const auto lines = trace.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kRefused);
    const std::string head = "连接主站127.0.0.1:7709  代理服务器127.0.0.1:" + std::to_string(peer.port()) + " = 0 MinDataIO (Line:";
    // rfind from position 0 is a test for the prefix. What follows "Line:" is left open, so the
    // check does not depend on a source position.
    EXPECT_EQ(lines[1].rfind(head, 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "连接行情服务器失败!\n");
}

TEST(ProxyHandshake, SettingsOpenTheSealedPassword)
{
    qortest::TempFolder dir;
    const std::string longPassword(150, 'k');
    std::string sealed;
    ASSERT_TRUE(SealProxyPassword(longPassword, sealed));
    dir.write("connect.cfg", "[PROXY]\r\nHasProxy=1\r\nSockType=2\r\nProxyPort=3128\r\nProxyIP=10.0.0.1\r\nProxyUser=trader\r\n"
                             "ProxyPass=" + sealed + "\r\n");
    // p starts uninitialised, so the values checked below can come only from the reader.
    BrokerProxySettings p;
    ReadBrokerProxySettings(dir.winPath() + "connect.cfg", &p);
    EXPECT_EQ(p.useProxy, 1);
    EXPECT_EQ(p.kind, 2);
    EXPECT_EQ(p.port, 3128);
    EXPECT_STREQ(p.host, "10.0.0.1");
    EXPECT_STREQ(p.userName, "trader");
    // A longer password is cut: of the 150 sealed characters the first 99 remain.
    EXPECT_EQ(std::string(p.password), longPassword.substr(0, 99));

    // A value without the sealed form's prefix is taken as it stands.
    dir.write("connect.cfg", "[PROXY]\r\nProxyPass=plainold\r\n");
    ReadBrokerProxySettings(dir.winPath() + "connect.cfg", &p);
    EXPECT_STREQ(p.password, "plainold");
    // A value with the prefix that cannot be opened gives an empty password, neither its raw text
    // nor the "plainold" still in p from the read before.
    dir.write("connect.cfg", "[PROXY]\r\nProxyPass=QPD:AAAA%%garbage\r\n");
    ReadBrokerProxySettings(dir.winPath() + "connect.cfg", &p);
    EXPECT_STREQ(p.password, "");
}

TEST(RealProxy, DanteAndMicrosocksCarryTheList)
{
    qortest::TempFolder tmp;
    EchoServer blocked;
    uint16_t dantePort = FreePort();
    ProxyProcess dante;
    std::string why;
    ASSERT_TRUE(StartDante(dante, tmp.path() / "dante", dantePort, blocked.port(), &why)) << why;
    ListServer quotes(kSeven);
    ExpectListThrough(quotes, Proxy(0, dantePort), "dante socks4");
    ExpectListThrough(quotes, Proxy(1, dantePort), "dante socks5");
    // Created after the two list runs, so that only the refusals of the blocked port are counted.
    TraceCapture trace;
    EXPECT_EQ(Handshake(Proxy(0, dantePort), "127.0.0.1", blocked.port()), 0);
    EXPECT_EQ(Handshake(Proxy(1, dantePort), "127.0.0.1", blocked.port()), 0);
    EXPECT_EQ(trace.lines(), std::vector<std::string>(2, kRefused));

    uint16_t msPort = FreePort();
    ProxyProcess socks;
    ASSERT_TRUE(StartMicrosocks(socks, tmp.path() / "ms", msPort, "trader", "s3cret", &why)) << why;
    ExpectListThrough(quotes, Proxy(1, msPort, "trader", "s3cret"), "microsocks with user and password");
    // Drops the two refusals above and whatever the list run wrote, so the next check sees one
    // line alone.
    trace.clear();
    EXPECT_EQ(Handshake(Proxy(1, msPort, "trader", "nope"), "127.0.0.1", 7709), 0);
    EXPECT_EQ(trace.lines(), std::vector<std::string>(1, kUserRefused));
}

TEST(RealProxy, TinyproxyAndSquidCarryTheList)
{
    qortest::TempFolder tmp;
    std::string why;
    // Each proxy allows one target port: the quote server of the run.
    for (bool squid : {false, true}) {
        for (bool withUser : {false, true}) {
            // The server must exist before the proxy starts, since its port goes into the proxy's
            // settings.
            ListServer q(kSeven);
            uint16_t port = FreePort();
            ProxyProcess p;
            const std::string name = std::string(squid ? "sq" : "tp") + (withUser ? "u" : "");
            // Squid is given a ready user:hash line, tinyproxy the user and password as separate
            // plain texts. An empty text runs either one without a login.
            bool started = squid ? StartSquid(p, tmp.path() / name, port, q.server.port(),
                                              withUser ? "trader:$apr1$qorsalt1$iZkKldBysrEyqZuTHRcXl/" : "", &why)
                                 : StartTinyproxy(p, tmp.path() / name, port, q.server.port(), withUser ? "trader" : "",
                                                  withUser ? "s3cret" : "", &why);
            ASSERT_TRUE(started) << name << ": " << why;
            ExpectListThrough(q, withUser ? Proxy(2, port, "trader", "s3cret") : Proxy(2, port), name);
            if (withUser) {
                TraceCapture trace;
                // A wrong password and a missing user both give the general refusal; the separate
                // user line seen with SOCKS5 is not written for HTTP.
                EXPECT_EQ(Handshake(Proxy(2, port, "trader", "nope"), "127.0.0.1", q.server.port()), 0) << name;
                EXPECT_EQ(Handshake(Proxy(2, port), "127.0.0.1", q.server.port()), 0) << name;
                EXPECT_EQ(trace.lines(), std::vector<std::string>(2, kRefused)) << name;
            }
        }
    }
}
