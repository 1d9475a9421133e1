/*
 * Answers data requests from outside components out of the terminal's security table, and turns
 * its bars, ticks, quotes and security records into packed byte records. PluginDataCallback is the
 * entry for data: it serves lists and brief quotes first, then finds the security and passes it to
 * a handler by request type. Bars are read into a temporary buffer, adjusted or merged if asked,
 * and written by ConvertDataForPlugin, which can also be called directly. OnPluginRequest takes
 * the opposite direction and turns requests into window messages, block file changes or favourites
 * checks. Both share the store chosen by SetPluginDataStore, and codes pass through SafeCode
 * before a lookup.
 */
#include "terminal/formula/engine/PluginData.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/formula/engine/GenieMatch.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/bars/KLineBar.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/bars/RightsAdjust.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"

#include "shared/ui/AppMessageBox.h"
#include "platform/base/ByteOrder.h"
#include "platform/text/CodePage.h"
#include "platform/wnd/Wnd.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Borrowed, never freed here; while it is null, TheStore() falls back to StockStore().
CStockDataStore* g_explicit = nullptr;

// The store set for the callbacks, else the terminal's one table.
CStockDataStore* TheStore() { return g_explicit ? g_explicit : StockStore(); }

// A code from an outside component, terminated: read byte by byte up to its
// terminator, never past the longest code of its market (six characters on
// the two exchanges, eight on the extended markets).
struct SafeCode {
    // Zero-filled, so a code of the full eight characters still ends in a terminator.
    char text[10] = {};
    SafeCode(const char* code, int market)
    {
        const size_t most = market == 0 || market == 1 ? 6 : 8;
        for (size_t i = 0; code && i < most && code[i]; ++i)
            text[i] = code[i];
    }
};

// The remaining bar types, 4 to 6 and 9 to 11, carry a full date. The split decides how a bar's
// time is written and whether a request's dates count at all.
bool IsMinutePeriod(int type) { return (type >= 0 && type <= 3) || type == 7 || type == 8; }
bool IsWarrantKind(int kind) { return kind == 1 || kind == 11; }

// Copied bytewise because most record fields lie at odd offsets, where a direct float store would
// be misaligned.
void PutFloat(unsigned char* p, float v) { std::memcpy(p, &v, 4); }
void PutU32PluginData(unsigned char* p, uint32_t v) { plat::PutLe32(p, static_cast<uint32_t>(v)); }
void PutU16PluginData(unsigned char* p, uint16_t v) { plat::PutLe16(p, static_cast<uint16_t>(v)); }

void ConvertBars(int kind, bool index, int period, const KLineBar* in, unsigned char* out, int count)
{
    const bool minute = IsMinutePeriod(period);
    // Type 4 is day-based too but is not scaled, so a warrant's volume is multiplied by 100 only
    // on the five longer types.
    const bool scaleVolume = IsWarrantKind(kind) && (period == 5 || period == 6 || period == 9 || period == 10
        || period == 11);
    for (int i = 0; i < count; ++i) {
        const KLineBar& b = in[i];
        unsigned char* r = out + static_cast<size_t>(i) * sizeof(CalcBarRecord);
        std::memset(r, 0, sizeof(CalcBarRecord));
        // Stays 0 for minute bars, whose record has no year: bytes 0 and 1 remain zero.
        int year = 0;
        if (minute) {
            // The packed values are split by division: a MonthDay of 1231 gives 12 and 31, a
            // Minute of 570 gives 9 and 30.
            r[2] = static_cast<unsigned char>(b.MonthDay() / 100);
            r[3] = static_cast<unsigned char>(b.MonthDay() % 100);
            r[4] = static_cast<unsigned char>(b.Minute() / 60);
            r[5] = static_cast<unsigned char>(b.Minute() % 60);
        } else {
            year = b.date / 10000;
            PutU16PluginData(r, static_cast<uint16_t>(year));
            r[2] = static_cast<unsigned char>(b.date / 100 % 100);
            r[3] = static_cast<unsigned char>(b.date % 100);
        }
        PutFloat(r + 7, b.open);
        PutFloat(r + 11, b.high);
        PutFloat(r + 15, b.low);
        PutFloat(r + 19, b.close);
        PutFloat(r + 23, b.amount);
        uint32_t volume = b.volume;
        // Widened to 64 bits before the multiplication and capped to fit the 32-bit field:
        // 50,000,000 becomes 5,000,000,000 and is stored as 4,200,000,000 instead of wrapping.
        if (scaleVolume)
            volume = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(volume) * 100, 4200000000u));
        PutU32PluginData(r + 27, volume);
        // Rising and falling counts are given only for day-based index bars from 1997 on; in other
        // bars bytes 31 to 34 keep the zeros of the memset.
        if (index && !minute && year >= 1997) {
            PutU16PluginData(r + 31, static_cast<uint16_t>(b.RisingCount()));
            PutU16PluginData(r + 33, static_cast<uint16_t>(b.FallingCount()));
        }
    }
}

// Source ticks are 16 bytes apart and hold no date, so the one packed date is stamped on all of
// them. Prices are integers in thousandths: 12340 becomes 12.34. Bytes 10 to 13 of a source tick
// are not read.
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
        PutU16PluginData(r, static_cast<uint16_t>(date / 10000));
        r[2] = static_cast<unsigned char>(date / 100 % 100);
        r[3] = static_cast<unsigned char>(date % 100);
        r[4] = static_cast<unsigned char>(minute / 60);
        r[5] = static_cast<unsigned char>(minute % 60);
        r[6] = 0;
        PutFloat(r + 7, static_cast<float>(price * 0.001));
        PutU32PluginData(r + 11, volume);
        PutU16PluginData(r + 19, flags); // bytes 15..18 are left as they are
    }
}

// Returns the record size written.
int ConvertQuote(bool index, const QuoteSnapshot& q, unsigned char* r)
{
    // Works on a byte copy because the fields are picked by their offset in the snapshot; changing
    // the layout of QuoteSnapshot breaks these numbers without a compile error.
    unsigned char s[sizeof(QuoteSnapshot)];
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
    r[46] = s[140] & 3;
    // Up to byte 46 both layouts agree; from 47 on they differ, so a reader must know whether the
    // code is an index before decoding the rest.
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
    // The four groups start 20 bytes apart in the snapshot, and only the first three values of
    // each are passed on. The two words written just before repeat the first values of the groups
    // at 60 and 100.
    for (int i = 0; i < 3; ++i) {
        word(r + 55 + 4 * i, 60 + 4 * i);
        word(r + 67 + 4 * i, 80 + 4 * i);
        word(r + 79 + 4 * i, 100 + 4 * i);
        word(r + 91 + 4 * i, 120 + 4 * i);
    }
    return kQuoteRecordSize;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DayNumber(int32_t yyyymmdd)
{
    int64_t y = yyyymmdd / 10000;
    const int m = yyyymmdd / 100 % 100, d = yyyymmdd % 100;
    // January and February count to the previous year, so years run from March and a leap day
    // falls at the end. For 19700101 this gives year 1969, era 4, day 135080 of the era, and 4 *
    // 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int32_t ServerToday()
{
    SYSTEMTIME t{};
    GetServerLocalTime(&t);
    return t.wYear * 10000 + t.wMonth * 100 + t.wDay;
}

// Days per bar of the day-based periods in the size query.
int DayFactor(int type)
{
    switch (type) {
    case 5: return 5;
    case 6: return 24;
    // At least 1, since the result is used as a divisor.
    case 9: return std::max(1, GetPeriodMultiple(9));
    case 10: return 72;
    case 11: return 288;
    default: return 1;
    }
}

// The size query's capacity cut by the request's dates.
int ReduceByDates(int capacity, int divisor, const tag_NTime& start, const tag_NTime& end)
{
    // A start alone counts the days from it to today, an end alone takes the days since it off the
    // capacity, and both count the days between. With a capacity of 1000 and divisor 5, a start
    // 100 days ago gives 20; with divisor 1, an end 30 days ago gives 970.
    const bool hasStart = CalcTimeGiven(start), hasEnd = CalcTimeGiven(end);
    capacity = std::max(capacity, 0);
    if (!hasStart && !hasEnd)
        return capacity;
    const int64_t now = DayNumber(ServerToday());
    // A missing date becomes 0 here, but the branches below use only the values of dates that were
    // given.
    const int64_t s = DayNumber(PluginPackedDate(start, 0)), e = DayNumber(PluginPackedDate(end, 0));
    int64_t n;
    if (hasStart && !hasEnd)
        n = std::max<int64_t>(now - s, 0) / divisor;
    else if (!hasStart)
        n = std::max<int64_t>(capacity - std::max<int64_t>(now - e, 0), 0) / divisor;
    else
        n = std::max<int64_t>(e - s, 0) / divisor; // a start after the end gives nothing
    // The dates can only lower the answer, never raise it above what the history holds.
    return static_cast<int>(std::min<int64_t>(n, capacity));
}

void PutName8(unsigned char* dst, const char* name, size_t field)
{
    // Shorter names are padded with zeros; a name of eight bytes or more fills the field without a
    // terminator.
    std::memset(dst, 0, 8);
    std::memcpy(dst, name, std::min<size_t>(strnlen(name, field), 8));
}

void PutListEntry(unsigned char* dst, const StockRecord& r)
{
    // An entry is one market byte, six code bytes and eight name bytes. A six-character code has
    // no terminator, so readers must go by the field widths.
    dst[0] = r.market;
    std::memset(dst + 1, 0, 6);
    std::memcpy(dst + 1, r.code, std::min<size_t>(strnlen(r.code, sizeof r.code), 6));
    PutName8(dst + 7, r.name, sizeof r.name);
}

float Fin(const StockRecord& r, int field)
{
    // The field is an index into consecutive 4-byte floats, not a byte offset, and it is not
    // range-checked.
    float v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&r) + offsetof(StockRecord, finance) + 4 * field, 4);
    return v;
}

void ConvertFacts(const StockRecord& rec, const QuoteSnapshot* quote, unsigned char* r)
{
    // As with the quote, blocks of raw fields are copied by their offset in StockRecord, so that
    // structure's layout must not shift.
    unsigned char s[sizeof(StockRecord)];
    std::memcpy(s, &rec, sizeof s);
    std::memset(r, 0, 23);
    std::memset(r + 27, 0, kFactsRecordSize - 27); // bytes 23..26 are left as they are
    PutName8(r, rec.name, sizeof rec.name);
    r[8] = 0;
    PutU16PluginData(r + 9, static_cast<uint16_t>(static_cast<int16_t>(rec.lotSize)));
    std::memcpy(r + 11, s + 42, 12);
    std::memcpy(r + 27, s + 58, 8);
    std::memcpy(r + 35, s + 66, 2);
    std::memcpy(r + 37, s + 68, 12);
    // Share counts are held in units of ten thousand and sent as single shares: 1234.5 becomes
    // 12,345,000.
    PutFloat(r + 49, rec.tradableShares * 10000.0f);
    PutU32PluginData(r + 53, static_cast<uint32_t>(rec.listingDate));
    PutU16PluginData(r + 57, static_cast<uint16_t>(rec.region));
    PutU16PluginData(r + 59, static_cast<uint16_t>(rec.industry));
    // The 28 figures fill bytes 61 to 172, all scaled alike; the per-share value after them at 173
    // is sent unscaled.
    for (int i = 0; i < 28; ++i)
        PutFloat(r + 61 + 4 * i, Fin(rec, i) * 10000.0f);
    const float adjusted = Fin(rec, FIN_TZMGJZ);
    PutFloat(r + 173, adjusted);
    const float zgb = Fin(rec, FIN_ZGB), jzc = Fin(rec, FIN_JZC), zzc = Fin(rec, FIN_ZZC), jly = Fin(rec, FIN_JLY);
    // A percentage, unlike the plain ratio at byte 197. Zero or negative net assets give 0 rather
    // than a division by zero or a misleading sign.
    PutFloat(r + 177, jzc > 0.0001f ? jly / jzc * 100 : 0.0f);
    float v181 = 0, v185 = 0, v189 = 0, v193 = 0;
    char code[10] = {};
    std::memcpy(code, rec.code, strnlen(rec.code, sizeof rec.code));
    // Bytes 181 to 192 have two meanings: warrant values for a warrant, per-share figures for
    // other securities. Without a quote the warrant values are worked out from a zeroed one.
    if (IsWarrantKind(GetStockKind(rec.market, code))) {
        QuoteSnapshot q{};
        if (quote)
            q = *quote;
        CalcWarrantValues(&rec, &q, &v181, &v185, &v189);
    } else if (zgb > 1) {
        v181 = Fin(rec, FIN_WFPLY) / zgb;
        // Report months of 0 (no report yet) give no yearly figure.
        v185 = rec.reportMonths > 0 ? jly * 12 / rec.reportMonths / zgb : 0.0f;
        v189 = Fin(rec, FIN_ZBGJJ) / zgb;
        v193 = jzc / zgb;
    }
    // Warrants, and securities without a usable share capital, arrive here with 0 and get the
    // adjusted value. Written as a negation so that a NaN is replaced as well.
    if (!(v193 >= 0.0001f || v193 <= -0.0001f))
        v193 = adjusted;
    PutFloat(r + 181, v181);
    PutFloat(r + 185, v185);
    PutFloat(r + 189, v189);
    PutFloat(r + 193, v193);
    PutFloat(r + 197, zzc > 0.0001f ? jzc / zzc : 0.0f);
}

// The securities of one block of a class, global numbers.
int BlockMembers(int cls, int index, std::vector<int16_t>& out)
{
    // User blocks are read by file number, which starts at 2 for index 0. The vector must already
    // have its full size: the loaders get only a pointer, and the clamp limits the count reported,
    // not what they write.
    if (cls == 5)
        return std::clamp(LoadBlockStocks(index + 2, out.data()), 0, static_cast<int>(out.size()));
    // The class goes in the low 16 bits and the index in the high ones: class 2, index 3 is
    // 0x00030002.
    return std::clamp(GetBlockRefStocks(static_cast<uint32_t>(cls) | (static_cast<uint32_t>(index) << 16),
                          out.data()),
        0, static_cast<int>(out.size()));
}

// Stand-in names of the regions and industries are their genie abbreviations.
const char* const kExtraListNames[4] = {"自选股", "条件选股", "三板", "8字头"};

struct BlockClass {
    int cls;
    int count;
};

// The class numbers do not follow the request types at the end: 111 is class 5, while 112, which
// reaches the default, is class 4.
BlockClass ClassOfType(int type)
{
    switch (type) {
    case 107: return {0, 18};
    case 108: return {1, 32};
    case 109: return {2, 52};
    case 110: return {3, std::clamp(SpecialBlocks().count, 0, kMaxSpecialBlocks)};
    case 111: return {5, static_cast<int>(UserBlockList().size())};
    default: return {4, std::clamp(ConceptBlocks().count, 0, kMaxConceptBlocks)};
    }
}

std::string BlockName(int cls, int index)
{
    // A name from the registered name source wins; the built-in names are used only when it gives
    // an empty one. The index must be below the count from ClassOfType, as the tables are read
    // unchecked.
    if (std::string n = ListBlockName(cls, index); !n.empty())
        return n;
    switch (cls) {
    case 0: {
        // The 18 lists of class 0 are 14 category lists followed by the four extra names, so index
        // 14 is the first of those.
        const char* n = index < 14 ? GetCategoryListName(index) : kExtraListNames[index - 14];
        return n ? n : "";
    }
    case 1: return kGenieRegionKeys[index];
    case 2: return kGenieIndustryKeys[index];
    case 3: {
        const SpecialBlockEntry& e = SpecialBlocks().entries[index];
        return std::string(e.name, strnlen(e.name, sizeof e.name));
    }
    case 5: return UserBlockList()[static_cast<size_t>(index)].shortName;
    default: return std::string();
    }
}

int32_t BlockList(CStockDataStore& store, int type, void* out, int16_t count)
{
    const BlockClass bc = ClassOfType(type);
    // The layout has room for 100 names and 100 member counts.
    const int blocks = std::min(bc.count, kBlockListMaxBlocks);
    // One buffer serves all blocks in turn, sized for every security of the store plus 1000 spare
    // entries.
    std::vector<int16_t> members(static_cast<size_t>(store.GetStockCount(10) + store.GetExtCount() + 1000));
    // The size query counts every member, while the filling pass skips those without a record, so
    // with unchanged blocks the size is enough. The filling pass does not check the buffer against
    // count.
    if (count == -1 || !out) {
        int64_t total = 0;
        for (int b = 0; b < blocks; ++b)
            total += BlockMembers(bc.cls, b, members);
        return static_cast<int32_t>(std::min<int64_t>(kBlockListHead + kListEntrySize * total, INT32_MAX));
    }
    auto* r = static_cast<unsigned char*>(out);
    std::memset(r, 0, kBlockListHead);
    r[0] = static_cast<unsigned char>(blocks);
    unsigned char* entry = r + kBlockListHead;
    for (int b = 0; b < blocks; ++b) {
        const std::string name = BlockName(bc.cls, b);
        // At most 19 bytes, never half a double-byte character.
        size_t keep = 0;
        // Nine double-byte characters take 18 bytes; a tenth would make 20, so 18 are kept. Each
        // name slot has 20 bytes, and the zeroed head supplies the terminator.
        while (keep < name.size()) {
            const size_t step = plat::IsLeadByte(936, static_cast<unsigned char>(name[keep])) ? 2 : 1;
            if (keep + step > 19)
                break;
            keep += step;
        }
        // A name that ends in a lone lead byte makes keep one larger than the name, hence the
        // second limit.
        std::memcpy(r + 1 + 20 * b, name.data(), std::min(keep, name.size()));
        const int n = BlockMembers(bc.cls, b, members);
        int written = 0;
        for (int i = 0; i < n; ++i) {
            const StockRecord* s = store.GetStock(members[static_cast<size_t>(i)]);
            if (!s)
                continue;
            PutListEntry(entry, *s);
            entry += kListEntrySize;
            ++written;
        }
        // Entries of all blocks follow one another without a separator, so a reader can divide
        // them only by these counts; they must be the entries written, not the members found. The
        // counts start at 2001, after one byte and 100 names of 20 bytes.
        PutU16PluginData(r + 2001 + 2 * b, static_cast<uint16_t>(written));
    }
    return 1;
}

int32_t SecurityList(CStockDataStore& store, void* out, int16_t count)
{
    const int n = store.Count(0) + store.Count(1);
    if (count == -1 || !out)
        return 2 + kListEntrySize * n;
    auto* r = static_cast<unsigned char*>(out);
    PutU16PluginData(r, static_cast<uint16_t>(n));
    unsigned char* entry = r + 2;
    for (int m = 0; m < 2; ++m) {
        const StockRecord* recs = store.Records(m);
        // The entry pointer carries on from market 0 to market 1, so the second market's
        // securities follow the first's directly.
        for (int i = 0; i < store.Count(m); ++i, entry += kListEntrySize)
            PutListEntry(entry, recs[i]);
    }
    return 1;
}

int32_t BriefQuotes(const void* keys, int16_t count, uintptr_t value)
{
    // Here the caller's buffer is input: it holds the keys to ask for. A result of 1 means only
    // that the request was sent; no quotes are written back by this call.
    if (!TradeClock().loggedIn || !keys || count < 1 || count > kMaxBriefKeys || !ModuleLink::Get())
        return 0;
    int16_t slot = 0;
    const QuoteRequest req{static_cast<uint16_t>(NextRequestId(&slot, 7)), static_cast<int16_t>(value & 0xFFFF),
                           kRequestModeUser};
    return ModuleLink::Get()->SendBriefQuotes(req, static_cast<const uint8_t*>(keys), count) ? 1 : 0;
}

int32_t ShareCapital(const StockRecord* record, void* out, int16_t count, const tag_NTime& start, uintptr_t value)
{
    if (!out)
        return 0;
    // Nothing is mapped in the lowest 64 KiB: a small value is a flag some
    // component passes, not the address of its dates.
    const auto* dates = value >= 0x10000 ? reinterpret_cast<const int32_t*>(value) : nullptr;
    // With a date list, count is the number of dates; without one, a single answer is given for
    // the start date, or for 99991231 if none was given.
    const int n = dates ? count : 1;
    if (n < 1)
        return 0;
    CBaseInfoStore* base = GetBaseInfoStore(TheStore());
    auto* r = static_cast<unsigned char*>(out);
    for (int i = 0; i < n; ++i) {
        int32_t date;
        if (dates)
            std::memcpy(&date, dates + i, 4);
        else
            date = PluginPackedDate(start, 99991231);
        // The current figures are the starting values, so they stand for every date when there is
        // no base info store. Each answer takes 8 bytes, total shares first, then tradable shares.
        float tradable = record->tradableShares, total = Fin(*record, FIN_ZGB);
        if (base)
            base->GetCapitalAtDate(record, date, &tradable, &total, tradable, total);
        PutFloat(r + 8 * i, total * 10000.0f);
        PutFloat(r + 8 * i + 4, tradable * 10000.0f);
    }
    return 1;
}

int32_t ExdayRequest(const StockRecord* record, void* out, int16_t count, const tag_NTime& start, const tag_NTime& end)
{
    if (count == -1 || !out)
        return ReduceByDates(GetExdayCapacity(record), 1, start, end);
    if (count < 1)
        return 0;
    // Cleared for the full count, so records after the last one found read as zeros.
    std::memset(out, 0, static_cast<size_t>(count) * kExdayRecordSize);
    const int n = ReadExdayBetween(record, static_cast<ExdayRecord*>(out), count, PluginPackedDate(start, 0),
        PluginPackedDate(end, 99991231));
    return std::clamp(n, 0, static_cast<int>(count));
}

int32_t StatusRecord(void* out)
{
    if (!out)
        return 0;
    auto* r = static_cast<unsigned char*>(out);
    std::memset(r, 0, kStatusRecordSize);
    r[0] = TableState().notCurrent ? 1 : 0;
    PutU32PluginData(r + 1, static_cast<uint32_t>(TableState().dataDate));
    r[5] = TradeClock().loggedIn ? 1 : 0;
    if (ModuleLink* link = ModuleLink::Get()) {
        const std::string id = link->IdentText();
        // The text starts at byte 6 and is cut to leave the last byte zero, which keeps it
        // terminated.
        std::memcpy(r + 6, id.data(), std::min<size_t>(id.size(), kStatusRecordSize - 7));
    }
    return 0;
}

} // namespace

int32_t PluginPackedDate(const tag_NTime& t, int32_t none)
{
    if (!CalcTimeGiven(t))
        return none;
    // The year is read unsigned: 65535 is a far year, not -1.
    const int year = std::clamp<int>(static_cast<uint16_t>(t.year), 1990, 9999);
    const int month = std::clamp<int>(t.month, 1, 12);
    const int day = std::clamp<int>(t.day, 1, 31);
    return year * 10000 + month * 100 + day;
}

std::string ListBlockName(int blockClass, int index)
{
    // With no name source registered the result is empty, which sends BlockName to its built-in
    // names.
    BlockListNames* names = BlockListNames::Get();
    return names ? names->Name(blockClass, index) : std::string();
}

int32_t PluginBarRequest(const StockRecord* record, int type, void* out, int16_t count, tag_NTime start, tag_NTime end,
    uint8_t flag, uintptr_t value)
{
    if (!record || type < 0 || type > 11)
        return 0;
    const int multiple = GetPeriodMultiple(type);
    const int capacity = GetHistoryCapacity(record, type, multiple);
    // A size query for minute bars ignores the dates, as does the read below; only day-based types
    // are cut by them.
    if (count == -1 || !out)
        return IsMinutePeriod(type) ? std::max(capacity, 0) : ReduceByDates(capacity, DayFactor(type), start, end);
    if (count <= 0)
        return 0;
    std::vector<KLineBar> bars(static_cast<size_t>(count));
    int n;
    // Minute bars are simply the latest ones, up to count; start, end and the adjustment flag have
    // no effect on them.
    if (IsMinutePeriod(type)) {
        n = ReadRecentKLines(record, bars.data(), count, type, 0, multiple);
    } else {
        n = ReadKLinesBetween(record, bars.data(), count, PluginPackedDate(start, 0), PluginPackedDate(end, 99991231),
            type, multiple);
        if (flag && n > 0)
            n = ApplyRightsAdjust(record, bars.data(), 0, n - 1, n, 1, type);
    }
    n = std::clamp(n, 0, static_cast<int>(count));
    // Merging comes after the adjustment so that it sees adjusted prices, and may leave fewer bars
    // than were read.
    if (n > 0 && value == 100)
        n = std::clamp(MergeBarsByDirection(n, bars.data()), 0, n);
    if (n <= 0)
        return 0;
    // The narrowing is lossless, because n was clamped to count, itself a 16-bit value.
    if (!ConvertDataForPlugin(record->code, record->market, type, bars.data(), out, static_cast<int16_t>(n), 0))
        return 0;
    return n;
}

// The store must outlive its use here; passing null returns to the terminal's own store.
void SetPluginDataStore(CStockDataStore* store) { g_explicit = store; }

// Looks up the two properties that bar conversion depends on once, so a caller can convert many
// batches of one security through ConvertBarsForPlugin.
PluginBarSecurity PluginBarSecurityOf(const char* code, int market)
{
    const SafeCode safe(code, market);
    return PluginBarSecurity{GetStockKind(market, safe.text), IsIndexCode(safe.text, market) != 0};
}

void ConvertBarsForPlugin(const PluginBarSecurity& security, int kind, const KLineBar* source, CalcBarRecord* out,
    int count)
{
    // Unsuitable arguments leave the output untouched, and the caller is not told.
    if (count >= 1 && source && out && kind >= 0 && kind <= 11)
        ConvertBars(security.stockKind, security.index, kind, source, reinterpret_cast<unsigned char*>(out), count);
}

int ConvertDataForPlugin(const char* code, int market, int kind, const void* source, void* out, int16_t count,
    int32_t packedDate)
{
    if (count < 1 || !source || !out)
        return 0;
    // Kinds above 105 report success without writing anything.
    if (kind > 105)
        return 1;
    const PluginBarSecurity security = PluginBarSecurityOf(code, market);
    const int stockKind = security.stockKind;
    const bool index = security.index;
    auto* dst = static_cast<unsigned char*>(out);
    if (kind >= 0 && kind <= 11) {
        ConvertBars(stockKind, index, kind, static_cast<const KLineBar*>(source), dst, count);
        return 1;
    }
    if (kind == 100) {
        ConvertTicks(static_cast<const unsigned char*>(source), dst, count, packedDate);
        return 1;
    }
    if (kind == 104) {
        ConvertQuote(index, *static_cast<const QuoteSnapshot*>(source), dst);
        return 1;
    }
    if (kind == 105) {
        StockRecord rec;
        std::memcpy(&rec, source, sizeof rec);
        QuoteSnapshot q{};
        CStockDataStore* store = TheStore();
        // The source address itself must be known to the store for a quote to be fetched;
        // otherwise the facts are made without one, which matters only for warrants.
        const bool haveQuote = store && store->GetNumberOf(static_cast<const StockRecord*>(source)) >= 0
            && store->GetQuote(static_cast<StockRecord*>(const_cast<void*>(source)), &q);
        ConvertFacts(rec, haveQuote ? &q : nullptr, dst);
        return 1;
    }
    return 0; // the kinds between are not conversions
}

int32_t PluginDataCallback(const char* code, int16_t market, int16_t type, void* out, int16_t count,
    tag_NTime start, tag_NTime end, uint8_t flag, uintptr_t value)
{
    CStockDataStore* store = TheStore();
    // Lists cover whole markets or blocks, so they are answered before the code is looked at and
    // work with a null code. Without a store the answer is the size of an empty list.
    if (type >= 106 && type <= 112) {
        if (!store)
            return type == 106 ? 2 : kBlockListHead;
        return type == 106 ? SecurityList(*store, out, count) : BlockList(*store, type, out, count);
    }
    if (type == 120)
        return BriefQuotes(out, count, value);
    // From here on -1 means no store, no code or an unknown security, while 0 means the request
    // gave nothing. Types 122 and 130 pass this check as well, although their answers do not
    // depend on the security found.
    if (!store || !code)
        return -1;
    const SafeCode safe(code, market);
    StockRecord* record = store->FindStock(safe.text, market);
    if (!record)
        return -1;
    if (type >= 0 && type <= 11)
        return PluginBarRequest(record, type, out, count, start, end, flag, value);
    switch (type) {
    case 20:
        return ExdayRequest(record, out, count, start, end);
    case 103:
        return ShareCapital(record, out, count, start, value);
    case 104: {
        if (!out)
            return 0;
        QuoteSnapshot q{};
        store->GetQuote(record, &q);
        ConvertQuote(IsIndexCode(record->code, record->market) != 0, q, static_cast<unsigned char*>(out));
        return 1;
    }
    case 105: {
        if (!out)
            return 0;
        QuoteSnapshot q{};
        store->GetQuote(record, &q);
        ConvertFacts(*record, &q, static_cast<unsigned char*>(out));
        return 1;
    }
    case 121: {
        if (!out)
            return 0;
        // The buffer is both input and output: the first float is the base price, the other two
        // receive the limit prices. The negated test also turns away a NaN.
        float v[3];
        std::memcpy(v, out, sizeof v);
        if (!(v[0] > 0.0001f))
            return 0;
        v[1] = CalcLimitPrice(record, v[0], 1);
        v[2] = CalcLimitPrice(record, v[0], 0);
        std::memcpy(out, v, sizeof v);
        return 1;
    }
    case 122:
        return StatusRecord(out);
    case 130: {
        if (!out)
            return 0;
        const int minutes = GetElapsedTradeMinutes(market == 1 ? TradeClock().shanghai : TradeClock().shenzhen);
        PutU16PluginData(static_cast<unsigned char*>(out), static_cast<uint16_t>(minutes));
        return 1;
    }
    default:
        return 0;
    }
}

int32_t OnPluginRequest(const char* code, int16_t market, const void* data, int32_t length, int16_t type,
    int16_t, uint32_t value)
{
    ModuleFrame* host = ModuleFrame::Get();
    const HWND frame = host ? host->MainWindow() : nullptr;
    // Checked first, so without a main window nothing is stored or posted.
    if (!frame)
        return 1;
    const SafeCode safe(code, market);
    const char* safeCode = safe.text;
    // Remembered for every request type, even when the store does not know the code.
    AppGlobals().pluginSecurity.code = safeCode;
    AppGlobals().pluginSecurity.market = market;
    CStockDataStore* store = TheStore();
    const StockRecord* record = store && code ? store->FindStock(safeCode, market) : nullptr;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const int32_t size = bytes && length > 0 ? length : 0;
    switch (type) {
    case 14: {
        std::vector<int16_t> numbers;
        // Keys are 7 bytes, a market byte and six code characters. An incomplete key at the end is
        // ignored and unknown securities are dropped, so the list can be shorter than the input.
        for (int32_t at = 0; store && at + 7 <= size && static_cast<int>(numbers.size()) < kModuleListCapacity; at += 7) {
            char key[8] = {};
            std::memcpy(key, bytes + at + 1, 6);
            const StockRecord* s = store->FindStock(key, bytes[at]);
            if (s)
                numbers.push_back(store->GetNumberOf(s));
        }
        // The count goes in the high word and the type in the low one: three securities give 3 *
        // 65536 + 14 = 196622. It must be taken before the vector is moved away.
        const WPARAM w = static_cast<WPARAM>(numbers.size()) * 65536 + 14;
        // PostMessage returns before the message is handled, so the numbers are handed to the host
        // and the message carries the pointer it gives back, not one into a local.
        const int16_t* kept = host->KeepRequestList(std::move(numbers));
        PostMessage(frame, kMsgPluginRequest, w, reinterpret_cast<LPARAM>(kept));
        return 1;
    }
    case 15:
        if (host->TradingLocked()) {
            AppMessageBox(frame, "独立交易方式和交易全屏状态下,不能使用此功能", MB_OK | MB_ICONWARNING);
            return 1;
        }
        // Stored before the message is sent, because SendMessage runs the handler before it
        // returns. Missing data gives an empty command.
        host->KeepCommand(std::string(reinterpret_cast<const char*>(bytes ? bytes : reinterpret_cast<const unsigned char*>("")),
            static_cast<size_t>(size)));
        SendMessage(frame, kMsgPluginCommand, 5, static_cast<LPARAM>(-1));
        return 1;
    case 31:
        // An unknown security answers 1, just like one already in the favourites; 0 means known
        // and not yet there.
        return !record || IsInFavourites(record) ? 1 : 0;
    case 32:
        if (record)
            AddStockToBlockFile(0, record->code, record->market);
        return 1;
    default:
        // The cast to 16 bits keeps a negative type from spreading into the high word: -1 is
        // posted as 65535.
        PostMessage(frame, kMsgPluginRequest, static_cast<WPARAM>(static_cast<uint16_t>(type)),
            static_cast<LPARAM>(value));
        return 1;
    }
}

int32_t GetStockQuoteForModule(const char* code, int16_t market, char* name, float* last, float* prevClose)
{
    const SafeCode safe(code, market);
    const char* safeCode = safe.text;
    CStockDataStore* store = TheStore();
    StockRecord* record = store ? store->FindStock(safeCode, market) : nullptr;
    QuoteSnapshot q{};
    // Each output is optional. For an unknown security the name becomes the code itself and both
    // prices 0, and the result is still 1.
    if (record)
        store->GetQuote(record, &q);
    if (name) {
        // The callers' buffers hold a record name: 17 bytes at most.
        const char* src = record ? record->name : safeCode;
        const size_t n = std::min<size_t>(strnlen(src, record ? sizeof record->name : sizeof safe.text), 16);
        std::memcpy(name, src, n);
        name[n] = '\0';
    }
    if (last)
        *last = record ? q.last : 0.0f;
    if (prevClose)
        *prevClose = record ? q.prevClose : 0.0f;
    return 1;
}
