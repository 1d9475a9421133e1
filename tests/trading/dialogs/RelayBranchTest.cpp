// The relay connection dialog when the relay lists no branch: it says so
// and waits for the customer instead of starting the same cycle again.
#include <QComboBox>

#include "platform/ini/Profile.h"
#include "tests/trading/login/LoginFixture.h"
#include "trading/link/ClientStartup.h"
#include "trading/shell/RelayConnectDlg.h"
#include "trading/shell/ShellEnv.h"

namespace {

using namespace logintest;

// The gateway runs on loopback with its list of branches emptied. Outcome 0 together with a still
// enabled button 1 shows that the dialog is open for the customer, neither confirmed nor
// cancelled.
TEST(RelayBranches, AnEmptyBranchListIsReportedAndNotConfirmedByItself)
{
    g_linkState = WtLinkState {};
    CWtRequest request;
    ASSERT_TRUE(request.AllocBuffers());
    g_linkState.request = &request;
    g_relayConfig = RelayConfigInfo {};
    g_wtSession.relayMode = 0;
    SetTradeMessageBoxHook(&CountBox);
    qortest::TempFolder dir;
    gw::TradingGateway gateway;
    ASSERT_TRUE(gateway.Start(0));
    gw::LoginScript script;
    script.branches.clear();
    gateway.SetLoginScript(script);
    // Port01 is read from the gateway, so this file can only be written after Start.
    dir.write("connect.cfg", "[WTHOST]\nWTFACE=3\nAUTOIN=1\nHostNum=1\nHostName01=R1\nIPAddress01=127.0.0.1\nPort01=" +
                                 std::to_string(gateway.Port()) + "\n");
    ASSERT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
    {
        CRelayConnectDlg dlg;
        dlg.Begin();
        ASSERT_TRUE(SpinUntil([&] { return dlg.StatusText() == wtshell::DisplayText("该交易中继没有可选择的营业部!"); }));
        EXPECT_EQ(dlg.BranchList()->count(), 0);
        EXPECT_EQ(dlg.Outcome(), 0);
        EXPECT_TRUE(dlg.item(1)->isEnabled());
    }
    // The dialog's scope has closed by now. The pointer is kept aside and the current connection
    // cleared before the delete, so that no global lookup reaches a deleted object.
    CWtConnection* c = g_linkState.connection;
    SetCurrentWtConnection(nullptr);
    delete c;
    gateway.Stop();
    SetTradeMessageBoxHook(nullptr);
    ReleaseClientResources();
    // Drops the pointer to the local request before that goes out of scope.
    g_linkState = WtLinkState {};
}

} // namespace
