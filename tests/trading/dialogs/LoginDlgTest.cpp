/*
 * Tests the login dialog, partly by whole logins against a test gateway and partly by calling its
 * helpers directly. For a whole login the fixture resets the shared link and session globals,
 * connects to the gateway, and replaces the message box, the code's digits and the clock with its
 * own. Run then starts the dialog's modal loop and feeds it steps from a timer, holding each back
 * until the OK button is enabled again. The remaining tests need no gateway: they check the limits
 * read from settings, the completing of accounts and the count of tried accounts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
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

#include "tests/peers/trading_gateway/TradingGateway.h"
#include "tests/support/TempFolder.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/WtConnection.h"
#include "trading/link/WtLinkState.h"
#include "trading/link/WtLogin.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/PwdEdit.h"
#include "trading/shell/WTLoginDlg.h"

namespace {

std::vector<std::string> g_boxTexts;
// The answer given to every box until a test changes it: 1 accepts the question, 2 declines it.
int g_boxAnswer = 1;
// Takes the place of the message box and returns at once, so that no question holds up a run.
// Being a plain function, it keeps its texts and its answer in the globals above.
int RecordBox(const char* text, const char*, int, int)
{
    g_boxTexts.push_back(text);
    return g_boxAnswer;
}

class LoginDlg : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_wtRoute = WtRouteSettings {};
        // The link state is reset before the request is hung into it below; the other way round
        // the reset would wipe the pointer.
        g_linkState = WtLinkState {};
        g_wtSession.relayMode = 0;
        g_wtSession.brokerId = 0;
        g_wtSession.branchCode = "0001";
        g_wtSession.ClearShareholders();
        g_relayConfig = RelayConfigInfo {};
        g_wtDict = CWtDict {};
        g_triedAccounts = TriedAccounts {};
        g_boxTexts.clear();
        g_boxAnswer = 1;
        SetTradeMessageBoxHook(&RecordBox);
        g_linkCrypto.Reset();
        // The password edit and the kept login record are enciphered with the local key, so it has
        // to exist before anything is typed.
        g_localCrypto.CreateLocalKey();
        ASSERT_TRUE(request.AllocBuffers());
        g_linkState.request = &request;
        gw::Account a;
        a.id = "1001";
        a.password = "123456";
        gateway.AddAccount(a);
        gateway.SetLoginScript(gw::LoginScript {});
        ASSERT_TRUE(gateway.Start(0));
        conn = std::make_unique<CWtConnection>();
        conn->SetTarget("127.0.0.1", gateway.Port());
        SetCurrentWtConnection(conn.get());
        ASSERT_TRUE(conn->Connect());
        // Pumps events until the route leaves state 0, for at most 2000 passes. The check after
        // the loop tells a connection from a failure or a wait that ran out.
        for (int i = 0; i < 2000 && conn->RouteState() == 0; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(conn->RouteState(), 1);
        // The digit source turns counts 0, 1, 2, 3 into 1, 2, 3, 4 and starts over at count 4.
        // Setting the counter back to 0 makes the next code begin with 1 again.
        digit = 0;
        // Every new code reads "1234".
        CWTLoginDlg::SetDigitSource([this] { return digit++ % 4 + 1; });
        CWTLoginDlg::SetClock([this] { return now; });
        CWTLoginDlg::s_abortPauseMs = 0;
        // The type index used by Fill points into this list, so its default of 1 means account
        // type 8.
        dlg.accountTypes = {0, 8, 9};
        std::filesystem::create_directories(folder.path() / "V0002");
        dlg.folder = folder.winPath() + "\\";
    }
    void TearDown() override
    {
        // The global pointer is cleared before the connection it names is destroyed.
        SetCurrentWtConnection(nullptr);
        conn.reset();
        gateway.Stop();
        SetTradeMessageBoxHook(nullptr);
        // The digit source and the clock hold a pointer to this fixture and must not outlive it.
        CWTLoginDlg::SetDigitSource(nullptr);
        CWTLoginDlg::SetClock(nullptr);
        // Also drops the pointer to the request, a member that goes away with the fixture.
        g_linkState = WtLinkState {};
    }
    void Fill(const char* account, const char* pwd, const char* code, int typeIndex = 1)
    {
        qobject_cast<QComboBox*>(dlg.item(CWTLoginDlg::IDC_TYPE))->setCurrentIndex(typeIndex);
        qobject_cast<QComboBox*>(dlg.item(CWTLoginDlg::IDC_ACCOUNT))->setEditText(QString::fromLatin1(account));
        auto* p = static_cast<CPwdEdit*>(dlg.item(CWTLoginDlg::IDC_PWD));
        // Selecting everything and sending a backspace, character 8, empties the edit first. The
        // password then goes in one character at a time, as from the keyboard.
        p->selectAll();
        p->PutChar(8);
        for (const char* c = pwd; *c; ++c)
            p->PutChar(*c);
        qobject_cast<QLineEdit*>(dlg.item(CWTLoginDlg::IDC_CODE))->setText(QString::fromLatin1(code));
    }
    // Runs the dialog; steps act from inside its loop, each once the login
    // attempt before it has ended. A bounded guard ends a stuck run.
    int Run(std::vector<std::function<void()>> steps)
    {
        auto pending = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto tick = std::make_shared<QTimer>();
        int guard = 0;
        QObject::connect(tick.get(), &QTimer::timeout, &dlg, [&, pending] {
            // At 10 ms a tick the guard allows about 20 seconds. The result -5 matches none that
            // the tests expect, so a stuck run shows up as a failure.
            if (++guard > 2000) {
                dlg.EndDialog(-5);
                return;
            }
            // The dialog disables OK while an attempt runs, which makes the button the sign that
            // the next step may start.
            const bool busy = !dlg.item(IDOK)->isEnabled();
            if (busy || pending->empty())
                return;
            auto step = pending->front();
            // The step is copied and taken off the list before it runs. A tick that arrives while
            // the step is pumping events would otherwise start it a second time.
            pending->erase(pending->begin());
            step();
        });
        tick->start(10);
        const int r = dlg.DoModal();
        tick->stop();
        return r;
    }
    void Ok() { qobject_cast<QPushButton*>(dlg.item(IDOK))->click(); }

    qortest::TempFolder folder;
    gw::TradingGateway gateway;
    CWtRequest request;
    std::unique_ptr<CWtConnection> conn;
    CWTLoginDlg dlg;
    int digit = 0;
    int64_t now = 100000;
};

TEST_F(LoginDlg, LogsInWithTheChosenAccountType)
{
    const int r = Run({[&] {
        Fill("1001", "123456", "1234");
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
    // The enciphered record is longer than the six characters typed, and the plain text must not
    // be found in it.
    EXPECT_GT(p.length, 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.text), 50).find("123456"), std::string::npos);
    const SecurePwdRecord& kept = g_loginParams.tradePassword;
    EXPECT_GT(kept.length, 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept.text), 50).find("123456"), std::string::npos);
    // Deciphering overwrites the record, so it is done on a copy and the kept login data stays
    // enciphered.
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
    // Without this check an empty folder would pass, as the loop above would have looked at
    // nothing.
    EXPECT_GT(files, 0);
}

TEST_F(LoginDlg, WrongPasswordShowsTheReasonAndBackReturnsToTheBranchChoice)
{
    std::string failure;
    bool okEnabled = false;
    const int r = Run({[&] { Fill("1001", "999999", "1234"); Ok(); },
                       [&] {
                           // Read from inside the run, before the Back button closes the dialog.
                           // The step starts only after the refusal, when OK is enabled again.
                           failure = dlg.StatusText();
                           const QString dir = QString::fromLocal8Bit(qgetenv("QOR_BUILD_DIR"));
                           if (!dir.isEmpty())
                               dlg.grab().save(dir + "/login_dialog_refused.png");
                           okEnabled = dlg.item(IDOK)->isEnabled();
                           qobject_cast<QPushButton*>(dlg.item(CWTLoginDlg::IDC_BACK))->click();
                       }});
    EXPECT_FALSE(failure.empty()) << dlg.login().LastFailure() << "|" << dlg.login().Ended();
    EXPECT_EQ(failure, dlg.login().LastFailure());
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(r, IDCANCEL);
    // Back and Cancel both end with IDCANCEL, so the flag is what tells the caller to return to
    // the choice of branch.
    EXPECT_TRUE(dlg.backFlag);
}

TEST_F(LoginDlg, CancelAsksFirstAndTheExitRequestCancels)
{
    bool keptOpen = false;
    const int r = Run({[&] {
        g_boxAnswer = 2; // the customer keeps the dialog
        qobject_cast<QPushButton*>(dlg.item(IDCANCEL))->click();
        qobject_cast<QPushButton*>(dlg.item(CWTLoginDlg::IDC_BACK))->click();
        // Cancel and Back have each asked and been declined by now, so the dialog must still be
        // up. The exit request that follows asks a third time and is accepted, hence three texts
        // in all.
        keptOpen = dlg.isVisible();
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

// Each case leaves exactly one thing wrong, so the status names the check that stopped it. The
// wording for a missing account follows the type. A code of sixteen digits fails although it
// begins with the right four, so the whole text is compared.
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
    // The case is captured by value because the steps run later, after this loop has ended.
    for (const Case& c : cases)
        steps.push_back([&, c] {
            digit = 0;
            Fill(c.account, c.pwd, c.code, c.typeIndex);
            Ok();
            // The status is read directly after the press, since these checks finish inside the
            // click and no answer has to be awaited.
            seen.push_back(dlg.StatusText());
        });
    steps.push_back([&] { dlg.EndDialog(IDCANCEL); });
    Run(steps);
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], cases[i].status) << i;
    // Refused input must not use up a place in the table of tried accounts.
    EXPECT_EQ(g_triedAccounts.count, 0);
}

TEST_F(LoginDlg, PressesTooFastEndTheDialog)
{
    // Three presses pass; a fourth within 2000 ms of the third ends it.
    std::vector<std::function<void()>> steps;
    for (int i = 0; i < 4; ++i)
        steps.push_back([&, i] {
            // The clock starts at 100000, so the presses fall at 103000, 106000, 109000 and
            // 109500. The first three are 3000 apart; the last follows after 500, below the limit
            // of 2000.
            now += i == 3 ? 500 : 3000;
            digit = 0;
            Fill("1001", "999999", "1234");
            Ok();
        });
    EXPECT_EQ(Run(steps), IDCANCEL);
    EXPECT_FALSE(dlg.backFlag);
    ASSERT_FALSE(g_boxTexts.empty());
    EXPECT_EQ(g_boxTexts.back(), "身份校验频率太快，请重新登陆!");
}

TEST(LoginLimits, SettingsAreReadWithinBounds)
{
    // Two kinds of bad value are treated differently. A negative or unreadable one falls back to
    // the default, so -4 gives 20 and "x" gives 1, while one that is too large is cut to the
    // limit, so 90 gives 29 and 40 gives 31. Missing keys and garbled files give 20, 8 and 1.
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
        qortest::TempFolder folder;
        folder.write("broker.ini", c.ini);
        CWTLoginDlg dlg;
        dlg.ReadLimits(folder.winPath() + "\\broker.ini");
        EXPECT_EQ(dlg.accountMaxLength, c.account) << c.ini;
        EXPECT_EQ(dlg.pwdMaxLength, c.pwd) << c.ini;
        EXPECT_EQ(dlg.pwdType, c.kind) << c.ini;
    }
}

TEST(LoginAccounts, CompletedWhenTheFieldIsLeft)
{
    // Broker 15 pads to nine characters and broker 14 to its prefix and ten more, both after
    // raising letters to capitals where there are any. An account too long for broker 14 stays as
    // typed and changes the status. Type index 0 is not padded, and broker 0 only gets the
    // capitals.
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
        // Called by hand because the dialog is never run. The account types must be set before it,
        // as it fills the type list in which an index is chosen next.
        dlg.OnInitDialog();
        qobject_cast<QComboBox*>(dlg.item(CWTLoginDlg::IDC_TYPE))->setCurrentIndex(c.typeIndex);
        auto* account = qobject_cast<QComboBox*>(dlg.item(CWTLoginDlg::IDC_ACCOUNT));
        account->setEditText(QString::fromLatin1(c.typed));
        dlg.OnAccountKillFocus();
        EXPECT_EQ(account->currentText().toStdString(), c.shown) << c.broker << " " << c.typed;
        EXPECT_EQ(dlg.StatusText(), c.status) << c.broker << " " << c.typed;
    }
}

TEST(TriedAccounts, WarnsAtNineteenAndStopsAtTwentyOne)
{
    TriedAccounts t;
    for (int i = 1; i <= 18; ++i)
        EXPECT_EQ(t.Press(("A" + std::to_string(i)).c_str()), TriedAccounts::kNew) << i;
    // The warning comes once, at the nineteenth account. The twentieth passes as an ordinary new
    // one and the twenty-first is stopped.
    EXPECT_EQ(t.Press("A19"), TriedAccounts::kNewAfterWarning);
    EXPECT_EQ(t.Press("A20"), TriedAccounts::kNew);
    EXPECT_EQ(t.Press("A21"), TriedAccounts::kLimit);
    // A known account counts on its entry up to 5 uses.
    TriedAccounts u;
    EXPECT_EQ(u.Press("B"), TriedAccounts::kNew);
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(u.Press("B"), TriedAccounts::kKnown);
    // The first entry is full after five uses, so the sixth press of the same account opens a
    // second entry and the count becomes 2.
    EXPECT_EQ(u.Press("B"), TriedAccounts::kNew);
    EXPECT_EQ(u.count, 2);
    // Over-long accounts are cut to what a slot holds.
    EXPECT_EQ(u.Press(std::string(100, 'x').c_str()), TriedAccounts::kNew);
    EXPECT_EQ(std::strlen(u.account[2]), 29u);
}

TEST(LoginAccounts, BrokerPadding)
{
    // The last five characters stay at the end, two zeros stand before them, and what is left in
    // front is padded to two: 123456 becomes 01, 00, 23456. Eight characters are left alone, and
    // an empty account becomes nine zeros.
    struct Case {
        const char* in;
        const char* out;
    } cases15[] = {{"12345", "000012345"}, {"123456", "010023456"}, {"1234567", "120034567"}, {"12345678", "12345678"},
                   {"", "000000000"}};
    for (const Case& c : cases15)
        EXPECT_EQ(CWTLoginDlg::PadAccount15(c.in), c.out) << c.in;
    std::string t = "AB123";
    // Works on the string in place. A prefix already present is not added again, so AB123 and 123
    // give the same result. Eleven digits exceed the ten that fit behind the prefix: the call
    // returns -1 and leaves the string as it was.
    EXPECT_EQ(CWTLoginDlg::PadAccount14(t, "AB"), 0);
    EXPECT_EQ(t, "AB0000000123");
    t = "123";
    EXPECT_EQ(CWTLoginDlg::PadAccount14(t, "AB"), 0);
    EXPECT_EQ(t, "AB0000000123");
    t = "12345678901";
    EXPECT_EQ(CWTLoginDlg::PadAccount14(t, "AB"), -1);
    EXPECT_EQ(t, "12345678901");
}

} // namespace
