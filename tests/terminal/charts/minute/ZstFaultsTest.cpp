// Bad input: a day of zero volumes, a previous close of 0, an extended
// reply longer than the series, the market buttons beyond the room.

#include "tests/terminal/charts/minute/MinuteTestSupport.h"

#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"

#include <cstring>
#include <string>

namespace {

using zsttest::MinuteFixture;

// Stands in for both senders that Init asks for, so the protocol can be set up with no server: a
// request ends here and 0 is returned.
class NullSender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void*, int) override { return 0; }
};

class ZstFaults : public MinuteFixture {};

TEST_F(ZstFaults, ADayOfZeroVolumesDrawsNoBars)
{
    Connect();
    // Set before the load, because the replies that 5086 brings are built from it.
    zeroVolumes = true;
    auto unit = MakeUnit(0);
    StockRecord* own = Stock("000001", 0);
    unit->ProcessMsg(5084, static_cast<uint32_t>(Number("000001", 0)), 0);
    // The quote adds nothing to the last minute either.
    QuoteSnapshot q{};
    store->GetQuote(own, &q);
    // The last minute takes the quote's volume less the sum of the minutes before it. With those
    // at zero, any volume left here would land in minute 31 and make maxVolume non-zero.
    q.volume = 0;
    store->SetQuote(0, own->position, q);
    unit->ProcessMsg(5086, 0, 0);
    ASSERT_TRUE(WaitReplies(1));
    ASSERT_EQ(unit->loadedCount, 31);
    EXPECT_EQ(unit->maxVolume, 0u);
    host->image.fill(Qt::black);
    unit->ProcessMsg(15, 0, 0);
    const QRgb volume = qRgb(GetRValue(GdiResources().Pen(11)->colour()), GetGValue(GdiResources().Pen(11)->colour()),
                             GetBValue(GdiResources().Pen(11)->colour()));
    // Looks three pixels above the floor of the volume pane at the x of each loaded minute, so
    // even a short bar would be counted.
    int bars = 0;
    for (int i = 0; i < 31; ++i)
        bars += host->image.pixel(unit->MinuteToX(unit->points[i].minute, -1), unit->geo.volumeBottom - 3) == volume;
    EXPECT_EQ(bars, 0);
}

TEST_F(ZstFaults, APreviousCloseOfZero)
{
    Connect();
    StockRecord* own = Stock("000001", 0);
    QuoteSnapshot q{};
    store->GetQuote(own, &q);
    struct Case {
        float open;
        double reference;
    } cases[] = {{10.5f, 10.5}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        q.prevClose = 0;
        q.open = c.open;
        store->SetQuote(0, own->position, q);
        // 6240 bytes are 240 points of 26 bytes. A zeroed day replaces whatever the pass before
        // left in the cache; a complete day there would spare the request, and the wait below
        // would get no reply.
        std::vector<uint8_t> zero(6240, 0);
        WriteMinuteDataCache(own, zero.data());
        // Counting restarts for each case, so that the reply of the first pass cannot satisfy the
        // wait of the second.
        host->replies = 0;
        auto unit = MakeUnit(0);
        unit->ProcessMsg(5084, static_cast<uint32_t>(Number("000001", 0)), 0);
        unit->ProcessMsg(5086, 0, 0);
        ASSERT_TRUE(WaitReplies(1));
        // The open stands in for the close; without either there is no scale.
        EXPECT_NEAR(unit->reference, c.reference, 1e-6);
        EXPECT_NEAR(unit->quote.prevClose, c.reference, 1e-6);
        host->image.fill(Qt::black);
        unit->ProcessMsg(15, 0, 0);
        // The host's slot is emptied before the unit is destroyed at the end of the pass.
        host->units[0] = nullptr;
    }
}

TEST_F(ZstFaults, AnExtendedReplyLongerThanTheSeriesIsCut)
{
    NullSender none;
    ASSERT_EQ(proto.Init(&none, &none), 1);
    SetHqProtocol(&proto);
    // Takes the first filled slot of the extended list. The number stays -1 if there is none, and
    // the assertion after the loop stops the test.
    int16_t number = -1;
    for (int i = 0; i < store->GetExtCount() && number < 0; ++i)
        if (store->GetExtStock(i))
            number = static_cast<int16_t>(kExtNumberBase + i);
    ASSERT_GE(number, 0);
    auto unit = MakeUnit(0);
    unit->ProcessMsg(5084, static_cast<uint32_t>(number), 0);
    // 2,000 points, the 1,501st and later marked.
    std::string body(10, '\0');
    const uint16_t count = 2000;
    body.append(reinterpret_cast<const char*>(&count), 2);
    // The points follow a 12-byte head, ten zero bytes and the two-byte count, as raw 26-byte
    // images: 12 + 2000 * 26 = 52,012 bytes.
    for (int i = 0; i < count; ++i) {
        MinutePoint p{};
        p.minute = static_cast<uint16_t>(i);
        p.price = i < kZstPoints ? 100.0f : 777.0f;
        p.average = p.price;
        p.volume = 5;
        body.append(reinterpret_cast<const char*>(&p), sizeof p);
    }
    unit->SetReplyBody(reinterpret_cast<const uint8_t*>(body.data()), static_cast<int>(body.size()));
    unit->ProcessMsg(4045, 0, 0);
    EXPECT_EQ(unit->dataLoaded, 1);
    // A copy that ran on past the series could leave a 777 or a volume of 5 behind in aux, which
    // must still be zero throughout.
    for (float v : unit->aux)
        ASSERT_EQ(v, 0.0f);
    // The last slot is filled too, with point 1,500: the cut falls exactly at the end of the
    // series and not before it.
    EXPECT_FLOAT_EQ(unit->points[kZstPoints - 1].price, 100.0f);
    unit->SetReplyBody(nullptr, 0);
    SetHqProtocol(nullptr);
}

TEST_F(ZstFaults, AtMostTenMarketButtonsThatFit)
{
    // The list is shared by the charts, so it is emptied before the test fills it and again at the
    // end.
    ZstMarketButtons().clear();
    for (int i = 0; i < 12; ++i)
        ZstMarketButtons().push_back("M" + std::to_string(i));
    // Twelve names are more than either case can show. At 480 the height sets the limit, at 900
    // the cap of ten does.
    struct Case {
        int height, buttons;
    } cases[] = {{480, 6}, {900, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // The device context draws on host->image, so it goes before the image is replaced and is
        // made anew afterwards.
        host->dc.reset();
        host->image = QImage(800, c.height, QImage::Format_RGB32);
        host->dc = std::make_unique<CDC>(&host->image);
        auto unit = MakeUnit(0, 800, c.height);
        unit->ProcessMsg(5084, static_cast<uint32_t>(Number("000001", 0)), 0);
        unit->ProcessMsg(5086, 1, 0); // load from what is there, send nothing
        // No reply brings a previous close here, so it is set by hand. The order matters: the
        // reference price comes from the close, and the scale from the reference.
        unit->quote.prevClose = 10;
        unit->UpdateReferencePrice();
        unit->CalcScale();
        unit->ProcessMsg(15, 0, 0);
        ASSERT_EQ(unit->marketButtonCount, c.buttons);
        for (int i = 0; i < c.buttons; ++i) {
            // Buttons stack upwards from 16 pixels above the chart's bottom, 22 apart: button 0
            // ends at bottom - 16, button 5 at bottom - 126.
            EXPECT_EQ(unit->marketButtons[i].bottom, unit->geo.bottom - 16 - 22 * i);
            EXPECT_EQ(unit->marketButtons[i].right - unit->marketButtons[i].left, 50);
        }
        if (c.height == 900) {
            EXPECT_TRUE(SaveImage(host->image, "zst_market_buttons"));
        }
        host->units[0] = nullptr;
    }
    ZstMarketButtons().clear();
}

TEST_F(ZstFaults, ADroppedReplyLeavesTheChartEmpty)
{
    Connect();
    // The server must be told before 5086 sends the request whose reply is to be lost.
    ASSERT_EQ(server.Command("drop 1"), "ok");
    auto unit = MakeUnit(0);
    unit->ProcessMsg(5084, static_cast<uint32_t>(Number("000001", 0)), 0);
    unit->ProcessMsg(5086, 0, 0);
    // There is no reply to count, so the test lets time pass; otherwise the zero checks below
    // would hold merely because they came too early.
    Settle();
    EXPECT_EQ(host->replies, 0);
    EXPECT_EQ(unit->dataLoaded, 0);
    EXPECT_EQ(unit->loadedCount, 0);
    host->image.fill(Qt::black);
    unit->ProcessMsg(15, 0, 0); // an empty chart paints its frame, and no series
    EXPECT_NE(host->image.pixel(unit->geo.left, unit->geo.top + 5), qRgb(0, 0, 0));
    // Ticks and timers leave an unloaded chart alone.
    unit->ProcessMsg(2233, static_cast<uint32_t>(unit->stockNo), 0);
    // On a loaded chart this timer can open a new minute. Here it must not add a point to an empty
    // series.
    unit->ProcessMsg(275, 4369, 0);
    EXPECT_EQ(unit->loadedCount, 0);
    EXPECT_EQ(unit->dataLoaded, 0);
}

} // namespace
