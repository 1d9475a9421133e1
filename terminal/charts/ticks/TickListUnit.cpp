// The frame that every list and Level-2 unit shares.

#include "terminal/charts/ticks/TickListUnit.h"

#include "terminal/view/GdiResourceSet.h"

#include "platform/gdi/Gdi.h"

#include <QGuiApplication>

// Runs a caller's drawing inside the shared panel frame, with a transparent text background and
// the list font selected around it; with frameOnlyWhenLow set, a client area under 20 high gets
// the frame alone.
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

bool ListCtrlHeld() { return QGuiApplication::keyboardModifiers() & Qt::ControlModifier; }
