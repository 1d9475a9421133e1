/*
 * Implements events that threads set, reset and wait for, singly or in groups. After construction
 * the code here reads and changes the set flags only under g_mutexEvent, and Set wakes every
 * waiter to check its own events again. Event::Wait and the two Windows-named functions all lead
 * to WaitForEvents.
 */
#include "platform/thread/Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace plat {

namespace {
// One lock and one condition for all events: a wait on several events and
// the consuming of an auto-reset event are then single steps.
std::mutex g_mutexEvent;
std::condition_variable g_changed;
} // namespace

Event::Event(bool manualReset, bool initiallySet) : m_manual(manualReset), m_set(initiallySet) {}

Event::~Event() = default;

void Event::Set()
{
    {
        std::lock_guard<std::mutex> lock(g_mutexEvent);
        m_set = true;
    }
    // Waiters for different events share this condition; waking just one could pick a thread whose
    // event is still unset.
    g_changed.notify_all();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(g_mutexEvent);
    m_set = false;
}

bool Event::IsSet() const
{
    std::lock_guard<std::mutex> lock(g_mutexEvent);
    return m_set;
}

bool Event::Wait(DWORD ms)
{
    Event* self = this;
    return WaitForEvents(1, &self, false, ms) == WAIT_OBJECT_0;
}

DWORD WaitForEvents(size_t count, Event* const* events, bool waitAll, DWORD ms)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !events)
        return WAIT_FAILED;
    for (size_t i = 0; i < count; ++i)
        if (!events[i])
            return WAIT_FAILED;
    // A fixed end time, so wake-ups caused by other events do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lock(g_mutexEvent);
    for (;;) {
        if (waitAll) {
            bool all = true;
            for (size_t i = 0; i < count && all; ++i)
                all = events[i]->m_set;
            // Auto-reset events are consumed only once all are set; until then the waiter takes
            // none.
            if (all) {
                for (size_t i = 0; i < count; ++i)
                    if (!events[i]->m_manual)
                        events[i]->m_set = false;
                return WAIT_OBJECT_0;
            }
        } else {
            // The lowest set index wins, and only that event is consumed.
            for (size_t i = 0; i < count; ++i) {
                if (events[i]->m_set) {
                    if (!events[i]->m_manual)
                        events[i]->m_set = false;
                    return WAIT_OBJECT_0 + static_cast<DWORD>(i);
                }
            }
        }
        // Tested after the flags, so a zero time-out still takes an event that is already set.
        if (ms == 0)
            return WAIT_TIMEOUT;
        if (ms == INFINITE)
            g_changed.wait(lock);
        else if (g_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look: a Set may have come with the time-out.
            ms = 0;
        }
    }
}

} // namespace plat

DWORD WaitForSingleObject(plat::Event& event, DWORD ms)
{
    plat::Event* e = &event;
    return plat::WaitForEvents(1, &e, false, ms);
}

DWORD WaitForMultipleObjects(DWORD count, plat::Event* const* events, BOOL waitAll, DWORD ms)
{
    return plat::WaitForEvents(count, events, waitAll != FALSE, ms);
}
