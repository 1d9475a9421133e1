#include "shared/TextConvert.h"

#include "platform/text/CodePage.h"
#include "shared/AppMessageBox.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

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
        auto* t = new GbkToBig5Table;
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
                t->pair[(lead - 0x81) * kTrailCount + (trail - kTrailBase)] =
                    validTrail ? MapCode(code, 2) : Entry('?', 0, 1, 1);
            }
        }
        return t;
    }();
    return *table;
}

// Converts n source bytes into dst, which holds cap bytes with the
// terminator. Stops before a character that does not fit whole.
int ConvertCore(char* dst, size_t cap, const char* source, size_t n)
{
    const GbkToBig5Table& t = Table();
    const auto* s = reinterpret_cast<const unsigned char*>(source);
    const unsigned char* const e = s + n;
    char* o = dst;
    char* const end = dst + cap - 1;
    while (s < e) {
        const unsigned b = *s;
        if (b < 0x80) {
            // Runs of ASCII go eight bytes at a time.
            while (e - s >= 8 && end - o >= 8) {
                uint64_t w;
                std::memcpy(&w, s, 8);
                if (w & 0x8080808080808080ull)
                    break;
                std::memcpy(o, &w, 8);
                s += 8;
                o += 8;
            }
            if (s < e && *s < 0x80) {
                if (o >= end)
                    break;
                *o++ = static_cast<char>(*s++);
            }
            continue;
        }
        uint32_t entry;
        if (b >= 0x81 && b <= 0xFE && e - s >= 2 && s[1] >= kTrailBase)
            entry = t.pair[(b - 0x81) * kTrailCount + (s[1] - kTrailBase)];
        else
            entry = t.single[b];
        const unsigned outLen = (entry >> 16) & 0xFF;
        if (static_cast<size_t>(end - o) < outLen)
            break;
        o[0] = static_cast<char>(entry & 0xFF);
        if (outLen == 2)
            o[1] = static_cast<char>((entry >> 8) & 0xFF);
        o += outLen;
        s += entry >> 24;
    }
    *o = '\0';
    return static_cast<int>(o - dst);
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

char* ConvertText(const char* src)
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

void SetConvertClearsBuffer(bool clear)
{
    g_clearBuffer.store(clear, std::memory_order_relaxed);
}

bool ConvertClearsBuffer()
{
    return g_clearBuffer.load(std::memory_order_relaxed);
}

int ShowNotSupportedInTraditional()
{
    AppMessageBox(nullptr, "繁体版暂不支持此功能!", MB_OK | MB_ICONWARNING);
    return 1;
}
