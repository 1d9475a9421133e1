#pragma once
// Helper threads for the loaders of the security table: work handed to them
// runs beside the GUI thread's own. A loader never waits for a helper to
// begin: what the helpers have not taken when the loader needs it, the loader
// does itself.

#include <atomic>
#include <chrono>
#include <functional>

// Queues task for a helper (two or three, started at the first call). False when no
// thread could be started; the caller then does the work itself.
bool RunOnLoadHelper(std::function<void()> task);

// Waits until the helpers have done with every task handed to them (and let
// go of what the tasks held), so that no load goes on past its loader.
void WaitForLoadHelpers();

// Waits while state is busy (a helper is at the work it guards), for at most
// the given time, as long as the work would take the caller itself; the
// state it finds at the end.
int WaitWhileBusy(const std::atomic<int>& state, int busy, std::chrono::steady_clock::duration most);
