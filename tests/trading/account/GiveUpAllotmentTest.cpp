// The give-up of won allotments (the trade password form's second mode)
// against the test gateway: the order of kind 65 at price 1, the unit of
// bonds, the code resolved on every focus of the quantity, the refusals and
// the failed answers.
#include "tests/trading/formkit/FormDialogsFake.h"
#include "tests/trading/bank/BankFormFixture.h"

namespace {

using namespace banktest;

class GiveUp : public BankForms {
protected:
    CWTChangePwdDlg* Open()
    {
        auto* f = Make<CWTChangePwdDlg>({{dispatch::FormSetting::FunctionId, 3047}, {dispatch::FormSetting::GiveUp, 1}});
        code = qobject_cast<QLineEdit*>(f->item(CWTChangePwdDlg::IDC_CODE));
        quantity = qobject_cast<QLineEdit*>(f->item(CWTChangePwdDlg::IDC_QUANTITY));
        return f;
    }
    // Types the code, moves into the quantity (the code is resolved), types
    // it and presses the button.
    void Enter(CWTChangePwdDlg* f, const std::string& c, const std::string& q)
    {
        code->setText(QString::fromStdString(c));
        f->ResolveCode();
        quantity->setText(QString::fromStdString(q));
    }
    void Submit(CWTChangePwdDlg* f)
    {
        f->GiveUp();
        ASSERT_TRUE(Settle(f));
    }
    QLineEdit* code = nullptr;
    QLineEdit* quantity = nullptr;
};

TEST_F(GiveUp, AShareIsGivenUpAsAnOrderOfKind65)
{
    LogIn();
    CWTChangePwdDlg* f = Open();
    EXPECT_EQ(f->Mode(), 1);
    EXPECT_FALSE(f->ItemShown(CWTChangePwdDlg::IDC_CURRENT));
    EXPECT_FALSE(f->ItemShown(CWTChangePwdDlg::IDC_KEYBOARD));
    EXPECT_FALSE(f->KeyboardOpen());
    Enter(f, "600000", "007");
    EXPECT_EQ(quantity->text(), "7");
    EXPECT_EQ(f->ItemText(CWTChangePwdDlg::IDC_UNIT), "股");
    Save(f, "give_up_allotment.png");
    Submit(f);
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0].text, "你确定要放弃600000的中签吗?\r\n股东代码:A000000001\r\n放弃股数:7");
    EXPECT_EQ(g_shown[0].kind, 1);
    const auto r = LastRequest(202);
    EXPECT_EQ(r.at(130), "65");
    EXPECT_EQ(r.at(145), "1.00");
    EXPECT_EQ(r.at(144), "7");
    EXPECT_EQ(r.at(133), "0");
    EXPECT_EQ(r.at(140), "600000");
    EXPECT_EQ(r.at(123), "A000000001");
    EXPECT_EQ(g_shown[1].text, "以股东代码 A000000001进行交易,证券系统返回的合同号:F0001");
    // CLEAN empties the entry.
    EXPECT_TRUE(code->text().isEmpty());
    EXPECT_TRUE(quantity->text().isEmpty());
}

TEST_F(GiveUp, AShanghaiBondCountedInLotsGoesWithUnitOne)
{
    LogIn();
    g_brokerSettings.SHGZDW = 1;
    g_clientConfig.clean = 0;
    CWTChangePwdDlg* f = Open();
    Enter(f, "010107", "12");
    EXPECT_EQ(f->Exchange(), 1);
    EXPECT_EQ(f->QuantityUnit(), 1);
    EXPECT_EQ(f->ItemText(CWTChangePwdDlg::IDC_UNIT), "手");
    Submit(f);
    const auto r = LastRequest(202);
    EXPECT_EQ(r.at(133), "1");
    // The quantity goes as typed, not as pieces.
    EXPECT_EQ(r.at(144), "12");
    // CLEAN 0 keeps the entry.
    EXPECT_EQ(code->text(), "010107");
    EXPECT_EQ(quantity->text(), "12");
    // Without the key the bond goes in pieces; a share afterwards in shares.
    g_brokerSettings.SHGZDW = 0;
    f->ResolveCode();
    EXPECT_EQ(f->QuantityUnit(), 2);
    EXPECT_EQ(f->ItemText(CWTChangePwdDlg::IDC_UNIT), "张");
    Enter(f, "600000", "5");
    EXPECT_EQ(f->QuantityUnit(), 0);
    EXPECT_EQ(f->ItemText(CWTChangePwdDlg::IDC_UNIT), "股");
}

TEST_F(GiveUp, CodesOfOtherLengthsAreNotResolved)
{
    LogIn();
    int asked = 0;
    formtest::Dialogs().choice = [&](CChoiceDlg&) {
        ++asked;
        return IDCANCEL;
    };
    CWTChangePwdDlg* f = Open();
    code->setText("60000");
    f->ResolveCode();
    EXPECT_EQ(code->text(), "60000");
    code->setText("0001");
    f->ResolveCode();
    EXPECT_EQ(code->text().size(), 6);
    // Letters never get into the code, nor into the quantity.
    code->setText("12ab");
    EXPECT_EQ(code->text().size(), 6);
    quantity->setText("3x");
    EXPECT_TRUE(quantity->text().isEmpty());
    // The focus of the quantity edit resolves the code each time, and asks
    // again for a code whose exchange cannot be told.
    const int before = asked;
    code->setText("030001");
    for (int i = 0; i < 2; ++i) {
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(quantity, &in);
    }
    EXPECT_EQ(asked - before, 2);
    EXPECT_EQ(f->Exchange(), 0);
}

TEST_F(GiveUp, RefusalsAndFailedAnswers)
{
    LogIn();
    CWTChangePwdDlg* f = Open();
    Submit(f);
    Enter(f, "600000", "0");
    Submit(f);
    EXPECT_EQ(Texts(), (std::vector<std::string> {"请输入证券代码!", "请输入放弃股数!"}));
    // Cancel in the confirmation sends nothing.
    g_shown.clear();
    quantity->setText("100");
    g_answers = {IDCANCEL};
    Submit(f);
    EXPECT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(Requests(202), 0u);
    struct Case {
        gw::FunctionFault fault;
        const char* text;
    } cases[] = {
        {selltest::EmptyAnswer(), "放弃中签请求不成功!"},
        {selltest::GatewayError(-4), "放弃中签请求不成功!你的帐号被冻结!"},
        {selltest::Garbage(), "创建字典数据错误"},
        {selltest::Refusal("无中签记录"), "无中签记录"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        gateway.SetFunctionFault(202, c.fault);
        Submit(f);
        EXPECT_EQ(LastText(), c.text);
        // The entry stays and a second give-up can go.
        EXPECT_EQ(code->text(), "600000");
        EXPECT_TRUE(f->ItemEnabled(CWTChangePwdDlg::IDC_GIVE_UP));
    }
    gateway.SetFunctionFault(202, gw::FunctionFault {});
    DropStructure(203);
    Submit(f);
    EXPECT_EQ(LastText(), "创建字典数据错误");
}

} // namespace
