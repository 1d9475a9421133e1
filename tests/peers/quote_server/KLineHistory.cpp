// The K-line history of the generated market: a finite run of bars of every
// period per security, day-based periods grouped from day bars and minute
// periods from a series of one-minute prices, so that paging back through
// it ends with a short page.

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/support/market_gen/HistoryGen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>

namespace quotesrv {

namespace {

int DaysPerPeriodBar(int period, int multiple)
{
    switch (period) {
    case 5: return 5;
    case 6: return 23;
    case 9: return std::max(multiple, 1);
    case 10: return 65;
    case 11: return 250;
    default: return 1;
    }
}

int MinuteLength(int period, int multiple)
{
    switch (period) {
    case 0: return 5;
    case 1: return 15;
    case 2: return 30;
    case 3: return 60;
    case 8: return std::clamp(multiple, 1, 240);
    default: return 1;
    }
}

// The key that puts days of one period bar together; index counts back
// from the newest day, so the last n-day bar ends today however many days
// were generated.
int64_t GroupKey(int period, int32_t date, int index, int multiple)
{
    const int y = date / 10000, m = date / 100 % 100;
    switch (period) {
    case 5: {
        // Days since a Monday, in weeks.
        std::tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = m - 1;
        t.tm_mday = date % 100;
        t.tm_hour = 12;
        const std::time_t s = timegm(&t);
        return (static_cast<int64_t>(s / 86400) + 3) / 7;
    }
    case 6: return date / 100;
    case 9: return index / std::max(multiple, 1);
    case 10: return y * 10 + (m - 1) / 3;
    case 11: return y;
    default: return index;
    }
}

void Fold(KLineBar& into, const KLineBar& b)
{
    into.date = b.date;
    into.high = std::max(into.high, b.high);
    into.low = std::min(into.low, b.low);
    into.close = b.close;
    into.volume += b.volume;
    into.amount += b.amount;
}

} // namespace

namespace {

// The newest history bars of a period from a generator of day bars (given
// a count) and, for minute periods, a walk from the start price.
std::vector<KLineBar> GroupedBars(const std::function<std::vector<KLineBar>(int)>& dayBars, uint32_t seed,
                                  double start, int32_t endDate, int period, int multiple, int history)
{
    std::vector<KLineBar> out;
    if (history <= 0)
        return out;
    const bool minutes = (period >= 0 && period <= 3) || period == 7 || period == 8;
    if (!minutes) {
        const int per = DaysPerPeriodBar(period, multiple);
        // At most some 23 years of days: long periods have fewer bars.
        const std::vector<KLineBar> days = dayBars(std::min(history * per + per, 6000));
        int64_t key = 0;
        for (size_t i = 0; i < days.size(); ++i) {
            const int64_t k = GroupKey(period, days[i].date, static_cast<int>(days.size() - 1 - i), multiple);
            if (out.empty() || k != key)
                out.push_back(days[i]);
            else
                Fold(out.back(), days[i]);
            key = k;
        }
    } else {
        const int length = MinuteLength(period, multiple);
        const int perDay = (240 + length - 1) / length;
        const int dayCount = history / perDay + 2;
        const auto days = marketgen::TradingDays(endDate, dayCount);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> step(-0.002, 0.002);
        double price = start > 0 ? start : 10.0;
        for (int32_t d : days) {
            for (int b = 0; b < perDay; ++b) {
                const int t = std::min((b + 1) * length, 240);
                const int minute = t <= 120 ? 570 + t : 780 + (t - 120);
                KLineBar bar{};
                bar.date = static_cast<int32_t>(static_cast<uint32_t>(d % 10000) | static_cast<uint32_t>(minute) << 16);
                bar.open = static_cast<float>(std::round(price * 100) / 100);
                price = std::max(0.5, price * (1 + step(rng)));
                bar.close = static_cast<float>(std::round(price * 100) / 100);
                bar.high = std::max(bar.open, bar.close) + 0.01f;
                bar.low = std::min(bar.open, bar.close) - 0.01f;
                bar.volume = 100u + rng() % 5000u;
                bar.amount = static_cast<float>(bar.volume) * bar.close * 100;
                out.push_back(bar);
            }
        }
    }
    if (static_cast<int>(out.size()) > history)
        out.erase(out.begin(), out.end() - history);
    return out;
}

// count bars from first back from the newest, with the faults asked for.
std::vector<KLineBar> Page(const std::vector<KLineBar>& all, const std::string& fault, int first, int count)
{
    std::vector<KLineBar> page;
    if (fault == "empty")
        return page;
    const int n = static_cast<int>(all.size());
    if (fault == "more")
        count += 10;
    const int end = std::max(n - std::max(first, 0), 0);
    const int begin = std::max(end - std::max(count, 0), 0);
    page.assign(all.begin() + begin, all.begin() + end);
    if (fault == "trailing-zero")
        for (size_t i = page.size() >= 2 ? page.size() - 2 : 0; i < page.size(); ++i)
            page[i].open = page[i].high = page[i].low = page[i].close = 0;
    return page;
}

} // namespace

std::vector<KLineBar> MarketHandlers::PeriodBars(const StockRecord& stock, int period, int multiple, int history) const
{
    const uint32_t seed = uint32_t(std::strtoul(stock.code, nullptr, 10)) * 7919u + uint32_t(stock.market);
    const bool minutes = (period >= 0 && period <= 3) || period == 7 || period == 8;
    // Live, a minute period's walk is made over the same run of days
    // whatever is asked, so that every request tells the same bars.
    const int made = live && minutes ? std::max(history, 1500) : history;
    std::vector<KLineBar> bars = GroupedBars([&](int n) { return DayBars(stock, n); }, seed, stock.storedClose, date,
                                             period, multiple, made);
    if (live && minutes) {
        JoinMinuteBars(stock, bars, MinuteLength(period, multiple));
        if (static_cast<int>(bars.size()) > history)
            bars.erase(bars.begin(), bars.end() - history);
    }
    return bars;
}

std::vector<KLineBar> MarketHandlers::ExtPeriodBars(size_t index, int period, int multiple, int history) const
{
    return GroupedBars([&](int n) { return ExtDayBars(index, n); }, 104729u + uint32_t(index),
                       ExtQuoteAt(index).prevClose, date, period, multiple, history);
}

std::vector<KLineBar> MarketHandlers::ExtKLinePage(size_t index, int period, int multiple, int first, int count) const
{
    const std::string code = index < m_market.ext.size()
                                 ? std::string(m_market.ext[index].code, strnlen(m_market.ext[index].code, 9))
                                 : std::string();
    const auto it = klineHistory.find(code);
    if (it == klineHistory.end() || it->second <= 0)
        return ExtDayBars(index, count);
    return Page(ExtPeriodBars(index, period, multiple, it->second), klineFault, first, count);
}

std::vector<KLineBar> MarketHandlers::KLinePage(const StockRecord& stock, int period, int multiple, int first,
                                                int count) const
{
    const auto it = klineHistory.find(std::string(stock.code, strnlen(stock.code, 6)));
    if (it == klineHistory.end() || it->second <= 0)
        return DayBars(stock, count);
    return Page(PeriodBars(stock, period, multiple, it->second), klineFault, first, count);
}

} // namespace quotesrv
