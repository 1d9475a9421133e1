// Market-data, extended-market and ranking requests against the test
// server's generated market over real TCP: replies land in the security
// table, the caches and the history files as the server holds them.

#include "tests/terminal/link/FramedPeer.h"

#include "tests/peers/quote_server/ExtMarketServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/HistoryGen.h"
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/EtfTable.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"

#include "platform/ui/MessageBox.h"
#include "shared/Blowfish.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ctime>
#include <memory>

namespace {

// The fixture's constructor and the folder writer both take these options, so the files the store
// loads and the quotes the server computes describe the same securities. The tests index stocks
// against the 300 per market set here, for example in the page loop of the sorted list.
marketgen::Options Options()
{
    marketgen::Options o;
    o.szCount = 300;
    o.shCount = 300;
    o.extCount = 40;
    o.seed = 5;
    return o;
}

// Stands in for a connection when just the built request matters. Send returns 0 and keeps
// nothing, so a test reads the request back through LastBody and LastLength.
class NullHqSender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void*, int) override { return 0; }
};

// The pointer is into the string's own storage, so the reply string must outlive the parse call
// that uses it.
const uint8_t* B(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int L(const std::string& s) { return static_cast<int>(s.size()); }

// Members are destroyed in reverse order of declaration, so the clients and the server go before
// the market and the folder they work on. A new member that uses another one belongs after it.
class MarketData : public ::testing::Test {
protected:
    MarketData() : market(Options()) {}
    void SetUp() override
    {
        // The settings behind these accessors outlive a single test, so each is put back to its
        // defaults before the fixture sets what it needs.
        TableState() = StockTableState{};
        TableState().extMarketOn = true;
        HqServer() = HqServerState{};
        HistoryConfig() = HistorySettings();
        HistoryConfig().historyRoot = folder.winPath() + "vipdoc\\";
        HistoryConfig().userFolder = folder.winPath();
        // The folder has to be written before the store loads its tables below, and with the same
        // options as the market.
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market.market(), Options()));
        // These replies need no base data; its message on a missing file is answered.
        std::remove((folder.path() / "hq_cache" / "base.dbf").c_str());
        plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
        BaseInfoSources::Provide(&BaseInfoFiles());
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        // Loading comes before the server starts because the parsers look up securities in this
        // table when they store a reply.
        ASSERT_EQ(store->LoadStockTables(1), 1);
        ASSERT_GT(store->LoadExtMarketCodes(), 0);
        server = std::make_unique<MarketTcpServer>(market);
        ASSERT_TRUE(client.Connect(server->port()));
        // The first sender carries the main requests and the second the extended-market ones.
        // extClient is still unconnected here; the tests that need it start their own server and
        // connect it.
        ASSERT_EQ(proto.Init(&client, &extClient), 1);
        // A login counted as pending would make the next ReqDsLogin return 0, so the state is
        // cleared before the test body and again in TearDown.
        proto.CancelDsLogin();
    }
    void TearDown() override
    {
        // Undoes what the tests or the replies may have switched on, such as Level-2 rights, the
        // extended market table and the online flag, so the next test starts from defaults.
        SetServerThreeDecimals(false);
        plat::SetMessageBoxHook(nullptr);
        SecurityChecks() = SecurityCheckSettings{};
        ExtMarkets() = ExtMarketTable{};
        proto.CancelDsLogin();
        HistoryConfig() = HistorySettings();
        TableState() = StockTableState{};
    }
    // The builder runs as the argument, so the request is already sent when the body starts; the
    // call then waits for one reply and checks its tag. The checks are EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    std::string Ask(int built, BlockingHqClient& on)
    {
        EXPECT_EQ(built, 1);
        ReceivedReply r;
        EXPECT_TRUE(on.Receive(&r));
        EXPECT_EQ(r.tag, req.tag);
        return r.body;
    }
    std::string Ask(int built) { return Ask(built, client); }
    // The index is a position within one market and is narrowed to 16 bits, so it must stay within
    // that range.
    StockRecord* Stock(int market, int i) { return store->GetStockInMarket(market, static_cast<int16_t>(i)); }
    QuoteSnapshot Stored(StockRecord* s)
    {
        QuoteSnapshot q{};
        store->GetQuote(s, &q);
        return q;
    }
    // Recomputes the quote from the record and its index and compares it with the stored one. The
    // index must be the record's own position in its market, and the expected value follows the
    // market's present clock, so call this before moving secondsOfDay again.
    void ExpectServerQuote(StockRecord* s, int index)
    {
        const QuoteSnapshot want = market.QuoteAt(*s, index), got = Stored(s);
        EXPECT_NEAR(got.last, want.last, 0.0015) << s->code;
        EXPECT_EQ(got.volume, want.volume) << s->code;
        EXPECT_NEAR(got.bidPrice[4], want.bidPrice[4], 0.0015) << s->code;
        EXPECT_EQ(got.askVolume[2], want.askVolume[2]) << s->code;
    }

    qortest::TempFolder folder;
    quotesrv::MarketHandlers market;
    std::unique_ptr<CStockDataStore> store;
    std::unique_ptr<MarketTcpServer> server;
    BlockingHqClient client, extClient;
    CHqProtocol proto;
    // The requests of all tests carry this one tag, so a reply cannot be matched to its request by
    // tag. Each reply has to be taken off the connection before the next is asked for.
    QuoteRequest req{0x2201, 40, kRequestModeAuto};
};

TEST_F(MarketData, QuotesLandInTheTableAndMove)
{
    StockRecord* s = Stock(0, 7);
    ASSERT_NE(s, nullptr);
    QuoteSnapshot q{};
    std::string r = Ask(proto.ReqStockQuote(req, s));
    EXPECT_EQ(proto.LastLength(), 10);
    ASSERT_EQ(proto.GetStockQuote(B(r), L(r), s, &q), 1);
    ExpectServerQuote(s, 7);

    // The market moves; a keyed request for three known and one unknown
    // security stores the new quotes of the known ones only.
    market.secondsOfDay += 1800;
    // Codes left empty are filled in below. Copying six characters leaves the terminating zero
    // that the initializer put there.
    HqSecurityKey keys[4] = {{0, "000000"}, {1, ""}, {0, "ZZZZZZ"}, {0, ""}};
    std::memcpy(keys[0].code, Stock(0, 3)->code, 6);
    std::memcpy(keys[1].code, Stock(1, 9)->code, 6);
    std::memcpy(keys[3].code, s->code, 6);
    // There is room for two items although three of the four keys are known. The third known one
    // is the last key, and its quote must reach the table all the same, which the check on s below
    // proves.
    KeyedSnapshot items[2];
    r = Ask(proto.ReqMultiQuote(req, keys, 4));
    // A four-byte head, then seven bytes a key: the market and six characters of code. Four keys
    // make 32 bytes.
    EXPECT_EQ(proto.LastLength(), 4 + 7 * 4);
    EXPECT_EQ(proto.GetMultiQuote(B(r), L(r), items, 2), 2); // never more than the caller's room
    ExpectServerQuote(Stock(0, 3), 3);
    ExpectServerQuote(Stock(1, 9), 9);
    ExpectServerQuote(s, 7);
}

TEST_F(MarketData, SortedListPagesFillTheTableWithListValues)
{
    std::vector<ListItem> page(80);
    // 300 stocks in pages of 80 give 80, 80, 80 and a last page of 60, since min(80, 300 - 240) is
    // 60.
    for (int first = 0; first < 300; first += 80) {
        const std::string r = Ask(proto.ReqSortedList(req, 0, 1, first, 80, 0));
        const int expect = std::min(80, 300 - first);
        ASSERT_EQ(proto.GetListQuotes(B(r), L(r), page.data(), 80), expect);
        for (int i = first; i < first + expect; ++i) {
            StockRecord* s = Stock(0, i);
            ExpectServerQuote(s, i);
            int16_t v1;
            int32_t v6;
            // Reads two list values at their raw offsets in the record; memcpy avoids an unaligned
            // access. For i = 250 the server's values are 50 at offset 66 and 250 at offset 220.
            std::memcpy(&v1, reinterpret_cast<uint8_t*>(s) + 66, 2);
            std::memcpy(&v6, reinterpret_cast<uint8_t*>(s) + 220, 4);
            EXPECT_EQ(v1, i % 100);
            EXPECT_EQ(v6, i);
        }
    }
    // The newer list protocol: 20 bytes with the setting at offset 12.
    HqServer().flags = 0x40;
    // The flag selects the newer request and this value is what byte 12 of it must carry. Both are
    // read when the request is built, so they are set first.
    HqServer().listProtocol = 6;
    const std::string r = Ask(proto.ReqSortedList(req, 1, 1, 0, 500, 0));
    EXPECT_EQ(proto.LastLength(), 20);
    // The first two bytes of a request are its function number, low byte first.
    EXPECT_EQ(proto.LastBody()[0] | proto.LastBody()[1] << 8, 1341);
    EXPECT_EQ(proto.LastBody()[12], 6);
    EXPECT_EQ(proto.LastBody()[8], 80); // rows asked are capped at a page
    // The page holds more rows than the ten the caller has room for, so decoding stops at ten.
    EXPECT_EQ(proto.GetListQuotes(B(r), L(r), page.data(), 10), 10);
}

TEST_F(MarketData, IntradayRepliesFillTheCaches)
{
    // Creates the cache index for market 0, sized for its 300 stocks, before any reply is decoded
    // into the cache.
    ASSERT_EQ(CreateMarketCacheIndex(0, 300), 1);
    StockRecord* s = Stock(0, 12);
    std::vector<MinutePoint> block(240);
    std::string r = Ask(proto.ReqMinuteTrend(req, s));
    const int n = proto.GetMinuteTrend(B(r), L(r), s, block.data());
    EXPECT_EQ(n, 30); // half an hour into the session
    // Minutes count from midnight: 570 is 9:30, 780 is 13:00 after the midday break and 899 is
    // 14:59. All 240 slots get their minute even though the reply brought 30 points. The unary
    // plus passes a copy of the field to the macro instead of a reference to it.
    EXPECT_EQ(+block[0].minute, 570);
    EXPECT_EQ(+block[120].minute, 780);
    EXPECT_EQ(+block[239].minute, 899);
    // The server's price climbs one cent a point from the close rounded to cents, so point 4 lies
    // 0.04 above it.
    EXPECT_NEAR(block[4].price, std::round(s->storedClose * 100) / 100 + 0.04, 0.0011);
    std::vector<MinutePoint> cached(240);
    ASSERT_EQ(ReadMinuteDataCache(s, cached.data(), 0, nullptr), 1);
    // 240 points of 26 bytes make 6240, so the cache must return the whole block, including the
    // slots with no trade data yet.
    EXPECT_EQ(std::memcmp(cached.data(), block.data(), 6240), 0);

    // Answered from the cache while it reaches the asked point; else asked.
    const size_t asked = market.requests.size();
    // The count goes in as the number of points wanted and comes back as the answer. With 30
    // points cached, 20 is served locally and stays 20; 31 cannot be, so it turns to -1 and a
    // request goes out. The return value is 1 both times, so a caller must look at the count.
    std::vector<MinutePoint> fromCache(240);
    int points = 20;
    EXPECT_EQ(proto.ReqMinuteTrend(req, s, false, &points, fromCache.data(), &kDefaultTradeSessions), 1);
    EXPECT_EQ(points, 20);
    EXPECT_EQ(std::memcmp(fromCache.data(), block.data(), 26 * 20), 0);
    EXPECT_EQ(market.requests.size(), asked);
    points = 31; // past what the cache holds
    r = Ask(proto.ReqMinuteTrend(req, s, false, &points, fromCache.data(), &kDefaultTradeSessions));
    EXPECT_EQ(points, -1);
    EXPECT_EQ(proto.GetMinuteTrend(B(r), L(r), s, block.data()), 30);

    // 500 ticks for a buffer of 300: 300 decoded, 180 cached.
    std::vector<TickRecord> ticks(300);
    r = Ask(proto.ReqTicks(req, s, 0, 500));
    ASSERT_EQ(proto.GetTicks(B(r), L(r), s, ticks.data(), 300, true), 300);
    // Tick prices are in thousandths but rounded to cents first: a close of 10.00 gives 10.05 at
    // tick 5, stored as 1005 * 10 = 10050.
    EXPECT_EQ(+ticks[5].price, static_cast<int32_t>(std::lround((s->storedClose + 0.05) * 100)) * 10);
    // 299 % 17 is 10, so the last decoded tick has a volume of 1100.
    EXPECT_EQ(+ticks[299].volume, 100 * (1 + 299 % 17));
    std::vector<TickRecord> cachedTicks(180);
    // The cache keeps the first 180 of the decoded ticks, so the two buffers are compared over
    // that length.
    ASSERT_EQ(ReadTickDataCache(s, cachedTicks.data()), 180);
    EXPECT_EQ(std::memcmp(cachedTicks.data(), ticks.data(), 180 * sizeof(TickRecord)), 0);

    std::vector<BidAskDetail> details(30);
    r = Ask(proto.ReqBidAskDetail(req, s, 0, 60));
    // Sixty entries are asked for and thirty fit. The head counts from one, so slot 29 holds 30.
    // The cache keeps the first twenty, 2000 bytes at 100 each.
    ASSERT_EQ(proto.GetBidAskDetail(B(r), L(r), s, details.data(), 30, true), 30);
    EXPECT_EQ(+details[29].head, 30);
    EXPECT_EQ(+details[29].askVolume[4], 1000);
    std::vector<BidAskDetail> cachedDetails(20);
    ASSERT_EQ(ReadTbsCache(s, cachedDetails.data()), 20);
    EXPECT_EQ(std::memcmp(cachedDetails.data(), details.data(), 2000), 0);
}

TEST_F(MarketData, KLinesAndDownloadMergeIntoTheDayFile)
{
    StockRecord* s = Stock(1, 20);
    std::vector<KLineBar> bars(100);
    // ReqKLine returns the number of bars it answered locally, and 0 when the bars have to come
    // from the server. Ask expects 1 for a sent request, hence the mapping.
    std::string r = Ask(proto.ReqKLine(req, s, 0, 100, 4, 1) == 0 ? 1 : 0);
    // More bars than the caller's buffer: the first 60 only.
    ASSERT_EQ(proto.GetKLine(B(r), L(r), s, bars.data(), 60, 4, 0), 60);
    const auto want = market.DayBars(*s, 100);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(bars[i].date, want[i].date);
        EXPECT_NEAR(bars[i].close, want[i].close, 0.002);
        EXPECT_EQ(bars[i].volume, want[i].volume);
    }
    // Periods 10 and 11 need the three-decimal capability.
    HqServer().flags = 0;
    // A return of 0 also means that a request was sent, so the length of the last request is
    // compared to show that none was built.
    const int before = proto.LastLength();
    EXPECT_EQ(proto.ReqKLine(req, s, 0, 10, 10, 1), 0);
    EXPECT_EQ(proto.LastLength(), before);

    // The local file holds the older half; a download of the newer half
    // with an overlap gives the whole run.
    const auto days = marketgen::TradingDays(market.date, 400);
    // Days 0 to 249 are merged locally and the download starts at day 200, so 50 days overlap. The
    // file must end up with 400 bars, not 450, in date order.
    const auto all = marketgen::GenerateDayRecords(*s, days, 11);
    ASSERT_EQ(MergeDownloadedDayLines(s, all.data(), 250, 4), 1);
    r = Ask(proto.ReqDownloadData(req, s, static_cast<uint32_t>(all[200].date), static_cast<uint32_t>(market.date), 4));
    ASSERT_EQ(proto.GetDownloadData(B(r), L(r), s), 1);
    // The buffer is larger than the expected 400, so days stored twice would show up in the count.
    std::vector<KLineBar> local(600);
    const int count = ReadHistoryFile(s, local.data(), 600, 4, 1);
    ASSERT_EQ(count, 400);
    for (int i = 0; i < 400; ++i)
        EXPECT_EQ(local[i].date, all[i].date);

    // Offline the bars come from the local file; online the day bars come
    // from the download cache with the newest refreshed from the quote.
    r = Ask(proto.ReqKLine(req, s, 0, 60, 4, 1) == 0 ? 1 : 0);
    // Decoding this reply also provides the cached bars that ReadCachedKLines returns further
    // down.
    ASSERT_EQ(proto.GetKLine(B(r), L(r), s, bars.data(), 60, 4, 0), 60);
    // From here to the end of the test the request count must not move: both K-line calls are
    // answered without the server.
    const size_t asked = market.requests.size();
    std::vector<KLineBar> recent(30);
    EXPECT_EQ(proto.ReqKLine(req, s, 0, 30, 4, 1, recent.data()), 30);
    EXPECT_EQ(recent[29].date, all[399].date);
    TableState().online = true;
    std::vector<KLineBar> raw(60), cachedBars(60);
    ASSERT_EQ(ReadCachedKLines(s, s->market, raw.data(), 60, 4, 1), 60);
    // The date of the newest cached bar is made the trading date, so that this bar counts as
    // today's and is refreshed from the quote.
    TableState().tradingDate = raw[59].date;
    QuoteSnapshot q{};
    ASSERT_EQ(store->GetQuote(s, &q), 1);
    EXPECT_EQ(proto.ReqKLine(req, s, 0, 60, 4, 1, cachedBars.data()), 60);
    // The first 59 bars must match the cache byte for byte; just the last one may change.
    EXPECT_EQ(std::memcmp(cachedBars.data(), raw.data(), 59 * sizeof(KLineBar)), 0);
    // With no trade yet the last price is zero, and the previous close stands in as the bar's
    // close.
    EXPECT_FLOAT_EQ(cachedBars[59].close, q.last < 0.001f ? q.prevClose : q.last);
    EXPECT_EQ(cachedBars[59].amount, q.amount);
    EXPECT_EQ(market.requests.size(), asked);
}

TEST_F(MarketData, ExtendedLoginWithTheKeyAndQuotesOfBothItemSizes)
{
    quotesrv::ExtMarketServer ext(market);
    ASSERT_TRUE(ext.Start());
    // The extended server has its own port and serves the same market object, so expected values
    // can be computed from the fixture's market.
    ASSERT_TRUE(extClient.Connect(ext.port()));

    // The login block deciphers to the user name and the 0x01 at 70.
    ASSERT_EQ(proto.ReqDsLogin(req, "trader", "pw"), 1);
    uint8_t block[80];
    // The 80-byte block follows the two-byte function number. It is copied because the decryption
    // below works in place.
    std::memcpy(block, proto.LastBody() + 2, 80);
    const CBlowfish bf(DsLoginKey().data(), static_cast<uint16_t>(DsLoginKey().size()));
    bf.DecryptBuffer(block, 80);
    EXPECT_STREQ(reinterpret_cast<char*>(block), "trader");
    EXPECT_EQ(block[70], 1);
    ReceivedReply reply;
    ASSERT_TRUE(extClient.Receive(&reply));
    char reason[64];
    EXPECT_EQ(proto.GetDsLoginReply(B(reply.body), L(reply.body), reason, sizeof reason), 1);
    EXPECT_EQ(CHqProtocol::DsServerText(), std::string("扩展行情"));

    // A server clock two hours off is not taken.
    {
        // Rewrites the clock in a good reply: minute at 57, hour at 58, second at 60. The modulo
        // keeps the hour valid late in the day, so 23 becomes 1.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::string far = reply.body;
        far[57] = static_cast<char>(local.tm_min);
        far[58] = static_cast<char>((local.tm_hour + 2) % 24);
        far[60] = static_cast<char>(local.tm_sec);
        // Starts from a non-zero offset so that the 0 below shows it was cleared and not merely
        // left alone. The login itself still succeeds.
        TradeClock().dsOffsetSeconds = 5;
        ASSERT_EQ(proto.GetDsLoginReply(B(far), L(far), reason, sizeof reason), 1);
        EXPECT_EQ(TradeClock().dsOffsetSeconds, 0);
    }

    // A wrong key is refused cleanly with the server's reason.
    const std::string saved = DsLoginKey();
    // The key is shared state, so the good one is saved first and restored before the next login.
    DsLoginKey() = "not the key";
    std::string r = Ask(proto.ReqDsLogin(req, "trader", "pw"), extClient);
    // With room for five bytes the reason is cut to four characters and its terminator.
    EXPECT_EQ(proto.GetDsLoginReply(B(r), L(r), reason, 5), 0);
    EXPECT_EQ(std::strlen(reason), 4u);
    DsLoginKey() = saved;
    // The refusal leaves no session, so a fresh login precedes the quote requests.
    r = Ask(proto.ReqDsLogin(req, "trader", "pw"), extClient);
    ASSERT_EQ(proto.GetDsLoginReply(B(r), L(r), reason, sizeof reason), 1);

    const auto& ext0 = market.market().ext;
    ASSERT_GE(ext0.size(), 5u);
    std::vector<HqDsKey> keys(5);
    for (size_t i = 0; i < 5; ++i) {
        keys[i].market = ext0[i].market;
        std::memcpy(keys[i].code, ext0[i].code, 9);
    }
    r = Ask(proto.ReqDsMultiQuote(req, keys.data(), 5), extClient);
    // Four bytes of head and ten a key, the market and nine characters of code, give 54 for five
    // keys.
    EXPECT_EQ(proto.LastLength(), 54);
    HqDsKey got[5];
    ASSERT_EQ(proto.GetDsMultiQuote(B(r), L(r), got, 5), 5);
    for (size_t i = 0; i < 5; ++i) {
        // Compares the ten meaningful bytes of each key and shows that replies keep the order of
        // the request.
        EXPECT_EQ(std::memcmp(&got[i], &keys[i], 10), 0);
        StockRecord* s = store->FindExtStock(keys[i].market, keys[i].code);
        ASSERT_NE(s, nullptr);
        QuoteSnapshot q{};
        ExtQuoteSupplement sup{};
        ASSERT_EQ(store->GetExtQuote(s, &q, &sup), 1);
        EXPECT_FLOAT_EQ(q.last, market.ExtQuoteAt(i).last);
        // Items with an even index come with a supplement, whose bytes count up from the index:
        // for item 4, byte 3 is 7.
        if (i % 2 == 0) {
            EXPECT_EQ(sup.bytes[3], static_cast<uint8_t>(i + 3));
        }
    }

    QuoteSnapshot one{};
    ExtQuoteSupplement sup{};
    r = Ask(proto.ReqDsQuote(req, keys[2].market, keys[2].code), extClient);
    ASSERT_EQ(proto.GetDsQuote(B(r), L(r), &one, &sup), 1);
    EXPECT_EQ(sup.bytes[0], 2);

    std::vector<KLineBar> bars(50);
    r = Ask(proto.ReqDsKLine(req, keys[1].market, keys[1].code, 4, 1, 0, 50), extClient);
    ASSERT_EQ(proto.GetDsKLine(B(r), L(r), bars.data(), 50, 4, 0), 50);
    // Bars run from oldest to newest, so the last of the fifty carries the market's date.
    EXPECT_EQ(bars[49].date, market.date);
    EXPECT_FLOAT_EQ(bars[10].close, market.ExtDayBars(1, 50)[10].close);
}

TEST_F(MarketData, ExtendedTablesListsTicksAndMinutes)
{
    quotesrv::ExtMarketServer ext(market);
    ASSERT_TRUE(ext.Start());
    ASSERT_TRUE(extClient.Connect(ext.port()));
    char reason[64];
    ASSERT_EQ(proto.ReqDsLogin(req, "trader", "pw"), 1);
    // A second login while the first is pending is not sent.
    EXPECT_EQ(proto.ReqDsLogin(req, "trader", "pw"), 0);
    // Just the first login reached the server, so there is one reply to take.
    ReceivedReply reply;
    ASSERT_TRUE(extClient.Receive(&reply));
    ASSERT_EQ(proto.GetDsLoginReply(B(reply.body), L(reply.body), reason, sizeof reason), 1);
    const auto& m = market.market();

    HqDsHeader head{};
    std::string r = Ask(proto.ReqDsHeader(req), extClient);
    ASSERT_EQ(proto.GetDsHeader(B(r), L(r), &head), 1);
    EXPECT_EQ(head.codes, m.ext.size());
    // The output is optional: with a null pointer the reply is still accepted.
    EXPECT_EQ(proto.GetDsHeader(B(r), L(r), nullptr), 1);

    r = Ask(proto.ReqDsMarkets(req), extClient);
    ASSERT_EQ(proto.GetDsMarkets(B(r), L(r)), 1);
    EXPECT_EQ(ExtMarkets().count, static_cast<int>(m.extMarkets.size()));
    EXPECT_EQ(std::memcmp(ExtMarkets().records, m.extMarkets.data(), 64 * m.extMarkets.size()), 0);

    std::vector<ExtCodeRecord> codes(m.ext.size());
    // Asks for more codes than exist; the reply ends at the last one, and the 64-byte records must
    // match the generated ones exactly.
    r = Ask(proto.ReqDsCodes(req, 0, 200), extClient);
    ASSERT_EQ(proto.GetDsCodes(B(r), L(r), codes.data(), static_cast<int>(codes.size())), static_cast<int>(codes.size()));
    EXPECT_EQ(std::memcmp(codes.data(), m.ext.data(), 64 * codes.size()), 0);
    std::vector<ExtMarketTimes> times(200);
    r = Ask(proto.ReqDsTradeTimes(req, 0, 200), extClient);
    ASSERT_EQ(proto.GetDsTradeTimes(B(r), L(r), times.data(), 200), static_cast<int>(m.extTimes.size()));

    // The sorted list of a market, in pages of 4.
    const int mk = m.ext[0].market;
    // Counts the codes of the first code's market, so the page results below can be added up
    // against it. The last page may be short.
    int inMarket = 0;
    for (const auto& c : m.ext)
        inMarket += c.market == mk;
    int seen = 0;
    for (int first = 0; first < inMarket; first += 4) {
        HqDsKey keys[4];
        r = Ask(proto.ReqDsSortedList(req, mk, 1, first, 4, 0), extClient);
        EXPECT_EQ(proto.LastLength(), 11);
        seen += proto.GetDsMultiQuote(B(r), L(r), keys, 4);
    }
    EXPECT_EQ(seen, inMarket);

    // The record's code can fill its nine characters, so the tenth, zeroed byte guarantees a
    // terminator.
    char code[10] = {};
    std::memcpy(code, m.ext[3].code, 9);
    std::vector<TickRecord> ticks(50);
    r = Ask(proto.ReqDsTicks(req, m.ext[3].market, code, 0, 80), extClient);
    EXPECT_EQ(proto.GetDsTicks(B(r), L(r), ticks.data(), 50), 50);
    EXPECT_EQ(+ticks[49].volume, 490);
    std::vector<MinutePoint> points(240);
    HqDsKey key{};
    r = Ask(proto.ReqDsMinuteTrend(req, m.ext[3].market, code), extClient);
    // There is room for 240 points but the server sends 120; the count returned is what arrived,
    // and the volume equals the point's index.
    EXPECT_EQ(proto.GetDsMinuteTrend(B(r), L(r), &key, points.data(), 240), 120);
    EXPECT_STREQ(key.code, code);
    EXPECT_EQ(points[119].volume, 119);
}

TEST_F(MarketData, RankingsPageAndBigOrdersClamp)
{
    ASSERT_EQ(proto.ReqRankingPage(req, 3, 10), 1);
    ASSERT_EQ(proto.LastLength(), 4);
    // The bytes B5 04 are function 1205, low byte first, followed by the two arguments 3 and 10.
    // The explicit length keeps the comparison to four bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(proto.LastBody()), 4), std::string("\xB5\x04\x03\x0A", 4));
    ReceivedReply drop;
    // Takes the reply off the connection unread. Left there, it would be handed to the next Ask,
    // whose tag is the same.
    ASSERT_TRUE(client.Receive(&drop));

    // List 0 names a security the table does not hold second.
    const auto code = [&](int i) { return std::string(Stock(0, i)->code, 6); };
    // The unknown code is dropped and the later entry moves up: two remain, and slot 1 holds the
    // third entry along with its own value, 2. List 1 is left to the server, whose values run 100
    // a list plus the entry, so its entry 2 reads 102.
    market.rankings = {{{0, code(1)}, {0, "999999"}, {0, code(2)}}};
    std::vector<RankingPanel> panels(9);
    std::string r = Ask(proto.ReqRankingPage(req, 3, 3));
    ASSERT_EQ(proto.GetRankingPage(B(r), L(r), panels.data()), 1);
    EXPECT_EQ(panels[0].count, 2);
    EXPECT_EQ(code(1), std::string(panels[0].code[0]));
    EXPECT_EQ(code(2), std::string(panels[0].code[1]));
    EXPECT_EQ(panels[0].first[1], 2);
    EXPECT_EQ(panels[1].count, 3);
    EXPECT_EQ(panels[1].first[2], 102);

    // A server that sends more than 20 entries fills 20 slots.
    std::string big(1 + 9 * 25 * 15, '\0');
    // One count byte, then nine lists of 25 entries of 15 bytes. Each entry starts with its
    // market, left at 0, and the code follows, so entry e has its code at 2 + 15 * e.
    big[0] = 25;
    for (int e = 0; e < 9 * 25; ++e)
        std::memcpy(&big[static_cast<size_t>(1 + e * 15 + 1)], Stock(0, e % 25)->code, 6);
    ASSERT_EQ(proto.GetRankingPage(B(big), L(big), panels.data()), 1);
    for (const RankingPanel& p : panels)
        EXPECT_EQ(p.count, 20);

    market.bigOrders = {"a", "b", "c", "d"};
    BigVolRecord recs[3];
    int32_t stamp = 0;
    r = Ask(proto.ReqBigOrders(req, 0, 500));
    // Four records are on offer and three fit. The stamp is the server's second of the day.
    EXPECT_EQ(proto.GetBigOrders(B(r), L(r), recs, 3, &stamp), 3);
    EXPECT_EQ(stamp, market.secondsOfDay);
    EXPECT_EQ(recs[2].bytes[0], 'c');
}

TEST_F(MarketData, Level2QuotesCarryTheDeepBookAndParseAlike)
{
    // Both switches are set before the search, since IsLevel2Stock decides which stocks qualify
    // under them.
    SecurityChecks().level2Logged = true;
    SecurityChecks().level2Shanghai = true;
    StockRecord* s = nullptr;
    int index = 0;
    // The increment also runs after the pass that finds a stock, leaving index one too high. A hit
    // at 0 ends with 1, and the decrement below brings it back.
    for (; index < 300 && !s; ++index)
        if (IsLevel2Stock(Stock(1, index)))
            s = Stock(1, index);
    ASSERT_NE(s, nullptr);
    --index;
    // A Level-2 security's quote request becomes a Level-2 request.
    QuoteSnapshot q{};
    const std::string r = Ask(proto.ReqStockQuote(req, s));
    EXPECT_EQ(proto.LastBody()[0] | proto.LastBody()[1] << 8, 1318);
    // A Level-2 key is eleven bytes: the usual seven and the four-byte stamp of the last quote.
    EXPECT_EQ(proto.LastLength(), 4 + 11);
    ASSERT_EQ(proto.GetStockQuote(B(r), L(r), s, &q), 1);
    ExpectServerQuote(s, index);
    DeepBookRecord deep{};
    QuoteSnapshot stored{};
    ASSERT_EQ(store->GetQuote(s, &stored, &deep), 1);
    EXPECT_EQ(std::memcmp(stored.level2Stamp, "\x04\x03\x02\x01", 4), 0);
    EXPECT_EQ(deep.bidVolume[4], 14);
    // The deep book's first ask lies six cents above the last price.
    EXPECT_NEAR(deep.askPrice[0], stored.last + 0.06, 0.0015);

    // The stamp goes back with the next request; the reply parses the same twice.
    HqSecurityKey key{1, ""};
    std::memcpy(key.code, s->code, 6);
    const std::string again = Ask(proto.ReqMultiQuote(req, &key, 1));
    // The stamp sits at offset 11, after the four-byte head and the seven bytes of market and
    // code.
    EXPECT_EQ(std::memcmp(proto.LastBody() + 4 + 7, "\x04\x03\x02\x01", 4), 0);
    L2Quote first{}, second{};
    ASSERT_EQ(proto.GetL2Quotes(B(again), L(again), &first, 1), 1);
    // Parsing must neither change the body nor depend on an earlier call, so both results have to
    // be identical byte for byte.
    ASSERT_EQ(proto.GetL2Quotes(B(again), L(again), &second, 1), 1);
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
    // A caller with no room gets 0, even though the reply holds a quote.
    EXPECT_EQ(proto.GetL2Quotes(B(again), L(again), &first, 0), 0);
}

TEST_F(MarketData, DayRepliesStoreSupplementsBriefQuotesAndPastMinutes)
{
    StockRecord* s = Stock(0, 30);
    std::string r = Ask(proto.ReqSupplement(req, s));
    ASSERT_EQ(proto.GetSupplement(B(r), L(r), s), 1);
    float price;
    // Reads the third four-byte price of the group that starts at offset 46, which the server sets
    // to the rounded close plus 2.
    std::memcpy(&price, reinterpret_cast<uint8_t*>(s) + 46 + 4 * 2, 4);
    EXPECT_NEAR(price, std::round(s->storedClose * 100) / 100 + 2, 0.011);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(s)[66], 7);

    // Moves the market on so that the brief quotes differ from anything the table already holds.
    market.secondsOfDay += 600;
    HqSecurityKey keys[2] = {{0, ""}, {1, ""}};
    std::memcpy(keys[0].code, Stock(0, 31)->code, 6);
    std::memcpy(keys[1].code, Stock(1, 5)->code, 6);
    r = Ask(proto.ReqBriefQuotes(req, keys, 2));
    EXPECT_EQ(proto.GetBriefQuotes(B(r), L(r)), 2);
    const QuoteSnapshot want = market.QuoteAt(*Stock(1, 5), 5);
    const QuoteSnapshot got = Stored(Stock(1, 5));
    EXPECT_NEAR(got.last, want.last, 0.0015);
    EXPECT_EQ(got.volume, want.volume);

    std::vector<IntQuad> quads(6);
    r = Ask(proto.ReqPriceVolumeTable(req, s));
    ASSERT_EQ(proto.GetPriceVolumeTable(B(r), L(r), s, quads.data(), 6), 6);
    EXPECT_EQ(quads[5].a, 500);
    // Rounded to cents and then given in thousandths, so a close of 10.00 puts 10050 in row 5.
    EXPECT_EQ(quads[5].price, static_cast<int32_t>(std::llround((s->storedClose + 0.05) * 100) * 10));

    // A past day is cached once by date.
    std::vector<MinutePoint> block(240);
    int32_t value = 0;
    // The second pass stores the same date again and must replace or skip it. The file size
    // checked at the end is 6508 bytes, one block of 6240 and 268 others, so a second copy would
    // show.
    for (int pass = 0; pass < 2; ++pass) {
        r = Ask(proto.ReqHistMinuteTrend(req, s, 20261211));
        ASSERT_EQ(proto.GetHistMinuteTrend(B(r), L(r), s, block.data(), &value, 20261211), 240);
    }
    // The head value is the day's previous close, a float.
    float prevClose = 0;
    // The value travels as 32 raw bits, so the bits are copied; a cast would convert the integer
    // instead.
    std::memcpy(&prevClose, &value, 4);
    EXPECT_FLOAT_EQ(prevClose, s->storedClose);
    EXPECT_EQ(block[239].volume, 50 + 239);
    std::vector<MinutePoint> cached(240);
    int32_t cachedValue = 0;
    // A date selects a past day in the cache; today's minutes are read with 0.
    ASSERT_EQ(ReadMinuteDataCache(s, cached.data(), 20261211, &cachedValue), 1);
    EXPECT_EQ(cachedValue, value);
    EXPECT_EQ(std::memcmp(cached.data(), block.data(), 6240), 0);
    EXPECT_EQ(folder.read(std::string("zst_cache/sz") + std::string(s->code, 6) + ".zst").size(), 6508u);
}

TEST_F(MarketData, Level2RankingsTickByTickAndPopularity)
{
    StockRecord* s = Stock(1, 4);
    std::vector<L2TradeRecord> trades(40);
    int32_t value = 0;
    // Without Level-2 quotes nothing is sent.
    EXPECT_EQ(proto.ReqL2TickByTick(req, s, 0, 40, true), 0);
    EXPECT_EQ(proto.ReqL2OrderRanking(req, 1, 2), 0);
    // From here on Level-2 requests are allowed; the two refusals above depend on these switches
    // still being off.
    SecurityChecks().level2Logged = true;
    SecurityChecks().level2Shanghai = true;

    std::string r = Ask(proto.ReqL2TickByTickFirst(req, s, 0));
    EXPECT_EQ(proto.GetL2TickByTickHead(B(r), L(r), s, &value), 1);
    EXPECT_EQ(value, 4242);
    // The head belongs to the security that was asked for, so the same reply is refused for
    // another one.
    EXPECT_EQ(proto.GetL2TickByTickHead(B(r), L(r), Stock(1, 5), &value), 0);
    r = Ask(proto.ReqL2TickByTick(req, s, 0, 60, false));
    EXPECT_EQ(proto.LastBody()[0] | proto.LastBody()[1] << 8, 1362);
    // Sixty trades are asked for and forty fit. The last of them, trade 39, has volume 100 + 39
    // and a price in thousandths 39 above the close.
    ASSERT_EQ(proto.GetL2TickByTick(B(r), L(r), trades.data(), 40, &value), 40);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(+trades[39].volume, 139);
    EXPECT_EQ(+trades[39].price, static_cast<int32_t>(std::llround(s->storedClose * 1000)) + 39);
    // A negative count gives nothing and a cleared buffer.
    std::string negative = std::string("\xFB\xFF\0\0\0\0", 6);
    // The bytes FB FF are -5 as a 16-bit count. The decoder undoes an XOR over the body, so the
    // test applies the same one to make it read that count.
    for (char& c : negative)
        c = static_cast<char>(c ^ kL2TradeXor);
    EXPECT_EQ(proto.GetL2TickByTick(B(negative), L(negative), trades.data(), 40, &value), 0);
    // The buffer still held the forty trades from before, so a zero here shows that it was
    // cleared.
    EXPECT_EQ(+trades[0].price, 0);

    uint8_t block280[280], block320[320], block200[200], first[120], second[500];
    r = Ask(proto.ReqL2OrderRanking(req, 1, 2));
    EXPECT_EQ(proto.GetL2OrderRanking(B(r), L(r), block280), 1);
    // The server fills the body with index plus function number: 279 + 1370 = 1649, whose low byte
    // is 113.
    EXPECT_EQ(block280[279], static_cast<uint8_t>((279 + 1370) & 0xFF));
    r = Ask(proto.ReqL2CancelRanking(req, 1, 2));
    EXPECT_EQ(proto.GetL2CancelRanking(B(r), L(r), block320), 1);
    r = Ask(proto.ReqL2CumCancelRanking(req, 1, 2));
    EXPECT_EQ(proto.GetL2CumCancelRanking(B(r), L(r), block200), 1);
    r = Ask(proto.ReqL2IndustryTurnover(req, 3));
    ASSERT_EQ(proto.GetL2IndustryTurnover(B(r), L(r), &value, first, second), 1);
    // The body is a four-byte value, 120 bytes and then 500, so the last byte of the second block
    // has index 4 + 120 + 499 = 623.
    EXPECT_EQ(second[499], static_cast<uint8_t>((623 + 1373) & 0xFF));
    // A body of 100 bytes cannot fill the 280-byte block and is refused.
    EXPECT_EQ(proto.GetL2OrderRanking(B(r), 100, block280), 0);

    for (int i = 0; i < 5; ++i)
        market.popularity.push_back({1, std::string(Stock(1, 10 + i)->code, 6)});
    HqPopularity pop;
    r = Ask(proto.ReqPopularity(req));
    ASSERT_EQ(proto.GetPopularity(B(r), L(r), &pop), 1);
    EXPECT_EQ(pop.counts[3], 5);
    // The reply names securities by code and the parser turns them into table numbers. Slot 4 is
    // the fifth security added above, stock 14 of market 1.
    EXPECT_EQ(pop.numbers[2][4], store->GetNumberOf(Stock(1, 14)));
    // The server's values are 1000 a list plus the entry, so entry 1 of list 3 is 3001.
    EXPECT_EQ(pop.entryValues[3][1], 3001);
    EXPECT_EQ(pop.closing, std::string("更新于收盘"));
    // A security the table does not hold makes the reply unusable.
    market.popularity[2] = {1, "QQ0000"};
    // Unlike the ranking page, which skips an unknown entry, this reply is rejected whole and its
    // counts are set to zero.
    r = Ask(proto.ReqPopularity(req));
    EXPECT_EQ(proto.GetPopularity(B(r), L(r), &pop), 0);
    EXPECT_EQ(pop.counts[0], 0);
}

TEST_F(MarketData, BuildersPickTheirVariantsAndLengths)
{
    StockRecord* s = Stock(0, 2);
    HqSecurityKey key{0, ""};
    std::memcpy(key.code, s->code, 6);
    HqDsKey dsKey{2, "AB"};
    // One row per request variant: the server flags that select it, the call, and the function
    // number and length expected. The call takes the protocol object as a parameter so that it
    // runs on the unconnected one. A new variant needs just another row.
    struct Case {
        const char* name;
        uint8_t flags;
        std::function<int(CHqProtocol&)> build;
        int function;
        int length;
    } cases[] = {
        {"quote", 0, [&](CHqProtocol& p) { return p.ReqStockQuote(req, s); }, 1311, 10},
        {"quote three-decimal", 0x08, [&](CHqProtocol& p) { return p.ReqStockQuote(req, s); }, 1328, 10},
        {"sorted list", 0, [&](CHqProtocol& p) { return p.ReqSortedList(req, 0, 1, 0, 80, 0); }, 1314, 12},
        {"sorted list flag 4", 0x04, [&](CHqProtocol& p) { return p.ReqSortedList(req, 0, 1, 0, 80, 0); }, 1316, 12},
        {"quote list newer", 0x40, [&](CHqProtocol& p) { return p.ReqQuoteList(req, &key, 1); }, 1342, 19},
        {"quote list", 0, [&](CHqProtocol& p) { return p.ReqQuoteList(req, &key, 1); }, 1315, 11},
        {"ranking newer", 0x40, [&](CHqProtocol& p) { return p.ReqRankingPage(req, 3, 10); }, 1343, 12},
        {"download", 0, [&](CHqProtocol& p) { return p.ReqDownloadData(req, s, 1, 2, 4); }, 4040, 20},
        {"past minutes", 0, [&](CHqProtocol& p) { return p.ReqHistMinuteTrend(req, s, 20261215); }, 4020, 13},
        {"past ticks", 0, [&](CHqProtocol& p) { return p.ReqHistTicks(req, s, 20261215, 0, 10); }, 4021, 18},
        {"big orders", 0, [&](CHqProtocol& p) { return p.ReqBigOrders(req, 0, 500); }, 4055, 14},
        {"ext one key", 0, [&](CHqProtocol& p) { return p.ReqDsMultiQuote(req, &dsKey, 1); }, 9211, 14},
        {"ext k-line", 0, [&](CHqProtocol& p) { return p.ReqDsKLine(req, 2, "AB", 4, 1, 0, 10); }, 9215, 22},
        {"ext login", 0, [&](CHqProtocol& p) { return p.ReqDsLogin(req, "u", "p"); }, 9300, 82},
        {"ext broker queue", 0, [&](CHqProtocol& p) { return p.ReqDsBrokerQueue(req, 2, "AB", 1, 2); }, 9218, 14},
    };
    // Declared before the protocol object, which keeps a pointer to it for as long as it is used.
    NullHqSender sink;
    CHqProtocol offline;
    ASSERT_EQ(offline.Init(&sink, &sink), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HqServer().flags = c.flags;
        // A login left pending would make a later login build return 0, so each row starts without
        // one.
        offline.CancelDsLogin();
        // The builders return 1 although the sender reports 0, so this shows that a request was
        // built and handed over, not that it arrived.
        EXPECT_EQ(c.build(offline), 1);
        EXPECT_EQ(offline.LastBody()[0] | offline.LastBody()[1] << 8, c.function);
        EXPECT_EQ(offline.LastLength(), c.length);
    }
    // Without a link the builders report that nothing went out.
    CHqProtocol mainOnly;
    // With one sender given, there is no link for extended-market requests.
    ASSERT_EQ(mainOnly.Init(&sink), 1);
    EXPECT_EQ(mainOnly.ReqDsQuote(req, 2, "AB"), 0);
    EXPECT_EQ(mainOnly.ReqL2OrderQueues(req, nullptr, 0), 0);
}

TEST_F(MarketData, BadRepliesNeverOverrunOrCrash)
{
    StockRecord* s = Stock(0, 1);
    std::vector<TickRecord> ticks(10);
    std::vector<BidAskDetail> details(4);
    std::vector<KLineBar> bars(8);
    std::vector<MinutePoint> block(240);
    // The count is 16 bits, low byte first: FB FF is -5, and F4 01 is 500 with two bytes of data
    // behind it. Explicit lengths keep the exact bytes, and the last body is too short to hold a
    // count.
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"negative count", std::string("\xFB\xFF", 2)},
        {"count above the body", std::string("\xF4\x01\x01\x02", 4)},
        {"empty", std::string()},
        {"one byte", std::string("\x05", 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(proto.GetTicks(B(c.body), L(c.body), s, ticks.data(), 10, false), 0);
        EXPECT_EQ(+ticks[0].price, 0);
        EXPECT_EQ(proto.GetBidAskDetail(B(c.body), L(c.body), s, details.data(), 4, false), 0);
        EXPECT_EQ(proto.GetKLine(B(c.body), L(c.body), s, bars.data(), 8, 1, -1), 0);
        // No exact number is required for these bodies, just that the result stays within the
        // block's 240 points.
        EXPECT_LE(proto.GetMinuteTrend(B(c.body), L(c.body), s, block.data()), 240);
        EXPECT_EQ(proto.GetDsQuote(B(c.body), L(c.body), nullptr, nullptr), 0);
        EXPECT_EQ(proto.GetDsKLine(B(c.body), L(c.body), bars.data(), 8, 4, 0), 0);
        EXPECT_EQ(proto.GetDsMultiQuote(B(c.body), L(c.body), nullptr, 0), 0);
        // The limit is six bytes. The longest body here has four, so 0 is expected for all of
        // them.
        EXPECT_EQ(proto.GetDownloadData(B(c.body), L(c.body), s), c.body.size() >= 6 ? 1 : 0);
    }

    // A 300-byte item announced but only 160 there stops the list.
    std::string items(2 + 160, '\0');
    // Two items are announced. The byte set at 2 + 156 marks the first as the 300-byte kind, which
    // runs past the 160 bytes present, so nothing is decoded.
    items[0] = 2;
    items[2 + 10 + 146] = 1;
    EXPECT_EQ(proto.GetDsMultiQuote(B(items), L(items), nullptr, 0), 0);
    // 160-byte items back to back, none known to the table.
    std::string plain(2 + 3 * 160, '\0');
    plain[0] = 3;
    HqDsKey keys[3];
    // The count covers the items read, not those found in the table, so three unknown securities
    // still give 3.
    EXPECT_EQ(proto.GetDsMultiQuote(B(plain), L(plain), keys, 3), 3);

    // A K-line with zero prices from the third bar on is flattened.
    std::string k(20 + 4 * 32, '\0');
    // The bar count is at offset 18 of a 20-byte head, and bars of 32 bytes follow.
    k[18] = 4;
    for (int i = 0; i < 4; ++i) {
        KLineBar b{};
        b.date = 20260101 + i;
        b.open = b.high = b.close = 10.0f + i;
        // Just the fourth bar has a zero price, its low. Its prices then all take the close of the
        // bar before, 10 + 2 = 12, and its date becomes 0.
        b.low = i == 3 ? 0 : 9.0f;
        std::memcpy(&k[static_cast<size_t>(20 + 32 * i)], &b, 32);
    }
    ASSERT_EQ(proto.GetDsKLine(B(k), L(k), bars.data(), 8, 4, 0x8000), 4);
    EXPECT_EQ(bars[3].date, 0);
    EXPECT_FLOAT_EQ(bars[3].low, 12.0f);
    EXPECT_FLOAT_EQ(bars[3].open, 12.0f);

    // Codes that would leave the history folder are never written.
    struct CodeCase {
        // The field has seven bytes and the longest code six, so a terminator remains. The
        // backslash case has the full six characters and fails on what they are; "6000" fails on
        // its length alone.
        const char* code;
        bool safe;
    } codes[] = {{"600000", true}, {"AB12cd", true}, {"..\\..\\", false}, {"60/000", false}, {"6000", false}};
    for (const CodeCase& c : codes) {
        char field[7] = {};
        std::memcpy(field, c.code, std::strlen(c.code));
        EXPECT_EQ(IsSafeSecurityCode(field), c.safe) << c.code;
    }
}

} // namespace
