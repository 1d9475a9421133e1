// The gateway connection dialog under the offscreen platform against the
// test gateway: no gateway, a first gateway that cannot be reached, and the
// configuration that becomes the broker settings file.
#include <QCoreApplication>
#include <cstring>

#include "platform/ini/Profile.h"
#include "tests/support/AnsweringTradeBox.h"
#include "tests/support/ProxyPeers.h"
#include "tests/trading/link/login/LoginFixture.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/CodeClassify.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/shell/login/GatewayConnectDlg.h"
#include "trading/shell/ShellEnv.h"

namespace {

using namespace logintest;

// Box record shared by the tests in this file; SetUp sets the count back to 0 but leaves the
// question text, which holds the latest box.
int g_asked = 0;
std::string g_question;
// Stands in for the user at a trade box: it notes the text and gives 1 at once, so a test is not
// held up waiting for a click.
int AnswerOk(const char* text, const char*, int, int)
{
    ++g_asked;
    g_question = text;
    return 1;
}

// Runs the connection dialog on a real test gateway. The request object and the gateway are
// members, while the link state is global, so SetUp and TearDown both reset the link state to keep
// one test's pointers out of the next.
class GatewayConnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_linkState = WtLinkState {};
        // The buffers must exist before the request is put into the link state, since the dialog's
        // connection works through that pointer.
        ASSERT_TRUE(request.AllocBuffers());
        g_linkState.request = &request;
        g_relayConfig = RelayConfigInfo {};
        qortest::AnswerTradeBoxes(&AnswerOk);
        g_asked = 0;
        ASSERT_TRUE(gateway.Start(0));
        gateway.SetLoginScript(gw::LoginScript {});
    }
    void TearDown() override
    {
        // The connection left in the link state belongs to the fixture by now. The pointer is
        // taken first, because the current connection is cleared before the delete so that nothing
        // reaches a freed object.
        CWtConnection* c = g_linkState.connection;
        SetCurrentWtConnection(nullptr);
        delete c;
        gateway.Stop();
        qortest::AnswerTradeBoxes(nullptr);
        g_linkState = WtLinkState {};
    }
    // Writes connect.cfg and loads it as the client does at start. Call it before building a
    // dialog, which works from the loaded configuration.
    void Configure(const std::string& cfg)
    {
        dir.write("connect.cfg", cfg);
        ASSERT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
    }
    static uint16_t ClosedPort() { return proxytest::ClosedPort(); }
    qortest::TempFolder dir;
    gw::TradingGateway gateway;
    CWtRequest request;
};

TEST_F(GatewayConnect, NoGatewayConfigured)
{
    Configure("[WTHOST]\nHostNum=0\n");
    CGatewayConnectDlg dlg;
    EXPECT_FALSE(dlg.item(1905)->isVisibleTo(&dlg)); // no risk address: the notice is hidden
    dlg.OnOk();
    // The dialog reports later, from the event loop, so the status is polled and not read straight
    // after OnOk.
    ASSERT_TRUE(SpinUntil([&] { return dlg.StatusText() == wtshell::DisplayText("请在通讯设置里添加交易网关!"); }));
    EXPECT_EQ(dlg.Outcome(), 0);
    EXPECT_TRUE(dlg.item(1)->isEnabled());
    ReleaseClientResources();
}

TEST_F(GatewayConnect, SecondGatewayAfterTheFirstFailsGivesTheSettings)
{
    // G1 points at a port where nobody listens and G2 at the test gateway, so the first attempt
    // must fail and the second can succeed.
    Configure("[WTHOST]\nHostNum=2\nHostName01=G1\nIPAddress01=127.0.0.1\nPort01=" + std::to_string(ClosedPort()) +
              "\nHostName02=G2\nIPAddress02=127.0.0.1\nPort02=" + std::to_string(gateway.Port()) +
              "\n[Other]\nFXJSSADDRESS=http://127.0.0.1/risk\n");
    CGatewayConnectDlg dlg;
    EXPECT_TRUE(dlg.item(1906)->isVisibleTo(&dlg));
    dlg.OnOk();
    ASSERT_TRUE(SpinUntil([&] { return dlg.Outcome() != 0; }));
    EXPECT_EQ(dlg.Outcome(), IDOK);
    // One box for one failed host, and it names the next host, G2. The answer 1 from AnswerOk lets
    // the dialog go on to it.
    EXPECT_EQ(g_asked, 1);
    EXPECT_NE(g_question.find("G2"), std::string::npos);
    // Host indexes count from 0 while the keys count from 01, so HostName02 is index 1, and the
    // same 1 is remembered as WhichYYB.
    EXPECT_EQ(g_hostTable.current, 1);
    EXPECT_EQ(GetPrivateProfileIntA("OTHER", "WhichYYB", -1, g_clientConfig.newmodemIni.c_str()), 1u);
    EXPECT_EQ(g_clientConfig.brokerSettings, dir.winPath() + "remotewt.ini");
    EXPECT_NE(dir.read("remotewt.ini").find("MyPage"), std::string::npos);
    EXPECT_EQ(g_relayConfig.branchName, "测试营业部");
    EXPECT_EQ(g_relayConfig.gatewayListCount, 2);
    // The gateway's code table decides before the fixed rules.
    ASSERT_TRUE(g_codeRules.loaded);
    ASSERT_EQ(g_codeRules.rules.size(), 2u);
    EXPECT_EQ(g_codeRules.rules[0].market, 1);
    EXPECT_STREQ(g_codeRules.rules[0].prefix, "600");
    EXPECT_EQ(g_codeRules.rules[0].decimals, 2);
    EXPECT_EQ(g_codeRules.rules[0].bondKind, -1);
    EXPECT_EQ(g_codeRules.rules[1].market, 0);
    EXPECT_STREQ(g_codeRules.rules[1].prefix, "000");
    // "000001" starts with "000", the prefix of rules[1], so the lookup gives the rule's index 1
    // and not its market 0.
    EXPECT_EQ(FindCodeRuleByPrefix("000001"), 1);
    EXPECT_EQ(g_linkState.autoReconnectArmed, 1);
    ReleaseClientResources();
    // The release drops the code table, so the rule checks have to stand before it.
    EXPECT_FALSE(g_codeRules.loaded);
}

TEST_F(GatewayConnect, RefusingGatewaysEndInTheFailureText)
{
    gw::LoginScript script;
    // The gateway takes the connection but refuses step 1466. Unlike the closed port above, the
    // failure comes after connecting.
    script.refuseStep = 1466;
    gateway.SetLoginScript(script);
    Configure("[WTHOST]\nHostNum=1\nHostName01=G1\nIPAddress01=127.0.0.1\nPort01=" + std::to_string(gateway.Port()) +
              "\n");
    CGatewayConnectDlg dlg;
    dlg.OnOk();
    ASSERT_TRUE(SpinUntil(
        [&] { return dlg.StatusText() == wtshell::DisplayText("连接交易网关失败,请检查通讯设置!"); }));
    EXPECT_EQ(dlg.Outcome(), 0);
    // A refused attempt must leave no settings file behind; the successful test above finds it in
    // the same folder.
    EXPECT_FALSE(dir.exists("remotewt.ini"));
    ReleaseClientResources();
}

} // namespace
