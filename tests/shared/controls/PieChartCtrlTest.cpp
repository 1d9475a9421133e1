// The pie chart control painted offscreen: slice colours on their middle
// angles, the disc where the slices end short, labels, the legend squares,
// the title's room and turning by drag. Reference points are from Python's
// math: int(cx + r sin a), int(cy - r cos a).

#include "ControlTestSupport.h"

#include "shared/controls/PieChartCtrl.h"

#include "platform/gdi/SysColor.h"
#include "platform/wnd/Messages.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr COLORREF kPieRed = RGB(200, 0, 0);
constexpr COLORREF kPieGreen = RGB(0, 160, 0);
constexpr COLORREF kPieYellow = RGB(220, 220, 0);
constexpr COLORREF kPieMagenta = RGB(200, 0, 200);
constexpr COLORREF kPieLabel = RGB(0, 255, 255);

// Pixels of the (cyan) label ink in the 30 x 20 box around a point; the
// radii are light grey, the slices red, green, yellow and magenta.
int LabelPixels(const QImage& image, CPoint at)
{
    int n = 0;
    for (int y = at.y - 10; y < at.y + 10; ++y)
        for (int x = at.x - 15; x < at.x + 15; ++x) {
            const COLORREF c = Px(image, x, y);
            if (GetRValue(c) < 120 && GetGValue(c) > 120 && GetBValue(c) > 120)
                ++n;
        }
    return n;
}

void SavePie(const QImage& image, const char* name)
{
    const char* build = std::getenv("QOR_BUILD_DIR");
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    ASSERT_TRUE(image.save(root.filePath(u"gallery/"_s + QString::fromLatin1(name)), "PNG"));
}

} // namespace

TEST(PieChartCtrl, SliceColoursDiscAndLabels)
{
    CPieChartCtrl pie;
    pie.resize(300, 200);
    pie.show();
    EXPECT_EQ(pie.PieRect(), CRect(50, 0, 250, 200));
    ASSERT_TRUE(pie.AddSlice(kPieRed, kPieLabel, 90, ""));
    pie.AddSlice(kPieGreen, kPieLabel, 120, "");
    pie.AddSlice(kPieYellow, kPieLabel, 60, "");
    pie.AddSlice(kPieMagenta, kPieLabel, 25, "");
    const QImage image = pie.RenderFace();
    // Middle angles 45, 150, 240 and 282.5 at 0.8 of the radius 100.
    EXPECT_EQ(Px(image, 206, 43), kPieRed);
    EXPECT_EQ(Px(image, 190, 169), kPieGreen);
    EXPECT_EQ(Px(image, 80, 140), kPieYellow);
    EXPECT_EQ(Px(image, 71, 82), kPieMagenta);
    // 295 degrees in all: the disc shows from there to twelve o'clock.
    EXPECT_EQ(Px(image, 107, 32), pie.DiscColour());
    // Outside the disc the face.
    EXPECT_EQ(Px(image, 5, 5), GetSysColor(COLOR_BTNFACE));
    // "25%" on the 90-degree slice at 0.6 r of its middle (142, 57 + 50);
    // nothing on the 25-degree one (middle 282, at 41 + 50, 87).
    EXPECT_GT(LabelPixels(image, CPoint(192, 57)), 5);
    EXPECT_EQ(LabelPixels(image, CPoint(91, 87)), 0);
    EXPECT_EQ(pie.AnglePoint(45, true), CPoint(192, 57));
    SavePie(image, "pie_chart.png");

    pie.RemoveAllSlices();
    EXPECT_EQ(pie.SliceCount(), 0);
    EXPECT_EQ(Px(pie.RenderFace(), 206, 43), pie.DiscColour());
}

TEST(PieChartCtrl, WholeDiscZeroAndBadSlices)
{
    CPieChartCtrl pie;
    pie.resize(200, 200);
    pie.show();
    // One slice of 360 degrees: its rim points meet, yet it fills the disc.
    pie.AddSlice(kPieGreen, kPieLabel, 360, "");
    QImage image = pie.RenderFace();
    for (const CPoint p : {CPoint(156, 43), CPoint(90, 169), CPoint(30, 140), CPoint(72, 175)})
        EXPECT_EQ(Px(image, p.x, p.y), kPieGreen) << p.x << "," << p.y;
    EXPECT_GT(LabelPixels(image, pie.AnglePoint(180, true)), 5); // "100%"

    // A zero-degree slice draws no sector, a negative one is taken as
    // zero, and slices past 360 degrees overlap without harm.
    pie.RemoveAllSlices();
    pie.AddSlice(kPieRed, kPieLabel, 0, "");
    pie.AddSlice(kPieYellow, kPieLabel, -90, "");
    image = pie.RenderFace();
    EXPECT_EQ(Px(image, 156, 43), pie.DiscColour());
    EXPECT_EQ(Px(image, 30, 140), pie.DiscColour());
    pie.AddSlice(kPieRed, kPieLabel, 300, "");
    pie.AddSlice(kPieMagenta, kPieLabel, 300, "");
    image = pie.RenderFace();
    EXPECT_EQ(Px(image, 156, 43), kPieMagenta); // 300..600 covers 45 again
    EXPECT_EQ(Px(image, 20, 100), kPieRed);     // 270 only in the first
}

TEST(PieChartCtrl, AnglesWrapEitherWay)
{
    CPieChartCtrl pie;
    pie.resize(200, 200);
    pie.show();
    const struct {
        int a, same;
    } cases[] = {{-1, 359}, {-360, 0}, {-400, 320}, {-721, 359}, {360, 0}, {725, 5}, {3600, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(pie.AnglePoint(c.a, false), pie.AnglePoint(c.same, false)) << c.a;
        EXPECT_EQ(pie.AnglePoint(c.a, true), pie.AnglePoint(c.same, true)) << c.a;
    }
    EXPECT_EQ(pie.AnglePoint(0, false), CPoint(100, 0));
    // cos 90 degrees with this pi is a hair above 0: truncation takes y to 99.
    EXPECT_EQ(pie.AnglePoint(90, false), CPoint(200, 99));
    EXPECT_EQ(pie.AnglePoint(270, true), CPoint(40, 100));
}

TEST(PieChartCtrl, TitleAndLegend)
{
    CPieChartCtrl pie;
    pie.resize(300, 200);
    pie.show();
    pie.SetTitle("\xC0\x73\xAA\xEA\xB2\xCE\xAD\x70:"); // 龍虎統計: in display text
    ASSERT_GT(pie.TitleHeight(), 0);
    const int h = pie.TitleHeight();
    EXPECT_EQ(pie.PieRect().Height(), 200 - 2 * h);
    EXPECT_EQ(pie.PieRect().bottom, 200);
    EXPECT_EQ(pie.PieRect().left, (300 - pie.PieRect().Width()) / 2);
    pie.AddSlice(kPieRed, kPieLabel, 180, "Buy 50%");
    pie.AddSlice(kPieGreen, kPieLabel, 90, "");
    pie.AddSlice(kPieYellow, kPieLabel, 90, "Sell 25%");
    const QImage image = pie.RenderFace();
    // Text-high squares at the top right, one line each for the slices
    // with a legend, filled and edged sunken.
    int box = 0;
    while (box < 40 && Px(image, 299 - box, 0) != GetSysColor(COLOR_BTNFACE))
        ++box;
    ASSERT_GT(box, 4);
    EXPECT_EQ(Px(image, 300 - box / 2, box / 2), kPieRed);
    EXPECT_EQ(Px(image, 300 - box / 2, box + box / 2), kPieYellow);
    EXPECT_EQ(Px(image, 300 - box, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(Px(image, 299, box - 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_NE(Px(image, 300 - box / 2, 2 * box + box / 2), kPieGreen);
    // The title in window text at the top left.
    bool titleInk = false;
    for (int y = 1; y < 1 + h && !titleInk; ++y)
        for (int x = 1; x < 60 && !titleInk; ++x)
            titleInk = GetGValue(Px(image, x, y)) < 80;
    EXPECT_TRUE(titleInk);
    SavePie(image, "pie_chart_title.png");
}

TEST(PieChartCtrl, DragTurnsAndTurnsBack)
{
    OwnerWindow owner;
    auto* pie = new CPieChartCtrl(&owner);
    pie->resize(200, 200);
    owner.show();
    pie->AddSlice(kPieRed, kPieLabel, 100, "");
    pie->AddSlice(kPieGreen, kPieLabel, 170, "");
    const QImage before = pie->RenderFace();
    pie->OnMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(150, 100));
    pie->OnMessage(WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
    EXPECT_EQ(pie->StartAngle(), -50);
    pie->OnMessage(WM_MOUSEMOVE, 0, MAKELPARAM(-250, 100));
    EXPECT_EQ(pie->StartAngle(), -400);
    const QImage turned = pie->RenderFace();
    EXPECT_NE(turned, before);
    // Left turns counter-clockwise: red now starts at 320 and ends at 60.
    EXPECT_EQ(Px(turned, 100 + 80 * 0, 20 + 2), kPieRed);
    pie->OnMessage(WM_MOUSEMOVE, 0, MAKELPARAM(150, 100));
    pie->OnMessage(WM_LBUTTONUP, 0, MAKELPARAM(150, 100));
    EXPECT_EQ(pie->StartAngle(), 0);
    EXPECT_EQ(pie->RenderFace(), before);
    // Without the button nothing turns.
    pie->OnMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 100));
    EXPECT_EQ(pie->StartAngle(), 0);
}
