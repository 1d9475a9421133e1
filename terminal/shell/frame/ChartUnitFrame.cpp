/*
 * Answers the units' requests by passing them to the main frame, to a modal dialog or to the
 * shared shell state. Apart from FerrowStyle it keeps no state, so each answer reflects the moment
 * of the call.
 */
#include "terminal/shell/frame/ChartUnitFrame.h"

#include "terminal/linkdlg/download/ExportDataDlg.h"
#include "terminal/market/TradeClock.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/shell/dispatch/KeyboardGenie.h"
#include "terminal/shell/dispatch/SecurityPicker.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/QuoteStatusBar.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/view/units/Unit.h"

#include "platform/ini/Profile.h"

#include <string>

CChartUnitFrame::CChartUnitFrame()
{
    const std::string cfg = AppGlobals().programFolder + "connect.cfg";
    m_ferrowStyle = static_cast<int>(GetPrivateProfileIntA("Other", "FerrowStyle", 0, cfg.c_str()));
}

void CChartUnitFrame::RefreshStatusIndexes()
{
    if (CMainFrame* f = Shell().mainFrame)
        f->StatusBar().RefreshPanes();
}

bool CChartUnitFrame::ChooseExportPath(HWND, std::string* path)
{
    // *path is written only on success; a cancelled dialog, an empty name or the picture format
    // leaves it as it was.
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
}

int CChartUnitFrame::ShowSecurity(const char* marketAndCode) { return RunKeyboardGenieChoice(0, marketAndCode); }

int CChartUnitFrame::PickOverlay(const StockRecord* bound, int* number)
{
    if (!Shell().mainFrame || !number)
        return IDCANCEL;
    CSelectGpDlg dlg(Shell().mainFrame);
    dlg.single = 1;
    dlg.mode = 1;
    dlg.bound = bound;
    // Only the first chosen security is handed back. On cancel or an empty choice *number keeps
    // its old value, so callers must test for IDOK.
    if (dlg.DoModal() != IDOK || dlg.result.empty())
        return IDCANCEL;
    *number = dlg.result.front();
    return IDOK;
}

bool CChartUnitFrame::QuietHours() const { return Shell().connect.littleFluxVersion && !IsNearTradingSession(5); }

bool CChartUnitFrame::HasInfoHost() const { return Shell().connect.hasInfo != 0; }

bool CChartUnitFrame::IsActiveView(const CUnitHost* owner) const
{
    // The test for a null owner is needed: a current view that is not a CUnitHost casts to null,
    // and null would otherwise compare equal to null.
    return owner && dynamic_cast<const CUnitHost*>(ViewRegistry().m_currentView) == owner;
}

void CChartUnitFrame::HoldReplies(int window, QuoteReplyTarget* target)
{
    if (CMainFrame* f = Shell().mainFrame)
        f->replyTargets.Register(window, target);
}

void CChartUnitFrame::GiveUpReplies(int window, const QuoteReplyTarget* target)
{
    if (CMainFrame* f = Shell().mainFrame)
        f->replyTargets.Unregister(window, target);
}
