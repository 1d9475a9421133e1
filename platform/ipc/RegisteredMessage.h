#pragma once
// Registered window messages: a name gives the same number for the life of
// the process, in the range 0xC000..0xFFFF. Numbers are local; what crosses
// to another program of the suite is the name (see the broadcast in ipc).

#include "platform/base/WinTypes.h"

#include <string>

// 0 for a null or empty name, or when the range is used up. Names match in
// any letter case, as window-message names do.
UINT RegisterWindowMessageA(const char* name);
inline UINT RegisterWindowMessage(const char* name) { return RegisterWindowMessageA(name); }

namespace plat {
// The name a registered number was made from; empty for any other number.
std::string RegisteredMessageName(UINT message);
// The number of a name registered in this process; 0 when it never was.
UINT FindRegisteredMessage(const char* name);
} // namespace plat
