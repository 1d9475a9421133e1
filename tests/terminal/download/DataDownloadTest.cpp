// The data download run against the test quote server over real TCP: the
// history files end equal to the server's, a cancelled or failed run leaves
// every file whole, and lost, broken or oversized replies are asked for
// again or refused.

#include "tests/terminal/download/DownloadPeer.h"

#include "tests/terminal/market_gen/HistoryGen.h"

#include "terminal/core/MarketCache.h"
#include "terminal/core/PriceRules.h"
#include "terminal/link/DataDownload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Stands in for the download window. Every call from the run is kept in a list or a counter, and
// questions get the preset answer, so a test can read afterwards what the user would have seen.
class RecordingView : public IDataDownloadView {
public:
    void Status(const std::string& text) override { statuses.push_back(text); }
    void Progress(int range, int position) override
    {
        progressRange = range;
        progressPos = position;
    }
    int Ask(const char* text, UINT) override
    {
        asked.push_back(text);
        return answer;
    }
    void Running(bool on) override { running.push_back(on); }
    void ShowTab(int tab) override { tabs.push_back(tab); }
    void Beeps() override { ++beeps; }
    // A test can set onPump to act from inside the run's own call; when it is empty the call is
    // only counted.
    int Pump() override
    {
        ++pumps;
        if (onPump)
            onPump();
        return 1;
    }
    int ServerMinuteOfDay() override { return minute; }
    void RequestSent() override { ++sent; }

    std::vector<std::string> statuses;
    std::vector<std::string> asked;
    std::vector<bool> running;
    std::vector<int> tabs;
    std::function<void()> onPump;
    int answer = IDOK;
    int progressRange = 0, progressPos = 0;
    int beeps = 0, pumps = 0, sent = 0;
    // Minutes since midnight: 16 * 60 = 960, four in the afternoon.
    int minute = 16 * 60;
};

// Each test gets its own peer, view and run. Requests go out through the peer's protocol object,
// and the replies come back through its window into the run.
class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Start());
        // The flags are shared by the whole process, so they are reset here and again in TearDown;
        // otherwise a test that stops early would pass its flags on to the next one.
        DownloadFlags() = DataDownloadFlags{};
        HqServer().flags = 0x40;
        run = std::make_unique<CDataDownload>(&peer.proto, &view);
        // The run takes the reply before the test's hook is called, so afterReply sees the step
        // the run has already moved on to.
        peer.window.onReply = [this](uint16_t tag, int16_t routing, const uint8_t* body, int length) {
            run->OnReply(tag, routing, body, length);
            if (afterReply)
                afterReply();
        };
    }
    void TearDown() override { DownloadFlags() = DataDownloadFlags{}; }

    StockRecord* Stock(int16_t number) { return peer.store->GetStock(number); }
    std::vector<int16_t> Numbers(int first, int count)
    {
        std::vector<int16_t> v;
        for (int i = first; i < first + count; ++i)
            v.push_back(static_cast<int16_t>(i));
        return v;
    }
    // The server's day records of a security inside a range.
    std::string ServerDays(const StockRecord* s, int32_t from, int32_t to)
    {
        // The records are joined as raw structures, because the tests compare whole files byte for
        // byte. Both ends of the date range are included.
        std::string out;
        for (const DayFileRecord& d : marketgen::GenerateDayRecords(*s, marketgen::TradingDays(peer.market.date, 400), 11))
            if (d.date >= from && d.date <= to)
                out.append(reinterpret_cast<const char*>(&d), sizeof d);
        return out;
    }
    fs::path Native(const std::string& win) { return plat_path(win); }
    // Defined further down, after the path header has been included.
    static fs::path plat_path(const std::string& win);
    // True once the run has stopped by any route; the caller still has to check end() to tell
    // finished from cancelled or failed.
    bool RunToEnd(int ms = 60000) { return dltest::Spin([&] { return !run->Running(); }, ms); }
    // Asks for day bars of the listed securities only, from the given date up to the peer market's
    // date.
    DownloadChoice DayChoice(std::vector<int16_t> list, int32_t from)
    {
        DownloadChoice c;
        c.day = true;
        c.allSecurities = false;
        c.dayStart = from;
        c.dayEnd = peer.market.date;
        c.lists[kListDay] = std::move(list);
        return c;
    }
    // Security number of a code in a market.
    int16_t NumberOf(const char* code, int market) { return peer.store->GetNumberByCodeInMarket(code, market); }

    dltest::Peer peer;
    RecordingView view;
    std::unique_ptr<CDataDownload> run;
    std::function<void()> afterReply;
};

} // namespace

#include "platform/fs/Path.h"

// The unnamed namespace is closed before the include above, so that the header's declarations do
// not land inside it. A member of the class can still be defined out here.
fs::path Download::plat_path(const std::string& win) { return fs::path(plat::ToNativePath(win)); }

namespace {

TEST_F(Download, DayBarsOfFiveHundredSecuritiesEqualTheServers)
{
    const int32_t from = 20250101;
    // The composite index stands inside the list, not at its end.
    const int16_t index = NumberOf("999999", 1);
    ASSERT_GE(index, 0);
    // Takes the lowest 499 numbers other than the index, which is then put in at position 100.
    // That makes 500: four full batches of 120 quotes and a last one of 20.
    std::vector<int16_t> list;
    for (int16_t n = 0; list.size() < 499; ++n)
        if (n != index)
            list.push_back(n);
    list.insert(list.begin() + 100, index);
    ASSERT_EQ(run->Start(DayChoice(list, from), false), 1);
    EXPECT_TRUE(DownloadFlags().downloading);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(run->end(), CDataDownload::End::Finished);
    EXPECT_EQ(view.statuses.back(), "下载完毕.");
    EXPECT_FALSE(DownloadFlags().downloading);
    EXPECT_TRUE(DownloadFlags().dayDownloadRan);
    EXPECT_TRUE(TableState().dayLinesDownloaded);
    EXPECT_EQ(view.beeps, 1);
    // Today's quotes of 500 securities come in batches of 120.
    EXPECT_EQ(peer.Bodies(4029).size(), 5u);
    // One bar request per security, with no repeats: a resend would make the count larger than
    // 500.
    const auto bars = peer.Bodies(4040);
    ASSERT_EQ(bars.size(), 500u);
    // The composite index comes after every other security.
    EXPECT_EQ(uint8_t(bars.back()[2]), 1);
    // The request holds the market in byte 2 and the code in bytes 4 to 9.
    EXPECT_EQ(bars.back().substr(4, 6), "999999");
    for (int16_t n : list) {
        const StockRecord* s = Stock(n);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(dltest::ReadFile(Native(GetDayFilePath(s))), ServerDays(s, from, peer.market.date)) << s->code;
    }
}

// Cancels from inside the reply handling, at a point where some files are written and number 250
// has not had its turn. Each file must then be complete, untouched or absent.
TEST_F(Download, CancelInTheMiddleLeavesEveryFileWhole)
{
    const int32_t from = 20250101;
    // A file that was there before keeps its records until its turn.
    const StockRecord* late = Stock(250);
    DayFileRecord old{};
    old.date = 20200102;
    old.close = 1234;
    const std::string oldBytes(reinterpret_cast<const char*>(&old), sizeof old);
    const fs::path latePath = Native(GetDayFilePath(late));
    fs::create_directories(latePath.parent_path());
    {
        std::ofstream out(latePath, std::ios::binary);
        out << oldBytes;
    }
    int barReplies = 0;
    // Counts replies after which the run stands in the day step. The quotes reply that moves the
    // run into that step can therefore be one of the 60.
    afterReply = [&] {
        if (run->step() == CDataDownload::Step::Day && ++barReplies == 60)
            run->Cancel();
    };
    ASSERT_EQ(run->Start(DayChoice(Numbers(0, 300), from), false), 1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(run->end(), CDataDownload::End::Cancelled);
    EXPECT_EQ(view.statuses.back(), "下载被取消.");
    EXPECT_FALSE(DownloadFlags().downloading);
    // Nothing more goes out than the request that was on its way.
    dltest::Spin([] { return false; }, 200);
    // The wait above has a condition that never holds, so it simply gives a late request 200 ms to
    // reach the server before the count.
    EXPECT_LE(peer.Bodies(4040).size(), 61u);
    int whole = 0;
    for (int16_t n = 0; n < 300; ++n) {
        const StockRecord* s = Stock(n);
        const fs::path p = Native(GetDayFilePath(s));
        if (n == 250) {
            EXPECT_EQ(dltest::ReadFile(p), oldBytes);
            continue;
        }
        // A security whose turn never came has no file, which is as good as a whole one.
        if (!fs::exists(p))
            continue;
        ASSERT_EQ(dltest::ReadFile(p), ServerDays(s, from, peer.market.date)) << s->code;
        ++whole;
    }
    // 59 and not 60, since the last quotes reply may have been counted too. Staying below 299, the
    // number of securities without number 250, shows that the cancel really cut the run short.
    EXPECT_GE(whole, 59);
    EXPECT_LT(whole, 299);
    // Any other extension would be a working file that the cancelled run did not clear away.
    for (const auto& e : fs::recursive_directory_iterator(peer.folder.path() / "vipdoc")) {
        if (e.is_regular_file()) {
            EXPECT_EQ(e.path().extension(), ".day") << e.path() << " is left over";
        }
    }
}

TEST_F(Download, LostRepliesAreAskedForAgainThenTheRunFails)
{
    struct Case {
        const char* what;
        int dropped;
        // The last case drops the first request and all kDownloadResends repeats, so no try is
        // left.
        CDataDownload::End end;
    };
    const Case cases[] = {
        {"one reply lost, sent again", 1, CDataDownload::End::Finished},
        {"two replies lost, sent twice", 2, CDataDownload::End::Finished},
        {"every try lost", 1 + kDownloadResends, CDataDownload::End::Failed},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::vector<int16_t> list = Numbers(10, 3);
        // The cases share one folder. A file from an earlier case would spoil the check that a
        // failed run writes nothing.
        for (int16_t n : list)
            fs::remove(Native(GetDayFilePath(Stock(n))));
        view.statuses.clear();
        ASSERT_EQ(peer.server.Command("drop " + std::to_string(k.dropped)).substr(0, 2), "ok");
        // The count goes on over all cases, so each one measures from its own start.
        const size_t before = peer.RequestCount();
        ASSERT_EQ(run->Start(DayChoice(list, 20260101), false), 1);
        for (int t = 0; t < k.dropped; ++t) {
            // With t = 0 this waits for the first request, with t = 1 for the first repeat, and so
            // on. Only then is the timeout raised by hand, so that it meets a request already on
            // its way.
            ASSERT_TRUE(dltest::Spin([&] { return peer.RequestCount() > before + t; }));
            // Without an answer the run waits for its timer.
            EXPECT_TRUE(run->Running());
            EXPECT_EQ(run->step(), CDataDownload::Step::Quotes);
            const uint16_t tag = run->LastTag();
            run->OnReplyTimeout();
            if (run->Running()) {
                // A repeat goes out under a new tag, which lets the run tell a late answer to the
                // old request from the current one. After the last try the run has stopped and
                // there is no new tag to compare.
                EXPECT_NE(run->LastTag(), tag);
            }
        }
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(run->end(), k.end);
        for (int16_t n : list) {
            const fs::path p = Native(GetDayFilePath(Stock(n)));
            if (k.end == CDataDownload::End::Finished) {
                EXPECT_EQ(dltest::ReadFile(p), ServerDays(Stock(n), 20260101, peer.market.date));
            } else {
                EXPECT_FALSE(fs::exists(p));
            }
        }
        if (k.end == CDataDownload::End::Failed) {
            EXPECT_EQ(view.statuses.back(), "下载失败.");
        }
    }
}

// The server holds its answers until the same request has gone out twice, then releases them, so
// the run meets an answer to the request it had given up.
TEST_F(Download, AReplyArrivingAfterItWasSentAgainIsTakenOnce)
{
    const std::vector<int16_t> list = Numbers(20, 4);
    DownloadChoice c = DayChoice(list, 20260101);
    c.day = false;
    c.exDay = true;
    ASSERT_EQ(peer.server.Command("hold").substr(0, 2), "ok");
    const size_t before = peer.RequestCount();
    ASSERT_EQ(run->Start(c, false), 1);
    ASSERT_TRUE(dltest::Spin([&] { return peer.RequestCount() > before; }));
    const uint16_t stale = run->LastTag();
    run->OnReplyTimeout();
    ASSERT_TRUE(dltest::Spin([&] { return peer.RequestCount() > before + 1; }));
    ASSERT_EQ(peer.server.Command("release").substr(0, 2), "ok");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(run->end(), CDataDownload::End::Finished);
    // Four securities and the one repeat make five requests. Taking both answers as progress, or
    // asking again, would change the count.
    EXPECT_EQ(peer.Bodies(4040).size(), list.size() + 1);
    // A reply under the old tag is not taken.
    const std::string body(6, '\0');
    run->OnReply(stale, kDlRouteExDay, reinterpret_cast<const uint8_t*>(body.data()), 6);
    EXPECT_FALSE(run->Running());
}

} // namespace
