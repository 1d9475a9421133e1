/*
 * Keeps two switches and a count of busy tasks in function statics; BeginBusyTask and EndBusyTask
 * set the busy flag from that count.
 */
#include "terminal/shell/app/TerminalFlags.h"

bool& TerminalBusyFlag()
{
    static bool busy = false;
    return busy;
}

bool& HistoryChangedFlag()
{
    static bool changed = false;
    return changed;
}

namespace {
int& TerminalBusyTasks()
{
    static int tasks = 0;
    return tasks;
}
} // namespace

void BeginBusyTask()
{
    ++TerminalBusyTasks();
    TerminalBusyFlag() = true;
}

void EndBusyTask()
{
    int& tasks = TerminalBusyTasks();
    // An end without a begin leaves the count at zero.
    if (tasks > 0)
        --tasks;
    TerminalBusyFlag() = tasks > 0;
}

int BusyTaskCount() { return TerminalBusyTasks(); }
