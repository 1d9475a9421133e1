/*
 * Makes the condition or custom screening window for its slot and runs OnInitDialog before handing
 * it back. Any other slot gives null, on which the frame's commands try their next maker.
 */
#include "apps/qorw/SelectBinding.h"

#include "terminal/formula/select/ConditionSelectDlg.h"
#include "terminal/formula/select/CustomSelectDlg.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"

QWidget* MakeSelectToolWindow(int slot, QWidget* parent, HWND frameWindow)
{
    if (slot == kSlotConditionSelect) {
        auto* w = new CConditionSelectDlg(frameWindow, parent);
        w->OnInitDialog();
        return w;
    }
    if (slot == kSlotCustomSelect) {
        auto* w = new CCustomSelectDlg(frameWindow, parent);
        w->OnInitDialog();
        return w;
    }
    return nullptr;
}
