// Bar loading of the K-line unit: local day files with today's bar, marks of
// capital changes, overlays aligned by date, rights, and the quote server's
// K-line pages over real TCP with paging back through a finite history.

#include "tests/support/SpinLink.h"
#include "tests/support/QuoteLink.h"
#include "tests/terminal/charts/kline/KLineFixture.h"

#include "tests/peers/quote_server/QuoteServer.h"

#include "shared/proxy/ProxySettings.h"
#include "terminal/market/bars/RightsAdjust.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/wnd/Wnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <functional>

#include <unistd.h>

namespace {

using klinetest::Change;
using klinetest::KLineFixture;

// Offline side of the tests: the history comes from day files that WriteHistory or the test itself
// puts on disk. With no server to wait for, LoadBars finishes within the call, and the tests
// inspect the bars as soon as it returns 1.
class LocalLoad : public KLineFixture {
protected:
    void SetUp() override
    {
        KLineFixture::SetUp();
        TableState().online = false;
    }
    static int Marked(const FxtEntry* e, int n, std::vector<int>* at = nullptr)
    {
        int count = 0;
        for (int i = 0; i < n; ++i) {
            const float v = e->lines[0][i];
            EXPECT_TRUE(v == 0.0f || v == 1.0f) << i;
            if (v == 1.0f) {
                ++count;
                if (at)
                    at->push_back(i);
            }
        }
        return count;
    }
    // Searches pane 0 alone and compares names exactly; the first match wins and null means the
    // pane has no such entry.
    const FxtEntry* EntryNamed(const CFxtUnit& u, const char* name) const
    {
        for (int k = 0; k < u.geo.panes[0].entryCount; ++k)
            if (std::strcmp(u.geo.panes[0].entries[k]->name, name) == 0)
                return u.geo.panes[0].entries[k];
        return nullptr;
    }
};

TEST_F(LocalLoad, OfflineDayChartReadsTheDayFileAndAddsTodaysBar)
{
    WriteHistory(300);
    const int16_t number = Share();
    StockRecord* s = store->GetStock(number);
    // The quote becomes a bar dated with this trading day, so the date, the notCurrent flag and
    // the quote must all be in place before LoadBars runs.
    TableState().tradingDate = 20261217;
    TableState().notCurrent = false;
    QuoteSnapshot q{};
    q.prevClose = 10;
    q.open = 10.1f;
    q.high = 10.6f;
    q.low = 9.9f;
    q.last = 10.4f;
    q.volume = 1234;
    q.amount = 5.5e6f;
    store->SetQuote(s->market, s->position, q);
    auto u = Make(US_FXT_BIG, 800, 600, number);
    ASSERT_EQ(u->LoadBars(0), 1);
    const auto& days = DaysOf(number);
    // One bar more than the file holds: the extra one is built from the live quote and goes last.
    ASSERT_EQ(u->data.barCount, static_cast<int>(days.size()) + 1);
    // The file stores prices as integers; this per-share unit turns them into the prices the bars
    // carry.
    const float unit = GetDayPriceUnit(s);
    for (size_t i = 0; i < days.size(); i += 37) {
        EXPECT_EQ(u->Bar(int(i)).date, days[i].date);
        EXPECT_NEAR(u->Bar(int(i)).close, days[i].close * unit, 1e-4);
    }
    EXPECT_EQ(u->Bar(u->data.barCount - 1).date, 20261217);
    EXPECT_FLOAT_EQ(u->Bar(u->data.barCount - 1).close, 10.4f);
    EXPECT_EQ(u->data.barsLoaded, 1);
    EXPECT_EQ(u->geo.lastVisible, u->data.barCount - 1);
    EXPECT_EQ(u->data.sourceBars[size_t(u->data.barCount - 1)].date, 20261217);
    // The engine's copy holds every bar.
    EXPECT_EQ(u->data.calcData[size_t(u->data.barCount - 1)].day, 17);
    // Offline loading must not send anything to a server.
    EXPECT_EQ(u->data.requests, 0);
}

TEST_F(LocalLoad, EmptyOneBarAndTrailingZeroHistories)
{
    WriteHistory(50);
    const int16_t number = Share();
    StockRecord* s = store->GetStock(number);
    const std::string path = GetDayFilePath(s);
    struct Case {
        int records, zeros, want;
    };
    // The cases are real records, zero records after them, and bars expected. {5, 2, 5} writes
    // seven records and must give five bars; {0, 3, 0} has nothing but zero records and must load
    // as an empty chart, not as a failure.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{5, 2, 5}, Case{0, 3, 0}}) {
        std::vector<DayFileRecord> recs(DaysOf(number).begin(), DaysOf(number).begin() + c.records);
        for (int z = 0; z < c.zeros; ++z) {
            DayFileRecord r{};
            // The date alone is set, later than the real days; prices and volume stay zero, which
            // is what makes the loader drop the record.
            r.date = 20270101 + z;
            recs.push_back(r);
        }
        ASSERT_TRUE(plat::WriteFileAtomic(path, recs.data(), recs.size() * sizeof(DayFileRecord)));
        auto u = Make(US_FXT_BIG, 800, 600, number);
        ASSERT_EQ(u->LoadBars(0), 1);
        EXPECT_EQ(u->data.barCount, c.want) << c.records << "+" << c.zeros;
        // Zero records dropped from a local file are not counted here. The counter matters for
        // server paging, where it shifts the start of the next request.
        EXPECT_EQ(u->data.trimmedEmptyBars, 0);
        u->LayoutPanes();
        EXPECT_EQ(u->LayoutBars(1, 0), 1);
        EXPECT_EQ(u->geo.visibleCount, c.want);
        // The lookup need not hit a bar exactly. The records are the first of the 50-day list, so
        // one bar and five bars end on different days, yet both cases expect the last bar for the
        // same date: 0 and 4. With no bars the answer is -1.
        EXPECT_EQ(u->FindBarByDate(20261216), c.want ? c.want - 1 : -1);
    }
    // No file at all.
    DeleteFileA(path.c_str());
    auto u = Make(US_FXT_BIG, 800, 600, number);
    // A missing file counts as a successful load of zero bars, so the return value alone does not
    // tell that there is data.
    EXPECT_EQ(u->LoadBars(0), 1);
    EXPECT_EQ(u->data.barCount, 0);
}

TEST_F(LocalLoad, AHistoryLongerThanTheCountsHoldKeepsTheNewestBars)
{
    // This short history sets up the share and its record; the long file written below replaces it
    // on disk.
    WriteHistory(10);
    const int16_t number = Share();
    StockRecord* s = store->GetStock(number);
    // 31,000 days from 1900 on: more than the 16-bit counts of the unit and
    // of the engine's input hold.
    std::vector<DayFileRecord> recs(31000);
    // Dates are made by stepping a day number, which keeps each one a valid calendar date across
    // month ends and leap years.
    int64_t day = HistoryDayNumber(19000101);
    for (size_t i = 0; i < recs.size(); ++i, ++day) {
        recs[i].date = HistoryDateFromDay(day);
        recs[i].open = recs[i].close = recs[i].high = recs[i].low = 1000 + uint32_t(i % 50);
        recs[i].volume = 100;
    }
    ASSERT_TRUE(plat::WriteFileAtomic(GetDayFilePath(s), recs.data(), recs.size() * sizeof(DayFileRecord)));
    auto u = Make(US_FXT_BIG, 800, 600, number);
    ASSERT_EQ(u->LoadBars(0), 1);
    ASSERT_EQ(u->data.barCount, kFxtMaxBars);
    // The oldest records are the ones cut. Bar 0 is record 1000 and the last bar is record 30999,
    // so 30,000 bars remain out of 31,000.
    EXPECT_EQ(u->Bar(0).date, recs[1000].date);
    EXPECT_EQ(u->Bar(kFxtMaxBars - 1).date, recs.back().date);
    EXPECT_EQ(u->data.calcData[size_t(kFxtMaxBars - 1)].day, recs.back().date % 100);
    // More slots than there are bars: the visible count must stop at the bar count and not follow
    // the request.
    u->geo.wantedSlots = 40000;
    u->LayoutPanes();
    EXPECT_EQ(u->LayoutBars(1, 0), 1);
    EXPECT_EQ(u->geo.visibleCount, kFxtMaxBars);
    // Zooming out offline: the whole history is shown already.
    u->geo.wantedSlots = u->data.barCount + 3;
    EXPECT_EQ(u->ZoomOut(), 0);
}

TEST_F(LocalLoad, CapitalChangeMarksFallOnTheNextTradingDay)
{
    // Change needs the stock record, so the history is written once to get the share and a second
    // time with the changes attached.
    WriteHistory(40);
    const int16_t number = Share();
    const StockRecord* s = store->GetStock(number);
    // 2026-12-13 is a Sunday, 2026-12-08 a Tuesday.
    const std::vector<CapitalChangeRecord> changes = {
        Change(s, 0, 1),         Change(s, 20261202, 2), Change(s, 20261208, 1), Change(s, 20261208, 11),
        Change(s, 20261208, 1),  Change(s, 20261213, 1), Change(s, 20270105, 1),
    };
    WriteHistory(40, &changes);
    auto u = Make(US_FXT_BIG, 800, 600, number);
    ASSERT_EQ(u->LoadBars(0), 1);
    // Neither the share-structure change nor the record dated 0 count.
    EXPECT_EQ(u->data.capChangeCount, 5);
    const FxtEntry* gbbq = EntryNamed(*u, "GBBQ");
    ASSERT_NE(gbbq, nullptr);
    std::vector<int> at;
    // Five counted changes give two marks. The three of 20261208 share one bar, the Sunday one
    // moves to Monday, and the one of 20270105 lies after the last bar, so it is counted but marks
    // nothing.
    ASSERT_EQ(Marked(gbbq, u->data.barCount, &at), 2);
    EXPECT_EQ(u->Bar(at[0]).date, 20261208);
    EXPECT_EQ(u->Bar(at[1]).date, 20261214); // Monday after the Sunday
    const int record = static_cast<int>(gbbq->lines[1][at[1]]);
    EXPECT_EQ(u->data.capChangeRecords[size_t(record)].date, 20261213);
    EXPECT_EQ(Marked(EntryNamed(*u, "FC"), u->data.barCount), 0);
    EXPECT_EQ(Marked(EntryNamed(*u, "GGBW"), u->data.barCount), 0);
}

// Forward adjustment lowers the bars before the change and leaves those from the change date on as
// they were. The unadjusted prices stay in sourceBars, index for index with the shown bars, so
// both can be compared directly.
TEST_F(LocalLoad, ForwardRightsAdjustTheBarsAndKeepTheSource)
{
    WriteHistory(60);
    const int16_t number = Share();
    const StockRecord* s = store->GetStock(number);
    const std::vector<CapitalChangeRecord> changes = {Change(s, 20261208, 1, 5.0f)};
    WriteHistory(60, &changes);
    // The mode is global and is read while loading, so it has to be set before LoadBars.
    ChartGlobals().rightsMode = 1;
    auto u = Make(US_FXT_BIG, 800, 600, number);
    ASSERT_EQ(u->LoadBars(0), 1);
    const int at = u->FindBarByDate(20261208);
    ASSERT_GT(at, 2);
    EXPECT_LT(u->Bar(at - 1).close, u->data.sourceBars[size_t(at - 1)].close);
    EXPECT_FLOAT_EQ(u->Bar(at).close, u->data.sourceBars[size_t(at)].close);
    // The same bars adjusted by the core's own adjustment.
    std::vector<KLineBar> want(u->data.sourceBars.begin(), u->data.sourceBars.begin() + u->data.barCount);
    // Works on a copy of the unadjusted bars. Starting from the shown bars would apply the change
    // twice.
    ApplyRightsAdjust(s, want.data(), 0, u->data.barCount - 1, u->data.barCount, 1, 4);
    for (int i = 0; i < u->data.barCount; ++i)
        ASSERT_FLOAT_EQ(u->Bar(i).close, want[size_t(i)].close) << i;
}

TEST_F(LocalLoad, AnOverlayMissingTwoDaysHasTwoEmptyBars)
{
    WriteHistory(80);
    const int16_t own = Share(0), other = Share(1);
    StockRecord* o = store->GetStock(other);
    std::vector<DayFileRecord> recs = DaysOf(other);
    // The dates are noted before erasing, since the indices no longer point at these days
    // afterwards.
    const int32_t gone[2] = {recs[50].date, recs[61].date};
    // The higher index goes first; erasing 50 first would move the record meant by 61 down to 60.
    recs.erase(recs.begin() + 61);
    recs.erase(recs.begin() + 50);
    ASSERT_TRUE(plat::WriteFileAtomic(GetDayFilePath(o), recs.data(), recs.size() * sizeof(DayFileRecord)));
    auto u = Make(US_FXT_BIG, 800, 600, own);
    // The mode is on just while the other share's entry is added and goes back to 0 before the
    // unit's own entry, so that one is not added as an overlay.
    u->overlapMode = 1;
    FxtEntry* overlay = u->AddEntry(FXK_KLINE, -1, other);
    u->overlapMode = 0;
    u->geo.panes[0].entries[u->geo.panes[0].entryCount++] = overlay;
    FxtEntry* self = u->AddEntry(FXK_KLINE, -1, own);
    ASSERT_EQ(self, u->data.entryList); // the unit's own security is the head
    ASSERT_EQ(u->LoadBars(0), 1);
    std::vector<int32_t> empty;
    for (int i = 0; i < u->data.barCount; ++i) {
        // The overlay's bars run parallel to the unit's: index i means the same date in both. A
        // day the overlay lacks therefore needs a placeholder, or all its later bars would slide
        // against the dates.
        if (IsEmptyBar(overlay->bars[i]))
            empty.push_back(u->Bar(i).date);
        else
            EXPECT_EQ(overlay->bars[i].date, u->Bar(i).date);
    }
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0], gone[0]);
    EXPECT_EQ(empty[1], gone[1]);
    // Empty bars take no part in the ranges.
    u->geo.wantedSlots = 90;
    u->LayoutBars(1, 0);
    EXPECT_TRUE(overlay->HasRange());
    EXPECT_GT(overlay->minValue, 0);

    // Destroyed with its overlay shown: the next unit gets it back.
    u->overlapCount = 1;
    u->geo.axisMode = 3;
    u.reset();
    const OverlayMemory& kept = KLineOverlayMemory();
    ASSERT_EQ(kept.rememberedCount, 1);
    EXPECT_TRUE(kept.rememberedList[0].Is(o));
    EXPECT_EQ(kept.rememberedAxisMode, 3);
    // The memory outlives the test, so it is emptied here; otherwise the next unit created would
    // start with this overlay.
    KLineOverlayMemory() = OverlayMemory{};
}

TEST_F(LocalLoad, LocalDataReadsDayBasedPeriodsOnlineToo)
{
    struct Case {
        int localData, period, want;
    };
    auto u = Make();
    // With the setting on, periods 4, 5 and 11 use local day data while 0 and 7 do not. The last
    // case turns the setting off, and then even period 4 does not.
    for (const Case& c : {Case{1, 4, 1}, Case{1, 5, 1}, Case{1, 11, 1}, Case{1, 0, 0}, Case{1, 7, 0}, Case{0, 4, 0}}) {
        UserSettings().LocalData = c.localData;
        u->SetPeriod(c.period);
        EXPECT_EQ(u->UsesLocalDayData(), c.want) << c.localData << " " << c.period;
    }
}

// The main frame's part: replies reach the unit that asked.
class ReplyFrame : public plat::Wnd {
public:
    // Handles two messages and leaves the rest to the base window. A connect result is stored for
    // whoever waits on it. A reply is counted and then handed to onReply with the low byte of its
    // routing, the number by which a unit recognises its own request.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kMsgHqConnectResult) {
            connectResult = static_cast<int>(wParam);
            connected = true;
            return 0;
        }
        if (message != kMsgHqReply || wParam > 1 || !link)
            return plat::Wnd::OnMessage(message, wParam, lParam);
        const HqReplyHeader h = ReadHqReplyHeader(link->headerArea());
        // Counting and the callback happen within one message, so a test that waits for the count
        // to rise finds the reply already processed by its unit.
        ++replies;
        if (onReply)
            onReply(h.routing & 0xFF);
        return 0;
    }
    // Not owned: the fixture's unique_ptr holds the link. While this is null, replies go to the
    // base window.
    CHqLink* link = nullptr;
    bool connected = false;
    int connectResult = -1;
    int replies = 0;
    std::function<void(int sub)> onReply;
};

// Runs a quote server inside the test process and talks to it through a real link. A unit's
// LoadBars sends a request, the server answers from market, the link posts the reply to frame, and
// frame.onReply passes it to the unit. market also records the requests, which lets tests check
// what was asked as well as what arrived.
class ServerLoad : public KLineFixture {
protected:
    void SetUp() override
    {
        KLineFixture::SetUp();
        TheProxySettings() = ProxySettings{};
        server.market = [this](const std::string& q, std::string* reply) { return market.Answer(q, reply); };
        // Port 0 lets the system choose a free port; the link then connects to whatever
        // server.port() reports.
        ASSERT_TRUE(server.Start(0));
        ASSERT_TRUE(qortest::ConnectQuoteLink(frame, frame.link, server.port(), link, sender, proto));
        savedFlags = HqServer().flags;
    }
    void TearDown() override
    {
        // The flags are global and one test switches a bit on, so the saved value goes back for
        // the tests after it.
        HqServer().flags = savedFlags;
        // The callback holds a raw pointer to a unit that was local to the test body and is gone
        // by now. It must be cleared before disconnecting, which could still deliver a message.
        frame.onReply = nullptr;
        qortest::DisconnectQuoteLink(link.get());
        server.Stop();
        // proto is a member of this fixture, so the global pointer must not outlive it.
        SetHqProtocol(nullptr);
        KLineFixture::TearDown();
    }
    bool Spin(const std::function<bool()>& until) { return qortest::SpinLink(until, link.get()); }
    // A unit of a share with a history of the given length on the server;
    // replies go to it.
    std::unique_ptr<CFxtUnit> Served(int history, int period = 4)
    {
        const StockRecord* s = store->GetStock(Number());
        market.klineHistory[std::string(s->code, 6)] = history;
        auto u = Make(US_FXT_BIG, 800, 600, Number());
        u->SetPeriod(period);
        CFxtUnit* raw = u.get();
        frame.onReply = [raw](int sub) { raw->ProcessMsg(UM_REPLY, static_cast<uint32_t>(sub), 0); };
        return u;
    }
    // Picks the first share from position 5 on that is not an index, or -1. The result is the same
    // on each call while the store is unchanged, so tests can call it again to reach the share
    // that Served used.
    int16_t Number() const
    {
        for (int16_t n = 5; n < store->Count(0); ++n)
            if (!IsIndexStock(store->GetStock(n)))
                return n;
        return -1;
    }
    // Asks and waits for the reply; false when none came.
    bool LoadAndWait(CFxtUnit& u)
    {
        // The count is taken before the request goes out, so a quick reply cannot be missed. The
        // result is also false when LoadBars sent nothing, for example because the bars were
        // already complete.
        const int before = frame.replies;
        if (u.LoadBars(0) != 1 || !u.data.awaitingBars)
            return false;
        return Spin([&] { return frame.replies > before; });
    }
    // The start and count of the server's last K-line request.
    std::pair<int, int> LastAsk() const
    {
        for (auto it = market.requests.rbegin(); it != market.requests.rend(); ++it) {
            const std::string& q = *it;
            const int f = uint8_t(q[0]) | uint8_t(q[1]) << 8;
            if (f == 1324 || f == 1325)
                return {uint8_t(q[14]) | uint8_t(q[15]) << 8, uint8_t(q[16]) | uint8_t(q[17]) << 8};
        }
        return {-1, -1};
    }
    // Counts K-line requests of both function codes; comparing two calls shows whether a step
    // asked the server at all.
    int Asks() const
    {
        int n = 0;
        for (const std::string& q : market.requests) {
            const int f = uint8_t(q[0]) | uint8_t(q[1]) << 8;
            n += f == 1324 || f == 1325;
        }
        return n;
    }

    quotesrv::QuoteServer server;
    ReplyFrame frame;
    std::unique_ptr<CHqLink> link;
    CHqLinkSender<CHqLink> sender{nullptr};
    CHqProtocol proto;
    uint8_t savedFlags = 0;
};

// Requests count back from the newest bar: (0, 280) brings the latest 280 days and (280, 280) the
// ones before them. The second page holds just 400 - 280 = 120 bars, and a page shorter than asked
// tells the unit that the history is complete.
TEST_F(ServerLoad, PagingBackThroughAFourHundredDayHistory)
{
    auto u = Served(400);
    ASSERT_TRUE(LoadAndWait(*u));
    EXPECT_EQ(LastAsk(), std::make_pair(0, 280));
    ASSERT_EQ(u->data.barCount, 280);
    EXPECT_EQ(u->data.allBarsLoaded, 0);
    EXPECT_EQ(u->data.awaitingBars, 0);
    const auto all = market.PeriodBars(*u->stock, 4, 1, 400);
    // The newest bar of a first load follows the security's live quote.
    for (int i = 0; i < 280; ++i) {
        // The full list runs oldest first, so the first page starts at index 400 - 280 = 120.
        ASSERT_EQ(u->Bar(i).date, all[size_t(120 + i)].date) << i;
        if (i < 279) {
            ASSERT_NEAR(u->Bar(i).close, all[size_t(120 + i)].close, 0.0015) << i;
        }
    }
    EXPECT_FLOAT_EQ(u->Bar(279).close, u->quote.last);
    const std::vector<KLineBar> shown(u->bars(), u->bars() + 280);

    ASSERT_TRUE(LoadAndWait(*u));
    EXPECT_EQ(LastAsk(), std::make_pair(280, 280));
    ASSERT_EQ(u->data.barCount, 400);
    EXPECT_EQ(u->data.allBarsLoaded, 1);
    // Older bars are put in front: the 280 already shown move up by 120 places and must stay the
    // same byte for byte, including the close taken from the live quote.
    EXPECT_EQ(std::memcmp(u->bars() + 120, shown.data(), sizeof(KLineBar) * 280), 0);
    EXPECT_EQ(u->Bar(0).date, all[0].date);
    EXPECT_EQ(u->geo.lastVisible, 399);
    for (int i = 0; i < 400; i += 50)
        EXPECT_EQ(std::memcmp(&u->data.sourceBars[size_t(i)], &u->Bar(i), sizeof(KLineBar)), 0) << i;

    // No older history: nothing more is asked.
    const int asks = Asks();
    // Returning 0 means no load was started, so nobody waits for a reply that will not come.
    EXPECT_EQ(u->LoadBars(0), 0);
    EXPECT_EQ(u->data.awaitingBars, 0);
    EXPECT_EQ(Asks(), asks);
}

TEST_F(ServerLoad, EveryPeriodComesFromTheServersSeries)
{
    HqServer().flags |= 0x08; // quarters and years are asked for
    for (int period = 0; period < 12; ++period) {
        // Quarters and years have a short history: one page.
        const int history = period == 10 || period == 11 ? 20 : 300;
        auto u = Served(history, period);
        ASSERT_TRUE(LoadAndWait(*u)) << period;
        const auto all = market.PeriodBars(*u->stock, period, u->PeriodMultiple(), history);
        // Long periods have fewer bars than asked (some 23 years of days).
        const int have = static_cast<int>(all.size());
        // One page at most. A server list of 300 gives 280 bars, with bar 0 at index 300 - 280 =
        // 20; a shorter list arrives whole and sets allBarsLoaded.
        const int want = std::min(have, 280);
        ASSERT_EQ(u->data.barCount, want) << period;
        EXPECT_EQ(u->data.allBarsLoaded, have < 280 ? 1 : 0);
        for (int i = 0; i < want; i += 7) {
            ASSERT_EQ(u->Bar(i).date, all[size_t(have - want + i)].date) << period << " " << i;
            // Today's quote closes the period bar that holds today.
            if (i == want - 1 && IsDayBasedPeriod(period) && period != 4)
                continue;
            ASSERT_NEAR(u->Bar(i).close, all[size_t(have - want + i)].close, 0.0015) << period << " " << i;
        }
        EXPECT_EQ(u->data.elapsedBars, IsDayBasedPeriod(period) ? 0 : u->data.elapsedBars);
    }
}

// 100 bars for 280 asked complete the history at once, so the second LoadBars sends nothing.
TEST_F(ServerLoad, AShortHistoryEndsWithTheFirstReply)
{
    auto u = Served(100);
    ASSERT_TRUE(LoadAndWait(*u));
    EXPECT_EQ(u->data.barCount, 100);
    EXPECT_EQ(u->data.allBarsLoaded, 1);
    const int asks = Asks();
    EXPECT_EQ(u->LoadBars(0), 0);
    EXPECT_EQ(Asks(), asks);
    // Loading again starts over; the day bars now come from the download
    // cache the reply filled, without asking.
    u->ProcessMsg(UM_RESET, 0, 0);
    // The same 100 bars are there right after the reset, with no reply pending and the request
    // count unchanged.
    EXPECT_EQ(u->data.barCount, 100);
    EXPECT_EQ(u->data.awaitingBars, 0);
    EXPECT_EQ(u->geo.wantedSlots, 103);
    EXPECT_EQ(Asks(), asks);
}

// The server's page has 280 records of which the last two are zero, so 278 bars stay and 2 are
// noted as trimmed. The next start must be 278 + 2 = 280; starting at 278 would fetch two days
// again that the unit already has.
TEST_F(ServerLoad, TrailingZeroBarsAreDroppedAndShiftTheNextStart)
{
    market.klineFault = "trailing-zero";
    auto u = Served(1000);
    ASSERT_TRUE(LoadAndWait(*u));
    EXPECT_EQ(u->data.barCount, 278);
    EXPECT_EQ(u->data.trimmedEmptyBars, 2);
    market.klineFault.clear();
    ASSERT_TRUE(LoadAndWait(*u));
    EXPECT_EQ(LastAsk(), std::make_pair(280, 280));
    EXPECT_EQ(u->data.barCount, 558);
    // Strictly rising dates show that the two pages join without a repeated or misplaced day.
    for (int i = 1; i < u->data.barCount; ++i)
        ASSERT_GT(u->Bar(i).date, u->Bar(i - 1).date) << i;
}

TEST_F(ServerLoad, RepliesOfNoBarsMoreBarsOrNoRequest)
{
    {
        market.klineFault = "empty";
        auto u = Served(500);
        ASSERT_TRUE(LoadAndWait(*u));
        EXPECT_EQ(u->data.barCount, 0);
        // An empty reply ends the history too; otherwise the unit would keep asking for the same
        // page.
        EXPECT_EQ(u->data.allBarsLoaded, 1);
        u->LayoutPanes();
        EXPECT_EQ(u->LayoutBars(1, 0), 1);
    }
    {
        market.klineFault = "more";
        auto u = Served(500);
        ASSERT_TRUE(LoadAndWait(*u));
        // Bars beyond the 280 asked for are cut. The page still counts as full, so older history
        // remains open.
        EXPECT_EQ(u->data.barCount, 280);
        EXPECT_EQ(u->data.allBarsLoaded, 0);
        // The same reply again, and a reply nobody asked for: dropped.
        const std::vector<KLineBar> before(u->bars(), u->bars() + u->data.barCount);
        // No request is pending after the first reply, so neither number may change the bars.
        u->ProcessMsg(UM_REPLY, 100, 0);
        u->ProcessMsg(UM_REPLY, 101, 0);
        EXPECT_EQ(u->data.barCount, 280);
        EXPECT_EQ(std::memcmp(u->bars(), before.data(), sizeof(KLineBar) * before.size()), 0);
    }
    market.klineFault.clear();
}

TEST_F(ServerLoad, ServedCapitalChangesMarkTheServedBars)
{
    const StockRecord* s = store->GetStock(Number());
    const StockRecord* other = store->GetStock(Number() + 1);
    // 2026-12-13 is a Sunday; three records on the Tuesday before; a
    // share-structure change; another security's record.
    market.capitalChanges = {Change(s, 20261213, 1),  Change(s, 20261208, 1), Change(s, 20261208, 11),
                             Change(s, 20261208, 1),  Change(s, 20261202, 2), Change(other, 20261209, 1)};
    // The capital-change batch as the login sends it.
    std::string body;
    // The body is built by hand: the 16-bit code 15, the 16-bit number of securities, here 1, then
    // a market byte and a six-character code, low bytes first.
    body += char(15);
    body += char(0);
    body += char(1);
    body += char(0);
    body += char(s->market);
    body.append(s->code, 6);
    const int before = frame.replies;
    ASSERT_EQ(link->Send(QuoteRequest{}, body.data(), static_cast<int16_t>(body.size())), 0);
    // No unit exists yet and onReply is empty, so the frame merely counts this reply; the test
    // reads it from the link's buffers itself.
    ASSERT_TRUE(Spin([&] { return frame.replies > before; }));
    const HqReplyHeader h = ReadHqReplyHeader(link->headerArea());
    int securities = 0;
    ASSERT_EQ(proto.MergeCapitalChanges(link->bodyArea(), h.bodyLength, &securities), 1);
    EXPECT_EQ(securities, 1);
    GetBaseInfoStore(store.get())->ClearCapitalChanges();

    auto u = Served(400);
    ASSERT_TRUE(LoadAndWait(*u));
    // Six records are on the server. The one of type 2 and the other security's do not count,
    // which leaves 4.
    EXPECT_EQ(u->data.capChangeCount, 4);
    // The marks entry is reached by its position in the pane, and the name check guards against a
    // changed order.
    const FxtEntry* gbbq = u->geo.panes[0].entries[2];
    ASSERT_STREQ(gbbq->name, "GBBQ");
    std::vector<int32_t> marked;
    for (int i = 0; i < u->data.barCount; ++i)
        if (gbbq->lines[0][i] == 1.0f)
            marked.push_back(u->Bar(i).date);
    EXPECT_EQ(marked, (std::vector<int32_t>{20261208, 20261214}));
}

// Feeds the unit's own bars to the engine a second time and compares the unit's VOL lines with
// that result, so conversion, input and calculation inside the unit are checked as one chain.
TEST_F(ServerLoad, IndicatorsOfServedBarsEqualTheEngines)
{
    auto u = Served(600);
    ASSERT_TRUE(LoadAndWait(*u));
    ASSERT_EQ(u->data.barCount, 280);
    CalcInterface* engine = GetCalcEngine();
    std::vector<float*> own(16, nullptr);
    // These buffers come from the engine's allocator and must go back through Freefloat, not
    // delete or free.
    for (float*& l : own)
        l = engine->Allocfloat(u->data.barCount);
    std::vector<CalcBarRecord> data(size_t(u->data.barCount));
    ConvertDataForPlugin(u->stock->code, u->market, 4, u->bars(), data.data(), u->data.barCount, 0);
    // The engine keeps this input for the Calc call that follows, so the order of the two matters.
    engine->InputData(u->stock->code, u->market, 4, data.data(), u->data.barCount, 0, 0);
    ASSERT_EQ(engine->Calc(0, FormulaNo("VOL"), own.data()), 0);
    const FxtEntry* vol = u->geo.panes[1].entries[0];
    ASSERT_STREQ(vol->name, "VOL");
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < u->data.barCount; ++i)
            ASSERT_EQ(std::memcmp(&vol->lines[k][i], &own[size_t(k)][i], 4), 0) << k << " " << i;
    for (float* l : own)
        engine->Freefloat(l);
}

} // namespace
