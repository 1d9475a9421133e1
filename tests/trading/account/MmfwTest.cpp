// The voting and service password form against the test gateway: the
// orders each action sends field by field, the checks, the vote code's
// lookup and a batch vote with one refusal.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>

#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/formkit/FormDialogsFake.h"
#include "tests/trading/link/login/LoginFixture.h"
#include "trading/orders/BatchHolderDlg.h"
#include "trading/orders/WTBuyLots.h"
#include "trading/formkit/FormState.h"
#include "trading/account/Mmfw.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace {

// Text of each box that MmfwBox answered, in the order shown. Tests clear the list between steps,
// so its size counts the boxes of one action and its back is the latest message. It is a global
// because the handler is a free function and cannot reach the fixture.
std::vector<std::string> g_mmfwBoxes;
// Answers every box with 1, the value of IDOK, so a confirmation lets the order go out.
int MmfwBox(const char* text, const char*, int, int)
{
    g_mmfwBoxes.push_back(text);
    return 1;
}

class Mmfw : public logintest::Login {
protected:
    // The form goes before the login fixture is torn down beneath it. The batch dialog's handler
    // is dropped because the one installed by the batch test refers to that test's local
    // variables.
    void TearDown() override
    {
        form.reset();
        formtest::Dialogs().batchHolder = nullptr;
        logintest::Login::TearDown();
    }
    // Logs in with a scripted number of shareholders, then opens the form in the mode the function
    // id selects: 3055 votes, 3056 activates the service password, 3057 reports it lost.
    void OpenForm(int functionId, int shareholders = 3)
    {
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        a.money = 1000;
        gateway.AddAccount(a);
        gw::LoginScript script;
        script.shareholders = shareholders;
        ASSERT_TRUE(Run(script));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        // The batch flag and the list of boxes outlive a single test, so both start clean here.
        formkit::SetBatchRunning(0);
        qortest::AnswerTradeBoxes(&MmfwBox);
        g_mmfwBoxes.clear();
        form = std::make_unique<CMmfw>();
        form->resize(500, 400);
        form->SetSetting(dispatch::FormSetting::FunctionId, functionId);
        form->OnInitialUpdate();
        form->show();
        SendMessage(form->GetSafeHwnd(), 0x5543, 0, 0);
    }
    // The first turns of the event loop let queued work start; without them the idle check could
    // pass before a request had begun. Then it waits until neither direction of the link is busy
    // and the form takes input again.
    bool Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return logintest::SpinUntil(
            [&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && form->InputReady(); });
    }
    // Fields of the newest 202 request, keyed by field number. With no request sent the map is
    // empty, so a missing order shows up as empty strings through [] and as an exception through
    // at().
    std::map<int, std::string> LastOrder()
    {
        const auto all = gateway.FunctionRequests(202);
        return all.empty() ? std::map<int, std::string>() : all.back();
    }
    std::unique_ptr<CMmfw> form;
};

// The code travels as an order quantity, so it must be a positive number within a signed 32-bit
// integer: 2147483647 passes and one more gives -1, as do zero and a letter.
TEST(MmfwRules, VerificationCodesThatFit)
{
    EXPECT_EQ(mmfw::VerificationQuantity("123456"), 123456);
    EXPECT_EQ(mmfw::VerificationQuantity("2147483647"), 2147483647LL);
    EXPECT_EQ(mmfw::VerificationQuantity("2147483648"), -1);
    EXPECT_EQ(mmfw::VerificationQuantity("1234567890123456"), -1);
    EXPECT_EQ(mmfw::VerificationQuantity("0"), -1);
    EXPECT_EQ(mmfw::VerificationQuantity("12a"), -1);
}

TEST_F(Mmfw, ActivationAndLossReportSendTheServiceCode)
{
    OpenForm(3056);
    form->SetItemText(CMmfw::IDC_CODE, "123456");
    form->OnPasswordAction();
    ASSERT_TRUE(Settle());
    auto o = LastOrder();
    EXPECT_EQ(o[140], "981463");
    // The price separates the two actions, 1 for activation and 2 for the loss report; both use
    // the security code 981463. Comparing as a number leaves the count of decimals open.
    EXPECT_DOUBLE_EQ(std::atof(o[145].c_str()), 1.0);
    EXPECT_EQ(o[144], "123456");
    EXPECT_EQ(o[130], "0");
    ASSERT_EQ(g_mmfwBoxes.size(), 1u);
    EXPECT_EQ(g_mmfwBoxes[0], "激活请求提交成功!");
    EXPECT_FALSE(form->Guarded());
    // A sixteen-digit code does not fit the quantity: refused, nothing sent.
    g_mmfwBoxes.clear();
    form->SetItemText(CMmfw::IDC_CODE, "1234567890123456");
    form->OnPasswordAction();
    EXPECT_EQ(g_mmfwBoxes.back(), "输入的验证码无效!");
    // The one request is still the activation sent above.
    EXPECT_EQ(gateway.FunctionRequests(202).size(), 1u);
    form->grab().save(QString::fromStdString((qortest::BuildDir() / "gallery" / "service_password.png").string()));

    CMmfw loss;
    loss.SetSetting(dispatch::FormSetting::FunctionId, 3057);
    loss.OnInitialUpdate();
    EXPECT_FALSE(loss.ItemShown(CMmfw::IDC_CODE));
    loss.OnPasswordAction();
    // Settle() watches the fixture's form, so this second form needs a wait of its own.
    ASSERT_TRUE(logintest::SpinUntil([&] { return !g_linkState.requestBusy && loss.InputReady(); }));
    o = LastOrder();
    EXPECT_EQ(o[140], "981463");
    EXPECT_DOUBLE_EQ(std::atof(o[145].c_str()), 2.0);
    EXPECT_EQ(o[144], "1");
    EXPECT_EQ(g_mmfwBoxes.back(), "挂失请求提交成功!");
}

TEST_F(Mmfw, VoteLooksUpTheCodeChecksAndSends)
{
    gw::Quote q;
    q.code = "600001";
    q.name = "投票议案";
    // The closing price of a vote code carries its number of proposals: 5 here becomes the "5" in
    // IDC_PROPOSALS below.
    q.close = 5;
    gateway.SetQuote(q);
    OpenForm(3055);
    form->SetItemText(CMmfw::IDC_VOTE_CODE, "001");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter completes the short code, 001 to 600001.
    QApplication::sendEvent(form->item(CMmfw::IDC_VOTE_CODE), &enter);
    EXPECT_EQ(form->ItemText(CMmfw::IDC_VOTE_CODE), "600001");
    form->LookUpVoteCode();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(form->ItemText(CMmfw::IDC_PROPOSALS), "5");
    EXPECT_EQ(form->ItemText(CMmfw::IDC_VOTE_NAME), "投票议案");
    // Just outside both ends of the valid range 1 to 5. The single box shows that the refusal
    // comes before the confirmation.
    for (const char* bad : {"0", "6"}) {
        g_mmfwBoxes.clear();
        form->SetItemText(CMmfw::IDC_PROPOSAL, bad);
        form->OnVote();
        ASSERT_EQ(g_mmfwBoxes.size(), 1u);
        EXPECT_EQ(g_mmfwBoxes[0], "请输入有效的议案序号!");
        EXPECT_FALSE(form->Guarded());
    }
    g_mmfwBoxes.clear();
    form->SetItemText(CMmfw::IDC_PROPOSAL, "2");
    // Index 1 is the vote against, as the wording of the confirmation below shows.
    form->Opinions()->setCurrentIndex(1);
    form->OnVote();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(g_mmfwBoxes.size(), 2u);
    // The shareholder code is not fixed by the test, so the text before and after it is matched
    // separately.
    EXPECT_EQ(g_mmfwBoxes[0].rfind("你确定要用股东代码A", 0), 0u) << g_mmfwBoxes[0];
    EXPECT_NE(g_mmfwBoxes[0].find("对投票议案  600001 的第2个议案投反对票吗?"), std::string::npos) << g_mmfwBoxes[0];
    const auto o = LastOrder();
    EXPECT_EQ(o.at(140), "600001");
    EXPECT_EQ(o.at(145), "2.00");
    EXPECT_EQ(o.at(144), "2");
    EXPECT_EQ(o.at(125), "1");
    EXPECT_EQ(g_mmfwBoxes[1], "投票请求提交成功!");
    form->grab().save(QString::fromStdString((qortest::BuildDir() / "gallery" / "shareholder_voting.png").string()));
}

TEST_F(Mmfw, BatchVoteWithOneRefusal)
{
    gw::Quote q;
    q.code = "600001";
    q.name = "投票议案";
    q.close = 5;
    gateway.SetQuote(q);
    OpenForm(3055, 6);
    form->SetItemText(CMmfw::IDC_VOTE_CODE, "600001");
    form->LookUpVoteCode();
    ASSERT_TRUE(Settle());
    form->SetItemText(CMmfw::IDC_PROPOSAL, "1");
    gw::FunctionFault f;
    f.returnNo = 1;
    f.reason = "股东帐户不存在";
    // Limits the fault to one request of the batch, so the others succeed.
    f.onlyRequests = {2};
    gateway.SetFunctionFault(202, f);
    int rows = 0;
    // Stands in for the shareholder dialog: it notes the number of rows and accepts the selection
    // as the dialog opened with it.
    formtest::Dialogs().batchHolder = [&](CBatchHolderDlg& d) {
        rows = d.List()->GetItemCount();
        d.OnOK();
        return d.result();
    };
    form->OnBatchVote();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(rows, 3);
    const auto orders = gateway.FunctionRequests(202);
    // All three orders reach the gateway, so a refusal does not stop the batch.
    ASSERT_EQ(orders.size(), 3u);
    for (const auto& o : orders) {
        EXPECT_EQ(o.at(140), "600001");
        EXPECT_EQ(o.at(145), "1.00");
        EXPECT_EQ(o.at(144), "1");
    }
    ASSERT_GE(g_mmfwBoxes.size(), 2u);
    EXPECT_EQ(g_mmfwBoxes[0], "你确定用选择的股东进行投票吗");
    // Three orders less one refusal makes 2 successes, followed by the reason the gateway gave for
    // the failure.
    EXPECT_EQ(g_mmfwBoxes.back(), "股东批量投票请求提交有2次成功\r\n\r\n失败时,证券系统返回的原因:\r\n股东帐户不存在");
    EXPECT_EQ(formkit::BatchRunning(), 0);
    EXPECT_FALSE(form->Guarded());
}

} // namespace
