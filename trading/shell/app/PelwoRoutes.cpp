#include "trading/shell/app/PelwoRoutes.h"

#include "platform/desktop/OpenUrl.h"
#include "platform/fs/Path.h"
#include "trading/shell/frame/MainFrame.h"
#include "trading/shell/trees/PaneSwitch.h"

CPelwoRoutes::~CPelwoRoutes()
{
    if (TradeShell::Get() == this)
        TradeShell::Provide(nullptr);
    if (LoginManagers::Get() == &m_managers)
        LoginManagers::Provide(nullptr);
    if (WtEnvelope::Get() == &m_envelope)
        WtEnvelope::Provide(nullptr);
}

void CPelwoRoutes::Provide()
{
    TradeShell::Provide(this);
    LoginManagers::Provide(&m_managers);
    WtEnvelope::Provide(&m_envelope);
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
    trees::ActivateBlankView();
}
