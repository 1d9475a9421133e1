// The relay connection dialog under the offscreen platform against the test
// gateway speaking as a relay: the relay generations, module checks that
// hash the file the loader takes, the fastest-relay ranking and the hidden
// access code.
#include <QComboBox>
#include <QCoreApplication>
#include <cstring>

#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/shell/DesktopOpenersFake.h"
#include "platform/ini/Profile.h"
#include "tests/trading/link/login/LoginFixture.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/Md5.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/shell/login/RelayConnectDlg.h"
#include "trading/shell/ShellEnv.h"

namespace {

using namespace logintest;

// Texts of the trade boxes in the order they were raised. Tests read entry 0 as the first box of
// the test, so it has to be emptied before each use: SetUp does that for the fixture, and
// AccessCode does it for itself.
std::vector<std::string> g_shown;
int g_answer = 1;
// Answers a trade box at once with g_answer, whatever the text, so no test waits for a click.
int Answer(const char* text, const char*, int, int)
{
    g_shown.push_back(text);
    return g_answer;
}

std::string UpperMd5(const std::string& bytes)
{
    // An MD5 digest is 32 hex digits; the 33rd byte holds the terminating zero that the
    // std::string constructor below relies on.
    char hex[33] = {};
    Md5HexOfBuffer(bytes.data(), int(bytes.size()), hex);
    std::string s = hex;
    for (char& c : s)
        c = char(std::toupper(uint8_t(c)));
    return s;
}

class RelayConnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The link state is replaced before the request pointer is put into it; the other way
        // round the assignment would wipe the pointer.
        g_linkState = WtLinkState {};
        ASSERT_TRUE(request.AllocBuffers());
        g_linkState.request = &request;
        g_relayConfig = RelayConfigInfo {};
        g_wtSession.relayMode = 0;
        qortest::AnswerTradeBoxes(&Answer);
        g_shown.clear();
        g_answer = 1;
    }
    void TearDown() override
    {
        // The pointer is saved before the current connection is unset, so the delete still has it
        // whatever that call does to the link state. The link state is cleared last and then no
        // longer points at the fixture's request, which is destroyed with the fixture.
        CWtConnection* c = g_linkState.connection;
        SetCurrentWtConnection(nullptr);
        delete c;
        gateway.Stop();
        qortest::AnswerTradeBoxes(nullptr);
        ReleaseClientResources();
        g_linkState = WtLinkState {};
    }
    void Configure(const gw::LoginScript& script, const std::string& extra = "")
    {
        // The gateway starts first because the settings file written below needs the port it
        // listens on.
        ASSERT_TRUE(gateway.Start(0));
        gateway.SetLoginScript(script);
        // The extra text lands after Port01, so it can open a section of its own, as
        // "[OTHER]\nAUTOUPDATE=1\n" does. Keys without a section line would be read as part of
        // WTHOST.
        dir.write("connect.cfg", "[WTHOST]\nWTFACE=3\nAUTOIN=1\nHostNum=1\nHostName01=R1\nIPAddress01=127.0.0.1\n"
                                 "Port01=" + std::to_string(gateway.Port()) + "\n" + extra);
        ASSERT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
    }
    qortest::TempFolder dir;
    gw::TradingGateway gateway;
    CWtRequest request;
};

TEST_F(RelayConnect, GenerationsChooseTheirBranchRequests)
{
    // Relay modes 0 and 1 send request 1461 followed by the branch number request 1495; mode 2
    // sends 1761 and no 1495.
    struct Case {
        int mode;
        uint16_t choice;
        bool branchNumber;
    } cases[] = {{0, 1461, true}, {1, 1461, true}, {2, 1761, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        gateway.Stop();
        // Rebuilding the gateway in place makes its request counters start from nothing, so the
        // exact counts below hold in each round. The old object must be destroyed before the new
        // one is built at its address, and the fixture later destroys the last one as usual.
        gateway.~TradingGateway();
        new (&gateway) gw::TradingGateway();
        gw::LoginScript script;
        script.relayMode = c.mode;
        Configure(script, "[OTHER]\nAUTOUPDATE=1\n");
        CRelayConnectDlg dlg;
        dlg.Begin();
        // Begin only starts the work. SpinUntil waits until the outcome leaves 0, and a time-out
        // prints the dialog's status text to show where it stuck.
        ASSERT_TRUE(SpinUntil([&] { return dlg.Outcome() != 0; })) << dlg.StatusText().toStdString();
        EXPECT_EQ(dlg.Outcome(), IDOK);
        EXPECT_EQ(g_wtSession.relayMode, c.mode);
        EXPECT_EQ(g_wtSession.branchCode, "0001");
        EXPECT_EQ(gateway.RequestsSeen(c.choice), 1);
        EXPECT_EQ(gateway.RequestsSeen(1495), c.branchNumber ? 1 : 0);
        EXPECT_EQ(gateway.RequestsSeen(1462), 1);
        EXPECT_EQ(gateway.RequestsSeen(1465), 1);
        // With the settings from Configure the broker file is remotewt.ini; StartupTest gets
        // Pelwo.ini from an empty folder.
        EXPECT_EQ(g_clientConfig.brokerSettings, dir.winPath() + "remotewt.ini");
        if (c.mode == 2) {
            EXPECT_EQ(g_wtSession.clientAddress, "127.0.0.1");
        }
        EXPECT_EQ(dlg.BranchList()->count(), 2);
        // Each round has its own connection, which goes before the next round destroys the gateway
        // it talks to.
        CWtConnection* conn = g_linkState.connection;
        SetCurrentWtConnection(nullptr);
        delete conn;
        ReleaseClientResources();
    }
}

TEST_F(RelayConnect, ModuleChecksHashTheFileTheLoaderTakes)
{
    dir.write("module_a.dll", "first module");
    dir.write("module_b.dll", "second module");
    gw::LoginScript script;
    // The gateway refuses by digest of the content, not by file name: the bytes "first module" are
    // refused wherever they are stored.
    script.refusedModules = {UpperMd5("first module")};
    Configure(script);
    CRelayConnectDlg dlg;
    dlg.Begin();
    ASSERT_TRUE(SpinUntil([&] { return dlg.Outcome() != 0; })) << dlg.StatusText().toStdString();
    // Stops the test here if the count is wrong, since the next lines index both entries. Flag 0
    // marks the refused module and flag 1 the accepted one.
    ASSERT_EQ(g_checkedModules.size(), 2u);
    EXPECT_EQ(g_checkedModules[0].flag, 0);
    EXPECT_EQ(g_checkedModules[1].flag, 1);
    EXPECT_EQ(gateway.RequestsSeen(1488), 2);
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown[0], "模块未登记");
    EXPECT_FALSE(ModuleMayLoad(dir.winPath() + "module_a.dll"));
    EXPECT_TRUE(ModuleMayLoad(dir.winPath() + "module_b.dll"));
    // A file changed after its check is not the module that was accepted.
    dir.write("module_b.dll", "second module, replaced");
    EXPECT_FALSE(ModuleMayLoad(dir.winPath() + "module_b.dll"));
}

TEST_F(RelayConnect, RefusedBranchListAndNoRelay)
{
    gw::LoginScript script;
    script.refuseStep = 1460;
    Configure(script);
    {
        // The inner block ends this dialog before the client resources are released and the
        // settings loaded again. The wait is on the status text because a refused branch list
        // leaves the outcome at 0.
        CRelayConnectDlg dlg;
        dlg.Begin();
        ASSERT_TRUE(SpinUntil(
            [&] { return dlg.StatusText() == wtshell::DisplayText("连接交易中继失败,请检查通讯设置!"); }));
        EXPECT_EQ(dlg.Outcome(), 0);
        EXPECT_EQ(dlg.BranchList()->count(), 0);
    }
    ReleaseClientResources();
    // The new file replaces the one from Configure. With HostNum=0 there is nothing to connect to,
    // so the dialog asks for a relay to be added.
    dir.write("connect.cfg", "[WTHOST]\nWTFACE=3\nHostNum=0\n");
    ASSERT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
    CRelayConnectDlg dlg;
    dlg.Begin();
    ASSERT_TRUE(
        SpinUntil([&] { return dlg.StatusText() == wtshell::DisplayText("请在通讯设置里添加交易中继!"); }));
}

TEST(FastestRelay, Ranking)
{
    // Builds one probe from the four values the ranking is tested on, so each row below reads as
    // usable, first value, second value and milliseconds.
    auto probe = [](bool ok, int first, int second, int ms) {
        RelayProbe p;
        p.ok = ok;
        p.result.first = first;
        p.result.second = second;
        p.result.elapsedMs = ms;
        return p;
    };
    // The expected value is an index into probes, or -1 when none qualifies. In the first row one
    // probe is not ok and the other is ruled out by its first value of 9000. At 200 against 100 ms
    // the time decides; at 100 against 110 ms the first value does, so 10 beats 50 in either
    // position.
    struct Case {
        const char* name;
        std::vector<RelayProbe> probes;
        int best;
    } cases[] = {
        {"none usable", {probe(false, 1, 1, 5), probe(true, 9000, 10, 5)}, -1},
        {"second value 0 is skipped", {probe(true, 10, 0, 5), probe(true, 10, 10, 50)}, 1},
        {"much faster wins", {probe(true, 10, 10, 200), probe(true, 10, 10, 100)}, 1},
        {"close latency, lower load wins", {probe(true, 50, 10, 100), probe(true, 10, 10, 110)}, 1},
        {"close latency, higher load stays", {probe(true, 10, 10, 100), probe(true, 50, 10, 110)}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickFastestRelay(c.probes), c.best) << c.name;
}

TEST(AccessCode, FourLettersOpenTheSettings)
{
    // There is no fixture here, so the box answer, the settings opener and the client resources
    // are set up and given back by the test itself.
    qortest::AnswerTradeBoxes(&Answer);
    g_shown.clear();
    g_answer = 7; // no restart
    qortest::TempFolder dir;
    ASSERT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
    // Static storage lets the lambda below write the path without capturing anything.
    static std::string opened;
    shelltest::Openers().settingsFile = [](const std::string& path) {
        opened = path;
        return true;
    };
    CRelayConnectDlg dlg;
    bool done = false;
    // Only the result for the last letter is kept, so the code must be complete exactly there. The
    // letters before it contain false starts, "gax" and a doubled "ga", which must not stop a
    // later match.
    for (char ch : std::string("gaxgagaib"))
        done = dlg.TakeAccessCodeChar(ch);
    EXPECT_TRUE(done);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0], "你想重新启动客户端吗?");
    EXPECT_EQ(opened, dir.winPath() + "connect.cfg");
    // The opener belongs to the whole process, so it is taken out again before the next test.
    shelltest::Openers().settingsFile = nullptr;
    qortest::AnswerTradeBoxes(nullptr);
    ReleaseClientResources();
}

} // namespace
