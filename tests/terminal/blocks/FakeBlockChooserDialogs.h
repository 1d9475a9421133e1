#pragma once
// The terminal's block dialogs as a test answers them: each choice runs the
// test's function; none set is a cancel.

#include "terminal/blocks/BlockChooserDialogs.h"

#include "platform/base/Route.h"

#include <functional>
#include <vector>

namespace blockstest {

class FakeBlockChooserDialogs final : public BlockChooserDialogs {
public:
    FakeBlockChooserDialogs() : m_route(this) {}
    std::function<bool(QWidget* owner, int* block)> block;
    std::function<bool(QWidget* owner, std::vector<BlockRef>* range)> range;

    bool ChooseBlock(QWidget* owner, int* chosen) override { return block && block(owner, chosen); }
    bool ChooseRange(QWidget* owner, std::vector<BlockRef>* refs) override { return range && range(owner, refs); }

private:
    plat::ScopedRoute<BlockChooserDialogs> m_route;
};

} // namespace blockstest
