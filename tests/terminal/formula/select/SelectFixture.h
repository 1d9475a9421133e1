/*
 * Supplies bars, securities and condition formulas for the screening tests without a market
 * folder. A test adds securities to FakeSelectData, gives them bars by period and a quote, and
 * hands the object to a selection core, which asks it for records, quotes and bars. LoadBars
 * passes the stored bars on to the engine, where a formula added with AddCondition can be
 * evaluated on them. Cond builds the record that names such a formula, so its name must match the
 * one added.
 */
#pragma once
// Hand-made securities and bars for the screening tests: the cores and
// windows read them through CSelectData, the formula engine is our own and
// its condition formulas are written in its formula language.

#include "terminal/formula/select/ConditionSelectCore.h"
#include "terminal/formula/select/SelectData.h"

#include "outside/qalcen/CalcInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace selecttest {

// Splits a date written as a number: 20260115 gives 2026, 1 and 15. High and low lie 1% around the
// close, and the open equals it.
inline CalcBarRecord SBar(int32_t date, float close)
{
    CalcBarRecord b{};
    b.year = int16_t(date / 10000);
    b.month = uint8_t(date / 100 % 100);
    b.day = uint8_t(date % 100);
    b.open = close;
    b.high = close * 1.01f;
    b.low = close * 0.99f;
    b.close = close;
    b.volume = 1000;
    b.amount = close * 1000;
    return b;
}

// Bars closing at the given values on consecutive days of January and
// February 2026.
inline std::vector<CalcBarRecord> SCloses(const std::vector<float>& closes, int32_t first = 20260101)
{
    std::vector<CalcBarRecord> out;
    int y = first / 10000, m = first / 100 % 100, d = first % 100;
    for (float c : closes) {
        out.push_back(SBar(y * 10000 + m * 100 + d, c));
        // A month ends after day 28, which avoids a table of month lengths: the 29th close falls
        // on 1 February and the 56th on 28 February.
        if (++d > 28) {
            d = 1;
            ++m;
        }
    }
    return out;
}

struct SelectSecurity {
    StockRecord record{};
    std::map<int, std::vector<CalcBarRecord>> bars; // by engine period code; 100 + code: merged runs
    QuoteSnapshot quote{};
    bool hasQuote = true;
};

// Records what was asked for, so tests can check the number and order of loads as well as the
// result.
class FakeSelectData : public CSelectData {
public:
    // A std::map keeps its elements in place, so references from Add and pointers from Stock stay
    // valid while more securities are added.
    std::map<int, SelectSecurity> securities; // by global number
    int loads = 0;
    std::vector<int> loadedPeriods;
    int minutes = 120;
    int listedDays = 365;

    SelectSecurity& Add(int number, const char* code, int market = 1)
    {
        SelectSecurity& s = securities[number];
        // No terminator is copied; the record starts zeroed, and Find later compares the code as a
        // string.
        std::memcpy(s.record.code, code, std::min<size_t>(std::strlen(code), 8));
        s.record.market = uint8_t(market);
        s.record.lotSize = 100;
        s.record.storedClose = 10;
        return s;
    }
    const StockRecord* Stock(int16_t number) override
    {
        auto it = securities.find(number);
        return it == securities.end() ? nullptr : &it->second.record;
    }
    SelectSecurity* Find(const StockRecord* r)
    {
        // Accepts a copy of a record too, by its code. If two securities share a code, the lower
        // number can answer for the other.
        for (auto& [n, s] : securities)
            if (&s.record == r || std::strcmp(s.record.code, r->code) == 0)
                return &s;
        return nullptr;
    }
    bool Quote(const StockRecord* r, QuoteSnapshot* q) override
    {
        SelectSecurity* s = Find(r);
        if (!s || !s->hasQuote)
            return false;
        *q = s->quote;
        return true;
    }
    int LoadBars(CalcInterface& calc, const StockRecord* r, int16_t period, int count, int, uint32_t value) override
    {
        // Counted even when the security has no bars and 0 is returned.
        ++loads;
        loadedPeriods.push_back(period);
        SelectSecurity* s = Find(r);
        if (!s)
            return 0;
        // A value of 100 selects the merged runs: period 5 is then looked up under 105.
        auto it = s->bars.find(value == 100 ? 100 + period : period);
        if (it == s->bars.end() || it->second.empty())
            return 0;
        std::vector<CalcBarRecord> b = it->second;
        // Cuts from the front, so the latest bars remain; a count of 0 or less keeps them all.
        if (count > 0 && int(b.size()) > count)
            b.erase(b.begin(), b.end() - count);
        return calc.InputData(r->code, int16_t(r->market), period, b.data(), int(b.size()), 0, 0);
    }
    int ElapsedMinutes(const StockRecord*) override { return minutes; }
    int DaysSinceListing(const StockRecord*) override { return listedDays; }
};

// Adds a condition formula with parameters (name, minimum, maximum,
// default); its number.
inline int AddCondition(CalcInterface& calc, const std::string& name, const std::string& text,
                        std::vector<CalcFormulaDef::Param> params = {})
{
    CalcFormulaDef def;
    def.type = CALC_GROUP_CONDITION;
    def.name = name;
    def.description = name;
    for (size_t k = 0; k < params.size(); ++k)
        def.paramText += (k ? " " : "") + params[k].name + ": Param#" + std::to_string(k + 1);
    // Moved only now, as the loop above still reads the names.
    def.params = std::move(params);
    def.text = text;
    std::string why;
    const int n = calc.AddFormula(def, &why);
    EXPECT_GE(n, 0) << why;
    return n;
}

// paramCount keeps the full number given while at most six values are stored.
inline ConditionRecord Cond(const char* name, int period, std::vector<int> params = {})
{
    ConditionRecord r{};
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.paramCount = int32_t(params.size());
    for (size_t k = 0; k < params.size() && k < 6; ++k)
        r.params[k] = params[k];
    r.period = period;
    return r;
}

} // namespace selecttest
