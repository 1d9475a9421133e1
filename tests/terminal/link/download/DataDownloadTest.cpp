// The data download run against the test quote server over real TCP: the
// history files end equal to the server's, a cancelled or failed run leaves
// every file whole, and lost, broken or oversized replies are asked for
// again or refused.

#include "tests/terminal/link/download/DownloadPeer.h"

#include "tests/support/market_gen/HistoryGen.h"

#include "terminal/market/MarketCache.h"
#include "terminal/market/PriceRules.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/link/download/DataDownload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Stands in for the dialog: it stores what the run reports so a test can read it afterwards, and
// answers questions from plain fields. With the defaults Ask says IDOK and the clock reads 16 * 60
// = 960 minutes, past the 15:30 from which a day range may end today.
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
    int minute = 16 * 60;
};

// Joins one peer, one view and one run. Replies arrive as window messages, so the run moves on
// only while a test spins or calls it directly.
class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Start());
        DownloadFlags() = DataDownloadFlags{};
        // The five-minute bars depend on this flag: with flags at 0 the same five-minute choice is
        // refused as if nothing were ticked.
        HqServer().flags = 0x40;
        run = std::make_unique<CDataDownload>(&peer.proto, &view);
        // The run handles the reply first and afterReply is called second, so a hook sees the step
        // as that reply left it. The body points into the link's own area and is good only during
        // the call.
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
        std::string out;
        // The raw records are joined in order, so a file can be compared byte for byte, and both
        // ends of the range count. The 400 and the 11 have to agree with what the server generates
        // from, or sound files would compare as different.
        for (const DayFileRecord& d : marketgen::GenerateDayRecords(*s, marketgen::TradingDays(peer.market.date, 400), 11))
            if (d.date >= from && d.date <= to)
                out.append(reinterpret_cast<const char*>(&d), sizeof d);
        return out;
    }
    fs::path Native(const std::string& win) { return plat_path(win); }
    static fs::path plat_path(const std::string& win);
    bool RunToEnd(int ms = 60000) { return dltest::Spin([&] { return !run->Running(); }, ms); }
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

    // Declaration order matters: members are destroyed from the last up, so run goes before the
    // view and the protocol whose addresses it was given.
    dltest::Peer peer;
    RecordingView view;
    std::unique_ptr<CDataDownload> run;
    std::function<void()> afterReply;
};

} // namespace

#include "platform/fs/Path.h"

fs::path Download::plat_path(const std::string& win) { return fs::path(plat::ToNativePath(win)); }

namespace {

TEST_F(Download, DayBarsOfFiveHundredSecuritiesEqualTheServers)
{
    const int32_t from = 20250101;
    // The composite index stands inside the list, not at its end.
    const int16_t index = NumberOf("999999", 1);
    ASSERT_GE(index, 0);
    std::vector<int16_t> list;
    // Takes the lowest 499 numbers without the index, so that inserting it at position 100 gives
    // 500 different securities.
    for (int16_t n = 0; list.size() < 499; ++n)
        if (n != index)
            list.push_back(n);
    list.insert(list.begin() + 100, index);
    // Start returns 1 once the run is under way and 0 when it refuses. The work itself goes on as
    // replies come in, which is why the downloading flag is still set right after it.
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
    const auto bars = peer.Bodies(4040);
    ASSERT_EQ(bars.size(), 500u);
    // The composite index comes after every other security.
    EXPECT_EQ(uint8_t(bars.back()[2]), 1);
    // Request bodies as these tests read them: function number in bytes 0 and 1, market at 2,
    // six-character code at 4, first date at 10, last date at 14, kind of bar at 18.
    EXPECT_EQ(bars.back().substr(4, 6), "999999");
    for (int16_t n : list) {
        const StockRecord* s = Stock(n);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(dltest::ReadFile(Native(GetDayFilePath(s))), ServerDays(s, from, peer.market.date)) << s->code;
    }
}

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
    afterReply = [&] {
        // The step is read after the reply was handled, so the quotes reply that moves the run on
        // to the bars may be counted as the first of the 60. Then only 59 bar replies have been
        // taken when the cancel comes.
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
    EXPECT_LE(peer.Bodies(4040).size(), 61u);
    int whole = 0;
    for (int16_t n = 0; n < 300; ++n) {
        const StockRecord* s = Stock(n);
        const fs::path p = Native(GetDayFilePath(s));
        if (n == 250) {
            EXPECT_EQ(dltest::ReadFile(p), oldBytes);
            continue;
        }
        if (!fs::exists(p))
            continue;
        ASSERT_EQ(dltest::ReadFile(p), ServerDays(s, from, peer.market.date)) << s->code;
        ++whole;
    }
    // The floor of 59 allows for a quotes reply among the 60 counted above. The ceiling is 300
    // less number 250, which is skipped; reaching it would mean that the cancel stopped nothing.
    EXPECT_GE(whole, 59);
    EXPECT_LT(whole, 299);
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
        const char* fault; // the server's script command, with the count
        int dropped;
        CDataDownload::End end;
    };
    // A request is tried 1 + kDownloadResends times in all, so dropping that many replies uses up
    // every try, while one or two leave a try to succeed. A spoilt reply is handled like a lost
    // one.
    const Case cases[] = {
        {"one reply lost, sent again", "drop", 1, CDataDownload::End::Finished},
        {"two replies lost, sent twice", "drop", 2, CDataDownload::End::Finished},
        {"every try lost", "drop", 1 + kDownloadResends, CDataDownload::End::Failed},
        {"one reply spoilt on the way", "corrupt", 1, CDataDownload::End::Finished},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::vector<int16_t> list = Numbers(10, 3);
        // The cases share one folder. Without this a file from an earlier case would break the
        // check that a failed run writes none.
        for (int16_t n : list)
            fs::remove(Native(GetDayFilePath(Stock(n))));
        view.statuses.clear();
        ASSERT_EQ(peer.server.Command(std::string(k.fault) + " " + std::to_string(k.dropped)).substr(0, 2), "ok");
        const size_t before = peer.RequestCount();
        ASSERT_EQ(run->Start(DayChoice(list, 20260101), false), 1);
        for (int t = 0; t < k.dropped; ++t) {
            ASSERT_TRUE(dltest::Spin([&] { return peer.RequestCount() > before + t; }));
            // Without an answer the run waits for its timer.
            EXPECT_TRUE(run->Running());
            EXPECT_EQ(run->step(), CDataDownload::Step::Quotes);
            const uint16_t tag = run->LastTag();
            // Called directly in place of the timer, so the test need not wait for it. After the
            // last permitted try the run is over and no new tag is due, hence the check on Running
            // below.
            run->OnReplyTimeout();
            if (run->Running()) {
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

TEST_F(Download, AReplyArrivingAfterItWasSentAgainIsTakenOnce)
{
    const std::vector<int16_t> list = Numbers(20, 4);
    DownloadChoice c = DayChoice(list, 20260101);
    // With only the extended box ticked no quotes request comes first, so the request being held
    // is the one for the first bars.
    c.day = false;
    c.exDay = true;
    ASSERT_EQ(peer.server.Command("hold").substr(0, 2), "ok");
    const size_t before = peer.RequestCount();
    ASSERT_EQ(run->Start(c, false), 1);
    ASSERT_TRUE(dltest::Spin([&] { return peer.RequestCount() > before; }));
    const uint16_t stale = run->LastTag();
    // Sends the request again under a new tag while the server still holds the first answer. After
    // the release both answers can arrive, and only the one with the new tag may move the run on.
    run->OnReplyTimeout();
    ASSERT_TRUE(dltest::Spin([&] { return peer.RequestCount() > before + 1; }));
    ASSERT_EQ(peer.server.Command("release").substr(0, 2), "ok");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(run->end(), CDataDownload::End::Finished);
    EXPECT_EQ(peer.Bodies(4040).size(), list.size() + 1);
    // A reply under the old tag is not taken.
    const std::string body(6, '\0');
    // Six zero bytes are the size of a reply header with no records. The run is already over, and
    // this must not start it up again.
    run->OnReply(stale, kDlRouteExDay, reinterpret_cast<const uint8_t*>(body.data()), 6);
    EXPECT_FALSE(run->Running());
}

TEST_F(Download, BrokenBarRepliesAreRefusedBeforeTheyReachAFile)
{
    const StockRecord* s = Stock(5);
    const std::string good = ServerDays(s, 20260101, peer.market.date);
    // The late date goes into the second record, at offset 32, so two records of 32 bytes are
    // needed.
    ASSERT_GE(good.size(), 64u);
    // Builds a reply body: the kind in two bytes, low byte first, then the announced number of
    // record bytes in four, then the records. The announced size is free to differ from what
    // follows.
    auto reply = [](uint16_t kind, uint32_t announced, const std::string& records) {
        std::string r(6, '\0');
        r[0] = static_cast<char>(kind);
        r[1] = static_cast<char>(kind >> 8);
        std::memcpy(&r[2], &announced, 4);
        return r + records;
    };
    std::string lateDate = good;
    // 20261216 + 1 is 20261217, a real date, but one day past the end of the chunk asked for.
    const int32_t after = peer.market.date + 1;
    std::memcpy(&lateDate[32], &after, 4);
    std::string badDate = good;
    const int32_t nonsense = 20261399;
    std::memcpy(&badDate[0], &nonsense, 4);
    struct Case {
        const char* what;
        std::string body;
    };
    // The torn record announces its true size, but that size is no multiple of 32. Both bad dates
    // sit in bodies of correct size, so only a look at the records can refuse them. 0xFFFFFFF0
    // would read as -16 in a signed 32-bit number. Kind 20 is the extended bar, where 4 was asked
    // for.
    const Case cases[] = {
        {"announces more than it carries", reply(4, static_cast<uint32_t>(good.size() + 32), good)},
        {"announces far more than it carries", reply(4, 0xFFFFFFF0u, good)},
        {"a torn record", reply(4, static_cast<uint32_t>(good.size() - 7), good.substr(0, good.size() - 7))},
        {"another kind", reply(20, static_cast<uint32_t>(good.size()), good)},
        {"a date after the chunk", reply(4, static_cast<uint32_t>(good.size()), lateDate)},
        {"a date that does not exist", reply(4, static_cast<uint32_t>(good.size()), badDate)},
        {"too short", std::string(3, '\0')},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const fs::path p = Native(GetDayFilePath(s));
        fs::create_directories(p.parent_path());
        {
            std::ofstream out(p, std::ios::binary | std::ios::trunc);
            out << "old bytes of 32 characters......";
        }
        int broken = 0;
        // Answers only function 4040, bytes C8 0F at the front, and leaves the quotes to the
        // market, so the run gets as far as the bars. It refers to k and broken, so it must be
        // removed once the loop is over.
        peer.intercept = [&](const std::string& q, std::string* out) {
            if (q.size() < 2 || (uint8_t(q[0]) | uint8_t(q[1]) << 8) != 4040)
                return false;
            ++broken;
            *out = k.body;
            return true;
        };
        ASSERT_EQ(run->Start(DayChoice({5}, 20260101), false), 1);
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(run->end(), CDataDownload::End::Failed);
        // Asked for again, then given up.
        EXPECT_EQ(broken, 1 + kDownloadResends);
        EXPECT_EQ(dltest::ReadFile(p), "old bytes of 32 characters......");
    }
    // The same security with a sound answer.
    peer.intercept = nullptr;
    ASSERT_EQ(run->Start(DayChoice({5}, 20260101), false), 1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(run->end(), CDataDownload::End::Finished);
}

TEST_F(Download, AFileThatCannotBeWrittenStopsTheRunWhenTheUserSaysSo)
{
    // The folder of Shenzhen day files cannot be made: a file holds its name.
    fs::create_directories(peer.folder.path() / "vipdoc" / "sz");
    {
        std::ofstream blocker(peer.folder.path() / "vipdoc" / "sz" / "lday");
        blocker << "x";
    }
    struct Case {
        int answer;
        CDataDownload::End end;
    };
    const Case cases[] = {{IDCANCEL, CDataDownload::End::Failed}, {IDOK, CDataDownload::End::Finished}};
    // Market 0 takes the lowest numbers, so this is a security of the next market, whose folder is
    // not blocked.
    const int16_t sh = static_cast<int16_t>(peer.store->Count(0) + 7);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer);
        fs::remove(Native(GetDayFilePath(Stock(sh))));
        peer.answer = k.answer;
        peer.messages.clear();
        // The two blocked files come before the Shanghai one. IDCANCEL at the first ends the run
        // after one message; IDOK passes over each blocked file and goes on, and the run still
        // counts as finished.
        ASSERT_EQ(run->Start(DayChoice({3, 4, sh}, 20260101), false), 1);
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(run->end(), k.end);
        EXPECT_FALSE(peer.messages.empty());
        if (k.end == CDataDownload::End::Failed) {
            EXPECT_EQ(view.statuses.back(), "下载失败.");
            EXPECT_EQ(peer.messages.size(), 1u);
            EXPECT_FALSE(fs::exists(Native(GetDayFilePath(Stock(sh)))));
        } else {
            // Each Shenzhen file asks; the Shanghai one is written.
            EXPECT_EQ(peer.messages.size(), 2u);
            EXPECT_EQ(dltest::ReadFile(Native(GetDayFilePath(Stock(sh)))), ServerDays(Stock(sh), 20260101, peer.market.date));
        }
    }
}

TEST_F(Download, ChoicesAreCheckedBeforeAnythingIsSent)
{
    const int32_t today = peer.market.date;
    struct Case {
        const char* what;
        std::function<void(DownloadChoice&)> change;
        const char* status;
    };
    // Each row spoils a choice that would otherwise be accepted. Items and lists are checked
    // together: in the third row the day list is still filled, but the ticked intraday item has
    // none.
    const Case cases[] = {
        {"nothing ticked", [](DownloadChoice& c) { c.day = false; }, "请选择下载项!"},
        {"no security anywhere", [](DownloadChoice& c) { c.lists[kListDay].clear(); }, "请添加下载的股票!"},
        {"ticked item without its list",
         [](DownloadChoice& c) {
             c.day = false;
             c.intraday = true;
         },
         "请选择下载项并添加下载股票!"},
        {"day range before 19901201", [](DownloadChoice& c) { c.dayStart = 19901130; }, "日期应在19901201和今天之间!"},
        {"day range after today", [today](DownloadChoice& c) { c.dayEnd = today + 1; }, "日期应在19901201和今天之间!"},
        {"day range reversed", [](DownloadChoice& c) { c.dayStart = 20261001, c.dayEnd = 20260901; }, "日期选取不合理!"},
        {"five-minute range older than a month",
         [](DownloadChoice& c) {
             c.min5 = true;
             c.lists[kListMin5] = {1};
             // The trading date is 20261216, so the earliest start is 20261116 and this is one day
             // too early.
             c.min5Start = 20261115;
             c.min5End = 20261210;
         },
         "日期应在最近一个月之内!"},
        {"five-minute range reversed",
         [](DownloadChoice& c) {
             c.min5 = true;
             c.lists[kListMin5] = {1};
             c.min5Start = 20261210;
             c.min5End = 20261201;
         },
         "日期选取不合理!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DownloadChoice c = DayChoice({1, 2}, 20260101);
        k.change(c);
        EXPECT_EQ(run->Start(c, false), 0);
        ASSERT_FALSE(view.statuses.empty());
        EXPECT_EQ(view.statuses.back(), k.status);
        EXPECT_FALSE(run->Running());
        EXPECT_FALSE(DownloadFlags().downloading);
    }
    EXPECT_EQ(peer.RequestCount(), 0u);
    // Offline nothing happens at all.
    TableState().online = false;
    view.statuses.clear();
    EXPECT_EQ(run->Start(DayChoice({1}, 20260101), false), 0);
    EXPECT_TRUE(view.statuses.empty());
}

TEST(DownloadRanges, FiveMinuteRangesReachBackOneMonth)
{
    struct Case {
        int32_t trading, start, end;
        bool ok;
    };
    // The same day one month back is itself allowed: with 20270115 as trading date, 20261215
    // passes and 20261214 does not. The last row is refused for its end, one day after the trading
    // date.
    const Case cases[] = {
        {20270115, 20261215, 20270115, true},   // January: December of the year before
        {20270115, 20261228, 20270110, true},
        {20270115, 20261214, 20270115, false},
        {20260331, 20260228, 20260331, true},   // no 31st of February: its last day
        {20260331, 20260227, 20260331, false},
        {20240331, 20240229, 20240331, true},
        {20261216, 20261116, 20261216, true},
        {20261216, 20261216, 20261217, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CDataDownload::CheckMin5Range(k.start, k.end, k.trading) == nullptr, k.ok)
            << k.trading << " " << k.start << "-" << k.end;
    EXPECT_EQ(CDataDownload::SameDayPreviousMonth(20270131), 20261231);
    EXPECT_EQ(CDataDownload::SameDayPreviousMonth(20260331), 20260228);
}

TEST_F(Download, LongRangesRunInChunksOfFourYears)
{
    DownloadChoice c = DayChoice({1, 2}, 20171218);
    ASSERT_EQ(run->Start(c, false), 1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(run->end(), CDataDownload::End::Finished);
    const auto bars = peer.Bodies(4040);
    ASSERT_EQ(bars.size(), 6u);
    auto range = [](const std::string& b) {
        uint32_t from, to;
        std::memcpy(&from, b.data() + 10, 4);
        std::memcpy(&to, b.data() + 14, 4);
        return std::make_pair(from, to);
    };
    // The four years from 20171218 run to 20211218, that day included. The next chunk starts the
    // day after, so no day is asked for twice or missed, and the last chunk is cut at the market's
    // date.
    const std::pair<uint32_t, uint32_t> chunks[] = {
        {20171218, 20211218}, {20211219, 20251219}, {20251220, 20261216}};
    // Both securities are asked for in one chunk before the next chunk begins: requests 0 and 1
    // carry the first, 2 and 3 the second, 4 and 5 the third.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(range(bars[i]), chunks[i / 2]) << i;
    bool shown = false;
    for (const std::string& t : view.statuses)
        shown = shown || t == "正在下载日线数据..[20211219-20251219] 1/2";
    EXPECT_TRUE(shown);
}

TEST_F(Download, BeforeHalfPastThreeTodaysBarsAreLeftForLater)
{
    struct Case {
        int minute;
        bool notCurrent;
        uint32_t end;
    };
    const int32_t today = peer.market.date; // a Wednesday
    // 15:30 is minute 930. At 929 the range still ends on the previous weekday, 20261215, and at
    // 930 it ends today. With notCurrent set, even 14:00 gives today.
    const Case cases[] = {
        {14 * 60, false, static_cast<uint32_t>(GetPrevWeekday(today))},
        {15 * 60 + 29, false, static_cast<uint32_t>(GetPrevWeekday(today))},
        {15 * 60 + 30, false, static_cast<uint32_t>(today)},
        {14 * 60, true, static_cast<uint32_t>(today)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.minute);
        view.minute = k.minute;
        TableState().notCurrent = k.notCurrent;
        const size_t before = peer.Bodies(4040).size();
        ASSERT_EQ(run->Start(DayChoice({1}, 20261101), false), 1);
        ASSERT_TRUE(RunToEnd());
        const auto bars = peer.Bodies(4040);
        ASSERT_EQ(bars.size(), before + 1);
        uint32_t to;
        std::memcpy(&to, bars.back().data() + 14, 4);
        EXPECT_EQ(to, k.end);
    }
}

TEST_F(Download, ExtendedAndFiveMinuteBarsFillTheirFiles)
{
    // Only the extended box: its step comes first and covers the range.
    DownloadChoice c = DayChoice({1, 2, 3}, 20260601);
    c.day = false;
    c.exDay = true;
    ASSERT_EQ(run->Start(c, false), 1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(run->end(), CDataDownload::End::Finished);
    EXPECT_TRUE(peer.Bodies(4029).empty());
    for (const std::string& b : peer.Bodies(4040))
        EXPECT_EQ(uint8_t(b[18]), 20);
    for (int16_t n : {1, 2, 3}) {
        const std::string file = dltest::ReadFile(Native(GetExdayFilePath(Stock(n))));
        EXPECT_EQ(file.size(), ServerDays(Stock(n), 20260601, peer.market.date).size());
        ASSERT_GE(file.size(), 32u);
        int32_t first;
        std::memcpy(&first, file.data(), 4);
        EXPECT_GE(first, 20260601);
    }

    DownloadChoice m;
    m.min5 = true;
    m.allSecurities = false;
    m.min5Start = 20261201;
    m.min5End = peer.market.date;
    m.lists[kListMin5] = {4, 5};
    ASSERT_EQ(run->Start(m, false), 1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(run->end(), CDataDownload::End::Finished);
    ASSERT_FALSE(view.tabs.empty());
    EXPECT_EQ(view.tabs.back(), kListMin5);
    for (int16_t n : {4, 5}) {
        // The weekdays from 1 to 16 December 2026 are twelve, and 12 * 48 * 32 gives 18432 bytes.
        const std::string file = dltest::ReadFile(Native(Get5MinFilePath(Stock(n))));
        // Twelve weekdays of 48 bars.
        EXPECT_EQ(file.size(), 12u * 48 * 32) << n;
    }

    // A server without the newer list protocol offers no five-minute bars.
    HqServer().flags = 0;
    // The choice is the one that just ran. Without the flag its only ticked item does not count,
    // so the answer is the same as for an empty choice.
    EXPECT_EQ(run->Start(m, false), 0);
    EXPECT_EQ(view.statuses.back(), "请选择下载项!");
}

TEST_F(Download, TodaysQuotesBecomeTodaysBarAfterTheClose)
{
    // The range is today alone. After the close its bar is made from the quotes, so no bar request
    // follows.
    DownloadChoice c = DayChoice({1, 2, 3}, peer.market.date);
    ASSERT_EQ(run->Start(c, false), 1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(run->end(), CDataDownload::End::Finished);
    EXPECT_TRUE(peer.Bodies(4040).empty());
    EXPECT_EQ(view.pumps, 3);
    EXPECT_FALSE(DownloadFlags().converting);
    for (int16_t n : {1, 2, 3}) {
        StockRecord* s = Stock(n);
        const std::string file = dltest::ReadFile(Native(GetDayFilePath(s)));
        ASSERT_EQ(file.size(), 32u) << n;
        DayFileRecord r;
        std::memcpy(&r, file.data(), 32);
        EXPECT_EQ(r.date, peer.market.date);
        QuoteSnapshot q{};
        peer.store->GetQuote(s, &q);
        const QuoteSnapshot server = peer.market.QuoteAt(*s, n);
        EXPECT_NEAR(q.last, server.last, 0.006);
        // Prices are stored in hundredths and rounded by adding 0.5: 10.2 becomes 1020. The bar
        // must match the stored quote exactly, while that quote may differ slightly from the
        // server's.
        EXPECT_EQ(r.close, static_cast<uint32_t>(q.last * 100 + 0.5f));
    }
    // A cancel inside the conversion stops it there.
    view.onPump = [&] { run->Cancel(); };
    view.pumps = 0;
    ASSERT_EQ(run->Start(c, false), 1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(run->end(), CDataDownload::End::Cancelled);
    EXPECT_EQ(view.pumps, 1);
    EXPECT_FALSE(DownloadFlags().converting);
}

TEST(DownloadTodayBar, TheStoredQuoteMakesTheBar)
{
    StockRecord share{};
    std::strcpy(share.code, "600123");
    share.market = 1;
    share.priceDecimals = 2;
    share.lotSize = 100;
    // Fund and index differ from the share in their code alone, so it is the code that decides
    // which rule TodayBarFromQuote applies.
    StockRecord fund = share;
    std::strcpy(fund.code, "519001");
    StockRecord index = share;
    std::strcpy(index.code, "999999");
    QuoteSnapshot base{};
    base.prevClose = 10.0f;
    base.open = 10.1f;
    base.high = 10.5f;
    base.low = 9.9f;
    base.last = 10.2f;
    base.volume = 1234;
    base.amount = 5.5e6f;
    base.bidVolume[0] = 400;
    base.askVolume[0] = 300;
    // The bits from 6 up hold the shares beyond whole lots: the share's volume becomes 1234 * 100
    // + 37 = 123437.
    base.flags = 37 << 6;
    struct Case {
        const char* what;
        const StockRecord* stock;
        std::function<void(QuoteSnapshot&)> change;
        bool written;
        uint32_t open, high, low, close, volume;
    };
    // Missing prices are filled from the others. The fund's open takes the previous close, 1000,
    // and its high and low then come out at 1020 and 1000. The share's broken open and low take
    // the close, 1020, while its sound high of 1050 stays. A quote without a last price, or with
    // neither trades nor an open, gives no bar.
    const Case cases[] = {
        {"a share in lots", &share, [](QuoteSnapshot&) {}, true, 1010, 1050, 990, 1020, 123400 + 37},
        {"no last price", &share, [](QuoteSnapshot& q) { q.last = 0; }, false, 0, 0, 0, 0, 0},
        {"not traded, no open", &share,
         [](QuoteSnapshot& q) {
             q.volume = 0;
             q.open = 0;
         },
         false, 0, 0, 0, 0, 0},
        {"a fund without open and low", &fund,
         [](QuoteSnapshot& q) {
             q.open = 0;
             q.low = 0;
             q.high = 0;
         },
         true, 1000, 1020, 1000, 1020, 123400 + 37},
        {"an index counts rising and falling", &index, [](QuoteSnapshot&) {}, true, 1010, 1050, 990, 1020, 1234},
        // A traded share whose reply carried a negative open and a low past
        // any price: such prices count as missing and take the close.
        {"a broken open and low", &share,
         [](QuoteSnapshot& q) {
             q.open = -5.0f;
             q.low = 1e12f;
         },
         true, 1020, 1050, 1020, 1020, 123400 + 37},
    };
    for (const Case& k : cases) {
        QuoteSnapshot q = base;
        k.change(q);
        DayFileRecord r{};
        ASSERT_EQ(CDataDownload::TodayBarFromQuote(k.stock, q, 20261216, &r), k.written) << k.what;
        if (!k.written)
            continue;
        EXPECT_EQ(r.date, 20261216) << k.what;
        EXPECT_EQ(r.open, k.open) << k.what;
        EXPECT_EQ(r.high, k.high) << k.what;
        EXPECT_EQ(r.low, k.low) << k.what;
        EXPECT_EQ(r.close, k.close) << k.what;
        EXPECT_EQ(r.volume, k.volume) << k.what;
        // For an index the first bid and ask volumes are taken as these counts, and its volume
        // stays at 1234, with neither lot size nor odd shares applied.
        if (k.stock == &index) {
            EXPECT_EQ(r.rising, 400);
            EXPECT_EQ(r.falling, 300);
        }
    }
}

TEST_F(Download, MinuteTrendsGoToTheIntradayCache)
{
    DownloadChoice c;
    c.intraday = true;
    c.allSecurities = false;
    c.lists[kListIntraday] = {6, 7};
    ASSERT_EQ(run->Start(c, false), 1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(run->end(), CDataDownload::End::Finished);
    // Either function may serve the request, so both are counted: one request for each of the two
    // securities.
    EXPECT_EQ(peer.Bodies(1309).size() + peer.Bodies(1326).size(), 2u);
    for (int16_t n : {6, 7}) {
        std::vector<MinutePoint> points(kMinutePoints);
        EXPECT_EQ(ReadMinuteDataCache(Stock(n), points.data(), 0, nullptr), 1) << n;
        // The plus makes a copy of the price, so the macro does not bind a reference to the field
        // itself.
        EXPECT_GT(+points[0].price, 0.0f) << n;
    }
}

TEST(DownloadFiles, OnlyPlainCodesBecomeTextFileNames)
{
    struct Case {
        const char* code;
        int market;
        bool named;
    };
    // "a/b/cd" and "60 000" have six characters like a good code, so a check of the length alone
    // would let them through. "000001" appears twice and fails only under market 5.
    const Case cases[] = {
        {"000001", 0, true}, {"600000", 1, true}, {"..\\ab", 0, false}, {"a/b/cd", 1, false},
        {"12345", 0, false}, {"000001", 5, false}, {"60 000", 1, false},
    };
    for (const Case& k : cases) {
        StockRecord r{};
        std::strncpy(r.code, k.code, 8);
        r.market = static_cast<uint8_t>(k.market);
        EXPECT_EQ(CDataDownload::InfoTextPath(&r).empty(), !k.named) << k.code;
    }
    StockRecord sz{};
    std::strcpy(sz.code, "000002");
    // The zeroed record has market 0, hence RemoteSZ in the path. The folder is global and this
    // test has no fixture to reset it, so it is cleared again below.
    AppGlobals().programFolder = "C:\\prog\\";
    EXPECT_EQ(CDataDownload::InfoTextPath(&sz), "C:\\prog\\RemoteSZ\\000002.Txt");
    AppGlobals().programFolder.clear();
}

} // namespace
