#pragma once
// One local market for both programs: the trading gateway quotes the
// securities of the quote server's generated market (its default
// generation and clock), with their names and prices.
#include "tests/peers/trading_gateway/TradingGateway.h"

#include <ctime>

namespace gw {

// Every security of the market as a quote of the gateway; the holdings of
// the account get the market's names and a cost near its close (one the
// market lacks becomes a security of its family that it has). With liveAt
// the market is the quote server's live one (its --live clock) at that
// moment.
void UseQuoteServerMarket(TradingGateway& gateway, Account& demo, std::time_t liveAt = 0);
// The live market's quotes at now, for a gateway that follows the quote
// server's live clock.
void FollowQuoteServerMarket(TradingGateway& gateway, std::time_t now);

// The demonstration broker of scripts/run: the stock account 10001 on
// this market and the futures account 10002, both with the password,
// running contract numbers, the book filling orders fillAfterMs after
// they were accepted (-1 never by itself), and the broker settings that
// name every query it serves. The accounts as added, when asked for.
// liveAt: the moment of the live market's clock (0: the fixed market).
void SetUpDemo(TradingGateway& gateway, const std::string& password, int fillAfterMs, Account* stock = nullptr,
               Account* futures = nullptr, std::time_t liveAt = 0);

} // namespace gw
