// The base-data side of the login: batches, base.dbf and the version maps,
// on real files in a temporary user folder.

#include "outside/tabulo/Tabulo.h"
#include "terminal/link/LoginBaseData.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a record with fixed finance values, so rows written from it are predictable. The sign of
// a version carries state: positive means data still has to be fetched, negative means it is
// already stored, and zero means there is no version.
StockRecord Security(const char* code, int16_t base, int16_t capital)
{
    StockRecord r{};
    std::snprintf(r.code, sizeof r.code, "%s", code);
    r.baseVersion = base;
    r.capitalVersion = capital;
    r.tradableShares = 1000.5f;
    r.financeDate = 20261130;
    r.finance[FIN_ZGB] = 42.25f;
    return r;
}

TEST(LoginBaseData, BatchesWalkShenzhenThenShanghaiInFixedSizes)
{
    struct Case {
        int sz, sh, pendingEvery; // every n-th security has data to fetch
        int batch;
        std::vector<int> sizes;
    };
    // Row two has 30 pending securities in each market, 60 together, which gives 50 and 10: a
    // batch may run across the market boundary. Row four has pending data only at index 0 of each
    // market, so a single batch of 2 skips the other 18.
    const Case cases[] = {
        {120, 0, 1, kFinanceBatch, {50, 50, 20}},
        {60, 60, 2, kFinanceBatch, {50, 10}},
        {30, 30, 1, kCapitalBatch, {20, 20, 20}},
        {10, 10, 1000, kFinanceBatch, {2}}, // one of each market, in one batch
        {0, 0, 1, kFinanceBatch, {}},
    };
    for (const Case& k : cases) {
        std::vector<StockRecord> t[2];
        char code[8];
        for (int m = 0; m < 2; ++m)
            for (int i = 0; i < (m ? k.sh : k.sz); ++i) {
                // One market digit and five index digits make six characters, which fit the buffer
                // with the terminator; the modulo keeps the index from growing past five digits.
                std::snprintf(code, sizeof code, "%u%05u", unsigned(m) & 1u, unsigned(i) % 100000u);
                // Both versions get the same value, so the same table serves the finance and the
                // capital cases.
                const int16_t v = i % k.pendingEvery == 0 ? 3 : -3;
                t[m].push_back(Security(code, v, v));
            }
        // The cursor carries the position from one call to the next, so one cursor must serve the
        // whole walk.
        BaseBatchCursor c;
        HqSecurityKey keys[kFinanceBatch];
        std::vector<int> sizes;
        for (int n; (n = NextBaseBatch(t, c, k.batch == kCapitalBatch, k.batch, keys)) > 0;) {
            sizes.push_back(n);
            // Stops the test if the cursor fails to advance; the longest expected walk has three
            // batches.
            ASSERT_LE(sizes.size(), 10u);
        }
        EXPECT_EQ(sizes, k.sizes);
        int total = 0;
        for (int n : k.sizes)
            total += n;
        // Counted after the walk and still the full total: handing out a batch does not mark its
        // securities as fetched.
        EXPECT_EQ(CountBaseDataPending(t, k.batch == kCapitalBatch), total);
    }
}

TEST(LoginBaseData, BaseTableRowsAreRewrittenOrAppendedOnceEach)
{
    qortest::TempFolder user;
    std::vector<StockRecord> t[2];
    // 000002 is already stored (-4), so it must get no row, while the other two are pending.
    t[0] = {Security("000001", 5, 1), Security("000002", -4, 1), Security("000003", 7, 0)};
    t[1] = {Security("000001", 9, 2)}; // the same code in the other market
    ASSERT_TRUE(WriteBaseDbf(user.winPath(), t));
    // A written row flips the sign of its version, which takes the security out of the pending
    // set.
    EXPECT_EQ(t[0][0].baseVersion, -5);
    EXPECT_EQ(t[0][1].baseVersion, -4);
    EXPECT_EQ(t[1][0].baseVersion, -9);

    // A second round with new data rewrites the rows it has.
    t[0][0].baseVersion = 6;
    t[0][0].finance[FIN_ZGB] = 99.5f;
    // Pending again but with unchanged finance data, so its row must still read 42.25 afterwards.
    // 000003 stays at -7 and is not due.
    t[1][0].baseVersion = 10;
    ASSERT_TRUE(WriteBaseDbf(user.winPath(), t));
    DBFINFO dbf;
    ASSERT_EQ(OpenBase(&dbf, (user.winPath() + "hq_cache\\base.dbf").c_str(), DBF_MODE_READ), 0);
    // Three rows from the first write and two rewrites from the second still make three rows.
    ASSERT_EQ(GetRecordCount(&dbf), 3);
    char code[16], sc[8], zgb[32];
    std::vector<std::string> rows;
    // Record numbers start at 1, so the loop includes the count itself.
    for (long r = 1; r <= 3; ++r) {
        ASSERT_EQ(ReadDbf(&dbf, r), 0);
        GetFieldStr(&dbf, "GPDM", code, sizeof code);
        GetFieldStr(&dbf, "SC", sc, sizeof sc);
        GetFieldStr(&dbf, "ZGB", zgb, sizeof zgb);
        rows.push_back(std::string(code) + "/" + sc + "/" + std::to_string(std::atof(zgb)));
    }
    CloseBase(&dbf);
    // Code and market together identify a row: 000001 appears once for each market, and only the
    // Shenzhen one has the new 99.5. Rows keep the order in which they were first appended.
    EXPECT_EQ(rows, (std::vector<std::string>{"000001/0/99.500000", "000003/0/42.250000", "000001/1/42.250000"}));

    // Version maps: every non-zero version, absolute, Shenzhen first.
    ASSERT_TRUE(WriteVersionMap(user.winPath(), t, false));
    // Each line is the six-digit code followed directly by the version, padded to 12 characters:
    // 000001 with version 6 gives 0000016 and five spaces, with version 10 it gives 00000110 and
    // four. The market is not written, so only the order tells the two 000001 lines apart.
    EXPECT_EQ(user.read("hq_cache/base.map"), "0000016     \r\n0000024     \r\n0000037     \r\n00000110    \r\n");
    ASSERT_TRUE(WriteVersionMap(user.winPath(), t, true));
    // 000003 has capital version 0 and therefore no line.
    EXPECT_EQ(user.read("hq_cache/gbbq.map"), "0000011     \r\n0000021     \r\n0000012     \r\n");
}

TEST(LoginBaseData, ABaseTableThatIsNoTableIsLeftAlone)
{
    qortest::TempFolder user;
    user.write("hq_cache/base.dbf", "not a table");
    std::vector<StockRecord> t[2];
    t[0] = {Security("000001", 5, 1)};
    // The version may change sign only once the row is stored; flipping it here would make lost
    // data count as fetched.
    EXPECT_FALSE(WriteBaseDbf(user.winPath(), t));
    EXPECT_EQ(user.read("hq_cache/base.dbf"), "not a table");
    EXPECT_EQ(t[0][0].baseVersion, 5); // fetched again next time
}

TEST(LoginBaseData, CachedTablesCountOnlyForTheirHostPortDateAndHundred)
{
    qortest::TempFolder user;
    std::vector<StockRecord> t[2];
    t[0].assign(3, Security("000001", 1, 1));
    t[1].assign(2, Security("600000", 1, 1));
    HqCodeTableInfo info{20261216, 1205, 20261216, 1299};
    bool failed[2];
    user.write("zst_cache/old.zst", "x");
    user.write("hq_cache/sz.TCU", "x");
    ASSERT_TRUE(SaveCodeTables(user.winPath(), "10.0.0.1", 7709, info, t, failed));
    EXPECT_FALSE(user.exists("zst_cache/old.zst"));
    EXPECT_FALSE(user.exists("hq_cache/sz.TCU"));
    // The length is given explicitly because a string built from a plain literal would end at the
    // first zero byte.
    EXPECT_EQ(user.read("hq_cache/sh.TIK"), std::string(10, '\0'));
    struct Case {
        int market;
        const char* host;
        int port, date, version;
        bool current;
    };
    // Versions are compared by their hundreds: 1205 is cached for Shenzhen, so 1250 still matches
    // (both 12), while 1305 gives 13 and does not. For Shanghai 1299 is cached and 1200 matches,
    // so an older version in the same hundred also counts.
    const Case cases[] = {
        {0, "10.0.0.1", 7709, 20261216, 1205, true},  {0, "10.0.0.1", 7709, 20261216, 1250, true},
        {0, "10.0.0.1", 7709, 20261216, 1305, false}, {0, "10.0.0.2", 7709, 20261216, 1205, false},
        {0, "10.0.0.1", 7711, 20261216, 1205, false}, {1, "10.0.0.1", 7709, 20261217, 1299, false},
        {1, "10.0.0.1", 7709, 20261216, 1200, true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CodeTableCachedCurrent(user.winPath(), k.market, k.host, k.port, k.date, k.version), k.current)
            << k.market << " " << k.host << " " << k.port << " " << k.version;
    // A table that cannot be written keeps the one before it whole.
    const std::string before = user.read("hq_cache/shex.tnf");
    // A directory occupying the name of the temporary file makes the Shanghai write fail before
    // the real table is touched.
    std::filesystem::create_directories(user.path() / "hq_cache" / "shex.tnf.part");
    HqCodeTableInfo newer = info;
    newer.shVersion += 100;
    EXPECT_FALSE(SaveCodeTables(user.winPath(), "10.0.0.1", 7709, newer, t, failed));
    EXPECT_FALSE(failed[0]);
    // Failure is reported per market, and one failed market is enough to make the whole call
    // return false.
    EXPECT_TRUE(failed[1]);
    EXPECT_EQ(user.read("hq_cache/shex.tnf"), before);
    // A truncated header is no cache.
    user.write("hq_cache/szex.tnf", "short");
    // Host, port, date and version all equal the saved ones, so the short header alone must cause
    // the refusal.
    EXPECT_FALSE(CodeTableCachedCurrent(user.winPath(), 0, "10.0.0.1", 7709, 20261216, 1205));
}

} // namespace
