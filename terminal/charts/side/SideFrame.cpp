// What the small side units share of their message handling and frames.

#include "terminal/charts/side/SideUnits.h"

#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"

#include "platform/gdi/Gdi.h"

int SideUnboundMessage(CUnit& unit, uint32_t message, uint32_t wParam, uint32_t lParam)
{
    if (message == UM_PAINT) {
        unit.PaintThroughBitmap(nullptr);
        return 1;
    }
    return unit.CUnit::BaseMessage(message, wParam, lParam);
}

void DrawLeftAndBottomLines(CDC* dc, const CUnit& unit)
{
    const int w = unit.clientRect.right, h = unit.clientRect.bottom;
    CPen pen(PS_SOLID, 1, SchemeColour(kSlotAxes));
    CPen* old = dc->SelectObject(&pen);
    DrawLine(dc, 0, 0, 0, h - 1);
    DrawLine(dc, 0, h - 1, w, h - 1);
    dc->SelectObject(old);
}
