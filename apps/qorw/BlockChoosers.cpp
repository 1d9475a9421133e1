#include "apps/qorw/BlockChoosers.h"

#include "terminal/formula/plans/SelectPlanDlg.h"
#include "terminal/blocks/SelectBlockDlg.h"
#include "terminal/warnings/WarnGPDlg.h"
#include "terminal/linkdlg/hosts/PopularityDlg.h"

#include "platform/wnd/Wnd.h"

#include <QApplication>

#include <cstring>
#include <vector>

static_assert(sizeof(PlanRangeRef) == sizeof(BlockRef), "a plan's range is a list of block references");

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
bool ChooseRangeInDialog(QWidget* parent, std::vector<PlanRangeRef>* range)
{
    CSelectCategoryDlg dlg(parent);
    dlg.refs.resize(range->size());
    if (!range->empty())
        std::memcpy(static_cast<void*>(dlg.refs.data()), range->data(), range->size() * sizeof(BlockRef));
    if (dlg.DoModal() != IDOK)
        return false;
    range->resize(dlg.refs.size());
    if (!dlg.refs.empty())
        std::memcpy(static_cast<void*>(range->data()), dlg.refs.data(), dlg.refs.size() * sizeof(BlockRef));
    return true;
}

} // namespace

void BindBlockChoosers()
{
    SelectPlanShell().chooseBlock = ChooseBlockInDialog;
    SelectPlanShell().chooseRange = ChooseRangeInDialog;
    WarnWindows().chooseBlock = ChooseBlockInDialog;
    // The popularity window's "save as block", over the active window.
    CPopularityDlg::BlockChooser() = [](int* block) { return ChooseBlockInDialog(QApplication::activeWindow(), block); };
}

void UnbindBlockChoosers()
{
    SelectPlanShell().chooseBlock = nullptr;
    SelectPlanShell().chooseRange = nullptr;
    WarnWindows().chooseBlock = nullptr;
    CPopularityDlg::BlockChooser() = nullptr;
}
