// The terminal as it starts: its own bindings, the application object
// logged in as a guest against the test quote server over TCP, the first
// screen open; then no hook slot may be empty but the test seams.

#include "tests/apps/HookSlots.h"

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/support/TempFolder.h"

#include "terminal/core/ViewKinds.h"
#include "terminal/core/ViewRegistry.h"
#include "terminal/linkdlg/HqLoginDlg.h"
#include "terminal/shell/app/QorWApp.h"
#include "terminal/shell/frame/MainFrame.h"

#include "platform/ui/MessageBox.h"
#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

void BindProgram(CQorWApp& theApp);

namespace {

TEST(QorWGuard, EveryHookSlotIsFilledOrATestSeam)
{
    marketgen::Options options;
    options.szCount = 120;
    options.shCount = 120;
    options.extCount = 0;
    quotesrv::MarketHandlers market(options);
    quotesrv::QuoteServer server;
    server.market = [&market](const std::string& q, std::string* reply) { return market.Answer(q, reply); };
    ASSERT_TRUE(server.Start(0));
    qortest::TempFolder program;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "[HQHOST]\r\nHostNum=1\r\nPrimaryHost=0\r\nHostName01=LocalQuote\r\nIPAddress01=127.0.0.1\r\n"
                  "Port01=%d\r\n[Other]\r\nPreName=QorW\r\nTitleName=QorW\r\nHintSwitch=0\r\nLogoTimeOut=5\r\n"
                  "HasUserHost=0\r\nNoAutoup=1\r\n[UserHost]\r\nQSID=%s\r\nGuestLogin=1\r\nRegisterLogin=1\r\n",
                  server.port(), market.passText.c_str());
    program.write("connect.cfg", text);
    program.write("V0002/user.ini", "[Other]\r\nLastLoginType=0\r\n");
    plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT type) {
        return plat::DefaultMessageBoxAnswer(type);
    });

    CQorWApp app;
    BindProgram(app);
    app.currentFolder = program.winPath();
    app.runLogin = [](CHqLoginDlg& dlg) {
        // A login that cannot finish ends the dialog instead of the test.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &dlg, [&dlg] { dlg.EndDialog(IDCANCEL); });
        guard.start(30000);
        return dlg.DoModal();
    };
    ASSERT_TRUE(app.InitInstance("connect"));
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    ASSERT_GE(ViewRegistry().GetCount(), 1);
    // The screens the customer opens besides the first, as the program
    // opens them: the chart, a custom layout, the reports; and the ranking
    // window, which the frame binds when it opens it.
    for (const char* kind : {"Com", "Com2", "His"}) {
        EXPECT_TRUE(ViewKinds().Open(kind)) << kind;
        QApplication::processEvents();
    }
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33103, 0);
    QApplication::processEvents();

    const hookslots::GuardReport report = hookslots::CheckProgram({{"CMainFrame", frame}});
    EXPECT_GT(report.slotCount, 100u);
    EXPECT_TRUE(report.unlisted.empty() && report.filledButListed.empty()) << hookslots::Describe(report);

    frame->close();
    QApplication::processEvents();
    app.ExitInstance();
    plat::SetMessageBoxHook({});
    server.Stop();
}

} // namespace
