// The week key and the weekly bars against plain day counting over every
// date from 1990 to 2040.
#include "terminal/market/HistoryFile.h"
#include "terminal/market/bars/PeriodBars.h"
#include "terminal/market/TradeClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Friday of the week for Monday..Thursday, else the date itself.
int32_t CountedWeekKey(int32_t date)
{
    const int64_t day = HistoryDayNumber(date);
    const int wd = int(((day + 4) % 7 + 7) % 7); // 0 Sunday
    if (wd >= 1 && wd <= 4)
        return HistoryDateFromDay(day + 5 - wd);
    return date;
}

TEST(WeekKeySweep, EveryDateMatchesDayCounting)
{
    for (int64_t day = HistoryDayNumber(19900101); day <= HistoryDayNumber(20401231); ++day) {
        const int32_t date = HistoryDateFromDay(day);
        ASSERT_EQ(GetWeekKeyDate(date), CountedWeekKey(date)) << date;
    }
    for (int32_t bad : {19900229, 20230431, 20231300, 20231232, 18991231, 0, -20230101})
        EXPECT_EQ(GetWeekKeyDate(bad), 0) << bad;
}

TEST(WeekKeySweep, WeeklyBarsGroupByKey)
{
    // Every date, weekdays only, a sparse run with gaps and a bad date, and
    // weekdays that now and then step back, repeat or go bad.
    std::vector<std::vector<int32_t>> runs(4);
    for (int64_t day = HistoryDayNumber(19900101); day <= HistoryDayNumber(20401231); ++day) {
        const int32_t date = HistoryDateFromDay(day);
        runs[0].push_back(date);
        const int wd = GetWeekday(date);
        if (wd != 0 && wd != 6)
            runs[1].push_back(date);
        if (day % 3 == 0 || day % 11 == 0)
            runs[2].push_back(date);
    }
    runs[2].insert(runs[2].begin() + 100, 19900231);
    for (size_t i = 0; i < runs[1].size(); ++i) {
        const int32_t date = runs[1][i];
        if (i % 37 == 5 && i >= 12)
            runs[3].push_back(runs[1][i - 1 - i % 11]);
        if (i % 53 == 7)
            runs[3].push_back(date);
        if (i % 71 == 9)
            runs[3].push_back(date / 100 * 100 + 32);
        runs[3].push_back(date);
    }
    // Each Friday, then a bad date (the 32nd or the 99th of the Friday's
    // month, the 0th of the next Friday's: in the gap of a week across two
    // months, or past a week in one), then the next week's Tuesday, which
    // starts a bar, and its Thursday.
    runs.emplace_back();
    for (int64_t day = HistoryDayNumber(19900105); day <= HistoryDayNumber(20401231); day += 7) {
        const int32_t friday = HistoryDateFromDay(day);
        const int32_t tuesday = HistoryDateFromDay(day + 4);
        const int32_t nextMonth = HistoryDateFromDay(day + 7) / 100; // the next Friday's
        const int32_t bad[3] = {friday / 100 * 100 + 32, friday / 100 * 100 + 99, nextMonth * 100};
        runs.back().insert(runs.back().end(), {friday, bad[day % 3], tuesday, HistoryDateFromDay(day + 6)});
    }
    for (const auto& dates : runs) {
        std::vector<KLineBar> days(dates.size());
        for (size_t i = 0; i < dates.size(); ++i) {
            days[i] = KLineBar {};
            days[i].date = dates[i];
            days[i].open = days[i].close = float(i % 50);
            days[i].high = float(i % 50) + 1;
            days[i].low = float(i % 50) - 1;
            days[i].volume = 1;
        }
        std::vector<KLineBar> weeks(days.size());
        const int n = AggregateDayLines(days.data(), weeks.data(), int(weeks.size()), int(days.size()), PERIOD_WEEK,
                                        "600000", 1, 1);
        // Expected: a new bar whenever the key changes.
        std::vector<int32_t> lastDates;
        std::vector<uint32_t> counts;
        int32_t key = 0;
        for (size_t i = 0; i < dates.size(); ++i) {
            const int32_t k = GetWeekKeyDate(dates[i]);
            const bool sameWeek = i > 0 && dates[i] > dates[i - 1] && dates[i] <= key;
            if (i == 0 || (!sameWeek && k != key)) {
                lastDates.push_back(dates[i]);
                counts.push_back(0);
            }
            if (!sameWeek)
                key = k;
            lastDates.back() = dates[i];
            ++counts.back();
        }
        ASSERT_EQ(n, int(lastDates.size()));
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(weeks[size_t(i)].date, lastDates[size_t(i)]) << i;
            ASSERT_EQ(weeks[size_t(i)].volume, counts[size_t(i)]) << weeks[size_t(i)].date;
        }
    }
}

} // namespace
