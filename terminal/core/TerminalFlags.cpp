/*
 * Keeps each flag in a function-local static, initially false and changed through the returned
 * reference.
 */
#include "terminal/core/TerminalFlags.h"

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
