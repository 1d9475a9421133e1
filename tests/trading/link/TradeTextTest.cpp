/*
 * Checks the text helpers that sit between GBK storage and Big5 display, along with input checks,
 * code classes, delimited fields and a log with a size cap. Most of it compares inputs with
 * expected results. The file tests write into a temporary folder and look at the raw content or
 * size as well as at what the helpers return.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text/CodePage.h"
#include "tests/support/TempFolder.h"
#include "trading/link/TradeText.h"

TEST(TradeText, Big5BackToGbk)
{
    // Traditional Big5 of u"證券帳戶" comes back as simplified GBK "证券帐户".
    const std::string big5 = plat::EncodeText(CP_BIG5, QString::fromUtf16(u"證券交易"));
    ASSERT_FALSE(big5.empty());
    EXPECT_STREQ(ConvertToGbkText(big5.c_str()), "证券交易");
    EXPECT_STREQ(ConvertToGbkText("ABC 123"), "ABC 123");
    // Display conversion and back.
    std::string shown = ConvertToBig5Text("证券");
    EXPECT_STREQ(ConvertToGbkText(shown.c_str()), "证券");
    // Length limits.
    const std::string longest(kTradeTextMaxSource, 'a');
    // Text of exactly the limit passes whole; one character more gives an empty string, not a cut
    // one, and so does null.
    EXPECT_EQ(std::strlen(ConvertToGbkText(longest.c_str())), size_t(kTradeTextMaxSource));
    const std::string tooLong(kTradeTextMaxSource + 1, 'a');
    EXPECT_STREQ(ConvertToGbkText(tooLong.c_str()), "");
    EXPECT_STREQ(ConvertToGbkText(nullptr), "");
}

TEST(TradeText, SettingsAreStoredInGbkAndReadForDisplay)
{
    qortest::TempFolder dir;
    const std::string file = (dir.path() / "t.ini").string();
    WriteIniString("OTHER", "NAME", ConvertToBig5Text("营业部"), file.c_str());
    const std::string raw = dir.read("t.ini");
    // The display text was converted on the way in, so the file holds the GBK spelling; reading
    // converts it back, and a default value is converted too.
    EXPECT_NE(raw.find("营业部"), std::string::npos);
    char out[64];
    ReadIniString("OTHER", "NAME", "", out, sizeof(out), file.c_str());
    EXPECT_EQ(std::string(out), std::string(ConvertToBig5Text("营业部")));
    ReadIniString("OTHER", "MISSING", "默认", out, sizeof(out), file.c_str());
    EXPECT_EQ(std::string(out), std::string(ConvertToBig5Text("默认")));
}

TEST(TradeText, InputKinds)
{
    // Kind 4 takes one dot and kind 7 three. Kind 9 takes one dot and one minus, and the minus
    // need not come first, as in 12-.5. Kinds 0, 10 and -1 let the text through.
    struct Case {
        const char* text;
        int kind;
        int ok;
    } cases[] = {
        {"12.5", 4, 1}, {"1.2.5", 4, 0}, {"192.168.1.10", 7, 1}, {"1.2.3.4.5", 7, 0},
        {"-12.5", 9, 1}, {"12-.5", 9, 1}, {"--1", 9, 0}, {"1..2", 9, 0},
        {"abcXYZ", 2, 1}, {"ab1", 2, 0}, {"ab1", 3, 1}, {"a@b.c", 6, 1}, {"a b", 6, 0},
        {"***", 8, 1}, {"*a", 8, 0}, {"123", 1, 1}, {"12a", 5, 0}, {"中", 1, 0},
        {"anything", 0, 1}, {"anything", 10, 1}, {"anything", -1, 1}, {"", 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidateInputText(c.text, c.kind), c.ok) << c.text << " kind " << c.kind;
}

TEST(TradeText, PriceLimitKindsAndMarkets)
{
    // The same code can belong to different kinds by market: 600001 is 9 in market 0 and 10 in
    // market 1. Neighbours such as 998999 and 999000 pin where a range ends.
    struct Case {
        short market;
        const char* code;
        short kind;
    } cases[] = {
        {0, "000001", 0}, {0, "030001", 1}, {0, "080001", 1}, {0, "100001", 2}, {0, "110001", 3}, {0, "120001", 4},
        {0, "130001", 5}, {0, "160001", 19}, {0, "170001", 6}, {0, "190001", 9}, {0, "200001", 7}, {0, "300001", 8},
        {0, "390001", 9}, {0, "400001", 20}, {0, "420001", 20}, {0, "580001", 11}, {0, "600001", 9},
        {1, "000031", 12}, {1, "000030", 18}, {1, "120001", 13}, {1, "110001", 14}, {1, "200001", 15},
        {1, "500001", 16}, {1, "600001", 10}, {1, "700001", 11}, {1, "750001", 12}, {1, "770001", 12},
        {1, "730001", 18}, {1, "998999", 17}, {1, "999000", 18}, {1, "", 18}, {7, "000001", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPriceLimitKindOfCode(c.market, c.code), c.kind) << c.market << " " << c.code;
    // std::pair is spelled out once because the bare braces after it give the compiler no type to
    // deduce.
    for (auto [type, cur] : {std::pair{2, 2}, {14, 2}, {3, 1}, {13, 1}, {0, 0}, {1, 0}, {12, 0}})
        EXPECT_EQ(GetCurrencyOfMarketType(type), cur) << type;
    for (auto [type, sh] : {std::pair{1, 1}, {3, 1}, {5, 1}, {13, 1}, {0, 0}, {2, 0}, {17, 0}})
        EXPECT_EQ(IsShanghaiMarketType(type), sh) << type;
}

TEST(TradeText, DelimitedFields)
{
    char out[32];
    GetCharDelimitedField("one|two|three", out, sizeof(out), 2, '|');
    EXPECT_STREQ(out, "two");
    GetCharDelimitedField("one|two|three", out, sizeof(out), 3, '|');
    EXPECT_STREQ(out, "three");
    GetCharDelimitedField("one|two|three", out, sizeof(out), 4, '|');
    EXPECT_STREQ(out, "");
    // Size 3 counts the terminator, so two letters fit; size 1 below leaves room for the
    // terminator alone.
    GetCharDelimitedField("one|two|three", out, 3, 3, '|');
    EXPECT_STREQ(out, "th");
    out[0] = 'x';
    GetCharDelimitedField("one|two", out, 1, 1, '|');
    EXPECT_STREQ(out, "");
    // A GBK trail byte 0x7C is no separator: "丨" is 0xD8 0x7C.
    GetCharDelimitedField("\xD8\x7C|b", out, sizeof(out), 2, '|');
    EXPECT_STREQ(out, "b");
}

TEST(TradeText, CappedLogAppends)
{
    qortest::TempFolder dir;
    const std::string path = (dir.path() / "log.txt").string();
    dir.write("log.txt", std::string(0xA00000, 'x'));
    EXPECT_EQ(AppendTextFileCapped(path, "line"), 1);
    const auto size = std::filesystem::file_size(dir.path() / "log.txt");
    // The file is exactly at the cap of 0xA00000 bytes and still takes a line: 4 characters and a
    // line break of 2. Now over the cap, it refuses the next.
    EXPECT_EQ(size, 0xA00000u + 6);
    EXPECT_EQ(AppendTextFileCapped(path, "more"), 0);
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "log.txt"), size);
    EXPECT_EQ(AppendTextFileCapped((dir.path() / "no" / "x.txt").string(), "a"), 1);
}
