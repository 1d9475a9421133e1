/*
 * Checks how a quote is packed into the classic peer packet and how a stock number is read out of
 * a WPARAM. Each row of the first test fills the quote with one price, amount and volume, builds
 * the packet and reads the integers back at fixed offsets. The second test splits one number per
 * row into a market digit and a six-digit code.
 */
#include "terminal/core/PeerQuotePacket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Joins four bytes, lowest first, so the result depends neither on the host's byte order nor on
// the alignment of the offset.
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
    // Prices are stored in thousandths, so 10.25 gives 10250. Volumes are stored times 100:
    // 21474836 gives 2147483600, which still fits, while 30000000 must stop at the maximum.
    for (const Case& c : cases) {
        QuoteSnapshot q{};
        q.last = q.open = q.prevClose = q.high = q.low = c.price;
        q.bidPrice[0] = q.askPrice[4] = c.price;
        q.amount = c.amount;
        q.volume = c.volume;
        q.bidVolume[0] = q.askVolume[4] = c.bidVolume;
        uint8_t p[kPeerPacketSize];
        BuildClassicPeerPacket(q, "600000", p);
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
