/*
 * Converts text between UTF-16 and the code pages 936, 950 and UTF-8. The double-byte pages go
 * through a DbcsTable that BuildTable fills from iconv when Gbk() or Big5() is first called; UTF-8
 * is computed directly. MultiByteToWideChar and WideCharToMultiByte run the conversion loops and
 * pass their output to a sink that stores it or, for a size query, just counts it. DecodeText,
 * EncodeText and Recode size their buffers for the worst case and call these two, while CharBytes
 * and CharNext step through text by byte ranges without a table.
 */
#include "platform/text/CodePage.h"

#include <iconv.h>

#include <cstring>
#include <vector>

namespace {

// Rows start at trail 0x40, so each of the 126 lead bytes has 192 cells, 24192 in all.
constexpr int kTrailBase = 0x40;
constexpr int kTrailCount = 0x100 - kTrailBase;
constexpr int kLeadCount = 0xFE - 0x81 + 1;

// One double-byte code page, decoded both ways. Built once from the system's
// converters, then used without them: lookups cost a table index.
struct DbcsTable
{
    // Bytes 0x80..0xFF that stand alone; 0 = invalid (or a lead byte).
    char16_t single[256] = {};
    // Lead 0x81..0xFE by trail 0x40..0xFF; 0 = no character.
    char16_t pair[kLeadCount * kTrailCount] = {};
    // Valid trail bytes of the code page (a pair with such a trail is one
    // character even when the code is unassigned).
    bool trail[256] = {};
    // UTF-16 unit -> bytes: 0 = none, < 0x100 one byte, else lead << 8 | trail.
    uint16_t reverse[65536] = {};
};

// Decodes one code with iconv; 0 when it is not exactly one BMP character.
char16_t DecodeOne(iconv_t cd, const unsigned char* bytes, size_t n)
{
    // Null buffers put the converter back in its initial state, so a code that failed before
    // cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2];
    std::memcpy(in, bytes, n);
    char out[8];
    char* ip = in;
    char* op = out;
    size_t il = n;
    size_t ol = sizeof out;
    // Exactly two output bytes mean one UTF-16 unit; a surrogate pair would take four and is
    // refused.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || op - out != 2)
        return 0;
    const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
    if (u >= 0xD800 && u <= 0xDFFF)
        return 0;
    return u;
}

// The code page's own encoding of u, for characters that two codes decode to.
uint16_t EncodeOne(iconv_t cd, char16_t u)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    char out[8];
    char* ip = in;
    char* op = out;
    size_t il = 2;
    size_t ol = sizeof out;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0)
        return 0;
    const auto* o = reinterpret_cast<const unsigned char*>(out);
    if (op - out == 1)
        return o[0];
    if (op - out == 2)
        return static_cast<uint16_t>(o[0] << 8 | o[1]);
    return 0;
}

// Tries every code of the page in ascending order and records both directions. The caller gets a
// heap object of about 176 KB whose cells start at zero, so whatever is not filled in here reads
// as "none".
DbcsTable* BuildTable(const char* name, bool (*isTrail)(int))
{
    auto* t = new DbcsTable;
    // Done before the converters are opened, so that even an ASCII-only table takes a valid pair
    // as one character and gives one '?' for it, not two.
    for (int b = 0; b < 256; ++b)
        t->trail[b] = isTrail(b);
    iconv_t dec = iconv_open("UTF-16LE", name);
    iconv_t enc = iconv_open(name, "UTF-16LE");
    if (dec == reinterpret_cast<iconv_t>(-1) || enc == reinterpret_cast<iconv_t>(-1)) {
        // Without the converters only ASCII is known; everything else is '?'.
        if (dec != reinterpret_cast<iconv_t>(-1))
            iconv_close(dec);
        if (enc != reinterpret_cast<iconv_t>(-1))
            iconv_close(enc);
        return t;
    }
    // The first code that decodes to u takes the slot. When a second code gives the same u, the
    // converter's own choice decides; if it has none, the first code stays.
    auto addReverse = [&](char16_t u, uint16_t code) {
        // The encoder writes units below 0x80 directly and does not look them up.
        if (u < 0x80)
            return;
        if (t->reverse[u] == 0) {
            t->reverse[u] = code;
        } else if (t->reverse[u] != code) {
            const uint16_t own = EncodeOne(enc, u);
            if (own)
                t->reverse[u] = own;
        }
    };
    for (int b = 0x80; b <= 0xFF; ++b) {
        // Lead bytes are left out, so just 0x80 and 0xFF are tried as single bytes.
        if (b >= 0x81 && b <= 0xFE)
            continue;
        const unsigned char c = static_cast<unsigned char>(b);
        t->single[b] = DecodeOne(dec, &c, 1);
        if (t->single[b])
            addReverse(t->single[b], static_cast<uint16_t>(b));
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = kTrailBase; trail <= 0xFF; ++trail) {
            if (!t->trail[trail])
                continue;
            const unsigned char code[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
            const char16_t u = DecodeOne(dec, code, 2);
            t->pair[(lead - 0x81) * kTrailCount + (trail - kTrailBase)] = u;
            if (u)
                addReverse(u, static_cast<uint16_t>(lead << 8 | trail));
        }
    }
    iconv_close(dec);
    iconv_close(enc);
    return t;
}

bool GbkTrail(int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }
bool Big5Trail(int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE); }

const DbcsTable& Gbk()
{
    // A function-local static is initialised once even when several threads arrive together. The
    // table is never deleted, so it stays usable while other static objects are destroyed.
    static const DbcsTable* t = BuildTable("CP936", GbkTrail);
    return *t;
}

const DbcsTable& Big5()
{
    static const DbcsTable* t = BuildTable("CP950", Big5Trail);
    return *t;
}

// Maps the three ANSI aliases to 950. Other numbers pass through, supported or not, and are judged
// by the callers.
UINT ResolveCodePage(UINT cp)
{
    if (cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP)
        return CP_BIG5;
    return cp;
}

// Null stands for UTF-8 as well as for an unsupported page, so callers must also compare with
// CP_UTF8.
const DbcsTable* TableFor(UINT cp)
{
    if (cp == CP_GBK)
        return &Gbk();
    if (cp == CP_BIG5)
        return &Big5();
    return nullptr;
}

// Zero cannot mark a bad sequence here, because a zero byte decodes validly to U+0000.
constexpr char16_t kBad = 0xFFFF;

// Decodes one character at s (n > 0 bytes left) and returns the bytes used;
// *u is kBad for an invalid sequence.
int DecodeDbcs(const DbcsTable& t, const unsigned char* s, int n, char16_t* u)
{
    const unsigned char b = s[0];
    if (b < 0x80) {
        *u = b;
        return 1;
    }
    if (b >= 0x81 && b <= 0xFE) {
        // A lead byte with a missing or invalid trail uses up only itself, so the next byte is
        // decoded on its own: 81 0A gives a bad character and then a newline.
        if (n >= 2 && t.trail[s[1]]) {
            // For the bytes C4 E3 the cell is 67 * 192 + 163 = 13027.
            const char16_t c = t.pair[(b - 0x81) * kTrailCount + (s[1] - kTrailBase)];
            *u = c ? c : kBad;
            return 2;
        }
        *u = kBad;
        return 1;
    }
    *u = t.single[b] ? t.single[b] : kBad;
    return 1;
}

// Decodes one UTF-8 sequence; *cp is the code point or -1 when invalid.
int DecodeUtf8(const unsigned char* s, int n, int32_t* cp)
{
    const unsigned char b = s[0];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    int need;
    int32_t v;
    int32_t min;
    // C0 and C1 could only begin overlong forms, and F5 upwards would exceed U+10FFFF, so none of
    // them is accepted as a first byte.
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1, v = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2, v = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3, v = b & 0x07, min = 0x10000;
    } else {
        *cp = -1;
        return 1;
    }
    int i = 1;
    for (; i <= need; ++i) {
        // The byte that breaks the sequence is not used up. For E4 41 this returns 1, and the next
        // call decodes 41 as 'A'.
        if (i >= n || (s[i] & 0xC0) != 0x80) {
            *cp = -1;
            return i;
        }
        v = (v << 6) | (s[i] & 0x3F);
    }
    // Well-formed bytes can still give a forbidden value: E0 80 80 yields 0, below the minimum
    // 0x800, and ED A0 80 yields the surrogate 0xD800.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        *cp = -1;
        return i;
    }
    *cp = v;
    return i;
}

// Writes unit to dst when there is room; counts it always.
struct WideSink
{
    char16_t* dst;
    int cap;
    int count = 0;
    bool overflow = false;
    void put(char16_t u)
    {
        // A capacity of 0 is a size query: units are counted and dst, which may be null, is not
        // touched.
        if (cap > 0) {
            if (count >= cap) {
                overflow = true;
                return;
            }
            dst[count] = u;
        }
        ++count;
    }
};

struct ByteSink
{
    char* dst;
    int cap;
    int count = 0;
    bool overflow = false;
    void put(char b)
    {
        if (cap > 0) {
            // Once set, overflow ends the caller's loop and turns its result into 0. Bytes stored
            // before that stay in dst.
            if (count >= cap) {
                overflow = true;
                return;
            }
            dst[count] = b;
        }
        ++count;
    }
};

} // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, char16_t* dst, int dstLen)
{
    const UINT cp = ResolveCodePage(codePage);
    if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst))
        return 0;
    const DbcsTable* table = TableFor(cp);
    if (!table && cp != CP_UTF8)
        return 0;
    // With -1 the terminator is part of n and is converted like any other character.
    const size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
    if (n > static_cast<size_t>(INT32_MAX))
        return 0;
    const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    WideSink out{dst, dstLen};
    size_t i = 0;
    while (i < n && !out.overflow) {
        const int left = static_cast<int>(n - i);
        if (table) {
            char16_t u;
            // Both decoders use at least one byte and never more than left, so the loop ends
            // exactly at n.
            i += static_cast<size_t>(DecodeDbcs(*table, s + i, left, &u));
            if (u == kBad) {
                if (strict)
                    return 0;
                u = u'?';
            }
            out.put(u);
        } else {
            int32_t c;
            i += static_cast<size_t>(DecodeUtf8(s + i, left, &c));
            if (c < 0) {
                if (strict)
                    return 0;
                c = 0xFFFD;
            }
            if (c >= 0x10000) {
                // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and becomes D83D DE00.
                c -= 0x10000;
                out.put(static_cast<char16_t>(0xD800 + (c >> 10)));
                out.put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            } else {
                out.put(static_cast<char16_t>(c));
            }
        }
    }
    return out.overflow ? 0 : out.count;
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, const char16_t* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, BOOL* usedDefault)
{
    const UINT cp = ResolveCodePage(codePage);
    // Cleared before the argument checks, so the caller's flag is defined even when the call
    // fails.
    if (usedDefault)
        *usedDefault = FALSE;
    if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst))
        return 0;
    const DbcsTable* table = TableFor(cp);
    if (!table && cp != CP_UTF8)
        return 0;
    size_t n;
    if (srcLen == -1) {
        n = 0;
        while (src[n])
            ++n;
        ++n;
    } else {
        n = static_cast<size_t>(srcLen);
    }
    const char fallback = defaultChar && *defaultChar ? *defaultChar : '?';
    ByteSink out{dst, dstLen};
    for (size_t i = 0; i < n && !out.overflow; ++i) {
        const char16_t u = src[i];
        const bool high = u >= 0xD800 && u <= 0xDBFF;
        // The second half is looked for only within the n units, so a high surrogate at the end
        // counts as unpaired.
        const bool pairs = high && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF;
        if (table) {
            if (u < 0x80) {
                out.put(static_cast<char>(u));
                continue;
            }
            // Surrogates have no double-byte code. A pair and a lone half each end up as one
            // fallback byte.
            const uint16_t code = (u >= 0xD800 && u <= 0xDFFF) ? 0 : table->reverse[u];
            if (pairs)
                ++i; // a character beyond the BMP is one default character
            if (code == 0) {
                out.put(fallback);
                if (usedDefault)
                    *usedDefault = TRUE;
            } else if (code < 0x100) {
                out.put(static_cast<char>(code));
            } else {
                out.put(static_cast<char>(code >> 8));
                out.put(static_cast<char>(code & 0xFF));
            }
            continue;
        }
        int32_t c = u;
        if (pairs) {
            // Takes the low half as well: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((u - 0xD800) << 10) + (src[++i] - 0xDC00);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            c = 0xFFFD;
        }
        // The value picks the length, and each following byte carries six bits: U+4F60 becomes E4
        // BD A0.
        if (c < 0x80) {
            out.put(static_cast<char>(c));
        } else if (c < 0x800) {
            out.put(static_cast<char>(0xC0 | (c >> 6)));
            out.put(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.put(static_cast<char>(0xE0 | (c >> 12)));
            out.put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.put(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.put(static_cast<char>(0xF0 | (c >> 18)));
            out.put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.put(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out.overflow ? 0 : out.count;
}

namespace plat {

QString DecodeText(UINT codePage, const char* bytes, int len)
{
    if (!bytes)
        return {};
    const size_t n = len < 0 ? std::strlen(bytes) : static_cast<size_t>(len);
    if (n == 0 || n > static_cast<size_t>(INT32_MAX / 2))
        return {};
    // At most one UTF-16 unit per byte (a four-byte UTF-8 sequence gives two).
    QString out(static_cast<qsizetype>(n), Qt::Uninitialized);
    const int got = MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(n),
                                        reinterpret_cast<char16_t*>(out.data()), static_cast<int>(n));
    // An unsupported code page gives 0 and so an empty string.
    out.truncate(got);
    return out;
}

std::string EncodeText(UINT codePage, const QString& text)
{
    if (text.isEmpty() || text.size() > INT32_MAX / 4)
        return {};
    const auto* src = reinterpret_cast<const char16_t*>(text.utf16());
    const int srcLen = static_cast<int>(text.size());
    // Three bytes per unit are enough for UTF-8, since a four-byte character comes from two units.
    // The size limit above keeps the product within an int.
    std::string out(static_cast<size_t>(srcLen) * (ResolveCodePage(codePage) == CP_UTF8 ? 3 : 2), '\0');
    const int got = WideCharToMultiByte(codePage, 0, src, srcLen, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(static_cast<size_t>(got));
    return out;
}

// Goes through UTF-16, so a character that either page lacks is replaced and cannot be recovered
// by recoding back.
std::string Recode(UINT from, UINT to, std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX / 4))
        return {};
    return EncodeText(to, DecodeText(from, bytes.data(), static_cast<int>(bytes.size())));
}

bool IsLeadByte(UINT codePage, unsigned char b)
{
    const UINT cp = ResolveCodePage(codePage);
    // Trail bytes can fall in the same range, so the answer holds only for a byte at the start of
    // a character.
    return (cp == CP_GBK || cp == CP_BIG5) && b >= 0x81 && b <= 0xFE;
}

int CharBytes(UINT codePage, const char* p, int len)
{
    if (!p || len <= 0)
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const UINT cp = ResolveCodePage(codePage);
    if (cp == CP_UTF8) {
        int32_t c;
        return DecodeUtf8(s, len, &c);
    }
    // A lead byte at the end of the text or before a zero counts as one byte.
    if (IsLeadByte(cp, s[0]) && len >= 2 && s[1] != 0)
        return 2;
    return 1;
}

const char* CharNext(UINT codePage, const char* p)
{
    if (!p || !*p)
        return p;
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    if (ResolveCodePage(codePage) == CP_UTF8) {
        int i = 1;
        // A zero is not a continuation byte, so a cut-off sequence stops at the terminator.
        while (i < 4 && (s[i] & 0xC0) == 0x80)
            ++i;
        return p + i;
    }
    if (IsLeadByte(codePage, s[0]) && s[1] != 0)
        return p + 2;
    return p + 1;
}

char* CharNext(UINT codePage, char* p)
{
    return const_cast<char*>(CharNext(codePage, static_cast<const char*>(p)));
}

} // namespace plat
