#pragma once
// The pre-entered order file of a login account: a plain run of 40-byte
// MaidanOrderRecord records, the whole file enciphered with Blowfish in ECB
// mode under a key made from the file name. No window here: the view and
// the tests drive it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/Blowfish.h"

#pragma pack(push, 1)
// One pre-entered order, as the view keeps and stores it (40 bytes).
struct MaidanOrderRecord {
    char code[7];        // six characters and NUL
    char direction;      // '0' buy, '1' sell
    char shareholder[12];
    int16_t market;      // of the shareholder
    int32_t quantity;
    float price;         // above 9999.99: no price
    int32_t date;        // yyyymmdd
    int32_t unit;        // 0 shares, 1 lots, 2 pieces
    uint8_t zero[2];
};
#pragma pack(pop)
static_assert(sizeof(MaidanOrderRecord) == 40);
static_assert(offsetof(MaidanOrderRecord, market) == 20);
static_assert(offsetof(MaidanOrderRecord, quantity) == 22);
static_assert(offsetof(MaidanOrderRecord, price) == 26);
static_assert(offsetof(MaidanOrderRecord, date) == 30);
static_assert(offsetof(MaidanOrderRecord, unit) == 34);

// The record's 40 bytes in little-endian order, and back.
void PackMaidanRecord(const MaidanOrderRecord& record, uint8_t out[40]);
MaidanOrderRecord UnpackMaidanRecord(const uint8_t in[40]);
// A stored price above this reads as "no price".
constexpr float kMaidanNoPrice = 9999.99f;

namespace maidan {

constexpr int kRecordSize = 40;
// Larger files are not read (a file of this client holds a few hundred).
constexpr size_t kMaxFileBytes = size_t(16) << 20;

// The two fixed texts of the key (9 and 13 characters): connect.cfg
// [OTHER] "MAIDANKEY1" and "MAIDANKEY2"; a text of another length keeps
// the default.
struct KeyTexts {
    std::string first, second;
};
KeyTexts DefaultKeyTexts();
KeyTexts ReadKeyTexts(const std::string& connectCfg);
// name[0..1] + first + name[2] + second + name[3..]: the name's length
// plus 22 bytes (a name shorter than three characters contributes what it
// has).
std::string BuildFileKey(const std::string& name, const KeyTexts& texts);

// "股", "手" or "张"; any other unit reads as "股".
const char* UnitName(int unit);
int NormalUnit(int unit);
// A record the view may list: operation '0' or '1'.
bool IsShownOperation(char operation);
// The price can be sent: a number above 0 and at most 9999.99.
bool HasPrice(float price);
// The quantity that goes out: ×10 for "手"; false when it is not above 0
// or does not fit an int.
bool SentQuantity(const MaidanOrderRecord& record, int& quantity);
// yyyymmdd of the local date.
int32_t Today();

class MaidanFile {
public:
    // The file in Windows form and the key text.
    void Set(const std::string& winPath, const std::string& key);
    const std::string& Path() const { return m_path; }

    enum class ReadResult { Read, Created, Failed };
    // The whole records of the file, deciphered; a trailing piece shorter
    // than a record is left out. A missing file is created empty.
    ReadResult Read(std::vector<MaidanOrderRecord>& records, std::string& error);
    // Writes one record at index × 40 of an existing file; index -1
    // appends after the file's whole records. The index written to comes
    // back in written. create: the file may be made first.
    bool Write(int index, const MaidanOrderRecord& record, bool create, int& written, std::string& error);
    // Empties the file (made anew).
    bool Truncate(std::string& error);
    enum class RemoveResult { Removed, ReadFailed, WriteFailed };
    // Rewrites the file without the records at the given indices; the new
    // file is written beside and renamed over the old one.
    RemoveResult Remove(const std::vector<int>& indices, std::string& error);

    // The record enciphered / deciphered as the file holds it.
    void Encipher(uint8_t bytes[kRecordSize]) const;
    void Decipher(uint8_t bytes[kRecordSize]) const;

private:
    bool ReadBytes(std::string& bytes, std::string& error) const;
    std::string m_path;
    CBlowfish m_cipher;
};

} // namespace maidan
