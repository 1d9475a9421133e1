#pragma once
// The plug-in selection window ("插件選股", command 9100) and the smart
// stock-pick window ("智能選股", command 33175, after the engine's batch) in
// the frame's slots.

class CMainFrame;

// After BindSelectPlanWindow: wraps the frame's tool-window factory.
void BindSelectPluginWindows(CMainFrame* frame);
