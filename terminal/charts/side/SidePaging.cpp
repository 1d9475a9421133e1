#include "terminal/charts/side/SidePaging.h"

#include "platform/wnd/Wnd.h"

namespace {

constexpr UINT kSideZoomOut = 33285;

} // namespace

int SideListKey(SidePaging& paging, unsigned key, bool compact, int count, HWND view,
                const std::function<void()>& repaint)
{
    switch (key) {
    case kSideKeyEscape:
        if (compact)
            return 0;
        PostMessage(view, WM_COMMAND, kSideZoomOut, 0);
        return 1;
    case kSideKeyPageUp:
    case kSideKeyUp:
        if (compact && key == kSideKeyPageUp)
            return 0;
        if (paging.Up() && repaint)
            repaint();
        return 1;
    case kSideKeyPageDown:
    case kSideKeyDown:
        if (compact && key == kSideKeyPageDown)
            return 0;
        if (paging.Down(count) && repaint)
            repaint();
        return 1;
    default:
        return -1;
    }
}
