// The link and the probes through real SOCKS5 and HTTP CONNECT proxies.
#include "tests/terminal/link/LinkTestUtil.h"

#include "terminal/market/RequestTag.h"
#include "terminal/link/hosts/HostProbe.h"
#include "tests/support/ProxyPeers.h"
#include "tests/shared/proxy/ProxyTestUtil.h"

#include <gtest/gtest.h>

using namespace linktest;

namespace {

// Takes one link and the host search through a SOCKS5 proxy and then an HTTP CONNECT proxy, both
// run as local processes in front of a test quote server. For each route the proxy settings are
// set before the link connects; then come two large replies, a tunnel closed by the server and a
// search over the same route. The link's messages gather in one Recorder, which is cleared before
// each wait that counts them. RoundTrips needs a connected link and puts the server's reply
// settings back for the next route.
struct Way {
    const char* what;
    int type;
};

void RoundTrips(CHqLink& link, Recorder& rec, ServerProcess& server, const char* what)
{
    rec.all.clear();
    // Earlier requests stay in the server's log, so waits count from here.
    const size_t logged = server.Requests().size();
    ASSERT_EQ(server.Command("split 3"), "ok");
    ASSERT_EQ(server.Command("payload 20000 text"), "ok");
    ASSERT_EQ(server.Command("compress on"), "ok");
    QuoteRequest req{0x0801, 50, 1};
    // Seven bytes with a zero among them, hence the explicit length in Send; the array's closing
    // zero is not sent.
    const char body[] = "\x05\x00hello";
    ASSERT_EQ(link.Send(req, body, 7), 0) << what;
    req.routing = 1000;
    ASSERT_EQ(link.Send(req, body, 7), 0) << what;
    link.TimerTick();
    ASSERT_TRUE(Spin([&] { return rec.Count(kMsgHqReply) >= 2; })) << what;
    for (const Received& r : rec.Of(kMsgHqReply)) {
        ASSERT_EQ(r.body.size(), 20000u) << what;
        EXPECT_EQ(r.body.substr(0, 12), "quote 600000") << what;
    }
    // The server logs a request after it answered it: the second reply can
    // come before its request is in the log.
    ASSERT_TRUE(server.WaitRequests(logged + 2, 5000)) << what;
    const auto reqs = server.Requests();
    // The entry before the last is the first of the two requests: tag 0x0801 as 01 08, routing 50
    // as 32 00, mode 1, then length 7 twice.
    EXPECT_EQ(reqs[reqs.size() - 2], "0c0108" "3200" "01" "07000700" + Hex(std::string(body, 7))) << what;
    for (const char* line : {"split 0", "echo", "compress off"})
        ASSERT_EQ(server.Command(line), "ok");
}

} // namespace

TEST(ProxyLink, LinkAndProbesThroughSocks5AndHttpConnect)
{
    using namespace proxytest;
    qortest::TempFolder tmp;
    ServerProcess server;
    ASSERT_TRUE(server.Start({"--load", "40", "--capacity", "80"}));
    uint16_t socksPort = FreePort();
    uint16_t httpPort = FreePort();
    ProxyProcess dante, tiny;
    std::string why;
    ASSERT_TRUE(StartDante(dante, tmp.path() / "dante", socksPort, ClosedPort(), &why)) << why;
    // The port of the quote server is handed over as the one this proxy lets through; the refusal
    // at the end of the test relies on it.
    ASSERT_TRUE(StartTinyproxy(tiny, tmp.path() / "tiny", httpPort, server.port(), "", "", &why)) << why;

    Recorder rec;
    CHqLink link(0);
    rec.links[0] = &link;
    UseRecorder(rec);
    const Way routes[] = {{"socks5", kProxySocks5}, {"http", kProxyHttp}};
    for (const Way& r : routes) {
        TheProxySettings() = proxytest::Route(1, r.type, r.type == kProxyHttp ? httpPort : socksPort);
        ASSERT_TRUE(ConnectLink(link, rec, server.port())) << r.what << ": " << link.GetStatusText();
        const Received c = rec.Of(kMsgHqConnectResult).back();
        EXPECT_EQ(c.wParam, r.type == kProxyHttp ? kQuoteConnectHttp : kQuoteConnectSocks5);
        RoundTrips(link, rec, server, r.what);

        // The lost tunnel is a lost link.
        rec.all.clear();
        ASSERT_EQ(server.Command("close"), "ok");
        ASSERT_TRUE(Spin([&] { return rec.Count(kMsgHqLinkState) > 0; })) << r.what;
        EXPECT_FALSE(link.IsConnected());

        HostList list;
        list.count = 1;
        std::snprintf(list.address[0], kHostTextSize, "127.0.0.1");
        list.port[0] = server.port();
        HostProbeTimings t;
        t.failurePauseMs = 0;
        t.proxy.failurePauseMs = 0;
        EXPECT_EQ(FindFastestHost(list, 0, t), 0) << r.what;
        // Results are stored by list position; 40 and 80 are the load and capacity the server was
        // started with.
        EXPECT_EQ(g_HostProbeResults[0].first, 40);
        EXPECT_EQ(g_HostProbeResults[0].second, 80);
    }

    // The HTTP proxy refuses any other port: the link says so.
    ServerProcess other;
    ASSERT_TRUE(other.Start());
    TheProxySettings() = proxytest::Route(1, kProxyHttp, httpPort);
    EXPECT_FALSE(ConnectLink(link, rec, other.port()));
    EXPECT_EQ(link.GetStatusText(), "通过代理连接行情主站不成功!");
    EXPECT_FALSE(link.IsConnected());
    // The settings outlive this test, so they go back to the default for tests that connect
    // directly.
    TheProxySettings() = ProxySettings{};
    ClearShell();
}
