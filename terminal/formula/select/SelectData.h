#pragma once
// What the screening cores read of the terminal: securities, their current
// quotes, their bars loaded into the formula engine, the minutes traded
// today and the days since listing. The base class answers from the
// terminal's security table and history; tests and benchmarks derive and
// hand in their own bars.

#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockRecord.h"

#include <cstdint>

class CalcInterface;

class CSelectData {
public:
    virtual ~CSelectData() = default;
    // The security of a global number, null for none.
    virtual const StockRecord* Stock(int16_t number);
    // Its current quote; false without one.
    virtual bool Quote(const StockRecord* record, QuoteSnapshot* out);
    // Loads its bars of the engine period into the engine (count -1: all,
    // value 100: merged rising and falling runs); the bar count, below 1
    // for none.
    virtual int LoadBars(CalcInterface& calc, const StockRecord* record, int16_t period, int count, int exact,
                         uint32_t value);
    // Minutes traded so far today in the security's sessions.
    virtual int ElapsedMinutes(const StockRecord* record);
    virtual int DaysSinceListing(const StockRecord* record);
};
// The terminal's data.
CSelectData& TerminalSelectData();

// Set while any screening run of the terminal is going on.
bool& SelectionInProgressFlag();
