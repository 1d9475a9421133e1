/*
 * Checks the text helpers for trimming, splitting, tagged values, path endings and code matching,
 * and the comparers passed to qsort. Several of them change the text they are given, so the tests
 * hand them arrays or copies instead of literals. Where an output size is passed, the result must
 * be cut to leave room for the terminator. Some cases use double-byte characters whose second byte
 * equals a separator, which must not be taken for one.
 */
#include "terminal/view/Format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(FormatText, Trimming)
{
    // TrimWhitespace also strips tabs and line ends and returns the new length, 7 here.
    char a[] = " \t abc def\r\n";
    EXPECT_EQ(TrimWhitespace(a), 7);
    EXPECT_STREQ(a, "abc def");
    char b[] = " \tabc\t ";
    // TrimSpaces strips blanks but stops at tabs, and its result is 0, not a length.
    EXPECT_EQ(TrimSpaces(b), 0);
    EXPECT_STREQ(b, "\tabc\t");
    char c[] = "   ";
    EXPECT_EQ(TrimWhitespace(c), 0);
    EXPECT_STREQ(c, "");
    std::string s = "\r\n value \t";
    TrimCString(s);
    EXPECT_EQ(s, "value");
}

TEST(FormatText, SplitFields)
{
    // Each character of the separator string splits on its own. Blanks around a field are trimmed,
    // and empty fields count: "a," has two fields and the empty text has one.
    struct Case {
        const char* text;
        const char* separators;
        std::vector<std::string> fields;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {" x ; y ,z", ";,", {"x", "y", "z"}},
        {"", ",", {""}},
        {"one", ",", {"one"}},
        {"a,", ",", {"a", ""}},
        {"a,   ,b", ",", {"a", "", "b"}},
        // A trail byte equal to a separator stays inside its character.
        {"\xB1\x7C|b", "|", {"\xB1\x7C", "b"}},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        char* fields[8] = {};
        const int n = SplitFields(text.data(), fields, 8, c.separators);
        // The loop below indexes the expected fields by n, so a wrong count has to stop the test
        // here.
        ASSERT_EQ(n, static_cast<int>(c.fields.size())) << c.text;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(fields[i], c.fields[static_cast<size_t>(i)]) << c.text << " field " << i;
    }
}

TEST(FormatText, SplitFieldsLimits)
{
    // More fields than slots: only the slots are filled, all are counted.
    std::string text = "1,2,3,4,5";
    char* fields[2] = {};
    // The result can exceed the number of slots, so a caller looping over the fields must also
    // stop at the slot count.
    EXPECT_EQ(SplitFields(text.data(), fields, 2, ","), 5);
    EXPECT_STREQ(fields[0], "1");
    EXPECT_STREQ(fields[1], "2");

    // Text of 32768 characters is refused with 0, one less is still split.
    std::string longText(32768, 'a');
    char* one[1] = {};
    EXPECT_EQ(SplitFields(longText.data(), one, 1, ","), 0);
    std::string justFits(32767, 'a');
    EXPECT_EQ(SplitFields(justFits.data(), one, 1, ","), 1);
}

TEST(FormatText, DelimitedField)
{
    char out[8];
    // Fields count from 1, and the result is the length copied, so field 2, "bb", gives 2.
    EXPECT_EQ(GetDelimitedField("a||bb||ccc", out, sizeof(out), "||", 2), 2);
    EXPECT_STREQ(out, "bb");
    EXPECT_EQ(GetDelimitedField("a||bb||ccc", out, sizeof(out), "||", 3), 3);
    EXPECT_STREQ(out, "ccc");
    // A field that does not exist gives 0 and also clears the "ccc" left in the output.
    EXPECT_EQ(GetDelimitedField("a||bb", out, sizeof(out), "||", 3), 0);
    EXPECT_STREQ(out, "");
    // Cut to the output.
    EXPECT_EQ(GetDelimitedField("0123456789,x", out, sizeof(out), ",", 1), 7);
    EXPECT_STREQ(out, "0123456");
}

TEST(FormatText, ExtractTaggedValue)
{
    char out[16];
    // Success returns the output buffer itself and a missing tag returns nullptr, so an empty
    // value can be told from no value.
    EXPECT_EQ(ExtractTaggedValue("A=1;B=2", "B", out, sizeof(out), ";"), out);
    EXPECT_STREQ(out, "2");
    EXPECT_EQ(ExtractTaggedValue("A=1;B=2", "A", out, sizeof(out), ";"), out);
    EXPECT_STREQ(out, "1");
    EXPECT_EQ(ExtractTaggedValue("A=1;B=2", "C", out, sizeof(out), ";"), nullptr);
    EXPECT_STREQ(out, "");
    // The value ends at the separator, and the word Code inside it is not mistaken for the next
    // tag.
    EXPECT_EQ(ExtractTaggedValue("Command=ChangeCode;Code=600839", "Command", out, sizeof(out), ";"), out);
    EXPECT_STREQ(out, "ChangeCode");
    // A tag at the very end has an empty value; nothing past the text is read.
    EXPECT_EQ(ExtractTaggedValue("X=1;B", "B", out, sizeof(out), ";"), out);
    EXPECT_STREQ(out, "");
    char small[4];
    EXPECT_EQ(ExtractTaggedValue("K=abcdef", "K", small, sizeof(small), ";"), small);
    EXPECT_STREQ(small, "abc");
}

TEST(FormatText, AppendBackslash)
{
    // A backslash is added once, and not to an empty path. A path of 255 characters still gets
    // one, while one of 256 is left as it is.
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {"C:\\data", "C:\\data\\"},
        {"C:\\data\\", "C:\\data\\"},
        {"", ""},
        // The trail byte 0x5C of a double-byte character is not a separator.
        {"C:\\\xB9\x5C", "C:\\\xB9\x5C\\"},
        {std::string(255, 'a'), std::string(255, 'a') + "\\"},
        {std::string(256, 'a'), std::string(256, 'a')},
    };
    for (const Case& c : cases) {
        // Both overloads, for strings and for buffers, must agree on the same table.
        std::string s = c.path;
        AppendBackslash(s);
        EXPECT_EQ(s, c.expected) << c.path;

        char buf[300] = {};
        std::memcpy(buf, c.path.data(), c.path.size());
        AppendBackslash(buf, sizeof(buf));
        EXPECT_EQ(std::string(buf), c.expected) << c.path;
    }
    // Four letters and the terminator fill the array, so there is no room and the text stays.
    char tight[5] = "abcd";
    AppendBackslash(tight, sizeof(tight));
    EXPECT_STREQ(tight, "abcd");
}

TEST(FormatText, SmallStringFormats)
{
    EXPECT_EQ(FormatIntCString(7, 2), "07");
    EXPECT_EQ(FormatIntCString(7, 3), "007");
    // Widths 2 and 3 pad with zeros; 5 falls back to the plain number.
    EXPECT_EQ(FormatIntCString(7, 5), "7");
    EXPECT_EQ(FormatFloat3CString(1.5f), "1.500");
    EXPECT_EQ(FormatFloatCString(1.5f, 3), "1.500");
    EXPECT_EQ(FormatFloatCString(1.5f, 2), "1.50");
    // Zero decimals does not drop the fraction but gives two digits.
    EXPECT_EQ(FormatFloatCString(1.5f, 0), "1.50");
}

TEST(FormatText, MatchCodePattern)
{
    // 0 means a match and 1 means none. Some pairs are one-way: pattern XD accepts code HT but HT
    // does not accept XD, and A accepts E but not the reverse. ZN and CL accept each other. A
    // question mark matches on either side, and characters beyond the given length are ignored, so
    // AB matches ABX at length 2.
    struct Case {
        const char* pattern;
        const char* code;
        int length;
        int expected;
    } cases[] = {
        {"XD", "HT", 2, 0},
        {"HT", "XD", 2, 1},
        {"ZN", "CL", 2, 0},
        {"CL", "ZN", 2, 0},
        {"A", "E", 1, 0},
        {"E", "A", 1, 1},
        {"?B", "AB", 2, 0},
        {"AB", "A?", 2, 0},
        {"AB", "AC", 2, 1},
        {"ABC", "AB", 3, 1},
        {"AB", "ABX", 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchCodePattern(c.pattern, c.code, c.length), c.expected) << c.pattern << " / " << c.code;
}

TEST(FormatText, MatchIndexFutureCode)
{
    // Here 1 means a match, the reverse of MatchCodePattern. A leading 30 stands for IF and the
    // rest is compared as written, so 3012 fits IF12 and 3013 does not.
    EXPECT_EQ(MatchIndexFutureCode("3012", 4, "IF12"), 1);
    EXPECT_EQ(MatchIndexFutureCode("3013", 4, "IF12"), 0);
    // Length 2 compares just the leading pair, so the digits that follow in the code do not
    // matter.
    EXPECT_EQ(MatchIndexFutureCode("30", 2, "IF1209"), 1);
    // The length may exceed the text: comparing stops at the end of the shorter code.
    EXPECT_EQ(MatchIndexFutureCode("30120999", 20, "IF1209990000"), 1);
}

TEST(FormatText, SortComparers)
{
    int ints[] = {3, 9, 1, 9, -2};
    std::qsort(ints, 5, sizeof(int), CompareIntDescending);
    EXPECT_EQ(std::vector<int>(ints, ints + 5), (std::vector<int>{9, 9, 3, 1, -2}));

#pragma pack(push, 1)
    // The comparers get untyped pointers from qsort and read fixed offsets, so these records must
    // be packed. Without packing, the number after the 21-byte text would move from offset 21 to
    // 22.
    struct FloatShort {
        float f;
        int16_t s;
    };
    struct TextShort {
        char text[21];
        int16_t s;
    };
#pragma pack(pop)
    // Equal floats are ordered by the short, lowest first, so {2, 0} comes before {2, 1}.
    FloatShort fs[] = {{2.0f, 1}, {1.0f, 5}, {2.0f, 0}};
    std::qsort(fs, 3, sizeof(FloatShort), CompareFloatThenShort);
    EXPECT_EQ(fs[0].f, 1.0f);
    EXPECT_EQ(fs[1].s, 0);
    EXPECT_EQ(fs[2].s, 1);

    // The same rule holds for texts: the two "b" records are ordered -1, then 1.
    TextShort ts[] = {{"b", 1}, {"a", 7}, {"b", -1}};
    std::qsort(ts, 3, sizeof(TextShort), CompareTextThenShort);
    EXPECT_STREQ(ts[0].text, "a");
    EXPECT_EQ(ts[1].s, -1);
    EXPECT_EQ(+ts[2].s, 1);
}

} // namespace
