/*
 * Checks a dictionary of fields and structures, and the row buffer that packs and reads records by
 * it. The dictionary is exported to a byte image and imported again, whole or damaged. For rows, a
 * writer binds a structure to a caller's buffer with CreateStruct, calls InitBuffer, then repeats
 * SetItemValue and AddLine; a second object opens the same bytes with the used length and steps
 * through the lines. The row tests share one dictionary and one buffer, so what a writer leaves
 * there is what the reader gets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "outside/ordicom/Ordicom.h"
#include "outside/ordicom/WtDict.h"

namespace {

// Structure 1123: the shareholder answer (code, name, market, flag).
CWtDict MakeDict()
{
    CWtDict d;
    d.AddField(123, 1, "股东代码", 11);
    d.AddField(124, 1, "股东姓名", 48);
    d.AddField(125, 2, "市场类型");
    d.AddField(116, 2, "标志", 0, 1);
    d.AddField(134, 1, "交易密码");
    d.AddStruct(1123, {123, 124, 125, 116});
    d.AddStruct(1122, {123, 134});
    return d;
}

} // namespace

TEST(CWtDict, ImageRoundTripsAndAnswersTheQueries)
{
    const CWtDict built = MakeDict();
    const std::string image = built.ExportCommon();
    CWtDict d;
    // Import answers nonzero on success and 0 on refusal.
    ASSERT_NE(d.ImportCommon(image.data(), int(image.size())), 0);
    EXPECT_EQ(d.GetStructNum(), 2);
    EXPECT_EQ(d.GetStructID(0), 1123);
    EXPECT_EQ(d.GetStructID(1), 1122);
    EXPECT_EQ(d.GetStructID(2), -1);
    EXPECT_EQ(d.GetFieldNum(1123), 4);
    EXPECT_EQ(d.GetFieldNum(9999), 0);
    EXPECT_EQ(d.GetFieldID(1123, 1), 124);
    EXPECT_EQ(d.GetFieldID(1123, 4), -1);
    EXPECT_EQ(d.GetFieldID(1123, -1), -1);
    const _FIELDINFO* info = d.GetFieldInfo(116);
    ASSERT_NE(info, nullptr);
    // The bytes the forms read: type at 2, title from 6, hidden at 27.
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(info);
    EXPECT_EQ(raw[2], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(raw + 6), "标志");
    // The hidden flag is a 16-bit value with the low byte first; it is the 1 passed last to
    // AddField for field 116.
    EXPECT_EQ(raw[27] | (raw[28] << 8), 1);
    EXPECT_EQ(d.GetFieldInfo(777), nullptr);
    EXPECT_EQ(d.ExportCommon(), image);
}

TEST(CWtDict, CorruptImagesAreRefusedAndKeepTheOldDictionary)
{
    const std::string good = MakeDict().ExportCommon();
    // Each call changes one byte in a fresh copy of the good image, so the cases stay independent.
    auto with = [&](size_t at, char v) {
        std::string s = good;
        s[at] = v;
        return s;
    };
    // The structures follow a 12-byte header and five field records of 32 bytes, so they start at
    // 172. The first one has its field count at +2 and its first field id at +4.
    const size_t structs = 12 + 5 * 32;
    // The zero id case clears both bytes of the first id, at 12 and 13. The unknown field case
    // turns the low byte of 123 into 0x99, giving 153, which the dictionary does not define.
    struct Case {
        const char* what;
        std::string image;
    } cases[] = {
        {"empty", ""},
        {"short header", good.substr(0, 8)},
        {"bad magic", with(0, 'X')},
        {"bad version", with(4, 2)},
        {"truncated fields", good.substr(0, 40)},
        {"truncated structures", good.substr(0, good.size() - 1)},
        {"trailing bytes", good + "x"},
        {"more fields claimed", with(6, 9)},
        {"more structures claimed", with(8, 3)},
        {"zero field id", with(12, 0) .replace(13, 1, 1, '\0')},
        {"unknown field in structure", with(structs + 4, char(0x99))},
        {"structure count past end", with(structs + 2, char(0x40))},
    };
    CWtDict d = MakeDict();
    // The extra structure makes three where the image has two, so the count below would reveal an
    // import that replaced the contents before refusing.
    d.AddStruct(5, {123});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(d.ImportCommon(c.image.data(), int(c.image.size())), 0);
        EXPECT_EQ(d.GetStructNum(), 3);
    }
    EXPECT_EQ(d.ImportCommon(nullptr, 100), 0);
    EXPECT_EQ(d.ImportCommon(good.data(), -1), 0);
}

class COrdicomRows : public testing::Test {
protected:
    CWtDict dict = MakeDict();
    std::vector<uint8_t> buf = std::vector<uint8_t>(1848, 0);

    // Packs the given number of rows into buf and returns the used length, which a reader must
    // pass on as the payload's size. The writer is local, but the payload outlives it in buf. Rows
    // must stay below ten for the code to keep its 10 characters.
    int Pack(int rows, int returnNo, const char* err, int total)
    {
        COrdicom o;
        o.SetDict(&dict);
        EXPECT_EQ(o.CreateStruct(1123, buf.data(), int(buf.size())), 0);
        EXPECT_EQ(o.InitBuffer(), 0);
        for (int r = 0; r < rows; ++r) {
            const std::string code = "A00000000" + std::to_string(r);
            EXPECT_EQ(o.SetItemValue(123, code.c_str(), 0), 0);
            // Even rows get an empty name and odd rows a filled one, so neighbouring rows differ
            // in length.
            EXPECT_EQ(o.SetItemValue(124, r % 2 ? "张三" : "", 0), 0);
            EXPECT_EQ(o.SetItemValue(125, std::to_string(r % 4).c_str(), 0), 0);
            // 116 left unset on purpose.
            EXPECT_EQ(o.AddLine(), 0);
        }
        if (err) {
            EXPECT_EQ(o.SetErrmsg(err), 0);
        }
        o.SetReturnNo(returnNo);
        o.SetTotalReturn(total);
        return o.GetUsedBufferLen();
    }
};

TEST_F(COrdicomRows, RowsReadBackFieldForField)
{
    const int used = Pack(3, 2, "记录太多", 40);
    COrdicom o(&dict);
    ASSERT_EQ(o.CreateStruct(1123, buf.data(), used), 0);
    EXPECT_EQ(o.GetReturnNo(), 2);
    EXPECT_EQ(o.GetTotalReturn(), 40);
    char text[198];
    EXPECT_EQ(o.GetErrmsg(text, sizeof(text)), int(std::strlen("记录太多")));
    EXPECT_STREQ(text, "记录太多");
    ASSERT_EQ(o.GetLineCount(), 3);
    // Lines count from 1, unlike field positions, so 0 and 4 are both refused for three rows.
    ASSERT_EQ(o.MoveToLine(1), 0);
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        o.GetItemValueFromID(123, text, sizeof(text), 0);
        EXPECT_EQ(std::string(text), "A00000000" + std::to_string(r));
        o.GetItemValueFromID(124, text, sizeof(text), 0);
        EXPECT_STREQ(text, r % 2 ? "张三" : "");
        o.GetItemValue(2, text, sizeof(text), 0);
        EXPECT_EQ(std::string(text), std::to_string(r % 4));
        // A field never set reads as length 0, which is distinct from the -1 for a field outside
        // the structure.
        EXPECT_EQ(o.GetItemValueFromID(116, text, sizeof(text), 0), 0);
        EXPECT_EQ(o.GetItemValueFromID(134, text, sizeof(text), 0), -1); // not in 1123
        EXPECT_EQ(o.MoveNext(), r < 2 ? 0 : -1);
    }
    // Values are cut to the caller's buffer and terminated.
    o.MoveToLine(1);
    char small[4];
    // The result is the value's full length, 10, even though just three characters and the
    // terminator fit.
    EXPECT_EQ(o.GetItemValueFromID(123, small, sizeof(small), 0), 10);
    EXPECT_STREQ(small, "A00");
    EXPECT_EQ(o.MoveToLine(0), -1);
    EXPECT_EQ(o.MoveToLine(4), -1);
}

TEST_F(COrdicomRows, ErrorTextSetBeforeOrAfterRows)
{
    COrdicom o(&dict);
    ASSERT_EQ(o.CreateStruct(1123, buf.data(), int(buf.size())), 0);
    o.InitBuffer();
    o.SetErrmsg("first");
    o.SetItemValue(123, "X1", 0);
    o.AddLine();
    // The second text replaces the first although a row was added in between, and that row must
    // survive. The used length is taken after this call, because the text counts towards it.
    o.SetErrmsg("资金不足");
    o.SetReturnNo(-1);
    const int used = o.GetUsedBufferLen();
    COrdicom r(&dict);
    ASSERT_EQ(r.CreateStruct(1123, buf.data(), used), 0);
    char text[64];
    r.GetErrmsg(text, sizeof(text));
    EXPECT_STREQ(text, "资金不足");
    EXPECT_EQ(r.GetReturnNo(), -1);
    r.GetItemValueFromID(123, text, sizeof(text), 0);
    EXPECT_STREQ(text, "X1");
}

TEST_F(COrdicomRows, PackingRespectsTheDictionaryAndTheCapacity)
{
    COrdicom o(&dict);
    // The refusals are told apart: 1 for a structure that cannot be looked up, be it unknown or
    // without a dictionary, and 2 for a null buffer.
    EXPECT_EQ(o.CreateStruct(4242, buf.data(), 100), 1);
    COrdicom none;
    EXPECT_EQ(none.CreateStruct(1123, buf.data(), 100), 1);
    EXPECT_EQ(o.CreateStruct(1123, nullptr, 100), 2);
    // Header 24 bytes, one row 2 + 11 + 3 * 2 = 19 bytes.
    ASSERT_EQ(o.CreateStruct(1123, buf.data(), 43), 0);
    ASSERT_EQ(o.InitBuffer(), 0);
    EXPECT_EQ(o.SetItemValue(999, "x", 0), -1);
    // Longer than the field's 11 bytes: cut.
    EXPECT_EQ(o.SetItemValue(123, "0123456789ABCDEF", 0), 0);
    EXPECT_EQ(o.AddLine(), 0);
    EXPECT_EQ(o.GetUsedBufferLen(), 43);
    EXPECT_EQ(o.SetItemValue(123, "1", 0), 0);
    // Setting a value still succeeds in a full buffer; the lack of room shows up in AddLine. The
    // used length stays at 43 and the first row remains readable.
    EXPECT_EQ(o.AddLine(), -1);
    EXPECT_EQ(o.GetUsedBufferLen(), 43);
    EXPECT_EQ(o.SetErrmsg("x"), -1);
    COrdicom r(&dict);
    ASSERT_EQ(r.CreateStruct(1123, buf.data(), 43), 0);
    ASSERT_EQ(r.GetLineCount(), 1);
    char text[32];
    r.GetItemValueFromID(123, text, sizeof(text), 0);
    EXPECT_STREQ(text, "0123456789A");
    // A buffer too small for the header cannot be packed.
    COrdicom tiny(&dict);
    ASSERT_EQ(tiny.CreateStruct(1123, buf.data() + 100, 10), 0);
    EXPECT_EQ(tiny.InitBuffer(), -1);
}

TEST_F(COrdicomRows, DamagedPayloadsAreRefused)
{
    const int used = Pack(2, 0, "err", 2);
    const std::vector<uint8_t> good(buf.begin(), buf.begin() + used);
    // Writes four bytes, low byte first, into its own copy. Where the target is just two bytes
    // wide, as at 2 and 20, the callers put the neighbouring two bytes back in the upper half so
    // that a single field changes.
    auto put32 = [](std::vector<uint8_t> v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v[at + size_t(i)] = uint8_t(x >> (8 * i));
        return v;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header only part", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"row count past end", put32(good, 16, 3)},
        {"huge row count", put32(good, 16, 0x7FFFFFFF)},
        {"used length past end", put32(good, 4, uint32_t(used + 1))},
        {"used length short", put32(good, 4, uint32_t(used - 1))},
        {"other structure", put32(good, 2, 1122 | (uint32_t(good[4]) << 16) | (uint32_t(good[5]) << 24))},
        {"fields per row", put32(good, 20, 5 | (uint32_t(good[22]) << 16) | (uint32_t(good[23]) << 24))},
        {"error text past end", put32(good, 20, 4 | (0xFFFFu << 16))},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        COrdicom o(&dict);
        // Refusal code 3 means the bytes contradict themselves or the requested structure. The
        // object then behaves as empty, and a read also clears the caller's text, which is why
        // text starts as "x".
        EXPECT_EQ(o.CreateStruct(1123, c.bytes.data(), int(c.bytes.size())), 3);
        EXPECT_EQ(o.GetLineCount(), 0);
        EXPECT_EQ(o.GetReturnNo(), -1);
        char text[8] = "x";
        EXPECT_EQ(o.GetItemValueFromID(123, text, sizeof(text), 0), -1);
        EXPECT_STREQ(text, "");
    }
    // Not a payload at all: nothing to read.
    std::vector<uint8_t> zeros(64, 0);
    COrdicom o(&dict);
    // Zeroed bytes are accepted because a fresh buffer to be packed looks the same; without
    // InitBuffer it simply has no lines.
    EXPECT_EQ(o.CreateStruct(1123, zeros.data(), 64), 0);
    EXPECT_EQ(o.GetReturnNo(), -1);
    EXPECT_EQ(o.GetLineCount(), 0);
}
