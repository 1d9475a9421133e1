// The quote panel's rules: the largest volume and its order, bar widths,
// the price of each trace index with its fall-backs, colours, limits and
// the change texts, and reading answer 103.
#include "tests/trading/formkit/FormKitSupport.h"

#include "trading/formkit/QuotePanel.h"
#include "trading/link/CodeClassify.h"

namespace {

using namespace kittest;
using formkit::QuoteData;

// Checks the quote panel's functions on QuoteData values filled by hand, so that each expected
// number can be worked out from the test itself. Levels fills only the ten volumes, in book order
// from level 1; it has no bounds check, so neither list may hold more than five values. The
// prices, limits and texts are tested without a gateway or window. The last test goes the other
// way: it packs one row as answer 103, opens it with COrdicom and lets ReadQuoteLine fill the
// QuoteData.
QuoteData Levels(std::initializer_list<float> bids, std::initializer_list<float> asks)
{
    QuoteData q;
    int i = 0;
    for (float v : bids)
        q.bidVolume[i++] = v;
    i = 0;
    for (float v : asks)
        q.askVolume[i++] = v;
    return q;
}

TEST(QuotePanel, LargestVolumeTakesTheFirstOfEqualsInBidAskOrder)
{
    struct Case {
        const char* name;
        QuoteData q;
        float largest;
        // 0 to 4 stand for bids 1 to 5 and 5 to 9 for asks 1 to 5; -1 means that no volume is
        // above 0. Equal volumes go to the lower level, and to the bid within a level.
        int which;
    } cases[] = {
        {"bid 1 before an equal ask 1", Levels({100, 0, 0, 0, 0}, {100, 0, 0, 0, 0}), 100, 0},
        {"ask 1 strictly larger", Levels({100, 0, 0, 0, 0}, {101, 0, 0, 0, 0}), 101, 5},
        {"ask 1 before an equal bid 2", Levels({0, 50, 0, 0, 0}, {50, 0, 0, 0, 0}), 50, 5},
        {"bid 5 largest", Levels({1, 2, 3, 4, 500}, {5, 6, 7, 8, 9}), 500, 4},
        {"ask 5 largest", Levels({1, 2, 3, 4, 5}, {5, 6, 7, 8, 900}), 900, 9},
        {"all 0", Levels({0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}), 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -2, so a call that leaves the index unwritten fails, even when all
        // volumes are 0.
        int which = -2;
        EXPECT_FLOAT_EQ(formkit::LargestVolume(c.q, &which), c.largest);
        EXPECT_EQ(which, c.which);
    }
}

TEST(QuotePanel, BarWidthIsTheShareOfThePlace)
{
    EXPECT_EQ(formkit::BarWidth(300, 600, 84), 42);
    EXPECT_EQ(formkit::BarWidth(600, 600, 84), 84);
    // 84 * 1 / 600 is 0.14, which is cut to no bar at all.
    EXPECT_EQ(formkit::BarWidth(1, 600, 84), 0);
    // A largest volume of 0, as in an empty book, must give 0 and not a division by it.
    EXPECT_EQ(formkit::BarWidth(300, 0, 84), 0);
    EXPECT_EQ(formkit::BarWidth(0, 600, 84), 0);
}

TEST(QuotePanel, TraceIndexPricesAndTheirFallBacks)
{
    QuoteData q;
    for (int i = 0; i < 5; ++i) {
        // Asks run up from 10.05 to 10.09 and bids down from 10.04 to 10.00, so each level has its
        // own price.
        q.askPrice[i] = 10.05f + 0.01f * i;
        q.bidPrice[i] = 10.04f - 0.01f * i;
    }
    q.last = 10.06f;
    q.close = 9.80f;
    struct Case {
        int index;
        // The index runs down the book from the highest ask: 0 is ask 5, 4 is ask 1, 5 is bid 1
        // and 9 is bid 5. Indexes outside 0 to 9 take the last price.
        float expected;
    } cases[] = {{0, 10.09f}, {4, 10.05f}, {5, 10.04f}, {9, 10.00f}, {10, 10.06f}, {11, 10.06f}, {-1, 10.06f},
                 {100, 10.06f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_NEAR(formkit::ProposedPrice(q, c.index), c.expected, 1e-4);
    }
    // A level of 0 and a suspended security: last, then the close.
    q.bidPrice[0] = 0;
    EXPECT_NEAR(formkit::ProposedPrice(q, 5), 10.06f, 1e-4);
    // 0.0005 is not 0 but still counts as no price, so both calls go on to the close.
    q.last = 0.0005f;
    EXPECT_NEAR(formkit::ProposedPrice(q, 5), 9.80f, 1e-4);
    EXPECT_NEAR(formkit::ProposedPrice(q, 10), 9.80f, 1e-4);
    q.close = 0;
    EXPECT_EQ(formkit::ProposedPrice(q, 10), 0.0f);
}

TEST(QuotePanel, ColoursLimitsAndChangeTexts)
{
    EXPECT_EQ(formkit::PriceColour(10.1f, 10.0f), RGB(255, 0, 0));
    EXPECT_EQ(formkit::PriceColour(10.0f, 10.0f), RGB(0, 0, 0));
    EXPECT_EQ(formkit::PriceColour(9.9f, 10.0f), RGB(0, 128, 0));
    // Bonds and repos have the wide limits whatever the close.
    for (int kind : {0, 1, 3}) {
        // The close of 100 would give far narrower limits if the kind were ignored.
        const formkit::QuoteLimits l = formkit::ComputeLimits("国债", "010107", 1, 100, kind);
        EXPECT_FLOAT_EQ(l.up, 99999.99f);
        EXPECT_FLOAT_EQ(l.down, 0.01f);
    }
    const formkit::QuoteLimits stock = formkit::ComputeLimits("浦发银行", "600000", 1, 10, -1);
    EXPECT_FLOAT_EQ(stock.up, CalcOrderLimitPrice("浦发银行", "600000", 1, 10, 1));
    EXPECT_FLOAT_EQ(stock.down, CalcOrderLimitPrice("浦发银行", "600000", 1, 10, 0));
    EXPECT_EQ(formkit::ChangeRateText(10.2f, 10.0f, "%.2f"), "2.00%");
    EXPECT_EQ(formkit::ChangeText(9.8f, 10.0f, "%.2f"), "-0.20");
    // A close of 0.005 is too small to be a base for a rate, so the text stays empty.
    EXPECT_EQ(formkit::ChangeRateText(10.2f, 0.005f, "%.2f"), "");
    // A price of 0 means no trade yet; without this rule the text would be -10.000.
    EXPECT_EQ(formkit::ChangeText(0, 10.0f, "%.3f"), "");
    EXPECT_EQ(formkit::PriceText(0, "%.2f"), "");
    EXPECT_EQ(formkit::PriceText(2.3456f, "%.3f"), "2.346");
}

TEST(QuotePanel, ReadsTheQuoteLineAndCutsTheName)
{
    InstallOrderDictionary();
    Row r = {{141, "浦发银行股份有限公司"}, {946, "10.00"}, {949, "10.20"}, {948, "0.5"}, {956, "1"},
             {940, "11.00"}, {941, "9.00"}, {954, "2.00%"}, {955, "0.20"}};
    for (int i = 0; i < 5; ++i) {
        r[910 + i] = std::to_string(10.19 - 0.01 * i);
        // Every level gets its own volume, so a shifted index shows: field 904 carries 500 and
        // must arrive in bidVolume[4].
        r[900 + i] = std::to_string(100 * (i + 1));
        r[930 + i] = std::to_string(10.20 + 0.01 * i);
        r[920 + i] = std::to_string(50 * (i + 1));
    }
    const std::vector<uint8_t> rows = Pack(103, {r});
    Answer a(rows);
    COrdicom o(&g_wtDict);
    ASSERT_TRUE(a.reply.Open(o, 103));
    ASSERT_EQ(o.MoveToLine(1), 0);
    QuoteData q;
    formkit::ReadQuoteLine(o, q);
    // Eight of the ten characters are kept, and the cut falls between two characters.
    EXPECT_EQ(q.name, "浦发银行股份有限");
    EXPECT_FLOAT_EQ(q.close, 10.0f);
    EXPECT_FLOAT_EQ(q.last, 10.2f);
    EXPECT_FLOAT_EQ(q.interest, 0.5f);
    EXPECT_EQ(q.limitsInQuote, 1);
    EXPECT_EQ(q.limitUp, "11.00");
    EXPECT_EQ(q.changeRate, "2.00%");
    EXPECT_FLOAT_EQ(q.bidVolume[4], 500);
    EXPECT_FLOAT_EQ(q.askPrice[0], 10.2f);
}

} // namespace
