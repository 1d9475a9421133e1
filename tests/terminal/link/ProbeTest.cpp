// Host probes and the fastest-host search against test quote servers.
#include "tests/terminal/link/LinkTestUtil.h"

#include "shared/proxy/ProxySettings.h"
#include "tests/support/ProxyPeers.h"
#include "terminal/link/hosts/HostProbe.h"
#include "shared/quote/HqFraming.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace linktest;

namespace {

// Runs the host scoring, the reply reader, single probes and the fastest-host search against quote
// server processes on the loopback address. Server starts a process with a given load, capacity
// and script, AddHost puts its port into a HostList, and the search answers with a position in
// that list, so the order of the AddHost calls decides the expected numbers. These short timings
// keep a failing probe from holding a test up. The proxy settings are shared by the whole process,
// so tests that open connections reset them before the first probe.
HostProbeTimings Quick()
{
    HostProbeTimings t;
    t.replyWaitMs = 500;
    t.replyGiveUpMs = 1000;
    t.failurePauseMs = 0;
    t.proxy.directConnectMs = 2000;
    t.proxy.failurePauseMs = 0;
    return t;
}

// Appends at the current count, so the first host added has index 0. The caller keeps the count
// within the arrays of HostList.
void AddHost(HostList& list, uint16_t port, int weight = 0)
{
    const int i = list.count++;
    std::snprintf(list.address[i], kHostTextSize, "127.0.0.1");
    list.port[i] = port;
    list.weight[i] = weight;
}

// Gives null when the process does not start or answers a script line with something other than
// "ok"; callers assert the pointer before they ask for the port.
std::unique_ptr<ServerProcess> Server(int load, int capacity, const std::vector<std::string>& script = {})
{
    auto s = std::make_unique<ServerProcess>();
    if (!s->Start({"--load", std::to_string(load), "--capacity", std::to_string(capacity)}))
        return nullptr;
    for (const std::string& line : script)
        if (s->Command(line) != "ok")
            return nullptr;
    return s;
}

using proxytest::ClosedPort;

} // namespace

TEST(HostProbe, ScoreWeighsTimeLoadAndWeight)
{
    struct Case {
        int a, b, t, weight, score;
    };
    // The expected scores fit load + 0.9 * time up to load 80, 2 * load + 0.8 * time above 80 and
    // 3 * load + 0.7 * time above 90, and the lower score wins. Load 95 at 40 ms gives 285 + 28 =
    // 313; a weight of 50 takes half off and the fraction is dropped, 156.
    const Case cases[] = {
        {50, 100, 100, 0, 140},   // load 50
        {95, 100, 40, 0, 313},    // load 95
        {95, 100, 40, 50, 156},   // the same, weight 50
        {85, 100, 50, 0, 210},    // load 85
        {81, 100, 0, 0, 162},     // just over 80
        {80, 100, 10, 0, 89},     // 80 is not over 80
        {91, 100, 10, 0, 280},    // just over 90
        {7, 0, 10, 0, -1},        // no capacity: not ranked
        {7, -3, 10, 0, -1},
    };
    for (const Case& c : cases) {
        HostProbeResult r;
        r.first = c.a;
        r.second = c.b;
        r.replyMs = c.t;
        EXPECT_EQ(HostProbeScore(r, c.weight), c.score) << c.a << "/" << c.b << " " << c.t << "ms w" << c.weight;
    }
}

namespace {

// The reply as a peer sends it: the header with its two lengths and flags,
// then the body.
std::string ProbeReply(const std::string& body, int claimed, bool compressed)
{
    std::string r(kHqReplyHeaderSize, '\0');
    // Low byte first: 427, or 0x01AB, goes out as AB 01.
    auto put16 = [&](size_t at, int v) {
        r[at] = char(v & 0xFF);
        r[at + 1] = char((v >> 8) & 0xFF);
    };
    if (compressed)
        r[4] = char(kHqReplyCompressed);
    // The first length is what the body really holds; the second is the caller's claim, so a case
    // can make the two disagree.
    put16(12, int(body.size()));
    put16(14, claimed);
    return r + body;
}

std::string Deflated(const std::string& plain)
{
    // compressBound gives the worst-case size. compress then sets n to the bytes it wrote, and the
    // string must shrink to that, or the padding would count as body.
    uLongf n = compressBound(uLong(plain.size()));
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(plain.data()), uLong(plain.size()));
    out.resize(n);
    return out;
}

} // namespace

TEST(HostProbe, TheReplyLengthIsWhatArrived)
{
    const std::string body(427, 'b');
    // An uncompressed reply yields its arrived size unless it claims more than that, which yields
    // 0. For a compressed one the claim is the room to inflate into: 1000 is enough for the 427
    // bytes, 100 is not.
    const struct {
        const char* name;
        std::string reply;
        int length;
    } cases[] = {
        {"plain", ProbeReply(body, 427, false), 427},
        {"plain, claiming less than it carries", ProbeReply(body, 12, false), 12},
        {"plain, claiming more than arrived", ProbeReply(std::string(12, 'b'), 427, false), 0},
        {"plain, claiming more than the buffer", ProbeReply(std::string(12, 'b'), 65535, false), 0},
        {"plain, empty", ProbeReply("", 0, false), 0},
        {"compressed", ProbeReply(Deflated(body), 427, true), 427},
        {"compressed, claiming more: what came out", ProbeReply(Deflated(body), 1000, true), 427},
        {"compressed, claiming less: no room", ProbeReply(Deflated(body), 100, true), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        // The whole reply sits in the socket before the reader starts, so no second thread is
        // needed. The sending end stays open during the read, so the reader gets no end of stream
        // to stop at.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ASSERT_EQ(::send(pair[1], c.reply.data(), c.reply.size(), 0), ssize_t(c.reply.size()));
        // Stale bytes of an earlier reply must not pass for this one's.
        std::vector<uint8_t> buffer(kHqReplyBufferSize, 'x');
        const int n = ReceiveProbeReply(pair[0], buffer.data(), Quick());
        EXPECT_EQ(n, c.length);
        if (n > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), size_t(n)), body.substr(0, size_t(n)));
        }
        ::close(pair[0]);
        ::close(pair[1]);
    }
}

TEST(HostProbe, ProbesAskWithTheirOwnRequestAndCheckTheLength)
{
    TheProxySettings() = ProxySettings{};
    auto s = Server(37, 200);
    ASSERT_TRUE(s);
    HostProbeResult r;
    EXPECT_EQ(ProbeQuoteHost("127.0.0.1", s->port(), &r, 3, 0, Quick()), 1);
    EXPECT_EQ(r.first, 37);
    EXPECT_EQ(r.second, 200);
    EXPECT_EQ(HostProbeResultText(), "处理成功!");
    EXPECT_EQ(ProbeQuoteHost("127.0.0.1", s->port(), &r, 4, 1, Quick()), 1);
    EXPECT_EQ(ProbeHostForSpeedTest("127.0.0.1", s->port(), &r, 5, Quick()), 1);
    // The server may log a request after answering it, so the three entries are awaited before
    // they are indexed.
    ASSERT_TRUE(s->WaitRequests(3));
    const auto reqs = s->Requests();
    // After the first byte come tag, routing and mode, all zero, then the body length 2 written
    // twice, low byte first, and the two body bytes.
    EXPECT_EQ(reqs[0], "0c" "0000" "0000" "00" "0200" "0200" "1500");
    EXPECT_EQ(reqs[1], "01" "0000" "0000" "00" "0200" "0200" "5524");
    // The two bytes after the body are not counted in its length.
    EXPECT_EQ(reqs[2], "0e" "0000" "0000" "00" "0200" "0200" "b80b");
    // A compressed answer is inflated first.
    ASSERT_EQ(s->Command("compress on"), "ok");
    EXPECT_EQ(ProbeQuoteHost("127.0.0.1", s->port(), &r, 6, 0, Quick()), 1);
    EXPECT_EQ(r.first, 37);
    // Any other length is a failed probe.
    ASSERT_EQ(s->Command("compress off"), "ok");
    // 426 and 428 lie on either side of the accepted 427, which shows that the length must match
    // exactly and is not a minimum.
    for (int length : {426, 428, 12, 0}) {
        ASSERT_EQ(s->Command("probelen " + std::to_string(length)), "ok");
        EXPECT_EQ(ProbeQuoteHost("127.0.0.1", s->port(), &r, 7, 0, Quick()), 0) << length;
        EXPECT_EQ(HostProbeResultText(), "接收数据失败!");
    }
    // Out of the index range.
    EXPECT_EQ(ProbeQuoteHost("127.0.0.1", s->port(), &r, 150, 0, Quick()), 0);
    EXPECT_EQ(ProbeQuoteHost("127.0.0.1", s->port(), &r, -1, 0, Quick()), 0);
}

TEST(HostProbe, FailingHostsAreLeftOut)
{
    TheProxySettings() = ProxySettings{};
    // The good host has load 60 while the faulty ones claim 1 of 100 or have no capacity, so a
    // faulty host that was ranked by mistake would win.
    auto good = Server(60, 100);
    auto wrongLength = Server(1, 100, {"probelen 100"});
    auto noCapacity = Server(1, 0);
    auto silent = Server(1, 100, {"drop 5"});
    auto cut = Server(1, 100, {"truncate 10"});
    ASSERT_TRUE(good && wrongLength && noCapacity && silent && cut);
    // A listener that never accepts: the connect completes, no answer comes.
    uint16_t deafPort = 0;
    // Port 0 lets the system choose, and the choice comes back in deafPort. The socket stays open
    // until the last search is over; closed earlier, it would refuse connections instead of
    // staying silent.
    const SOCKET deaf = plat::net::ListenTcp("127.0.0.1", 0, 4, &deafPort);

    HostList list;
    AddHost(list, ClosedPort());
    AddHost(list, wrongLength->port());
    AddHost(list, noCapacity->port());
    AddHost(list, silent->port());
    AddHost(list, deafPort);
    AddHost(list, cut->port());
    AddHost(list, good->port());
    // Failed probes pause before they end, so the answering hosts are
    // counted first.
    HostProbeTimings t = Quick();
    t.searchWaitMs = 3000;
    t.failurePauseMs = 300;
    t.proxy.failurePauseMs = 300;
    // Six failing hosts come first, so the good one has index 6.
    EXPECT_EQ(FindFastestHost(list, 0, t), 6);

    HostList none;
    AddHost(none, ClosedPort());
    AddHost(none, deafPort);
    // With no usable answer, or no host at all, the result is -1 and not an index.
    EXPECT_EQ(FindFastestHost(none, 0, t), -1);
    EXPECT_EQ(FindFastestHost(HostList{}, 0, t), -1);
    plat::net::CloseSocket(deaf);
}

TEST(HostProbe, FastestHostSearchRanksByScore)
{
    TheProxySettings() = ProxySettings{};
    // The best host is listed last and its rivals answer late.
    auto busy = Server(95, 100, {"delay 200"});
    auto fair = Server(85, 100, {"delay 200"});
    auto light = Server(50, 100);
    ASSERT_TRUE(busy && fair && light);
    HostList list;
    AddHost(list, busy->port());
    AddHost(list, fair->port());
    AddHost(list, light->port());
    EXPECT_EQ(FindFastestHost(list, 0, Quick()), 2);

    // A heavy weight makes the busy host the better one.
    auto busyNow = Server(95, 100);
    ASSERT_TRUE(busyNow);
    HostList weighed;
    // Weight 90 leaves a tenth of the score: about 285 becomes 28, below the light host's 50.
    AddHost(weighed, busyNow->port(), 90);
    AddHost(weighed, fair->port());
    AddHost(weighed, light->port());
    EXPECT_EQ(FindFastestHost(weighed, 0, Quick()), 0);

    // One host: the search waits for its probe.
    HostList one;
    AddHost(one, fair->port());
    EXPECT_EQ(FindFastestHost(one, 0, Quick()), 0);

    // The list of extended-market hosts probes in the extended form.
    TheQuoteHostList(2) = HostList{};
    AddHost(TheQuoteHostList(2), light->port());
    // The light server has answered earlier searches, so its log is not empty; the old size is the
    // index of the next request.
    const size_t before = light->Requests().size();
    EXPECT_EQ(FindFastestHost(2), 0);
    ASSERT_TRUE(light->WaitRequests(before + 1));
    EXPECT_EQ(light->Requests()[before].substr(0, 2), "01");
}
