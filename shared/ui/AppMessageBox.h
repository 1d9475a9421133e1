#pragma once
// The programs' message box: the text is the code's GBK text, converted for
// display; the caption is the program's.

#include "platform/base/WinTypes.h"

// Converts text and shows it with the program's caption; the type flags pass
// through unchanged. Returns the button id. text may be the buffer an
// earlier ConvertText returned.
int AppMessageBox(HWND owner, const char* text, UINT type);

// The caption, as display text (it is shown as given). "QorW" by default; the
// updater and uninstaller set their application title.
void SetAppMessageBoxCaption(const char* caption);
const char* AppMessageBoxCaption();
