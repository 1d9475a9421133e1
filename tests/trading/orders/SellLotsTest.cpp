// The batch sell form against the test gateway over real TCP: the entries
// of each mode, the orders the gateway receives (shareholder code 123,
// quantity 144), the summaries, the series that break off, the position
// list in parts and its revaluation, and the repo lending maximum.
#include "tests/trading/formkit/FormDialogsFake.h"
#include "tests/trading/orders/OrderSeriesFixture.h"

#include <QApplication>
#include <QKeyEvent>

#include "platform/ini/Profile.h"
#include "trading/orders/BatchHolderDlg.h"
#include "trading/orders/WTBuyLots.h"
#include "trading/orders/WTSellLots.h"

namespace {

using selltest::g_answers;
using selltest::g_shown;
using selltest::H;

// Helpers such as Type, LookUp and Press use the form pointer directly, so a test must call Open
// first. Account rows go in before Open, because the form asks for its positions while it opens.
class SellLots : public seriestest::OrderSeriesForm {
protected:
    void TearDown() override
    {
        // The form goes first, while the login, gateway and shared state it works with still
        // stand; the base fixture then takes those down.
        form.reset();
        OrderSeriesForm::TearDown();
    }
    // Logs in and opens the form as the dispatcher does for 3003.
    void Open(int shareholders = 10)
    {
        LogIn(shareholders);
        // A fatal assertion inside LogIn only leaves LogIn. Without this check Open would go on
        // and build a form on a login that failed.
        if (HasFatalFailure())
            return;
        form = std::make_unique<CWTSellLots>();
        form->resize(900, 640);
        form->SetSetting(dispatch::FormSetting::FunctionId, 3003);
        form->OnInitialUpdate();
        form->show();
        // The message is posted, not sent, so it runs only once Settle turns the event loop. The
        // form has been initialised and shown by then.
        PostMessage(form->GetSafeHwnd(), formkit::kMsgStart, 0, 0);
        ASSERT_TRUE(Settle());
    }
    bool Settle(int ms = 20000)
    {
        // The three conditions belong together: the position list has arrived, no form work is
        // under way, and no order or quote series is still going. Waiting for one alone could
        // return between two steps of a batch.
        return SettleWhen([&] { return form->ListReady() && formkit::FormIdle() && !form->Series().Running(); }, ms);
    }
    void Type(int id, const std::string& text) { form->SetItemText(id, text); }
    // A quote whose limits leave room around the close.
    void Quote(const std::string& code, const std::string& name, double close)
    {
        gw::Quote q;
        q.code = code;
        q.name = name;
        q.close = q.last = close;
        q.bid[0] = close;
        q.ask[0] = close + 0.01;
        q.bidVolume[0] = q.askVolume[0] = 500;
        gateway.SetQuote(q);
    }
    std::string Text(int id) const { return form->ItemText(id); }
    // Settle asserts inside this helper, so a timeout marks the test as failed but returns only
    // from LookUp; the caller's next line still runs.
    void LookUp(const std::string& code)
    {
        Type(CWTSellLots::IDC_CODE, code);
        form->ApplyCode();
        ASSERT_TRUE(Settle());
    }
    // Sets only price and quantity. Code, start number and account count must be in place before,
    // and any answer other than OK must already be queued in g_answers. Settle then waits until
    // the whole series is over, so the summary box can be checked right after.
    void Press(const std::string& price, const std::string& quantity)
    {
        Type(CWTSellLots::IDC_PRICE, price);
        Type(CWTSellLots::IDC_QUANTITY, quantity);
        form->OnOrderButton();
        ASSERT_TRUE(Settle());
    }
    // The orders received since the mark: shareholder code and quantity.
    std::vector<std::pair<std::string, std::string>> Orders(size_t from = 0)
    {
        // Both lists come from the same requests in the same order, so index i pairs the
        // shareholder and the quantity of one order. With from left at 0 the orders of earlier
        // batches are included too.
        const std::vector<std::string> holders = OrderField(123, from), quantities = OrderField(144, from);
        std::vector<std::pair<std::string, std::string>> v;
        for (size_t i = 0; i < holders.size(); ++i)
            v.emplace_back(holders[i], quantities[i]);
        return v;
    }
    // Writes a picture for people to look at. Nothing compares it, so a changed layout does not
    // fail a test here.
    void Save(const char* name)
    {
        form->repaint();
        form->grab().save(QString::fromStdString(selltest::GalleryPath(name).string()));
    }
    std::unique_ptr<CWTSellLots> form;
};

using Transcript = std::vector<std::pair<std::string, std::string>>;

TEST_F(SellLots, EqualModeSellsFromTheRunOfTheMarketsCodes)
{
    gw::Quote q;
    q.code = "000001";
    q.name = "平安银行";
    q.close = 12.0;
    // The last price and the first bid are both 12.1, so the price field reads 12.10 whichever of
    // the two fills it; the close of 12.0 would show up as a mistake.
    q.last = 12.1;
    for (int i = 0; i < 5; ++i) {
        q.bid[i] = 12.1 - 0.01 * i;
        q.ask[i] = 12.11 + 0.01 * i;
        q.bidVolume[i] = 1000 * (i + 1);
        q.askVolume[i] = 800 * (5 - i);
    }
    gateway.SetQuote(q);
    Account({H("000001", "平安银行", 5000, 11.0, -1, "0000000002"), H("600000", "浦发银行", 1000, 9.5, -1, "A000000001")});
    Open();
    form->SetMode(CWTSellLots::kEqual);
    LookUp("000001");
    EXPECT_EQ(Text(CWTSellLots::IDC_NAME), "平安银行");
    EXPECT_EQ(Text(CWTSellLots::IDC_PRICE), "12.10");
    EXPECT_EQ(Text(CWTSellLots::IDC_MAX), "5000");
    // The start number counts from one within the market of the code. The Shenzhen holders sit at
    // the even indexes 0, 2, 4, 6, 8, so start 2 with count 3 means indexes 2, 4 and 6.
    Type(CWTSellLots::IDC_START, "2");
    Type(CWTSellLots::IDC_COUNT, "3");
    form->UpdateAverageSellable();
    // 5000 sellable shares over 3 accounts are 1666.67, cut down to 1666.
    EXPECT_EQ(Text(CWTSellLots::IDC_AVERAGE), "1666");
    Save("sell_lots_form.png");
    Press("12.10", "100");
    ASSERT_GE(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text,
              "你确定要均量卖出'000001  平安银行'吗?\r\n起始序号:2\r\n帐号个数:3\r\n价格:12.10\r\n数量:100股\r\n\r\n");
    EXPECT_EQ(g_shown[0].caption, "交易确认");
    // The 2nd to 4th Shenzhen codes; the Shanghai ones between do not count.
    EXPECT_EQ(Orders(), (Transcript {{Holder(2), "100"}, {Holder(4), "100"}, {Holder(6), "100"}}));
    for (const auto& o : gateway.FunctionRequests(202)) {
        EXPECT_EQ(o.at(130), "1");
        EXPECT_EQ(o.at(140), "000001");
    }
    EXPECT_EQ(g_shown.back().text, "均量卖出交易请求提交成功,成功次数3");
    EXPECT_EQ(g_shown.back().caption, "提交成功");
    // The flag is shared by the forms, so a batch that left it at 1 would also hold back work
    // elsewhere, such as a revaluation.
    EXPECT_EQ(formkit::BatchRunning(), 0);
    EXPECT_FALSE(form->Busy());
    // CLEAN empties the entry; the positions were asked again.
    EXPECT_EQ(Text(CWTSellLots::IDC_CODE), "");
    EXPECT_TRUE(form->ItemEnabled(CWTSellLots::IDC_ORDER));
    EXPECT_TRUE(form->ItemEnabled(CWTSellLots::IDC_MODE));
}

TEST_F(SellLots, FundsAskedAfterTheBatchUnderLessPressure)
{
    Account({H("000001", "平安银行", 5000, 11.0)});
    g_brokerSettings.LESSPRESSURE = 1;
    Open();
    LookUp("000001");
    // Only the stored account text differs between the cases: the one beginning with Y brings one
    // funds request after the batch, the plain one brings none.
    const struct {
        const char* account;
        size_t asked;
    } cases[] = {{"Y1001", 1}, {"1001", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        g_wtSession.loginAccountText = c.account;
        // Counted before the lookup, so a funds request made by the lookup itself would fail the
        // case as well.
        const size_t before = gateway.FunctionRequests(104).size();
        LookUp("000001");
        Type(CWTSellLots::IDC_START, "2");
        Type(CWTSellLots::IDC_COUNT, "1");
        Press("12.00", "100");
        const auto asked = gateway.FunctionRequests(104);
        ASSERT_EQ(asked.size() - before, c.asked);
        if (c.asked) {
            // Start 2 with count 1 sells for Holder(2) alone, and the funds are asked for that
            // same shareholder.
            EXPECT_EQ(asked.back().at(123), Holder(2));
        }
        EXPECT_EQ(g_shown.back().text, "均量卖出交易请求提交成功,成功次数1");
    }
}

TEST_F(SellLots, ChecksAndRefusedRuns)
{
    struct {
        const char* start;
        const char* count;
        const char* text;
        int icon;
    } cases[] = {
        {"", "2", "请输入起始序号!", 64},
        {"0", "2", "输入的起始序号无效!", 48},
        {"11", "2", "输入的起始序号无效!", 48},
        {"2", "", "请输入帐号个数!", 64},
        {"2", "0", "输入的帐号个数无效!", 48},
        {"2", "700", "输入的帐号个数无效!", 48},
        // Within the ten entries but beyond the five of Shenzhen.
        {"6", "2", "没有找到对应股东,不能使用这种方式批量卖出!", 48},
    };
    Account({H("000001", "平安银行", 5000, 11.0)});
    Open();
    LookUp("000001");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        g_shown.clear();
        Type(CWTSellLots::IDC_START, c.start);
        Type(CWTSellLots::IDC_COUNT, c.count);
        Press("12.00", "100");
        // Exactly one box: the first failed check ends the attempt, with no confirmation and no
        // summary after it. In these cases an empty field gets icon 64 and an unusable value icon
        // 48.
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].text, c.text);
        EXPECT_EQ(g_shown[0].icon, c.icon);
        EXPECT_FALSE(form->Busy());
    }
    EXPECT_TRUE(gateway.FunctionRequests(202).empty());
    // Price and quantity, then a declined confirmation: nothing goes out.
    Type(CWTSellLots::IDC_START, "1");
    Type(CWTSellLots::IDC_COUNT, "2");
    // Start 1 and count 2 are valid, so the checks now get as far as price and quantity. Empty and
    // zero have messages of their own.
    const struct {
        const char* price;
        const char* quantity;
        const char* text;
    } entries[] = {
        {"", "100", "请输入交易价格!"},
        {"0", "100", "输入的交易价格无效!"},
        {"12.00", "", "请输入交易数量!"},
        {"12.00", "0", "输入的交易数量无效!"},
    };
    for (const auto& e : entries) {
        g_shown.clear();
        Press(e.price, e.quantity);
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].text, e.text);
    }
    g_shown.clear();
    // The queued answer goes to the next box, which is the confirmation. With the queue empty a
    // box is answered OK, which is why the other tests queue nothing.
    g_answers = {IDCANCEL};
    Press("12.00", "100");
    EXPECT_EQ(g_shown.size(), 1u);
    EXPECT_FALSE(form->Busy());
    // A declined batch keeps the entry, so the user can correct it and press again.
    EXPECT_EQ(Text(CWTSellLots::IDC_CODE), "000001");
    EXPECT_TRUE(gateway.FunctionRequests(202).empty());
}

TEST_F(SellLots, AnAccountCountOverTheListIsRefusedByItsLimit)
{
    Account({H("000001", "平安银行", 5000, 11.0)});
    // With 1500 shareholders a count of 700 is possible and reaches the limit of 699. With only
    // ten, as in ChecksAndRefusedRuns, the same 700 is refused earlier as an invalid count.
    Open(1500);
    LookUp("000001");
    Type(CWTSellLots::IDC_START, "1");
    Type(CWTSellLots::IDC_COUNT, "700");
    Press("12.00", "100");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "一次最多只能批量卖出699个帐号!");
    EXPECT_TRUE(gateway.FunctionRequests(202).empty());
}

TEST_F(SellLots, TotalModeTakesTheHoldersInOrder)
{
    struct {
        const char* quantity;
        Transcript orders;
        const char* warning;
    } cases[] = {
        {"1500", {{"0000000002", "1000"}, {"0000000004", "500"}}, ""},
        // Above the maximum: warned, and no more than the maximum is sold.
        {"2500", {{"0000000002", "1000"}, {"0000000004", "800"}}, "卖出总量大于最大可卖,交易可能不会成功!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quantity);
        // Each case needs a new login with its own account and form, so the fixture is restarted
        // inside the loop.
        TearDown();
        SetUp();
        Account({H("600000", "浦发银行", 100, 9.5, -1, "A000000001"), H("000001", "平安银行", 1000, 11.0, -1, "0000000002"),
                 H("000001", "平安银行", 900, 11.0, 800, "0000000004")});
        Quote("000001", "平安银行", 11.5);
        const size_t before = gateway.FunctionRequests(202).size();
        Open();
        form->SetMode(CWTSellLots::kTotal);
        EXPECT_EQ(Text(CWTSellLots::IDC_QUANTITY_LABEL), "卖出总量:");
        EXPECT_FALSE(form->ItemEnabled(CWTSellLots::IDC_START));
        LookUp("000001");
        // 1000 from the first holder and 800 from the second. The second row holds 900, but only
        // its 800 available shares count, and the 600000 row is another code.
        EXPECT_EQ(form->SumSellableInPositions(), 1800);
        EXPECT_EQ(Text(CWTSellLots::IDC_MAX), "1800");
        Press("11.50", c.quantity);
        ASSERT_GE(g_shown.size(), 2u);
        const std::string confirm = std::string("你确定要以总量方式卖出'000001  平安银行'吗?\r\n价格:11.50\r\n卖出总量:") +
                                    c.quantity + "股\r\n\r\n" + c.warning;
        EXPECT_EQ(g_shown[0].text, confirm);
        // An order takes all a holder can sell before the next holder is used. 1500 becomes 1000
        // and 500; 2500 becomes 1000 and 800, leaving 700 unsold.
        EXPECT_EQ(Orders(before), c.orders);
        EXPECT_EQ(g_shown.back().text, "总量方式交易请求提交成功,成功次数2");
    }
}

TEST_F(SellLots, TotalModeWithNothingSellable)
{
    Account({H("600000", "浦发银行", 100, 9.5, -1, "A000000001")});
    Open();
    form->SetMode(CWTSellLots::kTotal);
    LookUp("000001");
    EXPECT_EQ(Text(CWTSellLots::IDC_MAX), "0");
    Press("11.50", "100");
    // The confirmation still comes first. That nothing can be sold is reported only after it, so
    // there are two boxes.
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[1].text, "交易请求提交不成功,可卖数量为0!");
    EXPECT_EQ(g_shown[1].caption, "交易提示");
    EXPECT_FALSE(form->Busy());
    // No series ran here that could have released the form at its end, so the refusal itself has
    // to leave it ready with the order button enabled.
    EXPECT_TRUE(form->ListReady());
    EXPECT_TRUE(form->ItemEnabled(CWTSellLots::IDC_ORDER));
    EXPECT_TRUE(gateway.FunctionRequests(202).empty());
}

TEST_F(SellLots, RepoLendingMaximumAndTotal)
{
    gw::Quote q;
    q.code = "201007";
    q.name = "GC007";
    q.close = q.last = 2.5;
    q.bid[0] = 2.5;
    gateway.SetQuote(q);
    // The maximum of a repo: funds over 7 x 2.5 / 360 + 100 = 100.04861.
    EXPECT_EQ(RepoMaxQuantity(100000, 2.5, 7, true, false), 999);
    // 100000 / 100.04861 is 999.5, cut to 999 pieces. In lots of ten pieces it is 99.95, cut to 99
    // and not rounded up to 100.
    EXPECT_EQ(RepoMaxQuantity(100000, 2.5, 7, true, true), 99);
    struct {
        int lots;
        const char* max;
    } units[] = {{0, "999"}, {1, "99"}};
    for (const auto& u : units) {
        SCOPED_TRACE(u.lots);
        TearDown();
        SetUp();
        // Set after the restart and before Open, so the unit is in place before the form exists
        // and looks up the code.
        g_brokerSettings.SHGZDW = u.lots;
        Account({});
        Open(6);
        LookUp("201007");
        EXPECT_TRUE(form->Lending());
        EXPECT_EQ(form->RepoTerm(), 7);
        EXPECT_EQ(Text(CWTSellLots::IDC_PRICE_LABEL), "融券价格:");
        EXPECT_EQ(Text(CWTSellLots::IDC_MAX_LABEL), "最大可融:");
        EXPECT_EQ(Text(CWTSellLots::IDC_AVERAGE_LABEL), "平均可融:");
        EXPECT_EQ(Text(CWTSellLots::IDC_QUANTITY_LABEL), "单笔融券:");
        Type(CWTSellLots::IDC_PRICE, "2.50");
        form->RecalcRepoMaximum();
        EXPECT_EQ(Text(CWTSellLots::IDC_MAX), u.max);
    }
    // 250000 over the three Shanghai codes: 100000, 100000, 50000.
    TearDown();
    SetUp();
    // 250000 pieces at about 100.05 each need some 25 million. Funds of 1e9 keep the money from
    // limiting the split tested here.
    Account({}, 1e9);
    Open(6);
    form->SetMode(CWTSellLots::kTotal);
    LookUp("201007");
    EXPECT_EQ(Text(CWTSellLots::IDC_QUANTITY_LABEL), "融券总量:");
    Press("2.50", "250000");
    EXPECT_EQ(Orders(), (Transcript {{Holder(1), "100000"}, {Holder(3), "100000"}, {Holder(5), "50000"}}));
    EXPECT_EQ(g_shown.back().text, "总量方式交易请求提交成功,成功次数3");
    EXPECT_EQ(g_batchLists.selected[0], 3);
    // The third allotment, at index 2, is what remains after two full orders: 250000 - 2 x 100000
    // = 50000.
    EXPECT_EQ(g_batchLists.allotted[2], 50000);
}

TEST_F(SellLots, ABondInLotsGoesAsPieces)
{
    g_brokerSettings.SHGZDW = 1;
    Account({H("010107", "国债0107", 100, 100.0, -1, "A000000001")});
    Open();
    LookUp("010107");
    EXPECT_EQ(form->BondUnit(), 1);
    EXPECT_EQ(Text(CWTSellLots::IDC_QUANTITY_UNIT), "手");
    // The bond belongs to Shanghai, whose holders sit at the odd indexes, so start 1 with count 2
    // means Holder(1) and Holder(3).
    Type(CWTSellLots::IDC_START, "1");
    Type(CWTSellLots::IDC_COUNT, "2");
    Press("100.00", "5");
    ASSERT_GE(g_shown.size(), 1u);
    // The confirmation keeps the unit the user typed, 5 lots, while the request carries the same
    // amount as 50 pieces.
    EXPECT_NE(g_shown[0].text.find("数量:5手"), std::string::npos) << g_shown[0].text;
    const auto orders = gateway.FunctionRequests(202);
    ASSERT_EQ(orders.size(), 2u);
    for (const auto& o : orders) {
        EXPECT_EQ(o.at(144), "50");
        EXPECT_EQ(o.at(133), "2");
    }
    EXPECT_EQ(Orders(), (Transcript {{Holder(1), "50"}, {Holder(3), "50"}}));
}

TEST_F(SellLots, ChosenModeSellsTheAllotments)
{
    Account({H("000001", "平安银行", 400, 11.0, -1, "0000000000"), H("000001", "平安银行", 300, 11.0, -1, "0000000002"),
             H("000001", "平安银行", 200, 11.0, -1, "0000000004")});
    Quote("000001", "平安银行", 11.5);
    Open();
    form->SetMode(CWTSellLots::kChosen);
    LookUp("000001");
    long lot = 0;
    int buy = -1;
    // Holders of 400, 300 and 200: the quick distribution allots 900 of 1000.
    formtest::Dialogs().batchHolder = [&](CBatchHolderDlg& d) {
        // The dialog object is passed in only for the call, so its lot and direction are copied
        // out and checked after Press has returned.
        lot = d.m_lot;
        buy = d.m_buy;
        // Quick distribution comes after the holders are checked, as it allots to the chosen ones,
        // and OnOK closes the dialog with the result that the order button acts on.
        d.OnCheckAll();
        d.QuickDistribute();
        d.OnOK();
        return d.result();
    };
    Press("11.50", "1000");
    EXPECT_EQ(lot, 100);
    EXPECT_EQ(buy, 0);
    ASSERT_GE(g_shown.size(), 1u);
    const std::string tail = "\r\n\r\n预计卖出1000股,实际上对选择的股东分配了900股!";
    const std::string& confirm = g_shown[0].text;
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the text. Beginning and end are compared separately, which leaves room for
    // other notes between them.
    EXPECT_EQ(confirm.rfind("你确定要以股东批量卖出'000001  平安银行'吗?\r\n价格:11.50\r\n卖出总量:900股\r\n\r\n", 0), 0u)
        << confirm;
    ASSERT_GE(confirm.size(), tail.size());
    EXPECT_EQ(confirm.substr(confirm.size() - tail.size()), tail);
    EXPECT_EQ(Orders(), (Transcript {{Holder(0), "400"}, {Holder(2), "300"}, {Holder(4), "200"}}));
    EXPECT_EQ(g_shown.back().text, "股东批量交易请求提交成功,成功次数3");

    // A cancelled dialog sends nothing.
    g_shown.clear();
    formtest::Dialogs().batchHolder = [](CBatchHolderDlg&) { return IDCANCEL; };
    // A successful batch empties the entry, so the code has to be looked up again before the next
    // press.
    LookUp("000001");
    Press("11.50", "1000");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "你没有选择股东,\r\n或者没有给任何一个选择的股东分配卖出数量,\r\n不能用这种方式批量卖出!");
    // Orders() counts from the start of the test, so 3 means the cancelled dialog added nothing to
    // the first batch.
    EXPECT_EQ(Orders().size(), 3u);
}

TEST_F(SellLots, FailuresInTheSeriesEndInTheSummary)
{
    struct {
        const char* name;
        int qsuid;
        int nth; // the order that fails
        gw::FunctionFault fault;
        const char* summary;
    } cases[] = {
        {"refused", 0, 2, selltest::Refusal("可用股份不足"), "均量卖出交易请求提交有2次成功\r\n\r\n证券系统返回的原因:可用股份不足"},
        {"refused, short joint", 5, 2, selltest::Refusal("可用股份不足"), "均量卖出交易请求提交有2次成功,\r\n\r\n可用股份不足"},
        {"error text", 0, 2, {}, "均量卖出交易请求提交有2次成功\r\n\r\n证券系统返回的原因:柜台忙,请稍后再试"},
        // The last order refused: the summary still comes.
        {"last refused", 0, 3, selltest::Refusal("价格超限"), "均量卖出交易请求提交有2次成功\r\n\r\n证券系统返回的原因:价格超限"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        g_brokerSettings.QSUID = c.qsuid;
        // Set in every case, but it only plays a part where errorTextAt picks an order to answer
        // with it.
        gateway.SetErrorText("柜台忙,请稍后再试");
        Account({H("000001", "平安银行", 1000, 11.0)});
        Quote("000001", "平安银行", 11.5);
        Open();
        LookUp("000001");
        // The gateway counts the orders of every case.
        const size_t before = gateway.FunctionRequests(202).size();
        gw::FunctionFault fault = c.fault;
        // A filled returnNo marks a refusal; the empty fault takes the error text instead. Both
        // name the failing order by its running number at the gateway, so with 3 earlier orders
        // the 2nd of this batch is number 5.
        if (fault.returnNo)
            fault.onlyRequests = {int(before) + c.nth};
        else
            fault.errorTextAt = int(before) + c.nth;
        gateway.SetFunctionFault(202, fault);
        Type(CWTSellLots::IDC_START, "1");
        Type(CWTSellLots::IDC_COUNT, "3");
        Press("11.50", "100");
        // All three orders go out even when the second fails: a refused order is counted and the
        // series moves on, which leaves 2 successes.
        EXPECT_EQ(gateway.FunctionRequests(202).size() - before, 3u);
        ASSERT_FALSE(g_shown.empty());
        EXPECT_EQ(g_shown.back().text, c.summary);
        EXPECT_EQ(g_shown.back().icon, 48);
        EXPECT_EQ(formkit::BatchRunning(), 0);
        EXPECT_FALSE(form->Busy());
        // Not cleared after failures: the quantity keeps its text.
        EXPECT_EQ(Text(CWTSellLots::IDC_CODE), "000001");
        EXPECT_TRUE(form->ItemEnabled(CWTSellLots::IDC_ORDER));
    }
}

TEST_F(SellLots, ABatchThatSendsNothingStillEnds)
{
    // Lots of a bond past what an order can carry: no order goes out.
    g_brokerSettings.SHGZDW = 1;
    Account({H("010107", "国债0107", 100, 100.0, -1, "A000000001")});
    Open();
    LookUp("010107");
    Type(CWTSellLots::IDC_START, "1");
    Type(CWTSellLots::IDC_COUNT, "2");
    // 300000000 lots are 3000000000 pieces, above 2147483647, the largest signed 32-bit number.
    Press("100.00", "300000000");
    EXPECT_TRUE(gateway.FunctionRequests(202).empty());
    ASSERT_GE(g_shown.size(), 2u);
    // No reply arrives to carry the series to its end, so the summary must come without one. It
    // reports 0 successes, and the reason stays empty because the gateway gave none.
    EXPECT_EQ(g_shown.back().text, "均量卖出交易请求提交有0次成功\r\n\r\n证券系统返回的原因:");
    EXPECT_EQ(formkit::BatchRunning(), 0);
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->ItemEnabled(CWTSellLots::IDC_ORDER));
}

TEST_F(SellLots, LimitsNotShownWarnNothing)
{
    Account({H("000001", "平安银行", 1000, 11.0)});
    Open();
    // Set after Open, so only the quote of the lookup fails and the limit fields stay empty.
    gateway.SetFunctionFault(102, selltest::GatewayError(-3));
    LookUp("000001");
    EXPECT_EQ(Text(CWTSellLots::QuoteIds().limitUp), "");
    Type(CWTSellLots::IDC_START, "1");
    Type(CWTSellLots::IDC_COUNT, "1");
    g_answers = {IDCANCEL};
    // 99.00 is far above the cost of 11, yet without a known limit there is nothing to compare it
    // with. 100 shares for one account are below the 1000 sellable, so the average gives no
    // warning either.
    Press("99.00", "100");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text.find("涨停价"), std::string::npos) << g_shown[0].text;
    EXPECT_EQ(g_shown[0].text.find("平均可卖"), std::string::npos) << g_shown[0].text;
}

TEST_F(SellLots, TheSellableOfACodeIsTheSumOverItsHolders)
{
    Account({H("000001", "平安银行", 300, 11.0, -1, "0000000000"), H("000001", "平安银行", 500, 11.0, -1, "0000000002"),
             H("000002", "万科A", 700, 11.0, -1, "0000000000")});
    Open();
    LookUp("000001");
    // 300 and 500 from the two holders of 000001; the 700 of 000002 stay out.
    EXPECT_EQ(form->SumSellableInPositions(), 800);
    EXPECT_EQ(Text(CWTSellLots::IDC_MAX), "800");
}

TEST_F(SellLots, TotalModeOverTheRowListIsRefused)
{
    // Each row holds one share, so selling 2801 would need 2801 orders, one more than the 2800
    // allowed. The holder is the same throughout: rows are counted, not shareholders.
    std::vector<gw::Holding> rows(2801, H("000001", "平安银行", 1, 11.0, -1, "0000000000"));
    Account(rows);
    Open();
    form->SetMode(CWTSellLots::kTotal);
    LookUp("000001");
    EXPECT_EQ(Text(CWTSellLots::IDC_MAX), "2801");
    Press("11.50", "2801");
    ASSERT_GE(g_shown.size(), 2u);
    EXPECT_EQ(g_shown.back().text, "一次最多只能批量卖出2800笔!");
    EXPECT_TRUE(gateway.FunctionRequests(202).empty());
    EXPECT_TRUE(form->ListReady());
    EXPECT_FALSE(form->Busy());
}

TEST_F(SellLots, ALinkDropEndsTheBatchVisibly)
{
    Account({H("000001", "平安银行", 1000, 11.0)});
    Open();
    LookUp("000001");
    gw::FunctionFault drop;
    // The link breaks at the second of four orders, so only the first can be counted as a success.
    drop.dropAt = 2;
    gateway.SetFunctionFault(202, drop);
    Type(CWTSellLots::IDC_START, "1");
    Type(CWTSellLots::IDC_COUNT, "4");
    Type(CWTSellLots::IDC_PRICE, "11.50");
    Type(CWTSellLots::IDC_QUANTITY, "100");
    form->OnOrderButton();
    // Press is not used, because its Settle also wants the list ready and the form idle. After a
    // broken link only the end of the series is waited for.
    ASSERT_TRUE(logintest::SpinUntil([&] { return !form->Series().Running(); }, 30000));
    ASSERT_FALSE(g_shown.empty());
    // Only the beginning is compared, since the reason after it depends on how the break is
    // reported.
    EXPECT_EQ(g_shown.back().text.rfind("均量卖出交易请求提交有1次成功", 0), 0u) << g_shown.back().text;
    EXPECT_EQ(formkit::BatchRunning(), 0);
    EXPECT_FALSE(form->Busy());
}

TEST_F(SellLots, PositionsInPartsAndTheirRevaluation)
{
    std::vector<gw::Holding> rows;
    for (int i = 0; i < 250; ++i) {
        // Six digits and the closing zero fit in the eight bytes; the codes run from 300000 to
        // 300249.
        char code[8];
        std::snprintf(code, sizeof(code), "%06d", 300000 + i);
        // Every fourth row holds nothing (its value 205 is 0).
        rows.push_back(H(code, "证券", i % 4 == 3 ? 0 : 100, 5.0, -1, "0000000000"));
        rows.back().price = 6.0;
    }
    Account(rows);
    gw::Quote zero;
    zero.code = "300000";
    zero.name = "证券";
    // The quote has a name but no price, so the request for the first row is answered and still
    // yields nothing to value it with.
    gateway.SetQuote(zero);
    Open();
    const auto pages = gateway.FunctionRequests(1114);
    // 250 rows in parts of 100 take three requests, and field 1207 carries the row each part
    // starts from: 0, 100, 200.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].at(1207), "0");
    EXPECT_EQ(pages[1].at(1207), "100");
    EXPECT_EQ(pages[2].at(1207), "200");
    EXPECT_EQ(form->List()->GetItemCount(), 250);
    Save("sell_lots_positions.png");
    // A Shenzhen filter shows the Shenzhen rows only; the saved rows stay.
    EXPECT_EQ(form->FillPositionList(1), 0);
    // Market 1 matched none of the rows, as all of them have a Shenzhen shareholder. -1 lifts the
    // filter and brings back all 250 from the saved rows, without asking the gateway again.
    EXPECT_EQ(form->FillPositionList(-1), 250);

    // The revaluation asks the rows that hold something; the 0 price of
    // the first row counts as a failure.
    const size_t quotes = gateway.FunctionRequests(102).size();
    form->Revalue();
    ASSERT_TRUE(Settle());
    // Rows 3, 7 and so on up to 247 are empty, 62 in all, and 250 - 62 = 188. One of those 188
    // fails on its zero price, which leaves 187.
    EXPECT_EQ(gateway.FunctionRequests(102).size() - quotes, 188u);
    EXPECT_EQ(form->Series().FailedCount(), 1);
    EXPECT_EQ(form->Series().SucceededCount(), 187);
    EXPECT_EQ(formkit::BatchRunning(), 0);
    EXPECT_TRUE(form->ItemEnabled(CWTSellLots::IDC_ORDER));

    // No revaluation while a batch of any form runs.
    formkit::SetBatchRunning(1);
    form->Revalue();
    EXPECT_EQ(gateway.FunctionRequests(102).size() - quotes, 188u);
    // The flag outlives this form, so it is put back before the test ends.
    formkit::SetBatchRunning(0);
}

TEST_F(SellLots, ListPickIsHeldWhileTheLookupIsPending)
{
    Account({H("000001", "平安银行", 1000, 11.0), H("600000", "浦发银行", 500, 9.5, -1, "A000000001")});
    Open();
    form->List()->SelectRow(1);
    form->OnListPick();
    EXPECT_EQ(Text(CWTSellLots::IDC_CODE), "600000");
    // The pick has filled in the code, but the event loop has not turned since, so the lookup is
    // surely still open when the second pick comes.
    EXPECT_TRUE(form->LookupPending());
    // A second pick while the lookup is out is not taken.
    form->List()->SelectRow(0);
    form->OnListPick();
    EXPECT_EQ(Text(CWTSellLots::IDC_CODE), "600000");
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(form->LookupPending());
    EXPECT_EQ(form->LastCode(), "600000");
    // Row 0 is still selected from the pick that was not taken. Now that the lookup is over the
    // same call goes through.
    form->OnListPick();
    EXPECT_EQ(Text(CWTSellLots::IDC_CODE), "000001");
    ASSERT_TRUE(Settle());
}

TEST_F(SellLots, ModeAndQuoteIndexSettingsOutOfRange)
{
    const std::string ini = folder.winPath() + "newmodem.ini";
    struct {
        const char* plfss;
        int mode;
    } modes[] = {{"3", 0}, {"-1", 0}, {"2", 2}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.plfss);
        TearDown();
        SetUp();
        // Must be set before Open, because the form takes its mode from this file when it starts.
        g_clientConfig.newmodemIni = ini;
        WritePrivateProfileStringA("OTHER", "PLFSS", m.plfss, ini.c_str());
        Account({});
        Open();
        // Modes run from 0 to 2. Values outside that, 3 and -1, fall back to 0, while 2 is kept.
        EXPECT_EQ(form->BatchMode(), m.mode);
        form->SetMode(1);
        // The default of -5 differs from every mode, so reading 1 proves that SetMode wrote the
        // key.
        EXPECT_EQ(GetPrivateProfileIntA("OTHER", "PLFSS", -5, ini.c_str()), 1u);
    }
    // An index outside 0..10 fills the last price.
    gw::Quote q;
    q.code = "000001";
    q.name = "平安银行";
    q.close = 12.0;
    // Close, last, bid and ask all differ, so a price of 12.30 can only have come from the last
    // price.
    q.last = 12.3;
    q.bid[0] = 12.2;
    q.ask[0] = 12.4;
    gateway.SetQuote(q);
    for (int index : {11, -1}) {
        SCOPED_TRACE(index);
        g_tradeSettings.sellIndex = index;
        // Emptied first, so that the second index cannot pass on the price left by the first.
        form->ClearEntry(0, 1);
        LookUp("000001");
        EXPECT_EQ(Text(CWTSellLots::IDC_PRICE), "12.30");
    }
}

TEST_F(SellLots, KeysFollowTheStopsOfTheMode)
{
    Account({});
    Open();
    // Qt gives keyboard focus only to a widget of the active window, and the checks below depend
    // on focus.
    form->activateWindow();
    // Mode 0 goes from price through start and count to quantity; modes 1 and 2 go from price
    // straight to quantity. Tab on the order button wraps round to the mode, while Up on the mode
    // stays there.
    struct {
        int mode, from;
        Qt::Key key;
        int to;
    } cases[] = {
        {0, CWTSellLots::IDC_MODE, Qt::Key_Tab, CWTSellLots::IDC_CODE},
        {0, CWTSellLots::IDC_PRICE, Qt::Key_Tab, CWTSellLots::IDC_START},
        {1, CWTSellLots::IDC_PRICE, Qt::Key_Tab, CWTSellLots::IDC_QUANTITY},
        {0, CWTSellLots::IDC_COUNT, Qt::Key_Tab, CWTSellLots::IDC_QUANTITY},
        {0, CWTSellLots::IDC_QUANTITY, Qt::Key_Tab, CWTSellLots::IDC_ORDER},
        {0, CWTSellLots::IDC_ORDER, Qt::Key_Tab, CWTSellLots::IDC_MODE},
        {0, CWTSellLots::IDC_MODE, Qt::Key_Down, CWTSellLots::IDC_CODE},
        {0, CWTSellLots::IDC_START, Qt::Key_Return, CWTSellLots::IDC_COUNT},
        {2, CWTSellLots::IDC_PRICE, Qt::Key_Down, CWTSellLots::IDC_QUANTITY},
        {0, CWTSellLots::IDC_CODE, Qt::Key_Up, CWTSellLots::IDC_MODE},
        {0, CWTSellLots::IDC_START, Qt::Key_Up, CWTSellLots::IDC_PRICE},
        {0, CWTSellLots::IDC_MODE, Qt::Key_Up, CWTSellLots::IDC_MODE},
    };
    for (const auto& c : cases) {
        // The mode comes before the focus, because it decides which fields are enabled and a
        // disabled field cannot take focus. The assertion below makes sure the key starts from the
        // intended field.
        form->SetMode(c.mode);
        form->FocusItem(c.from);
        ASSERT_EQ(form->FocusedItem(), c.from);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(form->item(c.from), &press);
        EXPECT_EQ(form->FocusedItem(), c.to) << "mode " << c.mode << " from " << c.from << " key " << c.key;
    }
    // Enter on the quantity places the batch: its checks answer.
    g_shown.clear();
    form->FocusItem(CWTSellLots::IDC_QUANTITY);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->item(CWTSellLots::IDC_QUANTITY), &enter);
    // The code is still empty and is the first thing checked, so a single box appears and no
    // confirmation.
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "请输入证券代码!");
    // A four-digit code takes "00" on Enter.
    form->FocusItem(CWTSellLots::IDC_CODE);
    Type(CWTSellLots::IDC_CODE, "1234");
    // sendEvent handles the event at once and does not take ownership, so the same key event can
    // be sent a second time.
    QApplication::sendEvent(form->item(CWTSellLots::IDC_CODE), &enter);
    EXPECT_EQ(Text(CWTSellLots::IDC_CODE), "001234");
    EXPECT_EQ(form->FocusedItem(), CWTSellLots::IDC_PRICE);
    // Lets any request set off by the Enter finish before TearDown destroys the form.
    ASSERT_TRUE(Settle());
}

} // namespace
