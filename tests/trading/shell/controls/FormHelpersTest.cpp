/*
 * Checks the colour conversions against reference tables, the trimming and bounded copying of
 * text, the drawing guards and the attaching of a form to its splitter. Colours are compared with
 * a small tolerance because whole bytes lose precision on the way. The drawing tests paint into
 * images in memory and read single pixels; their guards sit in inner blocks because the effect
 * under test happens when a guard is destroyed.
 */
#include "trading/shell/controls/FormHelpers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <cstring>

namespace {

// Hue is a circle of 256 byte values, so the shorter way round counts. For 255 and 0 the
// difference is 255, and 256 - 255 gives a distance of 1.
int HueDistance(int a, int b)
{
    const int d = std::abs(a - b) % 256;
    return std::min(d, 256 - d);
}

// Reference bytes from Python's colorsys (values times 255, truncated).
struct HlsCase {
    // All six values run from 0 to 255. Pure blue has its hue at two thirds of the circle, 170,
    // with half lightness truncated to 127 and full saturation, 255.
    int r, g, b, h, l, s;
};
const HlsCase kHlsCases[] = {
    {255, 0, 0, 0, 127, 255},      {0, 255, 0, 85, 127, 255},     {0, 0, 255, 170, 127, 255},
    {128, 128, 128, 0, 128, 0},    {0, 0, 0, 0, 0, 0},            {255, 255, 255, 0, 255, 0},
    {54, 188, 241, 139, 147, 221}, {241, 188, 54, 30, 147, 221},  {12, 200, 99, 104, 105, 226},
    {250, 5, 130, 233, 127, 244},  {90, 60, 30, 21, 60, 127},     {200, 220, 240, 148, 220, 145},
    {165, 77, 202, 199, 139, 137}, {24, 37, 48, 146, 36, 85},     {187, 29, 109, 233, 108, 186},
    {19, 44, 222, 164, 120, 214},  {214, 35, 123, 234, 124, 183}, {46, 217, 30, 81, 123, 193},
    {63, 114, 31, 68, 72, 145},    {203, 25, 113, 233, 113, 199},
};

TEST(HlsShading, PackedBytesMatchColorsysWithinOneUnit)
{
    for (const HlsCase& c : kHlsCases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        const uint32_t hls = RgbToHlsBytes(RGB(c.r, c.g, c.b));
        // The packed value holds hue in the lowest byte, lightness in the next and saturation in
        // the third; the top byte stays zero.
        EXPECT_EQ(hls >> 24, 0u);
        EXPECT_LE(HueDistance(int(hls & 0xFF), c.h), 1);
        EXPECT_LE(std::abs(int((hls >> 8) & 0xFF) - c.l), 1);
        EXPECT_LE(std::abs(int((hls >> 16) & 0xFF) - c.s), 1);
    }
}

TEST(HlsShading, RoundTripStaysWithinTheConversionsTruncation)
{
    for (const HlsCase& c : kHlsCases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        const COLORREF back = HlsBytesToRgb(RgbToHlsBytes(RGB(c.r, c.g, c.b)));
        // Bytes of hue, lightness and saturation hold less than RGB does.
        EXPECT_LE(std::abs(GetRValue(back) - c.r), 4);
        EXPECT_LE(std::abs(GetGValue(back) - c.g), 4);
        EXPECT_LE(std::abs(GetBValue(back) - c.b), 4);
    }
}

// Python: bytes from colorsys, shifted as the helper does, and back.
struct ShiftCase {
    // dl and ds are percentages of the way left: up to 255 when positive, down to 0 when negative.
    // Red with dl 50 goes from lightness 127 to 191, which gives 127 for green and blue. Blue with
    // dl -30 drops to 88, which leaves a blue of 176.
    int r, g, b, dl, ds, er, eg, eb;
};
const ShiftCase kShiftCases[] = {
    {255, 0, 0, 50, 0, 255, 127, 127},       {0, 255, 0, 0, 0, 0, 254, 0},
    {0, 0, 255, -30, 20, 0, 0, 176},         {128, 128, 128, 99, 0, 253, 253, 253},
    {0, 0, 0, 75, 0, 191, 191, 191},         {255, 255, 255, -50, -50, 127, 127, 127},
    {54, 188, 241, 87, 0, 227, 245, 253},    {241, 188, 54, 60, 10, 249, 226, 172},
    {12, 200, 99, -100, 0, 0, 0, 0},         {250, 5, 130, 100, 0, 255, 255, 255},
    {90, 60, 30, 20, -20, 138, 98, 59},      {200, 220, 240, 40, 40, 218, 234, 249},
};

TEST(HlsShading, ShiftMatchesColorsysWithinOneUnit)
{
    for (const ShiftCase& c : kShiftCases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b << " " << c.dl << "/" << c.ds);
        const COLORREF got = ShiftColourHls(RGB(c.r, c.g, c.b), c.dl, c.ds);
        EXPECT_LE(std::abs(GetRValue(got) - c.er), 1);
        EXPECT_LE(std::abs(GetGValue(got) - c.eg), 1);
        EXPECT_LE(std::abs(GetBValue(got) - c.eb), 1);
    }
}

TEST(HlsShading, RedLightensAndGreyStaysGrey)
{
    // COLORREF keeps red in its lowest byte, so this is pure red and not blue.
    const COLORREF red = 0x0000FF;
    const COLORREF lighter = ShiftColourHls(red, 50, 0);
    EXPECT_EQ(GetRValue(lighter), 255);
    EXPECT_GT(GetGValue(lighter), 100);
    EXPECT_EQ(GetGValue(lighter), GetBValue(lighter));
    const COLORREF same = ShiftColourHls(red, 0, 0);
    // Even a shift by zero passes through bytes. Lightness 127 of 255 lies just under one half, so
    // a full channel may come back as 254.
    EXPECT_GE(GetRValue(same), 254);
    EXPECT_LE(GetGValue(same), 1);
    EXPECT_LE(GetBValue(same), 1);
    for (int grey : {0, 1, 77, 128, 200, 255}) {
        const COLORREF g = ShiftColourHls(RGB(grey, grey, grey), 30, 0);
        // Grey has no saturation, so its hue has no effect and the three channels must stay equal
        // at the new lightness.
        EXPECT_EQ((RgbToHlsBytes(RGB(grey, grey, grey)) >> 16) & 0xFF, 0u);
        EXPECT_EQ(GetRValue(g), GetGValue(g));
        EXPECT_EQ(GetGValue(g), GetBValue(g));
    }
    // Out-of-range percentages are held to the range instead of wrapping.
    EXPECT_EQ(ShiftColourHls(RGB(10, 20, 30), 500, 0), ShiftColourHls(RGB(10, 20, 30), 100, 0));
}

TEST(Trimming, BlanksAndWhiteSpace)
{
    // One input has two results: TrimBlanks takes off spaces only, TrimString also tabs and line
    // ends. "\tab \r\n" therefore comes through TrimBlanks unchanged, because its outermost
    // characters are not spaces. Blanks inside the text stay in both.
    struct Case {
        const char* in;
        const char* blanks;
        const char* white;
    } cases[] = {
        {"  ab  ", "ab", "ab"},     {"    ", "", ""},         {"", "", ""},
        {"a b", "a b", "a b"},      {"\tab \r\n", "\tab \r\n", "ab"}, {" x", "x", "x"},
    };
    for (const Case& c : cases) {
        // TrimBlanks works in place, so it needs a writable copy; string literals must not be
        // changed.
        char buf[32];
        std::strcpy(buf, c.in);
        TrimBlanks(buf);
        EXPECT_STREQ(buf, c.blanks) << "[" << c.in << "]";
        std::string s = c.in;
        TrimString(s);
        EXPECT_EQ(s, c.white) << "[" << c.in << "]";
    }
    // A null pointer is accepted; returning at all is the check.
    TrimBlanks(nullptr);
}

QImage White(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

TEST(DrawingGuards, NullBrushDrawsOutlinesAndPenIsRestored)
{
    QImage img = White(20, 20);
    CDC dc(&img);
    CBrush blue(RGB(0, 0, 255));
    dc.SelectObject(&blue);
    {
        CPenSelector pen(&dc, RGB(255, 0, 0));
        // 0xFFFFFFFF selects the stock null brush, so the rectangle gets a red outline while its
        // inside stays white. At the end of the block the brush guard goes first and then the pen
        // guard, in reverse order of their creation.
        CBrushSelector brush(&dc, 0xFFFFFFFF);
        EXPECT_TRUE(brush.usesStockBrush());
        dc.Rectangle(2, 2, 18, 18);
    }
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(255, 255, 255));
    // Afterwards the DC draws with what it had: the blue brush, the default pen.
    dc.Rectangle(4, 4, 16, 16);
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetCurrentBrush(), &blue);
    // The stock null brush is still usable after the guard went away.
    CBrushSelector again(&dc, 0xFFFFFFFF);
    EXPECT_TRUE(again.usesStockBrush());
}

TEST(DrawingGuards, MemoryDcCopiesItsRectangleBack)
{
    QImage img = White(40, 30);
    CDC target(&img);
    const CRect r(10, 5, 30, 25);
    {
        CMemoryDC mem(&target, &r);
        // Painted in the target's coordinates and larger than r, yet only r may be copied back.
        // Its right and bottom edges are exclusive: (29, 24) is the last pixel inside, and column
        // 31 stays white.
        mem.FillSolidRect(0, 0, 40, 30, RGB(0, 128, 0));
        // Nothing reaches the target before the guard goes.
        EXPECT_EQ(target.GetPixel(15, 10), RGB(255, 255, 255));
    }
    EXPECT_EQ(target.GetPixel(15, 10), RGB(0, 128, 0));
    EXPECT_EQ(target.GetPixel(29, 24), RGB(0, 128, 0));
    EXPECT_EQ(target.GetPixel(5, 10), RGB(255, 255, 255));
    EXPECT_EQ(target.GetPixel(15, 2), RGB(255, 255, 255));
    EXPECT_EQ(target.GetPixel(31, 10), RGB(255, 255, 255));
}

TEST(FormChild, ViewBecomesAVisibleEmptyChildOfTheSplitter)
{
    QWidget splitter;
    splitter.resize(200, 100);
    splitter.show();
    QWidget* view = new QWidget;
    EXPECT_FALSE(CreateFormChild(nullptr, &splitter));
    EXPECT_FALSE(CreateFormChild(view, nullptr));
    ASSERT_TRUE(CreateFormChild(view, &splitter));
    // From here the splitter owns the view and deletes it with itself, as Qt parents do, so the
    // test must not delete it.
    EXPECT_EQ(view->parentWidget(), &splitter);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->geometry(), QRect(0, 0, 0, 0));
    EXPECT_EQ(view->objectName(), QStringLiteral("0"));
}

} // namespace

// Host names typed in Chinese go into 50-byte fields: never half a character.
TEST(Trimming, TextFieldsKeepWholeCharacters)
{
    // size includes the terminator. With 5 there is room for four bytes, "ab" and one two-byte
    // character; with 2 there is one byte left, half a character, so the field stays empty.
    struct Case {
        std::string in;
        size_t size;
        std::string out;
    } cases[] = {
        {"abc", 8, "abc"},
        {"abcdefghij", 4, "abc"},
        {"ab\xD6\xD0\xCE\xC4", 5, "ab\xD6\xD0"},  // the second character would be cut
        {"ab\xD6\xD0\xCE\xC4", 7, "ab\xD6\xD0\xCE\xC4"},
        {"\xD6\xD0", 2, ""},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        char field[16];
        // The filler makes untouched bytes visible: from the end of the text up to size the field
        // must be zero, and the byte at size must still be 'X'. The largest size is 8, well inside
        // the 16 bytes.
        std::memset(field, 'X', sizeof(field));
        CopyTextField(field, c.size, c.in);
        EXPECT_EQ(std::string(field), c.out) << c.size;
        for (size_t i = std::strlen(field); i < c.size; ++i)
            EXPECT_EQ(field[i], '\0') << i;
        EXPECT_EQ(field[c.size], 'X') << "nothing past the field";
    }
}
