// The updater's quote-host way through the broker's relay ([VEDIREDU] of
// connect.cfg): a real squid plays the relay, alone or behind a SOCKS5 or
// HTTP proxy, and the list and file come over request 1721 through it. The
// relay's log shows the tunnel it opened to the quote host.

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/support/ProxyPeers.h"
#include "tests/tools/update/UpdateTestSupport.h"
#include "tools/update/UpdateHqHost.h"
#include "tools/update/UpdateHttp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A quote server serving the fixture's server folder under "update/"; it
// counts the file requests it answers.
class HqRelayUpdate : public ::testing::Test {
protected:
    HqRelayUpdate()
        : market([] {
              marketgen::Options o;
              o.szCount = 10;
              o.shCount = 10;
              o.extCount = 0;
              return o;
          }())
    {
        market.updateFolder = (fx.server.path() / "update").string();
        server.market = [this](const std::string& request, std::string* reply) {
            if (request.size() >= 2 && uint8_t(request[0]) == (1721 & 0xFF) && uint8_t(request[1]) == (1721 >> 8))
                ++fileRequests;
            return market.Answer(request, reply);
        };
        EXPECT_TRUE(server.Start(0));
        fx.state.transport = UpdaterTransport();
        fx.state.fromQuoteHost = 1;
        fx.state.stem = "pkg";
        fx.state.parts[0] = "http://www.example.invalid/up/pkg.txt";
    }

    // The list update/pkg.txt and one file update/pkg/a.dll.
    void ServeOne(const std::string& bytes)
    {
        fx.server.write("update/pkg/a.dll", bytes);
        fx.server.write("update/pkg.txt", fx.ServeList("6", {{"a.dll", bytes}}));
    }

    std::string ConnectCfg(const std::string& proxy, bool offered, uint16_t relayPort) const
    {
        return proxy + "[VEDIREDU]\nHasVedIredu=" + (offered ? "1" : "0") + "\nbuse=1\nIP=127.0.0.1\nPort="
               + std::to_string(relayPort) + "\n[HQHOST]\nHostNum=1\nIPAddress01=127.0.0.1\nPort01="
               + std::to_string(server.port()) + "\n";
    }

    updtest::UpdateFixture fx;
    quotesrv::MarketHandlers market;
    quotesrv::QuoteServer server;
    std::atomic<int> fileRequests {0};
};

std::string ReadRelayLog(const std::filesystem::path& dir)
{
    std::ifstream in(dir / "access.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tunnels the relay was asked for, opened or refused.
int TunnelsAsked(const std::string& log, uint16_t port)
{
    const std::string line = "CONNECT 127.0.0.1:" + std::to_string(port);
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++n;
    return n;
}

TEST_F(HqRelayUpdate, TheRunGoesThroughTheRelay)
{
    qortest::TempFolder dir;
    const struct {
        const char* name;
        const char* front; // the proxy before the relay: "", "socks5" or "http"
    } cases[] = {
        {"the relay alone", ""},
        {"a SOCKS5 proxy, then the relay", "socks5"},
        {"an HTTP proxy, then the relay", "http"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto at = dir.path() / std::to_string(n++);
        std::string why;
        proxytest::ProxyProcess relay;
        uint16_t relayPort = proxytest::FreePort();
        ASSERT_TRUE(proxytest::StartSquid(relay, at / "relay", relayPort, server.port(), "", &why)) << why;
        proxytest::ProxyProcess front;
        uint16_t frontPort = proxytest::FreePort();
        std::string proxy;
        if (std::string(c.front) == "socks5") {
            ASSERT_TRUE(proxytest::StartMicrosocks(front, at / "front", frontPort, "upd", "secret", &why)) << why;
            proxy = "[PROXY]\nHasProxy=1\nSockType=1\nProxyIP=127.0.0.1\nProxyPort=" + std::to_string(frontPort)
                    + "\nProxyUser=upd\nProxyPass=secret\n";
        } else if (std::string(c.front) == "http") {
            // The HTTP proxy lets tunnels through to the relay's port only.
            ASSERT_TRUE(proxytest::StartTinyproxy(front, at / "front", frontPort, relayPort, "", "", &why)) << why;
            proxy = "[PROXY]\nHasProxy=1\nSockType=2\nProxyIP=127.0.0.1\nProxyPort=" + std::to_string(frontPort)
                    + "\n";
        }
        fx.program.write("connect.cfg", ConnectCfg(proxy, true, relayPort));
        fx.program.write("a.dll", "old a");
        // Two chunks of 1721 through the tunnel.
        const std::string fresh = std::string("new a over ") + c.name + std::string(kHqFileChunk, 'r');
        ServeOne(fresh);
        fx.state.queue.clear();
        fx.state.result = 1;
        fx.state.finished = 0;
        fileRequests = 0;
        EXPECT_EQ(RunUpdateSteps(fx.state), 1) << fx.state.statusText << " / " << fx.state.detailText;
        EXPECT_EQ(fx.program.read("a.dll"), fresh);
        EXPECT_GE(fileRequests.load(), 3) << "the list and the file's two chunks";
        front.Stop();
        relay.Stop();
        const std::string log = ReadRelayLog(at / "relay");
        EXPECT_GE(TunnelsAsked(log, server.port()), 1) << log;
        EXPECT_NE(log.find("TCP_TUNNEL"), std::string::npos) << log;
    }
}

// A relay that refuses the tunnel fails the run with the relay's words and
// leaves the program folder as it was; a relay the broker does not offer
// (HasVedIredu=0) is not used, whatever the user's switch says.
TEST_F(HqRelayUpdate, ARefusedTunnelFailsAndAnUnofferedRelayIsPassedBy)
{
    qortest::TempFolder dir;
    std::string why;
    proxytest::ProxyProcess relay;
    uint16_t relayPort = proxytest::FreePort();
    // It lets tunnels through to another port only.
    ASSERT_TRUE(proxytest::StartSquid(relay, dir.path() / "relay", relayPort, proxytest::ClosedPort(), "", &why)) << why;
    fx.program.write("a.dll", "old a");
    ServeOne("new a");

    fx.program.write("connect.cfg", ConnectCfg("", true, relayPort));
    EXPECT_EQ(RunUpdateSteps(fx.state), 0);
    EXPECT_EQ(fx.state.detailText, "通过绿色通道连接主站不成功!");
    EXPECT_EQ(fx.program.read("a.dll"), "old a");
    EXPECT_EQ(fileRequests.load(), 0);

    fx.program.write("connect.cfg", ConnectCfg("", false, relayPort));
    fx.state.queue.clear();
    fx.state.result = 1;
    fx.state.finished = 0;
    EXPECT_EQ(RunUpdateSteps(fx.state), 1) << fx.state.statusText << " / " << fx.state.detailText;
    EXPECT_EQ(fx.program.read("a.dll"), "new a");
    relay.Stop();
    const std::string log = ReadRelayLog(dir.path() / "relay");
    EXPECT_EQ(TunnelsAsked(log, server.port()), 1) << "only the refused one: " << log;
}

} // namespace
