/*
 * Runs the hook if one is set, otherwise pumps messages at a limited rate.
 */
#include "terminal/formula/FormulaPump.h"

#include "terminal/view/MessagePump.h"

#include <chrono>

std::function<void()>& FormulaPumpHook()
{
    static std::function<void()> hook;
    return hook;
}

void FormulaPumpIfDue()
{
    if (FormulaPumpHook()) {
        FormulaPumpHook()();
        return;
    }
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last;
    const Clock::time_point now = Clock::now();
    if (now - last < std::chrono::milliseconds(20))
        return;
    // Stored before pumping, so a nested call from a message handler meets the same 20 ms limit.
    last = now;
    PumpMessages();
}
