/*
 * Turns the local clock into server time, market minutes and trading-day positions, and holds the
 * date arithmetic built beside them. Each reading of the clock starts from GetLocalClock; the
 * server and DS variants then shift it by corrections kept in the shared TradeClock() state, and
 * only once that state says logged in. Session tables come from an ini file or from an extended
 * market's time record, and MinuteToTradeIndex maps a minute of the day onto them as a running
 * count of traded minutes. Bar counts are that count divided by the bar length, rounded up. Dates
 * are plain yyyymmdd integers throughout.
 */
#include "terminal/market/TradeClock.h"

#include "terminal/market/MarketCache.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockRecord.h"

#include "platform/ini/Profile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/time.h>

namespace {

// While set, this replaces the system clock for everything that goes through GetLocalClock, server
// and DS time included.
std::optional<SYSTEMTIME> g_fixedLocalTime;

int SecondsOf(const SYSTEMTIME& t) { return t.wHour * 3600 + t.wMinute * 60 + t.wSecond; }

// Splits seconds of the day into the time fields. The hour is not wrapped at
// 24: a server clock just past midnight reads as hour 24 until the date turns.
void SetTimeOfDay(SYSTEMTIME* out, int seconds)
{
    // Example: server 86390 and local 86395 at the reply, local now 3, gives -2, which becomes
    // 86398, or 23:59:58.
    if (seconds < 0)
        seconds += 86400; // a local clock that passed midnight before the server's
    // Still negative after a whole day was added: pinned to midnight, since the unsigned WORD
    // fields would otherwise wrap to huge values.
    if (seconds < 0)
        seconds = 0;
    out->wHour = static_cast<WORD>(seconds / 3600);
    out->wMinute = static_cast<WORD>(seconds % 3600 / 60);
    out->wSecond = static_cast<WORD>(seconds % 60);
}

// While this holds, elapsed time counts as a full trading day and the near-trading checks answer
// 0.
bool TablesNotCurrent() { return TableState().notCurrent; }

// The month must be 1 to 12, because it indexes the table unchecked; callers validate it first.
int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return days[month - 1];
}

// A value outside 4 to 60 falls back to 4 rather than to the nearer bound, so 90 becomes 4, not
// 60.
int ClampRefreshSeconds(int seconds) { return seconds < 4 || seconds > 60 ? 4 : seconds; }

// Reads the record as a row of 16-bit values, the i-th at byte 2 * i. The memcpy avoids any
// alignment demand on the record; i is not checked against its size.
int16_t TimesValue(const ExtMarketTimes* times, int i)
{
    int16_t v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(times) + 2 * i, sizeof(v));
    return v;
}

} // namespace

// Day number relative to 1970-01-01, which is 0. Years are counted from March, so the leap day
// falls at the end of a year and the month lengths follow the 153-days-per-five-months formula. An
// era is 400 years, or 146097 days.
int64_t DaysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil, but packed as yyyymmdd: 0 gives 19700101. Month numbers 10 and 11 of
// the March-based year are January and February, hence the year is raised by one for them.
int CivilFromDays(int64_t z)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
    return y * 10000 + m * 100 + d;
}


TradeClockState& TradeClock()
{
    static TradeClockState state;
    return state;
}

// Stores the server's and the local second of the same moment as a pair. GetServerLocalTime adds
// the local time passed since then, so both values must be taken together.
void SetServerClock(int32_t serverSecondsOfDay, int32_t localSecondsOfDay)
{
    TradeClockState& c = TradeClock();
    c.serverSeconds = serverSecondsOfDay;
    c.localSecondsAtReply = localSecondsOfDay;
    c.serverTimeKnown = true;
}

// An offset of more than an hour either way is dropped to 0, not cut down to an hour.
void SetDsClockOffset(int32_t seconds)
{
    TradeClock().dsOffsetSeconds = std::abs(seconds) > 3600 ? 0 : seconds;
}

void LoadTradeSessionTimes(const char* qorwIniPath)
{
    if (qorwIniPath == nullptr)
        return;
    static const char* const szKeys[6] = {"SZQSK", "SZQSS", "SZHSK", "SZHSS", "SZYSK", "SZYSS"};
    static const char* const shKeys[6] = {"SHQSK", "SHQSS", "SHHSK", "SHHSS", "SHYSK", "SHYSS"};
    TradeClockState& c = TradeClock();
    for (int pass = 0; pass < 2; ++pass) {
        TradeSessions& t = pass == 0 ? c.shenzhen : c.shanghai;
        const char* const* keys = pass == 0 ? szKeys : shKeys;
        for (int i = 0; i < 6; ++i) {
            // The current value is passed as the default, so a missing key leaves that minute as
            // it was.
            const int v = static_cast<int>(GetPrivateProfileIntA("TIME", keys[i], t.minutes[i], qorwIniPath));
            // Up to 2880, two days of minutes, so that a session may run past midnight.
            if (v >= 0 && v <= 2880)
                t.minutes[i] = static_cast<uint16_t>(v);
        }
        // The fourth session is made empty at the third one's close. This also makes close(3) the
        // end of the day, which BarIndexToMinute uses as its upper limit.
        t.minutes[6] = t.minutes[5];
        t.minutes[7] = t.minutes[5];
    }
}

void LoadQuoteRefreshSettings(const char* userIniPath, const char* connectCfgPath)
{
    TradeClockState& c = TradeClock();
    if (userIniPath != nullptr)
        c.refreshSeconds = ClampRefreshSeconds(static_cast<int>(GetPrivateProfileIntA("Other", "HQRefreshTime", 4, userIniPath)));
    if (connectCfgPath != nullptr)
        c.shortRefresh = GetPrivateProfileIntA("Other", "ShortRefreshHQ", 0, connectCfgPath) != 0;
}

// Null returns to the system clock.
void SetFixedLocalTime(const SYSTEMTIME* time)
{
    if (time != nullptr)
        g_fixedLocalTime = *time;
    else
        g_fixedLocalTime.reset();
}

void GetLocalClock(SYSTEMTIME* out)
{
    if (out == nullptr)
        return;
    if (g_fixedLocalTime) {
        *out = *g_fixedLocalTime;
        return;
    }
    timeval tv {};
    gettimeofday(&tv, nullptr);
    const std::time_t now = tv.tv_sec;
    std::tm tm {};
    localtime_r(&now, &tm);
    // tm counts years from 1900 and months from 0, while SYSTEMTIME wants the full year and months
    // from 1; the weekday starts at Sunday = 0 in both.
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    out->wSecond = static_cast<WORD>(tm.tm_sec);
    out->wMilliseconds = static_cast<WORD>(tv.tv_usec / 1000);
}

void GetServerLocalTime(SYSTEMTIME* out)
{
    if (out == nullptr)
        return;
    GetLocalClock(out);
    const TradeClockState& c = TradeClock();
    // Only hour, minute and second are corrected; the date and milliseconds stay those of the
    // local clock. Example: server 34200 and local 34190 at the reply, local now 34250, gives
    // 34260, or 09:31:00.
    if (c.loggedIn && c.serverTimeKnown)
        SetTimeOfDay(out, c.serverSeconds + SecondsOf(*out) - c.localSecondsAtReply);
}

void GetDsServerTime(SYSTEMTIME* out)
{
    if (out == nullptr)
        return;
    GetLocalClock(out);
    const TradeClockState& c = TradeClock();
    if (c.loggedIn && c.dsOffsetSeconds != 0)
        SetTimeOfDay(out, SecondsOf(*out) + c.dsOffsetSeconds);
}

// A nonzero argument selects the DS clock. The result can reach 1440 or more, because SetTimeOfDay
// does not wrap the hour.
int GetMinuteOfDay(int dsClock)
{
    SYSTEMTIME t {};
    if (dsClock)
        GetDsServerTime(&t);
    else
        GetServerLocalTime(&t);
    return t.wHour * 60 + t.wMinute;
}

// Local date, without any server correction.
int GetTodayDate()
{
    SYSTEMTIME t {};
    GetLocalClock(&t);
    return t.wYear * 10000 + t.wMonth * 100 + t.wDay;
}

int GetTimeHHMMSS()
{
    SYSTEMTIME t {};
    GetLocalClock(&t);
    return t.wHour * 10000 + t.wMinute * 100 + t.wSecond;
}

int GetSecondOfDay()
{
    SYSTEMTIME t {};
    GetLocalClock(&t);
    return SecondsOf(t);
}

// The date a market is trading under, as yyyymmdd: the previous calendar day when GetDsMinuteOfDay
// reports that its minute belongs to a day begun before midnight. Without a time record it is
// simply today.
int GetMarketToday(const ExtMarketTimes* times, int market)
{
    SYSTEMTIME t {};
    GetServerLocalTime(&t);
    const int today = t.wYear * 10000 + t.wMonth * 100 + t.wDay;
    if (times == nullptr)
        return today;
    int wrap = 0;
    GetDsMinuteOfDay(&wrap, times, market);
    if (wrap) {
        const int previous = GetPreviousDate(today);
        return previous != 0 ? previous : today;
    }
    return today;
}

void GetTradeSessions(int shanghai, TradeSessions* out)
{
    if (out != nullptr)
        *out = shanghai ? TradeClock().shanghai : TradeClock().shenzhen;
}

// Markets 2 to 63 take their sessions from the time record named by timeIndex. Other markets use
// the Shanghai table for market 1 and the Shenzhen table for the rest, a null stock included.
void GetStockSessions(const StockRecord* stock, TradeSessions* out)
{
    if (out == nullptr)
        return;
    if (stock != nullptr && stock->market >= 2 && stock->market <= 63) {
        CStockDataStore* store = StockStore();
        const ExtMarketTimes* times = nullptr;
        // The index comes from stored data, so it is checked against the store's count before use.
        if (store != nullptr && stock->timeIndex >= 0 && stock->timeIndex < store->GetExtMarketTimeCount())
            times = store->GetExtMarketTimes(stock->timeIndex);
        if (times != nullptr) {
            GetDsSessionValues(times, out);
            return;
        }
        // A record whose trading-time index names no record: the exchange day.
        *out = TradeClock().shenzhen;
        return;
    }
    GetTradeSessions(stock != nullptr && stock->market == 1, out);
}

// Values 3 and 4 of the record are the opens, 5 and 6 the closes. They are rewritten as
// alternating open and close: opens 540 and 810 with closes 690 and 900 give 540, 690, 810, 900,
// and then 900 to the end.
void GetDsSessionValues(const ExtMarketTimes* times, TradeSessions* out)
{
    if (out == nullptr)
        return;
    if (times == nullptr) {
        std::memset(out, 0, sizeof(*out));
        return;
    }
    const int16_t open1 = TimesValue(times, 3);
    const int16_t open2 = TimesValue(times, 4);
    const int16_t close1 = TimesValue(times, 5);
    const int16_t close2 = TimesValue(times, 6);
    auto minute = [](int16_t v) { return static_cast<uint16_t>(v < 0 ? 0 : v); };
    int n = 0;
    out->minutes[n++] = minute(open1);
    out->minutes[n++] = minute(close1);
    // A second open of 0, or one equal to its close, means the market has a single session.
    if (open2 != 0 && open2 != close2) {
        out->minutes[n++] = minute(open2);
        out->minutes[n++] = minute(close2);
    }
    const uint16_t last = out->minutes[n - 1];
    // Padding with the last close leaves the unused sessions empty and keeps close(3) at the day's
    // end.
    while (n < 8)
        out->minutes[n++] = last;
}

int FindDsMarketIndex(int market)
{
    if (market < 0 || market > 255)
        return -1;
    return ExtMarkets().IndexOf(market);
}

// Minutes to subtract from the DS clock to reach the market's own time. An unknown market or a
// negative offset gives 0.
int GetDsMarketTimeOffset(int market)
{
    const int index = FindDsMarketIndex(market);
    if (index < 0 || index >= ExtMarkets().count || index >= 64)
        return 0;
    int16_t offset;
    std::memcpy(&offset, &ExtMarkets().records[index].timeOffset, sizeof(offset));
    return offset > 0 ? offset : 0;
}

// Counting stops at the first session whose open equals its close, so filled sessions must come
// first in the table.
int CountTradeSessions(const TradeSessions& table)
{
    int n = 0;
    while (n < 4 && table.open(n) != table.close(n))
        ++n;
    return n;
}

int GetTotalTradeMinutes(const TradeSessions& table)
{
    int total = 0;
    for (int i = 0; i < 4; ++i)
        if (table.close(i) > table.open(i))
            total += table.close(i) - table.open(i);
    return total;
}

// One-based number of the trading minute. With sessions 570-690 and 780-900: 570 gives 1, 689
// gives 120, the break stays at 120, 780 gives 121, and 900 or later gives 240. An all-zero table
// gives 0 for any minute after midnight.
int MinuteToTradeIndex(int minuteOfDay, const TradeSessions& table)
{
    if (minuteOfDay <= table.open(0))
        return 1;
    int done = 0;
    for (int i = 0; i < 4; ++i) {
        const int open = table.open(i);
        const int close = table.close(i);
        if (close <= open)
            continue; // an empty session
        if (minuteOfDay < open)
            return done > 0 ? done : 1; // in the break: the last minute before it
        if (minuteOfDay < close)
            return done + (minuteOfDay - open) + 1;
        done += close - open;
    }
    return done;
}

int GetElapsedTradeMinutes(const TradeSessions& table)
{
    if (TablesNotCurrent())
        return GetTotalTradeMinutes(table);
    return MinuteToTradeIndex(GetMinuteOfDay(0), table);
}

int GetCurrentSessionIndex(const TradeSessions& table)
{
    const int elapsed = GetElapsedTradeMinutes(table);
    const int sessions = CountTradeSessions(table);
    int upTo = 0;
    for (int i = 0; i < sessions; ++i) {
        upTo += table.close(i) - table.open(i);
        // The comparison includes the session's last minute, so the midday break still belongs to
        // the session before it: 120 elapsed minutes give session 0, and 121 give session 1.
        if (elapsed <= upTo)
            return i;
    }
    return sessions;
}

// Minutes per bar for a period code. Only code 8 uses the caller's length; codes not listed count
// single minutes.
int GetBarLength(int period, int length)
{
    switch (period) {
    case 0: return 5;
    case 1: return 15;
    case 2: return 30;
    case 3: return 60;
    case 8: return length > 0 ? length : 1;
    default: return 1;
    }
}

namespace {
// A bar that has only begun counts as a bar: 121 minutes in bars of 5 give 25.
int CeilDiv(int value, int by) { return value <= 0 ? 0 : (value + by - 1) / by; }
} // namespace

int GetElapsedBarCount(int period, const TradeSessions& table, int length)
{
    return CeilDiv(GetElapsedTradeMinutes(table), GetBarLength(period, length));
}

int GetTotalBarCount(int period, const TradeSessions& table, int length)
{
    return CeilDiv(GetTotalTradeMinutes(table), GetBarLength(period, length));
}

// One-based, unlike the bar taken by BarIndexToMinute. With an open at 570 and 5-minute bars,
// minute 574 is trade index 5 and bar 1, while 575 is index 6 and bar 2.
int GetBarIndexAtMinute(int minuteOfDay, int period, const TradeSessions& table, int length)
{
    return CeilDiv(MinuteToTradeIndex(minuteOfDay, table), GetBarLength(period, length));
}

// Minute at which a zero-based bar ends. With sessions 570-690 and 780-900 and 5-minute bars, bar
// 0 gives 575, bar 23 reaches 690 and moves to 780, and bar 24 gives 785.
int BarIndexToMinute(int bar, int barLength, const TradeSessions& table)
{
    if (barLength <= 0)
        barLength = 1;
    if (bar < 0)
        bar = 0;
    // The product is taken in 64 bits so that a large bar number cannot overflow before the cap at
    // close(3).
    int64_t t = static_cast<int64_t>(barLength) * (bar + 1) + table.open(0);
    // A bar that ends at a session's close is given the next session's open.
    for (int i = 0; i < 3; ++i)
        if (t >= table.close(i))
            t += table.open(i + 1) - table.close(i);
    return static_cast<int>(std::min<int64_t>(t, table.close(3)));
}

int GetDsMinuteOfDay(int* dayWrap, const ExtMarketTimes* times, int market)
{
    int minute = GetMinuteOfDay(1) - GetDsMarketTimeOffset(market);
    const int dayLimit = times != nullptr ? TimesValue(times, 8) : 0;
    // Value 8 acts as the latest minute of the market's day, counted on past 1440. With 1590,
    // minute 60 becomes 1500 and still belongs to the day before.
    if (minute + 1440 <= dayLimit)
        minute += 1440;
    bool wrapped = minute >= 1440;
    if (minute < 0) {
        // The offset took the market's day back past midnight.
        minute += 1440;
        wrapped = true;
    }
    if (dayWrap != nullptr)
        *dayWrap = wrapped ? 1 : 0;
    return minute;
}

// Returns a one-based trade index rather than a minute of the day. Mode 1 asks for the complete
// day's count, and a null record gives 0.
int GetDsCurrentMinute(const ExtMarketTimes* times, int mode, int market)
{
    if (times == nullptr)
        return 0;
    TradeSessions table {};
    GetDsSessionValues(times, &table);
    if (mode == 1)
        return GetTotalTradeMinutes(table);
    SYSTEMTIME t {};
    GetDsServerTime(&t);
    int minute = t.wHour * 60 + t.wMinute - GetDsMarketTimeOffset(market);
    if (TimesValue(times, 8) >= minute + 1440)
        minute += 1440;
    return MinuteToTradeIndex(minute, table);
}

// Fixed windows, independent of the loaded sessions: 09:21 to 11:39 and 12:51 to 15:09, the bounds
// themselves being excluded.
int IsNearTradingTime()
{
    if (TablesNotCurrent())
        return 0;
    const int m = GetMinuteOfDay(0);
    return ((m > 560 && m < 700) || (m > 770 && m < 910)) ? 1 : 0;
}

// From 08:41 to 09:19. Unlike the neighbouring checks, it does not ask whether the tables are
// current.
int IsPreOpenTime()
{
    const int m = GetMinuteOfDay(0);
    return (m > 520 && m < 560) ? 1 : 0;
}

int IsNearTradingSession(int marginMinutes)
{
    if (TablesNotCurrent())
        return 0;
    const TradeSessions& sz = TradeClock().shenzhen;
    const TradeSessions& sh = TradeClock().shanghai;
    const int m = GetMinuteOfDay(0);
    for (int i = 0; i < 4; ++i) {
        // Each session is widened to the earlier open and the later close of the two exchanges, so
        // either one trading is enough.
        const int open = std::min(sz.open(i), sh.open(i));
        const int close = std::max(sz.close(i), sh.close(i));
        if (close <= open)
            continue;
        // Both ends are included: a margin of 10 around 570-690 covers 560 to 700.
        if (m >= open - marginMinutes && m <= close + marginMinutes)
            return 1;
    }
    return 0;
}

int GetQuoteRefreshMs(int fast)
{
    if (fast)
        return 2000;
    const TradeClockState& c = TradeClock();
    // The default of 4 seconds gives 6000 ms, or 4000 ms with short refresh on.
    return ClampRefreshSeconds(c.refreshSeconds) * 1000 + (c.shortRefresh ? 0 : 2000);
}

int GetListRefreshMs()
{
    if (HasLevel2Quotes())
        return 600;
    const TradeClockState& c = TradeClock();
    const int seconds = ClampRefreshSeconds(c.refreshSeconds);
    if (c.shortRefresh) {
        const int ms = seconds * 400;
        return ms <= 1488 ? 1500 : ms;
    }
    // Half the set interval, but at least 2500 ms: 4 seconds gives 2000 and is raised to 2500,
    // while 6 gives 3000.
    const int ms = seconds * 500;
    return ms <= 2496 ? 2500 : ms;
}

bool IsValidDate(int date)
{
    const int year = date / 10000;
    const int month = date / 100 % 100;
    const int day = date % 100;
    if (year < 1900 || year > 4000 || month < 1 || month > 12 || day < 1)
        return false;
    // Reached only with a month from 1 to 12, as DaysInMonth requires.
    return day <= DaysInMonth(year, month);
}

// Local midnight of the date. An invalid date, or one in 1900, yields the current moment instead,
// time of day included, so callers get no error value.
std::time_t DateToCTime(int date)
{
    if (!IsValidDate(date) || date / 10000 <= 1900) {
        SYSTEMTIME now {};
        GetLocalClock(&now);
        std::tm tm {};
        tm.tm_year = now.wYear - 1900;
        tm.tm_mon = now.wMonth - 1;
        tm.tm_mday = now.wDay;
        tm.tm_hour = now.wHour;
        tm.tm_min = now.wMinute;
        tm.tm_sec = now.wSecond;
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }
    std::tm tm {};
    tm.tm_year = date / 10000 - 1900;
    tm.tm_mon = date / 100 % 100 - 1;
    tm.tm_mday = date % 100;
    // -1 lets mktime decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

int CTimeToDate(std::time_t time)
{
    std::tm tm {};
    localtime_r(&time, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// Positive when the first date is the later one. A date that DateToCTime rejects counts as now.
int DaysBetweenDates(int first, int second)
{
    // Rounded, so that a daylight-saving hour does not lose a day.
    const double seconds = std::difftime(DateToCTime(first), DateToCTime(second));
    // A 23-hour day is 82800 seconds, or 0.958 days, which rounds to 1 where truncation would give
    // 0.
    return static_cast<int>(std::lround(seconds / 86400.0));
}

void CTimeAddSeconds(std::time_t time, int64_t seconds, std::time_t* out)
{
    if (out != nullptr)
        *out = time + static_cast<std::time_t>(seconds);
}

// Goes through day numbers, so month and year ends need no special case: 20240301 gives 20240229.
// An invalid date gives 0.
int GetPreviousDate(int date)
{
    if (!IsValidDate(date))
        return 0;
    return CivilFromDays(DaysFromCivil(date / 10000, date / 100 % 100, date % 100) - 1);
}

namespace {
// The day is deliberately left out of the test, since the period-start functions replace it
// anyway.
bool YearMonthValid(int date)
{
    const int year = date / 10000;
    const int month = date / 100 % 100;
    return year >= 1900 && year <= 4000 && month >= 1 && month <= 12;
}
} // namespace

int GetQuarterStartDate(int date)
{
    if (!YearMonthValid(date))
        return 0;
    const int month = date / 100 % 100;
    // Integer division finds the quarter's first month: for August, (8 - 1) / 3 * 3 + 1 is 7, so
    // 20240815 gives 20240701.
    return date / 10000 * 10000 + ((month - 1) / 3 * 3 + 1) * 100 + 1;
}

int GetYearStartDate(int date)
{
    if (!YearMonthValid(date))
        return 0;
    return date / 10000 * 10000 + 101;
}

int GetMonthStartDate(int date)
{
    if (!YearMonthValid(date))
        return 0;
    return date / 100 * 100 + 1;
}

// Maps Monday to Thursday to the Friday of the same week, so those days share one key. Friday,
// Saturday and Sunday return their own date, and an invalid date gives 0.
int GetWeekKeyDate(int date)
{
    if (!IsValidDate(date))
        return 0;
    // Day of the era from March 1 of year 0 (all years here are positive, so
    // 32-bit arithmetic with constant divisors does): 146097 days are whole
    // weeks, and era day 0 was a Wednesday.
    int y = date / 10000;
    int m = date / 100 % 100;
    const int d = date % 100;
    const int yy = y - (m <= 2);
    // The era can be dropped because 146097 days are whole weeks and do not shift the weekday.
    const int yoe = yy % 400;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    // 0 Friday, 1 Saturday ... 6 Thursday.
    const int wd = (doe + 5) % 7;
    if (wd <= 2)
        return date;
    // May run past the month's end: Tuesday 20241231 has wd 4, giving 34, which becomes day 3 of
    // January and the key 20250103.
    int friday = d + 7 - wd;
    const int inMonth = DaysInMonth(y, m);
    if (friday > inMonth) {
        friday -= inMonth;
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    return y * 10000 + m * 100 + friday;
}
