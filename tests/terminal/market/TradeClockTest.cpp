/*
 * Checks the trading clock and its calendar helpers against hand-worked tables: clock time goes
 * in, and a trading-minute index, a bar count, a session, a market date or a refresh period comes
 * out. The clock tests pin local time with SetLocal and then change the shared TradeClock() and
 * TableState() objects, whose values the queries read without being passed them. The fixture saves
 * and resets that state around each of its tests, so steps inside one test build on each other but
 * do not leak into the next. The Calendar tests work on packed yyyymmdd integers and run without
 * the fixture.
 */
#include "terminal/market/TradeClock.h"

#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockRecord.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Splits a packed yyyymmdd date by division: 20080130 / 100 is 200801, and % 100 of that leaves
// month 1. Day of week and milliseconds stay zero, so code under test cannot rely on them here.
SYSTEMTIME AtTradeClockTest(int date, int hour, int minute, int second = 0)
{
    SYSTEMTIME t {};
    t.wYear = static_cast<WORD>(date / 10000);
    t.wMonth = static_cast<WORD>(date / 100 % 100);
    t.wDay = static_cast<WORD>(date % 100);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    return t;
}

int Minute(int hour, int minute) { return hour * 60 + minute; }

// Every test starts from the start-up state and leaves it so.
class TradeClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The save has to come before the reset below, or TearDown would put back the blank state
        // instead of the one found.
        m_saved = TradeClock();
        m_notCurrent = TableState().notCurrent;
        TradeClock() = TradeClockState {};
        TableState().notCurrent = false;
    }
    void TearDown() override
    {
        TradeClock() = m_saved;
        TableState().notCurrent = m_notCurrent;
        // Runs after failed expectations too, so a time pinned by SetLocal does not reach later
        // tests.
        SetFixedLocalTime(nullptr);
    }
    void SetLocal(int date, int hour, int minute, int second = 0)
    {
        const SYSTEMTIME t = AtTradeClockTest(date, hour, minute, second);
        SetFixedLocalTime(&t);
    }

private:
    TradeClockState m_saved;
    bool m_notCurrent = false;
};

TEST_F(TradeClockTest, DefaultTables)
{
    TradeSessions sz {}, sh {};
    GetTradeSessions(0, &sz);
    GetTradeSessions(1, &sh);
    // Open and close pairs in minutes of the day: 570 is 9:30, 690 is 11:30, 780 is 13:00 and 900
    // is 15:00. Unused pairs repeat the last close, which gives them zero length and keeps them
    // out of the session count and the 240-minute total.
    const uint16_t expected[8] = {570, 690, 780, 900, 900, 900, 900, 900};
    EXPECT_EQ(std::memcmp(sz.minutes, expected, 16), 0);
    EXPECT_EQ(std::memcmp(sh.minutes, expected, 16), 0);
    EXPECT_EQ(CountTradeSessions(sz), 2);
    EXPECT_EQ(GetTotalTradeMinutes(sz), 240);
}

TEST_F(TradeClockTest, MinuteToTradeIndex)
{
    const TradeSessions& t = kDefaultTradeSessions;
    struct Case {
        int minute;
        // The index is one-based: minutes traded so far plus one, capped at the end of the
        // session. 9:31 gives 2, while 11:30 stays at 120 because 121 belongs to 13:00. A break
        // holds the last index of the session before it, and times before the open give 1.
        int index;
    } cases[] = {
        {Minute(0, 0), 1},   {Minute(8, 0), 1},    {Minute(9, 30), 1},   {Minute(9, 31), 2},
        {Minute(11, 29), 120}, {Minute(11, 30), 120}, {Minute(12, 0), 120}, {Minute(12, 59), 120},
        {Minute(13, 0), 121}, {Minute(13, 1), 122},  {Minute(14, 59), 240}, {Minute(15, 0), 240},
        {Minute(23, 59), 240}, {1440, 240},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MinuteToTradeIndex(c.minute, t), c.index) << c.minute;

    // Three sessions, the middle one short.
    const TradeSessions three = {{540, 600, 630, 660, 780, 900, 900, 900}};
    EXPECT_EQ(CountTradeSessions(three), 3);
    EXPECT_EQ(GetTotalTradeMinutes(three), 60 + 30 + 120);
    // 620 falls in the break from 600 to 630, so it holds the 60 minutes of the first session; 630
    // opens the second and gives 61.
    EXPECT_EQ(MinuteToTradeIndex(620, three), 60);
    EXPECT_EQ(MinuteToTradeIndex(630, three), 61);
    // 700 lies in the second break, after 60 + 30 traded minutes.
    EXPECT_EQ(MinuteToTradeIndex(700, three), 90);
    EXPECT_EQ(MinuteToTradeIndex(780, three), 91);
    EXPECT_EQ(MinuteToTradeIndex(1000, three), 210);
}

TEST_F(TradeClockTest, BarIndexToMinute)
{
    const TradeSessions& t = kDefaultTradeSessions;
    struct Case {
        int bar;
        int length;
        // The bar is zero-based and the result is the minute at which it ends. Bar 22 of 5 minutes
        // ends after 115 traded minutes, at 685. Bar 23 ends after 120, which is the morning
        // close, and is labelled with the afternoon open, 780, instead of 690. A bar past the end
        // gives the last close, a negative bar counts as 0 and a length of 0 as 1.
        int minute;
    } cases[] = {
        {0, 5, 575},  {22, 5, 685}, {23, 5, 780}, {24, 5, 785}, {47, 5, 900}, {100, 5, 900},
        {0, 1, 571},  {118, 1, 689}, {119, 1, 780}, {120, 1, 781}, {239, 1, 900},
        {1, 60, 780}, {3, 60, 900}, {0, 0, 571}, {-5, 5, 575},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarIndexToMinute(c.bar, c.length, t), c.minute) << c.bar << "/" << c.length;
}

TEST_F(TradeClockTest, BarCountsFollowTheServerClock)
{
    const TradeSessions& t = kDefaultTradeSessions;
    struct Case {
        int hour, minute;
        int period;
        int length;
        // The count is the trade index divided by the bar length, rounded up, so a bar just begun
        // counts. With 5-minute bars (period 0), 9:34 has index 5 and gives 1, while 9:35 has
        // index 6 and gives 2. The length column matters for period 8: at 9:40 index 11 over 3
        // gives 4.
        int bars;
    } cases[] = {
        {9, 31, 0, 0, 1},  {9, 36, 0, 0, 2},  {9, 34, 0, 0, 1}, {9, 35, 0, 0, 2}, {12, 0, 0, 0, 24},
        {13, 0, 0, 0, 25}, {15, 30, 0, 0, 48}, {10, 30, 3, 0, 2}, {9, 45, 1, 0, 2}, {9, 40, 8, 3, 4},
        {9, 40, 4, 0, 11},
    };
    for (const Case& c : cases) {
        SetLocal(20080130, c.hour, c.minute);
        EXPECT_EQ(GetElapsedBarCount(c.period, t, c.length), c.bars) << c.hour << ":" << c.minute << " p" << c.period;
    }
    EXPECT_EQ(GetTotalBarCount(0, t, 0), 48);
    EXPECT_EQ(GetTotalBarCount(2, t, 0), 8);
    // 240 / 7 leaves a remainder, so the short last bar makes it 35 rather than 34.
    EXPECT_EQ(GetTotalBarCount(8, t, 7), 35);
    EXPECT_EQ(GetBarIndexAtMinute(Minute(13, 0), 0, t, 0), 25);
    EXPECT_EQ(GetBarIndexAtMinute(Minute(11, 30), 0, t, 0), 24);

    // Tables of another trading day: the whole day has elapsed.
    SetLocal(20080130, 9, 31);
    TableState().notCurrent = true;
    // At 9:31 the clock alone would give one bar; the flag overrides it.
    EXPECT_EQ(GetElapsedTradeMinutes(t), 240);
    EXPECT_EQ(GetElapsedBarCount(0, t, 0), 48);
}

TEST_F(TradeClockTest, CurrentSessionIndex)
{
    const TradeSessions& t = kDefaultTradeSessions;
    struct Case {
        int hour, minute;
        // The session changes at the next open, not at the close: noon still belongs to session 0,
        // and after 15:00 the last session stays current.
        int session;
    } cases[] = {{8, 0, 0}, {10, 0, 0}, {12, 0, 0}, {13, 0, 1}, {14, 59, 1}, {15, 0, 1}};
    for (const Case& c : cases) {
        SetLocal(20080130, c.hour, c.minute);
        EXPECT_EQ(GetCurrentSessionIndex(t), c.session) << c.hour << ":" << c.minute;
    }
}

TEST_F(TradeClockTest, ClocksWithoutServerAreLocal)
{
    SetLocal(20080130, 10, 15, 42);
    SYSTEMTIME s {}, d {};
    GetServerLocalTime(&s);
    GetDsServerTime(&d);
    EXPECT_EQ(s.wHour, 10);
    EXPECT_EQ(s.wMinute, 15);
    EXPECT_EQ(s.wSecond, 42);
    EXPECT_EQ(d.wHour, 10);
    EXPECT_EQ(GetMinuteOfDay(0), 615);
    EXPECT_EQ(GetMinuteOfDay(1), 615);
    EXPECT_EQ(GetTodayDate(), 20080130);
    EXPECT_EQ(GetTimeHHMMSS(), 101542);
    EXPECT_EQ(GetSecondOfDay(), 36942);
    EXPECT_EQ(GetMarketToday(nullptr), 20080130);

    // Logged in, but no server-information reply yet.
    TradeClock().loggedIn = true;
    EXPECT_EQ(GetMinuteOfDay(0), 615);
}

TEST_F(TradeClockTest, ServerClockPastMidnightReadsHour24)
{
    SetLocal(20080130, 12, 0, 0);
    TradeClock().loggedIn = true;
    // Pairs a server time of 23:59:50 with a local time of 12:00:00, both in seconds of the day.
    // Twenty local seconds later the server stands at 86410 seconds, which reads as 24:00:10.
    SetServerClock(23 * 3600 + 59 * 60 + 50, 12 * 3600);
    SetLocal(20080130, 12, 0, 20);
    SYSTEMTIME s {};
    GetServerLocalTime(&s);
    EXPECT_EQ(s.wHour, 24);
    EXPECT_EQ(s.wMinute, 0);
    EXPECT_EQ(s.wSecond, 10);
    EXPECT_EQ(s.wDay, 30); // the date stays local
    // The minute does not wrap to 0. MinuteToTradeIndex maps 1440 to the end of the day, whereas 0
    // would map to its start.
    EXPECT_EQ(GetMinuteOfDay(0), 1440);
    // The local clocks do not follow the server.
    EXPECT_EQ(GetTimeHHMMSS(), 120020);

    // Logged out: the local clock again.
    TradeClock().loggedIn = false;
    EXPECT_EQ(GetMinuteOfDay(0), 720);
}

TEST_F(TradeClockTest, ExtendedMarketOffset)
{
    SetLocal(20080130, 10, 0);
    TradeClock().loggedIn = true;
    SetDsClockOffset(-1800);
    // Argument 1 selects the clock with this offset: 600 minutes less 1800 seconds is 570.
    // Argument 0 is unaffected.
    EXPECT_EQ(GetMinuteOfDay(1), 570);
    EXPECT_EQ(GetMinuteOfDay(0), 600);
    SetDsClockOffset(3601); // measured at more than an hour: ignored
    // A rejected offset clears the earlier -1800 instead of leaving it in force.
    EXPECT_EQ(TradeClock().dsOffsetSeconds, 0);
    EXPECT_EQ(GetMinuteOfDay(1), 600);
    // Exactly one hour is still accepted.
    SetDsClockOffset(3600);
    EXPECT_EQ(GetMinuteOfDay(1), 660);
}

TEST_F(TradeClockTest, ExtendedSessionsAndDayWrap)
{
    // A night market: 21:00-23:30 and a second session 00:00-02:30 of the
    // next calendar day kept as 1440..1590; its day runs to 1590.
    ExtMarketTimes times {};
    times.open1 = 1260;
    times.close1 = 1410;
    times.open2 = 1440;
    times.close2 = 1590;
    times.dayLimit = 1590;
    TradeSessions s {};
    GetDsSessionValues(&times, &s);
    const uint16_t expected[8] = {1260, 1410, 1440, 1590, 1590, 1590, 1590, 1590};
    EXPECT_EQ(std::memcmp(s.minutes, expected, 16), 0);
    // With 1 as second argument the result is the full day's length, 150 + 150, whatever the clock
    // says.
    EXPECT_EQ(GetDsCurrentMinute(&times, 1), 300);

    SetLocal(20080131, 1, 0);
    // Starts at a value that is neither outcome, so the check below proves that the call wrote it.
    int wrap = -1;
    // 01:00 is minute 60; adding 1440 gives 1500, which still lies within the day limit of 1590,
    // so the time counts towards the market day that began the evening before.
    EXPECT_EQ(GetDsMinuteOfDay(&wrap, &times, -1), 1500);
    EXPECT_EQ(wrap, 1);
    EXPECT_EQ(GetMarketToday(&times), 20080130);
    // The whole first session, 60 minutes of the second, and one because the index is one-based.
    EXPECT_EQ(GetDsCurrentMinute(&times, 0), 150 + 60 + 1);

    SetLocal(20080131, 22, 0);
    // 1320 plus 1440 would exceed the day limit, so 22:00 belongs to the new calendar day.
    EXPECT_EQ(GetDsMinuteOfDay(&wrap, &times, -1), 1320);
    EXPECT_EQ(wrap, 0);
    EXPECT_EQ(GetMarketToday(&times), 20080131);

    // One session only: a second open of 0 is no session.
    ExtMarketTimes day {};
    day.open1 = 600;
    day.close1 = 960;
    day.close2 = 960;
    GetDsSessionValues(&day, &s);
    const uint16_t single[8] = {600, 960, 960, 960, 960, 960, 960, 960};
    EXPECT_EQ(std::memcmp(s.minutes, single, 16), 0);
    EXPECT_EQ(GetDsCurrentMinute(nullptr, 0), 0);
}

TEST_F(TradeClockTest, MarketTimeOffsetAndSessionsOfASecurity)
{
    ExtMarketTable& markets = ExtMarkets();
    // The fixture does not cover this table, so the test keeps its own copy and restores it
    // further down. The checks in between are EXPECTs, which do not leave the function on failure;
    // an ASSERT there would skip the restore.
    const ExtMarketTable saved = markets;
    markets = ExtMarketTable {};
    markets.count = 2;
    markets.records[0].marketId = 27;
    markets.records[1].marketId = 31;
    markets.records[1].timeOffset = 60;
    EXPECT_EQ(FindDsMarketIndex(31), 1);
    EXPECT_EQ(FindDsMarketIndex(5), -1);
    EXPECT_EQ(GetDsMarketTimeOffset(31), 60);
    EXPECT_EQ(GetDsMarketTimeOffset(27), 0);

    ExtMarketTimes times {};
    times.open1 = 540;
    times.close1 = 720;
    times.close2 = 720;
    times.dayLimit = 0;
    SetLocal(20080131, 10, 30);
    int wrap = -1;
    // The offset is subtracted: 10:30 is 630, less 60 gives 570. With the open at 540 that makes
    // index 31 below, against 91 for market 27, which has no offset.
    EXPECT_EQ(GetDsMinuteOfDay(&wrap, &times, 31), 570);
    EXPECT_EQ(wrap, 0);
    EXPECT_EQ(GetDsCurrentMinute(&times, 0, 31), 31);
    EXPECT_EQ(GetDsCurrentMinute(&times, 0, 27), 91);
    // Only a positive offset is applied.
    markets.records[1].timeOffset = -60;
    EXPECT_EQ(GetDsMinuteOfDay(&wrap, &times, 31), 630);
    // An offset that takes the market's day back past midnight.
    markets.records[1].timeOffset = 120;
    SetLocal(20080131, 1, 0);
    // 60 less 120 is -60, which wraps to 1380 on the previous date.
    EXPECT_EQ(GetDsMinuteOfDay(&wrap, &times, 31), 1380);
    EXPECT_EQ(wrap, 1);
    EXPECT_EQ(GetMarketToday(&times, 31), 20080130);
    markets = saved;

    StockRecord sh {};
    sh.market = 1;
    StockRecord sz {};
    // Changes one exchange only, so the first minute shows which table each record was given.
    TradeClock().shanghai.minutes[0] = 555;
    TradeSessions out {};
    GetStockSessions(&sh, &out);
    EXPECT_EQ(out.minutes[0], 555);
    GetStockSessions(&sz, &out);
    EXPECT_EQ(out.minutes[0], 570);
    GetStockSessions(nullptr, &out);
    EXPECT_EQ(out.minutes[0], 570);
    // An extended record whose trading-time index names no record.
    StockRecord ext {};
    ext.market = 31;
    ext.position = 10000;
    ext.timeIndex = 999;
    GetStockSessions(&ext, &out);
    EXPECT_EQ(std::memcmp(&out, &kDefaultTradeSessions, 16), 0);
}

TEST_F(TradeClockTest, TimeWindows)
{
    struct Case {
        int hour, minute;
        int nearTrading;
        int preOpen;
        // The two session windows differ at their edges, both ten minutes out. IsNearTradingTime
        // leaves the edge out (9:20 and 11:40 give 0), while IsNearTradingSession(10) includes it.
        // IsPreOpenTime holds from 8:41 to 9:19.
        int nearSession10;
    } cases[] = {
        {8, 40, 0, 0, 0}, {8, 41, 0, 1, 0}, {9, 19, 0, 1, 0}, {9, 20, 0, 0, 1}, {9, 21, 1, 0, 1},
        {9, 25, 1, 0, 1}, {11, 39, 1, 0, 1}, {11, 40, 0, 0, 1}, {11, 41, 0, 0, 0}, {12, 50, 0, 0, 1},
        {12, 51, 1, 0, 1}, {15, 9, 1, 0, 1}, {15, 10, 0, 0, 1}, {15, 11, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetLocal(20080130, c.hour, c.minute);
        EXPECT_EQ(IsNearTradingTime(), c.nearTrading) << c.hour << ":" << c.minute;
        EXPECT_EQ(IsPreOpenTime(), c.preOpen) << c.hour << ":" << c.minute;
        EXPECT_EQ(IsNearTradingSession(10), c.nearSession10) << c.hour << ":" << c.minute;
    }
    // Sessions take the earlier open and the later close of the exchanges.
    TradeClock().shanghai.minutes[0] = 555;
    SetLocal(20080130, 9, 6);
    // With the open at 555 the window starts at 545, so 9:06 (546) is inside; the other exchange's
    // 570 would start it only at 560.
    EXPECT_EQ(IsNearTradingSession(10), 1);

    SetLocal(20080130, 10, 0);
    TableState().notCurrent = true;
    // 10:00 is mid-session, so only the flag can cause the zeros.
    EXPECT_EQ(IsNearTradingTime(), 0);
    EXPECT_EQ(IsNearTradingSession(10), 0);
}

TEST_F(TradeClockTest, RefreshPeriods)
{
    EXPECT_EQ(GetQuoteRefreshMs(1), 2000);
    EXPECT_EQ(GetQuoteRefreshMs(0), 6000);
    EXPECT_EQ(GetListRefreshMs(), 2500);
    TradeClock().shortRefresh = true;
    EXPECT_EQ(GetQuoteRefreshMs(0), 4000);
    EXPECT_EQ(GetListRefreshMs(), 1600);
    TradeClock().refreshSeconds = 10;
    EXPECT_EQ(GetListRefreshMs(), 4000);
    TradeClock().shortRefresh = false;
    // The 10-second setting is still in force here; only the short flag has changed, which lifts
    // the period from 4000 to 5000.
    EXPECT_EQ(GetListRefreshMs(), 5000);
    TradeClock().refreshSeconds = 3; // out of range: the default
    EXPECT_EQ(GetQuoteRefreshMs(0), 6000);
}

TEST_F(TradeClockTest, SettingsFromFiles)
{
    qortest::TempFolder dir;
    // Values are minutes of the day, and keys left out keep their defaults. SHYSS fills the sixth
    // slot and the unused pair after it follows, while the fifth slot stays at 900 although the
    // close before it is now 905.
    dir.write("Qorw.ini", "[TIME]\r\nSZQSK=560\r\nSHHSS=905\r\nSHYSS=920\r\n");
    dir.write("user.ini", "[Other]\r\nHQRefreshTime=8\r\n");
    dir.write("connect.cfg", "[Other]\r\nShortRefreshHQ=1\r\n");
    LoadTradeSessionTimes((dir.winPath() + "Qorw.ini").c_str());
    const uint16_t sz[8] = {560, 690, 780, 900, 900, 900, 900, 900};
    const uint16_t sh[8] = {570, 690, 780, 905, 900, 920, 920, 920};
    EXPECT_EQ(std::memcmp(TradeClock().shenzhen.minutes, sz, 16), 0);
    EXPECT_EQ(std::memcmp(TradeClock().shanghai.minutes, sh, 16), 0);

    LoadQuoteRefreshSettings((dir.winPath() + "user.ini").c_str(), (dir.winPath() + "connect.cfg").c_str());
    EXPECT_EQ(TradeClock().refreshSeconds, 8);
    EXPECT_TRUE(TradeClock().shortRefresh);
    dir.write("user.ini", "[Other]\r\nHQRefreshTime=99\r\n");
    LoadQuoteRefreshSettings((dir.winPath() + "user.ini").c_str(), nullptr);
    // An out-of-range value falls back to 4 and does not keep the 8 loaded before.
    EXPECT_EQ(TradeClock().refreshSeconds, 4);
}

TEST(Calendar, PreviousDate)
{
    struct Case {
        int date;
        // The leap-year rows cover both century cases: 2000 has a 29 February and 1900 does not.
        // Impossible dates, and years such as 1899 and 4001, give 0.
        int previous;
    } cases[] = {
        {20080301, 20080229}, {20070301, 20070228}, {20080101, 20071231}, {20000301, 20000229},
        {19000301, 19000228}, {20080115, 20080114}, {20081001, 20080930}, {20081301, 0},
        {20080100, 0},        {20080230, 0},        {18991231, 0},        {40010101, 0},
        {0, 0},               {-20080101, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPreviousDate(c.date), c.previous) << c.date;
}

TEST(Calendar, PeriodStarts)
{
    struct Case {
        int date;
        // The quarter starts in month (month - 1) / 3 * 3 + 1 with integer division, so May gives
        // 4. Invalid dates give 0 in all three columns.
        int quarter, year, month;
    } cases[] = {
        {20080130, 20080101, 20080101, 20080101}, {20080515, 20080401, 20080101, 20080501},
        {20080930, 20080701, 20080101, 20080901}, {20081231, 20081001, 20080101, 20081201},
        {20081301, 0, 0, 0},                      {20080030, 0, 0, 0},
        {18000101, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetQuarterStartDate(c.date), c.quarter) << c.date;
        EXPECT_EQ(GetYearStartDate(c.date), c.year) << c.date;
        EXPECT_EQ(GetMonthStartDate(c.date), c.month) << c.date;
    }
}

TEST(Calendar, WeekKeyDate)
{
    struct Case {
        int date;
        // Monday to Thursday take the date of the coming Friday, even across a month or year end;
        // Friday, Saturday and Sunday are their own key. Impossible dates give 0.
        int key;
    } cases[] = {
        {20080130, 20080201}, // Wednesday -> Friday in February
        {20080202, 20080202}, // Saturday
        {20080203, 20080203}, // Sunday
        {20080201, 20080201}, // Friday
        {20080128, 20080201}, // Monday
        {20081231, 20090102}, // Wednesday -> Friday of the next year
        {20080228, 20080229}, // Thursday -> Friday 29 February
        {20070228, 20070302}, // Wednesday -> Friday 2 March
        {19800101, 19800104}, // Tuesday
        {19791231, 19800104}, // Monday before 1980
        {20081301, 0},
        {20080431, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetWeekKeyDate(c.date), c.key) << c.date;
}

TEST(Calendar, CTimeConversions)
{
    const std::time_t t = DateToCTime(20080130);
    EXPECT_EQ(CTimeToDate(t), 20080130);
    std::tm tm {};
    localtime_r(&t, &tm);
    // A converted date stands for local midnight.
    EXPECT_EQ(tm.tm_hour, 0);
    // The first date less the second: 2 because 2008 has a 29 February, and negative when the
    // first is earlier.
    EXPECT_EQ(DaysBetweenDates(20080301, 20080228), 2);
    EXPECT_EQ(DaysBetweenDates(20080101, 20090101), -366);
    EXPECT_EQ(DaysBetweenDates(20080130, 20080130), 0);
    std::time_t later = 0;
    CTimeAddSeconds(t, 86400 * 3 + 5, &later);
    EXPECT_EQ(CTimeToDate(later), 20080202);

    // Invalid dates give the current time.
    const SYSTEMTIME now = AtTradeClockTest(20100615, 9, 30);
    SetFixedLocalTime(&now);
    EXPECT_EQ(CTimeToDate(DateToCTime(20081301)), 20100615);
    // 1900 is rejected here, although GetPreviousDate accepts it.
    EXPECT_EQ(CTimeToDate(DateToCTime(19000101)), 20100615);
    EXPECT_EQ(CTimeToDate(DateToCTime(20080100)), 20100615);
    // Without the fixture there is no TearDown to release the pinned time, so the test does it
    // itself.
    SetFixedLocalTime(nullptr);
}

} // namespace
