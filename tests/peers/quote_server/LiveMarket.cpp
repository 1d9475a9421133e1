// The live market of scripts/run: one clock in the market's time zone, a
// walk through each security's trading day from its previous close, and the
// history, base data and texts that join it. Everything is a function of the
// security, the trading day and the second traded, so every reply of a
// moment tells the same market.

#include "tests/peers/quote_server/MarketHandlers.h"

#include "tests/peers/quote_server/MarketWire.h"
#include "tests/support/market_gen/HistoryGen.h"
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/market/PriceRules.h"
#include "terminal/market/TradeClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace quotesrv {

namespace {

// Seconds since midnight in the market's zone; 09:30 is 34200. The two sessions last 7200 seconds
// each, hence the 7200 and 14400 in TradeSecond.
constexpr int kOpenSecond = 9 * 3600 + 30 * 60;
constexpr int kMorningClose = 11 * 3600 + 30 * 60;
constexpr int kAfternoonOpen = 13 * 3600;
constexpr int kAfternoonClose = 15 * 3600;
constexpr int kDayStart = 9 * 3600 + 15 * 60; // the trading day begins with the opening call
constexpr int kMarketZoneSeconds = 8 * 3600;  // UTC+8 all year

// The mixing steps of SplitMix64: nearby inputs give unrelated outputs, and the same input gives
// the same output on every run.
uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A reproducible stream of numbers for one key.
class Stream {
public:
    // The order of draws is part of the result: a draw added in the middle changes the later
    // numbers of the same key.
    explicit Stream(uint64_t key) : m_state(Mix(key)) {}
    uint64_t Next() { return m_state = Mix(m_state); }
    // The shift leaves 53 bits, as many as a double holds exactly, and the factor is 2 to the
    // power -53, so 1 is not reached.
    double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); } // [0, 1)
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    // Spreads evenly in the logarithm, so both bounds must be positive. From 8 to 90, half of the
    // draws fall below about 27.
    double LogRange(double lo, double hi) { return std::exp(Range(std::log(lo), std::log(hi))); }
    double Normal()
    {
        // Box-Muller takes the logarithm of u, so u is kept above zero; the floor also limits the
        // result to about 7.4 either way.
        const double u = std::max(Unit(), 1e-12), v = Unit();
        return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

private:
    uint64_t m_state;
};

std::string CodeOf(const StockRecord& r) { return std::string(r.code, strnlen(r.code, 6)); }
bool IsIndex(const StockRecord& r) { return IsIndexCode(CodeOf(r).c_str(), r.market) != 0; }
// The salt separates the uses of one security: 17 draws the profile, 23 the finance figures, 31
// the capital changes. Salts built from the date change with the day or the second.
uint64_t KeyOf(const StockRecord& r, uint64_t salt)
{
    return (uint64_t(r.market) << 40) ^ (uint64_t(std::strtoul(r.code, nullptr, 10)) << 8) ^ (salt * 0x100000001ull);
}
double Tick(const StockRecord& r) { return 1.0 / wire::Scale(r.priceDecimals); }
double RoundTo(double v, double tick) { return std::round(v / tick) * tick; }
// A stored close of zero or less counts as 10, so that a security without one still gets a walk.
double PrevClose(const StockRecord& r)
{
    const double close = r.storedClose > 0 ? r.storedClose : 10;
    return RoundTo(close, Tick(r));
}
// Adding 7 before the last modulo keeps days before 1970 in range: -1 gives 3, a Wednesday.
int Weekday(int64_t days) { return int(((days % 7) + 7 + 4) % 7); } // 0 Sunday; 1970-01-01 was a Thursday

// Minute of the day at which a bar ending t trading minutes into the day ends.
int EndMinuteOfDay(int t) { return t <= 120 ? 570 + t : 780 + (t - 120); }

} // namespace

// Sets the clock fields the other methods read, so it has to run before they answer for a new
// moment. From 09:15 on a weekday the trading day is that day; otherwise it is the weekday before,
// taken as complete. Monday 08:00 gives Friday's date with dayClosed set, while calendarDate stays
// Monday.
void MarketHandlers::FollowClock(std::time_t now)
{
    const int64_t local = int64_t(now) + kMarketZoneSeconds;
    // Integer division rounds toward zero, so times before 1970 need the subtraction: -1 gives day
    // -1 and second 86399.
    int64_t day = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    secondsOfDay = int(local - day * 86400);
    calendarDate = CivilFromDays(day);
    const int weekday = Weekday(day);
    const bool today = weekday >= 1 && weekday <= 5 && secondsOfDay >= kDayStart;
    // Steps back at least once, since a weekday before 09:15 must not count as its own trading
    // day.
    if (!today)
        do
            --day;
        while (Weekday(day) == 0 || Weekday(day) == 6);
    date = CivilFromDays(day);
    dayClosed = !today;
}

// The seconds to add to now to reach 09:29:30, half a minute before the open, on the same day or,
// at a weekend, on the Friday before. At 20:00 on a Wednesday that is 34170 - 72000 = -37830.
std::time_t MarketHandlers::SessionShift(std::time_t now)
{
    const int64_t local = int64_t(now) + kMarketZoneSeconds;
    int64_t day = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    while (Weekday(day) == 0 || Weekday(day) == 6)
        --day;
    return static_cast<std::time_t>(day * 86400 + kOpenSecond - 30 - local);
}

// Seconds traded so far, 0 to 14400, with the midday break left out: 13:00:10 gives 7210. Callers
// take 0 as the sign that today has no trades yet.
int MarketHandlers::TradeSecond() const
{
    if (dayClosed)
        return 14400;
    const int s = secondsOfDay;
    if (s < kOpenSecond)
        return 0;
    if (s < kMorningClose)
        return s - kOpenSecond;
    if (s < kAfternoonOpen)
        return 7200;
    if (s < kAfternoonClose)
        return 7200 + s - kAfternoonOpen;
    return 14400;
}

// Counts the running minute as a whole one, so 09:30:59 gives 1, and so does the time before the
// open.
int MarketHandlers::TradeMinutes() const
{
    if (dayClosed || secondsOfDay >= kAfternoonClose)
        return 240;
    // TradeSecond stands at 7200 during the break, which the last line would count as minute 121.
    if (secondsOfDay >= kMorningClose && secondsOfDay < kAfternoonOpen)
        return 120;
    return std::min(240, TradeSecond() / 60 + 1);
}

// Nothing is stored: each call repeats the same draws from the security's key. An index gets only
// its daily lots and leaves the other fields at their defaults.
MarketHandlers::Profile MarketHandlers::ProfileOf(const StockRecord& r) const
{
    Stream g(KeyOf(r, 17));
    Profile p;
    const double price = PrevClose(r);
    if (IsIndex(r)) {
        p.dailyLots = r.market == 1 ? 2.6e7 : 3.1e7;
        return p;
    }
    p.totalShares = float(std::round(g.LogRange(8000, 300000)));
    p.tradableShares = float(std::round(p.totalShares * g.Range(0.35, 1.0)));
    // Shares are in units of 10,000, which is 100 lots each: 20000 units at a turnover of 1% make
    // 20000 * 100 * 0.01 = 20000 lots a day.
    p.dailyLots = double(p.tradableShares) * 100 * g.LogRange(0.004, 0.05);
    // About 8% of the shares show a loss; the others get a price of 8 to 90 times the earnings.
    p.earningsPerShare = g.Unit() < 0.08 ? -price / 60 : price / g.LogRange(8, 90);
    p.bookPerShare = price / g.LogRange(0.8, 8);
    p.region = 1 + int(g.Next() % 31);
    p.industry = 1 + int(g.Next() % 51);
    p.listingDate = 19910101 + 10000 * int(g.Next() % 34) + 100 * int(g.Next() % 12) + int(g.Next() % 28);
    // About one share in twelve came to the market within the last year
    // (one to eleven months before the trading day), so that the new
    // shares' block has members.
    if (g.Next() % 12 == 0) {
        const int back = 1 + int(g.Next() % 11);
        int y = date / 10000, m = date / 100 % 100 - back;
        // On 20240315, five months back gives month -2, which becomes month 10 of 2023, so the
        // date is 20231015. The day is capped at 28 because every month has one.
        if (m < 1) {
            m += 12;
            --y;
        }
        p.listingDate = y * 10000 + m * 100 + std::min(date % 100, 28);
    }
    return p;
}

// Returns 136 bytes: the tradable shares, then 132 bytes of the record from offset 80. The offset
// rests on the layout of StockRecord, and InfoSections unpacks with the same numbers, so the two
// must change together.
std::string MarketHandlers::BaseDataEntry(const StockRecord& r) const
{
    const Profile p = ProfileOf(r);
    StockRecord b{};
    b.tradableShares = p.tradableShares;
    b.region = static_cast<int16_t>(p.region);
    b.industry = static_cast<int16_t>(p.industry);
    b.listingDate = p.listingDate;
    if (!IsIndex(r)) {
        // The last quarterly report before the trading day.
        const int y = date / 10000, m = date / 100 % 100;
        if (m >= 11) {
            b.financeDate = y * 10000 + 930;
            b.reportMonths = 9;
        } else if (m >= 8) {
            b.financeDate = y * 10000 + 630;
            b.reportMonths = 6;
        } else if (m >= 5) {
            b.financeDate = y * 10000 + 331;
            b.reportMonths = 3;
        } else {
            // Until April the newest report is last year's, the one case that steps the year back:
            // 20240315 gives 20231231.
            b.financeDate = (y - 1) * 10000 + 1231;
            b.reportMonths = 12;
        }
        Stream g(KeyOf(r, 23));
        float* f = b.finance;
        const double total = p.totalShares, held = p.totalShares - p.tradableShares;
        const double net = p.bookPerShare * total;
        // Debt is assets less equity, so the balance adds up whatever is drawn. Likewise the parts
        // of the held shares and of the debt below each sum to 1.
        const double assets = net * g.Range(1.6, 4.0), debt = assets - net;
        // Yearly earnings are cut to the months reported: 0.6 a share on 20000 units over 6 months
        // is 6000, in units of 10,000 yuan.
        const double profit = p.earningsPerShare * total * b.reportMonths / 12;
        // The absolute value keeps sales positive for a company with a loss.
        const double sales = std::fabs(profit) * g.Range(5, 12) + assets * 0.15;
        f[FIN_ZGB] = float(total);
        f[FIN_GJG] = float(held * 0.6);
        f[FIN_FQRFRG] = float(held * 0.1);
        f[FIN_FRG] = float(held * 0.3);
        f[FIN_ZZC] = float(assets);
        f[FIN_LDZC] = float(assets * 0.45);
        f[FIN_GDZC] = float(assets * 0.3);
        f[FIN_WXZC] = float(assets * 0.04);
        f[FIN_CQTZ] = float(assets * 0.08);
        f[FIN_LDFZ] = float(debt * 0.7);
        f[FIN_CQFZ] = float(debt * 0.3);
        f[FIN_ZBGJJ] = float(net * 0.3);
        f[FIN_JZC] = float(net);
        f[FIN_ZYSY] = float(sales);
        f[FIN_ZYLY] = float(sales * 0.22);
        f[FIN_QTLY] = float(sales * 0.12);
        f[FIN_YYLY] = float(profit * 1.25);
        f[FIN_TZSY] = float(profit * 0.08);
        f[FIN_BTSY] = float(profit * 1.1);
        f[FIN_YYWSZ] = float(profit * 0.4);
        f[FIN_SNSYTZ] = float(assets * 0.45 * 0.25);
        f[FIN_LYZE] = float(profit * 1.3);
        f[FIN_SHLY] = float(profit * 1.02);
        f[FIN_JLY] = float(profit);
        f[FIN_WFPLY] = float(net * 0.2);
        f[FIN_TZMGJZ] = float(p.bookPerShare);
    }
    std::string out(reinterpret_cast<const char*>(&b.tradableShares), 4);
    out.append(reinterpret_cast<const char*>(&b) + 80, 132);
    return out;
}

// The whole day's path is drawn at the first request and kept until the trading date changes, so
// later seconds only uncover more of it. The change clears the map, so a reference must not be
// held across it. Although const, this writes to the cache, so callers on several threads need one
// common lock.
const MarketHandlers::DayPath& MarketHandlers::PathOf(const StockRecord& r) const
{
    if (m_pathDate != date) {
        m_paths.clear();
        m_pathDate = date;
    }
    const std::pair<int, int> key{r.market, int(std::strtol(r.code, nullptr, 10))};
    const auto found = m_paths.find(key);
    if (found != m_paths.end())
        return found->second;
    DayPath& d = m_paths[key];
    Stream g(KeyOf(r, uint64_t(date)));
    const double prev = PrevClose(r), tick = Tick(r);
    const bool index = IsIndex(r);
    const double sigma = index ? 0.0006 : g.Range(0.0008, 0.0022);
    // Divided over 240 minutes: a share's trend over the whole day has a standard deviation of
    // 1.5%.
    const double drift = g.Normal() * (index ? 0.006 : 0.015) / 240;
    // One tick inside the 10% band: a previous close of 10.00 with ticks of 0.01 keeps the walk
    // between 9.01 and 10.99.
    const double lo = prev * 0.9 + tick, hi = prev * 1.1 - tick;
    double price = std::clamp(prev * (1 + g.Normal() * 0.004), lo, hi);
    d.open = float(RoundTo(price, tick));
    const double perMinute = ProfileOf(r).dailyLots / 240;
    for (int i = 0; i < 240; ++i) {
        price = std::clamp(price * std::exp(drift + sigma * g.Normal()), lo, hi);
        // Only the stored price is rounded. Carrying the rounded one on would swallow moves
        // smaller than half a tick.
        d.price[i] = float(RoundTo(price, tick));
        // Busy at the open, after the break and towards the close; the
        // shape's mean is about 1, so a day trades its usual lots.
        const double shape = (0.55 + 1.2 * std::exp(-i / 20.0) + 0.6 * std::exp(-(239 - i) / 15.0) +
                              0.4 * std::exp(-std::abs(i - 120) / 8.0)) /
                             0.715;
        // Over the day the shape's terms average about 0.55, 0.10, 0.04 and 0.03, near the divisor
        // 0.715; the first minute gets some 2.4 times the mean. The random factor averages 1, and
        // the floor gives each minute at least one lot.
        d.lots[i] = uint32_t(std::max(1.0, perMinute * shape * g.Range(0.4, 1.6)));
    }
    return d;
}

// Moves in a straight line between the prices of neighbouring minutes: second 90 has m = 1 and
// lies half way from price[0] to price[1].
float MarketHandlers::PriceAtSecond(const StockRecord& r, int second) const
{
    const DayPath& d = PathOf(r);
    if (second <= 0)
        return d.open;
    if (second >= 14400)
        return d.price[239];
    const int m = (second - 1) / 60;
    const double from = m == 0 ? d.open : d.price[m - 1], to = d.price[m];
    const double part = double(second - m * 60) / 60;
    // A tick either way every few seconds on the way.
    const double tick = Tick(r);
    Stream g(KeyOf(r, uint64_t(date) * 100000 + uint64_t(second / 3)));
    // No wiggle on a full minute, so that the price there is the one the minute's bar closes at.
    const double wiggle = second % 60 == 0 ? 0 : double(int(g.Next() % 3) - 1) * tick;
    const double prev = PrevClose(r);
    return float(std::clamp(RoundTo(from + (to - from) * part + wiggle, tick), prev * 0.9, prev * 1.1));
}

// With nothing traded yet, only the tag, the previous close and the five levels are filled; the
// other prices and the volumes traded stay zero.
QuoteSnapshot MarketHandlers::LiveQuoteAt(const StockRecord& r, int index) const
{
    const DayPath& d = PathOf(r);
    const int second = TradeSecond();
    const double prev = PrevClose(r), tick = Tick(r);
    const bool isIndex = IsIndex(r);
    QuoteSnapshot s{};
    s.itemTag = static_cast<uint16_t>(index);
    s.prevClose = float(prev);
    double last = prev;
    if (second > 0) {
        last = PriceAtSecond(r, second);
        s.open = d.open;
        double high = std::max<double>(d.open, last), low = std::min<double>(d.open, last);
        double lots = 0, amount = 0;
        // Finished minutes plus the running one, the same pieces JoinMinuteBars adds up, so that
        // quote and bars agree.
        const int whole = second / 60;
        for (int i = 0; i < whole; ++i) {
            high = std::max<double>(high, d.price[i]);
            low = std::min<double>(low, d.price[i]);
            lots += d.lots[i];
            amount += double(d.lots[i]) * d.price[i];
        }
        // At the close whole is 240 and no running minute is left, so reading the path there would
        // pass its end.
        if (whole < 240) {
            // Whole lots: the average (amount over volume) stays the price.
            const double part = double(d.LotsBy(whole, second % 60));
            lots += part;
            amount += part * last;
        }
        s.last = float(last);
        s.high = float(high);
        s.low = float(low);
        s.volume = static_cast<uint32_t>(lots);
        // An index's amount is the market's, at an average share price.
        s.amount = float(isIndex ? lots * 100 * 15 : amount * 100);
        // amount is still price times lots here, so the factor 100 stays out. The volume test
        // avoids a division by zero lots.
        s.average = float(s.volume > 0 && !isIndex ? amount / lots : last);
        Stream g(KeyOf(r, uint64_t(date) * 100000 + uint64_t(second / 3) + 7));
        s.curVolume = static_cast<uint32_t>(1 + g.Next() % std::max<uint64_t>(2, d.lots[std::min(whole, 239)] / 8));
    }
    Stream g(KeyOf(r, uint64_t(date) * 100000 + uint64_t(second / 3) + 13));
    const bool atAsk = g.Next() % 2 == 0;
    // The last trade stands at the ask or at the bid: for 10.00 and a tick of 0.01 the best pair
    // is 9.99 and 10.00, or 10.00 and 10.01.
    const double bid1 = atAsk ? last - tick : last, ask1 = atAsk ? last : last + tick;
    const double depth = std::max(5.0, ProfileOf(r).dailyLots / 2000);
    for (int k = 0; k < 5; ++k) {
        // Bids of a very low price stop at one tick and do not reach zero.
        s.bidPrice[k] = float(std::max(tick, bid1 - tick * k));
        s.askPrice[k] = float(ask1 + tick * k);
        s.bidVolume[k] = static_cast<int32_t>(depth * g.Range(0.2, 2.0));
        s.askVolume[k] = static_cast<int32_t>(depth * g.Range(0.2, 2.0));
    }
    if (isIndex)
        for (int k = 0; k < 5; ++k) {
            // For an index the levels just made are overwritten with fixed figures that follow no
            // price.
            s.bidPrice[k] = 10000.0f * (k + 1);
            s.askPrice[k] = k == 2 ? 1.5f : 20000.0f * (k + 1);
            s.bidVolume[k] = s.askVolume[k] = 0;
        }
    return s;
}

// Three events, oldest first, 520 to 719, 250 to 369 and 40 to 99 trading days back; only the
// middle one has bonus shares. JoinDayBars reads them from the end and depends on this order.
std::vector<CapitalChangeRecord> MarketHandlers::LiveCapitalChanges(const StockRecord& r) const
{
    std::vector<CapitalChangeRecord> out;
    if (IsIndex(r))
        return out;
    Stream g(KeyOf(r, 31));
    const int back[3] = {520 + int(g.Next() % 200), 250 + int(g.Next() % 120), 40 + int(g.Next() % 60)};
    // One day more than the farthest step back, so that this step lands on index 0.
    const std::vector<int32_t> days = marketgen::TradingDays(date, back[0] + 1);
    for (int i = 0; i < 3; ++i) {
        CapitalChangeRecord c{};
        c.market = r.market;
        std::memcpy(c.code, r.code, 6);
        c.date = days[days.size() - 1 - size_t(back[i])];
        c.category = 1;
        c.value1 = float(std::round(g.Range(0.5, 3.0) * 10) / 10); // cash per 10 shares
        if (i == 1)
            c.value3 = float(2 + g.Next() % 9); // bonus shares per 10
        out.push_back(c);
    }
    return out;
}

// Makes generated day bars lead up to the live quote: they are scaled so that the last close
// equals the previous close, stepped at each ex-rights day, and followed by today's bar once
// trading has begun.
void MarketHandlers::JoinDayBars(const StockRecord& r, std::vector<KLineBar>& bars) const
{
    // A generated bar for the trading day would otherwise stand beside the live one added at the
    // end.
    if (!bars.empty() && bars.back().date >= date)
        bars.pop_back();
    const double prev = PrevClose(r), tick = Tick(r);
    const Profile p = ProfileOf(r);
    if (!bars.empty()) {
        const double scale = prev / std::max(0.01, double(bars.back().close));
        const std::vector<CapitalChangeRecord> events = LiveCapitalChanges(r);
        // From the newest back: before each ex-rights day the prices stand
        // where the day's adjustment takes them from.
        double factor = 1;
        size_t next = events.size();
        for (size_t i = bars.size(); i-- > 0;) {
            KLineBar& b = bars[i];
            // An event touches only bars older than its date. Factors compound, since after
            // already holds those of the newer events.
            while (next > 0 && events[next - 1].date > b.date) {
                const CapitalChangeRecord& e = events[--next];
                const double after = double(b.close) * scale * factor;
                // With 10.00 after, 2.0 cash and 5 bonus shares per 10, the price before is 10.00
                // * 1.5 + 0.2 = 15.20.
                const double before = after * (1 + e.value3 / 10 + e.value4 / 10) + e.value1 / 10 - e.value2 * e.value4 / 10;
                factor = before / (double(b.close) * scale);
            }
            const double f = scale * factor;
            b.open = float(RoundTo(b.open * f, tick));
            b.high = float(RoundTo(b.high * f, tick));
            b.low = float(RoundTo(b.low * f, tick));
            b.close = float(RoundTo(b.close * f, tick));
            b.high = std::max({b.high, b.open, b.close});
            b.low = std::min({b.low, b.open, b.close});
            // The day's volume in shares (an index's in lots), of the scale
            // of today's.
            const double lots = p.dailyLots * (0.45 + double(b.volume % 1000) / 1000);
            // The cap keeps the share count within 32 bits, where the cast is defined.
            b.volume = static_cast<uint32_t>(std::min(IsIndex(r) ? lots : lots * 100, 2.0e9));
            const double mean = (double(b.open) + b.high + b.low + b.close) / 4;
            b.amount = float(IsIndex(r) ? lots * 100 * 15 : lots * 100 * mean);
        }
    }
    // Before the first traded second the quote's prices are zero and would make a false bar.
    if (TradeSecond() > 0) {
        const QuoteSnapshot q = LiveQuoteAt(r, 0);
        KLineBar t{};
        t.date = date;
        t.open = q.open;
        t.high = q.high;
        t.low = q.low;
        t.close = q.last;
        t.volume = static_cast<uint32_t>(std::min(double(q.volume) * (IsIndex(r) ? 1 : 100), 2.0e9));
        t.amount = q.amount;
        if (IsIndex(r) && !bars.empty())
            t.extra = bars.back().extra;
        bars.push_back(t);
    }
}

// The minute counterpart of JoinDayBars, without ex-rights steps. Today's bars are built from the
// same path as the quote, so the last one closes at the quote's last price.
void MarketHandlers::JoinMinuteBars(const StockRecord& r, std::vector<KLineBar>& bars, int length) const
{
    // The low 16 bits of a minute bar's date hold month and day, 315 for 15 March, and the high
    // bits the minute of the day. There is no year, but the loop stops at the first bar of another
    // day, so the same day of an earlier year stays.
    const uint32_t today = uint32_t(date % 10000);
    while (!bars.empty() && (uint32_t(bars.back().date) & 0xFFFF) == today)
        bars.pop_back();
    const double prev = PrevClose(r), tick = Tick(r);
    const double perMinute = ProfileOf(r).dailyLots / 240;
    if (!bars.empty()) {
        // A last generated close of 12.50 against a previous close of 10.00 scales the bars by
        // 0.8.
        const double scale = prev / std::max(0.01, double(bars.back().close));
        for (KLineBar& b : bars) {
            b.open = float(RoundTo(b.open * scale, tick));
            b.high = float(RoundTo(b.high * scale, tick));
            b.low = float(RoundTo(b.low * scale, tick));
            b.close = float(RoundTo(b.close * scale, tick));
            const double lots = perMinute * length * (0.5 + double(b.volume % 1000) / 1000);
            b.volume = static_cast<uint32_t>(std::min(IsIndex(r) ? lots : lots * 100, 2.0e9));
            b.amount = float(IsIndex(r) ? lots * 100 * 15 : lots * 100 * b.close);
        }
    }
    const int second = TradeSecond();
    if (second <= 0)
        return;
    const DayPath& d = PathOf(r);
    // Rounds up so that the minute under way counts: 61 seconds make 2 minutes.
    const int minutes = (second + 59) / 60;
    for (int from = 0; from < minutes; from += length) {
        const int to = std::min(from + length, 240);
        KLineBar b{};
        // A bar carries the end of its full length even while it fills: at 09:31:30 the first
        // five-minute bar is stamped 575, which is 09:35.
        b.date = static_cast<int32_t>(today | uint32_t(EndMinuteOfDay(to)) << 16);
        b.open = from == 0 ? d.open : d.price[from - 1];
        b.high = b.low = b.open;
        double lots = 0, amount = 0;
        for (int i = from; i < to && i < minutes; ++i) {
            // Only the last minute can be unfinished. It takes the price and lots of this second;
            // finished ones take the path's values.
            const bool current = i == minutes - 1 && second < 60 * minutes;
            const float price = current ? PriceAtSecond(r, second) : d.price[i];
            const double n = current ? double(d.LotsBy(i, second - 60 * i)) : d.lots[i];
            b.close = price;
            b.high = std::max(b.high, price);
            b.low = std::min(b.low, price);
            lots += n;
            amount += n * price;
        }
        b.volume = static_cast<uint32_t>(IsIndex(r) ? lots : lots * 100);
        b.amount = float(IsIndex(r) ? lots * 100 * 15 : amount * 100);
        bars.push_back(b);
    }
}

// Texts by title, made from the same profile, base data and capital changes as the other replies,
// so their figures agree. An index gets a single section.
std::vector<std::pair<std::string, std::string>> MarketHandlers::InfoSections(const StockRecord& r) const
{
    const std::string name(r.name, strnlen(r.name, sizeof r.name));
    const std::string code = CodeOf(r);
    const char* exchange = r.market == 1 ? "上海证券交易所" : "深圳证券交易所";
    char text[1024];
    std::vector<std::pair<std::string, std::string>> s;
    if (IsIndex(r)) {
        std::snprintf(text, sizeof text,
                      "%s(%s)由%s编制发布,以样本股的总市值加权计算,反映该市场股票价格的总体变动。\r\n"
                      "基日指数为100点(成份指数为1000点),样本每半年调整一次。",
                      name.c_str(), code.c_str(), exchange);
        s.emplace_back("指数概况", text);
        return s;
    }
    const Profile p = ProfileOf(r);
    const std::string base = BaseDataEntry(r);
    StockRecord b{};
    // The reverse of the packing in BaseDataEntry: 4 bytes, then 132 at offset 80.
    std::memcpy(&b.tradableShares, base.data(), 4);
    std::memcpy(reinterpret_cast<char*>(&b) + 80, base.data() + 4, 132);
    const float* f = b.finance;
    // Earnings for the months of the report, not the year. The test avoids dividing by a share
    // count of zero.
    const double eps = f[FIN_ZGB] > 1 ? f[FIN_JLY] / f[FIN_ZGB] : 0;
    std::snprintf(text, sizeof text,
                  "%s(%s)于%d年%d月%d日公布%d个月报告:每股收益%.3f元,每股净资产%.3f元,"
                  "净利润%.2f万元。\r\n本公司股票在%s上市交易,今日无停牌安排。",
                  name.c_str(), code.c_str(), b.financeDate / 10000, b.financeDate / 100 % 100,
                  b.financeDate % 100, int(b.reportMonths), eps, p.bookPerShare, double(f[FIN_JLY]), exchange);
    s.emplace_back("最新提示", text);
    std::snprintf(text, sizeof text,
                  "公司名称: %s股份有限公司\r\n证券代码: %s\r\n上市地点: %s\r\n上市日期: %d年%d月%d日\r\n"
                  "主营范围: 本公司主要从事产品的研发、生产和销售,以及相关的技术服务。",
                  name.c_str(), code.c_str(), exchange, p.listingDate / 10000, p.listingDate / 100 % 100,
                  p.listingDate % 100);
    s.emplace_back("公司概况", text);
    std::snprintf(text, sizeof text,
                  "主营收入: %.2f万元\r\n净利润: %.2f万元\r\n总资产: %.2f万元\r\n净资产: %.2f万元\r\n"
                  "净资产收益率: %.2f%%\r\n资产负债率: %.2f%%",
                  double(f[FIN_ZYSY]), double(f[FIN_JLY]), double(f[FIN_ZZC]), double(f[FIN_JZC]),
                  f[FIN_JZC] > 1 ? f[FIN_JLY] / f[FIN_JZC] * 100 : 0.0,
                  f[FIN_ZZC] > 1 ? (f[FIN_LDFZ] + f[FIN_CQFZ]) / f[FIN_ZZC] * 100 : 0.0);
    s.emplace_back("财务分析", text);
    std::snprintf(text, sizeof text,
                  "总股本: %.2f万股\r\n流通A股: %.2f万股\r\n国家股: %.2f万股\r\n法人股: %.2f万股", double(p.totalShares),
                  double(p.tradableShares), double(f[FIN_GJG]), double(f[FIN_FRG]));
    s.emplace_back("股本结构", text);
    std::string rights;
    for (const CapitalChangeRecord& c : LiveCapitalChanges(r)) {
        std::snprintf(text, sizeof text, "%d: 每10股派%.1f元", c.date, double(c.value1));
        rights += text;
        if (c.value3 > 0) {
            std::snprintf(text, sizeof text, "送%.0f股", double(c.value3));
            rights += text;
        }
        rights += "\r\n";
    }
    s.emplace_back("分红扩股", rights);
    return s;
}

// Today's volume by price. The lots are those the quote adds up, finished minutes first and then
// the running one, each booked whole at that minute's price.
std::vector<MarketHandlers::PriceLevel> MarketHandlers::LivePriceLevels(const StockRecord& r) const
{
    const DayPath& d = PathOf(r);
    const int second = TradeSecond();
    const double scale = r.priceDecimals < 3 ? 100 : 1000;
    std::map<int64_t, PriceLevel> levels;
    // A minute that rose from the one before was bought, one that fell was
    // sold, an unchanged one half and half (the volumes the quote sums).
    auto add = [&](double price, double before, int64_t lots) {
        if (lots <= 0)
            return;
        // Whole units as the key put equal prices in one level: 12.34 with two decimals becomes
        // 1234.
        PriceLevel& l = levels[std::llround(price * scale)];
        l.volume += lots;
        if (price > before + 1e-6)
            l.bought += lots;
        else if (price < before - 1e-6)
            l.sold += lots;
        else {
            // Taking the rest for the sold side keeps the sum: 5 lots split into 2 and 3.
            l.bought += lots / 2;
            l.sold += lots - lots / 2;
        }
    };
    if (second <= 0)
        return {};
    const int whole = second / 60;
    double before = d.open;
    for (int i = 0; i < whole && i < 240; ++i) {
        add(d.price[i], before, d.lots[i]);
        before = d.price[i];
    }
    if (whole < 240)
        add(PriceAtSecond(r, second), before, static_cast<int64_t>(d.LotsBy(whole, second % 60)));
    std::vector<PriceLevel> out;
    // The map is ordered by key, so the lowest price comes first.
    for (auto& [units, l] : levels) {
        l.units = units;
        out.push_back(l);
    }
    return out;
}

std::string MarketHandlers::LiveBlockFile() const
{
    // The blocks the terminal knows by name take their members by rule;
    // the themes hold shares of both exchanges picked by their codes.
    std::vector<marketgen::SpecialBlock> blocks = {{"中小企业", {}}, {"次新股", {}}, {"ST板块", {}}};
    const char* themes[] = {"沪深龙头", "新能源", "人工智能", "半导体", "医药生物", "消费电子", "军工", "大数据"};
    for (size_t t = 0; t < std::size(themes); ++t) {
        marketgen::SpecialBlock b{themes[t], {}};
        for (int e = 0; e < 2; ++e)
            for (const StockRecord& r : table(e)) {
                const std::string code = CodeOf(r);
                const bool share = code.rfind(e == 1 ? "60" : "00", 0) == 0 || (e == 0 && code.rfind("30", 0) == 0);
                // Takes about one share in 29, at most 60 codes a theme. The theme's number is in
                // the salt, so a share may be in several themes or none; the date is not, so the
                // pick does not change with the day.
                if (share && !IsIndex(r) && Mix(KeyOf(r, 41 + t)) % 29 == 0 && b.codes.size() < 60)
                    b.codes.push_back(code);
            }
        blocks.push_back(b);
    }
    return marketgen::BlockDatBytes(blocks);
}

// Joins the sections in their order into one text, each under its bracketed title.
std::string MarketHandlers::InfoTextOf(const StockRecord& r) const
{
    std::string all;
    for (const auto& [title, text] : InfoSections(r))
        all += "【" + title + "】\r\n" + text + "\r\n\r\n";
    return all;
}

} // namespace quotesrv
