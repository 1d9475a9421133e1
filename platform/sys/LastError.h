#pragma once
// The calling thread's last error code, set by the file and folder calls of
// platform/fs (ERROR_ALREADY_EXISTS after CreateDirectoryA of an existing
// folder, ...).

#include "platform/base/WinTypes.h"

DWORD GetLastError();
void SetLastError(DWORD code);

namespace plat {
// The system error code for an errno value.
DWORD ErrorFromErrno(int err);
} // namespace plat
