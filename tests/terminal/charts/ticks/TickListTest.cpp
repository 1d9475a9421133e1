// The trade lists' paging, locating, cutting and live rules, on the core
// and on the units over the test quote server.

#include "tests/terminal/charts/ticks/TicksTestSupport.h"
#include "tests/terminal/charts/UnitFakes.h"
#include "tests/support/TestViewHost.h"

#include "tests/peers/quote_server/ExtMarketServer.h"
#include "tests/support/SpinLink.h"

#include "terminal/charts/views/ChartShell.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/HqLink.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/market/RequestTag.h"
#include "terminal/link/HqProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tickstest {
namespace {

// Builds ticks that differ only in their time, given in minutes of the day, so 570 is 9:30. The
// price is one fixed value and the other fields stay zero.
std::vector<TickRecord> Times(std::initializer_list<int> times)
{
    std::vector<TickRecord> out;
    for (int t : times) {
        TickRecord r{};
        r.time = static_cast<uint16_t>(t);
        r.price = 10000;
        out.push_back(r);
    }
    return out;
}

// Runs one list operation per table row on five ticks and compares the returned step, the bottom
// row and the number of rows shown. Each case builds its own list, so no position carries over to
// the next.
TEST(TickListingCore, LocateCutAndMergeRules)
{
    struct Case {
        const char* what;
        int op; // 0 locate, 1 cut, 2 up, 3 merge of two older
        int arg;
        int page;
        ListingRules rules;
        ListingStep step;
        int bottom;
        int shown;
    };
    // The ticks are at 570, 570, 571, 573, 573. Locating 572 finds row 3 and wants it on top of a
    // three-row page; that page would end at row 5, so the bottom stops at the last row, 4. With a
    // one-row page, 573 gives 3 + 1 - 1 = 3. Cutting at 571 keeps rows 0 to 2, hence bottom 2 and
    // 3 shown. Merging two older ticks makes seven rows, and a two-row page from the top ends at
    // row 1.
    const Case cases[] = {
        {"locate a minute without trades: the first trade after it", 0, 572, 3, {}, ListingStep::Repaint, 4, 5},
        {"locate a minute with trades: the first of its run", 0, 573, 1, {}, ListingStep::Repaint, 3, 5},
        {"locate before every tick asks for older ones", 0, 500, 3, {}, ListingStep::NeedOlder, 4, 5},
        {"cut before the first tick keeps one row", 1, 500, 3, {}, ListingStep::Repaint, 0, 1},
        {"cut within the day", 1, 571, 3, {}, ListingStep::Repaint, 2, 3},
        {"cut after every tick shows them all", 1, 900, 3, {}, ListingStep::Repaint, 4, 5},
        {"up at the top asks for older ticks", 2, 0, 5, {}, ListingStep::NeedOlder, 4, 5},
        {"up below the top pages up", 2, 0, 2, {}, ListingStep::Repaint, 2, 5},
        {"narrow merge shows the page before", 3, 0, 2, {false, true}, ListingStep::None, 1, 7},
        {"wide merge shows the page before", 3, 0, 2, {false, false}, ListingStep::None, 1, 7},
        {"bid/ask merge keeps the bottom within the held", 3, 0, 9, {true, false}, ListingStep::None, 6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CListingCore<TickRecord> list;
        list.rules = c.rules;
        list.rows = Times({570, 570, 571, 573, 573});
        list.ShowAll();
        list.Layout(c.page);
        // The merge cases assign no step, so they keep this None and their table rows expect it.
        ListingStep step = ListingStep::None;
        if (c.op == 0)
            step = list.Locate(c.arg);
        else if (c.op == 1)
            step = list.Cut(c.arg);
        else if (c.op == 2)
            step = list.Up();
        else {
            // The merge is tried from the top row, the position in which Up asks for older ticks.
            list.topRow = 0;
            const auto older = Times({560, 565});
            list.MergeOlder(older.data(), 2);
        }
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(list.bottomRow, c.bottom);
        EXPECT_EQ(list.shownCount, c.shown);
    }
}

TEST(TickListingCore, PausedAppendsKeepTheRowsUntilResumed)
{
    CListingCore<TickRecord> list;
    list.rows = Times({570, 571});
    list.ShowAll();
    list.Pause(true);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(list.Append(Times({600})[0]), ListingStep::None);
    // Pausing freezes the view, not the buffer: 2 + 300 ticks are held while the two old rows stay
    // shown with row 1 at the bottom.
    EXPECT_EQ(list.held(), 302);
    EXPECT_EQ(list.shownCount, 2);
    EXPECT_EQ(list.bottomRow, 1);
    // Resuming takes the view to the newest row, index 301 of 302, and asks for the repaint that
    // the paused appends did not. The count of appended ticks survives it.
    EXPECT_EQ(list.Pause(false), ListingStep::Repaint);
    EXPECT_EQ(list.shownCount, 302);
    EXPECT_EQ(list.bottomRow, 301);
    EXPECT_EQ(list.appendedCount, 300);
}

class TickUnitTest : public TicksFixture {
protected:
    unitfakes::FakeUnitFrame fakeFrame;
    // Declared after the fake frame so that it is destroyed first and the route never outlives its
    // target.
    plat::ScopedRoute<UnitFrame> fakeFrameRoute{&fakeFrame};
    // Binds the security before the reset, because the reset is what sends the first request, then
    // waits for its reply. The server must already be connected. The check is an EXPECT since a
    // function that returns a value cannot use ASSERT.
    std::unique_ptr<CTickUnit> Loaded(const char* code, int marketByte, int style = US_TICK_SMALL, int h = 400)
    {
        auto unit = Make<CTickUnit>(style, style == US_TICK_SMALL ? 200 : 800, h);
        unit->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number(code, marketByte)), 0);
        unit->ProcessMsg(UM_RESET, 0, 0);
        EXPECT_TRUE(Replies(1));
        return unit;
    }
    // The day's ticks of a security from index first, as the unit holds them.
    void ExpectDayTicks(const CTickUnit& unit, int first)
    {
        // Row i must equal tick first + i of the day, so a first page of 20 is compared from total
        // - 20. An empty list compares nothing, which is why callers check the held count
        // beforehand.
        const StockRecord* s = unit.stock;
        for (int i = 0; i < unit.list.held(); ++i) {
            const TickRecord want = DayTick(*s, first + i);
            const TickRecord& got = unit.list.rows[static_cast<size_t>(i)];
            // A failed ASSERT leaves only this helper; the calling test goes on.
            ASSERT_EQ(got.time, want.time) << i;
            ASSERT_EQ(got.price, want.price) << i;
            ASSERT_EQ(got.volume, want.volume) << i;
        }
    }
};

TEST_F(TickUnitTest, FirstPageThenOlderPagesBackToTheOpen)
{
    ConnectTicks();
    auto unit = Loaded("000001", 0);
    ASSERT_EQ(Seen(4037).size(), 1u);
    // Two little-endian 16-bit numbers, start and count. The explicit length is needed because the
    // literal contains zero bytes, which would otherwise end the string.
    EXPECT_EQ(Seen(4037)[0].body.substr(10, 4), std::string("\x00\x00\x14\x00", 4)); // start 0, 20 ticks
    const int total = DayTickCount();
    ASSERT_EQ(unit->list.held(), 20);
    // Start 0 counts from the newest tick, so row 0 of the list is tick total - 20 of the day.
    ExpectDayTicks(*unit, total - 20);

    // Up at the top row asks for the 180 before the 20 held.
    unit->ProcessMsg(UM_KEYDOWN, 0x26, 0);
    ASSERT_TRUE(Replies(1));
    ASSERT_EQ(Seen(4037).size(), 2u);
    // The start is now 20, the ticks already held, and 0xB4 is 180.
    EXPECT_EQ(Seen(4037)[1].body.substr(10, 4), std::string("\x14\x00\xB4\x00", 4));
    // Two requests reach back to the open only while the day has at most 20 + 180 = 200 ticks at
    // the fixture's clock; a later clock would need more pages here.
    ASSERT_EQ(unit->list.held(), total);
    ExpectDayTicks(*unit, 0);
    EXPECT_EQ(unit->list.topRow, std::max(0, unit->list.bottomRow - unit->list.pageRows + 1));

    // Page up to the top; the next older page is empty and ends the paging.
    for (int i = 0; i < 20 && unit->list.topRow > 0; ++i)
        unit->ProcessMsg(UM_KEYDOWN, 0x26, 0);
    // The loop gives up after 20 presses, so this tells a list that arrived at the top from one
    // that stuck below it.
    ASSERT_EQ(unit->list.topRow, 0);
    unit->ProcessMsg(UM_KEYDOWN, 0x26, 0);
    ASSERT_TRUE(Replies(1));
    EXPECT_EQ(unit->list.exhausted, 1);
    EXPECT_EQ(unit->list.held(), total);
    const size_t asked = Seen(4037).size();
    unit->ProcessMsg(UM_KEYDOWN, 0x26, 0);
    // No reply is due that could be waited for, so the link gets time to run before the requests
    // are counted again.
    Settle();
    EXPECT_EQ(Seen(4037).size(), asked) << "after an empty page Up sends nothing";
}

TEST_F(TickUnitTest, UpWhileARequestIsPendingSendsNothing)
{
    ConnectTicks();
    auto unit = Loaded("000001", 0);
    server.Command("drop 1");
    // The sending side is counted, because a dropped request does not appear among those the
    // server reports.
    const int before = host->preambles;
    unit->ProcessMsg(UM_KEYDOWN, 0x26, 0);
    Settle();
    ASSERT_EQ(unit->list.requestPending, 1);
    ASSERT_EQ(host->preambles, before + 1) << "the older page went out and was not answered";
    unit->ProcessMsg(UM_KEYDOWN, 0x26, 0);
    unit->ProcessMsg(UM_KEYDOWN, 0x21, 0); // PgUp does nothing in the side column
    Settle();
    EXPECT_EQ(host->preambles, before + 1);
    // This one is the first page from Loaded; the dropped request is not in the list.
    EXPECT_EQ(Seen(4037).size(), 1u);
}

TEST_F(TickUnitTest, LocateBeforeTheHeldTicksFetchesOlderAndLocatesAgain)
{
    ConnectTicks();
    auto unit = Loaded("000001", 0);
    // The wanted minute, 9:35, must lie before the held ticks, or the cursor would be answered
    // from the buffer without a fetch.
    ASSERT_GT(static_cast<int>(unit->list.rows.front().time), 575);
    unit->ProcessMsg(UM_TIME_CURSOR, 575, 0);
    ASSERT_TRUE(Replies(1));
    int first = -1;
    for (int i = 0; i < unit->list.held(); ++i)
        if (unit->list.rows[static_cast<size_t>(i)].time == 575) {
            first = i;
            break;
        }
    ASSERT_GE(first, 0);
    // The first tick of the minute goes to the top of the page, so the bottom is a page less one
    // row below it, or the last shown row if that comes sooner.
    EXPECT_EQ(unit->list.bottomRow, std::min(unit->list.shownCount - 1, first + unit->list.pageRows - 1));
    // The minute stays stored after it has been found, so a nonzero value does not mean that a
    // fetch is still due.
    EXPECT_EQ(unit->list.pendingLocate, 575);
}

TEST_F(TickUnitTest, BadRepliesNeverOverrunOrShowInvalidTicks)
{
    ConnectTicks();
    // The fault is set before the unit loads, since it must be in place when the server makes the
    // reply.
    market.tickFault = "many";
    auto many = Loaded("000001", 0);
    EXPECT_LE(many->list.held(), kTickRequestMost);
    market.tickFault = "invalid";
    auto invalid = Loaded(Shares(1, "000001")[0]->code, 0);
    // Of the first page's 20 ticks 17 remain, and each of them must be valid.
    EXPECT_EQ(invalid->list.held(), 17);
    for (const TickRecord& t : invalid->list.rows)
        EXPECT_TRUE(IsValidTick(t));
    market.tickFault = "backwards";
    auto back = Loaded("000001", 0);
    // Painted before the rows are read, so that a correction made while drawing counts too. Equal
    // neighbouring times are allowed.
    back->ProcessMsg(UM_PAINT, 0, 0);
    for (size_t i = 1; i < back->list.rows.size(); ++i)
        EXPECT_GE(back->list.rows[i].time, back->list.rows[i - 1].time) << "times are corrected in place";
}

TEST_F(TickUnitTest, APastDayTakesItsPreviousCloseFromTheHeadValueAndPagesBack)
{
    ConnectTicks();
    auto unit = Make<CTickUnit>(US_TICK_SMALL, 200, 400);
    unit->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("000001", 0)), 0);
    // The date has to be set before the reset, which sends the request: with a date it goes out as
    // function 4021 instead of 4037.
    unit->ProcessMsg(UM_SET_DATE, 20261215, 0);
    ASSERT_EQ(unit->historyDate, 20261215);
    unit->ProcessMsg(UM_RESET, 0, 0);
    ASSERT_TRUE(Replies(1));
    const auto asked = Seen(4021);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].date(), 20261215);
    EXPECT_FLOAT_EQ(unit->quote.prevClose, unit->stock->storedClose);
    ASSERT_EQ(unit->list.held(), std::min(DayTickCount(), kTickRequestMost));
    // Moving the top row by hand makes a single Up ask for older ticks instead of paging through
    // the held ones.
    unit->list.topRow = 0;
    unit->ProcessMsg(UM_KEYDOWN, 0x26, 0);
    ASSERT_TRUE(Replies(1));
    ASSERT_EQ(Seen(4021).size(), 2u);
    // The sub-function is the low byte of the routing value.
    EXPECT_EQ(Seen(4021)[1].routing % 256, TICK_SUB_PAST_OLDER);
    EXPECT_FLOAT_EQ(unit->quote.prevClose, unit->stock->storedClose) << "an older page keeps the head value";
    // No live trade enters a past day.
    const int held = unit->list.held();
    QuoteSnapshot q{};
    store->GetQuote(unit->stock, &q);
    // A grown total volume is what makes a list of the current day append a trade, so the
    // unchanged count shows that the date blocks it.
    q.volume += 1000;
    store->SetQuote(0, unit->stock->position, q);
    unit->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(Number("000001", 0)), 0);
    EXPECT_EQ(unit->list.held(), held);

    // The bid/ask list takes the same steps through function 4023. Make puts it into the host's
    // slot 0 in place of the trade list.
    auto mmp = Make<CMmpUnit>(US_MMP_BIG, 800, 400);
    mmp->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("000001", 0)), 0);
    mmp->ProcessMsg(UM_SET_DATE, 20261215, 0);
    mmp->ProcessMsg(UM_RESET, 0, 0);
    ASSERT_TRUE(Replies(1));
    ASSERT_EQ(Seen(4023).size(), 1u);
    EXPECT_EQ(Seen(4023)[0].date(), 20261215);
    EXPECT_EQ(mmp->list.held(), kMmpFirstPageBig);
}

TEST_F(TickUnitTest, ACustomLayoutRefreshesTheQuoteFirst)
{
    ConnectTicks();
    auto unit = Make<CTickUnit>(US_TICK_SMALL, 200, 400, 0, 1);
    unit->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("000001", 0)), 0);
    unit->ProcessMsg(UM_RESET, 0, 0);
    // Two replies are due, the quote's and the ticks'.
    ASSERT_TRUE(Replies(2));
    const auto all = Requests();
    // The number of requests stands for "not found", and it also lets each index keep the first
    // match only.
    size_t quoteAt = all.size(), ticksAt = all.size();
    for (size_t i = 0; i < all.size(); ++i) {
        if ((all[i].function == 1313 || all[i].function == 1329) && quoteAt == all.size())
            quoteAt = i;
        if (all[i].function == 4037 && ticksAt == all.size())
            ticksAt = i;
    }
    ASSERT_LT(quoteAt, all.size());
    ASSERT_LT(ticksAt, all.size());
    EXPECT_LT(quoteAt, ticksAt);
    EXPECT_EQ(all[quoteAt].routing, 41);
    EXPECT_EQ(all[ticksAt].routing, 256);
    EXPECT_EQ(unit->list.held(), 20) << "the screen-height rule is the fixed screens'";
}

TEST(TickFirstPage, SizeByStyleAndScreen)
{
    struct Case {
        int style, height;
        bool fixed;
        int size;
    };
    // The fixed-screen flag matters only at height 600, where it lowers the small list from 20 to
    // 15. At 900 both kinds get 40.
    const Case cases[] = {{US_TICK_BIG, 500, true, 180}, {US_TICK_SMALL, 600, true, 15}, {US_TICK_SMALL, 600, false, 20},
                          {US_TICK_SMALL, 700, true, 20}, {US_TICK_SMALL, 900, true, 40}, {US_TICK_SMALL, 900, false, 40}};
    for (const Case& c : cases)
        EXPECT_EQ(TickFirstPageSize(c.style, c.height, c.fixed), c.size) << c.style << " " << c.height << " " << c.fixed;
}

TEST_F(TickUnitTest, FuturesTicksComeOnTheExtendedLinkWithTheirNatures)
{
    SetClock(14, 0); // the whole day: 720 ticks
    ConnectTicks();
    quotesrv::ExtMarketServer extServer(market);
    market.dsLoggedIn = true;
    ASSERT_TRUE(extServer.Start(0));
    CHqLink extLink(1);
    host->links[1] = &extLink;
    // Connecting the main link has already set this, so without clearing it the wait below would
    // end before the extended link is up.
    host->connected = false;
    extLink.SetHost("127.0.0.1", extServer.port());
    ASSERT_EQ(extLink.Connect(), 1);
    ASSERT_TRUE(qortest::SpinLink([&] { return host->connected; }, &extLink));
    ASSERT_EQ(extLink.CompleteConnect(static_cast<unsigned>(host->connectResult)), 1);
    CHqLinkSender<CHqLink> extSender(&extLink);
    // The protocol is initialised again with both senders, so that requests for extended
    // securities have a link to go out on.
    ASSERT_EQ(proto.Init(&sender, &extSender), 1);
    qortest::TestHost().links[1] = &extLink;
    TheHqLinkShell().extendedOnline = true;

    StockRecord* futures = store->GetExtStock(1);
    ASSERT_TRUE(futures && futures->category == 3);
    market.tickFault = "many"; // 600 ticks for the 180 asked
    auto unit = Make<CTickUnit>(US_TICK_SMALL, 200, 400);
    unit->ProcessMsg(UM_BIND, static_cast<uint32_t>(store->GetNumberOf(futures)), 0);
    ASSERT_TRUE(unit->IsFutures());
    unit->ProcessMsg(UM_RESET, 0, 0);
    // The wait runs on the extended link, where the reply to this unit arrives.
    ASSERT_TRUE(qortest::SpinLink([&] { return unit->list.loaded == 1; }, &extLink));
    EXPECT_EQ(unit->list.held(), kTickReplyRoom) << "the reply is cut at the room it is decoded into";
    bool sawNature = false;
    for (const TickRecord& t : unit->list.rows)
        sawNature |= t.flag >= 10000;
    EXPECT_TRUE(sawNature);
    Save(*unit, "ticks_trade_futures_live");

    // A live trade takes its closing share from the extended record's block.
    const int held = unit->list.held();
    QuoteSnapshot q{};
    ExtQuoteSupplement extra{};
    store->GetExtQuote(futures, &q, &extra);
    q.volume += 40;
    q.flags = 1;
    const uint32_t present = 1;
    std::memcpy(q.newer2, &present, 4);
    const uint16_t share = 250;
    std::memcpy(extra.bytes + 8, &share, 2);
    store->SetExtQuote(futures, &q, &extra);
    // Only the low 16 bits of the number are passed here, while UM_BIND got it converted straight
    // to 32 bits; for a negative number the two differ in the upper half.
    unit->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(static_cast<uint16_t>(store->GetNumberOf(futures))), 0);
    ASSERT_EQ(unit->list.held(), held + 1);
    // The flag is 10000 plus the share of 250, and the volume is the growth of the total, 40.
    EXPECT_EQ(unit->list.rows.back().flag, 10250);
    EXPECT_EQ(unit->list.rows.back().volume, 40);

    TheHqLinkShell().extendedOnline = false;
    extLink.Disconnect();
    // The link is a local of this test, so both hosts must drop their pointers to it before it is
    // destroyed.
    qortest::TestHost().links[1] = nullptr;
    host->links[1] = nullptr;
    extServer.Stop();
}

TEST_F(TickUnitTest, ABidAskReplyOfMoreRecordsThanAskedIsCut)
{
    SetClock(14, 0);
    ConnectTicks();
    market.tickFault = "many"; // 150 records for the 10 asked
    auto unit = Make<CMmpUnit>(US_MMP_SMALL, 200, 400);
    unit->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("000001", 0)), 0);
    unit->ProcessMsg(UM_RESET, 0, 0);
    ASSERT_TRUE(Replies(1));
    // The room for an older page bounds this first page as well.
    EXPECT_EQ(unit->list.held(), kMmpOlderPage);
}

// Refuses every request with -1, so a unit's send fails at once without a server.
class FailingSender : public IHqSender {
public:
    int Send(const QuoteRequest&, const void*, int) override { return -1; }
};

TEST_F(TickUnitTest, ARequestThatFailsToGoOutLeavesNothingPending)
{
    FailingSender failing;
    CHqProtocol offline;
    ASSERT_EQ(offline.Init(&failing), 1);
    SetHqProtocol(&offline);
    // Set by hand because this test never connects.
    TableState().online = true;
    auto unit = Make<CTickUnit>(US_TICK_SMALL, 200, 300);
    unit->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("000001", 0)), 0);
    unit->ProcessMsg(UM_RESET, 0, 0);
    // A flag left at 1 would block every later request, as Up sends nothing while one is pending.
    EXPECT_EQ(unit->list.requestPending, 0);
    auto mmp = Make<CMmpUnit>(US_MMP_SMALL, 200, 300);
    mmp->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("000001", 0)), 0);
    mmp->ProcessMsg(UM_RESET, 0, 0);
    EXPECT_EQ(mmp->list.requestPending, 0);
    // The protocol object is a local, so the global pointer must not outlive it.
    SetHqProtocol(nullptr);
}

TEST_F(TickUnitTest, LiveTradesAppendAndAPausedListKeepsItsRows)
{
    ConnectTicks();
    auto unit = Loaded("000001", 0);
    StockRecord* s = unit->stock;
    const int16_t number = Number("000001", 0);
    int calls = 0;
    fakeFrame.refreshStatusIndexes = [&] { ++calls; };
    QuoteSnapshot q{};
    store->GetQuote(s, &q);
    const int held = unit->list.held();
    // The same total volume: no trade.
    unit->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(number), 0);
    EXPECT_EQ(unit->list.held(), held);
    q.volume += 300;
    q.last += 0.01f;
    q.flags = 1;
    store->SetQuote(0, s->position, q);
    unit->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(number), 0);
    ASSERT_EQ(unit->list.held(), held + 1);
    // The new tick's volume is the difference between the two totals, not the total itself.
    EXPECT_EQ(unit->list.rows.back().volume, 300);
    EXPECT_EQ(unit->list.rows.back().flag, 1);
    EXPECT_EQ(unit->list.shownCount, held + 1);
    // Cut pauses; later trades enter the buffer but not the view.
    unit->ProcessMsg(UM_TIME_STEP, 600, 0);
    EXPECT_EQ(unit->ProcessMsg(UM_IS_TIME_SYNC, 0, 0), 1);
    // Taken after the cut at minute 600, 10:00, as the number that must hold while the list is
    // paused.
    const int shown = unit->list.shownCount;
    q.volume += 500;
    store->SetQuote(0, s->position, q);
    unit->ProcessMsg(UM_REFRESHED, static_cast<uint32_t>(number), 0);
    EXPECT_EQ(unit->list.held(), held + 2);
    EXPECT_EQ(unit->list.shownCount, shown);
    // Resuming shows the trade that came in during the pause along with the first one, hence held
    // + 2.
    unit->ProcessMsg(UM_TIME_SYNC, 0, 0);
    EXPECT_EQ(unit->list.shownCount, held + 2);
    EXPECT_EQ(calls, 0) << "000001 is no status-bar index";
}

TEST(TickFutures, PositionChangeAndNature)
{
    struct Case {
        int32_t volume;
        int share;
        int direction;
        int64_t change;
        const char* text;
    };
    // The change is volume * (1000 - 2 * share) / 1000, opened less closed: 100 at share 200 gives
    // 60, at 1500 gives -200. The text compares it with the volume: equal, opposite, zero, or in
    // between by sign. Equal and opposite changes have texts of their own; the others depend on
    // direction 0 or 1, and direction 2 yields a blank.
    const Case cases[] = {
        {100, 0, 0, 100, "双开"},          {100, 1000, 1, -100, "双平"},  {100, 500, 0, 0, "多换"},
        {100, 500, 1, 0, "空换"},          {100, 200, 0, 60, "多开"},     {100, 200, 1, 60, "空开"},
        {100, 800, 0, -60, "多平"},        {100, 800, 1, -60, "空平"},    {100, 200, 2, 60, " "},
        {2000000000, 999, 0, -1996000000, "多平"}, // 64-bit product
        {100, 1500, 0, -200, "多平"},      // a closing share above 1000
    };
    for (const Case& c : cases) {
        const int64_t change = FuturesPositionChange(c.volume, c.share);
        EXPECT_EQ(change, c.change) << c.volume << " " << c.share;
        EXPECT_STREQ(FuturesNatureText(change, c.volume, c.direction), c.text);
    }
}

} // namespace
} // namespace tickstest
