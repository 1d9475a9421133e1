// The suite's narrow literals are GBK bytes at run time; every later text
// routine relies on it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ExecCharset, ChineseNarrowLiteralHoldsGbkBytes)
{
    const char* text = "繁体";
    const unsigned char expected[] = {0xB7, 0xB1, 0xCC, 0xE5};
    ASSERT_EQ(std::strlen(text), sizeof expected);
    EXPECT_EQ(0, std::memcmp(text, expected, sizeof expected));
}

TEST(ExecCharset, FullWidthPunctuationIsTwoGbkBytes)
{
    // "，" (U+FF0C) is A3 AC in GBK; "！" is A3 A1.
    const std::string s = "，！";
    EXPECT_EQ(s, std::string("\xA3\xAC\xA3\xA1"));
}

TEST(ExecCharset, Utf16LiteralsStayUtf16)
{
    const char16_t* u = u"繁體";
    EXPECT_EQ(u[0], 0x7E41);
    EXPECT_EQ(u[1], 0x9AD4);
}
