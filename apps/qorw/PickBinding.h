#pragma once
// 智能選股 (command 33175): the frame opens the pick window only over the
// pattern engine's results, which this binding computes.

#include "platform/base/WinTypes.h"

// The pattern run the frame asks before it opens the window; false when
// there are no results.
bool RunSmartPick(HWND owner);
// Drops the engine and its results, before the frame goes.
void UnbindSmartPick();
