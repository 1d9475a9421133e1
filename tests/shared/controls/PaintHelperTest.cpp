/*
 * Checks the CPaintHelper functions by comparing returned values with tables and by drawing into
 * small in-memory images whose pixels are then read back. Images are passed to a CDC, the helper
 * draws through it, and Px reads the result from the image. The gradient switch and the registered
 * resources are shared by the whole process, so tests that change the switch or register a bitmap
 * undo that before they end.
 */
#include "shared/controls/ControlResources.h"
#include "shared/controls/PaintHelper.h"

#include "ControlTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Holds the gradient switch off for one scope. The destructor sets it to true whatever it was
// before, so nesting two of these would turn it on again too early.
struct SystemGradientOff {
    SystemGradientOff() { CPaintHelper::SetSystemGradient(false); }
    ~SystemGradientOff() { CPaintHelper::SetSystemGradient(true); }
};

// Format_RGB32 is opaque, so a colour read back by Px equals the RGB value that was drawn.
QImage Canvas(int w, int h, COLORREF fill)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(plat::ToQColor(fill));
    return img;
}

} // namespace

// Results are rounded to the nearest value except for gray, which truncates: (1 + 1 + 2) / 3 =
// 1.33 gives 1. In "mix 30" the green channel is MulDiv(0, 30, 100) + MulDiv(255, 70, 100) =
// 178.5, which becomes 179.
TEST(PaintHelperColours, ChannelArithmetic)
{
    struct Case {
        const char* what;
        COLORREF got;
        COLORREF want;
    } cases[] = {
        {"lighten 0 keeps", CPaintHelper::LightenColor(0, RGB(10, 100, 200)), RGB(10, 100, 200)},
        {"lighten 255 is white", CPaintHelper::LightenColor(255, RGB(10, 100, 200)), RGB(255, 255, 255)},
        // 100 + MulDiv(155, 51, 255) = 100 + 31
        {"lighten 51", CPaintHelper::LightenColor(51, RGB(100, 0, 255)), RGB(131, 51, 255)},
        {"darken 255 is black", CPaintHelper::DarkenColor(255, RGB(10, 100, 200)), RGB(0, 0, 0)},
        // MulDiv(200, 155, 255) = 121.57 -> 122
        {"darken 100", CPaintHelper::DarkenColor(100, RGB(200, 255, 1)), RGB(122, 155, 1)},
        {"gray truncates", CPaintHelper::GrayColor(RGB(1, 1, 2)), RGB(1, 1, 1)},
        {"gray mean", CPaintHelper::GrayColor(RGB(30, 60, 90)), RGB(60, 60, 60)},
        {"mix 100 is a", CPaintHelper::MixColors(RGB(1, 2, 3), 100, RGB(200, 200, 200)), RGB(1, 2, 3)},
        {"mix 0 is b", CPaintHelper::MixColors(RGB(1, 2, 3), 0, RGB(200, 201, 202)), RGB(200, 201, 202)},
        // MulDiv(30, 255, 100) + MulDiv(70, 0, 100) = 76.5 -> 77
        {"mix 30", CPaintHelper::MixColors(RGB(255, 0, 100), 30, RGB(0, 255, 100)), RGB(77, 179, 100)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    // A zero divisor gives -1 instead of a division fault, as in Win32.
    EXPECT_EQ(MulDiv(5, 3, 0), -1);
    EXPECT_EQ(MulDiv(-5, 3, 2), -8); // -7.5 rounds away from zero
}

// An index of 0 or more is joined to the key with an underscore, while -1 looks up the bare key.
// That is why "Plain" gives 12 with -1 but 0 with index 0. Absent and empty entries also give 0,
// so a caller cannot tell them from a stored zero.
TEST(PaintHelperSkinValues, NamedTableLookUp)
{
    // The entries mix hex with decimal and put spaces around one value. "Long" is 12 followed by
    // 400 letters a; since a is also a hex digit, reading it as 12 shows that a value without 0x
    // is taken as decimal.
    const std::string table = "MyCaptionBar_MenuBt_0=0x00FF00\r\nMyCaptionBar_MenuBt_1= 255 \r\nPlain=12\r\n"
                              "Long=12" + std::string(400, 'a') + "\r\nEmpty=\r\n";
    struct Case {
        const char* key;
        int index;
        int want;
    } cases[] = {
        {"MyCaptionBar_MenuBt", 0, 65280}, {"MyCaptionBar_MenuBt", 1, 255}, {"MyCaptionBar_MenuBt", 2, 0},
        {"Plain", -1, 12},                 {"Plain", 0, 0},                 {"Absent", -1, 0},
        {"Empty", -1, 0},
    };
    // The handle belongs to no loaded module; it just has to be the same value when the text is
    // registered and when it is looked up.
    HMODULE skin = reinterpret_cast<HMODULE>(0x5151);
    controls::SetTextResource(skin, "IDR_COLOR", table);
    for (const auto& c : cases)
        EXPECT_EQ(CPaintHelper::GetSkinValue(skin, "IDR_COLOR", c.key, c.index), c.want) << c.key << " " << c.index;
    // A value past the buffer is read from its start, without reading past it.
    EXPECT_EQ(CPaintHelper::SkinValueFromText(table, "Long", -1), 12);
    // An unknown resource name and a null module both end in the same 0 as a missing key.
    EXPECT_EQ(CPaintHelper::GetSkinValue(skin, "IDR_OTHER", "Plain", -1), 0);
    EXPECT_EQ(CPaintHelper::GetSkinValue(nullptr, "IDR_COLOR", "Plain", -1), 0);
    EXPECT_EQ(CPaintHelper::SkinValueFromText("Key", "Key", -1), 0); // key at the very end
}

TEST(PaintHelperVersion, TableAndThisPlatform)
{
    struct Case {
        bool nine;
        int major, minor, want;
    } cases[] = {{true, 3, 95, 0}, {true, 4, 0, 2},  {true, 4, 10, 3}, {true, 4, 90, 4}, {false, 4, 0, 5},
                 {false, 5, 0, 6}, {false, 5, 1, 7}, {false, 5, 2, 1}, {false, 6, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CPaintHelper::WinVersionCode(c.nine, c.major, c.minor), c.want) << c.major << "." << c.minor;
    // 7 is the code that the table above gives for 5.1 without the flag.
    EXPECT_EQ(CPaintHelper::GetWinVersion(), 7);
}

TEST(PaintHelperGradient, BandedFallbackAndSystemFill)
{
    {
        // The enclosing braces end this guard before the last part, which needs the system
        // gradient back on.
        SystemGradientOff off;
        // Too thin for one band: a plain fill with the end colour.
        QImage thin = Canvas(20, 3, 0);
        CDC dc(&thin);
        CPaintHelper::GradientFill(&dc, CRect(0, 0, 20, 3), RGB(255, 0, 0), RGB(0, 0, 255), FALSE);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(Px(thin, 10, y), RGB(0, 0, 255));

        // 4 pixels high: one band of the start colour.
        QImage one = Canvas(8, 4, 0);
        CDC dc1(&one);
        CPaintHelper::GradientFill(&dc1, CRect(0, 0, 8, 4), RGB(255, 0, 0), RGB(0, 0, 255), FALSE);
        EXPECT_EQ(Px(one, 3, 3), RGB(255, 0, 0));

        // Horizontal 44 wide: D = 40, bands every 4 columns from start to end.
        QImage wide = Canvas(44, 5, 0);
        CDC dc2(&wide);
        CPaintHelper::GradientFill(&dc2, CRect(0, 0, 44, 5), RGB(0, 0, 0), RGB(200, 100, 40), TRUE);
        EXPECT_EQ(Px(wide, 1, 2), RGB(0, 0, 0));
        // Column 21 lies in the band that starts at 20, and 20 / 40 is half way, so each channel
        // is half of its end value. Column 43 is in the band starting at 40, where 40 / 40 gives
        // the full end colour.
        EXPECT_EQ(Px(wide, 21, 2), RGB(100, 50, 20));
        EXPECT_EQ(Px(wide, 43, 2), RGB(200, 100, 40));
    }
    QImage sys = Canvas(100, 10, 0);
    CDC dc(&sys);
    CPaintHelper::GradientFill(&dc, CRect(0, 0, 100, 10), RGB(0, 0, 0), RGB(0, 200, 0), TRUE);
    // An even ramp to 200 over 100 columns gives about 5 at column 2 and 195 at column 97; the
    // bounds leave room for rounding.
    EXPECT_LT(GetGValue(Px(sys, 2, 5)), 20);
    EXPECT_GT(GetGValue(Px(sys, 97, 5)), 180);
}

TEST(PaintHelperBitmaps, SizeDrawAndMissingResources)
{
    QImage src(6, 4, QImage::Format_RGB32);
    src.fill(QColor(10, 20, 30));
    // One corner pixel gets the see-through green, so the transparent draw further down has
    // something to leave out.
    src.setPixelColor(0, 0, QColor(0, 255, 0));
    CBitmap bmp;
    ASSERT_TRUE(bmp.FromImage(src));
    EXPECT_EQ(CPaintHelper::GetBitmapSize(&bmp), CSize(6, 4));
    // The cast picks the pointer overload, since a bare nullptr does not say which one is meant.
    EXPECT_EQ(CPaintHelper::GetBitmapSize(static_cast<CBitmap*>(nullptr)), CSize(0, 0));
    CBitmap empty;
    EXPECT_EQ(CPaintHelper::GetBitmapSize(&empty), CSize(0, 0));

    QImage dest = Canvas(20, 20, RGB(255, 255, 255));
    CDC dc(&dest);
    EXPECT_EQ(CPaintHelper::DrawBitmap(&dc, &bmp, 2, 3), CSize(6, 4));
    // With the bitmap placed at (2, 3) this is its pixel (1, 1). It covers columns 2 to 7, so
    // column 8 in the next check is the first one outside.
    EXPECT_EQ(Px(dest, 3, 4), RGB(10, 20, 30));
    EXPECT_EQ(Px(dest, 8, 3), RGB(255, 255, 255));
    // A height of 0 falls back to the bitmap's own 4 while the width is stretched from 6 to 12.
    // The returned size is the drawn one, and (11, 12) is inside the last stretched column.
    EXPECT_EQ(CPaintHelper::DrawBitmap(&dc, &bmp, 0, 10, 12, 0), CSize(12, 4));
    EXPECT_EQ(Px(dest, 11, 12), RGB(10, 20, 30));

    // The see-through colour leaves the destination as it was.
    QImage dest2 = Canvas(20, 20, RGB(255, 255, 255));
    CDC dc2(&dest2);
    CPaintHelper::DrawTransparentBitmap(&dc2, 0, 0, 6, 4, 6, 4, TRANSPARENT_GREEN, &bmp);
    EXPECT_EQ(Px(dest2, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(Px(dest2, 1, 0), RGB(10, 20, 30));

    // Missing resources draw nothing and measure (0, 0).
    EXPECT_EQ(CPaintHelper::GetBitmapSize(0u), CSize(0, 0));
    EXPECT_EQ(CPaintHelper::GetBitmapSize(987654u), CSize(0, 0));
    EXPECT_EQ(CPaintHelper::DrawBitmap(&dc, 987654u, 0, 0), CSize(0, 0));
    CPaintHelper::DrawTransparentBitmap(&dc, 0, 0, 5, 5, 5, 5, TRANSPARENT_GREEN, 987654u);
    CPaintHelper::DrawTransparentBitmap(&dc, 0, 0, 0, 0, 0, 0, TRANSPARENT_GREEN, &bmp); // zero size

    controls::SetBitmapResource(4711u, src);
    EXPECT_EQ(CPaintHelper::GetBitmapSize(4711u), CSize(6, 4));
    // Puts a null image in place of the registered one, so later tests in the same process do not
    // find the 6 x 4 bitmap.
    controls::SetBitmapResource(4711u, QImage());
}

TEST(PaintHelperRegions, ShapeOfOpaquePixels)
{
    struct Case {
        const char* what;
        QColor fill;
        bool hole;
        QRect box;
    } cases[] = {
        {"all see-through", QColor(0, 255, 0), false, QRect()},
        {"no see-through", QColor(9, 9, 9), false, QRect(0, 0, 5, 3)},
        {"one hole", QColor(9, 9, 9), true, QRect(0, 0, 5, 3)},
    };
    for (const auto& c : cases) {
        QImage img(5, 3, QImage::Format_RGB32);
        img.fill(c.fill);
        if (c.hole)
            img.setPixelColor(2, 1, QColor(0, 255, 0));
        CBitmap bmp;
        bmp.FromImage(img);
        CRgn rgn;
        // Starts with a region larger than the bitmap: if the old shape were merged instead of
        // replaced, the bounding box would stay 50 x 50.
        rgn.CreateRectRgn(0, 0, 50, 50); // replaced
        EXPECT_EQ(CPaintHelper::BitmapToRegion(&rgn, &bmp, TRANSPARENT_GREEN), CSize(5, 3)) << c.what;
        EXPECT_EQ(rgn.qregion().boundingRect(), c.box) << c.what;
        if (c.hole) {
            // A hole inside the shape does not change the bounding box, so the hole and its right
            // neighbour are probed directly.
            EXPECT_FALSE(rgn.PtInRegion(2, 1));
            EXPECT_TRUE(rgn.PtInRegion(3, 1));
        }
    }
    CRgn rgn;
    EXPECT_EQ(CPaintHelper::BitmapToRegion(&rgn, static_cast<CBitmap*>(nullptr), TRANSPARENT_GREEN), CSize(0, 0));
    // With no bitmap the region ends up empty, but it still has a handle, as the last check shows.
    EXPECT_TRUE(rgn.qregion().isEmpty());
    EXPECT_EQ(CPaintHelper::BitmapToRegion(&rgn, 0u, TRANSPARENT_GREEN), CSize(0, 0));
    EXPECT_TRUE(rgn.GetSafeHandle() != nullptr);
}

TEST(PaintHelperShapes, LineAndCaptionItemsRestoreTheDc)
{
    QImage img = Canvas(60, 24, RGB(255, 255, 255));
    CDC dc(&img);
    // This pen stays selected throughout, and the drawing calls that follow must leave it selected
    // when they return.
    CPen mine(PS_SOLID, 1, RGB(1, 2, 3));
    dc.SelectObject(&mine);
    CPaintHelper::DrawLine(&dc, 0, 0, 5, 0, RGB(255, 0, 0));
    EXPECT_EQ(Px(img, 4, 0), RGB(255, 0, 0));
    EXPECT_EQ(Px(img, 5, 0), RGB(255, 255, 255)); // end point excluded
    EXPECT_EQ(dc.GetCurrentPen(), &mine);

    CPaintHelper::DrawCaptionMenuItem(&dc, CRect(0, 2, 40, 22), "File", 1, RGB(0, 0, 0));
    // A COLORREF holds blue, green, red from high to low, so this is red F4, green C7, blue 5E.
    // The next two points lie on the left and top edges of the item, where the frame is drawn.
    EXPECT_EQ(Px(img, 4, 19), 0x005EC7F4u); // hot fill, clear of the text
    EXPECT_EQ(Px(img, 0, 12), 0x002D2D00u);
    EXPECT_EQ(Px(img, 20, 2), 0x002D2D00u);
    EXPECT_EQ(dc.GetCurrentPen(), &mine);

    // With an empty string there is no ink, so the centre pixel shows the fill colour alone.
    CPaintHelper::DrawCaptionText(&dc, CRect(40, 0, 60, 24), "", RGB(9, 8, 7), RGB(0, 0, 0));
    EXPECT_EQ(Px(img, 50, 12), RGB(9, 8, 7));
}
