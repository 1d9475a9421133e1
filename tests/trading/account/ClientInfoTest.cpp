// The client information form's three panels against the test gateway:
// the contact query and change, the cooperative placement and repo status
// with their applications, and the participation orders with their checks.
#include <QComboBox>

#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/link/login/LoginFixture.h"
#include "trading/link/BrokerSettings.h"
#include "trading/account/ClientInfo.h"
#include "trading/shell/ShellEnv.h"

namespace {

std::vector<std::string> g_infoBoxes;
// The answer given to every box; OpenForm sets it back to 1, the value with which orders go
// through.
int g_infoAnswer = 1;
int InfoBox(const char* text, const char*, int, int)
{
    g_infoBoxes.push_back(text);
    return g_infoAnswer;
}

class ClientInfo : public logintest::Login {
protected:
    void SetUp() override
    {
        logintest::Login::SetUp();
        g_brokerSettings = BrokerSettings {};
        for (int fn : {1130, 2000, 2002, 2004, 2006}) {
            // The columns each function returns: phone, e-mail and address for 1130, a single
            // value for the others.
            gateway.AddQueryFunction(fn, fn == 1130 ? std::vector<int> {128, 129, 950}
                                         : fn == 2000 ? std::vector<int> {114}
                                         : fn == 2002 ? std::vector<int> {115}
                                         : fn == 2004 ? std::vector<int> {115}
                                                      : std::vector<int> {10001});
        }
        // The applications carry their value in the request.
        gateway.Dictionary().AddStruct(2000, {1204, 102, 120, 134, 1101, 113, 114, 1401, 1402});
        // Function 2000 takes its value in column 114 and 2002 in column 115; the tests read these
        // columns back from the recorded requests.
        gateway.Dictionary().AddStruct(2002, {1204, 102, 120, 134, 1101, 115, 1401, 1402});
        gateway.Dictionary().AddStruct(1130, {1204, 102, 120, 134, 1101, 113, 128, 129, 950, 1401, 1402});
        gateway.SetFunctionRows(1130, {{{128, "02112345678"}, {129, "a@b.cn"}, {950, "上海路1号"}}}, 10);
        // These starting rows let the placement form open as taking part and the repo form as not
        // yet applied, so the tests cover giving up on one and applying on the other.
        gateway.SetFunctionRows(2006, {{{10001, "1"}}}, 10);
        gateway.SetFunctionRows(2004, {{{115, "0"}}}, 10);
        gateway.SetFunctionRows(2002, {{{115, "1"}}}, 10);
        gateway.SetFunctionRows(2000, {{{114, "1"}}}, 10);
    }
    void TearDown() override
    {
        form.reset();
        // The flag is process-wide. A test that ends while a request is out would otherwise leave
        // the input locked for the next one.
        wtshell::SetFormInputReady(1);
        logintest::Login::TearDown();
    }
    void OpenForm(int functionId)
    {
        ASSERT_TRUE(Run({}));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        g_linkState.loginDialog = nullptr;
        // Added after the login, which fills the list, and before the form exists, which offers
        // accounts from it. The test must therefore fill extraHolders before calling OpenForm.
        // Entries beyond the array's limit are dropped without a message.
        for (const ShareholderEntry& e : extraHolders)
            if (g_wtSession.shareholderCount < kMaxShareholders)
                g_wtSession.shareholders[g_wtSession.shareholderCount++] = e;
        ReleaseRequestSlot();
        qortest::AnswerTradeBoxes(&InfoBox);
        g_infoBoxes.clear();
        g_infoAnswer = 1;
        wtshell::SetFormInputReady(1);
        form = std::make_unique<CClientInfo>();
        form->resize(520, 300);
        form->SetSetting(dispatch::FormSetting::FunctionId, functionId);
        // The mode flag picks the panel: 3023 shows the repo, 3028 the placement, and without a
        // flag the contact data appears. It has to be set before OnInitialUpdate.
        if (functionId == 3023)
            form->SetSetting(dispatch::FormSetting::ModeFlagA, 1);
        if (functionId == 3028)
            form->SetSetting(dispatch::FormSetting::ModeFlagB, 1);
        form->OnInitialUpdate();
        form->show();
        form->StartQuery();
        ASSERT_TRUE(Settle());
    }
    bool Settle()
    {
        // A few rounds of events let a posted request start. Otherwise the conditions below could
        // already hold before anything was sent.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return logintest::SpinUntil(
            [&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && form->InputReady(); });
    }
    void Save(const char* name)
    {
        form->grab().save(QString::fromStdString((qortest::BuildDir() / "gallery" / name).string()));
    }
    std::unique_ptr<CClientInfo> form;
    std::vector<ShareholderEntry> extraHolders;
};

TEST(ClientInfoRules, AmountsAndKinds)
{
    EXPECT_EQ(clientinfo::AmountValue("20000"), 20000);
    // Twelve digits do not fit 32 bits, so the result has to be a 64-bit number. Thirteen digits,
    // an empty text and anything but digits give -1, which also rules out forms such as "1e4".
    EXPECT_EQ(clientinfo::AmountValue("999999999999"), 999999999999LL);
    EXPECT_EQ(clientinfo::AmountValue("1234567890123"), -1);
    EXPECT_EQ(clientinfo::AmountValue(""), -1);
    EXPECT_EQ(clientinfo::AmountValue("1e4"), -1);
    // The kind's code and its text are looked up by the same index, so both must keep the same
    // order; index 4 is checked in each.
    EXPECT_STREQ(clientinfo::RepoKindCode(4), "888887");
    EXPECT_STREQ(clientinfo::RepoKindText(4), "七天");
}

TEST_F(ClientInfo, ContactQueryAndChange)
{
    OpenForm(3022);
    EXPECT_EQ(form->ItemText(CClientInfo::IDC_PHONE), "02112345678");
    EXPECT_EQ(form->ItemText(CClientInfo::IDC_EMAIL), "a@b.cn");
    EXPECT_EQ(form->ItemText(CClientInfo::IDC_ADDRESS), "上海路1号");
    EXPECT_TRUE(g_infoBoxes.empty());
    EXPECT_EQ(wtshell::FormInputReady(), 1);
    Save("client_info_contact.png");
    form->SetItemText(CClientInfo::IDC_EMAIL, "ab.cn");
    // The address lacks the @ and is refused before anything is sent, so the box is there at once
    // and no wait is needed.
    form->OnModify();
    ASSERT_EQ(g_infoBoxes.size(), 1u);
    EXPECT_EQ(g_infoBoxes[0], "请输入有效的EMAIL地址!\r\n例如: service@example.com");
    form->SetItemText(CClientInfo::IDC_EMAIL, "c@d.cn");
    form->OnModify();
    ASSERT_TRUE(Settle());
    // Function 1130 serves both the query and the change. The last request is the change, marked
    // by 1 in column 113.
    const auto sent = gateway.FunctionRequests(1130).back();
    EXPECT_EQ(sent.at(113), "1");
    EXPECT_EQ(g_infoBoxes.back(), "修改客户信息成功!");
    // Reopening empties the three fields.
    form->Call(dispatch::FormCall::ClearTexts, 0, 0);
    EXPECT_EQ(form->ItemText(CClientInfo::IDC_PHONE), "");
}

TEST_F(ClientInfo, PlacementStatusApplyAndParticipation)
{
    OpenForm(3028);
    // This is what the button would send next, not the present state: whoever takes part can only
    // give up, and that is action 0.
    EXPECT_EQ(form->PlacementAction(), 0);
    EXPECT_EQ(form->ItemText(CClientInfo::IDC_PLACE_STATUS), "已参与合作配售.");
    EXPECT_EQ(form->ItemText(CClientInfo::IDC_PLACE_APPLY), "放 弃");
    Save("client_info_placement.png");
    // Participation: 1500 is no multiple of 1000; 3000 goes out as 777771.
    form->SetItemText(CClientInfo::IDC_PLACE_AMOUNT, "1500");
    // Refused by the form's own check, so no request goes out and there is nothing to wait for.
    form->OnPlacementJoin();
    EXPECT_EQ(g_infoBoxes.back(), "配售金额应是1000的整数倍!");
    form->SetItemText(CClientInfo::IDC_PLACE_AMOUNT, "3000");
    form->OnPlacementJoin();
    ASSERT_TRUE(Settle());
    // Participation is an ordinary order through function 202, with a fixed code in column 140 and
    // the amount in column 144.
    auto order = gateway.FunctionRequests(202).back();
    EXPECT_EQ(order.at(140), "777771");
    EXPECT_EQ(order.at(144), "3000");
    // The contract number comes from the gateway, so only the text before it is compared.
    EXPECT_NE(g_infoBoxes.back().find("合作配售请求成功,证券系统返回的合同号:"), std::string::npos);
    // The give-up sends action 0.
    form->OnApply();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(gateway.FunctionRequests(2000).back().at(114), "0");
    EXPECT_EQ(g_infoBoxes.back(), "放弃合作配售成功!");
    EXPECT_EQ(form->ItemText(CClientInfo::IDC_PLACE_STATUS), "未申请合作配售.");
    // With broker 5 a refused order shows the reason after "!" and a line break.
    g_brokerSettings.QSUID = 5;
    // The give-up left the form as not applied, so it applies again before the next order.
    form->OnApply();
    ASSERT_TRUE(Settle());
    gw::FunctionFault f;
    f.returnNo = 1;
    f.reason = "额度不足";
    // The fault is tied to function 202 and set after the application has settled, so only the
    // order is refused.
    gateway.SetFunctionFault(202, f);
    form->SetItemText(CClientInfo::IDC_PLACE_AMOUNT, "1000");
    form->OnPlacementJoin();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(g_infoBoxes.back(), "合作配售请求不成功!\r\n额度不足");
}

// The placement list offers the stock accounts; the account's repo
// accounts (types 16 and 17) stay out of it.
TEST_F(ClientInfo, PlacementHoldersLeaveOutTheRepoAccounts)
{
    for (int market : {16, 17, 13}) {
        // The braces zero the whole entry, so fields not set here hold no leftovers. The codes
        // differ by market, for example "R00000016".
        ShareholderEntry e {};
        std::snprintf(e.code, sizeof e.code, "R%08d", market);
        e.market = static_cast<int16_t>(market);
        extraHolders.push_back(e);
    }
    OpenForm(3028);
    auto* list = form->findChild<QComboBox*>("1712");
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->count(), 0);
    bool threeBoard = false;
    for (int i = 0; i < list->count(); ++i) {
        // The item data is the account's index in the session and not its row in the list. The two
        // drift apart as soon as an account is left out.
        const ShareholderEntry& e = g_wtSession.shareholders[list->itemData(i).toInt()];
        EXPECT_NE(e.market, 16) << list->itemText(i).toStdString();
        EXPECT_NE(e.market, 17) << list->itemText(i).toStdString();
        threeBoard = threeBoard || e.market == 13;
    }
    // Type 13 was added together with the two repo types and must still be offered. This shows
    // that the list leaves out just those types and not every added account.
    EXPECT_TRUE(threeBoard);
}

TEST_F(ClientInfo, RepoStatusApplyAndParticipation)
{
    OpenForm(3023);
    // The status query of the repo panel is 2004.
    ASSERT_EQ(gateway.FunctionRequests(2004).size(), 1u);
    // State 0 means not applied, and the application below sends that same 0 in column 115. The
    // placement uses 0 for giving up, so the two panels' values must not be exchanged.
    EXPECT_EQ(form->RepoState(), 0);
    EXPECT_EQ(form->ItemText(CClientInfo::IDC_REPO_STATUS), "未申请合作回购.");
    form->OnApply();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(gateway.FunctionRequests(2002).back().at(115), "0");
    EXPECT_EQ(g_infoBoxes.back(), "申请合作回购成功!");
    EXPECT_EQ(form->ItemText(CClientInfo::IDC_REPO_STATUS), "已参与合作回购.");
    EXPECT_EQ(form->ItemText(CClientInfo::IDC_REPO_APPLY), "放 弃");
    form->SetItemText(CClientInfo::IDC_REPO_AMOUNT, "15000");
    // 15000 is a multiple of 1000 but not of 10000. It would pass the placement's rule, and only
    // the repo's own larger step refuses it.
    form->OnRepoJoin();
    EXPECT_EQ(g_infoBoxes.back(), "回购金额应是10000的整数倍!");
    form->RepoKinds()->setCurrentIndex(4);
    form->SetItemText(CClientInfo::IDC_REPO_AMOUNT, "20000");
    // Emptied so that index 0 is the question shown before the order and not an earlier box.
    g_infoBoxes.clear();
    form->OnRepoJoin();
    ASSERT_TRUE(Settle());
    // The first box asks for confirmation with amount and term, and the result follows. The
    // question is answered with 1, so the order goes out.
    ASSERT_GE(g_infoBoxes.size(), 2u);
    EXPECT_NE(g_infoBoxes[0].find("\r\n\r\n金额:20000\r\n\r\n天数:七天"), std::string::npos) << g_infoBoxes[0];
    const auto order = gateway.FunctionRequests(202).back();
    // Kind index 4 decides the code in the order as well as the seven days in the question, so
    // both must come from the same selection.
    EXPECT_EQ(order.at(140), "888887");
    EXPECT_EQ(order.at(144), "20000");
    Save("client_info_repo.png");
}

} // namespace
