#include "terminal/shell/frame/ChartUnitHooks.h"

#include "terminal/charts/views/ChartShell.h"
#include "terminal/charts/views/ComView.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/linkdlg/download/BatchExportDlg.h"
#include "terminal/linkdlg/download/DownloadDataDlg.h"
#include "terminal/linkdlg/download/ExportDataDlg.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/dispatch/SecurityPicker.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include "outside/vistome/Vistome.h"

#include <algorithm>
#include <string>

namespace {

// The securities chosen in the picker (dialog 313), in its order.
std::vector<int16_t> PickSecurities(QWidget* parent)
{
    CSelectGpDlg dlg(parent ? parent : Shell().mainFrame);
    std::vector<int16_t> chosen;
    if (dlg.DoModal() != IDOK)
        return chosen;
    for (const int32_t n : dlg.result)
        if (n >= 0 && n <= INT16_MAX)
            chosen.push_back(static_cast<int16_t>(n));
    return chosen;
}

} // namespace

void InstallChartUnitHooks(CMainFrame* frame)
{
    if (!frame)
        return;
    // The chart screen's data export and its second security.
    ChartShell().runExportDialog = [](HWND, int, int* format, std::string* path) {
        if (!Shell().mainFrame || !format || !path)
            return IDCANCEL;
        CExportDataDlg dlg(Shell().mainFrame);
        if (dlg.DoModal() != IDOK || dlg.fileName.empty())
            return IDCANCEL;
        *format = dlg.format;
        *path = dlg.fileName;
        return IDOK;
    };
    ChartShell().pickSecurity = [](HWND, int start, int* chosen) {
        if (!Shell().mainFrame || !chosen)
            return false;
        CSelectGpDlg dlg(Shell().mainFrame);
        dlg.single = 1;
        CStockDataStore* store = StockStore();
        dlg.bound = store && start >= 0 && start < kExtNumberBase ? store->GetStock(static_cast<int16_t>(start)) : nullptr;
        if (dlg.DoModal() != IDOK || dlg.result.empty())
            return false;
        *chosen = dlg.result.front();
        return true;
    };

    // "添加股票" of the data download and the batch export dialogs.
    CDownloadDataDlg::SetSecurityPicker([](QWidget* parent) { return PickSecurities(parent); });
    CBatchExportDlg::SecurityPicker() = [](QWidget* parent, std::vector<int16_t>* chosen) {
        if (!chosen)
            return false;
        *chosen = PickSecurities(parent);
        return !chosen->empty();
    };

    // The multi-security screen (900) lists the category of the 多股 menu,
    // starting at the active view's security.
    ChartShell().chosenCategory = [](int* block, int* kind, int* current) {
        if (!block || !kind || !current)
            return false;
        *block = DispatchShared().multiBlock;
        *kind = std::clamp(DispatchShared().multiCategory, 0, 17);
        *current = GetActiveViewStock();
        return true;
    };

    // The dispatcher's F5 asks a fixed chart screen its kind (1 intraday,
    // 2 analysis, 3-6 the full single-unit screens, 7 and 8 multi-security).
    Dispatch().screenType = [](CTerminalView* view) {
        auto* chart = dynamic_cast<CComView*>(view);
        return chart ? chart->screenKind >> 16 : 0;
    };

    // Trade details (502) asked on an analysis screen show the daily report.
    Dispatch().armDailyList = [](CTerminalView* view) {
        if (auto* chart = dynamic_cast<CComView*>(view))
            chart->dailyListOnce = 1;
    };

    // A code typed in a multi-security chart screen replaces the active
    // frame's security; other views keep the answer bound before (the
    // advanced-quotes view's).
    Dispatch().takeSecurity = [earlier = Dispatch().takeSecurity](CTerminalView* view, const char* code, int market) {
        if (auto* chart = dynamic_cast<CComView*>(view))
            return chart->SetMultiFrameStock(code, market, -1) != 0;
        return earlier && earlier(view, code, market);
    };

    // The information mines (33173) ask the information library's link.
    ChartShell().infoConnected = [] { return INFO_IsConnect() != 0; };
    // The charts' information pages are the auxiliary area's tabs of kinds 4 to 6.
    ChartShell().assistPage = [](int kind) -> HWND {
        CMainFrame* f = Shell().mainFrame;
        return f ? f->GetAssistPage(kind) : nullptr;
    };
}
