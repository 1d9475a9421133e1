// The generated market's answers to the market-data, ranking and
// extended-market requests, written from the reply layouts.

#include "tests/peers/quote_server/MarketHandlers.h"

#include "tests/peers/quote_server/MarketWire.h"
#include "tests/support/market_gen/HistoryGen.h"

#include "terminal/market/HistoryFile.h"
#include "terminal/market/PriceRules.h"

#include "shared/Blowfish.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace quotesrv {

namespace {

// Reads a little-endian 16-bit word from a request. A word that does not fit wholly in the string
// reads as 0, so the handlers can pick fields out of a short request without checking its length
// first; a count read that way becomes an empty list.
uint16_t R16(const std::string& s, size_t at)
{
    if (at + 2 > s.size())
        return 0;
    return static_cast<uint16_t>(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}
// Each half is bounds-checked on its own, so when only the low word is present the result is that
// word with a zero upper half.
uint32_t R32(const std::string& s, size_t at) { return R16(s, at) | uint32_t(R16(s, at + 2)) << 16; }
// A positive number that changes with the bytes of a list (FNV-1a).
int32_t ListVersion(const void* data, size_t n)
{
    // Multiplication wraps modulo 2^32, as FNV-1a needs, so the accumulator must stay an unsigned
    // 32-bit value.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ static_cast<const uint8_t*>(data)[i]) * 16777619u;
    // Clearing the top bit keeps the value non-negative as int32_t, and setting the lowest bit
    // keeps it from being 0. An empty list yields the masked start value, 18652613. Hashes that
    // differ only in those two bits give the same version.
    return static_cast<int32_t>(h & 0x7FFFFFFF) | 1;
}
// Takes a fixed-width text field of at most n bytes and cuts it at its first NUL. A field that
// fills its width has no NUL: find then gives npos and the whole field is kept. A field starting
// past the end of the request is empty.
std::string CText(const std::string& s, size_t at, size_t n)
{
    if (at >= s.size())
        return {};
    std::string t = s.substr(at, n);
    return t.substr(0, t.find('\0'));
}
// The length is bounded at 6 because a six-character code need not be followed by a terminator.
std::string CodeOf(const StockRecord& r) { return std::string(r.code, strnlen(r.code, 6)); }
bool IsIndex(const StockRecord& r) { return IsIndexCode(CodeOf(r).c_str(), r.market) != 0; }

} // namespace

// Linear search of one exchange's table. The result points into that table, so callers can turn it
// back into an index by subtraction, and it stays valid only while the table is not changed.
const StockRecord* MarketHandlers::Find(int market, const std::string& code) const
{
    // The market often comes straight from request bytes, so anything but the two known exchanges
    // is turned away before it reaches table().
    if (market != 0 && market != 1)
        return nullptr;
    for (const StockRecord& r : table(market))
        if (CodeOf(r) == code)
            return &r;
    return nullptr;
}

// Builds the quote from the stored one plus the server's clock, so the same secondsOfDay and index
// give the same figures wherever it is called. The ranking, the bars and the replies therefore
// agree with each other as long as the clock stands still.
QuoteSnapshot MarketHandlers::ExtQuoteAt(size_t index) const
{
    QuoteSnapshot s = index < m_market.extQuotes.size() ? m_market.extQuotes[index] : QuoteSnapshot{};
    // An index past the stored quotes, or a quote without a previous close, is based on 100, so
    // later divisions by prevClose have a positive base.
    const float base = s.prevClose > 0 ? s.prevClose : 100.0f;
    s.prevClose = base;
    // The price swings at most one percent around the base. Each index is shifted by 11 seconds,
    // so securities with the same base do not all move together.
    s.last = base * static_cast<float>(1 + 0.01 * std::sin((secondsOfDay + 11 * index) / 600.0));
    s.volume = static_cast<uint32_t>(secondsOfDay + index);
    // Every other security carries the 140-byte supplement.
    const uint32_t more = index % 2 ? 0u : 1u;
    // The flag lives in the first four bytes of newer2, and the item writer in AnswerExtMarket
    // reads it back from there to decide whether 140 more bytes follow. Even indexes have it set.
    std::memcpy(s.newer2, &more, 4);
    return s;
}

// Bars depend on the previous close and the trading days, not on the time of day. With a base of
// 100 the first bar opens at 100, closes at 100.5, and has high 101.5, low 99 and volume 1000; the
// opens repeat every seven bars.
std::vector<KLineBar> MarketHandlers::ExtDayBars(size_t index, int count) const
{
    std::vector<KLineBar> bars;
    const float base = ExtQuoteAt(index).prevClose;
    const auto days = marketgen::TradingDays(date, count);
    for (size_t i = 0; i < days.size(); ++i) {
        KLineBar b{};
        b.date = days[i];
        b.open = base + static_cast<float>(i % 7);
        b.close = b.open + 0.5f;
        b.high = b.close + 1;
        b.low = b.open - 1;
        b.volume = static_cast<uint32_t>(1000 + i);
        b.amount = static_cast<float>(b.volume) * b.close;
        bars.push_back(b);
    }
    return bars;
}

namespace {

// Marks a missing figure. The comparisons against it are exact, which works because the number is
// a whole one that both float and double hold without rounding; it must be passed on without
// arithmetic.
constexpr double kNoRankValue = 7654321;

// The figure of a column the ranked pages order by; kNoRankValue when none.
double RankValue(int column, const QuoteSnapshot& s)
{
    // Before the first trade the day's prices say nothing, so the columns built on them report no
    // value instead of 0, which would otherwise sort as a real price.
    const bool traded = s.last > 0.0001f;
    switch (column) {
    case 2: return s.prevClose;
    case 3: return traded ? s.open : kNoRankValue;
    case 4: return traded ? s.high : kNoRankValue;
    case 5: return traded ? s.low : kNoRankValue;
    case 6: return traded ? s.last : kNoRankValue;
    case 7: return s.bidPrice[0];
    case 8: return s.askPrice[0];
    case 9: return s.volume;
    case 10: return s.amount;
    // Both percentages need a previous close to divide by. With a previous close of 10 and a last
    // price of 10.5, column 14 gives 5.
    case 14: return traded && s.prevClose > 0.0001f ? (s.last - s.prevClose) / s.prevClose * 100 : kNoRankValue;
    case 15: return traded && s.prevClose > 0.0001f ? (s.high - s.low) / s.prevClose * 100 : kNoRankValue;
    // An unknown column gives everyone the same value, and since the sort is stable the members
    // then keep their table order.
    default: return 0;
    }
}

// Members of a category by exchange and code alone (the peer knows no kinds).
bool InRankCategory(int category, int exchange, const std::string& code, bool index)
{
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    auto starts = [&](const char* p) { return code.rfind(p, 0) == 0; };
    const bool a = exchange == 1 ? starts("60") : (starts("00") || starts("30"));
    const bool b = exchange == 1 ? starts("90") : starts("20");
    // Categories overlap: on exchange 0 the code 002001 belongs to 2, 6 and 12, provided it is no
    // index. Numbers not listed fall to the default, which takes everything except indexes from
    // both exchanges.
    switch (category) {
    case 0: return exchange == 1 && a && !index;
    case 1: return exchange == 1 && b && !index;
    case 2: return exchange == 0 && a && !index;
    case 3: return exchange == 0 && b && !index;
    case 6: return a && !index;
    case 7: return b && !index;
    case 11: return index;
    case 12: return exchange == 0 && starts("002") && !index;
    default: return !index;
    }
}

// Sorts members in place by a computed figure: order 1 is descending, 2 ascending, and any other
// value leaves the list as it is. Members with equal figures keep their earlier relative order, so
// consecutive pages of one ranking fit together.
template <class Key> void RankOrder(std::vector<Key>& members, int order, const std::function<double(const Key&)>& value)
{
    if (order != 1 && order != 2)
        return;
    // Each member's value once: a live quote walks its day to be made.
    std::vector<std::pair<double, Key>> keyed;
    keyed.reserve(members.size());
    for (const Key& m : members)
        keyed.emplace_back(value(m), m);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const std::pair<double, Key>& x, const std::pair<double, Key>& y) {
        const double vx = x.first, vy = y.first;
        const bool mx = vx == kNoRankValue, my = vy == kNoRankValue;
        // Members without a figure go last in both directions. Ascending, the values 3, none, 1
        // come out as 1, 3, none. Two members without a figure compare equal below, which keeps
        // the ordering consistent for the sort.
        if (mx != my)
            return my;
        return order == 1 ? vx > vy : vx < vy;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        members[i] = keyed[i].second;
}

} // namespace

// Returns pairs of exchange and index into that exchange's table. The whole category is collected
// and sorted before the page is cut, so a page depends on the ranking and not on table position.
std::vector<std::pair<int, int>> MarketHandlers::RankedPage(int category, int column, int order, int first,
                                                            int count) const
{
    std::vector<std::pair<int, int>> members;
    const int exchanges[2] = {0, 1};
    for (int e : exchanges) {
        const auto& t = table(e);
        // With rankedPages off the category only picks an exchange: 1 means exchange 1 and
        // everything else exchange 0, indexes included, in table order.
        for (size_t i = 0; i < t.size(); ++i)
            if (rankedPages ? InRankCategory(category, e, CodeOf(t[i]), IsIndex(t[i])) : e == (category == 1 ? 1 : 0))
                members.emplace_back(e, static_cast<int>(i));
    }
    if (!rankedPages)
        order = 0;
    // The key type is spelled out because a lambda cannot be deduced as a std::function parameter.
    RankOrder<std::pair<int, int>>(members, order, [&](const std::pair<int, int>& m) {
        return RankValue(column, QuoteAt(table(m.first)[static_cast<size_t>(m.second)], m.second));
    });
    // The start is clamped first because the limit for count is taken from it. With 30 members,
    // first 25 and count 10 give 5 entries; first 40 becomes 30 and gives an empty page.
    first = std::clamp(first, 0, static_cast<int>(members.size()));
    count = std::clamp(count, 0, static_cast<int>(members.size()) - first);
    return std::vector<std::pair<int, int>>(members.begin() + first, members.begin() + first + count);
}

// The counterpart of RankedPage for the extended market. Membership is simply an equal market
// number, and the result holds indexes into m_market.ext, which ExtQuoteAt takes as they are.
std::vector<size_t> MarketHandlers::RankedExtPage(int market, int column, int order, int first, int count) const
{
    std::vector<size_t> members;
    for (size_t i = 0; i < m_market.ext.size(); ++i)
        if (m_market.ext[i].market == market)
            members.push_back(i);
    if (!rankedPages)
        order = 0;
    RankOrder<size_t>(members, order, [&](const size_t& i) { return RankValue(column, ExtQuoteAt(i)); });
    // Negative arguments are raised to 0 before the conversion to size_t, where they would
    // otherwise turn into huge values.
    const size_t from = std::min<size_t>(static_cast<size_t>(std::max(first, 0)), members.size());
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max(count, 0)), members.size() - from);
    return std::vector<size_t>(members.begin() + static_cast<long>(from), members.begin() + static_cast<long>(from + n));
}

// Makes one quote per member of the category, works out nine figures from it, and then sorts nine
// separate lists of at most perList entries. A list can come out shorter, even empty, because
// members without that figure are left out; the caller has to fill the gaps.
std::vector<std::vector<std::pair<std::pair<int, int>, float>>> MarketHandlers::LiveRankings(int choice, int perList,
                                                                                              int minutes) const
{
    struct Row {
        std::pair<int, int> at;
        double values[9];
    };
    std::vector<Row> rows;
    const int second = TradeSecond();
    for (int e = 0; e < 2; ++e) {
        const auto& t = table(e);
        for (size_t i = 0; i < t.size(); ++i) {
            const StockRecord& r = t[i];
            const bool index = IsIndex(r);
            if (!InRankCategory(choice, e, CodeOf(r), index))
                continue;
            const QuoteSnapshot s = QuoteAt(r, static_cast<int>(i));
            Row row{{e, static_cast<int>(i)}, {}};
            // Every figure starts as missing, so a condition that fails below simply leaves the
            // security out of that one list.
            for (double& v : row.values)
                v = kNoRankValue;
            if (s.last > 0.0001f && s.prevClose > 0.0001f) {
                const double change = (s.last - s.prevClose) / s.prevClose * 100;
                row.values[0] = row.values[1] = change;
                row.values[2] = (s.high - s.low) / s.prevClose * 100;
                // The reference price lies the given number of minutes back, but not before second
                // 0. Early in the session the speed is therefore measured from the start of the
                // day: at second 120 with five minutes asked, it compares with second 0.
                const double before = PriceAtSecond(r, std::max(0, second - 60 * minutes));
                if (before > 0.0001)
                    row.values[3] = row.values[4] = (s.last - before) / before * 100;
                // A usual day's lots spread over 240 minutes give the normal pace. With 24000
                // daily lots that is 100 a minute; 9000 lots after 3600 seconds are 150 a minute,
                // so the figure is 1.5. Second 0 is excluded because the pace divides by the
                // elapsed time.
                const double base = ProfileOf(r).dailyLots / 240;
                if (!index && base > 0 && second > 0)
                    row.values[5] = s.volume / (second / 60.0) / base;
                // The order balance uses the first three book levels and runs from -100 to 100.
                // Bids of 300 against asks of 100 give 50. An empty book has no balance, which the
                // sum test below catches before the division.
                const double bids = s.bidVolume[0] + s.bidVolume[1] + s.bidVolume[2];
                const double asks = s.askVolume[0] + s.askVolume[1] + s.askVolume[2];
                if (!index && bids + asks > 0)
                    row.values[6] = row.values[7] = (bids - asks) * 100 / (bids + asks);
                row.values[8] = s.amount;
            }
            rows.push_back(row);
        }
    }
    // Values 0 and 1, 3 and 4, and 6 and 7 are the same figure ranked from both ends, so this
    // table alone makes the difference between a rising and a falling list.
    static const bool kDescending[9] = {true, false, true, true, false, true, true, false, true};
    std::vector<std::vector<std::pair<std::pair<int, int>, float>>> lists(9);
    for (int kind = 0; kind < 9; ++kind) {
        // The lists sort pointers into rows, which is possible because rows is complete by now;
        // adding to it from here on could leave the pointers dangling.
        std::vector<const Row*> order;
        for (const Row& r : rows)
            if (r.values[kind] != kNoRankValue)
                order.push_back(&r);
        std::stable_sort(order.begin(), order.end(), [&](const Row* a, const Row* b) {
            return kDescending[kind] ? a->values[kind] > b->values[kind] : a->values[kind] < b->values[kind];
        });
        for (size_t k = 0; k < order.size() && static_cast<int>(k) < perList; ++k)
            lists[static_cast<size_t>(kind)].push_back({order[k]->at, static_cast<float>(order[k]->values[kind])});
    }
    return lists;
}

// Writes each minute as differences: the price against the minute before, the average against the
// average before. Only the first average is told against its own price times 100. At scale 100, a
// price of 10.00 with an average of 10.005 starts with 1000 and 50.
void MarketHandlers::LiveMinutes(const StockRecord& stock, bool withExtra, wire::Writer& w) const
{
    // The day's minutes up to now from the security's walk: price, average
    // (in hundredths of the price unit) and lots; the minute in progress
    // as far as it went. Before the open one minute at the previous close.
    const double scale = wire::Scale(stock.priceDecimals);
    const int second = TradeSecond();
    // At least one minute is sent, so before the open the reply still holds a point, made of the
    // stored close and no lots.
    const int minutes = std::max(TradeMinutes(), 1);
    const DayPath& d = PathOf(stock);
    w.U16(static_cast<unsigned>(minutes)).U16(0);
    int64_t price = 0, average = 0;
    double lots = 0, amount = 0;
    for (int i = 0; i < minutes; ++i) {
        double p = stock.storedClose, n = 0;
        if (second > 0) {
            // Finished minutes take their stored price and lots; the one in progress takes the
            // price at this second and a proportional share of its lots. At second 90, minute 0 is
            // finished and minute 1 counts half its lots, rounded down.
            const bool current = second < 60 * (i + 1);
            p = current ? PriceAtSecond(stock, second) : d.price[i];
            n = current ? std::floor(double(d.lots[i]) * (second - 60 * i) / 60) : d.lots[i];
        }
        lots += n;
        amount += n * p;
        const int64_t pu = std::llround(p * scale);
        // The average is the amount over the lots so far. An index has no such average here, and
        // with no lots there is nothing to divide by, so both repeat the price.
        const int64_t a = std::llround((lots > 0 && !IsIndex(stock) ? amount / lots : p) * scale * 100);
        w.Var(pu - price).Var(i == 0 ? a - pu * 100 : a - average).Var(std::llround(n));
        if (withExtra)
            w.Var(0);
        // The rounded units are carried on, not the exact price, so that a reader adding up the
        // differences arrives at the same whole numbers and rounding errors cannot pile up.
        price = pu;
        average = a;
    }
}

void MarketHandlers::ListValues56(const StockRecord& r, int index, wire::Writer& w) const
{
    // The grid's rise speed (percent over the last five minutes, in
    // hundredths) and activity (the trades so far); the tests' market sends
    // its markers.
    if (!live) {
        // Markers derived from the table index, so a reader can tell which row a value belongs to.
        w.U16(static_cast<unsigned>(index % 500)).U16(static_cast<unsigned>(index));
        return;
    }
    const int second = TradeSecond();
    const double now = PriceAtSecond(r, second), before = PriceAtSecond(r, std::max(0, second - 300));
    // Without an opened session or a usable earlier price the speed is 0, where the rankings would
    // leave the security out.
    const double speed = second > 0 && before > 0.0001 ? (now - before) / before * 100 : 0;
    // The signed value travels in an unsigned word as two's complement: -1.25 percent is -125 and
    // goes out as 65411.
    w.U16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(speed * 100))));
    // The cap keeps the count within the positive range of a signed 16-bit word.
    w.U16(static_cast<unsigned>(std::min(second / kLiveTickSeconds, 32767)));
}

// Dispatches on the function word at the start of the request and builds the reply in a local
// writer. The tick-day handler gets the first look. For the requests handled here, reply is
// assigned and the request logged only after the switch; a case returning false drops whatever was
// written and leaves no entry in requests.
bool MarketHandlers::AnswerMarketData(const std::string& q, std::string* reply)
{
    if (AnswerTickDay(q, reply))
        return true;
    wire::Writer w;
    const uint16_t function = R16(q, 0);
    // The security most requests name: market word at 2, code at 4.
    const StockRecord* stock = Find(R16(q, 2), CText(q, 4, 6));
    // Works only for records that lie in the table itself, such as those from Find; a copy of a
    // record would give a meaningless index.
    auto indexOf = [&](const StockRecord* r) {
        return static_cast<int>(r - table(r->market).data());
    };
    auto item = [&](const StockRecord& r, bool newer) {
        wire::SnapshotItem(w, r.market, CodeOf(r), r.priceDecimals, IsIndex(r), QuoteAt(r, indexOf(&r)), true, newer);
    };
    // The day's price levels from the stored close up, a cent apart; the
    // first has no volume.
    auto levels = [&](const StockRecord& r) {
        // Prices go out in hundredths, or in thousandths for three or more decimals, each as the
        // difference from the level before. From a close of 10.00 the values are 1000, 1, 1 and so
        // on, or 10000, 10, 10 with three decimals. The last two figures of a level add up to its
        // volume.
        const bool two = r.priceDecimals < 3;
        int64_t units = 0;
        for (int i = 0; i < priceLevels; ++i) {
            const int64_t p = std::llround((r.storedClose + 0.01 * i) * (two ? 100 : 1000));
            w.Var(p - units).Var(100 * i).Var(60 * i).Var(40 * i);
            units = p;
        }
    };
    switch (function) {
    case 1311:
    case 1328:
        if (!stock)
            return false;
        item(*stock, function == 1328);
        break;
    case 1313:
    case 1329:
    case 1315:
    case 1342: {
        const bool list = function == 1315 || function == 1342;
        // Only 1342 has its list further back in the request, at 10. From there the layout is
        // shared: a count word, then 7 bytes per security, the market and six code characters.
        const size_t at = function == 1342 ? 10 : 2;
        // The stated count is limited to the entries that really fit in the request, so the loop
        // cannot index past its end.
        const int n = std::min<int>(R16(q, at), static_cast<int>((q.size() - at - 2) / 7));
        std::vector<const StockRecord*> found;
        // Unknown securities are dropped, so the count in the reply can be below the one asked
        // for. That is why the records are collected before the count is written.
        for (int i = 0; i < n; ++i)
            if (const StockRecord* r = Find(uint8_t(q[at + 2 + 7 * i]), CText(q, at + 3 + 7 * i, 6)))
                found.push_back(r);
        // A word the client does not read, then the count.
        w.U16(0).U16(static_cast<unsigned>(found.size()));
        for (const StockRecord* r : found) {
            item(*r, function == 1329);
            if (list) {
                const QuoteSnapshot s = QuoteAt(*r, indexOf(r));
                const double scale = wire::Scale(r->priceDecimals);
                w.U8(static_cast<unsigned>(indexOf(r) % 100));
                // The last price is rounded to whole price units before it serves as the base, so
                // that the three markers lie 0.01, 0.02 and 0.03 above the price as it is sent.
                for (int k = 1; k <= 3; ++k)
                    w.Price(std::round(s.last * scale) / scale + 0.01 * k, std::round(s.last * scale) / scale, scale);
                ListValues56(*r, indexOf(r), w);
            }
        }
        break;
    }
    case 1314:
    case 1316:
    case 1341: {
        // The arguments do not follow the byte order of the request: category at 2, column at 4,
        // first at 6, count at 8 and the sort order at 10.
        const auto page = RankedPage(R16(q, 2), R16(q, 4), R16(q, 10), R16(q, 6), R16(q, 8));
        w.U16(0).U16(static_cast<unsigned>(page.size()));
        for (const auto& [exchange, i] : page) {
            const StockRecord& r = table(exchange)[static_cast<size_t>(i)];
            item(r, false);
            const double scale = wire::Scale(r.priceDecimals);
            const double last = std::round(QuoteAt(r, i).last * scale) / scale;
            w.U8(static_cast<unsigned>(i % 100));
            for (int k = 1; k <= 3; ++k)
                w.Price(last + 0.01 * k, last, scale);
            ListValues56(r, i, w);
        }
        break;
    }
    case 1318: {
        // Level-2 quotes with the deep book, scrambled byte by byte.
        const int n = std::min<int>(R16(q, 2), static_cast<int>((q.size() - 4) / 11));
        std::vector<const StockRecord*> found;
        for (int i = 0; i < n; ++i)
            if (const StockRecord* r = Find(uint8_t(q[4 + 11 * i]), CText(q, 5 + 11 * i, 6)))
                found.push_back(r);
        w.U16(static_cast<unsigned>(found.size()));
        for (const StockRecord* r : found) {
            const QuoteSnapshot s = QuoteAt(*r, indexOf(r));
            const double scale = wire::Scale(r->priceDecimals);
            const double last = std::round(s.last * scale) / scale;
            w.Key(r->market, CodeOf(*r)).U16(s.itemTag).Var(std::llround(last * scale));
            for (float p : {s.prevClose, s.open, s.high, s.low})
                w.Price(p, last, scale);
            w.U32(0x01020304).Var(0).Var(s.volume).Var(s.curVolume).F32(s.amount).Var(0).Var(0).Var(0).Var(0);
            // Levels one to five come from the quote. The five after them are made up at 0.06 to
            // 0.10 from the last price, with volumes 10 to 14 and 20 to 24, so the two halves of
            // the book are easy to tell apart.
            for (int k = 0; k < 5; ++k)
                w.Price(s.bidPrice[k], last, scale).Price(s.askPrice[k], last, scale).Var(s.bidVolume[k]).Var(s.askVolume[k]);
            w.U16(0).U32(0).U32(0);
            for (int k = 0; k < 5; ++k)
                w.Price(last - 0.01 * (k + 6), last, scale).Price(last + 0.01 * (k + 6), last, scale).Var(k + 10).Var(k + 20);
            w.Price(last, last, scale).Price(last, last, scale).Var(1).Var(2);
        }
        // Runs over the finished reply, count included, so it has to come after the last write.
        // Applying the same XOR again restores the bytes.
        for (char& c : w.bytes)
            c = static_cast<char>(c ^ 0x5A);
        break;
    }
    case 4029: {
        // The stated count is again held to the 7-byte entries present after the four header
        // bytes.
        const int n = std::min<int>(R16(q, 2), static_cast<int>((q.size() - 4) / 7));
        std::vector<const StockRecord*> found;
        for (int i = 0; i < n; ++i)
            if (const StockRecord* r = Find(uint8_t(q[4 + 7 * i]), CText(q, 5 + 7 * i, 6)))
                found.push_back(r);
        w.U16(static_cast<unsigned>(found.size()));
        for (const StockRecord* r : found) {
            const QuoteSnapshot s = QuoteAt(*r, indexOf(r));
            const double scale = wire::Scale(r->priceDecimals);
            const double last = std::round(s.last * scale) / scale;
            w.Key(r->market, CodeOf(*r)).Var(std::llround(last * scale));
            w.Price(s.open, last, scale).Price(s.high, last, scale).Price(s.low, last, scale).Var(s.volume).F32(s.amount);
        }
        break;
    }
    case 1306: {
        if (!stock)
            return false;
        // The live form differs only in where the levels come from; count, quote and
        // difference-coded levels come in the same order in both.
        if (live) {
            // The levels the day's walk traded, at most the 800 a table holds.
            std::vector<PriceLevel> traded = LivePriceLevels(*stock);
            if (traded.size() > 800)
                traded.resize(800);
            w.U16(static_cast<unsigned>(traded.size()));
            item(*stock, false);
            int64_t units = 0;
            // Levels are told as differences in price units, starting from 0, so the first one
            // carries its full price.
            for (const PriceLevel& l : traded) {
                w.Var(l.units - units).Var(l.volume).Var(l.bought).Var(l.sold);
                units = l.units;
            }
            break;
        }
        w.U16(static_cast<unsigned>(priceLevels));
        item(*stock, false);
        levels(*stock);
        break;
    }
    case 4024: {
        // Date at 2, market word at 6, code at 8.
        const StockRecord* day = Find(R16(q, 6), CText(q, 8, 6));
        if (!day)
            return false;
        // The requested date is echoed in the reply; the levels themselves are the same for every
        // date.
        w.U16(static_cast<unsigned>(priceLevels)).I32(static_cast<int32_t>(R32(q, 2)));
        levels(*day);
        break;
    }
    case 1322:
        if (!stock)
            return false;
        // Five prices one whole currency unit apart, a byte, then three around twice the close.
        // These are absolute values, not differences.
        for (int k = 0; k < 5; ++k)
            w.Var(std::llround((stock->storedClose + k) * wire::Scale(stock->priceDecimals)));
        w.U8(7);
        for (int k = 0; k < 3; ++k)
            w.Var(std::llround((stock->storedClose * 2 + k) * wire::Scale(stock->priceDecimals)));
        break;
    case 4020:
    case 4036: {
        // The market is a single byte at 6 and the code follows at 7, unlike the requests that use
        // stock. A request too short for the code yields an empty one.
        const StockRecord* day = Find(uint8_t(q.size() > 6 ? q[6] : 0), CText(q, 7, 6));
        if (!day)
            return false;
        const double scale = wire::Scale(day->priceDecimals);
        // The head value is the day's previous close, the price the minutes move around.
        w.U16(240).F32(float(day->storedClose));
        int64_t price = 0, average = 0;
        for (int i = 0; i < 240; ++i) {
            const int64_t p = std::llround((day->storedClose + 0.01 * (i % 7)) * scale);
            // The average is the same in every minute, so after the first it is sent as 0. For a
            // close of 10.00 at scale 100 the first minute is price 1000 and average 100, since
            // 100100 less 1000 times 100 leaves 100.
            const int64_t a = std::llround((day->storedClose + 0.01) * scale * 100);
            w.Var(p - price).Var(i == 0 ? a - p * 100 : a - average).Var(50 + i);
            if (function == 4036)
                w.Var(0);
            price = p;
            average = a;
        }
        break;
    }
    case 1309:
    case 1326: {
        if (!stock)
            return false;
        // Minutes up to the server's clock.
        const double scale = wire::Scale(stock->priceDecimals);
        if (live) {
            LiveMinutes(*stock, function == 1326, w);
            break;
        }
        // Counts minutes from 9:30 and keeps the result between 1 and 240. At 10:00 the clock is
        // 36000 and the result 30; before the open it is 1.
        const int minutes = std::clamp((secondsOfDay - 9 * 3600 - 1800) / 60, 1, 240);
        w.U16(minutes).U16(0);
        int64_t price = 0, average = 0;
        for (int i = 0; i < minutes; ++i) {
            const int64_t p = std::llround((stock->storedClose + 0.01 * (i % 9)) * scale);
            const int64_t a = std::llround((stock->storedClose + 0.005 * (i % 5)) * scale * 100);
            // Same difference coding as in LiveMinutes, so one reader can take both forms.
            w.Var(p - price).Var(i == 0 ? a - p * 100 : a - average).Var(100 + i);
            if (function == 1326)
                w.Var(0);
            price = p;
            average = a;
        }
        break;
    }
    case 1307:
    case 1308: {
        // The minute pair series (bid and ask volumes, or advancing and
        // declining counts) and the value series, up to the server's clock.
        if (!stock)
            return false;
        const int minutes = live ? std::max(TradeMinutes(), 1) : std::clamp((secondsOfDay - 9 * 3600 - 1800) / 60, 1, 240);
        w.U16(static_cast<unsigned>(minutes));
        for (int i = 0; i < minutes; ++i) {
            // 1307 sends two numbers a minute and 1308 a single one running from -3 to 3. Neither
            // is difference-coded.
            if (function == 1307)
                w.Var(1000 + 10 * i).Var(800 + 5 * (i % 40));
            else
                w.Var(i % 7 - 3);
        }
        break;
    }
    case 1327:
    case 4037: {
        if (!stock)
            return false;
        const int first = R16(q, 10), count = std::min<int>(R16(q, 12), 2000);
        const bool two = stock->priceDecimals < 3;
        w.U16(count);
        int64_t units = 0;
        for (int i = 0; i < count; ++i) {
            // Price, volume and time depend on first + i and not on i alone, so overlapping pages
            // agree: entry 0 of a page starting at 10 equals entry 10 of the page starting at 0.
            // Only the price difference starts again from 0 in each reply.
            const int64_t p = std::llround((stock->storedClose + 0.01 * ((first + i) % 11)) * (two ? 100 : 1000));
            const int volume = 100 * (1 + (first + i) % 17);
            // The time is in minutes after midnight, 570 being 9:30, and starts over after 240
            // entries. An index reports its volume a hundred times larger.
            w.U16(static_cast<unsigned>(570 + (first + i) % 240)).Var(p - units).Var(IsIndex(*stock) ? volume * 100 : volume);
            w.Var(i % 3).U16(static_cast<unsigned>(i % 2));
            units = p;
        }
        break;
    }
    case 4013: {
        if (!stock)
            return false;
        const int count = std::min<int>(R16(q, 12), 500);
        const double scale = wire::Scale(stock->priceDecimals);
        w.U16(count);
        for (int i = 0; i < count; ++i) {
            // Each record rises by one price unit and is sent in full, with the five bids and asks
            // one unit apart on both sides of it.
            const int64_t p = std::llround(stock->storedClose * scale) + i;
            w.U16(static_cast<unsigned>(i + 1)).Var(p).Var(1000 + i);
            for (int k = 0; k < 5; ++k)
                w.Var(p - k - 1).Var(100 * (k + 1)).Var(p + k + 1).Var(200 * (k + 1));
            w.U16(7);
        }
        break;
    }
    case 1324:
    case 1325: {
        if (!stock)
            return false;
        // A positive klineCount overrides the requested number, and the limit of 800 applies only
        // to the requested one. The reply states the number of bars KLinePage returned, which need
        // not equal count.
        const int count = klineCount > 0 ? klineCount : std::min<int>(R16(q, 16), 800);
        const auto bars = KLinePage(*stock, R16(q, 10), R16(q, 12), R16(q, 14), count);
        w.U16(static_cast<unsigned>(bars.size()));
        wire::KLineItems(w, bars.data(), static_cast<int>(bars.size()), IsIndex(*stock), function == 1325);
        break;
    }
    case 4040: {
        if (!stock)
            return false;
        // The range is inclusive at both ends. Kinds 4 and 20 send day records, 0 sends
        // five-minute records, and any other kind gets a header with length 0.
        const uint32_t from = R32(q, 10), to = R32(q, 14);
        const uint16_t kind = R16(q, 18);
        std::vector<DayFileRecord> recs;
        if ((kind == 4 || kind == 20) && live) {
            // The history the K-lines tell, ending at the previous close.
            const double unit = GetDayPriceUnit(stock);
            for (const KLineBar& b : DayBars(*stock, 400)) {
                if (static_cast<uint32_t>(b.date) < from || static_cast<uint32_t>(b.date) > to)
                    continue;
                DayFileRecord d{};
                d.date = b.date;
                // File prices are whole multiples of the security's price unit, so they are
                // rounded to the nearest one; a plain cast could lose a unit to floating-point
                // error.
                d.open = static_cast<uint32_t>(std::lround(b.open / unit));
                d.high = static_cast<uint32_t>(std::lround(b.high / unit));
                d.low = static_cast<uint32_t>(std::lround(b.low / unit));
                d.close = static_cast<uint32_t>(std::lround(b.close / unit));
                d.amount = b.amount;
                d.volume = b.volume;
                d.rising = b.RisingCount();
                d.falling = b.FallingCount();
                recs.push_back(d);
            }
        } else if (kind == 4 || kind == 20)
            for (const DayFileRecord& d : marketgen::GenerateDayRecords(*stock, marketgen::TradingDays(date, 400), 11))
                if (static_cast<uint32_t>(d.date) >= from && static_cast<uint32_t>(d.date) <= to)
                    recs.push_back(d);
        // Kind 20 reuses the day records and overwrites two of their price fields, so this must
        // run after the records are filled and before they are written.
        if (kind == 20)
            // Extended records: the date, then figures of the day.
            for (DayFileRecord& d : recs) {
                d.open = d.volume / 100;
                d.high = d.close;
            }
        if (kind == 0) {
            std::vector<int32_t> days;
            for (int32_t d : marketgen::TradingDays(date, 25))
                if (static_cast<uint32_t>(d) >= from && static_cast<uint32_t>(d) <= to)
                    days.push_back(d);
            // As many whole days as one reply holds.
            if (days.size() > 20)
                days.erase(days.begin(), days.end() - 20);
            std::vector<Min5FileRecord> bars = marketgen::GenerateMin5Records(days, static_cast<uint32_t>(stock->position + 3));
            if (live) {
                // The five-minute bars the K-lines tell, of the days asked.
                bars.clear();
                // Five-minute bars carry only month and day, so the year is dropped from the
                // wanted days as well. That is unambiguous here, since the days come from a window
                // of 25 trading days.
                std::vector<uint32_t> wanted;
                for (int32_t d : days)
                    wanted.push_back(static_cast<uint32_t>(d % 10000));
                // Asks for 26 days of 48 bars, one day more than the window above, so bars of the
                // current day do not push out the oldest one wanted.
                for (const KLineBar& b : PeriodBars(*stock, 0, 1, 48 * 26)) {
                    if (std::find(wanted.begin(), wanted.end(), b.MonthDay()) == wanted.end())
                        continue;
                    bars.push_back({b.MonthDay(), b.Minute(), b.open, b.high, b.low, b.close, b.amount, b.volume, 0});
                }
            }
            // The header states bytes, not records. Records are copied straight from memory, so
            // the record type has to stay exactly 32 bytes long; the same holds for the day
            // records below.
            w.U16(kind).U32(static_cast<uint32_t>(bars.size() * 32));
            w.Raw(bars.data(), bars.size() * 32);
            break;
        }
        w.U16(kind).U32(static_cast<uint32_t>(recs.size() * 32));
        w.Raw(recs.data(), recs.size() * 32);
        break;
    }
    case 1205:
    case 1343: {
        const int asked = std::min<int>(uint8_t(q.size() > 3 ? q[function == 1205 ? 3 : 11] : 0), 20);
        // A server may send more entries than asked (rankingEntries).
        const int n = rankingEntries >= 0 ? std::min(rankingEntries, 60) : asked;
        // The period is kept as a member and outlives the request. The live branch below takes it
        // as minutes when it lies between 1 and 60 and uses 5 otherwise.
        if (function == 1343 && q.size() > 4)
            rankingPeriod = uint8_t(q[3]) | uint8_t(q[4]) << 8;
        if (live && rankings.empty()) {
            // Each list ranked by its own value over the market asked for.
            const int minutes = function == 1343 && rankingPeriod >= 1 && rankingPeriod <= 60 ? rankingPeriod : 5;
            const auto lists = LiveRankings(uint8_t(q.size() > 2 ? q[2] : 0), n, minutes);
            w.U8(static_cast<unsigned>(n));
            for (const auto& list : lists)
                for (int k = 0; k < n; ++k) {
                    // Each list must have exactly n entries, because the count is stated once for
                    // all nine; short lists are filled up.
                    if (k >= static_cast<int>(list.size())) {
                        w.Key(0, "").F32(7654321.0f).F32(7654321.0f); // no security: skipped
                        continue;
                    }
                    const auto [at, value] = list[static_cast<size_t>(k)];
                    const StockRecord& r = table(at.first)[static_cast<size_t>(at.second)];
                    const QuoteSnapshot s = QuoteAt(r, at.second);
                    // A security that has not traded yet is shown at its previous close instead of
                    // 0.
                    w.Key(r.market, CodeOf(r)).F32(s.last > 0.0001f ? s.last : s.prevClose).F32(value);
                }
            break;
        }
        w.U8(static_cast<unsigned>(n));
        for (int list = 0; list < 9; ++list)
            for (int k = 0; k < n; ++k) {
                // The entry comes from the configured rankings where they reach, then from the
                // exchange 0 table at the same position, and last from this placeholder code.
                std::pair<int, std::string> e{0, "000000"};
                if (list < static_cast<int>(rankings.size()) && k < static_cast<int>(rankings[list].size()))
                    e = rankings[list][k];
                else if (k < static_cast<int>(m_market.sz.size()))
                    e = {0, CodeOf(m_market.sz[static_cast<size_t>(k)])};
                // The integer form encodes list and position, so entry 3 of list 2 is 203 followed
                // by -3.
                if (!rankingFloats) {
                    w.Key(e.first, e.second).I32(list * 100 + k).I32(-k);
                    continue;
                }
                const StockRecord* rs = Find(e.first, e.second);
                const auto marked = [&](const std::vector<std::pair<int, int>>& v) {
                    return std::find(v.begin(), v.end(), std::make_pair(list, k)) != v.end();
                };
                // These are the same three lists that LiveRankings sorts ascending. With n of 20 a
                // rising list runs from 15 down to 0.75 and a falling one from -15 up to -0.75, so
                // each is already in its proper order.
                const bool falling = list == 1 || list == 4 || list == 7;
                // The missing-price mark wins over the real price; a code that is not in the
                // tables gets 0.
                const float price = marked(rankingNonePrice) ? 7654321.0f : rs ? rs->storedClose : 0.0f;
                const float value = marked(rankingNoneValue) ? 7654321.0f
                                                             : static_cast<float>(n - k) * (falling ? -0.75f : 0.75f);
                w.Key(e.first, e.second).F32(price).F32(value);
            }
        break;
    }
    case 4051: {
        w.U32(1).U32(2).U32(3).Text("人气", 21);
        // Eighty entries of 11 bytes, a security key and a four-byte number, fill the 880-byte
        // block exactly. Without this limit the padding length below would drop under zero and
        // wrap.
        const size_t per = std::min<size_t>(popularity.size(), 80);
        for (int list = 0; list < 4; ++list)
            w.U16(static_cast<unsigned>(per));
        // All four blocks have the same fixed size whatever the number of entries, so a reader
        // finds the second one without counting. Each is built in its own writer to know how much
        // padding it needs.
        for (int list = 0; list < 4; ++list) {
            wire::Writer l;
            for (size_t k = 0; k < per; ++k)
                l.Key(popularity[k].first, popularity[k].second).I32(static_cast<int32_t>(list * 1000 + k));
            w.bytes += l.bytes;
            w.Text("", 880 - l.bytes.size());
        }
        const std::string closing = "更新于收盘";
        // The length in front of the text is its size in bytes, not in characters.
        w.I32(static_cast<int32_t>(closing.size())).Raw(closing.data(), closing.size());
        break;
    }
    case 1360:
        if (!stock)
            return false;
        w.U16(stock->market).Text(CodeOf(*stock), 6).I32(4242);
        break;
    case 1361:
    case 1362: {
        if (!stock)
            return false;
        const int n = std::min<int>(R16(q, 14), 1000);
        w.U16(n).I32(77);
        int64_t units = 0;
        for (int i = 0; i < n; ++i) {
            // Prices are in thousandths whatever the security's decimals, and rise by one each
            // record, so every difference after the first is 1.
            const int64_t p = std::llround(stock->storedClose * 1000) + i;
            w.U16(static_cast<unsigned>(34200 / 60 + i)).Var(p - units).Var(100 + i).Var(i % 2);
            units = p;
        }
        // Covers the whole reply with its header and must therefore stay the last step.
        for (char& c : w.bytes)
            c = static_cast<char>(c ^ 0xA5);
        break;
    }
    case 1370:
    case 1371:
    case 1372:
    case 1373: {
        const size_t size = function == 1370 ? 280 : function == 1371 ? 320 : function == 1372 ? 200 : 624;
        // The fill is a running byte that starts from the function number: 1370 begins with 90 and
        // 1371 with 91. A misplaced field shows up as a shifted value, though the pattern repeats
        // after 256 bytes.
        for (size_t i = 0; i < size; ++i)
            w.U8(static_cast<unsigned>((i + function) & 0xFF));
        break;
    }
    case 4055: {
        const uint32_t start = R32(q, 2);
        std::vector<const std::string*> sent;
        for (size_t i = 0; i < bigOrders.size(); ++i) {
            // The stamp list may be shorter than the order list; orders without a stamp count as
            // second 0. With a start of 34200 they are left out, as is an order stamped exactly
            // 34200, since only later ones are sent.
            const int32_t at = i < bigOrderStamps.size() ? bigOrderStamps[i] : 0;
            // A start of 0 or all ones asks for everything.
            if (start == 0xFFFFFFFFu || start == 0 || at > static_cast<int32_t>(start))
                sent.push_back(&bigOrders[i]);
        }
        w.I32(static_cast<int32_t>(secondsOfDay)).I32(static_cast<int32_t>(sent.size()));
        for (const std::string* r : sent)
            w.Text(*r, 18);
        break;
    }
    default:
        return false;
    }
    requests.push_back(q);
    *reply = std::move(w.bytes);
    return true;
}

// Same course as AnswerMarketData: tick-day first, then a switch filling a local writer, with
// reply and log written at the end. The login in 9300 sets dsLoggedIn, and the quote, minute,
// ranking, broker and K-line requests return false until it is set; the information and code-table
// requests do not look at it.
bool MarketHandlers::AnswerExtMarket(const std::string& q, std::string* reply)
{
    if (AnswerTickDay(q, reply))
        return true;
    wire::Writer w;
    const uint16_t function = R16(q, 0);
    auto findExt = [&](int market, const std::string& code) -> int {
        // The code field is nine bytes and may lack a terminator, so it is copied with its fixed
        // width and then cut at the first NUL. The index found also selects the matching entry in
        // extQuotes.
        for (size_t i = 0; i < m_market.ext.size(); ++i)
            if (m_market.ext[i].market == market && CText(std::string(m_market.ext[i].code, 9), 0, 9) == code)
                return static_cast<int>(i);
        return -1;
    };
    auto item = [&](size_t i) {
        const ExtCodeRecord& r = m_market.ext[i];
        const QuoteSnapshot s = ExtQuoteAt(i);
        w.U8(r.market).Text(CText(std::string(r.code, 9), 0, 9), 9).Raw(&s, sizeof s);
        uint32_t more;
        // Reads the flag ExtQuoteAt stored. An item therefore varies in length, and a reader has
        // to look at the flag before it can find the next one.
        std::memcpy(&more, s.newer2, 4);
        if (more)
            for (int k = 0; k < 140; ++k)
                w.U8(static_cast<unsigned>(i + k));
    };
    switch (function) {
    case 9300: {
        // Two bytes of function number and 80 bytes of encrypted block; nothing is decrypted from
        // a shorter request.
        if (q.size() < 82)
            return false;
        std::string block = q.substr(2, 80);
        // Blowfish takes keys of at most 56 bytes, so a longer one is cut. The 80 bytes are ten
        // whole cipher blocks and need no padding.
        const CBlowfish bf(dsLoginKey.data(), static_cast<uint16_t>(std::min<size_t>(dsLoginKey.size(), 56)));
        bf.DecryptBuffer(block.data(), 80);
        const std::string user = CText(block, 0, 50);
        const std::string password = CText(block, 50, 20);
        // The name must end within its 50-byte field, as one filling it is refused. An empty
        // dsPassword accepts every password.
        const bool ok = block[70] == 1 && !user.empty() && user.size() < 50 && !refuseDsLogin &&
                        (dsPassword.empty() || password == dsPassword);
        // Stored on failure too, so a refused login ends an earlier successful one. The refusal is
        // still an answer: it is sent and logged like the others.
        dsLoggedIn = ok;
        if (!ok) {
            w.U8(0).U16(0).Text("用户校验失败", 60);
            break;
        }
        const int h = secondsOfDay / 3600, m = secondsOfDay / 60 % 60, s = secondsOfDay % 60;
        // The clock goes out as minute, hour, a zero byte and second: 34215 seconds are sent as
        // 30, 9, 0, 15.
        w.U8(1).Text("", 56).U8(m).U8(h).U8(0).U8(s).Text("", 82).Text("", 40).Text(dsHostText, 32);
        break;
    }
    case 9400: AnswerInfoList(719, w); break;
    case 9401: AnswerInfoSegment(q, w); break;
    case 9200: {
        // The 28-byte code-table header as dscode.dat keeps it (text,
        // versions of the code and time lists, their counts, a byte), then
        // the two counts again for the download. A list's version follows
        // its content, so another market is fetched anew.
        const auto codes = static_cast<unsigned>(m_market.ext.size());
        const auto times = static_cast<unsigned>(m_market.extTimes.size());
        w.Text("DSHEAD", 11)
            .I32(ListVersion(m_market.ext.data(), codes * sizeof(ExtCodeRecord)))
            .I32(ListVersion(m_market.extTimes.data(), times * sizeof(ExtMarketTimes)))
            .I32(static_cast<int32_t>(codes))
            .I32(static_cast<int32_t>(times))
            .U8(0);
        w.U16(codes).U16(times);
        break;
    }
    case 9202:
    case 9205: {
        const bool codes = function == 9205;
        const size_t total = codes ? m_market.ext.size() : m_market.extTimes.size();
        // The start is limited before the count, so that the subtraction cannot wrap. With 250
        // records, a start of 200 and 100 asked, 50 are sent; a start past the end gives an empty
        // list, not a refusal.
        const size_t first = std::min<size_t>(R32(q, 2), total);
        const size_t n = std::min<size_t>(R16(q, 6), total - first);
        w.U16(0).U16(0).U16(static_cast<unsigned>(n));
        for (size_t i = first; i < first + n; ++i) {
            if (codes)
                w.Raw(&m_market.ext[i], sizeof(ExtCodeRecord));
            else
                w.Raw(&m_market.extTimes[i], sizeof(ExtMarketTimes));
        }
        break;
    }
    case 9204:
        w.U16(static_cast<unsigned>(m_market.extMarkets.size()));
        for (const ExtMarketRecord& r : m_market.extMarkets)
            w.Raw(&r, sizeof r);
        break;
    case 9216: {
        if (!dsLoggedIn)
            return false;
        // The market is a single byte here, so the words after it lie at odd offsets: column 3,
        // first 5, count 7, order 9.
        const auto page = RankedExtPage(uint8_t(q.size() > 2 ? q[2] : 0), R16(q, 3), R16(q, 9), R16(q, 5), R16(q, 7));
        w.U16(static_cast<unsigned>(page.size()));
        for (size_t k : page)
            item(k);
        break;
    }
    case 9212:
    case 9213: {
        const int i = findExt(uint8_t(q.size() > 2 ? q[2] : 0), CText(q, 3, 9));
        if (i < 0 || !dsLoggedIn)
            return false;
        const QuoteSnapshot s = ExtQuoteAt(static_cast<size_t>(i));
        // The ten bytes of market and code are echoed from the request as they came, so the answer
        // names its security in the asker's own form.
        w.Raw(q.data() + 2, 10);
        if (function == 9212) {
            const int n = std::min<int>(R16(q, 16), 500);
            w.Text("", 4).U16(n);
            // Prices are whole thousandths and grow by one per entry, so the order of the entries
            // can be checked from the price alone.
            for (int t = 0; t < n; ++t)
                w.U16(570 + t).I32(static_cast<int32_t>(s.last * 1000) + t).I32(10 * t).I32(0).U16(0);
        } else {
            w.U16(120);
            for (int t = 0; t < 120; ++t)
                w.U16(570 + t).F32(s.last + t * 0.01f).F32(s.last).I32(t).Text("", 8).F32(0);
        }
        break;
    }
    case 9210: {
        const int i = findExt(uint8_t(q.size() > 2 ? q[2] : 0), CText(q, 3, 9));
        if (i < 0 || !dsLoggedIn)
            return false;
        item(static_cast<size_t>(i));
        break;
    }
    case 9211: {
        if (!dsLoggedIn)
            return false;
        // Entries are ten bytes, a market and a nine-byte code. As with the 7-byte lists, the
        // count is held to what the request contains, and unknown codes are left out of the reply.
        const int n = std::min<int>(R16(q, 2), static_cast<int>((q.size() - 4) / 10));
        std::vector<int> found;
        for (int k = 0; k < n; ++k) {
            const int i = findExt(uint8_t(q[4 + 10 * k]), CText(q, 5 + 10 * k, 9));
            if (i >= 0)
                found.push_back(i);
        }
        w.U16(static_cast<unsigned>(found.size()));
        for (int i : found)
            item(static_cast<size_t>(i));
        break;
    }
    case 9217: {
        const int i = findExt(uint8_t(q.size() > 2 ? q[2] : 0), CText(q, 3, 9));
        if (i < 0 || !dsLoggedIn)
            return false;
        const QuoteSnapshot s = ExtQuoteAt(static_cast<size_t>(i));
        w.Raw(q.data() + 2, 10).U16(static_cast<unsigned>(priceLevels));
        // Unlike the levels in AnswerMarketData these are absolute prices in thousandths: from
        // 100.00 they run 100000, 100010, 100020.
        for (int k = 0; k < priceLevels; ++k)
            w.I32(static_cast<int32_t>(std::llround((s.prevClose + 0.01 * k) * 1000))).I32(100 * k).I32(60 * k).I32(40 * k);
        break;
    }
    case 9218: {
        // Side at 2, count at 3, the security at 4.
        const int i = findExt(uint8_t(q.size() > 4 ? q[4] : 0), CText(q, 5, 9));
        if (i < 0 || !dsLoggedIn)
            return false;
        const size_t most = std::min<size_t>(brokerSeats.size(), uint8_t(q.size() > 3 ? q[3] : 0));
        w.Raw(q.data() + 4, 10).U8(uint8_t(q[2])).U8(static_cast<unsigned>(most));
        for (size_t k = 0; k < most; ++k) {
            // Both texts are first cut and then padded with zeros to their width, so every record
            // is 38 bytes. A text that fills its field has no terminator.
            std::string seat = brokerSeats[k].first.substr(0, 7), name = brokerSeats[k].second.substr(0, 31);
            seat.resize(7, '\0');
            name.resize(31, '\0');
            w.Raw(seat.data(), 7).Raw(name.data(), 31);
        }
        break;
    }
    case 9223: {
        // Date at 2, the security at 6.
        const int i = findExt(uint8_t(q.size() > 6 ? q[6] : 0), CText(q, 7, 9));
        if (i < 0 || !dsLoggedIn)
            return false;
        const QuoteSnapshot s = ExtQuoteAt(static_cast<size_t>(i));
        w.Raw(q.data() + 6, 10).Text("", 4).F32(s.prevClose).U16(static_cast<unsigned>(dsHistMinutes));
        // The records have the same 26-byte layout as in 9213, but the time word stays 0, so the
        // position in the list is what tells the minute.
        for (int t = 0; t < dsHistMinutes; ++t)
            w.U16(0).F32(s.prevClose + 0.01f * (t % 9)).F32(s.prevClose).I32(100 + t).Text("", 8).F32(0);
        break;
    }
    case 9215: {
        const int i = findExt(uint8_t(q.size() > 2 ? q[2] : 0), CText(q, 3, 9));
        if (i < 0 || !dsLoggedIn)
            return false;
        // The start is a 32-bit value at 16, which moves the count to 20; at most 400 bars are
        // asked for. They are copied as they lie in memory, so the layout of KLineBar is the wire
        // format.
        const auto bars = ExtKLinePage(static_cast<size_t>(i), R16(q, 12), R16(q, 14), static_cast<int>(R32(q, 16)),
                                       std::min<int>(R16(q, 20), 400));
        w.Raw(q.data() + 2, 10).Text("", 8).U16(static_cast<unsigned>(bars.size()));
        w.Raw(bars.data(), bars.size() * sizeof(KLineBar));
        break;
    }
    default:
        return false;
    }
    // Reached only by requests that got an answer here; the cases returning false above leave no
    // entry.
    requests.push_back(q);
    *reply = std::move(w.bytes);
    return true;
}

} // namespace quotesrv
