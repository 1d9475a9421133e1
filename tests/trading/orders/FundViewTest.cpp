// The open-end fund view against the test gateway: the layout of every
// mode, the look-up, the checks and confirmations, the requests each mode
// sends (field transcripts), the answers and their faults, the paged fund
// lists with their status filters, the share list, the account forms and
// the keys and spins of the entry.
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>

#include <QSplitter>

#include <cstring>

#include "tests/trading/formkit/FormDialogsFake.h"
#include "tests/trading/shell/PaneSiteFake.h"
#include "tests/trading/orders/SellFormFixture.h"
#include "trading/orders/JJBUY.h"
#include "trading/link/FundCaches.h"
#include "trading/link/login/WtLogin.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/dispatch/FunctionDispatcher.h"
#include "trading/shell/trees/PaneSwitch.h"

namespace {

using namespace selltest;
using FundFields = std::map<int, std::string>;

// Builds one row of a fund list: 402 code, 403 name, 406 a fixed value and 425 the status. The
// status is what the list filters look at.
FundFields FundRow(const std::string& code, const std::string& name, const std::string& status)
{
    return {{402, code}, {403, name}, {406, "1.0230"}, {425, status}};
}

// Fixture for the fund view. Open logs in and makes one form; a test that goes through several
// modes calls Login once and Make per mode. The form is driven by its own methods or by key
// events, and the results are read from its items, from g_shown and from the gateway's record.
class FundView : public logintest::Login {
protected:
    void SetUp() override
    {
        logintest::Login::SetUp();
        ResetOrderFormState(folder.winPath());
        // These values and lists are kept outside the form, so each test first puts them back to
        // empty. A customer number left in answerField121, for example, would turn up in the
        // account requests.
        g_loginFacts = LoginFacts {};
        g_wtSession.answerField121.clear();
        FreeFundLists();
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        a.money = 100000;
        a.holdings = {H("600000", "浦发银行", 1000, 9.5)};
        gateway.AddAccount(a);
        // The look-up answer carries 418 to 443 besides the funds, name and value. InfoRow fills
        // the same range, so the two loops must keep the same bounds.
        std::vector<int> info = {301, 403, 406};
        for (int id = 418; id <= 443; ++id)
            info.push_back(id);
        gateway.AddQueryFunction(2110, info, {402, 123, 125, 1101});
        gateway.SetFunctionRows(2110, {InfoRow()}, 10);
        // The trade request shared by six modes: 400 is the kind, 402 the code, 405 the amount,
        // 404 the shares, 409 the date and 1101 the bank code. The mode decides which of them are
        // filled.
        gateway.AddQueryFunction(2100, {146}, {400, 402, 123, 125, 405, 404, 409, 1101});
        gateway.SetFunctionRows(2100, {{{146, "J0001"}}}, 10);
        gateway.AddQueryFunction(2130, {146}, {400, 402, 123, 125, 405, 409, 449, 1101});
        gateway.SetFunctionRows(2130, {{{146, "D0001"}}}, 10);
        gateway.AddQueryFunction(2114, {146}, {402, 426, 408, 123, 125, 1101});
        gateway.SetFunctionRows(2114, {{{146, "F0001"}}}, 10);
        // The dividend and conversion answers come on the trade answer's structure.
        gateway.SetReplyStructure(2114, 2101);
        gateway.SetReplyStructure(2104, 2101);
        // Field 407, the target fund of a conversion, is added to the dictionary before the
        // function that uses it is registered.
        gateway.Dictionary().AddField(407, 1, "target", 20);
        gateway.AddQueryFunction(2104, {146}, {402, 407, 405, 123, 125, 1101});
        gateway.SetFunctionRows(2104, {{{146, "Z0001"}}}, 10);
        gateway.AddQueryFunction(2116, {402, 403, 406, 425});
        // The four statuses differ on purpose. The purchase form drops the fund with status 4 and
        // lists three, while the fund combo of the new opening form holds all four.
        gateway.SetFunctionRows(2116, {FundRow("110001", "基金甲", "1"), FundRow("110002", "基金乙", "0"),
                                       FundRow("110003", "基金丙", "4"), FundRow("110004", "基金丁", "7")},
                                10);
        gateway.AddQueryFunction(2134, {402, 403, 406, 425});
        gateway.SetFunctionRows(2134, {FundRow("220001", "定投甲", "0")}, 10);
        gateway.AddQueryFunction(2106, {402, 403, 413});
        // Two rows of the same fund must be added up, 300.5 + 200 = 500.5. The third code begins
        // with the same six digits but is longer, so a comparison by prefix would wrongly add its
        // 999.
        gateway.SetFunctionRows(2106, {{{402, "110001"}, {403, "基金甲"}, {413, "300.5"}},
                                       {{402, "110001"}, {403, "基金甲"}, {413, "200"}},
                                       {{402, "1100012"}, {403, "长码"}, {413, "999"}}},
                                10);
        gateway.AddQueryFunction(2124, {426, 401}, {114});
        gateway.SetFunctionRows(2124, {{{426, "C01"}, {401, "甲基金公司"}}, {{426, "C02"}, {401, "乙基金公司"}}}, 10);
        // Opening (2118) and registration or change (2120) take the same request fields. They
        // differ in the answer: 2118 returns the customer number in 121, 2120 a number in 146.
        const std::vector<int> account = {121, 135, 122, 426, 402, 950, 951, 952, 953, 128, 417};
        gateway.AddQueryFunction(2118, {121}, account);
        gateway.SetFunctionRows(2118, {{{121, "K778899"}}}, 10);
        gateway.AddQueryFunction(2120, {146}, account);
        gateway.SetFunctionRows(2120, {{{146, "R1"}}}, 10);
        gateway.AddQueryFunction(2138, {445}, {402, 123, 125});
        gateway.SetFunctionRows(2138, {{{445, "红利转股"}}}, 10);
    }
    // The form is destroyed first and the lists it may still show are freed after it.
    void TearDown() override
    {
        form.reset();
        formtest::Dialogs().choice = nullptr;
        FreeFundLists();
        logintest::Login::TearDown();
    }
    // Frees the reply parts, both saved fund lists and the company table. A form reuses a saved
    // fund list without asking, so a test that counts list requests has to call this before it
    // makes the form.
    static void FreeFundLists()
    {
        FreeReplyPartList();
        FreeReplyParts(g_fundListParts);
        FreeReplyParts(g_listedFundListParts);
        ClearFundCompanies();
    }
    // Gives every information field its own id as text, v418 for 418 and so on. A wrong field in
    // the information text can then be read off directly.
    static FundFields InfoRow()
    {
        FundFields r = {{301, "5000.00"}, {403, "华夏成长"}, {406, "1.2340"}};
        for (int id = 418; id <= 443; ++id)
            r[id] = "v" + std::to_string(id);
        return r;
    }
    // Logs in and leaves the request slot free and g_shown empty. Tests that change a broker
    // setting between forms call this once and then Make for each form.
    void Login()
    {
        ASSERT_TRUE(Run(gw::LoginScript {}));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        g_shown.clear();
    }
    void Open(int mode)
    {
        Login();
        Make(mode);
    }
    // Builds a form the way the dispatcher does: settings first, then the initial update, the
    // handed-over code and the activation. The new form is constructed before the assignment
    // destroys the previous one, so for a moment both exist.
    void Make(int mode, const dispatch::HandedCode& handed = {})
    {
        form = std::make_unique<JJBUY>();
        form->resize(660, 520);
        form->SetSetting(dispatch::FormSetting::FunctionId, mode);
        // The account forms are told which functions to ask and which account mode they serve:
        // 3033 gets 2118, 2119 and mode 0, 3039 and 3040 get 2120, 2121 and mode 3 or 4. The other
        // forms need none of this.
        if (mode == 3033 || mode == 3039 || mode == 3040) {
            form->SetSetting(dispatch::FormSetting::RequestFunction, mode == 3033 ? 2118 : 2120);
            form->SetSetting(dispatch::FormSetting::SecondRequestFunction, mode == 3033 ? 2119 : 2121);
            form->SetSetting(dispatch::FormSetting::AccountMode, mode == 3033 ? 0 : mode == 3039 ? 3 : 4);
        }
        form->SetSettingText(dispatch::FormSetting::Title, ConvertToBig5Text("基金业务"));
        form->OnInitialUpdate();
        form->show();
        // The code is handed over before the activation, so that the activated form can already
        // look it up.
        if (handed.Any())
            form->HandCode(handed);
        form->ActivateForm();
        ASSERT_TRUE(Settle());
    }
    // Waits until the link is quiet and the form reports itself idle. The pump before lets posted
    // work begin, and the one after lets messages posted by the last answer run, so that the
    // fields checked next are final. Returns false on a timeout.
    bool Settle(int ms = 20000)
    {
        Pump();
        const bool ok = logintest::SpinUntil(
            [&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && form->Idle() && formkit::FormIdle(); },
            ms);
        Pump();
        return ok;
    }
    static void Pump()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Types a code and starts the look-up directly, without the key handling. For the code looked
    // up last no request goes out, so a test that needs a fresh request must use another code.
    void LookUp(const std::string& code)
    {
        form->SetItemText(JJBUY::IDC_CODE, code);
        form->LookUpFund();
        ASSERT_TRUE(Settle());
    }
    // Presses the order button and waits. The confirmation is answered by the dialog fake on the
    // way, so g_shown usually holds the question first and the result second.
    void Order()
    {
        form->OnOrder();
        ASSERT_TRUE(Settle());
    }
    // Sends one key press straight to a control. The text argument is what gets typed; keys such
    // as Return need none.
    void Key(int id, int key, const QString& text = {})
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(form->item(id), &e);
        Pump();
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        for (const ShownBox& b : g_shown)
            t.push_back(b.text);
        return t;
    }
    std::string Text(int id) const { return form->ItemText(id); }
    size_t Requests(int function) { return gateway.FunctionRequests(function).size(); }
    // Returns the latest request's fields. A test reading a field with [] gets an empty string
    // both for an empty field and for one that was not sent.
    FundFields Last(int function)
    {
        const auto all = gateway.FunctionRequests(function);
        return all.empty() ? FundFields() : all.back();
    }
    void Save(const char* name)
    {
        Pump();
        form->grab().toImage().save(QString::fromStdString(GalleryPath(name).string()));
    }
    std::unique_ptr<JJBUY> form;
};

// ---- modes and layout ----

TEST_F(FundView, EveryModeShowsItsRowsAndPaintsItsTitle)
{
    struct Case {
        int mode;
        const char* title;
        std::vector<int> shown, hidden;
    };
    using J = JJBUY;
    // Each row names a few controls that must be visible and a few that must not be; controls in
    // neither list are not checked. The title is compared with its wide spacing.
    const Case cases[] = {
        {3015, "基 金 认 购", {J::IDC_CODE, J::IDC_AMOUNT, J::IDC_FUNDS, J::IDC_LIST}, {J::IDC_DATE, J::IDC_SHARES}},
        {3016, "基 金 申 购", {J::IDC_AMOUNT, J::IDC_AMOUNT_SPIN, J::IDC_INFO}, {J::IDC_DATE, J::IDC_DAY}},
        {3017, "基 金 赎 回", {J::IDC_SHARES, J::IDC_SHARES_SPIN, J::IDC_REDEEMABLE}, {J::IDC_AMOUNT, J::IDC_DATE}},
        {3018, "预 约 申 购", {J::IDC_AMOUNT, J::IDC_DATE}, {J::IDC_SHARES, J::IDC_DAY}},
        {3019, "预 约 赎 回", {J::IDC_SHARES, J::IDC_DATE}, {J::IDC_AMOUNT}},
        {3041, "定 期 定 额 申 购", {J::IDC_AMOUNT, J::IDC_DAY, J::IDC_DAY_SPIN, J::IDC_DATE}, {J::IDC_SHARES}},
        {3078, "预 约 认 购", {J::IDC_AMOUNT, J::IDC_DATE}, {J::IDC_SHARES}},
        {3025, "分 红 方 式 设 置", {J::IDC_DIVIDEND, J::IDC_NAV}, {J::IDC_AMOUNT, J::IDC_FUNDS}},
        {3026, "基 金 转 换", {J::IDC_TARGET, J::IDC_CONVERT_SHARES}, {J::IDC_NAME, J::IDC_AMOUNT}},
        {3033, "资 金 帐 户 开 户", {J::IDC_COMPANY, J::IDC_PASSWORD, J::IDC_CONFIRM, J::IDC_ADDRESS},
         {J::IDC_LIST, J::IDC_INFO, J::IDC_TA, J::IDC_CODE}},
        {3039, "资 金 帐 户 注 册", {J::IDC_PASSWORD, J::IDC_TA}, {J::IDC_CONFIRM, J::IDC_LIST}},
        {3040, "资 金 帐 户 修 改", {J::IDC_PASSWORD, J::IDC_CONFIRM, J::IDC_SEX}, {J::IDC_TA}},
    };
    Login();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Without freeing the saved lists, the later modes would show what an earlier one had
        // fetched instead of asking themselves.
        FreeFundLists();
        Make(c.mode);
        EXPECT_EQ(form->TitleText(), c.title);
        for (int id : c.shown)
            EXPECT_TRUE(form->ItemShown(id)) << id;
        for (int id : c.hidden)
            EXPECT_FALSE(form->ItemShown(id)) << id;
        // The reserved-order radios stay hidden everywhere.
        EXPECT_FALSE(form->ItemShown(JJBUY::IDC_RADIO_DELAY));
        EXPECT_FALSE(form->ItemShown(JJBUY::IDC_RADIO_DATE));
        Save(("fund_" + std::to_string(c.mode) + ".png").c_str());
    }
}

TEST_F(FundView, TheOpeningFormFollowsTheBrokerSwitches)
{
    Login();
    // The switch has to be set before the form is made, since the layout is chosen then. This
    // variant opens an account by fund, so it shows the fund combo and has neither a password nor
    // the on-screen keyboard button.
    g_brokerSettings.KFSJJNEWKH = 1;
    Make(3033);
    EXPECT_EQ(form->TitleText(), "基 金 帐 户 开 户");
    EXPECT_TRUE(form->ItemShown(JJBUY::IDC_FUND_COMBO));
    EXPECT_TRUE(form->ItemShown(JJBUY::IDC_PHONE));
    EXPECT_FALSE(form->ItemShown(JJBUY::IDC_PASSWORD));
    EXPECT_FALSE(form->ItemShown(formkit::kKeyboardButton));
    Save("fund_3033_newkh.png");
    g_brokerSettings.KFSJJNEWKH = 0;
    // With the switch off again, broker number 17 alone selects another variant, one with the fund
    // account but without identity card and password.
    g_brokerSettings.QSUID = 17;
    Make(3033);
    EXPECT_TRUE(form->ItemShown(JJBUY::IDC_COMPANY));
    EXPECT_TRUE(form->ItemShown(JJBUY::IDC_FUND_ACCOUNT));
    EXPECT_FALSE(form->ItemShown(JJBUY::IDC_ID_CARD));
    EXPECT_FALSE(form->ItemShown(JJBUY::IDC_PASSWORD));
    Save("fund_3033_qsuid17.png");
}

TEST_F(FundView, TheDividendComboHoldsTwoModesForBroker17AndFourOtherwise)
{
    Login();
    Make(3025);
    ASSERT_EQ(form->Dividend()->count(), 4);
    // The data of each entry equals its position. That number is sent as field 408, so the second
    // entry goes out as 1.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form->Dividend()->itemData(i).toInt(), i);
    g_brokerSettings.QSUID = 17;
    Make(3025);
    EXPECT_EQ(form->Dividend()->count(), 2);
}

TEST_F(FundView, ThePeriodicPurchaseAndTheReservedSubscriptionKeepTheirOwnOrders)
{
    Open(3041);
    // 3041 and 3078 belong to one form, which can change from the periodic purchase to the
    // reserved subscription after it was made. Title, tag, visible rows and trade kind must all
    // follow, or an order would be sent as the wrong kind.
    form->SetSetting(dispatch::FormSetting::FunctionId, 3078);
    EXPECT_EQ(form->Mode(), 3078);
    EXPECT_EQ(form->FormTag(), 3078);
    EXPECT_EQ(form->TitleText(), "预 约 认 购");
    EXPECT_FALSE(form->ItemShown(JJBUY::IDC_DAY));
    EXPECT_EQ(JJBUY::GetFundTradeKind(form->Mode()), 6);
    // Other modes never change after creation.
    form->SetSetting(dispatch::FormSetting::FunctionId, 3016);
    EXPECT_EQ(form->Mode(), 3078);
}

// ---- keys and spins ----

TEST_F(FundView, CodeKeysAndSpins)
{
    Open(3017);
    // Five zeros and another zero would give 000000, which is no fund code, so the sixth key is
    // refused. A letter is refused as well.
    form->SetItemText(JJBUY::IDC_CODE, "00000");
    Key(JJBUY::IDC_CODE, Qt::Key_0, "0");
    EXPECT_EQ(Text(JJBUY::IDC_CODE), "00000");
    Key(JJBUY::IDC_CODE, Qt::Key_A, "a");
    EXPECT_EQ(Text(JJBUY::IDC_CODE), "00000");
    // Return completes a short code, and the way depends on its length: the three digits 123 get
    // 600 in front, the four digits 1234 are filled with zeros to 001234.
    form->SetItemText(JJBUY::IDC_CODE, "123");
    Key(JJBUY::IDC_CODE, Qt::Key_Return);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Text(JJBUY::IDC_CODE), "600123");
    form->SetItemText(JJBUY::IDC_CODE, "1234");
    Key(JJBUY::IDC_CODE, Qt::Key_Return);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Text(JJBUY::IDC_CODE), "001234");
    // Shares: 100 a step, two decimals, never below 0.
    form->SetItemText(JJBUY::IDC_SHARES, "");
    // An empty field counts as 0, and a step down from there stays at 0.00 instead of going to
    // -100.
    form->StepShares(-1);
    EXPECT_EQ(Text(JJBUY::IDC_SHARES), "0.00");
    form->StepShares(1);
    EXPECT_EQ(Text(JJBUY::IDC_SHARES), "100.00");
    Make(3041);
    // Two steps up from 27 end at 28, the last day allowed for the monthly debit.
    form->SetItemText(JJBUY::IDC_DAY, "27");
    form->StepDay(1);
    form->StepDay(1);
    EXPECT_EQ(Text(JJBUY::IDC_DAY), "28");
    form->SetItemText(JJBUY::IDC_AMOUNT, "9999.995");
    form->StepAmount(1);
    EXPECT_EQ(Text(JJBUY::IDC_AMOUNT), "10000.00");
    // The start date is 00:00 of the next day.
    EXPECT_EQ(form->InitialDate(), QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
}

TEST_F(FundView, EditFiltersUndoUnfitTexts)
{
    Open(3016);
    struct Case {
        int id;
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {JJBUY::IDC_AMOUNT, "1..2", "1.2"},
        {JJBUY::IDC_AMOUNT, "12a", "12"},
        {JJBUY::IDC_CODE, "12x", "12"},
    };
    // The texts are typed key by key, because the filter works on each change. For 1..2 the second
    // dot is undone, leaving 1. and the following 2 makes it 1.2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto* e = static_cast<QLineEdit*>(form->item(c.id));
        e->setFocus();
        e->clear();
        form->SetItemText(c.id, "");
        // Qt numbers letter keys by their capital letter, so the key code is taken from the
        // upper-case character while the text keeps the typed one.
        for (const char* p = c.typed; *p; ++p)
            Key(c.id, int(QChar(*p).toUpper().unicode()), QString(QChar(*p)));
        EXPECT_EQ(Text(c.id), c.kept);
    }
}

// ---- the purchase road ----

TEST_F(FundView, APurchaseIsLookedUpConfirmedSentAndAnswered)
{
    Open(3016);
    // The fund list came with the refresh: statuses 4 and others filtered.
    EXPECT_EQ(Requests(2116), 1u);
    // Of the four funds in the answer the one with status 4 is left out.
    EXPECT_EQ(form->List()->GetItemCount(), 3);
    LookUp("000001");
    EXPECT_EQ(Requests(2110), 1u);
    EXPECT_EQ(Last(2110)[402], "000001");
    EXPECT_EQ(Last(2110)[1101], "");
    EXPECT_EQ(form->RawName(), "华夏成长");
    EXPECT_EQ(Text(JJBUY::IDC_FUNDS), "5000.00");
    EXPECT_EQ(Text(JJBUY::IDC_NAV), "1.2340");
    // The same code again sends nothing.
    LookUp("000001");
    EXPECT_EQ(Requests(2110), 1u);
    Save("fund_3016_looked_up.png");
    // 6000 is above the 5000.00 of available funds, so the question gets the warning. It is only a
    // warning: the order is still sent after the confirmation.
    form->SetItemText(JJBUY::IDC_AMOUNT, "6000");
    g_shown.clear();
    Order();
    ASSERT_GE(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "你确定要申购 '000001  华夏成长' 吗?\r\n金额: 6000.00.\r\n\r\n"
                               "申购金额大于可用资金,交易可能不会成功!");
    EXPECT_EQ(g_shown[0].caption, "提示");
    EXPECT_EQ(g_shown[1].text, "基金业务交易,证券系统返回的合同号:J0001");
    ASSERT_EQ(Requests(2100), 1u);
    // The request keeps the amount as typed, 6000, although the question shows 6000.00. The date
    // field stays empty, since a plain purchase has none.
    FundFields sent = Last(2100);
    EXPECT_EQ(sent[400], "1");
    EXPECT_EQ(sent[402], "000001");
    EXPECT_EQ(sent[405], "6000");
    EXPECT_EQ(sent[409], "");
    // The entry is cleared for the next order.
    EXPECT_EQ(Text(JJBUY::IDC_CODE), "");
    EXPECT_FALSE(form->OrderInProgress());
}

TEST_F(FundView, EachTradeModeSendsItsKindAndFields)
{
    struct Case {
        int mode, function;
        const char* kind;
        bool amount, shares, date;
    };
    // The three flags tell whether amount, shares and date may be sent. Kinds 0 to 6 go with the
    // modes in the order of the table, and just the periodic purchase uses function 2130.
    const Case cases[] = {
        {3015, 2100, "0", true, false, false}, {3016, 2100, "1", true, false, false},
        {3017, 2100, "2", false, true, false}, {3018, 2100, "3", true, false, true},
        {3019, 2100, "4", false, true, true},  {3041, 2130, "5", true, false, true},
        {3078, 2100, "6", true, false, true},
    };
    Login();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Make(c.mode);
        LookUp("110001");
        // All entry fields are filled, including those the mode hides. An empty field in the
        // request then proves that the mode left it out and not that nothing had been typed.
        form->SetItemText(JJBUY::IDC_AMOUNT, "100");
        form->SetItemText(JJBUY::IDC_SHARES, "50");
        form->SetItemText(JJBUY::IDC_DAY, "8");
        form->DatePicker()->setDateTime(QDateTime(QDate(2031, 3, 9), QTime(0, 0)));
        // Six of the modes send function 2100, so the count is compared with the one before the
        // order and not with 1.
        const size_t before = Requests(c.function);
        Order();
        ASSERT_EQ(Requests(c.function), before + 1);
        FundFields r = Last(c.function);
        EXPECT_EQ(r[400], c.kind);
        EXPECT_EQ(r[402], "110001");
        EXPECT_EQ(r[405], c.amount ? "100" : "");
        EXPECT_EQ(r[404], c.shares ? "50" : "");
        EXPECT_EQ(r[409], c.date ? "20310309" : "");
        EXPECT_EQ(r[449], c.mode == 3041 ? "8" : "");
    }
}

TEST_F(FundView, ChecksRefuseBeforeAnythingIsSent)
{
    struct Case {
        int mode;
        const char *code, *amount, *shares, *day, *target, *convert;
        int dateDays; // days from now, 99 the initial date
        const char* text;
    };
    // Each row breaks one rule and satisfies the checks before it, so the table also fixes the
    // order of the checks. For example, the row with day 29 has a valid code and amount, or one of
    // those would be reported instead.
    const Case cases[] = {
        {3026, "", "", "", "", "", "", 99, "请输入转出基金代码!"},
        {3016, "12345", "", "", "", "", "", 99, "输入的基金代码无效!"},
        {3016, "110001", "", "", "", "", "", 99, "请输入申购金额"},
        {3015, "110001", "0", "", "", "", "", 99, "输入的认购金额无效"},
        {3017, "110001", "", "", "", "", "", 99, "请输入赎回份数!"},
        {3019, "110001", "", "0", "", "", "", 99, "输入的预约赎回份数无效!"},
        {3019, "110001", "", "10", "", "", "", 0, "请输入有效的预赎日期!"},
        {3041, "110001", "10", "", "", "", "", 99, "请输入每月扣款日期!"},
        {3041, "110001", "10", "", "29", "", "", 99, "输入的每月扣款日期无效!(1--28)"},
        {3041, "110001", "10", "", "5", "", "", -1, "请输入有效的开始日期!"},
        {3026, "110001", "", "", "", "110001", "5", 99, "转入代码和转出代码相同，请重新输入!"},
        {3026, "110001", "", "", "", "11000", "5", 99, "输入的转入基金代码无效!"},
        {3026, "110001", "", "", "", "110002", "", 99, "请输入转换份额!"},
    };
    Login();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Make(c.mode);
        form->SetItemText(JJBUY::IDC_CODE, c.code);
        form->SetItemText(JJBUY::IDC_AMOUNT, c.amount);
        form->SetItemText(JJBUY::IDC_SHARES, c.shares);
        form->SetItemText(JJBUY::IDC_DAY, c.day);
        form->SetItemText(JJBUY::IDC_TARGET, c.target);
        form->SetItemText(JJBUY::IDC_CONVERT_SHARES, c.convert);
        // One minute is taken off, so 0 days already lies in the past and must be refused; -1 lies
        // a day and a minute back. 99 leaves the date the form started with.
        if (c.dateDays != 99)
            form->DatePicker()->setDateTime(QDateTime::currentDateTime().addDays(c.dateDays).addSecs(-60));
        g_shown.clear();
        const size_t sent = Requests(2100) + Requests(2130) + Requests(2104);
        Order();
        // Exactly one box may appear. A second text would mean that the confirmation was reached
        // in spite of the failed check.
        EXPECT_EQ(Texts(), std::vector<std::string>({c.text}));
        EXPECT_EQ(Requests(2100) + Requests(2130) + Requests(2104), sent);
        EXPECT_FALSE(form->OrderInProgress());
    }
}

TEST_F(FundView, TheOrderAnswersFaultsEachHaveTheirText)
{
    struct Case {
        gw::FunctionFault fault;
        const char* text;
    };
    gw::FunctionFault refused = Refusal("额度不足");
    // Five ways an order can end badly, each with its own text: an empty answer, two gateway error
    // numbers, data that cannot be read, and a refusal whose reason is put on a new line.
    const Case cases[] = {
        {EmptyAnswer(), "基金业务请求不成功!"},
        {GatewayError(-5), "基金业务交易请求不成功!连接柜台失败!"},
        {GatewayError(-2), "基金业务交易请求不成功!交易网关配置或调度错误!"},
        {Garbage(), "创建字典数据错误,建议立刻查询当日委托!"},
        {refused, "基金业务交易,证券系统返回的原因:\r\n额度不足"},
    };
    Login();
    Make(3016);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The entry is cleared after every answer, also after a faulty one, so the fund has to be
        // looked up again for each case.
        LookUp("110001");
        form->SetItemText(JJBUY::IDC_AMOUNT, "10");
        gateway.SetFunctionFault(2100, c.fault);
        g_shown.clear();
        Order();
        ASSERT_EQ(g_shown.size(), 2u);
        EXPECT_EQ(g_shown[1].text, c.text);
        EXPECT_FALSE(form->OrderInProgress());
        EXPECT_TRUE(form->ItemEnabled(JJBUY::IDC_ORDER));
        EXPECT_EQ(Text(JJBUY::IDC_CODE), "");
    }
    gateway.SetFunctionFault(2100, {});
}

TEST_F(FundView, AnAnswerOfAnotherFundFormIsNotTaken)
{
    Open(3016);
    LookUp("110001");
    form->SetItemText(JJBUY::IDC_AMOUNT, "10");
    gw::FunctionFault other;
    // The answer to this order carries the tag of form 3018. The form for 3016 must not take it
    // for its own, or one form could report another's order as done.
    other.otherSubTag = 3018;
    gateway.SetFunctionFault(2100, other);
    g_shown.clear();
    form->OnOrder();
    // The wait is short and its result is not checked, because the order stays open and the form
    // is not expected to come to rest.
    Settle(3000);
    // Only the confirmation: the answer under 3018 is left alone.
    EXPECT_EQ(g_shown.size(), 1u);
    EXPECT_TRUE(form->OrderInProgress());
    // The transport's error notice ends the order.
    SendMessage(form->GetSafeHwnd(), formkit::kMsgErrorReply, 0, 0);
    EXPECT_FALSE(form->OrderInProgress());
    EXPECT_TRUE(form->ItemEnabled(JJBUY::IDC_ORDER));
    gateway.SetFunctionFault(2100, {});
}

// ---- lists ----

TEST_F(FundView, ALongFundListComesPartAfterPartAskingOnlyAtReturnTwo)
{
    std::vector<FundFields> funds;
    for (int i = 0; i < 250; ++i)
        funds.push_back(FundRow(std::to_string(300000 + i), "基金", "0"));
    struct Case {
        bool returnTwo;
        std::deque<int> answers;
        int questions;
        size_t requests, rows;
    };
    // 250 funds at 100 per part need three requests. With return value two the form asks before
    // each further part: two times yes brings all 250 rows, a first no leaves the 100 already
    // received.
    const Case cases[] = {
        {false, {}, 0, 3, 250},
        {true, {IDYES, IDYES}, 2, 3, 250},
        {true, {IDNO}, 1, 1, 100},
    };
    Login();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.questions);
        FreeFundLists();
        gateway.SetFunctionRows(2116, funds, 100, c.returnTwo);
        const size_t before = Requests(2116);
        g_shown.clear();
        // One prepared answer per expected question. The questions come up while Make waits for
        // the form to settle, so the answers must be in place before it.
        g_answers = c.answers;
        Make(3016);
        int asked = 0;
        for (const ShownBox& b : g_shown)
            asked += b.text == "记录太多,是否继续查询未完记录?";
        EXPECT_EQ(asked, c.questions);
        EXPECT_EQ(Requests(2116) - before, c.requests);
        EXPECT_EQ(form->List()->GetItemCount(), int(c.rows));
    }
    // A second form reuses the saved list without asking.
    const size_t before = Requests(2116);
    Make(3018);
    EXPECT_EQ(Requests(2116), before);
}

TEST_F(FundView, ATotalNeverReachedEndsTheFetchAtABound)
{
    gw::FunctionFault f;
    // The gateway promises a million rows but sends a single one per part, so the announced total
    // is never reached. The fetch must give up by itself; the 1000 below is just a generous upper
    // bound for the test.
    f.totalReturn = 1000000;
    gateway.SetFunctionFault(2116, f);
    gateway.SetFunctionRows(2116, {FundRow("110001", "基金甲", "0")}, 1);
    Open(3016);
    EXPECT_LT(Requests(2116), 1000u);
    EXPECT_TRUE(form->Idle());
    gateway.SetFunctionFault(2116, {});
}

TEST_F(FundView, TheFundStatusFiltersTheListByBrokerAndMode)
{
    const std::vector<FundFields> funds = {FundRow("1", "a", "0"), FundRow("2", "b", "1"), FundRow("3", "c", "2"),
                                    FundRow("4", "d", "4"), FundRow("5", "e", "5"), FundRow("6", "f", "7"),
                                    FundRow("7", "g", "8"), FundRow("8", "h", "a"), FundRow("9", "i", "9")};
    struct Case {
        int qsuid, mode, rows;
    };
    // Nine funds with nine different statuses make the row count tell how many statuses pass. For
    // broker 17 the reserved subscription 3078 shows all nine, otherwise one, like 3015; the
    // purchases 3016 and 3018 let four or six through.
    const Case cases[] = {{17, 3015, 1}, {17, 3016, 4}, {17, 3018, 4}, {17, 3078, 9},
                          {0, 3015, 1},  {0, 3078, 1},  {0, 3016, 6},  {0, 3018, 6}};
    gateway.SetFunctionRows(2116, funds, 100);
    Login();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.qsuid) + "/" + std::to_string(c.mode));
        // The broker number is set before the form fills its list. The saved list itself is not
        // freed between the cases, so the filter has to work on the complete list each time.
        g_brokerSettings.QSUID = c.qsuid;
        Make(c.mode);
        EXPECT_EQ(form->List()->GetItemCount(), c.rows);
    }
}

TEST_F(FundView, RedeemableSharesSumTheRowsOfExactlyTheCode)
{
    Open(3017);
    EXPECT_EQ(Requests(2106), 1u);
    EXPECT_EQ(form->List()->GetItemCount(), 3);
    LookUp("110001");
    // The sum 300.5 + 200 is shown with three decimals. The row of 1100012 is not counted.
    EXPECT_EQ(Text(JJBUY::IDC_REDEEMABLE), "500.500");
    // 600 is more than the 500.5 held, so the question carries the warning.
    form->SetItemText(JJBUY::IDC_SHARES, "600");
    g_shown.clear();
    Order();
    ASSERT_GE(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "你确定要赎回 '110001  华夏成长' 吗?\r\n份数: 600.00.\r\n\r\n"
                               "赎回份数大于已有份数,交易可能不会成功!");
    // After the answer the share list is asked again.
    EXPECT_EQ(Requests(2106), 2u);
    // The conversion form shows the sum as its maximum.
    Make(3026);
    LookUp("110001");
    // The conversion form uses the value field for this sum, so here it does not show the 1.2340
    // of the look-up.
    EXPECT_EQ(Text(JJBUY::IDC_NAV), "500.500");
}

TEST_F(FundView, ADoubleClickOnAFundRowTakesItIntoTheEntry)
{
    Open(3016);
    ASSERT_GT(form->List()->GetItemCount(), 0);
    const std::string code = form->List()->GetCellText(0, 0);
    const size_t before = Requests(2110);
    // The row's code goes into the entry and is looked up at once. Until that answer is there a
    // further double click is dropped, so both clicks together cost one request.
    form->OnListDblClk(0);
    // A second double click before the answer does nothing.
    form->OnListDblClk(1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Text(JJBUY::IDC_CODE), code);
    EXPECT_EQ(Requests(2110), before + 1);
    form->OnListDblClk(1);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Requests(2110), before + 2);
    // A row value that names no saved line changes nothing.
    form->List()->SetRowValue(0, 99 * 65536 + 40);
    form->OnListDblClk(0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Requests(2110), before + 2);
}

// ---- the fund information ----

TEST_F(FundView, TheInformationTextFollowsTheModeAndTheLoginFlag)
{
    struct Case {
        int mode, flag;
        const char* text;
    };
    // The numbers behind the v are field ids. With login flag 0 the text is built from 418 to 424;
    // with flag 1 it starts with 418, 430 and 431, and the mode adds its own limits or, for 3041
    // and 3025, nothing.
    const Case cases[] = {
        {3016, 0,
         "          发行价格:    v418\r\n\r\n      最低持有份额:    v421\r\n      最高赎回份额:    v422\r\n\r\n"
         "  个人最低认购金额:    v419\r\n  个人最高持有比例:    v423\r\n\r\n  法人最低认购金额:    v420\r\n"
         "  法人最高持有比例:    v424"},
        {3015, 1,
         "            发行价格:    v418\r\n\r\n        机构最高比例:    v430\r\n        个人最高比例:    v431\r\n\r\n"
         "    法人最高认购金额:    v433\r\n    个人最高认购金额:    v432"},
        {3018, 1,
         "            发行价格:    v418\r\n\r\n        机构最高比例:    v430\r\n        个人最高比例:    v431\r\n\r\n"
         "法人首次申购最低资金:    v435\r\n个人首次申购最低资金:    v434\r\n\r\n法人追加申购最低资金:    v437\r\n"
         "个人追加申购最低资金:    v436"},
        {3019, 1,
         "            发行价格:    v418\r\n\r\n        机构最高比例:    v430\r\n        个人最高比例:    v431\r\n\r\n"
         "法人基金最少赎回份额:    v439\r\n个人基金最少赎回份额:    v438"},
        {3026, 1,
         "            发行价格:    v418\r\n\r\n        机构最高比例:    v430\r\n        个人最高比例:    v431\r\n\r\n"
         "法人基金最少转换份额:    v441\r\n个人基金最少转换份额:    v440"},
        {3041, 1, "            发行价格:    v418\r\n\r\n        机构最高比例:    v430\r\n        个人最高比例:    v431"},
        {3025, 1, "            发行价格:    v418\r\n\r\n        机构最高比例:    v430\r\n        个人最高比例:    v431"},
    };
    Login();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The flag is set before the form is made and read in place of a real login answer.
        g_loginFacts.fundFlag = c.flag;
        Make(c.mode);
        LookUp("110001");
        std::string shown = Text(JJBUY::IDC_INFO);
        // The edit keeps line ends as \n.
        std::string expected;
        // Leaves out the carriage returns, so that the expected text has the same line ends as the
        // edit's.
        for (const char* p = c.text; *p; ++p)
            if (*p != '\r')
                expected += *p;
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(FundView, ALongFundNameAndAFaultyLookUpAreHandled)
{
    FundFields r = InfoRow();
    r[403] = std::string(200, 'N');
    // The dictionary's length for the name is raised to 255, so that the 200 characters get
    // through the gateway and the form itself has to cut them to 99 at most.
    gateway.Dictionary().AddField(403, 1, "name", 255);
    gateway.SetFunctionRows(2110, {r}, 10);
    Open(3016);
    LookUp("110001");
    EXPECT_LE(form->RawName().size(), 99u);
    for (const gw::FunctionFault& f : {EmptyAnswer(), GatewayError(-1), Garbage(), Refusal("x")}) {
        gateway.SetFunctionFault(2110, f);
        // Each fault gets a code of its own, because a repeated code might not be asked again and
        // the fault would never arrive. After a fault the name must be empty, so that the previous
        // fund's name does not stand beside the new code.
        LookUp(f.empty ? "110002" : f.gatewayError ? "110003" : f.garbage ? "110004" : "110005");
        EXPECT_TRUE(form->Idle());
        EXPECT_TRUE(form->ItemEnabled(JJBUY::IDC_ORDER));
        EXPECT_EQ(form->RawName(), "");
    }
    gateway.SetFunctionFault(2110, {});
}

TEST_F(FundView, TheDividendSettingFollowsTheLookUpUnderTheSwitch)
{
    // With this switch on, a second query, 2138, follows the look-up and brings the current
    // dividend setting. It is shown in the value field, whose label changes with it.
    g_brokerSettings.KFSJJFHXX = 1;
    Open(3025);
    LookUp("110001");
    EXPECT_EQ(Requests(2138), 1u);
    EXPECT_EQ(Text(JJBUY::IDC_NAV_LABEL), "当前设置:");
    EXPECT_EQ(Text(JJBUY::IDC_NAV), "红利转股");
    // The second entry is picked; its text appears in the question and its number 1 in field 408
    // of the request.
    form->Dividend()->setCurrentIndex(1);
    g_shown.clear();
    Order();
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "你确定要把 110001 华夏成长 的分红方式改为 现金分红 吗?");
    EXPECT_EQ(g_shown[1].text, "开放式基金分红设置,证券系统返回的合同号:F0001");
    EXPECT_EQ(Last(2114)[408], "1");
    EXPECT_EQ(Last(2114)[402], "110001");
}

TEST_F(FundView, AConversionIsConfirmedAndSent)
{
    Open(3026);
    LookUp("110001");
    form->SetItemText(JJBUY::IDC_TARGET, "110002");
    form->SetItemText(JJBUY::IDC_CONVERT_SHARES, "100");
    g_shown.clear();
    Order();
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "你确定要把基金 110001 转换为基金 110002 吗?\r\n转换份额: 100");
    EXPECT_EQ(g_shown[1].text, "开放式基金转换,证券系统返回的合同号:Z0001");
    // 407 is the target fund and 405 the number of shares to convert. In the trade request 405 is
    // an amount of money, so the field's meaning depends on the function.
    EXPECT_EQ(Last(2104)[407], "110002");
    EXPECT_EQ(Last(2104)[405], "100");
}

// ---- account forms ----

TEST_F(FundView, AccountFormChecksComeInOrder)
{
    Login();
    Make(3033);
    ASSERT_EQ(form->Company()->count(), 2);
    CPwdEdit* pwd = static_cast<CPwdEdit*>(form->item(JJBUY::IDC_PASSWORD));
    CPwdEdit* confirm = static_cast<CPwdEdit*>(form->item(JJBUY::IDC_CONFIRM));
    g_shown.clear();
    Order();
    EXPECT_EQ(Texts(), std::vector<std::string>({"请设置基金资金帐户的资金密码"}));
    // The characters go in through PutChar, the password edit's own input, and plainLength tells
    // how many it holds.
    for (char ch : std::string("1234"))
        pwd->PutChar(ch);
    for (char ch : std::string("9999"))
        confirm->PutChar(ch);
    g_shown.clear();
    Order();
    EXPECT_EQ(Texts(), std::vector<std::string>({"两次输入的资金密码不一致，请重新输入!"}));
    // After two different passwords both edits are emptied, so the following step has to enter
    // both again.
    EXPECT_EQ(pwd->plainLength(), 0);
    EXPECT_EQ(confirm->plainLength(), 0);
    for (char ch : std::string("1234"))
        pwd->PutChar(ch), confirm->PutChar(ch);
    g_shown.clear();
    Order();
    EXPECT_EQ(Texts(), std::vector<std::string>({"请输入身份证号码!"}));
    form->SetItemText(JJBUY::IDC_ID_CARD, "110101199001011234");
    form->SetItemText(JJBUY::IDC_POSTAL, "100000");
    g_shown.clear();
    Order();
    EXPECT_EQ(Texts(), std::vector<std::string>({"请输入详细地址!"}));
    form->SetItemText(JJBUY::IDC_ADDRESS, "北京路1号");
    g_shown.clear();
    Order();
    EXPECT_EQ(Texts(), std::vector<std::string>({"开户成功!"}));
    // The number returned in 121 is kept in the session. The request itself had sent 121 empty,
    // because none was known before the opening.
    EXPECT_EQ(g_wtSession.answerField121, "K778899");
    FundFields sent = Last(2118);
    EXPECT_EQ(sent[426], "C01");
    EXPECT_EQ(sent[951], "110101199001011234");
    EXPECT_EQ(sent[121], "");
    // Registration: the TA code is asked before any confirmation.
    Make(3039);
    pwd = static_cast<CPwdEdit*>(form->item(JJBUY::IDC_PASSWORD));
    for (char ch : std::string("1234"))
        pwd->PutChar(ch);
    // A form for registration has one password edit and no confirmation. With the password given
    // and the TA code missing, the check must be the one and only box.
    g_shown.clear();
    Order();
    EXPECT_EQ(Texts(), std::vector<std::string>({"请输入基金TA代码"}));
}

TEST_F(FundView, TheCompanyTableKeepsFiftyOfFiftyOne)
{
    std::vector<FundFields> companies;
    for (int i = 0; i < 51; ++i)
        companies.push_back({{426, "C" + std::to_string(i)}, {401, "公司"}});
    gateway.SetFunctionRows(2124, companies, 100);
    Open(3040);
    // The table takes 50 companies and drops the 51st instead of writing past its end.
    EXPECT_EQ(g_fundCompanyTable.count, 50);
    EXPECT_EQ(form->Company()->count(), 50);
    // A refresh empties the combo before it fills it again.
    PostMessage(form->GetSafeHwnd(), formkit::kMsgStart, 0, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(form->Company()->count(), 50);
}

TEST_F(FundView, KeyboardMessagesOutsideTheKnownEditsChangeNothing)
{
    Open(3033);
    CPwdEdit* pwd = static_cast<CPwdEdit*>(form->item(JJBUY::IDC_PASSWORD));
    // The last argument of the message selects the edit that gets the character. None of these
    // four values may reach the password, while 0 in the message below does.
    for (LPARAM l : {LPARAM(2), LPARAM(-1), LPARAM(97), LPARAM(100)})
        SendMessage(form->GetSafeHwnd(), formkit::kMsgSoftKey, WPARAM('7'), l);
    EXPECT_EQ(pwd->plainLength(), 0);
    SendMessage(form->GetSafeHwnd(), formkit::kMsgSoftKey, WPARAM('7'), 0);
    EXPECT_EQ(pwd->plainLength(), 1);
}

TEST_F(FundView, TheNewOpeningFormListsFundsOnceAfterEveryRefresh)
{
    g_brokerSettings.KFSJJNEWKH = 1;
    Open(3033);
    ASSERT_EQ(form->FundCombo()->count(), 4);
    // The combo keeps the fund code as a number. The request must carry it as the text 110002
    // again when the second entry is chosen.
    EXPECT_EQ(form->FundCombo()->itemData(0).toInt(), 110001);
    PostMessage(form->GetSafeHwnd(), formkit::kMsgStart, 0, 0);
    ASSERT_TRUE(Settle());
    // Still four entries after the second refresh, so the list was replaced and not appended.
    EXPECT_EQ(form->FundCombo()->count(), 4);
    form->FundCombo()->setCurrentIndex(1);
    g_shown.clear();
    Order();
    EXPECT_EQ(Texts(), std::vector<std::string>({"开户成功!"}));
    EXPECT_EQ(Last(2118)[402], "110002");
    EXPECT_EQ(Last(2118)[135], "");
}

// ---- hand-over and the link ----

TEST_F(FundView, TheRedemptionFormTakesTheHandedOverCode)
{
    Login();
    dispatch::HandedCode handed;
    handed.code = "110001";
    handed.fund = true;
    Make(3017, handed);
    // The form takes the handed-over code once and clears the mark. A mark left standing would
    // bring the same code back at a later activation.
    EXPECT_FALSE(form->Handed().fund);
    EXPECT_EQ(Text(JJBUY::IDC_CODE), "110001");
    EXPECT_EQ(Last(2110)[402], "110001");
    // The refresh marked pending ran after the look-up.
    EXPECT_GE(Requests(2106), 1u);
    EXPECT_EQ(form->List()->GetItemCount(), 3);
}

TEST_F(FundView, ALinkDroppedDuringAnOrderEndsIt)
{
    Open(3016);
    LookUp("110001");
    form->SetItemText(JJBUY::IDC_AMOUNT, "10");
    gw::FunctionFault drop;
    // The link is cut at the first order request, so no answer will ever come. The form has to end
    // the order by itself, or the button would stay disabled.
    drop.dropAt = 1;
    gateway.SetFunctionFault(2100, drop);
    form->OnOrder();
    // Waits for the end of the order itself, which is what the dropped link must bring about.
    logintest::SpinUntil([&] { return !form->OrderInProgress(); }, 20000);
    EXPECT_FALSE(form->OrderInProgress());
    EXPECT_TRUE(form->ItemEnabled(JJBUY::IDC_ORDER));
    EXPECT_TRUE(form->Idle());
    gateway.SetFunctionFault(2100, {});
}

// ---- transcripts and bad input ----

TEST_F(FundView, TheBankSwitchTheCompanyTableAndTheCustomerNumberReachTheRequests)
{
    Open(3025);
    // No company list: field 426 stays out of the dividend request.
    LookUp("110001");
    Order();
    EXPECT_EQ(Last(2114)[426], "");
    // Now the company table has an entry, and its code C77 goes into field 426 of the next
    // dividend request.
    AddFundCompany("C77", "甲");
    g_wtSession.sendBankCode = 1;
    g_wtSession.bankCode = "B9";
    // Another code than before, so that the look-up is really sent and can show the bank code in
    // 1101.
    LookUp("110002");
    EXPECT_EQ(Last(2110)[1101], "B9");
    Order();
    EXPECT_EQ(Last(2114)[426], "C77");
    g_wtSession.sendBankCode = 0;
    // Registration and change carry the customer number and their 417.
    g_wtSession.answerField121 = "K1";
    struct Case {
        int mode;
        const char* field417;
    };
    // Both edits are filled in both modes, so the value in 417 shows which one is used: the TA
    // code for the registration 3039, the fund account for the change 3040.
    for (const Case c : {Case {3039, "T01"}, Case {3040, "F900"}}) {
        SCOPED_TRACE(c.mode);
        g_brokerSettings.QSUID = 17;
        Make(c.mode);
        form->SetItemText(JJBUY::IDC_TA, "T01");
        form->SetItemText(JJBUY::IDC_FUND_ACCOUNT, "F900");
        Order();
        FundFields r = Last(2120);
        EXPECT_EQ(r[121], "K1");
        EXPECT_EQ(r[417], c.field417);
    }
}

TEST_F(FundView, ADoublePressSendsOneOrder)
{
    Open(3016);
    LookUp("110001");
    form->SetItemText(JJBUY::IDC_AMOUNT, "10");
    // The hook presses the button again while the question is still open. The order already
    // running must block it.
    g_onConfirm = [&] { form->OnOrder(); };
    Order();
    form->OnOrder();
    ASSERT_TRUE(Settle());
    // The press inside the confirmation and the one after the answer (the
    // entry is empty again) send nothing more.
    EXPECT_EQ(Requests(2100), 1u);
}

TEST_F(FundView, UnfitAmountsAndSharesAreRefusedOrKept)
{
    Login();
    struct Case {
        int mode, id;
        const char* text;
        const char* first;
    };
    // A lone dot is text but no amount and is refused. Fifteen nines are accepted and must reach
    // the question with every digit intact, followed by the warning.
    const Case cases[] = {
        {3016, JJBUY::IDC_AMOUNT, ".", "输入的申购金额无效"},
        {3016, JJBUY::IDC_AMOUNT, "999999999999999",
         "你确定要申购 '110001  华夏成长' 吗?\r\n金额: 999999999999999.00.\r\n\r\n申购金额大于可用资金,交易可能不会成功!"},
        {3017, JJBUY::IDC_SHARES, "abc", "输入的赎回份数无效!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Make(c.mode);
        LookUp("110001");
        form->SetItemText(c.id, c.text);
        g_shown.clear();
        // Cancel keeps the very large amount from being sent; the two refused rows never get as
        // far as a question.
        g_answers = {IDCANCEL};
        Order();
        ASSERT_FALSE(g_shown.empty());
        EXPECT_EQ(g_shown[0].text, c.first);
    }
    // Shares above 10^10 typed into the edit are undone.
    Make(3017);
    auto* e = static_cast<QLineEdit*>(form->item(JJBUY::IDC_SHARES));
    e->setFocus();
    // The first eleven keys make 10000000000, exactly the greatest number allowed. The twelfth
    // would make 100000000001 and is undone.
    for (char ch : std::string("100000000001"))
        Key(JJBUY::IDC_SHARES, int(ch), QString(QChar(ch)));
    EXPECT_EQ(Text(JJBUY::IDC_SHARES), "10000000000");
}

// ---- through the dispatcher ----

TEST_F(FundView, TheFundIdsOpenTheFundViewThroughTheDispatcher)
{
    Login();
    RegisterFundForm();
    QSplitter splitter;
    splitter.resize(660, 520);
    splitter.show();
    // The functions hold references to the local splitter, so the pane site has to be emptied
    // before the test ends. The new view is added just once and the previous one hidden.
    shelltest::SetPaneSite({[&](QWidget* old, QWidget* view, bool) {
                            if (old && old != view)
                                old->hide();
                            if (view) {
                                if (view->parentWidget() != &splitter)
                                    splitter.addWidget(view);
                                view->show();
                            }
                        },
                        nullptr, [&] { return static_cast<QWidget*>(&splitter); }, nullptr, nullptr});
    trees::SetCurrentPaneView(false, nullptr);
    dispatch::ClearFormTables();
    struct Case {
        int id, mode;
    };
    // Six ids go through the dispatcher, and each must end up in a fund form whose mode and tag
    // equal the id.
    for (const Case c : {Case {3016, 3016}, Case {3017, 3017}, Case {3041, 3041}, Case {3078, 3078},
                         Case {3026, 3026}, Case {3033, 3033}}) {
        SCOPED_TRACE(c.id);
        dispatch::OpenFunctionForm(c.id, ConvertToBig5Text("基金业务"), nullptr);
        Pump();
        auto* view = dynamic_cast<JJBUY*>(dispatch::FormOf(c.id));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->Mode(), c.mode);
        EXPECT_EQ(view->FormTag(), c.mode);
        // Lets the queries of one form finish before the next id is opened, since all forms share
        // the single request slot.
        logintest::SpinUntil([&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && view->Idle(); },
                             20000);
    }
    // A second opening of 3016 reuses the form.
    JJBUY* first = dynamic_cast<JJBUY*>(dispatch::FormOf(3016));
    dispatch::OpenFunctionForm(3016, ConvertToBig5Text("基金业务"), nullptr);
    Pump();
    EXPECT_EQ(dispatch::FormOf(3016), first);
    // Destroys the forms while the splitter that shows them still exists.
    dispatch::DestroyFormInstances();
    shelltest::SetPaneSite({});
    trees::SetCurrentPaneView(false, nullptr);
}

} // namespace
