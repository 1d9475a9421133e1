// The market radar's rules on the examples that matter, the price-limit
// ladder, big orders every other check, repeated large trades and the
// price-break records.

#include "terminal/shell/frame/MarketRadar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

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

// The large-trade size is the whole part of shares x share x 100 within
// 500 .. 2e9, as floor gives it; a share count that is no number (a
// damaged table) gives the least size instead of a wild one.
TEST(RadarRules, LargeTradeSizeIsTheWholePartAndADamagedShareCountTheLeast)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float shares, share;
    };
    const Case cases[] = {{0, 0.001f},     {0.00001f, 0.001f}, {1, 0.001f},      {4999.99f, 0.001f},
                          {5000, 0.001f},  {5000.01f, 0.001f}, {123456.7f, 0.001f}, {123456.7f, 0.0137f},
                          {1e9f, 0.001f},  {2e10f, 0.001f},    {3e10f, 0.5f},     {-40, 0.001f},
                          {inf, 0.001f},   {7777.7f, -0.01f}};
    for (const Case& c : cases) {
        RadarSettingsRecord s;
        s.largeShare = c.share;
        const double d = c.shares <= 0.0001 ? 500 : std::floor(double(c.shares) * double(c.share) * 100.0);
        const int32_t want = d < 500 ? 500 : d > 2e9 ? 2000000000 : static_cast<int32_t>(d);
        EXPECT_EQ(LargeTradeSize(s, c.shares), want) << c.shares << " x " << c.share;
    }
    RadarSettingsRecord s;
    EXPECT_EQ(LargeTradeSize(s, nan), 500);
    s.largeShare = nan;
    EXPECT_EQ(LargeTradeSize(s, 1e6f), 500);
    // A single-hand trade of such a security is no large trade.
    RadarSecurity sec;
    sec.tradableShares = nan;
    RadarEvent ev{};
    EXPECT_EQ(EvalRadarRules(RadarSettingsRecord{}, Quote(10.00f, 10.0f, 10.01f, 0.0f), &sec, &ev), -1);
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

namespace {

TEST(RadarRange, KindsOwnStocksAndTheCustomList)
{
    struct Row {
        int range, kind;
        bool own, custom, in;
    } rows[] = {
        {0, 0, false, false, true},  {0, 8, false, false, true}, {0, 10, false, false, true},
        {0, 5, true, true, false},   {1, 5, true, false, true},  {1, 0, false, true, false},
        {2, 5, false, true, true},   {2, 0, true, false, false}, {3, 0, true, true, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(InRadarRange(r.range, r.kind, r.own, r.custom), r.in) << r.range << " " << r.kind;
}

TEST(FormulaSlots, PeriodCodesDueTestsAndFiringValues)
{
    const int codes[] = {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
    for (int choice = 0; choice < 12; ++choice)
        EXPECT_EQ(FormulaPeriodCode(choice), codes[choice]);
    EXPECT_EQ(FormulaPeriodCode(12), -1);
    EXPECT_EQ(FormulaPeriodCode(-1), -1);

    QuoteSnapshot a{};
    a.last = 10.0f;
    a.volume = 100;
    QuoteSnapshot same = a, moved = a, traded = a, tagged = a;
    moved.last = 10.0001f + 0.0001f;
    traded.volume = 101;
    tagged.itemTag = 9;
    struct Row {
        int choice, barNow, barStored;
        const QuoteSnapshot* now;
        const QuoteSnapshot* last;
        bool due;
    } rows[] = {
        {1, 5, 5, &same, &a, false},   // same 5-minute bar, same quote
        {1, 6, 5, &same, &a, true},    // a new bar
        {1, 5, 5, &moved, &a, true},   // the price moved
        {1, 5, 5, &traded, &a, true},  // more volume
        {1, 5, 5, &tagged, &a, true},  // another first word
        {5, 5, 5, &same, &a, true},    // day periods always pass the bar test
        {0, 5, 5, &same, nullptr, true}, // never evaluated
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsFormulaDue(r.choice, r.barNow, r.barStored, *r.now, r.last), r.due) << &r - rows;

    float invalid;
    const uint32_t bits = 0xF8F8F8F8u;
    std::memcpy(&invalid, &bits, sizeof invalid);
    EXPECT_FALSE(FormulaFires(invalid));
    EXPECT_FALSE(FormulaFires(0.1f));
    EXPECT_FALSE(FormulaFires(-0.05f));
    EXPECT_TRUE(FormulaFires(1.0f));
    EXPECT_TRUE(FormulaFires(-1.0f));
}

// The warnings the issue lists, one row each.
TEST(RadarExamples, TheTableOfTheWarnings)
{
    RadarSettingsRecord s;
    RadarSecurity sec;
    RadarEvent ev{};
    // Close 10.00, open 9.70, previous 10.25, last 10.30: 9; with a 3 % rise rule, 3.
    s.riseOn = 0;
    EXPECT_EQ(EvalRadarRules(s, Quote(10.00f, 9.70f, 10.30f, 0.05f), &sec, &ev), 9);
    s.riseOn = 1;
    s.riseRatio = 0.03f;
    EXPECT_EQ(EvalRadarRules(s, Quote(10.00f, 9.70f, 10.30f, 0.05f), &sec, &ev), 3);

    // Three type-5 events of one security within five minutes: the third is 21.
    RadarSettingsRecord t;
    RadarEvents events;
    for (int i = 0; i < 3; ++i) {
        RadarEvent e = At(10, i);
        e.stock = 4;
        e.type = 5;
        e.volume = static_cast<uint32_t>(1000 + i);
        e.price = 10.0f + 0.01f * static_cast<float>(i);
        events.Record(t, e, 5);
    }
    ASSERT_EQ(events.List().size(), 3u);
    EXPECT_EQ(events.List()[0].type, -1);
    EXPECT_EQ(events.List()[1].type, -1);
    EXPECT_EQ(events.List()[2].type, 21);

    // A lower price only: crossing below gives 14, back above turns it into 23.
    ConditionEvents conditions;
    PriceWarnEntry entry{};
    entry.lower = 9.5f;
    EXPECT_EQ(CheckPriceBreak(entry, Quote(10.0f, 10.0f, 9.4f, 0), 3, At(10, 0), &conditions), 14);
    EXPECT_EQ(CheckPriceBreak(entry, Quote(10.0f, 10.0f, 9.8f, 0), 3, At(10, 1), &conditions), -1);
    ASSERT_EQ(conditions.List().size(), 1u);
    EXPECT_EQ(conditions.List()[0].type, 23);
}

} // namespace

namespace {

int NumberOfCode(const char* code, int market) { return market * 100 + (code[5] - '0'); }

AlertStockEntry Entry(const char* code, int market)
{
    AlertStockEntry e{};
    std::memcpy(e.code, code, 6);
    e.market = static_cast<uint8_t>(market);
    return e;
}

TEST(PriceWarnIndexTest, FollowsTheListWhenItChangesInPlace)
{
    PriceWarnIndex index;
    std::vector<AlertStockEntry> list = {Entry("000001", 0), Entry("600003", 1), Entry("000001", 0)};
    index.Refresh(list, 200, NumberOfCode);
    EXPECT_EQ(index.Find(1), 0);   // the first entry of a security
    EXPECT_EQ(index.Find(103), 1);
    EXPECT_EQ(index.Find(2), -1);
    EXPECT_EQ(index.Find(-1), -1);
    EXPECT_EQ(index.Find(500), -1);
    list[1] = Entry("600004", 1); // same size, other security
    index.Refresh(list, 200, NumberOfCode);
    EXPECT_EQ(index.Find(103), -1);
    EXPECT_EQ(index.Find(104), 1);
    index.Refresh(list, 100, NumberOfCode); // a smaller table: beyond it nothing
    EXPECT_EQ(index.Find(104), -1);
    EXPECT_EQ(index.Find(1), 0);
    // The market alone changed in place: the first entry moves, the third
    // becomes the first of its security.
    list[0].market = 1;
    index.Refresh(list, 200, NumberOfCode);
    EXPECT_EQ(index.Find(101), 0);
    EXPECT_EQ(index.Find(1), 2);
    // The limits alone changed: the same entries answer.
    list[2].rest[3] = 0x41;
    index.Refresh(list, 200, NumberOfCode);
    EXPECT_EQ(index.Find(1), 2);
    EXPECT_EQ(index.Find(104), 1);
}

} // namespace
