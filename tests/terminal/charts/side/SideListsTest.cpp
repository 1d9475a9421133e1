// The price-volume table, the minute trades and the big-order list on the
// test quote server: requests, replies, live updates, replay, paging, the
// cache file, and their pictures.

#include "tests/terminal/charts/side/SideTestSupport.h"
#include "tests/terminal/charts/UnitFakes.h"

#include "terminal/charts/side/BigVolUnit.h"
#include "terminal/charts/side/FjbUnit.h"
#include "terminal/charts/side/FsbUnit.h"
#include "terminal/charts/side/SideUnits.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/PriceKey.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"

#include "platform/fs/File.h"

#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

using sidetest::SideFixture;

class SideLists : public SideFixture {
protected:
    unitfakes::FakeUnitFrame fakeFrame;
    plat::ScopedRoute<UnitFrame> fakeFrameRoute{&fakeFrame};
    // A new trade of the bound security: its last price and total volume.
    void Trade(StockRecord* s, float price, uint32_t volume, int side)
    {
        QuoteSnapshot q{};
        store->GetQuote(s, &q);
        q.last = price;
        q.volume = volume;
        q.flags = static_cast<uint16_t>((q.flags & ~3u) | static_cast<unsigned>(side));
        store->SetQuote(s->market, s->position, q);
    }
    // A big-order record.
    static std::string Order(const StockRecord& s, int minute, float price, uint32_t volume, uint8_t side)
    {
        std::string r(18, '\0');
        r[0] = static_cast<char>(s.market);
        std::memcpy(&r[1], s.code, 6);
        r[7] = static_cast<char>(minute & 0xFF);
        r[8] = static_cast<char>(minute >> 8);
        std::memcpy(&r[9], &price, 4);
        std::memcpy(&r[13], &volume, 4);
        r[17] = static_cast<char>(side);
        return r;
    }
    static uint32_t U32At(const std::string& body, size_t at)
    {
        uint32_t v = 0;
        if (body.size() >= at + 4)
            std::memcpy(&v, body.data() + at, 4);
        return v;
    }
    std::string BigVolPath() const { return (folder.path() / "hq_cache" / "bigvol.dat").string(); }
};

TEST_F(SideLists, PriceTableSortsItsLevelsAndANewPriceKeepsTheOrder)
{
    Connect();
    StockRecord* s = Share();
    const int16_t n = Number(s->code, 0);
    auto u = Make<CFjbUnit>(n, US_FJB_BIG, 800, 480, 0x40000);
    u->ProcessMsg(UM_RESET, 0, 0);
    ASSERT_TRUE(Replies(1));
    EXPECT_EQ(Seen(1306).size(), 1u);
    ASSERT_EQ(u->levels.size(), 10u);
    EXPECT_EQ(u->loaded, 1);
    for (size_t i = 1; i < u->levels.size(); ++i)
        EXPECT_GT(u->levels[i - 1].key, u->levels[i].key);
    // The lowest level has no volume: no ratio, no NaN.
    EXPECT_EQ(u->levels.back().volume, 0);
    EXPECT_EQ(u->levels.back().ratio, 0.0f);
    EXPECT_FLOAT_EQ(u->levels.front().ratio, 60.0f);
    EXPECT_EQ(u->largest, 900);

    // Trades at a new price below every level, then at it again: the level
    // joins at the bottom, the list stays sorted, the side bits say which
    // share grows.
    const float low = s->storedClose - 0.05f;
    const uint32_t base = static_cast<uint32_t>(u->lastMeasure);
    struct Step {
        uint32_t more;
        int side;
        int32_t volume, bought, sold;
    } steps[] = {{700, 1, 700, 0, 700}, {300, 0, 1000, 300, 700}, {50, 2, 1050, 300, 700}, {0, 0, 1050, 300, 700}};
    uint32_t total = base;
    for (const Step& st : steps) {
        total += st.more;
        Trade(s, low, total, st.side);
        u->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(n), 0);
        ASSERT_EQ(u->levels.size(), 11u);
        const FjbLevel& l = u->levels.back();
        EXPECT_EQ(l.key, PriceKey(s, low, u->priceDecimals));
        EXPECT_EQ(l.volume, st.volume);
        EXPECT_EQ(l.bought, st.bought);
        EXPECT_EQ(l.sold, st.sold);
    }
    for (size_t i = 1; i < u->levels.size(); ++i)
        EXPECT_GT(u->levels[i - 1].key, u->levels[i].key);
    EXPECT_EQ(u->largest, 1050);
    Save(*u, "side_price_table");

    // Keys page the table; Esc in the compact style is not the unit's.
    auto small = Make<CFjbUnit>(n, US_FJB_SMALL, 188, 100);
    small->ProcessMsg(UM_RESET, 0, 0);
    ASSERT_TRUE(Replies(1));
    ASSERT_EQ(small->levels.size(), 10u);
    small->ProcessMsg(UM_PAINT, 0, 0);
    EXPECT_EQ(small->paging.last, 9);
    EXPECT_EQ(small->paging.first, 5);
    EXPECT_EQ(small->ProcessMsg(UM_KEYDOWN, kSideKeyUp, 0), 1);
    EXPECT_EQ(small->paging.last, 4);
    EXPECT_EQ(small->ProcessMsg(UM_KEYDOWN, kSideKeyEscape, 0), 0);
    EXPECT_EQ(small->ProcessMsg(UM_KEYDOWN, kSideKeyPageDown, 0), 0);
    EXPECT_EQ(small->ProcessMsg(UM_KEYDOWN, kSideKeyDown, 0), 1);
    EXPECT_EQ(small->paging.last, 9);
    Save(*small, "side_price_table_small");
}

TEST_F(SideLists, PriceTableOfAPastDayAndTooManyLevels)
{
    Connect();
    StockRecord* s = Share(1);
    const int16_t n = Number(s->code, 0);
    auto u = Make<CFjbUnit>(n, US_FJB_BIG, 800, 480, 0x40000);
    u->ProcessMsg(UM_SET_DATE, 20261211, 0);
    u->ProcessMsg(UM_RESET, 0, 0);
    ASSERT_TRUE(Replies(1));
    const auto seen = Seen(4024);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].date(), 20261211);
    EXPECT_EQ(u->levels.size(), 10u);
    // A past day takes no live trades.
    Trade(s, s->storedClose - 1, 99999999, 0);
    u->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(n), 0);
    EXPECT_EQ(u->levels.size(), 10u);

    market.priceLevels = 801;
    u->ProcessMsg(UM_SET_DATE, static_cast<uint32_t>(TableState().dataDate), 0);
    u->ProcessMsg(UM_RESET, 0, 0);
    ASSERT_TRUE(Replies(1));
    EXPECT_EQ(u->levels.size(), static_cast<size_t>(kFjbMaxLevels));
    // The 800 levels are full: a trade at another new price is dropped.
    Trade(s, s->storedClose - 2, static_cast<uint32_t>(u->lastMeasure) + 10, 0);
    u->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(n), 0);
    EXPECT_EQ(u->levels.size(), static_cast<size_t>(kFjbMaxLevels));
}

TEST_F(SideLists, MinuteTradesReplayAndTheLastMorningMinute)
{
    SetClock(14, 0);
    Connect();
    StockRecord* s = Share();
    const int16_t n = Number(s->code, 0);
    auto u = Make<CFsbUnit>(n, US_FSB_BIG, 800, 480, 0x50000);
    u->ProcessMsg(UM_RESET, 0, 0);
    ASSERT_TRUE(Replies(1));
    EXPECT_EQ(Seen(1309).size() + Seen(1326).size(), 1u);
    const int minutes = GetElapsedTradeMinutes(u->sessions);
    ASSERT_GT(minutes, 150);
    ASSERT_EQ(u->count, minutes);
    // The bar ending at 11:30 is kept as 11:30, not as the afternoon's open.
    EXPECT_EQ(u->points[119].minute, 690);
    EXPECT_EQ(u->points[120].minute, 781);
    EXPECT_EQ(u->points[0].minute, 571);
    EXPECT_EQ(u->ShownStamp(0), 9 * 60 + 30); // a live day shows the minute's start
    for (int i = 0; i < u->count; ++i)
        ASSERT_GT(u->points[static_cast<size_t>(i)].price, 0.0f) << i;

    // Replay to 10:00: the points up to it, frozen until released.
    u->ProcessMsg(UM_TIME_STEP, 600, 0);
    EXPECT_EQ(u->ProcessMsg(UM_IS_TIME_SYNC, 0, 0), 1);
    EXPECT_EQ(u->ShownCount(), 30);
    EXPECT_EQ(u->ShownStamp(u->ShownCount() - 1), 9 * 60 + 59);
    SetClock(14, 1);
    u->ProcessMsg(UM_REREAD_QUOTE, 0, 0);
    EXPECT_EQ(u->count, minutes + 1); // the list still fills
    EXPECT_EQ(u->ShownCount(), 30);
    EXPECT_EQ(u->paging.last, 29);
    Save(*u, "side_minute_trades_replay");
    u->ProcessMsg(UM_REPLAY, 0, 0);
    EXPECT_EQ(u->ProcessMsg(UM_REPLAY_ON, 0, 0), 0);
    EXPECT_EQ(u->ShownCount(), minutes + 1);
    EXPECT_EQ(u->paging.last, minutes);
    Save(*u, "side_minute_trades");
    // Minutes without an update between them repeat the price before
    // (the reply held nothing past the minutes traded then).
    for (int i = minutes + 1; i < minutes + 8; ++i)
        u->points[static_cast<size_t>(i)] = MinutePoint{};
    SetClock(14, 4);
    u->ProcessMsg(UM_REREAD_QUOTE, 0, 0);
    ASSERT_EQ(u->count, minutes + 4);
    for (int i = minutes + 1; i < minutes + 3; ++i) {
        EXPECT_EQ(u->points[static_cast<size_t>(i)].price, u->points[static_cast<size_t>(minutes)].price) << i;
        EXPECT_EQ(u->points[static_cast<size_t>(i)].volume, 0) << i;
        EXPECT_EQ(u->points[static_cast<size_t>(i)].minute, u->points[static_cast<size_t>(i - 1)].minute + 1) << i;
    }

    // A past day shows the stamps themselves.
    u->ProcessMsg(UM_SET_DATE, 20261211, 0);
    u->ProcessMsg(UM_RESET, 0, 0);
    ASSERT_TRUE(Replies(1));
    EXPECT_EQ(u->count, 240);
    EXPECT_EQ(u->ShownStamp(119), 11 * 60 + 30);
}

TEST_F(SideLists, BigOrdersTitleRequestIncrementsAndTheCacheFile)
{
    UserSettings().BigVol = 500;
    StockRecord* s = Share();
    for (int i = 0; i < 30; ++i) {
        market.bigOrders.push_back(Order(*s, 570 + i, s->storedClose, 500 + i, static_cast<uint8_t>(i % 3)));
        market.bigOrderStamps.push_back(100 + i);
    }
    Connect();
    auto u = Make<CBigVolUnit>(-1, 0, 300, 400);
    u->ProcessMsg(UM_RESET, 0, 0);
    ASSERT_TRUE(Replies(1));
    const auto first = Seen(4055);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(U32At(first[0].body, 2), 0xFFFFFFFFu); // the whole list
    EXPECT_EQ(U32At(first[0].body, 6), 500u);       // at least the big-order volume
    ASSERT_EQ(u->records.size(), 30u);
    EXPECT_EQ(u->stamp, market.secondsOfDay);
    EXPECT_EQ(u->loaded, 1);
    Save(*u, "side_big_orders");

    // Paging back, then a new trade moves the view to the newest.
    EXPECT_EQ(u->VisibleRows(), 16);
    u->ProcessMsg(UM_PAINT, 0, 0);
    EXPECT_EQ(u->paging.first, 14);
    u->ProcessMsg(UM_KEYDOWN, kSideKeyUp, 0);
    EXPECT_EQ(u->paging.last, 15);
    u->ProcessMsg(UM_PAINT, 0, 0);
    EXPECT_EQ(u->paging.first, 0);
    // Up on the first page: nothing moves.
    u->ProcessMsg(UM_KEYDOWN, kSideKeyUp, 0);
    EXPECT_EQ(u->paging.last, 15);
    // Stamped after the list's stamp; the server's clock moves on past it.
    market.bigOrders.push_back(Order(*s, 700, s->storedClose + 0.1f, 9000, 0));
    market.bigOrderStamps.push_back(market.secondsOfDay + 5);
    const int listStamp = market.secondsOfDay;
    market.secondsOfDay += 10;
    u->ProcessMsg(UM_TIMER, kBigVolTimer, 0);
    ASSERT_TRUE(Replies(1));
    const auto next = Seen(4055);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(U32At(next[1].body, 2), static_cast<uint32_t>(listStamp));
    ASSERT_EQ(u->records.size(), 31u);
    EXPECT_EQ(ReadBigVol(u->records.back()).volume, 9000u);
    EXPECT_EQ(u->paging.last, 30);
    // An empty increment leaves the list as it was.
    u->ProcessMsg(UM_TIMER, kBigVolTimer, 0);
    ASSERT_TRUE(Replies(1));
    EXPECT_EQ(u->records.size(), 31u);

    // Selecting a row names its security; Space opens it.
    std::string opened;
    fakeFrame.showSecurity = [&](const char* text) {
        opened = text;
        return 1;
    };
    u->ProcessMsg(UM_PAINT, 0, 0);
    u->ProcessMsg(513, 0, static_cast<uint32_t>(20 | (48 + 21 * 2 + 5) << 16));
    EXPECT_EQ(u->selectedRow, 2);
    EXPECT_EQ(static_cast<int16_t>(u->ProcessMsg(UM_GET_STOCK, 0, 0)), Number(s->code, 0));
    u->ProcessMsg(UM_KEYDOWN, kSideKeySpace, 0);
    EXPECT_EQ(opened, std::string("0") + std::string(s->code, 6));
}

TEST_F(SideLists, BigOrderFileKeepsTheNewestFiveHundred)
{
    StockRecord* s = Share();
    // 501 records in one reply: 500 are taken.
    for (int i = 0; i < 501; ++i)
        market.bigOrders.push_back(Order(*s, 570 + i % 200, s->storedClose, 1000 + i, 1));
    Connect();
    {
        auto u = Make<CBigVolUnit>(-1, 0, 300, 400);
        u->ProcessMsg(UM_RESET, 0, 0);
        ASSERT_TRUE(Replies(1));
        ASSERT_EQ(u->records.size(), 500u);
        for (int i = 0; i < 20; ++i)
            u->records.push_back(u->records[static_cast<size_t>(i)]);
        // 520 held: the file keeps the newest 500, records 20 to 519.
    }
    const std::string out = Python("bigvol.py", {BigVolPath()});
    std::ostringstream want;
    want << "500\n"
         << "0 " << std::string(s->code, 6) << " " << 570 + 20 << " ";
    EXPECT_EQ(out.substr(0, want.str().size()), want.str());
    EXPECT_NE(out.find(" 1020 1\n"), std::string::npos) << out; // the first kept
    EXPECT_NE(out.find(" 1019 1\n"), std::string::npos) << out; // the last, copied from record 19

    // Offline the unit shows the file and asks for nothing.
    TableState().online = false;
    const size_t before = Seen(4055).size();
    auto offline = Make<CBigVolUnit>(-1, 0, 300, 400);
    offline->ProcessMsg(UM_RESET, 0, 0);
    EXPECT_EQ(offline->records.size(), 500u);
    EXPECT_EQ(Seen(4055).size(), before);
    offline->records.clear(); // nothing written back
    // A file cut inside a record loads the whole records.
    std::string bytes;
    ASSERT_TRUE(plat::ReadWholeFile(AppGlobals().userFolder + "hq_cache\\bigvol.dat", bytes));
    ASSERT_TRUE(plat::WriteFileAtomic(AppGlobals().userFolder + "hq_cache\\bigvol.dat", bytes.substr(0, 18 * 3 + 5)));
    offline->ProcessMsg(UM_RESET, 0, 0);
    EXPECT_EQ(offline->records.size(), 3u);
    offline->records.clear();
}

} // namespace
