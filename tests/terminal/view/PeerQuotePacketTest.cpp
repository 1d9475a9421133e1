/*
 * Checks what goes out to a peer window: the bytes of a packet built from a quote, the parsing of
 * a peer's security parameter, and the moments at which packets are sent. The first two parts call
 * plain functions on tables of cases. The last loads generated stock tables, opens a chart and
 * counts the packets a local window receives through WM_COPYDATA. The subscription outlives a
 * single call there, so each step depends on the ones before it.
 */
#include "terminal/view/PeerQuotePacket.h"

#include "ViewLookupTestView.h"
#include "terminal/market/StockDataStore.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"
#include "tests/terminal/view/TestNavigator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Puts four bytes together lowest first, so the expected values hold whatever the host's byte
// order or the alignment of the offset.
int32_t At(const uint8_t* p, int offset)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(p[offset + i]) << (8 * i);
    return static_cast<int32_t>(v);
}

} // namespace

TEST(PeerQuotePacket, ValuesBeyondTheFieldsAreClampedNotWrapped)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        float price;
        float amount;
        // Unsigned, unlike the bid and ask volumes: 0xFFFFFFFF is a huge volume and clamps to the
        // maximum, not to -100.
        uint32_t volume;
        int32_t bidVolume;
        int32_t wantPrice, wantAmount, wantVolume, wantBidVolume;
    } cases[] = {
        {10.25f, 1000.9f, 7, 3, 10250, 1000, 700, 300},
        {3e6f, 5e9f, 30000000, 30000000, kMax, kMax, kMax, kMax},
        {-3e6f, -5e9f, 0xFFFFFFFFu, -30000000, kMin, kMin, kMax, kMin},
        {NAN, NAN, 0, 0, 0, 0, 0, 0},
        {INFINITY, -INFINITY, 21474836, 21474836, kMax, kMin, 2147483600, 2147483600},
    };
    for (const Case& c : cases) {
        QuoteSnapshot q{};
        q.last = q.open = q.prevClose = q.high = q.low = c.price;
        q.bidPrice[0] = q.askPrice[4] = c.price;
        q.amount = c.amount;
        q.volume = c.volume;
        q.bidVolume[0] = q.askVolume[4] = c.bidVolume;
        uint8_t p[kPeerPacketSize];
        BuildClassicPeerPacket(q, "600000", p);
        // The same price is put in each of these fields, so one expected value serves them all,
        // from the last price at 0 to the outermost bid and ask levels that were filled.
        for (int off : {0, 4, 8, 12, 16, 28, 64})
            EXPECT_EQ(At(p, off), c.wantPrice) << off;
        EXPECT_EQ(At(p, 20), c.wantAmount);
        EXPECT_EQ(At(p, 24), c.wantVolume);
        EXPECT_EQ(At(p, 68), c.wantBidVolume);
        EXPECT_EQ(At(p, 104), c.wantBidVolume);
        // Twelve bytes are compared: ten characters, the written zero and the literal's own
        // terminator.
        EXPECT_EQ(std::memcmp(p + 108, "KOVR600000\0", 12), 0);
    }
}

// The number is market * 1000000 + code, so 1600000 splits into market 1 and "600000", and 1 into
// market 0 and "000001" with its zeros restored. Anything above 9999999 is refused, which also
// covers negative numbers, since they turn into huge values as WPARAM.
TEST(PeerQuotePacket, StockParameterIsAMarketDigitAndSixDigits)
{
    struct Case {
        WPARAM w;
        bool ok;
        int market;
        const char* code;
    } cases[] = {
        {1600000, true, 1, "600000"},
        {1, true, 0, "000001"},
        {0, true, 0, "000000"},
        {9999999, true, 9, "999999"},
        {10000000, false, 0, ""},
        {static_cast<WPARAM>(-1), false, 0, ""},
        {static_cast<WPARAM>(-1600000), false, 0, ""},
    };
    for (const Case& c : cases) {
        int market = -1;
        char code[7] = {};
        EXPECT_EQ(ParsePeerStockParam(c.w, market, code), c.ok) << c.w;
        if (c.ok) {
            EXPECT_EQ(market, c.market);
            EXPECT_STREQ(code, c.code);
        }
    }
}

namespace {

struct LocalPeer : plat::Wnd {
    std::vector<std::string> packets;
    LRESULT OnMessage(UINT m, WPARAM, LPARAM l) override
    {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        // The data belongs to the sender and is valid only while the message is handled, hence the
        // copy into a string.
        if (m == WM_COPYDATA && cds && cds->cbData == kPeerPacketSize && cds->dwData == 0)
            packets.emplace_back(static_cast<const char*>(cds->lpData), kPeerPacketSize);
        return 1;
    }
};

} // namespace

TEST(PeerQuotePacket, AModuleRequestSendsAtOnceOnlyForTheChartsOwnSecurity)
{
    qortest::TempFolder folder;
    marketgen::Options options;
    const marketgen::Market market = marketgen::Generate(options);
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
    TableState() = StockTableState{};
    CStockDataStore store;
    store.SetUserFolder(folder.winPath());
    ASSERT_EQ(store.LoadStockTables(1), 1);
    // The code is a fixed array that may be full without a terminator, so its length is bounded by
    // the array size.
    const std::string shown(market.sh[2].code, strnlen(market.sh[2].code, sizeof market.sh[2].code));
    const std::string other(market.sh[3].code, strnlen(market.sh[3].code, sizeof market.sh[3].code));

    viewtest::ResetViewState();
    viewtest::ViewShelf shelf;
    viewtest::TestView* chart = shelf.Make(ViewClass::Com);
    chart->stock = store.GetNumberByCodeInMarket(shown.c_str(), 1);
    ASSERT_GE(chart->stock, 0);
    LocalPeer peer;
    QuoteSnapshot q{};
    q.last = 12.5f;
    q.bidPrice[0] = 12.4f;
    q.bidVolume[0] = 9;

    // The chart already shows this security, so the packet leaves within the call: first the
    // market as one byte, then the code with its terminating zero.
    OnModulePeerRequest(peer.GetSafeHwnd(), 1, shown.c_str(), &q);
    ASSERT_EQ(peer.packets.size(), 1u);
    EXPECT_EQ(static_cast<uint8_t>(peer.packets[0][0]), 1);
    EXPECT_EQ(peer.packets[0].substr(1, 7), shown + std::string(1, '\0'));
    // The same body again while subscribed: nothing; a changed one goes.
    OnSubscribedQuoteStored(1, shown.c_str(), q);
    EXPECT_EQ(peer.packets.size(), 1u);
    q.last = 12.6f;
    OnSubscribedQuoteStored(1, shown.c_str(), q);
    EXPECT_EQ(peer.packets.size(), 2u);

    // Another security: shown in the chart, the packet waits for its quote.
    OnModulePeerRequest(peer.GetSafeHwnd(), 1, other.c_str(), &q);
    EXPECT_EQ(peer.packets.size(), 2u);
    EXPECT_EQ(chart->got, (std::vector<std::pair<UINT, WPARAM>>{{2231, 0}}));
    EXPECT_EQ(testnav::Kept().chart.code, other);
    // The quote is unchanged since the last packet, yet it goes out, because this is the first one
    // for the newly requested security.
    OnSubscribedQuoteStored(1, other.c_str(), q);
    EXPECT_EQ(peer.packets.size(), 3u);
    UnsubscribePeer();
    OnSubscribedQuoteStored(1, other.c_str(), q);
    EXPECT_EQ(peer.packets.size(), 3u);
}
