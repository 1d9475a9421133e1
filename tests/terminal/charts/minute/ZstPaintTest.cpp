// The minute chart painted offscreen from real loads: pictures under
// <build>/gallery/ and pixel samples of the price line and the volume bars.

#include "tests/terminal/charts/minute/MinuteTestSupport.h"

#include "terminal/charts/views/ComBaseView.h"
#include "terminal/charts/views/ComView.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"

#include <QColor>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using zsttest::MinuteFixture;

// A COLORREF keeps red in its lowest byte, a QRgb keeps it above green and blue with an opaque
// alpha. Pure red is 0x000000FF in the one and 0xFFFF0000 in the other, so pens and pixels compare
// only after this conversion.
QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

class ZstPaint : public MinuteFixture {
protected:
    void SetUp() override
    {
        MinuteFixture::SetUp();
        Connect();
    }
    // Loads the security in a unit of the style over the whole host.
    std::unique_ptr<CZstUnit> Loaded(const char* code, int style, int expectReplies)
    {
        // Replies left from an earlier load would otherwise count towards this one and end the
        // wait too soon.
        host->replies = 0;
        auto unit = MakeUnit(style, host->image.width(), host->image.height());
        unit->ProcessMsg(5084, static_cast<uint32_t>(Number(code, 0)), 0);
        // Today's block of an earlier case would spare the request.
        std::vector<uint8_t> zero(6240, 0);
        // This needs unit->stock, so it comes after the bind and before the request.
        WriteMinuteDataCache(unit->stock, zero.data());
        unit->ProcessMsg(5086, 0, 0);
        EXPECT_TRUE(WaitReplies(expectReplies));
        // Message 15 paints at once into the host's image, so the caller can read pixels as soon
        // as it has the unit.
        unit->ProcessMsg(15, 0, 0);
        return unit;
    }
    // The average line is drawn over the price line where the two meet.
    static bool AverageCovers(const CZstUnit& u, const MinutePoint& p)
    {
        return std::abs(u.PriceToY(p.price) - u.PriceToY(p.average)) <= 2;
    }
    // Some pixel of the price line's colour within a pixel of (x, y).
    bool LineNear(const CZstUnit& u, int x, int y, QRgb colour) const
    {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const int px = u.rect.left + x + dx, py = u.rect.top + y + dy;
                if (host->image.valid(px, py) && host->image.pixel(px, py) == colour)
                    return true;
            }
        return false;
    }
};

TEST_F(ZstPaint, StylesOfAStockAndAnIndex)
{
    // The colours come from the pens themselves, so the samples follow whatever colours the pens
    // hold.
    const QRgb line = Rgb(GdiResources().Pen(12)->colour());
    const QRgb volume = Rgb(GdiResources().Pen(11)->colour());
    struct Case {
        const char* code;
        int style;
        // The number of answers a load waits for: style 2 and the index need a second one.
        int replies;
        const char* picture;
    } cases[] = {
        {"000001", 0, 1, "zst_style0_stock"},
        {"000001", 1, 1, "zst_style1_stock"},
        {"000001", 2, 2, "zst_style2_stock"},
        {"000001", 4, 1, "zst_style4_stock"},
        {"399001", 0, 2, "zst_style0_index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        // Wiped first, so that a line left by the previous case cannot satisfy this one.
        host->image.fill(Qt::black);
        ClearRequests();
        auto unit = Loaded(c.code, c.style, c.replies);
        ASSERT_EQ(unit->displayedCount, 31);
        EXPECT_TRUE(SaveImage(host->image, c.picture));
        // Three points spread over the 31 loaded ones. Those hidden under the average line are
        // left out.
        for (int k : {3, 12, 25}) {
            const MinutePoint& p = unit->points[k];
            if (AverageCovers(*unit, p))
                continue;
            EXPECT_TRUE(LineNear(*unit, unit->MinuteToX(p.minute, -1), unit->PriceToY(p.price), line)) << k;
        }
        // The last volume bar: from the pane bottom up to its height.
        const MinutePoint& last = unit->points[30];
        const int x = unit->MinuteToX(last.minute, -1);
        const int top = unit->VolumeToY(static_cast<uint32_t>(last.volume), 1);
        // The bar must be more than one pixel high, or the midpoint sampled next would not lie
        // inside it.
        ASSERT_LT(top, unit->geo.volumeBottom - 1);
        // Halfway up the bar: with its top at 300 and the pane bottom at 340, the pixel at 320 is
        // read.
        EXPECT_EQ(host->image.pixel(x, (top + unit->geo.volumeBottom) / 2), volume);
        host->units[0] = nullptr;
    }
}

TEST_F(ZstPaint, MultiDayWithThreeOverlays)
{
    const std::vector<StockRecord*> others = Shares(3, "000001");
    ASSERT_EQ(others.size(), 3u);
    ZstOverlays().count = 3;
    for (int i = 0; i < 3; ++i)
        ZstOverlays().stocks[i] = others[static_cast<size_t>(i)];
    ChartGlobals().multiDayOn = 1;
    ChartGlobals().multiDayCount = 3;
    // The device context paints on host->image, so it goes before the image is replaced, and a new
    // one is made on the larger picture.
    host->dc.reset();
    host->image = QImage(1100, 520, QImage::Format_RGB32);
    host->dc = std::make_unique<CDC>(&host->image);
    // Seven replies: one for today, three for the past days and three for the overlays.
    auto unit = Loaded("000001", 0, 7);
    ASSERT_EQ(unit->pastDays, 3);
    EXPECT_TRUE(SaveImage(host->image, "zst_multiday_overlays"));
    const QRgb line = Rgb(GdiResources().Pen(12)->colour());
    // A past day's line sits in its own section.
    const MinutePoint& p = unit->dayPoints[1][61];
    ASSERT_FALSE(AverageCovers(*unit, p));
    EXPECT_TRUE(LineNear(*unit, unit->MinuteToX(p.minute, 1), unit->PriceToY(p.price), line));
    // Each overlay's line in its colour, in today's section (they cross
    // one another, so any of their pixels counts).
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const QRgb colour = Rgb(GdiResources().Pen(33 + k)->colour());
        int found = 0;
        for (int m = 0; m < 30; ++m) {
            const MinutePoint& o = unit->overlayPoints[k][m];
            // Brings an overlay to this chart's price level by its change from its own previous
            // close. With a reference of 10, an overlay at 22 that closed at 20 is drawn at 11,
            // ten percent up on both.
            const double scaled = o.price * unit->reference / unit->overlayQuotes[k].prevClose;
            found += LineNear(*unit, unit->MinuteToX(o.minute, -1), unit->PriceToY(scaled), colour);
        }
        EXPECT_GT(found, 0);
    }
}

TEST_F(ZstPaint, AReferenceOfZeroDrawsNoSeries)
{
    auto unit = Loaded("000001", 0, 1);
    const QRgb line = Rgb(GdiResources().Pen(12)->colour());
    const MinutePoint& p = unit->points[3];
    ASSERT_FALSE(AverageCovers(*unit, p));
    // The position is taken while the reference is still good, so the second paint can be examined
    // at the very same spot.
    const int x = unit->MinuteToX(p.minute, -1), y = unit->PriceToY(p.price);
    // Without this the final check would also pass if the line had never been drawn there.
    ASSERT_TRUE(LineNear(*unit, x, y, line));
    // Both are cleared, so neither the quote nor the stored reference is left as a base for the
    // scale.
    unit->quote.prevClose = 0;
    unit->reference = 0;
    host->image.fill(Qt::black);
    unit->ProcessMsg(15, 0, 0);
    EXPECT_FALSE(LineNear(*unit, x, y, line));
    // The frame is still there.
    EXPECT_NE(host->image.pixel(unit->geo.left, unit->geo.top + 5), Rgb(SchemeColour(kSlotBackground)));
    EXPECT_TRUE(SaveImage(host->image, "zst_reference_zero"));
}

TEST_F(ZstPaint, CursorColumnAndAxisMarks)
{
    auto unit = Loaded("000001", 0, 1);
    const int x = unit->MinuteToX(unit->points[20].minute, -1);
    const int y = unit->PriceToY(unit->points[20].price);
    // The cross-hair's state is set by hand, on the 21st point of the price line, without any
    // mouse or key message.
    unit->cursorShown = unit->cursorDrawn = 1;
    unit->cursorPos = POINT{x, y};
    // The paint comes first because the column and the marks are drawn on top of it.
    unit->ProcessMsg(15, 0, 0);
    unit->DrawCursorInfo(nullptr, x, 1);
    // Kind 0 takes an x and marks the time axis, kind 2 takes a y and marks a price axis.
    unit->DrawAxisMark(nullptr, 0, 1, x);
    unit->DrawAxisMark(nullptr, 2, 1, y);
    EXPECT_TRUE(SaveImage(host->image, "zst_cursor"));
    // The column is its own box at the left: its frame on the right edge.
    EXPECT_NE(host->image.pixel(54, unit->geo.top + 3), Rgb(SchemeColour(kSlotBackground)));
}

TEST_F(ZstPaint, AnExtendedFutureWithItsOpenInterest)
{
    int16_t number = -1;
    // Takes the first extended record of category 3. Its number is the base plus its index in the
    // store, and number stays -1 if there is none, which stops the test below.
    for (int i = 0; i < store->GetExtCount(); ++i)
        if (StockRecord* r = store->GetExtStock(i); r && r->category == 3) {
            number = static_cast<int16_t>(kExtNumberBase + i);
            break;
        }
    ASSERT_GE(number, 0);
    auto unit = MakeUnit(0, host->image.width(), host->image.height());
    unit->ProcessMsg(5084, static_cast<uint32_t>(number), 0);
    ASSERT_EQ(unit->isExtended, 1);
    // High and low enclose the price wave made below, which swings 30 either side of 3000.
    unit->quote.prevClose = 3000;
    unit->quote.high = 3040;
    unit->quote.low = 2970;
    const int n = 120;
    for (int i = 0; i < n; ++i) {
        MinutePoint& p = unit->points[i];
        // The minute comes from the unit's own sessions, so the points fall where the chart
        // expects them.
        p.minute = static_cast<uint16_t>(BarIndexToMinute(i, 1, unit->sessions));
        p.price = static_cast<float>(3000 + 30 * std::sin(i / 15.0));
        p.average = static_cast<float>(3000 + 10 * std::sin(i / 40.0));
        p.volume = 200 + (i * 13) % 300;
        // Open interest climbs steadily from 50000 to 54760, far above the volumes of 200 to 499.
        p.extra = static_cast<float>(50000 + 40 * i);
    }
    // Nothing is loaded from the server, so the counts and the loaded flag that a reply would set
    // are filled in here.
    unit->loadedCount = unit->displayedCount = n;
    unit->dataLoaded = 1;
    unit->UpdateReferencePrice();
    unit->CalcScale();
    // One session of the futures market: 09:00 to 11:30.
    ASSERT_EQ(unit->axisCount, 1);
    // 11:30 less 09:00 is 150 minutes, so the 120 points leave the last fifth of the axis empty.
    EXPECT_EQ(unit->axisMinutes, 150);
    host->image.fill(Qt::black);
    unit->ProcessMsg(15, 0, 0);
    EXPECT_TRUE(SaveImage(host->image, "zst_extended_future"));
    const QRgb interest = Rgb(GdiResources().Pen(9)->colour());
    const MinutePoint& p = unit->points[60];
    // Open interest is placed with a second argument of 0, where the volume bars use 1.
    EXPECT_TRUE(LineNear(*unit, unit->MinuteToX(p.minute, -1), unit->VolumeToY(p.extra, 0), interest));
}

} // namespace

namespace {

using zsttest::MinuteFixture;

class ZstScreens : public MinuteFixture {};

TEST_F(ZstScreens, TheIntradayAndMultiSecurityScreensHoldMinuteCharts)
{
    auto view = std::make_unique<CComView>();
    ASSERT_TRUE(view->OnCreate());
    view->OnMessage(WM_SIZE, 0, MAKELPARAM(1000, 600));
    view->OnInitialUpdate();
    struct Case {
        int screen;
        int slot;
    } cases[] = {{0x10000, 0}, {0x70000, 0}, {0x70000, 3}};
    // One view goes through all the cases, so the screens also have to replace one another
    // properly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        view->ChangeScreen(c.screen);
        ASSERT_GT(view->UnitCount(), c.slot);
        // A slot that holds another kind of unit is passed over; the cast below is meant for
        // minute charts.
        if (view->unitTypes[c.slot] != UT_ZST)
            continue;
        auto* unit = dynamic_cast<CZstUnit*>(view->UnitAt(c.slot));
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->slot, c.slot);
    }
    // The last screen is still up here. This check keeps the skip in the loop from letting a
    // screen without a minute chart in its first slot pass.
    EXPECT_EQ(view->unitTypes[0], UT_ZST);
    QImage shot = view->grab().toImage();
    EXPECT_TRUE(SaveImage(shot, "zst_multi_security_screen"));
}

} // namespace
