#pragma once
// The plug-in selection window ("插件選股", command 9100) and the smart
// stock-pick window ("智能選股", command 33175, after the engine's batch) in
// the frame's slots.

#include "platform/base/WinTypes.h"

class QWidget;

// The two windows of their slots; null for another.
QWidget* MakeSelectPluginToolWindow(int slot, QWidget* parent, HWND frameWindow);
