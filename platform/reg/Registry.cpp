/*
 * Implements the registry calls on top of three text files, one per root key. A call typically
 * takes HiveLock, turns its handle into a root index and a normalized path with Resolve, and loads
 * that root's file into a Hive map. It then answers from the map, or changes it and writes it back
 * whole before the lock is released. Key contents are not cached between calls; what the process
 * shares is the set of open handles, guarded by g_mutexRegistry. plat::RegKey wraps these calls in
 * typed getters and setters.
 */
#include "platform/reg/Registry.h"

#include "platform/base/ByteOrder.h"
#include "platform/fs/File.h"
#include "platform/fs/Path.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Bytes in this range open a two-byte character. Its second byte may equal a letter or a
// backslash, so the scans here step over it.
bool IsLeadRegistry(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Builds the map key for matching in any letter case. Only ASCII letters change, and the length
// stays the same, which Subkeys relies on when it cuts a spelt path by the length of a folded
// prefix.
std::string Fold(const std::string& s)
{
    std::string r = s;
    for (size_t i = 0; i < r.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(r[i]);
        // The pair 0x81 0x41 stays as it is, although 0x41 alone would be 'A'. A lead byte at the
        // very end has no partner and is kept unchanged too.
        if (IsLeadRegistry(c) && i + 1 < r.size()) {
            ++i;
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            r[i] = static_cast<char>(c - 'A' + 'a');
    }
    return r;
}

// "Software\\\\X\\" -> "Software\\X": empty components dropped.
std::string NormalizePath(const std::string& s)
{
    std::string out, cur;
    // The separator goes in only between two components, so the result has none at either end.
    // Join and KeyExists count on that when they add their own.
    auto flush = [&] {
        if (!cur.empty()) {
            if (!out.empty())
                out += '\\';
            out += cur;
            cur.clear();
        }
    };
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Both bytes are copied before the backslash test, so a second byte 0x5C does not split
        // the path.
        if (IsLeadRegistry(c) && i + 1 < s.size()) {
            cur += s[i];
            cur += s[++i];
        } else if (c == '\\') {
            flush();
        } else {
            cur += s[i];
        }
    }
    flush();
    return out;
}

// One value as stored: the name as last written, and the raw bytes without regard to the type.
struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

// A key with a record of its own. Values set directly on a root sit under the empty path; a key
// that exists just as the parent of others may have no record.
struct Key {
    std::string path; // as first spelt
    std::map<std::string, Value> values; // by folded name
};

using Hive = std::map<std::string, Key>; // by folded path

std::string Hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string r;
    r.reserve(s.size() * 2 + 1);
    for (unsigned char c : s) {
        r += digits[c >> 4];
        r += digits[c & 15];
    }
    // The dash keeps an empty field visible: lines are split at spaces and recognised by their
    // number of fields.
    return r.empty() ? "-" : r;
}

// Reverses Hex. Odd lengths and anything but lower-case hex digits are refused, and `out` may then
// hold the part decoded so far.
bool Unhex(const std::string& h, std::string& out)
{
    out.clear();
    if (h == "-")
        return true;
    if (h.size() % 2)
        return false;
    auto v = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < h.size(); i += 2) {
        int a = v(h[i]), b = v(h[i + 1]);
        if (a < 0 || b < 0)
            return false;
        // "6f" gives 6 * 16 + 15 = 111, the letter 'o'.
        out += static_cast<char>(a * 16 + b);
    }
    return true;
}

constexpr const char* kMagic = "QORREG 1";

// Lines: the magic, then "K <path>" and "V <name> <type> <data>" with hex
// fields. Unknown or broken lines are skipped, so a damaged file loses only
// what is damaged.
void ParseHive(const std::string& text, Hive& hive)
{
    hive.clear();
    size_t pos = 0;
    bool first = true;
    // Points into the map, whose elements do not move when others are inserted. It is null until a
    // key line is seen, so values before the first key are skipped.
    Key* cur = nullptr;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (first) {
            first = false;
            // Any other first line leaves the hive empty.
            if (line != kMagic)
                return;
            continue;
        }
        std::vector<std::string> f;
        size_t s = 0;
        // With <= a trailing space yields an empty last field: "K 61 " splits into three fields
        // and is therefore not taken as a key line.
        while (s <= line.size()) {
            size_t sp = line.find(' ', s);
            f.push_back(line.substr(s, sp == std::string::npos ? std::string::npos : sp - s));
            if (sp == std::string::npos)
                break;
            s = sp + 1;
        }
        std::string a, b;
        if (f.size() == 2 && f[0] == "K" && Unhex(f[1], a)) {
            a = NormalizePath(a);
            // Key lines that differ just in letter case share one record: the first spelling stays
            // and their values are merged.
            Key& k = hive[Fold(a)];
            if (k.path.empty())
                k.path = a;
            cur = &k;
        } else if (f.size() == 4 && f[0] == "V" && cur && Unhex(f[1], a) && Unhex(f[3], b)) {
            char* end = nullptr;
            unsigned long type = std::strtoul(f[2].c_str(), &end, 10);
            // Text after the number, as in "4x", or a number beyond 32 bits drops the value.
            if (end && *end == '\0' && type <= 0xFFFFFFFFul)
                cur->values[Fold(a)] = Value{a, static_cast<DWORD>(type), b};
        }
    }
}

// Writes what ParseHive reads. A key "A" holding a REG_DWORD "n" with the bytes 01 00 00 00
// becomes "K 41" and "V 6e 4 01000000". Values must follow their own key line, since the parser
// attaches them to the key it read last.
std::string FormatHive(const Hive& hive)
{
    std::string out = std::string(kMagic) + "\n";
    for (const auto& [fold, key] : hive) {
        out += "K " + Hex(key.path) + "\n";
        for (const auto& [vf, v] : key.values)
            out += "V " + Hex(v.name) + " " + std::to_string(v.type) + " " + Hex(v.data) + "\n";
    }
    return out;
}

// What an opened HKEY points to. It holds a path and no key data, so it outlives the key: after a
// delete, queries answer ERROR_FILE_NOT_FOUND and RegSetValueExA makes the key again.
struct HandleRegistry {
    int root;
    std::string path; // normalized
};

// Guards g_handles and, through HiveLock, each load, change and save of a hive. It is not
// recursive, so code that holds it must not call a Reg function.
std::mutex g_mutexRegistry;
// Handles given out and not yet closed. Resolve looks here before it follows the pointer, so a
// value not in the set is refused without being read.
std::set<const HKEY__*> g_handles;

// Gives the index that HivePath uses to choose a file, or -1 when the handle is not one of the
// three predefined roots.
int RootIndex(HKEY k)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(k);
    if (v == 0x80000000u) return 0;
    if (v == 0x80000001u) return 1;
    if (v == 0x80000002u) return 2;
    return -1;
}

// Resolves a key handle (root or opened) to root and path. Call locked.
bool Resolve(HKEY key, int& root, std::string& path)
{
    int r = RootIndex(key);
    if (r >= 0) {
        root = r;
        path.clear();
        return true;
    }
    if (!key || !g_handles.count(key))
        return false;
    const HandleRegistry* h = reinterpret_cast<const HandleRegistry*>(key);
    root = h->root;
    path = h->path;
    return true;
}

// `base` must be normalized already; `sub` is normalized here. "A" with "\\b\\" gives "A\\b",
// while a null or empty `sub` names the base key itself.
std::string Join(const std::string& base, const char* sub)
{
    std::string s = sub ? NormalizePath(sub) : std::string();
    if (base.empty())
        return s;
    return s.empty() ? base : base + "\\" + s;
}

// `root` must be 0 to 2, as RootIndex gives it; it is not checked here. The result is empty when
// there is no configuration folder: loading then yields an empty hive and saving fails.
std::string HivePath(int root)
{
    static const char* names[] = {"registry-classes.dat", "registry-user.dat", "registry-machine.dat"};
    std::string dir = plat::ConfigFolder();
    return dir.empty() ? std::string() : dir + "/" + names[root];
}

// Holds the process lock and the file lock of the configuration folder,
// so that programs of the suite change the registry one at a time.
class HiveLock {
public:
    HiveLock() : m_lock(g_mutexRegistry)
    {
        std::string dir = plat::ConfigFolder();
        if (!dir.empty()) {
            m_fd = ::open((dir + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            // A signal can interrupt the wait for another program, so the lock is asked for again.
            if (m_fd >= 0)
                while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
                }
        }
    }
    ~HiveLock()
    {
        // This body runs before m_lock is destroyed, so the file lock is released first and the
        // mutex last.
        if (m_fd >= 0)
            ::close(m_fd); // releases the flock
    }

private:
    std::lock_guard<std::mutex> m_lock;
    int m_fd = -1;
};

// A file that is missing or cannot be read counts as an empty hive, which is how a first run
// starts.
void LoadHive(int root, Hive& hive)
{
    hive.clear();
    std::string p = HivePath(root);
    std::string text;
    if (!p.empty() && plat::ReadWholeFile(plat::ToWinPath(p), text, 64u << 20))
        ParseHive(text, hive);
}

// Replaces the whole file, so the caller must hold one HiveLock from LoadHive to here; otherwise a
// change saved by another program in between would be lost.
bool SaveHive(int root, const Hive& hive)
{
    std::string p = HivePath(root);
    return !p.empty() && plat::WriteFileAtomic(plat::ToWinPath(p), FormatHive(hive));
}

bool KeyExists(const Hive& hive, const std::string& path)
{
    // A root exists even when its file does not.
    if (path.empty())
        return true;
    const std::string f = Fold(path);
    if (hive.count(f))
        return true;
    // A key made only as a parent of its subkeys; "a b" sorts between "a"
    // and "a\\x", so look past such siblings.
    auto it = hive.lower_bound(f + "\\");
    // The comparison includes the separator, so "ab\\x" does not count as a child of "a".
    return it != hive.end() && it->first.compare(0, f.size() + 1, f + "\\") == 0;
}

// Call locked. Each call makes a separate object, even for a key that is already open, and
// RegCloseKey must free each one.
HKEY NewHandle(int root, const std::string& path)
{
    HandleRegistry* h = new HandleRegistry{root, path};
    HKEY k = reinterpret_cast<HKEY>(h);
    g_handles.insert(k);
    return k;
}

} // namespace

namespace plat {

// The environment is read again on each call, so a change to it moves the registry from the next
// call on.
std::string ConfigFolder()
{
    std::string dir;
    if (const char* v = std::getenv("QOR_CONFIG_DIR"); v && *v) {
        dir = v;
    } else {
        std::string base;
        // A relative XDG_CONFIG_HOME is passed over and the home folder is used instead.
        if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
            base = x;
        else if (const char* h = std::getenv("HOME"); h && *h)
            base = std::string(h) + "/.config";
        else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
            base = std::string(pw->pw_dir) + "/.config";
        // The base folder is made first because mkdir creates a single level. Its result can be
        // ignored: if the base is unusable, the steps below fail.
        if (base.empty())
            return {};
        ::mkdir(base.c_str(), 0700);
        dir = base + "/qor";
    }
    // The size test keeps a plain "/" from becoming empty.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // EEXIST is also the answer for an ordinary file of that name, so the type is checked.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return dir;
}

} // namespace plat

// Opens the key, making it first if needed. The file is saved before a handle exists, so a failed
// write leaves *result null. An existing key causes no write.
LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM, void*, HKEY* result, DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    HiveLock lock;
    int root;
    std::string base;
    if (!Resolve(key, root, base))
        return ERROR_INVALID_HANDLE;
    const std::string path = Join(base, subKey);
    Hive hive;
    LoadHive(root, hive);
    const bool existed = KeyExists(hive, path);
    if (!existed) {
        // Only the key itself gets a record; KeyExists infers its missing parents from the path.
        hive[Fold(path)].path = path;
        if (!SaveHive(root, hive))
            return ERROR_CANTWRITE;
    }
    if (disposition)
        *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = NewHandle(root, path);
    return ERROR_SUCCESS;
}

// Goes through the same steps as RegCreateKeyExA but changes nothing. A null or empty subKey gives
// a second handle on the same key.
LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    HiveLock lock;
    int root;
    std::string base;
    if (!Resolve(key, root, base))
        return ERROR_INVALID_HANDLE;
    const std::string path = Join(base, subKey);
    Hive hive;
    LoadHive(root, hive);
    if (!KeyExists(hive, path))
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(root, path);
    return ERROR_SUCCESS;
}

// A null name means the value with the empty name. With 6 bytes stored and *size at 4, the answer
// is ERROR_MORE_DATA, *size becomes 6 and the buffer is untouched, though *type is already set.
LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    HiveLock lock;
    int root;
    std::string path;
    if (!Resolve(key, root, path))
        return ERROR_INVALID_HANDLE;
    Hive hive;
    LoadHive(root, hive);
    auto k = hive.find(Fold(path));
    // A key known just as a parent has no record and so no values.
    if (k == hive.end())
        return ERROR_FILE_NOT_FOUND;
    auto v = k->second.values.find(Fold(name ? name : ""));
    if (v == k->second.values.end())
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = v->second.type;
    const DWORD need = static_cast<DWORD>(v->second.data.size());
    // Data is null here too, as checked at the top, so the caller wanted no more than the type or
    // whether the value exists.
    if (!size)
        return ERROR_SUCCESS;
    if (!data) {
        *size = need;
        return ERROR_SUCCESS;
    }
    if (*size < need) {
        *size = need;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, v->second.data.data(), need);
    *size = need;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    // GetDword accepts exactly four bytes, so other lengths are refused before they are stored.
    if (type == REG_DWORD && size != 4)
        return ERROR_INVALID_PARAMETER;
    HiveLock lock;
    int root;
    std::string path;
    if (!Resolve(key, root, path))
        return ERROR_INVALID_HANDLE;
    Hive hive;
    LoadHive(root, hive);
    // Creates the record when there is none, for a key known just as a parent or one deleted while
    // its handle was open.
    Key& k = hive[Fold(path)];
    if (k.path.empty())
        k.path = path;
    std::string n = name ? name : "";
    // The whole value is replaced, so its name takes the newest spelling, while the key keeps its
    // first.
    k.values[Fold(n)] = Value{n, type, std::string(reinterpret_cast<const char*>(data), size)};
    return SaveHive(root, hive) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LSTATUS RegDeleteValueA(HKEY key, const char* name)
{
    HiveLock lock;
    int root;
    std::string path;
    if (!Resolve(key, root, path))
        return ERROR_INVALID_HANDLE;
    Hive hive;
    LoadHive(root, hive);
    auto k = hive.find(Fold(path));
    // When nothing was erased, the file is not rewritten. A key that loses its last value stays.
    if (k == hive.end() || k->second.values.erase(Fold(name ? name : "")) == 0)
        return ERROR_FILE_NOT_FOUND;
    return SaveHive(root, hive) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

namespace {

// The first component of a key path (lead bytes skipped, so a trail byte
// 0x5C does not cut it).
std::string FirstComponent(const std::string& path)
{
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsLead(c) && i + 1 < path.size())
            ++i;
        else if (c == '\\')
            return path.substr(0, i);
    }
    return path;
}

// The immediate subkeys of a key, as first spelt, in name order.
std::vector<std::string> Subkeys(const Hive& hive, const std::string& path)
{
    std::vector<std::string> names;
    const std::string f = Fold(path);
    // A root has an empty prefix, so the loop below then starts at the first record.
    const std::string prefix = f.empty() ? std::string() : f + "\\";
    std::set<std::string> seen;
    for (auto it = hive.lower_bound(prefix); it != hive.end(); ++it) {
        // Keys with the same prefix lie together in the sorted map, so the first mismatch ends the
        // search.
        if (it->first.compare(0, prefix.size(), prefix) != 0)
            break;
        const std::string folded = FirstComponent(it->first.substr(prefix.size()));
        // Skips the root's own record and repeats: under "a", the records "a\\b", "a\\b\\c" and
        // "a\\d" give b and d.
        if (folded.empty() || !seen.insert(folded).second)
            continue;
        const std::string& spelt = it->second.path;
        // The folded prefix has the same length as the spelt one, so it can cut the spelt path.
        names.push_back(spelt.size() > prefix.size() ? FirstComponent(spelt.substr(prefix.size())) : folded);
    }
    // Map order is not name order: "a b" comes before "a\\x", yet the name "a" must come before "a
    // b".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return Fold(a) < Fold(b); });
    return names;
}

// Deletes a key and what lies below it; with keyOnly, a key that has
// subkeys stays.
LSTATUS DeleteKey(HKEY key, const char* subKey, bool keyOnly)
{
    HiveLock lock;
    int root;
    std::string base;
    if (!Resolve(key, root, base))
        return ERROR_INVALID_HANDLE;
    const std::string path = Join(base, subKey);
    if (path.empty())
        return ERROR_ACCESS_DENIED; // a root stays
    Hive hive;
    LoadHive(root, hive);
    if (!KeyExists(hive, path))
        return ERROR_FILE_NOT_FOUND;
    if (keyOnly && !Subkeys(hive, path).empty())
        return ERROR_ACCESS_DENIED;
    const std::string f = Fold(path);
    // The whole map is scanned because descendants need not follow their key directly: "a b" can
    // lie between "a" and "a\\x". The separator in the test spares a sibling such as "ab".
    for (auto it = hive.begin(); it != hive.end();) {
        if (it->first == f || it->first.compare(0, f.size() + 1, f + "\\") == 0)
            it = hive.erase(it);
        else
            ++it;
    }
    return SaveHive(root, hive) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}
} // namespace

LSTATUS RegDeleteKeyA(HKEY key, const char* subKey) { return DeleteKey(key, subKey, false); }


LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD*, char*, DWORD*, void*)
{
    if (!name || !nameSize)
        return ERROR_INVALID_PARAMETER;
    HiveLock lock;
    int root;
    std::string path;
    if (!Resolve(key, root, path))
        return ERROR_INVALID_HANDLE;
    Hive hive;
    LoadHive(root, hive);
    // The list is built anew on each call, so after a subkey is deleted the later ones move down
    // by one index.
    const std::vector<std::string> names = Subkeys(hive, path);
    if (index >= names.size())
        return ERROR_NO_MORE_ITEMS;
    const std::string& n = names[index];
    // The terminating zero needs room: "Data" takes a buffer of 5 and reports 4. When the buffer
    // is too small, *nameSize is left as it was.
    if (n.size() + 1 > *nameSize)
        return ERROR_MORE_DATA;
    std::memcpy(name, n.c_str(), n.size() + 1);
    *nameSize = static_cast<DWORD>(n.size());
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyOnlyA(HKEY key, const char* subKey) { return DeleteKey(key, subKey, true); }

LSTATUS RegCloseKey(HKEY key)
{
    // The predefined roots are constants with no object behind them, so there is nothing to free.
    if (RootIndex(key) >= 0)
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(g_mutexRegistry);
    // Leaving the set before the delete makes a second close of the same handle fail instead of
    // freeing it twice.
    if (!key || !g_handles.erase(key))
        return ERROR_INVALID_HANDLE;
    delete reinterpret_cast<HandleRegistry*>(key);
    return ERROR_SUCCESS;
}

namespace plat {

LSTATUS RegKey::Create(HKEY root, const std::string& subKey)
{
    // Frees the previous handle first, so `root` must not be this object's own Handle(). After a
    // failed create the object is closed.
    Close();
    return RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &m_key,
                           nullptr);
}

LSTATUS RegKey::Open(HKEY root, const std::string& subKey)
{
    Close();
    return RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &m_key);
}

void RegKey::Close()
{
    if (m_key)
        RegCloseKey(m_key);
    m_key = nullptr;
}

LSTATUS RegKey::SetString(const std::string& name, const std::string& value)
{
    // Stored with its terminating zero, as the A-function callers pass it.
    return RegSetValueExA(m_key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
}

LSTATUS RegKey::SetDword(const std::string& name, DWORD value)
{
    BYTE b[4];
    plat::PutLe32(b, value);
    return RegSetValueExA(m_key, name.c_str(), 0, REG_DWORD, b, 4);
}

LSTATUS RegKey::SetBinary(const std::string& name, const std::string& bytes)
{
    return RegSetValueExA(m_key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
}

namespace {
// Asks for the size, then for the bytes. The lock is released in between, so a value that grew
// meanwhile gives ERROR_MORE_DATA.
LSTATUS Query(HKEY key, const std::string& name, DWORD& type, std::string& out)
{
    DWORD size = 0;
    LSTATUS r = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (r != ERROR_SUCCESS)
        return r;
    out.assign(size, '\0');
    r = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(out.data()), &size);
    // The value may have shrunk since the first call.
    if (r == ERROR_SUCCESS)
        out.resize(size);
    return r;
}
} // namespace

LSTATUS RegKey::GetString(const std::string& name, std::string& value) const
{
    DWORD type = 0;
    std::string raw;
    LSTATUS r = Query(m_key, name, type, raw);
    if (r != ERROR_SUCCESS)
        return r;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ERROR_INVALID_PARAMETER;
    // Copies up to the first zero, which drops the stored terminator: the 4 bytes of "abc" and its
    // zero give "abc". REG_EXPAND_SZ text is returned unexpanded.
    value.assign(raw.c_str());
    return ERROR_SUCCESS;
}

LSTATUS RegKey::GetDword(const std::string& name, DWORD& value) const
{
    DWORD type = 0;
    std::string raw;
    LSTATUS r = Query(m_key, name, type, raw);
    if (r != ERROR_SUCCESS)
        return r;
    // The length is checked again because ParseHive accepts a REG_DWORD line with data of any
    // length. On failure `value` is unchanged.
    if (type != REG_DWORD || raw.size() != 4)
        return ERROR_INVALID_PARAMETER;
    const auto* b = reinterpret_cast<const unsigned char*>(raw.data());
    value = plat::GetLe32(b);
    return ERROR_SUCCESS;
}

// The type is not checked, so a string value comes back as raw bytes with its zero.
LSTATUS RegKey::GetBinary(const std::string& name, std::string& bytes) const
{
    DWORD type = 0;
    return Query(m_key, name, type, bytes);
}

LSTATUS RegKey::DeleteValue(const std::string& name) { return RegDeleteValueA(m_key, name.c_str()); }

} // namespace plat
