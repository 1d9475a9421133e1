/*
 * Turns a paging key into a move of the caller's paging state and repaints when the page moved; a
 * key at either end of the list still counts as handled.
 */
#include "terminal/charts/side/SidePaging.h"

int SideListKey(SidePaging& paging, unsigned key, bool compact, int count, const std::function<void()>& repaint)
{
    switch (key) {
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
