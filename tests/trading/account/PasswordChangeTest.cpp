// The trade, fund and bank password forms against the test gateway: the
// local check of the current trade password, weak new passwords, the new
// password in every later request, the broker's refusals, the keyboard's
// enter key and the failed answers.
#include "tests/trading/bank/BankFormFixture.h"

#include "trading/account/WTChangeBankPwdDlg.h"
#include "trading/account/WTChangeZjMm.h"

namespace {

using namespace banktest;
using formkit::PwdChangeForm;

// Fixture for the three password forms. A test logs in, makes a form with Trade(), Fund() or
// Bank(), fills and submits it through Change(), then looks at the boxes in g_shown and the
// requests the gateway received.
class PasswordChange : public BankForms {
protected:
    CWTChangePwdDlg* Trade() { return Make<CWTChangePwdDlg>({{dispatch::FormSetting::FunctionId, 3005}}); }
    CWTChangeZjMm* Fund() { return Make<CWTChangeZjMm>({{dispatch::FormSetting::FunctionId, 3011}}); }
    // The function id packs two numbers: 906 in the high 16 bits and the slot in the low ones, so
    // slot 4 gives 906 * 65536 + 4 = 59375620. The slot also goes in as a setting of its own, and
    // both must come from the same argument.
    CWTChangeBankPwdDlg* Bank(int slot = 4)
    {
        return Make<CWTChangeBankPwdDlg>(
            {{dispatch::FormSetting::FunctionId, (906 << 16) | slot}, {dispatch::FormSetting::Slot, slot}});
    }
    // Types the entries in the order given, presses change once and waits until the form settles.
    // The ASSERT leaves only this helper when it fails, so the calling test still runs its next
    // line.
    void Change(PwdChangeForm* f, const std::vector<std::pair<int, std::string>>& inputs)
    {
        for (const auto& [id, text] : inputs)
            TypePassword(f, id, text);
        f->Change();
        ASSERT_TRUE(Settle(f));
    }
    void ChangeTrade(PwdChangeForm* f, const std::string& current, const std::string& fresh,
                     const std::string& confirm)
    {
        Change(f, {{PwdChangeForm::IDC_CURRENT, current}, {PwdChangeForm::IDC_NEW, fresh},
                   {PwdChangeForm::IDC_CONFIRM, confirm}});
    }
    // Counts the characters an edit holds without exposing them. The id must name a password edit,
    // because the result of the cast is used directly.
    static int Length(formkit::FormBase* f, int id) { return dynamic_cast<CPwdEdit*>(f->item(id))->plainLength(); }
};

TEST(PasswordFormFactory, TheDispatcherMakesEachForm)
{
    // Registration has to come before MakeForm, which finds the forms by their class value.
    RegisterPasswordForms();
    struct Case {
        dispatch::FormClass cls;
        dispatch::FormSetting setting;
        int value, tag, dialog;
    } cases[] = {
        {dispatch::FormClass::WTChangePwdDlg, dispatch::FormSetting::FunctionId, 3005, 3005, 1054},
        {dispatch::FormClass::WTChangePwdDlg, dispatch::FormSetting::GiveUp, 1, 3047, 1054},
        {dispatch::FormClass::WTChangeZjMm, dispatch::FormSetting::FunctionId, 3011, 3011, 8034},
        {dispatch::FormClass::WTChangeBankPwdDlg, dispatch::FormSetting::Slot, 9, 9, 1612},
    };
    for (const Case& c : cases) {
        std::unique_ptr<dispatch::CFunctionForm> f(dispatch::MakeForm(c.cls, 0, 0));
        auto* form = dynamic_cast<formkit::SecureForm*>(f.get());
        ASSERT_NE(form, nullptr);
        form->SetSetting(c.setting, c.value);
        EXPECT_EQ(form->FormTag(), c.tag);
        EXPECT_EQ(form->TemplateId(), c.dialog);
        // The form is deleted through its SecureForm pointer, so the unique_ptr must let go first
        // or it would be deleted twice. Until this point the unique_ptr still frees it if the
        // ASSERT above fails.
        f.release();
        delete form;
    }
}

TEST_F(PasswordChange, AWrongCurrentTradePasswordIsRefusedHere)
{
    LogIn();
    CWTChangePwdDlg* f = Trade();
    ChangeTrade(f, "654321", "135792", "135792");
    // No request 106 went out, so the form itself compared 654321 with the session's password,
    // which the other tests enter as 123456.
    EXPECT_EQ(Requests(106), 0u);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "当前交易密码不正确,请重新输入!");
    EXPECT_EQ(g_shown[0].icon, 48);
    Save(f, "password_trade.png");
}

TEST_F(PasswordChange, WeakNewPasswordsAreQuestioned)
{
    LogIn();
    // Set before Trade() makes the form, because the rule text is checked straight after. Type 3
    // asks for digits and letters, type 2 for letters.
    g_brokerSettings.pwdType = 3;
    CWTChangePwdDlg* f = Trade();
    EXPECT_EQ(f->ItemText(PwdChangeForm::IDC_RULE), "交易密码必须输入数字和字母");
    struct Case {
        const char* fresh;
        bool weak;
    } cases[] = {{"12345", true},  {"aaa123", true},  {"abc123", true},
                 {"123456", true}, {"987654", true},  {"135792", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fresh);
        g_shown.clear();
        // The answer No is queued before the change, since the question appears while Change() is
        // running.
        g_answers = {IDNO};
        ChangeTrade(f, "123456", c.fresh, c.fresh);
        if (c.weak) {
            ASSERT_EQ(g_shown.size(), 1u);
            EXPECT_EQ(g_shown[0].text, "新密码过于简单或太有规律!\r\n\r\n确认要修改吗？是就改，否不改 ");
            EXPECT_EQ(g_shown[0].kind, 4);
            EXPECT_EQ(Requests(106), 0u);
            // No empties both new entries; the current one stays.
            EXPECT_EQ(Length(f, PwdChangeForm::IDC_NEW), 0);
            EXPECT_EQ(Length(f, PwdChangeForm::IDC_CONFIRM), 0);
            EXPECT_EQ(Length(f, PwdChangeForm::IDC_CURRENT), 6);
            // The declined change left six characters in the current entry. They are removed so
            // that the next round starts from an empty edit when it types 123456 again.
            dynamic_cast<CPwdEdit*>(f->item(PwdChangeForm::IDC_CURRENT))->ClearText();
        } else {
            EXPECT_EQ(Requests(106), 1u);
            EXPECT_EQ(LastText(), "交易密码已经更改,请记住新交易密码!");
        }
    }
}

TEST_F(PasswordChange, TheNewTradePasswordGoesWithEveryLaterRequest)
{
    LogIn();
    CWTChangePwdDlg* f = Trade();
    ChangeTrade(f, "123456", "246810", "246810");
    ASSERT_EQ(Requests(106), 1u);
    // Field 136 carries the new password and 134 the session's trade password. The change request
    // itself still goes out under the old one, 123456, because the session switches only after the
    // broker has accepted.
    EXPECT_EQ(LastRequest(106).at(136), "246810");
    EXPECT_EQ(LastRequest(106).at(134), "123456");
    EXPECT_EQ(LastText(), "交易密码已经更改,请记住新交易密码!");
    EXPECT_EQ(g_shown.back().caption, "修改密码");
    // The next request (a fund password change) carries the new one, and
    // the gateway, which now holds it, takes it.
    CWTChangeZjMm* fund = Fund();
    Change(fund, {{PwdChangeForm::IDC_CURRENT, "888888"}, {PwdChangeForm::IDC_NEW, "777777"},
                  {PwdChangeForm::IDC_CONFIRM, "777777"}});
    // A fund request also carries the trade password in 134. Finding 246810 there shows that the
    // successful change reached the session and not just the form.
    EXPECT_EQ(LastRequest(108).at(134), "246810");
    EXPECT_EQ(LastText(), "资金密码已经更改,请记住新资金密码!");
    // The old one is refused here now.
    g_shown.clear();
    ChangeTrade(f, "123456", "135792", "135792");
    EXPECT_EQ(LastText(), "当前交易密码不正确,请重新输入!");
    // Still the one request from the first change: 123456 was stopped before sending, because the
    // local check now compares with 246810.
    EXPECT_EQ(Requests(106), 1u);
}

TEST_F(PasswordChange, MissingInputsAndMismatchesAreRefused)
{
    LogIn();
    CWTChangePwdDlg* f = Trade();
    // Each press stops at the first thing that is wrong, so filling one more entry between presses
    // walks through the checks in order: current, new, confirmation, then the comparison of 135792
    // with 135790. Nothing is sent, so the presses need no Settle().
    f->Change();
    TypePassword(f, PwdChangeForm::IDC_CURRENT, "123456");
    f->Change();
    TypePassword(f, PwdChangeForm::IDC_NEW, "135792");
    f->Change();
    TypePassword(f, PwdChangeForm::IDC_CONFIRM, "135790");
    f->Change();
    // Comparing the whole list fixes both the order of the checks and that each press shows
    // exactly one box.
    EXPECT_EQ(Texts(), (std::vector<std::string> {"请输入当前交易密码!", "请输入新交易密码!", "请确认新交易密码!",
                                                  "两次输入的交易密码不一致,请重新输入!"}));
    // A mismatch empties the new password and its confirmation together, since the form can't tell
    // which of the two was mistyped.
    EXPECT_EQ(Length(f, PwdChangeForm::IDC_NEW), 0);
    EXPECT_EQ(Length(f, PwdChangeForm::IDC_CONFIRM), 0);
    EXPECT_EQ(Requests(106), 0u);
    g_shown.clear();
    CWTChangeZjMm* fund = Fund();
    Change(fund, {{PwdChangeForm::IDC_CURRENT, "888888"}, {PwdChangeForm::IDC_NEW, "777777"},
                  {PwdChangeForm::IDC_CONFIRM, "777778"}});
    EXPECT_EQ(LastText(), "两次输入的资金密码不一致,请重新输入!");
    EXPECT_EQ(Requests(108), 0u);
}

TEST_F(PasswordChange, TheBrokerChecksTheFundAndBankPasswords)
{
    LogIn();
    CWTChangeZjMm* fund = Fund();
    Save(fund, "password_fund.png");
    Change(fund, {{PwdChangeForm::IDC_CURRENT, "111222"}, {PwdChangeForm::IDC_NEW, "777777"},
                  {PwdChangeForm::IDC_CONFIRM, "777777"}});
    EXPECT_EQ(LastText(), "资金密码错误");
    // Unlike a wrong trade password, a wrong fund password isn't caught by the form: 111222
    // travels in field 135 and the refusal comes back from the gateway.
    EXPECT_EQ(LastRequest(108).at(135), "111222");
    // The form was reset.
    EXPECT_EQ(Length(fund, PwdChangeForm::IDC_CURRENT), 0);
    CWTChangeBankPwdDlg* bank = Bank();
    Save(bank, "password_bank.png");
    Change(bank, {{CWTChangeBankPwdDlg::IDC_FUND_PASSWORD, "888888"}, {CWTChangeBankPwdDlg::IDC_BANK_PASSWORD, "111111"},
                  {PwdChangeForm::IDC_NEW, "333333"}, {PwdChangeForm::IDC_CONFIRM, "333333"}});
    // The bank request needs three secrets side by side: the fund password in 135, the old bank
    // password in 1104 and the new one in 1105. Mixing up the last two would still send a
    // well-formed request, so each is checked by its value.
    const auto r = LastRequest(906);
    EXPECT_EQ(r.at(1101), "B0");
    EXPECT_EQ(r.at(135), "888888");
    EXPECT_EQ(r.at(1104), "111111");
    EXPECT_EQ(r.at(1105), "333333");
    EXPECT_EQ(LastText(), "密码已经更改，请记住新银行密码!");
    EXPECT_EQ(g_shown.back().caption, "修改银密");
    // The old bank password is wrong now.
    Change(bank, {{CWTChangeBankPwdDlg::IDC_FUND_PASSWORD, "888888"}, {CWTChangeBankPwdDlg::IDC_BANK_PASSWORD, "111111"},
                  {PwdChangeForm::IDC_NEW, "444444"}, {PwdChangeForm::IDC_CONFIRM, "444444"}});
    // The first change made 333333 the bank password, so a second try with 111111 is refused
    // although its fund password is right.
    EXPECT_EQ(LastText(), "银行密码错误");
}

TEST_F(PasswordChange, TheBankFormWithoutBanksNamesTheBankFirst)
{
    gw::LoginScript sc;
    // The script offers no banks. The entries are also left empty, so the single box shows that
    // the bank is checked before them.
    sc.banks = 0;
    LogIn(sc);
    CWTChangeBankPwdDlg* bank = Bank();
    bank->Change();
    EXPECT_EQ(Texts(), std::vector<std::string> {"银行选择有误!"});
    EXPECT_EQ(g_shown[0].icon, 48);
    EXPECT_EQ(Requests(906), 0u);
}

TEST_F(PasswordChange, EditsFollowTheirLengthsAndKinds)
{
    LogIn();
    g_brokerSettings.PwdMaxLength = 0; // counts as 8
    g_brokerSettings.pwdType = 2;
    CWTChangePwdDlg* f = Trade();
    EXPECT_EQ(f->ItemText(PwdChangeForm::IDC_RULE), "交易密码必须输入字母");
    // Twelve letters are typed and eight stay, which shows that a maximum of 0 doesn't mean an
    // edit that takes nothing.
    TypePassword(f, PwdChangeForm::IDC_NEW, "abcdefghijkl");
    EXPECT_EQ(Length(f, PwdChangeForm::IDC_NEW), 8);
    // With letters only, the 1 and the 2 are dropped and a and b remain, hence the length 2.
    TypePassword(f, PwdChangeForm::IDC_CONFIRM, "12ab");
    EXPECT_EQ(Length(f, PwdChangeForm::IDC_CONFIRM), 2);
    // Bank passwords: digits only, at most 8.
    CWTChangeBankPwdDlg* bank = Bank();
    // The letter is dropped first, leaving the ten digits 1234567890, of which eight fit.
    TypePassword(bank, PwdChangeForm::IDC_NEW, "12a34567890");
    EXPECT_EQ(Length(bank, PwdChangeForm::IDC_NEW), 8);
}

TEST_F(PasswordChange, TheKeyboardsEnterKeyChangesFromTheConfirmation)
{
    LogIn();
    CWTChangeZjMm* fund = Fund();
    ASSERT_TRUE(fund->KeyboardOpen());
    const HWND h = fund->GetSafeHwnd();
    // Sends one soft key message per character. The index picks the entry: 0 is the current
    // password, 1 the new one and 2 its confirmation.
    auto keys = [&](const std::string& text, int index) {
        for (char c : text)
            SendMessage(h, formkit::kMsgSoftKey, WPARAM(c), index);
    };
    keys("888888", 0);
    keys("565656", 1);
    keys("565656", 2);
    typed.insert("888888");
    typed.insert("565656");
    // The enter key arrives as code 2 with index 99. The test never calls Change(), so a request
    // 108 can only come from this key.
    SendMessage(h, formkit::kMsgSoftKey, 2, 99);
    // Waits for the request before settling, because a form that hasn't started yet would look
    // settled too.
    ASSERT_TRUE(logintest::SpinUntil([&] { return Requests(108) == 1; }));
    ASSERT_TRUE(Settle(fund));
    EXPECT_EQ(LastRequest(108).at(137), "565656");
    EXPECT_EQ(LastText(), "资金密码已经更改,请记住新资金密码!");
}

TEST_F(PasswordChange, FailedAnswersLeaveThePasswordsAsTheyWere)
{
    LogIn();
    struct Case {
        gw::FunctionFault fault;
        const char* text;
        const char* caption;
    } cases[] = {
        {selltest::EmptyAnswer(), "修改交易密码失败!", "错误"},
        {selltest::GatewayError(-5), "修改交易密码失败!连接柜台失败!", "提示"},
        {selltest::Garbage(), "创建字典数据失败!", "提示"},
        {selltest::Refusal("密码不符合规则"), "密码不符合规则", "提示"},
    };
    CWTChangePwdDlg* f = Trade();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        gateway.SetFunctionFault(106, c.fault);
        g_answers = {IDYES};
        // Each round enters 123456 as the current password again. It would be stopped by the local
        // check if an earlier failure had changed the session's password.
        ChangeTrade(f, "123456", "135792", "135792");
        EXPECT_EQ(LastText(), c.text);
        EXPECT_EQ(g_shown.back().caption, c.caption);
        // A failed answer empties the form, so the next round can type without clearing anything,
        // unlike after a declined weak password.
        EXPECT_EQ(Length(f, PwdChangeForm::IDC_CURRENT), 0);
    }
    // The session's password is still the old one (the gateway, which
    // changed it before its answer was lost, is given it back).
    gateway.SetFunctionFault(106, gw::FunctionFault {});
    gateway.AddAccount(account);
    g_shown.clear();
    ChangeTrade(f, "123456", "135792", "135792");
    EXPECT_EQ(LastText(), "交易密码已经更改,请记住新交易密码!");
    // The bank form's dictionary failure has its own caption.
    gateway.SetFunctionFault(906, selltest::Garbage());
    CWTChangeBankPwdDlg* bank = Bank();
    Change(bank, {{CWTChangeBankPwdDlg::IDC_FUND_PASSWORD, "888888"}, {CWTChangeBankPwdDlg::IDC_BANK_PASSWORD, "111111"},
                  {PwdChangeForm::IDC_NEW, "333333"}, {PwdChangeForm::IDC_CONFIRM, "333333"}});
    EXPECT_EQ(LastText(), "创建字典数据失败!");
    EXPECT_EQ(g_shown.back().caption, "修改银密");
    EXPECT_EQ(g_shown.back().icon, 16);
    // Answers the dictionary has no structure for.
    gateway.SetFunctionFault(906, gw::FunctionFault {});
    gateway.AddAccount(account);
    // An answer's number is its request's plus one: 906 gives 907, 108 gives 109 and 106 gives
    // 107. Dropping only the answer's structure lets the request go out and makes the reading
    // fail.
    DropStructure(907);
    Change(bank, {{CWTChangeBankPwdDlg::IDC_FUND_PASSWORD, "888888"}, {CWTChangeBankPwdDlg::IDC_BANK_PASSWORD, "111111"},
                  {PwdChangeForm::IDC_NEW, "333333"}, {PwdChangeForm::IDC_CONFIRM, "333333"}});
    EXPECT_EQ(LastText(), "创建字典数据失败!");
    DropStructure(109);
    CWTChangeZjMm* fund = Fund();
    Change(fund, {{PwdChangeForm::IDC_CURRENT, "888888"}, {PwdChangeForm::IDC_NEW, "777777"},
                  {PwdChangeForm::IDC_CONFIRM, "777777"}});
    EXPECT_EQ(LastText(), "创建字典数据失败!");
    EXPECT_EQ(g_shown.back().caption, "提示");
    DropStructure(107);
    g_shown.clear();
    // The current password is 135792 here, because the change after the faults succeeded. With
    // 123456 the local check would stop the request before the missing structure mattered.
    ChangeTrade(f, "135792", "246813", "246813");
    EXPECT_EQ(LastText(), "创建字典数据失败!");
    // A failed reading must still free the form, or it would stay busy and take no further change.
    EXPECT_TRUE(f->Idle());
}

} // namespace
