#pragma once
// The paging of the side list units: the last visible index follows the
// newest entry; Up moves a page back, Down a page on; the first visible
// index follows from the rows a page holds.

#include "platform/base/WinTypes.h"

#include <algorithm>
#include <functional>

struct SidePaging {
    int last = 0;  // last visible index
    int first = 0; // first visible index
    int rows = 0;  // entries a page holds

    void Clear() { last = first = rows = 0; }
    // The first visible index for a page of capacity entries.
    void Fit(int capacity)
    {
        rows = std::max(capacity, 0);
        first = std::max(0, last - rows + 1);
    }
    // True when the page moved.
    bool Up()
    {
        if (first <= 0)
            return false;
        last = std::max(first, rows) - 1;
        return true;
    }
    bool Down(int count)
    {
        if (last >= count - 1)
            return false;
        last = std::min(count - 1, last + rows);
        return true;
    }
};

// The keys the side lists take (Windows virtual-key numbers).
enum SideKey : unsigned {
    kSideKeyEscape = 0x1B,
    kSideKeySpace = 0x20,
    kSideKeyPageUp = 0x21,
    kSideKeyPageDown = 0x22,
    kSideKeyUp = 0x26,
    kSideKeyDown = 0x28,
};

// The paging keys of the side lists: Up and PageUp page back, Down and
// PageDown on (the compact style leaves PageUp and PageDown to its view).
// 1 handled, 0 left to the view, -1 not a paging key (Esc is the unit base's).
int SideListKey(SidePaging& paging, unsigned key, bool compact, int count, const std::function<void()>& repaint);
