/*
 * Turns the configuration into lists in memory and removes what they name, with no window of its
 * own. Since everything is read beforehand, RunUninstallSteps can delete the configuration partway
 * through. Apart from that file, a listed entry is removed only through the native path that
 * ResolveInsideFolder returns, and an empty result means it is refused. Configured paths are in
 * Windows form with double-byte text, so the helpers that split them step over character pairs.
 * Callbacks carry progress out and a cancel in, and the outcome collects what was refused or left
 * behind.
 */
#include "tools/uninstall/UninstallSteps.h"

#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <strings.h>

namespace {

// Bounds the growth of the section buffer: from 65536 bytes, five fourfold steps reach exactly
// this size, and reading stops there even if the section is longer.
constexpr DWORD kMaxSection = 64u << 20;

// The size is the longest value in bytes; the buffer gets one more for the terminator, and a
// longer value is cut.
std::string ReadText(const char* section, const char* key, const char* def, DWORD size, const std::string& file)
{
    std::vector<char> buffer(size + 1, 0);
    GetPrivateProfileStringA(section, key, def, buffer.data(), size + 1, file.c_str());
    return buffer.data();
}

// The section's key names (upper-cased), for counts that run past the keys.
std::vector<std::string> SectionKeys(const char* section, const std::string& file)
{
    std::vector<char> buffer(65536);
    for (;;) {
        const DWORD n = GetPrivateProfileSectionA(section, buffer.data(), DWORD(buffer.size()), file.c_str());
        // A section that does not fit is reported as the buffer size less two. For 65536 bytes
        // that is 65534, which fails the first test and makes the buffer grow.
        if (n + 2 < buffer.size() || buffer.size() >= kMaxSection)
            break;
        buffer.resize(buffer.size() * 4);
    }
    std::vector<std::string> keys;
    // The lines follow one another, each ended by a null, and an empty one ends the section.
    for (const char* p = buffer.data(); *p; p += std::strlen(p) + 1) {
        std::string line = p;
        const size_t eq = line.find('=');
        // A line without "=" gives npos here, so the whole line is taken as the key.
        std::string key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        // Upper case matches the prefixes ReadList is called with, since its comparison is
        // case-sensitive.
        for (char& c : key)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        keys.push_back(key);
    }
    return keys;
}

// Reads "<prefix>%02d" for 0 .. count-1, stopping after the last key the
// section holds; only the keys present are read.
UninstallList ReadList(const char* section, const char* countKey, const char* prefix, DWORD size,
                       const std::string& file)
{
    UninstallList list;
    const int declared = int(GetPrivateProfileIntA(section, countKey, 0, file.c_str()));
    if (declared <= 0)
        return list;
    std::set<int> present;
    const size_t prefixLength = std::strlen(prefix);
    for (const std::string& key : SectionKeys(section, file)) {
        // At most nine digits are accepted, so the largest index, 999999999, still fits an int.
        if (key.size() <= prefixLength || key.compare(0, prefixLength, prefix) != 0
            || key.size() - prefixLength > 9)
            continue;
        const std::string digits = key.substr(prefixLength);
        if (digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int index = std::atoi(digits.c_str());
        char name[32];
        std::snprintf(name, sizeof name, "%s%02d", prefix, index);
        // Only the spelling that "%02d" produces counts, because the value is read back under it:
        // FILE01 and FILE100 pass, FILE1 and FILE001 do not.
        if (strcasecmp(name, key.c_str()) == 0 && index < declared)
            present.insert(index);
    }
    // The count is the highest index plus one, gaps included. With FILE00 and FILE04 present and
    // 100000 declared it is 5, although there are at most two entries.
    list.count = present.empty() ? 0 : *present.rbegin() + 1;
    for (int index : present) {
        char key[32];
        std::snprintf(key, sizeof key, "%s%02d", prefix, index);
        std::string value = ReadText(section, key, "", size, file);
        if (!value.empty())
            list.entries.emplace_back(index, value);
    }
    return list;
}

// Whether two Windows-form paths name the same file on disk.
bool SameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    // Two spellings of one file agree in both device and inode; an inode number alone is unique
    // only within its device. If either path cannot be read, they count as different.
    struct stat sa {}, sb {};
    return ::stat(plat::ToNativePath(a).c_str(), &sa) == 0 && ::stat(plat::ToNativePath(b).c_str(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// An existing folder (not a link to one) that holds nothing.
bool IsEmptyFolder(const std::string& native)
{
    struct stat st {};
    // lstat looks at the entry itself, so a link to an empty folder does not pass as one.
    if (::lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    DIR* dir = ::opendir(native.c_str());
    if (!dir)
        return false;
    bool empty = true;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

// The second byte of a pair can have the value of '\', so a scan has to skip it together with its
// lead byte. A lead byte that ends the string has no partner and is treated as a plain character.
bool IsLeadUninstall(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Position of the last separator; trail bytes of double-byte characters
// never are one.
size_t LastSeparatorOf(const std::string& p)
{
    size_t last = std::string::npos;
    for (size_t i = 0; i < p.size(); ++i) {
        if (IsLeadUninstall(static_cast<unsigned char>(p[i])) && i + 1 < p.size()) {
            ++i;
            continue;
        }
        if (IsSeparator(p[i]))
            last = i;
    }
    return last;
}

// The components of a Windows-form path; a drive prefix or a leading
// separator makes it absolute.
std::vector<std::string> Components(const std::string& p, bool& absolute)
{
    std::vector<std::string> parts;
    size_t i = 0;
    absolute = false;
    // The drive itself is dropped and only marks the path as absolute: "C:\App\x" gives "App" and
    // "x". Repeated separators yield no empty parts.
    if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        absolute = true;
        i = 2;
    }
    if (i < p.size() && IsSeparator(p[i]))
        absolute = true;
    std::string cur;
    for (; i < p.size(); ++i) {
        if (IsLeadUninstall(static_cast<unsigned char>(p[i])) && i + 1 < p.size()) {
            cur += p[i];
            cur += p[++i];
        } else if (IsSeparator(p[i])) {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += p[i];
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

std::string RealPath(const std::string& native)
{
    char* real = ::realpath(native.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string r = real;
    std::free(real);
    return r;
}

// The folder a native path sits in ("." or "/" at the top).
std::string NativeParent(const std::string& native)
{
    const size_t slash = native.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : native.substr(0, slash);
}

bool Within(const std::string& real, const std::string& base)
{
    // The root already ends in the separator that the general test looks for after the base, so it
    // needs its own case.
    if (base == "/")
        return !real.empty() && real[0] == '/';
    // The character after the base must be a separator; otherwise "/opt/app2" would count as lying
    // inside "/opt/app".
    return real == base || (real.size() > base.size() && real.compare(0, base.size(), base) == 0
                            && real[base.size()] == '/');
}

} // namespace

std::string ResolveInsideFolder(const std::string& folder, const std::string& entry, bool folderItself)
{
    if (entry.empty() || entry.find('\0') != std::string::npos)
        return std::string();
    const std::string base = folder.empty() ? std::string(".") : folder;
    // Links in the installation folder's own path are resolved here, so both sides of the later
    // comparison are real paths. A folder that cannot be resolved refuses every entry.
    const std::string realBase = RealPath(plat::ToNativePath(base));
    if (realBase.empty())
        return std::string();
    // "." and ".." are taken as the path says them, before the disk is
    // asked, so a link on the way cannot turn ".." elsewhere.
    bool absolute = false;
    std::vector<std::string> parts = Components(entry, absolute);
    if (!absolute) {
        std::vector<std::string> joined = Components(base, absolute);
        joined.insert(joined.end(), parts.begin(), parts.end());
        parts = std::move(joined);
    }
    std::vector<std::string> names;
    for (const std::string& part : parts) {
        if (part == ".")
            continue;
        if (part == "..") {
            // With the folder "C:\App", the entry "data\..\..\x" first removes "data", then "App",
            // and ends as "\x", which the check below sees outside the folder. At the root of an
            // absolute path a further ".." is dropped; a relative path keeps it in front.
            if (!names.empty() && names.back() != "..")
                names.pop_back();
            else if (!absolute)
                names.push_back(part);
            continue;
        }
        names.push_back(part);
    }
    std::string win = absolute ? "\\" : "";
    for (size_t i = 0; i < names.size(); ++i)
        win += (i ? "\\" : "") + names[i];
    if (win.empty())
        win = ".";
    std::string native = plat::ToNativePath(win);
    // A trailing slash would make lstat follow a link instead of describing the link itself.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();

    struct stat st {};
    // The installation folder's parent lies outside it, so the check below would refuse the folder
    // itself; it is accepted here, and only as a real folder, not through a link.
    if (folderItself && ::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && RealPath(native) == realBase)
        return native;
    // The entry itself is not followed: where it sits must be inside, and
    // of a missing path the nearest part that is there.
    std::string at = NativeParent(native);
    // Climbs from a missing parent to the nearest one that exists. It must end, because the parent
    // of "." is "." and that of "/" is "/".
    while (::lstat(at.c_str(), &st) != 0) {
        const std::string up = NativeParent(at);
        if (up == at)
            break;
        at = up;
    }
    // Resolving the parent follows its links, so a linked folder leading elsewhere shows its true
    // place and fails the test.
    const std::string real = RealPath(at);
    if (real.empty() || !Within(real, realBase))
        return std::string();
    return native;
}

bool IsSingleKeyName(const std::string& name)
{
    if (name.empty())
        return false;
    // Only '\' divides registry keys, so a '/' in the title is accepted, as is a '\' that is
    // merely the second byte of a character.
    for (size_t i = 0; i < name.size(); ++i) {
        if (IsLeadUninstall(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (name[i] == '\\')
            return false;
    }
    return true;
}

std::string UninstallFolderOf(const std::string& configPath)
{
    const size_t slash = LastSeparatorOf(configPath);
    return slash == std::string::npos ? std::string() : configPath.substr(0, slash + 1);
}

std::string UninstallConfigPath(const std::string& argument)
{
    if (argument.empty() || LastSeparatorOf(argument) == argument.size() - 1)
        return argument + "uninstall.cfg";
    return argument + "\\uninstall.cfg";
}

UninstallConfig ReadUninstallConfig(const std::string& path)
{
    UninstallConfig c;
    c.title = ReadText("HEADER", "TITLE", "", 199, path);
    c.toolFlag = int(GetPrivateProfileIntA("IETOOLBAR", "TOOLFLAG", 0, path.c_str()));
    c.toolKey = ReadText("IETOOLBAR", "TOOLKEY", kDefaultToolKey, 99, path);
    c.files = ReadList("FILE", "FILENUM", "FILE", 255, path);
    c.folders = ReadList("FOLDER", "FOLDERNUM", "FOLDER", 249, path);
    c.controls = ReadList("OCX", "OCXNUM", "OCX", 255, path);
    return c;
}

// Works depth first: each subkey is emptied and deleted by the recursive call before the key
// itself is closed and deleted. A key that cannot be opened is left as it is.
void DeleteRegistryTree(HKEY parent, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    // Take the first subkey each time; one that will not go is passed over.
    for (DWORD index = 0;;) {
        char name[260];
        // Set again on each turn, because the enumeration overwrites it with the length of the
        // name it found.
        DWORD size = sizeof name;
        const LSTATUS r = RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS) {
            ++index;
            continue;
        }
        DeleteRegistryTree(key, name);
        // Opening the subkey again shows whether it survived. If it did, the index moves past it;
        // if it is gone, the next subkey has taken its position and the index stays.
        HKEY check = nullptr;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &check) == ERROR_SUCCESS) {
            RegCloseKey(check);
            ++index;
        }
    }
    RegCloseKey(key);
    RegDeleteKeyOnlyA(parent, path.c_str());
}

UninstallOutcome RunUninstallSteps(const UninstallConfig& config, const std::string& configPath,
                                   const UninstallCallbacks& cb)
{
    UninstallOutcome out;
    if (config.toolFlag)
        RegDeleteKeyOnlyA(HKEY_LOCAL_MACHINE, config.toolKey.c_str());
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kVendorKey);

    out.total = config.controls.count + config.files.count + config.folders.count;
    // Besides ending an empty run, this keeps the division in the progress step away from zero.
    if (out.total == 0)
        return out;
    auto progress = [&] {
        // Three of eight done shows 37. Gaps in the numbering, the skipped configuration and
        // folders left standing are in the total but never in done, so the bar may stop short of
        // 100 here.
        if (cb.setProgress)
            cb.setProgress(out.done * 100 / out.total);
    };
    auto show = [&](const std::string& item) {
        if (cb.showItem)
            cb.showItem(item);
    };
    auto stop = [&] {
        if (cb.pumpAndCheckCancel && cb.pumpAndCheckCancel()) {
            out.cancelled = true;
            return true;
        }
        return false;
    };
    progress();

    const std::string folder = UninstallFolderOf(configPath);
    // A file, a control or a link named by the entry (never what it leads
    // to); a folder stays.
    auto removeFile = [&](const std::string& listed) {
        const std::string native = ResolveInsideFolder(folder, listed, false);
        if (native.empty()) {
            out.refused.push_back(listed);
            return;
        }
        show(listed);
        struct stat st {};
        // An entry already gone counts as success, which lets a run repeated after a cancel pass
        // over earlier removals. A folder listed as a file is left without a report.
        if (::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            return;
        ::unlink(native.c_str());
        // What counts is whether the entry is still there, not what unlink returned; lstat also
        // sees a link whose target is missing.
        if (::lstat(native.c_str(), &st) == 0)
            out.filesLeft.push_back(listed);
    };
    for (const auto& [index, control] : config.controls.entries) {
        if (stop())
            return out;
        removeFile(control);
        ++out.done;
        progress();
    }
    for (const auto& [index, file] : config.files.entries) {
        // A cancel up to the end of this loop leaves the configuration on disk, so the uninstaller
        // can be started again.
        if (stop())
            return out;
        // The configuration itself goes only after the folder list is read.
        if (SameFile(file, configPath))
            continue;
        removeFile(file);
        ++out.done;
        progress();
    }
    // The folder list is in memory already.
    DeleteFileA(configPath.c_str());
    const auto& folders = config.folders.entries;
    // Going backwards removes a subfolder listed after its parent first, which may leave the
    // parent empty in time for its own turn.
    for (size_t n = folders.size(); n-- > 0;) {
        if (stop())
            return out;
        const std::string& listed = folders[n].second;
        const std::string native = ResolveInsideFolder(folder, listed, true);
        if (native.empty()) {
            out.refused.push_back(listed);
            continue;
        }
        // Folders still holding anything, such as files the user added, stay without being
        // reported; missing ones fail the same test.
        if (!IsEmptyFolder(native))
            continue;
        show(listed);
        ::rmdir(native.c_str());
        ++out.done;
        progress();
    }
    return out;
}
