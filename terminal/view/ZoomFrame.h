#pragma once
// The zoom frame: a window's rectangle seems to fly from one place to
// another as six XOR frames drawn on its retained surface, each erased by
// drawing it again, so the face is left as it was.

#include "platform/gdi/GdiTypes.h"

namespace plat {
class WndWidget;
}
class CDC;

// On by default; the main frame switches it off at start-up by its setting.
int& ZoomAnimationSwitch();

// The six frames from one rectangle towards the other: each side moves by a
// sixth of its difference per step; the last is the target.
void ZoomFrameRects(const RECT& from, const RECT& to, RECT out[6]);
// One XOR frame with pen 9 of the resource set (unchanged-price colour);
// drawing it twice leaves the surface as it was.
void DrawZoomFrame(CDC* dc, const RECT& r);
// The animation, when the switch is on: waits stepDelayMs between frames.
void AnimateRectZoom(plat::WndWidget* window, const RECT& from, const RECT& to, int stepDelayMs = 15);
