/*
 * Checks the token notice, the choice list in its bank and summary modes, and the list's help
 * window by driving the dialogs from inside their modal loops or calling their handlers directly.
 * RunModal queues an action, enters the loop and returns the dialog's result, while flags captured
 * by reference carry out what was seen when it was open. Message boxes are answered by a recorder
 * that a test installs and takes out again. Session, dictionary and link state are globals, so
 * tests set what they need and mostly put it back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/AnsweringTradeBox.h"

#include "platform/wnd/Wnd.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtSession.h"
#include "trading/shell/login/AuthTokenNoticeDlg.h"
#include "trading/shell/controls/ChoiceListDlg.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/SummaryHelpDlg.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace {

// Shared by the tests that install the recorder; each clears it first, so the counts cover one
// test only.
std::vector<std::string> g_boxesNoticeChoiceTest;
// Keeps the text and returns 1 at once, so a message box never waits for a user in the middle of a
// step.
int RecordBoxNoticeChoiceTest(const char* text, const char*, int, int)
{
    g_boxesNoticeChoiceTest.push_back(text);
    return 1;
}

// Acts from inside the modal loop; a dialog still open afterwards ends
// with -5 instead of waiting.
int RunModal(plat::Dialog& dlg, std::function<void()> act)
{
    // Queued before DoModal because that call blocks; the timer fires once the modal loop runs.
    // None of the tests expects -5, so a dialog that failed to close shows up as a wrong result
    // instead of a hang.
    QTimer::singleShot(0, &dlg, [&dlg, act] {
        act();
        if (dlg.isVisible())
            dlg.EndDialog(-5);
    });
    return dlg.DoModal();
}

// The list takes ticks only while the client has a connection object.
class ChoiceList : public ::testing::Test {
protected:
    void SetUp() override { SetCurrentWtConnection(&connection); }
    // Taken back before the member connection is destroyed, so the global does not outlive its
    // object.
    void TearDown() override { SetCurrentWtConnection(nullptr); }
    CWtConnection connection;
};

// sendEvent delivers at once and straight to the widget, so focus plays no part and the effect can
// be checked on the next line.
void PressEnter(QWidget* w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Stands in for the login window and notes the number of each message it gets, in order of
// arrival.
struct Recorder : plat::Wnd {
    std::vector<UINT> messages;
    LRESULT OnMessage(UINT message, WPARAM, LPARAM) override
    {
        messages.push_back(message);
        return 0;
    }
};

// Does nothing unless the build folder is named in the environment; the pictures are for looking
// at, not part of a check.
void SavePng(QWidget& w, const char* name)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("QOR_BUILD_DIR"));
    if (!dir.isEmpty())
        w.grab().save(dir + "/" + QString::fromLatin1(name));
}

// Enter must not close notice 4, because the user has to choose. Quit ends it with IDCANCEL and
// sends the login window exactly one message, 0x5557.
TEST(AuthTokenNotice, NoticeFourWantsAChoiceAndQuitCancelsTheLogin)
{
    Recorder login;
    // Refers to a local window, so it has to be cleared before the test ends.
    g_linkState.loginDialog = login;
    bool openAfterEnter = false;
    bool quitShown = false;
    CAuthTokenNoticeDlg dlg;
    dlg.notice = 4;
    const int r = RunModal(dlg, [&] {
        PressEnter(&dlg);
        openAfterEnter = dlg.isVisible();
        quitShown = dlg.item(CAuthTokenNoticeDlg::IDC_QUIT)->isVisible();
        SavePng(dlg, "token_notice_4.png");
        qobject_cast<QPushButton*>(dlg.item(CAuthTokenNoticeDlg::IDC_QUIT))->click();
    });
    // Delivers what is still queued for the login window before its messages are counted.
    plat::PumpMessages();
    EXPECT_TRUE(openAfterEnter);
    EXPECT_TRUE(quitShown);
    EXPECT_EQ(r, IDCANCEL);
    ASSERT_EQ(login.messages.size(), 1u);
    EXPECT_EQ(login.messages[0], 0x5557u);
    g_linkState.loginDialog = nullptr;
}

TEST(AuthTokenNotice, OtherNoticesCloseOnEnterWithOneButton)
{
    for (int notice : {0, 2, 9, 11}) {
        CAuthTokenNoticeDlg dlg;
        dlg.notice = notice;
        bool quitHidden = false;
        QString okText;
        const int r = RunModal(dlg, [&] {
            // Read while the dialog is open: once it has closed, nothing in it is visible and the
            // check would prove nothing.
            quitHidden = !dlg.item(CAuthTokenNoticeDlg::IDC_QUIT)->isVisible();
            okText = qobject_cast<QPushButton*>(dlg.item(IDOK))->text();
            PressEnter(&dlg);
        });
        // IDOK rather than -5 shows that Enter itself closed the notice.
        EXPECT_EQ(r, IDOK) << notice;
        EXPECT_TRUE(quitHidden) << notice;
        EXPECT_EQ(okText, wtshell::DisplayText(" 确 定 "));
    }
}

// Checks the number of lines for each notice, and the place and text of the first. Numbers outside
// the known range, here 12 and -1, give no lines at all.
TEST(AuthTokenNotice, TextsOfEachNotice)
{
    struct Case {
        int notice;
        size_t lines;
        int x, y;
        const char* first;
    } cases[] = {
        {0, 2, 35, 15, "已经开通认证口令,"},
        {1, 1, 35, 45, "未设置认证口令!"},
        {3, 4, 20, 10, "该帐户还未申请当前级别的安全服务!"},
        {8, 3, 20, 10, "进入交易系统后,\n"},
        {10, 4, 20, 10, "数字证书已经被申请,还没有通过审核!"},
        {12, 0, 0, 0, nullptr},
        {-1, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        const auto lines = CAuthTokenNoticeDlg::LinesOf(c.notice, "95500");
        // An ASSERT, so that lines[0] below is not read from a list of the wrong size.
        ASSERT_EQ(lines.size(), c.lines) << c.notice;
        if (!c.lines)
            continue;
        EXPECT_EQ(lines[0].x, c.x);
        EXPECT_EQ(lines[0].y, c.y);
        EXPECT_EQ(lines[0].text, c.first);
    }
    // The second argument is the phone number, put at the end of this line.
    EXPECT_EQ(CAuthTokenNoticeDlg::LinesOf(2, "95500")[1].text, "请联系营业部或拨打95500");
    // Without a phone number the line must still end in its line break.
    EXPECT_EQ(CAuthTokenNoticeDlg::LinesOf(8, "")[1].text.back(), '\n');
    // The texts are painted in red.
    CAuthTokenNoticeDlg dlg;
    dlg.notice = 0;
    dlg.OnInitDialog();
    dlg.resize(dlg.size());
    const QImage image = dlg.grab().toImage();
    // Counts clearly red pixels in an area that covers the first text, which starts at 35, 15. The
    // limits leave room for smoothed glyph edges, and the test asks for more than 20 hits, not an
    // exact picture.
    int red = 0;
    for (int y = 10; y < 70; ++y)
        for (int x = 30; x < 250; ++x) {
            const QColor px = image.pixelColor(x, y);
            red += px.red() > 200 && px.green() < 80 && px.blue() < 80;
        }
    EXPECT_GT(red, 20);
    SavePng(dlg, "token_notice_0.png");
}

// Fills n rows, with codes from B01 up and names numbered alike, so row i carries number i + 1. n
// must not exceed the size of the banks array.
BankTable Banks(int n)
{
    BankTable t;
    for (int i = 0; i < n; ++i) {
        std::snprintf(t.banks[i].code, sizeof t.banks[i].code, "B%02d", i + 1);
        std::snprintf(t.banks[i].name, sizeof t.banks[i].name, "银行%d", i + 1);
    }
    t.count = n;
    t.received = true;
    return t;
}

TEST_F(ChoiceList, BankModeNeedsOneBank)
{
    qortest::AnswerTradeBoxes(&RecordBoxNoticeChoiceTest);
    g_boxesNoticeChoiceTest.clear();
    // Emptied so that the B02 expected below can only come from this run.
    g_wtSession.bankCode.clear();
    const BankTable banks = Banks(3);
    CChoiceListDlg dlg;
    dlg.bankMode = true;
    // The dialog is given a pointer, so the table is declared before it and outlives it.
    dlg.banks = &banks;
    bool stayed = false;
    int rows = 0;
    const int r = RunModal(dlg, [&] {
        rows = dlg.List()->GetItemCount();
        // Nothing is ticked yet: this OK must show the message and leave the dialog open.
        dlg.OnOK();
        stayed = dlg.isVisible();
        SavePng(dlg, "bank_choice.png");
        // Ticks the second row; rows count from 0, so chosenBank is 1 while the code is B02.
        dlg.List()->SetCellCheck(1, 0, 1);
        dlg.OnOK();
    });
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(g_boxesNoticeChoiceTest.size(), 1u);
    EXPECT_EQ(g_boxesNoticeChoiceTest[0], "请选择开户银行，否则无法使用银证通功能!");
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(dlg.chosenBank, 1);
    EXPECT_EQ(g_wtSession.bankCode, "B02");
    EXPECT_FALSE(dlg.item(CChoiceListDlg::IDC_ONLY_SUMMARY)->isVisible());
    qortest::AnswerTradeBoxes(nullptr);
}

// With no rows there is nothing to tick, so OK only brings up the message. The IDCANCEL result
// shows that the dialog was still open for the cancel that follows.
TEST_F(ChoiceList, BankModeWithoutBanksCanOnlyBeCancelled)
{
    qortest::AnswerTradeBoxes(&RecordBoxNoticeChoiceTest);
    g_boxesNoticeChoiceTest.clear();
    const BankTable none = Banks(0);
    CChoiceListDlg dlg;
    dlg.bankMode = true;
    dlg.banks = &none;
    const int r = RunModal(dlg, [&] {
        dlg.OnOK();
        dlg.OnCancel();
    });
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(g_boxesNoticeChoiceTest.size(), 1u);
    EXPECT_EQ(dlg.chosenBank, -1);
    qortest::AnswerTradeBoxes(nullptr);
}

// Four conditions, of which the last, field 700, is marked hidden in the dictionary by the test
// that needs it. The block starts zeroed, so nothing is chosen.
SummaryConditionBlock Conditions()
{
    SummaryConditionBlock b {};
    const int ids[] = {140, 141, 98, 700};
    const char* names[] = {"证券代码", "证券名称", "买卖方向", "隐藏"};
    b.count = 4;
    for (int i = 0; i < 4; ++i) {
        b.fieldIds[i] = ids[i];
        std::strcpy(b.names[i], names[i]);
    }
    return b;
}

TEST_F(ChoiceList, SummaryConditionsKeepCodeAndNameTogether)
{
    g_wtDict = CWtDict {};
    g_wtDict.AddField(140, 1, "code");
    g_wtDict.AddField(141, 1, "name");
    // Unlike code and name, this field gets extra arguments, the last of them 1; the list leaves
    // it out, so four conditions give three rows.
    g_wtDict.AddField(700, 1, "hidden", 0, 1);
    g_wtDict.AddStruct(1001, {140, 141, 700});
    // Ticking code or name brings in the other, with the ticked one first: row 1 alone gives 1, 0.
    // Both ticked give no duplicates, and pairFlag is 1 in each of these cases. Row 2 stands alone
    // with pairFlag 0. With nothing ticked the only-summary box has no effect and the flag stays
    // 0.
    struct Case {
        std::vector<int> rows; // ticked rows
        bool onlyBox;
        std::vector<int> chosen;
        int pair, only;
    } cases[] = {
        {{0}, true, {0, 1}, 1, 1},
        {{1}, false, {1, 0}, 1, 0},
        {{0, 1}, false, {0, 1}, 1, 0},
        {{2}, true, {2}, 0, 1},
        {{}, true, {}, 0, 0},
    };
    for (const Case& c : cases) {
        CChoiceListDlg dlg;
        // Function number and block have to be set before OnInitDialog, which fills the list.
        dlg.functionNumber = 1000;
        dlg.block = Conditions();
        dlg.OnInitDialog();
        // The hidden field is not offered.
        ASSERT_EQ(dlg.List()->GetItemCount(), 3);
        for (int r : c.rows)
            dlg.List()->SetCellCheck(r, 0, 1);
        // Zeroed just before OK, so a 1 found afterwards was written by this press.
        dlg.block.onlySummaryRows = 0;
        if (c.onlyBox)
            qobject_cast<QAbstractButton*>(dlg.item(CChoiceListDlg::IDC_ONLY_SUMMARY))->setChecked(true);
        dlg.OnOK();
        // Stops here on a wrong count, so the loop does not compare entries that were never
        // chosen.
        ASSERT_EQ(dlg.block.chosenCount, int(c.chosen.size()));
        for (size_t i = 0; i < c.chosen.size(); ++i)
            EXPECT_EQ(dlg.block.chosen[i], c.chosen[i]);
        EXPECT_EQ(dlg.block.pairFlag, c.pair);
        EXPECT_EQ(dlg.block.onlySummaryRows, c.only);
    }
    // Chosen conditions come up ticked.
    CChoiceListDlg again;
    again.functionNumber = 1000;
    again.block = Conditions();
    // chosen holds positions in the block, not field ids: 2 means field 98, shown in row 2.
    again.block.chosen[0] = 2;
    again.block.chosenCount = 1;
    again.OnInitDialog();
    EXPECT_EQ(again.List()->GetCellCheck(2, 0), 1);
    EXPECT_EQ(again.List()->GetCellCheck(0, 0), 0);
    g_wtDict = CWtDict {};
}

// The same button shows and hides the help window in turn. Cancelling the dialog must also drop
// the window, so Help() is null afterwards.
TEST_F(ChoiceList, HelpButtonShowsHidesAndShowsAgain)
{
    CChoiceListDlg dlg;
    dlg.block = Conditions();
    dlg.OnInitDialog();
    dlg.show();
    std::vector<bool> shown;
    for (int i = 0; i < 3; ++i) {
        qobject_cast<QPushButton*>(dlg.item(CChoiceListDlg::IDC_HELP))->click();
        // Help() can be null, so it is tested before its visibility is asked.
        shown.push_back(dlg.Help() && dlg.Help()->isVisible());
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));
    dlg.OnCancel();
    EXPECT_EQ(dlg.Help(), nullptr);
}

// DoModal is called without RunModal, so nothing would close the dialog if it opened; it has to
// return IDOK by itself.
TEST_F(ChoiceList, EndsAtOnceWhileTheSummaryIsShown)
{
    g_querySummaryDisplay = 1;
    CChoiceListDlg dlg;
    dlg.block = Conditions();
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Reset, as the flag would make later choice lists end at once too.
    g_querySummaryDisplay = 0;
}

} // namespace
