/*
 * Reads the capital changes, related stocks, profiles and grades in hq_cache under the user
 * folder, answers queries from them, and adjusts price bars for capital changes. Each table is
 * read when first asked for and then kept in memory. An adjustment takes the security's records
 * through RecordsOf and AdjustRecordsOf and turns each into a step P' = a x P + b. Forward moves
 * the older bars to the level after a change, backward moves the newer bars to the level before
 * it. The vector routines must give the same prices as the scalar ones.
 */
#include "terminal/market/BaseInfoStore.h"

#include "platform/base/CpuFeatures.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"

#include "terminal/market/UserNotice.h"

#include "platform/fs/File.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
// GCC 12 warns inside its own conversion intrinsics (an undefined register
// they fill whole); the warning is about the header, not this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

namespace {

constexpr size_t kCapitalRecordSize = sizeof(CapitalChangeRecord);

// Categories whose value1 and value2 are read as tradable and total shares before the date, value3
// and value4 as those after it.
bool IsShareStructure(int category)
{
    return category == 2 || category == 3 || category == 5 || category == 7 || category == 8 || category == 9 ||
           category == 10;
}

std::string CodeText(const char* code, size_t width)
{
    return std::string(code, strnlen(code, width));
}

// Market and code (at most seven bytes, zeros after the text) in one key;
// false for a code too long to be stored in a record.
bool PackedSecurityKey(int market, const char* code, size_t width, uint64_t* key)
{
    // Market in the lowest byte, then the code: market 1 with "600000" gives 0x0030303030303601.
    // An eighth character would need a shift by 64, so seven is the limit.
    const size_t n = strnlen(code, width);
    if (n > 7)
        return false;
    uint64_t k = static_cast<uint8_t>(market);
    for (size_t i = 0; i < n; ++i)
        k |= uint64_t(static_cast<uint8_t>(code[i])) << (8 * (i + 1));
    *key = k;
    return true;
}

// Bytes that are neither NUL nor a letter or digit become blanks; trailing
// blanks are cut.
void CleanCode(char* code, size_t width)
{
    for (size_t i = 0; i < width && code[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(code[i]);
        // The 0x80 test comes first so that high bytes do not depend on the locale. "600000"
        // followed by a line feed ends up as "600000", while a blank inside the code stays.
        if (!(c < 0x80 && std::isalnum(c)))
            code[i] = ' ';
    }
    size_t n = strnlen(code, width);
    while (n > 0 && code[n - 1] == ' ')
        code[--n] = 0;
}

struct Change {
    // Amounts per ten shares held, which is why the ratios start at 10.
    float cash, price, bonus, place;
};

Change ChangeOf(const CapitalChangeRecord& r)
{
    // In category 11 value3 is a price factor, so outside category 1 it must not count as bonus
    // shares.
    return {r.value1, r.value2, r.category == 1 ? r.value3 : 0.0f, r.value4};
}

// P' = a x P + b for one record and direction.
struct Linear {
    float a = 1, b = 0;
};

Linear LinearOf(const CapitalChangeRecord& r, bool forward)
{
    if (r.category == 11)
        return r.value3 > 1.0f ? Linear {forward ? 1.0f / r.value3 : r.value3, 0} : Linear {};
    if (r.category != 1)
        return {};
    // With value1 5, value3 10 and the others 0 the ratio is 20: forward gives 0.5 x P - 0.25, so
    // 20 becomes 9.75, and backward 2 x P + 0.5 brings 9.75 back to 20. Only forward divides by
    // the ratio, so only it needs the check.
    const float ratio = 10.0f + r.value3 + r.value4;
    if (forward)
        return ratio > 0 ? Linear {10.0f / ratio, (r.value4 * r.value2 - r.value1) / ratio} : Linear {};
    return {ratio / 10.0f, (r.value1 - r.value4 * r.value2) / 10.0f};
}

void AdjustBar(KLineBar& b, const CapitalChangeRecord& r, bool forward, bool prices, bool volume)
{
    if (prices) {
        const Linear l = LinearOf(r, forward);
        b.open = l.a * b.open + l.b;
        b.high = l.a * b.high + l.b;
        b.low = l.a * b.low + l.b;
        b.close = l.a * b.close + l.b;
    }
    if (!volume || !HistoryConfig().volTq)
        return;
    const Change c = ChangeOf(r);
    // A ratio of 20 turns 1000 shares into 2000 forward. The amount moves by the cost of the
    // placed shares less the cash paid, both reckoned on the shares before the change.
    const double ratio = 10.0 + c.bonus + c.place;
    if (ratio <= 0)
        return;
    const double v = b.volume;
    if (forward) {
        // Clamped to what the 32-bit volume holds, since converting a larger double would be
        // undefined.
        b.volume = uint32_t(std::clamp(ratio * v / 10.0, 0.0, 4294967295.0));
        b.amount = float(b.amount + v * c.price * c.place / 10.0 - v * c.cash / 10.0);
    } else {
        b.volume = uint32_t(std::clamp(10.0 * v / ratio, 0.0, 4294967295.0));
        // The volume is already back to the shares before the change here, so these terms cancel
        // the forward ones up to rounding.
        const double nv = b.volume;
        b.amount = float(b.amount - nv * c.price * c.place / 10.0 + nv * c.cash / 10.0);
    }
}

// Bars [from, to) of one record, prices and (with VOLTQ) volume and amount.
void AdjustRange(KLineBar* bars, int from, int to, const CapitalChangeRecord& r, bool forward)
{
    const Linear l = LinearOf(r, forward);
    for (int i = from; i < to; ++i) {
        KLineBar& b = bars[i];
        b.open = l.a * b.open + l.b;
        b.high = l.a * b.high + l.b;
        b.low = l.a * b.low + l.b;
        b.close = l.a * b.close + l.b;
    }
    if (HistoryConfig().volTq)
        for (int i = from; i < to; ++i)
            AdjustBar(bars[i], r, forward, false, true);
}

void AdjustWhole(KLineBar& b, const CapitalChangeRecord& r, bool forward) { AdjustBar(b, r, forward, true, true); }

// A record and the bars [from, to) it moves.
struct Span {
    int from, to;
    const CapitalChangeRecord* r;
};

// Prices of bars [from, to) to a x P + b, each step in double and the result
// rounded to float once.
void MovePricesScalar(KLineBar* bars, int from, int to, double a, double b)
{
    for (int i = from; i < to; ++i) {
        KLineBar& k = bars[i];
        k.open = float(a * k.open + b);
        k.high = float(a * k.high + b);
        k.low = float(a * k.low + b);
        k.close = float(a * k.close + b);
    }
}

#if defined(__x86_64__)
// Four bars at a time: their sixteen prices gathered into one register,
// widened, moved and narrowed as the scalar steps do (the explicit rounding
// keeps the multiply and the add two operations, never one fused), and put
// back in place.
__attribute__((target("avx512f"))) void MovePricesAvx512(KLineBar* bars, int from, int to, double a, double b)
{
    constexpr int kRound = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    // A bar is eight words with its prices in words 1 to 4, so the four bars' prices start at
    // words 1, 9, 17 and 25 of the two registers together.
    const __m512i gather = _mm512_setr_epi32(1, 2, 3, 4, 9, 10, 11, 12, 17, 18, 19, 20, 25, 26, 27, 28);
    // The way back: moved prices 0 to 3 go to words 1 to 4, and 4 to 7 to words 9 to 12. The zeros
    // are fillers; the mask below selects just those eight words, so dates, volumes and amounts
    // are stored back unchanged.
    const __m512i backLow = _mm512_setr_epi32(0, 0, 1, 2, 3, 0, 0, 0, 0, 4, 5, 6, 7, 0, 0, 0);
    const __m512i backHigh = _mm512_setr_epi32(0, 8, 9, 10, 11, 0, 0, 0, 0, 12, 13, 14, 15, 0, 0, 0);
    constexpr __mmask16 kPrices = 0x1E1E;
    const __m512d va = _mm512_set1_pd(a), vb = _mm512_set1_pd(b);
    int i = from;
    // Bars 10 to 19 go as 10 to 13 and 14 to 17; the scalar call below takes 18 and 19, so nothing
    // past the end is touched.
    for (; i + 4 <= to; i += 4) {
        float* p = reinterpret_cast<float*>(bars + i);
        const __m512 v0 = _mm512_loadu_ps(p);
        const __m512 v1 = _mm512_loadu_ps(p + 16);
        const __m512 prices = _mm512_permutex2var_ps(v0, gather, v1);
        __m512d lo = _mm512_cvtps_pd(_mm512_castps512_ps256(prices));
        __m512d hi = _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(prices), 1)));
        lo = _mm512_add_round_pd(_mm512_mul_round_pd(lo, va, kRound), vb, kRound);
        hi = _mm512_add_round_pd(_mm512_mul_round_pd(hi, va, kRound), vb, kRound);
        const __m512 moved = _mm512_castpd_ps(_mm512_insertf64x4(
            _mm512_castpd256_pd512(_mm256_castps_pd(_mm512_cvtpd_ps(lo))), _mm256_castps_pd(_mm512_cvtpd_ps(hi)), 1));
        _mm512_storeu_ps(p, _mm512_mask_permutexvar_ps(v0, kPrices, backLow, moved));
        _mm512_storeu_ps(p + 16, _mm512_mask_permutexvar_ps(v1, kPrices, backHigh, moved));
    }
    MovePricesScalar(bars, i, to, a, b);
}
#endif

void MovePrices(KLineBar* bars, int from, int to, double a, double b)
{
#if defined(__x86_64__)
    static const bool avx512 = QOR_CPU_SUPPORTS("avx512f");
    if (avx512) {
        MovePricesAvx512(bars, from, to, a, b);
        return;
    }
#endif
    MovePricesScalar(bars, from, to, a, b);
}

// Applies every span in one pass over the bars: between two span ends the
// same records apply, so their price changes fold into one linear step
// (kept in double). Volume and amount, whose steps round, go record by
// record in the given order.
void AdjustSpans(KLineBar* bars, int count, const std::vector<Span>& spans, bool forward)
{
    if (spans.empty())
        return;
    // The span ends cut the bars into pieces. Spans [0, 5) and [0, 9) over 12 bars give pieces
    // from 0, 5 and 9: the first takes both records, the second one, the last none.
    std::vector<int> cuts {0, count};
    for (const Span& s : spans) {
        cuts.push_back(s.from);
        cuts.push_back(s.to);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const bool volume = HistoryConfig().volTq != 0;
    std::vector<Linear> lines(spans.size());
    for (size_t n = 0; n < spans.size(); ++n)
        lines[n] = LinearOf(*spans[n].r, forward);
    std::vector<const CapitalChangeRecord*> active;
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
        const int from = cuts[c], to = cuts[c + 1];
        if (from < 0 || to > count || from >= to)
            continue;
        bool any = false;
        double a = 1, b = 0;
        for (size_t n = 0; n < spans.size(); ++n) {
            // As every span end is a cut, a span covers a piece whole or not at all.
            if (spans[n].from <= from && spans[n].to >= to) {
                // Puts record n after those folded so far: 0.5 x P - 0.25 followed by 0.8 x P
                // gives a = 0.4 and b = -0.2. The order of spans is thus the order of applying.
                a = double(lines[n].a) * a;
                b = double(lines[n].a) * b + double(lines[n].b);
                any = true;
            }
        }
        if (!any)
            continue;
        active.clear();
        for (size_t n = 0; volume && n < spans.size(); ++n)
            if (spans[n].from <= from && spans[n].to >= to)
                active.push_back(spans[n].r);
        MovePrices(bars, from, to, a, b);
        if (volume)
            for (int i = from; i < to; ++i)
                for (const CapitalChangeRecord* r : active)
                    AdjustBar(bars[i], *r, forward, false, true);
    }
}

// True when the dates of bars [from, to] never fall.
bool DatesRise(const KLineBar* bars, int from, int to)
{
    for (int k = from + 1; k <= to; ++k)
        if (bars[k].date < bars[k - 1].date)
            return false;
    return true;
}

} // namespace

// The same step as LinearOf for a single price, but with one division at the end, so the last
// digit may differ.
float AdjustPrice(float p, const CapitalChangeRecord& r, bool forward)
{
    if (r.category == 11) {
        if (r.value3 <= 1.0f)
            return p;
        return forward ? p / r.value3 : p * r.value3;
    }
    if (r.category != 1)
        return p;
    const float ratio = 10.0f + r.value3 + r.value4;
    if (forward)
        return ratio > 0 ? (10.0f * p - r.value1 + r.value4 * r.value2) / ratio : p;
    return (ratio * p + r.value1 - r.value4 * r.value2) / 10.0f;
}

// The folder is joined to file names as it stands, so it must end with its separator.
CBaseInfoStore::CBaseInfoStore(std::string userFolder) : m_userFolder(std::move(userFolder)) {}

int CBaseInfoStore::LoadCapitalChanges()
{
    // Only a table with records counts as loaded: after a failure or an empty file the next call
    // reads again.
    if (!m_records.empty())
        return int(m_records.size());
    std::string bytes;
    if (!plat::ReadWholeFile(m_userFolder + "hq_cache\\gbbq", bytes) || bytes.size() < 4)
        return -1;
    int32_t n;
    std::memcpy(&n, bytes.data(), 4);
    // The length must fit the count exactly; the product is taken in 64 bits so that a large count
    // cannot wrap.
    if (n < 0 || bytes.size() != 4 + kCapitalRecordSize * uint64_t(n))
        return -1;
    std::vector<CapitalChangeRecord> recs;
    try {
        recs.resize(size_t(n));
    } catch (...) {
        AskUser(nullptr, "内存申请错", MB_OK);
        return -1;
    }
    const std::string& key = HistoryConfig().capitalKey;
    // The key is set on a copy, so m_boxes stays as it was for the next load. Blowfish takes at
    // most 56 key bytes.
    CBlowfish bf = m_boxes;
    bf.SetKey(key.data(), uint16_t(std::min<size_t>(key.size(), 56)));
    const float hk = HistoryConfig().hongkongRate;
    const float usd = HistoryConfig().dollarRate;
    for (int i = 0; i < n; ++i) {
        uint8_t raw[kCapitalRecordSize];
        std::memcpy(raw, bytes.data() + 4 + size_t(i) * kCapitalRecordSize, sizeof raw);
        // 24 bytes are three Blowfish blocks; the rest of the record is used as it stands in the
        // file.
        bf.DecryptBuffer(raw, 24);
        raw[7] = 0;
        CapitalChangeRecord& r = recs[size_t(i)];
        std::memcpy(&r, raw, sizeof r);
        // For kinds 7 and 17 value1 is divided by the Hong Kong or dollar rate, if that is above
        // zero. This happens once at loading, so a rate changed later does not reach records
        // already held.
        if (r.category == 1 && r.value1 > 0.0001f) {
            const int kind = GetStockKind(r.market, CodeText(r.code, sizeof r.code).c_str());
            if (kind == 7 && hk > 0)
                r.value1 /= hk;
            else if (kind == 17 && usd > 0)
                r.value1 /= usd;
        }
    }
    m_records = std::move(recs);
    m_byCode.clear();
    // The index holds positions in file order. A record whose code is longer than seven characters
    // gets no entry, so RecordsOf misses it while GetTodayCapitalChanges still sees it.
    for (size_t i = 0; i < m_records.size(); ++i) {
        uint64_t k = 0;
        if (PackedSecurityKey(m_records[i].market, m_records[i].code, sizeof m_records[i].code, &k))
            m_byCode[k].push_back(static_cast<uint32_t>(i));
    }
    return n;
}

// Finds a security's records through the index, in file order; several methods below rely on that
// being date order. The pointers lead into m_records and belong to the store. A null record, a
// failed load or an unknown code gives an empty list.
std::vector<const CapitalChangeRecord*> CBaseInfoStore::RecordsOf(const StockRecord* record)
{
    std::vector<const CapitalChangeRecord*> out;
    if (!record || LoadCapitalChanges() <= 0)
        return out;
    uint64_t k = 0;
    if (!PackedSecurityKey(record->market, record->code, sizeof record->code, &k))
        return out;
    const auto it = m_byCode.find(k);
    if (it == m_byCode.end())
        return out;
    for (uint32_t i : it->second)
        if (m_records[i].date > 9)
            out.push_back(&m_records[i]);
    return out;
}

int CBaseInfoStore::GetCapitalChanges(const StockRecord* record, CapitalChangeRecord* out, int n, int exRightsOnly)
{
    if (!out || n <= 0)
        return 0;
    int copied = 0;
    for (const CapitalChangeRecord* r : RecordsOf(record)) {
        if (copied >= n)
            break;
        // Keeps category 1 and those from 11 up; the limit n counts only records that pass.
        if (exRightsOnly && !(r->category == 1 || r->category >= 11))
            continue;
        out[copied++] = *r;
    }
    return copied;
}

int CBaseInfoStore::GetTodayCapitalChanges(CapitalChangeRecord* out, int n)
{
    if (!out || n <= 0 || LoadCapitalChanges() <= 0)
        return 0;
    int copied = 0;
    const int32_t dataDate = TableState().dataDate;
    for (const CapitalChangeRecord& r : m_records) {
        if (copied >= n)
            break;
        // Covers all securities, and takes later dates as well as the data date itself.
        if (r.date >= dataDate)
            out[copied++] = r;
    }
    return copied;
}

// Gives the shares in force on each of the dates, which must rise. The defaults are overwritten by
// the first usable record's earlier values, then each record writes its later values from its date
// to the end. For dates 0603, 0604 and 0605, a record of 0604 going from 500 to 800 gives 500,
// 800, 800. Without records the defaults stay and count is still returned.
int CBaseInfoStore::GetCapitalSeries(const StockRecord* record, const int32_t* dates, float* tradable, float* total,
                                     int count, float defTradable, float defTotal)
{
    if (!dates || count < 1)
        return 0;
    auto put = [&](int i, float t, float z) {
        if (tradable)
            tradable[i] = t;
        if (total)
            total[i] = z;
    };
    for (int i = 0; i < count; ++i)
        put(i, defTradable, defTotal);
    // Changes before the first date are left out; what they led to is read from the next record's
    // earlier values, or from the defaults if there is none.
    std::vector<const CapitalChangeRecord*> recs;
    for (const CapitalChangeRecord* r : RecordsOf(record))
        if (r->date >= dates[0])
            recs.push_back(r);
    const CapitalChangeRecord* start = nullptr;
    for (const CapitalChangeRecord* r : recs)
        if (r->value1 > 1 && IsShareStructure(r->category)) {
            start = r;
            break;
        }
    if (start && start->value1 != -1 && start->value2 != -1)
        for (int i = 0; i < count; ++i)
            put(i, start->value1, start->value2);
    float curT = start ? start->value1 : defTradable;
    float curZ = start ? start->value2 : defTotal;
    for (const CapitalChangeRecord* r : recs) {
        if (!IsShareStructure(r->category) || r->value3 <= 0.0001f)
            continue;
        curT = r->value3;
        curZ = r->value4;
        if (curT < 0 || curZ < 0 || dates[count - 1] < r->date)
            continue;
        int i = 0;
        // Stops at the first date on or after the change, so the day itself already has the new
        // shares.
        while (i < count && dates[i] < r->date)
            ++i;
        for (; i < count; ++i)
            put(i, curT, curZ);
    }
    return count;
}

int CBaseInfoStore::GetTradableSharesAtBars(const StockRecord* record, const KLineBar* bars, float* tradable,
                                            int count, float defTradable)
{
    if (!bars || !tradable || count < 1)
        return 0;
    std::vector<int32_t> dates(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        dates[size_t(i)] = bars[i].date;
    return GetCapitalSeries(record, dates.data(), tradable, nullptr, count, defTradable, 0);
}

// Stops at the first structure record after the date, so the records must be in date order. One of
// 20240610 going from 500 to 800 gives 500 for 20240609 and 800 for 20240610. Without such records
// the defaults come out, and the result is still 1.
int CBaseInfoStore::GetCapitalAtDate(const StockRecord* record, int32_t date, float* tradable, float* total,
                                     float defTradable, float defTotal)
{
    float t = defTradable, z = defTotal;
    for (const CapitalChangeRecord* r : RecordsOf(record)) {
        if (!IsShareStructure(r->category))
            continue;
        if (date < r->date) {
            t = r->value1;
            z = r->value2;
            break;
        }
        t = r->value3;
        z = r->value4;
    }
    if (tradable)
        *tradable = t;
    if (total)
        *total = z;
    return 1;
}

bool CBaseInfoStore::LoadRelations()
{
    if (m_relLoaded)
        return !m_relations.empty();
    // Set before reading, so a missing or bad file is tried once and not on each query.
    m_relLoaded = true;
    std::string b;
    if (!plat::ReadWholeFile(m_userFolder + "hq_cache\\relation.dat", b) || b.size() < 2)
        return false;
    int16_t g;
    std::memcpy(&g, b.data(), 2);
    // The file is a count, that many group sizes, then the entries back to back: with sizes 3 and
    // 2 the five entries start at byte 6.
    if (g <= 0 || b.size() < 2 + 2 * size_t(g))
        return false;
    std::vector<int16_t> groups(static_cast<size_t>(g));
    std::memcpy(groups.data(), b.data() + 2, 2 * size_t(g));
    int64_t n = 0;
    for (int16_t c : groups) {
        // A negative size would throw off the running offsets that GetRelatedStocks builds from
        // these sizes.
        if (c < 0)
            return false;
        n += c;
    }
    const size_t base = 2 + 2 * size_t(g);
    if (n <= 0 || b.size() < base + sizeof(RelatedStockEntry) * size_t(n))
        return false;
    m_relations.resize(size_t(n));
    std::memcpy(m_relations.data(), b.data() + base, sizeof(RelatedStockEntry) * size_t(n));
    for (RelatedStockEntry& e : m_relations) {
        e.code[10] = 0;
        CleanCode(e.code, 11);
    }
    m_groups = std::move(groups);
    return true;
}

// Copies each group that holds the security, whole and including the security itself. The groups
// carry no offsets, so their sizes are added up to find where each begins.
int CBaseInfoStore::GetRelatedStocks(const StockRecord* record, RelatedStockEntry* out, int maxEntries)
{
    if (!record || !out || maxEntries <= 0 || !LoadRelations())
        return 0;
    const std::string code = CodeText(record->code, sizeof record->code);
    int copied = 0;
    size_t at = 0;
    for (int16_t size : m_groups) {
        const size_t begin = at;
        at += size_t(size);
        for (size_t i = begin; i < at; ++i) {
            const RelatedStockEntry& e = m_relations[i];
            // Entries of markets 0 and 1 must match the market too; for other values the code
            // alone decides.
            const bool marketOk = (e.market != 0 && e.market != 1) || e.market == record->market;
            if (marketOk && CodeText(e.code, sizeof e.code) == code) {
                // A group is not split: the first one that does not fit ends the search, and what
                // was copied before it stands.
                if (copied + size > maxEntries)
                    return copied;
                std::memcpy(out + copied, &m_relations[begin], sizeof(RelatedStockEntry) * size_t(size));
                copied += size;
                break;
            }
        }
    }
    return copied;
}

bool CBaseInfoStore::LoadProfiles()
{
    if (m_profLoaded)
        return !m_profiles.empty();
    m_profLoaded = true;
    std::string b;
    // The file is a bare array with no header, so its length must be a whole number of entries.
    if (!plat::ReadWholeFile(m_userFolder + "hq_cache\\profile.dat", b) || b.empty() ||
        b.size() % sizeof(ProfileEntry))
        return false;
    m_profiles.resize(b.size() / sizeof(ProfileEntry));
    std::memcpy(m_profiles.data(), b.data(), b.size());
    for (ProfileEntry& e : m_profiles) {
        e.code[6] = 0;
        CleanCode(e.code, 7);
        e.data[16 - 8] = 0;
        e.data[63 - 8] = 0;
    }
    return true;
}

// Lends the store's own table, which the caller must not free. A failed load returns -1 and sets
// the pointer to null.
int CBaseInfoStore::GetProfileTable(const ProfileEntry** out)
{
    if (!LoadProfiles()) {
        if (out)
            *out = nullptr;
        return -1;
    }
    if (out)
        *out = m_profiles.data();
    return int(m_profiles.size());
}

int CBaseInfoStore::GetStockProfile(const StockRecord* record, ProfileEntry* out, int n)
{
    if (!record || !out || n <= 0 || !LoadProfiles())
        return 0;
    const std::string code = CodeText(record->code, sizeof record->code);
    int copied = 0;
    for (const ProfileEntry& e : m_profiles)
        if (copied < n && e.market == record->market && CodeText(e.code, sizeof e.code) == code)
            out[copied++] = e;
    return copied;
}

bool CBaseInfoStore::LoadGrades()
{
    if (m_gradeLoaded)
        return !m_grades.empty();
    m_gradeLoaded = true;
    std::string b;
    if (!plat::ReadWholeFile(m_userFolder + "hq_cache\\stockgrade.dat", b) || b.empty() ||
        b.size() % sizeof(GradeEntry))
        return false;
    m_grades.resize(b.size() / sizeof(GradeEntry));
    std::memcpy(m_grades.data(), b.data(), b.size());
    for (GradeEntry& e : m_grades) {
        e.code[6] = 0;
        reinterpret_cast<uint8_t*>(&e)[39] = 0;
    }
    return true;
}

// Tells three cases apart: 0 with grades switched off, -1 when the file gave none, otherwise the
// count. The pointer is null in the first two.
int CBaseInfoStore::GetGradeTable(const GradeEntry** out)
{
    if (out)
        *out = nullptr;
    if (!HistoryConfig().gpGrade)
        return 0;
    if (!LoadGrades())
        return -1;
    if (out)
        *out = m_grades.data();
    return int(m_grades.size());
}

int CBaseInfoStore::GetStockGrades(const char* code, GradeEntry* out, int n)
{
    if (!code || !out || n <= 0 || !HistoryConfig().gpGrade || !LoadGrades())
        return 0;
    const int32_t trading = TableState().tradingDate;
    int copied = 0;
    for (const GradeEntry& e : m_grades) {
        if (copied >= n)
            break;
        // Takes month and day out of the number: 20240315 gives 3 and 15. Entries with either out
        // of range, or dated after the trading date, are passed over; the market plays no part in
        // the match.
        const int m = e.date / 100 % 100, d = e.date % 100;
        if (CodeText(e.code, sizeof e.code) == code && m >= 1 && m <= 12 && d >= 1 && d <= 31 &&
            e.date > 20060101 && e.date <= trading)
            out[copied++] = e;
    }
    return copied;
}

// Picks the records that move prices, categories 1 and 11. With tqType 3 the adjustment is
// anchored at tqStart: forward uses records up to that day, backward those from it on, so one
// dated on the day itself counts in both.
std::vector<const CapitalChangeRecord*> CBaseInfoStore::AdjustRecordsOf(const StockRecord* record, int mode)
{
    std::vector<const CapitalChangeRecord*> out;
    const HistorySettings& s = HistoryConfig();
    for (const CapitalChangeRecord* r : RecordsOf(record)) {
        if (r->category != 1 && r->category != 11)
            continue;
        if (s.tqType == 3 && IsForwardAdjust(mode) && r->date > s.tqStart)
            continue;
        if (s.tqType == 3 && IsBackwardAdjust(mode) && r->date < s.tqStart)
            continue;
        out.push_back(r);
    }
    return out;
}

// Matches bars by month and day alone, so the year comes from yearOffset: in 2025 an offset of 1
// takes the records of 2024. first and last limit where a record's bar is looked for, not which
// bars are moved.
void CBaseInfoStore::AdjustMinuteBars(const StockRecord* record, KLineBar* bars, int first, int last, int count,
                                      int mode, int yearOffset)
{
    if (!bars || count <= 0 || (!IsForwardAdjust(mode) && !IsBackwardAdjust(mode)))
        return;
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (first > last)
        return;
    SYSTEMTIME now {};
    GetLocalClock(&now);
    const int32_t today = now.wYear * 10000 + now.wMonth * 100 + now.wDay;
    const int year = now.wYear - yearOffset;
    std::vector<const CapitalChangeRecord*> recs;
    for (const CapitalChangeRecord* r : AdjustRecordsOf(record, mode)) {
        const int32_t diff = today - r->date;
        if (r->date / 10000 == year && diff >= yearOffset * 10000 - 8870 && diff <= yearOffset * 10000 + 1130)
            recs.push_back(r);
    }
    // The bar of the record's own day, or the first one after a gap: for 0615 between bars of 0614
    // and 0617 it is the bar of 0617.
    auto match = [&](const CapitalChangeRecord* r) {
        const int md = r->date % 10000;
        for (int k = first; k <= last; ++k) {
            if (bars[k].MonthDay() == md)
                return k;
            if (k > 0 && md > bars[k - 1].MonthDay() && md < bars[k].MonthDay())
                return k;
        }
        return -1;
    };
    const bool forward = IsForwardAdjust(mode);
    if (forward) {
        for (const CapitalChangeRecord* r : recs) {
            const int k = match(r);
            // No match counts as bar 0, which makes the range empty and moves nothing.
            AdjustRange(bars, 0, std::max(k, 0), *r, true);
        }
    } else {
        // Undone in reverse order: a price after two changes must first lose the later one.
        for (auto it = recs.rbegin(); it != recs.rend(); ++it) {
            const int k = match(*it);
            if (k >= 0)
                AdjustRange(bars, k, count, **it, false);
        }
    }
}

namespace {

// A bar at or after k that may be the first of [k, last] dated on or after
// date: every bar skipped is dated before it.
int SkipBarsBeforeScalar(const KLineBar* bars, int k, int last, int32_t date)
{
    // Stops before the block that holds a late enough bar, or when fewer than eight are left; the
    // caller finishes one by one.
    for (; k + 8 <= last + 1; k += 8) {
        const KLineBar* p = bars + k;
        const int32_t a = std::max(std::max(p[0].date, p[1].date), std::max(p[2].date, p[3].date));
        const int32_t b = std::max(std::max(p[4].date, p[5].date), std::max(p[6].date, p[7].date));
        if (std::max(a, b) >= date)
            break;
    }
    return k;
}

#if defined(__x86_64__)
// Sixteen bars at a time: the lane-wise maximum of their eight registers
// holds the latest date of the even bars in lane 0 and of the odd in lane 8.
__attribute__((target("avx512f"))) int SkipBarsBeforeAvx512(const KLineBar* bars, int k, int last, int32_t date)
{
    // The routine takes each date from its place in the registers, so a change to KLineBar's size
    // or date position must stop the build.
    static_assert(sizeof(KLineBar) == 32 && offsetof(KLineBar, date) == 0);
    const __m512i vdate = _mm512_set1_epi32(date);
    for (; k + 16 <= last + 1; k += 16) {
        const auto* p = reinterpret_cast<const __m512i*>(bars + k);
        const __m512i a = _mm512_max_epi32(_mm512_loadu_si512(p), _mm512_loadu_si512(p + 1));
        const __m512i b = _mm512_max_epi32(_mm512_loadu_si512(p + 2), _mm512_loadu_si512(p + 3));
        const __m512i c = _mm512_max_epi32(_mm512_loadu_si512(p + 4), _mm512_loadu_si512(p + 5));
        const __m512i d = _mm512_max_epi32(_mm512_loadu_si512(p + 6), _mm512_loadu_si512(p + 7));
        const __m512i latest = _mm512_max_epi32(_mm512_max_epi32(a, b), _mm512_max_epi32(c, d));
        // Bits 0 and 8 pick the two date lanes; the other lanes hold maxima of the remaining
        // fields' bits and mean nothing here.
        if (_mm512_mask_cmpge_epi32_mask(0x0101, latest, vdate))
            break;
    }
    return k;
}
#endif

// The two routines may stop at different bars, going by 8 or by 16, yet the caller's loop from
// there reaches the same first bar.
int SkipBarsBefore(const KLineBar* bars, int k, int last, int32_t date)
{
#if defined(__x86_64__)
    static const bool avx512 = QOR_CPU_SUPPORTS("avx512f");
    if (avx512)
        return SkipBarsBeforeAvx512(bars, k, last, date);
#endif
    return SkipBarsBeforeScalar(bars, k, last, date);
}

// Prices of one bar to a x P + b, each step in double and rounded to float
// once (MovePricesScalar's steps).
struct BarMover {
    double a = 1, b = 0;
    void Set(double na, double nb)
    {
        a = na;
        b = nb;
    }
    void Move(KLineBar& k) const
    {
        k.open = float(a * k.open + b);
        k.high = float(a * k.high + b);
        k.low = float(a * k.low + b);
        k.close = float(a * k.close + b);
    }
};

#if defined(__x86_64__)
// The same four steps in one register (this target has no fused
// multiply-add, so the multiply and the add stay two roundings).
struct BarMoverAvx2 {
    __m256d a, b;
    __attribute__((target("avx2"))) BarMoverAvx2() : a(_mm256_set1_pd(1)), b(_mm256_setzero_pd()) {}
    __attribute__((target("avx2"))) void Set(double na, double nb)
    {
        a = _mm256_set1_pd(na);
        b = _mm256_set1_pd(nb);
    }
    __attribute__((target("avx2"))) void Move(KLineBar& k) const
    {
        // Needs open, high, low and close side by side in KLineBar, since one load and one store
        // cover all four.
        float* const p = reinterpret_cast<float*>(reinterpret_cast<char*>(&k) + offsetof(KLineBar, open));
        const __m256d v = _mm256_cvtps_pd(_mm_loadu_ps(p));
        _mm_storeu_ps(p, _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(v, a), b)));
    }
};
#endif

// Backward without volume steps, in one walk: the scan that finds the bar
// each record starts at (the first on or after its date, records by date)
// moves every bar it passes by the records started so far, composed newest
// first as AdjustSpans composes them, so the bars are read and written once.
// orderByDate: indexes into recs, by date (stable).
template <class Mover>
__attribute__((always_inline)) inline void WalkBackward(KLineBar* bars, int first, int last, int count,
                                                        const std::vector<const CapitalChangeRecord*>& recs,
                                                        const std::vector<size_t>& orderByDate, Mover& mover)
{
    std::vector<Linear> lines(recs.size());
    for (size_t i = 0; i < recs.size(); ++i)
        lines[i] = LinearOf(*recs[i], false);
    std::vector<char> started(recs.size(), 0);
    // A change older than the first bar has no earlier level among the bars to return to, so it is
    // passed over below.
    const int32_t oldest = bars[0].date;
    size_t next = 0;
    auto dueDate = [&]() -> int64_t {
        // With no records left the due date is above any 32-bit date, so no bar reaches it.
        return next < orderByDate.size() ? int64_t(recs[orderByDate[next]]->date) : INT64_MAX;
    };
    int64_t due = dueDate();
    bool any = false;
    int k = first;
    while (k <= last) {
        // Four bars dated before the next record's date: none starts one.
        if (last - k >= 3) {
            const int32_t latest = std::max(std::max(bars[k].date, bars[k + 1].date),
                                            std::max(bars[k + 2].date, bars[k + 3].date));
            if (latest < due) {
                if (any)
                    for (int i = 0; i < 4; ++i)
                        mover.Move(bars[k + i]);
                k += 4;
                continue;
            }
        }
        if (bars[k].date >= due) {
            bool more = false;
            // Several records can start at one bar, such as two whose dates both fall in the gap
            // before it.
            do {
                const size_t i = orderByDate[next];
                if (recs[i]->date >= oldest) {
                    started[i] = 1;
                    more = true;
                }
                ++next;
                due = dueDate();
            } while (bars[k].date >= due);
            if (more) {
                double a = 1, b = 0;
                // The fold is rebuilt from the last record down, because the newest change must be
                // undone first. With 1.25 x P for the newer and 2 x P + 0.5 for the older, a is
                // 2.5 and b is 0.5, so 8 becomes 20.5.
                for (size_t i = recs.size(); i-- > 0;) {
                    if (started[i]) {
                        a = double(lines[i].a) * a;
                        b = double(lines[i].a) * b + double(lines[i].b);
                    }
                }
                mover.Set(a, b);
                any = true;
            }
        }
        if (any)
            mover.Move(bars[k]);
        ++k;
    }
    // No record starts past last, but the effect of those started goes on to the end of the array.
    if (any)
        for (; k < count; ++k)
            mover.Move(bars[k]);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void WalkBackwardAvx2(KLineBar* bars, int first, int last, int count,
                                                      const std::vector<const CapitalChangeRecord*>& recs,
                                                      const std::vector<size_t>& orderByDate)
{
    // WalkBackward is forced inline, so here it is compiled for AVX2 along with this mover; as a
    // separate function for the plain target it could not take in Move.
    BarMoverAvx2 mover;
    WalkBackward(bars, first, last, count, recs, orderByDate, mover);
}
#endif

void WalkBackwardBest(KLineBar* bars, int first, int last, int count,
                      const std::vector<const CapitalChangeRecord*>& recs, const std::vector<size_t>& orderByDate)
{
#if defined(__x86_64__)
    static const bool avx2 = QOR_CPU_SUPPORTS("avx2");
    if (avx2) {
        WalkBackwardAvx2(bars, first, last, count, recs, orderByDate);
        return;
    }
#endif
    BarMover mover;
    WalkBackward(bars, first, last, count, recs, orderByDate, mover);
}

// Day bars: each record moves a run of bars whole, so all of them fold into
// one pass. Forward: the bars before the first one on or after the record's
// date, records in their order; backward: that bar and all after it, the
// newest record first.
void AdjustDaySpans(KLineBar* bars, int first, int last, int count,
                    const std::vector<const CapitalChangeRecord*>& recs, bool forward)
{
    std::vector<Span> spans;
    spans.reserve(recs.size());
    if (forward) {
        // Starts one bar before first because that bar's date is compared as well. Sorted dates
        // allow a binary search; otherwise a scan looks for the first step across the date.
        const bool rising = DatesRise(bars, std::max(first - 1, 0), last);
        for (const CapitalChangeRecord* r : recs) {
            int j = -1;
            if (rising) {
                const int32_t date = r->date;  // a copy: the record is packed
                const int at = int(std::lower_bound(bars + first, bars + last + 1, date,
                                                    [](const KLineBar& b, int32_t d) { return b.date < d; }) -
                                   bars);
                // With bars 0603, 0604 and 0606 a record of 0605 gives 2, so bars 0 and 1 move. At
                // first itself the bar before must be older; without one, only a bar of the very
                // day counts, since a record older than the data moves nothing.
                if (at > first && at <= last)
                    j = at;
                else if (at == first && first <= last &&
                         (first > 0 ? bars[first - 1].date < r->date : bars[0].date == r->date))
                    j = first;
            } else {
                if (bars[first].date >= r->date &&
                    (first > 0 ? bars[first - 1].date < r->date : bars[0].date == r->date))
                    j = first;
                for (int k = std::max(first, 1); j < 0 && k <= last; ++k)
                    if (bars[k - 1].date < r->date && bars[k].date >= r->date)
                        j = k;
            }
            if (j > 0)
                spans.push_back({0, j, r});
        }
        AdjustSpans(bars, count, spans, true);
        return;
    }
    // The first bar on or after a date moves on with the date, so one walk
    // over the records by date finds them all.
    if (!HistoryConfig().volTq) {
        if (recs.empty())
            return;
        std::vector<size_t> order(recs.size());
        // Indexes are sorted, not records, as the fold still needs the order of recs; the stable
        // sort keeps same-day records in that order.
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return recs[x]->date < recs[y]->date; });
        WalkBackwardBest(bars, first, last, count, recs, order);
        return;
    }
    std::vector<const CapitalChangeRecord*> byDate(recs.begin(), recs.end());
    std::stable_sort(byDate.begin(), byDate.end(),
                     [](const CapitalChangeRecord* a, const CapitalChangeRecord* b) { return a->date < b->date; });
    std::vector<int> startOf(recs.size(), -1);
    // Not reset between records: with their dates rising, the next start cannot lie earlier.
    int k = first;
    for (const CapitalChangeRecord* r : byDate) {
        const int32_t date = r->date; // a copy: the record is packed
        k = SkipBarsBefore(bars, k, last, date);
        while (k <= last && bars[k].date < date)
            ++k;
        // Starts are filed under the record's place in recs, so the loop below can hand them over
        // last record first.
        if (k <= last && r->date >= bars[0].date)
            startOf[size_t(std::find(recs.begin(), recs.end(), r) - recs.begin())] = k;
    }
    for (size_t i = recs.size(); i-- > 0;)
        if (startOf[i] >= 0)
            spans.push_back({startOf[i], count, recs[i]});
    AdjustSpans(bars, count, spans, false);
}

} // namespace

// Day bars are moved whole in one pass. A bar of another period can hold days from both sides of a
// change, so no single step fits it; it is mostly estimated from its neighbours. first and last
// limit the search for the record's bar, not the bars that are moved.
void CBaseInfoStore::AdjustDayBars(const StockRecord* record, KLineBar* bars, int first, int last, int count,
                                   int mode, int period)
{
    if (!bars || count <= 0 || (!IsForwardAdjust(mode) && !IsBackwardAdjust(mode)))
        return;
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (first > last)
        return;
    const bool periodBars = period != PERIOD_DAY;
    const std::vector<const CapitalChangeRecord*> recs = AdjustRecordsOf(record, mode);
    if (!periodBars) {
        AdjustDaySpans(bars, first, last, count, recs, IsForwardAdjust(mode));
        return;
    }
    if (IsForwardAdjust(mode)) {
        for (const CapitalChangeRecord* r : recs) {
            int j = -1;
            if (bars[first].date >= r->date && (first > 0 ? bars[first - 1].date < r->date : bars[0].date == r->date))
                j = first;
            for (int k = std::max(first, 1); j < 0 && k <= last; ++k)
                if (bars[k - 1].date < r->date && bars[k].date >= r->date)
                    j = k;
            if (j < 0)
                continue;
            // The bars before must be at the new level first, as bars[j - 1] goes into the
            // estimate below.
            AdjustRange(bars, 0, j, *r, true);
            if (!periodBars)
                continue;
            KLineBar& b = bars[j];
            // Without a bar before, the bar's own values brought to the new
            // level stand in for it.
            KLineBar prev = b;
            if (j > 0)
                prev = bars[j - 1];
            else
                AdjustWhole(prev, *r, true);
            if (j < count - 1) {
                const KLineBar& next = bars[j + 1];
                // Weighted towards the later bar: opens of 10 and 11 give 10.618. The close is
                // kept, being already at the new level, and it bounds the high and low.
                b.open = 0.382f * prev.open + 0.618f * next.open;
                b.high = std::max(0.382f * prev.high + 0.618f * next.high, b.close);
                b.low = std::min(0.382f * prev.low + 0.618f * next.low, b.close);
            } else {
                // The last bar has no successor, so open and high are moved by the record and
                // checked: a result more than a tenth under the previous close brings the old
                // values back.
                const float oldOpen = b.open, oldHigh = b.high;
                b.open = AdjustPrice(b.open, *r, true);
                b.high = AdjustPrice(b.high, *r, true);
                if (0.9f * prev.close > b.high)
                    b.high = oldHigh;
                // A high under the close is mirrored above it: high 9.8 and close 10 give 10.2.
                // The low is treated likewise against the open below.
                if (b.high < b.close)
                    b.high = 2 * b.close - b.high;
                if (0.9f * prev.close > b.open) {
                    b.open = oldOpen;
                    b.high = oldHigh;
                }
                if (b.open < b.low)
                    b.low = 2 * b.open - b.low;
            }
        }
        return;
    }
    // Last record first, as each must be undone from the level the later ones leave.
    for (auto it = recs.rbegin(); it != recs.rend(); ++it) {
        const CapitalChangeRecord& r = **it;
        if (r.date < bars[0].date)
            continue;
        int m = -1;
        for (int k = first; k <= last; ++k)
            if (bars[k].date >= r.date) {
                m = k;
                break;
            }
        if (m < 0)
            continue;
        AdjustRange(bars, m + 1, count, r, false);
        KLineBar& b = bars[m];
        // The last bar has no later neighbour to estimate from, so its prices move whole and its
        // volume stays.
        if (!periodBars || m == count - 1) {
            AdjustBar(b, r, false, true, !periodBars);
            continue;
        }
        const KLineBar prev = m > 0 ? bars[m - 1] : b;
        const KLineBar& next = bars[m + 1];
        // The later neighbour is already at the old level here. Unlike forward, the close is
        // estimated too, as it lies after the change, and it must be set before high and low are
        // held against it.
        b.open = 0.382f * prev.open + 0.618f * next.open;
        b.close = 0.382f * prev.close + 0.618f * next.close;
        b.high = std::max(0.382f * prev.high + 0.618f * next.high, b.close);
        b.low = std::min(0.382f * prev.low + 0.618f * next.low, b.close);
    }
}

namespace {
class UserFolderBaseInfo final : public BaseInfoSources {
public:
    std::unique_ptr<IBaseInfoSource> Open(CStockDataStore& store) override
    {
        return std::make_unique<CBaseInfoStore>(store.UserFolder());
    }
};
} // namespace

BaseInfoSources& BaseInfoFiles()
{
    static UserFolderBaseInfo files;
    return files;
}

CBaseInfoStore* GetBaseInfoStore(CStockDataStore* store)
{
    // Null also when the store's source is of another kind.
    return store ? dynamic_cast<CBaseInfoStore*>(store->BaseInfo()) : nullptr;
}
