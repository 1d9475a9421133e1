/*
 * Checks a GDI-style drawing layer built on Qt by drawing into small in-memory images and reading
 * the pixels back. The usual path is a white image, a CDC opened on it in an inner block, some
 * pen, brush, font or raster-operation setup, then the drawing calls; once the block closes the
 * DC, the image is compared with expected pixels. Tests that ask the DC itself for a colour, an
 * extent or a position do so while it is still open. Text tests mostly compare two ways of drawing
 * the same thing, because glyph shapes depend on the installed fonts. The helpers at the top turn
 * image pixels into COLORREF values and into sets of inked coordinates.
 */
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// COLORREF keeps red in the lowest byte and blue in the third, the reverse of Qt's QRgb. White
// reads the same either way, so the plain literal works here, while red and blue go through RGB().
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A new QImage holds uninitialised memory, so the fill is what makes "not white" mean "drawn on".
// RGB32 carries no real alpha, which lets whole images be compared with == on colour alone.
QImage Blank(int w = 40, int h = 30)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// Goes through QColor so that the red and blue bytes end up in COLORREF order; comparing the raw
// pixel with kRed would match blue instead.
COLORREF At(const QImage& img, int x, int y) { return plat::FromQColor(QColor(img.pixel(x, y))); }

using Pixels = std::set<std::pair<int, int>>;

// Collects the coordinates whose colour differs from white, with the alpha byte masked off. Being
// a set, the result does not depend on drawing order, and it cannot show a pixel that was painted
// white or one that was painted twice to the same colour.
Pixels NonWhite(const QImage& img)
{
    Pixels p;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                p.insert({x, y});
    return p;
}

} // namespace

// A line includes its start and excludes its end, so reversing it drops the other end pixel. For
// (0,0) to (6,2), y is x/3 rounded: x = 1 gives 0.33 and row 0, x = 2 gives 0.67 and row 1, x = 5
// gives 1.67 and row 2, and (6,2) is left out. A line from a point to itself sets no pixel.
TEST(GdiLines, EndPointIsLeftOut)
{
    struct Case {
        int x1, y1, x2, y2;
        Pixels expected;
    } cases[] = {
        {2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
        {6, 3, 2, 3, {{6, 3}, {5, 3}, {4, 3}, {3, 3}}},
        {4, 1, 4, 4, {{4, 1}, {4, 2}, {4, 3}}},
        {4, 4, 4, 1, {{4, 4}, {4, 3}, {4, 2}}},
        {4, 4, 1, 1, {{4, 4}, {3, 3}, {2, 2}}},
        {0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        {6, 2, 0, 0, {{6, 2}, {5, 2}, {4, 1}, {3, 1}, {2, 1}, {1, 0}}},
        {1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}}},
        {5, 5, 5, 5, {}},
    };
    for (const Case& c : cases) {
        QImage img = Blank();
        {
            CDC dc(&img);
            CPen pen(PS_SOLID, 1, kRed);
            CPen* old = dc.SelectObject(&pen);
            ASSERT_NE(old, nullptr);
            dc.MoveTo(c.x1, c.y1);
            dc.LineTo(c.x2, c.y2);
            // The current position moves to the excluded end point, so a following LineTo starts
            // with the pixel this one left out and a chain of lines has no gaps.
            EXPECT_EQ(dc.GetCurrentPosition(), CPoint(c.x2, c.y2));
            dc.SelectObject(old);
        }
        // Comparing the full set catches stray pixels as well as missing ones; the loop below then
        // checks that the ink has the pen's colour.
        EXPECT_EQ(NonWhite(img), c.expected) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
        for (auto [x, y] : c.expected)
            EXPECT_EQ(At(img, x, y), kRed);
    }
}

// Long straight lines (a chart's crosshair) are drawn in pieces: each pixel
// is still drawn once, the end left out, in either direction, with an XOR
// pen, under a clip and an origin.
TEST(GdiLines, LongStraightLinesCoverEachPixelOnce)
{
    // The XOR cases carry the "once" part of the test: a pixel hit twice would turn white again
    // and be missing from the result, which a copy pen would hide. The spans 10 to 74, 75 and 139
    // are 64, 65 and 129 pixels long, at and just past multiples of 64. The cases starting or
    // ending far outside the image check that clipping does not shift or drop visible pixels.
    struct Case {
        int a, b;
        int rop;
    } cases[] = {
        {3, 700, R2_COPYPEN}, {700, 3, R2_COPYPEN}, {3, 700, R2_XORPEN}, {700, 3, R2_XORPEN},
        {10, 74, R2_XORPEN},  {10, 75, R2_XORPEN},  {10, 139, R2_XORPEN}, {139, 10, R2_XORPEN},
        {-50, 900, R2_XORPEN}, {900, -50, R2_XORPEN}, {-5000, 20000, R2_XORPEN},
    };
    for (const bool vertical : {true, false}) {
        for (const Case& c : cases) {
            QImage img = vertical ? Blank(20, 800) : Blank(800, 20);
            {
                CDC dc(&img);
                dc.SetViewportOrg(2, 1);
                CRgn clip;
                // The clip is given in device pixels: the viewport origin set above does not move
                // it, which is why the expected range below tests 5 and 760 against the already
                // shifted coordinate.
                if (vertical)
                    clip.CreateRectRgn(0, 5, 20, 760);
                else
                    clip.CreateRectRgn(5, 0, 760, 20);
                dc.SelectClipRgn(&clip);
                CPen pen(PS_SOLID, 1, kRed);
                dc.SelectObject(&pen);
                dc.SetROP2(c.rop);
                dc.MoveTo(vertical ? 7 : c.a, vertical ? c.a : 7);
                dc.LineTo(vertical ? 7 : c.b, vertical ? c.b : 7);
            }
            // Drawn from a to b, a is in and b is out; the origin moves
            // the line by (2, 1).
            Pixels expected;
            // Turns the drawing direction into a half-open range. From 3 to 700 it is 3..699; from
            // 700 to 3 it is 4..700, since the start 700 is drawn and the end 3 is not.
            const int from = c.a < c.b ? c.a : c.b + 1, to = c.a < c.b ? c.b : c.a + 1;
            for (int v = from; v < to; ++v) {
                // The running coordinate shifts by the origin's y (1) for a vertical line and by
                // its x (2) for a horizontal one. The fixed coordinate 7 likewise becomes column 9
                // or row 8.
                const int at = v + (vertical ? 1 : 2);
                if (at >= 5 && at < 760)
                    expected.insert(vertical ? std::pair{9, at} : std::pair{at, 8});
            }
            EXPECT_EQ(NonWhite(img), expected) << c.a << " -> " << c.b << " rop " << c.rop << " vertical " << vertical;
            // XOR of red on white clears the red channel and leaves green and blue, giving cyan.
            const COLORREF ink = c.rop == R2_XORPEN ? RGB(0, 255, 255) : kRed;
            for (auto [x, y] : expected)
                EXPECT_EQ(At(img, x, y), ink) << x << "," << y;
        }
    }
}

// The first line spans four billion columns, more than a 32-bit int can hold as a difference, and
// has slope 1/2 through the origin, so (0,0) must be inked. The second spans nearly the whole int
// range and has no pixel check of its own; it has to complete in reasonable time, which walking it
// pixel by pixel would not.
TEST(GdiLines, FarReachingSlantedLinesAreClippedNotStepped)
{
    QImage img = Blank();
    {
        CDC dc(&img);
        CPen pen(PS_SOLID, 1, kRed);
        dc.SelectObject(&pen);
        dc.MoveTo(-2000000000, -1000000000);
        dc.LineTo(2000000000, 1000000000);
        dc.MoveTo(2147483647, 0);
        dc.LineTo(-2147483647, 20);
    }
    EXPECT_EQ(At(img, 0, 0), kRed);
}

// The transparent background mode leaves the gaps of the pattern untouched. Twelve pixels make two
// full periods of three on and three off.
TEST(GdiLines, DottedPenAlternatesThreeOnThreeOff)
{
    QImage img = Blank();
    {
        CDC dc(&img);
        dc.SetBkMode(TRANSPARENT);
        CPen pen(PS_DOT, 1, kBlue);
        dc.SelectObject(&pen);
        dc.MoveTo(0, 2);
        dc.LineTo(12, 2);
    }
    std::string row;
    // Reads one pixel past the line, x = 12, to show that the excluded end is not inked either. A
    // dot in the string stands for anything that is not the pen's blue.
    for (int x = 0; x < 13; ++x)
        row += At(img, x, 2) == kBlue ? '#' : '.';
    EXPECT_EQ(row, "###...###....");
}

TEST(GdiLines, OpaqueDottedPenFillsTheGapsWithTheBackground)
{
    QImage img = Blank();
    {
        CDC dc(&img);
        dc.SetBkColor(kRed);
        CPen pen(PS_DOT, 1, kBlue);
        dc.SelectObject(&pen);
        dc.MoveTo(0, 2);
        dc.LineTo(6, 2);
    }
    EXPECT_EQ(At(img, 1, 2), kBlue);
    EXPECT_EQ(At(img, 4, 2), kRed);
    EXPECT_EQ(At(img, 6, 2), kWhite);
}

// Right and bottom are exclusive: (2,2,7,6) covers x 2..6 and y 2..5, which is 5 by 4 pixels. The
// one-pixel outline lies inside that area and leaves 3 by 2 pixels for the brush.
TEST(GdiShapes, RectangleCoversLeftToRightMinusOne)
{
    QImage img = Blank();
    {
        CDC dc(&img);
        CPen pen(PS_SOLID, 1, kRed);
        CBrush brush(kBlue);
        dc.SelectObject(&pen);
        dc.SelectObject(&brush);
        dc.Rectangle(2, 2, 7, 6);
    }
    EXPECT_EQ(At(img, 2, 2), kRed);
    EXPECT_EQ(At(img, 6, 5), kRed);
    EXPECT_EQ(At(img, 7, 5), kWhite);
    EXPECT_EQ(At(img, 6, 6), kWhite);
    EXPECT_EQ(At(img, 3, 3), kBlue);
    EXPECT_EQ(At(img, 5, 4), kBlue);
    EXPECT_EQ(NonWhite(img).size(), 5u * 4u);
}

// The last two arguments before the colours are a width and a height, not a right and bottom edge.
// The corners shared by two edges go to the second colour: both (6,2) at the top right and (2,5)
// at the bottom left are blue.
TEST(GdiShapes, Draw3dRectFramesInsideItsRectangle)
{
    QImage img = Blank();
    {
        CDC dc(&img);
        dc.Draw3dRect(2, 2, 5, 4, kRed, kBlue); // covers x 2..6, y 2..5
    }
    EXPECT_EQ(At(img, 2, 2), kRed);  // top and left edges
    EXPECT_EQ(At(img, 5, 2), kRed);
    EXPECT_EQ(At(img, 2, 4), kRed);
    EXPECT_EQ(At(img, 6, 2), kBlue); // right and bottom edges, inside the rectangle
    EXPECT_EQ(At(img, 6, 5), kBlue);
    EXPECT_EQ(At(img, 2, 5), kBlue);
    EXPECT_EQ(At(img, 7, 3), kWhite);
    EXPECT_EQ(At(img, 3, 6), kWhite);
    EXPECT_EQ(At(img, 4, 3), kWhite); // the inside is left alone
    // Two full rows of five pixels, plus the left and right pixel on the two rows between them: 14
    // in all.
    EXPECT_EQ(NonWhite(img).size(), 2u * 5u + 2u * 2u);
}

// Inverted rectangles are not normalised: {10,10,5,5} counts as empty rather than as the square
// from 5 to 10. The same holds for a zero or negative width in FillSolidRect, a zero-width
// Rectangle, which draws no outline either, and a null rectangle pointer.
TEST(GdiShapes, FillRectIgnoresEmptyAndInvertedRectangles)
{
    QImage img = Blank();
    {
        CDC dc(&img);
        CBrush brush(kBlue);
        const RECT empty[] = {{5, 5, 5, 10}, {5, 5, 10, 5}, {10, 10, 5, 5}, {0, 0, -3, -3}};
        for (const RECT& r : empty)
            dc.FillRect(&r, &brush);
        dc.FillSolidRect(8, 8, 0, 4, kRed);
        dc.FillSolidRect(8, 8, -4, 4, kRed);
        dc.Rectangle(9, 9, 9, 20);
        dc.FillRect(nullptr, &brush);
    }
    EXPECT_TRUE(NonWhite(img).empty());
}

// FillSolidRect changes the DC's background colour as a lasting side effect, so opaque text or
// dotted lines drawn afterwards use it. The fill covers x 1..3 and y 1..2. Reading a pixel outside
// the image yields CLR_INVALID rather than a colour.
TEST(GdiShapes, FillSolidRectLeavesTheColourAsBackground)
{
    QImage img = Blank();
    CDC dc(&img);
    dc.FillSolidRect(1, 1, 3, 2, kRed);
    EXPECT_EQ(dc.GetBkColor(), kRed);
    EXPECT_EQ(dc.GetPixel(3, 2), kRed);
    EXPECT_EQ(dc.GetPixel(4, 2), kWhite);
    EXPECT_EQ(dc.GetPixel(-1, 2), CLR_INVALID);
}

TEST(GdiShapes, PieCoversTheQuarterBetweenItsRadials)
{
    QImage img = Blank(41, 41);
    {
        CDC dc(&img);
        // A null pen keeps the outline out of the result, so the probes see the brush alone.
        CPen pen(PS_NULL, 1, 0);
        CBrush brush(kBlue);
        dc.SelectObject(&pen);
        dc.SelectObject(&brush);
        // Counter-clockwise from three o'clock to twelve: the top-right quarter.
        dc.Pie(0, 0, 41, 41, 40, 20, 20, 0);
    }
    // One probe in each quarter, ten pixels across and ten down or up from the centre (20,20).
    // That is about 14 pixels away, well inside the radius of 20 and clear of both radials.
    EXPECT_EQ(At(img, 30, 10), kBlue);
    EXPECT_EQ(At(img, 10, 10), kWhite);
    EXPECT_EQ(At(img, 10, 30), kWhite);
    EXPECT_EQ(At(img, 30, 30), kWhite);
}

// Drawing the same shapes twice with XOR must give back the exact image, over the coloured left
// half and the white right half alike. R2_NOT is then checked separately: it inverts what is
// there, whatever the pen.
TEST(GdiRop, XorTwiceRestoresTheImageAndNotInverts)
{
    QImage img = Blank();
    {
        CDC dc(&img);
        dc.FillSolidRect(0, 0, 20, 30, RGB(10, 200, 30));
    }
    // copy() makes a deep copy, so the drawing that follows cannot reach the reference image.
    const QImage before = img.copy();
    {
        CDC dc(&img);
        CPen pen(PS_SOLID, 1, kRed);
        dc.SelectObject(&pen);
        dc.SetROP2(R2_XORPEN);
        // Without the null brush the rectangle would fill its inside as well as draw its outline.
        dc.SelectStockObject(NULL_BRUSH);
        for (int pass = 0; pass < 2; ++pass) {
            dc.MoveTo(0, 5);
            dc.LineTo(35, 5);
            dc.Rectangle(3, 8, 30, 20);
            const POINT tri[] = {{5, 22}, {25, 22}, {15, 28}};
            dc.Polyline(tri, 3);
            // Checked between the passes, because an unchanged image at the end would also result
            // from drawing nothing. Red is 10 ^ 255 = 245 here; green and blue are XORed with 0
            // and stay.
            if (pass == 0) {
                EXPECT_EQ(dc.GetPixel(2, 5), RGB(10 ^ 255, 200, 30));
            }
        }
    }
    EXPECT_EQ(img, before);
    {
        CDC dc(&img);
        dc.SetROP2(R2_NOT);
        // This DC has no pen selected, so the line uses the default one. It covers x 0..3, and
        // (4,1) keeps its colour as the excluded end.
        dc.MoveTo(0, 1);
        dc.LineTo(4, 1);
    }
    EXPECT_EQ(At(img, 0, 1), RGB(255 - 10, 255 - 200, 255 - 30));
    EXPECT_EQ(At(img, 3, 1), RGB(255 - 10, 255 - 200, 255 - 30));
    EXPECT_EQ(At(img, 4, 1), RGB(10, 200, 30));
}

// The source is a 4 by 4 key-coloured square with a 2 by 2 red centre. A plain copy carries the
// key colour across; the transparent one leaves the destination showing wherever the source has
// it.
TEST(GdiBlit, MemoryDcCopiesAndKeysOutTheGreen)
{
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    // Zero and negative sizes are refused, and the same object can still be created properly
    // afterwards.
    ASSERT_FALSE(bmp.CreateCompatibleBitmap(&mem, 0, 5));
    ASSERT_FALSE(bmp.CreateCompatibleBitmap(&mem, -4, 5));
    ASSERT_TRUE(bmp.CreateCompatibleBitmap(&mem, 4, 4));
    // The bitmap has to be selected before the fills: they draw into whatever the memory DC holds,
    // and bmp.image() is read further down to see them.
    mem.SelectObject(&bmp);
    mem.FillSolidRect(0, 0, 4, 4, TRANSPARENT_GREEN);
    mem.FillSolidRect(1, 1, 2, 2, kRed);

    QImage img = Blank();
    {
        CDC dc(&img);
        EXPECT_TRUE(dc.BitBlt(0, 0, 4, 4, &mem, 0, 0, SRCCOPY));
        EXPECT_TRUE(dc.TransparentBlt(10, 0, 4, 4, &mem, 0, 0, 4, 4, TRANSPARENT_GREEN));
        // A zero-width block and a null source both report failure. Neither may touch the image.
        EXPECT_FALSE(dc.BitBlt(0, 10, 0, 4, &mem, 0, 0, SRCCOPY));
        EXPECT_FALSE(dc.BitBlt(0, 10, 4, 4, nullptr, 0, 0, SRCCOPY));
    }
    EXPECT_EQ(At(img, 0, 0), TRANSPARENT_GREEN);
    EXPECT_EQ(At(img, 1, 1), kRed);
    EXPECT_EQ(At(img, 10, 0), kWhite);
    EXPECT_EQ(At(img, 11, 1), kRed);
    EXPECT_EQ(At(img, 13, 3), kWhite);

    // The region holds the pixels that are not the key colour, here just the red centre. The keyed
    // image makes the same split through alpha: 0 for the key colour and 255 for the rest.
    const QRegion region = plat::RegionFromImage(*bmp.image());
    EXPECT_EQ(region, QRegion(1, 1, 2, 2));
    const QImage keyed = plat::ApplyTransparentKey(*bmp.image());
    EXPECT_EQ(qAlpha(keyed.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(keyed.pixel(1, 1)), 255);
}

TEST(GdiBlit, SrcInvertTwiceRestores)
{
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateBitmap(8, 8);
    mem.SelectObject(&bmp);
    mem.FillSolidRect(0, 0, 8, 8, RGB(1, 2, 3));
    QImage img = Blank();
    const QImage before = img.copy();
    {
        CDC dc(&img);
        dc.BitBlt(2, 2, 8, 8, &mem, 0, 0, SRCINVERT);
        // White XOR (1,2,3) is (254,253,252); checking it between the two blits shows that the
        // first one took effect.
        EXPECT_EQ(dc.GetPixel(2, 2), RGB(254, 253, 252));
        dc.BitBlt(2, 2, 8, 8, &mem, 0, 0, SRCINVERT);
    }
    EXPECT_EQ(img, before);
}

TEST(GdiFill, GradientRunsFromFirstToSecondColour)
{
    QImage img = Blank(11, 4);
    {
        CDC dc(&img);
        // Vertex colours are 16 bits per channel with the value in the high byte, so 0xFF00 is
        // full intensity. The second vertex sits at (11,4), just outside the image, because the
        // rectangle's right and bottom are exclusive.
        TRIVERTEX v[2] = {{0, 0, 0xFF00, 0, 0, 0}, {11, 4, 0, 0, 0xFF00, 0}};
        GRADIENT_RECT r{0, 1};
        EXPECT_TRUE(GradientFill(&dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
        // The rectangle refers to its corners by index into the vertex array; 7 is beyond the two
        // vertices, so the call must fail instead of reading past them.
        GRADIENT_RECT bad{0, 7};
        EXPECT_FALSE(GradientFill(&dc, v, 2, &bad, 1, GRADIENT_FILL_RECT_H));
    }
    EXPECT_EQ(At(img, 0, 2), kRed);
    // The ramp reaches the second colour on the last column, x = 10, not one past it. Column 5 is
    // halfway, and the tolerance of 3 allows for different rounding.
    EXPECT_EQ(At(img, 10, 2), kBlue);
    const QColor mid(img.pixel(5, 2));
    EXPECT_NEAR(mid.red(), 128, 3);
    EXPECT_NEAR(mid.blue(), 128, 3);
}

TEST(GdiText, TextOutDrawsBig5AndReportsItsExtent)
{
    QImage img = Blank(200, 40);
    CSize ext;
    {
        CDC dc(&img);
        CFont font;
        ASSERT_TRUE(font.CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, "System"));
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(kRed);
        // "中文" in Big5.
        const char text[] = "\xA4\xA4\xA4\xE5";
        ext = dc.GetTextExtent(text);
        EXPECT_TRUE(dc.TextOut(10, 5, text));
        // A null text and a negative length other than -1 both count as success. The checks below
        // still apply after them, so neither may leave ink outside the first text's extent.
        EXPECT_TRUE(dc.TextOut(10, 5, nullptr));
        EXPECT_TRUE(dc.TextOut(10, 5, text, -7));
    }
    // The bounds are loose because the glyph widths depend on the installed font; two full-width
    // characters at a 16-pixel height should still pass 20 easily.
    EXPECT_GT(ext.cx, 20);
    EXPECT_GE(ext.cy, 16);
    const Pixels p = NonWhite(img);
    // Without this check the loop below would pass on an image with no text in it.
    ASSERT_FALSE(p.empty());
    for (auto [x, y] : p) {
        EXPECT_GE(x, 10);
        EXPECT_LT(x, 10 + ext.cx);
        EXPECT_GE(y, 5);
        EXPECT_LT(y, 5 + ext.cy);
    }
}

// A text shaped once and drawn from its shape sets the very pixels TextOut
// sets for it, in every alignment and background mode, and reports the
// extent GetTextExtent gives; drawn in another font than its own, it is laid
// out in that font as TextOut would.
TEST(GdiText, ShapedTextDrawsAsTextOut)
{
    struct Font {
        int height, weight, quality;
        const char* face;
    };
    // Negative heights ask for a character height and positive ones for a cell height, so both
    // ways of sizing are covered, along with different weights and smoothing qualities.
    const Font fonts[] = {
        {-12, FW_NORMAL, ANTIALIASED_QUALITY, "System"},  {-14, FW_NORMAL, NONANTIALIASED_QUALITY, "Arial"},
        {-16, 700, DEFAULT_QUALITY, "Arial"},             {12, FW_NORMAL, ANTIALIASED_QUALITY, "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9"},
        {-21, 700, DEFAULT_QUALITY, "Arial"},
    };
    // Values as the chart titles show them, Big5 names, an arrow, spaces.
    const char* const texts[] = {"MA5:10.52   ", "  MACD(12,26,9) ", "VOL:-", "\xA4\xA4\xA4\xE5 (\xA4\xE9\xBD\x75) ",
                                 "\xA1\xF4", "K:57.13   D:48.20", " ", "1,234.5\xB8\x55"};
    // With TA_UPDATECP the text is placed at the current position, which then moves on, and the
    // point passed to TextOut is ignored. The others place it by its left, right or centre, and by
    // its top, baseline or bottom.
    const UINT aligns[] = {TA_LEFT | TA_TOP, TA_RIGHT | TA_TOP, TA_CENTER | TA_BASELINE, TA_UPDATECP | TA_BOTTOM};
    for (const Font& f : fonts)
        for (const char* text : texts)
            for (const UINT align : aligns)
                for (const int mode : {TRANSPARENT, OPAQUE}) {
                    QImage plain = Blank(260, 44), shaped = Blank(260, 44);
                    CSize plainExt, shapedExt;
                    CPoint plainAfter, shapedAfter;
                    // Each way of drawing gets its own image, DC and font, so nothing the plain
                    // run leaves behind can help the shaped one.
                    for (const bool useShape : {false, true}) {
                        QImage& img = useShape ? shaped : plain;
                        CDC dc(&img);
                        CFont font;
                        ASSERT_TRUE(font.CreateFont(f.height, 0, 0, 0, f.weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, f.quality,
                                                    0, f.face));
                        dc.SelectObject(&font);
                        dc.SetBkMode(mode);
                        dc.SetBkColor(kBlue);
                        dc.SetTextColor(kRed);
                        dc.SetTextAlign(align);
                        // Set to the same point that TextOut is given, so that the TA_UPDATECP
                        // case lands inside the image too.
                        dc.MoveTo(120, 22);
                        if (useShape) {
                            const CDC::ShapedText s = dc.ShapeText(text);
                            shapedExt = s.extent;
                            EXPECT_TRUE(dc.TextOut(120, 22, s));
                            shapedAfter = dc.GetCurrentPosition();
                        } else {
                            plainExt = dc.GetTextExtent(text);
                            EXPECT_TRUE(dc.TextOut(120, 22, text));
                            plainAfter = dc.GetCurrentPosition();
                        }
                    }
                    // The combinations run to 5 fonts, 8 texts, 4 alignments and 2 modes, 320 in
                    // all, so a failure has to name its own.
                    const std::string what = std::string(f.face) + " " + std::to_string(f.height) + " '" + text + "' " +
                                             std::to_string(align) + " " + std::to_string(mode);
                    EXPECT_EQ(shapedExt.cx, plainExt.cx) << what;
                    EXPECT_EQ(shapedExt.cy, plainExt.cy) << what;
                    EXPECT_EQ(shapedAfter.x, plainAfter.x) << what;
                    EXPECT_TRUE(shaped == plain) << what;
                }

    // Shaped in one font, drawn in another: as TextOut in the other.
    QImage plain = Blank(200, 40), shaped = Blank(200, 40);
    for (const bool useShape : {false, true}) {
        QImage& img = useShape ? shaped : plain;
        CDC dc(&img);
        CFont small, big;
        ASSERT_TRUE(small.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial"));
        ASSERT_TRUE(big.CreateFont(-20, 0, 0, 0, 700, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial"));
        dc.SelectObject(&small);
        // Shaped while the small font is selected and drawn after the big one is. Both runs make
        // this call, which keeps everything but the final TextOut the same between them.
        const CDC::ShapedText s = dc.ShapeText("MA10:9.87");
        dc.SelectObject(&big);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(kRed);
        EXPECT_TRUE(useShape ? dc.TextOut(10, 5, s) : dc.TextOut(10, 5, "MA10:9.87"));
    }
    EXPECT_TRUE(shaped == plain);
}

// Where the alignment places a text by its width (right, centre, at the
// current position, in an opaque box) the ink lies within the extent laid
// from that point; a text drawn from its left end starts at it.
TEST(GdiText, TextOutPlacesByTheAlignment)
{
    struct Case {
        const char* name;
        UINT align;
        int mode;
        int expectLeft; // in extents from x = 100: 0 left, -1 right, -2 centre
    };
    const Case cases[] = {
        {"left", TA_LEFT | TA_TOP, TRANSPARENT, 0},
        {"right", TA_RIGHT | TA_TOP, TRANSPARENT, -1},
        {"centre", TA_CENTER | TA_TOP, TRANSPARENT, -2},
        {"opaque", TA_LEFT | TA_TOP, OPAQUE, 0},
        {"current position", TA_UPDATECP | TA_TOP, TRANSPARENT, 0},
    };
    for (const Case& c : cases) {
        QImage img = Blank(240, 40);
        CSize ext;
        CPoint after;
        {
            CDC dc(&img);
            CFont font;
            ASSERT_TRUE(font.CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0,
                                        "Arial"));
            dc.SelectObject(&font);
            dc.SetBkMode(c.mode);
            dc.SetBkColor(kBlue);
            dc.SetTextColor(kRed);
            dc.SetTextAlign(c.align);
            dc.MoveTo(100, 5);
            ext = dc.GetTextExtent("Wide text");
            EXPECT_TRUE(dc.TextOut(100, 5, "Wide text"));
            after = dc.GetCurrentPosition();
        }
        // For an extent 61 pixels wide the text starts at 100, at 39 when right-aligned, and at
        // 100 - 30 = 70 when centred, the half being rounded down.
        const int left = c.expectLeft == 0 ? 100 : c.expectLeft == -1 ? 100 - ext.cx : 100 - ext.cx / 2;
        const Pixels p = NonWhite(img);
        ASSERT_FALSE(p.empty()) << c.name;
        // Starting values beyond any real column, so the first inked pixel replaces both.
        int minX = 1 << 20, maxX = -1;
        for (auto [x, y] : p) {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            EXPECT_GE(y, 5) << c.name;
            EXPECT_LT(y, 5 + ext.cy) << c.name;
        }
        EXPECT_GE(minX, left) << c.name;
        // The three pixels of slack allow for the blank space a font may put before its first
        // letter.
        EXPECT_LE(minX, left + 3) << c.name;
        EXPECT_LT(maxX, left + ext.cx) << c.name;
        if (c.mode == OPAQUE) {
            // The box is the extent, filled where no ink is.
            EXPECT_EQ(At(img, left, 5), kBlue);
            EXPECT_EQ(At(img, left + ext.cx - 1, 5 + ext.cy - 1), kBlue);
            // The column just past the extent stays white, so the opaque box is exactly as wide as
            // GetTextExtent says.
            EXPECT_EQ(At(img, left + ext.cx, 5), kWhite);
        }
        // The current position advances by the extent under TA_UPDATECP; otherwise it stays where
        // MoveTo put it.
        EXPECT_EQ(after.x, c.align & TA_UPDATECP ? 100 + ext.cx : 100) << c.name;
    }
}

TEST(GdiText, DrawTextAlignsAndMeasures)
{
    QImage img = Blank(200, 40);
    CDC dc(&img);
    CFont font;
    font.CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, "Arial");
    dc.SelectObject(&font);
    const CSize ext = dc.GetTextExtent("Hello");
    CRect calc(0, 0, 0, 0);
    // DT_CALCRECT grows the empty rectangle to the text's size and draws nothing, which the check
    // for an empty image confirms. The return value is the height of the same rectangle.
    const int h = dc.DrawText("Hello", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(calc.Width(), ext.cx);
    EXPECT_EQ(h, calc.Height());
    EXPECT_TRUE(NonWhite(img).empty());

    dc.SetBkMode(TRANSPARENT);
    CRect box(100, 0, 200, 40);
    dc.DrawText("Hello", -1, &box, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
    const Pixels p = NonWhite(img);
    ASSERT_FALSE(p.empty());
    int minX = 1000, maxX = 0;
    for (auto [x, y] : p) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
    }
    // Right alignment puts the text against the box's exclusive right edge at 200, so the last
    // possible ink column is 199; the left bound allows one pixel of slack.
    EXPECT_GE(minX, 200 - ext.cx - 1);
    EXPECT_LE(maxX, 199);
}

// A drawn text's height is that of its laid-out box, whether the box is
// measured before the drawing to be filled (opaque) or comes from the
// drawing (transparent): single lines in each alignment, wrapped lines,
// mnemonics, Big5, an elided line.
TEST(GdiText, DrawTextReturnsTheHeightOfItsBoxInEveryMode)
{
    struct Case {
        const char* text;
        UINT format;
        int width;
    };
    const Case cases[] = {
        {"12.34", DT_SINGLELINE | DT_RIGHT | DT_VCENTER, 80},
        {"-0.05", DT_SINGLELINE | DT_CENTER | DT_BOTTOM, 80},
        {"A&B", DT_SINGLELINE | DT_LEFT | DT_TOP, 80},
        {"A&B", DT_SINGLELINE | DT_NOPREFIX, 80},
        {"\xA4\xA4\xA4\xE5 1,234", DT_SINGLELINE | DT_RIGHT | DT_VCENTER, 40},
        {"one two three four five six", DT_WORDBREAK, 60},
        {"first\r\nsecond", DT_LEFT, 120},
        {"far too long for its box", DT_SINGLELINE | DT_END_ELLIPSIS, 50},
    };
    for (const int height : {-12, -16, 16}) {
        CFont font;
        ASSERT_TRUE(font.CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial"));
        for (const Case& c : cases) {
            const std::string what = std::string(c.text) + " " + std::to_string(c.format) + " " + std::to_string(height);
            // Indexed by mode == OPAQUE: slot 0 holds the transparent height and slot 1 the opaque
            // one.
            int heights[2] = {};
            for (const int mode : {TRANSPARENT, OPAQUE}) {
                QImage img = Blank(160, 80);
                CDC dc(&img);
                dc.SelectObject(&font);
                dc.SetBkMode(mode);
                dc.SetBkColor(kBlue);
                CRect box(10, 5, 10 + c.width, 75);
                heights[mode == OPAQUE] = dc.DrawText(c.text, -1, &box, c.format);
            }
            // Guards the comparison below, which two zero heights would also satisfy.
            EXPECT_GT(heights[0], 0) << what;
            EXPECT_EQ(heights[0], heights[1]) << what;
        }
    }
}

// Texts drawn one after the other on one DC, in fonts that change, come
// back to one before and differ only in their quality, weight or size, and
// in the font restored after a text in another, are the pixels of each text
// drawn alone on a DC of its own.
TEST(GdiText, ASequenceOfTextsInChangingFontsIsEachTextDrawnAlone)
{
    struct Font {
        int height, weight, quality;
    };
    // Fonts 1, 2 and 3 each differ from font 0 in one property: quality, weight, size. A font
    // cache that left one of them out of its key would draw a later step with the wrong glyphs.
    const Font fonts[] = {{-14, FW_NORMAL, ANTIALIASED_QUALITY}, {-14, FW_NORMAL, NONANTIALIASED_QUALITY},
                          {-14, 700, ANTIALIASED_QUALITY},      {-16, FW_NORMAL, ANTIALIASED_QUALITY},
                          {16, FW_NORMAL, DEFAULT_QUALITY}};
    // Held by pointer, so each CFont keeps its address while the vector grows.
    std::vector<std::unique_ptr<CFont>> made;
    for (const Font& f : fonts) {
        made.push_back(std::make_unique<CFont>());
        ASSERT_TRUE(made.back()->CreateFont(f.height, 0, 0, 0, f.weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, f.quality, 0,
                                            "Arial"));
    }
    // Font, drawn by DrawText (or TextOut), the text.
    struct Step {
        // An index into the fonts above, or -1 for a step that selects none and relies on the font
        // selected before it.
        int font;
        bool box;
        const char* text;
    };
    const Step steps[] = {{0, true, "12.34"}, {0, true, "-5.67"}, {1, true, "12.34"}, {0, false, "MA5:10.52"},
                          {2, true, "999"},   {2, false, "999"},  {3, true, "0.01"},  {4, false, "\xA4\xA4\xA4\xE5"},
                          {0, true, "12.34"}, {-1, true, "8.88"}, {1, false, "7"}};
    // 100 pixels to the right of the compared strips for the text drawn
    // between a save and a restore.
    QImage together = Blank(300, 40 * static_cast<int>(std::size(steps)));
    CDC dc(&together);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kRed);
    int y = 0;
    for (const Step& st : steps) {
        if (st.font < 0) {
            // Another font for a text between a save and a restore; the
            // font before comes back.
            const int saved = dc.SaveDC();
            dc.SelectObject(made[3].get());
            dc.TextOut(250, y + 5, "x");
            dc.RestoreDC(saved);
        } else {
            dc.SelectObject(made[static_cast<size_t>(st.font)].get());
        }
        CRect box(10, y, 190, y + 40);
        if (st.box)
            dc.DrawText(st.text, -1, &box, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
        else
            dc.TextOut(10, y + 5, st.text);
        y += 40;
    }
    y = 0;
    // Follows the selection the shared DC had at each step: a step with -1 keeps the previous
    // index, so "8.88" is expected in font 0.
    int font = 0;
    for (const Step& st : steps) {
        if (st.font >= 0)
            font = st.font;
        QImage alone = Blank(200, 40);
        CDC single(&alone);
        single.SelectObject(made[static_cast<size_t>(font)].get());
        single.SetBkMode(TRANSPARENT);
        single.SetTextColor(kRed);
        CRect box(10, 0, 190, 40);
        if (st.box)
            single.DrawText(st.text, -1, &box, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
        else
            single.TextOut(10, 5, st.text);
        // Cuts out the step's 40-pixel strip at the size of the single image; == needs equal
        // dimensions and format. The 200 columns leave out the "x" at 250.
        EXPECT_EQ(together.copy(0, y, 200, 40), alone) << st.text << " in font " << font;
        // Two blank strips would compare equal, so the text must have left some ink.
        EXPECT_FALSE(NonWhite(alone).empty()) << st.text;
        y += 40;
    }
}

// Face names arrive as raw bytes in GBK or Big5, and both spellings must lead to the same
// installed font. That font is also the fallback for "System", an unknown name and a null pointer,
// so the result is usable without a check for empty.
TEST(GdiText, FaceNamesMapToInstalledFonts)
{
    const QString song = plat::MapFontFace("\xCB\xCE\xCC\xE5"); // 宋体 in GBK
    const QString ming = plat::MapFontFace("\xB2\xD3\xA9\xFA\xC5\xE9"); // 細明體 in Big5
    EXPECT_FALSE(song.isEmpty());
    EXPECT_EQ(song, ming);
    EXPECT_EQ(plat::MapFontFace("System"), song);
    EXPECT_EQ(plat::MapFontFace("no such face"), song);
    EXPECT_FALSE(plat::MapFontFace("Arial").isEmpty());
    EXPECT_EQ(plat::MapFontFace(nullptr), song);
}

// Selecting a pen that was never created returns null and leaves the current pen in place. Callers
// that save the returned pointer to restore it later therefore get null in that case, not the
// previous pen.
TEST(GdiObjects, EmptyObjectsAreNotSelected)
{
    QImage img = Blank();
    CDC dc(&img);
    CPen empty;
    CPen* before = dc.GetCurrentPen();
    EXPECT_EQ(dc.SelectObject(&empty), nullptr);
    EXPECT_EQ(dc.GetCurrentPen(), before);
    CPen red(PS_SOLID, 1, kRed);
    EXPECT_EQ(dc.SelectObject(&red), before);
    EXPECT_TRUE(red.DeleteObject());
    // The first delete releases the pen, and the second reports that there is nothing left to
    // delete.
    EXPECT_FALSE(red.DeleteObject());
    // The DC drew with its own copy: a deleted selected pen draws on.
    dc.MoveTo(0, 0);
    dc.LineTo(3, 0);
    EXPECT_EQ(dc.GetPixel(1, 0), kRed);
}

// A CDC can also work on a painter owned by the caller. Its pen and raster mode changes must not
// outlast it: when the DC goes, the painter is still usable and has its green pen and normal
// composition mode again.
TEST(GdiDc, BorrowedPainterIsGivenBackAsLent)
{
    QImage img = Blank();
    QPainter p(&img);
    p.setPen(Qt::green);
    {
        CDC dc(&p);
        CPen red(PS_SOLID, 1, kRed);
        dc.SelectObject(&red);
        dc.SetROP2(R2_XORPEN);
        dc.MoveTo(0, 0);
        dc.LineTo(5, 0);
        EXPECT_NE(dc.surface(), nullptr);
    }
    EXPECT_EQ(p.pen().color(), QColor(Qt::green));
    EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
}
