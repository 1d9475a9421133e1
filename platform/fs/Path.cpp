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

// The native names joined as written, below the root when absolute.
std::string JoinNativeNames(const std::vector<std::string>& names, bool absolute)
{
    std::string cur = absolute ? "/" : "";
    for (const std::string& name : names) {
        if (!cur.empty() && cur.back() != '/')
            cur += '/';
        cur += name;
    }
    return cur;
}

// A joined path as it is handed out: the root or "." for nothing, the
// trailing separator kept.
std::string FinishNativePath(std::string cur, bool absolute, bool trailing)
{
    if (cur.empty())
        return absolute ? "/" : ".";
    if (trailing && cur.back() != '/')
        cur += '/';
    return cur;
}

std::vector<std::string> NativeNames(const std::vector<std::string>& parts)
{
    std::vector<std::string> names;
    names.reserve(parts.size());
    for (const std::string& gbk : parts)
        names.push_back(GbkToUtf8(gbk));
    return names;
}

// ExactNativePath of a path of ASCII alone (nearly every path the programs
// open) in one pass: no names to convert, so the components need not be
// taken apart. Empty names drop out and separators become single slashes,
// as joining the components does.
static std::string AsciiNativePath(const std::string& p)
{
    const size_t n = p.size();
    size_t i = 0;
    bool absolute = false;
    if (n >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        absolute = true;
        i = 2;
    }
    if (i < n && (p[i] == '\\' || p[i] == '/'))
        absolute = true;
    std::string out;
    out.reserve(n - i + 1);
    if (absolute)
        out += '/';
    for (; i < n; ++i) {
        const char c = p[i];
        if (c != '\\' && c != '/')
            out += c;
        else if (!out.empty() && out.back() != '/')
            out += '/';
    }
    return out.empty() ? std::string(".") : out;
}

std::string ExactNativePath(const std::string& winPath)
{
    if (IsAscii(winPath))
        return AsciiNativePath(winPath);
    bool absolute = false, trailing = false;
    const std::vector<std::string> parts = SplitComponents(winPath, absolute, trailing);
    return FinishNativePath(JoinNativeNames(NativeNames(parts), absolute), absolute, trailing);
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
// `dirMtimeNs` is the folder's change time the answer was given for, or
// -1 when `dir` is no folder.
std::string FindCaseBlind(const std::string& dir, const std::string& name, int64_t& dirMtimeNs)
{
    struct stat st {};
    dirMtimeNs = -1;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    dirMtimeNs = MtimeNs(st);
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

// Resolved paths that needed a case-blind look-up or end in a missing
// component, by Windows-form path (paths found as written cost a single
// lstat and are not kept). The answer depends only on the folders whose
// listing decided a component: it holds while each of them keeps the change
// time it had, provided that time lay well before the path was resolved
// (a change within the same clock tick would not move it). A path whose
// components were all found must still exist too: a component removed
// from a folder that needed no listing shows there.
struct ResolvedPath {
    std::string native;
    bool whole = false; // every component was found
    std::vector<std::pair<std::string, int64_t>> folders; // native folder, its change time then
};

std::mutex g_resolvedMutex;
std::unordered_map<std::string, ResolvedPath> g_resolved;
constexpr size_t kMaxResolved = 1024;

bool ResolvedStillHolds(const ResolvedPath& r)
{
    struct stat st {};
    if (r.whole && lstat(r.native.c_str(), &st) != 0)
        return false;
    for (const auto& [folder, mtime] : r.folders)
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || MtimeNs(st) != mtime)
            return false;
    return true;
}

// The cached native path for `winPath`, or false.
bool FindResolved(const std::string& winPath, std::string& native)
{
    std::lock_guard<std::mutex> lock(g_resolvedMutex);
    auto it = g_resolved.find(winPath);
    if (it == g_resolved.end())
        return false;
    if (!ResolvedStillHolds(it->second)) {
        g_resolved.erase(it);
        return false;
    }
    native = it->second.native;
    return true;
}

void KeepResolved(const std::string& winPath, ResolvedPath r)
{
    std::lock_guard<std::mutex> lock(g_resolvedMutex);
    if (g_resolved.size() >= kMaxResolved)
        g_resolved.clear();
    g_resolved[winPath] = std::move(r);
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

// The native path as written of a path in plain ASCII, in one pass: what
// JoinNativeNames(NativeNames(SplitComponents(winPath))) gives, as no byte
// below 0x80 starts a double-byte character or needs converting. False,
// with nothing done, for any other path.
bool AsciiAsWritten(const std::string& p, std::string& joined, bool& absolute, bool& trailing)
{
    if (!IsAscii(p))
        return false;
    absolute = false;
    trailing = false;
    const size_t n = p.size();
    size_t i = 0;
    if (n >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        absolute = true;
        i = 2;
    }
    if (i < n && (p[i] == '\\' || p[i] == '/'))
        absolute = true;
    joined.clear();
    joined.reserve(n + 1);
    if (absolute)
        joined = "/";
    while (i < n) {
        if (p[i] == '\\' || p[i] == '/') {
            trailing = true;
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < n && p[i] != '\\' && p[i] != '/')
            ++i;
        if (!joined.empty() && joined.back() != '/')
            joined += '/';
        joined.append(p, start, i - start);
        trailing = false;
    }
    return true;
}

} // namespace

std::string ToNativePath(const std::string& winPath)
{
    std::string cached;
    if (FindResolved(winPath, cached))
        return cached;
    bool absolute = false, trailing = false;
    // The path as written: when it exists, every component is found as it
    // is spelt, which is what the walk below would give. Every file access
    // of the suite starts here, and most paths are plain ASCII and exist.
    std::string exact;
    std::vector<std::string> names;
    const bool ascii = AsciiAsWritten(winPath, exact, absolute, trailing);
    if (!ascii) {
        names = NativeNames(SplitComponents(winPath, absolute, trailing));
        exact = JoinNativeNames(names, absolute);
    }
    struct stat st {};
    if (!exact.empty() && lstat(exact.c_str(), &st) == 0)
        return FinishNativePath(std::move(exact), absolute, trailing);
    if (ascii)
        names = SplitComponents(winPath, absolute, trailing);

    const int64_t startedNs = NowNs();
    ResolvedPath resolved;
    // Relative paths depend on the current folder and are not kept.
    bool keep = absolute;
    std::string cur = absolute ? "/" : "";
    bool missing = false;
    // Most often only the last name is missing or spelt otherwise: when the
    // folder exists as written, every component up to it is found as it is
    // spelt, and the walk starts there.
    size_t from = 0;
    if (names.size() >= 2) {
        const size_t cut = exact.size() - names.back().size() - 1;
        std::string parent = exact.substr(0, cut == 0 && absolute ? 1 : cut);
        if (!parent.empty() && lstat(parent.c_str(), &st) == 0) {
            cur = std::move(parent);
            from = names.size() - 1;
        }
    }
    for (size_t i = from; i < names.size(); ++i) {
        const std::string& name = names[i];
        const std::string dir = cur.empty() ? std::string(".") : cur;
        std::string join = cur.empty() ? name : (cur == "/" ? cur + name : cur + "/" + name);
        if (!missing && name != "." && name != "..") {
            if (lstat(join.c_str(), &st) != 0) {
                int64_t dirMtime = -1;
                std::string other = FindCaseBlind(dir, name, dirMtime);
                if (dirMtime < 0 || startedNs - dirMtime < kTrustGapNs)
                    keep = false;
                else
                    resolved.folders.emplace_back(dir, dirMtime);
                if (!other.empty())
                    join = cur.empty() ? other : (cur == "/" ? cur + other : cur + "/" + other);
                else
                    missing = true;
            }
        }
        cur = join;
    }
    std::string native = FinishNativePath(std::move(cur), absolute, trailing);
    if (keep && !resolved.folders.empty()) {
        resolved.native = native;
        resolved.whole = !missing;
        KeepResolved(winPath, std::move(resolved));
    }
    return native;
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
    {
        std::lock_guard<std::mutex> lock(g_cacheMutex);
        g_cache.clear();
    }
    std::lock_guard<std::mutex> lock(g_resolvedMutex);
    g_resolved.clear();
}

} // namespace plat
