// The market-data link against the test quote server over loopback: the
// list in pages, plain and compressed, with a sync word inside a name, each
// fault of a reply ending the list with the pages before it kept; the host
// number of connect.cfg; the day files and their price units; the local
// market's names, prices and day files.
#include "tests/account_plugin/net/ListServer.h"
#include "tests/account_plugin/net/TraceCapture.h"
#include "tests/peers/quote_server/DayFiles.h"
#include "tests/peers/trading_gateway/LocalMarket.h"

#include "platform/thread/Tick.h"
#include "platform/wnd/WndWidget.h"
#include "terminal/market/HistoryFile.h"
#include "tests/support/ProxyPeers.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The entries of the rows [from, to) as the link holds them.
void ExpectListed(CMinDataIO& link, const std::vector<quotesrv::SecurityListItemRow>& rows, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i) {
        const auto& r = rows[i];
        const SecurityInfo info = link.GetSecurityInfo(r.code.c_str(), r.market);
        // ASSERT_EQ leaves this helper at the first wrong name, so a shifted list gives one
        // failure instead of one for each row; the calling test goes on. Names are compared by
        // their first 8 bytes, which is all the link is expected to hold.
        ASSERT_EQ(std::string(info.name), r.name.substr(0, 8)) << i;
        EXPECT_EQ(std::string(info.code), r.code) << i;
        EXPECT_EQ(info.listPrice, r.first) << i;
        EXPECT_EQ(info.market, r.market) << i;
        const QuoteInfo q = link.GetQuoteInfo(r.code.c_str(), r.market);
        // The unary plus hands EXPECT_EQ a copied value, so no reference to the record's own field
        // is taken.
        EXPECT_EQ(+q.refPrice, r.first) << i;
        EXPECT_EQ(+q.secondPrice, r.second) << i;
        EXPECT_EQ(+q.lastPrice, 0.0f) << i;
    }
}

// Checks that the link holds nothing of the rows [from, to): asking for one yields an entry with
// its code as name and a zero reference price. The range may run past the end of the rows, which
// lets callers ask for a fixed stretch after the kept ones.
void ExpectNotListed(CMinDataIO& link, const std::vector<quotesrv::SecurityListItemRow>& rows, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < rows.size(); ++i) {
        const SecurityInfo info = link.GetSecurityInfo(rows[i].code.c_str(), rows[i].market);
        ASSERT_EQ(std::string(info.name), rows[i].code) << i; // made on demand: the code as its name
        EXPECT_EQ(+link.GetQuoteInfo(rows[i].code.c_str(), rows[i].market).refPrice, 0.0f);
    }
}

} // namespace

// A page of fewer than 500 rows ends the list. 1234 rows therefore take requests at 0, 500 and
// 1000 (500 + 500 + 234). Exactly 1000 take three as well, since the second page is full and only
// the empty third shows the end; 600 take two and 7 take one.
TEST(MinDataIO, FetchesTheListInPagesOf500)
{
    struct Case {
        const char* what;
        int total;
        bool compress;
        bool syncName;
        int requests;
    };
    const Case cases[] = {
        {"1234 securities", 1234, false, false, 3},
        {"exactly 1000: a last page of none", 1000, false, false, 3},
        {"compressed", 1234, true, false, 3},
        {"a name holding the sync word", 600, false, true, 2},
        {"a name holding the sync word, compressed", 600, true, true, 2},
        {"fewer than a page", 7, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quotesrv::SecurityListOptions o;
        o.total = c.total;
        o.syncWordName = c.syncName;
        ListServer s(o);
        if (c.compress)
            s.server.Command("compress on");
        qortest::TempFolder dir;
        dir.write("connect.cfg", HqHostConfig(0, 1, {s.server.port()}));
        // The constructor runs the whole download and waits for the thread to end, so server
        // commands and connect.cfg must be in place before it, and the counters can be read right
        // after it.
        LinkRun run(dir);
        EXPECT_EQ(run.link.Received(), c.total);
        EXPECT_EQ(run.link.Requests(), c.requests);
        const auto seen = s.seen();
        ASSERT_EQ(int(seen.size()), c.requests);
        // ListRequestHex knows the starts 0 and 500 and answers any other with the request for
        // 1000, so a case here can have three pages at most.
        for (int i = 0; i < c.requests; ++i)
            EXPECT_EQ(seen[size_t(i)], ListRequestHex(uint32_t(i * 500))) << i;
        const auto rows = s.rows();
        ExpectListed(run.link, rows, 0, rows.size());
        if (c.syncName) {
            // A reader that looked for the sync word inside a body would break off at this name,
            // so it must come through whole, plain or compressed.
            EXPECT_EQ(std::string(run.link.GetSecurityInfo(rows[0].code.c_str(), rows[0].market).name),
                      std::string("\xB1\xCB" "t"));
        }
    }
}

// The damaged reply must end the list without leaving any of its own rows behind. A fault on page
// 1 keeps the 500 rows of page 0; a fault on page 0, or one made by a server command, keeps none.
TEST(MinDataIO, AFaultyReplyEndsTheListKeepingEarlierPages)
{
    using F = quotesrv::SecurityListOptions;
    struct Case {
        const char* what;
        F::Fault fault;
        std::string script; // server commands before the run
        int faultPage;
        int kept;
    };
    const Case cases[] = {
        {"negative count", F::NegativeCount, "", 1, 500},
        {"count beyond the body", F::CountBeyondBody, "", 1, 500},
        {"32769 bytes at offset 12", F::OversizeBody, "", 1, 500},
        {"first page damaged", F::NegativeCount, "", 0, 0},
        {"32769 at offset 14", F::None, "compress on;inflated 32769", 0, 0},
        {"not zlib", F::None, "badzip 1", 0, 0},
        {"closed mid-body", F::None, "truncate 300", 0, 0},
        {"a short body, then a stall", F::None, "split 200 800000", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        F o;
        o.total = 1234;
        o.fault = c.fault;
        o.faultPage = c.faultPage;
        ListServer s(o);
        // Splits the script at semicolons. For "compress on;inflated 32769" the first command is
        // [0, 11) and the next starts at 12; no semicolon follows, so end becomes the size, 26,
        // and at = 27 ends the loop. An empty script sends nothing.
        for (size_t at = 0; at < c.script.size();) {
            const size_t end = std::min(c.script.find(';', at), c.script.size());
            EXPECT_EQ(s.server.Command(c.script.substr(at, end - at)), "ok");
            at = end + 1;
        }
        qortest::TempFolder dir;
        dir.write("connect.cfg", HqHostConfig(0, 1, {s.server.port()}));
        // The case that stalls has to wait out the reply limit, so 400 ms replaces the default of
        // 3000.
        LinkRun run(dir, 400);
        EXPECT_EQ(run.link.Received(), c.kept);
        const auto rows = s.rows();
        ExpectListed(run.link, rows, 0, size_t(c.kept));
        // With 500 kept this looks at rows 500 to 549, the start of the damaged page.
        ExpectNotListed(run.link, rows, size_t(c.kept), size_t(c.kept) + 50);
        s.server.Stop();
    }
}

TEST(MinDataIO, HostNumberAndUnreachableHosts)
{
    ListServer s(quotesrv::SecurityListOptions{7});
    const int dead = proxytest::ClosedPort();
    struct Case {
        int primary, count;
        std::vector<int> ports;
    };
    // PrimaryHost 2 of 3 uses host 3; 3 of 3 wraps to host 1.
    for (const Case& c : {Case{2, 3, {dead, dead, s.server.port()}}, Case{3, 3, {s.server.port(), dead, dead}}}) {
        qortest::TempFolder dir;
        dir.write("connect.cfg", HqHostConfig(c.primary, c.count, c.ports));
        LinkRun run(dir);
        EXPECT_EQ(run.link.Received(), 7) << c.primary;
    }

    // Capturing starts only after the two good runs, so the lines counted below come from the
    // failed connect alone.
    TraceCapture trace;
    qortest::TempFolder dir;
    dir.write("connect.cfg", HqHostConfig(0, 1, {dead}));
    LinkRun run(dir);
    EXPECT_EQ(run.link.Requests(), 0);
    const auto lines = trace.lines();
    ASSERT_EQ(lines.size(), 2u);
    // rfind from position 0 is a prefix test; it leaves the source line number at the end of the
    // message free to change.
    EXPECT_EQ(lines[0].rfind("连接主站127.0.0.1:" + std::to_string(dead) + " = -1 MinDataIO (Line:", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "连接行情服务器失败!\n");

    // No configuration at all: nothing to connect to, the maps answer on demand.
    qortest::TempFolder empty;
    // The run must still finish without a connect.cfg, and a code asked for afterwards gets an
    // entry of its own under the market given.
    LinkRun none(empty);
    const SecurityInfo info = none.link.GetSecurityInfo("600000", 1);
    EXPECT_STREQ(info.name, "600000");
    EXPECT_EQ(info.market, 1);
    EXPECT_EQ(+none.link.GetQuoteInfo("600000", 1).secondPrice, 0.0f);
}

// The server holds its reply back and the reply limit is ten minutes, so only the link's
// destructor can end the wait in reasonable time. LinkRun does not fit here, as its constructor
// waits for the thread to finish; the proxy settings are therefore cleared by hand.
TEST(MinDataIO, StopsPromptlyWhileAReplyIsAwaited)
{
    ListServer s(quotesrv::SecurityListOptions{7});
    s.server.Command("hold");
    qortest::TempFolder dir;
    dir.write("connect.cfg", HqHostConfig(0, 1, {s.server.port()}));
    std::memset(&BrokerProxy(), 0, sizeof(BrokerProxySettings));
    auto link = std::make_unique<CMinDataIO>();
    link->SetProgramFolder(dir.winPath());
    link->replyLimitMs = 600000;
    link->StartThread();
    // Waits up to 5 s (500 times 10 ms) for the request to reach the server, so the link is
    // stopped after sending it and not while still connecting.
    for (int i = 0; i < 500 && s.seen().empty(); ++i)
        Sleep(10);
    ASSERT_EQ(s.seen().size(), 1u);
    EXPECT_FALSE(link->WaitFinished(50));
    link.reset(); // the destructor ends the wait and joins
    // Released only after the link is gone; earlier, the reply itself could have ended the wait.
    s.server.Command("release");
}

TEST(MinDataIO, DayFilesAndTheirPriceUnits)
{
    qortest::TempFolder dir;
    // Gives one record as raw bytes with all four prices equal; its rising value is expected back
    // in the bar's extra field.
    auto day = [](int32_t date, uint32_t price) {
        DayFileRecord r = {};
        r.date = date;
        r.open = r.high = r.low = r.close = price;
        r.amount = 1.5f;
        r.volume = 77;
        r.rising = 3;
        return std::string(reinterpret_cast<const char*>(&r), sizeof r);
    };
    // Lower-case folders and names, as the terminal may have written them.
    dir.write("vipdoc/sh/lday/sh600000.day", day(20260105, 1234) + day(20260106, 1240) + day(20260106, 9999) + "xyz");
    dir.write("vipdoc/sh/lday/sh900901.day", day(20260105, 1234));
    dir.write("vipdoc/sh/lday/sh201000.day", day(20260105, 1234));
    dir.write("vipdoc/sz/lday/sz131800.day", day(20260105, 1234));
    // The thread is never started: day files are read from the program folder without a
    // connection.
    CMinDataIO link;
    link.SetProgramFolder(dir.winPath());

    struct Case {
        const char* code;
        int market;
        float close;
    };
    for (const Case& c : {Case{"600000", 1, 12.34f}, Case{"900901", 1, 1.234f}, Case{"201000", 1, 12.34f},
                          Case{"131800", 0, 12.34f}}) {
        const KLineBar b = link.GetDayRecord(c.market, c.code, 20260105);
        EXPECT_FLOAT_EQ(+b.close, c.close) << c.code;
        EXPECT_FLOAT_EQ(+b.open, c.close) << c.code;
        EXPECT_EQ(+b.volume, 77u);
        EXPECT_EQ(+b.amount, 1.5f);
        EXPECT_EQ(+b.extra, 3u);
    }
    EXPECT_FLOAT_EQ(+link.GetDayRecord(1, "600000", 20260106).close, 12.40f); // the first of two
    // A date without a record gives a zeroed bar, so callers can tell by date 0 that nothing was
    // found.
    const KLineBar none = link.GetDayRecord(1, "600000", 20260107);
    EXPECT_EQ(+none.date, 0);
    EXPECT_EQ(+none.close, 0.0f);
    EXPECT_EQ(+link.GetDayRecord(0, "600000", 20260105).close, 0.0f); // no Shenzhen file

    // Both records of 20260106 count, while the trailing "xyz" is shorter than a record and does
    // not.
    EXPECT_EQ(link.CountDayRecords("600000", 1), 3);
    EXPECT_EQ(link.CountDayRecords("000001", 0), 0);
    // Asked for more than the file now holds: only what was read is copied.
    std::vector<KLineBar> out(5);
    // The fill pattern marks bars that were not written: after three are copied, out[3] must still
    // hold it.
    std::memset(out.data(), 0x5A, out.size() * sizeof(KLineBar));
    EXPECT_EQ(link.ReadDayRecords(5, "600000", 1, out.data()), 3);
    EXPECT_FLOAT_EQ(+out[2].close, 99.99f);
    EXPECT_EQ(+out[3].date, 0x5A5A5A5A);
    EXPECT_EQ(link.ReadDayRecords(5, "none00", 1, out.data()), 0);
    // Codes from files cannot climb out of the day folder.
    EXPECT_EQ(link.CountDayRecords("..\\..\\", 1), 0);
}

namespace {

// A host view that notes the commands it receives.
class HostView : public plat::WndWidget {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Notes the command and still passes the message on, so the base class handles it as
        // usual.
        if (message == WM_COMMAND)
            commands.push_back(UINT(wParam));
        return plat::WndWidget::OnMessage(message, wParam, lParam);
    }
    std::vector<UINT> commands;
};

} // namespace

// Covers both orders: a host window set before the list arrives, and one set after it. Messages
// are pumped before each look at the commands, so a notice still in the queue is not missed.
TEST(MinDataIO, TellsTheHostWindowOnceTheListIsIn)
{
    ListServer s(quotesrv::SecurityListOptions{7});
    qortest::TempFolder dir;
    dir.write("connect.cfg", HqHostConfig(0, 1, {s.server.port()}));
    HostView early, late;
    {
        std::memset(&BrokerProxy(), 0, sizeof(BrokerProxySettings));
        CMinDataIO link;
        link.SetProgramFolder(dir.winPath());
        link.SetHostWindow(early.GetSafeHwnd());
        link.StartThread();
        ASSERT_TRUE(link.WaitFinished(30000));
        plat::PumpMessages();
        EXPECT_EQ(early.commands, std::vector<UINT>{kListArrivedCommand});
    }
    // No host window yet when the list came: told when one is set.
    LinkRun run(dir);
    plat::PumpMessages();
    EXPECT_TRUE(late.commands.empty());
    run.link.SetHostWindow(late.GetSafeHwnd());
    plat::PumpMessages();
    EXPECT_EQ(late.commands, std::vector<UINT>{kListArrivedCommand});
    // early already has one command from the first link. A count still at 1 shows that this link,
    // having told late, does not repeat itself for a new window.
    run.link.SetHostWindow(early.GetSafeHwnd());
    plat::PumpMessages();
    EXPECT_EQ(early.commands.size(), 1u); // once
}

// The market a new user meets (scripts/run): the quote server's generated
// market, which the gateway quotes too. The link lists the demo account's
// securities under the gateway's names at the closes the gateway's costs
// were made from, and the day files the quote server writes give the link
// the bars the server serves, the Shanghai index under both its codes.
TEST(MinDataIO, TheAccountsMarketAndItsDayFiles)
{
    quotesrv::MarketHandlers market {marketgen::Options {}};
    // Gives every security 1500 bars of history, keyed by code alone, which is well above the 250
    // asked for below.
    for (int exchange = 0; exchange < 2; ++exchange)
        for (const StockRecord& r : market.table(exchange))
            market.klineHistory[std::string(r.code, strnlen(r.code, 6))] = 1500;
    quotesrv::QuoteServer server;
    server.market = [&](const std::string& q, std::string* r) { return market.Answer(q, r); };
    ASSERT_TRUE(server.Start(0));
    gw::TradingGateway gateway;
    gw::Account demo = gw::DemoAccount("10001", "135790");
    gw::UseQuoteServerMarket(gateway, demo);

    qortest::TempFolder dir;
    dir.write("connect.cfg", HqHostConfig(0, 1, {server.port()}));
    ASSERT_EQ(quotesrv::WriteDayFiles(market, dir.path().string(), 250), 4001);
    LinkRun run(dir);
    ASSERT_FALSE(demo.holdings.empty());
    EXPECT_EQ(run.link.Received(), int(market.SecurityListMarket().size()));
    for (const gw::Holding& h : demo.holdings) {
        SCOPED_TRACE(h.code);
        // The exchange follows from the first digit: 5, 6 and 9 are Shanghai (1), the rest
        // Shenzhen (0).
        const int exchange = h.code[0] == '6' || h.code[0] == '5' || h.code[0] == '9' ? 1 : 0;
        const SecurityInfo info = run.link.GetSecurityInfo(h.code.c_str(), exchange);
        EXPECT_EQ(std::string(info.name, strnlen(info.name, sizeof info.name)), h.name.substr(0, 8));
        const QuoteInfo q = run.link.GetQuoteInfo(h.code.c_str(), exchange);
        EXPECT_GT(+q.refPrice, 0.0f);
        // Times 95 gives the cost in hundredths, which is rounded to a whole number before the
        // division: a close of 10.01 gives 950.95, then 951, then 9.51.
        EXPECT_DOUBLE_EQ(std::round(double(q.refPrice) * 95) / 100, h.cost); // the gateway's cost: 95% of the close
    }
    // 000001 appears twice: under market 1 it is the index served as 999999, under market 0 a
    // security of its own. A link that ignored the market would mix up the two files.
    struct Case {
        const char* code;
        int market;
        const char* served; // the code the server serves it under
    } const cases[] = {{"999999", 1, "999999"}, {"000001", 1, "999999"}, {"600000", 1, "600000"},
                       {"000001", 0, "000001"}, {"399001", 0, "399001"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.market ? " sh" : " sz"));
        const StockRecord* stock = nullptr;
        for (const StockRecord& r : market.table(c.market))
            if (std::strncmp(r.code, c.served, 6) == 0)
                stock = &r;
        // Must stop the test here, as stock is dereferenced next.
        ASSERT_NE(stock, nullptr);
        const std::vector<KLineBar> served = market.KLinePage(*stock, PERIOD_DAY, 1, 0, 250);
        ASSERT_EQ(served.size(), 250u);
        EXPECT_EQ(run.link.CountDayRecords(c.code, c.market), 250);
        // The first, a middle and the last bar stand for the whole file; a shift by one record
        // would show at each of them.
        for (const KLineBar& b : {served.front(), served[125], served.back()}) {
            const KLineBar local = run.link.GetDayRecord(c.market, c.code, b.date);
            EXPECT_EQ(+local.date, +b.date);
            // These files hold prices in hundredths, so rounding can move a served price by up to
            // 0.005; the bound leaves a little more for float error. Volumes are whole numbers and
            // must match exactly.
            EXPECT_NEAR(+local.close, +b.close, 0.006);
            EXPECT_NEAR(+local.high, +b.high, 0.006);
            EXPECT_EQ(+local.volume, +b.volume);
        }
    }
    server.Stop();
}
