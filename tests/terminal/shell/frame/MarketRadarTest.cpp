// The market radar's rules on the examples that matter, the price-limit
// ladder, big orders every other check, repeated large trades and the
// price-break records.

#include "terminal/shell/frame/MarketRadar.h"

#include <gtest/gtest.h>

namespace {

QuoteSnapshot Quote(float close, float open, float last, float change)
{
    QuoteSnapshot q{};
    q.prevClose = close;
    q.open = open;
    q.last = last;
    q.priceDiff = change;
    q.high = q.low = last;
    q.curVolume = 1;
    q.bidPrice[0] = last - 0.01f;
    q.askPrice[0] = last + 0.01f;
    return q;
}

RadarEvent At(int hour, int minute)
{
    RadarEvent e{};
    e.hour = static_cast<uint16_t>(hour);
    e.minute = static_cast<uint16_t>(minute);
    return e;
}

TEST(RadarRules, LowOpenLongRiseAndTheLaterRiseRule)
{
    RadarSettingsRecord s;
    RadarSecurity sec;
    RadarEvent ev{};
    // Close 10.00, open 9.70, previous price 10.25, last 10.30.
    const QuoteSnapshot q = Quote(10.00f, 9.70f, 10.30f, 0.05f);
    EXPECT_EQ(EvalRadarRules(s, q, &sec, &ev), 9);
    s.riseRatio = 0.03f;
    EXPECT_EQ(EvalRadarRules(s, q, &sec, &ev), 3);
    // No price, no previous close: nothing.
    EXPECT_EQ(EvalRadarRules(s, Quote(0, 9.7f, 10.3f, 0.05f), &sec, &ev), -1);
    EXPECT_EQ(EvalRadarRules(s, Quote(10, 9.7f, 0, 0), &sec, &ev), -1);
}

TEST(RadarRules, PriceLimitOnceThenOpened)
{
    RadarSettingsRecord s;
    RadarSecurity sec;
    RadarEvent ev{};
    QuoteSnapshot up = Quote(10.00f, 10.5f, 11.00f, 0.0f);
    up.askPrice[0] = 0;
    const int16_t want[] = {15, -1, -1};
    for (int16_t w : want)
        EXPECT_EQ(EvalRadarRules(s, up, &sec, &ev), w);
    EXPECT_EQ(EvalRadarRules(s, Quote(10.00f, 10.5f, 10.99f, 0.0f), &sec, &ev), 17);
    // Upper to lower and back.
    QuoteSnapshot down = Quote(10.00f, 10.0f, 9.00f, 0.0f);
    down.bidPrice[0] = 0;
    EXPECT_EQ(EvalRadarRules(s, up, &sec, &ev), 15);
    EXPECT_EQ(EvalRadarRules(s, down, &sec, &ev), 19);
    EXPECT_EQ(EvalRadarRules(s, up, &sec, &ev), 20);
}

TEST(RadarRules, BigBuyEveryOtherCheck)
{
    RadarSettingsRecord s;
    RadarSecurity sec;
    RadarEvent ev{};
    QuoteSnapshot q = Quote(10.00f, 10.0f, 10.01f, 0.0f);
    for (int i = 0; i < 5; ++i)
        q.bidVolume[i] = 2000; // 4 d, d = 500
    q.askVolume[0] = 1111;     // r = 80
    const int16_t want[] = {0, -1, 0, -1};
    for (int16_t w : want)
        EXPECT_EQ(EvalRadarRules(s, q, &sec, &ev), w);
    // An index takes no part.
    sec.isIndex = true;
    sec.bigOrderState = 0;
    EXPECT_EQ(EvalRadarRules(s, q, &sec, &ev), -1);
}

TEST(RadarEventsTest, ThreeLargeTradesBecomeRepeatedAndDuplicatesAreDropped)
{
    RadarSettingsRecord s;
    RadarEvents events;
    auto large = [](int minute, uint32_t volume, float price) {
        RadarEvent e = At(10, minute);
        e.stock = 7;
        e.type = 5;
        e.volume = volume;
        e.price = price;
        return e;
    };
    EXPECT_EQ(events.Record(s, large(0, 600, 10.0f)), 0);
    EXPECT_EQ(events.Record(s, large(0, 600, 10.5f)), -1); // same volume: a duplicate
    EXPECT_EQ(events.Record(s, large(1, 700, 10.1f)), 0);
    EXPECT_EQ(events.Record(s, large(2, 800, 10.2f)), 0);
    ASSERT_EQ(events.List().size(), 3u);
    EXPECT_EQ(events.List()[0].type, -1);
    EXPECT_EQ(events.List()[1].type, -1);
    EXPECT_EQ(events.List()[2].type, 21);

    // A type-5 event without the large-volume switch is kept, not announced.
    s.largeVolumeOn = 0;
    RadarEvent other = large(3, 900, 11.0f);
    other.stock = 8;
    EXPECT_EQ(events.Record(s, other), -1);
    EXPECT_EQ(events.List().size(), 4u);

    // The list keeps the newest 2,000.
    RadarEvents full;
    for (int i = 0; i < 2100; ++i) {
        RadarEvent e = At(10, 0);
        e.stock = static_cast<int16_t>(i);
        e.type = 3;
        full.Record(s, e);
    }
    ASSERT_EQ(full.List().size(), 2000u);
    EXPECT_EQ(full.List().front().stock, 100);
}

TEST(PriceBreak, BelowGivesFourteenThenTwentyThreeAndTheListIsCapped)
{
    PriceWarnEntry entry{};
    entry.lower = 9.5f;
    ConditionEvents list;
    const RadarEvent when = At(10, 0);
    EXPECT_EQ(CheckPriceBreak(entry, Quote(10, 10, 9.4f, 0), 3, when, &list), 14);
    EXPECT_EQ(CheckPriceBreak(entry, Quote(10, 10, 9.3f, 0), 3, when, &list), -1); // already listed
    EXPECT_EQ(CheckPriceBreak(entry, Quote(10, 10, 9.6f, 0), 3, when, &list), -1);
    ASSERT_EQ(list.List().size(), 1u);
    EXPECT_EQ(list.List()[0].type, 23);

    // An upper price with a buy hint gives kind 2.
    PriceWarnEntry up{};
    up.upper = 11.0f;
    up.upperHint = 1;
    EXPECT_EQ(CheckPriceBreak(up, Quote(10, 10, 11.0f, 0), 4, when, &list), 13);
    EXPECT_EQ(list.List().back().state, 2);

    ConditionEvents full;
    for (int i = 0; i < 2100; ++i) {
        RadarEvent e = when;
        e.stock = static_cast<int16_t>(i);
        e.type = 13;
        full.Record(e);
    }
    EXPECT_EQ(full.List().size(), 1999u);
    EXPECT_EQ(full.List().back().stock, 1998);
}

} // namespace
