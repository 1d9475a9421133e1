#pragma once
// The block and mark windows bound to the terminal's frame: the block page
// of the settings sheet, the choosers behind the block functions of the
// core, the combination (32979) and membership (6040) windows of the
// frame's slots, the mark manager (34039), the clipboard monitor (33562)
// and the quote grid's batch dialog.

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <vector>

class CMainFrame;
class QWidget;

void BindBlockWindows(CMainFrame* frame);
void UnbindBlockWindows();
// The frame's tool windows of the combination and membership slots (null
// for another slot) and its block tool dialogs (false for another command),
// asked by the program's FrameCommands.
QWidget* MakeBlockToolWindow(int slot, QWidget* parent, HWND frameWindow);
bool RunBlockToolDialog(CMainFrame* frame, UINT command);
// Module actions 13 (the module's security into a block) and 14 (its list
// saved as a block), over the frame.
void ChooseModuleBlock(CMainFrame* frame, int action, const std::vector<int16_t>& list);

// The clipboard monitor: on while the frame watches the clipboard.
bool ClipboardMonitorOn();
void ToggleClipboardMonitor(CMainFrame* frame);
// One pass over a clipboard text: the batch dialog opens modally with the
// securities found; false when none was found or a pass is running.
bool RunClipboardPass(CMainFrame* frame, const class QString& text);
