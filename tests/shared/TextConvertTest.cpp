#include "shared/TextConvert.h"

#include "platform/text/CodePage.h"
#include "platform/text/TraditionalMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

class TextConvert : public ::testing::Test
{
protected:
    void TearDown() override { SetConvertClearsBuffer(false); }
};

struct Case
{
    const char* name;
    std::string source;
    std::string big5;
};

TEST_F(TextConvert, ConvertsSimplifiedGbkToTraditionalBig5)
{
    const Case cases[] = {
        // Big5 bytes of "繁體版暫不支持此功能!": "功" ends in '\'.
        {"notice", "繁体版暂不支持此功能!", "\xC1\x63\xC5\xE9\xAA\xA9\xBC\xC8\xA4\xA3\xA4\xE4\xAB\xF9\xA6\xB9\xA5\x5C\xAF\xE0\x21"},
        {"ascii", "Price 12.50 \\ ~ [ok]", "Price 12.50 \\ ~ [ok]"},
        {"mixed", "a中文b", "a\xA4\xA4\xA4\xE5" "b"},
        {"no Big5 form", "xぁy", "x?y"},
        {"trail letter", "丢", "\xA5\xE1"}, // GBK 81 47, traditional "丟"
        {"euro", "\x80" "5", "\xA3\xE1" "5"},
        {"broken lead", "a\x81", "a?"},
        {"lead before ASCII", "\x81\x30" "1", "?01"},
        {"unassigned code", "\xA2\xA0!", "?!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(ConvertText(c.source.c_str())), c.big5);
        char dst[kConvertBufferSize];
        EXPECT_EQ(ConvertGbkToBig5(dst, c.source.c_str(), nullptr), static_cast<int>(c.big5.size()));
        EXPECT_EQ(std::string(dst), c.big5);
    }
}

TEST_F(TextConvert, LengthLimitOfTheSource)
{
    // "体" repeated: two bytes each, converted to "體".
    std::string atLimit;
    while (atLimit.size() < static_cast<size_t>(kConvertMaxSource))
        atLimit += "体";
    ASSERT_EQ(atLimit.size(), 33782u);
    const char* out = ConvertText(atLimit.c_str());
    ASSERT_EQ(std::strlen(out), 33782u);
    EXPECT_EQ(std::string(out, 2), "\xC5\xE9");
    EXPECT_EQ(std::string(out + 33780), "\xC5\xE9");

    const std::string tooLong = atLimit + "a";
    EXPECT_STREQ(ConvertText(tooLong.c_str()), "");
    char dst[kConvertBufferSize];
    dst[0] = 'x';
    EXPECT_EQ(ConvertGbkToBig5(dst, tooLong.c_str(), nullptr), 0);
    EXPECT_EQ(dst[0], '\0');
}

TEST_F(TextConvert, EmptySourceGivesEmptyTextNotThePreviousOne)
{
    for (bool clears : {false, true}) {
        SetConvertClearsBuffer(clears);
        ASSERT_STRNE(ConvertText("中文"), "");
        EXPECT_STREQ(ConvertText(""), "");
        ASSERT_STRNE(ConvertText("中文"), "");
        EXPECT_STREQ(ConvertText(nullptr), "");
    }
}

TEST_F(TextConvert, GrowingTextStaysInsideTheSharedBuffer)
{
    // Each euro sign is one GBK byte and two Big5 bytes.
    const std::string euros(kConvertMaxSource, '\x80');
    const char* out = ConvertText(euros.c_str());
    const size_t n = std::strlen(out);
    EXPECT_LT(n, static_cast<size_t>(kConvertBufferSize));
    EXPECT_GT(n, static_cast<size_t>(kConvertBufferSize) - 3);
    EXPECT_EQ(n % 2, 0u); // whole characters only
    EXPECT_EQ(std::string(out + n - 2), "\xA3\xE1");
}

TEST_F(TextConvert, SharedBufferAsSource)
{
    for (bool clears : {false, true}) {
        SetConvertClearsBuffer(clears);
        char* first = ConvertText("same text");
        EXPECT_STREQ(ConvertText(first), "same text");
        EXPECT_STREQ(ConvertTextInPlace(first), "same text");
    }
}

TEST_F(TextConvert, ClearingSwitchZeroesTheWholeBuffer)
{
    SetConvertClearsBuffer(true);
    const std::string longer(1000, 'x');
    ConvertText(longer.c_str());
    const char* out = ConvertText("ab");
    EXPECT_STREQ(out, "ab");
    for (int i = 2; i < kConvertBufferSize; ++i)
        ASSERT_EQ(out[i], '\0') << i;
}

struct InPlaceCase
{
    const char* name;
    std::string source;
    std::string result;
};

TEST_F(TextConvert, InPlaceNeverWritesPastTheSource)
{
    const InPlaceCase cases[] = {
        {"ascii", "plain ASCII \\ text", "plain ASCII \\ text"},
        {"chinese", "繁体版", "\xC1\x63\xC5\xE9\xAA\xA9"},
        {"no Big5 form", "ぁa", "?a"},
        // The euro sign grows; the result is cut before a character that
        // does not fit whole.
        {"euro alone", "\x80", ""},
        {"euro first", "\x80" "ab", "\xA3\xE1" "a"},
        {"euro last", "ab\x80", "ab"},
        {"euro before chinese", "\x80" "中", "\xA3\xE1"},
        {"empty", "", ""},
    };
    for (bool clears : {false, true}) {
        SetConvertClearsBuffer(clears);
        for (const InPlaceCase& c : cases) {
            SCOPED_TRACE(c.name);
            char buf[32];
            std::memset(buf, 'Z', sizeof buf);
            std::memcpy(buf, c.source.c_str(), c.source.size() + 1);
            EXPECT_EQ(ConvertTextInPlace(buf), buf);
            EXPECT_EQ(std::string(buf), c.result);
            for (size_t i = c.source.size() + 1; i < sizeof buf; ++i)
                ASSERT_EQ(buf[i], 'Z') << "written past the source at " << i;
            // A field just wide enough gives the same, and the shared
            // buffer keeps what the last conversion put there.
            const char* shared = ConvertText("shared");
            std::memset(buf, 'Z', sizeof buf);
            std::memcpy(buf, c.source.c_str(), c.source.size() + 1);
            EXPECT_EQ(ConvertFieldInPlace(buf, c.source.size() + 1), buf);
            EXPECT_EQ(std::string(buf), c.result);
            for (size_t i = c.source.size() + 1; i < sizeof buf; ++i)
                ASSERT_EQ(buf[i], 'Z') << "field written past the source at " << i;
            EXPECT_STREQ(shared, "shared");
        }
    }
    EXPECT_EQ(ConvertTextInPlace(nullptr), nullptr);
    EXPECT_EQ(ConvertFieldInPlace(nullptr, 8), nullptr);
}

// Names as the security table holds them (17-byte fields followed by the
// record's other bytes) convert to what the general in-place conversion
// gives (a text that would grow is cut): plain double-byte names, mixed ones, the ones that need the
// character-wise path, a full field, after a conversion that set up the
// short path and before.
TEST_F(TextConvert, NameFieldsConvertAsWholeTexts)
{
    const std::string names[] = {"平安银行", "浦发银行", "深证成指", "*ST中天", "N中石", "XD万科A", "ST东方",
                                 "国债0101", "上证180ETF", "ab", "A", "\x80" "中", "中\x80", "ぁ银行",
                                 "一二三四五六七八", "中国石油天然气股", "银行a", "\xFF\xFE", "a\xA1"};
    for (int round = 0; round < 2; ++round) {
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            char record[64];
            std::memset(record, '\xB0', sizeof record); // the record's next fields
            std::memcpy(record, name.c_str(), name.size() + 1);
            std::string whole = name; // converted in place by the general path
            ConvertTextInPlace(whole.data());
            EXPECT_EQ(ConvertFieldInPlace(record, 17), record);
            EXPECT_EQ(std::string(record), std::string(whole.c_str()));
            for (size_t i = name.size() + 1; i < sizeof record; ++i)
                ASSERT_EQ(record[i], '\xB0') << "written past the name at " << i;
        }
        ConvertText("平安银行"); // the short path is set up by now
    }
}

// Fields of a name's width and wider, the text ending before the sixteenth
// byte, at it, after it or not within the field: each converts as its text
// up to the field's last byte does.
TEST_F(TextConvert, FieldsOfAnyWidthConvertAsTheirTexts)
{
    const std::string names[] = {"", "ab", "ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOPQRS",
                                 "中国石油天然气股", "中国石油天然气股份有限", "abcdefghijklmnop中国", "一二三四五六七八九十甲乙丙丁戊己",
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"};
    for (size_t width : {17u, 19u, 21u, 33u}) { // cut between characters
        for (const std::string& name : names) {
            SCOPED_TRACE(::testing::Message() << width << " [" << name << "]");
            char record[64];
            std::memset(record, '\xB0', sizeof record); // the record's next fields
            std::memcpy(record, name.c_str(), std::min(name.size() + 1, width));
            std::string text = name.substr(0, std::min(name.size(), width - 1));
            ConvertTextInPlace(text.data());
            EXPECT_EQ(ConvertFieldInPlace(record, width), record);
            EXPECT_EQ(std::string(record), std::string(text.c_str()));
            for (size_t i = width; i < sizeof record; ++i)
                ASSERT_EQ(record[i], '\xB0') << "written past the field at " << i;
        }
        ConvertText("平安银行");
    }
}

// A field whose text is not terminated within it is taken as its first
// width - 1 bytes; nothing past the field is read or written.
TEST_F(TextConvert, FieldNotTerminatedWithinItsWidth)
{
    struct FieldCase {
        const char* name;
        std::string source;
        size_t width;
        std::string result;
    };
    const FieldCase cases[] = {
        {"ascii", "abcdefgh", 8, "abcdefg"},
        {"chinese", "繁体版", 5, "\xC1\x63\xC5\xE9"},
        {"lead byte cut off", "a繁体", 5, "a\xC1\x63?"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        char buf[16];
        std::memset(buf, 'Z', sizeof buf);
        std::memcpy(buf, c.source.data(), c.width);
        EXPECT_EQ(std::string(ConvertFieldInPlace(buf, c.width)), c.result);
        for (size_t i = c.width; i < sizeof buf; ++i)
            ASSERT_EQ(buf[i], 'Z') << "written past the field at " << i;
    }
}

TEST_F(TextConvert, InPlaceTooLongBecomesEmpty)
{
    std::string text(kConvertMaxSource + 1, 'a');
    EXPECT_STREQ(ConvertTextInPlace(text.data()), "");
    std::string fits(kConvertMaxSource, 'a');
    EXPECT_EQ(std::string(ConvertTextInPlace(fits.data())), std::string(kConvertMaxSource, 'a'));
}

// Long texts go through a block path; mixes of every kind of piece at every
// offset must give what the pieces give one by one.
TEST_F(TextConvert, LongMixedTextsAgreeWithThePiecesConvertedAlone)
{
    struct Piece
    {
        std::string gbk;
        std::string big5;
    };
    const Piece pieces[] = {
        {"a", "a"},
        {"Price 12.50 ", "Price 12.50 "},
        {"\\", "\\"},
        {"中", "\xA4\xA4"},
        {"体", "\xC5\xE9"},
        {"功", "\xA5\x5C"},
        {"丢", "\xA5\xE1"},
        {"上证指数", "\xA4\x57\xC3\xD2\xAB\xFC\xBC\xC6"},
        {"\x80", "\xA3\xE1"},
        {"ぁ", "?"},
        {"\x81" "0", "?0"},
    };
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        std::string source;
        std::string expected;
        const size_t length = random() % 3000;
        while (source.size() < length) {
            // Mostly well-formed text, now and then a piece that changes width.
            const size_t i = random() % 100 < 90 ? random() % 8 : 8 + random() % 3;
            source += pieces[i].gbk;
            expected += pieces[i].big5;
        }
        SCOPED_TRACE(round);
        ASSERT_EQ(std::string(ConvertText(source.c_str())), expected);
        std::string inPlace = source;
        ConvertTextInPlace(inPlace.data());
        const std::string cut = inPlace.c_str();
        ASSERT_LE(cut.size(), source.size());
        ASSERT_EQ(expected.compare(0, cut.size(), cut), 0);
        if (expected.size() <= source.size()) {
            ASSERT_EQ(cut, expected);
        }
    }
}

// The conversion of one character the slow way: GBK to UTF-16, the
// traditional form, then Big5; "?" where any step fails.
std::string ReferenceBig5(const unsigned char* code, int n)
{
    char16_t u = 0;
    if (MultiByteToWideChar(CP_GBK, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(code), n, &u, 1) != 1)
        return "?";
    const char16_t t = plat::ToTraditional(u);
    char out[2];
    BOOL usedDefault = FALSE;
    const int len = WideCharToMultiByte(CP_BIG5, 0, &t, 1, out, 2, "?", &usedDefault);
    if (len < 1 || usedDefault)
        return "?";
    return std::string(out, static_cast<size_t>(len));
}

// Every GBK double-byte character converts as the per-character path gives
// it: alone (a short text), and packed 100 to a run behind one ASCII
// byte, so that each code also sits at odd offsets of the 64-byte blocks.
TEST_F(TextConvert, EveryDoubleByteCharacterAgreesWithTheCharacterPath)
{
    std::string run;
    std::string runExpected;
    int checked = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            const unsigned char code[3] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail), 0};
            const std::string expected = ReferenceBig5(code, 2);
            const char* source = reinterpret_cast<const char*>(code);
            ASSERT_EQ(std::string(ConvertText(source)), expected) << std::hex << lead << ' ' << trail;
            ++checked;
            if (run.empty()) {
                run = "x";
                runExpected = "x";
            }
            run.append(source, 2);
            runExpected += expected;
            if (run.size() >= 201) {
                ASSERT_EQ(std::string(ConvertText(run.c_str())), runExpected) << std::hex << lead << ' ' << trail;
                run.clear();
            }
        }
    }
    if (!run.empty()) {
        EXPECT_EQ(std::string(ConvertText(run.c_str())), runExpected);
    }
    EXPECT_EQ(checked, 126 * 190);
}

// A whole text the slow way, character by character as the conversion
// reads it: a lead byte pairs with a trail (0x40..0xFE but 0x7F), any other
// byte stands alone.
std::string ReferenceText(const std::string& gbk)
{
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(gbk.data());
    for (size_t i = 0; i < gbk.size();) {
        const unsigned b = s[i];
        const bool pair = b >= 0x81 && b <= 0xFE && i + 1 < gbk.size() && s[i + 1] >= 0x40 && s[i + 1] != 0x7F &&
                          s[i + 1] != 0xFF;
        if (pair) {
            out += ReferenceBig5(s + i, 2);
            i += 2;
        } else if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else {
            out += plat::IsLeadByte(CP_GBK, static_cast<unsigned char>(b)) ? "?" : ReferenceBig5(s + i, 1);
            ++i;
        }
    }
    return out;
}

// Long texts are converted 64 bytes at a time in batches of 2 KB; a
// character may straddle any of those edges, and a piece that changes width
// or breaks a character may sit just before, on or after one.
TEST_F(TextConvert, CharactersAcrossBlockAndBatchEdgesAgreeWithTheCharacterPath)
{
    const char* odd[] = {"", "\x80", "ぁ", "\x81" "0", "\x81\x7F", "\xFF", "a", "\x81"};
    int checked = 0;
    for (size_t edge : {64u, 128u, 2048u, 4096u}) {
        for (size_t lead = 0; lead < 2; ++lead) {
            for (size_t before = edge - 3; before <= edge + 2; ++before) {
                for (const char* piece : odd) {
                    for (size_t after : {0u, 1u, 63u, 200u}) {
                        // "体" to the odd piece (the prefix 'x' shifts the
                        // characters by one byte), and "中" after it.
                        std::string source(lead, 'x');
                        while (source.size() + 2 <= before)
                            source += "体";
                        if (source.size() < before)
                            source += "b";
                        source += piece;
                        for (size_t i = 0; i < after; i += 2)
                            source += "中";
                        if (after == 1)
                            source += "\xB0"; // a lead byte ends the text
                        const std::string expected = ReferenceText(source);
                        SCOPED_TRACE(testing::Message() << edge << ' ' << lead << ' ' << before << ' ' << after);
                        ASSERT_EQ(std::string(ConvertText(source.c_str())), expected);
                        std::string inPlace = source;
                        ConvertTextInPlace(inPlace.data());
                        if (expected.size() <= source.size()) {
                            ASSERT_EQ(std::string(inPlace.c_str()), expected);
                        } else {
                            ASSERT_EQ(expected.compare(0, std::strlen(inPlace.c_str()), inPlace.c_str()), 0);
                        }
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_EQ(checked, 4 * 2 * 6 * 8 * 4);
    // A text of whole blocks whose last byte is a lead.
    for (size_t length : {64u, 128u, 2048u, 2112u}) {
        std::string source(1, 'y');
        while (source.size() + 2 < length)
            source += "中";
        source.resize(length - 1, 'z');
        source += "\xB0";
        ASSERT_EQ(std::string(ConvertText(source.c_str())), ReferenceText(source)) << length;
    }
}

// Short texts (a grid cell's) take a path of their own that reads a block
// from where the text starts: every length up to 63 and past it, ending
// anywhere before a page's end (so the block would cross into the next
// page, which is made unreadable here), with the odd pieces at its end.
TEST_F(TextConvert, ShortTextsAtEveryLengthAndPageEdgeAgreeWithTheCharacterPath)
{
    const long page = sysconf(_SC_PAGESIZE);
    char* area = static_cast<char*>(mmap(nullptr, size_t(page) * 2, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mprotect(area + page, size_t(page), PROT_NONE), 0);
    char* const pageEnd = area + page;
    const char* ends[] = {"", "\xB0", "\x80", "\xFF", "ぁ", "a", "\x81" "0"};
    int checked = 0;
    for (size_t length = 1; length <= 66; ++length) {
        for (const char* end : ends) {
            std::string source(length % 2, 'x');
            while (source.size() + 2 + std::strlen(end) <= length)
                source += (source.size() / 2) % 3 ? "体" : "中";
            while (source.size() + std::strlen(end) < length)
                source += '7';
            source += end;
            const std::string expected = ReferenceText(source);
            for (size_t room : {source.size() + 1, source.size() + 2, source.size() + 40, size_t(200)}) {
                SCOPED_TRACE(testing::Message() << length << ' ' << room << ' ' << source.size());
                char* at = pageEnd - room;
                std::memcpy(at, source.c_str(), source.size() + 1);
                ASSERT_EQ(std::string(ConvertText(at)), expected);
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 66 * 7 * 4);
    munmap(area, size_t(page) * 2);
}

} // namespace
