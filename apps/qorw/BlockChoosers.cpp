#include "apps/qorw/BlockChoosers.h"

#include "terminal/blocks/BlockChooserDialogs.h"
#include "terminal/blocks/SelectBlockDlg.h"

#include "platform/wnd/Wnd.h"

#include <vector>

namespace {

// "請選擇板塊" in choose mode: -2 favourites, -1 condition results, k user
// block k; false when cancelled or nothing was chosen.
bool ChooseBlockInDialog(QWidget* parent, int* block)
{
    CSelectBlockDlg dlg(parent);
    dlg.chooseOnly = 1;
    if (dlg.DoModal() != IDOK || dlg.result < -2)
        return false;
    *block = dlg.result;
    return true;
}

// "改變范圍" over the range's block references, preselected.
bool ChooseRangeInDialog(QWidget* parent, std::vector<BlockRef>* range)
{
    CSelectCategoryDlg dlg(parent);
    dlg.refs = *range;
    if (dlg.DoModal() != IDOK)
        return false;
    *range = dlg.refs;
    return true;
}

class TerminalBlockChooserDialogs final : public BlockChooserDialogs {
public:
    bool ChooseBlock(QWidget* owner, int* block) override { return ChooseBlockInDialog(owner, block); }
    bool ChooseRange(QWidget* owner, std::vector<BlockRef>* range) override { return ChooseRangeInDialog(owner, range); }
};

TerminalBlockChooserDialogs g_blockChooserDialogs;

} // namespace

void BindBlockChoosers()
{
    BlockChooserDialogs::Provide(&g_blockChooserDialogs);
}

void UnbindBlockChoosers()
{
    BlockChooserDialogs::Provide(nullptr);
}
