// The broker behind the day's book: the funds answer, the checks of an
// order, cancels, the past days of an account (orders, trades, the fund
// journal, delivery records, the printed statement) and ETF orders.
#include "tests/peers/trading_gateway/TradingGateway.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "outside/ordicom/Ordicom.h"

namespace gw {

namespace {

// A first digit of 6, 5 or 9 means market 1. Other codes, the empty one included, belong to market
// 0.
int MarketOfCode(const std::string& code)
{
    return !code.empty() && (code[0] == '6' || code[0] == '5' || code[0] == '9') ? 1 : 0;
}

// The shareholder number follows the market: "600000" gets the first one, "000001" the second.
const char* HolderOfCode(const std::string& code) { return MarketOfCode(code) ? "A000000001" : "0000000000"; }

// The commission of a trade: three in ten thousand, at least 5.
double Commission(double amount) { return amount > 0 ? RoundCents(std::max(amount * 0.0003, 5.0)) : 0; }

// The working days before today, the nearest last (yyyymmdd).
std::vector<int> PastWorkingDays(int count)
{
    // Filled backwards from yesterday: days[0] is the latest working day and back() the oldest.
    // PastOf depends on this order.
    std::vector<int> days;
    std::time_t t = std::time(nullptr);
    while (int(days.size()) < count) {
        t -= 86400;
        std::tm local {};
        localtime_r(&t, &local);
        // Only Saturdays and Sundays are skipped. Public holidays count as working days.
        if (local.tm_wday == 0 || local.tm_wday == 6)
            continue;
        days.push_back((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
    }
    return days;
}

using Row = std::map<int, std::string>;

// The past of an account as its holdings tell it: the money came in by a
// transfer on the oldest day, then each holding's available part was
// bought on a day of its own at its cost. The cash balance ends at what
// the account holds now.
struct Past {
    // Each row maps a field number to its text, so the list answers can pick their columns by the
    // dictionary.
    std::vector<Row> orders, trades, journal, deliveries;
    std::vector<std::string> statement;
};

// Works backwards: it adds up what the purchases cost, puts that on top of the present money to
// get the first transfer, then walks forward taking each cost off again. Both passes must round
// alike, or the last balance misses the account's money.
Past PastOf(const Account& a)
{
    Past p;
    std::vector<const Holding*> bought;
    // Once the day is opened, the opening snapshot is used, so that today's fills do not change
    // the past.
    const std::vector<Holding>& opening = a.opened ? a.openingHoldings : a.holdings;
    // A negative available quantity means it was not set, and the whole quantity counts. Holdings
    // without a cost or without available shares leave no past purchase.
    for (const Holding& h : opening)
        if ((h.available >= 0 ? h.available : h.quantity) > 0 && h.cost > 0)
            bought.push_back(&h);
    // One day for each purchase and one more, the oldest, for the transfer.
    const std::vector<int> days = PastWorkingDays(int(bought.size()) + 1);
    double spent = 0;
    for (const Holding* h : bought) {
        const double amount = RoundCents(h->cost * double(h->available >= 0 ? h->available : h->quantity));
        // 1000 shares at 10.00 cost 10000, and three in ten thousand of that is 3, so the minimum
        // of 5 applies and 10005 is added.
        spent += amount + Commission(amount);
    }
    // The futures positions held at the day's start were opened on their
    // dates, their margin and fee paid out of the funds.
    struct Opened {
        // The pointers lead into the account and the contract table. The sum paid is kept so that
        // the forward pass takes off exactly what was added.
        const FuturesPosition* position;
        const FuturesContract* contract;
        double paid;
    };
    std::vector<Opened> opened;
    for (const FuturesPosition& f : a.opened ? a.openingPositions : a.positions)
        if (const FuturesContract* c = FuturesContractOf(f.contract); c && f.date < TodayText()) {
            // Positions with an unknown contract, or opened today, do not get here.
            const double margin = f.price * c->marginRate * c->multiplier * double(f.quantity);
            // A fee of 1 or more is an amount per lot; below 1 it is a share of the contract's
            // value. With price 3000 and multiplier 10, a fee of 0.0001 makes 3 per lot, and a fee
            // of 5 stays 5.
            const double fee = (c->fee >= 1 ? c->fee : f.price * c->fee * c->multiplier) * double(f.quantity);
            opened.push_back({&f, c, RoundCents(margin + fee)});
            spent += RoundCents(margin + fee);
        }
    // The balance right after the transfer. Everything below only takes from it.
    double cash = RoundCents((a.opened ? a.openingMoney : a.money) + spent);
    const std::string oldest = std::to_string(days.back());
    // The account starts from nothing, so the amount and the balance of this first row are equal.
    p.journal.push_back({{150, oldest}, {151, "09:00:00"}, {306, "银行转证券"}, {303, DecimalText(cash)}, {304, DecimalText(cash)},
                         {152, "0"}, {201, "0"}, {153, "0.000"}, {206, "0.00"}, {210, "0.00"}, {132, "0"}});
    p.statement.push_back(oldest + " 银行转证券 发生金额 " + DecimalText(cash) + " 资金余额 " + DecimalText(cash));
    for (size_t i = 0; i < opened.size(); ++i) {
        const FuturesPosition& f = *opened[i].position;
        const FuturesContract& c = *opened[i].contract;
        char contract[32], trade[32];
        // Past futures use R and S numbers, past share purchases P and Q, so the two loops can
        // both count from 1 without a clash.
        std::snprintf(contract, sizeof(contract), "R%04zu", i + 1);
        std::snprintf(trade, sizeof(trade), "S%04zu", i + 1);
        // Must come before the rows below, which print the balance after this opening.
        cash = RoundCents(cash - opened[i].paid);
        const std::string price = DecimalText(f.price), count = std::to_string(f.quantity), side = std::to_string(f.direction);
        const std::string amount = DecimalText(f.price * c.multiplier * double(f.quantity));
        p.orders.push_back({{150, f.date}, {156, "09:30:00"}, {146, contract}, {140, f.contract}, {141, c.kind},
                            {130, side}, {145, price}, {144, count}, {152, count}, {147, "已成"}, {123, "0000000000"},
                            {125, "0"}});
        p.trades.push_back({{150, f.date}, {157, "09:30:01"}, {155, trade}, {146, contract}, {140, f.contract},
                            {141, c.kind}, {130, side}, {153, price}, {152, count}, {303, amount},
                            {123, "0000000000"}, {125, "0"}});
        p.journal.push_back({{150, f.date}, {151, "09:30:01"}, {306, "期货开仓"}, {140, f.contract}, {141, c.kind},
                             {152, count}, {153, price}, {303, DecimalText(-opened[i].paid)}, {304, DecimalText(cash)},
                             {201, "0"}, {206, "0.00"}, {210, "0.00"}, {132, "0"}});
        p.deliveries.push_back({{150, f.date}, {155, trade}, {146, contract}, {140, f.contract}, {141, c.kind},
                                {130, side}, {153, price}, {152, count}, {303, amount}, {206, "0.00"}, {210, "0.00"},
                                {304, DecimalText(cash)}, {123, "0000000000"}});
        p.statement.push_back(f.date + " 期货开仓 " + f.contract + " " + c.kind + " " + count + "手 " + price +
                              " 发生金额 " + DecimalText(-opened[i].paid) + " 资金余额 " + DecimalText(cash));
    }
    for (size_t i = 0; i < bought.size(); ++i) {
        const Holding& h = *bought[i];
        const int64_t quantity = h.available >= 0 ? h.available : h.quantity;
        // The first holding gets the day after the transfer and the last the latest day. With
        // three holdings there are four days: the transfer has days[3], the purchases days[2],
        // days[1] and days[0].
        const std::string day = std::to_string(days[days.size() - 2 - i]);
        char contract[32], trade[32];
        std::snprintf(contract, sizeof(contract), "P%04zu", i + 1);
        std::snprintf(trade, sizeof(trade), "Q%04zu", i + 1);
        const double amount = RoundCents(h.cost * double(quantity));
        // The same commission as in the first pass, computed from the same rounded amount.
        const double fee = Commission(amount);
        cash = RoundCents(cash - amount - fee);
        const std::string price = DecimalText(h.cost, 3), count = std::to_string(quantity);
        // The holding's own shareholder number comes first; the one for the market only fills a
        // gap.
        const std::string holder = h.shareholder.empty() ? HolderOfCode(h.code) : h.shareholder;
        const std::string market = std::to_string(MarketOfCode(h.code));
        p.orders.push_back({{150, day}, {156, "09:35:00"}, {146, contract}, {140, h.code}, {141, h.name}, {130, "0"},
                            {145, price}, {144, count}, {152, count}, {147, "已成"}, {123, holder}, {125, market}});
        p.trades.push_back({{150, day}, {157, "09:35:02"}, {155, trade}, {146, contract}, {140, h.code}, {141, h.name},
                            {130, "0"}, {153, price}, {152, count}, {303, DecimalText(amount)}, {123, holder},
                            {125, market}});
        p.journal.push_back({{150, day}, {151, "09:35:02"}, {306, "证券买入"}, {140, h.code}, {141, h.name},
                             {152, count}, {153, price}, {303, DecimalText(-amount - fee)}, {304, DecimalText(cash)},
                             {201, count}, {206, DecimalText(fee)}, {210, "0.00"}, {123, holder}, {132, "0"}});
        p.deliveries.push_back({{150, day}, {155, trade}, {146, contract}, {140, h.code}, {141, h.name}, {130, "0"},
                                {153, price}, {152, count}, {303, DecimalText(amount)}, {206, DecimalText(fee)}, {210, "0.00"},
                                {304, DecimalText(cash)}, {123, holder}});
        p.statement.push_back(day + " 证券买入 " + h.code + " " + h.name + " " + count + "股 " + price +
                              " 发生金额 " + DecimalText(-amount - fee) + " 资金余额 " + DecimalText(cash));
    }
    return p;
}

// Today's part of the account's history: the orders and trades of the
// book, the fund journal's movements and the deliveries of the trades.
Past TodayOf(const Account& a, const std::vector<BookOrder>& book)
{
    // The book holds the orders of all accounts, so each one is matched against this account
    // first.
    Past p;
    const std::string today = TodayText();
    for (const BookOrder& o : book) {
        if (o.account != a.id)
            continue;
        const std::string holder = HolderOfCode(o.code), market = std::to_string(MarketOfCode(o.code));
        const std::string price = DecimalText(o.price, 3), filled = std::to_string(o.filledQuantity);
        // The status is chosen in order: filled, then cancelled, then partly filled. An order for
        // 1000 cancelled after 300 were filled shows as partly cancelled, not as plainly
        // cancelled.
        p.orders.push_back({{150, today}, {156, o.time}, {146, o.contract}, {140, o.code}, {141, o.name},
                            {130, std::to_string(o.side)}, {145, price}, {144, std::to_string(o.quantity)},
                            {152, filled},
                            {147, o.filled ? "已成" : o.cancelled ? (o.filledQuantity ? "部撤" : "已撤")
                                                 : o.filledQuantity ? "部成" : "已报"},
                            {123, holder}, {125, market}});
        // An order without a fill appears among the orders only.
        if (o.filledQuantity <= 0)
            continue;
        // The trade number is the contract number with its first character replaced by T. The
        // contract must not be empty, as substr(1) would throw.
        const std::string trade = "T" + o.contract.substr(1);
        const std::string amount = DecimalText(o.price * double(o.filledQuantity));
        p.trades.push_back({{150, today}, {157, o.fillTime}, {155, trade}, {146, o.contract}, {140, o.code},
                            {141, o.name}, {130, std::to_string(o.side)}, {153, price}, {152, filled},
                            {303, amount}, {123, holder}, {125, market}});
        // Futures trades make no delivery row. The balance in the row is the account's present
        // money.
        if (!o.futures)
            p.deliveries.push_back({{150, today}, {155, trade}, {146, o.contract}, {140, o.code}, {141, o.name},
                                    {130, std::to_string(o.side)}, {153, price}, {152, filled}, {303, amount},
                                    {206, "0.00"}, {210, "0.00"}, {304, DecimalText(a.money)}, {123, holder}});
    }
    // The journal rows were stored as the money moved. They are passed on as they are, and the
    // statement's lines are made from them.
    for (const Row& r : a.dayJournal) {
        p.journal.push_back(r);
        // A field missing from the row reads as empty, so movements without a security need no
        // special row.
        const auto field = [&](int id) {
            const auto v = r.find(id);
            return v == r.end() ? std::string() : v->second;
        };
        std::string line = today + " " + field(306);
        // Only movements of a security name it with its quantity and price.
        if (!field(140).empty())
            line += " " + field(140) + " " + field(141) + " " + field(152) + "股 " + field(153);
        p.statement.push_back(line + " 发生金额 " + field(303) + " 资金余额 " + field(304));
    }
    return p;
}

// The open-end funds of the local market: code, name, net value, status
// (field 425: '0' open, '1' in its subscription period), company.
struct LocalFund {
    const char* code;
    const char* name;
    double value;
    const char* status;
    const char* company;
};
const LocalFund kFunds[] = {
    {"160105", "测试稳健债券", 1.0510, "0", "80000001"},
    {"110011", "测试成长混合", 2.3456, "0", "80000002"},
    {"519901", "测试新发基金", 1.0000, "1", "80000001"},
};
// The result points into the constant table, so it stays valid. An unknown code gives null, which
// callers must test.
const LocalFund* FundOf(const std::string& code)
{
    for (const LocalFund& f : kFunds)
        if (code == f.code)
            return &f;
    return nullptr;
}

// Gives today's local date as yyyymmdd, a form whose text order is also the date order.
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof(text), "%Y%m%d", &local);
    return text;
}

// A date text of the request (yyyymmdd), or the bound when it holds none.
int DateOf(const std::string& text, int bound)
{
    // Text that is no number parses as 0, falls below the range and so yields the bound.
    const int v = std::atoi(text.c_str());
    // Only the range is tested, not the month or the day: 20240230 passes, while 2024 gives the
    // bound.
    return v >= 19000101 && v <= 99991231 ? v : bound;
}

} // namespace

// BrokerAnswer looks at nothing that is not listed here. That includes the futures functions,
// which it hands on to FuturesAnswer.
bool TradingGateway::IsBrokerFunction(int function)
{
    switch (function) {
    case 104: case kCancel: case kCancellable: case kPastOrders: case kPastTrades: case kFundJournal:
    case kDeliveries: case kStatement: case 3000: case 3002: case 3004: case 3006:
    case kFuturesOrder: case kFuturesPositions: case kFuturesContract: case kFuturesContracts:
    case 2100: case 2102: case 2106: case 2108: case 2110: case 2116: case 2124:
        return true;
    default:
        return false;
    }
}

void TradingGateway::AddBrokerDictionary()
{
    const struct {
        int id;
        const char* title;
    } fields[] = {{150, "日期"}, {151, "时间"}, {306, "摘要"}, {303, "发生金额"}, {304, "资金余额"},
                  {206, "手续费"}, {210, "其他费用"}, {149, "对帐单"}, {158, "撤单数量"}, {601, "ETF代码"},
                  {602, "ETF名称"}, {603, "业务类别"}, {604, "申报数量"}, {113, "类别"},
                  {400, "业务类别"}, {401, "公司名称"}, {402, "基金代码"}, {403, "基金名称"}, {404, "赎回份额"},
                  {405, "申购金额"}, {406, "基金净值"}, {409, "日期"}, {413, "可用份额"}, {414, "委托份额"},
                  {418, "发行价格"}, {425, "基金状态"}, {426, "公司代码"}, {131, "委托方式"}, {142, "委托日期"},
                  {449, "扣款日"}, {114, "起始位置"}, {161, "冻结资金"}, {531, "期初资金"}, {532, "权益资金"}};
    // A field that another part of the dictionary has already defined keeps its definition.
    for (const auto& f : fields)
        if (!m_dict.GetFieldInfo(f.id))
            m_dict.AddField(f.id, 1, f.title, 20);
    // The funds line reads balance, available funds, frozen funds and the
    // currency; the futures funds form also the day's opening funds and
    // the equity.
    m_dict.AddStruct(105, {120, 132, 300, 301, 161, 531, 532});
    // A request's structure has the function's number and its answer the next one. The list
    // answers take their columns from the latter, so a field left out there is not sent.
    m_dict.AddStruct(kCancel, {1204, 102, 120, 134, 1101, 125, 123, 140, 146, 100, 1401, 1402});
    m_dict.AddStruct(kCancel + 1, {146});
    m_dict.AddStruct(3000, {1204, 102, 120, 134, 1101, 603, 125, 123, 601, 140, 604, 1401, 1402});
    m_dict.AddStruct(3001, {146});
    m_dict.AddStruct(3002, {1204, 102, 120, 134, 1101, 603, 125, 123, 601, 140, 1401, 1402});
    m_dict.AddStruct(3003, {301, 602, 145, 201});
    m_dict.AddStruct(3006, {1204, 102, 120, 134, 1101, 123, 146, 1401, 1402});
    m_dict.AddStruct(3007, {146});
    m_dict.AddStruct(2100, {1204, 102, 120, 134, 1101, 400, 402, 405, 404, 409, 449, 125, 123, 1401, 1402});
    m_dict.AddStruct(2101, {146});
    m_dict.AddStruct(2102, {1204, 102, 120, 134, 1101, 402, 146, 405, 404, 131, 142, 426, 1401, 1402});
    m_dict.AddStruct(2103, {146});
    m_dict.AddStruct(2110, {1204, 102, 120, 134, 1101, 402, 125, 123, 1401, 1402});
    m_dict.AddStruct(2111, {301, 403, 406, 418});
    m_dict.AddStruct(2116, {1204, 102, 120, 134, 1101, 1207, 1401, 1402});
    m_dict.AddStruct(2117, {402, 403, 406, 425, 426});
    m_dict.AddStruct(2124, {1204, 102, 120, 134, 1101, 114, 1207, 1401, 1402});
    m_dict.AddStruct(2125, {426, 401});
    AddFuturesDictionary();
}

// The caller holds m_mutex and has already changed a.money, because the row records the balance
// after the movement. The amount is signed, negative when money leaves.
void TradingGateway::JournalLocked(Account& a, const char* summary, const std::string& code, const std::string& name,
                                   const std::string& quantity, const std::string& price, double amount)
{
    Row r {{150, TodayText()}, {151, ClockText()}, {306, summary}, {303, DecimalText(amount)}, {304, DecimalText(a.money)},
           {201, "0"}, {206, "0.00"}, {210, "0.00"}, {132, "0"}};
    // Without a code the movement is cash alone, and the security's fields stay out of the row.
    if (!code.empty()) {
        r[140] = code;
        r[141] = name;
        r[152] = quantity;
        r[153] = price;
        r[123] = HolderOfCode(code);
    }
    a.dayJournal.push_back(std::move(r));
}

namespace {

// The price an ETF share is created and redeemed at: its quote, or 1.
double EtfPrice(const std::map<std::string, Quote>& quotes, const std::string& code)
{
    const auto q = quotes.find(code);
    // The result is above zero in all cases, so callers may divide by it.
    return q != quotes.end() && q->second.last > 0 ? q->second.last : 1.000;
}

// Adds up every holding of the code. A negative available quantity stands for the whole quantity.
int64_t AvailableOf(const Account& a, const std::string& code)
{
    int64_t n = 0;
    for (const Holding& h : a.holdings)
        if (h.code == code)
            n += h.available >= 0 ? h.available : h.quantity;
    return n;
}

// Shares moved in or out of a holding; shares that come in today are
// held, not yet available.
void MoveShares(Account& a, const std::string& code, const std::string& name, int64_t shares, double price)
{
    // Positive shares come in and negative ones go out. Only the first holding of the code is
    // changed.
    auto h = std::find_if(a.holdings.begin(), a.holdings.end(), [&](const Holding& x) { return x.code == code; });
    if (shares > 0) {
        if (h == a.holdings.end()) {
            Holding n;
            n.code = code;
            n.name = name;
            // Must be set to 0 explicitly: a negative value would mean that the whole quantity is
            // available.
            n.available = 0;
            a.holdings.push_back(n);
            // push_back may move the vector's storage, so the iterator is taken anew.
            h = a.holdings.end() - 1;
        } else if (h->available < 0) {
            // The old quantity is fixed as available before the new shares are added. Left unset,
            // the shares of today would count as available too.
            h->available = h->quantity;
        }
        const int64_t total = h->quantity + shares;
        // The cost becomes the average weighted by quantity: 100 at 10 and 100 more at 12 give 11.
        // The old quantity is needed here, so it is updated only afterwards.
        h->cost = (h->cost * double(h->quantity) + price * double(shares)) / double(total);
        h->quantity = total;
        return;
    }
    if (h == a.holdings.end())
        return;
    // No more leaves than is held, so the quantity cannot go below zero here.
    const int64_t out = std::min(-shares, h->quantity);
    if (h->available < 0)
        h->available = h->quantity;
    h->quantity -= out;
    // With 500 held and 200 available, taking 300 leaves 200 held and 0 available.
    h->available = std::max<int64_t>(0, h->available - out);
    // Erasing invalidates the iterator, so it must stay the last step.
    if (h->quantity == 0)
        a.holdings.erase(h);
}

} // namespace

// Settles one accepted ETF order in full. The caller holds m_mutex. It returns false and changes
// nothing for an order already cancelled or filled, or when its account is gone.
bool TradingGateway::FillEtfLocked(EtfOrder& e)
{
    if (e.cancelled || e.filled)
        return false;
    const auto it = m_accounts.find(e.account);
    if (it == m_accounts.end())
        return false;
    Account& a = it->second;
    // Setting the mark ends the order's hold on money and shares, as FrozenLocked and the check
    // for pending shares skip filled orders.
    e.filled = true;
    const int64_t n = std::atoll(e.quantity.c_str());
    const double price = EtfPrice(m_quotes, e.etf);
    const auto q = m_quotes.find(e.etf);
    // An ETF without a quote goes by its code.
    const std::string name = q != m_quotes.end() ? q->second.name : e.etf;
    // A redemption gives the ETF shares back for money. The money is booked before the journal
    // row, which prints the new balance.
    if (e.kind == 1) {
        MoveShares(a, e.etf, name, -n, price);
        a.money = RoundCents(a.money + double(n) * price);
        JournalLocked(a, "ETF赎回", e.etf, name, e.quantity, DecimalText(price, 3), double(n) * price);
    } else if (e.kind == 2) {
        // Shares of a component stock for ETF shares of the same value.
        const int64_t etfShares = int64_t(double(n) * EtfPrice(m_quotes, e.code) / price);
        // 1000 shares of a stock at 20, with the ETF at 2, become 10000 ETF shares, any fraction
        // cut off. The price of 0 has no effect, since shares going out leave the cost alone.
        MoveShares(a, e.code, "", -n, 0);
        MoveShares(a, e.etf, name, etfShares, price);
        // No cash moves in this exchange, so the amount is 0 and the balance stays.
        JournalLocked(a, "ETF股票认购", e.etf, name, std::to_string(etfShares), DecimalText(price, 3), 0);
    } else {
        // The remaining kinds pay money and receive ETF shares, which MoveShares holds back as not
        // yet available.
        a.money = RoundCents(a.money - double(n) * price);
        MoveShares(a, e.etf, name, n, price);
        JournalLocked(a, e.kind == 0 ? "ETF申购" : "ETF现金认购", e.etf, name, e.quantity, DecimalText(price, 3),
                      -double(n) * price);
    }
    return true;
}

// Confirms one fund order under the caller's lock. It returns false, with nothing changed, if the
// order is closed or if its account or fund is unknown.
bool TradingGateway::FillFundLocked(FundOrder& f)
{
    if (f.cancelled || f.filled)
        return false;
    const auto it = m_accounts.find(f.account);
    const LocalFund* fund = FundOf(f.fund);
    if (it == m_accounts.end() || !fund)
        return false;
    Account& a = it->second;
    f.filled = true;
    if (f.Redemption()) {
        const double amount = RoundCents(f.shares * fund->value);
        // A full redemption leaves an entry of zero shares, and the holdings answer still lists
        // it.
        a.fundShares[f.fund] -= f.shares;
        a.money = RoundCents(a.money + amount);
        JournalLocked(a, "基金赎回", f.fund, fund->name, DecimalText(f.shares), DecimalText(fund->value, 4), amount);
    } else {
        // A fund in its subscription period is bought at 1.0, others at their net value: 1000 at
        // 2.3456 gives 426.33 shares.
        const double shares = RoundCents(f.amount / (fund->status[0] == '1' ? 1.0 : fund->value));
        a.fundShares[f.fund] += shares;
        a.money = RoundCents(a.money - f.amount);
        JournalLocked(a, f.kind == 0 ? "基金认购" : "基金申购", f.fund, fund->name, DecimalText(shares),
                      DecimalText(fund->value, 4), -f.amount);
    }
    return true;
}

// Money stays in the account until an order fills, so this sum must be taken off wherever funds
// are checked or shown. It is worked out anew from the open orders each time, so no counter has to
// be kept in step. The caller holds m_mutex.
double TradingGateway::FrozenLocked(const std::string& account) const
{
    double frozen = 0;
    // Redemptions bring money in and hold none of it back.
    for (const FundOrder& f : m_fundOrders)
        if (!f.cancelled && !f.filled && !f.Redemption() && f.account == account)
            frozen += f.amount;
    // Only kinds 0 and 3 pay with money. The others hand over shares.
    for (const EtfOrder& e : m_etfOrders)
        if (!e.cancelled && !e.filled && (e.kind == 0 || e.kind == 3) && e.account == account)
            frozen += std::atof(e.quantity.c_str()) * EtfPrice(m_quotes, e.etf);
    for (const BookOrder& o : m_book) {
        if (!o.Open() || o.account != account)
            continue;
        // Only the unfilled rest is held: a buy of 1000 at 10 with 400 filled freezes 6000.
        const int64_t rest = o.quantity - o.filledQuantity;
        if (!o.futures && o.side == 0)
            frozen += o.price * double(rest);
        // An open of futures holds its margin and fee.
        if (const FuturesContract* c = o.futures && o.openClose == 0 ? FuturesContractOf(o.code) : nullptr)
            frozen += (o.price * c->marginRate * c->multiplier +
                       (c->fee >= 1 ? c->fee : o.price * c->fee * c->multiplier)) * double(rest);
    }
    return frozen;
}

// Takes the lock itself, so code that already holds m_mutex must use FrozenLocked instead. An
// unknown account gives 0.
double TradingGateway::AvailableFunds(const std::string& account)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_accounts.find(account);
    return it == m_accounts.end() ? 0 : RoundCents(it->second.money - FrozenLocked(account));
}

std::vector<FundOrder> TradingGateway::FundOrders()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fundOrders;
}

std::vector<EtfOrder> TradingGateway::EtfOrders()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_etfOrders;
}

// Returns an empty text when the order may go in, otherwise the reason shown to the client. The
// first failing check decides. The caller holds m_mutex.
std::string TradingGateway::CheckOrderLocked(const BookOrder& o, const Account& a) const
{
    // This check comes before the kind is looked at, so it covers every order.
    if (o.quantity <= 0)
        return "委托数量错误";
    // Other kinds of order (repos, conversions, ...) are not checked here.
    if (o.side != 0 && o.side != 1)
        return {};
    int64_t held = 0;
    bool holds = false;
    for (const Holding& h : a.holdings)
        if (h.code == o.code) {
            holds = true;
            // A code can appear in several holdings, and their available parts are added up.
            held += h.available >= 0 ? h.available : h.quantity;
        }
    const auto quoted = m_quotes.find(o.code);
    // Once the gateway has a market, a code outside it is no security.
    if (o.code.size() != 6 || (!m_quotes.empty() && quoted == m_quotes.end() && !holds))
        return "证券代码不存在";
    // Written as a negation so that NaN fails as well; isfinite then catches infinity.
    if (!(o.price > 0) || !std::isfinite(o.price))
        return "委托价格错误";
    // Stands in for the close of a security without a quote, which gives limits of 9.00 and 11.00.
    double close = 10.00;
    double up = 0, down = 0;
    if (quoted != m_quotes.end()) {
        close = quoted->second.close;
        up = std::atof(quoted->second.limitUp.c_str());
        down = std::atof(quoted->second.limitDown.c_str());
    }
    // A limit missing from the quote is taken as ten percent from the close. If the close is not
    // positive either, up stays 0 and the limits are not checked.
    if (up <= 0 && close > 0)
        up = RoundCents(close * 1.1);
    if (down <= 0 && close > 0)
        down = RoundCents(close * 0.9);
    // The small margin lets a price exactly on the limit pass in spite of rounding in the doubles.
    if (up > 0 && (o.price > up + 1e-6 || o.price < down - 1e-6))
        return "委托价格超出涨跌停限制(" + DecimalText(down) + "-" + DecimalText(up) + ")";
    if (o.side == 0) {
        if (o.quantity % 100 != 0)
            return "买入数量必须为100股的整数倍";
        // Compares with the money less what open orders hold, so several open buys cannot spend
        // the same funds.
        if (o.price * double(o.quantity) > a.money - FrozenLocked(a.id) + 1e-6)
            return "可用资金不足";
        return {};
    }
    // A sell: what can be sold now is the available quantity less the
    // sells still open; an odd lot only goes as the whole rest.
    int64_t available = held;
    // Only the unfilled part is taken off here; the filled part is no longer waiting.
    for (const BookOrder& b : m_book)
        if (b.Open() && b.side == 1 && b.code == o.code && b.account == a.id)
            available -= b.quantity - b.filledQuantity;
    if (o.quantity > available)
        return "可用股份不足";
    // With 250 available, a sell of 200 or of 250 passes, but one of 150 is refused.
    if (o.quantity % 100 != 0 && o.quantity != available)
        return "卖出零股须一次全部卖出";
    return {};
}

// Returns false when the request is not answered here, and true once the pack holds an answer, a
// refusal included. The lock is held throughout, so checks and changes act on one state. The
// account and password are tested before any function runs.
bool TradingGateway::BrokerAnswer(int function, COrdicom& in, bool haveRequest, COrdicom& pack)
{
    if (!IsBrokerFunction(function))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without a served book, even the functions listed above are left to the caller.
    if (!m_bookServed)
        return false;
    // A refusal is an answer too: return number 1 with the reason, and true so that the caller
    // looks no further.
    auto refuse = [&](const std::string& reason) {
        pack.SetReturnNo(1);
        pack.SetErrmsg(reason.c_str());
        return true;
    };
    if (!haveRequest)
        return refuse("请求格式错误");
    auto it = m_accounts.find(FieldText(in, 120));
    if (it == m_accounts.end())
        return refuse("资金帐号不存在");
    Account& a = it->second;
    if (FieldText(in, 134) != a.password)
        return refuse("交易密码错误");
    // Comes after the password check, so futures requests pass the same tests. What it does not
    // answer goes on below.
    if (FuturesAnswer(function, in, a, pack))
        return true;
    // The number of rows the client already has. A missing or negative value starts the list from
    // the top.
    const int from = std::max(std::atoi(FieldText(in, 1207).c_str()), 0);
    // Rows of a list from the row already received on, their total told.
    auto list = [&](const std::vector<Row>& rows, int structure) {
        // The total counts all rows, not just those sent. With 50 rows and 20 already received,
        // rows 20 to 49 follow and the total is still 50.
        const int total = int(rows.size());
        const int n = m_dict.GetFieldNum(structure);
        // A start beyond the end is cut to the total, which gives a good answer without rows.
        for (int i = std::min(from, total); i < total; ++i) {
            // Columns come from the answer's structure, and a row without one of them sends an
            // empty text.
            for (int k = 0; k < n; ++k) {
                const int id = m_dict.GetFieldID(structure, k);
                const auto v = rows[size_t(i)].find(id);
                pack.SetItemValue(id, v == rows[size_t(i)].end() ? "" : v->second.c_str(), 0);
            }
            // Stops when the pack takes no more lines. The total still tells the client that rows
            // remain to be asked for.
            if (pack.AddLine() != 0)
                break;
        }
        pack.SetTotalReturn(total);
        pack.SetReturnNo(0);
        return true;
    };
    // The days asked for, today's rows after the past days' when today is
    // among them.
    const Past today = TodayOf(a, m_book);
    // Takes the past rows by value so it can append today's to its own copy. Both ends of the
    // range count, and today's rows pass the same test.
    auto inDates = [&](std::vector<Row> rows, const std::vector<Row>& todays) {
        rows.insert(rows.end(), todays.begin(), todays.end());
        // A missing start or end leaves that side open.
        const int start = DateOf(FieldText(in, 126), 0), end = DateOf(FieldText(in, 127), 99991231);
        std::vector<Row> kept;
        for (const Row& r : rows) {
            const auto d = r.find(150);
            // A row without a date counts as day 0, so any valid start date drops it.
            const int day = d == r.end() ? 0 : std::atoi(d->second.c_str());
            if (day >= start && day <= end)
                kept.push_back(r);
        }
        return kept;
    };
    switch (function) {
    case 104: {
        pack.SetItemValue(120, a.id.c_str(), 0);
        pack.SetItemValue(132, "0", 0);
        pack.SetItemValue(300, DecimalText(a.money).c_str(), 0);
        pack.SetItemValue(301, DecimalText(a.money - FrozenLocked(a.id)).c_str(), 0);
        pack.SetItemValue(161, DecimalText(FrozenLocked(a.id)).c_str(), 0);
        // Before the day is opened there is no opening figure, so the present money is shown
        // instead.
        double opening = a.opened ? a.openingMoney : a.money, value = 0;
        // Futures positions count at the margin they hold.
        for (const FuturesPosition& p : a.positions)
            if (const FuturesContract* c = FuturesContractOf(p.contract))
                value += p.price * c->marginRate * c->multiplier * double(p.quantity);
        for (const Holding& h : a.holdings) {
            const auto q = m_quotes.find(h.code);
            // A holding is valued at its own price if it has one, then at the last quote, and at
            // its cost when there is neither.
            value += double(h.quantity) * (h.price > 0 ? h.price : q != m_quotes.end() ? q->second.last : h.cost);
        }
        pack.SetItemValue(531, DecimalText(opening).c_str(), 0);
        // The equity is all the money, the frozen part included, plus the value of what is held.
        pack.SetItemValue(532, DecimalText(a.money + value).c_str(), 0);
        pack.AddLine();
        pack.SetReturnNo(0);
        return true;
    }
    case kCancel: {
        const std::string contract = FieldText(in, 146);
        for (BookOrder& o : m_book) {
            // Both the contract and the account must match, so an order of another account is
            // reported as not existing.
            if (o.contract != contract || o.account != a.id)
                continue;
            if (o.cancelled)
                return refuse("该委托已撤单,不能重复撤单");
            if (o.filled)
                return refuse("该委托已全部成交,不能撤单");
            // Only the flag changes. A part already filled stays filled and is still listed as a
            // trade.
            o.cancelled = true;
            // The fill time then holds the time of the cancel.
            o.fillTime = ClockText();
            pack.SetItemValue(146, o.contract.c_str(), 0);
            pack.AddLine();
            pack.SetReturnNo(0);
            return true;
        }
        return refuse("委托不存在,合同号" + contract);
    }
    // Lists the orders of this account that are still open, the partly filled ones among them.
    case kCancellable: {
        std::vector<Row> rows;
        for (const BookOrder& o : m_book)
            if (o.Open() && o.account == a.id)
                rows.push_back({{156, o.time}, {146, o.contract}, {140, o.code}, {141, o.name},
                                {130, std::to_string(o.side)}, {145, DecimalText(o.price, 3)},
                                {144, std::to_string(o.quantity)}, {152, std::to_string(o.filledQuantity)},
                                {158, "0"}, {147, o.filledQuantity ? "部成" : "已报"}, {123, HolderOfCode(o.code)},
                                {125, std::to_string(MarketOfCode(o.code))},
                                {100, std::to_string(MarketOfCode(o.code))}});
        return list(rows, function + 1);
    }
    // The past is built from the account anew for each request, and today's rows are added behind
    // it.
    case kPastOrders: return list(inDates(PastOf(a).orders, today.orders), function + 1);
    case kPastTrades: return list(inDates(PastOf(a).trades, today.trades), function + 1);
    case kFundJournal: return list(inDates(PastOf(a).journal, today.journal), function + 1);
    case kDeliveries: return list(inDates(PastOf(a).deliveries, today.deliveries), function + 1);
    // The statement's lines are plain text without a date field, so they do not go through
    // inDates.
    case kStatement: {
        std::vector<Row> rows;
        for (const std::string& line : PastOf(a).statement)
            rows.push_back({{149, line}});
        for (const std::string& line : today.statement)
            rows.push_back({{149, line}});
        return list(rows, function + 1);
    }
    case 3000: {
        EtfOrder e;
        e.account = a.id;
        e.kind = std::atoi(FieldText(in, 603).c_str());
        e.etf = FieldText(in, 601);
        e.code = FieldText(in, 140);
        e.shareholder = FieldText(in, 123);
        e.market = std::atoi(FieldText(in, 125).c_str());
        e.quantity = FieldText(in, 604);
        if (e.etf.empty() && e.code.empty())
            return refuse("ETF代码错误");
        const double n = std::atof(e.quantity.c_str());
        // The upper bound also keeps the later conversion to int64_t within range, as converting
        // too large a double is undefined.
        if (!(n > 0) || !std::isfinite(n) || n > 1e12)
            return refuse("申报数量错误");
        // What the order takes must be there: the money of a creation, the
        // shares of a redemption or of a stock subscription.
        if ((e.kind == 0 || e.kind == 3) && n * EtfPrice(m_quotes, e.etf) > a.money - FrozenLocked(a.id) + 1e-6)
            return refuse("可用资金不足");
        int64_t pending = 0;
        // A redemption takes ETF shares and a stock subscription takes the component stock. Only
        // that one code is counted below.
        const std::string taken = e.kind == 1 ? e.etf : e.code;
        for (const EtfOrder& other : m_etfOrders)
            if (!other.cancelled && !other.filled && other.account == a.id && (other.kind == 1 || other.kind == 2) &&
                (other.kind == 1 ? other.etf : other.code) == taken)
                pending += std::atoll(other.quantity.c_str());
        // Shares promised to open orders do not count: with 1000 available and 600 pending, a
        // request for 500 is refused.
        if ((e.kind == 1 || e.kind == 2) && int64_t(n) > AvailableOf(a, taken) - pending)
            return refuse("可用股份不足");
        // The counter also numbers the fund orders below, so an ETF order E0001 can be followed by
        // J0002.
        ++m_ordersAccepted;
        char contract[16];
        std::snprintf(contract, sizeof(contract), "E%04d", m_ordersAccepted);
        e.contract = contract;
        e.time = ClockText();
        e.acceptedMs = SteadyMs();
        // The list gets a copy, so the contract number and the times must be set before this.
        m_etfOrders.push_back(e);
        pack.SetItemValue(146, contract, 0);
        pack.AddLine();
        pack.SetReturnNo(0);
        return true;
    }
    case 3002: {
        // The ETF's own field comes first, and the security code is used when it is empty.
        const std::string etf = FieldText(in, 601).empty() ? FieldText(in, 140) : FieldText(in, 601);
        const auto q = m_quotes.find(etf);
        const double price = q != m_quotes.end() && q->second.last > 0 ? q->second.last : 1.000;
        const double available = a.money - FrozenLocked(a.id);
        int64_t limit = 0;
        // A redemption is limited by the available shares, the other kinds by the money.
        if (FieldText(in, 603) == "1") {
            for (const Holding& h : a.holdings)
                if (h.code == etf)
                    limit += h.available >= 0 ? h.available : h.quantity;
        } else {
            // Cut down to whole shares: 1001 of money at a price of 2 allows 500. Negative funds
            // give 0.
            limit = std::max<int64_t>(0, int64_t(available / price));
        }
        pack.SetItemValue(301, DecimalText(available).c_str(), 0);
        pack.SetItemValue(602, q != m_quotes.end() ? q->second.name.c_str() : "", 0);
        pack.SetItemValue(145, DecimalText(price, 3).c_str(), 0);
        pack.SetItemValue(201, std::to_string(limit).c_str(), 0);
        pack.AddLine();
        pack.SetReturnNo(0);
        return true;
    }
    case 3004: {
        std::vector<Row> rows;
        for (const EtfOrder& e : m_etfOrders) {
            if (e.account != a.id)
                continue;
            const auto q = m_quotes.find(e.etf);
            rows.push_back({{156, e.time}, {146, e.contract}, {601, e.etf},
                            {602, q != m_quotes.end() ? q->second.name : ""}, {603, std::to_string(e.kind)},
                            {604, e.quantity}, {140, e.code}, {123, e.shareholder},
                            {125, std::to_string(e.market)}, {147, e.cancelled ? "已撤" : e.filled ? "已成" : "已报"}});
        }
        return list(rows, function + 1);
    }
    case 3006: {
        const std::string contract = FieldText(in, 146);
        for (EtfOrder& e : m_etfOrders) {
            if (e.contract != contract || e.account != a.id)
                continue;
            if (e.cancelled)
                return refuse("该认购单已撤消,不能重复撤单");
            if (e.filled)
                return refuse("该认购单已成交,不能撤单");
            // From here on FrozenLocked and the count of pending shares skip the order, which
            // frees what it held.
            e.cancelled = true;
            pack.SetItemValue(146, e.contract.c_str(), 0);
            pack.AddLine();
            pack.SetReturnNo(0);
            return true;
        }
        return refuse("认购单不存在,合同号" + contract);
    }
    case 2110: {
        const LocalFund* f = FundOf(FieldText(in, 402));
        if (!f)
            return refuse("基金代码不存在");
        pack.SetItemValue(301, DecimalText(a.money - FrozenLocked(a.id)).c_str(), 0);
        pack.SetItemValue(403, f->name, 0);
        pack.SetItemValue(406, DecimalText(f->value, 4).c_str(), 0);
        pack.SetItemValue(418, "1.0000", 0);
        pack.AddLine();
        pack.SetReturnNo(0);
        return true;
    }
    case 2116: {
        std::vector<Row> rows;
        for (const LocalFund& f : kFunds)
            rows.push_back({{402, f.code}, {403, f.name}, {406, DecimalText(f.value, 4)}, {425, f.status}, {426, f.company}});
        return list(rows, function + 1);
    }
    case 2124:
        // The two company codes must match those in kFunds, so that each fund's company can be
        // found.
        return list({{{426, "80000001"}, {401, "测试基金管理公司"}}, {{426, "80000002"}, {401, "样例基金管理公司"}}},
                    function + 1);
    case 2106: {
        std::vector<Row> rows;
        for (const auto& [code, shares] : a.fundShares) {
            const LocalFund* f = FundOf(code);
            // Shares in open redemptions are taken off the available part only: 100 held with 30
            // waiting shows 100 held and 70 available.
            double open = 0;
            for (const FundOrder& o : m_fundOrders)
                if (!o.cancelled && !o.filled && o.Redemption() && o.account == a.id && o.fund == code)
                    open += o.shares;
            rows.push_back({{402, code}, {403, f ? f->name : ""}, {200, DecimalText(shares)}, {413, DecimalText(shares - open)},
                            {406, f ? DecimalText(f->value, 4) : ""}, {205, f ? DecimalText(shares * f->value) : ""},
                            {426, f ? f->company : ""}});
        }
        return list(rows, function + 1);
    }
    case 2108: {
        std::vector<Row> rows;
        for (const FundOrder& o : m_fundOrders) {
            if (o.account != a.id)
                continue;
            // An order whose fund is unknown is still listed, with its name and company left
            // empty.
            const LocalFund* f = FundOf(o.fund);
            rows.push_back({{142, o.date}, {146, o.contract}, {402, o.fund}, {403, f ? f->name : ""},
                            {400, std::to_string(o.kind)}, {405, DecimalText(o.amount)}, {404, DecimalText(o.shares)},
                            {414, DecimalText(o.shares)}, {131, "0"}, {426, f ? f->company : ""},
                            {147, o.cancelled ? "已撤" : o.filled ? "已确认" : "已报"}});
        }
        return list(rows, function + 1);
    }
    case 2100: {
        FundOrder o;
        o.account = a.id;
        o.kind = std::atoi(FieldText(in, 400).c_str());
        o.fund = FieldText(in, 402);
        const LocalFund* f = FundOf(o.fund);
        if (!f)
            return refuse("基金代码不存在");
        // Kinds 3 and 4 are placed for a later day and must name it.
        if (o.kind == 3 || o.kind == 4) {
            o.reservedFor = FieldText(in, 409);
            // Comparing text works because both sides are eight characters with the year first.
            // Today itself is accepted.
            if (o.reservedFor.size() != 8 || o.reservedFor < Today())
                return refuse("预约日期错误");
        }
        if (o.kind == 0 || o.kind == 1 || o.kind == 3) {
            o.amount = RoundCents(std::atof(FieldText(in, 405).c_str()));
            if (!(o.amount > 0) || !std::isfinite(o.amount))
                return refuse("委托金额错误");
            // Kind 0 needs a fund in its subscription period, and kinds 1 and 3 need one that is
            // past it.
            if ((o.kind == 0) != (f->status[0] == '1'))
                return refuse(o.kind == 0 ? "该基金不在认购期" : "该基金在认购期,不能申购");
            if (o.amount > a.money - FrozenLocked(a.id) + 1e-6)
                return refuse("可用资金不足");
        } else if (o.Redemption()) {
            o.shares = std::atof(FieldText(in, 404).c_str());
            double open = 0;
            // Open redemptions of the same fund are summed first, so several orders cannot redeem
            // the same shares.
            for (const FundOrder& other : m_fundOrders)
                if (!other.cancelled && !other.filled && other.Redemption() && other.account == a.id &&
                    other.fund == o.fund)
                    open += other.shares;
            const auto held = a.fundShares.find(o.fund);
            if (!(o.shares > 0) || !std::isfinite(o.shares))
                return refuse("赎回份额错误");
            // The margin absorbs rounding in the doubles, so the whole rest can be redeemed.
            if (held == a.fundShares.end() || o.shares > held->second - open + 1e-6)
                return refuse("可用份额不足");
        } else {
            return refuse("不支持的基金业务");
        }
        ++m_ordersAccepted;
        char contract[16];
        std::snprintf(contract, sizeof(contract), "J%04d", m_ordersAccepted);
        o.contract = contract;
        o.date = Today();
        o.time = ClockText();
        o.acceptedMs = SteadyMs();
        // The order only waits here. Money and shares move when FillFundLocked confirms it.
        m_fundOrders.push_back(o);
        pack.SetItemValue(146, contract, 0);
        pack.AddLine();
        pack.SetReturnNo(0);
        return true;
    }
    case 2102: {
        const std::string contract = FieldText(in, 146);
        for (FundOrder& o : m_fundOrders) {
            if (o.contract != contract || o.account != a.id)
                continue;
            if (o.cancelled)
                return refuse("该基金委托已撤消,不能重复撤单");
            if (o.filled)
                return refuse("该基金委托已确认,不能撤单");
            // Neither money nor shares need to be given back, since accepting the order moved
            // none.
            o.cancelled = true;
            pack.SetItemValue(146, o.contract.c_str(), 0);
            pack.AddLine();
            pack.SetReturnNo(0);
            return true;
        }
        return refuse("基金委托不存在,合同号" + contract);
    }
    // A listed function that neither FuturesAnswer nor a case above has answered is left to the
    // caller.
    default:
        return false;
    }
}

} // namespace gw
