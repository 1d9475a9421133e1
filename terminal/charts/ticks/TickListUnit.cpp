// The frame, background and Esc that every list and Level-2 unit shares.

#include "terminal/charts/ticks/TickListUnit.h"

#include "terminal/view/GdiResourceSet.h"

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QGuiApplication>

void PaintListFrame(CUnit& unit, const std::function<void(CDC* dc)>& body, bool frameOnlyWhenLow)
{
    unit.PaintThroughBitmap([&](CDC* dc) {
        CGdiResourceSet& gdi = GdiResources();
        dc->SetBkMode(TRANSPARENT);
        CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 3) : nullptr;
        unit.DrawPanelFrame(dc);
        if (body && (!frameOnlyWhenLow || unit.clientRect.bottom >= 20))
            body(dc);
        if (oldFont)
            gdi.RestoreFont(dc, oldFont);
    });
}

int UnboundListMessage(CUnit& unit, uint32_t message, uint32_t wParam, uint32_t lParam)
{
    if (message == UM_PAINT) {
        unit.PaintThroughBitmap(nullptr);
        return 1;
    }
    return unit.CUnit::ProcessMsg(message, wParam, lParam);
}

int LeaveZoomOnEscape(CUnit& unit, bool narrow)
{
    if (narrow)
        return 0;
    if (unit.ownerView)
        PostMessage(unit.ownerView->UnitHostWindow(), WM_COMMAND, kCmdLeaveZoom, 0);
    return 1;
}

bool ListCtrlHeld() { return QGuiApplication::keyboardModifiers() & Qt::ControlModifier; }
