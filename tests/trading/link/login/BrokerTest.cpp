// The local gateway as the broker a new user meets: after a real login
// over TCP the request layer sends what the forms send (orders, cancels,
// funds, past-day queries, bank transfers, ETF orders) and the answers are
// read from the structures the client's forms read.
#include "tests/trading/link/login/LoginFixture.h"

#include <cmath>
#include <functional>

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/trading_gateway/LocalMarket.h"

namespace {

using namespace logintest;

// A logged-in client that reads the gateway's answers as the forms do.
class AnsweredLogin : public Login {
protected:
    // Sends with the request layer and opens the answer on its structure;
    // the return number (-1 when no answer could be opened).
    template <class Send> int Ask(Send send, int structure)
    {
        // The slot is released here so that a test can call Ask many times in a row without seeing
        // to it between requests.
        ReleaseRequestSlot();
        // The count is taken before the send, so an answer that comes in while send() is still
        // running is noticed too. Counting afterwards could take that answer for an old one and
        // wait in vain.
        const int before = form.replies;
        if (send() <= 0)
            return -1;
        // Waits on the form's own counter, so what ends the wait is an answer delivered to this
        // form. A wait that runs out gives -1 and leaves reply as it was.
        if (!SpinUntil([&] { return form.replies > before; }))
            return -1;
        const WtReplyHeader h = ReadReplyHeader(g_linkState.lastReplyHeader);
        // plainLength counts from the start of the buffer, 27 bytes of which come before the body.
        // A length of 100 thus leaves 73 bytes to open, and 27 or less leaves none.
        if (h.plainLength <= 27)
            return -1;
        // The body is copied out of the request object's buffer, so a later request that writes to
        // that buffer leaves these bytes alone.
        answer.assign(request.replyBuffer + 27, request.replyBuffer + h.plainLength);
        reply = std::make_unique<COrdicom>(&g_wtDict);
        // The structure number has to be the one of the answer, not of the request: the helpers
        // below pass the function plus one, as in 104 asked and 105 opened for the funds.
        if (reply->CreateStruct(structure, answer.data(), int(answer.size())) != 0)
            return -1;
        reply->MoveToLine(1);
        return reply->GetReturnNo();
    }
    // Reads one field of the answer that Ask opened last, on a line counted from 1. The buffer
    // starts as zeros, so a field that writes nothing reads as an empty string. The text is
    // returned as a copy and outlives the next Ask.
    std::string Value(int id, int line = 1)
    {
        char text[256] = {};
        reply->MoveToLine(line);
        reply->GetItemValueFromID(id, text, sizeof(text), 0);
        return text;
    }
    // The text of a refusal, taken from the last opened answer. Since Ask also returns -1 when
    // nothing came back, a test that expects a refusal compares this text as well as the return
    // number.
    std::string Reason()
    {
        char text[256] = {};
        reply->GetErrmsg(text, sizeof(text));
        return text;
    }

    // Stands in for the form that sends the request and gets the answer; its replies counter is
    // what Ask waits on.
    OrderWindow form;
    // The body bytes of the last answer, held for as long as the reader below may be asked for
    // values.
    std::vector<uint8_t> answer;
    // Null until the first answer and replaced by the next one that arrives, so values are read
    // before another Ask. Being declared after the bytes, it is also destroyed before them.
    std::unique_ptr<COrdicom> reply;
};

// A logged-in stock account with a served order book and three priced securities. The gateway
// keeps its state for the length of a test, so the funds and shares taken by one order decide what
// the next one may do.
class Broker : public AnsweredLogin {
protected:
    void SetUp() override
    {
        Login::SetUp();
        gateway.AddAccount(gw::DemoAccount("1001", "123456"));
        // The tests name their orders H0001, H0002 and so on in the order of entry, which rests on
        // contract numbers that count up.
        gateway.SetRunningContracts(true);
        gateway.ServeOrderBook();
        // A close of 10.00 sets the day's limits that the refusals quote, 9.00 to 11.00, which is
        // ten percent either way. Codes left out of this list, such as 999999, are unknown to the
        // market.
        for (const char* code : {"600000", "000001", "510050"}) {
            gw::Quote q;
            q.code = code;
            q.name = std::string("证券") + code;
            q.close = 10.00;
            q.last = 10.05;
            gateway.SetQuote(q);
        }
        ASSERT_TRUE(Run(gw::LoginScript {}));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
    }

    // Sends one stock order, side 0 to buy and 1 to sell. The market and the holder account follow
    // from the first digit of the code: 600000 and 510050 go to market 1, 000001 to market 0, each
    // with the holder number of that market.
    int Order(int side, const char* code, float price, int quantity)
    {
        const int market = code[0] == '6' || code[0] == '5' ? 1 : 0;
        const char* holder = market ? "A000000001" : "0000000000";
        const OrderTicket ticket {code, market, holder, price, quantity, uint8_t(side), 0, ""};
        return Ask([&] { return request.SendOrder(form, ticket, 3); }, 203);
    }
    // The code and holder are fixed, so this suits orders in 600000; the contract number is what
    // tells one order from another.
    int Cancel(const char* contract)
    {
        return Ask([&] { return request.SendCancelOrder(form, "1", "A000000001", "600000", contract, "1", 3); }, 201);
    }
    // Asks a list with both dates left empty. The tests that need a date range send the request
    // themselves.
    int Query(int function)
    {
        return Ask([&] { return request.SendQuery(form, function, 0, 1, "A000000001", "", "", "", 0, 3, 805, 0, 0); },
                   function + 1);
    }
    // The figures to read from this answer are 300 for the balance, 301 for what can still be
    // spent and 161 for what open orders hold. While a buy is open, 300 less 161 gives 301.
    int Funds() { return Ask([&] { return request.SendQueryFunds(form, 0, "0000000000", 0, 3, -1, 0, 0); }, 105); }
    // Encrypts a password into the record form the bank requests take. The length leaves out the
    // closing zero, and the record starts as zeros so that no stray bytes travel with it.
    static SecurePwdRecord Secret(const char* text)
    {
        SecurePwdRecord r {};
        g_localCrypto.EncryptRecord(r, text, int(std::strlen(text)));
        return r;
    }
};

TEST_F(Broker, OrdersAreCheckedAsABrokerChecksThem)
{
    // The rows share one account and their order matters. The accepted buy takes 9900 x 10.05 =
    // 99495 of the 100000, which is why the 1005 of the next row no longer fits in the remaining
    // 505. Moving a row changes what the later ones meet.
    struct Case {
        const char* name;
        int side;
        const char* code;
        float price;
        int quantity;
        const char* refusal; // nullptr: accepted
    } const cases[] = {
        {"odd lot buy", 0, "600000", 10.05f, 150, "买入数量必须为100股的整数倍"},
        {"beyond the funds", 0, "600000", 10.05f, 10000, "可用资金不足"},
        {"above the day's limit", 0, "600000", 11.50f, 100, "委托价格超出涨跌停限制(9.00-11.00)"},
        {"below the day's limit", 1, "600000", 8.50f, 100, "委托价格超出涨跌停限制(9.00-11.00)"},
        {"not in the market", 0, "999999", 10.05f, 100, "证券代码不存在"},
        {"no quantity", 0, "600000", 10.05f, 0, "委托数量错误"},
        {"more than held", 1, "600000", 10.05f, 1100, "可用股份不足"},
        {"odd lot sell of part", 1, "600000", 10.05f, 150, "卖出零股须一次全部卖出"},
        {"bought today is not for sale", 1, "000001", 10.05f, 600, "可用股份不足"},
        {"a buy within the funds", 0, "600000", 10.05f, 9900, nullptr},
        {"the funds are held by the open buy", 0, "000001", 10.05f, 100, "可用资金不足"},
        {"a sell of what is held", 1, "000001", 10.05f, 500, nullptr},
    };
    // A refusal is known by its text too, since several rules could turn down the same order. An
    // accepted order must give a contract number in field 146.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int rc = Order(c.side, c.code, c.price, c.quantity);
        if (c.refusal) {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(Reason(), c.refusal);
        } else {
            EXPECT_EQ(rc, 0) << Reason();
            EXPECT_FALSE(Value(146).empty());
        }
    }
    // Ten of the twelve rows are refused and leave no trace in the book. They use up no contract
    // number either: the buy comes after nine refusals and is still H0001.
    EXPECT_EQ(gateway.Book().size(), 2u);
    // The cash never goes below nothing: the buy holds its amount until it fills.
    ASSERT_EQ(Funds(), 0);
    EXPECT_EQ(Value(300), "100000.00");
    EXPECT_EQ(Value(301), "505.00");
    EXPECT_EQ(Value(161), "99495.00");
    // The fill turns the held money into spent money. The balance drops from 100000.00 to 505.00,
    // the held amount goes to nothing and what can be spent stays the same, while field 531 stays
    // at 100000.00.
    ASSERT_TRUE(gateway.Fill("H0001"));
    ASSERT_EQ(Funds(), 0);
    EXPECT_EQ(Value(300), "505.00");
    EXPECT_EQ(Value(301), "505.00");
    EXPECT_EQ(Value(161), "0.00");
    EXPECT_EQ(Value(531), "100000.00");
}

TEST_F(Broker, AnOpenOrderCancelsAndAFilledOrCancelledOneDoesNot)
{
    // Three buys that end in three different states: H0001 stays open, H0002 fills whole and H0003
    // fills 200 of its 500.
    ASSERT_EQ(Order(0, "600000", 10.05f, 300), 0);
    ASSERT_EQ(Order(0, "600000", 10.00f, 200), 0);
    ASSERT_EQ(Order(0, "600000", 10.00f, 500), 0);
    ASSERT_TRUE(gateway.Fill("H0002"));
    ASSERT_TRUE(gateway.Fill("H0003", 200));
    // The cancel list holds the open orders only.
    ASSERT_EQ(Query(gw::TradingGateway::kCancellable), 0);
    // H0002 has dropped out because nothing of it is left to cancel. H0003 is still listed, with
    // its 200 filled shares in field 152.
    ASSERT_EQ(reply->GetLineCount(), 2);
    EXPECT_EQ(Value(146, 1), "H0001");
    EXPECT_EQ(Value(146, 2), "H0003");
    EXPECT_EQ(Value(152, 2), "200");

    // H0001 comes twice on purpose: the first cancel changes the order, and the second must be
    // told that it is already cancelled. H9999 was never given out, and its number is repeated in
    // the refusal.
    struct Case {
        const char* contract;
        const char* refusal;
    } const cases[] = {
        {"H0001", nullptr},
        {"H0001", "该委托已撤单,不能重复撤单"},
        {"H0002", "该委托已全部成交,不能撤单"},
        {"H0003", nullptr},
        {"H9999", "委托不存在,合同号H9999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contract);
        const int rc = Cancel(c.contract);
        if (c.refusal) {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(Reason(), c.refusal);
        } else {
            EXPECT_EQ(rc, 0) << Reason();
            EXPECT_EQ(Value(146), c.contract);
        }
    }
    // A cancelled order does not fill; the rest of a part-filled one goes.
    EXPECT_TRUE(gateway.FillDue().empty());
    // Naming the order outright does not help either: a fill aimed at a cancelled order reports
    // false.
    EXPECT_FALSE(gateway.Fill("H0001"));
    const std::vector<gw::BookOrder> book = gateway.Book();
    ASSERT_EQ(book.size(), 3u);
    // The book keeps cancelled orders with what they had filled, in order of entry, so index 2 is
    // H0003 with its 200 shares.
    EXPECT_TRUE(book[0].cancelled);
    EXPECT_EQ(book[0].filledQuantity, 0);
    EXPECT_TRUE(book[2].cancelled);
    EXPECT_EQ(book[2].filledQuantity, 200);
    // Starts at zero, so a holding that is missing altogether fails the check. The account began
    // with 1000 shares; the two fills add 200 each and the cancelled 300 of H0001 add nothing,
    // which makes 1400.
    int64_t held = 0;
    for (const gw::Holding& h : gateway.Holdings("1001"))
        if (h.code == "600000")
            held = h.quantity;
    EXPECT_EQ(held, 1000 + 200 + 200);
    ASSERT_EQ(Query(gw::TradingGateway::kDayOrders), 0);
    ASSERT_EQ(reply->GetLineCount(), 3);
    // The three end states have their own words: cancelled with nothing filled, filled, and partly
    // filled with the rest cancelled.
    EXPECT_EQ(Value(147, 1), "已撤");
    EXPECT_EQ(Value(147, 2), "已成");
    EXPECT_EQ(Value(147, 3), "部撤");
    ASSERT_EQ(Query(gw::TradingGateway::kCancellable), 0);
    EXPECT_EQ(reply->GetLineCount(), 0);
    ASSERT_EQ(Funds(), 0);
    // With no order open no money is held, so the balance and what can be spent must be the same
    // figure. A cancel that forgot to give back its amount would leave them apart.
    EXPECT_EQ(Value(300), Value(301));
}

TEST_F(Broker, PastDaysHaveRowsThatEndAtTheFundsOfToday)
{
    // The fund journal has one row more than the trades because the money first came in from the
    // bank. The same four movements make up the statement.
    struct Case {
        int function;
        int rows;
    } const cases[] = {
        {gw::TradingGateway::kPastOrders, 3}, {gw::TradingGateway::kPastTrades, 3},
        {gw::TradingGateway::kFundJournal, 4}, {gw::TradingGateway::kDeliveries, 3},
        {gw::TradingGateway::kStatement, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        ASSERT_EQ(Query(c.function), 0) << Reason();
        EXPECT_EQ(reply->GetLineCount(), c.rows);
        // The total that the answer states must agree with the rows it carries, so the whole list
        // came in one answer.
        EXPECT_EQ(reply->GetTotalReturn(), c.rows);
    }
    ASSERT_EQ(Query(gw::TradingGateway::kFundJournal), 0);
    // The journal runs from old to new. It opens with the bank transfer, goes on with the purchase
    // of the 1000 shares of 600000 and closes on the 100000.00 the account has today.
    EXPECT_EQ(Value(306, 1), "银行转证券");
    EXPECT_EQ(Value(304, 4), "100000.00");
    EXPECT_EQ(Value(140, 2), "600000");
    EXPECT_EQ(Value(152, 2), "1000");
    // The dates are year, month and day in eight digits, so a plain comparison of numbers puts
    // them in order of time.
    EXPECT_LT(std::atoi(Value(150, 1).c_str()), std::atoi(Value(150, 4).c_str()));
}

TEST_F(Broker, TheBankBalanceFollowsTheTransfers)
{
    // Direction 1 moves money from the securities account to the bank, 0 moves it back. The amount
    // travels as text, which lets the test send words that are no number.
    auto transfer = [&](int direction, const char* amount) {
        return Ask([&] {
            return request.SendBankTransfer(form, direction, "B0", Secret("888888"), Secret("111111"), amount, 0, 3);
        }, 901);
    };
    // A question mark stands for a failed request. It matches no balance, so a failure shows up in
    // the comparison and an older answer is not read by mistake.
    auto balance = [&] {
        if (Ask([&] { return request.SendQueryBankBalance(form, "B0", Secret("888888"), Secret("111111"), 0, 3); },
                905) != 0)
            return std::string("?");
        return Value(1109);
    };
    EXPECT_EQ(balance(), "50000.00");
    // The bank goes from 50000 to 51000 and then, with 20000 taken out, to 31000. That is why the
    // 40000 asked for next is more than it has.
    ASSERT_EQ(transfer(1, "1000"), 0) << Reason();
    EXPECT_EQ(balance(), "51000.00");
    ASSERT_EQ(transfer(0, "20000"), 0) << Reason();
    EXPECT_EQ(balance(), "31000.00");
    EXPECT_NE(transfer(0, "40000"), 0);
    EXPECT_EQ(Reason(), "银行余额不足");
    // An amount that is no number changes neither balance.
    for (const char* amount : {"nan", "inf", "-5", ""}) {
        SCOPED_TRACE(amount);
        EXPECT_NE(transfer(0, amount), 0);
        EXPECT_EQ(Reason(), "转帐金额错误");
        EXPECT_NE(transfer(1, amount), 0);
    }
    EXPECT_EQ(balance(), "31000.00");
    ASSERT_EQ(Funds(), 0);
    // The securities side of the same transfers: 100000 - 1000 + 20000 = 119000. The refused ones
    // have left nothing behind here either.
    EXPECT_EQ(Value(300), "119000.00");
}

TEST_F(Broker, EtfOrdersAreListedAndCancelOnce)
{
    ASSERT_EQ(Ask([&] { return request.SendQueryEtfInfo(form, 0, 1, "A000000001", "510050", "510050", 3); }, 3003), 0);
    EXPECT_EQ(Value(301), "100000.00");
    EXPECT_EQ(Value(145), "10.050");
    // The most that can be ordered is the money divided by the price in whole shares: 100000 /
    // 10.050 is 9950.2, so 9950.
    EXPECT_EQ(Value(201), "9950");
    ASSERT_EQ(Ask([&] { return request.SendEtfOrder(form, 0, 1, "A000000001", "510050", "510050", "1000", 3); }, 3001),
              0);
    // The number is copied out at once, because the queries that follow replace the answer it is
    // read from. An empty one would make the cancel below meaningless, hence the hard stop.
    const std::string contract = Value(146);
    ASSERT_FALSE(contract.empty());
    ASSERT_EQ(Query(3004), 0);
    ASSERT_EQ(reply->GetLineCount(), 1);
    EXPECT_EQ(Value(146), contract);
    EXPECT_EQ(Value(604), "1000");
    // The same request is sent twice. The first marks the order as cancelled and the second must
    // be refused for that reason, not because the order cannot be found.
    auto cancel = [&] {
        return Ask([&] { return request.SendCancelEtfOrder(form, "A000000001", contract.c_str(), 100); }, 3007);
    };
    ASSERT_EQ(cancel(), 0) << Reason();
    EXPECT_NE(cancel(), 0);
    EXPECT_EQ(Reason(), "该认购单已撤消,不能重复撤单");
}

TEST_F(Broker, FundOrdersAreCheckedListedAndCancelOnce)
{
    ASSERT_EQ(Ask([&] { return request.SendQueryFundInfo(form, "160105", 3016, 1, "A000000001"); }, 2111), 0);
    EXPECT_EQ(Value(301), "100000.00");
    EXPECT_EQ(Value(406), "1.0510");
    // Kind 0 subscribes, 1 purchases and 2 redeems. The first two go by an amount of money and the
    // last by shares; the field that does not apply is sent empty.
    auto trade = [&](int kind, const char* fund, const char* amount, const char* shares) {
        return Ask([&] { return request.SendFundTrade(form, kind, fund, amount, shares, "", 3016, 1, "A000000001", 0); },
                   2101);
    };
    // These rows build on each other as well. After the purchase of 1000 there are 99000 left, so
    // 99500 is refused though it would have fitted at the start. Of the 5000 shares held the
    // redemption takes 3000, and 2500 is more than the 2000 that remain.
    struct Case {
        const char* name;
        int kind;
        const char* fund;
        const char* amount;
        const char* shares;
        const char* refusal;
    } const cases[] = {
        {"a purchase", 1, "160105", "1000", "", nullptr},
        {"an amount that is no number", 1, "160105", "nan", "", "委托金额错误"},
        {"shares that are no number", 2, "160105", "", "nan", "赎回份额错误"},
        {"beyond the funds", 1, "110011", "99500", "", "可用资金不足"},
        {"no such fund", 1, "999999", "1000", "", "基金代码不存在"},
        {"a subscription outside its period", 0, "160105", "1000", "", "该基金不在认购期"},
        {"a subscription", 0, "519901", "2000", "", nullptr},
        {"a redemption", 2, "160105", "", "3000", nullptr},
        {"more shares than are left", 2, "160105", "", "2500", "可用份额不足"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int rc = trade(c.kind, c.fund, c.amount, c.shares);
        if (c.refusal) {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(Reason(), c.refusal);
        } else {
            EXPECT_EQ(rc, 0) << Reason();
        }
    }
    ASSERT_EQ(Funds(), 0);
    // The purchase and the subscription hold 1000 and 2000. The redemption brings no money until
    // it is confirmed.
    EXPECT_EQ(Value(301), "97000.00");
    ASSERT_EQ(Query(2108), 0);
    ASSERT_EQ(reply->GetLineCount(), 3);
    const std::string contract = Value(146, 1);
    auto cancel = [&] {
        return Ask([&] {
            return request.SendCancelFundOrder(form, "160105", contract.c_str(), "1000.00", "0.00", "0", 50, "", "");
        }, 2103);
    };
    ASSERT_EQ(cancel(), 0) << Reason();
    EXPECT_NE(cancel(), 0);
    EXPECT_EQ(Reason(), "该基金委托已撤消,不能重复撤单");
    ASSERT_EQ(Funds(), 0);
    EXPECT_EQ(Value(301), "98000.00");
    ASSERT_EQ(Query(2106), 0);
    ASSERT_EQ(reply->GetLineCount(), 1);
    // The shares held by the open redemption are not free: 5000 - 3000 leaves 2000, and the
    // cancelled purchase does not alter that.
    EXPECT_EQ(Value(413), "2000.00");
}

// Reserved purchases and redemptions carry the day they are for, which
// cannot lie before today; the fund order list dates every order by the
// day it was given (the cancel list shows only today's).
TEST_F(Broker, ReservedFundOrdersCarryTheirDay)
{
    const std::string today = gw::TodayText();
    const std::string tomorrow = std::to_string(std::atoi(today.c_str()) + 1);
    const std::string yesterday = std::to_string(std::atoi(today.c_str()) - 1);
    // Kind 3 is a reserved purchase and 4 a reserved redemption. The redemption for a past day
    // asks for just 100 shares, which are there, so the day alone is what stops it. The last row
    // asks for 3600 when 5000 - 1500 leaves 3500.
    struct Case {
        const char* name;
        int kind;
        const char* amount;
        const char* shares;
        std::string day;
        const char* refusal;
    } const cases[] = {
        {"a reserved purchase", 3, "1000", "", tomorrow, nullptr},
        {"a reserved redemption", 4, "", "1500", today, nullptr},
        {"a reserved purchase without its day", 3, "1000", "", "", "预约日期错误"},
        {"a reserved redemption for a past day", 4, "", "100", yesterday, "预约日期错误"},
        {"a reserved redemption beyond the shares left", 4, "", "3600", tomorrow, "可用份额不足"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int rc = Ask([&] {
            return request.SendFundTrade(form, c.kind, "160105", c.amount, c.shares, c.day.c_str(), 3018, 1, "A000000001", 0);
        }, 2101);
        if (c.refusal) {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(Reason(), c.refusal);
        } else {
            EXPECT_EQ(rc, 0) << Reason();
        }
    }
    const std::vector<gw::FundOrder> orders = gateway.FundOrders();
    // The three refused orders are not kept, so index 0 is the purchase and index 1 the
    // redemption.
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].reservedFor, tomorrow);
    EXPECT_EQ(orders[0].amount, 1000);
    EXPECT_EQ(orders[1].reservedFor, today);
    EXPECT_EQ(orders[1].shares, 1500);
    // The purchase holds its money until it is confirmed.
    ASSERT_EQ(Funds(), 0);
    EXPECT_EQ(Value(301), "99000.00");
    ASSERT_EQ(Query(2108), 0);
    ASSERT_EQ(reply->GetLineCount(), 2);
    for (int line = 1; line <= 2; ++line) {
        EXPECT_EQ(Value(142, line), today);
        // Lines count from 1 and the vector from 0. The answer lists the orders in the order the
        // gateway took them, which lets the two be compared row by row.
        EXPECT_EQ(Value(400, line), std::to_string(orders[size_t(line - 1)].kind));
    }
}

// Today's orders, trades and money movements join the past days when the
// dates asked for take in today, and the fund journal runs on from the
// balance the day began with to the funds now.
TEST_F(Broker, PastDayQueriesTakeInTodayWhenTheirDatesDo)
{
    // Two orders get filled and H0003 stays open, so that orders and trades differ in number:
    // today adds three rows to the orders but two to the trades, the deliveries and the journal.
    ASSERT_EQ(Order(0, "600000", 10.00f, 300), 0) << Reason();
    ASSERT_EQ(Order(1, "000001", 10.00f, 100), 0) << Reason();
    ASSERT_EQ(Order(0, "600000", 10.00f, 100), 0) << Reason();
    ASSERT_TRUE(gateway.Fill("H0001"));
    ASSERT_TRUE(gateway.Fill("H0002"));
    const std::string today = gw::TodayText();
    const std::string yesterday = std::to_string(std::atoi(today.c_str()) - 1);
    // Like Query but with a range of dates, both ends included: a range from today to today still
    // finds today's rows.
    auto ask = [&](int function, const std::string& from, const std::string& to) {
        return Ask([&] {
            return request.SendQuery(form, function, 0, 1, "A000000001", "", from.c_str(), to.c_str(), 0, 3, 805, 0, 0);
        }, function + 1);
    };
    struct Case {
        int function;
        // Serves as a switch: a text here, whatever it says, makes the query end the day before,
        // and null makes it end today.
        const char* to;   // nullptr: today
        int pastRows;
        int todayRows;
    } const cases[] = {
        {gw::TradingGateway::kPastOrders, nullptr, 3, 3},   {gw::TradingGateway::kPastTrades, nullptr, 3, 2},
        {gw::TradingGateway::kFundJournal, nullptr, 4, 2},  {gw::TradingGateway::kDeliveries, nullptr, 3, 2},
        {gw::TradingGateway::kPastOrders, "yesterday", 3, 0}, {gw::TradingGateway::kFundJournal, "yesterday", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.function) + (c.to ? " to yesterday" : " to today"));
        ASSERT_EQ(ask(c.function, "19900101", c.to ? yesterday : today), 0) << Reason();
        ASSERT_EQ(reply->GetLineCount(), c.pastRows + c.todayRows);
        int todays = 0;
        // Checking the total alone would let a past row stand in for one of today. Counting the
        // rows dated today tells the two kinds apart.
        for (int line = 1; line <= reply->GetLineCount(); ++line)
            todays += Value(150, line) == today;
        EXPECT_EQ(todays, c.todayRows);
    }
    ASSERT_EQ(ask(gw::TradingGateway::kPastOrders, today, today), 0);
    // The past rows fall away when the range starts today. H0003 is still listed, in the third
    // row, with the word for an order that has been reported and waits.
    ASSERT_EQ(reply->GetLineCount(), 3);
    EXPECT_EQ(Value(146, 1), "H0001");
    EXPECT_EQ(Value(147, 1), "已成");
    EXPECT_EQ(Value(147, 3), "已报");
    ASSERT_EQ(ask(gw::TradingGateway::kPastTrades, today, today), 0);
    EXPECT_EQ(Value(146, 2), "H0002");
    EXPECT_EQ(Value(152, 2), "100");
    // The journal: the past ends at the day's opening funds, today's rows
    // lead from there to the funds now.
    ASSERT_EQ(ask(gw::TradingGateway::kFundJournal, "19900101", today), 0);
    EXPECT_EQ(Value(304, 4), "100000.00");
    EXPECT_EQ(Value(306, 5), "证券买入");
    // The buy of 300 at 10.00 takes 3000 from the opening 100000 and the sale of 100 at 10.00
    // brings 1000, so the running balance goes 97000, then 98000.
    EXPECT_EQ(Value(303, 5), "-3000.00");
    EXPECT_EQ(Value(304, 5), "97000.00");
    EXPECT_EQ(Value(306, 6), "证券卖出");
    EXPECT_EQ(Value(304, 6), "98000.00");
    ASSERT_EQ(Query(gw::TradingGateway::kStatement), 0);
    // The dates are left empty here and today is taken in all the same: four past rows and the two
    // of today.
    EXPECT_EQ(reply->GetLineCount(), 6);
    ASSERT_EQ(Funds(), 0);
    // The open H0003 does not show in this figure. Its 1000 is held, not spent, so the balance
    // matches the last row of the journal.
    EXPECT_EQ(Value(300), "98000.00");
}

// ETF and fund orders fill as stock orders do, after the gateway's delay:
// the shares and the money move, the lists say so and a filled order no
// longer cancels.
TEST_F(Broker, EtfAndFundOrdersFillAfterTheDelay)
{
    // Replaces the delay that SetUp left in place with none, so an order is due as soon as it has
    // been taken.
    gateway.ServeOrderBook(0);
    ASSERT_EQ(Ask([&] { return request.SendEtfOrder(form, 0, 1, "A000000001", "510050", "510050", "1000", 3); }, 3001),
              0) << Reason();
    const std::string creation = Value(146);
    ASSERT_EQ(Ask([&] { return request.SendEtfOrder(form, 1, 1, "A000000001", "510050", "510050", "500", 3); }, 3001),
              0) << Reason();
    // Of the 3000 shares held at the start 500 are redeemed, which leaves 2500. The 1000 just
    // created do not count towards what can be redeemed today, or 2600 would have been allowed.
    EXPECT_NE(Ask([&] { return request.SendEtfOrder(form, 1, 1, "A000000001", "510050", "510050", "2600", 3); }, 3001),
              0);
    EXPECT_EQ(Reason(), "可用股份不足");
    auto fund = [&](int kind, const char* amount, const char* shares) {
        return Ask([&] { return request.SendFundTrade(form, kind, "160105", amount, shares, "", 3016, 1, "A000000001", 0); },
                   2101);
    };
    // At 1.0510 a share the 1051 buys 1000 shares, and redeeming 1000 brings 1051.00 back. The
    // pair cancels out in money and in shares.
    ASSERT_EQ(fund(1, "1051", ""), 0) << Reason();
    const std::string purchase = Value(146);
    ASSERT_EQ(fund(2, "", "1000"), 0) << Reason();
    // Each request lets the due orders fill first; what is left fills now.
    gateway.FillDue();
    for (const gw::EtfOrder& e : gateway.EtfOrders())
        EXPECT_TRUE(e.filled) << e.contract;
    for (const gw::FundOrder& f : gateway.FundOrders())
        EXPECT_TRUE(f.filled) << f.contract;
    // The loops above would also pass on empty lists. This makes sure that there were two orders
    // of each kind to look at, and that the refused redemption is not among them.
    EXPECT_EQ(gateway.EtfOrders().size() + gateway.FundOrders().size(), 4u);
    int64_t etfShares = 0;
    for (const gw::Holding& h : gateway.Holdings("1001"))
        if (h.code == "510050")
            etfShares = h.quantity;
    EXPECT_EQ(etfShares, 3000 + 1000 - 500);
    // 100000 - 10050 + 5025 - 1051 + 1051.00
    ASSERT_EQ(Funds(), 0);
    EXPECT_EQ(Value(300), "94975.00");
    EXPECT_EQ(Value(301), "94975.00");
    ASSERT_EQ(Query(3004), 0);
    ASSERT_EQ(reply->GetLineCount(), 2);
    EXPECT_EQ(Value(147, 1), "已成");
    ASSERT_EQ(Query(2106), 0);
    // 5000 at the start, 1000 bought and 1000 redeemed.
    EXPECT_EQ(Value(200), "5000.00");
    ASSERT_EQ(Query(2108), 0);
    EXPECT_EQ(Value(147, 1), "已确认");
    EXPECT_NE(Ask([&] { return request.SendCancelEtfOrder(form, "A000000001", creation.c_str(), 100); }, 3007), 0);
    EXPECT_EQ(Reason(), "该认购单已成交,不能撤单");
    EXPECT_NE(Ask([&] {
        return request.SendCancelFundOrder(form, "160105", purchase.c_str(), "1051.00", "0.00", "1", 50, "", "");
    }, 2103), 0);
    EXPECT_EQ(Reason(), "该基金委托已确认,不能撤单");
}

} // namespace

namespace {

using namespace logintest;

// The futures account on the futures form's requests: the contract list,
// one contract, its quote, orders checked as a futures broker checks them,
// the day's book, the positions and the margin.
class FuturesBroker : public AnsweredLogin {
protected:
    // No quotes are set here, unlike for the stock account: the contracts and prices used below
    // come with the gateway and the demo account.
    void SetUp() override
    {
        Login::SetUp();
        gateway.AddAccount(gw::DemoFuturesAccount("1001", "123456"));
        gateway.SetRunningContracts(true);
        gateway.ServeOrderBook();
        ASSERT_TRUE(Run(gw::LoginScript {}));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
    }
    // Serves the futures lists that need no more than a function number; as with the stock lists,
    // the answer has the structure one above it.
    int List(int function)
    {
        return Ask([&] { return request.SendFuturesQuery(form, short(function), 0, 3034); }, function + 1);
    }
    // openClose is 0 to open, 1 to close and 2 to close what was opened today. Direction 0 buys
    // and 1 sells, so a long position is closed with 1 and a short one is opened with 1. The price
    // is sent as text.
    int Order(int openClose, const char* contract, int direction, const char* price, int quantity)
    {
        return Ask([&] {
            return request.SendFuturesOrder(form, openClose, contract, 4, direction, price, quantity, 300, 0, "", 3034);
        }, 1501);
    }
};

TEST_F(FuturesBroker, TheFormsListContractsAndPositionsAndOrdersMoveThem)
{
    ASSERT_EQ(List(gw::TradingGateway::kFuturesContracts), 0) << Reason();
    ASSERT_EQ(reply->GetLineCount(), 4);
    EXPECT_EQ(Value(510, 1), "IF2703");
    EXPECT_EQ(Value(512, 1), "沪深300股指");
    ASSERT_EQ(Ask([&] { return request.SendQueryFuturesContract(form, "IF2703", 3034); }, 1505), 0) << Reason();
    EXPECT_EQ(Value(512), "沪深300股指");
    EXPECT_EQ(Value(301), "200000.00");
    EXPECT_EQ(Value(542), "300");
    EXPECT_NE(Ask([&] { return request.SendQueryFuturesContract(form, "XX9999", 3034); }, 1505), 0);
    EXPECT_EQ(Reason(), "合约代码不存在");
    ASSERT_EQ(Ask([&] { return request.SendQueryFuturesQuote(form, 4, "IF2703", 3034, 0, 0); }, 103), 0);
    EXPECT_EQ(Value(141), "沪深300股指");
    EXPECT_EQ(Value(946), "3800.000");
    ASSERT_EQ(List(gw::TradingGateway::kFuturesPositions), 0);
    ASSERT_EQ(reply->GetLineCount(), 1);
    // Field 521 is what can still be closed and field 130 the side, 0 for long and 1 for short.
    EXPECT_EQ(Value(521), "2");
    EXPECT_EQ(Value(130), "0");
    // The position held at the day's start has its past: the open on its
    // day, paid out of the funds the journal ends at.
    auto past = [&](int function) {
        return Ask([&] { return request.SendQuery(form, function, 0, 0, "", "", "", "", 0, 3, 805, 0, 0); }, function + 1);
    };
    ASSERT_EQ(past(gw::TradingGateway::kPastOrders), 0);
    ASSERT_EQ(reply->GetLineCount(), 1);
    EXPECT_EQ(Value(140), "IF2703");
    ASSERT_EQ(past(gw::TradingGateway::kPastTrades), 0);
    EXPECT_EQ(reply->GetLineCount(), 1);
    ASSERT_EQ(past(gw::TradingGateway::kFundJournal), 0);
    ASSERT_EQ(reply->GetLineCount(), 2);
    EXPECT_EQ(Value(306, 2), "期货开仓");
    EXPECT_EQ(Value(304, 2), "200000.00");

    // One contract at 3800 needs 3800 x 300 x 0.12 = 136800 of margin, so two do not fit in 200000
    // and one does. It leaves about 63000, too little for another. The close at 3810 then claims
    // both long contracts, after which even one more is too many.
    struct Case {
        const char* name;
        int openClose;
        const char* contract;
        int direction;
        const char* price;
        int quantity;
        const char* refusal; // nullptr: accepted
    } const cases[] = {
        {"no such contract", 0, "XX9999", 0, "3800", 1, "合约代码不存在"},
        {"above the day's limit", 0, "IF2703", 0, "4200", 1, "委托价格超出涨跌停限制(3420.00-4180.00)"},
        {"no quantity", 0, "IF2703", 0, "3800", 0, "委托数量错误"},
        {"margin beyond the funds", 0, "IF2703", 0, "3800", 2, "可用资金不足"},
        {"an open within the funds", 0, "IF2703", 1, "3800", 1, nullptr},
        {"the funds are held by the open order", 0, "IF2703", 0, "3800", 1, "可用资金不足"},
        {"a close of more than is held", 1, "IF2703", 1, "3800", 3, "可平仓数量不足"},
        {"a close of today with nothing opened today", 2, "IF2703", 1, "3800", 1, "可平仓数量不足"},
        {"a close of the long position", 1, "IF2703", 1, "3810", 2, nullptr},
        {"a close of what the open close holds", 1, "IF2703", 1, "3810", 1, "可平仓数量不足"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int rc = Order(c.openClose, c.contract, c.direction, c.price, c.quantity);
        if (c.refusal) {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(Reason(), c.refusal);
        } else {
            EXPECT_EQ(rc, 0) << Reason();
            EXPECT_EQ(Value(146).substr(0, 1), "Q");
        }
    }
    // Both orders are in the day's book and in the cancel list.
    ASSERT_EQ(Ask([&] { return request.SendQuery(form, 1102, 0, 0, "", "", "", "", 0, 3, 805, 0, 0); }, 1103), 0);
    ASSERT_EQ(reply->GetLineCount(), 2);
    EXPECT_EQ(Value(140, 1), "IF2703");
    // Both numbers are copied before the next request replaces the answer. The rows follow the
    // order of entry, so the short open is the first and the close of the long position the
    // second.
    const std::string open = Value(146, 1), close = Value(146, 2);
    ASSERT_EQ(List(gw::TradingGateway::kFuturesPositions), 0);
    // The position is still there, but the open close order has claimed both contracts.
    EXPECT_EQ(Value(521), "0");
    // The close fills: the position goes and its margin and gain come back
    // (2 x 3790 x 300 x 0.12 + 2 x 20 x 300, less the fee 2 x 3810 x 300 x 0.0001).
    ASSERT_TRUE(gateway.Fill(close));
    ASSERT_EQ(List(gw::TradingGateway::kFuturesPositions), 0);
    EXPECT_EQ(reply->GetLineCount(), 0);
    ASSERT_EQ(Ask([&] { return request.SendQueryAllFunds(form, 4); }, 105), 0);
    // 200000 + 272880 of margin + 12000 of gain - 228.60 of fee = 484651.40. The open order's
    // margin is held at this point but not yet taken off this figure.
    EXPECT_EQ(Value(300), "484651.40");
    // The open fills: a short position of today, its margin out of the funds.
    ASSERT_TRUE(gateway.Fill(open));
    ASSERT_EQ(List(gw::TradingGateway::kFuturesPositions), 0);
    ASSERT_EQ(reply->GetLineCount(), 1);
    EXPECT_EQ(Value(130), "1");
    EXPECT_EQ(Value(522), gw::TodayText());
    ASSERT_EQ(Ask([&] { return request.SendQueryAllFunds(form, 4); }, 105), 0);
    // The margin of 136800 and a fee of 3800 x 300 x 0.0001 = 114 come off 484651.40. Field 532
    // counts the margin as still owned, so it falls by the fee alone: 347737.40 + 136800 =
    // 484537.40.
    EXPECT_EQ(Value(300), "347737.40");
    EXPECT_EQ(Value(532), "484537.40");
    ASSERT_EQ(Ask([&] { return request.SendQuery(form, 1108, 0, 0, "", "", "", "", 0, 3, 805, 0, 0); }, 1109), 0);
    EXPECT_EQ(reply->GetLineCount(), 2);
}

} // namespace

namespace {

using namespace logintest;

// The gateway's market is the quote server's: the order form's quote, the
// holdings and the checks name the securities and prices the terminal and
// the plug-in get from the quote server.
class LocalMarket : public Broker {
protected:
    // The login runs first, on the account of the base fixture. The account is then added again
    // under the same id with the quote server's market behind it, and the later requests of the
    // session work on that one.
    void SetUp() override
    {
        Broker::SetUp();
        demo = gw::DemoAccount("1001", "123456");
        gw::UseQuoteServerMarket(gateway, demo);
        gateway.AddAccount(demo);
    }
    // The quote server's own quote of a code.
    bool Reference(const std::string& code, StockRecord* record, QuoteSnapshot* quote) const
    {
        // Searches both exchanges and gives the first match. The code is cut at six characters
        // with strnlen because the field need not end in a zero. False leaves both outputs as they
        // were.
        for (int exchange = 0; exchange < 2; ++exchange) {
            const std::vector<StockRecord>& table = market.table(exchange);
            for (size_t i = 0; i < table.size(); ++i)
                if (code == std::string(table[i].code, strnlen(table[i].code, 6))) {
                    *record = table[i];
                    *quote = market.QuoteAt(table[i], int(i));
                    // The position in the table goes along with the record, since QuoteAt takes
                    // both to work out the quote.
                    return true;
                }
        }
        return false;
    }

    // Kept for comparison: the tests go through its holdings and expect the same names and order
    // in the gateway's answers.
    gw::Account demo;
    // A second market built from default options, next to the gateway's. The tests hold as long as
    // both come out with the same securities and prices.
    const quotesrv::MarketHandlers market {marketgen::Options {}};
};

TEST_F(LocalMarket, QuotesNamesAndChecksAreThoseOfTheQuoteServer)
{
    for (const gw::Holding& h : demo.holdings) {
        SCOPED_TRACE(h.code);
        StockRecord record {};
        QuoteSnapshot quote {};
        ASSERT_TRUE(Reference(h.code, &record, &quote));
        const std::string name(record.name, strnlen(record.name, sizeof(record.name)));
        EXPECT_EQ(h.name, name);
        const int market = h.code[0] == '0' ? 0 : 1;
        ASSERT_EQ(Ask([&] { return request.SendQueryQuote(form, market, h.code.c_str(), 3, 0, 0, 0); }, 103), 0);
        EXPECT_EQ(Value(141), name);
        // The price comes as text with three decimals, so rounding can move it by up to half of
        // 0.001; the tolerance is just that.
        EXPECT_NEAR(std::atof(Value(946).c_str()), quote.prevClose, 0.0005);
        EXPECT_NEAR(std::atof(Value(949).c_str()), quote.last, 0.0005);
        // A buy at the market's price goes; one at twice the close is past the day's limit.
        EXPECT_EQ(Order(0, h.code.c_str(), quote.last, 100), 0) << Reason();
        EXPECT_NE(Order(0, h.code.c_str(), quote.prevClose * 2, 100), 0);
        // Compares the beginning of the text alone, because the limits that follow it in brackets
        // differ from one security to the next.
        EXPECT_EQ(Reason().rfind("委托价格超出涨跌停限制", 0), 0u) << Reason();
    }
    ASSERT_EQ(Ask([&] { return request.SendQuery(form, 1114, 0, 1, "A000000001", "", "", "", 0, 3, 805, 0, 0); }, 1115), 0);
    // The holdings are listed in the order of the account, which lets the names below be compared
    // by index. The two buys tried per security have added no row, since the accepted one is still
    // open.
    ASSERT_EQ(reply->GetLineCount(), int(demo.holdings.size()));
    EXPECT_EQ(demo.holdings[2].code.substr(0, 2), "51");
    for (int line = 1; line <= reply->GetLineCount(); ++line)
        EXPECT_EQ(Value(141, line), demo.holdings[size_t(line - 1)].name);
}

// On the live clock of scripts/run the gateway's quote is the quote
// server's at the same moment, in the session and after it.
TEST_F(LocalMarket, LiveQuotesFollowTheQuoteServersClock)
{
    quotesrv::MarketHandlers live {marketgen::Options {}};
    live.live = true;
    const std::time_t morning = 1797386400; // 2026-12-16 02:00 UTC, 10:00 in the market
    // The quotes are compared again seven seconds on and hours later, so a gateway that stayed at
    // the first moment would not keep up with prices that move.
    for (const std::time_t at : {morning, morning + 7, morning + 4 * 3600 + 1800}) {
        SCOPED_TRACE(at);
        // Both sides are set to the same moment before anything is read. A quote taken between the
        // two calls would compare different times.
        gw::FollowQuoteServerMarket(gateway, at);
        live.FollowClock(at);
        for (const gw::Holding& h : demo.holdings) {
            SCOPED_TRACE(h.code);
            const int market = h.code[0] == '0' ? 0 : 1;
            const StockRecord* r = nullptr;
            int index = 0;
            // The break leaves the inner loop only; the test of r in this condition is what ends
            // the search over the exchanges. The pointer goes into the table itself, so it is used
            // before the clock moves again.
            for (int exchange = 0; exchange < 2 && !r; ++exchange)
                for (size_t i = 0; i < live.table(exchange).size(); ++i)
                    if (h.code == std::string(live.table(exchange)[i].code, strnlen(live.table(exchange)[i].code, 6))) {
                        r = &live.table(exchange)[i];
                        index = int(i);
                        break;
                    }
            ASSERT_NE(r, nullptr);
            const QuoteSnapshot quote = live.QuoteAt(*r, index);
            ASSERT_EQ(Ask([&] { return request.SendQueryQuote(form, market, h.code.c_str(), 3, 0, 0, 0); }, 103), 0);
            EXPECT_NEAR(std::atof(Value(946).c_str()), quote.prevClose, 0.0005);
            EXPECT_NEAR(std::atof(Value(949).c_str()), quote.last, 0.0005);
        }
    }
}

} // namespace

namespace {

using namespace logintest;

// The second demo account logs in as a futures account (field 500 of its
// own login answer) and its funds form gets the five figures it shows.
TEST_F(Login, AFuturesAccountLogsInAndGetsItsFunds)
{
    // Built by hand with money and no positions, so the figures expected below are simply its
    // 200000. It uses the plain login fixture, which is why the steps of Ask are written out here.
    gw::Account futures;
    futures.id = "1001";
    futures.password = "123456";
    futures.money = 200000;
    futures.futures = 1;
    gateway.AddAccount(futures);
    gateway.ServeOrderBook();
    ASSERT_TRUE(Run(gw::LoginScript {}));
    ASSERT_TRUE(login.Succeeded()) << Failure();
    EXPECT_EQ(gateway.RequestsSeen(1650), 2); // dictionary and login only, as for a futures account
    OrderWindow form;
    g_linkState.loginDialog = nullptr;
    ReleaseRequestSlot();
    // A result above zero means that the request was sent. The form is new and its counter stands
    // at zero, so the first answer is the one awaited.
    ASSERT_EQ(request.SendQueryAllFunds(form, 4), 1);
    ASSERT_TRUE(SpinUntil([&] { return form.replies > 0; }));
    const WtReplyHeader h = ReadReplyHeader(g_linkState.lastReplyHeader);
    // Checked before the subtraction below, which would otherwise hand over a length of zero or
    // less.
    ASSERT_GT(h.plainLength, 27);
    COrdicom o(&g_wtDict);
    ASSERT_EQ(o.CreateStruct(105, request.replyBuffer + 27, h.plainLength - 27), 0);
    ASSERT_EQ(o.MoveToLine(1), 0);
    EXPECT_EQ(o.GetReturnNo(), 0);
    // With no position and no open order the four money figures agree, and nothing is held in
    // field 161. The id is printed with a mismatch, as the same text is expected for several
    // fields.
    for (const auto& [id, expected] : std::initializer_list<std::pair<int, const char*>> {
             {531, "200000.00"}, {532, "200000.00"}, {300, "200000.00"}, {301, "200000.00"}, {161, "0.00"}}) {
        char text[64] = {};
        o.GetItemValueFromID(id, text, sizeof(text), 0);
        EXPECT_STREQ(text, expected) << id;
    }
}

} // namespace
