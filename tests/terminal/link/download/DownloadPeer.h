#pragma once
// The download and update runs against the test quote server over real
// TCP: a generated market in a temporary program folder, the security
// table loaded from it, the terminal's quote link and protocol object, and
// a reply window that hands the replies to whoever the test names.

#include "tests/support/WindowNoticeRoute.h"
#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/support/TempFolder.h"
#include "tests/terminal/link/LinkTestUtil.h"

#include "terminal/market/StockDataStore.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"

#include "platform/wnd/Wnd.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dltest {

marketgen::Options SmallMarket();

class ReplyWindow : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    CHqLink* link = nullptr;
    bool connected = false;
    int connectResult = -1;
    // tag, routing, body, length
    std::function<void(uint16_t, int16_t, const uint8_t*, int)> onReply;
    int replies = 0;
};

// The link tests' bounded event pump, with the longer bound of a download.
inline bool Spin(const std::function<bool()>& until, int ms = 20000)
{
    return linktest::Spin(until, ms);
}

class Peer {
public:
    explicit Peer(const marketgen::Options& options = SmallMarket());
    ~Peer();
    // Writes the market folder, loads the table, starts the server and
    // connects the link. False (with a test failure) when a step fails.
    bool Start();

    // Requests the server received, as request bodies, of one function.
    std::vector<std::string> Bodies(uint16_t function);
    size_t RequestCount();

    qortest::TempFolder folder;
    quotesrv::MarketHandlers market;
    // Replaces the market's answer for a request when it returns true.
    std::function<bool(const std::string& request, std::string* reply)> intercept;
    std::unique_ptr<CStockDataStore> store;
    quotesrv::QuoteServer server;
    ReplyWindow window;
    std::unique_ptr<CHqLink> link;
    std::unique_ptr<CHqLinkSender<CHqLink>> sender;
    CHqProtocol proto;
    std::vector<QString> messages;     // message boxes shown
    int answer = IDOK;                 // what the boxes answer
    qortest::WindowNoticeRoute notices; // the cores' boxes among them

private:
    marketgen::Options m_options;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

std::string ReadFile(const std::filesystem::path& path);
// A GBK text of the code as the dialogs show it.
QString Shown(const char* gbk);

} // namespace dltest
