/*
 * Checks a set of numbered pens, brushes and fonts against the colour scheme and font settings
 * they are made from. The tests write those settings, which are shared program state, then call
 * Build or Rebuild and read the objects back by number. The same objects are reached through one
 * flat index, 0 to 78, or through separate pen, brush and font numbers. Palette pens and brushes
 * exist from construction and outlive Release; the others hold a handle only after Build and lose
 * it on Release.
 */
#include "terminal/view/GdiResourceSet.h"

#include <gtest/gtest.h>

namespace {

COLORREF PenColour(CGdiResourceSet& set, int n) { return set.Pen(n)->colour(); }
COLORREF BrushColourOf(CGdiResourceSet& set, int n) { return set.Brush(n)->colour(); }

// Copies the shared scheme and font settings when constructed and writes them back when the scope
// ends, even if a failed ASSERT leaves the test early. Declare it before the first change to
// either.
struct SchemeGuard {
    ColorScheme saved = CurrentColorScheme();
    GdiFontSettings fonts = CurrentGdiFontSettings();
    ~SchemeGuard()
    {
        CurrentColorScheme() = saved;
        CurrentGdiFontSettings() = fonts;
    }
};

} // namespace

TEST(GdiResourceSet, FixedObjectsExistBeforeBuildAndSurviveRelease)
{
    CGdiResourceSet set;
    EXPECT_EQ(set.Object(-1), nullptr);
    EXPECT_EQ(set.Object(79), nullptr);
    for (int i = 0; i < 79; ++i) {
        // The flat order is 41 pens, 29 brushes, 9 fonts. Pens 24 to 40 are palette pens, and
        // palette brushes 12 to 28 sit at 41 + 12 = 53 up to 69.
        const bool fixed = (i >= 24 && i <= 40) || (i >= 53 && i <= 69);
        EXPECT_EQ(set.Object(i)->GetSafeHandle() != nullptr, fixed) << i;
    }
    for (int i = 0; i < 17; ++i) {
        // Pen 24 + i and brush 12 + i share palette entry i, so pen 30 and brush 18 both show
        // kPalette[6].
        EXPECT_EQ(PenColour(set, 24 + i), CGdiResourceSet::kPalette[i]);
        EXPECT_EQ(BrushColourOf(set, 12 + i), CGdiResourceSet::kPalette[i]);
    }
    EXPECT_EQ(CGdiResourceSet::kPalette[0], RGB(168, 0, 0));
    EXPECT_EQ(CGdiResourceSet::kPalette[16], RGB(0, 255, 255));
    set.Build();
    for (int i = 0; i < 79; ++i)
        EXPECT_NE(set.Object(i)->GetSafeHandle(), nullptr) << i;
    set.Release();
    for (int i = 0; i < 79; ++i) {
        const bool fixed = (i >= 24 && i <= 40) || (i >= 53 && i <= 69);
        EXPECT_EQ(set.Object(i)->GetSafeHandle() != nullptr, fixed) << i;
    }
}

TEST(GdiResourceSet, SchemeObjectsFollowTheirSlots)
{
    SchemeGuard guard;
    ColorScheme& s = CurrentColorScheme();
    // The red part equals the slot number, so an object coloured from the wrong slot cannot match
    // by chance.
    for (int i = 0; i < 36; ++i)
        s.slot[i] = RGB(i, 100 + i, 200);
    CGdiResourceSet set;
    set.Build();
    // Entry n is the scheme slot that colours pen n: pen 4 takes slot 9. The -1 marks pen 23,
    // which is grey whatever the scheme says.
    const int penSlots[24] = {1, 1, 1, 2, 9, 3, 4, 3, 6, 5, 8, 18, 12, 13, 14, 15, 16, 17, 3, 6, 5, 22, 23, -1};
    for (int n = 0; n < 24; ++n)
        EXPECT_EQ(PenColour(set, n), penSlots[n] < 0 ? RGB(128, 128, 128) : s.slot[penSlots[n]]) << n;
    EXPECT_EQ(set.Pen(1)->width(), 2);
    EXPECT_EQ(set.Pen(2)->style(), PS_DOT);
    EXPECT_EQ(set.Pen(12)->width(), 1);
    const COLORREF brushes[12] = {s.slot[3], s.slot[4], s.slot[3], s.slot[5], s.slot[6], s.slot[10], s.slot[0],
                                  RGB(128, 128, 128), RGB(255, 0, 0), RGB(0, 128, 0), RGB(128, 128, 128), s.slot[33]};
    for (int n = 0; n < 12; ++n) {
        EXPECT_EQ(BrushColourOf(set, n), brushes[n]) << n;
        // Brush 11 is compared through the brush alone; ColourValue is checked for 0 to 10.
        if (n < 11) {
            EXPECT_EQ(set.ColourValue(n), brushes[n]) << n;
        }
    }
}

TEST(GdiResourceSet, RebuildAfterASchemeChangeRecoloursOnlySchemeObjects)
{
    SchemeGuard guard;
    CGdiResourceSet set;
    set.Build();
    // Both the address and the colour are kept, to show that Rebuild neither moves nor recolours a
    // palette pen.
    CPen* fixedPen = set.Pen(30);
    const COLORREF fixedColour = fixedPen->colour();
    CurrentColorScheme().slot[1] = RGB(1, 2, 3);
    CurrentColorScheme().slot[3] = RGB(9, 8, 7);
    // This setting widens pen 12 from 1 to 2, so Rebuild has to read the font settings as well as
    // the scheme.
    CurrentGdiFontSettings().boldZstLine = 1;
    set.Rebuild();
    EXPECT_EQ(PenColour(set, 0), RGB(1, 2, 3));
    EXPECT_EQ(BrushColourOf(set, 0), RGB(9, 8, 7));
    EXPECT_EQ(set.ColourValue(2), RGB(9, 8, 7));
    EXPECT_EQ(set.Pen(12)->width(), 2);
    EXPECT_EQ(set.Pen(30), fixedPen);
    EXPECT_EQ(fixedPen->colour(), fixedColour);

    // And it paints with the new colour.
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        CDC dc(&img);
        // SelectPen hands back the pen that was selected before, and RestorePen needs it to put
        // the context back as it was.
        CPen* old = set.SelectPen(&dc, 0);
        ASSERT_NE(old, nullptr);
        DrawLine(&dc, 0, 5, 9, 5);
        set.RestorePen(&dc, old);
        EXPECT_EQ(dc.GetCurrentPen(), old);
    }
    EXPECT_EQ(plat::FromQColor(QColor(img.pixel(3, 5))), RGB(1, 2, 3));
}

TEST(GdiResourceSet, BigPrintModeSwapsOnlyFontZero)
{
    SchemeGuard guard;
    CGdiResourceSet set;
    set.Build();
    // These copies are compared byte for byte after each Rebuild, so the comparison covers the
    // whole structure and not just the face name.
    LOGFONT before[9];
    for (int i = 0; i < 9; ++i)
        set.Font(i)->GetLogFont(&before[i]);
    EXPECT_STREQ(before[0].lfFaceName, "System");
    EXPECT_EQ(before[0].lfHeight, 16);
    EXPECT_EQ(before[0].lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(before[0].lfQuality, ANTIALIASED_QUALITY);
    EXPECT_EQ(before[2].lfWeight, 600);
    EXPECT_EQ(before[4].lfQuality, DEFAULT_QUALITY);
    EXPECT_EQ(before[6].lfHeight, 22);
    EXPECT_EQ(before[7].lfHeight, 21);

    CurrentGdiFontSettings().bigPrintQuotes = true;
    set.Rebuild();
    LOGFONT big;
    set.Font(0)->GetLogFont(&big);
    EXPECT_STREQ(big.lfFaceName, "Tahoma");
    // A negative height asks for a character height of 16, where the positive 16 of the normal
    // font is a cell height.
    EXPECT_EQ(big.lfHeight, -16);
    EXPECT_EQ(big.lfWeight, 700);
    for (int i = 1; i < 9; ++i) {
        LOGFONT now;
        set.Font(i)->GetLogFont(&now);
        EXPECT_EQ(0, std::memcmp(&now, &before[i], sizeof now)) << i;
    }
    CurrentGdiFontSettings().bigPrintQuotes = false;
    set.Rebuild();
    LOGFONT back;
    set.Font(0)->GetLogFont(&back);
    EXPECT_EQ(0, std::memcmp(&back, &before[0], sizeof back));
}

TEST(GdiResourceSet, UnknownNumbersAndReleasedObjectsSelectNothing)
{
    CGdiResourceSet set;
    QImage img(4, 4, QImage::Format_RGB32);
    CDC dc(&img);
    CPen* current = dc.GetCurrentPen();
    // Pens are numbered 0 to 40, so 41 is the first number past the end. For brushes that is 29,
    // for fonts 9.
    for (int n : {-1, 41, 1000})
        EXPECT_EQ(set.SelectPen(&dc, n), nullptr);
    EXPECT_EQ(set.SelectBrush(&dc, 29), nullptr);
    EXPECT_EQ(set.SelectFont(&dc, 9), nullptr);
    // Not built: scheme pen 0 holds nothing.
    EXPECT_EQ(set.SelectPen(&dc, 0), nullptr);
    EXPECT_EQ(dc.GetCurrentPen(), current);
    EXPECT_EQ(set.SelectPen(nullptr, 30), nullptr);
    // A failed select returns null, and passing that null on to RestorePen leaves the current pen
    // alone, so the two calls can be paired without a check.
    set.RestorePen(&dc, nullptr);
    EXPECT_EQ(dc.GetCurrentPen(), current);
}
