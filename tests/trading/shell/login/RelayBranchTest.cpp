// The relay connection dialog when the relay lists no branch: it says so
// and waits for the customer instead of starting the same cycle again.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include "platform/ini/Profile.h"
#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/shell/login/OpenDialog.h"
#include "tests/trading/link/login/LoginFixture.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/shell/login/CommSettingDlg.h"
#include "trading/shell/login/RelayConnectDlg.h"
#include "trading/shell/ShellEnv.h"

namespace {

using namespace logintest;

// Both tests load a client configuration of their own folder; the next test
// program case must not find it.
class RelayBranches : public ::testing::Test {
protected:
    void TearDown() override { g_clientConfig = m_saved; }

private:
    // Copied while the fixture is constructed, before the test body calls LoadClientConfig, so
    // TearDown puts back the configuration from before the test.
    ClientConfig m_saved = g_clientConfig;
};

TEST_F(RelayBranches, AnEmptyBranchListIsReportedAndNotConfirmedByItself)
{
    g_linkState = WtLinkState {};
    CWtRequest request;
    ASSERT_TRUE(request.AllocBuffers());
    // The request lives on this test's stack, so g_linkState is reset at the end, before the
    // request goes out of scope.
    g_linkState.request = &request;
    g_relayConfig = RelayConfigInfo {};
    g_wtSession.relayMode = 0;
    qortest::AnswerTradeBoxes(&CountBox);
    qortest::TempFolder dir;
    gw::TradingGateway gateway;
    ASSERT_TRUE(gateway.Start(0));
    gw::LoginScript script;
    script.branches.clear();
    gateway.SetLoginScript(script);
    // Written only after Start(0), because the port is known once the gateway runs and has to go
    // into Port01.
    dir.write("connect.cfg", "[WTHOST]\nWTFACE=3\nAUTOIN=1\nHostNum=1\nHostName01=R1\nIPAddress01=127.0.0.1\nPort01=" +
                                 std::to_string(gateway.Port()) + "\n");
    ASSERT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
    {
        // The inner scope destroys the dialog before the connection is taken down below.
        CRelayConnectDlg dlg;
        dlg.Begin();
        ASSERT_TRUE(SpinUntil([&] { return dlg.StatusText() == wtshell::DisplayText("该交易中继没有可选择的营业部!"); }));
        EXPECT_EQ(dlg.BranchList()->count(), 0);
        // An outcome of 0 and an enabled button 1 together show that the dialog has not closed
        // itself and still accepts an answer.
        EXPECT_EQ(dlg.Outcome(), 0);
        EXPECT_TRUE(dlg.item(1)->isEnabled());
    }
    // The pointer is fetched first, so the object can still be deleted after the current
    // connection has been set to null.
    CWtConnection* c = g_linkState.connection;
    SetCurrentWtConnection(nullptr);
    delete c;
    gateway.Stop();
    qortest::AnswerTradeBoxes(nullptr);
    ReleaseClientResources();
    g_linkState = WtLinkState {};
}

TEST_F(RelayBranches, TheRelayChosenInTheSettingsIsTheOneTriedNext)
{
    g_linkState = WtLinkState {};
    qortest::TempFolder dir;
    dir.write("connect.cfg", "[WTHOST]\nWTFACE=3\nHostNum=3\nHostName01=R1\nIPAddress01=127.0.0.1\nPort01=1\n"
                             "HostName02=R2\nIPAddress02=127.0.0.1\nPort02=1\nHostName03=R3\nIPAddress03=127.0.0.1\n"
                             "Port03=1\n");
    // The stored choice is 0, so index 2 at the end has to come from the settings dialog.
    dir.write("V0002/newmodem.ini", "[OTHER]\nWhichRELAY=0\n");
    ASSERT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
    CRelayConnectDlg dlg;
    auto* relays = qobject_cast<QComboBox*>(dlg.item(1539));
    ASSERT_EQ(relays->count(), 3);
    bool relayMode = false;
    // Queued before the click, because click() returns only after the settings dialog has closed;
    // the timer fires inside that dialog's event loop.
    QTimer::singleShot(0, [&] {
        CCommSettingDlg* settings = dialogtest::OpenDialog<CCommSettingDlg>();
        // A failed ASSERT leaves just this lambda. relayMode then stays false, and the check after
        // the click fails too.
        ASSERT_NE(settings, nullptr);
        relayMode = settings->relayMode;
        qobject_cast<QComboBox*>(settings->item(CCommSettingDlg::IDC_HOSTS))->setCurrentIndex(2);
        settings->OnOK();
    });
    qobject_cast<QPushButton*>(dlg.item(1083))->click();
    EXPECT_TRUE(relayMode);
    EXPECT_EQ(relays->currentIndex(), 2);
    EXPECT_EQ(g_hostTable.current, 2);
    SetCurrentWtConnection(nullptr);
    ReleaseClientResources();
    g_linkState = WtLinkState {};
}

} // namespace
