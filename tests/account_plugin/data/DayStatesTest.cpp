// The day-state series: the account at the end of every trading day,
// rebuilt backwards from the current holdings, and the holding periods, in
// both modes; and random journals against a Python forward replay.
#include "tests/account_plugin/data/FigureRows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// Checks name days by index into this calendar: 4 is Friday 20260109, 5 the Monday after it, 9 the
// last day, from which the states are rebuilt backwards.
const std::vector<int32_t> kDays = Weekdays(10); // 20260105 .. 20260116

// A missing key reads as 0, so this cannot tell a position that is absent from one stored as zero;
// HasKey does that. The last argument picks one of the three currencies.
int32_t Qty(const DayState& s, const char* key, int c = 0)
{
    const auto it = s.quantities[c].find(key);
    return it == s.quantities[c].end() ? 0 : it->second;
}

// Looks for the key itself, because a position that reaches zero must be removed from the day's
// map and not be left there as 0.
bool HasKey(const DayState& s, const char* key, int c = 0)
{
    return s.quantities[c].count(key) != 0;
}

// Only the first periodCount entries of an entry's periods are in use, so just those are copied. A
// security that is not in the list gives no periods.
std::vector<HoldingPeriod> Periods(const std::vector<SecurityEntry>& list, const char* key)
{
    const int i = figures::FindSecurityIndex(list, key);
    if (i < 0)
        return {};
    const SecurityEntry& e = list[size_t(i)];
    return std::vector<HoldingPeriod>(e.periods.begin(), e.periods.begin() + e.periodCount);
}

} // namespace

// Declared outside the unnamed namespace so that the comparison of two vectors, inside the
// standard library and gtest, finds it by argument-dependent lookup.
bool operator==(const HoldingPeriod& a, const HoldingPeriod& b)
{
    return a.start == b.start && a.end == b.end;
}

// gtest calls this hook when a comparison fails, so the message shows the two dates instead of raw
// bytes.
void PrintTo(const HoldingPeriod& p, std::ostream* os)
{
    *os << "(" << p.start << ", " << p.end << ")";
}

TEST(DayStates, CasesOfOneUsersJournal)
{
    // Each case gives the current holdings, the journal that led to them and a check of the
    // resulting days and security list.
    struct Case {
        const char* name;
        std::vector<HoldingRecord> holdings;
        std::vector<JournalRecord> journal;
        std::function<void(const std::vector<DayState>&, const std::vector<SecurityEntry>&)> check;
    };
    const Case cases[] = {
        {"a buy on the last day",
            {Held('1', "600000", 100)},
            {Row(kDays[9], "4012", '1', "600000", 100, -1000000)},
            [](const std::vector<DayState>& d, const std::vector<SecurityEntry>& list) {
                // The last day equals the holdings. Undoing the purchase of 100 leaves 0, so the
                // key is gone on all earlier days.
                EXPECT_EQ(Qty(d[9], "1600000"), 100);
                for (int i = 0; i < 9; ++i)
                    EXPECT_FALSE(HasKey(d[size_t(i)], "1600000")) << i;
                // A security still held has its period closed at the last calendar day, here also
                // the day of purchase.
                EXPECT_EQ(Periods(list, "1600000"), (std::vector<HoldingPeriod>{{kDays[9], kDays[9]}}));
                // firstRow and lastRow are the inclusive journal indexes of the day's rows; -1
                // marks a day without any.
                EXPECT_EQ(d[9].firstRow, 0);
                EXPECT_EQ(d[9].lastRow, 0);
                EXPECT_EQ(d[8].firstRow, -1);
            }},
        {"bought on day 3, sold out on day 7",
            {},
            {Row(kDays[3], "4012", '0', "000001", 500, -5000000), Row(kDays[7], "4011", '0', "000001", -500, 5500000)},
            [](const std::vector<DayState>& d, const std::vector<SecurityEntry>& list) {
                // Nothing is held at the end. Undoing the sale of day 7 restores 500 for days 6 to
                // 3, and undoing the purchase of day 3 brings it back to 0.
                for (int i = 0; i < 10; ++i)
                    EXPECT_EQ(Qty(d[size_t(i)], "0000001"), i >= 3 && i <= 6 ? 500 : 0) << i;
                EXPECT_FALSE(HasKey(d[7], "0000001"));
                // The period ends on the day of the sale, although at the end of that day the
                // quantity is already gone.
                EXPECT_EQ(Periods(list, "0000001"), (std::vector<HoldingPeriod>{{kDays[3], kDays[7]}}));
                // Value of the undone sale: the quantity before it (0) at the close.
                EXPECT_EQ(d[5].values[0].at("0000001"), 0);
            }},
        {"held now and never traded",
            {Held('0', "000002", 800)},
            {Row(kDays[4], "2001", 'M', "", 0, 1000)},
            [](const std::vector<DayState>& d, const std::vector<SecurityEntry>& list) {
                for (const DayState& s : d) {
                    EXPECT_EQ(Qty(s, "0000002"), 800);
                    // With no journal row to take a close from, the value uses the quote: 800 x
                    // 8.25 x 1000 = 6600000 on every day.
                    EXPECT_EQ(s.values[0].at("0000002"), int64_t(800 * double(8.25f) * 1000));
                }
                EXPECT_EQ(Periods(list, "0000002"), (std::vector<HoldingPeriod>{{kDays[0], kDays[9]}}));
            }},
        {"a deposit on the last day",
            {Cash('0', 20000000)},
            {Row(kDays[9], "2001", 'M', "", 0, 5000000)},
            [](const std::vector<DayState>& d, const std::vector<SecurityEntry>&) {
                EXPECT_EQ(d[9].cash[0], 20000000);
                // Undoing the deposit takes 5000000 off the 20000000 held now, and all earlier
                // days keep that lower balance.
                EXPECT_EQ(d[8].cash[0], 15000000);
                EXPECT_EQ(d[0].cash[0], 15000000);
            }},
        {"two rows on one day",
            {Held('1', "600000", 300)},
            {Row(kDays[5], "4012", '1', "600000", 100, -1000000), Row(kDays[5], "4012", '1', "600000", 200, -2000000)},
            [](const std::vector<DayState>& d, const std::vector<SecurityEntry>&) {
                EXPECT_EQ(d[5].firstRow, 0);
                EXPECT_EQ(d[5].lastRow, 1);
                // Both rows belong to the end of day 5. Going back, 200 and then 100 are taken off
                // the 300, which leaves nothing for day 4.
                EXPECT_EQ(Qty(d[5], "1600000"), 300);
                EXPECT_FALSE(HasKey(d[4], "1600000"));
            }},
        {"a Saturday row belongs to the Friday before it",
            {Held('1', "600000", 100)},
            {Row(20260110, "4012", '1', "600000", 100, -1000000)},
            [](const std::vector<DayState>& d, const std::vector<SecurityEntry>& list) {
                EXPECT_EQ(kDays[4], 20260109);
                // The purchase already shows at the end of Friday. The cost series differs here:
                // it counts a Saturday row from the Monday.
                EXPECT_EQ(Qty(d[4], "1600000"), 100);
                EXPECT_EQ(d[4].firstRow, 0);
                EXPECT_FALSE(HasKey(d[3], "1600000"));
                EXPECT_EQ(Periods(list, "1600000"), (std::vector<HoldingPeriod>{{kDays[4], kDays[9]}}));
            }},
        {"rows after the last trading date are undone on the last day",
            {Held('1', "600000", 100)},
            {Row(20260120, "4012", '1', "600000", 100, -1000000)},
            [](const std::vector<DayState>& d, const std::vector<SecurityEntry>&) {
                // A row dated 20260120 lies past the calendar's end at 20260116. It is attached to
                // day 9, so that its effect is gone from day 8 back.
                EXPECT_EQ(d[9].firstRow, 0);
                EXPECT_EQ(Qty(d[9], "1600000"), 100);
                EXPECT_FALSE(HasKey(d[8], "1600000"));
            }},
        {"a currency digit outside 0-2 marks the day and changes nothing",
            {Held('1', "600000", 100), Cash('0', 900)},
            {Row(kDays[6], "4012", '1', "600000", 100, -1000000, '7')},
            [](const std::vector<DayState>& d, const std::vector<SecurityEntry>& list) {
                // The row is counted among the day's rows, but neither cash nor quantity is undone
                // for it, so the 100 shares and the 900 reach back to day 0.
                EXPECT_EQ(d[6].firstRow, 0);
                EXPECT_EQ(Qty(d[0], "1600000"), 100);
                EXPECT_EQ(d[0].cash[0], 900);
                EXPECT_EQ(Periods(list, "1600000"), (std::vector<HoldingPeriod>{{kDays[0], kDays[9]}}));
            }},
        {"a code without the position flag is not undone",
            {Held('1', "600000", 100), Cash('0', 900)},
            {Row(kDays[6], "9999", '1', "600000", 100, -1000)},
            [](const std::vector<DayState>& d, const std::vector<SecurityEntry>&) {
                // Code 9999 has no position flag, so its row only marks the day. The holdings and
                // the cash run back unchanged, though the row carries a quantity and an amount.
                EXPECT_EQ(d[6].lastRow, 0);
                EXPECT_EQ(Qty(d[0], "1600000"), 100);
                EXPECT_EQ(d[0].cash[0], 900);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own rig, so no cached states or holdings pass from one case to the
        // next.
        AccountRig rig(kDays);
        rig.market.SetQuote(0, "000002", 8.25f);
        rig.market.SetQuote(1, "600000", 10.0f);
        for (size_t i = 0; i < kDays.size(); ++i)
            rig.market.SetClose(0, "000001", kDays[i], 10.0f + float(i));
        const uint32_t user = rig.Add(c.holdings, c.journal);
        rig.Load();
        // A negative day count asks for the whole calendar. The journal must be loaded first,
        // since the states are undone from its rows.
        rig.store->ComputeDayStates(user, -1);
        const JournalCache& cache = rig.store->JournalCaches().at(user);
        // Stops here if the series is short, because the checks index up to day 9 without looking
        // at the size.
        ASSERT_EQ(cache.days.size(), kDays.size());
        EXPECT_EQ(cache.computedDays, 10);
        c.check(cache.days, *rig.store->SecurityList(user));
    }
}

TEST(DayStates, WantedDaysAndRecomputation)
{
    AccountRig rig(kDays);
    rig.market.SetQuote(1, "600000", 10.0f);
    const uint32_t user = rig.Add({Held('1', "600000", 100)}, {Row(kDays[9], "4012", '1', "600000", 100, -1)});
    rig.Load();
    // Three wanted days are the last three, 9, 8 and 7; day 6 is not reached and keeps its -1.
    rig.store->ComputeDayStates(user, 3);
    // A reference and not a copy, so that the checks below see what later calls do to the same
    // cache entry.
    JournalCache& cache = rig.store->JournalCaches().at(user);
    EXPECT_EQ(cache.computedDays, 3);
    EXPECT_FALSE(HasKey(cache.days[7], "1600000"));
    EXPECT_EQ(cache.days[6].firstRow, -1);
    // The full computation after three days starts again from the seeded
    // last day: the holdings are not added a second time.
    rig.store->ComputeDayStates(user, -1);
    EXPECT_EQ(cache.computedDays, 10);
    EXPECT_EQ(Qty(cache.days[9], "1600000"), 100);
    EXPECT_FALSE(HasKey(cache.days[0], "1600000"));
    // Three wanted days after a full computation: nothing is done.
    cache.days[0].cash[1] = 4242;
    rig.store->ComputeDayStates(user, 3);
    EXPECT_EQ(cache.days[0].cash[1], 4242);
    // More days than the calendar holds are all of it.
    rig.store->ComputeDayStates(user, 99);
    EXPECT_EQ(cache.computedDays, 10);
}

// A computation over the states of an earlier one (whatever their maps
// still hold) gives the figures of one from fresh states.
TEST(DayStates, StaleStatesGiveTheFiguresOfFreshOnes)
{
    AccountRig rig(kDays);
    rig.market.SetQuote(1, "600000", 10.0f);
    rig.market.SetQuote(0, "000002", 8.0f);
    for (size_t i = 0; i < kDays.size(); ++i)
        rig.market.SetClose(1, "600000", kDays[i], 9.0f + float(i));
    const uint32_t user = rig.Add({Held('1', "600000", 300), Held('0', "000002", 100), Cash('0', 5000)},
        {Row(kDays[1], "4012", '0', "000001", 200, -2000), Row(kDays[3], "4011", '0', "000001", -200, 2400),
         Row(kDays[4], "4012", '1', "600000", 100, -900), Row(kDays[7], "4012", '1', "600000", 200, -1900),
         Row(kDays[8], "4012", '0', "000002", 100, -800)});
    rig.Load();
    JournalCache& cache = rig.store->JournalCaches()[user];
    rig.store->ComputeDayStates(user, -1);
    // Both results are copied by value, because the second computation writes into the same day
    // states and the same security list.
    const std::vector<DayState> fresh = cache.days;
    const std::vector<HoldingPeriod> periods = Periods(*rig.store->SecurityList(user), "1600000");
    // Leftovers a stale state may hold: keys of securities long sold,
    // values and cash of another computation.
    for (DayState& d : cache.days) {
        // Key 0000009 occurs in no journal row or holding, so it can vanish only if the old maps
        // are cleared or pruned. Currency 1 has no cash here, so the 99 must go back to 0.
        d.quantities[0]["0000009"] = 7;
        d.values[0]["0000009"] = 70;
        d.values[0]["1600000"] += 5;
        d.cash[1] = 99;
        d.firstRow = 42;
    }
    // Marks the series as not computed; otherwise the next call would find all days done and leave
    // the leftovers in place.
    cache.computedDays = 0;
    rig.store->ComputeDayStates(user, -1);
    ASSERT_EQ(cache.days.size(), fresh.size());
    for (size_t d = 0; d < fresh.size(); ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(cache.days[d].firstRow, fresh[d].firstRow);
        EXPECT_EQ(cache.days[d].lastRow, fresh[d].lastRow);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(cache.days[d].cash[c], fresh[d].cash[c]);
            EXPECT_EQ(cache.days[d].quantities[c], fresh[d].quantities[c]);
            EXPECT_EQ(cache.days[d].values[c], fresh[d].values[c]);
        }
    }
    EXPECT_EQ(Periods(*rig.store->SecurityList(user), "1600000"), periods);
    // 000001 was bought on day 1 and sold on day 3, so 0 on day 0 and 200 on day 2 show that two
    // equal but empty series did not pass.
    EXPECT_EQ(Qty(fresh[0], "0000001"), 0);
    EXPECT_EQ(Qty(fresh[2], "0000001"), 200) << "the series has content";
}

// Runs of rows of one business code and codes that alternate: each row is
// undone by its own code, whatever its field holds after the text.
TEST(DayStates, EachRowIsUndoneByItsOwnBusinessCode)
{
    AccountRig rig(kDays);
    rig.market.SetQuote(1, "600000", 10.0f);
    JournalRecord tail = Row(kDays[3], "4012", '1', "600000", 200, -2000);
    // The code still reads 4012 up to its terminator. Comparing the whole field with the row
    // before would see a different code, so this row checks that only the text counts.
    tail.business[20] = 'x'; // after the terminator
    const uint32_t user = rig.Add({Held('1', "600000", 500)},
        {Row(kDays[1], "4012", '1', "600000", 100, -1000), Row(kDays[2], "9999", '1', "600000", 100, -1000),
         Row(kDays[2], "9999", '1', "600000", 100, -1000), tail, Row(kDays[4], "9999", '1', "600000", 100, -1000),
         Row(kDays[5], "4012", '1', "600000", 100, -1000), Row(kDays[5], "4012", '1', "600000", 100, -1000)});
    rig.Load();
    rig.store->ComputeDayStates(user, -1);
    const std::vector<DayState>& d = rig.store->JournalCaches().at(user).days;
    // Going back from 500: the two purchases of day 5 leave 300 for days 4 and 3, the 200 of day 3
    // leave 100 for days 2 and 1, and the purchase of day 1 leaves 0. The rows with 9999 take
    // nothing off.
    const int32_t expected[10] = {0, 100, 100, 300, 300, 500, 500, 500, 500, 500};
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(Qty(d[i], "1600000"), expected[i]) << i;
}

// A row's value is its quantity at the close of its date in the security's
// day file: a file out of date order (the first record of a date counts),
// a sorted one with a date twice (the first), a date without a record (0);
// each file is read once.
TEST(DayStates, ValuesTakeTheCloseOfTheRowsDateFromFilesReadOnce)
{
    AccountRig rig(kDays);
    auto bar = [](int32_t date, float close) {
        KLineBar b = {};
        b.date = date;
        b.close = close;
        return b;
    };
    // The dates run 6, 1, 3, 3, so a search that expects sorted dates would miss some. Day 3
    // occurs twice, and 13.0 must win over 99.0.
    rig.market.bars["1600000"] = {bar(kDays[6], 16.0f), bar(kDays[1], 11.0f), bar(kDays[3], 13.0f), bar(kDays[3], 99.0f)};
    // Sorted, with day 2 twice, where 12.0 counts. Day 8 has no bar, although a purchase falls on
    // it.
    rig.market.bars["0000001"] = {bar(kDays[2], 12.0f), bar(kDays[2], 55.0f), bar(kDays[5], 15.0f)};
    const uint32_t user = rig.Add({Held('1', "600000", 400), Held('0', "000001", 400)},
        {Row(kDays[1], "4012", '1', "600000", 100, -1), Row(kDays[2], "4012", '0', "000001", 100, -1),
         Row(kDays[3], "4012", '1', "600000", 100, -1), Row(kDays[5], "4012", '0', "000001", 100, -1),
         Row(kDays[6], "4012", '1', "600000", 100, -1), Row(kDays[8], "4012", '0', "000001", 100, -1)});
    rig.Load();
    // Loading may read bars as well; the counters are cleared so that they show this computation
    // alone.
    rig.market.barReads.clear();
    rig.store->ComputeDayStates(user, -1);
    const std::vector<DayState>& d = rig.store->JournalCaches().at(user).days;
    ASSERT_EQ(d.size(), kDays.size());
    // Undoing a row leaves its value on the day before: the quantity prior to the undoing, at the
    // close of the row's date. For the purchase of day 6, day 5 holds 300 shares but carries 400 x
    // 16.0 x 1000. The row of day 8 finds no close, which gives 0 on day 7.
    const struct {
        int day;
        const char* key;
        int64_t value;
    } want[] = {
        {5, "1600000", 400 * 16000}, {2, "1600000", 300 * 13000}, {0, "1600000", 200 * 11000},
        {7, "0000001", 0}, {4, "0000001", 300 * 15000}, {1, "0000001", 200 * 12000},
    };
    for (const auto& w : want)
        EXPECT_EQ(d[size_t(w.day)].values[0].at(w.key), w.value) << w.key << " day " << w.day;
    // Three rows refer to each security, but its bars are fetched once and reused for all of them.
    EXPECT_EQ(rig.market.barReads["1600000"], 1);
    EXPECT_EQ(rig.market.barReads["0000001"], 1);
}

TEST(DayStates, NoCalendarGivesNoStates)
{
    AccountRig rig({});
    const uint32_t user = rig.Add({Held('1', "600000", 100)}, {Row(kDays[9], "4012", '1', "600000", 100, -1)});
    rig.Load();
    rig.store->ComputeDayStates(user, -1);
    const auto it = rig.store->JournalCaches().find(user);
    // Both outcomes are accepted, no cache entry or one without days. find is used because at
    // would throw for a missing user.
    EXPECT_TRUE(it == rig.store->JournalCaches().end() || it->second.days.empty());
}

TEST(DayStates, BrokerModeDifferences)
{
    BrokerRig rig(kDays);
    rig.market.SetQuote(1, "600000", 10.0f);
    // Kinds 4 and 5 are no securities here; an unknown code is undone all
    // the same.
    rig.Add(7, {Held('1', "600000", 300), Held('4', "400001", 50), Cash('0', 1000)},
        {Row(kDays[2], "9999", '1', "600000", 200, -500), Row(kDays[5], "4012", '4', "400001", 50, -70)});
    CUserDataIO& io = rig.Start();
    // The entry exists right after Start, because broker mode prepares the last three days by
    // itself; the full series has to be asked for.
    JournalCache& cache = io.JournalCaches().at(7);
    EXPECT_EQ(cache.computedDays, 3) << "prepared with three days";
    io.ComputeDayStates(7, -1);
    EXPECT_EQ(Qty(cache.days[9], "1600000"), 300);
    EXPECT_EQ(Qty(cache.days[2], "1600000"), 300);
    // The row with 9999 is undone here, 300 - 200 = 100, while account mode would leave the
    // quantity at 300.
    EXPECT_EQ(Qty(cache.days[1], "1600000"), 100);
    EXPECT_FALSE(HasKey(cache.days[9], "0400001"));
    EXPECT_EQ(cache.days[5].cash[0], 1000);
    // The row of kind 4 has no position to undo, but its amount still counts: 1000 + 70 = 1070
    // before day 5. The row of day 2 adds 500 more, giving 1570.
    EXPECT_EQ(cache.days[4].cash[0], 1070);
    EXPECT_EQ(cache.days[1].cash[0], 1570);
    const std::vector<SecurityEntry>& list = io.SecurityListMap().at(7);
    EXPECT_EQ(figures::FindSecurityIndex(list, "0400001"), -1);
    const int i = figures::FindSecurityIndex(list, "1600000");
    ASSERT_GE(i, 0);
    EXPECT_EQ(list[size_t(i)].kind, 0) << "broker mode leaves the kind byte";
}

// Random journals from the Python generator: every day's cash, quantities,
// values, first and last row, and every holding period.
TEST(DayStates, RandomJournalsMatchAForwardReplay)
{
    qortest::TempFolder out;
    const std::string script = (qortest::SourceDir() / "tests/account_plugin/data/journal_gen.py").string();
    const int cases = 200;
    // Needs python3 on the path and a shell that understands single quotes. A failed generator
    // ends the test here, since everything below reads the files it writes.
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + out.path().string() + "' 89 " + std::to_string(cases)).c_str()), 0);
    std::vector<int32_t> calendar;
    {
        std::istringstream in(out.read("calendar.txt"));
        for (int32_t d; in >> d;)
            calendar.push_back(d);
    }
    // The rig takes the calendar when it is built, so the calendar file has to be parsed before
    // it.
    AccountRig rig(calendar);
    {
        std::istringstream in(out.read("closes.txt"));
        int m;
        std::string code, close;
        int32_t date;
        while (in >> m >> code >> date >> close)
            rig.market.SetClose(m, code.c_str(), date, std::strtof(close.c_str(), nullptr));
        std::istringstream refs(out.read("refs.txt"));
        while (refs >> m >> code >> close)
            rig.market.SetQuote(m, code.c_str(), std::strtof(close.c_str(), nullptr));
    }
    std::vector<uint32_t> ids;
    for (int c = 0; c < cases; ++c) {
        const std::string now = out.read("case" + std::to_string(c) + ".now");
        const std::string his = out.read("case" + std::to_string(c) + ".his");
        std::vector<HoldingRecord> h(now.size() / sizeof(HoldingRecord));
        std::vector<JournalRecord> j(his.size() / sizeof(JournalRecord));
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!h.empty())
            std::memcpy(static_cast<void*>(h.data()), now.data(), h.size() * sizeof(HoldingRecord));
        if (!j.empty())
            std::memcpy(static_cast<void*>(j.data()), his.data(), j.size() * sizeof(JournalRecord));
        // All users are added first and loaded together below; the ids are kept because the rig
        // chooses them.
        ids.push_back(rig.Add(h, j));
    }
    rig.Load();
    int checkedCosts = 0, averages = 0;
    for (int c = 0; c < cases; ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        const uint32_t user = ids[size_t(c)];
        rig.store->ComputeDayStates(user, -1);
        const JournalCache& cache = rig.store->JournalCaches().at(user);
        // The loop below indexes the states by calendar day, so a series of another length has to
        // stop the test first.
        ASSERT_EQ(cache.days.size(), calendar.size());
        std::istringstream in(out.read("case" + std::to_string(c) + ".days"));
        for (size_t d = 0; d < calendar.size(); ++d) {
            const DayState& s = cache.days[d];
            size_t day;
            int first, last;
            int64_t cash[3];
            // Each day is written as its index, the first and last row and three cash balances,
            // followed by key, quantity and value triples up to a single dot.
            ASSERT_TRUE(in >> day >> first >> last >> cash[0] >> cash[1] >> cash[2]);
            // Checks that the reader is still in step with the file; after a misread every later
            // figure would be compared with the wrong one.
            ASSERT_EQ(day, d);
            EXPECT_EQ(s.firstRow, first) << "day " << d;
            EXPECT_EQ(s.lastRow, last) << "day " << d;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(s.cash[k], cash[k]) << "day " << d << " currency " << k;
            std::map<std::string, std::pair<int32_t, int64_t>> want, got;
            for (std::string key; in >> key && key != ".";) {
                int32_t q;
                int64_t v;
                in >> q >> v;
                want[key] = {q, v};
            }
            // The three currencies are merged into one map by key, as the expected file names no
            // currency for a security.
            for (int k = 0; k < 3; ++k)
                for (const auto& [key, q] : s.quantities[k]) {
                    const auto v = s.values[k].find(key);
                    // A quantity without a value entry becomes -1, so that it shows up as a
                    // difference instead of passing for a value of 0.
                    got[key] = {q, v == s.values[k].end() ? -1 : v->second};
                }
            EXPECT_EQ(got, want) << "day " << d;
        }
        std::istringstream periods(out.read("case" + std::to_string(c) + ".periods"));
        const std::vector<SecurityEntry>& list = *rig.store->SecurityList(user);
        size_t entries = 0;
        // Each entry is a key, the number of periods and then that many pairs of start and end
        // date.
        for (std::string key; periods >> key;) {
            int n;
            periods >> n;
            std::vector<HoldingPeriod> want;
            want.resize(size_t(n));
            for (HoldingPeriod& p : want)
                periods >> p.start >> p.end;
            EXPECT_EQ(Periods(list, key.c_str()), want) << key;
            ++entries;
        }
        // The loop above finds only missing or wrong entries; equal counts also rule out
        // securities the replay does not know.
        EXPECT_EQ(list.size(), entries);

        // The cost series of the security traded most.
        const std::string costText = out.exists("case" + std::to_string(c) + ".cost")
                                         ? out.read("case" + std::to_string(c) + ".cost")
                                         : "";
        // A case without a cost file has no cost series to compare, so it goes on to the next one.
        if (costText.empty())
            continue;
        std::istringstream cost(costText);
        int market;
        std::string code, avgText;
        cost >> market >> code >> avgText;
        std::vector<float> prices(calendar.size(), 0.0f);
        rig.store->ComputeCostSeries(user, int16_t(market), code.c_str(), prices.data(), int(prices.size()));
        for (size_t d = 0; d < calendar.size(); ++d) {
            std::string p;
            cost >> p;
            // Exact equality is intended: both sides are floats, and the expected one is the
            // nearest float to the printed text.
            EXPECT_EQ(prices[d], std::strtof(p.c_str(), nullptr)) << code << " day " << d;
        }
        ++checkedCosts;
        const double avg = std::strtod(avgText.c_str(), nullptr);
        // The average is compared only where it is positive. It is matched with the last day's
        // price to within one part in a million, since it is reached by another calculation.
        if (avg > 0) {
            EXPECT_NEAR(prices.back(), avg, avg * 1e-6) << "average cost of purchases at the close";
            ++averages;
        }
    }
    // Guards against a run that compares almost nothing: of the 200 cases more than 100 must have
    // had a cost series, and more than five an average.
    EXPECT_GT(checkedCosts, cases / 2);
    EXPECT_GT(averages, 5);
}
