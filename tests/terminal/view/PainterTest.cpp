/*
 * Checks the drawing helpers of the shared resource set by painting into a small white image and
 * comparing pixels. Shapes are compared with listed coordinates, texts with a reference image
 * drawn by plain TextOut in the same font. A canvas is drawn on through its device context, then
 * closed with done(), and its image is examined after that. Cases that use scheme colours set them
 * or build the shared set first.
 */
#include "terminal/view/GdiResourceSet.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

// A white image with a crisp (not smoothed) font selected, so that texts
// draw in exactly their colour and can be compared pixel for pixel.
struct Canvas {
    QImage img{240, 40, QImage::Format_RGB32};
    CFont font;
    // Declared last so that it is destroyed first: the context draws into img and has font
    // selected, and both must outlive it.
    std::unique_ptr<CDC> dc;
    Canvas()
    {
        img.fill(Qt::white);
        font.CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, "Arial");
        dc = std::make_unique<CDC>(&img);
        dc->SelectObject(&font);
        dc->SetBkMode(TRANSPARENT);
    }
    // Closes the context before handing out the image. dc is null afterwards, so text has to be
    // measured and drawn before this call.
    QImage done()
    {
        dc.reset();
        return img;
    }
    COLORREF at(int x, int y) const { return plat::FromQColor(QColor(img.pixel(x, y))); }
};

// Collects the colours that differ from white. The mask drops the top byte, which holds no colour
// in this image format.
std::set<COLORREF> Colours(const QImage& img)
{
    std::set<COLORREF> s;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                s.insert(plat::FromQColor(QColor(img.pixel(x, y))));
    return s;
}

// Draws the expected picture on a fresh Canvas, so font, background and size agree and whole
// images can be compared.
QImage Reference(int x, int y, COLORREF colour, const char* text)
{
    Canvas c;
    c.dc->SetTextColor(colour);
    c.dc->TextOut(x, y, text);
    return c.done();
}

// Puts the shared scheme back when the test ends, so later tests do not see its colours.
struct SchemeGuardPainterTest {
    ColorScheme saved = CurrentColorScheme();
    ~SchemeGuardPainterTest() { CurrentColorScheme() = saved; }
};

} // namespace

TEST(PainterFillBar, NarrowBarsBecomeACentredLine)
{
    struct Case {
        int left, right, top, bottom;
        // The bar's left and right are both included but its bottom is not: 10 to 12 covers three
        // columns, hence 13 here, and 5 to 9 covers rows 5 to 8.
        CRect expectFilled; // covered pixels
    } cases[] = {
        {10, 12, 5, 9, CRect(10, 5, 13, 9)},  // three wide: a rectangle
        {10, 11, 5, 9, CRect(11, 5, 12, 9)},  // two wide: line at (10 + 11 + 1) / 2
        {10, 10, 5, 9, CRect(10, 5, 11, 9)},  // one wide
        {10, 14, 7, 7, CRect(10, 7, 15, 8)},  // zero height: one row
        {10, 14, 9, 5, CRect()},              // upside down: nothing
    };
    // Brush 8 is a scheme brush, red, and has no handle before Build.
    GdiResources().Build();
    for (const Case& c : cases) {
        Canvas cv;
        GdiResources().FillBar(cv.dc.get(), c.left, c.top, c.right, c.bottom, 8);
        const QImage img = cv.done();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // The whole image is compared, so a pixel outside the bar fails too. ASSERT stops
                // at the first wrong one instead of reporting thousands.
                const bool inside = CRect(c.expectFilled).PtInRect(CPoint(x, y));
                const COLORREF got = plat::FromQColor(QColor(img.pixel(x, y)));
                ASSERT_EQ(got, inside ? RGB(255, 0, 0) : kWhite) << c.left << ".." << c.right << " at " << x << "," << y;
            }
    }
    // Brush numbers 29 and -1 do not exist. The third call has a valid brush, so the null context
    // alone must stop it.
    Canvas cv;
    GdiResources().FillBar(cv.dc.get(), 1, 1, 5, 5, 29);
    GdiResources().FillBar(cv.dc.get(), 1, 1, 5, 5, -1);
    GdiResources().FillBar(nullptr, 1, 1, 5, 5, 3);
    EXPECT_TRUE(Colours(cv.done()).empty());
}

TEST(PainterDottedLine, SetsEveryStepthPixelWithoutTheEnd)
{
    // Reversed ends give the same pixels, because counting starts at the smaller coordinate. From
    // 1 to 5 in steps of 2 the pixels are 1 and 3, since the end at 5 is left out. Equal ends, or
    // a step of zero or less, draw nothing.
    struct Case {
        int x1, y1, x2, y2, step;
        std::set<std::pair<int, int>> pixels;
    } cases[] = {
        {2, 3, 9, 3, 3, {{2, 3}, {5, 3}, {8, 3}}},
        {9, 3, 2, 3, 3, {{2, 3}, {5, 3}, {8, 3}}},
        {4, 1, 4, 5, 2, {{4, 1}, {4, 3}}},
        {10, 5, 10, 5, 1, {}},
        {2, 3, 9, 3, 0, {}},
        {2, 3, 9, 3, -2, {}},
    };
    for (const Case& c : cases) {
        Canvas cv;
        GdiResources().DrawDottedLine(cv.dc.get(), c.x1, c.y1, c.x2, c.y2, RGB(0, 0, 255), c.step);
        const QImage img = cv.done();
        std::set<std::pair<int, int>> got;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                    got.insert({x, y});
        EXPECT_EQ(got, c.pixels) << c.x1 << "," << c.y1 << " step " << c.step;
    }
}

TEST(PainterDottedLine, FarReachingLinesKeepTheirPhaseAndEnd)
{
    Canvas cv;
    // This line spans 4,000,000,000 pixels, more than a 32-bit int can hold, so a length computed
    // in int would overflow. The next line spans 4,294,966,000.
    GdiResources().DrawDottedLine(cv.dc.get(), -2000000000, 4, 2000000000, 4, RGB(0, 0, 255), 3);
    GdiResources().DrawDottedLine(cv.dc.get(), 7, -2147483000, 7, 2147483000, RGB(0, 0, 255), 1);
    const QImage img = cv.done();
    // -2000000000 + 3k reaches 1, 4, 7, ... inside the image.
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(plat::FromQColor(QColor(img.pixel(x, 4))), (x % 3 == 1 || x == 7) ? RGB(0, 0, 255) : kWhite) << x;
    EXPECT_EQ(plat::FromQColor(QColor(img.pixel(7, 39))), RGB(0, 0, 255));
}

TEST(PainterFrame, FrameClosesAtItsCornersOnce)
{
    Canvas cv;
    CPen pen(PS_SOLID, 1, RGB(0, 0, 255));
    cv.dc->SelectObject(&pen);
    // In XOR mode blue on white gives yellow, RGB(255, 255, 0), and a second pass over the same
    // pixel gives white again.
    cv.dc->SetROP2(R2_XORPEN);
    GdiResources().DrawFrame(cv.dc.get(), 2, 2, 8, 6);
    const QImage img = cv.done();
    // XOR would cancel any corner drawn twice.
    for (auto [x, y] : {std::pair{2, 2}, {8, 2}, {8, 6}, {2, 6}, {5, 2}, {2, 4}})
        EXPECT_EQ(plat::FromQColor(QColor(img.pixel(x, y))), RGB(255, 255, 0)) << x << "," << y;
    // The frame is an outline; its inside stays untouched.
    EXPECT_EQ(plat::FromQColor(QColor(img.pixel(5, 4))), kWhite);
}

TEST(PainterNumbers, DrawNumberFormatsAsTheTerminalShowsValues)
{
    // Sign mode 1 adds a percent sign and mode 2 a plus. In the "+150.5" case one decimal is shown
    // although two were asked for. The tiny 0.00005 rounds to zero and gets no plus. The value
    // -3.25 is an exact half in binary and comes out as "-3.2".
    struct Case {
        float value;
        int decimals, signMode;
        const char* shown;
    } cases[] = {
        {150.456f, 2, 0, "150.46"},
        {150.456f, 2, 2, "+150.5"},
        {12.5f, 2, 1, "12.50%"},
        {0.00005f, 2, 2, "0.00"},
        {-3.25f, 1, 2, "-3.2"},
        {7.0f, 0, 0, "7"},
        {1.23456f, 4, 0, "1.2346"},
    };
    for (const Case& c : cases) {
        Canvas cv;
        SIZE ext{};
        GdiResources().DrawNumber(&ext, cv.dc.get(), 10, 5, RGB(0, 0, 0), c.value, c.decimals, 0, c.signMode);
        // Measured while the context is still open, because done() closes it. The reported size
        // must be that of the shown text.
        const CSize want = cv.dc->GetTextExtent(c.shown);
        EXPECT_EQ(CSize(ext), want) << c.shown;
        EXPECT_EQ(cv.done(), Reference(10, 5, 0, c.shown)) << c.shown;
    }
}

TEST(PainterNumbers, PriceColourComparesWithTolerance)
{
    SchemeGuardPainterTest guard;
    // Slot 3 colours a value above the reference, slot 5 an equal one and slot 6 a lower one.
    CurrentColorScheme().slot[3] = RGB(255, 0, 0);
    CurrentColorScheme().slot[5] = RGB(0, 0, 0);
    CurrentColorScheme().slot[6] = RGB(0, 160, 0);
    // A difference of 0.00001 still counts as equal, and 0.00002 counts as higher or lower.
    // Without a tolerance, float rounding could colour an unchanged price.
    struct Case {
        float value, reference;
        COLORREF colour;
    } cases[] = {
        {10.00001f, 10.0f, RGB(0, 0, 0)},
        {10.00002f, 10.0f, RGB(255, 0, 0)},
        {9.99998f, 10.0f, RGB(0, 160, 0)},
        {10.0f, 10.0f, RGB(0, 0, 0)},
    };
    for (const Case& c : cases) {
        Canvas cv;
        GdiResources().DrawPriceNumber(nullptr, cv.dc.get(), 5, 5, c.value, c.reference, 2, 60, 0);
        EXPECT_EQ(Colours(cv.done()), std::set<COLORREF>{c.colour}) << c.value;
    }
}

TEST(PainterText, RightAlignTrimAndMinusSign)
{
    {
        Canvas cv;
        SIZE ext{};
        // A width of 0 makes the text start at x. The blanks around "abc" are neither drawn nor
        // counted in the size.
        GdiResources().TextOutRightF(&ext, cv.dc.get(), 10, 5, 0, 0, "  %s  ", "abc");
        EXPECT_EQ(CSize(ext), cv.dc->GetTextExtent("abc"));
        EXPECT_EQ(cv.done(), Reference(10, 5, 0, "abc"));
    }
    {
        Canvas cv;
        const CSize w = cv.dc->GetTextExtent("abc");
        // The right edge lies at 10 + 100 = 110, so the text starts its own width to the left of
        // that.
        GdiResources().TextOutRightF(nullptr, cv.dc.get(), 10, 5, 0, 100, "%s", "abc");
        EXPECT_EQ(cv.done(), Reference(110 - w.cx, 5, 0, "abc"));
    }
    {
        Canvas cv;
        // This text begins with a minus sign and keeps its trailing blank, unlike the text above.
        GdiResources().TextOutRightF(nullptr, cv.dc.get(), 10, 5, 0, 0, "-1 ");
        EXPECT_EQ(cv.done(), Reference(10, 5, 0, "-1 "));
    }
}

TEST(PainterText, OverlongTextsAreCutNotOverrun)
{
    // Much longer than the format buffer, and the right-aligned call doubles it. Both plain calls
    // must end up with kGdiTextBuffer - 1 characters, which leaves room for the terminating zero.
    const std::string longText(5000, 'x');
    Canvas cv;
    SIZE a{}, b{}, c{};
    GdiResources().TextOutF(&a, cv.dc.get(), 0, 0, 0, "%s", longText.c_str());
    GdiResources().TextOutRightF(&b, cv.dc.get(), 0, 0, 0, 50, "%s%s", longText.c_str(), longText.c_str());
    GdiResources().TextOutSpacedF(&c, cv.dc.get(), 0, 0, 0, "%s", longText.c_str());
    const CSize cut = cv.dc->GetTextExtent(std::string(kGdiTextBuffer - 1, 'x').c_str());
    EXPECT_EQ(a.cx, cut.cx);
    EXPECT_EQ(b.cx, cut.cx);
    // Spaced text is measured in cells, not by the font's text width, so the cut width does not
    // apply here.
    EXPECT_GT(c.cx, 0);
}

TEST(PainterText, SpacedTextAdvancesByHalfCells)
{
    Canvas cv;
    SIZE ext{};
    GdiResources().TextOutSpacedF(&ext, cv.dc.get(), 0, 0, 0, "%s", "ab cdef g");
    const CSize cell = cv.dc->GetTextExtent("\xB5\xA7"); // one Big5 double-width character
    // Pieces "ab " (3 bytes), "cdef " (5), "g" (1).
    EXPECT_EQ(ext.cx, 3 * cell.cx / 2 + 5 * cell.cx / 2 + 1 * cell.cx / 2);
    EXPECT_EQ(ext.cy, cell.cy);
}

TEST(PainterShapes, CircleFillAndCross)
{
    Canvas cv;
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    cv.dc->SelectObject(&pen);
    // With no brush selected, red at the centre can come only from the colour passed to
    // DrawCircle.
    cv.dc->SelectStockObject(NULL_BRUSH);
    GdiResources().DrawCircle(cv.dc.get(), 20, 20, RGB(255, 0, 0), 8);
    GdiResources().DrawCross(cv.dc.get(), 60, 20, 5);
    const QImage img = cv.done();
    EXPECT_EQ(plat::FromQColor(QColor(img.pixel(20, 20))), RGB(255, 0, 0));
    EXPECT_EQ(plat::FromQColor(QColor(img.pixel(20, 35))), kWhite);
    // The cross is made of diagonals: points 3 pixels off in both directions are black, while the
    // one straight above the centre stays white.
    EXPECT_EQ(plat::FromQColor(QColor(img.pixel(57, 17))), 0u);
    EXPECT_EQ(plat::FromQColor(QColor(img.pixel(63, 17))), 0u);
    EXPECT_EQ(plat::FromQColor(QColor(img.pixel(60, 20))), 0u);
    EXPECT_EQ(plat::FromQColor(QColor(img.pixel(60, 17))), kWhite);
}
