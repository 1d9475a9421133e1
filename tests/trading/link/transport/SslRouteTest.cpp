// The SSL route: the client asks the local SSL helper for a tunnel, the
// helper opens TLS to a front of the gateway and checks its certificate
// against the given CA and the host name. A good certificate carries the
// key exchange and enciphered round trips; a certificate from another CA or
// for another host is refused with the route's text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "tests/support/TempFolder.h"
#include "tests/support/ProxyPeers.h"
#include "tests/trading/link/transport/RouteFixture.h"

namespace {

using routetest::RunTool;

const char* const kOpenssl = "/usr/bin/openssl";

// Makes throwaway certificates with the openssl tool, all in one folder. Each step has its own log
// there, and why keeps the text of a failed step for the assertion.
struct Pki {
    std::filesystem::path dir;
    std::string why;

    bool Run(const std::vector<std::string>& argv, const std::string& step)
    {
        return RunTool(argv, "openssl", dir / (step + ".log"), &why);
    }

    // Makes a self-signed P-256 authority valid for two days. -nodes leaves the key unencrypted,
    // so signing later needs no passphrase; the CA flag and the keyCertSign usage let verifiers
    // accept it as an issuer.
    bool MakeCa(const std::string& name)
    {
        const std::string base = (dir / name).string();
        return Run({kOpenssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", base + ".key", "-out", base + ".pem", "-days", "2", "-subj", "/CN=" + name,
                    "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"},
                   name);
    }

    // A server certificate for the names, signed by the CA.
    bool MakeServer(const std::string& name, const std::string& ca, const std::string& commonName,
                    const std::string& altNames, int serial)
    {
        const std::string base = (dir / name).string();
        const std::string caBase = (dir / ca).string();
        {
            // The inner block closes the stream, so the extensions are on disk before openssl
            // reads them. They are applied at signing; the request itself carries only the common
            // name.
            std::ofstream ext(base + ".ext");
            ext << "subjectAltName=" << altNames << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        }
        // Signing reads the .csr that the first command writes, so && skips it when the request
        // failed, and why keeps the first error.
        return Run({kOpenssl, "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", base + ".key", "-out", base + ".csr", "-subj", "/CN=" + commonName},
                   name + "-req") &&
               Run({kOpenssl, "x509", "-req", "-in", base + ".csr", "-CA", caBase + ".pem", "-CAkey",
                    caBase + ".key", "-set_serial", std::to_string(serial), "-days", "2", "-out", base + ".pem",
                    "-extfile", base + ".ext"},
                   name + "-sign");
    }
};

class SslRoute : public routetest::RoutedLink {};

TEST_F(SslRoute, ThroughTheHelperToATlsFront)
{
    qortest::TempFolder tmp;
    Pki pki {tmp.path(), {}};
    ASSERT_TRUE(pki.MakeCa("trusted-ca")) << pki.why;
    ASSERT_TRUE(pki.MakeCa("other-ca")) << pki.why;
    // "good" and "stranger" hold the same names and differ in their issuer, while "elsewhere" has
    // the trusted issuer but another name. Each refusal below therefore has a single cause.
    ASSERT_TRUE(pki.MakeServer("good", "trusted-ca", "localhost", "DNS:localhost,IP:127.0.0.1", 1)) << pki.why;
    ASSERT_TRUE(pki.MakeServer("stranger", "other-ca", "localhost", "DNS:localhost,IP:127.0.0.1", 2)) << pki.why;
    ASSERT_TRUE(pki.MakeServer("elsewhere", "trusted-ca", "elsewhere.invalid", "DNS:elsewhere.invalid", 3))
        << pki.why;

    // One TLS front per certificate, all before the same gateway.
    const std::string d = tmp.path().string();
    struct Front {
        const char* name;
        uint16_t port;
    } fronts[] = {{"good", proxytest::FreePort()},
                  {"stranger", proxytest::FreePort()},
                  {"elsewhere", proxytest::FreePort()}};
    // foreground = yes keeps stunnel from detaching, so the process started here is the one that
    // front.Stop() ends.
    std::string conf = "foreground = yes\npid = " + d + "/stunnel.pid\noutput = " + d + "/stunnel.log\ndebug = 5\n";
    for (const Front& f : fronts) {
        // Each section takes TLS on its own port and passes the plain bytes to the gateway; the
        // section name also picks the certificate and key files.
        conf += std::string("[") + f.name + "]\naccept = 127.0.0.1:" + std::to_string(f.port) +
                "\nconnect = 127.0.0.1:" + std::to_string(gateway.Port()) + "\ncert = " + d + "/" + f.name +
                ".pem\nkey = " + d + "/" + f.name + ".key\n";
    }
    tmp.write("stunnel.conf", conf);
    std::string why;
    ASSERT_EQ(::access("/usr/bin/stunnel4", X_OK), 0) << "stunnel4 is missing: install the Debian package stunnel4";
    proxytest::ProxyProcess front;
    ASSERT_TRUE(front.Start({"/usr/bin/stunnel4", d + "/stunnel.conf"}, fronts[2].port, tmp.path() / "stunnel.out",
                            &why))
        << why;

    const std::string helperPath = (qortest::BuildDir() / "bin" / "sslhelper").string();
    ASSERT_EQ(::access(helperPath.c_str(), X_OK), 0) << helperPath << " is not built";
    const uint16_t helperPort = proxytest::FreePort();
    proxytest::ProxyProcess helper;
    // The helper is given trusted-ca.pem alone, which is why the certificate signed by other-ca
    // has to fail.
    ASSERT_TRUE(helper.Start({helperPath, "--port", std::to_string(helperPort), "--cafile", d + "/trusted-ca.pem"},
                             helperPort, tmp.path() / "sslhelper.out", &why))
        << why;

    const char* const refused = "通过安全代理连接交易主站不成功!";
    // One port with no listener serves two cases: as the target behind a running helper, and as
    // the helper itself. The client shows a different text for each.
    const uint16_t nobody = proxytest::ClosedPort();
    // The same certificate is tried by name and by address because "good" lists both localhost and
    // 127.0.0.1. "elsewhere" lists neither, so both of its cases must be refused.
    struct Case {
        const char* name;
        uint16_t helper;
        const char* host;
        uint16_t port;
        const char* failure; // null: the route opens
    } cases[] = {
        {"trusted certificate, by name", helperPort, "localhost", fronts[0].port, nullptr},
        {"trusted certificate, by address", helperPort, "127.0.0.1", fronts[0].port, nullptr},
        {"certificate from another CA", helperPort, "localhost", fronts[1].port, refused},
        {"certificate for another host", helperPort, "localhost", fronts[2].port, refused},
        {"address not in the certificate", helperPort, "127.0.0.1", fronts[2].port, refused},
        {"nothing at the target", helperPort, "localhost", nobody, refused},
        {"no helper running", nobody, "localhost", fronts[0].port, "不能连接到SSL安全代理服务器!"},
    };
    for (const Case& c : cases) {
        g_wtRoute = WtRouteSettings {};
        g_wtRoute.sslOn = 1;
        g_wtRoute.sslHelperPort = c.helper;
        // The first pair is the gateway's plain address, which is reachable in every case; the
        // second is what the helper is asked for. A refused case thus also shows that the client
        // does not fall back to a direct connection.
        const bool opened = Open("127.0.0.1", gateway.Port(), c.host, c.port);
        // A null failure text means that the route must open. The assertion ends the test on a
        // mismatch, since the checks below depend on the outcome.
        ASSERT_EQ(opened, c.failure == nullptr) << c.name << ": " << conn->GetStatusText();
        if (opened) {
            EXPECT_TRUE(conn->Resynchronises()) << c.name;
            // The case name itself is sent as one of the texts, next to one with Chinese
            // characters, so both plain ASCII and multibyte content make the round trip.
            ExpectEncipheredRoundTrips({c.name, "买入 600000"});
        } else {
            EXPECT_STREQ(conn->GetStatusText(), c.failure) << c.name;
            EXPECT_FALSE(conn->IsConnected()) << c.name;
        }
    }
    // Taken down from the client outwards: the connection, then the helper it used, then the TLS
    // fronts behind that.
    conn.reset();
    helper.Stop();
    front.Stop();
}

} // namespace
