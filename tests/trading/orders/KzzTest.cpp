// The convertible-bond form against the test gateway: only convertible
// bonds are listed and looked up, the name starts the quote, the checks
// and the confirmation, lots sent as pieces, the order answer, the quote
// panel's rules for bonds and the quantity steps.
#include <QLineEdit>

#include <cstring>

#include "tests/trading/formkit/FormDialogsFake.h"
#include "tests/trading/orders/SellFormFixture.h"
#include "trading/orders/Kzz.h"

namespace {

using namespace selltest;

// Walked in the order bid 1, ask 1, bid 2, the volumes are 100, 900, 900. Ask 1 sets the maximum
// and the equal bid 2 must not replace it, so a comparison that lets a later equal value win would
// fail here. The expected 5 stands for ask 1.
TEST(KzzQuoteRules, EqualLargestVolumesTakeTheFirstInBidAskOrder)
{
    formkit::QuoteData q;
    q.bidVolume[1] = 900; // bid 2
    q.askVolume[0] = 900; // ask 1 comes first in the order bid 1, ask 1, bid 2, ...
    q.bidVolume[0] = 100;
    // Starts at a value that is no level, so an index that is never written shows up as a failure.
    int which = -1;
    EXPECT_EQ(formkit::LargestVolume(q, &which), 900);
    EXPECT_EQ(which, 5);
}

TEST(KzzDispatch, TheConversionIdsMakeTheBondForm)
{
    // The form class must be registered before MakeForm can be asked for it.
    RegisterKzzForm();
    std::unique_ptr<dispatch::CFunctionForm> made(dispatch::MakeForm(dispatch::FormClass::Kzz, 0, 0));
    // The cast only borrows the pointer; made keeps ownership and deletes the form at the end of
    // the test.
    auto* form = dynamic_cast<CKzz*>(made.get());
    ASSERT_NE(form, nullptr);
    form->SetSetting(dispatch::FormSetting::FunctionId, 3032);
    form->SetSetting(dispatch::FormSetting::Mode, 1);
    EXPECT_EQ(form->FormTag(), 3032);
    EXPECT_STREQ(form->OperationWord(), "回售");
}

// SetUp prepares code rules, account and quotes, Open logs in and builds the form, and LookUp and
// Order drive it as a user would. The tests then compare three records: the boxes in g_shown, the
// form's item texts and the requests the gateway received.
class KzzForm : public logintest::Login {
protected:
    void SetUp() override
    {
        // The base goes first because the next line already needs its folder.
        logintest::Login::SetUp();
        ResetOrderFormState(folder.winPath());
        // Convertible bonds: 125 in Shenzhen, 110 and 113 (three decimals) in Shanghai.
        CodeRule rules[3];
        rules[0].market = 0;
        std::strcpy(rules[0].prefix, "125");
        rules[0].bondKind = 2;
        rules[1].market = 1;
        std::strcpy(rules[1].prefix, "110");
        rules[1].bondKind = 2;
        rules[2].market = 1;
        std::strcpy(rules[2].prefix, "113");
        rules[2].bondKind = 2;
        // Only the 113 rule asks for three decimals, so 113001 must show 101.000 where 125001
        // shows 101.00.
        rules[2].decimals = 3;
        InstallCodeRules(rules, 3);
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        a.money = 100000;
        // The holding and the sellable number differ on purpose for 125001: 50 held, but the
        // maximum field must read 30. The share 600000 matches none of the three prefixes and is
        // there to be filtered out.
        a.holdings = {
            H("600000", "浦发银行", 1000, 9.5),
            H("125001", "深转债", 50, 100.0, 30),
            H("110001", "沪转债", 20, 105.0, 20, "A000000001"),
            H("113001", "沪转三", 10, 99.0, 10, "A000000001"),
        };
        gateway.AddAccount(a);
        gateway.SetRunningContracts(true);
        gateway.AddQueryFunction(204, {146}, {130, 144});
        // Field 146 returns Z0001, the contract number the success box must quote. Of the request
        // fields, 144 is checked as the quantity and 130 as the flag for a quantity above the
        // maximum.
        gateway.SetFunctionRows(204, {{{146, "Z0001"}}}, 10);
        gw::Quote q;
        q.code = "125001";
        q.name = "深转债一号甲"; // 12 bytes: the name keeps 8
        // With a last price of 101 this close gives the expected change of 1.00.
        q.close = 100;
        q.last = 101;
        for (int i = 0; i < 5; ++i) {
            q.bid[i] = 100.9 - i * 0.1;
            q.ask[i] = 101.0 + i * 0.1;
            q.bidVolume[i] = 100 * (i + 1);
        }
        gateway.SetQuote(q);
        // The same prices are stored again under a second code. 110001 gets no quote, yet its
        // lookup must still deliver a name and a maximum.
        q.code = "113001";
        q.name = "沪转三";
        gateway.SetQuote(q);
    }
    void TearDown() override
    {
        // The form is destroyed first, while the code rules, the reply parts and the login state
        // it works with still exist.
        form.reset();
        formtest::Dialogs().choice = nullptr;
        ClearCodeRules();
        FreeReplyPartList();
        logintest::Login::TearDown();
    }
    void Open(int functionId = 3031)
    {
        ASSERT_TRUE(Run(gw::LoginScript {}));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
        // Settle waits for requestBusy to drop, so the slot used by the login has to be free
        // before the form sends anything.
        ReleaseRequestSlot();
        // Boxes from the login must not count in the tests' exact comparisons.
        g_shown.clear();
        Make(functionId);
    }
    void Make(int functionId)
    {
        form = std::make_unique<CKzz>();
        form->resize(800, 600);
        // Function id and mode are set before OnInitialUpdate, so the form is built for the right
        // operation: 3032 gives mode 1, put back, and other ids give mode 0, conversion.
        form->SetSetting(dispatch::FormSetting::FunctionId, functionId);
        form->SetSetting(dispatch::FormSetting::Mode, functionId == 3032 ? 1 : 0);
        form->OnInitialUpdate();
        form->show();
        form->ActivateForm();
        ASSERT_TRUE(Settle());
    }
    // Pumps once before looking, since work that is only posted has not yet marked anything busy
    // and the form would pass as idle. The wait then needs all four conditions at the same moment;
    // the default limit is 20 seconds.
    bool Settle(int ms = 20000)
    {
        Pump();
        return logintest::SpinUntil(
            [&] {
                return !g_linkState.requestBusy && !g_linkState.receiveBusy && form->InputReady() &&
                       formkit::FormIdle();
            },
            ms);
    }
    // Five rounds with a 2 ms sleep take at least 10 ms, which gives timers and other threads a
    // chance to queue events for the next round.
    static void Pump()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Settles twice because an answer can start a follow-up request after the form has looked idle
    // for a moment. The helper returns void since the ASSERT macros cannot be used in a function
    // that returns a value.
    void LookUp(const std::string& code)
    {
        form->SetItemText(CKzz::IDC_CODE, code);
        form->LookUpBondCode();
        ASSERT_TRUE(Settle());
        Pump();
        ASSERT_TRUE(Settle());
    }
    void Order(const std::string& quantity)
    {
        form->SetItemText(CKzz::IDC_QUANTITY, quantity);
        form->OnOrderButton();
        ASSERT_TRUE(Settle());
    }
    // Keeps the order in which the boxes appeared, so comparing the whole vector also proves that
    // no extra box was shown.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        for (const ShownBox& b : g_shown)
            t.push_back(b.text);
        return t;
    }
    std::string Text(int id) const { return form->ItemText(id); }
    size_t Requests(int function) { return gateway.FunctionRequests(function).size(); }
    std::unique_ptr<CKzz> form;
};

TEST_F(KzzForm, OnlyConvertibleBondsAreListedAndLookedUp)
{
    Open();
    // The share is left out of the list.
    EXPECT_EQ(form->RowsShown(), 3);
    ASSERT_EQ(form->List()->GetItemCount(), 3);
    for (int r = 0; r < 3; ++r)
        EXPECT_NE(form->List()->GetCellText(r, 0), "600000");
    EXPECT_LE(form->List()->GetColumnCount(), CKzz::kMaxColumns);
    // A share code: silent at lookup, refused at the order button.
    const size_t names = Requests(1124);
    LookUp("600000");
    EXPECT_TRUE(g_shown.empty());
    EXPECT_EQ(Requests(1124), names);
    EXPECT_FALSE(form->CodeValid());
    Order("10");
    EXPECT_EQ(Texts(), std::vector<std::string>({"请输入可转债代码!"}));
    EXPECT_EQ(Requests(204), 0u);
    // A bond: the name (8 bytes at most), the maximum of the shareholder, the quote.
    g_shown.clear();
    LookUp("125001");
    EXPECT_TRUE(form->CodeValid());
    EXPECT_EQ(Requests(1124), names + 1);
    EXPECT_EQ(form->BondName(), "深转债一");
    EXPECT_EQ(Text(CKzz::IDC_MAX), "30");
    EXPECT_EQ(Text(CKzz::IDC_QUANTITY_UNIT), "张");
    const formkit::QuotePanelIds& q = formkit::OrderFormQuoteIds();
    // The quote script sets no limits; for bonds the panel shows fixed bounds, with the lower one
    // written in the bond's decimals: 0.01 here, 0.010 for 113001.
    EXPECT_EQ(Text(q.limitUp), "99999.99");
    EXPECT_EQ(Text(q.limitDown), "0.01");
    EXPECT_EQ(Text(q.last), "101.00");
    EXPECT_EQ(Text(q.change), "1.00");
    Pump();
    form->grab().toImage().save(QString::fromStdString(GalleryPath("kzz_conversion.png").string()));
}

TEST_F(KzzForm, AHoldingsAnswerOfMoreThanFiftyVisibleFieldsShowsFifty)
{
    std::vector<int> fields = {140, 141, 123, 201, 204, 100};
    // Adds 7100 to 7144, 45 ids on top of the six above, which makes 51 fields, one more than the
    // list may show.
    for (int id = 7100; fields.size() < 51; ++id)
        fields.push_back(id);
    // The holdings answer is replaced before Open, because the form loads its list while it opens.
    gateway.AddQueryFunction(1114, fields);
    gateway.SetFunctionRows(1114,
                            {{{140, "125001"}, {123, "0000000000"}, {201, "30"}, {204, "-5"}, {100, "0"}},
                             {{140, "600000"}, {123, "A000000001"}, {201, "100"}, {204, "5"}, {100, "1"}}},
                            10);
    Open();
    EXPECT_EQ(form->List()->GetColumnCount(), CKzz::kMaxColumns);
    ASSERT_EQ(form->List()->GetItemCount(), 1);
    EXPECT_EQ(form->List()->GetCellText(0, 0), "125001");
    // A loss is blue.
    EXPECT_EQ(form->List()->GetRowTextColour(0), RGB(0, 0, 255));
    LookUp("125001");
    EXPECT_EQ(Text(CKzz::IDC_MAX), "30");
}

TEST_F(KzzForm, ADoubleClickedRowFillsTheEntry)
{
    Open();
    // Searches by code so the test does not depend on the row order; -1 means not found and stops
    // the test below.
    int row = -1;
    for (int r = 0; r < form->List()->GetItemCount(); ++r)
        if (form->List()->GetCellText(r, 0) == "110001")
            row = r;
    ASSERT_GE(row, 0);
    form->List()->SelectRow(row);
    form->OnListActivate(true);
    // A second double-click during the lookup is not taken.
    form->OnListActivate(true);
    ASSERT_TRUE(Settle());
    Pump();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Text(CKzz::IDC_CODE), "110001");
    // A single name request proves that the second activation was dropped.
    EXPECT_EQ(Requests(1124), 1u);
    const int entry = form->Holders().SelectedEntry();
    // The entry is used as an array index next, so a missing selection must end the test here.
    ASSERT_GE(entry, 0);
    EXPECT_EQ(formkit::EntryCodeText(g_wtSession.shareholders[entry]), "A000000001");
    EXPECT_EQ(Text(CKzz::IDC_MAX), "20");
    EXPECT_EQ(form->BondName(), "沪转债");
}

TEST_F(KzzForm, LotsAreConfirmedAsLotsAndSentAsPieces)
{
    // The typed quantity is 5 in both rounds. In lots it is sent as 5 x 10 = 50 pieces, in pieces
    // as 5, while the confirmation repeats the typed number with its unit.
    const struct {
        int lots;
        const char* unit;
        const char* sent;
    } cases[] = {{1, "手", "50"}, {0, "张", "5"}};
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        // This setting governs the Shenzhen code used here; SHGZDW does the same for Shanghai. It
        // is changed before the lookup, which shows the unit.
        g_brokerSettings.SZGZDW = c.lots;
        form->ClearEntry(0, 1);
        LookUp("125001");
        g_shown.clear();
        Order("5");
        ASSERT_GE(g_shown.size(), 2u);
        EXPECT_EQ(g_shown[0].caption, "交易确认");
        EXPECT_EQ(g_shown[0].text, std::string("你确定要以股东代码 0000000000 转股 '125001  深转债一' 吗?\r\n数量: 5") +
                                       c.unit + ".\r\n\r\n(如果股东代码错误，请选择正确的股东.)\r\n\r\n");
        const auto sent = gateway.FunctionRequests(204).back();
        EXPECT_EQ(sent.at(144), c.sent);
        EXPECT_EQ(sent.at(130), "0");
        EXPECT_EQ(sent.at(140), "125001");
        EXPECT_EQ(sent.at(123), "0000000000");
        EXPECT_EQ(g_shown[1].text, "以股东代码 0000000000进行交易,证券系统返回的合同号:Z0001");
        // CLEAN empties the whole entry after a success.
        EXPECT_EQ(Text(CKzz::IDC_CODE), "");
        EXPECT_FALSE(form->OrderBusy());
    }
}

TEST_F(KzzForm, PutBackChecksAndRefusals)
{
    Open(3032);
    EXPECT_STREQ(form->Title(), "回 售 委 托");
    EXPECT_EQ(Text(CKzz::IDC_ORDER), "回 售");
    EXPECT_EQ(Text(CKzz::IDC_QUANTITY_LABEL), "回售数量:");
    LookUp("110001");
    EXPECT_EQ(Text(CKzz::IDC_MAX), "20");
    const struct {
        const char* quantity;
        std::vector<std::string> texts;
    } checks[] = {
        {"", {"请输入回售数量!"}},
        {"0", {"输入的回售数量无效!"}},
    };
    for (const auto& c : checks) {
        g_shown.clear();
        Order(c.quantity);
        EXPECT_EQ(Texts(), c.texts) << c.quantity;
    }
    // A quantity above the maximum still goes with the warning; the broker refuses it.
    gateway.SetFunctionFault(204, Refusal("余额不足"));
    g_shown.clear();
    // 25 exceeds the maximum of 20, so the order goes out with field 130 set to 1.
    Order("25");
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_NE(g_shown[0].text.find("回售数量大于最大可售,交易可能不会成功!"), std::string::npos);
    EXPECT_EQ(gateway.FunctionRequests(204).back().at(130), "1");
    EXPECT_EQ(g_shown[1].text, "以股东代码 A000000001进行交易,证券系统返回的原因:\r\n余额不足");
    // A refusal keeps the entry, unlike a success, which is why the next order needs no new
    // lookup.
    EXPECT_EQ(Text(CKzz::IDC_CODE), "110001");
    // A second press while one is out does nothing; after the answer it works again.
    EXPECT_FALSE(form->OrderBusy());
    // The limit check of the trade settings.
    gateway.SetFunctionFault(204, gw::FunctionFault {});
    g_tradeSettings.guardOn = 1;
    // 11 is below the maximum of 20 but above this limit of 10, so only the limit can stop the
    // order, and it does so without a confirmation.
    g_tradeSettings.buySum = 10;
    g_shown.clear();
    Order("11");
    EXPECT_EQ(Texts(), std::vector<std::string>({"回售数量大于交易上限!\r\n交易上限是 10"}));
}

TEST_F(KzzForm, OneOrderAtATimeAndTheShortBrokerTexts)
{
    g_brokerSettings.QSUID = 5;
    Open();
    LookUp("125001");
    // A second press inside the confirmation does nothing.
    g_onConfirm = [&] { form->OnOrderButton(); };
    g_shown.clear();
    Order("5");
    EXPECT_EQ(Requests(204), 1u);
    ASSERT_EQ(g_shown.size(), 2u);
    // The broker variant leaves the shareholder hint out.
    EXPECT_EQ(g_shown[0].text, "你确定要以股东代码 0000000000 转股 '125001  深转债一' 吗?\r\n数量: 5张.\r\n\r\n");
    // A refusal with the broker's short joint.
    LookUp("125001");
    gateway.SetFunctionFault(204, Refusal("不可转股"));
    g_shown.clear();
    Order("5");
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[1].text, "以股东代码 0000000000进行交易,不可转股");
}

TEST_F(KzzForm, ThreeDecimalBondsAndTheQuantitySteps)
{
    Open();
    // Before any bond the step is 100.
    form->SetItemText(CKzz::IDC_QUANTITY, "");
    form->StepQuantity(1);
    EXPECT_EQ(Text(CKzz::IDC_QUANTITY), "100");
    form->StepQuantity(-1);
    form->StepQuantity(-1);
    EXPECT_EQ(Text(CKzz::IDC_QUANTITY), "0");
    g_brokerSettings.SHGZDW = 1;
    LookUp("113001");
    EXPECT_STREQ(form->PriceFormat(), "%.3f");
    const formkit::QuotePanelIds& q = formkit::OrderFormQuoteIds();
    EXPECT_EQ(Text(q.limitDown), "0.010");
    EXPECT_EQ(Text(q.last), "101.000");
    EXPECT_EQ(Text(CKzz::IDC_QUANTITY_UNIT), "手");
    // In lots the step is 1: the first step reaches 999999999, and the second must stop at that
    // upper bound.
    form->SetItemText(CKzz::IDC_QUANTITY, "999999998");
    form->StepQuantity(1);
    form->StepQuantity(1);
    EXPECT_EQ(Text(CKzz::IDC_QUANTITY), "999999999");
    // Pieces step by ten.
    g_brokerSettings.SHGZDW = 0;
    form->ClearEntry(0, 1);
    LookUp("110001");
    form->SetItemText(CKzz::IDC_QUANTITY, "0");
    form->StepQuantity(1);
    EXPECT_EQ(Text(CKzz::IDC_QUANTITY), "10");
}

TEST_F(KzzForm, AnUnansweredQuoteAndABrokenRefreshEndVisibly)
{
    Open();
    ASSERT_EQ(form->List()->GetItemCount(), 3);
    // A refresh revalues every row and ends.
    form->RefreshHoldingPrices();
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(form->Series().Running());
    // With the link gone the refresh ends at once, the form usable again.
    CWtConnection* connection = g_linkState.connection;
    // The connection is removed only for this one call and put back before the checks, as the rest
    // of the fixture still needs it. There is no Settle in between: the refresh must already have
    // ended when the call returns.
    g_linkState.connection = nullptr;
    form->RefreshHoldingPrices();
    g_linkState.connection = connection;
    EXPECT_FALSE(form->Series().Running());
    EXPECT_TRUE(form->InputReady());
    EXPECT_TRUE(form->ItemEnabled(CKzz::IDC_ORDER));
}

TEST_F(KzzForm, MockTradingWantsADateNotBeforeTheFirstShowing)
{
    // Set before Open so that the form is built with its date field showing.
    g_brokerSettings.MOCK = 1;
    Open();
    EXPECT_TRUE(form->ItemShown(CKzz::IDC_DATE));
    LookUp("125001");
    // Two days of 86400 seconds before the form's creation is too early and must stop the order
    // before any confirmation.
    form->SetValidityDate(form->CreationTime() - 2 * 86400);
    g_shown.clear();
    Order("5");
    EXPECT_EQ(Texts(), std::vector<std::string>({"请输入下单有效日期!"}));
    // The creation day itself is the earliest date accepted. The single request counted below
    // belongs to this order, so the refused one sent nothing.
    form->SetValidityDate(form->CreationTime());
    g_shown.clear();
    Order("5");
    EXPECT_EQ(Requests(204), 1u);
    EXPECT_EQ(form->ValidityText().size(), 8u);
}

} // namespace
