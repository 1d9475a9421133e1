/*
 * Keeps and paints a list of rows inside a Qt scroll area, and routes its mouse clicks, space key,
 * sort requests and menu commands through Win32-style messages. A row has two text stores, plain
 * item strings and an array of cell records. Painting and sorting read the records, so a row
 * without them is drawn empty. Data about a whole row, such as its marks and owner values, sits in
 * the record of its first cell. Inserting reads the check box and keep-text flags, so they have to
 * be set before columns and rows are added. Inserting, deleting and sorting all adjust
 * m_checkedRow, which is a row index.
 */
#include "trading/shell/controls/WtReportCtrl.h"

#include "platform/text/CodePage.h"
#include "platform/ui/UiLog.h"
#include "shared/TextConvert.h"
#include "trading/shell/controls/ListExportDlg.h"
#include "trading/shell/ShellEnv.h"
#include "trading/link/transport/WtLinkState.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace {

// Keeps at most kMaxText bytes, cut at a character boundary of the display
// code page so no lead byte is left alone.
void KeepText(char* dst, const char* src)
{
    // The scan has to start at the first byte, because in a double-byte code page a byte taken
    // from the middle of a string can't be classed as lead or trail. Example: after 97 single-byte
    // characters a two-byte one would reach 99, over the limit of 98, so 97 bytes are kept. The
    // terminator fits because the array holds 100. A lead byte that ends the string counts as one
    // byte, which keeps the scan inside the source.
    const size_t n = std::strlen(src);
    size_t keep = 0;
    while (keep < n) {
        const size_t step = (plat::IsLeadByte(950, static_cast<unsigned char>(src[keep])) && keep + 1 < n) ? 2 : 1;
        if (keep + step > size_t(CWtReportCell::kMaxText)) break;
        keep += step;
    }
    std::memcpy(dst, src, keep);
    dst[keep] = '\0';
}

// Builds the record that InsertRow copies into each new cell. Zeroing clears the text, marks,
// slots and owner values, after which only the fields with another default are set. The system
// colours are read at this moment, so changeEvent builds the record again when the palette
// changes.
CWtReportCell MakeDefaultCell()
{
    CWtReportCell c;
    std::memset(&c, 0, sizeof c);
    c.textColour = GetSysColor(COLOR_WINDOWTEXT);
    c.backColour = GetSysColor(COLOR_WINDOW);
    c.checkState = -1;
    c.alignment = DT_RIGHT;
    return c;
}

} // namespace

// The header is a child widget placed in the top viewport margin reserved here, and Qt deletes it
// with its parent. The row height is the font height plus 3 but at least 16, so a 17 pixel font
// gives 20 and a 12 pixel one gives 16. It therefore can't be zero when scroll positions are
// divided by it.
CWtReportCtrl::CWtReportCtrl(QWidget* parent) : QAbstractScrollArea(parent)
{
    m_header = new CXHeaderCtrl(this);
    m_defaultCell = MakeDefaultCell();
    m_title = ConvertText("查询");
    m_rowFont.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, DEFAULT_PITCH, "宋体");
    m_rowHeight = std::max(16, QFontMetrics(m_rowFont.qfont()).height() + 3);
    setViewportMargins(0, CXHeaderCtrl::kHeight, 0, 0);
    viewport()->setCursor(Qt::ArrowCursor);
    // Qt no longer clears the background before a paint, so PaintRows has to fill the whole area
    // itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_header->SetListWindow(GetSafeHwnd());
    // Each menu action carries its command id as data. A menu closed without a choice gives a null
    // action, which becomes 0, the value for no command.
    m_menuRunner = [](QMenu& menu, const QPoint& pos) {
        QAction* a = menu.exec(pos);
        return a ? a->data().toInt() : 0;
    };
}

CWtReportCtrl::~CWtReportCtrl() = default;

// The single bounds check for cell access. It gives null for a bad row or column, for a row
// without records, and for a column added after the row was made, since cellCount is fixed at
// insertion. Callers rely on this and pass indexes such as -1 without checking. The pointer is
// valid only while the row exists.
CWtReportCell* CWtReportCtrl::Cell(int row, int column)
{
    if (row < 0 || row >= int(m_rows.size()) || column < 0) return nullptr;
    Row& r = m_rows[size_t(row)];
    if (!r.cells || column >= r.cellCount) return nullptr;
    return &r.cells[size_t(column)];
}

const CWtReportCell* CWtReportCtrl::Cell(int row, int column) const
{
    return const_cast<CWtReportCtrl*>(this)->Cell(row, column);
}

bool CWtReportCtrl::HasRecords(int row) const { return First(row) != nullptr; }

// Gives the row one record per current column, or one if there are no columns yet. Text and
// colours go to the first cell only; the other cells start from the default record. Returns the
// index used, or -1 for a negative index or failed allocation.
int CWtReportCtrl::InsertRow(int index, const char* text, COLORREF textColour, COLORREF backColour, int noCheckBox)
{
    if (index < 0) return -1;
    const int columns = std::max(1, GetColumnCount());
    Row row;
    // A spare row can be reused only if its record array has the current column count. One
    // mismatch drops all the spares, because the columns have changed since they were kept.
    if (!m_spareRows.empty() && m_spareRows.back().cellCount != columns) m_spareRows.clear();
    if (!m_spareRows.empty()) {
        row = std::move(m_spareRows.back());
        m_spareRows.pop_back();
        row.selected = false;
    } else {
        // The non-throwing form gives null on failure, which is tested below before the list is
        // touched. New records are uninitialised, and reused ones still hold old values, so the
        // loop below has to overwrite every one.
        row.cells.reset(new (std::nothrow) CWtReportCell[size_t(columns)]);
    }
    row.items.assign(size_t(columns), std::string());
    if (!row.cells) return -1;
    row.cellCount = columns;
    const CWtReportCell& def = m_defaultCell;
    for (int i = 0; i < columns; ++i) row.cells[size_t(i)] = def;
    CWtReportCell& first = row.cells[0];
    first.textColour = textColour;
    first.backColour = backColour;
    // State 0 gives the cell an empty box. Otherwise the default -1 stays, and neither ToggleCell
    // nor SetCellCheck can turn that into a box later.
    if (m_checkBoxes && !noCheckBox) first.checkState = 0;
    if (text) {
        row.items[0] = text;
        if (m_keepText) KeepText(first.text, text);
    }
    return PlaceRow(index, std::move(row));
}

int CWtReportCtrl::InsertBareRow(int index, const char* text)
{
    if (index < 0) return -1;
    Row row;
    row.items.assign(size_t(std::max(1, GetColumnCount())), std::string());
    if (text) row.items[0] = text;
    return PlaceRow(index, std::move(row));
}

// An index past the end is lowered to the end, so a large number appends. The checked row moves
// down with its content: with row 3 checked, an insert at 1 or at 3 makes it 4, while an insert at
// 4 leaves it at 3.
int CWtReportCtrl::PlaceRow(int index, Row&& row)
{
    index = std::min(index, int(m_rows.size()));
    m_rows.insert(m_rows.begin() + index, std::move(row));
    if (m_checkedRow >= index) ++m_checkedRow;
    UpdateScrollBars();
    viewport()->update();
    return index;
}

// Null text changes only the colours, and 0xFFFFFFFF selects the system colour. The item string is
// stored whenever text is given, but the painted copy in the record is written only while text
// keeping is on. A row past the end or a negative column returns 1 for null text and 0 otherwise;
// a negative row always returns 0.
int CWtReportCtrl::SetCellText(int row, int column, const char* text, COLORREF textColour, COLORREF backColour)
{
    if (row < 0) return 0;
    if (row >= int(m_rows.size()) || column < 0) return text ? 0 : 1;
    Row& r = m_rows[size_t(row)];
    int result = 1;
    if (text) {
        if (column >= int(r.items.size())) r.items.resize(size_t(column) + 1);
        r.items[size_t(column)] = text;
    }
    if (CWtReportCell* c = Cell(row, column)) {
        c->textColour = textColour == 0xFFFFFFFF ? GetSysColor(COLOR_WINDOWTEXT) : textColour;
        c->backColour = backColour == 0xFFFFFFFF ? GetSysColor(COLOR_WINDOW) : backColour;
        if (m_keepText && text) KeepText(c->text, text);
    }
    RedrawRow(row);
    return result;
}

// Reads the record's text, which is what the list paints. It is cut at 98 bytes and stays empty if
// text keeping was off when the cell was set; GetItemText reads the other, uncut store.
std::string CWtReportCtrl::GetCellText(int row, int column) const
{
    const CWtReportCell* c = Cell(row, column);
    return c ? std::string(c->text) : std::string();
}

// Once the buffer and size are accepted, the buffer is terminated even if the cell doesn't exist.
// At most size - 1 bytes are copied, so a size of 10 takes up to 9, and the result is the number
// copied without the terminator.
int CWtReportCtrl::CopyCellText(int row, int column, char* buffer, int size) const
{
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    const CWtReportCell* c = Cell(row, column);
    if (!c) return 0;
    const int n = std::min(int(std::strlen(c->text)), size - 1);
    std::memcpy(buffer, c->text, size_t(n));
    buffer[n] = '\0';
    return n;
}

// Writes item strings only, so the painted record text is unchanged. Entries for column 0 or below
// are skipped. An entry beyond the last column ends the call with 0, but the entries before it
// stay stored.
int CWtReportCtrl::SetRowTexts(int row, int count, const ReportRowText* entries)
{
    if (row < 0 || row >= int(m_rows.size()) || !entries) return 0;
    Row& r = m_rows[size_t(row)];
    for (int i = 0; i < count; ++i) {
        const ReportRowText& e = entries[i];
        if (e.column <= 0) continue;
        if (e.column >= std::max(1, GetColumnCount())) return 0;
        if (e.column >= int(r.items.size())) r.items.resize(size_t(e.column) + 1);
        // The entry's array may be filled to its last byte with no terminator, so the length is
        // bounded by the array size.
        r.items[size_t(e.column)].assign(e.text, strnlen(e.text, sizeof e.text));
    }
    RedrawRow(row);
    return 1;
}

std::string CWtReportCtrl::GetItemText(int row, int column) const
{
    if (row < 0 || row >= int(m_rows.size()) || column < 0) return std::string();
    const Row& r = m_rows[size_t(row)];
    return column < int(r.items.size()) ? r.items[size_t(column)] : std::string();
}

// Rows below the deleted one move up by one, and the checked index follows: with row 5 checked,
// deleting row 2 makes it 4, and deleting row 5 itself resets it to -1.
BOOL CWtReportCtrl::DeleteRow(int row)
{
    if (row < 0 || row >= int(m_rows.size())) return FALSE;
    m_rows.erase(m_rows.begin() + row);
    if (m_checkedRow == row) m_checkedRow = -1;
    else if (m_checkedRow > row) --m_checkedRow;
    UpdateScrollBars();
    viewport()->update();
    return TRUE;
}

// Moves the rows that have records into the spare store, replacing the spares of the previous
// call. Bare rows are dropped because they have no record array to reuse. InsertRow resets the
// texts, records and selection when it takes a spare back.
BOOL CWtReportCtrl::DeleteAllRows()
{
    m_spareRows.clear();
    m_spareRows.reserve(m_rows.size());
    for (Row& r : m_rows)
        if (r.cells) m_spareRows.push_back(std::move(r));
    m_rows.clear();
    m_checkedRow = -1;
    UpdateScrollBars();
    viewport()->update();
    return TRUE;
}

// Sets the state without telling the owner, unlike ToggleCell. Any nonzero state means checked. A
// cell without a box keeps its -1, yet the call still returns 1; 0 means there is no connection
// object or no such cell.
int CWtReportCtrl::SetCellCheck(int row, int column, int state)
{
    if (!wtshell::HasConnectionObject()) return 0;
    CWtReportCell* c = Cell(row, column);
    if (!c) return 0;
    if (c->checkState != -1) c->checkState = state ? 1 : 0;
    RedrawRow(row);
    return 1;
}

int CWtReportCtrl::GetCellCheck(int row, int column) const
{
    if (!wtshell::HasConnectionObject()) return 0;
    const CWtReportCell* c = Cell(row, column);
    return c && c->checkState == 1 ? 1 : 0;
}

// Adds the row to the selection and leaves other selected rows as they are; SelectOnlyRow clears
// them first.
void CWtReportCtrl::SelectRow(int row)
{
    if (row < 0 || row >= int(m_rows.size())) return;
    m_rows[size_t(row)].selected = true;
    viewport()->update();
}

void CWtReportCtrl::SelectOnlyRow(int row)
{
    for (Row& r : m_rows) r.selected = false;
    SelectRow(row);
    viewport()->update();
}

// Several rows can be selected through Ctrl-clicks; this gives the topmost, which the space and
// arrow keys act on, or -1 for none.
int CWtReportCtrl::GetSelectedRow() const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].selected) return int(i);
    return -1;
}

bool CWtReportCtrl::IsRowSelected(int row) const
{
    return row >= 0 && row < int(m_rows.size()) && m_rows[size_t(row)].selected;
}

// The accessors from here to GetRowTextColour work on the row's first cell. For a row without
// records, setters do nothing and getters give their fallback. Slot numbers run from 0 to 2, and
// any other slot is ignored on writing and gives the fallback on reading.
int CWtReportCtrl::SetRowValue(int row, int value) { return SetRowField(row, &CWtReportCell::rowValue, value) ? 1 : 0; }
int CWtReportCtrl::GetRowValue(int row) const { return RowField(row, &CWtReportCell::rowValue, 0); }
void CWtReportCtrl::SetRowTag(int row, int value) { SetRowField(row, &CWtReportCell::rowTag, value); }
int CWtReportCtrl::GetRowTag(int row) const { return RowField(row, &CWtReportCell::rowTag, 0); }
void CWtReportCtrl::SetRowFloat(int row, float value, int slot) { SetRowSlot(row, &CWtReportCell::floatSlots, slot, value); }
float CWtReportCtrl::GetRowFloat(int row, int slot) const { return RowSlot(row, &CWtReportCell::floatSlots, slot, 0.0f); }
void CWtReportCtrl::SetRowInt(int row, int value, int slot) { SetRowSlot(row, &CWtReportCell::intSlots, slot, value); }
int CWtReportCtrl::GetRowInt(int row, int slot) const { return RowSlot(row, &CWtReportCell::intSlots, slot, 0); }
void CWtReportCtrl::SetRowExtraFloat(int row, float value) { SetRowField(row, &CWtReportCell::extraFloat, value); }
float CWtReportCtrl::GetRowExtraFloat(int row) const { return RowField(row, &CWtReportCell::extraFloat, 0.0f); }
void CWtReportCtrl::SetRowAux(int row, int value) { SetRowField(row, &CWtReportCell::auxValue, value); }
int CWtReportCtrl::GetRowAux(int row) const { return RowField(row, &CWtReportCell::auxValue, 0); }
int CWtReportCtrl::GetRowSortIndex(int row) const { return RowField(row, &CWtReportCell::sortIndex, 0); }
COLORREF CWtReportCtrl::GetRowTextColour(int row) const
{
    return RowField(row, &CWtReportCell::textColour, GetSysColor(COLOR_WINDOWTEXT));
}

// Looks at the first column only. Rows without a box have state -1 and are in neither public
// count, so the checked and unchecked counts can add up to less than the number of rows.
int CWtReportCtrl::CountRowsChecked(int state) const
{
    int n = 0;
    for (int i = 0; i < GetItemCount(); ++i)
        if (const CWtReportCell* c = First(i); c && c->checkState == state) ++n;
    return n;
}

int CWtReportCtrl::CountCheckedRows() const { return CountRowsChecked(1); }
int CWtReportCtrl::CountUncheckedRows() const { return CountRowsChecked(0); }

void CWtReportCtrl::SetAllBackColour(COLORREF colour)
{
    if (colour == 0xFFFFFFFF) colour = GetSysColor(COLOR_WINDOW);
    for (Row& r : m_rows)
        for (int i = 0; r.cells && i < r.cellCount; ++i) r.cells[size_t(i)].backColour = colour;
}

// The mark is kept in the first cell but DrawCell applies it to the entire row, where it overrides
// the cells' own colours, shading and selection.
void CWtReportCtrl::HighlightRow(int row)
{
    if (CWtReportCell* c = First(row)) c->highlighted = 1;
    RedrawRow(row);
}

void CWtReportCtrl::ShadeRow(int row)
{
    if (CWtReportCell* c = First(row)) c->shaded = 1;
    RedrawRow(row);
}

// Repaints the strip from the left edge of the first column to the right edge of the last. Rows
// scrolled out of view are skipped, which keeps the cost low when a long list is filled cell by
// cell.
void CWtReportCtrl::RedrawRow(int row)
{
    if (row < 0 || row >= GetItemCount()) return;
    CRect first, last;
    if (!GetCellRect(row, 0, LVIR_BOUNDS, &first)) return;
    if (first.bottom <= 0 || first.top >= viewport()->height() || !isVisible()) return;
    GetCellRect(row, std::max(0, GetColumnCount() - 1), LVIR_BOUNDS, &last);
    viewport()->update(QRect(first.left, first.top, std::max(1, int(last.right - first.left)), first.Height()));
}

void CWtReportCtrl::SetCellFormat(int row, int column, int flags)
{
    if (CWtReportCell* c = Cell(row, column)) c->alignment = flags;
}

// Viewport coordinate of the row's top edge: with a height of 18 and a scroll position of 40, row
// 3 starts at 54 - 40 = 14. Rows above the view have negative tops.
int CWtReportCtrl::RowTop(int row) const { return row * m_rowHeight - verticalScrollBar()->value(); }

// Takes the horizontal extent from the header item and the vertical one from the row number, so
// cells stay aligned with their header. With no header item for the column the width is zero, but
// the call still succeeds. Hit testing, redrawing and painting all use this rectangle.
BOOL CWtReportCtrl::GetCellRect(int row, int column, int, RECT* rect) const
{
    if (!rect || row < 0 || row >= GetItemCount() || column < 0 || column >= std::max(1, GetColumnCount()))
        return FALSE;
    CRect r;
    if (!m_header->GetItemRect(column, &r)) r = CRect(0, 0, 0, 0);
    r.top = RowTop(row);
    r.bottom = r.top + m_rowHeight;
    *rect = r;
    return TRUE;
}

// Measured on row 0 and one more than the painted height, so rows of 18 give 19. An empty list
// gives 1.
int CWtReportCtrl::GetRowHeight() const
{
    CRect r;
    if (!GetCellRect(0, 0, LVIR_BOUNDS, &r)) return 1;
    return r.Height() + 1;
}

// Writes the padded width back into the caller's structure: a width of 80 becomes 89, or 106 for
// column 0 with check boxes on. A caller that reuses the structure must set cx again before each
// call. Rows already in the list don't gain a record for the new column.
int CWtReportCtrl::InsertColumn(int column, LVCOLUMN* col)
{
    if (!col || column < 0) return -1;
    col->cx += 9;
    if (column == 0 && m_checkBoxes) col->cx += 17;
    const std::string text = (col->mask & LVCF_TEXT) && col->pszText ? col->pszText : "";
    int format = HDF_STRING;
    // Only the low two bits, which hold the left, right or centre alignment, are taken from the
    // caller's format.
    if (col->mask & LVCF_FMT) format |= col->fmt & 3;
    const int at = m_header->InsertItem(column, text, col->cx, format);
    UpdateScrollBars();
    viewport()->update();
    return at;
}

// Expects the width without padding and adds the same amounts as InsertColumn, so passing a width
// read back from the header would pad it twice.
void CWtReportCtrl::SetColumnWidth(int column, int width)
{
    width += 9;
    if (column == 0 && m_checkBoxes) width += 17;
    m_header->SetItemWidth(column, width);
    UpdateScrollBars();
    viewport()->update();
}

void CWtReportCtrl::SetOwnerWindow(HWND owner)
{
    m_owner = owner;
    viewport()->setFont(m_rowFont.qfont());
    m_header->SetListWindow(GetSafeHwnd());
    viewport()->update();
}

// Call this before adding columns and rows: InsertColumn widens the first column only if check
// boxes are already on, and InsertRow gives boxes and kept text only under the flags in force at
// that time.
void CWtReportCtrl::SetUpTickList(HWND owner, COLORREF headerBack, COLORREF headerText)
{
    m_header->SetBackColour(headerBack);
    m_header->SetTextColour(headerText);
    SetCheckBoxes(1);
    SetKeepText(1);
    SetOwnerWindow(owner);
}

// Columns beyond the limit of 20 are silently ignored.
void CWtReportCtrl::AddClickColumn(int column)
{
    if (m_clickCount < kMaxClickColumns) m_clickColumns[m_clickCount++] = column;
}

void CWtReportCtrl::SetMoneySummary(const double values[15])
{
    if (!values) return;
    std::copy(values, values + 15, m_moneySummary.values);
}

// Reorders the rows by the record texts of the header's sort column. Directions 1 and 3 sort
// upwards, 2 and 4 downwards. Column kind 1 compares integers, 2 trimmed text byte by byte, and 3
// decimal numbers; other kinds leave the order as it is. Cells without a record sort as empty text
// or zero.
void CWtReportCtrl::SortRows()
{
    CXHeaderCtrl* h = m_header;
    if (!m_sortDisabled && h->sortDirection() != 0) {
        h->setSortBusy(1);
        // Records each row's position before the move, so GetRowSortIndex tells afterwards where
        // the row stood: a row that goes from 5 to 0 keeps 5.
        for (int i = 0; i < GetItemCount(); ++i)
            if (CWtReportCell* c = First(i)) c->sortIndex = i;
        const int col = h->sortColumn();
        if (col != -1) {
            const int kind = h->GetColumnKind(col);
            const int dir = h->sortDirection();
            const int sign = (dir == 1 || dir == 3) ? 1 : (dir == 2 || dir == 4) ? -1 : 0;
            if (sign != 0 && (kind == 1 || kind == 2 || kind == 3)) {
                // Each row's key is read once; the order is the one the cell
                // comparison gives, kept stable for equal keys.
                const size_t n = m_rows.size();
                // atoi and atof skip the leading white space themselves and
                // stop at the trailing one, so numbers need no trimmed copy.
                std::vector<std::string> texts(kind == 2 ? n : 0);
                std::vector<double> nums(kind == 2 ? 0 : n);
                for (size_t i = 0; i < n; ++i) {
                    const CWtReportCell* c = Cell(int(i), col);
                    const char* t = c ? c->text : "";
                    if (kind == 2) texts[i] = wtshell::TrimWhite(t);
                    else if (kind == 1) nums[i] = std::atoi(t);
                    else {
                        // Keys are rounded to float first, so 16777216 and 16777217 compare equal
                        // and keep their order. A NaN has to be replaced because it compares false
                        // with everything, which breaks the ordering that stable_sort requires.
                        const float f = float(std::atof(t));
                        nums[i] = std::isnan(f) ? 0.0 : double(f);
                    }
                }
                std::vector<size_t> order(n);
                std::iota(order.begin(), order.end(), size_t(0));
                if (kind == 2) {
                    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                        const int c = std::strcmp(texts[a].c_str(), texts[b].c_str());
                        // Downward order swaps the comparison instead of reversing the result, so
                        // that equal keys keep their earlier order in both directions.
                        return sign > 0 ? c < 0 : c > 0;
                    });
                } else {
                    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                        return sign > 0 ? nums[a] < nums[b] : nums[a] > nums[b];
                    });
                }
                std::vector<Row> sorted;
                sorted.reserve(n);
                int checked = -1;
                // order holds each old index exactly once, so no row is moved from twice. The
                // checked index has to be translated in the same pass: if old row 5 lands at
                // position 0, it becomes 0.
                for (size_t i = 0; i < n; ++i) {
                    if (int(order[i]) == m_checkedRow) checked = int(i);
                    sorted.push_back(std::move(m_rows[order[i]]));
                }
                m_rows = std::move(sorted);
                m_checkedRow = checked;
            }
        }
        viewport()->update();
        h->update();
    }
    // Stands outside the condition so that the header's busy state is also cleared when sorting is
    // disabled or no direction is set.
    h->setSortBusy(0);
}

LRESULT CWtReportCtrl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_LBUTTONDOWN && message <= wtshell::kLastMouseButtonMessage) {
        // Runs before the busy test, so a click restarts the idle timer even when the busy session
        // makes the list ignore it.
        if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) wtshell::RestartIdleTimer();
        if (wtshell::IsSessionBusy()) return 0;
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) OnLButtonDown(x, y, (wParam & MK_CONTROL) != 0);
        else if (message == WM_RBUTTONDOWN) OnRButtonDown(x, y, viewport()->mapToGlobal(QPoint(x, y)));
        return 0;
    }
    switch (message) {
    case WM_WT_SORTLIST: SortRows(); return 0;
    case WM_COMMAND: OnMenuCommand(int(LOWORD(wParam))); return 0;
    case WM_KEYDOWN:
        wtshell::RestartIdleTimer();
        if (wParam == VK_SPACE) {
            const int row = GetSelectedRow();
            if (row >= 0) ToggleCell(row, 0);
        }
        return 0;
    default: return plat::Wnd::OnMessage(message, wParam, lParam);
    }
}

// Converts a viewport coordinate to a row: y 30 at scroll position 40 with a height of 18 gives 70
// / 18 = row 3. Points below the last row give -1.
int CWtReportCtrl::RowAt(int y) const
{
    if (m_rowHeight <= 0) return -1;
    const int abs = y + verticalScrollBar()->value();
    if (abs < 0) return -1;
    const int row = abs / m_rowHeight;
    return row < GetItemCount() ? row : -1;
}

int CWtReportCtrl::ColumnAt(int row, POINT p) const
{
    for (int c = 0; c < GetColumnCount(); ++c) {
        CRect r;
        if (GetCellRect(row, c, LVIR_BOUNDS, &r) && r.PtInRect(p)) return c;
    }
    return -1;
}

// Does nothing for a cell without a box, including column -1 from a click beside the columns. In
// single-check mode, checking one row clears the box in the same column of the previously checked
// row, and unchecking leaves no checked row.
void CWtReportCtrl::ToggleCell(int row, int column)
{
    CWtReportCell* c = Cell(row, column);
    if (!c || (c->checkState != 0 && c->checkState != 1)) return;
    c->checkState = c->checkState ? 0 : 1;
    if (m_singleCheck) {
        if (c->checkState == 1) {
            if (m_checkedRow != row)
                if (CWtReportCell* prev = Cell(m_checkedRow, column); prev && prev->checkState == 1) {
                    prev->checkState = 0;
                    RedrawRow(m_checkedRow);
                }
            m_checkedRow = row;
        } else {
            m_checkedRow = -1;
        }
    }
    RedrawRow(row);
    // The owner is told last, when all states are final. SendMessage waits for the owner, which
    // may delete rows meanwhile, so the cell pointer must not be used after this call.
    if (m_checkBoxes && m_owner) SendMessage(m_owner, WM_WT_CHECKTOGGLED, WPARAM(row), 0);
}

// m_inClick rejects a second click that arrives while the owner is still handling the notification
// of the first. With extend set, the row joins the selection; otherwise it replaces it.
void CWtReportCtrl::OnLButtonDown(int x, int y, bool extend)
{
    if (m_inClick) return;
    m_inClick = true;
    const int row = RowAt(y);
    if (row >= 0 && HasRecords(row)) {
        const int col = ColumnAt(row, POINT{x, y});
        // The owner may change the list while it handles the notification.
        ToggleCell(row, col);
        // The row number is checked again because the owner may have removed rows during
        // ToggleCell.
        if (row < GetItemCount()) {
            if (!extend)
                for (Row& r : m_rows) r.selected = false;
            m_rows[size_t(row)].selected = true;
        }
        viewport()->update();
    }
    m_inClick = false;
}

// A hit on a registered click column goes to the owner as two messages in order and ends there,
// with no selection change and no menu. Any other click selects the row, if it has records, and
// opens the menu, even over empty space.
void CWtReportCtrl::OnRButtonDown(int x, int y, const QPoint& globalPos)
{
    const int row = RowAt(y);
    if (m_columnClick && row >= 0 && HasRecords(row)) {
        for (int i = 0; i < m_clickCount; ++i) {
            CRect r;
            if (GetCellRect(row, m_clickColumns[i], LVIR_BOUNDS, &r) && r.PtInRect(POINT{x, y})) {
                if (m_owner) {
                    SendMessage(m_owner, WM_WT_CLICKCOLUMN_PRE, 0, 0);
                    SendMessage(m_owner, WM_WT_CLICKCOLUMN, WPARAM(row), LPARAM(m_clickColumns[i]));
                }
                return;
            }
        }
    }
    if (row >= 0 && HasRecords(row)) {
        for (Row& r : m_rows) r.selected = false;
        m_rows[size_t(row)].selected = true;
        viewport()->update();
    }
    QMenu menu(this);
    const bool empty = GetItemCount() == 0;
    auto add = [&](const char* gbk, int id, bool enabled) {
        QAction* a = menu.addAction(wtshell::DisplayText(gbk));
        a->setData(id);
        a->setEnabled(enabled);
    };
    add("输出(&P)", ID_LIST_OUTPUT, !empty);
    menu.addSeparator();
    add("条件汇总(&H)", ID_LIST_SUMMARY, !empty && m_summaryMenu);
    menu.addSeparator();
    add("刷新(&R)", ID_LIST_REFRESH, true);
    const int id = m_menuRunner ? m_menuRunner(menu, globalPos) : 0;
    if (id) OnMenuCommand(id);
}

// Reached from the list's own menu and from WM_COMMAND, so the output command checks for rows
// again rather than rely on the menu item being disabled. The summary and refresh requests are
// posted, so they are handled after this call has returned.
void CWtReportCtrl::OnMenuCommand(int id)
{
    switch (id) {
    case ID_LIST_OUTPUT:
        if (GetItemCount() > 0) RunListOutput(this);
        break;
    case ID_LIST_SUMMARY:
        if (m_owner) PostMessage(m_owner, WM_WT_CONDITIONSUMMARY, 0, 0);
        break;
    case ID_LIST_REFRESH:
        if (wtshell::CurrentFormKind() >= 1) {
            wtshell::ActivateRightPane();
            if (HWND form = wtshell::CurrentFormWindow()) PostMessage(form, WM_WT_REQUERY, 0, 0);
        }
        break;
    default: break;
    }
}

// The box is 4 pixels smaller than the row height, 14 in a row of 18. It stands at the left with
// the text after it, or near the middle if there is no text: in a cell 60 wide, 30 - 7 - 4 puts it
// 19 pixels from the left edge.
void CWtReportCtrl::DrawCheck(CDC* dc, const CRect& cell, const CWtReportCell* c)
{
    const int side = std::max(0, cell.Height() - 4);
    int left = cell.left + 1;
    if (c->text[0] == '\0') left = cell.left + cell.Width() / 2 - side / 2 - 4;
    const int top = cell.top + 2;
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&black);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(left, top, left + side, top + side);
    if (c->checkState == 1) {
        CPen red(PS_SOLID, 1, RGB(255, 0, 0));
        dc->SelectObject(&red);
        // Draws the tick from right to left as seven short vertical strokes. Their tops lie 5, 6,
        // 7, 8, 9, 8 and 7 pixels below the cell's top, which makes a long right arm and a short
        // left one.
        int x = left + 9, y = cell.top + 5;
        for (int i = 0; i < 7; ++i) {
            dc->MoveTo(x, y);
            dc->LineTo(x, y + 3);
            --x;
            y += i < 4 ? 1 : -1;
        }
        // The red pen is destroyed at the end of this block, so another pen has to be selected
        // first.
        dc->SelectObject(&black);
    }
    if (oldBrush) dc->SelectObject(static_cast<CBrush*>(oldBrush));
    dc->SelectObject(oldPen);
    if (c->text[0]) {
        CRect tr(left + side, cell.top + 1, cell.right, cell.bottom);
        dc->DrawText(c->text, -1, &tr, UINT(c->alignment) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

// Colours are chosen in the order highlighted, shaded, selected, then the cell's own. When several
// rows are selected, a cell with a check box shows the selection only in the topmost of them,
// while other cells show it in each. A cell without a record gets background and grid but no text.
void CWtReportCtrl::DrawCell(CDC* dc, int row, int column, bool firstSelected)
{
    CRect r;
    if (!GetCellRect(row, column, LVIR_BOUNDS, &r)) return;
    const CWtReportCell* c = Cell(row, column);
    const CWtReportCell* f = First(row);
    COLORREF text = c ? c->textColour : GetSysColor(COLOR_WINDOWTEXT);
    COLORREF back = c ? c->backColour : GetSysColor(COLOR_WINDOW);
    const bool box = m_checkBoxes && c && c->checkState != -1;
    if (f && f->highlighted) {
        text = RGB(0, 0, 0);
        back = 0xC7BE1D;
    } else if (f && f->shaded) {
        text = GetSysColor(COLOR_WINDOWTEXT);
        back = GetSysColor(COLOR_BTNFACE);
    } else if (box ? firstSelected : IsRowSelected(row)) {
        text = GetSysColor(COLOR_WINDOWTEXT);
        back = GetSysColor(COLOR_BTNFACE);
    }
    dc->FillSolidRect(&r, back);
    CPen grid(PS_SOLID, 1, m_gridColour);
    CPen* old = dc->SelectObject(&grid);
    dc->MoveTo(r.left, r.top);
    dc->LineTo(r.right, r.top);
    dc->MoveTo(r.right - 1, r.top);
    dc->LineTo(r.right - 1, r.bottom);
    dc->MoveTo(r.left, r.bottom - 1);
    dc->LineTo(r.right, r.bottom - 1);
    // The first column has no line at its left edge.
    if (column != 0) {
        dc->MoveTo(r.left, r.top);
        dc->LineTo(r.left, r.bottom);
    }
    dc->SelectObject(old);
    if (!c) return;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(text);
    if (box) {
        DrawCheck(dc, r, c);
    } else if (c->text[0]) {
        CRect tr(r.left, r.top + 1, r.right, r.bottom);
        tr.DeflateRect(2, 0);
        dc->DrawText(c->text, -1, &tr, UINT(c->alignment) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

// Draws only the rows that meet the client area, including partly visible ones: at scroll position
// 40, height 18 and client bottom 100, these are rows 40 / 18 = 2 to 140 / 18 = 7. The background
// is filled first, so the area beside and below the cells is covered too.
void CWtReportCtrl::PaintRows(CDC* dc, const CRect& client)
{
    const COLORREF listBack = wtshell::SchemeColour(4);
    dc->FillSolidRect(&client, listBack);
    if (m_rows.empty() || m_rowHeight <= 0) return;
    CFont* oldFont = dc->SelectObject(&m_rowFont);
    const int first = std::max(0, verticalScrollBar()->value() / m_rowHeight);
    const int last = std::min(GetItemCount() - 1, (verticalScrollBar()->value() + client.bottom) / m_rowHeight);
    const int firstSelected = GetSelectedRow();
    const int columns = std::max(1, GetColumnCount());
    for (int row = first; row <= last; ++row)
        for (int col = 0; col < columns; ++col) {
            CRect r;
            GetCellRect(row, col, LVIR_BOUNDS, &r);
            if (r.right < client.left || r.left > client.right) continue;
            DrawCell(dc, row, col, row == firstSelected);
        }
    dc->SelectObject(oldFont);
}

void CWtReportCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    CDC dc(&painter);
    PaintRows(&dc, CRect(0, 0, viewport()->width(), viewport()->height()));
    // The cells are painted: the end-to-end tests read the shown ones here.
    if (plat::UiLogOn()) {
        QList<QPair<QString, QRect>> places;
        const int first = m_rowHeight > 0 ? std::max(0, verticalScrollBar()->value() / m_rowHeight) : 0;
        const int last = m_rowHeight > 0
                             ? std::min(GetItemCount() - 1, (verticalScrollBar()->value() + viewport()->height()) / m_rowHeight)
                             : -1;
        for (int row = first; row <= last; ++row)
            for (int col = 0; col < GetColumnCount(); ++col) {
                CRect r;
                const CWtReportCell* c = Cell(row, col);
                if (c && c->text[0] && GetCellRect(row, col, LVIR_BOUNDS, &r) && r.right >= 0 &&
                    r.left <= viewport()->width())
                    places.append({plat::DecodeText(950, c->text), QRect(r.left, r.top, r.Width(), r.Height())});
            }
        plat::UiLogPlaces(viewport(), QStringLiteral("list rows"), places);
    }
}

void CWtReportCtrl::UpdateScrollBars()
{
    // Filling a list inserts rows one by one; the bars follow once, later.
    if (m_scrollPending) return;
    m_scrollPending = true;
    // The queued call runs from the event loop after the current code returns, and Qt drops it if
    // the control is destroyed first. Until then the scroll ranges can lag behind the row count.
    QMetaObject::invokeMethod(
        this, [this] { ApplyScrollBars(); }, Qt::QueuedConnection);
}

// Clears the pending flag so that the next change can queue a new call. The vertical range is the
// part of the content that doesn't fit: 100 rows of 18 in a viewport of 300 give 1800 - 300 =
// 1500.
void CWtReportCtrl::ApplyScrollBars()
{
    m_scrollPending = false;
    const int contentH = GetItemCount() * m_rowHeight;
    verticalScrollBar()->setPageStep(std::max(1, viewport()->height()));
    verticalScrollBar()->setSingleStep(m_rowHeight);
    verticalScrollBar()->setRange(0, std::max(0, contentH - viewport()->height()));
    horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
    horizontalScrollBar()->setRange(0, std::max(0, m_header->TotalWidth() - viewport()->width()));
}

// Updates the ranges at once, since a queued update may still be waiting and setValue limits the
// position to the current range. Row 10 at height 18 asks for position 180; rows near the end stop
// at the maximum.
void CWtReportCtrl::ScrollToRow(int row)
{
    ApplyScrollBars();
    verticalScrollBar()->setValue(std::max(0, row) * m_rowHeight);
}

// The header lies directly above the viewport, in the margin set aside by the constructor, and is
// as wide as the viewport.
void CWtReportCtrl::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const QRect vp = viewport()->geometry();
    m_header->setGeometry(vp.left(), vp.top() - CXHeaderCtrl::kHeight, vp.width(), CXHeaderCtrl::kHeight);
    ApplyScrollBars();
}

// The base class's pixel scrolling is replaced by a full repaint, because row positions are worked
// out from the scroll bar value at each paint. The header has to be given the horizontal position
// separately.
void CWtReportCtrl::scrollContentsBy(int, int)
{
    m_header->SetScrollX(horizontalScrollBar()->value());
    viewport()->update();
}

void CWtReportCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    UINT msg = WM_LBUTTONDOWN;
    if (event->button() == Qt::RightButton) msg = WM_RBUTTONDOWN;
    else if (event->button() == Qt::MiddleButton) msg = WM_MBUTTONDOWN;
    WPARAM keys = (event->modifiers() & Qt::ControlModifier) ? MK_CONTROL : 0;
    OnMessage(msg, keys, MAKELPARAM(p.x(), p.y()));
}

// Qt delivers a press before the double click, so a fast double click on a check box reaches
// ToggleCell twice. No key state is passed, so Ctrl doesn't extend the selection here.
void CWtReportCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    OnMessage(event->button() == Qt::RightButton ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK, 0, MAKELPARAM(p.x(), p.y()));
}

void CWtReportCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        OnMessage(WM_KEYDOWN, VK_SPACE, 0);
        return;
    }
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        wtshell::RestartIdleTimer();
        // With nothing selected the row is -1, so Down selects row 0, while Up gives -2 and
        // changes nothing. At either end of the list the selection stays where it is.
        int row = GetSelectedRow();
        row += event->key() == Qt::Key_Up ? -1 : 1;
        if (row >= 0 && row < GetItemCount()) {
            for (Row& r : m_rows) r.selected = false;
            m_rows[size_t(row)].selected = true;
            viewport()->update();
        }
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Only rows inserted afterwards get the new default colours; existing cells keep the colours
// stored in their records.
void CWtReportCtrl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        m_defaultCell = MakeDefaultCell();
    QAbstractScrollArea::changeEvent(event);
}
