// The frames the small side units share.

#include "terminal/charts/side/SideUnits.h"

#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"

#include "platform/gdi/Gdi.h"

// The pen is a local object, so the old one is selected back before it is destroyed. Both lines
// end inside the client area.
void DrawLeftAndBottomLines(CDC* dc, const CUnit& unit)
{
    const int w = unit.clientRect.right, h = unit.clientRect.bottom;
    CPen pen(PS_SOLID, 1, SchemeColour(kSlotAxes));
    CPen* old = dc->SelectObject(&pen);
    DrawLine(dc, 0, 0, 0, h - 1);
    DrawLine(dc, 0, h - 1, w, h - 1);
    dc->SelectObject(old);
}
