// The automatic placement, warrant service and link pages against the test
// gateway: the placement query at first opening and the state each answer
// leaves, the warrant buttons by the login's flag, the risk disclosure and
// the links that open only for web addresses.
#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/link/login/LoginFixture.h"
#include "trading/link/BrokerSettings.h"
#include "trading/account/PsStatus.h"
#include "shared/controls/LinkStatic.h"

namespace {

// Texts of the boxes in the order they were shown. Global because PsBox is a plain function and
// can't reach the fixture. Login() empties it, so a test counts only the boxes that follow.
std::vector<std::string> g_psBoxes;
// Records the text and answers 1, which is IDOK, so no box waits for a user.
int PsBox(const char* text, const char*, int, int)
{
    g_psBoxes.push_back(text);
    return 1;
}

// Fixture that runs a real login first and then opens one CPsStatus page by its function id.
// Functions 2000 and 1142 answer from rows a test can replace between presses.
class PsStatus : public logintest::Login {
protected:
    void SetUp() override
    {
        logintest::Login::SetUp();
        // The broker settings are global, so they are reset here or a test would start with those
        // of the one before.
        g_brokerSettings = BrokerSettings {};
        gateway.AddQueryFunction(2000, {114});
        gateway.AddQueryFunction(1142, {146});
        gateway.SetFunctionRows(1142, {{{146, "1"}}}, 10);
    }
    void TearDown() override
    {
        // The form goes before the login fixture is torn down, while the link it uses still
        // stands.
        form.reset();
        logintest::Login::TearDown();
    }
    void Login()
    {
        ASSERT_TRUE(Run({}));
        ASSERT_TRUE(login.Succeeded()) << Failure();
        // The login dialog is finished, so the link state must not point to it any longer, and the
        // request slot is released so that the page can send its own requests.
        g_linkState.loginDialog = nullptr;
        ReleaseRequestSlot();
        qortest::AnswerTradeBoxes(&PsBox);
        g_psBoxes.clear();
    }
    void OpenForm(int functionId)
    {
        // The new form is built before the assignment destroys the old one, so two exist for a
        // moment when a test opens pages in a loop.
        form = std::make_unique<CPsStatus>(risk);
        form->resize(500, 300);
        // The function id decides which page this is, so it must be set before OnInitialUpdate().
        form->SetSetting(dispatch::FormSetting::FunctionId, functionId);
        form->OnInitialUpdate();
        form->show();
        SendMessage(form->GetSafeHwnd(), 0x5543, 0, 0);
        ASSERT_TRUE(Settle());
    }
    bool Settle()
    {
        // A few event rounds first let posted work begin. Without them the idle flags could be
        // read before a request has started.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return logintest::SpinUntil(
            [&] { return !g_linkState.requestBusy && !g_linkState.receiveBusy && form->InputReady(); });
    }
    void Save(const char* name)
    {
        form->grab().save(QString::fromStdString((qortest::BuildDir() / "gallery" / name).string()));
    }
    // The risk disclosure as the customer answers it.
    struct Risk final : WarrantRiskPrompt {
        bool accept = false;
        bool Agree() override { return accept; }
    } risk;
    std::unique_ptr<CPsStatus> form;
};

TEST_F(PsStatus, PlacementQueriesAtOnceAndFollowsTheAnswers)
{
    // The answer must be in place before OpenForm(), because opening the page already sends the
    // query.
    gateway.SetFunctionRows(2000, {{{114, "20"}}}, 10);
    Login();
    OpenForm(4);
    auto asked = gateway.FunctionRequests(2000);
    ASSERT_EQ(asked.size(), 1u);
    // Field 113 is 2 for the query at opening. The answer 20 means the placement is active, so the
    // state becomes 1 and the button turns to cancelling.
    EXPECT_EQ(asked[0].at(113), "2");
    ASSERT_EQ(g_psBoxes.size(), 1u);
    EXPECT_EQ(g_psBoxes[0], "自动配售功能已经申请!");
    EXPECT_EQ(form->PlacementState(), 1);
    EXPECT_EQ(form->ItemText(CPsStatus::IDC_PLACEMENT), "自动配售取消");
    Save("auto_placement.png");
    // The next press sends 1 (cancel); 10 then says it was cancelled.
    gateway.SetFunctionRows(2000, {{{114, "10"}}}, 10);
    form->OnPlacement();
    ASSERT_TRUE(Settle());
    asked = gateway.FunctionRequests(2000);
    EXPECT_EQ(asked.back().at(113), "1");
    EXPECT_EQ(g_psBoxes.back(), "自动配售设置已经取消!");
    EXPECT_EQ(form->PlacementState(), 0);
    EXPECT_EQ(form->ItemText(CPsStatus::IDC_PLACEMENT), "自动配售申请");
    // An answer that says nothing leaves the state.
    gateway.SetFunctionRows(2000, {{{114, "99"}}}, 10);
    form->OnPlacement();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(g_psBoxes.back(), "设置自动配售状态失败");
    EXPECT_EQ(form->PlacementState(), 0);
}

TEST_F(PsStatus, WarrantButtonsRiskAndAnswers)
{
    Login();
    // Set after the login and before the page opens, because the status line and the two buttons
    // are checked as they stand at opening.
    g_loginFacts.warrantOpened = 0;
    OpenForm(3070);
    EXPECT_EQ(form->Title(), "权 证 开 通 取 消");
    EXPECT_EQ(form->StatusLine(), "您尚未开通权证功能 .");
    EXPECT_TRUE(form->ItemEnabled(CPsStatus::IDC_OPEN));
    EXPECT_FALSE(form->ItemEnabled(CPsStatus::IDC_CANCEL));
    // Declining the risk disclosure sends nothing.
    risk.accept = false;
    form->OnWarrantOpen();
    EXPECT_EQ(gateway.FunctionRequests(1142).size(), 0u);
    risk.accept = true;
    form->OnWarrantOpen();
    ASSERT_TRUE(Settle());
    const auto sent = gateway.FunctionRequests(1142);
    ASSERT_EQ(sent.size(), 1u);
    // For function 1142, field 113 is 0 to open and 1 to cancel, and 123 carries the first
    // shareholder's code.
    EXPECT_EQ(sent[0].at(113), "0");
    EXPECT_EQ(sent[0].at(123), formkit::EntryCodeText(g_wtSession.shareholders[0]));
    EXPECT_EQ(g_psBoxes.back(), "权证开通成功!");
    // Success is written back to the login's facts, and the buttons swap with it. The refused
    // cancel below must leave this flag at 1.
    EXPECT_EQ(g_loginFacts.warrantOpened, 1);
    EXPECT_EQ(form->StatusLine(), "您已经开通了权证功能 .");
    EXPECT_FALSE(form->ItemEnabled(CPsStatus::IDC_OPEN));
    EXPECT_TRUE(form->ItemEnabled(CPsStatus::IDC_CANCEL));
    Save("warrant_service.png");
    // A refusal of the cancel shows the broker's text.
    gw::FunctionFault f;
    f.returnNo = 1;
    f.reason = "当日不能取消";
    gateway.SetFunctionFault(1142, f);
    form->OnWarrantCancel();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(gateway.FunctionRequests(1142).back().at(113), "1");
    EXPECT_EQ(g_psBoxes.back(), "当日不能取消");
    EXPECT_EQ(g_loginFacts.warrantOpened, 1);
}

TEST_F(PsStatus, LinksOpenOnlyForWebAddresses)
{
    Login();
    g_brokerSettings.QSUID = 14;
    g_brokerSettings.XGLXFSNETADDRESSSM = "修改联系方式网页连接地址";
    g_brokerSettings.XGLXFSTIP = "修改联系方式功能，请点击下面的连接进入我们的网站操作.";
    const struct {
        const char* target;
        bool link;
    } cases[] = {{"https://broker.example/contact", true}, {"file:///etc/passwd", false}, {"", false}};
    for (const auto& c : cases) {
        g_brokerSettings.XGLXFSNETADDRESS = c.target;
        OpenForm(3022);
        auto* link = static_cast<CLinkStatic*>(form->item(CPsStatus::IDC_LINK));
        EXPECT_EQ(link->LinkEnabled() != 0, c.link) << c.target;
        // A rejected address isn't merely disabled: the link holds no target at all, so a click
        // has nothing to open.
        EXPECT_EQ(link->LinkTarget(), c.link ? std::string(c.target) : std::string()) << c.target;
        EXPECT_EQ(form->ItemText(CPsStatus::IDC_TIP), g_brokerSettings.XGLXFSTIP);
        EXPECT_FALSE(form->ItemShown(CPsStatus::IDC_PLACEMENT));
        if (c.link)
            Save("contact_details_link.png");
    }
    OpenForm(3025);
    EXPECT_EQ(form->Title(), "分 红 查 询 设 置");
    EXPECT_EQ(static_cast<CLinkStatic*>(form->item(CPsStatus::IDC_LINK))->LinkEnabled(), 0);
}

} // namespace
