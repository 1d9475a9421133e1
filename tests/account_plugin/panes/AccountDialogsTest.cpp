// The account information, add-user, backup, parameter and wait dialogs,
// run modally over a real account-mode customer and scripted as a user
// would answer them.

#include "account_plugin/dialogs/AccountDialogs.h"
#include "account_plugin/dialogs/ClientInfoListDlg.h"
#include "account_plugin/panes/StockChartPane.h"

#include "account_plugin/ui/FlatEdit.h"
#include "account_plugin/ui/PaneBase.h"

#include "tests/account_plugin/panes/ChartFixture.h"
#include "tests/account_plugin/panes/PaneRig.h"

#include "platform/text/CodePage.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using namespace moxavel;
using namespace charttest;

namespace {

// Message boxes are recorded and answered with OK at once; a real one would wait for a user and
// stop the test.
class AccountDialogs : public ChartData {
protected:
    void SetUp() override
    {
        ChartData::SetUp();
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The hook holds this fixture's pointer, so it is removed before the fixture goes away.
        plat::SetMessageBoxHook({});
        ChartData::TearDown();
    }
    std::vector<QString> boxes;
};

void Type(CFlatEdit* e, const char16_t* text) { e->edit()->setText(QString::fromUtf16(text)); }

} // namespace

TEST_F(AccountDialogs, AddUserChecksThePasswordAndTheName)
{
    Build(DayFile("vipdoc/sh/lday/sh999999.day", {{20260105, 300000, 301000, 299000, 300500}}), {}, {});
    // The built customer is already a user, so the test compares with the count before and not
    // with a fixed number.
    const int before = data->UserCount();
    panetest::ModalScript script;
    // The script must be in place before DoModal, which returns only after the dialog has ended;
    // the steps run while it is open.
    script.On(CAddUserDlg::IDD, [&](plat::Dialog* d) {
        // The script hands over the base type. The cast holds because the handler was registered
        // under this class's IDD.
        auto* dlg = static_cast<CAddUserDlg*>(d);
        Type(dlg->userEdit, u"王五");
        Type(dlg->passwordEdit, u"Secret");
        Type(dlg->confirmEdit, u"secret");
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
        // A difference of case only: refused, the dialog stays.
        EXPECT_TRUE(dlg->isVisible());
        // Now the passwords agree and only the name is wrong: "trader" is the customer that Build
        // made. Each refusal thus has a single cause and its own message.
        Type(dlg->userEdit, u"trader");
        Type(dlg->confirmEdit, u"Secret");
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(dlg->isVisible());
        moxtest::SaveGallery(dlg->grab().toImage(), "dialog_add_user");
        Type(dlg->userEdit, u"王五");
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
    });
    CAddUserDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], QString::fromUtf16(u"密碼不對!"));
    EXPECT_EQ(boxes[1], QString::fromUtf16(u"用戶名重復!"));
    EXPECT_EQ(data->UserCount(), before + 1);
    // New users are added at the end, so the old count is the new user's index.
    const UserRecord* added = data->UserAt(before);
    ASSERT_NE(added, nullptr);
    // The nickname is stored as GBK bytes and has to be decoded before it is compared.
    EXPECT_EQ(plat::DecodeText(CP_GBK, added->nickname), QString::fromUtf16(u"王五"));
}

TEST_F(AccountDialogs, AccountInformationOfTheCurrentCustomer)
{
    Build(DayFile("vipdoc/sh/lday/sh999999.day", {{20260105, 300000, 301000, 299000, 300500}}), {}, {});
    {
        // Without a current customer every field stays empty.
        data->currentUser = -1;
        CAccountInfoDlg empty;
        empty.Fill();
        EXPECT_EQ(empty.accountName, "");
        EXPECT_EQ(empty.journalPath, "");
    }
    data->currentUser = 0;
    panetest::ModalScript script;
    script.On(CAccountInfoDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CAccountInfoDlg*>(d);
        // Nobody called Fill here, unlike in the block above: the dialog loads the customer when
        // it opens.
        EXPECT_EQ(dlg->edits[0]->edit()->text(), QStringLiteral("trader"));
        EXPECT_TRUE(dlg->edits[0]->edit()->isReadOnly());
        moxtest::SaveGallery(dlg->grab().toImage(), "dialog_account_info");
        dlg->OnMessage(WM_COMMAND, IDCANCEL, 0);
    });
    RegisterAccountDialogs();
    for (int n : {32794, 4099, 32799, 32800})
        EXPECT_TRUE(HasPluginDialog(n)) << n;
    CAccountInfoDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The texts are members of the dialog object and can still be read after it was closed with
    // Cancel.
    EXPECT_EQ(dialog.accountName, "trader");
    EXPECT_EQ(dialog.relayName, "r");
    EXPECT_EQ(dialog.branch, "b");
    EXPECT_EQ(dialog.capitalAccount, "a");
    // The journal's folder is joined from the three fields checked above: relay r, branch b and
    // account a give r_b_a.
    EXPECT_NE(dialog.journalPath.find("r_b_a\\current.his"), std::string::npos) << dialog.journalPath;
    // The parameter dialog only closes.
    script.On(CParamDlg::IDD, [](plat::Dialog* d) {
        moxtest::SaveGallery(d->grab().toImage(), "dialog_parameters");
        d->OnMessage(WM_COMMAND, IDOK, 0);
    });
    // Runs the dialog by its registered number, so this also checks that 32800 leads to the
    // parameter dialog.
    EXPECT_EQ(RunPluginDialog(32800, nullptr), IDOK);
}

TEST_F(AccountDialogs, BackupTargetsAndNames)
{
    // The extension is added only when the last part of the path has no dot. The dot in the folder
    // a.b does not count, so C:\a.b\x becomes x.his, while x.now keeps its own ending.
    const std::pair<const char*, const char*> names[] = {
        {"x", "x.his"}, {"x.now", "x.now"}, {"C:\\a.b\\x", "C:\\a.b\\x.his"}, {"C:\\a\\y.his", "C:\\a\\y.his"}};
    for (auto [in, out] : names)
        EXPECT_EQ(BackupFileName(in), out) << in;
    panetest::ModalScript script;
    script.On(CBackupDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CBackupDlg*>(d);
        // The standard target is preselected, so the file field stays locked until the other
        // target is chosen.
        EXPECT_FALSE(dlg->fileEdit->isEnabled());
        EXPECT_FALSE(dlg->encryptBox->isChecked());
        EXPECT_FALSE(dlg->encryptBox->isEnabled());
        moxtest::SaveGallery(dlg->grab().toImage(), "dialog_backup");
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
    });
    {
        CBackupDlg dialog;
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.target, 0);
        EXPECT_EQ(dialog.encrypt, 0);
        // The standard target brings its own file name, since the user had no field to type one.
        EXPECT_EQ(dialog.fileName, "backup.his");
    }
    script.On(CBackupDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CBackupDlg*>(d);
        // A real click, so that the handler which unlocks the file field and the browse button
        // runs too.
        dlg->chosenTarget->click();
        EXPECT_TRUE(dlg->fileEdit->isEnabled());
        EXPECT_TRUE(dlg->browse->isEnabled());
        Type(dlg->fileEdit, u"x");
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
    });
    CBackupDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.target, 1);
    EXPECT_EQ(dialog.fileName, "x.his");
}

TEST_F(AccountDialogs, EscapeLeavesTheWaitNotice)
{
    CWaitDlg wait;
    wait.show();
    // Two ways out are tried, the Cancel command and Qt's own reject, which Esc calls. Neither may
    // close the notice; only hide, called by the code that showed it, ends it.
    wait.OnMessage(WM_COMMAND, IDCANCEL, 0);
    wait.reject();
    EXPECT_TRUE(wait.isVisible());
    moxtest::SaveGallery(wait.grab().toImage(), "dialog_wait");
    wait.hide();
}

TEST_F(AccountDialogs, ClientInfoListPicksBySelectionCodeAndDoubleClick)
{
    const std::vector<uint32_t> d = Weekdays(3);
    std::string files = DayFile("vipdoc/sh/lday/sh999999.day", {{d[0], 300000, 301000, 299000, 300500}});
    Build(files, {{'1', '0', "600000", 100, 0}, {'0', '0', "000001", 100, 0}, {'1', '0', "600036", 100, 0}},
          {{d[0], "4012", '0', '1', "600000", 100, -100000}});
    // The picker shows the client's list from this map, so the map has to be filled before any
    // dialog opens.
    data->RefreshStatistics();
    ASSERT_TRUE(data->SecurityListMap());
    ASSERT_EQ((*data->SecurityListMap())[0].size(), 3u);
    panetest::ModalScript script;
    // Two characters do nothing; six select the row; OK returns it.
    script.On(CClientInfoListDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CClientInfoListDlg*>(d);
        EXPECT_EQ(dlg->list->topLevelItemCount(), 3);
        EXPECT_EQ(dlg->list->topLevelItem(0)->text(0), QStringLiteral("trader"));
        // Row 1 is selected from the start because it is the last argument of the PickerHook call
        // below.
        EXPECT_TRUE(dlg->list->topLevelItem(1)->isSelected());
        dlg->codeEdit->edit()->setText(QStringLiteral("60"));
        EXPECT_TRUE(dlg->list->topLevelItem(1)->isSelected());
        dlg->codeEdit->edit()->setText(QStringLiteral("600036"));
        EXPECT_TRUE(dlg->list->topLevelItem(2)->isSelected());
        moxtest::SaveGallery(dlg->grab().toImage(), "dialog_client_info_list");
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
    });
    RegisterSecurityPicker();
    ASSERT_TRUE(CStockChartPane::PickerHook());
    // The hook returns the index of the chosen row: the typed code moved the selection from row 1
    // to row 2.
    EXPECT_EQ(CStockChartPane::PickerHook()(nullptr, 0, 1), 2);
    // Nothing selected: index 0. Cancel: none.
    script.On(CClientInfoListDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CClientInfoListDlg*>(d);
        // The start row 2 was selected on opening. Clearing it shows that OK falls back to 0 and
        // not to the row passed in.
        dlg->list->clearSelection();
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(CStockChartPane::PickerHook()(nullptr, 0, 2), 0);
    script.On(CClientInfoListDlg::IDD, [](plat::Dialog* d) { d->OnMessage(WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(CStockChartPane::PickerHook()(nullptr, 0, 2), -1);
    // A double-click on a row chooses it.
    script.On(CClientInfoListDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CClientInfoListDlg*>(d);
        QTreeWidgetItem* item = dlg->list->topLevelItem(0);
        dlg->list->setCurrentItem(item);
        // No OK command is sent here; the signal alone has to accept the row and end the dialog.
        emit dlg->list->itemDoubleClicked(item, 0);
    });
    EXPECT_EQ(CStockChartPane::PickerHook()(nullptr, 0, 2), 0);
    // A client without a list: an empty list, OK gives 0.
    script.On(CClientInfoListDlg::IDD, [](plat::Dialog* d) {
        EXPECT_EQ(static_cast<CClientInfoListDlg*>(d)->list->topLevelItemCount(), 0);
        d->OnMessage(WM_COMMAND, IDOK, 0);
    });
    // 0 is also the answer for an empty list, so a caller cannot take it as proof that a row
    // exists. Only Cancel gives -1.
    EXPECT_EQ(CStockChartPane::PickerHook()(nullptr, 77, 4), 0);
    // The hook is static and outlives the test, so it is taken out again for the tests that
    // follow.
    CStockChartPane::PickerHook() = nullptr;
}
