/*
 * Connects the fundamentals data and the "Jbfx" view to the application. BindFundamentals only
 * stores the start and stop functions and registers the view factory; the data host is made when
 * StartFundamentals runs. An open view goes through ShellFundamentals, which reads the shared
 * dispatch state and the main frame anew at each call.
 */
#include "apps/qorw/FundamentalsBinding.h"

#include "terminal/lists/fundamentals/FinDataHost.h"
#include "terminal/lists/fundamentals/JbfxGnWnd.h"
#include "terminal/lists/fundamentals/JbfxView.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/shell/app/OutsideLibraries.h"
#include "terminal/view/ViewKinds.h"
#include "terminal/view/Navigator.h"
#include "terminal/shell/app/QorWApp.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <memory>

namespace {

std::unique_ptr<CFinDataHost> g_fundamentalsHost;

// The security of the fundamentals view: the one F11 left for it, else the
// chart screens', else the frame's default.
SecurityRef FundamentalsSecurity()
{
    const DispatchState& d = DispatchShared();
    if (!d.jbfxSecurity.code.empty())
        return d.jbfxSecurity;
    // An empty code counts as no security, so a chart security is used only while jbfxSecurity has
    // none.
    if (const SecurityRef chart = LastShown(SecurityView::Chart); !chart.code.empty())
        return chart;
    return d.defaultSecurity;
}

class ShellFundamentals final : public FundamentalsHost {
public:
    SecurityRef CurrentSecurity() override { return FundamentalsSecurity(); }
    // Once a security with a code is kept here, it takes precedence over the chart's in
    // FundamentalsSecurity.
    void KeepSecurity(const SecurityRef& security) override { DispatchShared().jbfxSecurity = security; }
    HWND MainWindow() override { return Shell().mainFrame ? Shell().mainFrame->GetSafeHwnd() : nullptr; }
};

ShellFundamentals g_shellFundamentals;

// The view opens with or without the data: without it the view has no
// configuration and shows no tabs.
bool OpenFundamentalsView()
{
    CMainFrame* frame = Shell().mainFrame;
    if (!frame)
        return false;
    return OpenJbfxView([frame](QWidget* view) { return frame->CreateChildFrame(view) != nullptr; });
}

void BindFundamentalsView()
{
    FundamentalsHost::Provide(&g_shellFundamentals);
    ViewKinds().SetFactory("Jbfx", OpenFundamentalsView);
}

} // namespace

bool StartFundamentals()
{
    auto host = std::make_unique<CFinDataHost>();
    // If Init fails, the local host is destroyed on return and the shared pointer is left as it
    // was.
    if (!host->Init(FisdatLibrary()))
        return false;
    g_fundamentalsHost = std::move(host);
    SetFinDataHost(g_fundamentalsHost.get());
    return true;
}

void StopFundamentals()
{
    // The shared pointer is cleared first, so nobody can fetch the host through it during Uninit.
    // Stopping without a started host is harmless.
    SetFinDataHost(nullptr);
    if (g_fundamentalsHost)
        g_fundamentalsHost->Uninit();
    g_fundamentalsHost.reset();
}

void BindFundamentals(CQorWApp& app)
{
    app.startFundamentals = StartFundamentals;
    app.stopFundamentals = StopFundamentals;
    BindFundamentalsView();
}
