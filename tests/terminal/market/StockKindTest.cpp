// Security kinds from market and code, the built-in lists, price limits,
// the reference index and the weighted custom index.

#include "terminal/market/StockKind.h"

#include "terminal/market/IndexStockList.h"
#include "terminal/market/StockDataStore.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "shared/TextConvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Checks how securities are classified, listed, limited in price and combined into an index, with
// tables of literal expectations and with generated market folders. The fixture writes such a
// folder, loads a store from it and hands each list test a buffer that the category calls fill
// with store-wide numbers. Switches such as smeBoard, separateFunds and online live in the shared
// TableState, so a test sets them just before the call that depends on them. The limit test loads
// its own small store, while the Fibonacci and custom index tests need no folder.
struct KindCase {
    int market;
    const char* code;
    bool sme;
    int kind;
};

TEST(StockKind, TableOfCodes)
{
    // The same code can mean different things per market: 110001 is kind 3 in market 0 but 14 in
    // market 1. For markets 2 and 47 the expected kind is the market number itself, whatever the
    // code.
    const KindCase cases[] = {
        {0, "000001", false, 0},  {0, "002001", true, 8},   {0, "002001", false, 0}, {0, "031001", false, 1},
        {0, "080001", false, 1},  {0, "100001", false, 2},  {0, "110001", false, 3}, {0, "120001", false, 4},
        {0, "131801", false, 5},  {0, "150001", false, 19}, {0, "160001", false, 19}, {0, "170001", false, 6},
        {0, "184688", false, 6},  {0, "200001", false, 7},  {0, "400001", false, 20}, {0, "300001", false, 9},
        {0, "399001", false, 9},  {0, "190001", false, 9},  {0, "500001", false, 9},
        {1, "000010", false, 18}, {1, "000030", false, 18}, {1, "000300", false, 12}, {1, "010107", false, 12},
        {1, "750001", false, 12}, {1, "770001", false, 12}, {1, "120001", false, 13}, {1, "110001", false, 14},
        {1, "201000", false, 15}, {1, "580001", false, 11}, {1, "510050", false, 16}, {1, "600000", false, 10},
        {1, "900901", false, 17}, {1, "999999", false, 18}, {1, "700001", false, 18}, {1, "300001", false, 18},
        {1, "901001", false, 18}, {1, "", false, 18},
        {2, "anything", false, 2}, {47, "HSI", false, 47},
    };
    for (const auto& c : cases) {
        // GetStockKind takes no argument for this switch, so it is set for each row; 002001 gives
        // 8 with it on and 0 with it off.
        TableState().smeBoard = c.sme;
        EXPECT_EQ(GetStockKind(c.market, c.code), c.kind) << c.market << " " << c.code;
    }
    TableState().smeBoard = false;
    // A null code falls into the same kind as a market 0 code such as 500001.
    EXPECT_EQ(GetStockKind(0, nullptr), 9);
    EXPECT_STREQ(GetMarketPrefix(0), "sz");
    EXPECT_STREQ(GetMarketPrefix(1), "sh");
    EXPECT_STREQ(GetMarketPrefix(30), "ds");
}

struct LimitCase {
    const char* code;
    int market;
    const char* name;
    float base;
    // 1 asks for the upper limit, 0 for the lower one.
    int upper;
    // 0 stands for a security without a limit.
    float limit;
};

TEST(StockKind, LimitPrices)
{
    qortest::TempFolder folder;
    marketgen::Options options;
    options.szCount = 50;
    options.shCount = 50;
    options.extCount = 0;
    auto market = marketgen::Generate(options);
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
    CStockDataStore store;
    store.SetUserFolder(folder.winPath());
    ASSERT_EQ(store.LoadStockTables(1), 1);

    // The name decides the rate as well as the code: ST and S names move 5 %, N has no limit.
    // Results are rounded to the price's decimals: 3.33 * 0.95 = 3.1635 gives 3.16, and 3.33 *
    // 1.05 = 3.4965 gives 3.50.
    const LimitCase cases[] = {
        {"600000", 1, "浦发银行", 10.00f, 1, 11.00f},
        {"600000", 1, "浦发银行", 10.00f, 0, 9.00f},
        {"600000", 1, "ST浦发", 3.33f, 0, 3.16f},
        {"600000", 1, "ST浦发", 3.33f, 1, 3.50f},
        {"600000", 1, "S浦发", 10.00f, 1, 10.50f},
        {"000001", 0, "N平安", 10.00f, 1, 0.0f},
        {"110001", 0, "转债", 100.0f, 1, 0.0f},  // kind 3: no limit
        {"400001", 0, "三板", 2.00f, 1, 2.10f},  // kind 20: 5 %
        {"580001", 1, "认购", 1.00f, 1, 0.0f},    // warrant without an underlying
        {"900901", 1, "B股", 0.500f, 1, 0.550f}, // three decimals
    };
    for (const auto& c : cases) {
        StockRecord r{};
        std::strcpy(r.code, c.code);
        r.market = static_cast<uint8_t>(c.market);
        std::strcpy(r.name, c.name);
        EXPECT_NEAR(CalcLimitPrice(&r, c.base, c.upper), c.limit, 1e-5) << c.code << " " << c.name;
    }
    EXPECT_EQ(CalcLimitPrice(nullptr, 10, 1), 0.0f);
}

class CategoryListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset before loading, so that switches left by an earlier test do not shape this one.
        TableState() = StockTableState{};
        options.szCount = 800;
        options.shCount = 800;
        market = marketgen::Generate(options);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        // The list calls get only a pointer and no capacity, so the buffer must be big enough
        // beforehand.
        out.resize(20000);
    }
    marketgen::Options options;
    marketgen::Market market;
    qortest::TempFolder folder;
    // Declared after folder, so it is destroyed first, while the folder object still exists.
    std::unique_ptr<CStockDataStore> store;
    std::vector<int16_t> out;
};

TEST_F(CategoryListTest, ShanghaiAListHoldsFundsOnlyWhileTheSwitchIsOff)
{
    TableState().separateFunds = true;
    int on = GetCategoryStocks(-1, 0, out.data());
    for (int i = 0; i < on; ++i)
        EXPECT_EQ(GetStockKind(1, store->GetStock(out[i])->code), 10);
    TableState().separateFunds = false;
    int off = GetCategoryStocks(-1, 0, out.data());
    bool fund = false;
    for (int i = 0; i < off; ++i)
        fund = fund || GetStockKind(1, store->GetStock(out[i])->code) == 16;
    EXPECT_TRUE(fund);
    EXPECT_GT(off, on);
    EXPECT_STREQ(GetCategoryListName(0), "1、上证Ａ股");
    // Lists 14 and 15 come from block files, and 14 has no built-in name.
    EXPECT_EQ(GetCategoryListName(14), nullptr);
}

TEST_F(CategoryListTest, ThirdBoardRegionsIndustriesAndBlocks)
{
    int third = GetCategoryStocks(-1, 16, out.data());
    ASSERT_GT(third, 0);
    // For list 16 the first argument makes no difference to the count.
    EXPECT_EQ(GetCategoryStocks(5, 16, out.data()), third);
    for (int i = 0; i < third; ++i)
        EXPECT_EQ(store->GetStock(out[i])->code[0], '4');
    // Region 3 (id 102): every member has region number 3.
    int region = GetCategoryStocks(102, -1, out.data());
    ASSERT_GT(region, 0);
    for (int i = 0; i < region; ++i)
        EXPECT_EQ(store->GetStock(out[i])->region, 3);
    // The low word 1 selects regions and the high word is a zero-based index: 2 means region 3,
    // the same list as id 102.
    EXPECT_EQ(GetBlockRefStocks(1u | (2u << 16), out.data()), region);
    EXPECT_EQ(ListRegionOrIndustryStocks(0, 32, out.data()), 0);
    EXPECT_EQ(ListRegionOrIndustryStocks(1, 52, out.data()), 0);
    // Special blocks from block.dat; the first is recognised by its name.
    ASSERT_EQ(SpecialBlocks().count, 3);
    int sme = GetCategoryStocks(300, -1, out.data());
    ASSERT_GT(sme, 0);
    for (int i = 0; i < sme; ++i)
        EXPECT_EQ(std::strncmp(store->GetStock(out[i])->code, "002", 3), 0);
    // Ids from 300 up index the special blocks, so with three blocks 302 is the last one and 399
    // yields nothing.
    EXPECT_EQ(GetCategoryStocks(301, -1, out.data()), 20);
    EXPECT_EQ(GetCategoryStocks(302, -1, out.data()), 30); // the unknown code was left out
    EXPECT_EQ(GetCategoryStocks(399, -1, out.data()), 0);
    // Favourites from blocknew\ZXG.blk, both line forms.
    folder.write("blocknew/ZXG.blk", "1600000\r\n  0#000001  \r\n\r\n19999999\r\n");
    // The leading digit is the market and the rest the code, with blanks and # allowed. The empty
    // line and 19999999, whose code part has seven digits, add nothing, which leaves two entries
    // in file order.
    EXPECT_EQ(GetCategoryStocks(-1, 14, out.data()), 2);
    EXPECT_EQ(out[0], store->GetNumberByCodeInMarket("600000", 1));
    EXPECT_EQ(out[1], 0 + store->GetNumberByCodeInMarket("000001", 0));
    // A missing block file is created empty.
    EXPECT_EQ(GetCategoryStocks(-1, 15, out.data()), 0);
    EXPECT_TRUE(folder.exists("blocknew/TJG.blk"));
    // A block name from outside never leaves the block folder.
    struct OutsideName final : UserBlockNames {
        const char* ShortName(int) override { return "..\\..\\x"; }
    } outside;
    {
        // The inner braces end the route before outside, the object it points to, is destroyed.
        plat::ScopedRoute<UserBlockNames> route(&outside);
        EXPECT_EQ(GetCategoryStocks(0, -1, out.data()), 0);
    }
}

TEST_F(CategoryListTest, ReferenceIndexAndDualListing)
{
    int16_t sh = store->GetNumberByCodeInMarket("999999", 1);
    int16_t szMain = store->GetNumberByCodeInMarket("399001", 0);
    int16_t szGrowth = store->GetNumberByCodeInMarket("399006", 0);
    EXPECT_EQ(GetReferenceIndex(store->GetNumberByCodeInMarket("600000", 1)), sh);
    EXPECT_EQ(GetReferenceIndex(store->GetNumberByCodeInMarket("000001", 0)), szMain);
    int16_t growth = -1;
    // There is no break, so growth ends as the last market 0 record whose code starts with 30.
    for (int16_t i = 0; i < store->GetStockCount(0); ++i)
        if (std::strncmp(store->GetStock(i)->code, "30", 2) == 0)
            growth = i;
    ASSERT_GE(growth, 0);
    EXPECT_EQ(GetReferenceIndex(growth), szGrowth);

    // A B share whose total shares equal an A share's.
    StockRecord* b = nullptr;
    for (int16_t i = 0; i < store->GetStockCount(0) && !b; ++i)
        if (GetStockKind(0, store->GetStock(i)->code) == 7)
            b = store->GetStock(i);
    ASSERT_NE(b, nullptr);
    StockRecord* a = store->FindStock("000001", 0);
    // The pair is matched on total shares, so both records get the identical float.
    b->finance[FIN_ZGB] = a->finance[FIN_ZGB] = 123456789.0f;
    char code[16] = {};
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int m = -1;
    ASSERT_EQ(FindDualListedStock(code, &m, b->code, 0), 1);
    EXPECT_STREQ(code, "000001");
    EXPECT_EQ(m, 0);
    EXPECT_EQ(FindDualListedStock(code, &m, "000001", 0), 0); // not a B share
}

TEST(StockKind, FibonacciNumbers)
{
    for (int n : {1, 2, 3, 5, 8, 13, 21, 34, 55, 89})
        EXPECT_TRUE(IsFibonacciNumber(n)) << n;
    // 0 and negative numbers do not count as members.
    for (int n : {0, 4, 6, 7, 9, 10, 12, 14, 88, -1})
        EXPECT_FALSE(IsFibonacciNumber(n)) << n;
}

TEST(IndexStockList, WeightsAndContributions)
{
    CIndexStockList list;
    // An empty name, a base value as small as 0.0005 and a capacity of 0 are each refused.
    EXPECT_EQ(list.Begin("", 1000, 4), 0);
    EXPECT_EQ(list.Begin("X", 0.0005f, 4), 0);
    EXPECT_EQ(list.Begin("X", 1000, 0), 0);
    ASSERT_EQ(list.Begin("MyIndex", 1000, 2), 1);
    EXPECT_EQ(list.Add(1, "600000", 10, 100), 1);
    EXPECT_EQ(list.Add(0, "000001", 20, 50), 1);
    EXPECT_EQ(list.Add(0, "000002", 20, 50), 0); // capacity
    EXPECT_EQ(list.Add(0, "", 20, 50), 0);
    int n = -1;
    // Entries are not handed out until the weights have been computed.
    EXPECT_EQ(list.GetEntries(&n), nullptr);
    ASSERT_EQ(list.ComputeWeights(), 1);
    const IndexStockEntry* e = list.GetEntries(&n);
    ASSERT_EQ(n, 2);
    // A weight is shares over total base value: 10 * 100 + 20 * 50 = 2000, so the first is 0.05
    // and the second 0.025.
    EXPECT_NEAR(e[0].weight, 100.0 / 2000, 1e-12);
    StockRecord r{};
    std::strcpy(r.code, "600000");
    // Every price up by 10 %: the index rises by 10 %.
    EXPECT_EQ(list.UpdatePrice(1, &r, 11), 1);
    std::strcpy(r.code, "000001");
    EXPECT_EQ(list.UpdatePrice(0, &r, 22), 1);
    // 1000 * (0.05 * 11 + 0.025 * 22) = 1100.
    EXPECT_NEAR(list.IndexValue(), 1100, 1e-3);
    EXPECT_EQ(list.UpdatePrice(0, &r, 0), 1);
    // A price of 0 counts as the base price 20: 1000 * (0.05 * 11 + 0.025 * 20) = 1050.
    EXPECT_NEAR(list.IndexValue(), 1050, 1e-3);
}

TEST_F(CategoryListTest, RefreshAllQuotesWhenDue)
{
    QuoteRefreshState& s = QuoteRefresh();
    // Static, so the lambdas below can use the clock and the counter without a capture.
    static int now = 36000;
    static int sent = 0;
    s.secondsNow = [] { return now; };
    s.sendRefreshCommand = [](HWND) { ++sent; };
    // With -1 the first online call is due at once.
    s.lastRefresh = -1;
    TableState().online = false;
    EXPECT_EQ(RefreshAllQuotesIfDue(60), 0);
    TableState().online = true;
    TableState().notCurrent = false;
    EXPECT_EQ(RefreshAllQuotesIfDue(60), 1);
    EXPECT_EQ(s.listCount, store->GetStockCount(10));
    EXPECT_EQ(sent, 1);
    now += 30;
    EXPECT_EQ(RefreshAllQuotesIfDue(60), 0);
    // 61 seconds have now passed since the last refresh, over the interval of 60; the refused call
    // at 30 did not restart the count.
    now += 31;
    EXPECT_EQ(RefreshAllQuotesIfDue(60), 1);
    // After the afternoon close nothing more happens today.
    now = 15 * 3600 + 5;
    // The last refresh is at 15:00:05, so the next call is refused although 3600 seconds have
    // passed.
    s.lastRefresh = now;
    now += 3600;
    EXPECT_EQ(RefreshAllQuotesIfDue(60), 0);
    // Drops the test's clock and command hooks from the shared state.
    s = QuoteRefreshState{};
}

} // namespace
