/*
 * Connects the lower layers of the client to its shell by standing behind six route slots. Provide
 * fills the slots and the destructor empties those still held. Requests are answered from the
 * frame, page table or panes as they are at the time of the call, so a missing frame or view leads
 * to a neutral answer or to nothing.
 */
#include "trading/shell/app/PelwoRoutes.h"

#include "platform/desktop/OpenUrl.h"
#include "platform/fs/Path.h"
#include "platform/wnd/Wnd.h"
#include "trading/shell/frame/MainFrame.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/trees/FunctionTreeBuilder.h"
#include "trading/shell/trees/PaneSwitch.h"
#include "trading/shell/trees/PelwoView.h"

// A slot that someone else has filled since is left alone; the others would otherwise point to a
// destroyed object.
CPelwoRoutes::~CPelwoRoutes()
{
    if (TradeShell::Get() == this)
        TradeShell::Provide(nullptr);
    if (LoginManagers::Get() == &m_managers)
        LoginManagers::Provide(nullptr);
    if (WtEnvelope::Get() == &m_envelope)
        WtEnvelope::Provide(nullptr);
    if (formkit::ClientFrame::Get() == this)
        formkit::ClientFrame::Provide(nullptr);
    if (QueryJumps::Get() == this)
        QueryJumps::Provide(nullptr);
    if (PaneForm::Get() == this)
        PaneForm::Provide(nullptr);
}

void CPelwoRoutes::Provide()
{
    TradeShell::Provide(this);
    LoginManagers::Provide(&m_managers);
    WtEnvelope::Provide(&m_envelope);
    formkit::ClientFrame::Provide(this);
    QueryJumps::Provide(this);
    PaneForm::Provide(this);
}

void CPelwoRoutes::RestartIdleLock(int milliseconds)
{
    CMainFrame::RestartIdleLock(milliseconds);
}

// The help file of the login and settings dialogs, a local file, by the
// desktop's opener; the login comes before the frame.
bool CPelwoRoutes::OpenDocument(const std::string& winPath)
{
    return plat::OpenUrl(plat::ToNativePath(winPath));
}

void CPelwoRoutes::ActivateBlankView()
{
    // The qualifier is needed: the bare name would call this member again without end.
    trees::ActivateBlankView();
}

int CPelwoRoutes::MarketFilter()
{
    const CMainFrame* frame = CMainFrame::Current();
    return frame ? frame->MarketFilterCode() : -1;
}

// Hidden by the quick-hide key (or by anything else once it was shown).
bool CPelwoRoutes::MainWindowHidden()
{
    const CMainFrame* frame = CMainFrame::Current();
    // Qt sets this attribute at the first explicit show or hide, so a frame not yet shown does not
    // count as hidden.
    return frame && frame->testAttribute(Qt::WA_WState_ExplicitShowHide) && frame->isHidden();
}

void CPelwoRoutes::OpenSellForm(const dispatch::HandedCode& handed)
{
    // A missing view, or one of another class, makes the cast null and the request is dropped.
    if (auto* view = dynamic_cast<CPelwoView*>(FindFunctionView(g_currentPageId)))
        view->OpenSellForm(handed);
}

void CPelwoRoutes::OpenRedemptionForm(const dispatch::HandedCode& handed)
{
    // Goes to the fund page whichever page is current, unlike the sell form.
    if (auto* view = dynamic_cast<CPelwoView*>(FindFunctionView(trees::kFundPage)))
        view->OpenFundForm(2, handed);
}

HWND CPelwoRoutes::ShownForm()
{
    auto* form = dynamic_cast<plat::Wnd*>(trees::CurrentPaneView(false));
    return form ? form->GetSafeHwnd() : nullptr;
}
