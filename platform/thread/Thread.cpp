/*
 * Runs a function on a std::thread and adds what that class lacks, a wait with a time-out. The
 * worker sets an event once the function has returned, and waiting, state queries and destruction
 * go by that event. Both sides share the State, so it lasts until the later of them lets go.
 */
#include "platform/thread/Thread.h"
#include "platform/thread/Event.h"
#include "platform/thread/Tick.h"

#include <atomic>
#include <thread>

namespace plat {

struct Thread::State {
    // Manual-reset, so a successful Join does not use the signal up and IsRunning stays false
    // afterwards.
    Event done{true, false};
    std::atomic<DWORD> id{0};
    std::thread thread;
};

Thread::~Thread()
{
    if (m_state && m_state->thread.joinable()) {
        // Destroying a std::thread that is still joinable terminates the program, so it is either
        // joined or detached here.
        if (m_state->done.IsSet())
            m_state->thread.join();
        else
            m_state->thread.detach();
    }
}

bool Thread::Start(std::function<void()> body)
{
    if (!body || IsRunning())
        return false;
    if (m_state && m_state->thread.joinable())
        m_state->thread.join(); // the earlier run has ended
    auto state = std::make_shared<State>();
    Event started(true, false);
    try {
        // The thread holds its own reference, so abandoning it is safe.
        state->thread = std::thread([state, &started, body = std::move(body)]() mutable {
            state->id = GetCurrentThreadId();
            started.Set();
            body();
            state->done.Set();
        });
    } catch (...) {
        return false;
    }
    // The worker uses `started` by reference in this stack frame, so Start has to wait for it; the
    // id is stored by then too.
    started.Wait(INFINITE);
    m_state = std::move(state);
    return true;
}

bool Thread::Join(DWORD ms)
{
    if (!m_state)
        return true;
    if (!m_state->done.Wait(ms))
        return false;
    if (m_state->thread.joinable())
        m_state->thread.join();
    return true;
}

void Thread::Detach()
{
    if (m_state && m_state->thread.joinable())
        m_state->thread.detach();
    m_state.reset();
}

bool Thread::IsRunning() const { return m_state && !m_state->done.IsSet(); }

DWORD Thread::Id() const { return m_state ? m_state->id.load() : 0; }

} // namespace plat

DWORD WaitForSingleObject(plat::Thread& thread, DWORD ms) { return thread.Join(ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }
