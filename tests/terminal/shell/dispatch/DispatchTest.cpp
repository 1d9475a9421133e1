// The function dispatcher and the frame's commands under the offscreen
// platform: a real main frame in a temporary program folder, with views
// that record the messages they get.

#include "tests/terminal/shell/dispatch/DispatchTestSupport.h"
#include "tests/support/TestFrameDialogs.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "shared/controls/ChildFrame.h"
#include "shared/controls/NewMenu.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/charts/rank/ZhSortDlg.h"
#include "terminal/link/HqLink.h"
#include "terminal/market/RequestTag.h"
#include "terminal/linkdlg/login/HqLoginDlg.h"
#include "terminal/shell/web/WebPopupDlg.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/dispatch/MenuResources.h"
#include "terminal/shell/dispatch/PriceAlerts.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/MyToolBar.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/TerminalViews.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace disptest;

// FillUserAddress puts the user name in for its placeholder under either scheme, but the password
// depends on the scheme. On plain http both the password and its MD5 digest become empty text, so
// the address ends in "p=", unless allowPlain lets the password through.
TEST(UserAddress, PasswordsGoOnlyWhereTheyCannotBeRead)
{
    struct Case {
        const char* url;
        // Whether the password may go into a plain http address. The https rows get it even with
        // false here.
        bool allowPlain;
        // The second row pins two things: the scheme is recognised in capitals, and the filled
        // address keeps the spelling it came with. The last row has no placeholders and comes back
        // unchanged.
        const char* expected;
    } const cases[] = {
        {"https://h/u?n=qor_username&p=qor_password", false, "https://h/u?n=li&p=s3cret"},
        {"HTTPS://h/u?n=qor_username&p=qor_md5password", false,
         "HTTPS://h/u?n=li&p=33e1b232a4e6fa0028a6670753749a17"},
        {"http://h/u?n=qor_username&p=qor_password", false, "http://h/u?n=li&p="},
        {"http://h/u?n=qor_username&p=qor_md5password", false, "http://h/u?n=li&p="},
        {"http://h/u?n=qor_username&p=qor_password", true, "http://h/u?n=li&p=s3cret"},
        {"http://h/plain", false, "http://h/plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillUserAddress(c.url, "li", "s3cret", c.allowPlain), c.expected) << c.url;
    // The digest is the lower-case hexadecimal of the bytes' MD5.
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    // The same digest stands in the second row above, so a change in Md5Hex shows here apart from
    // a change in the address filling.
    EXPECT_EQ(Md5Hex("s3cret"), "33e1b232a4e6fa0028a6670753749a17");
}

// RunFunction(2, n) goes by the view that is current, not by which views are open. Both kinds are
// open throughout, and only the activation changes between the two runs.
TEST_F(Dispatcher, AnalysisFunctionsFollowTheCurrentView)
{
    // A list view showing a security: 16 does nothing.
    Open(ViewClass::Grid, 5);
    Open(ViewClass::Com, 5);
    CRecordingView* grid = static_cast<CRecordingView*>(ViewRegistry().GetView(0));
    // A newly opened view becomes the current one, so the grid has to be brought back in front of
    // the chart screen opened after it. The events are run so that the activation has taken
    // effect, and the log is cleared so that nothing sent while opening counts.
    grid->ActivateFrame(-1);
    QApplication::processEvents();
    Log().clear();
    // The result is 0 and the chart screen in the background gets nothing, though it could carry
    // out the command.
    EXPECT_EQ(frame->RunFunction(2, 16), 0);
    EXPECT_TRUE(LogOf(ViewClass::Com).empty());
    // With the chart screen current it is screen command 16.
    CTerminalView* com = ViewRegistry().GetView(1);
    com->ActivateFrame(-1);
    QApplication::processEvents();
    frame->RunFunction(2, 16);
    EXPECT_TRUE(Has(LogOf(ViewClass::Com), kMsgChartCommand, 16));

    // Message 6400 action 2: special formula 7 is command 50007; a hi of 2
    // goes to the current chart as 2230 (2, 7).
    Log().clear();
    // The message's last argument packs two numbers: the high 16 bits choose the kind and the low
    // 16 bits carry the number. (5 << 16) + 7 is thus kind 5, number 7, and both halves must
    // survive the unpacking.
    SendMessage(frame->GetSafeHwnd(), kMsgGenericAction, 2, (5 << 16) + 7);
    EXPECT_TRUE(Has(LogOf(ViewClass::Com), kMsgChartCommand, 50007));
    SendMessage(frame->GetSafeHwnd(), kMsgGenericAction, 2, (2 << 16) + 7);
    EXPECT_TRUE(Has(LogOf(ViewClass::Com), 2230, 2, 7));
    // 0xFFFF and unknown kinds do nothing.
    Log().clear();
    // 0xFFFF leaves the high half 0 and fills the low half. The log is read for all views at the
    // end, so a message sent to the grid by mistake would show as well as one to the chart screen.
    SendMessage(frame->GetSafeHwnd(), kMsgGenericAction, 2, 0xFFFF);
    EXPECT_EQ(frame->RunFunction(99, 1), 0);
    SendMessage(frame->GetSafeHwnd(), kMsgGenericAction, 42, 1);
    EXPECT_TRUE(Log().empty());
}

// A report function works in two ways. With no report view open, it leaves the page and sub-page
// in DispatchShared and opens one; with a view already open, it sends that view the number as a
// chart command. Each case goes through both in turn.
TEST_F(Dispatcher, ReportPagesAndQuoteListPages)
{
    struct Case {
        // What the opening path must leave behind. Page 3 takes its sub-page from the number, so
        // 403 gives 0 and 406 gives 3; the other numbers listed here leave the sub-page at 0.
        int number, page, sub;
    } const cases[] = {{403, 3, 0}, {406, 3, 3}, {410, 0, 0}, {401, 1, 0}, {400, 0, 0}};
    for (const Case& c : cases) {
        frame->RunFunction(5, c.number);
        EXPECT_EQ(DispatchShared().reportPage, c.page) << c.number;
        EXPECT_EQ(DispatchShared().reportSubPage, c.sub) << c.number;
        // An open report view takes the number itself next time.
        Log().clear();
        frame->RunFunction(5, c.number);
        EXPECT_TRUE(Has(LogOf(ViewClass::His), kMsgChartCommand, static_cast<WPARAM>(c.number))) << c.number;
        // Without closing the view, the next number would be sent to it and the opening path would
        // not be tried again. The events are run so that the closing is finished first.
        frame->CloseAllViews(false);
        QApplication::processEvents();
    }
    // Kind 1 opens the grid with its page-on-open switch held at 0.
    int heldAtOpen = -1;
    // The switch is 0 only while the grid is being made and is back at 1 once RunFunction returns,
    // so it has to be read from inside the factory. heldAtOpen starts at -1, which neither state
    // can give, so a factory that was not called would show too.
    ViewKinds().SetFactory("Grid", [&] {
        heldAtOpen = DispatchShared().gridPageOnOpen;
        return Open(ViewClass::Grid, -1) != nullptr;
    });
    EXPECT_EQ(frame->RunFunction(1, 15), 1);
    EXPECT_EQ(heldAtOpen, 0);
    EXPECT_EQ(DispatchShared().gridPageOnOpen, 1);
    // The number follows as a command once the grid exists; opening the view does not use it up.
    EXPECT_TRUE(Has(LogOf(ViewClass::Grid), kMsgChartCommand, 15));
    // Kinds 6 and 7 tell the user.
    boxes.clear();
    EXPECT_EQ(frame->RunFunction(6, 0), 1);
    ASSERT_EQ(boxes.size(), 1u);
}

// The switcher lists the current view first and the others in the order they were opened: Grid,
// News and Txt opened in turn give Txt, Grid, News. The second entry is highlighted, so choosing
// at once moves to another view.
TEST_F(Dispatcher, CtrlTabListsTheViewsCurrentFirstAndSecondHighlighted)
{
    Open(ViewClass::Grid, -1);
    Open(ViewClass::News, -1);
    CRecordingView* txt = Open(ViewClass::Txt, -1);
    ASSERT_EQ(ViewRegistry().m_currentView, txt);
    std::vector<std::string> items;
    std::string highlighted;
    // popupRunner takes the place of showing the menu, which would wait for the user. The menu is
    // read inside it, and the switcher must report itself shown while it runs.
    frame->popupRunner = [&](CNewMenu& menu, QPoint) {
        // Each entry is kept as its command number and title, which fixes both the order and the
        // numbering from 6101 upward. Menu text is held in code page 950 and is decoded before it
        // is compared.
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            items.push_back(std::to_string(menu.GetMenuItemID(i)) + " " +
                            plat::DecodeText(950, menu.GetMenuString(i).c_str()).toStdString());
        if (QAction* a = menu.menu()->activeAction())
            highlighted = a->text().toStdString();
        EXPECT_EQ(IsWindowSwitcherShown(), 1);
    };
    EXPECT_TRUE(frame->PreTranslateKey(Qt::Key_Tab, Qt::ControlModifier));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], "6101 Txt");
    EXPECT_EQ(items[1], "6102 Grid");
    EXPECT_EQ(items[2], "6103 News");
    EXPECT_EQ(highlighted, "Grid");
    // 6101 is the current view; 6103 activates the third.
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 6101, 0);
    EXPECT_EQ(ViewRegistry().m_currentView, txt);
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 6103, 0);
    QApplication::processEvents();
    EXPECT_EQ(ViewRegistry().m_currentView->GetViewClass(), ViewClass::News);
}

// The way back depends on where the text view was opened from, so the grid must be current when
// function (3, 801) runs. Escape then makes that same grid current again; the pointers are
// compared, not just the view classes.
TEST_F(Dispatcher, EscapeInATextViewOpenedFromTheGridReturnsToIt)
{
    CRecordingView* grid = Open(ViewClass::Grid, 3);
    ASSERT_EQ(frame->RunFunction(3, 801), 1);
    QApplication::processEvents();
    ASSERT_EQ(ViewRegistry().m_currentView->GetViewClass(), ViewClass::Txt);
    EXPECT_EQ(DispatchShared().textPage, 0);
    EXPECT_TRUE(frame->PreTranslateKey(Qt::Key_Escape, Qt::NoModifier));
    QApplication::processEvents();
    EXPECT_EQ(ViewRegistry().m_currentView, grid);
    // 802 asks for the ex-rights page.
    frame->RunFunction(3, 802);
    // The ordinary text page asked for by 801 left 0 here, so -1 shows that 802 overwrote it.
    EXPECT_EQ(DispatchShared().textPage, -1);
}

// PreTranslateKey returns true when it has used the key and false when the key is left to others.
// Modifiers are part of the match: F3 is taken, Ctrl+F3 is not.
TEST_F(Dispatcher, FunctionKeysRunTheirFunctions)
{
    CRecordingView* chart = Open(ViewClass::Com, -1);
    Log().clear();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool taken;
        int command; // screen command the chart gets, 0 none
    } const cases[] = {
        {Qt::Key_F1, Qt::NoModifier, true, 502}, {Qt::Key_F2, Qt::NoModifier, true, 503},
        {Qt::Key_F3, Qt::NoModifier, true, 102}, {Qt::Key_F3, Qt::ControlModifier, false, 0},
        {Qt::Key_F4, Qt::NoModifier, true, 108}, {Qt::Key_F6, Qt::ShiftModifier, false, 0},
        {Qt::Key_A, Qt::NoModifier, false, 0},
    };
    for (const Case& c : cases) {
        // Clearing the log for each key keeps the command of an earlier one from satisfying this
        // check.
        Log().clear();
        EXPECT_EQ(frame->PreTranslateKey(c.key, c.mods), c.taken) << c.key;
        if (c.command) {
            EXPECT_TRUE(Has(LogOf(ViewClass::Com), kMsgChartCommand, static_cast<WPARAM>(c.command))) << c.key;
        }
    }
    // F5 on a chart screen of type 1 turns to technical analysis (300).
    chart->screenType = [] { return 1; };
    Log().clear();
    EXPECT_TRUE(frame->PreTranslateKey(Qt::Key_F5, Qt::NoModifier));
    EXPECT_TRUE(Has(LogOf(ViewClass::Com), kMsgChartCommand, 300));
    // F1 on an analysis screen: the chart's next trade list is the daily
    // report; on another screen it stays a trade list.
    CTerminalView* armed = nullptr;
    // The hook notes that the chart was told to make its next trade list a daily report. The first
    // F1 comes while the type is still 1, so armed stays null; after the change to type 2 the same
    // key sets it.
    chart->armDailyList = [&] { armed = chart; };
    EXPECT_TRUE(frame->PreTranslateKey(Qt::Key_F1, Qt::NoModifier));
    EXPECT_EQ(armed, nullptr);
    chart->screenType = [] { return 2; };
    EXPECT_TRUE(frame->PreTranslateKey(Qt::Key_F1, Qt::NoModifier));
    EXPECT_NE(armed, nullptr);
    EXPECT_TRUE(Has(LogOf(ViewClass::Com), kMsgChartCommand, 502));
}

// The same user action is run several times with one thing changed each time, and the addresses
// opened are gathered and compared at the end in order. Three are expected from four attempts at
// 1001.
TEST_F(Dispatcher, UserActionsOpenTheUserPagesSafely)
{
    TheLoginSession().guest = false;
    TheLoginSession().userName = "li";
    // The password comes from this outside source at the time it is needed, while the name comes
    // from the login session.
    qortest::TestOutside().loginPassword = [] { return std::string("s3cret"); };
    Shell().connect.onlyWebUser = 1;
    Shell().connect.webUserInfoUrl = "https://h/i?u=qor_username&p=qor_password";
    SendMessage(frame->GetSafeHwnd(), kMsgGenericAction, 5, 1001);
    Shell().connect.webUserInfoUrl = "http://h/i?u=qor_username&p=qor_password";
    // A menu command reaches the same action by adding 70 to its number. This plain http address
    // must come out with an empty password, because connect.cfg has not yet been given the
    // permission.
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 931, 0); // 931 + 70 = 1001
    {
        // The setting is written while the frame is running and counts at the very next action, so
        // it is read when used and not just at start. The inner block closes the stream, which
        // puts the text on disk before the frame reads it.
        std::ofstream cfg((program.path() / "connect.cfg").string());
        cfg << "[OTHER]\nALLOWPLAINPWD=1\n";
    }
    SendMessage(frame->GetSafeHwnd(), kMsgGenericAction, 5, 1001);
    // Only web addresses are opened.
    Shell().connect.webUserInfoUrl = "file:///etc/passwd";
    // This attempt must add nothing: the list compared next still has three entries.
    SendMessage(frame->GetSafeHwnd(), kMsgGenericAction, 5, 1001);
    EXPECT_EQ(urls, (std::vector<std::string>{"https://h/i?u=li&p=s3cret", "http://h/i?u=li&p=",
                                              "http://h/i?u=li&p=s3cret"}));
    // 1003 starts the client with its own argument; 1002 and 1004 nothing.
    Shell().connect.vexloAsBroker = 1;
    SendMessage(frame->GetSafeHwnd(), kMsgGenericAction, 5, 1003);
    SendMessage(frame->GetSafeHwnd(), kMsgGenericAction, 5, 1002);
    // Counted after both actions, so one program means that 1003 started it and 1002 did not.
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_NE(programs[0].find("VexloClient.exe broker"), std::string::npos);
    // The session is shared by the whole test program, so the name and the guest flag are put back
    // to their defaults.
    TheLoginSession() = HqLoginSession{};
}

// The ranking window shows one type at a time, kept in frame->rankingType, with -1 when it is
// closed. Menu commands and tool numbers both change it, and the menu's check mark follows it.
TEST_F(Dispatcher, RankingTypesAndTheModelessFamily)
{
    struct Case {
        UINT command;
        // The ordinary types count up from command 33103, so 33110 gives 7. The two special ones
        // break that rule: 33112 would give 9 by counting but means 12, and 33113 means 13.
        int type;
    } const cases[] = {{33103, 0}, {33110, 7}, {33112, 12}, {33113, 13}};
    for (const Case& c : cases) {
        SendMessage(frame->GetSafeHwnd(), WM_COMMAND, c.command, 0);
        EXPECT_EQ(frame->rankingType, c.type) << c.command;
        EXPECT_EQ(frame->IsCommandChecked(c.command), 1);
    }
    // Tool numbers 89 and 811 are the two special types.
    frame->RunToolFunction(89);
    EXPECT_EQ(frame->rankingType, 12);
    frame->RunToolFunction(811);
    EXPECT_EQ(frame->rankingType, 13);
    // Opening twice keeps one window; closing clears its slot.
    QWidget* ranking = frame->ModelessSlot(kSlotRanking);
    ASSERT_NE(ranking, nullptr);
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33105, 0);
    EXPECT_EQ(frame->ModelessSlot(kSlotRanking), ranking);
    // The closed window is named by its pointer in the message. The frame must clear the slot and
    // also forget the type, or a check mark would stay on for a window that is gone.
    SendMessage(frame->GetSafeHwnd(), kMsgModelessClosed, reinterpret_cast<WPARAM>(ranking), 0);
    EXPECT_EQ(frame->ModelessSlot(kSlotRanking), nullptr);
    EXPECT_EQ(frame->rankingType, -1);
    // Custom selection open: condition selection is disabled.
    EXPECT_TRUE(frame->IsCommandEnabled(33030));
    // An open custom selection also disables 33175, but its own command stays enabled.
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33114, 0);
    EXPECT_FALSE(frame->IsCommandEnabled(33030));
    EXPECT_FALSE(frame->IsCommandEnabled(33175));
    EXPECT_TRUE(frame->IsCommandEnabled(33114));
}

// The ranking window holds its window number while it lives: one deleted
// without the frame's close report is handed no reply.
TEST_F(Dispatcher, ARankingWindowDeletedUnreportedTakesNoReply)
{
    CHqLink link(0);
    // The link is a local object, so the shared pointer to it is cleared again at the end of the
    // test, before the link is destroyed.
    Shell().links[0] = &link;
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33103, 0);
    QWidget* ranking = frame->ModelessSlot(kSlotRanking);
    ASSERT_NE(ranking, nullptr);
    // The window is a widget and a reply target at once, and the two base parts may lie at
    // different addresses. The cast gives the reply target part, which is what the table holds.
    EXPECT_EQ(frame->replyTargets.At(kZhSortWindow), dynamic_cast<QuoteReplyTarget*>(ranking));
    // No kMsgModelessClosed is sent here, so the table entry has to be dropped by the window's own
    // destruction. Otherwise a late reply would be delivered through a dangling pointer.
    delete ranking;
    EXPECT_EQ(frame->replyTargets.At(kZhSortWindow), nullptr);
    uint16_t slot = 0;
    // A tag is made for the window number that has just become free. Choose finds no target for
    // it, and DeliverReply must accept that and return 0.
    const uint16_t tag = static_cast<uint16_t>(NextRequestId(&slot, kZhSortWindow));
    EXPECT_EQ(frame->DeliverReply(frame->replyTargets.Choose(0, tag, 7, true), 0), 0);
    Shell().links[0] = nullptr;
}

// One menu command has three outcomes chosen by videoFlag. Only flag 2 fills the modeless slot, so
// the slot is checked to be empty after the other two.
TEST_F(Dispatcher, TheFinanceVideoFollowsItsFlag)
{
    program.write("video.html", "<html><body>video</body></html>");
    const std::string page = (program.path() / "video.html").string();
    ConnectConfig& cfg = Shell().connect;
    cfg.videoUrl = "http://127.0.0.1:1/video";
    cfg.videoCx = 520;
    cfg.videoCy = 300;
    // 1 the desktop's browser, 3 the video program; neither opens a window.
    cfg.videoFlag = 1;
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33639, 0);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], cfg.videoUrl);
    // A local page takes the place of the web address, so the window's text can be checked without
    // a network.
    cfg.videoUrl = page;
    cfg.videoFlag = 3;
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33639, 0);
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_NE(programs[0].find("Movrel.exe"), std::string::npos);
    EXPECT_EQ(frame->ModelessSlot(kSlotVideo), nullptr);
    // 2 the web window, in the configured size, showing the page; once.
    cfg.videoFlag = 2;
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33639, 0);
    auto* video = dynamic_cast<CWebPopupDlg*>(frame->ModelessSlot(kSlotVideo));
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->isVisible());
    EXPECT_EQ(video->size(), QSize(520, 300));
    EXPECT_EQ(video->windowTitle(), QString::fromUtf16(u"財經視頻"));
    EXPECT_EQ(video->Url(), page);
    EXPECT_TRUE(video->Browser()->toPlainText().contains(u"video"_qs));
    // The second command finds the slot filled and keeps the window that is there.
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 33639, 0);
    EXPECT_EQ(frame->ModelessSlot(kSlotVideo), video);
    // Closed, it tells the frame, which frees the slot for the next one.
    video->close();
    // The slot is looked at only after the events have run, so that the window's closing report
    // has reached the frame.
    QApplication::processEvents();
    EXPECT_EQ(frame->ModelessSlot(kSlotVideo), nullptr);
}

// EditPriceAlert looks for the security's entry, asks the callback in place of a dialog, and acts
// on its answer. The callback gets the entry and whether it is new, and returns OK, cancel or
// delete.
TEST(PriceAlerts, TheListStopsAtTwoThousandAndDeletesMarkedEntries)
{
    using Alert = CMainFrame::PriceAlert;
    std::vector<Alert> list;
    // Builds a callback that changes the entry before it answers r. The change is made even when
    // the answer is cancel, which is how the test sees that a cancelled new entry does not reach
    // the list.
    auto answer = [](int r) { return [r](Alert& a, bool) { a.upper = 12.5f; return r; }; };
    // A new entry cancelled leaves the list as it was; stored it stays.
    EXPECT_EQ(EditPriceAlert(list, "600000", 1, answer(IDCANCEL)), PriceAlertResult::Cancelled);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(EditPriceAlert(list, "600000", 1, answer(IDOK)), PriceAlertResult::Stored);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FLOAT_EQ(list[0].upper, 12.5f);
    // The same security edits its own entry.
    bool sawNew = true;
    EditPriceAlert(list, "600000", 1, [&](Alert&, bool isNew) { sawNew = isNew; return IDOK; });
    EXPECT_FALSE(sawNew);
    EXPECT_EQ(list.size(), 1u);
    // Adds 1,999 entries to the one already there, which makes exactly 2,000. Entry 0 is still
    // 600000, and for the rest the position equals the code: list[5] is 000005.
    for (int i = 1; i < 2000; ++i) {
        Alert a;
        std::snprintf(a.code, sizeof a.code, "%06d", i);
        list.push_back(a);
    }
    // The 2,001st is refused without the dialog.
    int asked = 0;
    // These fillers set only the code, so the entry coded 000001 does not match 000001 with 1: the
    // code alone does not identify a security. It counts as new and meets the limit.
    EXPECT_EQ(EditPriceAlert(list, "000001", 1, [&](Alert&, bool) { ++asked; return IDOK; }),
              PriceAlertResult::ListFull);
    EXPECT_EQ(asked, 0);
    // Deleting takes the entry and any entry already marked "-1", in order.
    std::strcpy(list[5].code, "-1");
    // The limit applies to new entries only, so an existing one can still be reached in a full
    // list. Two go, 600000 and the marked 000005, leaving 1,998. The rest close up: 000001 moves
    // to 0, 000004 to 3, and 000006 follows at 4.
    EXPECT_EQ(EditPriceAlert(list, "600000", 1, answer(kPriceAlertDelete)), PriceAlertResult::Deleted);
    EXPECT_EQ(list.size(), 1998u);
    EXPECT_STREQ(list[0].code, "000001");
    EXPECT_STREQ(list[3].code, "000004");
    EXPECT_STREQ(list[4].code, "000006");
}

TEST_F(Dispatcher, PriceAlertNeedsTheLink)
{
    // The call ends with one message to the user and no entry made.
    frame->OnPriceAlert();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(frame->priceAlerts.empty());
}

// Each layout file gives one menu item, numbered 660 plus its position in the list, but only the
// first thirty numbers are carried out as commands. The items are rebuilt each time the pop-up is
// about to open.
TEST_F(Dispatcher, CustomLayoutsGiveMenuItemsButOnlyThirtyCommands)
{
    QDir().mkpath(QString::fromStdString((program.path() / "V0002" / "pad").string()));
    for (int i = 1; i <= 35; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/V0002/pad/L%02d.sp", program.path().string().c_str(), i);
        std::ofstream f(name);
        f << "[DEAFULTGP]\nName=L" << i << "\nCmdNum=" << i << "\n";
    }
    CNewMenu& popup = *frame->MainMenu().GetSubMenu(1);
    frame->OnInitMenuPopup(popup, 1);
    CNewMenu* layouts = popup.GetSubMenu(8);
    ASSERT_NE(layouts, nullptr);
    const int fixedItems = 13; // the layout commands before the layouts
    // The 35 layouts follow the fixed items at positions 13 to 47, with numbers 660 to 694.
    EXPECT_EQ(layouts->GetMenuItemCount(), fixedItems + 35);
    EXPECT_EQ(layouts->GetMenuItemID(fixedItems), 660u);
    EXPECT_EQ(layouts->GetMenuItemID(fixedItems + 34), 694u);
    // Rewriting again keeps one item per layout.
    frame->OnInitMenuPopup(popup, 1);
    EXPECT_EQ(layouts->GetMenuItemCount(), fixedItems + 35);
    CRecordingView* layout = Open(ViewClass::Com2, -1);
    Log().clear();
    // The view receives the layout's position, not the menu number: 689 - 660 = 29, the last one
    // accepted. 690 would be 30 and is not passed on, although its item is in the menu.
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 689, 0);
    EXPECT_TRUE(Has(LogOf(ViewClass::Com2), 6657, 29));
    Log().clear();
    SendMessage(frame->GetSafeHwnd(), WM_COMMAND, 690, 0);
    EXPECT_FALSE(Has(LogOf(ViewClass::Com2), 6657, 30));
    EXPECT_EQ(CustomLayoutList().size(), 35u);

    // The active layout words and enables its items itself.
    layout->menuState = [](UINT id, CTerminalView::MenuState* state) {
        if (id == 33539) {
            state->checked = true;
            state->text = "EXIT";
            return true;
        }
        if (id == 33540) {
            state->enabled = false;
            return true;
        }
        return false;
    };
    frame->OnInitMenuPopup(popup, 1);
    layout->menuState = nullptr;
    EXPECT_EQ(layouts->GetMenuItemCount(), fixedItems + 35);
    EXPECT_EQ(layouts->GetMenuItemID(0), 33539u);
    EXPECT_EQ(layouts->GetMenuString(0), "EXIT");
    EXPECT_TRUE(layouts->IsItemChecked(0));
    EXPECT_EQ(layouts->GetMenuItemID(2), 33540u);
    EXPECT_FALSE(layouts->IsItemEnabled(2));
    EXPECT_TRUE(layouts->IsItemEnabled(1));
    // The re-worded item still sends its command.
    Log().clear();
    // Chooses by position, as a user would, so the test covers the link between the replaced text
    // and command 33539.
    layouts->Choose(0);
    QApplication::processEvents();
    EXPECT_TRUE(Has(LogOf(ViewClass::Com2), WM_COMMAND, 33539));
}

// The whole main menu after every pop-up was rewritten, for a fixture
// connect.cfg, against the golden text.
TEST_F(Dispatcher, MenusAfterRewritingMatchTheGolden)
{
    ConnectConfig& cfg = Shell().connect;
    cfg.hasUserHost = 1;
    cfg.onlyWebUser = 1;
    cfg.hasVexlo = 1;
    cfg.webPages = {{"http://a/xxxxxx", "行情网"}, {"http://b/!!xxxxxx", "资料网"}};
    cfg.f11WebPage = {"http://f/xxxxxx", "个股资料"};
    cfg.addZxStr = "增值资讯";
    cfg.helpWebStr = "在线帮助";
    cfg.emailStr = "联系我们";
    // The extended-market table names the entries of 擴展行情.
    TableState().extMarketOn = true;
    // A reference to the shared table, not a copy. It is emptied first so that no earlier record
    // gets into the menu, and emptied again at the end for the tests that follow.
    ExtMarketTable& ext = ExtMarkets();
    ext = ExtMarketTable{};
    ext.count = 2;
    ext.records[0].marketId = 31;
    std::strcpy(ext.records[0].name, "香港主板");
    ext.records[1].marketId = 47;
    std::strcpy(ext.records[1].name, "期货");
    cfg.gpGrade = 0;
    cfg.videoFlag = 0;
    std::string dump;
    CNewMenu& menu = frame->MainMenu();
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        CNewMenu* popup = menu.GetSubMenu(i);
        ASSERT_NE(popup, nullptr);
        // Each pop-up is rewritten just before it is dumped, as it would be before opening, so the
        // text shows what the user would see and not the menu as loaded.
        frame->OnInitMenuPopup(*popup, i);
        dump += "[" + plat::DecodeText(950, menu.GetMenuString(i).c_str()).toStdString() + "]\n";
        dump += DumpMenu(*popup, 1);
    }
    const std::string goldenPath = (qortest::SourceDir() / "tests/terminal/shell/dispatch/main_menu.golden").string();
    std::ifstream in(goldenPath);
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The full dump is saved beside the build, or in /tmp when no build folder is set, so that it
    // can be compared with the golden file. A golden file that cannot be opened reads as empty and
    // ends up here too.
    if (golden != dump) {
        std::ofstream out(std::string(std::getenv("QOR_BUILD_DIR") ? std::getenv("QOR_BUILD_DIR") : "/tmp") +
                          "/main_menu.actual");
        out << dump;
    }
    EXPECT_EQ(golden, dump);
    ext = ExtMarketTable{};
    TableState().extMarketOn = false;
}

// Every category item of the menus that list them (command 32845 + n opens
// list n): its text names that list, and none of the fourteen is missing.
TEST(CategoryMenus, EachItemNamesTheListItsCommandOpens)
{
    // This test has no frame, so it registers the menu resources itself before loading them.
    RegisterFrameMenus();
    struct Case {
        UINT resource;
        int popup;
        const char16_t* sub; // the category pop-up inside it, if any
    };
    const Case cases[] = {{kMainMenuResource, 2, u"分類報價"}, {kContextMenuResource, 0, u"分類股票"},
                          {kToolBarMenuResource, 3, nullptr}};
    for (const Case& c : cases) {
        CNewMenu menu;
        ASSERT_TRUE(menu.LoadMenu(c.resource));
        CNewMenu* list = menu.GetSubMenu(c.popup);
        ASSERT_NE(list, nullptr);
        if (c.sub) {
            CNewMenu* found = nullptr;
            // The category pop-up is found by its title, so items added before it in the menu do
            // not disturb the test.
            for (int i = 0; i < list->GetMenuItemCount(); ++i)
                if (list->GetSubMenu(i) && plat::DecodeText(950, list->GetMenuString(i).c_str()) == QString::fromUtf16(c.sub))
                    found = list->GetSubMenu(i);
            ASSERT_NE(found, nullptr) << c.resource;
            list = found;
        }
        int seen = 0;
        for (int i = 0; i < list->GetMenuItemCount(); ++i) {
            const UINT id = list->GetMenuItemID(i);
            // The same pop-up may hold other commands and separators; only the fourteen numbers
            // from 32845 to 32858 belong to lists 0 to 13.
            if (id < 32845 || id > 32858)
                continue;
            ++seen;
            // The list number is the distance from 32845, so item 32850 must name list 5.
            const QString name = plat::DecodeText(950, ConvertText(GetCategoryListName(int(id) - 32845)));
            const QString text = plat::DecodeText(950, list->GetMenuString(i).c_str()).remove(u' ');
            // Only the last two characters are compared, so the item may have other wording in
            // front, such as a shortcut or a longer title.
            EXPECT_EQ(text.right(2), name.right(2)) << "menu " << c.resource << " item " << id << ": "
                                                    << text.toStdString() << " opens " << name.toStdString();
        }
        EXPECT_EQ(seen, 14) << "menu " << c.resource;
    }
}

} // namespace
