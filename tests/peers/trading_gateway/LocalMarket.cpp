// The gateway's market taken from the quote server's generated one.
#include "tests/peers/trading_gateway/LocalMarket.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "tests/peers/quote_server/MarketHandlers.h"

namespace gw {

namespace {

// Every security's quote of the market at its clock; returns them by code
// (and the codes of each exchange, when asked).
std::map<std::string, Quote> SetQuotes(TradingGateway& gateway, const quotesrv::MarketHandlers& market,
                                       std::set<std::string>* shanghaiOut = nullptr,
                                       std::set<std::string>* shenzhenOut = nullptr)
{
    std::map<std::string, Quote> quotes;
    std::set<std::string> shanghai, shenzhen;
    for (int exchange = 0; exchange < 2; ++exchange) {
        const std::vector<StockRecord>& table = market.table(exchange);
        for (size_t i = 0; i < table.size(); ++i) {
            const StockRecord& r = table[i];
            const QuoteSnapshot s = market.QuoteAt(r, int(i));
            Quote q;
            q.code.assign(r.code, strnlen(r.code, 6));
            q.name.assign(r.name, strnlen(r.name, sizeof(r.name)));
            q.close = s.prevClose;
            q.last = s.last;
            for (int k = 0; k < 5; ++k) {
                q.bid[k] = s.bidPrice[k];
                q.ask[k] = s.askPrice[k];
                q.bidVolume[k] = s.bidVolume[k];
                q.askVolume[k] = s.askVolume[k];
            }
            quotes[q.code] = q;
            (exchange == 1 ? shanghai : shenzhen).insert(q.code);
            gateway.SetQuote(q);
        }
    }
    if (shanghaiOut)
        *shanghaiOut = std::move(shanghai);
    if (shenzhenOut)
        *shenzhenOut = std::move(shenzhen);
    return quotes;
}

// The quote server's market as scripts/run runs it (its default generation
// on the market's clock).
quotesrv::MarketHandlers& LiveMarket()
{
    static quotesrv::MarketHandlers market = [] {
        quotesrv::MarketHandlers m {marketgen::Options {}};
        m.live = true;
        return m;
    }();
    return market;
}

} // namespace

void UseQuoteServerMarket(TradingGateway& gateway, Account& demo, std::time_t liveAt)
{
    const quotesrv::MarketHandlers fixed {marketgen::Options {}};
    if (liveAt != 0)
        LiveMarket().FollowClock(liveAt);
    std::set<std::string> shanghai, shenzhen;
    const std::map<std::string, Quote> quotes =
        SetQuotes(gateway, liveAt != 0 ? LiveMarket() : fixed, &shanghai, &shenzhen);
    // A holding the market lacks becomes the market's first security of
    // its family (the first two digits: an ETF stays an ETF) on the
    // exchange its code names (5, 6 and 9 Shanghai): the generated
    // Shenzhen market has codes beginning with 5 as well, which the
    // clients would look for in Shanghai (and some such code is on both).
    auto onShanghai = [](const std::string& code) { return code[0] == '5' || code[0] == '6' || code[0] == '9'; };
    auto ownExchange = [&](const std::string& code) {
        return onShanghai(code) ? shanghai.count(code) && !shenzhen.count(code) : shenzhen.count(code) > 0;
    };
    for (Holding& h : demo.holdings) {
        if (h.code.size() != 6 || ownExchange(h.code))
            continue;
        for (const auto& [code, q] : quotes)
            if (code.compare(0, 2, h.code, 0, 2) == 0 && code.compare(0, 3, "519") != 0 &&
                ownExchange(code) &&
                std::none_of(demo.holdings.begin(), demo.holdings.end(),
                             [&](const Holding& other) { return other.code == code; })) {
                h.code = code;
                break;
            }
    }
    for (Holding& h : demo.holdings)
        if (const auto q = quotes.find(h.code); q != quotes.end() && q->second.close > 0) {
            h.name = q->second.name;
            h.cost = std::round(q->second.close * 95) / 100;
        }
}

void FollowQuoteServerMarket(TradingGateway& gateway, std::time_t now)
{
    LiveMarket().FollowClock(now);
    SetQuotes(gateway, LiveMarket());
}

void SetUpDemo(TradingGateway& gateway, const std::string& password, int fillAfterMs, Account* stock,
               Account* futures, std::time_t liveAt)
{
    Account a = DemoAccount("10001", password);
    // The demo's fund and bank passwords are its trade password.
    a.fundPassword = a.bankPassword = password;
    UseQuoteServerMarket(gateway, a, liveAt);
    gateway.AddAccount(a);
    const Account f = DemoFuturesAccount("10002", password);
    gateway.AddAccount(f);
    gateway.SetRunningContracts(true);
    gateway.ServeOrderBook(fillAfterMs);
    // The broker's function list of the demo (it replaces the order book's
    // own): every query the gateway serves (the trees build their items
    // from it), the bank functions, the fund password and the give-up of
    // allotments.
    LoginScript demo;
    // The demo has a fund account: the open-end fund page shows.
    demo.fundAccount = 1;
    demo.brokerSettings = "[TOTAL]\r\nWTGN=18\r\nWTGN_01=1102,当日委托,0\r\nWTGN_02=1108,当日成交,0\r\n"
                          "WTGN_03=1100,委托撤单,0\r\nWTGN_04=1114,股份查询,0\r\nWTGN_05=104,资金查询,0\r\n"
                          "WTGN_06=1104,历史委托,0\r\nWTGN_07=1110,历史成交,0\r\nWTGN_08=1118,资金流水,0\r\n"
                          "WTGN_09=122,对帐单,0\r\nWTGN_10=1120,交割单,0\r\nWTGN_11=900,银证转帐,0\r\n"
                          "WTGN_12=904,银行余额,0\r\nWTGN_13=906,修改银行密码,0\r\nWTGN_14=108,修改资金密码,0\r\n"
                          "WTGN_15=2108,基金委托查询,0\r\nWTGN_16=2116,基金代码,0\r\nWTGN_17=2124,基金公司,0\r\n"
                          "WTGN_18=1502,持仓查询,0\r\n"
                          "[OTHER]\r\nfqzq=1\r\nInvest=1\r\nMyPage=http://127.0.0.1/\r\nWebUserName=web\r\n";
    gateway.SetLoginScript(demo);
    if (stock)
        *stock = a;
    if (futures)
        *futures = f;
}

} // namespace gw
