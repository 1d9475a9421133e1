// QorW, the market-analysis terminal. The application object does
// everything; view libraries register their view kinds here, before it
// starts, so the shell does not depend on them.
#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"
#include "apps/qorw/AnalysisBinding.h"
#include "apps/qorw/BlockChoosers.h"
#include "apps/qorw/BacktestBinding.h"
#include "apps/qorw/FrameHost.h"
#include "apps/qorw/CoreRoutes.h"
#include "apps/qorw/FundamentalsBinding.h"
#include "apps/qorw/NoticeBinding.h"
#include "terminal/charts/ChartUnits.h"
#include "terminal/blocks/BlocksBinding.h"
#include "apps/qorw/PickBinding.h"
#include "apps/qorw/PlanBinding.h"
#include "apps/qorw/SelectBinding.h"
#include "apps/qorw/SelectPluginBinding.h"
#include "terminal/shell/bigmenu/BlockChooser.h"
#include "terminal/modules/HostedViews.h"
#include "terminal/assist/AssisWnd.h"
#include "terminal/info/views/NewsView.h"
#include "terminal/info/views/TxtView.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/minute/ZstUnit.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/shell/frame/ChartUnitFrame.h"
#include "terminal/shell/frame/ChartUnitHooks.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/warnings/WarningsBinding.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/market/StockKind.h"
#include "terminal/charts/views/ComView.h"
#include "terminal/charts/views/ComView2.h"
#include "terminal/lists/LayoutGrids.h"
#include "terminal/view/ViewKinds.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/linkdlg/download/ExportDataDlg.h"
#include "terminal/lists/GridView.h"
#include "terminal/lists/HqGridUnit.h"
#include "terminal/lists/RefreshQuotesDlg.h"
#include "terminal/lists/SwitchBar.h"
#include "terminal/lists/TipHelper.h"
#include "terminal/lists/UserColumns.h"
#include "terminal/shell/app/QorWApp.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/settings/ProgramSettings.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "terminal/shell/trees/TreePanel.h"

#include <QApplication>
#include <QMdiArea>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

CMainFrame* g_boundFrame = nullptr;
std::unique_ptr<CTipHelper> g_tipHelper;
std::unique_ptr<CFrameHost> g_frameHost;

// The frame's commands that open the windows of the libraries the shell
// does not link; each library answers for its own slots and commands.
class QorWFrameCommands final : public FrameCommands {
public:
    explicit QorWFrameCommands(CMainFrame* frame) : m_frame(frame) {}
    bool RunDialog(UINT command, int mode) override { return m_frame->RunDialogCommand(command, mode); }
    bool SmartPick(HWND owner) override { return RunSmartPick(owner); }
    QWidget* MakeToolWindow(int slot, QWidget* parent, HWND frameWindow) override
    {
        for (auto make : {MakeBacktestToolWindow, MakeSelectPluginToolWindow, MakeSelectToolWindow,
                          MakeSelectPlanToolWindow, MakeBlockToolWindow, MakeAnalysisToolWindow})
            if (QWidget* w = make(slot, parent, frameWindow))
                return w;
        return nullptr;
    }
    bool RunToolDialog(HWND, UINT command) override
    {
        return RunBlockToolDialog(m_frame, command) || RunAnalysisToolDialog(m_frame, command);
    }
    std::vector<std::string> ModuleNames() override { return LoadedModuleNames(); }

private:
    CMainFrame* m_frame;
};
std::unique_ptr<QorWFrameCommands> g_frameCommands;
std::unique_ptr<FrameModuleHost> g_moduleHost;
// What the views need of the frame, once per frame: the assistant pages,
// the bar and broadcast states the minute chart reads, its market buttons,
// the tip helper, the block names, the frame's commands and dialogs.
void BindFrameServices(CMainFrame* frame)
{
    if (g_boundFrame == frame)
        return;
    g_boundFrame = frame;
    BindAnalysisWindows(frame);
    BindBlockWindows(frame);
    BindSelectPlanWindow(frame);
    BindBacktestWindows(frame);
    InstallWarnings(frame);
    BindBlockChoosers();
    RegisterNewsViewKind(frame);
    RegisterTxtViewKind(frame);
    g_frameHost = std::make_unique<CFrameHost>(frame);
    ViewHost::Provide(g_frameHost.get());
    ViewDialogs::Provide(g_frameHost.get());
    FrameTools::Provide(g_frameHost.get());
    TerminalNavigator().SetFrameHost(g_frameHost.get());
    RegisterChartUnits();
    InstallChartUnitHooks(frame);
    static CChartUnitFrame unitFrame;
    UnitFrame::Provide(&unitFrame);
    ZstMarketButtons().clear();
    for (const GuiMarketGroup& g : Shell().connect.guiGroups)
        ZstMarketButtons().push_back(g.name);

    g_tipHelper = std::make_unique<CTipHelper>(frame);
    g_tipHelper->Create();
    MarkTips::Provide(g_tipHelper.get());
    g_frameHost->SetTips(g_tipHelper.get());

    g_moduleHost = std::make_unique<FrameModuleHost>(frame);
    ModuleFrame::Provide(g_moduleHost.get());
    g_frameCommands = std::make_unique<QorWFrameCommands>(frame);
    FrameCommands::Provide(g_frameCommands.get());
    frame->beforeDestroy = [] {
        ViewHost::Provide(nullptr);
        ViewDialogs::Provide(nullptr);
        FrameTools::Provide(nullptr);
        TerminalNavigator().SetFrameHost(nullptr);
        g_frameHost.reset();
        MarkTips::Provide(nullptr);
        FrameCommands::Provide(nullptr);
        g_frameCommands.reset();
        UnbindSmartPick();
        ModuleFrame::Provide(nullptr);
        g_moduleHost.reset();
        g_tipHelper.reset();
        UnbindBlockChoosers();
        UnbindBacktestWindows();
        UnbindSelectPlanWindow();
        UnbindAnalysisWindows();
        UninstallWarnings();
        g_boundFrame = nullptr;
    };
}

// The frame, its services bound; null before the frame exists.
CMainFrame* BindViewHooks()
{
    CMainFrame* frame = Shell().mainFrame;
    if (!frame)
        return nullptr;
    BindFrameServices(frame);
    return frame;
}

// The chart screens ("Com") open in child frames of the main window.
bool OpenChartScreen()
{
    CMainFrame* frame = BindViewHooks();
    if (!frame)
        return false;
    CComView* view = OpenComView();
    if (!view)
        return false;
    if (!frame->CreateChildFrame(view)) {
        delete view;
        return false;
    }
    return true;
}

// The custom layouts ("Com2") open in child frames of the main window.
bool OpenLayoutScreen()
{
    CMainFrame* frame = BindViewHooks();
    if (!frame)
        return false;
    static const bool gridsInstalled = [] {
        InstallLayoutGrids();
        return true;
    }();
    (void)gridsInstalled;
    CComView2* view = OpenComView2();
    if (!view)
        return false;
    if (!frame->CreateChildFrame(view)) {
        delete view;
        return false;
    }
    return true;
}

// The quote grid ("Grid", the first screen) and the frame's refresh dialog.
bool OpenQuoteGrid()
{
    CMainFrame* frame = BindViewHooks();
    if (!frame)
        return false;
    return OpenGridView([frame](QWidget* view) { return frame->CreateChildFrame(view) != nullptr; });
}

} // namespace

// What the program binds before its application object starts: the view
// kinds and every window the frame reaches through the views' hooks. The
// program guard test runs it too.
void BindProgram(CQorWApp& theApp)
{
    BindUserNotice();
    ViewKinds().SetFactory("Com", OpenChartScreen);
    ViewKinds().SetFactory("Com2", OpenLayoutScreen);
    ViewKinds().SetFactory("Grid", OpenQuoteGrid);
    ViewKinds().SetFactory("His", [] { return OpenReportView(BindViewHooks()); });
    BindBigMenuChooser();
    BindModuleViews(nullptr);
    BindAssistTabs();
    ProvideCoreRoutes();
    Navigator::Provide(&TerminalNavigator());
    BindFundamentals(theApp);
}

#ifndef QOR_PROGRAM_BINDING_ONLY
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The command line as one text, as the start-up compares it ("connect",
    // "nodetect").
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    CQorWApp theApp;
    BindProgram(theApp);
    return theApp.Run(line);
}
#endif
