// Period bars from day bars against groups computed here from the calendar.
#include "terminal/market/HistoryFile.h"
#include "terminal/market/bars/PeriodBars.h"

#include "tests/support/market_gen/HistoryGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace std::chrono;

// Independent keys: Monday of the ISO week, month, quarter and year.
int32_t ExpectedKey(int period, int32_t date)
{
    const year_month_day ymd {year(date / 10000), month(unsigned(date / 100 % 100)), day(unsigned(date % 100))};
    switch (period) {
    case PERIOD_WEEK: {
        const sys_days d {ymd};
        const sys_days monday = d - (weekday(d) - Monday);
        return int32_t((monday - sys_days {year(1970) / 1 / 1}).count());
    }
    case PERIOD_MONTH:
        return date / 100;
    case PERIOD_QUARTER:
        return date / 10000 * 10 + (date / 100 % 100 - 1) / 3;
    default:
        return date / 10000;
    }
}

// A day added to the bar of its period, as the plain grouping builds it.
void AddDay(KLineBar& w, const KLineBar& d)
{
    w.date = d.date;
    w.high = std::max(w.high, d.high);
    w.low = std::min(w.low, d.low);
    w.close = d.close;
    w.amount += d.amount;
    w.volume += d.volume;
}

std::vector<KLineBar> DayBars(int32_t end, int count)
{
    std::vector<KLineBar> v;
    int i = 0;
    for (int32_t d : marketgen::TradingDays(end, count)) {
        KLineBar b {};
        b.date = d;
        b.open = 10.0f + float(i % 7);
        b.high = b.open + 1.0f + float(i % 3);
        b.low = b.open - 1.0f - float(i % 5) * 0.1f;
        b.close = b.open + 0.5f;
        b.amount = 100.0f * float(i);
        b.volume = uint32_t(1000 + i);
        v.push_back(b);
        ++i;
    }
    return v;
}

TEST(PeriodBarsTest, MatchesGroupsComputedFromTheCalendar)
{
    // Two years around a year end whose week straddles it (2026-12-28 ..
    // 2027-01-01), holidays cut out so some weeks are short.
    std::vector<KLineBar> days = DayBars(20270226, 320);
    std::erase_if(days, [](const KLineBar& b) { return b.date >= 20261001 && b.date <= 20261007; });
    for (int period : {PERIOD_WEEK, PERIOD_MONTH, PERIOD_QUARTER, PERIOD_YEAR}) {
        SCOPED_TRACE(period);
        std::vector<KLineBar> want;
        int32_t lastKey = -1;
        for (const KLineBar& d : days) {
            const int32_t key = ExpectedKey(period, d.date);
            if (want.empty() || key != lastKey) {
                want.push_back(d);
            } else {
                AddDay(want.back(), d);
            }
            lastKey = key;
        }
        std::vector<KLineBar> got(days.size());
        const int n = AggregateDayLines(days.data(), got.data(), int(got.size()), int(days.size()), period,
                                        "600000", 1, 1);
        ASSERT_EQ(n, int(want.size()));
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(got[i].date, want[i].date) << i;
            EXPECT_FLOAT_EQ(got[i].open, want[i].open);
            EXPECT_FLOAT_EQ(got[i].high, want[i].high);
            EXPECT_FLOAT_EQ(got[i].low, want[i].low);
            EXPECT_FLOAT_EQ(got[i].close, want[i].close);
            EXPECT_FLOAT_EQ(got[i].amount, want[i].amount);
            EXPECT_EQ(got[i].volume, want[i].volume);
        }
    }
    // The week across the year end is one bar dated on its Friday.
    std::vector<KLineBar> weeks(days.size());
    const int n = AggregateDayLines(days.data(), weeks.data(), int(weeks.size()), int(days.size()), PERIOD_WEEK,
                                    "600000", 1, 1);
    bool found = false;
    for (int i = 0; i < n; ++i)
        found |= weeks[size_t(i)].date == 20270101;
    EXPECT_TRUE(found);
}

// Two days share a bar when their keys are equal, whatever their order:
// dates that fall back, repeat or name no month (key 0) group as the keys
// say, and building over the day bars themselves gives the same bars.
TEST(PeriodBarsTest, OddDatesGroupByKeyAndBarsBuildOverTheirDays)
{
    const int32_t dates[] = {20230105, 20230103, 20230103, 20230110, 20230111, 20230112, 20230113, 20230116,
                             20231305, 20231306, 20231405, 20230201, 20230131, 20230202, 20230203, 20230206,
                             20230207, 20230208, 20230301, 19000000, 20230302};
    std::vector<KLineBar> days;
    int i = 0;
    for (int32_t d : dates) {
        KLineBar b {};
        b.date = d;
        b.open = 10.0f + float(i);
        b.high = b.open + float(i % 4);
        b.low = b.open - float(i % 3);
        b.close = b.open + 0.25f;
        b.amount = float(i * 10);
        b.volume = uint32_t(100 + i);
        b.extra = uint32_t(i * 65537);
        days.push_back(b);
        ++i;
    }
    for (const char* code : {"600000", "000001"}) { // a share and an index
        for (int period : {PERIOD_WEEK, PERIOD_MONTH, PERIOD_QUARTER, PERIOD_YEAR, PERIOD_MULTIDAY}) {
            SCOPED_TRACE(testing::Message() << code << " period " << period);
            std::vector<KLineBar> want;
            int32_t lastKey = 0;
            uint32_t rising = 0, falling = 0;
            int inGroup = 0;
            const bool index = code[0] == '0';
            for (const KLineBar& d : days) {
                const int32_t key = GetPeriodKey(period, d.date);
                const bool start = want.empty() || (period == PERIOD_MULTIDAY ? inGroup == 2 : key != lastKey);
                lastKey = key;
                if (start) {
                    want.push_back(d);
                    want.back().amount = want.back().volume = 0;
                    rising = falling = 0;
                    inGroup = 0;
                }
                KLineBar& w = want.back();
                ++inGroup;
                AddDay(w, d);
                rising = uint16_t(rising + (d.extra & 0xFFFF));
                falling = uint16_t(falling + (d.extra >> 16));
                w.extra = index ? (rising | falling << 16) : d.extra;
            }
            std::vector<KLineBar> apart(days.size()), over = days;
            const int n = AggregateDayLines(days.data(), apart.data(), int(days.size()), int(days.size()), period,
                                            code, 1, 2);
            ASSERT_EQ(AggregateDayLines(over.data(), over.data(), int(over.size()), int(over.size()), period, code, 1,
                                        2),
                      n);
            ASSERT_EQ(n, int(want.size()));
            for (int k = 0; k < n; ++k) {
                SCOPED_TRACE(k);
                EXPECT_EQ(apart[size_t(k)].date, want[size_t(k)].date);
                EXPECT_EQ(apart[size_t(k)].open, want[size_t(k)].open);
                EXPECT_EQ(apart[size_t(k)].high, want[size_t(k)].high);
                EXPECT_EQ(apart[size_t(k)].low, want[size_t(k)].low);
                EXPECT_EQ(apart[size_t(k)].close, want[size_t(k)].close);
                EXPECT_EQ(apart[size_t(k)].amount, want[size_t(k)].amount);
                EXPECT_EQ(apart[size_t(k)].volume, want[size_t(k)].volume);
                EXPECT_EQ(apart[size_t(k)].extra, want[size_t(k)].extra);
            }
            EXPECT_EQ(std::memcmp(apart.data(), over.data(), sizeof(KLineBar) * size_t(n)), 0);
        }
    }
}

TEST(PeriodBarsTest, MultiDayGroupsAndCapacity)
{
    const std::vector<KLineBar> days = DayBars(20260130, 10);
    KLineBar out[4];
    ASSERT_EQ(AggregateDayLines(days.data(), out, 4, 10, PERIOD_MULTIDAY, "600000", 1, 3), 4);
    EXPECT_EQ(out[0].date, days[2].date);
    EXPECT_EQ(out[3].date, days[9].date); // the short last group
    EXPECT_EQ(out[3].volume, days[9].volume);
    EXPECT_EQ(AggregateDayLines(days.data(), out, 2, 10, PERIOD_MULTIDAY, "600000", 1, 3), 2);
    EXPECT_EQ(out[1].date, days[5].date);
    EXPECT_EQ(AggregateDayLines(days.data(), out, 4, 10, PERIOD_DAY, "600000", 1, 3), 0);
    EXPECT_EQ(AggregateDayLines(days.data(), out, 4, 10, PERIOD_MULTIDAY, "600000", 1, 0), 0);
}

// The bars built are all that is written: the caller's bars past the count
// keep their bytes, for every period, at room for every day and at room cut
// short; a call that builds nothing (no days, a day period, no days per
// bar) writes nothing.
TEST(PeriodBarsTest, BarsPastTheCountAreLeftAsTheyWere)
{
    const std::vector<KLineBar> days = DayBars(20261231, 300);
    constexpr unsigned char kGuard = 0xA5;
    auto untouchedFrom = [&](const std::vector<KLineBar>& out, int from) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(out.data() + from);
        const size_t size = sizeof(KLineBar) * (out.size() - size_t(from));
        return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == kGuard; });
    };
    for (const char* code : {"600000", "000001"}) {
        for (int period : {PERIOD_WEEK, PERIOD_MONTH, PERIOD_QUARTER, PERIOD_YEAR, PERIOD_MULTIDAY}) {
            std::vector<KLineBar> all(days.size());
            const int built = AggregateDayLines(days.data(), all.data(), int(all.size()), int(days.size()), period,
                                                code, 1, 3);
            ASSERT_GT(built, 1);
            for (const int capacity : {int(days.size()), built, built / 2}) {
                SCOPED_TRACE(testing::Message() << code << " period " << period << " capacity " << capacity);
                std::vector<KLineBar> out(days.size());
                std::memset(out.data(), kGuard, sizeof(KLineBar) * out.size());
                const int n = AggregateDayLines(days.data(), out.data(), capacity, int(days.size()), period, code,
                                                1, 3);
                ASSERT_EQ(n, std::min(capacity, built));
                EXPECT_EQ(std::memcmp(out.data(), all.data(), sizeof(KLineBar) * size_t(n)), 0);
                EXPECT_TRUE(untouchedFrom(out, n));
            }
        }
    }
    struct Nothing {
        const char* what;
        int dayCount, period, daysPerBar;
    };
    for (const Nothing& c : {Nothing {"no days", 0, PERIOD_WEEK, 1}, Nothing {"day period", 300, PERIOD_DAY, 1},
                             Nothing {"no days per bar", 300, PERIOD_MULTIDAY, 0}}) {
        SCOPED_TRACE(c.what);
        std::vector<KLineBar> out(days.size());
        std::memset(out.data(), kGuard, sizeof(KLineBar) * out.size());
        EXPECT_EQ(AggregateDayLines(days.data(), out.data(), int(out.size()), c.dayCount, c.period, "600000", 1,
                                    c.daysPerBar),
                  0);
        EXPECT_TRUE(untouchedFrom(out, 0));
    }
}

// Where a month's run of rising dates ends: at the next month, at a date of
// a month that is none (key 0) and back, at days past a month's last (99,
// 00), at year ends and at the ends of the range of dates; each bar as the
// days grouped by their key and summed in their order give it, built apart
// and over the day bars themselves.
TEST(PeriodBarsTest, MonthRunsEndWhereTheKeyChanges)
{
    const std::vector<std::vector<int32_t>> cases = {
        {20230127, 20230130, 20230131, 20230201, 20230202, 20230227, 20230228, 20230301},
        {20231228, 20231229, 20240102, 20240103, 20241231, 20250102},
        {20230130, 20230199, 20230200, 20230201, 20230299, 20230300, 20230301},
        {20231229, 20231299, 20231300, 20231301, 20231401, 20240101, 20240102},
        {18991231, 19000101, 19000102, 19000201, 40001231, 40010101, 40010102},
        {-20230105, -20230104, -150, -120, -99, -1, 0, 1, 99, 100, 101, 19990101, 19990102},
        {2147483600, 2147483601, 2147483647},
        {-2147483647 - 1, -2147483600, -2147483599, 20230105},
    };
    for (const std::vector<int32_t>& dates : cases) {
        SCOPED_TRACE(testing::Message() << "from " << dates.front());
        std::vector<KLineBar> days;
        for (size_t i = 0; i < dates.size(); ++i) {
            KLineBar b {};
            b.date = dates[i];
            b.open = 5.0f + float(i);
            b.high = b.open + float(i % 3);
            b.low = b.open - float(i % 2);
            b.close = b.open + 0.125f;
            b.amount = 0.1f * float(i + 1);
            b.volume = uint32_t(7 + i);
            b.extra = uint32_t(i);
            days.push_back(b);
        }
        {
            const int period = PERIOD_MONTH;
            std::vector<KLineBar> want;
            int32_t lastKey = 0;
            for (const KLineBar& d : days) {
                const int32_t key = GetPeriodKey(period, d.date);
                if (want.empty() || key != lastKey) {
                    want.push_back(d);
                    want.back().amount = 0;
                    want.back().volume = 0;
                }
                lastKey = key;
                AddDay(want.back(), d);
                want.back().extra = d.extra;
            }
            std::vector<KLineBar> apart(days.size()), over = days;
            const int n = AggregateDayLines(days.data(), apart.data(), int(days.size()), int(days.size()), period,
                                            "600000", 1, 1);
            ASSERT_EQ(AggregateDayLines(over.data(), over.data(), int(over.size()), int(over.size()), period,
                                        "600000", 1, 1),
                      n);
            ASSERT_EQ(n, int(want.size()));
            EXPECT_EQ(std::memcmp(apart.data(), want.data(), sizeof(KLineBar) * size_t(n)), 0);
            EXPECT_EQ(std::memcmp(over.data(), want.data(), sizeof(KLineBar) * size_t(n)), 0);
        }
    }
}


// Weeks and months byte for byte as the plain steps build them: a day joins
// the bar when its date rises within the run of the last keyed day (up to
// its Friday, before the next month), else it is keyed and starts a bar when
// its key differs; the sums go day by day in order (std::max and std::min,
// the amount from 0, each count wrapping in its 16 bits). Prices with NaN
// and both zeros, amounts that round, volumes that wrap; holidays, gaps,
// dates that fall back, repeat or name no day; a share and an index, built
// apart and over the day bars, at capacities that cut the bars short.
TEST(PeriodBarsTest, WeeksAndMonthsMatchThePlainStepsByteForByte)
{
    std::vector<int32_t> plain;
    for (int32_t d : marketgen::TradingDays(20270226, 420))
        if (d % 100 != 13 && !(d >= 20261001 && d <= 20261007))
            plain.push_back(d);
    std::vector<int32_t> odd = plain;
    for (size_t i = 7; i + 11 < odd.size(); i += 23) {
        odd[i] = odd[i - 3];                        // falls back
        odd[i + 5] = odd[i + 4];                    // repeats
        odd[i + 9] = odd[i + 9] / 100 * 100 + 32;   // no such day
        if (i % 3 == 1)
            odd[i + 11] = 0;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto* dates : {&plain, &odd}) {
        std::vector<KLineBar> days;
        uint32_t seed = 11;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed;
        };
        for (size_t i = 0; i < dates->size(); ++i) {
            KLineBar b {};
            b.date = (*dates)[i];
            b.open = 10.0f + float(next() % 1000) * 0.01f;
            b.high = i % 31 == 4 ? nan : i % 17 == 2 ? 0.0f : b.open + float(next() % 50) * 0.01f;
            b.low = i % 29 == 6 ? nan : i % 19 == 3 ? -0.0f : b.open - float(next() % 50) * 0.01f;
            b.close = b.open + 0.05f;
            b.amount = i % 37 == 8 ? -0.0f : float(next() % 100000) * 1.37f;
            b.volume = next();
            b.extra = next();
            days.push_back(b);
        }
        for (const char* code : {"600000", "000001"}) {
            const bool index = code[0] == '0';
            for (int period : {PERIOD_WEEK, PERIOD_MONTH}) {
                std::vector<KLineBar> want;
                int32_t lastKey = 0, prev = 0;
                int64_t runEnd = 0;
                float amount = 0;
                uint32_t volume = 0, rising = 0, falling = 0;
                for (size_t i = 0; i < days.size(); ++i) {
                    const KLineBar& d = days[i];
                    const bool inRun = period == PERIOD_WEEK ? d.date <= runEnd : d.date < runEnd;
                    if (i == 0 || !(d.date > prev && inRun)) {
                        const int32_t key = GetPeriodKey(period, d.date);
                        if (i == 0 || key != lastKey) {
                            want.push_back(d);
                            amount = 0;
                            volume = rising = falling = 0;
                        }
                        lastKey = key;
                        const int64_t month = d.date / 100;
                        runEnd = period == PERIOD_WEEK ? key : month < 0 ? month * 100 + 1 : (month + 1) * 100;
                    }
                    prev = d.date;
                    KLineBar& w = want.back();
                    w.date = d.date;
                    w.high = std::max(w.high, d.high);
                    w.low = std::min(w.low, d.low);
                    w.close = d.close;
                    amount += d.amount;
                    volume += d.volume;
                    rising = uint16_t(rising + (d.extra & 0xFFFF));
                    falling = uint16_t(falling + (d.extra >> 16));
                    w.amount = amount;
                    w.volume = volume;
                    w.extra = index ? (rising | falling << 16) : d.extra;
                }
                for (const int capacity : {int(days.size()), int(want.size()), int(want.size()) / 2}) {
                    SCOPED_TRACE(testing::Message() << (dates == &plain ? "plain " : "odd ") << code << " period "
                                                    << period << " capacity " << capacity);
                    std::vector<KLineBar> apart(static_cast<size_t>(capacity)), over = days;
                    const int n = AggregateDayLines(days.data(), apart.data(), capacity, int(days.size()), period,
                                                    code, 1, 1);
                    ASSERT_EQ(n, std::min(capacity, int(want.size())));
                    ASSERT_EQ(AggregateDayLines(over.data(), over.data(), capacity, int(over.size()), period, code, 1,
                                                1),
                              n);
                    for (int k = 0; k < n; ++k) {
                        ASSERT_EQ(std::memcmp(&apart[size_t(k)], &want[size_t(k)], sizeof(KLineBar)), 0) << "bar " << k;
                        ASSERT_EQ(std::memcmp(&over[size_t(k)], &want[size_t(k)], sizeof(KLineBar)), 0) << "bar " << k;
                    }
                }
            }
        }
    }
}

} // namespace
