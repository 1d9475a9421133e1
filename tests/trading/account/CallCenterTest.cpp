// The call-center form against the test gateway: the records byte for byte
// against fixtures packed with Python's struct ('<H5s21sB9siBB61sH19s'),
// the type and contact rules, the checks before sending and both answers.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>

#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/link/login/LoginFixture.h"
#include "trading/queries/WTQueryDlg.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/TradeText.h"
#include "trading/account/CallCenter.h"
#include "trading/shell/ShellEnv.h"

namespace {

std::vector<std::string> g_callBoxes;
// Stands in for the message box: it keeps a copy of the text and answers 1 at once, so no test
// waits for a click.
int CallBox(const char* text, const char*, int, int)
{
    g_callBoxes.push_back(text);
    return 1;
}

// Writes two lowercase digits for each byte, the high half first, so 0xE9 becomes "e9". The
// fixtures are lowercase as well and are compared as text.
std::string CallHex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

class CallCenter : public logintest::Login {
protected:
    void SetUp() override
    {
        logintest::Login::SetUp();
        g_brokerSettings = BrokerSettings {};
        // Zero counts as low assets, which makes some types switch the contact to e-mail. A test
        // that wants the free choice raises the value itself.
        g_totalAssetsEstimate = 0;
    }
    void TearDown() override
    {
        // The form goes first, while the login and gateway of the base fixture are still there for
        // it.
        form.reset();
        logintest::Login::TearDown();
    }
    void OpenForm()
    {
        ASSERT_TRUE(Run({}));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        qortest::AnswerTradeBoxes(&CallBox);
        g_callBoxes.clear();
        form = std::make_unique<CCallCenter>();
        form->resize(600, 400);
        // The function number is set before OnInitialUpdate, so the form already has it when it
        // builds itself.
        form->SetSetting(dispatch::FormSetting::FunctionId, 3008);
        form->OnInitialUpdate();
        form->show();
        SendMessage(form->GetSafeHwnd(), formkit::kMsgActivate, 0, 0);
        // A fixed date keeps the record bytes the same on whatever day the test runs.
        form->Date()->setDate(QDate(2026, 12, 17));
    }
    void Choose(int typeIndex)
    {
        form->Types()->setCurrentIndex(typeIndex);
        // Qt sends no change signal when the index stays the same, as with type 0 after a reset.
        // Calling the handler directly applies the type's rules in that case too.
        form->OnTypeChanged();
    }
    bool Settle()
    {
        // Both conditions are needed: the request slot can be free while the form is still working
        // on the answer.
        return logintest::SpinUntil([&] { return !g_linkState.requestBusy && !form->Busy(); });
    }
    std::unique_ptr<CCallCenter> form;
};

TEST(CallCenterRecord, CutsFieldsAndCarriesTheWeekdayOnlyForStatements)
{
    callcenter::Appointment a;
    a.branch = "123456789";
    a.account = std::string(30, '9');
    a.type = 52;
    a.contactText = std::string(80, 'x');
    a.weekday = 4;
    const callcenter::Record r = callcenter::BuildRecord(a);
    // The offsets follow from the packed layout: 2 bytes of function number, 5 of branch, 21 of
    // account, then type, date, days and two single bytes before the contact text at 44. Each text
    // keeps its last byte zero, so 5 bytes hold 4 characters, 21 hold 20 and 61 hold 60. Without
    // that zero, reading the field as a C string would run on into the next one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[2])), "1234");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[7])), std::string(20, '9'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[44])).size(), 60u);
    EXPECT_EQ(r[105], 0);
    a.type = 67;
    // The weekday goes out counted from 1, so 4 becomes 5. Type 52 above leaves the field 0
    // although a weekday was given.
    EXPECT_EQ(callcenter::BuildRecord(a)[105], 5);
    // Two bytes of 0xFF mark a refusal, and the zero-ended reason follows directly.
    const uint8_t refused[] = {0xFF, 0xFF, 'n', 'o', 0};
    const callcenter::Answer no = callcenter::ReadAnswer(refused, 5);
    EXPECT_FALSE(no.ok);
    EXPECT_EQ(no.reason, "no");
    // Two zero bytes mean accepted. The serial follows with its low byte first: E9 03 00 00 is
    // 0x3E9, or 1001. A single byte is too short to hold the mark and must not pass as success.
    const uint8_t taken[] = {0, 0, 0xE9, 3, 0, 0};
    EXPECT_EQ(callcenter::ReadAnswer(taken, 6).serial, 1001);
    EXPECT_FALSE(callcenter::ReadAnswer(taken, 1).ok);
}

TEST_F(CallCenter, RecordsMatchTheFixturesAndTheAnswersShow)
{
    OpenForm();
    // Set after the login, so the records carry these values whatever the login filled in.
    g_wtSession.branchCode = "0001";
    g_wtSession.customerAccount = "1001";
    // "对帐单": low assets switch the contact to e-mail, the weekday list opens.
    Choose(5);
    EXPECT_EQ(form->Contacts()->currentIndex(), 1);
    EXPECT_FALSE(form->Contacts()->isEnabled());
    EXPECT_TRUE(form->Weekdays()->isEnabled());
    EXPECT_TRUE(form->AllDays()->isChecked());
    form->Weekdays()->setCurrentIndex(2);
    form->SetItemText(CCallCenter::IDC_TEXT, "a@b.cn");
    form->grab().save(QString::fromStdString((qortest::BuildDir() / "gallery" / "call_center.png").string()));
    form->OnSubmit();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(gateway.CallRecords().size(), 1u);
    // The type stands at byte 28 as 0x42, or 66, followed by the date as eight digits and a zero.
    // The days at byte 38 are -1, because "all" is checked. Weekday index 2 appears at byte 105 as
    // 3.
    EXPECT_EQ(CallHex(gateway.CallRecords()[0]),
              "e006303030310031303031000000000000000000000000000000000042323032363132313700ffffffff"
              "30356140622e636e00000000000000000000000000000000000000000000000000000000000000000000"
              "000000000000000000000000000000000000000000030000000000000000000000000000000000000000");
    ASSERT_EQ(g_callBoxes.size(), 1u);
    EXPECT_EQ(g_callBoxes[0], "添加预约成功!\r\n流水号:1001");
    // The form is reset.
    EXPECT_EQ(form->Types()->currentIndex(), 0);

    // "成交回报" by short message for 7 days, covering.
    form->Date()->setDate(QDate(2026, 12, 17));
    EXPECT_TRUE(form->Contacts()->isEnabled());
    // While "all" is checked the record carries -1 for the days, so it has to be cleared for the 7
    // to go out.
    form->AllDays()->setChecked(false);
    form->SetItemText(CCallCenter::IDC_DAYS, "7");
    static_cast<QComboBox*>(form->item(CCallCenter::IDC_COVER))->setCurrentIndex(1);
    form->SetItemText(CCallCenter::IDC_TEXT, "13800000000");
    // Set before the submit, because it decides the gateway's answer. The record still arrives
    // there, so the count below grows to two.
    gateway.SetCallRefusal("号码无效");
    form->OnSubmit();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(gateway.CallRecords().size(), 2u);
    // Now the type is 0x33, or 51, the days are 07 00 00 00, and the weekday field stays 0 because
    // this type has none.
    EXPECT_EQ(CallHex(gateway.CallRecords()[1]),
              "e00630303031003130303100000000000000000000000000000000003332303236313231370007000000"
              "313131333830303030303030300000000000000000000000000000000000000000000000000000000000"
              "000000000000000000000000000000000000000000000000000000000000000000000000000000000000");
    EXPECT_EQ(g_callBoxes.back(), "添加预约失败!\r\n号码无效");
}

TEST_F(CallCenter, TypeRulesAndChecksBeforeSending)
{
    OpenForm();
    // Low assets: "新股上市" goes to e-mail for 100 days, "全部" cleared and locked.
    Choose(1);
    EXPECT_EQ(form->Contacts()->currentIndex(), 1);
    EXPECT_FALSE(form->Contacts()->isEnabled());
    EXPECT_FALSE(form->AllDays()->isChecked());
    EXPECT_FALSE(form->AllDays()->isEnabled());
    EXPECT_EQ(form->ItemText(CCallCenter::IDC_DAYS), "100");
    EXPECT_EQ(form->ItemText(CCallCenter::IDC_TEXT_LABEL), "邮箱地址:");
    // With assets enough the contact stays free.
    g_totalAssetsEstimate = 200000;
    // Brings the contact back from e-mail to the first entry, so the check below shows what the
    // type's rules do with the higher assets.
    form->Reset();
    Choose(1);
    EXPECT_TRUE(form->Contacts()->isEnabled());
    EXPECT_EQ(form->Contacts()->currentIndex(), 0);
    EXPECT_EQ(form->ItemText(CCallCenter::IDC_DAYS), "30");

    // Each row breaks one rule and keeps the others, so its box can come only from that check. The
    // last three rows check "all", which leaves the contact text as the only thing to refuse. The
    // assets are still 200000, so the contact can be chosen freely.
    const struct {
        int type, contact;
        bool all;
        const char *days, *text, *box;
    } cases[] = {
        {0, 0, false, "0", "138", "请输入有效的预约有效天数!"},
        {8, 1, false, "101", "a@b.cn", "预约有效天数不能超过100天!"},
        {0, 0, true, "1", "", "请输入的联系号码!"},
        {0, 1, true, "1", "", "请输入的邮箱地址!"},
        {0, 1, true, "1", "ab.cn", "请输入有效的邮箱地址!\r\n例如: service@example.com"},
    };
    for (const auto& c : cases) {
        // The order matters: choosing a type can rewrite the contact, the days and "all", so the
        // row's own values are entered after it.
        form->Reset();
        Choose(c.type);
        form->Contacts()->setCurrentIndex(c.contact);
        form->OnContactChanged();
        form->AllDays()->setChecked(c.all);
        form->SetItemText(CCallCenter::IDC_DAYS, c.days);
        form->SetItemText(CCallCenter::IDC_TEXT, c.text);
        g_callBoxes.clear();
        form->OnSubmit();
        // Exactly one box means that the checks stop at the first failure and nothing is sent that
        // could add a second.
        ASSERT_EQ(g_callBoxes.size(), 1u) << c.box;
        EXPECT_EQ(g_callBoxes[0], c.box);
        EXPECT_FALSE(form->Busy());
    }
    EXPECT_EQ(gateway.CallRecords().size(), 0u);
}

} // namespace
