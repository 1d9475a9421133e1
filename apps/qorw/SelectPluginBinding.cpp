/*
 * Makes the plug-in or smart-pick window for its slot, already initialised through OnInitDialog.
 * It does not run the pick engine itself; a slot it doesn't know yields null, leaving it to the
 * other makers.
 */
#include "apps/qorw/SelectPluginBinding.h"

#include "terminal/formula/select/plugin/SelectPluginDlg.h"
#include "terminal/pick/SmartPickDlg.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"

QWidget* MakeSelectPluginToolWindow(int slot, QWidget* parent, HWND frameWindow)
{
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
    return nullptr;
}

