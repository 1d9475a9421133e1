/*
 * Compares the price strength of the listed securities over a day, five set day counts and a year
 * with that of a benchmark security. Recalculate lets Calculate fill the store with absolute
 * percentages through CalcSecurity, then ApplyBenchmark subtracts the benchmark's record in place.
 * From then on the store holds relative values, so a benchmark change first adds back the old
 * record kept in m_benchRecord and need not read the rows' files again. Sorting, painting and
 * export use these stored records.
 */
#include "terminal/analysis/reports/QrReport.h"

#include "terminal/view/Format.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/bars/RightsAdjust.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"

#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

bool QrMark(float v) { return v == kReportMarkF; }

// Percentage change from bar base to the last bar: a close of 10 at base and 12 at the end gives
// 20. The mark stands for a missing close or a base price too near zero to divide by. n must be at
// least 1 and base within 0 to n - 1.
float QrStrength(const KLineBar* k, int n, int base)
{
    const float last = k[n - 1].close, b = k[base].close;
    if (QrMark(last) || QrMark(b) || std::fabs(b) <= 0.0001f)
        return kReportMarkF;
    return (last - b) * 100.0f / b;
}

} // namespace

CQrReport::CQrReport(const UnitCreateInfo* info) : CReportUnit(2, 2, info), m_store(new QrRecord[kReportStoreSize]())
{
    m_days = UserSettings().QRParam;
}

const QrRecord* CQrReport::Record(int number) const
{
    return number >= 0 && number < kReportStoreSize ? &m_store[size_t(number)] : nullptr;
}

std::string CQrReport::ColumnName(int c) const
{
    static const char* const kNames[kColumns] = {"代码   ", "名称", "今日强", "", "", "", "", "",
                                                 "年强度",  "开盘", "最高",   "最低", "收盘", "总金额"};
    if (c >= 3 && c <= 7) {
        char text[20];
        std::snprintf(text, sizeof text, "%d日强", m_days[size_t(c - 3)]);
        return text;
    }
    return c >= 0 && c < kColumns ? kNames[c] : "";
}

int CQrReport::ColumnFactor(int c) const { return c == 1 || c == 13 ? 9 : 7; }

void CQrReport::SetCategory(int blk, int kind)
{
    // The grid's own version is called, not CReportUnit's, which would run Reset before the
    // benchmark is chosen.
    CGridUnit::SetCategory(blk, kind);
    ++fills;
    CStockDataStore* store = StockStore();
    // Fixed categories other than 14 to 17 start with the index 999999 as benchmark; those four
    // and a negative kind start with none.
    m_benchmark = kind >= 0 && !(kind >= 14 && kind <= 17) && store ? store->GetNumberByCodeInMarket("999999", 1) : -1;
    m_previous = -1;
    SetWindowTitle();
    Recalculate();
}

void CQrReport::Recalculate()
{
    m_days = UserSettings().QRParam;
    nav.columnCount = kColumns - 2;
    ClearView();
    sortColumn = 0;
    sortDescending = 0;
    PaintAll();
    Calculate();
    // The store now holds absolute strengths: nothing to add back.
    m_previous = -1;
    ApplyBenchmark();
    PaintAll();
}

QrRecord CQrReport::CalcSecurity(int16_t number, std::vector<KLineBar>& bars) const
{
    QrRecord rec;
    std::fill(std::begin(rec.v), std::end(rec.v), kReportMarkF);
    CStockDataStore* store = StockStore();
    const StockRecord* r = store && number >= 0 && number < kReportStoreSize ? store->GetStock(number) : nullptr;
    if (!r)
        return rec;
    const int cap = std::max(1, GetHistoryCapacity(r, PERIOD_DAY, 1));
    if (bars.size() < size_t(cap))
        bars.resize(size_t(cap));
    QuoteSnapshot q{};
    const int n = ReadKLinesWithToday(r, bars.data(), cap, PERIOD_DAY, &q, nullptr, 1);
    if (n < 1)
        return rec;
    KLineBar* k = bars.data();
    // Adjusted in place before any figure is taken, so strengths and prices rest on the same
    // series.
    if (UserSettings().HisViewTQ)
        ApplyRightsAdjust(r, k, 0, n - 1, n, 1, PERIOD_DAY);
    if (n >= 2)
        rec.v[0] = QrStrength(k, n, n - 2);
    // A count of d compares with the bar d places before the last: with n = 100 and d = 20 the
    // base is index 79. Counts that reach back too far keep the mark.
    for (int i = 0; i < 5; ++i)
        if (m_days[size_t(i)] >= 0 && m_days[size_t(i)] < n)
            rec.v[1 + i] = QrStrength(k, n, n - 1 - m_days[size_t(i)]);
    // The same calendar day a year before the last bar.
    const int32_t u = k[n - 1].date - 10000;
    // The year figure needs a bar older than u, as its base is w - 1, the last bar before that
    // day. 20240229 less 10000 gives 20230229, no real date, yet it still compares in the right
    // order.
    if (k[0].date < u) {
        int w = 1;
        while (w < n && k[w].date < u)
            ++w;
        if (w < n)
            rec.v[6] = QrStrength(k, n, w - 1);
    }
    rec.v[7] = k[n - 1].open;
    rec.v[8] = k[n - 1].high;
    rec.v[9] = k[n - 1].low;
    rec.v[10] = k[n - 1].close;
    rec.v[11] = k[n - 1].amount;
    return rec;
}

void CQrReport::Calculate()
{
    ++calculations;
    RefreshAllQuotesIfDue(600);
    // The store gets absolute values from here on. A benchmark record of zeros matches that, as
    // adding it back would change nothing.
    m_benchRecord = QrRecord{};
    std::fill(m_store.get(), m_store.get() + kReportStoreSize, QrRecord{});
    CStockDataStore* store = StockStore();
    ReportProgress progress(*this, nav.rowCount, 3, true);
    std::vector<KLineBar> bars;
    for (int i = 0; i < nav.rowCount; ++i) {
        const int16_t number = rows[i];
        const StockRecord* r = store && number >= 0 && number < kReportStoreSize ? store->GetStock(number) : nullptr;
        if (!progress.Row(i, r ? std::string(r->name, strnlen(r->name, sizeof r->name)).c_str() : ""))
            break;
        if (r)
            m_store[size_t(number)] = CalcSecurity(number, bars);
    }
}

void CQrReport::ApplyBenchmark()
{
    // Touches the seven strength slots only; prices and amount stay as they are. A slot without a
    // value in the row or in the benchmark is left alone both when adding and when subtracting, so
    // the two steps undo each other.
    auto forRows = [this](auto&& op) {
        for (int i = 0; i < nav.rowCount; ++i) {
            const int16_t number = rows[i];
            if (number < 0 || number >= kReportStoreSize)
                continue;
            QrRecord& rec = m_store[size_t(number)];
            for (int s = 0; s < 7; ++s)
                if (!QrMark(rec.v[s]) && !QrMark(m_benchRecord.v[s]))
                    rec.v[s] = op(rec.v[s], m_benchRecord.v[s]);
        }
    };
    // This has to come first: a benchmark row copied below must hold absolute strengths again.
    if (m_previous >= 0)
        forRows([](float a, float b) { return a + b; });
    if (m_benchmark < 0) {
        m_benchRecord = QrRecord{};
        return;
    }
    bool listed = false;
    for (int i = 0; i < nav.rowCount && !listed; ++i)
        listed = rows[i] == m_benchmark;
    if (listed && m_benchmark < kReportStoreSize) {
        // Copied by value, because the subtraction that follows also runs over the benchmark's own
        // row and turns its strengths into 0.
        m_benchRecord = m_store[size_t(m_benchmark)];
    } else {
        std::vector<KLineBar> bars;
        m_benchRecord = CalcSecurity(m_benchmark, bars);
    }
    forRows([](float a, float b) { return a - b; });
}

void CQrReport::SetBenchmark(int16_t number)
{
    // Saved before the new number replaces it, since ApplyBenchmark reads it to tell whether a
    // subtraction has to be undone.
    m_previous = m_benchmark;
    m_benchmark = number;
    ApplyBenchmark();
    // The values added back are gone: the next change adds back this one.
    PaintAll();
}

void CQrReport::SetBenchmarkFromRow()
{
    const int16_t n = GetCurrentStock();
    if (n >= 0)
        SetBenchmark(n);
}

double CQrReport::GetSortValue(int16_t row) const
{
    if (row < 0 || row >= kReportStoreSize || sortColumn <= 1 || sortColumn >= kColumns)
        return 0.0;
    return m_store[size_t(row)].v[sortColumn - 2];
}

void CQrReport::TitlePieces(std::vector<ReportTitlePiece>& out) const
{
    CStockDataStore* store = StockStore();
    const StockRecord* b = store && m_benchmark >= 0 ? store->GetStock(m_benchmark) : nullptr;
    out.push_back({"强弱分析报表", ReportUpColour(), true, 0});
    out.push_back({" 市场:", ReportLevelColour()});
    out.push_back({CategoryName(), ReportValueColour()});
    out.push_back({" 日期:", ReportLevelColour()});
    out.push_back({FormatDateWeekday(TableState().dataDate), ReportValueColour()});
    out.push_back({" 基准:", ReportLevelColour()});
    if (b)
        out.push_back({std::string(b->name, strnlen(b->name, sizeof b->name)), ReportValueColour(), true, 5, true});
    else
        out.push_back({"无", ReportValueColour()});
    out.push_back({"点击右键进行设置", ReportLevelColour(), false, 10});
}

void CQrReport::RecordCell(const QrRecord& rec, const StockRecord* r, int c, ReportCell* out) const
{
    // c must be 2 or more, which the callers ensure by sending code and name to SecurityCell.
    // Columns 2 to 8 are strengths, 9 to 12 prices and 13 the amount.
    const float v = rec.v[c - 2];
    if (QrMark(v)) {
        out->text = out->exported = "--- ";
        out->colour = ReportLevelColour();
        return;
    }
    char text[48];
    if (c <= 8) {
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
        out->text = text;
        out->colour = ReportSignColour(v);
        out->exported = FormatFloat3CString(v);
    } else if (c <= 12) {
        std::snprintf(text, sizeof text, "%.*f", GetPriceDecimals(r), static_cast<double>(v));
        out->text = text;
        out->colour = ReportLevelColour();
        out->exported = FormatFloat3CString(v);
    } else {
        out->text = FormatAmountF(v);
        out->shown = true;
        out->colour = ReportAmountColour();
        out->exported = ReportAmountText(v);
    }
}

void CQrReport::CellText(int16_t row, int c, ReportCell* out) const
{
    if (c <= 1) {
        SecurityCell(row, c, out);
        return;
    }
    const StockRecord* r = Security(row);
    if (r && row < kReportStoreSize)
        RecordCell(m_store[size_t(row)], r, c, out);
}

// Shows the benchmark's strengths as absolute percentages, while the rows below show theirs
// relative to it.
void CQrReport::PaintExtraBand(CDC* dc, int top)
{
    const StockRecord* r = m_benchmark >= 0 ? Security(m_benchmark) : nullptr;
    if (!r)
        return;
    for (int c = 0; c < kColumns; ++c) {
        if (c >= fixedColumns && c - fixedColumns < nav.firstColumn)
            continue;
        int w = 0;
        const int x = GetColumnExtent(c, &w);
        if (w <= 0 || x >= GetDataRect().right - GetDataRect().left)
            break;
        ReportCell cell;
        if (c <= 1)
            SecurityCell(m_benchmark, c, &cell);
        else
            RecordCell(m_benchRecord, r, c, &cell);
        // DrawCell centres text in a data row, so the offset moves it to the middle of this
        // header-high band: headerRow 22 and rowH 18 shift it by 2.
        DrawCell(dc, x, top + (headerRow - rowH) / 2, w, cell.text, cell.colour, cell.left, cell.shown);
    }
}

void CQrReport::ExportExtraBand()
{
    const StockRecord* r = m_benchmark >= 0 ? Security(m_benchmark) : nullptr;
    if (!r || !exportFile)
        return;
    // The fields follow the display order of the heading line, which OnPaint writes just before
    // this one.
    std::string line;
    for (int c = 0; c < kColumns; ++c) {
        ReportCell cell;
        if (c <= 1)
            SecurityCell(m_benchmark, c, &cell);
        else
            RecordCell(m_benchRecord, r, c, &cell);
        line += cell.exported + "\t";
    }
    std::fputs(line.c_str(), exportFile);
    std::fputs("\n", exportFile);
}
