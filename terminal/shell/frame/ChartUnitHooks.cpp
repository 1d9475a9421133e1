/*
 * Gives the download and batch export dialogs a callback that runs the security picker. The frame
 * argument only guards the installation; each call uses the dialog's parent, or the shell's main
 * frame when there is none.
 */
#include "terminal/shell/frame/ChartUnitHooks.h"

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
    // The picker returns 32-bit numbers but the dialogs take 16-bit ones. Values outside 0 to
    // 32767 are dropped, because a cast would turn 40000 into -25536.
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
    // "添加股票" of the data download and the batch export dialogs.
    CDownloadDataDlg::SetSecurityPicker([](QWidget* parent) { return PickSecurities(parent); });
    // The caller's list is overwritten even when the picker is cancelled: it is then empty and the
    // result is false.
    CBatchExportDlg::SecurityPicker() = [](QWidget* parent, std::vector<int16_t>* chosen) {
        if (!chosen)
            return false;
        *chosen = PickSecurities(parent);
        return !chosen->empty();
    };
}
