// The terminal as it starts, its screens opened as the customer opens them;
// then no hook slot may be empty but the test seams.

#include "tests/apps/qorw/QorWStart.h"

#include "tests/apps/HookSlots.h"

#include "terminal/view/ViewKinds.h"
#include "terminal/view/ViewRegistry.h"

#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"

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
    EXPECT_GT(report.slotCount, 100u);
    EXPECT_TRUE(report.unlisted.empty() && report.filledButListed.empty()) << hookslots::Describe(report);
}

} // namespace
