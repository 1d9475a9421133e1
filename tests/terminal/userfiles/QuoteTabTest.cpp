// Quote tabs: hqtab.dat lengths, the built-in tabs, byte-exact saving, the
// run-time tabs of extended markets and the user-block tabs.

#include "terminal/userfiles/QuoteTabs.h"

#include "terminal/market/CoreGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/StockDataStore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds the bytes of one hqtab.dat record through the program's own QuoteTabToBytes. Fields
// without a parameter stay zero, and the message is fixed at 273, as in the built-in tabs.
std::string TabBytes(uint8_t kind, const char* caption, int32_t command, int32_t parameter, int32_t menu, int32_t list)
{
    QuoteTabEntry t{};
    t.kind = kind;
    // Copies up to 13 bytes, so a 13-letter caption fills the field and leaves no terminator. The
    // saving test depends on this.
    std::memcpy(t.caption, caption, strnlen(caption, 13));
    t.message = 273;
    t.command = command;
    t.parameter = parameter;
    t.menu = menu;
    t.list = list;
    uint8_t b[kQuoteTabSize];
    QuoteTabToBytes(t, b);
    // The length is given explicitly because the record contains zero bytes.
    return std::string(reinterpret_cast<char*>(b), sizeof b);
}

class QuoteTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.SetUserFolder(folder.winPath());
        CoreGlobals().programFolder = folder.winPath();
        ExtMarkets() = ExtMarketTable{};
    }
    // The tab list, block list and market table are shared by the whole process, so they are
    // emptied for the next test.
    void TearDown() override
    {
        QuoteTabList().clear();
        UserBlockList().clear();
        ExtMarkets() = ExtMarketTable{};
        CoreGlobals().programFolder.clear();
    }
    qortest::TempFolder folder;
    CStockDataStore store;
};

TEST_F(QuoteTabTest, FileLengthDecidesTheList)
{
    const std::string two = TabBytes(0, "Ａ股", 32851, 0, 0, 6) + TabBytes(0, "mine", 33897, 0, 0, 0);
    struct Case {
        std::string bytes;
        bool present;
        size_t tabs;
    };
    // Just a missing file brings the eleven built-in tabs. A file that is present but empty, or
    // whose length is not a whole number of records, gives no tabs.
    const Case cases[] = {
        {two, true, 2}, {two + "x", true, 0}, {"", true, 0}, {std::string(37, '\0'), true, 0}, {"", false, 11},
    };
    for (const auto& c : cases) {
        // The cases share one folder, so the file of the previous case has to go first.
        std::filesystem::remove(folder.path() / "hqtab.dat");
        if (c.present)
            folder.write("hqtab.dat", c.bytes);
        LoadQuoteTabs(0);
        EXPECT_EQ(QuoteTabList().size(), c.tabs) << c.bytes.size() << c.present;
    }
    // A bad file is left as it was.
    EXPECT_FALSE(folder.exists("hqtab.dat"));
    // The extra byte must still be there after loading; a file with a bad length is not rewritten.
    folder.write("hqtab.dat", two + "x");
    LoadQuoteTabs(0);
    EXPECT_EQ(folder.read("hqtab.dat"), two + "x");
}

TEST_F(QuoteTabTest, BuiltInTabs)
{
    std::vector<QuoteTabEntry> list;
    ASSERT_EQ(LoadDefaultQuoteTabs(list), 11);
    // Tabs that open a menu have menu 1 and list -1 and share command 455; the parameter tells
    // them apart.
    const struct {
        const char* caption;
        int command, parameter, menu, listNo;
    } expected[] = {{"Ａ股", 32851, 0, 0, 6},  {"中小", 32857, 0, 0, 12}, {"Ｂ股", 32852, 0, 0, 7},
                    {"权证", 32858, 0, 0, 13}, {"基金", 32854, 0, 0, 9},  {"三板", 32861, 0, 0, 16},
                    {"自选", 32859, 0, 0, 14}, {"地区", 455, 16, 1, -1},  {"行业", 455, 17, 1, -1},
                    {"概念", 455, -1, 1, -1},  {"自定", 455, -3, 1, -1}};
    for (int i = 0; i < 11; ++i) {
        EXPECT_STREQ(list[i].caption, expected[i].caption);
        // The unary plus passes gtest a promoted copy. Its macros take references, which cannot
        // bind to a packed field, and a one-byte value would print as a character.
        EXPECT_EQ(+list[i].kind, 0);
        EXPECT_EQ(+list[i].message, 273);
        EXPECT_EQ(+list[i].command, +expected[i].command);
        EXPECT_EQ(+list[i].parameter, +expected[i].parameter);
        EXPECT_EQ(+list[i].menu, +expected[i].menu);
        EXPECT_EQ(+list[i].list, +expected[i].listNo);
        EXPECT_EQ(+list[i].reserved, 0);
    }
}

TEST_F(QuoteTabTest, SavingIsByteExactAndLeavesRunTimeTabsOut)
{
    // A caption of 13 bytes without its terminator is cut, never read past.
    std::string bytes = TabBytes(0, "Ａ股", 32851, 0, 0, 6) + TabBytes(0, "abcdefghijklm", 455, -3, 1, -1);
    bytes[kQuoteTabSize + 34] = 9; // the reserved word is carried
    folder.write("hqtab.dat", bytes);
    folder.write("connect.cfg", "[Other]\r\nHasDS=1\r\n");
    // Market 28 belongs to a group and market 27 to none. So 27 gets a tab of its own, while the
    // group gets one menu tab, which brings the two stored tabs to four.
    ExtMarketTable& t = ExtMarkets();
    t.count = 2;
    std::strcpy(t.records[0].name, "香港主板");
    t.records[0].marketId = 27;
    std::strcpy(t.records[1].name, "郑州商品期货市场");
    t.records[1].marketId = 28;
    t.groupCount = 1;
    t.groups[0].count = 1;
    t.groups[0].marketIds[0] = 28;
    LoadQuoteTabs(1);
    auto& list = QuoteTabList();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_STREQ(list[1].caption, "abcdefghijkl");
    EXPECT_EQ(+list[2].kind, 1);
    EXPECT_STREQ(list[2].caption, "香港主板");
    // A single market's command is 9300 plus its index in the market table, not plus its id.
    EXPECT_EQ(+list[2].command, 9300 + FindDsMarketIndex(27));
    EXPECT_EQ(+list[2].menu, 0);
    EXPECT_EQ(+list[2].list, 0);
    EXPECT_EQ(+list[3].command, 455);
    EXPECT_EQ(+list[3].parameter, -5);
    EXPECT_EQ(+list[3].menu, 1);
    EXPECT_EQ(+list[3].list, 1);
    // The longer market name is cut to 12 bytes, which leaves the thirteenth for the terminator.
    EXPECT_EQ(std::strlen(list[3].caption), 12u);
    // Four tabs are in memory but two go to the file: those of kind 1 are made again at load time.
    ASSERT_EQ(SaveQuoteTabs(), 1);
    // The caption takes bytes 1 to 13 of a record, after the kind byte, so offset 13 is its last
    // byte.
    bytes[kQuoteTabSize + 13] = 0; // the terminator the cut caption got
    EXPECT_EQ(folder.read("hqtab.dat"), bytes);
}

TEST_F(QuoteTabTest, BlockTabsFollowTheBlockList)
{
    // The stored commands are wrong on purpose, since tabs are tied to blocks by caption. TECH
    // finds block 0 despite its case and gets 33896, and the second tab finds block 1 and gets
    // 33897. No block is called "gone", so that tab gets 33995, and the ordinary tab keeps 32851.
    UserBlockList() = {{"Tech", "T1"}, {"银行", "T2"}};
    std::string bytes = TabBytes(0, "TECH", 33990, 0, 0, 0) + TabBytes(0, "银行", 33896, 0, 0, 0)
                        + TabBytes(0, "gone", 33897, 0, 0, 0) + TabBytes(0, "Ａ股", 32851, 0, 0, 6);
    folder.write("hqtab.dat", bytes);
    LoadQuoteTabs(0);
    RebindBlockTabs();
    auto& list = QuoteTabList();
    EXPECT_EQ(+list[0].command, 33896);
    EXPECT_EQ(+list[1].command, 33897);
    EXPECT_EQ(+list[2].command, 33995);
    EXPECT_EQ(+list[3].command, 32851);
    LoadQuoteTabs(0); // saved by the rebinding
    EXPECT_EQ(+QuoteTabList()[2].command, 33995);
    // The new name is cut to 12 bytes like other captions.
    RenameBlockTab(1, "a much longer name");
    EXPECT_STREQ(QuoteTabList()[1].caption, "a much longe");
}

} // namespace
