// Two chart views on the test quote server: replies reach only the unit
// that asked in the current request generation; the views' own quote
// refresh reaches every unit of both views.

#include "tests/support/SpinLink.h"
#include "tests/support/QuoteLink.h"
#include "tests/terminal/charts/ChartFrameDouble.h"
#include "tests/terminal/charts/ChartTestSupport.h"

#include "tests/peers/quote_server/MarketWire.h"
#include "tests/peers/quote_server/QuoteServer.h"

#include "terminal/market/PriceRules.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/market/RequestTag.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"

#include "platform/wnd/Wnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstring>
#include <functional>
#include <string>

#include <unistd.h>

namespace {

using charttest::ChartFixture;

using FrameDouble = charttest::ChartFrameDouble;

class Routing : public ChartFixture {
protected:
    void SetUp() override
    {
        ChartFixture::SetUp();
        TheProxySettings() = ProxySettings{};
        server.market = [this](const std::string& q, std::string* reply) { return market.Answer(q, reply); };
        ASSERT_TRUE(server.Start(0));
        ASSERT_TRUE(qortest::ConnectQuoteLink(frame, frame.links[0], server.port(), link, sender, proto));
    }
    void TearDown() override
    {
        qortest::DisconnectQuoteLink(link.get());
        server.Stop();
        ChartFixture::TearDown();
    }
    bool Spin(const std::function<bool()>& until) { return qortest::SpinLink(until, link.get()); }
    // Waits until the frame has handed on n more replies.
    bool WaitReplies(int before, int n = 1)
    {
        return Spin([&] { return frame.replies >= before + n; });
    }
    static CPlaceholderUnit* At(CComBaseView& view, int slot)
    {
        return dynamic_cast<CPlaceholderUnit*>(view.UnitAt(slot));
    }
    static charttest::RecordingUnit* Logged(CComBaseView& view, int slot)
    {
        return dynamic_cast<charttest::RecordingUnit*>(view.UnitAt(slot));
    }
    static int Replies(CComBaseView& view)
    {
        int n = 0;
        for (int i = 0; i < view.UnitCount(); ++i)
            if (CPlaceholderUnit* u = At(view, i))
                n += u->replies;
        return n;
    }
    // A reply the server writes as it stands.
    std::string Raw(uint16_t tag, int16_t routing, const std::string& body)
    {
        return "raw " + quotesrv::ToHex(quotesrv::EncodeReply(0, tag, routing, 1, body, false));
    }
    // A multi-quote reply body of the given table rows (and unknown codes).
    std::string RefreshBody(int exchange, int first, int count, int unknown = 0)
    {
        wire::Writer w;
        w.U16(0).U16(static_cast<unsigned>(count + unknown));
        const auto& t = market.table(exchange);
        for (int i = 0; i < count; ++i) {
            const StockRecord& r = t[static_cast<size_t>(first + i)];
            const std::string code(r.code, strnlen(r.code, 6));
            wire::SnapshotItem(w, r.market, code, 2, IsIndexCode(code.c_str(), r.market) != 0,
                               market.QuoteAt(r, first + i), true, false);
        }
        for (int i = 0; i < unknown; ++i)
            wire::SnapshotItem(w, exchange, "ZZZ00" + std::to_string(i), 2, false, QuoteSnapshot{}, true, false);
        return w.bytes;
    }

    quotesrv::QuoteServer server;
    FrameDouble frame;
    std::unique_ptr<CHqLink> link;
    CHqLinkSender<CHqLink> sender{nullptr};
    CHqProtocol proto;
};

TEST_F(Routing, RepliesReachOnlyTheUnitThatAsked)
{
    // Stand-ins for the charts, which would ask for their own data.
    charttest::RecordTypes({UT_ZST, UT_FXT});
    auto a = MakeView(1000, 600);
    auto b = MakeView(1000, 600);
    ASSERT_TRUE(a && b);
    b->UnitQuoteRequest(0);
    ASSERT_NE(b->currentTag, 0);

    // The unit in slot 2 of the first view asks for its quote.
    CPlaceholderUnit* asker = At(*a, 2);
    ASSERT_NE(asker, nullptr);
    int before = frame.replies;
    const QuoteRequest req = asker->BeginRequest(7);
    EXPECT_EQ(req.routing, 3 * 256 + 7);
    ASSERT_NE(a->currentTag, 0);
    EXPECT_EQ(req.tag, a->currentTag);
    EXPECT_EQ(GetRequestOwner(a->currentTag), ReqWndComView);
    ASSERT_EQ(proto.ReqStockQuote(req, asker->stock), 1);
    ASSERT_TRUE(WaitReplies(before));
    EXPECT_EQ(asker->replies, 1);
    EXPECT_EQ(asker->lastReplySub, 7);
    EXPECT_EQ(Replies(*a), 1);
    EXPECT_EQ(Replies(*b), 0);

    // A reply held back past a new screen belongs to the old generation.
    server.Command("hold");
    before = frame.replies;
    const QuoteRequest held = asker->BeginRequest(8);
    const uint16_t oldTag = a->currentTag;
    const std::string count = server.Command("count");
    ASSERT_EQ(proto.ReqStockQuote(held, asker->stock), 1);
    ASSERT_TRUE(Spin([&] { return server.Command("count") != count; }));
    a->ChangeScreen(0x20200); // a tab change: new generation, new unit in slot 2
    EXPECT_NE(a->currentTag, oldTag);
    server.Command("release");
    ASSERT_TRUE(WaitReplies(before));
    EXPECT_EQ(Replies(*a), 0);
    EXPECT_EQ(Replies(*b), 0);

    // Echoes the views must not pass on: tag 0, a tag of the other view
    // (which takes it), and slots that are absent.
    const uint16_t tag = a->currentTag;
    struct Echo {
        uint16_t tag;
        int16_t routing;
        int toA, toB;
    } echoes[] = {
        {0, 3 * 256 + 1, 0, 0},
        {b->currentTag, 3 * 256 + 1, 0, 1},
        {tag, 0 * 256 + 1, 0, 0},       // slot -1
        {tag, 50 * 256 + 1, 0, 0},      // slot 49, beyond the units
        {tag, 51 * 256 + 1, 0, 0},      // slot 50
        {tag, -3, 0, 0},
        {tag, 1 * 256 + 255, 1, 0},     // sub-number 255 reaches slot 0
    };
    for (const Echo& e : echoes) {
        SCOPED_TRACE(e.routing);
        const int ra = Replies(*a), rb = Replies(*b);
        before = frame.replies;
        ASSERT_EQ(server.Command(Raw(e.tag, e.routing, std::string(4, '\0'))), "ok");
        ASSERT_TRUE(WaitReplies(before));
        EXPECT_EQ(Replies(*a) - ra, e.toA);
        EXPECT_EQ(Replies(*b) - rb, e.toB);
    }
    EXPECT_EQ(At(*a, 0)->lastReplySub, 255);
}

TEST_F(Routing, HiddenAndGridSlotsTakeNoReplies)
{
    auto a = MakeView(1000, 600);
    ASSERT_TRUE(a);
    a->rightColumnWanted = 0;
    a->BuildScreen(0);
    ASSERT_EQ(a->hiddenFlags[1], 1);
    a->UnitQuoteRequest(0);

    CComView2 layout;
    ViewRegistry().AddView("组合图", &layout);
    layout.CreateUnit(0, UT_HQGRID, 800, 0, &layout.unitTable().units[0]);
    layout.CreateUnit(0, UT_HQ, 0, 1, &layout.unitTable().units[1]);
    layout.unitTypes[0] = UT_HQGRID;
    layout.unitTypes[1] = UT_HQ;
    layout.unitTable().count = 2;
    layout.UnitQuoteRequest(0);
    EXPECT_EQ(GetRequestOwner(layout.currentTag), ReqWndComView2);

    struct Echo {
        CComBaseView* view;
        int16_t routing;
        int delivered;
    } echoes[] = {
        {a.get(), 2 * 256 + 3, 0},      // the hidden quote panel
        {&layout, 1 * 256 + 3, 0},      // the grid
        {&layout, 2 * 256 + 3, 1},      // the panel beside it
        {a.get(), 3 * 256 + 3, 1},
    };
    for (const Echo& e : echoes) {
        SCOPED_TRACE(e.routing);
        const int r = Replies(*e.view);
        const int before = frame.replies;
        ASSERT_EQ(server.Command(Raw(e.view->currentTag, e.routing, std::string(4, '\0'))), "ok");
        ASSERT_TRUE(WaitReplies(before));
        EXPECT_EQ(Replies(*e.view) - r, e.delivered);
    }
    layout.DeleteAllUnits();
}

TEST_F(Routing, RefreshOfEightySecuritiesReachesEveryUnitOfBothViews)
{
    charttest::RecordTypes({UT_ZST, UT_FXT, UT_HQ, UT_TICK});
    auto a = MakeView(1000, 600);
    auto b = MakeView(1000, 600);
    ASSERT_TRUE(a && b);
    b->SetScreenCode(0x10100, Number("600000", 1));

    // Eighty securities of the Shanghai table, the second view's among them.
    std::vector<HqSecurityKey> keys(80);
    for (int i = 0; i < 80; ++i) {
        const StockRecord& r = market.table(1)[static_cast<size_t>(i + 20)];
        keys[static_cast<size_t>(i)].market = 1;
        std::memcpy(keys[static_cast<size_t>(i)].code, r.code, 6);
    }
    const int16_t bStock = b->mainStock;
    bool bListed = false;
    for (const auto& k : keys)
        bListed |= std::strncmp(k.code, store->GetStock(bStock)->code, 6) == 0;
    ASSERT_TRUE(bListed);

    const int before = frame.replies;
    ASSERT_EQ(a->SendQuoteRefresh(keys.data(), 80), 1);
    ASSERT_TRUE(WaitReplies(before));
    // Each view decodes the reply and tells both views of every security.
    for (CComView* v : {a.get(), b.get()})
        for (int i = 0; i < v->UnitCount(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Logged(*v, i)->Count(UM_REFRESHED), 2 * 80);
            EXPECT_EQ(At(*v, i)->replies, 0);
        }
    EXPECT_EQ(At(*b, 0)->refreshHits, 2);
    EXPECT_EQ(At(*a, 0)->refreshHits, 0);

    // Replies of 0 and of 81 items, and one naming an unknown security.
    struct Case {
        int known, unknown, told;
    } cases[] = {{0, 0, 0}, {81, 0, 80}, {3, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.known);
        const int seen = Logged(*a, 0)->Count(UM_REFRESHED);
        const int n = frame.replies;
        ASSERT_EQ(server.Command(Raw(a->currentTag, 41, RefreshBody(1, 0, c.known, c.unknown))), "ok");
        ASSERT_TRUE(WaitReplies(n));
        EXPECT_EQ(Logged(*a, 0)->Count(UM_REFRESHED) - seen, 2 * c.told);
    }
}

TEST_F(Routing, UnitsHearTheRefreshOfTheirOwnSecurityUnlessTheyAskForAll)
{
    // The quote panel hears everything, the trade list its own security's.
    charttest::RecordTypes({UT_ZST, UT_FXT, UT_HQ});
    charttest::RecordTypesOwnRefreshOnly({UT_TICK});
    auto a = MakeView(1000, 600);
    auto b = MakeView(1000, 600);
    ASSERT_TRUE(a && b);
    const StockRecord& listed = market.table(1)[static_cast<size_t>(25)];
    char code[7] = {};
    std::memcpy(code, listed.code, 6);
    b->SetScreenCode(0x10100, Number(code, 1));
    ASSERT_EQ(b->unitTypes[2], UT_TICK);
    ASSERT_EQ(b->unitTypes[1], UT_HQ);
    const int16_t own = b->UnitAt(2)->stockNo;
    ASSERT_GE(own, 0);

    a->UnitQuoteRequest(0); // a tag of the view's class
    ASSERT_NE(a->currentTag, 0);
    const int n = frame.replies;
    ASSERT_EQ(server.Command(Raw(a->currentTag, 41, RefreshBody(1, 20, 80))), "ok");
    ASSERT_TRUE(WaitReplies(n));
    // Each view decodes the reply: twice the own security, twice all 80.
    charttest::RecordingUnit* ticks = Logged(*b, 2);
    ASSERT_TRUE(ticks);
    EXPECT_EQ(ticks->Count(UM_REFRESHED), 2);
    EXPECT_EQ(ticks->Count(UM_REFRESHED, static_cast<uint16_t>(own)), 2);
    EXPECT_EQ(ticks->refreshHits, 2);
    EXPECT_EQ(Logged(*b, 1)->Count(UM_REFRESHED), 2 * 80);
    EXPECT_EQ(Logged(*b, 1)->refreshHits, 2);
    // The other view's trade list is about a security the reply lacks.
    if (a->UnitAt(2)->stockNo != own) {
        EXPECT_EQ(Logged(*a, 2)->Count(UM_REFRESHED), 0);
    }
}

} // namespace
