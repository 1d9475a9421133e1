/*
 * Draws and runs a sortable, scrollable grid inside a host window, with a header strip above the
 * data rows. ProcessMsg takes the host's messages and passes them to the layout, paint, scroll,
 * mouse and key handlers. A paint builds the picture in an off-screen bitmap, where DrawHeader
 * measures the texts before DrawCells places them. Columns, cells and row keys share their
 * indexes, so SetSize and SortRows change them together. Scroll positions count rows and columns,
 * and hOffset and vOffset hold the matching pixels. The selection frame and the drag line are
 * XORed onto the window itself.
 */
#include "account_plugin/panes/GridPane.h"

#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"
#include "account_plugin/ui/PaneScrollBar.h"

#include "shared/TextConvert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace moxavel {

namespace {

constexpr UINT kGridVkPrior = 0x21;
constexpr UINT kGridVkNext = 0x22;
constexpr UINT kGridVkLeft = 0x25;
constexpr UINT kGridVkUp = 0x26;
constexpr UINT kGridVkRight = 0x27;
constexpr UINT kGridVkDown = 0x28;
constexpr UINT kGridShowWindowFlag = 0x0040;
// Caps the text width, in pixels, that the automatic fit makes room for. With the margin of 8 a
// fitted column is at most 368 wide.
constexpr int kGridMaxFitWidth = 360;
// Cell and note texts are single lines; an '&' is a character, not a prefix.
constexpr UINT kGridLineFormat = DT_SINGLELINE | DT_NOPREFIX;

// Stored texts stay in their own encoding and are converted only when drawn or measured, so
// SortRows compares the raw bytes. The rectangle is taken by value, so DrawText cannot change the
// caller's copy.
void GridDrawText(CDC& dc, const std::string& gbk, RECT r, UINT format)
{
    dc.DrawText(ConvertText(gbk.c_str()), -1, &r, format);
}

CSize GridExtent(CDC& dc, const char* gbk) { return MeasurePaneText(dc, gbk); }

} // namespace

// Reads the number at the start of a cell for numeric sorting and ignores what follows it: "
// -12.5%" gives -12.5. Text without a leading number, or one out of range, counts as 0 and sorts
// among the zeros.
double SortValueOf(const std::string& text)
{
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    // std::from_chars skips no white space and rejects a leading '+', so both are handled here. It
    // would accept a '-' of its own, so a second sign is refused below: "+-5" gives 0, not -5.
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end || *p == '+' || *p == '-')
        return 0;
    double value = 0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    // from_chars also parses "inf" and "nan". A NaN must not reach SortRows, because std::sort
    // needs a consistent order and a NaN compares false with everything.
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0;
    return negative ? -value : value;
}

CGridPane::CGridPane(HWND host) : hostWindow(host)
{
    columns.resize(static_cast<size_t>(columnCount));
    for (int i = 0; i < columnCount; ++i)
        std::snprintf(columns[size_t(i)].name, 101, "第几个栏目名称%d", i);
    columns[size_t(sortColumn)].sortDirection = 1;
    cells.assign(size_t(columnCount), std::vector<GridCell>(size_t(rowCount)));
    // One key per data row: rowCount includes the header, so there is one key fewer than rowCount.
    rowKeys.assign(size_t(rowCount - 1), 0);
    CreateScrollBars();
}

CGridPane::~CGridPane()
{
    delete hScrollBar.data();
    delete vScrollBar.data();
}

// Without a host widget no bars are made, which is why the other methods test the pointers before
// use. The bars start with an empty rectangle and get their place in Layout. Their ranges count
// rows and columns, not pixels.
void CGridPane::CreateScrollBars()
{
    QWidget* parent = HostWidget(hostWindow);
    if (!parent)
        return;
    auto* h = new CPaneScrollBar(parent, kGridHScrollId);
    auto* v = new CPaneScrollBar(parent, kGridVScrollId);
    h->setGeometry(0, 0, 0, 0);
    v->setGeometry(0, 0, 0, 0);
    h->SetNotify(1, hostWindow, kGridHScrollMessage);
    v->SetNotify(0, hostWindow, kGridVScrollMessage);
    v->SetRange(0, rowCount - 1);
    v->SetPos(0);
    h->SetRange(0, columnCount - 1);
    h->SetPos(0);
    h->show();
    v->show();
    hScrollBar = h;
    vScrollBar = v;
}

std::unique_ptr<CDC> CGridPane::WindowDC() { return std::make_unique<CHostDC>(hostWindow); }

// Messages for another window are ignored, and the result is 0 in every case. The scroll messages
// come from the bars, and OnKeyDown also sends them through here, so both ways end in ScrollRows
// or ScrollColumns.
int CGridPane::ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (host != hostWindow)
        return 0;
    switch (message) {
    // Here WM_SIZE carries the pane's origin in wParam and its size in lParam, each packed as two
    // 16-bit words, unlike the standard message, whose wParam is a resize type.
    case WM_SIZE: Layout(LPARAM(wParam), lParam); break;
    case WM_PAINT: OnPaint(); break;
    case WM_SHOWWINDOW:
        if (vScrollBar) {
            vScrollBar->setVisible(wParam != 0);
            if (hScrollBar)
                hScrollBar->setVisible(wParam != 0);
        }
        break;
    case WM_KEYDOWN: OnKeyDown(UINT(wParam), UINT(lParam)); break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The point is in host window coordinates. The handlers subtract the origin of m_rect
        // themselves, so it must be passed on unchanged.
        if (!HitTest(p))
            break;
        std::unique_ptr<CDC> dc = WindowDC();
        switch (message) {
        case WM_MOUSEMOVE: OnMouseMove(*dc, p.x, p.y); break;
        case WM_LBUTTONDOWN: OnLButtonDown(*dc, p.x, p.y); break;
        case WM_LBUTTONUP: OnLButtonUp(*dc, p.x, p.y); break;
        case WM_LBUTTONDBLCLK: OnLButtonDblClk(*dc, p.x, p.y); break;
        case WM_RBUTTONDOWN: OnRButtonDown(*dc, p.x, p.y); break;
        default: OnRButtonUp(*dc, p.x, p.y); break;
        }
        break;
    }
    case kGridHScrollMessage: ScrollColumns(int(wParam)); break;
    case kGridVScrollMessage: ScrollRows(int(wParam)); break;
    default: break;
    }
    return 0;
}

// Counts the data rows that fit above the horizontal bar, less one for the header. With 410 pixels
// left and rows of 20, 410 / 20 = 20, less 1 gives 19. A very low pane can give -1, and then the
// loops over visible rows do not run.
int CGridPane::RecomputeRowsPerPage() const
{
    return rowHeight > 0 ? (view.bottom - content.top - kGridBarSize) / rowHeight - 1 : 0;
}

// Puts the columns side by side at the default width. Layout calls this, so a fitted or dragged
// width does not survive a change of size; the next paint fits the columns again only while
// autoFit is set.
void CGridPane::PlaceColumns()
{
    for (int i = 0; i < columnCount; ++i) {
        columns[size_t(i)].left = int16_t(content.left + i * defaultColumnWidth);
        columns[size_t(i)].right = int16_t(columns[size_t(i)].left + defaultColumnWidth);
    }
}

// Derives all geometry from the new origin and size. m_rect is in host coordinates, while view and
// content start at 0,0 inside the pane. The tab strip goes below the given area, 115 pixels short
// of its width, which is also the width of the horizontal bar.
void CGridPane::Layout(LPARAM origin, LPARAM size)
{
    const int x = LOWORD(uintptr_t(origin)), y = HIWORD(uintptr_t(origin));
    const int w = LOWORD(uintptr_t(size)), h = HIWORD(uintptr_t(size));
    CLiCaiManager* controller = Module().controller;
    const int s = controller ? controller->tabHeight : 16;
    if (controller && controller->TabStrip()) {
        controller->TabStrip()->SetPosition(nullptr, x, y + h, w - 115, s, kGridShowWindowFlag);
        controller->TabStrip()->show();
    }
    m_rect = RECT{x, y, x + w - kGridBarSize, y + h + s - kGridBarSize};
    view = RECT{0, 0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top};
    content = view;
    content.right = defaultColumnWidth * columnCount;
    content.bottom = rowHeight * rowCount;
    PlaceColumns();
    const int paneW = GetWidth(), paneH = GetHeight();
    if (vScrollBar) {
        vScrollBar->SetColors(ModuleColour(1), 1, ModuleColour(0), ModuleColour(1));
        vScrollBar->setGeometry(paneW, m_rect.top, kGridBarSize, std::max(paneH, 0));
        vScrollBar->show();
    }
    if (hScrollBar) {
        hScrollBar->SetColors(ModuleColour(1), 1, ModuleColour(0), ModuleColour(1));
        hScrollBar->setGeometry(paneW - 100, paneH, 115, kGridBarSize);
        hScrollBar->show();
    }
    // Must come last, as it needs the new view and content.
    rowsPerPage = RecomputeRowsPerPage();
}

// A range of 0 pins a bar when there is nothing to scroll: fewer rows than a page, or columns that
// end before the right edge. Otherwise the last position is the last row or column, so that one
// can be scrolled to the front.
void CGridPane::UpdateScrollRanges()
{
    const int m = DataRows();
    if (vScrollBar)
        vScrollBar->SetRange(0, m < rowsPerPage ? 0 : std::max(m - 1, 0));
    if (hScrollBar)
        hScrollBar->SetRange(0, content.right < view.right ? 0 : columnCount - 1);
}

// Gives the table n columns and m data rows; negative counts become 0. Texts in rows and columns
// that remain are kept, but the keys all go back to 0, so a caller must set the keys after this
// call. References and pointers into the cells may no longer be valid afterwards.
void CGridPane::SetSize(int n, int m)
{
    n = std::max(n, 0);
    m = std::max(m, 0);
    if (n > columnCount) {
        for (int i = columnCount; i < n; ++i) {
            GridColumn c;
            // A new column starts where the last one ends, which keeps the columns without gaps.
            // Its cells get the old row count here and are resized with the others below.
            c.left = int16_t(content.right);
            c.right = int16_t(content.right + defaultColumnWidth);
            content.right += defaultColumnWidth;
            columns.push_back(c);
            cells.emplace_back(static_cast<size_t>(rowCount));
        }
        columnCount = n;
    } else if (n < columnCount) {
        for (int i = columnCount - 1; i >= n; --i) {
            content.right -= columns[size_t(i)].right - columns[size_t(i)].left;
            columns.pop_back();
            cells.pop_back();
        }
        columnCount = n;
    }
    // The header counts as a row: 30 data rows give rowCount 31 and 30 keys.
    rowCount = m + 1;
    for (auto& column : cells)
        column.resize(static_cast<size_t>(rowCount));
    content.bottom = rowHeight * rowCount;
    rowKeys.assign(size_t(m), 0);
    rowsPerPage = RecomputeRowsPerPage();
    firstRow = 0;
    hScrollPos = 0;
    // The rows start at the top again: the vertical offset goes with them,
    // or a scrolled table would draw its first rows under the header.
    vScrollPos = 0;
    vOffset = 0;
    if (vScrollBar)
        vScrollBar->SetPos(0);
    // A selection below the last row shown would frame no row.
    selectedRow = std::clamp(selectedRow, 0, std::max(m - 1, 0));
    selectedColumn = std::clamp(selectedColumn, 0, std::max(n - 1, 0));
    if (sortColumn >= columnCount)
        sortColumn = 0;
    UpdateScrollRanges();
}

// The end is exclusive. With 50 rows, firstRow 40 and 20 rows per page it is min(50, 60) = 50, so
// the last page stops at the data.
int CGridPane::VisibleRowEnd() const { return std::min(DataRows(), firstRow + rowsPerPage); }

// Runs in each paint and measures only the rows on show, so widths can change while scrolling. The
// row height only grows, to the tallest text met. With autoFit off, column widths stay, but text
// widths are still stored because DrawCells aligns by them.
void CGridPane::FitColumns(CDC& dc)
{
    const int rowEnd = VisibleRowEnd();
    const bool measureOnly = DataRows() == 0 || autoFit == 0;
    for (int j = std::max(firstColumn, 0); j < columnCount; ++j) {
        const CSize header = GridExtent(dc, columns[size_t(j)].name);
        std::vector<GridCell>& column = cells[size_t(j)];
        int maxWidth = 0;
        for (int i = std::max(firstRow, 0); i < rowEnd; ++i) {
            GridCell& cell = column[size_t(i)];
            const CSize e = GridExtent(dc, cell.text.c_str());
            rowHeight = int16_t(std::max<int>({rowHeight, e.cy, header.cy}));
            // The width includes a margin of 8 and is held to 32767, the largest value of the
            // 16-bit field.
            cell.textWidth = int16_t(std::min<int>(e.cx + 8, 32767));
            if (!measureOnly)
                maxWidth = std::max(maxWidth, std::min(std::max<int>(e.cx, header.cx), kGridMaxFitWidth) + 8);
        }
        if (!measureOnly)
            SetColumnWidth(j, maxWidth);
    }
}

void CGridPane::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= columnCount)
        return;
    GridColumn& c = columns[size_t(column)];
    const int delta = c.left + width - c.right;
    c.right = int16_t(c.left + width);
    for (int j = column + 1; j < columnCount; ++j) {
        columns[size_t(j)].left = int16_t(columns[size_t(j)].left + delta);
        columns[size_t(j)].right = int16_t(columns[size_t(j)].right + delta);
    }
    content.right = columns.empty() ? content.left : columns.back().right;
}

// An invalid index yields a shared empty vector, cleared each time so that nothing an earlier
// caller put in it shows up. A valid column has rowCount entries, one more than there are data
// rows.
std::vector<GridCell>& CGridPane::GetColumnCells(int column)
{
    static std::vector<GridCell> none;
    if (column < 0 || column >= columnCount) {
        none.clear();
        return none;
    }
    return cells[size_t(column)];
}

// Row 0 is the first data row, not the header. Null means out of range; SetCell and SetRowColour
// rely on that to skip such cells.
GridCell* CGridPane::Cell(int column, int row)
{
    if (column < 0 || column >= columnCount || row < 0 || row >= DataRows())
        return nullptr;
    return &cells[size_t(column)][size_t(row)];
}

void CGridPane::SetCell(int column, int row, const char* text, COLORREF colour)
{
    if (GridCell* c = Cell(column, row)) {
        c->text = text ? text : "";
        c->colour = colour;
    }
}

void CGridPane::SetRowColour(int row, COLORREF colour)
{
    for (int j = 0; j < columnCount; ++j)
        if (GridCell* c = Cell(j, row))
            c->colour = colour;
}

void CGridPane::SetColumnName(int column, const char* name, bool numeric)
{
    if (column < 0 || column >= columnCount)
        return;
    GridColumn& c = columns[size_t(column)];
    // strncpy writes no terminator when the name has 100 bytes or more, so the zeroed buffer
    // supplies it.
    std::memset(c.name, 0, sizeof c.name);
    std::strncpy(c.name, name ? name : "", 100);
    c.numeric = numeric ? 1 : 0;
}

// Blanks the texts with a space but keeps sizes, colours and keys. SortRows treats an empty text
// like this space, so both sort to the same place.
void CGridPane::ClearCells()
{
    const int rows = DataRows();
    for (auto& column : cells)
        for (int i = 0; i < rows && i < int(column.size()); ++i)
            column[size_t(i)].text = " ";
}

void CGridPane::SwapColumns(int a, int b)
{
    if (a >= 0 && b >= 0 && a < columnCount && b < columnCount)
        std::swap(columns[size_t(a)], columns[size_t(b)]);
}

// Leaves its own text colour in the DC, so the callers set or restore theirs afterwards. With
// pullRight a note at 10..110 gets text from 18 to 110; without it the text area keeps its full
// width and reaches 118.
void CGridPane::DrawNote(CDC& dc, const GridNote& note, UINT format, bool pullRight)
{
    if (note.transparent == 0)
        dc.FillSolidRect(&note.rect, note.fillColour);
    CPaneGdiSet::DrawFrameRectWithPen(dc, note.rect, gridLineColour, PS_SOLID, 1);
    RECT r = note.rect;
    OffsetRect(&r, 8, 4);
    if (pullRight)
        r.right -= 8;
    dc.SetTextColor(note.textColour);
    GridDrawText(dc, note.text, r, format);
}

void CGridPane::DrawHeader(CDC& dc)
{
    CPen pen(PS_SOLID, 1, gridLineColour);
    const UINT oldAlign = dc.SetTextAlign(TA_LEFT);
    const COLORREF oldColour = dc.GetTextColor();
    CFont* oldFont = PaneGdi().SelectFont(dc, 0);
    // The font must be selected first, since the measured widths depend on it, and the header
    // cells below are drawn with the widths and row height found here.
    FitColumns(dc);
    for (const GridNote& note : notes)
        if (note.layer < 0)
            DrawNote(dc, note, kGridLineFormat | DT_CENTER, false);
    dc.SetTextColor(TableColour(3));
    for (int j = std::max(firstColumn, 0); j < columnCount; ++j) {
        const GridColumn& c = columns[size_t(j)];
        const CRect r(c.left - hOffset, content.top, c.right - hOffset, content.top + rowHeight);
        dc.FillSolidRect(r, headerFillColour);
        CRect t = r;
        t.OffsetRect(8, 4);
        t.right -= 8;
        GridDrawText(dc, c.name, t, kGridLineFormat | DT_CENTER);
        if (!sortingDisabled && j == sortColumn && c.sortDirection != 0)
            dc.TextOut(t.left - 10, t.top, ConvertText(c.sortDirection > 0 ? "↑" : "↓"));
    }
    PaneGdi().RestoreFont(dc, oldFont);
    CPen* oldPen = dc.SelectObject(&pen);
    if (columnCount > 0 && firstColumn < columnCount) {
        const int first = std::max(firstColumn, 0);
        // The vertical lines end with the last row shown. With rowCount 31, firstRow 25 and 10
        // rows per page, min(6, 11) = 6 strips: the header and 5 data rows.
        const int bottomY = content.top + rowHeight * std::min(rowCount - firstRow, rowsPerPage + 1);
        for (int j = first; j < columnCount; ++j) {
            const GridColumn& c = columns[size_t(j)];
            CPaneGdiSet::DrawLine(dc, c.left - hOffset, content.top, c.left - hOffset, bottomY);
            CPaneGdiSet::DrawLine(dc, c.right - hOffset, content.top, c.right - hOffset, bottomY);
        }
        const int x1 = columns[size_t(first)].left - hOffset, x2 = columns.back().right - hOffset;
        int y = content.top;
        const int lineEnd = std::min(rowCount, firstRow + rowsPerPage + 1);
        for (int l = firstRow; l < lineEnd; ++l) {
            CPaneGdiSet::DrawLine(dc, x1, y, x2, y);
            CPaneGdiSet::DrawLine(dc, x1, y + rowHeight, x2, y + rowHeight);
            y += rowHeight;
        }
    }
    // DrawCells returns at once for an empty table, so the upper notes, such as a text in place of
    // the rows, are drawn here in that case.
    if (DataRows() == 0)
        for (const GridNote& note : notes)
            if (note.layer >= 0)
                DrawNote(dc, note, kGridLineFormat | DT_CENTER, true);
    // The local pen must be out of the DC before it is destroyed at the end of the method.
    if (oldPen)
        dc.SelectObject(oldPen);
    dc.SetTextColor(oldColour);
    dc.SetTextAlign(oldAlign);
}

void CGridPane::DrawCells(CDC& dc)
{
    if (DataRows() == 0)
        return;
    const UINT oldAlign = dc.SetTextAlign(TA_LEFT);
    CFont* oldFont = PaneGdi().SelectFont(dc, 0);
    const COLORREF oldColour = dc.SetTextColor(TableColour(3));
    const int rowEnd = VisibleRowEnd();
    for (int i = std::max(firstRow, 0); i < rowEnd; ++i) {
        // vOffset takes off the rows scrolled away, and the + 1 leaves room for the header. With
        // rows of 20, firstRow 3 and vOffset 60, row 3 lands at 80 - 60 = 20, just below the
        // header. A row that would land higher is skipped, or it would cover the header.
        const int y = content.top + rowHeight * (i + 1) - vOffset;
        if (y < content.top + rowHeight)
            continue;
        for (int j = std::max(firstColumn, 0); j < columnCount; ++j) {
            const GridColumn& c = columns[size_t(j)];
            const GridCell& cell = cells[size_t(j)][size_t(i)];
            CRect r(c.left - hOffset, y, c.right - hOffset, y + rowHeight);
            // Aligns the text to the right with the width FitColumns stored. For a column at
            // 100..200 and a stored width of 48 (text 40), the text runs from 156 to 196. A text
            // wider than the column starts at its left edge instead.
            r.left = std::max<LONG>(r.left, r.right - cell.textWidth);
            r.OffsetRect(4, 2);
            r.right -= 4;
            dc.SetTextColor(cell.colour);
            GridDrawText(dc, cell.text, r, kGridLineFormat);
        }
    }
    for (const GridNote& note : notes)
        if (note.layer >= 0)
            DrawNote(dc, note, kGridLineFormat, true);
    dc.SetTextColor(oldColour);
    PaneGdi().RestoreFont(dc, oldFont);
    dc.SetTextAlign(oldAlign);
}

// Rows count from the header strip here, so row 1 is the first one below it, and no scroll offset
// is applied. With rows of 20, row 2 covers 40..60.
void CGridPane::DrawCellText(CDC& dc, int row, int column, const char* text, COLORREF colour)
{
    if (column < 0 || column >= columnCount)
        return;
    const COLORREF old = dc.SetTextColor(colour);
    const GridColumn& c = columns[size_t(column)];
    RECT r{c.left, rowHeight * row, c.right, rowHeight * (row + 1)};
    OffsetRect(&r, 4, 1);
    GridDrawText(dc, text ? text : "", r, kGridLineFormat);
    dc.SetTextColor(old);
}

// Draws the frame in XOR mode, so a second call with the same cell and scroll state removes it. It
// works on the window, in host coordinates, and draws nothing for a cell outside the current page
// or one that begins left of the visible columns.
void CGridPane::DrawSelection(CDC& dc, int row, int column)
{
    if (row < 0 || row >= DataRows() || column < 0 || column >= columnCount)
        return;
    if (row < firstRow || row > firstRow + rowsPerPage - 1)
        return;
    const int y = content.top + rowHeight * (row + 1) - vOffset;
    const GridColumn& c = columns[size_t(column)];
    if (y > m_rect.bottom || c.left - hOffset < content.left)
        return;
    // XOR with the background cancels the second term: background ^ (selection ^ background)
    // leaves the selection colour.
    CPen pen(PS_SOLID, 1, selectionColour ^ ModuleColour(0));
    CPen* old = dc.SelectObject(&pen);
    const int oldRop = dc.SetROP2(R2_XORPEN);
    const int l = c.left - hOffset + m_rect.left, r = c.right - hOffset + m_rect.left;
    const int t = y + m_rect.top, b = y + rowHeight + m_rect.top;
    CPaneGdiSet::DrawFrame(dc, l, t, r, b);
    dc.SetROP2(oldRop);
    if (old)
        dc.SelectObject(old);
}

void CGridPane::PaintTo(CDC& window)
{
    const int w = GetWidth(), h = GetHeight();
    if (w <= 0 || h <= 0)
        return;
    CDC mem;
    mem.CreateCompatibleDC(&window);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&window, w, h);
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    PaintLayers(mem);
    window.BitBlt(m_rect.left, m_rect.top, w + copyMargin, h + copyMargin, &mem, 0, 0, SRCCOPY);
    AfterCopy(window);
    // The frame has to follow the copy, which would otherwise overwrite it. Since the copy also
    // wipes the old frame, one XOR draws the new one.
    DrawSelection(window, selectedRow, selectedColumn);
    // The bitmap is destroyed before mem, being declared after it, so it must be deselected first.
    if (oldBitmap)
        mem.SelectObject(oldBitmap);
}

void CGridPane::PaintLayers(CDC& mem)
{
    if (CBrush* brush = PaneGdi().Brush(6))
        mem.FillRect(&view, brush);
    mem.SetBkMode(TRANSPARENT);
    // The header goes first because it measures the texts that DrawCells then aligns.
    DrawHeader(mem);
    DrawCells(mem);
}

void CGridPane::OnPaint()
{
    std::unique_ptr<CDC> dc = WindowDC();
    if (dc && dc->canDraw())
        PaintTo(*dc);
}

// Makes column p the first one shown and takes its left edge as the pixel offset: with columns 80
// wide, p = 3 gives 240. A table narrower than the pane goes back to column 0.
void CGridPane::ScrollColumns(int p)
{
    if (content.right < m_rect.right)
        p = 0;
    if (hScrollBar)
        hScrollBar->SetPos(p);
    p = std::max(std::min(p, columnCount - 1), 0);
    firstColumn = hScrollPos = p;
    hOffset = columnCount > 0 ? std::max(0, columns[size_t(p)].left - int(content.left)) : 0;
    Repaint();
}

void CGridPane::ScrollRows(int p)
{
    if (content.bottom < m_rect.bottom)
        p = 0;
    if (vScrollBar)
        vScrollBar->SetPos(p);
    const int last = DataRows() - 1;
    // Without rows last is -1 and p becomes 0. With 30 rows a p of 40 becomes 29.
    p = std::min(last, p) < 0 ? 0 : std::min(p, last);
    firstRow = vScrollPos = p;
    vOffset = rowHeight * p;
    Repaint();
}

// Takes pane coordinates. The first strip tested lies one row below the top, so a point in the
// header never hits. On a miss the old selection stays. The caller has to repaint.
bool CGridPane::SelectAt(int x, int y)
{
    const int rowEnd = VisibleRowEnd();
    for (int i = std::max(firstRow, 0); i < rowEnd; ++i) {
        const int top = content.top + rowHeight * (i - firstRow + 1);
        if (y < top || y >= top + rowHeight)
            continue;
        for (int j = std::max(firstColumn, 0); j < columnCount; ++j) {
            const GridColumn& c = columns[size_t(j)];
            if (x >= c.left - hOffset && x < c.right - hOffset) {
                selectedRow = i;
                selectedColumn = j;
                return true;
            }
        }
    }
    return false;
}

// Uses XOR like the selection frame: drawing again at the same x removes the line and restores
// what was under it.
void CGridPane::DrawDragLine(CDC& dc, int x)
{
    CPen pen(PS_SOLID, 1, gridLineColour ^ dragLineMask);
    CPen* old = dc.SelectObject(&pen);
    const int oldRop = dc.SetROP2(R2_XORPEN);
    CPaneGdiSet::DrawLine(dc, x + m_rect.left, content.top + m_rect.top, x + m_rect.left, view.bottom + m_rect.top);
    dc.SetROP2(oldRop);
    if (old)
        dc.SelectObject(old);
}

void CGridPane::OnLButtonDown(CDC& dc, int x, int y)
{
    x -= m_rect.left;
    y -= m_rect.top;
    // The 5 extra pixels let the user grab the last column's border from its right side too.
    const CRect table(content.left, content.top, content.right + 5, std::min(content.bottom, view.bottom));
    if (table.PtInRect(CPoint(x, y))) {
        const bool hit = SelectAt(x, y);
        if (y > content.top && y < content.top + rowHeight) {
            for (int j = std::max(firstColumn, 0); j < columnCount; ++j) {
                // A border at 200 is caught from 196 to 204. This test comes before the sort below
                // and returns, so grabbing a border does not also sort the column.
                if (std::abs(x - (columns[size_t(j)].right - hOffset)) < 5) {
                    dragColumn = j;
                    dragX = x;
                    dragY = y;
                    dragging = 1;
                    DrawDragLine(dc, x);
                    return;
                }
            }
        }
        if (hit) {
            Repaint();
            return;
        }
    }
    // Blocks only the sort; selecting cells and dragging borders have been dealt with above.
    if (sortingDisabled)
        return;
    const CRect band(content.left, content.top, content.right + 5, content.top + rowHeight);
    if (!band.PtInRect(CPoint(x, y)))
        return;
    for (int j = std::max(firstColumn, 0); j < columnCount; ++j) {
        GridColumn& c = columns[size_t(j)];
        if (x >= c.left - hOffset && x < c.right - hOffset) {
            // Each column keeps its own direction, so a click reverses the order that column had
            // last. SortRows reads the pane's sortDirection, which is why the value is copied
            // there.
            c.sortDirection = c.sortDirection > 0 ? -1 : 1;
            sortDirection = c.sortDirection;
            sortColumn = j;
            SortRows();
            Repaint();
            return;
        }
    }
}

void CGridPane::OnMouseMove(CDC& dc, int x, int y)
{
    if (!dragging)
        return;
    x -= m_rect.left;
    y -= m_rect.top;
    // The first call removes the line at its old place, so dragX must still hold the x last drawn.
    DrawDragLine(dc, dragX);
    DrawDragLine(dc, x);
    dragX = x;
    dragY = y;
}

void CGridPane::OnLButtonUp(CDC&, int x, int)
{
    if (dragging && dragColumn >= 0 && dragColumn < columnCount) {
        // Column edges do not include scrolling, so the offset is added back before comparing.
        const int xc = x - m_rect.left + hOffset;
        const int d = dragColumn;
        // Keeps the column at least 5 pixels wide and the border 5 short of the next column's
        // right edge. For a column at 100..180 with the next one ending at 260, a release at 90
        // gives 105 and one at 300 gives 255.
        int newRight = std::max(xc, columns[size_t(d)].left + 5);
        if (d + 1 < columnCount)
            newRight = std::min(newRight, columns[size_t(d) + 1].right - 5);
        else if (newRight > content.right)
            content.right = newRight;
        SetColumnWidth(d, newRight - columns[size_t(d)].left);
        // Otherwise the next paint would fit the columns again and undo the dragged width.
        autoFit = 0;
        dragging = dragX = dragY = 0;
        Repaint();
        return;
    }
    dragging = dragX = dragY = 0;
}

void CGridPane::OnLButtonDblClk(CDC&, int x, int y) { SelectAt(x - m_rect.left, y - m_rect.top); }

void CGridPane::OnKeyDown(UINT key, UINT)
{
    const int dataRows = DataRows();
    // The arrow keys call this before the move to remove the old frame and after it to draw the
    // new one. When the move scrolls, the repaint draws the frame itself, and a second call would
    // remove it again.
    auto frame = [this] {
        std::unique_ptr<CDC> dc = WindowDC();
        if (dc && dc->canDraw())
            DrawSelection(*dc, selectedRow, selectedColumn);
    };
    switch (key) {
    case kGridVkLeft:
        frame();
        selectedColumn = std::max(selectedColumn - 1, 0);
        if (hScrollPos > 0 && selectedColumn < hScrollPos) {
            --hScrollPos;
            ProcessMsg(hostWindow, kGridHScrollMessage, WPARAM(hScrollPos), 0);
        } else {
            frame();
        }
        break;
    case kGridVkRight:
        frame();
        selectedColumn = std::max(std::min(selectedColumn + 1, columnCount - 1), 0);
        if (columnCount > 0 && columns[size_t(selectedColumn)].right > view.right && hScrollPos < columnCount - 3) {
            ++hScrollPos;
            ProcessMsg(hostWindow, kGridHScrollMessage, WPARAM(hScrollPos), 0);
        } else {
            frame();
        }
        break;
    case kGridVkUp:
        frame();
        // Without rows the selection stays on the first row, not above it.
        selectedRow = std::clamp(selectedRow - 1, 0, std::max(dataRows - 1, 0));
        if (firstRow > 0 && selectedRow < firstRow) {
            --firstRow;
            ProcessMsg(hostWindow, kGridVScrollMessage, WPARAM(firstRow), 0);
        } else {
            frame();
        }
        break;
    case kGridVkDown:
        frame();
        selectedRow = std::clamp(selectedRow + 1, 0, std::max(dataRows - 1, 0));
        if ((selectedRow > firstRow + rowsPerPage - 1 && firstRow < dataRows - 5) ||
            rowHeight * selectedRow > m_rect.bottom - content.top) {
            ++firstRow;
            ProcessMsg(hostWindow, kGridVScrollMessage, WPARAM(firstRow), 0);
        } else {
            frame();
        }
        break;
    // Moves a whole page only if a row exists there: with 50 rows and 20 per page the first row
    // goes 0, 20, 40 and then stays. The selection does not move along, so its frame is hidden
    // while its row is off the page.
    case kGridVkNext: {
        const int f = firstRow + rowsPerPage;
        if (f < dataRows) {
            firstRow = f;
            if (vScrollBar)
                vScrollBar->SetPos(f);
            ProcessMsg(hostWindow, kGridVScrollMessage, WPARAM(f), 0);
        }
        break;
    }
    case kGridVkPrior: {
        int f = firstRow - rowsPerPage;
        // A short last step goes to the top: from row 10 with 20 per page, -10 becomes 0.
        if (f < 0 && firstRow > 0)
            f = 0;
        if (f >= 0 && f != firstRow) {
            firstRow = f;
            if (vScrollBar)
                vScrollBar->SetPos(f);
            ProcessMsg(hostWindow, kGridVScrollMessage, WPARAM(f), 0);
        }
        break;
    }
    default: break;
    }
}

// Sorts row numbers first and then applies that order to every column and the keys, so a record
// stays together. For 30, 10, 20 ascending the order is 1, 2, 0. Equal values may change places,
// as std::sort is not stable. The selection keeps its position, not its record.
void CGridPane::SortRows()
{
    const int rows = DataRows();
    if (rows == 0 || sortColumn < 0 || sortColumn >= columnCount)
        return;
    const std::vector<GridCell>& column = cells[size_t(sortColumn)];
    std::vector<int32_t> order(static_cast<size_t>(rows));
    if (columns[size_t(sortColumn)].numeric) {
        std::vector<std::pair<double, int32_t>> pairs(static_cast<size_t>(rows));
        for (int i = 0; i < rows; ++i)
            pairs[size_t(i)] = {SortValueOf(column[size_t(i)].text), i};
        if (sortDirection >= 0)
            std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        else
            std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (int i = 0; i < rows; ++i)
            order[size_t(i)] = pairs[size_t(i)].second;
    } else {
        static const std::string kBlank = " ";
        // Pointers avoid copying the texts; they stay valid because no cell moves until the
        // sorting is done.
        std::vector<std::pair<const std::string*, int32_t>> pairs(static_cast<size_t>(rows));
        for (int i = 0; i < rows; ++i) {
            const std::string& t = column[size_t(i)].text;
            pairs[size_t(i)] = {t.empty() ? &kBlank : &t, i};
        }
        // Byte order (unsigned), a prefix first; a first click sorts descending.
        if (sortDirection >= 0)
            std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return *b.first < *a.first; });
        else
            std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
        for (int i = 0; i < rows; ++i)
            order[size_t(i)] = pairs[size_t(i)].second;
    }
    // The cells are taken in the new order, which jumps across a column
    // that a long table holds in memory beyond the nearest caches: each is
    // asked for some rows before it is moved, so the moves do not wait on
    // it one after another.
    constexpr int kAhead = 16;
    // One buffer serves all columns in turn. Each old row occurs once in the order, so no cell is
    // read after it has been moved out.
    std::vector<GridCell> moved(static_cast<size_t>(rows));
    for (auto& col : cells) {
        const int ahead = std::min(rows, kAhead);
        for (int t = 0; t < ahead; ++t)
            __builtin_prefetch(&col[size_t(order[size_t(t)])], 1);
        for (int t = 0; t < rows; ++t) {
            if (t + kAhead < rows)
                __builtin_prefetch(&col[size_t(order[size_t(t + kAhead)])], 1);
            moved[size_t(t)] = std::move(col[size_t(order[size_t(t)])]);
        }
        for (int t = 0; t < rows; ++t)
            col[size_t(t)] = std::move(moved[size_t(t)]);
    }
    // Keys are reordered only when there is one for each row; a shorter list is left as it is.
    if (int(rowKeys.size()) >= rows) {
        std::vector<int32_t> keys(static_cast<size_t>(rows));
        for (int t = 0; t < rows; ++t)
            keys[size_t(t)] = rowKeys[size_t(order[size_t(t)])];
        std::copy(keys.begin(), keys.end(), rowKeys.begin());
    }
    // Column widths and row height may have changed since the last scroll, so both pixel offsets
    // are worked out again from the scroll positions.
    hOffset = columnCount > 0 && firstColumn >= 0 && firstColumn < columnCount
                  ? std::max(0, columns[size_t(firstColumn)].left - int(content.left))
                  : 0;
    vOffset = rowHeight * vScrollPos;
}

// Returns -1 when no valid row is selected. A key of 0 can simply mean that none has been set
// since SetSize.
int CGridPane::GetSelectedKey()
{
    if (selectedRow < 0 || selectedRow >= DataRows() || selectedRow >= int(rowKeys.size()))
        return -1;
    return rowKeys[size_t(selectedRow)];
}

} // namespace moxavel
