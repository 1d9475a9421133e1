// The auxiliary area's tabs: page addresses with the user and password
// placeholders, the command addresses, flash-order levels, the log-in form
// model, and a web tab against a small HTTP peer on 127.0.0.1 that records
// each request line and body.

#include "terminal/assist/AssisWnd.h"
#include "tests/support/TestFrameDialogs.h"
#include "tests/support/TestGenie.h"

#include "platform/ini/Profile.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "tests/support/TempFolder.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/linkdlg/login/HqLoginDlg.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/web/WebBrowser2.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One request per connection: the request line and the body are kept; the
// answer is the page for the path.
class PagePeer {
public:
    // Port 0 lets the system choose a free port, which Base reads back. The server runs on the
    // test's own thread, so requests are served only while events are processed.
    PagePeer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // One signal can cover several waiting connections, so the queue is drained.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // Each connection has its own buffer, shared with the lambda and freed with it.
                auto buffer = std::make_shared<QByteArray>();
                // A request may arrive in pieces: each piece is added, and the handler returns
                // early until the head and then the whole body are there.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    buffer->append(s->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    qsizetype length = 0;
                    // Header names are matched in lower case; 15 is the length of
                    // "content-length:". Without the header the body counts as empty.
                    for (const QByteArray& line : head.split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    // The 4 is the blank line that ends the head: with end at 100 and a length of
                    // 20, 124 bytes are needed.
                    if (buffer->size() < end + 4 + length)
                        return;
                    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
                    requests.push_back({requestLine, buffer->mid(end + 4, length)});
                    // The second word of the request line is the target; the part before '?' picks
                    // the page, so /page?u=ZHANG finds /page.
                    const QByteArray path = requestLine.split(' ').value(1);
                    const QByteArray page = pages.count(path.split('?').value(0)) ? pages[path.split('?').value(0)]
                                                                                   : QByteArray("<html>ok</html>");
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                             "Content-Length: " + QByteArray::number(page.size()) + "\r\n\r\n" + page);
                    s->disconnectFromHost();
                });
            }
        });
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(server.serverPort()); }
    // Keeps events running for up to five seconds, since a blocking wait would keep the peer from
    // answering. Returns whether the count was reached, so callers can assert on it before they
    // index requests.
    bool WaitFor(size_t count)
    {
        QElapsedTimer t;
        t.start();
        while (requests.size() < count && t.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return requests.size() >= count;
    }
    QTcpServer server;
    // Keyed by path without the query; a path not listed gets a short default page.
    std::map<QByteArray, QByteArray> pages;
    std::vector<std::pair<QByteArray, QByteArray>> requests;
};

// Form bodies write a space as '+', which QUrlQuery leaves as it is. The replacement comes before
// decoding, so a real plus sent as %2B is kept.
QUrlQuery Form(const QByteArray& body)
{
    QByteArray b = body;
    b.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(b));
}

TEST(AssistAddresses, UserAndPasswordPlaceholders)
{
    const std::string md5 = Md5Hex("s3cret pw");
    // The user twice, both replaced; no password parameter left in the address.
    AssistAddress a = PrepareAssistAddress("http://h/p?u=qor_username&x=1&v=qor_username", "ZHANG", "s3cret pw", false);
    EXPECT_EQ(a.address, "http://h/p?u=ZHANG&x=1&v=ZHANG");
    EXPECT_TRUE(a.body.isEmpty());
    // Plain http without the switch: the password parameters are dropped.
    a = PrepareAssistAddress("http://h/p?u=qor_username&p=qor_password&m=qor_md5password", "ZHANG", "s3cret pw", false);
    // Both password parameters go together with their separators; no stray '&' is left behind.
    EXPECT_EQ(a.address, "http://h/p?u=ZHANG");
    EXPECT_TRUE(a.body.isEmpty());
    // With it, or for https: in the body, never in the address.
    for (const auto& [url, plain] : {std::pair<std::string, bool>{"http://h/p?p=qor_password&m=qor_md5password&k=2", true},
                                     {"https://h/p?p=qor_password&m=qor_md5password&k=2", false}}) {
        // Over http the switch has to be on; over https the password is sent even with it off.
        a = PrepareAssistAddress(url, "ZHANG", "s3cret pw", plain);
        EXPECT_EQ(a.address.find("s3cret"), std::string::npos);
        EXPECT_EQ(a.address.find(md5), std::string::npos);
        // With p and m gone from the front, k must take over the '?'.
        EXPECT_NE(a.address.find("?k=2"), std::string::npos) << a.address;
        const QUrlQuery body = Form(a.body);
        EXPECT_EQ(body.queryItemValue(u"p"_qs, QUrl::FullyDecoded), u"s3cret pw"_qs);
        EXPECT_EQ(body.queryItemValue(u"m"_qs).toStdString(), md5);
    }
}

TEST(AssistAddresses, CommandAddresses)
{
    // Seven digits form a chart command: the first is the market and the other six the code, so
    // 1600000 is 600000 on market 1. The other lengths tried on the cmd host are cancelled, which
    // keeps the tab from navigating, and another host is None.
    struct Case {
        const char* url;
        AssistCommand::Kind kind;
        int market;
        const char* code;
    } const cases[] = {
        {"http://cmd/0000001", AssistCommand::Chart, 0, "000001"},
        {"HTTP://CMD/1600000", AssistCommand::Chart, 1, "600000"},
        {"http://cmd/000001", AssistCommand::Cancel, -1, ""},  // six characters: nothing, still cancelled
        {"http://cmd/00000011", AssistCommand::Cancel, -1, ""},
        {"http://example.com/0000001", AssistCommand::None, -1, ""},
    };
    for (const Case& c : cases) {
        const AssistCommand r = ParseAssistCommand(c.url);
        EXPECT_EQ(r.kind, c.kind) << c.url;
        EXPECT_EQ(r.market, c.market) << c.url;
        EXPECT_EQ(r.code, c.code) << c.url;
    }
    EXPECT_EQ(ParseAssistCommand("http://cmd/newname/wang01").name, "WANG01");
    // Names the login dialog would not take are refused; long ones cut.
    for (const char* bad : {"http://cmd/newname/a]b", "http://cmd/newname/a=b", "http://cmd/newname/a\nb",
                            "http://cmd/newname/"})
        EXPECT_EQ(ParseAssistCommand(bad).kind, AssistCommand::Cancel) << bad;
    // 19 letters and one two-byte character make 21 bytes. A cut between those two bytes would
    // leave half a character, so the first byte goes as well.
    std::string longName = "ABCDEFGHIJKLMNOPQRS\xD5\xC5";
    ASSERT_TRUE(AcceptNewUserName(longName));
    EXPECT_EQ(longName, "ABCDEFGHIJKLMNOPQRS"); // the split character goes
}

TEST(AssistFlash, LevelsPricesAndVolumes)
{
    FlashQuote q;
    q.last = 10.5f;
    q.prevClose = 10.0f;
    const int32_t bids[5] = {10, 20, 30, 40, 50};
    for (int i = 0; i < 5; ++i) {
        q.bidPrice[i] = 10.4f - 0.01f * static_cast<float>(i);
        q.bidVolume[i] = bids[i];
        q.askPrice[i] = 10.6f + 0.01f * static_cast<float>(i);
        q.askVolume[i] = 5;
    }
    // Level 3 is the third bid: 10.4 - 0.02 = 10.38, and the volumes down to it add up to 10 + 20
    // + 30 = 60 lots of 100.
    FlashOrder o = ComputeFlashOrder(3, q, 100, true);
    EXPECT_FLOAT_EQ(static_cast<float>(o.price), 10.38f);
    EXPECT_EQ(o.volume, 60 * 100);
    EXPECT_EQ(ComputeFlashOrder(3, q, 100, false).volume, 0);
    // Levels 11 to 15 are the asks, so 12 is the second: 5 + 5 = 10 lots.
    EXPECT_EQ(ComputeFlashOrder(12, q, 100, true).volume, 10 * 100);
    // A level without a price takes the last; outside 0-20 no volume.
    EXPECT_FLOAT_EQ(static_cast<float>(ComputeFlashOrder(7, q, 100, true).price), 10.5f);
    for (int level : {-1, 21, 0}) {
        o = ComputeFlashOrder(level, q, 100, true);
        EXPECT_FLOAT_EQ(static_cast<float>(o.price), 10.5f) << level;
        EXPECT_EQ(o.volume, 0) << level;
    }
    // Without a last price the previous close is the final fallback.
    q.last = 0;
    EXPECT_FLOAT_EQ(static_cast<float>(ComputeFlashOrder(7, q, 100, true).price), 10.0f);
}

TEST(AssistForms, FillingStopsAtTheFirstMissingName)
{
    const QString page = u"<html><form name=\"login\" action=\"/do\"><input name=\"user\" value=\"\">"
                         "<input type=\"password\" name=\"pw\"><select name=\"kind\"><option value=\"a\">"
                         "<option value=\"b\" selected></select><input type=\"submit\" name=\"go\" value=\"Go\">"
                         "</form><form><input name=\"other\"></form></html>"_qs;
    const QUrl at(u"http://h/login.html"_qs);
    // Kind 0 is a text or password input and kind 3 a submit button. Each entry is looked up by
    // kind and name, in list order.
    std::vector<AssistField> fields = {{0, "user", "ZHANG"}, {0, "pw", "x y"}, {3, "go", ""}};
    AssistFormModel model = ParseAssistForms(page);
    // The later cases parse the page again, so that no value filled here carries over.
    AssistSubmit s = FillAssistForm(model, fields, at);
    ASSERT_TRUE(s.submit);
    EXPECT_EQ(s.action.toString(), u"http://h/do"_qs);
    const QUrlQuery body = Form(s.body);
    EXPECT_EQ(body.queryItemValue(u"user"_qs), u"ZHANG"_qs);
    EXPECT_EQ(body.queryItemValue(u"pw"_qs, QUrl::FullyDecoded), u"x y"_qs);
    // Values not in the list go along too: the selected option and the button's own value.
    EXPECT_EQ(body.queryItemValue(u"kind"_qs), u"b"_qs);
    EXPECT_EQ(body.queryItemValue(u"go"_qs), u"Go"_qs);
    // A first name the page lacks fills nothing; a wrong kind stops there.
    model = ParseAssistForms(page);
    // Later names exist on the page, but nothing after a failed entry is tried.
    s = FillAssistForm(model, {{0, "nobody", "x"}, {0, "user", "ZHANG"}, {3, "go", ""}}, at);
    EXPECT_FALSE(s.submit);
    EXPECT_EQ(s.filled, 0);
    model = ParseAssistForms(page);
    // The user is filled, then kind 1 does not fit the password input, so the count stops at 1 and
    // nothing is sent.
    s = FillAssistForm(model, {{0, "user", "ZHANG"}, {1, "pw", "x"}, {3, "go", ""}}, at);
    EXPECT_FALSE(s.submit);
    EXPECT_EQ(s.filled, 1);
    // A form without an action posts to its page.
    model = ParseAssistForms(page);
    // Kind 2 submits a form by name. The filled input is in the second, unnamed form, yet the
    // request goes to the first form's action, because the name decides.
    s = FillAssistForm(model, {{0, "other", "1"}, {2, "login", ""}}, at);
    ASSERT_TRUE(s.submit);
    EXPECT_EQ(s.action.toString(), u"http://h/do"_qs); // "login" is the first form
}

// Points the folders at a temporary directory, sets the session's user to ZHANG and starts a local
// peer, so a tab runs with known credentials and real requests.
class AssistTab : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppGlobals().programFolder = folder.winPath();
        AppGlobals().userFolder = folder.winPath() + "user\\";
        TheLoginSession().userName = "ZHANG";
        TheLoginSession().guest = false;
        // The password comes through this hook instead of from a login.
        qortest::TestOutside().loginPassword = [] { return std::string("s3cret pw"); };
        // New tabs take the information areas by this running index, so it has to return to 0
        // whenever the list is rebuilt.
        CAssisWnd::NextIndex() = 0;
    }
    void TearDown() override
    {
        AppGlobals().userFolder.clear();
        Shell().connect.infoAreas.clear();
        qortest::TestOutside().loginPassword = nullptr;
        CAssisWnd::NextIndex() = 0;
    }
    // Adds to the end of the list, so the order of the calls fixes which area the first, second
    // and later tabs get. Call it before the tab is created.
    void Area(int type, const std::string& url, std::vector<InfoAreaField> fields = {})
    {
        InfoArea a;
        a.title = "T";
        a.type = type;
        a.url = url;
        a.fields = std::move(fields);
        Shell().connect.infoAreas.push_back(a);
    }
    qortest::TempFolder folder;
    PagePeer peer;
};

TEST_F(AssistTab, PlainPagesGetThePasswordOnlyWhenAllowed)
{
    for (const bool allow : {false, true}) {
        // Written before the tab loads its page, since the switch decides how that request is
        // sent.
        folder.write("connect.cfg", allow ? "[OTHER]\r\nALLOWPLAINPWD=1\r\n" : "[OTHER]\r\n");
        peer.requests.clear();
        CAssisWnd::NextIndex() = 0;
        Shell().connect.infoAreas.clear();
        peer.pages["/page"] = "<html><body><h2>Market notes</h2><p>Today's session opened firmly; "
                              "banks and brokers led the gains.</p><ul><li><a href=\"/n1\">Index review</a></li>"
                              "<li><a href=\"/n2\">New listings this week</a></li></ul></body></html>";
        Area(0, peer.Base() + "/page?u=qor_username&p=qor_password&m=qor_md5password");
        CAssisWnd tab;
        tab.resize(400, 300);
        SendMessage(tab.GetSafeHwnd(), UM_TAB_ACTIVATED, 0, 0);
        ASSERT_TRUE(peer.WaitFor(1));
        const QByteArray line = peer.requests[0].first;
        EXPECT_FALSE(line.contains("s3cret")) << line.constData();
        EXPECT_FALSE(line.contains(Md5Hex("s3cret pw").c_str()));
        EXPECT_TRUE(line.contains("u=ZHANG"));
        const QUrlQuery body = Form(peer.requests[0].second);
        if (allow) {
            // The body is where both forms of the password go, and the request becomes a POST to
            // carry it.
            EXPECT_TRUE(line.startsWith("POST "));
            EXPECT_EQ(body.queryItemValue(u"p"_qs, QUrl::FullyDecoded), u"s3cret pw"_qs);
            EXPECT_EQ(body.queryItemValue(u"m"_qs).toStdString(), Md5Hex("s3cret pw"));
        } else {
            EXPECT_TRUE(line.startsWith("GET "));
            EXPECT_TRUE(peer.requests[0].second.isEmpty());
            // The page as the customer sees it in the tab.
            QElapsedTimer t;
            t.start();
            // The request is recorded before the answer has been shown, so the picture waits for a
            // finished page.
            while (tab.Browser()->PagesShown() == 0 && t.elapsed() < 5000)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            tab.show();
            QApplication::processEvents();
            const QDir root(QString::fromStdString(qortest::BuildDir().string()));
            ASSERT_TRUE(root.mkpath(u"gallery"_qs));
            EXPECT_TRUE(tab.grab().save(root.filePath(u"gallery/assist_web_tab.png"_qs), "PNG"));
        }
    }
}

TEST_F(AssistTab, TheLoginFormIsFilledAndPosted)
{
    folder.write("connect.cfg", "[OTHER]\r\nALLOWPLAINPWD=1\r\n");
    peer.pages["/login"] = "<html><body><h3>Log in</h3><form action=\"/check\"><input name=\"uid\">"
                           "<input type=\"password\" name=\"pwd\"><input type=\"submit\" name=\"ok\" value=\"OK\">"
                           "</form></body></html>";
    // The area names the fields but holds no values; the tab fills the first with the user and the
    // second with the password.
    Area(1, peer.Base() + "/login", {{0, "uid"}, {0, "pwd"}, {3, "ok"}});
    CAssisWnd tab;
    tab.resize(400, 300);
    tab.show();
    SendMessage(tab.GetSafeHwnd(), UM_TAB_ACTIVATED, 0, 0);
    ASSERT_TRUE(peer.WaitFor(2));
    // The form gives no method, yet it is sent as a POST.
    EXPECT_TRUE(peer.requests[1].first.startsWith("POST /check "));
    const QUrlQuery body = Form(peer.requests[1].second);
    EXPECT_EQ(body.queryItemValue(u"uid"_qs), u"ZHANG"_qs);
    EXPECT_EQ(body.queryItemValue(u"pwd"_qs, QUrl::FullyDecoded), u"s3cret pw"_qs);
}

TEST_F(AssistTab, CommandTabsRunTheirAddressesInsteadOfNavigating)
{
    Area(8, peer.Base() + "/cmds");
    CAssisWnd tab;
    // Six digits are not a chart command, but the address is still handled, so the browser does
    // not go there.
    EXPECT_TRUE(tab.RunCommandAddress(QUrl(u"http://cmd/000001"_qs)));
    EXPECT_FALSE(tab.RunCommandAddress(QUrl(u"http://example.com/"_qs)));
    // Both files exist with old values first, so the checks show that they were overwritten.
    folder.write("connect.cfg", "[USER]\r\nUserName=OLD\r\n");
    folder.write("user/user.ini", "[Other]\r\nLastLoginType=0\r\n");
    int asked = 0;
    // Answers no and counts, so the test can go on without a restart.
    CAssisWnd::RestartQuestion() = [&] { ++asked; return false; };
    EXPECT_TRUE(tab.RunCommandAddress(QUrl(u"http://cmd/newname/wang"_qs)));
    EXPECT_EQ(asked, 1);
    char name[64] = {};
    GetPrivateProfileStringA("USER", "UserName", "", name, sizeof name, (folder.winPath() + "connect.cfg").c_str());
    // The name is stored although the restart is declined.
    EXPECT_STREQ(name, "WANG");
    GetPrivateProfileStringA("Other", "LastLoginType", "", name, sizeof name, (folder.winPath() + "user\\user.ini").c_str());
    // Taking the new name also sets the last login type from 0 to 1.
    EXPECT_STREQ(name, "1");
}

} // namespace

namespace {

// The Python web peer: the log-in page, every request and form body kept as
// JSON lines parsed by urllib.parse.
class PythonPeer {
public:
    // Starts the script and reads the port from the first line it prints. If python3 is missing or
    // silent for ten seconds the port stays 0, which the test asserts on.
    explicit PythonPeer(const std::string& log) : m_log(log)
    {
        const std::string script = (qortest::SourceDir() / "tests/peers/web_login/login_peer.py").string();
        m_process.start(u"python3"_qs, {QString::fromStdString(script), QString::fromStdString(log)});
        if (m_process.waitForReadyRead(10000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    // Waiting after the kill lets the process end before its QProcess is destroyed.
    ~PythonPeer()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int Port() const { return m_port; }
    // Reads the whole log again on each round, since the peer writes to it from another process.
    // After eight seconds it returns what there is, which may be fewer than asked for.
    std::vector<QJsonObject> Requests(size_t atLeast)
    {
        QElapsedTimer t;
        t.start();
        std::vector<QJsonObject> out;
        do {
            // The tab's own loading runs on these events; without them the peer would get no
            // requests.
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            out.clear();
            QFile f(QString::fromStdString(m_log));
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray& line : f.readAll().split('\n'))
                    if (!line.trimmed().isEmpty())
                        out.push_back(QJsonDocument::fromJson(line).object());
        } while (out.size() < atLeast && t.elapsed() < 8000);
        return out;
    }

private:
    std::string m_log;
    QProcess m_process;
    int m_port = 0;
};

// The peer logs each key with a list of values, and this takes the first. A missing key or an
// empty list gives an empty string, so the blank password check below works for either case.
QString First(const QJsonObject& o, const char* part, const char* key)
{
    return o.value(QString::fromLatin1(part)).toObject().value(QString::fromLatin1(key)).toArray().at(0).toString();
}

TEST_F(AssistTab, ThePythonPeerSeesThePasswordOnlyInBodiesAndOnlyWhenAllowed)
{
    for (const bool allow : {true, false}) {
        folder.write("connect.cfg", allow ? "[OTHER]\r\nALLOWPLAINPWD=1\r\n" : "[OTHER]\r\n");
        // A log for each pass, so the second does not read the requests of the first.
        const std::string log = (folder.path() / (allow ? "allow.log" : "deny.log")).string();
        PythonPeer python(log);
        ASSERT_GT(python.Port(), 0);
        CAssisWnd::NextIndex() = 0;
        Shell().connect.infoAreas.clear();
        // The address carries the placeholders and the list names the form's fields, so the
        // password could travel in either request.
        Area(1, python.Base() + "/login?u=qor_username&p=qor_password&m=qor_md5password",
             {{0, "uid"}, {0, "pwd"}, {3, "ok"}});
        CAssisWnd tab;
        tab.resize(400, 300);
        SendMessage(tab.GetSafeHwnd(), UM_TAB_ACTIVATED, 0, 0);
        const std::vector<QJsonObject> requests = python.Requests(2);
        ASSERT_GE(requests.size(), 2u) << allow;
        // The page request: the user in the address, never the password.
        const QJsonObject page = requests[0];
        EXPECT_EQ(First(page, "query", "u"), u"ZHANG"_qs);
        EXPECT_FALSE(page.value(u"query"_qs).toObject().contains(u"p"_qs));
        EXPECT_FALSE(page.value(u"query"_qs).toObject().contains(u"m"_qs));
        // The form the tab filled.
        const QJsonObject form = requests[1];
        EXPECT_EQ(form.value(u"path"_qs).toString(), u"/check"_qs);
        EXPECT_EQ(First(form, "form", "uid"), u"ZHANG"_qs);
        if (allow) {
            EXPECT_EQ(page.value(u"method"_qs).toString(), u"POST"_qs);
            EXPECT_EQ(First(page, "form", "p"), u"s3cret pw"_qs);
            EXPECT_EQ(First(page, "form", "m").toStdString(), Md5Hex("s3cret pw"));
            EXPECT_EQ(First(form, "form", "pwd"), u"s3cret pw"_qs);
        } else {
            EXPECT_EQ(page.value(u"method"_qs).toString(), u"GET"_qs);
            EXPECT_TRUE(page.value(u"form"_qs).toObject().isEmpty());
            // The form is still sent with its user, but the password field stays blank.
            EXPECT_EQ(First(form, "form", "pwd"), QString());
        }
    }
}

} // namespace

#include "outside/vistome/Vistome.h"
#include "platform/fs/Path.h"
#include "platform/sys/Library.h"
#include "platform/ui/MessageBox.h"
#include "terminal/view/GenieKeys.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/external/OrderEntryLink.h"
#include "tests/support/market_gen/MarketGen.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <filesystem>

namespace {

using OrderLogFn = const char* (*)();
using OrderClearFn = void (*)();
using OrderSetFn = void (*)(int checkSetting, int loggedIn);

// The trading tab over the real order-entry bridge: the bridge loads the
// communication libraries and the order-entry library from the program
// folder, and the tab binds the order module's functions from it. The
// security table is a generated market; one share gets ten levels a side.
class TradingTab : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts with nothing loaded, so the bridge has to load from this test's folder.
        FreeTradeLibraries();
        oldProgram = plat::GetProgramFolder();
        plat::SetProgramFolder(folder.winPath());
        AppGlobals().programFolder = folder.winPath();
        AppGlobals().userFolder = folder.winPath();
        namespace fs = std::filesystem;
        // The bridge finds the libraries by these file names in the program folder, so each test
        // gets its own copies there.
        fs::copy_file(QOR_VOCOMM_STUB, folder.path() / "libVocomm.so", fs::copy_options::overwrite_existing);
        fs::copy_file(QOR_NETLO_STUB, folder.path() / "libnetlo.so", fs::copy_options::overwrite_existing);
        fs::copy_file(QOR_ORDER_MODULE, folder.path() / "libOrdenta.so", fs::copy_options::overwrite_existing);
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT type) {
            boxes.push_back({text, type});
            return IDOK;
        });
        TableState() = StockTableState{};
        // 30 on each market make 60 securities, the bound of the search below.
        options.szCount = 30;
        options.shCount = 30;
        options.extCount = 0;
        market = marketgen::Generate(options);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        // Takes the first index and the first ordinary share. The share must not be number 0, as
        // some orders are marked by negating its number.
        for (int16_t n = 0; n < 60; ++n) {
            StockRecord* r = store->GetStock(n);
            if (r && IsIndexStock(r) && index < 0)
                index = n;
            else if (r && !IsIndexStock(r) && share < 0 && n > 0) // 0 cannot be negated
                share = n;
        }
        ASSERT_GE(share, 0);
        ASSERT_GE(index, 0);
        StockRecord* r = store->GetStock(share);
        r->lotSize = 100;
        QuoteSnapshot q{};
        store->GetQuote(r, &q);
        q.prevClose = 10.0f;
        q.last = 10.5f;
        DeepBookRecord deep{};
        for (int i = 0; i < 5; ++i) {
            // The near bids are 10.40 down to 10.36 and the deep ones go on from 10.35; the asks
            // run from 10.51 to 10.55 and then from 10.56 to 10.60.
            q.bidPrice[i] = 10.40f - 0.01f * static_cast<float>(i);
            q.bidVolume[i] = 10 * (i + 1); // 10, 20, 30, 40, 50
            q.askPrice[i] = 10.51f + 0.01f * static_cast<float>(i);
            q.askVolume[i] = 5;
            deep.bidPrice[i] = 10.35f - 0.01f * static_cast<float>(i);
            deep.bidVolume[i] = 100;
            deep.askPrice[i] = 10.56f + 0.01f * static_cast<float>(i);
            deep.askVolume[i] = 7;
        }
        deep.bidPrice[4] = 0; // level 10 has no bid price
        // Levels 1 to 5 and 11 to 15 come from the snapshot, 6 to 10 and 16 to 20 from the deep
        // record.
        store->SetQuote(r->market, r->position, q, &deep);
        UserSettings().DbClickPrice = 1;
        // Switches on the quantity for flash orders; the order test turns it off for one case.
        UserSettings().TradeAllWtl = 1;
        CAssisWnd::NextIndex() = 0;
        TradingWindowShown() = false;
    }
    void TearDown() override
    {
        Shell().connect.infoAreas.clear();
        Shell().online = false;
        UserSettings().DbClickPrice = 0;
        UserSettings().TradeAllWtl = 0;
        UserSettings().bRestShow = 0;
        CAssisWnd::NextIndex() = 0;
        TradingWindowShown() = false;
        FreeTradeLibraries();
        // The hook holds this fixture and must not outlive it.
        plat::SetMessageBoxHook(nullptr);
        plat::SetProgramFolder(oldProgram);
        AppGlobals().userFolder.clear();
        store.reset();
        TableState() = StockTableState{};
    }
    // Opens the order window through the bridge: the order module is there.
    void LoadOrderModule(int checkSetting = 0, int loggedIn = 1)
    {
        ASSERT_EQ(OpenOrderEntryWindow(nullptr, false), 1);
        HMODULE lib = GetOrderEntryLink()->ordenta;
        ASSERT_NE(lib, nullptr);
        // The module exports this entry for tests: it sets whether the log-in check is asked for
        // and what it answers.
        reinterpret_cast<OrderSetFn>(GetProcAddress(lib, "OrderModuleSet"))(checkSetting, loggedIn);
        // Reading the log empties it, so a test starts without the entries of opening and set-up.
        Log();
    }
    // What the order module was asked since the last look.
    std::string Log()
    {
        const OrderEntryLink* link = GetOrderEntryLink();
        // "(none)" tells a module that is not loaded from one that was not called, which gives an
        // empty string.
        if (!link || !link->ordenta)
            return "(none)";
        // The text is copied before the clear, because the pointer is to the module's own storage.
        const std::string log = reinterpret_cast<OrderLogFn>(GetProcAddress(link->ordenta, "OrderModuleLog"))();
        reinterpret_cast<OrderClearFn>(GetProcAddress(link->ordenta, "OrderModuleClear"))();
        return log;
    }
    void Area(int type)
    {
        InfoArea a;
        a.title = "T";
        a.type = type;
        Shell().connect.infoAreas.push_back(a);
    }
    // The code field is read as six bytes and need not end in a zero.
    std::string Code(int16_t n) const { return std::string(store->GetStock(n)->code, 6); }
    int Market(int16_t n) const { return store->GetStock(n)->market; }

    qortest::TempFolder folder;
    std::string oldProgram;
    marketgen::Options options;
    marketgen::Market market;
    std::unique_ptr<CStockDataStore> store;
    int16_t share = -1, index = -1;
    std::vector<std::pair<QString, UINT>> boxes;
};

TEST_F(TradingTab, WithoutTheOrderModuleTheTabStaysEmpty)
{
    Area(9);
    CAssisWnd tab;
    tab.resize(300, 200);
    // The order module is not loaded in this test, so each of the three messages must end without
    // a window or a box.
    SendMessage(tab.GetSafeHwnd(), 6432, 0, 0);
    SendMessage(tab.GetSafeHwnd(), 6471, 3, share);
    SendMessage(tab.GetSafeHwnd(), 6473, static_cast<WPARAM>(share), 0);
    EXPECT_EQ(OrderModule(), nullptr);
    EXPECT_FALSE(TradingWindowShown());
    EXPECT_TRUE(tab.findChildren<QWidget*>().isEmpty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TradingTab, TheTradingWindowIsPlacedOncePerProcessAfterTheLoginCheck)
{
    // The module asks for the log-in check and is not logged in: nothing.
    LoadOrderModule(1, 0);
    Area(9);
    Area(9);
    CAssisWnd tab, second;
    tab.resize(320, 260);
    SendMessage(tab.GetSafeHwnd(), 6432, 0, 0);
    // The failed check ends the attempt and leaves the flag off, so a later notice can try again.
    EXPECT_EQ(Log(), "setting;check;");
    EXPECT_FALSE(TradingWindowShown());
    // Logged in: checked, placed, told the area is not on screen (the tab
    // was never shown), marked shown.
    reinterpret_cast<OrderSetFn>(GetProcAddress(GetOrderEntryLink()->ordenta, "OrderModuleSet"))(1, 1);
    SendMessage(tab.GetSafeHwnd(), 6432, 0, 0);
    EXPECT_EQ(Log(), "setting;check;place:0:tab;area:0;");
    EXPECT_TRUE(TradingWindowShown());
    // Once per process: neither this tab nor another places it again.
    SendMessage(tab.GetSafeHwnd(), 6432, 0, 0);
    SendMessage(second.GetSafeHwnd(), 6432, 0, 0);
    EXPECT_EQ(Log(), "");
    // Resizing tells the module whether the area is on screen; hiding the
    // shown tab while logged in notifies it.
    tab.show();
    QApplication::processEvents();
    // Drops the entries from showing the tab, so that only the resize is logged next.
    Log();
    // A size other than 320 by 260 is needed, or Qt would send no resize event.
    tab.resize(360, 280);
    EXPECT_EQ(Log(), "area:1;");
    QWidget* window = tab.findChild<QWidget*>(u"OrderModuleWindow"_qs);
    ASSERT_NE(window, nullptr);
    const QDir root(QString::fromStdString(qortest::BuildDir().string()));
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    EXPECT_TRUE(tab.grab().save(root.filePath(u"gallery/assist_trading_tab.png"_qs), "PNG"));
    Shell().online = true;
    tab.hide();
    EXPECT_EQ(Log(), "hidden;");
    // Without the log-in check the module is not asked.
    TradingWindowShown() = false;
    // Clearing the flag lets the second tab place the window. With the check off there is no
    // "check;" in the log, and not being logged in does not matter.
    reinterpret_cast<OrderSetFn>(GetProcAddress(GetOrderEntryLink()->ordenta, "OrderModuleSet"))(0, 0);
    SendMessage(second.GetSafeHwnd(), 6432, 0, 0);
    EXPECT_EQ(Log(), "setting;place:0:tab;area:0;");
}

TEST_F(TradingTab, TheModuleSeesTheTabsKeysFirst)
{
    LoadOrderModule();
    Area(9);
    CAssisWnd tab;
    tab.resize(320, 260);
    // Before the trading window is there the module is not asked.
    QKeyEvent early(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(&tab, &early);
    EXPECT_EQ(Log(), "");
    SendMessage(tab.GetSafeHwnd(), 6432, 0, 0);
    Log();
    QWidget* window = tab.findChild<QWidget*>(u"OrderModuleWindow"_qs);
    ASSERT_NE(window, nullptr);
    auto* edit = window->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // F5 is the module's: consumed before the edit sees it; "7" goes on.
    const QString before = edit->text();
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(edit, &f5));
    QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, u"7"_qs);
    QApplication::sendEvent(edit, &seven);
    // 116 is the virtual key code of F5 and 55 that of '7'; both are offered to the module, in the
    // order pressed.
    EXPECT_EQ(Log(), "key:116;key:55;");
    EXPECT_EQ(edit->text(), before + u"7"_qs);
    // Keys of windows outside the tab are not its business.
    QWidget outside;
    QKeyEvent other(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(&outside, &other);
    EXPECT_EQ(Log(), "");
}

TEST_F(TradingTab, FlashOrdersReadTenLevelsAndRefuseNegatedIndexes)
{
    LoadOrderModule();
    Area(9);
    CAssisWnd tab;
    const HWND h = tab.GetSafeHwnd();
    const std::string sec = std::to_string(Market(share)) + ":" + Code(share) + ":";
    // Takes at most 17 characters, so a name field without an end mark is not read past.
    const std::string name(store->GetStock(share)->name, strnlen(store->GetStock(share)->name, 17));
    struct Case {
        UINT message;
        int level;
        bool negated;
        bool quantity;
        const char* expected; // action:level:market:code:name:price:volume
    } const cases[] = {
        {6471, 3, false, true, "2:3:%s%s:10.38:6000"},   // (10 + 20 + 30) lots of 100
        {6471, 3, false, false, "2:3:%s%s:10.38:0"},     // the quantity options off
        {6471, 3, true, true, "0:3:%s%s:10.38:6000"},    // a negated share buys too
        {6471, 8, false, true, "2:8:%s%s:10.33:45000"},  // (150 + 3 x 100) lots
        {6471, 10, false, true, "2:10:%s%s:10.50:65000"}, // no price there: the last
        {6472, 13, false, true, "3:13:%s%s:10.53:1500"},
        {6472, 18, true, true, "1:18:%s%s:10.58:4600"},  // (25 + 3 x 7) lots
        {6472, 0, false, true, "3:0:%s%s:10.50:0"},
        {6472, 21, false, true, "3:21:%s%s:10.50:0"},
        {6472, -1, false, true, "3:-1:%s%s:10.50:0"},
    };
    // Level 13 is the third ask: 10.51 + 0.02 = 10.53 with 5 + 5 + 5 = 15 lots, 1500 shares. Level
    // 10 lacks a price and takes the last, but its volume still counts: 150 + 5 x 100 = 650 lots.
    // Levels 0, 21 and -1 get the last price and no volume.
    for (const Case& c : cases) {
        UserSettings().TradeAllWtl = c.quantity ? 1 : 0;
        // The level travels as wParam and the security number as lParam; a negative number selects
        // another action code, 0 for 2 when buying and 1 for 3 when selling.
        SendMessage(h, c.message, static_cast<WPARAM>(c.level), c.negated ? -share : share);
        char expected[160];
        std::snprintf(expected, sizeof expected, c.expected, sec.c_str(), name.c_str());
        EXPECT_EQ(Log(), "order:" + std::string(expected) + ";") << c.message << " level " << c.level;
    }
    // 6473: the security for the order window, with nothing else.
    SendMessage(h, 6473, static_cast<WPARAM>(share), 0);
    // Action 4 has level 0, an empty name, an empty price and volume 0.
    EXPECT_EQ(Log(), "order:4:0:" + sec + "::0;");
    // A negated index: the box, nothing sent; as is, an index is ordered.
    for (const auto& [message, text] : {std::pair<UINT, const char16_t*>{6471, u"指數不能閃電買入"},
                                        {6472, u"指數不能閃電賣出"}}) {
        boxes.clear();
        SendMessage(h, message, 1, -index);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, QString::fromUtf16(text));
        // Only the icon bit is compared, since the type may carry button flags as well.
        EXPECT_EQ(boxes[0].second & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(Log(), "");
    }
    SendMessage(h, 6471, 0, index);
    // Only the start is compared: action 2 at level 0 shows that the order went through.
    EXPECT_EQ(Log().rfind("order:2:0:", 0), 0u);
    // Numbers that name no security are ignored, never wrapped onto one.
    SendMessage(h, 6471, 1, 30000);
    // Cut to 16 bits, 65536 + share would be the share itself, so the range has to be checked
    // before the number is narrowed.
    SendMessage(h, 6471, 1, 65536 + share);
    SendMessage(h, 6472, 1, -65536 - share);
    SendMessage(h, 6473, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(Log(), "");
}

TEST_F(TradingTab, TypingInAnInformationPaneOpensTheKeyboardGenie)
{
    std::vector<std::string> opened;
    // Returns false, as if the genie was closed without a choice, and keeps the first text it was
    // opened with.
    qortest::TestGenie().runGenie = [&](POINT, const std::string& first, int&, std::string&) {
        opened.push_back(first);
        return false;
    };
    Area(4);
    Area(0);
    CAssisWnd pane, web;
    for (CAssisWnd* tab : {&pane, &web}) {
        QKeyEvent six(QEvent::KeyPress, Qt::Key_6, Qt::NoModifier, u"6"_qs);
        QApplication::sendEvent(tab, &six);
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_qs);
        QApplication::sendEvent(tab, &space);
    }
    EXPECT_EQ(opened, std::vector<std::string>{"6"}); // the pane's digit only
    // The hook refers to the local list and must go before that ends.
    qortest::ResetTestGenie();
}

TEST_F(TradingTab, InformationPanesShowOnTheNoticeAndPassTheirSize)
{
    BindAssistTabs();
    VistomeMines().shows.clear();
    VistomeMines().messages.clear();
    Area(4);
    Area(5);
    Area(0);
    QWidget frame;
    CMyTabControlBar bar;
    ASSERT_TRUE(bar.Create(&frame, 245, "aux", 220, 250, 0));
    // The three tabs take the areas of type 4, 5 and 0 in this order.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(bar.AddTab("T", "CAssisWnd", FALSE));
    // Made while the area was off screen: nothing until the bar's notice,
    // which every tab gets once.
    EXPECT_TRUE(VistomeMines().shows.empty());
    EXPECT_EQ(SendMessage(bar.GetSafeHwnd(), 6432, 0, 0), 3);
    SendMessage(bar.GetSafeHwnd(), 6432, 0, 0);
    // Two for three tabs and two notices: the web tab shows nothing in the library, and the second
    // notice repeats nothing.
    ASSERT_EQ(VistomeMines().shows.size(), 2u);
    // Types 4, 5 and 6 map to page kinds 1, 2 and 3; the last is checked at the end.
    EXPECT_EQ(VistomeMines().shows[0].pageKind, 1);
    EXPECT_EQ(VistomeMines().shows[0].function, 1);
    EXPECT_EQ(VistomeMines().shows[1].pageKind, 2);
    EXPECT_EQ(VistomeMines().shows[1].function, 0);
    EXPECT_EQ(VistomeMines().shows[0].window, bar.GetTabWnd(0)->GetSafeHwnd());
    // Sizes go to the library with the pane's kind.
    frame.show();
    QApplication::processEvents();
    VistomeMines().messages.clear();
    bar.GetTabWnd(0)->widget()->resize(200, 120);
    ASSERT_EQ(VistomeMines().messages.size(), 1u);
    const auto& m = VistomeMines().messages[0];
    EXPECT_EQ(m.kind, 1);
    EXPECT_EQ(m.window, bar.GetTabWnd(0)->GetSafeHwnd());
    EXPECT_EQ(m.message, WM_SIZE);
    // The width is in the low word and the height in the high one: 120 * 65536 + 200 = 7864520.
    EXPECT_EQ(m.lParam, MAKELPARAM(200, 120));
    // Tabs made while the area is on screen show at once.
    UserSettings().bRestShow = 1;
    VistomeMines().shows.clear();
    Shell().connect.infoAreas.clear();
    CAssisWnd::NextIndex() = 0;
    Area(6);
    CMyTabControlBar shown;
    ASSERT_TRUE(shown.Create(&frame, 245, "aux", 220, 250, 0));
    ASSERT_TRUE(shown.AddTab("T", "CAssisWnd", FALSE));
    // No notice was sent to this bar; the setting alone made the tab show.
    ASSERT_EQ(VistomeMines().shows.size(), 1u);
    EXPECT_EQ(VistomeMines().shows[0].pageKind, 3);
}

} // namespace

#include "terminal/charts/views/ChartShell.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/frame/ChartUnitHooks.h"
#include "terminal/shell/frame/FrameRouting.h"
#include "terminal/shell/frame/MainFrame.h"

namespace {

// The main frame's auxiliary area: started hidden, its tabs show their
// content on the notice its toggle (245) and the page commands send first.
TEST(AssistArea, TheFramesToggleSendsTheContentNoticeToItsTabs)
{
    // There is no fixture here: folders, settings, configuration and view registry are
    // process-wide and are set by hand before the frame is made.
    qortest::TempFolder program;
    AppGlobals().programFolder = program.winPath();
    AppGlobals().userFolder = program.winPath() + "V0002\\";
    UserSettings() = UserSettingsRecord{};
    UserSettings().bRestShow = 0;
    Shell().connect = ConnectConfig{};
    ViewRegistry().Clear();
    ViewRegistry().m_closing = 0;
    FrameLinks() = FrameLinkState{};
    BindAssistTabs();
    CAssisWnd::NextIndex() = 0;
    for (int type : {0, 4}) {
        InfoArea a;
        a.title = "T";
        a.type = type;
        Shell().connect.infoAreas.push_back(a);
    }
    VistomeMines().shows.clear();
    std::vector<QString> boxes;
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    {
        // The inner block destroys the frame before the registry and configuration are reset.
        auto frame = std::make_unique<CMainFrame>();
        // Saving is replaced by an empty function, so this test's frame stores no settings through
        // it.
        frame->saveSettings = [] {};
        ASSERT_TRUE(frame->LoadFrame());
        QApplication::processEvents();
        EXPECT_TRUE(frame->AssistBar().isHidden());
        EXPECT_TRUE(VistomeMines().shows.empty());
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 245, 0);
        QApplication::processEvents();
        EXPECT_FALSE(frame->AssistBar().isHidden());
        // Only the information pane shows content in the library, so two tabs give one entry.
        ASSERT_EQ(VistomeMines().shows.size(), 1u);
        EXPECT_EQ(VistomeMines().shows[0].pageKind, 1);
        EXPECT_EQ(VistomeMines().shows[0].window, frame->AssistBar().GetTabWnd(1)->GetSafeHwnd());
        // Hidden again and shown by the information command: the pane
        // showed its content once.
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 245, 0);
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33173, 0);
        EXPECT_FALSE(frame->AssistBar().isHidden());
        EXPECT_EQ(frame->AssistBar().GetCurTab(), 1);
        EXPECT_EQ(VistomeMines().shows.size(), 1u);
        // The information command also says the library is not connected.
        EXPECT_EQ(boxes.size(), 1u);
        // Kind 1 is the information tab (type 4); the terminal's views ask
        // the frame for it (tests/apps/qorw).
        EXPECT_EQ(frame->GetAssistPage(1), frame->AssistBar().GetTabWnd(1)->GetSafeHwnd());
        // Set while the frame still exists, so its destruction runs with the closing mark on.
        ViewRegistry().m_closing = 1;
    }
    // The hook refers to the local list of boxes and must go before that ends.
    plat::SetMessageBoxHook(nullptr);
    ViewRegistry().Clear();
    ViewRegistry().m_closing = 0;
    Shell().connect = ConnectConfig{};
    CAssisWnd::NextIndex() = 0;
    AppGlobals().userFolder.clear();
}

} // namespace

namespace {

// F12 with the order-entry library configured: the bridge loads it and the
// auxiliary area's trading page gets its window at once.
TEST_F(TradingTab, TheOrderWindowCommandBringsTheTradingPage)
{
    // The area is on screen from the start, so the module later logs area:1.
    UserSettings().bRestShow = 1;
    Shell().connect = ConnectConfig{};
    Shell().connect.externWt = 1;
    Shell().connect.trumbelDllWt = 1;
    Area(0);
    Area(9);
    ViewRegistry().Clear();
    ViewRegistry().m_closing = 0;
    FrameLinks() = FrameLinkState{};
    BindAssistTabs();
    {
        auto frame = std::make_unique<CMainFrame>();
        frame->saveSettings = [] {};
        ASSERT_TRUE(frame->LoadFrame());
        QApplication::processEvents();
        EXPECT_EQ(OrderModule(), nullptr);
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33029, 0);
        const std::string log = Log();
        // Only the beginning is compared, so calls that follow do not matter. The order does: the
        // module is created, its setting read, the window placed and the area reported.
        EXPECT_EQ(log.rfind("create:yyy.ini;setting;place:0:tab;area:1;", 0), 0u) << log;
        EXPECT_TRUE(TradingWindowShown());
        plat::Wnd* tab = frame->AssistBar().GetTabWnd(1);
        ASSERT_NE(tab, nullptr);
        EXPECT_NE(tab->widget()->findChild<QWidget*>(u"OrderModuleWindow"_qs), nullptr);
        ViewRegistry().m_closing = 1;
    }
    ViewRegistry().Clear();
    ViewRegistry().m_closing = 0;
    Shell().connect = ConnectConfig{};
}

} // namespace
