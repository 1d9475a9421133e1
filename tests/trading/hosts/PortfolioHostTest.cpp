// The portfolio plug-in's host: the binding (all eight exports or the
// feature off, silently), the order and arguments of the calls as the
// stand-in logged them, the scheme records against a Python fixture, the
// analysis view the plug-in paints into, and the plug-in's request for a
// download.

#include <QImage>

#include "tests/trading/hosts/PortfolioFixture.h"
#include "trading/link/BrokerSettings.h"
#include "trading/shell/trees/FunctionTreeBuilder.h"

namespace {

using namespace hosttest;

bool TreeHasPortfolio()
{
    trees::TreeInputs in = trees::TreeInputsFromGlobals();
    for (const trees::TreeRow& r : trees::BuildFunctionTreeRows(trees::kStockPage, in).rows)
        if (r.id == 3020 || r.id == 3021 || r.id == 2004)
            return true;
    return false;
}

TEST_F(Portfolio, WithoutTheFileOrAnExportTheFeatureIsOffSilently)
{
    folder.write("Pelwo.ini", "[Other]\r\nInvest=1\r\n");
    const std::string ini = folder.winPath() + "Pelwo.ini";
    hosts::SetMoxavelFolder(folder.winPath());
    ApplyBrokerSettings(ini.c_str());
    EXPECT_EQ(g_brokerSettings.Invest, 0);
    EXPECT_FALSE(TreeHasPortfolio());

    BindStandIn(false);
    ApplyBrokerSettings(ini.c_str());
    EXPECT_EQ(g_brokerSettings.Invest, 0);
    EXPECT_FALSE(TreeHasPortfolio());
    // Nothing opens without the plug-in, also from a stored quick list.
    Open(3021);
    Open(3020);
    EXPECT_EQ(dispatch::FormOf(3021), nullptr);
    EXPECT_EQ(dispatch::FormOf(3020), nullptr);
    EXPECT_TRUE(g_shown.empty());
    UnbindStandIn();

    BindStandIn();
    EXPECT_TRUE(hosts::Moxavel().Complete());
    EXPECT_EQ(hosts::LoadMoxavelLibrary(), 1);
    ApplyBrokerSettings(ini.c_str());
    EXPECT_EQ(g_brokerSettings.Invest, 1);
    EXPECT_TRUE(TreeHasPortfolio());
    // Freed, it is never called again.
    hosts::FreeMoxavelLibrary();
    EXPECT_FALSE(hosts::Moxavel().Complete());
    Open(3021);
    EXPECT_EQ(dispatch::FormOf(3021), nullptr);
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(Portfolio, AnalysisThenDownloadStartThePlugInOnceAndExitEndsIt)
{
    BindStandIn();
    Open(3021);
    ASSERT_NE(dispatch::FormOf(3021), nullptr);
    auto* invest = dynamic_cast<CInvest*>(Shown());
    ASSERT_NE(invest, nullptr);
    EXPECT_TRUE(invest->Active());
    Spin([&] { return Count(StandInLog(), "BROKER_SetZjzh") == 1; }, 3000);
    Open(3020);
    Open(3021);
    const std::string log = StandInLog();
    EXPECT_EQ(Count(log, "BROKER_SetLoginName("), 1) << log;
    EXPECT_EQ(Count(log, "BROKER_Init("), 1) << log;
    const std::string dir = folder.winPath();
    const std::string expected = "BROKER_SetLoginName(张三,1,0)\n"
                                 "BROKER_Init(view,0," + dir + "," + dir + "," + dir + "connect.cfg," + dir +
                                 "vipdoc\\,0,0)\n"
                                 "BROKER_Scheme\n"
                                 "BROKER_ShowFunc(view)\n"
                                 "BROKER_SetZjzh(,0001,1001,0)\n";
    EXPECT_EQ(log.substr(0, expected.size()), expected) << log;

    // The 296 bytes of the scheme records, as a struct writer makes them.
    auto scheme = StandIn<const uint8_t* (*)()>("StandIn_Scheme");
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(scheme()), 296), PythonRecords("scheme"));

    // The plug-in paints the whole view.
    invest->resize(600, 300);
    invest->Invalidate();
    invest->repaint();
    const QImage image = invest->grab().toImage();
    image.save(QString::fromStdString(selltest::GalleryPath("portfolio_invest_view.png").string()));
    EXPECT_GT(StandIn<int (*)()>("StandIn_Paints")(), 0);
    EXPECT_EQ(image.pixelColor(15, 15), QColor(0, 160, 0));

    EXPECT_EQ(Count(StandInLog(), "BROKER_Exit"), 0);
    dispatch::DestroyFormInstances();
    EXPECT_EQ(Count(StandInLog(), "BROKER_Exit"), 1);
}

TEST_F(Portfolio, DownloadOnlyNeverCallsExit)
{
    BindStandIn();
    Open(3020);
    ASSERT_NE(dynamic_cast<CDownLoad*>(Shown()), nullptr);
    dispatch::DestroyFormInstances();
    const std::string log = StandInLog();
    EXPECT_EQ(Count(log, "BROKER_Init("), 1);
    EXPECT_EQ(Count(log, "BROKER_Exit"), 0);
    EXPECT_EQ(Count(log, "BROKER_ShowFunc"), 0);
}

} // namespace
