/*
 * Keeps a list of securities, shows it as a grid and handles its keys, scroll bars, category tabs
 * and export. SetCategory fills rows and nav.rowCount; keys and bar reports go to nav, and Apply
 * or ApplyScroll turns the effect that comes back into highlight strokes, a UM_PAINT and new bar
 * positions. Paints are asked for through ProcessMsg, with nav.repaintKind set beforehand because
 * the message itself has no arguments. The drawing helpers take a column's place from
 * GetColumnExtent and a row's from the metrics in nav. Create makes the bars; while they are null,
 * the methods pass over them.
 */
#include "terminal/lists/GridUnit.h"

#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "shared/controls/skin/SkinScrollBar.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Format.h"
#include "terminal/market/MarketCache.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/userfiles/QuoteTabs.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/lists/QuoteColumns.h"
#include "terminal/lists/SwitchBar.h"

#include "platform/fs/Path.h"
#include "platform/wnd/Wnd.h"
#include "platform/gdi/Gdi.h"
#include "platform/thread/Tick.h"
#include "platform/ui/MessageBox.h"

#include <QGuiApplication>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

constexpr int kHBarHeight = 17;
constexpr int kVBarWidth = 16;

// Cuts a GBK text so that no two-byte character is split.
void CutOnCharBoundary(char* text, size_t size)
{
    size_t i = 0;
    while (text[i] != '\0') {
        const size_t step = static_cast<unsigned char>(text[i]) >= 0x81 && text[i + 1] != '\0' ? 2 : 1;
        if (i + step >= size)
            break;
        i += step;
    }
    text[i] = '\0';
}

} // namespace

CGridUnit::CGridUnit(int fixedColumnCount, int withSwitchBar, const UnitCreateInfo* info)
    : CUnit(info), fixedColumns(fixedColumnCount), hasSwitchBar(withSwitchBar)
{
    std::fill(std::begin(rows), std::end(rows), int16_t(-1));
    nav.repaintKind = 1;
}

CGridUnit::~CGridUnit()
{
    if (exportFile)
        std::fclose(exportFile);
    // Disconnect first so the destroyed handlers do not run on a half-gone unit.
    for (QObject* bar : {static_cast<QObject*>(m_hBar), static_cast<QObject*>(m_vBar), static_cast<QObject*>(m_switchBar)})
        if (bar)
            QObject::disconnect(bar, &QObject::destroyed, nullptr, nullptr);
    // A bar the parent destroyed first was already set to null by the handlers from Create, so it
    // isn't deleted twice.
    delete m_hBar;
    delete m_vBar;
    delete m_switchBar;
}

namespace {

constexpr UINT kHScrollMessage = 2129;
constexpr UINT kVScrollMessage = 2130;
constexpr int kSwitchBarCap = 960;

void SchemeSwitchColors(CSwitchBar* bar)
{
    bar->SetColors(SchemeColour(0), SchemeColour(0), SchemeColour(0), SchemeColour(0), SchemeColour(1),
                   SchemeColour(9), SchemeColour(3), SchemeColour(9), SchemeColour(1), 15, "Arial");
}

void MoveWidget(QWidget* w, int x, int y, int cx, int cy)
{
    // Sizes can come in negative: ArrangeBars asks for 800 - 800 - 16 = -16 when the tabs fill the
    // whole width, and that becomes 0.
    w->setGeometry(x, y, std::max(0, cx), std::max(0, cy));
}

} // namespace

int CGridUnit::Create(QWidget* parent, int left, int top, int right, int bottom, int tabSet, int notifyId)
{
    nav.repaintKind = 1;
    m_area = RECT{left, top, right, bottom};
    const HWND owner = parent ? controls::WindowOf(parent) : nullptr;
    m_hBar = new CSkinScrollBar(parent);
    m_hBar->SetDlgCtrlID(192);
    m_hBar->SetNotify(1, owner, kHScrollMessage, notifyId);
    m_vBar = new CSkinScrollBar(parent);
    m_vBar->SetDlgCtrlID(193);
    m_vBar->SetNotify(0, owner, kVScrollMessage, notifyId);
    m_switchBar = new CSwitchBar(owner, parent);
    m_switchBar->SetDlgCtrlID(194);
    for (QWidget* w : {static_cast<QWidget*>(m_hBar), static_cast<QWidget*>(m_vBar), static_cast<QWidget*>(m_switchBar)}) {
        w->setGeometry(0, 0, 0, 0);
        w->show();
    }
    // The owner's window may go first and take its children with it.
    QObject::connect(m_hBar, &QObject::destroyed, [this] { m_hBar = nullptr; });
    QObject::connect(m_vBar, &QObject::destroyed, [this] { m_vBar = nullptr; });
    QObject::connect(m_switchBar, &QObject::destroyed, [this] { m_switchBar = nullptr; });
    if (UserSettings().TranparentTab)
        SchemeSwitchColors(m_switchBar);
    BuildTabs(tabSet);
    return 1;
}

// A nonzero keepArea lays out the stored area again and ignores the argument. The tab selection is
// reset either way, so SelectCategoryTab has to follow.
void CGridUnit::SetArea(const RECT& area, int keepArea)
{
    if (!keepArea)
        m_area = area;
    ArrangeBars(&m_area);
    if (m_switchBar)
        m_switchBar->SetCurSel(-1);
}

void CGridUnit::ArrangeBars(const RECT* areaIn)
{
    if (!m_hBar || !m_vBar || !m_switchBar)
        return;
    const RECT area = areaIn ? *areaIn : m_area;
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    m_switchBar->SetWindowPos(0, 0, width, kHBarHeight);
    switchBarWidth = std::min(m_switchBar->CalcLayout(), kSwitchBarCap);
    if (UserSettings().NoHScroll) {
        // The tabs share the bottom strip with the horizontal bar, so NoHScroll removes both; zero
        // size keeps the objects alive.
        MoveWidget(m_hBar, area.left, area.bottom, 0, 0);
        m_switchBar->SetWindowPos(area.left, area.bottom, 0, 0);
    } else {
        // With width 1200, tabs measured at 700 and no page mode, the tabs get 700 and the scroll
        // bar 1200 - 700 - 16 = 484, leaving the corner under the vertical bar free. A fixed
        // category takes the whole strip for its tab.
        const int barWidth = !hasSwitchBar ? 0 : m_fixedCategory ? width : std::min(width, switchBarWidth);
        m_switchBar->SetWindowPos(area.left, area.bottom - kHBarHeight, barWidth, kHBarHeight);
        MoveWidget(m_hBar, area.left + barWidth, area.bottom - kHBarHeight,
                   width - barWidth - (nav.pageMode ? 0 : kVBarWidth), kHBarHeight);
    }
    if (!nav.pageMode)
        MoveWidget(m_vBar, area.right - kVBarWidth, area.top, kVBarWidth,
                   UserSettings().NoHScroll ? height : height - kVBarWidth);
    else
        MoveWidget(m_vBar, area.right, area.top, 0, 0);
    m_hBar->SetPos(m_hBar->GetPos(), TRUE);
    m_vBar->SetPos(m_vBar->GetPos(), TRUE);
}

void CGridUnit::ApplyColors()
{
    if (m_hBar) {
        m_hBar->SetBaseColor(SchemeColour(1));
        // Ranges end at an index, not a count: 30 columns give 0 to 29, and an empty list 0 to 0.
        // The positions go to 0 while nav stays as it is; SetBars brings them together again.
        m_hBar->SetRange(0, std::max(0, nav.columnCount - 1), TRUE);
        m_hBar->SetPos(0, TRUE);
    }
    if (m_vBar) {
        m_vBar->SetBaseColor(SchemeColour(1));
        if (!nav.pageMode) {
            m_vBar->SetRange(0, std::max(0, nav.rowCount - 1), TRUE);
            m_vBar->SetPos(0, TRUE);
        }
    }
    if (m_switchBar) {
        if (UserSettings().TranparentTab)
            SchemeSwitchColors(m_switchBar);
        else
            m_switchBar->SetColors(SchemeColour(0), 0x6E, 0x969696, 0x2D2D2D, SchemeColour(0), SchemeColour(0),
                                   0xFFFF80, SchemeColour(0), 0x6E, 15, "Arial");
    }
    ArrangeBars(nullptr);
}

void CGridUnit::SelectCategoryTab(int kind, int blockIn)
{
    if (!m_switchBar)
        return;
    if (m_fixedCategory) {
        m_switchBar->SetCurSel(0);
        return;
    }
    if (kind < 0)
        return;
    const std::vector<QuoteTabEntry>& tabs = QuoteTabList();
    int index = -1;
    if (kind >= kFirstDerivedKind) {
        index = blockIn;
    } else if (kind >= kFirstExtKind && TableState().extMarketOn) {
        // First the run-time tab of a group that holds the market, then the
        // market's own tab.
        const ExtMarketTable& t = ExtMarkets();
        const int marketIndex = kind - kFirstExtKind;
        // An index past the table gives -1, which skips the group search below; the search by
        // command still runs.
        const int marketId = marketIndex < std::clamp(t.count, 0, 64) ? t.records[marketIndex].marketId : -1;
        auto groupHolds = [&t](int tabMarketId, int id) {
            for (int g = 0; g < std::clamp(t.groupCount, 0, 16); ++g) {
                const ExtMarketGroup& e = t.groups[g];
                const uint8_t* end = e.marketIds + std::clamp(e.count, 0, 63);
                if (std::find(e.marketIds, end, tabMarketId) != end && std::find(e.marketIds, end, id) != end)
                    return true;
            }
            return false;
        };
        for (size_t i = 0; i < tabs.size() && index < 0 && marketId >= 0; ++i) {
            const QuoteTabEntry& tab = tabs[i];
            if (tab.kind != 1 || !tab.menu || tab.list < 0 || tab.list >= std::clamp(t.count, 0, 64))
                continue;
            if (groupHolds(t.records[tab.list].marketId, marketId))
                index = static_cast<int>(i);
        }
        // A market's own tab is known by its command: the market at index 2 has 9302. The loop
        // runs just when no group tab was found.
        const int command = 9300 + marketIndex;
        for (size_t i = 0; i < tabs.size() && index < 0; ++i)
            if (tabs[i].kind == 1 && tabs[i].command == command)
                index = static_cast<int>(i);
    } else {
        for (size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].kind == 0 && tabs[i].list == kind) {
                index = static_cast<int>(i);
                break;
            }
    }
    // Tab positions are counted without the bar's leading items: with leadingItem 1, tab 3 is item
    // 4. When nothing matched, index is still -1 and lands one before the first tab.
    m_switchBar->SetCurSel(index + m_switchBar->leadingItem);
}

void CGridUnit::HideSwitchBar()
{
    hasSwitchBar = 0;
    ArrangeBars(nullptr);
}

bool CGridUnit::IsCtrlHeld() const
{
    // Asks for the keyboard's present state, not the one stored with the last event Qt delivered.
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0;
}

// These three do nothing here; a grid with tabs and columns supplies its own. GetColumnExtent
// leaves the width at the caller's 0, which the cell drawing methods take as nothing to draw.
void CGridUnit::BuildTabs(int) {}
void CGridUnit::PageLeft() {}
int CGridUnit::GetColumnExtent(int, int*) { return 0; }

RECT CGridUnit::GetDataRect() const
{
    RECT r = m_area;
    if (!UserSettings().NoHScroll)
        r.bottom -= kHBarHeight;
    if (!nav.pageMode)
        r.right -= kVBarWidth;
    // A small area can be less than the bars take away; the clamps keep width and height from
    // going negative.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

RECT CGridUnit::GetCornerRect() const
{
    RECT r;
    r.left = m_area.left;
    // The band sits at the foot of the header: with headerHeight 22, titleBandHeight 18 and no
    // titleBottom it spans 4 to 22 below the area's top.
    r.top = m_area.top + (titleBottom > 0 ? titleBottom : nav.headerHeight) - titleBandHeight;
    r.bottom = r.top + titleBandHeight;
    r.right = r.left + rowNumberWidth;
    return r;
}

void CGridUnit::GetCategory(int* kind, int* blockOut) const
{
    if (kind)
        *kind = listKind;
    if (blockOut)
        *blockOut = block;
}

int16_t CGridUnit::GetCurrentStock() const
{
    if (nav.rowCount <= 0 || nav.currentRow < 0 || nav.currentRow >= nav.rowCount)
        return -1;
    return rows[nav.currentRow];
}

int16_t CGridUnit::CopyRows(int16_t* out) const
{
    // out needs room for nav.rowCount entries, as no size is passed in.
    if (!out || nav.rowCount <= 0)
        return 0;
    std::copy(rows, rows + nav.rowCount, out);
    return static_cast<int16_t>(nav.rowCount);
}

int CGridUnit::SelectSecurity(const char* code, int market)
{
    CStockDataStore* store = StockStore();
    if (!store || !code)
        return 0;
    const int16_t number = store->GetNumberByCodeInMarket(code, market);
    if (number < 0)
        return 0;
    for (int i = 0; i < nav.rowCount; ++i) {
        if (rows[i] != number)
            continue;
        nav.currentRow = i;
        // A row already in the window keeps the window still; any other becomes the top row.
        if (i < nav.topRow || i > nav.lastRow)
            nav.topRow = i;
        Repaint(1);
        SetBars();
        return 1;
    }
    return 0;
}

void CGridUnit::SetTopRow(int row)
{
    // row has to lie within the list, as it isn't checked here, and the caller sees to the
    // repaint.
    nav.topRow = nav.currentRow = row;
    if (m_vBar)
        m_vBar->SetPos(row, TRUE);
}

void CGridUnit::SetFirstColumn(int column)
{
    if (column < 0)
        return;
    nav.firstColumn = column;
    if (m_hBar)
        m_hBar->SetPos(column, TRUE);
}

int CGridUnit::RowAtPoint(int, int y) const
{
    // Has to come before the division, which rounds towards zero: 5 pixels above the first row, -5
    // / 20 is 0 and would count as row 0. What comes back is the security's number, not the row.
    if (y < m_area.top + nav.headerHeight)
        return -1;
    const int row = (y - m_area.top - nav.headerHeight) / std::max(1, nav.rowHeight);
    if (row < 0 || row >= nav.visibleRows || nav.topRow + row >= nav.rowCount)
        return -1;
    return rows[nav.topRow + row];
}

int CGridUnit::CalcVisible()
{
    const RECT data = GetDataRect();
    nav.dataHeight = data.bottom - data.top;
    return nav.CalcVisible();
}

void CGridUnit::Repaint(int kind)
{
    nav.repaintKind = kind;
    ProcessMsg(UM_PAINT, 0, 0);
}

void CGridUnit::SetBars()
{
    if (m_vBar)
        m_vBar->SetPos(nav.currentRow, TRUE);
    if (m_hBar)
        m_hBar->SetPos(nav.firstColumn, TRUE);
}

void CGridUnit::Apply(const GridNavEffect& e)
{
    if (e.ignored)
        return;
    if (e.moveHighlight) {
        CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr;
        const int now = nav.currentRow;
        if (dc) {
            // DrawHighlight works on nav.currentRow, so the old row is put back for one stroke:
            // XOR on the old row erases, on the new one draws. currentRow must be restored before
            // the paint and bar updates that follow.
            nav.currentRow = e.previousRow;
            DrawHighlight(dc);
            nav.currentRow = now;
            DrawHighlight(dc);
            ownerView->ReleaseUnitDC(dc);
        }
    }
    // PageLeft comes ahead of the paint and the bar update, which both depend on the firstColumn
    // it can set.
    if (e.pageLeft)
        PageLeft();
    if (e.repaintKind >= 0)
        ProcessMsg(UM_PAINT, 0, 0);
    if (e.setVBar && m_vBar)
        m_vBar->SetPos(nav.currentRow, TRUE);
    if (e.setHBar && m_hBar)
        m_hBar->SetPos(nav.firstColumn, TRUE);
}

void CGridUnit::OnKeyDown(int key, int, int)
{
    Apply(nav.OnKeyDown(key, IsCtrlHeld()));
}

void CGridUnit::OnPageKey(int key, int, int)
{
    Apply(nav.OnPageKey(key, IsCtrlHeld()));
}

void CGridUnit::ApplyScroll(const GridNavEffect& e, CSkinScrollBar* bar, int pos)
{
    if (e.ignored)
        return;
    if (e.repaintKind >= 0)
        ProcessMsg(UM_PAINT, 0, 0);
    // The bar is put at the reported position, not at currentRow as in Apply, so it stays under
    // the user's drag.
    if (bar)
        bar->SetPos(pos, TRUE);
}

void CGridUnit::OnHScroll(int pos) { ApplyScroll(nav.OnHScroll(pos, GetTickCount()), m_hBar, pos); }

void CGridUnit::OnVScroll(int pos) { ApplyScroll(nav.OnVScroll(pos, GetTickCount()), m_vBar, pos); }

void CGridUnit::AutoPage() { Apply(nav.AutoPage()); }

void CGridUnit::DrawHighlight(CDC* dc)
{
    if (!dc || nav.rowCount <= 0 || nav.currentRow < 0)
        return;
    const RECT data = GetDataRect();
    const int dataWidth = data.right - data.left;
    int rightEnd = dataWidth;
    // With the last column in view the highlight ends at that column's right edge, not at the edge
    // of the data area.
    if (nav.lastColumn >= nav.columnCount - 1 && nav.columnCount > 0) {
        int width = 0;
        const int x = GetColumnExtent(nav.lastColumn + fixedColumns, &width);
        rightEnd = std::min(x, dataWidth) + width;
    }
    // Row 2 below topRow, with rows of 20 and a header of 22, gives 20 * 3 + 22 - 1 = 81, the
    // row's last pixel line. A row that reaches past the data area is left without highlight.
    const int bottom = nav.rowHeight * (nav.currentRow - nav.topRow + 1) + nav.headerHeight - 1;
    if (bottom >= data.bottom - data.top)
        return;
    const int oldRop = dc->SetROP2(R2_XORPEN);
    if (UserSettings().LongHighLine) {
        // XOR with background ^ selection turns background pixels into the selection colour, and a
        // second identical stroke turns them back; that is what Apply counts on to erase.
        CPen pen(PS_SOLID, 1, SchemeColour(0) ^ SchemeColour(kSlotGridSelection));
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(m_area.left + rowNumberWidth + 1, m_area.top + bottom);
        dc->LineTo(m_area.left + rightEnd - 1, m_area.top + bottom);
        dc->SelectObject(old);
    } else {
        const int left = m_area.left + 1;
        const int top = m_area.top + bottom - nav.rowHeight + 2;
        const int w = std::max(0, rightEnd - 2);
        const int h = std::max(0, nav.rowHeight - 3);
        CDC mem;
        CBitmap bitmap;
        // SRCINVERT does the XOR here, as the pen mode set above has no effect on BitBlt. mem must
        // let go of bitmap before both are destroyed, hence the SelectObject after the copy.
        if (w > 0 && h > 0 && mem.CreateCompatibleDC(dc) && bitmap.CreateCompatibleBitmap(dc, w, h)) {
            CBitmap* oldBitmap = mem.SelectObject(&bitmap);
            mem.FillSolidRect(0, 0, w, h, SchemeColour(kSlotHighlight) ^ SchemeColour(kSlotGridBackground));
            dc->BitBlt(left, top, w, h, &mem, 0, 0, SRCINVERT);
            mem.SelectObject(oldBitmap);
        }
    }
    dc->SetROP2(oldRop);
}

COLORREF CGridUnit::CompareColor(float value, float reference)
{
    return CQuoteColumnTable::CompareColor(value, reference);
}

void CGridUnit::DrawCellText(CDC* dc, int row, int column, int placement, const char* text, COLORREF colour,
                             int leftAligned, int spaced, const StockRecord* markOf)
{
    if (!dc || !text)
        return;
    int width = 0;
    const int x = GetColumnExtent(column, &width);
    if (width <= 0)
        return;
    const RECT data = GetDataRect();
    const int dataWidth = data.right - data.left;
    CGdiResourceSet& gdi = GdiResources();
    // Row -1 is the title line; it returns before the width test, so titles are also drawn for a
    // column cut at the right edge.
    if (row == -1) {
        if (spaced)
            gdi.TextOutSpacedF(nullptr, dc, x + 2, titleBandHeight + 2, colour, "%s", text);
        else
            gdi.TextOutRightF(nullptr, dc, x + 2, titleBandHeight + 2, colour, width - 3, "%s", text);
        return;
    }
    // Placement 0 centres one line, 1 is the upper of two lines, others the lower. For rows of 40
    // and charHeight 16 the offsets are 12, 4 and 16. m_area isn't added, unlike in DrawHighlight,
    // so dc is expected to have its origin at the area's corner.
    int y = row * nav.rowHeight + nav.headerHeight;
    if (placement == 0)
        y += (nav.rowHeight - charHeight) / 2;
    else if (placement == 1)
        y += (nav.rowHeight - 2 * charHeight) / 2;
    else
        y += nav.rowHeight / 2 - 4;
    // A column may stick out by 2 pixels; from 3 on it is left out.
    if (x + width >= dataWidth + 3)
        return;
    SIZE drawn{};
    int textX = x;
    if (leftAligned) {
        textX = x + 5;
        gdi.TextOutF(&drawn, dc, textX, y, colour, "%s", text);
    } else {
        gdi.TextOutRightF(&drawn, dc, x, y, colour, width - 5, "%s", text);
    }
    // The mark goes right behind the text: at the measured end when left-aligned, else at the
    // right edge the text was aligned to.
    if (markOf)
        DrawStockMarkSymbol(markOf, dc, textX + (leftAligned ? drawn.cx : width - 5), y - 2, 0, 0, TipWindow());
}

void CGridUnit::DrawCellFormat(CDC* dc, int row, int column, int placement, COLORREF colour, const char* format, ...)
{
    char buf[80];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    CutOnCharBoundary(buf, sizeof buf);
    TrimSpaces(buf);
    DrawCellText(dc, row, column, placement, buf, colour, 0, 0, nullptr);
}

void CGridUnit::DrawAlignedCellText(CDC* dc, int row, int column, int verticalKind, int horizontalKind,
                                    COLORREF colour, int convert, const char* format, ...)
{
    if (!dc || !format)
        return;
    char buf[80];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    CutOnCharBoundary(buf, sizeof buf);
    TrimSpaces(buf);
    int width = 0;
    const int x = GetColumnExtent(column, &width);
    const RECT data = GetDataRect();
    if (width <= 0 || x + width >= data.right - data.left + 3)
        return;
    RECT r{x + 4, nav.headerHeight + row * nav.rowHeight, x + width - 4, nav.headerHeight + (row + 1) * nav.rowHeight};
    // Unclipped by the DC: a line whose box overflows the cell is clipped to
    // it by the painter itself, and one that fits keeps its ink in the cell,
    // so a clip of every cell costs the painter a state change for nothing.
    UINT flags = DT_SINGLELINE | DT_NOCLIP;
    flags |= verticalKind == 1 ? DT_TOP : verticalKind == 2 ? DT_BOTTOM : DT_VCENTER;
    flags |= horizontalKind == 1 ? DT_CENTER : horizontalKind == 2 ? DT_RIGHT : DT_LEFT;
    const char* shown = convert ? ConvertText(buf) : buf;
    const COLORREF oldColour = dc->SetTextColor(colour);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    dc->DrawText(shown, -1, &r, flags);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColour);
}

void CGridUnit::DrawNumberCell(CDC* dc, int row, int column, int placement, float value, int decimals,
                               COLORREF colour, int decoration)
{
    const std::string text = CQuoteColumnTable::FormatNumberText(value, decimals, decoration);
    DrawCellText(dc, row, column, placement, text.c_str(), colour, 0, 0, nullptr);
}

void CGridUnit::DrawComparedNumberCell(CDC* dc, int row, int column, int placement, float value, float reference,
                                       int decimals, int decoration)
{
    DrawNumberCell(dc, row, column, placement, value, decimals, CompareColor(value, reference), decoration);
}

bool CGridUnit::StoresCategory(int blockIn, int kind, bool fixedCategory, bool extMarketsOn)
{
    if (kind >= kFirstExtKind && kind < kFirstDerivedKind && !extMarketsOn)
        return false;
    // A grid without a fixed category takes anything but the pair -1, -1, which leaves the present
    // one in place.
    if (!(kind == -1 && blockIn == -1) && !fixedCategory)
        return true;
    // A fixed grid changes by block alone, with kind -1, or to a kind from kFirstExtKind up; block
    // -1 with kind 0 is refused.
    if (fixedCategory && blockIn != -1 && kind == -1)
        return true;
    return kind >= kFirstExtKind && fixedCategory;
}

void CGridUnit::SetCategory(int blockIn, int kind)
{
    if (StoresCategory(blockIn, kind, m_fixedCategory != 0, TableState().extMarketOn)) {
        listKind = kind;
        block = blockIn;
    }
    // A refused category leaves listKind and block as they were, so an ordinary stored list is
    // loaded anew. Derived kinds below 200 end with no rows here and entries of -1, for the
    // derived grid to fill.
    nav.rowCount = 0;
    if (listKind >= kFirstDerivedKind && listKind < 200) {
        listKind = kind;
        block = blockIn;
        std::fill(std::begin(rows), std::end(rows), int16_t(-1));
    } else {
        const int count = GetCategoryStocks(block, listKind, rows);
        // nav.rowCount bounds the loops over rows, so the returned count is forced into the
        // array's range.
        nav.rowCount = std::clamp(count, 0, kMaxRows);
    }
    if (!hasSwitchBar || !m_switchBar)
        return;
    SelectCategoryTab(kind, blockIn);
    if (m_fixedCategory && blockIn >= 0 && m_switchBar->GetItemCount() > 0) {
        const std::string name = BlockName(blockIn);
        if (!name.empty()) {
            m_switchBar->SetItemText(0, ConvertText(name.c_str()), "");
            m_switchBar->update();
        }
    }
}

bool CGridUnit::ExportToFile(const std::string& path, int mode)
{
    // The path is in Windows form, as the export dialog gives it.
    FILE* file = std::fopen(plat::ToNativePath(path).c_str(), "w");
    if (!file) {
        const std::string message = std::string("文件创建错误!\n") + std::strerror(errno);
        AppMessageBox(ownerView ? ownerView->UnitHostWindow() : nullptr, message.c_str(), MB_ICONWARNING);
        return false;
    }
    // A set exportFile marks the paint below as an export. The file is closed straight after, so
    // ProcessMsg has to finish that paint before it returns; the null then keeps the destructor
    // from closing the file again.
    exportFile = file;
    exportMode = mode;
    nav.repaintKind = 2;
    ProcessMsg(UM_PAINT, 0, 0);
    std::fclose(exportFile);
    exportFile = nullptr;
    return true;
}

void* CGridUnit::TipWindow() const
{
    plat::Wnd* host = ownerView ? plat::FromHandle(ownerView->UnitHostWindow()) : nullptr;
    return host ? static_cast<void*>(host->widget()) : nullptr;
}
