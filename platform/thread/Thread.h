#pragma once
// A worker thread. There is no killing: a thread is asked to stop (by an
// event or a flag of the caller's), waited for with a time-out, and when it
// does not end in time the caller abandons it with Detach. Everything the
// thread touches must then outlive it (keep it in shared state).

#include "platform/base/WinTypes.h"

#include <functional>
#include <memory>

namespace plat {

class Thread {
public:
    Thread() = default;
    // An unjoined thread is abandoned, never waited for without bound.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when a thread is running already or it cannot be started.
    bool Start(std::function<void()> body);
    // True when the thread has ended within `ms` (INFINITE waits).
    bool Join(DWORD ms);
    // Lets a thread that did not end in time run on by itself.
    void Detach();
    bool IsRunning() const;
    bool IsStarted() const { return m_state != nullptr; }
    DWORD Id() const; // 0 before start

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace plat

// WAIT_OBJECT_0 when the thread has ended within `ms`, else WAIT_TIMEOUT.
DWORD WaitForSingleObject(plat::Thread& thread, DWORD ms);
