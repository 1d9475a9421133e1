#pragma once
// One local market for both programs: the trading gateway quotes the
// securities of the quote server's generated market (its default
// generation and clock), with their names and prices.
#include "tests/peers/trading_gateway/TradingGateway.h"

namespace gw {

// Every security of the market as a quote of the gateway; the holdings of
// the account get the market's names and a cost near its close (one the
// market lacks becomes a security of its family that it has).
void UseQuoteServerMarket(TradingGateway& gateway, Account& demo);

} // namespace gw
