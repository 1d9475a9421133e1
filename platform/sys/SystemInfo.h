#pragma once
// Trace output and the version answers the suite asks for.

#include "platform/base/WinTypes.h"

// One trace line of GBK text for the debugger: written to stderr (as
// UTF-8) only when QOR_DEBUG_OUTPUT is set to anything but 0.
void OutputDebugStringA(const char* text);
bool DebugOutputWanted();
inline void OutputDebugString(const char* text) { OutputDebugStringA(text); }

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};
using OSVERSIONINFO = OSVERSIONINFOA;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// The suite checks for a current NT system: 10.0, build 19045.
BOOL GetVersionExA(OSVERSIONINFOA* info);
inline BOOL GetVersionEx(OSVERSIONINFOA* info) { return GetVersionExA(info); }
// Major version in the low byte, minor in the next, as Windows packs it.
DWORD GetVersion();
