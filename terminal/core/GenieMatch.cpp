/*
 * Turns a short typed text into a list of matching security numbers. Both public functions hand
 * Match a way to fetch record i, one from a caller's array and the other from the running store,
 * and Match does the rest. A text starting with a digit is compared with codes in two passes;
 * other texts are compared with spell codes and names in one. Cheap first-character tests come
 * before the field copies and MatchCodePattern, which answers 0 for a match. Results keep table
 * order within a pass, and the search stops once the output is full.
 */
#include "terminal/core/GenieMatch.h"

#include "terminal/core/Format.h"
#include "terminal/core/StockDataStore.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Longest typed text accepted; a longer one finds nothing instead of being cut.
constexpr int kMaxText = 16;

// A field copied with its terminator, whatever the record holds.
template <size_t N> struct Field {
    char text[N + 1];
    explicit Field(const char (&src)[N])
    {
        std::memcpy(text, src, N);
        text[N] = '\0';
    }
};

// Whether two first characters could pass the code pattern test: a cheap
// filter ahead of it (a superset of what it accepts).
bool FirstMayMatch(char p, char c)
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

// The text occurs in the code field (read within its nine bytes).
bool CodeContains(const char (&code)[9], const char* text, int len)
{
    const int codeLen = static_cast<int>(strnlen(code, sizeof code));
    for (int at = 0; at + len <= codeLen; ++at)
        if (code[at] == text[0] && std::memcmp(code + at, text, len) == 0)
            return true;
    return false;
}

// The length test comes first so that code[len] stays inside the nine bytes.
bool CodeEquals(const char (&code)[9], const char* text, int len)
{
    return len < 9 && std::memcmp(code, text, len) == 0 && code[len] == '\0';
}

// out receives positions, not records, and the return value is how many were written. Missing
// pointers, an empty text or a limit of zero or less give 0.
template <typename Get> int Match(const char* typed, int count, int maxCount, int32_t* out, int capacity, Get get)
{
    if (!typed || !out || capacity <= 0 || count <= 0)
        return 0;
    // Looks one character past the limit, enough to notice a text that is too long without reading
    // further.
    const int len = static_cast<int>(strnlen(typed, kMaxText + 1));
    if (len == 0 || len > kMaxText)
        return 0;
    const int limit = maxCount < capacity ? maxCount : capacity;
    if (limit <= 0)
        return 0;
    char text[kMaxText + 1];
    std::memcpy(text, typed, len);
    text[len] = '\0';
    int n = 0;
    // Writes one position and answers true when the list is full, which is why it stands last in
    // each condition below: it must run only after a match.
    auto add = [&](int32_t v) {
        out[n++] = v;
        return n >= limit;
    };
    if (std::isdigit(static_cast<unsigned char>(text[0]))) {
        // Completes short numbers: "0001" becomes "000001" and "519" becomes "600519". Other
        // lengths leave it empty and skip the first pass.
        char formed[kMaxText + 4] = {};
        if (len == 4)
            std::snprintf(formed, sizeof formed, "00%s", text);
        else if (len == 3)
            std::snprintf(formed, sizeof formed, "600%s", text);
        const int formedLen = static_cast<int>(std::strlen(formed));
        if (formedLen)
            for (int i = 0; i < count; ++i) {
                const StockRecord* r = get(i);
                if (!FirstMayMatch(formed[0], r->code[0]))
                    continue;
                const Field<9> code(r->code);
                if (MatchCodePattern(formed, code.text, formedLen) == 0 && add(i))
                    return n;
            }
        for (int i = 0; i < count; ++i) {
            const StockRecord* r = get(i);
            // A completed code contains the typed digits as well, so "600519" would be listed a
            // second time for "519" without the CodeEquals test.
            if (CodeContains(r->code, text, len) && !(formedLen && CodeEquals(r->code, formed, formedLen)) && add(i))
                return n;
        }
        return n;
    }
    const bool st = len >= 2 && std::toupper(static_cast<unsigned char>(text[0])) == 'S'
        && std::toupper(static_cast<unsigned char>(text[1])) == 'T';
    // Holds the star, 16 characters and the terminator; len + 1 copies the terminator along.
    char starred[kMaxText + 2] = "*";
    std::memcpy(starred + 1, text, len + 1);
    for (int i = 0; i < count; ++i) {
        const StockRecord* r = get(i);
        const bool starCandidate = st && r->spell[0] == '*';
        // A spell code starting with N must get past the filter whatever the typed first letter,
        // because the text may match from its second letter.
        const bool spellCandidate = FirstMayMatch(text[0], r->spell[0]) || (len > 2 && r->spell[0] == 'N');
        const bool nameCandidate = FirstMayMatch(text[0], r->name[0]);
        if (!starCandidate && !spellCandidate && !nameCandidate)
            continue;
        const Field<9> spell(r->spell);
        // Spell codes hold at most eight letters: a longer text cannot match.
        if (starCandidate && len + 1 <= 8 && MatchCodePattern(starred, spell.text, len + 1) == 0 && add(i))
            return n;
        const bool bySpell = len <= 8 && MatchCodePattern(text, spell.text, len) == 0;
        // Skips the leading N: "ABC" is compared with a spell code "NABC" from the A on. It takes
        // at least three letters.
        const bool byN = len > 2 && len <= 8 && spell.text[0] == 'N' && MatchCodePattern(text, spell.text + 1, len) == 0;
        bool byName = false;
        // The longer name is copied and compared only when the spell code has not matched.
        if (!bySpell && !byN && nameCandidate) {
            const Field<17> name(r->name);
            byName = MatchCodePattern(text, name.text, len) == 0;
        }
        if ((bySpell || byN || byName) && add(i))
            return n;
    }
    return n;
}

} // namespace

int MatchGenieSecurities(const char* text, const StockRecord* records, int count, int maxCount, int32_t* out,
    int capacity)
{
    if (!records)
        return 0;
    return Match(text, count, maxCount, out, capacity, [records](int i) { return &records[i]; });
}

int MatchGenieStoreSecurities(const char* text, int maxCount, int32_t* out, int capacity)
{
    CStockDataStore* store = StockStore();
    if (!store)
        return 0;
    // The count also bounds the int16_t position passed to GetStock.
    const int count = store->GetStockCount(10);
    // Every number below the count names a record of the table.
    return Match(text, count, maxCount, out, capacity, [store](int i) {
        return static_cast<const StockRecord*>(store->GetStock(static_cast<int16_t>(i)));
    });
}
