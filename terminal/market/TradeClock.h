#pragma once
// Where the market stands in its trading day: the local, server-corrected and
// extended-market clocks, the session tables of the two exchanges, the
// conversions between time of day, trading-minute index (1-based) and bar
// number, the refresh periods and the calendar arithmetic on yyyymmdd dates.
// Global functions over a few global values; the main frame's timers call in.

#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

struct StockRecord;
struct ExtMarketTimes;

#pragma pack(push, 1)
// Open and close of up to four sessions, minutes of the day. Unused sessions
// repeat the last close. The 16-byte image is what other units copy.
struct TradeSessions {
    uint16_t minutes[8];

    uint16_t open(int i) const { return minutes[2 * i]; }
    uint16_t close(int i) const { return minutes[2 * i + 1]; }
};
#pragma pack(pop)
static_assert(sizeof(TradeSessions) == 16);

inline constexpr TradeSessions kDefaultTradeSessions = {{570, 690, 780, 900, 900, 900, 900, 900}};

// The values the quote protocol and the start-up set and the clocks read.
struct TradeClockState {
    TradeSessions shenzhen = kDefaultTradeSessions;
    TradeSessions shanghai = kDefaultTradeSessions;
    bool loggedIn = false;          // while the main quote link is logged in
    bool serverTimeKnown = false;   // a server-information reply has arrived
    int32_t serverSeconds = 0;      // server seconds of the day at that reply
    int32_t localSecondsAtReply = 0;
    int32_t dsOffsetSeconds = 0;    // extended-market server minus local
    int32_t refreshSeconds = 4;     // user.ini [Other] HQRefreshTime, 4..60
    bool shortRefresh = false;      // connect.cfg [Other] ShortRefreshHQ
};
TradeClockState& TradeClock();

// Called when the server-information reply arrives.
void SetServerClock(int32_t serverSecondsOfDay, int32_t localSecondsOfDay);
// The extended-market offset; more than an hour either way is taken as 0.
void SetDsClockOffset(int32_t seconds);
// Reads section "TIME" of Qorw.ini into both tables (values 1..6, then 7 and 8
// copy 6). Keys missing keep the current values.
void LoadTradeSessionTimes(const char* qorwIniPath);
// HQRefreshTime from user.ini (4..60, default 4) and ShortRefreshHQ from
// connect.cfg, both of section "Other".
void LoadQuoteRefreshSettings(const char* userIniPath, const char* connectCfgPath);

// Tests pin the local clock; null restores the real one.
void SetFixedLocalTime(const SYSTEMTIME* time);
void GetLocalClock(SYSTEMTIME* out);

// Clocks.
void GetServerLocalTime(SYSTEMTIME* out);
void GetDsServerTime(SYSTEMTIME* out);
int GetMinuteOfDay(int dsClock);
int GetTodayDate();
int GetTimeHHMMSS();
int GetSecondOfDay();
// The trading day's date; for an extended market (times given) the day
// before when the market's day began on the previous calendar day.
int GetMarketToday(const ExtMarketTimes* times, int market = -1);

// Sessions.
void GetTradeSessions(int shanghai, TradeSessions* out);
void GetStockSessions(const StockRecord* stock, TradeSessions* out);
void GetDsSessionValues(const ExtMarketTimes* times, TradeSessions* out);
int FindDsMarketIndex(int market);
// The market's positive time offset in minutes (0 when none or unknown).
int GetDsMarketTimeOffset(int market);
int CountTradeSessions(const TradeSessions& table);
int GetTotalTradeMinutes(const TradeSessions& table);
int MinuteToTradeIndex(int minuteOfDay, const TradeSessions& table);
int GetElapsedTradeMinutes(const TradeSessions& table);
int GetCurrentSessionIndex(const TradeSessions& table);
// Bar length in minutes of a period index (8: the caller's length).
int GetBarLength(int period, int length);
int GetElapsedBarCount(int period, const TradeSessions& table, int length);
int GetTotalBarCount(int period, const TradeSessions& table, int length);
int GetBarIndexAtMinute(int minuteOfDay, int period, const TradeSessions& table, int length);
int BarIndexToMinute(int bar, int barLength, const TradeSessions& table);
int GetDsMinuteOfDay(int* dayWrap, const ExtMarketTimes* times, int market);
int GetDsCurrentMinute(const ExtMarketTimes* times, int mode, int market = -1);

// Time windows on the server clock.
int IsNearTradingTime();
int IsPreOpenTime();
int IsNearTradingSession(int marginMinutes);

// Refresh periods in milliseconds.
int GetQuoteRefreshMs(int fast);
int GetListRefreshMs();

// Calendar. A date is valid with a year of 1900..4000, a month of 1..12 and a
// day that exists in that month.
bool IsValidDate(int date);
// Days since 1970-01-01 of a proleptic Gregorian date, and back (yyyymmdd).
int64_t DaysFromCivil(int y, int m, int d);
int CivilFromDays(int64_t days);
std::time_t DateToCTime(int date);
int CTimeToDate(std::time_t time);
int DaysBetweenDates(int first, int second);
void CTimeAddSeconds(std::time_t time, int64_t seconds, std::time_t* out);
int GetPreviousDate(int date);
int GetQuarterStartDate(int date);
int GetYearStartDate(int date);
int GetMonthStartDate(int date);
// The Friday of the date's week for Monday..Thursday; Friday, Saturday and
// Sunday keep their date. 0 for an invalid date.
int GetWeekKeyDate(int date);
