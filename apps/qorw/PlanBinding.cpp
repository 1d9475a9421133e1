/*
 * Makes the selection plan window for its slot and supplies the text prompts of the selection
 * windows. The prompts object lives from BindSelectPlanWindow to UnbindSelectPlanWindow and keeps
 * a plain pointer to the frame, so the unbinding has to come before the frame is gone.
 */
#include "apps/qorw/PlanBinding.h"

#include "terminal/formula/SelectionPrompts.h"
#include "terminal/formula/plans/SelectPlanDlg.h"
#include "terminal/formula/select/plugin/SelectPluginDlg.h"
#include "terminal/shell/app/StartupDialogs.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"

#include <memory>

namespace {

// The file name box and the plug-in notes of the selection windows, over the
// main frame.
class FramePrompts final : public SelectionPrompts {
public:
    explicit FramePrompts(CMainFrame* frame) : m_frame(frame) {}
    bool InputText(QWidget* owner, const std::string& title, const std::string& prompt, const std::string& initial,
                   std::string* out) override
    {
        CInputTextDlg dlg(owner ? owner : m_frame);
        dlg.title = title;
        dlg.prompt = prompt;
        dlg.result = initial;
        // On any answer but OK the caller's text stays untouched; on OK it is replaced, even by an
        // unchanged initial text.
        if (dlg.DoModal() != IDOK)
            return false;
        *out = dlg.result;
        return true;
    }
    void ShowNote(QWidget* owner, const std::string& title, const std::string& text) override
    {
        ShowPluginNote(owner, title, text);
    }

private:
    CMainFrame* m_frame;
};

std::unique_ptr<FramePrompts> g_prompts;

} // namespace

QWidget* MakeSelectPlanToolWindow(int slot, QWidget* parent, HWND frameWindow)
{
    // Null tells the frame's commands to ask the next maker in their list.
    if (slot != kSlotCombinedSelect)
        return nullptr;
    auto* w = new CSelectPlanDlg(frameWindow, parent);
    w->OnInitDialog();
    return w;
}

void BindSelectPlanWindow(CMainFrame* frame)
{
    g_prompts = std::make_unique<FramePrompts>(frame);
    SelectionPrompts::Provide(g_prompts.get());
}

void UnbindSelectPlanWindow()
{
    // Withdraw the pointer before destroying the object it refers to.
    SelectionPrompts::Provide(nullptr);
    g_prompts.reset();
}
