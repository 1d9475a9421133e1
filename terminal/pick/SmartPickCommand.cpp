/*
 * Runs a smart pick for an owner window: drops the engine of the previous run, computes a new one
 * and keeps it in the global engine slot if the batch succeeds. The local progress class adapts
 * the shared wait window to the engine's progress interface.
 */
#include "terminal/pick/SmartPickCommand.h"

#include "shared/controls/WaitProgressWnd.h"

#include "shared/TextConvert.h"

#include "platform/wnd/Wnd.h"

namespace {

class CWaitPickProgress : public ISmartPickProgress {
public:
    CWaitPickProgress(HWND owner, const char* text, int upper, int step)
    {
        plat::Wnd* w = plat::FromHandle(owner);
        m_wnd = std::make_unique<CWaitProgressWnd>(w ? w->widget() : nullptr, "Progress");
        m_wnd->SetText("%s", ConvertText(text));
        m_wnd->SetRange(0, upper, step);
        m_wnd->ShowModal("Progress");
    }
    // Security names are kept in the display script already.
    void SetText(const char* text) override { m_wnd->SetText("%s", text); }
    void StepIt() override { m_wnd->StepIt(); }
    bool PumpAndCheckCancel() override { return m_wnd->PumpAndCheckCancel() != 0; }

private:
    std::unique_ptr<CWaitProgressWnd> m_wnd;
};

} // namespace

std::unique_ptr<ISmartPickProgress> CWindowedPickHost::OpenProgress(HWND owner, const char* text, int upper,
                                                                    int step)
{
    return std::make_unique<CWaitPickProgress>(owner, text, upper, step);
}

int RunSmartPickCommand(HWND owner, ISmartPickHost* host)
{
    // Static because the engine keeps a plain pointer to its host and lives on after this call; a
    // host passed in must outlive the engine too.
    static CWindowedPickHost windowed;
    // One engine at a time: a new command replaces the last one.
    SetSmartPickEngine(nullptr);
    auto engine = std::make_unique<CSmartPickEngine>(owner);
    engine->SetHost(host ? host : &windowed);
    if (!engine->RunBatch())
        return 0;
    SetSmartPickEngine(std::move(engine));
    return 1;
}
