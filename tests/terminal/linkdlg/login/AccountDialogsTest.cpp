// The account dialogs under the offscreen platform, driving the agent
// against the test verification host.
#include "tests/terminal/link/login/AgentTestSupport.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/userfiles/SavedPasswords.h"
#include "terminal/linkdlg/login/ChangePasswordDlg.h"
#include "terminal/linkdlg/login/Level2SettingsDlg.h"
#include "terminal/linkdlg/download/NewVersionDlg.h"
#include "terminal/linkdlg/login/RegisterUserDlg.h"
#include "terminal/linkdlg/login/SignUpDlg.h"
#include "terminal/linkdlg/login/TradeAccountDlg.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

using agenttest::HostFixture;

namespace {

// Runs the account dialogs for real, modal loops included, and checks their results, their message
// boxes and what the verification host has stored. A test queues its steps first and then calls
// DoModal, which blocks; a timer in the script object finds each dialog as it opens and runs the
// next step queued for its id. Message boxes are answered from a second queue. The fixture
// supplies the host, the agent, a temporary program folder and the branch table read from it.
// Expected texts pass through the conversion here, from GBK literals to code page 950 and then to
// Unicode, before they are compared.
QString Shown(const char* gbk)
{
    return plat::DecodeText(950, ConvertText(gbk));
}

// Finds a control by id as the type wanted. The cast gives null for a control of another type, and
// the callers use the result unchecked, so id and type must match.
template <class T>
T* Item(plat::Dialog* d, int id)
{
    return qobject_cast<T*>(d->item(id));
}

// Replaces the whole text at once instead of sending keys, so it also works on hidden or disabled
// fields. The text is taken as UTF-8, unlike the GBK literals of the expected messages; the tests
// pass plain ASCII.
void Type(plat::Dialog* d, int id, const char* text)
{
    Item<QLineEdit>(d, id)->setText(QString::fromUtf8(text));
}

// Acts like a user's click: a disabled button ignores it. If the click opens a modal dialog, the
// call returns after that dialog has closed.
void Click(plat::Dialog* d, int id)
{
    Item<QAbstractButton>(d, id)->click();
}

// Answers message boxes from a queue (IDOK when it is empty) and keeps
// their texts.
class BoxAnswers {
public:
    // The hook keeps a pointer to this object, so the object must stay where it is while dialogs
    // run. Just one may exist at a time, because the destructor clears the hook altogether.
    BoxAnswers()
    {
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            texts.push_back(text);
            if (answers.empty())
                return IDOK;
            // An answer is used once. With {IDNO, IDYES} the first box gets No, the second Yes,
            // and further ones get OK.
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    ~BoxAnswers() { plat::SetMessageBoxHook({}); }
    std::vector<QString> texts;
    std::deque<int> answers;
};

// Acts on every modal dialog as it opens, by its id; a dialog nobody
// expects is cancelled (and noted), so a test cannot hang.
class ModalScript {
public:
    using Step = std::function<void(plat::Dialog*)>;
    // The modal loop of DoModal keeps delivering timer events, and that is how the script gets to
    // act while the test itself is blocked.
    ModalScript()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    // Steps for one id form a queue: the first serves the first dialog opened with that id, the
    // second the next. They must be queued before DoModal is called.
    void On(int id, Step step) { m_steps[id].push_back(std::move(step)); }
    // The ids in the order the dialogs appeared, expected or not; a test can compare it with the
    // whole sequence.
    std::vector<int> opened;
    std::vector<int> unexpected;

private:
    void Poll()
    {
        // With nested dialogs this is the innermost one, so an outer dialog waiting for it is not
        // touched.
        auto* d = dynamic_cast<plat::Dialog*>(QApplication::activeModalWidget());
        if (!d || d->property("qorScripted").toBool() || !d->isVisible())
            return;
        // Marks the dialog as handled. The timer comes round again every 5 ms, and without the
        // mark each round would use up another step on the same dialog.
        d->setProperty("qorScripted", true);
        // The dialog's object name holds its resource id as a decimal number, which links a window
        // to its queue.
        const int id = d->objectName().toInt();
        opened.push_back(id);
        auto& queue = m_steps[id];
        if (queue.empty()) {
            unexpected.push_back(id);
            // Tied to the dialog as context object, so the call is dropped if the dialog is
            // destroyed first.
            QTimer::singleShot(0, d, [d] { d->OnCancel(); });
            return;
        }
        // Taken out of the queue before it runs, so that a nested dialog with the same id finds
        // the following step.
        Step step = std::move(queue.front());
        queue.pop_front();
        // Run from its own timer: the step may open nested dialogs.
        QTimer::singleShot(0, d, [d, step] { step(d); });
    }
    QTimer m_timer;
    std::map<int, std::deque<Step>> m_steps;
};

// Sets up a fresh world for each test: a config folder inside the temporary folder, two branches,
// a running host, and dialog settings that point at it. The branch table is shared state that the
// registration dialog updates.
class AccountDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QOR_CONFIG_DIR", (tmp.path() / "cfg").c_str(), 1);
        // Branch 0009 is at index 0 and branch 0001 at index 1, with index 0 preselected. List
        // positions and branch numbers deliberately differ, so mixing them up shows. The names are
        // given as raw bytes to keep the file's encoding exact.
        tmp.write("userhost.cfg", "[YYBInfo]\r\nYYBNum=2\r\nPrimaryYYB=0\r\nYYBINFO_ID01=0009\r\nYYBINFO_STR01="
                                  "\xB1\xB1\xBE\xA9\r\nYYBINFO_ID02=0001\r\nYYBINFO_STR02=\xC9\xCF\xBA\xA3\r\n");
        branches = ReadBranchTable(tmp.winPath() + "userhost.cfg");
        config.host = "127.0.0.1";
        config.port = f.host.Port();
        // The remembered choices are shared through a function and outlive a dialog. They are
        // reset so that one test's account does not turn up in the next.
        TheAccountChoices() = {};
    }
    void TearDown() override { unsetenv("QOR_CONFIG_DIR"); }

    // The trading-account step for the demo account of branch 0001.
    static ModalScript::Step DemoAccountStep()
    {
        return [](plat::Dialog* d) {
            Item<QComboBox>(d, CTradeAccountDlg::IDC_BRANCH)->setCurrentIndex(1);
            // The blanks around the number must be trimmed by the dialog, as the host knows the
            // account without them.
            Type(d, CTradeAccountDlg::IDC_ACCOUNT, " 10001234 ");
            Type(d, CTradeAccountDlg::IDC_PASSWORD, "246810");
            Click(d, IDOK);
        };
    }
    // Fills in the same password twice and confirms. The step keeps the two pointers, not copies,
    // so the texts must live until it runs; string literals do.
    static ModalScript::Step SignUpStep(const char* name, const char* password)
    {
        return [name, password](plat::Dialog* d) {
            Type(d, CSignUpDlg::IDC_USER, name);
            Type(d, CSignUpDlg::IDC_PASSWORD, password);
            Type(d, CSignUpDlg::IDC_CONFIRM, password);
            Click(d, IDOK);
        };
    }

    qortest::TempFolder tmp;
    HostFixture f;
    AccountDialogConfig config;
    BranchTable branches;
};

} // namespace

// The whole successful path: confirming the first dialog leads through the trading account to the
// sign-up, and the results are checked in the dialog, at the host and in the branch file.
TEST_F(AccountDialogs, RegistrationSignsUpANewUser)
{
    BoxAnswers boxes;
    ModalScript script;
    CRegisterUserDlg dlg(f.agent, config, branches, tmp.winPath());
    // This single click returns after the two nested dialogs have closed, because they open from
    // within it.
    script.On(CRegisterUserDlg::IDD, [](plat::Dialog* d) { Click(d, IDOK); });
    script.On(CTradeAccountDlg::IDD, DemoAccountStep());
    script.On(CSignUpDlg::IDD, SignUpStep("erin", "pass77"));
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(script.unexpected, std::vector<int>{});
    EXPECT_EQ(dlg.userName, "erin");
    EXPECT_EQ(dlg.password, "pass77");
    EXPECT_EQ(dlg.StatusText(), Shown(kRegisterDoneText));
    vh::User erin;
    // Asks the host itself, so the sign-up must have arrived there and not just be reported as
    // done.
    ASSERT_TRUE(f.host.FindUser("erin", &erin));
    EXPECT_EQ(erin.password, "pass77");
    EXPECT_FALSE(f.agent.IsConnected()) << "the dialog closes the agent's connection";
    EXPECT_TRUE(boxes.texts.empty());
    // The chosen branch is the next preselection.
    EXPECT_EQ(ReadBranchTable(tmp.winPath() + "userhost.cfg").primary, 1);
}

// Registers twice within one open dialog. The branch picked the first time must be remembered even
// though that attempt ends in a cancelled sign-up.
TEST_F(AccountDialogs, ASecondRegistrationPreselectsTheBranchChosenInTheFirst)
{
    BoxAnswers boxes;
    ModalScript script;
    CRegisterUserDlg dlg(f.agent, config, branches, tmp.winPath());
    // Not a value the test expects, so the check below also fails if the second account dialog
    // never opens.
    int preselected = -1;
    script.On(CRegisterUserDlg::IDD, [](plat::Dialog* d) {
        Click(d, IDOK); // branch 1 chosen, then the sign-up cancelled
        Click(d, IDOK);
        d->OnCancel();
    });
    // The first of two account steps picks index 1; the one queued next looks at what is
    // preselected and backs out.
    script.On(CTradeAccountDlg::IDD, DemoAccountStep());
    script.On(CTradeAccountDlg::IDD, [&preselected](plat::Dialog* d) {
        preselected = Item<QComboBox>(d, CTradeAccountDlg::IDC_BRANCH)->currentIndex();
        Click(d, IDCANCEL);
    });
    script.On(CSignUpDlg::IDD, [](plat::Dialog* d) { Click(d, IDCANCEL); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(script.unexpected, std::vector<int>{});
    EXPECT_EQ(preselected, 1);
    // The table passed to the dialog is changed in place, which is how the second account dialog
    // learns of the choice without reading the file again.
    EXPECT_EQ(branches.primary, 1);
}

// An account that already belongs to a user leads to a question before the new user replaces the
// old one.
TEST_F(AccountDialogs, RegistrationOnAnAccountWithAUser)
{
    // A copy of the demo account under another number, already registered to alice.
    vh::TradingAccount taken = agenttest::DemoAccount();
    taken.account = "30003000";
    taken.registeredUser = "alice";
    f.host.AddAccount(taken);
    BoxAnswers boxes;
    // No to the first question sends the user back to the sign-up; Yes to the second lets the
    // replacement go ahead.
    boxes.answers = {IDNO, IDYES};
    ModalScript script;
    CRegisterUserDlg dlg(f.agent, config, branches, tmp.winPath());
    script.On(CRegisterUserDlg::IDD, [](plat::Dialog* d) { Click(d, IDOK); });
    script.On(CTradeAccountDlg::IDD, [](plat::Dialog* d) {
        Item<QComboBox>(d, CTradeAccountDlg::IDC_BRANCH)->setCurrentIndex(1);
        Type(d, CTradeAccountDlg::IDC_ACCOUNT, "30003000");
        Type(d, CTradeAccountDlg::IDC_PASSWORD, "246810");
        Click(d, IDOK);
    });
    // Declined: the sign-up comes back; then accepted with the overwrite.
    script.On(CSignUpDlg::IDD, SignUpStep("frank", "pw1"));
    script.On(CSignUpDlg::IDD, SignUpStep("frank", "pw2"));
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // Registration, trading account, then the sign-up twice: after the refusal just the sign-up is
    // repeated, and the account need not be entered again.
    EXPECT_EQ(script.opened, (std::vector<int>{9030, 613, 614, 614}));
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[0], Shown(kRegisterReplaceText));
    vh::User frank;
    ASSERT_TRUE(f.host.FindUser("frank", &frank));
    // The second password counts, so nothing from the declined attempt was stored.
    EXPECT_EQ(frank.password, "pw2");
    EXPECT_FALSE(f.host.FindUser("alice", nullptr)) << "replaced";
}

// Failures before the sign-up leave the registration dialog open with a status text. A failure
// during the sign-up is shown in a box and the sign-up is offered again.
TEST_F(AccountDialogs, RegistrationStopsAtRefusalsAndCancels)
{
    struct Case {
        const char* what;
        std::function<void(plat::Dialog*)> accountStep;
        const char* status;
    };
    const Case cases[] = {
        {"trading account cancelled", [](plat::Dialog* d) { Click(d, IDCANCEL); }, kRegisterCancelledText},
        {"wrong trading password",
         [](plat::Dialog* d) {
             Item<QComboBox>(d, CTradeAccountDlg::IDC_BRANCH)->setCurrentIndex(1);
             Type(d, CTradeAccountDlg::IDC_ACCOUNT, "10001234");
             Type(d, CTradeAccountDlg::IDC_PASSWORD, "999");
             Click(d, IDOK);
         },
         "交易帐号或密码错误"},
    };
    // The helpers are made anew for each case, so that queues and recorded texts do not carry
    // over. The ones of the last round are gone before the second part sets up its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxAnswers boxes;
        ModalScript script;
        CRegisterUserDlg dlg(f.agent, config, branches, tmp.winPath());
        script.On(CRegisterUserDlg::IDD, [](plat::Dialog* d) {
            Click(d, IDOK);
            // Still open after the failure: the button is back, the user closes.
            EXPECT_TRUE(d->item(IDOK)->isEnabled());
            Click(d, IDCANCEL);
        });
        script.On(CTradeAccountDlg::IDD, c.accountStep);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.StatusText(), Shown(c.status));
        // No name may be left behind by a failed attempt, since a caller could take it for a
        // registered user.
        EXPECT_TRUE(dlg.userName.empty());
    }
    // A host that fails mid-way: the sign-up's error goes to a box and the
    // sign-up comes back until the user gives up.
    BoxAnswers boxes;
    ModalScript script;
    CRegisterUserDlg dlg(f.agent, config, branches, tmp.winPath());
    script.On(CRegisterUserDlg::IDD, [](plat::Dialog* d) {
        Click(d, IDOK);
        Click(d, IDCANCEL);
    });
    script.On(CTradeAccountDlg::IDD, DemoAccountStep());
    script.On(CSignUpDlg::IDD, [this](plat::Dialog* d) {
        // The fault is switched on when the sign-up opens, not earlier, so the check of the
        // trading account before it still succeeds.
        f.host.SetFaults(vh::kCloseOnRequest);
        SignUpStep("gina", "pw")(d);
    });
    // The second sign-up, offered after the error, is cancelled; that gives one box in all and the
    // cancelled status.
    script.On(CSignUpDlg::IDD, [](plat::Dialog* d) { Click(d, IDCANCEL); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], Shown(kAgentInitFailedText)) << "the key exchange before the sign-up failed";
    EXPECT_EQ(dlg.StatusText(), Shown(kRegisterCancelledText));
}

// Covers an empty branch table, the checks on account and password, and what an accepted entry
// contains.
TEST_F(AccountDialogs, TradeAccountDialogChecksItsEntries)
{
    // No branches: OK does nothing.
    {
        BranchTable none;
        CTradeAccountDlg dlg(none, tmp.winPath());
        ModalScript script;
        script.On(CTradeAccountDlg::IDD, [](plat::Dialog* d) {
            Type(d, CTradeAccountDlg::IDC_ACCOUNT, "1");
            Type(d, CTradeAccountDlg::IDC_PASSWORD, "2");
            Click(d, IDOK);
            EXPECT_TRUE(d->isVisible());
            Click(d, IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        // The file still holds its old preselection, so a refused OK writes nothing there.
        EXPECT_FALSE(tmp.read("userhost.cfg").find("PrimaryYYB=0") == std::string::npos);
    }
    struct Case {
        const char* what;
        const char* account;
        const char* password;
        const char* box; // null: accepted
    };
    // Blanks alone count as empty, for the account as well as for the password. The account is
    // checked first, and accepted texts are trimmed: \" 123 \" becomes \"123\".
    const Case cases[] = {
        {"empty account", "  ", "1", "请输入资金帐号!"},
        {"empty password", "123", " ", "请输入交易密码!"},
        {"both given", " 123 ", " 456 ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxAnswers boxes;
        AccountChoices choices;
        CTradeAccountDlg dlg(branches, tmp.winPath());
        // Gives the dialog a local set of choices in place of the shared one. It is set before
        // DoModal so that the dialog starts with it.
        dlg.choices = &choices;
        ModalScript script;
        script.On(CTradeAccountDlg::IDD, [&](plat::Dialog* d) {
            Item<QCheckBox>(d, CTradeAccountDlg::IDC_REMEMBER)->setChecked(true);
            Type(d, CTradeAccountDlg::IDC_ACCOUNT, c.account);
            Type(d, CTradeAccountDlg::IDC_PASSWORD, c.password);
            Click(d, IDOK);
            // Still visible means the entry was refused; the cancel lets DoModal return. After an
            // accepted entry the dialog has closed and must not be clicked again.
            if (d->isVisible())
                Click(d, IDCANCEL);
        });
        const int r = dlg.DoModal();
        if (c.box) {
            EXPECT_EQ(r, IDCANCEL);
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_EQ(boxes.texts[0], Shown(c.box));
        } else {
            EXPECT_EQ(r, IDOK);
            EXPECT_EQ(dlg.entry.account, "123");
            EXPECT_EQ(dlg.entry.password, "456");
            // No branch was chosen in the step, so this is the preselected one at index 0.
            EXPECT_EQ(dlg.entry.branchNumber, "0009");
            EXPECT_EQ(dlg.entry.kindCode, 8);
            EXPECT_TRUE(choices.rememberAccount);
            // The tick in the remember box is what carries the trimmed account into the choices.
            EXPECT_EQ(choices.account, "123");
        }
    }
}

// Decides when the kind of account may be chosen and which one is shown first. The remembered kind
// is index 2 in all three cases.
TEST_F(AccountDialogs, TradeAccountDialogKindsAndRememberedAccount)
{
    struct Case {
        const char* what;
        bool inputOnly, misc;
        bool kindEnabled;
        int shownKind;
    };
    // Plain registration ignores the remembered 2 and fixes the kind at 4. With either flag set
    // the list is enabled and the remembered kind comes back.
    const Case cases[] = {
        {"registration: fund account only", false, false, false, 4},
        {"account input: last kind", true, false, true, 2},
        {"any kind by the installation", false, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AccountChoices choices;
        choices.rememberAccount = true;
        choices.account = "A123456";
        choices.accountKindIndex = 2;
        CTradeAccountDlg dlg(branches, tmp.winPath());
        dlg.choices = &choices;
        dlg.accountInputOnly = c.inputOnly;
        dlg.miscJyStyle = c.misc;
        ModalScript script;
        script.On(CTradeAccountDlg::IDD, [&](plat::Dialog* d) {
            auto* kind = Item<QComboBox>(d, CTradeAccountDlg::IDC_KIND);
            EXPECT_EQ(kind->isEnabled(), c.kindEnabled);
            EXPECT_EQ(kind->currentIndex(), c.shownKind);
            EXPECT_EQ(Item<QLineEdit>(d, CTradeAccountDlg::IDC_ACCOUNT)->text(), u"A123456"_qs);
            // The remembered account is already filled in, so the focus goes to the next thing the
            // user has to type.
            EXPECT_TRUE(Item<QLineEdit>(d, CTradeAccountDlg::IDC_PASSWORD)->hasFocus());
            // Compares two truth values: the special heading must appear for account input and
            // must be absent otherwise.
            EXPECT_EQ(Item<QLabel>(d, CTradeAccountDlg::IDC_HEADING)->text() == Shown("请输入交易帐号信息:"),
                      c.inputOnly);
            // Setting the index from code works on a disabled list too, so the label is checked in
            // all cases. It has to follow the kind at once.
            kind->setCurrentIndex(1);
            EXPECT_EQ(Item<QLabel>(d, CTradeAccountDlg::IDC_ACCOUNT_LABEL)->text(), Shown("上海Ａ股股东代码:"));
            kind->setCurrentIndex(4);
            EXPECT_EQ(Item<QLabel>(d, CTradeAccountDlg::IDC_ACCOUNT_LABEL)->text(), Shown("资金帐号:"));
            Click(d, IDCANCEL);
        });
        dlg.DoModal();
    }
}

// The order of the checks matters to the user, because just the first problem is reported and gets
// the focus.
TEST_F(AccountDialogs, SignUpDialogChecksInOrder)
{
    struct Case {
        const char* what;
        const char *name, *password, *confirm;
        const char* box;
        int focus;
    };
    // In the first row everything is empty, yet the password is reported. In the third, \"a1\" and
    // \" a1 \" count as equal, so texts are trimmed before they are compared and the empty name is
    // what remains.
    const Case cases[] = {
        {"empty password first", "", "", "", "请输入密码!", CSignUpDlg::IDC_PASSWORD},
        {"mismatch before the name", "", "a1", "a2", "两次密码输入不一致!", CSignUpDlg::IDC_PASSWORD},
        {"empty name", " ", "a1", " a1 ", "请输入用户名!", CSignUpDlg::IDC_USER},
        {"complete", " hank ", "a1", "a1", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxAnswers boxes;
        CSignUpDlg dlg;
        ModalScript script;
        script.On(CSignUpDlg::IDD, [&](plat::Dialog* d) {
            // The automatic choice and the web name are offered when the matching flags are set;
            // by default both are hidden.
            EXPECT_FALSE(d->item(CSignUpDlg::IDC_AUTO)->isVisible());
            EXPECT_FALSE(d->item(CSignUpDlg::IDC_WEB_NAME)->isVisible());
            Type(d, CSignUpDlg::IDC_USER, c.name);
            Type(d, CSignUpDlg::IDC_PASSWORD, c.password);
            Type(d, CSignUpDlg::IDC_CONFIRM, c.confirm);
            Click(d, IDOK);
            if (d->isVisible()) {
                // The focus must be on the field the message was about, so that the user can
                // correct it directly.
                EXPECT_TRUE(d->item(c.focus)->hasFocus());
                Click(d, IDCANCEL);
            }
        });
        const int r = dlg.DoModal();
        if (c.box) {
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_EQ(boxes.texts[0], Shown(c.box));
            EXPECT_EQ(r, IDCANCEL);
        } else {
            EXPECT_EQ(r, IDOK);
            EXPECT_EQ(dlg.entry.name, "hank");
            EXPECT_EQ(dlg.entry.mode, 1);
        }
    }
    // The automatic mode: fields off, OK at once.
    CSignUpDlg dlg;
    // Set before DoModal, so that the two optional controls are there when the dialog opens.
    dlg.hasAutoRelation = true;
    dlg.hasWebRelation = true;
    ModalScript script;
    script.On(CSignUpDlg::IDD, [](plat::Dialog* d) {
        EXPECT_TRUE(d->item(CSignUpDlg::IDC_WEB_NAME)->isVisible());
        // Choosing the automatic mode takes the name and password out of use, so OK succeeds with
        // empty fields and the entry reports mode 0 instead of 1.
        Click(d, CSignUpDlg::IDC_AUTO);
        EXPECT_FALSE(d->item(CSignUpDlg::IDC_USER)->isEnabled());
        EXPECT_FALSE(d->item(CSignUpDlg::IDC_CONFIRM)->isEnabled());
        Click(d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.entry.mode, 0);
}

// One dialog serves both jobs, told apart by a flag. The cases also check whether a request went
// out at all, as refusals made by the dialog itself must not reach the host.
TEST_F(AccountDialogs, PasswordDialogChangesAndDeletes)
{
    struct Case {
        const char* what;
        const char* user;
        bool deleteMode;
        const char *oldPwd, *newPwd, *confirm;
        std::deque<int> answers;
        int result;
        std::vector<const char*> boxes;
        bool requestSent;
    };
    // The cases share one host and depend on their order: \"changed\" sets alice's password to n1,
    // and \"deleted\" then needs n1 as the old one. Refused cases come first and leave wonder1 in
    // place. A blank new password matches an empty confirmation, so it is reported as empty and
    // not as a mismatch.
    const std::vector<Case> cases = {
        {"GUEST refused", "GUEST", false, "guest", "x", "x", {}, IDCANCEL, {kGuestRefusedText}, false},
        {"GUEST refused in delete mode", "GUEST", true, "guest", "", "", {}, IDCANCEL, {kGuestRefusedText}, false},
        {"mismatch stays", "alice", false, "wonder1", "n1", "n2", {}, IDCANCEL, {"两次密码输入不一致!"}, false},
        {"empty new password stays", "alice", false, "wonder1", " ", "", {}, IDCANCEL, {"请输入密码!"}, false},
        {"wrong old password", "alice", false, "nope", "n1", "n1", {}, IDOK, {"原密码错误"}, true},
        {"delete question declined", "alice", true, "wonder1", "", "", {IDCANCEL}, IDCANCEL,
         {"你确定删除当前用户'alice'吗？"}, false},
        {"changed", "alice", false, "wonder1", "n1", "n1", {}, IDOK, {kPasswordChangedText}, true},
        {"deleted", "alice", true, "n1", "", "", {IDOK}, IDOK, {"你确定删除当前用户'alice'吗？", kDeletedText}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the requests of earlier cases; otherwise one that sends nothing would seem to
        // have sent something.
        f.host.ClearRequests();
        BoxAnswers boxes;
        boxes.answers = c.answers;
        CChangePasswordDlg dlg(f.agent, config, c.user, c.deleteMode);
        ModalScript script;
        script.On(CChangePasswordDlg::IDD, [&](plat::Dialog* d) {
            // Deleting asks for the old password alone, so the field for a new one is hidden. The
            // step fills it in regardless, with an empty text.
            EXPECT_EQ(d->item(CChangePasswordDlg::IDC_NEW)->isVisible(), !c.deleteMode);
            Type(d, CChangePasswordDlg::IDC_OLD, c.oldPwd);
            Type(d, CChangePasswordDlg::IDC_NEW, c.newPwd);
            Type(d, CChangePasswordDlg::IDC_CONFIRM, c.confirm);
            Click(d, IDOK);
            if (d->isVisible())
                Click(d, IDCANCEL);
        });
        // IDOK means the request was made, not that it succeeded: a wrong old password also ends
        // with IDOK after the host's message was shown.
        EXPECT_EQ(dlg.DoModal(), c.result);
        ASSERT_EQ(boxes.texts.size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i)
            EXPECT_EQ(boxes.texts[i], Shown(c.boxes[i]));
        EXPECT_EQ(!f.host.Requests().empty(), c.requestSent);
        // Holds after each case, whether the dialog sent something or not: no connection may stay
        // open behind a closed dialog.
        EXPECT_FALSE(f.agent.IsConnected());
    }
    EXPECT_FALSE(f.host.FindUser("alice", nullptr));
}

// Goes from the configuration file to the stored password, to show that the backup address is
// read, passed on and used.
TEST_F(AccountDialogs, PasswordChangeReachesTheBackupHostOfConnectCfg)
{
    // The first port has no listener, so connecting there fails and the change can succeed only
    // through the backup entry, where the test host runs.
    tmp.write("connect.cfg", "[USERHOST]\r\nIPAddress=127.0.0.1\r\nPort=" + std::to_string(agenttest::ClosedPort()) +
                                 "\r\nBakIPAddress=127.0.0.1\r\nBakPort=" + std::to_string(f.host.Port()) +
                                 "\r\nCanDelMySelf=1\r\n");
    ConnectConfig cfg;
    ReadConnectConfig(cfg, tmp.winPath(), tmp.winPath());
    const AccountDialogConfig c = AccountDialogConfigFrom(cfg);
    EXPECT_TRUE(c.canDeleteSelf);
    BoxAnswers boxes;
    CChangePasswordDlg dlg(f.agent, c, "alice", false);
    ModalScript script;
    script.On(CChangePasswordDlg::IDD, [](plat::Dialog* d) {
        Type(d, CChangePasswordDlg::IDC_OLD, "wonder1");
        // Entered with blanks on both sides and confirmed without them; the host must end up with
        // the trimmed text.
        Type(d, CChangePasswordDlg::IDC_NEW, "  fresh8 ");
        Type(d, CChangePasswordDlg::IDC_CONFIRM, "fresh8");
        Click(d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], Shown(kPasswordChangedText));
    vh::User alice;
    ASSERT_TRUE(f.host.FindUser("alice", &alice));
    EXPECT_EQ(alice.password, "fresh8");
}

// Three dialogs work on one settings file in turn: the first repairs a bad type, the second saves
// an account, and the third shows what was saved.
TEST_F(AccountDialogs, Level2SettingsReadCheckAndSave)
{
    const std::string ini = tmp.winPath() + "user.ini";
    tmp.write("user.ini", "[L2]\r\nL2Type=5\r\nL2UserName=l2user\r\n");
    BoxAnswers boxes;
    {
        CLevel2SettingsDlg dlg(ini, "http://example.invalid/apply", "http://example.invalid/me");
        ModalScript script;
        script.On(CLevel2SettingsDlg::IDD, [](plat::Dialog* d) {
            // The stored type 5 is out of range and is shown as entry 0, where no account is
            // needed and the user field is off. OK then writes 0 back to the file.
            EXPECT_EQ(Item<QComboBox>(d, CLevel2SettingsDlg::IDC_TYPE)->currentIndex(), 0);
            EXPECT_FALSE(d->item(CLevel2SettingsDlg::IDC_USER)->isEnabled());
            Click(d, IDOK);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(LoadLevel2Settings(ini).type, 0);
        EXPECT_NE(tmp.read("user.ini").find("L2Type=0"), std::string::npos) << "saved back";
    }
    {
        CLevel2SettingsDlg dlg(ini, "", "");
        ModalScript script;
        script.On(CLevel2SettingsDlg::IDD, [](plat::Dialog* d) {
            // Selecting entry 1 is what enables the account fields, so this comes before anything
            // is typed.
            Item<QComboBox>(d, CLevel2SettingsDlg::IDC_TYPE)->setCurrentIndex(1);
            EXPECT_TRUE(d->item(CLevel2SettingsDlg::IDC_USER)->isEnabled());
            Type(d, CLevel2SettingsDlg::IDC_USER, " ");
            // The dialog stays open after a refused OK, so one step can try three times: blank
            // user, empty password, then both given. The first two attempts leave a box each.
            Click(d, IDOK);
            Type(d, CLevel2SettingsDlg::IDC_USER, "l2new");
            Type(d, CLevel2SettingsDlg::IDC_PASSWORD, "");
            Click(d, IDOK);
            Type(d, CLevel2SettingsDlg::IDC_PASSWORD, "l2secret");
            Click(d, IDOK);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        ASSERT_EQ(boxes.texts.size(), 2u);
        EXPECT_EQ(boxes.texts[0], Shown("请输入用户名"));
        EXPECT_EQ(boxes.texts[1], Shown("请输入密码"));
    }
    const Level2Settings s = LoadLevel2Settings(ini);
    EXPECT_EQ(s.type, 1);
    EXPECT_EQ(s.userName, "l2new");
    EXPECT_EQ(s.password, "l2secret");
    // The file must not contain the readable password, while loading it above gives the original
    // text back.
    EXPECT_EQ(tmp.read("user.ini").find("l2secret"), std::string::npos) << "the password is kept sealed";
    // Shown again: type 1 with both texts focuses OK.
    CLevel2SettingsDlg dlg(ini, "", "");
    ModalScript script;
    script.On(CLevel2SettingsDlg::IDD, [](plat::Dialog* d) {
        // The password is restored into the field from its sealed form.
        EXPECT_EQ(Item<QLineEdit>(d, CLevel2SettingsDlg::IDC_PASSWORD)->text(), u"l2secret"_qs);
        EXPECT_TRUE(d->item(IDOK)->hasFocus());
        Click(d, IDCANCEL);
    });
    dlg.DoModal();
}

namespace {

// Stands in for the main window and keeps the messages the notice sends to it, so that starting
// the updater and closing the program can be checked without doing either.
class MainWindowProbe : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override
    {
        seen.push_back({message, wParam});
        return 0;
    }
    std::vector<std::pair<UINT, WPARAM>> seen;
};

} // namespace

// Walks through an optional notice that is closed, an optional one that is accepted, and a
// mandatory one. It checks the dialog, the messages to the main window, the quit flag and the
// remembered silence.
TEST_F(AccountDialogs, NewVersionNotice)
{
    struct Case {
        const char* what;
        int kind;
        bool upgrade;
        bool noHint;
        const char* text;
    };
    // The version 6.1 is shown with four decimals, as V6.1000. Kind 2 is the mandatory notice; it
    // has a longer text and cannot be cancelled.
    const Case cases[] = {
        {"optional, closed with the week's silence", 1, false, true, "客户端新版本V6.1000"},
        {"optional, upgraded", 1, true, false, "客户端新版本V6.1000"},
        {"mandatory", 2, true, false, "客户端新版本V6.1000, 你的版本太低,必须升级!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindowProbe main;
        bool quit = false;
        AccountChoices choices;
        std::vector<std::string> opened;
        // Keeps links from opening a real browser. The function refers to a list that lives for
        // one round, so each round installs its own and the last is removed after the loop.
        CNewVersionDlg::SetOpener([&](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        CNewVersionDlg dlg(6.1f, c.kind, "修正错误, 详见 http://example.invalid/notes?v=6 <b>");
        dlg.mainWindow = main.GetSafeHwnd();
        dlg.quitFlag = &quit;
        dlg.choices = &choices;
        // A fixed date makes the start of the silent week predictable, whatever day the test runs.
        dlg.today = 20261217;
        ModalScript script;
        script.On(CNewVersionDlg::IDD, [&](plat::Dialog* d) {
            EXPECT_EQ(Item<QLabel>(d, CNewVersionDlg::IDC_TEXT)->text(), Shown(c.text));
            auto* browser = Item<QTextBrowser>(d, CNewVersionDlg::IDC_NOTES);
            EXPECT_TRUE(browser->toPlainText().contains(u"<b>"_qs)) << "the notes' markup is text";
            EXPECT_TRUE(browser->toHtml().contains(u"href=\"http://example.invalid/notes?v=6\""_qs));
            // Calls the link handler directly instead of aiming a mouse click at the text; the
            // address must reach the opener unchanged.
            static_cast<CNewVersionDlg*>(d)->OnLink("http://example.invalid/notes?v=6");
            EXPECT_EQ(d->item(IDCANCEL)->isEnabled(), c.kind != 2);
            if (c.kind == 2) {
                // The disabled button is one way out and this call another, so both have to be
                // blocked for a mandatory notice.
                d->OnCancel(); // ignored
                EXPECT_TRUE(d->isVisible());
            }
            Item<QCheckBox>(d, CNewVersionDlg::IDC_NO_HINT)->setChecked(c.noHint);
            Click(d, c.upgrade ? CNewVersionDlg::IDC_UPGRADE : IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), c.upgrade ? IDOK : IDCANCEL);
        // Delivers messages still waiting in the queue, so that the list is complete before it is
        // compared.
        plat::PumpMessages();
        EXPECT_EQ(opened, std::vector<std::string>{"http://example.invalid/notes?v=6"});
        // Built up in the order the messages must arrive. For the mandatory notice that is the
        // updater command first and the close second.
        std::vector<std::pair<UINT, WPARAM>> expected;
        if (c.upgrade)
            expected.push_back({WM_COMMAND, CNewVersionDlg::kStartUpdaterCommand});
        if (c.kind == 2)
            expected.push_back({WM_CLOSE, 0});
        EXPECT_EQ(main.seen, expected);
        EXPECT_EQ(quit, c.kind == 2);
        EXPECT_EQ(choices.weekNoHint, c.noHint);
        // The date is stored together with the tick; without the tick it stays 0.
        EXPECT_EQ(choices.noHintStartDate, c.noHint ? 20261217 : 0);
    }
    CNewVersionDlg::SetOpener({});
}

// Needs no dialog or host, so it runs without the fixture and brings its own folder.
TEST(AccountSteps, AccountChoicesRoundTrip)
{
    qortest::TempFolder tmp;
    const std::string ini = tmp.winPath() + "user.ini";
    // Holds an unknown kind and an account that is too long. Kind 9 falls back to 0, and of the 23
    // digits the first 19 are kept.
    tmp.write("user.ini", "[Other]\r\nSaveZH=1\r\nWhichZHType=9\r\nSaveZHStr=12345678901234567890123\r\n");
    AccountChoices c;
    LoadAccountChoices(&c, ini);
    EXPECT_TRUE(c.rememberAccount);
    EXPECT_EQ(c.accountKindIndex, 0) << "out of range";
    EXPECT_EQ(c.account, "1234567890123456789");
    // Changes the reminder fields in memory; they reach the file with the save that follows.
    StoreReminderChoice(&c, true, 20261201);
    SaveAccountChoices(c, ini);
    // A second, empty object is loaded, so the values compared below come from the file and not
    // from memory.
    AccountChoices back;
    LoadAccountChoices(&back, ini);
    EXPECT_TRUE(back.weekNoHint);
    EXPECT_EQ(back.noHintStartDate, 20261201);
    EXPECT_EQ(back.account, c.account);
}

// Opens six dialogs as a smoke test for painting and leaves their pictures in the build folder to
// be looked at.
TEST_F(AccountDialogs, PicturesOfTheDialogs)
{
    const QDir root(QString::fromStdString(qortest::BuildDir().string()));
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    // Shows each dialog, keeps its picture under the build folder and checks
    // that text was painted on it.
    auto shoot = [&](plat::Dialog& dlg, const QString& name) {
        ModalScript script;
        QImage image;
        // The id is read from the dialog itself, so one helper serves all of them. The step refers
        // to locals of the helper, which is fine because DoModal returns before they go.
        script.On(dlg.objectName().toInt(), [&](plat::Dialog* d) {
            // The picture is taken inside the step, while the dialog is open and laid out.
            image = d->grab().toImage();
            d->OnCancel();
            // A dialog may ignore a cancel, as the mandatory notice does; ending it directly keeps
            // the test from hanging.
            if (d->isVisible())
                d->EndDialog(IDCANCEL);
        });
        dlg.DoModal();
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // A pixel near the corner stands for the background colour, and what differs from it
        // counts as painted.
        const QColor face = image.pixelColor(1, 1);
        int marked = 0;
        // Looks at every second pixel in both directions, a quarter of the picture, which is
        // enough to tell a drawn dialog from an empty one.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                marked += image.pixelColor(x, y) != face;
        EXPECT_GT(marked, 50) << name.toStdString();
        EXPECT_TRUE(image.save(root.filePath(u"gallery/"_qs + name + u".png"_qs), "PNG"));
    };
    CRegisterUserDlg reg(f.agent, config, branches, tmp.winPath());
    shoot(reg, u"register_user_dialog"_qs);
    CTradeAccountDlg trade(branches, tmp.winPath());
    shoot(trade, u"trade_account_dialog"_qs);
    CSignUpDlg signUp;
    // Turns on both optional controls so that they appear in the picture.
    signUp.hasAutoRelation = signUp.hasWebRelation = true;
    shoot(signUp, u"sign_up_dialog"_qs);
    CChangePasswordDlg pwd(f.agent, config, "alice", false);
    shoot(pwd, u"change_password_dialog"_qs);
    CLevel2SettingsDlg l2(tmp.winPath() + "user.ini", "http://example.invalid/a", "http://example.invalid/b");
    shoot(l2, u"level2_settings_dialog"_qs);
    CNewVersionDlg notice(6.1f, 1, "新版本修正了若干问题.\n详见 http://example.invalid/notes");
    shoot(notice, u"new_version_dialog"_qs);
}
