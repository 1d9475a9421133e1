#pragma once
// The screening windows in the frame's slots: condition selection
// ("條件選股", command 33030) and custom screening ("定制選股", 33114).
// They take the block, range and text choosers the plan window's binding
// and BindBlockChoosers set.

class CMainFrame;

// After BindSelectPlanWindow: wraps the frame's tool-window factory.
void BindSelectWindows(CMainFrame* frame);
