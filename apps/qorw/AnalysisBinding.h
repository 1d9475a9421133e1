#pragma once
// The analysis windows bound to the terminal's frame: the report view
// ("His"), the rating and contribution windows of the frame's slots, the
// Gann square (command 1775), the statistics weighting of the quote grid,
// the K-line chart's day-detail, bar, fixed-point rights and line-colour
// windows and the quote panel's related securities.

class CMainFrame;

// Makes a report view in a child frame of the frame; false without one.
bool OpenReportView(CMainFrame* frame);
// Sets the hooks once per frame, and clears them when it goes.
void BindAnalysisWindows(CMainFrame* frame);
void UnbindAnalysisWindows();
