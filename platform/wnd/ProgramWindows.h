#pragma once
// What crosses between the suite's programs: registered messages by name,
// broadcast to the programs' top-level windows; WM_COPYDATA payloads to
// another program's window; finding a program's window.
//
// Each process that registers a top-level window listens on a Unix-domain
// socket "wnd-<pid>.sock" in the per-user runtime folder (mode 0700; peers
// of another user are refused). Only names, integers and payloads cross:
// a registered number is turned back into its name before it leaves.
// Windows of another process appear here as handles that SendMessage and
// PostMessage route over the socket.

#include "platform/ipc/NamedMutex.h"
#include "platform/wnd/Wnd.h"

#include <string>
#include <vector>

namespace plat {

// Makes the window reachable from the other programs under the program's
// name (e.g. "QorW") and a title. Unregistered when the window goes.
bool RegisterTopLevelWindow(Wnd* window, const char* program, const char* title = "");
void UnregisterTopLevelWindow(Wnd* window);

// The first window of that program (any title when title is null or empty),
// in this process or another; nullptr when there is none.
HWND FindProgramWindow(const char* program, const char* title = nullptr);

// Posts a registered message to every top-level window of every program
// (this one included). Numbers below 0xC000 are refused.
bool BroadcastRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam);

bool IsRemoteHandle(HWND hwnd);
// WM_COPYDATA and registered messages to another process's window; the
// caller waits at most timeoutMs for the answer. 0 when it did not arrive.
LRESULT SendRemoteMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs = 5000);
bool PostRemoteMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Largest WM_COPYDATA payload that crosses.
constexpr DWORD kMaxCopyData = 1u << 20;

} // namespace plat
