// The trading client's start-up against the test gateway over real TCP on
// the offscreen platform: the connection dialog, the login dialog filled
// through its test hooks, and the main frame; a cancelled login ends the
// start with the failure code and no box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ini/Profile.h"
#include "tests/peers/trading_gateway/TradingGateway.h"
#include "tests/support/AnsweringTradeBox.h"
#include "tests/support/TempFolder.h"
#include "tests/trading/shell/login/FixedLoginChecks.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"
#include "trading/shell/login/GatewayConnectDlg.h"
#include "trading/shell/login/LoginDlgBase.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/login/WTLoginDlg.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/app/PelwoApp.h"
#include "trading/shell/frame/FrameSplitter.h"
#include "trading/shell/frame/MainFrame.h"
#include "trading/shell/frame/TabStripWnd.h"

namespace {

// Runs the whole client start against a local gateway and looks at what is left: the frame, the
// globals, the boxes or the exit code. The fixture starts the gateway, writes its port into
// connect.cfg and points the app at that folder. InitInstance and Run block in modal dialogs, so a
// test first calls Drive, whose timer ticks inside those dialogs' event loops, confirms the
// connection and hands the login dialog to the test's function. Message boxes do not appear; their
// texts collect in g_boxes, which SetUp empties.
std::vector<std::string> g_boxes;
// Answers every box with OK, so a question such as the one on quitting counts as agreed.
int RecordBox(const char* text, const char*, int, int)
{
    g_boxes.push_back(text);
    return IDOK;
}

// Finds the first visible top-level window of the type, or null. Drive looks it up anew at each
// tick, because the dialogs come and go while the start runs.
template <class T> T* Shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<T*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

class PelwoStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_boxes.clear();
        qortest::AnswerTradeBoxes(&RecordBox);
        // These globals outlive a test, so what an earlier login left in them has to go before the
        // next start.
        g_linkState = WtLinkState {};
        g_wtSession.ClearShareholders();
        g_currentPageId = kPageStock;
        gw::Account a;
        a.id = "10001";
        a.password = "135790";
        gateway.AddAccount(a);
        gateway.SetLoginScript(gw::LoginScript {});
        // Port 0 lets the system choose a free port, so the gateway has to run before connect.cfg
        // can name the port.
        ASSERT_TRUE(gateway.Start(0));
        folder.write("connect.cfg", "[WTHOST]\r\nHostNum=1\r\nHostName01=gateway\r\nIPAddress01=127.0.0.1\r\nPort01=" +
                                        std::to_string(gateway.Port()) + "\r\n");
        folder.write("V0002/newmodem.ini", "");
        checks.emplace(&digit);
        CLoginDlgBase::s_abortPauseMs = 0;
        app.programFolder = folder.winPath();
    }
    void TearDown() override
    {
        // The client is shut down while the gateway is still there. This also runs after a start
        // that failed or was cancelled.
        app.ExitInstance();
        gateway.Stop();
        checks.reset();
        qortest::AnswerTradeBoxes(nullptr);
        g_linkState = WtLinkState {};
        g_wtSession.customerAccount.clear();
    }
    // Presses OK in the connection dialog and acts in the login dialog
    // once it is idle.
    void Drive(std::function<void(CWTLoginDlg&)> login)
    {
        driver = std::make_unique<QTimer>();
        QObject::connect(driver.get(), &QTimer::timeout, [this, login] {
            // After 3000 ticks of 20 ms, about a minute, open dialogs are rejected so that a stuck
            // start returns and the test fails instead of hanging.
            if (++ticks > 3000) {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                        d->reject();
                return;
            }
            if (auto* c = Shown<CGatewayConnectDlg>(); c && !connectPressed) {
                // Set before the call, so that a tick arriving while OnOk is still at work does
                // not press again; loginDone below does the same for the login.
                connectPressed = true;
                c->OnOk();
            }
            auto* d = Shown<CWTLoginDlg>();
            // An enabled OK button is the sign that the dialog is idle and takes input.
            if (d && !loginDone && d->item(IDOK)->isEnabled()) {
                loginDone = true;
                login(*d);
            }
        });
        driver->start(20);
    }
    static void Fill(CWTLoginDlg& d, const char* account, const char* pwd)
    {
        qobject_cast<QComboBox*>(d.item(CLoginDlgBase::IDC_ACCOUNT))->setEditText(QString::fromLatin1(account));
        auto* p = static_cast<CPwdEdit*>(d.item(CLoginDlgBase::IDC_PWD));
        // The password goes in character by character through the edit's own input; the code is
        // filled in only if the dialog has that field as a line edit.
        for (const char* c = pwd; *c; ++c)
            p->PutChar(*c);
        if (auto* e = qobject_cast<QLineEdit*>(d.item(CLoginDlgBase::IDC_CODE)))
            e->setText(QStringLiteral("1234"));
    }

    // Members are destroyed in reverse order: the app goes before the gateway and the folder it
    // works with, and checks before digit, whose address it was given.
    qortest::TempFolder folder;
    gw::TradingGateway gateway;
    CPelwoApp app;
    std::unique_ptr<QTimer> driver;
    int ticks = 0;
    int digit = 0;
    std::optional<logintest::FixedLoginChecks> checks;
    bool connectPressed = false;
    bool loginDone = false;
};

TEST_F(PelwoStart, LogsInAndShowsTheFrame)
{
    // Cleared first, so that a non-null value seen in the login dialog can only have been provided
    // by this start.
    LoginManagers::Provide(nullptr);
    bool managers = false;
    Drive([&managers](CWTLoginDlg& d) {
        // The manager button has the certificate and password managers behind it.
        managers = LoginManagers::Get() != nullptr;
        Fill(d, "10001", "135790");
        qobject_cast<QPushButton*>(d.item(IDOK))->click();
    });
    ASSERT_TRUE(app.InitInstance(""));
    // From here on no tick may touch the windows; the rest of the test handles the frame itself.
    driver->stop();
    EXPECT_TRUE(managers);
    CMainFrame* frame = app.MainWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), QString::fromUtf16(u"Qor網上交易V4.29 - 測試營業部[10001]"));
    EXPECT_EQ(g_linkState.mainFrame, frame->GetSafeHwnd());
    EXPECT_EQ(g_linkState.mainFrameReady, 1);
    // The gateway's login gives stock and ETF trading: 股票, ETF, 自选.
    ASSERT_EQ(g_pageTable.count, 3);
    EXPECT_EQ(g_pageTable.entries[0].pageId, kPageStock);
    EXPECT_STREQ(g_pageTable.entries[0].name, "股票");
    EXPECT_EQ(g_pageTable.entries[1].pageId, kPageEtf);
    EXPECT_EQ(g_currentPageId, kPageStock);
    // The left pane shows the view of the current page, here the table's first.
    EXPECT_EQ(frame->Splitter()->PaneView(0), g_pageTable.entries[0].view);
    // The idle lock follows the account's lock minutes.
    EXPECT_EQ(g_idleLockInterval, 5 * 60000);
    frame->resize(1000, 560);
    QApplication::processEvents();
    const QString dir = QString::fromLocal8Bit(qgetenv("QOR_BUILD_DIR"));
    // The picture is saved only when the build folder is given in the environment; nothing is
    // checked on it.
    if (!dir.isEmpty()) {
        QDir(dir).mkpath(QStringLiteral("gallery"));
        frame->grab().save(dir + QStringLiteral("/gallery/trading_pelwo_after_login.png"));
    }
    frame->showMinimized();
    QApplication::processEvents();
    // Minimized, the title leads with the account's end: 10001 becomes *0001.
    EXPECT_EQ(frame->windowTitle(), QString::fromUtf16(u"*0001 - Qor網上交易V4.29"));
    // The session's end from the gateway's side: the frame closes, RELOGIN 0.
    frame->OnMessage(CMainFrame::kMsgEndSession, 0, 0);
    QApplication::processEvents();
    EXPECT_FALSE(frame->isVisible());
    char relogin[8] = {};
    // The default is empty, so a missing key does not pass for the expected 0.
    GetPrivateProfileStringA("OTHER", "RELOGIN", "", relogin, sizeof relogin, g_clientConfig.newmodemIni.c_str());
    EXPECT_STREQ(relogin, "0");
}

// The desktop's opener as the test hears it.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    std::vector<QString> paths;
public slots:
    // The desktop services call this by its name, so it has to stay a slot taking a QUrl, and the
    // moc include at the end of the file is needed for it.
    void Open(const QUrl& url) { paths.push_back(url.toLocalFile()); }
};

TEST_F(PelwoStart, TheLoginsHelpButtonOpensTheHelpFileBeforeTheFrameExists)
{
    OpenedFiles opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "Open");
    Drive([](CWTLoginDlg& d) {
        qobject_cast<QPushButton*>(d.item(CWTLoginDlg::IDC_HELP))->click();
        // Ends the dialog directly; the cancel button would first ask whether to quit.
        d.EndDialog(IDCANCEL);
    });
    EXPECT_FALSE(app.InitInstance(""));
    driver->stop();
    // The handler applies to the whole process, so it is taken back before opened goes out of
    // scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(opened.paths.size(), 1u);
    EXPECT_EQ(opened.paths[0], QDir(QString::fromStdString(folder.path().string())).filePath(u"pelwo.chm"_qs));
}

TEST_F(PelwoStart, CancelAtLoginEndsWithTheFailureCodeAndNoBox)
{
    Drive([](CWTLoginDlg& d) { qobject_cast<QPushButton*>(d.item(IDCANCEL))->click(); });
    EXPECT_EQ(app.Run(""), CPelwoApp::kExitStartFailed);
    // Shows that the login dialog was reached and cancelled by the test, not closed by Drive's
    // time limit.
    EXPECT_TRUE(loginDone);
    // Only the dialog's own question; the start-up adds no box.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "确定要退出交易系统吗?");
    EXPECT_EQ(app.MainWindow(), nullptr);
}

TEST_F(PelwoStart, WrongPasswordStaysInTheDialog)
{
    Drive([](CWTLoginDlg& d) {
        Fill(d, "10001", "111111");
        qobject_cast<QPushButton*>(d.item(IDOK))->click();
        // After the refusal the customer gives up.
        QTimer::singleShot(0, &d, [&d] {
            // Drive acts on the login dialog once, so a second timer waits for OK to be enabled
            // again and then cancels. It belongs to the dialog and dies with it.
            auto* t = new QTimer(&d);
            QObject::connect(t, &QTimer::timeout, &d, [&d] {
                if (d.item(IDOK)->isEnabled())
                    qobject_cast<QPushButton*>(d.item(IDCANCEL))->click();
            });
            t->start(20);
        });
    });
    EXPECT_FALSE(app.InitInstance(""));
    EXPECT_EQ(app.MainWindow(), nullptr);
}

} // namespace

#include "PelwoAppTest.moc"
