#include "terminal/core/GenieMatch.h"

#include "terminal/core/Format.h"
#include "terminal/core/StockDataStore.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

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

template <typename Get> int Match(const char* typed, int count, int maxCount, int32_t* out, int capacity, Get get)
{
    if (!typed || !out || capacity <= 0 || count <= 0)
        return 0;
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
    auto add = [&](int32_t v) {
        out[n++] = v;
        return n >= limit;
    };
    if (std::isdigit(static_cast<unsigned char>(text[0]))) {
        char formed[kMaxText + 4] = {};
        if (len == 4)
            std::snprintf(formed, sizeof formed, "00%s", text);
        else if (len == 3)
            std::snprintf(formed, sizeof formed, "600%s", text);
        if (formed[0])
            for (int i = 0; i < count; ++i) {
                const Field<9> code(get(i)->code);
                if (MatchCodePattern(formed, code.text, static_cast<int>(std::strlen(formed))) == 0 && add(i))
                    return n;
            }
        for (int i = 0; i < count; ++i) {
            const Field<9> code(get(i)->code);
            if (std::strstr(code.text, text) && !(formed[0] && std::strcmp(code.text, formed) == 0) && add(i))
                return n;
        }
        return n;
    }
    const bool st = len >= 2 && std::toupper(static_cast<unsigned char>(text[0])) == 'S'
        && std::toupper(static_cast<unsigned char>(text[1])) == 'T';
    char starred[kMaxText + 2] = "*";
    std::memcpy(starred + 1, text, len + 1);
    for (int i = 0; i < count; ++i) {
        const StockRecord* r = get(i);
        const Field<9> spell(r->spell);
        const Field<17> name(r->name);
        // Spell codes hold at most eight letters: a longer text cannot match.
        if (st && len + 1 <= 8 && MatchCodePattern(starred, spell.text, len + 1) == 0 && add(i))
            return n;
        const bool bySpell = len <= 8 && MatchCodePattern(text, spell.text, len) == 0;
        const bool byN = len > 2 && len <= 8 && spell.text[0] == 'N' && MatchCodePattern(text, spell.text + 1, len) == 0;
        const bool byName = MatchCodePattern(text, name.text, len) == 0;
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
    const int count = store->GetStockCount(10);
    // Every number below the count names a record of the table.
    return Match(text, count, maxCount, out, capacity, [store](int i) {
        return static_cast<const StockRecord*>(store->GetStock(static_cast<int16_t>(i)));
    });
}
