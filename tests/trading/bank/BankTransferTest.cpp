// The bank transfer forms, both directions, against the test gateway: the
// password rows by a bank's code and by the broker's keys, what goes to the
// gateway, the confirmation, the amount edit, the risk notice, the
// keyboard link and the failed answers.
#include "tests/trading/bank/BankFormFixture.h"

namespace {

using namespace banktest;

// Drives the transfer forms through their own controls and compares what comes out: the boxes
// recorded in g_shown, the last request for function 900, the stored currency and the places of
// the rows. A test scripts the gateway's bank list and logs in before it opens a form, because the
// form fills in its banks and currency at opening. Transfer then types, submits and waits for the
// form to settle. Two further tests use the base fixture to send key events and to measure where
// the soft keyboard stands inside a real main frame. Settings and link state are globals, so the
// order of steps matters.
class BankTransfer : public BankForms {
protected:
    // The direction picks the class, while the form itself is told the slot. Function 900 sits in
    // the upper 16 bits of the id and the slot in the lower ones: slot 1 gives 900 * 65536 + 1 =
    // 58982401. For direction 0 the slot argument is ignored. The second class comes back through
    // a pointer to the first, so the helpers below serve both.
    CWTYhtoZqDlg* Open(int direction, int slot = 1)
    {
        if (direction == 0)
            return Make<CWTYhtoZqDlg>({{dispatch::FormSetting::FunctionId, 900 << 16},
                                       {dispatch::FormSetting::Direction, 0}});
        return Make<CWTZqtoYhDlg>({{dispatch::FormSetting::FunctionId, (900 << 16) | slot},
                                   {dispatch::FormSetting::Direction, slot}});
    }
    static QComboBox* Combo(CWTYhtoZqDlg* f, int id) { return qobject_cast<QComboBox*>(f->item(id)); }
    static QLineEdit* Amount(CWTYhtoZqDlg* f) { return qobject_cast<QLineEdit*>(f->item(CWTYhtoZqDlg::IDC_AMOUNT)); }
    static void ChooseBank(CWTYhtoZqDlg* f, int index)
    {
        Combo(f, CWTYhtoZqDlg::IDC_BANK)->setCurrentIndex(index);
        // The handler is called directly because choosing the index that is already current makes
        // the combo emit no change signal. A test that picks bank 0 on a form already showing bank
        // 0 would otherwise not apply its code.
        f->OnBankChange();
    }
    static void ChooseCurrency(CWTYhtoZqDlg* f, int index)
    {
        Combo(f, CWTYhtoZqDlg::IDC_CURRENCY)->setCurrentIndex(index);
        f->OnCurrencyChange();
    }
    // Types the shown passwords and the amount, then presses the button.
    void Transfer(CWTYhtoZqDlg* f, const std::string& bankPassword, const std::string& fundPassword,
                  const std::string& amount)
    {
        // A password whose row is disabled is skipped, so a caller may pass any text for a row the
        // bank's code has taken away. Typing into it would test a state the customer cannot reach.
        if (f->ItemEnabled(CWTYhtoZqDlg::IDC_BANK_PASSWORD))
            TypePassword(f, CWTYhtoZqDlg::IDC_BANK_PASSWORD, bankPassword);
        if (f->ItemEnabled(CWTYhtoZqDlg::IDC_FUND_PASSWORD))
            TypePassword(f, CWTYhtoZqDlg::IDC_FUND_PASSWORD, fundPassword);
        Amount(f)->setText(QString::fromStdString(amount));
        f->Submit();
        // A failed assertion here returns from this helper and not from the test that called it,
        // so the caller's checks still run and may fail as a consequence.
        ASSERT_TRUE(Settle(f));
    }
    // Builds a login script with one inner list per bank, in combo order. The tests here repeat
    // one value through each list, so it does not matter which position a direction reads.
    static gw::LoginScript Banks(std::vector<std::vector<int>> codes)
    {
        gw::LoginScript sc;
        // The count is taken before the move below, which may leave the list empty.
        sc.banks = int(codes.size());
        sc.bankCodes = std::move(codes);
        return sc;
    }
};

TEST(BankTransferFactory, TheDispatcherMakesBothDirections)
{
    RegisterBankTransferForms();
    struct Case {
        dispatch::FormClass cls;
        // The three expected values part at slot 7: the direction folds to 1 while the tag keeps
        // the 7. Slots 0 and 1 alone could not tell the two apart.
        int slot, direction, tag;
    } cases[] = {{dispatch::FormClass::WTYhtoZqDlg, 0, 0, 0}, {dispatch::FormClass::WTZqtoYhDlg, 1, 1, 1},
                 {dispatch::FormClass::WTZqtoYhDlg, 7, 1, 7}};
    for (const Case& c : cases) {
        std::unique_ptr<dispatch::CFunctionForm> f(dispatch::MakeForm(c.cls, 0, 0));
        auto* form = dynamic_cast<CWTYhtoZqDlg*>(f.get());
        // The second class must also pass this cast to the first one. A null result ends the test
        // here, before the pointer is used.
        ASSERT_NE(form, nullptr);
        form->SetSetting(dispatch::FormSetting::FunctionId, (900 << 16) | c.slot);
        form->SetSetting(dispatch::FormSetting::Direction, c.slot);
        EXPECT_EQ(form->DirectionValue(), c.direction);
        EXPECT_EQ(form->FormTag(), c.tag);
        EXPECT_EQ(form->TemplateId(), c.direction ? 1608 : 1084);
        // Both pointers name the same object. Ownership is given up before the delete, or the
        // smart pointer would delete the form a second time at the end of the round.
        f.release();
        delete form;
    }
}

// Code 0 takes both password rows away, 1 leaves the fund password, 2 the bank password and 3
// both; 4 and -1 lay out like 3. A row that goes lets those below move up one place of 32 pixels.
// With code 1 the fund password moves from 144 to 112, the currency to 144, the amount to 176 and
// the button to 208.
TEST_F(BankTransfer, PerBankCodesLayTheRowsOut)
{
    LogIn(Banks({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {-1, -1, -1}}));
    CWTYhtoZqDlg* f = Open(0);
    // The dialog's rows, as laid out before any code applied.
    const int row1 = 112, row2 = 144, row3 = 176, row4 = 208, button = 246;
    struct Case {
        // This is the index in the combo and not the code: index 5 stands for the bank whose code
        // is -1. The last case returns to bank 0 after full layouts, which shows that the places
        // are worked out anew and do not add up over several changes.
        int bank;
        bool bankRow, fundRow, keyboard;
        int fundTop, currencyTop, amountTop, buttonTop;
        const char* png;
    } cases[] = {
        {0, false, false, false, row2, row1, row2, row3, "bank_transfer_code0.png"},
        {1, false, true, true, row1, row2, row3, row4, "bank_transfer_code1.png"},
        {2, true, false, true, row2, row2, row3, row4, "bank_transfer_code2.png"},
        {3, true, true, true, row2, row3, row4, button, "bank_transfer_code3.png"},
        {4, true, true, true, row2, row3, row4, button, nullptr},
        {5, true, true, true, row2, row3, row4, button, nullptr},
        {0, false, false, false, row2, row1, row2, row3, nullptr},
    };
    for (const Case& c : cases) {
        ChooseBank(f, c.bank);
        SCOPED_TRACE(c.bank);
        EXPECT_EQ(f->ItemShown(CWTYhtoZqDlg::IDC_BANK_PASSWORD), c.bankRow);
        EXPECT_EQ(f->ItemShown(CWTYhtoZqDlg::IDC_BANK_PASSWORD_LABEL), c.bankRow);
        EXPECT_EQ(f->ItemEnabled(CWTYhtoZqDlg::IDC_BANK_PASSWORD), c.bankRow);
        EXPECT_EQ(f->ItemShown(CWTYhtoZqDlg::IDC_FUND_PASSWORD), c.fundRow);
        EXPECT_EQ(f->ItemShown(CWTYhtoZqDlg::IDC_KEYBOARD), c.keyboard);
        // A hidden fund row has no place worth checking, so the fundTop of those cases is a
        // filler.
        if (c.fundRow) {
            EXPECT_EQ(Top(f, CWTYhtoZqDlg::IDC_FUND_PASSWORD), c.fundTop);
        }
        EXPECT_EQ(Top(f, CWTYhtoZqDlg::IDC_CURRENCY), c.currencyTop);
        EXPECT_EQ(Top(f, CWTYhtoZqDlg::IDC_AMOUNT), c.amountTop);
        // The unit label takes its row label's top, the button an input's.
        EXPECT_EQ(Top(f, CWTYhtoZqDlg::IDC_UNIT), Top(f, CWTYhtoZqDlg::IDC_AMOUNT_LABEL));
        EXPECT_EQ(Top(f, CWTYhtoZqDlg::IDC_TRANSFER), c.buttonTop);
        // A moved control keeps its left edge and size.
        EXPECT_EQ(f->item(CWTYhtoZqDlg::IDC_CURRENCY)->x(), 170);
        EXPECT_EQ(f->item(CWTYhtoZqDlg::IDC_CURRENCY)->width(), 150);
        // Losing the last password row must also close a keyboard that is open, as there is no
        // edit left for it to type into. The other codes make no claim about it here.
        if (!c.keyboard) {
            EXPECT_FALSE(f->KeyboardOpen());
        }
        if (c.png)
            Save(f, c.png);
    }
    // With no password row the request goes out with empty passwords.
    ChooseBank(f, 0);
    Transfer(f, "", "", "50");
    // In the request, field 135 carries the fund password, 1104 the bank password and 1101 the
    // bank. Both password fields are still present when empty, as at() would fail on a missing
    // one.
    const auto r = LastRequest(900);
    EXPECT_EQ(r.at(135), "");
    EXPECT_EQ(r.at(1104), "");
    EXPECT_EQ(r.at(1101), "B0");
    EXPECT_EQ(LastText(), "转帐已报");
}

TEST_F(BankTransfer, BrokerKeysLayTheRowsOutWithoutPerBankCodes)
{
    gw::LoginScript sc;
    // Leaves the per-bank codes out of the dictionary, which makes the form fall back to the two
    // broker settings changed in the loop.
    sc.bankCodesInDictionary = false;
    LogIn(sc);
    struct Case {
        // The key columns stand with the fund first, the expected rows with the bank first. The
        // case {1, 0} therefore reads as no bank row and a fund row.
        int fund, bank;
        bool bankRow, fundRow;
        // Starts at 176 with both rows present and loses 32 for each one missing: 144 with one,
        // 112 with none.
        int currencyTop;
        const char* png;
    } cases[] = {
        {1, 1, true, true, 176, "bank_transfer_keys11.png"},
        {1, 0, false, true, 144, "bank_transfer_keys10.png"},
        {0, 1, true, false, 144, "bank_transfer_keys01.png"},
        {0, 0, false, false, 112, "bank_transfer_keys00.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        // Both keys are set before the form is opened, and each case opens its own form, so a
        // layout from the case before cannot carry over.
        g_brokerSettings.zjmmSecuritiesToBank = c.fund;
        g_brokerSettings.yhmmSecuritiesToBank = c.bank;
        CWTYhtoZqDlg* f = Open(1);
        EXPECT_EQ(f->ItemShown(CWTYhtoZqDlg::IDC_BANK_PASSWORD), c.bankRow);
        EXPECT_EQ(f->ItemShown(CWTYhtoZqDlg::IDC_FUND_PASSWORD), c.fundRow);
        EXPECT_EQ(Top(f, CWTYhtoZqDlg::IDC_CURRENCY), c.currencyTop);
        // The keys never hide the keyboard button.
        EXPECT_TRUE(f->ItemShown(CWTYhtoZqDlg::IDC_KEYBOARD));
        Save(f, c.png);
        forms.clear();
    }
}

TEST_F(BankTransfer, TheTransferGoesOutAsTypedAndRemembersItsCurrency)
{
    LogIn(Banks({{3, 3, 3}, {3, 3, 3}}));
    CWTYhtoZqDlg* f = Open(0);
    // Bank 1 and currency 1 are chosen because both differ from the first entries. Had the form
    // sent its defaults, the request would hold B0 and 0 in place of B1 and 1.
    ChooseBank(f, 1);
    ChooseCurrency(f, 1);
    EXPECT_EQ(f->ItemText(CWTYhtoZqDlg::IDC_UNIT), "美元");
    Transfer(f, "111111", "888888", "100");
    // The confirmation comes first and the answer last. The checks use the two ends of the list,
    // so a further box between them would not upset them.
    ASSERT_GE(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "你确定要从银行转出资金100美元吗?");
    EXPECT_EQ(g_shown[0].caption, "确认提示");
    EXPECT_EQ(g_shown[0].kind, 1);
    EXPECT_EQ(g_shown[0].icon, 32);
    EXPECT_EQ(g_shown.back().text, "转帐已报");
    EXPECT_EQ(g_shown.back().caption, "转帐已报");
    const auto r = LastRequest(900);
    // Field 1108 tells the direction, 0 here and 1 for the other form; 1107 is the amount as typed
    // and 132 the index of the currency.
    EXPECT_EQ(r.at(1108), "0");
    EXPECT_EQ(r.at(1101), "B1");
    EXPECT_EQ(r.at(135), "888888");
    EXPECT_EQ(r.at(1104), "111111");
    EXPECT_EQ(r.at(1107), "100");
    EXPECT_EQ(r.at(132), "1");
    EXPECT_EQ(r.at(134), "123456");
    // After the answer: passwords and amount empty, bank and currency kept,
    // the currency also for the next start.
    EXPECT_TRUE(f->item(CWTYhtoZqDlg::IDC_BANK_PASSWORD)->property("text").toString().isEmpty());
    EXPECT_EQ(dynamic_cast<CPwdEdit*>(f->item(CWTYhtoZqDlg::IDC_FUND_PASSWORD))->plainLength(), 0);
    EXPECT_TRUE(Amount(f)->text().isEmpty());
    EXPECT_EQ(f->CurrencyIndex(), 1);
    EXPECT_EQ(f->BankIndex(), 1);
    // Each direction stores its currency under its own key: YHZQ for this form, ZQYH for the
    // other.
    EXPECT_EQ(Ini("MONEY", "YHZQ"), "1");
    EXPECT_TRUE(f->Idle());
    EXPECT_TRUE(f->ItemEnabled(CWTYhtoZqDlg::IDC_TRANSFER));
    // The first form is dropped before another is opened, so the currency checked next can only
    // have come from the stored value.
    forms.clear();
    EXPECT_EQ(Open(0)->CurrencyIndex(), 1);
}

TEST_F(BankTransfer, CancelInTheConfirmationSendsAndStoresNothing)
{
    LogIn();
    CWTYhtoZqDlg* f = Open(1);
    ChooseCurrency(f, 2);
    // Queues the answer for the next box, which is the confirmation. It has to be set before
    // Transfer, since the box comes up inside Submit.
    g_answers = {IDCANCEL};
    Transfer(f, "111111", "888888", "20");
    // Three things together show that the cancel came in time: no request counted, no currency
    // stored under this direction's key, and no second box after the question.
    EXPECT_EQ(Requests(900), 0u);
    EXPECT_EQ(Ini("MONEY", "ZQYH"), "");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "你确定要从证券部转出资金20港币吗?");
    // The entries stay as they were.
    EXPECT_EQ(Amount(f)->text(), "20");
    EXPECT_EQ(dynamic_cast<CPwdEdit*>(f->item(CWTYhtoZqDlg::IDC_BANK_PASSWORD))->plainLength(), 6);
}

// One form goes through every answer in turn, so each step also proves that the one before left it
// fit for another transfer.
TEST_F(BankTransfer, TheOtherDirectionAndTheGatewaysRefusals)
{
    LogIn();
    // Default banks: code 2 for securities to bank (the bank password only).
    CWTYhtoZqDlg* f = Open(1, 1);
    Transfer(f, "111111", "", "300");
    auto r = LastRequest(900);
    EXPECT_EQ(r.at(1108), "1");
    // The fund row is absent for this bank, and the empty field shows that nothing was sent in its
    // place.
    EXPECT_EQ(r.at(135), "");
    EXPECT_EQ(r.at(1104), "111111");
    EXPECT_EQ(LastText(), "转帐已报");
    // A wrong bank password: the broker's reason, nothing else changed.
    g_shown.clear();
    Transfer(f, "222222", "", "300");
    EXPECT_EQ(LastText(), "银行密码错误");
    EXPECT_EQ(g_shown.back().icon, 48);
    // More than the account holds.
    Transfer(f, "111111", "", "99999999");
    // The amount has eight digits, within the nine the edit accepts, so it reaches the gateway
    // whole and the refusal comes from there.
    EXPECT_EQ(LastText(), "可用资金不足");
    // Failed answers, each with its text; the form is idle again after each.
    struct Case {
        gw::FunctionFault fault;
        const char* text;
        // The caption separates two kinds of failure: an answer the form cannot use is captioned
        // as an error, while a reason given by the gateway comes as a hint.
        const char* caption;
    } cases[] = {
        {selltest::EmptyAnswer(), "转帐错误!", "错误"},
        {selltest::GatewayError(-4), "操作应答失败!你的帐号被冻结!", "提示"},
        {selltest::Garbage(), "创建字典数据失败!", "错误"},
        {selltest::Refusal("银行系统维护"), "银行系统维护", "提示"},
    };
    for (const Case& c : cases) {
        gateway.SetFunctionFault(900, c.fault);
        Transfer(f, "111111", "", "1");
        EXPECT_EQ(LastText(), c.text);
        EXPECT_EQ(g_shown.back().caption, c.caption);
        EXPECT_TRUE(f->Idle());
        EXPECT_TRUE(f->ItemEnabled(CWTYhtoZqDlg::IDC_BANK));
    }
    // An empty fault returns the gateway to ordinary answers, so the next failure can come only
    // from the structure dropped below.
    gateway.SetFunctionFault(900, gw::FunctionFault {});
    // An answer the dictionary has no structure for.
    DropStructure(901);
    Transfer(f, "111111", "", "1");
    EXPECT_EQ(LastText(), "创建字典数据失败!");
    // An answer for another form is not shown; its slot is freed, and the
    // socket layer's error notice ends the wait.
    const size_t shown = g_shown.size(), sent = Requests(900);
    gw::FunctionFault other;
    other.otherSubTag = 77;
    // The fault makes the answer carry sub tag 77, which is not this form's.
    gateway.SetFunctionFault(900, other);
    TypePassword(f, CWTYhtoZqDlg::IDC_BANK_PASSWORD, "111111");
    Amount(f)->setText("1");
    f->Submit();
    // Watches the request counter and the link's busy flag instead of the form, because the form
    // stays busy when the answer is not its own. The counter alone would be satisfied before the
    // answer had arrived.
    ASSERT_TRUE(logintest::SpinUntil([&] { return Requests(900) == sent + 1 && !g_linkState.requestBusy; }));
    Pump();
    EXPECT_EQ(g_shown.size(), shown + 1); // the confirmation only
    // The link is free again while the form still waits, which is why the error notice has to be
    // sent before the button comes back.
    EXPECT_FALSE(f->Idle());
    SendMessage(f->GetSafeHwnd(), formkit::kMsgErrorReply, 0, 0);
    EXPECT_TRUE(f->Idle());
    EXPECT_TRUE(f->ItemEnabled(CWTYhtoZqDlg::IDC_TRANSFER));
}

TEST_F(BankTransfer, TheAmountEditTakesDecimalNumbersOnly)
{
    // Code 2 leaves the bank password as the one password row, so a single typed password is
    // enough to get as far as the amount check.
    gw::LoginScript sc = Banks({{2, 2, 2}});
    LogIn(sc);
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        CWTYhtoZqDlg* f = Open(direction);
        QLineEdit* a = Amount(f);
        a->setFocus();
        // The letter and the minus sign are dropped as they are typed and the rest is kept, giving
        // 12.5.
        for (const char* key : {"1", "a", "2", "-", ".", "5"}) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(key));
            QApplication::sendEvent(a, &press);
        }
        EXPECT_EQ(a->text(), "12.5");
        // Pasted text that is no number puts the last one back.
        a->setText("1..2");
        EXPECT_EQ(a->text(), "12.5");
        a->setText("7x");
        EXPECT_EQ(a->text(), "12.5");
        // Too many digits are cut and not refused: ten digits leave the first nine, where text
        // that is no number brings back the old value.
        a->setText("1234567890");
        EXPECT_EQ(a->text(), "123456789");
        // Empty becomes 0.000, which is not above zero.
        a->setText("");
        // Cleared in each round so that the count of one below means the box of this submit.
        g_shown.clear();
        TypePassword(f, CWTYhtoZqDlg::IDC_BANK_PASSWORD, "111111");
        f->Submit();
        EXPECT_EQ(a->text(), "0.000");
        ASSERT_EQ(g_shown.size(), 1u);
        // The two forms word the same refusal differently: only the one for direction 1 ends in an
        // exclamation mark.
        EXPECT_EQ(g_shown[0].text, direction ? "请输入转帐金额!" : "请输入转帐金额");
        EXPECT_EQ(Requests(900), 0u);
        forms.clear();
    }
}

TEST_F(BankTransfer, RefusalsBeforeSending)
{
    gw::LoginScript sc;
    sc.banks = 0;
    LogIn(sc);
    // A stored currency out of range reads as renminbi.
    WriteIniString("MONEY", "YHZQ", "5", g_clientConfig.newmodemIni.c_str());
    // The form reads the stored currency while opening, so the value 5 had to be written before
    // this line. It falls back to index 0.
    CWTYhtoZqDlg* f = Open(0);
    EXPECT_EQ(f->CurrencyIndex(), 0);
    EXPECT_EQ(Combo(f, CWTYhtoZqDlg::IDC_BANK)->count(), 0);
    EXPECT_EQ(f->BankIndex(), -1);
    // No bank: the dialog's rows stay and a submit names the bank.
    EXPECT_TRUE(f->ItemShown(CWTYhtoZqDlg::IDC_BANK_PASSWORD));
    EXPECT_TRUE(f->ItemShown(CWTYhtoZqDlg::IDC_FUND_PASSWORD));
    Amount(f)->setText("10");
    // Both passwords are still empty here, yet the one box names the bank, so the bank is checked
    // before the passwords.
    f->Submit();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "银行选择有误!");
    EXPECT_EQ(g_shown[0].icon, 48);
    EXPECT_EQ(Requests(900), 0u);
    Save(f, "bank_transfer_no_bank.png");
}

TEST_F(BankTransfer, MissingPasswordsAreNamed)
{
    LogIn(Banks({{3, 3, 3}}));
    CWTYhtoZqDlg* f = Open(0);
    Amount(f)->setText("10");
    // The first submit stops at the bank password although the fund password is missing too. Once
    // the bank password is typed, the second gets as far as the fund password, so two submits give
    // two boxes.
    f->Submit();
    TypePassword(f, CWTYhtoZqDlg::IDC_BANK_PASSWORD, "111111");
    f->Submit();
    EXPECT_EQ(Texts(), (std::vector<std::string> {"请输入银行转帐密码", "请输入资金密码"}));
    EXPECT_EQ(Requests(900), 0u);
}

TEST_F(BankTransfer, BrokerThreeShowsNamesAndTheConfirmationModeItsTexts)
{
    LogIn(Banks({{3, 3, 3}}));
    // Both switches are set before the form is opened, as the bank's name, the title and the
    // labels are checked without any further step.
    g_brokerSettings.QSUID = 3;
    trees::g_treeLoginExtras.specialBranch = 1;
    CWTYhtoZqDlg* f = Open(1);
    EXPECT_EQ(Combo(f, CWTYhtoZqDlg::IDC_BANK)->currentText(), wtshell::DisplayText(g_bankTable.banks[0].name));
    EXPECT_EQ(f->Title(), "取 消 交 易 资 金 确 认");
    EXPECT_EQ(f->ItemText(CWTYhtoZqDlg::IDC_AMOUNT_LABEL), "确认金额:");
    Save(f, "bank_transfer_confirmation_mode.png");
    Transfer(f, "111111", "888888", "5");
    ASSERT_GE(g_shown.size(), 2u);
    // In this mode the question and the answer both change their wording, and the amount still
    // takes the unit of the chosen currency.
    EXPECT_EQ(g_shown[0].text, "你确定要取消资金确认5元吗?");
    EXPECT_EQ(g_shown.back().text, "请求已报");
    EXPECT_EQ(g_shown.back().caption, "成功");
}

TEST_F(BankTransfer, TheRiskNoticeAtEveryActivation)
{
    LogIn();
    g_tradeSettings.riskNotice = "转帐有风险";
    CWTYhtoZqDlg* f = Open(0);
    // Activation is sent twice to the same form to show that an accepted notice is not remembered:
    // the count must reach 2, not stay at 1.
    SendMessage(f->GetSafeHwnd(), formkit::kMsgActivate, 0, 0);
    SendMessage(f->GetSafeHwnd(), formkit::kMsgActivate, 0, 0);
    EXPECT_EQ(risks, 2);
    EXPECT_EQ(shell.blankViews, 0);
    // Cancel leaves to the blank view and closes the keyboard.
    EXPECT_TRUE(f->KeyboardOpen());
    // From here the notice is declined. The count of blank views goes from 0 to 1, so the form
    // leaves once for the one refusal.
    riskAnswer = IDCANCEL;
    SendMessage(f->GetSafeHwnd(), formkit::kMsgActivate, 0, 0);
    EXPECT_EQ(risks, 3);
    EXPECT_EQ(shell.blankViews, 1);
    EXPECT_FALSE(f->KeyboardOpen());
    // Without a notice nothing is asked.
    g_tradeSettings.riskNotice.clear();
    SendMessage(f->GetSafeHwnd(), formkit::kMsgActivate, 0, 0);
    EXPECT_EQ(risks, 3);
}

TEST_F(BankTransfer, TheKeyboardTypesEncipheredIntoItsEdit)
{
    LogIn(Banks({{3, 3, 3}}));
    CWTYhtoZqDlg* f = Open(0);
    ASSERT_TRUE(f->KeyboardOpen());
    const HWND h = f->GetSafeHwnd();
    // A soft key message carries the character in its first parameter and the index of the target
    // edit in its second. Two values of the second are commands instead: 99 is the enter key, with
    // the edit named in the first, and 98 closes the keyboard.
    for (char c : std::string("111111"))
        SendMessage(h, formkit::kMsgSoftKey, WPARAM(c), CWTYhtoZqDlg::kBankEdit);
    for (char c : std::string("888888"))
        SendMessage(h, formkit::kMsgSoftKey, WPARAM(c), CWTYhtoZqDlg::kFundEdit);
    // These passwords came by message and not through TypePassword, so they are entered in typed
    // by hand.
    typed.insert("111111");
    typed.insert("888888");
    // An index without an edit and an unknown edit with the enter key
    // change nothing.
    SendMessage(h, formkit::kMsgSoftKey, WPARAM('9'), 3);
    SendMessage(h, formkit::kMsgSoftKey, 42, 99);
    Pump();
    auto* bank = dynamic_cast<CPwdEdit*>(f->item(CWTYhtoZqDlg::IDC_BANK_PASSWORD));
    auto* fund = dynamic_cast<CPwdEdit*>(f->item(CWTYhtoZqDlg::IDC_FUND_PASSWORD));
    // The edits show six stars each. Had either of the stray messages above reached an edit, one
    // of them would hold a seventh character or have lost one.
    EXPECT_EQ(bank->text(), "******");
    EXPECT_EQ(fund->text(), "******");
    EXPECT_EQ(bank->plainLength(), 6);
    // The enter key focuses its edit, then Enter moves on from there.
    SendMessage(h, formkit::kMsgSoftKey, CWTYhtoZqDlg::kBankEdit, 99);
    Pump();
    // The key named the bank edit, yet the focus ends on the fund password: enter goes first to
    // the named edit and then one input further.
    EXPECT_EQ(f->FocusedItem(), int(CWTYhtoZqDlg::IDC_FUND_PASSWORD));
    // The keyboard closing itself.
    SendMessage(h, formkit::kMsgSoftKey, 0, 98);
    EXPECT_FALSE(f->KeyboardOpen());
    Amount(f)->setText("8");
    f->Submit();
    ASSERT_TRUE(Settle(f));
    // What was typed by message must reach the gateway in plain, each password in its own field.
    // This shows that the edits could decipher what the keyboard put in.
    const auto r = LastRequest(900);
    EXPECT_EQ(r.at(1104), "111111");
    EXPECT_EQ(r.at(135), "888888");
    EXPECT_EQ(LastText(), "转帐已报");
    // The reset opens the keyboard again.
    EXPECT_TRUE(f->KeyboardOpen());
}

} // namespace

namespace {

using namespace banktest;

// The busy flag is set by hand, so no request is really out. The same key event is sent twice, and
// only the flag differs between the two results.
TEST_F(BankForms, EscapeLeavesOnlyWhileNothingIsOutstanding)
{
    LogIn();
    auto* f = Make<CWTYhtoZqDlg>({{dispatch::FormSetting::Direction, 0}});
    ASSERT_TRUE(f->KeyboardOpen());
    QWidget* amount = f->item(CWTYhtoZqDlg::IDC_AMOUNT);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // While a request is out the key is taken and nothing happens.
    g_linkState.requestBusy = 1;
    QApplication::sendEvent(amount, &escape);
    EXPECT_EQ(shell.blankViews, 0);
    EXPECT_TRUE(f->KeyboardOpen());
    g_linkState.requestBusy = 0;
    QApplication::sendEvent(amount, &escape);
    EXPECT_EQ(shell.blankViews, 1);
    EXPECT_FALSE(f->KeyboardOpen());
    // Up and Down move between the inputs, never onto the transfer button.
    amount->setFocus();
    Pump();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(amount, &down);
    // The amount is the last input, so Down has nowhere to go and the focus stays. Up then leads
    // to the currency, the input above it.
    EXPECT_EQ(f->FocusedItem(), int(CWTYhtoZqDlg::IDC_AMOUNT));
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(amount, &up);
    EXPECT_EQ(f->FocusedItem(), int(CWTYhtoZqDlg::IDC_CURRENCY));
}

} // namespace

#include <QApplication>
#include <QScreen>

#include "trading/account/WTChangeBankPwdDlg.h"
#include "trading/account/WTChangePwdDlg.h"
#include "trading/shell/controls/SoftKeyboardDlg.h"
#include "trading/shell/dispatch/FunctionDispatcher.h"
#include "trading/shell/frame/FrameSplitter.h"
#include "trading/shell/frame/MainFrame.h"

namespace {

using namespace banktest;

// Works on the real windows in screen coordinates, since the keyboard is a top-level window of its
// own and the fields belong to the form. A test polls Beside until it holds and prints Where if it
// does not.
class KeyboardBeside : public BankForms {
protected:
    void SetUp() override
    {
        BankForms::SetUp();
        // A keyboard an earlier test left open is not this test's.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* k = dynamic_cast<CSoftKeyboardDlg*>(w); k && k->isVisible())
                k->hide();
    }
    // Returns the first visible keyboard among the top-level windows, or null. This is the right
    // one only while no other is showing, which SetUp and the closing at the end of each round see
    // to.
    static CSoftKeyboardDlg* Keyboard()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* k = dynamic_cast<CSoftKeyboardDlg*>(w); k && k->isVisible())
                return k;
        return nullptr;
    }
    // Lists the places of keyboard, button and visible fields for a failure message, each as name,
    // corner and size, such as "button 300,120 60x22; ". Parts that do not exist are left out.
    static std::string Where(QWidget* form)
    {
        std::string out;
        auto rect = [&](const char* name, const QRect& r) {
            out += std::string(name) + " " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                   std::to_string(r.width()) + "x" + std::to_string(r.height()) + "; ";
        };
        if (CSoftKeyboardDlg* k = Keyboard())
            rect("keyboard", k->frameGeometry());
        if (QWidget* b = form->findChild<QWidget*>(QString::number(formkit::kKeyboardButton)))
            rect("button", QRect(b->mapToGlobal(QPoint(0, 0)), b->size()));
        for (QWidget* field : form->findChildren<QWidget*>())
            if ((qobject_cast<QLineEdit*>(field) || qobject_cast<QComboBox*>(field)) && field->isVisible())
                rect(field->objectName().toStdString().c_str(), QRect(field->mapToGlobal(QPoint(0, 0)), field->size()));
        return out;
    }
    // The keyboard stands beside the form's keyboard button, on its right
    // clear of every field of the form.
    static bool Beside(QWidget* form)
    {
        CSoftKeyboardDlg* k = Keyboard();
        QWidget* button = form->findChild<QWidget*>(QString::number(formkit::kKeyboardButton));
        if (!k || !button || !button->isVisible())
            return false;
        const QRect b(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QRect kb = k->frameGeometry();
        // QRect::right() is the last column inside the rectangle, so touching edges differ by one.
        // A button at x 300 with width 60 has right() 359, and a keyboard on its right must start
        // at 360. The tops must be level as well.
        if (kb.top() != b.top() || (kb.left() != b.right() + 1 && kb.right() + 1 != b.left()))
            return false;
        // Left of the button only where the screen has no room on its right.
        if (kb.right() + 1 == b.left())
            return b.right() + 1 + kb.width() > QApplication::primaryScreen()->geometry().width();
        // Reached only with the keyboard on the right of the button. Hidden fields are passed
        // over, as a bank's code may have taken their rows away.
        for (QWidget* field : form->findChildren<QWidget*>())
            if (qobject_cast<QLineEdit*>(field) || qobject_cast<QComboBox*>(field))
                if (field->isVisible() && QRect(field->mapToGlobal(QPoint(0, 0)), field->size()).intersects(kb))
                    return false;
        return true;
    }
};

// Opened from the function tree into the frame, on the first opening as on
// the next, the keyboard leaves the fields free.
TEST_F(KeyboardBeside, TheFirstOpeningAsTheNext)
{
    LogIn();
    RegisterBankTransferForms();
    RegisterPasswordForms();
    RegisterBankPasswordForm();
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    // A fixed size makes the places of the form and its button the same in each run.
    frame.setGeometry(0, 0, 780, 560);
    frame.show();
    Pump();
    const struct {
        int id;
        const char* text;
    } functions[] = {{900 << 16, "银行转证券"}, {(900 << 16) | 1, "证券转银行"}, {(906 << 16) | 9, "修改银行密码"},
                     {3005, "修改密码"}};
    // The second round opens the same functions again in the same frame, which may take another
    // path than the first opening and must end with the same placement.
    for (int round = 0; round < 2; ++round)
        for (const auto& f : functions) {
            SCOPED_TRACE(std::string(f.text) + (round ? " again" : " first"));
            dispatch::OpenFunctionForm(f.id, f.text, nullptr);
            Pump();
            auto* form = dynamic_cast<formkit::SecureForm*>(frame.Splitter()->PaneView(1));
            ASSERT_NE(form, nullptr);
            // Opens the keyboard only where the form has not done so itself, so the loop serves
            // forms of both habits.
            if (!form->KeyboardOpen())
                form->OpenKeyboard();
            // The placement is polled because it may settle only after further events. The text
            // from Where is built only when the check fails.
            EXPECT_TRUE(logintest::SpinUntil([&] { Pump(); return Beside(form); }, 3000)) << Where(form);
            if (round == 0 && f.id == (900 << 16))
                Save(&frame, "bank_keyboard_first.png");
            // Closed before the next form opens, so that Keyboard cannot find the one belonging to
            // this form.
            form->CloseKeyboard();
        }
    // The form instances are destroyed while the frame still exists; the frame itself goes at the
    // end of the test.
    dispatch::DestroyFormInstances();
}

} // namespace
