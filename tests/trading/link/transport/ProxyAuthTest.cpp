// HTTP CONNECT through squid that asks for Basic credentials: the right
// ones carry the key exchange and enciphered round trips; a wrong password
// or none is answered 407 and refused with the route's text.
#include <gtest/gtest.h>

#include "shared/Base64Codec.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ProxyPeers.h"
#include "tests/trading/link/transport/RouteFixture.h"

namespace {

class ProxyAuth : public routetest::RoutedLink {};

// The status line of squid's answer to a CONNECT sent by hand.
std::string ProxyStatus(uint16_t proxyPort, uint16_t targetPort, const std::string& credentials)
{
    // A failed connect returns a text that equals no expected status, so the comparison in the
    // test fails and shows the reason.
    const SOCKET s = plat::net::ConnectTcp("127.0.0.1", proxyPort, 5000);
    if (s == INVALID_SOCKET)
        return "no connection";
    std::string req = "CONNECT 127.0.0.1:" + std::to_string(targetPort) + " HTTP/1.0\r\n";
    // Empty credentials leave the header out altogether instead of sending an empty one.
    if (!credentials.empty())
        req += "Proxy-Authorization: Basic " + Base64EncodeStandard(credentials) + "\r\n";
    // The blank line ends the request; without it the proxy would go on waiting for headers.
    req += "\r\n";
    plat::net::Send(s, req.data(), int(req.size()));
    // Twelve bytes are exactly "HTTP/1.1 407": eight for the version, a space and three digits.
    std::string answer = proxytest::ReadN(s, 12);
    plat::net::CloseSocket(s);
    return answer;
}

TEST_F(ProxyAuth, SquidConnectWithBasicCredentials)
{
    qortest::TempFolder tmp;
    std::string why;
    ASSERT_TRUE(routetest::RunTool({"/usr/bin/openssl", "passwd", "-apr1", "s3cret"}, "openssl",
                                   tmp.path() / "hash.txt", &why))
        << why;
    const std::string hash = routetest::FirstLine(tmp.path() / "hash.txt");
    // The salt is random, so only the prefix can be compared. RunTool puts error output in the
    // same file, and this stops a warning from becoming the password entry.
    ASSERT_EQ(hash.compare(0, 6, "$apr1$"), 0) << hash;

    proxytest::ProxyProcess squid;
    uint16_t port = proxytest::FreePort();
    ASSERT_TRUE(proxytest::StartSquid(squid, tmp.path() / "squid", port, gateway.Port(), "trader:" + hash, &why))
        << why;

    struct Case {
        const char* name;
        const char* user;
        const char* password;
        const char* status; // squid's, by hand
    } cases[] = {
        {"right credentials", "trader", "s3cret", "HTTP/1.1 200"},
        {"wrong password", "trader", "wrong", "HTTP/1.1 407"},
        {"unknown user", "dealer", "s3cret", "HTTP/1.1 407"},
        {"no credentials", "", "", "HTTP/1.1 407"},
    };
    for (const Case& c : cases) {
        // "trader" and "wrong" give "trader:wrong"; an empty user gives an empty string, not ":",
        // so that ProxyStatus sends no header.
        const std::string credentials = *c.user ? std::string(c.user) + ":" + c.password : std::string();
        // Asking squid by hand first separates a wrongly set up proxy from a fault in the client's
        // own CONNECT.
        EXPECT_EQ(ProxyStatus(port, gateway.Port(), credentials), c.status) << c.name;
        // Starting from default settings keeps one case's user and password out of the next.
        g_wtRoute = WtRouteSettings {};
        g_wtRoute.proxyOn = 1;
        g_wtRoute.sockType = 2;
        g_wtRoute.proxyHost = "127.0.0.1";
        g_wtRoute.proxyPort = port;
        g_wtRoute.proxyUser = c.user;
        g_wtRoute.proxyPassword = c.password;
        const bool opens = std::string(c.status) == "HTTP/1.1 200";
        // Open keeps conn after a failure, so its status text can still be read here and below.
        ASSERT_EQ(Open("127.0.0.1", gateway.Port()), opens) << c.name << ": " << conn->GetStatusText();
        if (opens) {
            ExpectEncipheredRoundTrips({c.name, "卖出 000001"});
        } else {
            EXPECT_STREQ(conn->GetStatusText(), "通过代理连接交易主站不成功!") << c.name;
            EXPECT_FALSE(conn->IsConnected()) << c.name;
        }
        conn.reset();
    }
    squid.Stop();
}

} // namespace
