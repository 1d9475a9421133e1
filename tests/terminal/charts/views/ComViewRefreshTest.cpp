// One quote refresh of the fixed composite view on the test quote server:
// what goes out on the wire and what the units hear of the reply.

#include "tests/support/QuoteLink.h"
#include "tests/support/SpinLink.h"
#include "tests/terminal/charts/ChartFrameDouble.h"
#include "tests/terminal/charts/ChartTestSupport.h"

#include "tests/peers/quote_server/MarketWire.h"
#include "tests/peers/quote_server/QuoteServer.h"

#include "shared/proxy/ProxySettings.h"
#include "terminal/market/RequestTag.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"

#include "platform/wnd/Wnd.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using charttest::ChartFixture;

class ComViewRefresh : public ChartFixture {
protected:
    void SetUp() override
    {
        ChartFixture::SetUp();
        TheProxySettings() = ProxySettings{};
        server.market = [this](const std::string& q, std::string* reply) { return market.Answer(q, reply); };
        server.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logLock);
            log.push_back(line);
        };
        ASSERT_TRUE(server.Start(0));
        ASSERT_TRUE(qortest::ConnectQuoteLink(frame, frame.links[0], server.port(), link, sender, proto));
    }
    // A view as the opener makes it, its widget of the same size (a
    // picture of it must not lay it out anew).
    std::unique_ptr<CComView> Sized(int width, int height)
    {
        auto view = MakeView(width, height);
        if (view) {
            view->resize(width, height);
            Resize(*view, width, height);
        }
        return view;
    }
    void TearDown() override
    {
        qortest::DisconnectQuoteLink(link.get());
        server.Stop();
        ChartFixture::TearDown();
    }
    // The request frames of a function number, as the server read them.
    std::vector<std::string> Requests(int function)
    {
        std::vector<std::string> out;
        std::lock_guard<std::mutex> lock(logLock);
        for (const std::string& line : log) {
            if (line.rfind("req ", 0) != 0)
                continue;
            const std::string bytes = quotesrv::FromHex(line.substr(4));
            if (bytes.size() >= 12 && (uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8) == function)
                out.push_back(bytes);
        }
        return out;
    }

    quotesrv::QuoteServer server;
    charttest::ChartFrameDouble frame;
    std::unique_ptr<CHqLink> link;
    CHqLinkSender<CHqLink> sender{nullptr};
    CHqProtocol proto;
    std::mutex logLock;
    std::vector<std::string> log;
};

TEST_F(ComViewRefresh, OneRefreshAsksForTheScreensSecuritiesAndEveryUnitHearsOfThem)
{
    charttest::RecordTypes({UT_ZST, UT_FXT, UT_HQ, UT_TICK});
    auto view = Sized(1000, 600);
    ASSERT_TRUE(view);
    const int16_t main = Number("600000", 1);
    ASSERT_GE(main, 0);
    view->SetScreenCode(0x10100, main);
    // A second security shown below the first.
    const StockRecord& other = market.table(0)[5];
    const std::string secondCode(other.code, strnlen(other.code, 6));
    const int16_t second = Number(secondCode.c_str(), 0);
    ASSERT_GE(second, 0);
    view->secondStock = second;
    view->BindUnit(view->secondSlot, second);

    const int before = frame.replies;
    view->QuoteRefresh();
    ASSERT_TRUE(qortest::SpinLink([&] { return frame.replies > before; }, link.get()));

    // The transcript: one multi-quote request naming both securities.
    const std::vector<std::string> sent = Requests(1313);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("600000"), std::string::npos);
    EXPECT_NE(sent[0].find(secondCode), std::string::npos);
    // Each unit hears of its own security's refresh.
    auto* chart = dynamic_cast<charttest::RecordingUnit*>(view->UnitAt(0));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->Count(UM_REFRESHED, static_cast<uint32_t>(main)), 1);
    EXPECT_EQ(chart->Count(UM_REFRESHED, static_cast<uint32_t>(second)), 1);

    // Offline nothing goes out.
    TableState().online = false;
    link->Disconnect();
    view->QuoteRefresh();
    EXPECT_EQ(Requests(1313).size(), 1u);
}

} // namespace
