// The ETF and fund order view against the test gateway: its seven layouts,
// the ETF and code lookups, the Shanghai holdings list and its picks, the
// checks and questions, the order requests of each function as the gateway
// receives them, and the dividend mode of a listed fund.
#include <QComboBox>
#include <QImage>

#include "tests/trading/formkit/FormDialogsFake.h"
#include "tests/trading/shell/PaneSiteFake.h"
#include "tests/trading/orders/SellFormFixture.h"
#include "trading/orders/Etf.h"
#include "trading/shell/dispatch/FunctionDispatcher.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/trees/PaneSwitch.h"

#include <QSplitter>

namespace {

using namespace selltest;

// One row of the cash limit table. The first four fields are the arguments of CEtf::CashLimit in
// its own order, and limit is the number of units it must return. The fee taken off the funds is
// rate times funds, but at least minimum.
struct CashCase {
    float funds, rate, minimum, price;
    long limit;
};

TEST(EtfCashLimit, FundsLessTheFeeOverThePriceInHundreds)
{
    const CashCase cases[] = {
        // rate x funds 30 beats the minimum 5: (10000 - 30) / 2.5 = 3988 -> 3900
        {10000, 0.003f, 5, 2.5f, 3900},
        // the minimum 50 beats rate x funds 3: (1000 - 50) / 0.9 = 1055.5 -> 1000
        {1000, 0.003f, 50, 0.9f, 1000},
        // funds below the fee: nothing
        {40, 0.003f, 50, 1.0f, 0},
        // below one hundred units: nothing
        {100, 0.0f, 0, 2.0f, 0},
        // no price: nothing
        {10000, 0.003f, 5, 0.0f, 0},
    };
    // The message prints funds and price, because two unequal limits alone would not tell which
    // row failed.
    for (const CashCase& c : cases)
        EXPECT_EQ(CEtf::CashLimit(c.funds, c.rate, c.minimum, c.price), c.limit) << c.funds << " " << c.price;
}

// Fixture for the view tests. SetUp teaches the gateway its account and answers, LogIn opens the
// session and Open builds the view for one function id. The tests then read the view's items, the
// dialog texts kept in g_shown and the requests the gateway recorded.
class EtfView : public logintest::Login {
protected:
    void SetUp() override
    {
        logintest::Login::SetUp();
        ResetOrderFormState(folder.winPath());
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        a.money = 100000;
        // Three of the four codes count as Shanghai; 000001 does not, so the holdings list of 3054
        // shows three lines. 600036 sits under another shareholder than 600000 and 501018, which
        // lets a pick prove that the shareholder selection follows the holding.
        a.holdings = {
            H("600000", "浦发银行", 1000, 9.5, 800, "A000000001"),
            H("000001", "平安银行", 500, 12.0, 300),
            H("600036", "招商银行", 300, 30.0, 300, "A000000003"),
            H("501018", "南方原油", 2000, 1.1, 1500, "A000000001"),
        };
        gateway.AddAccount(a);
        gateway.SetRunningContracts(true);
        // The first list names the fields of the answer, the second those of the request. The rows
        // below give the answer's values by field id, and their last argument is the number of
        // rows sent per part.
        gateway.AddQueryFunction(3002, {301, 602, 145, 201}, {603, 601});
        gateway.SetFunctionRows(3002, {{{301, "25000.5"}, {602, "上证50ETF"}, {145, "2.5"}, {201, "1000"}}}, 10);
        gateway.AddQueryFunction(3000, {146}, {603, 604});
        gateway.SetFunctionRows(3000, {{{146, "E0001"}}}, 10);
        gateway.AddQueryFunction(1164, {146}, {130, 144, 145, 191});
        gateway.SetFunctionRows(1164, {{{146, "Y0001"}}}, 10);
        gateway.AddQueryFunction(1162, {146}, {145, 191, 192});
        gateway.SetFunctionRows(1162, {{{146, "R0001"}}}, 10);
        gateway.AddQueryFunction(1160, {140, 141, 123, 192}, {});
        // These two rows fill the list of 3076. Field 192 is the quantity here and again in the
        // release request 1162.
        gateway.SetFunctionRows(1160, {{{140, "600000"}, {141, "浦发银行"}, {123, "A000000001"}, {192, "300"}},
                                       {{140, "600036"}, {141, "招商银行"}, {123, "A000000003"}, {192, "200"}}},
                                10);
        // 444 is the value and 445 the text of a dividend mode. The chosen 444 goes back as field
        // 408 of request 2142, so picking the second mode must send 2.
        gateway.AddQueryFunction(2140, {444, 445}, {402});
        gateway.SetFunctionRows(2140, {{{444, "1"}, {445, "红利再投资"}}, {{444, "2"}, {445, "现金分红"}}}, 10);
        gateway.AddQueryFunction(2142, {146}, {402, 408});
        gateway.SetFunctionRows(2142, {{{146, "D0001"}}}, 10);
    }
    // The view is destroyed before the base fixture is torn down. The dialog choice and the reply
    // parts live outside the view, so they are reset by hand to keep one test from reaching into
    // the next.
    void TearDown() override
    {
        view.reset();
        formtest::Dialogs().choice = nullptr;
        FreeReplyPartList();
        logintest::Login::TearDown();
    }
    // Logs in by the given script and leaves a clean start for the view. Clearing g_shown last
    // means that g_shown[0] is the first box of the test itself. A failed ASSERT leaves this
    // helper, not the calling test.
    void LogIn(const gw::LoginScript& script = {})
    {
        ASSERT_TRUE(Run(script));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        // The login is over, so its dialog must no longer be known to the link state, and the
        // request slot has to be free before the view sends its first query.
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        g_shown.clear();
    }
    // Makes the view of a function as the dispatcher makes it.
    void Open(int id)
    {
        view = std::make_unique<CEtf>();
        view->resize(800, 600);
        // The function id and the slot are set before OnInitialUpdate, so that the start already
        // works for the right function. The id may change on the way in: with broker setting GTUID
        // 5, 3076 becomes 3075 in release mode.
        view->SetSetting(dispatch::FormSetting::FunctionId, id);
        view->SetSetting(dispatch::FormSetting::Slot, dispatch::GetEtfFormSlot(id));
        if (id == 3054 || id == 3068 || id == 3076)
            view->SetSetting(dispatch::FormSetting::SellSide, 1);
        view->OnInitialUpdate();
        view->FillHolderCombo();
        // The two fund ids ask for the holdings explicitly here; 3054 and 3076 get their lists
        // through ActivateForm further down. No dispatcher runs in this helper, so both steps are
        // done by hand.
        if (id == 3067 || id == 3068)
            view->QueryHoldings();
        view->show();
        if (id == 3054 || id == 3076)
            view->ActivateForm();
        ASSERT_TRUE(Settle());
    }
    // Pumps the event loop a few times first, so that a request only posted so far gets started;
    // otherwise the link could look idle too early. Then it waits until nothing is sent or
    // received and the view takes input. It returns false when ms run out.
    bool Settle(int ms = 20000)
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return logintest::SpinUntil(
            [&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && view->InputReady(); }, ms);
    }
    void Type(int id, const std::string& text) { view->SetItemText(id, text); }
    std::string Text(int id) const { return view->ItemText(id); }
    // Returns the fields of the latest request of a function, or an empty map when there was none.
    // Reading it with [] turns a missing field into an empty string, while at() throws, so the
    // choice between them decides whether absence is accepted.
    std::map<int, std::string> Last(int function)
    {
        const auto all = gateway.FunctionRequests(function);
        return all.empty() ? std::map<int, std::string>() : all.back();
    }
    size_t Requests(int function) { return gateway.FunctionRequests(function).size(); }
    // Runs one whole order: types the quantity, submits, lets the dialog fake answer the boxes and
    // waits for the gateway. Tests that must leave the quantity alone call OnSubmit directly.
    void Submit(const std::string& quantity)
    {
        Type(CEtf::IDC_QUANTITY, quantity);
        view->OnSubmit();
        ASSERT_TRUE(Settle());
    }
    // Lists the box texts in the order they were shown, so back() is the latest one. It needs at
    // least one box on record.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        for (const ShownBox& b : g_shown)
            t.push_back(b.text);
        return t;
    }
    // Paints the view on a white ground and writes the picture to the gallery path. Nothing is
    // compared, so a picture cannot fail a test.
    void Save(const char* name)
    {
        QImage image(view->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        view->render(&image);
        image.save(QString::fromStdString(GalleryPath(name).string()));
    }
    std::unique_ptr<CEtf> view;
};

TEST_F(EtfView, EachModeHasItsLayout)
{
    LogIn();
    struct Layout {
        int id;
        const char* png;
        bool part, list, dividend, quantity;
    };
    // The four flags stand for the component edit, the list, the dividend box and the quantity.
    // The quantity is hidden in 3077 alone, where a mode is set instead of an amount ordered, and
    // the price must be hidden in every row.
    const Layout layouts[] = {
        {3048, "etf-3048.png", false, false, false, true}, {3049, "etf-3049.png", false, false, false, true},
        {3054, "etf-3054.png", true, true, false, true},   {3050, "etf-3050.png", false, false, false, true},
        {3067, "etf-3067.png", false, false, false, true}, {3068, "etf-3068.png", false, true, false, true},
        {3075, "etf-3075.png", true, false, false, true},  {3076, "etf-3076.png", false, true, false, true},
        {3077, "etf-3077.png", false, false, true, false},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.id);
        Open(l.id);
        EXPECT_EQ(view->ItemShown(CEtf::IDC_PART), l.part);
        EXPECT_EQ(view->ItemShown(CEtf::IDC_LIST), l.list);
        EXPECT_EQ(view->ItemShown(CEtf::IDC_DIVIDEND), l.dividend);
        EXPECT_EQ(view->ItemShown(CEtf::IDC_QUANTITY), l.quantity);
        EXPECT_FALSE(view->ItemShown(CEtf::IDC_PRICE));
        Save(l.png);
        // Destroys the view before the next Open builds another, so that two views never listen to
        // the same link state.
        view.reset();
    }
    // The acceptance view: the bidder code sits where the limit was.
    Open(3075);
    EXPECT_EQ(Text(CEtf::IDC_LIMIT_LABEL), "收购人代码:");
    EXPECT_EQ(view->item(CEtf::IDC_PART)->geometry(), view->item(CEtf::IDC_LIMIT)->geometry());
    view.reset();
    Open(3067);
    EXPECT_EQ(Text(CEtf::IDC_QUANTITY_LABEL), "申购金额:");
    EXPECT_EQ(Text(CEtf::IDC_QUANTITY_UNIT), "元");
}

TEST_F(EtfView, TheReleaseRunsInTheAcceptanceViewForBrokerFive)
{
    // The broker number is set before the view is opened, because the switch from 3076 to 3075
    // happens when the function id is set.
    g_brokerSettings.GTUID = 5;
    LogIn();
    Open(3076);
    EXPECT_EQ(view->FunctionId(), 3075);
    EXPECT_TRUE(view->ReleaseMode());
    EXPECT_FALSE(view->ListShown());
    EXPECT_STREQ(view->Title(), "要 约 解 除");
    EXPECT_EQ(Text(CEtf::IDC_LIMIT_LABEL), "要约代码:");
    EXPECT_FALSE(view->ItemShown(CEtf::IDC_AVAILABLE));
    EXPECT_TRUE(view->ItemShown(CEtf::IDC_PART));
    // Request 1160 feeds the list of accepted offers. Release mode has no list, so the request
    // must not go out.
    EXPECT_EQ(Requests(1160), 0u);
    EXPECT_EQ(formkit::Shell().listFillBlocked, 0); // the start asked nothing, so nothing blocks the lists
    Save("etf-3076-release.png");
    // Every opening: the release again.
    view->SetSetting(dispatch::FormSetting::FunctionId, 3076);
    EXPECT_EQ(view->FunctionId(), 3075);
    EXPECT_TRUE(view->ReleaseMode());
    // The offer code is demanded, then carried by the release.
    Type(CEtf::IDC_CODE, "600000");
    // With the offer code empty the submit stops at the check. That is why the next submit, with
    // 706001 typed, is still the first 1162 request.
    Submit("100");
    EXPECT_EQ(Texts().back(), "请输入要约代码!");
    Type(CEtf::IDC_PART, "706001");
    Submit("100");
    ASSERT_EQ(Requests(1162), 1u);
    EXPECT_EQ(Last(1162)[191], "706001");
    EXPECT_EQ(Last(1162)[192], "100");
}

TEST_F(EtfView, TheEtfLookupFillsFundsNameAndLimit)
{
    LogIn();
    Open(3048);
    Type(CEtf::IDC_CODE, "510050");
    view->LookUpEtfCode();
    ASSERT_TRUE(Settle());
    // The answer's 25000.5 is shown with two decimals, while field 201 goes to the limit unchanged
    // as 1000. In the request 601 carries the code and 603 the mode, 0 for 3048.
    EXPECT_EQ(Text(CEtf::IDC_AVAILABLE), "25000.50");
    EXPECT_EQ(Text(CEtf::IDC_NAME), "上证50ETF");
    EXPECT_EQ(view->NameReceived(), "上证50ETF");
    EXPECT_EQ(Text(CEtf::IDC_LIMIT), "1000");
    EXPECT_EQ(Last(3002)[601], "510050");
    EXPECT_EQ(Last(3002)[603], "0");
    // The same code again asks nothing.
    view->LookUpEtfCode();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Requests(3002), 1u);
    view.reset();

    // Cash subscription: the cash price and the limit computed from it.
    Open(3050);
    Type(CEtf::IDC_CODE, "510050");
    view->LookUpEtfCode();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(view->CashPrice(), "2.500");
    float minimum = 0;
    const float rate = GetDefaultFeeRate(&minimum, "510050", 1);
    // The expected limit is computed with the rate and minimum the program itself gives for this
    // code, so the test does not depend on a fixed fee. Funds and price are the 25000.5 and 2.5 of
    // the gateway row.
    const long limit = CEtf::CashLimit(25000.5f, rate, minimum, 2.5f);
    EXPECT_EQ(Text(CEtf::IDC_LIMIT), limit > 0 ? std::to_string(limit) : std::string());
    // Without this check the comparison above could pass with an empty field and a limit of 0.
    EXPECT_GT(limit, 0);
}

TEST_F(EtfView, ACashPriceOfZeroLeavesTheLimitEmpty)
{
    // With price 0 CashLimit returns 0, and a limit of 0 is shown as an empty field and not as the
    // digit 0. The 1000 in field 201 must not appear in its place.
    gateway.SetFunctionRows(3002, {{{301, "25000"}, {602, "ETF"}, {145, "0"}, {201, "1000"}}}, 10);
    LogIn();
    Open(3050);
    Type(CEtf::IDC_CODE, "510050");
    view->LookUpEtfCode();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Text(CEtf::IDC_LIMIT), "");
}

TEST_F(EtfView, TheStockSubscriptionListsOnlyShanghaiHoldingsAndAPickFillsTheComponent)
{
    gw::LoginScript script;
    // Four shareholders are needed so that A000000003, which holds 600036, exists in the session
    // and can be selected by the pick.
    script.shareholders = 4;
    LogIn(script);
    Open(3054);
    CWtReportCtrl* list = view->List();
    ASSERT_EQ(list->GetItemCount(), 3);
    const int codeColumn = view->Holdings().ColumnOfField(140);
    ASSERT_GE(codeColumn, 0);
    // The list shows the holdings' columns, titled as the dictionary names
    // their fields.
    ASSERT_EQ(list->GetColumnCount(), int(view->Holdings().Columns().size()));
    for (int column = 0; column < list->GetColumnCount(); ++column) {
        const _FIELDINFO* info = g_wtDict.GetFieldInfo(view->Holdings().Columns()[size_t(column)].fieldId);
        ASSERT_TRUE(info);
        // The dictionary title may fill its whole array without a closing zero. The buffer is one
        // byte longer and cleared, so the copied text ends in any case.
        char title[sizeof(info->title) + 1] = {};
        std::memcpy(title, info->title, sizeof(info->title));
        std::string shown;
        ASSERT_TRUE(list->GetHeader()->GetItemText(column, &shown));
        EXPECT_EQ(shown, ConvertToBig5Text(title)) << column;
    }
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(GetMarketTypeOfCode(list->GetCellText(row, codeColumn).c_str()), 1);
    // The row is searched by code, because the order of the holdings in the list is not part of
    // what is tested.
    int pick = -1;
    for (int row = 0; row < 3; ++row)
        if (list->GetCellText(row, codeColumn) == "600036")
            pick = row;
    ASSERT_GE(pick, 0);
    list->SelectRow(pick);
    view->OnListPick(false);
    EXPECT_EQ(Text(CEtf::IDC_PART), "600036");
    EXPECT_EQ(Text(CEtf::IDC_PART_NAME), "招商银行");
    EXPECT_EQ(Text(CEtf::IDC_LIMIT), "300");
    // The holding's shareholder became the selected one.
    EXPECT_EQ(view->HolderBox()->currentData().toInt(), 3);
    Save("etf-3054-list.png");
}

TEST_F(EtfView, TheEtfOrderCarriesModeQuantityCodeAndComponent)
{
    LogIn();
    Open(3054);
    Type(CEtf::IDC_CODE, "510050");
    Type(CEtf::IDC_PART, "600000");
    // The leading zero shows that the quantity travels as text: 0300 must not become 300. Field
    // 603 carries the mode of 3054, which is 2.
    Submit("0300");
    ASSERT_EQ(Requests(3000), 1u);
    const auto f = Last(3000);
    EXPECT_EQ(f.at(603), "2");
    EXPECT_EQ(f.at(604), "0300"); // as typed
    EXPECT_EQ(f.at(601), "510050");
    EXPECT_EQ(f.at(140), "600000");
    EXPECT_EQ(Texts().back(), "以股东代码 A000000001进行交易,证券系统返回的合同号:E0001");
}

TEST_F(EtfView, TheFundSubscriptionIsAnAmountAtPriceOne)
{
    LogIn();
    Open(3067);
    Type(CEtf::IDC_CODE, "501018");
    Submit("5000");
    ASSERT_EQ(Requests(202), 1u);
    const auto f = Last(202);
    EXPECT_EQ(f.at(130), "79");
    // The price is compared as a number, since its text could be 1, 1.0 or 1.000. At price 1 the
    // quantity 5000 equals an amount of 5000, which is what the question shows.
    EXPECT_EQ(std::atof(f.at(145).c_str()), 1.0);
    EXPECT_EQ(f.at(144), "5000");
    EXPECT_NE(g_shown[0].text.find("申购金额: 5000 元"), std::string::npos);
}

TEST_F(EtfView, TheAcceptanceSendsTheOfferCodeOnlyWhenGiven)
{
    LogIn();
    Open(3075);
    Type(CEtf::IDC_CODE, "600000");
    Submit("100");
    ASSERT_EQ(Requests(1164), 1u);
    // An absent field and an empty one both count as no offer code. The second order below types
    // 706001 and must carry it.
    EXPECT_EQ(Last(1164).count(191) ? Last(1164).at(191) : std::string(), "");
    EXPECT_EQ(Last(1164).at(144), "100");
    Type(CEtf::IDC_CODE, "600000");
    Type(CEtf::IDC_PART, "706001");
    Submit("200");
    ASSERT_EQ(Requests(1164), 2u);
    EXPECT_EQ(Last(1164).at(191), "706001");
}

TEST_F(EtfView, TheReleaseOfAnAcceptedOfferAsksToRefresh)
{
    LogIn();
    Open(3076);
    ASSERT_EQ(view->List()->GetItemCount(), 2);
    Type(CEtf::IDC_CODE, "600000");
    // The first answer confirms the release and the second declines the refresh offered after
    // success. The single 1160 request counted at the end is therefore the one made by Open.
    g_answers = {IDOK, IDCANCEL};
    Submit("300");
    ASSERT_EQ(Requests(1162), 1u);
    EXPECT_EQ(Last(1162).at(192), "300");
    EXPECT_EQ(Last(1162).at(191), "");
    EXPECT_EQ(Texts().back(), "以股东代码 " + formkit::EntryCodeText(g_wtSession.shareholders[view->HolderBox()->currentData().toInt()]) +
                                  "进行要约解除600000  数量300 成功!\r\n\r\n是否需要刷新?(点\"确定\"刷新,点\"取消\"不刷新)");
    EXPECT_EQ(Requests(1160), 1u); // Cancel: no refresh
}

TEST_F(EtfView, ALimitBelowTheQuantityAddsTheWarning)
{
    LogIn();
    Open(3048);
    Type(CEtf::IDC_CODE, "510050");
    view->LookUpEtfCode();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Text(CEtf::IDC_LIMIT), "1000");
    const std::string warning = "\r\n\r\n\r\n申购份额大于申购上限,交易可能不会成功!";
    struct Case {
        const char* quantity;
        // The warning needs a quantity above the limit of 1000: 1500 gets it, exactly 1000 does
        // not. Both questions are answered with cancel, so no order may leave.
        bool warned;
    } cases[] = {{"1500", true}, {"1000", false}};
    for (const Case& c : cases) {
        g_shown.clear();
        g_answers = {IDCANCEL};
        Submit(c.quantity);
        ASSERT_FALSE(g_shown.empty());
        const std::string& q = g_shown[0].text;
        // Compares the end of the question with the warning. The length is tested first, because
        // the subtraction is unsigned and would wrap for a shorter text.
        EXPECT_EQ(q.size() >= warning.size() && q.compare(q.size() - warning.size(), warning.size(), warning) == 0,
                  c.warned)
            << c.quantity;
        EXPECT_FALSE(view->OrderBusy());
    }
    EXPECT_EQ(Requests(3000), 0u);
}

TEST_F(EtfView, TheChecksStopTheSubmitInOrder)
{
    gw::LoginScript script;
    script.shareholders = 1; // no Shanghai A shareholder
    LogIn(script);
    Open(3048);
    EXPECT_EQ(view->HolderBox()->count(), 0);
    // The combo is empty here, so the missing shareholder is reported first, although the code is
    // missing too.
    Submit("100");
    EXPECT_EQ(Texts().back(), "请选择股东代码!");
    view.reset();
    ReleaseRequestSlot();
    Open(3067); // every market
    ASSERT_GT(view->HolderBox()->count(), 0);
    Submit("100");
    EXPECT_EQ(Texts().back(), "请输入基金代码!");
    Type(CEtf::IDC_CODE, "50101"); // five characters: no lookup, still checked
    // A quantity of 0 is refused like an empty one. With 100 the same code passes and gives the
    // one 202 request counted below.
    Submit("0");
    EXPECT_EQ(Texts().back(), "请输入申购份额!");
    Submit("100");
    EXPECT_EQ(Requests(1124), 0u);
    EXPECT_EQ(Requests(202), 1u);
    EXPECT_EQ(Last(202).at(140), "50101");
}

TEST_F(EtfView, TwoQuickSubmitsSendOneOrder)
{
    LogIn();
    Open(3048);
    Type(CEtf::IDC_CODE, "510050");
    // The hook runs while the confirmation box is open, so the second submit arrives in the middle
    // of the first. The busy order must swallow it, leaving one request.
    g_onConfirm = [this] { view->OnSubmit(); };
    Submit("100");
    EXPECT_EQ(Requests(3000), 1u);
}

TEST_F(EtfView, AFundWithoutDividendModesStopsAtTheModeCheck)
{
    // Replaces the two modes of SetUp by no rows at all, so the box stays without a choice and the
    // later submit has nothing to send.
    gateway.SetFunctionRows(2140, {}, 10);
    LogIn();
    Open(3077);
    Type(CEtf::IDC_CODE, "501018");
    view->QueryDividendModes();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Texts().back(), "没有可用的分红方式");
    view->OnSubmit();
    EXPECT_EQ(Texts().back(), "请选择分红方式!");
    EXPECT_EQ(Requests(2142), 0u);
}

TEST_F(EtfView, TheDividendModeIsChosenAndSet)
{
    LogIn();
    Open(3077);
    Type(CEtf::IDC_CODE, "501018");
    view->QueryDividendModes();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(view->DividendBox()->count(), 2);
    EXPECT_TRUE(view->DividendBox()->isEnabled());
    EXPECT_EQ(Last(2140).at(402), "501018");
    view->DividendBox()->setCurrentIndex(1);
    view->OnSubmit();
    ASSERT_TRUE(Settle());
    // The last box is the gateway's answer, so the question is the one before it. The second mode
    // was chosen, hence its text here and its value 2 in field 408.
    EXPECT_EQ(g_shown[g_shown.size() - 2].text, "你确定要把 501018  的分红方式改为 现金分红 吗?");
    ASSERT_EQ(Requests(2142), 1u);
    EXPECT_EQ(Last(2142).at(402), "501018");
    EXPECT_EQ(Last(2142).at(408), "2");
    EXPECT_EQ(Texts().back(), "开放式基金分红设置,证券系统返回的合同号:D0001");
    EXPECT_EQ(Text(CEtf::IDC_CODE), "");
}

TEST_F(EtfView, RefusalsAndBrokenAnswersAreShownAndLeaveTheViewUsable)
{
    LogIn();
    Open(3048);
    struct Case {
        gw::FunctionFault fault;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Refusal("额度不足"), "以股东代码 A000000001进行交易,证券系统返回的原因:\r\n额度不足"},
        {Garbage(), "创建字典数据错误,建议立刻查询当日委托!"},
        {EmptyAnswer(), "交易请求提交不成功!"},
    };
    // The code is typed again for every fault. After each one the order must no longer be busy and
    // the submit button must work, or the following case could not be sent.
    for (const Case& c : cases) {
        gateway.SetFunctionFault(3000, c.fault);
        Type(CEtf::IDC_CODE, "510050");
        Submit("100");
        EXPECT_EQ(Texts().back(), c.text);
        EXPECT_FALSE(view->OrderBusy());
        EXPECT_TRUE(view->ItemEnabled(CEtf::IDC_SUBMIT));
    }
}

TEST_F(EtfView, TheDividendModeSendsAYAccountAsTypedInBranchMode)
{
    LogIn();
    // The account is changed in the session after the login. The dividend request must carry Y1001
    // whole, while the ETF order under the same switch sends 1001.
    g_wtSession.customerAccount = "Y1001";
    g_wtSession.stripAccountMarker = 1;
    Open(3077);
    Type(CEtf::IDC_CODE, "501018");
    view->QueryDividendModes();
    ASSERT_TRUE(Settle());
    view->OnSubmit();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Requests(2142), 1u);
    EXPECT_EQ(Last(2142).at(120), "Y1001");
    // An ETF order follows the rule and drops the letter.
    view.reset();
    Open(3048);
    Type(CEtf::IDC_CODE, "510050");
    Submit("100");
    ASSERT_EQ(Requests(3000), 1u);
    EXPECT_EQ(Last(3000).at(120), "1001");
}

TEST(EtfDispatch, TheEtfClassMakesTheView)
{
    RegisterEtfForm();
    std::unique_ptr<dispatch::CFunctionForm> made(dispatch::MakeForm(dispatch::FormClass::Etf, 0, 0));
    auto* view = dynamic_cast<CEtf*>(made.get());
    ASSERT_NE(view, nullptr);
    view->SetSetting(dispatch::FormSetting::FunctionId, 3068);
    // The slot decides the mode: the slot of 3068 gives mode 1, while the form tag stays the
    // function id itself.
    view->SetSetting(dispatch::FormSetting::Slot, dispatch::GetEtfFormSlot(3068));
    EXPECT_EQ(view->FormTag(), 3068);
    EXPECT_EQ(view->Mode(), 1);
}

TEST_F(EtfView, PagesStopAtAnEmptyPageAndAPickOfNoLineDoesNothing)
{
    gateway.SetHoldingsPageSize(2);
    gw::FunctionFault f;
    // With two holdings per page and the second page empty, the fetch has to stop there instead of
    // asking for the rest for ever. One Shanghai line of the first page remains.
    f.emptyPageAt = 2;
    gateway.SetFunctionFault(1114, f);
    LogIn();
    Open(3054);
    // The first page only: 600000 (Shanghai) and 000001 (Shenzhen, not listed).
    CWtReportCtrl* list = view->List();
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_TRUE(view->InputReady());
    list->SetRowValue(0, MakePartAndLine(7, 40));
    list->SelectRow(0);
    view->OnListPick(false);
    view->OnListPick(true);
    EXPECT_EQ(Text(CEtf::IDC_PART), "");
    EXPECT_EQ(Text(CEtf::IDC_LIMIT), "");
}

TEST_F(EtfView, AnAnswerOfAnotherSubTagChangesNothing)
{
    gw::FunctionFault f;
    f.otherSubTag = 825; // the pre-order dialog's
    gateway.SetFunctionFault(3002, f);
    LogIn();
    Open(3048);
    Type(CEtf::IDC_CODE, "510050");
    view->LookUpEtfCode();
    // Waits for the request slot alone and not through Settle, which would also demand that the
    // view is ready for input. The rounds after it give the foreign answer time to be delivered
    // before the fields are checked.
    EXPECT_TRUE(logintest::SpinUntil([&] { return Requests(3002) == 1 && !g_linkState.requestBusy; }, 20000));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(Text(CEtf::IDC_AVAILABLE), "");
    EXPECT_EQ(Text(CEtf::IDC_LIMIT), "");
    EXPECT_FALSE(g_linkState.receiveBusy);
}

TEST_F(EtfView, AReleaseLimitThatIsNoNumberStopsAtTheQuantityCheck)
{
    gateway.SetFunctionRows(1160, {{{140, "600000"}, {141, "浦发银行"}, {123, "A000000001"}, {192, "abc"}}}, 10);
    LogIn();
    Open(3076);
    ASSERT_EQ(view->List()->GetItemCount(), 1);
    view->List()->SelectRow(0);
    view->OnListPick(true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Text(CEtf::IDC_CODE), "600000");
    // Calls OnSubmit directly, because Submit would type a quantity over what the pick left. The
    // row's abc is no number, so the quantity check must stop the release.
    view->OnSubmit();
    EXPECT_EQ(Texts().back(), "请输入解除数量!");
    EXPECT_EQ(Requests(1162), 0u);
}

TEST_F(EtfView, TheDispatcherKeepsOneViewPerModeAndStartsTheListViews)
{
    RegisterEtfForm();
    auto* splitter = new QSplitter;
    splitter->resize(800, 600);
    splitter->show();
    // Stands in for the window's pane: hides the previous view and adds the new one just once,
    // since a form that is opened again is already a child of the splitter.
    shelltest::SetPaneSite({[splitter](QWidget* old, QWidget* shown, bool) {
                            if (old && old != shown)
                                old->hide();
                            if (shown) {
                                if (shown->parentWidget() != splitter)
                                    splitter->addWidget(shown);
                                shown->show();
                            }
                        },
                        nullptr, [splitter] { return static_cast<QWidget*>(splitter); }, nullptr, nullptr});
    trees::SetCurrentPaneView(false, nullptr);
    dispatch::ClearFormTables();
    LogIn();
    struct Case {
        int id, mode;
        // A false list flag means that the list is not checked, not that it is hidden; 3068 has
        // one in the layout test. The refreshable flag is true for 3054 alone.
        bool list, refreshable;
    } cases[] = {{3048, 0, false, false}, {3067, 0, false, false}, {3049, 1, false, false},
                 {3068, 1, false, false}, {3054, 2, true, true},   {3050, 3, false, false},
                 {3075, 4, false, false}, {3076, 5, true, false},  {3077, 6, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        dispatch::OpenFunctionForm(c.id, "T", nullptr);
        // Runs at least three rounds, so that work posted by the opening can start, then goes on
        // while the link is busy, up to twenty rounds.
        for (int i = 0; i < 20 && (g_linkState.requestBusy || g_linkState.receiveBusy || i < 3); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        auto* etf = dynamic_cast<CEtf*>(dispatch::FormOf(c.id));
        ASSERT_NE(etf, nullptr);
        EXPECT_EQ(etf->Mode(), c.mode);
        EXPECT_EQ(etf->FunctionId(), c.id);
        EXPECT_EQ(wtshell::CurrentFormKind() >= 1, c.refreshable);
        if (c.list) {
            EXPECT_TRUE(etf->ListShown());
        }
    }
    // Ids of one mode share the view.
    EXPECT_EQ(dispatch::FormOf(3048), dispatch::FormOf(3067));
    EXPECT_NE(dispatch::FormOf(3048), dispatch::FormOf(3049));
    // The forms are destroyed while the splitter still exists, then the splitter goes, and last
    // the pane site, whose functions hold a pointer to it.
    dispatch::DestroyFormInstances();
    delete splitter;
    shelltest::SetPaneSite({});
    trees::SetCurrentPaneView(false, nullptr);
}

} // namespace
