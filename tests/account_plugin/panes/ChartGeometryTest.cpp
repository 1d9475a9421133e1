// The chart base without a window: areas from the layout block, the x
// positions and bar widths, the value scales, the mappings, the layout file
// and its bad forms, the keys and the drag zoom.

#include "account_plugin/panes/ChartPane.h"

#include "account_plugin/core/MoxavelModule.h"

#include "tests/account_plugin/panes/HeldCtrl.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace moxavel;

namespace {

// A chart without a host: what the derived charts set, and a paint counter.
class BareChart : public CChartPane {
public:
    BareChart() : CChartPane(nullptr)
    {
        m_kind = 32;
        m_areaCount = 3;
        FillDefaultLayout();
    }
    void DrawDateAxis(CDC& dc, int x, int y) override
    {
        ++dateAxisDraws;
        CChartPane::DrawDateAxis(dc, x, y);
    }
    int OnPaint() override
    {
        ++paints;
        return CChartPane::OnPaint();
    }
    int dateAxisDraws = 0;
    int paints = 0;
};

std::vector<KLineBar> Bars(int n, float open = 10, float close = 11)
{
    std::vector<KLineBar> bars(size_t(n), KLineBar{});
    for (int i = 0; i < n; ++i) {
        bars[size_t(i)].date = 20260101 + (i / 28) * 100 + i % 28;
        bars[size_t(i)].open = open;
        bars[size_t(i)].close = close;
        bars[size_t(i)].high = 12;
        bars[size_t(i)].low = 9;
    }
    return bars;
}

// A chart of n bars, sized (the pane includes the 220-pixel side pane).
void SizeChart(BareChart& c, int bars, int paneWidth = 920, int height = 400)
{
    const std::vector<KLineBar> b = Bars(bars);
    c.SetReferenceBars(b.data(), bars);
    c.ProcessMsg(nullptr, WM_SIZE, 0, MAKELPARAM(paneWidth, height));
    c.m_x.assign(size_t(bars) + 1, 0);
    c.m_capital.assign(size_t(bars) + 1, 0);
    c.m_points.assign(size_t(bars) + 1, POINT{});
    c.m_lastVisible = bars - 1;
    c.LayoutAreas();
    c.ComputeXPositions();
}

// Area a mapped linearly over [lo, hi].
void MapArea(CChartPane& c, int a, double hi, double lo)
{
    ChartArea& r = c.m_areas[a];
    r.mapTop = r.dataMax = hi;
    r.mapBottom = r.dataMin = lo;
    r.mapScale = r.inverseScale = (r.plot.bottom - r.plot.top) / (hi - lo);
}

} // namespace

TEST(ChartGeometry, AreasFollowTheLayoutBlock)
{
    BareChart c;
    SizeChart(c, 100);
    EXPECT_EQ(c.m_rect.right, 700);
    EXPECT_EQ(c.m_chartRect.right, 700);
    // Three areas: 0.6, 0.8 and 1.0 of the 384 pixels above the date strip.
    EXPECT_DOUBLE_EQ(c.AreaBottomRatio(0), 0.6);
    EXPECT_DOUBLE_EQ(c.AreaBottomRatio(1), 0.8);
    EXPECT_DOUBLE_EQ(c.AreaBottomRatio(2), 1.0);
    EXPECT_EQ(c.m_areas[0].rect.bottom, 230);
    EXPECT_EQ(c.m_areas[0].plot.top, 20);
    EXPECT_EQ(c.m_areas[0].plot.bottom, 218);
    EXPECT_EQ(c.m_areas[1].rect.top, 230);
    EXPECT_EQ(c.m_areas[1].rect.bottom, 307);
    EXPECT_EQ(c.m_areas[1].plot.bottom, 305);
    EXPECT_EQ(c.m_areas[2].rect.bottom, 384);
    EXPECT_EQ(c.m_areas[0].rect.right, 655);
    EXPECT_EQ(c.m_scaleRect.left, 655);
    EXPECT_EQ(c.m_scaleRect.bottom, 230);
    // The bottoms of n areas start at index n(n-1)/2.
    c.m_areaCount = 3;
    c.m_layout[3] = 0.5;
    EXPECT_DOUBLE_EQ(c.AreaBottomRatio(0), 0.5);
    c.m_areaCount = 2;
    EXPECT_DOUBLE_EQ(c.AreaBottomRatio(0), 0.75);
}

TEST(ChartGeometry, StepsWidthsAndTheVisibleWindow)
{
    struct Case {
        int bars, requested, paneWidth;
        double step, width, gap;
        int visible, first;
    } cases[] = {
        {100, 83, 920, 655.0 / 83, 655.0 / 83 * 0.6, 655.0 / 83 * 0.4, 83, 17},
        // Shorter data: the window is the data at the unchanged step.
        {30, 83, 920, 655.0 / 83, 655.0 / 83 * 0.6, 655.0 / 83 * 0.4, 30, 0},
        // Shorter than a request of 10: capped at 48; otherwise 65.5.
        {5, 10, 920, 48, 40, 8, 5, 0},
        {30, 10, 920, 65.5, 57.5, 8, 10, 20},
        // 1.5 pixels: width 1.5 and no gap; 25 pixels: 17 and 8.
        {300, 100, 45 + 150 + 220, 1.5, 1.5, 0, 100, 200},
        {100, 20, 45 + 500 + 220, 25, 17, 8, 20, 80},
    };
    for (const Case& k : cases) {
        BareChart c;
        c.m_requested = k.requested;
        SizeChart(c, k.bars, k.paneWidth);
        const double step = c.m_barWidth + c.m_gap;
        EXPECT_NEAR(step, k.step, 1e-9) << k.bars << "/" << k.requested;
        EXPECT_NEAR(c.m_barWidth, k.width, 1e-9) << k.bars << "/" << k.requested;
        EXPECT_NEAR(c.m_gap, k.gap, 1e-9) << k.bars << "/" << k.requested;
        EXPECT_EQ(c.m_visible, k.visible) << k.bars << "/" << k.requested;
        EXPECT_EQ(c.m_firstVisible, k.first) << k.bars << "/" << k.requested;
        EXPECT_EQ(c.m_x[size_t(k.first)], int(c.m_barWidth / 2));
        // Bars before the window lie left of the plot.
        if (k.first > 0) {
            EXPECT_LE(c.m_x[size_t(k.first - 1)], 0);
        }
    }
}

TEST(ChartGeometry, BarsUnderAPointAndDates)
{
    BareChart c;
    SizeChart(c, 100);
    const int x5 = c.m_x[size_t(c.m_firstVisible + 5)];
    EXPECT_EQ(c.XToIndex(x5), 5);
    EXPECT_EQ(c.XToIndex(x5 + 1), 5);
    EXPECT_EQ(c.XToIndex(640), 80); // between the centres of bars 80 and 81
    EXPECT_EQ(c.XToIndex(700), c.m_visible - 1);
    EXPECT_EQ(c.XToIndex(-1000), 0);
    POINT p;
    c.BarToPoint(&p, 500); // limited to the visible bars
    EXPECT_EQ(p.x, c.m_x[99]);
    EXPECT_EQ(p.y, -1);
    EXPECT_EQ(c.FindDate(20260103, 0), 2);
    EXPECT_EQ(c.FindDate(20260100, -1), 0);
    EXPECT_EQ(c.FindDate(20260231, 1), 55);
    EXPECT_EQ(c.FindDate(20991231, -1), c.m_lastVisible); // none
}

TEST(ChartGeometry, ScaleUnitsDivisorsAndSteps)
{
    struct Case {
        double hi, lo;
        int16_t divisor;
        double firstTick;
    } cases[] = {
        {6234, 1234, 10, 1200},       // range 5000: unit 100
        {53.7, 3.7, 0, 4},            // range 50: unit 1, d 0.5
        {1.7345, 1.2345, 0, 1.23},    // range 0.5: unit 0.01
        {1500000, 0, 1000, 0},        // "X1000"
        {15000000, 0, 10000, 0},      // "X1万"
        {30, -1000, 10, -900},        // the minimum counts a tenth as much
    };
    for (const Case& k : cases) {
        BareChart c;
        SizeChart(c, 100);
        MapArea(c, 1, k.hi, k.lo);
        c.ComputeScale(1);
        const ChartScale& s = c.m_areas[1].scale;
        ASSERT_EQ(s.valid, 1) << k.hi;
        EXPECT_EQ(s.divisor, k.divisor) << k.hi;
        EXPECT_NEAR(s.firstTick, k.firstTick, 1e-9) << k.hi;
        EXPECT_NEAR(s.range, k.hi - k.lo, 1e-6) << k.hi;
        // Ticks at least 30 pixels apart on the area's height.
        const int height = c.m_areas[1].rect.bottom - c.m_areas[1].rect.top;
        EXPECT_GE(height * s.step / s.range, 30 - 1e-9) << k.hi;
    }
    // No data, an empty range, an area without height: no scale.
    BareChart c;
    SizeChart(c, 100);
    c.m_areas[0].dataMax = kNoDataMax;
    c.m_areas[0].dataMin = 5;
    c.ComputeScale(0);
    EXPECT_EQ(c.m_areas[0].scale.valid, 0);
    MapArea(c, 1, 5, 5 - 0.00001);
    c.ComputeScale(1);
    EXPECT_EQ(c.m_areas[1].scale.valid, 0);
    c.m_areas[2].rect.bottom = c.m_areas[2].rect.top;
    c.m_areas[2].dataMax = 100;
    c.m_areas[2].dataMin = 0;
    c.ComputeScale(2); // ends
    EXPECT_EQ(c.m_areas[2].scale.valid, 0);
    c.m_areas[2].dataMax = NAN;
    c.ComputeScale(2);
    EXPECT_EQ(c.m_areas[2].scale.valid, 0);
    // Ranges near the largest double (30 times them is no number): the tick
    // search ends, and a scale it gives has a finite step.
    for (const double lo : {-9.36e306, -1.7e308, 0.0}) {
        BareChart big;
        SizeChart(big, 100);
        MapArea(big, 1, lo == 0.0 ? 1.7e308 : 1.19e103, lo);
        big.ComputeScale(1); // ends
        const ChartScale& s = big.m_areas[1].scale;
        if (s.valid) {
            EXPECT_TRUE(std::isfinite(s.step) && s.step > 0) << lo;
            EXPECT_GE(s.step / s.range * (big.m_areas[1].rect.bottom - big.m_areas[1].rect.top), 30 - 1e-9) << lo;
        }
    }
}

TEST(ChartGeometry, LinearLogarithmicAndPercentMappings)
{
    BareChart c;
    SizeChart(c, 100);
    MapArea(c, 0, 200, 100);
    c.m_scaleMode = 0;
    EXPECT_EQ(c.ValueToY(0, 200, 0), c.m_areas[0].plot.top);
    EXPECT_EQ(c.ValueToY(0, 100, 0), c.m_areas[0].plot.bottom);
    EXPECT_NEAR(c.YToValue(0, c.m_areas[0].plot.top), 200, 1e-9);
    // Logarithmic: the mapping values are logarithms; 0 is no error.
    c.m_scaleMode = 1;
    c.m_areas[0].mapBottom = 0;
    EXPECT_EQ(c.ValueToY(0, 0, 0), c.m_areas[0].plot.bottom);
    EXPECT_EQ(c.ValueToY(0, 1, 0), c.m_areas[0].plot.bottom);
    EXPECT_LT(c.ValueToY(0, 100, 0), c.m_areas[0].plot.bottom);
    // Percent: positions by the first visible open (10), labels by its close (11).
    c.m_scaleMode = 2;
    c.m_percentMin = 0;
    c.m_percentScale = 100;
    EXPECT_EQ(c.PercentToY(0, 10, 1), c.m_areas[0].plot.bottom);
    EXPECT_EQ(c.PercentToY(0, 11, 1), c.m_areas[0].plot.bottom - 10);
    EXPECT_EQ(c.PercentToY(1, 11, 1), 0);
    EXPECT_EQ(c.PercentToY(0, 11, 0), 0);
    EXPECT_NEAR(c.PercentOf(12.1), 10, 1e-9);
    // A first open or close of 0 gives no percentage, no division by zero.
    BareChart z;
    const std::vector<KLineBar> zero = Bars(10, 0, 0);
    z.SetReferenceBars(zero.data(), 10);
    z.ProcessMsg(nullptr, WM_SIZE, 0, MAKELPARAM(920, 400));
    z.LayoutAreas();
    z.m_percentScale = 100;
    EXPECT_EQ(z.PercentToY(0, 5, 1), z.m_areas[0].plot.bottom);
    EXPECT_TRUE(std::isnan(z.PercentOf(5)));
    // No inverse scale: YToValue is 0.
    c.m_areas[2].inverseScale = 0;
    EXPECT_EQ(c.YToValue(2, 10), 0);
}

TEST(ChartGeometry, LayoutFilesOfEveryLengthAndBadValues)
{
    qortest::TempFolder dir;
    const std::string path = dir.winPath() + "layout.dat";
    auto block = [](double v0, double v1, double v2) {
        std::vector<double> b(kLayoutDoubles, 0.0);
        for (int n = 1; n <= kChartAreaCount; ++n)
            for (int k = 0; k < n; ++k)
                b[size_t(n * (n - 1) / 2 + k)] = double(k + 1) / n;
        b[3] = v0;
        b[4] = v1;
        b[5] = v2;
        return std::string(reinterpret_cast<const char*>(b.data()), b.size() * 8);
    };
    BareChart c;
    EXPECT_EQ(c.LoadLayout(dir.winPath() + "missing.dat"), 0);
    EXPECT_DOUBLE_EQ(c.AreaBottomRatio(0), 0.6);

    // A whole block: three areas take doubles 3 to 5.
    dir.write("layout.dat", block(0.5, 0.7, 1.0));
    ASSERT_EQ(c.LoadLayout(path), 1);
    EXPECT_DOUBLE_EQ(c.AreaBottomRatio(0), 0.5);
    EXPECT_DOUBLE_EQ(c.AreaBottomRatio(1), 0.7);

    // Shorter files fill what they hold; the rest keeps what it had.
    struct Length {
        size_t bytes;
        double area0;
    } lengths[] = {{0, 0.5}, {1151, 0.4}, {1152, 0.4}, {1153, 0.4}, {24, 0.5}, {40, 0.4}};
    for (const Length& l : lengths) {
        BareChart d;
        d.m_layout[3] = 0.5;
        std::string bytes = block(0.4, 0.7, 1.0) + "x";
        bytes.resize(l.bytes);
        dir.write("layout.dat", bytes);
        EXPECT_EQ(d.LoadLayout(path), 1) << l.bytes;
        // 40 bytes reach double 4 but not 5: 0.4, 0.7 and the default 1.0.
        EXPECT_DOUBLE_EQ(d.AreaBottomRatio(0), l.area0) << l.bytes;
    }
    // Bottoms that are no number, fall, are 0 or pass 1: the group keeps its default.
    const double bad[][3] = {{NAN, 0.8, 1.0}, {0.8, 0.6, 1.0}, {0, 0.8, 1.0}, {0.6, 0.8, 1.5}, {0.6, INFINITY, 1}};
    for (const auto& b : bad) {
        BareChart d;
        dir.write("layout.dat", block(b[0], b[1], b[2]));
        ASSERT_EQ(d.LoadLayout(path), 1);
        EXPECT_DOUBLE_EQ(d.AreaBottomRatio(0), 0.6);
        EXPECT_DOUBLE_EQ(d.AreaBottomRatio(1), 0.8);
        EXPECT_DOUBLE_EQ(d.AreaBottomRatio(2), 1.0);
        d.m_areaCount = 2; // another group of the same file is taken
        EXPECT_DOUBLE_EQ(d.AreaBottomRatio(0), 0.5);
    }
    // Saved whole, read back the same.
    BareChart s;
    s.m_layout[3] = 0.55;
    s.SaveLayout(path);
    EXPECT_EQ(dir.read("layout.dat").size(), 1152u);
    BareChart t;
    ASSERT_EQ(t.LoadLayout(path), 1);
    EXPECT_DOUBLE_EQ(t.AreaBottomRatio(0), 0.55);
}

// Random layout files through the layout and the scales: areas rise, no
// scale search runs away.
TEST(ChartGeometry, RandomLayoutFilesGiveSoundAreas)
{
    qortest::TempFolder dir;
    const std::string path = dir.winPath() + "l.dat";
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(size_t(rng() % 1300), '\0');
        for (char& ch : bytes)
            ch = char(rng());
        if (round % 3 == 0) // plausible doubles, some of them broken
            for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
                double v = double(rng() % 2000) / 1000.0 - 0.5;
                std::memcpy(&bytes[i], &v, 8);
            }
        dir.write("l.dat", bytes);
        BareChart c;
        c.LoadLayout(path);
        SizeChart(c, 50, 920, 60 + int(rng() % 400));
        for (int a = 0; a < 3; ++a) {
            const ChartArea& r = c.m_areas[a];
            EXPECT_LE(r.rect.top, r.rect.bottom) << round;
            if (a > 0) {
                EXPECT_LE(c.m_areas[a - 1].rect.bottom, r.rect.top) << round;
            }
            MapArea(c, a, double(rng() % 100000), -double(rng() % 1000));
            c.ComputeScale(a);
        }
    }
}

TEST(ChartKeys, ZoomStepsByUpAndDown)
{
    BareChart c;
    SizeChart(c, 400);
    EXPECT_EQ(c.m_requested, 83);
    EXPECT_EQ(c.OnKeyDown(40, 0), 0);
    EXPECT_EQ(c.m_requested, 143);
    EXPECT_EQ(c.OnKeyDown(38, 0), 0);
    EXPECT_EQ(c.m_requested, 63);
    c.m_requested = 15;
    c.OnKeyDown(38, 0);
    EXPECT_EQ(c.m_requested, 12);
    c.OnKeyDown(38, 0);
    EXPECT_EQ(c.m_requested, 10);
    const int paints = c.paints;
    EXPECT_EQ(c.OnKeyDown(38, 0), 1); // at 10: nothing
    EXPECT_EQ(c.m_requested, 10);
    EXPECT_EQ(c.paints, paints);
    // Down is refused only past the data with bars under 4 pixels.
    c.m_requested = 500;
    c.m_barWidth = 3;
    EXPECT_EQ(c.OnKeyDown(40, 0), 1);
    c.m_barWidth = 5;
    EXPECT_EQ(c.OnKeyDown(40, 0), 0);
    EXPECT_EQ(c.m_requested, 1700);
    EXPECT_EQ(c.OnKeyDown('A', 0), 0);
}

TEST(ChartKeys, EscHomeEndAndTheCursorBar)
{
    BareChart c;
    SizeChart(c, 400);
    // Esc without a cursor: 1, the controller's return pane is asked for.
    EXPECT_EQ(c.OnKeyDown(27, 0), 1);
    // Home five times: the fifth press redraws nothing.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.OnKeyDown(36, 0), 0);
    EXPECT_EQ(c.dateAxisDraws, 4);
    EXPECT_EQ(c.m_homeCount, 5);
    EXPECT_EQ(c.m_keyMode, 1);
    EXPECT_EQ(c.m_keyBar, c.m_firstVisible);
    // Esc with the cursor shown ends it and stays.
    EXPECT_EQ(c.OnKeyDown(27, 0), 1);
    EXPECT_EQ(c.m_keyMode, 0);
    EXPECT_EQ(c.m_homeCount, 0);
    // End puts the cursor on the last visible bar; Left moves it back one.
    c.OnKeyDown(35, 0);
    EXPECT_EQ(c.m_keyBar, 399);
    c.OnKeyDown(37, 0);
    EXPECT_EQ(c.m_keyBar, 398);
    c.OnKeyDown(39, 0);
    EXPECT_EQ(c.m_keyBar, 399);
    // Ctrl+Home scrolls to the start once; a second one does not.
    bool ctrl = true;
    charttest::HeldCtrl held(&ctrl);
    c.OnKeyDown(36, 0);
    EXPECT_EQ(c.m_firstVisible, 0);
    EXPECT_EQ(c.m_keyBar, 0);
    EXPECT_EQ(c.m_homeCount & 0x10000, 0x10000);
    c.m_firstVisible = 5;
    c.OnKeyDown(36, 0);
    EXPECT_EQ(c.m_firstVisible, 5); // no second jump
    ctrl = false;
}

TEST(ChartKeys, LeftAtTheFirstBarCountsOnce)
{
    BareChart c;
    SizeChart(c, 30); // the window is the data
    c.OnKeyDown(36, 0);
    c.m_homeCount = 0;
    EXPECT_EQ(c.m_keyBar, 0);
    c.OnKeyDown(37, 0);
    EXPECT_EQ(c.m_homeCount, 1);
    EXPECT_EQ(c.m_keyBar, 0);
    c.OnKeyDown(37, 0);
    EXPECT_EQ(c.m_homeCount, 2);
    EXPECT_EQ(c.m_keyBar, 0);
}

TEST(ChartKeys, DragZoom)
{
    BareChart c;
    SizeChart(c, 400);
    const RECT plot = c.m_areas[0].plot;
    const double step = c.m_barWidth + c.m_gap;
    auto drag = [&](int x0, int x1) {
        c.ProcessMsg(nullptr, WM_LBUTTONDOWN, 0, MAKELPARAM(x0, plot.top + 30));
        c.ProcessMsg(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(x1, plot.top + 60));
        c.ProcessMsg(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(x1, plot.top + 60));
    };
    // Ten pixels are no drag.
    drag(100, 110);
    EXPECT_EQ(c.m_requested, 83);
    // Right over 5 bars: the request shrinks by 5, never below 20.
    const int x0 = c.m_x[size_t(c.m_firstVisible + 10)];
    drag(x0, x0 + int(5 * step));
    EXPECT_EQ(c.m_requested, 78);
    c.m_requested = 22;
    c.ComputeXPositions();
    const int x1 = c.m_x[size_t(c.m_firstVisible + 2)];
    drag(x1, c.m_x[size_t(c.m_firstVisible + 7)]);
    EXPECT_EQ(c.m_requested, 20);
    // Right over ten bars or more: those bars fill the plot.
    c.m_requested = 83;
    c.ComputeXPositions();
    const int first = c.m_firstVisible;
    drag(c.m_x[size_t(first + 10)], c.m_x[size_t(first + 40)]);
    EXPECT_EQ(c.m_requested, 30);
    c.ComputeXPositions();
    EXPECT_EQ(c.m_firstVisible, first + 10);
    // Left: out by the dragged bars, at most the data.
    c.m_requested = 390;
    c.ComputeXPositions();
    drag(c.m_x[size_t(c.m_firstVisible + 300)], c.m_x[size_t(c.m_firstVisible + 100)]);
    EXPECT_EQ(c.m_requested, 400);
}

// Panes lower than the date strip: areas of no height, no scale, keys and
// paints that find nothing to do.
TEST(ChartGeometry, ZeroHeightWindows)
{
    for (int height : {0, 1, 10, 16, 17}) {
        BareChart c;
        SizeChart(c, 50, 920, height);
        for (int a = 0; a < 3; ++a) {
            EXPECT_GE(c.m_areas[a].rect.bottom, c.m_areas[a].rect.top) << height;
            EXPECT_GE(c.m_areas[a].rect.top, 0) << height;
            MapArea(c, a, 100, 0);
            c.ComputeScale(a);
            EXPECT_EQ(c.m_areas[a].scale.valid, 0) << height;
        }
        for (WPARAM key : {35, 36, 37, 38, 39, 40, 27})
            c.OnKeyDown(key, 0);
        c.ProcessMsg(nullptr, WM_PAINT, 0, 0);
    }
}
