// The minute chart's layout, scale and conversions, headless: tables of
// hand-computed cases.

#include "tests/terminal/charts/minute/MinuteTestSupport.h"

#include "terminal/charts/views/ComBaseView.h"
#include "terminal/market/StockDataStore.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using zsttest::MinuteFixture;

// Supplies units that need no server. Each test fills a unit's state by hand, calls ComputeLayout
// or CalcScale, and compares the resulting fields or conversions with numbers worked out on paper.
class ZstScale : public MinuteFixture {
protected:
    // A headless unit bound to a security: no view, no link.
    std::unique_ptr<CZstUnit> Headless(const char* code, int style, int width, int height)
    {
        UnitCreateInfo info;
        info.ownerValue = 0x10000;
        info.style = style;
        auto unit = std::make_unique<CZstUnit>(&info);
        // Message 5 is WM_SIZE: width in the low 16 bits, height in the high 16. The shift binds
        // tighter than the or, so 1065 x 480 packs as 480 * 65536 + 1065 = 31458345. A width above
        // 65535 would spill into the height.
        unit->ProcessMsg(5, 0, static_cast<uint32_t>(width | height << 16));
        unit->ProcessMsg(5084, static_cast<uint32_t>(Number(code, 0)), 0);
        return unit;
    }
    // A flat day of n minutes at the price, previous close as given.
    static void Flat(CZstUnit& u, float close, float price, int n)
    {
        // Starting from an empty quote drops what an earlier call or case left behind, so Flat can
        // run twice on one unit. Points from n upwards are not cleared; the two counts set below
        // limit what is in use.
        u.quote = QuoteSnapshot{};
        u.quote.prevClose = close;
        u.quote.high = u.quote.low = price;
        for (int i = 0; i < n; ++i) {
            // The minute comes from the unit's own sessions, so the security has to be set first.
            // Index 0 is 571 and the lunch break is skipped, which makes index 30 minute 601.
            u.points[i].minute = static_cast<uint16_t>(BarIndexToMinute(i, 1, u.sessions));
            u.points[i].price = u.points[i].average = price;
            u.points[i].volume = 100;
        }
        u.loadedCount = u.displayedCount = n;
        // Has to follow the quote, from which the reference is taken. A case that alters the quote
        // or the listing state after Flat must call it again.
        u.UpdateReferencePrice();
    }
};

TEST_F(ZstScale, LayoutSizesAndPanes)
{
    // For 1065 x 480 in style 0 the bottom is 480 - 18 = 462, the price pane ends at 20 + 294 =
    // 314, and the right edge is 1065 - 50 = 1015. The minimum sizes come in pairs on both sides
    // of the limit: width 124 fails and 125 passes, height 57 fails and 58 passes, and style 4
    // turns at 69 and 70.
    struct Case {
        int style, width, height;
        bool small;
        int top, priceBottom, volumeBottom, bottom, left, right, priceLines, volumeLines, lowerLines;
    } cases[] = {
        // Two panes: 442 x 0.6666667 = 294.67 -> 294.
        {0, 1065, 480, false, 20, 314, 462, 462, 55, 1015, 7, 8, 1},
        // 441 x 0.6666667f = 294.00001: single precision keeps 294 (double 2/3 gives 293.99...).
        {0, 1065, 479, false, 20, 314, 461, 461, 55, 1015, 7, 8, 1},
        // Three panes: a half and a quarter.
        {1, 1065, 480, false, 20, 241, 351, 462, 55, 1015, 6, 6, 5},
        {2, 300, 200, false, 20, 101, 141, 182, 55, 250, 2, 2, 2},
        // Small styles: top 12, bottom 10 above the client's.
        {4, 300, 200, false, 12, 130, 190, 190, 0, 250, 3, 3, 1},
        {3, 300, 200, false, 20, 140, 200, 200, 0, 250, 3, 3, 1},
        // Minimum sizes.
        {0, 124, 300, true, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 300, 57, true, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 125, 58, false, 20, 33, 40, 40, 55, 75, 1, 1, 1},
        {4, 69, 300, true, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {4, 70, 58, false, 12, 36, 48, 48, 0, 20, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        auto u = Headless("000001", c.style, c.width, c.height);
        u->ComputeLayout();
        EXPECT_EQ(u->geo.tooSmall, c.small);
        // The zeros in the rows for too small sizes are fillers, not expected values, so the
        // geometry is not compared there.
        if (c.small)
            continue;
        EXPECT_EQ(u->geo.top, c.top);
        EXPECT_EQ(u->geo.priceBottom, c.priceBottom);
        EXPECT_EQ(u->geo.volumeBottom, c.volumeBottom);
        EXPECT_EQ(u->geo.bottom, c.bottom);
        EXPECT_EQ(u->geo.left, c.left);
        EXPECT_EQ(u->geo.right, c.right);
        // Integer division rounds the middle up the screen: for three panes 20 + 221 / 2 = 130,
        // the y on which ValueConversions expects the reference price.
        EXPECT_EQ(u->geo.middle, c.top + (c.priceBottom - c.top) / 2);
        EXPECT_EQ(u->geo.priceLines, c.priceLines);
        EXPECT_EQ(u->geo.volumeLines, c.volumeLines);
        EXPECT_EQ(u->geo.lowerLines, c.lowerLines);
    }
}

TEST_F(ZstScale, CalcScaleCases)
{
    // setUp runs on a fresh unit just before CalcScale. The half range is the largest distance
    // from the reference, but not below a floor: 0.07 at a flat price of 10, 1% for the index at
    // 11000 (110) and 0.4% for the one at 900 (3.6).
    struct Case {
        const char* name;
        const char* code;
        std::function<void(CZstUnit&)> setUp;
        double half;
        double reference;
    } cases[] = {
        {"flat two decimals", "000001", [](CZstUnit& u) { Flat(u, 10, 10, 30); }, 0.07, 10},
        {"a move beyond the floor", "000001", [](CZstUnit& u) { Flat(u, 10, 10, 30); u.points[7].price = 10.31f; }, 0.31, 10},
        {"index above 1000", "399001", [](CZstUnit& u) { Flat(u, 11000, 11000, 30); }, 110, 11000},
        {"index at 900", "399001", [](CZstUnit& u) { Flat(u, 900, 900, 30); }, 3.6, 900},
        {"limit axis", "000001",
         [](CZstUnit& u) {
             // This setting is global and outlives the unit, which is why the loop puts it back to
             // 0 before each case. The expected half range is then 10% of 10, whatever the flat
             // prices are.
             ChartGlobals().limitPriceAxis = 1;
             Flat(u, 10, 10, 30);
         },
         1.0, 10},
        {"first-day open", "000001",
         [](CZstUnit& u) {
             Flat(u, 10, 12.5f, 30);
             u.kind.newListing = true;
             u.firstDayToggle = 1;
             u.quote.open = 12;
             u.quote.high = 12.5f;
             u.quote.low = 11.8f;
             // Flat already set the reference before the listing flags and the open were in place,
             // so it is taken again here. It becomes the open, 12; the high is 0.5 away and the
             // low 0.2, so the half range is 0.5.
             u.UpdateReferencePrice();
         },
         0.5, 12},
        {"overlay with a previous close of 0", "000001",
         [](CZstUnit& u) {
             Flat(u, 10, 10, 30);
             u.overlayCount = 1;
             u.overlays[0] = StockStore()->GetStock(5);
             // Without a previous close there is no ratio to scale by. The overlay's 20s must then
             // drop out, as taking them in unscaled would stretch the half range to 10 instead of
             // 0.07.
             u.overlayQuotes[0].prevClose = 0;
             for (int i = 0; i < 30; ++i)
                 u.overlayPoints[0][i].price = 20;
         },
         0.07, 10},
        {"overlay scaled to the reference", "000001",
         [](CZstUnit& u) {
             Flat(u, 10, 10, 30);
             u.overlayCount = 1;
             u.overlays[0] = StockStore()->GetStock(5);
             u.overlayQuotes[0].prevClose = 20;
             for (int i = 0; i < 30; ++i)
                 u.overlayPoints[0][i].price = 21; // 21 x 10 / 20 = 10.5
         },
         0.5, 10},
        {"average outliers", "000001",
         [](CZstUnit& u) {
             // The averages 60 and 55 lie far from a price of 10 and are replaced inside the
             // points themselves. The first has no minute before it and so takes the previous
             // close. 10.05 is near enough to stay, and the half range stays at its floor.
             Flat(u, 10, 10, 30);
             u.points[0].average = 60;
             u.points[9].average = 55;
             u.points[10].average = 10.05f;
         },
         0.07, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChartGlobals().limitPriceAxis = 0;
        auto u = Headless(c.code, 0, 1065, 480);
        c.setUp(*u);
        u->CalcScale();
        EXPECT_NEAR(u->halfRange, c.half, 1e-4);
        EXPECT_NEAR(u->reference, c.reference, 1e-4);
        // The replaced averages are checked for this case alone; the others leave Flat's averages
        // as they were.
        if (std::string(c.name) == "average outliers") {
            EXPECT_EQ(u->outlier, 1);
            EXPECT_FLOAT_EQ(u->points[0].average, 10);  // the previous close
            EXPECT_FLOAT_EQ(u->points[9].average, 10);  // the minute before
            EXPECT_FLOAT_EQ(u->points[10].average, 10.05f);
        }
    }
}

TEST_F(ZstScale, VolumesAuxiliaryAndPairBounds)
{
    auto u = Headless("000001", 2, 1065, 480);
    Flat(*u, 10, 10, 4);
    u->points[0].volume = 100;
    u->points[1].volume = 2000000001; // counts as nothing
    u->points[2].volume = 300;
    u->points[3].volume = 2000000000;
    u->aux[0] = -0.5f;
    u->aux[2] = 1.1f;
    CZstUnit::SetPairs(u->points[0], 10, 200);
    CZstUnit::SetPairs(u->points[2], 400, 5);
    CZstUnit::SetPairs(u->points[3], 9000, 9000); // the last point is left out
    u->CalcScale();
    EXPECT_EQ(u->points[1].volume, 0);
    // The largest volume gets a tenth of headroom: 2000000000 x 1.1 = 2200000000. That is more
    // than a signed 32-bit int holds, hence the unsigned literal.
    EXPECT_EQ(u->maxVolume, 2200000000u);
    EXPECT_NEAR(u->specialMax, 1.1, 1e-6);
    // -0.5 .. 1.1 widened by 1.6 / 16 on both sides.
    EXPECT_NEAR(u->auxUpper, 1.2, 1e-6);
    EXPECT_NEAR(u->auxLower, -0.6, 1e-6);
    // The largest pair value among the first three points is 400, and a twentieth on top gives
    // 420. Had the last point counted, its 9000 would have set the bound.
    EXPECT_EQ(u->maxPair, 420);
    // No extra series: a span of 100 around 0, never below 0.
    EXPECT_EQ(u->extraLower, 0);
    EXPECT_EQ(u->extraUpper, 30);

    // A day without volume draws no bars; no division by zero.
    Flat(*u, 10, 10, 4);
    // Flat writes a volume of 100 into each point, so the zeros have to go in after it and before
    // CalcScale.
    for (int i = 0; i < 4; ++i)
        u->points[i].volume = 0;
    u->CalcScale();
    EXPECT_EQ(u->maxVolume, 0u);
    EXPECT_EQ(u->VolumeToY(0, 1), u->geo.volumeBottom);
    EXPECT_EQ(u->VolumeToY(500, 1), u->geo.volumeBottom);
}

TEST_F(ZstScale, ValueConversions)
{
    auto u = Headless("000001", 1, 1065, 480);
    Flat(*u, 10, 10, 30);
    u->points[3].volume = 1000;
    u->CalcScale();
    // top 20, price bottom 241, volume bottom 351, bottom 462, half 0.07.
    ASSERT_NEAR(u->halfRange, 0.07, 1e-9);
    // 1000 x 1.1. The table below is worked out from this and the half range, so a mismatch stops
    // the test here.
    ASSERT_EQ(u->maxVolume, 1100u);
    // The conversions run while the table is being built, so it must come after CalcScale. Half
    // the largest volume lies half the pane up: 351 - 110 / 2 = 296. The pair difference 0 lies in
    // the middle of the lowest pane: 351 + 111 / 2 = 406.
    struct Case {
        const char* name;
        int got, want;
    } cases[] = {
        {"price at the top", u->PriceToY(10.07), 20},
        {"price at the reference", u->PriceToY(10.0), 130},
        {"price at the bottom", u->PriceToY(9.93), 241},
        {"volume 0", u->VolumeToY(0, 1), 351},
        {"largest volume", u->VolumeToY(1100, 1), 241},
        {"half the largest", u->VolumeToY(550, 1), 296},
        {"aux lower bound", u->AuxToY(u->auxLower), 462},
        {"aux upper bound", u->AuxToY(u->auxUpper), 351},
        {"pair 0", u->PairToY(0), 462},
        {"pair difference 0", u->PairDiffToY(0), 406},
        {"pair difference 3 halves to 1", u->PairDiffToY(3), 406 - 111 / std::max(u->maxPair, 1)},
        {"special 0", u->SpecialToY(0), 130},
        {"special 3 x magnitude", u->SpecialToY(3 * u->specialMax), 20},
        // Damaged values from a reply: no number lands on the pane's base,
        // one off every screen stops at a bound an int holds.
        {"price of no number", u->PriceToY(std::nan("")), u->geo.middle},
        {"price far below", u->PriceToY(-1e300), 1000000000},
        {"price far above", u->PriceToY(1e300), -1000000000},
        {"volume of no number", u->VolumeToY(std::nan(""), 1), 351},
        {"volume past every screen", u->VolumeToY(1e300, 1), -1000000000},
        {"aux of no number", u->AuxToY(std::nan("")), 462},
        {"pair of no number", u->PairToY(std::nan("")), 462},
        {"special of no number", u->SpecialToY(std::nan("")), 130},
        {"pair difference past every screen", u->PairDiffToY(INT32_MAX), -1000000000},
        {"pair difference below every screen", u->PairDiffToY(INT32_MIN), 1000000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
}

TEST_F(ZstScale, MinuteAndPixelRoundTrips)
{
    // 960 pixels over 240 minutes: four a minute.
    auto u = Headless("000001", 0, 1065, 480);
    Flat(*u, 10, 10, 240);
    u->CalcScale();
    ASSERT_EQ(u->axisMinutes, 240);
    // x is 55 plus four pixels for each traded minute: 600 gives 55 + 30 * 4 = 175, and 781, the
    // 121st, gives 55 + 484 = 539. The third column is what the pixel converts back to.
    struct Case {
        int minute, x, back;
    } single[] = {
        {571, 59, 571}, {600, 175, 600},  {689, 531, 689}, {690, 535, 780}, // the close is the afternoon's open
        {781, 539, 781}, {899, 1011, 899}, {900, 1015, 900},
        {500, 59, 571},  // before the open: the first minute
        {1000, 1015, 900},
    };
    for (const Case& c : single) {
        SCOPED_TRACE(c.minute);
        EXPECT_EQ(u->MinuteToX(c.minute, -1), c.x);
        EXPECT_EQ(u->XToMinute(c.x), c.back);
    }
    // The left edge stands for the open, 570, while MinuteToX starts at 571, so 570 is reached
    // from pixels alone. Pixels left or right of the axis stop at its ends.
    EXPECT_EQ(u->XToMinute(55), 570);
    EXPECT_EQ(u->XToMinute(0), 570);
    EXPECT_EQ(u->XToMinute(3000), 900);
    for (int m = 571; m < 900; ++m) {
        // 690 and 780 share a pixel, and the minutes between them are not traded, so none of these
        // can come back unchanged.
        if (m >= 690 && m <= 780)
            continue;
        EXPECT_EQ(u->XToMinute(u->MinuteToX(m, -1)), m) << m;
    }
    // The price line's y under a pixel.
    u->points[30].price = 10.05f;
    EXPECT_EQ(u->PriceYAtX(u->MinuteToX(601, -1)), u->PriceToY(10.05f));

    // Half-session: the afternoon alone, eight pixels a minute.
    SetClock(13, 30);
    u->fullDay = 0;
    // The axis is rebuilt from the clock and fullDay, so both are set first. With 120 minutes on
    // 960 pixels, 840 lies at 55 + 60 * 8 = 535, and a morning minute such as 600 is held at the
    // first afternoon minute.
    u->CalcScale();
    ASSERT_EQ(u->axisCount, 1);
    ASSERT_EQ(u->axisMinutes, 120);
    EXPECT_EQ(u->MinuteToX(781, -1), 63);
    EXPECT_EQ(u->MinuteToX(840, -1), 535);
    EXPECT_EQ(u->MinuteToX(600, -1), 63);
    EXPECT_EQ(u->XToMinute(535), 840);
    for (int m = 781; m < 900; ++m)
        EXPECT_EQ(u->XToMinute(u->MinuteToX(m, -1)), m) << m;

    // Multi-day, two past days: 1440 pixels over 720 minutes, two a minute.
    auto d = Headless("000001", 0, 1545, 480);
    Flat(*d, 10, 10, 240);
    d->multiDay = 1;
    d->pastDays = 2;
    d->CalcScale();
    ASSERT_EQ(d->axisCount, 6);
    ASSERT_EQ(d->axisMinutes, 720);
    // Day -1 is today, at the right end; day 0 is the leftmost past day. Today's 600 gives 55 +
    // 960 + 30 * 2 = 1075. Past days sit one pixel further right: 571 on day 0 is 55 + 2 + 1 = 58.
    struct Day {
        int minute, day, x;
    } days[] = {
        {571, -1, 1017}, {600, -1, 1075}, {900, -1, 1495}, {571, 0, 58}, {690, 0, 296}, {571, 1, 538}, {900, 1, 1016},
    };
    for (const Day& c : days)
        EXPECT_EQ(d->MinuteToX(c.minute, c.day), c.x) << c.minute << " day " << c.day;
    for (int m = 571; m < 690; ++m)
        EXPECT_EQ(d->XToMinute(d->MinuteToX(m, -1)), m) << m;

    // An extended market without sessions: an empty axis, no division by zero.
    u->axisCount = 0;
    // The empty axis is written by hand, and CalcScale must not run afterwards, as it would fill
    // these fields again from the sessions.
    u->axisMinutes = 0;
    u->pixelsPerMinute = 0;
    EXPECT_EQ(u->MinuteToX(600, -1), u->geo.left);
    EXPECT_EQ(u->XToMinute(400), u->sessions.open(0));
}

} // namespace
