// The enciphered text files, file names from the settings, the access code
// of the hidden modes and the links of the broker's settings, checked
// against fixtures enciphered by Python's Blowfish (ECB; our blocks are two
// little-endian words, so each 4-byte group is reversed around it).
#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "tests/trading/shell/DesktopOpenersFake.h"
#include "platform/fs/File.h"
#include "platform/ini/Profile.h"
#include "tests/support/TempFolder.h"
#include "trading/account/AccountText.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/LinkSettings.h"

namespace {

// Turns each pair of hex digits into one byte, so "3ab2" gives 0x3A 0xB2. An odd last digit is
// dropped, because the loop needs a full pair. A pair that does not start with a hex digit makes
// stoul throw.
std::string FromHexText(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// "风险提示ABCDE": the first 8 bytes under "OLDROADSTILLRUN", the 5 after plain.
const std::string kThirteen = "风险提示ABCDE";
// Only the 16 hex digits pass through the conversion and give 8 bytes. The "ABCDE" is added
// afterwards as plain letters, which makes 13 bytes in all.
const std::string kThirteenStored = FromHexText("3ab2d06355ad8f0c") + "ABCDE";

class AccountTextFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = g_clientConfig;
        g_clientConfig.programFolder = folder.winPath();
        g_clientConfig.connectCfg = folder.winPath() + "connect.cfg";
        SetTextFileKey("");
    }
    void TearDown() override
    {
        g_clientConfig = saved;
        // A test's opener captures its local variables by reference, so it must be gone before the
        // next test could call it.
        shelltest::Openers().web = nullptr;
    }
    // Reads the file as it lies on disk, without deciphering, so that a test can compare the
    // stored bytes themselves.
    std::string Bytes(const std::string& winPath)
    {
        std::string s;
        plat::ReadWholeFile(winPath, s);
        return s;
    }
    qortest::TempFolder folder;
    ClientConfig saved;
};

TEST_F(AccountTextFiles, WholeBlocksAreEncipheredAndTheTailStaysPlain)
{
    // Guards the fixture against another character set: four characters of two bytes plus five
    // letters make 13. With three bytes for each character the text would have 17, and the stored
    // bytes could not match.
    ASSERT_EQ(kThirteen.size(), 13u);
    EXPECT_EQ(TextFileKey(), "OLDROADSTILLRUN");
    const std::string path = folder.winPath() + "协议.txt";
    ASSERT_TRUE(accounttext::WriteEncipheredText(path, TextFileKey(), kThirteen));
    EXPECT_EQ(Bytes(path), kThirteenStored);
    std::string back;
    ASSERT_EQ(accounttext::ReadEncipheredText(path, TextFileKey(), back), accounttext::TextRead::Ok);
    EXPECT_EQ(back, kThirteen);
    // A shorter text written back leaves nothing of the longer one.
    ASSERT_TRUE(accounttext::WriteEncipheredText(path, TextFileKey(), "短"));
    // Two bytes do not fill a block of eight, so nothing is enciphered and the disk holds the text
    // itself.
    EXPECT_EQ(Bytes(path), "短");
    ASSERT_EQ(accounttext::ReadEncipheredText(path, TextFileKey(), back), accounttext::TextRead::Ok);
    EXPECT_EQ(back, "短");
}

TEST_F(AccountTextFiles, MissingLargeAndZeroEndedFiles)
{
    std::string text;
    EXPECT_EQ(accounttext::ReadEncipheredText(folder.winPath() + "none.txt", TextFileKey(), text),
              accounttext::TextRead::Missing);
    // 10 MiB does not fit the buffer the texts were read through.
    const std::string big = folder.winPath() + "big.txt";
    ASSERT_TRUE(plat::WriteFileAtomic(big, std::string(accounttext::kTextBufferSize, 'x')));
    // The limit itself is already too large. One byte less, tried next, is the longest text that
    // can be read, and the size check proves that none of it is cut off.
    EXPECT_EQ(accounttext::ReadEncipheredText(big, TextFileKey(), text), accounttext::TextRead::TooLarge);
    ASSERT_TRUE(plat::WriteFileAtomic(big, std::string(accounttext::kTextBufferSize - 1, 'x')));
    EXPECT_EQ(accounttext::ReadEncipheredText(big, TextFileKey(), text), accounttext::TextRead::Ok);
    EXPECT_EQ(text.size(), accounttext::kTextBufferSize - 1);
    // Writing keeps the same limit as reading, so a text that could not be read back is refused at
    // once.
    EXPECT_FALSE(accounttext::WriteEncipheredText(big, TextFileKey(), std::string(accounttext::kTextBufferSize, 'y')));
    // The text ends at an earlier zero byte.
    const std::string zero = folder.winPath() + "zero.txt";
    // The length 7 is given because a string made from the literal alone would end at the zero
    // byte. All seven bytes are handed over for writing, yet reading gives back three.
    ASSERT_TRUE(accounttext::WriteEncipheredText(zero, TextFileKey(), std::string("abc\0def", 7)));
    EXPECT_EQ(accounttext::ReadEncipheredText(zero, TextFileKey(), text), accounttext::TextRead::Ok);
    EXPECT_EQ(text, "abc");
}

TEST_F(AccountTextFiles, TheTextKeyIsASettingBesideTheOrderLogKey)
{
    WritePrivateProfileStringA("OTHER", "TEXTKEY", "ANOTHERKEYTEXT1", g_clientConfig.connectCfg.c_str());
    // Writing the entry changes only the file; the key in use changes when the settings are loaded
    // again. The order log key has to stay as it was, since the two are separate entries.
    LoadLinkSecuritySettings(g_clientConfig.connectCfg.c_str());
    EXPECT_EQ(TextFileKey(), "ANOTHERKEYTEXT1");
    EXPECT_EQ(OrderLogKey(), "WeGoNorthWhenRiversRun");
    // A null value deletes the entry, so the next load finds none and the built-in key must return
    // instead of the one loaded before.
    WritePrivateProfileStringA("OTHER", "TEXTKEY", nullptr, g_clientConfig.connectCfg.c_str());
    LoadLinkSecuritySettings(g_clientConfig.connectCfg.c_str());
    EXPECT_EQ(TextFileKey(), "OLDROADSTILLRUN");
}

TEST_F(AccountTextFiles, LongTextsSurviveTheDisplayConversion)
{
    std::string text;
    for (int i = 0; i < 6000; ++i)
        text += "风险";
    // 6000 rounds of two characters give 12000 characters, or 24000 bytes in GBK. The display form
    // shows traditional characters, and the way back must restore the very same simplified bytes,
    // so neither direction may cut a long text.
    const QString shown = accounttext::LongDisplayText(text);
    EXPECT_EQ(shown.size(), 12000);
    EXPECT_EQ(shown.left(2), QString::fromUtf16(u"風險"));
    EXPECT_EQ(accounttext::LongGbkText(shown), text);
}

// A plain name has no slash of either kind, no drive colon, is not empty and is not the parent
// folder.
TEST(AccountText, FileNamesThatCouldLeaveTheFolderAreRefused)
{
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"风险揭示书", true}, {"agreement 1", true}, {"\x81\x5c" "x", true}, // a trail byte 0x5C is no separator
        {"..\\x", false},     {"../x", false},       {"a/b", false},          {"a\\b", false},
        {"c:x", false},       {"", false},           {"..", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accounttext::IsPlainFileName(c.name), c.plain) << c.name;
}

TEST_F(AccountTextFiles, TheAccessCodeRestartsOnAMismatch)
{
    // After a mismatch the matching starts again from nothing, and the wrong character does not
    // count as a new start. In "ggaib" the second g breaks the match and is used up, so "aib"
    // finds no beginning and nothing opens. In "gaxgaib" the x breaks it, and the full code that
    // follows opens once. A full match starts over too, hence 2 for "xgaibgaib". Case matters.
    const struct {
        const char* code; // connect.cfg ACCESSCODE, null: none
        const char* typed;
        int opened;
    } cases[] = {
        {nullptr, "gaib", 1}, {nullptr, "ggaib", 0}, {nullptr, "gaiB", 0}, {nullptr, "xgaibgaib", 2},
        {nullptr, "gaxgaib", 1}, {"code", "gaib", 0}, {"code", "xcode", 1},
    };
    for (const auto& c : cases) {
        // Null removes the entry and so brings the built-in code back into force. No settings are
        // loaded between the cases, so the matcher has to look the code up itself.
        WritePrivateProfileStringA("OTHER", "ACCESSCODE", c.code, g_clientConfig.connectCfg.c_str());
        int position = 0;
        int opened = 0;
        // A new matcher is made for each character. The progress lives in position, which
        // therefore has to outlast the matchers and start at 0 for each case.
        for (const char* p = c.typed; *p; ++p)
            opened += accounttext::AccessCodeMatcher(position).Feed(*p) ? 1 : 0;
        EXPECT_EQ(opened, c.opened) << c.typed;
    }
}

TEST_F(AccountTextFiles, OnlyWebAddressesOfTheSettingsAreOpened)
{
    std::vector<std::string> opened;
    // Records the address instead of starting a browser, and reports success so that the result of
    // OpenSettingsLink depends on its own check.
    shelltest::Openers().web = [&](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    const struct {
        const char* link;
        bool open;
    } cases[] = {
        {"http://127.0.0.1/agreement.htm", true}, {" HTTPS://broker.example/a ", true}, {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false}, {"C:\\Windows\\notepad.exe", false}, {"javascript:alert(1)", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accounttext::OpenSettingsLink(c.link), c.open) << c.link;
    // The refused links must not have reached the opener at all. The accepted ones arrive without
    // the surrounding blanks but with their capitals kept, although the scheme is matched in
    // either case.
    EXPECT_EQ(opened, (std::vector<std::string> {"http://127.0.0.1/agreement.htm", "HTTPS://broker.example/a"}));
}

TEST(AccountText, MarketTypeNames)
{
    EXPECT_STREQ(accounttext::MarketTypeName(0), "深圳Ａ股");
    EXPECT_STREQ(accounttext::MarketTypeName(9), "客户号");
    EXPECT_STREQ(accounttext::MarketTypeName(17), "上海回购");
    // The types run from 0 to 17. Outside that range the result is an empty string and not null,
    // which EXPECT_STREQ would tell apart.
    EXPECT_STREQ(accounttext::MarketTypeName(18), "");
    EXPECT_STREQ(accounttext::MarketTypeName(-1), "");
}

} // namespace
