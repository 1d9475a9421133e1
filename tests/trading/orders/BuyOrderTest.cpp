// The buy form against the test gateway: the lookup's requests field by
// field, the quote's price and the estimate, the checks with their texts,
// the confirmation, the order's fields, splitting, the contract number,
// refusals and faults, and a picture of the form with its bars.
#include "tests/trading/orders/BuyFormFixture.h"
#include "tests/trading/formkit/ClientFrameFake.h"

#include <QPainter>

#include <climits>
#include <cstdio>

#include "trading/link/transport/WtReconnect.h"
#include "trading/shell/dispatch/FunctionForm.h"

namespace {

using namespace buytest;

// Tail of the single order's confirmation. The texts are compared in full, so its wide comma and
// the two line ends at the close must stay as they are.
const char* kBuyHint = "(如果股东代码错误，请选择正确的股东.)\r\n\r\n";

// Today's local date as eight digits, the form in which field 127 carries it for mock trading.
std::string BuyToday()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm {};
    localtime_r(&t, &tm);
    char d[40];
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    std::snprintf(d, sizeof(d), "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return d;
}

// Builds five price levels from the last price in steps of 0.01, with ask 1 equal to the last
// price and bid 1 one step below. For 10.12 the asks run from 10.12 up to 10.16 and the bids from
// 10.11 down to 10.07. The largest volume, 600, sits at bid 2 and sets the scale of the bars in
// the picture test.
gw::Quote BuyQuote(const std::string& code, double close, double last)
{
    gw::Quote q;
    q.code = code;
    q.name = "浦发银行";
    q.close = close;
    q.last = last;
    const int64_t bids[5] = {300, 600, 150, 90, 60};
    const int64_t asks[5] = {200, 400, 100, 50, 20};
    for (int i = 0; i < 5; ++i) {
        q.bid[i] = last - 0.01 * (i + 1);
        q.ask[i] = last + 0.01 * i;
        q.bidVolume[i] = bids[i];
        q.askVolume[i] = asks[i];
    }
    return q;
}

// Calls the rule functions directly, with no form or gateway, so a failure here points at the rule
// and not at the form using it.
TEST(BuyRules, PlainRules)
{
    // BINDEX outside 0..10 takes bid 1.
    EXPECT_EQ(buyrules::PriceIndex(0), 0);
    EXPECT_EQ(buyrules::PriceIndex(10), 10);
    EXPECT_EQ(buyrules::PriceIndex(11), 5);
    EXPECT_EQ(buyrules::PriceIndex(-1), 5);
    // 730001 and 737001 share their first two digits and get opposite answers, so the rule must
    // look further into the code than that.
    struct {
        const char* code;
        bool none;
    } estimates[] = {{"8001", true}, {"0801", false}, {"700001", true}, {"730001", false}, {"600000", false},
                     {"737001", true}};
    for (const auto& c : estimates)
        EXPECT_EQ(buyrules::NoEstimate(c.code), c.none) << c.code;
    // Split limits: stocks by GPVOL, bonds 0..2 by ZQVOL, never a repo; 0 or less: none.
    EXPECT_EQ(buyrules::SplitLimit(-1, 1, 3), 10000);
    // The volumes count in units of 10000, so a ZQVOL of 3 gives 30000. The first argument is the
    // bond kind, with -1 for a stock; kind 3 is the repo and gives 0 although both volumes are
    // set, and kind 4 goes by GPVOL again.
    EXPECT_EQ(buyrules::SplitLimit(0, 1, 3), 30000);
    EXPECT_EQ(buyrules::SplitLimit(2, 1, 3), 30000);
    EXPECT_EQ(buyrules::SplitLimit(3, 1, 3), 0);
    EXPECT_EQ(buyrules::SplitLimit(4, 2, 3), 20000);
    EXPECT_EQ(buyrules::SplitLimit(-1, 0, 1), 0);
    EXPECT_EQ(buyrules::SplitLimit(-1, -3, 1), 0);
    // Rounds up, so 25000 makes two full parts and a rest. An exact multiple such as 20000 gets no
    // empty extra part, and a limit of 0 means one order instead of a division by zero.
    EXPECT_EQ(buyrules::SplitCount(25000, 10000), 3);
    EXPECT_EQ(buyrules::SplitCount(20000, 10000), 2);
    EXPECT_EQ(buyrules::SplitCount(10000, 10000), 1);
    EXPECT_EQ(buyrules::SplitCount(25000, 0), 1);
    // The market's digit goes in front of the six-digit code, 7 for market 1 and 6 for market 0:
    // 7000000 + 600000 and 6000000 + 1.
    EXPECT_EQ(buyrules::StockMessageValue(1, "600000"), 7600000ul);
    EXPECT_EQ(buyrules::StockMessageValue(0, "000001"), 6000001ul);
    int q = 0, unit = 0;
    // ASSERT rather than EXPECT, because the two output values are only worth reading after a
    // success. Unit 1 is multiplied by ten, so 5 becomes 50; unit 2 is already in pieces and stays
    // 50. Both report unit kind 2 for the order.
    ASSERT_TRUE(buyrules::SentQuantity(5, 1, 1, q, unit));
    EXPECT_EQ(q, 50);
    EXPECT_EQ(unit, 2);
    ASSERT_TRUE(buyrules::SentQuantity(50, 1, 2, q, unit));
    EXPECT_EQ(q, 50);
    EXPECT_EQ(unit, 2);
    // The quantity itself fits an int. Only the tenfold value, 9999999990 against a largest int of
    // 2147483647, makes the next call fail.
    ASSERT_TRUE(buyrules::SentQuantity(999999999, 0, 0, q, unit));
    EXPECT_EQ(unit, 0);
    // Units of ten that do not fit an int once counted in pieces.
    EXPECT_FALSE(buyrules::SentQuantity(999999999, 1, 1, q, unit));
    // The estimate: whole lots of 100, of 10 pieces, or units of ten.
    float minimum = 0;
    // The expected value uses the program's own fee rate and minimum, so a change of the fee table
    // does not break this test. The fee is the larger of the two and comes off the funds before
    // the division by the price.
    const float rate = GetDefaultFeeRate(&minimum, "600000", 1);
    const double fee = std::max(100000.0 * rate, double(minimum));
    const long raw = long((100000.0 - fee) / 10.0);
    // Rounds down to whole lots: a raw 9970 would become 9900.
    EXPECT_EQ(buyrules::EstimateMax(100000, 10.0, "600000", 1, 0, 0), raw - raw % 100);
    // A price of 0 must give 0 and not reach the division.
    EXPECT_EQ(buyrules::EstimateMax(100000, 0, "600000", 1, 0, 0), 0);
}

TEST_F(BuyForm, RegisteredFactoryMakesTheBuyForm)
{
    RegisterBuyForm();
    // The unique_ptr takes ownership of the new form. The dynamic_cast below then fails for a
    // wrong class and for a null result alike.
    std::unique_ptr<dispatch::CFunctionForm> f(dispatch::MakeForm(dispatch::FormClass::WTBuyDlg, 0, 0));
    EXPECT_NE(dynamic_cast<CWTBuyDlg*>(f.get()), nullptr);
}

TEST_F(BuyForm, LookupAsksQuoteAndFundsAndFillsPriceAndMaximum)
{
    // Set before the lookup, whose request 102 is answered with this quote.
    gateway.SetQuote(BuyQuote("600000", 10.00, 10.12));
    Open();
    LookUp("600000");
    // WT 102 and 1124 for the Shanghai shareholder.
    const auto quote = Last(102);
    EXPECT_EQ(quote.at(125), "1");
    EXPECT_EQ(quote.at(140), "600000");
    EXPECT_EQ(quote.at(1401), "ECHO-A");
    const auto funds = Last(1124);
    EXPECT_EQ(funds.at(125), "1");
    EXPECT_EQ(funds.at(123), "A000000001");
    EXPECT_EQ(funds.at(140), "600000");
    EXPECT_EQ(funds.at(130), "0");
    EXPECT_EQ(form->Market(), 1);
    EXPECT_STREQ(form->PriceFormat(), "%.2f");
    EXPECT_EQ(Text(CWTBuyDlg::IDC_NAME), "浦发银行");
    // BINDEX 4 is ask 1.
    EXPECT_EQ(Text(CWTBuyDlg::IDC_PRICE), "10.12");
    EXPECT_EQ(Text(CWTBuyDlg::IDC_FUNDS), "100000.00");
    // Ties the field to the rule tested above: the funds of 100000 and the price just filled in go
    // through the same EstimateMax.
    EXPECT_EQ(Text(CWTBuyDlg::IDC_MAX),
              std::to_string(buyrules::EstimateMax(100000, 10.12, "600000", 1, 0, 0)));
    EXPECT_EQ(Text(CWTBuyDlg::QuoteIds().bid[0].price), "10.11");
    EXPECT_EQ(Text(CWTBuyDlg::QuoteIds().bid[0].volume), "300");
    EXPECT_EQ(Text(CWTBuyDlg::QuoteIds().close), "10.00");
    // The same code again sends nothing new.
    const size_t quotes = gateway.FunctionRequests(102).size();
    // An unchanged code is not asked again. Tests that need a fresh lookup of the same code
    // therefore call ClearEntry first.
    form->OnCodeEntered();
    EXPECT_EQ(gateway.FunctionRequests(102).size(), quotes);
}

TEST_F(BuyForm, PriceSourceBindex)
{
    // The index walks down the quote panel: 0 to 4 are ask 5 to ask 1, 5 to 9 are bid 1 to bid 5,
    // and 10 is the last price, which equals ask 1 in this quote. The last two rows are out of
    // range and fall back to bid 1.
    struct {
        int bindex;
        const char* price;
    } cases[] = {{0, "10.16"}, {4, "10.12"}, {5, "10.11"}, {9, "10.07"}, {10, "10.12"}, {11, "10.11"}, {-1, "10.11"}};
    gateway.SetQuote(BuyQuote("600000", 10.00, 10.12));
    Open();
    for (const auto& c : cases) {
        g_tradeSettings.buyIndex = c.bindex;
        // Makes the form forget the code; otherwise the same code would not be looked up again and
        // the price of the previous index would stay.
        form->ClearEntry(0, 1);
        LookUp("600000");
        EXPECT_EQ(Text(CWTBuyDlg::IDC_PRICE), c.price) << c.bindex;
    }
}

TEST_F(BuyForm, CodesWithoutLookupAndShortCodes)
{
    Open();
    // The first two codes have full length and are still not looked up; the other two are too
    // short.
    for (const char* code : {"000000", "000003", "0003", "60000"}) {
        const size_t before = gateway.FunctionRequests(102).size();
        form->ClearEntry(0, 1);
        LookUp(code);
        EXPECT_EQ(gateway.FunctionRequests(102).size(), before) << code;
    }
    // Enter completes three digits with "600" and four with "00".
    struct {
        const char* typed;
        const char* completed;
    } keys[] = {{"123", "600123"}, {"0001", "000001"}};
    for (const auto& k : keys) {
        form->ClearEntry(0, 1);
        Type(CWTBuyDlg::IDC_CODE, k.typed);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Goes through the code field's own key handling, which does the completing, instead of
        // calling the form's method.
        QApplication::sendEvent(form->item(CWTBuyDlg::IDC_CODE), &enter);
        EXPECT_EQ(Text(CWTBuyDlg::IDC_CODE), k.completed);
    }
}

TEST_F(BuyForm, ChecksRefuseTheEntryWithTheirTexts)
{
    // One entry with the settings it runs under. Missing entries show icon 64, while invalid ones
    // and those above a limit show 48. The last row also has the guard on and a price of exactly
    // 10.50 and gets as far as the quantity check, so the upper price itself is allowed.
    struct Case {
        const char* name;
        const char* code;
        const char* price;
        const char* quantity;
        int guard;
        int buySum;
        const char* text;
        int icon;
    } cases[] = {
        {"no code", "", "10.50", "100", 0, 100000, "请输入证券代码!", 64},
        {"five characters", "60000", "10.50", "100", 0, 100000, "输入的证券代码无效!", 48},
        {"no price", "600000", "", "100", 0, 100000, "请输入交易价格!", 64},
        {"price 0", "600000", "0", "100", 0, 100000, "输入的交易价格无效!", 48},
        {"no quantity", "600000", "10.50", "", 0, 100000, "请输入交易数量!", 64},
        {"quantity 0", "600000", "10.50", "0", 0, 100000, "输入的交易数量无效!", 48},
        {"above the upper price", "600000", "10.51", "100", 1, 100000, "买入价格高于买入上限!\r\n买入上限是 10.50", 48},
        {"above the largest quantity", "600000", "10.50", "2000", 1, 1000, "买入数量大于交易上限!\r\n交易上限是 1000",
         48},
    };
    gateway.SetQuote(BuyQuote("600000", 10.00, 10.12));
    Open();
    LookUp("600000");
    const size_t orders = Orders().size();
    for (const Case& c : cases) {
        g_shown.clear();
        g_tradeSettings.guardOn = c.guard;
        g_tradeSettings.buySum = c.buySum;
        Type(CWTBuyDlg::IDC_CODE, c.code);
        Buy(c.price, c.quantity);
        // Exactly one message: the first failed check ends the attempt, and neither a second check
        // nor the confirmation follows.
        ASSERT_EQ(g_shown.size(), 1u) << c.name;
        EXPECT_EQ(g_shown[0].text, c.text) << c.name;
        EXPECT_EQ(g_shown[0].caption, "提示") << c.name;
        EXPECT_EQ(g_shown[0].icon, c.icon) << c.name;
        EXPECT_FALSE(form->Busy()) << c.name;
    }
    EXPECT_EQ(Orders().size(), orders);
}

TEST_F(BuyForm, OrderIsConfirmedSentFieldByFieldAndAnswered)
{
    gateway.SetQuote(BuyQuote("600000", 10.00, 10.12));
    // Keeps the entry after a successful order. The code is still there at the end, and the second
    // Buy works without another lookup.
    g_clientConfig.clean = 0;
    Open();
    LookUp("600000");
    Buy("10.12", "100");
    // First the confirmation, then the answer. The left side of the message guards against an
    // empty list, since it is read when this very check fails.
    ASSERT_EQ(g_shown.size(), 2u) << (g_shown.empty() ? "" : g_shown[0].text);
    EXPECT_EQ(g_shown[0].text, std::string("你确定要以股东代码 A000000001 买入 '600000  浦发银行' 吗?\r\n价格: "
                                           "10.12\r\n数量: 100股.\r\n\r\n") +
                                   kBuyHint);
    EXPECT_EQ(g_shown[0].caption, "交易确认");
    EXPECT_EQ(g_shown[0].kind, 1);
    EXPECT_EQ(g_shown[0].icon, 32);
    EXPECT_EQ(g_shown[1].text, "以股东代码 A000000001进行交易,证券系统返回的合同号:H0001");
    EXPECT_EQ(g_shown[1].icon, 64);
    ASSERT_EQ(Orders().size(), 1u);
    const auto o = Orders()[0];
    EXPECT_EQ(o.at(130), "0");
    EXPECT_EQ(o.at(125), "1");
    EXPECT_EQ(o.at(123), "A000000001");
    EXPECT_EQ(o.at(140), "600000");
    EXPECT_EQ(o.at(145), "10.12");
    EXPECT_EQ(o.at(144), "100");
    // A share is sent with unit kind 0 and, outside mock trading, with an empty date in 127; the
    // bond test below shows the other values of both fields.
    EXPECT_EQ(o.at(133), "0");
    EXPECT_EQ(o.at(127), "");
    EXPECT_EQ(o.at(1401), "ECHO-A");
    EXPECT_EQ(o.at(1402), "ECHO-B");
    EXPECT_FALSE(form->Busy());
    EXPECT_EQ(Text(CWTBuyDlg::IDC_CODE), "600000");

    // A cancelled confirmation sends nothing.
    g_shown.clear();
    // Answers the next confirmation with cancel. The order count of 1 below is still the order
    // sent before.
    g_answers = {2};
    Buy("10.12", "100");
    EXPECT_EQ(Orders().size(), 1u);
    EXPECT_EQ(g_shown.size(), 1u);
    EXPECT_FALSE(form->Busy());
}

TEST_F(BuyForm, WarningsOfTheConfirmation)
{
    gateway.SetQuote(BuyQuote("600000", 10.00, 10.12));
    Open();
    LookUp("600000");
    // Limits 11.00 / 9.00 for a 10.00 close; the maximum is the estimate.
    const std::string max = Text(CWTBuyDlg::IDC_MAX);
    ASSERT_FALSE(max.empty());
    struct {
        const char* price;
        std::string quantity;
        std::string warning;
    } cases[] = {
        {"11.50", "100", "买入价格高于涨停价,交易可能不会成功!"},
        {"8.50", "100", "买入价格低于跌停价,交易可能不会成功!"},
        {"10.12", std::to_string(std::atol(max.c_str()) + 100), "买入数量大于最大可买,交易可能不会成功!"},
    };
    for (const auto& c : cases) {
        g_shown.clear();
        // Cancels, since only the text matters here and no case should leave an order behind.
        g_answers = {2};
        // Restores the looked-up maximum, so each case is judged against the same figure and shows
        // only its own warning.
        Type(CWTBuyDlg::IDC_MAX, max);
        Buy(c.price, c.quantity);
        ASSERT_FALSE(g_shown.empty());
        const std::string& t = g_shown[0].text;
        // Compares the end of the text, where the warning stands. The text must be at least as
        // long as the warning: a shorter one wraps the unsigned difference and substr throws.
        EXPECT_EQ(t.substr(t.size() - c.warning.size()), c.warning) << c.price;
    }
}

TEST_F(BuyForm, BondInUnitsOfTenAndMockDate)
{
    g_brokerSettings.SZGZDW = 1;
    g_brokerSettings.MOCK = 1;
    // With mock trading set for both the broker and the session, field 127 carries today's date.
    g_wtSession.mockTrading = 1;
    Open();
    LookUp("101234");
    EXPECT_EQ(form->BondKind(), 0);
    EXPECT_EQ(form->BondUnit(), 1);
    EXPECT_EQ(Text(CWTBuyDlg::IDC_QUANTITY_UNIT), "手");
    Buy("100.50", "5");
    ASSERT_GE(g_shown.size(), 1u);
    EXPECT_NE(g_shown[0].text.find("数量: 5手."), std::string::npos) << g_shown[0].text;
    ASSERT_EQ(Orders().size(), 1u);
    // Unit 1 counts in tens, so the typed 5 leaves as 50 pieces, while the confirmation above
    // still names 5.
    EXPECT_EQ(Orders()[0].at(144), "50");
    EXPECT_EQ(Orders()[0].at(133), "2");
    EXPECT_EQ(Orders()[0].at(127), BuyToday());
    EXPECT_EQ(Orders()[0].at(125), "0");
}

TEST_F(BuyForm, SplitBuyingSendsChunksAndSummarises)
{
    g_tradeSettings.autoSplit = 1;
    // A limit of 1 x 10000 per order, which cuts 25000 into 10000, 10000 and 5000.
    g_tradeSettings.gpVol = 1;
    gateway.SetQuote(BuyQuote("600000", 10.00, 10.12));
    Open();
    LookUp("600000");
    g_tradeSettings.guardOn = 0;
    // Costs about 253000 against funds of 100000. Exceeding the maximum only adds a warning to the
    // confirmation, so the order still goes out.
    Buy("10.12", "25000");
    ASSERT_EQ(Orders().size(), 3u);
    EXPECT_EQ(Orders()[0].at(144), "10000");
    EXPECT_EQ(Orders()[1].at(144), "10000");
    EXPECT_EQ(Orders()[2].at(144), "5000");
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown.back().text, "自动分仓买入交易请求提交成功,成功次数3");
    EXPECT_EQ(g_shown.back().caption, "提交成功");
    EXPECT_EQ(g_shown.back().icon, 64);
    // Three separate states must be released once the last part is answered: the form's series,
    // the batch count in formkit and the form's busy state.
    EXPECT_FALSE(form->Series().Running());
    EXPECT_EQ(formkit::BatchRunning(), 0);
    EXPECT_FALSE(form->Busy());
}

TEST_F(BuyForm, SplitWithRefusalsReportsTheSuccessesAndTheReason)
{
    // The broker setting only changes how the reason is joined to the report: with 5 the label in
    // front of it is dropped and a comma is added.
    struct {
        int broker;
        const char* joint;
    } cases[] = {{0, "\r\n\r\n证券系统返回的原因:"}, {5, ",\r\n\r\n"}};
    gateway.SetQuote(BuyQuote("600000", 10.00, 10.12));
    g_tradeSettings.autoSplit = 1;
    g_tradeSettings.gpVol = 1;
    Open();
    // Orders sent by the earlier rounds. The gateway numbers requests across both rounds, so the
    // first refuses orders 2 and 4 and the second orders 7 and 9.
    int first = 0;
    for (const auto& c : cases) {
        g_brokerSettings.QSUID = c.broker;
        gw::FunctionFault f = selltest::Refusal("资金不足");
        f.onlyRequests = {first + 2, first + 4};
        gateway.SetFunctionFault(202, f);
        form->ClearEntry(0, 1);
        LookUp("600000");
        g_shown.clear();
        // Five parts of 10000, two of them refused, which leaves the three successes of the
        // report.
        Buy("10.12", "50000");
        ASSERT_EQ(int(Orders().size()), first + 5);
        ASSERT_FALSE(g_shown.empty());
        EXPECT_EQ(g_shown.back().text, std::string("自动分仓买入交易请求提交有3次成功.") + c.joint + "资金不足");
        EXPECT_EQ(g_shown.back().icon, 48);
        EXPECT_EQ(formkit::BatchRunning(), 0);
        EXPECT_FALSE(form->Busy());
        first += 5;
    }
}

TEST_F(BuyForm, NoSplitForRepoOrZeroVolume)
{
    g_tradeSettings.autoSplit = 1;
    Open();
    // GPVOL 0 read from the settings would divide by zero: one order.
    g_tradeSettings.gpVol = 0;
    LookUp("600000");
    Buy("10.05", "25000");
    ASSERT_EQ(Orders().size(), 1u);
    EXPECT_EQ(Orders()[0].at(144), "25000");
    // A Shanghai repo is never split.
    g_tradeSettings.gpVol = 1;
    g_tradeSettings.zqVol = 1;
    form->ClearEntry(0, 1);
    LookUp("201001");
    EXPECT_EQ(form->BondKind(), 3);
    Buy("2.500", "50000");
    ASSERT_EQ(Orders().size(), 2u);
    EXPECT_EQ(Orders()[1].at(145), "2.500");
}

TEST_F(BuyForm, RefusalsAndGatewayErrorsOfASingleOrder)
{
    // Each way a single order can fail, with the broker's variant of the refusal. The codes -5, -4
    // and -2 have texts of their own, and 7 stands for a code without one. After an unreadable
    // answer the customer is told to query the day's orders instead of being told that the order
    // failed.
    struct {
        gw::FunctionFault fault;
        int broker;
        std::string text;
    } cases[] = {
        {selltest::Refusal("资金不足"), 0, "以股东代码 A000000001进行交易,证券系统返回的原因:\r\n资金不足"},
        {selltest::Refusal("资金不足"), 5, "以股东代码 A000000001进行交易,资金不足"},
        {selltest::GatewayError(-5), 0, "买入交易请求不成功!连接柜台失败!"},
        {selltest::GatewayError(-4), 0, "买入交易请求不成功!你的帐号被冻结!"},
        {selltest::GatewayError(-2), 0, "买入交易请求不成功!交易网关配置或调度错误!"},
        {selltest::GatewayError(7), 0, "买入交易请求不成功!未知错误!"},
        {selltest::Garbage(), 0, "创建字典数据错误,建议立刻查询当日委托!"},
        {selltest::EmptyAnswer(), 0, "买入交易请求不成功!"},
    };
    Open();
    for (const auto& c : cases) {
        g_brokerSettings.QSUID = c.broker;
        gateway.SetFunctionFault(202, c.fault);
        form->ClearEntry(0, 1);
        LookUp("600000");
        g_shown.clear();
        Buy("10.05", "100");
        ASSERT_EQ(g_shown.size(), 2u) << c.text;
        EXPECT_EQ(g_shown[1].text, c.text);
        EXPECT_FALSE(form->Busy());
        // The order button must come back after each kind of failure, or the customer could not
        // try again.
        EXPECT_TRUE(form->ItemEnabled(CWTBuyDlg::IDC_ORDER));
    }
    // A 300-byte reason is cut to 198 bytes at a whole character.
    gateway.SetFunctionFault(202, selltest::Refusal(std::string(150, 'x') + std::string(150, 'y')));
    form->ClearEntry(0, 1);
    LookUp("600000");
    g_shown.clear();
    Buy("10.05", "100");
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_LE(g_shown[1].text.size(), std::string("以股东代码 A000000001进行交易,证券系统返回的原因:\r\n").size() + 198);
}

TEST_F(BuyForm, ContractGoesToTheOrderLogAndFundsAreAskedForYAccounts)
{
    g_tradeSettings.saveWtInfo = 1;
    g_brokerSettings.LESSPRESSURE = 1;
    Open();
    g_wtSession.loginAccountText = "Y1001";
    LookUp("600000");
    // Counted after the lookup, so that the difference comes from the order alone.
    const size_t funds = gateway.FunctionRequests(104).size();
    Buy("10.05", "100");
    // One funds request follows the order. The last check expects the same funds + 1, which shows
    // that the order under account 1001 added none.
    EXPECT_EQ(gateway.FunctionRequests(104).size(), funds + 1);
    const auto q = Last(104);
    EXPECT_EQ(q.at(125), "1");
    EXPECT_EQ(q.at(123), "A000000001");
    // The form was cleared ([OTHER] CLEAN) after the contract number.
    EXPECT_EQ(Text(CWTBuyDlg::IDC_CODE), "");
    // One enciphered 64-byte record of the contract number.
    const std::filesystem::path log = folder.path() / "QorWtInfo.dat";
    ASSERT_TRUE(std::filesystem::exists(log));
    EXPECT_EQ(std::filesystem::file_size(log), 64u);
    // Not for other accounts.
    g_wtSession.loginAccountText = "1001";
    LookUp("600000");
    Buy("10.05", "100");
    EXPECT_EQ(gateway.FunctionRequests(104).size(), funds + 1);
}

TEST_F(BuyForm, ServerMaximumQuery)
{
    Open();
    g_loginFacts.field214 = 1;
    LookUp("600000");
    Type(CWTBuyDlg::IDC_PRICE, "10.00");
    form->QueryMaxBuyable();
    // The answer arrives later, so the request and the maximum are only read once the form has
    // settled.
    ASSERT_TRUE(Settle());
    const auto q = Last(110);
    EXPECT_EQ(q.at(123), "A000000001");
    EXPECT_EQ(q.at(140), "600000");
    EXPECT_EQ(q.at(949), "10.00");
    EXPECT_EQ(Text(CWTBuyDlg::IDC_MAX), "10000");
    // Refused and failed queries.
    g_shown.clear();
    gateway.SetFunctionFault(110, selltest::GatewayError(-5));
    form->QueryMaxBuyable();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(g_shown.size(), 1u);
    // A gateway error gets the form's own introduction. A refusal, checked next, shows the
    // server's words alone, with another caption and icon.
    EXPECT_EQ(g_shown[0].text, "查询最大可买不成功!连接柜台失败!");
    g_shown.clear();
    gateway.SetFunctionFault(110, selltest::Refusal("不允许"));
    form->QueryMaxBuyable();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "不允许");
    EXPECT_EQ(g_shown[0].caption, "错误");
    EXPECT_EQ(g_shown[0].icon, 16);
    g_shown.clear();
    Type(CWTBuyDlg::IDC_PRICE, "");
    form->QueryMaxBuyable();
    // No wait before this check: the missing price is reported within the call itself, before
    // anything is sent.
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "请输入买入价格!");
}

TEST_F(BuyForm, WarrantExerciseForm)
{
    // The same form class serves the warrant exercise; the number passed to Open selects the
    // title, the button text and the lookup request. Field 130 is 86 instead of 0 in both the
    // lookup and the order.
    Open(3069);
    EXPECT_STREQ(form->Title(), "权 证 行 权");
    EXPECT_EQ(Text(CWTBuyDlg::IDC_ORDER), "确认");
    LookUp("580001");
    const auto q = Last(1136);
    EXPECT_EQ(q.at(140), "580001");
    EXPECT_EQ(q.at(130), "86");
    EXPECT_EQ(Text(CWTBuyDlg::IDC_MAX_LABEL), "可用数量:");
    EXPECT_EQ(Text(CWTBuyDlg::IDC_PRICE), "4.500");
    // The price comes from the lookup and cannot be edited, so Buy below repeats the same 4.500.
    EXPECT_FALSE(form->ItemEnabled(CWTBuyDlg::IDC_PRICE));
    Buy("4.500", "100");
    ASSERT_EQ(Orders().size(), 1u);
    EXPECT_EQ(Orders()[0].at(130), "86");
}

TEST_F(BuyForm, PriceDecimalsAndTheCodeWithoutUnitOrDate)
{
    g_brokerSettings.MOCK = 1;
    g_wtSession.mockTrading = 1;
    Open();
    LookUp("510050");
    // The one format is behind both the price in the order and the price in the confirmation, so
    // both are checked for three decimals.
    EXPECT_STREQ(form->PriceFormat(), "%.3f");
    Buy("2.105", "100");
    ASSERT_EQ(Orders().size(), 1u);
    EXPECT_EQ(Orders()[0].at(145), "2.105");
    EXPECT_EQ(Orders()[0].at(127), BuyToday());
    ASSERT_GE(g_shown.size(), 1u);
    EXPECT_NE(g_shown[0].text.find("价格: 2.105\r\n"), std::string::npos) << g_shown[0].text;
    // 799999 carries neither the unit kind nor the date.
    form->ClearEntry(0, 1);
    LookUp("799999");
    Buy("1.00", "100");
    ASSERT_EQ(Orders().size(), 2u);
    const auto o = Orders()[1];
    // The field may be missing or empty. The count comes first because at() throws for a missing
    // key.
    EXPECT_TRUE(o.count(133) == 0 || o.at(133).empty());
    EXPECT_TRUE(o.count(127) == 0 || o.at(127).empty());
    EXPECT_EQ(o.at(144), "100");
}

TEST_F(BuyForm, BondSplitAndQuantityThatDoesNotFit)
{
    g_tradeSettings.autoSplit = 1;
    // Set apart on purpose: with GPVOL the limit would be 50000 and 25000 would go as one order,
    // while ZQVOL gives 10000 and three orders.
    g_tradeSettings.gpVol = 5;
    g_tradeSettings.zqVol = 1;
    Open();
    // Pieces ("张"): ZQVOL decides, unit kind 2 on every part.
    LookUp("101234");
    EXPECT_EQ(form->BondUnit(), 2);
    Buy("100.50", "25000");
    ASSERT_EQ(Orders().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Orders()[i].at(133), "2");
    EXPECT_EQ(Orders()[2].at(144), "5000");
    EXPECT_EQ(formkit::BatchRunning(), 0);
    // Units of ten: 999999999 x 10 does not fit an int and is refused.
    g_brokerSettings.SZGZDW = 1;
    // The unit is settled by the lookup, so the changed setting shows only after another code is
    // looked up: BondUnit goes from 2 to 1.
    form->ClearEntry(0, 1);
    LookUp("101235");
    EXPECT_EQ(form->BondUnit(), 1);
    g_shown.clear();
    Buy("100.50", "999999999");
    // The tenfold quantity is refused as a failed check, before the confirmation, and the order
    // count stays at the three from above.
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "输入的交易数量无效!");
    EXPECT_EQ(Orders().size(), 3u);
}

TEST_F(BuyForm, ErrorTextsDuringASplitEndTheBatch)
{
    g_tradeSettings.autoSplit = 1;
    g_tradeSettings.gpVol = 1;
    Open();
    LookUp("600000");
    gateway.SetErrorText("系统忙,请稍后再试");
    // Switched on after the lookup and off right after the buy, so only the answers to the orders
    // are replaced by the error text.
    gateway.SetFaults(gw::kErrorText);
    g_shown.clear();
    Buy("10.05", "25000");
    gateway.SetFaults(0);
    EXPECT_FALSE(form->Series().Running());
    EXPECT_EQ(formkit::BatchRunning(), 0);
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->ItemEnabled(CWTBuyDlg::IDC_ORDER));
    ASSERT_FALSE(g_shown.empty());
    // Only the beginning is fixed; the reason after it is left open.
    EXPECT_EQ(g_shown.back().text.rfind("自动分仓买入交易请求提交有0次成功.", 0), 0u) << g_shown.back().text;
}

TEST_F(BuyForm, SendsThatCannotGoOutEndTheSplit)
{
    g_tradeSettings.autoSplit = 1;
    g_tradeSettings.gpVol = 1;
    Open();
    LookUp("600000");
    g_shown.clear();
    // A reconnection starts once the customer has confirmed: no part goes out.
    g_onConfirm = [&] { g_linkState.reconnecting = 1; };
    Type(CWTBuyDlg::IDC_PRICE, "10.05");
    Type(CWTBuyDlg::IDC_QUANTITY, "25000");
    // No waiting follows, so the series must have ended and reported by the time this call
    // returns.
    form->OnOrder();
    g_linkState.reconnecting = 0;
    EXPECT_FALSE(form->Series().Running());
    EXPECT_EQ(formkit::BatchRunning(), 0);
    EXPECT_FALSE(form->Busy());
    EXPECT_EQ(Orders().size(), 0u);
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown.back().text, "自动分仓买入交易请求提交不成功!");
    EXPECT_EQ(g_shown.back().icon, 48);
}

TEST_F(BuyForm, QuoteRefreshPausesWhileLockedOrHidden)
{
    gateway.SetQuote(BuyQuote("600000", 10.00, 10.12));
    Open();
    LookUp("600000");
    // Sends one timer message to the form and returns how many quote requests it caused. The check
    // inside must be EXPECT, because ASSERT needs a function that returns nothing.
    auto tick = [&] {
        const size_t before = gateway.FunctionRequests(102).size();
        SendMessage(form->GetSafeHwnd(), WM_TIMER, formkit::kQuoteTimer, 0);
        EXPECT_TRUE(Settle());
        return gateway.FunctionRequests(102).size() - before;
    };
    EXPECT_EQ(tick(), 1u);
    g_clientLocked = 1;
    EXPECT_EQ(tick(), 0u);
    g_clientLocked = 0;
    {
        // The frame counts as hidden only while this object lives; the tick after the block asks
        // for a quote again.
        ClientFrameFake frame;
        frame.hidden = true;
        EXPECT_EQ(tick(), 0u);
    }
    EXPECT_EQ(tick(), 1u);
    // A quote that cannot be asked empties the panel.
    g_linkState.reconnecting = 1;
    SendMessage(form->GetSafeHwnd(), formkit::kMsgQuoteRefresh, 0, 0);
    g_linkState.reconnecting = 0;
    EXPECT_EQ(Text(CWTBuyDlg::QuoteIds().bid[0].price), "");
    EXPECT_FALSE(form->Panel().BarsValid());
}

TEST_F(BuyForm, AnswersOfAnotherFormOnlyReleaseTheSlot)
{
    Open();
    gw::FunctionFault f;
    f.otherSubTag = 3001;
    gateway.SetFunctionFault(1124, f);
    Type(CWTBuyDlg::IDC_CODE, "600000");
    form->OnCodeEntered();
    // Waits for the request to arrive before looking at the link's flags, which could otherwise
    // still be idle from before and end the second wait too early.
    ASSERT_TRUE(logintest::SpinUntil([&] { return gateway.FunctionRequests(1124).size() == 1; }));
    EXPECT_TRUE(logintest::SpinUntil([&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy; }));
    // The other form's answer is not shown; the next code is looked up as usual.
    EXPECT_EQ(Text(CWTBuyDlg::IDC_FUNDS), "");
    // A default fault puts the normal answers back, so the next lookup shows that the stray answer
    // left nothing blocked.
    gateway.SetFunctionFault(1124, gw::FunctionFault {});
    LookUp("000001");
    EXPECT_EQ(Text(CWTBuyDlg::IDC_FUNDS), "100000.00");
    EXPECT_TRUE(form->ItemEnabled(CWTBuyDlg::IDC_ORDER));
}

TEST_F(BuyForm, PictureOfTheFormWithItsBars)
{
    gateway.SetQuote(BuyQuote("600000", 10.00, 10.12));
    Open();
    LookUp("600000");
    Type(CWTBuyDlg::IDC_QUANTITY, "500");
    form->repaint();
    QImage image = form->grab().toImage();
    ASSERT_FALSE(image.isNull());
    image.save(QString::fromStdString(selltest::GalleryPath("buy_form.png").string()));
    EXPECT_TRUE(form->Panel().BarsValid());
    // The largest of the ten volumes, bid 2, is the full width that the other bars are measured
    // against.
    EXPECT_FLOAT_EQ(form->Panel().Largest(), 600);
    const formkit::QuotePanelIds& ids = CWTBuyDlg::QuoteIds();
    const QRect bid = form->item(ids.bid[0].bar)->geometry();
    // Bid 1 with 300 of 600 fills half of its field. The two pixels checked lie 2 inside and 2
    // beyond that end, which leaves room for rounding.
    const int width = bid.width() * 300 / 600;
    EXPECT_EQ(image.pixelColor(bid.left() + width - 2, bid.top() + 4), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(bid.left() + width + 2, bid.top() + 4), QColor(255, 0, 0));
    const QRect ask = form->item(ids.ask[0].bar)->geometry();
    // The ask bar covers 200 of 600, a third of its field, so a pixel at the left edge is well
    // inside it.
    EXPECT_EQ(image.pixelColor(ask.left() + 1, ask.top() + 4), QColor(0, 0, 255));
    for (int id : {int(CWTBuyDlg::IDC_DASH_1), int(CWTBuyDlg::IDC_DASH_2)}) {
        const QRect r = form->item(id)->geometry();
        // The dashes are drawn at half height, so the pixel is taken from the middle of the item.
        EXPECT_EQ(image.pixelColor(r.center().x(), r.top() + r.height() / 2), QColor(90, 143, 233));
    }
}

} // namespace
