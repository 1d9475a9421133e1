/*
 * Checks line clipping from the arithmetic up to the painted pixels. The first tests call the
 * distance and edge functions with plain numbers; the later ones draw into a small image and read
 * the pixels back. Drawing depends on shared state: the XOR style works against scheme slot 0, and
 * the framed text box uses a brush from the shared resource set, which must be built first.
 */
#include "terminal/view/GdiResourceSet.h"
#include "terminal/view/LineClip.h"

#include <gtest/gtest.h>

namespace {

// Counts the pixels of exactly this colour and can report the box around them. The right and
// bottom of the box lie one past the last pixel; with no match the box stays inverted, 10000 to
// -1.
int CountColour(const QImage& img, COLORREF c, CRect* box = nullptr)
{
    int n = 0;
    CRect b(10000, 10000, -1, -1);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (plat::FromQColor(QColor(img.pixel(x, y))) == c) {
                ++n;
                b.SetRect(std::min<int>(b.left, x), std::min<int>(b.top, y), std::max<int>(b.right, x + 1), std::max<int>(b.bottom, y + 1));
            }
    if (box)
        *box = b;
    return n;
}

} // namespace

TEST(LineClip, PointToLineDistance)
{
    // In the first case both line ends coincide, so the distance is to that point: 3, 4 gives 5.
    // In the last, (0, 2) lies 2 / sqrt(2) = sqrt(2) from the diagonal.
    struct Case {
        double x, y, x1, y1, x2, y2, d;
    } cases[] = {
        {3, 4, 0, 0, 0, 0, 5},
        {3, 4, 0, 0, 10, 0, 4},
        {3, 4, 0, 0, 0, 10, 3},
        {1, 1, 0, 0, 2, 2, 0},
        {0, 2, 0, 0, 2, 2, std::sqrt(2.0)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PointToLineDistance(c.x, c.y, c.x1, c.y1, c.x2, c.y2), c.d, 1e-9);
}

TEST(LineClip, EdgeTest)
{
    // The calls share t0 and t1, so their order matters. A zero first argument means the line is
    // parallel to the edge, and the sign of the second decides. Otherwise the quotient narrows the
    // range: -3 / -10 raises t0 to 0.3 and 5 / 10 lowers t1 to 0.5. The last call gives 2 / 10 =
    // 0.2, which is below t0, so nothing is left.
    double t0 = 0, t1 = 1;
    EXPECT_EQ(ClipTestEdge(0, -1, t0, t1), 0);
    EXPECT_EQ(ClipTestEdge(0, 1, t0, t1), 1);
    EXPECT_EQ(ClipTestEdge(-10, 2, t0, t1), 1);
    EXPECT_DOUBLE_EQ(t0, 0.0);
    EXPECT_EQ(ClipTestEdge(-10, -3, t0, t1), 1);
    EXPECT_DOUBLE_EQ(t0, 0.3);
    EXPECT_EQ(ClipTestEdge(10, 5, t0, t1), 1);
    EXPECT_DOUBLE_EQ(t1, 0.5);
    EXPECT_EQ(ClipTestEdge(10, 2, t0, t1), 0);
}

TEST(LineClip, DrawsOnlyTheInsidePart)
{
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    int outside, crossing;
    {
        CDC dc(&img);
        outside = DrawClippedLine(&dc, 0, 5, 8, 30, 10, 10, 50, 30, RGB(255, 0, 0), PS_SOLID, 1);
        crossing = DrawClippedLine(&dc, 0, 20, 59, 20, 10, 10, 50, 30, RGB(255, 0, 0), PS_SOLID, 1);
        EXPECT_EQ(DrawClippedLine(nullptr, 0, 20, 59, 20, 10, 10, 50, 30, 0, PS_SOLID, 1), 0);
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(crossing, 1);
    CRect box;
    // The line runs from x 0 to 59, but 10 to 49 is inside: 40 pixels in row 20. The right edge,
    // 50, is not drawn.
    EXPECT_EQ(CountColour(img, RGB(255, 0, 0), &box), 40);
    EXPECT_EQ(box, CRect(10, 20, 50, 21));
}

TEST(LineClip, XorStyleDrawsAgainstTheBackgroundAndRestoresTheMode)
{
    const ColorScheme saved = CurrentColorScheme();
    // Slot 0 must match the black the image is filled with: XOR against it then shows the line in
    // its own green, and a second identical call turns it black again.
    CurrentColorScheme().slot[0] = RGB(0, 0, 0);
    QImage img(30, 30, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        CDC dc(&img);
        DrawClippedLine(&dc, 0, 5, 29, 5, 0, 0, 30, 30, RGB(0, 255, 0), kXorPenStyle, 1);
        EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
        EXPECT_EQ(dc.GetPixel(4, 5), RGB(0, 255, 0));
        DrawClippedLine(&dc, 0, 5, 29, 5, 0, 0, 30, 30, RGB(0, 255, 0), kXorPenStyle, 1);
        EXPECT_EQ(dc.GetPixel(4, 5), RGB(0, 0, 0));
    }
    CurrentColorScheme() = saved;
}

TEST(LineClip, FramedTextBox)
{
    // Brush 5 is one of the scheme brushes, which hold nothing until the set is built.
    GdiResources().Build();
    QImage img(80, 30, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        CDC dc(&img);
        CPen pen(PS_SOLID, 1, RGB(0, 0, 255));
        dc.SelectObject(&pen);
        dc.SetBkMode(TRANSPARENT);
        DrawTextFormatted(&dc, RECT{5, 5, 70, 25}, "%d", 42);
    }
    // The frame includes its right and bottom coordinates, so (70, 25) has the pen colour while
    // (69, 24) is already the filling.
    EXPECT_EQ(plat::FromQColor(QColor(img.pixel(5, 5))), RGB(0, 0, 255));
    EXPECT_EQ(plat::FromQColor(QColor(img.pixel(70, 25))), RGB(0, 0, 255));
    EXPECT_EQ(plat::FromQColor(QColor(img.pixel(69, 24))), GdiResources().BrushColour(5));
}
