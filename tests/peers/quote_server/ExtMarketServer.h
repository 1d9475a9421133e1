#pragma once
// The extended-market link's server: a second listener that answers the
// extended-market requests from the generated market (the login block
// deciphered with the market's key) and echoes the rest.

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"

namespace quotesrv {

class ExtMarketServer {
public:
    // The market must outlive the server; requests on it are answered one at a time.
    explicit ExtMarketServer(MarketHandlers& market);
    bool Start(uint16_t port = 0) { return m_server.Start(port); }
    uint16_t port() const { return m_server.port(); }
    void Stop() { m_server.Stop(); }
    QuoteServer& server() { return m_server; }

private:
    QuoteServer m_server;
};

} // namespace quotesrv
