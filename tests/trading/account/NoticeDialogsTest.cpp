// The verify-user dialog against the trade password the login kept: wrong
// answers counted, the session ended after the third, the minute's time-out
// and the on-screen keyboard; the branch notice and update forms and the
// updater's one argument.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/AnsweringTradeBox.h"
#include "tests/trading/shell/DesktopOpenersFake.h"
#include "platform/wnd/Wnd.h"
#include "tests/support/TempFolder.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/login/LoginSupport.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"
#include "trading/account/BranchNoticeDlg.h"
#include "trading/account/FrameDialogs.h"
#include "trading/account/TradeConfig.h"
#include "trading/account/VerifyUserDlg.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/SoftKeyboardDlg.h"
#include "trading/shell/frame/MainFrame.h"
#include "trading/shell/trees/AboutDlg.h"

namespace {

// Takes the main frame's place as a real window that notes the id of each message it gets and
// answers 0. The dialogs under test report to the frame by message, so the tests read this list to
// learn whether a dialog asked for the session to end, without running a client.
struct FrameStandIn : plat::Wnd {
    std::vector<UINT> messages;
    LRESULT OnMessage(UINT m, WPARAM, LPARAM) override
    {
        messages.push_back(m);
        return 0;
    }
};

// Texts of the boxes shown, while g_noticeAnswer decides what the next one returns. Both are reset
// in SetUp, since a test may leave the answer at IDCANCEL.
std::vector<std::string> g_noticeBoxes;
int g_noticeAnswer = IDOK;
int NoticeBox(const char* text, const char*, int, int)
{
    g_noticeBoxes.push_back(text);
    return g_noticeAnswer;
}

// Shows the widget and turns the event loop once so that it is laid out and painted before the
// grab. The folder is created first because saving a pixmap does not create it.
void SaveNotice(QWidget& w, const char* name)
{
    const std::filesystem::path dir = qortest::BuildDir() / "gallery";
    std::filesystem::create_directories(dir);
    w.show();
    QCoreApplication::processEvents();
    w.grab().save(QString::fromStdString((dir / name).string()));
}

class Notices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key has to exist before the password is encrypted with it. The six digits 135790 are
        // the right answer in all the tests below.
        g_localCrypto.CreateLocalKey();
        g_localCrypto.EncryptRecord(g_wtSession.tradePassword, "135790", 6);
        g_linkState.mainFrame = frame;
        g_noticeBoxes.clear();
        g_noticeAnswer = IDOK;
        qortest::AnswerTradeBoxes(&NoticeBox);
    }
    // The frame dies with the fixture, so the global handle to it is cleared. The program opener
    // is dropped too, as its handler refers to a test's local variables.
    void TearDown() override
    {
        g_linkState.mainFrame = nullptr;
        qortest::AnswerTradeBoxes(nullptr);
        shelltest::Openers().programs = nullptr;
    }
    // Replaces whatever is in the edit, so a second try does not append to the first.
    static void Type(CVerifyUserDlg& d, const char* text)
    {
        d.Password()->ClearText();
        for (const char* p = text; *p; ++p)
            d.Password()->PutChar(*p);
    }
    // Gives posted messages a chance to arrive. Call it before EndSessions(), or a request still
    // in the queue would be missed.
    static int Spins(int n = 5)
    {
        for (int i = 0; i < n; ++i)
            QCoreApplication::processEvents();
        return 0;
    }
    // Counts the 0x5548 messages, the dialog's request to end the session. The count covers the
    // whole test and is not reset between dialogs.
    int EndSessions() const
    {
        int n = 0;
        for (UINT m : frame.messages)
            n += m == 0x5548;
        return n;
    }
    FrameStandIn frame;
};

TEST_F(Notices, TwoWrongPasswordsThenTheRightOne)
{
    // The second run shows that each dialog counts from zero: two more wrong tries give 2 again,
    // not 4, and the session survives.
    for (int run = 0; run < 2; ++run) {
        CVerifyUserDlg d;
        d.OnInitDialog();
        // Open() returns the dialog now showing, and null again once it has closed.
        EXPECT_EQ(CVerifyUserDlg::Open(), &d);
        EXPECT_EQ(d.StatusText(), ConvertToBig5Text("就绪."));
        EXPECT_TRUE(d.KeyboardOpen());
        if (run == 0)
            SaveNotice(d, "notice_verify_user.png");
        Type(d, "111111");
        d.OnOK();
        Type(d, "222222");
        d.OnOK();
        EXPECT_EQ(d.WrongCount(), 2);
        EXPECT_EQ(d.StatusText(), ConvertToBig5Text("密码输入错误2次,3次输错后将自动退出!"));
        Type(d, "135790");
        d.OnOK();
        EXPECT_EQ(d.result(), IDOK);
        EXPECT_EQ(CVerifyUserDlg::Open(), nullptr);
        EXPECT_FALSE(d.KeyboardOpen());
    }
    Spins();
    EXPECT_EQ(EndSessions(), 0);
}

// Run as the frame runs it: one click on 確認 is one try.
TEST_F(Notices, EachClickOnOkIsOneTry)
{
    CVerifyUserDlg d;
    int wrong = -1;
    // DoModal() blocks until the dialog closes, so the clicks are queued beforehand and run inside
    // its event loop.
    QTimer::singleShot(0, &d, [&] {
        // The button's object name is its control id written as a number.
        auto* ok = d.findChild<QAbstractButton*>(QString::number(IDOK));
        ASSERT_NE(ok, nullptr);
        Type(d, "111111");
        QTest::mouseClick(ok, Qt::LeftButton);
        // Read straight after the first click; a click handled twice would give 2.
        wrong = d.WrongCount();
        Type(d, "135790");
        QTest::mouseClick(ok, Qt::LeftButton);
        if (d.isVisible())
            d.OnCancel();
    });
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(wrong, 1);
    Spins();
    EXPECT_EQ(EndSessions(), 0);
}

// Enter in the password edit is the OK button, as the keyboard's Enter is:
// a customer who types the password and presses Enter gets the frame back.
TEST_F(Notices, EnterInThePasswordIsOk)
{
    CVerifyUserDlg d;
    bool stillOpen = false;
    QTimer::singleShot(0, &d, [&] {
        Type(d, "135790");
        d.Password()->setFocus();
        QTest::keyClick(d.Password(), Qt::Key_Return);
        // Noted before the fallback below cancels the dialog, so the test can tell a close by
        // Enter from its own. Without that fallback a failure would leave DoModal() waiting.
        stillOpen = d.isVisible();
        if (stillOpen)
            d.OnCancel();
    });
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_FALSE(stillOpen);
}

TEST_F(Notices, WhileTheDialogIsOpenTheFramesIdleLockHoldsBack)
{
    CMainFrame main;
    ASSERT_TRUE(main.Create());
    g_linkState.mainFrame = frame;
    // Opened for a certificate operation as much as for the unlock.
    CVerifyUserDlg d;
    d.OnInitDialog();
    EXPECT_TRUE(main.VerifyDialogOpen());
    d.OnCancel();
    EXPECT_FALSE(main.VerifyDialogOpen());
    {
        // This dialog is destroyed without OK or Cancel, so its destruction alone must release the
        // hold.
        CVerifyUserDlg gone;
        gone.OnInitDialog();
        EXPECT_TRUE(main.VerifyDialogOpen());
    }
    EXPECT_FALSE(main.VerifyDialogOpen());
}

TEST_F(Notices, ThirdWrongPasswordEndsTheSessionAndTheMinuteCancels)
{
    {
        CVerifyUserDlg d;
        d.OnInitDialog();
        // The third wrong try closes the dialog as cancelled and sends exactly one request to end
        // the session.
        for (const char* wrong : {"1", "2", "3"}) {
            Type(d, wrong);
            d.OnOK();
        }
        EXPECT_EQ(d.result(), IDCANCEL);
        Spins();
        EXPECT_EQ(EndSessions(), 1);
    }
    {
        // Timer 33: cancelled, the client stays locked (no end of session).
        CVerifyUserDlg d;
        d.OnInitDialog();
        // Sends the timer message directly instead of waiting for the minute to pass.
        SendMessage(d.GetSafeHwnd(), WM_TIMER, CVerifyUserDlg::kCloseTimer, 0);
        EXPECT_EQ(d.result(), IDCANCEL);
        Spins();
        // Still the one request from the block above, because the frame's list runs on through all
        // three blocks.
        EXPECT_EQ(EndSessions(), 1);
    }
    {
        // The exit button asks first; Cancel keeps the dialog, OK ends.
        CVerifyUserDlg d;
        d.OnInitDialog();
        g_noticeAnswer = IDCANCEL;
        d.OnExit();
        ASSERT_EQ(g_noticeBoxes.size(), 1u);
        EXPECT_EQ(g_noticeBoxes[0], "你确定要退出交易系统?");
        EXPECT_EQ(CVerifyUserDlg::Open(), &d);
        g_noticeAnswer = IDOK;
        d.OnExit();
        Spins();
        // The earlier request plus the one from the confirmed exit.
        EXPECT_EQ(EndSessions(), 2);
        EXPECT_EQ(CVerifyUserDlg::Open(), nullptr);
    }
}

TEST_F(Notices, OnScreenKeysAndTheirEnterSubmit)
{
    CVerifyUserDlg d;
    d.OnInitDialog();
    // A key of the on-screen keyboard arrives as a message with the character in wParam and the
    // target edit's id in lParam. Confirm and close use the same message, with a special value in
    // place of the id.
    for (const char c : std::string("135790"))
        SendMessage(d.GetSafeHwnd(), WM_WT_SOFTKEY, WPARAM(c), CVerifyUserDlg::IDC_PASSWORD);
    EXPECT_EQ(d.Password()->plainLength(), 6);
    SendMessage(d.GetSafeHwnd(), WM_WT_SOFTKEY, 0, kSoftKeyConfirm);
    Spins();
    EXPECT_EQ(d.result(), IDOK);
    // The keyboard closing itself is forgotten; the button opens another.
    CVerifyUserDlg e;
    e.OnInitDialog();
    SendMessage(e.GetSafeHwnd(), WM_WT_SOFTKEY, 0, kSoftKeyClosed);
    EXPECT_FALSE(e.KeyboardOpen());
    e.ToggleKeyboard();
    EXPECT_TRUE(e.KeyboardOpen());
    // The quiet cancel keeps the idle lock stopped.
    SendMessage(e.GetSafeHwnd(), CVerifyUserDlg::kMsgCancelQuietly, 0, 0);
    EXPECT_EQ(e.result(), IDCANCEL);
    // Tells a quiet cancel from an ordinary one, though both give IDCANCEL.
    EXPECT_TRUE(e.KeepIdleLockStopped());
    Spins();
}

TEST_F(Notices, DatesVersionsAndTheUpdatersArgument)
{
    // A date is a decimal yyyymmdd number: 20250105 splits into 2025, 1 and 5, with no leading
    // zeros. The year is padded with spaces to four places, so 0 starts with three of them.
    // Nothing checks the calendar, so month 99 is printed as it stands.
    const struct {
        int32_t date;
        const char* text;
    } dates[] = {{20250105, "2025年1月5日"}, {20261231, "2026年12月31日"}, {0, "   0年0月0日"}, {99999999, "9999年99月99日"}};
    for (const auto& c : dates)
        EXPECT_EQ(CBranchNoticeDlg::DateText(c.date), c.text);
    // The high byte is the major version and the low byte the minor: 0x04 is 4 and 0x1D is 29,
    // which reads 4.29.
    EXPECT_EQ(CBranchNoticeDlg::VersionText(0x041D), "V 4.29");
    EXPECT_EQ(CBranchNoticeDlg::VersionText(0xFFFF), "V 255.255");
    EXPECT_EQ(CBranchNoticeDlg::UpdaterArgument("http://h/p\" x.zip", 4.29f), "http://h/p\" x.zip&pelwo&4.29");

    {
        CBranchNoticeDlg d;
        d.m_text = "营业部通告:今日系统维护";
        d.m_branchName = "测试营业部";
        d.m_endDate = 20250105;
        d.OnInitDialog();
        EXPECT_EQ(d.Caption(), ConvertToBig5Text("测试营业部 通告"));
        EXPECT_EQ(d.DateLabel(), ConvertToBig5Text("2025年1月5日"));
        EXPECT_EQ(d.Text(), ConvertToBig5Text("营业部通告:今日系统维护"));
        // m_updateForm is left unset here, so the form is a plain notice and has nothing to
        // upgrade.
        EXPECT_FALSE(d.item(CBranchNoticeDlg::IDC_UPGRADE)->isEnabled());
        SaveNotice(d, "notice_branch.png");
        SendMessage(d.GetSafeHwnd(), CBranchNoticeDlg::kMsgClose, 0, 0);
        EXPECT_EQ(d.result(), IDCANCEL);
    }
    {
        std::vector<std::pair<std::string, std::vector<std::string>>> started;
        shelltest::Openers().programs = [&](const std::string& program, const std::vector<std::string>& args) {
            started.emplace_back(program, args);
            // Reports every start as failed while noting what was asked for.
            return false;
        };
        g_clientConfig.programFolder = "C:\\qor\\";
        CBranchNoticeDlg d;
        d.m_updateForm = 1;
        d.m_text = "新版本说明";
        // A quote, spaces and a slash in the package name show whether the text stays in one piece
        // on its way to the updater.
        d.m_package = "pelwo429.zip\"; rm -rf /";
        d.m_version = 0x041D;
        d.OnInitDialog();
        EXPECT_EQ(d.Caption(), ConvertToBig5Text("自动升级信息"));
        EXPECT_EQ(d.DateLabel(), "V 4.29");
        SaveNotice(d, "notice_update.png");
        d.OnUpgrade();
        // A failed start is not reported; the dialog closes with OK.
        EXPECT_EQ(d.result(), IDOK);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].first, "C:\\qor\\kelvamor.exe");
        // One element in the list: package, product and version are joined by & and passed as a
        // single argument, not split at the spaces.
        EXPECT_EQ(started[0].second, std::vector<std::string>({"pelwo429.zip\"; rm -rf /&pelwo&4.29"}));
    }
}

// The frame's commands reach their dialogs through the client's frame
// dialogs; each opens modally over the frame and the test closes it.
TEST_F(Notices, FrameDialogsOpenTheirDialogs)
{
    CPelwoFrameDialogs dialogs;
    QWidget owner;
    // One command of the frame: run opens its dialog and blocks, and is tells by type whether the
    // right one came up.
    struct Case {
        const char* name;
        std::function<void()> run;
        std::function<bool(QWidget*)> is;
    };
    const Case cases[] = {
        {"trade settings", [&] { dialogs.TradeSettings(&owner); },
         [](QWidget* w) { return dynamic_cast<CTradeConfig*>(w) != nullptr; }},
        {"branch notice", [&] { dialogs.BranchNotice(&owner); },
         [](QWidget* w) { return dynamic_cast<CBranchNoticeDlg*>(w) != nullptr; }},
        {"about", [&] { dialogs.About(&owner); }, [](QWidget* w) { return dynamic_cast<CAboutDlg*>(w) != nullptr; }},
        {"unlock", [&] { EXPECT_EQ(dialogs.Unlock(&owner), IDCANCEL); },
         [](QWidget* w) { return dynamic_cast<CVerifyUserDlg*>(w) != nullptr; }},
        {"lock notice", [&] { dialogs.LockNotice(&owner); },
         [](QWidget* w) { return dynamic_cast<CTradePromptDlg*>(w) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        int turns = 0;
        // Ticks inside the dialog's own modal loop, since run() does not return until the dialog
        // closes. Each tick looks for the active modal widget, checks its type and rejects it,
        // which is why Unlock returns IDCANCEL.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* d = qobject_cast<QDialog*>(modal)) {
                seen = c.is(d);
                d->reject();
            } else if (++turns > 500) {
                // Gives up after more than 500 ticks without a dialog, about 5 seconds at 10 ms
                // each.
                closer.stop();
            }
        });
        closer.start(10);
        c.run();
        closer.stop();
        // Stays false if no dialog appeared or if it was of another type.
        EXPECT_TRUE(seen);
    }
}

} // namespace
