// The relay's offer of a newer client goes to the update form of the notice
// dialog: the notes, the package and the version word as the relay sent
// them; starting the updater gives up the connection, declining goes on.
#include <QCoreApplication>

#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/link/login/LoginFixture.h"
#include "tests/trading/shell/ShellDialogsFake.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/account/BranchNoticeDlg.h"
#include "trading/shell/login/RelayConnectDlg.h"

namespace {

class UpdateOffer : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_linkState = WtLinkState {};
        ASSERT_TRUE(request.AllocBuffers());
        g_linkState.request = &request;
        g_relayConfig = RelayConfigInfo {};
        g_wtSession.relayMode = 0;
        qortest::AnswerTradeBoxes([](const char*, const char*, int, int) { return 1; });
    }
    void TearDown() override
    {
        ShellDialogs::Provide(nullptr);
        CWtConnection* c = g_linkState.connection;
        SetCurrentWtConnection(nullptr);
        delete c;
        gateway.Stop();
        qortest::AnswerTradeBoxes(nullptr);
        ReleaseClientResources();
        g_linkState = WtLinkState {};
    }
    int Connect(bool start)
    {
        gw::LoginScript script;
        script.newVersion = 0x041E;
        script.newVersionPackage = "http://127.0.0.1/pelwo430.zip";
        script.newVersionNotes = "新版本:修正行情刷新";
        gateway.SetLoginScript(script);
        dialogs.offerUpdate = [&, start](const std::string& notes, const std::string& package, uint16_t version) {
            offers.push_back({notes, package});
            versions.push_back(version);
            return start;
        };
        ShellDialogs::Provide(&dialogs);
        CRelayConnectDlg dlg;
        dlg.Begin();
        if (!logintest::SpinUntil([&] { return dlg.Outcome() != 0; }))
            return -1;
        return dlg.Outcome();
    }
    qortest::TempFolder dir;
    gw::TradingGateway gateway;
    CWtRequest request;
    shelltest::FakeShellDialogs dialogs;
    std::vector<std::pair<std::string, std::string>> offers;
    std::vector<uint16_t> versions;
};

TEST_F(UpdateOffer, TheOfferReachesTheUpdateFormAndDecidesTheConnection)
{
    ASSERT_TRUE(gateway.Start(0));
    dir.write("connect.cfg", "[WTHOST]\nWTFACE=3\nAUTOIN=1\nHostNum=1\nHostName01=R1\nIPAddress01=127.0.0.1\n"
                             "Port01=" + std::to_string(gateway.Port()) + "\n[OTHER]\nAUTOUPDATE=1\n");
    ASSERT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
    // Declined: the connection goes on to the branch list.
    EXPECT_EQ(Connect(false), IDOK);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].first, "新版本:修正行情刷新");
    EXPECT_EQ(offers[0].second, "http://127.0.0.1/pelwo430.zip");
    EXPECT_EQ(versions[0], 0x041E);
    EXPECT_EQ(CBranchNoticeDlg::VersionText(versions[0]), "V 4.30");
    // The updater started: the connection is given up.
    CWtConnection* c = g_linkState.connection;
    SetCurrentWtConnection(nullptr);
    delete c;
    EXPECT_EQ(Connect(true), IDCANCEL);
    EXPECT_EQ(offers.size(), 2u);
}

} // namespace
