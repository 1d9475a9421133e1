// Price and fund rules that read the security table's current quotes, over a
// store loaded from real code-table files.
#include "terminal/market/EtfTable.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"

#include "tests/support/AnsweringNotice.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gives the bytes of a code-table file: a zeroed header, then the records back to back as they lie
// in memory, so the generated file follows any change to the StockRecord layout.
std::string CodeTable(const std::vector<std::pair<const char*, float>>& stocks, int market)
{
    CodeTableHeader header {};
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof(header));
    for (const auto& [code, close] : stocks) {
        StockRecord r {};
        std::strncpy(r.code, code, 6);
        std::strncpy(r.name, code, 6);
        r.market = static_cast<uint8_t>(market);
        r.category = 1;
        r.lotSize = 100.0f;
        r.storedClose = close;
        bytes.append(reinterpret_cast<const char*>(&r), sizeof(r));
    }
    return bytes;
}

// Loads a store from two small generated tables, market 0 with three securities and market 1 with
// two. The table state is global, so it is saved before the load and put back only after the store
// is gone.
class FormatStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_state = TableState();
        // Message boxes are answered with OK at once, so a notice during loading cannot hold up
        // the test.
        qortest::AnswerNotices([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        m_dir.write("hq_cache/szex.tnf", CodeTable({{"000001", 8.0f}, {"160105", 9.5f}, {"131800", 1.0f}}, 0));
        m_dir.write("hq_cache/shex.tnf", CodeTable({{"600839", 5.0f}, {"510050", 2.5f}}, 1));
        m_store = std::make_unique<CStockDataStore>();
        m_store->SetUserFolder(m_dir.winPath());
        // A failed load ends SetUp here and the test body is skipped, but TearDown still runs.
        ASSERT_EQ(m_store->LoadStockTables(0), 1);
        SetServerThreeDecimals(true);
    }
    void TearDown() override
    {
        SetServerThreeDecimals(false);
        m_store.reset();
        qortest::AnswerNotices({});
        TableState() = m_state;
    }
    StockRecord* Stock(const char* code, int market) { return m_store->FindStock(code, market); }

    qortest::TempFolder m_dir;
    std::unique_ptr<CStockDataStore> m_store;
    StockTableState m_state;
};

TEST_F(FormatStoreTest, MinuteTestReadsTheCurrentQuote)
{
    StockRecord* fund = Stock("160105", 0);
    ASSERT_NE(fund, nullptr);
    EXPECT_EQ(NeedsExsolvedMinuteRequest(fund), 1); // previous close 9.5 from the table

    QuoteSnapshot q {};
    // SetQuote stores a whole quote, so the current one is fetched first and only the field under
    // test is changed.
    m_store->GetQuote(fund, &q);
    q.prevClose = 10.01f;
    m_store->SetQuote(0, fund->position, q);
    EXPECT_EQ(NeedsExsolvedMinuteRequest(fund), 0);
    EXPECT_EQ(NeedsExsolvedQuoteRequest(fund), 1);

    // A caller's copy of the record is judged by the store's quote as well.
    StockRecord copy = *fund;
    // By itself a close of 1.0 would give 1, being under the limit of 10. The answer 0 shows that
    // the store's 10.01 decides.
    copy.storedClose = 1.0f;
    EXPECT_EQ(NeedsExsolvedMinuteRequest(&copy), 0);
}

TEST_F(FormatStoreTest, ClearLastPriceKeepsTheRestOfTheQuote)
{
    StockRecord* s = Stock("600839", 1);
    ASSERT_NE(s, nullptr);
    QuoteSnapshot q {};
    m_store->GetQuote(s, &q);
    q.last = 5.25f;
    q.high = 5.5f;
    q.volume = 1234;
    m_store->SetQuote(1, s->position, q);

    ClearStockLastPrice(s);
    QuoteSnapshot after {};
    ASSERT_EQ(m_store->GetQuote(s, &after), 1);
    EXPECT_EQ(after.last, 0.0f);
    EXPECT_EQ(after.high, 5.5f);
    EXPECT_EQ(after.volume, 1234u);
    // A null record must be accepted without effect.
    ClearStockLastPrice(nullptr);
}

TEST_F(FormatStoreTest, DecimalsOfLoadedRecords)
{
    EXPECT_EQ(GetPriceDecimals(Stock("000001", 0)), 2);
    EXPECT_EQ(GetPriceDecimals(Stock("131800", 0)), 3);
    EXPECT_EQ(GetPriceDecimals(Stock("510050", 1)), 3);
    EXPECT_EQ(GetPriceDecimals(Stock("600839", 1)), 2);
    // An extended record the store does not hold has no decimals.
    StockRecord ext {};
    std::strcpy(ext.code, "HSI");
    ext.market = 31;
    ext.position = 10000;
    // The record claims two decimals, so the 0 below cannot come from the record itself.
    ext.extDecimals = 2;
    EXPECT_EQ(GetPriceDecimals(&ext), 0);
}

} // namespace
