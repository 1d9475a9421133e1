#pragma once
// The desktop's screen as the windows see it.

namespace plat {
// Size of the primary screen in pixels; 1024 x 768 when there is no screen
// (no GUI application yet).
void GetScreenSize(int& width, int& height);
} // namespace plat
