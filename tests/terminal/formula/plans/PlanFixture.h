/*
 * Serves securities and bars held in memory through IPlanData, so that a plan can be run on prices
 * the test chose. CloseSeries turns a list of closes into dated bars by way of DayAt and PBar; a
 * test stores them in a PlanSecurity or in the reference series. LoadBars then picks bars by code,
 * market and date and passes them to the CalcInterface it is given. The record pointer that Stock
 * returns is the key by which Quote and DayKLines find the security again.
 */
#pragma once
// Hand-made securities and bars for the selection plan tests: the engine
// reads them through its data interface, the formula engine is our own.

#include "terminal/formula/plans/SelectPlanEngine.h"

#include "outside/qalcen/CalcInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace plantest {

inline CalcBarRecord PBar(int32_t date, float open, float high, float low, float close, int32_t volume = 1000,
                          float amount = 100000)
{
    CalcBarRecord b{};
    // 20260105 splits into 2026, 1 (202601 % 100) and 5.
    b.year = int16_t(date / 10000);
    b.month = uint8_t(date / 100 % 100);
    b.day = uint8_t(date % 100);
    b.open = open;
    b.high = high;
    b.low = low;
    b.close = close;
    b.volume = volume;
    b.amount = amount;
    return b;
}

// Consecutive calendar days from 20260101 (every day a trading day).
inline int32_t DayAt(int i)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Index 31 starts as day 32 of January and becomes 20260201; index 59 becomes 20260301.
    // February has 28 days in every year, so 29 February never comes out.
    int y = 2026, m = 1, d = 1 + i;
    while (d > kDays[m - 1]) {
        d -= kDays[m - 1];
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    return y * 10000 + m * 100 + d;
}

// n bars closing at the given values (open at the previous close).
inline std::vector<CalcBarRecord> CloseSeries(const std::vector<float>& closes)
{
    std::vector<CalcBarRecord> out;
    // The first bar has no previous close and opens at its own, which makes it flat. An empty list
    // gives no bars.
    float prev = closes.empty() ? 0 : closes[0];
    for (size_t i = 0; i < closes.size(); ++i) {
        const float c = closes[i];
        out.push_back(PBar(DayAt(int(i)), prev, std::max(prev, c), std::min(prev, c), c));
        prev = c;
    }
    return out;
}

struct PlanSecurity {
    StockRecord record{};
    std::vector<CalcBarRecord> bars;
    std::vector<KLineBar> days;
    QuoteSnapshot quote{};
    bool hasQuote = true;
};

class FakePlanData : public IPlanData {
public:
    // A map keeps its elements in place as others are added, so references from Add and record
    // pointers from Stock stay valid.
    std::map<int, PlanSecurity> securities;
    std::vector<CalcBarRecord> reference;
    // Equals DayAt(59), the last day of a 60-bar CloseSeries.
    int32_t dataDate = 20260301;
    int minutes = 120;
    int loads = 0;

    PlanSecurity& Add(int number, const char* code, int market = 1)
    {
        PlanSecurity& s = securities[number];
        // Copies no terminating zero; the zeroed record supplies it.
        std::memcpy(s.record.code, code, std::min<size_t>(std::strlen(code), 8));
        s.record.market = uint8_t(market);
        s.record.lotSize = 100;
        return s;
    }
    const StockRecord* Stock(int number) override
    {
        auto it = securities.find(number);
        return it == securities.end() ? nullptr : &it->second.record;
    }
    PlanSecurity* Find(const StockRecord* r)
    {
        // Compares addresses, not codes: a copy of a record is not found.
        for (auto& [n, s] : securities)
            if (&s.record == r)
                return &s;
        return nullptr;
    }
    bool Quote(const StockRecord* r, QuoteSnapshot* q) override
    {
        PlanSecurity* s = Find(r);
        if (!s || !s->hasQuote)
            return false;
        *q = s->quote;
        return true;
    }
    int DayKLines(const StockRecord* r, KLineBar* out, int capacity, QuoteSnapshot* q) override
    {
        PlanSecurity* s = Find(r);
        if (!s)
            return 0;
        // With too little room the newest bars win: 5 days and a capacity of 3 give the last 3,
        // oldest first.
        const int n = std::min<int>(capacity, int(s->days.size()));
        std::copy(s->days.end() - n, s->days.end(), out);
        if (q)
            *q = s->quote;
        return n;
    }
    int LoadBars(CalcInterface& calc, const char* code, int16_t market, int16_t period, const tag_NTime* start,
                 const tag_NTime* end, int) override
    {
        ++loads;
        const std::vector<CalcBarRecord>* src = nullptr;
        if (std::strcmp(code, "999999") == 0 && market == 1)
            src = &reference;
        // Runs after the reference check, so a security added as 999999 in market 1 replaces the
        // reference series.
        for (auto& [n, s] : securities)
            if (std::strncmp(s.record.code, code, 9) == 0 && s.record.market == market)
                src = &s.bars;
        if (!src)
            return 0;
        std::vector<CalcBarRecord> picked;
        for (const CalcBarRecord& b : *src) {
            const int32_t d = b.year * 10000 + b.month * 100 + b.day;
            // Both ends are inclusive, and a missing start or end turns the filter off altogether.
            if (start && end) {
                const int32_t s0 = start->year * 10000 + start->month * 100 + start->day;
                const int32_t e0 = end->year * 10000 + end->month * 100 + end->day;
                if (d < s0 || d > e0)
                    continue;
            }
            picked.push_back(b);
        }
        if (picked.empty())
            return 0;
        return calc.InputData(code, market, period, picked.data(), int(picked.size()), 0, 0);
    }
    int32_t DataDate() override { return dataDate; }
    int TradedMinutes(const StockRecord*) override { return minutes; }
};

class PlanFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(calc.Init("/p/", "/u/", "/p/Qorw.ini", "")); }
    CalcInterface calc;
    FakePlanData data;
};

} // namespace plantest
