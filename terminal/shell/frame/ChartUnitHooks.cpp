#include "terminal/shell/frame/ChartUnitHooks.h"

#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/panel/HqUnit.h"
#include "terminal/charts/side/SideUnits.h"
#include "terminal/charts/ticks/Hq10Unit.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/charts/views/ComBaseView.h"
#include "terminal/charts/views/ComView.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/TradeClock.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/linkdlg/download/BatchExportDlg.h"
#include "terminal/linkdlg/download/DownloadDataDlg.h"
#include "terminal/linkdlg/download/ExportDataDlg.h"
#include "terminal/shell/dispatch/KeyboardGenie.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/QuoteStatusBar.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/dispatch/SecurityPicker.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include "outside/vistome/Vistome.h"
#include "platform/ini/Profile.h"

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
    // The brokerage's fixed level colours of the bar book.
    const std::string cfg = AppGlobals().programFolder + "connect.cfg";
    const int ferrow = static_cast<int>(GetPrivateProfileIntA("Other", "FerrowStyle", 0, cfg.c_str()));
    HqPanelShell().ferrowStyle = ferrow;
    Hq10FerrowStyle() = ferrow;

    TickHooks().refreshStatusIndexes = [] {
        if (CMainFrame* f = Shell().mainFrame)
            f->StatusBar().RefreshPanes();
    };
    TickHooks().chooseExportPath = [](HWND, std::string* path) {
        if (!Shell().mainFrame || !path)
            return false;
        CExportDataDlg dlg(Shell().mainFrame);
        if (dlg.DoModal() != IDOK || dlg.fileName.empty())
            return false;
        // The trade list writes text; a picture is not its to make.
        if (dlg.format == CExportDataDlg::FormatPicture)
            return false;
        *path = dlg.fileName;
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

    // The K-line's overlay command picks one security, bound to the chart's.
    FxtInput().pickOverlay = [](CFxtUnit& unit, int* number) {
        if (!Shell().mainFrame || !number)
            return IDCANCEL;
        CSelectGpDlg dlg(Shell().mainFrame);
        dlg.single = 1;
        dlg.mode = 1;
        dlg.bound = unit.stock;
        if (dlg.DoModal() != IDOK || dlg.result.empty())
            return IDCANCEL;
        *number = dlg.result.front();
        return IDOK;
    };

    // The big-order list opens a security as the keyboard genie would.
    SideShell().showSecurity = [](const char* text) { return RunKeyboardGenieChoice(0, text); };

    ChartTimers().quiet = [] { return Shell().connect.littleFluxVersion && !IsNearTradingSession(5); };
    ChartTimers().infoHost = [] { return Shell().connect.hasInfo != 0; };
}
