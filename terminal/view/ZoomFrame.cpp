/*
 * Computes the intermediate rectangles of a zoom, draws one as an XOR outline, and plays them in
 * sequence on a window. The animation runs synchronously on the caller's thread and relies on each
 * outline being drawn exactly twice.
 */
#include "terminal/view/ZoomFrame.h"

#include "platform/gdi/Gdi.h"
#include "platform/wnd/WndWidget.h"
#include "terminal/view/GdiResourceSet.h"

#include <QThread>

int& ZoomAnimationSwitch()
{
    static int on = 1;
    return on;
}

void ZoomFrameRects(const RECT& from, const RECT& to, RECT out[6])
{
    // Integer division drops the remainder: a difference of 100 gives steps of 16, so the sixth
    // frame would stop at 96. The last entry is therefore set to the target itself.
    const LONG dl = (to.left - from.left) / 6, dt = (to.top - from.top) / 6;
    const LONG dr = (to.right - from.right) / 6, db = (to.bottom - from.bottom) / 6;
    for (int i = 0; i < 6; ++i) {
        const LONG k = i + 1;
        out[i] = {from.left + dl * k, from.top + dt * k, from.right + dr * k, from.bottom + db * k};
    }
    out[5] = to;
}

void DrawZoomFrame(CDC* dc, const RECT& r)
{
    CGdiResourceSet& set = GdiResources();
    if (!dc || !dc->canDraw() || !set.IsBuilt())
        return;
    const int oldRop = dc->SetROP2(R2_XORPEN);
    CPen* oldPen = set.SelectPen(dc, 9);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(r.left, r.top, r.right, r.bottom);
    if (oldBrush)
        dc->SelectObject(static_cast<CBrush*>(oldBrush));
    set.RestorePen(dc, oldPen);
    dc->SetROP2(oldRop);
}

void AnimateRectZoom(plat::WndWidget* window, const RECT& from, const RECT& to, int stepDelayMs)
{
    if (!window || !ZoomAnimationSwitch() || !GdiResources().IsBuilt())
        return;
    RECT frames[6];
    ZoomFrameRects(from, to, frames);
    // Each pass erases the frame before it and draws its own. The inner scope ends the DC before
    // the repaint shows the result. With a delay of 15 the six waits block the caller for at least
    // 90 ms.
    for (int i = 0; i < 6; ++i) {
        {
            CClientDC dc(window);
            if (i > 0)
                DrawZoomFrame(&dc, frames[i - 1]);
            DrawZoomFrame(&dc, frames[i]);
        }
        window->repaint();
        if (stepDelayMs > 0)
            QThread::msleep(static_cast<unsigned long>(stepDelayMs));
    }
    // The loop leaves the sixth frame drawn; this second drawing removes it from the surface.
    CClientDC dc(window);
    DrawZoomFrame(&dc, frames[5]);
}
