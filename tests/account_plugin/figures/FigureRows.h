/*
 * Held, Cash and Row zero a whole record before setting the fields a test names, so the others
 * read as 0, and Weekdays gives dates as yyyymmdd numbers. TestMarket answers from maps that
 * SetQuote and SetClose fill under the same Key, which keeps equal codes of two markets apart. A
 * code never set still gets an answer: a zero quote or no bars. DayBars counts its calls per
 * security in barReads, so a test can tell how often bars were asked for.
 */
#pragma once
// Rows, a calendar and a market for the figures' tests: holdings and
// journal rows by their fields, and a market whose quotes and day closes
// are given by the test (the market-data link's boundary).

#include "account_plugin/data/HoldingsFigures.h"
#include "account_plugin/data/TextFields.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

inline HoldingRecord Held(char kind, const char* code, int32_t quantity, char currency = '0', int64_t amount = 0)
{
    HoldingRecord h;
    std::memset(&h, 0, sizeof h);
    h.kind = kind;
    h.currency = currency;
    // Copies no terminator: the zeros from memset end a shorter code, and a full one must be read
    // by length, as Key does.
    std::memcpy(h.code, code, std::min<size_t>(6, std::strlen(code)));
    h.quantity = quantity;
    h.amount = amount;
    return h;
}

inline HoldingRecord Cash(char currency, int64_t amount)
{
    return Held('M', "", 0, currency, amount);
}

inline JournalRecord Row(uint32_t date, const char* business, char kind, const char* code, int32_t quantity,
    int64_t amount, char currency = '0')
{
    JournalRecord j;
    std::memset(&j, 0, sizeof j);
    j.date = date;
    CopyTextField(j.business, business);
    j.kind = kind;
    j.currency = currency;
    std::memcpy(j.code, code, std::min<size_t>(6, std::strlen(code)));
    j.quantity = quantity;
    j.amount = amount;
    return j;
}

// Trading days from 2026-01-05 on, weekdays only.
inline std::vector<int32_t> Weekdays(int n)
{
    std::vector<int32_t> out;
    int y = 2026, m = 1, d = 5, wd = 1; // a Monday
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    while (int(out.size()) < n) {
        if (wd >= 1 && wd <= 5)
            out.push_back(y * 10000 + m * 100 + d);
        wd = (wd + 1) % 7;
        // The day is raised before the test, so 28 February 2026 becomes 29, exceeds 28 and rolls
        // over to 1 March. The year % 4 rule holds through 2099.
        if (++d > kDays[m - 1] + (m == 2 && y % 4 == 0 ? 1 : 0)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    return out;
}

class TestMarket : public FigureMarket {
public:
    QuoteInfo HeldQuote(const char* code, int market) override
    {
        QuoteInfo& q = quotes[Key(market, code)];
        // q refers to the stored quote, so the reference price put in for a missing last price
        // stays in the map as well.
        if (q.lastPrice < 0.001f)
            q.lastPrice = q.refPrice;
        return q;
    }
    std::vector<KLineBar> DayBars(int market, const char* code) override
    {
        ++barReads[Key(market, code)];
        return bars[Key(market, code)];
    }
    void SetQuote(int market, const char* code, float ref, float last = 0)
    {
        QuoteInfo q = {};
        q.refPrice = ref;
        q.lastPrice = last;
        quotes[Key(market, code)] = q;
    }
    void SetClose(int market, const char* code, int32_t date, float close)
    {
        KLineBar b = {};
        b.date = date;
        b.close = close;
        std::vector<KLineBar>& v = bars[Key(market, code)];
        auto at = v.begin();
        // Keeps bars in rising date order whatever the order of calls; a date given twice keeps
        // one bar with the later close.
        while (at != v.end() && at->date < date)
            ++at;
        if (at != v.end() && at->date == date)
            at->close = close;
        else
            v.insert(at, b);
    }
    static std::string Key(int market, const char* code) { return std::string(1, market ? '1' : '0') + std::string(code, strnlen(code, 6)); }
    std::map<std::string, QuoteInfo> quotes;
    std::map<std::string, std::vector<KLineBar>> bars;
    std::map<std::string, int> barReads;
};
