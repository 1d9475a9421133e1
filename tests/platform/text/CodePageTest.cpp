/*
 * Checks conversion between the double-byte code pages, UTF-8 and UTF-16, and the character
 * stepping that depends on it. Literal byte tables fix the expected results, first for valid text
 * in both directions and then for broken input. The Windows-shaped calls are tested for size
 * queries, short buffers and default characters. The last test computes its inputs from the
 * double-byte range of GBK and Big5, which finds gaps that single samples miss.
 */
#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One text in both forms. The bytes are read up to their terminator, so a row cannot hold a zero
// byte. Both directions must match exactly, so a character with several codes has to be listed
// with the one the encoder chooses.
struct RoundTrip
{
    UINT cp;
    const char* bytes;
    const char16_t* text;
};

// Reference bytes of the published code page tables.
const RoundTrip kRoundTrips[] = {
    {CP_GBK, "abc 123", u"abc 123"},
    {CP_GBK, "\xD6\xD0\xCE\xC4", u"中文"},
    {CP_GBK, "\x80", u"€"},
    {CP_GBK, "\xB7\xB1\xCC\xE5\x21", u"繁体!"},
    {CP_GBK, "\x81\x47", u"丟"}, // a trail byte that is a letter
    {CP_BIG5, "\xA4\xA4\xA4\xE5", u"中文"},
    {CP_BIG5, "\xB3\x5C\xA5\x5C", u"許功"}, // trail bytes that are '\'
    {CP_BIG5, "\xA3\xE1", u"€"},
    {CP_BIG5, "\xC1\x63\xC5\xE9", u"繁體"},
    {CP_ACP, "\xA4\xA4", u"中"},
    {CP_UTF8, "\xE4\xB8\xAD\xE6\x96\x87", u"中文"},
    {CP_UTF8, "\xF0\x9F\x98\x80", u"\U0001F600"},
};

TEST(CodePage, DecodesAndEncodesReferenceBytes)
{
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(std::string("cp ") + std::to_string(c.cp) + " " + c.bytes);
        const QString text = QString::fromUtf16(c.text);
        // The CP_ACP row expects 中 for A4 A4, just as Big5 decodes it, so the default page has to
        // act as Big5 here.
        EXPECT_EQ(plat::DecodeText(c.cp, c.bytes), text);
        EXPECT_EQ(plat::EncodeText(c.cp, text), std::string(c.bytes));
    }
}

TEST(CodePage, RecodesBetweenPages)
{
    // D6 D0 CE C4 in GBK and A4 A4 A4 E5 in Big5 are both 中文; the ASCII tail keeps its bytes.
    EXPECT_EQ(plat::Recode(CP_GBK, CP_BIG5, "\xD6\xD0\xCE\xC4 ok"), "\xA4\xA4\xA4\xE5 ok");
    EXPECT_EQ(plat::Recode(CP_BIG5, CP_UTF8, "\xB3\x5C"), "\xE8\xA8\xB1");
    // "ぁ" exists in GBK but not in Big5.
    EXPECT_EQ(plat::Recode(CP_GBK, CP_BIG5, "a\xA4\xA1" "b"), "a?b");
    EXPECT_EQ(plat::Recode(CP_GBK, CP_BIG5, ""), "");
}

// Tested in one direction only, since a replacement no longer tells which bytes it stood for.
struct BadInput
{
    UINT cp;
    std::string bytes;
    const char16_t* decoded;
};

TEST(CodePage, InvalidBytesBecomeReplacementsNotCrashes)
{
    // A bad lead byte uses up only itself: 81 30 78 gives '?', '0', 'x', so the digit survives.
    // The double-byte pages replace with '?', UTF-8 with U+FFFD. The three bytes of an encoded
    // surrogate give one replacement, while C0 AF gives two.
    const BadInput cases[] = {
        {CP_GBK, "\xFF", u"?"},
        {CP_GBK, "a\x81", u"a?"},          // lead byte cut off at the end
        {CP_GBK, "\x81\x30x", u"?0x"}, // lead byte before a byte that is no trail
        {CP_BIG5, "\xA4\x30z", u"?0z"},
        {CP_UTF8, "\xC3", u"\uFFFD"},
        {CP_UTF8, "\xED\xA0\x80", u"\uFFFD"}, // an encoded surrogate
        {CP_UTF8, "\xC0\xAF!", u"\uFFFD\uFFFD!"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(plat::DecodeText(c.cp, c.bytes.data(), static_cast<int>(c.bytes.size())), QString::fromUtf16(c.decoded));
        char16_t out[8];
        // Eight units are more than any row needs, so the 0 comes from the strict flag and not
        // from a lack of room.
        EXPECT_EQ(MultiByteToWideChar(c.cp, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()), out, 8), 0);
    }
    EXPECT_EQ(plat::DecodeText(CP_GBK, nullptr), QString());
    // An unknown page gives 0 even for a size query on plain ASCII.
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", 1, nullptr, 0), 0);
}

TEST(CodePage, WindowsSizeQueriesAndShortBuffers)
{
    // -1 counts the terminator; dstLen 0 asks for the size.
    EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, "\xD6\xD0\xCE\xC4", -1, nullptr, 0), 3);
    // An explicit length counts no terminator: four bytes are two characters, against three units
    // with -1.
    EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, "\xD6\xD0\xCE\xC4", 4, nullptr, 0), 2);
    // Filled with non-zero units, so the terminator that ends the comparison below must have been
    // written by the call.
    char16_t wide[3] = {u'x', u'x', u'x'};
    // Two units would hold the characters but not the terminator; the call reports 0 instead of
    // the length of a cut text.
    EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, "\xD6\xD0\xCE\xC4", -1, wide, 2), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_GBK, 0, "\xD6\xD0\xCE\xC4", -1, wide, 3), 3);
    EXPECT_EQ(std::u16string(wide), u"中文");

    // Two characters of two bytes each and the terminator make 5.
    EXPECT_EQ(WideCharToMultiByte(CP_BIG5, 0, u"中文", -1, nullptr, 0, nullptr, nullptr), 5);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"中", 1, nullptr, 0, nullptr, nullptr), 3);
    char narrow[5];
    EXPECT_EQ(WideCharToMultiByte(CP_BIG5, 0, u"中文", -1, narrow, 4, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_BIG5, 0, u"中文", -1, narrow, 5, nullptr, nullptr), 5);
    EXPECT_STREQ(narrow, "\xA4\xA4\xA4\xE5");
}

TEST(CodePage, UnmappableCharactersUseTheDefaultCharacter)
{
    char out[8] = {};
    BOOL usedDefault = FALSE;
    // Big5 has no ぁ, so two units become 'a' and one default byte, '?' when the caller names none.
    EXPECT_EQ(WideCharToMultiByte(CP_BIG5, 0, u"aぁ", 2, out, 8, nullptr, &usedDefault), 2);
    EXPECT_EQ(std::string(out, 2), "a?");
    EXPECT_TRUE(usedDefault);

    usedDefault = FALSE;
    // The emoji is a surrogate pair, two UTF-16 units but one character, so a single '*' comes out
    // and the result is 1.
    EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, u"\U0001F600", 2, out, 8, "*", &usedDefault), 1);
    EXPECT_EQ(out[0], '*');
    EXPECT_TRUE(usedDefault);

    // usedDefault is still TRUE from the call above, so finding FALSE afterwards shows that the
    // call clears the flag as well as setting it.
    EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, u"中", 1, out, 8, nullptr, &usedDefault), 2);
    EXPECT_FALSE(usedDefault);
    // A lone surrogate in UTF-8 becomes U+FFFD.
    const char16_t lone[] = {0xD800, u'a'};
    // Three bytes for U+FFFD and one for 'a' make 4.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 2, out, 8, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(out, 4), "\xEF\xBF\xBD" "a");
}

TEST(CodePage, LeadBytes)
{
    for (int b = 0; b < 256; ++b) {
        // Both pages share the lead range 81 to FE. 0x80 lies outside it: in GBK that byte is a
        // whole character, the € of the table above.
        const bool dbcs = b >= 0x81 && b <= 0xFE;
        EXPECT_EQ(plat::IsLeadByte(CP_GBK, static_cast<unsigned char>(b)), dbcs) << b;
        EXPECT_EQ(plat::IsLeadByte(CP_BIG5, static_cast<unsigned char>(b)), dbcs) << b;
        EXPECT_FALSE(plat::IsLeadByte(CP_UTF8, static_cast<unsigned char>(b)));
    }
}

// Splits zero-terminated text into its characters with CharNext.
std::vector<std::string> Characters(UINT cp, const char* text)
{
    std::vector<std::string> out;
    // The loop ends on the terminator alone, so it relies on CharNext moving forward at least one
    // byte and not past the end.
    for (const char* p = text; *p;) {
        const char* next = plat::CharNext(cp, p);
        out.emplace_back(p, next);
        p = next;
    }
    return out;
}

TEST(CodePage, CharNextStepsOverTrailBytes)
{
    using V = std::vector<std::string>;
    // Big5 "許" and "功" end in '\'; a byte scan would split them.
    EXPECT_EQ(Characters(CP_BIG5, "C:\\\xB3\x5C\\\xA5\x5C"), (V{"C", ":", "\\", "\xB3\x5C", "\\", "\xA5\x5C"}));
    // GBK "丟" ends in 'G'.
    EXPECT_EQ(Characters(CP_GBK, "\x81\x47G"), (V{"\x81\x47", "G"}));
    // A lead byte before the terminator is one character; no step past the end.
    EXPECT_EQ(Characters(CP_GBK, "a\x81"), (V{"a", "\x81"}));
    EXPECT_EQ(Characters(CP_UTF8, "a\xE4\xB8\xAD"), (V{"a", "\xE4\xB8\xAD"}));
    // Kept in a variable because the check compares addresses, and two equal literals need not
    // share one. CharNext stays at the terminator, so a loop has to test for the end itself.
    const char* end = "";
    EXPECT_EQ(plat::CharNext(CP_GBK, end), end);

    EXPECT_EQ(plat::CharBytes(CP_BIG5, "\xB3\x5C", 2), 2);
    // The last argument is the number of bytes left: a lead byte with nothing after it counts as
    // one byte, and no bytes count as zero.
    EXPECT_EQ(plat::CharBytes(CP_BIG5, "\xB3\x5C", 1), 1);
    EXPECT_EQ(plat::CharBytes(CP_GBK, "a", 0), 0);
}

TEST(TraditionalMap, MapsCharactersOneToOne)
{
    ASSERT_TRUE(plat::TraditionalMapLoaded());
    // A one-to-one map has to settle on one form where several exist: 发 gives 發, though 髮 is
    // another. Characters that are already traditional, the same in both scripts, or not Chinese
    // come back unchanged.
    const std::pair<char16_t, char16_t> cases[] = {
        {u'体', u'體'}, {u'暂', u'暫'}, {u'们', u'們'}, {u'发', u'發'},
        {u'为', u'為'}, {u'中', u'中'}, {u'體', u'體'}, {u'A', u'A'}, {u'ぁ', u'ぁ'},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(plat::ToTraditional(from), to) << static_cast<int>(from);
}

// Every double-byte code either decodes to a character that encodes back to
// a code of that same character, or is refused under MB_ERR_INVALID_CHARS.
TEST(CodePage, EveryDoubleByteCodeRoundTrips)
{
    for (UINT cp : {CP_GBK, CP_BIG5}) {
        int decoded = 0;
        int sameBytes = 0;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            // 126 lead bytes times 191 trail bytes make 24,066 candidates for each page; those
            // without a character are skipped below.
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char code[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                char16_t u = 0;
                // A refused code is no failure by itself. The totals after the loops catch a
                // decoder that refuses too many.
                if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, code, 2, &u, 1) != 1)
                    continue;
                ++decoded;
                char back[2] = {};
                BOOL usedDefault = FALSE;
                ASSERT_EQ(WideCharToMultiByte(cp, 0, &u, 1, back, 2, nullptr, &usedDefault), 2) << cp << " " << lead << " " << trail;
                ASSERT_FALSE(usedDefault);
                char16_t again = 0;
                ASSERT_EQ(MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, back, 2, &again, 1), 1);
                EXPECT_EQ(again, u);
                // Some characters have two codes in a page and the encoder can return only one of
                // them. The character must survive each time, but the bytes may differ for fewer
                // than 100 codes.
                sameBytes += back[0] == code[0] && back[1] == code[1];
            }
        }
        // GBK holds 21,886 characters, Big5 over 13,000.
        EXPECT_GT(decoded, cp == CP_GBK ? 21000 : 13000) << cp;
        EXPECT_GT(sameBytes, decoded - 100) << cp;
    }
}

} // namespace
