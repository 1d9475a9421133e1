#include "terminal/market/HistoryFile.h"

#include "platform/base/CpuFeatures.h"
#include "terminal/market/CoreGlobals.h"
#include "terminal/market/bars/PeriodBars.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"

#include "terminal/market/UserNotice.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
// GCC 12 warns inside its own _mm512_cvtepu32_ps (an undefined register it
// fills whole); the warning is about the header, not this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

const uint16_t kPeriodMinutes[10] = {5, 15, 30, 60, 1, 1, 1, 1, 10, 10};

namespace {

constexpr int kRecordSize = 32;
constexpr int kMaxPeriodDayBars = 30000;
constexpr int kCacheComplete = 1000;

const char kOpenFailed[] = "文件打开或创建失败!请确定目录是否可写或是否有防病毒软件干扰!\n是否继续?";
const char kWriteFailed[] = "写文件失败,请确定目录是否可写,硬盘空间是否足够!";

std::string CodeOf(const StockRecord* record)
{
    return std::string(record->code, strnlen(record->code, sizeof record->code));
}

bool IsExt(const StockRecord* record) { return IsExtMarketRecord(record); }

int KindOf(const StockRecord* record) { return GetStockKind(record->market, CodeOf(record).c_str()); }

float DayPriceUnit(const StockRecord* record, int kind)
{
    if (kind == 5 || kind == 15)
        return 0.01f;
    return GetPriceDecimals(record) == 3 ? 0.001f : 0.01f;
}

int64_t FileRecords(const std::string& path)
{
    const int64_t size = plat::GetFileSize(path);
    return size > 0 ? size / kRecordSize : 0;
}

// Reads the newest min(file records, maxRecords) whole records into dest
// (or the oldest with fromStart); the count read. wholeFile (when given) is
// set when those were all the file's records.
int ReadRecords(const std::string& path, void* dest, int64_t maxRecords, bool fromStart = false,
                bool* wholeFile = nullptr)
{
    if (wholeFile)
        *wholeFile = false;
    if (maxRecords <= 0 || !dest)
        return 0;
    // Most reads take the whole file: one pass of reads straight into dest.
    if (maxRecords <= int64_t(UINT32_MAX / kRecordSize)) {
        size_t got = 0;
        bool whole = false;
        if (!plat::ReadFileStart(path, dest, size_t(maxRecords) * kRecordSize, &got, &whole))
            return 0;
        if (wholeFile)
            *wholeFile = whole;
        if (whole || fromStart)
            return int(got / kRecordSize);
    }
    plat::File f;
    if (!f.Open(path, plat::File::modeRead | plat::File::shareDenyNone | plat::File::typeBinary))
        return 0;
    const int64_t length = f.GetLength();
    if (length < kRecordSize)
        return 0;
    const int64_t records = length / kRecordSize;
    const int64_t m = std::min(records, maxRecords);
    if (!fromStart && f.Seek((records - m) * kRecordSize, plat::File::begin) < 0)
        return 0;
    if (wholeFile)
        *wholeFile = m == records;
    const UINT want = UINT(m * kRecordSize);
    UINT got = 0;
    while (got < want) {
        const UINT r = f.Read(static_cast<char*>(dest) + got, want - got);
        if (r == 0)
            break;
        got += r;
    }
    return int(got / kRecordSize);
}

bool ReadWholeRecords(const std::string& path, std::vector<uint8_t>& out, bool* exists)
{
    out.clear();
    *exists = plat::FileExists(path);
    if (!*exists)
        return true;
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes))
        return false;
    const size_t whole = bytes.size() / kRecordSize * kRecordSize;
    out.assign(bytes.begin(), bytes.begin() + long(whole));
    return true;
}

std::string ParentFolder(const std::string& winPath)
{
    const size_t slash = winPath.find_last_of('\\');
    return slash == std::string::npos ? std::string() : winPath.substr(0, slash + 1);
}

// One pass over the records: prices from units to float; the index counts
// keep their bytes, other securities get none.
template <bool kKeepCounts>
void ConvertDayPrices(KLineBar* bars, int from, int count, float unit)
{
    char* const base = reinterpret_cast<char*>(bars);
#if defined(__SSE2__)
    const __m128 vunit = _mm_set1_ps(unit);
    const __m128i lowHalf = _mm_set1_epi32(0xFFFF);
    const __m128 k65536 = _mm_set1_ps(65536.0f);
    for (int i = from; i < count; ++i) {
        char* p = base + size_t(i) * kRecordSize + offsetof(DayFileRecord, open);
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Unsigned to float from two exact halves with one rounding, as a
        // scalar conversion rounds.
        const __m128 hi = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(u, 16)), k65536);
        const __m128 lo = _mm_cvtepi32_ps(_mm_and_si128(u, lowHalf));
        _mm_storeu_ps(reinterpret_cast<float*>(p), _mm_mul_ps(_mm_add_ps(hi, lo), vunit));
        if (!kKeepCounts)
            bars[i].extra = 0;
    }
#else
    for (int i = from; i < count; ++i) {
        char* p = base + size_t(i) * kRecordSize + offsetof(DayFileRecord, open);
        for (int f = 0; f < 4; ++f) {
            uint32_t u;
            std::memcpy(&u, p + 4 * f, 4);
            const float v = float(u) * unit;
            std::memcpy(p + 4 * f, &v, 4);
        }
        if (!kKeepCounts)
            bars[i].extra = 0;
    }
#endif
}

#if defined(__x86_64__)
// One 64-byte window of records: the price lanes (prices) from units to
// float, the lanes of other fields (kept) as they are and, for securities
// without counts, the count lanes cleared (the unsigned conversion rounds as
// the scalar one does). Only the live lanes are touched.
template <bool kKeepCounts, bool kWhole>
__attribute__((target("avx512f"))) inline void ConvertDayWindow(char* p, __mmask16 live, __mmask16 prices,
                                                                __mmask16 kept, __m512 vunit)
{
    const __m512i v = kWhole ? _mm512_load_si512(p) : _mm512_maskz_loadu_epi32(live, p);
    __m512 r = _mm512_mask_mul_ps(_mm512_castsi512_ps(v), prices, _mm512_cvtepu32_ps(v), vunit);
    if (!kKeepCounts)
        r = _mm512_maskz_mov_ps(kept, r);
    if (kWhole)
        _mm512_store_ps(p, r);
    else
        _mm512_mask_storeu_ps(p, live, r);
}

// The records come straight from a read, which leaves them in this core's
// second-level cache, and rarely start on a cache line: the pass goes by
// aligned 64-byte windows (the lanes' meaning shifts with the start) in one
// walk, which brings them up as fast as fetches ahead did.
template <bool kKeepCounts>
__attribute__((target("avx512f"))) void ConvertDayPricesAvx512(KLineBar* bars, int count, float unit)
{
    const uintptr_t lead = reinterpret_cast<uintptr_t>(bars) & 63;
    if (lead % 4 != 0 || count <= 0) {
        ConvertDayPrices<kKeepCounts>(bars, 0, count, unit);
        return;
    }
    const unsigned shift = unsigned(lead / 4);
    unsigned prices = 0, kept = 0;
    for (unsigned j = 0; j < 16; ++j) {
        const unsigned field = (j - shift) & 7; // lane j holds this 4-byte field of a record
        if (field >= 1 && field <= 4)
            prices |= 1u << j;
        if (field != 7)
            kept |= 1u << j;
    }
    const __mmask16 pm = __mmask16(prices), km = __mmask16(kept);
    const __m512 vunit = _mm512_set1_ps(unit);
    char* w = reinterpret_cast<char*>(bars) - lead;
    char* const end = reinterpret_cast<char*>(bars) + size_t(count) * kRecordSize;
    if (lead) {
        const unsigned upTo = end - w >= 64 ? 16u : unsigned(end - w) / 4;
        ConvertDayWindow<kKeepCounts, false>(w, __mmask16(((1u << upTo) - 1) & (0xFFFFu << shift)), pm, km, vunit);
        w += 64;
    }
    for (; end - w >= 64; w += 64)
        ConvertDayWindow<kKeepCounts, true>(w, 0xFFFF, pm, km, vunit);
    if (w < end)
        ConvertDayWindow<kKeepCounts, false>(w, __mmask16((1u << (unsigned(end - w) / 4)) - 1), pm, km, vunit);
}
#endif

#if defined(__x86_64__)
// One field of a record by itself, as the passes convert it.
template <bool kKeepCounts> inline void ConvertDayField(char* p, unsigned field, float unit)
{
    if (field >= 1 && field <= 4) {
        uint32_t u;
        std::memcpy(&u, p, 4);
        const float v = float(u) * unit;
        std::memcpy(p, &v, 4);
    } else if (!kKeepCounts && field == 7) {
        std::memset(p, 0, 4);
    }
}

// One half of a 64-byte window: the price lanes from units to float (two
// exact halves, one rounding, as a scalar conversion rounds), the count
// lanes cleared for securities without counts.
template <bool kKeepCounts>
__attribute__((target("avx2"))) inline __m256 ConvertDayHalfAvx2(__m256i u, __m256 prices, __m256 kept, __m256 vunit)
{
    const __m256 hi = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(u, 16)), _mm256_set1_ps(65536.0f));
    const __m256 lo = _mm256_cvtepi32_ps(_mm256_and_si256(u, _mm256_set1_epi32(0xFFFF)));
    const __m256 r = _mm256_blendv_ps(_mm256_castsi256_ps(u), _mm256_mul_ps(_mm256_add_ps(hi, lo), vunit), prices);
    return kKeepCounts ? r : _mm256_and_ps(r, kept);
}

// The lanes of a 32-byte half whose first lane holds this field of a record:
// the prices and, with counts, the count lane.
constexpr unsigned DayLaneBits(unsigned phase, bool counts)
{
    unsigned bits = 0;
    for (unsigned j = 0; j < 8; ++j) {
        const unsigned field = (phase + j) & 7;
        if ((field >= 1 && field <= 4) || (counts && field == 7))
            bits |= 1u << j;
    }
    return bits;
}

// One aligned 64-byte window, lane 0 of each half holding field kPhase of a
// record. Prices below 2^31 (all that are ever written) convert as signed
// numbers, and the count lane of a security without counts takes a unit of
// 0, so one blend with fixed lanes writes both. A window with a larger
// price or a negative count (whose product would be -0) takes the general
// form: two exact halves, the count lane cleared bit by bit.
template <bool kKeepCounts, unsigned kPhase>
struct DayWindowsAvx2 {
    static constexpr int kPrices = int(DayLaneBits(kPhase, false));
    static constexpr int kChanged = int(DayLaneBits(kPhase, !kKeepCounts));

    __attribute__((target("avx2"))) static __m256 Fast(__m256 v, __m256 vunit)
    {
        return _mm256_blend_ps(v, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_castps_si256(v)), vunit), kChanged);
    }
    __attribute__((target("avx2"))) static void One(float* p, __m256 vunit, float unit)
    {
        const __m256 a = _mm256_load_ps(p);
        const __m256 b = _mm256_load_ps(p + 8);
        if (_mm256_movemask_ps(_mm256_or_ps(a, b)) & kChanged) [[unlikely]] {
            alignas(32) int32_t priceLanes[8], keptLanes[8];
            for (unsigned j = 0; j < 8; ++j) {
                priceLanes[j] = kPrices >> j & 1 ? -1 : 0;
                keptLanes[j] = kChanged >> j & 1 && !(kPrices >> j & 1) ? 0 : -1;
            }
            const __m256 prices = _mm256_load_ps(reinterpret_cast<const float*>(priceLanes));
            const __m256 kept = _mm256_load_ps(reinterpret_cast<const float*>(keptLanes));
            const __m256 all = _mm256_set1_ps(unit);
            _mm256_store_ps(p, ConvertDayHalfAvx2<kKeepCounts>(_mm256_castps_si256(a), prices, kept, all));
            _mm256_store_ps(p + 8, ConvertDayHalfAvx2<kKeepCounts>(_mm256_castps_si256(b), prices, kept, all));
            return;
        }
        _mm256_store_ps(p, Fast(a, vunit));
        _mm256_store_ps(p + 8, Fast(b, vunit));
    }
    // Windows from w to last: four at a time with one check (more loads
    // under way while the data comes up from the second-level cache).
    __attribute__((target("avx2"))) static void Run(char* w, char* last, float unit)
    {
        alignas(32) float units[8];
        for (unsigned j = 0; j < 8; ++j)
            units[j] = kPrices >> j & 1 ? unit : 0.0f;
        const __m256 vunit = _mm256_load_ps(units);
        for (; last - w >= 256; w += 256) {
            float* const p = reinterpret_cast<float*>(w);
            const __m256 a = _mm256_load_ps(p), b = _mm256_load_ps(p + 8);
            const __m256 c = _mm256_load_ps(p + 16), d = _mm256_load_ps(p + 24);
            const __m256 e = _mm256_load_ps(p + 32), f = _mm256_load_ps(p + 40);
            const __m256 g = _mm256_load_ps(p + 48), h = _mm256_load_ps(p + 56);
            const __m256 any = _mm256_or_ps(_mm256_or_ps(_mm256_or_ps(a, b), _mm256_or_ps(c, d)),
                                            _mm256_or_ps(_mm256_or_ps(e, f), _mm256_or_ps(g, h)));
            if (_mm256_movemask_ps(any) & kChanged) [[unlikely]] {
                for (int k = 0; k < 4; ++k)
                    One(p + 16 * k, vunit, unit);
                continue;
            }
            _mm256_store_ps(p, Fast(a, vunit));
            _mm256_store_ps(p + 8, Fast(b, vunit));
            _mm256_store_ps(p + 16, Fast(c, vunit));
            _mm256_store_ps(p + 24, Fast(d, vunit));
            _mm256_store_ps(p + 32, Fast(e, vunit));
            _mm256_store_ps(p + 40, Fast(f, vunit));
            _mm256_store_ps(p + 48, Fast(g, vunit));
            _mm256_store_ps(p + 56, Fast(h, vunit));
        }
        for (; w < last; w += 64)
            One(reinterpret_cast<float*>(w), vunit, unit);
    }
};

// The wider pass on half-width registers: whole aligned 64-byte windows in
// one walk (their lanes' meaning is fixed by the start); the bytes before
// the first window and after the last go field by field. The records come
// from a read that left them in this core's second-level cache: walked in
// order they arrive as fast as fetches ahead would bring them (which only
// slowed the walk), and each operation more per window costs time.
template <bool kKeepCounts>
__attribute__((target("avx2"))) void ConvertDayPricesAvx2(KLineBar* bars, int count, float unit)
{
    char* const base = reinterpret_cast<char*>(bars);
    const uintptr_t lead = reinterpret_cast<uintptr_t>(base) & 63;
    if (lead % 4 != 0 || count <= 2) {
        ConvertDayPrices<kKeepCounts>(bars, 0, count, unit);
        return;
    }
    char* const end = base + size_t(count) * kRecordSize;
    char* const w = lead ? base + (64 - lead) : base;
    char* const last = end - (reinterpret_cast<uintptr_t>(end) & 63);
    for (char* f = base; f < w; f += 4)
        ConvertDayField<kKeepCounts>(f, unsigned((f - base) / 4) & 7, unit);
    for (char* f = last; f < end; f += 4)
        ConvertDayField<kKeepCounts>(f, unsigned((f - base) / 4) & 7, unit);
    switch (unsigned((w - base) / 4) & 7) {
    case 0: DayWindowsAvx2<kKeepCounts, 0>::Run(w, last, unit); break;
    case 1: DayWindowsAvx2<kKeepCounts, 1>::Run(w, last, unit); break;
    case 2: DayWindowsAvx2<kKeepCounts, 2>::Run(w, last, unit); break;
    case 3: DayWindowsAvx2<kKeepCounts, 3>::Run(w, last, unit); break;
    case 4: DayWindowsAvx2<kKeepCounts, 4>::Run(w, last, unit); break;
    case 5: DayWindowsAvx2<kKeepCounts, 5>::Run(w, last, unit); break;
    case 6: DayWindowsAvx2<kKeepCounts, 6>::Run(w, last, unit); break;
    default: DayWindowsAvx2<kKeepCounts, 7>::Run(w, last, unit); break;
    }
}
#endif

template <bool kKeepCounts>
void ConvertDayPricesBest(KLineBar* bars, int count, float unit)
{
#if defined(__x86_64__)
    static const bool avx512 = QOR_CPU_SUPPORTS("avx512f");
    if (avx512) {
        ConvertDayPricesAvx512<kKeepCounts>(bars, count, unit);
        return;
    }
    static const bool avx2 = QOR_CPU_SUPPORTS("avx2");
    if (avx2) {
        ConvertDayPricesAvx2<kKeepCounts>(bars, count, unit);
        return;
    }
#endif
    ConvertDayPrices<kKeepCounts>(bars, 0, count, unit);
}

// Converts day-file records read into bars, in place. Prices are the only
// fields that change form (units to float); the index counts keep their
// bytes and other securities get none.
void ConvertDayRecords(const StockRecord* record, KLineBar* bars, int count)
{
    static_assert(offsetof(DayFileRecord, open) == offsetof(KLineBar, open));
    static_assert(offsetof(DayFileRecord, amount) == offsetof(KLineBar, amount));
    static_assert(offsetof(DayFileRecord, volume) == offsetof(KLineBar, volume));
    static_assert(offsetof(DayFileRecord, rising) == offsetof(KLineBar, extra));
    const int kind = KindOf(record);
    const float unit = DayPriceUnit(record, kind);
    if (IsIndexStock(record))
        ConvertDayPricesBest<true>(bars, count, unit);
    else
        ConvertDayPricesBest<false>(bars, count, unit);
    if (IsFundKind(kind)) {
        for (int i = 0; i < count && bars[i].date < kFundTenfoldEnd; ++i) {
            KLineBar& b = bars[i];
            b.open *= 10;
            b.high *= 10;
            b.low *= 10;
            b.close *= 10;
            b.extra = 0;
        }
    }
}

// The newest min(file records, capacity) days. With wholeOnly the file is
// read from its start and only a file that fits whole counts: a longer one
// gives 0 days (and wholeFile false) after one read.
int ReadDayBars(const StockRecord* record, KLineBar* bars, int capacity, bool* wholeFile = nullptr,
                bool wholeOnly = false)
{
    if (wholeFile)
        *wholeFile = false;
    if (!IsExt(record) && record->market > 1)
        return 0;
    bool whole = false;
    const int n = ReadRecords(GetDayFilePath(record), bars, capacity, wholeOnly, &whole);
    if (wholeFile)
        *wholeFile = whole;
    if (wholeOnly && !whole)
        return 0;
    if (!IsExt(record))
        ConvertDayRecords(record, bars, n);
    return n;
}

int ReadMinuteBars(const StockRecord* record, KLineBar* bars, int capacity, int k)
{
    const std::string path = Get5MinFilePath(record);
    if (k == 1)
        return ReadRecords(path, bars, capacity);
    const int64_t m = std::min<int64_t>(FileRecords(path), int64_t(capacity) * k);
    if (m < k)
        return 0;
    std::vector<Min5FileRecord> recs;
    try {
        recs.resize(size_t(m));
    } catch (...) {
        return 0;
    }
    const int got = ReadRecords(path, recs.data(), m);
    const int groups = std::min(got / k, capacity);
    for (int g = 0; g < groups; ++g) {
        const Min5FileRecord* r = &recs[size_t(g) * size_t(k)];
        KLineBar& b = bars[g];
        b.open = r[0].open;
        b.high = r[0].high;
        b.low = r[0].low;
        b.amount = 0;
        b.volume = 0;
        b.extra = r[0].extra;
        for (int i = 0; i < k; ++i) {
            b.high = std::max(b.high, r[i].high);
            b.low = std::min(b.low, r[i].low);
            b.amount += r[i].amount;
            b.volume += r[i].volume;
        }
        const Min5FileRecord& last = r[k - 1];
        b.close = last.close;
        b.date = int32_t(uint32_t(last.monthDay) | (uint32_t(last.minute) << 16));
    }
    return groups;
}

// Storage that starts on a cache line: the system's read copies into such a
// buffer markedly faster than into one a few bytes off, and the day pass
// then has no odd bytes at either end.
template <class T>
struct LineAligned {
    using value_type = T;
    static constexpr std::align_val_t kLine {64};
    LineAligned() = default;
    template <class U>
    LineAligned(const LineAligned<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kLine)); }
    void deallocate(T* p, size_t) { ::operator delete(p, kLine); }
    template <class U>
    bool operator==(const LineAligned<U>&) const
    {
        return true;
    }
};

int DayBarsPerPeriodBar(int period, int daysPerBar)
{
    switch (period) {
    case PERIOD_WEEK:
        return 5;
    case PERIOD_MONTH:
        return 24;
    case PERIOD_MULTIDAY:
        return std::max(daysPerBar, 1);
    case PERIOD_QUARTER:
    case PERIOD_YEAR:
        return 300;
    default:
        return 0;
    }
}

float QuoteVolume(const StockRecord* record, const QuoteSnapshot& q, int kind, bool hundredRule)
{
    if (hundredRule && (kind == 1 || kind == 11))
        return float(q.volume / 100);
    if (!IsIndexStock(record) && IsLotTraded(record->market, record))
        return std::trunc(float(q.volume) * record->lotSize);
    return float(q.volume);
}

KLineBar TodayBar(const StockRecord* record, const QuoteSnapshot& q, int32_t tradingDate, bool hundredRule)
{
    KLineBar b {};
    b.date = tradingDate;
    if (q.open >= 0.0001f && q.high >= 0.0001f && q.low >= 0.0001f && q.last >= 0.0001f) {
        b.open = q.open;
        b.high = q.high;
        b.low = q.low;
        b.close = q.last;
    } else {
        b.open = b.high = b.low = b.close = q.prevClose;
    }
    const float v = QuoteVolume(record, q, KindOf(record), hundredRule);
    b.volume = v > 0 ? uint32_t(std::min(v, 4294967295.0f)) : 0;
    b.amount = record->amountMultiplier * q.amount;
    if (IsIndexStock(record))
        b.SetCounts(int16_t(q.bidVolume[0] & 0xFFFF), int16_t(q.askVolume[0] & 0xFFFF));
    return b;
}

void AppendBar(KLineBar* bars, int capacity, int* count, const KLineBar& bar)
{
    if (capacity <= 0)
        return;
    if (*count >= capacity) {
        std::memmove(bars, bars + 1, sizeof(KLineBar) * size_t(capacity - 1));
        *count = capacity - 1;
    }
    bars[(*count)++] = bar;
}

void FoldToday(const StockRecord* record, KLineBar& b, const QuoteSnapshot& q, int32_t tradingDate)
{
    b.high = std::max(b.high, q.high);
    if (q.low > 0.0001f)
        b.low = std::min(b.low, q.low);
    if (q.last > 0.0001f)
        b.close = q.last;
    const float v = QuoteVolume(record, q, KindOf(record), true);
    b.volume += v > 0 ? uint32_t(std::min(v, 4294967295.0f)) : 0;
    b.amount += record->amountMultiplier * q.amount;
    b.date = tradingDate;
}

// Replaces the file with the merged image. key() gives each record a full
// sort key whose quotient by 10000 is its day: days the run holds replace
// those days of the file, every other day of the file stays, and the result
// is in key order without repeats.
template <typename KeyFn>
int MergeRun(const std::string& path, const void* run, int count, KeyFn key)
{
    using Rec = std::array<uint8_t, kRecordSize>;
    std::vector<uint8_t> file;
    bool exists = false;
    if (!ReadWholeRecords(path, file, &exists))
        return AskUser(nullptr, kOpenFailed, MB_OKCANCEL | MB_ICONWARNING) == IDOK ? 1 : 0;
    struct Item {
        int64_t key;
        const Rec* rec;
    };
    auto sorted = [&](const Rec* recs, int n) {
        std::vector<int64_t> keys(static_cast<size_t>(n));
        key(recs, keys.data(), n);
        std::vector<Item> items(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            items[size_t(i)] = {keys[size_t(i)], recs + i};
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
        return items;
    };
    std::vector<Item> runItems = sorted(static_cast<const Rec*>(run), count);
    // A repeated record of the run: the later copy wins.
    std::vector<Item> runUnique;
    for (const Item& it : runItems) {
        if (!runUnique.empty() && runUnique.back().key == it.key)
            runUnique.back() = it;
        else
            runUnique.push_back(it);
    }
    const int fileCount = int(file.size() / kRecordSize);
    std::vector<Item> fileItems = sorted(reinterpret_cast<const Rec*>(file.data()), fileCount);
    std::vector<int64_t> runDays;
    for (const Item& it : runUnique)
        if (runDays.empty() || runDays.back() != it.key / 10000)
            runDays.push_back(it.key / 10000);
    std::string out;
    out.reserve(file.size() + runUnique.size() * kRecordSize);
    size_t r = 0;
    for (const Item& f : fileItems) {
        if (std::binary_search(runDays.begin(), runDays.end(), f.key / 10000))
            continue;
        for (; r < runUnique.size() && runUnique[r].key <= f.key; ++r)
            out.append(reinterpret_cast<const char*>(runUnique[r].rec->data()), kRecordSize);
        out.append(reinterpret_cast<const char*>(f.rec->data()), kRecordSize);
    }
    for (; r < runUnique.size(); ++r)
        out.append(reinterpret_cast<const char*>(runUnique[r].rec->data()), kRecordSize);
    const std::string folder = ParentFolder(path);
    if (!exists && !folder.empty() && !plat::IsDirectory(folder) && !plat::CreateDirectories(folder))
        return AskUser(nullptr, kOpenFailed, MB_OKCANCEL | MB_ICONWARNING) == IDOK ? 1 : 0;
    if (!plat::WriteFileAtomic(path, out)) {
        AskUser(nullptr, kWriteFailed, MB_OK | MB_ICONWARNING);
        return 0;
    }
    return 1;
}

int32_t DateAt(const std::array<uint8_t, kRecordSize>& r)
{
    int32_t d;
    std::memcpy(&d, r.data(), 4);
    return d;
}

void DateKeys(const std::array<uint8_t, kRecordSize>* recs, int64_t* keys, int n)
{
    for (int i = 0; i < n; ++i)
        keys[i] = int64_t(DateAt(recs[i])) * 10000;
}

// Five-minute records carry no year: a year is restored by walking back
// from the newest record, which lies on or before the reference date, and
// stepping a year back wherever the month-day word rises going back.
void Min5Keys(const std::array<uint8_t, kRecordSize>* recs, int64_t* keys, int n)
{
    if (n <= 0)
        return;
    int32_t ref = TableState().tradingDate;
    if (!IsValidDate(ref))
        ref = GetTodayDate();
    auto md = [&](int i) {
        uint16_t w;
        std::memcpy(&w, recs[i].data(), 2);
        return int(int16_t(w));
    };
    int year = ref / 10000;
    if (md(n - 1) > ref % 10000)
        --year;
    for (int i = n - 1; i >= 0; --i) {
        if (i < n - 1 && md(i) > md(i + 1))
            --year;
        uint16_t minute;
        std::memcpy(&minute, recs[i].data() + 2, 2);
        keys[i] = (int64_t(year) * 10000 + md(i)) * 10000 + minute;
    }
}

std::string ExtMarketNumber(const StockRecord* record)
{
    const int m = record->market == 32 ? 31 : record->market;
    return std::to_string(m);
}

std::string FolderPath(const StockRecord* record, const char* sub, const char* ext)
{
    const char* prefix = GetMarketPrefix(record->market);
    return GetHistoryRoot() + prefix + "\\" + sub + "\\" + prefix + CodeOf(record) + ext;
}

} // namespace

int GetMinuteMergeFactor(int period)
{
    return period >= 0 && period <= 3 ? kPeriodMinutes[period] / 5 : 0;
}

HistorySettings& HistoryConfig()
{
    static HistorySettings settings;
    return settings;
}

void LoadHistorySettings(const char* connectCfgPath)
{
    HistorySettings& s = HistoryConfig();
    const UserSettingsRecord& u = UserSettings();
    s.netCondition = u.NetCondition;
    s.dayWriteDisk = u.Day_WriteDisk;
    s.volTq = u.VOLTQ;
    s.tqType = u.TQType;
    s.tqStart = u.TqStart;
    s.dollarRate = u.DOLLAR_RATE;
    s.hongkongRate = u.HONKONG_RATE;
    if (connectCfgPath) {
        s.gpGrade = int(GetPrivateProfileIntA("Other", "GPGrade", 0, connectCfgPath));
        char buf[256];
        GetPrivateProfileStringA("Other", "CapitalKey", "815946158364", buf, sizeof buf, connectCfgPath);
        s.capitalKey = buf;
        if (GetPrivateProfileIntA("Other", "UseLocalData", 0, connectCfgPath)) {
            GetPrivateProfileStringA("Other", "docpath", "vipdoc\\", buf, sizeof buf, connectCfgPath);
            std::string root = buf;
            if (!root.empty() && root.back() != '\\' && root.back() != '/')
                root += '\\';
            s.historyRoot = root;
        }
    }
}

std::string GetHistoryRoot()
{
    const std::string& root = HistoryConfig().historyRoot;
    return root.empty() ? plat::GetProgramFolder() + "vipdoc\\" : root;
}

std::string GetHistoryUserFolder()
{
    const std::string& folder = HistoryConfig().userFolder;
    return folder.empty() ? CoreGlobals().userFolder : folder;
}

int GetDownloadBlockSize()
{
    const int nc = HistoryConfig().netCondition;
    return 140 * (1 + (nc >= 0 && nc <= 3 ? nc : 1));
}

std::string GetDayFilePath(const StockRecord* record)
{
    if (!record)
        return std::string();
    if (IsExt(record))
        return GetHistoryRoot() + "ds\\lday\\" + ExtMarketNumber(record) + "#" + CodeOf(record) + ".day";
    return FolderPath(record, "lday", ".day");
}

std::string Get5MinFilePath(const StockRecord* record)
{
    return record ? FolderPath(record, "fzline", ".lc5") : std::string();
}

std::string GetExdayFilePath(const StockRecord* record)
{
    return record ? FolderPath(record, "exday", ".exd") : std::string();
}

std::string GetCacheFilePath(const StockRecord* record, int market, int period)
{
    if (!record)
        return std::string();
    const char* ext = period == PERIOD_WEEK ? "wek" : period == PERIOD_MONTH ? "mon" : "day";
    std::string name;
    if (market == 0 || market == 1)
        name = std::string(GetMarketPrefix(market)) + CodeOf(record);
    else
        name = std::to_string(market == 32 ? 31 : market) + "#" + CodeOf(record);
    return GetHistoryUserFolder() + "cache\\" + name + "." + ext;
}

bool IsFundKind(int kind) { return kind == 6 || kind == 16; }

float GetDayPriceUnit(const StockRecord* record)
{
    return record ? DayPriceUnit(record, KindOf(record)) : 0.01f;
}

int GetHistoryCapacity(const StockRecord* record, int period, int daysPerBar)
{
    if (!record)
        return 1;
    if (period == PERIOD_MIN1 || period == PERIOD_MULTIMIN)
        return 0;
    if (period >= 0 && period <= 3) {
        const int64_t n = FileRecords(Get5MinFilePath(record));
        return n > 0 ? int(std::min<int64_t>(n / GetMinuteMergeFactor(period) + 1, INT32_MAX)) : 1;
    }
    const int64_t n = FileRecords(GetDayFilePath(record));
    if (n <= 0)
        return 1;
    switch (period) {
    case PERIOD_DAY:
    case PERIOD_WEEK:
    case PERIOD_MONTH:
    case PERIOD_QUARTER:
    case PERIOD_YEAR:
        return int(std::min<int64_t>(n + 1, INT32_MAX));
    case PERIOD_MULTIDAY:
        return int(n / std::max(daysPerBar, 1) + 1);
    default:
        return 1;
    }
}

int GetExdayCapacity(const StockRecord* record)
{
    if (!record)
        return 0;
    const int64_t n = FileRecords(GetExdayFilePath(record));
    return n > 0 ? int(std::min<int64_t>(n + 1, INT32_MAX)) : 1;
}

int ReadHistoryFile(const StockRecord* record, KLineBar* bars, int capacity, int period, int daysPerBar)
{
    if (!record || !bars || capacity <= 0)
        return 0;
    if (period >= 0 && period <= 3)
        return ReadMinuteBars(record, bars, capacity, GetMinuteMergeFactor(period));
    if (period == PERIOD_DAY)
        return ReadDayBars(record, bars, capacity);
    const int per = DayBarsPerPeriodBar(period, daysPerBar);
    if (per <= 0)
        return 0;
    const int64_t most = std::min<int64_t>(int64_t(capacity) * per, kMaxPeriodDayBars);
    // A calendar chart asks room for every day of the file: the days are
    // read straight into its bars and the periods built over them, in
    // place, so the read touches no memory of its own. A file longer than
    // that room takes the way below.
    if (period != PERIOD_MULTIDAY) {
        bool whole = false;
        const int n = ReadDayBars(record, bars, int(std::min<int64_t>(capacity, most)), &whole, true);
        if (whole)
            return n > 0 ? AggregateDayLines(bars, bars, n, n, period, CodeOf(record).c_str(), record->market,
                                             daysPerBar)
                         : 0;
    }
    // The days go into a buffer each thread keeps (a fresh one per call
    // cost more than the read and the pass: its pages were new every time).
    // It usually holds the whole file from the last read, so the file is
    // read into it first and its size asked only when it did not fit. Never
    // more days than the file holds: a year chart of a short file would
    // otherwise fill 30,000 bars for a few hundred read.
    thread_local std::vector<KLineBar, LineAligned<KLineBar>> days;
    int n = 0;
    bool whole = false;
    if (!days.empty())
        n = ReadDayBars(record, days.data(), int(std::min<int64_t>(int64_t(days.size()), most)), &whole);
    if (!whole && int64_t(days.size()) < most) {
        const int want = int(std::min<int64_t>(most, FileRecords(GetDayFilePath(record))));
        if (want <= 0)
            return 0;
        // One day more than the file holds where allowed: the next read of
        // the same file then ends short, which tells it is whole without a
        // read past the end.
        const size_t room = size_t(std::min<int64_t>(int64_t(want) + 1, most));
        try {
            if (days.size() < room)
                days.resize(room);
        } catch (...) {
            return 0;
        }
        n = ReadDayBars(record, days.data(), want);
    }
    if (n <= 0)
        return 0;
    // A period has at least one day, so room for every day is room for
    // every bar: they are built straight into the caller's bars.
    if (capacity >= n)
        return AggregateDayLines(days.data(), bars, n, n, period, CodeOf(record).c_str(), record->market, daysPerBar);
    // Weeks and months shortened by holidays give more bars than the
    // estimate; build them all over the days and keep the newest, so none
    // goes missing.
    const int got = AggregateDayLines(days.data(), days.data(), n, n, period, CodeOf(record).c_str(), record->market,
                                      daysPerBar);
    const int keep = std::min(got, capacity);
    std::memcpy(bars, days.data() + (got - keep), sizeof(KLineBar) * size_t(keep));
    return keep;
}

int ReadKLinesWithToday(const StockRecord* record, KLineBar* bars, int capacity, int period, QuoteSnapshot* quoteOut,
                        KLineBar** barOut, int daysPerBar, int /*reserved*/)
{
    if (barOut)
        *barOut = nullptr;
    if (!record || !bars || capacity <= 0)
        return 0;
    QuoteSnapshot q {};
    if (CStockDataStore* store = StockStore())
        store->GetQuote(const_cast<StockRecord*>(record), &q);
    if (quoteOut)
        *quoteOut = q;
    int n = ReadHistoryFile(record, bars, capacity, period, daysPerBar);
    const StockTableState& st = TableState();
    if (period >= 0 && period <= 3)
        return n;
    if (period != PERIOD_DAY && period != PERIOD_WEEK && period != PERIOD_MONTH && period != PERIOD_MULTIDAY &&
        period != PERIOD_QUARTER && period != PERIOD_YEAR)
        return n;
    if (st.notCurrent || st.tradingDate <= 0)
        return n;
    if (n > 0 && bars[n - 1].date >= st.tradingDate)
        return n;
    if (period == PERIOD_DAY) {
        AppendBar(bars, capacity, &n, TodayBar(record, q, st.tradingDate, false));
    } else if (period == PERIOD_MULTIDAY) {
        if (n > 0)
            FoldToday(record, bars[n - 1], q, st.tradingDate);
    } else if (n > 0 && GetPeriodKey(period, bars[n - 1].date) == GetPeriodKey(period, st.tradingDate)) {
        FoldToday(record, bars[n - 1], q, st.tradingDate);
    } else {
        AppendBar(bars, capacity, &n, TodayBar(record, q, st.tradingDate, true));
    }
    return n;
}

int ReadRecentKLines(const StockRecord* record, KLineBar* bars, int n, int period, int skip, int daysPerBar)
{
    if (!record || !bars || n <= 0 || skip < 0)
        return 0;
    const int cap = GetHistoryCapacity(record, period, daysPerBar);
    if (cap <= 0)
        return 0;
    std::vector<KLineBar> all(static_cast<size_t>(cap));
    QuoteSnapshot q;
    const int count = ReadKLinesWithToday(record, all.data(), cap, period, &q, nullptr, daysPerBar);
    if (skip >= count)
        return 0;
    const int end = count - skip;
    const int start = std::max(0, end - n);
    std::memcpy(bars, all.data() + start, sizeof(KLineBar) * size_t(end - start));
    return end - start;
}

namespace {
template <typename T>
int TakeRange(const T* all, int count, T* out, int n, int32_t from, int32_t to)
{
    int start = 0;
    while (start < count && all[start].date < from)
        ++start;
    if (start >= count)
        return 0;
    int end = start;
    while (end < count - 1 && all[end].date < to)
        ++end;
    if (to < from)
        return 0;
    const int len = end - start + 1;
    const int take = std::min(len, n);
    std::memcpy(out, all + (end + 1 - take), sizeof(T) * size_t(take));
    return take;
}
} // namespace

int ReadKLinesBetween(const StockRecord* record, KLineBar* bars, int n, int32_t from, int32_t to, int period,
                      int daysPerBar)
{
    if (!record || !bars || n <= 0)
        return 0;
    if (period < PERIOD_DAY || period == PERIOD_MIN1 || period == PERIOD_MULTIMIN || period > PERIOD_YEAR)
        return 0;
    const int cap = GetHistoryCapacity(record, period, daysPerBar);
    std::vector<KLineBar> all(size_t(std::max(cap, 1)));
    QuoteSnapshot q;
    const int count = ReadKLinesWithToday(record, all.data(), int(all.size()), period, &q, nullptr, daysPerBar);
    return TakeRange(all.data(), count, bars, n, from, to);
}

int ReadExdayBetween(const StockRecord* record, ExdayRecord* out, int n, int32_t from, int32_t to)
{
    if (!record || !out || n <= 0)
        return 0;
    const int cap = GetExdayCapacity(record);
    std::vector<ExdayRecord> all(size_t(std::max(cap, 1)));
    const int count = ReadRecords(GetExdayFilePath(record), all.data(), int64_t(all.size()));
    return TakeRange(all.data(), count, out, n, from, to);
}

int ReadCachedKLines(const StockRecord* record, int market, KLineBar* bars, int count, int period, int block)
{
    if (!record || !bars || count <= 0 || period != PERIOD_DAY || block == 0)
        return 0;
    plat::File f;
    if (!f.Open(GetCacheFilePath(record, market, PERIOD_DAY), plat::File::modeRead | plat::File::typeBinary))
        return 0;
    int16_t header[2] = {};
    if (f.Read(header, 4) != 4)
        return 0;
    int64_t startBar;
    if (block == kCacheComplete) {
        if (header[0] != kCacheComplete)
            return 0;
        startBar = 0;
    } else {
        if (block < 0 || header[0] < block)
            return 0;
        startBar = int64_t(block - 1) * GetDownloadBlockSize();
    }
    const int64_t have = (f.GetLength() - 4) / kRecordSize - startBar;
    const int64_t take = std::min<int64_t>(have, count);
    if (take <= 0 || f.Seek(4 + startBar * kRecordSize, plat::File::begin) < 0)
        return 0;
    return int(f.Read(bars, UINT(take * kRecordSize)) / kRecordSize);
}

int SaveCachedKLines(const StockRecord* record, int market, const KLineBar* bars, int count, int period, int block)
{
    if (!record || period != PERIOD_DAY || block == 0 || count < 0 || (count > 0 && !bars))
        return 0;
    const std::string path = GetCacheFilePath(record, market, PERIOD_DAY);
    std::string image;
    plat::ReadWholeFile(path, image);
    int16_t header[2] = {0, 0};
    if (image.size() >= 4)
        std::memcpy(header, image.data(), 4);
    else
        image.assign(4, '\0');
    bool write = false;
    if (header[0] != kCacheComplete) {
        if (block == kCacheComplete) {
            header[0] = kCacheComplete;
            image.assign(4, '\0');
            write = true;
        } else if (block == header[0] + 1) {
            header[0] = int16_t(count < GetDownloadBlockSize() ? kCacheComplete : block);
            // Whole bars only, so an earlier torn append cannot shift later blocks.
            image.resize(4 + (image.size() - 4) / kRecordSize * kRecordSize);
            write = true;
        }
    }
    if (write) {
        header[1] = 0;
        std::memcpy(image.data(), header, 4);
        image.append(reinterpret_cast<const char*>(bars), size_t(count) * kRecordSize);
        const std::string folder = ParentFolder(path);
        if (!plat::IsDirectory(folder))
            plat::CreateDirectories(folder);
        plat::WriteFileAtomic(path, image);
    }
    if (!HistoryConfig().dayWriteDisk || count <= 0)
        return 1;
    const std::string code = CodeOf(record);
    if (market == 1 && code == "000001")
        return 1;
    std::vector<KLineBar> copy(bars, bars + count);
    int n = count;
    const int32_t tradingDate = TableState().tradingDate;
    if (tradingDate > 0 && copy[size_t(n - 1)].date >= tradingDate)
        --n;
    if (n <= 0)
        return 1;
    if (market == 0 || market == 1) {
        const int kind = KindOf(record);
        const float scale = (kind == 5 || kind == 15) ? 100.0f : GetPriceDecimals(record) == 3 ? 1000.0f : 100.0f;
        std::vector<DayFileRecord> recs(static_cast<size_t>(n));
        const bool fund = IsFundKind(kind);
        bool tenfold = fund;
        for (int i = 0; i < n; ++i) {
            const KLineBar& b = copy[size_t(i)];
            DayFileRecord& r = recs[size_t(i)];
            auto units = [&](float v) { return v > 0 ? uint32_t(double(v) * scale + 0.5) : 0u; };
            r.date = b.date;
            r.open = units(b.open);
            r.high = units(b.high);
            r.low = units(b.low);
            r.close = units(b.close);
            r.amount = b.amount;
            r.volume = b.volume;
            r.rising = b.RisingCount();
            r.falling = b.FallingCount();
            if (tenfold && b.date < kFundTenfoldEnd) {
                r.open /= 10;
                r.high /= 10;
                r.low /= 10;
                r.close /= 10;
            } else {
                tenfold = false;
            }
        }
        return MergeDownloadedDayLines(record, recs.data(), n, PERIOD_DAY);
    }
    return MergeDownloadedDayLines(record, copy.data(), n, PERIOD_DAY);
}

int MergeDownloadedDayLines(const StockRecord* record, const void* records, int count, int period)
{
    if (!record || period != PERIOD_DAY)
        return 0;
    if (count <= 0 || !records)
        return 1;
    return MergeRun(GetDayFilePath(record), records, count, DateKeys);
}

int MergeDownloadedExDayLines(const StockRecord* record, const ExdayRecord* records, int count)
{
    if (!record)
        return 0;
    if (count <= 0 || !records)
        return 1;
    return MergeRun(GetExdayFilePath(record), records, count, DateKeys);
}

int MergeDownloaded5MinLines(const StockRecord* record, const Min5FileRecord* records, int count, int flag)
{
    if (flag & 0xFFFF)
        return 1;
    if (!record)
        return 0;
    if (count <= 0 || !records)
        return 1;
    return MergeRun(Get5MinFilePath(record), records, count, Min5Keys);
}

int32_t GetLastLocalDayDate()
{
    DayFileRecord r {};
    plat::File f;
    const std::string path = GetHistoryRoot() + "sh\\lday\\sh000001.day";
    int32_t date = 0;
    if (f.Open(path, plat::File::modeRead | plat::File::typeBinary)) {
        const int64_t n = f.GetLength() / kRecordSize;
        if (n > 0 && f.Seek((n - 1) * kRecordSize, plat::File::begin) >= 0 && f.Read(&r, sizeof r) == sizeof r)
            date = r.date;
    }
    return std::max(date, 20040301);
}

int32_t GetLastLocal5MinDate(int* incomplete)
{
    if (incomplete)
        *incomplete = 0;
    const StockTableState& st = TableState();
    int32_t def = 0;
    if (IsValidDate(st.tradingDate))
        def = HistoryDateFromDay(HistoryDayNumber(st.tradingDate) - 25);
    if (def <= 20070101)
        def = 20070101;
    Min5FileRecord r {};
    plat::File f;
    const std::string path = GetHistoryRoot() + "sh\\fzline\\sh000001.lc5";
    int32_t fileDate = 0;
    if (f.Open(path, plat::File::modeRead | plat::File::typeBinary)) {
        const int64_t n = f.GetLength() / kRecordSize;
        if (n > 0 && f.Seek((n - 1) * kRecordSize, plat::File::begin) >= 0 && f.Read(&r, sizeof r) == sizeof r) {
            fileDate = r.monthDay + st.dataDate / 10000 * 10000;
            if (fileDate == st.dataDate && incomplete) {
                TradeSessions t;
                GetTradeSessions(1, &t);
                if (GetBarIndexAtMinute(r.minute, PERIOD_MIN5, t, 5) < GetTotalBarCount(PERIOD_MIN5, t, 5))
                    *incomplete = 1;
            }
        }
    }
    return std::max(def, fileDate);
}

int ConfirmLocalHistoryComplete(HWND parent, int kind)
{
    const StockTableState& st = TableState();
    if (kind == 1) {
        int incomplete = 0;
        const int32_t last = GetLastLocal5MinDate(&incomplete);
        if (!incomplete && (last >= st.dataDate || GetNextWeekday(last) >= st.dataDate))
            return 1;
        if (st.dayLinesDownloaded)
            return 1;
        return AskUser(parent,
                             "本地5分钟线数据不全,请先用[盘后数据下载]功能补充5分钟线数据,\n否则可能会导致结果不准确,\n"
                             "仍旧继续吗?",
                             MB_OKCANCEL | MB_ICONWARNING) == IDCANCEL
                   ? 0
                   : 1;
    }
    const int32_t last = GetLastLocalDayDate();
    if (last >= st.dataDate || GetNextWeekday(last) >= st.dataDate || st.dayLinesDownloaded) {
        if (FileRecords(GetHistoryRoot() + "sh\\lday\\sh000001.day") < 100)
            AskUser(parent, "本地日线数据太少,可能会导致结果不准确!", MB_OK | MB_ICONINFORMATION);
        return 1;
    }
    if (st.online && HistoryConfig().downloadAllowed) {
        // No runs on what is there; Yes runs once the download has completed
        // (a cancelled or failed one stops the function).
        const int downloaded = AskAndDownloadHistory(
            parent, "本地日线数据可能不全,本功能需要使用完整的日线数据,\n\n是否下载?(若不下载补全,可能会导致结果不准确)");
        return !downloaded || TableState().dayLinesDownloaded ? 1 : 0;
    }
    return AskUser(parent,
                         "本地日线数据不全,请先用[盘后数据下载]功能补充日线数据,\n否则可能会导致结果不准确,\n仍旧继续吗?",
                         MB_OKCANCEL | MB_ICONWARNING) == IDCANCEL
               ? 0
               : 1;
}

int MergeBarsByDirection(int count, KLineBar* bars)
{
    if (!bars || count <= 0)
        return 0;
    int out = 0;
    int direction = 0;
    float prevClose = bars[0].close;
    for (int i = 1; i < count; ++i) {
        const KLineBar b = bars[i];
        const int move = b.close > prevClose ? 1 : b.close < prevClose ? -1 : 0;
        prevClose = b.close;
        if (direction == 0 || move == 0 || move == direction) {
            KLineBar& o = bars[out];
            o.date = b.date;
            o.close = b.close;
            o.high = std::max(o.high, b.high);
            o.low = std::min(o.low, b.low);
            o.amount += b.amount;
            o.volume += b.volume;
        } else {
            bars[++out] = b;
        }
        if (move != 0)
            direction = move;
    }
    return out + 1;
}

int64_t HistoryDayNumber(int32_t date)
{
    return DaysFromCivil(date / 10000, date / 100 % 100, date % 100);
}

int32_t HistoryDateFromDay(int64_t day)
{
    return CivilFromDays(day);
}

int GetWeekday(int32_t date)
{
    // Every year of the accepted range counts by its own calendar; a day
    // that does not exist in its month has no weekday.
    if (!IsValidDate(date))
        return 0;
    const int64_t days = HistoryDayNumber(date); // 1970-01-01 was a Thursday
    return int(((days + 4) % 7 + 7) % 7);
}

int32_t GetNextWeekday(int32_t date)
{
    if (!IsValidDate(date))
        return 0;
    int64_t d = HistoryDayNumber(date);
    int wd;
    do {
        ++d;
        wd = int(((d + 4) % 7 + 7) % 7);
    } while (wd == 0 || wd == 6);
    return HistoryDateFromDay(d);
}

int32_t GetPrevWeekday(int32_t date)
{
    if (!IsValidDate(date))
        return 0;
    int64_t d = HistoryDayNumber(date);
    int wd;
    do {
        --d;
        wd = int(((d + 4) % 7 + 7) % 7);
    } while (wd == 0 || wd == 6);
    return HistoryDateFromDay(d);
}
