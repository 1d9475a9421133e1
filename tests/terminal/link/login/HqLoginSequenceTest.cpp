// The login steps against the test market server over real TCP.

#include "tests/terminal/link/FramedPeer.h"

#include "outside/tabulo/Tabulo.h"
#include "platform/ui/MessageBox.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/KeyValueStore.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/link/login/HqLoginSequence.h"
#include "tests/shared/ZipTestSupport.h"
#include "tests/support/TempFolder.h"

#include <QProcess>

#include <algorithm>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

// A table needs at least 100 codes to be accepted, so 150 is enough while the downloads stay
// short. The fixed seed gives the same market on each run.
marketgen::Options Small()
{
    marketgen::Options o;
    o.szCount = 150;
    o.shCount = 150;
    o.extCount = 20;
    o.seed = 5;
    return o;
}

// Drives the sequence the way the dialog does, with blocking clients; a
// refused port stands for a dead host.
class TcpDriver : public ILoginDriver {
public:
    // Points at the driver's client slot and not at a client, because Pump puts a new client in
    // the slot for each connect. With an empty slot a send fails with -1.
    struct Forward : IHqSender {
        std::unique_ptr<BlockingHqClient>* client;
        int Send(const QuoteRequest& req, const void* body, int length) override
        {
            return *client ? (*client)->Send(req, body, length) : -1;
        }
    };

    TcpDriver()
    {
        forward[0].client = &clients[0];
        forward[1].client = &clients[1];
    }

    // Only notes the request and reports it as under way; Pump makes the connection later and
    // delivers the result through OnConnectResult. There is room for one pending connect, so a
    // second request before the next Pump step would replace the first.
    bool Connect(int link, const std::string&, int port) override
    {
        ++connects[link];
        ports.push_back(port);
        pending = link;
        pendingPort = port;
        return true;
    }
    void Disconnect(int link) override { clients[link].reset(); }
    // Timers do not run here. Only the set of started ids is kept, which lets a test check that a
    // finished login has stopped them all.
    void StartTimer(int id, int) override { timers.insert(id); }
    void StopTimer(int id) override { timers.erase(id); }
    void Status(const std::string& text) override
    {
        status = text;
        statuses.push_back(text);
    }
    void Message(const std::string& text) override { messages.push_back(text); }
    bool Ask(const std::string&) override { return true; }
    bool OfferGuestLogin(const std::string& registered, const std::string& guest) override
    {
        questions.push_back(registered + "/" + guest);
        return yes;
    }
    void SelectGuestKind() override { ++guestChosen; }
    void HostSelected(int index) override { selected.push_back(index); }
    void SaveConfig() override { ++saved; }
    void RestoreHosts() override { ++restored; }
    // Counts searches by list, main hosts in 0 and extended hosts in 1, and returns the index the
    // test has set, with -1 for no host found.
    int FindFastest(const HostList&, int extended) override
    {
        ++searches[extended ? 1 : 0];
        return fastest;
    }
    void EnableButtons() override { ++buttonsEnabled; }
    int MinuteOfDay() override { return 10 * 60; }
    std::string LinkStatus(int) override { return "connect refused"; }

    // Runs connects and replies until nothing is left to do. Silent links
    // never answer: their reply timer fires instead.
    void Pump(CHqLoginSequence& seq, const std::set<uint16_t>& silentPorts = {})
    {
        // The limit of 200 steps stops a login that would go round in circles; the test then sees
        // an end of None instead of hanging.
        for (int guard = 0; guard < 200 && seq.End() == LoginEnd::None; ++guard) {
            if (pending >= 0) {
                const int link = pending;
                // Cleared before the result is reported, because OnConnectResult may ask for the
                // next host at once and set it again.
                pending = -1;
                clients[link] = std::make_unique<BlockingHqClient>();
                // Ports 0 and 1 count as refused without trying the network, so List({1}) gives a
                // dead host that fails quickly and in the same way everywhere.
                const bool ok = pendingPort > 1 && clients[link]->Connect(static_cast<uint16_t>(pendingPort));
                current[link] = static_cast<uint16_t>(pendingPort);
                seq.OnConnectResult(link, ok);
                continue;
            }
            // The extended link is served first whenever it has a client. With no client on either
            // link there is nothing left to wait for and the pump ends.
            int link = clients[1] ? 1 : clients[0] ? 0 : -1;
            if (link < 0)
                return;
            if (silentPorts.count(current[link])) {
                // The client stays in place here; dropping it is up to the sequence, which has to
                // call Disconnect when its reply timer fires.
                seq.OnTimer(link == 0 ? kLoginTimerReply0 : kLoginTimerReply1);
                continue;
            }
            ReceivedReply r;
            // A failed receive stands for a closed connection. Only link 0 reports it to the
            // sequence; on link 1 the client is simply dropped. Any connect asked for by
            // OnLinkLost is still only pending, so clearing the slot afterwards cannot destroy the
            // new client.
            if (!clients[link]->Receive(&r)) {
                if (link == 0)
                    seq.OnLinkLost();
                clients[link].reset();
                continue;
            }
            // Noted before the reply is handed over, so the route is on record even when that
            // reply ends the login.
            routes.push_back(r.routing);
            seq.OnReply(link, r.routing, reinterpret_cast<const uint8_t*>(r.body.data()),
                        static_cast<int>(r.body.size()));
        }
    }

    std::unique_ptr<BlockingHqClient> clients[2];
    Forward forward[2];
    int connects[2] = {0, 0};
    std::vector<int> ports;
    // The port each link was last connected to, by which Pump recognises the silent hosts.
    uint16_t current[2] = {0, 0};
    int pending = -1;
    int pendingPort = 0;
    std::set<int> timers;
    std::string status;
    std::vector<std::string> statuses;
    std::vector<std::string> messages;
    std::vector<int16_t> routes;
    int buttonsEnabled = 0;
    std::vector<std::string> questions;
    bool yes = false;
    int guestChosen = 0, saved = 0, restored = 0;
    std::vector<int> selected;
    int searches[2] = {0, 0};
    int fastest = -1;
    // The code tables were asked for.
    bool Downloaded() const { return std::count(routes.begin(), routes.end(), kRouteDownloads) > 0; }
};

// Builds a host list on the loopback address, one entry per port, in the given order. An empty
// list of ports gives a list with count 0, which the tests use for no extended hosts.
std::unique_ptr<HostList> List(const std::vector<int>& ports)
{
    auto l = std::make_unique<HostList>();
    l->count = static_cast<int>(ports.size());
    for (size_t i = 0; i < ports.size(); ++i) {
        std::snprintf(l->name[i], kHostTextSize, "host%zu", i);
        std::strcpy(l->address[i], "127.0.0.1");
        l->port[i] = static_cast<uint16_t>(ports[i]);
    }
    return l;
}

class LoginSequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both states are shared by the whole process. Without the reset, table versions or server
        // flags left by an earlier test could change which steps this login takes.
        TableState() = StockTableState{};
        HqServer() = HqServerState{};
        server = std::make_unique<MarketTcpServer>(market);
        ASSERT_NE(server->port(), 0);
        // The extended market has its own server.
        extServer = std::make_unique<MarketTcpServer>(market);
        ASSERT_NE(extServer->port(), 0);
        // The protocol sends through the driver's two forwards. A test that uses a driver of its
        // own calls Init again with that driver's forwards, or its requests would go out on the
        // fixture's links.
        ASSERT_EQ(proto.Init(&driver.forward[0], &driver.forward[1]), 1);
        config.noAutoup = 0;
        // The login compares pass texts, so the settings start out with the one the server takes;
        // tests of the check change either side.
        config.qsid = market.passText;
        options.hintSwitch = false;
    }
    // Runs a login over the given main and extended hosts.
    LoginEnd Run(const std::vector<int>& mainPorts, const std::vector<int>& extPorts, LoginRequest request,
                 const std::set<uint16_t>& silent = {})
    {
        // Lists, chooser and sequence are kept in the fixture, so they are still there after Run
        // for the tests that look at seq or start another sequence on the same chooser.
        mainHosts = List(mainPorts);
        extHosts = List(extPorts);
        chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
        seq = std::make_unique<CHqLoginSequence>(driver, proto, config, *chooser, *extHosts);
        seq->Start(request);
        driver.Pump(*seq, silent);
        return seq->End();
    }
    LoginRequest User(const char* name, int kind = 1)
    {
        LoginRequest r;
        r.user = name;
        r.password = "pw";
        r.kind = kind;
        return r;
    }

    // Declared before the servers that answer from it, and so destroyed after them.
    quotesrv::MarketHandlers market{Small()};
    std::unique_ptr<MarketTcpServer> server, extServer;
    TcpDriver driver;
    CHqProtocol proto;
    ConnectConfig config;
    LoginHostOptions options;
    std::unique_ptr<HostList> mainHosts, extHosts;
    std::unique_ptr<CLoginHostChooser> chooser;
    std::unique_ptr<CHqLoginSequence> seq;
};

TEST_F(LoginSequence, GuestLoginWalksEveryStepAndBothLinks)
{
    const int port = server->port();
    // At 40 records per reply a table of 150 takes four replies (40, 40, 40 and 30), which is why
    // each code route appears four times in the expected list.
    market.codeRecordsPerReply = 40;
    EXPECT_EQ(Run({port}, {extServer->port()}, User("", 0)), LoginEnd::Ok);
    // The full order of steps: the main link ends with the Shanghai codes before the extended link
    // logs in and fetches its own tables.
    EXPECT_EQ(driver.routes,
              (std::vector<int16_t>{kRouteLogin, kRouteServerInfo, kRoutePassInfo, kRouteMessageConfig, kRouteWarnings,
                                    kRouteNotice, kRouteServerDate, kRouteDownloads, kRouteSzCodes, kRouteSzCodes, kRouteSzCodes,
                                    kRouteSzCodes, kRouteShCount, kRouteShCodes, kRouteShCodes, kRouteShCodes,
                                    kRouteShCodes, kRouteDsLogin, kRouteDsMarkets, kRouteDsHeader,
                                    kRouteDsCodes, kRouteDsTimes}));
    EXPECT_EQ(seq->dsCodes.size(), market.market().ext.size());
    EXPECT_EQ(seq->dsCodes.size(), seq->dsHeader.codes);
    EXPECT_EQ(seq->dsTimes.size(), seq->dsHeader.times);
    for (int m = 0; m < 2; ++m) {
        ASSERT_EQ(seq->codeTables[m].size(), market.table(m).size());
        // Comparing the last record, besides the size, shows that the final short chunk was stored
        // at the right place.
        EXPECT_STREQ(seq->codeTables[m].back().code, market.table(m).back().code);
        EXPECT_EQ(seq->codeTables[m].back().market, m);
    }
    // The request had an empty user name; the guest kind supplies this one.
    EXPECT_EQ(seq->UserName(), "GUEST");
    EXPECT_TRUE(seq->ExtendedOnline());
    EXPECT_EQ(seq->Tables().szDate, market.date);
    EXPECT_TRUE(driver.timers.empty());
}

// A program folder as scripts/run lays it out: its one [UserHost] section
// gives the pass text the test quote server takes, so a login that reads
// the pass reply (NoAutoup off) gets through, with the login kinds it
// writes. Pass texts as the wire carries them: ten characters and a NUL at
// most, and the settings read nine (a ten-byte field).
TEST_F(LoginSequence, TheRunScriptsFolderPassesThePassCheck)
{
    qortest::TempFolder folder;
    const QString script = QString::fromStdString((qortest::SourceDir() / "scripts/lib/layout-qorw").string());
    // The script runs as a separate process and receives the ports of the two test servers. An
    // exit code other than 0 ends the test here, since the folder could not be relied on.
    ASSERT_EQ(QProcess::execute(u"bash"_qs, {script, QString::fromStdString(folder.path().string()),
                                             QString::number(server->port()), QString::number(extServer->port()),
                                             u"1"_qs}),
              0);
    ReadConnectConfig(config, folder.winPath(), folder.winPath() + "V0002\\");
    EXPECT_EQ(config.qsid, market.passText);
    EXPECT_EQ(config.guestLogin.enabled, 1);
    EXPECT_EQ(config.registerLogin.enabled, 1);
    EXPECT_EQ(config.jyLogin.enabled, 0);
    // Set after reading the folder, so the login does compare the pass text whatever the folder
    // says, and needs no verification host.
    config.noAutoup = 0;
    config.hasUserHost = 0;
    EXPECT_EQ(Run({server->port()}, {}, User("", 0)), LoginEnd::Ok);
    EXPECT_TRUE(driver.messages.empty());
    driver.clients[0].reset(); // the server takes one client at a time

    // The server reads the field as the wire gives it: ten characters and
    // their NUL in bytes 2 to 12; eleven unended ones are no pass.
    for (const std::string pass : {"0123456789", "0123456789A"}) {
        // The request is put together by hand: function 4059 is 0x0FDB, so its bytes are DB and
        // then 0F. The rest is zero, which supplies the NUL after a ten-character pass.
        std::string q(32, '\0');
        q[0] = static_cast<char>(4059 & 0xFF);
        q[1] = static_cast<char>(4059 >> 8);
        q.replace(2, pass.size(), pass);
        // The server is told to take exactly the text that is sent, so the refusal of eleven
        // characters can only come from the lacking NUL and not from a different text.
        market.passText = pass;
        std::string reply;
        ASSERT_TRUE(market.Answer(q, &reply));
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(reply[0], pass.size() <= 10 ? 1 : 0) << pass;
    }

    const struct {
        const char* configured; // connect.cfg [UserHost] QSID
        const char* pass;       // what the server takes
        LoginEnd end;
    } cases[] = {
        {"broker123", "broker123", LoginEnd::Ok},
        {"broker1234", "broker123", LoginEnd::Ok},    // the tenth is not read
        {"broker1234", "broker1234", LoginEnd::None}, // so a ten-character pass is never sent whole
        {"QSID", "qsid", LoginEnd::None},             // case counts
        {"", "qor", LoginEnd::Ok},                    // missing: the default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        qortest::TempFolder program;
        // For the empty case no file is written at all, and the reader falls back to its default
        // pass text.
        if (*c.configured)
            program.write("connect.cfg", std::string("[UserHost]\r\nQSID=") + c.configured + "\r\n");
        ReadConnectConfig(config, program.winPath(), program.winPath() + "V0002\\");
        config.noAutoup = 0;
        config.hasUserHost = 0;
        market.passText = c.pass;
        // A driver of its own for each case: its clients are closed at the end of the round, which
        // frees the server for the next login.
        TcpDriver d;
        ASSERT_EQ(proto.Init(&d.forward[0], &d.forward[1]), 1);
        mainHosts = List({server->port()});
        extHosts = List({});
        chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
        CHqLoginSequence s(d, proto, config, *chooser, *extHosts);
        s.Start(User("", 0));
        d.Pump(s);
        EXPECT_EQ(s.End(), c.end) << d.status;
        // A refused pass is final for the attempt: the step is seen once in each case and not
        // repeated.
        EXPECT_EQ(std::count(d.routes.begin(), d.routes.end(), kRoutePassInfo), 1);
    }
}

TEST_F(LoginSequence, CurrentTablesSkipTheDownloads)
{
    const int port = server->port();
    Run({port}, {}, User("", 0));
    // Copied out of the first login, then given to the next ones as the tables already on disk.
    HqCodeTableInfo held = seq->Tables();
    ASSERT_EQ(held.szDate, market.date);
    driver.routes.clear();
    // The server takes one client at a time; Pump replaces the client of the first login before it
    // connects for this one.
    auto again = std::make_unique<CHqLoginSequence>(driver, proto, config, *chooser, *extHosts);
    again->localTables = held;
    again->Start(User("", 0));
    driver.Pump(*again);
    EXPECT_EQ(again->End(), LoginEnd::Ok);
    EXPECT_FALSE(driver.Downloaded());
    // A version in another hundred makes the table stale.
    auto stale = std::make_unique<CHqLoginSequence>(driver, proto, config, *chooser, *extHosts);
    stale->localTables = held;
    // Adding 100 changes the hundreds whatever the version was. Only the Shanghai version is
    // touched, and that alone is enough to start the downloads.
    stale->localTables.shVersion += 100;
    stale->Start(User("", 0));
    driver.Pump(*stale);
    EXPECT_TRUE(driver.Downloaded());
}

TEST_F(LoginSequence, FailuresTakeTheirPaths)
{
    const int port = server->port();
    // Refused login: the server refuses an empty user name (no
    // verification host, so it gets there).
    config.hasUserHost = 0;
    EXPECT_EQ(Run({port}, {}, User("", 1)), LoginEnd::None);
    EXPECT_GE(driver.buttonsEnabled, 1);
    EXPECT_FALSE(seq->WaitingForLogin());
    // The refusal comes at the first step, so no request for a later one may have been answered.
    EXPECT_EQ(driver.routes, (std::vector<int16_t>{kRouteLogin}));
}

TEST_F(LoginSequence, DeadAndSilentHostsMoveToTheNextHost)
{
    const int port = server->port();
    // A refused first host, then the live one.
    EXPECT_EQ(Run({1, port}, {}, User("", 0)), LoginEnd::Ok);
    // The dead host is tried once and the live one follows, because the settings ask for no
    // retries.
    EXPECT_EQ(driver.ports, (std::vector<int>{1, port}));
    EXPECT_EQ(driver.status, "初始化商业智能平台...");

    // A host that takes the connection and never answers: its reply timer
    // fires and the next host logs in.
    MarketTcpServer silent(market);
    driver.ports.clear();
    // The connection of the first login is still open and would keep the live server from taking
    // the second one.
    driver.clients[0].reset();
    // The silent port is in the set given to Pump, which fires the reply timer of link 0 instead
    // of reading from that server.
    EXPECT_EQ(Run({silent.port(), port}, {}, User("", 0), {silent.port()}), LoginEnd::Ok);
    EXPECT_EQ(driver.ports, (std::vector<int>{silent.port(), port}));
    EXPECT_EQ(std::count(driver.statuses.begin(), driver.statuses.end(), "连接超时!"), 1);
}

// Connects that fail at once, counted and not recorded.
class RefusingDriver : public ILoginDriver {
public:
    // Unlike TcpDriver, this one reports the failure as the return value, so the sequence has to
    // deal with it while it is still inside its own call.
    bool Connect(int, const std::string&, int) override
    {
        ++connects;
        return false;
    }
    void Disconnect(int) override {}
    void StartTimer(int, int) override {}
    void StopTimer(int) override {}
    void Status(const std::string& text) override { status = text; }
    void Message(const std::string&) override {}
    bool Ask(const std::string&) override { return true; }
    void EnableButtons() override { ++buttonsEnabled; }
    int MinuteOfDay() override { return 10 * 60; }
    std::string LinkStatus(int) override { return {}; }

    int connects = 0;
    int buttonsEnabled = 0;
    std::string status;
};

TEST_F(LoginSequence, ManyRetriesOfAHostThatFailsAtOnceDoNotExhaustTheStack)
{
    // The retry count comes from connect.cfg; every retry of a host whose
    // connect fails on the spot must not nest a call deeper.
    options.reConnectNum = 1000000;
    // The ports do not matter, since nothing is connected; two entries are needed to see the move
    // to the next host.
    mainHosts = List({1, 2});
    extHosts = List({});
    chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
    RefusingDriver refusing;
    seq = std::make_unique<CHqLoginSequence>(refusing, proto, config, *chooser, *extHosts);
    // There is no Pump here: as each connect fails at once, the whole series of attempts runs
    // inside Start.
    seq->Start(User("", 0));
    EXPECT_EQ(seq->End(), LoginEnd::None);
    // Every retry of the first host, then the second host once.
    EXPECT_EQ(refusing.connects, options.reConnectNum + 2);
    // The buttons come back once, after the last host, and not after each failed attempt.
    EXPECT_EQ(refusing.buttonsEnabled, 1);
    EXPECT_EQ(refusing.status, "不能连接到行情主站!");
}

TEST_F(LoginSequence, SilentOnlyHostEndsWithTheTimeOut)
{
    const int port = server->port();
    // The server is alive, but its port is in the silent set, so the only host takes the
    // connection and gives no reply.
    EXPECT_EQ(Run({port}, {}, User("", 0), {static_cast<uint16_t>(port)}), LoginEnd::None);
    EXPECT_EQ(driver.status, "连接超时!");
    // A time-out does not lead to another attempt on the same host.
    EXPECT_EQ(driver.connects[0], 1);
    EXPECT_GE(driver.buttonsEnabled, 1);
}

TEST_F(LoginSequence, ExtendedMarketDownStillLogsIn)
{
    const int port = server->port();
    // Port 1 makes the extended link fail to connect. The main login is complete by then, so the
    // result is still Ok, with the extended market offline.
    EXPECT_EQ(Run({port}, {1}, User("", 0)), LoginEnd::Ok);
    EXPECT_FALSE(seq->ExtendedOnline());
    EXPECT_EQ(driver.connects[1], 1);
}

} // namespace

namespace {

// Builds a reply of the given size from its first bytes, with zeros for the rest. The head must
// not be longer than the size.
std::string Bytes(std::initializer_list<int> head, size_t size)
{
    std::string s(size, '\0');
    size_t i = 0;
    for (int b : head)
        s[i++] = static_cast<char>(b);
    return s;
}

// A refused or broken answer at a step closes the attempt with the step's
// text and leaves the buttons usable; nothing reads past the reply.
TEST_F(LoginSequence, RefusedAndBrokenAnswersCloseTheAttempt)
{
    struct Case {
        int16_t routing;
        std::string body;
        const char* status;
        const char* message; // null: no message box
    };
    // A first byte other than 0 in the server information is a refusal and brings a message box.
    // The 20-byte reply below starts with 0 but is too short, which closes the attempt without a
    // box.
    std::string refusedInfo = Bytes({1}, 200);
    // The pass reply has three leading bytes, here zero for a refusal, and then the server's text,
    // which is shown both as status and in the box.
    std::string passRefused = Bytes({0, 0, 0}, 3) + "bad pass";
    const Case cases[] = {
        {kRouteLogin, Bytes({0}, 1), kLoginRefusedText, nullptr},
        {kRouteLogin, "", kLoginRefusedText, nullptr},
        {kRouteLoginAlt, Bytes({0}, 4), kLoginRefusedText, nullptr},
        {kRouteServerInfo, refusedInfo, "连接失败!", kServerRefusedText},
        {kRouteServerInfo, Bytes({0}, 20), "连接失败!", nullptr},
        {kRoutePassInfo, passRefused, "bad pass", "bad pass"},
    };
    const int port = server->port();
    for (const Case& k : cases) {
        TcpDriver d;
        ASSERT_EQ(proto.Init(&d.forward[0], &d.forward[1]), 1);
        mainHosts = List({port});
        extHosts = List({});
        chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
        CHqLoginSequence s(d, proto, config, *chooser, *extHosts);
        s.Start(User("", 0));
        // The client is connected by hand and Pump is not used: requests of the sequence go out on
        // a real connection, but the server's own answers stay unread and only the made-up reply
        // is delivered.
        d.clients[0] = std::make_unique<BlockingHqClient>();
        ASSERT_TRUE(d.clients[0]->Connect(static_cast<uint16_t>(port)));
        s.OnConnectResult(0, true);
        // Replies are told apart by their routing number, so a later step can be tested right
        // after the connect without walking through the earlier ones.
        s.OnReply(0, k.routing, reinterpret_cast<const uint8_t*>(k.body.data()), static_cast<int>(k.body.size()));
        EXPECT_EQ(s.End(), LoginEnd::None) << k.routing;
        EXPECT_EQ(d.status, k.status) << k.routing;
        EXPECT_EQ(d.buttonsEnabled, 1) << k.routing;
        EXPECT_FALSE(d.clients[0]) << "link 0 closed at " << k.routing;
        EXPECT_EQ(d.messages.size(), k.message ? 1u : 0u) << k.routing;
        if (k.message && !d.messages.empty()) {
            EXPECT_EQ(d.messages[0], k.message);
        }
        // A reply timer left running would fire into an attempt that is already closed.
        EXPECT_TRUE(d.timers.empty()) << k.routing;
    }
}

// The server closes the connection while the login reply is awaited: the
// next host is tried.
TEST_F(LoginSequence, ClosedConnectionMidLoginTriesTheNextHost)
{
    const int port = server->port();
    // The same live port twice gives two host entries, so moving on to the second one can succeed.
    mainHosts = List({port, port});
    extHosts = List({});
    chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
    seq = std::make_unique<CHqLoginSequence>(driver, proto, config, *chooser, *extHosts);
    seq->Start(User("", 0));
    driver.clients[0] = std::make_unique<BlockingHqClient>();
    ASSERT_TRUE(driver.clients[0]->Connect(static_cast<uint16_t>(port)));
    // Start's connect has been served by hand above. With the mark cleared, the next pending
    // connect can only come from OnLinkLost.
    driver.pending = -1;
    seq->OnConnectResult(0, true);
    seq->OnLinkLost();
    EXPECT_EQ(chooser->Current(), 1);
    // One connect from Start and one for the second host; the lost connection is not retried on
    // the first.
    EXPECT_EQ(driver.connects[0], 2);
    driver.Pump(*seq);
    EXPECT_TRUE(driver.Downloaded()); // the code tables are not held yet
    EXPECT_EQ(seq->End(), LoginEnd::Ok);
}

} // namespace

namespace {

TEST_F(LoginSequence, BrokenCodeTablesCancelTheLogin)
{
    struct Case {
        int perReply;
        const char* why;
    };
    // A server that sends chunks without records would be asked for the
    // same position forever; it ends the download as a broken table.
    const Case cases[] = {{0, "empty chunks"}};
    for (const Case& k : cases) {
        market.codeRecordsPerReply = k.perReply;
        TcpDriver d;
        ASSERT_EQ(proto.Init(&d.forward[0], &d.forward[1]), 1);
        mainHosts = List({server->port()});
        extHosts = List({});
        chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
        CHqLoginSequence s(d, proto, config, *chooser, *extHosts);
        s.Start(User("", 0));
        d.Pump(s);
        EXPECT_EQ(s.End(), LoginEnd::Cancel) << k.why;
        ASSERT_EQ(d.messages.size(), 1u) << k.why;
        EXPECT_EQ(d.messages[0], kSzTableBrokenText);
        // Far below the 200 steps that Pump would allow, so the sequence itself stopped asking and
        // the pump's limit did not end it.
        EXPECT_LT(d.routes.size(), 20u) << k.why;
    }
}

TEST_F(LoginSequence, FewerThanAHundredCodesCancelTheLogin)
{
    marketgen::Options o = Small();
    // One below the smallest table that is accepted.
    o.szCount = 99;
    quotesrv::MarketHandlers few(o);
    MarketTcpServer fewServer(few);
    EXPECT_EQ(Run({fewServer.port()}, {}, User("", 0)), LoginEnd::Cancel);
    ASSERT_EQ(driver.messages.size(), 1u);
    EXPECT_EQ(driver.messages[0], kSzTableBrokenText);
    // Cancelling over a broken table has to close the link as well.
    EXPECT_FALSE(driver.clients[0]);
}

TEST_F(LoginSequence, MoreRecordsThanAnnouncedNeverOverrun)
{
    mainHosts = List({server->port()});
    extHosts = List({});
    chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
    CHqLoginSequence s(driver, proto, config, *chooser, *extHosts);
    s.Start(User("", 0));
    driver.clients[0] = std::make_unique<BlockingHqClient>();
    ASSERT_TRUE(driver.clients[0]->Connect(server->port()));
    s.OnConnectResult(0, true);
    // The count is a 16-bit number, low byte first, so the table is set up for 100 records.
    const std::string count = Bytes({100, 0}, 2);
    s.OnReply(0, kRouteDownloads, reinterpret_cast<const uint8_t*>(count.data()), 2);
    // 150 records where 100 were announced, and a count beyond the body.
    for (int declared : {150, 60000}) {
        // The chunk is 2 bytes of count and 150 records of 29 bytes, 4352 bytes in all. A declared
        // 60000 is 0xEA60 and goes in as 60 and then EA, far more than the body holds.
        std::string chunk = Bytes({declared & 0xff, declared >> 8}, 2 + 29 * 150);
        s.OnReply(0, kRouteSzCodes, reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<int>(chunk.size()));
        // Neither the announced size nor the content of the chunk may make the table grow; the
        // second round also meets a table that is already full.
        EXPECT_EQ(s.codeTables[0].size(), 100u);
    }
    EXPECT_EQ(s.codeTables[1].size(), 0u);
}

} // namespace

namespace {

TEST_F(LoginSequence, FromAnEmptyUserFolderEveryFileArrivesAndLaterLoginsFetchOnlyWhatChanged)
{
    qortest::TempFolder program, user;
    AppGlobals().userFolder = user.winPath(); // where the capital-change file goes
    // 5000 bytes are more than two chunks hold, so the file arrives in three, which the count of
    // block chunks below relies on.
    std::string block(5000, 'b');
    market.files["block.dat"] = block;
    market.files["zhb.zip"] = ziptest::BuildZip({{"gpjy.txt", "info", true}, {"solv.cfg", "s"}});
    // The broker's archive is unpacked into the program folder, and the hosts of newhost.lst end
    // up in connect.cfg there; the contents of zhb.zip go to the user folder instead.
    market.files["broker.zip"] = ziptest::BuildZip(
        {{"embwt.cfg", "wt"},
         {"newhost.lst", "[HQHOST]\r\nHostNum=1\r\nHostName01=b\r\nIPAddress01=10.9.9.9\r\nPort01=7709\r\n"}});
    market.fileMd5 = true;
    config.otherFileName = "broker.zip";
    const int port = server->port();
    // Each login gets new connections, host lists and a new sequence, but the same two folders, so
    // what a later login does not fetch it must have found in the files of an earlier one.
    auto login = [&] {
        driver.routes.clear();
        driver.clients[0].reset();
        driver.clients[1].reset();
        mainHosts = List({port});
        extHosts = List({extServer->port()});
        chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
        seq = std::make_unique<CHqLoginSequence>(driver, proto, config, *chooser, *extHosts);
        seq->userDir = user.winPath();
        seq->programDir = program.winPath();
        seq->Start(User("", 0));
        driver.Pump(*seq);
        return seq->End();
    };
    auto count = [&](int16_t routing) { return std::count(driver.routes.begin(), driver.routes.end(), routing); };
    ASSERT_EQ(login(), LoginEnd::Ok);
    EXPECT_EQ(user.read("hq_cache/block.dat"), block);
    EXPECT_EQ(user.read("hq_cache/gpjy.txt"), "info");
    EXPECT_EQ(user.read("solv.cfg"), "s");
    EXPECT_EQ(program.read("embwt.cfg"), "wt");
    EXPECT_NE(program.read("connect.cfg").find("10.9.9.9"), std::string::npos);
    EXPECT_EQ(count(kRouteBlockChunk), 3);

    // The code tables, each with its header, and their emptied caches.
    for (int m = 0; m < 2; ++m) {
        const std::string tnf = user.read(m == 0 ? "hq_cache/szex.tnf" : "hq_cache/shex.tnf");
        ASSERT_EQ(tnf.size(), sizeof(CodeTableHeader) + market.table(m).size() * sizeof(StockRecord));
        CodeTableHeader h;
        // Copied into a header object, because the bytes of a string need not be aligned for the
        // structure.
        std::memcpy(&h, tnf.data(), sizeof h);
        EXPECT_STREQ(h.host, "127.0.0.1");
        EXPECT_EQ(h.port, port);
        // The unary plus turns each field into a plain value, so the macro does not bind a
        // reference to a member of the header.
        EXPECT_EQ(+h.dataDate, +market.date);
        // The emptied cache has five bytes for each security of the table.
        EXPECT_EQ(user.read(m == 0 ? "hq_cache/sz.TFZ" : "hq_cache/sh.TFZ").size(), market.table(m).size() * 5);
    }
    // What has base data and capital changes is fetched in batches of 50
    // and of 20.
    int all = 0, capital = 0;
    for (int m = 0; m < 2; ++m)
        for (const StockRecord& r : market.table(m)) {
            all += r.baseVersion > 0;
            capital += r.capitalVersion > 0;
        }
    // More than 100 makes at least three batches of base data, so the handling of a following
    // batch is covered too.
    ASSERT_GT(all, 100);
    EXPECT_EQ(seq->FinanceCount(), all);
    EXPECT_EQ(seq->CapitalCount(), capital);
    // Rounded up to whole batches: 101 securities would give (101 + 49) / 50 = 3.
    EXPECT_EQ(count(kRouteFinance), (all + 49) / 50);
    EXPECT_EQ(count(kRouteCapital), (capital + 19) / 20);
    DBFINFO dbf;
    ASSERT_EQ(OpenBase(&dbf, (user.winPath() + "hq_cache\\base.dbf").c_str(), DBF_MODE_READ), 0);
    EXPECT_EQ(GetRecordCount(&dbf), all);
    // Records in the table are numbered from 1, so this is the first security of market 0.
    ASSERT_EQ(ReadDbf(&dbf, 1), 0);
    char code[16];
    GetFieldStr(&dbf, "GPDM", code, sizeof code);
    EXPECT_STREQ(code, market.table(0)[0].code);
    CloseBase(&dbf);
    const std::string baseMap = user.read("hq_cache/base.map");
    EXPECT_EQ(std::count(baseMap.begin(), baseMap.end(), '\n'), all);
    char line[32];
    // A map line is the code padded to 6, the version padded to 6 and a line end of 2 characters,
    // hence the 14 compared below.
    std::snprintf(line, sizeof line, "%-6s%-6d\r\n", market.table(0)[0].code, market.table(0)[0].baseVersion);
    EXPECT_EQ(baseMap.substr(0, 14), line);
    const std::string gbbqMap = user.read("hq_cache/gbbq.map");
    EXPECT_EQ(std::count(gbbqMap.begin(), gbbqMap.end(), '\n'), capital);
    EXPECT_GT(user.read("hq_cache/gbbq").size(), 4u);
    // The extended market's caches.
    const auto& ext = market.market().ext;
    EXPECT_EQ(user.read("hq_cache/dscode.dat").size(), kDsCodeHeaderBytes + ext.size() * sizeof(ExtCodeRecord));
    EXPECT_EQ(user.read("hq_cache/dstime.dat").size(), seq->dsHeader.times * sizeof(ExtMarketTimes));
    // The number of markets is not known here, so the file is only checked to hold whole records
    // and at least one.
    EXPECT_EQ(user.read("hq_cache/dsmarket.dat").size() % sizeof(ExtMarketRecord), 0u);
    EXPECT_FALSE(user.read("hq_cache/dsmarket.dat").empty());

    // Current tables: nothing is fetched at all.
    ASSERT_EQ(login(), LoginEnd::Ok);
    EXPECT_EQ(count(kRouteDownloads), 0);
    // The header of the extended market is still fetched on each login, as it tells whether the
    // stored code and time lists are current.
    EXPECT_EQ(count(kRouteDsHeader), 1);
    for (int16_t chunk : {kRouteBlockChunk, kRouteZhbChunk, kRouteBrokerChunk, kRouteFinance, kRouteCapital,
                          kRouteDsCodes, kRouteDsTimes})
        EXPECT_EQ(count(chunk), 0) << chunk;

    // New tables and a changed block file: the tables and that file come,
    // the unchanged files and the base data the maps hold do not.
    market.tableVersion = 200;
    market.files["block.dat"] = std::string(5000, 'c');
    ASSERT_EQ(login(), LoginEnd::Ok);
    EXPECT_EQ(count(kRouteDownloads), 1);
    EXPECT_EQ(count(kRouteBlockChunk), 3);
    EXPECT_EQ(user.read("hq_cache/block.dat"), market.files["block.dat"]);
    for (int16_t chunk : {kRouteZhbChunk, kRouteBrokerChunk, kRouteFinance, kRouteCapital})
        EXPECT_EQ(count(chunk), 0) << chunk;
    // The folder is about to be deleted, and this path is shared by the whole process.
    AppGlobals().userFolder.clear();
}

} // namespace

namespace {

// The 9200 reply: a 28-byte code-table header (text, the versions of the
// code and time lists, their counts, a byte), then the two counts again as
// 16-bit numbers at 28 and 30. dscode.dat keeps the reply's first 31 bytes
// as they came (bytes 27 to 30 are carried unread), and the next start
// takes its counts from bytes 19 and 23: the extended table loads from
// what the login stored, with no warning.
TEST_F(LoginSequence, TheExtendedHeaderIsStoredAsItCameAndLoadsAtTheNextStart)
{
    std::vector<QString> boxes;
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    // Takes the hook away on any way out, including a failed ASSERT, which returns from the test
    // at once. The hook refers to boxes, which is declared earlier and so is still there at that
    // moment.
    struct Unhook {
        ~Unhook() { plat::SetMessageBoxHook({}); }
    } unhook;
    qortest::TempFolder program, user;
    AppGlobals().userFolder = user.winPath(); // where the capital-change file goes
    struct Forget {
        ~Forget() { AppGlobals().userFolder.clear(); }
    } forget;
    mainHosts = List({server->port()});
    extHosts = List({extServer->port()});
    chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
    seq = std::make_unique<CHqLoginSequence>(driver, proto, config, *chooser, *extHosts);
    seq->userDir = user.winPath();
    seq->programDir = program.winPath();
    seq->Start(User("", 0));
    driver.Pump(*seq);
    ASSERT_EQ(seq->End(), LoginEnd::Ok) << driver.status;

    std::string reply;
    // 9200 is 0x23F0, sent as F0 and then 23. The length is given explicitly because the request
    // contains zero bytes, at which a plain text would end.
    ASSERT_TRUE(market.Answer(std::string("\xF0\x23\0\0", 4), &reply));
    ASSERT_EQ(reply.size(), 32u);
    const std::string stored = user.read("hq_cache/dscode.dat");
    ASSERT_GE(stored.size(), size_t(kDsCodeHeaderBytes));
    // The reply is one byte longer than what is kept (32 against 31), so only the common part is
    // compared.
    EXPECT_EQ(stored.substr(0, kDsCodeHeaderBytes), reply.substr(0, kDsCodeHeaderBytes));
    ExtCodeFileHeader header;
    std::memcpy(&header, stored.data(), sizeof header);
    const size_t codes = market.market().ext.size(), times = market.market().extTimes.size();
    EXPECT_EQ(header.codeCount, static_cast<int32_t>(codes));
    EXPECT_EQ(header.timeCount, static_cast<int32_t>(times));
    EXPECT_EQ(seq->dsHeader.codes, codes);
    EXPECT_EQ(seq->dsHeader.times, times);
    EXPECT_EQ(stored.size(), kDsCodeHeaderBytes + codes * sizeof(ExtCodeRecord));

    CStockDataStore store;
    store.SetUserFolder(user.winPath());
    // The main tables are loaded first and the extended codes after them, in the same store.
    ASSERT_EQ(store.LoadStockTables(0), 1);
    EXPECT_EQ(store.LoadExtMarketCodes(), 1);
    EXPECT_EQ(store.GetExtCount(), static_cast<int>(codes));
    // The text after the check is evaluated only when it fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
}

// The base data the login fetches (share capital, float, finance figures)
// are what the next start loads from base.dbf: the money figures too, which
// the table keeps in thousands and the records in ten thousands.
TEST_F(LoginSequence, TheBaseDataOfTheLoginAreWhatTheNextStartLoads)
{
    plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
    struct Unhook {
        ~Unhook() { plat::SetMessageBoxHook({}); }
    } unhook;
    qortest::TempFolder program, user;
    AppGlobals().userFolder = user.winPath();
    struct Forget {
        ~Forget() { AppGlobals().userFolder.clear(); }
    } forget;
    market.live = true; // the market of scripts/run: every share has its figures
    mainHosts = List({server->port()});
    extHosts = List({extServer->port()});
    chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
    seq = std::make_unique<CHqLoginSequence>(driver, proto, config, *chooser, *extHosts);
    seq->userDir = user.winPath();
    seq->programDir = program.winPath();
    seq->Start(User("", 0));
    driver.Pump(*seq);
    ASSERT_EQ(seq->End(), LoginEnd::Ok) << driver.status;

    BaseInfoSources::Provide(&BaseInfoFiles());
    CStockDataStore store;
    store.SetUserFolder(user.winPath());
    ASSERT_EQ(store.LoadStockTables(0), 1);
    int compared = 0;
    for (int m = 0; m < 2; ++m)
        for (const StockRecord& served : market.table(m)) {
            // Without a base version the login fetched nothing for this security, so there is
            // nothing to compare.
            if (served.baseVersion <= 0)
                continue;
            // Bonds and the like keep no finance figures.
            const int kind = GetStockKind(m, served.code);
            if ((kind >= 2 && kind <= 5) || (kind >= 12 && kind <= 15))
                continue;
            const StockRecord* loaded = store.FindStock(served.code, m);
            ASSERT_NE(loaded, nullptr);
            StockRecord want{};
            const std::string entry = market.BaseDataEntry(served);
            // The served entry is rebuilt as a record: its first 4 bytes are the float, and the
            // following 132 go to offset 80 of the record. This depends on the field order of
            // StockRecord and has to follow any change of it.
            std::memcpy(&want.tradableShares, entry.data(), 4);
            std::memcpy(reinterpret_cast<char*>(&want) + 80, entry.data() + 4, 132);
            SCOPED_TRACE(served.code);
            if (want.financeDate == 0)
                continue; // an index: no report
            EXPECT_FLOAT_EQ(loaded->tradableShares, want.tradableShares);
            EXPECT_EQ(loaded->financeDate, want.financeDate);
            EXPECT_EQ(loaded->reportMonths, want.reportMonths);
            // The start-up clears the four holder classes it does not show.
            for (int f = 0; f < FIN_COUNT; ++f)
                if (f != FIN_GJG && f != FIN_FQRFRG && f != FIN_FRG && f != FIN_ZGG) {
                    // The change of unit on the way to the table and back costs some digits, so
                    // the allowed difference grows with the figure: for 1000000 it is 10 + 0.01.
                    EXPECT_NEAR(loaded->finance[f], want.finance[f], std::fabs(want.finance[f]) * 1e-5 + 0.01) << f;
                }
            ++compared;
        }
    // Several kinds of securities are skipped above; this makes sure the loop did not pass by
    // comparing next to nothing.
    EXPECT_GT(compared, 100);

    // The blocks have members: every region and industry of the base data,
    // and the special blocks of the block file.
    std::vector<int16_t> members(6000);
    for (int industry = 0; industry < 2; ++industry) {
        int empty = 0;
        // The first round goes through 31 regions and the second through 51 industries. A few may
        // be empty in a generated market: up to 5 regions and up to 9 industries.
        for (int i = 0; i < (industry ? 51 : 31); ++i)
            empty += ListRegionOrIndustryStocks(industry, i, members.data()) == 0;
        EXPECT_LT(empty, industry ? 10 : 6) << industry;
    }
    LoadSpecialBlocks();
    ASSERT_GE(SpecialBlocks().count, 10);
    for (int b = 0; b < SpecialBlocks().count; ++b) {
        const std::string name = SpecialBlocks().entries[b].name;
        if (name != "ST板块" && name != "次新股") { // by rule: the generated names and dates may hold none
            EXPECT_GT(ListSpecialBlockStocks(b, members.data()), 0) << b;
        }
    }
}

TEST_F(LoginSequence, OnlyTheBackupHostAlive)
{
    const int port = server->port();
    mainHosts = List({1});
    extHosts = List({});
    chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
    // The reader supplies a dead backup first and the live one second, so both a failing and a
    // working backup are met. The port is captured by value, since the chooser calls the reader
    // later.
    chooser->SetBackupReader([port](const std::string&, HostList& backups) {
        backups.count = 2;
        std::strcpy(backups.address[0], "127.0.0.1");
        backups.port[0] = 1;
        std::strcpy(backups.address[1], "127.0.0.1");
        backups.port[1] = static_cast<uint16_t>(port);
    });
    seq = std::make_unique<CHqLoginSequence>(driver, proto, config, *chooser, *extHosts);
    seq->Start(User("", 0));
    driver.Pump(*seq);
    EXPECT_EQ(seq->End(), LoginEnd::Ok);
    // The configured host comes first, then the two backups in their order.
    EXPECT_EQ(driver.ports, (std::vector<int>{1, 1, port}));
    EXPECT_TRUE(seq->Host().backup);
}

} // namespace

namespace {

// Stands for the verification agent: answers as told and records what it
// was asked.
struct FakeVerifier : ILoginVerifier {
    // An answer of 0 refuses and 1 accepts. For the trading check, 2 lets the login go on as a
    // guest.
    int userAnswer = 1;
    int tradingAnswer = 1;
    std::string text, identity, chosenUser = "bob", chosenPassword = "pw2";
    std::vector<std::string> asked;
    int prepared = 0;
    void Prepare(const ConnectConfig&) override { ++prepared; }
    int VerifyUser(const std::string& user, const std::string& password, std::string* out) override
    {
        // Keeps what it was asked, so a test can tell a check that was skipped from one that was
        // passed.
        asked.push_back(user + "/" + password);
        *out = text;
        return userAnswer;
    }
    int VerifyTradingUser(std::string* user, std::string* password, std::string* out) override
    {
        asked.push_back("trading");
        *user = chosenUser;
        *password = chosenPassword;
        *out = text;
        return tradingAnswer;
    }
    std::string Identity() const override { return identity; }
};

TEST_F(LoginSequence, VerificationDecidesWhetherTheLoginStarts)
{
    struct Case {
        const char* why;
        int kind;
        const char* user;
        bool startup;
        int userAnswer, tradingAnswer;
        const char* identity;
        bool guestOffered, yes;
        // expected
        int verifierCalls;
        bool connects;
        int16_t loginRoute;
        const char* sessionUser; // after a started login
        const char* status;      // after a refused verification
        int guestChosen;
    };
    // The login route follows from the outcome of the check: a registered user with an identity
    // and each accepted trading user take the alternative login, the others the plain one. Kinds 0
    // and 3, any spelling of GUEST and a re-login start without a check.
    const Case cases[] = {
        {"registered user accepted", 1, "alice", true, 1, 1, "", false, false, 1, true, kRouteLogin, "alice", nullptr, 0},
        {"accepted with an identity", 1, "alice", true, 1, 1, "id", false, false, 1, true, kRouteLoginAlt, "alice",
         nullptr, 0},
        {"registered user refused", 1, "alice", true, 0, 1, "", false, false, 1, false, 0, nullptr, "no such user", 0},
        {"refused, guest taken", 1, "alice", true, 0, 1, "", true, true, 1, false, 0, nullptr, "no such user", 1},
        {"refused, guest declined", 1, "alice", true, 0, 1, "", true, false, 1, false, 0, nullptr, "no such user", 0},
        {"empty user name", 1, "", true, 1, 1, "", false, false, 0, false, 0, nullptr, "请输入用户名!", 0},
        {"GUEST needs no check", 1, "gUeSt", true, 0, 0, "", false, false, 0, true, kRouteLogin, "gUeSt", nullptr, 0},
        {"guest kind", 0, "x", true, 0, 0, "", false, false, 0, true, kRouteLogin, "GUEST", nullptr, 0},
        {"headquarters kind", 3, "hq", true, 0, 0, "", false, false, 0, true, kRouteLogin, "hq", nullptr, 0},
        {"re-login checks nobody", 1, "alice", false, 0, 0, "", false, false, 0, true, kRouteLogin, "alice", nullptr, 0},
        {"trading user chosen", 2, "", true, 0, 1, "", false, false, 1, true, kRouteLoginAlt, "bob", nullptr, 0},
        {"trading user as guest", 2, "", true, 0, 2, "", false, false, 1, true, kRouteLoginAlt, "GUEST", nullptr, 0},
        {"trading check failed", 2, "", true, 0, 0, "", false, false, 1, false, 0, nullptr, "no such user", 0},
    };
    const int port = server->port();
    for (const Case& k : cases) {
        TcpDriver d;
        d.yes = k.yes;
        ASSERT_EQ(proto.Init(&d.forward[0], &d.forward[1]), 1);
        config.guestLogin.enabled = k.guestOffered;
        mainHosts = List({port});
        extHosts = List({});
        chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
        FakeVerifier agent;
        agent.userAnswer = k.userAnswer;
        agent.tradingAnswer = k.tradingAnswer;
        agent.identity = k.identity;
        agent.text = "no such user";
        CHqLoginSequence s(d, proto, config, *chooser, *extHosts);
        s.SetVerifier(&agent);
        s.startupMode = k.startup;
        LoginRequest r = User(k.user, k.kind);
        s.Start(r);
        // An empty name is turned down before the verifier is asked, and kinds that need no check
        // do not reach it either.
        EXPECT_EQ(static_cast<int>(agent.asked.size()), k.verifierCalls) << k.why;
        EXPECT_EQ(d.connects[0], k.connects ? 1 : 0) << k.why;
        // Taking the offer only switches the dialog to the guest kind. No connect follows in that
        // case, so the guest login has to be started anew.
        EXPECT_EQ(d.guestChosen, k.guestChosen) << k.why;
        EXPECT_EQ(d.questions.size(), k.guestOffered ? 1u : 0u) << k.why;
        if (!k.connects) {
            EXPECT_EQ(d.status, k.status) << k.why;
            EXPECT_EQ(d.buttonsEnabled, 1) << k.why;
            continue;
        }
        d.Pump(s);
        ASSERT_FALSE(d.routes.empty()) << k.why;
        EXPECT_EQ(d.routes[0], k.loginRoute) << k.why;
        EXPECT_EQ(s.End(), LoginEnd::Ok) << k.why;
        // Only the start-up login decides whether the session is a guest's.
        const bool guest = k.kind == 0 || std::string(k.sessionUser) == "GUEST" || std::string(k.user) == "gUeSt";
        if (k.startup) {
            EXPECT_EQ(s.GuestSession(), guest) << k.why;
        }
        if (std::string(k.user) != "gUeSt") {
            EXPECT_EQ(s.UserName(), k.sessionUser) << k.why;
        } else {
            // A name typed as gUeSt is turned into the fixed spelling for the session.
            EXPECT_EQ(s.UserName(), "GUEST") << k.why;
        }
    }
    config.guestLogin.enabled = 1;
}

TEST_F(LoginSequence, FastestHostSearchRunsOnceAndOnlyWhenAsked)
{
    struct Case {
        const char* why;
        bool nlb;
        int relogin;
        int fastest;
        int hosts;
        // expected
        int searches;
        int connects;
        const char* status; // when nothing connects
    };
    // The connect counts show the effect of the search: with it the live second host is reached in
    // 1 connect, without it the dead first host is tried as well, which makes 2. A search that
    // finds nothing connects to no host at all.
    const Case cases[] = {
        {"fastest is the second host", true, 0, 1, 2, 1, 1, nullptr},
        {"no host answered", true, 0, -1, 2, 1, 0, kFastestFailedText},
        {"NLB off", false, 0, 1, 2, 0, 2, nullptr},
        {"re-login skips the search", true, 7, 1, 2, 0, 2, nullptr},
        {"one host, nothing to search", true, 0, 0, 1, 0, 1, nullptr},
    };
    const int port = server->port();
    for (const Case& k : cases) {
        TcpDriver d;
        d.fastest = k.fastest;
        ASSERT_EQ(proto.Init(&d.forward[0], &d.forward[1]), 1);
        // The first host is dead, the second alive.
        mainHosts = List(k.hosts == 1 ? std::vector<int>{port} : std::vector<int>{1, port});
        extHosts = List({});
        chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
        CHqLoginSequence s(d, proto, config, *chooser, *extHosts);
        s.nlb = k.nlb;
        s.reloginArg = k.relogin;
        s.Start(User("", 0));
        d.Pump(s);
        EXPECT_EQ(d.searches[0], k.searches) << k.why;
        EXPECT_EQ(d.connects[0], k.connects) << k.why;
        if (k.status) {
            EXPECT_EQ(d.status, k.status) << k.why;
            EXPECT_EQ(s.End(), LoginEnd::None) << k.why;
        } else {
            EXPECT_EQ(s.End(), LoginEnd::Ok) << k.why;
        }
        if (k.searches && k.fastest >= 0) {
            // The dialog has to hear of the host that was picked, so that its selection follows.
            EXPECT_EQ(d.selected, std::vector<int>{k.fastest}) << k.why;
            // Once per dialog: a second login does not search again.
            s.Start(User("", 0));
            d.Pump(s);
            EXPECT_EQ(d.searches[0], 1) << k.why;
        }
    }
}

TEST_F(LoginSequence, ExtendedHostSearchPicksTheFastestExtendedHost)
{
    driver.fastest = 1;
    mainHosts = List({server->port()});
    // The dead host is first, so the extended market can only come up if the index from the search
    // is used.
    extHosts = List({1, extServer->port()});
    chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
    seq = std::make_unique<CHqLoginSequence>(driver, proto, config, *chooser, *extHosts);
    seq->nlb = true;
    seq->Start(User("", 0));
    driver.Pump(*seq);
    EXPECT_EQ(seq->End(), LoginEnd::Ok);
    EXPECT_EQ(driver.searches[1], 1);
    EXPECT_EQ(seq->ExtendedHost(), 1);
    EXPECT_TRUE(seq->ExtendedOnline());

    // Extended quotes switched off: link 1 is never connected.
    driver.clients[0].reset();
    driver.clients[1].reset();
    CHqLoginSequence off(driver, proto, config, *chooser, *extHosts);
    off.useDs = false;
    off.Start(User("", 0));
    driver.Pump(off);
    EXPECT_EQ(off.End(), LoginEnd::Ok);
    // Still the single connect of the first login, since the driver is shared by both.
    EXPECT_EQ(driver.connects[1], 1);
    EXPECT_FALSE(off.hasDs);
}

// The extended-market switch a login leaves: HasDS, cleared by UseDS off
// and by an extended link that does not come up; never by a login that did
// not try it.
TEST_F(LoginSequence, TheExtendedSwitchFollowsTheExtendedLink)
{
    struct Case {
        const char* why;
        bool hasDs, useDs;
        int ext; // 0 none configured, 1 the live server, 2 a dead port, 3 refusing
        bool offline;
        bool on;
    };
    const Case cases[] = {
        {"extended login accepted", true, true, 1, false, true},
        {"UseDS off", true, false, 1, false, false},
        {"HasDS off", false, true, 1, false, false},
        {"extended host dead", true, true, 2, false, false},
        {"extended login refused", true, true, 3, false, false},
        {"no extended host to try", true, true, 0, false, true},
        {"offline start keeps HasDS", true, true, 1, true, true},
    };
    for (const Case& k : cases) {
        TcpDriver d;
        ASSERT_EQ(proto.Init(&d.forward[0], &d.forward[1]), 1);
        // The market is shared by all cases, so the refusal is set anew for each of them and
        // switched off at the end.
        market.refuseDsLogin = k.ext == 3;
        mainHosts = List({server->port()});
        extHosts = k.ext == 0 ? List({}) : List({k.ext == 2 ? 1 : extServer->port()});
        chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
        CHqLoginSequence s(d, proto, config, *chooser, *extHosts);
        s.hasDs = k.hasDs;
        s.useDs = k.useDs;
        if (k.offline) {
            // An offline start ends the dialog without Start, so the extended link is not tried
            // and the configured switch stays as it is.
            s.Offline();
        } else {
            s.Start(User("", 0));
            d.Pump(s);
        }
        EXPECT_EQ(s.End(), LoginEnd::Ok) << k.why;
        EXPECT_EQ(s.ExtendedMarketsOn(), k.on) << k.why;
        // One connect is expected whenever both switches are on and an extended host is
        // configured. The dead and the refusing host count too, as they fail only after the
        // attempt.
        EXPECT_EQ(d.connects[1], !k.offline && k.hasDs && k.useDs && k.ext != 0 ? 1 : 0) << k.why;
    }
    market.refuseDsLogin = false;
}

TEST_F(LoginSequence, OfflineAndCancelFollowTheDialogMode)
{
    struct Case {
        const char* why;
        bool offline; // the offline button, else cancel
        bool startup, openedOnline, connectEver, online;
        // expected
        LoginEnd end;
        bool offlineStart;
        int saved, restored;
    };
    // Settings are saved only in the two start-up cases that were not opened online. The host
    // choice is restored only when a re-login is cancelled while the terminal is online.
    const Case cases[] = {
        {"offline at start-up", true, true, false, false, false, LoginEnd::Ok, true, 1, 0},
        {"offline button outside start-up", true, false, false, false, false, LoginEnd::None, false, 0, 0},
        {"offline while opened online cancels", true, true, true, false, true, LoginEnd::Cancel, false, 0, 0},
        {"cancel at start-up", false, true, false, false, false, LoginEnd::Cancel, false, 1, 0},
        {"cancel of a re-login while online", false, false, false, true, true, LoginEnd::Cancel, false, 0, 1},
        {"cancel while opened online keeps all", false, false, true, true, true, LoginEnd::Cancel, false, 0, 0},
    };
    for (const Case& k : cases) {
        TcpDriver d;
        config.canUsedConnectEver = k.connectEver;
        mainHosts = List({server->port()});
        extHosts = List({});
        chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
        CHqLoginSequence s(d, proto, config, *chooser, *extHosts);
        s.startupMode = k.startup;
        s.openedOnline = k.openedOnline;
        s.online = k.online;
        // Neither call is preceded by Start, so the end depends on the mode flags alone.
        if (k.offline)
            s.Offline();
        else
            s.Cancel();
        EXPECT_EQ(s.End(), k.end) << k.why;
        EXPECT_EQ(s.OfflineStart(), k.offlineStart) << k.why;
        EXPECT_EQ(d.saved, k.saved) << k.why;
        EXPECT_EQ(d.restored, k.restored) << k.why;
        EXPECT_EQ(d.connects[0], 0) << k.why;
    }
    config.canUsedConnectEver = 0;
}

} // namespace

namespace {

// The server refuses or breaks a step on demand: each takes its path and
// shows its text.
TEST_F(LoginSequence, ServerSideFailuresTakeTheirPaths)
{
    struct Case {
        const char* command;
        LoginEnd end;
        const char* status;  // last status text
        const char* message; // null: no message box
        bool linkClosed;
    };
    const Case cases[] = {
        {"login refuse on", LoginEnd::None, "用户名或密码错误", nullptr, true},
        {"login refuse-info on", LoginEnd::None, "连接失败!", kServerRefusedText, true},
        {"login codes 99", LoginEnd::Cancel, nullptr, kSzTableBrokenText, true},
        {"login chunk 0", LoginEnd::Cancel, nullptr, kSzTableBrokenText, true},
        {"login version 7", LoginEnd::Ok, "初始化商业智能平台...", nullptr, false},
    };
    for (const Case& k : cases) {
        // A market of its own for each case, so that a fault switched on here does not stay behind
        // for the next one.
        quotesrv::MarketHandlers m(Small());
        // A command the server did not accept would leave it healthy, and the case would then test
        // an ordinary login.
        ASSERT_EQ(m.LoginCommand(k.command), "ok") << k.command;
        MarketTcpServer s(m);
        TcpDriver d;
        ASSERT_EQ(proto.Init(&d.forward[0], &d.forward[1]), 1);
        mainHosts = List({s.port()});
        extHosts = List({});
        chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
        CHqLoginSequence seq(d, proto, config, *chooser, *extHosts);
        seq.Start(User("", 0));
        d.Pump(seq);
        EXPECT_EQ(seq.End(), k.end) << k.command;
        if (k.status) {
            EXPECT_EQ(d.status, k.status) << k.command;
        }
        EXPECT_EQ(d.messages.size(), k.message ? 1u : 0u) << k.command;
        if (k.message && !d.messages.empty()) {
            EXPECT_EQ(d.messages[0], k.message) << k.command;
        }
        // The sequence closes the link through Disconnect, which empties the client slot; after a
        // successful login it has to stay open.
        EXPECT_EQ(!d.clients[0], k.linkClosed) << k.command;
        if (k.end == LoginEnd::None) {
            EXPECT_GE(d.buttonsEnabled, 1) << k.command;
        }
    }
    quotesrv::MarketHandlers m(Small());
    // A negative size and an unknown command have to be turned down, so a mistyped command cannot
    // pass for an active fault.
    EXPECT_NE(m.LoginCommand("login file x -5"), "ok");
    EXPECT_NE(m.LoginCommand("logout"), "ok");
}

} // namespace

namespace {

TEST_F(LoginSequence, ExtendedCodesComeInChunksOfTwoHundred)
{
    marketgen::Options o = Small();
    // 450 codes at 200 per chunk make three replies of 200, 200 and 50.
    o.extCount = 450;
    quotesrv::MarketHandlers big(o);
    // Both servers answer from the same market; two are needed because the main link stays
    // connected while the extended one logs in.
    MarketTcpServer main(big), ext(big);
    EXPECT_EQ(Run({main.port()}, {ext.port()}, User("", 0)), LoginEnd::Ok);
    EXPECT_EQ(std::count(driver.routes.begin(), driver.routes.end(), kRouteDsCodes), 3);
    EXPECT_EQ(seq->dsCodes.size(), 450u);
    // The last record comes from the short third chunk, so this shows that the chunk was added
    // behind the first 400.
    EXPECT_EQ(seq->dsCodes.back().market, big.market().ext.back().market);
}

} // namespace
