// The protocol object on the terminal's quote link: builders go out through
// CHqLink, replies (compressed by the server) are parsed from the link's
// reply areas at message 4045, as the main frame does.

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"

#include "shared/proxy/ProxySettings.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"

#include "platform/wnd/Wnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Drives the protocol object against a quote server started by the test, over a loopback
// connection. A request passes from the protocol through the sender and the link; its reply
// returns as a window message, and the window hands the body to the current callback, which parses
// it and updates a local that the test polls. Replies are handled while Spin pumps events, so
// every wait has to go through it.
class ReplyWindow : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kMsgHqConnectResult) {
            connectResult = static_cast<int>(wParam);
            connected = true;
        } else if (message == kMsgHqReply && wParam == 0 && link) {
            // The reply areas hold still only while this message is handled.
            const uint8_t* h = link->headerArea();
            // Header fields are little-endian 16-bit values: bytes 03 04 at offset 5 give tag
            // 0x0403, and E8 03 at offset 14 gives a body of 1000 bytes.
            tags.push_back(static_cast<uint16_t>(h[5] | h[6] << 8));
            if (onReply)
                onReply(link->bodyArea(), h[14] | h[15] << 8);
        }
        return plat::Wnd::OnMessage(message, wParam, lParam);
    }
    // Not owned; while it is null, replies are skipped.
    CHqLink* link = nullptr;
    bool connected = false;
    int connectResult = -1;
    std::vector<uint16_t> tags;
    // Runs inside the message handler, so it must parse or copy the body before returning. May be
    // empty.
    std::function<void(const uint8_t*, int)> onReply;
};

// The condition is tested before the clock, so one that already holds succeeds without pumping;
// false means the time ran out.
bool Spin(const std::function<bool()>& until, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!until()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
        ::usleep(500);
    }
    return true;
}

TEST(ProtocolOnQuoteLink, CodeTableAndHeartbeatThroughTheLink)
{
    TheProxySettings() = ProxySettings{};
    marketgen::Options o;
    // Not a multiple of 1000, so the last of the three replies is a short one: 1000, 1000, 500.
    o.szCount = 2500;
    o.shCount = 100;
    o.extCount = 0;
    quotesrv::MarketHandlers market(o);
    market.lastMessage = 3;
    quotesrv::QuoteServer server;
    // The handler holds a reference to market, which is declared first and so outlives the server.
    server.market = [&market](const std::string& q, std::string* reply) { return market.Answer(q, reply); };
    ASSERT_TRUE(server.Start(0));
    ASSERT_EQ(server.Command("compress on").substr(0, 2), "ok");

    ReplyWindow window;
    HqLinkShell& shell = TheHqLinkShell();
    shell.replyWindow = window.GetSafeHwnd();
    shell.loginDialog = window.GetSafeHwnd();
    shell.mainWindow = window.GetSafeHwnd();
    shell.loginPhase = true;
    CHqLink link(0);
    window.link = &link;
    link.SetHost("127.0.0.1", server.port());
    // 1 means only that the attempt has begun; the outcome comes later as a message and goes to
    // CompleteConnect.
    ASSERT_EQ(link.Connect(), 1);
    ASSERT_TRUE(Spin([&] { return window.connected; }));
    ASSERT_EQ(link.CompleteConnect(static_cast<unsigned>(window.connectResult)), 1);

    CHqLinkSender<CHqLink> sender(&link);
    CHqProtocol proto;
    ASSERT_EQ(proto.Init(&sender), 1);

    // The whole Shenzhen table, a reply of 1000 records at a time.
    std::vector<StockRecord> records(2500);
    int got = 0;
    window.onReply = [&](const uint8_t* body, int length) {
        // Appends after what has arrived: the second reply is written from record 1000 with room
        // for 1500.
        got += proto.GetCodeRecords(body, length, records.data() + got, 2500 - got);
    };
    QuoteRequest req{0, 100, kRequestModeUser}; // login class: sent at once
    for (int round = 0; round < 3; ++round) {
        req.tag = static_cast<uint16_t>(NextRequestId(static_cast<uint16_t*>(nullptr), ReqWndLogin) + round);
        // Taken before the request goes out, so an increase can only come from its reply.
        const int before = got;
        ASSERT_EQ(proto.ReqCodeTableHead(req, 0, got), 1);
        ASSERT_TRUE(Spin([&] { return got > before; }));
    }
    ASSERT_EQ(got, 2500);
    for (int i = 0; i < got; ++i)
        ASSERT_STREQ(records[static_cast<size_t>(i)].code, market.table(0)[static_cast<size_t>(i)].code);

    // Starts below the server's 3, so the heartbeat has a newer number to report and store.
    HqServer().lastMessageNumber = 1;
    int beat = -1;
    window.onReply = [&](const uint8_t* body, int length) {
        uint32_t newest, stamp;
        beat = proto.GetHeartbeat(body, length, &newest, &stamp);
    };
    req.routing = 40;
    req.mode = kRequestModeAuto;
    ASSERT_EQ(proto.ReqHeartbeat(req), 1);
    ASSERT_TRUE(Spin([&] { return beat >= 0; }));
    EXPECT_EQ(beat, 1);
    EXPECT_EQ(HqServer().lastMessageNumber, 3);

    link.Disconnect();
    // The shell is global and the window local, so its handles are cleared before the window goes
    // away.
    shell.replyWindow = nullptr;
    shell.loginDialog = nullptr;
    shell.mainWindow = nullptr;
    shell.loginPhase = false;
    server.Stop();
}

} // namespace
