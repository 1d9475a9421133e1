#pragma once
// What the chart screens need of the frame: their export dialog and second
// security, the multi-security screen's category, the information link and
// pages, the pickers of the download dialogs and the dispatcher's questions
// to a chart view. What the units themselves ask is CChartUnitFrame.

class CMainFrame;

// Sets the hooks; they look the frame up when called, so a frame that has
// gone leaves them harmless.
void InstallChartUnitHooks(CMainFrame* frame);
