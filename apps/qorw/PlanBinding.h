#pragma once
// The selection plan window ("綜合選股", command 9002) in the frame's slot,
// with the start-up frame's text input for plan names.

class CMainFrame;

// After BindAnalysisWindows: wraps the frame's tool-window factory.
void BindSelectPlanWindow(CMainFrame* frame);
void UnbindSelectPlanWindow();
