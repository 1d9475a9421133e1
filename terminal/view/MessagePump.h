#pragma once
// Keeps the GUI alive inside long loops (file scans, downloads, screens):
// they call PumpMessages between steps and stop when it returns 0.

#include <atomic>

// Set while the application runs; the shell clears it when it shuts down.
std::atomic<int>& AppRunningFlag();

// Handles every waiting message. Returns 0 once the application is shutting
// down: when a handler cleared the flag, the messages after it are dropped,
// not handled; when it was cleared before, nothing is handled. 1 when the
// queue was emptied while the application runs.
int PumpMessages();
