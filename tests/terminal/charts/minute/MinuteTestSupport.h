#pragma once
// The minute chart on the test quote server: a generated market loaded into
// the security table, a real link to the server on 127.0.0.1, a host window
// that stands in for the chart view (request preamble, reply routing by the
// echoed owner id, a drawing surface over an image), a pinned clock, and a
// log of the requests the server received.

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"
#include "tests/terminal/charts/UnitFakes.h"

#include "terminal/charts/minute/ZstUnit.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"

#include "platform/base/Route.h"
#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zsttest {

// A GBK text as the user sees it (converted for display).
QString ShownText(const char* gbk);

// One request as the server saw it.
struct SeenRequest {
    uint16_t function = 0;
    int16_t routing = 0;
    std::string body;
    int32_t date() const; // the date of a 4020 request
};

// A message the unit sent its host.
struct SentMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// The chart view's part: the preamble sets a tag, replies go to the unit of
// the slot the routing code names, the registered mine message to unit 0.
class HostWindow : public plat::Wnd, public CUnitHost {
public:
    HostWindow(int width, int height);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND UnitHostWindow() const override { return const_cast<HostWindow*>(this)->GetSafeHwnd(); }
    // The request preamble: a tag of window 2.
    QuoteRequest UnitQuoteRequest(int) override
    {
        ++preambles;
        return QuoteRequest{static_cast<uint16_t>(2 << 10 | 1), 0, kRequestModeUser};
    }
    CDC* AcquireUnitDC() override { return dc.get(); }
    void ReleaseUnitDC(CDC*) override {}

    // What the unit sent (besides the preamble, replies and timers).
    std::vector<SentMessage> sent;
    std::vector<SentMessage> Sent(UINT message) const;
    // A test's own handling first (true: handled with *result).
    std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)> onMessage;
    CHqLink* links[2] = {nullptr, nullptr};
    CUnit* units[4] = {};
    bool connected = false;
    int connectResult = -1;
    int replies = 0;
    int preambles = 0;
    QImage image;
    std::unique_ptr<CDC> dc;
};

class MinuteFixture : public ::testing::Test {
protected:
    MinuteFixture();
    void SetUp() override;
    void TearDown() override;

    // Connects the link to the server (the market answers through Answer).
    void Connect();
    bool Spin(const std::function<bool()>& until);
    // Runs the link and the event loop a while (what would come has come).
    void Settle();
    bool WaitReplies(int n) { return Spin([&] { return host->replies >= n; }); }
    // Pins the local clock to 2026-12-16 hh:mm:ss and the server's to it.
    void SetClock(int hh, int mm, int ss = 30);
    int16_t Number(const char* code, int marketByte) const;
    StockRecord* Stock(const char* code, int marketByte) const;
    // The first Shenzhen shares other than the chart's own.
    std::vector<StockRecord*> Shares(int count, const char* besides) const;
    // A unit of the style in slot 0 of the host, placed over the host.
    std::unique_ptr<CZstUnit> MakeUnit(int style, int width = 800, int height = 480);
    // A unit of the style bound to a Shenzhen security, loaded from the
    // server (after `replies` replies) and painted; the host's log cleared.
    std::unique_ptr<CZstUnit> LoadedUnit(const char* code, int style, int replies);
    std::vector<SeenRequest> Requests();
    void ClearRequests();
    // Saves the host image, or an image, under <build>/gallery/.
    static bool SaveImage(const QImage& image, const char* name);

    // The market's answers with the test's own on top (a past day's
    // previous close as the head value, the faults).
    bool Answer(const std::string& request, std::string* reply);

    qortest::TempFolder folder;
    // The frame's side: the reply windows the unit's dialogs hold.
    unitfakes::FakeUnitFrame unitFrame;
    plat::ScopedRoute<UnitFrame> unitFrameRoute{&unitFrame};
    quotesrv::MarketHandlers market;
    std::unique_ptr<CStockDataStore> store;
    quotesrv::QuoteServer server;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<CHqLink> link;
    CHqLinkSender<CHqLink> sender{nullptr};
    CHqProtocol proto;

    // Faults on demand: the index minute volumes (per minute, in the
    // server's units), a day of zero volumes.
    std::vector<int64_t> trendVolumes;
    bool zeroVolumes = false;

private:
    std::mutex m_mutex;
    std::vector<SeenRequest> m_seen;
};

} // namespace zsttest
