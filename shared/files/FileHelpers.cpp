/*
 * Answers questions about files, empties folders and keeps numbered lists of short strings in an
 * INI section. Null arguments end a call early. DeleteFolderContents checks the path and hands it
 * to the recursive RemoveInside. The two profile functions are a pair: the writer stores a count
 * and two-digit keys, and the reader takes these back, also accepting keys without the leading
 * zero.
 */
#include "shared/files/FileHelpers.h"

#include "platform/fs/File.h"
#include "platform/fs/FileFinder.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

char* GetProgramFolder(char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return buffer;
    const std::string folder = plat::GetProgramFolder();
    // A folder too long for the buffer is cut to size - 1 characters and still gets its
    // terminating zero.
    std::snprintf(buffer, static_cast<size_t>(size), "%s", folder.c_str());
    return buffer;
}

int FileExists(const char* path)
{
    if (path == nullptr || *path == '\0')
        return 0;
    plat::File file;
    if (!file.Open(path, plat::File::modeRead | plat::File::shareDenyNone))
        return 0;
    return plat::IsDirectory(path) ? 0 : 1;
}

int FilesExist(const char* pattern)
{
    if (pattern == nullptr || *pattern == '\0')
        return 0;
    // Both wildcards lie below 0x40, the lowest GBK trail byte, so this byte search cannot hit
    // half of a double-byte character.
    if (std::strpbrk(pattern, "*?") == nullptr)
        return plat::FileExists(pattern) ? 1 : 0;
    plat::FileFinder finder;
    return finder.FindFile(pattern) ? 1 : 0;
}

long GetFileLength(std::FILE* stream)
{
    if (stream == nullptr)
        return -1;
    // A stream that cannot tell its position, such as a pipe, fails here before anything has
    // moved.
    const long position = std::ftell(stream);
    if (position < 0 || std::fseek(stream, 0, SEEK_END) != 0)
        return -1;
    const long length = std::ftell(stream);
    std::fseek(stream, position, SEEK_SET);
    return length;
}

namespace {
void RemoveInside(const std::filesystem::path& folder, int depth)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Bounds the recursion; a folder nested deeper than this keeps its contents, and so the
    // folders above it stay too.
    if (depth > 64)
        return;
    // Names are gathered before anything is removed, since an iterator need not give a steady view
    // of a folder that changes under it.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const fs::path& entry : entries) {
        if (entry.filename().string().starts_with("."))
            continue;
        const fs::file_status st = fs::symlink_status(entry, ec);
        if (ec)
            continue;
        if (fs::is_directory(st)) {
            RemoveInside(entry, depth + 1);
            fs::remove(entry, ec); // stays when something was left inside
        } else {
            fs::remove(entry, ec); // files and links alike
        }
    }
}
} // namespace

void DeleteFolderContents(const char* folder)
{
    if (folder == nullptr || *folder == '\0')
        return;
    const std::filesystem::path native = plat::ToNativePath(folder);
    std::error_code ec;
    // The link itself is looked at, so a link given as the folder is refused and its target keeps
    // its contents.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(native, ec)))
        return;
    RemoveInside(native, 0);
}

int IsZipFileName(const char* name)
{
    if (name == nullptr)
        return 0;
    // The length test keeps name + len - 4 inside the string.
    const size_t len = std::strlen(name);
    return len >= 4 && strncasecmp(name + len - 4, ".zip", 4) == 0 ? 1 : 0;
}

// values needs room for maximum entries, whatever count is stored: with maximum 20, a stored 0 or
// 25 reads 20.
int ReadNumberedProfileStrings(char (*values)[30], const char* keyPrefix, const char* section, int maximum,
                               const char* countKey, const char* iniFile)
{
    if (values == nullptr || keyPrefix == nullptr || section == nullptr || countKey == nullptr || iniFile == nullptr
        || maximum <= 0)
        return 0;
    int count = static_cast<int>(GetPrivateProfileIntA(section, countKey, 0, iniFile));
    if (count <= 0 || count > maximum)
        count = maximum;
    char key[128];
    for (int i = 1; i <= count; ++i) {
        char* slot = values[i - 1];
        // For i = 3 this tries "Name03" and then, if that is empty, "Name3"; from 10 on both
        // spellings are the same key.
        std::snprintf(key, sizeof(key), "%s%02d", keyPrefix, i);
        GetPrivateProfileStringA(section, key, "", slot, 30, iniFile);
        if (slot[0] == '\0') {
            std::snprintf(key, sizeof(key), "%s%d", keyPrefix, i);
            GetPrivateProfileStringA(section, key, "", slot, 30, iniFile);
        }
        slot[29] = '\0';
        for (char* p = slot; *p != '\0'; ++p) {
            // Without the cast, GBK bytes would be negative where char is signed and would end the
            // text as control characters.
            if (static_cast<unsigned char>(*p) < 32) {
                *p = '\0';
                break;
            }
        }
    }
    return count;
}

void WriteNumberedProfileStrings(const char (*values)[30], const char* keyPrefix, const char* section, int count,
                                 const char* countKey, const char* iniFile)
{
    if (values == nullptr || keyPrefix == nullptr || section == nullptr || countKey == nullptr || iniFile == nullptr
        || count < 0)
        return;
    char text[16];
    std::snprintf(text, sizeof(text), "%02d", count);
    WritePrivateProfileStringA(section, countKey, text, iniFile);
    char key[128];
    char text30[31];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(key, sizeof(key), "%s%02d", keyPrefix, i);
        // A slot may fill all 30 bytes without a zero, so it is copied whole and ended in the
        // extra byte.
        std::memcpy(text30, values[i - 1], 30);
        text30[30] = '\0';
        WritePrivateProfileStringA(section, key, text30, iniFile);
    }
}
