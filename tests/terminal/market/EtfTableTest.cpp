/*
 * Checks the built-in fund table, the three yes-or-no rules that tell which securities need
 * special three-decimal requests, and the loading of the user's warning switches. The rules read a
 * record built in memory by MakeStock and a process-wide three-decimals setting. The fixture turns
 * that setting on around a test, and with it off the rules answer 0. The warning test works on the
 * global list and user folder, so it saves both first and puts them back last.
 */
#include "terminal/market/EtfTable.h"

#include "terminal/market/CoreGlobals.h"
#include "terminal/market/StockRecord.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

StockRecord MakeStock(const char* code, int market, float close)
{
    StockRecord s {};
    // The record starts zeroed and the copy stops one byte short of the field, so even a code that
    // fills it stays terminated.
    std::strncpy(s.code, code, sizeof(s.code) - 1);
    s.market = static_cast<uint8_t>(market);
    s.storedClose = close;
    s.category = 1;
    return s;
}

class EtfTableTest : public ::testing::Test {
protected:
    void SetUp() override { SetServerThreeDecimals(true); }
    void TearDown() override { SetServerThreeDecimals(false); }
};

TEST(EtfTable, BuiltInEntries)
{
    ASSERT_EQ(kEtfCount, 5);
    EXPECT_STREQ(kEtfTable[0].code, "510050");
    EXPECT_STREQ(kEtfTable[0].name, "上证50  ETF");
    EXPECT_STREQ(kEtfTable[0].valueCode, "510051");
    EXPECT_STREQ(kEtfTable[0].indexCode, "000016");
    // The unary plus promotes the market to int, so a failure prints a number even when the field
    // is a character-sized type.
    EXPECT_EQ(+kEtfTable[3].market, 0);
    EXPECT_STREQ(kEtfTable[4].code, "159902");
    EXPECT_STREQ(kEtfTable[4].indexCode, "399101");
}

TEST_F(EtfTableTest, ThreeDecimalTests)
{
    // For 160105 and 150001 the minute answer turns on the close: 9.99 and 10.0 give 1, while
    // 10.01 and 11.0 give 0, so 10 itself is still inside the limit. The quote answer stays 1 on
    // both sides of it.
    struct Case {
        const char* code;
        int market;
        float close;
        int listed, minute, quote;
    } cases[] = {
        {"510050", 1, 2.5f, 1, 1, 1},
        {"510880", 1, 2.5f, 1, 1, 1},
        {"510051", 1, 2.5f, 0, 0, 0},  // the value quote is not a fund
        {"159902", 0, 2.5f, 1, 1, 1},  // by its prefix
        {"159999", 0, 2.5f, 1, 1, 1},  // not on the table, still listed
        {"160105", 0, 10.01f, 0, 0, 1},
        {"160105", 0, 9.99f, 0, 1, 1},
        {"160105", 0, 10.0f, 0, 1, 1},
        {"150001", 0, 1.0f, 0, 1, 1},
        {"150001", 0, 11.0f, 0, 0, 1},
        {"159901", 1, 2.5f, 0, 0, 0},  // a Shenzhen code on Shanghai
        {"510050", 0, 2.5f, 0, 0, 0},  // a Shanghai fund code on Shenzhen
        {"100213", 0, 100.0f, 0, 0, 1}, // Shenzhen bond
        {"010107", 1, 100.0f, 0, 0, 1}, // Shanghai bond
        {"600839", 1, 5.0f, 0, 0, 0},
        {"000001", 0, 5.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const StockRecord s = MakeStock(c.code, c.market, c.close);
        EXPECT_EQ(IsListedEtf(&s), c.listed) << c.code << " m" << c.market;
        EXPECT_EQ(NeedsExsolvedMinuteRequest(&s), c.minute) << c.code << " m" << c.market << " " << c.close;
        EXPECT_EQ(NeedsExsolvedQuoteRequest(&s), c.quote) << c.code << " m" << c.market;
    }
    EXPECT_EQ(IsListedEtf(nullptr), 0);
    EXPECT_EQ(NeedsExsolvedMinuteRequest(nullptr), 0);
    EXPECT_EQ(NeedsExsolvedQuoteRequest(nullptr), 0);
}

TEST(EtfTable, CapabilityOffAnswersNo)
{
    SetServerThreeDecimals(false);
    for (const char* code : {"510050", "159902", "160105", "100213"}) {
        // The close of 1.0 is under the limit of 10, so it is the setting and not the price that
        // makes the minute answer 0.
        const StockRecord s = MakeStock(code, code[0] == '5' ? 1 : 0, 1.0f);
        EXPECT_EQ(IsListedEtf(&s), 0) << code;
        EXPECT_EQ(NeedsExsolvedMinuteRequest(&s), 0) << code;
        EXPECT_EQ(NeedsExsolvedQuoteRequest(&s), 0) << code;
    }
}

TEST(ServerWarnFlags, LoadFromUserFile)
{
    qortest::TempFolder dir;
    // A key joins the warning's number and short name with '#', and its value replaces the item's
    // flag.
    dir.write("srvwarn.dat", "[WARNFLAG]\r\n12#ST01=0\r\n13#XYZ=1\r\n");
    const std::string savedFolder = CoreGlobals().userFolder;
    CoreGlobals().userFolder = dir.winPath();

    ServerWarnList& list = ServerWarnings();
    // The list is a reference to the shared one, so a full copy is needed to restore it.
    const ServerWarnList saved = list;
    list = ServerWarnList {};
    auto add = [&](int number, int flag, const char* code) {
        ServerWarnItem& item = list.items[list.count++];
        item.number = number;
        item.enabled = static_cast<int8_t>(flag);
        std::strncpy(item.shortName, code, sizeof(item.shortName) - 1);
    };
    add(12, 1, "ST01");  // switched off by the user
    add(13, 0, "XYZ");   // switched on
    add(14, 1, "NEW");   // not in the file: the server's flag stays
    // A code without its terminator is read within its field only.
    ServerWarnItem& full = list.items[list.count++];
    full.number = 15;
    full.enabled = 1;
    std::memset(full.shortName, 'A', sizeof(full.shortName));

    LoadServerWarnFlags();
    EXPECT_EQ(list.items[0].enabled, 0);
    EXPECT_EQ(list.items[1].enabled, 1);
    EXPECT_EQ(list.items[2].enabled, 1);
    EXPECT_EQ(list.items[3].enabled, 1);

    // A count beyond the array is bounded.
    list.count = 30000;
    // Nothing is compared here: the call only has to return without running off the array.
    LoadServerWarnFlags();

    list = saved;
    CoreGlobals().userFolder = savedFolder;
}

} // namespace
