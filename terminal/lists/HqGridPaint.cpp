// The quote grid's painting: metrics from the grid font, titles with the
// sort arrow, the cells through the column table, the marks of values that
// changed since the last paint, the statistics rows, the export text and
// the printed pages.

#include "terminal/lists/HqGridUnit.h"
#include "terminal/view/units/UnitFrame.h"

#include "shared/TextConvert.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Format.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/lists/UserColumns.h"

#include "platform/gdi/Gdi.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Prices at or below this count as absent, and two prices closer than this count as equal; a
// rounding remainder in a float therefore neither shows as a price nor marks a cell as changed.
constexpr float kPaintEps = 0.0001f;
// Indexed by the statistics row number in DrawStatisticCell, so the order here has to match the
// kStat constants: average, total, maximum, minimum, deviation.
const char* const kHqStatLabels[kStatRows] = {"平均值", "合计", "最大值", "最小值", "标准差"};

// The title with its doubled percent signs made single.
std::string PlainTitle(const char* title)
{
    // The first of two adjacent percent signs is copied and the second skipped, so "a%%" gives
    // "a%" while a lone sign stays. A null title gives an empty string.
    std::string s;
    for (const char* p = title; p && *p; ++p) {
        s += *p;
        if (p[0] == '%' && p[1] == '%')
            ++p;
    }
    return s;
}

bool InList(int n, std::initializer_list<int> list) { return std::find(list.begin(), list.end(), n) != list.end(); }

// The quote, its stock record and the extended extra record of a row.
struct HqRowData {
    // Borrowed from the store, and null when LoadHqRow returned false; the quote and the extra
    // record are then still zeroed.
    StockRecord* stock = nullptr;
    QuoteSnapshot quote{};
    DsQuoteExtra extra{};
};

// Fills the record for one entry of the rows array. It fails without a store, for a negative
// number or when the store has no such stock, and callers then skip the row's cells.
bool LoadHqRow(int16_t number, HqRowData* out)
{
    CStockDataStore* store = StockStore();
    out->stock = store && number >= 0 ? store->GetStock(number) : nullptr;
    if (!out->stock)
        return false;
    ExtQuoteSupplement supplement{};
    store->GetQuote(out->stock, &out->quote, nullptr, &supplement);
    // Copies the leading bytes of the supplement, so DsQuoteExtra must not grow larger than
    // ExtQuoteSupplement and its fields must keep the layout of that record's start.
    std::memcpy(&out->extra, &supplement, sizeof out->extra);
    return true;
}

} // namespace

// Built-in widths are kept in characters and get 4 pixels of padding: with charWidth 8, a width of
// 9.5 gives 76 + 4 = 80. A list's own columns get no padding and fall back to 9 characters. The
// result depends on charWidth, so MeasureFont has to run before any layout that uses it.
int CHqGridUnit::ColumnWidthPx(int column) const
{
    if (column < 0)
        return 0;
    if (column < kBuiltinColumns)
        return static_cast<int>(static_cast<float>(charWidth) * m_widths[static_cast<size_t>(column)]) + 4;
    const UserColumn* user = m_userList->FindColumn(column);
    return charWidth * (user && user->width >= 0 ? user->width : 9);
}

// Returns the left edge and hands the width out through the optional pointer. An index outside the
// column list gives width 0, yet the returned edge is still computed.
int CHqGridUnit::GetColumnExtent(int index, int* width)
{
    const int count = static_cast<int>(m_columns.size());
    if (width)
        *width = index >= 0 && index < count ? ColumnWidthPx(m_columns[static_cast<size_t>(index)]) : 0;
    return CellX(index);
}

// Adds up the row number band, the fixed columns before the index, then the scrolled columns from
// the first one shown. With 2 fixed columns and firstColumn 3, indexes 2 to 4 are hidden and index
// 6 sums columns 0, 1 and 5. A hidden index gets the right edge of the fixed columns.
int CHqGridUnit::CellX(int index) const
{
    int x = rowNumberWidth;
    const int count = static_cast<int>(m_columns.size());
    for (int i = 0; i < std::min(index, std::min(fixedColumns, count)); ++i)
        x += ColumnWidthPx(m_columns[static_cast<size_t>(i)]);
    for (int i = fixedColumns + nav.firstColumn; i < std::min(index, count); ++i)
        x += ColumnWidthPx(m_columns[static_cast<size_t>(i)]);
    return x;
}

// Finds the new first column by walking left from the current one and adding widths until the data
// area is full, so the present first column ends up near the right edge. Running out of columns
// first means the list starts again at 0.
void CHqGridUnit::PageLeft()
{
    if (nav.firstColumn == 0)
        return;
    const RECT data = GetDataRect();
    const int dataWidth = data.right - data.left;
    int sum = rowNumberWidth;
    for (int i = 0; i < std::min<int>(2, static_cast<int>(m_columns.size())); ++i)
        sum += ColumnWidthPx(m_columns[static_cast<size_t>(i)]);
    int column = nav.firstColumn;
    int lastAdded = -1;
    while (sum < dataWidth && column >= 0) {
        sum += ColumnWidthPx(ColumnNumberAt(fixedColumns + column));
        lastAdded = column;
        --column;
    }
    // The column that crossed the edge becomes the first one. With data width 400, 100 pixels
    // already taken, firstColumn 6 and columns of 80, the sum runs 180, 260, 340, 420 and stops
    // after column 3. Had the width been exactly 420, the start would be column 4.
    if (sum > dataWidth && lastAdded >= 0)
        nav.firstColumn = lastAdded;
    else if (sum == dataWidth && lastAdded >= 0)
        nav.firstColumn = lastAdded + 1 <= nav.firstColumn ? std::max(0, lastAdded + 1) : 0;
    else
        nav.firstColumn = 0;
    Repaint(2);
    if (m_hBar)
        m_hBar->SetPos(nav.firstColumn, TRUE);
}

// Derives the grid's vertical and horizontal measures from the digit "8" in the grid font, or in
// the font already selected when the resources are not built. A charHeight of 16 gives rows of 22
// and a title band of 19, or 20 with BigStatusBar.
void CHqGridUnit::MeasureFont(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    CFont* old = gdi.IsBuilt() ? gdi.SelectFont(dc, 0) : nullptr;
    const CSize size = dc->GetTextExtent("8");
    if (old)
        gdi.RestoreFont(dc, old);
    // At least 1, so that an empty measurement cannot produce zero-sized columns or rows further
    // on.
    charWidth = std::max<int>(1, size.cx);
    charHeight = std::max<int>(1, size.cy);
    titleBandHeight = charHeight + (UserSettings().BigStatusBar ? 4 : 3);
    secondRowHeight = charHeight + 6;
    nav.rowHeight = charHeight + 6;
    titleBottom = titleBandHeight;
    rowNumberWidth = UserSettings().NoXHCol ? 0 : 5 * charWidth;
    // The header covers the titles and the enabled statistics rows, since data rows are placed
    // from its lower edge. A band of 19 with two statistics rows of 22 gives 63.
    nav.headerHeight = titleBandHeight + nav.rowHeight * StatisticRowCount();
}

// Chooses between the bare pass (0) and the pass with quotes (1). An open export file overrides
// repaintKind, because the export text is produced by the cells of a pass with quotes.
void CHqGridUnit::PaintDispatch(CDC* dc)
{
    if (exportFile) {
        PaintTable(dc, 1);
        return;
    }
    switch (nav.repaintKind) {
    case 1: {
        const bool isActive = !UnitFrame::Get() || UnitFrame::Get()->IsActiveView(ownerView);
        // The bare table is painted first, so CalcVisible has already run for the current layout
        // when the visible rows are requested. An inactive view, or a list that is not served, is
        // painted with quotes at once and requests nothing here.
        if (ServerServed() && isActive) {
            PaintTable(dc, 0);
            RequestVisibleRows();
        } else {
            PaintTable(dc, 1);
        }
        break;
    }
    case 0: PaintTable(dc, 0); break;
    default:
        // Any other kind repeats the last pass: lastPaint 2 means with quotes, 1 means bare. At 0
        // no pass has been completed, so there is nothing to repeat.
        if (lastPaint != 0)
            PaintTable(dc, lastPaint == 2);
        break;
    }
}

// Walks the columns from left to right, leaving out those scrolled away, and counts the scrolled
// columns whose titles fit. The same walk supplies the heading line of an export.
void CHqGridUnit::DrawTitles(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    const RECT data = GetDataRect();
    const int dataWidth = data.right - data.left;
    const int y = UserSettings().BigStatusBar ? 2 : 1;
    const int count = static_cast<int>(m_columns.size());
    int visible = 0;
    int x = rowNumberWidth;
    for (int i = 0; i < count && x < dataWidth; ++i) {
        if (i >= fixedColumns && i < fixedColumns + nav.firstColumn)
            continue;
        const int n = m_columns[static_cast<size_t>(i)];
        const int width = ColumnWidthPx(n);
        const UserColumn* user = n >= kFirstTextColumn ? m_userList->FindColumn(n) : nullptr;
        // Titles of a list's own columns are taken as they stand, while built-in ones have their
        // doubled percent signs folded. Column 17 carries another title in layout 3.
        std::string title = n < 0 ? "NULL"
                            : user ? std::string(user->title)
                            : (n == 17 && layoutKind == 3) ? "持仓量"
                                                           : PlainTitle(GetColumnTitle(n));
        // A column may overrun the data area by up to 2 pixels and still count: with dataWidth 400
        // a right edge of 402 fits and 403 does not.
        const bool fits = x + width < dataWidth + 3;
        if (fits) {
            const std::string shown = ConvertText(title.c_str());
            const auto& align = m_userList->Alignments();
            const bool leftUser = user && user->position >= 0 && user->position < static_cast<int>(align.size()) &&
                                  align[static_cast<size_t>(user->position)] == 0;
            const bool left = n == 0 || n == 1 || leftUser;
            // sortColumn is a position in m_columns, not a column number, and 0 stands for an
            // unsorted list. SortColumnNumber gives the number where that is needed.
            const bool sorted = sortColumn > 0 && i == sortColumn;
            SIZE drawn{};
            if (left) {
                gdi.TextOutF(&drawn, dc, x + 4, y, SchemeColour(24), "%s", shown.c_str());
                if (sorted)
                    gdi.TextOutF(nullptr, dc, x + 4 + drawn.cx, y, SchemeColour(25), "%s",
                                 ConvertText(sortDescending ? "↓" : "↑"));
            } else {
                // Room for the arrow is taken out before the title is right-aligned, so the two do
                // not overlap. With x 200, width 80 and charWidth 8, the title ends at 200 + 80 -
                // 4 - 16 = 260 and the arrow starts there.
                const int end = x + width - 4 - (sorted ? 2 * charWidth : 0);
                const CSize ext = dc->GetTextExtent(shown.c_str());
                gdi.TextOutF(nullptr, dc, end - ext.cx, y, SchemeColour(24), "%s", shown.c_str());
                if (sorted)
                    gdi.TextOutF(nullptr, dc, end, y, SchemeColour(25), "%s", ConvertText(sortDescending ? "↓" : "↑"));
            }
            if (i >= fixedColumns)
                ++visible;
        }
        if (exportFile) {
            rowText += ConvertText(title.c_str());
            rowText += '\t';
        }
        x += width;
    }
    // The heading line is flushed and the buffer emptied here, because DrawCell appends to the
    // same rowText for the first data row.
    if (exportFile) {
        std::fputs(rowText.c_str(), exportFile);
        std::fputc('\n', exportFile);
        rowText.clear();
    }
    // Fixed columns are left out of this count, as are columns that did not fit.
    nav.visibleColumns = visible;
    nav.columnsComplete = 1;
}

// Does two jobs in one pass: it appends the cell's text to rowText while an export file is open,
// and draws the cell when its row is on the screen. The row is relative to nav.topRow, the index
// is a position in m_columns.
void CHqGridUnit::DrawCell(CDC* dc, int row, int index, int decimals, int16_t number, StockRecord* stock,
                           const QuoteSnapshot* quote, const DsQuoteExtra* extra)
{
    (void)number;
    const int n = ColumnNumberAt(index);
    // In an export of all rows the row can be negative or lie past the drawn rows; such a cell
    // goes to the file without being drawn.
    const bool draw = dc && row >= 0 && row < nav.rowsDrawn;
    // The position in the whole list, which is what rowIndexBefore and the arrays of previous
    // values are indexed by.
    const int absolute = nav.topRow + row;
    if (n < 0)
        return;
    if (n >= kFirstTextColumn) {
        // A group list's own column: its text field or its formula for the
        // row as the file holds it.
        CellStyle style;
        style.decimals = decimals;
        float value = 0;
        std::string text;
        // Translates the row as shown now into the row as the list file holds it, because sorting
        // moves rows while the file's own fields stay where they are. Outside the list it is -1.
        const int stored = absolute >= 0 && absolute < nav.rowCount ? rowIndexBefore[absolute] : -1;
        m_userList->FormatUserCell(n, stored, stock, quote, extra, &style, &value, &text);
        if (exportFile) {
            rowText += text;
            rowText += '\t';
        }
        const UserColumn* user = m_userList->FindColumn(n);
        const auto& align = m_userList->Alignments();
        const int horizontal = user && user->position >= 0 && user->position < static_cast<int>(align.size())
                                   ? align[static_cast<size_t>(user->position)]
                                   : 2;
        if (draw)
            DrawAlignedCellText(dc, row, index, 0, horizontal, SchemeColour(28), 1, "%s", text.c_str());
        return;
    }
    CellStyle style;
    style.colour = SchemeColour(28);
    style.decimals = decimals;
    float value = 0;
    std::string text, exact;
    FormatCellValue(n, stock, quote, extra, &style, &value, &text, &exact);
    COLORREF colour = style.colour;
    const bool index_ = IsIndexStock(stock) != 0;
    bool changed = false;
    // The range check on the absolute row guards the arrays of previous values, which differs is
    // handed elements of below.
    const bool marks = UserSettings().DrawBlue && nav.changeMarksValid && absolute >= 0 && absolute < kMaxRows;
    // A value counts as changed when there was an earlier one above zero, so the first value of a
    // row is not marked. Prices must differ by more than kPaintEps, so 10.00 to 10.01 counts;
    // volumes count at any difference.
    auto differs = [](float before, float now, bool volume) {
        if (volume)
            return before > 0 && std::fabs(before - now) > 0;
        return before > kPaintEps && std::fabs(before - now) > kPaintEps;
    };
    // Kept apart from the drawn text because some columns go to the file in another form than the
    // one on the screen.
    std::string exportText = text;
    switch (n) {
    case 0:
        // In mode 1 the code is written as ="000001", a formula whose result is text, so that a
        // spreadsheet does not read it as a number and drop the leading zeros.
        exportText = exportMode == 1 ? "=\"" + text + "\"" : text;
        break;
    case 1: {
        // Favourites are coloured differently except in list 14. This column draws and exports
        // itself and returns, since it passes the stock on to DrawCellText, which the common path
        // at the end does not.
        colour = SchemeColour(listKind != 14 && IsInFavourites(stock) ? 31 : 29);
        if (draw)
            DrawCellText(dc, row, index, 0, text.c_str(), colour, 1, 0, stock);
        if (exportFile) {
            rowText += text;
            rowText += '\t';
        }
        return;
    }
    case 6:
        // Without a last price both the screen and the file get dashes, and the cell is not
        // compared with the previous value.
        if (quote->last <= kPaintEps) {
            text = exportText = "--- ";
            colour = SchemeColour(28);
        } else if (marks && layoutKind != 8 && differs(prevLast[absolute], quote->last, false)) {
            changed = true;
        }
        break;
    case 7:
    case 25:
    case 8:
    case 26: {
        const float v = (n == 7 || n == 25) ? quote->bidPrice[0] : quote->askPrice[0];
        // Dashes replace the cell for an index or when the best price on that side is missing.
        // Columns 7 and 25 go by the best bid, 8 and 26 by the best ask.
        if (index_ || v <= kPaintEps) {
            text = exportText = "--- ";
        } else if (marks && stock->category == 3 &&
                   differs((n == 7 || n == 25) ? prevBid[absolute] : prevAsk[absolute], v, false)) {
            changed = true;
        }
        break;
    }
    case 9:
        // The volume is converted to float just as PaintTable stores it in prevVolume, so an
        // unchanged volume compares equal.
        if (marks && stock->category == 3 && differs(prevVolume[absolute], static_cast<float>(quote->volume), true))
            changed = true;
        break;
    default:
        // These columns are blank for an index. For stocks the file gets the plain figure instead
        // of the display text: the whole number of financeDate for column 50, three decimals for
        // the others, so 1.23456 is written as 1.235.
        if (n == 50 || (n >= 52 && n <= 80)) {
            if (index_) {
                text.clear();
                exportText.clear();
            } else if (n == 50) {
                exportText = std::to_string(stock->financeDate);
            } else {
                char buf[40];
                std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(value));
                exportText = buf;
            }
        }
        break;
    }
    // Comes before the draw test, so that rows outside the screen still reach the file.
    if (exportFile) {
        rowText += exportText;
        rowText += '\t';
    }
    if (!draw)
        return;
    if (changed) {
        colour = SchemeColour(29);
        // The last price gets a bar behind it as well as the colour. The bar is inset by 2 pixels
        // to spare the grid lines and has to be filled before the text is drawn.
        if (n == 6) {
            int width = 0;
            const int x = GetColumnExtent(index, &width);
            const int y = nav.headerHeight + row * nav.rowHeight;
            if (GdiResources().IsBuilt())
                GdiResources().FillBar(dc, x + 2, y + 2, x + width - 2, y + nav.rowHeight - 2, 5);
        }
    }
    // The column table's texts are in display form already.
    DrawAlignedCellText(dc, row, index, style.verticalKind, style.horizontalKind, colour, 0, "%s", text.c_str());
}

// Gathers the statistics in two steps: one walk over all rows of the list, not just the visible
// ones, then a finish for each shown column. It reads nav.firstColumn and nav.lastColumn, so these
// must be current. m_stats is indexed by column number, not by position.
void CHqGridUnit::ComputeStatistics()
{
    for (GridColumnStat& s : m_stats)
        s.Reset();
    m_totalWeight = m_tradedWeight = 0;
    if (StatisticRowCount() == 0)
        return;
    const int count = static_cast<int>(m_columns.size());
    std::vector<int> shown;
    for (int i = 0; i < count; ++i)
        if (i < fixedColumns || (i >= fixedColumns + nav.firstColumn && i <= fixedColumns + nav.lastColumn))
            shown.push_back(m_columns[static_cast<size_t>(i)]);
    const int weighting = GridStatWeighting();
    std::vector<std::vector<float>> values(shown.size());
    std::vector<std::vector<double>> weights(shown.size());
    for (int r = 0; r < nav.rowCount; ++r) {
        HqRowData d;
        if (!LoadHqRow(rows[r], &d))
            continue;
        // The weight of a row is its tradable shares under weighting 1, the finance field FIN_ZGB
        // under 2, and otherwise 1, which makes a plain average.
        const double w = weighting == 1 ? d.stock->tradableShares * 0.001
                         : weighting == 2 ? d.stock->finance[FIN_ZGB] * 0.001
                                          : 1.0;
        const bool traded = d.quote.last > kPaintEps;
        m_totalWeight += w;
        if (traded)
            m_tradedWeight += w;
        for (size_t c = 0; c < shown.size(); ++c) {
            const int n = shown[c];
            if (n < 0 || n >= kColumnSlots)
                continue;
            // Most columns below 50 say nothing for a stock without a last price, so its zeros are
            // kept out. StatCountsUntraded names the exceptions.
            if (n < 50 && !StatCountsUntraded(n) && !traded)
                continue;
            float value = static_cast<float>(kMissingValue);
            if (n >= kFirstTextColumn) {
                CellStyle style;
                std::string text;
                if (!m_userList->FormatUserCell(n, rowIndexBefore[r], d.stock, &d.quote, &d.extra, &style, &value, &text))
                    value = static_cast<float>(kMissingValue);
            } else {
                value = ShownValue(n, d.stock, &d.quote, &d.extra);
            }
            // The value is a float, so the marker is narrowed to float too; comparing with the
            // wider constant could fail through rounding.
            if (value == static_cast<float>(kMissingValue))
                continue;
            m_stats[static_cast<size_t>(n)].Add(value, w);
            values[c].push_back(value);
            weights[c].push_back(w);
        }
    }
    for (size_t c = 0; c < shown.size(); ++c) {
        const int n = shown[c];
        if (n < 0 || n >= kColumnSlots)
            continue;
        GridColumnStat& s = m_stats[static_cast<size_t>(n)];
        // The divisor follows the same test that skipped untraded rows above, and the two must
        // stay in step. With two rows of weight 1, one of them untraded and the other at 10, the
        // average is 10 / 1 = 10 and not 10 / 2 = 5.
        s.weight = n < 50 && !StatCountsUntraded(n) ? m_tradedWeight : m_totalWeight;
        const double average = s.weight < 0.0001 ? 0 : s.weighted / s.weight;
        // From here on the field holds the average and no longer the sum, which is how
        // DrawStatisticRows and DrawStatisticCell read it.
        s.weighted = average;
        // A column that received no value shows 0 rather than the starting values of its extremes.
        if (!s.seen)
            s.maximum = s.minimum = 0;
        // Needs the finished average, hence the values kept from the first walk. Each value counts
        // once here whatever its weight: 1 and 3 around an average of 2 give squares 2 and count
        // 2, drawn later as sqrt(2 / 2) = 1.
        if (statRows[kStatDeviation]) {
            for (float v : values[c]) {
                s.squares += (v - average) * (v - average);
                s.count += 1;
            }
        }
    }
}

// Picks the number format and colour for one statistic by column number. The row is the line among
// the enabled statistics, while statRow says which statistic it is; the two differ as soon as one
// is switched off.
void CHqGridUnit::DrawStatisticCell(CDC* dc, int row, int index, int statRow, double value, int decimals)
{
    const int n = ColumnNumberAt(index);
    const float v = static_cast<float>(value);
    auto textCell = [&](COLORREF colour, const char* format, double x) {
        DrawCellFormat(dc, row, index, 0, colour, format, x);
    };
    auto volume = [&](COLORREF colour) {
        DrawCellText(dc, row, index, 0, FormatVolume(static_cast<int>(value)), colour, 0, 0, nullptr);
    };
    // The same statistic of column 6, used as the reference for price-like columns: the average of
    // such a column is compared with the average last price, its maximum with the maximum.
    auto reference6 = [&]() {
        const GridColumnStat& s = m_stats[6];
        switch (statRow) {
        case kStatAverage: return static_cast<float>(s.weighted);
        case kStatTotal: return static_cast<float>(s.plain);
        case kStatMaximum: return static_cast<float>(s.maximum);
        case kStatMinimum: return static_cast<float>(s.minimum);
        default: return static_cast<float>(s.count < 0.0001 ? 0 : std::sqrt(s.squares / s.count));
        }
    };
    // Column 1 holds the names, so a statistics row puts its label there.
    if (n == 1) {
        DrawCellText(dc, row, index, 0, ConvertText(kHqStatLabels[statRow]), SchemeColour(29), 1, 0, nullptr);
        return;
    }
    // Columns for which no statistic is shown; their cells stay empty.
    if (n < 0 || n == 0 || (n >= 50 && n <= 80) || InList(n, {87, 88, 93, 106}))
        return;
    if (n >= 2 && n <= 6) {
        DrawNumberCell(dc, row, index, 0, v, decimals, SchemeColour(28), 0);
    } else if (n == 7 || n == 8) {
        if (v <= kPaintEps)
            DrawCellText(dc, row, index, 0, "--- ", SchemeColour(28), 0, 0, nullptr);
        else
            DrawNumberCell(dc, row, index, 0, v, decimals, SchemeColour(28), 0);
    } else if (InList(n, {9, 23, 24, 28, 30, 32, 34})) {
        volume(SchemeColour(30));
    } else if (n == 10 || n == 100) {
        DrawCellText(dc, row, index, 0, FormatAmountF(v), SchemeColour(9), 0, 0, nullptr);
    } else if (n == 11) {
        volume(SchemeColour(28));
    } else if (n == 12 || n == 13 || n == 18) {
        // Changes are compared with 0, so what matters is their sign, not their relation to the
        // last price.
        DrawComparedNumberCell(dc, row, index, 0, v, 0, n == 18 ? 2 : decimals, 0);
    } else if (n == 14) {
        DrawComparedNumberCell(dc, row, index, 0, v, 0, 2, 0);
    } else if (n == 15) {
        textCell(SchemeColour(9), "%5.2f", value);
    } else if (n == 16 || (n >= 25 && n <= 27) || InList(n, {29, 31, 33, 89, 90, 94, 96, 97, 98, 104, 107}) ||
               (n >= 40 && n <= 44)) {
        DrawComparedNumberCell(dc, row, index, 0, v, reference6(), decimals, 0);
    } else if (n == 17) {
        textCell(SchemeColour(9), "%9.2f", value);
    } else if (n == 19 || n == 20) {
        volume(SchemeColour(27));
    } else if (n == 21) {
        textCell(SchemeColour(9), "%6.2f", value);
    } else if (n == 22) {
        volume(SchemeColour(30));
    } else if (n == 35 || n == 45) {
        textCell(SchemeColour(9), "%6.2f", value);
    } else if (n == 36 || n == 37) {
        textCell(SchemeColour(9), "%14.2f", value);
    } else if (n == 38 || n == 39) {
        char format[32];
        // The format holds a Chinese unit and is converted before use, so it is no literal for the
        // compiler to check; that is why the warning is switched off around the call. The finished
        // text then goes through "%s".
        std::snprintf(format, sizeof format, "%s", ConvertText("%14.2f亿"));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        char text[64];
        std::snprintf(text, sizeof text, format, value);
#pragma GCC diagnostic pop
        DrawCellFormat(dc, row, index, 0, SchemeColour(9), "%s", text);
    } else if (n == 46) {
        // Zero is a real figure in this column, so dashes are kept for the missing marker alone.
        if (v == static_cast<float>(kMissingValue))
            DrawCellText(dc, row, index, 0, "--- ", SchemeColour(28), 0, 0, nullptr);
        else
            DrawComparedNumberCell(dc, row, index, 0, v, 0, decimals, 0);
    } else if (n == 47) {
        DrawCellFormat(dc, row, index, 0, SchemeColour(9), "%7ld", static_cast<long>(value));
    } else if (n == 48) {
        textCell(SchemeColour(30), "%9.2f", value);
    } else if (n == 49) {
        textCell(SchemeColour(9), "%14.4f", value);
    } else if (n == 81 || (n >= 84 && n <= 86)) {
        textCell(SchemeColour(9), "%14.2f", value);
    } else if (n == 82 || n == 83) {
        textCell(SchemeColour(28), "%14.2f", value);
    } else if (InList(n, {91, 101, 102, 103, 105})) {
        textCell(SchemeColour(9), "%.3f", value);
    } else if (n == 92) {
        DrawCellFormat(dc, row, index, 0, SchemeColour(9), "%d", static_cast<int>(value));
    } else if (n == 95) {
        DrawComparedNumberCell(dc, row, index, 0, v, 0.0001f, decimals, 0);
    } else if (n == 99) {
        textCell(SchemeColour(30), "%.0f", value);
    } else if (n == 108 || n == 109) {
        DrawCellFormat(dc, row, index, 0, SchemeColour(27), "%7ld", static_cast<long>(value));
    } else if (n >= kFirstTextColumn) {
        const UserColumn* user = m_userList->FindColumn(n);
        // Format 1 gets two decimals and format 2 a whole number. Any other format has no figure
        // to show and leaves the cell empty.
        if (user && user->format == 1)
            textCell(SchemeColour(28), "%14.2f", value);
        else if (user && user->format == 2)
            DrawCellFormat(dc, row, index, 0, SchemeColour(28), "%.0f", value);
    }
}

void CHqGridUnit::DrawStatisticRows(CDC* dc)
{
    if (StatisticRowCount() == 0)
        return;
    const int header = nav.headerHeight;
    nav.headerHeight = titleBottom;
    const int count = static_cast<int>(m_columns.size());
    const int drawn = nav.rowsDrawn;
    // Raised so that the statistics lines are not taken for rows beyond the drawn ones, even when
    // the list itself is shorter. Both borrowed nav fields are put back at the end, so no return
    // may be added in between.
    nav.rowsDrawn = kStatRows;
    int line = 0;
    for (int s = 0; s < kStatRows; ++s) {
        if (!statRows[s])
            continue;
        for (int i = 0; i < count; ++i) {
            if (i >= fixedColumns && (i < fixedColumns + nav.firstColumn || i > fixedColumns + nav.lastColumn))
                continue;
            const int n = m_columns[static_cast<size_t>(i)];
            if (n < 0 || n >= kColumnSlots)
                continue;
            const GridColumnStat& st = m_stats[static_cast<size_t>(n)];
            double value = 0;
            switch (s) {
            case kStatAverage: value = st.weighted; break;
            case kStatTotal: value = st.plain; break;
            case kStatMaximum: value = st.maximum; break;
            case kStatMinimum: value = st.minimum; break;
            default: value = st.count < 0.0001 ? 0 : std::sqrt(st.squares / st.count); break;
            }
            const int decimals = i < fixedColumns ? 2 : s == kStatTotal ? 2 : 3;
            DrawStatisticCell(dc, line, i, s, value, decimals);
        }
        ++line;
    }
    nav.rowsDrawn = drawn;
    nav.headerHeight = header;
}

void CHqGridUnit::PaintLines(CDC* dc, int dataWidth, int dataHeight)
{
    CGdiResourceSet& gdi = GdiResources();
    CPen* oldPen = gdi.IsBuilt() ? gdi.SelectPen(dc, 21) : nullptr;
    const int count = static_cast<int>(m_columns.size());
    int right = dataWidth;
    // When the last column is in view, the horizontal lines end at its right edge instead of
    // running on across the empty area.
    if (nav.columnCount > 0 && nav.lastColumn >= nav.columnCount - 1) {
        int width = 0;
        const int x = GetColumnExtent(fixedColumns + nav.lastColumn, &width);
        right = std::min(dataWidth, x + width);
    }
    const int stats = StatisticRowCount();
    // One line under the titles and one under each statistics row. The last falls on the top line
    // of the data rows, because headerHeight is titleBottom plus these rows.
    for (int j = 0; j <= stats; ++j) {
        const int y = j * nav.rowHeight + titleBottom - 1;
        dc->MoveTo(0, y);
        dc->LineTo(right, y);
    }
    for (int i = 0; i <= nav.visibleRows; ++i) {
        const int y = i * nav.rowHeight + nav.headerHeight - 1;
        dc->MoveTo(0, y);
        dc->LineTo(right, y);
    }
    // The vertical lines stop below the last row when the whole list is shown, and otherwise run
    // down to the end of the area.
    const int bottom = nav.rowsComplete ? nav.headerHeight + nav.rowHeight * nav.visibleRows : dataHeight;
    int x = rowNumberWidth;
    dc->MoveTo(x - 1, 0);
    dc->LineTo(x - 1, bottom);
    for (int i = 0; i < count; ++i) {
        if (i >= fixedColumns && (i < fixedColumns + nav.firstColumn || i > fixedColumns + nav.lastColumn))
            continue;
        x += ColumnWidthPx(m_columns[static_cast<size_t>(i)]);
        if (x > dataWidth)
            break;
        dc->MoveTo(x - 1, 0);
        dc->LineTo(x - 1, bottom);
    }
    if (oldPen)
        gdi.RestorePen(dc, oldPen);
}

// Paints the whole table. Without quotes it leaves the cells empty but for code and name in an
// unsorted list; with quotes it draws each cell, feeds an open export file and remembers the
// values for the next comparison. The early returns leave lastPaint and repaintKind untouched, so
// an abandoned pass does not count as painted.
void CHqGridUnit::PaintTable(CDC* dc, int withQuotes)
{
    if (!dc)
        return;
    const RECT data = GetDataRect();
    const int width = data.right - data.left;
    const int height = data.bottom - data.top;
    if (height < 40 || width <= 0)
        return;
    // The columns of layout 8 come from the user's list, so until that is loaded there is nothing
    // to lay out and the area is just filled.
    if (layoutKind == 8 && !m_userList->IsLoaded()) {
        dc->FillSolidRect(data.left, data.top, width, height, SchemeColour(0));
        return;
    }
    // The page is drawn straight on the target when it is an image with no
    // origin or transform of its own (the unit's own off-screen bitmap),
    // moved to the data area and clipped to it: a bitmap of the page's own
    // cost its allocation, its fill and a copy per paint, for the same
    // pixels. Elsewhere the page is drawn on a bitmap and copied.
    CDC mem;
    CBitmap bitmap;
    CBitmap* oldBitmap = nullptr;
    QPainter* painter = dc->painter();
    const QImage* surface = dc->surface();
    bool direct = painter && surface && surface->format() == QImage::Format_RGB32 && dc->GetViewportOrg() == CPoint() &&
                  painter->transform().isIdentity();
    // canDraw has the last word: when it refuses, direct turns false and the bitmap below is used.
    if (direct) {
        mem.AttachPainter(painter);
        direct = mem.canDraw();
    }
    if (direct) {
        // With the origin moved, both ways of painting draw in the same coordinates, starting at
        // 0, 0 of the data area.
        mem.SetViewportOrg(data.left, data.top);
        mem.IntersectClipRect(0, 0, width, height);
    } else {
        if (!mem.CreateCompatibleDC(dc) || !bitmap.CreateCompatibleBitmap(dc, width, height))
            return;
        oldBitmap = mem.SelectObject(&bitmap);
    }
    mem.FillSolidRect(0, 0, width, height, SchemeColour(kSlotGridBackground));
    mem.SetBkMode(TRANSPARENT);
    CGdiResourceSet& gdi = GdiResources();
    CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(&mem, 0) : nullptr;
    MeasureFont(&mem);
    // MeasureFont ends by restoring the font it found, so the grid font is selected again for
    // drawing. oldFont still holds the one to put back at the end.
    if (oldFont)
        gdi.SelectFont(&mem, 0);
    // The order from here matters: PaintLines reads columnCount, DrawTitles sets visibleColumns
    // before CalcVisible runs, the statistics need the visible column range, and the lines go down
    // before the texts that lie over them.
    nav.columnCount = std::max(0, static_cast<int>(m_columns.size()) - fixedColumns);
    DrawTitles(&mem);
    CalcVisible();
    ComputeStatistics();
    PaintLines(&mem, width, height);
    DrawStatisticRows(&mem);
    const int count = static_cast<int>(m_columns.size());
    CStockDataStore* store = StockStore();
    if (withQuotes) {
        QuoteSnapshot a{}, b{};
        // Stays 0 when an index has no quote or no previous close, which also avoids a division by
        // zero. The result is a fraction: 3030 after 3000 gives 0.01.
        indexChange[0] = indexChange[1] = 0;
        if (store && store->GetQuoteByCode("399001", 0, &a) && a.last > kPaintEps && a.prevClose > kPaintEps)
            indexChange[0] = (a.last - a.prevClose) / a.prevClose;
        if (store && store->GetQuoteByCode("999999", 1, &b) && b.last > kPaintEps && b.prevClose > kPaintEps)
            indexChange[1] = (b.last - b.prevClose) / b.prevClose;
        // An export of all rows starts at the top of the list whatever the scroll position. With
        // topRow 20, list row 5 becomes screen row -15, which DrawCell exports without drawing.
        const int first = exportFile && exportAllRows ? 0 : nav.topRow;
        const int last = exportFile && exportAllRows ? nav.rowCount : std::min(nav.rowCount, nav.topRow + nav.rowsDrawn);
        for (int r = first; r < last; ++r) {
            const int screen = r - nav.topRow;
            HqRowData d;
            if (LoadHqRow(rows[r], &d)) {
                const int decimals = GetPriceDecimals(d.stock);
                for (int i = 0; i < count; ++i) {
                    // During an export the scrolled-out columns are visited too, so that their
                    // texts reach the file.
                    if (i >= fixedColumns && (i < fixedColumns + nav.firstColumn || i > fixedColumns + nav.lastColumn) &&
                        !(exportFile && i >= fixedColumns))
                        continue;
                    DrawCell(&mem, screen, i, i < fixedColumns ? 2 : decimals, rows[r], d.stock, &d.quote, &d.extra);
                }
            }
            // Also done for a row that could not be loaded; it leaves an empty line, so the file
            // keeps one line per list row.
            if (exportFile) {
                std::fputs(rowText.c_str(), exportFile);
                std::fputc('\n', exportFile);
                rowText.clear();
            }
        }
        // Must follow the drawing loop: storing the new values earlier would make each cell equal
        // to its own previous value and no change would show.
        for (int r = nav.topRow; r < last && r < kMaxRows; ++r) {
            HqRowData d;
            if (!LoadHqRow(rows[r], &d))
                continue;
            prevLast[r] = d.quote.last;
            prevBid[r] = d.quote.bidPrice[0];
            prevAsk[r] = d.quote.askPrice[0];
            prevVolume[r] = static_cast<float>(d.quote.volume);
        }
        const int sorted = SortColumnNumber();
        // The previous values belong to list positions, not to stocks, so marks are allowed just
        // for an unsorted list or one sorted by column 1, where a new quote does not move rows.
        // The flag also alternates: a pass that found it set clears it, and the next one may set
        // it again.
        nav.changeMarksValid = nav.changeMarksValid == 0 && (sortColumn == 0 || sorted == 1) ? 1 : 0;
    }
    if (rowNumberWidth > 3) {
        for (int j = 0; j < nav.rowsDrawn; ++j) {
            char number[16];
            std::snprintf(number, sizeof number, "%4d", nav.topRow + j + 1);
            // Centres the number in its row: with rows of 22 and a charHeight of 16 it sits 3
            // pixels down.
            const int y = nav.headerHeight + j * nav.rowHeight + (nav.rowHeight - charHeight) / 2;
            gdi.TextOutRightF(nullptr, &mem, 0, y, SchemeColour(28), rowNumberWidth - 6, "%s", number);
        }
    }
    // The bare pass shows code and name from the stock record alone, without asking for quotes. A
    // sorted list is left blank.
    if (!withQuotes && sortColumn == 0 && layoutKind != 8) {
        for (int j = 0; j < nav.rowsDrawn && nav.topRow + j < nav.rowCount; ++j) {
            HqRowData d;
            const int16_t number = rows[nav.topRow + j];
            CStockDataStore* s = store;
            d.stock = s && number >= 0 ? s->GetStock(number) : nullptr;
            if (!d.stock)
                continue;
            char code[10] = {};
            // The record's fields may fill their arrays without a terminating zero, so the length
            // is bounded and the copy goes into a zeroed buffer. The buffers must stay at least
            // one byte longer than the fields.
            std::memcpy(code, d.stock->code, strnlen(d.stock->code, sizeof d.stock->code));
            DrawCellText(&mem, j, 0, 0, code, SchemeColour(29), 1, 0, nullptr);
            char name[18] = {};
            std::memcpy(name, d.stock->name, strnlen(d.stock->name, sizeof d.stock->name));
            DrawCellText(&mem, j, 1, 0, name, SchemeColour(29), 1, 0, d.stock);
        }
    }
    if (oldFont)
        gdi.RestoreFont(&mem, oldFont);
    if (direct) {
        mem.DeleteDC(); // the target's painter as it was lent
    } else {
        dc->BitBlt(data.left, data.top, width, height, &mem, 0, 0, SRCCOPY);
        // Takes the page bitmap out of the device context before both are destroyed at the end of
        // the function.
        mem.SelectObject(oldBitmap);
    }
    // Drawn on the target itself, so it has to follow the copy, which would otherwise cover it.
    DrawHighlight(dc);
    lastPaint = withQuotes ? 2 : 1;
    // Makes later calls of PaintDispatch repeat this kind of pass until another kind is asked for.
    nav.repaintKind = 2;
}

// Splits the scrolled columns into groups that fit beside the fixed ones, which are repeated on
// each page, and returns the page count. Page width 800, fixed part 200 and five columns of 250
// give groups of 2, 2 and 1. The measures taken here are the printer's and stay in force until
// MeasureFont runs for the screen again.
int CHqGridUnit::PreparePrintLayout(CDC* dc, int pageWidth, int pageHeight)
{
    MeasureFont(dc);
    m_printColumns.clear();
    m_printDataWidth = pageWidth;
    const int count = static_cast<int>(m_columns.size());
    int fixedWidth = rowNumberWidth;
    for (int i = 0; i < std::min(fixedColumns, count); ++i)
        fixedWidth += ColumnWidthPx(m_columns[static_cast<size_t>(i)]);
    int i = fixedColumns;
    while (i < count) {
        int x = fixedWidth;
        int n = 0;
        while (i < count && x + ColumnWidthPx(m_columns[static_cast<size_t>(i)]) <= pageWidth) {
            x += ColumnWidthPx(m_columns[static_cast<size_t>(i)]);
            ++i;
            ++n;
        }
        if (n == 0) {
            // A column wider than the page gets a page of its own.
            ++i;
            n = 1;
        }
        m_printColumns.push_back(n);
    }
    // With fixed columns alone one empty group is kept, because PrintPage refuses to print without
    // a group.
    if (m_printColumns.empty())
        m_printColumns.push_back(0);
    // At least one row, however low the page. A height of 1000 with a header of 63 and rows of 22
    // gives 937 / 22 = 42.
    m_printRowsPerPage = std::max(1, (pageHeight - nav.headerHeight) / std::max(1, nav.rowHeight));
    CalcVisible();
    // Rounds up: with 42 rows to a page, 42 drawn rows need 41 / 42 + 1 = 1 page and 43 need 2. An
    // empty list still gets one page with titles.
    m_printRowPages = nav.rowsDrawn < 2 ? 1 : (nav.rowsDrawn - 1) / m_printRowsPerPage + 1;
    return PrintPageCount();
}

// Prints one page, counted from 1, by pointing nav at its part of the table and using the drawing
// code of the screen. PreparePrintLayout must have run for this device; without its column groups
// nothing is printed.
void CHqGridUnit::PrintPage(CDC* dc, int page)
{
    const int columnPages = static_cast<int>(m_printColumns.size());
    if (!dc || page < 1 || columnPages == 0 || page > PrintPageCount())
        return;
    // Pages go across the column groups first, then down the rows. With 3 groups, page 5 gives cp
    // 4 % 3 = 1 and rp 4 / 3 = 1, the second group of the second block of rows.
    const int cp = (page - 1) % columnPages;
    const int rp = (page - 1) / columnPages;
    int firstColumn = 0;
    for (int k = 0; k < cp; ++k)
        firstColumn += m_printColumns[static_cast<size_t>(k)];
    const GridNav saved = nav;
    nav.firstColumn = firstColumn;
    nav.visibleColumns = m_printColumns[static_cast<size_t>(cp)];
    nav.lastColumn = firstColumn + std::max(0, nav.visibleColumns - 1);
    const int top = saved.topRow + rp * m_printRowsPerPage;
    // The last block takes what is left: of 100 rows at 42 a page, block 2 prints 100 - 84 = 16.
    const int rowsHere = std::max(0, std::min(m_printRowsPerPage, saved.rowsDrawn - rp * m_printRowsPerPage));
    // DrawCell adds its row to nav.topRow, so the block's own top makes row 0 of the page the
    // right list row.
    nav.topRow = top;
    nav.rowsDrawn = nav.visibleRows = rowsHere;
    // Lets PaintLines end the vertical lines at the last printed row.
    nav.rowsComplete = 1;
    // Cells are clipped to the data rect: make it the page.
    const RECT savedArea = m_area;
    m_area = RECT{0, 0, m_printDataWidth + 16, nav.headerHeight + nav.rowHeight * (rowsHere + 1) + 17};
    CGdiResourceSet& gdi = GdiResources();
    const int count = static_cast<int>(m_columns.size());
    dc->SetBkMode(TRANSPARENT);
    // Titles.
    int x = rowNumberWidth;
    for (int i = 0; i < count; ++i) {
        if (i >= fixedColumns && (i < fixedColumns + nav.firstColumn || i > fixedColumns + nav.lastColumn))
            continue;
        const int n = m_columns[static_cast<size_t>(i)];
        const std::string title = n < 0 ? "NULL" : PlainTitle(GetColumnTitle(n));
        std::string shown = ConvertText(title.c_str());
        if (sortColumn > 0 && i == sortColumn)
            shown += ConvertText(sortDescending ? "↓" : "↑");
        gdi.TextOutF(nullptr, dc, x + 4, 1, SchemeColour(24), "%s", shown.c_str());
        x += ColumnWidthPx(n);
    }
    PaintLines(dc, m_printDataWidth, nav.headerHeight + nav.rowHeight * rowsHere);
    for (int j = 0; j < rowsHere && top + j < nav.rowCount; ++j) {
        HqRowData d;
        if (!LoadHqRow(rows[top + j], &d))
            continue;
        const int decimals = GetPriceDecimals(d.stock);
        for (int i = 0; i < count; ++i) {
            if (i >= fixedColumns && (i < fixedColumns + nav.firstColumn || i > fixedColumns + nav.lastColumn))
                continue;
            DrawCell(dc, j, i, i < fixedColumns ? 2 : decimals, rows[top + j], d.stock, &d.quote, &d.extra);
        }
        if (rowNumberWidth > 3) {
            const int y = nav.headerHeight + j * nav.rowHeight + (nav.rowHeight - charHeight) / 2;
            // Numbers go on from page to page, since top already includes the blocks before: the
            // second block of 42 rows starts at 43 when the list is at its top.
            gdi.TextOutRightF(nullptr, dc, 0, y, SchemeColour(24), rowNumberWidth - 6, "%4d", top + j + 1);
        }
    }
    // The screen's area and scroll state come back here, so no return may be added after they were
    // changed.
    m_area = savedArea;
    nav = saved;
}
