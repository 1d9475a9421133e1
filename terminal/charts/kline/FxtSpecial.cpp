// The special charts of the K-line unit: the unit's own bars redrawn as
// equal-volume boxes and candles, a compressed chart, two point-and-figure
// charts, the market-profile letters, three-line-break boxes and a tower.

#include "terminal/charts/kline/FxtPaintKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace fxtpaint;

namespace {

// 26 capitals, 26 small letters and 10 digits make 62 letters; the terminating NUL brings the
// array to the 63 bytes asserted below.
constexpr char kProfileLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
static_assert(sizeof kProfileLetters == 63);
// Size of the counter array in the profile chart. At 8 pixels a row, 120 rows reach 960 pixels
// down the plot; anything lower is not drawn.
constexpr int kProfileRows = 120;

// Takes the code BarColour gives a bar. Any value other than 0 or 1 falls through to the unchanged
// colour, so no kind is out of range here. The 1 and -1 of the point-and-figure code are a
// different numbering.
COLORREF ColourOfKind(int kind)
{
    return SchemeColour(kind == 0 ? kSlotRising : kind == 1 ? kSlotFalling : kSlotUnchanged);
}

// A row of an 8-pixel cell grid, clamped to [lo, hi] before it becomes an
// integer, so a price far outside gives no wrapped or endless count.
int CellRow(double value, int lo, int hi)
{
    // std::clamp would let a NaN through, and casting that to int is undefined, so it is caught
    // first. Infinities end at lo as well, whatever their sign.
    if (!std::isfinite(value))
        return lo;
    return static_cast<int>(std::clamp(std::trunc(value), static_cast<double>(lo), static_cast<double>(hi)));
}

} // namespace

// Total volume from the first visible bar on, over at most count bars. The end is cut to both the
// loaded bars and the capacity of the entry list, and empty bars add nothing. A result of 0 also
// stands for "no bars", so a caller must test it before dividing by it.
double CFxtUnit::SumVisibleVolume(int count) const
{
    const KLineBar* b = bars();
    if (!b || geo.firstVisible < 0)
        return 0;
    const int end =
        std::min({geo.firstVisible + std::max(count, 0), static_cast<int>(data.barCount), data.entryList->capacity});
    double sum = 0;
    for (int i = geo.firstVisible; i < end; ++i)
        if (!IsEmptyBar(b[i]))
            sum += b[i].volume;
    return sum;
}

// Draws one mark per 8-pixel cell between two prices, which may come in either order. cellScale is
// rows per price unit: at 16 pixels per unit it is 2, so with rawMax 10 a price of 9 lands in row
// 2, whose centre is 2 * 8 + 4 = 20 pixels below the pane top. markKind 1 gives crosses, any other
// value circles.
void CFxtUnit::PaintOXColumn(CDC* dc, int column, double price1, double price2, int markKind, double cellScale)
{
    if (!dc || geo.paneCount <= 0)
        return;
    const FxtPane& p0 = geo.panes[0];
    const int lastRow = std::max(0, (p0.paneRect.bottom - p0.paneRect.top) / 8);
    // The limits reach one row past the pane on both sides on purpose. A span wholly above gives
    // -1 for both ends and one wholly below gives lastRow + 1, and the cuts after the swap then
    // leave a > b, so the loop draws nothing instead of a false mark on the border row.
    int a = CellRow((p0.rawMax - price1) * cellScale, -1, lastRow + 1);
    int b = CellRow((p0.rawMax - price2) * cellScale, -1, lastRow + 1);
    if (a > b)
        std::swap(a, b);
    a = std::max(a, 0);
    b = std::min(b, lastRow);
    const int x = p0.paneRect.left + column * 8 + 4;
    CGdiResourceSet& gdi = GdiResources();
    CBrush hollow;
    hollow.CreateNullBrush();
    CBrush* oldBrush = dc->SelectObject(&hollow);
    PenScope pen(dc, markKind == 1 ? 6 : 5);
    for (int row = a; row <= b; ++row) {
        const int y = p0.paneRect.top + row * 8 + 4;
        if (markKind == 1)
            gdi.DrawCross(dc, x, y, 3);
        else
            gdi.DrawCircle(dc, x, y, CLR_INVALID, 3);
    }
    // The old brush must be back in the DC before hollow is destroyed, because a GDI object may
    // not be deleted while it is selected.
    if (oldBrush)
        dc->SelectObject(oldBrush);
}

// Draws the chart that the entry's formulaNo selects, straight from the unit's bars and not from
// computed lines. In the lambdas, l counts from the first visible bar, so bar(l) and vx[l] belong
// together, while b itself is indexed from the start of the data.
void CFxtUnit::PaintSpecialChart(CDC* dc, int pane, int slot)
{
    if (!dc || pane < 0 || pane >= geo.paneCount || slot < 0 || slot >= kFxtMaxSlots)
        return;
    const FxtEntry* e = geo.panes[pane].entries[slot];
    const KLineBar* b = bars();
    const int* vx = visibleX();
    if (!e || e->kind != FXK_SPECIAL || !b || !vx || geo.firstVisible < 0)
        return;
    const FxtPane& p = geo.panes[pane];
    const int W = p.paneRect.right - p.paneRect.left, H = p.paneRect.bottom - p.paneRect.top;
    const int count = VisibleBars(*this, data.entryList->capacity);
    if (count <= 0)
        return;
    const int h = static_cast<int>(geo.barWidth / 2);
    // Pixels per unit divided by 8: the number of cell rows one price unit covers, as
    // PaintOXColumn and the profile letters need it.
    const double J = p.rawPixelsPerUnit * 0.125;
    auto y = [&](double v) { return ValueToY(pane, v, 0); };
    auto bar = [&](int l) -> const KLineBar& { return b[geo.firstVisible + l]; };
    CGdiResourceSet& gdi = GdiResources();
    const COLORREF up = SchemeColour(kSlotRising), down = SchemeColour(kSlotFalling);

    switch (e->formulaNo) {
    case 0:
    case 1: {
        // The volume must be summed before the first box, since each width is a share of the
        // total. With W 800, 50 visible bars in 100 wanted slots and T 2000, s is 800 / 2000 * 50
        // / 100 = 0.2, so a volume of 300 becomes 60 pixels and all boxes together fill half the
        // pane.
        const double T = SumVisibleVolume(geo.visibleCount);
        // No volume at all: boxes of no width, not a division by zero.
        const double s = T > 0 && geo.wantedSlots > 0 ? W / T * geo.visibleCount / geo.wantedSlots : 0;
        double edge = p.paneRect.left;
        for (int l = 0; l < count; ++l) {
            const KLineBar& k = bar(l);
            if (IsEmptyBar(k))
                continue;
            const int x0 = static_cast<int>(edge);
            // Each box starts where the last one ended, so they touch without gaps. Truncating at
            // every step can only lose a fraction of a pixel, so the row never grows past its
            // share of the pane.
            edge = std::trunc(k.volume * s + edge);
            const int x1 = static_cast<int>(std::min(edge, 1e7));
            if (e->formulaNo == 0) {
                gdi.DrawFrameWithPen(dc, x0, y(k.high), x1, y(k.low), up, PS_SOLID, 1);
                continue;
            }
            const int xm = (x0 + x1) / 2, yc = y(k.close), yo = y(k.open);
            if (k.close < k.open) {
                // From 400 visible bars on, the filled body is left out and a falling bar is only
                // its vertical line.
                if (geo.visibleCount < 400)
                    gdi.FillBar(dc, x0, std::min(yc, yo), x1, std::max(yc, yo), 1);
                gdi.DrawLineWithPen(dc, xm, y(k.low), xm, y(k.high), down, PS_SOLID, 1);
            } else {
                const COLORREF c = ColourOfKind(BarColour(k));
                gdi.DrawFrameWithPen(dc, x0, yc, x1, yo, up, PS_SOLID, 1);
                // The body is an empty frame, so the wick is drawn in two pieces, close to high
                // and low to open; a single line would cross the inside.
                gdi.DrawLineWithPen(dc, xm, yc, xm, y(k.high), c, PS_SOLID, 1);
                gdi.DrawLineWithPen(dc, xm, y(k.low), xm, yo, c, PS_SOLID, 1);
            }
        }
        break;
    }
    case 2: {
        // A first pass finds the largest volume, because every width in the second pass is
        // relative to it.
        double V = 0;
        for (int l = 0; l < count; ++l)
            if (!IsEmptyBar(bar(l)) && bar(l).volume > V)
                V = bar(l).volume;
        // The busiest bar spans four slots: with a width of 6 and a gap of 2 that is 32 pixels,
        // and a bar of half that volume gets 16. Candles start at their normal left edge, so wide
        // ones overlap their right neighbours.
        const double widest = 4 * (geo.barWidth + geo.barGap);
        for (int l = 0; l < count; ++l) {
            const KLineBar& k = bar(l);
            if (IsEmptyBar(k))
                continue;
            const int left = vx[l] - h;
            double r = V > 0 ? k.volume / V : 0;
            // A bar without volume gets the full width rather than none; this also covers V being
            // 0, where no ratio exists.
            if (!(r > 0))
                r = 1;
            const int right = static_cast<int>(std::min<double>(p.paneRect.right, left + r * widest));
            const int xm = std::min<int>(p.paneRect.right, (left + right) / 2);
            const int yc = y(k.close), yo = y(k.open);
            if (k.close < k.open) {
                gdi.FillBar(dc, left, std::min(yc, yo), right, std::max(yc, yo), 1);
                gdi.DrawLineWithPen(dc, xm, y(k.low), xm, y(k.high), down, PS_SOLID, 1);
            } else {
                const COLORREF c = ColourOfKind(BarColour(k));
                gdi.DrawFrameWithPen(dc, left, yc, right, yo, c, PS_SOLID, 1);
                gdi.DrawLineWithPen(dc, xm, yc, xm, y(k.high), c, PS_SOLID, 1);
                gdi.DrawLineWithPen(dc, xm, y(k.low), xm, yo, c, PS_SOLID, 1);
            }
        }
        break;
    }
    case 3:
    case 4: {
        const bool hl = e->formulaNo == 4;
        // Every step compares a bar with the one before it, so at the very start of the data the
        // first bar serves only as a predecessor.
        const int start = geo.firstVisible == 0 ? 1 : 0;
        double R = 0;
        if (hl) {
            const int rows = (H + 5) / 8;
            if (rows < 1)
                break;
            // The reversal distance is the price of two cells: with H 395 there are 50 rows, and a
            // price range of 10 gives R = 10 * 2 / 50 = 0.4.
            R = (p.rawMax - p.rawMin) * 2 / rows;
        }
        // Formula 3 opens each column through newColumn, so it starts one step to the left and the
        // first call lands on column 0. Formula 4 draws its first bar straight into column 0 and
        // starts there. position is kept at column * 8.
        int direction = 0, column = hl ? 0 : -1, position = hl ? 0 : -8;
        for (int l = start; l < count && position < W - 8; ++l) {
            const KLineBar& k = bar(l);
            const KLineBar& prev = b[geo.firstVisible + l - 1];
            if (IsEmptyBar(k) || IsEmptyBar(prev))
                continue;
            // A new column only where it ends 8 pixels short of the edge.
            auto newColumn = [&](int kind) {
                if (position + 8 >= W - 8) {
                    // Setting position to W also ends the bar loop, so no later bar can be added
                    // to the last column.
                    position = W;
                    return;
                }
                position += 8;
                ++column;
                PaintOXColumn(dc, column, k.low, k.high, kind, J);
                direction = kind;
            };
            if (!hl) {
                // Only the closes choose the direction here, and an unchanged close counts as a
                // fall. While the direction holds, the column is extended at both ends; spans
                // already covered are simply drawn over again.
                if (k.close > prev.close) {
                    if (direction != 1) {
                        newColumn(1);
                    } else {
                        PaintOXColumn(dc, column, prev.high, k.high, 1, J);
                        PaintOXColumn(dc, column, k.low, prev.low, 1, J);
                    }
                } else if (direction == -1) {
                    PaintOXColumn(dc, column, prev.high, k.high, -1, J);
                    PaintOXColumn(dc, column, k.low, prev.low, -1, J);
                } else {
                    newColumn(-1);
                }
                continue;
            }
            if (direction == 0) {
                direction = k.close > prev.close ? 1 : -1;
                PaintOXColumn(dc, column, k.low, k.high, direction, J);
            } else if (direction == 1) {
                // A rising column grows with each higher high and turns only when the low drops
                // more than R below the previous low. Smaller moves draw nothing. The falling
                // branch mirrors this.
                if (k.high > prev.high)
                    PaintOXColumn(dc, column, prev.high, k.high, 1, J);
                else if (k.low < prev.low - R)
                    newColumn(-1);
            } else {
                if (k.low < prev.low)
                    PaintOXColumn(dc, column, prev.low, k.low, -1, J);
                else if (k.high > prev.high + R)
                    newColumn(1);
            }
        }
        break;
    }
    case 5: {
        CFont font;
        font.CreateFont(11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        CFont* oldFont = dc->SelectObject(&font);
        const int oldMode = dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(SchemeColour(kSlotChartText));
        // Letters already placed in each row, which makes the rows grow to the right: if bar 0
        // covers rows 3 to 5 and bar 1 only row 5, row 5 reads AB and rows 3 and 4 read A.
        int counters[kProfileRows] = {};
        for (int l = 0; l < count; ++l) {
            const KLineBar& k = bar(l);
            if (IsEmptyBar(k))
                continue;
            const int from = CellRow((p.rawMax - k.high) * J, -1, kProfileRows);
            const int to = CellRow((p.rawMax - k.low) * J, -1, kProfileRows);
            // The letter follows the bar's place in the view, so skipped empty bars still use one
            // up. From the 63rd bar on, all share '9'.
            const char letter[2] = {l < 62 ? kProfileLetters[l] : '9', 0};
            for (int row = std::max(from, 0); row <= std::min(to, kProfileRows - 1); ++row) {
                const int c = ++counters[row];
                // The counter runs on even when the letter no longer fits, so a full row stays
                // full.
                if (c * 8 < W - 8)
                    dc->TextOut(p.plotRect.left + c * 8, p.plotRect.top + row * 8 - 2, letter);
            }
        }
        dc->SetBkMode(oldMode);
        // Out of the DC before font is destroyed at the end of this block, for the same reason as
        // the brush in PaintOXColumn.
        if (oldFont)
            dc->SelectObject(oldFont);
        break;
    }
    case 6:
        // One filled box per bar from high to low, as wide as a normal candle; open and close
        // matter only through BarColour.
        for (int l = 0; l < count; ++l) {
            const KLineBar& k = bar(l);
            if (!IsEmptyBar(k))
                gdi.FillBar(dc, vx[l] - h, std::min(y(k.high), y(k.low)), vx[l] + h, std::max(y(k.high), y(k.low)),
                            BarColour(k));
        }
        break;
    case 7:
        FxtPaintTower(dc, *this, b, pane);
        break;
    default:
        break;
    }
}
