#pragma once
// Scratch folders of the fuzz targets: made on a memory file system
// (/dev/shm) on first use, under the temporary folder where there is none,
// and removed, with everything in them, when the process ends. Inputs are
// written without a flush to disk: a target runs thousands of them a second.

#include "platform/fs/Path.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzscratch {

// Where the scratch folders go: /dev/shm when it can be written, else
// $TMPDIR, else /tmp.
inline std::string ScratchBase()
{
    static const std::string base = [] {
        if (::access("/dev/shm", W_OK | X_OK) == 0)
            return std::string("/dev/shm");
        const char* t = std::getenv("TMPDIR");
        if (t && *t && ::access(t, W_OK | X_OK) == 0)
            return std::string(t);
        return std::string("/tmp");
    }();
    return base;
}

// A new folder <base>/<stem>XXXXXX, without a trailing separator. When none
// can be made the answer is "/tmp", which is never removed.
inline std::string MakeFolder(const char* stem)
{
    struct RemoveAtExit {
        std::vector<std::string> dirs;
        ~RemoveAtExit()
        {
            std::error_code ec;
            for (const std::string& d : dirs)
                std::filesystem::remove_all(d, ec);
        }
    };
    static RemoveAtExit cleanup;
    std::string pattern = ScratchBase() + "/" + stem + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return "/tmp";
    cleanup.dirs.push_back(pattern);
    return pattern;
}

// The same folder in Windows form with a trailing backslash, as the
// program folders of the suite are kept.
inline std::string MakeWinFolder(const char* stem)
{
    return plat::ToWinPath(MakeFolder(stem)) + "\\";
}

// A moment well in the past, a new one at every call.
inline struct timespec PastMoment()
{
    static int64_t fuzzScratchDatings = 0;
    const int64_t ns = ++fuzzScratchDatings;
    struct timespec t;
    t.tv_sec = 1'600'000'000 + ns / 1'000'000'000;
    t.tv_nsec = long(ns % 1'000'000'000);
    return t;
}

// Writes bytes over a file (native path), without a flush to disk: the
// scratch folders are thrown away, so the atomic writer's flush and
// rename would only slow every input down. False when it cannot be written.
//
// The file is dated in the past, a moment of its own for every write, as a
// file on a user's disk is: the settings and folder caches trust what they
// read only from a file whose change lies well before the reading, so a
// file written just now would be read and parsed again at every look-up of
// the input (thousands of times for some loaders). A new moment per write
// keeps an input from ever being taken for the one before it.

inline bool WriteBytes(const std::string& nativePath, const void* data, size_t size)
{
    // Plain system calls: a stdio stream would allocate its buffer for
    // every write.
    const int fd = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    bool whole = true;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            whole = false;
            break;
        }
        done += size_t(n);
    }
    struct timespec times[2];
    times[0] = times[1] = PastMoment();
    const bool dated = ::futimens(fd, times) == 0;
    return ::close(fd) == 0 && whole && dated;
}
inline bool WriteBytes(const std::string& nativePath, const std::string& bytes)
{
    return WriteBytes(nativePath, bytes.data(), bytes.size());
}

// Dates a folder (native path) in the past, as WriteBytes dates files: a
// harness that adds or removes files of a folder for every input dates it
// afterwards, so that the look-ups in it trust what they listed, as they
// do in a user's folder. False when it cannot be dated.
inline bool DateFolder(const std::string& nativePath)
{
    struct timespec times[2];
    times[0] = times[1] = PastMoment();
    return ::utimensat(AT_FDCWD, nativePath.c_str(), times, 0) == 0;
}

// The same for a Windows-form path, as the suite's loaders take them.
inline bool WriteWinFile(const std::string& winPath, const void* data, size_t size)
{
    return WriteBytes(plat::ToNativePath(winPath), data, size);
}
inline bool WriteWinFile(const std::string& winPath, const std::string& bytes)
{
    return WriteWinFile(winPath, bytes.data(), bytes.size());
}

// Writes one input to the file "input" of a scratch folder made once per
// stem and gives its path, or an empty text when it cannot be written.
inline std::string WriteInput(const char* stem, const uint8_t* data, size_t size)
{
    static const std::string folder = MakeFolder(stem);
    if (folder == "/tmp")
        return {};
    const std::string path = folder + "/input";
    if (!WriteBytes(path, data, size))
        return {};
    return path;
}

} // namespace fuzzscratch
