#pragma once
// Minimising a top-level window. Where the display cannot iconify (no
// window manager on X11, the offscreen and other single-surface platforms)
// a minimised window would stay on screen and usable, so the window is
// hidden as well; the way back is the caller's (RestoreWindow).

class QWidget;

namespace plat {

// True when a minimised window leaves the screen: Wayland, or X11 with a
// running window manager.
bool CanIconify();
// Minimises the window and hides it where it cannot be iconified.
void MinimizeWindow(QWidget* window);
// Brings a minimised or hidden window back in its normal state, on top.
void RestoreWindow(QWidget* window);

} // namespace plat
