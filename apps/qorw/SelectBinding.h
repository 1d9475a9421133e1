#pragma once
// The screening windows in the frame's slots: condition selection
// ("條件選股", command 33030) and custom screening ("定制選股", 33114).
// They take the block, range and text choosers the plan window's binding
// and BindBlockChoosers set.

#include "platform/base/WinTypes.h"

class QWidget;

// The two windows of their slots; null for another.
QWidget* MakeSelectToolWindow(int slot, QWidget* parent, HWND frameWindow);
