#pragma once
// The views the frame puts into its panes: one view per left page (the
// function trees), the quick-function list, and the blank view of the
// right pane. The frame and the splitter make them only through these
// functions, so the real views replace the placeholders here alone.
//
// Every view is a window of the platform (plat::Wnd with a widget), since
// the frame and the splitter post it messages: 0x5568 (lay out again),
// 0x5576 (the page is shown again), 0x5542 (colours changed), 0x8001
// (remember the focus), WM_USER + 264 (a key of the frame).

#include "platform/wnd/Wnd.h"

class QWidget;

// The view of a left page other than 1903 (1901, 1902, 1904, 1907, 1910),
// made hidden, child of parent, knowing its page id.
plat::Wnd* CreatePageView(int pageId, QWidget* parent);
// The quick-function list: the left view the frame starts with and the
// view of page 1903.
plat::Wnd* CreateStartLeftView(QWidget* parent);
// The blank view of the right pane; largeWelcome when the screen is wider
// than 800 pixels.
plat::Wnd* CreateStartRightView(QWidget* parent, bool largeWelcome);
// Start-up asks the current page's view to open its start function.
void OpenPageStartFunction(plat::Wnd* pageView);
// A page switch with [Other] AUTOCHANGEGNFACE: the page's selected
// function opens again.
void ReopenSelectedFunction(plat::Wnd* pageView);
