// The trading client's own host tests (tests/trading/hosts) with the real
// plug-in in place of the logging stand-in, where they do not read the
// stand-in's log: the binding switches the analysis on only with all eight
// exports, the analysis form shows the plug-in, an account without holdings
// asks for the download, which runs against the test gateway and is handed
// over as the account's holdings, the plug-in's own download command does
// the same, and closing the form lets the plug-in go.

#include <QImage>

#include <cstring>
#include <set>

#include "platform/fs/File.h"
#include "terminal/market/HistoryFile.h"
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

class RealPortfolio : public Portfolio {
protected:
    void SetUp() override
    {
        Portfolio::SetUp();
        gateway.AddQueryFunction(104, {132, 300, 301});
        gateway.SetFunctionRows(104, {{{132, "0"}, {300, "1000.505"}, {301, "1200.25"}}}, 100);
        gateway.AddQueryFunction(1114, {140, 123, 202, 200, 201});
        gateway.SetFunctionRows(1114,
                                {{{140, "000001"}, {123, "0000000000"}, {202, "10.125"}, {200, "100"}, {201, "50"}},
                                 {{140, "600000"}, {123, "A000000001"}, {202, "11.125"}, {200, "200"}, {201, "100"}}},
                                100);
        gateway.AddQueryFunction(1118, {150, 151, 306, 123, 140, 152, 201, 303, 304, 153, 206, 210});
        gateway.SetFunctionRows(1118,
                                {{{150, "20260105"}, {151, "93000"}, {306, "证券买入"}, {123, "A000000001"},
                                  {140, "600000"}, {152, "100"}, {201, "300"}, {303, "-1005.5"}, {304, "98994.5"},
                                  {153, "10.055"}, {206, "5"}, {210, "0.1"}}},
                                100);
    }
    // Through the platform: the names are GBK.
    void Put(const std::string& name, const std::string& bytes)
    {
        plat::File f;
        ASSERT_TRUE(f.Open(folder.winPath() + name, plat::File::modeCreate | plat::File::modeWrite));
        ASSERT_TRUE(f.Write(bytes.data(), UINT(bytes.size())));
    }
    static std::string TakeOverFixture(const std::string& name)
    {
        return FileBytes(qortest::SourceDir() / "tests/fixtures/account_plugin/takeover" / name);
    }
    // The journal the download writes, converted for an unknown counter
    // (index 0) with the counter's mapping file, by the Python rules.
    static std::string ConvertedJournal(const std::string& his)
    {
        qortest::TempFolder tmp;
        std::ofstream(tmp.path() / "his.dat", std::ios::binary) << his;
        const std::filesystem::path map = qortest::SourceDir() / "tests/fixtures/account_plugin/takeover/counter_map.txt";
        QProcess p;
        p.start("python3", {QString::fromStdString(
                                (qortest::SourceDir() / "tests/fixtures/account_plugin/takeover/make_takeover.py").string()),
                            "convert", "0", QString::fromStdString(map.string()),
                            QString::fromStdString((tmp.path() / "his.dat").string()),
                            QString::fromStdString((tmp.path() / "out.his").string())});
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return "python failed: " + p.readAllStandardError().toStdString();
        return FileBytes(tmp.path() / "out.his");
    }
    std::filesystem::path Account() const { return folder.path() / "_0001_1001"; }
    bool HandedOver() const { return std::filesystem::exists(Account() / "current.now"); }
    static CInvest* Analysis() { return dynamic_cast<CInvest*>(trees::CurrentPaneView(false)); }
    QWidget* Strip() const { return splitter->findChild<QWidget*>(QStringLiteral("1002")); }
};

// The stand-in placed as moxavel.dll is the real library here.
TEST_F(RealPortfolio, TheAnalysisIsOnOnlyWithTheRealLibrary)
{
    folder.write("Pelwo.ini", "[Other]\r\nInvest=1\r\n");
    const std::string ini = folder.winPath() + "Pelwo.ini";
    hosts::SetMoxavelFolder(folder.winPath());
    ApplyBrokerSettings(ini.c_str());
    EXPECT_EQ(g_brokerSettings.Invest, 0);
    EXPECT_FALSE(TreeHasPortfolio());

    BindStandIn(false); // the stand-in lacking an export
    ApplyBrokerSettings(ini.c_str());
    EXPECT_EQ(g_brokerSettings.Invest, 0);
    Open(3021);
    EXPECT_EQ(dispatch::FormOf(3021), nullptr);
    UnbindStandIn();

    BindStandIn();
    EXPECT_TRUE(hosts::Moxavel().Complete());
    ApplyBrokerSettings(ini.c_str());
    EXPECT_EQ(g_brokerSettings.Invest, 1);
    EXPECT_TRUE(TreeHasPortfolio());
    hosts::FreeMoxavelLibrary();
    EXPECT_FALSE(hosts::Moxavel().Complete());
    Open(3021);
    EXPECT_EQ(dispatch::FormOf(3021), nullptr);
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(RealPortfolio, AnAccountWithoutHoldingsIsDownloadedAndHandedOver)
{
    LoginNow();
    BindStandIn();
    Put(std::string("测试柜台") + ".dat", TakeOverFixture("counter_map.txt"));
    Open(3021);
    auto* analysis = dynamic_cast<CInvest*>(dispatch::FormOf(3021));
    ASSERT_NE(analysis, nullptr);
    EXPECT_TRUE(analysis->Active());
    // The real plug-in finds no holdings and asks for the download, which
    // starts by itself and ends in the analysis view again.
    ASSERT_TRUE(Spin([&] {
        plat::PumpMessages();
        return HandedOver() && Analysis();
    })) << g_shown.size();
    EXPECT_EQ(hosts::Moxavel().autoDownload, 0);
    EXPECT_TRUE(g_shown.empty()); // no summary box
    // cur.dat became the account's holdings, each security row's 32-bit
    // cost widened to the plug-in's 64 bits (the quantity after it no
    // longer in its upper half) and the held quantity (200) in place of
    // the available one (201); his.dat became its journal.
    const std::string cur = FileBytes(Account() / "current.now");
    EXPECT_EQ(cur.size(), (1 + 2) * 44u);
    std::string written = PythonRecords("cur", "{\"mock\":false,\"money\":" +
                                            JsonRows({{{132, "0"}, {300, "1000.505"}, {301, "1200.25"}}}) +
                                            ",\"positions\":" +
                                            JsonRows({{{140, "000001"}, {123, "0000000000"}, {202, "10.125"},
                                                       {200, "100"}, {201, "50"}},
                                                      {{140, "600000"}, {123, "A000000001"}, {202, "11.125"},
                                                       {200, "200"}, {201, "100"}}}) +
                                            ",\"journal\":[]}");
    ASSERT_EQ(written.size(), 3 * 44u);
    for (size_t row = 1; row < 3; ++row) {
        written.replace(row * 44 + 32, 4, written.substr(row * 44 + 28, 4));
        written.replace(row * 44 + 28, 4, 4, '\0'); // both costs are positive
    }
    EXPECT_EQ(cur, written);
    int64_t firstCost = 0;
    std::memcpy(&firstCost, cur.data() + 44 + 24, 8);
    EXPECT_EQ(firstCost, 10125);
    int32_t firstHeld = 0;
    std::memcpy(&firstHeld, cur.data() + 44 + 32, 4);
    EXPECT_EQ(firstHeld, 100);
    const std::string his = PythonRecords("his", "{\"mock\":false,\"money\":[],\"positions\":[],\"journal\":" +
                                                     JsonRows({{{150, "20260105"}, {151, "93000"}, {306, "证券买入"},
                                                                {123, "A000000001"}, {140, "600000"}, {152, "100"},
                                                                {201, "300"}, {303, "-1005.5"}, {304, "98994.5"},
                                                                {153, "10.055"}, {206, "5"}, {210, "0.1"}}}) +
                                                     "}");
    ASSERT_EQ(his.size(), 200u) << his;
    const std::string journal = FileBytes(Account() / "current.his");
    EXPECT_EQ(journal, ConvertedJournal(his));
    EXPECT_EQ(journal.substr(8, 5), std::string("4012\0", 5)); // 证券买入 by the counter's mapping
    // One initialisation for the analysis and then the download.
    EXPECT_EQ(hosts::Moxavel().initialised, 1);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "cur.dat"));
    EXPECT_EQ(gateway.FunctionRequests(1114).size(), 1u);

    // The plug-in shows its strip in the view; a picture of it.
    CInvest* invest = Analysis();
    invest->resize(600, 300);
    invest->OnMessage(WM_SIZE, 0, MAKELPARAM(600, 300));
    invest->Invalidate();
    invest->repaint();
    ASSERT_NE(Strip(), nullptr);
    // The holdings pane leaves the strip's right end to its scroll bar.
    EXPECT_EQ(Strip()->geometry(), QRect(0, 284, 600 - 115, 16));
    invest->grab().toImage().save(
        QString::fromStdString(selltest::GalleryPath("moxavel_in_trading_host.png").string()));

    // The plug-in's own download command (32811) runs the download again.
    SendMessage(invest->GetSafeHwnd(), WM_COMMAND, 32811, 0);
    ASSERT_TRUE(Spin([&] {
        plat::PumpMessages();
        return gateway.FunctionRequests(1114).size() == 2u && Analysis() && !std::filesystem::exists(folder.path() / "cur.dat");
    }));
    EXPECT_EQ(FileBytes(Account() / "current.now"), cur);

    // Closing the form lets the plug-in go: its strip goes with the view.
    dispatch::DestroyFormInstances();
    plat::PumpMessages();
    EXPECT_EQ(Strip(), nullptr);
}

// With the terminal's day files in the program folder, the tab "盈亏图"
// (a request for pane 32, view 6) shows the asset chart in the view.
TEST_F(RealPortfolio, TheAssetChartShowsOnItsTab)
{
    std::string days;
    for (int i = 0; i < 40; ++i) {
        DayFileRecord r = {};
        r.date = i < 28 ? 20251201 + i : 20260101 + (i - 28);
        r.open = 300000 + uint32_t(i) * 100;
        r.high = r.open + 2000;
        r.low = r.open - 2000;
        r.close = r.open + 500;
        days.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    folder.write("vipdoc/sh/lday/sh999999.day", days);
    folder.write("vipdoc/sh/lday/sh000001.day", days);
    LoginNow();
    BindStandIn();
    Put(std::string("测试柜台") + ".dat", TakeOverFixture("counter_map.txt"));
    Open(3021);
    ASSERT_TRUE(Spin([&] {
        plat::PumpMessages();
        return HandedOver() && Analysis();
    }));
    CInvest* invest = Analysis();
    invest->resize(900, 420);
    invest->OnMessage(WM_SIZE, 0, MAKELPARAM(900, 420));
    SendMessage(invest->GetSafeHwnd(), 5082, 32, 6);
    plat::PumpMessages();
    invest->Invalidate();
    invest->repaint();
    const QImage face = invest->grab().toImage();
    face.save(QString::fromStdString(selltest::GalleryPath("moxavel_asset_chart_in_trading_host.png").string()));
    // Not the plug-in's one-line notice: the chart's areas, scales,
    // captions and date strip in the colours of the host's scheme.
    std::set<QRgb> colours;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 680; ++x)
            colours.insert(face.pixel(x, y));
    EXPECT_GT(colours.size(), 8u);
    dispatch::DestroyFormInstances();
    plat::PumpMessages();
}

// The download alone (3020) hands the data over without showing the plug-in.
TEST_F(RealPortfolio, TheDownloadAloneHandsOverWithoutTheAnalysis)
{
    LoginNow();
    BindStandIn();
    Open(3020);
    auto* form = dynamic_cast<CDownLoad*>(Shown());
    ASSERT_NE(form, nullptr);
    g_shown.clear();
    PostMessage(form->GetSafeHwnd(), CDownLoad::kStartMessage, 0, 0);
    ASSERT_TRUE(Spin([&] {
        plat::PumpMessages();
        return form->Idle() && HandedOver();
    }));
    EXPECT_EQ(FileBytes(Account() / "current.now").size(), 3 * 44u);
    EXPECT_EQ(Strip(), nullptr);
    dispatch::DestroyFormInstances();
}

} // namespace
