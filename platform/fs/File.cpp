/*
 * Reads and writes files named by Windows-style paths through POSIX descriptors. File owns one
 * descriptor, with -1 meaning closed: Open sets it, the other calls work through it, and Close or
 * the destructor gives it back. ReadWholeFile goes through File, while WriteFileAtomic and
 * ReadFileStart hold descriptors of their own and close them before returning. Opening an existing
 * file tries the path as written first and falls back to ToNativePath. The open, read and write
 * loops repeat a call that a signal interrupted.
 */
#include "platform/fs/File.h"
#include "platform/fs/Path.h"
#include "platform/fs/PathInternal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace plat {

File::~File() { Close(); }

// Leaves -1 in the source, so its destructor cannot close the descriptor that now belongs here.
File::File(File&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_errno(other.m_errno), m_path(std::move(other.m_path))
{
}

File& File::operator=(File&& other) noexcept
{
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_errno = other.m_errno;
        m_path = std::move(other.m_path);
    }
    return *this;
}

bool File::Open(const std::string& winPath, UINT flags)
{
    // An object can be reopened: the earlier file is closed first and stays closed even when the
    // new open fails.
    Close();
    m_path = winPath;
    int oflags = O_CLOEXEC;
    // The low two bits hold the access mode; a value that is neither write nor read-write opens
    // read-only.
    switch (flags & 0x3) {
    case modeWrite: oflags |= O_WRONLY; break;
    case modeReadWrite: oflags |= O_RDWR; break;
    default: oflags |= O_RDONLY; break;
    }
    if (flags & modeCreate) {
        oflags |= O_CREAT;
        if (!(flags & modeNoTruncate))
            oflags |= O_TRUNC;
        if ((flags & 0x3) == modeRead) // create-for-read still needs to make the file
            oflags = (oflags & ~O_RDONLY) | O_RDWR;
    }
    auto openNative = [oflags](const std::string& native) {
        int fd;
        do {
            fd = ::open(native.c_str(), oflags, 0644);
        } while (fd < 0 && errno == EINTR);
        return fd;
    };
    // A file that is there as written opens at once; the case-blind search
    // component by component is for the others and for files to be made.
    int fd = (oflags & O_CREAT) ? -1 : openNative(fsdetail::ExactNativePath(winPath));
    if (fd < 0)
        fd = openNative(ToNativePath(winPath));
    if (fd < 0) {
        m_errno = errno;
        return false;
    }
    // POSIX lets a folder be opened read-only, so it is turned away here with EISDIR before m_fd
    // is set.
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        m_errno = EISDIR;
        return false;
    }
    m_fd = fd;
    m_errno = 0;
    return true;
}

void File::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

UINT File::Read(void* buffer, UINT count)
{
    if (m_fd < 0 || !buffer)
        return 0;
    char* p = static_cast<char*>(buffer);
    UINT done = 0;
    // One read may deliver less than asked, so the loop runs until count bytes, the end of the
    // file or an error. Bytes read before an error are still counted, and m_errno keeps the
    // reason.
    while (done < count) {
        ssize_t n = ::read(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_errno = errno;
            break;
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

bool File::Write(const void* buffer, UINT count)
{
    // A null buffer is accepted only with a count of zero, which writes nothing and succeeds.
    if (m_fd < 0 || (!buffer && count))
        return false;
    const char* p = static_cast<const char*>(buffer);
    UINT done = 0;
    while (done < count) {
        ssize_t n = ::write(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_errno = errno;
            // The bytes of earlier rounds stay in the file, and the position has moved past them.
            return false;
        }
        done += static_cast<UINT>(n);
    }
    return true;
}

int64_t File::Seek(int64_t offset, UINT from)
{
    if (m_fd < 0)
        return -1;
    // Any origin other than current or end counts from the start of the file.
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (r < 0) {
        m_errno = errno;
        return -1;
    }
    return r;
}

int64_t File::GetPosition() const
{
    if (m_fd < 0)
        return -1;
    return ::lseek(m_fd, 0, SEEK_CUR);
}

int64_t File::GetLength() const
{
    struct stat st {};
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        return -1;
    return st.st_size;
}

bool File::SetLength(uint64_t length)
{
    if (m_fd < 0 || ::ftruncate(m_fd, static_cast<off_t>(length)) != 0) {
        m_errno = errno;
        return false;
    }
    return true;
}

bool File::Flush()
{
    return m_fd >= 0 && ::fdatasync(m_fd) == 0;
}

std::string File::GetFileName() const
{
    size_t sep = fsdetail::LastSeparator(m_path);
    return sep == std::string::npos ? m_path : m_path.substr(sep + 1);
}

bool WriteFileAtomic(const std::string& winPath, const void* data, size_t size)
{
    const std::string native = ToNativePath(winPath);
    if (native.empty() || native.back() == '/')
        return false;
    // The temporary file sits beside the target because rename cannot cross file systems. mkostemp
    // replaces the six X's in place, so tmpl then holds the real name for the rename or unlink
    // below.
    std::string tmpl = native + ".new-XXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Keep the permissions of the file being replaced.
    struct stat st {};
    ::fchmod(fd, ::stat(native.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    bool ok = true;
    while (done < size) {
        ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on incomplete contents.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    // rename swaps the file in one step, so a reader opening the target finds either the old
    // contents or the new.
    if (ok && ::rename(tmpl.c_str(), native.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(tmpl.c_str());
    return ok;
}

bool ReadWholeFile(const std::string& winPath, std::string& out, size_t maxBytes)
{
    out.clear();
    File f;
    if (!f.Open(winPath, File::modeRead | File::shareDenyNone))
        return false;
    int64_t len = f.GetLength();
    // The limit is checked before the resize, so an oversized file costs no memory and leaves out
    // empty.
    if (len < 0 || static_cast<uint64_t>(len) > maxBytes)
        return false;
    out.resize(static_cast<size_t>(len));
    size_t got = 0;
    while (got < out.size()) {
        // Read counts in 32-bit UINT, so large files go in pieces of at most 1 GiB; 2.5 GiB takes
        // at least three calls.
        UINT chunk = static_cast<UINT>(std::min<size_t>(out.size() - got, 1u << 30));
        UINT n = f.Read(out.data() + got, chunk);
        if (n == 0)
            break;
        got += n;
    }
    out.resize(got); // the file may have shrunk meanwhile
    return true;
}

namespace {

int OpenForRead(const char* native)
{
    int fd;
    do {
        fd = ::open(native, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int OpenForRead(const std::string& native) { return OpenForRead(native.c_str()); }

// The exact native form of the usual path (ASCII, no drive, no separator
// doubled) in a buffer of the caller: each '\' becomes '/', nothing else
// changes, so no string is built. False for any other path, or one longer
// than the buffer.
bool PlainNativePath(const std::string& winPath, char* out, size_t room)
{
    const size_t n = winPath.size();
    // The terminating zero needs a byte too: a 512-byte buffer takes at most 511 characters.
    if (n == 0 || n >= room || (n >= 2 && winPath[1] == ':'))
        return false;
    bool lastSeparator = false;
    for (size_t i = 0; i < n; ++i) {
        const char c = winPath[i];
        // Such a byte may begin a GBK character whose second byte can equal '\', so replacing byte
        // by byte would damage the name.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
        const bool separator = c == '\\' || c == '/';
        if (separator && lastSeparator)
            return false;
        lastSeparator = separator;
        out[i] = separator ? '/' : c;
    }
    out[n] = '\0';
    return true;
}

} // namespace

bool ReadFileStart(const std::string& winPath, void* buffer, size_t capacity, size_t* got, bool* whole)
{
    *got = 0;
    *whole = false;
    if (!buffer && capacity)
        return false;
    // The path as written is tried first; the case-blind search that
    // ToNativePath does component by component is only needed when that fails.
    char plain[512];
    int fd = PlainNativePath(winPath, plain, sizeof plain) ? OpenForRead(plain)
                                                           : OpenForRead(fsdetail::ExactNativePath(winPath));
    if (fd < 0)
        fd = OpenForRead(ToNativePath(winPath));
    if (fd < 0)
        return false;
    // A folder opens but fails to read (EISDIR), so no stat is needed.
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    bool ok = true;
    bool atEnd = false;
    while (done < capacity) {
        const ssize_t n = ::read(fd, p + done, capacity - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
        // A regular file reads short only at its end.
        if (n == 0 || done < capacity) {
            atEnd = true;
            break;
        }
    }
    // With a capacity of 10, a 10-byte file fills the buffer and the probe reads 0 bytes, so it is
    // whole; an 11-byte file yields one more byte and is not. A capacity of zero skips the loop
    // and relies on this probe alone.
    if (ok && !atEnd) {
        // The buffer is full: the file is whole only when nothing follows.
        char probe;
        ssize_t n;
        do {
            n = ::read(fd, &probe, 1);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            ok = false;
        atEnd = n == 0;
    }
    ::close(fd);
    if (!ok)
        return false;
    *got = done;
    *whole = atEnd;
    return true;
}

} // namespace plat
