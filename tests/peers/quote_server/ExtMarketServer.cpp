/*
 * Answers each market request from a market held by reference, taking the caller's lock for the
 * whole answer.
 */
#include "tests/peers/quote_server/ExtMarketServer.h"

namespace quotesrv {

ExtMarketServer::ExtMarketServer(MarketHandlers& market, std::mutex& lock)
{
    m_server.market = [&market, &lock](const std::string& request, std::string* reply) {
        std::lock_guard<std::mutex> hold(lock);
        return market.AnswerExtMarket(request, reply);
    };
}

} // namespace quotesrv
