// The formula tools' pump: waiting messages are handled on a call once 20 ms
// have passed since the last pump and not before; the hook replaces it.

#include "terminal/formula/FormulaPump.h"

#include "platform/wnd/Wnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class PumpCatcher : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == 9871)
            ++seen;
        return plat::Wnd::OnMessage(message, wParam, lParam);
    }
    int seen = 0;
};

} // namespace

TEST(FormulaPump, PumpsAtMostEveryTwentyMilliseconds)
{
    using Clock = std::chrono::steady_clock;
    PumpCatcher w;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    PostMessage(w.GetSafeHwnd(), 9871, 0, 0);
    FormulaPumpIfDue();
    const Clock::time_point pumped = Clock::now();
    EXPECT_EQ(w.seen, 1);
    PostMessage(w.GetSafeHwnd(), 9871, 0, 0);
    FormulaPumpIfDue();
    if (Clock::now() - pumped < std::chrono::milliseconds(19)) {
        EXPECT_EQ(w.seen, 1) << "pumped again within 20 ms";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    FormulaPumpIfDue();
    EXPECT_EQ(w.seen, 2);
    // The hook replaces the pump on every call.
    int hooked = 0;
    FormulaPumpHook() = [&] { ++hooked; };
    PostMessage(w.GetSafeHwnd(), 9871, 0, 0);
    for (int i = 0; i < 3; ++i)
        FormulaPumpIfDue();
    FormulaPumpHook() = nullptr;
    EXPECT_EQ(hooked, 3);
    EXPECT_EQ(w.seen, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    FormulaPumpIfDue();
    EXPECT_EQ(w.seen, 3);
}
