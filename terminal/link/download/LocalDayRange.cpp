/*
 * Finds the first and last date of a security's day file and turns them into a span in days.
 * DayFileDates works on bytes in memory, while GetDayFileDateRange reads just two records from
 * disk, so its cost does not grow with the file. Both count whole records only.
 * GetLocalDaySpanDays builds on the file reader and checks the dates before it calculates.
 */
#include "terminal/link/download/LocalDayRange.h"

#include "platform/base/ByteOrder.h"
#include "platform/fs/File.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/StockKind.h"

#include <string>

namespace {

constexpr int kDayRecordSize = 32;

int32_t Get32LocalDayRange(const uint8_t* p) { return static_cast<int32_t>(plat::GetLe32(p)); }

// Splits a yyyymmdd number: 20240315 gives 2024, 3 and 15. The 0 that stands for a missing file
// fails on the year.
bool IsDate(int32_t d)
{
    const int y = d / 10000, m = d / 100 % 100, day = d % 100;
    return y >= 1900 && y <= 2200 && m >= 1 && m <= 12 && day >= 1 && day <= 31;
}

} // namespace

bool DayFileDates(const uint8_t* bytes, uint64_t size, int32_t* first, int32_t* last)
{
    if (!bytes || size < kDayRecordSize)
        return false;
    // Integer division drops a torn tail: 100 bytes hold 3 records, the last at offset 64.
    const uint64_t records = size / kDayRecordSize;
    *first = Get32LocalDayRange(bytes);
    *last = Get32LocalDayRange(bytes + (records - 1) * kDayRecordSize);
    return true;
}

int32_t GetDayFileDateRange(int market, const char* code, int32_t* firstDate)
{
    if (firstDate)
        *firstDate = 0;
    if (!code || (market != 0 && market != 1))
        return 0;
    const std::string prefix = GetMarketPrefix(market);
    const std::string path = GetHistoryRoot() + prefix + "\\lday\\" + prefix + code + ".day";
    plat::File f;
    if (!f.Open(path, plat::File::modeRead | plat::File::typeBinary))
        return 0;
    const int64_t length = f.GetLength();
    if (length < kDayRecordSize)
        return 0;
    uint8_t head[kDayRecordSize], tail[kDayRecordSize];
    if (f.Read(head, kDayRecordSize) != kDayRecordSize)
        return 0;
    // The last whole record; a torn tail is not a record.
    const int64_t lastAt = (length / kDayRecordSize - 1) * kDayRecordSize;
    if (f.Seek(lastAt, plat::File::begin) != lastAt || f.Read(tail, kDayRecordSize) != kDayRecordSize)
        return 0;
    // Written only after both reads succeeded, so a failure leaves the 0 set at the start.
    if (firstDate)
        *firstDate = Get32LocalDayRange(head);
    return Get32LocalDayRange(tail);
}

int GetLocalDaySpanDays()
{
    int32_t first = 0;
    const int32_t last = GetDayFileDateRange(1, "000001", &first);
    if (!IsDate(first) || !IsDate(last))
        return 0;
    // Plain subtraction of the dates would not give days: 20240201 - 20240131 is 70.
    return int(HistoryDayNumber(last) - HistoryDayNumber(first));
}
