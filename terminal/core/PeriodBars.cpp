/*
 * Builds week, month, quarter, year or fixed-count bars from day bars in one forward pass.
 * AggregateDayLines opens a new bar when the key from GetPeriodKey changes or the day count is
 * reached, and folds each day into the open bar. Days of one period must stand next to each other
 * in the input, because just the previous key is remembered.
 */
#include "terminal/core/PeriodBars.h"

#include "terminal/core/HistoryFile.h"
#include "terminal/core/PriceRules.h"
#include "terminal/core/StockDataStore.h"
#include "terminal/core/StockKind.h"
#include "terminal/core/TradeClock.h"

#include <algorithm>
#include <cstring>

// Dates with the same key belong to one bar; an unknown period gives 0.
int32_t GetPeriodKey(int period, int32_t date)
{
    switch (period) {
    case PERIOD_WEEK:
        return GetWeekKeyDate(date);
    case PERIOD_MONTH:
        return GetMonthStartDate(date);
    case PERIOD_QUARTER:
        return GetQuarterStartDate(date);
    case PERIOD_YEAR:
        return GetYearStartDate(date);
    default:
        return 0;
    }
}

int AggregateDayLines(const KLineBar* dayBars, KLineBar* out, int capacity, int dayCount, int period,
                      const char* code, int market, int daysPerBar)
{
    if (!out || capacity <= 0)
        return 0;
    // The whole output is cleared first: amount and volume are summed straight into the zeroes,
    // and unused bars stay blank.
    std::memset(out, 0, sizeof(KLineBar) * size_t(capacity));
    if (!dayBars || dayCount <= 0)
        return 0;
    const bool byCount = period == PERIOD_MULTIDAY;
    if (!byCount && period != PERIOD_WEEK && period != PERIOD_MONTH && period != PERIOD_QUARTER &&
        period != PERIOD_YEAR)
        return 0;
    if (byCount && daysPerBar <= 0)
        return 0;
    const char* c = code ? code : "";
    bool hundred = false;
    if (CStockDataStore* store = StockStore()) {
        const int kind = GetStockKind(market, c);
        hundred = (kind == 1 || kind == 11) && store->FindStock(c, market) != nullptr;
    }
    const bool index = IsIndexCode(c, market) != 0;

    int n = -1;
    int inGroup = 0;
    int32_t lastKey = 0;
    for (int i = 0; i < dayCount; ++i) {
        const KLineBar& d = dayBars[i];
        bool start;
        if (byCount) {
            // With daysPerBar 3, seven days give bars of 3, 3 and 1 days.
            start = n < 0 || inGroup >= daysPerBar;
        } else {
            // Within a week the key is its Friday: later dates up to it need
            // no calendar work.
            if (n >= 0 && period == PERIOD_WEEK && d.date > out[n].date && d.date <= lastKey) {
                start = false;
            } else {
                const int32_t key = GetPeriodKey(period, d.date);
                start = n < 0 || key != lastKey;
                lastKey = key;
            }
        }
        if (start) {
            // When the output is full the later days are dropped and the finished bars stay.
            if (n + 1 >= capacity)
                break;
            ++n;
            inGroup = 0;
            KLineBar& b = out[n];
            b.open = d.open;
            b.high = d.high;
            b.low = d.low;
            b.extra = 0;
        }
        KLineBar& b = out[n];
        ++inGroup;
        // Overwritten each day, so the bar ends up with the date and close of its last day.
        b.date = d.date;
        b.high = std::max(b.high, d.high);
        b.low = std::min(b.low, d.low);
        b.close = d.close;
        b.amount += d.amount;
        // The division is done per day, so remainders are lost daily: 250 and 250 add up to 4, not
        // 5.
        b.volume += hundred ? d.volume / 100 : d.volume;
        if (index)
            b.SetCounts(int16_t(b.RisingCount() + d.RisingCount()), int16_t(b.FallingCount() + d.FallingCount()));
        else
            b.extra = d.extra;
    }
    return n + 1;
}
