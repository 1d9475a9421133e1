/*
 * Checks the price rules that need nothing but the record and quote passed in: index codes,
 * decimals, average price, integer price scales and lot trading. Most tests walk a table of code
 * and market pairs, because a code has no meaning without its market: 000001 is an index on market
 * 1 and a share on market 0. No security table is loaded and no global state is changed, so the
 * tests can run in any order. The null record is tried against each group of rules as well.
 */
#include "terminal/market/PriceRules.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockRecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

StockRecord MakeStockFormatPriceTest(const char* code, int market)
{
    StockRecord s {};
    std::strncpy(s.code, code, sizeof(s.code) - 1);
    s.market = static_cast<uint8_t>(market);
    // The average price test relies on this lot size to turn lots into shares.
    s.lotSize = 100.0f;
    s.category = 1;
    return s;
}

TEST(FormatPrice, IsIndexCode)
{
    // Neighbouring codes pin the edges of the index ranges on market 1: 000029 is in and 000030 is
    // out, 000999 is in and 001000 is out. On market 2 even 000300 and 399001 are no indexes.
    struct Case {
        const char* code;
        int market;
        int expected;
    } cases[] = {
        {"000300", 1, 1}, {"000001", 1, 1}, {"000029", 1, 1}, {"000030", 1, 0},
        {"000900", 1, 1}, {"000999", 1, 1}, {"001000", 1, 0}, {"999999", 1, 1},
        {"999000", 1, 0}, {"600839", 1, 0}, {"880001", 1, 1}, {"830001", 1, 1},
        {"399001", 0, 1}, {"000001", 0, 0}, {"880001", 0, 1}, {"399001", 2, 0},
        {"000300", 2, 0}, {"ABCDEF", 1, 0}, {"", 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsIndexCode(c.code, c.market), c.expected) << c.code << " market " << c.market;
    EXPECT_EQ(IsIndexCode(nullptr, 1), 0);
    EXPECT_EQ(IsIndexStock(nullptr), 0);
    const StockRecord hs300 = MakeStockFormatPriceTest("000300", 1);
    EXPECT_EQ(IsIndexStock(&hs300), 1);
}

TEST(FormatPrice, ExchangeDecimals)
{
    struct Case {
        const char* code;
        int market;
        int expected;
    } cases[] = {
        {"900901", 1, 3}, // Shanghai B share
        {"999999", 1, 2}, // index
        {"000001", 1, 2}, // index
        {"131800", 0, 3}, // Shenzhen repurchase
        {"000001", 0, 2},
        {"204001", 1, 3}, // Shanghai repurchase
        {"510050", 1, 3}, {"159901", 0, 3}, {"160105", 0, 3}, {"420001", 0, 3},
        {"030001", 0, 3}, {"080001", 0, 3}, {"170001", 1, 3}, {"180001", 0, 3},
        {"600839", 1, 2}, {"131800", 1, 2}, {"399001", 0, 2},
    };
    for (const auto& c : cases) {
        const StockRecord s = MakeStockFormatPriceTest(c.code, c.market);
        EXPECT_EQ(GetPriceDecimals(&s), c.expected) << c.code << " market " << c.market;
    }
    EXPECT_EQ(GetPriceDecimals(nullptr), 0);
}

TEST(FormatPrice, ExtendedDecimalsCorrectTheRecord)
{
    // The function may write to the record, so a case holds both the returned decimals and those
    // left in the record. With category 2 and a close of 3999, 3 decimals become 2 in both places;
    // with category 5 and 9999 the result is 2 but the record keeps 3.
    struct Case {
        int category;
        float close;
        int decimals;
        int expected;
        int stored;
    } cases[] = {
        {5, 10000.5f, 3, 1, 3}, {5, 9999.0f, 3, 2, 3}, {2, 4000.5f, 3, 0, 3},
        {2, 3999.0f, 3, 2, 2},  {3, 1000.0f, 3, 2, 2}, {3, 10000.0f, 3, 1, 1},
        {3, 10000.0f, 4, 4, 4}, {3, 12.0f, 3, 3, 3},
    };
    for (const auto& c : cases) {
        StockRecord s = MakeStockFormatPriceTest("HSI", 31);
        s.position = 10000;
        s.category = static_cast<uint8_t>(c.category);
        s.storedClose = c.close;
        s.extDecimals = static_cast<uint8_t>(c.decimals);
        EXPECT_EQ(GetExtPriceDecimals(&s), c.expected) << c.category << " " << c.close;
        EXPECT_EQ(s.extDecimals, c.stored);
    }
    EXPECT_EQ(GetExtPriceDecimals(nullptr), 0);
}

TEST(FormatPrice, AveragePrice)
{
    QuoteSnapshot q {};
    q.prevClose = 10.0f;
    q.last = 10.5f;
    q.volume = 100;                  // lots
    q.amount = 101000.0f + 50 * 10.1f; // 10,050 shares at 10.1
    // The odd shares sit above the low six bits of the flags. 100 lots of 100 plus 50 make 10,050
    // shares, and 101,505 / 10,050 is 10.1. Leaving the 50 out would give 10.1505, well outside
    // the tolerance.
    q.flags = static_cast<uint16_t>(50 << 6);

    StockRecord share = MakeStockFormatPriceTest("600839", 1);
    EXPECT_NEAR(GetAveragePrice(&share, &q), 10.1f, 1e-4);

    QuoteSnapshot idle = q;
    // Without volume there is nothing to divide by, so the previous close is the answer.
    idle.volume = 0;
    EXPECT_FLOAT_EQ(GetAveragePrice(&share, &idle), 10.0f);

    StockRecord index = MakeStockFormatPriceTest("000001", 1);
    QuoteSnapshot iq {};
    // The steps below fill one field after another to show their rank for an index: the average
    // wins over the third ask price, which wins over the previous close.
    iq.prevClose = 3000.0f;
    EXPECT_FLOAT_EQ(GetAveragePrice(&index, &iq), 3000.0f);
    iq.askPrice[2] = 3010.0f;
    EXPECT_FLOAT_EQ(GetAveragePrice(&index, &iq), 3010.0f);
    iq.average = 3020.0f;
    EXPECT_FLOAT_EQ(GetAveragePrice(&index, &iq), 3020.0f);

    StockRecord repo = MakeStockFormatPriceTest("131800", 0);
    // A repurchase answers with its last price, 10.5, although this quote's amount and volume
    // would give 10.1.
    EXPECT_FLOAT_EQ(GetAveragePrice(&repo, &q), 10.5f);
    StockRecord shRepo = MakeStockFormatPriceTest("204001", 1);
    EXPECT_FLOAT_EQ(GetAveragePrice(&shRepo, &q), 10.5f);

    StockRecord ext = MakeStockFormatPriceTest("HSI", 31);
    // An extended market and a null record both give 0.001 and not zero.
    EXPECT_FLOAT_EQ(GetAveragePrice(&ext, &q), 0.001f);
    EXPECT_FLOAT_EQ(GetAveragePrice(nullptr, &q), 0.001f);
}

TEST(FormatPrice, IntegerPriceScales)
{
    StockRecord share = MakeStockFormatPriceTest("600839", 1);
    StockRecord forex = MakeStockFormatPriceTest("USDJPY", 40);
    forex.category = 4;
    // Scale 0 takes the security's own default, three decimals for a share or no record and four
    // for category 4. Scale 5 divides the share's 123456 by 100,000, but the category 4 record
    // still uses four decimals and gives 12.3456.
    struct Case {
        const StockRecord* stock;
        uint32_t value;
        int scale;
        float price;
    } cases[] = {
        {&share, 12345, 0, 12.345f}, {nullptr, 12345, 0, 12.345f}, {&share, 12345, 4, 1.2345f},
        {&forex, 12345, 0, 1.2345f}, {&share, 123456, 5, 1.23456f}, {&forex, 123456, 5, 12.3456f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(PriceFromInt(c.stock, c.value, c.scale), c.price, 1e-5) << c.value << " " << c.scale;
        // The float is compared with a tolerance, but the way back must give exactly the integer
        // it came from.
        EXPECT_EQ(PriceToInt(c.stock, c.price, c.scale), c.value) << c.value << " " << c.scale;
    }
    // Prices outside the unsigned range are clamped to its ends; a plain cast of such a float
    // would be undefined.
    EXPECT_EQ(PriceToInt(&share, -1.0f, 0), 0u);
    EXPECT_EQ(PriceToInt(&share, 1e30f, 0), 0xFFFFFFFFu);
}

TEST(FormatPrice, LotTraded)
{
    struct Case {
        const char* code;
        int market;
        int expected;
    } cases[] = {
        {"000001", 1, 1}, // index
        {"600839", 1, 1},
        {"000001", 0, 1},
        {"031001", 0, 0}, // warrant
        {"100001", 0, 0}, // bonds
        {"120001", 0, 0},
        {"131800", 0, 0}, // repurchase
        {"159901", 0, 1}, // fund
        {"580001", 1, 0}, // warrant
        {"010001", 1, 0}, // bond
        {"204001", 1, 0}, // repurchase
        {"510050", 1, 1},
        {"900901", 1, 1},
    };
    for (const auto& c : cases) {
        const StockRecord s = MakeStockFormatPriceTest(c.code, c.market);
        EXPECT_EQ(IsLotTraded(c.market, &s), c.expected) << c.code;
    }
    // The market is passed beside the record, yet a valid market alone is not enough for a yes.
    EXPECT_EQ(IsLotTraded(0, nullptr), 0);
}

} // namespace
