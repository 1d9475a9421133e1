#pragma once
// Ex-rights adjustment of bar series, the entry point the charts and
// formulas call, over the capital-change store of the security table.

#include "terminal/market/bars/KLineBar.h"
#include "terminal/market/StockRecord.h"

// Adjusts bars first..last of count (mode 1/3 forward, 2/4 backward) and
// returns the number of valid bars in the array; index securities come back
// unchanged. Uses the store's CBaseInfoStore (nothing happens without one).
int ApplyRightsAdjust(const StockRecord* record, KLineBar* bars, int first, int last, int count, int mode,
                      int period);

// Rebuilds period bars from (adjusted) day bars: each period bar covers the
// days after the previous bar's date up to its own date. Rebuilt bars from
// the second on (the last one too only when complete) replace the period
// bars of the same date.
void MergeDayBarsIntoPeriods(KLineBar* periodBars, int periodCount, const KLineBar* dayBars, int dayCount, int period,
                             bool complete, int kind);
