// The reset -> request -> reply cycle of a K-line screen on the test quote
// server: the first load, a period change with its reply held back (a
// second change while waiting is dropped), and a reply nobody waited for.
// The transcript of what the unit went through is compared line by line.

#include "tests/support/SpinLink.h"
#include "tests/support/QuoteLink.h"
#include "tests/terminal/charts/kline/KLineFixture.h"

#include "tests/peers/quote_server/QuoteServer.h"

#include "terminal/charts/views/ComView.h"
#include "terminal/view/GdiResourceSet.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/market/RequestTag.h"
#include "terminal/view/ViewRegistry.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"

#include "platform/wnd/Wnd.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using klinetest::GalleryFile;
using klinetest::KLineFixture;

// The main frame's part: a reply goes to the chart views its tag names.
class CycleFrame : public plat::Wnd {
public:
    // Stores the connect result, hands quote replies to the views, and leaves all other messages
    // to the base class.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kMsgHqConnectResult) {
            connectResult = static_cast<int>(wParam);
            connected = true;
            return 0;
        }
        // A reply is read out of the link's own buffers, so without a link, or with a wParam above
        // 1, the message goes to the base class.
        if (message != kMsgHqReply || wParam > 1 || !link)
            return plat::Wnd::OnMessage(message, wParam, lParam);
        const HqReplyHeader h = ReadHqReplyHeader(link->headerArea());
        // Counted before the owner check, so replies meant for other owners are included.
        ++replies;
        if (GetRequestOwner(h.tag) == ReqWndComView)
            for (CTerminalView* v : std::vector<CTerminalView*>(ViewRegistry().m_views))
                v->OnQuoteReply(static_cast<int>(wParam), h, link->bodyArea(),
                                std::min<int>(h.bodyLength, kHqMaxReplyBody));
        return 0;
    }
    CHqLink* link = nullptr;
    bool connected = false;
    int connectResult = -1;
    int replies = 0;
};

class KCycle : public KLineFixture {
protected:
    void SetUp() override
    {
        KLineFixture::SetUp();
        GdiResources().Build();
        // Back to defaults, so proxy settings left by an earlier test do not affect this
        // connection.
        TheProxySettings() = ProxySettings{};
        // Quotes are answered from the fixture's market, and the handler is in place before the
        // server starts.
        server.market = [this](const std::string& q, std::string* reply) { return market.Answer(q, reply); };
        ASSERT_TRUE(server.Start(0));
        // Start was given port 0, so the port to connect to is read back from the server.
        ASSERT_TRUE(qortest::ConnectQuoteLink(frame, frame.link, server.port(), link, sender, proto));
    }
    void TearDown() override
    {
        // The link is closed before its server stops, and the protocol pointer is cleared before
        // the member proto is destroyed with the fixture.
        qortest::DisconnectQuoteLink(link.get());
        server.Stop();
        SetHqProtocol(nullptr);
        KLineFixture::TearDown();
    }
    bool Spin(const std::function<bool()>& until) { return qortest::SpinLink(until, link.get()); }
    void Note(const char* step, const CFxtUnit& u)
    {
        // The wording must match the expected transcript in the test exactly; snprintf cuts a line
        // that would exceed 159 characters.
        char line[160];
        std::snprintf(line, sizeof line, "%s: period %d awaiting %d loaded %d bars %d wanted %d\n", step, u.period,
                      u.data.awaitingBars, u.data.barsLoaded, u.data.barCount, u.geo.wantedSlots);
        transcript += line;
    }
    int16_t Number() const
    {
        // Takes the first stock from number 5 on that is not an index, or -1 when there is none.
        for (int16_t n = 5; n < store->Count(0); ++n)
            if (!IsIndexStock(store->GetStock(n)))
                return n;
        return -1;
    }

    // Members are destroyed in reverse order, so the sender and the link go before the frame and
    // the server.
    quotesrv::QuoteServer server;
    CycleFrame frame;
    std::unique_ptr<CHqLink> link;
    CHqLinkSender<CHqLink> sender{nullptr};
    CHqProtocol proto;
    std::string transcript;
};

TEST_F(KCycle, ResetRequestReplyOnAScreen)
{
    const int16_t number = Number();
    // Sets the length of the history the market serves; the first reply must therefore show 200
    // bars.
    market.klineHistory[std::string(store->GetStock(number)->code, 6)] = 200;
    auto view = std::make_unique<CComView>();
    ASSERT_TRUE(view->OnCreate());
    view->OnMessage(WM_SIZE, 0, MAKELPARAM(1000, 600));
    view->OnInitialUpdate();
    view->resize(1000, 600);
    view->show();
    // This sends the first request: the note below already shows the unit awaiting its bars.
    view->SetScreenCode(0x20100, number);
    auto* u = dynamic_cast<CFxtUnit*>(view->UnitAt(0));
    ASSERT_NE(u, nullptr);
    Note("asked", *u);
    ASSERT_TRUE(Spin([&] { return u->data.barsLoaded == 1; }));
    Note("first reply", *u);
    // Read after the first load; the expected wanted slots are derived from it instead of being
    // fixed numbers.
    const int spare = u->geo.defaultSlots;

    // A period change waits for its reply; a second one meanwhile is dropped.
    server.Command("hold");
    // The server is already holding replies, so none can arrive between the two period changes.
    // The old bars are dropped at once, hence 0 bars in the note.
    u->ProcessMsg(UM_KLINE_PERIOD, 5, 0);
    Note("week asked", *u);
    // Period 6 is ignored because the unit is still awaiting period 5, and the period stays at 5.
    u->ProcessMsg(UM_KLINE_PERIOD, 6, 0);
    Note("month dropped", *u);
    server.Command("release");
    ASSERT_TRUE(Spin([&] { return u->data.barsLoaded == 1; }));
    Note("week reply", *u);
    // Taken from the unit, so in the transcript it proves only that the unasked reply gives the
    // same number again, replacing the bars and not adding to them. The check below is what rules
    // out an empty week reply.
    const int weeks = u->data.barCount;
    EXPECT_GT(weeks, 0);

    // The same reply again, unasked: the unit starts over and takes it as
    // a first load.
    u->ProcessMsg(UM_REPLY, 100, 0);
    Note("unasked reply", *u);
    EXPECT_EQ(u->data.awaitingBars, 0);

    // Waiting without a request.
    const int asked = u->data.requests;
    // With wParam 1 the unit clears its bars and waits, but the request count must not move.
    u->ProcessMsg(UM_RESET, 1, 0);
    Note("reset without request", *u);
    EXPECT_EQ(u->data.requests, asked);

    char want[1024];
    // Wanted slots are the default plus 2 after a load and the default plus 3 after the reset
    // without a request.
    std::snprintf(want, sizeof want,
                  "asked: period 4 awaiting 1 loaded 0 bars 0 wanted 0\n"
                  "first reply: period 4 awaiting 0 loaded 1 bars 200 wanted %d\n"
                  "week asked: period 5 awaiting 1 loaded 0 bars 0 wanted 0\n"
                  "month dropped: period 5 awaiting 1 loaded 0 bars 0 wanted 0\n"
                  "week reply: period 5 awaiting 0 loaded 1 bars %d wanted %d\n"
                  "unasked reply: period 5 awaiting 0 loaded 1 bars %d wanted %d\n"
                  "reset without request: period 5 awaiting 1 loaded 0 bars 0 wanted %d\n",
                  spare + 2, weeks, spare + 2, weeks, spare + 2, spare + 3);
    // An EXPECT, so the transcript is still written to the gallery file after a mismatch. Failing
    // to open that file does not fail the test.
    EXPECT_EQ(transcript, want);
    QFile out(GalleryFile(QStringLiteral("kline_cycle.txt")));
    if (out.open(QIODevice::WriteOnly))
        out.write(transcript.c_str());
}

} // namespace
