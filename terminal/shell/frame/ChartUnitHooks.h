#pragma once
// What the chart units need of the frame: the trade lists' status-bar
// repaint and export path, the quote panel's and ten-level panel's
// brokerage colours, and the chart views' timer conditions.

class CMainFrame;

// Sets the hooks; they look the frame up when called, so a frame that has
// gone leaves them harmless.
void InstallChartUnitHooks(CMainFrame* frame);
