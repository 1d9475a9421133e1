/*
 * Turns holdings, journal rows and prices into holder statistics, the state at the end of each
 * trading day, and a daily cost price for one security. ComputeStatistics has to run before
 * ComputeDayStates, because the holdings it stores seed the last day; from there the journal is
 * undone backwards, newest row first. PrepareDayStates rereads journals and security lists and
 * runs that walk for the store's users, while ComputeCostSeries walks the journal forwards on its
 * own. These four functions hold the module lock throughout, and the loops over users stop early
 * once the closing flag is set.
 */
#include "account_plugin/data/HoldingsFigures.h"

#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/data/TextFields.h"
#include "account_plugin/data/SecurityClass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <tuple>
#include <unordered_set>

namespace {

// Quantities and amounts come from files: sums wrap instead of overflowing.
int32_t FiguresAdd32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t FiguresSub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int64_t FiguresSub64(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
int64_t FiguresAdd64(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }

// trunc(x) to 64 bits; values outside the range end at its limits.
int64_t FiguresTrunc64(double x)
{
    // NaN is the one value unequal to itself. It and values beyond the 64-bit range must not reach
    // the cast, which is undefined for them; 9.2e18 lies just below 2^63.
    if (!(x == x))
        return 0;
    if (x >= 9.2e18)
        return INT64_MAX;
    if (x <= -9.2e18)
        return INT64_MIN;
    return int64_t(x);
}

// A quantity priced at a close, in thousandths: q x 1000 in 64 bits (the
// 32-bit product overflowed above 2,147,483 shares), times the close.
int64_t FiguresPriced(int32_t q, float close)
{
    // For example, 100 shares at 12.5 give 100,000 x 12.5 = 1,250,000 thousandths.
    return FiguresTrunc64(double(int64_t(q) * 1000) * double(close));
}

SecurityKeyText FiguresKey(int market, const char* code)
{
    // The key is the market digit and six code bytes: market 1 and "600000" give "1600000". Six
    // bytes are read whatever they hold, so the code needs no terminator but must have all six.
    SecurityKeyText key(1, market ? '1' : '0');
    key.append(code, 6);
    return key;
}

int FiguresCurrencyDigit(char c) { return c >= '0' && c <= '2' ? c - '0' : -1; }

// The market of a journal row's kind: '1', '3' Shanghai; '0', '2', '4', '5'
// Shenzhen; -1 for rows of no security.
int FiguresJournalMarket(char kind)
{
    if (kind == '1' || kind == '3')
        return 1;
    if (kind == '0' || kind == '2' || kind == '4' || kind == '5')
        return 0;
    return -1;
}

const BusinessCodeEntry& FiguresCode(const JournalRecord& r)
{
    BusinessCodeTable& codes = BusinessCodes();
    const std::string code = FieldString(r.business);
    auto it = codes.find(code);
    // An unknown code enters the table with its flags clear, so its rows do not count as position
    // changes. Map entries do not move on insertion, so a reference returned earlier stays valid.
    if (it == codes.end())
        it = codes.emplace(code, BusinessCodeEntry{}).first;
    return it->second;
}

bool FiguresDateSorted(const std::vector<KLineBar>& bars)
{
    // Equal dates still count as sorted. An unsorted file is not rejected; FiguresCloseOn then
    // scans it from the start.
    return std::is_sorted(bars.begin(), bars.end(),
        [](const KLineBar& x, const KLineBar& y) { return uint32_t(x.date) < uint32_t(y.date); });
}

// The close of the record of a date (the first of a sorted file's run), 0
// without one.
float FiguresCloseOn(const std::vector<KLineBar>& bars, bool sorted, uint32_t date)
{
    if (sorted) {
        // The search ends at the first date not before the wanted one, so the date is compared
        // again: with bars of 20240103 and 20240105, asking for 20240104 lands on the latter and
        // gives 0.
        const auto it = std::lower_bound(bars.begin(), bars.end(), date,
            [](const KLineBar& k, uint32_t d) { return uint32_t(k.date) < d; });
        return it != bars.end() && uint32_t(it->date) == date ? it->close : 0.0f;
    }
    for (const KLineBar& k : bars)
        if (uint32_t(k.date) == date)
            return k.close;
    return 0.0f;
}

// The day records of the securities one call meets, each file read once.
class FiguresDayCache {
public:
    explicit FiguresDayCache(FigureMarket& quotes) : m_quotes(quotes) {}
    float Close(int market, const char* code, uint32_t date)
    {
        Bars& b = Load(market, code);
        return FiguresCloseOn(b.bars, b.sorted, date);
    }

    // The closes of the journal rows of the listed securities (rowSecurity:
    // each row's index in the list, -1 for another; Close serves those), each
    // file read up front and let go at once: 40 files of records kept to the
    // end made the heap grow and shrink again on every computation.
    std::vector<float> ListedCloses(const std::vector<SecurityEntry>& list, const std::vector<JournalRecord>& rows,
        const std::vector<int32_t>& rowSecurity)
    {
        std::vector<float> closes(rows.size(), 0.0f);
        std::vector<int32_t> first(list.size() + 1, 0), order(rows.size());
        // The dates in one pass: the rows of 200 bytes are then not read out
        // of order, a cache miss each.
        std::vector<uint32_t> dates(rows.size());
        for (size_t j = 0; j < rows.size(); ++j)
            dates[j] = rows[j].date;
        // Counting sort of the rows by security. Counts go one place up, so the running sum below
        // turns them into start positions: row securities 2, 0, -1, 2 in a list of three give
        // counts 0, 1, 0, 2 and then starts 0, 1, 1, 3. Security 0 owns order[0], security 1
        // nothing, and security 2 order[1] and order[2].
        for (const int32_t i : rowSecurity)
            if (i >= 0)
                ++first[size_t(i) + 1];
        for (size_t i = 0; i < list.size(); ++i)
            first[i + 1] += first[i];
        // A moving copy of the starts; first itself must stay intact, as it bounds the loop over
        // each security's rows below.
        std::vector<int32_t> fill(first.begin(), first.end() - 1);
        for (size_t j = 0; j < rows.size(); ++j)
            if (rowSecurity[j] >= 0)
                order[size_t(fill[size_t(rowSecurity[j])]++)] = int32_t(j);
        for (size_t i = 0; i < list.size(); ++i) {
            const SecurityKeyText key = FiguresKey(list[i].market, list[i].code);
            const std::vector<KLineBar> bars = m_quotes.DayBars(list[i].market, key.c_str() + 1);
            const bool sorted = FiguresDateSorted(bars);
            for (int32_t k = first[i]; k < first[i + 1]; ++k) {
                const size_t j = size_t(order[size_t(k)]);
                closes[j] = FiguresCloseOn(bars, sorted, dates[j]);
            }
        }
        return closes;
    }

private:
    struct Bars {
        std::vector<KLineBar> bars;
        bool sorted = true;
    };
    Bars& Load(int market, const char* code)
    {
        const SecurityKeyText key = FiguresKey(market, code);
        auto it = m_loaded.find(key);
        // A security without day records is stored too, so its empty result is not asked for
        // again.
        if (it == m_loaded.end()) {
            Bars b;
            b.bars = m_quotes.DayBars(market, key.c_str() + 1);
            b.sorted = FiguresDateSorted(b.bars);
            it = m_loaded.emplace(key, std::move(b)).first;
        }
        return it->second;
    }
    FigureMarket& m_quotes;
    std::unordered_map<SecurityKeyText, Bars> m_loaded;
};

} // namespace

void HoldingsStatistics::Clear()
{
    holdings.clear();
    summaries.clear();
    holders.clear();
    holderCounts.clear();
}

namespace figures {

int CurrencyOfSecurity(const char* code, int market)
{
    // Code fields hold six bytes without a sure terminator; the seventh byte here ends the text.
    // Callers use the result unchecked as an index into the per-currency arrays.
    char c[7] = {};
    std::memcpy(c, code, 6);
    return moxavel::CurrencyOfClass(moxavel::SecurityClassOf(c, market));
}

std::vector<SecurityEntry> BuildSecurityEntries(const std::vector<JournalRecord>* journal,
    const std::vector<HoldingRecord>* holdings, char lastKind)
{
    // The set drops duplicates between journal and holdings and orders the list by market, then
    // code.
    std::set<SecurityKeyText> keys;
    auto collect = [&](char kind, const char* code) {
        if (kind < '0' || kind > lastKind || code[0] == 0)
            return;
        keys.insert(FiguresKey(MarketOfKind(kind), code));
    };
    if (journal)
        for (const JournalRecord& r : *journal)
            collect(r.kind, r.code);
    if (holdings)
        for (const HoldingRecord& r : *holdings)
            collect(r.kind, r.code);
    std::vector<SecurityEntry> list(keys.size());
    size_t i = 0;
    for (const SecurityKeyText& key : keys) {
        SecurityEntry& e = list[i++];
        e.market = uint8_t(key[0] - '0');
        e.kind = 0;
        std::memcpy(e.code, key.data() + 1, 6);
        e.reserved = 0;
        e.periodCount = 0;
    }
    return list;
}

int FindSecurityIndex(const std::vector<SecurityEntry>& list, const SecurityKeyText& key)
{
    // A full key has 7 characters; with fewer, the comparison of six code bytes would run past its
    // end.
    if (key.size() < 7)
        return -1;
    for (size_t i = 0; i < list.size(); ++i) {
        const SecurityEntry& e = list[i];
        if (char('0' + e.market) == key[0] && std::memcmp(e.code, key.data() + 1, 6) == 0)
            return int(i);
    }
    return -1;
}

void ComputeStatistics(FigureStore& store, FigureMarket& quotes)
{
    CModuleSync& m = ModuleSync();
    plat::CsLock lock(m.sync);
    HoldingsStatistics& s = store.Statistics();
    s.Clear();
    // Who already holds each security in this run: the holder search is a
    // lookup, not a walk of the holder ids.
    std::unordered_map<SecurityKeyText, std::unordered_set<int32_t>> seen;
    for (const uint32_t user : store.FigureUsers()) {
        // Stopping here leaves the statistics with just the users handled so far.
        if (m.closing)
            break;
        std::vector<HoldingRecord>& rows = s.holdings[user];
        rows = store.HoldingRows(user);
        UserSummary& sum = s.summaries[user];
        sum = UserSummary{};
        for (const HoldingRecord& row : rows) {
            if (m.closing)
                break;
            if (row.kind >= '0' && row.kind <= '3') {
                const int market = row.kind == '1' || row.kind == '3' ? 1 : 0;
                const SecurityKeyText key = FiguresKey(market, row.code);
                auto h = s.holders.find(key);
                if (h == s.holders.end()) {
                    s.holderCounts[key] = 0;
                    h = s.holders.emplace(key, HolderList{}).first;
                }
                int32_t& count = s.holderCounts[key];
                // A user takes one place among the holders however many rows he has: rows of 100
                // and 200 shares of one security add one id, but 300 to the total quantity.
                if (seen[key].insert(int32_t(user)).second) {
                    if (h->second.holderIds.size() < size_t(count) + 1)
                        h->second.holderIds.resize(size_t(count) + 1, 0);
                    h->second.holderIds[size_t(count)] = int32_t(user);
                    ++count;
                }
                h->second.totalQuantity = FiguresAdd32(h->second.totalQuantity, row.quantity);
                const int c = CurrencyOfSecurity(row.code, market);
                const QuoteInfo q = quotes.HeldQuote(std::string(row.code, 6).c_str(), market);
                int32_t& held = sum.quantities[c][key];
                held = FiguresAdd32(held, row.quantity);
                sum.marketValue[c] += double(row.quantity) * double(q.lastPrice);
            } else if (row.kind == kKindCash) {
                const int c = FiguresCurrencyDigit(row.currency);
                if (c >= 0)
                    sum.cash[c] = row.amount;
            }
        }
    }
    // Has to follow the loop, since the order depends on the summed quantities of the users.
    SortHolders(s);
}

void SortHolders(HoldingsStatistics& s)
{
    if (s.summaries.empty() || s.holders.empty())
        return;
    const CModuleSync& m = ModuleSync();
    std::vector<std::pair<int32_t, size_t>> pairs;
    for (auto& [key, list] : s.holders) {
        if (m.closing)
            break;
        // The ids are written back in a new order below, so they are read from a copy.
        const std::vector<int32_t> ids = list.holderIds;
        const size_t n = std::min(ids.size(), size_t(std::max(s.holderCounts[key], 0)));
        pairs.clear();
        for (size_t i = 0; i < n; ++i) {
            int32_t q = 0;
            const auto sum = s.summaries.find(uint32_t(ids[i]));
            // The quantities are filed by currency, and a security's currency follows from its
            // code and market, so the first map with the key has the whole quantity.
            if (sum != s.summaries.end())
                for (const auto& byCurrency : sum->second.quantities) {
                    const auto it = byCurrency.find(key);
                    if (it != byCurrency.end()) {
                        q = it->second;
                        break;
                    }
                }
            pairs.emplace_back(q, i);
        }
        // Largest first; equal quantities keep the order the holders came in.
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        // Holders 5, 8, 9 with 100, 300 and 100 shares become 8, 5, 9.
        for (size_t i = 0; i < n; ++i)
            list.holderIds[i] = ids[pairs[i].second];
    }
}

void ComputeDayStates(FigureStore& store, FigureMarket& quotes, const FigureMode& mode, uint32_t user, int wanted)
{
    const std::vector<int32_t>& dates = store.TradingDates();
    const int n = int(dates.size());
    // -1 asks for the whole calendar and larger counts are cut to it; 0 and other negative values
    // do nothing.
    if (n == 0 || wanted == 0 || wanted < -1)
        return;
    if (wanted == -1 || wanted > n)
        wanted = n;
    CModuleSync& m = ModuleSync();
    plat::CsLock lock(m.sync);
    std::map<uint32_t, JournalCache>& caches = store.JournalCaches();
    if (caches.find(user) == caches.end())
        store.ReadJournal(user, nullptr);
    // Creates an empty cache if the read left none; the day states then all come from the current
    // holdings.
    JournalCache& cache = caches[user];
    // Enough days are ready and the calendar has the same length. Otherwise the walk starts again
    // from the last day, even if some days were computed before.
    if (cache.computedDays >= wanted && int(cache.days.size()) == n)
        return;
    // With 250 dates and 30 wanted, days 220 to 249 are computed.
    const int lower = std::max(n - wanted, 0);
    std::vector<SecurityEntry>& list = store.SecurityListOf(user);
    // Each journal row's security in the list (its first entry of the key,
    // as FindSecurityIndex finds it), and the closes of their dates.
    std::unordered_map<SecurityKeyText, int32_t> listIndex;
    for (size_t i = 0; i < list.size(); ++i) {
        SecurityKeyText key(1, char('0' + list[i].market));
        key.append(list[i].code, 6);
        listIndex.emplace(std::move(key), int32_t(i));
    }
    std::vector<int32_t> rowSecurity(cache.rows.size(), -1);
    for (size_t j = 0; j < cache.rows.size(); ++j) {
        const JournalRecord& row = cache.rows[j];
        const int market = row.kind > mode.lastSecurityKind ? -1 : FiguresJournalMarket(row.kind);
        if (market >= 0) {
            const auto found = listIndex.find(FiguresKey(market, row.code));
            rowSecurity[j] = found == listIndex.end() ? -1 : found->second;
        }
    }
    FiguresDayCache closes(quotes);
    const std::vector<float> rowCloses = closes.ListedCloses(list, cache.rows, rowSecurity);
    if (int(cache.days.size()) != n) {
        cache.days.assign(size_t(n), DayState{});
        cache.computedDays = 0;
    } else if (cache.computedDays <= 0) {
        // Fresh states: the days this call computes are overwritten below,
        // reusing what their maps hold; the others and the seeded last day
        // start empty.
        for (int d = 0; d < lower; ++d)
            cache.days[size_t(d)] = DayState{};
        cache.days[size_t(n - 1)] = DayState{};
        cache.computedDays = 0;
    }
    // Per listed security, slot is the period being filled and open tells whether the backward
    // walk is inside a holding period. Periods therefore run newest first, with the end written
    // before the start: bought on day 3, sold out on day 7, bought again on day 10 and still held
    // gives period 0 from day 10 to the last date and period 1 from day 3 to day 7.
    std::vector<int32_t> slot(list.size(), 0), open(list.size(), 0);
    for (SecurityEntry& e : list)
        e.periodCount = 0;
    // Makes room for the period at slot(i) and the one after it.
    auto reserve = [&](int i) {
        // Growing may move the periods, so no reference to one may be kept across this call.
        if (list[size_t(i)].periods.size() <= size_t(slot[size_t(i)]) + 1)
            list[size_t(i)].periods.resize(size_t(slot[size_t(i)]) + 10, HoldingPeriod{0, 0});
    };
    // When more days are wanted later, the last day already holds the current holdings; adding
    // them again would double it.
    const bool seed = cache.computedDays <= 0;
    DayState& last = cache.days[size_t(n - 1)];
    const auto held = store.Statistics().holdings.find(user);
    if (held != store.Statistics().holdings.end())
        for (const HoldingRecord& row : held->second) {
            if (row.kind >= '0' && row.kind <= mode.lastSecurityKind) {
                const int market = MarketOfKind(row.kind);
                const SecurityKeyText key = FiguresKey(market, row.code);
                if (seed) {
                    const int c = CurrencyOfSecurity(row.code, market);
                    int32_t& q = last.quantities[c][key];
                    int64_t& v = last.values[c][key];
                    q = FiguresAdd32(q, row.quantity);
                    const QuoteInfo quote = quotes.HeldQuote(std::string(row.code, 6).c_str(), market);
                    // Values are in thousandths: 200 shares at a reference price of 10.5 add
                    // 2,100,000.
                    v = FiguresTrunc64(double(v) + double(row.quantity) * double(quote.refPrice) * 1000.0);
                }
                const int i = FindSecurityIndex(list, key);
                // A security missing from the list still counts in the last day's quantities, but
                // has no periods.
                if (i < 0)
                    continue;
                SecurityEntry& e = list[size_t(i)];
                if (e.periods.size() <= size_t(slot[size_t(i)]) + 1) {
                    reserve(i);
                    if (mode.setEntryKind)
                        e.kind = row.kind;
                }
                // Still held, so the period ends at the last calendar date. A second row of the
                // same security finds it open and changes nothing.
                if (!open[size_t(i)]) {
                    slot[size_t(i)] = e.periodCount;
                    reserve(i);
                    e.periods[size_t(slot[size_t(i)])].end = dates[size_t(n - 1)];
                    open[size_t(i)] = 1;
                }
            } else if (row.kind == kKindCash && seed) {
                const int c = FiguresCurrencyDigit(row.currency);
                if (c >= 0)
                    last.cash[c] = FiguresAdd64(last.cash[c], row.amount);
            }
        }

    // A copy, because the walk undoes rows in it while the last day must keep its state.
    DayState working = last;
    // Where each listed security sits in the working holdings, per
    // currency, once a row found it: the rows of a security reach its
    // entries without a search by key.
    using QuantityAt = std::map<SecurityKeyText, int32_t>::iterator;
    using ValueAt = std::map<SecurityKeyText, int64_t>::iterator;
    // Three places per security, at index x 3 + currency. Map iterators survive inserting and
    // erasing other entries, but not assigning the whole map, so working must not be assigned to
    // as a whole after this point.
    std::vector<std::pair<QuantityAt, ValueAt>> entryAt(list.size() * 3);
    std::vector<uint8_t> entryKnown(list.size() * 3, 0);
    const std::vector<JournalRecord>& rows = cache.rows;
    // The business code of the row before: runs of rows share one.
    const JournalRecord* codeRow = nullptr;
    const BusinessCodeEntry* codeEntry = nullptr;
    // Starts at the newest row; j runs on across the days and never goes back, which needs rows in
    // ascending order of date.
    int j = int(rows.size()) - 1;
    for (int d = n - 1; d >= lower; --d) {
        working.firstRow = -1;
        working.lastRow = -1;
        DayState& day = cache.days[size_t(d)];
        // Saved before the day's rows are undone, so it is the state at the day's end. A day
        // without rows keeps -1 in both row fields.
        day = working;
        const uint32_t dayDate = uint32_t(dates[size_t(d)]);
        // A row dated between two trading days goes to the earlier one: with dates 20240105 and
        // 20240108, a row of 20240106 is undone on 20240105. Rows after the last date go to the
        // last day.
        for (; j >= 0 && rows[size_t(j)].date >= dayDate; --j) {
            const JournalRecord& row = rows[size_t(j)];
            int market = FiguresJournalMarket(row.kind);
            if (row.kind > mode.lastSecurityKind)
                market = -1;
            int i = -1;
            if (market >= 0) {
                i = rowSecurity[size_t(j)];
                // Met backwards, a row of a security not held afterwards closed its position, so a
                // period ends on this day.
                if (i >= 0 && !open[size_t(i)]) {
                    SecurityEntry& e = list[size_t(i)];
                    slot[size_t(i)] = e.periodCount;
                    reserve(i);
                    e.periods[size_t(slot[size_t(i)])].end = int32_t(dayDate);
                    if (mode.setEntryKind)
                        e.kind = row.kind;
                    open[size_t(i)] = 1;
                }
            }
            // The first row met is the day's newest, and firstRow moves down to its oldest. Both
            // are set before the checks below, so rows that change nothing still belong to the
            // day.
            if (day.lastRow == -1)
                day.lastRow = j;
            day.firstRow = j;
            const int c = FiguresCurrencyDigit(row.currency);
            if (c < 0)
                continue;
            if (mode.checkPositionFlag) {
                if (!codeRow || std::memcmp(codeRow->business, row.business, sizeof row.business) != 0) {
                    codeEntry = &FiguresCode(row);
                    codeRow = &row;
                }
                // Skips the rest of the row, so such a row undoes neither position nor cash.
                if (!codeEntry->positionFlag)
                    continue;
            }
            if (market >= 0) {
                // Unlisted securities have no prepared close, and without a list index they cannot
                // use the remembered iterators either.
                const float close = i >= 0 ? rowCloses[size_t(j)] : closes.Close(market, row.code, row.date);
                const size_t at = i >= 0 ? size_t(i) * 3 + size_t(c) : 0;
                QuantityAt qAt;
                ValueAt vAt;
                if (i >= 0 && entryKnown[at]) {
                    std::tie(qAt, vAt) = entryAt[at];
                } else {
                    const SecurityKeyText key = FiguresKey(market, row.code);
                    qAt = working.quantities[c].try_emplace(key, 0).first;
                    vAt = working.values[c].try_emplace(key, 0).first;
                    if (i >= 0) {
                        entryAt[at] = {qAt, vAt};
                        entryKnown[at] = 1;
                    }
                }
                int32_t& q = qAt->second;
                vAt->second = FiguresPriced(q, close);
                // Row quantities are signed, so undoing subtracts: from 300 held, a row of +100
                // leads back to 200 and one of -200 to 500. A security sold out later starts from
                // 0 and reappears this way.
                q = FiguresSub32(q, row.quantity);
                // Nothing was held before this row, so the entries go. The remembered iterators
                // die with them, hence the cleared flag; an older row of the security inserts new
                // entries and opens the next period.
                if (q <= 0) {
                    working.quantities[c].erase(qAt);
                    working.values[c].erase(vAt);
                    if (i >= 0)
                        entryKnown[at] = 0;
                    if (i >= 0 && open[size_t(i)]) {
                        SecurityEntry& e = list[size_t(i)];
                        e.periods[size_t(slot[size_t(i)])].start = int32_t(dayDate);
                        ++e.periodCount;
                        if (mode.setEntryKind)
                            e.kind = row.kind;
                        open[size_t(i)] = 0;
                    }
                }
            }
            // Also reached by rows of no security. With 5,000 in cash, a row of -1,200 leads back
            // to 6,200.
            working.cash[c] = FiguresSub64(working.cash[c], row.amount);
        }
    }
    cache.computedDays = wanted;
    // A security the walk did not undo to zero counts as held since the first calendar date.
    for (size_t i = 0; i < list.size(); ++i)
        if (open[i]) {
            list[i].periods[size_t(slot[i])].start = dates[0];
            ++list[i].periodCount;
        }
}

void PrepareDayStates(FigureStore& store, FigureMarket& quotes, const FigureMode& mode)
{
    const size_t n = store.TradingDates().size();
    if (n == 0)
        return;
    CModuleSync& m = ModuleSync();
    plat::CsLock lock(m.sync);
    for (const uint32_t user : store.FigureUsers()) {
        if (m.closing)
            break;
        JournalCache& cache = store.JournalCaches()[user];
        // Users with more than three computed days keep their states; the others start afresh.
        if (cache.computedDays > 3)
            continue;
        cache.days.assign(n, DayState{});
        cache.computedDays = 0;
        store.ReadJournal(user, nullptr);
        // The order matters: the day states index the security list and the journal rows, so both
        // must be current before the walk.
        store.BuildSecurityList(user);
        if (mode.prepareDays > 0) {
            // Takes the module lock a second time on the same thread, so that lock has to be
            // re-entrant.
            ComputeDayStates(store, quotes, mode, user, mode.prepareDays);
            // The walk cuts its count to the calendar's length; the full number is recorded here,
            // so with a shorter calendar the user still passes the test above when prepareDays
            // exceeds three.
            store.JournalCaches()[user].computedDays = mode.prepareDays;
        }
    }
}

// Entry d of prices belongs to trading date d, and the array needs room for dayCount entries or
// the whole calendar, whichever is less. The caller must fill it beforehand: entry 0 is never
// written, and the others are read before some of them are replaced.
void ComputeCostSeries(FigureStore& store, FigureMarket& quotes, const FigureMode& mode, uint32_t user, int16_t market,
    const char* code, float* prices, int dayCount)
{
    CModuleSync& m = ModuleSync();
    plat::CsLock lock(m.sync);
    const std::vector<int32_t>& dates = store.TradingDates();
    dayCount = std::min(dayCount, int(dates.size()));
    if (!prices || !code || dayCount <= 0)
        return;
    if (store.JournalCaches().find(user) == store.JournalCaches().end())
        store.ReadJournal(user, nullptr);
    const auto found = store.JournalCaches().find(user);
    if (found == store.JournalCaches().end())
        return;
    const std::vector<JournalRecord>& rows = found->second.rows;
    const int n = int(rows.size());
    char wantedCode[6] = {};
    // Reads at most six bytes, so the code may lack a terminator; a shorter one is padded with
    // zeros.
    std::memcpy(wantedCode, code, strnlen(code, 6));
    auto ofSecurity = [&](const JournalRecord& r) {
        return FiguresJournalMarket(r.kind) == market && SameTextNoCase(r.code, 6, wantedCode, 6);
    };
    FiguresDayCache closes(quotes);
    int32_t q = 0;
    int64_t cost = 0;
    int j = 0;
    int d = 0;
    if (!mode.costAtClose) {
        // The position begins with the first row of the security whose
        // quantity is positive, priced at its day's close; a day takes at
        // most one such row.
        for (; d < dayCount; ++d) {
            while (j < n && rows[size_t(j)].date <= uint32_t(dates[size_t(d)])) {
                const JournalRecord& r = rows[size_t(j++)];
                if (ofSecurity(r)) {
                    q = r.quantity;
                    cost = FiguresPriced(q, closes.Close(market, r.code, r.date));
                    break;
                }
            }
            // Leaves d on the opening day and j behind the opening row, so the loop below takes
            // that day's remaining rows without counting the opening one twice.
            if (q > 0)
                break;
        }
        // No opening row was found, so the prices stay as the caller gave them.
        if (d >= dayCount)
            return;
    }
    for (; d < dayCount; ++d) {
        // Forwards, a row dated between two trading days counts on the later one, unlike in
        // ComputeDayStates.
        for (; j < n && rows[size_t(j)].date <= uint32_t(dates[size_t(d)]); ++j) {
            const JournalRecord& r = rows[size_t(j)];
            if (!ofSecurity(r))
                continue;
            const BusinessCodeEntry& e = FiguresCode(r);
            if (!e.positionFlag || (mode.costAtClose && !e.tradeFlag))
                continue;
            q = FiguresAdd32(q, r.quantity);
            // A position sold out drops its cost, so a later purchase starts from zero.
            if (q < 1) {
                q = 0;
                cost = 0;
            } else if (mode.costAtClose) {
                // The whole position is priced anew at the close of the row's date, whatever was
                // paid.
                cost = FiguresPriced(q, closes.Close(market, r.code, r.date));
            } else if (!e.costNeutralFlag) {
                // Money paid out is negative, so subtracting raises the cost. 100 shares with a
                // cost of 1,000,000 and a purchase of 100 more for -1,200,000 give 2,200,000, and
                // 2,200,000 / (200 x 1000) = 11.0 per share.
                cost = FiguresSub64(cost, r.amount);
            }
        }
        // Day 0 has no day before it to carry a price over from.
        if (d > 0) {
            if (q > 0)
                prices[d] = float(double(cost) / (double(q) * 1000.0));
            // A day without a price takes the previous day's, so the series runs on at its last
            // cost after the position is sold out.
            if (prices[d] < 0.001f && prices[d - 1] > 0.001f)
                prices[d] = prices[d - 1];
        }
    }
}

} // namespace figures
