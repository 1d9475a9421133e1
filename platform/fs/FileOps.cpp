/*
 * Carries out Win32-style file calls with POSIX ones. Paths come in Windows form and go through
 * ToNativePath, which also finds names spelt in another letter case. The Win32-named functions
 * report through the last error, set from errno by Fail or directly where a particular code is
 * wanted, and cleared by Ok. Copies, and moves across file systems, go through CopyBytes, which
 * fills a temporary file beside the target and then puts it in place in one step. The plat helpers
 * answer with plain values; FileExists, IsDirectory and CreateDirectories are built on the
 * Win32-named functions and so change the last error too.
 */
#include "platform/fs/FileOps.h"
#include "platform/fs/File.h"
#include "platform/fs/Path.h"
#include "platform/fs/PathInternal.h"
#include "platform/sys/LastError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Reads errno, so it must run before another call can overwrite the value left by the failed one.
BOOL Fail()
{
    SetLastError(plat::ErrorFromErrno(errno));
    return FALSE;
}

BOOL Ok()
{
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

std::string Native(const char* p) { return p ? plat::ToNativePath(p) : std::string(); }

// Copies the bytes of `from` into a new file beside `to` and renames it.
bool CopyBytes(const std::string& from, const std::string& to, bool failIfExists)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        // Set after close, which may itself change errno.
        errno = EISDIR;
        return false;
    }
    // In the target's own folder, hence on the same file system, which both link and rename below
    // require. mkostemp replaces the X characters in place, so tmp then holds the real name.
    std::string tmp = to + ".new-XXXXXX";
    int out = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (out < 0) {
        int e = errno;
        ::close(in);
        errno = e;
        return false;
    }
    ::fchmod(out, st.st_mode & 0777);
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // write may take fewer bytes than asked, so continue from where it stopped until the block
        // is out.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    // Keep the errno of a failed read or write across the close calls.
    int e = errno;
    ::close(in);
    // Content goes to disk before the target name points at it; otherwise a crash could leave the
    // new name with incomplete data.
    if (ok && ::fsync(out) != 0)
        ok = false;
    ::close(out);
    if (ok) {
        // Keep the source's modification time, as a copy on Windows does.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, tmp.c_str(), times, 0);
        if (failIfExists) {
            // link() refuses an existing target, so the check and the
            // placing are one step.
            ok = ::link(tmp.c_str(), to.c_str()) == 0;
            // The temporary name goes either way: after a successful link the target is a second
            // name for the same file. The errno of link is what the caller tests, so it is kept
            // across unlink.
            e = errno;
            ::unlink(tmp.c_str());
            errno = e;
            return ok;
        }
        ok = ::rename(tmp.c_str(), to.c_str()) == 0;
        e = errno;
    }
    if (!ok)
        ::unlink(tmp.c_str());
    errno = e;
    return ok;
}

} // namespace

DWORD GetFileAttributesA(const char* path)
{
    if (!path || !*path) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st {};
    if (::stat(Native(path).c_str(), &st) != 0) {
        Fail();
        return INVALID_FILE_ATTRIBUTES;
    }
    SetLastError(ERROR_SUCCESS);
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    // Looks at the owner's write bit alone, whoever runs the process. Folders have returned
    // already and are not reported as read-only.
    if (!(st.st_mode & S_IWUSR))
        return FILE_ATTRIBUTE_READONLY;
    return FILE_ATTRIBUTE_NORMAL;
}

BOOL CreateDirectoryA(const char* path, void*)
{
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string n = Native(path);
    // ToNativePath keeps a trailing separator: "C:\data\new\" arrives as "/data/new/" and is cut
    // to "/data/new". The size test leaves the root "/" alone.
    while (n.size() > 1 && n.back() == '/')
        n.pop_back();
    // ENOENT from mkdir means that a parent is missing, so it is reported as a path error.
    return ::mkdir(n.c_str(), 0755) == 0 ? Ok() : (errno == ENOENT ? (SetLastError(ERROR_PATH_NOT_FOUND), FALSE) : Fail());
}

BOOL RemoveDirectoryA(const char* path)
{
    if (!path || !*path)
        return (SetLastError(ERROR_PATH_NOT_FOUND), FALSE);
    return ::rmdir(Native(path).c_str()) == 0 ? Ok() : Fail();
}

BOOL DeleteFileA(const char* path)
{
    if (!path || !*path)
        return (SetLastError(ERROR_FILE_NOT_FOUND), FALSE);
    std::string n = Native(path);
    struct stat st {};
    // lstat looks at the link itself, so a link to a folder can be deleted like a file while a
    // real folder is refused.
    if (::lstat(n.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return (SetLastError(ERROR_ACCESS_DENIED), FALSE);
    return ::unlink(n.c_str()) == 0 ? Ok() : Fail();
}

BOOL MoveFileExA(const char* from, const char* to, DWORD flags)
{
    if (!from || !to || !*from || !*to)
        return (SetLastError(ERROR_INVALID_PARAMETER), FALSE);
    const std::string src = Native(from);
    const std::string dst = Native(to);
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0)
        return Fail();
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
        // No replacing: link() refuses an existing target in one step; for
        // folders fall back to a check and rename.
        if (!S_ISDIR(st.st_mode)) {
            if (::link(src.c_str(), dst.c_str()) == 0) {
                ::unlink(src.c_str());
                return Ok();
            }
            // EXDEV means another file system, and EPERM can mean one without hard links; both go
            // on to the check and rename. Other errors, such as EEXIST for a taken target, are
            // final.
            if (errno != EXDEV && errno != EPERM)
                return Fail();
        }
        struct stat dt {};
        // lstat also sees a dangling link, which counts as an existing target.
        if (::lstat(dst.c_str(), &dt) == 0)
            return (SetLastError(ERROR_ALREADY_EXISTS), FALSE);
    }
    if (::rename(src.c_str(), dst.c_str()) == 0)
        return Ok();
    // rename cannot cross file systems. Files may then be copied and the source removed; folders
    // fail here.
    if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(st.st_mode)) {
        if (!CopyBytes(src, dst, !(flags & MOVEFILE_REPLACE_EXISTING)))
            return Fail();
        ::unlink(src.c_str());
        return Ok();
    }
    return Fail();
}

// Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
BOOL MoveFileA(const char* from, const char* to) { return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists)
{
    if (!from || !to || !*from || !*to)
        return (SetLastError(ERROR_INVALID_PARAMETER), FALSE);
    const std::string src = Native(from);
    const std::string dst = Native(to);
    // With failIfExists the target is tested only when the finished copy is linked into place, so
    // a refusal comes after all bytes were copied.
    if (!CopyBytes(src, dst, failIfExists != FALSE))
        return errno == EEXIST ? (SetLastError(ERROR_FILE_EXISTS), FALSE) : Fail();
    return Ok();
}

namespace plat {

// Follows links, so a dangling link counts as missing.
bool FileExists(const std::string& winPath) { return GetFileAttributesA(winPath.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsDirectory(const std::string& winPath)
{
    DWORD a = GetFileAttributesA(winPath.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// stat of a Windows-form path: the path as written first (one call), the
// case-blind search component by component only when that fails.
bool StatWinPath(const std::string& winPath, struct stat* st)
{
    // The empty path is refused first because both conversions turn it into ".", the current
    // folder.
    return !winPath.empty()
        && (::stat(fsdetail::ExactNativePath(winPath).c_str(), st) == 0 || ::stat(ToNativePath(winPath).c_str(), st) == 0);
}

} // namespace

int64_t GetFileSize(const std::string& winPath)
{
    struct stat st {};
    // A folder gives -1, an empty file 0.
    if (!StatWinPath(winPath, &st) || S_ISDIR(st.st_mode))
        return -1;
    return st.st_size;
}

int64_t GetFileTime(const std::string& winPath)
{
    struct stat st {};
    if (!StatWinPath(winPath, &st))
        return -1;
    return st.st_mtim.tv_sec;
}

bool SetFileTime(const std::string& winPath, int64_t secondsSince1970)
{
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(secondsSince1970);
    times[0].tv_nsec = 0;
    // Access and modification time get the same value, in whole seconds.
    times[1] = times[0];
    return !winPath.empty() && ::utimensat(AT_FDCWD, ToNativePath(winPath).c_str(), times, 0) == 0;
}

bool CreateDirectories(const std::string& winPath)
{
    bool absolute = false, trailing = false;
    std::vector<std::string> parts = fsdetail::SplitComponents(winPath, absolute, trailing);
    // Most callers ask for a folder that is there: one look-up, not one per
    // folder from the root down.
    if (!parts.empty() && IsDirectory(winPath))
        return true;
    // The drive letter is dropped, as every drive maps to the one root: "C:\a\b" is built up as
    // "\a\", then "\a\b\".
    std::string cur = absolute ? "\\" : "";
    for (const std::string& p : parts) {
        cur += p;
        cur += '\\';
        // The second IsDirectory covers another process creating the folder between the first test
        // and the mkdir. On failure, parents already made stay.
        if (!IsDirectory(cur) && !CreateDirectoryA(cur.c_str()) && !IsDirectory(cur))
            return false;
    }
    // Without components, "C:\" is the root and succeeds, while an empty path fails.
    return !parts.empty() || absolute;
}

} // namespace plat
