// The function item record, the page table built from the login facts and
// settings, and the function registry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/TempFolder.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtSession.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/app/TradeModules.h"

namespace {

// Checks how function items are made and stored, and how the pages and registry that list them
// come about. The tests share global state: BuildPageTable fills g_pageTable, AddFunctionTreeItem
// with a last argument of 1 also enters the item in g_functionRegistry, and CurrentPageTableInputs
// gathers the builder's inputs from login facts, broker settings, dictionary, loaded modules and
// connect.cfg. The page table has to be built before items are registered, because an entry
// carries its page's name. Tests that change the session's globals put them back at their end.
TEST(FunctionItem, RecordBytes)
{
    FunctionItem f = AddFunctionTreeItem(1902, (3010 << 16) | 2, 7, 42, "基金申购", 0);
    uint8_t raw[66];
    WriteFunctionItem(f, raw);
    // Both numbers are stored low byte first: 1902 is 0x076E and gives 6E 07 00 00. The second
    // packs 2 in its low word and 3010 (0x0BC2) in its high word, so it reads 02 00 C2 0B.
    const uint8_t head[] = {0x6E, 0x07, 0, 0, 0x02, 0, 0xC2, 0x0B};
    EXPECT_EQ(std::memcmp(raw, head, sizeof head), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw + 8)), "基金申购");
    // The text field takes bytes 8 to 57, so the two last numbers start at 58 and 62 and the
    // record ends at 66.
    EXPECT_EQ(raw[58], 7);
    EXPECT_EQ(raw[62], 42);
    const FunctionItem back = ReadFunctionItem(raw);
    // Compares the whole struct, so the bytes behind the text's terminator have to survive the
    // round trip too.
    EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0);
    // An unterminated text comes back terminated.
    std::memset(raw + 8, 'A', 50);
    EXPECT_EQ(std::strlen(ReadFunctionItem(raw).text), 49u);
    // Texts are cut at whole double-byte characters: 49 bytes hold 24.
    std::string longText;
    for (int i = 0; i < 30; ++i)
        longText += "买";
    f = AddFunctionTreeItem(1901, 3000, 0, 1, longText.c_str(), 0);
    EXPECT_EQ(std::strlen(f.text), 48u);
}

TEST(FunctionRegistry, FiftyEntriesAndTheirTexts)
{
    ClearFunctionRegistry();
    PageTableInputs in;
    BuildPageTable(in);
    std::string longText;
    for (int i = 0; i < 25; ++i)
        longText += "查";
    // One item more than the registry holds. The first packs 104 into the high word to show that
    // the function number is split off; the others have plain ids, so the entry at index 49 is
    // 3049 and 3050 finds no room.
    for (int i = 0; i < 51; ++i)
        AddFunctionTreeItem(1901, i == 0 ? (104 << 16) | 3 : 3000 + i, 0, uint32_t(i + 1), longText.c_str(), 1);
    ASSERT_EQ(g_functionRegistry.count, 50);
    const FunctionRegistryEntry& first = g_functionRegistry.entries[0];
    EXPECT_EQ(first.functionNumber, 104);
    // The 25 characters are 50 bytes; the entry keeps 19 whole ones, 38 bytes, fewer than an
    // item's own text does.
    EXPECT_EQ(std::strlen(first.text), 38u);
    EXPECT_STREQ(first.pageName, "全部");
    EXPECT_EQ(g_functionRegistry.entries[49].functionId, 3049);
    // Unregistered items are still made.
    AddFunctionTreeItem(1901, 2001, 0, 99, "组", 0);
    EXPECT_EQ(g_functionRegistry.count, 50);
    ClearFunctionRegistry();
    EXPECT_EQ(g_functionRegistry.count, 0);
    EXPECT_EQ(g_pageStartIndex[3], -1);
}

struct PageCase {
    const char* what;
    bool futures, fund, fundOnly, etf;
    int showZx;
    const char* module;
    std::vector<std::pair<int, std::string>> pages;
};

TEST(PageTable, FromTheLoginFacts)
{
    // A lone trading page is called 全部, and with a second one both get their own names; 自选 does
    // not count as a second. A futures account replaces the stock and fund pages even when the
    // fund flags are set. The module page comes after the trading pages and before 自选.
    const PageCase cases[] = {
        {"stock, fund, ETF", false, true, false, true, 1, "",
         {{1901, "股票"}, {1902, "基金"}, {1907, "ETF"}, {1903, "自选"}}},
        {"with a module", false, true, false, true, 1, "模块",
         {{1901, "股票"}, {1902, "基金"}, {1907, "ETF"}, {1910, "模块"}, {1903, "自选"}}},
        {"stock only", false, false, false, false, 1, "", {{1901, "全部"}, {1903, "自选"}}},
        {"stock and ETF", false, false, false, true, 0, "", {{1901, "股票"}, {1907, "ETF"}}},
        {"futures", true, false, false, false, 1, "", {{1904, "全部"}, {1903, "自选"}}},
        {"futures, fund flag", true, true, true, true, 0, "", {{1904, "期货"}, {1907, "ETF"}}},
        {"fund only", false, true, true, false, 0, "", {{1902, "全部"}}},
        {"fund only, ETF", false, true, true, true, 0, "", {{1902, "基金"}, {1907, "ETF"}}},
        {"stock and fund", false, true, false, false, 0, "", {{1901, "股票"}, {1902, "基金"}}},
    };
    for (const PageCase& c : cases) {
        PageTableInputs in;
        in.futuresAccount = c.futures;
        in.fundAccount = c.fund;
        in.fundOnly = c.fundOnly;
        in.etfTrading = c.etf;
        in.showZx = c.showZx;
        in.moduleTabName = c.module;
        BuildPageTable(in);
        // Stops the test on a wrong count, as the loop below indexes the table by the expected
        // pages.
        ASSERT_EQ(g_pageTable.count, int(c.pages.size())) << c.what;
        for (size_t i = 0; i < c.pages.size(); ++i) {
            EXPECT_EQ(g_pageTable.entries[i].pageId, c.pages[i].first) << c.what << " " << i;
            EXPECT_EQ(std::string(g_pageTable.entries[i].name), c.pages[i].second) << c.what << " " << i;
        }
        EXPECT_EQ(g_leftPaneWidth, 130);
    }
    PageTableInputs wide;
    wide.hasWideFunction = true;
    BuildPageTable(wide);
    EXPECT_EQ(g_leftPaneWidth, 140);
}

TEST(PageTable, CurrentPageAndLongNames)
{
    PageTableInputs fundOnly;
    fundOnly.fundAccount = fundOnly.fundOnly = true;
    fundOnly.showZx = 0;
    BuildPageTable(fundOnly);
    // The stock page is not in a fund-only table, so the correction moves to the first page there
    // is; with an empty table it gives 0.
    g_currentPageId = kPageStock;
    CorrectCurrentPage();
    EXPECT_EQ(g_currentPageId, kPageFund);
    g_pageTable = PageTable {};
    CorrectCurrentPage();
    EXPECT_EQ(g_currentPageId, 0);
    EXPECT_EQ(FindFunctionView(kPageStock), nullptr);
    // A module tab name over 19 bytes is cut at a whole character.
    PageTableInputs in;
    in.moduleTabName = "一二三四五六七八九十甲";
    BuildPageTable(in);
    // Eleven characters are 22 bytes; nine make 18, and a tenth would need 20.
    EXPECT_EQ(std::string(g_pageTable.entries[1].name), "一二三四五六七八九");
    // Twenty pages at most.
    for (int i = 0; i < 30; ++i)
        g_pageTable.Add(3000 + i, "x");
    EXPECT_EQ(g_pageTable.count, PageTable::kMaxPages);
    g_currentPageId = kPageStock;
}

TEST(PageTable, InputsFromTheSession)
{
    qortest::TempFolder dir;
    dir.write("connect.cfg", "[OTHER]\r\nSHOWZX=0\r\n");
    ASSERT_EQ(LoadClientConfig("", 4.29f, dir.winPath()), 1);
    g_loginFacts = LoginFacts {};
    g_loginFacts.openFundPage = 1;
    g_loginFacts.fundFlag = 1; // 443 is not the page flag
    g_loginFacts.etfPage = 1;
    class Modules final : public TradeModuleHost {
    public:
        std::vector<LoadedTradeModule> Load(const std::string&) override
        {
            // The tab name comes from the first module numbered 6: 3 is passed over and the second
            // 6 does not replace it.
            return {{3, "三"}, {6, "六"}, {6, "又六"}};
        }
        void Start() override {}
        void Free() override {}
    } modules;
    // The route has to be in place before LoadTradeModules, and it still is when FreeTradeModules
    // runs below.
    plat::ScopedRoute<TradeModuleHost> route(&modules);
    LoadTradeModules(dir.winPath());
    g_brokerSettings.wtgnCount = 2;
    g_brokerSettings.wtgnId[0] = 2134;
    g_brokerSettings.wtgnId[1] = 2135;
    g_wtDict = CWtDict {};
    PageTableInputs in = CurrentPageTableInputs();
    EXPECT_TRUE(in.fundAccount);
    EXPECT_FALSE(in.fundOnly);
    EXPECT_TRUE(in.etfTrading);
    EXPECT_EQ(in.showZx, 0);
    EXPECT_EQ(in.moduleTabName, "六");
    EXPECT_FALSE(in.hasWideFunction); // the dictionary lacks 2134
    // One listed function known to the dictionary is enough; 2135 stays unknown.
    g_wtDict.AddStruct(2134, {});
    EXPECT_TRUE(CurrentPageTableInputs().hasWideFunction);
    dir.write("connect.cfg", "");
    // The client's configuration is not loaded again here, so the setting is read from the file at
    // the call, and a missing key counts as 1.
    EXPECT_EQ(CurrentPageTableInputs().showZx, 1);
    FreeTradeModules();
    g_brokerSettings = BrokerSettings {};
    g_loginFacts = LoginFacts {};
    g_wtDict = CWtDict {};
    ReleaseClientResources();
}

} // namespace
