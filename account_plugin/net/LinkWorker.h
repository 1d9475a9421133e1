#pragma once
// Threads for the links' long work (a download of every user's data): each
// piece of work runs at once on a thread of its own, as a thread started
// for it would. A thread whose work has ended waits for the next piece
// instead of ending, so a link that downloads again, or a new link, does not
// start and tear down a thread each time.

#include <functional>

// Hands work to an idle worker, or to a new one when none is idle. The
// callable is destroyed on the worker as soon as it returns; work that
// signals its end to a waiter (who may then destroy what it touched) does
// that last. False when no thread could be started: the work is not run.
bool RunOnLinkWorker(std::function<void()> work);
