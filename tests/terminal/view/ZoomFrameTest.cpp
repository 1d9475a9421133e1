/*
 * Checks the zoom between two rectangles, first as plain arithmetic and then as XOR drawing on a
 * widget's surface, read back pixel by pixel. The drawing depends on the process-wide colour
 * scheme and GDI resources, so that test changes both and restores them at its end.
 */
#include "terminal/view/ZoomFrame.h"

#include "platform/gdi/Gdi.h"
#include "platform/wnd/WndWidget.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// COLORREF keeps red in its low byte and QRgb in a higher one, so the channels are moved singly.
// qRgb also sets full alpha, which the pixel checks mask off.
QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

} // namespace

TEST(ZoomFrame, SixFramesStepBySixthsInEitherDirection)
{
    // Each edge moves by its distance divided by six: right goes from 60 to 600, a step of 90, so
    // 150 first and 510 fifth. The division comes before the multiplication, so a distance of 5
    // gives no step at all.
    struct Case {
        RECT from, to;
        RECT first, fifth;
    } cases[] = {
        {{0, 0, 60, 60}, {120, 60, 600, 360}, {20, 10, 150, 110}, {100, 50, 510, 310}},
        {{120, 60, 600, 360}, {0, 0, 60, 60}, {100, 50, 510, 310}, {20, 10, 150, 110}},
        {{0, 0, 10, 10}, {5, 5, 7, 7}, {0, 0, 10, 10}, {0, 0, 10, 10}}, // smaller than a sixth: no step
        {{10, 10, 20, 20}, {10, 10, 20, 20}, {10, 10, 20, 20}, {10, 10, 20, 20}},
    };
    for (const Case& c : cases) {
        RECT out[6];
        ZoomFrameRects(c.from, c.to, out);
        EXPECT_TRUE(SameRect(out[0], c.first));
        EXPECT_TRUE(SameRect(out[4], c.fifth));
        // The last frame is the target itself, which six truncated steps would miss in the third
        // case.
        EXPECT_TRUE(SameRect(out[5], c.to));
    }
}

TEST(ZoomFrame, XorFramesShowTheUnchangedColourAndLeaveTheFaceAsItWas)
{
    ColorScheme saved = CurrentColorScheme();
    CurrentColorScheme().slot[kSlotBackground] = RGB(0, 0, 0x40);
    CurrentColorScheme().slot[kSlotUnchanged] = RGB(0xFF, 0xFF, 0xFF);
    GdiResources().Rebuild();

    plat::WndWidget window;
    window.resize(200, 120);
    window.surface().fill(Rgb(RGB(0, 0, 0x40)));
    const QImage before = window.surface().copy();
    {
        CClientDC dc(&window);
        DrawZoomFrame(&dc, RECT{10, 10, 50, 40});
    }
    // On the frame: background XOR the unchanged colour; inside untouched.
    EXPECT_EQ(window.surface().pixel(10, 20) & 0xFFFFFF, Rgb(RGB(0xFF, 0xFF, 0xBF)) & 0xFFFFFF);
    EXPECT_EQ(window.surface().pixel(30, 25), before.pixel(30, 25));
    {
        // The same XOR a second time cancels the first: 0xBF goes back to 0x40.
        CClientDC dc(&window);
        DrawZoomFrame(&dc, RECT{10, 10, 50, 40});
    }
    EXPECT_EQ(window.surface(), before);

    AnimateRectZoom(&window, RECT{0, 0, 30, 30}, RECT{60, 30, 190, 110}, 0);
    EXPECT_EQ(window.surface(), before);
    ZoomAnimationSwitch() = 0;
    AnimateRectZoom(&window, RECT{0, 0, 30, 30}, RECT{60, 30, 190, 110}, 0);
    EXPECT_EQ(window.surface(), before);
    // Switched on again before the null window is tried, so that call runs with the animation
    // enabled.
    ZoomAnimationSwitch() = 1;
    AnimateRectZoom(nullptr, RECT{0, 0, 1, 1}, RECT{0, 0, 2, 2}, 0);

    CurrentColorScheme() = saved;
    GdiResources().Rebuild();
}
