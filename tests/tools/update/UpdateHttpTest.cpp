// The updater's HTTP way against a real web server (python's http.server)
// and scripted peers for the replies a sound server never gives.

#include "tests/support/ProxyPeers.h"
#include "tests/tools/update/UpdateTestSupport.h"
#include "tools/update/UpdateDialogs.h"
#include "tools/update/UpdateHttp.h"
#include "tools/update/UpdateInstall.h"
#include "tools/update/UpdateList.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cstdlib>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;

using updtest::WebServer;

// The fixture's list with its files served over HTTP.
std::string WebList(updtest::UpdateFixture& fx, const WebServer& web, const std::string& version,
                    const std::vector<updtest::ListFile>& files)
{
    std::string list = fx.ServeList(version, files);
    const std::string local = "file://" + fx.server.path().string();
    list.replace(list.find(local), local.size(), web.base());
    fx.server.write("pkg.txt", list);
    fx.state.parts[0] = web.base() + "/pkg.txt";
    // Set last, together with the web address: the run needs the updater's own transport to fetch
    // it.
    fx.state.transport = UpdaterTransport();
    return list;
}

bool HasReport(const updtest::ReportWindow& w, UINT message, long long wParam, long long lParam)
{
    // Looks for one exact report anywhere in the record. The order and number of reports are not
    // checked.
    for (const updtest::Report& r : w.reports)
        if (r.message == message && r.wParam == wParam && r.lParam == lParam)
            return true;
    return false;
}

// Keeps the proxy settings of the environment away from the tests.
class NoProxyEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            unsetenv(name);
    }
};

using HttpUpdate = NoProxyEnv;

TEST_F(HttpUpdate, PerFileRunInstallsFromAWebServer)
{
    updtest::UpdateFixture fx;
    WebServer web(fx.server.path());
    // Port 0 means the web server did not come up, and the addresses built from it would be
    // useless.
    ASSERT_NE(web.port(), 0);
    // Stands in for the dialog: it records the messages the run sends, which are checked at the
    // end.
    updtest::ReportWindow window;
    fx.state.dialog = window.GetSafeHwnd();
    fx.program.write("a.dll", "old a");
    // B1 CB 74 00: bytes a text transfer would touch.
    const std::string binary("\xB1\xCB\x74\x00\r\n\x1A", 7);
    WebList(fx, web, "6", {{"a.dll", "new a"}, {"\\sub\\b.bin", binary}, {"big.dat", std::string(300000, 'x')}});
    EXPECT_EQ(RunUpdateSteps(fx.state), 1) << fx.state.statusText << " / " << fx.state.detailText;
    EXPECT_EQ(fx.program.read("a.dll"), "new a");
    EXPECT_EQ(fx.program.read("sub/b.bin"), binary);
    EXPECT_EQ(fx.program.read("big.dat").size(), 300000u);
    // The last value names the item: -1 for the list, then 0, 1 and 2 for the files in list order.
    EXPECT_TRUE(HasReport(window, WM_UPDATE_MARK, UPDATE_MARK_DONE, -1)); // the list
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(HasReport(window, WM_UPDATE_MARK, UPDATE_MARK_FETCHING, i)) << i;
        EXPECT_TRUE(HasReport(window, WM_UPDATE_MARK, UPDATE_MARK_DONE, i)) << i;
    }
    EXPECT_TRUE(HasReport(window, WM_UPDATE_PROGRESS, -1, 100));
}

TEST_F(HttpUpdate, WrongDigestIsNeitherStagedNorInstalled)
{
    updtest::UpdateFixture fx;
    WebServer web(fx.server.path());
    ASSERT_NE(web.port(), 0);
    fx.program.write("a", "old a");
    WebList(fx, web, "6", {{"a", "new a"}});
    // The list already carries the digest of "new a". With the length unchanged, the size check
    // cannot catch this file and the digest has to.
    fx.server.write("files/a", "bad a"); // same length, other digest
    EXPECT_EQ(RunUpdateSteps(fx.state), 0);
    EXPECT_EQ(fx.state.statusText, "更新未完成!");
    EXPECT_EQ(fx.program.read("a"), "old a");
    const fs::path staging = fx.temp.path() / "qorupdate";
    // The staging folder may never have been made, and iterating over a missing folder throws. If
    // it is there, empty folders are allowed but no file is.
    if (fs::exists(staging)) {
        for (const auto& e : fs::recursive_directory_iterator(staging))
            EXPECT_FALSE(e.is_regular_file()) << e.path();
    }
}

std::string Reply(const std::string& head, const std::string& body = {})
{
    // The head may carry further header lines, parted by line ends. No Content-Length is added, so
    // a case without one really sends none.
    return "HTTP/1.1 " + head + "\r\nConnection: close\r\n\r\n" + body;
}

TEST_F(HttpUpdate, BadListRepliesFailWithTheirTexts)
{
    qortest::TempFolder empty;
    WebServer web(empty.path());
    ASSERT_NE(web.port(), 0);
    const std::string listFailed = "下载升级信息文件失败!";
    const std::string runFailed = "升级失败!";
    // A reply refused for its status or its length gives the list's text; one that breaks off or
    // is not HTTP gives the run's. 2^40 has only zeros in its low 32 bits, so a length cut to 32
    // bits would look like 0. 8388609 is one byte over 8 MiB.
    const struct {
        const char* name;
        std::string reply; // empty: the web server's 404
        std::string detail;
    } cases[] = {
        {"not found", "", listFailed},
        {"no length", Reply("200 OK", "5.60\n0\n"), listFailed},
        {"204", Reply("204 No Content"), listFailed},
        {"length 2^40", Reply("200 OK\r\nContent-Length: 1099511627776", "5.60\n"), listFailed},
        {"length past the list bound", Reply("200 OK\r\nContent-Length: 8388609", "5.60\n"), listFailed},
        {"zero length", Reply("200 OK\r\nContent-Length: 0"), listFailed},
        {"redirect to a local file", Reply("302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0"),
         listFailed},
        {"500", Reply("500 Oops\r\nContent-Length: 2", "no"), listFailed},
        {"short body", Reply("200 OK\r\nContent-Length: 100", "5.60\n"), runFailed},
        {"not http", "SSH-2.0-nothing\r\n", runFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<proxytest::ScriptedPeer> peer;
        UpdateState state;
        updtest::ReportWindow window;
        state.dialog = window.GetSafeHwnd();
        std::string url = web.base() + "/missing.txt";
        // A case with a reply gets a scripted peer of its own; the one without goes to the web
        // server, whose folder is empty, for a genuine 404.
        if (!c.reply.empty()) {
            peer = std::make_unique<proxytest::ScriptedPeer>(std::vector<proxytest::ScriptStep>{{1, c.reply}});
            url = "http://127.0.0.1:" + std::to_string(peer->port()) + "/pkg.txt";
        }
        // Filled beforehand to show that a failed download clears the caller's text and does not
        // just leave it alone.
        std::string list = "kept?";
        EXPECT_EQ(HttpDownloadUpdateInfo(state, url, list), 0);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(state.detailText, c.detail);
        EXPECT_TRUE(HasReport(window, WM_UPDATE_MARK, UPDATE_MARK_FAILED, -1));
        EXPECT_TRUE(HasReport(window, WM_UPDATE_NOTICE, 0, 0));
    }
    // Nobody listening, and what is no web address.
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(proxytest::ClosedPort()) + "/pkg.txt",
                                  std::string("ftp://127.0.0.1/pkg.txt")}) {
        UpdateState state;
        std::string list;
        EXPECT_EQ(HttpDownloadUpdateInfo(state, url, list), 0) << url;
        EXPECT_EQ(state.detailText, runFailed) << url;
    }
}

TEST_F(HttpUpdate, AFileLongerThanListedIsRefusedAndLeavesNothing)
{
    updtest::UpdateFixture fx;
    proxytest::ScriptedPeer peer({{1, Reply("200 OK\r\nContent-Length: 6", "new a!")}});
    UpdateItem item;
    item.url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/files/a";
    item.stagingPath = fx.state.tempFolder + "qorupdate\\a";
    // The list says 5 bytes and the peer sends 6. The digest is that of "new a", so the first five
    // bytes alone do not make the file acceptable.
    item.size = 5;
    item.md5 = updtest::Md5Hex("new a");
    EXPECT_EQ(HttpDownloadUpdateFile(fx.state, item, 0), 0);
    EXPECT_EQ(item.downloaded, 0);
    EXPECT_FALSE(fs::exists(fx.temp.path() / "qorupdate" / "a"));
    // The data is gathered under ".part", so both the finished name and the unfinished one must be
    // gone.
    EXPECT_FALSE(fs::exists(fx.temp.path() / "qorupdate" / "a.part"));
}

TEST_F(HttpUpdate, PackageTakesItsSizeFromTheReply)
{
    updtest::UpdateFixture fx;
    fx.server.write("pkg.zip", std::string(1500000, 'z'));
    WebServer web(fx.server.path());
    ASSERT_NE(web.port(), 0);
    // In package mode the staging path is only the folder, ending in a backslash, and packageName
    // supplies the file name. The item starts with no size: the reply's length fills in both the
    // item's size and the total.
    fx.state.perFileMode = 0;
    fx.state.packageName = "pkg.zip";
    UpdateItem item;
    item.url = web.base() + "/pkg.zip";
    item.stagingPath = fx.state.tempFolder + "qorupdate\\";
    EXPECT_EQ(HttpDownloadUpdateFile(fx.state, item, 0), 1);
    EXPECT_EQ(item.downloaded, 1);
    EXPECT_EQ(item.size, 1500000);
    EXPECT_EQ(fx.state.totalSize, 1500000u);
    EXPECT_EQ(fs::file_size(fx.temp.path() / "qorupdate" / "pkg.zip"), 1500000u);
}

TEST_F(HttpUpdate, ACancelStopsTheDownload)
{
    updtest::UpdateFixture fx;
    fx.server.write("files/a", std::string(2000000, 'a'));
    WebServer web(fx.server.path());
    ASSERT_NE(web.port(), 0);
    UpdateItem item;
    item.url = web.base() + "/files/a";
    item.stagingPath = fx.state.tempFolder + "qorupdate\\a";
    item.size = 2000000;
    item.md5 = updtest::Md5Hex(std::string(2000000, 'a'));
    // Set before the download starts, so the test does not depend on timing. Size and digest are
    // right, which leaves the cancel as the only reason to fail.
    fx.state.cancelRequested = 1;
    EXPECT_EQ(HttpDownloadUpdateFile(fx.state, item, 0), 0);
    EXPECT_EQ(item.downloaded, 0);
    EXPECT_FALSE(fs::exists(fx.temp.path() / "qorupdate" / "a"));
}

TEST(HttpProxy, NoProxyCovers)
{
    const struct {
        const char* list;
        const char* host;
        bool covered;
    } cases[] = {
        {"", "example.com", false},
        {"*", "example.com", true},
        {"example.com", "example.com", true},
        {"example.com", "www.EXAMPLE.com", true},
        {".example.com", "www.example.com", true},
        {".example.com", "example.com", true},
        {"example.com", "badexample.com", false},
        {"localhost, 127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1:8080", "127.0.0.1", true},
        {"[::1]", "::1", true},
        {"10.0.0.1", "10.0.0.10", false},
        {" a.b , ,c.d ", "x.c.d", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoProxyCovers(c.list, c.host), c.covered) << c.list << " / " << c.host;
}

TEST_F(HttpUpdate, GoesThroughTheProxyTheEnvironmentNames)
{
    updtest::UpdateFixture fx;
    WebServer web(fx.server.path());
    ASSERT_NE(web.port(), 0);
    proxytest::ProxyProcess proxy;
    qortest::TempFolder dir;
    uint16_t proxyPort = proxytest::FreePort();
    std::string why;
    ASSERT_TRUE(proxytest::StartTinyproxy(proxy, dir.path(), proxyPort, uint16_t(web.port()), "", "", &why)) << why;
    // Set after the fixture's SetUp has cleared the variables, and before the run that is to use
    // it.
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxyPort)).c_str(), 1);
    fx.program.write("a", "old a");
    WebList(fx, web, "6", {{"a", "new a"}});
    EXPECT_EQ(RunUpdateSteps(fx.state), 1) << fx.state.detailText;
    EXPECT_EQ(fx.program.read("a"), "new a");
    // A proxy that lets nothing through fails the run: the requests went to it.
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxytest::ClosedPort())).c_str(), 1);
    // The web server still serves the first fixture's folder. The list and file there are the same
    // as this fixture's, so only the proxy setting differs between the runs.
    updtest::UpdateFixture again;
    WebList(again, web, "6", {{"a", "new a"}});
    EXPECT_EQ(RunUpdateSteps(again.state), 0);
    // no_proxy sends it direct.
    setenv("no_proxy", "127.0.0.1", 1);
    updtest::UpdateFixture direct;
    WebList(direct, web, "6", {{"a", "new a"}});
    EXPECT_EQ(RunUpdateSteps(direct.state), 1) << direct.state.detailText;
    // The environment belongs to the whole process, so the variables are taken out before the next
    // test.
    unsetenv("http_proxy");
    unsetenv("no_proxy");
}

TEST_F(HttpUpdate, TheProgramUpdatesFromAWebAddress)
{
    qortest::TempFolder folder, server;
    WebServer web(server.path());
    ASSERT_NE(web.port(), 0);
    folder.write("a.dll", "old a");
    server.write("files/a.dll", "new a");
    // The first line, 5.60, is above the 5.59 passed on the command line. The program is given
    // pkg.zip and asks the server for pkg.txt.
    server.write("pkg.txt", "5.60\n1\n" + web.base() + "/files\na.dll\n5\nthe a\n" + updtest::Md5Hex("new a")
                                + "\nnotes\n");
    QProcess p;
    // Copied after SetUp removed the proxy variables, so the child goes straight to the web server
    // too.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QOR_UNATTENDED", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(folder.path().string()));
    p.start(QString::fromStdString((qortest::BuildDir() / "bin" / "Kelvamor").string()),
            {QString::fromStdString(web.base() + "/pkg.zip&qorw&5.59")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(folder.read("a.dll"), "new a");
}

} // namespace

namespace {

// The answers are plain function pointers and cannot carry state of their own, so the count is
// global. Each part of the test sets it to 0 first.
int g_asked = 0;
bool GiveCredentials(UpdateState&, bool proxy, const std::string&, std::string& user, std::string& password)
{
    ++g_asked;
    // Only the server's question is answered. If a 401 were reported as a proxy's question, the
    // download would get no credentials and the test would fail.
    if (proxy)
        return false;
    user = "upd";
    password = "secret";
    return true;
}
bool Refuse(UpdateState&, bool, const std::string&, std::string&, std::string&)
{
    ++g_asked;
    return false;
}

// The updater's face with a test's answer to the credentials question.
struct Credentials final : UpdateDialogs {
    using Asker = bool (*)(UpdateState&, bool, const std::string&, std::string&, std::string&);
    explicit Credentials(Asker asker) : asker(asker) {}
    // Required by the interface; the tests here call the download directly and do not go through
    // the wizard.
    int RunWizard(UpdateState&) override { return 0; }
    bool AskCredentials(UpdateState& state, bool proxy, const std::string& where, std::string& user,
                        std::string& password) override
    {
        return asker(state, proxy, where, user, password);
    }
    Asker asker;
};

TEST_F(HttpUpdate, A401AsksForCredentialsAndRetries)
{
    const std::string challenge = Reply("401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"up\"\r\nContent-Length: 0");
    // Qt sends the retry on the same connection or a new one: both scripted.
    proxytest::ScriptedPeer peer({{1, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"up\"\r\n"
                                      "Content-Length: 0\r\n\r\n"},
                                  {1, Reply("200 OK\r\nContent-Length: 5", "5.60\n")}});
    g_asked = 0;
    Credentials give(GiveCredentials);
    // Held in an optional so that the route can be ended partway through the test and replaced by
    // the one that refuses.
    std::optional<plat::ScopedRoute<UpdateDialogs>> route;
    route.emplace(&give);
    UpdateState state;
    std::string list;
    EXPECT_EQ(HttpDownloadUpdateInfo(state, "http://127.0.0.1:" + std::to_string(peer.port()) + "/pkg.txt", list), 1)
        << state.detailText;
    EXPECT_EQ(list, "5.60\n");
    // One question for one 401: the retry uses the answer and does not ask again.
    EXPECT_EQ(g_asked, 1);
    // Basic sends user and password joined by a colon, in Base64. Finding it among the received
    // bytes shows that the retry carried what GiveCredentials filled in.
    EXPECT_NE(peer.received().find("Authorization: Basic dXBkOnNlY3JldA=="), std::string::npos);

    // Refused: the 401 stands.
    proxytest::ScriptedPeer again({{1, challenge}});
    g_asked = 0;
    Credentials refuse(Refuse);
    route.reset();
    route.emplace(&refuse);
    UpdateState refused;
    EXPECT_EQ(HttpDownloadUpdateInfo(refused, "http://127.0.0.1:" + std::to_string(again.port()) + "/pkg.txt", list),
              0);
    EXPECT_EQ(refused.detailText, "下载升级信息文件失败!");
    EXPECT_EQ(g_asked, 1);
}

} // namespace

namespace {

// The wizard's worker is a plain thread: the download runs its own loop there.
TEST_F(HttpUpdate, RunsOnAThreadOfItsOwn)
{
    updtest::UpdateFixture fx;
    WebServer web(fx.server.path());
    ASSERT_NE(web.port(), 0);
    fx.program.write("a", "old a");
    WebList(fx, web, "6", {{"a", "new a"}});
    int result = -1;
    // Only the worker touches the state until the join, so the checks below need no lock.
    std::thread worker([&] { result = RunUpdateSteps(fx.state); });
    worker.join();
    EXPECT_EQ(result, 1) << fx.state.detailText;
    EXPECT_EQ(fx.program.read("a"), "new a");
}

} // namespace

namespace {

// A peer that answers every request with a body of its given length, one
// byte per gap; with "head" the header lines trickle too.
constexpr const char* kTrickler = R"(
import socket, sys, threading, time
length, gap, mode = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
print("port", s.getsockname()[1], flush=True)
def serve(c):
    try:
        data = b""
        while b"\r\n\r\n" not in data:
            d = c.recv(4096)
            if not d:
                return
            data += d
        head = b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % length
        if mode == "head":
            for b in head:
                c.sendall(bytes([b]))
                time.sleep(gap)
        else:
            c.sendall(head)
        for i in range(length):
            c.sendall(b"x")
            time.sleep(gap)
    except OSError:
        pass
    finally:
        c.close()
while True:
    c, _ = s.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
)";

// Runs the script in a python3 process and learns from its output which port it got. Port 0 means
// it did not start, so each test checks port() before using base().
class Trickler {
public:
    Trickler(int length, double gapSeconds, const char* mode = "body")
    {
        // With -u Python does not buffer its output, so the port line arrives at once.
        m_process.start("python3", {"-u", "-c", kTrickler, QString::number(length), QString::number(gapSeconds), mode});
        QByteArray out;
        const QRegularExpression portText("port (\\d+)");
        // Waits up to about ten seconds in steps of 100 ms and gives up early if the process has
        // ended, for example when the script fails.
        for (int i = 0; i < 100 && m_port == 0; ++i) {
            if (!m_process.waitForReadyRead(100) && m_process.state() == QProcess::NotRunning)
                break;
            out += m_process.readAllStandardOutput();
            const auto m = portText.match(QString::fromLatin1(out));
            if (m.hasMatch())
                m_port = m.captured(1).toInt();
        }
    }
    ~Trickler()
    {
        // The script accepts connections in an endless loop and would not end by itself.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

// Small bounds, so a trickle that would take 20 s fails in about one.
class TrickleUpdate : public NoProxyEnv {
protected:
    void SetUp() override
    {
        // The base class is called by hand, as this override would otherwise leave the proxy
        // variables in place.
        NoProxyEnv::SetUp();
        UpdateDownloadPace pace;
        // A 100-byte body gets 1000 ms plus 100 ms at 1000 bytes a second, against the 20 s it
        // takes at one byte every 0.2 s.
        pace.startMs = 1000;
        pace.minBytesPerSecond = 1000;
        SetUpdateDownloadPace(pace);
    }
    // The pace outlives the test that set it, so the default is put back for the tests that
    // follow.
    void TearDown() override { SetUpdateDownloadPace({}); }
};

TEST(HttpPace, TheBoundGrowsWithTheLength)
{
    const UpdateDownloadPace normal;
    // The bound is the start time plus the length at the lowest accepted rate. By default that is
    // 60 s and 1024 bytes a second, so 10 MiB adds 10240 s. A negative length counts as 0.
    EXPECT_EQ(UpdateDownloadBoundMs(normal, 0), 60000);
    EXPECT_EQ(UpdateDownloadBoundMs(normal, 10 * 1024 * 1024), 60000 + 10 * 1024 * 1000);
    EXPECT_EQ(UpdateDownloadBoundMs(normal, -5), 60000);
    UpdateDownloadPace odd;
    odd.startMs = 0;
    odd.minBytesPerSecond = 0;
    // Both zeros are raised to 1: 1 ms to start, and three bytes at one byte a second make 3000 ms
    // more.
    EXPECT_EQ(UpdateDownloadBoundMs(odd, 3), 1 + 3000); // no division by zero, never no time at all
}

TEST_F(TrickleUpdate, ATrickledFileFailsWithinItsBoundAndLeavesNothing)
{
    // Size and digest match what the peer would send in the end, so the time bound is the only
    // thing that can fail this file.
    const std::string body(100, 'x');
    Trickler slow(int(body.size()), 0.2);
    ASSERT_NE(slow.port(), 0);
    updtest::UpdateFixture fx;
    updtest::ReportWindow window;
    fx.state.dialog = window.GetSafeHwnd();
    UpdateItem item;
    item.url = slow.base() + "/files/a";
    item.stagingPath = fx.state.tempFolder + "qorupdate\\a";
    item.size = int32_t(body.size());
    item.md5 = updtest::Md5Hex(body);
    EXPECT_EQ(HttpDownloadUpdateFile(fx.state, item, 0), 0);
    EXPECT_EQ(item.downloaded, 0);
    EXPECT_TRUE(HasReport(window, WM_UPDATE_MARK, UPDATE_MARK_FAILED, 0));
    // The progress goes back to 0 after the failure, so no partial figure is left showing.
    EXPECT_TRUE(HasReport(window, WM_UPDATE_PROGRESS, -1, 0));
    EXPECT_FALSE(fs::exists(fx.temp.path() / "qorupdate" / "a"));
    EXPECT_FALSE(fs::exists(fx.temp.path() / "qorupdate" / "a.part"));

    // The whole run: the list comes at once, the file trickles; nothing is
    // installed.
    WebServer web(fx.server.path());
    ASSERT_NE(web.port(), 0);
    fx.program.write("a", "old a");
    std::string list = fx.ServeList("6", {{"a", body}});
    const std::string local = "file://" + fx.server.path().string();
    // Only the address of the files is changed to the slow peer. The list itself comes from the
    // web server below, so the run gets past it and fails on the file.
    list.replace(list.find(local), local.size(), slow.base());
    fx.server.write("pkg.txt", list);
    fx.state.parts[0] = web.base() + "/pkg.txt";
    fx.state.transport = UpdaterTransport();
    EXPECT_EQ(RunUpdateSteps(fx.state), 0);
    EXPECT_EQ(fx.state.statusText, "更新未完成!");
    EXPECT_EQ(fx.program.read("a"), "old a");
}

TEST_F(TrickleUpdate, ATrickledListFailsAsALostConnection)
{
    // In "head" mode the 59 bytes of the head alone take about 12 s, during which the updater
    // cannot yet know the length of the body.
    for (const char* mode : {"body", "head"}) {
        SCOPED_TRACE(mode);
        Trickler slow(100, 0.2, mode);
        ASSERT_NE(slow.port(), 0);
        UpdateState state;
        updtest::ReportWindow window;
        state.dialog = window.GetSafeHwnd();
        std::string list;
        EXPECT_EQ(HttpDownloadUpdateInfo(state, slow.base() + "/pkg.txt", list), 0);
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(state.detailText, "升级失败!");
        EXPECT_TRUE(HasReport(window, WM_UPDATE_MARK, UPDATE_MARK_FAILED, -1));
        EXPECT_TRUE(HasReport(window, WM_UPDATE_NOTICE, 0, 0));
    }
    // Within its bound a slow body still arrives.
    UpdateDownloadPace roomy;
    // Only the start time is raised; the rate keeps its default. The 20 bytes need about 0.2 s,
    // far inside 30 s, so slowness alone does not fail a download.
    roomy.startMs = 30000;
    SetUpdateDownloadPace(roomy);
    Trickler steady(20, 0.01);
    ASSERT_NE(steady.port(), 0);
    UpdateState state;
    std::string list;
    EXPECT_EQ(HttpDownloadUpdateInfo(state, steady.base() + "/pkg.txt", list), 1) << state.detailText;
    EXPECT_EQ(list, std::string(20, 'x'));
}

} // namespace
