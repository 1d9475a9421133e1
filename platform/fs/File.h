#pragma once
// A file object with the open modes of the class-library file the suite was
// written for. Failures are answers (false, 0, -1), never exceptions.

#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

class File {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Windows-form path. modeCreate makes the file (emptied unless
    // modeNoTruncate); without it the file must exist. Share flags are
    // accepted and not enforced (the suite's programs cooperate by design).
    bool Open(const std::string& winPath, UINT flags);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

    // Bytes read, 0 at the end of the file or on failure.
    UINT Read(void* buffer, UINT count);
    // True when every byte was written.
    bool Write(const void* buffer, UINT count);
    // The new position, -1 on failure (before the start, not open).
    int64_t Seek(int64_t offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    int64_t SeekToEnd() { return Seek(0, end); }
    int64_t GetPosition() const;
    // -1 when not open.
    int64_t GetLength() const;
    bool SetLength(uint64_t length);
    bool Flush();

    const std::string& GetFilePath() const { return m_path; } // as given to Open
    std::string GetFileName() const;                          // the last component
    int LastError() const { return m_errno; }                 // errno of the last failure

private:
    int m_fd = -1;
    int m_errno = 0;
    std::string m_path;
};

// Writes a new file beside the target and renames it over the target, so a
// reader sees the old or the new content, never a truncated one. The file
// is flushed to disk before the rename.
bool WriteFileAtomic(const std::string& winPath, const void* data, size_t size);
inline bool WriteFileAtomic(const std::string& winPath, const std::string& bytes)
{
    return WriteFileAtomic(winPath, bytes.data(), bytes.size());
}
// The whole file; false when missing, unreadable or longer than maxBytes.
bool ReadWholeFile(const std::string& winPath, std::string& out, size_t maxBytes = size_t(1) << 30);
// Reads the file from its start into buffer, at most capacity bytes, with as
// few system calls as the file allows. *got: the bytes read; *whole: true
// when they are the whole file (false when it is longer than capacity).
// False when the file is missing, a folder or unreadable.
bool ReadFileStart(const std::string& winPath, void* buffer, size_t capacity, size_t* got, bool* whole);

} // namespace plat
