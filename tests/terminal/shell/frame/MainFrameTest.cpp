// The main frame under the offscreen platform: its bars as the settings
// place them, the tool-bar sets, the status bar's formats, closing and full
// screen, in a temporary program folder.

#include "tests/support/AnsweringNotice.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFrameDialogs.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"
#include "shared/controls/ChildFrame.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "shared/controls/NewMenu.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/QuoteStatusBar.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/TerminalViews.h"
#include "platform/sys/Process.h"
#include "terminal/userfiles/InfoLists.h"
#include "terminal/link/hosts/FluxMeter.h"
#include "terminal/linkdlg/hosts/FluxMeterDlg.h"
#include "terminal/linkdlg/hosts/SysInfoDlg.h"
#include "platform/desktop/OpenUrl.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/shell/frame/Marquee.h"
#include "terminal/shell/settings/ProgramSettings.h"
#include "shared/controls/MyTreeCtrl.h"
#include "terminal/shell/trees/TreePanel.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sets the shared state back to defaults before each test and lets the test build its frame itself
// through Make(). Settings that are read while the frame loads can so be changed first.
class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppGlobals().programFolder = program.winPath();
        AppGlobals().userFolder = program.winPath() + "V0002\\";
        UserSettings() = UserSettingsRecord{};
        Shell().connect = ConnectConfig{};
        // Without the web page the tree bar has four tabs, starting at index 0; the tests that
        // look up tabs rely on it.
        Shell().connect.hasWebInfo = 0;
        Shell().online = false;
        Shell().busy = Shell().quitWithoutQuestions = Shell().quitAfterError = false;
        ViewRegistry().Clear();
        ViewRegistry().m_closing = 0;
        // The factories are global as well; an empty one drops whatever an earlier test had
        // registered for the kind.
        for (const char* kind : kTemplateKinds)
            ViewKinds().SetFactory(kind, {});
        // Message boxes are answered with OK and their text is kept, so none can block the run.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The frame goes first, while the hook is still in place: a box raised during its
        // destruction is then still answered.
        frame.reset();
        plat::SetMessageBoxHook({});
        for (const char* kind : kTemplateKinds)
            ViewKinds().SetFactory(kind, {});
    }
    // Builds and shows a frame of 1000 x 700 with the settings as they are now. Calling it again
    // replaces the frame, so references from an earlier call are no longer valid.
    CMainFrame& Make()
    {
        frame = std::make_unique<CMainFrame>();
        RegisterPlaceholderViewKinds(frame.get());
        // Saving is replaced by a counter, so a test can tell whether closing got as far as
        // saving.
        frame->saveSettings = [this] { ++saves; };
        // No pointer over the frame: an auto-hiding bar stays hidden however
        // late its timer fires on a busy machine.
        qortest::TestDesktop().autoHideCursor = [] { return QPoint(-10000, -10000); };
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // must return a reference.
        EXPECT_TRUE(frame->LoadFrame());
        frame->resize(1000, 700);
        frame->show();
        QApplication::processEvents();
        return *frame;
    }

    // The first screen, which no command closes.
    void OpenFirstScreen()
    {
        ASSERT_NE(OpenViewByDocName("Grid"), nullptr);
        QApplication::processEvents();
        auto* child = dynamic_cast<CChildFrame*>(frame->MdiArea()->activeSubWindow());
        ASSERT_NE(child, nullptr);
        // Going into full screen closes the other views; this mark keeps the first one open, as
        // the full-screen test checks by counting the views.
        child->SetPermanent(true);
    }

    // Declared before the frame and so destroyed after it: the folder outlives the frame that uses
    // it.
    qortest::TempFolder program;
    std::unique_ptr<CMainFrame> frame;
    std::vector<QString> boxes;
    int saves = 0;
};

// Reduces a button set to its ids, so that the order of a whole set can be compared in one
// expectation.
std::vector<UINT> Ids(const std::vector<ToolButtonEntry>& buttons)
{
    std::vector<UINT> ids;
    for (const ToolButtonEntry& b : buttons)
        ids.push_back(b.id);
    return ids;
}

TEST(StatusBarFormats, AmountsAndValuesTakeTheirUnits)
{
    // The unit is chosen by size: 12345 is shown in 万 (10^4), 123456789 in 亿 (10^8) as 1.23, and
    // 2.5e12 in 兆 (10^12). Decimals drop out as the number grows: 5e9 gives 50.00亿, 5e11 gives
    // 5000亿. The second form pads on the left, so that 1.23 takes five places and 1 takes four.
    struct Case {
        double value;
        const char* amount;
        const char* value_; // DrawValue, not a price
    } const cases[] = {
        {123456789.0, "1.23亿", " 1.23亿"},
        {9999.0, "9999", "9999"},
        {12345.0, "1万", "   1万"},
        {5e10, "500.0亿", "500.00亿"},
        {5e9, "50.00亿", "50.00亿"},
        {5e11, "5000亿", "5000亿"},
        {2.5e12, "2.50兆", "2.50兆"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatStatusAmount(c.value), c.amount) << c.value;
        EXPECT_EQ(FormatStatusValue(c.value, false, 2), c.value_) << c.value;
    }
    // A price fills seven places. 12345.67 would need eight with its two decimals, so it is cut to
    // one, while 3.1234 keeps the decimals asked for and is padded.
    EXPECT_EQ(FormatStatusValue(12345.67, true, 2), "12345.7");
    EXPECT_EQ(FormatStatusValue(3.1234, true, 3), "  3.123");
    EXPECT_EQ(FormatStatusValue(3.1234, true, 2), "   3.12");
    // The colour comes from comparing the value with its reference: red above, black when equal
    // and green below.
    EXPECT_EQ(StatusValueColour(2, 1), RGB(255, 0, 0));
    EXPECT_EQ(StatusValueColour(1, 1), RGB(0, 0, 0));
    EXPECT_EQ(StatusValueColour(0, 1), RGB(0, 128, 0));
}

// A set consists of twelve common buttons, an entry with id 0 and the buttons of the set itself.
// Valid set numbers run from 0 to 13; outside them the result is empty.
TEST(ToolBarSets, CommonButtonsThenTheSetWithItsImagesAndDropDowns)
{
    // Set 13 has no command of its own: after the twelve common buttons come just two entries with
    // id 0.
    const std::vector<ToolButtonEntry> first = BuildToolBarSet(13, 1);
    ASSERT_EQ(first.size(), 14u);
    EXPECT_EQ(first[12].id, 0u);
    EXPECT_EQ(first[13].id, 0u);
    EXPECT_TRUE(first[10].dropDown); // 33188
    EXPECT_EQ(first[11].image, 11);
    EXPECT_TRUE(BuildToolBarSet(-1, 1).empty());
    EXPECT_TRUE(BuildToolBarSet(14, 1).empty());

    // Set images follow the common ones: 12 + the index in the image table.
    const std::vector<ToolButtonEntry> grid = BuildToolBarSet(0, 1);
    EXPECT_EQ(Ids(grid), (std::vector<UINT>{641, 33039, 33040, 33041, 33068, 622, 605, 624, 33029, 33031, 33188,
                                            33563, 0, 31701, 31702, 31703, 32795}));
    // Index 13 is the first button of the set itself, 31701. Its picture is number 20 in the set
    // table, moved on by the 12 common ones in front.
    EXPECT_EQ(grid[13].image, 12 + 20);
    EXPECT_TRUE(grid[13].dropDown);
    EXPECT_FALSE(grid[16].dropDown);

    // 31700 is a drop-down only with more than one fundamentals source.
    EXPECT_FALSE(BuildToolBarSet(9, 1)[13].dropDown);
    EXPECT_TRUE(BuildToolBarSet(9, 2)[13].dropDown);
    // The menu lists the sources in order and numbers them upwards from 33688, so the second one
    // is 33689.
    CNewMenu menu;
    BuildDropDownMenu(menu, 31700, {"基本资料1", "基本资料2"});
    ASSERT_EQ(menu.GetMenuItemCount(), 2);
    EXPECT_EQ(menu.GetMenuItemID(0), 33688u);
    EXPECT_EQ(menu.GetMenuItemID(1), 33689u);
    // A command with a drop-down gives the index of its popup; one without gives -1, so the result
    // must be tested before it is used as an index.
    EXPECT_EQ(DropDownPopupOf(33199), 1);
    EXPECT_EQ(DropDownPopupOf(641), -1);
    EXPECT_EQ(DrawToolButtons().size(), 21u);
}

TEST_F(Frame, BuildsItsBarsAndSelectsTheFirstSetWithoutALayoutPass)
{
    CMainFrame& f = Make();
    EXPECT_EQ(f.CurrentToolBarSet(), 13);
    EXPECT_EQ(f.ToolBar().GetButtonCount(), 14);
    // The first set is built once during loading and without a layout pass of its own; a higher
    // count would mean that the buttons are made twice at each start.
    EXPECT_EQ(f.ToolBarBuilds(), 1);
    EXPECT_EQ(f.LayoutPasses(), 0);
    EXPECT_EQ(f.StatusBar().SectionCount(), 4);
    for (int pane = 0; pane < CQuoteStatusBar::kPaneCount; ++pane)
        EXPECT_GT(f.StatusBar().GetItemRect(pane).Width(), 0) << pane;
    for (UINT id : {1u, 3u, 4u, 5u, 6u, 7u, 27u})
        EXPECT_TRUE(f.TimerRunning(id)) << id;
    EXPECT_EQ(Shell().mainFrame, &f);
    EXPECT_TRUE(Shell().frameActive);
    EXPECT_TRUE(f.DrawBar().isHidden());
    EXPECT_EQ(f.DrawBar().GetButtonCount(), 21);
    EXPECT_EQ(f.DrawBar().Columns(), 3);
    // ToolBarPos 0: docked at the left.
    ASSERT_NE(f.ToolBarDock(), nullptr);
    EXPECT_EQ(f.ToolBarDock()->side(), CMyDockBar::Left);
    EXPECT_TRUE(f.ToolBar().IsVertical());

    // The same set twice rebuilds once; -1 changes nothing.
    SendMessage(f.GetSafeHwnd(), kMsgSetToolBarSet, 0, 0);
    // Set 0 is already selected by now, so this message must build nothing.
    SendMessage(f.GetSafeHwnd(), kMsgSetToolBarSet, 0, 0);
    SendMessage(f.GetSafeHwnd(), kMsgSetToolBarSet, static_cast<WPARAM>(-1), 0);
    // One build from loading and one for set 0; neither the repeat nor -1 adds any. The set change
    // is also what causes the single layout pass.
    EXPECT_EQ(f.ToolBarBuilds(), 2);
    EXPECT_EQ(f.LayoutPasses(), 1);
    // Set 0 has 17 entries: twelve common ones, the one with id 0 and four of its own.
    EXPECT_EQ(f.ToolBar().GetButtonCount(), 17);
}

// Alt+F12's palette: the 21 drawing tools as 16 x 16 images, three to a
// row, in a window no wider than those three buttons.
TEST_F(Frame, TheDrawingToolsBarShowsItsImagesThreeToARow)
{
    CMainFrame& f = Make();
    SendMessage(f.GetSafeHwnd(), WM_COMMAND, 4104, 0);
    QApplication::processEvents();
    CMyToolBar& bar = f.DrawBar();
    ASSERT_FALSE(bar.isHidden());
    ASSERT_EQ(bar.GetButtonCount(), 21);
    std::vector<int> rowTops;
    for (const ToolButtonEntry& entry : bar.Buttons()) {
        QToolButton* b = bar.Button(entry.id);
        ASSERT_NE(b, nullptr) << entry.id;
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly) << entry.id;
        EXPECT_EQ(b->iconSize(), QSize(16, 16)) << entry.id;
        const QImage image = b->icon().pixmap(16, 16).toImage();
        ASSERT_FALSE(image.isNull()) << entry.id;
        // Counts the pixels that are not fully transparent. An image that failed to load can still
        // have the right size, so the size alone would not show that something is drawn.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(inked, 8) << "an empty image for " << entry.id;
        // The buttons come in reading order, so a new top edge means a new row. 21 buttons with
        // three to a row give seven tops.
        if (rowTops.empty() || rowTops.back() != b->geometry().top())
            rowTops.push_back(b->geometry().top());
    }
    EXPECT_EQ(rowTops.size(), 7u);
    EXPECT_EQ(bar.GetItemRect(4105).top(), bar.GetItemRect(4107).top());
    EXPECT_LT(bar.GetItemRect(4107).top(), bar.GetItemRect(4123).top());
    // Three buttons of at most 24 pixels and a border on both sides set the upper limit; three
    // bare images of 16 set the lower one. Together they rule out a fourth column and a cut-off
    // one.
    EXPECT_LE(bar.width(), 3 * 24 + 2 * CMyToolBar::kBorder);
    EXPECT_GE(bar.width(), 3 * 16);
    // The picture is only kept for looking at: the test checks that it could be saved, but
    // compares it with nothing.
    const QDir root(QString::fromStdString(qortest::BuildDir().string()));
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    EXPECT_TRUE(bar.grab().save(root.filePath(u"gallery/drawing_tools.png"_qs), "PNG"));
}

TEST_F(Frame, TreeTabsShiftWithTheServicePage)
{
    for (int web : {0, 1}) {
        // Set before Make(), because the tabs and their indexes are settled while the frame loads.
        Shell().connect.hasWebInfo = web;
        CMainFrame& f = Make();
        const auto& t = Shell().treeTabs;
        // The web page takes index 0 when there is one and moves the others up by one; otherwise
        // its index is -1. The stock tree, for example, is at 2 without it and at 3 with it.
        EXPECT_EQ(t[kTreeWeb], web ? 0 : -1) << web;
        EXPECT_EQ(t[kTreeGn], 0 + web) << web;
        EXPECT_EQ(t[kTreeZx], 1 + web) << web;
        EXPECT_EQ(t[kTreeGp], 2 + web) << web;
        EXPECT_EQ(t[kTreeZb], 3 + web) << web;
        EXPECT_EQ(f.TreeBar().GetTabCount(), 4 + web);
        frame.reset();
    }
}

TEST_F(Frame, ToolBarPlacementFollowsTheSettings)
{
    // Positions 1, 2 and 3 are right, top and bottom, and 5 falls back to the left. Auto-hide
    // overrules the position: with 1, which would be right, the bar goes to the top and starts
    // hidden.
    struct Case {
        int pos;
        int autoHide;
        CMyDockBar::Side side;
        bool hidden;
    } const cases[] = {
        {5, 0, CMyDockBar::Left, false}, {2, 0, CMyDockBar::Top, false}, {1, 0, CMyDockBar::Right, false},
        {3, 0, CMyDockBar::Bottom, false}, {1, 1, CMyDockBar::Top, true},
    };
    for (const Case& c : cases) {
        UserSettings().ToolBarPos = c.pos;
        UserSettings().AutoHideBar = c.autoHide;
        CMainFrame& f = Make();
        ASSERT_NE(f.ToolBarDock(), nullptr);
        EXPECT_EQ(f.ToolBarDock()->side(), c.side) << c.pos;
        EXPECT_EQ(f.ToolBar().isHidden(), c.hidden) << c.pos;
        // Only the auto-hiding bar has a custom dock, which takes no room from the views; an
        // ordinary bar at the top pushes the view area down.
        EXPECT_EQ(f.ToolBarDock()->IsCustom(), c.autoHide != 0);
        if (c.autoHide) {
            // Shown again, the bar floats over the views: they keep the whole area.
            f.ToolBar().show();
            f.RecalcLayout();
            // (below the menu line, where the client area begins)
            EXPECT_EQ(f.ViewArea().top(), f.centralWidget()->y());
        } else if (c.side == CMyDockBar::Top) {
            EXPECT_GT(f.ViewArea().top(), f.centralWidget()->y());
        }
        // The next round changes the settings, which should not happen under a living frame.
        frame.reset();
    }
}

TEST_F(Frame, BigStatusBarShowsThreeSections)
{
    UserSettings().BigStatusBar = 1;
    EXPECT_EQ(Make().StatusBar().SectionCount(), 3);
}

TEST_F(Frame, CloseAsksAndCancelSavesNothing)
{
    CMainFrame& f = Make();
    ASSERT_NE(OpenViewByDocName("Grid"), nullptr);
    std::vector<std::string> asked;
    int answer = IDCANCEL;
    // The hook reads the answer by reference, so the same frame can first be refused and then
    // allowed to close.
    f.ask = [&](const char* text, UINT) {
        asked.push_back(text);
        return answer;
    };
    // The offer of day data is declined here, so that only the exit question decides.
    f.offerDayData = [](const char*) { return IDNO; };
    f.close();
    QApplication::processEvents();
    EXPECT_EQ(asked, (std::vector<std::string>{"您确定退出本系统吗？"}));
    // Cancelling must leave everything as it was: nothing saved, the view still open and the
    // global pointer still on this frame.
    EXPECT_FALSE(f.Closed());
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(ViewRegistry().GetCount(), 1);
    EXPECT_EQ(Shell().mainFrame, &f);

    answer = IDOK;
    f.close();
    QApplication::processEvents();
    // After OK the settings are saved once, the views are gone and the global pointer is cleared.
    // The frame object itself still belongs to the fixture, so it can be asked after closing.
    EXPECT_TRUE(f.Closed());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(ViewRegistry().GetCount(), 0);
    EXPECT_EQ(Shell().mainFrame, nullptr);
    EXPECT_FALSE(Shell().frameActive);
}

TEST_F(Frame, TheDayDataOfferFollowsTheMarketClockAndTheTables)
{
    // With current tables the offer depends on the minute: 15:40 is still too early and 15:41 is
    // late enough. With tables that are not current it comes at 10:31 as well.
    struct Case {
        int minute;
        bool tablesCurrent;
        bool offered;
    } const cases[] = {
        {15 * 60 + 41, true, true},
        {10 * 60 + 31, true, false},
        {10 * 60 + 31, false, true},
        {15 * 60 + 40, true, false},
    };
    for (const Case& c : cases) {
        UserSettings().HasPopTip = 0;
        UserSettings().NotifyDownLoad = 1;
        Shell().online = true;
        Shell().connect.dayDataOffer = true;
        TableState().notCurrent = !c.tablesCurrent;
        TableState().dataDate = 20991231; // the local day files are behind it
        CMainFrame& f = Make();
        int offers = 0;
        f.marketMinute = [&] { return c.minute; };
        // Counts the offer and declines it, so the close goes on and can be checked after either
        // outcome.
        f.offerDayData = [&](const char*) { return ++offers, IDNO; };
        f.close();
        EXPECT_EQ(offers, c.offered ? 1 : 0) << c.minute << " " << c.tablesCurrent;
        EXPECT_TRUE(f.Closed());
        frame.reset();
    }
    // The table state is global and SetUp() does not reset it, so it must be put back here for the
    // tests that follow.
    TableState() = StockTableState{};
    Shell().online = false;
}

TEST_F(Frame, BusyFrameIgnoresTheCloseRequest)
{
    CMainFrame& f = Make();
    Shell().busy = true;
    Shell().quitAfterError = true;
    f.close();
    EXPECT_FALSE(f.Closed());
    // The refused close also takes back the request to quit after an error; left standing, it
    // would outlast the attempt that was turned down.
    EXPECT_FALSE(Shell().quitAfterError);
    Shell().busy = false;
}

TEST_F(Frame, FullScreenHidesTheBarsAndTheCloseKeepsTheirStates)
{
    // With the switch on, entering full screen would open a dialog and wait for an answer.
    UserSettings().FullScreenNotify = 0;
    UserSettings().HasPopTip = 0;
    UserSettings().bTreeShow = 1;
    CMainFrame& f = Make();
    // Without an open view there is nothing to fill the screen, so full screen is refused.
    EXPECT_FALSE(f.CanFullScreen());
    OpenFirstScreen();
    // A second view: closed on the way into full screen.
    ASSERT_NE(OpenViewByDocName("News"), nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(f.CanFullScreen());
    EXPECT_FALSE(f.TreeBar().isHidden());
    int w = 0, h = 0;
    // The return value tells whether the frame is in full screen: 0 here and 1 after the command,
    // when both sizes must be positive.
    EXPECT_EQ(f.GetFullScreenSize(w, h), 0);

    SendMessage(f.GetSafeHwnd(), WM_COMMAND, kCmdFullScreen, 0);
    EXPECT_TRUE(f.IsFullScreen());
    EXPECT_TRUE(f.TreeBar().isHidden());
    EXPECT_TRUE(f.ToolBar().isHidden());
    EXPECT_TRUE(f.StatusBar().isHidden());
    EXPECT_EQ(f.GetFullScreenSize(w, h), 1);
    // Of the two views only the permanent first one is left.
    EXPECT_EQ(ViewRegistry().GetCount(), 1);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);

    // Closing must leave full screen before the bar states are stored. Otherwise the bars, hidden
    // at this moment, would be saved as switched off and be missing at the next start.
    f.close();
    EXPECT_TRUE(f.Closed());
    EXPECT_FALSE(f.IsFullScreen());
    EXPECT_EQ(UserSettings().bTreeShow, 1);
    EXPECT_EQ(UserSettings().bToolBarShow, 1);
    EXPECT_EQ(UserSettings().bStatusBarShow, 1);
}

TEST_F(Frame, TheFullScreenNoticeTakesItsSwitch)
{
    UserSettings().FullScreenNotify = 1;
    CMainFrame& f = Make();
    OpenFirstScreen();
    // The notice is answered with its box cleared.
    QTimer::singleShot(0, [] {
        // This runs from a timer set before the dialog exists: OnFullScreen() does not return
        // until the notice is answered, so the answer has to come from within the dialog's own
        // event loop.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = dynamic_cast<plat::Dialog*>(w); dlg && dlg->isVisible()) {
                // The cleared box 1412 ends up in FullScreenNotify as 0 once the dialog is
                // accepted.
                dlg->CheckDlgButton(1412, BST_UNCHECKED);
                dlg->OnOK();
            }
    });
    f.OnFullScreen();
    EXPECT_TRUE(f.IsFullScreen());
    EXPECT_EQ(UserSettings().FullScreenNotify, 0);
    // The same call leaves full screen again, this time without a notice to answer.
    f.OnFullScreen();
    EXPECT_FALSE(f.IsFullScreen());
}

TEST_F(Frame, StatusBarClicksSendTheirCommands)
{
    CMainFrame& f = Make();
    // Takes the frame's place as receiver: the commands are recorded in order but not carried out,
    // so no dialog opens. Messages still go on to the base class.
    struct Target : plat::Wnd {
        std::vector<WPARAM> commands;
        LRESULT OnMessage(UINT m, WPARAM w, LPARAM l) override
        {
            if (m == WM_COMMAND)
                commands.push_back(w);
            return plat::Wnd::OnMessage(m, w, l);
        }
    } target;
    CQuoteStatusBar& bar = f.StatusBar();
    bar.commandTarget = target.GetSafeHwnd();
    int sysInfo = 0;
    bar.showSysInfo = [&] { ++sysInfo; };
    // Clicks are aimed at the middle of a pane's current rectangle, so the test does not depend on
    // the widths of the panes.
    auto centre = [&](int pane) {
        const CRect r = bar.GetItemRect(pane);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    bar.OnLButtonDown(centre(2)); // offline: connect
    bar.OnLButtonDown(centre(3));
    bar.OnLButtonDown(centre(4));
    bar.OnLButtonDown(centre(5));
    // Four clicks give three commands and one call of showSysInfo, so one of the panes opens its
    // dialog directly and sends no command.
    EXPECT_EQ(target.commands, (std::vector<WPARAM>{33297, 33000, 33618}));
    EXPECT_EQ(sysInfo, 1);
}

// Online, the radar and condition-alert icons follow their switches
// (WarnSwitch, TjWarnSwitch) as the frame wires them.
TEST_F(Frame, StatusBarAlertIconsFollowTheSwitches)
{
    CMainFrame& f = Make();
    CQuoteStatusBar& bar = f.StatusBar();
    // The fixture's frame is offline; the bar asks this function, so the online drawing can be
    // tested without a link.
    bar.online = [] { return true; };
    bar.resize(1000, 24);
    UserSettingsRecord& us = UserSettings();
    // Draws the whole bar anew and cuts out one pane, so changes elsewhere in the bar cannot
    // affect the comparison.
    auto pane = [&](int n) {
        const CRect r = bar.GetItemRect(n);
        return bar.grab().toImage().copy(QRect(r.left, r.top, r.Width(), r.Height()));
    };
    for (int n : {3, 4}) {
        // A reference to the real setting: writing through it changes what the bar reads at its
        // next drawing, without any message to the bar.
        int& on = n == 3 ? us.WarnSwitch : us.TjWarnSwitch;
        on = 0;
        const QImage off = pane(n);
        on = 1;
        const QImage lit = pane(n);
        on = 0;
        EXPECT_NE(off, lit) << n;
        // Switched off again, the pane must match the first picture exactly. This also shows that
        // the earlier difference came from the switch and not from something that changes by
        // itself.
        EXPECT_EQ(pane(n), off) << n;
    }
}

} // namespace

namespace {

// The tree pages convert their own texts while they are made; the tabs keep
// their names.
TEST_F(Frame, TreeTabsKeepTheirNamesWhileThePagesAreMade)
{
    CMainFrame& f = Make();
    const char* names[] = {"功能", "资讯", "股票", "指标"};
    ASSERT_EQ(f.TreeBar().GetTabCount(), 4);
    // The expected names go through ConvertText too, as the tab texts may be converted. The danger
    // is a shared conversion buffer or text overwritten while the pages are made, which would show
    // as a wrong name here.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::string(f.TreeBar().GetTabName(i)), std::string(ConvertText(names[i]))) << i;
}

} // namespace

// A frame without its own caption carries minimise, restore or maximise and
// close at the right of its menu line; the close button asks as the close
// command does. With a caption there are none.
TEST_F(Frame, WithoutACaptionTheMenuLineCarriesTheWindowButtons)
{
    CMainFrame& captioned = Make();
    EXPECT_EQ(captioned.WindowButtons(), nullptr);
    frame.reset();

    // Built by hand and not with Make(), because the frameless flag has to be set before
    // LoadFrame() decides whether the menu line gets its own buttons.
    frame = std::make_unique<CMainFrame>();
    RegisterPlaceholderViewKinds(frame.get());
    frame->saveSettings = [this] { ++saves; };
    frame->setWindowFlag(Qt::FramelessWindowHint, true);
    ASSERT_TRUE(frame->LoadFrame());
    frame->resize(1000, 700);
    frame->show();
    QApplication::processEvents();
    CMainFrame& f = *frame;
    QWidget* box = f.WindowButtons();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    // The buttons are found by their object names, so these names must be kept when the box is
    // changed.
    auto* minimise = box->findChild<QToolButton*>(u"minimise"_qs);
    auto* maximise = box->findChild<QToolButton*>(u"maximise"_qs);
    auto* close = box->findChild<QToolButton*>(u"close"_qs);
    ASSERT_TRUE(minimise && maximise && close);
    // Right of the menus, in their line.
    const QPoint at = box->mapTo(&f, QPoint(0, 0));
    // The position is taken relative to the frame: in its right half and within the top 24 pixels,
    // which is the menu line.
    EXPECT_GT(at.x(), f.width() / 2);
    EXPECT_LT(at.y(), 24);
    // The picture is written only when the environment variable names a folder; the test itself
    // does not depend on it.
    if (const char* build = std::getenv("QOR_BUILD_DIR")) {
        QDir().mkpath(QString::fromLatin1(build) + u"/gallery"_qs);
        f.grab().save(QString::fromLatin1(build) + u"/gallery/main_frame_frameless.png"_qs);
    }

    int answer = IDCANCEL;
    std::vector<std::string> asked;
    f.ask = [&](const char* text, UINT) {
        asked.push_back(text);
        return answer;
    };
    f.offerDayData = [](const char*) { return IDNO; };
    // A click must take the same way as the close command: one question, and on cancel the frame
    // stays open.
    close->click();
    QApplication::processEvents();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(f.Closed());
    answer = IDOK;
    close->click();
    QApplication::processEvents();
    EXPECT_TRUE(f.Closed());
}

// The window may grow to the work area and a few pixels more, and in full
// screen to the screen.
TEST_F(Frame, TheMaximumTrackSizeIsTheWindowsLimit)
{
    UserSettings().FullScreenNotify = 0;
    CMainFrame& f = Make();
    EXPECT_EQ(f.maximumSize(), f.MaxTrackSize());
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The limit is the free area of the screen, without panels, plus 8 pixels of width.
    EXPECT_EQ(f.MaxTrackSize().width(), work.width() + 8);
    EXPECT_GE(f.minimumSize().width(), kFrameMinWidth);
    OpenFirstScreen();
    SendMessage(f.GetSafeHwnd(), WM_COMMAND, kCmdFullScreen, 0);
    ASSERT_TRUE(f.IsFullScreen());
    // In full screen the limit must be raised to the whole screen; the ordinary one could keep the
    // window smaller than that. Leaving full screen has to bring the old limit back.
    EXPECT_EQ(f.maximumSize(), QGuiApplication::primaryScreen()->geometry().size());
    SendMessage(f.GetSafeHwnd(), WM_COMMAND, kCmdFullScreen, 0);
    EXPECT_FALSE(f.IsFullScreen());
    EXPECT_EQ(f.maximumSize(), f.MaxTrackSize());
}

namespace {

// Counts the items at all depths, whether or not their branches are open. A list of items still to
// visit replaces recursion; their order does not matter for a count.
int CountItems(QTreeWidget* tree)
{
    int n = 0;
    std::vector<QTreeWidgetItem*> open;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        open.push_back(tree->topLevelItem(i));
    while (!open.empty()) {
        QTreeWidgetItem* it = open.back();
        open.pop_back();
        ++n;
        for (int i = 0; i < it->childCount(); ++i)
            open.push_back(it->child(i));
    }
    return n;
}

// Handles events for up to 400 rounds with a pause of 5 ms, so at least two seconds pass before it
// gives up. The condition is checked once more at the end and is called repeatedly, so it should
// only look and not change anything.
template <class Done>
bool WaitFor(Done done)
{
    for (int i = 0; i < 400 && !done(); ++i) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    return done();
}

} // namespace

TEST_F(Frame, TheHelpCommandsOpenTheHelpOfTheProgramFolder)
{
    CMainFrame& f = Make();
    qortest::AnsweringNotice desktop;
    // A reference to the list inside the notice object, which outlives the route below, so it can
    // still be read after the block.
    std::vector<std::string>& opened = desktop.opened;
    {
        // User notices go to the test object only as long as this route lives; the end of the
        // block restores the former one.
        plat::ScopedRoute<UserNotice> route(&desktop);
        // The menu item, the tool button and the function ".936".
        SendMessage(f.GetSafeHwnd(), WM_COMMAND, 57667, 0);
        SendMessage(f.GetSafeHwnd(), WM_COMMAND, 32967, 0);
        f.RunFunction(0, 936);
    }
    // Three ways, three openings: the menu item, the tool button and the typed function must each
    // open the help exactly once.
    ASSERT_EQ(opened.size(), 3u);
    // Only the last eight characters are compared, the length of "qorw.chm", because the folder in
    // front differs from run to run.
    for (const std::string& o : opened)
        EXPECT_EQ(o.substr(o.size() - 8), "qorw.chm") << o;
}

TEST_F(Frame, TheInformationLibrarysChangeRebuildsTheInformationTree)
{
    CMainFrame& f = Make();
    // The index depends on whether the web page is there, so it is taken from the table; -1 would
    // mean that the page is missing.
    const int tab = Shell().treeTabs[kTreeZx];
    ASSERT_GE(tab, 0);
    auto* tree = dynamic_cast<CZxTree*>(f.TreeBar().GetTabWnd(tab));
    ASSERT_NE(tree, nullptr);
    const int before = CountItems(tree->Tree());
    // A higher right level adds "发布资讯" to the tools once rebuilt.
    const int level = CZxTree::UserRightLevel();
    // The function returns a reference to the shared level, so this changes it for the whole
    // process and the old value must be written back below.
    CZxTree::UserRightLevel() = 5;
    SendMessage(f.GetSafeHwnd(), kMsgInfoNotify, 1, 0);
    // The rebuild may come after the message has returned, so the count is waited for.
    EXPECT_TRUE(WaitFor([&] { return CountItems(tree->Tree()) == before + 1; }));
    CZxTree::UserRightLevel() = level;
    // With the old level back, another notice must remove the added item again; the count shows
    // that the tree is rebuilt and not just extended.
    SendMessage(f.GetSafeHwnd(), kMsgInfoNotify, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return CountItems(tree->Tree()) == before; }));
}

TEST_F(Frame, ViewNoticeOfTheStatusDialogOpensTheUrgentNotice)
{
    CMainFrame& f = Make();
    std::vector<int> pages;
    ProgramSettings().urgentFlag = 1;
    ProgramSettings().infoMenuCount = 3;
    bool shown = false;
    // Set up before the command, which does not return while the dialog is open. The timer fires
    // in the dialog's event loop, looks at the button and then presses on.
    QTimer::singleShot(0, [&] {
        auto* dlg = dynamic_cast<CSysInfoDlg*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        auto* notice = dlg->findChild<QPushButton*>(u"1606"_qs);
        // Tests isHidden(), the button's own state: the urgent flag must have made the dialog
        // offer it.
        shown = notice && !notice->isHidden();
        dlg->OnViewNotice();
    });
    // The status-bar pane and the frame's command run the same dialog.
    ASSERT_TRUE(f.RunDialogCommand(33299, 0));
    // Both values are global and not reset by the fixture, so they are put back before the checks.
    ProgramSettings().urgentFlag = 0;
    ProgramSettings().infoMenuCount = 0;
    EXPECT_TRUE(shown);
    // Item "73", the third and last information item, shows in the news view.
    EXPECT_NE(FindViewByKind("News"), nullptr);
}

TEST_F(Frame, ActivatingTheTerminalRaisesItWhileTheMarqueeHasItsOwnWindow)
{
    CMainFrame& f = Make();
    QWidget other;
    other.resize(200, 100);
    other.show();
    // Makes the other window the active one and waits until that is so, since activation takes
    // effect through events. Each part of the test needs this starting point.
    auto activateOther = [&] {
        other.raise();
        other.activateWindow();
        return WaitFor([&] { return QApplication::activeWindow() == &other; });
    };
    ASSERT_TRUE(activateOther());
    SendMessage(f.GetSafeHwnd(), kMsgActivateApp, 1, 0);
    // Lets any raising of the frame take effect, so that the check below would notice it.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &other); // no marquee: nothing

    SendMessage(f.GetSafeHwnd(), WM_COMMAND, kCmdTicker, 0);
    CMarqueeDlg* marquee = FrameMarquee();
    ASSERT_NE(marquee, nullptr);
    // Showing the marquee may have changed the active window, so the starting point is made again.
    ASSERT_TRUE(activateOther());
    SendMessage(f.GetSafeHwnd(), kMsgActivateApp, 1, 0);
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &f; }));
    EXPECT_TRUE(marquee->isVisible());
    SendMessage(f.GetSafeHwnd(), WM_COMMAND, kCmdTicker, 0); // hidden again
    EXPECT_FALSE(marquee->isVisible());
}

// Covers both ways to the meter: in the ordinary edition the command creates and shows it but it
// does not run, while in the limited edition it is made during loading and runs without being
// shown.
TEST_F(Frame, TheTrafficCommandShowsTheMeterAndTheLimitedEditionRunsItHidden)
{
    {
        CMainFrame& f = Make();
        SendMessage(f.GetSafeHwnd(), WM_COMMAND, kCmdNetTraffic, 0);
        auto* meter = dynamic_cast<CFluxMeterDlg*>(f.ModelessSlot(kSlotTraffic));
        ASSERT_NE(meter, nullptr);
        EXPECT_TRUE(meter->isVisible());
        EXPECT_FALSE(meter->Meter().Running());
        // "隱藏" only hides it; the command shows the same meter again.
        meter->OnCancel();
        EXPECT_FALSE(meter->isVisible());
        SendMessage(f.GetSafeHwnd(), WM_COMMAND, kCmdNetTraffic, 0);
        // Compares the pointers: the slot must keep its meter after hiding, as a new one would
        // lose what the old one held.
        EXPECT_EQ(f.ModelessSlot(kSlotTraffic), meter);
        EXPECT_TRUE(meter->isVisible());
        frame.reset();
    }
    // Set before Make(), since the frame decides while loading whether to start the meter.
    Shell().connect.littleFluxVersion = 1;
    CMainFrame& f = Make();
    auto* meter = dynamic_cast<CFluxMeterDlg*>(f.ModelessSlot(kSlotTraffic));
    ASSERT_NE(meter, nullptr);
    EXPECT_TRUE(meter->Meter().Running());
    EXPECT_FALSE(meter->isVisible());

    // The month's limit closes the terminal without its questions.
    std::vector<std::string> asked;
    // The hook would answer with cancel, so a question asked by mistake shows twice: in the list
    // and as a frame that stays open.
    f.ask = [&](const char* text, UINT) {
        asked.push_back(text);
        return IDCANCEL;
    };
    f.offerDayData = [](const char*) { return IDNO; };
    QuitWithoutAsking() = true;
    f.close();
    QApplication::processEvents();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(f.Closed());
    // The flag is global; left set, it would let the frames of later tests close without their
    // questions.
    QuitWithoutAsking() = false;
}
