// The trading connection over real TCP against the test gateway: the key
// exchange, enciphered round trips, the reply path's faults, and the routes
// through real proxies.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/wnd/Wnd.h"
#include "tests/peers/trading_gateway/TradingGateway.h"
#include "tests/support/AnsweringTradeBox.h"
#include "tests/support/ProxyPeers.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"
#include "tests/trading/link/PaneShows.h"

namespace {

// Keeps the message numbers a window receives, in order, so a test can tell which window was told
// and what.
struct Window : plat::Wnd {
    std::vector<UINT> messages;
    LRESULT OnMessage(UINT m, WPARAM, LPARAM) override
    {
        messages.push_back(m);
        return 0;
    }
};

int g_boxes = 0;
std::string g_boxText;
// Returns at once as if a button had been pressed, and keeps the count and the last text for the
// checks.
int CountBox(const char* text, const char*, int, int)
{
    ++g_boxes;
    g_boxText = text;
    return 1;
}

// Runs the Qt event loop on the test's own thread until done() holds, because replies reach the
// windows through that loop. The condition is tested before the clock, so one that already holds
// succeeds without waiting. The short sleep keeps the wait from using a whole processor.
template <class F> bool SpinUntil(F done, int ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class Link : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_wtRoute = WtRouteSettings {};
        // Clears the whole link state first; the request and the main frame are entered
        // afterwards, or they would be lost.
        g_linkState = WtLinkState {};
        ASSERT_TRUE(request.AllocBuffers());
        g_linkState.request = &request;
        pane.Show(form);
        g_linkState.mainFrame = frame;
        qortest::AnswerTradeBoxes(&CountBox);
        g_boxes = 0;
        // Without this a session key from an earlier test would remain, and the tests that need a
        // link without a key would not have one.
        g_linkCrypto.Reset();
        ASSERT_TRUE(gateway.Start(0));
    }
    void TearDown() override
    {
        // The connection goes while the gateway and both windows still exist. The request pointer
        // is cleared because the request is a member of the fixture and ends with it.
        conn.reset();
        gateway.Stop();
        qortest::AnswerTradeBoxes(nullptr);
        g_linkState.request = nullptr;
    }

    bool Open(const char* host, uint16_t port)
    {
        conn = std::make_unique<CWtConnection>();
        conn->SetTarget(host, port);
        // Made current before connecting, since Exchange sends through the global request sender
        // and not through conn.
        SetCurrentWtConnection(conn.get());
        if (!conn->Connect())
            return false;
        // Connect only starts the route. State 0 means undecided, 1 open and anything else failed.
        // The connection is kept after a failure, so a test can read its status text.
        return SpinUntil([&] { return conn->RouteState() != 0; }) && conn->RouteState() == 1;
    }

    // Sends and waits for the form's message; 0 when none came.
    UINT Exchange(const std::vector<uint8_t>& msg, uint16_t tag, uint16_t subTag, int waitMs = 5000)
    {
        form.messages.clear();
        frame.messages.clear();
        // Frees what the last exchange left behind and then marks the slot busy for this request.
        // Several tests check that a refused or dropped message clears the mark again.
        ReleaseRequestSlot();
        g_linkState.requestBusy = 1;
        // The gateway returns these tags in the reply header, so they must be set before sending.
        g_wtSession.answerTag = tag;
        g_wtSession.answerSubTag = subTag;
        if (GetWtRequestSender()->SendRequest(int(msg.size()), msg.data()) != 1)
            return 0;
        // Either window ends the wait. A message to the form takes precedence, and the main
        // frame's counts only when the form got none.
        SpinUntil([&] { return !form.messages.empty() || !frame.messages.empty(); }, waitMs);
        if (!form.messages.empty())
            return form.messages.back();
        return frame.messages.empty() ? 0 : frame.messages.back();
    }
    std::vector<uint8_t> ReplyData()
    {
        // The plain length comes from the header of the last reply, so a reply emptied by the
        // receive path gives an empty vector. Read it before the next exchange overwrites the
        // buffer.
        const WtReplyHeader h = ReadReplyHeader(g_linkState.lastReplyHeader);
        return std::vector<uint8_t>(request.replyBuffer, request.replyBuffer + h.plainLength);
    }

    void KeyExchange()
    {
        // Generating an RSA key pair is slow, so it happens once per process and later calls copy
        // the finished record.
        static SecurityRecord record = [] {
            SecurityRecord r {};
            r.rsaSizeIndex = 4;
            r.digestFlag = 1;
            r.cipherAlgo = 0;
            r.digestAlgo = 0;
            r.clientKind = 1;
            CSessionCrypto c;
            c.ApplySecurityRecord(&r);
            c.GenerateKeyPair();
            return r;
        }();
        // Each test works on the global copy, so the static record stays as it was generated.
        g_securityRecord = record;
        ASSERT_EQ(g_linkCrypto.ApplySecurityRecord(&g_securityRecord), 1);
        // Message 8 is the two-byte code followed by the 260 bytes of the public key, 262 in all.
        std::vector<uint8_t> m8(262);
        WtPut16(m8.data(), 8);
        std::memcpy(m8.data() + 2, &g_securityRecord.publicKey, 260);
        ASSERT_EQ(Exchange(m8, 802, 8), 0x5537u);
        ASSERT_EQ(ReplyData().size(), 260u);
        // Message 9 is only its code, low byte first. The reply holds the block from which the
        // session key is installed; until that is done enciphered codes such as 1650 cannot be
        // sent.
        ASSERT_EQ(Exchange({9, 0}, 802, 9), 0x5537u);
        std::vector<uint8_t> block = ReplyData();
        ASSERT_EQ(g_linkCrypto.InstallSessionKey(block.data(), int(block.size())), 1);
    }

    static std::vector<uint8_t> Gateway(uint16_t function, const char* text)
    {
        // A gateway message has a 28-byte head with code 1650 at offset 0 and the function at
        // offset 2, the rest zero. The text follows without a terminating zero.
        std::vector<uint8_t> m(28, 0);
        WtPut16(m.data(), 1650);
        WtPut16(m.data() + 2, function);
        // resize and copy, not insert: GCC 12 warns falsely on the inlined insert.
        const size_t n = std::strlen(text);
        m.resize(28 + n);
        std::memcpy(m.data() + 28, text, n);
        return m;
    }

    // A window must outlive the connection's queued messages.
    Window form;
    Window frame;
    linktest::PaneShows pane;
    CWtRequest request;
    gw::TradingGateway gateway;
    // Declared last and therefore destroyed first, before the gateway, the request and the windows
    // it uses.
    std::unique_ptr<CWtConnection> conn;
};

TEST_F(Link, EncipheredRoundTripDirect)
{
    ASSERT_TRUE(Open("127.0.0.1", gateway.Port()));
    KeyExchange();
    const auto msg = Gateway(9001, "买入 600000");
    ASSERT_EQ(Exchange(msg, 804, 3), 0x5537u);
    // For function 9001 the gateway sends the message back, so equal bytes prove that enciphering
    // and deciphering fit together in both directions.
    EXPECT_EQ(ReplyData(), msg);
    const WtReplyHeader h = ReadReplyHeader(g_linkState.lastReplyHeader);
    // The unary plus makes a plain int of the field, so the macro binds no reference to the header
    // member.
    EXPECT_EQ(+h.answerTag, 804);
    EXPECT_EQ(+h.subTag, 3);
    EXPECT_EQ(gateway.RequestsSeen(1650), 1);
    // The dictionary image comes back whole.
    ASSERT_EQ(Exchange(Gateway(1, ""), 802, 855), 0x5537u);
    CWtDict dict;
    const auto image = ReplyData();
    EXPECT_NE(dict.ImportCommon(image.data(), int(image.size())), 0);
    EXPECT_EQ(dict.GetFieldNum(105), 2);
}

TEST_F(Link, RepliesUnderFaults)
{
    ASSERT_TRUE(Open("127.0.0.1", gateway.Port()));
    KeyExchange();
    const auto msg = Gateway(9001, "query");
    // The faults are bits and can be combined. A reply with damaged content still reaches the
    // form, only empty, whereas one sent in clear on an enciphered link is not reported to either
    // window.
    struct Case {
        const char* name;
        uint32_t faults;
        UINT message;
        bool sameData;
    } cases[] = {
        {"one byte at a time", gw::kOneByteAtATime, 0x5537, true},
        {"compressed", gw::kCompress, 0x5537, true},
        {"compressed, byte by byte", gw::kCompress | gw::kOneByteAtATime, 0x5537, true},
        {"invalid zlib", gw::kBadZlib, 0x5537, false},
        {"plain length too long", gw::kPlainTooLong, 0x5537, false},
        {"sent in clear", gw::kClearReply, 0, false},
    };
    for (const Case& c : cases) {
        gateway.SetFaults(c.faults);
        // Where no message is expected the wait always runs its full length, so it is cut to 500
        // ms.
        EXPECT_EQ(Exchange(msg, 804, 1, c.message ? 5000 : 500), c.message) << c.name;
        if (c.sameData) {
            EXPECT_EQ(ReplyData(), msg) << c.name;
        } else if (c.message) {
            EXPECT_TRUE(ReplyData().empty()) << c.name;
        }
        EXPECT_FALSE(c.message == 0 && g_linkState.requestBusy) << c.name;
    }
    // The error text is shown once and the form told.
    gateway.SetFaults(gw::kErrorText);
    gateway.SetErrorText("资金不足");
    // Set back to 0 so that the check counts only the box for this error text.
    g_boxes = 0;
    EXPECT_EQ(Exchange(msg, 804, 1), 0x5549u);
    EXPECT_EQ(g_boxes, 1);
    EXPECT_EQ(g_linkState.lastErrorText, "资金不足");
    // A flipped digest ends the session.
    gateway.SetFaults(gw::kFlipDigest);
    EXPECT_EQ(Exchange(msg, 804, 1), 0x5548u);
    EXPECT_EQ(g_boxText, std::string("数字签名验证错误!交易数据不可靠!"));
    EXPECT_FALSE(conn->IsConnected());
    EXPECT_EQ(g_linkState.autoReconnectAllowed, 0);
}

// The answer goes to the form that sent the request, also when another
// form is named (the customer opened it) before the answer is in; a closed
// form leaves the answer to the form named now.
TEST_F(Link, AnswerReachesTheFormThatAsked)
{
    ASSERT_TRUE(Open("127.0.0.1", gateway.Port()));
    struct Case {
        const char* name;
        bool senderCloses;
        bool toSender;
    } cases[] = {
        {"sender still open", false, true},
        {"sender closed meanwhile", true, false},
    };
    for (const Case& c : cases) {
        // Held by pointer so that one case can destroy it while its request is still under way.
        auto sender = std::make_unique<Window>();
        Window opened;
        ReleaseRequestSlot();
        ASSERT_EQ(request.SendGetSecurityInfo(*sender), 1) << c.name;
        // The other form is named before the test runs the event loop again, so the answer is
        // still outstanding when the pane changes.
        pane.Show(opened);
        if (c.senderCloses) {
            // The form is forgotten before it is destroyed, so the answer is not sent to a window
            // that is gone.
            ForgetForm(*sender);
            sender.reset();
        }
        ASSERT_TRUE(SpinUntil([&] { return (sender && !sender->messages.empty()) || !opened.messages.empty(); }))
            << c.name;
        if (c.toSender) {
            EXPECT_EQ(sender->messages, std::vector<UINT> {0x5537u}) << c.name;
            EXPECT_TRUE(opened.messages.empty()) << c.name;
        } else {
            EXPECT_EQ(opened.messages, std::vector<UINT> {0x5537u}) << c.name;
        }
        ReleaseRequestSlot();
    }
    // The windows named in the loop no longer exist, so the pane is pointed back at the fixture's
    // form.
    pane.Show(form);
}

TEST_F(Link, TruncatedReplyThenCloseDeliversEmpty)
{
    ASSERT_TRUE(Open("127.0.0.1", gateway.Port()));
    gateway.SetFaults(gw::kTruncateClose);
    auto msg = Gateway(9001, "abcdefghijklmnopqrstuvwxyz");
    WtPut16(msg.data(), 1463); // goes in clear: no session key here
    // The form is told even though the connection broke off in the middle of the reply. It gets
    // the usual message with a plain length of 0, and the slot is free again.
    EXPECT_EQ(Exchange(msg, 804, 1), 0x5537u);
    EXPECT_EQ(ReadReplyHeader(g_linkState.lastReplyHeader).plainLength, 0);
    EXPECT_FALSE(g_linkState.requestBusy);
    // The close arrives through the event loop, so it is awaited before the next line checks that
    // a closed link refuses to send.
    SpinUntil([&] { return !conn->IsConnected(); }, 2000);
    EXPECT_EQ(conn->Send(2, reinterpret_cast<const uint8_t*>("\x13\x00")), 0);
}

TEST_F(Link, FramingRules)
{
    ASSERT_TRUE(Open("127.0.0.1", gateway.Port()));
    // Keep-alives of more than two bytes never reach the wire.
    g_wtSession.answerTag = 19;
    g_linkState.requestBusy = 1;
    // Code 19 with two extra bytes. The refusal must also clear the busy mark set above, or the
    // slot would stay blocked by a message that was never sent.
    const uint8_t longer[4] = {19, 0, 1, 1};
    EXPECT_EQ(conn->Send(4, longer), 0);
    EXPECT_EQ(g_linkState.requestBusy, 0);
    // Too big for the frame buffer.
    std::vector<uint8_t> big(2051, 1);
    g_wtSession.answerTag = 804;
    // Send takes the length as a short, and 2051 fits, so the refusal comes from the size check
    // and not from a length that wrapped.
    EXPECT_EQ(conn->Send(short(big.size()), big.data()), 0);
    // Enciphered codes without a session key are not sent in clear.
    EXPECT_EQ(conn->Send(28, Gateway(9001, "").data()), 0);
    // A password message leaves only zeros behind.
    std::vector<uint8_t> pw(30, 'p');
    WtPut16(pw.data(), 1464);
    EXPECT_EQ(Exchange(pw, 802, 1464), 0x5537u);
    // The 30 message bytes lie at offsets 10 to 39 of the frame buffer. They must be wiped after
    // sending, or the password would stay in memory.
    for (int i = 10; i < 40; ++i)
        ASSERT_EQ(conn->FrameBuffer()[i], 0) << i;
    // A keep-alive answer is dropped.
    EXPECT_EQ(Exchange({19, 0}, 19, 0, 300), 0u);
    EXPECT_EQ(g_linkState.requestBusy, 0);
    // The probe.
    WtProbeResult probe;
    ASSERT_EQ(ProbeRelay("127.0.0.1", gateway.Port(), &probe), 1);
    EXPECT_EQ(probe.first, 42);
    EXPECT_EQ(probe.second, 7);
}

TEST_F(Link, RoundTripsThroughRealProxies)
{
    qortest::TempFolder tmp;
    std::string why;
    struct Route {
        const char* name;
        int sockType;
        const char* user;
        const char* password;
        int kind; // 0 dante, 1 microsocks, 2 tinyproxy, 3 squid
    } routes[] = {
        {"dante SOCKS4", 0, "", "", 0},
        {"dante SOCKS5", 1, "", "", 0},
        {"microsocks SOCKS5 with a user", 1, "trader", "s3cret", 1},
        {"tinyproxy CONNECT with Basic credentials", 2, "trader", "s3cret", 2},
        {"squid CONNECT", 2, "", "", 3},
    };
    int n = 0;
    for (const Route& r : routes) {
        proxytest::ProxyProcess proxy;
        uint16_t port = proxytest::FreePort();
        // Each proxy gets a folder of its own, so no server finds the files of the one before it.
        const auto dir = tmp.path() / std::to_string(n++);
        bool started = false;
        if (r.kind == 0)
            started = proxytest::StartDante(proxy, dir, port, proxytest::ClosedPort(), &why);
        else if (r.kind == 1)
            started = proxytest::StartMicrosocks(proxy, dir, port, r.user, r.password, &why);
        else if (r.kind == 2)
            started = proxytest::StartTinyproxy(proxy, dir, port, gateway.Port(), r.user, r.password, &why);
        else
            started = proxytest::StartSquid(proxy, dir, port, gateway.Port(), "", &why);
        ASSERT_TRUE(started) << r.name << ": " << why;
        // The route is read when the connection is opened, so all its settings are in place before
        // Open.
        g_wtRoute.proxyOn = 1;
        g_wtRoute.sockType = r.sockType;
        g_wtRoute.proxyHost = "127.0.0.1";
        g_wtRoute.proxyPort = port;
        g_wtRoute.proxyUser = r.user;
        g_wtRoute.proxyPassword = r.password;
        // Each route opens a new connection with its own key exchange, so the session key of the
        // previous route is dropped first.
        g_linkCrypto.Reset();
        ASSERT_TRUE(Open("127.0.0.1", gateway.Port())) << r.name << ": " << conn->GetStatusText();
        KeyExchange();
        // Switched on only after the key exchange, so the junk comes before the echoed reply and
        // the receive path has to find the sync word behind it.
        gateway.SetFaults(gw::kJunkBeforeSync);
        const auto msg = Gateway(9001, r.name);
        EXPECT_EQ(Exchange(msg, 804, 2), 0x5537u) << r.name;
        EXPECT_EQ(ReplyData(), msg) << r.name;
        gateway.SetFaults(0);
        // Closes the connection before the proxy it runs through ends with this round.
        conn.reset();
    }
    // A wrong password is refused with the route's text.
    proxytest::ProxyProcess guarded;
    uint16_t port = proxytest::FreePort();
    ASSERT_TRUE(proxytest::StartMicrosocks(guarded, tmp.path() / "g", port, "trader", "s3cret", &why)) << why;
    g_wtRoute.sockType = 1;
    g_wtRoute.proxyPort = port;
    g_wtRoute.proxyPassword = "wrong";
    // The proxy itself runs properly here, so the failure comes from the login, as the status text
    // of the kept connection confirms.
    EXPECT_FALSE(Open("127.0.0.1", gateway.Port()));
    EXPECT_STREQ(conn->GetStatusText(), "代理服务器用户验证不成功!");
}

TEST_F(Link, ThroughTheUniversalProxy)
{
    qortest::TempFolder tmp;
    std::string why;
    proxytest::ProxyProcess proxy;
    uint16_t port = proxytest::FreePort();
    ASSERT_TRUE(proxytest::StartTinyproxy(proxy, tmp.path() / "u", port, gateway.Port(), "", "", &why)) << why;
    // SetUp left proxyOn at its default, so only the universal route is configured here. This
    // proxy is started with an empty user and password.
    g_wtRoute.universalOn = 1;
    g_wtRoute.universalHost = "127.0.0.1";
    g_wtRoute.universalPort = port;
    ASSERT_TRUE(Open("127.0.0.1", gateway.Port())) << conn->GetStatusText();
    KeyExchange();
    const auto msg = Gateway(9001, "universal");
    EXPECT_EQ(Exchange(msg, 804, 2), 0x5537u);
    EXPECT_EQ(ReplyData(), msg);
}

} // namespace
