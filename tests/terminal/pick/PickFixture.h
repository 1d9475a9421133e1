#pragma once
// Hand-made day bars and a formula engine of our own for the pattern tests.

#include "terminal/pick/SmartPickEngine.h"

#include "outside/qalcen/CalcInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace picktest {

inline KLineBar Bar(float open, float high, float low, float close)
{
    KLineBar b{};
    b.date = 20260101;
    b.open = open;
    b.high = high;
    b.low = low;
    b.close = close;
    b.volume = 1000;
    b.amount = 100000;
    return b;
}

// A bar without shadows.
inline KLineBar Body(float open, float close)
{
    return Bar(open, std::max(open, close), std::min(open, close), close);
}

// 40 closes: 30 level bars at 20, then a slide to 10 (a turn of the "ZXNH"
// line at bar 31); the last five closes lie near the low. Each bar opens at
// the previous close and has no shadows.
inline std::vector<KLineBar> SlideHistory()
{
    std::vector<float> closes(30, 20.0f);
    for (float c : {19.6f, 18.5f, 17.0f, 16.0f, 15.0f, 14.0f, 13.0f, 12.0f, 11.0f, 10.0f})
        closes.push_back(c);
    std::vector<KLineBar> bars;
    float prev = 20.0f;
    for (float c : closes) {
        bars.push_back(Body(prev, c));
        prev = c;
    }
    return bars;
}

// The mirror: level at 10, then a climb to 20.
inline std::vector<KLineBar> ClimbHistory()
{
    std::vector<float> closes(30, 10.0f);
    for (float c : {10.4f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f, 17.0f, 18.5f, 20.0f})
        closes.push_back(c);
    std::vector<KLineBar> bars;
    float prev = 10.0f;
    for (float c : closes) {
        bars.push_back(Body(prev, c));
        prev = c;
    }
    return bars;
}

// The formula library of a user without that formula.
inline void HideFormula(CalcInterface& engine, int type, const char* name)
{
    if (tag_INDEXINFO* info = engine.GetIndexInfo(type, name))
        info->name[0] = '~';
    ASSERT_LT(engine.GetIndexNo(type, name), 0);
}

inline StockRecord ShareRecord(const char* code = "600001", int market = 1)
{
    StockRecord r{};
    std::memcpy(r.code, code, 6);
    r.market = uint8_t(market);
    r.storedClose = 10;
    return r;
}

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(calc.Init("/p/", "/u/", "/p/Qorw.ini", ""));
        engine.SetCalcEngine(&calc);
    }
    CalcInterface calc;
    CSmartPickEngine engine{nullptr};
    StockRecord record = ShareRecord();
};

} // namespace picktest
