/*
 * Turns numbers into short display texts and supplies the helpers for trimming, splitting, paths,
 * sorting and code matching. The formatters that return const char* write to a static buffer of
 * their own, so a result lasts until the same function is called again, and threads must not share
 * them. Formats with a unit character are converted on first use and then kept. SplitFields and
 * AppendBackslash step over double-byte characters, so that a trail byte is not taken for a
 * separator or a backslash.
 */
#include "terminal/view/Format.h"

#include "shared/TextConvert.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A format holding a unit character, converted to the display script once.
// ConvertText hands back its shared buffer, so the result is copied.
class DisplayFormat {
public:
    explicit DisplayFormat(const char* gbk)
    {
        const char* converted = ConvertText(gbk);
        if (converted == nullptr || *converted == '\0')
            converted = gbk; // keep the number readable even without a map
        // Copied through "%s" so that the percent sign inside the format is kept and not expanded.
        std::snprintf(m_text, sizeof(m_text), "%s", converted);
    }
    const char* c_str() const { return m_text; }

private:
    char m_text[32];
};

// These are built on the first call, not at program start, and the script in force at that moment
// stays for the whole run.
const char* WanFmt4d() { static const DisplayFormat f("%4d万"); return f.c_str(); }
const char* WanFmt6d() { static const DisplayFormat f("%6d万"); return f.c_str(); }
const char* WanFmt7d() { static const DisplayFormat f("%7d万"); return f.c_str(); }
const char* WanFmt71f() { static const DisplayFormat f("%7.1f万"); return f.c_str(); }
const char* WanFmt72f() { static const DisplayFormat f("%7.2f万"); return f.c_str(); }
const char* WanFmt90f() { static const DisplayFormat f("%9.0f万"); return f.c_str(); }
const char* WanFmt50f() { static const DisplayFormat f("%5.0f万"); return f.c_str(); }
const char* YiFmt62f() { static const DisplayFormat f("%6.2f亿"); return f.c_str(); }
const char* YiFmt61f() { static const DisplayFormat f("%6.1f亿"); return f.c_str(); }
const char* YiFmt60f() { static const DisplayFormat f("%6.0f亿"); return f.c_str(); }
const char* YiFmt72f() { static const DisplayFormat f("%7.2f亿"); return f.c_str(); }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// The compiler can't check a format that is not a literal: pass an int for the %d formats and a
// double for the %f ones.
template <size_t N, typename T>
const char* Put(char (&buf)[N], const char* fmt, T value)
{
    std::snprintf(buf, N, fmt, value);
    return buf;
}
#pragma GCC diagnostic pop

template <size_t N>
const char* PutMissing(char (&buf)[N])
{
    std::snprintf(buf, N, "%s", kMissingValueText);
    return buf;
}

bool IsBlankFormat(char c) { return c == ' '; }
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims in place and returns the new length. "  ab " has start 2 and len 4, so two bytes move to
// the front and 2 is returned. The caller's pointer stays valid.
template <typename Pred>
int TrimWith(char* text, Pred pred)
{
    if (text == nullptr)
        return 0;
    size_t len = std::strlen(text);
    size_t start = 0;
    while (start < len && pred(text[start]))
        ++start;
    while (len > start && pred(text[len - 1]))
        --len;
    if (start > 0)
        std::memmove(text, text + start, len - start);
    text[len - start] = '\0';
    return static_cast<int>(len - start);
}

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

} // namespace

// The value already counts units of 万, so 10000 of them make one 亿: 12345 prints as 1.23亿.
// Decimals drop away as the number grows, to hold the width.
const char* FormatWanUnits(int value)
{
    static char buf[48];
    // Widened first, because the magnitude of the smallest int does not fit in an int.
    const int64_t mag = std::llabs(static_cast<int64_t>(value));
    if (mag < 10000)
        return Put(buf, WanFmt4d(), value);
    const double yi = value / 10000.0;
    if (mag < 100000)
        return Put(buf, YiFmt62f(), yi);
    if (mag < 1000000)
        return Put(buf, YiFmt61f(), yi);
    return Put(buf, YiFmt60f(), yi);
}

const char* FormatVolume(int value)
{
    static char buf[48];
    const int64_t mag = std::llabs(static_cast<int64_t>(value));
    if (mag < 100000)
        return Put(buf, "%6d", value);
    if (mag < 1000000)
        return Put(buf, WanFmt71f(), value / 10000.0);
    // Integer division drops the remainder: 1239999 shows 123万, while the branch above shows
    // 123456 as 12.3万.
    return Put(buf, WanFmt6d(), value / 10000);
}

// Has no step with a decimal, so 123456 shows as 12万 here.
const char* FormatVolumeWide(int value)
{
    static char buf[48];
    const int64_t mag = std::llabs(static_cast<int64_t>(value));
    if (mag < 100000)
        return Put(buf, "%7d", value);
    return Put(buf, WanFmt7d(), value / 10000);
}

// 12345.6 prints as 1.23万 and 250000000 as 2.50亿. NaN needs its own test because it fails every
// comparison and would reach the last line.
const char* FormatAmount(double value)
{
    static char buf[48];
    if (std::isnan(value) || value < 0 || value > 1e15)
        return PutMissing(buf);
    if (value < 10000)
        return Put(buf, "%7.2f", value);
    if (value < 1e8)
        return Put(buf, WanFmt72f(), value * 0.0001);
    return Put(buf, YiFmt72f(), value * 1e-8);
}

const char* FormatAmountF(float value)
{
    static char buf[48];
    if (value < 0)
        return PutMissing(buf);
    // Copied into this function's own buffer, so a later FormatAmount call does not change the
    // text returned here. NaN passes the test above and is caught by FormatAmount.
    std::snprintf(buf, sizeof(buf), "%s", FormatAmount(static_cast<double>(value)));
    return buf;
}

// Gives an empty text, not the missing mark, for NaN and negative values. Smaller amounts are
// still shown in 万, so 3000 becomes 0万.
const char* FormatWanTrimmed(float value)
{
    static char buf[64];
    buf[0] = '\0';
    if (std::isnan(value) || value < 0)
        return buf;
    Put(buf, WanFmt90f(), static_cast<double>(value * 0.0001f));
    TrimSpaces(buf);
    return buf;
}

const char* FormatAmountShort(float value)
{
    static char buf[48];
    if (std::isnan(value) || value <= 0 || value > 1e16f)
        return PutMissing(buf);
    const double v = value;
    if (v < 10000)
        return Put(buf, "%6.1f", v);
    if (v < 1e8)
        return Put(buf, WanFmt50f(), v * 0.0001);
    if (v < 1e10)
        return Put(buf, YiFmt62f(), v * 1e-8);
    if (v < 1e11)
        return Put(buf, YiFmt61f(), v * 1e-8);
    return Put(buf, YiFmt60f(), v * 1e-8);
}

void DecorateValueText(int kind, int positive, char* text, int size)
{
    if (text == nullptr || size <= 0)
        return;
    // Ends the text inside the buffer before strlen runs on it.
    text[size - 1] = '\0';
    if (kind == 1) {
        const size_t len = std::strlen(text);
        // Both signs and the zero must fit, or nothing is added: with size 8 a length of 5 passes
        // and 6 does not.
        if (len + 2 < static_cast<size_t>(size)) {
            text[len] = '%';
            text[len + 1] = '%';
            text[len + 2] = '\0';
        }
    }
    TrimSpaces(text);
    // Runs after the trim, so the plus sign stands directly before the first digit. The move takes
    // the zero along.
    if (kind == 2 && positive) {
        const size_t len = std::strlen(text);
        if (len + 1 < static_cast<size_t>(size)) {
            std::memmove(text + 1, text, len + 1);
            text[0] = '+';
        }
    }
}

// Nearness does not carry over: 0 equals 0.000008 and that equals 0.000016, yet 0 is less than
// 0.000016. Don't use it as a sort order. NaN on either side gives -1.
int CompareFloat(float a, float b)
{
    if (std::fabs(a - b) < 0.00001f)
        return 0;
    return a > b ? 1 : -1;
}

int TrimWhitespace(char* text) { return TrimWith(text, IsWhite); }

// Removes blanks only, leaving tabs and line ends, and returns 0 whatever the length.
int TrimSpaces(char* text)
{
    TrimWith(text, IsBlankFormat);
    return 0;
}

void TrimCString(std::string& text)
{
    const char* ws = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(ws);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    const size_t last = text.find_last_not_of(ws);
    text = text.substr(first, last - first + 1);
}

// Cuts the text in place and points fields into it, so the text must outlive them. Empty fields
// count: "a,,b" gives 3 and an empty text gives 1. The result also counts fields beyond maxFields,
// so callers must limit their loop themselves. A text of 32768 bytes or more is refused with 0.
int SplitFields(char* text, char** fields, int maxFields, const char* separators)
{
    if (text == nullptr || separators == nullptr)
        return 0;
    const size_t len = strnlen(text, 32768);
    if (len >= 32768)
        return 0;
    int count = 0;
    char* start = text;
    for (char* p = text;; ++p) {
        const bool end = *p == '\0';
        // Separators are single-byte; a trail byte of a double-byte
        // character is never taken for one.
        if (!end && IsLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') {
            ++p;
            continue;
        }
        if (end || std::strchr(separators, *p) != nullptr) {
            *p = '\0';
            if (fields != nullptr && count < maxFields) {
                // Works because the separator is already a zero; the trim stops there and can't
                // reach the next field.
                TrimWhitespace(start);
                fields[count] = start;
            }
            ++count;
            start = p + 1;
            if (end)
                break;
        }
    }
    return count & 0xFFFF;
}

// Fields count from 1, and the separator is one whole string, not a set of characters as in
// SplitFields. Field 2 of "a;b;c" is "b". A result of 0 means either an empty field or none.
int GetDelimitedField(const char* text, char* out, size_t outSize, const char* separator, int n)
{
    if (out == nullptr || outSize == 0)
        return 0;
    out[0] = '\0';
    if (text == nullptr || separator == nullptr || *separator == '\0' || n < 1)
        return 0;
    const size_t sepLen = std::strlen(separator);
    const char* field = text;
    for (int i = 1; i < n; ++i) {
        const char* next = std::strstr(field, separator);
        if (next == nullptr)
            return 0;
        field = next + sepLen;
    }
    const char* stop = std::strstr(field, separator);
    size_t len = stop != nullptr ? static_cast<size_t>(stop - field) : std::strlen(field);
    if (len > outSize - 1)
        len = outSize - 1;
    std::memcpy(out, field, len);
    out[len] = '\0';
    return static_cast<int>(len);
}

// The tag is given without its '=', since one character after it is skipped. With tag "name" and
// end marker ";", "name=abc;x" gives "abc". Without a marker in the text the value runs to the
// end, cut to fit out. Null means no tag was found or an argument was unusable.
char* ExtractTaggedValue(const char* text, const char* tag, char* out, int outSize, const char* endMarker)
{
    if (out == nullptr || outSize <= 0)
        return nullptr;
    out[0] = '\0';
    if (text == nullptr || tag == nullptr || *tag == '\0')
        return nullptr;
    const char* hit = std::strstr(text, tag);
    if (hit == nullptr)
        return nullptr;
    const char* value = hit + std::strlen(tag);
    if (*value != '\0')
        ++value; // the '=' of key=value
    size_t len = std::strlen(value);
    if (endMarker != nullptr && *endMarker != '\0') {
        const char* stop = std::strstr(value, endMarker);
        if (stop != nullptr)
            len = static_cast<size_t>(stop - value);
    }
    if (len > static_cast<size_t>(outSize - 1))
        len = static_cast<size_t>(outSize - 1);
    std::memcpy(out, value, len);
    out[len] = '\0';
    return out;
}

namespace {
// True when the last character of text is a '\' of its own, not the trail
// byte of a double-byte character.
bool EndsWithBackslash(const char* text, size_t len)
{
    // Must read from the front: only the bytes before it tell whether a final 0x5C is a character
    // or a trail byte.
    bool last = false;
    for (size_t i = 0; i < len; ++i) {
        if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < len) {
            last = false;
            ++i;
        } else {
            last = text[i] == '\\';
        }
    }
    return last;
}
} // namespace

void AppendBackslash(char* path, size_t size)
{
    if (path == nullptr || size == 0)
        return;
    const size_t len = strnlen(path, size);
    // Needs room for the backslash and the zero: size 8 takes a length of 6 but not 7. An
    // unterminated buffer has len equal to size and is left alone too.
    if (len == 0 || len > 255 || len + 2 > size)
        return;
    if (!EndsWithBackslash(path, len)) {
        path[len] = '\\';
        path[len + 1] = '\0';
    }
}

void AppendBackslash(std::string& path)
{
    if (path.empty() || path.size() > 255)
        return;
    if (!EndsWithBackslash(path.data(), path.size()))
        path += '\\';
}

// Code 2 turns 7 into "07", code 3 into "007"; other codes add no zeros.
std::string FormatIntCString(int value, int widthCode)
{
    char buf[32];
    if (widthCode == 2)
        std::snprintf(buf, sizeof(buf), "%02d", value);
    else if (widthCode == 3)
        std::snprintf(buf, sizeof(buf), "%03d", value);
    else
        std::snprintf(buf, sizeof(buf), "%d", value);
    return buf;
}

std::string FormatFloat3CString(float value)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.3f", static_cast<double>(value));
    return buf;
}

std::string FormatFloatCString(float value, int decimalsCode)
{
    char buf[64];
    // Any code but 3 gives two decimals.
    std::snprintf(buf, sizeof(buf), decimalsCode == 3 ? "%.3f" : "%.2f", static_cast<double>(value));
    return buf;
}

// Compares instead of subtracting, which could overflow for values of opposite sign.
int CompareIntDescending(const void* a, const void* b)
{
    int x, y;
    std::memcpy(&x, a, sizeof(x));
    std::memcpy(&y, b, sizeof(y));
    return x > y ? -1 : (x < y ? 1 : 0);
}

// Sorts upward on records with a float at offset 0 and a 16-bit number at offset 4. The copies let
// records lie at any address.
int CompareFloatThenShort(const void* a, const void* b)
{
    float fa, fb;
    int16_t sa, sb;
    std::memcpy(&fa, a, 4);
    std::memcpy(&fb, b, 4);
    if (fa < fb)
        return -1;
    if (fa > fb)
        return 1;
    std::memcpy(&sa, static_cast<const char*>(a) + 4, 2);
    std::memcpy(&sb, static_cast<const char*>(b) + 4, 2);
    return sa < sb ? -1 : (sa > sb ? 1 : 0);
}

int CompareTextThenShort(const void* a, const void* b)
{
    const char* ta = static_cast<const char*>(a);
    const char* tb = static_cast<const char*>(b);
    // Reads at most 21 bytes, so a text that fills its field needs no zero. The number follows at
    // the odd offset 21, hence the copies.
    const int c = std::strncmp(ta, tb, 21);
    if (c != 0)
        return c < 0 ? -1 : 1;
    int16_t sa, sb;
    std::memcpy(&sa, ta + 21, 2);
    std::memcpy(&sb, tb + 21, 2);
    return sa < sb ? -1 : (sa > sb ? 1 : 0);
}


// Returns 0 for a match, as strcmp does, while MatchIndexFutureCode returns 1. When one side ends
// before length, the other must end there as well.
int MatchCodePattern(const char* pattern, const char* code, int length)
{
    if (pattern == nullptr || code == nullptr)
        return 1;
    for (int i = 0; i < length; ++i) {
        const char p = pattern[i];
        const char c = code[i];
        if (p == '\0' || c == '\0')
            return p == c ? 0 : 1;
        if (!CodePatternCharMatches(p, c))
            return 1;
    }
    return 0;
}

// Compares with "IF" rewritten as "30": "IF1005" becomes "301005", which matches prefix "3010" at
// length 4. No more than 8 characters are compared, and a length of zero or less matches any code.
int MatchIndexFutureCode(const char* prefix, int length, const char* code)
{
    if (prefix == nullptr || code == nullptr)
        return 0;
    char text[16] = {};
    size_t o = 0;
    for (const char* p = code; *p != '\0' && o < sizeof(text) - 1; ++p) {
        if (p[0] == 'I' && p[1] == 'F' && o + 2 < sizeof(text)) {
            text[o++] = '3';
            text[o++] = '0';
            ++p;
        } else {
            text[o++] = *p;
        }
    }
    text[o] = '\0';
    const int n = length < 8 ? length : 8;
    if (n <= 0)
        return 1;
    return std::strncmp(text, prefix, static_cast<size_t>(n)) == 0 ? 1 : 0;
}
