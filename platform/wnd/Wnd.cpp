/*
 * Keeps a process-wide table that maps handle numbers to live windows, along with their timers and
 * the mouse capture, under one mutex. Posts, timer ticks and sends that stay in this process end
 * in Deliver, which looks the handle up at that moment, so a window destroyed in the meantime just
 * misses the message. Work from other threads is queued to the GUI thread, and a blocking send
 * then waits on state it shares with the queued call. Handlers run with the table's mutex
 * released, because they may call back into these functions.
 */
#include "platform/wnd/Wnd.h"

#include "platform/wnd/ProgramWindows.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace plat {

namespace {

struct Registry {
    std::mutex lock;
    std::map<uintptr_t, Wnd*> windows;
    uintptr_t next = 0x10000; // clear of HWND_BROADCAST and small numbers
    std::map<std::pair<uintptr_t, UINT_PTR>, QTimer*> timers;
    HWND capture = nullptr;
};

Registry& registry()
{
    // Allocated once and left alive, so windows destroyed during static teardown can still take
    // themselves out of it.
    static Registry* r = new Registry;
    return *r;
}

// Runs fn on the GUI thread later (queued), from any thread.
void QueueOnGui(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

// Sets *delivered when the handle names a window, even if its OnMessage ignored the message and
// returned 0. The lookup's lock is released before OnMessage runs, so a handler may set timers or
// change the capture.
LRESULT Deliver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* delivered)
{
    Wnd* w = FromHandle(hwnd);
    if (delivered)
        *delivered = w != nullptr;
    return w ? w->OnMessage(message, wParam, lParam) : 0;
}

// Message boxes find their owner window through the handle; the window
// layer is there wherever a box can show, so it is provided as it loads.
class WindowBoxOwners final : public BoxOwners {
public:
    QWidget* OwnerOf(HWND hwnd) override
    {
        Wnd* w = FromHandle(hwnd);
        QWidget* widget = w ? w->widget() : nullptr;
        return widget ? widget->window() : nullptr;
    }
};

WindowBoxOwners g_boxOwners;
// The comma expression runs Provide during static initialization; g_boxOwners stands above it in
// the same file and is therefore constructed first.
const bool g_boxOwnersProvided = (BoxOwners::Provide(&g_boxOwners), true);

} // namespace

struct SendCancel::Shared {
    std::mutex lock;
    std::condition_variable wake;
    bool cancelled = false;
};

SendCancel::SendCancel() : m_shared(std::make_shared<Shared>()) {}
// Cancelling here wakes senders still waiting and makes their queued calls return early; the
// shared state lives on until the last of them lets go.
SendCancel::~SendCancel() { Cancel(); }

void SendCancel::Cancel()
{
    {
        // The flag changes under the lock, so a waiter that has just tested it cannot go to sleep
        // and miss the notify.
        std::lock_guard<std::mutex> g(m_shared->lock);
        m_shared->cancelled = true;
    }
    m_shared->wake.notify_all();
}

bool SendCancel::IsCancelled() const
{
    std::lock_guard<std::mutex> g(m_shared->lock);
    return m_shared->cancelled;
}

Wnd::Wnd()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    m_hwnd = reinterpret_cast<HWND>(r.next++);
    r.windows.emplace(reinterpret_cast<uintptr_t>(m_hwnd), this);
}

Wnd::~Wnd()
{
    Registry& r = registry();
    std::vector<QTimer*> dead;
    {
        // Handle, timers and capture go in one locked step, so no other thread sees the window
        // half removed.
        std::lock_guard<std::mutex> g(r.lock);
        const uintptr_t h = reinterpret_cast<uintptr_t>(m_hwnd);
        r.windows.erase(h);
        for (auto it = r.timers.begin(); it != r.timers.end();) {
            if (it->first.first == h) {
                dead.push_back(it->second);
                it = r.timers.erase(it);
            } else {
                ++it;
            }
        }
        if (r.capture == m_hwnd)
            r.capture = nullptr;
    }
    for (QTimer* t : dead) {
        t->stop();
        // A window can be destroyed from inside its own timer's tick; deleteLater keeps the QTimer
        // alive until that signal has returned.
        t->deleteLater();
    }
}

LRESULT Wnd::OnMessage(UINT, WPARAM, LPARAM) { return 0; }

UINT_PTR Wnd::SetTimer(UINT_PTR id, UINT elapseMs) { return ::SetTimer(m_hwnd, id, elapseMs); }
BOOL Wnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hwnd, id); }

Wnd* FromHandle(HWND hwnd)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == r.windows.end() ? nullptr : it->second;
}

bool IsGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Handlers run inside this call, so a window the caller knew before may be gone afterwards. From
// any other thread it does nothing.
void PumpMessages()
{
    if (!IsGuiThread())
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// On the GUI thread, or with no application object, the handler runs directly in the caller.
// Otherwise the call is queued and the caller sleeps until it is done or cancelled. Cancelling
// before the handler starts drops the message; cancelling while it runs only ends the wait, with
// result 0 and *delivered false, and the handler still finishes.
LRESULT SendMessageCancellable(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const SendCancel* cancel, bool* delivered)
{
    if (delivered)
        *delivered = false;
    if (cancel && cancel->IsCancelled())
        return 0;
    if (IsGuiThread() || !QCoreApplication::instance())
        return Deliver(hwnd, message, wParam, lParam, delivered);
    if (!FromHandle(hwnd))
        return 0;

    struct Pending {
        std::shared_ptr<SendCancel::Shared> wait;
        bool done = false;
        bool handled = false;
        LRESULT result = 0;
    };
    // The waiting side and the GUI side share the state; either may outlive the other.
    auto p = std::make_shared<Pending>();
    // With a SendCancel, its own lock and condition are used, so Cancel wakes this wait directly.
    // Several sends may share them, which is why each has its own done flag and the wake-ups use
    // notify_all.
    p->wait = cancel ? cancel->shared() : std::make_shared<SendCancel::Shared>();
    QueueOnGui([p, hwnd, message, wParam, lParam] {
        {
            std::lock_guard<std::mutex> g(p->wait->lock);
            if (p->wait->cancelled)
                return;
        }
        // The lock is not held during Deliver, so Cancel can get through while a slow handler
        // runs.
        bool handled = false;
        const LRESULT r = Deliver(hwnd, message, wParam, lParam, &handled);
        {
            std::lock_guard<std::mutex> g(p->wait->lock);
            p->result = r;
            p->handled = handled;
            p->done = true;
        }
        p->wait->wake.notify_all();
    });
    std::unique_lock<std::mutex> g(p->wait->lock);
    p->wait->wake.wait(g, [&] { return p->done || p->wait->cancelled; });
    // A finished call wins over a cancel that arrives at the same time: its result is still
    // returned.
    if (!p->done)
        return 0;
    if (delivered)
        *delivered = p->handled;
    return p->result;
}

} // namespace plat

using plat::registry;

// TRUE for a local window means queued, not handled. Even on the GUI thread the handler runs
// later, from the event loop.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == HWND_BROADCAST)
        return plat::BroadcastRegisteredMessage(message, wParam, lParam) ? TRUE : FALSE;
    if (plat::IsRemoteHandle(hwnd))
        return plat::PostRemoteMessage(hwnd, message, wParam, lParam) ? TRUE : FALSE;
    if (!plat::FromHandle(hwnd) || !QCoreApplication::instance())
        return FALSE;
    plat::QueueOnGui([=] { plat::Deliver(hwnd, message, wParam, lParam, nullptr); });
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (plat::IsRemoteHandle(hwnd))
        return plat::SendRemoteMessage(hwnd, message, wParam, lParam);
    return plat::SendMessageCancellable(hwnd, message, wParam, lParam, nullptr, nullptr);
}

BOOL IsWindow(HWND hwnd) { return plat::FromHandle(hwnd) ? TRUE : FALSE; }

// Id 0 is refused because 0 is the failure result. From another thread the id is returned before
// the timer exists, as the work is queued. The period is capped because QTimer takes an int:
// 0xFFFFFFFF becomes 0x7FFFFFFF instead of -1.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, void*)
{
    if (!plat::FromHandle(hwnd) || id == 0)
        return 0;
    if (!plat::IsGuiThread()) {
        plat::QueueOnGui([=] { ::SetTimer(hwnd, id, elapseMs); });
        return id;
    }
    plat::Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    const auto key = std::make_pair(reinterpret_cast<uintptr_t>(hwnd), id);
    // operator[] adds a null entry for a new key, so a null here means the timer has yet to be
    // made.
    QTimer*& t = r.timers[key];
    if (!t) {
        t = new QTimer(QCoreApplication::instance());
        // The tick captures the handle rather than the Wnd pointer, so it is looked up afresh each
        // time.
        QObject::connect(t, &QTimer::timeout, [hwnd, id] { plat::Deliver(hwnd, WM_TIMER, id, 0, nullptr); });
    }
    // The same id again starts the count anew with the new period.
    t->start(static_cast<int>(std::min<UINT>(elapseMs, 0x7FFFFFFF)));
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    // Queued like SetTimer, so a set followed by a kill from the same thread keeps its order. TRUE
    // here does not tell whether the timer existed.
    if (!plat::IsGuiThread()) {
        plat::QueueOnGui([=] { ::KillTimer(hwnd, id); });
        return TRUE;
    }
    plat::Registry& r = registry();
    QTimer* t = nullptr;
    {
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.timers.find(std::make_pair(reinterpret_cast<uintptr_t>(hwnd), id));
        if (it == r.timers.end())
            return FALSE;
        t = it->second;
        r.timers.erase(it);
    }
    t->stop();
    t->deleteLater();
    return TRUE;
}

HWND SetCapture(HWND hwnd)
{
    plat::Wnd* w = plat::FromHandle(hwnd);
    plat::Registry& r = registry();
    HWND old;
    {
        std::lock_guard<std::mutex> g(r.lock);
        old = r.capture;
        r.capture = w ? hwnd : nullptr;
    }
    if (w && w->widget())
        w->widget()->grabMouse();
    // Sent after the lock is released, since the handler may call GetCapture and the mutex is not
    // recursive. Capturing again for the same window sends nothing.
    if (old && old != hwnd)
        SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture()
{
    plat::Registry& r = registry();
    HWND old;
    {
        std::lock_guard<std::mutex> g(r.lock);
        old = r.capture;
        r.capture = nullptr;
    }
    if (plat::Wnd* w = plat::FromHandle(old)) {
        if (w->widget())
            w->widget()->releaseMouse();
        SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture()
{
    plat::Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.capture;
}
