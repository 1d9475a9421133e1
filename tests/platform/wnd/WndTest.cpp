/*
 * Exercises message delivery, timers and capture on plain windows, then painting and mouse input
 * on widgets. Recorder and Chart write down what reaches them, and the tests compare those
 * records. What a worker thread sends or posts is handled when the GUI thread runs its event loop,
 * so a test has to pump before it looks at the result. The recorded vectors have no lock and rely
 * on handling staying on the GUI thread, which Recorder checks.
 */
#include "platform/wnd/Wnd.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Records each message and answers with the sum of its two parameters, so a reply shows that both
// arrived: 40 and 2 give 42. The onGui flag starts true and stays false after the first message
// handled on another thread. The hook runs after the recording, so it already finds its message in
// the vectors.
struct Recorder : plat::Wnd {
    std::vector<UINT> messages;
    std::vector<WPARAM> params;
    std::atomic<bool> onGui{true};
    std::function<void(UINT, WPARAM)> hook;
    LRESULT OnMessage(UINT m, WPARAM w, LPARAM l) override
    {
        if (!plat::IsGuiThread())
            onGui = false;
        messages.push_back(m);
        params.push_back(w);
        if (hook)
            hook(m, w);
        return static_cast<LRESULT>(w) + l;
    }
};

// Runs the event loop until done() holds, at most a bounded number of rounds.
template <class F>
bool PumpUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

} // namespace

TEST(Wnd, SendFromAWorkerRunsOnTheGuiThreadAndWaits)
{
    Recorder w;
    std::atomic<LRESULT> result{-1};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        result = SendMessage(w, WM_USER + 5, 40, 2);
        returned = true;
    });
    // The worker cannot return before the GUI thread handles the message.
    QThread::msleep(20);
    // The GUI thread has slept without pumping, so the send must still be open.
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(PumpUntil([&] { return returned.load(); }));
    // Joined only after the pumping: a join before it would block the thread the worker is waiting
    // for, and neither would go on.
    worker.join();
    EXPECT_EQ(result.load(), 42);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0], WM_USER + 5);
    EXPECT_TRUE(w.onGui.load());
    // On the GUI thread itself the call is direct.
    EXPECT_EQ(SendMessage(w, WM_USER, 1, 1), 2);
}

TEST(Wnd, CancelledSendReturnsAtOnce)
{
    Recorder w;
    plat::SendCancel cancel;
    std::atomic<bool> returned{false};
    // Starts as true, so the false expected below must have been written by the call.
    bool delivered = true;
    std::thread worker([&] {
        plat::SendMessageCancellable(w, WM_USER, 1, 0, &cancel, &delivered);
        returned = true;
    });
    // The GUI thread is busy (not pumping); the link closes and cancels.
    cancel.Cancel();
    // Can be joined without pumping, because a cancelled send no longer needs the GUI thread. The
    // cancel may come before the send begins or during its wait, and both must end the same way.
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(delivered);
    // Already cancelled: no wait at all, and the message is never handled.
    EXPECT_EQ(plat::SendMessageCancellable(w, WM_USER, 1, 0, &cancel), 0);
    // Gives a message left in the queue its chance to arrive; the empty list then shows that both
    // sends were dropped.
    plat::PumpMessages();
    EXPECT_TRUE(w.messages.empty());
}

TEST(Wnd, PostedMessagesArriveInOrderAndStaleHandlesAreDropped)
{
    HWND stale;
    {
        Recorder gone;
        stale = gone;
        // Accepted because the window still exists, but the window is gone before anything is
        // pumped.
        EXPECT_TRUE(PostMessage(stale, WM_USER, 0, 0));
    }
    Recorder w;
    EXPECT_FALSE(PostMessage(stale, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(stale, WM_USER, 1, 1), 0);
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_FALSE(IsWindow(nullptr));
    std::thread worker([&] {
        for (WPARAM i = 0; i < 50; ++i)
            PostMessage(w, WM_USER + 1, i, 0);
    });
    // A post does not wait for the GUI thread, so the worker can end before the first message is
    // handled.
    worker.join();
    plat::PumpMessages();
    // Exactly 50 also shows that the message posted to the destroyed window did not land in this
    // one.
    ASSERT_EQ(w.params.size(), 50u);
    for (WPARAM i = 0; i < 50; ++i)
        EXPECT_EQ(w.params[i], i);
    EXPECT_TRUE(w.onGui.load());
}

TEST(Wnd, TimersFireInsideAModalLoopAndReplaceTheirId)
{
    Recorder w;
    QDialog dialog;
    int ticks = 0;
    // Only ticks of timer 7 are counted, and the third closes the dialog, which ends exec below.
    w.hook = [&](UINT m, WPARAM id) {
        if (m == WM_TIMER && id == 7 && ++ticks == 3)
            dialog.accept();
    };
    // A period of 1000000 ms is nearly 17 minutes. If the second call did not replace it, the
    // dialog would not close in any useful time.
    EXPECT_EQ(w.SetTimer(7, 1000000), 7u);
    // Same id again: replaced, not doubled, with the new period.
    EXPECT_EQ(w.SetTimer(7, 5), 7u);
    EXPECT_EQ(SetTimer(nullptr, 7, 5), 0u);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(w.KillTimer(7));
    // The first call removed the timer, so the second has nothing to remove and says so.
    EXPECT_FALSE(w.KillTimer(7));
}

TEST(Wnd, CaptureFollowsTheWindowAndEndsWithIt)
{
    // Held by pointer so that it can be destroyed in mid-test while it has the capture.
    auto a = std::make_unique<Recorder>();
    Recorder b;
    SetCapture(*a);
    EXPECT_EQ(GetCapture(), a->GetSafeHwnd());
    SetCapture(b);
    // The window that loses the capture is told so, and the record shows it by the time SetCapture
    // returns.
    EXPECT_EQ(a->messages.back(), WM_CAPTURECHANGED);
    SetCapture(*a);
    a.reset();
    EXPECT_EQ(GetCapture(), nullptr);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
}

#include "platform/wnd/WndWidget.h"

namespace {

// Counts how often the face is drawn and keeps the mouse messages with their packed positions. The
// face is plain black, which makes a line drawn over it easy to tell.
struct Chart : plat::WndWidget {
    int paints = 0;
    std::vector<std::pair<UINT, LPARAM>> mouse;
    void OnPaint(CDC* dc) override
    {
        ++paints;
        dc->FillSolidRect(0, 0, width(), height(), RGB(0, 0, 0));
    }
    LRESULT OnMessage(UINT m, WPARAM, LPARAM l) override
    {
        if (m >= WM_MOUSEMOVE && m <= WM_MBUTTONUP)
            mouse.push_back({m, l});
        return 0;
    }
};

// grab renders the widget into a pixmap without a window on the screen, and paints the face first
// if that is due.
COLORREF Shown(QWidget& w, int x, int y) { return plat::FromQColor(QColor(w.grab().toImage().pixel(x, y))); }

} // namespace

TEST(WndWidget, DrawingOutsideAPaintStaysUntilTheFaceIsInvalidated)
{
    Chart c;
    c.resize(40, 30);
    EXPECT_EQ(Shown(c, 5, 5), RGB(0, 0, 0));
    EXPECT_EQ(c.paints, 1);
    {
        // A drag's rubber band, drawn by XOR on the retained surface.
        CClientDC dc(&c);
        // XOR with white turns black 000000 into ffffff, and the same line drawn again turns it
        // back to 000000. The second block can thus remove the line without painting the face.
        CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
        dc.SelectObject(&pen);
        dc.SetROP2(R2_XORPEN);
        dc.MoveTo(0, 5);
        dc.LineTo(40, 5);
    }
    EXPECT_EQ(Shown(c, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(c.paints, 1); // shown without drawing the face again
    {
        CClientDC dc(&c);
        CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
        dc.SelectObject(&pen);
        dc.SetROP2(R2_XORPEN);
        dc.MoveTo(0, 5);
        dc.LineTo(40, 5);
    }
    EXPECT_EQ(Shown(c, 5, 5), RGB(0, 0, 0));
    c.Invalidate();
    EXPECT_EQ(Shown(c, 5, 5), RGB(0, 0, 0));
    // The pixel was black before Invalidate too, so only the count shows that the face was drawn
    // again.
    EXPECT_EQ(c.paints, 2);
}

TEST(WndWidget, MouseEventsArriveAsNumberedMessages)
{
    Chart c;
    c.resize(40, 30);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(7, 9), QPointF(7, 9), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(8, 3), QPointF(8, 3), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers directly, so no event loop is needed before the check.
    QCoreApplication::sendEvent(&c, &press);
    QCoreApplication::sendEvent(&c, &release);
    ASSERT_EQ(c.mouse.size(), 2u);
    EXPECT_EQ(c.mouse[0].first, WM_LBUTTONDOWN);
    // One LPARAM carries both coordinates: x and y are taken back out of it as 7 and 9.
    EXPECT_EQ(GET_X_LPARAM(c.mouse[0].second), 7);
    EXPECT_EQ(GET_Y_LPARAM(c.mouse[0].second), 9);
    EXPECT_EQ(c.mouse[1].first, WM_RBUTTONUP);
}
