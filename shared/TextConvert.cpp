#include "shared/TextConvert.h"

#include "platform/base/CpuFeatures.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

char g_buffer[kConvertBufferSize];
char16_t g_scratch[kConvertScratchUnits];
std::atomic<bool> g_clearBuffer{false};

constexpr int kTrailBase = 0x40;
constexpr int kTrailCount = 0x100 - kTrailBase;

// One entry per GBK character: its final Big5 bytes (or "?"), how many bytes
// they take and how many source bytes the character used.
constexpr uint32_t Entry(unsigned b0, unsigned b1, unsigned outLen, unsigned used)
{
    return b0 | (b1 << 8) | (outLen << 16) | (used << 24);
}

struct GbkToBig5Table
{
    uint32_t single[256];
    uint32_t pair[(0xFE - 0x81 + 1) * kTrailCount];
    // Two source bytes (first byte in the low half) -> the two Big5 bytes of
    // the same width, in the same order; 0 where the width changes or the
    // character is broken. Drives the block path.
    uint16_t sameWidth[65536];
};

// GBK character -> traditional form -> Big5, computed once for every code so
// that a conversion is one table look-up per character.
uint32_t MapCode(const unsigned char* code, int n)
{
    const uint32_t unknown = Entry('?', 0, 1, static_cast<unsigned>(n));
    char16_t u = 0;
    if (MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(code), n, &u, 1) != 1)
        return unknown;
    const char16_t t = plat::ToTraditional(u);
    char out[2];
    BOOL usedDefault = FALSE;
    const int len = WideCharToMultiByte(CP_BIG5, 0, &t, 1, out, 2, "?", &usedDefault);
    if (len < 1 || usedDefault)
        return unknown;
    const auto* o = reinterpret_cast<const unsigned char*>(out);
    return Entry(o[0], len == 2 ? o[1] : 0, static_cast<unsigned>(len), static_cast<unsigned>(n));
}

const GbkToBig5Table& Table()
{
    static const GbkToBig5Table* table = [] {
        auto* t = new GbkToBig5Table{};
        for (unsigned b = 0; b < 0x80; ++b)
            t->single[b] = Entry(b, 0, 1, 1);
        for (unsigned b = 0x80; b <= 0xFF; ++b) {
            const unsigned char c = static_cast<unsigned char>(b);
            // A lead byte without a proper trail is a broken character.
            t->single[b] = plat::IsLeadByte(CP_GBK, c) ? Entry('?', 0, 1, 1) : MapCode(&c, 1);
        }
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = kTrailBase; trail <= 0xFF; ++trail) {
                const bool validTrail = trail != 0x7F && trail != 0xFF;
                const unsigned char code[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
                const uint32_t e = validTrail ? MapCode(code, 2) : Entry('?', 0, 1, 1);
                t->pair[(lead - 0x81) * kTrailCount + (trail - kTrailBase)] = e;
                if (((e >> 16) & 0xFF) == 2 && (e >> 24) == 2)
                    t->sameWidth[lead | trail << 8] = static_cast<uint16_t>(e & 0xFFFF);
            }
        }
        return t;
    }();
    return *table;
}

// Converts one character; false when its bytes do not fit before end.
inline bool Step(const GbkToBig5Table& t, const unsigned char*& s, const unsigned char* e, char*& o, char* end)
{
    const unsigned b = *s;
    if (b < 0x80) {
        if (o >= end)
            return false;
        *o++ = static_cast<char>(b);
        ++s;
        return true;
    }
    uint32_t entry;
    if (b >= 0x81 && b <= 0xFE && e - s >= 2 && s[1] >= kTrailBase)
        entry = t.pair[(b - 0x81) * kTrailCount + (s[1] - kTrailBase)];
    else
        entry = t.single[b];
    const unsigned outLen = (entry >> 16) & 0xFF;
    if (static_cast<size_t>(end - o) < outLen)
        return false;
    o[0] = static_cast<char>(entry & 0xFF);
    if (outLen == 2)
        o[1] = static_cast<char>((entry >> 8) & 0xFF);
    o += outLen;
    s += entry >> 24;
    return true;
}

#if defined(__x86_64__)
// Text that is ASCII and well-formed double-byte characters keeps every
// byte position, so a block of 64 source bytes is copied whole and only its
// double-byte characters are looked up. Finding them takes no branch per
// character: lead bytes come in runs, and within a run every second byte
// from the run's start is a lead.
struct BlockMasks
{
    uint64_t high;  // byte >= 0x80
    uint64_t lead;  // 0x81..0xFE
    uint64_t trail; // 0x40..0x7E, 0x80..0xFE
};

constexpr uint64_t kLastByte = 1ull << 63;

// Lead bytes of the double-byte characters among the lead-range bytes of a
// block that starts on a character boundary: lead-range bytes come in runs,
// and within a run every second byte from the run's start is a lead.
inline uint64_t LeadsOfRuns(uint64_t lead)
{
    constexpr uint64_t kEven = 0x5555555555555555ull;
    const uint64_t runStarts = lead & ~(lead << 1);
    // Adding a run's start bit clears the whole run: that marks the runs
    // that start on an even byte.
    const uint64_t evenRuns = lead & ~(lead + (runStarts & kEven));
    return (evenRuns & kEven) | (lead & ~evenRuns & ~kEven);
}

// Start bits of the double-byte characters of the block, or false when the
// block holds a byte that stands alone (euro sign, broken lead, 0xFF). *last
// tells that a character starts at byte 63 and is left to the next block.
inline bool PairStarts(const BlockMasks& k, uint64_t* pairs, int* last)
{
    const uint64_t leads = LeadsOfRuns(k.lead);
    *last = static_cast<int>(leads >> 63);
    *pairs = leads & (k.trail >> 1) & ~kLastByte;
    return (k.high & ~(*pairs | *pairs << 1) & (*last ? ~kLastByte : ~0ull)) == 0;
}

// Writes the Big5 bytes of every pair over the copied block; false when one
// of them changes width ("?" for a character Big5 lacks).
inline bool PlacePairs(const GbkToBig5Table& t, const unsigned char* s, char* o, uint64_t pairs)
{
    unsigned all = 0x80; // every Big5 first byte has bit 7; a 0 entry clears it
    for (uint64_t m = pairs; m; m &= m - 1) {
        const int p = __builtin_ctzll(m);
        uint16_t code;
        std::memcpy(&code, s + p, 2);
        const uint16_t big5 = t.sameWidth[code];
        all &= big5;
        std::memcpy(o + p, &big5, 2);
    }
    return all != 0;
}

// Returns the bytes done (63 when a character starts at byte 63), or 0 when
// the block needs the character-wise path.
inline int SameWidthBlockSse2(const GbkToBig5Table& t, const unsigned char* s, char* o)
{
    __m128i v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i));
    const __m128i any = _mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]));
    BlockMasks k{0, 0, 0};
    uint64_t pairs = 0;
    int last = 0;
    if (_mm_movemask_epi8(any) != 0) {
        // As signed bytes, leads 0x81..0xFE are -127..-2.
        const __m128i kMinus128 = _mm_set1_epi8(-128);
        const __m128i kMinus1 = _mm_set1_epi8(-1);
        const __m128i k3F = _mm_set1_epi8(0x3F);
        const __m128i k7F = _mm_set1_epi8(0x7F);
        for (int i = 0; i < 4; ++i) {
            const __m128i below = _mm_cmplt_epi8(v[i], kMinus1);
            const __m128i isLead = _mm_and_si128(_mm_cmpgt_epi8(v[i], kMinus128), below);
            const __m128i isTrail =
                _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi8(v[i], k3F), _mm_cmplt_epi8(v[i], k7F)), below);
            k.high |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(v[i]))) << (16 * i);
            k.lead |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(isLead))) << (16 * i);
            k.trail |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(isTrail))) << (16 * i);
        }
        if (!PairStarts(k, &pairs, &last))
            return 0;
    }
    for (int i = 0; i < 4; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * i), v[i]);
    if (pairs && !PlacePairs(t, s, o, pairs))
        return 0;
    return 64 - last;
}

__attribute__((target("avx2"))) inline void Avx2Masks(__m256i v, BlockMasks* k, int shift)
{
    const __m256i below = _mm256_cmpgt_epi8(_mm256_set1_epi8(-1), v); // -128..-2
    const __m256i isLead = _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(-128)), below);
    const __m256i isLowTrail = _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x3F)),
                                                _mm256_cmpgt_epi8(_mm256_set1_epi8(0x7F), v));
    k->high |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(v))) << shift;
    k->lead |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(isLead))) << shift;
    k->trail |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(isLowTrail, below))))
                << shift;
}

__attribute__((target("avx2,bmi,bmi2"))) inline int SameWidthBlockAvx2(const GbkToBig5Table& t,
                                                                        const unsigned char* s, char* o)
{
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
    uint64_t pairs = 0;
    int last = 0;
    if (_mm256_movemask_epi8(_mm256_or_si256(v0, v1)) != 0) {
        BlockMasks k{0, 0, 0};
        Avx2Masks(v0, &k, 0);
        Avx2Masks(v1, &k, 32);
        if (!PairStarts(k, &pairs, &last))
            return 0;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), v1);
    if (pairs && !PlacePairs(t, s, o, pairs))
        return 0;
    return 64 - last;
}

// A text of at most 63 bytes (a grid cell's) as one block, its length found
// in the same loads: 64 bytes are read from where the text starts when they
// lie in one page (the bytes past its end are never used, and a page is
// readable whole), and 64 bytes are written to o. 0 when the text is
// longer, crosses a page within those bytes or needs the character-wise
// path.
__attribute__((target("avx2,bmi,bmi2"), no_sanitize_address)) inline int ShortTextAvx2(const GbkToBig5Table& t,
                                                                                        char* o,
                                                                                        const unsigned char* s)
{
    if ((reinterpret_cast<uintptr_t>(s) & 4095) > 4096 - 64)
        return 0;
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
    const __m256i zero = _mm256_setzero_si256();
    const uint64_t nul = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, zero))) |
                         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v1, zero))))
                             << 32;
    if (!nul)
        return 0;
    const unsigned n = static_cast<unsigned>(__builtin_ctzll(nul));
    if (n == 0)
        return 0;
    const uint64_t live = (1ull << n) - 1;
    uint64_t pairs = 0;
    const uint64_t high = (static_cast<uint32_t>(_mm256_movemask_epi8(v0)) |
                           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(v1))) << 32) &
                          live;
    if (high) {
        // Every lead of a run pairs with the byte after it, whatever that
        // is: a pair that is no character, or one that changes width, has
        // no entry in the table, and the look-up sends the text to the
        // character-wise path (so does a lead byte that ends the text, with
        // the terminating zero for its trail).
        const __m256i kMinus1 = _mm256_set1_epi8(-1);
        const __m256i kMinus128 = _mm256_set1_epi8(-128);
        const __m256i lead0 = _mm256_and_si256(_mm256_cmpgt_epi8(v0, kMinus128), _mm256_cmpgt_epi8(kMinus1, v0));
        const __m256i lead1 = _mm256_and_si256(_mm256_cmpgt_epi8(v1, kMinus128), _mm256_cmpgt_epi8(kMinus1, v1));
        const uint64_t lead = (static_cast<uint32_t>(_mm256_movemask_epi8(lead0)) |
                               static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(lead1))) << 32) &
                              live;
        pairs = LeadsOfRuns(lead);
        if (high & ~(pairs | pairs << 1))
            return 0;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), v1);
    if (pairs && !PlacePairs(t, s, o, pairs))
        return 0;
    o[n] = '\0';
    return static_cast<int>(n);
}

// As the block above with AVX-512 masks: n < 64 reads and writes only the
// first n bytes (the rest count as zeros), so a short text, as a grid cell
// holds, is one block too. (Gathering the entries is slower here than
// looking them up one by one.)
#define QOR_AVX512_TARGET "avx512f,avx512bw,bmi,bmi2"

// The masks of a block of 64 bytes whose bytes >= 0x80 are high.
__attribute__((target(QOR_AVX512_TARGET))) inline BlockMasks MasksAvx512(__m512i v, uint64_t high)
{
    const uint64_t below = _mm512_cmplt_epi8_mask(v, _mm512_set1_epi8(-1)); // -128..-2
    return BlockMasks{high, below & _mm512_cmpgt_epi8_mask(v, _mm512_set1_epi8(-128)),
                      below | (_mm512_cmpgt_epi8_mask(v, _mm512_set1_epi8(0x3F)) &
                               _mm512_cmplt_epi8_mask(v, _mm512_set1_epi8(0x7F)))};
}

__attribute__((target(QOR_AVX512_TARGET))) inline int SameWidthBlockAvx512(const GbkToBig5Table& t,
                                                                            const unsigned char* s, char* o,
                                                                            size_t n)
{
    const __mmask64 live = n >= 64 ? ~0ull : (1ull << n) - 1;
    const __m512i v = _mm512_maskz_loadu_epi8(live, s);
    uint64_t pairs = 0;
    int last = 0;
    const uint64_t high = _mm512_movepi8_mask(v);
    if (high) {
        const BlockMasks k = MasksAvx512(v, high);
        if (!PairStarts(k, &pairs, &last))
            return 0;
    }
    _mm512_mask_storeu_epi8(o, live, v);
    if (pairs && !PlacePairs(t, s, o, pairs))
        return 0;
    return static_cast<int>(n >= 64 ? 64 - last : n);
}

__attribute__((target(QOR_AVX512_TARGET))) int ConvertAvx512(const GbkToBig5Table& t, char* dst, size_t cap,
                                                              const char* source, size_t n)
{
    const auto* s = reinterpret_cast<const unsigned char*>(source);
    const unsigned char* const e = s + n;
    char* o = dst;
    char* const end = dst + cap - 1;
    while (s < e) {
        const size_t left = static_cast<size_t>(e - s);
        const size_t block = left < 64 ? left : 64;
        if (static_cast<size_t>(end - o) >= block) {
            const int done = SameWidthBlockAvx512(t, s, o, block);
            if (done) {
                s += done;
                o += done;
                continue;
            }
        }
        for (const unsigned char* stop = s + block; s < stop;) {
            if (!Step(t, s, e, o, end)) {
                *o = '\0';
                return static_cast<int>(o - dst);
            }
        }
    }
    *o = '\0';
    return static_cast<int>(o - dst);
}
#undef QOR_AVX512_TARGET

// Where the processor compresses and expands bytes, the look-ups leave the
// blocks. A batch of blocks at fixed 64-byte steps first lays the codes of
// all its double-byte characters side by side, one loop then looks them all
// up (no branch per character or per block), and each block's bytes are
// copied with its characters' Big5 bytes expanded into their places. A
// character whose lead byte ends a block is carried into the next one; no
// block's start waits for the previous block's masks.
#define QOR_BATCH_TARGET "avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt"

constexpr int kBatchBlocks = 32;
constexpr int kBatchCodes = kBatchBlocks * 32;

struct BatchBlock
{
    uint64_t pairBytes; // both bytes of every double-byte character inside the block
    uint32_t first;     // its first code in the batch
    uint32_t carried;   // its byte 0 ends the character begun at the previous block's byte 63
};

// The Big5 bytes of codes[0..n), eight at a time: codes past n must be
// readable (they look up entry 0).
inline void LookUpCodes(const GbkToBig5Table& t, const uint16_t* codes, uint16_t* big5, uint32_t n)
{
    const uint16_t* w = t.sameWidth;
    for (uint32_t i = 0; i < n; i += 8) {
        const uint32_t a0 = w[codes[i]], a1 = w[codes[i + 1]], a2 = w[codes[i + 2]], a3 = w[codes[i + 3]];
        const uint32_t a4 = w[codes[i + 4]], a5 = w[codes[i + 5]], a6 = w[codes[i + 6]], a7 = w[codes[i + 7]];
        const uint32_t r[4] = {a0 | a1 << 16, a2 | a3 << 16, a4 | a5 << 16, a6 | a7 << 16};
        std::memcpy(big5 + i, r, sizeof r);
    }
}

// A text shorter than a block and of at most sixteen double-byte
// characters (a grid cell's) in one go: their codes compressed, a fixed
// sixteen looked up into registers (a read back from memory would wait for
// the stores) and the Big5 bytes expanded into place. 0 when the text needs
// the batch or the character-wise path.
__attribute__((target(QOR_BATCH_TARGET))) inline int ShortText(const GbkToBig5Table& t, char* o,
                                                              const unsigned char* s, size_t n)
{
    const __mmask64 live = (1ull << n) - 1;
    __m512i v = _mm512_maskz_loadu_epi8(live, s);
    const uint64_t high = _mm512_movepi8_mask(v);
    if (high) {
        const BlockMasks k = MasksAvx512(v, high);
        uint64_t pairs = 0;
        int last = 0;
        if (!PairStarts(k, &pairs, &last))
            return 0;
        const unsigned count = static_cast<unsigned>(__builtin_popcountll(pairs));
        if (count > 16)
            return 0;
        const uint64_t pairBytes = pairs | pairs << 1;
        // The codes widened to 32-bit indexes stay in a register; only the
        // characters there are looked up (a lead byte is 0x81..0xFE, so the
        // 4-byte read of an entry stays inside the table).
        const __m512i codes = _mm512_maskz_compress_epi8(pairBytes, v);
        constexpr __mmask32 kEvenWords = 0x55555555;
        const __m512i index = _mm512_maskz_expand_epi16(kEvenWords, codes);
        const __mmask16 used = static_cast<__mmask16>((1u << count) - 1);
        const __m512i entries = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), used, index, t.sameWidth, 2);
        const __m512i r = _mm512_maskz_compress_epi16(kEvenWords, entries);
        const __mmask32 active = (1u << count) - 1;
        // Every Big5 first byte has bit 7; a 0 entry (the width changes)
        // lacks it.
        if (_mm512_mask_testn_epi16_mask(active, r, _mm512_set1_epi16(0x80)))
            return 0;
        v = _mm512_mask_expand_epi8(v, pairBytes, r);
    }
    _mm512_mask_storeu_epi8(o, live, v);
    o[n] = '\0';
    return static_cast<int>(n);
}

__attribute__((target(QOR_BATCH_TARGET))) int ConvertBatched(const GbkToBig5Table& t, char* dst, size_t cap,
                                                              const char* source, size_t n)
{
    const auto* s = reinterpret_cast<const unsigned char*>(source);
    if (n < 64 && n < cap) {
        if (const int done = ShortText(t, dst, s, n))
            return done;
    }
    const unsigned char* const e = s + n;
    char* o = dst;
    char* const end = dst + cap - 1;
    alignas(64) uint16_t codes[kBatchCodes + 32];
    alignas(64) uint16_t big5[kBatchCodes + 32];
    BatchBlock blocks[kBatchBlocks];
    const __m512i kBit7 = _mm512_set1_epi16(0x80);
    uint32_t carry = 0; // the last block's byte 63 is a lead whose trail follows
    while (s < e) {
        // The blocks ahead that keep every byte in its place.
        int nb = 0;
        uint32_t nc = 0;
        const size_t room = static_cast<size_t>(end - o);
        bool stuck = false;
        for (; nb < kBatchBlocks && static_cast<size_t>(nb) * 64 < static_cast<size_t>(e - s); ++nb) {
            const unsigned char* p = s + static_cast<size_t>(nb) * 64;
            const size_t left = static_cast<size_t>(e - p);
            const size_t block = left < 64 ? left : 64;
            if (room - static_cast<size_t>(nb) * 64 < block) {
                stuck = true;
                break;
            }
            const __mmask64 live = block == 64 ? ~0ull : (1ull << block) - 1;
            const __m512i v = _mm512_maskz_loadu_epi8(live, p);
            const uint64_t high = _mm512_movepi8_mask(v);
            uint64_t pairBytes = 0;
            const uint32_t carried = carry;
            if (high | carried) {
                const BlockMasks k = MasksAvx512(v, high);
                const uint64_t lead = k.lead;
                const uint64_t trail = k.trail;
                const uint64_t leadsFree = LeadsOfRuns(lead);
                const uint64_t leadsCarried = LeadsOfRuns(lead & ~1ull);
                const uint64_t leads = carried ? leadsCarried : leadsFree;
                carry = static_cast<uint32_t>(leads >> 63);
                const uint64_t pairs = leads & (trail >> 1) & ~kLastByte;
                pairBytes = pairs | pairs << 1;
                // Every byte >= 0x80 belongs to a character (the carried
                // one's code is looked up below: a broken one has no entry).
                const uint64_t covered = pairBytes | carried | static_cast<uint64_t>(carry) << 63;
                if (high & ~covered) {
                    carry = carried;
                    stuck = true;
                    break;
                }
                _mm512_storeu_si512(codes + nc, _mm512_maskz_compress_epi8(pairBytes, v));
            }
            blocks[nb] = BatchBlock{pairBytes, nc, carried};
            nc += static_cast<uint32_t>(__builtin_popcountll(pairBytes)) / 2;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + nc), _mm_setzero_si128());
        LookUpCodes(t, codes, big5, nc);
        int b = 0;
        for (; b < nb; ++b) {
            const BatchBlock& k = blocks[b];
            const unsigned char* p = s + static_cast<size_t>(b) * 64;
            char* q = o + static_cast<size_t>(b) * 64;
            const size_t left = static_cast<size_t>(e - p);
            const __mmask64 live = left >= 64 ? ~0ull : (1ull << left) - 1;
            __m512i v = _mm512_maskz_loadu_epi8(live, p);
            if (k.pairBytes) {
                const __m512i r = _mm512_loadu_si512(big5 + k.first);
                const unsigned count = static_cast<unsigned>(__builtin_popcountll(k.pairBytes)) / 2;
                const __mmask32 active = count >= 32 ? ~0u : (1u << count) - 1;
                // Every Big5 first byte has bit 7; a 0 entry (the width
                // changes) lacks it.
                if (_mm512_mask_testn_epi16_mask(active, r, kBit7))
                    break;
                v = _mm512_mask_expand_epi8(v, k.pairBytes, r);
            }
            if (k.carried) {
                uint16_t code;
                std::memcpy(&code, p - 1, 2);
                const uint16_t pair = t.sameWidth[code];
                if (!(pair & 0x80))
                    break;
                _mm512_mask_storeu_epi8(q, live, v);
                std::memcpy(q - 1, &pair, 2);
            } else {
                _mm512_mask_storeu_epi8(q, live, v);
            }
        }
        // The character-wise path takes over from block b (from the carried
        // lead byte when there is one): at a block that failed, at a lead
        // byte left without its trail at the end, or where the output is
        // full.
        uint32_t back;
        if (b < nb) {
            back = blocks[b].carried;
        } else {
            if (!stuck) {
                if (static_cast<size_t>(nb) * 64 < static_cast<size_t>(e - s)) {
                    s += static_cast<size_t>(nb) * 64;
                    o += static_cast<size_t>(nb) * 64;
                    continue;
                }
                if (!carry) {
                    o += e - s;
                    s = e;
                    break;
                }
            }
            back = carry;
        }
        const ptrdiff_t at = static_cast<ptrdiff_t>(b) * 64 - static_cast<ptrdiff_t>(back);
        s += at;
        o += at;
        carry = 0;
        const size_t left = static_cast<size_t>(e - s);
        for (const unsigned char* stop = s + (left < 64 ? left : 64); s < stop;) {
            if (!Step(t, s, e, o, end)) {
                *o = '\0';
                return static_cast<int>(o - dst);
            }
        }
    }
    *o = '\0';
    return static_cast<int>(o - dst);
}
#endif

#if !defined(__x86_64__)
inline int NoBlock(const GbkToBig5Table&, const unsigned char*, char*)
{
    return 0;
}
#endif

// Converts n source bytes into dst, which holds cap bytes with the
// terminator. Stops before a character that does not fit whole.
template <int (*Block)(const GbkToBig5Table&, const unsigned char*, char*)>
inline int ConvertWith(const GbkToBig5Table& t, char* dst, size_t cap, const char* source, size_t n)
{
    const auto* s = reinterpret_cast<const unsigned char*>(source);
    const unsigned char* const e = s + n;
    char* o = dst;
    char* const end = dst + cap - 1;
    while (e - s >= 64 && end - o >= 64) {
        const int done = Block(t, s, o);
        if (done) {
            s += done;
            o += done;
            continue;
        }
        for (const unsigned char* stop = s + 64; s < stop;) {
            if (!Step(t, s, e, o, end)) {
                *o = '\0';
                return static_cast<int>(o - dst);
            }
        }
    }
    while (s < e && Step(t, s, e, o, end)) {
    }
    *o = '\0';
    return static_cast<int>(o - dst);
}

#if defined(__x86_64__)
__attribute__((target("avx2,bmi,bmi2"))) int ConvertAvx2(const GbkToBig5Table& t, char* dst, size_t cap,
                                                          const char* source, size_t n)
{
    return ConvertWith<SameWidthBlockAvx2>(t, dst, cap, source, n);
}

int ConvertSse2(const GbkToBig5Table& t, char* dst, size_t cap, const char* source, size_t n)
{
    return ConvertWith<SameWidthBlockSse2>(t, dst, cap, source, n);
}
#endif

#if defined(__x86_64__)
int ConvertLevel()
{
    static const int level = QOR_CPU_SUPPORTS("avx512vbmi2") && QOR_CPU_SUPPORTS("bmi2") ? 3
                             : QOR_CPU_SUPPORTS("avx512bw") && QOR_CPU_SUPPORTS("bmi2") ? 2
                             : QOR_CPU_SUPPORTS("avx2") && QOR_CPU_SUPPORTS("bmi2") ? 1
                                                                                              : 0;
    return level;
}

// The table of the short path once the processor is known to take it; the
// first conversion sets it. A grid converts its cells one by one, so the
// short path checks one pointer instead of the level and the table's
// guards.
std::atomic<const GbkToBig5Table*> g_shortTable{nullptr};

// A text of 1..63 bytes, as a grid cell holds, straight to the short path
// (without the general path's frame); 0 when it needs the general path.
// (The AVX-512 form of the short path gathers its entries, which is slower
// here than this one's look-ups one by one.)
__attribute__((target("avx2,bmi,bmi2"), noinline, no_sanitize_address)) int ConvertShortAvx2(
    const GbkToBig5Table& t, char* dst, const char* source)
{
    return ShortTextAvx2(t, dst, reinterpret_cast<const unsigned char*>(source));
}
#endif

int ConvertCore(char* dst, size_t cap, const char* source, size_t n)
{
    const GbkToBig5Table& t = Table();
#if defined(__x86_64__)
    const int level = ConvertLevel();
    if (level >= 1 && !g_shortTable.load(std::memory_order_relaxed))
        g_shortTable.store(&t, std::memory_order_release);
    if (level == 3)
        return ConvertBatched(t, dst, cap, source, n);
    if (level == 2)
        return ConvertAvx512(t, dst, cap, source, n);
    return level == 1 ? ConvertAvx2(t, dst, cap, source, n) : ConvertSse2(t, dst, cap, source, n);
#else
    return ConvertWith<NoBlock>(t, dst, cap, source, n);
#endif
}

bool InBuffer(const char* p)
{
    const auto v = reinterpret_cast<uintptr_t>(p);
    const auto b = reinterpret_cast<uintptr_t>(g_buffer);
    return v >= b && v < b + sizeof g_buffer;
}

} // namespace

int ConvertGbkToBig5(char* dst, const char* src, char16_t* /*scratch*/)
{
    if (!dst)
        return 0;
    if (!src) {
        dst[0] = '\0';
        return 0;
    }
    const size_t n = strnlen(src, kConvertMaxSource + 1);
    if (n == 0 || n > static_cast<size_t>(kConvertMaxSource)) {
        dst[0] = '\0';
        return 0;
    }
    return ConvertCore(dst, kConvertBufferSize, src, n);
}

namespace {

// ConvertText past the short path, apart so that a grid cell's conversion
// does not set up this one's frame.
__attribute__((noinline)) char* ConvertTextWhole(const char* src)
{
    std::string copy;
    if (src && InBuffer(src)) {
        // Converting the shared buffer itself: read it before it is written.
        copy.assign(src, strnlen(src, static_cast<size_t>(g_buffer + sizeof g_buffer - src)));
        src = copy.c_str();
    }
    if (g_clearBuffer.load(std::memory_order_relaxed))
        std::memset(g_buffer, 0, sizeof g_buffer);
    ConvertGbkToBig5(g_buffer, src, g_scratch);
    return g_buffer;
}

} // namespace

char* ConvertText(const char* src)
{
#if defined(__x86_64__)
    if (const GbkToBig5Table* t = g_shortTable.load(std::memory_order_acquire)) {
        if (src && !InBuffer(src) && !g_clearBuffer.load(std::memory_order_relaxed) &&
            ConvertShortAvx2(*t, g_buffer, src))
            return g_buffer;
    }
#endif
    return ConvertTextWhole(src);
}

char* ConvertTextInPlace(char* text)
{
    if (!text)
        return text;
    std::string copy;
    const char* src = text;
    if (InBuffer(text)) {
        copy.assign(text, strnlen(text, static_cast<size_t>(g_buffer + sizeof g_buffer - text)));
        src = copy.c_str();
    }
    const size_t n = std::strlen(src);
    if (g_clearBuffer.load(std::memory_order_relaxed))
        std::memset(g_buffer, 0, sizeof g_buffer);
    int m = 0;
    if (n > 0 && n <= static_cast<size_t>(kConvertMaxSource))
        m = ConvertCore(g_buffer, n + 1, src, n); // never more bytes than the source held
    else
        g_buffer[0] = '\0';
    std::memmove(text, g_buffer, static_cast<size_t>(m) + 1);
    return text;
}

char* ConvertFieldInPlace(char* text, size_t width)
{
    if (!text || width == 0)
        return text;
    const size_t limit = std::min<size_t>(width - 1, kConvertMaxSource);
    size_t n;
    unsigned char high = 0;
#if defined(__x86_64__)
    if (width >= 17) {
        // A name's field: its length and top bits from one load of its
        // first sixteen bytes.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        const unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
        n = nul ? static_cast<size_t>(__builtin_ctz(nul)) : limit == 16 ? 16 : strnlen(text, limit);
        const unsigned tops = static_cast<unsigned>(_mm_movemask_epi8(v)) & (nul ? nul - 1 : 0xFFFFu);
        high = tops ? 0x80 : 0;
        for (size_t i = 16; i < n; ++i)
            high |= static_cast<unsigned char>(text[i]);
    } else
#endif
    {
        n = strnlen(text, limit);
        for (size_t i = 0; i < n; ++i)
            high |= static_cast<unsigned char>(text[i]);
    }
    if (high < 0x80) { // ASCII converts to itself
        text[n] = '\0';
        return text;
    }
#if defined(__x86_64__)
    // A field as short as a grid cell takes the cells' short path (a name
    // of the security table, converted at every load).
    if (const GbkToBig5Table* t = g_shortTable.load(std::memory_order_acquire)) {
        alignas(32) char block[64];
        // Only a field that ends within its width: the short path reads on
        // to the first NUL.
        const int m = n < 64 && text[n] == '\0' ? ConvertShortAvx2(*t, block, text) : 0;
        if (m > 0 && static_cast<size_t>(m) <= n) {
            std::memcpy(text, block, static_cast<size_t>(m) + 1);
            return text;
        }
    }
#endif
    char small[256];
    std::string large;
    char* out = small;
    if (n + 1 > sizeof small) {
        large.resize(n + 1);
        out = large.data();
    }
    const int m = ConvertCore(out, n + 1, text, n); // never more bytes than the source held
    std::memcpy(text, out, static_cast<size_t>(m) + 1);
    return text;
}

void SetConvertClearsBuffer(bool clear)
{
    g_clearBuffer.store(clear, std::memory_order_relaxed);
}

bool ConvertClearsBuffer()
{
    return g_clearBuffer.load(std::memory_order_relaxed);
}

#if defined(__x86_64__)
#undef QOR_BATCH_TARGET
#endif
