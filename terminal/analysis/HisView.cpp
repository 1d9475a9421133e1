/*
 * Hosts four report tables in one chart-area view and shows one of them at a time. OpenHisView
 * runs the required order: OnCreate builds the tables, the frame takes the view, and
 * OnInitialUpdate registers it and fills the first table through SwitchReport. Keys, menu ids and
 * posted messages mostly end in OnCommand, which changes a table and asks for a repaint. Tables 1
 * to 3 list securities and take the category in m_kind and m_block, while table 0 lists sectors
 * and has a sector kind of its own. The category is saved when the view closes.
 */
#include "terminal/analysis/HisView.h"

#include "terminal/analysis/AnalysisKeys.h"
#include "terminal/charts/views/ChartShell.h"
#include "shared/controls/skin/SkinScrollBar.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/ColorScheme.h"
#include "shared/files/FileHelpers.h"
#include "terminal/view/GenieKeys.h"
#include "terminal/view/Navigator.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/link/HqLink.h"
#include "terminal/lists/GridView.h"
#include "terminal/lists/SwitchBar.h"

#include "platform/desktop/OpenUrl.h"
#include "platform/wnd/Messages.h"
#include "shared/ui/AppMessageBox.h"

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

constexpr UINT kHisToolBarSet = 5137;
constexpr UINT kHisBlocksOf = 6040;
constexpr UINT kHisCategoryMsg = 2228, kHisReportMsg = 2229, kHisBlockMsg = 9001;
constexpr UINT kHisFirstKindCmd = 32845;

// Record fields have a fixed width and may fill it without a terminator, so the length is bounded
// by the field size.
std::string HisField(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

} // namespace

HisViewStart& HisViewStartValues()
{
    // One instance shared by the whole program: the constructor takes the report and interval kind
    // from it, and OnDestroy leaves the last category in it.
    static HisViewStart s;
    return s;
}

// Turns the saved category into one that still exists. A kind of 0 or more wins and the saved
// block is dropped; kind -1 means a block, whose number carries its family in the hundreds: user
// blocks below 100, two fixed families from 100 and 200, concepts from 300, combinations from 400.
// A saved block 350 with 20 concepts left becomes 319, the last one.
void HisFirstCategory(int savedKind, int savedBlock, int users, int concepts, int combinations, int* kindOut,
                      int* blockOut)
{
    int kind = std::clamp(savedKind, -1, 18);
    int block = -1;
    if (kind == -1) {
        block = std::max(savedBlock, 0);
        int family = -1; // entries of the block's family; -1 a fixed family
        if (block >= 400) {
            block = std::min(block, 399 + combinations);
            family = combinations;
        } else if (block >= 300) {
            block = std::min(block, 299 + concepts);
            family = concepts;
        } else if (block >= 200) {
            block = std::min(block, 251);
        } else if (block >= 100) {
            block = std::min(block, 131);
        } else {
            block = std::min(block, users - 1);
            family = users;
        }
        // An emptied family has no last block to fall back on (with no concepts the clamp above
        // gives 299), so kind 14 is used instead. The fixed families keep -1 and never come here.
        if (family == 0) {
            kind = 14;
            block = -1;
        }
    }
    if (kindOut)
        *kindOut = kind;
    if (blockOut)
        *blockOut = block;
}

CHisView::CHisView(QWidget* parent) : plat::WndWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    const HisViewStart& start = HisViewStartValues();
    m_report = std::clamp(start.report, 0, 3);
    m_intervalKind = std::clamp(start.intervalKind, 0, 3);
    const UserSettingsRecord& us = UserSettings();
    // The list sizes are read now, because blocks may have been removed since the category was
    // saved.
    HisFirstCategory(us.FirstHisGPType, us.FirstHisBlockFlag, static_cast<int>(UserBlockList().size()),
                     SpecialBlocks().count, ConceptBlocks().count, &m_kind, &m_block);
}

CHisView::~CHisView()
{
    // Saves the category if no earlier OnDestroy did; m_closing makes a second call do nothing.
    OnDestroy();
    ViewRegistry().RemoveView(this);
}

HWND CHisView::GetFrameWindow() const
{
    return plat::FrameWindowOf(this, GetViewWindow());
}

void CHisView::ActivateFrame(int nCmdShow)
{
    (void)nCmdShow;
    plat::ActivateFrameOf(this);
    OnActivateView(true);
}

int CHisView::GetStockList(int16_t* out, int max)
{
    if (!out || max <= 0 || m_report == 0 || !Shown())
        return 0;
    // GetRowSecurities takes no limit, so it gets a buffer for the largest table and the result is
    // cut afterwards: 300 rows with a max of 100 return 100.
    std::vector<int16_t> all(CGridUnit::kMaxRows);
    const int n = GetRowSecurities(all.data());
    const int copied = std::min(n, max);
    std::copy(all.begin(), all.begin() + copied, out);
    return copied;
}

CDC* CHisView::AcquireUnitDC() { return m_unitSurface.Acquire(); }

void CHisView::ReleaseUnitDC(CDC* dc)
{
    if (m_unitSurface.Release(dc))
        update();
}

CReportUnit* CHisView::Table(int report) const
{
    switch (report) {
    case 0: return m_rm.get();
    case 1: return m_zb.get();
    case 2: return m_qr.get();
    case 3: return m_qj.get();
    default: return nullptr;
    }
}

// Chooses the table to draw. Until the new one has been filled or refreshed once, the previous
// table stays on screen instead of an empty one. On the opening switch the previous and the shown
// report are the same, so this changes nothing.
CReportUnit* CHisView::Painted() const
{
    CReportUnit* t = Shown();
    if (t && t->fills == 0 && t->refreshes == 0 && m_previous >= 0 && Table(m_previous))
        return Table(m_previous);
    return t;
}

HWND CHisView::MainWindow() const
{
    if (ReportViewHost* host = ReportViewHost::Get())
        return host->MainWindow();
    return HostMainWindow();
}

int CHisView::OnCreate()
{
    UnitCreateInfo info;
    info.ownerView = this;
    m_rm = std::make_unique<CRmReport>(&info);
    m_zb = std::make_unique<CZbReport>(&info);
    m_qr = std::make_unique<CQrReport>(&info);
    m_qj = std::make_unique<CQjReport>(&info);
    // The tables start with no size; Relayout places them later. A failure returns -1, on which
    // OpenHisView deletes the view.
    for (int r = 0; r < 4; ++r)
        if (!Table(r)->Create(this, 0, 0, 0, 0, 0, 0))
            return -1;
    // The setting is in seconds and is held between 4 and 600, so a stored 0 gives 4000 ms. The
    // timer runs all the time, and m_autoPage decides in WM_TIMER whether a page is turned.
    SetTimer(kTimerPage, static_cast<UINT>(std::clamp(UserSettings().AutoPageTime, 4, 600) * 1000));
    SetTimer(kTimerRefresh, 20000);
    return 0;
}

void CHisView::OnInitialUpdate()
{
    AddSiteMenuItem();
    ViewRegistry().AddView("报表分析", this);
    for (int r = 0; r < 4; ++r)
        Table(r)->ApplyColors();
    // Goes through SwitchReport even though the report is already set, because that is where a
    // table gets its first fill.
    SwitchReport(m_report, m_intervalKind);
    UpdateCornerTip();
}

void CHisView::UpdateCornerTip()
{
    ViewHost* host = ViewHost::Get();
    if (!host || !Shown())
        return;
    const RECT corner = Shown()->GetCornerRect();
    host->AddTipTool(this, "Pick the money", &corner, 206);
}

void CHisView::OnActivateView(bool activate)
{
    ViewRegistry().SetActiveView(activate ? TRUE : FALSE, this);
    // The main window is told which tool bar belongs to the report: report 2 sends 7. A view that
    // is closing no longer sends this.
    if (activate && !m_closing && MainWindow())
        SendMessage(MainWindow(), kHisToolBarSet, static_cast<WPARAM>(m_report + 5), 0);
}

void CHisView::OnDestroy()
{
    if (m_closing)
        return;
    HisViewStartValues().savedKind = m_kind;
    HisViewStartValues().savedBlock = m_block;
    UserSettings().FirstHisGPType = m_kind;
    UserSettings().FirstHisBlockFlag = m_block;
    m_closing = true;
}

void CHisView::Relayout()
{
    const RECT area{0, 0, width(), height()};
    for (int r = 0; r < 4; ++r) {
        CReportUnit* t = Table(r);
        // The tables do not exist before OnCreate, and a resize must survive that.
        if (!t)
            continue;
        if (r == m_report) {
            // The size travels in one number, height in the high word and width in the low: 800 x
            // 600 is 600 << 16 | 800.
            t->ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(height() << 16 | width()));
            t->SetArea(area, 0);
            t->HideSwitchBar();
        } else {
            t->HideSwitchBar();
            // The scroll bars are widgets of their own, so those of the tables not shown are
            // shrunk to nothing; otherwise they could lie over the current table.
            if (t->HorizontalBar())
                t->HorizontalBar()->setGeometry(0, 0, 0, 0);
            if (t->VerticalBar())
                t->VerticalBar()->setGeometry(0, 0, 0, 0);
        }
    }
    Invalidate();
    update();
}

void CHisView::showEvent(QShowEvent* e)
{
    plat::WndWidget::showEvent(e);
    // A later show must not install a second watcher; if installing failed, the next show tries
    // again.
    if (m_watching)
        return;
    // The MDI area tells of the activation of the view's frame.
    m_watching = plat::WatchFrameActivation(this, [this](bool mine) {
        // Acts just when the registry disagrees with the frame, so repeated notices do not set the
        // tool bar again.
        if (mine != (ViewRegistry().m_currentView == this))
            OnActivateView(mine);
    });
}

void CHisView::resizeEvent(QResizeEvent* e)
{
    plat::WndWidget::resizeEvent(e);
    Relayout();
}

void CHisView::OnPaint(CDC* dc)
{
    if (ViewHost* host = ViewHost::Get())
        host->RemoveTipRects(GetSafeHwnd());
    // The background comes first, so the view is still cleared when there is no table to draw.
    dc->FillSolidRect(0, 0, width(), height(), SchemeColour(0));
    CReportUnit* t = Painted();
    if (!t)
        return;
    m_unitSurface.BeginPaint(dc);
    if (t != Shown()) {
        // The previous table, over the whole view, until the new one is filled.
        t->ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(height() << 16 | width()));
        t->SetAreaRect(RECT{0, 0, width(), height()});
    }
    t->ProcessMsg(UM_PAINT, 0, 0);
    m_unitSurface.EndPaint();
}

// Makes a table the shown one. Its first showing loads the category or sector kind; later ones
// keep its rows and renew just the title, except that table 3 also takes a changed interval kind.
// A report outside 0 to 3, or a table not yet built, is ignored.
void CHisView::SwitchReport(int report, int intervalKind)
{
    if (report < 0 || report > 3 || !Table(report))
        return;
    // Remembered for Painted, which draws this table until the new one has its rows.
    m_previous = m_report;
    m_report = report;
    // Placed before it is filled, so that the table already has its area when the rows arrive.
    Relayout();
    CReportUnit* t = Shown();
    const bool first = !filledOnce[report];
    filledOnce[report] = true;
    switch (report) {
    case 0:
        if (first)
            m_rm->SetSectorKind(std::clamp(UserSettings().CurBlockFlag, 0, 5));
        else
            m_rm->RefreshTitle();
        break;
    case 1:
    case 2:
        if (first)
            t->SetCategory(m_block, m_kind);
        else
            t->RefreshTitle();
        break;
    case 3:
        // The interval kind is set ahead of the category on the first fill. Afterwards a different
        // kind needs SetKind alone, since the table already has its category.
        if (first) {
            m_intervalKind = intervalKind;
            m_qj->SetKind(intervalKind);
            t->SetCategory(m_block, m_kind);
        } else if (intervalKind == m_intervalKind) {
            t->RefreshTitle();
        } else {
            m_intervalKind = intervalKind;
            m_qj->SetKind(intervalKind);
        }
        break;
    default: break;
    }
    update();
}

// The two values exclude each other in the callers here: a kind goes with block -1, a block with
// kind -1. With table 0 in front they are just remembered, for the first fill of the other tables.
void CHisView::SetViewCategory(int kind, int block)
{
    m_kind = kind;
    m_block = block;
    ApplyCategoryToShown();
}

void CHisView::ApplyCategoryToShown()
{
    // SetCategory takes the block first and the kind second, the reverse of SetViewCategory.
    if (m_report >= 1 && m_report <= 3)
        Shown()->SetCategory(m_block, m_kind);
    update();
}

void CHisView::StepCategory(bool forward)
{
    int kind;
    // Steps around the kinds 0 to 17: 17 goes forward to 0, and 0 goes back to 17. From a block,
    // either direction starts at kind 0.
    if (m_kind == -1)
        kind = 0;
    else if (forward)
        kind = (m_kind + 1) % 18;
    else
        kind = m_kind == 0 ? 17 : m_kind - 1;
    OnCommand(kHisFirstKindCmd + static_cast<UINT>(kind));
}

int CHisView::GetCurrentSecurity() const
{
    // The rows of table 0 are sectors, so there is no security to name; callers treat -1 as
    // nothing selected.
    if (m_report == 0 || !Shown())
        return -1;
    return Shown()->GetCurrentStock();
}

int CHisView::GetRowSecurities(int16_t* out) const
{
    // The caller's buffer must hold CGridUnit::kMaxRows numbers, as no limit is passed on.
    if (m_report == 0 || !Shown() || !out)
        return 0;
    return Shown()->CopyRows(out);
}

int CHisView::SelectSecurity(const char* code, int market)
{
    if (m_report == 0 || !Shown())
        return 0;
    const int found = Shown()->SelectSecurity(code, market);
    update();
    return found;
}

void CHisView::OpenCurrentChart(int flag)
{
    const int number = GetCurrentSecurity();
    CStockDataStore* store = StockStore();
    // The number can be -1 or have no record, and both end here without opening anything.
    const StockRecord* r = store && number >= 0 ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
    if (!r)
        return;
    std::vector<int16_t> list(CGridUnit::kMaxRows);
    const int count = GetRowSecurities(list.data());
    const int position = Shown()->nav.currentRow;
    // Flag 0 gives the chart the table's rows in their present order, with the current row as
    // position; other flags open the security without a list.
    if (flag == 0)
        OpenStockChartWithList(HisField(r->code, sizeof r->code).c_str(), r->market, list.data(), count, position,
                               nullptr);
    else
        OpenStockChart(HisField(r->code, sizeof r->code).c_str(), r->market, 1);
}

bool CHisView::IsCommandEnabled(UINT id) const
{
    switch (id) {
    // The indicator count stays between 1 and 4; OnCommand tests the same limits again, as a
    // command can also arrive by message.
    case 33080: return ReportIndicators().count < 4;
    case 33650: return ReportIndicators().count > 1;
    case 7010:
    case 32795:
    case 32796: return m_report >= 1 && m_report <= 3;
    default: return true;
    }
}

// Returns 1 or 0 for an item that can carry a check and -1 for an id that has none.
int CHisView::IsCommandChecked(UINT id) const
{
    if (id == 33199)
        return m_report == 3 ? 1 : 0;
    if (id >= 33167 && id <= 33172)
        return m_rm && m_rm->SectorKind() == static_cast<int>(id - 33167) ? 1 : 0;
    if (id == 115)
        return m_autoPage ? 1 : 0;
    if (id >= 33671 && id <= 33680) {
        CStockDataStore* store = StockStore();
        const int n = GetCurrentSecurity();
        const StockRecord* r = store && n >= 0 ? store->GetStock(static_cast<int16_t>(n)) : nullptr;
        // Ids 33671 to 33680 stand for the marks 1 to 10, so 33673 is checked when the record's
        // mark is 3.
        return r && r->mark == static_cast<int>(id - 33670) ? 1 : 0;
    }
    return -1;
}

// Handles menu, key and message commands, with the id ranges before the single ids. True means the
// id is dealt with, even if nothing could be done; false lets OnMessage pass it to the base class.
bool CHisView::OnCommand(UINT id)
{
    if (id >= kCmdFirstReport && id <= kCmdFirstReport + 6) {
        const int n = static_cast<int>(id - kCmdFirstReport);
        // The first three ids are tables 0 to 2 and the last four are table 3 with interval kinds
        // 0 to 3: offset 5 gives table 3 with kind 2.
        SwitchReport(std::min(n, 3), n >= 3 ? n - 3 : m_intervalKind);
        if (MainWindow())
            SendMessage(MainWindow(), kHisToolBarSet, static_cast<WPARAM>(m_report + 5), 0);
        UpdateCornerTip();
        return true;
    }
    if (id >= kHisFirstKindCmd && id <= kHisFirstKindCmd + 17) {
        SetViewCategory(static_cast<int>(id - kHisFirstKindCmd), -1);
        return true;
    }
    struct BlockRange {
        UINT first, last;
        int offset;
    };
    // Each offset moves a menu range onto the block numbers that HisFirstCategory knows: 33896
    // becomes 0, 9123 becomes 100, 9201 becomes 200, 33796 becomes 300 and 33696 becomes 400.
    static const BlockRange kBlockRanges[5] = {
        {33896, 33995, -33896}, {9123, 9154, -9023}, {9201, 9252, -9001}, {33796, 33895, -33496}, {33696, 33795, -33296},
    };
    for (const BlockRange& b : kBlockRanges)
        if (id >= b.first && id <= b.last) {
            SetViewCategory(-1, static_cast<int>(id) + b.offset);
            return true;
        }
    if (id >= 33167 && id <= 33172) {
        m_rm->SetSectorKind(static_cast<int>(id - 33167));
        // The bar does not follow SetSectorKind here, so its selection is set to the same index.
        if (m_rm->SwitchBar())
            m_rm->SwitchBar()->SetCurSel(static_cast<int>(id - 33167));
        update();
        return true;
    }
    const HWND self = GetSafeHwnd();
    ReportViewHost* host = ReportViewHost::Get();
    CStockDataStore* store = StockStore();
    const int current = GetCurrentSecurity();
    // Null without a store, a current row or a record; the mark commands below test it first.
    StockRecord* currentRecord = store && current >= 0 ? store->GetStock(static_cast<int16_t>(current)) : nullptr;
    switch (id) {
    case 33199: return true;
    case 33066: StepCategory(true); return true;
    case 33069: {
        // The dialog works on a pair of dates, but this table shows a single day, so just the
        // first one is used.
        int first = m_zb->Day(), last = m_zb->Day();
        if (host && host->RunDateDialog(self, 0, &first, &last) == IDOK)
            m_zb->SetDay(first);
        update();
        return true;
    }
    case 33070: m_zb->StepDay(1); update(); return true;
    case 33071: m_zb->StepDay(2); update(); return true;
    case 33072: {
        if (m_report != 3)
            return true;
        int first = m_qj->StartDate(), last = m_qj->EndDate();
        if (host && host->RunDateDialog(self, 1, &first, &last) == IDOK)
            m_qj->SetInterval(first, last);
        update();
        return true;
    }
    case 33073: {
        if (m_report != 0)
            return true;
        int first = m_rm->StartDate(), last = m_rm->EndDate();
        if (host && host->RunDateDialog(self, 1, &first, &last) == IDOK)
            m_rm->SetInterval(first, last);
        update();
        return true;
    }
    case 33074:
        // Both ends get the table data's own date, which narrows the interval to that one day.
        if (m_report == 0)
            m_rm->SetInterval(TableState().dataDate, TableState().dataDate);
        update();
        return true;
    case 33075:
        if (host && host->RunIntervalDaysDialog(self) == IDOK)
            m_qr->Recalculate();
        update();
        return true;
    case 33076:
        m_qr->SetBenchmarkFromRow();
        update();
        return true;
    case 33077: {
        // Starts at -1, so a dialog accepted without a pick leaves the benchmark as it is.
        int16_t number = -1;
        if (host && host->PickSecurity(self, &number) == IDOK && number >= 0)
            m_qr->SetBenchmark(number);
        update();
        return true;
    }
    case 33078: {
        RankIndicators& ri = ReportIndicators();
        // Opens the last indicator: with 3 in use that is slot 2. The clamp keeps the slot within
        // 0 to 3 even for an empty list.
        ri.editing = std::clamp(ri.count - 1, 0, 3);
        if (host && host->RunIndicatorDialog(self, ri.editing) == IDOK)
            m_zb->Rebuild();
        update();
        return true;
    }
    case 33080: {
        RankIndicators& ri = ReportIndicators();
        if (ri.count >= 4)
            return true;
        // Edits the free slot behind the last one. The count grows after IDOK and not before, so a
        // cancelled dialog adds no indicator: with 2 in use, slot 2 is edited and the count then
        // becomes 3.
        ri.editing = ri.count;
        if (host && host->RunIndicatorDialog(self, ri.editing) == IDOK) {
            ++ri.count;
            m_zb->Rebuild();
        }
        update();
        return true;
    }
    case 33650: {
        RankIndicators& ri = ReportIndicators();
        if (ri.count <= 1)
            return true;
        --ri.count;
        m_zb->Rebuild();
        update();
        return true;
    }
    case 33079: {
        int block = 0;
        if (m_rm->CurrentSectorBlock(&block))
            if (CTerminalView* grid = GetViewByKind("Grid"))
                SendMessage(grid->GetViewWindow(), kHisBlockMsg, static_cast<WPARAM>(static_cast<intptr_t>(block)), 0);
        return true;
    }
    case 115:
        // Turning the automatic paging on asks for confirmation; turning it off does not.
        if (!m_autoPage && !ConfirmAutoPageTurn(self))
            return true;
        m_autoPage = !m_autoPage;
        return true;
    case 32792: OpenCurrentChart(0); return true;
    case 32793: OpenCurrentChart(1); return true;
    case 559:
        if (current >= 0 && MainWindow())
            SendMessage(MainWindow(), kHisBlocksOf, static_cast<WPARAM>(current), 0);
        return true;
    case 32795:
        if (current >= 0)
            AddStockToBlockDialog(static_cast<int16_t>(current), 1);
        update();
        return true;
    case 32796:
        if (current >= 0)
            AddStockToFavourites(static_cast<int16_t>(current), 1);
        update();
        return true;
    case 32797:
        if (current >= 0)
            ShowStockBlocksDialog(static_cast<int16_t>(current), 1);
        update();
        return true;
    case 33670:
        if (currentRecord)
            SetStockMark(currentRecord, 0);
        update();
        return true;
    case 7010:
        // The batch dialog over the rows on screen; the report's rows are
        // no block of the user's, so it offers no removal.
        if (CReportUnit* t = Shown(); t && BlockDialogs::Get()) {
            std::vector<int16_t> onScreen;
            // Stops at the last row when the page is not full: from row 20 with 30 visible and 40
            // in all, rows 20 to 39 are taken.
            const int end = std::min(t->nav.rowCount, t->nav.topRow + std::max(t->nav.visibleRows, 0));
            for (int i = std::max(t->nav.topRow, 0); i < end; ++i)
                if (t->rows[i] >= 0)
                    onScreen.push_back(t->rows[i]);
            BlockDialogs::Get()->RunBatchDialog(onScreen.data(), static_cast<int>(onScreen.size()), m_kind, m_block, 1);
            update();
        }
        return true;
    case 33233: OnExportCommand(); return true;
    case 57607:
    case 57609: {
        QPrinter printer;
        printer.setPageOrientation(QPageLayout::Landscape);
        QPrintDialog dlg(&printer, this);
        // The warning about a dark background comes first; if the user declines, the printer
        // dialog does not open.
        if (PreparePrinting() && dlg.exec() == QDialog::Accepted)
            PrintTo(&printer);
        return true;
    }
    case 57608: {
        if (!PreparePrinting())
            return true;
        QPrintPreviewDialog preview(this);
        // The preview can ask for its pages more than once, and PrintTo takes a new picture of the
        // view each time.
        connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(p); });
        preview.exec();
        return true;
    }
    default: break;
    }
    if (id >= 33671 && id <= 33680) {
        if (!currentRecord)
            return true;
        // This id has a dialog for the mark's text, run by the host; the other ids of the range
        // set the mark directly.
        if (id == 33677) {
            if (host)
                host->RunMarkTextDialog(self, static_cast<int16_t>(current));
        } else {
            SetStockMark(currentRecord, static_cast<int>(id - 33670));
        }
        update();
        return true;
    }
    return false;
}

bool CHisView::Export(const GridExportChoice& choice)
{
    CReportUnit* t = Shown();
    if (!t || choice.path.empty())
        return false;
    // Format 2 saves a picture of the view; other formats are written by the table from its rows.
    if (choice.format == 2) {
        Invalidate();
        QImage image = grab().toImage().convertToFormat(QImage::Format_RGB32);
        {
            CDC dc(&image);
            dc.Draw3dRect(0, 0, image.width(), image.height(), SchemeColour(4), SchemeColour(4));
        }
        return SaveBitmapToBmpFile(image, choice.path.c_str()) != 0;
    }
    // Set on each export, so the scope chosen last time does not carry over.
    t->exportAllRows = choice.scope == 1 ? 1 : 0;
    return t->ExportToFile(choice.path, choice.format);
}

void CHisView::OnExportCommand()
{
    GridExportChoice choice;
    GridViewHost* lists = GridViewHost::Get();
    if (!lists || lists->RunExportDialog(GetSafeHwnd(), "报表分析", &choice) != IDOK)
        return;
    // Asked only after a written file.
    if (!Export(choice))
        return;
    if (AppMessageBox(GetSafeHwnd(), "导出成功,是否打开此文件?", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // Without a report host, the file is handed to the desktop to open.
    if (ReportViewHost* host = ReportViewHost::Get())
        host->OpenFile(choice.path);
    else
        plat::OpenUrl(choice.path);
}

bool CHisView::PreparePrinting()
{
    const COLORREF bg = SchemeColour(0);
    const int r = bg & 0xFF, g = (bg >> 8) & 0xFF, b = (bg >> 16) & 0xFF;
    // Dark means that all three channels are below 100: black asks, while a pure blue of 160 does
    // not. Just a refusal by the user returns false.
    if (r < 100 && g < 100 && b < 100 &&
        AppMessageBox(GetSafeHwnd(), "背景太暗,建议将系统背景色调节白底再打印,要强制打印吗?", MB_OKCANCEL | MB_ICONQUESTION) !=
            IDOK)
        return false;
    return true;
}

int CHisView::PrintTo(QPrinter* printer)
{
    if (!printer)
        return 0;
    // Has to precede begin, because the page layout cannot be changed while a painter is active on
    // the printer.
    printer->setPageOrientation(QPageLayout::Landscape);
    Invalidate();
    QImage image = grab().toImage().convertToFormat(QImage::Format_RGB32);
    {
        CDC dc(&image);
        dc.Draw3dRect(0, 0, image.width(), image.height(), SchemeColour(4), SchemeColour(4));
    }
    QPainter p;
    if (!p.begin(printer))
        return 0;
    const QRect page = p.viewport();
    // The picture is stretched to the page's printable area, without keeping its proportions.
    p.drawImage(page, image);
    p.end();
    return 1;
}

void CHisView::OnLButtonDown(int x, int y)
{
    if (CReportUnit* t = Shown()) {
        t->ProcessMsg(513, 0, static_cast<uint32_t>(x | y << 16));
        if (m_report >= 1) {
            // Keeps the number of the pressed row's security, which OnLButtonUp later looks up in
            // the store. A press on no row leaves the drag unarmed; table 0 never arms it.
            m_dragNumber = t->RowAtPoint(x, y);
            m_armed = m_dragNumber >= 0;
        }
    }
    update();
}

void CHisView::OnMouseMove(int x, int y)
{
    (void)x;
    (void)y;
    if (!m_armed || m_dragging)
        return;
    m_dragging = true;
    // With the mouse grabbed, the release reaches this view even when it happens over another one.
    grabMouse(Qt::DragMoveCursor);
}

// Brings the drag back to rest. The grab is released just if a drag had begun, since a mere press
// does not take the mouse.
void CHisView::EndDrag()
{
    if (m_dragging)
        releaseMouse();
    m_dragging = false;
    m_armed = false;
    unsetCursor();
}

void CHisView::OnLButtonUp(QPoint global)
{
    if (!m_dragging) {
        m_armed = false;
        return;
    }
    CStockDataStore* store = StockStore();
    const StockRecord* r = store ? store->GetStock(m_dragNumber) : nullptr;
    ReportViewHost* host = ReportViewHost::Get();
    CTerminalView* target = host ? host->ViewAt(global) : nullptr;
    // Ends the drag before the drop is judged, so the mouse is free on each of the exits below.
    // The record and the target were fetched first.
    EndDrag();
    // Letting go over this view itself does nothing, which also covers a click with a slight
    // movement.
    if (!r || !target || target == this)
        return;
    const std::string code = HisField(r->code, sizeof r->code);
    if (target->GetViewClass() == ViewClass::Txt) {
        target->TakeChosen(r, false);
    } else if (target->GetViewClass() == ViewClass::Com) {
        KeepShown(SecurityView::Chart, SecurityRef{code, r->market});
        target->ShowGiven(SecurityRef{code, r->market});
        if (target->FindInStockList(r->market, code.c_str()) == 0)
            target->SetStockList(nullptr, -1, -1, nullptr);
    }
}

bool CHisView::PreTranslateKey(int vk, bool ctrl, bool shift, int ch)
{
    // The keyboard genie is offered the character first, so the '-', '[' and ']' keys below work
    // just when it declines them. m_genieBusy keeps a further key from opening it while it is
    // busy.
    if (ch > 0 && !m_genieBusy && !ctrl && OpenKeyboardGenieOnKey(WM_CHAR, static_cast<WPARAM>(ch), GetSafeHwnd(), &m_genieBusy))
        return true;
    if (vk == kVkTab && !ctrl) {
        // Tab walks the tables 0, 1, 2, 3 and back to 0; table 3 is entered with interval kind 0.
        // While the window switcher is shown the key is swallowed.
        if (!IsWindowSwitcherShown())
            OnCommand(kCmdFirstReport + static_cast<UINT>((m_report + 1) % 4));
        return true;
    }
    if (ctrl && vk == 'Z') {
        // Posted, so that the key press is finished before the command and its dialog run.
        PostMessage(GetSafeHwnd(), WM_COMMAND, shift ? 32797 : 32795, 0);
        return true;
    }
    if (!ctrl && ch == '-') {
        OnCommand(115);
        return true;
    }
    if (!ctrl && (ch == '[' || ch == ']')) {
        StepCategory(ch == ']');
        return true;
    }
    if (vk == kVkReturn) {
        // A sector row opens its block in the grid, a security row its chart.
        if (m_report == 0)
            OnCommand(33079);
        else
            OpenCurrentChart(0);
        return true;
    }
    return false;
}

// Refusing the focus change keeps Qt from using Tab itself, so the key arrives in keyPressEvent.
bool CHisView::focusNextPrevChild(bool) { return false; }

void CHisView::keyPressEvent(QKeyEvent* e)
{
    const int vk = AnalysisVirtualKey(e);
    const QString text = e->text();
    // Just a single ASCII character counts; longer or other text gives 0, which matches none of
    // the character tests.
    const int ch = text.size() == 1 && text[0].unicode() < 128 ? text[0].unicode() : 0;
    const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
    const bool shift = (e->modifiers() & Qt::ShiftModifier) != 0;
    if (PreTranslateKey(vk, ctrl, shift, ch))
        return;
    // Keys that no command took move about in the table; a key without a code is dropped.
    if (vk && Shown()) {
        Shown()->ProcessMsg(UM_KEYDOWN, static_cast<uint32_t>(vk), 0);
        update();
    }
}

LRESULT CHisView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_COMMAND:
        if (OnCommand(LOWORD(wParam)))
            return 0;
        break;
    case kHisReportMsg:
        if (wParam >= 400 && wParam <= 406)
            OnCommand(kCmdFirstReport + static_cast<UINT>(wParam - 400));
        return 0;
    case kHisCategoryMsg: {
        const uint32_t w = static_cast<uint32_t>(wParam);
        // A value below 0x10000 is a kind. Otherwise the high word is the block family 1 to 5 and
        // the low word the entry in it: 0x00040005 is block 305. Higher families are ignored.
        if (w < 0x10000) {
            SetViewCategory(static_cast<int>(w & 0xFFFF), -1);
            return 0;
        }
        static const int kFamilyBase[6] = {-1, 0, 100, 200, 300, 400};
        const int family = static_cast<int>(w >> 16), low = static_cast<int>(w & 0xFFFF);
        if (family >= 1 && family <= 5)
            SetViewCategory(-1, kFamilyBase[family] + low);
        return 0;
    }
    case kHisBlockMsg: {
        // Reverses the sender's widening, so that -1 and -2 arrive as negative numbers and select
        // the kinds 15 and 14.
        const int w = static_cast<int>(static_cast<intptr_t>(wParam));
        if (m_report >= 1 && m_report <= 3) {
            if (w == -1)
                Shown()->SetCategory(-1, 15);
            else if (w == -2)
                Shown()->SetCategory(-1, 14);
            else
                Shown()->SetCategory(w, -1);
            update();
        }
        return 0;
    }
    case WM_TIMER:
        if (wParam == kTimerPage) {
            if (m_autoPage && m_report >= 1 && Shown()) {
                Shown()->AutoPage();
                update();
            }
            return 0;
        }
        if (wParam == kTimerRefresh) {
            CHqLink* link = HostLink(0);
            // The sector list is rebuilt just for the current view showing table 0 in its today
            // mode, with the link up and near trading time; otherwise the tick passes without
            // work.
            if (link && link->IsConnected() && ViewRegistry().m_currentView == this && m_report == 0 &&
                IsNearTradingTime() && m_rm->TodayMode())
                m_rm->BuildSectorList();
            return 0;
        }
        break;
    case 2129:
    case 2130:
        if (Shown())
            Shown()->ProcessMsg(message, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        update();
        return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(x, y); return 0;
    case WM_MOUSEMOVE: OnMouseMove(x, y); return 0;
    case WM_LBUTTONUP: OnLButtonUp(mapToGlobal(QPoint(x, y))); return 0;
    case WM_LBUTTONDBLCLK:
        // A double click on a row acts as Enter. In table 0, a point below the header that hits no
        // row still opens the current sector's block.
        if (Shown() && Shown()->RowAtPoint(x, y) >= 0)
            PreTranslateKey(kVkReturn, false, false, 0);
        else if (m_report == 0 && Shown() && y >= Shown()->nav.headerHeight)
            OnCommand(33079);
        return 0;
    case WM_RBUTTONUP:
        if (Shown())
            Shown()->ProcessMsg(517, 0, static_cast<uint32_t>(lParam));
        return 0;
    case WM_MOUSEWHEEL:
        if (Shown()) {
            // The high word is signed, and negative means towards the user. Each wheel message
            // counts as one arrow key press, whatever its distance.
            Shown()->ProcessMsg(UM_KEYDOWN, static_cast<short>(HIWORD(wParam)) < 0 ? kVkDown : kVkUp, 0);
            update();
        }
        return 0;
    default: break;
    }
    return plat::WndWidget::OnMessage(message, wParam, lParam);
}

bool OpenHisView(const std::function<bool(QWidget* view)>& placeInFrame)
{
    auto* view = new CHisView;
    if (view->OnCreate() != 0) {
        delete view;
        return false;
    }
    // Until the frame has taken the view, it is owned here and deleted on failure, so a callback
    // returning false must not have destroyed it. An empty callback skips the placing.
    if (placeInFrame && !placeInFrame(view)) {
        delete view;
        return false;
    }
    view->OnInitialUpdate();
    return true;
}
