// The panel's values from hand-computed quotes and records, its requests on
// the test quote server, the refresh broadcast, pausing and the related
// security switch.

#include "tests/terminal/charts/panel/PanelTestSupport.h"
#include "tests/support/TestViewHost.h"

#include "tests/peers/quote_server/ExtMarketServer.h"
#include "tests/support/SpinLink.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/EtfTable.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/TradeClock.h"

#include "platform/ui/MessageBox.h"
#include "tests/terminal/view/TestNavigator.h"

#include <cmath>
#include <cstring>

namespace {

using hqtest::BookQuote;
using hqtest::PanelFixture;

// Extends the panel fixture with a one-call helper, so that a test states only the security and
// its quote. The index and request fixtures below build on it too.
class HqValues : public PanelFixture {
protected:
    // Stores the quote first and binds afterwards, because Bind resets the panel without a request
    // and the values can then come only from the store. An unknown code fails the test and returns
    // null, so callers assert the pointer before they use it.
    std::unique_ptr<CHqUnit> Panel(const char* code, int marketByte, const QuoteSnapshot& q)
    {
        StockRecord* s = Stock(code, marketByte);
        EXPECT_TRUE(s) << code;
        if (!s)
            return nullptr;
        SetQuote(s, q);
        auto unit = MakePanel();
        Bind(*unit, Number(code, marketByte));
        return unit;
    }
};

TEST_F(HqValues, TheFactoriesMakeThePanelForBothTypes)
{
    // ConstructUnit hands back a plain CUnit, so the dynamic_cast also proves which class was
    // made. Both types give the same class and differ in lowMode. No security is bound here, yet
    // securityChanged must already be 1.
    UnitCreateInfo info;
    info.ownerView = host.get();
    info.slot = 1;
    for (int type : {UT_HQ, UT_LOWHQ}) {
        info.type = type;
        std::unique_ptr<CUnit> unit(ConstructUnit(type, info));
        auto* panel = dynamic_cast<CHqUnit*>(unit.get());
        ASSERT_TRUE(panel) << type;
        EXPECT_EQ(panel->lowMode, type == UT_LOWHQ ? 1 : 0);
        EXPECT_EQ(panel->securityChanged, 1);
    }
}

TEST_F(HqValues, OrderBookFigures)
{
    QuoteSnapshot q = BookQuote(10, 10.5f, 100);
    auto unit = Panel("000001", 0, q);
    ASSERT_TRUE(unit);
    // Bids 100+200+..+500 = 1500, asks 500+..+100 = 1500.
    EXPECT_EQ(unit->values.bidSum, 1500u);
    EXPECT_EQ(unit->values.askSum, 1500u);
    EXPECT_EQ(unit->values.orderDiff, 0);
    EXPECT_FLOAT_EQ(unit->values.orderRatio, 0);

    // Raises bid 1 from 100 to 2100. The difference is 3500 - 1500 = 2000, and the ratio is that
    // difference over the whole book in percent: 2000 / 5000 x 100 = 40.
    q.bidVolume[0] = 2100; // B = 3500, A = 1500
    SetQuote(unit->stock, q);
    // Message 5088 makes the bound panel compute anew from the stored quote, so each later step
    // stores a changed quote and sends it again.
    unit->ProcessMsg(5088, 0, 0);
    EXPECT_EQ(unit->values.orderDiff, 2000);
    EXPECT_NEAR(unit->values.orderRatio, 40.0f, 1e-4);

    // An empty book: no division by zero.
    QuoteSnapshot empty = q;
    for (int i = 0; i < 5; ++i)
        empty.bidVolume[i] = empty.askVolume[i] = 0;
    SetQuote(unit->stock, empty);
    unit->ProcessMsg(5088, 0, 0);
    EXPECT_EQ(unit->values.orderRatio, 0.0f);
    EXPECT_EQ(unit->values.orderDiff, 0);

    // Negative volumes of a bad quote count as none.
    empty.bidVolume[2] = -5;
    // The panel's volumes are unsigned, so -5 taken over as it stands would become 4294967291.
    // Both the level's own volume and the sum must show 0.
    SetQuote(unit->stock, empty);
    unit->ProcessMsg(5088, 0, 0);
    EXPECT_EQ(unit->values.bidSum, 0u);
    EXPECT_EQ(unit->values.bidVolume[2], 0u);
}

TEST_F(HqValues, AuctionPriceGivesTheChange)
{
    // Before the first trade there is no last price, but bid 1 and ask 1 meet at 10.5. That common
    // price stands in for the change, 10.5 - 10 = 0.5 or 5 %, while the last price itself stays 0.
    QuoteSnapshot q{};
    q.prevClose = 10;
    q.bidPrice[0] = q.askPrice[0] = 10.5f;
    q.bidVolume[0] = q.askVolume[0] = 300;
    auto unit = Panel("000001", 0, q);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->values.last, 0.0f);
    EXPECT_NEAR(unit->values.change, 0.5f, 1e-5);
    EXPECT_NEAR(unit->values.changePercent, 5.0f, 1e-4);

    // Not an auction: bid 1 differs from ask 1, no last: no change.
    q.askPrice[0] = 10.6f;
    // Computing from the missing last price would show a fall of 10, or -100 %. Without a common
    // price both figures have to be 0 instead.
    SetQuote(unit->stock, q);
    unit->ProcessMsg(5088, 0, 0);
    EXPECT_EQ(unit->values.change, 0.0f);
    EXPECT_EQ(unit->values.changePercent, 0.0f);
}

TEST_F(HqValues, EarningsRatioByReportMonths)
{
    StockRecord* s = Stock("000001", 0);
    ASSERT_TRUE(s);
    // The ratio sets the price against earnings scaled to a full year. Earnings per share are 1000
    // / 10000 = 0.1; for a three-month report they scale to 0.4, and 12 / 0.4 = 30. A twelve-month
    // report needs no scaling: 12 / 0.1 = 120. Zero months give no ratio.
    s->finance[FIN_ZGB] = 10000;
    s->finance[FIN_JLY] = 1000;
    s->finance[FIN_JZC] = 50000;
    struct Case {
        float months;
        float pe;
    } cases[] = {{3, 30}, {6, 60}, {9, 90}, {12, 120}, {0, 0}};
    for (const Case& c : cases) {
        // Written to the store's record before the panel is made, since Panel looks up the same
        // record and computes while binding.
        s->reportMonths = c.months;
        auto unit = Panel("000001", 0, BookQuote(11.5f, 12, 100));
        ASSERT_TRUE(unit);
        EXPECT_NEAR(unit->values.pe, c.pe, 1e-3) << c.months;
        // The per-share values are not scaled by the report months: 50000 / 10000 = 5 and 1000 /
        // 10000 = 0.1 hold in all five cases.
        EXPECT_NEAR(unit->values.netAssets, 5.0f, 1e-5);
        EXPECT_NEAR(unit->values.earnings, 0.1f, 1e-6);
    }
    // No trade yet: the previous close prices the ratio.
    s->reportMonths = 12;
    QuoteSnapshot q{};
    q.prevClose = 6;
    auto unit = Panel("000001", 0, q);
    // With last at 0 the previous close takes its place: 6 / 0.1 = 60.
    EXPECT_NEAR(unit->values.pe, 60.0f, 1e-3);

    // No share capital: no ratio, no per-share values.
    s->finance[FIN_ZGB] = 1;
    unit = Panel("000001", 0, BookQuote(11.5f, 12, 100));
    EXPECT_EQ(unit->values.pe, 0.0f);
    EXPECT_EQ(unit->values.netAssets, 0.0f);
    EXPECT_EQ(unit->values.earnings, 0.0f);

    // Net assets zero: the adjusted value per share stands in.
    s->finance[FIN_ZGB] = 10000;
    s->finance[FIN_JZC] = 0;
    // This field is a per-share value already, so it is shown as it is and not divided by the
    // share capital.
    s->finance[FIN_TZMGJZ] = 3.25f;
    unit = Panel("000001", 0, BookQuote(11.5f, 12, 100));
    EXPECT_NEAR(unit->values.netAssets, 3.25f, 1e-6);
}

TEST_F(HqValues, TurnoverAndVolumeRatio)
{
    StockRecord* s = Stock("000001", 0);
    ASSERT_TRUE(s);
    s->lotSize = 100;
    s->tradableShares = 5000; // 50 million shares
    s->serverValue = 250;     // lots per minute of past days
    // BookQuote sets a volume of 50,000 lots, and the fixture's clock stands at 10:30. The volume
    // ratio depends on that clock, so moving it in SetUp changes the expected number here.
    auto unit = Panel("000001", 0, BookQuote(10, 10.2f, 100));
    ASSERT_TRUE(unit);
    // 50,000 lots x 100 shares of 50 million: 10 %.
    EXPECT_NEAR(unit->values.turnover, 10.0f, 1e-4);
    // At 10:30 the day is in its 61st trading minute: 50,000 / 61 / 250.
    EXPECT_NEAR(unit->values.volumeRatio, 50000.0f / 61 / 250, 1e-4);

    // As with the share capital, 1 tradable share counts as none. A past volume of 0 must likewise
    // give a ratio of 0 and no division.
    s->tradableShares = 1;
    s->serverValue = 0;
    unit = Panel("000001", 0, BookQuote(10, 10.2f, 100));
    EXPECT_EQ(unit->values.turnover, 0.0f);
    EXPECT_EQ(unit->values.volumeRatio, 0.0f);
}

TEST_F(HqValues, PreviousFundValues)
{
    // TearDown does not reset this switch, so the test turns it off again itself after the last
    // panel.
    SetServerThreeDecimals(true);
    // Shenzhen: the quote's value field is 100 x the previous unit value.
    QuoteSnapshot q = BookQuote(1.2f, 1.25f, 100);
    q.average = 123.4f;
    auto sz = Panel("159901", 0, q);
    ASSERT_TRUE(sz);
    EXPECT_EQ(sz->kind.listedEtf, true);
    EXPECT_NEAR(sz->values.prevFundValue, 1.234f, 1e-5);

    // Shanghai: the previous close of the fund's value code.
    QuoteSnapshot value{};
    value.prevClose = 2.345f;
    // The value code 510051 belongs to the fund 510050. Its quote has to be stored before the
    // fund's panel is bound, because binding computes the values.
    SetQuote(Stock("510051", 1), value);
    // The fund's own previous close is 2.3, so reading the wrong security would show against the
    // expected 2.345.
    auto sh = Panel("510050", 1, BookQuote(2.3f, 2.35f, 100));
    ASSERT_TRUE(sh);
    EXPECT_NEAR(sh->values.prevFundValue, 2.345f, 1e-6);
    SetServerThreeDecimals(false);
}

TEST_F(HqValues, PausedKeepsOnlyTheDayFigures)
{
    QuoteSnapshot q = BookQuote(10, 10.4f, 100);
    // The trade count lies in the raw bytes of newer1, so it is copied in bytewise and must come
    // out as the same 777.
    uint32_t trades = 777;
    std::memcpy(q.newer1, &trades, 4);
    auto unit = Panel("000001", 0, q);
    ASSERT_TRUE(unit);
    // With wparam 1 message 5099 pauses the panel, and 5100 answers with the paused state. The
    // recomputation by 5088 then runs under the pause and has to leave out whatever moves during
    // trading.
    unit->ProcessMsg(5099, 1, 0);
    EXPECT_EQ(unit->ProcessMsg(5100, 0, 0), 1);
    unit->ProcessMsg(5088, 0, 0);
    const HqPanelValues& v = unit->values;
    EXPECT_EQ(v.prevClose, 10.0f);
    EXPECT_EQ(v.open, 10.0f);
    EXPECT_EQ(v.amount, q.amount);
    EXPECT_EQ(v.tradeCount, 777u);
    // Each of these except the change is filled in the stored quote or follows directly from it,
    // so a zero here shows that the pause suppressed it and not that the input was empty.
    for (float f : {v.orderRatio, v.average, v.last, v.high, v.low, v.change})
        EXPECT_EQ(f, 0.0f);
    for (uint32_t u : {v.bidSum, v.askSum, v.volume, v.curVolume, v.outerVolume, v.innerVolume, v.bidVolume[0]})
        EXPECT_EQ(u, 0u);

    // A cut time pauses first.
    unit->ProcessMsg(5099, 0, 0);
    EXPECT_EQ(unit->paused, 0);
    // The panel has just been resumed, so it is the cut time message alone that sets the paused
    // flag again. The 600 is kept unchanged.
    unit->ProcessMsg(5105, 600, 0);
    EXPECT_EQ(unit->paused, 1);
    EXPECT_EQ(unit->cutTime, 600);
}

// The index quote set with class amounts in the composite's level fields
// and the counts of rising and falling shares in its level-1 volumes.
class HqIndexValues : public HqValues {
protected:
    void SetUp() override
    {
        // The base SetUp comes first, because the rows below are written into the store it
        // creates.
        HqValues::SetUp();
        // The amounts of the second and third row of each exchange become the class A and B
        // figures. Only the two composites carry a volume, which the turnover test adds up to
        // 1,000,000.
        struct Row {
            const char* code;
            int market;
            float amount;
            uint32_t volume;
        } rows[] = {{"399001", 0, 1000, 400000}, {"399002", 0, 700, 0}, {"399003", 0, 30, 0},
                    {"999999", 1, 2000, 600000}, {"999998", 1, 1500, 0}, {"999997", 1, 60, 0}};
        for (const Row& r : rows) {
            QuoteSnapshot q{};
            // All six indexes share these prices: a change of 30 is 1 % of 3000, and the range
            // 3050 - 2990 = 60 gives an amplitude of 2 %.
            q.prevClose = 3000;
            q.last = 3030;
            q.open = 3010;
            q.high = 3050;
            q.low = 2990;
            q.amount = r.amount;
            q.volume = r.volume;
            // The last digit picks out the composites 399001 and 999999; none of the other four
            // codes ends in 1 or 9.
            if (r.code[5] == '1' || r.code[5] == '9') {
                // Shenzhen counts in ones and Shanghai in tens, so a sum tells where its parts
                // came from: funds of 1 + 10 give 11, and a missing exchange would leave 1 or 10.
                const float base = r.market == 0 ? 1 : 10;
                q.bidPrice[0] = 1 * base;  // byte 60: funds
                q.bidPrice[1] = 2 * base;  // byte 64: bonds
                q.bidPrice[2] = 3 * base;  // byte 68: treasuries
                q.askPrice[0] = 4 * base;  // byte 100: warrants
                q.askPrice[1] = 5 * base;  // byte 104: others
                q.bidVolume[0] = 321;
                q.askVolume[0] = 123;
            }
            SetQuote(Stock(r.code, r.market), q);
        }
        // These quotes have ordinary book prices near 3535 in the level fields. A panel that read
        // the class amounts from its own quote would therefore be far off the expected sums.
        SetQuote(Stock("399300", 0), BookQuote(3500, 3535, 1));
        SetQuote(Stock("000300", 1), BookQuote(3500, 3535, 1));
    }
};

TEST_F(HqIndexValues, ClassAmountsByFamily)
{
    struct Case {
        const char* code;
        int market;
        float a, b, treasury, fund, warrant, bond, other;
    } cases[] = {
        {"399001", 0, 700, 30, 3, 1, 4, 2, 5},
        {"999999", 1, 1500, 60, 30, 10, 40, 20, 50},
        {"399300", 0, 2200, 90, 33, 11, 44, 22, 55},
        {"000300", 1, 2200, 90, 33, 11, 44, 22, 55},
    };
    // A composite shows its own exchange's amounts, while both CSI-300 codes show the sums of the
    // two exchanges. Class A is 700 + 1500 = 2200, class B 30 + 60 = 90 and treasuries 3 + 30 =
    // 33.
    for (const Case& c : cases) {
        auto unit = MakePanel();
        Bind(*unit, Number(c.code, c.market));
        ASSERT_EQ(unit->isIndex, 1) << c.code;
        const float* k = unit->indexValues.classAmount;
        EXPECT_FLOAT_EQ(k[HQ_CLASS_A], c.a) << c.code;
        EXPECT_FLOAT_EQ(k[HQ_CLASS_B], c.b) << c.code;
        EXPECT_FLOAT_EQ(k[HQ_CLASS_TREASURY], c.treasury) << c.code;
        EXPECT_FLOAT_EQ(k[HQ_CLASS_FUND], c.fund) << c.code;
        EXPECT_FLOAT_EQ(k[HQ_CLASS_WARRANT], c.warrant) << c.code;
        EXPECT_FLOAT_EQ(k[HQ_CLASS_BOND], c.bond) << c.code;
        EXPECT_FLOAT_EQ(k[HQ_CLASS_OTHER], c.other) << c.code;
    }
}

TEST_F(HqIndexValues, FiguresTurnoverAndCounts)
{
    auto unit = MakePanel();
    Bind(*unit, Number("399001", 0));
    const IndexPanelValues& v = unit->indexValues;
    EXPECT_NEAR(v.change, 30, 1e-3);
    EXPECT_NEAR(v.changePercent, 1, 1e-4);
    EXPECT_NEAR(v.amplitude, 2, 1e-4);
    EXPECT_EQ(v.rising, 321u);
    EXPECT_EQ(v.falling, 123u);
    // Stops the test before a division by a missing total. The quotient needs no further factor:
    // volume in lots of 100 over shares in ten thousands is a percentage already.
    ASSERT_GT(unit->totals.tradableShares, 0.1f);
    EXPECT_NEAR(v.turnover, 400000 / unit->totals.tradableShares, 1e-3);

    // The CSI-300 family adds the volumes of both composites over both markets' shares.
    const MarketTotals both = ComputeMarketTotals(2);
    for (const char* code : {"399300", "000300"}) {
        auto csi = MakePanel();
        // The first digit tells the market of these two codes only: 000300 is looked up in market
        // 1 and 399300 in market 0.
        Bind(*csi, Number(code, code[0] == '0' ? 1 : 0));
        ASSERT_EQ(csi->kind.csi300, true) << code;
        EXPECT_NEAR(csi->indexValues.turnover, 1000000 / both.tradableShares, 1e-3) << code;
        EXPECT_NEAR(csi->totals.tradableShares, both.tradableShares, 1e-2) << code;
    }
}

TEST_F(HqIndexValues, ABroadcastOfTheExchangesIndexesRefreshesTheIndexPanel)
{
    auto unit = MakePanel();
    Bind(*unit, Number("999999", 1));
    // An index panel draws on quotes of securities other than its own, so it has to accept
    // refreshes for numbers it is not bound to.
    EXPECT_EQ(unit->takesEveryRefresh, 1);
    EXPECT_FLOAT_EQ(unit->indexValues.classAmount[HQ_CLASS_A], 1500);
    QuoteSnapshot q{};
    q.amount = 1900;
    // Changes only the store. The panel keeps showing 1500 until a refresh that concerns its
    // exchange arrives.
    SetQuote(Stock("999998", 1), q);
    // Another exchange's index: nothing.
    unit->ProcessMsg(2233, static_cast<uint16_t>(Number("399002", 0)), 0);
    EXPECT_FLOAT_EQ(unit->indexValues.classAmount[HQ_CLASS_A], 1500);
    // The number is that of 999998, not of the bound 999999. Sharing the exchange is enough to
    // recompute, and the class A amount moves to 1900.
    unit->ProcessMsg(2233, static_cast<uint16_t>(Number("999998", 1)), 0);
    EXPECT_FLOAT_EQ(unit->indexValues.classAmount[HQ_CLASS_A], 1900);
}

TEST_F(HqIndexValues, PausedIndexKeepsThePreviousClose)
{
    auto unit = MakePanel();
    Bind(*unit, Number("399001", 0));
    // Message 2244 pauses here, where the stock test uses 5099. The next recomputation then clears
    // the class amounts along with the prices and keeps the previous close.
    unit->ProcessMsg(2244, 1, 0);
    unit->ProcessMsg(5088, 0, 0);
    EXPECT_EQ(unit->indexValues.prevClose, 3000.0f);
    EXPECT_EQ(unit->indexValues.last, 0.0f);
    EXPECT_EQ(unit->indexValues.classAmount[HQ_CLASS_A], 0.0f);
}

// Requests on the test quote server.
class HqRequests : public HqValues {
protected:
    void SetUp() override
    {
        HqValues::SetUp();
        // Connecting has to follow the base SetUp, since the link reports to the host window made
        // there.
        Connect();
    }
};

TEST_F(HqRequests, ResetAsksForTheQuoteAndTheReplyFillsTheCopy)
{
    auto unit = MakePanel();
    // Binds without a reset, so the 5086 below is the first message that may ask the server.
    // Clearing the list then makes requests[0] the panel's own request.
    unit->ProcessMsg(5084, static_cast<uint16_t>(Number("600000", 1)), 0);
    requests.clear();
    unit->ProcessMsg(5086, 0, 0);
    // The host counts a preamble each time a unit prepares a request, so asking can be checked
    // before any reply has come in.
    EXPECT_EQ(host->preambles, 1);
    ASSERT_TRUE(Spin([&] { return host->replies >= 1; }));
    EXPECT_EQ(host->lastReplyRouting, MakeOwnerId(1, 0));
    ASSERT_FALSE(requests.empty());
    // The request body opens with the function number, low byte first. The casts to uint8_t keep
    // bytes above 0x7F from being sign-extended.
    const uint16_t function = static_cast<uint16_t>(uint8_t(requests[0][0]) | uint8_t(requests[0][1]) << 8);
    EXPECT_TRUE(function == 1311 || function == 1328) << function;
    const QuoteSnapshot want = market.QuoteAt(*market.market().sh.data(), 0);
    (void)want;
    QuoteSnapshot stored{};
    store->GetQuote(unit->stock, &stored);
    // Two empty quotes would also be equal, so a real price is required before the panel's copy
    // and values are compared with the store.
    EXPECT_GT(stored.last, 0.0001f);
    EXPECT_FLOAT_EQ(unit->quote.last, stored.last);
    EXPECT_FLOAT_EQ(unit->values.last, stored.last);

    // wparam 1 resets without a request; offline never asks.
    requests.clear();
    const int before = host->preambles;
    unit->ProcessMsg(5086, 1, 0);
    TableState().online = false;
    unit->ProcessMsg(5086, 0, 0);
    EXPECT_EQ(host->preambles, before);

    // Resuming asks again at once.
    TableState().online = true;
    // Pausing must not ask and resuming must ask once, so the pair adds exactly one preamble.
    unit->ProcessMsg(5099, 1, 0);
    unit->ProcessMsg(5099, 0, 0);
    EXPECT_EQ(host->preambles, before + 1);
    // Waits until the second reply is in, because the host passes replies to the panel through a
    // raw pointer and the panel ends with this test.
    ASSERT_TRUE(Spin([&] { return host->replies >= 2; }));
}

TEST_F(HqRequests, AnExtendedSecurityAsksOnTheExtendedLink)
{
    // The extended server of the same market, logged in.
    quotesrv::ExtMarketServer extServer(market);
    market.dsLoggedIn = true;
    ASSERT_TRUE(extServer.Start(0));
    CHqLink extLink(1);
    // The host finds the link of a message by its index, so the extended link has to be entered
    // before it connects.
    host->links[1] = &extLink;
    // The flag serves both links and may still be set from the first connection, in which case the
    // wait below would end at once.
    host->connected = false;
    extLink.SetHost("127.0.0.1", extServer.port());
    ASSERT_EQ(extLink.Connect(), 1);
    // The fixture's own Spin drives the main link only, so the extended link is passed here
    // explicitly.
    ASSERT_TRUE(qortest::SpinLink([&] { return host->connected; }, &extLink));
    ASSERT_EQ(extLink.CompleteConnect(static_cast<unsigned>(host->connectResult)), 1);
    CHqLinkSender<CHqLink> extSender(&extLink);
    // Initializes the protocol again with both senders, as extended requests leave through the
    // second one.
    ASSERT_EQ(proto.Init(&sender, &extSender), 1);
    qortest::TestHost().links[1] = &extLink;

    // The first Hong Kong security the server's market knows.
    StockRecord* hk = nullptr;
    for (int i = 0; i < store->GetExtCount() && !hk; ++i)
        if (store->GetExtStock(i)->category == 2)
            hk = store->GetExtStock(i);
    ASSERT_TRUE(hk);
    auto unit = MakePanel();
    unit->ProcessMsg(5084, static_cast<uint16_t>(store->GetNumberOf(hk)), 0);
    ASSERT_EQ(unit->isExtended, 1);
    // What the cached quote said before: the reply's quote moves on the server's clock.
    QuoteSnapshot cached{};
    store->GetExtQuote(hk, &cached, nullptr);
    // A marker price: if the panel still shows 0.5 after the reply, it took the old cached quote.
    cached.last = 0.5f;
    store->SetExtQuote(hk, &cached, nullptr);
    const int replies = host->replies;
    // The handlers' own list is read here, because the fixture's list is filled only by requests
    // to the main server.
    market.requests.clear();
    unit->ProcessMsg(5086, 0, 0);
    ASSERT_TRUE(qortest::SpinLink([&] { return host->replies > replies; }, &extLink));
    // The low part 2 marks an extended reply. The host passes it on as the wparam of 4045, where
    // an exchange security's reply has 0.
    EXPECT_EQ(host->lastReplyRouting, MakeOwnerId(1, 2));
    ASSERT_FALSE(market.requests.empty());
    EXPECT_EQ(uint8_t(market.requests.back()[0]) | uint8_t(market.requests.back()[1]) << 8, 9210);
    EXPECT_NE(unit->quote.last, 0.5f);
    QuoteSnapshot stored{};
    ExtQuoteSupplement extra{};
    store->GetExtQuote(hk, &stored, &extra);
    EXPECT_GT(unit->quote.last, 0.0001f);
    EXPECT_FLOAT_EQ(unit->quote.last, stored.last);
    // Disconnects first and then clears both pointers, because the link is a local object while
    // the two hosts outlive this test body.
    extLink.Disconnect();
    qortest::TestHost().links[1] = nullptr;
    host->links[1] = nullptr;
    extServer.Stop();
}

TEST_F(HqRequests, AnExtendedReplyRefreshesOnlyTheExtendedCopies)
{
    auto unit = MakePanel();
    unit->ProcessMsg(5084, static_cast<uint16_t>(Number("000001", 0)), 0);
    // Resets without a request, so the values kept for the comparison come from the store.
    unit->ProcessMsg(5086, 1, 0);
    const HqPanelValues before = unit->values;
    // A 9210 item: market, code, the quote, then the 140-byte block.
    std::vector<uint8_t> body(10 + sizeof(QuoteSnapshot) + 140, 0);
    // Byte 0 holds the market and the code starts at byte 1. The quote begins at byte 10, and the
    // extra block follows directly after it.
    body[0] = 31;
    std::memcpy(body.data() + 1, "0700", 4);
    QuoteSnapshot q{};
    q.last = 321.5f;
    uint32_t more = 1;
    std::memcpy(q.newer2, &more, 4);
    std::memcpy(body.data() + 10, &q, sizeof q);
    body[10 + sizeof q] = 0x5A;
    // No link delivers this reply, so the body is handed over before the message that reads it.
    // Wparam 2 selects the extended form.
    unit->SetReplyBody(body.data(), static_cast<int>(body.size()));
    unit->ProcessMsg(4045, 2, 0);
    EXPECT_FLOAT_EQ(unit->quote.last, 321.5f);
    // The copy now holds 321.5, but the computed values must be byte for byte what they were: this
    // path stores the quote and does not recompute.
    EXPECT_EQ(std::memcmp(&before, &unit->values, sizeof before), 0);
}

TEST_F(HqValues, RelatedSecuritiesCycleToTheNextThatResolves)
{
    std::vector<std::string> opened;
    // OpenStockChart ends in the shell's chart view; record what it asks.
    auto unit = MakePanel();
    Bind(*unit, Number("000001", 0));
    std::string shown;
    // Replaces the fixture's silent hook with one that keeps the text. Returning IDOK lets the
    // panel go on without a real box.
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT) {
        shown = text.toStdString();
        return IDOK;
    });
    // One entry or none: the fixed text.
    unit->relatedCount = 1;
    unit->ProcessMsg(2263, 0, 0);
    EXPECT_FALSE(shown.empty());

    // The entry starts zeroed and only the characters are copied, so the code stays terminated as
    // long as it is shorter than its field.
    auto entry = [](int market, const char* code) {
        RelatedStockEntry e{};
        e.market = static_cast<int16_t>(market);
        std::memcpy(e.code, code, std::strlen(code));
        return e;
    };
    // Entries that resolve to nothing are passed over; the own entry is
    // never taken again.
    unit->related[0] = entry(0, "000001");
    unit->related[1] = entry(0, "777777");
    unit->related[2] = entry(0, "12345");
    unit->related[3] = entry(31, "0700");
    unit->relatedCount = 4;
    // Cleared before each switch, so that a code found afterwards can only come from that switch.
    testnav::Kept().chart = {};
    unit->ProcessMsg(2263, 0, 0);
    EXPECT_EQ(testnav::Kept().chart.code, "0700");
    EXPECT_EQ(testnav::Kept().chart.market, 31);

    // A Hong Kong code not in market 31 or 32 is looked up as "HK" + code.
    unit->related[0] = entry(0, "000001");
    unit->related[1] = entry(31, "0005");
    unit->relatedCount = 2;
    testnav::Kept().chart = {};
    unit->ProcessMsg(2263, 0, 0);
    // The chart receives the code that was found, HK0005, and not the 0005 of the list entry.
    EXPECT_EQ(testnav::Kept().chart.code, "HK0005");

    // The bound security is not in the list: nothing.
    unit->related[0] = entry(0, "000002");
    testnav::Kept().chart = {};
    unit->ProcessMsg(2263, 0, 0);
    EXPECT_TRUE(testnav::Kept().chart.code.empty());
}

} // namespace
