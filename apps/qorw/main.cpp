// QorW, the market-analysis terminal. The application object does
// everything; view libraries register their view kinds here, before it
// starts, so the shell does not depend on them.
#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"
#include "apps/qorw/AnalysisBinding.h"
#include "apps/qorw/BlockChoosers.h"
#include "apps/qorw/BacktestBinding.h"
#include "apps/qorw/CoreRoutes.h"
#include "apps/qorw/FundamentalsBinding.h"
#include "apps/qorw/NoticeBinding.h"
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

QWidget* WidgetOf(HWND window)
{
    plat::Wnd* w = plat::FromHandle(window);
    return w ? w->widget() : nullptr;
}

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
    BindSelectWindows(frame);
    BindSelectPluginWindows(frame);
    BindBacktestWindows(frame);
    InstallWarnings(frame);
    BindBlockChoosers();
    RegisterNewsViewKind(frame);
    RegisterTxtViewKind(frame);
    ChartShellHooks& hooks = ChartShell();
    hooks.showAssistPage = [frame](int index) { frame->ShowAssistPage(index); };
    hooks.assistBarVisible = [frame] { return !frame->AssistBar().isHidden(); };
    hooks.broadcastState = [] { return FrameInfo().intradayMode; };
    InstallChartUnitHooks(frame);
    ZstMarketButtons().clear();
    for (const GuiMarketGroup& g : Shell().connect.guiGroups)
        ZstMarketButtons().push_back(g.name);

    g_tipHelper = std::make_unique<CTipHelper>(frame);
    g_tipHelper->Create();
    MarkTips::Provide(g_tipHelper.get());
    hooks.addTipTool = [](QWidget* view, const char* text, const RECT* rect, UINT id) {
        if (CTipHelper* tips = g_tipHelper.get())
            tips->AddTool(view, text, rect, id);
    };
    hooks.removeTipRects = [](HWND view) {
        if (CTipHelper* tips = g_tipHelper.get())
            tips->RemoveWindowRects(WidgetOf(view));
    };
    hooks.relayTipEvent = [](HWND view, UINT message, WPARAM, LPARAM lParam) {
        CTipHelper* tips = g_tipHelper.get();
        if (tips && message == WM_MOUSEMOVE)
            tips->OnMouseMove(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), WidgetOf(view));
    };

    PluginHooks().mainFrame = frame->GetSafeHwnd();
    Dispatch().runDialog = [frame](UINT command, int mode) { return frame->RunDialogCommand(command, mode); };
    BindSmartPick();
    // Escape on a chart screen first hides the K-line cursor.
    Dispatch().handleEscape = [](CTerminalView* view) {
        if (auto* chart = dynamic_cast<CComView*>(view))
            return chart->EscapeKey() != 0;
        if (auto* layout = dynamic_cast<CComView2*>(view))
            return layout->EscapeActiveUnit() != 0;
        return ChartViewTakesEscape(view);
    };
    // The custom layouts' quote lists, chart units and analysis toggle.
    Dispatch().hasQuoteList = [](CTerminalView* view) {
        auto* layout = dynamic_cast<CComView2*>(view);
        return layout && layout->HasFreeGrid() != 0;
    };
    Dispatch().hasChartUnit = [](CTerminalView* view) {
        auto* layout = dynamic_cast<CComView2*>(view);
        return layout && layout->HasStockUnit() != 0;
    };
    Dispatch().toggleAnalysis = [](CTerminalView* view) {
        if (auto* layout = dynamic_cast<CComView2*>(view))
            layout->OpenAnalysisOfActiveUnit();
    };
    LayoutShell().rebuildTrees = [frame] { frame->RebuildGnTrees(); };
    Dispatch().repaint = [](CTerminalView* view) {
        if (auto* layout = dynamic_cast<CComView2*>(view))
            layout->RepaintUnits(true, 0);
    };
    // The main menu's layout items as the active layout words and enables them.
    Dispatch().commandState = [](CTerminalView* view, UINT id, DispatchHooks::ViewCommandState* state) {
        if (auto* txt = dynamic_cast<CTxtView*>(view))
            return txt->QueryCommand(id, &state->enabled, &state->checked);
        auto* layout = dynamic_cast<CComView2*>(view);
        if (!layout)
            return false;
        const CComBaseView::CommandState s = layout->QueryCommand(id);
        if (!s.known)
            return false;
        state->enabled = s.enabled;
        state->checked = s.checked;
        state->text = layout->CommandText(id);
        return true;
    };

    frame->beforeDestroy = [] {
        ChartShellHooks& h = ChartShell();
        h.showAssistPage = nullptr;
        h.assistBarVisible = nullptr;
        h.broadcastState = nullptr;
        h.addTipTool = nullptr;
        h.removeTipRects = nullptr;
        h.relayTipEvent = nullptr;
        MarkTips::Provide(nullptr);
        Dispatch().runDialog = nullptr;
        UnbindSmartPick();
        Dispatch().handleEscape = nullptr;
        Dispatch().hasQuoteList = nullptr;
        Dispatch().hasChartUnit = nullptr;
        Dispatch().toggleAnalysis = nullptr;
        LayoutShell().rebuildTrees = nullptr;
        Dispatch().repaint = nullptr;
        Dispatch().commandState = nullptr;
        PluginHooks().mainFrame = nullptr;
        g_tipHelper.reset();
        UnbindBlockChoosers();
        UnbindBacktestWindows();
        UnbindSelectPlanWindow();
        UnbindSelectPluginWindows();
        UnbindAnalysisWindows();
        UninstallWarnings();
        g_boundFrame = nullptr;
    };
}

// The frame, with the links and the main window handed to the views' hooks;
// null before the frame exists.
CMainFrame* BindViewHooks()
{
    CMainFrame* frame = Shell().mainFrame;
    if (!frame)
        return nullptr;
    ChartShellHooks& hooks = ChartShell();
    hooks.links[0] = Shell().links[0];
    hooks.links[1] = Shell().links[1];
    hooks.mainWindow = frame->GetSafeHwnd();
    BindFrameServices(frame);
    return frame;
}

// The chart screens ("Com") open in child frames of the main window.
bool OpenChartScreen()
{
    CMainFrame* frame = BindViewHooks();
    if (!frame)
        return false;
    ChartShellHooks& hooks = ChartShell();
    hooks.viewParent = [frame]() -> QWidget* { return frame->MdiArea(); };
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
    ChartShell().viewParent = [frame]() -> QWidget* { return frame->MdiArea(); };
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
    HqGridShell().isActiveView = [](const CUnitHost* owner) {
        return owner && dynamic_cast<const CUnitHost*>(ViewRegistry().m_currentView) == owner;
    };
    GridViewShell().runExportDialog = [](HWND, const std::string& stem, GridExportChoice* choice) {
        CExportDataDlg dlg;
        dlg.fileStem = stem;
        dlg.allRows = true;
        const int result = dlg.DoModal();
        if (result == IDOK) {
            choice->format = dlg.format;
            choice->scope = dlg.scope;
            choice->path = dlg.fileName;
        }
        return result;
    };
    frame->services.refreshQuotes = [frame](int mode, const std::vector<int16_t>& list, const void* record,
                                            HWND* slot) {
        CRefreshQuotesDlg dlg(frame);
        dlg.mode = mode;
        // Request mode: 4058 carries a chart's paging context; its next
        // window is fetched into the context's numbers.
        auto* context = mode == 0 ? nullptr : static_cast<GridListState*>(const_cast<void*>(record));
        PageRequestRecord request;
        if (mode == 0) {
            const int n = std::min<int>(static_cast<int>(list.size()), CRefreshQuotesDlg::kMaxList);
            std::copy(list.begin(), list.begin() + n, dlg.numbers);
            dlg.count = static_cast<int16_t>(n);
        } else {
            request = PageRequestOf(*context);
            dlg.request = &request;
            dlg.count = static_cast<int16_t>(std::clamp(request.rowCount, 0, 32767));
        }
        *slot = dlg.GetSafeHwnd();
        dlg.DoModal();
        if (context && dlg.slotsFilled > 0)
            context->SetInt(GridListState::kLoadedCount, dlg.slotsFilled);
    };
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
