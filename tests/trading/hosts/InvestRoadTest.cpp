// The trading client's analysis form with the real plug-in: the binding
// finds the eight exports, the plug-in starts once, the form shows its
// strip and asks for the account's data, the hand-over becomes the
// account's holdings, and closing the form lets the plug-in go.

#include "trading/hosts/Invest.h"
#include "trading/hosts/MoxavelBinding.h"
#include "trading/hosts/TradingHosts.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/WtSession.h"

#include "shared/InvestRecords.h"

#include "tests/account_plugin/ui/UiTestSupport.h"
#include "tests/support/TempFolder.h"

#include "platform/fs/File.h"
#include "platform/wnd/WndWidget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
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
    static std::string Fixture(const std::string& name)
    {
        std::ifstream in(qortest::SourceDir() / "tests/fixtures/account_plugin/takeover" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Through the platform: the names are GBK.
    void Put(const std::string& name, const std::string& bytes)
    {
        plat::File f;
        ASSERT_TRUE(f.Open(program.winPath() + name, plat::File::modeCreate | plat::File::modeWrite));
        ASSERT_TRUE(f.Write(bytes.data(), UINT(bytes.size())));
    }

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
    // The holdings pane leaves the strip's right end to its scroll bar.
    EXPECT_EQ(strip->geometry(), QRect(0, 224, 640 - 115, 16));
    const QImage shown = form->grab().toImage();
    moxtest::SaveGallery(shown, "pelwo_invest");
    // The client's background (word 0), the holdings pane's two empty pies
    // (50 pixels across) and its table header's names in the table text
    // colour (white in the client's scheme).
    EXPECT_EQ(moxtest::PixelAt(shown, 600, 70), 0x000000u);
    EXPECT_GT(moxtest::CountColour(shown, 0xFFFFFF, 200, 10, 250, 60), 1000);
    int bright = 0;
    for (int y = 92; y < 110; ++y)
        for (int x = 0; x < 640; ++x)
            bright += qGray(shown.pixel(x, y)) > 160;
    EXPECT_GT(bright, 100);
    EXPECT_GT(moxtest::CountColour(shown, 0x000080, 0, 224, 640, 240), 200); // the selected tab

    // The hand-over: cur.dat becomes the account's current holdings (costs
    // widened to 64 bits), his.dat
    // its journal in the plug-in's codes, as the Python writer converts it.
    Put(std::string("演示柜台") + ".dat", Fixture("counter_map.txt"));
    Put("cur.dat", Fixture("cur.dat"));
    Put("his.dat", Fixture("his.dat"));
    const std::string cur = program.winPath() + "cur.dat", his = program.winPath() + "his.dat";
    hosts::Moxavel().setInvestData("", "0001", "20002", "演示柜台", 1, cur.c_str(), his.c_str());
    EXPECT_FALSE(program.exists("cur.dat"));
    EXPECT_FALSE(program.exists("his.dat"));
    EXPECT_EQ(program.read("_0001_20002/current.now"), Fixture("expected.now"));
    EXPECT_EQ(program.read("_0001_20002/current.his"), Fixture("expected0.his"));
    // The account has holdings now: no further download is asked for.
    hosts::Moxavel().autoDownload = 0;
    hosts::Moxavel().setZjzh("", "0001", "20002", 0);
    EXPECT_EQ(hosts::Moxavel().autoDownload, 0);

    // Closing the form ends the plug-in's part: no strip is left.
    form.reset();
    EXPECT_EQ(pageView.findChild<QWidget*>(QStringLiteral("1002")), nullptr);
}

// The broker settings switch the analysis on only when the library binds.
TEST_F(InvestRoad, InvestSwitchFollowsTheBinding)
{
    CTradingHosts hosts;
    plat::ScopedRoute<PortfolioPlugin> plugin(&hosts);
    program.write("Pelwo.ini", "[Other]\r\nInvest=1\r\n");
    const std::string ini = program.winPath() + "Pelwo.ini";
    ApplyBrokerSettings(ini.c_str());
    EXPECT_EQ(g_brokerSettings.Invest, 1);
    hosts::FreeMoxavelLibrary();
    hosts::SetMoxavelFolder(program.winPath()); // no library there
    ApplyBrokerSettings(ini.c_str());
    EXPECT_EQ(g_brokerSettings.Invest, 0);
}
