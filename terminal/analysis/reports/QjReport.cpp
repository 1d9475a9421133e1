/*
 * Works out prices, change, range, volume, amount and turnover of the listed securities over a
 * date interval. Calculate reads the index days and both market totals first, then hands the rows
 * to CalcSecurity, which fills eleven cells at the security's store number. Data columns 0 and 1
 * are code and name, so data column d lives in cell d - 2. The report kind only changes how
 * DataColumnAt maps display columns to data columns. A kind change therefore just sorts the stored
 * cells again, while a new interval has to go through Reset.
 */
#include "terminal/analysis/reports/QjReport.h"

#include "terminal/view/Format.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/bars/RightsAdjust.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct QjColumn {
    const char* name;
    int width;
};
const QjColumn kQjColumns[CQjReport::kColumns] = {
    {"代码   ", 7}, {"名称", 9},     {"前收盘", 7},   {"最高", 7},     {"最低", 7},
    {"收盘", 7},   {"涨跌幅度", 9}, {"振荡幅度", 9}, {"成交量", 9},   {"总金额", 9},
    {"市场比%%", 8}, {"换手率%%", 8}, {"5日量变%%", 10},
};

// The row is the report kind, the entry the data column shown at that display position. Each row
// keeps code and name first and moves the ranked figure to display column 2, the default sort
// column. For kind 1 that is data column 11.
const int kQjOrders[4][CQjReport::kColumns] = {
    {0, 1, 6, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12},
    {0, 1, 11, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12},
    {0, 1, 12, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
    {0, 1, 7, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12},
};

bool QjMark(double v) { return v == kReportMark; }

int32_t QjDaysBefore(int32_t date, int days)
{
    if (!IsValidDate(date))
        return date;
    return CTimeToDate(DateToCTime(date) - static_cast<std::time_t>(days) * 86400);
}

// Index of the first bar dated on or after date; count when none.
int QjFirstOnOrAfter(const KLineBar* bars, int count, int32_t date)
{
    int i = 0;
    while (i < count && bars[i].date < date)
        ++i;
    return i;
}

std::string QjNumber(double v, int decimals)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

} // namespace

// Relies on ascending dates: the first hit is the nearest later day. With 20240105 and 20240108
// listed, 20240106 gives 20240108.
int32_t SnapToIndexDay(const std::vector<KLineBar>& days, int32_t date)
{
    if (days.empty())
        return date;
    for (const KLineBar& b : days)
        if (b.date >= date)
            return b.date;
    return days.back().date;
}

// Finds the range by date, then trims it to its newest n bars. The end is the first bar on or
// after to, or the last bar, and is counted. If the dates select indexes 2 to 6 and n is 3, *begin
// becomes 4 and 3 is returned.
int ReportBarsBetween(const KLineBar* all, int count, int n, int32_t from, int32_t to, int* begin)
{
    *begin = 0;
    int start = 0;
    while (start < count && all[start].date < from)
        ++start;
    if (start >= count || to < from || n <= 0)
        return 0;
    int end = start;
    while (end < count - 1 && all[end].date < to)
        ++end;
    const int take = std::min(end - start + 1, n);
    *begin = end + 1 - take;
    return take;
}

std::vector<KLineBar> ReadReportIndexDays()
{
    std::vector<KLineBar> days;
    CStockDataStore* store = StockStore();
    const StockRecord* index = store ? store->FindStock("999999", 1) : nullptr;
    if (!index)
        return days;
    days.resize(static_cast<size_t>(std::max(1, GetHistoryCapacity(index, PERIOD_DAY, 1))));
    QuoteSnapshot q{};
    const int n = ReadKLinesWithToday(index, days.data(), static_cast<int>(days.size()), PERIOD_DAY, &q, nullptr, 1);
    days.resize(static_cast<size_t>(std::max(0, n)));
    return days;
}

CQjReport::CQjReport(const UnitCreateInfo* info)
    : CReportUnit(3, 2, info), m_cells(new QjCell[size_t(kReportStoreSize) * kCells]())
{
    const ReportViewSettings& s = ReportSettings();
    // The end is settled first because the default start is counted back from it. Stored values of
    // zero or less mean that no interval was kept.
    m_end = s.intervalEnd > 0 ? s.intervalEnd : TableState().dataDate;
    m_start = s.intervalStart > 0 ? s.intervalStart : QjDaysBefore(m_end, 15);
    sortColumn = 2;
    sortDescending = 1;
}

CQjReport::~CQjReport()
{
    ReportSettings().intervalStart = m_start;
    ReportSettings().intervalEnd = m_end;
}

const char* CQjReport::KindName(int kind)
{
    static const char* const kNames[4] = {"涨跌幅度", "换手率排名", "量变幅度", "振荡幅度"};
    return kNames[kind >= 0 && kind <= 2 ? kind : 3];
}

const QjCell* CQjReport::Cells(int number) const
{
    return number >= 0 && number < kReportStoreSize ? &m_cells[size_t(number) * kCells] : nullptr;
}

int CQjReport::DataColumnAt(int display) const
{
    if (display < 0 || display >= kColumns)
        return 0;
    return kQjOrders[m_kind >= 0 && m_kind <= 2 ? m_kind : 3][display];
}

std::string CQjReport::ColumnName(int dataColumn) const
{
    return dataColumn >= 0 && dataColumn < kColumns ? kQjColumns[dataColumn].name : "";
}

int CQjReport::ColumnFactor(int dataColumn) const
{
    return dataColumn >= 0 && dataColumn < kColumns ? kQjColumns[dataColumn].width : 0;
}

void CQjReport::Reset()
{
    sortColumn = 2;
    sortDescending = 1;
    nav.columnCount = kColumns - 2;
    ClearView();
    PaintAll();
    Calculate();
    SortRows();
    PaintAll();
}

void CQjReport::SetKind(int kind)
{
    if (kind < 0 || kind > 3)
        return;
    m_kind = kind;
    sortColumn = 2;
    sortDescending = 1;
    // Display column 2 now stands for another figure, so the rows need a new sort; the cells stay
    // valid because the interval is the same.
    SortRows();
    ClearView();
    ++refreshes;
    PaintAll();
}

void CQjReport::SetInterval(int32_t start, int32_t end)
{
    // Without index days there is nothing to snap to, so the call is ignored until Calculate has
    // loaded them.
    if (m_indexDays.empty())
        return;
    m_start = SnapToIndexDay(m_indexDays, start);
    // An end before the snapped start is raised to it, so the interval cannot be reversed.
    m_end = std::max(end, m_start);
    Reset();
}

// sortColumn is a display position and has to be mapped first. For change and range the key is the
// percentage in second, not the price difference in value: with kind 0, display column 2 becomes
// data column 6 and reads second of cell 4.
double CQjReport::GetSortValue(int16_t row) const
{
    if (row < 0 || row >= kReportStoreSize || sortColumn <= 1)
        return 0.0;
    const int data = DataColumnAt(sortColumn);
    if (data < 2)
        return 0.0;
    const QjCell& c = m_cells[size_t(row) * kCells + size_t(data - 2)];
    return data == 6 || data == 7 ? c.second : c.value;
}

void CQjReport::ReadIndexDays() { m_indexDays = ReadReportIndexDays(); }

// Adds the amounts from the first bar on or after the start through the first bar on or after the
// end, both included. If either bar is missing or nothing could be read, the mark comes back and
// CalcSecurity gives no market share.
double CQjReport::SumIndexAmount(const char* code, int market)
{
    CStockDataStore* store = StockStore();
    const StockRecord* index = store ? store->FindStock(code, market) : nullptr;
    if (!index)
        return kReportMark;
    std::vector<KLineBar> bars(static_cast<size_t>(std::max(1, GetHistoryCapacity(index, PERIOD_DAY, 1))));
    QuoteSnapshot q{};
    const int n = ReadKLinesWithToday(index, bars.data(), static_cast<int>(bars.size()), PERIOD_DAY, &q, nullptr, 1);
    const int l = QjFirstOnOrAfter(bars.data(), n, m_start);
    const int k = QjFirstOnOrAfter(bars.data(), n, m_end);
    if (l >= n || k >= n)
        return kReportMark;
    double sum = 0;
    for (int i = l; i <= k; ++i)
        sum += bars[size_t(i)].amount;
    return sum;
}

void CQjReport::Calculate()
{
    ++calculations;
    RefreshAllQuotesIfDue(600);
    ReadIndexDays();
    // Old figures are wiped before any reading, so rows not reached after a cancel hold zeros and
    // not values of the previous interval.
    std::fill(m_cells.get(), m_cells.get() + size_t(kReportStoreSize) * kCells, QjCell{});
    CStockDataStore* store = StockStore();
    // Constructed before the index reads so that they too run under the long-calculation flag,
    // which its destructor clears on every way out.
    ReportProgress progress(*this, nav.rowCount, 3, true);
    m_total[1] = SumIndexAmount("999999", 1);
    m_total[0] = SumIndexAmount("399001", 0);
    if (!store)
        return;
    std::vector<KLineBar> bars;
    for (int i = 0; i < nav.rowCount; ++i) {
        const int16_t number = rows[i];
        const StockRecord* r = number >= 0 && number < kReportStoreSize ? store->GetStock(number) : nullptr;
        if (!progress.Row(i, r ? std::string(r->name, strnlen(r->name, sizeof r->name)).c_str() : ""))
            break;
        if (r)
            CalcSecurity(number, r, bars);
    }
}

void CQjReport::CalcSecurity(int16_t number, const StockRecord* r, std::vector<KLineBar>& bars)
{
    QjCell* cell = &m_cells[size_t(number) * kCells];
    const std::string code(r->code, strnlen(r->code, sizeof r->code));
    const int kind = GetStockKind(r->market, code.c_str());
    const bool lots = kind == 1 || kind == 11;
    const int w = std::max(1, GetHistoryCapacity(r, PERIOD_DAY, 1));
    if (bars.size() < size_t(w) + 8)
        bars.resize(size_t(w) + 8);
    // One read of the file: the bars in the interval (B), then those with up
    // to six bars before them (C).
    QuoteSnapshot q{};
    const int all = ReadKLinesWithToday(r, bars.data(), w, PERIOD_DAY, &q, nullptr, 1);
    int first = 0;
    const int b = ReportBarsBetween(bars.data(), all, w, m_start, m_end, &first);
    // With b = 10 this asks for the newest 16 bars up to the end, which leaves at most six before
    // the interval. The volume comparison further down looks back from the reference bar and draws
    // on them.
    const int c = b >= 1 ? ReportBarsBetween(bars.data(), all, b + 6, 0, m_end, &first) : 0;
    if (c < 1 || b < 1) {
        // Without bars in the interval both values of each cell get the mark, which is shown as
        // dashes and which SortRows puts last.
        for (int i = 0; i < kCells; ++i)
            cell[i] = QjCell{kReportMark, 0, kReportMark, 0};
        return;
    }
    KLineBar* k = bars.data() + first;
    if (UserSettings().HisViewTQ)
        ApplyRightsAdjust(r, k, 0, c - 1, c, 1, PERIOD_DAY);
    // From here indexes count from k, the first bar kept, and no longer from the start of the
    // buffer.
    first = QjFirstOnOrAfter(k, c, m_start);
    int ref = first > 0 ? first - 1 : first;
    int last = QjFirstOnOrAfter(k, c, m_end);
    ref = std::min(ref, c - 1);
    last = std::min(last, c - 1);
    // With a bar before the interval the sums start after it; without one the
    // reference bar is the interval's first bar and counts.
    const bool before = b < c;
    const int from = before ? ref + 1 : ref;

    double startPrice;
    // The change is measured from the close before the interval. Failing that, it starts from the
    // opening price of the first bar, or of the next one if the first has a zero close.
    if (before)
        startPrice = k[ref].close;
    else if (k[ref].close >= 0.0001f)
        startPrice = k[ref].open;
    else
        startPrice = k[std::min(last, ref + 1)].open;

    double high = kReportMark, low = kReportMark;
    if (from <= last) {
        high = k[from].high;
        for (int i = from + 1; i <= last; ++i)
            high = std::max(high, static_cast<double>(k[i].high));
        if (std::fabs(high) < 0.0001)
            high = kReportMark;
        for (int i = from; i <= last; ++i)
            if (!QjMark(k[i].low) && (QjMark(low) || k[i].low < low))
                low = k[i].low;
    }
    // A zero close on the last bar falls back to the bar before it.
    double endClose = k[last].close >= 0.0001f ? k[last].close : k[last > 0 ? last - 1 : 0].close;

    cell[0] = {startPrice, 0, 0, 0};
    cell[1] = {high, 0, 0, 0};
    cell[2] = {low, 0, 0, 0};
    cell[3] = {endClose, 0, 0, 0};

    const bool pricesOk = !QjMark(startPrice) && !QjMark(endClose);
    const double change = endClose - startPrice;
    cell[4].value = pricesOk ? change : kReportMark;
    // From 10.00 to 10.50 the change is 0.50 and the percentage 5.00. An unchanged price gives 0
    // in value but the mark in second.
    cell[4].second = pricesOk && startPrice >= 0.0001 && std::fabs(change) >= 0.0001 ? change * 100.0 / startPrice
                                                                                       : kReportMark;
    const bool rangeOk = !QjMark(high) && !QjMark(low) && !QjMark(startPrice);
    const double range = high - low;
    cell[5].value = rangeOk ? range : kReportMark;
    cell[5].second = rangeOk && startPrice >= 0.0001 && std::fabs(range) >= 0.0001 ? range * 100.0 / startPrice
                                                                                    : kReportMark;
    cell[5].secondFormat = 1;

    double volume = 0, amount = 0;
    for (int i = from; i <= last; ++i) {
        if (static_cast<double>(k[i].volume) != kReportMark)
            volume += k[i].volume;
        if (!QjMark(k[i].amount))
            amount += k[i].amount;
    }
    cell[6] = {volume, 2, 0, 0};
    cell[7] = {amount, 3, 0, 0};

    const double total = m_total[r->market != 0 ? 1 : 0];
    cell[8].value = total >= 0.0001 && !QjMark(total) && !QjMark(amount) ? amount * 100.0 / total : kReportMark;

    const double t = r->tradableShares;
    // t * 100 is the share count t * 10000 with the percent factor cancelled. A volume of 5000 in
    // lots of 100 with t = 1000 gives 500000 / 100000 = 5 percent. A t of zero gives 0, not the
    // mark.
    if (t * 10000 > 1)
        cell[9].value = lots ? volume * r->lotSize / (t * 100) : volume / (t * 100);
    else
        cell[9].value = 0;

    // z adds up to five bars: the one after the reference bar, that bar itself and three before
    // it. y adds the last five, which in a short interval reach back before its start. The index
    // tests drop bars that do not exist. z = 1000 and y = 1500 give 50; equal sums give the mark.
    double z = 0, y = 0;
    if (ref + 1 < c)
        z += k[ref + 1].volume;
    for (int i = ref; i >= ref - 3; --i)
        if (i >= 0)
            z += k[i].volume;
    for (int i = last; i >= last - 4; --i)
        if (i >= 0)
            y += k[i].volume;
    cell[10].value = z >= 0.0001 && y >= 0.0001 && std::fabs(y - z) >= 0.0001 && !QjMark(z) && !QjMark(y)
                         ? (y - z) * 100.0 / z
                         : kReportMark;
}

void CQjReport::TitlePieces(std::vector<ReportTitlePiece>& out) const
{
    char title[64];
    std::snprintf(title, sizeof title, "区间分析报表--%s", KindName(m_kind));
    out.push_back({title, ReportUpColour(), true, 0});
    out.push_back({" 市场:", ReportLevelColour()});
    out.push_back({CategoryName(), ReportValueColour()});
    out.push_back({" 区间:", ReportLevelColour()});
    out.push_back({FormatDateWeekday(m_start) + " - " + FormatDateWeekday(m_end), ReportValueColour()});
    out.push_back({"点击右键进行设置", ReportLevelColour(), false, 10});
}

void CQjReport::CellText(int16_t row, int dataColumn, ReportCell* out) const
{
    if (dataColumn <= 1) {
        SecurityCell(row, dataColumn, out);
        return;
    }
    const StockRecord* r = Security(row);
    if (!r || row >= kReportStoreSize)
        return;
    const int decimals = GetPriceDecimals(r);
    const QjCell& c = m_cells[size_t(row) * kCells + size_t(dataColumn - 2)];
    // Format 0 is a plain number with the security's price decimals, 2 the volume, anything else
    // the amount. shown is set where DrawCell must not convert the text again.
    auto valueText = [&](double v, int format, std::string* text, COLORREF* colour, bool* shown, std::string* exp) {
        if (format == 0) {
            *text = QjNumber(v, decimals);
            *colour = ReportLevelColour();
            *exp = FormatFloat3CString(static_cast<float>(v));
        } else if (format == 2) {
            *text = FormatAmount(v);
            *shown = true;
            *colour = ReportValueColour();
            *exp = ReportAmountText(v);
        } else {
            *text = FormatAmountF(static_cast<float>(v));
            *shown = true;
            *colour = ReportAmountColour();
            *exp = ReportAmountText(static_cast<float>(v));
        }
    };
    if (dataColumn == 6 || dataColumn == 7) {
        out->split = true;
        std::string e1, e2;
        if (!QjMark(c.value))
            valueText(c.value, c.format, &out->text, &out->colour, &out->shown, &e1);
        if (!QjMark(c.second)) {
            char text[48];
            std::snprintf(text, sizeof text, "%.2f%%", c.second);
            out->second = text;
            out->secondColour = c.secondFormat == 0 ? ReportSignColour(c.second) : ReportAmountColour();
            e2 = text;
        }
        // Both halves go into one exported field, each with its own dashes when it has no value.
        out->exported = (QjMark(c.value) ? std::string("--- ") : e1) + " " + (QjMark(c.second) ? "--- " : e2);
        return;
    }
    if (QjMark(c.value)) {
        out->text = out->exported = "--- ";
        out->colour = ReportLevelColour();
        return;
    }
    valueText(c.value, c.format, &out->text, &out->colour, &out->shown, &out->exported);
}
