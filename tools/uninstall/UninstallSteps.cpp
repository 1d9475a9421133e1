#include "tools/uninstall/UninstallSteps.h"

#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <strings.h>

namespace {

constexpr DWORD kMaxSection = 64u << 20;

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
        if (n + 2 < buffer.size() || buffer.size() >= kMaxSection)
            break;
        buffer.resize(buffer.size() * 4);
    }
    std::vector<std::string> keys;
    for (const char* p = buffer.data(); *p; p += std::strlen(p) + 1) {
        std::string line = p;
        const size_t eq = line.find('=');
        std::string key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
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
        if (key.size() <= prefixLength || key.compare(0, prefixLength, prefix) != 0
            || key.size() - prefixLength > 9)
            continue;
        const std::string digits = key.substr(prefixLength);
        if (digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int index = std::atoi(digits.c_str());
        char name[32];
        std::snprintf(name, sizeof name, "%s%02d", prefix, index);
        if (strcasecmp(name, key.c_str()) == 0 && index < declared)
            present.insert(index);
    }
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
    struct stat sa {}, sb {};
    return ::stat(plat::ToNativePath(a).c_str(), &sa) == 0 && ::stat(plat::ToNativePath(b).c_str(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// An existing folder that holds nothing.
bool IsEmptyFolder(const std::string& win)
{
    DIR* dir = ::opendir(plat::ToNativePath(win).c_str());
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

} // namespace

std::string UninstallConfigPath(const std::string& argument) { return argument + "uninstall.cfg"; }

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

void DeleteRegistryTree(HKEY parent, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    // Take the first subkey each time; one that will not go is passed over.
    for (DWORD index = 0;;) {
        char name[260];
        DWORD size = sizeof name;
        const LSTATUS r = RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS) {
            ++index;
            continue;
        }
        DeleteRegistryTree(key, name);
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
    if (out.total == 0)
        return out;
    auto progress = [&] {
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

    for (const auto& [index, control] : config.controls.entries) {
        if (stop())
            return out;
        show(control);
        DeleteFileA(control.c_str());
        if (plat::FileExists(control))
            out.filesLeft.push_back(control);
        ++out.done;
        progress();
    }
    for (const auto& [index, file] : config.files.entries) {
        if (stop())
            return out;
        // The configuration itself goes only after the folder list is read.
        if (SameFile(file, configPath))
            continue;
        show(file);
        DeleteFileA(file.c_str());
        if (plat::FileExists(file) && !plat::IsDirectory(file))
            out.filesLeft.push_back(file);
        ++out.done;
        progress();
    }
    // The folder list is in memory already.
    DeleteFileA(configPath.c_str());
    const auto& folders = config.folders.entries;
    for (size_t n = folders.size(); n-- > 0;) {
        if (stop())
            return out;
        const std::string& folder = folders[n].second;
        if (!IsEmptyFolder(folder))
            continue;
        show(folder);
        RemoveDirectoryA(folder.c_str());
        ++out.done;
        progress();
    }
    return out;
}
