#pragma once
// The trading-system test windows bound to the terminal's frame: the two
// test windows of commands 33032 (conditions) and 33033 (trading systems),
// the indicator optimisation of 33034 and the security picker they add
// securities with.

#include "platform/base/WinTypes.h"

class CMainFrame;
class QWidget;

// The test and optimisation windows of the frame's slots; null for another.
QWidget* MakeBacktestToolWindow(int slot, QWidget* parent, HWND frameWindow);
// Provides the picker once per frame, and takes it back when it goes.
void BindBacktestWindows(CMainFrame* frame);
void UnbindBacktestWindows();
