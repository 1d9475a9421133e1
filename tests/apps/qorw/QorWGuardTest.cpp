// The terminal as it starts, its screens opened as the customer opens them;
// then no hook slot may be empty but the test seams.

#include "tests/apps/qorw/QorWStart.h"

#include "tests/apps/HookSlots.h"

#include "terminal/view/ViewKinds.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/view/ViewRegistry.h"

#include "shared/TextConvert.h"
#include "terminal/link/HqLink.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/shell/frame/FrameRouting.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include "platform/text/CodePage.h"
#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"

#include <QApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <memory>

namespace {

using QorWGuard = qorwstart::QorWStart;

TEST_F(QorWGuard, EveryHookSlotIsFilledOrATestSeam)
{
    ASSERT_TRUE(Start());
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
    // The table found the program's routes and remaining slots, not nothing.
    EXPECT_GT(report.slotCount, 10u);
    EXPECT_TRUE(report.unlisted.empty() && report.filledButListed.empty()) << hookslots::Describe(report);
}

// The quote links report to the shell the program provides: link 0 lost
// during a login shows the link's failure text over the reply window (the
// login dialog's "连接失败!" status alone said nothing of why); lost after
// the login, the main frame takes it and connects again.
TEST_F(QorWGuard, TheQuoteLinksReportTheirLossesToTheShell)
{
    ASSERT_TRUE(Start());
    CHqLink* main = Shell().links[0];
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main->IsConnected());
    const QString failure = plat::DecodeText(950, ConvertText(kHqLoginLinkLostText));
    boxes.clear();
    TheHqLinkShell().loginPhase = true;
    ASSERT_EQ(server.Command("close"), "ok");
    QDeadlineTimer deadline(10000);
    while (std::find(boxes.begin(), boxes.end(), failure) == boxes.end() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), failure), boxes.end());
    TheHqLinkShell().loginPhase = false;

    // Mid-morning, connecting again by itself: the frame's loss ladder
    // starts, as only the frame's handling of the loss starts it.
    frame->marketMinute = [] { return 10 * 60; };
    UserSettings().UseAutoConnect = 1;
    TheHqLinkShell().reconnecting[0] = true; // the connect result comes to the frame
    ASSERT_EQ(main->Connect(), 1);
    deadline = QDeadlineTimer(10000);
    while (!Shell().online && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(Shell().online);
    FrameLinks().attempts = 0;
    ASSERT_EQ(server.Command("close"), "ok");
    deadline = QDeadlineTimer(10000);
    while (FrameLinks().attempts == 0 && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(FrameLinks().attempts, 1) << "the frame did not take the loss";
}

// The chart screens find every unit type of theirs constructible once the
// program has started, never an empty slot.
TEST_F(QorWGuard, TheChartUnitTypesHaveTheirConstructors)
{
    ASSERT_TRUE(Start());
    UnitTable table;
    for (int type : {UT_ZST, UT_FXT, UT_HQ, UT_LOWHQ, UT_TICK, UT_FJB, UT_FSB, UT_CDP, UT_MMP, UT_CB, UT_BIGVOL,
                     UT_KLIST, UT_ZHSORT, UT_BTURN, UT_STURN, UT_HQ10, UT_TICK2, UT_QUEUE, UT_SCANCEL, UT_TCANCEL,
                     UT_WTRANK, UT_HYCJ}) {
        UnitCreateInfo info;
        info.unitTable = &table;
        info.type = type;
        std::unique_ptr<CUnit> unit(ConstructUnit(type, info));
        EXPECT_NE(unit, nullptr) << UnitTypeKeyword(type);
    }
}

} // namespace
