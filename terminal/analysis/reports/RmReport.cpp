/*
 * Ranks sectors by figures summed or averaged over their member securities. SetSectorKind leads to
 * BuildSectorList, which fills the entry list, then calls Calculate, sorts and paints; SetInterval
 * changes the dates and goes the same way. Entries and records are parallel vectors, and the
 * grid's rows hold indexes into both, so sorting moves indexes and leaves the data in place.
 * Calculate turns an entry's id into members through SectorMembers, then takes figures from live
 * quotes in today mode or from GetSecurityInterval otherwise.
 */
#include "terminal/analysis/reports/RmReport.h"

#include "terminal/analysis/reports/QjReport.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/Format.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/bars/RightsAdjust.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/lists/SwitchBar.h"

#include "shared/TextConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Exact float comparison works here because Calculate stores the constant itself and does no
// arithmetic on it.
bool RmMark(float v) { return v == kReportMarkF; }

// Indexed by m_kind, and also the tab order in BuildTabs; the two must stay in step because
// SetSectorKind selects the tab by kind.
const char* const kRmKinds[6] = {"所有板块", "自定义板块", "地区板块", "行业板块", "概念板块", "组合板块"};

struct RmColumn {
    const char* name;
    int width;
};
// Column c above 0 shows v[c - 1] of the record; column 0 is the name and has no value. The names
// carry a doubled percent sign, which TitlePieces reduces to one.
const RmColumn kRmColumns[CRmReport::kColumns] = {
    {"板块名称", 10}, {"涨幅%%", 7},   {"权涨幅%%", 9}, {"成交量", 10}, {"总金额", 10},
    {"市场比%%", 9},  {"换手率%%", 9}, {"市盈率", 8},   {"领涨股票", 10}, {"涨股比", 8},
};

// At most 9 bytes, never half a double-byte character.
std::string RmCutName(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        // A lead byte with no byte after it counts as a single one, so the step can't run past the
        // end of the string.
        const size_t step = static_cast<unsigned char>(s[i]) >= 0x81 && i + 1 < s.size() ? 2 : 1;
        // Five double-byte characters take 10 bytes: at i = 8 the next step would reach 10, so the
        // cut keeps 8 bytes, four whole characters.
        if (i + step > 9)
            break;
        i += step;
    }
    return s.substr(0, i);
}

} // namespace

CRmReport::CRmReport(const UnitCreateInfo* info) : CReportUnit(0, 1, info)
{
    // Equal dates on the data date put the report into today mode.
    m_start = m_end = TableState().dataDate;
    m_kind = std::clamp(UserSettings().CurBlockFlag, 0, 5);
    sortColumn = 1;
    sortDescending = 1;
}

// Writes the kind back to the settings, where the next report's constructor picks it up.
CRmReport::~CRmReport() { UserSettings().CurBlockFlag = m_kind >= 0 && m_kind <= 5 ? m_kind : 0; }

const char* CRmReport::KindName(int kind) { return kRmKinds[kind >= 0 && kind <= 5 ? kind : 0]; }

// Equal dates alone aren't enough: a single past day also has start equal to end, but must be read
// from history.
bool CRmReport::TodayMode() const { return m_start == m_end && m_start == TableState().dataDate; }

// The pointer goes into m_records and dies when BuildSectorList or Calculate reassigns that
// vector. Null for an index outside it.
const RmSectorRecord* CRmReport::Record(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_records.size() ? &m_records[size_t(index)] : nullptr;
}

void CRmReport::BuildTabs(int)
{
    CSwitchBar* bar = SwitchBar();
    if (!bar)
        return;
    bar->RemoveAllItems();
    // The command id is 33167 plus the kind, so the six tabs send 33167 to 33172.
    for (int i = 0; i < 6; ++i)
        bar->InsertItem(i, ConvertText(kRmKinds[i]), WM_COMMAND, 33167 + i, 0, 0, 0);
}

void CRmReport::SetCategory(int blk, int kind) { CGridUnit::SetCategory(blk, kind); }

std::string CRmReport::ColumnName(int c) const { return c >= 0 && c < kColumns ? kRmColumns[c].name : ""; }

int CRmReport::ColumnFactor(int c) const { return c >= 0 && c < kColumns ? kRmColumns[c].width : 0; }

// Also the way SetInterval refreshes the report, so a new interval resets the sort to the change
// column, descending, even when the kind stays the same.
void CRmReport::SetSectorKind(int kind)
{
    nav.columnCount = kColumns - 1;
    ClearView();
    sortColumn = 1;
    sortDescending = 1;
    m_kind = kind >= 0 && kind <= 5 ? kind : 0;
    SetWindowTitle(KindName(m_kind));
    if (m_switchBar)
        m_switchBar->SetCurSel(m_kind);
    BuildSectorList();
}

void CRmReport::RefreshTitle()
{
    CReportUnit::RefreshTitle();
    SetWindowTitle(KindName(m_kind));
}

// The entry starts zeroed and takes at most 9 bytes of name, so its last byte remains a
// terminator.
void CRmReport::AddEntry(const std::string& name, int id)
{
    RmSectorEntry e{};
    const std::string cut = RmCutName(name);
    std::memcpy(e.name, cut.data(), std::min(cut.size(), sizeof e.name - 1));
    e.id = static_cast<int16_t>(id);
    m_entries.push_back(e);
}

// The id tells where a sector comes from: 0 favourites, 1 condition results, 2 to 99 user blocks,
// then ranges starting at 100, 200, 300 and 400 for regions, industries, special and concept
// blocks. SectorMembers and CurrentSectorBlock decode the same ranges, so a change here must be
// made there too.
void CRmReport::BuildSectorList()
{
    m_entries.clear();
    const int k = m_kind;
    if (k == 0 || k == 1) {
        const auto& users = UserBlockList();
        // 98 user blocks fill the ids 2 to 99; one more would take id 100, the first region.
        for (size_t i = 0; i < users.size() && i < 98; ++i)
            AddEntry(users[i].name, 2 + static_cast<int>(i));
        AddEntry("自选股", 0);
        AddEntry("条件股", 1);
    }
    // Falls back to a numbered name counted from 1, so a region without a name at id 100 becomes
    // 地区1.
    auto named = [](int id, const char* fallback, int i) {
        std::string n = CategoryName(-1, id);
        if (n.empty()) {
            char text[16];
            std::snprintf(text, sizeof text, "%s%d", fallback, i + 1);
            n = text;
        }
        return n;
    };
    if (k == 0 || k == 2)
        for (int i = 0; i < 32; ++i)
            AddEntry(named(100 + i, "地区", i), 100 + i);
    if (k == 0 || k == 3)
        for (int i = 0; i < 52; ++i)
            AddEntry(named(200 + i, "行业", i), 200 + i);
    if (k == 0 || k == 4)
        for (int i = 0; i < std::min(SpecialBlocks().count, kMaxSpecialBlocks); ++i)
            AddEntry(named(300 + i, "板块", i), 300 + i);
    if (k == 0 || k == 5)
        for (int i = 0; i < std::min(ConceptBlocks().count, kMaxConceptBlocks); ++i)
            AddEntry(named(400 + i, "组合", i), 400 + i);
    // The records follow the list, whatever its length.
    m_records.assign(m_entries.size(), RmSectorRecord{});
    // Rows stop at kMaxRows while entries and records don't; Calculate still works through the
    // whole list.
    nav.rowCount = std::min(static_cast<int>(m_entries.size()), kMaxRows);
    for (int i = 0; i < nav.rowCount; ++i)
        rows[i] = static_cast<int16_t>(i);
    ++fills;
    // Painted once with zeroed records, then again once the values are there and sorted. Sorting
    // has to follow Calculate, since GetSortValue reads the records.
    PaintAll();
    Calculate();
    SortRows();
    PaintAll();
}

// Writes the members to out and returns their count. No buffer size is passed on, so the caller
// must provide enough room; Calculate provides 20000 numbers.
int CRmReport::SectorMembers(int id, int16_t* out)
{
    if (id < 100)
        return LoadBlockStocks(id, out);
    // The first argument picks the list, 0 for regions and 1 for industries; the second is the
    // position in it, so id 205 asks for industry 5.
    if (id < 200)
        return ListRegionOrIndustryStocks(0, id - 100, out);
    if (id < 300)
        return ListRegionOrIndustryStocks(1, id - 200, out);
    if (id < 400)
        return ListSpecialBlockStocks(id - 300, out);
    return ListConceptBlockStocks(id - 400, out);
}

// If the history check fails or there are no index days, the old interval and list stay as they
// are.
void CRmReport::SetInterval(int32_t start, int32_t end)
{
    if (!ConfirmLocalHistoryComplete(ownerView ? ownerView->UnitHostWindow() : nullptr, 0))
        return;
    if (start < TableState().dataDate) {
        if (m_indexDays.empty())
            m_indexDays = ReadReportIndexDays();
        if (m_indexDays.empty())
            return;
        m_start = SnapToIndexDay(m_indexDays, start);
        // Snapping can move the start past the requested end; the end is then raised to the start,
        // which leaves a one-day interval.
        m_end = std::max(end, m_start);
    } else {
        m_start = m_end = TableState().dataDate;
    }
    SetSectorKind(m_kind);
}

// Sums a security's volume and amount over the interval and works out its change against the bar
// before it. Results are cached because one security can belong to several sectors. The key is the
// number without the dates, so the first call after a change of interval must pass firstCall to
// empty the cache.
RmInterval CRmReport::GetSecurityInterval(int16_t number, bool firstCall)
{
    if (firstCall)
        m_cache.clear();
    if (auto it = m_cache.find(number); it != m_cache.end())
        return it->second;
    RmInterval result;
    CStockDataStore* store = StockStore();
    const StockRecord* r = store ? store->GetStock(number) : nullptr;
    if (r) {
        const int w = std::max(1, GetHistoryCapacity(r, PERIOD_DAY, 1));
        // Working buffer shared between calls; it grows when needed and doesn't shrink, so a long
        // pass over many securities rarely allocates.
        if (m_bars.size() < size_t(w) + 2)
            m_bars.resize(size_t(w) + 2);
        QuoteSnapshot q{};
        const int all = ReadKLinesWithToday(r, m_bars.data(), w, PERIOD_DAY, &q, nullptr, 1);
        int begin = 0;
        // The first call counts the bars inside the interval. The second allows one bar more and
        // drops the lower date, to bring in the bar whose close the change is measured from. With
        // no bar inside the interval the result stays zero.
        const int b = ReportBarsBetween(m_bars.data(), all, w, m_start, m_end, &begin);
        const int c = b >= 1 ? ReportBarsBetween(m_bars.data(), all, b + 1, 0, m_end, &begin) : 0;
        if (c >= 1) {
            KLineBar* k = m_bars.data() + begin;
            // Adjusts before prices are compared; otherwise a rights or dividend date inside the
            // interval would show up as a price move.
            ApplyRightsAdjust(r, k, 0, c - 1, c, 1, PERIOD_DAY);
            int first = 0;
            while (first < c && k[first].date < m_start)
                ++first;
            // n is the base bar and l the last one. With one earlier bar and five in the interval,
            // c is 6, first is 1, n is 0 and l is 5: the sums run over bars 1 to 5 and the change
            // goes from close 0 to close 5.
            int n = first > 0 ? first - 1 : first;
            int l = 0;
            while (l < c && k[l].date < m_end)
                ++l;
            // A search that finds no such date ends at c, one past the last bar, so both indexes
            // are pulled back.
            n = std::min(n, c - 1);
            l = std::min(l, c - 1);
            // Without a bar before the interval its first bar counts too.
            const int from = b < c ? n + 1 : n;
            uint64_t volume = 0;
            double amount = 0;
            for (int i = from; i <= l; ++i) {
                volume += k[i].volume;
                amount += k[i].amount;
            }
            // Integer division after summing, so a remainder below 100 is dropped once and not for
            // each bar.
            result.volume = static_cast<double>(volume / 100);
            result.amount = amount;
            // When no earlier bar exists, the base is the interval's own first close, so a single
            // bar gives a change of 0.
            result.change = k[n].close > 0.0001f ? (k[l].close - k[n].close) / k[n].close : 0.0;
        }
    }
    // Zero results are cached as well, so a security without bars isn't read again for its next
    // sector.
    m_cache[number] = result;
    return result;
}

// Fills a record per entry in one pass over the members, then the market share in a second.
// Stopping early leaves the remaining records zeroed, and the share is taken over what was done.
void CRmReport::Calculate()
{
    ++calculations;
    RefreshAllQuotesIfDue(60);
    m_indexDays = ReadReportIndexDays();
    const bool today = TodayMode();
    m_records.assign(m_entries.size(), RmSectorRecord{});
    CStockDataStore* store = StockStore();
    std::vector<int16_t> members(20000);
    ReportProgress progress(*this, nav.rowCount, 1, !today);
    bool firstCall = true;
    for (size_t s = 0; s < m_entries.size(); ++s) {
        RmSectorRecord& rec = m_records[s];
        const int count = store ? SectorMembers(m_entries[s].id, members.data()) : 0;
        // A sector without members gets the mark in its fields, which shows as dashes and keeps it
        // out of the total below.
        if (count <= 0) {
            std::fill(std::begin(rec.v), std::end(rec.v), kReportMarkF);
            continue;
        }
        if (!today) {
            char status[32];
            std::snprintf(status, sizeof status, "%s...", m_entries[s].name);
            if (!progress.EachRow(static_cast<int>(s), status))
                break;
        }
        double volume = 0, amount = 0, changeSum = 0, weighted = 0, tradable = 0, value = 0, profit = 0;
        // The leader must also have risen by more than 0.0001, so a sector with no gainers keeps
        // -1. On equal changes the later member wins.
        double maxChange = -0.2;
        int leader = -1, counted = 0, rising = 0;
        for (int m = 0; m < count; ++m) {
            const int16_t number = members[size_t(m)];
            StockRecord* r = store->GetStock(number);
            if (!r)
                continue;
            QuoteSnapshot q{};
            store->GetQuote(r, &q);
            double change;
            if (today) {
                // Members without a last price or previous close are left out of the sums and
                // averages, but still belong to the count in v[8]. With 10 members and 2 not
                // trading, the mean is over 8 and the breadth out of 10.
                if (!(q.last >= 0.0001f && q.prevClose > 0.0001f))
                    continue;
                volume += q.volume;
                amount += q.amount * (r->amountMultiplier > 0 ? r->amountMultiplier : 1.0f);
                // Gains are capped at 10.1 percent, so a security up 150 percent can't dominate
                // the sector's mean. Interval changes aren't capped.
                change = std::min<double>((q.last - q.prevClose) / q.prevClose, 0.101);
            } else {
                const RmInterval iv = GetSecurityInterval(number, firstCall);
                // Cleared after the first member looked up, so the cache is emptied once per
                // calculation and then shared by the sectors.
                firstCall = false;
                volume += iv.volume;
                amount += iv.amount;
                change = iv.change;
            }
            if (change > 0.0001)
                ++rising;
            changeSum += change;
            if (change >= maxChange) {
                maxChange = change;
                if (change > 0.0001)
                    leader = number;
            }
            tradable += r->tradableShares;
            // The current quote is used in interval mode too, so the valuation doesn't depend on
            // the chosen dates.
            const float price = q.last < 0.0001f ? q.prevClose : q.last;
            if (price > 0.0001f && r->reportMonths != 0) {
                value += static_cast<double>(price) * r->finance[FIN_ZGB] * 10000.0;
                // Scales profit to twelve months: 300 after 9 months becomes 300 * 120000 / 9 =
                // 4,000,000, or 400 in units of 10,000. The check on reportMonths keeps the
                // division valid.
                profit += r->finance[FIN_JLY] * 120000.0 / r->reportMonths;
            }
            ++counted;
            weighted += change * r->tradableShares;
        }
        rec.v[2] = static_cast<float>(volume);
        rec.v[3] = static_cast<float>(amount);
        rec.v[7] = static_cast<float>(leader);
        rec.v[8] = static_cast<float>(count);
        rec.v[9] = static_cast<float>(rising);
        // v[0] weighs members equally, v[1] by tradable shares. A member up 10 percent with 1,000
        // shares and a flat one with 9,000 give 5.00 and 1.00.
        rec.v[0] = counted > 0 ? static_cast<float>(changeSum / counted * 100.0) : 0.0f;
        rec.v[1] = tradable > 1 ? static_cast<float>(weighted / tradable * 100.0) : 0.0f;
        // The two factors cancel out: a volume of 50,000 against 20,000 tradable gives 2.5.
        rec.v[5] = tradable > 1 ? static_cast<float>(volume * 0.0001 / tradable * 10000.0) : 0.0f;
        // Total value over total profit, not a mean of ratios; losses reduce the divisor, and a
        // sum that isn't positive gives 0.
        rec.v[6] = profit > 0.0001 ? static_cast<float>(value / profit) : 0.0f;
    }
    // The share needs the finished total, hence a second pass. A security in two sectors counts
    // twice in it, so this is a share of the listed sectors' sum.
    double total = 0;
    for (const RmSectorRecord& r : m_records)
        if (!RmMark(r.v[3]))
            total += r.v[3];
    for (RmSectorRecord& r : m_records)
        if (!RmMark(r.v[3]))
            r.v[4] = total > 0.0001 ? static_cast<float>(r.v[3] / total * 100.0) : 0.0f;
}

double CRmReport::GetSortValue(int16_t row) const
{
    const RmSectorRecord* r = Record(row);
    if (!r || sortColumn <= 0 || sortColumn >= kColumns)
        return 0.0;
    if (sortColumn == 9) {
        const float m = r->v[8];
        // Sorts by the percentage of risers, with the member count deciding near ties: 5 of 20
        // gives 25 * 10000 + 20 = 250020. Sectors of one or two members sort as 0, so a lone riser
        // doesn't reach the top with 100 percent.
        if (m > 2 && !RmMark(m))
            return m + (r->v[9] * 100.0f / m) * 10000.0f;
        return 0.0;
    }
    return r->v[sortColumn - 1];
}

std::string CRmReport::RowName(int16_t row) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_entries.size())
        return std::string();
    const RmSectorEntry& e = m_entries[size_t(row)];
    return std::string(e.name, strnlen(e.name, sizeof e.name));
}

bool CRmReport::CurrentSectorBlock(int* block) const
{
    if (nav.rowCount <= 0 || nav.currentRow < 0 || nav.currentRow >= nav.rowCount)
        return false;
    // The selected row is a screen position; rows turns it into an entry index after sorting.
    const int16_t index = rows[nav.currentRow];
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size())
        return false;
    const int id = m_entries[size_t(index)].id;
    // User blocks go back to their position in the user list, so id 5 becomes block 3.
    if (block)
        *block = id == 0 ? -2 : id == 1 ? -1 : id < 100 ? id - 2 : id;
    return true;
}

void CRmReport::TitlePieces(std::vector<ReportTitlePiece>& out) const
{
    char title[64];
    std::snprintf(title, sizeof title, "热门板块报表--%s", KindName(m_kind));
    out.push_back({title, ReportUpColour(), true, 0});
    if (TodayMode()) {
        out.push_back({"今日:" + FormatDateWeekday(m_start), ReportValueColour()});
    } else if (m_start == m_end) {
        out.push_back({FormatDateWeekday(m_start), ReportValueColour()});
    } else {
        out.push_back({" 区间:", ReportLevelColour()});
        out.push_back({FormatDateWeekday(m_start) + " - " + FormatDateWeekday(m_end), ReportValueColour()});
    }
    if (sortColumn > 0 && sortColumn < kColumns) {
        std::string name = kRmColumns[sortColumn].name;
        // The column names hold two percent signs and this text isn't used as a format, so one is
        // removed.
        if (const size_t p = name.find("%%"); p != std::string::npos)
            name.erase(p, 1);
        out.push_back({"  按『" + name + "』" + (sortDescending ? "降序" : "升序"), ReportLevelColour()});
    }
    out.push_back({"点击右键进行设置", ReportLevelColour(), false, 10});
}

// row is an entry index, not a screen position. For an index without a record the cell is left as
// it came.
void CRmReport::CellText(int16_t row, int c, ReportCell* out) const
{
    const RmSectorRecord* rec = Record(row);
    if (!rec)
        return;
    if (c == 0) {
        out->text = out->exported = RowName(row);
        out->colour = ReportCodeColour();
        out->left = true;
        return;
    }
    const float v = rec->v[c - 1];
    if (RmMark(v)) {
        out->text = out->exported = "--- ";
        out->colour = ReportLevelColour();
        return;
    }
    char text[48];
    switch (c) {
    case 1:
    case 2:
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
        out->text = text;
        out->exported = FormatFloat3CString(v);
        out->colour = ReportSignColour(v);
        break;
    case 3:
    case 4:
        out->text = FormatAmountF(v);
        out->shown = true;
        out->exported = ReportAmountText(v);
        out->colour = c == 3 ? ReportValueColour() : ReportAmountColour();
        break;
    case 5:
    case 6:
    case 7:
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
        out->text = text;
        out->exported = FormatFloat3CString(v);
        out->colour = ReportAmountColour();
        break;
    case 8: {
        CStockDataStore* store = StockStore();
        // A record that wasn't calculated holds 0 here, which could pass for a security number;
        // the member count tells the two apart.
        const StockRecord* r = store && v >= 0 && rec->v[8] > 0.0001f ? store->GetStock(static_cast<int16_t>(v)) : nullptr;
        if (r) {
            out->text = out->exported = std::string(r->name, strnlen(r->name, sizeof r->name));
            out->shown = true;
            out->left = true;
            out->colour = IsInFavourites(r) ? ReportFavouriteColour() : ReportCodeColour();
        } else {
            out->text = out->exported = "- -- --";
            out->colour = ReportLevelColour();
        }
        break;
    }
    case 9:
        if (rec->v[8] >= 0.0001f) {
            std::snprintf(text, sizeof text, "%d/%d", static_cast<int>(rec->v[9]), static_cast<int>(rec->v[8]));
            out->text = out->exported = text;
            out->colour = ReportLevelColour();
        }
        break;
    default: break;
    }
}
