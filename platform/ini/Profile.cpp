#include "platform/ini/Profile.h"
#include "platform/fs/File.h"
#include "platform/fs/Path.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1A; }

std::string_view Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// Case-blind for ASCII letters only, and never for the trail byte of a
// double-byte character (trail bytes may be letters).
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (IsLead(x) && i + 1 < a.size()) {
            if (x != y || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A hash that names equal under SameName share: ASCII letters count in
// lower case, double-byte characters as they are.
size_t FoldedNameHash(std::string_view s, size_t seed)
{
    uint64_t h = 1469598103934665603ull ^ seed;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (IsLead(c) && i + 1 < s.size()) {
            h = (h ^ c) * 1099511628211ull;
            c = static_cast<unsigned char>(s[++i]);
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c - 'A' + 'a');
        }
        h = (h ^ c) * 1099511628211ull;
    }
    return static_cast<size_t>(h);
}

} // namespace

namespace profiledetail {

enum class Kind { Other, Section, Key };

constexpr size_t npos = static_cast<size_t>(-1);

struct Line {
    size_t begin = 0;   // first byte of the line
    size_t end = 0;     // end of its text (before CR/LF)
    size_t next = 0;    // first byte of the following line
    Kind kind = Kind::Other;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed
};

// A name within a section (the line of its header; npos for the section
// names themselves), matched as SameName matches. The name views the file's
// bytes or the caller's text: an index costs no copy of its names.
struct NameKey {
    size_t header = npos;
    std::string_view name;
};
struct NameKeyHash {
    size_t operator()(const NameKey& k) const;
};
struct NameKeyEqual {
    bool operator()(const NameKey& a, const NameKey& b) const;
};
using NameIndex = std::unordered_map<NameKey, size_t, NameKeyHash, NameKeyEqual>;

struct Parsed {
    std::string bytes;
    std::vector<Line> lines;
    bool crlf = true; // line break used when adding lines
    // What reads look up: the header line of the first section of every
    // name, and the first line of every key within that section.
    NameIndex firstSection;
    NameIndex firstKey;
};

size_t NameKeyHash::operator()(const NameKey& k) const { return FoldedNameHash(k.name, k.header); }

bool NameKeyEqual::operator()(const NameKey& a, const NameKey& b) const
{
    return a.header == b.header && SameName(a.name, b.name);
}

} // namespace profiledetail

namespace {

using profiledetail::Kind;
using profiledetail::Line;
using profiledetail::npos;
using profiledetail::NameKey;
using profiledetail::Parsed;

void IndexProfile(Parsed& p)
{
    p.firstSection.clear();
    p.firstKey.clear();
    size_t sections = 0;
    for (const Line& l : p.lines)
        sections += l.kind == Kind::Section;
    p.firstSection.reserve(sections);
    p.firstKey.reserve(p.lines.size() - sections);
    size_t header = npos;
    bool first = false;
    for (size_t i = 0; i < p.lines.size(); ++i) {
        const Line& l = p.lines[i];
        if (l.kind == Kind::Section) {
            header = i;
            first = p.firstSection.emplace(NameKey{npos, l.name}, i).second;
        } else if (l.kind == Kind::Key && first) {
            p.firstKey.emplace(NameKey{header, l.name}, i);
        }
    }
}

void Parse(Parsed& p)
{
    p.lines.clear();
    const std::string& s = p.bytes;
    size_t pos = 0;
    // A UTF-8 byte order mark is not part of the first line's text.
    if (s.size() >= 3 && static_cast<unsigned char>(s[0]) == 0xEF && static_cast<unsigned char>(s[1]) == 0xBB &&
        static_cast<unsigned char>(s[2]) == 0xBF)
        pos = 3;
    p.lines.reserve(static_cast<size_t>(std::count(s.begin(), s.end(), '\n')) + 1);
    const size_t firstLf = s.find('\n');
    p.crlf = firstLf == std::string::npos || (firstLf > 0 && s[firstLf - 1] == '\r');
    while (pos < s.size()) {
        Line l;
        l.begin = pos;
        size_t lf = s.find('\n', pos);
        l.next = lf == std::string::npos ? s.size() : lf + 1;
        l.end = lf == std::string::npos ? s.size() : lf;
        if (l.end > l.begin && s[l.end - 1] == '\r')
            --l.end;
        std::string_view text = Trim(std::string_view(s).substr(l.begin, l.end - l.begin));
        if (!text.empty() && text[0] == '[') {
            size_t close = text.rfind(']');
            if (close != std::string_view::npos && close > 0) {
                l.kind = Kind::Section;
                l.name = Trim(text.substr(1, close - 1));
            }
        } else if (!text.empty() && text[0] != ';') {
            size_t eq = text.find('=');
            std::string_view key = Trim(eq == std::string_view::npos ? text : text.substr(0, eq));
            if (!key.empty()) {
                l.kind = Kind::Key;
                l.name = key;
                l.value = eq == std::string_view::npos ? std::string_view() : Trim(text.substr(eq + 1));
            }
        }
        p.lines.push_back(l);
        pos = l.next;
    }
    IndexProfile(p);
}

// The header line of the first section of that name, npos if none.
size_t IndexedSection(const Parsed& p, std::string_view name)
{
    auto it = p.firstSection.find(NameKey{npos, name});
    return it == p.firstSection.end() ? npos : it->second;
}

// The first line of the key in the first section of its name.
size_t IndexedKey(const Parsed& p, size_t header, std::string_view key)
{
    auto it = p.firstKey.find(NameKey{header, key});
    return it == p.firstKey.end() ? npos : it->second;
}

// Index of the first line of the next section named so from line `from`,
// npos if none.
size_t FindSection(const Parsed& p, std::string_view name, size_t from)
{
    for (size_t i = from; i < p.lines.size(); ++i)
        if (p.lines[i].kind == Kind::Section && SameName(p.lines[i].name, name))
            return i;
    return npos;
}

// One past the last line of the section starting at `header`.
size_t SectionEnd(const Parsed& p, size_t header)
{
    size_t i = header + 1;
    while (i < p.lines.size() && p.lines[i].kind != Kind::Section)
        ++i;
    return i;
}

// Parsed files by native path. An entry is trusted while size, inode and
// change time are unchanged and the change lay well before the reading;
// otherwise the file is read again. Our own writes replace the entry.
struct CacheEntry {
    std::shared_ptr<const Parsed> parsed;
    int64_t mtimeNs = 0;
    int64_t loadedNs = 0;
    off_t size = 0;
    ino_t inode = 0;
};

std::mutex g_mutex; // one profile operation at a time within the process
std::unordered_map<std::string, CacheEntry> g_cacheProfile;
constexpr int64_t kTrustGapNsProfile = 2'000'000'000;
constexpr size_t kMaxCached = 64;
constexpr size_t kMaxFileBytes = 64u << 20; // larger files are not settings

int64_t NowNsProfile()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The whole file at `native` into `out`; false (and `out` empty) when it
// cannot be read or is larger than any settings file. `st` is the state
// of the file that was read.
bool ReadProfileBytes(const std::string& native, std::string& out, struct stat& st)
{
    out.clear();
    int fd;
    do {
        fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<uint64_t>(st.st_size) <= kMaxFileBytes;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            got += static_cast<size_t>(n);
        }
        out.resize(ok ? got : 0); // the file may have shrunk meanwhile
    }
    ::close(fd);
    return ok;
}

// The parsed file (empty when missing). Call with g_mutex held.
std::shared_ptr<const Parsed> Load(const std::string& native, bool& exists)
{
    struct stat st {};
    exists = ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!exists) {
        g_cacheProfile.erase(native);
        return std::make_shared<Parsed>();
    }
    const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    auto it = g_cacheProfile.find(native);
    if (it != g_cacheProfile.end() && it->second.mtimeNs == mtime && it->second.size == st.st_size &&
        it->second.inode == st.st_ino && it->second.loadedNs - mtime >= kTrustGapNsProfile)
        return it->second.parsed;
    // The reading time is taken before the read: a change made while it
    // reads lies after it and is never trusted away.
    const int64_t loaded = NowNsProfile();
    auto p = std::make_shared<Parsed>();
    struct stat read {};
    if (!ReadProfileBytes(native, p->bytes, read))
        read = st;
    Parse(*p);
    if (g_cacheProfile.size() >= kMaxCached)
        g_cacheProfile.clear();
    CacheEntry e;
    e.parsed = p;
    e.mtimeNs = static_cast<int64_t>(read.st_mtim.tv_sec) * 1'000'000'000 + read.st_mtim.tv_nsec;
    e.loadedNs = loaded;
    e.size = read.st_size;
    e.inode = read.st_ino;
    g_cacheProfile[native] = e;
    return p;
}

bool Store(const std::string& native, std::string bytes)
{
    g_cacheProfile.erase(native);
    return plat::WriteFileAtomic(plat::ToWinPath(native), bytes);
}

// Packs names as a double-zero terminated list, cut as Windows cuts it.
DWORD PackList(const std::vector<std::string_view>& items, char* out, DWORD size)
{
    if (!out || size == 0)
        return 0;
    if (size == 1) {
        out[0] = '\0';
        return 0;
    }
    char* buf = out;
    DWORD left = size - 1;
    for (std::string_view item : items) {
        DWORD len = static_cast<DWORD>(std::min<size_t>(item.size(), 0xFFFFFFF0u)) + 1;
        if (len >= left) {
            if (left > 0) {
                std::memcpy(buf, item.data(), left - 1);
                buf += left - 1;
                *buf++ = '\0';
            }
            *buf = '\0';
            return size - 2;
        }
        std::memcpy(buf, item.data(), len - 1);
        buf[len - 1] = '\0';
        buf += len;
        left -= len;
    }
    *buf = '\0';
    return static_cast<DWORD>(buf - out);
}

DWORD CopyValue(std::string_view v, char* out, DWORD size)
{
    if (!out || size == 0)
        return 0;
    size_t n = std::min<size_t>(v.size(), size - 1);
    if (n)
        std::memcpy(out, v.data(), n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

bool HasBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

std::string_view FirstLine(const char* s)
{
    std::string_view v(s);
    size_t br = v.find_first_of("\r\n");
    return br == std::string_view::npos ? v : v.substr(0, br);
}

std::string Eol(const Parsed& p) { return p.crlf ? "\r\n" : "\n"; }

// Inserts text before line `at` (or at the end), after making sure the
// file's last line is finished.
void InsertAt(std::string& bytes, const Parsed& p, size_t at, const std::string& text)
{
    if (at >= p.lines.size()) {
        if (!bytes.empty() && bytes.back() != '\n')
            bytes += Eol(p);
        bytes += text;
        return;
    }
    bytes.insert(p.lines[at].begin, text);
}

// Where a new key of the section goes: after its last non-blank line.
size_t InsertPoint(const Parsed& p, size_t header)
{
    size_t end = SectionEnd(p, header);
    size_t at = end;
    while (at > header + 1 && p.lines[at - 1].kind == Kind::Other &&
           Trim(std::string_view(p.bytes).substr(p.lines[at - 1].begin, p.lines[at - 1].end - p.lines[at - 1].begin)).empty())
        --at;
    return at;
}

// The byte range of the lines [first, last) ending with a line break:
// removing it leaves the lines around it intact.
void EraseLines(std::string& bytes, const Parsed& p, size_t first, size_t last)
{
    size_t b = p.lines[first].begin;
    size_t e = p.lines[last - 1].next;
    bytes.erase(b, e - b);
}

} // namespace

namespace {

// A default as Windows uses it: without trailing blanks.
std::string_view DefaultValue(const char* def)
{
    std::string_view v = def ? std::string_view(def) : std::string_view();
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return v;
}

// GetPrivateProfileStringA over a parsed file.
DWORD ReadProfileString(const Parsed& p, const char* section, const char* key, std::string_view defValue, char* out,
                        DWORD size)
{
    if (!section) {
        // Every name once, at its first section.
        std::vector<std::string_view> names;
        for (size_t i = 0; i < p.lines.size(); ++i) {
            const Line& l = p.lines[i];
            if (l.kind == Kind::Section && !l.name.empty() && IndexedSection(p, l.name) == i)
                names.push_back(l.name);
        }
        return PackList(names, out, size);
    }
    const size_t header = IndexedSection(p, section);
    if (!key) {
        std::vector<std::string_view> names;
        if (header != npos) {
            const size_t end = SectionEnd(p, header);
            for (size_t i = header + 1; i < end; ++i)
                if (p.lines[i].kind == Kind::Key)
                    names.push_back(p.lines[i].name);
        }
        return PackList(names, out, size);
    }
    const size_t at = header == npos ? npos : IndexedKey(p, header, key);
    if (at == npos)
        return CopyValue(defValue, out, size);
    std::string_view v = p.lines[at].value;
    // One pair of matching quotes around the value is not part of it.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return CopyValue(v, out, size);
}

// The number a value starts with, as GetPrivateProfileIntA reads it.
UINT ProfileNumber(const char* text, DWORD length, int def)
{
    if (length == 0)
        return static_cast<UINT>(def);
    const char* s = text;
    while (*s == ' ' || *s == '\t')
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    unsigned base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    } else if (s[0] == '0' && (s[1] == 'o' || s[1] == 'O')) {
        base = 8;
        s += 2;
    } else if (s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) {
        base = 2;
        s += 2;
    }
    uint32_t value = 0; // wraps on overflow, as Windows does
    for (;; ++s) {
        unsigned d;
        if (*s >= '0' && *s <= '9')
            d = static_cast<unsigned>(*s - '0');
        else if (*s >= 'a' && *s <= 'f')
            d = static_cast<unsigned>(*s - 'a' + 10);
        else if (*s >= 'A' && *s <= 'F')
            d = static_cast<unsigned>(*s - 'A' + 10);
        else
            break;
        if (d >= base)
            break;
        value = value * base + d;
    }
    return negative ? static_cast<UINT>(0u - value) : static_cast<UINT>(value);
}

// The value buffer GetPrivateProfileIntA reads a number from.
constexpr DWORD kProfileNumberChars = 64;

} // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* out, DWORD size,
                               const char* file)
{
    if (!out || size == 0)
        return 0;
    const std::string_view defValue = DefaultValue(def);
    if (!file || !*file)
        return section && key ? CopyValue(defValue, out, size) : PackList({}, out, size);
    const std::string native = plat::ToNativePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    bool exists = false;
    std::shared_ptr<const Parsed> p = Load(native, exists);
    return ReadProfileString(*p, section, key, defValue, out, size);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int def, const char* file)
{
    char buf[kProfileNumberChars];
    if (!section || !key)
        return static_cast<UINT>(def);
    return ProfileNumber(buf, GetPrivateProfileStringA(section, key, "", buf, sizeof(buf), file), def);
}

ProfileSnapshot::ProfileSnapshot(const char* file)
{
    if (!file || !*file) {
        m_parsed = std::make_shared<Parsed>();
        return;
    }
    const std::string native = plat::ToNativePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    bool exists = false;
    m_parsed = Load(native, exists);
}

ProfileSnapshot::ProfileSnapshot(const std::string& file) : ProfileSnapshot(file.c_str()) {}

ProfileSnapshot::~ProfileSnapshot() = default;

DWORD ProfileSnapshot::GetString(const char* section, const char* key, const char* def, char* out, DWORD size) const
{
    if (!out || size == 0)
        return 0;
    return ReadProfileString(*m_parsed, section, key, DefaultValue(def), out, size);
}

UINT ProfileSnapshot::GetInt(const char* section, const char* key, int def) const
{
    char buf[kProfileNumberChars];
    if (!section || !key)
        return static_cast<UINT>(def);
    return ProfileNumber(buf, GetString(section, key, "", buf, sizeof(buf)), def);
}

DWORD GetPrivateProfileSectionA(const char* section, char* out, DWORD size, const char* file)
{
    if (!out || size == 0)
        return 0;
    if (!section || !file || !*file)
        return PackList({}, out, size);
    const std::string native = plat::ToNativePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    bool exists = false;
    std::shared_ptr<const Parsed> p = Load(native, exists);
    std::vector<std::string> lines;
    size_t header = IndexedSection(*p, section);
    if (header != npos) {
        size_t end = SectionEnd(*p, header);
        for (size_t i = header + 1; i < end; ++i) {
            const Line& l = p->lines[i];
            if (l.kind != Kind::Key)
                continue;
            std::string item(l.name);
            if (std::string_view(p->bytes).substr(l.begin, l.end - l.begin).find('=') != std::string_view::npos) {
                item += '=';
                item += l.value;
            }
            lines.push_back(std::move(item));
        }
    }
    std::vector<std::string_view> views(lines.begin(), lines.end());
    return PackList(views, out, size);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file)
{
    if (!section && !key && !value)
        return TRUE; // asks to flush a cache; every write goes to disk at once
    if (!section || !file || !*file || HasBreak(section) || HasBreak(key))
        return FALSE;
    const std::string native = plat::ToNativePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    bool exists = false;
    std::shared_ptr<const Parsed> p = Load(native, exists);
    std::string bytes = p->bytes;
    const std::string eol = Eol(*p);
    size_t header = IndexedSection(*p, section);

    if (!key) {
        if (header == npos)
            return TRUE;
        // Every section of that name goes, from the back so offsets hold.
        std::vector<size_t> headers;
        for (size_t h = header; h != npos; h = FindSection(*p, section, h + 1))
            headers.push_back(h);
        for (auto it = headers.rbegin(); it != headers.rend(); ++it)
            EraseLines(bytes, *p, *it, SectionEnd(*p, *it));
        return Store(native, std::move(bytes)) ? TRUE : FALSE;
    }
    if (!value) {
        std::vector<size_t> keys;
        for (size_t h = header; h != npos; h = FindSection(*p, section, h + 1)) {
            size_t end = SectionEnd(*p, h);
            for (size_t i = h + 1; i < end; ++i)
                if (p->lines[i].kind == Kind::Key && SameName(p->lines[i].name, key))
                    keys.push_back(i);
        }
        if (keys.empty())
            return TRUE;
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            EraseLines(bytes, *p, *it, *it + 1);
        return Store(native, std::move(bytes)) ? TRUE : FALSE;
    }

    const std::string_view v = FirstLine(value);
    if (header == npos) {
        std::string text = "[" + std::string(section) + "]" + eol + std::string(key) + "=" + std::string(v) + eol;
        InsertAt(bytes, *p, npos, text);
        return Store(native, std::move(bytes)) ? TRUE : FALSE;
    }
    size_t at = IndexedKey(*p, header, key);
    if (at != npos) {
        const Line& l = p->lines[at];
        // Keep the line's indentation and the key as the file spells it.
        size_t nameStart = static_cast<size_t>(l.name.data() - p->bytes.data());
        std::string text = std::string(l.name) + "=" + std::string(v);
        if (std::string_view(p->bytes).substr(nameStart, l.end - nameStart) == text)
            return TRUE; // unchanged: leave the file alone
        bytes.replace(nameStart, l.end - nameStart, text);
        return Store(native, std::move(bytes)) ? TRUE : FALSE;
    }
    InsertAt(bytes, *p, InsertPoint(*p, header), std::string(key) + "=" + std::string(v) + eol);
    return Store(native, std::move(bytes)) ? TRUE : FALSE;
}

BOOL WritePrivateProfileSectionA(const char* section, const char* data, const char* file)
{
    if (!section || !file || !*file || HasBreak(section))
        return FALSE;
    if (!data)
        return WritePrivateProfileStringA(section, nullptr, nullptr, file);
    const std::string native = plat::ToNativePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    bool exists = false;
    std::shared_ptr<const Parsed> p = Load(native, exists);
    std::string bytes = p->bytes;
    const std::string eol = Eol(*p);
    std::string body;
    for (const char* s = data; *s; s += std::strlen(s) + 1) {
        body += FirstLine(s);
        body += eol;
    }
    size_t header = IndexedSection(*p, section);
    if (header == npos) {
        InsertAt(bytes, *p, npos, "[" + std::string(section) + "]" + eol + body);
    } else {
        size_t end = InsertPoint(*p, header);
        if (end > header + 1)
            EraseLines(bytes, *p, header + 1, end);
        size_t at = p->lines[header].next;
        if (p->lines[header].next == p->lines[header].end) // header is the last line, without a break
            body = eol + body;
        bytes.insert(at, body);
    }
    return Store(native, std::move(bytes)) ? TRUE : FALSE;
}
