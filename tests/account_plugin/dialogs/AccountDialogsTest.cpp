// The account information, add-user, backup, parameter and wait dialogs,
// run modally over a real account-mode customer and scripted as a user
// would answer them.

#include "account_plugin/data/RecordFile.h"
#include "account_plugin/dialogs/AccountDialogs.h"
#include "account_plugin/dialogs/ClientInfoListDlg.h"
#include "account_plugin/dialogs/DataManagerDlg.h"
#include "account_plugin/ui/FlatComboBox.h"
#include "account_plugin/dialogs/HoldingRecordDlg.h"
#include "account_plugin/dialogs/RecordEntryDlg.h"
#include "account_plugin/panes/StockChartPane.h"

#include "account_plugin/ui/FlatEdit.h"
#include "account_plugin/ui/PaneBase.h"

#include "tests/account_plugin/panes/ChartFixture.h"
#include "tests/account_plugin/panes/PaneRig.h"

#include "platform/text/CodePage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace moxavel;
using namespace charttest;

namespace {

// The journal file the customer picks in the open-file dialog.
struct ChosenJournal final : JournalFileChooser {
    // The path is taken by value and moved in; the route member needs nothing more than the
    // address of this object.
    explicit ChosenJournal(std::string path) : path(std::move(path)) {}
    std::string ChooseJournal(QWidget*) override { return path; }
    std::string path;
    // Declared after path, so the path is already set when the route receives this object, and the
    // route is torn down first. Moving it above path would publish a chooser whose answer is not
    // constructed yet.
    plat::ScopedRoute<JournalFileChooser> route {this};
};

// Fixture for the dialog tests: on top of the customer data of ChartData it answers message boxes
// by itself and keeps their texts, so a refusal can be checked without a user having to close a
// box.
class AccountDialogs : public ChartData {
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, so the hook is in place only while the
        // data of the base is set up.
        ChartData::SetUp();
        // The lambda holds this, so it must not outlive the fixture; TearDown puts an empty hook
        // in its place. A test that needs other answers sets its own hook over this one.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // Cleared before the base is torn down, so no later box can write into the boxes of a
        // finished test.
        plat::SetMessageBoxHook({});
        ChartData::TearDown();
    }
    // Texts in the order shown, gathered over the whole test. A size check therefore covers the
    // boxes of all earlier steps too, unless the test clears the vector first.
    std::vector<QString> boxes;
};

// Replaces the whole text in one step, so a field sees one change and not one per character. The
// key tests use keyClicks where single keystrokes matter.
void Type(CFlatEdit* e, const char16_t* text) { e->edit()->setText(QString::fromUtf16(text)); }

} // namespace

// Three attempts in one open dialog: passwords that differ, a name already taken, then a valid
// entry. Two boxes and one more user show that only the last attempt went through.
TEST_F(AccountDialogs, AddUserChecksThePasswordAndTheName)
{
    Build(DayFile("vipdoc/sh/lday/sh999999.day", {{20260105, 300000, 301000, 299000, 300500}}), {}, {});
    // The count before adding is also the index at which the new user is looked up below, since a
    // new one goes to the end.
    const int before = data->UserCount();
    panetest::ModalScript script;
    // The handler is registered before DoModal, which blocks until the script has closed the
    // dialog. A handler that leaves the dialog open would keep the test waiting.
    script.On(CAddUserDlg::IDD, [&](plat::Dialog* d) {
        auto* dlg = static_cast<CAddUserDlg*>(d);
        Type(dlg->userEdit, u"王五");
        Type(dlg->passwordEdit, u"Secret");
        Type(dlg->confirmEdit, u"secret");
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
        // A difference of case only: refused, the dialog stays.
        EXPECT_TRUE(dlg->isVisible());
        // The customer "trader" exists already. The passwords match from here on, so the second
        // refusal can come only from the name.
        Type(dlg->userEdit, u"trader");
        Type(dlg->confirmEdit, u"Secret");
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(dlg->isVisible());
        moxtest::SaveGallery(dlg->grab().toImage(), "dialog_add_user");
        Type(dlg->userEdit, u"王五");
        // With a free name and equal passwords this OK closes the dialog, and DoModal below
        // returns IDOK.
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
    });
    CAddUserDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], QString::fromUtf16(u"密碼不對!"));
    EXPECT_EQ(boxes[1], QString::fromUtf16(u"用戶名重復!"));
    EXPECT_EQ(data->UserCount(), before + 1);
    const UserRecord* added = data->UserAt(before);
    ASSERT_NE(added, nullptr);
    // The nickname is stored as GBK bytes, so it is decoded before the comparison with the UTF-16
    // text.
    EXPECT_EQ(plat::DecodeText(CP_GBK, added->nickname), QString::fromUtf16(u"王五"));
}

// Checks the fields filled from the current customer, first with none and then with user 0, and
// after that the registration of the plugin dialogs by number.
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
    // Set back to the first user before the modal run; the expectations below are that user's
    // data.
    data->currentUser = 0;
    panetest::ModalScript script;
    script.On(CAccountInfoDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CAccountInfoDlg*>(d);
        EXPECT_EQ(dlg->edits[0]->edit()->text(), QStringLiteral("trader"));
        EXPECT_TRUE(dlg->edits[0]->edit()->isReadOnly());
        moxtest::SaveGallery(dlg->grab().toImage(), "dialog_account_info");
        dlg->OnMessage(WM_COMMAND, IDCANCEL, 0);
    });
    RegisterAccountDialogs();
    // RunPluginDialog finds dialogs by these numbers, so each must be known once registration has
    // run. 32800 is the parameter dialog opened at the end of this test.
    for (int n : {32794, 4099, 32799, 32800})
        EXPECT_TRUE(HasPluginDialog(n)) << n;
    CAccountInfoDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The values are still readable after the dialog has been cancelled, because they live in the
    // dialog object and not in its controls.
    EXPECT_EQ(dialog.accountName, "trader");
    EXPECT_EQ(dialog.relayName, "r");
    EXPECT_EQ(dialog.branch, "b");
    EXPECT_EQ(dialog.capitalAccount, "a");
    // The folder is made of the relay, branch and capital account joined by underscores: "r", "b"
    // and "a" give "r_b_a". Only this tail is looked for, as the front depends on where the test
    // folder lies.
    EXPECT_NE(dialog.journalPath.find("r_b_a\\current.his"), std::string::npos) << dialog.journalPath;
    // The parameter dialog only closes.
    script.On(CParamDlg::IDD, [](plat::Dialog* d) {
        moxtest::SaveGallery(d->grab().toImage(), "dialog_parameters");
        d->OnMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(RunPluginDialog(32800, nullptr), IDOK);
}

// Checks the naming rule for backups by itself, then the two targets of the dialog: the default
// file and a name the user types.
TEST_F(AccountDialogs, BackupTargetsAndNames)
{
    // ".his" is added only when the part after the last backslash has no dot. "x.now" keeps its
    // ending, while "C:\a.b\x" gets one, since the dot there belongs to the folder.
    const std::pair<const char*, const char*> names[] = {
        {"x", "x.his"}, {"x.now", "x.now"}, {"C:\\a.b\\x", "C:\\a.b\\x.his"}, {"C:\\a\\y.his", "C:\\a\\y.his"}};
    for (auto [in, out] : names)
        EXPECT_EQ(BackupFileName(in), out) << in;
    panetest::ModalScript script;
    // The untouched dialog: the default target is chosen, so the file field is off, and the
    // encryption box is both unticked and disabled.
    script.On(CBackupDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CBackupDlg*>(d);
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
        // The default target needs no input; the name is filled in when OK is handled.
        EXPECT_EQ(dialog.fileName, "backup.his");
    }
    script.On(CBackupDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CBackupDlg*>(d);
        // The click, not a direct set, runs the slot that enables the file field and the browse
        // button. Without it the field would still be off.
        dlg->chosenTarget->click();
        EXPECT_TRUE(dlg->fileEdit->isEnabled());
        EXPECT_TRUE(dlg->browse->isEnabled());
        Type(dlg->fileEdit, u"x");
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
    });
    CBackupDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.target, 1);
    // The typed "x" has gone through the same ending rule as BackupFileName, so the caller gets a
    // complete file name.
    EXPECT_EQ(dialog.fileName, "x.his");
}

// The wait notice must not be closed by the user: neither the cancel command nor reject, which Qt
// calls for Escape, may hide it. Only the code that showed it takes it down.
TEST_F(AccountDialogs, EscapeLeavesTheWaitNotice)
{
    CWaitDlg wait;
    // Shown without DoModal, so the test goes on and can send the commands itself.
    wait.show();
    wait.OnMessage(WM_COMMAND, IDCANCEL, 0);
    wait.reject();
    EXPECT_TRUE(wait.isVisible());
    moxtest::SaveGallery(wait.grab().toImage(), "dialog_wait");
    wait.hide();
}

// Runs the security picker through the hook of the chart pane. The arguments after the parent are
// the client and the row to start on; the result is the chosen row, or -1 on cancel.
TEST_F(AccountDialogs, ClientInfoListPicksBySelectionCodeAndDoubleClick)
{
    const std::vector<uint32_t> d = Weekdays(3);
    std::string files = DayFile("vipdoc/sh/lday/sh999999.day", {{d[0], 300000, 301000, 299000, 300500}});
    // Three holdings give three rows. The codes 600000 and 600036 share their first digits, so a
    // partial code could not tell them apart.
    Build(files, {{'1', '0', "600000", 100, 0}, {'0', '0', "000001", 100, 0}, {'1', '0', "600036", 100, 0}},
          {{d[0], "4012", '0', '1', "600000", 100, -100000}});
    // Refreshed before the list map is read, because the rows of the picker come from that map.
    data->RefreshStatistics();
    ASSERT_TRUE(data->SecurityListMap());
    ASSERT_EQ((*data->SecurityListMap())[0].size(), 3u);
    panetest::ModalScript script;
    // Two characters do nothing; six select the row; OK returns it.
    script.On(CClientInfoListDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CClientInfoListDlg*>(d);
        EXPECT_EQ(dlg->list->topLevelItemCount(), 3);
        EXPECT_EQ(dlg->list->topLevelItem(0)->text(0), QStringLiteral("trader"));
        // The hook was called with row 1, so that row must be selected on opening, before anything
        // is typed.
        EXPECT_TRUE(dlg->list->topLevelItem(1)->isSelected());
        // "60" also begins the code in row 0, yet the selection has to stay on row 1 until the
        // code is complete.
        dlg->codeEdit->edit()->setText(QStringLiteral("60"));
        EXPECT_TRUE(dlg->list->topLevelItem(1)->isSelected());
        dlg->codeEdit->edit()->setText(QStringLiteral("600036"));
        EXPECT_TRUE(dlg->list->topLevelItem(2)->isSelected());
        moxtest::SaveGallery(dlg->grab().toImage(), "dialog_client_info_list");
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
    });
    RegisterSecurityPicker();
    // Registration is what installs the hook. This assert stops the test before an empty function
    // would be called.
    ASSERT_TRUE(CStockChartPane::PickerHook());
    EXPECT_EQ(CStockChartPane::PickerHook()(nullptr, 0, 1), 2);
    // Nothing selected: index 0. Cancel: none.
    script.On(CClientInfoListDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CClientInfoListDlg*>(d);
        // The picker was opened on row 2, so a result of 0 shows that an empty selection does not
        // fall back to the starting row.
        dlg->list->clearSelection();
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(CStockChartPane::PickerHook()(nullptr, 0, 2), 0);
    // Cancel gives -1, which no row can have, so the caller can tell it from a choice of row 0.
    script.On(CClientInfoListDlg::IDD, [](plat::Dialog* d) { d->OnMessage(WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(CStockChartPane::PickerHook()(nullptr, 0, 2), -1);
    // A double-click on a row chooses it.
    script.On(CClientInfoListDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CClientInfoListDlg*>(d);
        QTreeWidgetItem* item = dlg->list->topLevelItem(0);
        dlg->list->setCurrentItem(item);
        // The signal is emitted directly, so no mouse position is needed. The item is made current
        // first, as a real double-click would have done, and the dialog closes without an OK
        // command.
        emit dlg->list->itemDoubleClicked(item, 0);
    });
    EXPECT_EQ(CStockChartPane::PickerHook()(nullptr, 0, 2), 0);
    // A client without a list: an empty list, OK gives 0.
    script.On(CClientInfoListDlg::IDD, [](plat::Dialog* d) {
        EXPECT_EQ(static_cast<CClientInfoListDlg*>(d)->list->topLevelItemCount(), 0);
        d->OnMessage(WM_COMMAND, IDOK, 0);
    });
    // Client 77 has no entry in the map and start row 4 does not exist. Both must be tolerated,
    // with 0 as the answer to OK.
    EXPECT_EQ(CStockChartPane::PickerHook()(nullptr, 77, 4), 0);
    // The hook is shared state that outlives this test, so it is emptied again.
    CStockChartPane::PickerHook() = nullptr;
}

// The conversions between dialog text and record values, without a dialog. Amounts are whole
// thousandths, and the business code decides the sign of amounts and quantities.
TEST_F(AccountDialogs, RecordEntryConversions)
{
    struct Money {
        const char* text;
        bool ok;
        // Digits after the third decimal are dropped: "1.2345" becomes 1234. The two long numbers
        // sit on either side of the 64-bit limit: 9223372036854775 times 1000 still fits below
        // 9223372036854775807, one more does not.
        int64_t value;
    } money[] = {{"1.2345", true, 1234}, {"100", true, 100000}, {"0.5", true, 500}, {".25", true, 250},
                 {"9223372036854775", true, 9223372036854775000}, {"9223372036854776", false, 0}, {"1.2.3", false, 0}};
    for (const Money& m : money) {
        // No row expects -1, so a conversion that reports success without storing a value is
        // caught.
        int64_t v = -1;
        EXPECT_EQ(ThousandthsOfText(m.text, &v), m.ok) << m.text;
        if (m.ok) {
            EXPECT_EQ(v, m.value) << m.text;
        }
    }
    // The filter keeps digits and dots and drops the rest, the minus sign included, so a sign can
    // come only from the business code.
    EXPECT_EQ(NumberCharacters("-5"), "5");
    EXPECT_EQ(NumberCharacters("1a.2-"), "1.2");
    // The text has two decimals and loses the third. A value that goes through a field and back is
    // therefore cut to hundredths.
    EXPECT_EQ(TextOfThousandths(1234), "1.23");
    int32_t q = 0;
    // The code fixes the sign whatever was typed: under the sale 4011 "100" becomes -100, under
    // the buy 4012 "-100" becomes 100.
    EXPECT_TRUE(QuantityOfText("100", "4011", &q));
    EXPECT_EQ(q, -100);
    EXPECT_TRUE(QuantityOfText("-100", "4012", &q));
    EXPECT_EQ(q, 100);
    // 3000000000 is above the 32-bit maximum of 2147483647 and must be refused, not wrapped.
    EXPECT_FALSE(QuantityOfText("3000000000", "4012", &q));
    // 4012 and 2002 take money out and turn 500 into -500; 4011 and 2001 bring it in. An unknown
    // code such as 9999 leaves the amount positive.
    const std::pair<const char*, int64_t> signs[] = {{"4012", -500}, {"2002", -500}, {"4011", 500}, {"2001", 500}, {"9999", 500}};
    for (auto [code, want] : signs)
        EXPECT_EQ(SignedAmount(code, 500), want) << code;
    // '2' and '5' bring their own currency and override the 0 passed in, while 'M' has none of its
    // own and gives back the second argument.
    EXPECT_EQ(CurrencyOfMarketChar('2', 0), 1);
    EXPECT_EQ(CurrencyOfMarketChar('5', 0), 2);
    EXPECT_EQ(CurrencyOfMarketChar('M', 2), 2);
    // The date must be eight digits and a real day: 30 February is refused, and so is 260105,
    // which has no century.
    EXPECT_TRUE(IsRecordDate(20260228));
    EXPECT_FALSE(IsRecordDate(20260230));
    EXPECT_FALSE(IsRecordDate(260105));
}

// Follows a record through the entry dialog three ways: a new buy typed from scratch, an existing
// sale confirmed unchanged, and a cash row that is cancelled.
TEST_F(AccountDialogs, RecordEntryNewRowAndEditedRow)
{
    ResetBusinessTables();
    // A fixed clock makes the preset date and time predictable. The hour 9 also checks the leading
    // zero in "090507". The clock is shared by all entry dialogs, so it is put back at the end of
    // the test.
    CRecordEntryDlg::Clock() = [] { return QDateTime(QDate(2026, 12, 17), QTime(9, 5, 7)); };
    panetest::ModalScript script;
    script.On(CRecordEntryDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CRecordEntryDlg*>(d);
        EXPECT_EQ(dlg->Edit(CRecordEntryDlg::IDC_DATE)->edit()->text(), QStringLiteral("20261217"));
        EXPECT_EQ(dlg->Edit(CRecordEntryDlg::IDC_TIME)->edit()->text(), QStringLiteral("090507"));
        // "存" disables the security fields and selects 资金.
        ASSERT_EQ(dlg->codeList.size(), 4u);
        ASSERT_EQ(dlg->codeList.front(), "2001");
        EXPECT_FALSE(dlg->Edit(CRecordEntryDlg::IDC_CODE)->isEnabled());
        EXPECT_EQ(dlg->market->currentText(), QString::fromUtf16(u"資金"));
        // A buy: a Shanghai B share by its code, cut to six characters.
        dlg->business->SetCurSel(3);
        dlg->OnBusinessChange();
        EXPECT_TRUE(dlg->Edit(CRecordEntryDlg::IDC_CODE)->isEnabled());
        // Setting the code triggers three effects at once: the seventh character is cut, the
        // market follows the code, and the currency follows the market.
        dlg->Edit(CRecordEntryDlg::IDC_CODE)->edit()->setText(QStringLiteral("9009017"));
        EXPECT_EQ(dlg->Edit(CRecordEntryDlg::IDC_CODE)->edit()->text(), QStringLiteral("900901"));
        EXPECT_EQ(dlg->market->currentText(), QString::fromUtf16(u"上海B股"));
        EXPECT_EQ(dlg->currency->currentText(), QString::fromUtf16(u"美  元"));
        // A second B-share code checks that the market is worked out again on each change and not
        // only the first time.
        dlg->Edit(CRecordEntryDlg::IDC_CODE)->edit()->setText(QStringLiteral("200002"));
        EXPECT_EQ(dlg->market->currentText(), QString::fromUtf16(u"深圳B股"));
        EXPECT_EQ(dlg->currency->GetCurSel(), 1);
        dlg->Edit(CRecordEntryDlg::IDC_QUANTITY)->edit()->setText(QStringLiteral("300"));
        dlg->Edit(CRecordEntryDlg::IDC_AMOUNT)->edit()->setText(QStringLiteral("1.2345"));
        moxtest::SaveGallery(dlg->grab().toImage(), "dialog_record_entry");
        // A date that names no day keeps the dialog open.
        dlg->Edit(CRecordEntryDlg::IDC_DATE)->edit()->setText(QStringLiteral("261217"));
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(dlg->isVisible());
        dlg->Edit(CRecordEntryDlg::IDC_DATE)->edit()->setText(QStringLiteral("20261217"));
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
    });
    {
        CRecordEntryDlg dialog;
        // Marks the record as new, so the dialog starts from the clock and not from the stored
        // fields.
        dialog.newRecord = 1;
        EXPECT_EQ(dialog.DoModal(), IDOK);
        const JournalRecord& r = dialog.record;
        EXPECT_STREQ(r.business, "4012");
        EXPECT_EQ(r.date, 20261217u);
        // The time is stored as a plain number, so "090507" loses its leading zero.
        EXPECT_EQ(r.time, 90507);
        EXPECT_EQ(r.kind, '2');
        EXPECT_EQ(r.currency, '1');
        // Read with an explicit length, so the check does not depend on a terminating zero after
        // the six characters.
        EXPECT_EQ(std::string(r.code, 6), "200002");
        EXPECT_EQ(r.quantity, 300);
        // "1.2345" is cut to 1234 thousandths, then negated because 4012 is a buy.
        EXPECT_EQ(r.amount, -1234); // a buy takes cash out
    }
    EXPECT_EQ(boxes.size(), 1u);
    // An edited sale: the quantity comes back negative, the amount with
    // the two decimals shown.
    script.On(CRecordEntryDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CRecordEntryDlg*>(d);
        EXPECT_EQ(dlg->Edit(CRecordEntryDlg::IDC_AMOUNT)->edit()->text(), QStringLiteral("1000.12"));
        // The stored -100 is shown without its sign. The business code puts the sign back on OK.
        EXPECT_EQ(dlg->Edit(CRecordEntryDlg::IDC_QUANTITY)->edit()->text(), QStringLiteral("100"));
        EXPECT_EQ(dlg->market->currentText(), QString::fromUtf16(u"上海A股"));
        dlg->OnMessage(WM_COMMAND, IDOK, 0);
    });
    {
        CRecordEntryDlg dialog;
        JournalRecord& r = dialog.record;
        r.date = 20260105;
        r.time = 93000;
        // Copies the four characters without a terminator, as the code field below is filled with
        // six.
        std::memcpy(r.business, "4011", 4);
        r.currency = '0';
        r.kind = '1';
        std::memcpy(r.code, "600000", 6);
        r.quantity = -100;
        r.amount = 1000125;
        r.price = 10001;
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(r.quantity, -100);
        // Confirming unchanged still rewrites the value from its text: 1000125 was shown as
        // "1000.12" and comes back as 1000120.
        EXPECT_EQ(r.amount, 1000120);
        // The same cut to two decimals: 10001 is shown as 10.00 and returns as 10000.
        EXPECT_EQ(r.price, 10000);
    }
    // A cash row opens with the security fields off.
    script.On(CRecordEntryDlg::IDD, [](plat::Dialog* d) {
        auto* dlg = static_cast<CRecordEntryDlg*>(d);
        EXPECT_FALSE(dlg->Edit(CRecordEntryDlg::IDC_CODE)->isEnabled());
        EXPECT_FALSE(dlg->Edit(CRecordEntryDlg::IDC_QUANTITY)->isEnabled());
        EXPECT_EQ(dlg->Edit(CRecordEntryDlg::IDC_AMOUNT)->edit()->text(), QStringLiteral("500.00"));
        dlg->OnMessage(WM_COMMAND, IDCANCEL, 0);
    });
    CRecordEntryDlg cash;
    cash.record.date = 20260105;
    std::memcpy(cash.record.business, "2001", 4);
    cash.record.kind = 'M';
    cash.record.currency = '0';
    cash.record.amount = 500000;
    EXPECT_EQ(cash.DoModal(), IDCANCEL);
    // Cancel must leave the record of the caller as it was.
    EXPECT_EQ(cash.record.amount, 500000);
    // Puts the real clock back, since the function set above would otherwise carry over into later
    // tests.
    CRecordEntryDlg::Clock() = [] { return QDateTime::currentDateTime(); };
}

namespace {

// Builds the JSON of one journal row for WriteFiles. Nothing is escaped, so the texts passed in
// must hold no quotes or backslashes. Amounts are in thousandths, and the time is a number without
// a leading zero.
std::string ManagerRow(uint32_t date, const char* business, char currency, char kind, const char* code, int32_t q,
                       int64_t amount, int time = 0)
{
    return "{\"date\":" + std::to_string(date) + ",\"time\":" + std::to_string(time) + ",\"business\":\"" + business +
           "\",\"currency\":\"" + currency + "\",\"kind\":\"" + kind + "\",\"code\":\"" + code +
           "\",\"quantity\":" + std::to_string(q) + ",\"amount\":" + std::to_string(amount) + "}";
}

} // namespace

// Switching between the two lists keeps the manager's size.
TEST_F(AccountDialogs, DataManagerKeepsItsSizeOverTabSwitches)
{
    ResetBusinessTables();
    Build(DayFile("vipdoc/sh/lday/sh999999.day", {{20260105, 300000, 301000, 299000, 300500}}),
          {{'M', '0', "", 0, 5000000}}, {{20260105, "2001", '0', 'M', "", 0, 5000000}});
    data->currentUser = 0;
    panetest::ModalScript script;
    script.On(CDataManagerDlg::IDD, [&](plat::Dialog* d) {
        auto* m = static_cast<CDataManagerDlg*>(d);
        // Lets pending layout and show events finish, so the size taken next is the settled one
        // that the later sizes are compared with.
        QApplication::processEvents();
        const QSize opened = m->size();
        // Each tab is visited twice, so a size that creeps a little with every switch would show
        // as well as a single jump.
        for (int tab : {0, 1, 0, 1}) {
            SCOPED_TRACE(tab);
            // A real click in the middle of the tab goes through the same path as the user, not
            // through setCurrentIndex.
            QTest::mouseClick(m->tabs, Qt::LeftButton, {}, m->tabs->tabRect(tab).center());
            QApplication::processEvents();
            EXPECT_EQ(m->tabs->currentIndex(), tab);
            EXPECT_EQ(m->holdingsList->isVisible(), tab == 0);
            EXPECT_EQ(m->size(), opened);
        }
        m->OnMessage(WM_COMMAND, IDCANCEL, 0);
    });
    RegisterDataManager();
    EXPECT_EQ(RunPluginDialog(32796, nullptr), IDCANCEL);
    EXPECT_TRUE(script.unexpected.empty());
}

// Every write of the manager, byte for byte against the Python writer.
TEST_F(AccountDialogs, DataManagerWritesTheCustomersFiles)
{
    // One long session in the manager. Each step starts from the files the step before has left,
    // so the steps cannot be reordered or dropped without changing the expected rows.
    ResetBusinessTables();
    // The day lies between the two journal rows of 5 and 7 January, so the row added below has to
    // land in the middle and not merely at the end.
    CRecordEntryDlg::Clock() = [] { return QDateTime(QDate(2026, 1, 6), QTime(9, 5, 7)); };
    Build(DayFile("vipdoc/sh/lday/sh999999.day", {{20260105, 300000, 301000, 299000, 300500}}),
          {{'M', '0', "", 0, 5000000}, {'1', '0', "600000", 100, 0}},
          {{20260105, "2001", '0', 'M', "", 0, 5000000}, {20260107, "4012", '0', '1', "600000", 100, -1000000}});
    data->currentUser = 0;
    // Takes the place of the fixture's hook, so yes/no questions are agreed to. The low four bits
    // of the type hold the button set; the mask removes icon and default-button flags before the
    // comparison.
    plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT type) {
        boxes.push_back(text);
        return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
    });
    const std::string row1 = ManagerRow(20260105, "2001", '0', 'M', "", 0, 5000000);
    const std::string row2 = ManagerRow(20260107, "4012", '0', '1', "600000", 100, -1000000);
    // What the entry dialog should produce from "300" and "12": 12 is 12000 thousandths, negative
    // for a buy, at the time given by the fixed clock.
    const std::string added = ManagerRow(20260106, "4012", '0', '1', "600000", 300, -12000, 90507);
    // Writes the given rows with the reference writer and returns the bytes of that file. Each
    // call uses a name of its own, so expected files do not overwrite one another.
    auto expect = [&](const std::string& name, const std::string& rows) {
        EXPECT_TRUE(WriteFiles(dir.path(), "{\"path\":\"expect/" + name + "\",\"journal\":[" + rows + "]}"));
        return dir.read("expect/" + name);
    };
    panetest::ModalScript script;
    script.On(CDataManagerDlg::IDD, [&](plat::Dialog* d) {
        auto* m = static_cast<CDataManagerDlg*>(d);
        EXPECT_EQ(m->journalList->topLevelItemCount(), 2);
        EXPECT_EQ(m->holdingsList->topLevelItemCount(), 2);
        // Added: sorted in by date.
        script.On(CRecordEntryDlg::IDD, [](plat::Dialog* e) {
            auto* r = static_cast<CRecordEntryDlg*>(e);
            r->business->SetCurSel(3);
            r->OnBusinessChange();
            r->Edit(CRecordEntryDlg::IDC_CODE)->edit()->setText(QStringLiteral("600000"));
            r->Edit(CRecordEntryDlg::IDC_QUANTITY)->edit()->setText(QStringLiteral("300"));
            r->Edit(CRecordEntryDlg::IDC_AMOUNT)->edit()->setText(QStringLiteral("12"));
            r->OnMessage(WM_COMMAND, IDOK, 0);
        });
        // The entry dialog runs modally inside this call, so its handler has to be registered
        // beforehand, and the file can be checked as soon as the call returns. No tab was chosen:
        // the manager opens on the journal.
        m->OnMessage(WM_COMMAND, CDataManagerDlg::IDC_ADD, 0);
        // The file changes at once, while the manager is still open, and does not wait for it to
        // close.
        EXPECT_EQ(dir.read("r_b_a/current.his"), expect("added.his", row1 + "," + added + "," + row2));
        EXPECT_EQ(m->modified, 1);
        moxtest::SaveGallery(m->grab().toImage(), "dialog_data_manager");
        // The default backup: both copies beside the files.
        script.On(CBackupDlg::IDD, [](plat::Dialog* b) { b->OnMessage(WM_COMMAND, IDOK, 0); });
        // Taken after the addition and before the deletion, so the backup holds three rows. The
        // restore further down depends on this order.
        m->OnMessage(WM_COMMAND, CDataManagerDlg::IDC_BACKUP, 0);
        EXPECT_EQ(dir.read("r_b_a/backup.his"), dir.read("r_b_a/current.his"));
        EXPECT_EQ(dir.read("r_b_a/backup.now"), dir.read("r_b_a/current.now"));
        // Deleted: the selected (first) row goes.
        m->OnMessage(WM_COMMAND, CDataManagerDlg::IDC_DELETE, 0);
        EXPECT_EQ(dir.read("r_b_a/current.his"), expect("deleted.his", added + "," + row2));
        // Restored from the backup; the copies follow the files.
        m->OnMessage(WM_COMMAND, CDataManagerDlg::IDC_USE_BACKUP, 0);
        EXPECT_EQ(dir.read("r_b_a/current.his"), expect("restored.his", row1 + "," + added + "," + row2));
        // The rows in memory must be reloaded together with the file; otherwise the next edit
        // would write the old ones back.
        EXPECT_EQ(m->journal.size(), 3u);
        // Backed up to a chosen name without a dot: "x.his" and "x.now".
        const std::string x = dir.winPath() + "x";
        // The path is captured by value, so the handler does not depend on the lifetime of the
        // local variable.
        script.On(CBackupDlg::IDD, [x](plat::Dialog* b) {
            auto* dlg = static_cast<CBackupDlg*>(b);
            dlg->chosenTarget->click();
            dlg->fileEdit->edit()->setText(QString::fromStdString(x));
            dlg->OnMessage(WM_COMMAND, IDOK, 0);
        });
        m->OnMessage(WM_COMMAND, CDataManagerDlg::IDC_BACKUP, 0);
        EXPECT_EQ(dir.read("x.his"), dir.read("r_b_a/current.his"));
        EXPECT_EQ(dir.read("x.now"), dir.read("r_b_a/current.now"));
        // Taken from a chosen file and its companion.
        EXPECT_TRUE(WriteFiles(dir.path(), "{\"path\":\"pick/y.his\",\"journal\":[" + row2 + "]},"
                                           "{\"path\":\"pick/y.now\",\"holdings\":[{\"kind\":\"M\",\"currency\":\"0\","
                                           "\"code\":\"\",\"quantity\":0,\"amount\":7}]}"));
        // Only the journal is named; the holdings file beside it has to be found through the
        // companion rule, ".his" to ".now".
        const std::string y = dir.winPath() + "pick\\y.his";
        {
            // Lives just for this block, so the chooser is there when the button asks for a file
            // and is gone for the steps after it.
            ChosenJournal chosen(y);
            m->OnMessage(WM_COMMAND, CDataManagerDlg::IDC_USE_FILE, 0);
        }
        EXPECT_EQ(dir.read("r_b_a/current.his"), dir.read("pick/y.his"));
        EXPECT_EQ(dir.read("r_b_a/current.now"), dir.read("pick/y.now"));
        // Three journal rows become one and two holdings become one: the chosen files replace the
        // lists, they are not added to them.
        EXPECT_EQ(m->journal.size(), 1u);
        EXPECT_EQ(m->holdings.size(), 1u);
        m->OnMessage(WM_COMMAND, IDCANCEL, 0);
    });
    RegisterDataManager();
    EXPECT_EQ(RunPluginDialog(32796, nullptr), IDCANCEL);
    EXPECT_TRUE(script.unexpected.empty());
    // A name without an ending has no companion, and the dot in the folder does not count as one.
    EXPECT_EQ(CompanionPath("C:\\a.b\\x"), "");
    EXPECT_EQ(CompanionPath("C:\\a.b\\x.his"), "C:\\a.b\\x.now");
    // Without a customer: empty lists, and a backup asks for a login.
    data->currentUser = -1;
    // The steps above may have left texts behind; the count below is meant for the session without
    // a customer only.
    boxes.clear();
    script.On(CDataManagerDlg::IDD, [](plat::Dialog* d) {
        auto* m = static_cast<CDataManagerDlg*>(d);
        EXPECT_EQ(m->journalList->topLevelItemCount(), 0);
        m->OnMessage(WM_COMMAND, CDataManagerDlg::IDC_BACKUP, 0);
        m->OnMessage(WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(RunPluginDialog(32796, nullptr), IDCANCEL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QString::fromUtf16(u"請先登陸!!!"));
    CRecordEntryDlg::Clock() = [] { return QDateTime::currentDateTime(); };
}

// Adds a holding through the manager and checks the file bytes, then edits a holding into a cash
// row, and last tries a quantity that is too large.
TEST_F(AccountDialogs, HoldingRecordRowsAndTheManagersHoldingsFile)
{
    ResetBusinessTables();
    Build(DayFile("vipdoc/sh/lday/sh999999.day", {{20260105, 300000, 301000, 299000, 300500}}),
          {{'M', '0', "", 0, 5000000}}, {{20260105, "2001", '0', 'M', "", 0, 5000000}});
    data->currentUser = 0;
    panetest::ModalScript script;
    // A code of Shanghai's form typed under 深圳A股 moves to 上海A股; a
    // seventh character is cut; a letter in the price goes.
    script.On(CHoldingRecordDlg::IDD, [](plat::Dialog* d) {
        auto* h = static_cast<CHoldingRecordDlg*>(d);
        EXPECT_EQ(h->kind->currentText(), QString::fromUtf16(u"深圳A股"));
        EXPECT_FALSE(h->Edit(CHoldingRecordDlg::IDC_AMOUNT)->isEnabled());
        h->Edit(CHoldingRecordDlg::IDC_CODE)->edit()->setText(QStringLiteral("6000001"));
        EXPECT_EQ(h->Edit(CHoldingRecordDlg::IDC_CODE)->edit()->text(), QStringLiteral("600000"));
        EXPECT_EQ(h->kind->currentText(), QString::fromUtf16(u"上海A股"));
        EXPECT_EQ(h->currency->GetCurSel(), 0);
        h->Edit(CHoldingRecordDlg::IDC_QUANTITY)->edit()->setText(QStringLiteral("1500"));
        h->Edit(CHoldingRecordDlg::IDC_COST)->edit()->setText(QStringLiteral("1x2.5"));
        EXPECT_EQ(h->Edit(CHoldingRecordDlg::IDC_COST)->edit()->text(), QStringLiteral("12.5"));
        h->Edit(CHoldingRecordDlg::IDC_HOLDER)->edit()->setText(QStringLiteral("A123"));
        moxtest::SaveGallery(h->grab().toImage(), "dialog_holding_record");
        h->OnMessage(WM_COMMAND, IDOK, 0);
    });
    script.On(CDataManagerDlg::IDD, [&](plat::Dialog* d) {
        auto* m = static_cast<CDataManagerDlg*>(d);
        // The add button works on the list of the current tab. Without this switch it would open
        // the journal entry dialog instead.
        m->tabs->setCurrentIndex(0);
        m->OnMessage(WM_COMMAND, CDataManagerDlg::IDC_ADD, 0);
        EXPECT_EQ(m->holdings.size(), 2u);
        m->OnMessage(WM_COMMAND, IDCANCEL, 0);
    });
    RegisterDataManager();
    EXPECT_EQ(RunPluginDialog(32796, nullptr), IDCANCEL);
    // The reference file holds the old cash row followed by the new one. The cost is in
    // thousandths, so the typed 12.5 becomes 12500.
    ASSERT_TRUE(WriteFiles(dir.path(),
                           "{\"path\":\"expect/h.now\",\"holdings\":[{\"kind\":\"M\",\"currency\":\"0\",\"code\":\"\","
                           "\"quantity\":0,\"amount\":5000000},{\"kind\":\"1\",\"currency\":\"0\",\"code\":\"600000\","
                           "\"quantity\":1500,\"amount\":0,\"cost\":12500}]}"));
    std::string expected = dir.read("expect/h.now");
    // Two records of 44 bytes each. The check also guards the direct write into the buffer on the
    // next line.
    ASSERT_EQ(expected.size(), 88u);
    // 44 skips the cash record and 9 is the place of the account within the second one. Only four
    // bytes are written, so the rest of the field keeps what the writer put there.
    std::memcpy(expected.data() + 44 + 9, "A123", 4); // the shareholder account the writer leaves empty
    EXPECT_EQ(dir.read("r_b_a/current.now"), expected);

    // 资金: only the amount; the quantity stays as it was.
    script.On(CHoldingRecordDlg::IDD, [](plat::Dialog* d) {
        auto* h = static_cast<CHoldingRecordDlg*>(d);
        EXPECT_EQ(h->Edit(CHoldingRecordDlg::IDC_CODE)->edit()->text(), QStringLiteral("600000"));
        EXPECT_EQ(h->Edit(CHoldingRecordDlg::IDC_QUANTITY)->edit()->text(), QStringLiteral("1500"));
        // The cash entry is the last in the list. As with the business list, the choice alone
        // changes nothing until OnKindChange runs.
        h->kind->SetCurSel(h->kind->GetCount() - 1);
        h->OnKindChange();
        EXPECT_EQ(h->Edit(CHoldingRecordDlg::IDC_CODE)->edit()->text(), QString());
        EXPECT_FALSE(h->Edit(CHoldingRecordDlg::IDC_QUANTITY)->isEnabled());
        EXPECT_TRUE(h->Edit(CHoldingRecordDlg::IDC_AMOUNT)->isEnabled());
        h->Edit(CHoldingRecordDlg::IDC_AMOUNT)->edit()->setText(QStringLiteral("77.5"));
        h->OnMessage(WM_COMMAND, IDOK, 0);
    });
    // addMode is left alone here, so the dialog opens on the values of the record, as an edit.
    CHoldingRecordDlg edit;
    edit.record.kind = '1';
    edit.record.currency = '0';
    std::memcpy(edit.record.code, "600000", 6);
    edit.record.quantity = 1500;
    edit.record.costPrice = 12500;
    EXPECT_EQ(edit.DoModal(), IDOK);
    EXPECT_EQ(edit.record.kind, 'M');
    // "77.5" is stored as 77500 thousandths. The quantity field was disabled, so its old 1500 is
    // not touched.
    EXPECT_EQ(edit.record.amount, 77500);
    EXPECT_EQ(edit.record.quantity, 1500);
    // A quantity beyond 32 bits is refused.
    script.On(CHoldingRecordDlg::IDD, [](plat::Dialog* d) {
        auto* h = static_cast<CHoldingRecordDlg*>(d);
        // This is 2 to the 32nd power, which would become 0 if it were simply cut to 32 bits.
        h->Edit(CHoldingRecordDlg::IDC_QUANTITY)->edit()->setText(QStringLiteral("4294967296"));
        h->OnMessage(WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(h->isVisible());
        // The refusal keeps the dialog open, so the script has to cancel it for DoModal to return.
        h->OnMessage(WM_COMMAND, IDCANCEL, 0);
    });
    CHoldingRecordDlg big;
    big.addMode = 1;
    EXPECT_EQ(big.DoModal(), IDCANCEL);
    // The single box is the refused quantity, so the additions and edits before it went through
    // without a message.
    EXPECT_EQ(boxes.size(), 1u);
}

namespace {

// The id of the control that has the keyboard focus: the edit inside a
// field answers with its field's id; 0 when nothing in the dialog has it.
int FocusedId(const plat::Dialog& dialog)
{
    // Climbs from the focused widget to its parents and stops at the dialog or at the top. This is
    // needed because the focus sits in the inner edit, while the id belongs to the field around
    // it.
    for (QWidget* w = QApplication::focusWidget(); w && w != &dialog; w = w->parentWidget()) {
        bool number = false;
        // Ids are kept as numeric object names; toInt reports false for other names, and the climb
        // goes on.
        const int id = w->objectName().toInt(&number);
        if (number)
            return id;
    }
    return 0;
}

// One key and the id that must have the focus once it has been handled.
struct KeyStep {
    Qt::Key key;
    int focusAfter;
};

// Presses each key where the focus is, as the keyboard would, and checks
// where the focus went.
void PressKeys(plat::Dialog& dialog, const std::vector<KeyStep>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "key " << i);
        // Asked for again before each key, since the previous key has usually moved the focus.
        QWidget* at = QApplication::focusWidget();
        // A failed assert leaves only this helper; the calling script carries on with its next
        // step.
        ASSERT_NE(at, nullptr);
        QTest::keyClick(at, steps[i].key);
        EXPECT_EQ(FocusedId(dialog), steps[i].focusAfter);
    }
}

} // namespace

// Enter and Down step to the next field in the tab order with its text
// selected, Up back, round from the last to the first; disabled fields are
// passed over; a closed list keeps its choice while the keys step past it,
// an open one takes Enter as the choice; Enter on 确认 confirms, on 取消
// cancels.
TEST_F(AccountDialogs, HoldingRecordKeysStepThroughTheFields)
{
    ResetBusinessTables();
    Build(DayFile("vipdoc/sh/lday/sh999999.day", {{20260105, 300000, 301000, 299000, 300500}}), {}, {});
    using D = CHoldingRecordDlg;
    panetest::ModalScript script;
    script.On(D::IDD, [](plat::Dialog* d) {
        auto* h = static_cast<D*>(d);
        // Qt gives the keyboard focus only within the active window, so without this wait the
        // focus checks could fail by timing alone.
        ASSERT_TRUE(QTest::qWaitForWindowActive(h));
        h->kind->setFocus();
        ASSERT_EQ(FocusedId(*h), D::IDC_KIND);
        // A closed list: the arrows leave its choice and move on.
        PressKeys(*h, {{Qt::Key_Down, D::IDC_CURRENCY}, {Qt::Key_Up, D::IDC_KIND}, {Qt::Key_Enter, D::IDC_CURRENCY}});
        EXPECT_EQ(h->kind->GetCurSel(), 0);
        EXPECT_EQ(h->currency->GetCurSel(), 0);
        PressKeys(*h, {{Qt::Key_Return, D::IDC_CODE}});
        // Typed key by key into whatever has the focus. Seven characters arrive, and the field
        // must keep six and switch the market as it does for pasted text.
        QTest::keyClicks(QApplication::focusWidget(), "6000001");
        QLineEdit* code = h->Edit(D::IDC_CODE)->edit();
        EXPECT_EQ(code->text(), QStringLiteral("600000"));
        EXPECT_EQ(h->kind->currentText(), QString::fromUtf16(u"上海A股"));
        PressKeys(*h, {{Qt::Key_Return, D::IDC_NAME}, {Qt::Key_Down, D::IDC_HOLDER}});
        QTest::keyClicks(QApplication::focusWidget(), "A123");
        PressKeys(*h, {{Qt::Key_Return, D::IDC_QUANTITY}});
        QTest::keyClicks(QApplication::focusWidget(), "1500");
        // The amount is off for a security: the quantity leads to the cost.
        PressKeys(*h, {{Qt::Key_Return, D::IDC_COST}});
        QTest::keyClicks(QApplication::focusWidget(), "12.5");
        // Back up to the code: each field reached has its text selected.
        PressKeys(*h, {{Qt::Key_Up, D::IDC_QUANTITY}});
        EXPECT_EQ(h->Edit(D::IDC_QUANTITY)->edit()->selectedText(), QStringLiteral("1500"));
        PressKeys(*h, {{Qt::Key_Up, D::IDC_HOLDER}, {Qt::Key_Up, D::IDC_NAME}, {Qt::Key_Up, D::IDC_CODE}});
        EXPECT_EQ(code->selectedText(), QStringLiteral("600000"));
        // Past the last field to the buttons, round to the first and back.
        PressKeys(*h, {{Qt::Key_Down, D::IDC_NAME},
                       {Qt::Key_Down, D::IDC_HOLDER},
                       {Qt::Key_Down, D::IDC_QUANTITY},
                       {Qt::Key_Down, D::IDC_COST},
                       {Qt::Key_Return, IDOK},
                       {Qt::Key_Down, IDCANCEL},
                       {Qt::Key_Down, D::IDC_KIND},
                       {Qt::Key_Up, IDCANCEL},
                       {Qt::Key_Up, IDOK}});
        EXPECT_EQ(h->Edit(D::IDC_COST)->edit()->text(), QStringLiteral("12.5"));
        moxtest::SaveGallery(h->grab().toImage(), "dialog_holding_record_keys");
        EXPECT_TRUE(h->isVisible());
        // Pressed outside PressKeys, because the dialog closes and there is no next focus to
        // compare.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // on 确认
    });
    D typed;
    typed.addMode = 1;
    EXPECT_EQ(typed.DoModal(), IDOK);
    EXPECT_EQ(typed.record.kind, '1');
    EXPECT_EQ(std::string(typed.record.code, 6), "600000");
    // strnlen stops at the size of the field, so an account that fills it completely would not be
    // read past its end.
    EXPECT_EQ(std::string(typed.record.holder, strnlen(typed.record.holder, sizeof typed.record.holder)), "A123");
    EXPECT_EQ(typed.record.quantity, 1500);
    EXPECT_EQ(typed.record.costPrice, 12500);

    // 资金 chosen in the open list with the keys: Enter takes it there and
    // the focus stays on the list; the stepping then passes over the code,
    // quantity and cost. Enter on 取消 leaves the record alone.
    script.On(D::IDD, [](plat::Dialog* d) {
        auto* h = static_cast<D*>(d);
        ASSERT_TRUE(QTest::qWaitForWindowActive(h));
        h->kind->setFocus();
        // Opens the list, which changes what the keys mean: they now go to the view of the list
        // and not to the stepping between fields.
        h->kind->showPopup();
        QAbstractItemView* list = h->kind->view();
        ASSERT_TRUE(list->isVisible());
        // End goes to the last entry, the cash one, and Return takes it. That Return must not also
        // move the focus on, as the check of the focused id shows.
        QTest::keyClick(list, Qt::Key_End);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(h->kind->currentText(), QString::fromUtf16(u"資金")); // shown in the display characters
        EXPECT_FALSE(h->Edit(D::IDC_CODE)->isEnabled());
        EXPECT_EQ(FocusedId(*h), D::IDC_KIND);
        PressKeys(*h, {{Qt::Key_Return, D::IDC_CURRENCY},
                       {Qt::Key_Return, D::IDC_NAME},
                       {Qt::Key_Return, D::IDC_HOLDER},
                       {Qt::Key_Return, D::IDC_AMOUNT}});
        QTest::keyClicks(QApplication::focusWidget(), "77.5");
        // The cost is disabled for cash, so the amount leads straight to the confirm button.
        PressKeys(*h, {{Qt::Key_Return, IDOK}, {Qt::Key_Down, IDCANCEL}});
        EXPECT_TRUE(h->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // on 取消
    });
    D money;
    money.addMode = 1;
    EXPECT_EQ(money.DoModal(), IDCANCEL);
    // The list choice and the typed amount lived only in the controls; cancelling must not copy
    // them into the record.
    EXPECT_EQ(money.record.kind, 0);
    EXPECT_EQ(money.record.amount, 0);
    EXPECT_TRUE(script.unexpected.empty());
}

// A write cut short by the file size limit leaves the old file byte for
// byte: the rows go beside it and replace it only when all are written.
TEST_F(AccountDialogs, AWriteCutShortKeepsTheOldFile)
{
    const std::string path = dir.winPath() + "current.his";
    std::vector<JournalRecord> old(3);
    for (size_t i = 0; i < old.size(); ++i) {
        // Every byte is set, padding included, so the file content compared later is fully
        // determined.
        std::memset(&old[i], 0, sizeof old[i]);
        old[i].date = 20260105 + uint32_t(i);
    }
    ASSERT_TRUE(WriteRecordFile(path, old));
    const std::string before = dir.read("current.his");
    // Three records of 200 bytes. Fifty of them make 10000 bytes, well over the 4096 allowed
    // below, so the write is bound to break off in the middle.
    ASSERT_EQ(before.size(), 600u);
    std::vector<JournalRecord> many(50);
    // A pattern that differs from the old rows, so even a partly replaced file would show in the
    // comparison.
    std::memset(many.data(), 0x5A, many.size() * sizeof(JournalRecord));
    // The limit is set in a child process, because a lowered hard limit cannot normally be raised
    // again and would hamper every later write of the test program.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the size limit raises SIGXFSZ, which ends the process by default. Ignored,
        // the write call fails with an error instead, and that is the path to be tested.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit skips destructors and exit handlers, which would otherwise run a second time in
        // the child on state copied from the parent. 3 reports the expected failure, 0 a write
        // that claims success.
        _exit(WriteRecordFile(path, many) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Makes sure the child ended by itself; an exit code means nothing if a signal killed it.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the write reported success";
    EXPECT_EQ(dir.read("current.his"), before);
    // No half-written file is left beside it.
    int others = 0;
    // rfind from position 0 is a test for the beginning of the name. The trailing dot keeps
    // current.his itself out of the count, so only files named after it with a further ending are
    // counted.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        others += e.path().filename().string().rfind("current.his.", 0) == 0;
    EXPECT_EQ(others, 0);
}
