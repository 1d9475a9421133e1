/*
 * Gives the analysis reports their common grid: layout, sorting, painting, export, mouse handling
 * and the progress display. A derived report supplies column names, widths, cell texts and sort
 * values through virtual methods, and this code asks for them by data column after mapping each
 * display column with DataColumnAt. Choosing a category leads to the report's Reset; a click on a
 * heading goes through SortRows and then PaintAll. OnPaint measures the font first, because rows,
 * bands and click areas are all derived from it, and writes text lines instead of drawing while an
 * export file is set.
 */
#include "terminal/analysis/reports/ReportGrid.h"

#include "shared/controls/NewMenu.h"
#include "shared/controls/PaintHelper.h"
#include "shared/controls/skin/SkinScrollBar.h"
#include "shared/controls/WaitProgressWnd.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Format.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/userfiles/QuoteTabs.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/lists/QuoteColumns.h"
#include "terminal/lists/SwitchBar.h"

#include "platform/gdi/Gdi.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/Wnd.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace {

// The length is bounded by the array size, so a fixed-size field that is filled to its last byte
// needs no terminating zero.
std::string ReportGridField(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

struct SortKey {
    double key;
    int16_t row;
};

// Ties are settled by row number, so equal values come out in a fixed order.
bool SortKeyLess(const SortKey& a, const SortKey& b) { return a.key != b.key ? a.key < b.key : a.row < b.row; }

// SortKeyLess's order with one sort of plain 64-bit numbers: each key made
// to order as an unsigned number (-0 is 0, as the comparison has it), its
// low 16 bits giving way to the key's place in the list. Keys equal in the
// upper 48 bits (ties, and keys a few units of the last place apart) come
// out side by side and are put in order by the comparison. A key that is
// no number has no place in that order: those lists are sorted by comparison.
void SortKeys(std::vector<SortKey>& keys)
{
    const size_t n = keys.size();
    // Places run up to n - 1 and must fit in 16 bits, so longer lists, like short ones, take the
    // plain sort.
    if (n < 64 || n > 0xFFFF
        || std::any_of(keys.begin(), keys.end(), [](const SortKey& k) { return std::isnan(k.key); })) {
        std::sort(keys.begin(), keys.end(), SortKeyLess);
        return;
    }
    constexpr uint64_t kPlace = 0xFFFF;
    std::vector<uint64_t> items(n);
    for (size_t i = 0; i < n; ++i) {
        uint64_t bits;
        const double k = keys[i].key == 0 ? 0.0 : keys[i].key;
        std::memcpy(&bits, &k, sizeof bits);
        // The bits of a negative number grow with its size, so all of them are flipped; a positive
        // one only gets the top bit, which puts it above the negatives. The leading 16 bits become
        // 3FFF for -2.0, 400F for -1.0 and BFF0 for 1.0.
        bits = bits >> 63 ? ~bits : bits | (uint64_t(1) << 63);
        items[i] = (bits & ~kPlace) | i;
    }
    std::sort(items.begin(), items.end());
    std::vector<SortKey> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = keys[items[i] & kPlace];
    // Within a run of equal upper 48 bits the items stand in order of place, not of key and row,
    // so each run of two or more gets the exact comparison.
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && (items[j] & ~kPlace) == (items[i] & ~kPlace))
            ++j;
        if (j - i > 1)
            std::sort(sorted.begin() + long(i), sorted.begin() + long(j), SortKeyLess);
        i = j;
    }
    keys.swap(sorted);
}

// "%%" as printf draws it.
std::string ReportGridPercent(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        // Only the second sign of a pair is skipped, so a single % stays.
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%')
            ++i;
    }
    return out;
}

// Converted for display (a copy: the conversion buffer is shared).
std::string ReportGridShown(const std::string& gbk) { return ConvertText(gbk.c_str()); }

const char* const kReportGridCategoryNames[18] = {
    "上证Ａ股", "上证Ｂ股", "深证Ａ股", "深证Ｂ股", "上证债券", "深证债券", "深沪Ａ股", "深沪Ｂ股", "深沪债券",
    "深沪基金", "所有商品", "所有指数", "中小企业", "深沪权证", "自选股",   "条件股",   "三板证券", "特色品种",
};

} // namespace

std::string FormatDateWeekday(int32_t date)
{
    static const char* const kDays[7] = {"日", "一", "二", "三", "四", "五", "六"};
    if (date <= 0 || !IsValidDate(date))
        return "未知";
    char text[32];
    // 20240315 comes out as 2024/03/15(五). The table of day names starts with Sunday, so weekday 0
    // has to be Sunday.
    std::snprintf(text, sizeof text, "%04d/%02d/%02d(%s)", date / 10000, date / 100 % 100, date % 100,
                  kDays[GetWeekday(date)]);
    return text;
}

std::string ReportAmountText(double value)
{
    char text[48];
    if (std::isnan(value) || value < 0 || value > 1e15)
        return "--- ";
    // 12345 gives 1.23万 and 250000000 gives 2.50亿. The unit is chosen before rounding, so 9999.999
    // prints as 10000.00.
    if (value < 10000)
        std::snprintf(text, sizeof text, "%.2f", value);
    else if (value < 1e8)
        std::snprintf(text, sizeof text, "%.2f万", value * 0.0001);
    else
        std::snprintf(text, sizeof text, "%.2f亿", value * 1e-8);
    return text;
}

ReportViewSettings& ReportSettings()
{
    static ReportViewSettings s;
    return s;
}

bool& LongCalcFlag()
{
    static bool flag = false;
    return flag;
}

COLORREF ReportUpColour() { return CQuoteColumnTable::CompareColor(1.0f, 0.0f); }
COLORREF ReportDownColour() { return CQuoteColumnTable::CompareColor(-1.0f, 0.0f); }
COLORREF ReportLevelColour() { return SchemeColour(28); }
COLORREF ReportValueColour() { return SchemeColour(30); }
COLORREF ReportAmountColour() { return SchemeColour(9); }
COLORREF ReportCodeColour() { return SchemeColour(29); }
COLORREF ReportFavouriteColour() { return SchemeColour(31); }
COLORREF ReportSignColour(double v)
{
    // Values within 0.0001 of zero count as level, so a tiny rounding remainder gets no up or down
    // colour.
    if (v > 0.0001)
        return ReportUpColour();
    if (v < -0.0001)
        return ReportDownColour();
    return ReportLevelColour();
}

// ---- progress

ReportProgress::ReportProgress(CGridUnit& grid, int count, int step, bool window) : m_grid(grid)
{
    LongCalcFlag() = true;
    QWidget* owner = nullptr;
    if (grid.ownerView)
        if (plat::Wnd* w = plat::FromHandle(grid.ownerView->UnitHostWindow()))
            owner = w->widget();
    // No window is made when there is no owner widget or when a ReportInteraction answers in the
    // user's place; the flag above is set either way.
    if (window && owner && !ReportInteraction::Get()) {
        m_wnd = new CWaitProgressWnd(owner->window(), "Progress");
        // At least 1, so that a count of zero does not give an empty range. Reports that call Row
        // pass a step of 3, because Row advances the bar on every third row.
        m_wnd->SetRange(0, std::max(count, 1), step);
        m_wnd->SetText("%s", ConvertText("正在计算，请稍等..."));
        m_wnd->ShowModal("Progress");
    }
}

ReportProgress::~ReportProgress()
{
    // This is a plain bool and not a count: if two of these objects overlap, the first to end
    // clears it for both.
    LongCalcFlag() = false;
    if (m_wnd) {
        m_wnd->close();
        delete m_wnd;
    }
}

bool ReportProgress::Cancelled(int i)
{
    bool stop = false;
    if (ReportInteraction* answers = ReportInteraction::Get())
        stop = answers->Cancelled(i);
    else if (m_wnd)
        stop = m_wnd->PumpAndCheckCancel(TRUE) != 0;
    // The notice is given here, so a caller only has to leave its loop.
    if (stop) {
        m_cancelled = true;
        AppMessageBox(m_grid.ownerView ? m_grid.ownerView->UnitHostWindow() : nullptr, "计算被取消,报表数据不完整！",
                      MB_OK | MB_ICONINFORMATION);
    }
    return stop;
}

bool ReportProgress::Row(int i, const char* status)
{
    if (i % 3 == 0 && m_wnd) {
        m_wnd->SetText("%s", ConvertText(status ? status : ""));
        m_wnd->StepIt();
    }
    // False tells the caller to stop. Cancelling is checked on rows 0, 10, 20 and so on, so
    // several more rows may be worked through before a request takes effect.
    return !(i % 10 == 0 && Cancelled(i));
}

bool ReportProgress::EachRow(int i, const char* status)
{
    // Unlike Row, this moves the bar and checks for a cancel on every row, so a request takes
    // effect at once.
    if (m_wnd) {
        m_wnd->SetText("%s", ConvertText(status ? status : ""));
        m_wnd->StepIt();
    }
    return !Cancelled(i);
}

// ---- the grid

CReportUnit::CReportUnit(int report, int fixed, const UnitCreateInfo* info)
    : CGridUnit(fixed, 1, info), m_report(report)
{
    // A first layout from the values the members start with; Measure replaces it at painting time,
    // when there is a font to measure.
    nav.headerHeight = titleBand;
    nav.rowHeight = rowH;
    rowNumberWidth = UserSettings().NoXHCol ? 0 : static_cast<int>(2.2 * cw);
}

CReportUnit::~CReportUnit() = default;

std::string CReportUnit::CategoryName(int kind, int blk)
{
    // A kind of 0 or more wins over the block. Otherwise the range of blk chooses the source of
    // the name and the offset in that range is the index: 405 asks for Name(4, 5). A number
    // outside the ranges gives an empty name.
    if (kind >= 0)
        return kind < 18 ? kReportGridCategoryNames[kind] : "";
    if (blk >= 0 && blk < 100) {
        const auto& users = UserBlockList();
        return blk < static_cast<int>(users.size()) ? users[static_cast<size_t>(blk)].name : std::string();
    }
    if (blk >= 300 && blk < 400) {
        const SpecialBlockTable& t = SpecialBlocks();
        const int i = blk - 300;
        return i < std::min(t.count, kMaxSpecialBlocks) ? ReportGridField(t.entries[i].name, sizeof t.entries[i].name)
                                                        : std::string();
    }
    BlockListNames* names = BlockListNames::Get();
    if (!names)
        return std::string();
    if (blk >= 100 && blk < 132)
        return names->Name(1, blk - 100);
    if (blk >= 200 && blk < 252)
        return names->Name(2, blk - 200);
    if (blk >= 400 && blk < 500)
        return names->Name(4, blk - 400);
    return std::string();
}

std::string CReportUnit::CategoryName() const { return CategoryName(listKind, block); }

std::string CReportUnit::SetWindowTitle(const std::string& shown)
{
    windowTitle = "报表分析-" + (shown.empty() ? CategoryName() : shown);
    QWidget* widget = nullptr;
    if (ownerView)
        if (plat::Wnd* w = plat::FromHandle(ownerView->UnitHostWindow()))
            widget = w->widget();
    // The view's own frame (its MDI child), never the main window.
    const QString title = plat::DecodeText(950, ConvertText(windowTitle.c_str()));
    for (QWidget* p = widget; p; p = p->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(p)) {
            p->setWindowTitle(title);
            return windowTitle;
        }
    // Without an MDI frame above it, the widget gets the title only if it is a window itself, so
    // no foreign parent is renamed.
    if (widget && widget->isWindow())
        widget->setWindowTitle(title);
    return windowTitle;
}

void CReportUnit::SetCategory(int blk, int kind)
{
    CGridUnit::SetCategory(blk, kind);
    ++fills;
    SetWindowTitle();
    // Reset is virtual, so the derived report's own reading starts here, after the base class has
    // handled the new category.
    Reset();
}

void CReportUnit::RefreshTitle()
{
    // Repaints from the figures already held, without a new calculation, and brings both scroll
    // bars back in line with nav.
    ++refreshes;
    SetWindowTitle();
    PaintAll();
    if (m_vBar)
        m_vBar->SetPos(nav.currentRow, TRUE);
    if (m_hBar)
        m_hBar->SetPos(nav.firstColumn, TRUE);
}

void CReportUnit::ClearView()
{
    nav.topRow = nav.currentRow = nav.firstColumn = 0;
    if (m_vBar)
        m_vBar->SetPos(0, TRUE);
    if (m_hBar)
        m_hBar->SetPos(0, TRUE);
}

void CReportUnit::BuildTabs(int)
{
    CSwitchBar* bar = SwitchBar();
    if (!bar)
        return;
    bar->RemoveAllItems();
    bar->InsertItem(0, ConvertText("分类"), WM_COMMAND, 455, 3, 1, 0);
    bar->leadingItem = 1;
    // index moves on only for tabs that are inserted, so skipped entries of kind 1 leave no gap in
    // the positions.
    int index = 1;
    for (const QuoteTabEntry& t : QuoteTabList()) {
        if (t.kind == 1)
            continue;
        std::string name = ReportGridField(t.caption, sizeof t.caption);
        // The suffix is two characters of two bytes each. Asking for more than 4 bytes keeps a
        // caption that is nothing but the suffix from becoming empty.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, "板块") == 0)
            name.resize(name.size() - 4);
        bar->InsertItem(index++, ConvertText(name.c_str()), t.message, t.command, t.parameter, t.menu, 0);
    }
}

void CReportUnit::OnKeyDown(int key, int repeat, int flags)
{
    CGridUnit::OnKeyDown(key, repeat, flags);
}

const StockRecord* CReportUnit::Security(int16_t row) const
{
    // In a security list the row value is the security's number in the stock store, not its
    // position on the screen.
    CStockDataStore* store = StockStore();
    return store && row >= 0 ? store->GetStock(row) : nullptr;
}

void CReportUnit::SecurityCell(int16_t row, int dataColumn, ReportCell* cell) const
{
    const StockRecord* r = Security(row);
    if (!r)
        return;
    cell->left = true;
    if (dataColumn == 0) {
        cell->text = cell->exported = ReportGridField(r->code, sizeof r->code);
        cell->colour = ReportCodeColour();
    } else {
        // Names in the table are in the display script already.
        cell->text = ReportGridField(r->name, sizeof r->name);
        cell->shown = true;
        cell->exported = cell->text;
        // Category 14 is the favourites list itself, where the highlight would tell nothing, so
        // its names get the normal colour.
        cell->colour = listKind != 14 && IsInFavourites(r) ? ReportFavouriteColour() : ReportCodeColour();
    }
}

std::string CReportUnit::RowName(int16_t row) const
{
    const StockRecord* r = Security(row);
    return r ? ReportGridField(r->name, sizeof r->name) : std::string();
}

int CReportUnit::GetColumnExtent(int column, int* width)
{
    // x counts from the grid's left edge. Fixed columns stay in place and the scrolling ones are
    // laid out from nav.firstColumn. Width 0 tells the caller that the column is out of range or
    // scrolled off to the left: with two fixed columns and firstColumn 3, columns 2 to 4 have
    // width 0 and column 5 comes right after the fixed ones.
    int x = rowNumberWidth;
    const int total = DisplayColumns();
    if (width)
        *width = 0;
    if (column < 0 || column >= total)
        return x;
    for (int i = 0; i < fixedColumns && i < column; ++i)
        x += ColumnWidth(DataColumnAt(i));
    if (column >= fixedColumns) {
        if (column - fixedColumns < nav.firstColumn)
            return x;
        for (int i = fixedColumns + nav.firstColumn; i < column; ++i)
            x += ColumnWidth(DataColumnAt(i));
    }
    if (width)
        *width = ColumnWidth(DataColumnAt(column));
    return x;
}

void CReportUnit::PageLeft()
{
    if (nav.firstColumn <= 0)
        return;
    const RECT data = GetDataRect();
    const int gridWidth = data.right - data.left;
    int total = rowNumberWidth;
    for (int i = 0; i < fixedColumns; ++i)
        total += ColumnWidth(DataColumnAt(i));
    // Goes back over the hidden columns for as long as they fit beside the fixed ones. With 200
    // pixels taken, columns of 100, a grid of 450 and firstColumn 5, columns 4 and 3 fit (400),
    // column 2 does not, and first becomes 3. If all fit, it stays 0.
    int first = 0;
    for (int c = nav.firstColumn - 1; c >= 0; --c) {
        total += ColumnWidth(DataColumnAt(fixedColumns + c));
        if (total > gridWidth) {
            first = c + 1;
            break;
        }
        if (total == gridWidth) {
            first = c;
            break;
        }
    }
    nav.firstColumn = first;
    PaintAll();
    if (m_hBar)
        m_hBar->SetPos(nav.firstColumn, TRUE);
}

void CReportUnit::SortRows()
{
    const int n = nav.rowCount;
    if (n <= 0)
        return;
    // The sort works on a copy and writes back at the end, so names and keys looked up by position
    // stay matched to their rows.
    std::vector<int16_t> order(rows, rows + n);
    const int col = sortColumn;
    const bool descending = ForcedAscending() && col == 0 ? false : sortDescending != 0;
    bool valueColumn = false;
    if (col == NameColumn()) {
        std::vector<std::string> names(static_cast<size_t>(n));
        std::vector<int> idx(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            names[size_t(i)] = RowName(order[size_t(i)]);
            idx[size_t(i)] = i;
        }
        std::sort(idx.begin(), idx.end(), [&](int a, int b) {
            // One byte more than the shorter name is compared, which takes in its terminating
            // zero. A name that is the start of another thus sorts first, and the read stays
            // within both strings.
            const int c = std::memcmp(names[size_t(a)].c_str(), names[size_t(b)].c_str(),
                                      std::min(names[size_t(a)].size(), names[size_t(b)].size()) + 1);
            if (c != 0)
                return c < 0;
            return order[size_t(a)] < order[size_t(b)];
        });
        std::vector<int16_t> sorted(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            sorted[size_t(i)] = order[size_t(idx[size_t(i)])];
        order.swap(sorted);
    } else if (col == 0 && RowIdColumnZero()) {
        std::sort(order.begin(), order.end());
    } else {
        valueColumn = true;
    }
    if (!valueColumn) {
        if (descending)
            std::reverse(order.begin(), order.end());
        std::copy(order.begin(), order.end(), rows);
        return;
    }
    std::vector<SortKey> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int16_t r = order[size_t(i)];
        // Security rows beyond the store have no figures to look up and sort as 0.
        keys[size_t(i)] = {r >= kReportStoreSize && RowIsSecurity() ? 0.0 : GetSortValue(r), r};
    }
    SortKeys(keys);
    if (descending)
        std::reverse(keys.begin(), keys.end());
    // The no-value rows form one block; the rows after it move up in turn.
    int start = 0;
    while (start < n && keys[size_t(start)].key != kReportMark)
        ++start;
    int end = start;
    while (end < n && keys[size_t(end)].key == kReportMark)
        ++end;
    // Whatever the direction, rows without a value end up last: keys 5, 3, mark, mark, 2 become 5,
    // 3, 2, mark, mark. The rows with values keep their order.
    int to = start;
    for (int i = end; i < n; ++i)
        std::swap(keys[size_t(i)], keys[size_t(to++)]);
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = keys[size_t(i)].row;
    std::copy(order.begin(), order.end(), rows);
}

std::string CReportUnit::Caption() const
{
    std::vector<ReportTitlePiece> pieces;
    TitlePieces(pieces);
    std::string s;
    for (const ReportTitlePiece& p : pieces)
        if (p.exported)
            s += p.text;
    return s;
}

void CReportUnit::Measure(CDC* dc)
{
    // The sizes follow from the font, so this has to run before PaintTo and before clicks are
    // turned into rows. With ch = 16 the header row is 22 high, and a TitleBandHeight of 3 * h +
    // 22 gives 70: 26 for the title line and 44 for two header-high rows.
    CGdiResourceSet& gdi = GdiResources();
    CFont* old = gdi.IsBuilt() ? gdi.SelectFont(dc, 0) : nullptr;
    const CSize size = dc->GetTextExtent(ConvertText("试"));
    digitWidth = std::max<int>(1, dc->GetTextExtent("8").cx);
    if (old)
        gdi.RestoreFont(dc, old);
    cw = std::max<int>(1, size.cx) + CharWidthExtra();
    ch = std::max<int>(1, size.cy);
    headerRow = ch + 6;
    titleBand = TitleBandHeight(ch);
    rowH = RowHeight(ch);
    rowNumberWidth = UserSettings().NoXHCol ? 0 : static_cast<int>(2.2 * cw);
    nav.headerHeight = titleBand;
    nav.rowHeight = rowH;
    titleBandHeight = titleBand;
    titleBottom = titleBand;
}

void CReportUnit::PaintAll()
{
    nav.repaintKind = 1;
    ProcessMsg(UM_PAINT, 0, 0);
}

void CReportUnit::DrawCell(CDC* dc, int x, int y, int width, const std::string& text, COLORREF colour, bool left,
                           bool alreadyShown, const std::vector<std::string>* shorter)
{
    if (text.empty())
        return;
    std::string shown = alreadyShown ? text : ReportGridShown(text);
    dc->SetTextColor(colour);
    const int ty = y + (rowH - ch) / 2;
    // A text longer than its cell is cut at the cell's edges.
    const RECT cell{x + 1, y, x + width - 1, y + rowH};
    if (left) {
        dc->ExtTextOut(x + 5, ty, ETO_CLIPPED, &cell, shown.c_str());
    } else {
        CSize s = dc->GetTextExtent(shown.c_str());
        // A number cut at the left would show other digits: a shorter form
        // of it is drawn instead.
        if (shorter)
            for (const std::string& other : *shorter) {
                // The forms are tried in order until one fits with 4 pixels to spare; if none
                // does, the last one is drawn clipped.
                if (s.cx <= width - 4)
                    break;
                shown = other;
                s = dc->GetTextExtent(shown.c_str());
            }
        dc->ExtTextOut(x + width - 3 - s.cx, ty, ETO_CLIPPED, &cell, shown.c_str());
    }
}

void CReportUnit::PaintTitle(CDC* dc, int width)
{
    std::vector<ReportTitlePiece> pieces;
    TitlePieces(pieces);
    int x = 8;
    for (const ReportTitlePiece& p : pieces) {
        x += p.gapBefore;
        const std::string shown = p.shown ? p.text : ReportGridShown(p.text);
        dc->SetTextColor(p.colour);
        dc->TextOut(x, 3, shown.c_str());
        x += dc->GetTextExtent(shown.c_str()).cx;
    }
    // The header row.
    const int headerTop = titleBand - headerRow * (1 + ExtraBandRows());
    const int total = DisplayColumns();
    int fits = 0;
    for (int c = 0; c < total; ++c) {
        if (c >= fixedColumns && c - fixedColumns < nav.firstColumn)
            continue;
        int w = 0;
        const int cx = GetColumnExtent(c, &w);
        if (cx >= width)
            break;
        // A scrolling column that would be cut is left out, while a fixed one is drawn as far as
        // it goes. Only whole scrolling columns are counted into nav.visibleColumns, which PaintTo
        // then uses to choose the columns of the data rows.
        if (c >= fixedColumns && cx + w > width)
            break;
        if (c >= fixedColumns)
            ++fits;
        const std::string name = ReportGridShown(ReportGridPercent(ColumnName(DataColumnAt(c))));
        dc->SetTextColor(SchemeColour(24));
        const int ty = headerTop + (headerRow - ch) / 2;
        if (c < fixedColumns) {
            dc->TextOut(cx + 10, ty, name.c_str());
        } else {
            const CSize s = dc->GetTextExtent(name.c_str());
            int right = cx + w - 3;
            // The name moves left to make room for the sort arrow.
            if (c == sortColumn && c != 0)
                right -= cw / 2 + 3;
            dc->TextOut(right - s.cx, ty, name.c_str());
        }
        if (c == sortColumn && c != 0) {
            const std::string arrow = ReportGridShown(sortDescending ? "↓" : "↑");
            const CSize s = dc->GetTextExtent(arrow.c_str());
            dc->SetTextColor(SchemeColour(25));
            dc->TextOut(cx + w - 3 - s.cx, ty, arrow.c_str());
        }
    }
    nav.visibleColumns = fits;
}

void CReportUnit::PaintTo(CDC* dc, int width, int height)
{
    CGdiResourceSet& gdi = GdiResources();
    CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 0) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->FillSolidRect(0, 0, width, height, SchemeColour(kSlotGridBackground));
    const int headerTop = titleBand - headerRow * (1 + ExtraBandRows());
    const int stripBottom = ExtraBandRows() ? rowH - 1 : headerTop - 4;
    dc->FillSolidRect(0, 0, width, std::max(0, stripBottom),
                      CPaintHelper::MixColors(SchemeColour(kSlotGridLine), 25, SchemeColour(kSlotGridBackground)));
    nav.columnCount = DisplayColumns() - fixedColumns;
    CalcVisible();
    PaintTitle(dc, width);
    // Repeated because PaintTitle has just set nav.visibleColumns.
    CalcVisible();
    // Extent of the columns and rows.
    int lastRight = rowNumberWidth;
    std::vector<std::pair<int, int>> cols; // display column, x
    for (int c = 0; c < DisplayColumns(); ++c) {
        if (c >= fixedColumns && c - fixedColumns < nav.firstColumn)
            continue;
        if (c >= fixedColumns && c - fixedColumns >= nav.firstColumn + nav.visibleColumns)
            break;
        int w = 0;
        const int x = GetColumnExtent(c, &w);
        if (x >= width)
            break;
        cols.emplace_back(c, x);
        lastRight = x + w;
    }
    const int lineRight = lastRight < width ? lastRight : width;
    // Limits the row loops below, so rows is not read past nav.rowCount when the list is shorter
    // than the view.
    const int rowsShown = std::min(nav.visibleRows, std::max(0, nav.rowCount - nav.topRow));
    const int rowsBottom = titleBand + rowsShown * rowH;
    const int lineBottom = rowsBottom < height ? rowsBottom : height;
    CPen pen(PS_SOLID, 1, SchemeColour(kSlotGridLine));
    CPen* oldPen = dc->SelectObject(&pen);
    dc->MoveTo(0, headerTop);
    dc->LineTo(lineRight, headerTop);
    for (int i = 0; i <= rowsShown; ++i) {
        // The first line lies one pixel higher, in the title band, which leaves the top pixel of
        // the first row free.
        const int y = titleBand + i * rowH - (i == 0 ? 1 : 0);
        dc->MoveTo(0, y);
        dc->LineTo(lineRight, y);
    }
    for (const auto& [c, x] : cols) {
        dc->MoveTo(x, headerTop);
        dc->LineTo(x, lineBottom);
    }
    dc->MoveTo(lastRight, headerTop);
    dc->LineTo(lastRight, lineBottom);
    // The pen has to leave the DC before it is destroyed at the end of this function.
    dc->SelectObject(oldPen);
    if (ExtraBandRows())
        PaintExtraBand(dc, titleBand - headerRow);
    for (int i = 0; i < rowsShown; ++i) {
        const int16_t row = rows[nav.topRow + i];
        const int y = titleBand + i * rowH;
        if (row >= kReportStoreSize && RowIsSecurity())
            continue;
        for (const auto& [c, x] : cols) {
            ReportCell cell;
            cell.colour = ReportLevelColour();
            CellText(row, DataColumnAt(c), &cell);
            int w = 0;
            GetColumnExtent(c, &w);
            if (cell.split) {
                // The value from the left edge, the second value against the
                // right one, so that neither runs into the other.
                DrawCell(dc, x - 2, y, w / 2, cell.text, cell.colour, true, cell.shown);
                DrawCell(dc, x + w / 2, y, w - w / 2, cell.second, cell.secondColour, false, cell.secondShown);
            } else {
                DrawCell(dc, x, y, w, cell.text, cell.colour, cell.left, cell.shown, &cell.shorter);
            }
        }
    }
    if (rowNumberWidth > 3) {
        dc->SetTextColor(SchemeColour(24));
        for (int i = 0; i < rowsShown; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%4d", nav.topRow + i + 1);
            const CSize s = dc->GetTextExtent(number);
            dc->TextOut(rowNumberWidth - 3 - s.cx, titleBand + i * rowH + (rowH - ch) / 2, number);
        }
    }
    if (oldFont)
        gdi.RestoreFont(dc, oldFont);
}

void CReportUnit::ExportLine()
{
    std::fputs(rowText.c_str(), exportFile);
    std::fputs("\n", exportFile);
    rowText.clear();
}

void CReportUnit::OnPlaced()
{
    SetAreaRect(rect);
    CalcVisible();
}

bool CReportUnit::OnPaint(bool)
{
    ++paints;
    // Export runs through the paint call: with exportFile set, the same cells are written as lines
    // of tab-separated fields and nothing is drawn.
    if (exportFile) {
        rowText = Caption();
        ExportLine();
        for (int c = 0; c < DisplayColumns(); ++c)
            rowText += ReportGridPercent(ColumnName(DataColumnAt(c))) + "\t";
        ExportLine();
        ExportExtraBand();
        const int first = exportAllRows ? 0 : nav.topRow;
        const int last = exportAllRows ? nav.rowCount : std::min(nav.rowCount, nav.topRow + nav.visibleRows);
        for (int i = first; i < last; ++i) {
            const int16_t row = rows[i];
            if (!(row >= kReportStoreSize && RowIsSecurity()))
                for (int c = 0; c < DisplayColumns(); ++c) {
                    ReportCell cell;
                    CellText(row, DataColumnAt(c), &cell);
                    // Written as a formula holding a quoted text, so that a spreadsheet keeps the
                    // leading zeros of a code such as 000001.
                    if (c == 0 && RowIsSecurity() && exportMode == 1)
                        cell.exported = "=\"" + cell.exported + "\"";
                    rowText += cell.exported + "\t";
                }
            // A skipped row still writes its empty line, so the lines of the file stay in step
            // with the rows.
            ExportLine();
        }
        return true;
    }
    CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr;
    if (!dc)
        return true;
    const RECT a = GetDataRect();
    const int w = a.right - a.left, h = a.bottom - a.top;
    // Done before the size test, so row and band heights are up to date even when the area is too
    // small to draw.
    Measure(dc);
    if (h >= 40 && w > 0) {
        CDC mem;
        CBitmap bitmap;
        if (mem.CreateCompatibleDC(dc) && bitmap.CreateCompatibleBitmap(dc, w, h)) {
            CBitmap* old = mem.SelectObject(&bitmap);
            PaintTo(&mem, w, h);
            dc->BitBlt(a.left, a.top, w, h, &mem, 0, 0, SRCCOPY);
            // The bitmap is taken out of the memory DC before either is destroyed. The highlight
            // goes onto the screen DC after the copy, which would otherwise cover it.
            mem.SelectObject(old);
            DrawHighlight(dc);
        }
    }
    ownerView->ReleaseUnitDC(dc);
    return true;
}

int CReportUnit::OnKey(uint32_t key)
{
    OnKeyDown(static_cast<int>(key), 1, 0);
    return 1;
}

int CReportUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    switch (message) {
    case 2129: OnHScroll(static_cast<int>(wParam)); return 1;
    case 2130: OnVScroll(static_cast<int>(wParam)); PaintAll(); return 1;
    // x is in the low and y in the high 16 bits, both read as signed because a position can be
    // negative: 0x00500064 is x 100, y 80.
    case UM_LBUTTONDOWN: OnLButtonDown(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>(lParam >> 16)); return 1;
    case UM_RBUTTONUP: OnRButtonUp(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>(lParam >> 16)); return 1;
    default: return BaseMessage(message, wParam, lParam);
    }
}

void CReportUnit::OnRButtonUp(int x, int y, bool menu)
{
    const RECT a = GetArea();
    if (y >= a.top + titleBand && nav.rowCount > 0) {
        const int visible = std::max(1, std::min(nav.visibleRows, nav.rowCount - nav.topRow));
        // With the area at 0, a title band of 70 and rows of 18, a click at y 130 gives index 3. A
        // click below the last row is clamped to that row.
        const int index = std::clamp((y - a.top - titleBand) / std::max(1, rowH), 0, visible - 1);
        nav.currentRow = nav.topRow + index;
        PaintAll();
        if (m_vBar)
            m_vBar->SetPos(nav.currentRow, TRUE);
    }
    if (!menu)
        return;
    ++menuRequests;
    // A true answer takes the place of the popup, so none is built.
    if (ReportInteraction* answers = ReportInteraction::Get())
        if (answers->TrackMenu(MenuName(), MenuDefault(), x, y))
            return;
    // The member's popup, built from its table.
    struct Item {
        const char* menu;
        UINT id;
        const char* text;
    };
    static const Item kItems[] = {
        {"<QJ_REPORT>", 32792, "打开"},          {"<QJ_REPORT>", 33072, "选择区间"},
        {"<QJ_REPORT>", 0, nullptr},             {"<QJ_REPORT>", 33084, "涨跌幅度"},
        {"<QJ_REPORT>", 33085, "换手率排名"},    {"<QJ_REPORT>", 33086, "量变幅度"},
        {"<QJ_REPORT>", 33087, "振荡幅度"},      {"<QJ_REPORT>", 0, nullptr},
        {"<QJ_REPORT>", 33066, "股票类型切换\t[]"}, {"<QJ_REPORT>", 7010, "批量操作"},
        {"<QR_REPORT>", 32792, "打开"},          {"<QR_REPORT>", 33076, "设为基准"},
        {"<QR_REPORT>", 33077, "选择基准股票"},  {"<QR_REPORT>", 33075, "设定强度参数"},
        {"<QR_REPORT>", 0, nullptr},             {"<QR_REPORT>", 33066, "股票类型切换\t[]"},
        {"<QR_REPORT>", 7010, "批量操作"},
        {"<RM_REPORT>", 33079, "打开板块"},      {"<RM_REPORT>", 0, nullptr},
        {"<RM_REPORT>", 33167, "所有板块"},      {"<RM_REPORT>", 33168, "自定义板块"},
        {"<RM_REPORT>", 33169, "地区板块"},      {"<RM_REPORT>", 33170, "行业板块"},
        {"<RM_REPORT>", 33171, "概念板块"},      {"<RM_REPORT>", 33172, "组合板块"},
        {"<RM_REPORT>", 0, nullptr},             {"<RM_REPORT>", 33074, "今日热门板块"},
        {"<RM_REPORT>", 33073, "区间热门板块"},
        {"<ZB_REPORT>", 32792, "打开"},          {"<ZB_REPORT>", 33071, "前交易日"},
        {"<ZB_REPORT>", 33070, "后交易日"},      {"<ZB_REPORT>", 33069, "选择交易日"},
        {"<ZB_REPORT>", 0, nullptr},             {"<ZB_REPORT>", 33078, "更改排序指标"},
        {"<ZB_REPORT>", 33080, "加入排序指标"},  {"<ZB_REPORT>", 33650, "删除排序指标"},
        {"<ZB_REPORT>", 0, nullptr},             {"<ZB_REPORT>", 33066, "股票类型切换\t[]"},
        {"<ZB_REPORT>", 7010, "批量操作"},
    };
    CNewMenu popup;
    popup.CreatePopupMenu();
    // One table serves four reports: only entries with this report's menu name are added, and a
    // null text makes a separator.
    for (const Item& it : kItems)
        if (std::strcmp(it.menu, MenuName()) == 0)
            popup.AppendMenu(it.text ? CNewMenu::MF_STRING : CNewMenu::MF_SEPARATOR, it.id,
                             it.text ? ConvertText(it.text) : nullptr);
    HWND owner = ownerView ? ownerView->UnitHostWindow() : nullptr;
    QPoint global(x, y);
    if (plat::Wnd* w = plat::FromHandle(owner))
        if (QWidget* widget = w->widget())
            global = widget->mapToGlobal(QPoint(x, y));
    popup.TrackPopupMenu(CNewMenu::TPM_RIGHTBUTTON, global.x(), global.y(), owner);
}

void CReportUnit::OnLButtonDown(int x, int y)
{
    // Selects the row under the pointer without opening a menu; a click above the data rows leaves
    // the selection alone.
    OnRButtonUp(x, y, false);
    const RECT a = GetArea();
    const int bandTop = a.top + titleBand - headerRow * ExtraBandRows();
    const int clickTop = bandTop - HeaderClickHeight(ch);
    // Only the heading strip reacts, not the extra band below it. With the area at 0, a title band
    // of 70, a header row of 22, one extra row and a click height of 20, y from 28 to 47 counts.
    if (y < clickTop || y >= bandTop)
        return;
    for (int c = 0; c < DisplayColumns(); ++c) {
        if (c >= fixedColumns && c - fixedColumns < nav.firstColumn)
            continue;
        int w = 0;
        const int cx = a.left + GetColumnExtent(c, &w);
        if (w <= 0 || x < cx || x >= cx + w)
            continue;
        // A second click on the same column flips the direction, for column 0 only if
        // ReverseFirstColumn allows it. Another column starts descending, except column 0 when
        // NewColumnAscendingFirst asks for ascending.
        if (c == sortColumn) {
            if (c != 0 || ReverseFirstColumn())
                sortDescending = sortDescending ? 0 : 1;
        } else {
            sortColumn = c;
            sortDescending = (c == 0 && NewColumnAscendingFirst()) ? 0 : 1;
        }
        SortRows();
        // The list goes back to its top, but the horizontal scroll position is kept so that the
        // clicked column stays in view; ClearView would reset that too.
        nav.topRow = nav.currentRow = 0;
        if (m_vBar)
            m_vBar->SetPos(0, TRUE);
        PaintAll();
        return;
    }
}
