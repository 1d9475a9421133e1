#pragma once
// The selection plan window ("綜合選股", command 9002) in the frame's slot,
// with the start-up frame's text input for plan names.

#include "platform/base/WinTypes.h"

class CMainFrame;
class QWidget;

// The plan window of its slot; null for another.
QWidget* MakeSelectPlanToolWindow(int slot, QWidget* parent, HWND frameWindow);
// Provides the plan-name prompts once per frame.
void BindSelectPlanWindow(CMainFrame* frame);
void UnbindSelectPlanWindow();
