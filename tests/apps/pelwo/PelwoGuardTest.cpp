// The trading client as it starts: its own bindings, the application object
// logged in at the test gateway over TCP (the connection, login and branch
// notice dialogs answered as a customer answers them); then no hook slot may be empty but
// the test seams.

#include "tests/apps/HookSlots.h"

#include "tests/peers/trading_gateway/TradingGateway.h"
#include "tests/support/AnsweringTradeBox.h"
#include "tests/support/TempFolder.h"
#include "tests/trading/shell/login/FixedLoginChecks.h"

#include "trading/link/TradeHelpers.h"
#include "trading/account/BranchNoticeDlg.h"
#include "trading/shell/login/GatewayConnectDlg.h"
#include "trading/shell/login/LoginDlgBase.h"
#include "trading/shell/controls/PwdEdit.h"
#include "trading/shell/login/WTLoginDlg.h"
#include "trading/shell/app/PelwoApp.h"
#include "trading/shell/frame/MainFrame.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

void BindProgram();

namespace {

template <class T> T* Shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<T*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

TEST(PelwoGuard, EveryHookSlotIsFilledOrATestSeam)
{
    gw::TradingGateway gateway;
    gw::Account account;
    account.id = "10001";
    account.password = "135790";
    gateway.AddAccount(account);
    gateway.SetLoginScript(gw::LoginScript {});
    ASSERT_TRUE(gateway.Start(0));
    qortest::TempFolder folder;
    folder.write("connect.cfg", "[WTHOST]\r\nHostNum=1\r\nHostName01=gateway\r\nIPAddress01=127.0.0.1\r\nPort01=" +
                                    std::to_string(gateway.Port()) + "\r\n");
    folder.write("V0002/newmodem.ini", "");
    qortest::AnswerTradeBoxes([](const char*, const char*, int, int) { return IDOK; });
    int digit = 0;
    logintest::FixedLoginChecks checks(&digit);

    BindProgram();
    CPelwoApp app;
    app.programFolder = folder.winPath();
    // The connection dialog's OK, then the login typed in once it is idle;
    // a dialog still up after a bounded number of turns is closed.
    bool connected = false, typed = false, noticeClosed = false;
    int turns = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (++turns > 3000) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    d->reject();
            return;
        }
        if (auto* c = Shown<CGatewayConnectDlg>(); c && !connected) {
            connected = true;
            c->OnOk();
        }
        auto* d = Shown<CWTLoginDlg>();
        if (d && !typed && d->item(IDOK)->isEnabled()) {
            typed = true;
            qobject_cast<QComboBox*>(d->item(CLoginDlgBase::IDC_ACCOUNT))->setEditText(u"10001"_qs);
            auto* p = static_cast<CPwdEdit*>(d->item(CLoginDlgBase::IDC_PWD));
            for (const char* c = "135790"; *c; ++c)
                p->PutChar(*c);
            if (auto* e = qobject_cast<QLineEdit*>(d->item(CLoginDlgBase::IDC_CODE)))
                e->setText(u"1234"_qs);
            qobject_cast<QPushButton*>(d->item(IDOK))->click();
        }
        // The branch's notice after the login, closed as the customer closes it.
        if (auto* notice = Shown<CBranchNoticeDlg>(); notice && !noticeClosed) {
            noticeClosed = true;
            notice->OnCancel();
        }
    });
    driver.start(20);
    ASSERT_TRUE(app.InitInstance(""));
    driver.stop();
    CMainFrame* frame = app.MainWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(noticeClosed);
    QApplication::processEvents();

    // The program's routes as it left them: the test's own answers to the
    // boxes and the codes are taken back while they are checked.
    hookslots::GuardReport report;
    {
        plat::ScopedRoute<TradeBoxRunner> noBoxAnswers(nullptr);
        plat::ScopedRoute<LoginChecks> noFixedCodes(nullptr);
        report = hookslots::CheckProgram({{"CMainFrame", frame}});
    }
    // The client's routes at least: the shell steps, the current form, the
    // function host and the login's managers.
    EXPECT_GE(report.slotCount, 4u);
    EXPECT_TRUE(report.unlisted.empty() && report.filledButListed.empty()) << hookslots::Describe(report);

    app.ExitInstance();
    gateway.Stop();
    qortest::AnswerTradeBoxes(nullptr);
}

} // namespace
