#pragma once
// The main frame keeps its modeless tool windows by slot. A tool window that
// closes hides itself and posts this notice; the frame then forgets the
// window and deletes it.

#include "platform/wnd/Wnd.h"

class QWidget;

constexpr UINT kMsgModelessClosed = 167; // wParam the closing window

// Tells the frame that the window closed (nothing without a frame).
inline void PostModelessClosed(HWND frame, QWidget* window)
{
    if (frame)
        PostMessage(frame, kMsgModelessClosed, reinterpret_cast<WPARAM>(window), 0);
}
