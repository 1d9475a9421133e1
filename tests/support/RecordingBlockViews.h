#pragma once
// The frame's side of the block files in a test: the favourites it is
// given, and the reloads and grid showings the block functions ask for.
// Provided while it lives.

#include "terminal/userfiles/BlockFile.h"

#include <functional>
#include <string>
#include <vector>

namespace qortest {

class RecordingBlockViews final : public BlockViews {
public:
    RecordingBlockViews() : m_route(this) {}
    const std::vector<std::string>& Favourites() override { return favourites; }
    void ReloadFavourites() override
    {
        if (onReload)
            onReload();
    }
    void ShowBlockInGrid(int userIndex) override
    {
        if (onShow)
            onShow(userIndex);
    }

    std::vector<std::string> favourites;
    std::function<void()> onReload;
    std::function<void(int userIndex)> onShow;

private:
    plat::ScopedRoute<BlockViews> m_route;
};

} // namespace qortest
