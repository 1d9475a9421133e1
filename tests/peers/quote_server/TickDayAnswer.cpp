// The generated market's trading day of ticks and bid/ask records: today's
// pages counted back from the newest (the start is what the asker holds),
// oldest first, empty before the day's first tick; the past days' pages
// with their head values; the extended market's futures ticks with their
// trade natures. Written from the reply layouts.

#include "tests/peers/quote_server/MarketHandlers.h"

#include "tests/peers/quote_server/MarketWire.h"

#include "terminal/market/PriceRules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quotesrv {

namespace {

uint16_t DayR16(const std::string& s, size_t at)
{
    return at + 2 <= s.size() ? static_cast<uint16_t>(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8) : 0;
}
uint32_t DayR32(const std::string& s, size_t at) { return DayR16(s, at) | uint32_t(DayR16(s, at + 2)) << 16; }
std::string DayText(const std::string& s, size_t at, size_t n)
{
    if (at >= s.size())
        return {};
    std::string t = s.substr(at, n);
    return t.substr(0, t.find('\0'));
}

// The page [lo, hi) of a day of total records for start and count.
void DayPage(int total, int first, int count, int* lo, int* hi)
{
    *hi = std::max(0, total - std::max(first, 0));
    *lo = std::max(0, *hi - std::max(count, 0));
}

} // namespace

int MarketHandlers::DayMinutes() const
{
    return live ? TradeMinutes() : std::clamp((secondsOfDay - 570 * 60) / 60, 0, 240);
}

// Live, a tick every kLiveTickSeconds traded (as often as the quote's price
// moves), none past now.
int MarketHandlers::DayTickCount() const
{
    return (live ? TradeSecond() / kLiveTickSeconds : 3 * DayMinutes()) + earlyTicks;
}

MarketHandlers::DayTick MarketHandlers::DayTickAt(const StockRecord& s, int i) const
{
    DayTick t{};
    const int j = i - earlyTicks;
    if (live && j >= 0) {
        // The walk's price at the tick's second and a share of its minute.
        const int second = kLiveTickSeconds * (j + 1);
        const int minute = (second - 1) / 60;
        const bool index = IsIndexCode(std::string(s.code, strnlen(s.code, 6)).c_str(), s.market) != 0;
        t.time = static_cast<uint16_t>(minute < 120 ? 570 + minute : 780 + minute - 120);
        t.price = static_cast<int32_t>(std::lround(PriceAtSecond(s, second) * 1000));
        // The minute's lots as the quote counts them up to the tick's second,
        // less those up to the tick before: the day's ticks add up to the
        // quote's volume (a minute of fewer lots than ticks still trades one
        // a tick).
        const DayPath& path = PathOf(s);
        const int m = std::min(minute, 239), into = second - 60 * minute;
        const uint64_t traded = path.LotsBy(m, into) - path.LotsBy(m, into - kLiveTickSeconds);
        t.volume = static_cast<int32_t>(std::max<uint64_t>(1, traded));
        t.extra = index ? 0 : 1 + i % 5;
        t.nature = static_cast<uint16_t>(index ? 2 : i % 2);
        return t;
    }
    t.time = static_cast<uint16_t>(i < earlyTicks ? 530 + i : 570 + j / 3);
    const int32_t close = static_cast<int32_t>(std::lround(s.storedClose * 100)) * 10;
    t.price = close + 10 * (std::max(j, 0) % 11);
    const bool index = IsIndexCode(std::string(s.code, strnlen(s.code, 6)).c_str(), s.market) != 0;
    t.volume = 100 * (1 + i % 17);
    t.extra = index ? 0 : 1 + i % 5;
    t.nature = static_cast<uint16_t>(index ? 2 : i % 2);
    return t;
}

bool MarketHandlers::AnswerTickDay(const std::string& q, std::string* reply)
{
    const uint16_t function = DayR16(q, 0);
    const bool past = function == 4021 || function == 4038 || function == 4023;
    const bool ticks = function == 1327 || function == 4037 || function == 4021 || function == 4038;
    const bool bidAsk = function == 4013 || function == 4023;
    const bool ext = function == 9212 || function == 9222;
    // Today's pages keep their plain form unless the day is on; the past
    // days' are only answered here.
    if (!(ticks || bidAsk || ext) || (!tickDay && !past && function != 9222))
        return false;
    wire::Writer w;
    if (ext) {
        const bool hist = function == 9222;
        const size_t at = hist ? 6 : 2;
        const int marketId = uint8_t(q.size() > at ? q[at] : 0);
        const std::string code = DayText(q, at + 1, 8);
        int index = -1;
        for (size_t i = 0; i < m_market.ext.size(); ++i)
            if (m_market.ext[i].market == marketId && DayText(std::string(m_market.ext[i].code, 9), 0, 9) == code)
                index = static_cast<int>(i);
        if (index < 0 || !dsLoggedIn)
            return false;
        const int first = static_cast<int>(DayR32(q, hist ? 16 : 12));
        const int count = std::min<int>(DayR16(q, hist ? 20 : 16), 500);
        const QuoteSnapshot s = ExtQuoteAt(static_cast<size_t>(index));
        const bool futures = index % 6 >= 1 && index % 6 <= 3; // the commodity markets
        int lo, hi;
        DayPage(3 * DayMinutes(), first, count, &lo, &hi);
        if (tickFault == "many") {
            lo = 0;
            hi = std::min(3 * DayMinutes(), 600);
        }
        w.Raw(q.data() + at, std::min<size_t>(10, q.size() - at)).Text("", 4).U16(static_cast<unsigned>(hi - lo));
        for (int t = lo; t < hi; ++t) {
            const unsigned nature = futures ? static_cast<unsigned>((t % 3) * 10000 + (t * 137) % 1001) : t % 2;
            w.U16(static_cast<unsigned>(570 + t / 3)).I32(static_cast<int32_t>(s.prevClose * 1000) + t)
                .I32(10 * (1 + t % 9)).I32(t % 4).U16(nature);
        }
        requests.push_back(q);
        *reply = std::move(w.bytes);
        return true;
    }
    const int marketByte = past ? DayR16(q, 6) : DayR16(q, 2);
    const StockRecord* stock = Find(marketByte, DayText(q, past ? 8 : 4, 6));
    if (!stock)
        return false;
    const int first = DayR16(q, past ? 14 : 10);
    const int count = DayR16(q, past ? 16 : 12);
    if (ticks) {
        const bool index = IsIndexCode(std::string(stock->code, strnlen(stock->code, 6)).c_str(), stock->market) != 0;
        int lo, hi;
        DayPage(DayTickCount(), first, count, &lo, &hi);
        if (tickFault == "many") {
            lo = 0;
            hi = std::min(DayTickCount(), 600);
        } else if (tickFault == "empty-older" && first > 0) {
            lo = hi = 0;
        }
        std::vector<DayTick> page;
        for (int i = lo; i < hi; ++i)
            page.push_back(DayTickAt(*stock, i));
        if (tickFault == "invalid" && page.size() >= 4) {
            page[1].time = 0;
            page[2].price = 0;
            page[3].volume = -1;
        }
        if (tickFault == "backwards" && page.size() >= 3)
            page[2].time = static_cast<uint16_t>(page[1].time - 5);
        w.U16(static_cast<unsigned>(page.size()));
        if (past)
            w.F32(stock->storedClose); // the past day's previous close as the head value
        const bool third = function != 4021;
        int64_t units = 0;
        for (const DayTick& t : page) {
            const int64_t p = stock->priceDecimals < 3 ? t.price / 10 : t.price;
            w.U16(t.time).Var(p - units).Var(index ? int64_t(t.volume) * 100 : t.volume);
            if (third)
                w.Var(t.extra);
            w.U16(t.nature);
            units = p;
        }
    } else {
        int lo, hi;
        DayPage(DayMinutes(), first, count, &lo, &hi);
        if (tickFault == "many") {
            lo = 0;
            hi = std::min(DayMinutes(), 150);
        } else if (tickFault == "empty-older" && first > 0) {
            lo = hi = 0;
        }
        const double scale = wire::Scale(stock->priceDecimals);
        w.U16(static_cast<unsigned>(hi - lo));
        if (past)
            w.U16(7);
        for (int i = lo; i < hi; ++i) {
            const int64_t p = std::llround(stock->storedClose * scale) + i % 7;
            w.U16(static_cast<unsigned>(570 + i)).Var(p).Var(1000 + 10 * i);
            for (int k = 0; k < 5; ++k)
                w.Var(p - k - 1).Var(100 * (k + 1) + i).Var(p + k + 1).Var(200 * (k + 1) + i);
            w.U16(static_cast<unsigned>(i % 2));
        }
    }
    requests.push_back(q);
    *reply = std::move(w.bytes);
    return true;
}

} // namespace quotesrv
