// The live market of scripts/run, read by the terminal's own decoders over
// real TCP: one clock for the server and the terminal at any time of day,
// quotes that move in the trading hours and stand outside them, history
// that ends at the previous close, share capital and finance figures,
// fundamentals texts for every security and rankings by their own values.

#include "tests/terminal/link/FramedPeer.h"

#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"

#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace livemarket {

marketgen::Options Options()
{
    marketgen::Options o;
    o.szCount = 300;
    o.shCount = 300;
    o.extCount = 0;
    o.seed = 9;
    return o;
}

const uint8_t* B(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int L(const std::string& s) { return static_cast<int>(s.size()); }

// A moment given as UTC.
std::time_t Utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return timegm(&t);
}

// The wall clock of a machine offsetSeconds east of UTC at that moment.
SYSTEMTIME WallClock(std::time_t at, int offsetSeconds)
{
    const std::time_t local = at + offsetSeconds;
    std::tm t{};
    gmtime_r(&local, &t);
    SYSTEMTIME s{};
    s.wYear = static_cast<WORD>(t.tm_year + 1900);
    s.wMonth = static_cast<WORD>(t.tm_mon + 1);
    s.wDay = static_cast<WORD>(t.tm_mday);
    s.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    s.wHour = static_cast<WORD>(t.tm_hour);
    s.wMinute = static_cast<WORD>(t.tm_min);
    s.wSecond = static_cast<WORD>(t.tm_sec);
    return s;
}

bool IsIndexRecord(const StockRecord& r)
{
    char code[7] = {};
    std::memcpy(code, r.code, 6);
    return IsIndexCode(code, r.market) != 0;
}

class LiveMarket : public ::testing::Test {
protected:
    LiveMarket() : market(Options()) {}
    void SetUp() override
    {
        TableState() = StockTableState{};
        HqServer() = HqServerState{};
        TradeClock() = TradeClockState{};
        HistoryConfig() = HistorySettings();
        HistoryConfig().historyRoot = folder.winPath() + "vipdoc\\";
        HistoryConfig().userFolder = folder.winPath();
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market.market(), Options()));
        std::remove((folder.path() / "hq_cache" / "base.dbf").c_str());
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        BaseInfoSources::Provide(&BaseInfoFiles());
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        market.live = true;
        market.klineHistory.clear();
        for (int e = 0; e < 2; ++e)
            for (const StockRecord& r : market.table(e))
                market.klineHistory[std::string(r.code, strnlen(r.code, 6))] = 1500;
        At(Utc(2026, 12, 16, 2, 0)); // a Wednesday, 10:00 in the market
        server = std::make_unique<MarketTcpServer>(market);
        ASSERT_TRUE(client.Connect(server->port()));
        ASSERT_EQ(proto.Init(&client, &extClient), 1);
        proto.CancelDsLogin();
    }
    void TearDown() override
    {
        SetFixedLocalTime(nullptr);
        plat::SetMessageBoxHook(nullptr);
        proto.CancelDsLogin();
        HistoryConfig() = HistorySettings();
        TableState() = StockTableState{};
        TradeClock() = TradeClockState{};
    }
    void At(std::time_t t) { market.FollowClock(t); }
    std::string Ask(int built)
    {
        EXPECT_EQ(built, 1);
        ReceivedReply r;
        EXPECT_TRUE(client.Receive(&r));
        return r.body;
    }
    // The login's server information, with the terminal's clock at the
    // wall time of a machine offsetSeconds east of UTC.
    void LogIn(std::time_t at, int offsetSeconds)
    {
        At(at);
        const SYSTEMTIME wall = WallClock(at, offsetSeconds);
        SetFixedLocalTime(&wall);
        const std::string r = Ask(proto.ReqServerInfo(req, false));
        HqCodeTableInfo tables;
        uint8_t result = 9;
        ASSERT_GT(proto.GetServerInfo(B(r), L(r), &tables, &result), 0);
        TradeClock().loggedIn = true;
        // The login brings the tables of the dates the server named, and
        // the start loads them.
        folder.write("hq_cache/szex.tnf", marketgen::CodeTableBytes(market.table(0), tables.szDate));
        folder.write("hq_cache/shex.tnf", marketgen::CodeTableBytes(market.table(1), tables.shDate));
        ASSERT_EQ(store->LoadStockTables(1), 1);
    }
    int MinutesOnTheWire(StockRecord* s)
    {
        std::vector<MinutePoint> block(240);
        const std::string r = Ask(proto.ReqMinuteTrend(req, s));
        return proto.GetMinuteTrend(B(r), L(r), s, block.data());
    }
    StockRecord* Stock(int exchange, int i) { return store->GetStockInMarket(exchange, static_cast<int16_t>(i)); }
    QuoteSnapshot Quote(StockRecord* s)
    {
        QuoteSnapshot q{};
        const std::string r = Ask(proto.ReqStockQuote(req, s));
        EXPECT_EQ(proto.GetStockQuote(B(r), L(r), s, &q), 1);
        return q;
    }
    std::vector<KLineBar> KLine(StockRecord* s, int period, int count)
    {
        std::vector<KLineBar> bars(static_cast<size_t>(count));
        const std::string r = Ask(proto.ReqKLine(req, s, 0, count, period, 1) == 0 ? 1 : 0);
        bars.resize(size_t(std::max(0, proto.GetKLine(B(r), L(r), s, bars.data(), count, period, -1))));
        return bars;
    }

    qortest::TempFolder folder;
    quotesrv::MarketHandlers market;
    std::unique_ptr<CStockDataStore> store;
    std::unique_ptr<MarketTcpServer> server;
    BlockingHqClient client, extClient;
    CHqProtocol proto;
    QuoteRequest req{0x2201, 40, kRequestModeAuto};
};

// The terminal's clock follows the server's: the minutes the terminal counts
// as traded are the minutes the server sends, at the login and ten minutes
// on, whatever the machine's zone, in and out of the trading hours.
TEST_F(LiveMarket, TheTerminalCountsTheMinutesTheServerSends)
{
    struct Case {
        const char* what;
        std::time_t at;
        int32_t tradingDay;
        bool closed;
        int minutes;      // traded at that moment
        int minutesLater; // ten minutes on
    };
    const Case cases[] = {
        {"before the opening call", Utc(2026, 12, 16, 1, 0), 20261215, true, 240, 240},
        {"at the open", Utc(2026, 12, 16, 1, 30), 20261216, false, 1, 11},
        {"in the morning", Utc(2026, 12, 16, 2, 0, 30), 20261216, false, 31, 41},
        {"before the break", Utc(2026, 12, 16, 3, 25), 20261216, false, 116, 120},
        {"in the break", Utc(2026, 12, 16, 4, 0), 20261216, false, 120, 120},
        {"before the afternoon", Utc(2026, 12, 16, 4, 55), 20261216, false, 120, 126},
        {"in the afternoon", Utc(2026, 12, 16, 6, 0), 20261216, false, 181, 191},
        {"at the close", Utc(2026, 12, 16, 6, 55), 20261216, false, 236, 240},
        {"in the evening", Utc(2026, 12, 16, 12, 0), 20261216, false, 240, 240},
        {"at midnight in the market", Utc(2026, 12, 16, 16, 0), 20261216, true, 240, 240},
        {"on a Saturday", Utc(2026, 12, 19, 17, 0), 20261218, true, 240, 240},
        {"Monday early", Utc(2026, 12, 21, 0, 30), 20261218, true, 240, 240},
        {"Monday's opening call", Utc(2026, 12, 21, 1, 20), 20261221, false, 1, 1},
    };
    TradeSessions sessions{};
    for (const Case& c : cases)
        for (const int zone : {8 * 3600, 0, -5 * 3600}) {
            SCOPED_TRACE(std::string(c.what) + ", machine zone " + std::to_string(zone / 3600));
            LogIn(c.at, zone);
            StockRecord* s = Stock(1, 20);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(market.date, c.tradingDay);
            EXPECT_EQ(market.dayClosed, c.closed);
            EXPECT_EQ(TableState().dataDate, c.tradingDay);
            EXPECT_EQ(TableState().notCurrent, c.closed);
            GetStockSessions(s, &sessions);
            EXPECT_EQ(GetElapsedTradeMinutes(sessions), c.minutes);
            EXPECT_EQ(MinutesOnTheWire(s), c.minutes);
            // Ten minutes on, both clocks have moved alike.
            At(c.at + 600);
            const SYSTEMTIME later = WallClock(c.at + 600, zone);
            SetFixedLocalTime(&later);
            EXPECT_EQ(GetElapsedTradeMinutes(sessions), c.minutesLater);
            EXPECT_EQ(MinutesOnTheWire(s), c.minutesLater);
        }
}

// In the trading hours every few seconds brings new prices and volumes, and
// the minute series ends at the quote; outside them nothing moves.
TEST_F(LiveMarket, QuotesMoveInTheTradingHoursAndStandOutside)
{
    struct Case {
        const char* what;
        std::time_t at;
        bool moves;
    };
    const Case cases[] = {
        {"morning", Utc(2026, 12, 16, 2, 10), true},
        {"first minutes", Utc(2026, 12, 16, 1, 32, 50), true},
        {"afternoon", Utc(2026, 12, 16, 6, 40), true},
        {"lunch break", Utc(2026, 12, 16, 4, 10), false},
        {"evening", Utc(2026, 12, 16, 9, 0), false},
        {"weekend", Utc(2026, 12, 19, 12, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int pricesMoved = 0, volumesGrew = 0, shown = 0;
        for (int i = 0; i < 300; i += 6) {
            StockRecord* s = Stock(i % 2, i);
            ASSERT_NE(s, nullptr);
            if (IsIndexRecord(*s))
                continue;
            ++shown;
            At(c.at);
            const QuoteSnapshot a = Quote(s);
            std::vector<MinutePoint> minutes(240);
            const std::string r = Ask(proto.ReqMinuteTrend(req, s));
            const int n = proto.GetMinuteTrend(B(r), L(r), s, minutes.data());
            ASSERT_GT(n, 0);
            EXPECT_NEAR(minutes[size_t(n - 1)].price, a.last, 0.0015) << s->code;
            EXPECT_GT(a.last, a.prevClose * 0.899f);
            EXPECT_LT(a.last, a.prevClose * 1.101f);
            EXPECT_GE(a.high, a.last);
            EXPECT_LE(a.low, a.last);
            // The day's average (amount over the shares traded) lies
            // within the day's range, as the minute chart's line takes it.
            if (a.volume > 0) {
                EXPECT_GE(GetAveragePrice(s, &a), a.low - 0.005f) << s->code;
                EXPECT_LE(GetAveragePrice(s, &a), a.high + 0.005f) << s->code;
            }
            // The price table holds the trades of the day so far: its
            // levels lie within the day's range and add up to its volume.
            {
                std::vector<IntQuad> levels(800);
                const std::string t = Ask(proto.ReqPriceVolumeTable(req, s));
                const int count = proto.GetPriceVolumeTable(B(t), L(t), s, levels.data(), 800);
                int64_t traded = 0;
                for (int k = 0; k < count; ++k) {
                    const IntQuad& l = levels[size_t(k)];
                    const float price = float(l.price) / 1000.0f; // thousandths
                    EXPECT_GE(price, a.low - 0.0015f) << s->code;
                    EXPECT_LE(price, a.high + 0.0015f) << s->code;
                    EXPECT_EQ(l.b + l.c, l.a) << s->code;
                    traded += l.a;
                }
                EXPECT_EQ(traded, int64_t(a.volume)) << s->code;
                EXPECT_EQ(count > 0, a.volume > 0) << s->code;
            }
            At(c.at + 6);
            const QuoteSnapshot b = Quote(s);
            pricesMoved += std::fabs(b.last - a.last) > 0.0001f || b.bidVolume[0] != a.bidVolume[0];
            EXPECT_GE(b.volume, a.volume) << s->code;
            At(c.at + 60);
            volumesGrew += Quote(s).volume > a.volume;
        }
        ASSERT_GT(shown, 20);
        if (c.moves) {
            EXPECT_GT(pricesMoved, shown / 2);
            EXPECT_EQ(volumesGrew, shown);
        } else {
            EXPECT_EQ(pricesMoved, 0);
            EXPECT_EQ(volumesGrew, 0);
        }
    }
}

// The day's trades follow the quote: a trade every three seconds, twenty to
// the minute, the newest at the quote's last price, in the morning and the
// afternoon; in the morning the day's trades so far add up to the quote's
// volume (more only where a minute traded fewer lots than it has trades).
TEST_F(LiveMarket, TheDaysTradesFollowTheQuote)
{
    market.tickDay = true;
    const std::time_t moments[] = {Utc(2026, 12, 16, 1, 45, 0), Utc(2026, 12, 16, 5, 41, 9)};
    for (const std::time_t at : moments) {
        At(at);
        const int second = market.TradeSecond();
        SCOPED_TRACE(second);
        ASSERT_EQ(second % 3, 0);
        const bool whole = second / 3 <= 400; // the whole day so far in one page
        int checked = 0, summed = 0;
        for (int i = 0; i < 300; i += 25) {
            StockRecord* s = Stock(i % 2, i);
            ASSERT_NE(s, nullptr);
            const QuoteSnapshot q = Quote(s);
            const int asked = whole ? 400 : 60;
            std::vector<TickRecord> ticks(static_cast<size_t>(asked));
            const std::string r = Ask(proto.ReqTicks(req, s, 0, asked));
            const int n = proto.GetTicks(B(r), L(r), s, ticks.data(), asked, false);
            ASSERT_EQ(n, whole ? second / 3 : asked) << s->code;
            const TickRecord& newest = ticks[size_t(n - 1)];
            EXPECT_NEAR(newest.price / 1000.0, q.last, 0.0005) << s->code;
            EXPECT_EQ(ticks[size_t(n - 21)].time + 1, newest.time) << s->code;
            EXPECT_EQ(ticks[size_t(n - 41)].time + 2, newest.time) << s->code;
            ++checked;
            if (!whole)
                continue;
            int64_t traded = 0;
            for (int k = 0; k < n; ++k) {
                EXPECT_GE(ticks[size_t(k)].volume, 1) << s->code;
                traded += ticks[size_t(k)].volume;
            }
            EXPECT_GE(traded, int64_t(q.volume)) << s->code;
            EXPECT_LE(traded, int64_t(q.volume) + n) << s->code;
            summed += traded == int64_t(q.volume);
        }
        EXPECT_GT(checked, 10);
        if (whole)
            EXPECT_GT(summed, checked / 2);
    }
}

// Every period's history ends at the previous close and goes on with today's
// bar from the quote; past volumes are of the scale of a trading day; the
// prices step down at the ex-rights days as the adjustment expects.
TEST_F(LiveMarket, HistoryJoinsTodaysQuote)
{
    At(Utc(2026, 12, 16, 6, 30)); // 14:30
    struct Period {
        const char* what;
        int period;
        bool minutes;
    };
    const Period periods[] = {{"day", 4, false}, {"week", 5, false}, {"month", 6, false},
                              {"5 minutes", 0, true}, {"60 minutes", 3, true}, {"1 minute", 7, true}};
    for (int i = 1; i < 300; i += 37) {
        StockRecord* s = Stock(i % 2, i);
        ASSERT_NE(s, nullptr);
        SCOPED_TRACE(s->code);
        const QuoteSnapshot q = Quote(s);
        for (const Period& p : periods) {
            SCOPED_TRACE(p.what);
            const std::vector<KLineBar> bars = KLine(s, p.period, 300);
            ASSERT_GT(bars.size(), 3u);
            const KLineBar& today = bars.back();
            EXPECT_NEAR(today.close, q.last, 0.0015);
            if (p.minutes) {
                EXPECT_EQ(today.MonthDay(), 1216);
                // The bars of today begin at the previous close's day end.
                size_t first = bars.size();
                while (first > 0 && bars[first - 1].MonthDay() == 1216)
                    --first;
                ASSERT_GT(first, 0u);
                EXPECT_NEAR(bars[first - 1].close, q.prevClose, 0.0015);
            } else if (p.period == 4) {
                EXPECT_EQ(today.date, 20261216);
                EXPECT_NEAR(today.open, q.open, 0.0015);
                // Shares; an index counts lots.
                const bool index = IsIndexRecord(*s);
                const uint32_t unit = index ? 1 : 100;
                EXPECT_EQ(today.volume, q.volume * unit);
                EXPECT_NEAR(bars[bars.size() - 2].close, q.prevClose, 0.0015);
                // A past day trades about what a whole day of today's pace would.
                const double day = double(q.volume) * unit * 240 / 210;
                for (size_t k = bars.size() - 60; k + 1 < bars.size(); ++k) {
                    EXPECT_GT(bars[k].volume, day * 0.2);
                    EXPECT_LT(bars[k].volume, day * 5);
                    if (!index) {
                        EXPECT_NEAR(bars[k].amount / bars[k].volume, bars[k].close, bars[k].close * 0.15);
                    }
                }
            }
        }
    }
    // The after-hours download writes the same history into the day file,
    // and the five-minute download the same bars as the K-line's.
    for (int i = 5; i < 300; i += 97) {
        StockRecord* s = Stock(i % 2, i);
        SCOPED_TRACE(s->code);
        const std::vector<KLineBar> kline = KLine(s, 4, 100);
        ASSERT_EQ(kline.size(), 100u);
        std::string r = Ask(proto.ReqDownloadData(req, s, static_cast<uint32_t>(kline.front().date), 20261215, 4));
        ASSERT_EQ(proto.GetDownloadData(B(r), L(r), s), 1);
        std::vector<KLineBar> local(200);
        // Up to the day before today's bar.
        ASSERT_EQ(ReadHistoryFile(s, local.data(), 200, 4, 1), 99);
        for (int k = 0; k < 99; ++k) {
            EXPECT_EQ(local[size_t(k)].date, kline[size_t(k)].date);
            EXPECT_NEAR(local[size_t(k)].close, kline[size_t(k)].close, 0.0015);
            EXPECT_EQ(local[size_t(k)].volume, kline[size_t(k)].volume);
        }
        const QuoteSnapshot q = Quote(s);
        EXPECT_NEAR(local[98].close, q.prevClose, 0.0015);
        const std::vector<KLineBar> fives = KLine(s, 0, 48 * 3);
        r = Ask(proto.ReqDownloadData(req, s, 20261214, 20261215, 0));
        ASSERT_EQ(proto.GetDownloadData(B(r), L(r), s), 1);
        ASSERT_GE(ReadHistoryFile(s, local.data(), 200, 0, 1), 96);
        int matched = 0;
        for (const KLineBar& f : fives)
            for (int k = 0; k < 96; ++k)
                if (local[size_t(k)].date == f.date) {
                    EXPECT_NEAR(local[size_t(k)].close, f.close, 0.0015);
                    ++matched;
                }
        EXPECT_EQ(matched, 96);
    }
    // Ex-rights days: the close before, taken through the event, is where
    // the next day opens.
    int events = 0;
    for (int i = 3; i < 300; i += 41) {
        StockRecord* s = Stock(i % 2, i);
        if (IsIndexRecord(*s))
            continue;
        const std::vector<KLineBar> bars = KLine(s, 4, 800);
        const StockRecord* r = market.Find(s->market, std::string(s->code, 6));
        ASSERT_NE(r, nullptr);
        for (const CapitalChangeRecord& e : market.LiveCapitalChanges(*r)) {
            for (size_t k = 1; k < bars.size(); ++k) {
                if (bars[k].date != e.date)
                    continue;
                ++events;
                const double before = bars[k - 1].close;
                const double ex = (before - e.value1 / 10 + e.value2 * e.value4 / 10) / (1 + e.value3 / 10 + e.value4 / 10);
                EXPECT_NEAR(bars[k].open, ex, 0.011 + ex * 0.001) << s->code << " " << e.date;
            }
        }
    }
    EXPECT_GT(events, 5);
}

// Every share has its capital, float and report figures; turnover and
// earnings come out as a market's would.
TEST_F(LiveMarket, BaseDataGivesTurnoverAndEarnings)
{
    At(Utc(2026, 12, 16, 6, 30));
    int checked = 0;
    for (int exchange = 0; exchange < 2; ++exchange) {
        std::vector<HqSecurityKey> keys;
        std::vector<StockRecord*> stocks;
        for (int i = 0; i < 300 && keys.size() < 50; i += 3) {
            StockRecord* s = Stock(exchange, i);
            HqSecurityKey k{};
            k.market = static_cast<uint8_t>(exchange);
            std::memcpy(k.code, s->code, 6);
            keys.push_back(k);
            stocks.push_back(s);
        }
        const std::string r = Ask(proto.ReqBaseDataList16(req, keys.data(), static_cast<int>(keys.size())));
        ASSERT_EQ(proto.GetBaseDataList(B(r), L(r)), static_cast<int>(keys.size()));
        for (StockRecord* s : stocks) {
            SCOPED_TRACE(s->code);
            const QuoteSnapshot q = Quote(s);
            if (IsIndexRecord(*s)) {
                // No report, and in no region or industry (their sectors
                // count shares).
                EXPECT_EQ(s->financeDate, 0);
                EXPECT_EQ(s->region, 0);
                EXPECT_EQ(s->industry, 0);
                continue;
            }
            ++checked;
            const float total = s->finance[FIN_ZGB], tradable = s->tradableShares;
            EXPECT_GT(tradable, 1000.0f); // 10,000 shares
            EXPECT_GE(total, tradable);
            EXPECT_EQ(s->financeDate, 20260930);
            EXPECT_EQ(s->reportMonths, 9.0f);
            // Turnover in percent as the grid's column takes it.
            const double turnover = double(q.volume) * s->lotSize / (double(tradable) * 100);
            EXPECT_GT(turnover, 0.05);
            EXPECT_LT(turnover, 15.0);
            const double eps = s->finance[FIN_JLY] * 12 / s->reportMonths / total;
            const double pe = q.last / eps;
            EXPECT_TRUE((pe > 4 && pe < 200) || (pe < 0 && pe > -200)) << pe;
            const double book = s->finance[FIN_JZC] / total;
            EXPECT_GT(q.last / book, 0.5);
            EXPECT_LT(q.last / book, 12);
            EXPECT_GT(s->finance[FIN_ZZC], s->finance[FIN_JZC]);
            EXPECT_GE(s->region, 1);
            EXPECT_GE(s->industry, 1);
        }
    }
    EXPECT_GT(checked, 60);
}

// F10: every security has its categories, each pointing at its own part of
// the security's text, and the text of each category on its own.
TEST_F(LiveMarket, EverySecurityHasItsFundamentalsTexts)
{
    // The login says the texts come with their categories, so the view
    // asks for them and shows them as buttons.
    LogIn(Utc(2026, 12, 16, 2, 0), 8 * 3600);
    EXPECT_TRUE(HqServer().indexedInfo);
    for (int i = 0; i < 300; i += 29) {
        StockRecord* s = Stock(i % 2, i);
        SCOPED_TRACE(s->code);
        const std::string name(s->name, strnlen(s->name, sizeof s->name));
        // The head gives the length, the chunks the whole text.
        std::string r = Ask(proto.ReqInfoCategories(req, s->code, s->market));
        int32_t total = 0;
        uint8_t flag = 0;
        char md5[33];
        proto.GetReplyHead(B(r), L(r), &total, &flag, md5);
        ASSERT_GT(total, 100);
        std::string text;
        while (static_cast<int32_t>(text.size()) < total) {
            r = Ask(proto.ReqInfoText(req, s->code, s->market, static_cast<uint32_t>(text.size()), false));
            ASSERT_GE(r.size(), 2u);
            const int n = B(r)[0] | B(r)[1] << 8;
            ASSERT_GT(n, 0);
            text.append(r, 2, size_t(n));
        }
        EXPECT_EQ(static_cast<int32_t>(text.size()), total);
        r = Ask(proto.ReqInfoIndex(req, s->code, s->market));
        const int categories = proto.GetInfoCategories(B(r), L(r));
        EXPECT_GE(categories, IsIndexRecord(*s) ? 1 : 5);
        // Each category's place is where its heading stands (counted in
        // characters: a GBK pair or a CR LF is one).
        for (int c = 0; c < categories; ++c) {
            const auto& e = InfoTextTables().categories[size_t(c)];
            int32_t place = 0;
            std::memcpy(&place, e.data() + 16, 4);
            int chars = 0;
            size_t k = 0;
            while (k < text.size() && chars < place) {
                k += text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n'
                         ? 2
                         : static_cast<unsigned char>(text[k]) >= 0x81 ? 2 : 1;
                ++chars;
            }
            EXPECT_EQ(text.compare(k, 2, "【"), 0) << c;
        }
        EXPECT_NE(text.find("(" + std::string(s->code, 6) + ")"), std::string::npos);
        // The segmented form: the titles, then each title's own text.
        r = Ask(proto.ReqInfoTitles(req, s->code, s->market, 0));
        const int titles = proto.GetInfoTitles(B(r), L(r));
        EXPECT_EQ(titles, categories);
        std::set<std::string> seen;
        for (int t = 0; t < titles; ++t) {
            char request[79] = {};
            std::memcpy(request, InfoTextTables().titles[size_t(t)].data() + 64, 78);
            r = Ask(proto.ReqInfoSearch(req, s->code, s->market, t, request, 0, 0, 0));
            std::vector<char> out(30721);
            EXPECT_GT(proto.GetInfoText(B(r), L(r), out.data(), static_cast<int>(out.size())), 10) << t;
            seen.insert(r.substr(12));
        }
        EXPECT_EQ(static_cast<int>(seen.size()), titles);
    }
}

// The nine lists of the comprehensive ranking: the market chosen only, each
// list in its own order of its own value, the value the quote gives.
TEST_F(LiveMarket, RankingsRankTheChosenMarketByEachListsValue)
{
    At(Utc(2026, 12, 16, 2, 40));
    struct Choice {
        int choice;
        int exchange; // -1 both
        const char* prefixes[3];
    };
    const Choice choices[] = {
        {0, 1, {"60", nullptr, nullptr}},
        {2, 0, {"00", "30", nullptr}},
        {6, -1, {"60", "00", "30"}},
    };
    const bool descending[9] = {true, false, true, true, false, true, true, false, true};
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.choice);
        const std::string r = Ask(proto.ReqRankingPage(req, c.choice, 10));
        RankingPanel panels[9];
        ASSERT_EQ(proto.GetRankingPage(B(r), L(r), panels), 1);
        std::set<std::string> firsts;
        for (int kind = 0; kind < 9; ++kind) {
            SCOPED_TRACE(kind);
            const RankingPanel& p = panels[kind];
            ASSERT_EQ(p.count, 10);
            firsts.insert(p.code[0]);
            float previous = 0;
            for (int k = 0; k < p.count; ++k) {
                if (c.exchange >= 0) {
                    EXPECT_EQ(p.market[k], c.exchange);
                }
                const std::string code = p.code[k];
                bool member = false;
                for (const char* prefix : c.prefixes)
                    member |= prefix && code.rfind(prefix, 0) == 0;
                EXPECT_TRUE(member) << code;
                float price, value;
                std::memcpy(&price, &p.first[k], 4);
                std::memcpy(&value, &p.second[k], 4);
                StockRecord* s = store->FindStock(p.code[k], p.market[k]);
                ASSERT_NE(s, nullptr);
                const QuoteSnapshot q = Quote(s);
                EXPECT_NEAR(price, q.last, 0.0015);
                if (kind <= 1) {
                    EXPECT_NEAR(value, (q.last - q.prevClose) / q.prevClose * 100, 0.01);
                } else if (kind == 2) {
                    EXPECT_NEAR(value, (q.high - q.low) / q.prevClose * 100, 0.01);
                } else if (kind == 8) {
                    EXPECT_NEAR(value, q.amount, q.amount * 1e-5);
                }
                if (k > 0) {
                    EXPECT_TRUE(descending[kind] ? value <= previous : value >= previous) << k;
                }
                previous = value;
            }
        }
        // Rising and falling lists do not share their heads.
        EXPECT_GE(firsts.size(), 5u);
        float top, bottom;
        std::memcpy(&top, &panels[0].second[0], 4);
        std::memcpy(&bottom, &panels[1].second[0], 4);
        EXPECT_GT(top, bottom);
    }
    // The grid's pages carry each row's rise speed over five minutes.
    std::vector<ListItem> page(80);
    const std::string r = Ask(proto.ReqSortedList(req, 6, 14, 0, 80, 1));
    const int n = proto.GetListQuotes(B(r), L(r), page.data(), 80);
    ASSERT_EQ(n, 80);
    for (int i = 0; i < n; ++i) {
        const ListItem& item = page[size_t(i)];
        char code[7] = {};
        std::memcpy(code, item.key + 1, 6);
        StockRecord* s = store->FindStock(code, item.key[0]);
        ASSERT_NE(s, nullptr);
        const StockRecord* served = market.Find(s->market, std::string(s->code, 6));
        const int second = market.TradeSecond();
        const double before = market.PriceAtSecond(*served, second - 300);
        EXPECT_NEAR(s->listValue5, (market.PriceAtSecond(*served, second) - before) / before * 100, 0.006) << s->code;
    }
}

} // namespace livemarket
