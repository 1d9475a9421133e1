// What the chart units ask of the frame (connect.cfg's FerrowStyle, the
// views' quiet and information-host conditions, answers that stay harmless
// once the frame has gone) and the chart screens' hooks the frame installs.

#include "tests/terminal/shell/frame/FrameTestSupport.h"
#include "tests/support/TestViewHost.h"

#include "terminal/linkdlg/download/BatchExportDlg.h"
#include "terminal/charts/views/ComView.h"
#include "outside/vistome/Vistome.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/shell/frame/ChartUnitFrame.h"
#include "terminal/shell/frame/ChartUnitHooks.h"
#include "terminal/shell/frame/MainFrame.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class ChartUnitHooksTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFrameGlobals(program); }
    void TearDown() override
    {
        Shell().connect = ConnectConfig{};
    }
    void WriteConnect(const char* text)
    {
        std::ofstream out(program.path() / "connect.cfg", std::ios::binary);
        out << text;
    }
    qortest::TempFolder program;
};

TEST_F(ChartUnitHooksTest, FerrowStyleComesFromConnectCfgOther)
{
    struct Case {
        const char* cfg;
        int style;
    };
    const Case cases[] = {
        {"[Other]\r\nFerrowStyle=1\r\n", 1},
        {"[Other]\r\nFerrowStyle=0\r\n", 0},
        {"[Other]\r\nHasDS=1\r\n", 0},
        {"[UserHost]\r\nFerrowStyle=1\r\n", 0}, // another section's key
        {"", 0},
    };
    auto frame = std::make_unique<CMainFrame>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cfg);
        WriteConnect(c.cfg);
        const CChartUnitFrame unitFrame;
        EXPECT_EQ(unitFrame.FerrowStyle(), c.style);
    }
}

TEST_F(ChartUnitHooksTest, TheViewsTimerConditionsFollowConnectCfg)
{
    auto frame = std::make_unique<CMainFrame>();
    CChartUnitFrame unitFrame;
    Shell().connect.littleFluxVersion = 0;
    EXPECT_FALSE(unitFrame.QuietHours());
    // With the low-traffic edition and no session near (tables of another
    // day), the views and the quote lists are quiet.
    Shell().connect.littleFluxVersion = 1;
    TableState().notCurrent = true;
    EXPECT_TRUE(unitFrame.QuietHours());
    TableState().notCurrent = false;
    Shell().connect.littleFluxVersion = 0;
    Shell().connect.hasInfo = 0;
    EXPECT_FALSE(unitFrame.HasInfoHost());
    Shell().connect.hasInfo = 1;
    EXPECT_TRUE(unitFrame.HasInfoHost());
    // Without a frame the trade lists' asks do nothing and choose no path.
    CMainFrame* held = Shell().mainFrame;
    Shell().mainFrame = nullptr;
    unitFrame.RefreshStatusIndexes();
    std::string path = "unchanged";
    EXPECT_FALSE(unitFrame.ChooseExportPath(nullptr, &path));
    EXPECT_EQ(path, "unchanged");
    Shell().mainFrame = held;
}

TEST_F(ChartUnitHooksTest, NoFrameInstallsNothing)
{
    CBatchExportDlg::SecurityPicker() = nullptr;
    InstallChartUnitHooks(nullptr);
    EXPECT_FALSE(CBatchExportDlg::SecurityPicker());
}

} // namespace

namespace {

TEST_F(ChartUnitHooksTest, TheInformationMinesOfAChartScreenAskTheInformationLink)
{
    std::vector<QString> boxes;
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    auto frame = std::make_unique<CMainFrame>();
    InstallChartUnitHooks(frame.get());
    int pages = 0;
    qortest::TestHost().showAssistPage = [&](int page) { pages = page; };
    // As the terminal's frame answers (tests/apps/qorw).
    qortest::TestHost().infoConnected = [] { return INFO_IsConnect() != 0; };
    auto view = std::make_unique<CComView>();
    ASSERT_TRUE(view->OnCreate());
    ASSERT_FALSE(INFO_IsConnect());
    view->OnMessage(WM_COMMAND, 33173, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], plat::DecodeText(950, ConvertText("请先连接资讯主站!")));
    VistomeSession().connectSucceeds = true;
    INFO_Connect();
    view->OnMessage(WM_COMMAND, 33173, 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(pages, 4); // no chart unit: the frame's page
    INFO_DisConnect();
    VistomeSession().connectSucceeds = false;
    view.reset();
    qortest::ResetTestHost();
    plat::SetMessageBoxHook({});
}

} // namespace
