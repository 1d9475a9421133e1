// The futures form against the test gateway: the contract and position
// lists paged into the saved parts, the contract lookup, the first quote
// level and its limits, the maximum from margin and fee, and the orders of
// the three kinds field by field.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>

#include <ctime>

#include "tests/trading/orders/BuyFormFixture.h"
#include "trading/orders/QhBuy.h"
#include "trading/link/ReplyText.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace {

using namespace buytest;
using Row = std::map<int, std::string>;

// Gives the local calendar day as yyyymmdd, the form of the position dates in field 522. daysBack
// takes off whole days of 86400 seconds, so FuturesDay(3) dates a position that is not today's.
std::string FuturesDay(int daysBack = 0)
{
    const std::time_t t = std::time(nullptr) - std::time_t(daysBack) * 86400;
    std::tm tm {};
    localtime_r(&t, &tm);
    char text[40];
    std::snprintf(text, sizeof(text), "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return text;
}

// Checks the arithmetic alone, without form or gateway: the price limits, the cost of one contract
// and how many contracts the funds allow.
TEST(FuturesRules, LimitsAndTheCostOfOneContract)
{
    // A value up to 1 is a rate of the close and a larger one an amount. 0.1 on 3000 gives 300
    // either way, 30 gives 3030 and 2970, and 1 is still a rate, so the limits are 6000 and 0.
    struct {
        double close, value, up, down;
    } limits[] = {{3000, 0.1, 3300, 2700}, {3000, 30, 3030, 2970}, {3000, 1, 6000, 0}, {0, 0.1, 0, 0}};
    for (const auto& c : limits) {
        const futuresrules::Limits l = futuresrules::PriceLimits(c.close, c.value);
        EXPECT_NEAR(l.up, c.up, 1e-6) << c.value;
        EXPECT_NEAR(l.down, c.down, 1e-6) << c.value;
    }
    // The margin is 3000 x 0.1 x 10 = 3000, and the fee of 5 is added as an amount.
    EXPECT_NEAR(futuresrules::PerContract(3000, 0.1, 10, 5), 3005, 1e-6);
    // A fee of 0.0003 is a rate of the contract's value: 30000 x 0.0003 = 9.
    EXPECT_NEAR(futuresrules::PerContract(3000, 0.1, 10, 0.0003), 3009, 1e-6);
    // The quotient is cut, not rounded: 30089 / 3009 is just under 10 and gives 9. A result of 0
    // means that the funds are too small, while -1 means that no maximum can be worked out; the
    // form shows the second as an empty field.
    struct {
        double funds, price, margin, multiplier, fee;
        long max;
    } maxima[] = {
        {30100, 3000, 0.1, 10, 5, 10},
        {30089, 3000, 0.1, 10, 0.0003, 9},
        {100, 3000, 0.1, 10, 5, 0},
        // Margin and fee 0, or multiplier 0: nothing to divide by, no maximum.
        {30100, 3000, 0, 10, 0, -1},
        {30100, 3000, 0.1, 0, 0.0003, -1},
        {30100, 0, 0.1, 10, 5, -1},
        {30100, -1, 0.1, 10, 5, -1},
    };
    for (const auto& c : maxima)
        EXPECT_EQ(futuresrules::MaxOpen(c.funds, c.price, c.margin, c.multiplier, c.fee), c.max) << c.funds;
}

// Teaches the test gateway the futures functions and runs a CQhBuy against it. The form lives in
// fut, not in the inherited form, so the helpers here replace those of the base fixture and have
// to be used instead of them.
class Futures : public BuyForm {
protected:
    void SetUp() override
    {
        BuyForm::SetUp();
        CWtDict& d = gateway.Dictionary();
        const struct {
            int id, type;
            const char* title;
            int hidden;
        } fields[] = {
            {510, 1, "合约代码", 0}, {512, 1, "品种名称", 0}, {514, 0, "投保标志", 0},  {521, 0, "可用数量", 0},
            {522, 1, "持仓日期", 0}, {541, 5, "保证金率", 0}, {542, 5, "合约乘数", 0},  {545, 5, "涨跌停板", 0},
            {513, 0, "开平标志", 0}, {212, 5, "手续费", 0},   {9001, 0, "内部序号", 1},
        };
        // A field the dictionary already holds is left as it is; only the missing ones are added.
        for (const auto& f : fields)
            if (!d.GetFieldInfo(f.id))
                d.AddField(f.id, f.type, f.title, 20, f.hidden);
        // These are the fields of each answer. 9001 is marked hidden above, so the contract list
        // of five fields shows four columns.
        gateway.AddQueryFunction(1506, {510, 512, 100, 514, 9001});
        gateway.AddQueryFunction(1502, {510, 512, 130, 514, 100, 521, 522, 9001});
        gateway.AddQueryFunction(1504, {512, 541, 542, 212, 301, 100, 545});
        gateway.AddQueryFunction(1500, {146});
        const std::vector<int> head = {1204, 102, 120, 134, 1101};
        // Puts the fields of one request between the common head and the closing fields 1401 and
        // 1402, so the three structures share one frame.
        auto with = [&](std::vector<int> more) {
            std::vector<int> all = head;
            all.insert(all.end(), more.begin(), more.end());
            all.push_back(1401);
            all.push_back(1402);
            return all;
        };
        d.AddStruct(1504, with({510}));
        d.AddStruct(1500, with({513, 510, 100, 130, 145, 144, 133, 514, 522}));
        d.AddStruct(102, with({125, 140, 100, 510}));
        // The last argument is the page size. With 2, the three contracts need two requests, which
        // is what the paging check counts; the other answers fit on one page of 10.
        gateway.SetFunctionRows(1506,
                                {{{510, "IF0601"}, {512, "沪深300"}, {100, "5"}, {514, "1"}},
                                 {{510, "IF0602"}, {512, "沪深300"}, {100, "5"}, {514, "0"}},
                                 {{510, "CU0605"}, {512, "铜"}, {100, "6"}, {514, "0"}}},
                                2);
        SetContract("5", "0.1", "10", "0.1");
        gateway.SetFunctionRows(1500, {{{146, "Q0001"}}}, 10);
        // Only the first level is filled in, so the deeper levels must stay empty on the form. The
        // bid volume of 40 is twice the ask's 20, which the bar check depends on.
        gw::Quote q;
        q.code = "IF0601";
        q.close = 3000;
        q.last = 3010;
        q.bid[0] = 3009;
        q.bidVolume[0] = 40;
        q.ask[0] = 3011;
        q.askVolume[0] = 20;
        gateway.SetQuote(q);
    }
    void TearDown() override
    {
        // The form goes before the base fixture takes the login down.
        fut.reset();
        BuyForm::TearDown();
    }
    // Replaces the answer to the contract lookup; the funds in field 301 stay at 100000.00. A
    // contract already looked up keeps its old values until the next LookUp.
    void SetContract(const char* fee, const char* margin, const char* multiplier, const char* limit)
    {
        gateway.SetFunctionRows(1504,
                                {{{512, "沪深300"}, {541, margin}, {542, multiplier}, {212, fee}, {301, "100000.00"},
                                  {100, "5"}, {545, limit}}},
                                10);
    }
    // Takes the same steps as Open in the base fixture, but for a CQhBuy.
    void OpenFutures(int functionId)
    {
        ASSERT_TRUE(Run({}));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        g_shown.clear();
        fut = std::make_unique<CQhBuy>();
        fut->resize(800, 600);
        fut->SetSetting(dispatch::FormSetting::FunctionId, functionId);
        // The close flag turns the form into the closing form and is set before OnInitialUpdate,
        // like the function id.
        if (functionId == 3035)
            fut->SetSetting(dispatch::FormSetting::CloseFlag, 1);
        fut->OnInitialUpdate();
        fut->show();
        fut->ActivateForm();
        ASSERT_TRUE(Settle());
    }
    bool Settle(int ms = 20000)
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The wait has to ask fut: the inherited form is null in these tests, so the base version
        // cannot be used.
        return logintest::SpinUntil(
            [&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && fut->InputReady(); }, ms);
    }
    void LookUp(const std::string& contract)
    {
        fut->SetItemText(CQhBuy::IDC_CONTRACT, contract);
        fut->LookUpContract();
        ASSERT_TRUE(Settle());
    }
    void Order(const std::string& price, const std::string& quantity)
    {
        fut->SetItemText(CQhBuy::IDC_PRICE, price);
        fut->SetItemText(CQhBuy::IDC_QUANTITY, quantity);
        fut->OnOrder();
        ASSERT_TRUE(Settle());
    }
    std::string FText(int id) const { return fut->ItemText(id); }
    std::unique_ptr<CQhBuy> fut;
};

// Follows an opening order from the contract list through the lookup, quote and maximum to the
// request sent and the form cleared.
TEST_F(Futures, OpenFormListsContractsLooksUpAndOrders)
{
    OpenFutures(3034);
    EXPECT_STREQ(fut->Title(), "开 仓 委 托");
    // Two pages of the contract list, the second from the rows received.
    const auto pages = gateway.FunctionRequests(1506);
    ASSERT_EQ(pages.size(), 2u);
    // Field 1207 is the row a page starts from: 0 for the first, then 2 after the two rows
    // received.
    EXPECT_EQ(pages[0].at(1207), "0");
    EXPECT_EQ(pages[1].at(1207), "2");
    CWtReportCtrl& list = *fut->List();
    ASSERT_EQ(list.GetItemCount(), 3);
    // The hidden field is no column; the cells are in display form and blue.
    EXPECT_EQ(list.GetColumnCount(), 4);
    // The contract is searched for in all rows, so the test does not depend on the order of the
    // list.
    bool found = false;
    for (int r = 0; r < 3; ++r)
        found = found || list.GetItemText(r, 0) == "IF0601";
    EXPECT_TRUE(found);
    EXPECT_EQ(list.GetRowTextColour(0), RGB(0, 0, 255));
    EXPECT_FALSE(fut->ItemShown(CQhBuy::IDC_TODAY));

    // Typing a listed contract sets the hedge box from its row.
    fut->SetItemText(CQhBuy::IDC_CONTRACT, "IF0601");
    // The row of IF0601 has 514 set to 1, which ticks the box before a lookup is made.
    EXPECT_TRUE(static_cast<QCheckBox*>(fut->item(CQhBuy::IDC_HEDGE))->isChecked());
    LookUp("IF0601");
    EXPECT_EQ(gateway.FunctionRequests(1504).back().at(510), "IF0601");
    EXPECT_EQ(FText(CQhBuy::IDC_KIND), "沪深300");
    EXPECT_EQ(FText(CQhBuy::IDC_FUNDS), "100000.00");
    EXPECT_EQ(fut->ContractMarket(), 5);
    const auto quote = gateway.FunctionRequests(102).back();
    EXPECT_EQ(quote.at(510), "IF0601");
    // The market comes from the lookup's answer and is passed on in the quote request, so the
    // quote can only follow the lookup.
    EXPECT_EQ(quote.at(100), "5");
    // The price from the last price, limits from the previous close.
    EXPECT_EQ(FText(CQhBuy::IDC_PRICE), "3010.00");
    // The limit value 0.1 is a rate of the close: 3000 plus and minus 300. The last price of 3010
    // plays no part in it.
    EXPECT_EQ(FText(CQhBuy::IDC_LIMIT_UP), "3300.00");
    EXPECT_EQ(FText(CQhBuy::IDC_LIMIT_DOWN), "2700.00");
    EXPECT_EQ(FText(CQhBuy::IDC_BID1), "3009.00");
    EXPECT_EQ(FText(CQhBuy::IDC_ASK1_VOLUME), "20");
    EXPECT_EQ(FText(CQhBuy::IDC_BID2), "");
    // 100000 / (5 + 3010 x 0.1 x 10)
    EXPECT_EQ(FText(CQhBuy::IDC_MAX), "33");
    EXPECT_TRUE(fut->QuoteValid());

    // The picture: bid bar red, ask bar blue, the lines.
    QImage shot = fut->grab().toImage();
    shot.save(QString::fromStdString(selltest::GalleryPath("buy_futures_open.png").string()));
    // Reads one pixel of an item, dx from its left edge and just below the middle.
    auto at = [&](int id, int dx) {
        const QRect r = fut->item(id)->geometry();
        return shot.pixelColor(r.left() + dx, r.top() + r.height() / 2 + 1);
    };
    EXPECT_EQ(at(CQhBuy::IDC_BID1_BAR, 4), QColor(255, 0, 0));
    EXPECT_EQ(at(CQhBuy::IDC_ASK1_BAR, 4), QColor(0, 0, 255));
    // The ask volume is half the bid's: its bar ends halfway.
    EXPECT_NE(at(CQhBuy::IDC_ASK1_BAR, fut->item(CQhBuy::IDC_ASK1_BAR)->width() - 4), QColor(0, 0, 255));
    const QRect dash = fut->item(CQhBuy::IDC_DASH_1)->geometry();
    EXPECT_EQ(shot.pixelColor(dash.left() + 20, dash.top() + dash.height() / 2), QColor(90, 143, 233));

    // 2 is below the maximum of 33, so the confirmation comes without the warning about the
    // maximum.
    Order("3010.00", "2");
    ASSERT_GE(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "你确定要开仓买入 'IF0601 沪深300' 吗?\r\n价格: 3010.00\r\n数量:2");
    EXPECT_EQ(g_shown[0].kind, 1);
    const auto order = gateway.FunctionRequests(1500).back();
    // 513 is 0 for opening, 130 is 0 for buying, and 514 is the hedge box that the contract's row
    // ticked.
    const Row expected = {{513, "0"}, {510, "IF0601"}, {100, "5"}, {130, "0"}, {145, "3010.00"},
                          {144, "2"}, {133, "10"},     {514, "1"}};
    for (const auto& [id, value] : expected)
        EXPECT_EQ(order.at(id), value) << id;
    // An opening order closes no position, so its position date may be missing or empty.
    EXPECT_TRUE(order.count(522) == 0 || order.at(522).empty());
    EXPECT_EQ(g_shown.back().text, "开仓交易,期货系统返回的合同号:Q0001");
    EXPECT_FALSE(fut->Busy());
    EXPECT_EQ(FText(CQhBuy::IDC_CONTRACT), "");
}

// Takes the refusals in the order of the form's checks, then the warning above the maximum, and
// last the lookups that leave no maximum or no data.
TEST_F(Futures, ChecksWarningsAndTheMaximumThatCannotBeKnown)
{
    OpenFutures(3034);
    g_shown.clear();
    // The contract is not in the list, so the order stops there although price and quantity are
    // good.
    fut->SetItemText(CQhBuy::IDC_CONTRACT, "XX9999");
    Order("3000", "1");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "合约代码无效!");
    // An empty field and a 0 are told apart: the first asks for input, the second calls the value
    // invalid.
    const struct {
        const char *price, *quantity, *text;
    } cases[] = {
        {"", "1", "请输入开仓价格!"},
        {"0", "1", "输入的开仓价格无效!"},
        {"3000", "", "请输入开仓数量!"},
        {"3000", "0", "输入的开仓数量无效!"},
    };
    // One lookup serves all four cases, because a refused order leaves the contract in the form.
    LookUp("IF0601");
    for (const auto& c : cases) {
        g_shown.clear();
        Order(c.price, c.quantity);
        ASSERT_EQ(g_shown.size(), 1u) << c.text;
        EXPECT_EQ(g_shown[0].text, c.text);
        EXPECT_FALSE(fut->Busy());
    }
    // Above the maximum: the warning; Cancel sends nothing.
    g_shown.clear();
    // The queued answer goes to the next box, the confirmation. 50 is above the maximum of 33, so
    // that box carries the warning too.
    g_answers.push_back(IDCANCEL);
    Order("3010.00", "50");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_NE(g_shown[0].text.find("\r\n\r\n开仓数量大于最大可开,交易可能不会成功!"), std::string::npos);
    // This counts the whole test so far, so none of the refused orders above reached the gateway
    // either.
    EXPECT_EQ(gateway.FunctionRequests(1500).size(), 0u);
    EXPECT_FALSE(fut->Busy());

    // Margin and fee 0: no maximum rather than a division by zero.
    SetContract("0", "0", "10", "30");
    LookUp("IF0602");
    EXPECT_EQ(FText(CQhBuy::IDC_MAX), "");
    // A gateway error on the lookup only clears the form.
    gateway.SetFunctionFault(1504, selltest::GatewayError(-3));
    g_shown.clear();
    LookUp("CU0605");
    EXPECT_EQ(FText(CQhBuy::IDC_KIND), "");
    EXPECT_EQ(FText(CQhBuy::IDC_FUNDS), "");
    // The failed lookup shows no box; the emptied fields are the only sign, and the form must
    // still take input.
    EXPECT_TRUE(g_shown.empty());
    EXPECT_TRUE(fut->InputReady());
}

// Covers the closing form: the maximum from the positions held, the switch to today's positions,
// and how a refusal is worded.
TEST_F(Futures, CloseFormPositionsTodayAndRefusals)
{
    // The positions are set before the form opens, since it fetches its list on the way up. 130 is
    // the direction, 521 the quantity available and 522 the day of the position.
    gateway.SetFunctionRows(1502,
                            {{{510, "IF0601"}, {512, "沪深300"}, {130, "0"}, {514, "1"}, {100, "5"}, {521, "3"}, {522, FuturesDay()}},
                             {{510, "IF0601"}, {512, "沪深300"}, {130, "0"}, {514, "1"}, {100, "5"}, {521, "4"}, {522, FuturesDay(3)}},
                             {{510, "IF0601"}, {512, "沪深300"}, {130, "1"}, {514, "0"}, {100, "5"}, {521, "7"}, {522, FuturesDay()}}},
                            10);
    OpenFutures(3035);
    EXPECT_STREQ(fut->Title(), "平 仓 委 托");
    EXPECT_EQ(FText(CQhBuy::IDC_PRICE_LABEL), "平仓价格:");
    EXPECT_FALSE(fut->ItemEnabled(CQhBuy::IDC_HEDGE));
    ASSERT_EQ(fut->List()->GetItemCount(), 3);
    // An empty contract: no maximum.
    fut->CalcMaxClose();
    EXPECT_EQ(FText(CQhBuy::IDC_MAX), "");
    LookUp("IF0601");
    // Selling closes the bought positions (direction 0): 3 + 4.
    static_cast<QComboBox*>(fut->item(CQhBuy::IDC_DIRECTION))->setCurrentIndex(1);
    EXPECT_EQ(FText(CQhBuy::IDC_MAX), "7");
    // Only today's.
    fut->SetCloseToday(true);
    fut->FillList(-1);
    fut->CalcMaxClose();
    // The position of three days ago drops out and two rows stay. Only the first of them was
    // bought, so the maximum is 3.
    EXPECT_EQ(fut->List()->GetItemCount(), 2);
    EXPECT_EQ(FText(CQhBuy::IDC_MAX), "3");
    Order("3000.00", "2");
    ASSERT_GE(gateway.FunctionRequests(1500).size(), 1u);
    auto order = gateway.FunctionRequests(1500).back();
    // 513 is 2 when closing today's position and 1 for an ordinary close, as the order further
    // down shows. 130 is 1 for selling.
    EXPECT_EQ(order.at(513), "2");
    EXPECT_EQ(order.at(130), "1");
    EXPECT_EQ(order.at(522), FuturesDay());
    EXPECT_EQ(g_shown.back().text, "平仓交易,期货系统返回的合同号:Q0001");
    // The position list is fetched again after the order.
    EXPECT_GE(gateway.FunctionRequests(1502).size(), 2u);

    // A refusal names the reason; broker 5 joins with a comma.
    gateway.SetFunctionFault(1500, selltest::Refusal("持仓不足"));
    // Back to an ordinary close; the list is filled again so that the older position returns.
    fut->SetCloseToday(false);
    fut->FillList(-1);
    LookUp("IF0601");
    Order("3000.00", "1");
    EXPECT_EQ(gateway.FunctionRequests(1500).back().at(513), "1");
    EXPECT_EQ(g_shown.back().text, "平仓交易,期货系统返回的原因:\r\n持仓不足");
    // The setting is read when the answer is worded, so the open form follows the change: the
    // reason now stands on the same line and without the text about the futures system.
    g_brokerSettings.QSUID = 5;
    LookUp("IF0601");
    Order("3000.00", "1");
    EXPECT_EQ(g_shown.back().text, "平仓交易,持仓不足");
    g_shown.clear();
    // CU0605 is a listed contract but not among the positions, and the closing form goes by the
    // positions.
    fut->SetItemText(CQhBuy::IDC_CONTRACT, "CU0605");
    Order("3000.00", "1");
    EXPECT_EQ(g_shown.back().text, "没有该合约的持仓");
}

// An empty position list is a valid answer and not an error, and a query that is cut short must
// not leave the form locked.
TEST_F(Futures, EmptyPositionsAndAnErrorDuringTheListQuery)
{
    gateway.SetFunctionRows(1502, {}, 10);
    OpenFutures(3035);
    EXPECT_EQ(fut->List()->GetItemCount(), 0);
    fut->SetItemText(CQhBuy::IDC_CONTRACT, "IF0601");
    fut->CalcMaxClose();
    // A contract without a position gives 0, while an empty contract field gives an empty maximum.
    EXPECT_EQ(FText(CQhBuy::IDC_MAX), "0");
    // An error text while the list comes ends the query: the form is usable.
    gateway.SetFunctionFault(1502, selltest::GatewayError(-2));
    // The start message is posted and runs in processEvents, which sets off the list query. The
    // error is then sent directly, so it arrives while the query is still open; in another order
    // there would be nothing to end.
    PostMessage(fut->GetSafeHwnd(), formkit::kMsgStart, 0, 0);
    QCoreApplication::processEvents();
    SendMessage(fut->GetSafeHwnd(), formkit::kMsgErrorReply, 0, 0);
    ASSERT_TRUE(Settle());
    // The running query, the global idle flag and the order button are checked apart, since one
    // left behind would be enough to block the next order.
    EXPECT_FALSE(fut->ListQueryRunning());
    EXPECT_EQ(formkit::FormIdle(), 1);
    EXPECT_TRUE(fut->ItemEnabled(CQhBuy::IDC_ORDER));
}

} // namespace
