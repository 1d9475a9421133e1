/*
 * Answers what the views ask of their surroundings, using the main frame, the shell's shared state
 * and modal dialogs. The dialog methods that return a value write it only after the user confirms
 * a usable choice. Show leads a chosen security to the current view or to a chart, and
 * CTerminalNavigator forwards to it through its host while separately keeping the last securities.
 * The tip calls do nothing while no tip helper is set.
 */
#include "apps/qorw/FrameHost.h"

#include "shared/controls/bars/MyTabControlBar.h"
#include "terminal/analysis/ToolDialogs.h"
#include "terminal/blocks/BlocksBinding.h"
#include "terminal/lists/RefreshQuotesDlg.h"
#include "terminal/linkdlg/download/ExportDataDlg.h"
#include "terminal/lists/TipHelper.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/dispatch/SecurityPicker.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/view/ViewLookup.h"

#include "outside/vistome/Vistome.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"

#include <QDesktopServices>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QUrl>

#include <algorithm>

namespace {

// Null for a handle that has no window object behind it, so callers can pass on handles without
// checking them first.
QWidget* WidgetOf(HWND window)
{
    plat::Wnd* w = plat::FromHandle(window);
    return w ? w->widget() : nullptr;
}

} // namespace

// Only 0 and 1 index the links; any other number gives null instead of reading past them.
CHqLink* CFrameHost::Link(int which) { return which == 0 || which == 1 ? Shell().links[which] : nullptr; }

HWND CFrameHost::MainWindow() { return m_frame->GetSafeHwnd(); }

QWidget* CFrameHost::ViewParent() { return m_frame->MdiArea(); }

void CFrameHost::AddTipTool(QWidget* view, const char* text, const RECT* rect, UINT id)
{
    if (CTipHelper* tips = m_tips)
        tips->AddTool(view, text, rect, id);
}

void CFrameHost::RemoveTipRects(HWND view)
{
    if (CTipHelper* tips = m_tips)
        tips->RemoveWindowRects(WidgetOf(view));
}

void CFrameHost::RelayTipEvent(HWND view, UINT message, WPARAM, LPARAM lParam)
{
    CTipHelper* tips = m_tips;
    // Mouse moves alone are passed on. The position is packed into lParam, and the two macros
    // extract signed values, so points left of or above the view stay negative.
    if (tips && message == WM_MOUSEMOVE)
        tips->OnMouseMove(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), WidgetOf(view));
}

void CFrameHost::ShowAssistPage(int index) { m_frame->ShowAssistPage(index); }

// The charts' information pages are the auxiliary area's tabs of kinds 4 to 6.
HWND CFrameHost::AssistPage(int kind) { return m_frame->GetAssistPage(kind); }

bool CFrameHost::AssistBarVisible() { return !m_frame->AssistBar().isHidden(); }

int CFrameHost::BroadcastState() { return FrameInfo().intradayMode; }

// The information mines (33173) ask the information library's link.
bool CFrameHost::InfoConnected() { return INFO_IsConnect() != 0; }

// The multi-security screen (900) lists the category of the 多股 menu,
// starting at the active view's security.
bool CFrameHost::ChosenCategory(int* block, int* kind, int* current)
{
    // All three outputs are required. The category is clamped to 0 to 17, so a stored 20 is handed
    // out as 17.
    if (!block || !kind || !current)
        return false;
    *block = DispatchShared().multiBlock;
    *kind = std::clamp(DispatchShared().multiCategory, 0, 17);
    *current = GetActiveViewStock();
    return true;
}

int CFrameHost::RunFixedRights(HWND)
{
    CFixedAdjustDlg dlg(m_frame);
    return dlg.DoModal();
}

// The mark text (776) of the current security of the asking chart or list view.
int CFrameHost::RunMarkText(HWND owner, std::string* text)
{
    plat::Wnd* wnd = plat::FromHandle(owner);
    // The security comes from the asking window, which has to be a CTerminalView itself. Any gap
    // in the chain from handle to record ends in IDCANCEL before a dialog appears.
    auto* view = wnd ? dynamic_cast<CTerminalView*>(wnd->widget()) : nullptr;
    CStockDataStore* store = StockStore();
    const int current = view ? view->GetCurrentStock() : -1;
    StockRecord* record = store && current >= 0 ? store->GetStock(static_cast<int16_t>(current)) : nullptr;
    if (!record)
        return IDCANCEL;
    CMarkTextDlg dlg(record, m_frame);
    const int result = dlg.DoModal();
    // The text is handed back trimmed and in GBK (936), and only on OK; text may be null when the
    // caller needs just the result.
    if (result == IDOK && text)
        *text = plat::EncodeText(936, dlg.Edit()->toPlainText().trimmed());
    return result;
}

// The chart screen's data export.
int CFrameHost::RunExport(HWND, int, int* format, std::string* path)
{
    if (!format || !path)
        return IDCANCEL;
    CExportDataDlg dlg(m_frame);
    // Confirming without a file name counts as a cancel, so IDOK always comes with a path.
    if (dlg.DoModal() != IDOK || dlg.fileName.empty())
        return IDCANCEL;
    *format = dlg.format;
    *path = dlg.fileName;
    return IDOK;
}

// The chart screen's second security.
bool CFrameHost::PickSecurity(HWND, int start, int* chosen)
{
    if (!chosen)
        return false;
    CSelectGpDlg dlg(m_frame);
    dlg.single = 1;
    CStockDataStore* store = StockStore();
    // Only numbers from 0 up to but not including kExtNumberBase are looked up in the store; for
    // others the picker starts with no bound security.
    dlg.bound = store && start >= 0 && start < kExtNumberBase ? store->GetStock(static_cast<int16_t>(start)) : nullptr;
    if (dlg.DoModal() != IDOK || dlg.result.empty())
        return false;
    *chosen = dlg.result.front();
    return true;
}

void CFrameHost::OpenFile(const QUrl& file) { QDesktopServices::openUrl(file); }

// Mode 0 refreshes the securities in list and ignores record. Other modes ignore list and need
// record to point to a GridListState, which is changed at the end.
void CFrameHost::RefreshQuotes(int mode, const std::vector<int16_t>& list, const void* record,
                               QuoteReplyTargets& targets)
{
    CRefreshQuotesDlg dlg(m_frame);
    dlg.mode = mode;
    // Request mode: 4058 carries a chart's paging context; its next window
    // is fetched into the context's numbers.
    auto* context = mode == 0 ? nullptr : static_cast<GridListState*>(const_cast<void*>(record));
    // Declared outside the branch because the dialog keeps its address and uses it until DoModal
    // returns.
    PageRequestRecord request;
    if (mode == 0) {
        // Securities beyond the dialog's fixed array of kMaxList numbers are left out.
        const int n = std::min<int>(static_cast<int>(list.size()), CRefreshQuotesDlg::kMaxList);
        std::copy(list.begin(), list.begin() + n, dlg.numbers);
        dlg.count = static_cast<int16_t>(n);
    } else {
        request = PageRequestOf(*context);
        dlg.request = &request;
        // The count is stored in 16 bits; without the clamp a row count of 40000 would not fit, so
        // it becomes 32767.
        dlg.count = static_cast<int16_t>(std::clamp(request.rowCount, 0, 32767));
    }
    {
        // The inner block ends the registration as soon as the dialog closes, before its results
        // are read.
        const QuoteReplyRegistration replies(targets, CRefreshQuotesDlg::kWindow, &dlg);
        dlg.DoModal();
    }
    // When nothing arrived, the context keeps its earlier loaded count.
    if (context && dlg.slotsFilled > 0)
        context->SetInt(GridListState::kLoadedCount, dlg.slotsFilled);
}

void CFrameHost::ChooseBlock(int action, const std::vector<int16_t>& list) { ChooseModuleBlock(m_frame, action, list); }

void CFrameHost::Show(const StockRecord* security, SecurityView view)
{
    if (!security)
        return;
    // An open ranking window is closed first, whichever way the security is then shown.
    if (QWidget* ranking = m_frame ? m_frame->ModelessSlot(kSlotRanking) : nullptr)
        m_frame->OnModelessClosed(ranking);
    if (view == SecurityView::Active) {
        CStockDataStore* store = StockStore();
        const bool extended = store && store->GetNumberOf(security) >= kExtNumberBase;
        // For Active the current view may take the security itself, and then no chart is opened.
        // If there is no view or it declines, the code falls through to opening a chart.
        if (CTerminalView* current = CurrentOpenView(); current && current->TakeChosen(security, extended))
            return;
    }
    const std::string code(security->code, strnlen(security->code, sizeof security->code));
    OpenStockChartWithList(code.c_str(), security->market, nullptr, 0, -1, nullptr);
}

// Without a host the request is dropped. Showing does not update the remembered securities; that
// is left to Keep.
void CTerminalNavigator::Show(const StockRecord* security, SecurityView view)
{
    if (m_host)
        m_host->Show(security, view);
}

// Two places are kept: Text has its own, and every other view, Active included, shares the
// chart's. Keep divides them the same way.
SecurityRef CTerminalNavigator::Last(SecurityView view) { return view == SecurityView::Text ? m_text : m_chart; }

void CTerminalNavigator::Keep(SecurityView view, const SecurityRef& security)
{
    (view == SecurityView::Text ? m_text : m_chart) = security;
}

CTerminalNavigator& TerminalNavigator()
{
    // Created on the first call and shared by all callers, so the remembered securities last for
    // the program's life.
    static CTerminalNavigator navigator;
    return navigator;
}
