/*
 * Reads the steady clock in milliseconds, which changes of the system time do not move, and offers
 * sleeping and the kernel's thread id.
 */
#include "platform/thread/Tick.h"

#include <chrono>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace plat {
uint64_t TickCount64()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
} // namespace plat

// Keeps the low 32 bits, which wrap after about 49.7 days; unsigned differences survive this: 5 -
// 0xFFFFFFFB is 10.
DWORD GetTickCount() { return static_cast<DWORD>(plat::TickCount64()); }

void Sleep(DWORD ms)
{
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }
