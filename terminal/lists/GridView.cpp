/*
 * Puts one quote table unit in a window and turns the window's events into the messages and key
 * calls the unit takes. Opening has a fixed order: OnCreate builds the bars and timers, the frame
 * takes the view, then OnInitialUpdate registers it and loads the first list. After that, input
 * reaches the unit through ProcessMsg, OnKeyDown and OnPageKey, and quote replies through
 * ReplyDispatch with the tag that UnitQuoteRequest last wrote. Paint requests set nav.repaintKind
 * first and then send UM_PAINT. The grid views share LastGridView, by which activation tells a
 * change of grid from a return to the same one.
 */
#include "terminal/lists/GridView.h"

#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/view/GenieKeys.h"
#include "terminal/market/RequestTag.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/link/HqLink.h"
#include "terminal/lists/HqGridUnit.h"
#include "terminal/lists/SwitchBar.h"

#include "platform/desktop/OpenUrl.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <cstring>

namespace {

// OnMessage handles 4057, 2261 and 4054 here; 5137 goes the other way, to the main window.
constexpr UINT kGvLeaveGroup = 4057;
constexpr UINT kGvCaption = 2261;
constexpr UINT kGvReload = 4054;
constexpr UINT kGvToolBarSet = 5137;
constexpr int kGvToolBarSetGrid = 0;

// Gives the Windows virtual key code the unit expects, or 0 for a key it does not take; both key
// handlers drop a 0. Main and keypad Enter give the same code.
WPARAM GridVirtualKey(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Space: return 0x20;
    default: break;
    }
    const int k = e->key();
    // F5 gives 0x70 + 4 = 0x74; this relies on Qt numbering its function keys in sequence, as
    // Windows does.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return static_cast<WPARAM>(0x70 + (k - Qt::Key_F1));
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return static_cast<WPARAM>('A' + (k - Qt::Key_A));
    return 0;
}

// Shift travels as bit 16. Ctrl is left out because the unit reads it itself through IsCtrlHeld.
int GridKeyFlags(const QKeyEvent* e)
{
    return (e->modifiers() & Qt::ShiftModifier) ? 0x10000 : 0;
}

} // namespace

// Returns a reference so that callers can assign through it. The pointer does not own the view, so
// the destructor must clear it.
CGridView*& CGridView::LastGridView()
{
    static CGridView* last = nullptr;
    return last;
}

CGridView::CGridView(QWidget* parent) : plat::WndWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not erase the background under this attribute, so OnPaint has to fill the whole
    // client area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    UnitCreateInfo info;
    info.ownerView = this;
    m_grid = std::make_unique<CHqGridUnit>(&info);
}

CGridView::~CGridView()
{
    if (LastGridView() == this)
        LastGridView() = nullptr;
    // The unit goes first, while this window still exists, because its scroll bars and switch bar
    // are children of this window.
    m_grid.reset();
    delete m_strip;
    ViewRegistry().RemoveView(this);
}

HWND CGridView::GetFrameWindow() const
{
    return plat::FrameWindowOf(this, GetSafeHwnd());
}

void CGridView::ActivateFrame(int nCmdShow)
{
    (void)nCmdShow;
    plat::ActivateFrameOf(this);
    // Activating the frame may already have run OnActivateView through the watcher set in
    // showEvent; the test avoids a second run.
    if (ViewRegistry().m_currentView != this)
        OnActivateView(true);
}

int CGridView::GetCurrentStock() { return m_grid ? m_grid->GetCurrentStock() : -1; }

// Copies at most max row numbers in display order and returns how many were written: 120 rows with
// max 50 give 50. The caller gets no sign that rows were cut off.
int CGridView::GetStockList(int16_t* out, int max)
{
    if (!m_grid || !out || max <= 0)
        return 0;
    const int n = std::min(m_grid->nav.rowCount, max);
    std::copy(m_grid->rows, m_grid->rows + n, out);
    return n;
}

bool CGridView::GetGridState(GridListState& out)
{
    if (!m_grid)
        return false;
    m_grid->FillPagingRecord();
    // A raw copy: paging must begin with the exact layout of GridListState and be at least as
    // large. FillPagingRecord has to run first so that the record is current.
    std::memcpy(&out, &m_grid->paging, sizeof out);
    return true;
}

CDC* CGridView::AcquireUnitDC() { return m_unitSurface.Acquire(); }

// Each list request gets the next tag; its routing code names the link.
QuoteRequest CGridView::UnitQuoteRequest(int link)
{
    // The tag is kept in requestTag because OnQuoteReply hands it to the unit later; a newer
    // request overwrites it.
    NextRequestId(&requestTag, ReqWndGrid);
    return QuoteRequest{requestTag, static_cast<int16_t>(link + kRoutingMain), kRequestModeUser};
}

void CGridView::ReleaseUnitDC(CDC* dc) { m_unitSurface.Release(dc); }

void CGridView::GetViewCategory(int* kind, int* block) const
{
    if (m_grid)
        m_grid->GetCategory(kind, block);
}

// Returns 0 on success and -1 when the unit cannot make its bars; OpenGridView then deletes the
// view. The rectangles start empty and Relayout gives the unit its real size.
int CGridView::OnCreate()
{
    m_strip = new CSwitchBar(GetSafeHwnd(), this);
    m_strip->SetDlgCtrlID(kStripId);
    m_strip->style = 3;
    m_strip->setGeometry(0, 0, 0, 0);
    if (!m_grid->Create(this, 0, 0, 0, 0, 0, 0))
        return -1;
    // Relayout does nothing until this is set, so a size message that arrives early cannot reach a
    // unit without bars.
    created = 1;
    SetTimer(1, static_cast<UINT>(GetQuoteRefreshMs(0)));
    // The setting is in seconds and is held to 4 to 600: a value of 2 gives 4000 ms, 1000 gives
    // 600000 ms.
    SetTimer(2, static_cast<UINT>(std::clamp(UserSettings().AutoPageTime, 4, 600) * 1000));
    return 0;
}

// Works out the list to open with. The result is either a kind with block -1, or kind -1 with a
// block number. The hundreds of the block number select its group, and a stored number past the
// end of its group is pulled back, since blocks may have been removed since it was saved.
void CGridView::FirstList(int* kindOut, int* blockOut)
{
    int kind = UserSettings().FirstGPType;
    int block = -1;
    if (kind == -1) {
        block = UserSettings().FirstBlockFlag;
        const int concepts = SpecialBlocks().count;
        const int combinations = ConceptBlocks().count;
        const int users = static_cast<int>(UserBlockList().size());
        if (block < 0)
            block = 0;
        if (block >= 400) {
            // With 5 entries the last valid number is 404, so 450 becomes 404. With none, the kind
            // falls back to all A shares.
            block = std::min(block, 399 + combinations);
            if (combinations <= 0)
                kind = CGridUnit::kKindAllAShares;
        } else if (block >= 300) {
            block = std::min(block, 299 + concepts);
        } else if (block >= 200) {
            // This group has fixed bounds, 200 to 251, so 280 becomes 251; the next one runs from
            // 100 to 131.
            block = std::min(block, 251);
        } else if (block >= 100) {
            block = std::min(block, 131);
        } else {
            // User blocks count from 0: with 3 of them, 7 becomes 2. With none, the kind falls
            // back to all A shares.
            block = std::min(block, users - 1);
            if (users <= 0)
                kind = CGridUnit::kKindAllAShares;
        }
        // A fallback above has replaced the block by a kind, so the block number must not survive
        // beside it.
        if (kind != -1)
            block = -1;
    }
    *kindOut = kind;
    *blockOut = block;
}

void CGridView::OnInitialUpdate()
{
    ViewRegistry().AddView("行情图", this);
    if (ViewHost* host = ViewHost::Get())
        host->AddTipTool(this, "", nullptr, 0);
    int kind = 0, block = -1;
    FirstList(&kind, &block);
    m_grid->ChangeCategoryAndSort(block, kind, 0, 0, 0);
    // Set here so that a following activation sees this view as the last one and does not reset
    // the links and refresh a list just loaded.
    LastGridView() = this;
}

bool CGridView::IsActive() const { return ViewRegistry().m_currentView == this; }

// Records the change in the registry, then brings the toolbar, links and data into line.
// Deactivation leaves LastGridView alone, so coming back from another sort of view to the same
// grid skips the link reset and the refresh.
void CGridView::OnActivateView(bool activate)
{
    // Read before LastGridView is reassigned at the end; read later it would be true on each
    // activation.
    const bool wasLast = LastGridView() == this;
    ViewRegistry().SetActiveView(activate ? TRUE : FALSE, this);
    // A quiet activation updates the registry and nothing else. LastGridView stays as it was,
    // which the watcher in showEvent can notice later.
    if (quietActivation)
        return;
    if (!activate) {
        // Posted, not sent, so the reload check runs after the activation has finished. It does
        // nothing unless the blocks have changed.
        PostMessage(GetSafeHwnd(), kGvReload, 0, 0);
        return;
    }
    if (HostMainWindow())
        SendMessage(HostMainWindow(), kGvToolBarSet, kGvToolBarSetGrid, 0);
    if (m_strip)
        m_strip->update();
    if (!wasLast) {
        for (CHqLink* link : {HostLink(0), HostLink(1)})
            if (link)
                link->ResetGridSlot();
        if (GridRefreshFlag()) {
            // The flag is raised just for the length of AutoRefresh, so the unit can tell this
            // refresh from others.
            m_grid->refreshing = 1;
            m_grid->AutoRefresh();
            m_grid->refreshing = 0;
        }
    }
    LastGridView() = this;
    PostMessage(GetSafeHwnd(), kGvReload, 0, 0);
}

void CGridView::showEvent(QShowEvent* e)
{
    plat::WndWidget::showEvent(e);
    // One watcher is enough for the view's life. If setting it up fails, m_watching stays false
    // and the next show tries again.
    if (m_watching)
        return;
    m_watching = plat::WatchFrameActivation(this, [this](bool mine) {
        // Calls on a real change of state, and also when this view is current but another grid is
        // still recorded as the last one.
        if (mine != IsActive() || (mine && LastGridView() != this))
            OnActivateView(mine);
    });
}

void CGridView::Relayout()
{
    if (!created)
        return;
    // No group lists are configured: the grid takes the whole client area.
    if (m_strip)
        m_strip->setGeometry(0, 0, 0, 0);
    const int w = std::max(0, width());
    const int h = std::max(0, height());
    // The size is packed as in WM_SIZE, width in the low word and height in the high word: 1280 by
    // 800 gives 0x03200500. A width above 65535 would spill into the height.
    m_grid->ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(w | (h << 16)));
}

void CGridView::OnPaint(CDC* dc)
{
    const CRect all = GetClientRect();
    dc->FillSolidRect(&all, SchemeColour(kSlotGridBackground));
    if (textMode)
        return;
    // The mark symbols register their rectangles again as they are drawn.
    if (ViewHost* host = ViewHost::Get())
        host->RemoveTipRects(GetSafeHwnd());
    // AcquireUnitDC serves from this same surface, so the unit's paint message is sent between
    // BeginPaint and EndPaint.
    m_unitSurface.BeginPaint(dc);
    m_grid->nav.repaintKind = m_grid->lastPaint ? 2 : 1;
    m_grid->ProcessMsg(UM_PAINT, 0, 0);
    m_unitSurface.EndPaint();
}

void CGridView::SetCaptionText(const std::string& text)
{
    captionText = text;
    update();
}

void CGridView::ToggleGroupStrip()
{
    const bool wasOn = UserSettings().ShowFySwitch != 0;
    // Command 7100 clears the caption text and textMode; while textMode is set, OnPaint fills the
    // background and leaves the table out.
    if (wasOn)
        OnCommand(7100);
    UserSettings().ShowFySwitch = wasOn ? 0 : 1;
    Relayout();
    Invalidate();
    update();
}

// Paints the unit at once with the caller's repaintKind. The window repaint queued beside it comes
// later through OnPaint, which sets repaintKind to 1 or 2 itself.
void CGridView::OnSchemeChanged(int repaintKind)
{
    Invalidate();
    m_grid->nav.changeMarksValid = 0;
    m_grid->nav.repaintKind = repaintKind;
    m_grid->ProcessMsg(UM_PAINT, 0, 0);
    m_grid->ApplyColors();
    update();
}

// The right and bottom edges are outside. Coordinates are read as unsigned words, so an x of -1
// arrives as 65535 and fails the right-hand test.
bool CGridView::InGridArea(LPARAM lParam) const
{
    const RECT a = m_grid->GetArea();
    const int x = static_cast<int>(lParam & 0xFFFF);
    const int y = static_cast<int>((lParam >> 16) & 0xFFFF);
    return x >= a.left && x < a.right && y >= a.top && y < a.bottom;
}

// Format 2 saves a picture of the table as it stands; the others write text through ExportToFile.
// Returns false when the file could not be written, and true once it is, whether or not the user
// then opens it.
bool CGridView::Export(const GridExportChoice& choice)
{
    CHqGridUnit& g = *m_grid;
    if (choice.format == 2) {
        g.nav.repaintKind = 2;
        g.ProcessMsg(UM_PAINT, 0, 0);
        // A separate copy, so that the border drawn next does not appear on the live surface. The
        // inner block ends the CDC before the image is saved.
        QImage image = surface().copy();
        {
            CDC dc(&image);
            CGdiResourceSet& gdi = GdiResources();
            CPen* old = gdi.IsBuilt() ? gdi.SelectPen(&dc, 0) : nullptr;
            CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
            dc.Rectangle(0, 0, image.width(), image.height());
            dc.SelectObject(oldBrush);
            if (old)
                gdi.RestorePen(&dc, old);
        }
        // Qt needs Unicode, so the path is decoded from code page 936; ExportToFile takes the same
        // bytes undecoded.
        const QString path = plat::DecodeText(936, choice.path.c_str(), -1);
        if (!image.save(path, "BMP")) {
            AppMessageBox(GetSafeHwnd(), "文件创建错误!\n", MB_ICONWARNING);
            return false;
        }
    } else {
        if (choice.scope == 1) {
            // Exporting all rows also covers rows not on screen, so quotes are refreshed first and
            // the rows sorted again on the new values.
            RefreshAllQuotesIfDue(600);
            g.SortRows();
        }
        g.exportAllRows = choice.scope == 1 ? 1 : 0;
        const bool ok = g.ExportToFile(choice.path, choice.format == 1 ? 1 : 0);
        // Reset before the result is tested, so that a failed export does not leave the unit in
        // all-rows mode.
        g.exportAllRows = 0;
        if (!ok)
            return false;
    }
    // Asked only after the file was written.
    if (AppMessageBox(GetSafeHwnd(), "导出成功,是否打开此文件?", MB_ICONQUESTION | MB_OKCANCEL) == IDOK) {
        if (GridViewHost* host = GridViewHost::Get())
            host->OpenFile(choice.path);
        else
            plat::OpenUrl(choice.path);
    }
    return true;
}

// Prints the table in landscape and returns the number of pages, or 0 without a printer or when
// painting cannot start. The unit lays out in screen-sized units and the painter scales them up to
// the device.
int CGridView::PrintTo(QPrinter* printer)
{
    if (!printer)
        return 0;
    printer->setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(printer))
        return 0;
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    // A logical page as high as the screen, as wide as the printer's aspect.
    const int logicalHeight = std::max(1, height() > 0 ? height() : 768);
    // With a height of 800 and a printable area of 7000 by 4950, the width is 800 * 7000 / 4950 =
    // 1131, and both axes scale by about 6.19. The max calls prevent a division by zero.
    const int logicalWidth = std::max(1, logicalHeight * page.width() / std::max(1, page.height()));
    painter.scale(static_cast<double>(page.width()) / logicalWidth, static_cast<double>(page.height()) / logicalHeight);
    int pages = 0;
    {
        CDC dc(&painter);
        pages = m_grid->PreparePrintLayout(&dc, logicalWidth, logicalHeight);
        for (int p = 1; p <= pages; ++p) {
            // painter.begin has already opened the first page.
            if (p > 1)
                printer->newPage();
            CGdiResourceSet& gdi = GdiResources();
            CFont* old = gdi.IsBuilt() ? gdi.SelectFont(&dc, 0) : nullptr;
            m_grid->PrintPage(&dc, p);
            if (old)
                gdi.RestoreFont(&dc, old);
        }
    }
    painter.end();
    return pages;
}

// Handles the menu commands that need the window, a dialog or the host, and passes the rest to the
// unit. Most branches return; 7100 resets the view's own state and then goes on to the unit as
// well.
void CGridView::OnCommand(UINT id)
{
    CHqGridUnit& g = *m_grid;
    if (id >= 33644 && id <= 33648) {
        // Five commands toggle rows 0 to 4: 33646 is row 2.
        const int row = static_cast<int>(id) - 33644;
        const int before = g.StatisticRowCount();
        // Quotes are refreshed when a row was added, not when one was hidden, as a newly shown row
        // needs current figures.
        g.ShowStatisticRow(row, !g.StatisticRowShown(row));
        if (g.StatisticRowCount() > before)
            RefreshAllQuotesIfDue(600);
        g.nav.repaintKind = 2;
        g.ProcessMsg(UM_PAINT, 0, 0);
        return;
    }
    if (id == 33649) {
        GridViewHost* host = GridViewHost::Get();
        if (host && host->RunStatSettingsDialog(GetSafeHwnd()) == IDOK) {
            g.nav.repaintKind = 2;
            g.ProcessMsg(UM_PAINT, 0, 0);
        }
        return;
    }
    if (id == 33233) {
        if (g.layoutKind == 8) {
            AppMessageBox(GetSafeHwnd(), "当前画面不支持导出!", MB_ICONINFORMATION);
            return;
        }
        std::string title;
        g.GetTitle(&title);
        GridExportChoice choice;
        GridViewHost* host = GridViewHost::Get();
        if (host && host->RunExportDialog(GetSafeHwnd(), title, &choice) == IDOK)
            Export(choice);
        return;
    }
    if (id == 6001 || id == 6002) {
        const int key = id == 6001 ? 0x21 : 0x22;
        // Repeats a key press and its release: the first moves the page, the second asks for the
        // data, and is skipped while link 0 is down.
        g.OnKeyDown(key, 1, 0);
        if (HostLink(0) && HostLink(0)->IsConnected())
            g.OnPageKey(key, 1, 0);
        return;
    }
    if (id >= 33670 && id <= 33680) {
        CStockDataStore* store = StockStore();
        const int16_t number = g.GetCurrentStock();
        StockRecord* s = store && number >= 0 ? store->GetStock(number) : nullptr;
        if (!s)
            return;
        // The ids give marks 0 to 10. Mark 7 carries a text, which is asked for first, so
        // cancelling leaves the stock's mark unchanged.
        const int mark = static_cast<int>(id) - 33670;
        if (mark == 7) {
            std::string text;
            if (!ViewDialogs::Get() || ViewDialogs::Get()->RunMarkText(GetSafeHwnd(), &text) != IDOK)
                return;
            SetStockMarkText(s, text.c_str());
        }
        SetStockMark(s, mark);
        g.nav.repaintKind = 2;
        g.ProcessMsg(UM_PAINT, 0, 0);
        return;
    }
    if (id == 57607 || id == 57608 || id == 57609) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Landscape);
        if (id == 57609) {
            QPrintPreviewDialog preview(&printer, this);
            // The preview asks for the pages while exec runs, and again when the user changes the
            // page setup, so PrintTo must be repeatable. The printer lives on this stack frame
            // until exec returns.
            QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(p); });
            preview.exec();
            return;
        }
        // 57607 asks for a printer first; 57608 skips the dialog and prints on the default one.
        if (id == 57607) {
            QPrintDialog ask(&printer, this);
            if (ask.exec() != QDialog::Accepted)
                return;
        }
        PrintTo(&printer);
        return;
    }
    if (id == 7100) {
        captionText.clear();
        textMode = 0;
    }
    g.ProcessMsg(UM_COMMAND, id, 0);
}

// Tries three routes in turn: a visible character may open the keyboard genie, a few characters go
// to the unit as text, and the remaining known keys go to OnKeyDown. A letter the genie does not
// take still reaches OnKeyDown as a key code.
void CGridView::keyPressEvent(QKeyEvent* e)
{
    const QString text = e->text();
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (!ctrl && text.size() == 1 && text[0].unicode() > 0x20 && text[0].unicode() < 0x7F) {
        const WPARAM ch = text[0].unicode();
        // genieBusy is handed over by address and tested here, so typing while it is set does not
        // open a second one.
        if (!genieBusy && OpenKeyboardGenieOnKey(WM_CHAR, ch, GetSafeHwnd(), &genieBusy))
            return;
        if (ch == '*' || ch == '-' || ch == '[' || ch == ']') {
            m_grid->ProcessMsg(UM_CHAR, static_cast<uint32_t>(ch), 0);
            return;
        }
    }
    // The range test above leaves out Tab and Space, so they are sent as characters here and do
    // not reach OnKeyDown.
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Space) {
        m_grid->ProcessMsg(UM_CHAR, e->key() == Qt::Key_Tab ? '\t' : ' ', 0);
        return;
    }
    if (const WPARAM vk = GridVirtualKey(e))
        m_grid->OnKeyDown(static_cast<int>(vk), 1, GridKeyFlags(e));
}

void CGridView::keyReleaseEvent(QKeyEvent* e)
{
    // While a key is held, OnKeyDown may run many times; the step that fetches data waits for the
    // real release, so a long scroll does not send a request per repeat.
    if (e->isAutoRepeat())
        return;
    if (const WPARAM vk = GridVirtualKey(e))
        m_grid->OnPageKey(static_cast<int>(vk), 1, GridKeyFlags(e));
}

// Stops Qt from using Tab to move the focus, so that it arrives in keyPressEvent.
bool CGridView::focusNextPrevChild(bool) { return false; }

// Serves as a signal that data has arrived: the body is not read here, and the unit gets the
// latest tag and the link, where anything but 1 counts as 0.
void CGridView::OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length)
{
    (void)header;
    (void)body;
    (void)length;
    m_grid->ReplyDispatch(requestTag, link == 1 ? 1 : 0);
}

LRESULT CGridView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    CHqGridUnit& g = *m_grid;
    switch (message) {
    case WM_SIZE:
        Relayout();
        return 0;
    case WM_TIMER:
        // The timers keep running in every grid view, but a view in the background ignores them.
        if (IsActive())
            g.ProcessMsg(UM_TIMER, static_cast<uint32_t>(wParam), 0);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP:
        if (InGridArea(lParam)) {
            const uint32_t unit = message == WM_LBUTTONDOWN ? 513 : message == WM_LBUTTONUP ? 514
                                  : message == WM_LBUTTONDBLCLK ? 515 : 517;
            g.ProcessMsg(unit, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        }
        return 0;
    case WM_MOUSEMOVE:
        if (ViewHost* host = ViewHost::Get())
            host->RelayTipEvent(GetSafeHwnd(), message, wParam, lParam);
        // Sent without the area test, unlike the buttons, so the unit also hears of the pointer
        // outside its area.
        g.ProcessMsg(512, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        return 0;
    case WM_MOUSEWHEEL: {
        // One page per notch; the data comes on the key-up step.
        const int key = (wParam & 0x80000000u) ? 0x22 : 0x21;
        g.OnKeyDown(key, 1, 0);
        g.OnPageKey(key, 1, 0);
        return 0;
    }
    case kGvLeaveGroup:
        captionText.clear();
        textMode = 0;
        if (m_strip)
            m_strip->SetCurSel(0);
        return 0;
    case kGvCaption: {
        std::string title;
        g.GetTitle(&title);
        ViewRegistry().SetViewTitle(title.c_str(), this);
        caption = "行情图-" + title;
        // ConvertText has to come before the decoding as code page 950; the registry gets the
        // title unconverted.
        const QString shown = plat::DecodeText(950, ConvertText(caption.c_str()), -1);
        if (QMdiSubWindow* sub = plat::FrameOf(this))
            sub->setWindowTitle(shown);
        setWindowTitle(shown);
        return 0;
    }
    case WM_COMMAND:
        OnCommand(static_cast<UINT>(LOWORD(wParam)));
        return 0;
    case 2129:
    case 2130:
    case 2139:
    case 2228:
    case 2229:
    case 2260:
        g.ProcessMsg(message, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        return 0;
    case 2132:
        // The unit must have its new rectangle before it handles this message.
        Relayout();
        g.ProcessMsg(message, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        return 0;
    case kGvReload:
        if (BlocksChangedFlag()) {
            // Cleared before the reload, so that several posted messages lead to one reload per
            // change.
            BlocksChangedFlag() = 0;
            g.ProcessMsg(kGvReload, 0, 0);
        }
        return 0;
    case 6041:
        g.BuildTabs(0);
        g.ArrangeBars(nullptr);
        return 0;
    case 9001:
        g.ProcessMsg(message, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        return 0;
    default: return plat::WndWidget::OnMessage(message, wParam, lParam);
    }
}

// Opens a view, or returns false with nothing left behind. When placeInFrame refuses, the view is
// deleted here, so the callback must not keep or delete it. The first list is loaded last, once
// the view is in its frame.
bool OpenGridView(const std::function<bool(QWidget* view)>& placeInFrame)
{
    auto* view = new CGridView;
    if (view->OnCreate() != 0) {
        delete view;
        return false;
    }
    if (placeInFrame && !placeInFrame(view)) {
        delete view;
        return false;
    }
    view->OnInitialUpdate();
    return true;
}
