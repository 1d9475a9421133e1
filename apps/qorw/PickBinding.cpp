/*
 * Reports any nonzero command result as true, and unbinds by setting a null engine.
 */
#include "apps/qorw/PickBinding.h"

#include "terminal/pick/SmartPickCommand.h"
#include "terminal/pick/SmartPickEngine.h"

bool RunSmartPick(HWND owner)
{
    return RunSmartPickCommand(owner) != 0;
}

void UnbindSmartPick()
{
    SetSmartPickEngine(nullptr);
}
