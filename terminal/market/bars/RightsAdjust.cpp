/*
 * Applies ex-rights adjustment to a bar array in place and returns how many of its bars are valid.
 * ApplyRightsAdjust picks the route by period: minute and day bars go straight to the
 * CBaseInfoStore, while longer periods are also rebuilt from adjusted local day bars. Online, and
 * for multi-day bars, the period bars are adjusted first and MergeDayBarsIntoPeriods then
 * overwrites those the days can reproduce. Otherwise AggregateDayLines builds the whole series
 * anew, so the returned count can be smaller than the one passed in.
 */
#include "terminal/market/bars/RightsAdjust.h"

#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/bars/PeriodBars.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsMinutePeriodRightsAdjust(int period) { return (period >= 0 && period <= 3) || period == 7 || period == 8; }

int KindOfRightsAdjust(const StockRecord* r)
{
    // The code is copied up to its first NUL or the field's end, because a code that fills the
    // field has no terminator.
    return GetStockKind(r->market, std::string(r->code, strnlen(r->code, sizeof r->code)).c_str());
}

// Reads the local day bars into a buffer ten slots larger than the history capacity, then trims it
// to the count read. A negative count gives an empty vector, so callers need only test for empty.
std::vector<KLineBar> LocalDayBars(const StockRecord* record)
{
    const int cap = GetHistoryCapacity(record, PERIOD_DAY, 1) + 10;
    std::vector<KLineBar> days(static_cast<size_t>(cap));
    QuoteSnapshot q;
    const int n = ReadKLinesWithToday(record, days.data(), cap, PERIOD_DAY, &q, nullptr, 1);
    days.resize(size_t(std::max(n, 0)));
    return days;
}

} // namespace

void MergeDayBarsIntoPeriods(KLineBar* periodBars, int periodCount, const KLineBar* dayBars, int dayCount, int period,
                             bool complete, int kind)
{
    (void)period;
    if (!periodBars || !dayBars || periodCount <= 0 || dayCount <= 0)
        return;
    const bool hundred = kind == 1 || kind == 11;
    // Each day is divided before summing, and the division drops the remainder: two days of 150
    // give 1 + 1 = 2, not 3.
    auto vol = [&](uint32_t v) { return hundred ? v / 100 : v; };
    std::vector<KLineBar> rebuilt;
    int p = 0;
    while (p < periodCount && periodBars[p].date < dayBars[0].date)
        ++p;
    int d = 0;
    if (p < periodCount)
        while (d < dayCount && dayBars[d].date <= periodBars[p].date)
            ++d;
    // p: the boundary passed; days after it belong to bar p+1.
    int range = p + 1;
    for (; d < dayCount && range < periodCount; ++range) {
        // No day falls within this bar, so nothing is rebuilt for it and the same day is tried
        // against the next bar.
        if (dayBars[d].date > periodBars[range].date)
            continue;
        KLineBar b = dayBars[d];
        b.volume = vol(b.volume);
        for (++d; d < dayCount && dayBars[d].date <= periodBars[range].date; ++d) {
            const KLineBar& x = dayBars[d];
            // The rebuilt bar takes the date of its last day, and the write-back below matches on
            // that date. A period bar dated otherwise keeps its old values.
            b.date = x.date;
            b.close = x.close;
            b.high = std::max(b.high, x.high);
            b.low = std::min(b.low, x.low);
            b.amount += x.amount;
            b.volume += vol(x.volume);
            b.SetCounts(int16_t(b.RisingCount() + x.RisingCount()), int16_t(b.FallingCount() + x.FallingCount()));
        }
        rebuilt.push_back(b);
    }
    // An unfinished last period is left out. With 4 rebuilt bars and complete false, end is 3 and
    // bars 1 and 2 are written. The empty test keeps the unsigned size from wrapping below zero.
    const size_t end = complete ? rebuilt.size() : (rebuilt.empty() ? 0 : rebuilt.size() - 1);
    int at = 0;
    for (size_t i = 1; i < end; ++i) {
        // Both series ascend by date, so the position only moves forward.
        while (at < periodCount && periodBars[at].date < rebuilt[i].date)
            ++at;
        if (at < periodCount && periodBars[at].date == rebuilt[i].date)
            periodBars[at] = rebuilt[i];
    }
}

int ApplyRightsAdjust(const StockRecord* record, KLineBar* bars, int first, int last, int count, int mode,
                      int period)
{
    if (!record || !bars || count < 1)
        return 0;
    if (IsIndexStock(record))
        return count;
    CBaseInfoStore* info = GetBaseInfoStore(StockStore());
    if (!info || (!IsForwardAdjust(mode) && !IsBackwardAdjust(mode)))
        return count;
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (IsMinutePeriodRightsAdjust(period)) {
        // Walks back to where the month-day value drops, which marks a new year: with 1230, 1231,
        // 0102, 0103 it stops at the 0102 bar. The stretch from there to last is adjusted with 0
        // as the final argument, the stretch before it with 1, and anything older is left alone.
        int p = last;
        while (p > first && bars[p].MonthDay() >= bars[p - 1].MonthDay())
            --p;
        info->AdjustMinuteBars(record, bars, p, last, count, mode, 0);
        if (p > first) {
            int q = p - 1;
            while (q > first && bars[q].MonthDay() >= bars[q - 1].MonthDay())
                --q;
            info->AdjustMinuteBars(record, bars, q, p - 1, count, mode, 1);
        }
        return count;
    }
    if (period == PERIOD_DAY) {
        info->AdjustDayBars(record, bars, first, last, count, mode, period);
        return count;
    }
    if (period != PERIOD_WEEK && period != PERIOD_MONTH && period != PERIOD_MULTIDAY && period != PERIOD_QUARTER &&
        period != PERIOD_YEAR)
        return count;
    const StockTableState& st = TableState();
    if (st.online || period == PERIOD_MULTIDAY) {
        info->AdjustDayBars(record, bars, first, last, count, mode, period);
        std::vector<KLineBar> days = LocalDayBars(record);
        // Complete when the last local day reaches dataDate, when the weekday after it does (a
        // Friday before a Monday dataDate), or when the day lines were downloaded. It is settled
        // before early days are erased below.
        const bool complete = !days.empty() && (days.back().date >= st.dataDate ||
                                                GetNextWeekday(days.back().date) >= st.dataDate ||
                                                st.dayLinesDownloaded);
        if (IsBackwardAdjust(mode)) {
            // Local days that start after the first bar can't cover the series in mode 2, so the
            // bars keep the direct adjustment made above.
            if (mode == 2 && (days.empty() || days.front().date > bars[0].date))
                return count;
            // Days before the first bar are dropped before the adjustment, so it runs on the span
            // the bars cover. If no day is left, the merge is skipped.
            auto it = std::find_if(days.begin(), days.end(), [&](const KLineBar& b) { return b.date >= bars[0].date; });
            days.erase(days.begin(), it);
            const int tq = HistoryConfig().tqStart;
            if (mode == 4 && !days.empty() && tq >= bars[0].date && tq <= days.front().date)
                return count;
        }
        if (!days.empty()) {
            info->AdjustDayBars(record, days.data(), 0, int(days.size()) - 1, int(days.size()), mode, PERIOD_DAY);
            MergeDayBarsIntoPeriods(bars, count, days.data(), int(days.size()), period, complete, KindOfRightsAdjust(record));
        }
        // Cached day bars fill in when the local days stop short. They are merged as complete, so
        // the last period bar can be replaced too.
        if (IsForwardAdjust(mode) && !complete && st.online) {
            std::vector<KLineBar> cached(static_cast<size_t>(GetDownloadBlockSize()));
            const int n = ReadCachedKLines(record, record->market, cached.data(), int(cached.size()), PERIOD_DAY, 1);
            if (n > 0) {
                info->AdjustDayBars(record, cached.data(), 0, n - 1, n, mode, PERIOD_DAY);
                MergeDayBarsIntoPeriods(bars, count, cached.data(), n, period, true, KindOfRightsAdjust(record));
            }
        }
        return count;
    }
    // Offline: rebuild every period bar from the adjusted local days.
    std::vector<KLineBar> days = LocalDayBars(record);
    if (days.empty())
        return count;
    info->AdjustDayBars(record, days.data(), 0, int(days.size()) - 1, int(days.size()), mode, PERIOD_DAY);
    std::vector<KLineBar> built(days.size());
    const std::string code(record->code, strnlen(record->code, sizeof record->code));
    const int n = AggregateDayLines(days.data(), built.data(), int(built.size()), int(days.size()), period,
                                    code.c_str(), record->market, 1);
    // Keeps the newest bars, moved to the front of the array. With count 100 and n 130, built bars
    // 30 to 129 are copied; with n 80, only the first 80 slots are valid afterwards.
    const int keep = std::min(count, n);
    std::memcpy(bars, built.data() + (n - keep), sizeof(KLineBar) * size_t(keep));
    return keep;
}
