/*
 * Converts texts between GBK and Big5, passes settings through those conversions, and holds the
 * client's small text rules: input checks, code prefixes, market types, a capped text file and
 * field splitting. Settings files hold GBK while the program works in Big5, so ReadIniString
 * converts after reading and WriteIniString before writing. The way to GBK runs through Unicode,
 * where a character table built at first use replaces traditional forms with simplified ones.
 * ConvertToGbkText works in buffers shared by its callers, so its result must be used or copied
 * before the next call.
 */
#include "trading/link/TradeText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <opencc/Config.hpp>
#include <opencc/Converter.hpp>

#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

namespace {

char g_gbkBuffer[kTradeTextBuffer];
char16_t g_gbkScratch[kTradeTextBuffer];

// Traditional to simplified, one character to one character, from the
// character table only (widths stay).
class SimplifiedMap {
public:
    static const SimplifiedMap& Get()
    {
        // Built on the first call and kept until the program ends. Being static, its 128 KB table
        // stays off the stack.
        static SimplifiedMap map;
        return map;
    }
    char16_t operator()(char16_t c) const { return m_table[c]; }

private:
    SimplifiedMap()
    {
        // Starts with each character mapped to itself, so whatever the loop below skips or cannot
        // convert passes through unchanged.
        for (unsigned c = 0; c < 0x10000; ++c)
            m_table[c] = char16_t(c);
        try {
            const std::string json = R"({"name":"t2s characters","segmentation":{"type":"mmseg","dict":{"type":"ocd2","file":"TSCharacters.ocd2"}},)"
                                     R"("conversion_chain":[{"dict":{"type":"ocd2","file":"TSCharacters.ocd2"}}]})";
            opencc::Config config;
            opencc::ConverterPtr conv = config.NewFromString(json, "/usr/share/opencc/");
            for (unsigned c = 0x2E80; c < 0xFFF0; ++c) {
                // Surrogate halves are not characters by themselves and have no UTF-8 form.
                if (c >= 0xD800 && c < 0xE000)
                    continue;
                const std::u16string one(1, char16_t(c));
                char buf[8];
                const int n = WideCharToMultiByte(CP_UTF8, 0, one.data(), 1, buf, sizeof(buf), nullptr, nullptr);
                if (n <= 0)
                    continue;
                const std::string out = conv->Convert(std::string(buf, size_t(n)));
                char16_t back[4];
                const int m = MultiByteToWideChar(CP_UTF8, 0, out.data(), int(out.size()), back, 4);
                // Only a result of one UTF-16 unit is taken, which keeps the text's length in
                // units the same and lets ConvertBig5ToGbk replace characters in place.
                if (m == 1)
                    m_table[c] = back[0];
            }
        } catch (...) {
            // Without the table texts keep their traditional forms.
        }
    }
    char16_t m_table[0x10000];
};

} // namespace

char* ConvertToBig5Text(const char* text)
{
    static std::once_flag once;
    std::call_once(once, [] { SetConvertClearsBuffer(true); });
    return ConvertText(text);
}

char* ConvertToBig5InPlace(char* text)
{
    static std::once_flag once;
    std::call_once(once, [] { SetConvertClearsBuffer(true); });
    return ConvertTextInPlace(text);
}

// Returns the number of bytes written without the terminator, or 0 with an empty out for null,
// empty, too long or unconvertible input. out needs kTradeTextBuffer bytes and a given scratch as
// many units. out must not overlap in, because out is emptied before in is read.
int ConvertBig5ToGbk(char* out, const char* in, char16_t* scratch)
{
    if (!out)
        return 0;
    out[0] = 0;
    if (!in)
        return 0;
    const size_t len = std::strlen(in);
    if (len > size_t(kTradeTextMaxSource) || len == 0)
        return 0;
    std::unique_ptr<char16_t[]> own;
    if (!scratch) {
        own.reset(new char16_t[kTradeTextBuffer]);
        scratch = own.get();
    }
    const int units = MultiByteToWideChar(CP_BIG5, 0, in, int(len), scratch, kTradeTextBuffer - 1);
    if (units <= 0)
        return 0;
    const SimplifiedMap& map = SimplifiedMap::Get();
    for (int i = 0; i < units; ++i)
        scratch[i] = map(scratch[i]);
    // A character that GBK lacks becomes "?". The length is passed without a terminator, so one
    // place is kept free and the end is set by hand below.
    const int n = WideCharToMultiByte(CP_GBK, 0, scratch, units, out, kTradeTextBuffer - 1, "?", nullptr);
    if (n <= 0) {
        out[0] = 0;
        return 0;
    }
    out[n] = 0;
    return n;
}

char* ConvertToGbkText(const char* text)
{
    std::memset(g_gbkBuffer, 0, sizeof(g_gbkBuffer));
    ConvertBig5ToGbk(g_gbkBuffer, text, g_gbkScratch);
    return g_gbkBuffer;
}

int ReadIniString(const char* section, const char* key, const char* def, char* out, int size, const char* file)
{
    if (!out || size <= 0)
        return 0;
    // The returned count is taken before the conversion to Big5, so it describes the text as read
    // from the file.
    const int n = int(GetPrivateProfileStringA(section, key, def, out, DWORD(size), file));
    ConvertToBig5InPlace(out);
    return n;
}

void WriteIniString(const char* section, const char* key, const char* value, const char* file)
{
    // A null value is passed on as null, which makes the profile call delete the key; an empty
    // string would keep it with no value.
    WritePrivateProfileStringA(section, key, value ? ConvertToGbkText(value) : nullptr, file);
}

int ValidateInputText(const std::string& text, int kind)
{
    // Empty input and kinds outside 1 to 9 are accepted, so a caller who requires a value must
    // check for that separately.
    if (kind <= 0 || kind > 9 || text.empty())
        return 1;
    int points = 0, minus = 0;
    for (char ch : text) {
        // As signed values, the bytes of Chinese characters from 0x80 up are negative and match
        // none of the kinds.
        const signed char c = static_cast<signed char>(ch);
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool ok = false;
        switch (kind) {
        case 1:
        case 5:
            ok = digit;
            break;
        case 2:
            ok = letter;
            break;
        case 3:
            ok = digit || letter;
            break;
        case 4:
            // The counter moves only when the character is a point, so 12.5 passes and 1.2.3 fails
            // at the second point. Kind 7 allows three in the same way.
            ok = digit || (c == '.' && ++points <= 1);
            break;
        case 6:
            ok = digit || letter || c == '@' || c == '.';
            break;
        case 7:
            ok = digit || (c == '.' && ++points <= 3);
            break;
        case 8:
            ok = c == '*';
            break;
        case 9:
            ok = digit || (c == '.' && ++points <= 1) || (c == '-' && ++minus <= 1);
            break;
        }
        if (!ok)
            return 0;
    }
    return 1;
}

namespace {

// A code's first one or two characters and the price-limit kind they mean;
// the first row that matches wins.
struct PrefixKind {
    const char* prefix;
    short kind;
};

// Two-character prefixes must stand before the single character they start with: 12 gives 4, while
// 15 matches no pair and falls to "1", which gives 9.
constexpr PrefixKind kShenzhenKinds[] = {
    {"00", 0}, {"03", 1}, {"08", 1}, {"10", 2}, {"11", 3}, {"12", 4}, {"13", 5}, {"16", 19}, {"17", 6},
    {"18", 6}, {"1", 9},  {"2", 7},  {"39", 9}, {"3", 8},  {"40", 20}, {"42", 20}, {"58", 11},
};
constexpr PrefixKind kShanghaiKinds[] = {
    {"12", 13}, {"1", 14}, {"2", 15}, {"5", 16}, {"6", 10}, {"70", 11}, {"75", 12}, {"77", 12}, {"7", 18},
};

template <size_t N> short KindByPrefix(const PrefixKind (&rows)[N], char c0, char c1, short otherwise)
{
    for (const PrefixKind& r : rows) {
        // A prefix with a zero second character matches on the first alone. An empty code has c0
        // zero, matches no row and gets the otherwise value.
        if (c0 == r.prefix[0] && (r.prefix[1] == 0 || c1 == r.prefix[1]))
            return r.kind;
    }
    return otherwise;
}

} // namespace

short GetPriceLimitKindOfCode(short market, const char* code)
{
    const char c0 = code && code[0] ? code[0] : 0;
    const char c1 = c0 && code[1] ? code[1] : 0;
    if (market == 0)
        return KindByPrefix(kShenzhenKinds, c0, c1, 9);
    if (market == 1) {
        const long number = code ? std::atol(code) : 0;
        // Codes starting with 0 are split by number: 000300 is 300 and gives 12, 000016 is 16 and
        // gives 18.
        if (c0 == '0')
            return number > 30 ? 12 : 18;
        if (c0 == '9')
            return number < 999000 ? 17 : 18;
        return KindByPrefix(kShanghaiKinds, c0, c1, 18);
    }
    // For other markets the market number itself serves as the kind.
    return market;
}

int GetCurrencyOfMarketType(int marketType)
{
    if (marketType == 2 || marketType == 14)
        return 2;
    if (marketType == 3 || marketType == 13)
        return 1;
    return 0;
}

int IsShanghaiMarketType(int marketType)
{
    return marketType == 1 || marketType == 3 || marketType == 5 || marketType == 13;
}

// Returns 0 only when the file is already over the limit; a file that cannot be opened or
// positioned gives 1, as success does.
int AppendTextFileCapped(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(plat::ToNativePath(path).c_str(), "ab");
    if (!f)
        return 1;
    // In append mode the position before the first write need not be the end, so it is moved there
    // to make ftell give the size.
    if (std::fseek(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        return 1;
    }
    const long size = std::ftell(f);
    // 0xA00000 is 10 MiB. The size is checked before writing, so the last text accepted may take
    // the file past it.
    if (size > 0xA00000L) {
        std::fclose(f);
        return 0;
    }
    std::fwrite("\r\n", 1, 2, f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return 1;
}

void GetCharDelimitedField(const char* list, char* out, unsigned short outputSize, short n, char separator)
{
    if (!out || outputSize == 0)
        return;
    out[0] = 0;
    if (!list || n < 1 || outputSize < 2)
        return;
    const char* p = list;
    // Separators inside a double-byte character are no separators.
    auto step = [](const char* q) { return plat::IsLeadByte(CP_GBK, static_cast<unsigned char>(*q)) && q[1] ? 2 : 1; };
    for (int passed = 0; passed < n - 1; ) {
        if (!*p)
            return;
        if (*p == separator) {
            ++passed;
            ++p;
        } else {
            p += step(p);
        }
    }
    size_t k = 0;
    while (*p && *p != separator) {
        const int s = step(p);
        // A character that does not fit whole ends the copy: with outputSize 4, two double-byte
        // characters give just the first, since 2 + 2 exceeds 3.
        if (k + size_t(s) > size_t(outputSize - 1))
            break;
        std::memcpy(out + k, p, size_t(s));
        k += size_t(s);
        p += s;
    }
    out[k] = 0;
}
