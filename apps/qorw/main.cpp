// QorW, the market-analysis terminal. The application object does
// everything; view libraries register their view kinds here, before it
// starts, so the shell does not depend on them.
#include "terminal/charts/views/ChartShell.h"
#include "terminal/charts/views/ComView.h"
#include "terminal/core/ViewKinds.h"
#include "terminal/core/ViewRegistry.h"
#include "terminal/linkdlg/ExportDataDlg.h"
#include "terminal/lists/GridView.h"
#include "terminal/lists/HqGridUnit.h"
#include "terminal/lists/RefreshQuotesDlg.h"
#include "terminal/lists/UserColumns.h"
#include "terminal/shell/app/QorWApp.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QApplication>
#include <QMdiArea>

#include <algorithm>
#include <string>
#include <vector>

namespace {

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
        if (mode == 0) {
            const int n = std::min<int>(static_cast<int>(list.size()), CRefreshQuotesDlg::kMaxList);
            std::copy(list.begin(), list.begin() + n, dlg.numbers);
            dlg.count = static_cast<int16_t>(n);
        } else {
            dlg.request = static_cast<PageRequestRecord*>(const_cast<void*>(record));
            dlg.count = static_cast<int16_t>(std::clamp(dlg.request->rowCount, 0, 32767));
        }
        *slot = dlg.GetSafeHwnd();
        dlg.DoModal();
    };
    return OpenGridView([frame](QWidget* view) { return frame->CreateChildFrame(view) != nullptr; });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ViewKinds().SetFactory("Com", OpenChartScreen);
    ViewKinds().SetFactory("Grid", OpenQuoteGrid);
    // The grid's group lists are the group tree's nodes; a parent made from
    // a ParentName has no files of its own.
    SetUserListGroupSource([](int nodeIndex, UserListGroup* out) {
        const std::vector<GroupListNode>& tree = ProgramSettings().groups;
        if (nodeIndex < 0 || nodeIndex >= static_cast<int>(tree.size()) || tree[size_t(nodeIndex)].number <= 0)
            return false;
        const GroupListNode& node = tree[size_t(nodeIndex)];
        out->fileNumber = node.number;
        out->encrypted = node.encrypted;
        out->type = node.type;
        return true;
    });
    // The command line as one text, as the start-up compares it ("connect",
    // "nodetect").
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    CQorWApp theApp;
    return theApp.Run(line);
}
