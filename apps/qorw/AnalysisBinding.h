#pragma once
// The analysis windows bound to the terminal's frame: the report view
// ("His"), the rating and contribution windows of the frame's slots, the
// Gann square (command 1775), the statistics weighting of the quote grid,
// the K-line chart's day-detail, bar, fixed-point rights and line-colour
// windows and the quote panel's related securities.

#include "platform/base/WinTypes.h"

class CMainFrame;
class QWidget;

// Makes a report view in a child frame of the frame; false without one.
bool OpenReportView(CMainFrame* frame);
// The rating and contribution windows (null for another slot) and the
// stage ranking and Gann square dialogs (false for another command).
QWidget* MakeAnalysisToolWindow(int slot, QWidget* parent, HWND frameWindow);
bool RunAnalysisToolDialog(CMainFrame* frame, UINT command);
// Provides the routes once per frame, and takes them back when it goes.
void BindAnalysisWindows(CMainFrame* frame);
void UnbindAnalysisWindows();
