// The certificate dialogs under the offscreen platform: the new-password
// and re-key dialogs, the verification code, the pages of the
// authentication password, the certificate list and the manager with its
// import, export and deletion on real files.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/shell/LoginDialogsFake.h"
#include "tests/trading/shell/DesktopOpenersFake.h"
#include "platform/fs/FileOps.h"
#include "platform/ini/Profile.h"
#include "tests/trading/link/certs/CertTestSupport.h"
#include "trading/link/certs/CertService.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/shell/certs/AuthPwdManageDlg.h"
#include "trading/shell/certs/CertListDlg.h"
#include "trading/shell/certs/CertManagerDlg.h"
#include "trading/shell/certs/CertPasswordDlg.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/app/PelwoRoutes.h"
#include "trading/shell/certs/SecurityManagers.h"
#include "trading/shell/login/WTLoginDlg.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace {

using namespace certtest;

// The boxes raised since the last clear, oldest first. The recorder below is handed over as a
// plain function, which can hold no state, so the record and the answer live at file level and
// SetUp resets both between tests.
std::vector<std::string> g_boxes;
int g_answer = IDOK;
// Stands in for the real message box and returns g_answer at once. With IDOK a question such as
// the one before a deletion counts as confirmed.
int RecordBox(const char* text, const char*, int, int)
{
    g_boxes.push_back(text);
    return g_answer;
}

// Types as a user would: the old content goes first, then each character passes through PutChar,
// so the edit's own length limit applies. The cast is unchecked, so w must be a CPwdEdit.
void Type(QWidget* w, const char* text)
{
    auto* e = static_cast<CPwdEdit*>(w);
    e->ClearText();
    e->clear();
    for (; *text; ++text)
        e->PutChar(*text);
}

// Decrypts a copy, so the dialog's record stays encrypted. A failure becomes "<bad>", which shows
// up as an ordinary mismatch in the comparison. The text is built from the record's length and
// needs no terminator.
std::string Clear(const SecurePwdRecord& r)
{
    SecurePwdRecord c = r;
    if (g_localCrypto.DecryptRecord(c) < 0)
        return "<bad>";
    return std::string(reinterpret_cast<char*>(c.text), size_t(c.length));
}

class Dialogs : public CertFolderTest {
protected:
    void SetUp() override
    {
        CertFolderTest::SetUp();
        g_boxes.clear();
        g_answer = IDOK;
        qortest::AnswerTradeBoxes(&RecordBox);
        // Tests change these settings, for instance the default password, so each one starts again
        // from default values.
        CertServiceConfig() = CertServiceSettings {};
        // The global link state points at a fixture member. TearDown sets it back to null before
        // the fixture, and the connection with it, is destroyed.
        g_linkState.connection = &connection;
    }
    void TearDown() override
    {
        g_linkState.connection = nullptr;
        qortest::AnswerTradeBoxes(nullptr);
        shelltest::TestCertDialogs().certList = nullptr;
        shelltest::TestCertDialogs().folder = nullptr;
        shelltest::TestCertDialogs().changePassword = nullptr;
        shelltest::Openers().web = nullptr;
        CertFolderTest::TearDown();
    }
    // Puts one certificate on disk; the tests then find it as name plus ".p12" under Certi. The
    // start date is one number of year, month and day, so 20230505 stands for 5 May 2023.
    void StoreNamed(const std::string& name, const char* password, const std::string& account = "1001",
                    int32_t start = 20240101)
    {
        CertFields f;
        f.name = name;
        f.account = account;
        f.start = start;
        Store(MakeClear(0, f), password);
    }
    // No box gives an empty string, so a case can expect "" to say that nothing was reported.
    std::string Last() const { return g_boxes.empty() ? std::string() : g_boxes.back(); }
    CWtConnection connection;
};

TEST_F(Dialogs, NewCertificatePasswordIsAskedTwiceAndNeverTheDefault)
{
    // The box shows which check came first. The row with " 472915" and "472915" is refused as the
    // default, not as two different passwords, so the leading blank does not count. A refusal for
    // a missing confirmation keeps the password, while a mismatch or the default empties it.
    struct Case {
        const char* name;
        const char* password;
        const char* confirm;
        std::string box;
        bool accepted;
        bool passwordEmptied;
    } cases[] = {
        {"nothing typed", "", "", "请输入证书密码!", false, false},
        {"the default twice", "472915", "472915", "证书密码不能为\"472915\"!\r\n必须修改!", false, true},
        {"no confirmation", "ab12", "", "请确认证书密码!", false, false},
        {"confirmation differs", "ab12", "ab13", "两次输入的证书密码不一致,请重新输入!", false, true},
        {"blanks around the default", " 472915", "472915", "证书密码不能为\"472915\"!\r\n必须修改!", false, true},
        {"accepted", "ab12", "ab12", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_boxes.clear();
        CCertPasswordDlg dlg;
        dlg.openKeyboard = false;
        dlg.OnInitDialog();
        Type(dlg.item(1416), c.password);
        Type(dlg.item(1417), c.confirm);
        dlg.OnOK();
        EXPECT_EQ(Last(), c.box);
        EXPECT_EQ(dlg.result() == IDOK, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(Clear(dlg.password), "ab12");
        }
        // The edit may be empty for two reasons: the dialog emptied it, or nothing was typed. For
        // "no confirmation" both are false, so "ab12" must still be there; for "nothing typed" the
        // second one holds.
        EXPECT_EQ(static_cast<CPwdEdit*>(dlg.item(1416))->plainLength() == 0, c.passwordEmptied || !*c.password);
    }
    // Eight characters at most; the default is a setting.
    CertServiceConfig().defaultPassword = "123456";
    CCertPasswordDlg dlg;
    dlg.openKeyboard = false;
    dlg.OnInitDialog();
    // Nine characters are offered and eight stay. The next Type starts by emptying the edit, so
    // the changed default is compared alone and not behind these eight.
    Type(dlg.item(1416), "123456789");
    EXPECT_EQ(static_cast<CPwdEdit*>(dlg.item(1416))->plainLength(), 8);
    Type(dlg.item(1416), "123456");
    Type(dlg.item(1417), "123456");
    dlg.OnOK();
    EXPECT_EQ(Last(), "证书密码不能为\"123456\"!\r\n必须修改!");
    // The label must name the default now configured; indexOf returns -1 when the text is not
    // found.
    EXPECT_NE(static_cast<QLabel*>(dlg.item(1668))->text().indexOf(QStringLiteral("123456")), -1);
}

TEST_F(Dialogs, KeyboardKeysReachTheEditOfTheirIndex)
{
    CCertPasswordDlg dlg;
    dlg.openKeyboard = false;
    dlg.OnInitDialog();
    // The second argument picks the edit: 0 is the password in 1416 and 1 the confirmation in
    // 1417. Two keys for index 1 and one for index 0 give lengths 2 and 1, so swapped edits would
    // be noticed.
    dlg.Keyboard().OnKey('x', 1);
    dlg.Keyboard().OnKey('y', 1);
    dlg.Keyboard().OnKey('z', 0);
    EXPECT_EQ(static_cast<CPwdEdit*>(dlg.item(1417))->plainLength(), 2);
    EXPECT_EQ(static_cast<CPwdEdit*>(dlg.item(1416))->plainLength(), 1);
    dlg.Keyboard().Open();
    EXPECT_TRUE(dlg.Keyboard().IsOpen());
    // From here the second argument is a command and not an edit: 98 closes the keyboard, and 99
    // below confirms for the edit whose index comes first.
    dlg.Keyboard().OnKey(0, 98);
    EXPECT_FALSE(dlg.Keyboard().IsOpen()) << "the keyboard closed itself";
    // Confirm: focus the edit, then Enter runs OK.
    Type(dlg.item(1416), "k1");
    // Both edits need the same password before the confirm key, since OK refuses an empty or
    // differing pair and the result would then not be IDOK.
    Type(dlg.item(1417), "k1");
    dlg.Keyboard().OnKey(1, 99);
    EXPECT_EQ(dlg.result(), IDOK);
}

TEST_F(Dialogs, ReKeyingDialogReportsInItsStatusLineAndRewritesTheFile)
{
    StoreNamed("first", "old1");
    StoreNamed("second", "old2");
    // "old1" in the last row is a real password, but of the other certificate, so it must fail for
    // the selected one. In the first row the old password is empty because none was typed; in the
    // last the dialog has emptied it.
    struct Case {
        const char* name;
        const char* old;
        const char* fresh;
        const char* confirm;
        std::string status;
        bool oldEmptied;
    } cases[] = {
        {"no old", "", "n1", "n1", "请输入旧密码!", true},
        {"no new", "old2", "", "n1", "请输入新密码!", false},
        {"no confirmation", "old2", "n1", "", "请输入确认密码!", false},
        {"new ones differ", "old2", "n1", "n2", "两次输入的新密码不一致!", false},
        {"wrong old", "old1", "n1", "n1", "密码错误!", true},
    };
    // One dialog serves all the rows and the successful change after them, so a refused attempt
    // must leave it usable. Type replaces the three inputs each time.
    CChangeCertPwdDlg dlg;
    dlg.openKeyboard = false;
    dlg.preselect = "second.p12";
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.Names().size(), 2u);
    // The expected index is looked up in Names(), so the test does not depend on the order in
    // which the folder lists its files.
    EXPECT_EQ(static_cast<QComboBox*>(dlg.item(1115))->currentIndex(),
              int(std::find(dlg.Names().begin(), dlg.Names().end(), "second.p12") - dlg.Names().begin()));
    EXPECT_EQ(dlg.StatusText(), "就绪.");
    // The bytes before any attempt. Each refused change must leave the file exactly like this, not
    // merely readable.
    const std::string before = folder.read("Certi/second.p12");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Type(dlg.item(1125), c.old);
        Type(dlg.item(1126), c.fresh);
        Type(dlg.item(1127), c.confirm);
        dlg.OnOK();
        EXPECT_EQ(dlg.StatusText(), c.status);
        EXPECT_EQ(static_cast<CPwdEdit*>(dlg.item(1125))->plainLength() == 0, c.oldEmptied);
        EXPECT_EQ(folder.read("Certi/second.p12"), before);
    }
    // Still the state after the last row: the new password "n1" has two characters and was not
    // cleared along with the old one.
    EXPECT_EQ(static_cast<CPwdEdit*>(dlg.item(1126))->plainLength(), 2) << "a wrong old password keeps the new";
    Type(dlg.item(1125), "old2");
    Type(dlg.item(1126), "n1");
    Type(dlg.item(1127), "n1");
    dlg.OnOK();
    EXPECT_EQ(Last(), "密码已修改，请记住新密码!");
    EXPECT_EQ(dlg.StatusText(), "就绪.");
    const SecurePwdRecord n1 = Pwd("n1"), old2 = Pwd("old2");
    CertificateInfo info;
    // The file itself proves the change: the new password opens it (1) and the former one no
    // longer does (0).
    EXPECT_EQ(FindCertificateFile("second.p12", &n1, &info, nullptr, nullptr), 1);
    EXPECT_EQ(FindCertificateFile("second.p12", &old2, &info, nullptr, nullptr), 0);
    // Another selection empties the inputs.
    Type(dlg.item(1125), "abc");
    dlg.OnSelectionChange();
    EXPECT_EQ(static_cast<CPwdEdit*>(dlg.item(1125))->plainLength(), 0);
}

TEST_F(Dialogs, VerificationCodeMustHaveTenCharacters)
{
    struct Case {
        const char* code;
        std::string box;
        bool accepted;
    } cases[] = {{"", "请输入验证码", false}, {"ABCDEFGHI", "验证码长度不正确", false}, {"ABCDEFGHIJ", "", true}};
    // Nine characters are one too few and ten pass. The accepted row also expects an empty box
    // text, so a message on success would fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        g_boxes.clear();
        CVerifyCodeDlg dlg;
        dlg.OnInitDialog();
        auto* edit = static_cast<QLineEdit*>(dlg.item(1904));
        edit->setText(QString::fromLatin1(c.code));
        dlg.OnOK();
        EXPECT_EQ(Last(), c.box);
        EXPECT_EQ(dlg.result() == IDOK, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(dlg.code, c.code);
        }
    }
    CVerifyCodeDlg dlg;
    dlg.OnInitDialog();
    // Twelve characters go in and ten remain, so the edit itself cuts a longer code before OK
    // looks at its length.
    static_cast<QLineEdit*>(dlg.item(1904))->setText(QStringLiteral("ABCDEFGHIJKL"));
    EXPECT_EQ(static_cast<QLineEdit*>(dlg.item(1904))->text().size(), 10);
}

TEST_F(Dialogs, AuthenticationPagesOfEachMode)
{
    std::vector<std::string> opened;
    shelltest::Openers().web = [&](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    // With pageMode left as it is, both configured pages are ignored and the fixed host is used;
    // sys=31 is the page to apply and sys=32 the one to change.
    CAuthPwdManageDlg fixed;
    fixed.applyPage = "http://127.0.0.1/apply";
    fixed.changePage = "http://127.0.0.1/change";
    fixed.OnInitDialog();
    fixed.OnApply();
    fixed.OnChange();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], CAuthPwdManageDlg::FixedPageHost() + "static_pin.asp?sys=31");
    EXPECT_EQ(opened[1], CAuthPwdManageDlg::FixedPageHost() + "static_pin.asp?sys=32");
    CAuthPwdManageDlg configured;
    configured.pageMode = 1;
    configured.applyPage = "http://127.0.0.1/apply";
    configured.OnInitDialog();
    configured.OnApply();
    configured.OnChange();
    // Two fixed pages came before, so three means that only OnApply added one: changePage was
    // never set here.
    ASSERT_EQ(opened.size(), 3u) << "an empty page opens nothing";
    EXPECT_EQ(opened[2], "http://127.0.0.1/apply");
    // Only web addresses open, whatever the settings hold.
    configured.applyPage = "file:///etc/passwd";
    configured.changePage = "/usr/bin/xterm";
    configured.OnApply();
    configured.OnChange();
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(Dialogs, CertificateListOfAFolderWithOrWithoutItsBackslash)
{
    StoreNamed("one", "p");
    StoreNamed("two", "p", "1002", 20230505);
    // Five bytes that are no certificate, under a matching extension. The last part of the test
    // expects this folder to count as empty.
    folder.write("elsewhere/broken.p12", "short");
    const std::string base = folder.winPath() + "Certi";
    CCertListDlg a, b;
    a.mode = b.mode = CCertListDlg::kImport;
    a.folder = base;
    b.folder = base + "\\";
    EXPECT_EQ(a.Pattern(), b.Pattern());
    EXPECT_EQ(a.PathOf("one.p12"), b.PathOf("one.p12"));
    a.OnInitDialog();
    EXPECT_EQ(a.List()->GetItemCount(), 2);
    EXPECT_EQ(a.StatusText(), "请选择要导入的证书!");
    // Row order is not assumed: the row of "two" is found by its name, then its date and tick are
    // used through that index.
    const int twoRow = a.List()->GetCellText(0, 0) == "two" ? 0 : 1;
    EXPECT_EQ(a.List()->GetCellText(twoRow, 4), "2023 - 05 - 05");
    EXPECT_EQ(CCertListDlg::DateText(20240101), "2024 - 01 - 01");
    // OK with nothing ticked is Cancel.
    a.OnOK();
    // The dialog is driven by direct calls and not run modally, so it stays usable after this
    // result and the later OnOK replaces it with IDOK.
    EXPECT_EQ(a.result(), IDCANCEL);
    a.SelectAll();
    EXPECT_EQ(a.List()->CountCheckedRows(), 2);
    // A second SelectAll must leave both rows ticked; it sets the ticks and does not toggle them.
    a.SelectAll();
    EXPECT_EQ(a.List()->CountCheckedRows(), 2);
    a.ClearAll();
    EXPECT_EQ(a.List()->CountCheckedRows(), 0);
    a.List()->SetCellCheck(twoRow, 0, 1);
    a.OnOK();
    EXPECT_EQ(a.result(), IDOK);
    EXPECT_EQ(a.chosenNames, std::vector<std::string> {"two"});

    // Sorted by a column header, each ticked row still names its own
    // certificate: a deletion must not hit another one.
    for (int direction : {1, 2}) {
        CCertListDlg sorted;
        sorted.mode = CCertListDlg::kDelete;
        sorted.OnInitDialog();
        // Column 4 holds the start date. "two" is from 2023 and "one" from 2024, so the two
        // directions give opposite orders, and in one of them the rows no longer stand in the
        // order they were loaded.
        sorted.List()->GetHeader()->SortByColumn(4, direction);
        sorted.List()->SortRows();
        const int row = sorted.List()->GetCellText(0, 0) == "one" ? 0 : 1;
        sorted.List()->SetCellCheck(row, 0, 1);
        sorted.OnOK();
        EXPECT_EQ(sorted.chosenNames, std::vector<std::string> {"one"}) << "direction " << direction;
    }

    CCertListDlg none;
    none.mode = CCertListDlg::kImport;
    none.folder = folder.winPath() + "elsewhere";
    none.OnInitDialog();
    EXPECT_EQ(none.List()->GetItemCount(), 0);
    EXPECT_EQ(none.StatusText(), "该目录下没有证书!");
}

TEST_F(Dialogs, ManagerPreselectsTheAccountsCertificateAndImportsExportsAndDeletes)
{
    StoreNamed("alpha", "p", "1001", 20240101);
    StoreNamed("beta", "p", "2002", 20240101);
    const std::string ini = CCertManagerDlg::SettingsFile();
    plat::CreateDirectories(folder.winPath() + "V0002\\");
    // The setting names beta while account 1001 owns alpha. The two rules thus point to different
    // files, and the first dialog shows which one wins.
    WritePrivateProfileStringA("OTHER", "CERTI", "beta.p12", ini.c_str());
    {
        CCertManagerDlg dlg;
        dlg.accountText = "1001";
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.Selected(), "alpha.p12") << "the account's certificate wins over the remembered one";
        EXPECT_EQ(dlg.FieldText(1118), QStringLiteral("2024 - 01 - 01"));
        EXPECT_EQ(dlg.FieldText(1121), QStringLiteral("512"));
    }
    // Export into a folder given with its backslash, import from one
    // without it.
    std::vector<std::string> chosen = {"alpha", "beta"};
    // Being static, the pointer can be used in the lambda below without a capture. It points at
    // chosen, so each later assignment to chosen changes what the next certificate list returns.
    static std::vector<std::string>* names = nullptr;
    names = &chosen;
    shelltest::TestCertDialogs().certList = [](CCertListDlg& d) {
        d.OnInitDialog();
        // Replaces the ticks of a user after the list was filled. Names without a row can be
        // passed this way, as "missing" is for the import.
        d.chosenNames = *names;
        return IDOK;
    };
    std::filesystem::create_directories(folder.path() / "out");
    shelltest::TestCertDialogs().folder = [&](const char*) { return folder.winPath() + "out\\"; };
    CCertManagerDlg dlg;
    // No stored certificate belongs to 3003, so the choice falls back to the remembered beta.
    dlg.accountText = "3003";
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.Selected(), "beta.p12") << "the remembered one";
    dlg.OnExport();
    EXPECT_EQ(Last(), "成功导出2个证书!");
    EXPECT_EQ(folder.read("out/alpha.p12"), folder.read("Certi/alpha.p12"));

    // Deleting the remembered certificate clears the setting.
    chosen = {"beta"};
    dlg.OnDelete();
    // A deletion raises two boxes, the question and then the result, so the question is the last
    // but one.
    EXPECT_EQ(g_boxes[g_boxes.size() - 2], "确实要删除证书:beta吗?");
    EXPECT_EQ(Last(), "成功删除1个证书!");
    EXPECT_FALSE(folder.exists("Certi/beta.p12"));
    char v[64] = {};
    // The fallback "x" would come back if the key were gone. Reading "" shows that the key is
    // still there with an empty value.
    GetPrivateProfileStringA("OTHER", "CERTI", "x", v, sizeof(v), ini.c_str());
    EXPECT_STREQ(v, "");

    shelltest::TestCertDialogs().folder = [&](const char*) { return folder.winPath() + "out"; };
    // The export above left a copy of beta in "out", so its import brings back the deleted file.
    // There is no file for "missing", which gives one success and one failure.
    chosen = {"beta", "missing"};
    dlg.OnImport();
    EXPECT_EQ(Last(), "导入过程有异常，成功1次，失败1次");
    EXPECT_TRUE(folder.exists("Certi/beta.p12"));
    EXPECT_EQ(dlg.Names().size(), 2u);

    // Closing keeps the selection; with an empty list the setting stays.
    dlg.OnCancel();
    GetPrivateProfileStringA("OTHER", "CERTI", "", v, sizeof(v), ini.c_str());
    EXPECT_STREQ(v, dlg.Selected().c_str());
    // With the folder gone the next manager has no names. Its OnCancel must not write an empty
    // selection over the remembered one, so the value read afterwards equals v.
    std::filesystem::remove_all(folder.path() / "Certi");
    CCertManagerDlg empty;
    empty.OnInitDialog();
    EXPECT_TRUE(empty.Names().empty());
    empty.OnCancel();
    char after[64] = {};
    GetPrivateProfileStringA("OTHER", "CERTI", "", after, sizeof(after), ini.c_str());
    EXPECT_STREQ(after, v);
}

} // namespace

namespace {

TEST(SecurityManagers, LoginDialogButtonOpensTheManagers)
{
    // The client's start provides them (PelwoRoutes): the dialog's button
    // then reaches the managers.
    CPelwoRoutes routes;
    // Removes a provider that another test may have set, so the managers found below can only come
    // from routes.Provide().
    LoginManagers::Provide(nullptr);
    routes.Provide();
    EXPECT_NE(dynamic_cast<CSecurityManagers*>(LoginManagers::Get()), nullptr);
}

} // namespace
