// The holdings statistics over several users' holdings files: values, cash
// and quantities per currency, holders largest first, in both stores.
#include "tests/account_plugin/data/FigureRows.h"

#include <gtest/gtest.h>

#include <functional>

// Each case writes its users' rows to files, starts a fresh CUserDataIO on them and checks the
// statistics that Start has computed. Securities are looked up by market digit and code, as in
// TestMarket::Key, and the per-user arrays by currency: 0, 1 and 2.
TEST(HoldingsStatistics, CasesOfTheHoldingsRows)
{
    struct Case {
        const char* name;
        std::vector<std::vector<HoldingRecord>> users; // ids 10, 20, 30, ...
        // The market is passed along because computing the statistics can change its quotes.
        std::function<void(const HoldingsStatistics&, TestMarket&)> check;
    };
    const Case cases[] = {
        {"two holders of one share, the larger first",
            {{Held('1', "600000", 100)}, {Held('1', "600000", 300)}},
            [](const HoldingsStatistics& s, TestMarket&) {
                // Counts users, while totalQuantity adds up their shares: 100 + 300 = 400.
                EXPECT_EQ(s.holderCounts.at("1600000"), 2);
                EXPECT_EQ(s.holders.at("1600000").totalQuantity, 400);
                // User 20 was added second but holds 300 against 100, so the order comes from the
                // quantity and not from the id or the file.
                EXPECT_EQ(s.holders.at("1600000").holderIds, (std::vector<int32_t>{20, 10}));
            }},
        {"two rows of one security (two shareholder accounts)",
            {{Held('0', "000001", 200), Held('0', "000001", 500)}},
            [](const HoldingsStatistics& s, TestMarket&) {
                // Two rows of one user are a single holder, so neither the count nor the id list
                // may name user 10 twice.
                EXPECT_EQ(s.holderCounts.at("0000001"), 1);
                EXPECT_EQ(s.holders.at("0000001").holderIds, (std::vector<int32_t>{10}));
                EXPECT_EQ(s.holders.at("0000001").totalQuantity, 700);
                EXPECT_EQ(s.summaries.at(10).quantities[0].at("0000001"), 700);
                // The rows are added up before or while being valued: (200 + 500) * 8.0 = 5600.
                EXPECT_DOUBLE_EQ(s.summaries.at(10).marketValue[0], 700 * 8.0);
            }},
        {"B shares count in their currencies",
            {{Held('3', "900901", 1000), Held('2', "200002", 300)}},
            [](const HoldingsStatistics& s, TestMarket&) {
                // Held leaves the currency field at '0' for both rows, so the currency must follow
                // from the kind: '3' goes to index 2 and market 1, '2' to index 1 and market 0.
                const UserSummary& u = s.summaries.at(10);
                EXPECT_EQ(u.quantities[2].at("1900901"), 1000);
                EXPECT_EQ(u.quantities[1].at("0200002"), 300);
                EXPECT_TRUE(u.quantities[0].empty());
                // Quotes are floats, and 0.55f widened to double is not 0.55, so the expected
                // value has to start from the same float.
                EXPECT_DOUBLE_EQ(u.marketValue[2], 1000 * double(0.55f));
                EXPECT_DOUBLE_EQ(u.marketValue[1], 300 * double(7.25f));
                EXPECT_DOUBLE_EQ(u.marketValue[0], 0);
            }},
        {"last price 0 takes the reference price, in the quote too",
            {{Held('1', "600036", 100)}},
            [](const HoldingsStatistics& s, TestMarket& m) {
                // 100 shares at the reference price 10.5, as the last price is set to 0.
                EXPECT_DOUBLE_EQ(s.summaries.at(10).marketValue[0], 1050.0);
                EXPECT_FLOAT_EQ(m.quotes.at("1600036").lastPrice, 10.5f);
            }},
        {"a security without a price adds its quantity, no value",
            {{Held('0', "000999", 100)}},
            [](const HoldingsStatistics& s, TestMarket&) {
                // No quote is set for this code, so the market answers with price 0; the holding
                // must still be counted.
                EXPECT_EQ(s.holders.at("0000999").totalQuantity, 100);
                EXPECT_DOUBLE_EQ(s.summaries.at(10).marketValue[0], 0);
            }},
        {"the later cash row of a currency wins; other digits are ignored",
            {{Cash('0', 5000), Cash('1', 70), Cash('0', 9000), Cash('7', 123), Cash('2', 11)}},
            [](const HoldingsStatistics& s, TestMarket&) {
                const UserSummary& u = s.summaries.at(10);
                // The second row replaces the first, 9000 and not 14000; currency '7' has no slot
                // among the three.
                EXPECT_EQ(u.cash[0], 9000);
                EXPECT_EQ(u.cash[1], 70);
                EXPECT_EQ(u.cash[2], 11);
            }},
        {"kinds 4, 5 and letters other than M change nothing",
            {{Held('4', "400001", 100), Held('5', "420001", 100), Held('X', "600000", 100), Held('m', "", 0, '0', 77)}},
            [](const HoldingsStatistics& s, TestMarket&) {
                // Not even an entry with quantity 0 may appear. The lower-case 'm' row carries 77,
                // which must not reach the cash below.
                EXPECT_TRUE(s.holders.empty());
                EXPECT_TRUE(s.holderCounts.empty());
                const UserSummary& u = s.summaries.at(10);
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(u.cash[c], 0);
                    EXPECT_TRUE(u.quantities[c].empty());
                    EXPECT_DOUBLE_EQ(u.marketValue[c], 0);
                }
            }},
        {"a user without holdings gets an all-zero summary",
            {{}, {Held('1', "600000", 100)}},
            [](const HoldingsStatistics& s, TestMarket&) {
                // Asserted first, since at() would throw on a missing user.
                ASSERT_EQ(s.summaries.count(10), 1u);
                EXPECT_DOUBLE_EQ(s.summaries.at(10).marketValue[0], 0);
                EXPECT_EQ(s.holders.at("1600000").holderIds, (std::vector<int32_t>{20}));
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrokerRig rig(Weekdays(5));
        // Quotes must be in place before Start, which already values the holdings.
        rig.market.SetQuote(0, "000001", 8.0f);
        rig.market.SetQuote(1, "600000", 12.0f);
        rig.market.SetQuote(1, "600036", 10.5f, 0.0f);
        // Last and reference price differ here, so a value based on the reference 0.5 would be
        // noticed.
        rig.market.SetQuote(1, "900901", 0.5f, 0.55f);
        rig.market.SetQuote(0, "200002", 7.25f);
        uint32_t id = 10;
        for (const auto& rows : c.users) {
            rig.Add(id, rows);
            id += 10;
        }
        CUserDataIO& io = rig.Start();
        c.check(io.Statistics(), rig.market);
    }
}

TEST(HoldingsStatistics, TheAccountStoreComputesThemOnReload)
{
    AccountRig rig(Weekdays(5));
    rig.market.SetQuote(1, "600000", 12.0f);
    // The returned ids serve as keys below: the first user gets 0 and the second 1.
    const uint32_t a = rig.Add({Held('1', "600000", 100), Cash('0', 4000)}, {});
    const uint32_t b = rig.Add({Held('1', "600000", 300)}, {});
    rig.Load();
    const HoldingsStatistics& s = rig.store->Statistics();
    // The second user leads with 300 shares against 100.
    EXPECT_EQ(s.holders.at("1600000").holderIds, (std::vector<int32_t>{int32_t(b), int32_t(a)}));
    EXPECT_DOUBLE_EQ(s.summaries.at(a).marketValue[0], 1200.0);
    EXPECT_EQ(s.summaries.at(a).cash[0], 4000);
    EXPECT_EQ(rig.store->HoldingsMap().at(b).size(), 1u);
    // Computing again gives the same, nothing carried over.
    rig.store->ComputeStatistics();
    // Totals kept from the first run would show as 800 shares and 4 holders.
    EXPECT_EQ(rig.store->Statistics().holders.at("1600000").totalQuantity, 400);
    EXPECT_EQ(rig.store->Statistics().holderCounts.at("1600000"), 2);
}

TEST(HoldingsStatistics, ClosingStopsEarly)
{
    BrokerRig rig(Weekdays(5));
    rig.Add(10, {Held('1', "600000", 100)});
    rig.Add(20, {Held('1', "600000", 100)});
    // Set before Start, so the computation inside it finds the flag and leaves the statistics
    // empty.
    ModuleSync().closing = 1;
    CUserDataIO& io = rig.Start();
    // The flag lives outside the rig and would outlast this test, so it is cleared before anything
    // is checked.
    ModuleSync().closing = 0;
    EXPECT_TRUE(io.Statistics().holders.empty());
    // The same object can compute later without another Start. No quote is set, which does not
    // matter, as holders are counted without a price.
    io.ComputeStatistics();
    EXPECT_EQ(io.Statistics().holderCounts.at("1600000"), 2);
}
