#pragma once
// Longer periods built from day bars: week, month, quarter, year and
// multi-day bars.

#include "terminal/market/bars/KLineBar.h"

#include <cstdint>

// The key that groups day bars of periods 5, 6, 10 and 11 (two days belong to
// one bar when their keys are equal); 0 for other periods.
int32_t GetPeriodKey(int period, int32_t date);

// Builds period bars from day bars (oldest first) into out. Stops at
// capacity; returns the number of bars written, and leaves out past them as
// it was (every caller reads only the bars counted). out may be dayBars
// itself (the bars are built over the days). Kinds 1 and 11 have their
// volumes divided by 100 when the security is in the table.
int AggregateDayLines(const KLineBar* dayBars, KLineBar* out, int capacity, int dayCount, int period,
                      const char* code, int market, int daysPerBar);
