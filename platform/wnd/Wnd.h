#pragma once
// Windows that receive the system's numbered messages.
//
// A Wnd gets a handle (HWND) when it is made; the handle is a number that is
// never reused, so a message to a window that has gone is dropped instead of
// reaching freed memory. All windows live on the GUI thread:
// - PostMessage queues from any thread;
// - SendMessage calls at once on the GUI thread and, from another thread,
//   waits until the GUI thread has handled it; a SendCancel lets a closing
//   link give up waiting, so it never deadlocks against the GUI thread;
// - timers are per (window, id): SetTimer with a live id restarts it; they
//   fire inside modal loops too, as they run on Qt's event loop;
// - PumpMessages handles what is waiting and returns.

#include "platform/wnd/Messages.h"

#include <QWidget>

#include <atomic>
#include <memory>

namespace plat {

class Wnd {
public:
    Wnd();
    virtual ~Wnd();
    Wnd(const Wnd&) = delete;
    Wnd& operator=(const Wnd&) = delete;

    HWND GetSafeHwnd() const { return m_hwnd; }
    operator HWND() const { return m_hwnd; }

    // Every message to the window, on the GUI thread.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The widget that shows the window, when it has one.
    virtual QWidget* widget() { return nullptr; }

    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    BOOL KillTimer(UINT_PTR id);

private:
    HWND m_hwnd;
};

// The live window of a handle; nullptr for a handle that names none.
Wnd* FromHandle(HWND hwnd);
bool IsGuiThread();
// Handles what is waiting in the GUI thread's queue (messages, timers,
// paints) and returns.
void PumpMessages();

// Lets a sender stop waiting; once cancelled it stays so.
class SendCancel {
public:
    SendCancel();
    ~SendCancel();
    void Cancel();
    bool IsCancelled() const;
    struct Shared;
    std::shared_ptr<Shared> shared() const { return m_shared; }

private:
    std::shared_ptr<Shared> m_shared;
};

// SendMessage that gives up when cancel is cancelled (before or while it
// waits); *delivered tells whether the window handled it.
LRESULT SendMessageCancellable(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const SendCancel* cancel,
                               bool* delivered = nullptr);

} // namespace plat

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
inline BOOL PostMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return PostMessage(h, m, w, l); }
inline LRESULT SendMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessage(h, m, w, l); }
BOOL IsWindow(HWND hwnd);
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, void* unused = nullptr);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
