// The trading client's analysis form with the real plug-in: the binding
// finds the eight exports, the plug-in starts once, the form shows its
// strip and asks for the account's data, the hand-over becomes the
// account's holdings, and closing the form lets the plug-in go.

#include "trading/hosts/Invest.h"
#include "trading/hosts/MoxavelBinding.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/ClientStartup.h"
#include "trading/link/WtSession.h"

#include "shared/InvestRecords.h"

#include "tests/account_plugin/ui/UiTestSupport.h"
#include "tests/support/TempFolder.h"

#include "platform/wnd/WndWidget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

class InvestRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        hosts::SetMoxavelFolder((qortest::BuildDir() / "bin").string() + "/");
        g_clientConfig.programFolder = program.winPath();
        g_clientConfig.connectCfg = program.winPath() + "connect.cfg";
        program.write("connect.cfg", "[BrokerHost]\r\nIPAddress=127.0.0.1\r\nPort=1\r\n");
        std::strcpy(g_wtSession.customerName, "李四");
        g_wtSession.customerAccount = "20002";
        g_wtSession.branchCode = "0001";
        g_wtSession.relaySessionText.clear();
    }
    void TearDown() override { hosts::FreeMoxavelLibrary(); }

    qortest::TempFolder program;
    plat::WndWidget pageView;
};

} // namespace

TEST_F(InvestRoad, AnalysisFormShowsThePluginAndTakesTheHandOver)
{
    ASSERT_EQ(hosts::LoadMoxavelLibrary(), 1);
    EXPECT_TRUE(hosts::Moxavel().Complete());
    hosts::InitMoxavelOnce(&pageView);
    hosts::InitMoxavelOnce(&pageView); // once per process
    EXPECT_EQ(hosts::Moxavel().initialised, 1);

    auto form = std::make_unique<CInvest>();
    form->resize(640, 240);
    form->OnInitialUpdate();
    EXPECT_TRUE(form->Active());
    plat::PumpMessages(); // the posted log-in hands the account over
    // No holdings yet: the plug-in asked for the download.
    EXPECT_EQ(hosts::Moxavel().autoDownload, 1);
    QWidget* strip = form->findChild<QWidget*>(QStringLiteral("1002"));
    ASSERT_NE(strip, nullptr);
    form->OnMessage(WM_SIZE, 0, MAKELPARAM(640, 240));
    EXPECT_EQ(strip->geometry(), QRect(0, 224, 640, 16));
    const QImage shown = form->grab().toImage();
    moxtest::SaveGallery(shown, "pelwo_invest");
    // The client's background (word 0) and the plug-in's text in its colour 3
    // (word 5 of the client's scheme).
    EXPECT_EQ(moxtest::PixelAt(shown, 600, 120), 0x000000u);
    EXPECT_GT(moxtest::CountColour(shown, 0x5454FF, 0, 0, 640, 24), 30);
    EXPECT_GT(moxtest::CountColour(shown, 0x000080, 0, 224, 640, 240), 200); // the selected tab

    // The hand-over: cur.dat becomes the account's current holdings.
    HoldingRecord row{};
    row.kind = '1';
    std::memcpy(row.code, "600000", 6);
    row.quantity = 500;
    program.write("cur.dat", std::string(reinterpret_cast<const char*>(&row), sizeof row));
    program.write("his.dat", "");
    const std::string cur = program.winPath() + "cur.dat", his = program.winPath() + "his.dat";
    hosts::Moxavel().setInvestData("", "0001", "20002", "演示柜台", 1, cur.c_str(), his.c_str());
    EXPECT_FALSE(program.exists("cur.dat"));
    EXPECT_FALSE(program.exists("his.dat"));
    const std::string held = program.read("_0001_20002/current.now");
    EXPECT_EQ(held, std::string(reinterpret_cast<const char*>(&row), sizeof row));

    // Closing the form ends the plug-in's part: no strip is left.
    form.reset();
    EXPECT_EQ(pageView.findChild<QWidget*>(QStringLiteral("1002")), nullptr);
}

// The broker settings switch the analysis on only when the library binds.
TEST_F(InvestRoad, InvestSwitchFollowsTheBinding)
{
    SetPortfolioPluginLoader(&hosts::LoadMoxavelLibrary);
    program.write("Pelwo.ini", "[Other]\r\nInvest=1\r\n");
    const std::string ini = program.winPath() + "Pelwo.ini";
    ApplyBrokerSettings(ini.c_str());
    EXPECT_EQ(g_brokerSettings.Invest, 1);
    hosts::FreeMoxavelLibrary();
    hosts::SetMoxavelFolder(program.winPath()); // no library there
    ApplyBrokerSettings(ini.c_str());
    EXPECT_EQ(g_brokerSettings.Invest, 0);
    SetPortfolioPluginLoader(nullptr);
}
