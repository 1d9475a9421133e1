#pragma once
// The extended-market link's server: a second listener that answers the
// extended-market requests from the generated market (the login block
// deciphered with the market's key) and echoes the rest.

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"

#include <mutex>

namespace quotesrv {

class ExtMarketServer {
public:
    // The market and the lock must outlive the server. A main server that
    // answers from the same market while this one does runs on threads of
    // its own: both hold the same lock while they answer.
    ExtMarketServer(MarketHandlers& market, std::mutex& lock);
    // For a market no other server answers from at the same time.
    explicit ExtMarketServer(MarketHandlers& market) : ExtMarketServer(market, m_ownLock) {}
    bool Start(uint16_t port = 0) { return m_server.Start(port); }
    uint16_t port() const { return m_server.port(); }
    void Stop() { m_server.Stop(); }
    QuoteServer& server() { return m_server; }

private:
    std::mutex m_ownLock;
    QuoteServer m_server;
};

} // namespace quotesrv
