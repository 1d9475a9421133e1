// The updater's quote-host way against the test quote server: the file
// request, chunking, connect.cfg and the whole run.

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/support/ProxyPeers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/tools/update/UpdateTestSupport.h"
#include "tools/update/UpdateHqHost.h"
#include "tools/update/UpdateHttp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>
#include <memory>

namespace {

namespace fs = std::filesystem;

std::string Hex(const uint8_t* p, size_t n)
{
    // The expected strings in the tests are written in lower case, so the digits are brought to
    // that form before comparing.
    std::string s = quotesrv::ToHex(std::string(reinterpret_cast<const char*>(p), n));
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(HqFileRequest, MatchesTheWireTable)
{
    // The request is 120 bytes: 20 of fixed fields, then a name field of 100 padded with zeros.
    // Numbers go low byte first, so 1721 (0x06B9) reads "b906", 60000 (0xEA60) reads "60ea0000"
    // and 30000 reads "30750000". The 14 name bytes leave 86 of padding.
    uint8_t r[kHqFileRequestSize];
    BuildHqFileRequest(r, "update/pkg.txt", 60000);
    // kind, tag, routing, mode, 110 twice, 1721, offset, 30000, the name.
    std::string want = "00" "0000" "0000" "00" "6e00" "6e00" "b906" "60ea0000" "30750000"
                       + Hex(reinterpret_cast<const uint8_t*>("update/pkg.txt"), 14) + std::string(2 * 86, '0');
    EXPECT_EQ(Hex(r, sizeof r), want);
    // A name of 150 characters must not run past the field. Its 99th character lands at byte 118,
    // and byte 119 stays zero as the terminator.
    BuildHqFileRequest(r, std::string(150, 'n'), 0);
    EXPECT_EQ(r[20 + 98], 'n');
    EXPECT_EQ(r[20 + 99], 0); // cut to 99
}

TEST(HqConnectCfg, DefaultsAndClamps)
{
    // Each case leaves some keys out, so defaults and clamps show together. With HostNum=3 a
    // PrimaryHost of 9 falls back to index 2, the last host, whose key is IPAddress03. HostNum=80
    // is held to 50, and with no hosts the primary is -1. 257 is 0x101, so its low byte is 1 and
    // means SOCKS5.
    qortest::TempFolder folder;
    const struct {
        const char* text;
        int kind, count, primary;
        const char* address;
    } cases[] = {
        {"[HQHOST]\nHostNum=3\nPrimaryHost=9\nIPAddress03=10.0.0.3\n", kProxyHttp, 3, 2, "10.0.0.3"},
        {"[PROXY]\nSockType=7\n[HQHOST]\nHostNum=80\n", kProxySocks4, 50, 0, ""},
        {"[PROXY]\nSockType=1\n[HQHOST]\nHostNum=0\n", kProxySocks5, 0, -1, nullptr},
        {"[PROXY]\nSockType=257\n", kProxySocks5, 0, -1, nullptr}, // the low byte counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        folder.write("connect.cfg", c.text);
        ProxySettings proxy;
        UpdaterHostList hosts;
        ReadConnectCfg(&proxy, &hosts, (folder.winPath() + "connect.cfg").c_str());
        EXPECT_EQ(proxy.proxyType, c.kind);
        // No case names a port, so 80, 443 here and 7709 below are the reader's own defaults.
        EXPECT_EQ(proxy.proxyPort, 80);
        EXPECT_EQ(proxy.relayPort[0], 443);
        EXPECT_EQ(hosts.count, c.count);
        EXPECT_EQ(hosts.primary, c.primary);
        // Without hosts the primary is -1 and would index before the arrays, so that case carries
        // a null address and skips the look-up.
        if (c.address) {
            EXPECT_STREQ(hosts.addresses[c.primary], c.address);
            EXPECT_EQ(hosts.ports[c.primary], 7709);
        }
    }
}

// A quote server serving the fixture's server folder under "update/".
class HqUpdate : public ::testing::Test {
protected:
    // The options are filled in by a lambda because market needs them at its construction. Twenty
    // codes a market and no extended ones keep the quote data small; these tests only ask for
    // files.
    HqUpdate()
        : market([] {
              marketgen::Options o;
              o.szCount = 20;
              o.shCount = 20;
              o.extCount = 0;
              return o;
          }())
    {
        market.updateFolder = (fx.server.path() / "update").string();
        // Wraps the market's answers to count file requests. The request number is in the first
        // two bytes, low byte first: 0xB9, 0x06 for 1721. Every request is passed on, counted or
        // not.
        server.market = [this](const std::string& request, std::string* reply) {
            if (request.size() >= 2 && uint8_t(request[0]) == (1721 & 0xFF) && uint8_t(request[1]) == (1721 >> 8))
                ++fileRequests;
            return market.Answer(request, reply);
        };
        // The server must be started before connect.cfg is written, because port 0 lets the system
        // choose and only then is the real number known.
        EXPECT_TRUE(server.Start(0));
        fx.program.write("connect.cfg", "[HQHOST]\nHostNum=1\nPrimaryHost=0\nIPAddress01=127.0.0.1\nPort01="
                                            + std::to_string(server.port()) + "\n");
        fx.state.transport = UpdaterTransport();
        fx.state.fromQuoteHost = 1;
        fx.state.stem = "pkg";
        // Names under .invalid never resolve, so a run that went to this web address and not to
        // the quote host would fail.
        fx.state.parts[0] = "http://www.example.invalid/up/pkg.txt";
    }
    // The list and the files where the host serves them: update/pkg.txt and
    // update/pkg/<listed path>.
    void Serve(const std::vector<updtest::ListFile>& files)
    {
        // ServeList builds the list text; the loop then puts the bytes where the quote host looks
        // for them. A leading backslash is dropped and the others become slashes: "\SUB\b.dll" is
        // written to update/pkg/SUB/b.dll.
        std::string list = fx.ServeList("6", files);
        for (const updtest::ListFile& f : files) {
            std::string rel = f.listed[0] == '\\' ? f.listed.substr(1) : f.listed;
            for (char& c : rel)
                if (c == '\\')
                    c = '/';
            fx.server.write("update/pkg/" + rel, f.bytes);
        }
        fx.server.write("update/pkg.txt", list);
    }

    // Declared first, so its folders exist before the market and the server are built and outlast
    // both when the fixture is torn down.
    updtest::UpdateFixture fx;
    quotesrv::MarketHandlers market;
    quotesrv::QuoteServer server;
    // Raised in the server's handler while a test may be polling it from another thread, hence
    // atomic.
    std::atomic<int> fileRequests{0};
};

TEST_F(HqUpdate, PerFileRunFetchesEveryChunk)
{
    // The length is given because the sync word ends in a zero byte, where a plain C string would
    // stop.
    std::string sync = std::string(100, 's') + std::string("\xB1\xCB\x74\x00", 4) + "tail";
    std::string big(60000, 'k');
    // Bytes 29998 to 30001 are replaced, so two fall in the first chunk and two in the second.
    big.replace(29998, 4, "\xB1\xCB\x74\x00", 4); // a sync word across the chunk border
    // The sizes sit around the chunk size of 30000. A chunk shorter than that ends a file, so
    // 29999 bytes take one request, 30001 take two, and 60000 take three because both full chunks
    // leave the end open.
    Serve({{"a.dll", std::string(29999, 'a')}, {"\\SUB\\b.dll", std::string(30001, 'b')}, {"c.dat", big},
           {"d.bin", sync}});
    EXPECT_EQ(RunUpdateSteps(fx.state), 1) << fx.state.statusText << " / " << fx.state.detailText;
    EXPECT_EQ(fx.program.read("a.dll"), std::string(29999, 'a'));
    EXPECT_EQ(fx.program.read("SUB/b.dll"), std::string(30001, 'b'));
    EXPECT_EQ(fx.program.read("c.dat"), big);
    EXPECT_EQ(fx.program.read("d.bin"), sync);
    // The list 1, a 1, b 2, c 3 (the last one empty), d 1.
    EXPECT_EQ(fileRequests.load(), 8);
}

TEST_F(HqUpdate, CountsOfRequestsFollowTheChunks)
{
    // The count is size / 30000 + 1: 29999 gives 1, 30000 gives 2 and 90000 gives 4. An empty file
    // still takes one request.
    const struct {
        size_t size;
        int requests;
    } cases[] = {{0, 1}, {29999, 1}, {30000, 2}, {30001, 2}, {90000, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        fx.server.write("update/f", std::string(c.size, 'f'));
        fileRequests = 0;
        std::string error;
        const std::string local = (fx.temp.path() / "f").string();
        ProxySettings direct;
        EXPECT_EQ(DownloadFromHqHost(fx.state, direct, "127.0.0.1", server.port(), "update/f", local, error,
                                     int64_t(c.size), INT32_MAX),
                  1)
            << error;
        // The text is filled in on success as well, so a caller cannot take a non-empty text for a
        // failure.
        EXPECT_EQ(error, "下载成功!");
        EXPECT_EQ(fileRequests.load(), c.requests);
        EXPECT_EQ(fs::file_size(local), c.size);
    }
}

// A file of many chunks, sync words here and there (some across a chunk's
// border), arrives byte for byte however its replies travel.
TEST_F(HqUpdate, ManyChunksArriveByteForByte)
{
    const size_t chunks = 41;
    std::string bytes(chunks * kHqFileChunk + 123, '\0');
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The top byte
    // is taken because the low bits of such a generator repeat quickly.
    uint32_t x = 11;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    const std::string sync("\xB1\xCB\x74\x00", 4);
    // The step is a whole number of chunks plus 777, so the sync word moves within its chunk:
    // offset 1000 first, then 1777 in a later chunk.
    for (size_t at = 1000; at + 4 <= bytes.size(); at += 7 * kHqFileChunk + 777)
        bytes.replace(at, 4, sync);
    // These start two bytes before a border. For k = 3 the word covers bytes 89998 to 90001.
    for (size_t k = 3; k < chunks; k += 9)
        bytes.replace(k * kHqFileChunk - 2, 4, sync);
    fx.server.write("update/many", bytes);
    const int64_t size = int64_t(bytes.size());
    // The same file is fetched under different listed sizes and ways of replying. It has 41 full
    // chunks and 123 bytes more, so 42 requests are due whenever the count is settled.
    const struct {
        const char* name;
        int64_t expected;
        const char* script;
        int requests; // -1: not settled (asked ahead past the end)
    } cases[] = {
        {"listed", size, "", int(chunks) + 1},
        {"none listed", -1, "", int(chunks) + 1},
        {"compressed", size, "compress on", int(chunks) + 1},
        {"in small pieces", size, "split 1500", int(chunks) + 1},
        {"listed longer", size + 5 * int64_t(kHqFileChunk), "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server lives through all the rounds, so the settings of the round before are taken
        // back first.
        EXPECT_EQ(server.Command("compress off"), "ok");
        EXPECT_EQ(server.Command("split 0"), "ok");
        if (*c.script) {
            EXPECT_EQ(server.Command(c.script), "ok");
        }
        fileRequests = 0;
        std::string error;
        const std::string local = (fx.temp.path() / "many").string();
        ProxySettings direct;
        EXPECT_EQ(DownloadFromHqHost(fx.state, direct, "127.0.0.1", server.port(), "update/many", local, error,
                                     c.expected, INT32_MAX),
                  1)
            << error;
        // Compared inside EXPECT_TRUE so that a mismatch does not print more than a megabyte of
        // bytes.
        EXPECT_TRUE(fx.temp.read("many") == bytes);
        if (c.requests >= 0) {
            EXPECT_EQ(fileRequests.load(), c.requests);
        }
    }
}

// Within the listed size the next chunks are asked for before the first
// has come back; with no size listed, one at a time.
TEST_F(HqUpdate, RequestsGoAheadOnlyWithinTheListedSize)
{
    fx.server.write("update/f", std::string(10 * kHqFileChunk + 5, 'f'));
    // At most four requests are out at once. A listed size of 60000 allows three, at 0, 30000 and
    // 60000, the last to find the end. With -1 or 0 there is no size to go by, so one is sent at a
    // time.
    const struct {
        int64_t expected;
        int ahead;
    } cases[] = {{10 * kHqFileChunk + 5, 4}, {2 * kHqFileChunk, 3}, {-1, 1}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        fileRequests = 0;
        EXPECT_EQ(server.Command("hold"), "ok");
        std::string error;
        std::atomic<int> result{-1};
        const std::string local = (fx.temp.path() / "f").string();
        // The download blocks while the replies are held, so it runs on its own thread and this
        // one watches the request count.
        std::thread download([&] {
            ProxySettings direct;
            result = DownloadFromHqHost(fx.state, direct, "127.0.0.1", server.port(), "update/f", local, error,
                                        c.expected, INT32_MAX);
        });
        // Waits up to five seconds for the expected count, so a slow machine does not fail the
        // test.
        for (int i = 0; i < 500 && fileRequests.load() < c.ahead; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // One more would have come by the time every reply is back; none
        // may come while they are held.
        EXPECT_EQ(fileRequests.load(), c.ahead);
        // A reply settled just before the release may still have gone to
        // the held ones: release until the download is done.
        for (int i = 0; i < 1000 && result.load() < 0; ++i) {
            EXPECT_EQ(server.Command("release"), "ok");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The thread uses this round's locals by reference, so it must end before they go. The
        // error text is read only after the join.
        download.join();
        EXPECT_EQ(result.load(), 1) << error;
        EXPECT_EQ(fs::file_size(local), 10 * kHqFileChunk + 5);
    }
}

TEST_F(HqUpdate, FailuresEndWithTheirTexts)
{
    const std::string receiveFailed = "接收数据失败,网络被断开或文件不存在!";
    // A failed download returns 0, sets the text and leaves no file at the local path. A failed
    // connection has a text of its own; a missing file, an overlong one and a body that does not
    // inflate share the other.
    ProxySettings direct;
    std::string error;
    const std::string local = (fx.temp.path() / "x").string();
    // A missing file: an empty answer.
    EXPECT_EQ(DownloadFromHqHost(fx.state, direct, "127.0.0.1", server.port(), "update/none", local, error, 0,
                                 INT32_MAX),
              0);
    EXPECT_EQ(error, receiveFailed);
    EXPECT_FALSE(fs::exists(local));
    // More than the listed size may hold.
    fx.server.write("update/long", std::string(40000, 'l'));
    EXPECT_EQ(DownloadFromHqHost(fx.state, direct, "127.0.0.1", server.port(), "update/long", local, error, 100,
                                 100),
              0);
    EXPECT_EQ(error, receiveFailed);
    EXPECT_FALSE(fs::exists(local));
    // Nobody there.
    const uint16_t closed = [] {
        uint16_t port = 0;
        SOCKET s = plat::net::ListenTcp("127.0.0.1", 0, 1, &port);
        plat::net::CloseSocket(s);
        return port;
    }();
    EXPECT_EQ(DownloadFromHqHost(fx.state, direct, "127.0.0.1", closed, "update/long", local, error, 0, INT32_MAX),
              0);
    EXPECT_EQ(error, "不能连接到主站!");
    // Compressed bodies that do not inflate.
    EXPECT_EQ(server.Command("badzip 1"), "ok");
    EXPECT_EQ(DownloadFromHqHost(fx.state, direct, "127.0.0.1", server.port(), "update/long", local, error, 0,
                                 INT32_MAX),
              0);
    EXPECT_EQ(error, receiveFailed);
}

TEST_F(HqUpdate, HostileChunksFailOrStopAtTheirBounds)
{
    const std::string receiveFailed = "接收数据失败,网络被断开或文件不存在!";
    fx.server.write("update/f", std::string(30000, 'f'));
    // The limit ends a reply that never stops, with or without a listed size. In "tail5" the data
    // is complete when the empty chunk comes, so that case succeeds, and "none" shows that a
    // download works again once the faults are off.
    const struct {
        const char* fault;
        int64_t expected, limit;
        int result;
    } cases[] = {
        {"short", 30000, INT32_MAX, 0},     // a body under 5 bytes
        {"beyond", 30000, INT32_MAX, 0},    // n past the body
        {"oversize", 30000, INT32_MAX, 0},  // a chunk over 30000
        {"endless", 30000, 30000, 0},       // more than the listed size may hold
        {"endless", -1, 100000, 0},         // more than the limit, no size listed
        {"tail5", 30000, INT32_MAX, 1},     // the empty chunk at the listed size ends the file
        {"none", 30000, INT32_MAX, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " " + std::to_string(c.expected));
        ASSERT_EQ(market.ServiceCommand(std::string("service update-fault ") + c.fault), "ok");
        std::string error;
        const std::string local = (fx.temp.path() / "f").string();
        ProxySettings direct;
        EXPECT_EQ(DownloadFromHqHost(fx.state, direct, "127.0.0.1", server.port(), "update/f", local, error,
                                     c.expected, c.limit),
                  c.result);
        if (c.result) {
            EXPECT_EQ(fs::file_size(local), 30000u);
        } else {
            EXPECT_EQ(error, receiveFailed);
            EXPECT_FALSE(fs::exists(local));
        }
    }
    // An unknown fault name is refused, so the "ok" asserted in the loop proves that each fault
    // was really set.
    EXPECT_NE(market.ServiceCommand("service update-fault sideways"), "ok");
}

TEST_F(HqUpdate, CompressedRepliesAreInflated)
{
    EXPECT_EQ(server.Command("compress on"), "ok");
    // 45000 bytes make two chunks, so more than one compressed body has to be inflated and joined.
    Serve({{"a.dll", std::string(45000, 'z')}});
    EXPECT_EQ(RunUpdateSteps(fx.state), 1) << fx.state.detailText;
    EXPECT_EQ(fx.program.read("a.dll"), std::string(45000, 'z'));
}

TEST_F(HqUpdate, AWrongDigestLeavesTheRunUnfinished)
{
    fx.program.write("a", "old a");
    Serve({{"a", "new a"}});
    // Overwritten after the list was made. Both texts have five bytes, so the digest alone gives
    // the change away.
    fx.server.write("update/pkg/a", "bad a");
    EXPECT_EQ(RunUpdateSteps(fx.state), 0);
    EXPECT_EQ(fx.state.statusText, "更新未完成!");
    EXPECT_EQ(fx.program.read("a"), "old a");
}

TEST_F(HqUpdate, AMissingListFailsTheRun)
{
    // Nothing has been served, so the request for update/pkg.txt gets an empty answer and the run
    // ends with the download's own text.
    EXPECT_EQ(RunUpdateSteps(fx.state), 0);
    EXPECT_EQ(fx.state.detailText, "接收数据失败,网络被断开或文件不存在!");
}

} // namespace

namespace {

// connect.cfg's proxy keys lead the whole run through a real proxy.
TEST_F(HqUpdate, ThroughTheProxiesOfConnectCfg)
{
    qortest::TempFolder dir;
    const struct {
        const char* name;
        int kind;
        const char* user;
    } cases[] = {{"SOCKS5 with a user", kProxySocks5, "upd"}, {"SOCKS5", kProxySocks5, ""},
                 {"SOCKS4", kProxySocks4, ""}, {"HTTP CONNECT", kProxyHttp, ""},
                 {"HTTP CONNECT with Basic", kProxyHttp, "upd"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        proxytest::ProxyProcess proxy;
        uint16_t port = proxytest::FreePort();
        std::string why;
        const bool started
            = c.kind == kProxyHttp
                  ? proxytest::StartTinyproxy(proxy, dir.path() / c.name, port, server.port(), c.user,
                                              *c.user ? "secret" : "", &why)
              : c.kind == kProxySocks4
                  ? proxytest::StartDante(proxy, dir.path() / c.name, port, proxytest::ClosedPort(), &why)
                  : proxytest::StartMicrosocks(proxy, dir.path() / c.name, port, c.user, "secret", &why);
        if (!started) {
            // A proxy that cannot be started counts as a failure, but the remaining proxies are
            // still tried.
            ADD_FAILURE() << why;
            continue;
        }
        // Written anew each round, since the proxy's port changes. ProxyPass is there even without
        // a user, and those rounds must still get through.
        fx.program.write("connect.cfg", "[PROXY]\nHasProxy=1\nSockType=" + std::to_string(c.kind)
                                            + "\nProxyIP=127.0.0.1\nProxyPort=" + std::to_string(port)
                                            + "\nProxyUser=" + c.user + "\nProxyPass=secret\n[HQHOST]\nHostNum=1\n"
                                            + "IPAddress01=127.0.0.1\nPort01=" + std::to_string(server.port()) + "\n");
        // The content carries the round's name, so a file left from an earlier round cannot pass
        // for this one's.
        const std::string fresh = std::string("new ") + c.name;
        fx.program.write("a.dll", "old a");
        Serve({{"a.dll", fresh}});
        // The state still holds the outcome of the last run. The queue, result and finished flag
        // are set back by hand before it is used again.
        fx.state.queue.clear();
        fx.state.result = 1;
        fx.state.finished = 0;
        EXPECT_EQ(RunUpdateSteps(fx.state), 1) << fx.state.detailText;
        EXPECT_EQ(fx.program.read("a.dll"), fresh);
    }
}

} // namespace
