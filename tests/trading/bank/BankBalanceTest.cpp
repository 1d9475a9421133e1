// The bank balance form against the test gateway: the balance as sent, the
// passwords kept after a success and emptied after a failure, the rows by
// the broker's keys, broker 14 and the currency remembered.
#include "tests/trading/bank/BankFormFixture.h"

namespace {

using namespace banktest;

// Opens the balance form after a login, types passwords, queries, and compares the last 904
// request with the balance, the message boxes and the currency stored in the ini file. Broker keys
// are changed after the login but before Open, because the form arranges its rows when it is made.
// Gateway faults are set before the query they should spoil. Settle waits for the link and the
// form to be idle; queries refused by the form itself are checked without it.
class BankBalance : public BankForms {
protected:
    CWTYhMoneyDlg* Open(int slot = 3)
    {
        // The function goes in the high 16 bits and the slot in the low ones: 904 and 3 give
        // 59244547.
        return Make<CWTYhMoneyDlg>({{dispatch::FormSetting::FunctionId, (904 << 16) | slot},
                                    {dispatch::FormSetting::Slot, slot}});
    }
    // TypePassword adds to an edit without clearing it, so repeated calls rely on the failed query
    // before having emptied both edits.
    void Query(CWTYhMoneyDlg* f, const std::string& bankPassword, const std::string& fundPassword)
    {
        if (f->ItemEnabled(CWTYhMoneyDlg::IDC_BANK_PASSWORD))
            TypePassword(f, CWTYhMoneyDlg::IDC_BANK_PASSWORD, bankPassword);
        if (f->ItemEnabled(CWTYhMoneyDlg::IDC_FUND_PASSWORD))
            TypePassword(f, CWTYhMoneyDlg::IDC_FUND_PASSWORD, fundPassword);
        f->Query();
        ASSERT_TRUE(Settle(f));
    }
    static int Length(CWTYhMoneyDlg* f, int id) { return dynamic_cast<CPwdEdit*>(f->item(id))->plainLength(); }
    static void ChooseCurrency(CWTYhMoneyDlg* f, int index)
    {
        qobject_cast<QComboBox*>(f->item(CWTYhMoneyDlg::IDC_CURRENCY))->setCurrentIndex(index);
        // setCurrentIndex from code does not emit Qt's activated signal. The direct call runs the
        // change handler in any case.
        f->OnCurrencyChange();
    }
};

TEST_F(BankBalance, TheBalanceIsShownAsSentAndThePasswordsStay)
{
    // The comma would be lost if the form parsed the amount and formatted it again, so it shows
    // the text is passed through.
    account.bankBalance = "12,345.60";
    LogIn();
    CWTYhMoneyDlg* f = Open();
    ChooseCurrency(f, 2);
    EXPECT_EQ(f->ItemText(CWTYhMoneyDlg::IDC_UNIT), "港币");
    Query(f, "111111", "888888");
    EXPECT_EQ(f->BalanceText(), "12,345.60");
    EXPECT_TRUE(g_shown.empty());
    const auto r = LastRequest(904);
    // B0 stands for the first bank of the list; choosing the second one sends B1, as the broker 14
    // test shows.
    EXPECT_EQ(r.at(1101), "B0");
    EXPECT_EQ(r.at(135), "888888");
    EXPECT_EQ(r.at(1104), "111111");
    // The currency travels as its list index, and the same index is stored under YHYE.
    EXPECT_EQ(r.at(132), "2");
    EXPECT_EQ(Ini("MONEY", "YHYE"), "2");
    Save(f, "bank_balance.png");
    // Another currency without typing again.
    ChooseCurrency(f, 0);
    f->Query();
    ASSERT_TRUE(Settle(f));
    EXPECT_EQ(Requests(904), 2u);
    EXPECT_EQ(LastRequest(904).at(1104), "111111");
    // A refusal empties the passwords and the balance; the currency is
    // stored all the same.
    gateway.SetFunctionFault(904, selltest::Refusal("银行系统维护"));
    ChooseCurrency(f, 1);
    f->Query();
    ASSERT_TRUE(Settle(f));
    EXPECT_EQ(LastText(), "银行系统维护");
    EXPECT_EQ(g_shown.back().icon, 64);
    EXPECT_EQ(Length(f, CWTYhMoneyDlg::IDC_BANK_PASSWORD), 0);
    EXPECT_EQ(Length(f, CWTYhMoneyDlg::IDC_FUND_PASSWORD), 0);
    EXPECT_TRUE(f->BalanceText().empty());
    EXPECT_EQ(Ini("MONEY", "YHYE"), "1");
}

TEST_F(BankBalance, AWrongPasswordIsTheBrokersToRefuse)
{
    LogIn();
    CWTYhMoneyDlg* f = Open();
    // The form checks only that a password is present. A wrong one is sent, and the broker's text
    // is shown.
    Query(f, "999999", "888888");
    EXPECT_EQ(LastText(), "银行密码错误");
    // The refusal emptied both edits and nothing is typed here, so the form's own check answers,
    // with the bank password first.
    Query(f, "", "");
    EXPECT_EQ(LastText(), "请输入银行密码");
    TypePassword(f, CWTYhMoneyDlg::IDC_BANK_PASSWORD, "111111");
    f->Query();
    EXPECT_EQ(LastText(), "请输入资金密码");
}

TEST_F(BankBalance, WithoutPasswordKeysOnlyBankCurrencyAndBalanceShow)
{
    LogIn();
    g_brokerSettings.zjmmBankBalance = 0;
    g_brokerSettings.yhmmBankBalance = 0;
    CWTYhMoneyDlg* f = Open();
    for (int id : {CWTYhMoneyDlg::IDC_BANK_PASSWORD, CWTYhMoneyDlg::IDC_FUND_PASSWORD,
                   CWTYhMoneyDlg::IDC_BANK_PASSWORD_LABEL, CWTYhMoneyDlg::IDC_FUND_PASSWORD_LABEL})
        EXPECT_FALSE(f->ItemShown(id)) << id;
    // The remaining rows follow each other 32 pixels apart, at 112, 144 and 176, with no gap for
    // the hidden password rows.
    EXPECT_EQ(Top(f, CWTYhMoneyDlg::IDC_CURRENCY), 112);
    EXPECT_EQ(Top(f, CWTYhMoneyDlg::IDC_BALANCE), 144);
    EXPECT_EQ(Top(f, CWTYhMoneyDlg::IDC_QUERY), 176);
    EXPECT_TRUE(f->ItemShown(CWTYhMoneyDlg::IDC_KEYBOARD));
    Save(f, "bank_balance_no_passwords.png");
    Query(f, "", "");
    EXPECT_EQ(LastRequest(904).at(135), "");
    EXPECT_EQ(LastRequest(904).at(1104), "");
    EXPECT_EQ(f->BalanceText(), "50000.00");
}

TEST_F(BankBalance, BrokerFourteenAsksOnlyBanksThatOfferIt)
{
    gw::LoginScript sc;
    sc.banks = 2;
    // The scripted codes differ only in the third value. The bank with 0 is refused by the form,
    // and the one with 3 is asked.
    sc.bankCodes = {{1, 2, 0}, {1, 2, 3}};
    LogIn(sc);
    g_brokerSettings.QSUID = 14;
    g_brokerSettings.zjmmBankBalance = 0;
    g_brokerSettings.yhmmBankBalance = 0;
    CWTYhMoneyDlg* f = Open();
    // The rows stay as the dialog has them.
    EXPECT_TRUE(f->ItemShown(CWTYhMoneyDlg::IDC_BANK_PASSWORD));
    EXPECT_TRUE(f->ItemShown(CWTYhMoneyDlg::IDC_FUND_PASSWORD));
    ChooseCurrency(f, 1);
    f->Query();
    ASSERT_TRUE(Settle(f));
    EXPECT_EQ(Texts(), std::vector<std::string> {"该银行不支持银行余额查询!"});
    EXPECT_EQ(Requests(904), 0u);
    // The currency is remembered even though no request left the form.
    EXPECT_EQ(Ini("MONEY", "YHYE"), "1");
    // The other bank is asked, without the form's password checks.
    qobject_cast<QComboBox*>(f->item(CWTYhMoneyDlg::IDC_BANK))->setCurrentIndex(1);
    f->OnBankChange();
    f->Query();
    ASSERT_TRUE(Settle(f));
    EXPECT_EQ(Requests(904), 1u);
    EXPECT_EQ(LastRequest(904).at(1101), "B1");
}

TEST_F(BankBalance, FailedAnswers)
{
    LogIn();
    CWTYhMoneyDlg* f = Open();
    struct Case {
        gw::FunctionFault fault;
        const char* text;
    } cases[] = {
        {selltest::EmptyAnswer(), "查询银行余额失败!"},
        {selltest::GatewayError(-1), "查询银行余额失败!交易网关配置或调度错误!"},
        {selltest::Garbage(), "创建字典数据失败!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        gateway.SetFunctionFault(904, c.fault);
        // Each failure empties the edits, so every round types both passwords again.
        Query(f, "111111", "888888");
        EXPECT_EQ(LastText(), c.text);
        EXPECT_EQ(Length(f, CWTYhMoneyDlg::IDC_BANK_PASSWORD), 0);
        // A form still busy or with its button disabled would block the next round.
        EXPECT_TRUE(f->Idle());
        EXPECT_TRUE(f->ItemEnabled(CWTYhMoneyDlg::IDC_QUERY));
    }
    // The fault is lifted first, so that the missing structure 905 alone causes the next failure.
    gateway.SetFunctionFault(904, gw::FunctionFault {});
    DropStructure(905);
    Query(f, "111111", "888888");
    EXPECT_EQ(LastText(), "创建字典数据失败!");
    // No bank at all.
    g_bankTable = BankTable {};
    forms.clear();
    g_shown.clear();
    CWTYhMoneyDlg* empty = Open();
    empty->Query();
    EXPECT_EQ(Texts(), std::vector<std::string> {"银行选择有误!"});
}

} // namespace
