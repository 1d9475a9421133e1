#pragma once
// Reader of single-volume ZIP archives: stored and deflated entries, the
// CRC-32 of every entry checked. Paths are Windows-form (see platform/fs).
//
// Failures are answers, not exceptions: operations return 0 (or a count) on
// success and one of the negative codes below on failure; LastError() keeps
// the code of the last failure and ArchivePath() the archive it concerns.

#include "platform/fs/File.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int ZIP_OK = 0;
constexpr int ZIP_ERR_NO_ENTRY = -102;    // no current entry / no open entry
constexpr int ZIP_ERR_BAD_ARCHIVE = -103; // malformed, multi-volume, unsupported
constexpr int ZIP_ERR_BAD_CRC = -105;     // a completely read entry fails its CRC-32
constexpr int ZIP_ERR_FILE = -200;        // the archive cannot be opened or read; see SystemError()
// Compressed data are read in blocks of this size; the updater, which moves
// large archives, gives ZIP_READ_BLOCK_UPDATER.
constexpr uint32_t ZIP_READ_BLOCK = 16384;
constexpr uint32_t ZIP_READ_BLOCK_UPDATER = 512000;
// zlib's own negative codes (Z_DATA_ERROR, Z_BUF_ERROR, ...) come through
// from a failed inflate.

// The caller's copy of one central directory header.
struct ZipEntryInfo {
    uint32_t versionMadeBy = 0;
    uint32_t versionNeeded = 0;
    uint32_t flags = 0;
    uint32_t compressionMethod = 0;
    uint32_t dosDateTime = 0; // time in the low half, date in the high half
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t nameLength = 0;
    uint32_t extraLength = 0;
    uint32_t commentLength = 0;
    uint32_t diskNumberStart = 0;
    uint32_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    // The MS-DOS date and time taken as local time, seconds since 1970 (UTC);
    // -1 when the stored value names no time.
    int64_t time = -1;
};

struct ZipEntryReadState;

class CZipReader {
public:
    explicit CZipReader(uint32_t readBlockSize = ZIP_READ_BLOCK);
    // Opens the archive and makes the first entry current; on failure the
    // reader stays closed and LastError() tells why.
    explicit CZipReader(const std::string& archiveWinPath, uint32_t readBlockSize = ZIP_READ_BLOCK);
    virtual ~CZipReader();
    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    int Open(const std::string& archiveWinPath);
    // Closes the open entry (with its CRC check, whose result it returns)
    // and the archive. Nothing happens when no archive is open.
    int Close();
    bool IsClosed() const;

    int GoToFirstEntry();
    // False when there is no current entry or it is the last one, and also
    // when the next header is bad (then LastError() is ZIP_ERR_BAD_ARCHIVE).
    bool GoToNextEntry();

    // Rereads the current central header into info (may be null) and copies
    // the name, extra field and comment into the buffers that are given. A
    // field at least as long as its buffer fills it; a shorter name or
    // comment is followed by a NUL, the extra field never is.
    int GetEntryInfo(ZipEntryInfo* info, char* name = nullptr, uint32_t nameSize = 0,
                     void* extra = nullptr, uint32_t extraSize = 0,
                     char* comment = nullptr, uint32_t commentSize = 0);

    // Opens the current entry for reading (closing one still open first).
    int OpenEntry();
    // Up to length uncompressed bytes of the open entry: the count delivered
    // (0 at its end, or when length is 0 or buffer null), or a negative code.
    int ReadEntry(void* buffer, uint32_t length);
    // ZIP_ERR_BAD_CRC when the whole entry was delivered and its CRC-32 does
    // not match; an entry read only partly closes without a check.
    int CloseEntry();
    // True when the open entry has delivered every byte its header gives.
    bool EntryFullyRead() const;

    // Closes an extracted file and stamps it: last change = the entry's
    // time; permissions from the entry's attributes, masked (no set-id or
    // sticky bits, no group or other write). False when it cannot be stamped.
    static bool SetExtractedFileStatus(plat::File& out, const ZipEntryInfo& info);
    // The same stamp through the descriptor of a plain file just written
    // (which stays open, the caller closes it).
    static bool SetExtractedFileStatus(int fd, const ZipEntryInfo& info);
    // The same stamp for a closed file given by its native path.
    static bool SetExtractedFileStatusAt(const std::string& nativePath, const ZipEntryInfo& info);

    uint32_t EntryCount() const { return m_entryCount; }
    uint32_t CurrentEntryNumber() const { return m_entryNumber; }
    int LastError() const { return m_lastError; }
    int SystemError() const { return m_systemError; }
    const std::string& ArchivePath() const { return m_path; }

private:
    friend struct ZipEntryReadState;

    int Fail(int code);
    int FindEndRecord(int64_t& position);
    int ReadCentralHeader(ZipEntryInfo& info, uint32_t& localOffset);
    bool ReadAt(int64_t position, void* buffer, uint32_t count);
    bool ReadFromFile(int64_t position, void* buffer, uint32_t count);
    void LoadCentralDirectory();

    static void* ZAlloc(void* opaque, unsigned items, unsigned size);
    static void ZFree(void* opaque, void* block);

    // Blocks zlib obtained through us, freed with the reader if zlib still
    // holds them (an entry abandoned in the middle).
    std::vector<void*> m_allocations;
    plat::File m_file;
    plat::File* m_pFile = nullptr;
    std::string m_path;
    uint32_t m_entryCount = 0;
    uint32_t m_commentLength = 0;
    int64_t m_bytesBefore = 0;
    uint32_t m_entryNumber = 0;
    uint32_t m_centralPos = 0;
    bool m_hasCurrent = false;
    int64_t m_endRecordPos = 0;
    uint32_t m_centralDirSize = 0;
    uint32_t m_centralDirOffset = 0;
    ZipEntryInfo m_info;
    uint32_t m_localHeaderOffset = 0;
    std::unique_ptr<ZipEntryReadState> m_read;
    std::vector<uint8_t> m_spareBuffer; // the last entry's read block, kept for the next
    // The central directory through the end record, read once at opening,
    // and a read-ahead window over the rest: an archive of many small
    // entries is then read in a few large reads, not several per entry.
    std::vector<uint8_t> m_central;
    int64_t m_centralStart = 0;
    std::vector<uint8_t> m_window;
    int64_t m_windowStart = 0;
    uint32_t m_windowLength = 0;
    uint32_t m_readBlockSize = ZIP_READ_BLOCK;
    int m_lastError = 0;
    int m_systemError = 0;
};

// Extracts every entry of the archive below destFolder (Windows form; a
// trailing '\' is added when missing). Sets *tradeConfigReceived when a
// top-level "embwt.cfg" and *hostListReceived when a top-level "newhost.lst"
// was extracted (names compared case-blind); both may be null.
//
// Entries whose names are absolute, carry a drive or climb out with ".."
// are skipped; no link or special file is ever made. Each file is written
// beside its target and renamed over it only once it was read whole and its
// CRC-32 matched, so a failing entry leaves nothing behind (and an older
// file of that name untouched). Returns 1 when it went through the whole
// archive, 0 when the archive could not be read or an entry failed (files
// extracted before stay).
int UnzipToFolder(const std::string& archiveWinPath, const std::string& destWinFolder,
                  int* tradeConfigReceived, int* hostListReceived);
