// The quote link over real TCP against the test quote server.
#include "tests/terminal/link/LinkTestUtil.h"
#include "tests/support/TestLinkEvents.h"

#include "shared/proxy/ProxySettings.h"
#include "terminal/market/RequestTag.h"
#include "tests/peers/quote_server/QuoteServer.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace linktest;

namespace {

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheProxySettings() = ProxySettings{};
        ASSERT_TRUE(server.Start());
        UseRecorder(rec);
        rec.links[0] = &link0;
        rec.links[1] = &link1;
    }
    void TearDown() override
    {
        link0.Disconnect();
        link1.Disconnect();
        ClearShell();
    }
    qortest::TestLinkEvents linkEvents;
    plat::ScopedRoute<HqLinkEvents> linkEventsRoute{&linkEvents};
    // Sends a request with the given context.
    int Send(CHqLink& link, uint16_t tag, int16_t routing, uint8_t mode, const std::string& body)
    {
        return link.Send(QuoteRequest{tag, routing, mode}, body.data(), int16_t(body.size()));
    }
    bool WaitReplies(size_t n) { return Spin([&] { return rec.Count(kMsgHqReply) >= n; }); }
    // One request and its reply: the server has taken the connection.
    bool Ping(CHqLink& link)
    {
        const size_t before = rec.Count(kMsgHqReply);
        return Send(link, 77, 50, 1, "\x01\x00ping") == 0 && WaitReplies(before + 1);
    }
    // Waits for requests while the GUI thread handles replies.
    bool WaitRequests(size_t n, int ms = 10000)
    {
        return Spin([&] { return server.Requests().size() >= n; }, ms);
    }

    // Link 0 reads its time from `now`, starting at `start`.
    void UseTestClock(uint64_t start)
    {
        now = start;
        link0.SetClock([this] { return now.load(); });
    }
    // Lets the link work a moment and says whether the server still has
    // exactly n requests.
    bool StillRequests(size_t n)
    {
        Spin([] { return false; }, 30);
        return server.Requests().size() == n;
    }

    std::atomic<uint64_t> now{0};
    ServerProcess server;
    Recorder rec;
    CHqLink link0{0};
    CHqLink link1{1};
};

std::string Body(uint16_t fn, const std::string& rest)
{
    std::string s(2, '\0');
    s[0] = char(fn & 0xFF);
    s[1] = char(fn >> 8);
    return s + rest;
}

} // namespace

TEST_F(LinkTest, RequestsLeaveByteExactAndRepliesComeBackWithTheirTags)
{
    ASSERT_TRUE(ConnectLink(link0, rec, server.port()));
    ASSERT_TRUE(ConnectLink(link1, rec, server.port()));
    EXPECT_EQ(link0.GetStatusText(), "就绪");
    const std::string body = Body(0x0501, "12345678");
    EXPECT_EQ(Send(link1, 0x0402, 11, 1, body), 0);
    ASSERT_TRUE(WaitRequests(1));
    EXPECT_EQ(server.Requests()[0], "010204" "0b00" "01" "0a000a00" + Hex(body));
    ASSERT_TRUE(WaitReplies(1)); // links are apart: keep the replies in order
    EXPECT_EQ(Send(link0, 0x0403, 45, 2, body), 0);
    ASSERT_TRUE(WaitRequests(2));
    EXPECT_EQ(server.Requests()[1], "0c0304" "2d00" "02" "0a000a00" + Hex(body));
    ASSERT_TRUE(WaitReplies(2));
    const auto replies = rec.Of(kMsgHqReply);
    EXPECT_EQ(replies[0].wParam, 1u);
    EXPECT_EQ(replies[1].wParam, 0u);
    EXPECT_EQ(replies[1].body, body);
    const HqReplyHeader h = ReadHqReplyHeader(reinterpret_cast<const uint8_t*>(replies[1].header.data()));
    EXPECT_EQ(int(h.tag), 0x0403);
    EXPECT_EQ(int(h.routing), 45);
    EXPECT_EQ(int(h.mode), 2);
    // Bodies longer than a queue entry are refused, not cut.
    std::string huge(kHqMaxRequestBody + 1, 'x');
    EXPECT_EQ(Send(link0, 1, 45, 1, huge), -1);
    EXPECT_EQ(Send(link0, 1, 45, 1, std::string(kHqMaxRequestBody, 'x')), 0);
}

// Replies split at every byte, merged, full of sync words, compressed:
// each arrives once and intact.
TEST_F(LinkTest, RepliesSurviveTheWayTheyTravel)
{
    ASSERT_TRUE(ConnectLink(link0, rec, server.port()));
    struct Case {
        std::vector<std::string> script;
        int count;
        std::string expected; // empty: the echo of the request
    };
    const std::string sync("\xB1\xCB\x74\x00", 4);
    std::string syncBody;
    for (int i = 0; i < 100; ++i)
        syncBody += sync;
    std::string text;
    for (int i = 0; i < 30000; ++i)
        text.push_back("quote 600000 10.25 "[i % 19]);
    const std::vector<Case> cases = {
        {{"split 1 200"}, 3, ""},
        {{"split 5"}, 3, ""},
        {{"merge 4"}, 4, ""},
        {{"payload 400 sync"}, 3, syncBody},
        {{"payload 30000 text", "compress on"}, 3, text},
        {{"payload 30000 text", "compress on", "split 7", "merge 3"}, 3, text},
    };
    int tag = 1;
    for (const Case& c : cases) {
        for (const std::string& line : {std::string("split 0"), std::string("merge 1"), std::string("echo"),
                                        std::string("compress off")})
            ASSERT_EQ(server.Command(line), "ok");
        for (const std::string& line : c.script)
            ASSERT_EQ(server.Command(line), "ok") << line;
        rec.all.clear();
        std::vector<std::string> bodies;
        for (int i = 0; i < c.count; ++i) {
            bodies.push_back(Body(uint16_t(100 + i), "request " + std::to_string(tag) + sync + "x"));
            ASSERT_EQ(Send(link0, uint16_t(tag++), 50, 1, bodies.back()), 0);
        }
        ASSERT_TRUE(WaitReplies(size_t(c.count))) << c.script[0];
        Spin([] { return false; }, 50); // nothing more may come
        const auto replies = rec.Of(kMsgHqReply);
        ASSERT_EQ(replies.size(), size_t(c.count)) << c.script[0];
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(replies[size_t(i)].body, c.expected.empty() ? bodies[size_t(i)] : c.expected) << c.script[0];
        EXPECT_EQ(link0.outstanding(), 0);
    }
}

TEST_F(LinkTest, BadRepliesAreDroppedAndTheStreamGoesOn)
{
    ASSERT_TRUE(ConnectLink(link0, rec, server.port()));
    const std::vector<std::vector<std::string>> scripts = {
        {"corrupt 1"}, {"badzip 1"}, {"payload 0 seq"}, {"payload 100 seq", "compress on", "inflated 40000"},
        {"payload 32789 seq"}, {"drop 1", "raw 0102030405060708090a"},
    };
    int tag = 1;
    for (const auto& script : scripts) {
        for (const std::string& line : script)
            ASSERT_EQ(server.Command(line), "ok");
        rec.all.clear();
        ASSERT_EQ(Send(link0, uint16_t(tag++), 50, 1, Body(1, "bad")), 0);
        ASSERT_TRUE(WaitRequests(size_t(tag - 1)));
        for (const char* line : {"echo", "compress off"})
            ASSERT_EQ(server.Command(line), "ok");
        // The next good reply still arrives, alone.
        ASSERT_EQ(Send(link0, uint16_t(tag++), 50, 1, Body(2, "good")), 0);
        ASSERT_TRUE(WaitReplies(1)) << script[0];
        Spin([] { return false; }, 50);
        const auto replies = rec.Of(kMsgHqReply);
        ASSERT_EQ(replies.size(), 1u) << script[0];
        EXPECT_EQ(replies[0].body, Body(2, "good")) << script[0];
    }
}

TEST_F(LinkTest, QueueTakes128AndSendsOneAtATime)
{
    ASSERT_TRUE(ConnectLink(link0, rec, server.port()));
    for (int i = 0; i < kHqQueueCapacity; ++i)
        ASSERT_EQ(Send(link0, uint16_t(i + 1), 1000, 1, Body(uint16_t(i), "q")), 0) << i;
    // A full queue says so: nothing went out.
    EXPECT_EQ(Send(link0, 999, 1000, 1, Body(999, "q")), -1);
    EXPECT_EQ(link0.GetQueueLength(), kHqQueueCapacity);
    EXPECT_EQ(server.Command("count"), "requests 0");
    // The timer starts the queue; each reply releases the next request.
    link0.TimerTick();
    ASSERT_TRUE(WaitRequests(kHqQueueCapacity, 20000));
    ASSERT_TRUE(WaitReplies(kHqQueueCapacity));
    const auto reqs = server.Requests();
    for (int i = 0; i < kHqQueueCapacity; ++i)
        EXPECT_EQ(reqs[size_t(i)].substr(20, 4), Hex(Body(uint16_t(i), "")));
    EXPECT_EQ(link0.GetQueueLength(), 0);
    EXPECT_EQ(link0.ready(), 1);
    // SendNext with an empty queue does nothing.
    EXPECT_EQ(link0.SendNext(), 0);
}

TEST_F(LinkTest, QueuedRequestWhoseReplyIsLostIsGivenUpAndTheQueueMovesOn)
{
    UseTestClock(1000);
    ASSERT_TRUE(ConnectLink(link0, rec, server.port()));
    // The server never answers the first request.
    ASSERT_EQ(server.Command("drop 1"), "ok");
    for (uint16_t tag = 1; tag <= 3; ++tag)
        ASSERT_EQ(Send(link0, tag, 1000, 1, Body(uint16_t(40 + tag), "q")), 0);
    link0.TimerTick();
    ASSERT_TRUE(WaitRequests(1));
    EXPECT_EQ(link0.ready(), 0);
    // Ticks short of the limit keep waiting: nothing else leaves.
    for (const uint64_t elapsed : {uint64_t(0), kHqQueuedReplyLimitMs / 2, kHqQueuedReplyLimitMs - 1}) {
        now = 1000 + elapsed;
        link0.TimerTick();
        EXPECT_TRUE(StillRequests(1)) << elapsed;
        EXPECT_EQ(link0.ready(), 0) << elapsed;
    }
    EXPECT_EQ(link0.queuedGivenUp(), 0);
    // At the limit the request is given up and the next one goes out; its
    // reply releases the third as before.
    now = 1000 + kHqQueuedReplyLimitMs;
    link0.TimerTick();
    ASSERT_TRUE(WaitRequests(3));
    ASSERT_TRUE(WaitReplies(2));
    EXPECT_EQ(link0.queuedGivenUp(), 1);
    EXPECT_EQ(link0.GetQueueLength(), 0);
    EXPECT_EQ(link0.ready(), 1);
    // The wire is what it always was; only the answered tags come back.
    const auto reqs = server.Requests();
    for (uint16_t tag = 1; tag <= 3; ++tag)
        EXPECT_EQ(reqs[tag - 1u], "0c" + Hex(std::string{char(tag), '\0'}) + "e803" "01" "03000300" +
                                      Hex(Body(uint16_t(40 + tag), "q")));
    const auto replies = rec.Of(kMsgHqReply);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(HqGet16(reinterpret_cast<const uint8_t*>(replies[0].header.data()) + 5), 2);
    EXPECT_EQ(HqGet16(reinterpret_cast<const uint8_t*>(replies[1].header.data()) + 5), 3);

    // The limit counts from each request's own send, not from the last tick.
    now = now + 10 * kHqQueuedReplyLimitMs;
    link0.TimerTick();
    ASSERT_EQ(server.Command("drop 1"), "ok");
    ASSERT_EQ(Send(link0, 4, 1000, 1, Body(44, "q")), 0);
    ASSERT_EQ(Send(link0, 5, 1000, 1, Body(45, "q")), 0);
    link0.TimerTick();
    ASSERT_TRUE(WaitRequests(4));
    now = now + kHqQueuedReplyLimitMs - 1;
    link0.TimerTick();
    EXPECT_TRUE(StillRequests(4));
    now = now + 1;
    link0.TimerTick();
    ASSERT_TRUE(WaitRequests(5));
    ASSERT_TRUE(WaitReplies(3));
    EXPECT_EQ(link0.queuedGivenUp(), 2);
}

TEST_F(LinkTest, AnsweredQueuedRequestsAreNeverGivenUp)
{
    UseTestClock(0);
    ASSERT_TRUE(ConnectLink(link0, rec, server.port()));
    // A slow reply that comes before the limit keeps the queue's order:
    // the second request leaves only after it.
    ASSERT_EQ(server.Command("hold"), "ok");
    ASSERT_EQ(Send(link0, 1, 1000, 1, Body(51, "q")), 0);
    ASSERT_EQ(Send(link0, 2, 1000, 1, Body(52, "q")), 0);
    link0.TimerTick();
    ASSERT_TRUE(WaitRequests(1));
    now = kHqQueuedReplyLimitMs - 1;
    link0.TimerTick();
    EXPECT_TRUE(StillRequests(1));
    ASSERT_EQ(server.Command("release"), "ok");
    ASSERT_TRUE(WaitReplies(1));
    ASSERT_TRUE(WaitRequests(2));
    ASSERT_TRUE(WaitReplies(2));
    // Long after, with nothing unanswered, ticks give nothing up.
    now = 100 * kHqQueuedReplyLimitMs;
    link0.TimerTick();
    EXPECT_EQ(link0.queuedGivenUp(), 0);
    EXPECT_EQ(link0.ready(), 1);
}

TEST_F(LinkTest, EightImmediateRequestsAtMostAndRefreshWaitsForIdle)
{
    ASSERT_TRUE(ConnectLink(link0, rec, server.port()));
    ASSERT_EQ(server.Command("hold"), "ok");
    for (int i = 0; i < kHqMaxOutstanding; ++i)
        ASSERT_EQ(Send(link0, uint16_t(i + 1), 50, 1, Body(1, "i")), 0);
    EXPECT_EQ(Send(link0, 9, 50, 1, Body(1, "i")), -1);
    EXPECT_EQ(Send(link0, 10, 150, 1, Body(1, "i")), -1);
    // An automatic refresh is refused while the link is not idle.
    EXPECT_EQ(Send(link0, 11, 50, 2, Body(1, "r")), -1);
    EXPECT_EQ(link0.outstanding(), 8);
    ASSERT_TRUE(WaitRequests(8));
    ASSERT_EQ(server.Command("release"), "ok");
    ASSERT_TRUE(WaitReplies(8));
    EXPECT_EQ(link0.outstanding(), 0);
    EXPECT_EQ(link0.idle(), 1);
    EXPECT_EQ(Send(link0, 12, 50, 2, Body(1, "r")), 0);
}

TEST_F(LinkTest, GridKeepsOnlyTheNewestWaitingRequest)
{
    ASSERT_TRUE(ConnectLink(link0, rec, server.port()));
    rec.onReply = [&](const Received& r) {
        if (GetRequestClass(int16_t(HqGet16(reinterpret_cast<const uint8_t*>(r.header.data()) + 7))) == ReqClassGrid)
            link0.OnGridReply(uint8_t(r.header[9]));
    };
    ASSERT_EQ(server.Command("hold"), "ok");
    ASSERT_EQ(Send(link0, 1, 10, 1, Body(7, "first")), 0);
    EXPECT_EQ(link0.gridSlotState(), 1);
    ASSERT_EQ(Send(link0, 2, 10, 1, Body(7, "second")), 0);
    EXPECT_EQ(link0.gridSlotState(), 2);
    ASSERT_EQ(Send(link0, 3, 10, 1, Body(7, "third")), 0);
    EXPECT_EQ(link0.gridSlotState(), 2);
    EXPECT_EQ(link0.outstanding(), 2);
    ASSERT_TRUE(WaitRequests(1));
    ASSERT_EQ(server.Command("release"), "ok");
    ASSERT_TRUE(WaitRequests(2));
    ASSERT_EQ(server.Command("release"), "ok");
    ASSERT_TRUE(WaitReplies(2));
    const auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].substr(20), Hex(Body(7, "third")));
    EXPECT_EQ(link0.gridSlotState(), 0);
    EXPECT_EQ(link0.outstanding(), 0);
}

TEST_F(LinkTest, LostConnectionDuringLoginTellsTheLoginDialogOnce)
{
    int shown = 0;
    std::string text;
    linkEvents.showLinkMessage = [&](const char* t, UINT) {
        ++shown;
        text = t;
    };
    for (const char* how : {"close", "truncate 20"}) {
        rec.all.clear();
        shown = 0;
        ASSERT_TRUE(ConnectLink(link0, rec, server.port()));
        if (std::string(how) == "close") {
            ASSERT_TRUE(Ping(link0));
            rec.all.clear();
            ASSERT_EQ(server.Command("close"), "ok");
        } else {
            ASSERT_EQ(server.Command(how), "ok");
            ASSERT_EQ(Send(link0, 1, 50, 1, Body(1, "cut short")), 0);
        }
        ASSERT_TRUE(Spin([&] { return rec.Count(kMsgLoginLinkLostDone) > 0; })) << how;
        Spin([] { return false; }, 50);
        EXPECT_FALSE(link0.IsConnected());
        EXPECT_EQ(rec.Count(kMsgHqReply), 0u) << how;
        EXPECT_EQ(rec.Count(kMsgLoginLinkLost), 1u);
        EXPECT_EQ(rec.Count(kMsgLoginLinkLostDone), 1u);
        ASSERT_EQ(rec.Count(kMsgHqLinkState), 1u);
        EXPECT_EQ(rec.Of(kMsgHqLinkState)[0].lParam, 1);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(text, kHqLoginLinkLostText);
        EXPECT_EQ(Send(link0, 2, 50, 1, Body(1, "x")), -1);
    }
}

TEST_F(LinkTest, LostConnectionsAfterTheLogin)
{
    UseRecorder(rec, false);
    int lost = 0;
    linkEvents.mainLinkLost = [&] { ++lost; };
    TheHqLinkShell().extendedOnline = true;
    ASSERT_TRUE(ConnectLink(link0, rec, server.port()));
    ASSERT_TRUE(ConnectLink(link1, rec, server.port()));
    ASSERT_TRUE(Ping(link0));
    ASSERT_TRUE(Ping(link1));
    ASSERT_EQ(server.Command("close"), "ok");
    ASSERT_TRUE(Spin([&] { return rec.Count(kMsgHqLinkState) >= 2; }));
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(TheHqLinkShell().extendedOnline);
    EXPECT_EQ(rec.Count(kMsgHqMainLinkDown), 1u);
    EXPECT_EQ(rec.Count(kMsgLoginLinkLost), 0u);
    // It connects again, and works.
    ASSERT_TRUE(ConnectLink(link0, rec, server.port()));
    rec.all.clear();
    ASSERT_EQ(Send(link0, 5, 50, 1, Body(1, "again")), 0);
    ASSERT_TRUE(WaitReplies(1));
}

// A server that stops in the middle of a reply, then stays silent or sends
// a byte now and then, loses the link once the reply is overdue; the loss
// is handled as a closure, so the frame's reconnection follows.
TEST_F(LinkTest, AReplyThatStallsMidwayDropsTheLink)
{
    UseRecorder(rec, false);
    int lost = 0;
    linkEvents.mainLinkLost = [&] { ++lost; };
    TheHqLinkShell().extendedOnline = true;
    link0.SetReplyDeadline(300);
    link1.SetReplyDeadline(300);
    struct Case {
        const char* script;
        int link;
    };
    // Twenty bytes are the header and the first body bytes; a 2,000-byte
    // body dripped at 10 ms a byte would take 20 s.
    const Case cases[] = {
        {"stall 20", 0},
        {"stall 20 10", 0},
        {"stall 3", 0}, // not even the whole sync word
        {"stall 20 10", 1},
    };
    int tag = 1;
    for (const Case& c : cases) {
        CHqLink& link = c.link ? link1 : link0;
        const int before = link.stalledReplies();
        lost = 0;
        ASSERT_TRUE(ConnectLink(link, rec, server.port())) << c.script;
        ASSERT_TRUE(Ping(link)) << c.script;
        rec.all.clear();
        ASSERT_EQ(server.Command("payload 2000 seq"), "ok");
        ASSERT_EQ(server.Command(c.script), "ok");
        ASSERT_EQ(Send(link, uint16_t(tag++), 50, 1, Body(1, "stalls")), 0);
        ASSERT_TRUE(Spin([&] { return rec.Count(kMsgHqLinkState) > 0; })) << c.script;
        EXPECT_FALSE(link.IsConnected()) << c.script;
        EXPECT_EQ(link.stalledReplies(), before + 1) << c.script;
        EXPECT_EQ(rec.Count(kMsgHqReply), 0u) << c.script;
        EXPECT_EQ(rec.Of(kMsgHqLinkState)[0].lParam, 1) << c.script;
        if (c.link == 0) {
            EXPECT_EQ(lost, 1) << c.script;
            EXPECT_EQ(rec.Count(kMsgHqMainLinkDown), 1u) << c.script;
        } else {
            EXPECT_EQ(lost, 0) << c.script;
            EXPECT_FALSE(TheHqLinkShell().extendedOnline) << c.script;
        }
        EXPECT_EQ(Send(link, uint16_t(tag++), 50, 1, Body(1, "x")), -1) << c.script;
        ASSERT_EQ(server.Command("echo"), "ok");
    }
    // It connects again, and works.
    ASSERT_TRUE(ConnectLink(link0, rec, server.port()));
    ASSERT_TRUE(Ping(link0));
}

// The deadline is each reply's own: slow replies within it, an idle link and
// a session longer than the deadline keep the link.
TEST_F(LinkTest, RepliesWithinTheirDeadlineKeepTheLink)
{
    UseRecorder(rec, false);
    linkEvents.mainLinkLost = [] {};
    link0.SetReplyDeadline(2000);
    ASSERT_TRUE(ConnectLink(link0, rec, server.port()));
    // Idle for longer than the deadline.
    Spin([] { return false; }, 2200);
    EXPECT_TRUE(link0.IsConnected());
    // Replies in three pieces 50 ms apart, one after another for 2.5 s:
    // each is whole 100 ms after its first bytes.
    ASSERT_EQ(server.Command("payload 30 seq"), "ok");
    ASSERT_EQ(server.Command("split 16 50000"), "ok");
    for (int i = 0; i < 25; ++i) {
        const size_t before = rec.Count(kMsgHqReply);
        ASSERT_EQ(Send(link0, uint16_t(i + 1), 50, 1, Body(1, "slow")), 0);
        ASSERT_TRUE(WaitReplies(before + 1)) << i;
    }
    EXPECT_TRUE(link0.IsConnected());
    EXPECT_EQ(link0.stalledReplies(), 0);
    EXPECT_EQ(rec.Count(kMsgHqLinkState), 0u);
}

TEST_F(LinkTest, ClosedPortFailsTheConnect)
{
    uint16_t port = 0;
    SOCKET l = plat::net::ListenTcp("127.0.0.1", 0, 1, &port);
    plat::net::CloseSocket(l); // nobody listens there now
    link0.SetHost("127.0.0.1", port);
    ASSERT_EQ(link0.Connect(), 1);
    ASSERT_TRUE(Spin([&] { return rec.Count(kMsgHqConnectResult) > 0; }));
    const Received r = rec.Of(kMsgHqConnectResult)[0];
    EXPECT_EQ(r.wParam, kQuoteConnectFailed);
    EXPECT_EQ(r.lParam, 0);
    EXPECT_EQ(link0.CompleteConnect(unsigned(r.wParam)), 0);
    EXPECT_EQ(link0.GetStatusText(), "不能连接到主站!");
    EXPECT_FALSE(link0.IsConnected());
}

// The GUI thread closes the link while the receive thread waits for it to
// handle a reply: the wait is cancelled, nothing is killed.
TEST_F(LinkTest, CloseWhileAReplyWaitsForTheGuiThread)
{
    ASSERT_TRUE(ConnectLink(link0, rec, server.port()));
    ASSERT_EQ(Send(link0, 1, 50, 1, Body(1, "waits")), 0);
    ASSERT_TRUE(server.WaitRequests(1));
    // Not pumping: the receive thread blocks in its send of 4045.
    EXPECT_EQ(link0.Disconnect(), 1);
    EXPECT_FALSE(link0.IsConnected());
    Spin([] { return false; }, 50);
    EXPECT_EQ(rec.Count(kMsgHqReply), 0u);
    // And a link closed from inside the reply's handler.
    ASSERT_TRUE(ConnectLink(link0, rec, server.port()));
    rec.all.clear();
    rec.onReply = [&](const Received&) { link0.Disconnect(); };
    ASSERT_EQ(Send(link0, 2, 50, 1, Body(1, "closes")), 0);
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_FALSE(link0.IsConnected());
}

TEST(MainLinkLoss, DecidesWhatFollowsALostMainLink)
{
    using A = MainLinkLossAction;
    struct Case {
        const char* what;
        MainLinkLoss s;
        A action;
    };
    auto state = [](auto change) {
        MainLinkLoss s;
        s.minuteOfDay = 10 * 60;
        s.replyWindowVisible = true;
        s.mainFrameUp = true;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"stale table at 8:41", state([](MainLinkLoss& s) { s.tableCurrent = false, s.minuteOfDay = 521; }), A::PreOpenWait},
        {"stale table at 8:40", state([](MainLinkLoss& s) { s.tableCurrent = false, s.minuteOfDay = 520; }), A::Reconnect},
        {"stale table at 9:20", state([](MainLinkLoss& s) { s.tableCurrent = false, s.minuteOfDay = 560; }), A::Reconnect},
        {"current table at 9:00", state([](MainLinkLoss& s) { s.minuteOfDay = 540; }), A::Reconnect},
        {"auto connect, hidden", state([](MainLinkLoss& s) { s.replyWindowVisible = false; }), A::Reconnect},
        {"no auto connect, hidden", state([](MainLinkLoss& s) { s.useAutoConnect = false, s.replyWindowVisible = false; }),
         A::Nothing},
        {"marquee shown", state([](MainLinkLoss& s) { s.useAutoConnect = false, s.marqueeShown = true; }), A::ShowOffline},
        {"marquee, hidden by hot key",
         state([](MainLinkLoss& s) { s.useAutoConnect = false, s.marqueeShown = true, s.hiddenByHotKey = true; }),
         A::Nothing},
        {"converting", state([](MainLinkLoss& s) { s.downloadRunning = true, s.convertingDownload = true; }), A::Nothing},
        {"downloading", state([](MainLinkLoss& s) { s.downloadRunning = true; }), A::DownloadFailedThenReconnect},
        {"ask", state([](MainLinkLoss& s) { s.useAutoConnect = false; }), A::AskThenReconnect},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(DecideMainLinkLoss(c.s)), int(c.action)) << c.what;
}
