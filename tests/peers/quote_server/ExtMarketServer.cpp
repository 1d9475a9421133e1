#include "tests/peers/quote_server/ExtMarketServer.h"

namespace quotesrv {

ExtMarketServer::ExtMarketServer(MarketHandlers& market)
{
    m_server.market = [&market](const std::string& request, std::string* reply) {
        return market.AnswerExtMarket(request, reply);
    };
}

} // namespace quotesrv
