/*
 * Shows one page of a trading module inside a form. The first update has the module create its
 * window in this view, and later resizes are passed on to it. The shown flag ties these together,
 * and the module's record is looked up at each use.
 */
#include "trading/hosts/Vessel.h"

#include <QResizeEvent>

#include "trading/hosts/TradeModuleHost.h"
#include "trading/link/TradeHelpers.h"

// The size matches dialog units of 6 by 13 pixels: 316 * 6 / 4 = 474 and 145 * 13 / 8, rounded, =
// 236.
CVessel::CVessel(int module, int page) : FormBase(IDD), m_module(module), m_page(page)
{
    // 316 x 145 dialog units.
    resize(474, 236);
}

CVessel::~CVessel() { m_shown = false; }

void CVessel::OnInitialUpdate()
{
    if (m_shown)
        return;
    ResetCaption();
    const hosts::TradeModuleRecord* rec = hosts::TradeModuleAt(m_module);
    if (rec && rec->showModule && hosts::ModulePageExists(m_module, m_page)) {
        rec->showModule(GetSafeHwnd(), m_page, 0);
        // Set only after ShowModule was called, so a view whose module or page is not there tries
        // again at its next update.
        m_shown = true;
        if (rec->arrangeWnd)
            rec->arrangeWnd(m_page, width(), height());
    }
    RestartIdleTimer();
}

LRESULT CVessel::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the module's window covers the view
    case WM_DESTROY:
        m_shown = false;
        break;
    default:
        break;
    }
    return FormBase::OnMessage(message, wParam, lParam);
}

void CVessel::resizeEvent(QResizeEvent* event)
{
    FormBase::resizeEvent(event);
    const hosts::TradeModuleRecord* rec = hosts::TradeModuleAt(m_module);
    if (m_shown && rec && rec->arrangeWnd)
        rec->arrangeWnd(m_page, event->size().width(), event->size().height());
}

void RegisterVesselForm()
{
    dispatch::RegisterForm<CVessel>(dispatch::FormClass::Vessel);
}
