/*
 * Turns pre-entered orders into enciphered 40-byte records on disk and back, and derives the key
 * they are stored under. BuildFileKey joins a name with the two key texts; Set stores the path and
 * keys the cipher, so it has to run before any other MaidanFile method. Writing packs a record
 * into little-endian bytes, enciphers them and puts them at index × 40; reading takes the same
 * steps backwards. Each operation opens the file anew, so no handle is held between calls.
 */
#include "trading/orders/preorders/MaidanFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/fs/File.h"
#include "platform/ini/Profile.h"

namespace maidan {

namespace {

constexpr const char* kDefaultFirstKeyText = "Qw7#Lp2!x";
constexpr const char* kDefaultSecondKeyText = "Vn4$Rt8&Kd1%z";

std::string MaidanFileError(int code)
{
    return code ? std::string(std::strerror(code)) : std::string("unknown error");
}

} // namespace

KeyTexts DefaultKeyTexts()
{
    return {kDefaultFirstKeyText, kDefaultSecondKeyText};
}

KeyTexts ReadKeyTexts(const std::string& connectCfg)
{
    KeyTexts t = DefaultKeyTexts();
    if (connectCfg.empty())
        return t;
    // A longer setting is cut to 63 characters, which still fails the length tests below.
    char first[64] = {}, second[64] = {};
    GetPrivateProfileStringA("OTHER", "MAIDANKEY1", kDefaultFirstKeyText, first, sizeof(first), connectCfg.c_str());
    GetPrivateProfileStringA("OTHER", "MAIDANKEY2", kDefaultSecondKeyText, second, sizeof(second),
                             connectCfg.c_str());
    // The key has the name's length plus 22: other lengths are not taken.
    if (std::strlen(first) == 9)
        t.first = first;
    // Each text is judged alone, so one bad length does not discard the other.
    if (std::strlen(second) == 13)
        t.second = second;
    return t;
}

// With the name "abcdef" the key is "ab", first, "c", second, "def": 6 + 22 = 28 bytes. The size
// tests keep name[2] and substr(3) inside short names; an empty name gives just the two texts.
std::string BuildFileKey(const std::string& name, const KeyTexts& texts)
{
    std::string key = name.substr(0, std::min<size_t>(2, name.size()));
    key += texts.first;
    if (name.size() > 2)
        key += name[2];
    key += texts.second;
    if (name.size() > 3)
        key += name.substr(3);
    return key;
}

const char* UnitName(int unit)
{
    return unit == 1 ? "手" : unit == 2 ? "张" : "股";
}

// Folds unknown values, such as a damaged stored unit, to 0, so they count as shares.
int NormalUnit(int unit)
{
    return unit == 1 || unit == 2 ? unit : 0;
}

bool IsShownOperation(char operation)
{
    return operation == '0' || operation == '1';
}

// The limit 9999.99 itself still counts as a price; zero, negative values, NaN and infinity do
// not.
bool HasPrice(float price)
{
    return std::isfinite(price) && price > 0.0f && price <= kMaidanNoPrice;
}

// On false, quantity is left untouched. 25 lots go out as 250, while 25 of any other unit stay 25.
bool SentQuantity(const MaidanOrderRecord& record, int& quantity)
{
    if (record.quantity <= 0)
        return false;
    if (NormalUnit(record.unit) == 1) {
        // Tested before multiplying, because signed overflow is undefined: 214748364 passes and
        // gives 2147483640, 214748365 is refused.
        if (record.quantity > INT_MAX / 10)
            return false;
        quantity = record.quantity * 10;
    } else {
        quantity = record.quantity;
    }
    return true;
}

int32_t Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    // tm_year counts from 1900 and tm_mon from 0, so 100, 0 and 5 give 20000105. Such numbers
    // compare in calendar order.
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

void MaidanFile::Set(const std::string& winPath, const std::string& key)
{
    m_path = winPath;
    // Blowfish mixes the key into its starting tables, so these are set up before the key is
    // applied.
    m_cipher.InitBoxes();
    // The schedule takes the whole key (at most the cipher's 56 bytes).
    m_cipher.SetKey(key.data(), uint16_t(std::min<size_t>(key.size(), 56)));
}

void MaidanFile::Encipher(uint8_t bytes[kRecordSize]) const
{
    // Works in place. 40 bytes are exactly five 8-byte Blowfish blocks, so no padding is needed
    // and the record keeps its size.
    m_cipher.EncryptBuffer(bytes, kRecordSize);
}

void MaidanFile::Decipher(uint8_t bytes[kRecordSize]) const
{
    m_cipher.DecryptBuffer(bytes, kRecordSize);
}

bool MaidanFile::ReadBytes(std::string& bytes, std::string& error) const
{
    plat::File f;
    if (!f.Open(m_path, plat::File::modeRead | plat::File::shareDenyNone)) {
        error = MaidanFileError(f.LastError());
        return false;
    }
    const int64_t length = f.GetLength();
    if (length < 0 || uint64_t(length) > kMaxFileBytes) {
        error = "file too large";
        return false;
    }
    bytes.assign(size_t(length), '\0');
    size_t got = 0;
    // One read may return less than asked, so the loop continues until the buffer is full or
    // nothing more comes; resize then drops the unfilled end.
    while (got < bytes.size()) {
        const UINT n = f.Read(bytes.data() + got, UINT(bytes.size() - got));
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return true;
}

MaidanFile::ReadResult MaidanFile::Read(std::vector<MaidanOrderRecord>& records, std::string& error)
{
    // Cleared first, so the caller sees no old records after Failed or Created.
    records.clear();
    plat::File probe;
    if (!probe.Open(m_path, plat::File::modeRead | plat::File::shareDenyNone)) {
        // Only a missing file leads to creation; any other error, such as denied access, is
        // reported.
        if (probe.LastError() != ENOENT) {
            error = MaidanFileError(probe.LastError());
            return ReadResult::Failed;
        }
        plat::File made;
        if (!made.Open(m_path, plat::File::modeCreate | plat::File::modeNoTruncate | plat::File::modeWrite)) {
            error = MaidanFileError(made.LastError());
            return ReadResult::Failed;
        }
        return ReadResult::Created;
    }
    probe.Close();
    std::string bytes;
    if (!ReadBytes(bytes, error))
        return ReadResult::Failed;
    // Only whole records are deciphered; a trailing piece is not a record.
    const size_t count = bytes.size() / kRecordSize;
    records.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint8_t raw[kRecordSize];
        std::memcpy(raw, bytes.data() + i * kRecordSize, kRecordSize);
        Decipher(raw);
        records.push_back(UnpackMaidanRecord(raw));
    }
    return ReadResult::Read;
}

// Any negative index appends, and an index equal to the record count does the same. written stays
// -1 unless the record was written and flushed.
bool MaidanFile::Write(int index, const MaidanOrderRecord& record, bool create, int& written, std::string& error)
{
    written = -1;
    plat::File f;
    const UINT flags = plat::File::modeWrite | plat::File::shareDenyNone |
                       (create ? plat::File::modeCreate | plat::File::modeNoTruncate : 0);
    if (!f.Open(m_path, flags)) {
        error = MaidanFileError(f.LastError());
        return false;
    }
    const int64_t length = f.GetLength();
    // Division drops a trailing piece: 100 bytes give count 2, so an append starts at byte 80 and
    // leaves 120 bytes.
    const int64_t count = length < 0 ? 0 : length / kRecordSize;
    // A new record goes after the whole records, over a trailing piece.
    const int64_t at = index < 0 ? count : index;
    if (at > count || at > INT_MAX) {
        error = "record not in the file";
        return false;
    }
    uint8_t raw[kRecordSize];
    PackMaidanRecord(record, raw);
    Encipher(raw);
    // Flushed before success is reported, so that an error at this stage still reaches the caller.
    if (f.Seek(at * kRecordSize, plat::File::begin) < 0 || !f.Write(raw, kRecordSize) || !f.Flush()) {
        error = MaidanFileError(f.LastError());
        return false;
    }
    written = int(at);
    return true;
}

bool MaidanFile::Truncate(std::string& error)
{
    plat::File f;
    // Without modeNoTruncate, unlike in Write, modeCreate empties an existing file.
    if (!f.Open(m_path, plat::File::modeCreate | plat::File::modeWrite)) {
        error = MaidanFileError(f.LastError());
        return false;
    }
    return true;
}

// Records are copied still enciphered, which works because in ECB mode no record depends on its
// neighbours. Later records move down, so indices the caller held before the call no longer fit.
MaidanFile::RemoveResult MaidanFile::Remove(const std::vector<int>& indices, std::string& error)
{
    std::string bytes;
    if (!ReadBytes(bytes, error))
        return RemoveResult::ReadFailed;
    const size_t count = bytes.size() / kRecordSize;
    // Marking first lets the indices come in any order, all meaning positions before the removal.
    // With four records, {1, 1, 9} removes only record 1.
    std::vector<bool> gone(count, false);
    for (int i : indices)
        if (i >= 0 && size_t(i) < count)
            gone[size_t(i)] = true;
    std::string kept;
    kept.reserve(bytes.size());
    for (size_t i = 0; i < count; ++i)
        if (!gone[i])
            kept.append(bytes, i * kRecordSize, kRecordSize);
    // Written beside and renamed over: a failure leaves the old file whole.
    if (!plat::WriteFileAtomic(m_path, kept)) {
        error = MaidanFileError(errno);
        return RemoveResult::WriteFailed;
    }
    return RemoveResult::Removed;
}

} // namespace maidan

namespace {

void MaidanPut32(uint8_t* p, uint32_t v)
{
    // Shifting fixes the byte order in the file whatever the host's own order is.
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint32_t MaidanGet32(const uint8_t* p)
{
    // Widened before shifting, since a top byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

void PackMaidanRecord(const MaidanOrderRecord& r, uint8_t out[40])
{
    // Also zeroes the last two bytes, which no field fills, so equal fields always give equal
    // bytes.
    std::memset(out, 0, 40);
    std::memcpy(out, r.code, 7);
    out[7] = uint8_t(r.direction);
    std::memcpy(out + 8, r.shareholder, 12);
    out[20] = uint8_t(uint16_t(r.market));
    out[21] = uint8_t(uint16_t(r.market) >> 8);
    MaidanPut32(out + 22, uint32_t(r.quantity));
    uint32_t bits = 0;
    // Copies the float's bit pattern; a cast would convert the value and lose the fraction.
    std::memcpy(&bits, &r.price, 4);
    MaidanPut32(out + 26, bits);
    MaidanPut32(out + 30, uint32_t(r.date));
    MaidanPut32(out + 34, uint32_t(r.unit));
}

// Checks no field values: the wrong key or a damaged file yields arbitrary numbers, which
// NormalUnit, HasPrice and SentQuantity can screen.
MaidanOrderRecord UnpackMaidanRecord(const uint8_t in[40])
{
    MaidanOrderRecord r {};
    std::memcpy(r.code, in, 7);
    // Forces the terminator, here and for shareholder, so that string functions stop inside the
    // field whatever the bytes held.
    r.code[6] = '\0';
    r.direction = char(in[7]);
    std::memcpy(r.shareholder, in + 8, 12);
    r.shareholder[11] = '\0';
    // Goes through uint16_t to restore the sign: bytes FF FF become -1, not 65535.
    r.market = int16_t(uint16_t(in[20] | (in[21] << 8)));
    r.quantity = int32_t(MaidanGet32(in + 22));
    const uint32_t bits = MaidanGet32(in + 26);
    std::memcpy(&r.price, &bits, 4);
    r.date = int32_t(MaidanGet32(in + 30));
    r.unit = int32_t(MaidanGet32(in + 34));
    return r;
}
