#include "apps/qorw/PlanBinding.h"

#include "terminal/formula/plans/SelectPlanDlg.h"
#include "terminal/shell/app/StartupDialogs.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"

void BindSelectPlanWindow(CMainFrame* frame)
{
    auto previous = Dispatch().makeToolWindow;
    Dispatch().makeToolWindow = [previous](int slot, QWidget* parent, HWND frameWindow) -> QWidget* {
        if (slot == kSlotCombinedSelect) {
            auto* w = new CSelectPlanDlg(frameWindow, parent);
            w->OnInitDialog();
            return w;
        }
        return previous ? previous(slot, parent, frameWindow) : nullptr;
    };
    SelectPlanShell().inputText = [frame](QWidget* owner, const std::string& title, const std::string& prompt,
                                          const std::string& initial, std::string* out) {
        CInputTextDlg dlg(owner ? owner : frame);
        dlg.title = title;
        dlg.prompt = prompt;
        dlg.result = initial;
        if (dlg.DoModal() != IDOK)
            return false;
        *out = dlg.result;
        return true;
    };
    // The block and range choosers join here once they exist; until then
    // the plan runs into the condition-results block over its range.
}

void UnbindSelectPlanWindow()
{
    SelectPlanShell() = SelectPlanHooks{};
}
