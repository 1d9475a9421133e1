#pragma once
// The pop-up menus a test takes instead of showing them: the function gets
// each menu (its items send to the owner, so Choose picks one) and its
// screen point. An empty function takes the test's tracker back, so menus
// are shown again.

#include "shared/controls/NewMenu.h"

#include <functional>
#include <utility>

namespace qortest {

using MenuTrack = std::function<void(CNewMenu& menu, int x, int y)>;

class TrackingMenus final : public MenuTracker {
public:
    void Track(CNewMenu& menu, int x, int y) override
    {
        // A copy: a choice may hand the tracker its next function.
        const MenuTrack current = track;
        current(menu, x, y);
    }
    MenuTrack track;
};

inline void TrackMenus(MenuTrack track)
{
    static TrackingMenus tracker;
    tracker.track = std::move(track);
    MenuTracker::Provide(tracker.track ? &tracker : nullptr);
}

} // namespace qortest
