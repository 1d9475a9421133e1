#pragma once
// The quote panel over a generated market: the market gains the index
// quotes of both exchanges' class amounts and the extended markets whose
// row lists differ (futures of market 47, foreign stocks of market 38,
// market 48, an index market, another foreign-stock market, four-character
// Hong Kong codes); a host window stands in for the chart view (request
// preamble, reply routing, the WM_COMMANDs a unit sends, a drawing surface
// over an image); a frame window records what reaches the main frame; the
// test quote server answers over TCP on 127.0.0.1.

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/charts/panel/HqUnit.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hqtest {

struct SeenMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Records every message it gets.
class RecordingWindow : public plat::Wnd {
public:
    RecordingWindow();
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    std::vector<SeenMessage> seen;
};

class PanelHost : public RecordingWindow, public CUnitHost {
public:
    PanelHost(int width, int height);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND UnitHostWindow() const override { return const_cast<PanelHost*>(this)->GetSafeHwnd(); }
    // The request preamble: a tag of window 2.
    QuoteRequest UnitQuoteRequest(int) override
    {
        ++preambles;
        return QuoteRequest{static_cast<uint16_t>(2 << 10 | 1), 0, kRequestModeUser};
    }
    CDC* AcquireUnitDC() override { return dc.get(); }
    void ReleaseUnitDC(CDC*) override {}

    CHqLink* links[2] = {nullptr, nullptr};
    CUnit* units[4] = {};
    bool connected = false;
    int connectResult = -1;
    int replies = 0;
    int16_t lastReplyRouting = 0; // echoed by the last reply
    int preambles = 0;
    QImage image;
    std::unique_ptr<CDC> dc;
};

// The market of these tests: the generated one and its additions.
marketgen::Options PanelMarketOptions();
marketgen::Market PanelMarket();

class PanelFixture : public ::testing::Test {
protected:
    PanelFixture();
    void SetUp() override;
    void TearDown() override;

    void Connect();
    bool Spin(const std::function<bool()>& until);
    void SetClock(int hh, int mm, int ss = 0);
    int16_t Number(const char* code, int marketByte) const;
    StockRecord* Stock(const char* code, int marketByte) const;
    StockRecord* Ext(int marketByte, const char* code) const;
    int16_t ExtNumber(int marketByte, const char* code) const;
    // A panel of unit type 2 or 16 in slot 1 of the host, placed at
    // (left, 0) with the size given.
    std::unique_ptr<CHqUnit> MakePanel(int type = 2, int width = 200, int height = 600, int left = 0);
    // Binds the security and recomputes from the store, without a request.
    void Bind(CHqUnit& unit, int16_t number);
    // Sets the stored quote of an exchange security (or of an extended one
    // with its extra block).
    void SetQuote(StockRecord* stock, const QuoteSnapshot& q);
    void SetExtQuote(StockRecord* stock, const QuoteSnapshot& q, const ExtQuoteSupplement& extra);
    // The panel painted onto a fresh image of its size.
    QImage Picture(CHqUnit& unit);
    // Saves an image under <build>/gallery/.
    static bool SaveImage(const QImage& image, const char* name);

    qortest::TempFolder folder;
    quotesrv::MarketHandlers market;
    std::unique_ptr<CStockDataStore> store;
    quotesrv::QuoteServer server;
    std::unique_ptr<PanelHost> host;
    std::unique_ptr<RecordingWindow> frame;
    std::unique_ptr<CHqLink> link;
    CHqLinkSender<CHqLink> sender{nullptr};
    CHqProtocol proto;
    std::vector<std::string> requests; // bodies the server saw
};

// A quote with a continuous book around a price.
QuoteSnapshot BookQuote(float prevClose, float last, int32_t baseVolume = 100);

} // namespace hqtest
