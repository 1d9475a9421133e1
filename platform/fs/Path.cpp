#include "platform/fs/Path.h"
#include "platform/fs/PathInternal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <iconv.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace plat {
namespace fsdetail {

static bool IsAscii(const std::string& s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

static std::string Convert(const char* to, const char* from, const std::string& s)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return s;
    std::string out;
    out.resize(s.size() * 4 + 8);
    char* in = const_cast<char*>(s.data());
    size_t inLeft = s.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            break; // cannot happen with the margin above
        // A byte that is not valid text: keep it as it is, so odd names on
        // disk still round-trip byte for byte.
        if (outLeft == 0)
            break;
        *dst++ = *in++;
        --outLeft;
        --inLeft;
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::string GbkToUtf8(const std::string& s) { return IsAscii(s) ? s : Convert("UTF-8", "GB18030", s); }
std::string Utf8ToGbk(const std::string& s) { return IsAscii(s) ? s : Convert("GB18030", "UTF-8", s); }

std::vector<std::string> SplitComponents(const std::string& p, bool& absolute, bool& trailing)
{
    std::vector<std::string> parts;
    absolute = false;
    trailing = false;
    size_t i = 0;
    const size_t n = p.size();
    // A drive prefix names the one root we have.
    if (n >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        absolute = true;
        i = 2;
    }
    if (i < n && (p[i] == '\\' || p[i] == '/'))
        absolute = true;
    std::string cur;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (IsLead(c) && i + 1 < n) {
            cur += p[i];
            cur += p[i + 1];
            i += 2;
            continue;
        }
        if (c == '\\' || c == '/') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
            trailing = true;
        } else {
            cur += p[i];
            trailing = false;
        }
        ++i;
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

size_t LastSeparator(const std::string& p)
{
    size_t last = std::string::npos;
    for (size_t i = 0; i < p.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (IsLead(c) && i + 1 < p.size()) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/')
            last = i;
    }
    return last;
}

std::string ExactNativePath(const std::string& winPath)
{
    bool absolute = false, trailing = false;
    const std::vector<std::string> parts = SplitComponents(winPath, absolute, trailing);
    std::string cur = absolute ? "/" : "";
    for (const std::string& gbk : parts) {
        if (!cur.empty() && cur.back() != '/')
            cur += '/';
        cur += GbkToUtf8(gbk);
    }
    if (cur.empty())
        return absolute ? "/" : ".";
    if (trailing && cur.back() != '/')
        cur += '/';
    return cur;
}

} // namespace fsdetail

using namespace fsdetail;

namespace {

std::string AsciiLower(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Folder listings by folder, to find a name case-blind without reading the
// folder each time. A listing is trusted while the folder's change time is
// the one seen at reading and that time lay well before the reading (a
// change in the same clock tick would not move it).
struct Listing {
    int64_t mtimeNs = 0;
    int64_t loadedNs = 0;
    std::unordered_map<std::string, std::string> byLower;
};

std::mutex g_cacheMutex;
std::unordered_map<std::string, Listing> g_cache;
constexpr int64_t kTrustGapNs = 2'000'000'000;
constexpr size_t kMaxListings = 512;

bool ReadListing(const std::string& dir, Listing& l)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return false;
    l.byLower.clear();
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        auto [it, inserted] = l.byLower.emplace(AsciiLower(name), name);
        if (!inserted && name < it->second)
            it->second = name; // several names differ only in case: take one for good
    }
    closedir(d);
    return true;
}

int64_t MtimeNs(const struct stat& st)
{
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// The name in `dir` that equals `name` but for letter case, or empty.
std::string FindCaseBlind(const std::string& dir, const std::string& name)
{
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    const std::string lower = AsciiLower(name);
    const std::string key = dir;
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto it = g_cache.find(key);
    if (it != g_cache.end() && it->second.mtimeNs == MtimeNs(st)) {
        Listing& l = it->second;
        auto f = l.byLower.find(lower);
        if (f != l.byLower.end()) {
            struct stat fst {};
            std::string full = (dir == "/" ? dir : dir + "/") + f->second;
            if (lstat(full.c_str(), &fst) == 0)
                return f->second;
        } else if (l.loadedNs - l.mtimeNs >= kTrustGapNs) {
            return {};
        }
    }
    if (g_cache.size() >= kMaxListings)
        g_cache.clear();
    Listing fresh;
    fresh.mtimeNs = MtimeNs(st);
    fresh.loadedNs = NowNs();
    if (!ReadListing(dir, fresh))
        return {};
    auto f = fresh.byLower.find(lower);
    std::string found = f != fresh.byLower.end() ? f->second : std::string();
    g_cache[key] = std::move(fresh);
    return found;
}

std::mutex g_folderMutex;
std::string g_programFolder;

std::string ExecutableFolderWin()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return ".\\";
    std::string p(buf, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    p = slash == std::string::npos ? std::string(".") : p.substr(0, slash + 1);
    return ToWinPath(p);
}

} // namespace

std::string ToNativePath(const std::string& winPath)
{
    bool absolute = false, trailing = false;
    std::vector<std::string> parts = SplitComponents(winPath, absolute, trailing);
    std::string cur = absolute ? "/" : "";
    bool missing = false;
    for (const std::string& gbk : parts) {
        std::string name = GbkToUtf8(gbk);
        const std::string dir = cur.empty() ? std::string(".") : cur;
        std::string join = cur.empty() ? name : (cur == "/" ? cur + name : cur + "/" + name);
        if (!missing && name != "." && name != "..") {
            struct stat st {};
            if (lstat(join.c_str(), &st) != 0) {
                std::string other = FindCaseBlind(dir, name);
                if (!other.empty())
                    join = cur.empty() ? other : (cur == "/" ? cur + other : cur + "/" + other);
                else
                    missing = true;
            }
        }
        cur = join;
    }
    if (cur.empty())
        return absolute ? "/" : ".";
    if (trailing && cur.back() != '/')
        cur += '/';
    return cur;
}

std::string ToWinPath(const std::string& nativePath)
{
    std::string s = Utf8ToGbk(nativePath);
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (IsLead(c) && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (c == '/')
            s[i] = '\\';
    }
    return s;
}

void SetProgramFolder(const std::string& winFolder)
{
    std::string f = winFolder;
    if (f.empty())
        f = ExecutableFolderWin();
    if (LastSeparator(f) != f.size() - 1)
        f += '\\';
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_programFolder = f;
}

std::string GetProgramFolder()
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    if (g_programFolder.empty())
        g_programFolder = ExecutableFolderWin();
    return g_programFolder;
}

static bool HasDrive(const std::string& s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (IsLead(c) && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (c == ':')
            return true;
    }
    return false;
}

bool IsPlainFileName(const std::string& name)
{
    // strlen, not find('\0'): GCC 12 warns falsely on the inlined memchr.
    if (name.empty() || name == "." || name == ".." || std::strlen(name.c_str()) != name.size())
        return false;
    if (HasDrive(name) || LastSeparator(name) != std::string::npos)
        return false;
    return true;
}

bool IsSafeRelativePath(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos || HasDrive(path))
        return false;
    if (path[0] == '\\' || path[0] == '/')
        return false;
    bool absolute = false, trailing = false;
    for (const std::string& part : SplitComponents(path, absolute, trailing))
        if (part == "..")
            return false;
    return !absolute;
}

void FlushPathCache()
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_cache.clear();
}

} // namespace plat
