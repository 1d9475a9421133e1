// What a chart builds from its user's rows and the market data: one day
// line per traded security aligned to the reference bars, the bought and
// sold quantities and trade marks per bar, the capital curve, a position's
// floating profit, and the journal rows handed to the side pane.

#include "account_plugin/panes/ChartPane.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/net/TraceLine.h"
#include "account_plugin/panes/DaySidePane.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace moxavel {

namespace {

std::string ChartCodeOf(const char* code)
{
    std::string c(code, strnlen(code, 6));
    for (char& ch : c)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return c;
}

std::string ChartSeriesKey(int market, const char* code)
{
    return std::string(1, market ? '1' : '0') + ChartCodeOf(code);
}

std::string ChartRowBusiness(const JournalRecord& r)
{
    return std::string(r.business, strnlen(r.business, sizeof r.business));
}

const BusinessCodeEntry* ChartRowCodeEntry(const JournalRecord& r)
{
    const auto it = BusinessCodes().find(ChartRowBusiness(r));
    return it == BusinessCodes().end() ? nullptr : &it->second;
}

// The journal's currency of a row by its kind.
int ChartKindCurrency(char kind) { return kind == '2' ? 1 : kind == '3' ? 2 : 0; }

} // namespace

bool CChartPane::AllZero(const KLineBar& b)
{
    static const KLineBar zero{};
    return std::memcmp(&b, &zero, sizeof b) == 0;
}

int CChartPane::SeriesOf(int market, const char* code) const
{
    const auto it = m_seriesIndex.find(ChartSeriesKey(market, code));
    return it == m_seriesIndex.end() ? -1 : it->second;
}

void CChartPane::TakeRows(int userId)
{
    CBrokerData* data = Data();
    m_holdings.clear();
    m_journal.clear();
    if (!data || userId < 0)
        return;
    // One take under the module lock: the download thread cannot grow the
    // rows between the count and the copy.
    plat::CsLock lock(ModuleSync().sync);
    const uint32_t user = uint32_t(userId);
    const int holdings = data->ReadHoldings(user, nullptr);
    if (holdings > 0) {
        m_holdings.resize(size_t(holdings));
        const int got = data->ReadHoldings(user, m_holdings.data());
        m_holdings.resize(size_t(std::clamp(got, 0, holdings)));
    }
    const int journal = data->ReadJournal(user, nullptr);
    if (journal > 0) {
        m_journal.resize(size_t(journal));
        const int got = data->ReadJournal(user, m_journal.data());
        m_journal.resize(size_t(std::clamp(got, 0, journal)));
    }
    m_holdingsCount = int32_t(m_holdings.size());
    m_journalCount = int32_t(m_journal.size());
}

void CChartPane::TakeDayStates()
{
    m_dayStates.clear();
    CBrokerData* data = Data();
    if (!data || m_userId < 0)
        return;
    plat::CsLock lock(ModuleSync().sync);
    if (const std::vector<DayState>* days = data->DayStateArray(uint32_t(m_userId)))
        m_dayStates = *days;
}

int CChartPane::LoadUser(int id)
{
    if (id == m_userId)
        return 0;
    m_dirty = 1;
    ClearData();
    m_userId = id;
    TakeRows(id);
    if (CBrokerData* data = Data(); data && id >= 0)
        data->ComputeDayStates(uint32_t(id), -1);
    TraceLine("ICQID=%d His=%d Now=%d %s (Line:%d)", id, m_journalCount, m_holdingsCount, "Broker",
              int(kChartTraceLine));
    return 0;
}

void CChartPane::ClearData()
{
    m_userId = -1;
    m_journalCount = 0;
    m_holdingsCount = 0;
    m_series.clear();
    m_securityList.clear();
    m_seriesIndex.clear();
    m_points.clear();
    m_x.clear();
    m_holdings.clear();
    m_journal.clear();
    m_capital.clear();
    m_dayStates.clear();
    m_prepared = 0;
    if (m_side) {
        m_side->SetRows(nullptr, 0);
        m_side->SetCurrentBar(0);
    }
}

void CChartPane::ClearSeries()
{
    m_series.clear();
    m_securityList.clear();
    m_seriesIndex.clear();
    m_points.clear();
    m_x.clear();
    m_capital.clear();
    if (m_side)
        m_side->SetRows(nullptr, 0);
}

int CChartPane::PrepareData()
{
    LoadUser(m_userId);
    CBrokerData* data = Data();
    if (m_dirty) {
        ClearSeries();
        if (!m_refGiven) {
            m_ref = data ? data->ReferenceBars() : nullptr;
            m_totalBars = m_ref && data ? data->DayCount() : 0;
        }
        m_firstTradeBar = 0;
        if (!m_journal.empty() && m_totalBars > 0) {
            const uint32_t first = m_journal.front().date;
            int i = 0;
            while (i < m_totalBars && uint32_t(m_ref[i].date) < first)
                ++i;
            // A journal that starts after the last bar still shows the last.
            m_firstTradeBar = std::min(i, m_totalBars - 1);
        }
        if (m_totalBars <= 0)
            return 0;
        m_longest = m_totalBars;
        // The user's securities: the store's list, or one made of the rows.
        std::vector<SecurityEntry> list;
        if (data && m_userId >= 0) {
            plat::CsLock lock(ModuleSync().sync);
            if (auto* lists = data->SecurityListMap()) {
                const auto it = lists->find(uint32_t(m_userId));
                if (it != lists->end())
                    list = it->second;
            }
        }
        if (list.empty())
            list = figures::BuildSecurityEntries(&m_journal, &m_holdings, '5');
        const size_t total = size_t(m_totalBars);
        m_securityList = list;
        m_series.resize(list.size());
        m_seriesRecords.assign(list.size(), {});
        const uint32_t firstDate = uint32_t(m_ref[0].date);
        for (size_t i = 0; i < list.size(); ++i) {
            SecuritySeries& s = m_series[i];
            s.market = list[i].market;
            std::memcpy(s.code, list[i].code, 6);
            s.code[6] = 0;
            s.aligned.assign(total, KLineBar{});
            s.marks.assign(total + 1, 0);
            m_seriesIndex[ChartSeriesKey(s.market, s.code)] = int(i);
            if (!data)
                continue;
            // From the first reference date on: a file that starts before the
            // reference line keeps its newest records.
            std::vector<KLineBar> bars = data->MarketLink().DayBars(s.code, s.market);
            std::vector<KLineBar>& kept = m_seriesRecords[i];
            kept.reserve(bars.size());
            for (const KLineBar& b : bars)
                // A record without prices is no quote: the bar takes the
                // latest earlier one, as for a day without a record.
                if (uint32_t(b.date) >= firstDate && (b.open > 0 || b.high > 0 || b.low > 0 || b.close > 0))
                    kept.push_back(b);
            // In date order for the alignment; of one date the record later
            // in the file stays later.
            auto byDate = [](const KLineBar& a, const KLineBar& b) { return uint32_t(a.date) < uint32_t(b.date); };
            if (!std::is_sorted(kept.begin(), kept.end(), byDate))
                std::stable_sort(kept.begin(), kept.end(), byDate);
            s.recordCount = int16_t(std::min<size_t>(kept.size(), 32767));
        }
        m_capital.assign(total + 1, 0.0f);
        m_x.assign(total + 1, 0);
        m_points.assign(total + 1, POINT{});
        AlignSeries();
        m_seriesRecords.clear();
    }
    TakeDayStates();
    if (m_side) {
        m_side->m_series = &m_series;
        m_side->SetRows(nullptr, 0);
    }
    m_bought.assign(size_t(m_totalBars) + 1, 0);
    m_sold.assign(size_t(m_totalBars) + 1, 0);
    ComputeTradeMarks();
    return 1;
}

namespace {

// Eight records on the eight reference dates, one to one.
inline bool SameEightDates(const KLineBar* records, const KLineBar* ref)
{
    uint32_t diff = 0;
    for (int j = 0; j < 8; ++j)
        diff |= uint32_t(records[j].date) ^ uint32_t(ref[j].date);
    return diff == 0;
}

// One bar of the merge walk: r moves to the first record of the date (or
// past it), the newest record of the date goes to out; returns the end of
// the date's run.
inline size_t NewestOfDate(const KLineBar* records, size_t n, size_t& r, uint32_t date, KLineBar* out)
{
    while (r < n && uint32_t(records[r].date) < date)
        ++r;
    size_t e = r;
    while (e < n && uint32_t(records[e].date) == date)
        ++e;
    if (e > r)
        std::memcpy(out, &records[e - 1], sizeof(KLineBar));
    return e;
}

// The merge walk of the alignment for reference dates that rise strictly:
// where eight records follow the reference one to one, each the only
// record of its date, the eight are copied at once; elsewhere one bar at a
// time, the newest record of its date winning.
void AlignToStrictDates(const KLineBar* ref, int total, const KLineBar* records, size_t n, KLineBar* aligned)
{
    size_t r = 0;
    int k = 0;
    while (k < total && r < n) {
        while (k + 8 <= total && r + 8 <= n && SameEightDates(records + r, ref + k) &&
               (r + 8 == n || records[r + 8].date != records[r + 7].date)) {
            std::memcpy(aligned + k, records + r, 8 * sizeof(KLineBar));
            k += 8;
            r += 8;
        }
        if (k >= total || r >= n)
            break;
        r = NewestOfDate(records, n, r, uint32_t(ref[k].date), &aligned[k]);
        ++k;
    }
}

} // namespace

void CChartPane::AlignSeries()
{
    if (!m_dirty || m_totalBars <= 0)
        return;
    const int total = m_totalBars;
    const KLineBar* ref = m_ref;
    bool refSorted = true, refStrict = true;
    for (int k = 1; k < total && refSorted; ++k) {
        refSorted = uint32_t(ref[k - 1].date) <= uint32_t(ref[k].date);
        refStrict = refStrict && ref[k - 1].date != ref[k].date;
    }
    auto byDate = [](const KLineBar& a, const KLineBar& b) { return uint32_t(a.date) < uint32_t(b.date); };
    for (size_t i = 0; i < m_series.size() && i < m_seriesRecords.size(); ++i) {
        // The records are in date order (PrepareData sorts what is not).
        const KLineBar* records = m_seriesRecords[i].data();
        const size_t n = m_seriesRecords[i].size();
        KLineBar* aligned = m_series[i].aligned.data();
        if (m_series[i].aligned.size() < size_t(total))
            continue;
        if (refStrict) {
            AlignToStrictDates(ref, total, records, n, aligned);
        } else if (refSorted) {
            size_t r = 0;
            for (int k = 0; k < total && r < n; ++k) {
                // Records of one date: the newest counts; the run stays for
                // a repeated reference date.
                const uint32_t date = uint32_t(ref[k].date);
                const size_t e = NewestOfDate(records, n, r, date, &aligned[k]);
                if (k + 1 >= total || uint32_t(ref[k + 1].date) != date)
                    r = e;
            }
        } else {
            for (int k = 0; k < total; ++k) {
                KLineBar probe{};
                probe.date = ref[k].date;
                const KLineBar* it = std::upper_bound(records, records + n, probe, byDate);
                if (it != records && uint32_t((it - 1)->date) == uint32_t(probe.date))
                    std::memcpy(&aligned[k], it - 1, sizeof(KLineBar));
            }
        }
    }
}

void CChartPane::ComputeTradeMarks()
{
    if (m_totalBars <= 0 || m_bought.empty())
        return;
    size_t k = 0;
    for (int j = std::max(m_firstTradeBar, 0); j < m_totalBars; ++j) {
        const uint32_t date = uint32_t(m_ref[j].date);
        for (; k < m_journal.size() && m_journal[k].date <= date; ++k) {
            const JournalRecord& row = m_journal[k];
            if (ChartKindCurrency(row.kind) != m_currency || !IsSecurityKind(row.kind))
                continue;
            const std::string code = ChartRowBusiness(row);
            uint8_t bit = 0;
            if (code == "4012") {
                m_bought[size_t(j)] += row.quantity;
                bit = 1;
            } else if (code == "4011") {
                m_sold[size_t(j)] -= row.quantity;
                bit = 2;
            }
            if (!bit)
                continue;
            const int s = SeriesOf(MarketOfKind(row.kind), row.code);
            if (s >= 0)
                m_series[size_t(s)].marks[size_t(j)] |= bit;
        }
    }
}

void CChartPane::ComputeCapitalCurve()
{
    if (RefCount() <= 0 || m_capital.empty())
        return;
    const int f = std::clamp(m_firstVisible, 0, m_totalBars - 1);
    const int end = std::min({f + m_visible, m_totalBars, int(m_capital.size())});
    m_capital[size_t(f)] = 0;
    // Rows up to the first visible bar are before the curve; a row between
    // two reference bars counts at the following one.
    size_t k = 0;
    while (k < m_journal.size() && m_journal[k].date <= uint32_t(m_ref[f].date))
        ++k;
    for (int j = f + 1; j < end; ++j) {
        double c = m_capital[size_t(j - 1)];
        for (; k < m_journal.size() && m_journal[k].date <= uint32_t(m_ref[j].date); ++k) {
            const JournalRecord& row = m_journal[k];
            const BusinessCodeEntry* e = ChartRowCodeEntry(row);
            if (!e || !e->capitalTransferFlag || row.currency != char('0' + m_currency))
                continue;
            c += row.amount * 0.001;
            if (IsSecurityKind(row.kind)) {
                const int bar = FindDate(int32_t(row.date), 1);
                if (const KLineBar* rec = FindSeriesBar(MarketOfKind(row.kind), row.code, bar))
                    c += double(row.quantity) * rec->close;
            }
        }
        m_capital[size_t(j)] = float(c);
    }
}

const KLineBar* CChartPane::FindSeriesBar(int market, const char* code, int bar) const
{
    const int s = SeriesOf(market, code);
    if (s < 0)
        return nullptr;
    const std::vector<KLineBar>& aligned = m_series[size_t(s)].aligned;
    if (aligned.empty())
        return nullptr;
    int n = std::clamp(bar, 0, int(aligned.size()) - 1);
    // Back to the latest record, down to the first bar itself.
    while (n > 0 && AllZero(aligned[size_t(n)]))
        --n;
    return &aligned[size_t(n)];
}

int64_t CChartPane::PositionProfit(const SecurityKeyText& key, int d)
{
    if (m_dayStates.empty() || d < 0 || d >= int(m_dayStates.size()) || d >= RefCount() || key.size() < 2)
        return 0;
    const auto& held = m_dayStates[size_t(d)].quantities[std::clamp(m_currency, 0, 2)];
    const auto it = held.find(key);
    if (it == held.end())
        return 0;
    int64_t q = it->second;
    const int market = key[0] - '0';
    const std::string code = key.substr(1);
    const uint32_t date = uint32_t(m_ref[d].date);
    double close = 0;
    const int s = SeriesOf(market, code.c_str());
    if (s >= 0 && uint32_t(m_series[size_t(s)].aligned[size_t(d)].date) == date)
        close = m_series[size_t(s)].aligned[size_t(d)].close;
    else if (CBrokerData* data = Data())
        close = data->GetDayRecord(market, code.c_str(), int32_t(date)).close;
    const int64_t value = int64_t(double(q) * close * 1000);
    // Back through the purchases and sales that built the position; buys
    // take cash (negative amounts), so the sum is minus the cost.
    int64_t sum = 0;
    const std::string wanted = ChartCodeOf(code.c_str());
    for (int i = int(m_journal.size()) - 1; i >= 0; --i) {
        const JournalRecord& row = m_journal[size_t(i)];
        if (row.date > date || row.kind < '0' || row.kind > '3')
            continue;
        if (MarketOfKind(row.kind) != market || ChartCodeOf(row.code) != wanted)
            continue;
        const BusinessCodeEntry* e = ChartRowCodeEntry(row);
        if (!e || !e->buySellFlag)
            continue;
        sum += row.amount;
        q -= row.quantity;
        if (q == 0)
            break;
    }
    return value + sum;
}

void CChartPane::ShowJournalRange(int a)
{
    if (m_journal.empty() || !m_side)
        return;
    int b = -1, c = -1;
    const int end = std::min(a, int(m_dayStates.size()));
    for (int d = std::max(m_firstVisible, 0); d < end; ++d) {
        const DayState& s = m_dayStates[size_t(d)];
        if (b < 0 && s.firstRow >= 0)
            b = s.firstRow;
        if (s.lastRow >= 0)
            c = s.lastRow;
    }
    // Only rows that exist: a first row at or past the end gives none.
    if (b >= 0 && c >= b && b < int(m_journal.size())) {
        m_side->SetRows(m_journal.data() + b, std::min(int(m_journal.size()) - b, c - b + 1));
    } else {
        m_side->SetRows(nullptr, 0);
        a = 0;
    }
    m_side->SetCurrentBar(a);
    m_side->ProcessMsg(m_host, WM_PAINT, 0, 0);
}

} // namespace moxavel
