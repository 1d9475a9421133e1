// The value-added services form against the test gateway: the request of
// each kind, the agency states and the checks of the entries.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "tests/trading/account/AccountFormFixture.h"
#include "trading/account/XlClientInfo.h"

namespace {

using namespace accounttest;

// Checks the number and amount rules on their own, then drives the services form against the test
// gateway. A form test scripts the gateway, logs in, and calls Make, which sets the function id
// and kind before the form initialises. It then presses Open or Cancel, waits for Settled, and
// compares the requests the gateway recorded with the boxes collected in g_shown. Both lists grow
// through a test, so the expected counts include earlier steps unless the list was cleared.
TEST(XlClientRules, AnswerStructuresAndSteps)
{
    EXPECT_EQ(xlclient::OpeningAnswerStructure(4106), 4107);
    EXPECT_EQ(xlclient::CancelAnswerStructure(4100), 4101);
    // The answer is not simply the request plus one: 4100 gives 4101, but 4110 gives 4113.
    EXPECT_EQ(xlclient::CancelAnswerStructure(4110), 4113);
    // 4102 is cancelled through a function of its own, 4104. 4100 serves both directions, so its
    // number alone does not tell opening from cancelling.
    EXPECT_EQ(xlclient::CancelFunction(4102), 4104);
    EXPECT_EQ(xlclient::CancelFunction(4100), 4100);
    // An empty entry counts as 0, so one step up gives 1. The amount stays within 0 and 999999999:
    // a step past either end returns the same text.
    const struct {
        const char* text;
        int delta;
        const char* stepped;
    } steps[] = {{"", 1, "1"}, {"0", -1, "0"}, {"12", 1, "13"}, {"12", -1, "11"}, {"999999999", 1, "999999999"}};
    for (const auto& s : steps)
        EXPECT_EQ(xlclient::StepAmount(s.text, s.delta), s.stepped) << s.text;
}

class XlClientForm : public AccountForm {
protected:
    void TearDown() override
    {
        // The form is destroyed before the base class takes down the state it was working with.
        form.reset();
        AccountForm::TearDown();
    }
    void Make(int id, int kind)
    {
        form = std::make_unique<CXlClientInfo>();
        form->resize(520, 320);
        // Both settings must be in place before OnInitialUpdate, which picks the visible items by
        // kind and may already send a query.
        form->SetSetting(dispatch::FormSetting::FunctionId, id);
        form->SetSetting(dispatch::FormSetting::ServiceFunction, kind);
        form->OnInitialUpdate();
        form->show();
        // A failed ASSERT here returns from Make only; the calling test still goes on.
        ASSERT_TRUE(Settled());
    }
    bool Settled()
    {
        return Quiet([&] { return !form->Busy(); });
    }
    std::unique_ptr<CXlClientInfo> form;
};

TEST_F(XlClientForm, AgencyServicesShowTheirStatesAndCancelBySubscriptionCode)
{
    // Set before Make, because the form asks for the states as it opens. The three values fill the
    // three state lines in order: the first opened, the other two not.
    gateway.SetAgencyStates(1, 0, 0);
    LogIn();
    Make(3046, 4100);
    EXPECT_EQ(gateway.FunctionRequests(4114).size(), 1u);
    EXPECT_EQ(form->ItemText(CXlClientInfo::IDC_STATE_1), "代理申购----已开通");
    EXPECT_EQ(form->ItemText(CXlClientInfo::IDC_STATE_2), "代理配股----未开通");
    EXPECT_EQ(form->ItemText(CXlClientInfo::IDC_STATE_3), "代理配售----未开通");
    EXPECT_EQ(form->ItemText(CXlClientInfo::IDC_KIND_LABEL), "代理类型:");
    EXPECT_FALSE(form->ItemShown(CXlClientInfo::IDC_UPPER));
    Save(form.get(), "xl_client_agency.png");
    form->Choices()->setCurrentIndex(1); // 申购
    form->Cancel();
    ASSERT_TRUE(Settled());
    const auto sent = gateway.FunctionRequests(4100);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at(3101), "4");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "取消请求提交成功!");
    // The answer queried the states again before its box.
    EXPECT_EQ(gateway.FunctionRequests(4114).size(), 2u);
    EXPECT_EQ(form->ItemText(CXlClientInfo::IDC_STATE_1), "代理申购----未开通");
    g_shown.clear();
    // List and state lines are ordered differently: index 1 belongs to the first line, but index 2
    // belongs to the third.
    form->Choices()->setCurrentIndex(2); // 配售
    form->Open();
    ASSERT_TRUE(Settled());
    // The cancellation above used function 4100 too, so the newest request is the one to look at.
    EXPECT_EQ(gateway.FunctionRequests(4100).back().at(3101), "5");
    EXPECT_EQ(g_shown.at(0).text, "开通请求提交成功!");
    EXPECT_EQ(form->ItemText(CXlClientInfo::IDC_STATE_3), "代理配售----已开通");
}

TEST_F(XlClientForm, CooperativePlacementOpensWithEmptyDatesAndCancelsWith4104)
{
    LogIn();
    Make(3043, 4102);
    EXPECT_FALSE(form->ItemShown(CXlClientInfo::IDC_KIND));
    EXPECT_FALSE(form->ItemShown(CXlClientInfo::IDC_LOWER));
    Save(form.get(), "xl_client_placement.png");
    form->Open();
    ASSERT_TRUE(Settled());
    const auto opened = gateway.FunctionRequests(4102);
    ASSERT_EQ(opened.size(), 1u);
    // at() throws on a missing key, so the date fields must be sent even though they are empty.
    EXPECT_EQ(opened[0].at(3104), "");
    EXPECT_EQ(opened[0].at(3105), "");
    form->Cancel();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(gateway.FunctionRequests(4104).size(), 1u);
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[1].text, "取消请求提交成功!");
}

TEST_F(XlClientForm, CooperativeRepoNeedsBothLimits)
{
    LogIn();
    Make(3044, 4106);
    ASSERT_EQ(form->Choices()->count(), 8);
    // Each term carries its own value as item data, apart from its index. Further down, index 1 is
    // sent as 7.
    EXPECT_EQ(form->Choices()->itemData(7).toInt(), 273);
    Save(form.get(), "xl_client_repo.png");
    auto* upper = qobject_cast<QLineEdit*>(form->item(CXlClientInfo::IDC_UPPER));
    auto* lower = qobject_cast<QLineEdit*>(form->item(CXlClientInfo::IDC_LOWER));
    // With both limits empty, only the upper one is asked for: the checks run in order and stop at
    // the first failure.
    form->Open();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, "请输入资金上限!");
    // The letter is dropped as it is typed, so 5, a, 0 leaves 50.
    QTest::keyClicks(upper, "5a0");
    EXPECT_EQ(upper->text(), QStringLiteral("50"));
    form->Open();
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[1].text, "请输入资金下限!");
    // A failed check sends nothing and leaves the form not running, so the corrected entry can be
    // submitted below.
    EXPECT_TRUE(gateway.FunctionRequests(4106).empty());
    EXPECT_FALSE(form->Running());
    // The spins step their own edits by whole units, never below 0.
    form->StepSpin(CXlClientInfo::IDC_LOWER_SPIN, -1);
    EXPECT_EQ(lower->text(), QStringLiteral("0"));
    form->StepSpin(CXlClientInfo::IDC_LOWER_SPIN, 1);
    // The upper edit holds 50 from the typing above, so one step makes 51, the value later
    // expected in field 3108.
    form->StepSpin(CXlClientInfo::IDC_UPPER_SPIN, 1);
    EXPECT_EQ(lower->text(), QStringLiteral("1"));
    EXPECT_EQ(upper->text(), QStringLiteral("51"));
    form->Choices()->setCurrentIndex(1);
    form->Open();
    ASSERT_TRUE(Settled());
    const auto sent = gateway.FunctionRequests(4106);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at(3106), "7");
    EXPECT_EQ(sent[0].at(3108), "51");
    EXPECT_EQ(sent[0].at(3107), "1");
}

TEST_F(XlClientForm, RefusalsAndErrorAnswersLetTheButtonsWorkAgain)
{
    gateway.SetFunctionFault(4110, selltest::Refusal("不符合开通条件"));
    LogIn();
    Make(3045, 4110);
    EXPECT_FALSE(form->ItemShown(CXlClientInfo::IDC_KIND));
    form->SetItemText(CXlClientInfo::IDC_UPPER, "100");
    form->SetItemText(CXlClientInfo::IDC_LOWER, "10");
    form->Open();
    ASSERT_TRUE(Settled());
    ASSERT_EQ(g_shown.size(), 1u);
    // The form's own failure text comes first and the gateway's reason is appended to it.
    EXPECT_EQ(g_shown[0].text, "开通请求提交失败!不符合开通条件");
    // An error answer of the socket layer ends the wait at once.
    gw::FunctionFault errorText;
    errorText.errorTextAt = 2;
    gateway.SetErrorText("系统忙");
    gateway.SetFunctionFault(4110, errorText);
    form->Open();
    ASSERT_TRUE(Quiet([&] { return !form->Busy(); }));
    // The button and the running flag both have to recover, or the customer could not try again on
    // this form.
    EXPECT_TRUE(form->ItemEnabled(CXlClientInfo::IDC_OPEN));
    EXPECT_FALSE(form->Running());
}

} // namespace
