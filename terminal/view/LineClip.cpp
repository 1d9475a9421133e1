/*
 * Measures how far a point lies from a line, draws the part of a segment that falls inside a
 * rectangle, and draws a framed text box. DrawClippedLine treats the segment as start + t * (dx,
 * dy) and hands ClipTestEdge one shared range t0..t1, which the four edge tests can only narrow.
 * Drawing goes through the shared GDI resource set.
 */
#include "terminal/view/LineClip.h"

#include "terminal/view/GdiResourceSet.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

double PointToLineDistance(double x, double y, double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1, dy = y2 - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0)
        return std::sqrt((x - x1) * (x - x1) + (y - y1) * (y - y1));
    return std::fabs((y - y1) * dx - (x - x1) * dy) / len;
}

// Negative p means the segment enters across this edge and raises t0; positive p means it leaves
// and lowers t1. With p = 0 it runs parallel, so q alone decides. For x from 0 to 100 and left =
// 25, p = -100 and q = -25 give t0 = 0.25.
int ClipTestEdge(double p, double q, double& t0, double& t1)
{
    if (p < 0) {
        const double r = q / p;
        if (r > t1)
            return 0;
        if (r > t0)
            t0 = r;
    } else if (p > 0) {
        const double r = q / p;
        if (r < t0)
            return 0;
        if (r < t1)
            t1 = r;
    } else if (q < 0) {
        return 0;
    }
    return 1;
}

int DrawClippedLine(CDC* dc, int x1, int y1, int x2, int y2, int left, int top, int right, int bottom, COLORREF colour,
                    int penStyle, int width)
{
    if (!dc)
        return 0;
    const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    double t0 = 0, t1 = 1;
    if (!ClipTestEdge(-dx, static_cast<double>(x1) - left, t0, t1) || !ClipTestEdge(dx, static_cast<double>(right) - x1, t0, t1) ||
        !ClipTestEdge(-dy, static_cast<double>(y1) - top, t0, t1) || !ClipTestEdge(dy, static_cast<double>(bottom) - y1, t0, t1))
        return 0;
    const int sx = x1, sy = y1;
    if (t1 < 1) {
        x2 = static_cast<int>(sx + t1 * dx);
        y2 = static_cast<int>(sy + t1 * dy);
    }
    if (t0 > 0) {
        x1 = static_cast<int>(sx + t0 * dx);
        y1 = static_cast<int>(sy + t0 * dy);
    }
    CGdiResourceSet& set = GdiResources();
    if (penStyle == kXorPenStyle) {
        const int old = dc->SetROP2(R2_XORPEN);
        // XOR of this pen with the background yields colour, and drawing the same line again
        // restores the background.
        set.DrawLineWithPen(dc, x1, y1, x2, y2, (colour ^ SchemeColour(kSlotBackground)) & 0xFFFFFF, PS_SOLID, width);
        dc->SetROP2(old);
    } else {
        set.DrawLineWithPen(dc, x1, y1, x2, y2, colour, penStyle, width);
    }
    return 1;
}

void DrawTextFormatted(CDC* dc, const RECT& r, const char* format, ...)
{
    if (!dc || !format)
        return;
    char text[kGdiTextBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    CGdiResourceSet& set = GdiResources();
    if (CBrush* fill = set.Brush(5))
        dc->FillRect(&r, fill);
    set.DrawFrameRect(dc, r);
    set.TextOutRightText(nullptr, dc, r.left + 1, r.top + 1, SchemeColour(kSlotChartText), 0, text);
}
