// The condition and custom condition files against images that Python's
// struct module writes from the same values, their readers on damaged
// files, the proposed file name and the names a save accepts.

#include "terminal/formula/SaveName.h"
#include "terminal/formula/select/SelectFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Builds a record field by field. The name is cut to one byte less than its field and the record
// starts zeroed, so a terminating NUL remains. Callers pass at most six parameters, the number the
// record has room for.
ConditionRecord FileCond(const std::string& name, std::vector<int> params, int period)
{
    ConditionRecord r{};
    std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name - 1));
    r.paramCount = int32_t(params.size());
    for (size_t k = 0; k < params.size(); ++k)
        r.params[k] = params[k];
    r.period = period;
    return r;
}

// The flag decides which of the two values is stored and the other is ignored. The argument types
// matter, as SetCustomThreshold has an int32_t and a float form for the same four bytes.
CustomConditionRecord FileCustom(int field, int compare, float f, int32_t i, bool integer, const std::string& text)
{
    CustomConditionRecord r{};
    r.field = int16_t(field);
    r.compare = compare;
    if (integer)
        SetCustomThreshold(r, i);
    else
        SetCustomThreshold(r, f);
    // At most 49 bytes are copied into the zeroed 50-byte field, which keeps the text terminated.
    std::memcpy(r.text, text.data(), std::min(text.size(), sizeof r.text - 1));
    return r;
}

// Python writes the same three files; names are given as hex of their GBK bytes.
const char* const kSelectFixtureScript = R"PY(
import struct, sys
out = sys.argv[1]
def con(combination, recs):
    b = struct.pack('<ii', combination, len(recs))
    for name, params, period in recs:
        vals = list(params) + [0] * (6 - len(params))
        b += struct.pack('<14si6ii', bytes.fromhex(name), len(params), *vals, period)
    return b
def cus(combination, recs):
    b = struct.pack('<ii', combination, len(recs))
    for field, cmp, value, text in recs:
        fmt = '<hii50s' if 60 <= field <= 65 else '<hif50s'
        b += struct.pack(fmt, field, cmp, value, bytes.fromhex(text))
    return b
macd = b'MACD'.hex() + 'c2f2c8eb'
kdj = b'KDJ'.hex() + 'c2f2c8eb'
open(out + '/a.con', 'wb').write(con(1, [(macd, [12, 26, 9], 5), (kdj, [9, 3, 3], 6), (b'UP'.hex(), [], 11)]))
open(out + '/b.cus', 'wb').write(cus(0, [(0, 0, 12.5, b'ZGB > 12.50'.hex()), (60, 2, 100, b'DAYS < 100'.hex()),
                                     (61, 1, -7, b'J = -7'.hex()), (40, 1, 3.25, b'P = 3.25'.hex())]))
open(out + '/empty.con', 'wb').write(con(0, []))
)PY";

// Every test starts from images made outside the C++ code, so a mistake shared by writer and
// reader cannot hide itself. The script leaves a.con, b.cus and empty.con in the folder.
class SelectFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.write("fixture.py", kSelectFixtureScript);
        const std::string cmd =
            "python3 " + (folder.path() / "fixture.py").string() + " " + folder.path().string();
        // A missing python3 or a failing script ends the test here, before a body could read
        // absent images.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    qortest::TempFolder folder;
};

} // namespace

// Compares in both directions: records to bytes against the script's images, then bytes to records
// and back to the same bytes, which shows that reading loses nothing.
TEST_F(SelectFiles, ImagesMatchPythonByteForByte)
{
    ConditionFile con;
    con.combination = 1;
    con.records = {FileCond("MACD买入", {12, 26, 9}, 5), FileCond("KDJ买入", {9, 3, 3}, 6), FileCond("UP", {}, 11)};
    EXPECT_EQ(ConditionFileBytes(con), folder.read("a.con"));
    // A record is 14 bytes of name, 4 of parameter count, 24 for six values and 4 of period: 46,
    // without padding.
    EXPECT_EQ(folder.read("a.con").size(), 8u + 46u * 3);
    CustomFile cus;
    // Fields 60 to 65 hold their threshold as an integer and the others as a float. Both sorts are
    // mixed here, with a negative integer among them.
    cus.records = {FileCustom(0, 0, 12.5f, 0, false, "ZGB > 12.50"), FileCustom(60, 2, 0, 100, true, "DAYS < 100"),
                   FileCustom(61, 1, 0, -7, true, "J = -7"), FileCustom(40, 1, 3.25f, 0, false, "P = 3.25")};
    EXPECT_EQ(CustomFileBytes(cus), folder.read("b.cus"));
    // Two bytes of field, four of comparison, four of threshold and 50 of text make 60.
    EXPECT_EQ(folder.read("b.cus").size(), 8u + 60u * 4);
    EXPECT_EQ(ConditionFileBytes(ConditionFile{}), folder.read("empty.con"));

    // And back.
    ConditionFile readCon;
    ASSERT_TRUE(ParseConditionFile(folder.read("a.con"), 29, &readCon));
    EXPECT_EQ(readCon.combination, 1);
    ASSERT_EQ(readCon.records.size(), 3u);
    EXPECT_EQ(ConditionName(readCon.records[1]), "KDJ买入");
    EXPECT_EQ(readCon.records[1].period, 6);
    EXPECT_EQ(readCon.records[0].params[2], 9);
    EXPECT_EQ(ConditionFileBytes(readCon), folder.read("a.con"));
    CustomFile readCus;
    ASSERT_TRUE(ParseCustomFile(folder.read("b.cus"), 50, &readCus));
    ASSERT_EQ(readCus.records.size(), 4u);
    EXPECT_EQ(CustomThresholdInt(readCus.records[2]), -7);
    EXPECT_FLOAT_EQ(CustomThresholdFloat(readCus.records[3]), 3.25f);
    EXPECT_EQ(CustomText(readCus.records[1]), "DAYS < 100");
    EXPECT_EQ(CustomFileBytes(readCus), folder.read("b.cus"));
}

// The rule checked is that a usable header is enough: the reader returns the complete records it
// finds, up to the caller's limit, and each one keeps a bounded name and parameter count.
TEST_F(SelectFiles, DamagedFilesGiveWhatTheyHold)
{
    const std::string good = folder.read("a.con");
    // The count is the header's second integer, at offset 4.
    auto withCount = [&](int32_t count) {
        std::string b = good;
        std::memcpy(&b[4], &count, 4);
        return b;
    };
    std::string unterminated = good;
    // Overwrites the first record's whole name field, bytes 8 to 21, so no NUL is left in it.
    std::memset(&unterminated[8], 'A', 14);
    std::string manyParams = good;
    const int32_t nine = 9;
    // The parameter count follows the 14-byte name. Nine is more than the six values a record has.
    std::memcpy(&manyParams[8 + 14], &nine, 4);
    // A negative count rejects the file, while one that is too high is cut to the bytes present. 1
    // << 30 records of 46 bytes exceed 32 bits, so the size calculation is tried as well. The
    // shortened file ends 20 bytes into its third record, which is dropped.
    struct Case {
        const char* what;
        std::string bytes;
        int max;
        bool ok;
        size_t records;
    } cases[] = {
        {"no header", good.substr(0, 7), 29, false, 0},
        {"negative count", withCount(-1), 29, false, 0},
        {"wild count", withCount(1 << 30), 29, true, 3},
        {"shorter than its count", good.substr(0, 8 + 46 * 2 + 20), 29, true, 2},
        {"more than the list holds", good, 2, true, 2},
        {"name without NUL", unterminated, 29, true, 3},
        {"over six parameters", manyParams, 29, true, 3},
    };
    for (const Case& c : cases) {
        ConditionFile f;
        EXPECT_EQ(ParseConditionFile(c.bytes, c.max, &f), c.ok) << c.what;
        if (!c.ok)
            continue;
        EXPECT_EQ(f.records.size(), c.records) << c.what;
        for (const ConditionRecord& r : f.records) {
            // A field without a NUL is read as 13 characters, one less than its size.
            EXPECT_LE(ConditionName(r).size(), 13u) << c.what;
            EXPECT_GE(r.paramCount, 0) << c.what;
            // Code that loops up to paramCount would run past the six values if the nine came
            // through.
            EXPECT_LE(r.paramCount, 6) << c.what;
        }
    }
    CustomFile cus;
    std::string longText = folder.read("b.cus");
    // The first record's text starts 10 bytes after the header; filling all 50 bytes removes its
    // terminator.
    std::memset(&longText[8 + 10], 'x', 50);
    ASSERT_TRUE(ParseCustomFile(longText, 50, &cus));
    EXPECT_EQ(CustomText(cus.records[0]).size(), 49u);
    EXPECT_FALSE(ParseCustomFile(std::string(5, '\0'), 50, &cus));
}

// Uses the readers that open a file themselves, where the other tests parse bytes already in
// memory.
TEST_F(SelectFiles, LongFilesGiveTheirFirstRecords)
{
    // A header, then 40,000 records (1.8 MB): the first of them are read,
    // the file is never read whole.
    std::string con = folder.read("a.con");
    const int32_t count = 40000;
    std::memcpy(&con[4], &count, 4);
    // The first record is repeated behind the three real ones, so records 0 to 2 differ and record
    // 28 must equal record 0.
    const std::string first = con.substr(8, 46);
    while (con.size() < 8 + 46 * size_t(count))
        con += first;
    folder.write("long.con", con);
    ConditionFile f;
    ASSERT_TRUE(ReadConditionFile(folder.winPath() + "long.con", 29, &f));
    EXPECT_EQ(f.combination, 1);
    ASSERT_EQ(f.records.size(), 29u);
    EXPECT_EQ(ConditionName(f.records[1]), "KDJ买入");
    EXPECT_EQ(f.records[2].period, 11);
    EXPECT_EQ(ConditionName(f.records[28]), "MACD买入");
    EXPECT_EQ(f.records[28].params[1], 26);
    std::string cus = folder.read("b.cus");
    std::memcpy(&cus[4], &count, 4);
    // Four real records, then filler up to the size the count promises: 2,400,008 bytes. Filler
    // gives meaningless field numbers, yet the records are returned, since reading does not check
    // them.
    cus.resize(8 + 60 * size_t(count), 'x');
    folder.write("long.cus", cus);
    CustomFile c;
    ASSERT_TRUE(ReadCustomFile(folder.winPath() + "long.cus", 50, &c));
    ASSERT_EQ(c.records.size(), 50u);
    EXPECT_EQ(CustomThresholdInt(c.records[2]), -7);
    EXPECT_EQ(CustomText(c.records[49]).size(), 49u); // filler, cut at its field
    // Short and missing files, and a folder.
    folder.write("short.con", con.substr(0, 7));
    EXPECT_FALSE(ReadConditionFile(folder.winPath() + "short.con", 29, &f));
    EXPECT_FALSE(ReadConditionFile(folder.winPath() + "none.con", 29, &f));
    EXPECT_FALSE(ReadCustomFile(folder.winPath(), 50, &c));
    // A header with a count of 0 is a valid file, unlike the three above. An earlier read put 29
    // records into f, and none of them may remain.
    ASSERT_TRUE(ReadConditionFile(folder.winPath() + "empty.con", 29, &f));
    EXPECT_TRUE(f.records.empty());
}

// Covers what happens to a typed name before it becomes a path: folding, the check for a plain
// name, and the write that refuses the rest.
TEST(SelectNames, ProposalFoldingAndPlainNames)
{
    EXPECT_EQ(ProposeConditionFileName({FileCond("MACD买入", {12, 26, 9}, 5), FileCond("KDJ买入", {9, 3, 3}, 5)}),
              "macd买入_kdj买入");
    // "長" is E9 4C: the trail byte is an 'L' that must stay.
    const std::string chang = "\xE9\x4C";
    struct Fold {
        // Outer spaces go and single-byte letters are lowered, while two-byte characters pass
        // unchanged even side by side; an empty name stays empty.
        std::string typed, folded;
    } folds[] = {{"  My1 ", "my1"}, {"A" + chang + "B", "a" + chang + "b"}, {chang + chang, chang + chang}, {"", ""}};
    for (const Fold& f : folds)
        EXPECT_EQ(FoldSaveName(f.typed), f.folded) << f.typed;
    // Separators and ".." are refused, a single dot is allowed. A 5C byte is a separator only when
    // it stands alone, not as the second half of a GBK character, so the check has to step by
    // characters.
    struct Plain {
        std::string name;
        bool plain;
    } names[] = {{"my1", true},        {"a.b", true},   {"..\\x", false}, {"a/b", false},
                 {"a\\b", false},      {"x..", false},  {"\xB0\x5C", true}, // GBK character with a 5C trail
                 {chang + "..", false}};
    for (const Plain& p : names)
        EXPECT_EQ(IsPlainSaveName(p.name), p.plain) << p.name;
    qortest::TempFolder folder;
    std::string why;
    // A refused name must give a reason and create nothing, neither in the folder nor above it.
    EXPECT_FALSE(WriteSelectFile(folder.winPath(), "..\\escape", ".con", "x", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(folder.exists("../escape.con"));
    EXPECT_TRUE(WriteSelectFile(folder.winPath(), "ok", ".con", "abc", &why));
    EXPECT_EQ(folder.read("ok.con"), "abc");
}
