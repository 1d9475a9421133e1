// The pre-entered order file without a window: the key made from the
// file name, records written by Python and OpenSSL read back, appends after
// the whole records, rewrites in place, removal written beside, and files
// that are no run of records.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "tests/support/TempFolder.h"
#include "tests/trading/orders/preorders/MaidanFixture.h"

namespace {

using namespace maidantest;

TEST(MaidanKey, NamePartsAroundTheFixedTexts)
{
    const maidan::KeyTexts t {"123456789", "abcdefghijklm"};
    struct {
        const char* name;
        const char* key;
    } cases[] = {
        {"1001.dat", "10123456789" "0abcdefghijklm" "1.dat"},
        {"ABC", "AB123456789" "Cabcdefghijklm"},
        {"AB", "AB123456789" "abcdefghijklm"},
        {"", "123456789" "abcdefghijklm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(maidan::BuildFileKey(c.name, t), c.key) << c.name;
        if (std::strlen(c.name) >= 3) {
            EXPECT_EQ(maidan::BuildFileKey(c.name, t).size(), std::strlen(c.name) + 22);
        }
    }
    // A 19-character account gives a 23-character name: the key takes it whole.
    const std::string longName = std::string(19, '7') + ".dat";
    EXPECT_EQ(maidan::BuildFileKey(longName, t).size(), 45u);

    // connect.cfg [OTHER] may set both texts; other lengths keep the default.
    qortest::TempFolder dir;
    dir.write("connect.cfg", "[OTHER]\r\nMAIDANKEY1=ZZZZZZZZZ\r\nMAIDANKEY2=short\r\n");
    const maidan::KeyTexts read = maidan::ReadKeyTexts(dir.winPath() + "connect.cfg");
    EXPECT_EQ(read.first, "ZZZZZZZZZ");
    EXPECT_EQ(read.second, maidan::DefaultKeyTexts().second);
    EXPECT_EQ(maidan::DefaultKeyTexts().first.size(), 9u);
    EXPECT_EQ(maidan::DefaultKeyTexts().second.size(), 13u);
}

class MaidanFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        key = maidan::BuildFileKey("1001.dat", maidan::DefaultKeyTexts());
        file.Set(dir.winPath() + "1001.dat", key);
    }
    std::string Native() const { return (dir.path() / "1001.dat").string(); }
    void Store(const std::vector<uint8_t>& plain) { WriteBytes(Native(), OpenSslCipher(plain, key, true)); }
    std::vector<uint8_t> Plain() const { return OpenSslCipher(ReadBytes(Native()), key, false); }
    std::vector<MaidanOrderRecord> Load(maidan::MaidanFile::ReadResult expect = maidan::MaidanFile::ReadResult::Read)
    {
        std::vector<MaidanOrderRecord> records;
        std::string error;
        EXPECT_EQ(file.Read(records, error), expect) << error;
        return records;
    }
    qortest::TempFolder dir;
    std::string key;
    maidan::MaidanFile file;
};

TEST_F(MaidanFileTest, PythonRecordsThroughOpenSslReadBack)
{
    Store(Packed({0, 1, 2}));
    const auto records = Load();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_STREQ(records[0].code, "600000");
    EXPECT_EQ(records[0].direction, '0');
    EXPECT_STREQ(records[0].shareholder, "A000000001");
    EXPECT_EQ(records[0].market, 1);
    EXPECT_EQ(records[0].quantity, 1000);
    EXPECT_FLOAT_EQ(records[0].price, 10.5f);
    EXPECT_EQ(records[0].date, 20261201);
    EXPECT_STREQ(records[1].code, "000001");
    EXPECT_EQ(records[1].direction, '1');
    EXPECT_EQ(records[1].unit, 1);
    EXPECT_FLOAT_EQ(records[2].price, 2.345f);
    EXPECT_EQ(records[2].unit, 2);
}

TEST_F(MaidanFileTest, OnlyWholeRecordsCount)
{
    struct {
        size_t bytes;
        size_t records;
    } cases[] = {{0, 0}, {39, 0}, {40, 1}, {95, 2}, {120, 3}};
    for (const auto& c : cases) {
        std::vector<uint8_t> plain = Packed({0, 1, 2});
        plain.resize(c.bytes, 0x5A);
        // The whole records are enciphered; the trailing piece is whatever it is.
        std::vector<uint8_t> stored = OpenSslCipher(std::vector<uint8_t>(plain.begin(), plain.begin() + long(c.bytes / 40 * 40)), key, true);
        stored.insert(stored.end(), plain.begin() + long(c.bytes / 40 * 40), plain.end());
        WriteBytes(Native(), stored);
        const auto records = Load();
        EXPECT_EQ(records.size(), c.records) << c.bytes << " bytes";
        if (!records.empty()) {
            EXPECT_STREQ(records[0].code, "600000");
        }
    }
    // Random bytes decipher to records of garbage, each field bounded.
    std::mt19937 rng(82);
    std::vector<uint8_t> noise(200);
    for (auto& b : noise)
        b = uint8_t(rng());
    WriteBytes(Native(), noise);
    const auto records = Load();
    ASSERT_EQ(records.size(), 5u);
    for (const auto& r : records) {
        EXPECT_LT(std::strlen(r.code), 7u);
        EXPECT_LT(std::strlen(r.shareholder), 12u);
    }
}

TEST_F(MaidanFileTest, WritesMatchThePackedRecordsByteForByte)
{
    // An append after a trailing piece lands at count x 40 and covers it.
    std::vector<uint8_t> stored = OpenSslCipher(Packed({0, 1}), key, true);
    stored.insert(stored.end(), 15, 0x11);
    WriteBytes(Native(), stored);
    const MaidanOrderRecord third = UnpackMaidanRecord(Hex(kPacked[2]).data());
    int written = -1;
    std::string error;
    ASSERT_TRUE(file.Write(-1, third, false, written, error)) << error;
    EXPECT_EQ(written, 2);
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({0, 1, 2})));

    // A rewrite in place.
    const MaidanOrderRecord fifth = UnpackMaidanRecord(Hex(kPacked[4]).data());
    ASSERT_TRUE(file.Write(1, fifth, false, written, error)) << error;
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({0, 4, 2})));
    // Past the records: refused, the file as it was.
    EXPECT_FALSE(file.Write(7, fifth, false, written, error));
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({0, 4, 2})));

    // Removal keeps the others in their order.
    std::vector<int> gone = {1};
    ASSERT_EQ(file.Remove(gone, error), maidan::MaidanFile::RemoveResult::Removed);
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({0, 2})));
    gone = {0, 1, 5};
    ASSERT_EQ(file.Remove(gone, error), maidan::MaidanFile::RemoveResult::Removed);
    EXPECT_TRUE(ReadBytes(Native()).empty());

    ASSERT_TRUE(file.Write(-1, third, false, written, error));
    ASSERT_TRUE(file.Truncate(error));
    EXPECT_TRUE(ReadBytes(Native()).empty());
}

TEST_F(MaidanFileTest, MissingUnwritableAndVanishedFiles)
{
    // Missing: created empty.
    EXPECT_TRUE(Load(maidan::MaidanFile::ReadResult::Created).empty());
    EXPECT_TRUE(std::filesystem::exists(Native()));

    // Vanished before a write: not opened without creating, made with it.
    std::filesystem::remove(Native());
    const MaidanOrderRecord first = UnpackMaidanRecord(Hex(kPacked[0]).data());
    int written = -1;
    std::string error;
    EXPECT_FALSE(file.Write(-1, first, false, written, error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(file.Write(-1, first, true, written, error)) << error;
    EXPECT_EQ(HexOf(Plain()), HexOf(Packed({0})));

    // A folder where the file should be: nothing reads, writes or removes.
    std::filesystem::remove(Native());
    std::filesystem::create_directory(Native());
    std::vector<MaidanOrderRecord> records;
    EXPECT_EQ(file.Read(records, error), maidan::MaidanFile::ReadResult::Failed);
    EXPECT_FALSE(file.Write(0, first, false, written, error));
    EXPECT_FALSE(file.Write(-1, first, true, written, error));
    EXPECT_EQ(file.Remove({0}, error), maidan::MaidanFile::RemoveResult::ReadFailed);
    EXPECT_FALSE(file.Truncate(error));
}

TEST(MaidanRules, PricesQuantitiesAndUnits)
{
    MaidanOrderRecord r {};
    r.quantity = 5;
    r.unit = 1;
    int q = 0;
    ASSERT_TRUE(maidan::SentQuantity(r, q));
    EXPECT_EQ(q, 50);
    r.quantity = 214748365; // x 10 passes INT_MAX
    EXPECT_FALSE(maidan::SentQuantity(r, q));
    r.unit = 7; // shown and kept as shares
    EXPECT_TRUE(maidan::SentQuantity(r, q));
    EXPECT_EQ(q, 214748365);
    r.quantity = 0;
    EXPECT_FALSE(maidan::SentQuantity(r, q));
    EXPECT_STREQ(maidan::UnitName(7), "股");
    EXPECT_STREQ(maidan::UnitName(2), "张");
    EXPECT_EQ(maidan::NormalUnit(-1), 0);
    for (float bad : {0.0f, -1.0f, 10000.0f, std::nanf("")})
        EXPECT_FALSE(maidan::HasPrice(bad)) << bad;
    EXPECT_TRUE(maidan::HasPrice(9999.99f));
    EXPECT_TRUE(maidan::HasPrice(0.01f));
    EXPECT_TRUE(maidan::IsShownOperation('1'));
    EXPECT_FALSE(maidan::IsShownOperation('2'));
}

} // namespace
