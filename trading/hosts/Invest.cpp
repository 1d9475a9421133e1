/*
 * Runs a view that a plug-in draws and drives through the binding shared by hosts::Moxavel(). The
 * first OnInitialUpdate hands over the look, shows the view and sets m_active; from then on window
 * messages, painting and keys reach the plug-in through Pass. The account keys follow separately,
 * in a message the view posts to itself. With an incomplete binding the view stays inactive: Pass
 * returns 0 and keys take the ordinary window path.
 */
#include "trading/hosts/Invest.h"

#include <QKeyEvent>

#include "trading/formkit/FormBase.h"
#include "trading/hosts/MoxavelBinding.h"
#include "trading/hosts/PortfolioPages.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"

namespace {

// The virtual-key code of a key the plug-in may act on; 0 for others.
WPARAM InvestVirtualKey(const QKeyEvent* e)
{
    // Qt numbers digits and capital letters by their ASCII codes, as Windows virtual keys do, so
    // these pass unchanged.
    const int k = e->key();
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
        return WPARAM(k);
    // Both numberings run without gaps from F1, so F5 becomes 0x70 + 4 = 0x74.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return WPARAM(0x70 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}

} // namespace

CInvest::CInvest()
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

CInvest::~CInvest()
{
    // The plug-in lets go of the view before the view goes.
    hosts::MoxavelBinding& b = hosts::Moxavel();
    // FreeMoxavelLibrary clears the entry points, so exit can be null even though this view was
    // activated.
    if (m_active && b.exit)
        b.exit(this);
    m_active = false;
    ForgetForm(GetSafeHwnd());
}

void CInvest::OnInitialUpdate()
{
    if (m_initialised)
        return;
    // Set before the check below, so a binding incomplete at the first call is not tried again for
    // this view.
    m_initialised = true;
    formkit::FormBase::ResetCaption();
    hosts::MoxavelBinding& b = hosts::Moxavel();
    if (!b.Complete())
        return;
    b.scheme(hosts::MoxavelSchemeColours(), hosts::MoxavelSchemeFonts(), hosts::MoxavelSchemeMenu());
    b.showFunc(this);
    // Set only after showFunc returns; messages raised during that call are not forwarded by Pass.
    m_active = true;
    // Posted rather than called, so setZjzh runs from the message loop after this function has
    // returned.
    PostMessage(GetSafeHwnd(), kLoginMessage, 0, 0);
    RestartIdleTimer();
}

LRESULT CInvest::Pass(UINT message, WPARAM wParam, LPARAM lParam)
{
    hosts::MoxavelBinding& b = hosts::Moxavel();
    if (m_active && b.processMsg)
        return b.processMsg(GetSafeHwnd(), message, wParam, lParam);
    return 0;
}

LRESULT CInvest::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kBrokerDownloadMessage) {
        // The user has no holdings yet, or asked for a download.
        hosts::Moxavel().autoDownload = 1;
        if (PortfolioPages* pages = PortfolioPages::Get())
            pages->OpenDownload();
        return 0;
    }
    switch (message) {
    case kLoginMessage: {
        hosts::MoxavelBinding& b = hosts::Moxavel();
        if (b.setZjzh)
            b.setZjzh(g_wtSession.relaySessionText.c_str(), g_wtSession.branchCode.c_str(),
                      g_wtSession.customerAccount.c_str(), 0);
        return 0;
    }
    case formkit::kMsgReply:
        ReleaseRequestSlot();
        return 0;
    case WM_ERASEBKGND:
        return 1; // the plug-in paints the whole area
    default:
        break;
    }
    // The plug-in's result is dropped; apart from the owner-draw messages, the window class still
    // does its own handling.
    Pass(message, wParam, lParam);
    if (message == WM_DRAWITEM || message == WM_MEASUREITEM)
        return 1;
    if (message == WM_SIZE)
        Invalidate();
    return WndWidget::OnMessage(message, wParam, lParam);
}

void CInvest::OnPaint(CDC* dc)
{
    // WM_ERASEBKGND reports the background as done without painting, so it is filled here first.
    // An inactive view shows just this fill.
    dc->FillSolidRect(0, 0, width(), height(), hosts::MoxavelSchemeColours().colour[0]);
    Pass(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
}

void CInvest::keyPressEvent(QKeyEvent* event)
{
    if (!PassKey(WM_KEYDOWN, event))
        WndWidget::keyPressEvent(event);
}

void CInvest::keyReleaseEvent(QKeyEvent* event)
{
    if (!PassKey(WM_KEYUP, event))
        WndWidget::keyReleaseEvent(event);
}

bool CInvest::PassKey(UINT message, QKeyEvent* event)
{
    if (!m_active)
        return false;
    // A key without a mapping still goes out, as code 0, and is accepted like the others.
    Pass(message, InvestVirtualKey(event), 0);
    event->accept();
    return true;
}

void RegisterInvestForm()
{
    dispatch::RegisterForm<CInvest>(dispatch::FormClass::Invest);
}
