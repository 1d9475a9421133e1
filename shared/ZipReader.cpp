/*
 * Reads a ZIP archive from its end: opening finds the end record, caches the central directory and
 * makes the first entry current. From there the caller walks the directory headers, opens the
 * current entry, reads it in pieces and closes it. Opening checks the local header against the
 * central one, reading keeps a running CRC-32, and closing compares it. Archive offsets are stored
 * as the ZIP gives them, and m_bytesBefore is added where a file position is needed. ReadAt
 * answers from the cached directory, a read-ahead window or the file. The end of the code stamps
 * extracted files with the mode and time of their entry.
 */
#include "shared/ZipReader.h"

#include "platform/base/ByteOrder.h"

#include "platform/fs/Path.h"

#include <zlib.h>

#include <sys/stat.h>
#include <fcntl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kCentralHeaderSize = 46;
constexpr uint32_t kLocalHeaderSize = 30;
constexpr int64_t kEndSearchWindow = 65535;
// The 1024-byte step of the search plus the 4 bytes of a signature, which neighbouring blocks
// share.
constexpr uint32_t kEndSearchBlock = 1028;
// Sizes or offsets of this value live in a 64-bit extension we don't read.
constexpr uint32_t kZip64Marker = 0xFFFFFFFFu;
constexpr uint32_t kFlagEncrypted = 0x0001;
// With this flag the CRC and sizes follow the data, so those in the local header need not match
// the central ones.
constexpr uint32_t kFlagDataDescriptor = 0x0008;
constexpr uint32_t kReadAheadWindow = 65536;
// A larger directory is read header by header.
constexpr int64_t kMaxCachedCentral = int64_t(64) << 20;

inline uint32_t Get16(const uint8_t* p) { return plat::GetLe16(p); }

inline uint32_t Get32(const uint8_t* p) { return plat::GetLe32(p); }

// Unpacks the two packed halves and lets mktime read them as local time. A time half of 0x6C5D
// gives hour 13, minute 34 and 29 two-second units, that is 13:34:58.
int64_t DosTimeToUnix(uint32_t dosDateTime)
{
    const uint32_t date = dosDateTime >> 16;
    const uint32_t time = dosDateTime & 0xffff;
    std::tm tm{};
    tm.tm_year = int((date >> 9) & 0x7f) + 80;
    tm.tm_mon = int((date >> 5) & 0x0f) - 1;
    tm.tm_mday = int(date & 0x1f);
    tm.tm_hour = int(time >> 11);
    tm.tm_min = int((time >> 5) & 0x3f);
    tm.tm_sec = int(time & 0x1f) * 2;
    // A negative value makes mktime work out whether daylight saving applies on that day.
    tm.tm_isdst = -1;
    // mktime would not refuse a month or day of 0 but carry it back into the month before, so both
    // are turned away here.
    if (tm.tm_mon < 0 || tm.tm_mday == 0)
        return -1;
    const time_t t = std::mktime(&tm);
    return t == time_t(-1) ? -1 : int64_t(t);
}

} // namespace

// Lives from OpenEntry to CloseEntry. Stored entries use next_in and avail_in of the stream as
// their input cursor too, so both methods share one refill step.
struct ZipEntryReadState {
    std::vector<uint8_t> buffer;
    z_stream stream{};
    uint32_t dataPos = 0;          // next compressed byte, relative to the archive proper
    bool streamInitialised = false;
    uint32_t crc = 0;
    uint32_t expectedCrc = 0;
    // Counts bytes not yet fetched from the archive; those waiting in the buffer are counted by
    // stream.avail_in.
    uint32_t compressedLeft = 0;
    // Output still owed to the caller. Zero is what EntryFullyRead reports and what makes
    // CloseEntry compare the CRC.
    uint32_t uncompressedLeft = 0;
    uint32_t method = 0;
    int64_t bytesBefore = 0;
};

// The floor of 1024 keeps the block from being empty: with a size of 0 a refill would bring no
// bytes and no entry with data could be read.
CZipReader::CZipReader(uint32_t readBlockSize)
    : m_readBlockSize(std::max<uint32_t>(readBlockSize, 1024))
{
}

CZipReader::CZipReader(const std::string& archiveWinPath, uint32_t readBlockSize)
    : m_readBlockSize(std::max<uint32_t>(readBlockSize, 1024))
{
    Open(archiveWinPath);
}

// inflateEnd comes first because it gives its blocks back through ZFree, which looks them up in
// m_allocations. What is still listed afterwards is freed by hand. No CRC is compared here.
CZipReader::~CZipReader()
{
    if (m_read && m_read->streamInitialised)
        inflateEnd(&m_read->stream);
    m_read.reset();
    m_file.Close();
    for (void* block : m_allocations)
        std::free(block);
}

// Returns the code it records so that a failure can be reported in one return statement. Success
// does not clear the code; Open does.
int CZipReader::Fail(int code)
{
    m_lastError = code;
    return code;
}

bool CZipReader::IsClosed() const
{
    return m_pFile == nullptr;
}

bool CZipReader::ReadFromFile(int64_t position, void* buffer, uint32_t count)
{
    if (position < 0 || m_file.Seek(position, plat::File::begin) != position)
        return false;
    return m_file.Read(buffer, count) == count;
}

// Tries the cached directory, then the window, then the file. The request must lie wholly inside a
// cache to be served from it; a partial overlap is read anew.
bool CZipReader::ReadAt(int64_t position, void* buffer, uint32_t count)
{
    if (position < 0)
        return false;
    // The sum is made in 64 bits, so a large count cannot wrap round and seem to fit.
    const auto within = [&](int64_t start, size_t length) {
        return position >= start && uint64_t(position - start) + count <= length;
    };
    if (within(m_centralStart, m_central.size())) {
        std::memcpy(buffer, m_central.data() + (position - m_centralStart), count);
        return true;
    }
    if (within(m_windowStart, m_windowLength)) {
        std::memcpy(buffer, m_window.data() + (position - m_windowStart), count);
        return true;
    }
    // A request as large as the window gains nothing from it, so it goes straight to the caller's
    // buffer and the window keeps its content.
    if (count >= kReadAheadWindow)
        return ReadFromFile(position, buffer, count);
    m_window.resize(kReadAheadWindow);
    // Emptied before the seek, so a failed refill cannot leave old bounds over new bytes.
    m_windowLength = 0;
    if (m_file.Seek(position, plat::File::begin) != position)
        return false;
    m_windowStart = position;
    m_windowLength = m_file.Read(m_window.data(), kReadAheadWindow);
    // A short read near the end of the file is normal. With 100 bytes left, a 46-byte header is
    // served and a request for 101 fails.
    if (m_windowLength < count)
        return false;
    std::memcpy(buffer, m_window.data(), count);
    return true;
}

// Caches the bytes from the first central header through the end record: a directory at 800 with
// its end record at 1000 takes 1000 + 22 - 800 = 222 bytes. Failure is not reported, since an
// empty cache just sends ReadAt to the window.
void CZipReader::LoadCentralDirectory()
{
    m_central.clear();
    m_centralStart = int64_t(m_centralDirOffset) + m_bytesBefore;
    const int64_t length = m_endRecordPos + kEndRecordSize - m_centralStart;
    if (length <= 0 || length > kMaxCachedCentral)
        return;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (ReadFromFile(m_centralStart, bytes.data(), uint32_t(length)))
        m_central = std::move(bytes);
}

int CZipReader::Open(const std::string& archiveWinPath)
{
    Close();
    // Reset after Close(), which may itself record a CRC failure of the previous archive.
    m_lastError = 0;
    m_systemError = 0;
    // After a failed Open the reader counts as closed and Close() does nothing, yet these caches
    // may be filled. Left so, they would answer reads of the new archive with bytes of the old
    // one.
    m_central.clear();
    m_windowLength = 0;
    m_path = archiveWinPath;
    if (!m_file.Open(archiveWinPath, plat::File::modeRead | plat::File::shareDenyNone | plat::File::typeBinary)) {
        m_systemError = m_file.LastError();
        return Fail(ZIP_ERR_FILE);
    }
    // Must be set before GoToFirstEntry, which refuses to work while IsClosed() holds.
    m_pFile = &m_file;

    int64_t endPos = 0;
    int rc = FindEndRecord(endPos);
    uint8_t rec[kEndRecordSize];
    if (rc == ZIP_OK && !ReadAt(endPos, rec, kEndRecordSize))
        rc = ZIP_ERR_BAD_ARCHIVE;
    if (rc == ZIP_OK) {
        const uint32_t disk = Get16(rec + 4);
        const uint32_t centralDisk = Get16(rec + 6);
        const uint32_t entriesHere = Get16(rec + 8);
        const uint32_t entriesTotal = Get16(rec + 10);
        m_centralDirSize = Get32(rec + 12);
        m_centralDirOffset = Get32(rec + 16);
        m_commentLength = Get16(rec + 20);
        m_entryCount = entriesHere;
        m_endRecordPos = endPos;
        if (disk != 0 || centralDisk != 0 || entriesHere != entriesTotal
            || endPos < int64_t(m_centralDirOffset) + int64_t(m_centralDirSize))
            rc = ZIP_ERR_BAD_ARCHIVE;
    }
    if (rc == ZIP_OK) {
        // Whatever lies between the directory's stated end and the end record must be data put
        // before the archive. An end record at 5200 with offset 3000 and size 200 gives 2000, by
        // which each stored offset is then shifted.
        m_bytesBefore = endPos - int64_t(m_centralDirOffset) - int64_t(m_centralDirSize);
        LoadCentralDirectory();
        // With an empty directory this finds the end record where a header should be, so an
        // archive without entries fails to open.
        rc = GoToFirstEntry();
    }
    if (rc != ZIP_OK) {
        m_file.Close();
        m_pFile = nullptr;
        m_hasCurrent = false;
        return Fail(rc);
    }
    return ZIP_OK;
}

// The last end-record signature within the final 65,535 bytes, read
// backwards in overlapping blocks so that a signature across two blocks is
// still seen. Position 0 counts as none: a lone end record is no archive.
int CZipReader::FindEndRecord(int64_t& position)
{
    const int64_t size = m_file.GetLength();
    if (size < 0)
        return ZIP_ERR_FILE;
    const int64_t window = std::min<int64_t>(size, kEndSearchWindow);
    uint8_t block[kEndSearchBlock];
    // For a file of 3000 bytes the blocks start at 1972, 948 and 0. A file of 4 bytes or fewer
    // never enters the loop and is reported as a bad archive.
    int64_t back = 4;
    int64_t found = -1;
    while (back < window && found < 0) {
        back = std::min<int64_t>(back + 1024, window);
        const int64_t start = size - back;
        const uint32_t count = uint32_t(std::min<int64_t>(back, kEndSearchBlock));
        if (!ReadAt(start, block, count))
            return ZIP_ERR_BAD_ARCHIVE;
        // Scanned from the top down, so the first match is the one nearest the end of the file.
        for (int64_t i = int64_t(count) - 4; i >= 0; --i) {
            if (Get32(block + i) == kEndSignature) {
                found = start + i;
                break;
            }
        }
    }
    if (found <= 0)
        return ZIP_ERR_BAD_ARCHIVE;
    position = found;
    return ZIP_OK;
}

// Parses the header at m_centralPos into the arguments and leaves the reader's state alone, so
// GetEntryInfo can fill a caller's struct with it. It does not record the error; the callers do
// that.
int CZipReader::ReadCentralHeader(ZipEntryInfo& info, uint32_t& localOffset)
{
    uint8_t h[kCentralHeaderSize];
    if (!ReadAt(int64_t(m_centralPos) + m_bytesBefore, h, kCentralHeaderSize) || Get32(h) != kCentralSignature)
        return ZIP_ERR_BAD_ARCHIVE;
    info.versionMadeBy = Get16(h + 4);
    info.versionNeeded = Get16(h + 6);
    info.flags = Get16(h + 8);
    info.compressionMethod = Get16(h + 10);
    info.dosDateTime = Get32(h + 12);
    info.crc32 = Get32(h + 16);
    info.compressedSize = Get32(h + 20);
    info.uncompressedSize = Get32(h + 24);
    info.nameLength = Get16(h + 28);
    info.extraLength = Get16(h + 30);
    info.commentLength = Get16(h + 32);
    info.diskNumberStart = Get16(h + 34);
    info.internalAttributes = Get16(h + 36);
    info.externalAttributes = Get32(h + 38);
    info.time = DosTimeToUnix(info.dosDateTime);
    localOffset = Get32(h + 42);
    return ZIP_OK;
}

int CZipReader::GoToFirstEntry()
{
    if (IsClosed())
        return Fail(ZIP_ERR_NO_ENTRY);
    m_centralPos = m_centralDirOffset;
    m_entryNumber = 0;
    // Cleared before the read, so a bad header leaves no current entry rather than a stale one.
    m_hasCurrent = false;
    const int rc = ReadCentralHeader(m_info, m_localHeaderOffset);
    if (rc != ZIP_OK)
        return Fail(rc);
    m_hasCurrent = true;
    return ZIP_OK;
}

// Moving on does not disturb an entry still being read, because ReadEntry works from its own state
// in m_read. At the last entry it returns false without recording an error and that entry stays
// current.
bool CZipReader::GoToNextEntry()
{
    if (IsClosed() || !m_hasCurrent || m_entryNumber + 1 >= m_entryCount)
        return false;
    // Headers have no fixed stride: one at 800 with a 9-byte name and no extra field or comment is
    // followed by the next at 800 + 46 + 9 = 855.
    const uint64_t next = uint64_t(m_centralPos) + kCentralHeaderSize + m_info.nameLength + m_info.extraLength
                          + m_info.commentLength;
    // The directory cannot run past the end record.
    if (int64_t(next) + m_bytesBefore + kCentralHeaderSize > m_endRecordPos) {
        m_hasCurrent = false;
        Fail(ZIP_ERR_BAD_ARCHIVE);
        return false;
    }
    m_centralPos = uint32_t(next);
    ++m_entryNumber;
    if (ReadCentralHeader(m_info, m_localHeaderOffset) != ZIP_OK) {
        m_hasCurrent = false;
        Fail(ZIP_ERR_BAD_ARCHIVE);
        return false;
    }
    return true;
}

// UnzipToFolder calls this twice: first for nameLength, then with a buffer two bytes longer, in
// which the name and its NUL fit.
int CZipReader::GetEntryInfo(ZipEntryInfo* info, char* name, uint32_t nameSize, void* extra, uint32_t extraSize,
                             char* comment, uint32_t commentSize)
{
    if (IsClosed() || !m_hasCurrent)
        return Fail(ZIP_ERR_NO_ENTRY);
    ZipEntryInfo scratch;
    ZipEntryInfo& out = info ? *info : scratch;
    uint32_t localOffset = 0;
    int rc = ReadCentralHeader(out, localOffset);
    if (rc != ZIP_OK)
        return Fail(rc);

    // The variable fields follow the fixed ones in this order; each is read
    // from its own place whatever was copied of the one before.
    int64_t pos = int64_t(m_centralPos) + m_bytesBefore + kCentralHeaderSize;
    struct Field {
        uint8_t* buffer;
        uint32_t size;
        uint32_t length;
        bool text;
    };
    const Field fields[] = {
        {reinterpret_cast<uint8_t*>(name), nameSize, out.nameLength, true},
        {static_cast<uint8_t*>(extra), extraSize, out.extraLength, false},
        {reinterpret_cast<uint8_t*>(comment), commentSize, out.commentLength, true},
    };
    for (const Field& f : fields) {
        if (f.buffer && f.size > 0) {
            const uint32_t n = std::min(f.size, f.length);
            if (n > 0 && !ReadAt(pos, f.buffer, n))
                return Fail(ZIP_ERR_BAD_ARCHIVE);
            // A 9-byte name gets its NUL in a buffer of 10 but none in a buffer of 9.
            if (f.text && f.length < f.size)
                f.buffer[n] = 0;
        }
        pos += f.length;
    }
    return ZIP_OK;
}

// zlib's allocation callback, with the reader as opaque. Each block is listed so that the
// destructor can free what zlib did not return; null tells zlib that memory ran out.
void* CZipReader::ZAlloc(void* opaque, unsigned items, unsigned size)
{
    auto* self = static_cast<CZipReader*>(opaque);
    if (size != 0 && items > SIZE_MAX / size)
        return nullptr;
    void* block = std::malloc(size_t(items) * size);
    if (block)
        self->m_allocations.push_back(block);
    return block;
}

// The block leaves the list before it is freed, or the destructor would free it a second time.
void CZipReader::ZFree(void* opaque, void* block)
{
    auto* self = static_cast<CZipReader*>(opaque);
    auto it = std::find(self->m_allocations.begin(), self->m_allocations.end(), block);
    if (it != self->m_allocations.end())
        self->m_allocations.erase(it);
    std::free(block);
}

int CZipReader::OpenEntry()
{
    if (IsClosed() || !m_hasCurrent)
        return Fail(ZIP_ERR_NO_ENTRY);
    // A CRC failure of the previous entry is returned here and the new one is not opened. The old
    // entry is gone by then, so a second call can succeed.
    if (m_read) {
        const int rc = CloseEntry();
        if (rc != ZIP_OK)
            return rc;
    }

    uint8_t h[kLocalHeaderSize];
    if (!ReadAt(int64_t(m_localHeaderOffset) + m_bytesBefore, h, kLocalHeaderSize) || Get32(h) != kLocalSignature)
        return Fail(ZIP_ERR_BAD_ARCHIVE);
    const uint32_t flags = Get16(h + 6);
    const uint32_t method = Get16(h + 8);
    if (method != m_info.compressionMethod || (method != 0 && method != Z_DEFLATED))
        return Fail(ZIP_ERR_BAD_ARCHIVE);
    if (!(flags & kFlagDataDescriptor)
        && (Get32(h + 14) != m_info.crc32 || Get32(h + 18) != m_info.compressedSize
            || Get32(h + 22) != m_info.uncompressedSize))
        return Fail(ZIP_ERR_BAD_ARCHIVE);
    if (Get16(h + 26) != m_info.nameLength)
        return Fail(ZIP_ERR_BAD_ARCHIVE);
    // Enciphered data and 64-bit sizes are not ours to read.
    if ((m_info.flags & kFlagEncrypted) || (flags & kFlagEncrypted) || m_info.compressedSize == kZip64Marker
        || m_info.uncompressedSize == kZip64Marker || m_localHeaderOffset == kZip64Marker)
        return Fail(ZIP_ERR_BAD_ARCHIVE);
    // The lengths come from the local header, whose extra field may differ from the central one. A
    // header at 100 with a 9-byte name and no extra field puts the data at 100 + 30 + 9 = 139.
    const uint64_t dataPos = uint64_t(m_localHeaderOffset) + kLocalHeaderSize + Get16(h + 26) + Get16(h + 28);
    // ReadEntry advances a 32-bit position up to the end of the data, so that end has to fit as
    // well.
    if (dataPos + m_info.compressedSize > uint64_t(UINT32_MAX))
        return Fail(ZIP_ERR_BAD_ARCHIVE);

    auto state = std::make_unique<ZipEntryReadState>();
    state->buffer = std::move(m_spareBuffer);
    state->buffer.resize(m_readBlockSize);
    state->dataPos = uint32_t(dataPos);
    state->expectedCrc = m_info.crc32;
    state->method = method;
    state->bytesBefore = m_bytesBefore;
    state->compressedLeft = m_info.compressedSize;
    state->uncompressedLeft = m_info.uncompressedSize;
    if (method == Z_DEFLATED) {
        state->stream.zalloc = &CZipReader::ZAlloc;
        state->stream.zfree = &CZipReader::ZFree;
        state->stream.opaque = this;
        // Negative window bits select raw deflate, the form ZIP stores. It has no checksum of its
        // own, which leaves the check to the CRC kept in ReadEntry.
        const int zrc = inflateInit2(&state->stream, -MAX_WBITS);
        if (zrc != Z_OK)
            return Fail(zrc < 0 ? zrc : Z_STREAM_ERROR);
        state->streamInitialised = true;
    }
    // Handed over only once zlib is ready, so a failure above leaves no half-open entry.
    m_read = std::move(state);
    return ZIP_OK;
}

int CZipReader::ReadEntry(void* buffer, uint32_t length)
{
    if (!m_read)
        return Fail(ZIP_ERR_NO_ENTRY);
    if (!buffer || length == 0)
        return 0;
    ZipEntryReadState& s = *m_read;
    // Never more than the entry still owes, nor more than the int result can hold. An entry of
    // 5000 bytes read in blocks of 4096 returns 4096, 904 and then 0.
    uint32_t room = std::min<uint32_t>({length, s.uncompressedLeft, uint32_t(INT_MAX)});
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t delivered = 0;
    while (room > 0) {
        // Refilled only when the block is used up, since reading overwrites the bytes zlib still
        // points at.
        if (s.stream.avail_in == 0 && s.compressedLeft > 0) {
            const uint32_t count = std::min(s.compressedLeft, uint32_t(s.buffer.size()));
            if (!ReadAt(int64_t(s.dataPos) + s.bytesBefore, s.buffer.data(), count))
                return Fail(ZIP_ERR_BAD_ARCHIVE);
            s.dataPos += count;
            s.compressedLeft -= count;
            s.stream.next_in = s.buffer.data();
            s.stream.avail_in = count;
        }
        if (s.method == 0) {
            // A stored entry whose data end before its size can never finish.
            if (s.stream.avail_in == 0)
                return Fail(ZIP_ERR_BAD_ARCHIVE);
            const uint32_t n = std::min(room, s.stream.avail_in);
            std::memcpy(out + delivered, s.stream.next_in, n);
            s.crc = uint32_t(crc32(s.crc, out + delivered, n));
            s.stream.next_in += n;
            s.stream.avail_in -= n;
            s.uncompressedLeft -= n;
            room -= n;
            delivered += n;
        } else {
            s.stream.next_out = out + delivered;
            s.stream.avail_out = room;
            const int zrc = inflate(&s.stream, Z_SYNC_FLUSH);
            const uint32_t produced = room - s.stream.avail_out;
            s.crc = uint32_t(crc32(s.crc, out + delivered, produced));
            s.uncompressedLeft -= produced;
            room -= produced;
            delivered += produced;
            // The stream may end before the stated size. That is not an error here: the short
            // count is returned and EntryFullyRead() stays false.
            if (zrc == Z_STREAM_END)
                return int(delivered);
            // When the input has run out, inflate reports Z_BUF_ERROR, which ends the loop. A
            // positive code such as Z_NEED_DICT becomes Z_DATA_ERROR, as a positive result would
            // pass for a byte count.
            if (zrc != Z_OK)
                return Fail(zrc < 0 ? zrc : Z_DATA_ERROR);
        }
    }
    return int(delivered);
}

// False once the entry is closed, so it has to be asked before CloseEntry, as CopyEntry does.
bool CZipReader::EntryFullyRead() const
{
    return m_read && m_read->uncompressedLeft == 0;
}

int CZipReader::CloseEntry()
{
    if (!m_read)
        return ZIP_OK;
    int rc = ZIP_OK;
    // An entry of size 0 meets the first condition without any read, and its CRC must then be 0.
    if (m_read->uncompressedLeft == 0 && m_read->crc != m_read->expectedCrc)
        rc = ZIP_ERR_BAD_CRC;
    if (m_read->streamInitialised)
        inflateEnd(&m_read->stream);
    // The next entry reads into the same block: a large block made and
    // cleared for every entry costs more than small entries take to read.
    m_spareBuffer = std::move(m_read->buffer);
    m_read.reset();
    return rc == ZIP_OK ? ZIP_OK : Fail(rc);
}

// The archive is closed even when the entry's CRC fails; only the result differs. The path and
// entry count stay readable afterwards.
int CZipReader::Close()
{
    if (IsClosed())
        return ZIP_OK;
    const int rc = CloseEntry();
    m_file.Close();
    m_central.clear();
    m_windowLength = 0;
    m_pFile = nullptr;
    m_hasCurrent = false;
    return rc;
}

namespace {

// Unix-made archives keep the mode in the high half; elsewhere only the
// read-only bit means anything. Either way the result is a plain file the
// owner can read, without set-id, sticky or group/other write bits.
mode_t ZipReaderExtractedMode(const ZipEntryInfo& info)
{
    const uint32_t unixMode = info.externalAttributes >> 16;
    // A stored mode of 0777 becomes 0755, 0666 becomes 0644 and 0200 becomes 0600.
    if ((info.versionMadeBy >> 8) == 3 && unixMode != 0)
        return mode_t((unixMode & 0755) | 0400);
    return (info.externalAttributes & 0x01) ? 0444 : 0644;
}

// Last access now, last change the entry's time.
void ZipReaderEntryTimes(const ZipEntryInfo& info, struct timespec times[2])
{
    times[0].tv_sec = 0;
    // With UTIME_NOW here the seconds field is ignored.
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = time_t(info.time);
    times[1].tv_nsec = 0;
}

} // namespace

bool CZipReader::SetExtractedFileStatus(plat::File& out, const ZipEntryInfo& info)
{
    const std::string winPath = out.GetFilePath();
    // Closed before the stamp, because data written later would move the last-change time again.
    out.Close();
    if (winPath.empty())
        return false;
    return SetExtractedFileStatusAt(plat::ToNativePath(winPath), info);
}

bool CZipReader::SetExtractedFileStatusAt(const std::string& native, const ZipEntryInfo& info)
{
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link is refused instead of followed.
    if (::lstat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    bool ok = ::chmod(native.c_str(), ZipReaderExtractedMode(info)) == 0;
    // A time of -1 names none, and the file then keeps the times it has.
    if (info.time >= 0) {
        struct timespec times[2];
        ZipReaderEntryTimes(info, times);
        // The call stands before "&& ok" so that the times are set even when the mode could not
        // be.
        ok = ::utimensat(AT_FDCWD, native.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 && ok;
    }
    return ok;
}

bool CZipReader::SetExtractedFileStatus(int fd, const ZipEntryInfo& info)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    bool ok = ::fchmod(fd, ZipReaderExtractedMode(info)) == 0;
    if (info.time >= 0) {
        struct timespec times[2];
        ZipReaderEntryTimes(info, times);
        ok = ::futimens(fd, times) == 0 && ok;
    }
    return ok;
}
