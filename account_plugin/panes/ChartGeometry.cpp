// The chart's areas, the x positions of the reference bars, the mappings
// between values and pixels, the value scales and the strips painted from
// them (scale column, date axis, caption strips), the frame and the two
// series the base draws itself.

#include "account_plugin/panes/ChartPane.h"

#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/panes/DaySidePane.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"
#include "account_plugin/ui/TabStripWnd.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace moxavel {

namespace {

// A memory bitmap of a size, cleared to module colour 0, with the chart's
// font, pen and transparent text.
struct ChartStrip {
    CDC dc;
    CBitmap bitmap;
    CPen* oldPen = nullptr;
    CFont* oldFont = nullptr;
    // Stays false for an empty size or a failed bitmap; the users of a strip test it and give up
    // the drawing.
    bool ok = false;
    // With clear false the bitmap's pixels are undefined, so the caller has to fill the whole
    // strip or copy a cached one over it before drawing.
    ChartStrip(CDC& reference, int width, int height, bool clear = true)
    {
        if (width <= 0 || height <= 0)
            return;
        dc.CreateCompatibleDC(&reference);
        if (!bitmap.CreateCompatibleBitmap(&reference, width, height))
            return;
        dc.SelectObject(&bitmap);
        if (clear)
            dc.FillSolidRect(0, 0, width, height, ModuleColour(0));
        dc.SetBkMode(TRANSPARENT);
        oldFont = PaneGdi().SelectFont(dc, 1);
        oldPen = PaneGdi().SelectPen(dc, 0);
        ok = true;
    }
};

// Indexed by WeekdayOfDate, with Sunday at 0.
const char* const kChartWeekdays[7] = {"日", "一", "二", "三", "四", "五", "六"};

} // namespace

// Stacks the areas by their cumulative bottom ratios. With H 400, a chart top of 0 and ratios 0.5,
// 0.75 and 1 they span 0 to 200, 200 to 300 and 300 to 400. Each top is computed from the same
// expression as the bottom above it, so rounding leaves no gap.
void CChartPane::LayoutAreas()
{
    // The generation is part of both strip keys; raising it makes the cached scale column and date
    // axis be painted anew.
    ++m_stripGeneration;
    // A pane lower than its date strip has areas of no height, not of a
    // negative one.
    const int H = std::max(int(m_chartRect.bottom - kChartDateHeight - m_chartRect.top), 0);
    const int W = m_chartRect.right - kChartScaleWidth;
    double previous = 0;
    for (int i = 0; i < m_areaCount && i < kChartAreaCount; ++i) {
        const double r = AreaBottomRatio(i);
        ChartArea& a = m_areas[i];
        a.rect = RECT{m_chartRect.left, LONG(H * previous + m_chartRect.top), W, LONG(H * r + m_chartRect.top)};
        a.plot = a.rect;
        // The 20 pixels above the plot hold the caption strip, which DrawCursorValues paints 13
        // pixels high.
        a.plot.top += 20;
        a.plot.bottom -= i == 0 ? 12 : 2;
        previous = r;
    }
    m_scaleRect =
        RECT{m_chartRect.right - kChartScaleWidth, m_chartRect.top, m_chartRect.right, m_areas[0].rect.bottom};
}

// Turns the requested number of bars into bar width, gap, visible window and one x per bar.
// m_lastVisible is the input that fixes the window and m_firstVisible is derived from it, so code
// that moves the window must keep the last bar right.
int CChartPane::ComputeXPositions()
{
    ++m_stripGeneration;
    m_visible = m_requested < 0 ? 0 : m_requested;
    const double W = m_chartRect.right - m_chartRect.left - kChartScaleWidth;
    double step = m_requested > 0 ? W / m_requested : W;
    // Fewer bars since the first trade than requested: all of them are shown up to the newest, at
    // most 48 pixels apart, so a short series doesn't stretch into huge bars.
    if (m_totalBars - m_firstTradeBar < m_requested) {
        m_visible = m_totalBars - m_firstTradeBar;
        m_lastVisible = std::max(m_totalBars - 1, 0);
        step = std::min(step, 48.0);
    }
    // A step of 1.5 pixels is all bar with no gap, one of 10 gives a bar of 6 and a gap of 4, and
    // one of 30 a bar of 22 and the fixed gap of 8.
    if (step * 0.55 < 1) {
        m_barWidth = step;
        m_gap = 0;
    } else if (step > 20) {
        m_barWidth = step - 8;
        m_gap = 8;
    } else {
        m_barWidth = step * 0.6;
        m_gap = step * 0.4;
    }
    if (HasXPositions()) {
        std::fill(m_x.begin(), m_x.end(), 0);
        m_firstVisible = m_lastVisible - m_visible + 1;
        // The window would begin before the first bar. With last bar 50 and 80 visible the first
        // would be -29, so the window becomes 0 to 79, or ends at the newest bar if there are
        // fewer.
        if (m_firstVisible < 0) {
            m_lastVisible = std::min(m_totalBars - 1, m_visible - 1);
            m_visible = m_lastVisible + 1;
            m_firstVisible = 0;
        }
        const int n = std::min<int>(m_totalBars, int(m_x.size()));
        // Bars to the right of the window get positions too, and the loop below gives those to its
        // left negative ones. At step 10 and width 6 the visible centres are 3, 13, 23 and the bar
        // before them lies at -7. The x values thus rise over the whole series, which the search
        // in XToIndex needs.
        for (int i = 0; m_firstVisible + i < n; ++i)
            m_x[size_t(m_firstVisible + i)] = ChartPixel(i * step + m_barWidth / 2);
        for (int j = 0; j < m_firstVisible && j < n; ++j)
            m_x[size_t(j)] = ChartPixel(m_barWidth / 2 - (m_firstVisible - j) * step);
    }
    if (m_totalBars > 0)
        ComputeCapitalCurve();
    return 1;
}

// The index counts from the first visible bar; negative ones reach bars left of the window, and
// larger ones stop at the last visible bar. The x is relative to the pane, and y is -1 because the
// base has no price to place the point at. Without positions the result is 0, 0.
void CChartPane::BarToPoint(POINT* out, int index)
{
    if (!out)
        return;
    index = std::min(index, m_visible - 1);
    if (!HasXPositions()) {
        *out = POINT{0, 0};
        return;
    }
    const int last = int(m_x.size()) - 1;
    const int bar = index < 0 ? m_firstVisible + index : m_firstVisible + std::min(index, m_totalBars - 1);
    *out = POINT{m_x[size_t(std::clamp(bar, 0, last))], -1};
}

// The way back from BarToPoint, for an x relative to the pane. The result counts from the first
// visible bar, and is 0 when there are no positions or no visible bars.
int CChartPane::XToIndex(int x)
{
    if (!HasXPositions() || m_visible <= 0)
        return 0;
    const int n = int(m_x.size());
    if (x > 0) {
        // The x positions rise with the bar: the last centre at or left of x.
        const int first = std::clamp(m_firstVisible, 0, n - 1);
        const int end = std::clamp(m_firstVisible + m_visible, first, n);
        const auto begin = m_x.begin() + first;
        // A bar reaches from its own centre up to the next one: with centres 3, 13 and 23 an x of
        // 12 gives index 0 and an x of 13 gives index 1.
        const int i = int(std::upper_bound(begin, m_x.begin() + end, x) - begin) - 1;
        return i >= 0 && i <= m_visible - 2 ? i : m_visible - 1;
    }
    // At or left of the pane's edge the search runs backwards through the hidden bars, each taking
    // half a step on both sides. At width 6 and gap 4, h is 5, so x = -5 misses the first bar's -2
    // to 8, hits the previous bar's -12 to -2, and gives -1.
    const int h = int((m_barWidth + m_gap + 1) / 2);
    for (int b = std::min(m_firstVisible, n - 1); b >= 0; --b)
        if (x >= m_x[size_t(b)] - h && x <= m_x[size_t(b)] + h)
            return b - m_firstVisible;
    return 0;
}

// Negative mode finds the first bar on or after the date, positive the last on or before it, and 0
// the exact day. The bars must be in ascending date order for the first two. A date without a
// match yields m_lastVisible, so the result alone doesn't tell whether the date was found.
int CChartPane::FindDate(int32_t date, int mode)
{
    const uint32_t d = uint32_t(date);
    if (mode < 0) {
        for (int i = 0; i < RefCount(); ++i)
            if (uint32_t(m_ref[i].date) >= d)
                return i;
    } else if (mode > 0) {
        for (int i = RefCount() - 1; i >= 0; --i)
            if (uint32_t(m_ref[i].date) <= d)
                return i;
    } else {
        for (int i = 0; i < RefCount(); ++i)
            if (uint32_t(m_ref[i].date) == d)
                return i;
    }
    return m_lastVisible;
}

// Linear by default: with plot bottom 200, mapBottom 10 and mapScale 4, the value 20 lies 40
// pixels above the bottom. Modes 1 and 2 apply to area 0 alone, the other areas stay linear.
int CChartPane::ValueToY(int area, double value, int flag)
{
    if (area < 0 || area >= kChartAreaCount)
        return 0;
    const ChartArea& a = m_areas[area];
    if (area == 0) {
        if (m_scaleMode == 2)
            return PercentToY(0, value, flag);
        if (m_scaleMode == 1) {
            // The logarithm keeps the sign, and 0 maps to 0, so no value reaches log outside its
            // domain. mapBottom and mapScale must be in logarithms as well in this mode.
            const double t = value > 0 ? std::log(value) : value < 0 ? -std::log(-value) : 0.0;
            return ChartPixel(a.plot.bottom - (t - a.mapBottom) * a.mapScale + 0.5);
        }
    }
    return ChartPixel(a.plot.bottom - (value - a.mapBottom) * a.mapScale + 0.5);
}

// The change is a fraction of the first visible reference bar's open, not a percentage: 11 against
// an open of 10 is 0.1. m_percentMin and m_percentScale must be in the same unit.
int CChartPane::PercentToY(int area, double value, int flag)
{
    if (area != 0 || !flag)
        return 0;
    const int first = std::clamp(m_firstVisible, 0, std::max(RefCount() - 1, 0));
    const double o = RefCount() > 0 ? m_ref[first].open : 0.0;
    // Without a first open there is no percentage: everything lies on the
    // bottom line.
    if (std::fabs(o) < 1e-9)
        return m_areas[0].plot.bottom;
    return ChartPixel(m_areas[0].plot.bottom - ((value - o) / o - m_percentMin) * m_percentScale + 0.5);
}

// Inverts the linear mapping through inverseScale and dataMin: bottom 200, y 160, inverseScale 4
// and dataMin 10 give 20. The comparison is negated so that an inverseScale that is no number also
// ends in 0.
double CChartPane::YToValue(int area, int y)
{
    if (area < 0 || area >= kChartAreaCount)
        return 0;
    const ChartArea& a = m_areas[area];
    if (!(a.inverseScale > 0.000001))
        return 0;
    return (a.plot.bottom - y) / a.inverseScale + a.dataMin;
}

// In percent, relative to the first visible reference bar's close. NAN stands for a missing base,
// so callers have to test the result before they print it.
double CChartPane::PercentOf(double value)
{
    const int first = std::clamp(m_firstVisible, 0, std::max(RefCount() - 1, 0));
    const double c = RefCount() > 0 ? m_ref[first].close : 0.0;
    if (std::fabs(c) < 1e-9)
        return NAN;
    return (value - c) * 100 / c;
}

// Chooses the first tick, the tick distance and the label divisor from the area's data range and
// pixel height. It reads the mapping through YToValue, so dataMin, dataMax and inverseScale must
// be set before. Each early return leaves the default scale in place.
void CChartPane::ComputeScale(int area)
{
    if (area < 0 || area >= kChartAreaCount)
        return;
    ChartArea& a = m_areas[area];
    ++m_stripGeneration;
    // Zero makes DrawScaleColumn measure the label height again.
    m_halfText = 0;
    a.scale = ChartScale{};
    if (std::fabs(a.dataMax - kNoDataMax) <= 1 || std::fabs(a.dataMin - kNoDataMin) <= 1)
        return;
    const double hiData = a.dataMax, loData = a.dataMin;
    if (!std::isfinite(hiData) || !std::isfinite(loData))
        return;
    // Large values are labelled in units. A maximum of 250000 over a minimum of 0 gives m = 250
    // and divisor 100, so 200000 is printed as 2000; with m below 10 the divisor is 0 and the
    // labels show two decimals.
    const double m = std::trunc(std::max(hiData * 0.001, std::fabs(loData) * 0.01));
    const int16_t divisor = m < 10 ? 0 : m >= 10000 ? 10000 : m >= 1000 ? 1000 : m >= 100 ? 100 : 10;
    // The range is widened to what the plot's top and bottom edges stand for, so ticks also cover
    // the margins beyond the data.
    const double hi = std::max(hiData, YToValue(area, a.plot.top));
    const double lo = std::min(loData, YToValue(area, a.plot.bottom));
    const double range = hi - lo;
    const int height = a.rect.bottom - a.rect.top;
    // No scale for an empty range, one that is no number, or an area
    // without height (the step search would never end).
    if (!(range >= 0.0001) || !std::isfinite(range) || height < 1 || a.plot.bottom - a.plot.top < 1)
        return;
    double A = 1, d = 0.5;
    // A becomes a power of ten that suits the range: 2500 gives 100, a range from 10 to 100 keeps
    // 1, and 0.5 gives 0.01.
    if (range > 100) {
        A = 10;
        while (range / (10 * A) > 10)
            A *= 10;
    } else if (range < 10) {
        A = 0.1;
        while (range / A < 10)
            A /= 10;
        d = A / 2;
    }
    double B = 2 * A;
    // The range in steps of A lies between 1 and 100: the pixel sums below
    // are made of it, so that a range near the largest double (30 times it
    // is no number) cannot turn k into infinity and the search into a loop
    // without end.
    const double steps = range / A;
    // Two steps of A are the default distance. For range 2500, A 100 and height 300 there are 25
    // steps and two of them take 24 pixels, too few; k = 1 gives 60 pixels for five steps, so B is
    // 500.
    if (height * 2 / steps < 30) {
        // The first multiple of 5A that leaves 30 pixels between ticks.
        double k = std::max(1.0, std::ceil(30 * steps / (height * 5.0)));
        // These two loops correct a k that rounding has left one too high or too low.
        while (k > 1 && height * (k - 1) * 5 / steps >= 30)
            k -= 1;
        while (height * k * 5 / steps < 30)
            k += 1;
        B = k * 5 * A;
    }
    if (!std::isfinite(B))
        return;
    a.scale.valid = 1;
    a.scale.divisor = divisor;
    // A multiple of A near the lower end: 12.34 with A 0.1 and d 0.05 gives 12.3. A tick that
    // falls outside the plot is skipped when drawn.
    a.scale.firstTick = std::trunc((lo + d) / A) * A;
    a.scale.step = B;
    a.scale.range = range;
}

// Paints one area's part of the scale column into mem, whose y is the pane's. Labels go to the
// tick values, with a further label halfway if there is room, and small marks divide the distance.
// With record set, the tick heights are kept relative to the plot's top.
int CChartPane::DrawAreaScale(CDC&, CDC& mem, int area, int x, int y, int record)
{
    ChartArea& a = m_areas[area];
    const ChartScale& s = a.scale;
    CPaneGdiSet& set = PaneGdi();
    (void)MeasurePaneText(mem, "Test");
    const COLORREF c2 = ModuleColour(2);
    if (s.divisor) {
        SIZE ext{};
        if (s.divisor == 10000)
            CPaneGdiSet::TextOutRightF(&ext, mem, 4, a.rect.bottom - 15, c2, 0, "X1万");
        else
            CPaneGdiSet::TextOutRightF(&ext, mem, 4, a.rect.bottom - 15, c2, 0, "X%d", int(s.divisor));
        CPaneGdiSet::DrawFrame(mem, 2, a.rect.bottom - 15, ext.cx + 4, a.rect.bottom - 2);
    }
    const bool percent = area == 0 && m_scaleMode == 2;
    // Three forms: percent of the first close, the value divided by the divisor and rounded, or
    // two decimals. A percentage without a base prints nothing.
    auto label = [&](double v, int top) {
        if (percent) {
            const double p = PercentOf(v);
            if (!std::isfinite(p))
                return;
            if (m_percentDecimals)
                CPaneGdiSet::TextOutRightF(nullptr, mem, 0, top, c2, kChartScaleWidth, "%4.1f%%", p);
            else
                CPaneGdiSet::TextOutRightF(nullptr, mem, 0, top, c2, kChartScaleWidth, "%5d%%",
                                           ChartPixel(std::floor(p + 0.5)));
        } else if (s.divisor) {
            CPaneGdiSet::TextOutRightF(nullptr, mem, 0, top, c2, kChartScaleWidth, "%5d",
                                       ChartPixel(std::floor(v / s.divisor + 0.5)));
        } else {
            CPaneGdiSet::TextOutRightF(nullptr, mem, 0, top, c2, kChartScaleWidth, "%5.2f", v);
        }
    };
    if (s.range >= 0 && s.step > 0) {
        int previous = 0;
        int spacing = -1;
        // The bound of 1000 ends the loop even if the step is tiny against the range.
        for (int n = 0; n * s.step <= s.range && n < 1000; ++n) {
            const double v = s.firstTick + n * s.step;
            const int yy = ValueToY(area, v, 0);
            // Ticks too near the area's edges are left out, and previous stays unchanged for them,
            // so marks are placed between printed ticks only.
            if (!(yy + 15 < a.plot.bottom && a.rect.top < yy - 7))
                continue;
            label(v, yy - m_halfText);
            if (previous > 0) {
                const int diff = yy - previous;
                // Upwards y falls, so these distances are negative. From 200 to 140 diff is -60,
                // half -29 and quarter -14: the marks come at 171, 186 and 154, and the extra
                // label, allowed above 45 pixels, is centred at 171.
                const int quarter = int(diff * 0.25 + 0.5);
                const int half = int((diff + 1) * 0.5);
                if (spacing < 0)
                    spacing = std::abs(diff);
                if (spacing > 45) {
                    const int at = previous + half - m_halfText;
                    if (!percent || at < a.plot.bottom - 15)
                        label((n - 0.5) * s.step + s.firstTick, at);
                }
                CPaneGdiSet::DrawLine(mem, 1, previous + half, 4, previous + half);
                CPaneGdiSet::DrawLine(mem, 1, previous + quarter, 3, previous + quarter);
                CPaneGdiSet::DrawLine(mem, 1, yy - quarter, 3, yy - quarter);
                CPaneGdiSet::DrawLine(mem, 1, yy, 6, yy);
            }
            if (record && a.tickCount < 255)
                a.ticks[a.tickCount++] = int16_t(yy - a.plot.top);
            previous = yy;
        }
    }
    (void)set;
    DrawScaleCursorLabel(mem, area, x, y);
    return 0;
}

// x and y are host coordinates. A box is drawn only for the area that contains the point and has a
// valid scale, and it ends at the cursor's height, 16 pixels tall.
void CChartPane::DrawScaleCursorLabel(CDC& mem, int area, int x, int y)
{
    const ChartArea& a = m_areas[area];
    // The value under the cursor, in a label box at its height.
    const int cx = x - m_rect.left, cy = y - m_rect.top;
    if (a.scale.valid && cx >= a.rect.left && cx < a.rect.right && cy >= a.rect.top && cy < a.rect.bottom) {
        const double v = YToValue(area, cy);
        char text[kPaneFormatLimit];
        if (a.scale.divisor)
            std::snprintf(text, sizeof text, "%d", ChartPixel(v / a.scale.divisor));
        else
            std::snprintf(text, sizeof text, "%6.2f", v);
        DrawLabelBox(mem, RECT{0, cy - 16, kChartScaleWidth, cy}, text);
    }
}

// Works in two layers: the scales come from a cached strip, repainted when its key changes, and
// the cursor's value box is drawn on a fresh copy for each call. Moving the mouse therefore costs
// a copy and one label, not a new scale.
void CChartPane::DrawScaleColumn(CDC& dc, int x, int y, int record)
{
    if (RefCount() <= 0)
        return;
    const int height = m_rect.bottom;
    ChartStrip mem(dc, kChartScaleWidth, height, false);
    if (!mem.ok)
        return;
    // Whatever alters the painted scale must be in this key or raise m_stripGeneration; otherwise
    // the old strip stays on the screen.
    const uint64_t key = (uint64_t(m_stripGeneration) << 32) ^ (uint64_t(uint32_t(height)) << 16) ^
                         (uint64_t(m_scaleMode & 0xFF) << 8) ^ uint64_t(m_percentDecimals & 1) ^
                         (uint64_t(uint32_t(m_firstVisible)) << 40);
    CDC cache;
    cache.CreateCompatibleDC(&dc);
    if (key == m_scaleKey && m_scaleStrip.GetSafeHandle()) {
        cache.SelectObject(&m_scaleStrip);
        mem.dc.BitBlt(0, 0, kChartScaleWidth, height, &cache, 0, 0, SRCCOPY);
    } else {
        mem.dc.FillSolidRect(0, 0, kChartScaleWidth, height, ModuleColour(0));
        if (m_halfText == 0)
            m_halfText = MeasurePaneText(mem.dc, "Test").cy / 2;
        for (int i = 0; i < m_areaCount; ++i) {
            ChartArea& a = m_areas[i];
            // The ticks are recorded anew with the strip. When the cached strip is used, those of
            // its last painting remain.
            a.tickCount = 0;
            std::fill(a.ticks, a.ticks + 50, int16_t(0));
            // The far negative point given as the cursor lies in no area, so the cached strip gets
            // no value box. Half of INT_MIN leaves room to subtract the pane's corner without
            // overflow.
            if (a.scale.valid) {
                // The scale alone: the value boxes follow below.
                DrawAreaScale(dc, mem.dc, i, INT_MIN / 2, INT_MIN / 2, record);
                CPaneGdiSet::DrawLine(mem.dc, 0, a.rect.bottom, kChartScaleWidth, a.rect.bottom);
            }
        }
        CPaneGdiSet::DrawLine(mem.dc, 0, 0, 0, height);
        CPaneGdiSet::DrawLine(mem.dc, kChartScaleWidth - 1, 0, kChartScaleWidth - 1, height);
        CPaneGdiSet::DrawLine(mem.dc, 0, height - 1, kChartScaleWidth, height - 1);
        if (m_scaleStrip.GetSafeHandle() || m_scaleStrip.CreateBitmap(kChartScaleWidth, std::max(height, 1))) {
            // A strip of another height is replaced, since the bitmap can't be resized.
            if (m_scaleStrip.GetBitmapDimension().cy != height) {
                m_scaleStrip.DeleteObject();
                m_scaleStrip.CreateBitmap(kChartScaleWidth, std::max(height, 1));
            }
            cache.SelectObject(&m_scaleStrip);
            cache.BitBlt(0, 0, kChartScaleWidth, height, &mem.dc, 0, 0, SRCCOPY);
            m_scaleKey = key;
        }
    }
    // Drawn after the strip has been stored, so the cache stays free of cursor labels.
    for (int i = 0; i < m_areaCount; ++i)
        DrawScaleCursorLabel(mem.dc, i, x, y);
    int copied = height;
    if (m_kind == 16 || m_kind == 32) {
        if (m_currencyButton && !m_currencyButton->tabs.empty()) {
            static const char* const names[3] = {"人民币", "港  币", "美  元"};
            m_currencyButton->tabs[0].text = names[std::clamp(m_currency, 0, 2)];
        }
        // These two kinds have the currency button in the corner below the column; the copy stops
        // above it and doesn't paint over it.
        copied -= kChartDateHeight;
    }
    dc.BitBlt(m_rect.left + m_chartRect.right - kChartScaleWidth, m_rect.top + m_chartRect.top, kChartScaleWidth,
              copied, &mem.dc, 0, 0, SRCCOPY);
}

// Built like the scale column: months and marks come from a cached strip, and the date box of the
// cursor is added to the copy.
void CChartPane::DrawDateAxis(CDC& dc, int x, int y)
{
    if (RefCount() <= 0 || !HasXPositions())
        return;
    const int W = m_chartRect.right - kChartScaleWidth;
    ChartStrip mem(dc, W, kChartDateHeight, false);
    if (!mem.ok)
        return;
    const int n = std::min<int>(m_totalBars, int(m_x.size()));
    const int first = std::clamp(m_firstVisible, 0, std::max(n - 1, 0));
    const uint64_t key =
        (uint64_t(m_stripGeneration) << 32) ^ (uint64_t(uint32_t(W)) << 16) ^ uint64_t(uint32_t(first));
    CDC cache;
    cache.CreateCompatibleDC(&dc);
    if (key == m_dateKey && m_dateStrip.GetSafeHandle() && m_dateStrip.GetBitmapDimension().cx == W) {
        cache.SelectObject(&m_dateStrip);
        mem.dc.BitBlt(0, 0, W, kChartDateHeight, &cache, 0, 0, SRCCOPY);
    } else {
        mem.dc.FillSolidRect(0, 0, W, kChartDateHeight, ModuleColour(0));
        int previousMonth = 0, mark = 0;
        for (int b = first; b < first + m_visible && b < n; ++b) {
            // A date such as 20240315 gives 202403 and then 3. previousMonth starts at 0, so the
            // first visible bar counts as a new month.
            const int month = (m_ref[b].date / 100) % 100;
            if (month == previousMonth)
                continue;
            const int bx = m_x[size_t(b)];
            // The leftmost 40 pixels carry the year of the first visible bar instead of a month
            // number, which would overlap it.
            if (bx < 40)
                CPaneGdiSet::TextOutF(nullptr, mem.dc, m_x[size_t(first)] + 1, 2, ModuleColour(9), "%04d年",
                                      m_ref[first].date / 10000);
            // A month closer than 15 pixels to the last mark is passed over. previousMonth
            // advances all the same, so its later bars don't bring the label back.
            if (bx > mark + 15) {
                if (bx > 40)
                    CPaneGdiSet::TextOutF(nullptr, mem.dc, bx + 1, 2, ModuleColour(2), "%d", month);
                if (mark)
                    for (int j = 1; j <= 3; ++j) {
                        // Quarter marks between two months: for 100 and 160 they fall on 115, 130
                        // and 145.
                        const int at = mark + int((bx - mark) * j * 0.25 + 0.5);
                        CPaneGdiSet::DrawLine(mem.dc, at, 0, at, 4);
                    }
                if (bx > 40)
                    CPaneGdiSet::DrawLine(mem.dc, bx, 0, bx, 16);
                mark = bx;
            }
            previousMonth = month;
        }
        m_dateStrip.DeleteObject();
        if (m_dateStrip.CreateBitmap(W, kChartDateHeight)) {
            cache.SelectObject(&m_dateStrip);
            cache.BitBlt(0, 0, W, kChartDateHeight, &mem.dc, 0, 0, SRCCOPY);
            m_dateKey = key;
        }
    }
    const int cx = x - m_rect.left;
    if (HitTest(POINT{x, y}) && y < m_rect.bottom - kChartDateHeight) {
        char text[kPaneFormatLimit];
        if (m_visible <= 0) {
            std::snprintf(text, sizeof text, "N/A");
        } else {
            // A point at or left of the pane's edge is read as 1, so that XToIndex searches the
            // visible bars and not the hidden ones.
            const int bar = std::clamp(m_firstVisible + XToIndex(cx > 0 ? cx : 1), 0, RefCount() - 1);
            const uint32_t date = uint32_t(m_ref[bar].date);
            std::snprintf(text, sizeof text, "%4u/%02u/%02u/%s", date / 10000, date / 100 % 100, date % 100,
                          kChartWeekdays[WeekdayOfDate(int32_t(date))]);
        }
        const int tw = MeasurePaneText(mem.dc, text).cx;
        RECT box{cx, -1, cx + tw + 1, 16};
        // Without room on the right, the box goes to the left of the cursor.
        if (box.right > W)
            box = RECT{cx - tw - 1, -1, cx, 16};
        DrawLabelBox(mem.dc, box, text);
    }
    dc.BitBlt(m_rect.left + m_chartRect.left, m_rect.top + m_chartRect.bottom - 15, W, kChartDateHeight, &mem.dc, 0,
              0, SRCCOPY);
    CPen* old = PaneGdi().SelectPen(dc, 0);
    CPaneGdiSet::DrawLine(dc, m_rect.left, m_rect.bottom, m_rect.right, m_rect.bottom);
    CPaneGdiSet::DrawLine(dc, m_rect.left, m_rect.bottom - 1, m_rect.right, m_rect.bottom - 1);
    PaneGdi().RestorePen(dc, old);
}

// Uses pane-relative coordinates, so dc has to be the memory bitmap that OnPaint copies to the
// pane's corner. A null name prints as empty text, and 0x0000FF is red in a COLORREF.
void CChartPane::DrawFrame(CDC& dc, const char* name)
{
    for (int i = 0; i < m_areaCount; ++i)
        CPaneGdiSet::DrawLine(dc, m_areas[i].rect.left, m_areas[i].rect.bottom, m_chartRect.right,
                              m_areas[i].rect.bottom);
    CPaneGdiSet::TextOutF(nullptr, dc, 0, 0, 0x0000FF, "用户%3u的%s", unsigned(m_userId), name ? name : "");
    CPaneGdiSet::DrawLine(dc, m_chartRect.right - kChartScaleWidth, 0, m_chartRect.right - kChartScaleWidth,
                          m_chartRect.bottom);
    CPaneGdiSet::DrawLine(dc, m_chartRect.right - 1, 0, m_chartRect.right - 1, m_chartRect.bottom);
}

// A negative x stands for no cursor and shows the last visible bar. The captions go straight to dc
// in host coordinates, so a crosshair on the screen must be erased before and drawn again after.
void CChartPane::DrawCursorValues(CDC& dc, int x, int)
{
    if (RefCount() <= 0)
        return;
    const int b = x < 0 ? m_visible - 1 : XToIndex(x - m_rect.left);
    const int W = m_chartRect.right - kChartScaleWidth;
    ChartStrip mem(dc, W, 13, false);
    if (!mem.ok)
        return;
    for (int i = 0; i < m_areaCount; ++i) {
        // One strip serves all areas, and filling it each time removes the caption of the area
        // before.
        mem.dc.FillRect(CRect(0, 0, W, 13), PaneGdi().Brush(6));
        DrawAreaCaption(mem.dc, i, b);
        dc.BitBlt(m_rect.left + m_areas[i].rect.left, m_rect.top + m_areas[i].rect.top + 1, W, 13, &mem.dc, 0, 0,
                  SRCCOPY);
    }
}

// Plots m_capital over the visible bars, then a dotted line at zero. m_points is written without a
// bounds check and must hold at least as many points as there are visible bars.
void CChartPane::DrawCapitalLine(CDC& dc, int area, int penOffset)
{
    if (RefCount() <= 0 || !HasXPositions() || m_capital.empty())
        return;
    CPen* old = PaneGdi().SelectPen(dc, 12 + penOffset);
    int count = 0;
    for (int b = m_firstVisible; b < m_firstVisible + m_visible && b < int(m_capital.size()) && b < int(m_x.size());
         ++b)
        if (b >= 0)
            m_points[size_t(count++)] = POINT{m_x[size_t(b)], ValueToY(area, m_capital[size_t(b)], 0)};
    if (count > 0)
        dc.Polyline(m_points.data(), count);
    PaneGdi().RestorePen(dc, old);
    const int y0 = ValueToY(area, 0, 0);
    CPaneGdiSet::DrawLineWithPen(dc, m_chartRect.left, y0, m_chartRect.right - kChartScaleWidth, y0, ModuleColour(5),
                                 PS_DOT, 1);
}

// Bought volume rises from the zero line and sold volume hangs below it as a negative value.
// Negative entries count as 0. The loop limit comes from m_bought, so m_sold must be at least as
// long.
void CChartPane::DrawTradeVolumes(CDC& dc, int area)
{
    if (!HasXPositions() || m_bought.empty() || m_sold.empty())
        return;
    const int half = int((m_barWidth + 1) / 2);
    const int y0 = ValueToY(area, 0, 0);
    const int end = std::min({m_firstVisible + m_visible, int(m_x.size()), int(m_bought.size())});
    CPaneGdiSet& set = PaneGdi();
    for (int b = std::max(m_firstVisible, 0); b < end; ++b) {
        const int x = m_x[size_t(b)];
        const int yb = ValueToY(area, double(uint32_t(std::max(m_bought[size_t(b)], 0))), 0);
        // Taking the smaller y as the top keeps the rectangle upright whichever side of the zero
        // line the bar is on.
        set.FillBar(dc, x - half, std::min(y0, yb), x + half, std::max(y0, yb), 0);
    }
    for (int b = std::max(m_firstVisible, 0); b < end; ++b) {
        const int x = m_x[size_t(b)];
        const int ys = ValueToY(area, -double(uint32_t(std::max(m_sold[size_t(b)], 0))), 0);
        set.FillBar(dc, x - half, std::min(y0, ys), x + half, std::max(y0, ys), 1);
    }
    const ChartArea& a = m_areas[area];
    CPaneGdiSet::DrawLineWithPen(dc, a.plot.left, y0, a.plot.right, y0, ModuleColour(5), PS_DOT, 1);
}

// Brings layout and positions up to date, then paints the frame through a bitmap and the strips on
// top of it. The strips come after the frame's copy, which would otherwise cover them.
int CChartPane::OnPaint()
{
    CHostDC host(m_host);
    const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    if (m_relayout) {
        LayoutAreas();
        // New areas always need new x positions, so the relayout sets the flag that the next step
        // tests.
        m_recompute = 1;
        m_relayout = 0;
    }
    if (m_recompute) {
        ComputeXPositions();
        m_recompute = 0;
    }
    if (host.canDraw() && w > 0 && h > 0) {
        // One pixel more each way, so that lines drawn on the right and bottom edges are copied
        // too.
        ChartStrip mem(host, w + 1, h + 1, false);
        if (mem.ok) {
            mem.dc.FillRect(&m_chartRect, PaneGdi().Brush(6));
            DrawFrame(mem.dc, "未知图形");
            host.BitBlt(m_rect.left, m_rect.top, w + 1, h + 1, &mem.dc, 0, 0, SRCCOPY);
        }
        DrawCursorValues(host, m_lastMouse.x, m_lastMouse.y);
        DrawDateAxis(host, m_lastMouse.x, m_lastMouse.y);
        DrawScaleColumn(host, m_lastMouse.x, m_lastMouse.y, 1);
    }
    if (m_side)
        m_side->ProcessMsg(m_host, WM_PAINT, 0, 0);
    return 0;
}

} // namespace moxavel
