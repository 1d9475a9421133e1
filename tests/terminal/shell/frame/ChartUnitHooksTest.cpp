// The chart units' hooks the frame installs: connect.cfg's FerrowStyle,
// the views' quiet and information-host conditions, and hooks that stay
// harmless once the frame has gone.

#include "tests/terminal/shell/frame/FrameTestSupport.h"
#include "tests/support/TestViewHost.h"

#include "terminal/charts/panel/HqUnit.h"
#include "terminal/charts/ticks/Hq10Unit.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/charts/views/ComBaseView.h"
#include "terminal/charts/views/ComView.h"
#include "outside/vistome/Vistome.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/shell/dispatch/Dispatch.h"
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
        TickHooks() = TickUnitHooks{};
        HqPanelShell() = HqPanelHooks{};
        Hq10FerrowStyle() = 0;
        ChartTimers() = ChartTimerHooks{};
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
        HqPanelShell().ferrowStyle = 7;
        Hq10FerrowStyle() = 7;
        InstallChartUnitHooks(frame.get());
        EXPECT_EQ(HqPanelShell().ferrowStyle, c.style);
        EXPECT_EQ(Hq10FerrowStyle(), c.style);
    }
}

TEST_F(ChartUnitHooksTest, TheViewsTimerConditionsFollowConnectCfg)
{
    auto frame = std::make_unique<CMainFrame>();
    InstallChartUnitHooks(frame.get());
    ASSERT_TRUE(ChartTimers().quiet && ChartTimers().infoHost);
    Shell().connect.littleFluxVersion = 0;
    EXPECT_FALSE(ChartTimers().quiet());
    Shell().connect.hasInfo = 0;
    EXPECT_FALSE(ChartTimers().infoHost());
    Shell().connect.hasInfo = 1;
    EXPECT_TRUE(ChartTimers().infoHost());
    // Without a frame the trade lists' hooks do nothing and choose no path.
    CMainFrame* held = Shell().mainFrame;
    Shell().mainFrame = nullptr;
    ASSERT_TRUE(TickHooks().refreshStatusIndexes && TickHooks().chooseExportPath);
    TickHooks().refreshStatusIndexes();
    std::string path = "unchanged";
    EXPECT_FALSE(TickHooks().chooseExportPath(nullptr, &path));
    EXPECT_EQ(path, "unchanged");
    Shell().mainFrame = held;
}

TEST_F(ChartUnitHooksTest, NoFrameInstallsNothing)
{
    InstallChartUnitHooks(nullptr);
    EXPECT_FALSE(TickHooks().refreshStatusIndexes);
    EXPECT_FALSE(ChartTimers().quiet);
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
