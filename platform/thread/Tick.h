#pragma once
// Milliseconds of a monotonic clock, wrapping at 32 bits like the Windows
// tick count (compare with unsigned differences), and a plain sleep.

#include "platform/base/WinTypes.h"

DWORD GetTickCount();
void Sleep(DWORD ms);
DWORD GetCurrentThreadId();

namespace plat {
// The full 64-bit milliseconds behind GetTickCount.
uint64_t TickCount64();
} // namespace plat
