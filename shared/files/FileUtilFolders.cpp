// The updater's part of CFileUtil: folder walks, the package unpack and the
// file digest.
#include "shared/files/FileUtil.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/fs/PathInternal.h"
#include "platform/text/CodePage.h"
#include "shared/ZipReader.h"

#include <openssl/evp.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr UINT kGbk = 936;
constexpr uint32_t kFlagUtf8Name = 0x0800;
// Entry names are taken into a buffer of 260 characters with its zero.
constexpr uint32_t kMaxEntryName = 259;
constexpr size_t kDigestBlock = 1u << 20;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Offset of the last '\' (or '/' too) outside double-byte characters, npos
// when there is none.
size_t LastSeparator(const std::string& s, bool slashToo)
{
    size_t last = std::string::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (plat::IsLeadByte(kGbk, c) && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (c == '\\' || (slashToo && c == '/'))
            last = i;
    }
    return last;
}

bool EndsWithBackslash(const std::string& s)
{
    const size_t last = LastSeparator(s, false);
    return last != std::string::npos && last + 1 == s.size();
}

// Removes below a native folder; false as soon as a subfolder stays.
bool RemoveBelow(const std::string& native)
{
    DIR* dir = ::opendir(native.c_str());
    if (!dir)
        return errno == ENOENT;
    bool ok = true;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string full = native + "/" + name;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (!RemoveBelow(full) || ::rmdir(full.c_str()) != 0) {
                ok = false;
                break;
            }
        } else {
            ::unlink(full.c_str());
        }
    }
    ::closedir(dir);
    return ok;
}

void ListBelow(const std::string& native, const std::string& relative, std::vector<std::string>& out)
{
    DIR* dir = ::opendir(native.c_str());
    if (!dir)
        return;
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::lstat((native + "/" + name).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))
            entries.emplace_back(name, S_ISDIR(st.st_mode));
    }
    ::closedir(dir);
    for (const auto& [name, isDir] : entries) {
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        if (isDir)
            ListBelow(native + "/" + name, rel, out);
        else
            out.push_back(plat::ToWinPath(rel));
    }
}

// Whether an entry's stored mode names something other than a plain file
// or folder (a link, a device, a pipe): such entries are never unpacked.
bool IsSpecialEntry(const ZipEntryInfo& info)
{
    if ((info.versionMadeBy >> 8) != 3)
        return false;
    const uint32_t type = (info.externalAttributes >> 16) & S_IFMT;
    return type != 0 && type != S_IFREG && type != S_IFDIR;
}

enum class Entry { Skip, Folder, File, Bad };

// The entry's name (GBK) and what to do with it.
Entry Classify(CZipReader& zip, ZipEntryInfo& info, std::string& name)
{
    char buffer[kMaxEntryName + 2] = {};
    if (zip.GetEntryInfo(&info, buffer, sizeof buffer) != ZIP_OK)
        return Entry::Bad;
    if (info.nameLength == 0 || info.nameLength > kMaxEntryName)
        return Entry::Skip;
    name.assign(buffer);
    if (info.flags & kFlagUtf8Name)
        name = plat::Recode(CP_UTF8, kGbk, name);
    if (name.empty() || name.size() > kMaxEntryName || !plat::IsSafeRelativePath(name) || IsSpecialEntry(info))
        return Entry::Skip;
    return IsSeparator(name.back()) ? Entry::Folder : Entry::File;
}

// Every entry from the current one, with what to do with it; false when an
// entry is bad, the visitor says stop, or the directory ends broken.
template <class Visit>
bool WalkEntries(CZipReader& zip, Visit&& visit)
{
    do {
        ZipEntryInfo info;
        std::string name;
        const Entry kind = Classify(zip, info, name);
        if (kind == Entry::Bad || !visit(kind, info, name))
            return false;
    } while (zip.GoToNextEntry());
    return zip.LastError() != ZIP_ERR_BAD_ARCHIVE;
}

bool CopyEntry(CZipReader& zip, int fd, std::vector<uint8_t>& block)
{
    for (;;) {
        const int n = zip.ReadEntry(block.data(), uint32_t(block.size()));
        if (n < 0)
            return false;
        if (n > 0 && !CFileUtil::WriteAllBytes(fd, block.data(), size_t(n)))
            return false;
        if (size_t(n) < block.size())
            break;
    }
    return zip.EntryFullyRead();
}

std::string FileUtilFoldersLower(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return r;
}

// One folder the unpack writes into: its native path and the names in it,
// found case-blind the way plat::ToNativePath finds them (the exact name,
// else the first of the names equal but for case). Read once, kept up to
// date with the files the unpack makes, and read again only when a name is
// not in it and the unpack has made folders since (one of which may be the
// name in another case), so that a package of thousands of files is not a
// folder listing per file.
struct UnpackFolder {
    std::string native; // with its trailing '/'
    std::unordered_map<std::string, std::string> byLower;
    std::unordered_set<std::string> present; // exact names on disk
    unsigned foldersMadeAtLoad = 0;

    bool Load(const std::string& nativeFolder, unsigned foldersMade)
    {
        native = nativeFolder;
        foldersMadeAtLoad = foldersMade;
        byLower.clear();
        present.clear();
        DIR* dir = ::opendir(native.c_str());
        if (!dir)
            return false;
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            present.insert(name);
            auto [it, inserted] = byLower.emplace(FileUtilFoldersLower(name), name);
            if (!inserted && name < it->second)
                it->second = name;
        }
        ::closedir(dir);
        return true;
    }

    // The name on disk for a file name (UTF-8), empty when the folder can
    // no longer be read; *existed tells whether something of that name was
    // there before this file was made.
    std::string Resolve(const std::string& name, unsigned foldersMade, bool* existed)
    {
        const std::string lower = FileUtilFoldersLower(name);
        if (!present.count(name) && !byLower.count(lower) && foldersMade != foldersMadeAtLoad
            && !Load(native, foldersMade))
            return {};
        if (present.count(name)) {
            *existed = true;
            return name;
        }
        const auto [it, inserted] = byLower.emplace(lower, name);
        *existed = !inserted;
        if (inserted)
            present.insert(name);
        return it->second;
    }
};

} // namespace

void CFileUtil::SetTrailingBackslash(std::string& path, bool add)
{
    const bool has = EndsWithBackslash(path);
    if (add && !has)
        path += '\\';
    else if (!add && has)
        path.pop_back();
}

std::string CFileUtil::GetFolderOfPath(const std::string& path)
{
    const size_t last = LastSeparator(path, false);
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

int CFileUtil::DeleteTree(const std::string& folderIn)
{
    std::string folder = folderIn;
    SetTrailingBackslash(folder, false);
    if (folder.empty())
        return 0;
    const std::string native = plat::ToNativePath(folder);
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    if (!RemoveBelow(native))
        return 0;
    return ::rmdir(native.c_str()) == 0 ? 1 : 0;
}

void CFileUtil::ListFiles(const std::string& folderIn, std::vector<std::string>& out, bool keepFullPaths)
{
    std::string folder = folderIn;
    SetTrailingBackslash(folder, true);
    std::vector<std::string> names;
    ListBelow(plat::ToNativePath(folder), std::string(), names);
    for (std::string& n : names)
        out.push_back(keepFullPaths ? folder + n : n);
}

int CFileUtil::UnzipArchive(const std::string& archive, const std::string& destination)
{
    std::string dest = destination;
    SetTrailingBackslash(dest, true);
    if (!FileExists(archive))
        return 0;
    CZipReader zip(archive, ZIP_READ_BLOCK_UPDATER);
    if (zip.IsClosed())
        return 0;

    // First the sizes: a package that cannot fit is not begun.
    uint64_t total = 0;
    const bool listed = WalkEntries(zip, [&](Entry kind, const ZipEntryInfo& info, const std::string&) {
        if (kind == Entry::File)
            total += info.uncompressedSize;
        return true;
    });
    if (!listed)
        return 0;
    plat::CreateDirectories(dest);
    struct statvfs vfs {};
    if (::statvfs(plat::ToNativePath(dest).c_str(), &vfs) != 0
        || uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize) < total)
        return 0;

    if (zip.GoToFirstEntry() != ZIP_OK)
        return 0;
    std::vector<uint8_t> block(ZIP_READ_BLOCK_UPDATER);
    std::unordered_map<std::string, UnpackFolder> folders;         // by native path
    std::unordered_map<std::string, UnpackFolder*> folderByName; // by the entry's folder
    unsigned foldersMade = 0; // folders made (or asked for) so far
    const bool whole = WalkEntries(zip, [&](Entry kind, const ZipEntryInfo& info, const std::string& name) {
        if (kind == Entry::Skip)
            return true;
        if (kind == Entry::Folder) {
            plat::CreateDirectories(dest + name);
            ++foldersMade;
            return true;
        }
        const size_t sep = LastSeparator(name, true);
        const std::string folderName = sep == std::string::npos ? std::string() : name.substr(0, sep);
        auto named = folderByName.find(folderName);
        if (named == folderByName.end()) {
            if (!folderName.empty()) {
                plat::CreateDirectories(dest + folderName);
                ++foldersMade;
            }
            // Names differing in case reach the same folder on disk.
            std::string native = plat::ToNativePath(dest + folderName);
            if (native.empty() || native.back() != '/')
                native += '/';
            auto it = folders.find(native);
            if (it == folders.end()) {
                UnpackFolder loaded;
                if (!loaded.Load(native, foldersMade))
                    return false;
                it = folders.emplace(native, std::move(loaded)).first;
            }
            named = folderByName.emplace(folderName, &it->second).first;
        }
        UnpackFolder& folder = *named->second;
        const std::string fileName = sep == std::string::npos ? name : name.substr(sep + 1);
        bool existed = false;
        const std::string onDisk = folder.Resolve(plat::fsdetail::GbkToUtf8(fileName), foldersMade, &existed);
        if (onDisk.empty())
            return false;
        const std::string target = folder.native + onDisk;
        int fd;
        do {
            fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return false;
        // Staging only: the install flushes what it puts in place.
        bool ok = zip.OpenEntry() == ZIP_OK && CopyEntry(zip, fd, block);
        ok = zip.CloseEntry() == ZIP_OK && ok;
        if (!ok) {
            ::close(fd);
            ::unlink(target.c_str());
            return false;
        }
        if (existed) {
            // What was there may be other than a plain file: stamped by its
            // name, which leaves alone what is not one.
            ::close(fd);
            CZipReader::SetExtractedFileStatusAt(target, info);
        } else {
            CZipReader::SetExtractedFileStatus(fd, info);
            ::close(fd);
        }
        return true;
    });
    if (!whole)
        return 0;
    return zip.Close() == ZIP_OK ? 1 : 0;
}

void CFileUtil::GetFileMd5(const std::string& path, uint8_t out[16])
{
    std::fill(out, out + 16, uint8_t(0));
    const int fd = ::open(plat::ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat st {};
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ctx
              && EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) == 1;
    if (ok) {
        std::vector<uint8_t> block(kDigestBlock);
        for (;;) {
            const ssize_t n = ::read(fd, block.data(), block.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            if (EVP_DigestUpdate(ctx.get(), block.data(), size_t(n)) != 1) {
                ok = false;
                break;
            }
        }
    }
    ::close(fd);
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (ok && EVP_DigestFinal_ex(ctx.get(), digest, &length) == 1 && length == 16)
        std::copy(digest, digest + 16, out);
}

bool CFileUtil::WriteAllBytes(int fd, const void* bytes, size_t n)
{
    const char* data = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

std::string CFileUtil::GetFileMd5Text(const std::string& path)
{
    uint8_t digest[16];
    GetFileMd5(path, digest);
    std::string text;
    char hex[3];
    for (uint8_t b : digest) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        text += hex;
    }
    return text;
}
