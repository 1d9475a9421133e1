/*
 * Parses INI text into tables of upper-cased section and key names and answers integer look-ups
 * from them. Load and LoadText both drop the old contents and hand the text to Parse; GetInt folds
 * the names it is asked for in the same way, so that they match. In mode 0 nothing is held:
 * loading returns 0 and GetInt asks the profile functions each time. In other modes, look-ups give
 * the default until a load succeeds.
 */
#include "terminal/userfiles/IniCache.h"

#include "platform/fs/File.h"
#include "platform/ini/Profile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Files above this are no settings file; refuse rather than buffer them.
constexpr size_t kMaxFileBytes = size_t(256) << 20;

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsGbkLeadIniCache(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

std::string_view TrimIniCache(std::string_view s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsSpace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && IsSpace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string_view TrimRight(std::string_view s)
{
    size_t e = s.size();
    while (e > 0 && IsSpace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(0, e);
}

// Folds ASCII letters and leaves double-byte characters whole (a trail
// byte can be a letter).
std::string Upper(std::string_view s)
{
    std::string r(s);
    for (size_t i = 0; i < r.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(r[i]);
        // Skipping the trail byte matters because 0x61 to 0x7A can follow a lead byte; folding it
        // would turn the character into another one. A lead byte at the very end stands alone.
        if (IsGbkLeadIniCache(c) && i + 1 < r.size())
            ++i;
        else if (c >= 'a' && c <= 'z')
            r[i] = static_cast<char>(c - 'a' + 'A');
    }
    return r;
}

// Position of the first byte `ch` that is not the trail of a double-byte
// character, npos when none.
size_t FindSingle(std::string_view s, char ch)
{
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (IsGbkLeadIniCache(c) && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (s[i] == ch)
            return i;
    }
    return std::string_view::npos;
}

} // namespace

CIniCache::CIniCache(int mode) : m_mode(mode) {}

CIniCache::~CIniCache() { Clear(); }

void CIniCache::Clear()
{
    m_sections.clear();
    m_loaded = false;
}

int CIniCache::Load(const std::string& path)
{
    if (m_mode == 0)
        return 0;
    m_path = path;
    // Cleared before the read, so a failed load leaves an empty cache and not the previous file's
    // values.
    Clear();
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes, kMaxFileBytes))
        return 0;
    Parse(bytes);
    return 1;
}

int CIniCache::LoadText(std::string_view text)
{
    if (m_mode == 0)
        return 0;
    Clear();
    Parse(text);
    return 1;
}

void CIniCache::Parse(std::string_view text)
{
    m_sections.reserve(100);
    // Set even when the text holds no section; an empty file counts as loaded and every look-up
    // gives its default.
    m_loaded = true;
    // The table that receives the keys. The pointer stays valid while sections are added, because
    // unordered_map does not move its elements when it rehashes.
    KeyTable* current = nullptr;

    auto takeLine = [&](std::string_view raw) {
        const std::string_view line = TrimIniCache(raw);
        if (line.empty())
            return;
        if (line.front() == '[') {
            const size_t close = FindSingle(line, ']');
            // Only a bracket that closes at the end of the line makes a section. "[a]=5" falls
            // through and is stored as key "[A]" of the current section.
            if (close == line.size() - 1) {
                const std::string_view name = line.substr(1, close - 1);
                // "[]" is ignored, and the keys after it still go to the section before it.
                if (!name.empty()) {
                    // A section seen again starts afresh.
                    KeyTable& table = m_sections[Upper(name)];
                    table.clear();
                    table.reserve(1000);
                    current = &table;
                }
                return;
            }
        }
        // A plain search is enough here, unlike for ']': GBK trail bytes start at 0x40, and '=' is
        // 0x3D.
        const size_t eq = line.find('=');
        // Keys ahead of the first section have no table and are dropped.
        if (eq == std::string_view::npos || eq == 0 || !current)
            return;
        const std::string key = Upper(TrimRight(line.substr(0, eq)));
        if (key.empty())
            return;
        // Trailing blanks went with the trimming of the line, so only leading ones are left to
        // skip. A key given twice keeps its last value.
        std::string_view value = line.substr(eq + 1);
        size_t b = 0;
        while (b < value.size() && IsSpace(static_cast<unsigned char>(value[b])))
            ++b;
        (*current)[key] = std::string(value.substr(b));
    };

    // A line ends at LF or at CR LF; a CR alone belongs to the line. The
    // last line needs no line break.
    size_t start = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '\n') {
            size_t end = i;
            if (end > start && text[end - 1] == '\r')
                --end;
            takeLine(text.substr(start, end - start));
            start = i + 1;
        }
    }
    if (start < n)
        takeLine(text.substr(start));
}

// The path argument counts only in mode 0; a loaded cache answers from its tables whatever path is
// passed.
int CIniCache::GetInt(const char* section, const char* key, int def, const char* path) const
{
    if (m_mode == 0)
        return static_cast<int>(GetPrivateProfileIntA(section, key, def, path ? path : m_path.c_str()));
    if (!m_loaded || !section || !key)
        return def;
    const auto s = m_sections.find(Upper(section));
    if (s == m_sections.end())
        return def;
    const auto k = s->second.find(Upper(key));
    // A missing or empty value gives the default, but text without digits, such as "abc", gives 0.
    if (k == s->second.end() || k->second.empty())
        return def;

    std::string_view value = k->second;
    const size_t comment = value.find("//");
    // "15 // note" is cut to "15". A value that starts with "//" is left whole and reads as 0.
    if (comment != std::string_view::npos && comment > 0)
        value = TrimRight(value.substr(0, comment));
    // atoi: optional blanks and sign, then digits; 0 when none. Kept within int.
    const std::string text(value);
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    // Where long is wider than int, 3000000000 would wrap in the cast; here it becomes 2147483647.
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}
