// The broker seats, the CDP and market statistics panel and the market
// totals (against a Python oracle over the generated market).

#include "tests/terminal/charts/side/SideTestSupport.h"

#include "terminal/charts/side/BTurnUnit.h"
#include "terminal/charts/side/CdpUnit.h"
#include "terminal/charts/side/FjbUnit.h"
#include "terminal/charts/side/FsbUnit.h"
#include "terminal/charts/side/MarketTotals.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/Format.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqProtocol.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using sidetest::SideFixture;

using SidePanels = sidetest::ExtLoginFixture;

TEST_F(SidePanels, BrokerSeatsOnlyWhileTheHostOffersThem)
{
    StockRecord* hk = store->GetExtStock(0);
    ASSERT_NE(hk, nullptr);
    ASSERT_EQ(hk->category, 2);
    const int16_t number = store->GetNumberOf(hk);

    // Another host: the unit asks for nothing and shows nothing.
    LogInExtended("other");
    {
        auto u = Make<CBTurnUnit>(number, 0, 188, 160);
        const int before = link1.sent;
        u->ProcessMsg(UM_RESET, 0, 0);
        EXPECT_EQ(link1.sent, before);
        EXPECT_FALSE(u->Offered());
    }

    LogInExtended("quenlid");
    auto u = Make<CBTurnUnit>(number, 0, 188, 160);
    ASSERT_TRUE(u->Offered());
    u->ProcessMsg(UM_RESET, 0, 0);
    ASSERT_EQ(u->requests, 1);
    ASSERT_GE(link1.last.size(), 14u);
    EXPECT_EQ(uint8_t(link1.last[2]), 0);   // buyers
    EXPECT_EQ(uint8_t(link1.last[3]), 100); // at most 100
    const std::string reply = AnswerLink1();
    u->TakeReply(reinterpret_cast<const uint8_t*>(reply.data()), static_cast<int>(reply.size()));
    ASSERT_EQ(u->seats.size(), market.brokerSeats.size());
    EXPECT_TRUE(u->seats[0].IsMarker());  // "+1"
    EXPECT_TRUE(u->seats[2].IsMarker());  // " "
    EXPECT_TRUE(u->seats[4].IsMarker());  // "-1"
    EXPECT_FALSE(u->seats[1].IsMarker());
    // A name that fills its 31 bytes is read to its field's end, no further.
    EXPECT_EQ(u->seats[3].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    EXPECT_EQ(u->seats[3].seat, "1002");

    // The mouse over a seat selects it; a marker names no broker.
    BrokerSeatLayout layout;
    layout.width = 188;
    layout.height = 160;
    EXPECT_EQ(layout.RowsPerColumn(), 7);
    EXPECT_EQ(layout.HitTest(10, 4 + 18 * 3 + 2, 6), 3);
    EXPECT_EQ(layout.HitTest(10, 4 + 18 * 6 + 2, 6), -1); // no seventh entry
    u->ProcessMsg(UM_MOUSEFIRST, 0, static_cast<uint32_t>(10 | (4 + 18 * 1 + 2) << 16));
    EXPECT_EQ(u->selected, 1);
    Save(*u, "side_broker_seats");
    u->ProcessMsg(UM_MOUSEFIRST, 0, static_cast<uint32_t>(10 | 6 << 16));
    EXPECT_EQ(u->selected, 0);
    host->image.fill(Qt::black);
    u->ProcessMsg(UM_PAINT, 0, 0);
    const QImage marker = Shot(*u);
    // The bottom line stays empty for a marker.
    QImage bottom = marker.copy(0, 160 - 26, 188, 20);
    int lit = 0;
    for (int y = 0; y < bottom.height(); ++y)
        for (int x = 1; x < bottom.width() - 1; ++x)
            if ((bottom.pixel(x, y) & 0xFFFFFF) != (bottom.pixel(1, 0) & 0xFFFFFF))
                ++lit;
    EXPECT_EQ(lit, 0);

    // A reply that claims more entries than it carries is cut to what is there.
    std::string cut = reply.substr(0, 12 + 38 * 2 + 5);
    u->TakeReply(reinterpret_cast<const uint8_t*>(cut.data()), static_cast<int>(cut.size()));
    EXPECT_EQ(u->seats.size(), 2u);
}

TEST_F(SidePanels, CdpPanelAsksOnceAndShowsWhatFitsItsHeight)
{
    Connect();
    StockRecord* s = Share(2);
    const int16_t n = Number(s->code, 0);
    auto small = Make<CCdpUnit>(n, 0, 188, 100);
    small->ProcessMsg(UM_RESET, 0, 0);
    ASSERT_TRUE(Replies(1));
    EXPECT_EQ(Seen(1322).size(), 1u);
    EXPECT_EQ(small->loaded, 1);
    EXPECT_GT(s->supplementPrices[3], 0.0001f); // AH
    EXPECT_GT(small->limitUp, small->limitDown);
    Save(*small, "side_cdp_small");
    // 100 pixels: the limits and the two values, no level (the frame ends
    // at row 81 and nothing is drawn below it).
    const QImage shot = Shot(*small);
    int below = 0;
    for (int y = 83; y < 98; ++y)
        for (int x = 2; x < 186; ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) != (shot.pixel(100, 90) & 0xFFFFFF))
                ++below;
    EXPECT_EQ(below, 0);

    // The levels stay with the security: a second panel asks nothing.
    auto tall = Make<CCdpUnit>(n, 0, 188, 260);
    tall->ProcessMsg(UM_RESET, 0, 0);
    Settle();
    EXPECT_EQ(Seen(1322).size(), 1u);
    tall->ProcessMsg(UM_REREAD_QUOTE, 0, 0); // not loaded: nothing to refresh
    Save(*tall, "side_cdp_panel");

    // An index shows its market's statistics and asks for no levels.
    const int16_t index = Number("399001", 0);
    ASSERT_GE(index, 0);
    auto stats = Make<CCdpUnit>(index, 0, 188, 210);
    stats->ProcessMsg(UM_RESET, 0, 0);
    Settle();
    EXPECT_EQ(Seen(1322).size(), 1u);
    const MarketTotals want = ComputeMarketTotals(0);
    EXPECT_EQ(stats->totals.tradableShares, want.tradableShares);
    EXPECT_EQ(stats->totals.totalValue, want.totalValue);
    EXPECT_EQ(stats->totals.pe, want.pe);
    Save(*stats, "side_index_statistics");
}

TEST_F(SidePanels, CdpPanelOfAHongKongSecurityShowsItsExtraRecord)
{
    StockRecord* hk = nullptr;
    StockRecord* other = nullptr;
    for (int i = 0; i < store->GetExtCount(); ++i) {
        StockRecord* r = store->GetExtStock(i);
        if (!hk && ShowsCdpHongKongRows(r))
            hk = r;
        if (!other && r->category != 2)
            other = r;
    }
    ASSERT_TRUE(hk);
    ASSERT_TRUE(other);
    EXPECT_FALSE(ShowsCdpHongKongRows(other));
    EXPECT_FALSE(ShowsCdpHongKongRows(Share()));

    ExtQuoteSupplement x{};
    auto put = [&x](size_t at, float v) { std::memcpy(x.bytes + at, &v, sizeof v); };
    put(4, 12.5f);     // P/E
    put(8, 3.25f);     // yield
    put(12, 2.5e9f);   // market value
    put(24, 98.5f);    // reference price
    put(28, 12000.0f); // reference volume
    put(32, 1.5f);     // premium
    put(36, 4.75f);    // gearing
    put(40, 88.0f);    // exercise price
    put(44, 10.0f);    // conversion ratio
    std::memset(x.bytes + 48, '7', 37); // an expiry text filling its field, no zero byte
    put(85, 0.05f);
    put(89, 0.25f);
    const float nan = std::nanf("");
    std::memcpy(x.bytes + 24, &nan, sizeof nan); // a broken value shows as 0, never NaN

    CdpHongKongRows rows;
    BuildCdpHongKongRows(x.bytes, &rows);
    ASSERT_EQ(rows.rows.size(), 22u);
    const char* labels[] = {"买卖差价", "参考价", "参考量", "市值", "收益率", "市盈",
                            "溢价", "贡杆比率", "行使价", "换购比率", "到期日"};
    for (size_t i = 0; i < 11; ++i) {
        const PanelFieldRow& label = rows.rows[2 * i];
        const PanelFieldRow& value = rows.rows[2 * i + 1];
        EXPECT_STREQ(label.label, labels[i]);
        EXPECT_EQ(label.kind, 14);
        EXPECT_EQ(label.rightCell, 0);
        EXPECT_EQ(value.label[0], 0);
        EXPECT_EQ(value.rightCell, 1);
    }
    EXPECT_STREQ(rows.rows[1].text, "0.050/0.250");
    EXPECT_EQ(rows.rows[3].fvalue, 0.0f);
    EXPECT_EQ(rows.rows[5].value, 12000);
    EXPECT_EQ(rows.texts[1], FormatAmountF(2.5e9f));
    EXPECT_EQ(rows.rows[11].fvalue, 12.5f);
    EXPECT_EQ(rows.rows[17].fvalue, 88.0f);
    EXPECT_EQ(rows.texts[2], std::string(37, '7'));
    std::memset(x.bytes + 48, 0, 37);
    std::memcpy(x.bytes + 48, "2027-06-30", 10);

    QuoteSnapshot q{};
    q.prevClose = 100;
    q.last = 101;
    ASSERT_EQ(store->SetExtQuote(hk, &q, &x), 1);
    auto unit = Make<CCdpUnit>(store->GetNumberOf(hk), 0, 188, 230);
    unit->ProcessMsg(UM_RESET, 0, 0);
    EXPECT_EQ(std::memcmp(unit->extra, x.bytes, sizeof x.bytes), 0);
    Save(*unit, "side_cdp_hongkong");
    // Eleven rows of 18 pixels from y = 3: the last row's text lies below 183.
    const QImage shot = Shot(*unit);
    const QRgb background = shot.pixel(186, 228);
    int lastRow = 0;
    for (int y = 184; y < 200; ++y)
        for (int x2 = 3; x2 < 90; ++x2)
            if (shot.pixel(x2, y) != background)
                ++lastRow;
    EXPECT_GT(lastRow, 0);
}

TEST_F(SidePanels, MarketTotalsMatchAnIndependentOracle)
{
    // A few records made to show the rules: a Shanghai B share, funds, a
    // share without report months.
    StockRecord* b = nullptr;
    StockRecord* fund = nullptr;
    StockRecord* noMonths = nullptr;
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < store->Count(m); ++i) {
            StockRecord* r = &store->Records(m)[i];
            const int kind = GetStockKind(m, r->code);
            if (!b && kind == 17)
                b = r;
            if (!fund && (kind == 6 || kind == 16))
                fund = r;
            if (!noMonths && kind == 10 && r != b)
                noMonths = r;
        }
    ASSERT_NE(b, nullptr);
    ASSERT_NE(fund, nullptr);
    ASSERT_NE(noMonths, nullptr);
    b->finance[FIN_BG] = 12345;
    noMonths->reportMonths = 0;
    UserSettings().DOLLAR_RATE = 7.25f;
    UserSettings().HONKONG_RATE = 0.9f;

    const std::string dump = (folder.path() / "market.txt").string();
    {
        std::ofstream out(dump);
        out << UserSettings().HONKONG_RATE << " " << UserSettings().DOLLAR_RATE << "\n";
        char line[512];
        for (int m = 0; m < 2; ++m)
            for (int i = 0; i < store->Count(m); ++i) {
                StockRecord* r = &store->Records(m)[i];
                QuoteSnapshot q{};
                store->GetQuote(r, &q);
                std::snprintf(line, sizeof line, "%d %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", m,
                              GetStockKind(m, r->code), r->finance[FIN_ZGB], r->finance[FIN_BG], r->finance[FIN_HG],
                              r->tradableShares, q.last, q.prevClose, r->finance[FIN_JLY], r->finance[FIN_JZC],
                              r->reportMonths);
                out << line;
            }
    }
    std::istringstream oracle(Python("market_totals.py", {dump}));
    for (int selector : {0, 1, 2}) {
        const MarketTotals t = ComputeMarketTotals(selector);
        const float got[7] = {t.totalShares, t.tradableShares, t.totalValue, t.tradableValue, t.pe, t.pb, t.roe};
        for (int k = 0; k < 7; ++k) {
            double want = 0;
            ASSERT_TRUE(oracle >> want) << selector << " " << k;
            EXPECT_NEAR(got[k], want, 1e-5 * std::fabs(want) + 1e-9) << "selector " << selector << " field " << k;
        }
    }
    // The rules one by one: the B share's value at the dollar rate, the
    // funds in the capital only.
    const MarketTotals before = ComputeMarketTotals(1);
    b->finance[FIN_BG] += 1000;
    const MarketTotals after = ComputeMarketTotals(1);
    QuoteSnapshot bq{};
    store->GetQuote(b, &bq);
    const double price = (bq.last > 0.0001f ? bq.last : bq.prevClose) * 7.25;
    // Differences of float sums: within their rounding.
    EXPECT_NEAR(after.totalShares - before.totalShares, 1000, 1e-6 * std::fabs(after.totalShares) + 1);
    EXPECT_NEAR(after.totalValue - before.totalValue, 1000 * price * 10000, 1e-6 * std::fabs(after.totalValue) + 1);
    const int fundMarket = fund->market;
    const MarketTotals f0 = ComputeMarketTotals(fundMarket);
    fund->finance[FIN_ZGB] += 500;
    fund->tradableShares += 500;
    const MarketTotals f1 = ComputeMarketTotals(fundMarket);
    EXPECT_NEAR(f1.tradableShares - f0.tradableShares, 500, 1e-6 * std::fabs(f1.tradableShares) + 1);
    EXPECT_EQ(f1.totalValue, f0.totalValue);
    EXPECT_EQ(f1.tradableValue, f0.tradableValue);
}

TEST_F(SidePanels, ExtendedLevelsAndMinutesBeyondWhatTheListsHold)
{
    StockRecord* hk = store->GetExtStock(0);
    ASSERT_NE(hk, nullptr);
    const int16_t number = store->GetNumberOf(hk);
    LogInExtended("quenlid");
    auto reply = [&] {
        std::string r;
        EXPECT_TRUE(market.Answer(link1.last, &r));
        return r;
    };

    // 801 extended price levels: the table holds 800, highest first.
    market.priceLevels = 801;
    auto table = Make<CFjbUnit>(number, US_FJB_BIG, 800, 480, 0x40000);
    table->ProcessMsg(UM_RESET, 0, 0);
    ASSERT_EQ(table->requests, 1);
    EXPECT_EQ(uint16_t(uint8_t(link1.last[0]) | uint8_t(link1.last[1]) << 8), 9217);
    std::string r = reply();
    table->TakeReply(1, reinterpret_cast<const uint8_t*>(r.data()), static_cast<int>(r.size()));
    ASSERT_EQ(table->levels.size(), static_cast<size_t>(kFjbMaxLevels));
    for (size_t i = 1; i < table->levels.size(); ++i)
        ASSERT_GT(table->levels[i - 1].key, table->levels[i].key);

    // A past extended day of 1501 minutes: the list keeps its day's minutes.
    market.dsHistMinutes = 1501;
    auto minutes = Make<CFsbUnit>(number, US_FSB_BIG, 800, 480, 0x50000);
    minutes->ProcessMsg(UM_SET_DATE, 20261211, 0);
    minutes->ProcessMsg(UM_RESET, 0, 0);
    ASSERT_EQ(minutes->requests, 1);
    EXPECT_EQ(uint16_t(uint8_t(link1.last[0]) | uint8_t(link1.last[1]) << 8), 9223);
    const int day = minutes->count;
    EXPECT_GT(day, 0);
    EXPECT_LE(day, kFsbMaxPoints);
    r = reply();
    minutes->TakeReply(1, reinterpret_cast<const uint8_t*>(r.data()), static_cast<int>(r.size()));
    EXPECT_EQ(minutes->count, day);
    EXPECT_EQ(minutes->loaded, 1);
    for (int i = 0; i < minutes->count; ++i)
        ASSERT_GT(minutes->points[static_cast<size_t>(i)].price, 0.0f) << i;
}

} // namespace
