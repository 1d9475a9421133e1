#include "apps/qorw/SelectPluginBinding.h"

#include "terminal/formula/plans/SelectPlanDlg.h"
#include "terminal/formula/select/plugin/SelectPluginDlg.h"
#include "terminal/pick/SmartPickDlg.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"

#include <cstring>

static_assert(sizeof(PlanRangeRef) == sizeof(BlockRef), "a range is a list of block references");

namespace {

// The selection windows choose blocks and ranges with the one pair of
// choosers the plan window uses, bound once the block dialogs are.
bool ChooseShellBlock(QWidget* owner, int* block)
{
    return SelectPlanShell().chooseBlock && SelectPlanShell().chooseBlock(owner, block);
}

bool ChooseShellRange(QWidget* owner, std::vector<BlockRef>* range)
{
    if (!SelectPlanShell().chooseRange)
        return false;
    std::vector<PlanRangeRef> refs(range->size());
    if (!refs.empty())
        std::memcpy(static_cast<void*>(refs.data()), range->data(), range->size() * sizeof(BlockRef));
    if (!SelectPlanShell().chooseRange(owner, &refs))
        return false;
    range->resize(refs.size());
    if (!refs.empty())
        std::memcpy(static_cast<void*>(range->data()), refs.data(), refs.size() * sizeof(BlockRef));
    return true;
}

} // namespace

void BindSelectPluginWindows(CMainFrame* frame)
{
    (void)frame;
    auto previous = Dispatch().makeToolWindow;
    Dispatch().makeToolWindow = [previous](int slot, QWidget* parent, HWND frameWindow) -> QWidget* {
        if (slot == kSlotPluginSelect) {
            auto* w = new CSelectPluginDlg(frameWindow, parent);
            w->OnInitDialog();
            return w;
        }
        // The frame opens this slot only after the engine's batch succeeded.
        if (slot == kSlotSmartSelect) {
            auto* w = new CSmartPickDlg(frameWindow, parent);
            w->OnInitDialog();
            return w;
        }
        return previous ? previous(slot, parent, frameWindow) : nullptr;
    };
    SelectPluginShell().chooseBlock = ChooseShellBlock;
    SelectPluginShell().chooseRange = ChooseShellRange;
    SmartPickShell().chooseBlock = ChooseShellBlock;
}

void UnbindSelectPluginWindows()
{
    SelectPluginShell() = SelectPluginHooks{};
    SmartPickShell() = SmartPickHooks{};
}
