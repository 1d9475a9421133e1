/*
 * Keeps the terminal's market data in files below the user folder and brings it back into the
 * security records and shared tables. base.dbf and the version maps are matched to the records by
 * code. Minute, tick and .TBS blocks go into one file per market, found through an index by the
 * record's position, while dated data goes into zst_cache. The extended-market lists and the
 * share-reform data are loaded whole into tables that other code reads. Most functions return 0 on
 * failure and need StockStore() to be there, since it gives both the folder and the records.
 */
#include "terminal/market/MarketCache.h"

#include "terminal/market/CoreGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"

#include "outside/tabulo/Tabulo.h"
#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "terminal/market/UserNotice.h"
#include "shared/Blowfish.h"
#include "shared/TextConvert.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Held in memory only. The tick file carries no index of its own, so days appended before this
// list was filled or after it was cleared cannot be found again.
std::vector<HistoryTickIndexEntry> g_historyTickIndex;
std::vector<uint8_t> g_shareReformRecords;
std::string g_shareReformKey = "wbnt_47385162";

std::string UserFolderMarketCache()
{
    CStockDataStore* store = StockStore();
    return store ? store->UserFolder() : std::string();
}

std::string CacheFile(const std::string& name) { return UserFolderMarketCache() + "hq_cache\\" + name; }

// Fills the buffer completely or returns false. A read may deliver less than asked for, so it is
// repeated until nothing more comes. After a failure the buffer may hold the first part of the
// data.
bool ReadAt(plat::File& f, int64_t offset, void* buffer, size_t size)
{
    if (f.Seek(offset, plat::File::begin) < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        UINT got = f.Read(static_cast<char*>(buffer) + done, static_cast<UINT>(size - done));
        if (got == 0)
            return false;
        done += got;
    }
    return true;
}

bool WriteAt(plat::File& f, int64_t offset, const void* data, size_t size)
{
    return f.Seek(offset, plat::File::begin) >= 0 && f.Write(data, static_cast<UINT>(size));
}

// Appends bytes to a file (created when missing).
bool AppendFile(const std::string& path, const void* data, size_t size)
{
    plat::File f;
    if (!f.Open(path, plat::File::modeReadWrite | plat::File::modeCreate | plat::File::modeNoTruncate
                          | plat::File::typeBinary))
        return false;
    return f.SeekToEnd() >= 0 && (size == 0 || f.Write(data, static_cast<UINT>(size)));
}

// Opens without modeNoTruncate, unlike AppendFile, so the data given becomes the whole content.
// With size 0 the file is left empty and data may be null.
bool WriteNewFile(const std::string& path, const void* data, size_t size)
{
    plat::File f;
    if (!f.Open(path, plat::File::modeCreate | plat::File::modeWrite | plat::File::typeBinary))
        return false;
    return size == 0 || f.Write(data, static_cast<UINT>(size));
}

} // namespace

const char* const kFinanceColumns[FIN_COUNT] = {
    "ZGB",  "GJG",  "FQRFRG", "FRG",  "BG",   "HG",   "ZGG",    "ZZC",  "LDZC", "GDZC",
    "WXZC", "CQTZ", "LDFZ",   "CQFZ", "ZBGJJ", "JZC", "ZYSY",   "ZYLY", "QTLY", "YYLY",
    "TZSY", "BTSY", "YYWSZ",  "SNSYTZ", "LYZE", "SHLY", "JLY",  "WFPLY", "TZMGJZ",
};

namespace {

// Kinds 2 to 5 and 12 to 15. Records of these kinds take only their tradable shares from base.dbf,
// and their other base fields stay zero.
bool IsBondKind(int kind) { return (kind >= 2 && kind <= 5) || (kind >= 12 && kind <= 15); }

// Market of a record for the per-market caches; -1 outside markets 0 and 1.
int CacheMarket(const StockRecord* r)
{
    if (!r || (r->market != 0 && r->market != 1))
        return -1;
    CStockDataStore* store = StockStore();
    // The position becomes the row of the index in the cache file, so it must lie within the
    // market's current count.
    if (!store || r->position < 0 || r->position >= store->Count(r->market))
        return -1;
    return r->market;
}

// Reads the block of a security from one of the indexed caches.
int ReadIndexedBlock(const StockRecord* r, const char* ext, void* buffer, size_t size)
{
    int m = CacheMarket(r);
    if (m < 0 || !buffer)
        return 0;
    plat::File f;
    if (!f.Open(CacheFile(std::string(GetMarketPrefix(m)) + ext), plat::File::modeRead | plat::File::typeBinary))
        return 0;
    // The index at the head of the file has 5 bytes per security, a present flag and a 32-bit
    // offset, so position 3 is read at byte 15. A flag other than 1 means that nothing is stored
    // yet.
    CacheIndexEntry entry{};
    if (!ReadAt(f, static_cast<int64_t>(r->position) * 5, &entry, sizeof entry) || entry.present != 1)
        return 0;
    // An offset whose block would run past the end of the file is treated as no data, and the
    // caller's buffer stays untouched.
    if (static_cast<int64_t>(entry.offset) + static_cast<int64_t>(size) > f.GetLength())
        return 0;
    return ReadAt(f, entry.offset, buffer, size) ? 1 : 0;
}

int WriteIndexedBlock(const StockRecord* r, const char* ext, const void* buffer, size_t size)
{
    int m = CacheMarket(r);
    if (m < 0 || !buffer)
        return 0;
    std::string path = CacheFile(std::string(GetMarketPrefix(m)) + ext);
    plat::File f;
    int count = StockStore()->Count(m);
    if (!f.Open(path, plat::File::modeReadWrite | plat::File::typeBinary)) {
        // The first write for a market finds no file, so the index is created and the open tried
        // again. CreateMarketCacheIndex writes the files of all three kinds, not just the one
        // asked for.
        if (!CreateMarketCacheIndex(m, count) || !f.Open(path, plat::File::modeReadWrite | plat::File::typeBinary))
            return 0;
    }
    int64_t indexSize = static_cast<int64_t>(count) * 5;
    int64_t length = f.GetLength();
    CacheIndexEntry entry{};
    // An existing block is reused only if it lies behind the index and wholly inside the file. An
    // entry that points into the index would otherwise let the block overwrite other securities'
    // entries.
    bool have = ReadAt(f, static_cast<int64_t>(r->position) * 5, &entry, sizeof entry) && entry.present == 1
        && entry.offset >= indexSize && static_cast<int64_t>(entry.offset) + static_cast<int64_t>(size) <= length;
    if (!have) {
        // New blocks go to the end of the file, but never into the index. With 1000 securities the
        // index takes 5000 bytes, so the first block starts at 5000.
        int64_t at = std::max(length, indexSize);
        // The entry keeps the offset in 32 bits, so a block that would end beyond 4 GB is refused.
        if (at > 0xFFFFFFFFll - static_cast<int64_t>(size))
            return 0;
        entry.present = 1;
        entry.offset = static_cast<uint32_t>(at);
        // The block is written before its entry. If the second write does not happen, the entry
        // still says absent and no reader is sent to a half-written block.
        if (!WriteAt(f, at, buffer, size) || !WriteAt(f, static_cast<int64_t>(r->position) * 5, &entry, sizeof entry))
            return 0;
        return 1;
    }
    return WriteAt(f, entry.offset, buffer, size) ? 1 : 0;
}

int CountUntilEmpty(const uint8_t* p, int entrySize, int maxEntries)
{
    int n = 0;
    // An entry whose first two bytes are both zero ends the list. Entries behind such a gap are
    // not counted.
    while (n < maxEntries && (p[n * entrySize] | p[n * entrySize + 1]) != 0)
        ++n;
    return n;
}

std::string ZstPath(const StockRecord* r)
{
    return UserFolderMarketCache() + "zst_cache\\" + GetMarketPrefix(r->market) + r->code + ".zst";
}

} // namespace

ExtMarketConfig& ExtMarketSettings()
{
    static ExtMarketConfig config;
    return config;
}

ExtMarketTable& ExtMarkets()
{
    static ExtMarketTable table;
    return table;
}

// Only the 64 places of the table are searched, even if count were larger. -1 means that the
// market is not listed.
int ExtMarketTable::IndexOf(int marketId) const
{
    for (int i = 0; i < count && i < 64; ++i)
        if (records[i].marketId == marketId)
            return i;
    return -1;
}

std::vector<InfoMenuEntry>& InfoMenuList()
{
    static std::vector<InfoMenuEntry> list;
    return list;
}

// ---- base.dbf -------------------------------------------------------------

namespace {

// A field's text without the blanks around it (and NULs after it).
std::string_view TrimmedText(const char* row, const DBFFIELD* f)
{
    if (!f)
        return {};
    // The view points into the row buffer, so it is valid only until the next piece of the table
    // is read over it.
    std::string_view v(row + f->offset, static_cast<size_t>(f->length));
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == 0))
        v.remove_suffix(1);
    return v;
}

// Whole numbers from the table; values no such field can hold are cut to
// its range rather than wrapped.
template <class T> T WholeNumber(double v)
{
    // Only NaN differs from itself. It gives 0, because converting it to an integer has no defined
    // result.
    if (!(v == v))
        return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    // The limits are tested before the cast, since a value out of range must not reach it. For
    // int16_t, 40000 becomes 32767 and -40000 becomes -32768.
    return v <= lo ? std::numeric_limits<T>::min() : v >= hi ? std::numeric_limits<T>::max() : static_cast<T>(v);
}

#pragma pack(push, 1)
// The bytes of a StockRecord from region to reportMonths: what a base row
// gives its security.
struct BaseFields {
    int16_t region;
    int16_t industry;
    int32_t financeDate;
    int32_t listingDate;
    float finance[FIN_COUNT];
    float reportMonths;
};
#pragma pack(pop)
// LoadBaseDbf copies a BaseFields over the record bytes from here on in one memcpy. The asserts
// below hold the two layouts together, so a field added or moved in StockRecord within this range
// must be changed in BaseFields too.
constexpr size_t kBaseFieldsAt = offsetof(StockRecord, region);
static_assert(offsetof(StockRecord, industry) - kBaseFieldsAt == offsetof(BaseFields, industry));
static_assert(offsetof(StockRecord, financeDate) - kBaseFieldsAt == offsetof(BaseFields, financeDate));
static_assert(offsetof(StockRecord, listingDate) - kBaseFieldsAt == offsetof(BaseFields, listingDate));
static_assert(offsetof(StockRecord, finance) - kBaseFieldsAt == offsetof(BaseFields, finance));
static_assert(offsetof(StockRecord, reportMonths) - kBaseFieldsAt == offsetof(BaseFields, reportMonths));
static_assert(offsetof(StockRecord, reserved212) - kBaseFieldsAt == sizeof(BaseFields));

// What one row of the table gives, worked out from the row alone.
struct BaseRowValues {
    char code[16];   // the code text, cut to 15 bytes
    double shares;   // LTAG
    BaseFields fields; // the finance figures the table does not keep are 0
};

// The numbers of a row: market and shares, the dates and codes, then the
// finance columns but for those cleared on every record after the load.
enum BaseNumber { kBaseMarket, kBaseShares, kBaseDate, kBaseListed, kBaseRegion, kBaseIndustry, kBaseMonths,
                  kBaseFinance };
constexpr int kBaseMaxColumns = static_cast<int>(kBaseFinance) + static_cast<int>(FIN_COUNT);
constexpr long kBaseRowsAhead = 4;
// The pieces base.dbf is read in, each worked out while it is in the caches.
constexpr size_t kBasePieceBytes = 128 * 1024;
// The same four figures are zeroed by name in TakeBaseNumbers and PrepareBaseFields. A change here
// must be made in both, or a column would be skipped without being cleared, or read for nothing.
bool BaseFinanceCleared(int f) { return f == FIN_GJG || f == FIN_FQRFRG || f == FIN_FRG || f == FIN_ZGG; }

// base.dbf opened for a walk over its rows, its columns resolved.
struct BaseTable {
    bool opened = false;
    DBFINFO dbf;
    const DBFFIELD* code = nullptr;
    DBFNUMBER columns[kBaseMaxColumns];
    int count = 0;
    DBFNUMBERS numbers; // the columns, prepared for the walk over the rows
    long rowLength = 0;
    long rows = 0;
};

// The table is read a piece at a time in one walk (ReadDbfRows).
void OpenBaseTable(BaseTable& p, const std::string& path)
{
    p.opened = OpenBaseRows(&p.dbf, path.c_str()) == 0;
    if (!p.opened)
        return;
    // Columns are resolved once; a missing one reads as absent on every row.
    const int codeIndex = GetFieldIndex(&p.dbf, "GPDM");
    // The pointer leads into the field list of p.dbf and is good only as long as that table stays
    // open in this BaseTable.
    p.code = codeIndex < 0 ? nullptr : &(*GetFields(&p.dbf))[codeIndex];
    const char* const names[kBaseFinance] = {"SC", "LTAG", "GXRQ", "SSDATE", "DY", "HY", "ZBNB"};
    p.count = 0;
    for (int c = 0; c < kBaseFinance; ++c)
        p.columns[p.count++] = GetNumberColumn(&p.dbf, names[c]);
    // Finance figure f is number kBaseFinance + f; those cleared on every
    // record are not read (a missing column reads as 0).
    for (int f = 0; f < FIN_COUNT; ++f)
        p.columns[p.count++] = BaseFinanceCleared(f) ? DBFNUMBER() : GetNumberColumn(&p.dbf, kFinanceColumns[f]);
    // Must follow the filling of columns. ReadNumbers later works from this prepared form and
    // delivers the values in the order of the BaseNumber codes.
    PrepareNumbers(p.columns, p.count, &p.numbers);
    p.rowLength = GetRowLength(&p.dbf);
    // Without the code column no row can be matched, so the row count is set to 0 and the walk in
    // LoadBaseDbf does nothing.
    p.rows = p.code ? GetRecordCount(&p.dbf) : 0;
}

// The code of row n (its bytes at row) into v.code; false for a row that
// gives nothing (deleted, after the first, or without a code).
bool ReadBaseCode(const BaseTable& p, long n, const char* row, BaseRowValues& v)
{
    // The walk starts on the first row as it is; after it deleted rows
    // are passed.
    if (n > 0 && row[0] == '*')
        return false;
    const std::string_view text = TrimmedText(row, p.code);
    if (text.empty())
        return false;
    std::memset(v.code, 0, sizeof v.code);
    // At most 15 bytes are copied into the zeroed array, so the code always ends in a zero byte.
    std::memcpy(v.code, text.data(), std::min<size_t>(text.size(), sizeof v.code - 1));
    return true;
}

int BaseMarket(const BaseTable& p, double sc)
{
    // A missing column or a value outside the two markets gives -1, which is passed on to
    // FindStockAfter in place of a market. SC 1 gives 1, SC 2 gives -1.
    return p.columns[kBaseMarket].length && sc > -1 && sc < 2 ? static_cast<int>(sc) : -1;
}

// One column of a row alone, as the whole row's reading gives it.
double BaseNumber(const BaseTable& p, const char* row, int column)
{
    const DBFNUMBER& c = p.columns[column];
    // A one-character column holding a digit is converted directly. Anything else in it, such as a
    // blank, goes on to FieldNumber.
    if (c.length == 1) { // SC: a digit, as the full reader reads it
        const unsigned d = static_cast<unsigned char>(row[c.offset]) - unsigned('0');
        if (d <= 9)
            return static_cast<double>(d);
    }
    return c.length > 0 ? FieldNumber(row + c.offset, c.length) : 0.0;
}

// Numbers to floats (tenths with tenths), two at a time where the
// processor can: the same operations on each, so the same roundings.
void ToFloats(const double* from, char* to, int count, bool tenths)
{
    int k = 0;
#if defined(__SSE2__)
    const __m128d scale = _mm_set1_pd(0.1);
    // Pairs are converted while two values are left. With a count of 5, two rounds take four
    // values and the loop below takes the last one.
    for (; k + 2 <= count; k += 2) {
        __m128d x = _mm_loadu_pd(from + k);
        if (tenths)
            x = _mm_mul_pd(x, scale);
        // Stores two floats and needs no alignment, which matters because the target lies in a
        // packed structure. The plain loop uses memcpy for the same reason.
        _mm_storel_pi(reinterpret_cast<__m64*>(to + 4 * k), _mm_cvtpd_ps(x));
    }
#endif
    for (; k < count; ++k) {
        // The scaling is done in double and only the result is narrowed, as in the paired path, so
        // a figure does not depend on which path it took.
        const float v = static_cast<float>(tenths ? from[k] * 0.1 : from[k]);
        std::memcpy(to + 4 * k, &v, sizeof v);
    }
}

// The shares and fields of a row from its numbers.
void TakeBaseNumbers(const BaseTable& p, const double* values, BaseRowValues& v)
{
    v.shares = values[kBaseShares];
    BaseFields& f = v.fields;
    f.financeDate = WholeNumber<int32_t>(values[kBaseDate]);
    f.listingDate = WholeNumber<int32_t>(values[kBaseListed]);
    f.region = WholeNumber<int16_t>(values[kBaseRegion]);
    f.industry = WholeNumber<int16_t>(values[kBaseIndustry]);
    const double months = values[kBaseMonths];
    // A missing column or a month count of zero is taken as a full year, 12 months.
    f.reportMonths = p.columns[kBaseMonths].length == 0 || months < 0.0001 ? 12.0f : static_cast<float>(months);
    // The figures in their three runs.
    const double* finance = values + kBaseFinance;
    // The array is addressed as bytes because BaseFields is packed, so a float pointer to it might
    // not be aligned. Each figure is 4 bytes on from the last.
    char* figures = reinterpret_cast<char*>(&f) + offsetof(BaseFields, finance);
    ToFloats(finance, figures, FIN_ZZC, false);
    // Figures from FIN_ZZC through FIN_WFPLY are brought to a tenth, so 12345 in the table becomes
    // 1234.5. Those before and after keep their value. The split rests on the order of the FIN_
    // codes.
    ToFloats(finance + FIN_ZZC, figures + 4 * FIN_ZZC, FIN_WFPLY + 1 - FIN_ZZC, true);
    ToFloats(finance + FIN_WFPLY + 1, figures + 4 * (FIN_WFPLY + 1), FIN_COUNT - FIN_WFPLY - 1, false);
    // Their columns were never looked up, and the zero set here keeps the result in line with
    // PrepareBaseFields whatever the reader returned for them.
    f.finance[FIN_GJG] = f.finance[FIN_FQRFRG] = f.finance[FIN_FRG] = f.finance[FIN_ZGG] = 0;
}

} // namespace

struct BaseDbfRows {
    BaseTable table;
};

// The delete stands where BaseDbfRows is fully defined, so that the table inside it is properly
// destroyed with the handle.
void BaseDbfRowsClose::operator()(BaseDbfRows* rows) const { delete rows; }

BaseDbfHandle OpenBaseDbf()
{
    BaseDbfHandle rows(new BaseDbfRows);
    OpenBaseTable(rows->table, CacheFile("base.dbf"));
    // A file that did not open gives an empty handle, which LoadBaseDbf reports to the user.
    if (!rows->table.opened)
        rows.reset();
    return rows;
}

// Puts a record in the state the row walk expects. Zero shares mean that no row has given to it
// yet. Apart from bonds, a record keeps its other base fields until a row replaces them.
void PrepareBaseFields(StockRecord& r)
{
    r.tradableShares = 0;
    if (IsBondKind(GetStockKind(r.market, r.code))) {
        std::memset(reinterpret_cast<char*>(&r) + kBaseFieldsAt, 0, sizeof(BaseFields));
        return;
    }
    r.finance[FIN_GJG] = r.finance[FIN_FQRFRG] = r.finance[FIN_FRG] = r.finance[FIN_ZGG] = 0;
    if (r.finance[FIN_ZGB] < 0.0001f)
        r.finance[FIN_ZGB] = 0;
}

void LoadBaseDbf()
{
    CStockDataStore* store = StockStore();
    if (!store)
        return;
    BaseDbfHandle table = OpenBaseDbf();
    // Records are prepared only when the table is open. If it is not, they keep the base data they
    // had, and the call below shows the message.
    if (table)
        for (int m = 0; m < 2; ++m)
            for (int i = 0; i < store->Count(m); ++i) {
                StockRecord& r = store->Records(m)[i];
                // Asks for the record eight places on, for writing, while this one is worked on.
                // The test keeps the address inside the market's array.
                if (i + 8 < store->Count(m))
                    __builtin_prefetch(&r + 8, 1);
                PrepareBaseFields(r);
            }
    LoadBaseDbf(std::move(table));
}

// Walks the rows of an open table and gives each one's data to its security. The records must have
// been through PrepareBaseFields before: one that still has shares from an earlier load would be
// taken as already served and skipped.
void LoadBaseDbf(BaseDbfHandle table)
{
    CStockDataStore* store = StockStore();
    if (!store)
        return;
    if (!table) {
        AskUser(nullptr, "打开base.dbf文件失败!", MB_OK | MB_ICONWARNING);
        return;
    }
    BaseTable& p = table->table;
    // Rows mostly follow the table's order: the record after the last one
    // found is tried first.
    const StockRecord* previous = nullptr;
    // The record a row gives its base data to: the first row of a security
    // that gives it shares wins; extended records have none. Null for none.
    auto target = [&](const char* code, int market, int* number) -> StockRecord* {
        // The search starts from the last record found, and market -1 is passed when the row names
        // neither market. The hint moves on even when the record found then takes nothing.
        StockRecord* r = store->FindStockAfter(code, market == 0 || market == 1 ? market : -1, previous);
        if (r)
            previous = r;
        // A record with shares has already been served, so later rows with the same code are
        // ignored. A row that gave no shares leaves the way open for the next one.
        if (!r || r->tradableShares >= 0.0001f)
            return nullptr;
        *number = store->GetNumberOf(r);
        return *number < 0 || *number >= kExtNumberBase ? nullptr : r;
    };
    // Shares that a later row of the security may still give are kept as 0.
    auto shares = [](StockRecord* r, double v) {
        r->tradableShares = static_cast<float>(v);
        if (r->tradableShares < 0.0001f)
            r->tradableShares = 0;
    };
    // A row worked out here: its numbers are read only when it gives them
    // to a security, its shares alone for a bond (whose base data stays
    // clear). The record is left as PrepareBaseFields leaves a record.
    BaseRowValues own;
    double values[kBaseMaxColumns];
    auto fromRow = [&](long n, const char* row) {
        if (!ReadBaseCode(p, n, row, own))
            return;
        // The record the next rows likely give to is asked for ahead, each
        // of its cache lines (the row reads its shares and market and
        // writes its base data).
        if (previous) {
            const uintptr_t ahead = reinterpret_cast<uintptr_t>(previous) + kBaseRowsAhead * sizeof(StockRecord);
            for (uintptr_t line = ahead & ~uintptr_t(63); line < ahead + sizeof(StockRecord); line += 64)
                __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
        }
        // Only code and market are read before the record is known, so rows without a taker cost
        // little.
        int number = -1;
        StockRecord* r = target(own.code, BaseMarket(p, BaseNumber(p, row, kBaseMarket)), &number);
        if (!r)
            return;
        // The return leaves out the copy of the base fields, which PrepareBaseFields has set to
        // zero for bonds.
        if (IsBondKind(GetStockKind(r->market, r->code))) {
            shares(r, BaseNumber(p, row, kBaseShares));
            return;
        }
        ReadNumbers(row, p.numbers, values);
        TakeBaseNumbers(p, values, own);
        // The same limit as in PrepareBaseFields: a figure below 0.0001, negative ones included,
        // is kept as exactly 0.
        if (own.fields.finance[FIN_ZGB] < 0.0001f)
            own.fields.finance[FIN_ZGB] = 0;
        shares(r, own.shares);
        // Replaces everything from region to reportMonths at once. The tradable shares lie outside
        // this range, which is why they are set separately.
        std::memcpy(reinterpret_cast<char*>(r) + kBaseFieldsAt, &own.fields, sizeof own.fields);
    };
    if (p.rows > 0 && p.rowLength > 0) {
        // A piece at a time into a buffer that stays in the processor's
        // caches; the numbers' reading looks at the 16 bytes before a row.
        constexpr size_t kFront = 16;
        // At least one row is read at a time, even if a row were longer than a piece. With rows of
        // 300 bytes a piece holds 436 of them.
        const long pieceRows = std::max<long>(1, static_cast<long>(kBasePieceBytes / static_cast<size_t>(p.rowLength)));
        std::unique_ptr<char[]> piece(new char[kFront + static_cast<size_t>(pieceRows * p.rowLength)]);
        // The first row of a piece has no row before it in the buffer, so the bytes in front of it
        // are filled with blanks rather than left undefined.
        std::memset(piece.get(), ' ', kFront);
        char* rows = piece.get() + kFront;
        long n = 0;
        // Ends early when the file delivers fewer rows than its header promises. n runs on across
        // the pieces, because ReadBaseCode treats row 0 of the table differently from the rest.
        for (long got; n < p.rows && (got = ReadDbfRows(&p.dbf, rows, std::min(pieceRows, p.rows - n))) > 0;)
            for (long i = 0; i < got; ++i, ++n)
                fromRow(n, rows + i * p.rowLength);
    }
}

// ---- version maps ---------------------------------------------------------

void MarkCurrentCapitalData(int szCount, int shCount, StockRecord* szRecords, StockRecord* shRecords)
{
    MarkCurrentCapitalData(UserFolderMarketCache(), szCount, shCount, szRecords, shRecords);
}

void MarkCurrentCapitalData(const std::string& userFolder, int szCount, int shCount, StockRecord* szRecords,
                            StockRecord* shRecords)
{
    // Works through one map file line by line and negates the version of each security whose
    // version the map confirms. A missing map marks nothing, and the versions stay positive.
    auto mark = [&](const char* file, bool capital) {
        std::string bytes;
        if (!plat::ReadWholeFile(userFolder + "hq_cache\\" + file, bytes, size_t(64) << 20))
            return;
        size_t pos = 0;
        while (pos < bytes.size()) {
            size_t end = bytes.find('\n', pos);
            if (end == std::string::npos)
                end = bytes.size();
            std::string line = bytes.substr(pos, end - pos);
            pos = end + 1;
            while (!line.empty() && line.back() == '\r')
                line.pop_back();
            // The code takes the first six columns and the version follows, so a line of six
            // characters or fewer has no version to compare.
            if (line.size() <= 6)
                continue;
            // A blank in the fifth column means a four-character code. Blanks left at the end are
            // removed, because the comparison below needs the exact code.
            std::string code = line.substr(0, line[4] == ' ' ? 4 : 6);
            while (!code.empty() && code.back() == ' ')
                code.pop_back();
            long version = std::atol(line.c_str() + 6);
            // A code both markets use has a line for each: every line marks
            // the first security of its code and version not marked yet.
            auto version16 = [capital](StockRecord& r) -> int16_t& { return capital ? r.capitalVersion : r.baseVersion; };
            StockRecord* hit = nullptr;
            // The first array is searched before the second. Asking for a version above 0 passes
            // over records that are already marked, so a second line with the same code and
            // version reaches the next one.
            for (int i = 0; i < szCount && szRecords && !hit; ++i)
                if (code == szRecords[i].code && version16(szRecords[i]) > 0 && version == version16(szRecords[i]))
                    hit = &szRecords[i];
            for (int i = 0; i < shCount && shRecords && !hit; ++i)
                if (code == shRecords[i].code && version16(shRecords[i]) > 0 && version == version16(shRecords[i]))
                    hit = &shRecords[i];
            if (!hit)
                continue;
            int16_t& v = version16(*hit);
            // The minus sign is the mark: a record with version 5 and a map line with 5 gives -5.
            // With 4 in the map the record stays at 5.
            v = static_cast<int16_t>(-v);
        }
    };
    mark("gbbq.map", true);
    mark("base.map", false);
}

// ---- remote information menus --------------------------------------------

void LoadRxxmList()
{
    std::string bytes;
    if (!plat::ReadWholeFile(UserFolderMarketCache() + "tmp\\rxxm.cfg", bytes, size_t(1) << 20) || bytes.size() < 2)
        return;
    // The count is stored low byte first, so bytes 3 and 0 mean three entries.
    size_t n = static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8;
    // The columns are laid out one after the other, so a short file cannot
    // be read in part.
    if (bytes.size() < 2 + 64 * n)
        return;
    auto& list = InfoMenuList();
    // Entries are added behind those already in the list, and the limit of twelve counts both. A
    // second call without clearing the list adds the same entries again.
    for (size_t i = 0; i < n && list.size() < 12; ++i) {
        InfoMenuEntry e;
        const char* name = bytes.data() + 2 + 22 * i;
        // A name column is 22 bytes wide, of which at most 17 are used. The text need not end in a
        // zero byte.
        size_t len = strnlen(name, 17);
        e.name.assign(name, len);
        while (!e.name.empty() && e.name.back() == ' ')
            e.name.pop_back();
        // All names come first, then the ids, then the texts. With three entries the names start
        // at 2, the ids at 68 and the texts at 74, and the file needs 194 bytes.
        size_t idAt = 2 + 22 * n + 2 * i;
        e.id = static_cast<uint8_t>(bytes[idAt]) | static_cast<uint8_t>(bytes[idAt + 1]) << 8;
        const char* text = bytes.data() + 2 + 24 * n + 40 * i;
        e.text.assign(text, strnlen(text, 40));
        list.push_back(std::move(e));
    }
}

// ---- per-security caches --------------------------------------------------

int CreateMarketCacheIndex(int market, int count)
{
    if ((market != 0 && market != 1) || count < 0)
        return 0;
    // Five zero bytes for each security: every entry starts as absent, and blocks are added behind
    // them later.
    std::vector<uint8_t> zero(static_cast<size_t>(count) * 5, 0);
    bool ok = true;
    // The write stands before "&& ok", so the remaining files are still made after one fails.
    // Whatever blocks the three files held are gone afterwards.
    for (const char* ext : {".TFZ", ".TIK", ".TBS"})
        ok = WriteNewFile(CacheFile(std::string(GetMarketPrefix(market)) + ext), zero.data(), zero.size()) && ok;
    return ok ? 1 : 0;
}

int ReadMinuteDataCache(const StockRecord* record, void* buffer6240, int32_t date, int32_t* value)
{
    if (!record || !buffer6240)
        return 0;
    // Date 0 stands for the block in the market's shared .TFZ file. value is not set in this case.
    if (date == 0)
        return ReadIndexedBlock(record, ".TFZ", buffer6240, kMinuteBlockSize);
    plat::File f;
    if (!f.Open(ZstPath(record), plat::File::modeRead | plat::File::typeBinary))
        return 0;
    // The division drops an incomplete record at the end of the file, so the loop reads whole ones
    // only.
    int64_t n = f.GetLength() / kZstRecordSize;
    for (int64_t i = 0; i < n; ++i) {
        int32_t head[2];
        if (!ReadAt(f, i * kZstRecordSize, head, sizeof head))
            return 0;
        // A record is the date, a 32-bit value and then the minute block, which therefore starts 8
        // bytes in. The first record of the date is taken, as in WriteZstRecord.
        if (head[0] == date) {
            if (!ReadAt(f, i * kZstRecordSize + 8, buffer6240, kMinuteBlockSize))
                return 0;
            if (value)
                *value = head[1];
            return 1;
        }
    }
    return 0;
}

int WriteZstRecord(const StockRecord* record, int32_t date, int32_t value, const void* buffer6240)
{
    // A record dated 0 could never be read back, since ReadMinuteDataCache takes that date as a
    // request for the .TFZ block.
    if (!record || !buffer6240 || date == 0)
        return 0;
    std::string path = ZstPath(record);
    plat::CreateDirectories(UserFolderMarketCache() + "zst_cache\\");
    plat::File f;
    if (!f.Open(path, plat::File::modeReadWrite | plat::File::modeCreate | plat::File::modeNoTruncate
                          | plat::File::typeBinary))
        return 0;
    int64_t n = f.GetLength() / kZstRecordSize;
    // Without a record of this date the new one goes behind the last whole record, over any
    // incomplete rest. With two whole records and a fragment, it becomes the third.
    int64_t at = n * kZstRecordSize;
    for (int64_t i = 0; i < n; ++i) {
        int32_t d = 0;
        if (ReadAt(f, i * kZstRecordSize, &d, 4) && d == date) {
            at = i * kZstRecordSize;
            break;
        }
    }
    // Whole records, so the file stays a multiple of the record size.
    std::vector<uint8_t> rec(kZstRecordSize, 0);
    std::memcpy(rec.data(), &date, 4);
    std::memcpy(rec.data() + 4, &value, 4);
    std::memcpy(rec.data() + 8, buffer6240, kMinuteBlockSize);
    return WriteAt(f, at, rec.data(), rec.size()) ? 1 : 0;
}

int WriteMinuteDataCache(const StockRecord* record, const void* buffer6240)
{
    return WriteIndexedBlock(record, ".TFZ", buffer6240, kMinuteBlockSize);
}

int ReadTickDataCache(const StockRecord* record, void* buffer2880)
{
    if (!ReadIndexedBlock(record, ".TIK", buffer2880, kTickBlockSize))
        return 0;
    // The count is worked out from the block itself: 180 places of 16 bytes, ending at the first
    // empty one. A result of 0 can mean a missing block as well as an empty one.
    return CountUntilEmpty(static_cast<const uint8_t*>(buffer2880), 16, 180);
}

int WriteTickDataCache(const StockRecord* record, const void* buffer2880)
{
    return WriteIndexedBlock(record, ".TIK", buffer2880, kTickBlockSize);
}

int ReadTbsCache(const StockRecord* record, void* buffer2000)
{
    if (!ReadIndexedBlock(record, ".TBS", buffer2000, kTbsBlockSize))
        return 0;
    // The block has 20 places of 100 bytes and is counted in the same way as the ticks.
    return CountUntilEmpty(static_cast<const uint8_t*>(buffer2000), 100, 20);
}

int WriteTbsCache(const StockRecord* record, const void* buffer2000)
{
    return WriteIndexedBlock(record, ".TBS", buffer2000, kTbsBlockSize);
}

// The slot the next appended day takes: after the 1000th it wraps to the first.
static int g_historyTickNextSlot = 0;

void ClearHistoryTickIndex()
{
    // Only the index is dropped. The tick file keeps its bytes, and later days are appended behind
    // them.
    g_historyTickIndex.clear();
    g_historyTickNextSlot = 0;
}

int AppendHistoryTicks(const StockRecord* record, int32_t date, const void* ticks, int count)
{
    CStockDataStore* store = StockStore();
    int16_t number = store ? store->GetNumberOf(record) : -1;
    if (number < 0 || !ticks || count <= 0)
        return 0;
    std::string path = UserFolderMarketCache() + "zst_cache\\histicache.htc";
    plat::CreateDirectories(UserFolderMarketCache() + "zst_cache\\");
    plat::File f;
    if (!f.Open(path, plat::File::modeReadWrite | plat::File::modeCreate | plat::File::modeNoTruncate
                          | plat::File::typeBinary))
        return 0;
    int64_t at = f.SeekToEnd();
    // Ticks are 16 bytes each, and the start offset must fit the 32 bits of the index entry. The
    // file only grows, even when an old index slot is taken over.
    if (at < 0 || at > 0xFFFFFFFFll - 16ll * count || !f.Write(ticks, static_cast<UINT>(16 * count)))
        return 0;
    const HistoryTickIndexEntry entry{number, date, count, static_cast<uint32_t>(at)};
    const size_t slot = static_cast<size_t>(g_historyTickNextSlot);
    // While the list fills up, the slot equals its size and the entry is appended. After the wrap
    // it takes the place of the oldest entry, whose ticks can then no longer be found.
    if (slot < g_historyTickIndex.size())
        g_historyTickIndex[slot] = entry;
    else
        g_historyTickIndex.push_back(entry);
    g_historyTickNextSlot = (g_historyTickNextSlot + 1) % kMaxHistoryTickIndex;
    return 1;
}

int ReadHistoryTickCache(const StockRecord* record, int32_t date, void* buffer, int maxTicks)
{
    CStockDataStore* store = StockStore();
    int16_t number = store ? store->GetNumberOf(record) : -1;
    const HistoryTickIndexEntry* hit = nullptr;
    // The search does not stop at a match, so of several entries for the same day the last one in
    // the list is used.
    for (const auto& e : g_historyTickIndex)
        if (e.number == number && e.date == date)
            hit = &e;
    // A null buffer asks for the number of ticks only, so the caller can make room first. Here -1
    // means that the day is not held, while with a buffer that case gives 0.
    if (!buffer)
        return hit ? hit->count : -1;
    if (!hit || number < 0)
        return 0;
    int n = std::min(hit->count, maxTicks);
    if (n <= 0)
        return 0;
    plat::File f;
    if (!f.Open(UserFolderMarketCache() + "zst_cache\\histicache.htc", plat::File::modeRead | plat::File::typeBinary))
        return 0;
    return ReadAt(f, hit->offset, buffer, static_cast<size_t>(n) * 16) ? n : 0;
}

// ---- big orders -----------------------------------------------------------

int SaveBigVolList(const BigVolRecord* records, int count)
{
    // Null records are allowed with a count of 0, which leaves an empty file and so clears the
    // stored list.
    if (count < 0 || (count > 0 && !records))
        return 0;
    return WriteNewFile(CacheFile("bigvol.dat"), records, static_cast<size_t>(count) * sizeof(BigVolRecord)) ? 1 : 0;
}

int LoadBigVolList(BigVolRecord* buffer500)
{
    if (!buffer500)
        return 0;
    plat::File f;
    if (!f.Open(CacheFile("bigvol.dat"), plat::File::modeRead | plat::File::typeBinary))
        return 0;
    // A record is 18 bytes. Incomplete ones at the end are dropped, and no more than kMaxBigVol
    // are read, the number the caller's buffer must hold.
    int n = static_cast<int>(std::min<int64_t>(f.GetLength() / 18, kMaxBigVol));
    return n > 0 && ReadAt(f, 0, buffer500, static_cast<size_t>(n) * 18) ? n : 0;
}

// ---- extended-market files -----------------------------------------------

void ValidateDsCodeCache(const uint8_t serverHeader[31])
{
    if (!serverHeader)
        return;
    ExtCodeFileHeader local{}, server{};
    std::memcpy(&server, serverHeader, sizeof server);
    plat::File f;
    if (f.Open(CacheFile("dscode.dat"), plat::File::modeRead | plat::File::typeBinary)) {
        // A file too short for a header is treated like a missing one. The zero header then
        // differs from the server's unless that is zero as well.
        if (!ReadAt(f, 0, &local, sizeof local))
            local = ExtCodeFileHeader{};
        f.Close();
    }
    // The header text need not end in a zero byte, so its 11 bytes are copied into zeroed arrays
    // of 12 before they are compared as strings.
    char a[12] = {}, b[12] = {};
    std::memcpy(a, local.text, 11);
    std::memcpy(b, server.text, 11);
    bool codes, times;
    if (strcasecmp(a, b) != 0) {
        codes = times = true;
    } else {
        // With the same text, codes and times are judged separately, so a new time table alone
        // does not force the codes to be fetched again.
        codes = local.codeVersion != server.codeVersion || local.codeCount != server.codeCount;
        times = local.timeVersion != server.timeVersion || local.timeCount != server.timeCount;
    }
    // The file was closed above, before its deletion, since Windows does not normally delete a
    // file that is still open.
    if (codes)
        DeleteFileA(CacheFile("dscode.dat").c_str());
    if (times)
        DeleteFileA(CacheFile("dstime.dat").c_str());
    // These two files go when either part has changed, as neither is kept for a different set of
    // codes or times.
    if (codes || times) {
        DeleteFileA(CacheFile("dshq.dat").c_str());
        DeleteFileA(CacheFile("dshqex.dat").c_str());
    }
}

int WriteDsCodeHeader(const uint8_t header[31])
{
    // Starts the code file anew with nothing but the header, so it must run before AppendDsCodes
    // adds the 64-byte records behind it.
    return header && WriteNewFile(CacheFile("dscode.dat"), header, 31) ? 1 : 0;
}

int AppendDsCodes(int count, const void* records)
{
    if (count <= 0 || !records)
        return 0;
    return AppendFile(CacheFile("dscode.dat"), records, static_cast<size_t>(count) * 64) ? 1 : 0;
}

int AppendDsTimes(int count, const void* records)
{
    if (count <= 0 || !records)
        return 0;
    // Records go to the end of what is there, and the file has no header. To replace the times,
    // the old file must be removed first, as ValidateDsCodeCache does.
    return AppendFile(CacheFile("dstime.dat"), records, static_cast<size_t>(count) * 18) ? 1 : 0;
}

int LoadDsTimes(int count, ExtMarketTimes* buffer)
{
    if (count <= 0 || !buffer)
        return 0;
    plat::File f;
    if (!f.Open(CacheFile("dstime.dat"), plat::File::modeRead | plat::File::typeBinary))
        return 0;
    // All the records asked for must be there, otherwise the call fails without reading any.
    if (f.GetLength() < static_cast<int64_t>(count) * 18
        || !ReadAt(f, 0, buffer, static_cast<size_t>(count) * sizeof(ExtMarketTimes)))
        return 0;
    // An open2 of 0 means that there is no second span. It is then set to start and end at close1,
    // so with close1 at 900 it runs from 900 to 900 and has no length.
    for (int i = 0; i < count; ++i)
        if (buffer[i].open2 == 0) {
            buffer[i].open2 = buffer[i].close1;
            buffer[i].close2 = buffer[i].close1;
        }
    return 1;
}

int SaveDsMarkets()
{
    const ExtMarketTable& t = ExtMarkets();
    return WriteNewFile(CacheFile("dsmarket.dat"), t.records, static_cast<size_t>(std::clamp(t.count, 0, 64)) * 64)
        ? 1 : 0;
}

int LoadDsMarkets()
{
    std::string bytes;
    if (!plat::ReadWholeFile(CacheFile("dsmarket.dat"), bytes, 64 * 64 + 1024))
        return 0;
    // At most 64 whole records are taken, and a rest at the end is ignored. Reading into a list of
    // its own leaves the shared table alone until the selection below.
    std::vector<ExtMarketRecord> file(std::min<size_t>(bytes.size() / 64, 64));
    if (!file.empty())
        std::memcpy(file.data(), bytes.data(), file.size() * 64);
    for (auto& r : file)
        r.name[31] = 0;
    ExtMarketTable& t = ExtMarkets();
    const ExtMarketConfig& config = ExtMarketSettings();
    t.count = 0;
    if (config.markets.empty()) {
        // Without configured markets, the file's order is kept and only named markets with an id
        // of 12 or more are taken.
        for (const auto& r : file)
            if (r.marketId >= 12 && r.name[0] && t.count < 64)
                t.records[t.count++] = r;
    } else {
        // With configured markets, their order decides, not that of the file. One that the file
        // does not have is left out.
        for (const auto& m : config.markets) {
            if (t.count >= 64)
                break;
            for (const auto& r : file)
                if (r.marketId == m.id && r.name[0]) {
                    // The configured name goes into a copy, so the record from the file stays as
                    // it was for another entry with the same id.
                    ExtMarketRecord rec = r;
                    if (!m.name.empty()) {
                        std::memset(rec.name, 0, sizeof rec.name);
                        std::strncpy(rec.name, m.name.c_str(), sizeof rec.name - 1);
                    }
                    t.records[t.count++] = rec;
                    break;
                }
        }
    }
    t.groupCount = 0;
    std::memset(t.groups, 0, sizeof t.groups);
    // Groups are built from the first 16 markets only, which also keeps the one-group-per-market
    // case below within the 16 groups.
    int shown = std::min(t.count, 16);
    if (!config.groups.empty()) {
        std::vector<bool> grouped(static_cast<size_t>(shown), false);
        for (const auto& g : config.groups) {
            if (t.groupCount >= 16)
                break;
            ExtMarketGroup& out = t.groups[t.groupCount++];
            std::strncpy(out.name, g.name.c_str(), sizeof out.name - 1);
            for (int id : g.marketIds) {
                if (out.count >= 63)
                    break;
                out.marketIds[out.count++] = static_cast<uint8_t>(id);
                // Marks the market as placed, so that it does not appear again in the group of the
                // remaining ones.
                for (int i = 0; i < shown; ++i)
                    if (t.records[i].marketId == id)
                        grouped[i] = true;
            }
        }
        ExtMarketGroup other{};
        std::strncpy(other.name, "其它品种", sizeof other.name - 1);
        ConvertTextInPlace(other.name);
        for (int i = 0; i < shown; ++i)
            if (!grouped[i] && other.count < 63)
                other.marketIds[other.count++] = t.records[i].marketId;
        // The group of the remaining markets is added only if there are any and fewer than 15
        // groups exist. With 15 or 16 configured groups it is left out.
        if (other.count >= 1 && t.groupCount < 15)
            t.groups[t.groupCount++] = other;
    } else {
        // Without configured groups, each shown market gets a group of its own under its own name.
        for (int i = 0; i < shown; ++i) {
            ExtMarketGroup& g = t.groups[t.groupCount++];
            std::memcpy(g.name, t.records[i].name, sizeof g.name);
            g.count = 1;
            g.marketIds[0] = t.records[i].marketId;
        }
    }
    return 1;
}

// ---- share-reform cache ---------------------------------------------------

void SetShareReformKey(const std::string& key) { g_shareReformKey = key; }

int LoadShareReformCache()
{
    std::string records, text;
    // Both files must be readable. If one is missing, the records and text from an earlier load
    // stay in place.
    if (!plat::ReadWholeFile(CacheFile("gqgg.dat"), records, size_t(256) << 20)
        || !plat::ReadWholeFile(CacheFile("gqgg.tdt"), text, size_t(256) << 20))
        return 0;
    // Blowfish takes a key of at most 56 bytes, so a longer one is cut.
    CBlowfish cipher(g_shareReformKey.data(), static_cast<uint16_t>(std::min<size_t>(g_shareReformKey.size(), 56)));
    auto decipher = [&](std::string& bytes) {
        if (bytes.empty())
            return;
        // Only whole blocks of 8 are deciphered, and the last 1 to 8 bytes are left as they are:
        // of 17 bytes the first 16 are deciphered, of 16 bytes only the first 8.
        size_t n = (bytes.size() - 1) / 8 * 8;
        cipher.DecryptBuffer(bytes.data(), static_cast<uint32_t>(n));
    };
    decipher(records);
    decipher(text);
    // Counts whole records, and bytes behind the last one are not kept.
    size_t count = records.size() / kShareReformRecordSize;
    g_shareReformRecords.assign(records.begin(), records.begin() + static_cast<long>(count * kShareReformRecordSize));
    CoreGlobals().shareReformText.assign(text.c_str()); // up to its first NUL
    return 1;
}

const std::vector<uint8_t>& ShareReformRecords() { return g_shareReformRecords; }
const std::string& ShareReformText() { return CoreGlobals().shareReformText; }
void FreeShareReformRecords()
{
    g_shareReformRecords.clear();
    // clear() alone would keep the memory reserved, so the vector is also asked to give it back.
    // The share-reform text is not touched.
    g_shareReformRecords.shrink_to_fit();
}
