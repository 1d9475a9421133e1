/*
 * Drives the login dialogs through their own widgets and checks what comes out: the dialog's
 * return code, its status line, the shared login globals and newmodem.ini. Most tests use a
 * fixture that starts the gateway and connection first, then hands steps to a timer inside the
 * dialog's loop, which runs each one once the OK button is enabled. Other tests need no login, so
 * they call OnInitDialog or a helper directly and inspect the result. The offered security modes,
 * the tried accounts and the test hooks are process-wide, so what a test sets there has to be put
 * back before the next one runs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "tests/trading/shell/LoginDialogsFake.h"
#include "tests/peers/trading_gateway/TradingGateway.h"
#include "tests/support/TempFolder.h"
#include "tests/trading/shell/login/LoginDlgFixture.h"
#include "trading/link/ReplyText.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "platform/ini/Profile.h"
#include "trading/shell/login/AuthTokenNoticeDlg.h"
#include "trading/shell/controls/ChoiceListDlg.h"
#include "trading/shell/controls/SoftKeyboardDlg.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/login/WTLoginDlg.h"
#include "trading/shell/login/WTLoginModeDlg.h"

namespace {

using logindlgtest::g_boxAnswer;
using logindlgtest::g_boxTexts;

// Joins the gateway fixture with one dialog under test. TearDown takes the link down while dlg
// still exists; dlg is then destroyed before the base's members, among them the folder its path
// names.
class LoginDlg : public logindlgtest::LoginDlgFixture {
protected:
    void SetUp() override
    {
        // An ASSERT inside StartLink leaves just StartLink. This wrapper makes SetUp stop as well,
        // so no test runs on a half-built link.
        ASSERT_NO_FATAL_FAILURE(StartLink(0));
        // Fill picks a type by its position here: index 0 is type 0, index 1 is type 8, index 2 is
        // type 9.
        dlg.accountTypes = {0, 8, 9};
        // The closing backslash matters: the base's Ini appends "V0002\\newmodem.ini" straight to
        // this string.
        dlg.folder = folder.winPath() + "\\";
    }
    void TearDown() override
    {
        StopLink();
        // The hook and the modes are globals that outlive the fixture. Left as they are, a test's
        // bank answer or offered relay modes would reach the next test.
        shelltest::TestLoginDialogs().bankChoice = nullptr;
        const uint8_t encryptedOnly[6] = {1, 0, 0, 0, 0, 0};
        std::memcpy(g_relaySecurityModes, encryptedOnly, sizeof encryptedOnly);
        // The old state points at the fixture's request object, which is destroyed with the
        // fixture.
        g_linkState = WtLinkState {};
    }
    std::string Ini(const char* section, const char* key) const
    {
        return LoginDlgFixture::Ini(dlg.folder, section, key);
    }
    void TypeSecond(const char* text)
    {
        // Selecting all and sending character 8, a backspace, empties the edit first. The text
        // then goes in one character at a time, as typing would.
        auto* p = static_cast<CPwdEdit*>(dlg.item(CWTLoginDlg::IDC_SECOND));
        p->selectAll();
        p->PutChar(8);
        for (const char* c = text; *c; ++c)
            p->PutChar(*c);
    }
    // The default typeIndex of 1 selects account type 8, the fund account.
    void Fill(const char* account, const char* pwd, const char* code, int typeIndex = 1)
    {
        LoginDlgFixture::Fill(dlg, account, pwd, code, typeIndex);
    }
    // Steps wait on IDOK: while a login runs the button is disabled, so a second step sees the
    // finished result of the first.
    int Run(std::vector<std::function<void()>> steps) { return LoginDlgFixture::Run(dlg, IDOK, std::move(steps)); }
    void Ok() { qobject_cast<QPushButton*>(dlg.item(IDOK))->click(); }

    CWTLoginDlg dlg;
};

// Follows the password after a good login: it must be enciphered in the login's inputs and in the
// shared parameters, decipher back to the typed text, and appear in no file below the test folder.
TEST_F(LoginDlg, LogsInWithTheChosenAccountType)
{
    const int r = Run({[&] {
        Fill("1001", "123456", "1234");
        // The picture is saved only if QOR_BUILD_DIR is set, and before OK is pressed, while the
        // filled-in dialog is still open.
        const QString dir = QString::fromLocal8Bit(qgetenv("QOR_BUILD_DIR"));
        if (!dir.isEmpty())
            dlg.grab().save(dir + "/login_dialog.png");
        Ok();
    }});
    EXPECT_EQ(r, IDOK) << dlg.StatusText();
    EXPECT_TRUE(dlg.login().Succeeded());
    EXPECT_EQ(dlg.login().GetInputs().accountType, 8);
    EXPECT_EQ(dlg.login().GetInputs().account, "1001");
    // The password stays enciphered in the login's inputs.
    const SecurePwdRecord& p = dlg.login().GetInputs().tradePassword;
    // The plain password has 6 characters, so a longer length already shows the record is not
    // plain text. The unary plus hands the macro a temporary value instead of a reference to the
    // field.
    EXPECT_GT(+p.length, 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.text), 50).find("123456"), std::string::npos);
    const SecurePwdRecord& kept = g_loginParams.tradePassword;
    EXPECT_GT(kept.length, 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.text), 50).find("123456"), std::string::npos);
    // DecryptRecord works in place and returns the plain length, here 6. Using a copy leaves the
    // shared record enciphered.
    SecurePwdRecord copy = kept;
    ASSERT_EQ(g_localCrypto.DecryptRecord(copy), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.text), 6), "123456");
    // No file the login wrote holds the password.
    QDirIterator it(QString::fromStdString(folder.path().string()), QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("123456")) << f.fileName().toStdString();
        ++files;
    }
    // Without this count the loop would also pass if the login had written no file at all.
    EXPECT_GT(files, 0);
}

// The gateway knows account 1001 with 123456, so 999999 is refused. The dialog stays open after
// that, and the second step reads the reason and leaves by the Back button.
TEST_F(LoginDlg, WrongPasswordShowsTheReasonAndBackReturnsToTheBranchChoice)
{
    std::string failure;
    bool okEnabled = false;
    const int r = Run({[&] { Fill("1001", "999999", "1234"); Ok(); },
                       [&] {
                           failure = dlg.StatusText();
                           const QString dir = QString::fromLocal8Bit(qgetenv("QOR_BUILD_DIR"));
                           if (!dir.isEmpty())
                               dlg.grab().save(dir + "/login_dialog_refused.png");
                           okEnabled = dlg.item(IDOK)->isEnabled();
                           qobject_cast<QPushButton*>(dlg.item(CWTLoginDlg::IDC_BACK))->click();
                       }});
    EXPECT_FALSE(failure.empty()) << dlg.login().LastFailure() << "|" << dlg.login().Ended();
    // The status line has to carry the login's own failure text unchanged.
    EXPECT_EQ(failure, dlg.login().LastFailure());
    EXPECT_TRUE(okEnabled);
    // Back returns IDCANCEL just as Cancel does; backFlag is what tells the caller to offer the
    // branch choice again.
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_TRUE(dlg.backFlag);
}

// Box answer 2 must keep the dialog open for both Cancel and Back. The exit message sent
// afterwards, with answer 1, ends it as a plain cancel with backFlag unset.
TEST_F(LoginDlg, CancelAsksFirstAndTheExitRequestCancels)
{
    bool keptOpen = false;
    const int r = Run({[&] {
        g_boxAnswer = 2; // the customer keeps the dialog
        qobject_cast<QPushButton*>(dlg.item(IDCANCEL))->click();
        qobject_cast<QPushButton*>(dlg.item(CWTLoginDlg::IDC_BACK))->click();
        keptOpen = dlg.isVisible();
        // Set before the message goes out, because the exit request brings up a third recorded
        // box.
        g_boxAnswer = 1;
        ::SendMessage(dlg.GetSafeHwnd(), 0x5557, 0, 0);
    }});
    EXPECT_TRUE(keptOpen);
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_FALSE(dlg.backFlag);
    ASSERT_EQ(g_boxTexts.size(), 3u);
    EXPECT_EQ(g_boxTexts[0], "确定要退出交易系统吗?");
    EXPECT_EQ(g_boxTexts[1], "确定要返回重新选择营业部吗?");
}

// Each case leaves one input missing or wrong and expects its own status text. The missing-account
// text depends on the type: index 0 asks for a shareholder code, 1 for a fund account, 2 for a
// customer number.
TEST_F(LoginDlg, InputChecksStopBeforeAnythingIsSent)
{
    struct Case {
        const char* account;
        const char* pwd;
        const char* code;
        int typeIndex;
        const char* status;
    } cases[] = {
        {"", "1", "1234", 1, "请输入资金帐号!"},
        {"", "1", "1234", 2, "请输入客户号!"},
        {"", "1", "1234", 0, "请输入股东代码!"},
        {"1001", "", "1234", 1, "请输入交易密码!"},
        {"1001", "1", "", 1, "请输入验证码!"},
        {"1001", "1", "1234567890123456", 1, "验证码不匹配!请重新输入"},
        {"1001", "1", "4321", 1, "验证码不匹配!请重新输入"},
    };
    std::vector<std::string> seen;
    std::vector<std::function<void()>> steps;
    for (const Case& c : cases)
        steps.push_back([&, c] {
            // Restarts the digit sequence, so the next code drawn begins at 1 again however many
            // digits were used before.
            digit = 0;
            Fill(c.account, c.pwd, c.code, c.typeIndex);
            Ok();
            // Can be read right after the click because these checks refuse the input before a
            // login starts. The test clock stands still, so all seven presses share one time and
            // still must not end the dialog.
            seen.push_back(dlg.StatusText());
        });
    steps.push_back([&] { dlg.EndDialog(IDCANCEL); });
    Run(steps);
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], cases[i].status) << i;
    // Refused inputs must not use up the allowance of tried accounts.
    EXPECT_EQ(g_triedAccounts.count, 0);
}

// With the clock starting at 100000, the presses come at 103000, 106000, 109000 and 109500. The
// last gap of 500 ends the dialog with IDCANCEL.
TEST_F(LoginDlg, PressesTooFastEndTheDialog)
{
    // Three presses pass; a fourth within 2000 ms of the third ends it.
    std::vector<std::function<void()>> steps;
    for (int i = 0; i < 4; ++i)
        steps.push_back([&, i] {
            // The clock moves before the press, since the dialog reads the time through the routed
            // checks while handling it.
            now += i == 3 ? 500 : 3000;
            digit = 0;
            Fill("1001", "999999", "1234");
            Ok();
        });
    EXPECT_EQ(Run(steps), IDCANCEL);
    EXPECT_FALSE(dlg.backFlag);
    // Must be an ASSERT: calling back() on an empty vector is undefined.
    ASSERT_FALSE(g_boxTexts.empty());
    EXPECT_EQ(g_boxTexts.back(), "身份校验频率太快，请重新登陆!");
}

// Values that are too large are cut to the maximum, so zhlen=90 gives 29 and PwdMaxLength=40 gives
// 31. A negative, unreadable or missing value gives the default: 20 for the account, 8 for the
// password, 1 for the type.
TEST(LoginLimits, SettingsAreReadWithinBounds)
{
    struct Case {
        const char* ini;
        int account;
        unsigned pwd;
        int kind;
    } cases[] = {
        {"[QSOEM]\r\nzhlen=12\r\nPwdMaxLength=6\r\npwdType=3\r\n", 12, 6, 3},
        {"[QSOEM]\r\nzhlen=-4\r\nPwdMaxLength=99999999999\r\npwdType=x\r\n", 20, 31, 1},
        {"[QSOEM]\r\nzhlen=90\r\nPwdMaxLength=40\r\n", 29, 31, 1}, // more than a record holds
        {"\x01\x02garbled[[[=\n\xFF", 20, 8, 1},
        {"", 20, 8, 1},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one broker.ini from being read by the next.
        qortest::TempFolder folder;
        folder.write("broker.ini", c.ini);
        CWTLoginDlg dlg;
        dlg.ReadLimits(folder.winPath() + "\\broker.ini");
        EXPECT_EQ(dlg.accountMaxLength, c.account) << c.ini;
        EXPECT_EQ(dlg.pwdMaxLength, c.pwd) << c.ini;
        EXPECT_EQ(dlg.pwdType, c.kind) << c.ini;
    }
}

// The rewriting depends on broker and type. Broker 15 fills up to nine characters; broker 14 puts
// the branch prefix in front and fills up to twelve, for the fund type only. Letters become
// capitals. An account too long for broker 14 stays as typed and the status line reports it.
TEST(LoginAccounts, CompletedWhenTheFieldIsLeft)
{
    struct Case {
        int broker;
        int typeIndex;
        const char* typed;
        const char* shown;
        const char* status;
    } cases[] = {
        {15, 1, "123456", "010023456", "就绪."},
        {15, 1, "abc", "000000ABC", "就绪."},
        {14, 1, "77", "AB0000000077", "就绪."},
        {14, 1, "1234567890123", "1234567890123", "资金帐号有误,请正确输入!"},
        {14, 0, "77", "77", "就绪."},
        {0, 1, "ab12", "AB12", "就绪."},
    };
    for (const Case& c : cases) {
        CWTLoginDlg dlg;
        dlg.accountTypes = {0, 8};
        dlg.brokerId = c.broker;
        dlg.branchPrefix = "AB";
        // Called directly, so the controls can be used without running a modal loop. The types,
        // broker and prefix are set beforehand.
        dlg.OnInitDialog();
        qobject_cast<QComboBox*>(dlg.item(CWTLoginDlg::IDC_TYPE))->setCurrentIndex(c.typeIndex);
        auto* account = qobject_cast<QComboBox*>(dlg.item(CWTLoginDlg::IDC_ACCOUNT));
        account->setEditText(QString::fromLatin1(c.typed));
        dlg.OnAccountKillFocus();
        EXPECT_EQ(account->currentText().toStdString(), c.shown) << c.broker << " " << c.typed;
        EXPECT_EQ(dlg.StatusText(), c.status) << c.broker << " " << c.typed;
    }
}

// Eighteen different accounts pass quietly, the 19th brings the warning, the 20th passes and the
// 21st is the limit.
TEST(TriedAccounts, WarnsAtNineteenAndStopsAtTwentyOne)
{
    TriedAccounts t;
    for (int i = 1; i <= 18; ++i)
        EXPECT_EQ(t.Press(("A" + std::to_string(i)).c_str()), TriedAccounts::kNew) << i;
    EXPECT_EQ(t.Press("A19"), TriedAccounts::kNewAfterWarning);
    EXPECT_EQ(t.Press("A20"), TriedAccounts::kNew);
    EXPECT_EQ(t.Press("A21"), TriedAccounts::kLimit);
    // A known account counts on its entry up to 5 uses.
    TriedAccounts u;
    EXPECT_EQ(u.Press("B"), TriedAccounts::kNew);
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(u.Press("B"), TriedAccounts::kKnown);
    // The sixth use no longer fits the first entry, so the same account opens a second one and
    // count becomes 2.
    EXPECT_EQ(u.Press("B"), TriedAccounts::kNew);
    EXPECT_EQ(u.count, 2);
    // Over-long accounts are cut to what a slot holds.
    EXPECT_EQ(u.Press(std::string(100, 'x').c_str()), TriedAccounts::kNew);
    // Index 2 is the third entry, after the two for "B". Of 100 characters 29 are kept.
    EXPECT_EQ(std::strlen(u.account[2]), 29u);
}

// Broker 15 builds two digits, "00" and the last five digits: "123456" splits into 1 and 23456 and
// becomes "01" "00" "23456". Eight digits are left as they are.
TEST(LoginAccounts, BrokerPadding)
{
    struct Case {
        const char* in;
        const char* out;
    } cases15[] = {{"12345", "000012345"}, {"123456", "010023456"}, {"1234567", "120034567"}, {"12345678", "12345678"},
                   {"", "000000000"}};
    for (const Case& c : cases15)
        EXPECT_EQ(CWTLoginDlg::PadAccount15(c.in), c.out) << c.in;
    // The string is changed in place. A prefix already typed is not added twice, so "AB123" and
    // "123" give the same twelve characters.
    std::string t = "AB123";
    EXPECT_EQ(CWTLoginDlg::PadAccount14(t, "AB"), 0);
    EXPECT_EQ(t, "AB0000000123");
    t = "123";
    EXPECT_EQ(CWTLoginDlg::PadAccount14(t, "AB"), 0);
    EXPECT_EQ(t, "AB0000000123");
    // Eleven digits plus the two-letter prefix would make 13 characters, one over the width. The
    // result is -1 and the string stays untouched.
    t = "12345678901";
    EXPECT_EQ(CWTLoginDlg::PadAccount14(t, "AB"), -1);
    EXPECT_EQ(t, "12345678901");
}

// Does nothing unless QOR_BUILD_DIR is set, so an ordinary run leaves no pictures behind.
void SaveShot(QWidget& w, const char* name)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("QOR_BUILD_DIR"));
    if (!dir.isEmpty())
        w.grab().save(dir + "/" + QString::fromLatin1(name));
}

// Four of the six flags are set, so the mode list has four items. Mode 0 shows the picture code;
// modes 1 to 3 hide it and show a second password field with its own label, and mode 2 adds the
// certificate button.
TEST_F(LoginDlg, RelaySecurityModesFollowTheRelayAndTheAccountType)
{
    const uint8_t offered[6] = {1, 1, 1, 1, 0, 0};
    std::memcpy(g_relaySecurityModes, offered, sizeof offered);
    // Written before OnInitDialog, which takes the starting mode from it: SECURETYPE=1 opens the
    // dialog in mode 1.
    folder.write("V0002/newmodem.ini", "[OTHER]\r\nSECURETYPE=1\r\n");
    dlg.relayLink = 1;
    dlg.OnInitDialog();
    auto* mode = qobject_cast<QComboBox*>(dlg.item(CWTLoginDlg::IDC_MODE));
    ASSERT_EQ(mode->count(), 4);
    EXPECT_EQ(dlg.SecurityMode(), 1);
    EXPECT_FALSE(dlg.CaptchaShown());
    EXPECT_EQ(g_noSecurityModes, 0);
    SaveShot(dlg, "login_dialog_relay.png");
    struct Case {
        int typeIndex; // 0: 深圳Ａ股, 1: 资金帐号
        int item;      // chosen security mode item
        int mode;      // what applies
        bool second, cert, captcha;
        const char* label;
    } cases[] = {
        {1, 0, 0, false, false, true, nullptr},
        {1, 1, 1, true, false, false, "认证口令:"},
        {1, 2, 2, true, true, false, "证书密码:"},
        {1, 3, 3, true, false, false, "动态口令:"},
        {0, 1, 1, true, false, false, "认证口令:"},
        // The certificate mode is refused for a shareholder account.
        {0, 2, 1, true, false, false, "认证口令:"},
    };
    for (const Case& c : cases) {
        // The type is set before the mode, because whether the certificate mode is accepted
        // depends on the type selected at that moment.
        qobject_cast<QComboBox*>(dlg.item(CWTLoginDlg::IDC_TYPE))->setCurrentIndex(c.typeIndex);
        // Emitted by hand because QComboBox sends activated for a user's choice, not for
        // setCurrentIndex.
        mode->activated(c.item);
        EXPECT_EQ(dlg.SecurityMode(), c.mode) << c.item;
        // isVisibleTo is used because the dialog is never shown here; isVisible would be false for
        // every control.
        EXPECT_EQ(dlg.item(CWTLoginDlg::IDC_SECOND)->isVisibleTo(&dlg), c.second) << c.item;
        EXPECT_EQ(dlg.item(CWTLoginDlg::IDC_CERT)->isVisibleTo(&dlg), c.cert) << c.item;
        EXPECT_EQ(dlg.CaptchaShown(), c.captcha) << c.item;
        if (c.label) {
            EXPECT_EQ(qobject_cast<QLabel*>(dlg.item(CWTLoginDlg::IDC_SECOND_LABEL))->text(),
                      wtshell::DisplayText(c.label));
        }
    }
    // A certificate chosen for a fund account goes back when the type changes.
    qobject_cast<QComboBox*>(dlg.item(CWTLoginDlg::IDC_TYPE))->setCurrentIndex(1);
    mode->activated(2);
    ASSERT_EQ(dlg.SecurityMode(), 2);
    qobject_cast<QComboBox*>(dlg.item(CWTLoginDlg::IDC_TYPE))->setCurrentIndex(0);
    EXPECT_EQ(dlg.SecurityMode(), 1);
}

// In mode 1 the empty code is no obstacle, but the second password is required. The first OK stops
// with the missing-password text, so the same step can type it and press again.
TEST_F(LoginDlg, RelayLoginWithAuthenticationPassword)
{
    const uint8_t offered[6] = {1, 1, 0, 0, 0, 0};
    std::memcpy(g_relaySecurityModes, offered, sizeof offered);
    dlg.relayLink = 1;
    std::string missing;
    const int r = Run({[&] {
                           qobject_cast<QComboBox*>(dlg.item(CWTLoginDlg::IDC_MODE))->activated(1);
                           Fill("1001", "123456", "");
                           Ok();
                           missing = dlg.StatusText();
                           TypeSecond("778899");
                           Ok();
                       }});
    EXPECT_EQ(missing, "请输入认证口令!");
    EXPECT_EQ(r, IDOK) << dlg.StatusText();
    EXPECT_EQ(g_loginParams.securityMode, 1);
    // A copy, because deciphering overwrites the record. Its raw text is searched first, while it
    // is still enciphered.
    SecurePwdRecord auth = g_loginParams.authPassword;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(auth.text), 50).find("778899"), std::string::npos);
    ASSERT_EQ(g_localCrypto.DecryptRecord(auth), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(auth.text), 6), "778899");
    // The applied mode is written back, so a later dialog can start in it.
    EXPECT_EQ(Ini("OTHER", "SECURETYPE"), "1");
}

// Branch 0001 gives the section GDDM0001. The file starts with 2002 and 3003; logging in as 1001
// puts it first, moves the others down one place and raises the count to "03".
TEST_F(LoginDlg, RememberedAccountsAreKeptAndOfferedAgain)
{
    folder.write("V0002/newmodem.ini", "[OTHER]\r\nISSAVE=1\r\nWhichWTType=1\r\n[GDDM0001]\r\nTOTALSHHY=2\r\nSHHY01=2002\r\nSHHY02=3003\r\n");
    const int r = Run({[&] {
        auto* account = qobject_cast<QComboBox*>(dlg.item(CWTLoginDlg::IDC_ACCOUNT));
        EXPECT_EQ(account->count(), 2);
        // The first account in the file is already filled in when the dialog opens.
        EXPECT_EQ(account->currentText(), QStringLiteral("2002"));
        Fill("1001", "123456", "1234");
        Ok();
    }});
    ASSERT_EQ(r, IDOK) << dlg.StatusText();
    EXPECT_EQ(Ini("OTHER", "ISSAVE"), "1");
    EXPECT_EQ(Ini("GDDM0001", "TOTALSHHY"), "03");
    EXPECT_EQ(Ini("GDDM0001", "SHHY01"), "1001");
    EXPECT_EQ(Ini("GDDM0001", "SHHY02"), "2002");
    EXPECT_EQ(Ini("GDDM0001", "SHHY03"), "3003");
    EXPECT_EQ(Ini("OTHER", "HIDEYZM"), "0");
    EXPECT_EQ(folder.read("V0002/newmodem.ini").find("123456"), std::string::npos);
    // The next dialog offers them, newest first, and starts in the password.
    CWTLoginDlg next;
    next.accountTypes = {0, 8};
    next.folder = dlg.folder;
    next.OnInitDialog();
    auto* account = qobject_cast<QComboBox*>(next.item(CWTLoginDlg::IDC_ACCOUNT));
    ASSERT_EQ(account->count(), 3);
    EXPECT_EQ(account->itemText(0), QStringLiteral("1001"));
}

// hideSaveZh wins over ISSAVE=1 in the file: the checkbox is hidden and a successful login writes
// neither the account list nor HIDEYZM.
TEST_F(LoginDlg, NothingIsRememberedWhenTheBrokerHidesTheChoice)
{
    folder.write("V0002/newmodem.ini", "[OTHER]\r\nISSAVE=1\r\n");
    dlg.hideSaveZh = 1;
    const int r = Run({[&] {
        EXPECT_FALSE(dlg.item(CWTLoginDlg::IDC_SAVE)->isVisibleTo(&dlg));
        Fill("1001", "123456", "1234");
        Ok();
    }});
    ASSERT_EQ(r, IDOK) << dlg.StatusText();
    EXPECT_EQ(Ini("GDDM0001", "TOTALSHHY"), "<none>");
    EXPECT_EQ(Ini("OTHER", "HIDEYZM"), "<none>");
}

// Declining the bank choice fails the first login but leaves the dialog open. The second attempt
// picks a bank, and its code ends up in the session.
TEST_F(LoginDlg, ABankMustBeChosenWhenTheAccountHasTheBankLink)
{
    gw::LoginScript script;
    script.bankLink = 1;
    script.banks = 2;
    gateway.SetLoginScript(script);
    // Static, so the hook's lambda can use them without a capture. For the same reason the counter
    // is set to 0 below, as it would keep its value if the test ran again in one process.
    static int answers[2] = {-1, 1};
    static int asked = 0;
    asked = 0;
    shelltest::TestLoginDialogs().bankChoice = [](const BankTable& banks, QWidget*) {
        EXPECT_EQ(banks.count, 2);
        // The first call returns answers[0], which is -1 for no choice. The second returns
        // answers[1], and the min keeps further calls on that last entry.
        return answers[std::min(asked++, 1)];
    };
    std::string refused;
    const int r = Run({[&] { Fill("1001", "123456", "1234"); Ok(); },
                       [&] {
                           refused = dlg.StatusText();
                           Fill("1001", "123456", "1234");
                           Ok();
                       }});
    EXPECT_EQ(refused, "没有选择开户银行，无法使用银证通功能!");
    EXPECT_EQ(r, IDOK) << dlg.StatusText();
    EXPECT_EQ(asked, 2);
    // The answer is an index into the bank table, so 1 means the second bank.
    EXPECT_EQ(g_wtSession.bankCode, std::string(g_bankTable.banks[1].code));
}

// Filling every slot beforehand makes 1001 the one account too many. The dialog closes with
// IDCANCEL and the login object has not ended.
TEST_F(LoginDlg, TheTriedAccountLimitEndsTheDialogWithoutSwitchingOff)
{
    // Checked before the limit is reached, since this switch decides whether probing turns the
    // machine off.
    EXPECT_FALSE(CWTLoginDlg::s_powerOffOnProbing);
    for (int i = 0; i < TriedAccounts::kSlots; ++i)
        g_triedAccounts.Press(("X" + std::to_string(i)).c_str());
    const int r = Run({[&] { Fill("1001", "123456", "1234"); Ok(); }});
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_FALSE(dlg.backFlag);
    EXPECT_FALSE(dlg.login().Ended());
}

// The gateway's password is the first six characters typed, so the login can succeed only if the
// seventh is dropped.
TEST_F(LoginDlg, PasswordsOverTheLimitAreCutAtTheLimit)
{
    dlg.pwdMaxLength = 6;
    // "1234567" is typed; the edit keeps six characters, which log in.
    const int r = Run({[&] { Fill("1001", "1234567", "1234"); Ok(); }});
    EXPECT_EQ(r, IDOK) << dlg.StatusText();
    SecurePwdRecord kept = g_loginParams.tradePassword;
    EXPECT_EQ(g_localCrypto.DecryptRecord(kept), 6);
}

// At file level because RecordNotice is a plain function and cannot capture. Tests clear it before
// they count notices.
std::vector<int> g_notices;
// Stands in for the notice dialog: it records the number and answers IDOK at once, so no modal
// window holds up the test.
int RecordNotice(int notice, QWidget*)
{
    g_notices.push_back(notice);
    return IDOK;
}

// Covers three stages: the certificate button passes the typed account to the manager, OK without
// a certificate password is refused, and OK with one ends in the message that no local certificate
// was found, together with notice 9.
TEST_F(LoginDlg, CertificateModeGoesThroughTheManagersAndSaysWhenNoCertificateIsFound)
{
    const uint8_t offered[6] = {1, 0, 1, 0, 0, 0};
    std::memcpy(g_relaySecurityModes, offered, sizeof offered);
    dlg.relayLink = 1;
    g_notices.clear();
    shelltest::TestLoginDialogs().authTokenNotice = &RecordNotice;
    struct Managers final : LoginManagers {
        void OpenAuthPasswords(bool, QWidget*) override {}
        void OpenCertificates(const std::string& account, QWidget*) override { managedAccount = account; }
        std::string managedAccount;
    } managers;
    // Declared after managers, so the route is withdrawn before the object it points to is
    // destroyed.
    plat::ScopedRoute<LoginManagers> route(&managers);
    const std::string& managedAccount = managers.managedAccount;
    std::string status;
    Run({[&] {
             // Fill comes first because it selects the fund account type; the certificate mode is
             // refused for a shareholder account.
             Fill("1001", "123456", "");
             // The list holds just the offered modes. With flags 0 and 2 set, item 1 is the
             // certificate mode.
             qobject_cast<QComboBox*>(dlg.item(CWTLoginDlg::IDC_MODE))->activated(1);
             ASSERT_EQ(dlg.SecurityMode(), CWTLoginDlg::kModeCertificate);
             qobject_cast<QPushButton*>(dlg.item(CWTLoginDlg::IDC_CERT))->click();
             Ok();
             status = dlg.StatusText();
             TypeSecond("135790");
             Ok();
         },
         [&] {
             status += "|" + dlg.StatusText();
             // The failed login leaves the dialog open, so the step has to close it.
             dlg.EndDialog(IDCANCEL);
         }});
    shelltest::TestLoginDialogs().authTokenNotice = nullptr;
    EXPECT_EQ(managedAccount, "1001");
    EXPECT_EQ(status, "请输入证书密码!|本地证书没有找到!");
    EXPECT_EQ(g_notices, std::vector<int>{9});
}

// Enter in the account goes to the password, Down from there to the code, and Up back to the
// password. Enter in the code field then logs in without a click on OK.
TEST_F(LoginDlg, EnterAndArrowsMoveThroughTheInputsAndEnterInTheLastPressesOk)
{
    // sendEvent delivers the key straight to the widget before it returns, so the focus can be
    // read on the next line.
    auto key = [](QWidget* w, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    };
    std::vector<int> seen;
    const int r = Run({[&] {
        auto* account = qobject_cast<QComboBox*>(dlg.item(CWTLoginDlg::IDC_ACCOUNT));
        key(account->lineEdit(), Qt::Key_Return);
        // Each control's object name is its numeric id, which lets the focus be compared with the
        // IDC_ constants; 0 stands for no focus.
        seen.push_back(dlg.focusWidget() ? dlg.focusWidget()->objectName().toInt() : 0);
        key(dlg.item(CWTLoginDlg::IDC_PWD), Qt::Key_Down);
        seen.push_back(dlg.focusWidget() ? dlg.focusWidget()->objectName().toInt() : 0);
        key(dlg.item(CWTLoginDlg::IDC_CODE), Qt::Key_Up);
        seen.push_back(dlg.focusWidget() ? dlg.focusWidget()->objectName().toInt() : 0);
        Fill("1001", "123456", "1234");
        key(dlg.item(CWTLoginDlg::IDC_CODE), Qt::Key_Return);
    }});
    EXPECT_EQ(seen, (std::vector<int>{CWTLoginDlg::IDC_PWD, CWTLoginDlg::IDC_CODE, CWTLoginDlg::IDC_PWD}));
    EXPECT_EQ(r, IDOK) << dlg.StatusText();
}

// The keyboard opens with the dialog and sends each character as a window message. The characters
// reach the password edit, which shows only stars.
TEST_F(LoginDlg, OnScreenKeyboardTypesIntoThePasswordEdits)
{
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.KeyboardOpen());
    // The character travels in wParam with lParam 0; the closing notice further down is the same
    // message with kSoftKeyClosed in lParam.
    for (char c : std::string("4321"))
        ::SendMessage(dlg.GetSafeHwnd(), WM_WT_SOFTKEY, WPARAM(c), 0);
    auto* pwd = static_cast<CPwdEdit*>(dlg.item(CWTLoginDlg::IDC_PWD));
    EXPECT_EQ(pwd->plainLength(), 4);
    EXPECT_EQ(pwd->IsSameAsText("4321"), 1);
    EXPECT_EQ(pwd->text(), QStringLiteral("****"));
    // The keyboard's closing notice forgets it; the button opens it again.
    ::SendMessage(dlg.GetSafeHwnd(), WM_WT_SOFTKEY, 0, kSoftKeyClosed);
    EXPECT_FALSE(dlg.KeyboardOpen());
    qobject_cast<QPushButton*>(dlg.item(CWTLoginDlg::IDC_KEYBOARD))->click();
    EXPECT_TRUE(dlg.KeyboardOpen());
    // The same button closes a keyboard that is open.
    qobject_cast<QPushButton*>(dlg.item(CWTLoginDlg::IDC_KEYBOARD))->click();
    EXPECT_FALSE(dlg.KeyboardOpen());
}

// Bad type and mode numbers must fall back to index 0, and a file must not push more or longer
// accounts into the list than the dialog allows.
TEST(LoginSettings, GarbledSettingsFilesGiveTheDefaults)
{
    std::string many = "[OTHER]\r\nWhichWTType=77\r\nISSAVE=1\r\nSECURETYPE=-9\r\n[GDDM0001]\r\nTOTALSHHY=99999\r\n";
    // Writes 40 entries of 100 characters under a claimed total of 99999, well past the 30
    // accounts and 29 characters checked below.
    for (int i = 1; i <= 40; ++i)
        many += "SHHY" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "=" + std::string(100, char('A' + i % 26)) +
                "\r\n";
    const std::string cases[] = {
        many,
        "\xff\xfe\x00[OTHER\r\nWhichWTType=\x01\x02\r\n[GDDM0001]TOTALSHHY=3\r\nSHHY01",
        "[OTHER]\r\nWhichWTType=-1\r\nISSAVE=abc\r\n",
    };
    const uint8_t offered[6] = {1, 1, 0, 0, 0, 0};
    std::memcpy(g_relaySecurityModes, offered, sizeof offered);
    // Set by hand, since this test has no fixture to prepare the session.
    g_wtSession.branchCode = "0001";
    for (const std::string& text : cases) {
        qortest::TempFolder folder;
        folder.write("V0002/newmodem.ini", text);
        CWTLoginDlg dlg;
        dlg.accountTypes = {0, 8};
        dlg.folder = folder.winPath();
        dlg.relayLink = 1;
        dlg.OnInitDialog();
        auto* type = qobject_cast<QComboBox*>(dlg.item(CWTLoginDlg::IDC_TYPE));
        EXPECT_EQ(type->currentIndex(), 0);
        EXPECT_EQ(dlg.ModeIndex(), 0);
        // A broker-4 dialog with the same file.
        CWTLoginModeDlg mode;
        mode.accountTypes = {8};
        mode.folder = folder.winPath();
        mode.branches = {{"0001", "A"}};
        mode.OnInitDialog();
        auto* account = qobject_cast<QComboBox*>(mode.item(CWTLoginModeDlg::IDC_ACCOUNT));
        EXPECT_LE(account->count(), 30);
        for (int i = 0; i < account->count(); ++i)
            EXPECT_LE(account->itemText(i).size(), 29);
        EXPECT_EQ(mode.LoginType(), CWTLoginModeDlg::kLoginSimple);
        EXPECT_EQ(mode.BranchCode(), "0001");
    }
    // There is no TearDown here either, so the test itself restores the single offered mode.
    const uint8_t encryptedOnly[6] = {1, 0, 0, 0, 0, 0};
    std::memcpy(g_relaySecurityModes, encryptedOnly, sizeof encryptedOnly);
}

// Calls OnSecurityAnswer directly, without a login. The same code can mean different things: 3011
// refused in mode 2 shows notice 7 and returns to mode 0, while 3011 accepted in mode 0 shows
// notice 5, keeps the mode and sets the upgrade flag.
TEST_F(LoginDlg, TheRelaysSecurityAnswersShowTheirNoticesAndChangeTheMode)
{
    const uint8_t offered[6] = {1, 1, 1, 0, 0, 0};
    std::memcpy(g_relaySecurityModes, offered, sizeof offered);
    dlg.relayLink = 1;
    // With the fund account as the one type, the certificate mode at index 2 is not refused.
    dlg.accountTypes = {8};
    dlg.OnInitDialog();
    g_notices.clear();
    shelltest::TestLoginDialogs().authTokenNotice = &RecordNotice;
    struct Case {
        int modeIndex; // applied before the answer
        int result, code;
        bool refused;
        std::vector<int> notices;
        int modeAfter;
        int upgrade;
    } cases[] = {
        {1, 0, 3016, true, {}, 2, 0},
        {1, 0, -103, true, {3}, 0, 0},
        {2, 0, 3011, true, {7}, 0, 0},
        {1, 1, 3018, false, {10}, 1, 0},
        {1, 1, 3029, false, {11}, 1, 0},
        {0, 0, -102, true, {}, 0, 0},
        {0, 0, 3016, true, {}, 1, 0},
        {0, 0, 3012, true, {6}, 1, 0},
        {0, 0, 3001, true, {}, 0, 0},
        {0, 1, 3010, false, {4}, 0, 1},
        {0, 1, 3017, false, {4}, 0, 1},
        {0, 1, 3011, false, {5}, 0, 1},
        {0, 1, 0, false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        g_notices.clear();
        // Sets the starting mode anew, so a case does not depend on where the one before it ended.
        dlg.ApplySecurityMode(c.modeIndex);
        dlg.OnSecurityAnswer(c.result, c.code, c.refused);
        EXPECT_EQ(g_notices, c.notices) << c.modeIndex << " " << c.code;
        EXPECT_EQ(dlg.ModeIndex(), c.modeAfter) << c.modeIndex << " " << c.code;
        // The last case expects 0 right after three that set the flag, so an old upgrade must not
        // linger.
        EXPECT_EQ(g_loginPress.securityUpgrade, c.upgrade) << c.modeIndex << " " << c.code;
    }
    shelltest::TestLoginDialogs().authTokenNotice = nullptr;
}

// The same answers, now sent by the gateway during real logins: 3010 with an accepted login shows
// notice 4 and still returns IDOK; -103 with a refusal shows notice 3 and falls back to mode 0.
TEST_F(LoginDlg, SecurityAnswersOfTheGatewayReachTheDialog)
{
    const uint8_t offered[6] = {1, 1, 0, 0, 0, 0};
    std::memcpy(g_relaySecurityModes, offered, sizeof offered);
    g_notices.clear();
    shelltest::TestLoginDialogs().authTokenNotice = &RecordNotice;
    // Accepted, but the account should apply for a higher service.
    gw::LoginScript upgrade;
    upgrade.securityCode = 3010;
    gateway.SetLoginScript(upgrade);
    dlg.relayLink = 1;
    int r = Run({[&] { Fill("1001", "123456", "1234"); Ok(); }});
    EXPECT_EQ(r, IDOK) << dlg.StatusText();
    EXPECT_EQ(g_notices, std::vector<int>{4});
    // Refused in the authentication-password mode: back to the first mode.
    gw::LoginScript refused;
    refused.refuseStep = 1701;
    refused.securityCode = -103;
    gateway.SetLoginScript(refused);
    // Has to be emptied here: the timer below takes a non-empty list as its sign that the answer
    // has arrived, and the 4 from the first login would end the wait at once.
    g_notices.clear();
    CWTLoginDlg second;
    second.accountTypes = {0, 8, 9};
    second.folder = dlg.folder;
    second.relayLink = 1;
    int mode = -1;
    // Runs when the second dialog's loop starts, so its controls are filled from inside DoModal.
    QTimer::singleShot(0, &second, [&] {
        qobject_cast<QComboBox*>(second.item(CWTLoginDlg::IDC_MODE))->activated(1);
        qobject_cast<QComboBox*>(second.item(CWTLoginDlg::IDC_TYPE))->setCurrentIndex(1);
        qobject_cast<QComboBox*>(second.item(CWTLoginDlg::IDC_ACCOUNT))->setEditText(QStringLiteral("1001"));
        auto* p = static_cast<CPwdEdit*>(second.item(CWTLoginDlg::IDC_PWD));
        for (char c : std::string("123456"))
            p->PutChar(c);
        auto* a = static_cast<CPwdEdit*>(second.item(CWTLoginDlg::IDC_SECOND));
        for (char c : std::string("778899"))
            a->PutChar(c);
        qobject_cast<QPushButton*>(second.item(IDOK))->click();
    });
    auto tick = std::make_shared<QTimer>();
    int guard = 0;
    QObject::connect(tick.get(), &QTimer::timeout, &second, [&] {
        // An enabled OK button alone proves nothing, as it is enabled before the press too; the
        // recorded notice shows the answer has come. The guard gives up after 2000 ticks of 10 ms,
        // about 20 seconds.
        if (++guard > 2000 || (second.item(IDOK)->isEnabled() && !g_notices.empty())) {
            // Read before the dialog is closed, so the value is the mode the refusal left behind.
            mode = second.ModeIndex();
            second.EndDialog(IDCANCEL);
        }
    });
    tick->start(10);
    r = second.DoModal();
    EXPECT_EQ(g_notices, std::vector<int>{3});
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(second.StatusText(), GetSecurityServerErrorText(-103));
    shelltest::TestLoginDialogs().authTokenNotice = nullptr;
}

} // namespace
