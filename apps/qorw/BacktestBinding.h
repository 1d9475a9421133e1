#pragma once
// The trading-system test windows bound to the terminal's frame: the two
// test windows of commands 33032 (conditions) and 33033 (trading systems),
// the indicator optimisation of 33034 and the security picker they add
// securities with.

class CMainFrame;

// Sets the hooks once per frame (after the analysis windows: the frame's
// other tool windows keep their maker), and clears them when it goes.
void BindBacktestWindows(CMainFrame* frame);
void UnbindBacktestWindows();
