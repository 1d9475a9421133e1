// The whole client against the test gateway: after the login the frame's
// left pane holds the stock tree built from the broker's list and the
// gateway's dictionary, start-up opened the start function, and a click on
// "买入[F8]" puts the buy form into the right pane.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>

#include "tests/peers/trading_gateway/TradingGateway.h"
#include "tests/support/AnsweringTradeBox.h"
#include "tests/support/TempFolder.h"
#include "tests/trading/shell/login/FixedLoginChecks.h"
#include "tests/trading/shell/login/LoginDriver.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/TradeText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"
#include "trading/shell/login/LoginDlgBase.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/app/PelwoApp.h"
#include "trading/shell/dispatch/FunctionDispatcher.h"
#include "trading/shell/frame/MainFrame.h"
#include "trading/shell/trees/FastView.h"
#include "trading/shell/trees/PaneSwitch.h"
#include "trading/shell/trees/PelwoView.h"

namespace {

// Builds one line of the broker's function list. Entry(1, 104, "资金查询") gives "WTGN_01=104,资金查询,0"
// with a line end. n must run from 1 without gaps up to the count in WTGN.
std::string Entry(int n, int fn, const char* gbk)
{
    char line[96];
    std::snprintf(line, sizeof line, "WTGN_%02d=%d,%s,0\r\n", n, fn, gbk);
    return line;
}

} // namespace

TEST(FrameTree, LoginShowsTheTreesAndAClickOpensTheBuyForm)
{
    // Answers each trade box with IDOK, so none of them can hold up the start.
    qortest::AnswerTradeBoxes([](const char*, const char*, int, int) { return IDOK; });
    g_linkState = WtLinkState {};
    g_wtSession.ClearShareholders();
    g_currentPageId = kPageStock;
    gw::TradingGateway gateway;
    gw::Account account;
    account.id = "10001";
    account.password = "135790";
    gateway.AddAccount(account);
    gw::LoginScript script;
    // The functions this gateway supports. 4444 is left out on purpose, so the seventh list entry
    // below must not become a row.
    script.extraFunctions = {104, 1108, 1110, 1112, 1114, 900, 902};

    qortest::TempFolder folder;
    // The broker's settings file, GBK as brokers ship it.
    std::string ini = "[TOTAL]\r\nWTGN=7\r\n";
    ini += Entry(1, 104, "资金查询") + Entry(2, 1108, "股份查询") + Entry(3, 1110, "当日委托") +
           Entry(4, 1112, "当日成交") + Entry(5, 900, "银证转帐") + Entry(6, 902, "转帐查询") +
           Entry(7, 4444, "不支持");
    // YYYW=1 decides which item F11 belongs to, checked further down. The single custom group has
    // two sub-items, which are the two custom rows counted there.
    ini += "[Other]\r\nYYYW=1\r\n[PAGEFUNC]\r\nFUNCNUM=1\r\nFUNC1=自定功能\r\nFUNC1SUBNUM=2\r\nFUNC1_1=子功能一;x\r\nFUNC1_2=子功能二\r\n";
    // The gateway's configuration answer brings it as the broker settings.
    script.brokerSettings = ini;
    gateway.SetLoginScript(script);
    ASSERT_TRUE(gateway.Start(0));

    // Comes after Start(0), because the configuration needs the port the gateway has taken.
    folder.write("connect.cfg", "[WTHOST]\r\nHostNum=1\r\nHostName01=gateway\r\nIPAddress01=127.0.0.1\r\nPort01=" +
                                    std::to_string(gateway.Port()) + "\r\n[OTHER]\r\nSHOWZX=1\r\n");
    folder.write("V0002/newmodem.ini", "");
    // Declared before checks, which gets its address, so it also outlives it.
    int digit = 0;
    logintest::FixedLoginChecks checks(&digit);
    CLoginDlgBase::s_abortPauseMs = 0;
    // Must exist before InitInstance, since the login dialog runs inside that call and the driver
    // has to press its button.
    shelltest::LoginDriver driver("10001", "135790");

    {
        // The inner scope ends the application before the form instances are destroyed and the
        // gateway stops.
        CPelwoApp app;
        app.programFolder = folder.winPath();
        ASSERT_TRUE(app.InitInstance(""));
        driver.Stop();
        EXPECT_TRUE(driver.LoginPressed());
        CMainFrame* frame = app.MainWindow();
        ASSERT_TRUE(frame);
        frame->resize(1000, 560);
        QApplication::processEvents();
        plat::PumpMessages();

        auto* tree = dynamic_cast<CPelwoView*>(FindFunctionView(kPageStock));
        ASSERT_TRUE(tree);
        EXPECT_TRUE(tree->isVisible());
        ASSERT_TRUE(dynamic_cast<CFastView*>(FindFunctionView(kPageCustom)));
        // Start-up opened 资金股份: the dictionary has 1114 and 104.
        auto* start = dynamic_cast<dispatch::CPlaceholderForm*>(trees::CurrentPaneView(false));
        ASSERT_TRUE(start);
        // The item 3010 is opened by sending request 1114, so the form and the current function id
        // carry different numbers.
        EXPECT_EQ(start->setting(dispatch::FormSetting::RequestFunction), 1114);
        EXPECT_EQ(wtshell::CurrentFunctionId(), 3010);

        QTreeWidgetItem* buy = nullptr;
        int queries = 0, custom = 0;
        // The iterator must not outlive the tree.
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const FunctionItem* r = tree->RecordOf(*it);
            if (r->functionId == 3000)
                buy = *it;
            // Query rows carry the function number in the upper 16 bits and a slot in the lower
            // ones, so their ids start at 65536. Built-in items such as 3000 stay below that.
            queries += r->functionId >= 65536;
            // The sub-items of the first custom group have the ids 3601 to 3609; 3600 itself is
            // the group.
            custom += r->functionId > 3600 && r->functionId < 3610;
        }
        EXPECT_EQ(custom, 2);
        // Cancel, 资金股份, four queries, the bank's two directions and 902; 4444 is unknown.
        EXPECT_EQ(queries, 9);
        ASSERT_TRUE(buy);
        // 0x7A is the virtual key code of F11. With YYYW=1 it belongs to item 3076 and not to the
        // ordinary cancel item.
        EXPECT_EQ(int(tree->RecordOf(tree->functionKeyItem(0x7A))->functionId), 3076);
        const QRect r = tree->visualItemRect(buy);
        // visualItemRect gives viewport coordinates, so the click is sent to the viewport and not
        // to the tree widget itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 24, r.center().y()));
        plat::PumpMessages();
        QApplication::processEvents();
        auto* form = dynamic_cast<dispatch::CPlaceholderForm*>(trees::CurrentPaneView(false));
        ASSERT_TRUE(form);
        EXPECT_EQ(form->formClass(), dispatch::FormClass::WTBuyDlg);
        // Exactly one, so a single click must not activate the form twice.
        EXPECT_EQ(form->messageCount(dispatch::kActivateMessage), 1);
        EXPECT_EQ(wtshell::CurrentFunctionId(), 3000);

        const auto dir = qortest::BuildDir() / "gallery" / "trees";
        std::filesystem::create_directories(dir);
        // The picture is only for looking at; no check depends on whether it could be saved.
        frame->grab().save(QString::fromStdString((dir / "frame-after-login-buy.png").string()));

        // Esc in the form's absence: the blank view comes back.
        ActivateBlankView();
        // The pane is checked only after the waiting messages have been handled.
        plat::PumpMessages();
        EXPECT_EQ(wtshell::RightPaneBlank(), 1);
        EXPECT_EQ(dispatch::CurrentFormKind(), 0);
        EXPECT_EQ(tree->currentFunctionItem(), nullptr);
        app.ExitInstance();
    }
    dispatch::DestroyFormInstances();
    gateway.Stop();
    qortest::AnswerTradeBoxes(nullptr);
    g_linkState = WtLinkState {};
    g_wtSession.customerAccount.clear();
}
