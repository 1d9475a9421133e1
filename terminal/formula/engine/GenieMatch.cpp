#include "terminal/formula/engine/GenieMatch.h"

#include "terminal/market/BaseInfoStore.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/view/Format.h"
#include "terminal/market/MarketCache.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"

#include "outside/qalcen/CalcInterface.h"
#include "shared/TextConvert.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kMaxText = 16;

// A field copied with its terminator, whatever the record holds.
template <size_t N> struct FieldGenieMatch {
    char text[N + 1];
    explicit FieldGenieMatch(const char (&src)[N])
    {
        std::memcpy(text, src, N);
        text[N] = '\0';
    }
};

// Whether two first characters could pass the code pattern test: a cheap
// filter ahead of it (a superset of what it accepts).
__attribute__((always_inline)) inline bool FirstMayMatch(char p, char c)
{
    if (p == c || p == '?' || c == '?')
        return true;
    switch (p) {
    case 'Z': return c == 'C';
    case 'C': return c == 'Z';
    case 'N': return c == 'L';
    case 'L': return c == 'N';
    case 'X': case 'H': return c == 'H' || c == 'X';
    case 'A': case 'E': return c == 'E' || c == 'A';
    case 'D': case 'T': return c == 'T' || c == 'D';
    default: return false;
    }
}

// The walks below run over every security on each keystroke: a code field
// is read as one word, with no calls per record.
constexpr uint64_t kEachByte = 0x0101010101010101ull;
constexpr uint64_t kTopBits = 0x8080808080808080ull;
static_assert(std::endian::native == std::endian::little, "byte k of a word is bits 8k to 8k+7");

__attribute__((always_inline)) inline uint64_t FirstEight(const char (&code)[9])
{
    uint64_t v;
    std::memcpy(&v, code, sizeof v);
    return v;
}

// The zero bytes of v marked by their top bits.
__attribute__((always_inline)) inline uint64_t ZeroBytes(uint64_t v)
{
    constexpr uint64_t low7 = ~kTopBits;
    return ~(((v & low7) + low7) | v | low7);
}

// The length of a code field within its nine bytes.
__attribute__((always_inline)) inline int CodeLength(const char (&code)[9])
{
    if (const uint64_t z = ZeroBytes(FirstEight(code)))
        return std::countr_zero(z) >> 3;
    return code[8] ? 9 : 8;
}

bool SameBytes(const char* a, const char* b, int n)
{
    for (int k = 0; k < n; ++k)
        if (a[k] != b[k])
            return false;
    return true;
}

// The text occurs in the code field (read within its nine bytes).
__attribute__((always_inline)) inline bool CodeContains(const char (&code)[9], const char* text, int len)
{
    const int codeLen = CodeLength(code);
    const int last = codeLen - len; // the last place it may start
    if (last < 0)
        return false;
    if (codeLen > 8) {
        for (int at = 0; at <= last; ++at)
            if (SameBytes(code + at, text, len))
                return true;
        return false;
    }
    // Each place that may start it, cleared where a character differs: the
    // character k places on is moved back onto the place.
    const uint64_t word = FirstEight(code);
    uint64_t at = kTopBits >> (8 * (7 - last));
    for (int k = 0; k < len; ++k)
        at &= ZeroBytes(word ^ (kEachByte * static_cast<unsigned char>(text[k]))) >> (8 * k);
    return at != 0;
}

// MatchCodePattern(code, text, len) == 0 with the code field read within its
// nine bytes, as a terminated copy of it would be.
bool CodePatternMatches(const char (&code)[9], const char* text, int len)
{
    for (int i = 0; i < len; ++i) {
        const char p = i < 9 ? code[i] : '\0';
        const char c = text[i];
        if (p == '\0' || c == '\0')
            return p == c;
        if (!CodePatternCharMatches(p, c))
            return false;
    }
    return true;
}

// One to eight bytes of a typed text as a word, and the mask of them.
struct TypedWord {
    uint64_t word = 0, mask = 0;
    TypedWord(const char* text, int len)
    {
        std::memcpy(&word, text, static_cast<size_t>(len));
        mask = len >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * len)) - 1;
    }
};

bool AllDigits(const char* text, int len)
{
    return std::all_of(text, text + len, [](char c) { return c >= '0' && c <= '9'; });
}

// The code field starts with the text's bytes.
__attribute__((always_inline)) inline bool SameWord(const char (&code)[9], const TypedWord& typed)
{
    return ((FirstEight(code) ^ typed.word) & typed.mask) == 0;
}

// CodePatternMatches for a text of digits: against a digit only the same
// one and '?' pass (a NUL fails), so each byte is the same or a '?'.
__attribute__((always_inline)) inline bool DigitsMatch(const char (&code)[9], const TypedWord& digits)
{
    const uint64_t word = FirstEight(code);
    const uint64_t passed = ZeroBytes(word ^ digits.word) | ZeroBytes(word ^ (kEachByte * '?'));
    const uint64_t wanted = digits.mask & kTopBits;
    return (passed & wanted) == wanted;
}

bool CodeEquals(const char (&code)[9], const char* text, int len)
{
    return len < 9 && std::memcmp(code, text, len) == 0 && code[len] == '\0';
}

// Writes candidates within the output table and counts the security
// candidates against their maximum.
struct Output {
    int32_t* out;
    int capacity;
    int maxSecurities;
    int n = 0;
    int securities = 0;
    bool Full() const { return n >= capacity; }
    bool SecuritiesDone() const { return Full() || securities >= maxSecurities; }
    void Function(int32_t v)
    {
        if (!Full())
            out[n++] = v;
    }
    // True when the security candidates are done.
    bool Security(int32_t v)
    {
        if (!Full()) {
            out[n++] = v;
            ++securities;
        }
        return SecuritiesDone();
    }
    // Added without looking at the maximum (the "*ST" candidates).
    void SecurityAnyway(int32_t v)
    {
        if (!Full()) {
            out[n++] = v;
            ++securities;
        }
    }
};

// The typed text is a prefix of the field (read within its size).
bool IsPrefixOf(const char* text, int len, const char* field, size_t size)
{
    return static_cast<size_t>(len) <= strnlen(field, size) && std::memcmp(field, text, len) == 0;
}

bool IsPrefixOf(const char* text, int len, const std::string& s)
{
    return static_cast<size_t>(len) <= s.size() && std::memcmp(s.data(), text, len) == 0;
}

// MatchCodePattern over the typed length against a field read within its size.
// The stored text is the pattern: its X, A and D take a typed H, E and T.
bool SpellMatches(const char* text, int len, const char* field, size_t size)
{
    char buf[kMaxText + 1] = {};
    const size_t n = std::min(strnlen(field, size), sizeof buf - 1);
    std::memcpy(buf, field, n);
    return MatchCodePattern(buf, text, len) == 0;
}

bool SpellMatches(const char* text, int len, const std::string& s) { return SpellMatches(text, len, s.data(), s.size()); }

std::string Initials(const char* name, size_t size, int letters)
{
    const std::string copy(name, strnlen(name, size));
    return GetPinyinInitials(copy.c_str(), letters);
}

const char* const kChartCommands[6] = {"K", "KR", "BAR", "CLOSE", "SCLOSE", "MTOW"};

void MatchFunctions(const char* text, int len, const GenieSources& src, Output& o)
{
    for (int i = 0; i < 6; ++i)
        if (IsPrefixOf(text, len, kChartCommands[i], std::strlen(kChartCommands[i])))
            o.Function(kGenieCommandBase + i);
    int rows = 0;
    if (src.table) {
        for (; rows < src.tableRows && src.table[rows].key[0]; ++rows) {
            const GenieTableRow& r = src.table[rows];
            const int32_t kind = r.kind, number = r.number;
            if (kind == 2 && number >= 301 && number <= 322 && number - 300 > src.oftenUsedLimit)
                continue;
            if (IsPrefixOf(text, len, r.key, sizeof r.key))
                o.Function(kGenieTableBase + rows);
        }
    }
    if (src.layouts)
        for (size_t i = 0; i < src.layouts->size(); ++i)
            if (IsPrefixOf(text, len, (*src.layouts)[i].shortcut))
                o.Function(kGenieTableBase + 1 + rows + static_cast<int>(i));
    if (src.engine) {
        const int count = src.engine->GetIndexNum(CALC_GROUP_INDICATOR);
        for (int i = 0; i < count; ++i) {
            const tag_INDEXINFO* info = src.engine->GetIndexInfo(CALC_GROUP_INDICATOR, i);
            if (info && (IsPrefixOf(text, len, info->name, sizeof info->name)
                            || SpellMatches(text, len, Initials(info->name, sizeof info->name, 8))))
                o.Function(kGenieIndicatorBase + i);
        }
    }
    for (int i = 0; src.specialIndicators && i < src.specialIndicatorCount; ++i)
        if (IsPrefixOf(text, len, src.specialIndicators[i].name, sizeof src.specialIndicators[i].name))
            o.Function(kGenieSpecialIndicatorBase + i);
    if (IsPrefixOf(text, len, "ZXG", 3))
        o.Function(kGenieFavourites);
    if (IsPrefixOf(text, len, "TJG", 3))
        o.Function(kGenieConditionBlock);
    for (int i = 0; i < src.extMarketCount; ++i) {
        const std::string number = std::to_string(301 + i);
        if (IsPrefixOf(text, len, number))
            o.Function(kGenieExtMarketBase + i);
    }
    const int userBlocks = src.userBlocks ? static_cast<int>(src.userBlocks->size()) : 0;
    for (int i = 0; i < std::min(userBlocks, 9); ++i) {
        const char typed[3] = {'5', static_cast<char>('1' + i), 0};
        if (IsPrefixOf(text, len, typed, 2))
            o.Function(kGenieUserBlockBase + i);
    }
    for (int j = 0; j < userBlocks; ++j)
        if (SpellMatches(text, len, (*src.userBlocks)[j].shortName))
            o.Function(kGenieUserBlockBase + j);
    for (size_t j = 0; j < src.conceptNames.size(); ++j)
        if (SpellMatches(text, len, src.conceptNames[j]))
            o.Function(kGenieConceptBase + static_cast<int>(j));
    for (size_t j = 0; j < src.specialBlockNames.size(); ++j) {
        const std::string& name = src.specialBlockNames[j];
        if (SpellMatches(text, len, Initials(name.data(), name.size(), 8)))
            o.Function(kGenieSpecialBlockBase + static_cast<int>(j));
    }
    for (int c = 0; c < 32; ++c)
        if (SpellMatches(text, len, kGenieRegionKeys[c], std::strlen(kGenieRegionKeys[c])))
            o.Function(kGenieRegionBase + c);
    for (int d = 0; d < 52; ++d)
        if (SpellMatches(text, len, kGenieIndustryKeys[d], std::strlen(kGenieIndustryKeys[d])))
            o.Function(kGenieIndustryBase + d);
}

// Extended securities by code; those whose spell code matches come after
// the others, and the same walk notes them in spellHits for then.
bool MatchExtendedCodes(const char* text, int len, const GenieSources& src, Output& o, std::vector<int32_t>& spellHits)
{
    spellHits.clear();
    if (!src.extOn || !src.extRecords)
        return o.SecuritiesDone();
    const int n = std::min(len, 8);
    for (int i = 0; i < src.extCount; ++i) {
        if (o.SecuritiesDone())
            return true;
        const StockRecord* r = src.extRecords[i];
        if (!r)
            continue;
        // Cheap first-character tests ahead of the full ones.
        if (FirstMayMatch(text[0], r->spell[0])) {
            const FieldGenieMatch<9> spell(r->spell);
            if (MatchCodePattern(spell.text, text, n) == 0)
                spellHits.push_back(i);
        }
        const bool head = FirstMayMatch(text[0], r->code[0]);
        const bool future = text[0] == r->code[0] || (text[0] == '3' && r->code[0] == 'I');
        if (!head && !future && len <= 3)
            continue;
        const FieldGenieMatch<9> code(r->code);
        const bool hit = (head && MatchCodePattern(code.text, text, n) == 0)
            || (len > 3 && CodeContains(r->code, text, len)) || (future && MatchIndexFutureCode(text, len, code.text) == 1);
        if (hit && o.Security(kGenieExtStockBase + i))
            return true;
    }
    return o.SecuritiesDone();
}

void MatchExtendedSpells(const std::vector<int32_t>& spellHits, Output& o)
{
    for (const int32_t i : spellHits)
        if (o.SecuritiesDone() || o.Security(kGenieExtStockBase + i))
            return;
}

// The typed text against one spell code, as a security is tried.
bool SpellOrN(const char* text, int len, const char* spell)
{
    if (len <= 8 && MatchCodePattern(spell, text, len) == 0)
        return true;
    return len > 2 && len <= 8 && spell[0] == 'N' && MatchCodePattern(spell + 1, text, len) == 0;
}

template <typename Get>
void MatchSecurities(const char* text, int len, int count, Get get, const GenieSources* src, Output& o)
{
    if (o.SecuritiesDone() || count <= 0)
        return;
    if (std::isdigit(static_cast<unsigned char>(text[0]))) {
        char formed[kMaxText + 4] = {};
        if (len == 4)
            std::snprintf(formed, sizeof formed, "00%s", text);
        else if (len == 3)
            std::snprintf(formed, sizeof formed, "600%s", text);
        const int formedLen = static_cast<int>(std::strlen(formed));
        // The codes formed from the text come first, then every other code
        // holding the text: one walk over the table finds both, each kind
        // noted in its order (without a branch on the outcome, which no
        // predictor guesses), and then they are given out.
        thread_local std::vector<int32_t> formedHits, holding;
        formedHits.resize(static_cast<size_t>(count) + 1);
        holding.resize(static_cast<size_t>(count) + 1);
        int32_t* const firsts = formedHits.data();
        int32_t* const others = holding.data();
        int nFirst = 0, nOther = 0;
        const TypedWord formedWord(formed, std::clamp(formedLen, 1, 8));
        const bool plainFormed = formedLen > 0 && formedLen <= 8 && AllDigits(formed, formedLen);
        for (int i = 0; i < count; ++i) {
            const StockRecord* r = get(i);
            // The records are 250 bytes apart: the ones ahead are asked for
            // while this one is tried.
            if (i + 16 < count)
                __builtin_prefetch(get(i + 16));
            bool first = false, same = false;
            if (plainFormed) {
                first = DigitsMatch(r->code, formedWord);
                same = SameWord(r->code, formedWord) & (r->code[formedLen] == '\0');
            } else if (formedLen) {
                first = CodePatternMatches(r->code, formed, formedLen);
                same = CodeEquals(r->code, formed, formedLen);
            }
            firsts[nFirst] = i;
            nFirst += first;
            others[nOther] = i;
            nOther += CodeContains(r->code, text, len) & !same;
        }
        for (int k = 0; k < nFirst; ++k)
            if (o.Security(firsts[k]))
                return;
        for (int k = 0; k < nOther; ++k)
            if (o.Security(others[k]))
                return;
        return;
    }
    const bool st = len >= 2 && std::toupper(static_cast<unsigned char>(text[0])) == 'S'
        && std::toupper(static_cast<unsigned char>(text[1])) == 'T';
    char starred[kMaxText + 2] = "*";
    std::memcpy(starred + 1, text, len + 1);
    for (int i = 0; i < count; ++i) {
        const StockRecord* r = get(i);
        const bool starCandidate = st && r->spell[0] == '*';
        const bool spellCandidate = FirstMayMatch(text[0], r->spell[0]) || (len > 2 && r->spell[0] == 'N');
        const bool nameCandidate = FirstMayMatch(text[0], r->name[0]);
        if (!starCandidate && !spellCandidate && !nameCandidate)
            continue;
        const FieldGenieMatch<9> spell(r->spell);
        // Spell codes hold at most eight letters: a longer text cannot match.
        if (starCandidate && len + 1 <= 8 && MatchCodePattern(spell.text, starred, len + 1) == 0) {
            o.SecurityAnyway(i);
            if (o.Full())
                return;
        }
        bool hit = SpellOrN(text, len, spell.text);
        if (!hit && nameCandidate) {
            const FieldGenieMatch<17> name(r->name);
            hit = MatchCodePattern(name.text, text, len) == 0;
        }
        if (hit && o.Security(i))
            return;
    }
    // Former names: a profile entry whose security now has another name.
    if (!src || !src->profiles)
        return;
    for (int e = 0; e < src->profileCount; ++e) {
        const ProfileEntry& p = src->profiles[e];
        char former[9] = {};
        std::memcpy(former, p.data, 8);
        if (!former[0])
            continue;
        const std::string initials = GetPinyinInitials(former, 5);
        if (!SpellOrN(text, len, initials.c_str()))
            continue;
        char code[8] = {};
        std::memcpy(code, p.code, 7);
        const StockRecord* now = nullptr;
        for (int i = 0; i < count && !now; ++i) {
            const StockRecord* r = get(i);
            if (r->market == p.market && std::strncmp(r->code, code, sizeof code) == 0)
                now = r;
        }
        if (!now)
            continue;
        const FieldGenieMatch<17> name(now->name);
        const char* shown = src->namesConverted ? ConvertText(former) : former;
        if (std::strcmp(name.text, shown) != 0 && o.Security(kGenieFormerNameBase + e))
            return;
    }
}

// The typed text, copied with its terminator; length 0 when unusable.
int TakeText(const char* typed, char (&text)[kMaxText + 1])
{
    if (!typed)
        return 0;
    const int len = static_cast<int>(strnlen(typed, kMaxText + 1));
    if (len == 0 || len > kMaxText)
        return 0;
    std::memcpy(text, typed, len);
    text[len] = '\0';
    return len;
}

// Every step in order; get(i) gives security i of count.
template <typename Get>
int Run(const char* typed, bool withFunctions, int maxSecurities, int32_t* out, int capacity, const GenieSources& src,
    int count, Get get)
{
    char text[kMaxText + 1];
    const int len = TakeText(typed, text);
    if (!len || !out || capacity <= 0)
        return 0;
    Output o{out, capacity, std::max(maxSecurities, 0)};
    if (withFunctions)
        MatchFunctions(text, len, src, o);
    thread_local std::vector<int32_t> spellHits;
    if (!MatchExtendedCodes(text, len, src, o, spellHits)) {
        MatchSecurities(text, len, count, get, &src, o);
        MatchExtendedSpells(spellHits, o);
    }
    return o.n;
}

} // namespace

const char* const kGenieRegionKeys[32] = {"HLJ", "XJBK", "JLBK", "GSBK", "LLBK", "QHBK", "BJBK", "SXBK", "TJBK",
    "GXBK", "HBBK", "GDBK", "HNBK", "LXBK", "SDBK", "SHBK", "SXBK", "SZBK", "HBBK", "FJBK", "HNBK", "JXBK", "SCBK",
    "AHBK", "CQBK", "JSBK", "YNBK", "ZJBK", "GZBK", "HNBK", "XZBK", "NMBK"};
const char* const kGenieIndustryKeys[52] = {"JRHY", "SSJG", "GTHY", "JJHY", "SYHY", "GLQL", "QCZZ", "JTYS", "YLQX",
    "JDLY", "FDC", "SYBH", "WZWM", "SPGY", "FZHY", "DLHY", "NLMY", "CMYL", "HGHY", "MTHY", "JZJC", "SNHY", "JDHY",
    "DZXX", "ZHHY", "JXHY", "HXHY", "NYHF", "DQHY", "MTC", "KFQ", "ZXC", "CBZZ", "SWZY", "DZQJ", "YSJS", "NJHY",
    "ZZHY", "HBHY", "TCHY", "FZXL", "GSGQ", "FDSB", "ZBHY", "FZJX", "YSBZ", "SLZP", "BLHY", "FJZZ", "GGCL", "YQYB",
    "QTHY"};

int MatchGenieCandidates(const char* typed, bool withFunctions, int maxSecurities, int32_t* out, int capacity,
    const GenieSources& src)
{
    return Run(typed, withFunctions, maxSecurities, out, capacity, src, src.records ? src.count : 0,
        [&src](int i) { return &src.records[i]; });
}

int MatchGenieSecurities(const char* typed, const StockRecord* records, int count, int maxCount, int32_t* out,
    int capacity)
{
    char text[kMaxText + 1];
    const int len = TakeText(typed, text);
    if (!records || !len || !out || capacity <= 0)
        return 0;
    Output o{out, capacity, std::max(maxCount, 0)};
    MatchSecurities(text, len, count, [records](int i) { return &records[i]; }, nullptr, o);
    return o.n;
}

int MatchGenieStoreSecurities(const char* typed, int maxCount, int32_t* out, int capacity)
{
    CStockDataStore* store = StockStore();
    char text[kMaxText + 1];
    const int len = TakeText(typed, text);
    if (!store || !len || !out || capacity <= 0)
        return 0;
    Output o{out, capacity, std::max(maxCount, 0)};
    const int count = store->GetStockCount(10);
    // Every number below the count names a record of the table.
    MatchSecurities(text, len, count,
        [store](int i) { return static_cast<const StockRecord*>(store->GetStock(static_cast<int16_t>(i))); }, nullptr,
        o);
    return o.n;
}

int MatchGenieStoreCandidates(const char* typed, bool withFunctions, int maxSecurities, int32_t* out, int capacity,
    const GenieTableRow* table, int tableRows, int oftenUsedLimit)
{
    // Runs on every keystroke: the sources and their lists are kept between
    // calls, so after the first one nothing is allocated.
    static GenieSources src;
    static std::vector<const StockRecord*> ext;
    src.table = table;
    src.tableRows = tableRows;
    src.oftenUsedLimit = oftenUsedLimit;
    src.layouts = &CustomLayoutList();
    src.engine = GetCalcEngine();
    src.userBlocks = &UserBlockList();
    src.namesConverted = true;
    src.specialBlockNames.clear();
    for (int i = 0; i < std::clamp(SpecialBlocks().count, 0, kMaxSpecialBlocks); ++i) {
        const SpecialBlockEntry& e = SpecialBlocks().entries[i];
        src.specialBlockNames.emplace_back(e.name, strnlen(e.name, sizeof e.name));
    }
    src.conceptNames.clear();
    for (int i = 0; i < std::clamp(ConceptBlocks().count, 0, kMaxConceptBlocks); ++i)
        src.conceptNames.push_back(ListBlockName(4, i));
    src.extOn = false;
    src.extMarketCount = 0;
    src.extRecords = nullptr;
    src.extCount = 0;
    src.profiles = nullptr;
    src.profileCount = 0;
    ext.clear();
    CStockDataStore* store = StockStore();
    if (store) {
        src.extOn = TableState().extMarketOn;
        src.extMarketCount = src.extOn ? std::clamp(ExtMarkets().count, 0, 64) : 0;
        for (int i = 0; i < store->GetExtCount(); ++i)
            ext.push_back(store->GetExtStock(i));
        src.extRecords = ext.data();
        src.extCount = static_cast<int>(ext.size());
        if (CBaseInfoStore* base = GetBaseInfoStore(store)) {
            const ProfileEntry* profiles = nullptr;
            const int n = base->GetProfileTable(&profiles);
            if (n > 0 && profiles) {
                src.profiles = profiles;
                src.profileCount = n;
            }
        }
    }
    // The securities are read through the store: its two exchanges are
    // separate arrays.
    return Run(typed, withFunctions, maxSecurities, out, capacity, src, store ? store->GetStockCount(10) : 0,
        [store](int i) { return static_cast<const StockRecord*>(store->GetStock(static_cast<int16_t>(i))); });
}
