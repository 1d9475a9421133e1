/*
 * Runs the dialog that offers a choice of login types against a scripted gateway and checks what a
 * login leaves in the session, the ini file and the dialog's own status text. The fixture starts
 * the link before it builds the dialog and takes them down in the opposite order. Some tests call
 * the dialog's handlers directly after OnInitDialog, without a modal loop. Others hand steps to
 * Run, which act while the dialog is open. Session, link state, broker settings and the notice
 * list are globals, so parts of them are reset around each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "tests/trading/shell/LoginDialogsFake.h"
#include "platform/ini/Profile.h"
#include "tests/peers/trading_gateway/TradingGateway.h"
#include "tests/support/TempFolder.h"
#include "tests/trading/shell/login/LoginDlgFixture.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/login/AuthTokenNoticeDlg.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/login/WTLoginModeDlg.h"

namespace {

using logindlgtest::g_boxTexts;
// Lives at namespace scope because the hook below is a plain function without state of its own;
// SetUp empties it.
std::vector<int> g_noticesLoginModeDlgTest;
// Takes the place of the token notice: it keeps the number and answers IDOK at once, as if the
// user had confirmed.
int RecordNoticeLoginModeDlgTest(int notice, QWidget*)
{
    g_noticesLoginModeDlgTest.push_back(notice);
    return IDOK;
}

class LoginModeDlg : public logindlgtest::LoginDlgFixture {
protected:
    void SetUp() override
    {
        g_brokerSettings = BrokerSettings {};
        g_noticesLoginModeDlgTest.clear();
        shelltest::TestLoginDialogs().authTokenNotice = &RecordNoticeLoginModeDlgTest;
        // A fatal failure inside StartLink only leaves that function; the macro makes SetUp return
        // too, so no dialog is built on a link that did not start.
        ASSERT_NO_FATAL_FAILURE(StartLink(4));
        dlg = std::make_unique<CWTLoginModeDlg>();
        // Position and value differ: index 0 is the shareholder account, index 1 the fund account,
        // whose type value is 8.
        dlg->accountTypes = {0, 8};
        dlg->folder = folder.winPath();
        dlg->branches = {{"0001", "总部"}, {"0002", "分部"}};
    }
    void TearDown() override
    {
        // The dialog goes before the link it was built on. After a failed SetUp the pointer is
        // null and the reset does nothing.
        dlg.reset();
        StopLink();
        shelltest::TestLoginDialogs().authTokenNotice = nullptr;
        g_linkState = WtLinkState {};
        g_wtSession.brokerId = 0;
    }
    template <class T>
    T* Item(int id)
    {
        // T has to match the real widget class: qobject_cast gives null otherwise, and the callers
        // use the result unchecked.
        return qobject_cast<T*>(dlg->item(id));
    }
    // typeIndex is a position in accountTypes, not a type value, so the default 1 selects type 8.
    void Fill(const char* account, const char* pwd, const char* code, int typeIndex = 1)
    {
        LoginDlgFixture::Fill(*dlg, account, pwd, code, typeIndex);
    }
    // A click on a disabled button does nothing, unlike a direct call of OnOK, so this also needs
    // the button to be enabled.
    void Ok() { Item<QPushButton>(CWTLoginModeDlg::IDC_OK)->click(); }
    int Run(std::vector<std::function<void()>> steps)
    {
        return LoginDlgFixture::Run(*dlg, CWTLoginModeDlg::IDC_OK, std::move(steps));
    }
    std::string Ini(const char* section, const char* key) const
    {
        return LoginDlgFixture::Ini(folder.winPath(), section, key);
    }

    std::unique_ptr<CWTLoginModeDlg> dlg;
};

// The remembered branch 0002 is the second in the list, so taking the first entry would fail here.
TEST_F(LoginModeDlg, LogsInAtTheRememberedBranch)
{
    folder.write("V0002/newmodem.ini", "[OTHER]\r\nWhichYYBBH=0002\r\nWhichWTType=1\r\n");
    QString branchText;
    const int r = Run({[&] {
        branchText = Item<QComboBox>(CWTLoginModeDlg::IDC_BRANCH)->currentText();
        const QString dir = QString::fromLocal8Bit(qgetenv("QOR_BUILD_DIR"));
        // Saved only when the build folder is given, and before Fill, so the picture shows the
        // dialog as it came up.
        if (!dir.isEmpty())
            dlg->grab().save(dir + "/login_dialog_broker4.png");
        Fill("1001", "123456", "1234");
        Ok();
    }});
    EXPECT_EQ(r, IDOK) << dlg->StatusText();
    EXPECT_EQ(branchText, QStringLiteral("0002 (分部)"));
    EXPECT_EQ(g_wtSession.branchCode, "0002");
    EXPECT_EQ(dlg->login().GetInputs().accountType, 8);
    EXPECT_EQ(dlg->login().GetInputs().securityMode, 0);
    EXPECT_EQ(Ini("OTHER", "WhichYYBBH"), "0002");
    EXPECT_EQ(Ini("OTHER", "LOGINTYPE"), "0");
    EXPECT_EQ(g_loginPress.simpleLogin, 1);
    // The typed password must not reach the ini file in plain text.
    EXPECT_EQ(folder.read("V0002/newmodem.ini").find("123456"), std::string::npos);
}

// Lengths 9 to 11 are refused with the length in the message. Lengths 8 and 12 are accepted, which
// shows in the status moving on to the next check, the password that is left empty on purpose.
TEST_F(LoginModeDlg, FundAccountsOfNineToElevenCharactersAreRefused)
{
    struct Case {
        const char* account;
        const char* status;
    } cases[] = {
        {"123456789", "请输入8位以内或12位资金帐户!目前有9位。"},
        {"1234567890", "请输入8位以内或12位资金帐户!目前有10位。"},
        {"12345678901", "请输入8位以内或12位资金帐户!目前有11位。"},
        {"12345678", "请输入交易密码!"},
        {"123456789012", "请输入交易密码!"},
        {"", "请输入资金帐号!"},
    };
    dlg->OnInitDialog();
    for (const Case& c : cases) {
        Fill(c.account, "", "1234");
        dlg->OnOK();
        EXPECT_EQ(dlg->StatusText(), c.status) << c.account;
    }
    // Index 0 is the shareholder account, which has its own prompt when empty.
    Fill("", "", "1234", 0);
    dlg->OnOK();
    EXPECT_EQ(dlg->StatusText(), "请输入股东代码!");
    // Input stopped by these checks must not count as a tried account.
    EXPECT_EQ(g_triedAccounts.count, 0);
}

// A short account is padded with zeros to eight characters and put behind the branch code: 1234
// becomes 00001234, then 000100001234. Twelve characters stay as typed and their first four select
// the branch. The order of the rows matters: 9999 is in no list, so the branch stays at 0002 from
// the row before.
TEST_F(LoginModeDlg, ShortFundAccountsGetTheBranchCode)
{
    struct Case {
        const char* typed;
        const char* shown;
        const char* branch;
    } cases[] = {
        {"1234", "000100001234", "0001"},
        {"12345678", "000112345678", "0001"},
        {"ab", "0001000000AB", "0001"},
        {"000212345678", "000212345678", "0002"},
        {"999912345678", "999912345678", "0002"},
    };
    dlg->OnInitDialog();
    for (const Case& c : cases) {
        Item<QComboBox>(CWTLoginModeDlg::IDC_TYPE)->setCurrentIndex(1);
        Item<QComboBox>(CWTLoginModeDlg::IDC_ACCOUNT)->setEditText(QString::fromLatin1(c.typed));
        // The dialog is never shown here, so no focus moves and the handler has to be called by
        // hand.
        dlg->OnAccountKillFocus();
        EXPECT_EQ(Item<QComboBox>(CWTLoginModeDlg::IDC_ACCOUNT)->currentText().toStdString(), c.shown) << c.typed;
        EXPECT_EQ(dlg->BranchCode(), c.branch) << c.typed;
    }
    // Shareholder accounts are only upper-cased.
    Item<QComboBox>(CWTLoginModeDlg::IDC_TYPE)->setCurrentIndex(0);
    Item<QComboBox>(CWTLoginModeDlg::IDC_ACCOUNT)->setEditText(QStringLiteral("a1"));
    dlg->OnAccountKillFocus();
    EXPECT_EQ(Item<QComboBox>(CWTLoginModeDlg::IDC_ACCOUNT)->currentText(), QStringLiteral("A1"));
}

// One refusal code switches to login type 1, three others to type 0, each with its notice. The
// last row, -110245, begins like -11024 but must not match it: no notice appears and the text is
// shown as it came.
TEST_F(LoginModeDlg, TheGatewayNamesTheLoginTypeToUse)
{
    struct Case {
        const char* answer;
        int notice; // -1: none
        int loginType;
        const char* status;
    } cases[] = {
        {"-11024", 0, 1, "就绪."},
        {"-12010", 1, 0, "就绪."},
        {"-11005", 1, 0, "就绪."},
        {"-66500", 2, 0, "就绪."},
        {"-110245", -1, 0, "-110245"},
    };
    for (const Case& c : cases) {
        gw::LoginScript script;
        script.loginRefusal = c.answer;
        gateway.SetLoginScript(script);
        g_noticesLoginModeDlgTest.clear();
        // Each round uses the same account, so attempts from earlier rounds must not carry over.
        g_triedAccounts = TriedAccounts {};
        dlg = std::make_unique<CWTLoginModeDlg>();
        dlg->accountTypes = {0, 8};
        dlg->folder = folder.winPath();
        bool authShown = false;
        // No row expects -1, so a second step that never ran makes the test fail.
        int type = -1;
        std::string status;
        // The first step sends the login, the second reads the outcome while the dialog is still
        // open and then closes it. The result of Run is of no interest here.
        Run({[&] { Fill("1001", "123456", "1234"); Ok(); },
             [&] {
                 type = dlg->LoginType();
                 status = dlg->StatusText();
                 authShown = dlg->item(CWTLoginModeDlg::IDC_SECOND)->isVisibleTo(dlg.get());
                 dlg->EndDialog(IDCANCEL);
             }});
        EXPECT_EQ(type, c.loginType) << c.answer;
        EXPECT_EQ(authShown, c.loginType == 1) << c.answer;
        EXPECT_EQ(status, c.status) << c.answer;
        if (c.notice < 0)
            EXPECT_TRUE(g_noticesLoginModeDlgTest.empty()) << c.answer;
        else
            EXPECT_EQ(g_noticesLoginModeDlgTest, std::vector<int>{c.notice}) << c.answer;
    }
}

TEST_F(LoginModeDlg, LoginTypesSwitchTheSecondInput)
{
    dlg->OnInitDialog();
    // A click sends the clicked signal as a user's press would; setChecked would only send
    // toggled.
    Item<QRadioButton>(CWTLoginModeDlg::IDC_WITH_AUTH)->click();
    EXPECT_EQ(dlg->LoginType(), 1);
    // isVisibleTo asks whether the item would show if the dialog did; isVisible would be false for
    // everything in a dialog that is not shown.
    EXPECT_TRUE(dlg->item(CWTLoginModeDlg::IDC_SECOND)->isVisibleTo(dlg.get()));
    EXPECT_FALSE(dlg->item(CWTLoginModeDlg::IDC_CODE)->isVisibleTo(dlg.get()));
    EXPECT_FALSE(dlg->CaptchaShown());
    EXPECT_EQ(dlg->ExplainText(), "在交易密码基础上，还需设置一认证口令方可进行网上交易!");
    // The code stays empty because this login type has no captcha, so the missing second password
    // is what gets reported.
    Fill("1001", "123456", "");
    dlg->OnOK();
    EXPECT_EQ(dlg->StatusText(), "请输入认证口令!");
    const QString dir = QString::fromLocal8Bit(qgetenv("QOR_BUILD_DIR"));
    if (!dir.isEmpty())
        dlg->grab().save(dir + "/login_dialog_broker4_auth.png");
    Item<QRadioButton>(CWTLoginModeDlg::IDC_SIMPLE)->click();
    EXPECT_TRUE(dlg->CaptchaShown());
    EXPECT_EQ(dlg->ExplainText(), "简易网上交易方式，无需其它口令，只要输入交易密码即可!");
}

// The branch box is empty, so the 0001 checked at the end cannot come from a selection in it.
TEST_F(LoginModeDlg, WithoutABranchListTheSessionBranchIsUsed)
{
    dlg->branches.clear(); // and the broker settings list none
    const int r = Run({[&] {
        EXPECT_FALSE(dlg->item(CWTLoginModeDlg::IDC_BRANCH)->isVisibleTo(dlg.get()));
        EXPECT_EQ(Item<QComboBox>(CWTLoginModeDlg::IDC_BRANCH)->count(), 0);
        Fill("1001", "123456", "1234");
        Ok();
    }});
    EXPECT_EQ(r, IDOK) << dlg->StatusText();
    EXPECT_EQ(g_wtSession.branchCode, "0001");
}

TEST_F(LoginModeDlg, ChangingTheBranchReloadsItsRememberedAccounts)
{
    // One file holds the accounts of both branches, one section per branch code, with a total and
    // numbered entries. No branch is remembered, so the first in the list, 0001, is loaded with
    // its one account.
    folder.write("V0002/newmodem.ini",
                 "[OTHER]\r\nISSAVE=1\r\nWhichWTType=1\r\n[GDDM0001]\r\nTOTALSHHY=1\r\nSHHY01=111\r\n"
                 "[GDDM0002]\r\nTOTALSHHY=2\r\nSHHY01=221\r\nSHHY02=222\r\n");
    dlg->OnInitDialog();
    auto* account = Item<QComboBox>(CWTLoginModeDlg::IDC_ACCOUNT);
    ASSERT_EQ(account->count(), 1);
    EXPECT_EQ(account->itemText(0), QStringLiteral("111"));
    Item<QComboBox>(CWTLoginModeDlg::IDC_BRANCH)->setCurrentIndex(1);
    ASSERT_EQ(account->count(), 2);
    EXPECT_EQ(account->itemText(1), QStringLiteral("222"));
}

// The clock is moved by hand: the presses fall at 3000, 6000, 9000 and 9500 past the start, so
// only the last gap is short, and that press ends the dialog with IDCANCEL.
TEST_F(LoginModeDlg, PressesTooFastCloseTheDialog)
{
    std::vector<std::function<void()>> steps;
    // i is captured by value because the steps run after the loop has ended; the rest is used by
    // reference and outlives Run.
    for (int i = 0; i < 4; ++i)
        steps.push_back([&, i] {
            now += i == 3 ? 500 : 3000;
            Fill("1001", "999999", "1234");
            Ok();
        });
    EXPECT_EQ(Run(steps), IDCANCEL);
    // Has to be an ASSERT, since back() on an empty vector is undefined.
    ASSERT_FALSE(g_boxTexts.empty());
    EXPECT_EQ(g_boxTexts.back(), "身份校验频率太快，请重新登陆!");
}

} // namespace
