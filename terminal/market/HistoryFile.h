#pragma once
// The local history files under the history root: day lines (<m>\lday\*.day),
// five-minute lines (<m>\fzline\*.lc5), ex-day records (<m>\exday\*.exd),
// extended-market day lines (ds\lday\<n>#<code>.day) and the download cache
// of day lines in the user folder. Plain arrays of 32-byte little-endian
// records in date order, without header.
//
// Readers fill caller arrays of KLineBar and never store more than the
// capacity they are given. Writers build the whole new file in memory and
// replace the old one only once the new one is on disk, so an interrupted or
// failed write leaves the old history as it was. GUI thread only.

#include "terminal/market/bars/KLineBar.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockRecord.h"

#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Period codes shared by the readers and the chart screens.
enum KLinePeriod : int16_t {
    PERIOD_MIN5 = 0,
    PERIOD_MIN15 = 1,
    PERIOD_MIN30 = 2,
    PERIOD_MIN60 = 3,
    PERIOD_DAY = 4,
    PERIOD_WEEK = 5,
    PERIOD_MONTH = 6,
    PERIOD_MIN1 = 7,
    PERIOD_MULTIMIN = 8,
    PERIOD_MULTIDAY = 9,
    PERIOD_QUARTER = 10,
    PERIOD_YEAR = 11,
};

// Minute lengths of periods 0-9.
extern const uint16_t kPeriodMinutes[10];
// Records of the .lc5 file per bar for periods 0-3, else 0.
int GetMinuteMergeFactor(int period);

#pragma pack(push, 1)
// Day line of markets 0 and 1; prices in price units (see GetDayPriceUnit).
struct DayFileRecord {
    int32_t date;
    uint32_t open;
    uint32_t high;
    uint32_t low;
    uint32_t close;
    float amount;
    uint32_t volume;
    int16_t rising;  // index securities only
    int16_t falling;
};

// Five-minute line: no year, float prices.
struct Min5FileRecord {
    uint16_t monthDay;   // month x 100 + day
    uint16_t minute;     // end of the bar, minutes after midnight
    float open;
    float high;
    float low;
    float close;
    float amount;
    uint32_t volume;
    uint32_t extra;
};

// Ex-day line: the date, then bytes of the download service passed through.
struct ExdayRecord {
    int32_t date;
    uint8_t data[28];
};
#pragma pack(pop)

static_assert(sizeof(DayFileRecord) == 32);
static_assert(offsetof(DayFileRecord, open) == 4);
static_assert(offsetof(DayFileRecord, close) == 16);
static_assert(offsetof(DayFileRecord, amount) == 20);
static_assert(offsetof(DayFileRecord, volume) == 24);
static_assert(offsetof(DayFileRecord, rising) == 28);
static_assert(offsetof(DayFileRecord, falling) == 30);
static_assert(sizeof(Min5FileRecord) == 32);
static_assert(offsetof(Min5FileRecord, minute) == 2);
static_assert(offsetof(Min5FileRecord, open) == 4);
static_assert(offsetof(Min5FileRecord, amount) == 20);
static_assert(offsetof(Min5FileRecord, volume) == 24);
static_assert(offsetof(Min5FileRecord, extra) == 28);
static_assert(sizeof(ExdayRecord) == 32);

// Settings the history code reads (kept by the shell; tests set them).
struct HistorySettings {
    std::string historyRoot;      // Windows form, trailing '\'; empty: program folder + "vipdoc\"
    std::string userFolder;       // empty: the application globals' user folder
    int netCondition = 1;         // user.ini [Other] NetCondition, 0..3
    int dayWriteDisk = 0;         // user.ini [Other] Day_WriteDisk
    bool downloadAllowed = true;  // off for some connection configurations
    int volTq = 0;                // user.ini [Other] VOLTQ
    int tqType = 0;               // user.ini [Other] TQType
    int tqStart = 20060101;       // user.ini [Other] TqStart
    float dollarRate = 7.8f;      // user.ini [RATE] DOLLAR_RATE
    float hongkongRate = 1.0f;    // user.ini [RATE] HONKONG_RATE
    int gpGrade = 0;              // connect.cfg [Other] GPGrade
    // Key of the capital-change file, connect.cfg [Other] CapitalKey.
    std::string capitalKey = "815946158364";
};
HistorySettings& HistoryConfig();
// Takes the user values from UserSettings() and reads the connect.cfg ones
// (null: left as they are); missing keys keep their defaults. docpath is
// taken when connect.cfg [Other] UseLocalData is set, as the shell does.
void LoadHistorySettings(const char* connectCfgPath);

std::string GetHistoryRoot();
std::string GetHistoryUserFolder();
// 140 x (1 + NetCondition) bars.
int GetDownloadBlockSize();

// File paths of a security (Windows form).
std::string GetDayFilePath(const StockRecord* record);
std::string Get5MinFilePath(const StockRecord* record);
std::string GetExdayFilePath(const StockRecord* record);
std::string GetCacheFilePath(const StockRecord* record, int market, int period);

// 0.001 for three-decimal securities, else 0.01; 0.01 always for kinds 5, 15.
float GetDayPriceUnit(const StockRecord* record);
bool IsFundKind(int kind);               // kinds 6 and 16
constexpr int32_t kFundTenfoldEnd = 20030303;

// Capacities for the readers.
int GetHistoryCapacity(const StockRecord* record, int period, int daysPerBar);
int GetExdayCapacity(const StockRecord* record);

// Bars of the period from the local files, oldest first; the count.
int ReadHistoryFile(const StockRecord* record, KLineBar* bars, int capacity, int period, int daysPerBar);
// ReadHistoryFile plus today's bar from the current quote.
int ReadKLinesWithToday(const StockRecord* record, KLineBar* bars, int capacity, int period, QuoteSnapshot* quoteOut,
                        KLineBar** barOut, int daysPerBar, int reserved = 1000);
int ReadRecentKLines(const StockRecord* record, KLineBar* bars, int n, int period, int skip, int daysPerBar);
int ReadKLinesBetween(const StockRecord* record, KLineBar* bars, int n, int32_t from, int32_t to, int period,
                      int daysPerBar);
int ReadExdayBetween(const StockRecord* record, ExdayRecord* out, int n, int32_t from, int32_t to);

// Download cache of day lines (period 4; block 1000 = the whole history).
int ReadCachedKLines(const StockRecord* record, int market, KLineBar* bars, int count, int period, int block);
int SaveCachedKLines(const StockRecord* record, int market, const KLineBar* bars, int count, int period, int block);

// Merging downloaded runs. 1 on success; 0 when the user refused to go on
// or the write failed (the old file then stays as it was). The day merge
// takes DayFileRecord for markets 0 and 1 and KLineBar images for
// extended securities (both 32 bytes, date first).
int MergeDownloadedDayLines(const StockRecord* record, const void* records, int count, int period);
int MergeDownloadedExDayLines(const StockRecord* record, const ExdayRecord* records, int count);
int MergeDownloaded5MinLines(const StockRecord* record, const Min5FileRecord* records, int count, int flag);

int32_t GetLastLocalDayDate();
int32_t GetLastLocal5MinDate(int* incomplete);
// 1 to go on, 0 when the user cancelled. kind 1: five-minute, else day.
int ConfirmLocalHistoryComplete(HWND parent, int kind);

// Folds the bars in place into runs of one direction; the new count.
int MergeBarsByDirection(int count, KLineBar* bars);

// 0 Sunday .. 6 Saturday; 0 for a date that does not exist.
int GetWeekday(int32_t date);
int32_t GetNextWeekday(int32_t date);
int32_t GetPrevWeekday(int32_t date);
// Day number of a valid yyyymmdd date (1970-01-01 = 0) and back.
int64_t HistoryDayNumber(int32_t date);
int32_t HistoryDateFromDay(int64_t day);
