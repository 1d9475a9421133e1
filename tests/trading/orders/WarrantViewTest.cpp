// The warrant exercise view against the test gateway over real TCP: the
// particulars of a warrant, the checks and the confirmation, single and
// split orders of kind 86 (quantity 144 as the gateway saw it), the
// summaries, and the quote panel.
#include "tests/trading/orders/OrderSeriesFixture.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>

#include "trading/orders/FVQzjy.h"

namespace {

using selltest::g_answers;
using selltest::g_shown;
using selltest::H;

// Drives the CFVQzjy view against the test gateway and compares three things: the field texts, the
// message boxes collected in g_shown, and the requests the gateway recorded. SetUp prepares the
// account, a quote and the facts of warrant 580001. Open logs in and builds the view, so it comes
// before LookUp, Press and each other use of form. LookUp and Press start an action and wait until
// the view is idle. Settings and g_answers are shared globals, set ahead of the step that reads
// them.
class WarrantView : public seriestest::OrderSeriesForm {
protected:
    void SetUp() override
    {
        OrderSeriesForm::SetUp();
        Account({H("580001", "宝钢权证", 30000, 1.2, -1, "A000000001")});
        gw::Quote q;
        q.code = "580001";
        q.name = "宝钢权证";
        q.close = 1.20;
        q.last = 1.25;
        // Bids run from 1.25 down to 1.21 and asks from 1.26 up to 1.30. The fifth ask, 1.30, is
        // the price that buy index 0 takes in QuoteIndexOutOfRangeTakesTheLastPrice.
        for (int i = 0; i < 5; ++i) {
            q.bid[i] = 1.25 - 0.01 * i;
            q.ask[i] = 1.26 + 0.01 * i;
            q.bidVolume[i] = 3000 - 500 * i;
            q.askVolume[i] = 1000 + 400 * i;
        }
        gateway.SetQuote(q);
        // The keys are field numbers of the gateway's answer. 209 is the settlement price and not
        // the order price; the order price follows field 145, which one test below empties.
        gateway.SetWarrantFacts("580001", {{177, "认购"}, {178, "欧式"}, {179, "1.000"}, {184, "实物交割"},
                                           {140, "600019"}, {209, "4.620"}, {127, "20271231"}});
    }
    void TearDown() override
    {
        // The view goes first, while the things set up by the base fixture still stand.
        form.reset();
        OrderSeriesForm::TearDown();
    }
    void Open()
    {
        LogIn(4);
        // A fatal assertion inside LogIn returns from LogIn only, so its outcome is tested here
        // before a view is built on it.
        if (HasFatalFailure())
            return;
        form = std::make_unique<CFVQzjy>();
        form->resize(860, 500);
        form->SetSetting(dispatch::FormSetting::FunctionId, warrantrules::kWarrantViewId);
        form->OnInitialUpdate();
        form->show();
        // Sent and not posted: the handler has returned before Settle begins to poll.
        SendMessage(form->GetSafeHwnd(), formkit::kMsgActivate, 0, 0);
        ASSERT_TRUE(Settle());
    }
    // Idle takes two conditions, no answer outstanding and no order series running. Callers assert
    // the result, so a view that hangs fails its test after ms milliseconds instead of blocking
    // the run.
    bool Settle(int ms = 20000)
    {
        return SettleWhen([&] { return !form->Waiting() && !form->Series().Running(); }, ms);
    }
    void Type(int id, const std::string& text) { form->SetItemText(id, text); }
    std::string Text(int id) const { return form->ItemText(id); }
    void LookUp(const std::string& code)
    {
        Type(CFVQzjy::IDC_CODE, code);
        form->LookupCode();
        ASSERT_TRUE(Settle());
    }
    // Sets price and quantity but not the code. A successful order empties the code field, so the
    // next one needs a fresh LookUp, while a declined order leaves the code in place.
    void Press(const std::string& price, const std::string& quantity)
    {
        Type(CFVQzjy::IDC_PRICE, price);
        Type(CFVQzjy::IDC_QUANTITY, quantity);
        form->OnOrderButton();
        ASSERT_TRUE(Settle());
    }
    // Lists field 144 of the order requests from index from onwards. Callers take the request
    // count before they press, which keeps earlier orders out of the list.
    std::vector<std::string> Quantities(size_t from) { return OrderField(144, from); }
    std::unique_ptr<CFVQzjy> form;
};

TEST_F(WarrantView, TheParticularsAndTheQuoteOfAWarrant)
{
    Open();
    EXPECT_EQ(form->Holders().Rows(), 4);
    LookUp("580001");
    // One lookup must ask for the particulars exactly once, with the exercise kind 86 and the
    // shareholder code of the account.
    const auto asked = gateway.FunctionRequests(1136);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].at(140), "580001");
    EXPECT_EQ(asked[0].at(130), "86");
    EXPECT_EQ(asked[0].at(123), "A000000001");
    const struct {
        int id;
        const char* text;
    } shown[] = {
        {CFVQzjy::IDC_TYPE, "认购"},      {CFVQzjy::IDC_STYLE, "欧式"},         {CFVQzjy::IDC_RATIO, "1.000"},
        {CFVQzjy::IDC_SETTLE_MODE, "实物交割"}, {CFVQzjy::IDC_UNDERLYING, "600019"}, {CFVQzjy::IDC_SETTLE, "4.620"},
        {CFVQzjy::IDC_EXPIRY, "20271231"}, {CFVQzjy::IDC_MAX, "30000"},         {CFVQzjy::IDC_FUNDS, "100000.000"},
        {CFVQzjy::IDC_NAME, "宝钢权证"},
    };
    for (const auto& s : shown)
        EXPECT_EQ(Text(s.id), s.text) << s.id;
    // The exercise price of the particulars stays: the quote fills an empty price only.
    EXPECT_EQ(Text(CFVQzjy::IDC_PRICE), "4.500");
    EXPECT_EQ(Text(CFVQzjy::QuoteIds().ask[0].price), "1.260");
    EXPECT_TRUE(form->ItemEnabled(CFVQzjy::IDC_ORDER));
    form->repaint();
    // The picture is only for looking at; no expectation depends on it.
    form->grab().save(QString::fromStdString(selltest::GalleryPath("warrant_view.png").string()));

    // A text of the particulars longer than 255 bytes is cut there.
    gateway.SetWarrantFacts("580002", {{177, std::string(300, 'X')}});
    LookUp("580002");
    EXPECT_EQ(Text(CFVQzjy::IDC_TYPE), std::string(255, 'X'));
}

TEST_F(WarrantView, OrdersWholeOrSplit)
{
    // gpVol counts in units of 10000, so with gpVol 1 a quantity of 25000 goes out as 10000, 10000
    // and 5000. A quantity equal to the limit is not split. Where last is null, a single order
    // went out and its message names the contract number instead of a count of successes.
    struct {
        const char* name;
        int split, gpVol;
        const char* quantity;
        std::vector<std::string> sent;
        const char* last;
    } cases[] = {
        {"split", 1, 1, "25000", {"10000", "10000", "5000"}, "自动分仓买入交易请求提交成功,成功次数3"},
        {"exactly the limit", 1, 1, "10000", {"10000"}, nullptr},
        {"no split", 0, 1, "25000", {"25000"}, nullptr},
        // A limit of 0 counts as 1: parts of 10000, not a loop.
        {"limit 0", 1, 0, "15000", {"10000", "5000"}, "自动分仓买入交易请求提交成功,成功次数2"},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_tradeSettings.autoSplit = c.split;
        g_tradeSettings.gpVol = c.gpVol;
        // Emptied in each round so that g_shown[0] is this round's confirmation and not one from
        // the round before.
        g_shown.clear();
        LookUp("580001");
        // The gateway keeps the requests of earlier rounds: before is 0, 3, 4 and 5 in the four
        // cases.
        const size_t before = gateway.FunctionRequests(202).size();
        Press("4.50", c.quantity);
        EXPECT_EQ(Quantities(before), c.sent);
        const auto orders = gateway.FunctionRequests(202);
        for (size_t i = before; i < orders.size(); ++i) {
            EXPECT_EQ(orders[i].at(130), "86");
            EXPECT_EQ(orders[i].at(140), "580001");
            EXPECT_EQ(orders[i].at(123), "A000000001");
        }
        // The confirmation and the result make at least two boxes. It is an ASSERT because the
        // lines below index into the list.
        ASSERT_GE(g_shown.size(), 2u);
        EXPECT_EQ(g_shown[0].caption, "交易确认");
        if (c.last) {
            EXPECT_EQ(g_shown.back().text, c.last);
        } else {
            // rfind from position 0 tests for a prefix; the digits after H differ from order to
            // order.
            EXPECT_EQ(g_shown.back().text.rfind("以股东代码 A000000001进行交易,证券系统返回的合同号:H", 0), 0u);
        }
        EXPECT_FALSE(form->Busy());
        // The batch count must return to 0 after single and split orders alike, or it would carry
        // over into the next round.
        EXPECT_EQ(formkit::BatchRunning(), 0);
        EXPECT_EQ(Text(CFVQzjy::IDC_CODE), "");
    }
}

TEST_F(WarrantView, ConfirmationAndChecks)
{
    Open();
    LookUp("580001");
    Press("4.50", "1000");
    ASSERT_GE(g_shown.size(), 1u);
    // The quote closes at 1.20, so 4.50 lies far above the upper limit and the confirmation
    // carries the warning. It is a warning only, the order can still be confirmed.
    EXPECT_EQ(g_shown[0].text,
              "你确定要以股东代码 A000000001 买入 '580001  宝钢权证' 吗?\r\n价格: 4.500\r\n数量: 1000股.\r\n\r\n"
              "(如果股东代码错误，请选择正确的股东.)\r\n\r\n买入价格高于涨停价,交易可能不会成功!");
    struct {
        const char* code;
        const char* price;
        const char* quantity;
        const char* text;
    } checks[] = {
        {"", "4.50", "100", "请输入权证代码!"},
        {"58000", "4.50", "100", "输入的权证代码无效!"},
        {"580001", "", "100", "请输入交易价格!"},
        {"580001", "4.50", "0", "输入的交易数量无效!"},
        {"580001", "0", "100", "输入的交易价格无效!"},
    };
    // Each row breaks one entry and leaves the others valid. Exactly one box is expected, so a
    // failed check must end the attempt before the confirmation is asked.
    for (const auto& c : checks) {
        SCOPED_TRACE(c.text);
        g_shown.clear();
        Type(CFVQzjy::IDC_CODE, c.code);
        Press(c.price, c.quantity);
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].text, c.text);
        EXPECT_FALSE(form->Busy());
    }
    // Declined: the quantity takes the focus, the button works again.
    g_shown.clear();
    Type(CFVQzjy::IDC_CODE, "580001");
    // Answers the confirmation with Cancel. Without an entry here the boxes are accepted, as the
    // orders in OrdersWholeOrSplit show.
    g_answers = {IDCANCEL};
    // The order for 1000 above was already sent, so the count is compared with this value and not
    // with 0.
    const size_t before = gateway.FunctionRequests(202).size();
    Press("4.50", "100");
    EXPECT_FALSE(form->Busy());
    EXPECT_EQ(gateway.FunctionRequests(202).size(), before);
    // More than the maximum warns.
    g_shown.clear();
    g_answers = {IDCANCEL};
    // 40000 is above the 30000 shown as the maximum. The code is not typed again because the
    // declined order left it in its field.
    Press("4.50", "40000");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_NE(g_shown[0].text.find("买入数量大于最大可买,交易可能不会成功!"), std::string::npos);
}

TEST_F(WarrantView, TheCeilingWithoutAQuote)
{
    // With the guard on, a price above the ceiling is refused outright, where the other tests get
    // only a warning inside the confirmation.
    g_tradeSettings.guardOn = 1;
    Open();
    // Function 102 is the quote. With it failing, the close stays empty and the ceiling comes out
    // as 0, so 4.50 is refused. The two codes differ only in decimals: three for the warrant, two
    // for the share.
    gateway.SetFunctionFault(102, selltest::GatewayError(-3));
    // The ceiling in the code's price format.
    const struct {
        const char* code;
        const char* text;
    } cases[] = {
        {"580001", "买入价格高于买入上限!\r\n买入上限是 0.000"},
        {"600019", "买入价格高于买入上限!\r\n买入上限是 0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        LookUp(c.code);
        EXPECT_EQ(Text(CFVQzjy::QuoteIds().close), "");
        g_shown.clear();
        Press("4.50", "100");
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].text, c.text);
    }
    EXPECT_TRUE(gateway.FunctionRequests(202).empty());
}

// The account has no shareholder selected for the market of 200002, and 20.00 is above the limit
// for a close of 10.00. Both warnings must appear in the same box, neither replacing the other.
TEST_F(WarrantView, NoShareholderOfTheMarketAndALimitWarningBothStand)
{
    Open();
    gw::Quote b;
    b.code = "200002";
    b.name = "万科B";
    b.close = b.last = 10.0;
    gateway.SetQuote(b);
    LookUp("200002");
    g_shown.clear();
    g_answers = {IDCANCEL};
    Press("20.00", "100");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_NE(g_shown[0].text.find("没有选择对应市场的股东,买入价格高于涨停价,"), std::string::npos) << g_shown[0].text;
}

TEST_F(WarrantView, ABondInLotsAndTheMockDate)
{
    // The bond unit setting makes the view count in lots of ten, so the 3 typed below leaves as 30
    // in field 144.
    g_brokerSettings.SHGZDW = 1;
    g_brokerSettings.MOCK = 1;
    g_wtSession.mockTrading = 1;
    Open();
    LookUp("010107");
    EXPECT_EQ(form->Unit(), 1);
    EXPECT_EQ(Text(CFVQzjy::IDC_UNIT), "手");
    Press("100.00", "3");
    const auto orders = gateway.FunctionRequests(202);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].at(144), "30");
    EXPECT_EQ(orders[0].at(133), "2");
    // The order date is the day the view was first shown.
    ASSERT_NE(form->OrderDate(), 0);
    const QDate day = QDateTime::fromSecsSinceEpoch(form->OrderDate()).date();
    EXPECT_EQ(orders[0].at(127), day.toString(QStringLiteral("yyyyMMdd")).toStdString());
}

TEST_F(WarrantView, APartRefusedOrTheLinkDroppedEndsTheSplit)
{
    g_tradeSettings.autoSplit = 1;
    g_tradeSettings.gpVol = 1;
    Open();
    LookUp("580001");
    gw::FunctionFault refused = selltest::Refusal("超过可行权数量");
    // Only the second order request is refused. The third part is still sent, which gives three
    // requests and two successes, and the summary quotes the reason of the refusal.
    refused.onlyRequests = {2};
    gateway.SetFunctionFault(202, refused);
    Press("4.50", "25000");
    EXPECT_EQ(Quantities(0).size(), 3u);
    EXPECT_EQ(g_shown.back().text, "自动分仓买入交易请求提交有2次成功.\r\n\r\n证券系统返回的原因:超过可行权数量");
    EXPECT_FALSE(form->Busy());
    // The link drops at the second part: the split still ends with its summary.
    gateway.SetFunctionFault(202, {});
    LookUp("580001");
    gw::FunctionFault drop;
    // The count goes on from the first split: its three requests plus the second part of this one
    // make five. One part has succeeded by then.
    drop.dropAt = 5;
    gateway.SetFunctionFault(202, drop);
    g_shown.clear();
    Type(CFVQzjy::IDC_PRICE, "4.50");
    Type(CFVQzjy::IDC_QUANTITY, "25000");
    form->OnOrderButton();
    // Waits for the series alone and not through Press, whose Settle also requires that the view
    // waits for no answer.
    ASSERT_TRUE(logintest::SpinUntil([&] { return !form->Series().Running(); }, 30000));
    ASSERT_FALSE(g_shown.empty());
    EXPECT_EQ(g_shown.back().text.rfind("自动分仓买入交易请求提交有1次成功.", 0), 0u) << g_shown.back().text;
    EXPECT_EQ(formkit::BatchRunning(), 0);
    EXPECT_FALSE(form->Busy());
}

TEST_F(WarrantView, QuoteIndexOutOfRangeTakesTheLastPrice)
{
    Open();
    // Empties the exercise price. Otherwise the lookup would fill in 4.500, and a quote never
    // replaces a price that is already there.
    gateway.SetWarrantFacts("580001", {{145, ""}});
    // 11 and -1 lie outside the list and give the last price, 1.25. Index 0 is valid and gives the
    // fifth ask, 1.26 + 4 x 0.01 = 1.30.
    for (int index : {11, -1, 0}) {
        SCOPED_TRACE(index);
        g_tradeSettings.buyIndex = index;
        // Clears the price that the round before filled in.
        form->Reset(0, 0);
        LookUp("580001");
        // The particulars emptied the price: the next quote fills it.
        ASSERT_EQ(Text(CFVQzjy::IDC_PRICE), "");
        SendMessage(form->GetSafeHwnd(), formkit::kMsgQuoteRefresh, 0, 0);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Text(CFVQzjy::IDC_PRICE), index == 0 ? "1.300" : "1.250");
    }
}

TEST_F(WarrantView, KeysMoveAsTheViewsOwn)
{
    Open();
    // Qt gives keyboard focus only to widgets of the active window.
    form->activateWindow();
    // Not the plain tab order of the widgets: Tab on the quantity returns to the code and skips
    // the order button, and Enter on the price moves on as Tab would.
    struct {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {
        {CFVQzjy::IDC_HOLDER, Qt::Key_Tab, CFVQzjy::IDC_CODE},  {CFVQzjy::IDC_CODE, Qt::Key_Tab, CFVQzjy::IDC_PRICE},
        {CFVQzjy::IDC_ORDER, Qt::Key_Tab, CFVQzjy::IDC_HOLDER}, {CFVQzjy::IDC_QUANTITY, Qt::Key_Tab, CFVQzjy::IDC_CODE},
        {CFVQzjy::IDC_PRICE, Qt::Key_Return, CFVQzjy::IDC_QUANTITY}, {CFVQzjy::IDC_HOLDER, Qt::Key_Down, CFVQzjy::IDC_CODE},
        {CFVQzjy::IDC_CODE, Qt::Key_Up, CFVQzjy::IDC_HOLDER},   {CFVQzjy::IDC_QUANTITY, Qt::Key_Up, CFVQzjy::IDC_PRICE},
    };
    for (const auto& c : cases) {
        form->FocusItem(c.from);
        // Without the starting focus the result of the key would mean nothing, so the test stops
        // here.
        ASSERT_EQ(form->FocusedItem(), c.from);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(form->item(c.from), &press);
        EXPECT_EQ(form->FocusedItem(), c.to) << "from " << c.from << " key " << c.key;
        ASSERT_TRUE(Settle());
    }
    // Enter on the quantity runs the order button: its checks answer.
    g_shown.clear();
    // No code has been entered in this test, so the first check of the order button is the one
    // that answers.
    form->FocusItem(CFVQzjy::IDC_QUANTITY);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->item(CFVQzjy::IDC_QUANTITY), &enter);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "请输入权证代码!");
}

} // namespace
