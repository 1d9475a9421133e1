// What an outside module asks of the frame through its command callback
// (message 6434): the grid, the views and the auxiliary bar.
#include "DispatchTestSupport.h"

#include "platform/wnd/WndWidget.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/linkdlg/login/RegisterUserDlg.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QTimer>

using namespace disptest;

namespace {

class ModuleActions : public Dispatcher {
protected:
    void SetUp() override
    {
        Dispatcher::SetUp();
        ProgramSettings().startup.EmbedTabSel = 0;
        moduleHost = std::make_unique<FrameModuleHost>(frame.get());
        ModuleFrame::Provide(moduleHost.get());
    }
    void TearDown() override
    {
        ModuleFrame::Provide(nullptr);
        moduleHost.reset();
        ProgramSettings().startup.EmbedTabSel = 0;
        Shell().quitWithoutQuestions = false;
        Dispatcher::TearDown();
    }
    std::unique_ptr<FrameModuleHost> moduleHost;
    // The module's request as the callback posts it, handled.
    void Request(int16_t type)
    {
        OnPluginRequest("000001", 0, nullptr, 0, type, 0, 0);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    CMyTabControlBar& Bar() { return frame->AssistBar(); }
};

TEST_F(ModuleActions, TheGridOpensOnItsSecondTabAndComesForward)
{
    CRecordingView* chart = Open(ViewClass::Com, 3);
    ASSERT_NE(chart, nullptr);
    // 17: the grid opens and takes its list command.
    Request(17);
    CTerminalView* grid = FindViewByKind("Grid");
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(Has(LogOf(ViewClass::Grid), WM_COMMAND, 7101));

    // 25: the grid's frame comes forward when it is not the current view;
    // when it is, the first screen does.
    chart->ActivateFrame(-1);
    ASSERT_EQ(ViewRegistry().m_currentView, chart);
    Request(25);
    EXPECT_EQ(ViewRegistry().m_currentView, grid);
    Shell().firstChildFrame = chart->GetFrameWindow();
    Request(25);
    EXPECT_EQ(frame->MdiArea()->activeSubWindow(), plat::FrameOf(chart));
    Shell().firstChildFrame = nullptr;
}

TEST_F(ModuleActions, TheAssistantBarFollowsTheModule)
{
    CRecordingView* chart = Open(ViewClass::Com, 3);
    ASSERT_NE(chart, nullptr);
    Bar().hide();
    // 33: auxiliary page 9 shows the bar.
    Request(33);
    EXPECT_FALSE(Bar().isHidden());
    // 26: the bar goes and the view has the keyboard.
    Request(26);
    EXPECT_TRUE(Bar().isHidden());
    // 30: whole screen and back.
    Bar().show();
    Request(30);
    EXPECT_TRUE(Bar().IsWholeScreen());
    Request(30);
    EXPECT_FALSE(Bar().IsWholeScreen());
    // 29: as 26, and the full-screen trading marker is cleared.
    frame->fullScreenTrading = true;
    Request(29);
    EXPECT_TRUE(Bar().isHidden());
    EXPECT_FALSE(frame->fullScreenTrading);
    EXPECT_FALSE(Shell().quitWithoutQuestions);
    // 34: the bar floats.
    Bar().show();
    Request(34);
    EXPECT_TRUE(Bar().IsFloating());
    Request(34);
    EXPECT_FALSE(Bar().IsFloating());
}

TEST_F(ModuleActions, TradingOnlyModeOfflineKeepsTheWholeScreenBar)
{
    Open(ViewClass::Com, 3);
    ProgramSettings().startup.EmbedTabSel = 2;
    Shell().online = false;
    Bar().show();
    Bar().SetWholeScreen(TRUE);
    Request(26);
    EXPECT_FALSE(Bar().isHidden());
    Request(30);
    EXPECT_TRUE(Bar().IsWholeScreen());
    // 29 then quits without questions.
    Request(29);
    EXPECT_TRUE(Shell().quitWithoutQuestions);
    for (int i = 0; i < 20 && !frame->Closed(); ++i)
        QApplication::processEvents();
    EXPECT_TRUE(frame->Closed());
}

TEST_F(ModuleActions, RegistrationUsesTheDialogWhereConfiguredElseThePage)
{
    Bar().hide();
    Request(16);
    EXPECT_FALSE(Bar().isHidden()) << "page 8 of the auxiliary area";

    Bar().hide();
    Shell().connect.dialogRegister = 1;
    bool dialog = false;
    QTimer::singleShot(50, [&] {
        if (auto* dlg = dynamic_cast<CRegisterUserDlg*>(QApplication::activeModalWidget())) {
            dialog = true;
            dlg->OnCancel();
        }
    });
    Request(16);
    EXPECT_TRUE(dialog);
    EXPECT_TRUE(Bar().isHidden());
}

} // namespace
