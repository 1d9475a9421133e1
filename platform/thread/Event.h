#pragma once
// Events and the waits the suite's threads use to stop each other. A
// manual-reset event stays set until Reset; an auto-reset event releases one
// waiter and resets itself.

#include "platform/base/WinTypes.h"

#include <cstddef>

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

namespace plat {

class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when signalled within `ms` (INFINITE waits for ever).
    bool Wait(DWORD ms = INFINITE);
    bool IsSet() const;
    bool IsManualReset() const { return m_manual; }

private:
    friend DWORD WaitForEvents(size_t, Event* const*, bool, DWORD);
    bool m_manual;
    bool m_set;
};

// WAIT_OBJECT_0 + i for the first set event (all of them with waitAll),
// WAIT_TIMEOUT, or WAIT_FAILED for bad arguments.
DWORD WaitForEvents(size_t count, Event* const* events, bool waitAll, DWORD ms);

} // namespace plat

DWORD WaitForSingleObject(plat::Event& event, DWORD ms);
DWORD WaitForMultipleObjects(DWORD count, plat::Event* const* events, BOOL waitAll, DWORD ms);
inline BOOL SetEvent(plat::Event& e) { e.Set(); return TRUE; }
inline BOOL ResetEvent(plat::Event& e) { e.Reset(); return TRUE; }
