/*
 * Answers data requests by security code with tightly packed byte records. PluginDataCallback
 * looks the code up in the store given to SetPluginDataStore, then sends types 0 to 11 to
 * PluginBarRequest and serves a quote for 104. PluginBarRequest reads bars, may adjust and merge
 * them, and passes them to ConvertDataForPlugin, which picks the converter by kind. Fields sit at
 * unaligned offsets, so they are written by bytes or memcpy, never through typed pointers. The
 * store must be set before securities can be found.
 */
#include "terminal/core/PluginData.h"

#include "terminal/core/BaseInfoStore.h"
#include "terminal/core/BlockFile.h"
#include "terminal/core/HistoryFile.h"
#include "terminal/core/KLineBar.h"
#include "terminal/core/PriceRules.h"
#include "terminal/core/RequestTag.h"
#include "terminal/core/TradeClock.h"
#include "terminal/core/QuoteSnapshot.h"
#include "terminal/core/RightsAdjust.h"
#include "terminal/core/SecurityCheck.h"
#include "terminal/core/StockDataStore.h"
#include "terminal/core/StockKind.h"

#include "shared/AppMessageBox.h"
#include "platform/wnd/Wnd.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared by all calls and not deleted here; while it is null, a request that needs a security gets
// -1.
CStockDataStore* g_store = nullptr;

// In these periods a bar carries month-day and minute in place of a full date.
bool IsMinutePeriod(int type) { return (type >= 0 && type <= 3) || type == 7 || type == 8; }
bool IsWarrantKind(int kind) { return kind == 1 || kind == 11; }

void PutFloat(unsigned char* p, float v) { std::memcpy(p, &v, 4); }
void PutU32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutU16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void ConvertBars(int kind, bool index, int period, const KLineBar* in, unsigned char* out, int count)
{
    const bool minute = IsMinutePeriod(period);
    // For these kinds day volumes are divided by 100 when AggregateDayLines builds longer bars;
    // here the listed periods are multiplied by 100 again.
    const bool scaleVolume = IsWarrantKind(kind) && (period == 5 || period == 6 || period == 9 || period == 10
        || period == 11);
    for (int i = 0; i < count; ++i) {
        const KLineBar& b = in[i];
        unsigned char* r = out + static_cast<size_t>(i) * sizeof(CalcBarRecord);
        // Clears bytes no branch writes, such as the year of a minute bar.
        std::memset(r, 0, sizeof(CalcBarRecord));
        int year = 0;
        if (minute) {
            // A month-day of 1231 gives 12 and 31, a minute of 571 gives 9 and 31.
            r[2] = static_cast<unsigned char>(b.MonthDay() / 100);
            r[3] = static_cast<unsigned char>(b.MonthDay() % 100);
            r[4] = static_cast<unsigned char>(b.Minute() / 60);
            r[5] = static_cast<unsigned char>(b.Minute() % 60);
        } else {
            year = b.date / 10000;
            PutU16(r, static_cast<uint16_t>(year));
            r[2] = static_cast<unsigned char>(b.date / 100 % 100);
            r[3] = static_cast<unsigned char>(b.date % 100);
        }
        PutFloat(r + 7, b.open);
        PutFloat(r + 11, b.high);
        PutFloat(r + 15, b.low);
        PutFloat(r + 19, b.close);
        PutFloat(r + 23, b.amount);
        uint32_t volume = b.volume;
        // Multiplies in 64 bits and caps the result so it fits the 32-bit field: 50000000 becomes
        // 4200000000, not a wrapped 5000000000.
        if (scaleVolume)
            volume = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(volume) * 100, 4200000000u));
        PutU32(r + 27, volume);
        if (index && !minute && year >= 1997) {
            PutU16(r + 31, static_cast<uint16_t>(b.RisingCount()));
            PutU16(r + 33, static_cast<uint16_t>(b.FallingCount()));
        }
    }
}

// Each source tick has 16 bytes: minute at 0, price at 2, volume at 6 and flags at 14. A tick has
// no date of its own, so the one given is stamped on each record.
void ConvertTicks(const unsigned char* in, unsigned char* out, int count, int32_t date)
{
    for (int i = 0; i < count; ++i) {
        const unsigned char* t = in + static_cast<size_t>(i) * 16;
        unsigned char* r = out + static_cast<size_t>(i) * kTickRecordSize;
        uint16_t minute, flags;
        int32_t price;
        uint32_t volume;
        std::memcpy(&minute, t, 2);
        std::memcpy(&price, t + 2, 4);
        std::memcpy(&volume, t + 6, 4);
        std::memcpy(&flags, t + 14, 2);
        PutU16(r, static_cast<uint16_t>(date / 10000));
        r[2] = static_cast<unsigned char>(date / 100 % 100);
        r[3] = static_cast<unsigned char>(date % 100);
        r[4] = static_cast<unsigned char>(minute / 60);
        r[5] = static_cast<unsigned char>(minute % 60);
        r[6] = 0;
        // Prices arrive as whole thousandths: 12340 becomes 12.34.
        PutFloat(r + 7, static_cast<float>(price * 0.001));
        PutU32(r + 11, volume);
        PutU16(r + 19, flags); // bytes 15..18 are left as they are
    }
}

// Returns the record size written.
int ConvertQuote(bool index, const QuoteSnapshot& q, unsigned char* r)
{
    unsigned char s[sizeof(QuoteSnapshot)];
    // Works on a byte copy of the snapshot, so the numbers below are offsets into QuoteSnapshot; a
    // change to its layout must be followed here.
    std::memcpy(s, &q, sizeof s);
    auto word = [&](unsigned char* dst, int at) { std::memcpy(dst, s + at, 4); };
    std::memcpy(r, s, 2);
    word(r + 2, 4);   // previous close
    word(r + 6, 8);   // open
    word(r + 10, 12); // high
    word(r + 14, 16); // low
    word(r + 18, 20); // last
    word(r + 22, 32); // total volume
    word(r + 26, 36); // current volume
    word(r + 30, 40); // amount
    word(r + 34, 44);
    word(r + 38, 48);
    word(r + 42, 52);
    // Just the two lowest bits are passed on.
    r[46] = s[140] & 3;
    if (index) {
        word(r + 47, 28);
        word(r + 51, 56);
        word(r + 55, 80);
        word(r + 59, 120);
        word(r + 63, 60);
        word(r + 67, 64);
        word(r + 71, 68);
        word(r + 75, 100);
        word(r + 79, 104);
        return kIndexQuoteRecordSize;
    }
    word(r + 47, 60);
    word(r + 51, 100);
    // Four groups of three words follow, at 55, 67, 79 and 91. The words from 60 and 100 thus
    // appear twice: at 47 and 51, and again as the first of their groups at 55 and 79.
    for (int i = 0; i < 3; ++i) {
        word(r + 55 + 4 * i, 60 + 4 * i);
        word(r + 67 + 4 * i, 80 + 4 * i);
        word(r + 79 + 4 * i, 100 + 4 * i);
        word(r + 91 + 4 * i, 120 + 4 * i);
    }
    return kQuoteRecordSize;
}

// Gives year * 10000 + month * 100 + day, or none when no time was given. Values out of range are
// pulled in, not rejected: year 1985, month 0, day 40 becomes 19900131.
int32_t PackedDate(const tag_NTime& t, int32_t none)
{
    if (!CalcTimeGiven(t))
        return none;
    int year = t.year;
    if (year >= 1 && year < 1990)
        year = 1990;
    const int month = std::clamp<int>(t.month, 1, 12);
    const int day = std::clamp<int>(t.day, 1, 31);
    return year * 10000 + month * 100 + day;
}

} // namespace

int32_t PluginBarRequest(const StockRecord* record, int type, void* out, int16_t count, tag_NTime start, tag_NTime end,
    uint8_t flag, uint32_t value)
{
    if (!record || type < 0 || type > 11)
        return 0;
    const int multiple = GetPeriodMultiple(type);
    const int capacity = GetHistoryCapacity(record, type, multiple);
    // A count of -1 or a null buffer asks how many bars there could be; nothing is read.
    if (count == -1 || !out)
        return std::max(capacity, 0);
    if (count <= 0)
        return 0;
    std::vector<KLineBar> bars(static_cast<size_t>(count));
    int n;
    // Minute periods take the latest bars and ignore start, end and flag; the others read a date
    // range, where a missing start means 0 and a missing end 99991231.
    if (IsMinutePeriod(type)) {
        n = ReadRecentKLines(record, bars.data(), count, type, 0, multiple);
    } else {
        n = ReadKLinesBetween(record, bars.data(), count, PackedDate(start, 0), PackedDate(end, 99991231), type,
            multiple);
        if (flag && n > 0)
            n = ApplyRightsAdjust(record, bars.data(), 0, n - 1, n, 1, type);
    }
    // The count is used as a length from here on, so it is held between 0 and the size of the
    // vector.
    n = std::clamp(n, 0, static_cast<int>(count));
    // Merging works in place and can only shorten the list, as its result is held to the old n.
    if (n > 0 && value == 100)
        n = std::clamp(MergeBarsByDirection(n, bars.data()), 0, n);
    if (n <= 0)
        return 0;
    if (!ConvertDataForPlugin(record->code, record->market, type, bars.data(), out, static_cast<int16_t>(n), 0))
        return 0;
    return n;
}

void SetPluginDataStore(CStockDataStore* store) { g_store = store; }

// kind also decides what source points to: KLineBar items for 0 to 11, 16-byte ticks for 100, one
// QuoteSnapshot for 104. out must have room for the records, as no size is passed.
int ConvertDataForPlugin(const char* code, int market, int kind, const void* source, void* out, int16_t count,
    int32_t packedDate)
{
    if (count < 1 || !source || !out)
        return 0;
    // Answers 1 with nothing written to out.
    if (kind > 105)
        return 1;
    // At most nine characters are copied, so the last byte stays a terminator.
    char safeCode[10] = {};
    if (code)
        std::memcpy(safeCode, code, strnlen(code, sizeof safeCode - 1));
    const int stockKind = GetStockKind(market, safeCode);
    auto* dst = static_cast<unsigned char*>(out);
    if (kind >= 0 && kind <= 11) {
        ConvertBars(stockKind, kind, static_cast<const KLineBar*>(source), dst, count);
        return 1;
    }
    if (kind == 100) {
        ConvertTicks(static_cast<const unsigned char*>(source), dst, count, packedDate);
        return 1;
    }
    if (kind == 104) {
        ConvertQuote(stockKind, *static_cast<const QuoteSnapshot*>(source), dst);
        return 1;
    }
    return 0; // 105 and the kinds between are not converted here
}

// Returns -1 when there is no store, no code or no such security, and 0 for types not served. Bar
// requests return a number of bars, a quote returns 1.
int32_t PluginDataCallback(const char* code, int16_t market, int16_t type, void* out, int16_t count,
    tag_NTime start, tag_NTime end, uint8_t flag, uint32_t value)
{
    // These types are answered before the store and code are checked, so they give 0 even with a
    // null code.
    if (type >= 106 && type <= 112)
        return 0; // lists need no security; not served by this build
    if (type == 120)
        return 0;
    if (!g_store || !code)
        return -1;
    // Codes come from outside components: never read past nine bytes.
    char safeCode[10] = {};
    std::memcpy(safeCode, code, strnlen(code, 9));
    StockRecord* record = g_store->FindStock(safeCode, market);
    if (!record)
        return -1;
    if (type >= 0 && type <= 11)
        return PluginBarRequest(record, type, out, count, start, end, flag, value);
    if (type == 104) {
        // Unlike a bar request, a quote with a null buffer gives 0 and no size.
        if (!out)
            return 0;
        QuoteSnapshot q{};
        g_store->GetQuote(record, &q);
        ConvertQuote(GetStockKind(record->market, record->code), q, static_cast<unsigned char*>(out));
        return 1;
    }
    return 0;
}
