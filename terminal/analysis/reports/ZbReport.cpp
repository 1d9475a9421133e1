/*
 * Shows one past trading day for the listed securities: price and volume figures, followed by the
 * output lines of chosen indicators. Rebuild takes the columns from the indicator slots, then runs
 * Calculate, sorts and paints; StepDay and SetDay move the day and lead there. Calculate finds the
 * day's bar in a security's history and hands the bars to CalcIndicators, which runs the engine.
 * Records are stored by security number, so sorting the rows doesn't touch them, and the indicator
 * slots are shared by the whole program.
 */
#include "terminal/analysis/reports/ZbReport.h"

#include "terminal/analysis/reports/QjReport.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/view/Format.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/bars/RightsAdjust.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"

#include "outside/qalcen/CalcInterface.h"
#include "shared/ui/AppMessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

bool ZbMark(float v) { return v == kReportMarkF; }

struct ZbColumn {
    const char* name;
    int width;
};
// Code and name come from the base's security cell; from column 2 on, column c shows v[c - 2], and
// the indicator columns follow these ten.
const ZbColumn kZbColumns[CZbReport::kDayColumns] = {
    {"代码   ", 7}, {"名称", 9},   {" 涨幅%%", 7}, {" 开盘", 7},   {" 最高", 7},
    {" 最低", 7},  {" 收盘", 7}, {"成交量", 8},  {"总金额", 9}, {"换手率%%", 8},
};

// Used when no indicator name was saved or the engine doesn't know it.
constexpr int kZbDefaultIndicator = 21;
// Number of output buffers handed to the engine. CalcIndicators indexes them by line, so it must
// cover the largest line count Rebuild stores for a slot.
constexpr int kZbOutputs = 16;

// Fixed-size fields may be full to the last byte without a terminator, so the length is bounded by
// the field.
std::string ZbField(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

} // namespace

// A single instance shared by the reports; the constructor resets it through ResetIndicators.
RankIndicators& ReportIndicators()
{
    static RankIndicators r;
    return r;
}

// Returns a reference so that a caller can set it; a non-null engine here takes the place of the
// global one.
CalcInterface*& CZbReport::EngineOverride()
{
    static CalcInterface* engine = nullptr;
    return engine;
}

// Creates the global engine on first need and may still return null, which callers check. The
// destructor and TitlePieces bypass this method, so closing or painting the report doesn't start
// an engine.
CalcInterface* CZbReport::Engine() const
{
    if (EngineOverride())
        return EngineOverride();
    if (!GetCalcEngine())
        InitCalcEngine();
    return GetCalcEngine();
}

void CZbReport::ResetIndicators(CalcInterface* engine)
{
    RankIndicators& ri = ReportIndicators();
    ri = RankIndicators{};
    ri.count = 1;
    IndicatorSlot& s = ri.entries[0];
    s.period = 4;
    // Without an engine the slot keeps its default formula and parameters.
    if (!engine)
        return;
    const std::string& saved = UserSettings().LastZBSort;
    int number = saved.empty() ? -1 : engine->GetIndexNo(CALC_GROUP_INDICATOR, saved.c_str());
    if (number < 0)
        number = kZbDefaultIndicator;
    s.formula = number;
    // Parameters start from the indicator's daily values, cut to whole numbers.
    if (const tag_INDEXINFO* info = engine->GetIndexInfo(CALC_GROUP_INDICATOR, number))
        for (int i = 0; i < CALC_MAX_PARAMS; ++i)
            s.params[i] = static_cast<int32_t>(info->params[i].value[CALC_PERIOD_DAY]);
}

// The store has a zeroed record for each possible security number, which lets lookups go straight
// by number.
CZbReport::CZbReport(const UnitCreateInfo* info) : CReportUnit(1, 2, info), m_store(new ZbRecord[kReportStoreSize]())
{
    m_day = TableState().dataDate;
    // Only the lower bound can be checked here; Rebuild checks the upper one once the indicator
    // columns are known.
    sortColumn = std::max(0, UserSettings().ZBReportSortIndex);
    sortDescending = 1;
    ResetIndicators(Engine());
    // Placeholder names until Rebuild puts the engine's line names in their place.
    for (int i = 0; i < 6; ++i)
        m_indicatorNames.push_back("  输出线" + std::to_string(i + 1));
}

CZbReport::~CZbReport()
{
    UserSettings().ZBReportSortIndex = sortColumn;
    CalcInterface* engine = EngineOverride() ? EngineOverride() : GetCalcEngine();
    const tag_INDEXINFO* info = engine ? engine->GetIndexInfo(CALC_GROUP_INDICATOR, ReportIndicators().entries[0].formula)
                                       : nullptr;
    // Saved by name, which ResetIndicators looks up again. If the indicator can't be found, the
    // earlier setting stays.
    if (info)
        UserSettings().LastZBSort = ZbField(info->name, sizeof info->name).substr(0, 12);
}

const ZbRecord* CZbReport::Record(int number) const
{
    return number >= 0 && number < kReportStoreSize ? &m_store[size_t(number)] : nullptr;
}

std::string CZbReport::ColumnName(int c) const
{
    if (c >= 0 && c < kDayColumns)
        return kZbColumns[c].name;
    const int i = c - kDayColumns;
    return i >= 0 && i < IndicatorColumns() ? m_indicatorNames[size_t(i)] : "";
}

int CZbReport::ColumnFactor(int c) const { return c >= 0 && c < kDayColumns ? kZbColumns[c].width : 9; }

// Must run after a change of indicators or day. m_linesPerSlot, built here, is what CalcIndicators
// and TitlePieces go by, so the names and line counts have to be complete before Calculate.
void CZbReport::Rebuild()
{
    m_indicatorNames.clear();
    m_linesPerSlot.clear();
    CalcInterface* engine = Engine();
    const RankIndicators& ri = ReportIndicators();
    for (int s = 0; engine && s < std::clamp(ri.count, 1, 4); ++s) {
        const tag_INDEXINFO* info = engine->GetIndexInfo(CALC_GROUP_INDICATOR, ri.entries[s].formula);
        // Stopping at the first unknown indicator, rather than skipping it, keeps position s in
        // m_linesPerSlot equal to slot s.
        if (!info)
            break;
        int lines = 0;
        for (int l = 0; l < std::min<int>(info->lineCount, CALC_MAX_LINES); ++l) {
            if (IndicatorColumns() >= kMaxIndicatorColumns)
                break;
            m_indicatorNames.push_back("  " + ZbField(info->lines[l].name, sizeof info->lines[l].name));
            ++lines;
        }
        // Stored even when the column limit left no lines for this slot, so later positions still
        // match.
        m_linesPerSlot.push_back(lines);
    }
    nav.columnCount = DisplayColumns() - 2;
    // The sort column may come from the settings or from a set with more lines; if it no longer
    // exists, the change column takes over.
    if (sortColumn >= DisplayColumns()) {
        sortColumn = 2;
        sortDescending = 1;
    }
    ClearView();
    PaintAll();
    Calculate();
    SortRows();
    PaintAll();
}

// Direction 1 goes to the next index day, 2 to the previous one; at either end nothing is
// recalculated.
void CZbReport::StepDay(int direction)
{
    if (m_indexDays.empty())
        m_indexDays = ReadReportIndexDays();
    HWND owner = ownerView ? ownerView->UnitHostWindow() : nullptr;
    if (m_indexDays.empty()) {
        AppMessageBox(owner, "没有可用的数据,请下载数据!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if ((direction == 2 && m_day == m_indexDays.front().date) || (direction == 1 && m_day == m_indexDays.back().date))
        return;
    int p = 0;
    const int n = static_cast<int>(m_indexDays.size());
    // Finds the first index day not before m_day. With days 10, 11 and 12 and m_day on 11, p is 1,
    // so direction 1 gives 12 and direction 2 gives 10.
    while (p < n - 1 && m_indexDays[size_t(p)].date < m_day)
        ++p;
    p = std::clamp(direction == 1 ? p + 1 : p - 1, 0, n - 1);
    m_day = m_indexDays[size_t(p)].date;
    Rebuild();
}

void CZbReport::SetDay(int32_t date)
{
    if (m_indexDays.empty())
        m_indexDays = ReadReportIndexDays();
    HWND owner = ownerView ? ownerView->UnitHostWindow() : nullptr;
    if (m_indexDays.empty()) {
        AppMessageBox(owner, "没有可用的数据,请下载数据!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_day = SnapToIndexDay(m_indexDays, date);
    if (m_day == date)
        Rebuild();
    else
        AppMessageBox(owner, "本地无此日的数据(可能没有下载数据或此日非交易日)!", MB_OK | MB_ICONINFORMATION);
}

// Runs the slots' indicators over n bars and writes their values at bar u to out, which needs room
// for IndicatorColumns() floats. Columns without a value keep the mark set at the start.
void CZbReport::CalcIndicators(const StockRecord* r, const KLineBar* bars, int n, int u, float* out)
{
    std::fill(out, out + IndicatorColumns(), kReportMarkF);
    CalcInterface* engine = Engine();
    if (!engine || n < 1)
        return;
    // The count is passed on as a 16-bit number, so longer histories are cut to their first 32767
    // bars.
    const int count = std::min(n, 32767);
    std::vector<CalcBarRecord> records(static_cast<size_t>(count));
    const std::string code = ZbField(r->code, sizeof r->code);
    // Null from the start, so the loop at the end can tell which buffers were allocated if an
    // exception came in between.
    float* lines[kZbOutputs] = {};
    try {
        ConvertDataForPlugin(code.c_str(), r->market, PERIOD_DAY, bars, records.data(), static_cast<int16_t>(count), 0);
        const int points = engine->InputData(code.c_str(), r->market, PERIOD_DAY, records.data(), count, 0, 0);
        // Leaving here is possible without cleanup because no buffer has been allocated yet.
        if (points <= 0)
            return;
        for (float*& l : lines)
            l = engine->Allocfloat(points);
        const RankIndicators& ri = ReportIndicators();
        int column = 0;
        for (size_t s = 0; s < m_linesPerSlot.size(); ++s) {
            const int formula = ri.entries[s].formula;
            if (!engine->GetIndexInfo(CALC_GROUP_INDICATOR, formula))
                break;
            // The slots share the same buffers, so values must be copied to out before the next
            // slot overwrites them.
            const int result = engine->Calc(CALC_GROUP_INDICATOR, formula, lines);
            // column moves on even for lines without a value. With slots of 3 and 2 lines, the
            // second starts at out[3] although the first failed.
            for (int l = 0; l < m_linesPerSlot[s]; ++l, ++column) {
                // A bar the engine did not take has no value.
                if (result == -1 || u >= points || !lines[l])
                    continue;
                const float v = lines[l][u];
                out[column] = CalcIsInvalid(v) ? kReportMarkF : v;
            }
        }
    } catch (...) {
        // The engine failed on this security: the values so far stay.
    }
    // Placed after the try block so that both a normal run and an exception reach it; the buffers
    // belong to the engine and go back through it.
    for (float* l : lines)
        if (l)
            engine->Freefloat(l);
}

void CZbReport::Calculate()
{
    ++calculations;
    RefreshAllQuotesIfDue(600);
    m_indexDays = ReadReportIndexDays();
    // Wipes the whole store, not just the listed securities; rows not reached after a stop
    // therefore hold zeros.
    std::fill(m_store.get(), m_store.get() + kReportStoreSize, ZbRecord{});
    CStockDataStore* store = StockStore();
    ReportProgress progress(*this, nav.rowCount, 3, true);
    std::vector<KLineBar> bars;
    for (int i = 0; i < nav.rowCount; ++i) {
        const int16_t number = rows[i];
        const StockRecord* r = store && number >= 0 && number < kReportStoreSize ? store->GetStock(number) : nullptr;
        // Progress is reported before a missing security is skipped, so the row still counts.
        if (!progress.Row(i, r ? ZbField(r->name, sizeof r->name).c_str() : ""))
            break;
        if (!r)
            continue;
        ZbRecord& rec = m_store[size_t(number)];
        // Marks come first, so the early exits below leave dashes: no history, or no bar on the
        // chosen day.
        std::fill(std::begin(rec.v), std::end(rec.v), kReportMarkF);
        const int cap = std::max(1, GetHistoryCapacity(r, PERIOD_DAY, 1));
        if (bars.size() < size_t(cap))
            bars.resize(size_t(cap));
        QuoteSnapshot q{};
        const int n = ReadKLinesWithToday(r, bars.data(), cap, PERIOD_DAY, &q, nullptr, 1);
        if (n < 1)
            continue;
        KLineBar* k = bars.data();
        // With this setting on, the adjusted bars feed the prices, the change and the indicators
        // alike.
        if (UserSettings().HisViewTQ)
            ApplyRightsAdjust(r, k, 0, n - 1, n, 1, PERIOD_DAY);
        int u = 0;
        while (u < n && k[u].date < m_day)
            ++u;
        // The date must match exactly; a security that didn't trade that day doesn't borrow a
        // neighbouring bar.
        if (u >= n || k[u].date != m_day)
            continue;
        // Percent change from the previous close, so 10.00 to 10.50 gives 5. The first bar has no
        // previous one and gets the mark.
        rec.v[0] = u >= 1 && k[u - 1].close > 0.0001f ? (k[u].close - k[u - 1].close) * 100.0f / k[u - 1].close
                                                       : kReportMarkF;
        rec.v[1] = k[u].open;
        rec.v[2] = k[u].high;
        rec.v[3] = k[u].low;
        rec.v[4] = k[u].close;
        rec.v[5] = static_cast<float>(k[u].volume);
        rec.v[6] = k[u].amount;
        const float t = r->tradableShares;
        const int kind = GetStockKind(r->market, ZbField(r->code, sizeof r->code).c_str());
        // Keeps a security without tradable shares from dividing by zero.
        if (std::fabs(t * 10000.0f) <= 0.0001f)
            rec.v[7] = kReportMarkF;
        else if (kind == 1 || kind == 11)
            rec.v[7] = static_cast<float>(k[u].volume) * r->lotSize / (t * 100.0f);
        else
            rec.v[7] = static_cast<float>(k[u].volume) / (t * 100.0f);
        // The eight day values fill v[0] to v[7]; indicator lines start at v[8], matching column
        // kDayColumns.
        CalcIndicators(r, k, n, u, rec.v + 8);
    }
}

// row is a security number. The code and name columns return 0, as they have no number to sort by.
double CZbReport::GetSortValue(int16_t row) const
{
    if (row < 0 || row >= kReportStoreSize || sortColumn <= 1 || sortColumn >= DisplayColumns())
        return 0.0;
    return m_store[size_t(row)].v[sortColumn - 2];
}

void CZbReport::TitlePieces(std::vector<ReportTitlePiece>& out) const
{
    out.push_back({"历史行情报表", ReportUpColour(), true, 0});
    out.push_back({" 市场:", ReportLevelColour()});
    out.push_back({CategoryName(), ReportValueColour()});
    out.push_back({" 日期:", ReportLevelColour()});
    out.push_back({m_day == -1 ? std::string("未知") : FormatDateWeekday(m_day), ReportValueColour()});
    out.push_back({" 指标:", ReportLevelColour()});
    CalcInterface* engine = EngineOverride() ? EngineOverride() : GetCalcEngine();
    const RankIndicators& ri = ReportIndicators();
    std::string list;
    // Goes by the slots Rebuild accepted, so an indicator that got no entry there isn't named in
    // the title.
    for (size_t s = 0; engine && s < m_linesPerSlot.size(); ++s) {
        const tag_INDEXINFO* info = engine->GetIndexInfo(CALC_GROUP_INDICATOR, ri.entries[s].formula);
        if (!info)
            break;
        list += ZbField(info->description, sizeof info->description) + "_" + ZbField(info->name, sizeof info->name);
        if (info->paramCount > 0) {
            list += "(";
            // Shows at most six of the parameters, separated by commas, as in (12,26,9).
            for (int p = 0; p < std::min<int>(info->paramCount, 6); ++p)
                list += (p ? "," : "") + std::to_string(ri.entries[s].params[p]);
            list += ")  ";
        }
        list += " ";
    }
    out.push_back({list, ReportValueColour()});
    out.push_back({"点击右键进行设置", ReportLevelColour(), false, 10});
}

void CZbReport::CellText(int16_t row, int c, ReportCell* out) const
{
    if (c <= 1) {
        SecurityCell(row, c, out);
        return;
    }
    const StockRecord* r = Security(row);
    if (!r || row >= kReportStoreSize || c >= DisplayColumns())
        return;
    const float v = m_store[size_t(row)].v[c - 2];
    if (ZbMark(v)) {
        out->text = out->exported = "--- ";
        out->colour = ReportLevelColour();
        return;
    }
    char text[48];
    // Percent change has two decimals; the other columns, indicators included, follow the
    // security's price decimals.
    const int decimals = c == 2 ? 2 : GetPriceDecimals(r);
    if (c == 7) {
        out->text = FormatAmount(v);
        out->shorter = {FormatAmountShort(v)};
        out->shown = true;
        out->exported = ReportAmountText(v);
        out->colour = ReportValueColour();
        return;
    }
    if (c == 8) {
        out->text = FormatAmountF(v);
        out->shown = true;
        out->exported = ReportAmountText(v);
        out->colour = ReportAmountColour();
        return;
    }
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(v));
    out->text = text;
    out->exported = FormatFloat3CString(v);
    out->colour = c >= kDayColumns ? ReportAmountColour() : ReportLevelColour();
    // Indicator values as large as a volume: whole, then in 10,000s.
    if (c >= kDayColumns) {
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(v));
        out->shorter = {text};
        // Negative values get no amount form, which leaves the whole number as their shortest
        // text.
        if (v >= 0)
            out->shorter.push_back(FormatAmount(v));
    }
}
