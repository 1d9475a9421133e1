// The login steps against the test market server over real TCP.

#include "tests/terminal/protocol/FramedPeer.h"

#include "terminal/core/RequestTag.h"
#include "terminal/core/StockDataStore.h"
#include "terminal/link/HqLoginSequence.h"
#include "tests/shared/ZipTestSupport.h"
#include "tests/support/TempFolder.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

// 150 codes for each main market stay above the hundred the login demands, and small enough for a
// few replies to carry them. Other tests rely on the 150, for example when they count code chunks.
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
    // Points at the driver's slot, not at a client, because the client in a slot is replaced with
    // each connect and emptied on disconnect. With an empty slot Send returns -1.
    struct Forward : IHqSender {
        std::unique_ptr<BlockingHqClient>* client;
        int Send(const void* body, int length) override { return *client ? (*client)->Send(body, length) : -1; }
    };

    // The forwards keep addresses inside this object, so a driver must stay where it was built for
    // as long as the protocol uses it.
    TcpDriver()
    {
        forward[0].client = &clients[0];
        forward[1].client = &clients[1];
    }

    // Only notes the request; Pump makes the connection later and reports it through
    // OnConnectResult, outside the sequence's own call. There is one pending slot, so a second
    // request before the next Pump round would replace the first.
    bool Connect(int link, const std::string&, int port) override
    {
        ++connects[link];
        ports.push_back(port);
        pending = link;
        pendingPort = port;
        return true;
    }
    void Disconnect(int link) override { clients[link].reset(); }
    // Timers are only noted by id and never run by the clock. Pump fires the reply timers itself
    // for silent ports, and the tests check that none is left over.
    void StartTimer(int id, int) override { timers.insert(id); }
    void StopTimer(int id) override { timers.erase(id); }
    void Status(const std::string& text) override { status = text; }
    void Message(const std::string& text) override { messages.push_back(text); }
    bool Ask(const std::string&) override { return true; }
    void EnableButtons() override { ++buttonsEnabled; }
    void StartDownloads(int) override { downloads = true; }
    int MinuteOfDay() override { return 10 * 60; }
    std::string LinkStatus(int) override { return "connect refused"; }

    // Runs connects and replies until nothing is left to do. Silent links
    // never answer: their reply timer fires instead.
    void Pump(CHqLoginSequence& seq, const std::set<uint16_t>& silentPorts = {})
    {
        // The limit of 200 rounds turns an endless exchange into a test failure instead of a hang.
        // The loop also stops when the login has ended or when the sequence asks for downloads,
        // since the caller then has to call Finish.
        for (int guard = 0; guard < 200 && seq.End() == LoginEnd::None && !downloads; ++guard) {
            if (pending >= 0) {
                const int link = pending;
                pending = -1;
                clients[link] = std::make_unique<BlockingHqClient>();
                // Ports 0 and 1 count as dead without touching the network, which is why the tests
                // write 1 for a host that refuses.
                const bool ok = pendingPort > 1 && clients[link]->Connect(static_cast<uint16_t>(pendingPort));
                current[link] = static_cast<uint16_t>(pendingPort);
                seq.OnConnectResult(link, ok);
                continue;
            }
            // Receive blocks, so the link to read has to be chosen. The extended link comes first
            // once it is open, because the main link's steps are over by then.
            int link = clients[1] ? 1 : clients[0] ? 0 : -1;
            if (link < 0)
                return;
            // The server may well have answered; its reply is simply not read, and the sequence
            // sees the time-out of that link.
            if (silentPorts.count(current[link])) {
                seq.OnTimer(link == 0 ? kLoginTimerReply0 : kLoginTimerReply1);
                continue;
            }
            ReceivedReply r;
            // Loss is reported for the main link only. OnLinkLost may ask for the next host, which
            // stays in pending and gets a new client in the next round, after this one has been
            // dropped.
            if (!clients[link]->Receive(&r)) {
                if (link == 0)
                    seq.OnLinkLost();
                clients[link].reset();
                continue;
            }
            // Noted before the sequence handles it, so the reply that ends an attempt is in the
            // list as well.
            routes.push_back(r.routing);
            seq.OnReply(link, r.routing, reinterpret_cast<const uint8_t*>(r.body.data()),
                        static_cast<int>(r.body.size()));
        }
    }

    std::unique_ptr<BlockingHqClient> clients[2];
    Forward forward[2];
    int connects[2] = {0, 0};
    std::vector<int> ports;
    uint16_t current[2] = {0, 0};
    int pending = -1;
    int pendingPort = 0;
    std::set<int> timers;
    std::string status;
    std::vector<std::string> messages;
    std::vector<int16_t> routes;
    int buttonsEnabled = 0;
    bool downloads = false;
};

// All hosts share the local address and differ only by port, so the recorded ports tell which
// hosts were tried.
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
    // The stock tables, the server state and the request mode are global and are reset so that one
    // login can't influence the next test. The protocol sends through the driver's forwards, index
    // 0 for the main link and 1 for the extended one.
    void SetUp() override
    {
        TableState() = StockTableState{};
        HqServer() = HqServerState{};
        server = std::make_unique<MarketTcpServer>(market);
        ASSERT_NE(server->port(), 0);
        // The extended market has its own server.
        extServer = std::make_unique<MarketTcpServer>(market);
        ASSERT_NE(extServer->port(), 0);
        ASSERT_EQ(proto.Init(&driver.forward[0], &driver.forward[1]), 1);
        CurrentRequestMode = kRequestModeAuto;
        config.noAutoup = 0;
        config.qsid = market.passText;
        options.hintSwitch = false;
    }
    // Runs a login over the given main and extended hosts.
    LoginEnd Run(const std::vector<int>& mainPorts, const std::vector<int>& extPorts, LoginRequest request,
                 const std::set<uint16_t>& silent = {})
    {
        // Tests read seq after Run has returned, so the host lists and the chooser it was built
        // from are kept in the fixture as well.
        mainHosts = List(mainPorts);
        extHosts = List(extPorts);
        chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
        seq = std::make_unique<CHqLoginSequence>(driver, proto, config, *chooser, *extHosts);
        seq->Start(request);
        driver.Pump(*seq, silent);
        // Pump stops when downloads are requested. The flag has to be cleared before the second
        // Pump, whose loop would otherwise end at once; Finish then resumes the login, including
        // the extended market. After Run the flag is false.
        if (driver.downloads) {
            driver.downloads = false;
            seq->Finish();
            driver.Pump(*seq, silent);
        }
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

    // Declared before the servers that use it, and the servers before the driver. Destruction runs
    // the other way, so the clients close first, then the servers, then the market.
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
    // At 40 records a reply, 150 codes arrive as 40 + 40 + 40 + 30, which explains the four
    // SzCodes and four ShCodes entries in the expected route list.
    market.codeRecordsPerReply = 40;
    EXPECT_EQ(Run({port}, {extServer->port()}, User("", 0)), LoginEnd::Ok);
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
        EXPECT_STREQ(seq->codeTables[m].back().code, market.table(m).back().code);
        EXPECT_EQ(seq->codeTables[m].back().market, m);
    }
    // An empty name with kind 0 logs in as GUEST; the same name with kind 1 is refused in
    // FailuresTakeTheirPaths.
    EXPECT_EQ(seq->UserName(), "GUEST");
    EXPECT_TRUE(seq->ExtendedOnline());
    EXPECT_EQ(seq->Tables().szDate, market.date);
    // Each timer the sequence started has been stopped again, on both links.
    EXPECT_TRUE(driver.timers.empty());
}

TEST_F(LoginSequence, CurrentTablesSkipTheDownloads)
{
    const int port = server->port();
    Run({port}, {}, User("", 0));
    HqCodeTableInfo held = seq->Tables();
    ASSERT_EQ(held.szDate, market.date);
    driver.routes.clear();
    auto again = std::make_unique<CHqLoginSequence>(driver, proto, config, *chooser, *extHosts);
    // The tables kept from the first login play the part of the local copy. They have to be set
    // before Start, and the login then reaches Ok without asking for downloads.
    again->localTables = held;
    again->Start(User("", 0));
    driver.Pump(*again);
    EXPECT_EQ(again->End(), LoginEnd::Ok);
    EXPECT_FALSE(driver.downloads);
    // A version in another hundred makes the table stale.
    auto stale = std::make_unique<CHqLoginSequence>(driver, proto, config, *chooser, *extHosts);
    stale->localTables = held;
    // Adding exactly 100 moves the version into the next hundred whatever its value: 1234 becomes
    // 1334, so the hundreds go from 12 to 13.
    stale->localTables.shVersion += 100;
    stale->Start(User("", 0));
    driver.Pump(*stale);
    EXPECT_TRUE(driver.downloads);
}

TEST_F(LoginSequence, FailuresTakeTheirPaths)
{
    const int port = server->port();
    // Refused login: the server refuses an empty user name.
    EXPECT_EQ(Run({port}, {}, User("", 1)), LoginEnd::None);
    // End stays None after a refusal: the attempt is over but the dialog is not, so the buttons
    // must work again for another try.
    EXPECT_GE(driver.buttonsEnabled, 1);
    EXPECT_FALSE(seq->WaitingForLogin());
    EXPECT_EQ(driver.routes, (std::vector<int16_t>{kRouteLogin}));
}

TEST_F(LoginSequence, DeadAndSilentHostsMoveToTheNextHost)
{
    const int port = server->port();
    // A refused first host, then the live one.
    EXPECT_EQ(Run({1, port}, {}, User("", 0)), LoginEnd::Ok);
    EXPECT_EQ(driver.ports, (std::vector<int>{1, port}));
    EXPECT_EQ(driver.status, "初始化商业智能平台...");
}

TEST_F(LoginSequence, SilentOnlyHostEndsWithTheTimeOut)
{
    const int port = server->port();
    // The only host is also listed as silent, so its reply timer fires. With no next host the
    // attempt closes after a single connect instead of starting over.
    EXPECT_EQ(Run({port}, {}, User("", 0), {static_cast<uint16_t>(port)}), LoginEnd::None);
    EXPECT_EQ(driver.status, "连接超时!");
    EXPECT_EQ(driver.connects[0], 1);
    EXPECT_GE(driver.buttonsEnabled, 1);
}

TEST_F(LoginSequence, ExtendedMarketDownStillLogsIn)
{
    const int port = server->port();
    // The extended host refuses, is tried once and leaves the result at Ok; only ExtendedOnline
    // tells the difference.
    EXPECT_EQ(Run({port}, {1}, User("", 0)), LoginEnd::Ok);
    EXPECT_FALSE(seq->ExtendedOnline());
    EXPECT_EQ(driver.connects[1], 1);
}

} // namespace

namespace {

// Builds a reply body that starts with the given bytes and is zero up to size. The size must be at
// least the number of head bytes, because the loop writes without checking.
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
    std::string refusedInfo = Bytes({1}, 200);
    // The server's text starts after three leading bytes, and the sequence shows it both as the
    // status and in a message box.
    std::string passRefused = Bytes({0, 0, 0}, 3) + "bad pass";
    // The bodies cover a refusing first byte, an empty reply and a server info of 20 bytes, too
    // short to be used, next to a refusing one of 200.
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
        // A fresh driver for each case starts its counters at zero, so exactly one EnableButtons
        // call can be expected. The protocol has to be initialised again, since the forwards it
        // held died with the previous driver.
        TcpDriver d;
        ASSERT_EQ(proto.Init(&d.forward[0], &d.forward[1]), 1);
        mainHosts = List({port});
        extHosts = List({});
        chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
        CHqLoginSequence s(d, proto, config, *chooser, *extHosts);
        s.Start(User("", 0));
        // Connected by hand and never pumped, so the server's real answers stay unread and the
        // body from the table is the only reply the sequence sees.
        d.clients[0] = std::make_unique<BlockingHqClient>();
        ASSERT_TRUE(d.clients[0]->Connect(static_cast<uint16_t>(port)));
        s.OnConnectResult(0, true);
        s.OnReply(0, k.routing, reinterpret_cast<const uint8_t*>(k.body.data()), static_cast<int>(k.body.size()));
        EXPECT_EQ(s.End(), LoginEnd::None) << k.routing;
        EXPECT_EQ(d.status, k.status) << k.routing;
        EXPECT_EQ(d.buttonsEnabled, 1) << k.routing;
        // Without Pump only Disconnect empties this slot, so an empty slot proves that the
        // sequence closed the link.
        EXPECT_FALSE(d.clients[0]) << "link 0 closed at " << k.routing;
        EXPECT_EQ(d.messages.size(), k.message ? 1u : 0u) << k.routing;
        if (k.message && !d.messages.empty())
            EXPECT_EQ(d.messages[0], k.message);
        EXPECT_TRUE(d.timers.empty()) << k.routing;
    }
}

// The server closes the connection while the login reply is awaited: the
// next host is tried.
TEST_F(LoginSequence, ClosedConnectionMidLoginTriesTheNextHost)
{
    const int port = server->port();
    mainHosts = List({port, port});
    extHosts = List({});
    chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
    seq = std::make_unique<CHqLoginSequence>(driver, proto, config, *chooser, *extHosts);
    seq->Start(User("", 0));
    driver.clients[0] = std::make_unique<BlockingHqClient>();
    ASSERT_TRUE(driver.clients[0]->Connect(static_cast<uint16_t>(port)));
    // The request made by Start has just been served by hand. Clearing it leaves only the one that
    // OnLinkLost makes, which the later Pump carries out.
    driver.pending = -1;
    seq->OnConnectResult(0, true);
    seq->OnLinkLost();
    EXPECT_EQ(chooser->Current(), 1);
    EXPECT_EQ(driver.connects[0], 2);
    driver.Pump(*seq);
    EXPECT_TRUE(driver.downloads); // the code tables are not held yet
    // No extended hosts are given, so Finish ends the login directly, without another round of
    // Pump.
    seq->Finish();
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
        // A broken code table ends the whole login with Cancel, unlike a refused step, which
        // leaves End at None.
        EXPECT_EQ(s.End(), LoginEnd::Cancel) << k.why;
        ASSERT_EQ(d.messages.size(), 1u) << k.why;
        EXPECT_EQ(d.messages[0], kSzTableBrokenText);
        // Well under the 200 rounds Pump allows, so it was the sequence that stopped and not the
        // driver's limit.
        EXPECT_LT(d.routes.size(), 20u) << k.why;
    }
}

TEST_F(LoginSequence, FewerThanAHundredCodesCancelTheLogin)
{
    marketgen::Options o = Small();
    // One below the limit; the next test announces exactly 100 codes and has them accepted.
    o.szCount = 99;
    quotesrv::MarketHandlers few(o);
    MarketTcpServer fewServer(few);
    EXPECT_EQ(Run({fewServer.port()}, {}, User("", 0)), LoginEnd::Cancel);
    ASSERT_EQ(driver.messages.size(), 1u);
    EXPECT_EQ(driver.messages[0], kSzTableBrokenText);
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
    // The reply to the downloads step carries the number of Shenzhen codes, low byte first, here
    // 100.
    const std::string count = Bytes({100, 0}, 2);
    s.OnReply(0, kRouteDownloads, reinterpret_cast<const uint8_t*>(count.data()), 2);
    // 150 records where 100 were announced, and a count beyond the body.
    for (int declared : {150, 60000}) {
        // The count is two bytes, low byte first, followed by 150 records of 29 bytes. 60000 is
        // 0xEA60 and goes out as 0x60, 0xEA, far more than the body holds. The table stays at 100
        // in both rounds, also when the second chunk meets a full table.
        std::string chunk = Bytes({declared & 0xff, declared >> 8}, 2 + 29 * 150);
        s.OnReply(0, kRouteSzCodes, reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<int>(chunk.size()));
        EXPECT_EQ(s.codeTables[0].size(), 100u);
    }
    EXPECT_EQ(s.codeTables[1].size(), 0u);
}

} // namespace

namespace {

TEST_F(LoginSequence, FromAnEmptyUserFolderEveryFileArrivesAndASecondLoginFetchesNoneAgain)
{
    qortest::TempFolder program, user;
    std::string block(5000, 'b');
    market.files["block.dat"] = block;
    market.files["zhb.zip"] = ziptest::BuildZip({{"gpjy.txt", "info", true}, {"solv.cfg", "s"}});
    market.files["broker.zip"] = ziptest::BuildZip(
        {{"embwt.cfg", "wt"},
         {"newhost.lst", "[HQHOST]\r\nHostNum=1\r\nHostName01=b\r\nIPAddress01=10.9.9.9\r\nPort01=7709\r\n"}});
    config.otherFileName = "broker.zip";
    const int port = server->port();
    // Each call builds a new sequence over the same two folders, so what the second login knows of
    // the first comes from the files on disk. Clearing the routes lets the counts below cover one
    // login only.
    auto login = [&] {
        driver.routes.clear();
        mainHosts = List({port});
        extHosts = List({});
        chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
        seq = std::make_unique<CHqLoginSequence>(driver, proto, config, *chooser, *extHosts);
        seq->userDir = user.winPath();
        seq->programDir = program.winPath();
        seq->Start(User("", 0));
        driver.Pump(*seq);
    };
    login();
    ASSERT_TRUE(driver.downloads);
    EXPECT_EQ(user.read("hq_cache/block.dat"), block);
    EXPECT_EQ(user.read("hq_cache/gpjy.txt"), "info");
    EXPECT_EQ(user.read("solv.cfg"), "s");
    EXPECT_EQ(program.read("embwt.cfg"), "wt");
    // The host list inside the broker archive is not just unpacked: its entry has to turn up in
    // the program folder's connect.cfg.
    EXPECT_NE(program.read("connect.cfg").find("10.9.9.9"), std::string::npos);
    // 5000 bytes in three replies; a change of the chunk size or of the block's length changes
    // this count.
    EXPECT_EQ(std::count(driver.routes.begin(), driver.routes.end(), kRouteBlockChunk), 3);

    // Pump does nothing while this flag is set, so the second login would not run without clearing
    // it.
    driver.downloads = false;
    login();
    ASSERT_TRUE(driver.downloads);
    for (int16_t chunk : {kRouteBlockChunk, kRouteZhbChunk, kRouteBrokerChunk})
        EXPECT_EQ(std::count(driver.routes.begin(), driver.routes.end(), chunk), 0) << chunk;
}

} // namespace

namespace {

TEST_F(LoginSequence, OnlyTheBackupHostAlive)
{
    const int port = server->port();
    mainHosts = List({1});
    extHosts = List({});
    chooser = std::make_unique<CLoginHostChooser>(*mainHosts, options);
    // Supplies the backup hosts through a callback in place of a file. It sets the count itself
    // and puts a dead host before the live one, so the backups have to be walked in order too.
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
    EXPECT_TRUE(driver.downloads);
    // The first 1 is the main host, the second the dead backup, and the last port the backup that
    // answers.
    EXPECT_EQ(driver.ports, (std::vector<int>{1, 1, port}));
    EXPECT_TRUE(seq->Host().backup);
}

} // namespace
