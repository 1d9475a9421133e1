#pragma once
// Helper threads for the loaders of the security table: work handed to them
// runs beside the GUI thread's own. A loader never waits for a helper to
// begin: what the helpers have not taken when the loader needs it, the loader
// does itself.

#include <functional>

// Queues task for a helper (two, started at the first call). False when no
// thread could be started; the caller then does the work itself.
bool RunOnLoadHelper(std::function<void()> task);
