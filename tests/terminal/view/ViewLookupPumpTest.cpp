/*
 * Checks how waiting messages are handled and how typed characters reach the keyboard genie. The
 * pump tests post messages to small windows that log them, then let PumpMessages deliver them
 * while the running flag is set, cleared or cleared midway. The genie test replaces the dialog
 * with hooks and follows single characters, and the two halves of double-byte ones, through to the
 * text handed over. The running flag and the hooks are shared by the process, so the tests that
 * change them put them back.
 */
#include "terminal/view/GenieKeys.h"
#include "terminal/view/MessagePump.h"
#include "tests/support/TestGenie.h"

#include "ViewLookupTestView.h"

#include <gtest/gtest.h>

namespace {

// Logs each message before the handler runs, so a message that clears the running flag is itself
// still counted.
struct Counter : plat::Wnd {
    std::vector<UINT> got;
    std::function<void(UINT)> onMessage;
    LRESULT OnMessage(UINT m, WPARAM, LPARAM) override
    {
        got.push_back(m);
        if (onMessage)
            onMessage(m);
        return 0;
    }
};

// Sets the running flag again on leaving the scope, even after a failure, since pumping in later
// tests would otherwise handle nothing.
struct Running {
    ~Running() { AppRunningFlag() = 1; }
};

} // namespace

TEST(MessagePump, HandlesWhatWaitsWhileTheProgramRuns)
{
    Counter w;
    PostMessage(w.GetSafeHwnd(), WM_USER + 1, 0, 0);
    PostMessage(w.GetSafeHwnd(), WM_USER + 2, 0, 0);
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_EQ(w.got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    // The result tells whether the program still runs, not whether there was work: an empty queue
    // also gives 1.
    EXPECT_EQ(PumpMessages(), 1);
}

TEST(MessagePump, AtShutdownReturnsZeroAndHandlesNothingMore)
{
    Running restore;
    Counter w;
    // Cleared by a handler: what follows it is not handled.
    w.onMessage = [](UINT m) {
        if (m == WM_USER + 1)
            AppRunningFlag() = 0;
    };
    PostMessage(w.GetSafeHwnd(), WM_USER + 1, 0, 0);
    PostMessage(w.GetSafeHwnd(), WM_USER + 2, 0, 0);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(w.got, (std::vector<UINT>{WM_USER + 1}));

    // Cleared before: the waiting message is not handled.
    Counter v;
    PostMessage(v.GetSafeHwnd(), WM_USER + 3, 0, 0);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_TRUE(v.got.empty());
    // The message held back above was not thrown away; once the flag is set again, the next pump
    // delivers it.
    AppRunningFlag() = 1;
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_EQ(v.got, (std::vector<UINT>{WM_USER + 3}));
}

TEST(MessagePump, AViewThatClosesDuringAPumpLeavesTheLookUpsSound)
{
    viewtest::ResetViewState();
    viewtest::ViewShelf shelf;
    viewtest::TestView* com = shelf.Make(ViewClass::Com);
    com->stock = 7;
    com->onMessage = [&](UINT m) {
        if (m == WM_CLOSE)
            shelf.Close(com);
    };
    PostMessage(com->GetSafeHwnd(), WM_CLOSE, 0, 0);
    // Posting only queues the close, so the view is still there and active until the pump runs.
    EXPECT_EQ(GetActiveViewStock(), 7);
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_EQ(ViewRegistry().GetCount(), 0);
    EXPECT_EQ(GetActiveViewStock(), -1);
    EXPECT_EQ(FindViewByKind("Com"), nullptr);
    // No chart is left and none is asserted; the call only has to return without reaching for the
    // closed view.
    ShowInChartView(1, nullptr, 0, 5);
}

TEST(GenieKeys, CharactersOpenTheGenieAndDoubleBytesAreCollected)
{
    Counter main, view, other;
    qortest::TestGenieHost& hooks = qortest::TestGenie();
    std::vector<std::string> opened, ran;
    int busyInside = -1;
    int busy = -1;
    hooks.mainWindow = main.GetSafeHwnd();
    // Stands in for the dialog: records the opening character and the busy value seen while it is
    // open. It answers false for "?", as a cancelled dialog would, so "?" is among the opened but
    // not among the choices run.
    hooks.runGenie = [&](POINT, const std::string& first, int& kind, std::string& text) {
        opened.push_back(first);
        busyInside = busy;
        kind = 2;
        text = "choice " + first;
        return first != "?";
    };
    hooks.runChoice = [&](int kind, const std::string& text) { ran.push_back(std::to_string(kind) + text); };

    struct Case {
        unsigned ch;
        int result;
    } cases[] = {{'6', 1}, {'a', 1}, {'Z', 1}, {'.', 1}, {'?', 1}, {' ', 0}, {'-', 0}, {13, 0}, {0x7F, 0}};
    // Letters, digits, "." and "?" open the genie. Space, "-", carriage return and 0x7F are left
    // to the caller with 0.
    for (const Case& c : cases)
        EXPECT_EQ(OpenKeyboardGenieOnKey(WM_CHAR, c.ch, view.GetSafeHwnd(), &busy), c.result) << c.ch;
    EXPECT_EQ(opened, (std::vector<std::string>{"6", "a", "Z", ".", "?"}));
    EXPECT_EQ(ran, (std::vector<std::string>{"2choice 6", "2choice a", "2choice Z", "2choice ."}));
    EXPECT_EQ(busyInside, 1);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(OpenKeyboardGenieOnKey(WM_KEYDOWN, '6', view.GetSafeHwnd(), &busy), 0);

    // Lead byte, then trail byte for the same window: handed over by timer 100.
    EXPECT_EQ(OpenKeyboardGenieOnKey(WM_CHAR, 0xD6, view.GetSafeHwnd(), &busy), 0);
    EXPECT_EQ(OpenKeyboardGenieOnKey(WM_CHAR, 0xD0, view.GetSafeHwnd(), &busy), 0);
    HWND from = nullptr;
    EXPECT_EQ(TakeCollectedGenieText(&from), "\xD6\xD0");
    EXPECT_EQ(from, view.GetSafeHwnd());
    EXPECT_EQ(TakeCollectedGenieText(), "");
    // Succeeds only if the timer was set on the main window, which is where the collected text
    // gets picked up.
    ASSERT_TRUE(KillTimer(main.GetSafeHwnd(), kGenieTimerId));

    // A second byte for another window starts over; nothing is handed over half.
    EXPECT_EQ(OpenKeyboardGenieOnKey(WM_CHAR, 0xB0, view.GetSafeHwnd(), &busy), 0);
    EXPECT_EQ(OpenKeyboardGenieOnKey(WM_CHAR, 0xA1, other.GetSafeHwnd(), &busy), 0);
    EXPECT_EQ(TakeCollectedGenieText(), "");
    // A digit opens the genie at once and does not complete the waiting byte, which is dropped.
    EXPECT_EQ(OpenKeyboardGenieOnKey(WM_CHAR, '7', other.GetSafeHwnd(), &busy), 1);
    EXPECT_EQ(TakeCollectedGenieText(), "");
    // The hooks refer to local variables of this test and must not outlive it.
    qortest::ResetTestGenie();
    // Without the genie dialog nothing is shown.
    EXPECT_EQ(OpenKeyboardGenieOnKey(WM_CHAR, '7', other.GetSafeHwnd(), &busy), 0);
}
