// The bar painter of the K-line unit: candles, US bars, close lines with or
// without dots, the tower line, point-and-figure columns, the colour-K
// repainting, the selection squares and the interval marks.

#include "terminal/charts/kline/FxtPaintKit.h"

#include "terminal/charts/views/ComBaseView.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"

#include "outside/qalcen/CalcInterface.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>
#include <vector>

using namespace fxtpaint;

namespace {

// The pens and brushes of one drawing of bars.
struct BarPens {
    int up = 5, down = 6, level = 9;
    int upBrush = 2, downBrush = 1;
};

COLORREF PaletteColourOfPen(int pen)
{
    const int i = pen - CGdiResourceSet::kFirstFixedPen;
    return i >= 0 && i < 17 ? CGdiResourceSet::kPalette[i] : SchemeColour(kSlotRising);
}

// What one drawing of bars reads.
struct BarScene {
    const CFxtUnit* unit;
    const KLineBar* bars;
    const int* x;
    int first, count, scalePane, slot, h;
    bool solid, overlay;
    // The rows of each visible bar's open, high, low and close, placed
    // beforehand where the placing is linear (else null).
    const int* rows = nullptr;
    int Y(double v) const { return unit->ValueToY(scalePane, v, slot); }
    const KLineBar& Bar(int l) const { return bars[first + l]; }
    int YOpen(int l) const { return rows ? rows[4 * l] : Y(Bar(l).open); }
    int YHigh(int l) const { return rows ? rows[4 * l + 1] : Y(Bar(l).high); }
    int YLow(int l) const { return rows ? rows[4 * l + 2] : Y(Bar(l).low); }
    int YClose(int l) const { return rows ? rows[4 * l + 3] : Y(Bar(l).close); }
};

// A body from y(close) to y(open), whichever is higher on screen on top. A
// body of no half width is a line that the bar's own high-low line or
// outline covers whole when the high and low enclose it: it is left out.
void Body(CDC* dc, int x, int h, int y1, int y2, int brush, int yh = 0, int yl = 0)
{
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (h == 0 && yh <= top && yl >= bottom)
        return;
    GdiResources().FillBar(dc, x - h, top, x + h, bottom, brush);
}

// The three passes (up, down, level) of candles (us false) or US bars over
// the visible bars that take() accepts.
// Whether Body leaves the body out.
bool NoBody(int h, int y1, int y2, int yh, int yl)
{
    return h == 0 && yh <= std::min(y1, y2) && yl >= std::max(y1, y2);
}

bool Short(int y1, int y2) { return std::abs(static_cast<long long>(y2) - y1) <= 16384; }

// The pixels a bar's segments in its column set together: a segment of
// some length sets its rows, both ends (one of no length sets none), and
// the segments of a bar meet at its close or open, so together they are one
// run from the least row to the greatest of those with a length (lo > hi:
// none has one).
struct SpanUnion {
    long long lo = LLONG_MAX, hi = LLONG_MIN;
    void Add(int y1, int y2)
    {
        const bool length = y1 != y2;
        lo = length ? std::min<long long>(lo, std::min(y1, y2)) : lo;
        hi = length ? std::max<long long>(hi, std::max(y1, y2)) : hi;
    }
};

// A rising bar drawn by its own lines and body in the selected pen.
void RisingAlone(CDC* dc, const BarScene& s, const BarPens& pens, bool us, int l, PenRun& lines)
{
    const int x = s.x[l], yc = s.YClose(l), yo = s.YOpen(l);
    if (us) {
        lines.Segment(x - s.h, s.YHigh(l), x - s.h, s.YLow(l));
        lines.Segment(x - s.h, yc, x + s.h, yc);
    } else if (s.solid) {
        const int yh = s.YHigh(l), yl = s.YLow(l);
        Body(dc, x, s.h, yc, yo, pens.upBrush, yh, yl);
        lines.Segment(x - s.h, yc, x + s.h, yc);
        lines.Segment(x, yh, x, yl);
    } else {
        Body(dc, x, s.h, yc, yo, 6, yc, yo);
        lines.Frame(x - s.h, yc, x + s.h, yo);
        lines.Segment(x - s.h, yc, x + s.h, yc);
        lines.Segment(x, yc, x, s.YHigh(l));
        lines.Segment(x, yo, x, s.YLow(l));
    }
}

// A falling bar drawn by its own lines and body in the selected pen.
void FallingAlone(CDC* dc, const BarScene& s, const BarPens& pens, bool us, int l, PenRun& lines)
{
    const int x = s.x[l], yc = s.YClose(l);
    if (us) {
        lines.Segment(x - s.h, s.YHigh(l), x - s.h, s.YLow(l));
        lines.Segment(x - s.h, yc, x + s.h, yc);
    } else {
        const int yh = s.YHigh(l), yl = s.YLow(l);
        Body(dc, x, s.h, yc, s.YOpen(l), pens.downBrush, yh, yl);
        lines.Segment(x - s.h, yc, x + s.h, yc);
        lines.Segment(x, yh, x, yl);
    }
}

// The level bars, last, over the rising and falling ones.
void LevelPass(CDC* dc, const BarScene& s, const BarPens& pens, bool us, const int* flat, int levelCount)
{
    PenScope pen(dc, pens.level);
    PenRun lines(dc);
    const COLORREF level = SchemeColour(kSlotUnchanged);
    for (int v = 0; v < levelCount; ++v) {
        const int l = flat[v];
        const int x = s.x[l], yc = s.YClose(l);
        if (s.h > 0)
            lines.Segment(x - s.h, yc, x + s.h, yc);
        else
            dc->SetPixel(x, yc, level);
        if (us)
            lines.Segment(x - s.h, s.YHigh(l), x - s.h, s.YLow(l));
        else
            lines.Segment(x, s.YHigh(l), x, s.YLow(l));
    }
}

// Bars of no half width with their rows placed, where both pens are set in
// the pixels: the bars are walked once, in order, and each one's pixels
// (the spans SpanUnion joins) are joined with those before it of its
// direction in the same column, as the passes below join them; then the
// rising runs are set, the falling ones over them, and the level bars last,
// as the passes would. A bar whose lines are too long for the pixels keeps
// its place among those of its direction and is drawn by itself. False
// (nothing drawn) where this does not apply.
template <typename Take> bool ThinBarPasses(CDC* dc, const BarScene& s, const BarPens& pens, bool us, Take take)
{
    if (s.h != 0 || !s.rows)
        return false;
    for (const int p : {pens.up, pens.down}) {
        PenScope pen(dc, p);
        PenRun probe(dc);
        if (!probe.straight())
            return false;
    }
    // A run of a column, or (bar >= 0) a bar drawn by itself.
    struct Piece {
        int x, lo, hi, bar;
    };
    static thread_local std::vector<Piece> pieces[2];
    static thread_local std::vector<int> levelled;
    pieces[0].clear();
    pieces[1].clear();
    levelled.clear();
    Piece open[2] = {{0, 0, -1, -1}, {0, 0, -1, -1}};
    int lastBar[2] = {-1, -1};
    const bool hollow = !us && !s.solid;
    // near: every row of the bars within 16,384 of every other (the plot
    // alone holds them, as a rule), so that no line is too long.
    auto walk = [&](auto near) {
        for (int l = 0; l < s.count; ++l) {
            const KLineBar& b = s.Bar(l);
            if (IsEmptyBar(b) || !take(l))
                continue;
            const bool higher = b.close > b.open, lower = b.close < b.open;
            if (!higher && !lower) {
                levelled.push_back(l);
                continue;
            }
            const int d = lower ? 1 : 0;
            lastBar[d] = l;
            const int* r = s.rows + 4 * l;
            const int yo = r[0], yh = r[1], yl = r[2], yc = r[3];
            const int x = s.x[l];
            // A hollow rising candle: the body, the close and the wicks
            // above and below; any other: the line from the high to the low
            // (the close's segment, where drawn, has no length).
            const bool frame = hollow && higher;
            const bool ok = frame ? yc <= yo && (near || (Short(yc, yo) && Short(yc, yh) && Short(yo, yl)))
                                  : (near || Short(yh, yl)) && (us || NoBody(0, yc, yo, yh, yl));
            Piece& o = open[d];
            if (!ok) {
                if (o.hi >= o.lo)
                    pieces[d].push_back(o);
                o.hi = o.lo - 1;
                pieces[d].push_back(Piece{x, 0, 0, l});
                continue;
            }
            // The segments' rows as SpanUnion joins them (none of these
            // lengths is beyond a word).
            int lo = std::min(yh, yl), hi = std::max(yh, yl);
            if (frame) {
                // yc <= yo: the body, the wick above the close, the one
                // below the open.
                lo = yc != yo ? yc : INT_MAX;
                hi = yc != yo ? yo : INT_MIN;
                if (yc != yh) {
                    lo = std::min({lo, yc, yh});
                    hi = std::max({hi, yc, yh});
                }
                if (yo != yl) {
                    lo = std::min({lo, yo, yl});
                    hi = std::max({hi, yo, yl});
                }
            } else if (yh == yl) {
                lo = 1;
                hi = 0;
            }
            if (lo > hi)
                continue;
            if (o.hi >= o.lo && o.x == x && lo <= o.hi + 1 && hi >= o.lo - 1) {
                o.lo = std::min(o.lo, lo);
                o.hi = std::max(o.hi, hi);
                continue;
            }
            if (o.hi >= o.lo)
                pieces[d].push_back(o);
            o = Piece{x, lo, hi, -1};
        }
    };
    if (RowSpread(s.rows, 4 * s.count) <= 16384)
        walk(std::true_type{});
    else
        walk(std::false_type{});
    // Where the last bar of each direction leaves the current position: a
    // bar drawn by itself leaves it as its lines do.
    bool lastSpan[2];
    for (int d = 0; d < 2; ++d)
        lastSpan[d] = lastBar[d] >= 0 &&
                      !(open[d].hi < open[d].lo && !pieces[d].empty() && pieces[d].back().bar == lastBar[d]);
    for (int d = 0; d < 2; ++d) {
        if (open[d].hi >= open[d].lo)
            pieces[d].push_back(open[d]);
        PenScope pen(dc, d ? pens.down : pens.up);
        PenRun lines(dc);
        for (const Piece& p : pieces[d]) {
            if (p.bar < 0) {
                lines.Joined(p.x, p.lo, p.hi, 0);
                continue;
            }
            lines.Flush();
            if (d == 0)
                RisingAlone(dc, s, pens, us, p.bar, lines);
            else
                FallingAlone(dc, s, pens, us, p.bar, lines);
        }
        if (lastSpan[d]) {
            const int l = lastBar[d];
            lines.Joined(s.x[l], 1, 0, hollow && d == 0 ? s.YOpen(l) : us ? s.YClose(l) : s.YHigh(l));
        }
    }
    LevelPass(dc, s, pens, us, levelled.data(), static_cast<int>(levelled.size()));
    return true;
}

// A bar of no half width whose pixels are its pen's lines alone is a few
// spans of its column: those of the bars that share a column (a long
// series) are set once (the same pixels as the bars' own lines). A bar with
// a body, or lines too long for the pixels, is drawn as it is, after the
// spans before it.
template <typename Take> void BarPasses(CDC* dc, const BarScene& s, const BarPens& pens, bool us, Take take)
{
    if (ThinBarPasses(dc, s, pens, us, take))
        return;
    const bool thin = s.h == 0;
    // The rising, falling and level bars in order, sorted out in one pass
    // without a branch on the direction (thousands go up and down at random):
    // the bars are read once for all three passes.
    static thread_local std::vector<int> rising, falling, levelled;
    rising.resize(static_cast<size_t>(std::max(s.count, 0)));
    falling.resize(static_cast<size_t>(std::max(s.count, 0)));
    levelled.resize(static_cast<size_t>(std::max(s.count, 0)));
    int risingCount = 0, fallingCount = 0, levelCount = 0;
    int* const up = rising.data();
    int* const down = falling.data();
    int* const flat = levelled.data();
    for (int l = 0; l < s.count; ++l) {
        const KLineBar& b = s.Bar(l);
        const bool use = !IsEmptyBar(b) && take(l);
        const bool higher = b.close > b.open, lower = b.close < b.open;
        up[risingCount] = l;
        risingCount += use & higher;
        down[fallingCount] = l;
        fallingCount += use & lower;
        flat[levelCount] = l;
        levelCount += use & !higher & !lower;
    }
    {
        PenScope pen(dc, pens.up);
        PenRun lines(dc);
        const bool spans = thin && lines.straight();
        for (int r = 0; r < risingCount; ++r) {
            const int l = up[r];
            const int x = s.x[l], yc = s.YClose(l), yo = s.YOpen(l);
            if (spans) {
                const int yh = s.YHigh(l), yl = s.YLow(l);
                // The bar's segments as one run: the line from the high to
                // the low and the close's of no length (US bars), those the
                // other way round (solid candles), the body, the close and
                // the wicks above and below (hollow).
                SpanUnion u;
                if (us && Short(yh, yl)) {
                    u.Add(yh, yl);
                    lines.Joined(x, u.lo, u.hi, yc);
                    continue;
                }
                if (!us && s.solid && NoBody(0, yc, yo, yh, yl) && Short(yh, yl)) {
                    u.Add(yh, yl);
                    lines.Joined(x, u.lo, u.hi, yh);
                    continue;
                }
                if (!us && !s.solid && yc <= yo && Short(yc, yo) && Short(yc, yh) && Short(yo, yl)) {
                    u.Add(yc, yo);
                    u.Add(yc, yh);
                    u.Add(yo, yl);
                    lines.Joined(x, u.lo, u.hi, yo);
                    continue;
                }
                lines.Flush();
            }
            RisingAlone(dc, s, pens, us, l, lines);
        }
    }
    {
        PenScope pen(dc, pens.down);
        PenRun lines(dc);
        const bool spans = thin && lines.straight();
        for (int f = 0; f < fallingCount; ++f) {
            const int l = down[f];
            const int x = s.x[l], yc = s.YClose(l);
            if (spans) {
                const int yh = s.YHigh(l), yl = s.YLow(l);
                if (Short(yh, yl) && (us || NoBody(0, yc, s.YOpen(l), yh, yl))) {
                    // The high-low line; the close's segment has no length.
                    SpanUnion u;
                    u.Add(yh, yl);
                    lines.Joined(x, u.lo, u.hi, us ? yc : yh);
                    continue;
                }
                lines.Flush();
            }
            FallingAlone(dc, s, pens, us, l, lines);
        }
    }
    LevelPass(dc, s, pens, us, flat, levelCount);
}

void CloseLine(CDC* dc, const BarScene& s, int barCount, COLORREF colour, bool dots, bool small, bool colourK)
{
    if (s.count <= 0)
        return;
    const int bound = barCount - std::max(FxtShared().trailingBars, 0);
    {
        ColourPen pen(dc, colour);
        dc->MoveTo(s.x[0] - 1, s.Y(s.Bar(0).close));
        for (int k = 0; k < s.count - 1 && s.first + k + 1 < bound; ++k) {
            // Neither end may be a placeholder: its close is no price.
            if (IsEmptyBar(s.Bar(k)) || IsEmptyBar(s.Bar(k + 1)))
                continue;
            dc->LineTo(s.x[k + 1] - 1, s.Y(s.Bar(k + 1).close));
        }
    }
    if (!dots)
        return;
    for (int l = 0; l < s.count && s.first + l < bound; ++l) {
        const KLineBar& b = s.Bar(l);
        if (IsEmptyBar(b) || IsInvalidValue(b.close) || (colourK && std::fabs(b.close) < 0.0001))
            continue;
        const int x = s.x[l], y = s.Y(b.close);
        if (small)
            FourPixels(dc, x, y, colour);
        else
            Dot(dc, x, y, colour);
    }
}

void TowerBox(CDC* dc, int x, int h, int y1, int y2, int brush)
{
    GdiResources().FillBar(dc, x - h, std::min(y1, y2), x + h, std::max(y1, y2), brush);
}

} // namespace

// Shared with the special charts' "TOW": the tower of the visible bars of
// the bar array in pane (scale slot 0).
void FxtPaintTower(CDC* dc, const CFxtUnit& u, const KLineBar* bars, int pane)
{
    const int* vx = u.visibleX();
    if (!dc || !bars || !vx)
        return;
    const int h = static_cast<int>(u.geo.barWidth / 2);
    auto y = [&](double v) { return u.ValueToY(pane, v, 0); };
    const int avail = std::min<int>(u.geo.visibleCount, static_cast<int>(u.geo.barX.size()) - u.geo.firstVisible);
    for (int l = 2; l < avail && u.geo.firstVisible + l < u.data.barCount; ++l) {
        const KLineBar* b = bars + u.geo.firstVisible + l;
        // A placeholder's close is no price: no box reaches for it.
        if (IsEmptyBar(b[0]) || IsEmptyBar(b[-1]) || IsEmptyBar(b[-2]))
            continue;
        const double c0 = b[0].close, c1 = b[-1].close, c2 = b[-2].close;
        const int x = vx[l];
        const int green = 9, red = 8;
        if (c0 < c1 && c1 < c2) {
            TowerBox(dc, x, h, y(std::min(c1, c2)), y(std::min(c1, c0)), green);
        } else if (c0 >= c1 && c1 < c2) {
            if (y(std::max(c0, c1)) >= y(std::max(c1, c2))) {
                TowerBox(dc, x, h, y(std::min(c1, c2)), y(std::max(c0, c1)), green);
            } else {
                TowerBox(dc, x, h, y(std::min(c1, c2)), y(std::max(c1, c2)), green);
                TowerBox(dc, x, h, y(std::max(c1, c2)), y(std::max(c0, c1)), red);
            }
        } else if (c0 >= c1 && c1 >= c2) {
            TowerBox(dc, x, h, y(std::max(c1, c2)), y(std::max(c0, c1)), red);
        } else {
            if (y(std::min(c1, c2)) < y(std::min(c1, c0))) {
                TowerBox(dc, x, h, y(std::min(c1, c2)), y(std::min(c1, c0)), green);
                TowerBox(dc, x, h, y(std::max(c1, c2)), y(std::min(c1, c2)), red);
            } else {
                TowerBox(dc, x, h, y(std::max(c1, c2)), y(std::min(c1, c0)), red);
            }
        }
    }
}

int CFxtUnit::BarColour(const KLineBar& bar)
{
    if (std::fabs(bar.close - bar.open) < 0.0001)
        return 3;
    return bar.close > bar.open ? 0 : 1;
}

void CFxtUnit::PaintBars(CDC* dc, int pane, int entrySlot, int chartKind, int scalePane, uint8_t overlayPenLimit,
                         uint8_t overlayBrushLimit)
{
    if (!dc || pane < 0 || pane >= geo.paneCount || entrySlot < 0 || entrySlot >= kFxtMaxSlots)
        return;
    FxtEntry* e = geo.panes[pane].entries[entrySlot];
    const int* vx = visibleX();
    if (!e || !e->bars)
        return;
    const bool overlay = std::strcmp(e->name, "OVERLAPK") == 0;
    if (overlay && periodChartKind > 0)
        return;
    const int scale = scalePane < 0 ? pane : scalePane;
    BarScene s{this, e->bars, vx, geo.firstVisible, 0, scale, entrySlot, static_cast<int>(geo.barWidth / 2),
               ChartGlobals().solidUpCandles != 0, overlay};
    if (vx && geo.firstVisible >= 0) {
        const int avail =
            std::min<int>(static_cast<int>(geo.barX.size()) - geo.firstVisible, e->capacity - geo.firstVisible);
        s.count = std::max(0, std::min({geo.visibleCount, avail, data.barCount - geo.firstVisible}));
    }
    // Thousands of bars a paint: their rows are placed at once.
    static thread_local std::vector<int> rows;
    double offset = 0, factor = 0, bottom = 0;
    if (s.count > 0 && LinearPlacing(*this, scale, entrySlot, &offset, &factor, &bottom)) {
        rows.resize(static_cast<size_t>(s.count) * 4);
        PlaceBarRows(e->bars + s.first, s.count, offset, factor, bottom, rows.data());
        s.rows = rows.data();
    }
    const bool small = geo.barWidth + geo.barGap < 6;
    BarPens pens;
    if (overlay) {
        pens.up = pens.down = pens.level = overlayPenNo;
        pens.upBrush = pens.downBrush = overlayBrushNo;
    }
    auto all = [](int) { return true; };

    if (s.count > 0) {
        if (hasColorK && pane == 0) {
            FxtEntry* ck = nullptr;
            for (int k = 0; k < geo.panes[0].entryCount && !ck; ++k)
                if (geo.panes[0].entries[k] && geo.panes[0].entries[k]->kind == FXK_COLORK)
                    ck = geo.panes[0].entries[k];
            CalcInterface* engine = GetCalcEngine();
            const tag_INDEXINFO* info = ck && engine ? engine->GetIndexInfo(FXK_COLORK, ck->formulaNo) : nullptr;
            if (chartKind == 0 || chartKind == 1) {
                const bool us = chartKind == 1;
                BarPens base = pens;
                if (!overlay) {
                    base.up = base.down = base.level = 40;
                    base.upBrush = base.downBrush = 28;
                }
                BarPasses(dc, s, base, us, all);
                const int lines = info && ck ? std::min<int>({info->lineCount, kFxtLines, ck->lineCount}) : 0;
                for (int j = 0; j < lines; ++j) {
                    const int colour = info->lines[j].color;
                    // A colour number outside the palette paints nothing.
                    if (colour < 0 || colour > 16)
                        continue;
                    BarPens p = pens;
                    if (!overlay) {
                        p.up = p.down = p.level = CGdiResourceSet::kFirstFixedPen + colour;
                        p.upBrush = p.downBrush = CGdiResourceSet::kFirstFixedBrush + colour;
                    }
                    BarPasses(dc, s, p, us, [&](int l) {
                        const float v = ck->Value(j, geo.firstVisible + l);
                        return Valid(v) && std::fabs(v) >= 0.0001;
                    });
                }
            } else if (chartKind == 2 || chartKind == 3) {
                const COLORREF c = overlay ? PaletteColourOfPen(overlayPenNo) : SchemeColour(kSlotRising);
                CloseLine(dc, s, data.barCount, c, chartKind == 3, small, true);
            } else {
                FxtPaintTower(dc, *this, e->bars, scale);
            }
        } else if (periodChartKind == 2 && pane == 0 && entrySlot == 0 && s.count >= 2) {
            const int q = std::max(2, (vx[s.count - 1] - vx[0]) / (s.count - 1));
            const RECT& plot = geo.panes[pane].plotRect;
            const COLORREF background = SchemeColour(kSlotBackground);
            for (int l = s.count - 1; l >= 0; --l) {
                const KLineBar& b = s.Bar(l);
                if (IsEmptyBar(b))
                    continue;
                // Snapped to the cell grid, kept within a cell of the plot.
                const int yh = std::clamp(s.Y(b.high), static_cast<int>(plot.top), static_cast<int>(plot.bottom));
                const int yl = std::clamp(s.Y(b.low), static_cast<int>(plot.top), static_cast<int>(plot.bottom));
                const int top = plot.top + q * ((yh - plot.top) / q);
                const int bottom = plot.bottom - q * ((plot.bottom - yl) / q);
                const int index = geo.firstVisible + l;
                // The first bar of the series has none before it: an X column.
                const bool falling = index > 0 && !IsEmptyBar(e->bars[index - 1]) && b.close < e->bars[index - 1].close;
                const int x = vx[l];
                if (falling) {
                    PenScope pen(dc, 6);
                    for (int y = top; y <= bottom; y += q)
                        GdiResources().DrawCircle(dc, x, y, background, q / 2);
                } else {
                    PenScope pen(dc, 5);
                    for (int y = top; y <= bottom; y += q)
                        GdiResources().DrawCross(dc, x, y, q / 2);
                }
            }
        } else if (chartKind == 0 || chartKind == 1) {
            BarPasses(dc, s, pens, chartKind == 1, all);
        } else if (chartKind == 2 || chartKind == 3) {
            const COLORREF c = overlay ? PaletteColourOfPen(overlayPenNo) : SchemeColour(kSlotRising);
            CloseLine(dc, s, data.barCount, c, chartKind == 3, small, false);
        } else {
            FxtPaintTower(dc, *this, e->bars, scale);
        }

        const FxtSelection& sel = input.selection;
        if (sel.selActive && sel.selPane == pane && (scalePane == -1 || scalePane == pane) &&
            ((sel.selKind == FXK_KLINE && sel.selEntry == entrySlot) || sel.selKind == FXK_COLORK)) {
            SelectionMarks marks(dc, true, overlay ? 7 : 3);
            for (int l = 0; l < s.count; l += 6)
                if (!IsEmptyBar(s.Bar(l)))
                    marks.At(vx[l], s.Y(s.Bar(l).close));
            input.selectionMarksShown = 1;
        }
    }

    if (scalePane == -1) {
        ++overlayPenNo;
        ++overlayBrushNo;
    }
    if (overlayPenNo > overlayPenLimit)
        overlayPenNo = 29;
    if (overlayBrushNo > overlayBrushLimit)
        overlayBrushNo = 17;
}

void CFxtUnit::PaintSpanMarks(CDC* dc)
{
    if (!dc || geo.barX.empty())
        return;
    const COLORREF colour = SchemeColour(kSlotDrawTool);
    for (const int index : {input.spanStart, input.spanEnd}) {
        if (index < 0 || index < geo.firstVisible || index >= geo.firstVisible + geo.visibleCount ||
            index >= static_cast<int>(geo.barX.size()))
            continue;
        const int x = geo.barX[static_cast<size_t>(index)];
        for (int p = 0; p < geo.paneCount; ++p) {
            const RECT& r = geo.panes[p].paneRect;
            GdiResources().DrawDottedLine(dc, r.left + 1 + x, r.top + 16, r.left + 1 + x, r.bottom, colour, 4);
        }
    }
}
