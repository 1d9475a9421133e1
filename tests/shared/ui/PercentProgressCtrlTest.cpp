/*
 * Tests the progress bar as arithmetic, as a control with range, position and step, and as painted
 * pixels, together with the offscreen device context that copies its drawing to a target when it
 * goes out of scope. Pixel checks render either through the widget's own painting or by calling
 * PaintFace on an image, then compare single columns with colours worked out from the stripe
 * layout. Setting a range moves the position to the lower bound, so the tests set the range first
 * and the position after it.
 */
#include "shared/ui/PercentProgressCtrl.h"

#include "platform/gdi/SysColor.h"

#include <QApplication>
#include <QPalette>

#include <memory>

#include <gtest/gtest.h>

namespace {

COLORREF Px(const QImage& image, int x, int y) { return plat::FromQColor(image.pixelColor(x, y)); }

COLORREF ButtonFace() { return plat::FromQColor(QApplication::palette().color(QPalette::Active, QPalette::Button)); }

// Converting to RGB32 drops any alpha, so the pixels can be compared exactly with RGB() values.
QImage Face(CPercentProgressCtrl& bar)
{
    return bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(PercentProgressWidth, MeasuredFromTheLowerBoundAndFullAtTheUpper)
{
    struct Case {
        int lower, upper, pos, width, want;
    } cases[] = {
        {0, 100, 0, 254, 0},     {0, 100, 50, 254, 127},  {0, 100, 100, 254, 254}, {0, 100, 150, 254, 254},
        {50, 150, 100, 254, 127}, {50, 150, 50, 254, 0},  {-100, 100, 0, 200, 100}, {100, 0, 50, 254, 0},
        {7, 7, 7, 254, 0},       {0, 100, 50, 0, 0},      {0, 100, -5, 254, 0},
        {-2147483647 - 1, 2147483647, 0, 100, 50},
    };
    // The width is the share of the range covered: 50..150 at 100 gives 50 * 254 / 100 = 127.
    // Positions outside the range clamp to 0 or the full width, and an equal or reversed range
    // gives 0. The last row spans 4294967295, more than 32 bits hold, and must still give 50.
    for (const auto& c : cases)
        EXPECT_EQ(CPercentProgressCtrl::BarWidth(c.lower, c.upper, c.pos, c.width), c.want)
            << c.lower << ".." << c.upper << " at " << c.pos;
}

TEST(PercentProgressMirror, RangePosStepResults)
{
    CPercentProgressCtrl bar;
    EXPECT_EQ(bar.lower(), 0);
    EXPECT_EQ(bar.upper(), 100);
    EXPECT_EQ(bar.step(), 10);
    // The setters and StepIt return the value before the change, as the native control does:
    // SetPos(60) gives back 40, and the second StepIt gives back 85 while moving on to 110.
    EXPECT_EQ(bar.SetPos(40), 0);
    EXPECT_EQ(bar.SetPos(60), 40);
    EXPECT_EQ(bar.SetStep(25), 10);
    EXPECT_EQ(bar.StepIt(), 60);
    EXPECT_EQ(bar.StepIt(), 85);
    EXPECT_EQ(bar.pos(), 110); // not wrapped
    // A new range discards the old position: 110 becomes 20 here, and -5 after the next range.
    bar.SetRange32(20, 300);
    EXPECT_EQ(bar.pos(), 20);
    bar.SetRange(-5, -1);
    EXPECT_EQ(bar.lower(), -5);
    EXPECT_EQ(bar.upper(), -1);
    EXPECT_EQ(bar.pos(), -5);
    // Messages reach the same state as the methods. Position 3 lies above the range -5..-1 and is
    // stored without clamping.
    EXPECT_EQ(SendMessage(bar.GetSafeHwnd(), PBM_SETPOS, 3, 0), -5);
    EXPECT_EQ(SendMessage(bar.GetSafeHwnd(), PBM_GETPOS, 0, 0), 3);
}

TEST(PercentProgressFace, GradientBandsAndBackground)
{
    CPercentProgressCtrl bar;
    bar.resize(254, 12);
    // A new bar shows only the button face.
    QImage face = Face(bar);
    EXPECT_EQ(Px(face, 0, 5), ButtonFace());
    EXPECT_EQ(Px(face, 253, 11), ButtonFace());

    bar.SetPos(50);
    face = Face(bar);
    EXPECT_EQ(Px(face, 0, 5), RGB(128, 64, 255));
    // Level width 2, bands of 10 pixels: the band of level 60 is the last drawn.
    EXPECT_EQ(Px(face, 125, 5), RGB(188, 33, 195));
    // Half of 254 is 127, but a band is painted whole once it is begun, so the band starting at
    // 120 runs through column 129.
    EXPECT_EQ(Px(face, 129, 11), RGB(188, 33, 195));
    EXPECT_EQ(Px(face, 130, 5), ButtonFace());
    EXPECT_EQ(Px(face, 253, 5), ButtonFace());

    // Just below the upper bound the bar ends in the end colours; at and
    // past it the bar shows the background only.
    bar.SetPos(99);
    face = Face(bar);
    EXPECT_EQ(Px(face, 0, 5), RGB(128, 64, 255));
    EXPECT_NE(Px(face, 250, 5), ButtonFace());
    // BarWidth gives the full width for both of these positions, yet the painted face is empty, so
    // painting cannot simply rely on it.
    for (int pos : {100, 130}) {
        bar.SetPos(pos);
        face = Face(bar);
        EXPECT_EQ(Px(face, 253, 5), ButtonFace()) << pos;
        EXPECT_EQ(Px(face, 0, 5), ButtonFace()) << pos;
    }
    // A lower bound other than 0 is subtracted before scaling.
    bar.SetRange32(100, 200);
    // 150 is halfway from 100 to 200, so the same last band appears as for 50 in 0..100.
    bar.SetPos(150);
    face = Face(bar);
    EXPECT_EQ(Px(face, 125, 5), RGB(188, 33, 195));
    EXPECT_EQ(Px(face, 131, 5), ButtonFace());
    // A reversed range shows empty.
    bar.SetRange32(200, 100);
    bar.SetPos(150);
    face = Face(bar);
    EXPECT_EQ(Px(face, 10, 5), ButtonFace());
}

TEST(PercentProgressFace, TradingColoursAndOddSizes)
{
    CPercentProgressCtrl bar(nullptr, 501, CPercentProgressCtrl::kTradingStartColour,
                             CPercentProgressCtrl::kTradingEndColour);
    EXPECT_EQ(bar.objectName(), u"501"_qs);
    bar.resize(255, 6);
    bar.SetRange32(0, 1000);
    // A range of 1000 lets the bar come within a pixel of full without reaching the upper bound,
    // where it would be blank.
    bar.SetPos(999);
    QImage face = Face(bar);
    EXPECT_EQ(Px(face, 0, 3), RGB(0, 255, 0));
    // At 255 pixels wide there is one pixel per colour step, so column 253 falls in the stripe 250
    // to 254, which takes its blue from step 250.
    EXPECT_EQ(GetBValue(Px(face, 253, 3)), 250);
    // Nothing is compared for these sizes; painting an empty, a one-pixel and a very wide bar just
    // has to finish.
    for (QSize s : {QSize(0, 0), QSize(1, 1), QSize(3000, 2)}) {
        bar.resize(s);
        bar.SetPos(s.width() % 2 ? 30 : 99);
        (void)bar.grab();
    }
}

TEST(OffscreenDc, CopiesToTheTargetInOneBlock)
{
    QImage target(40, 20, QImage::Format_RGB32);
    target.fill(Qt::white);
    CDC dc(&target);
    {
        // The inner scope matters: the copy to the target happens in the destructor, so the target
        // is checked once before and once after it.
        COffscreenDC off(&dc);
        ASSERT_TRUE(off.offscreen());
        EXPECT_EQ(off.rect(), CRect(0, 0, 40, 20));
        off.FillSolidRect(5, 5, 10, 10, RGB(1, 2, 3));
        EXPECT_EQ(Px(target, 6, 6), RGB(255, 255, 255)); // not yet shown
    }
    EXPECT_EQ(Px(target, 6, 6), RGB(1, 2, 3));
    EXPECT_EQ(Px(target, 20, 6), RGB(0, 0, 0)); // the bitmap covers its whole box

    // A clipped target gets only the clip box, at the same logical place.
    target.fill(Qt::white);
    dc.IntersectClipRect(20, 0, 40, 20);
    {
        COffscreenDC off(&dc);
        EXPECT_EQ(off.rect(), CRect(20, 0, 40, 20));
        // The fill starts at column 0, left of the clip box, so columns 0 to 19 must be dropped
        // rather than shifted into view.
        off.FillSolidRect(0, 0, 40, 20, RGB(9, 9, 9));
    }
    EXPECT_EQ(Px(target, 10, 10), RGB(255, 255, 255));
    EXPECT_EQ(Px(target, 30, 10), RGB(9, 9, 9));

    CDC nothing;
    COffscreenDC none(&nothing);
    EXPECT_FALSE(none.offscreen());
}

// The trading client's download bar: green to blue, empty once complete.
namespace {

// The caller owns the returned bar, which has no parent; the tests hold it in a unique_ptr.
CPercentProgressCtrl* TradingBar(COLORREF start = CPercentProgressCtrl::kTradingStartColour,
                                 COLORREF end = CPercentProgressCtrl::kTradingEndColour)
{
    return new CPercentProgressCtrl(nullptr, 0, start, end);
}

QImage PaintBar(CPercentProgressCtrl& bar, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // Black differs from the bar's background, so a pixel that PaintFace leaves untouched shows up
    // in the comparisons.
    img.fill(Qt::black);
    {
        CDC dc(&img);
        bar.PaintFace(&dc, CRect(0, 0, w, h));
    }
    return img;
}

} // namespace

TEST(TradingProgressBar, HalfWayRunsGreenTowardBlueThenShowsTheBackground)
{
    std::unique_ptr<CPercentProgressCtrl> bar(TradingBar());
    bar->SetRange32(0, 100);
    bar->SetPos(50);
    const QImage img = PaintBar(*bar, 255, 10);
    const COLORREF back = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(plat::FromQColor(img.pixelColor(0, 5)), RGB(0, 255, 0));
    const COLORREF mid = plat::FromQColor(img.pixelColor(100, 5));
    // One pixel per step puts column 100 near blue 100 and green 155, so these bounds leave about
    // 50 either way for the stripes.
    EXPECT_GT(GetBValue(mid), 50);
    EXPECT_LT(GetGValue(mid), 205);
    // 255 steps in stripes of 5: the stripe that crosses 127 ends at 130.
    EXPECT_NE(plat::FromQColor(img.pixelColor(129, 5)), back);
    EXPECT_EQ(plat::FromQColor(img.pixelColor(130, 5)), back);
    EXPECT_EQ(plat::FromQColor(img.pixelColor(254, 9)), back);
}

TEST(TradingProgressBar, AtOrOutsideItsBoundsShowsOnlyTheBackground)
{
    std::unique_ptr<CPercentProgressCtrl> bar(TradingBar());
    const COLORREF back = GetSysColor(COLOR_BTNFACE);
    // The lower bound, the upper bound, a position past it and one below the lower bound. Two
    // opposite corners are sampled for each.
    for (int pos : {0, 100, 150, -3}) {
        bar->SetRange32(0, 100);
        bar->SetPos(pos);
        const QImage img = PaintBar(*bar, 80, 6);
        EXPECT_EQ(plat::FromQColor(img.pixelColor(0, 0)), back) << pos;
        EXPECT_EQ(plat::FromQColor(img.pixelColor(79, 5)), back) << pos;
    }
    // SetRange32 puts the position on the lower bound.
    bar->SetPos(40);
    bar->SetRange32(10, 20);
    EXPECT_EQ(bar->pos(), 10);
    // Equal colours and zero bounds paint without dividing by zero.
    std::unique_ptr<CPercentProgressCtrl> plain(TradingBar(RGB(1, 2, 3), RGB(1, 2, 3)));
    plain->SetRange32(10, 20);
    plain->SetPos(15);
    EXPECT_EQ(plat::FromQColor(PaintBar(*plain, 40, 4).pixelColor(0, 0)), RGB(1, 2, 3));
    // With an upper bound of 0, a calculation that divided by the bound instead of the span would
    // fail. The span is 10 and -5 is its middle.
    plain->SetRange32(-10, 0);
    plain->SetPos(-5);
    PaintBar(*plain, 40, 4);
}
