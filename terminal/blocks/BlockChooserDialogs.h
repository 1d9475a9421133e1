#pragma once
// The terminal's block dialogs as the windows that pick a target block or a
// range of categories ask for them (the selection windows, smart pick, the
// warning lists). The program provides them once at start-up.

#include "terminal/blocks/BlockSets.h"

#include "platform/base/Route.h"

#include <vector>

class QWidget;

class BlockChooserDialogs : public plat::Routed<BlockChooserDialogs> {
public:
    // "請選擇板塊": -2 favourites, -1 condition results, k user block k;
    // false when cancelled.
    virtual bool ChooseBlock(QWidget* owner, int* block) = 0;
    // "改變范圍" over a copy of the range's references, preselected; false
    // when cancelled.
    virtual bool ChooseRange(QWidget* owner, std::vector<BlockRef>* range) = 0;

protected:
    ~BlockChooserDialogs() = default;
};
