#include "terminal/market/bars/PeriodBars.h"

#include "terminal/market/HistoryFile.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"

#include "platform/base/CpuFeatures.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

int MonthDays(int y, int m)
{
    static const int8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m != 2)
        return kDays[m - 1];
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 ? 29 : 28;
}

// Week keys of dates in rising order: within a month, or into the next one,
// the day count moves by the days between, so the calendar is needed only
// after a gap or a bad date. The key is a function of the date alone; what
// the class keeps only saves work. After a Friday key it also keeps the
// Monday to Friday that follow, in one month or across two: their valid
// dates all take that next Friday as their key, with no calendar work at all
// (and no day count kept: the next date keyed by the calendar after them is
// counted from its own date).
class WeekKeys {
public:
    int32_t Key(int32_t date)
    {
        // Dates of one month between them are valid; a week across two
        // months takes the valid dates of each.
        if (date >= m_nextMonday && date <= m_nextFriday && (date <= m_mondayMonthEnd || date >= m_fridayMonthStart)) {
            m_date = 0;
            const int32_t friday = m_nextFriday;
            NoteFriday(friday, m_nextFridayDay, m_nextWeekMonthDays);
            return friday;
        }
        return CalendarKey(date);
    }

private:
    __attribute__((noinline)) int32_t CalendarKey(int32_t date)
    {
        const int day = date % 100;
        if (m_date != 0 && date > m_date && date / 100 == m_date / 100 && day <= m_monthDays) {
            m_serial += date - m_date;
        } else if (m_date != 0 && date / 100 == NextMonth(m_date / 100) && day >= 1 &&
                   day <= (m_nextDays ? m_nextDays : (m_nextDays = NextMonthDays()))) {
            m_serial += m_monthDays - m_date % 100 + day;
            m_monthDays = m_nextDays;
            m_nextDays = 0;
        } else {
            if (!IsValidDate(date)) {
                m_date = 0;
                return 0;
            }
            const int y = date / 10000;
            const int m = date / 100 % 100;
            const int yy = y - (m <= 2);
            const int yoe = yy % 400;
            // Days since a March 1 that fell on a Wednesday.
            m_serial = yoe * 365 + yoe / 4 - yoe / 100 + (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day - 1;
            m_monthDays = MonthDays(y, m);
            m_nextDays = 0;
        }
        m_date = date;
        const int wd = (m_serial + 5) % 7; // 0 Friday, 1 Saturday ... 6 Thursday
        if (wd == 0)
            NoteFriday(date, day, m_monthDays);
        if (wd <= 2)
            return date;
        const int friday = day + 7 - wd;
        if (friday <= m_monthDays) {
            NoteFriday(date + 7 - wd, friday, m_monthDays);
            return date + 7 - wd;
        }
        const int32_t next = NextMonth(date / 100);
        if (next / 100 <= 4000)
            NoteFriday(next * 100 + friday - m_monthDays, friday - m_monthDays, MonthDays(next / 100, next % 100));
        return next * 100 + friday - m_monthDays;
    }

    static int32_t NextMonth(int32_t yearMonth)
    {
        return yearMonth % 100 == 12 ? (yearMonth / 100 + 1) * 100 + 1 : yearMonth + 1;
    }
    int NextMonthDays() const
    {
        const int32_t next = NextMonth(m_date / 100);
        return next / 100 > 4000 ? 0 : MonthDays(next / 100, next % 100);
    }
    // A Friday (its date, day of month and its month's days): keeps the
    // next Monday to Friday when they lie in one month, this one or the next.
    void NoteFriday(int32_t friday, int day, int monthDays)
    {
        if (day + 7 <= monthDays) {
            m_nextMonday = friday + 3;
            m_nextFriday = friday + 7;
            m_nextFridayDay = day + 7;
            m_nextWeekMonthDays = monthDays;
            OneMonthWeek();
            return;
        }
        // The Friday is a valid date: its month is 1 to 12.
        const int32_t yearMonth = friday / 100;
        const int year = yearMonth / 100, month = yearMonth - year * 100;
        int32_t next;
        if (month == 12) {
            if (year >= 4000) {
                m_nextMonday = 1;
                m_nextFriday = 0;
                return;
            }
            next = (year + 1) * 100 + 1;
            m_nextWeekMonthDays = 31;
        } else {
            next = yearMonth + 1;
            m_nextWeekMonthDays = MonthDays(year, month + 1);
        }
        m_nextFridayDay = day + 7 - monthDays;
        m_nextFriday = next * 100 + m_nextFridayDay;
        if (day + 3 > monthDays) {
            m_nextMonday = next * 100 + m_nextFridayDay - 4;
            OneMonthWeek();
            return;
        }
        // Monday in this month, Friday in the next.
        m_nextMonday = friday + 3;
        m_mondayMonthEnd = yearMonth * 100 + monthDays;
        m_fridayMonthStart = next * 100 + 1;
    }
    // The next week lies in one month.
    void OneMonthWeek()
    {
        m_mondayMonthEnd = m_nextFriday;
        m_fridayMonthStart = m_nextFriday + 1;
    }

    // The last date the calendar keyed (0 after a bad one, or after a date
    // of the kept week), its day count and its month's days.
    int32_t m_date = 0;
    int m_serial = 0;
    int m_monthDays = 0;
    int m_nextDays = 0; // days of the month after, 0 until needed
    // The Monday to Friday after the last Friday key (none: Monday > Friday).
    int32_t m_nextMonday = 1;
    int32_t m_nextFriday = 0;
    int m_nextFridayDay = 0;
    int m_nextWeekMonthDays = 0; // days of the Friday's month
    // The last date of the Monday's month within the week (its Friday when
    // the week lies in one month) and the first date of the Friday's month.
    int32_t m_mondayMonthEnd = 0;
    int32_t m_fridayMonthStart = 1;
};

// The bar being built stays in locals and is written out whole when the
// next one starts. Returns the bars written.
template <bool kIndex, bool kHundred>
int BuildBars(const KLineBar* dayBars, KLineBar* out, int capacity, int dayCount, int period, int daysPerBar)
{
    const bool byCount = period == PERIOD_MULTIDAY;
    int n = -1;
    int inGroup = 0;
    int32_t lastKey = 0;
    WeekKeys weeks;
    int32_t date = 0;
    float open = 0, high = 0, low = 0, close = 0, amount = 0;
    uint32_t volume = 0, extra = 0;
    auto add = [&](const KLineBar& d) {
        ++inGroup;
        date = d.date;
        high = std::max(high, d.high);
        low = std::min(low, d.low);
        close = d.close;
        amount += d.amount;
        volume += kHundred ? d.volume / 100 : d.volume;
        if (kIndex) {
            const uint32_t rising = uint16_t(int16_t((extra & 0xFFFF) + (d.extra & 0xFFFF)));
            const uint32_t falling = uint16_t(int16_t((extra >> 16) + (d.extra >> 16)));
            extra = rising | falling << 16;
        } else {
            extra = d.extra;
        }
    };
    auto flush = [&] {
        KLineBar& o = out[n];
        o.date = date;
        o.open = open;
        o.high = high;
        o.low = low;
        o.close = close;
        o.amount = amount;
        o.volume = volume;
        o.extra = extra;
    };
    int i = 0;
    while (i < dayCount) {
        const KLineBar& d = dayBars[i];
        bool start;
        if (byCount) {
            start = n < 0 || inGroup >= daysPerBar;
        } else {
            const int32_t key = period == PERIOD_WEEK ? weeks.Key(d.date) : GetPeriodKey(period, d.date);
            start = n < 0 || key != lastKey;
            lastKey = key;
        }
        if (start) {
            if (n + 1 >= capacity)
                break;
            if (n >= 0)
                flush();
            ++n;
            inGroup = 0;
            open = d.open;
            high = d.high;
            low = d.low;
            amount = 0;
            volume = 0;
            extra = 0;
        }
        add(d);
        ++i;
        // Within a week the key is its Friday: later dates up to it need no
        // calendar work.
        if (period == PERIOD_WEEK)
            for (; i < dayCount && dayBars[i].date > date && dayBars[i].date <= lastKey; ++i)
                add(dayBars[i]);
    }
    if (n >= 0)
        flush();
    return n + 1;
}

// The keys of months as GetPeriodKey gives them, without its call: a day
// keeps the bar of the day before it when its date rises within the same
// year and month.
struct MonthKeys {
    int32_t Key(int32_t date) const
    {
        const int32_t year = date / 10000, month = date / 100 % 100;
        return year >= 1900 && year <= 4000 && month >= 1 && month <= 12 ? date / 100 * 100 + 1 : 0;
    }
    // A later date is of the same year and month (date / 100 alike) when it
    // lies below this bound: one comparison a day in place of two divisions.
    static int64_t RunEnd(int32_t date, int32_t /*key*/)
    {
        const int64_t month = date / 100;
        return month < 0 ? month * 100 + 1 : (month + 1) * 100;
    }
    static bool InRun(int32_t next, int64_t end) { return next < end; }
};

// Within a week the key is its Friday: later dates up to it need no
// calendar work.
struct WeekRuns : WeekKeys {
    static int32_t RunEnd(int32_t /*date*/, int32_t key) { return key; }
    static bool InRun(int32_t next, int32_t key) { return next <= key; }
};

// The sums of a bar being built, field by field: the open of its first
// day, the extremes, the amount and volume (in hundreds for kHundred) and,
// for an index, its counts of rising and falling members, each wrapping in
// its 16 bits.
template <bool kIndex, bool kHundred>
struct BarSums {
    float open = 0, high = 0, low = 0, amount = 0;
    uint32_t volume = 0, extra = 0;

    void Start(const KLineBar* d)
    {
        open = d->open;
        high = d->high;
        low = d->low;
        amount = 0;
        volume = 0;
        extra = 0;
        Add(d);
    }
    void Add(const KLineBar* d)
    {
        high = std::max(high, d->high);
        low = std::min(low, d->low);
        amount += d->amount;
        volume += kHundred ? d->volume / 100 : d->volume;
        if (kIndex) {
            const uint32_t rising = uint16_t(int16_t((extra & 0xFFFF) + (d->extra & 0xFFFF)));
            const uint32_t falling = uint16_t(int16_t((extra >> 16) + (d->extra >> 16)));
            extra = rising | falling << 16;
        }
    }
    // The bar: date and close (and a share's counts) of its last day.
    void Write(KLineBar* out, const KLineBar* lastDay) const
    {
        // Read before writing: out may be the day bars themselves.
        const int32_t date = lastDay->date;
        const float close = lastDay->close;
        const uint32_t last = kIndex ? extra : lastDay->extra;
        out->date = date;
        out->open = open;
        out->high = high;
        out->low = low;
        out->close = close;
        out->amount = amount;
        out->volume = volume;
        out->extra = last;
    }
};

#if defined(__x86_64__)
// The same sums with each day's record in one register: its lanes are the
// record's fields, and each lane keeps its own order of steps, so the lanes
// that are kept come out as the scalar steps give them (the maximum and
// minimum take their operands as std::max and std::min do). Only the amount
// lane is added as a float: the others hold integers, some of whose bit
// patterns are tiny floats. Volumes are taken as they are.
template <bool kIndex>
struct BarSumsAvx2 {
    __m256 first, high, low, amount;
    __m256i volume, counts;

    __attribute__((target("avx2"))) BarSumsAvx2()
        : first(_mm256_setzero_ps()), high(first), low(first), amount(first), volume(_mm256_setzero_si256()),
          counts(volume)
    {
    }

    __attribute__((target("avx2"), always_inline)) static __m256 Load(const KLineBar* d)
    {
        return _mm256_loadu_ps(reinterpret_cast<const float*>(d));
    }
    __attribute__((target("avx2"))) void Start(const KLineBar* d)
    {
        first = high = low = Load(d);
        amount = _mm256_setzero_ps();
        volume = counts = _mm256_setzero_si256();
        Add(first);
    }
    __attribute__((target("avx2"), always_inline)) void Add(__m256 x)
    {
        high = _mm256_max_ps(x, high);
        low = _mm256_min_ps(x, low);
        amount = _mm256_add_ps(amount, _mm256_and_ps(x, _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, 0, 0, -1, 0, 0))));
        volume = _mm256_add_epi32(volume, _mm256_castps_si256(x));
        if (kIndex)
            counts = _mm256_add_epi16(counts, _mm256_castps_si256(x)); // each count wraps in its 16 bits
    }
    __attribute__((target("avx2"))) void Add(const KLineBar* d) { Add(Load(d)); }
    // Read before writing: out may be the day bars.
    __attribute__((target("avx2"))) void Write(KLineBar* out, const KLineBar* lastDay) const
    {
        __m256 r = _mm256_blend_ps(Load(lastDay), first, 0x02);
        r = _mm256_blend_ps(r, high, 0x04);
        r = _mm256_blend_ps(r, low, 0x08);
        r = _mm256_blend_ps(r, amount, 0x20);
        r = _mm256_blend_ps(r, _mm256_castsi256_ps(volume), 0x40);
        if (kIndex)
            r = _mm256_blend_ps(r, _mm256_castsi256_ps(counts), 0x80);
        _mm256_storeu_ps(reinterpret_cast<float*>(out), r);
    }
};
#endif

// Weeks and months as BuildBars builds them, with less work a day: the days
// of a bar after its first are taken while they rise and stay within its
// key, and what the last day of a bar sets (date, close, the counts of a
// share) is taken once from it when the bar is written. Sums holds the bar
// being built (BarSums, or BarSumsAvx2 from a caller built for that set,
// which then takes this walk in whole).
template <class Sums, class Keys>
inline int BuildCalendarBars(const KLineBar* dayBars, KLineBar* out, int capacity, int dayCount)
{
    int n = -1;
    int32_t lastKey = 0;
    Keys keys;
    Sums sums;
    const KLineBar* lastDay = nullptr;
    const KLineBar* p = dayBars;
    const KLineBar* const end = dayBars + dayCount;
    while (p < end) {
        const int32_t key = keys.Key(p->date);
        if (n < 0 || key != lastKey) {
            lastKey = key;
            if (n + 1 >= capacity)
                break;
            if (n >= 0)
                sums.Write(out + n, lastDay);
            ++n;
            sums.Start(p);
        } else {
            sums.Add(p);
        }
        int32_t date = p->date;
        const auto runEnd = Keys::RunEnd(date, lastKey);
        lastDay = p++;
        // Four days after the first are taken in one step when they rise
        // within the bar, so that the end of a bar is no branch to guess and
        // the next bar's sums need not wait for this one's.
        if (end - p >= 4) {
            const int32_t d1 = p[0].date, d2 = p[1].date, d3 = p[2].date, d4 = p[3].date;
            if ((d1 > date) & (d2 > d1) & (d3 > d2) & (d4 > d3) & Keys::InRun(d4, runEnd)) {
                sums.Add(p);
                sums.Add(p + 1);
                sums.Add(p + 2);
                sums.Add(p + 3);
                date = d4;
                lastDay = p + 3;
                p += 4;
            }
        }
        for (; p < end && p->date > date && Keys::InRun(p->date, runEnd); lastDay = p++) {
            sums.Add(p);
            date = p->date;
        }
    }
    if (n >= 0)
        sums.Write(out + n, lastDay);
    return n + 1;
}

#if defined(__x86_64__)
// The walk and its sums in one body built for the wider set.
template <bool kIndex, class Keys>
__attribute__((target("avx2"), flatten)) int BuildCalendarBarsAvx2(const KLineBar* dayBars, KLineBar* out,
                                                                   int capacity, int dayCount)
{
    return BuildCalendarBars<BarSumsAvx2<kIndex>, Keys>(dayBars, out, capacity, dayCount);
}
#endif

template <class Keys>
int BuildCalendarBarsOf(bool index, bool hundred, const KLineBar* dayBars, KLineBar* out, int capacity, int dayCount)
{
#if defined(__x86_64__)
    static const bool avx2 = QOR_CPU_SUPPORTS("avx2");
    if (avx2 && !hundred)
        return index ? BuildCalendarBarsAvx2<true, Keys>(dayBars, out, capacity, dayCount)
                     : BuildCalendarBarsAvx2<false, Keys>(dayBars, out, capacity, dayCount);
#endif
    return index ? (hundred ? BuildCalendarBars<BarSums<true, true>, Keys>(dayBars, out, capacity, dayCount)
                            : BuildCalendarBars<BarSums<true, false>, Keys>(dayBars, out, capacity, dayCount))
                 : (hundred ? BuildCalendarBars<BarSums<false, true>, Keys>(dayBars, out, capacity, dayCount)
                            : BuildCalendarBars<BarSums<false, false>, Keys>(dayBars, out, capacity, dayCount));
}

} // namespace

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
    const bool byCount = period == PERIOD_MULTIDAY;
    const bool known = byCount || period == PERIOD_WEEK || period == PERIOD_MONTH || period == PERIOD_QUARTER ||
                       period == PERIOD_YEAR;
    if (!dayBars || dayCount <= 0 || !known || (byCount && daysPerBar <= 0))
        return 0;
    const char* c = code ? code : "";
    bool hundred = false;
    if (CStockDataStore* store = StockStore()) {
        const int kind = GetStockKind(market, c);
        hundred = (kind == 1 || kind == 11) && store->FindStock(c, market) != nullptr;
    }
    const bool index = IsIndexCode(c, market) != 0;

    if (period == PERIOD_WEEK)
        return BuildCalendarBarsOf<WeekRuns>(index, hundred, dayBars, out, capacity, dayCount);
    if (period == PERIOD_MONTH)
        return BuildCalendarBarsOf<MonthKeys>(index, hundred, dayBars, out, capacity, dayCount);
    return index ? (hundred ? BuildBars<true, true>(dayBars, out, capacity, dayCount, period, daysPerBar)
                            : BuildBars<true, false>(dayBars, out, capacity, dayCount, period, daysPerBar))
                 : (hundred ? BuildBars<false, true>(dayBars, out, capacity, dayCount, period, daysPerBar)
                            : BuildBars<false, false>(dayBars, out, capacity, dayCount, period, daysPerBar));
}
