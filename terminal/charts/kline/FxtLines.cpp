// The painters of a formula's output lines: polylines, sticks, dots and
// crosses by draw type, the drawing-function lines (K-line, stick box,
// icon, text) by their marker, and the dot and relation charts.

#include "terminal/charts/kline/FxtPaintKit.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ComBaseView.h"
#include "terminal/shell/app/AppGlobals.h"

#include "platform/fs/File.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using namespace fxtpaint;

namespace {

// One output line as the painters walk it. Its values are read straight
// from the line's buffer (no value outside it), and where ValueToY places a
// value of this pane and slot by an offset and a scale the arithmetic is
// done here, set up once, in ValueToY's order: a long series places
// thousands of values a paint.
struct LineScene {
    // Borrowed for one paint: the unit, the entry and its buffers must outlive the scene, which
    // frees nothing.
    const CFxtUnit* unit;
    const FxtEntry* e;
    // Indexed by l, the place among the visible bars from 0, whereas values and Arg() count from
    // the start of the series. Add first to go from one to the other.
    const int* x;
    int pane, slot, line, first, count;
    const float* values = nullptr;
    long capacity = 0;
    bool linear = false;
    double offset = 0, scale = 0, bottom = 0;
    // Takes l from the first visible bar. An index outside the buffer comes back as the invalid
    // value, so callers need only the one Valid() test for gaps and for a buffer shorter than the
    // bars.
    float V(int l) const
    {
        const long j = static_cast<long>(first) + l;
        return j >= 0 && j < capacity ? values[j] : CalcInvalidValue();
    }
    // Element i of argument array k of a drawing-function line.
    float Arg(int k, long i) const { return e->Value(line, static_cast<long>(k) * unit->data.barCount + i); }
    // The + 0.5 with the cast rounds to a pixel row: with bottom 300, offset 10 and scale 20, the
    // value 12.5 gives g = 50 and row 250.
    int Y(double v) const
    {
        if (!linear)
            return unit->ValueToY(pane, v, slot);
        const double g = (v - offset) * scale;
        // Written as a negated range so that a NaN fails it too. Either way the cast below never
        // sees a number too large for an int.
        if (!(g > -kValueGuard && g < kValueGuard))
            return 0;
        return static_cast<int>(bottom - g + 0.5);
    }
    static constexpr double kValueGuard = 10000000.0; // ValueToY's
};

// Reads s.pane and s.slot, so it must run after they are set. When it leaves linear false, Y()
// asks the unit for every value.
void SetLinearY(const CFxtUnit& u, LineScene& s)
{
    s.linear = LinearPlacing(u, s.pane, s.slot, &s.offset, &s.scale, &s.bottom);
}

// Every painter of a line starts here. False means there is nothing to draw: an index out of
// range, no such entry or line, or no visible bars. After true, count is at least 1 and x, e and
// values are not null.
bool MakeScene(const CFxtUnit& u, int pane, int slot, int line, LineScene& s)
{
    if (pane < 0 || pane >= u.geo.paneCount || slot < 0 || slot >= kFxtMaxSlots || line < 0 || line >= kFxtLines)
        return false;
    const FxtEntry* e = u.geo.panes[pane].entries[slot];
    const int* vx = u.visibleX();
    if (!e || !e->lines[line] || !vx || u.geo.firstVisible < 0)
        return false;
    // The visible bars need both an x position and a place in the series. With 500 positions, 480
    // bars and the first visible at 400, avail is 80, and a visibleCount of 100 is cut to 80.
    const int avail =
        std::min<int>(static_cast<int>(u.geo.barX.size()) - u.geo.firstVisible, u.data.barCount - u.geo.firstVisible);
    // Assigns the whole scene, so values, capacity and the scale fall back to their defaults
    // before being filled in below.
    s = LineScene{&u, e, vx, pane, slot, line, u.geo.firstVisible, std::max(0, std::min(u.geo.visibleCount, avail))};
    s.values = e->lines[line];
    s.capacity = e->capacity;
    SetLinearY(u, s);
    return s.count > 0;
}

bool IsSelectedLine(const CFxtUnit& u, int pane, int slot, int line)
{
    const FxtSelection& s = u.input.selection;
    return s.selActive && s.selKind == 0 && s.selPane == pane && s.selEntry == slot && s.selLine == line;
}

// The valid points joined into runs; a no-value element ends a run, a run
// of one point draws nothing.
void PolylineRuns(CDC* dc, const LineScene& s, std::vector<POINT>& buffer, bool mirror, int plotBottom,
                  SelectionMarks* marks, COLORREF colour, int width)
{
    // Thin lines set in the pixels, placed linearly, go column by column.
    detail::ColumnRuns runs;
    // PlaceRows reads the values through a bare pointer, without V()'s bounds test, hence the
    // check that the whole visible range lies in the buffer. A selected line takes the slower path
    // below, which sets its marks point by point.
    if (width == 1 && s.linear && (!marks || !marks->on()) && s.first >= 0 &&
        static_cast<long>(s.first) + s.count <= s.capacity && runs.Begin(dc, colour)) {
        // Kept between calls so that a repaint doesn't allocate again. It holds the rows of the
        // last line painted on this thread, so only what PlaceRows has just written may be read.
        static thread_local std::vector<int> rows;
        rows.resize(static_cast<size_t>(s.count) + 8);
        int* y = rows.data();
        long long spreadX = 0;
        const std::vector<int>& ends = ColumnEnds(s.x, s.count, &spreadX);
        // A piece of the line's rows at a time, drawn while they are at hand;
        // near where its points lie within 16,384 pixels of one another.
        ColumnJoin join;
        for (int c0 = 0; c0 < s.count;) {
            // A piece ends at the first column end at or after 2,048 points, so bars sharing a
            // pixel column are never split. With column ends at 2047 and 2050, the piece from 0
            // runs to 2050.
            const auto end = std::lower_bound(ends.begin(), ends.end(), std::min(c0 + 2048, s.count));
            const int c1 = end == ends.end() ? s.count : *end;
            const int missing =
                PlaceRows(s.values + s.first + c0, c1 - c0, s.offset, s.scale, s.bottom, mirror, plotBottom, y + c0);
            if (missing == 0) {
                // The row spread is measured only for a piece without gaps, since kNoRow entries
                // would be taken as rows.
                const bool near = spreadX <= 16384 && RowSpread(y + c0, c1 - c0) <= 16384;
                ColumnPolyline(runs, s.x, y, c0, c1, ends, join, near);
            } else {
                // Each stretch between gaps is drawn by itself. Clearing join.joined at a gap
                // stops the next stretch from being tied to the point before it, while join
                // otherwise carries the line over from one piece to the next.
                for (int a = c0; a < c1;) {
                    if (y[a] == kNoRow) {
                        join.joined = false;
                        ++a;
                        continue;
                    }
                    int b = a;
                    while (b < c1 && y[b] != kNoRow)
                        ++b;
                    ColumnPolyline(runs, s.x, y, a, b, ends, join);
                    a = b;
                }
            }
            c0 = c1;
        }
        runs.Flush();
        return;
    }
    buffer.resize(static_cast<size_t>(s.count));
    int n = 0;
    // Ends the current run. A line of width 1 is given its colour directly, while a wider one is
    // drawn with the pen that the caller has selected into the device context.
    auto flush = [&] {
        if (n >= 2) {
            if (width == 1)
                Polyline1(dc, buffer.data(), n, colour);
            else
                dc->Polyline(buffer.data(), n);
        }
        n = 0;
    };
    for (int l = 0; l < s.count; ++l) {
        const float v = s.V(l);
        if (!Valid(v)) {
            flush();
            continue;
        }
        int y = s.Y(v);
        if (mirror)
            y = plotBottom - y;
        // n never passes count, as each visible bar adds at most one point, so the buffer sized
        // above is enough.
        buffer[static_cast<size_t>(n++)] = POINT{s.x[l], y};
        if (marks)
            marks->At(s.x[l], y);
    }
    flush();
}

int ClampHalf(double g) { return static_cast<int>(std::clamp(g, 0.0, 10000.0)); }

// Every valid value of the line as a point, with the selection squares.
template <typename Draw> void EachPoint(CFxtUnit& u, CDC* dc, const LineScene& s, Draw draw)
{
    // draw gets the value and its pixel position and returns whether it drew the point. Only a
    // drawn point is offered to the marks, which lets a caller filter values without marking the
    // ones it left out.
    SelectionMarks marks(dc, IsSelectedLine(u, s.pane, s.slot, s.line));
    for (int l = 0; l < s.count; ++l) {
        const float v = s.V(l);
        if (!Valid(v))
            continue;
        const int x = s.x[l], y = s.Y(v);
        if (draw(v, x, y))
            marks.At(x, y);
    }
    if (marks.drew())
        u.input.selectionMarksShown = 1;
}

} // namespace

// Tells which drawing function a line belongs to, as 1 to 4, or 0 for a plain line. Arguments lie
// in arrays of barCount values each, so with 250 bars the marker is element 1500, the first after
// six arrays.
int CFxtUnit::LineMarker(const FxtEntry* e, int line) const
{
    if (!e || data.barCount <= 0)
        return 0;
    // The engine writes the marker at 6 x the bar count; Value() bounds it.
    const float v = e->Value(line, 6L * data.barCount);
    if (!Valid(v))
        return 0;
    // Compared with a tolerance because the marker is stored as a float. Any other number counts
    // as no marker.
    for (int m = 1; m <= 4; ++m)
        if (std::fabs(v - m) < 0.0001)
            return m;
    return 0;
}

void CFxtUnit::PaintPolyline(CDC* dc, int pane, int slot, int line, COLORREF colour, int width)
{
    LineScene s;
    if (!dc || width < 1 || !MakeScene(*this, pane, slot, line, s))
        return;
    // The pen has to be selected before PolylineRuns, which relies on it for widths above 1.
    ColourPen pen(dc, colour, width);
    SelectionMarks marks(dc, IsSelectedLine(*this, pane, slot, line));
    // An entry named exactly WR is drawn upside down: with a plot bottom of 400, a point at row
    // 150 goes to row 250.
    PolylineRuns(dc, s, geo.pointBuffer, std::strcmp(s.e->name, "WR") == 0, geo.panes[pane].plotRect.bottom, &marks,
                 colour, width);
    if (marks.drew())
        input.selectionMarksShown = 1;
}

// The look is chosen in this order: one plain colour in the US_FXT_MULTI style, indicator-coloured
// frames when another VOL entry shares the pane, otherwise bars coloured by the rise or fall of
// their K-line. Only the last has the fast path for sticks of no half width.
void CFxtUnit::PaintVolumeSticks(CDC* dc, int pane, int slot, int line)
{
    LineScene s;
    if (!dc || !MakeScene(*this, pane, slot, line, s))
        return;
    CGdiResourceSet& gdi = GdiResources();
    const int d = static_cast<int>(geo.barWidth / 2);
    const int y0 = s.Y(0);
    // The search starts at slot 1, so a VOL in slot 0 doesn't count: with VOL in slots 0 and 2,
    // the painter of slot 0 finds a pair and that of slot 2 does not.
    bool volPair = false;
    for (int k = 1; k < geo.panes[pane].entryCount; ++k)
        if (k != slot && geo.panes[pane].entries[k] && strcasecmp(geo.panes[pane].entries[k]->name, "VOL") == 0)
            volPair = true;
    const KLineBar* own = bars();
    SelectionMarks marks(dc, IsSelectedLine(*this, pane, slot, line));
    // A bar that closes level with its open is judged by the previous close: open and close 10
    // after a close of 9.9 is rising, after 10.2 falling. The very first bar, if level, is rising.
    auto rising = [&](int i) {
        const KLineBar& b = own[i];
        return b.close > b.open + 0.0001 ||
               (std::fabs(b.close - b.open) < 0.0001 && (i == 0 || b.close + 0.0001 >= own[i - 1].close));
    };
    // Each colour gathers its own runs, so the order between the colours is lost until a flush.
    // The code below either keeps runs from overlapping within a column or flushes both first.
    detail::ImageLines up, down;
    if (style != US_FXT_MULTI && !volPair && own && d == 0 && !marks.on() &&
        up.Begin(dc, SchemeColour(kSlotRising)) && down.Begin(dc, SchemeColour(kSlotFalling))) {
        // Sticks of no half width are each a run of their column from the
        // zero line (a stick of no length sets nothing). Where several share
        // a column (a long series) a pixel shows the last stick over it, and
        // each stick holds the zero line's pixel: walked from the last, a
        // stick sets only what it adds beyond the ones after it, and only
        // then is its bar read for its colour.
        struct Stick {
            int top, bottom, bar;
        };
        // Rising as rising() reads it, without a branch: thousands of bars
        // go up and down at random.
        auto risingBar = [own](int i) {
            const KLineBar& b = own[i];
            const bool level = std::fabs(b.close - b.open) < 0.0001;
            // The index is held at 0 so that the first bar never reaches before the array.
            const bool higher = i == 0 || b.close + 0.0001 >= own[i > 0 ? i - 1 : 0].close;
            return bool((b.close > b.open + 0.0001) | (level & higher));
        };
        // The sticks of the column being gathered, in bar order. doneX is the last column handed
        // to the runs, and INT_MIN means none yet.
        Stick column[64];
        int n = 0, columnX = 0, doneX = INT_MIN;
        // lo to hi is the stretch already covered by later sticks, empty while hi < lo. If the
        // last stick covers rows 60 to 100 and an earlier one 40 to 100, the earlier one adds only
        // 40 to 59 in its own colour.
        auto flush = [&] {
            doneX = columnX;
            long long lo = 0, hi = -1;
            for (int k = n - 1; k >= 0; --k) {
                const Stick& c = column[k];
                if (hi < lo) {
                    (risingBar(c.bar) ? up : down).Run(columnX, c.top, c.bottom);
                    lo = c.top;
                    hi = c.bottom;
                    continue;
                }
                if (c.top < lo || c.bottom > hi) {
                    detail::ImageLines& lines = risingBar(c.bar) ? up : down;
                    if (c.top < lo)
                        lines.Run(columnX, c.top, lo - 1);
                    if (c.bottom > hi)
                        lines.Run(columnX, hi + 1, c.bottom);
                }
                lo = std::min<long long>(lo, c.top);
                hi = std::max<long long>(hi, c.bottom);
            }
            n = 0;
        };
        // Bars past this index have no open or close to take a colour from, so their sticks are
        // left out.
        const int limit = data.entryList->capacity;
        static thread_local std::vector<int> rows;
        // The same conditions as for a direct polyline: the rows can be computed in one go only on
        // a linear scale and with the whole range inside the buffer.
        const bool placed = s.linear && s.first >= 0 && static_cast<long>(s.first) + s.count <= s.capacity;
        if (placed) {
            rows.resize(static_cast<size_t>(s.count) + 8);
            PlaceRows(s.values + s.first, s.count, s.offset, s.scale, s.bottom, false, 0, rows.data());
        }
        // Meaningful only when placed is true. Otherwise it may point at rows of an earlier paint
        // or at nothing, which is why each read below tests placed first.
        const int* const row = rows.data();
        // Placed, within the bar array and none beyond the pixels: column by
        // column from its last stick, with no gathering of the sticks.
        const bool walk =
            placed && static_cast<long>(s.first) + s.count <= limit && RowsNear(row, s.count, y0, 16384);
        if (walk) {
            const float* const value = s.values + s.first;
            const std::vector<int>& ends = ColumnEnds(s.x, s.count);
            int l = 0;
            // e is one past the last stick of a column and l its first, so l = e at the end of the
            // loop moves to the next column.
            for (const int e : ends) {
                const int x = s.x[l];
                // What the sticks after this one set: lo .. hi (any), the
                // zero line's pixel among them.
                long long lo = y0, hi = y0;
                bool any = false;
                for (int k = e - 1; k >= l; --k) {
                    int y = row[k];
                    // Most sticks end within what the later ones set (a
                    // stick of the zero line's row only where a later one
                    // reaches below it; a row not drawn is far from both).
                    if (static_cast<unsigned long long>(y - lo) < static_cast<unsigned long long>(hi - lo))
                        continue;
                    if (y == kNoRow)
                        continue;
                    // A volume too small to leave the zero line's row would have no length and be
                    // dropped. Ending it one row lower keeps it visible: with y0 = 300, it covers
                    // rows 300 and 301.
                    if (y >= y0 && value[k] > 0.1)
                        y = y0 + 1;
                    const int top = std::min(y0, y), bottom = std::max(y0, y);
                    if (top == bottom)
                        continue;
                    if (!any) {
                        // A column at or left of one already drawn could overlap runs still
                        // waiting in the other colour, so these go out first.
                        if (x <= doneX) {
                            up.Flush();
                            down.Flush();
                        }
                        (risingBar(s.first + k) ? up : down).Run(x, top, bottom);
                        lo = top;
                        hi = bottom;
                        any = true;
                        continue;
                    }
                    if (top < lo || bottom > hi) {
                        detail::ImageLines& lines = risingBar(s.first + k) ? up : down;
                        if (top < lo)
                            lines.Run(x, top, lo - 1);
                        if (bottom > hi)
                            lines.Run(x, hi + 1, bottom);
                        lo = std::min<long long>(lo, top);
                        hi = std::max<long long>(hi, bottom);
                    }
                }
                if (any)
                    doneX = x;
                l = e;
            }
            return;
        }
        for (int l = 0; l < s.count; ++l) {
            const float v = s.V(l);
            // row holds kNoRow for a missing value, so Valid() is needed only when the rows were
            // not computed ahead.
            if ((placed ? row[l] == kNoRow : !Valid(v)) || s.first + l >= limit)
                continue;
            const int x = s.x[l];
            int y = placed ? row[l] : s.Y(v);
            if (y >= y0 && v > 0.1)
                y = y0 + 1;
            const int top = std::min(y0, y), bottom = std::max(y0, y);
            if (top == bottom)
                continue;
            // The gathered sticks go out when the column changes, when the array is full, or
            // before an oversized stick that must lie on top of them. A column of more than 64
            // sticks is thus drawn in batches, the later over the earlier.
            if (n > 0 && (x != columnX || n == 64 || bottom - top > 16384))
                flush();
            if (n == 0 && x <= doneX) {
                // The two colours' runs are gathered apart: what a column
                // set before goes first.
                up.Flush();
                down.Flush();
            }
            if (bottom - top > 16384) {
                // Beyond any surface: the device context clips it, over what
                // came before.
                up.Flush();
                down.Flush();
                const POINT frame[5] = {{x, top}, {x, top}, {x, bottom}, {x, bottom}, {x, top}};
                Polyline1(dc, frame, 5, SchemeColour(rising(s.first + l) ? kSlotRising : kSlotFalling));
                continue;
            }
            columnX = x;
            column[n++] = Stick{top, bottom, s.first + l};
        }
        flush();
        return;
    }
    // The general path, one stick at a time in bar order, so later sticks overlay earlier ones. It
    // also serves when a fast-path condition fails, such as a selected line, which needs its
    // marks.
    for (int l = 0; l < s.count; ++l) {
        const float v = s.V(l);
        if (!Valid(v))
            continue;
        const int x = s.x[l];
        int y = s.Y(v);
        if (y >= y0 && v > 0.1)
            y = y0 + 1;
        if (style == US_FXT_MULTI) {
            ColourPen pen(dc, SchemeColour(kSlotUnchanged));
            DrawLine(dc, x, y0, x, y);
        } else if (volPair) {
            ColourPen pen(dc, IndicatorColour(slot % 5));
            gdi.DrawFrame(dc, x - d, std::min(y0, y), x + d, std::max(y0, y));
        } else if (own && s.first + l < data.entryList->capacity) {
            const bool up = rising(s.first + l);
            // A stick of no half width is its outline alone: no fill under it.
            const int top = std::min(y0, y), bottom = std::max(y0, y);
            if (d > 0)
                gdi.FillBar(dc, x - d, top, x + d, bottom, up ? 6 : 1);
            // Drawn after the fill so that the outline stays on top. The fifth point closes the
            // rectangle, and with d = 0 the whole shape folds into one vertical line.
            const POINT frame[5] = {{x - d, top}, {x + d, top}, {x + d, bottom}, {x - d, bottom}, {x - d, top}};
            Polyline1(dc, frame, 5, SchemeColour(up ? kSlotRising : kSlotFalling));
        }
        marks.At(x, y);
    }
    if (marks.drew())
        input.selectionMarksShown = 1;
}

void CFxtUnit::PaintSignSticks(CDC* dc, int pane, int slot, int line)
{
    LineScene s;
    if (!dc || !MakeScene(*this, pane, slot, line, s))
        return;
    const int y0 = s.Y(0);
    // Two passes, so that each pen is selected once rather than per stick. Every valid value is
    // drawn in exactly one of them: 0.0001 and above in the first, zero and negatives in the
    // second, over the first.
    for (const bool up : {true, false}) {
        PenScope pen(dc, up ? 5 : 6);
        EachPoint(*this, dc, s, [&](float v, int x, int y) {
            if ((v >= 0.0001) != up)
                return false;
            Segment(dc, x, y0, x, y);
            return true;
        });
    }
}

void CFxtUnit::PaintSticks(CDC* dc, int pane, int slot, int line, COLORREF colour, int width)
{
    LineScene s;
    if (!dc || !MakeScene(*this, pane, slot, line, s))
        return;
    ColourPen pen(dc, colour, width);
    const int y0 = s.Y(0);
    EachPoint(*this, dc, s, [&](float, int x, int y) {
        Segment(dc, x, y0, x, y);
        return true;
    });
}

void CFxtUnit::PaintLineSticks(CDC* dc, int pane, int slot, int line, COLORREF colour, int width)
{
    LineScene s;
    if (!dc || !MakeScene(*this, pane, slot, line, s))
        return;
    ColourPen pen(dc, colour, width);
    SelectionMarks marks(dc, IsSelectedLine(*this, pane, slot, line));
    // Drawn unmirrored, so the line's points meet the ends of the sticks added next. The sticks
    // come second and lie over the line, and a lone value between two gaps, which gives no line,
    // still shows as a stick.
    PolylineRuns(dc, s, geo.pointBuffer, false, 0, &marks, colour, width);
    const int y0 = s.Y(0);
    for (int l = 0; l < s.count; ++l)
        if (Valid(s.V(l)))
            Segment(dc, s.x[l], y0, s.x[l], s.Y(s.V(l)));
    if (marks.drew())
        input.selectionMarksShown = 1;
}

void CFxtUnit::PaintCircleDots(CDC* dc, int pane, int slot, int line, COLORREF colour, int width)
{
    LineScene s;
    if (!dc || !MakeScene(*this, pane, slot, line, s))
        return;
    ColourPen pen(dc, colour, width);
    // Circles need room: from a pitch of 6 pixels per bar they are used, below that four pixels
    // stand for the point so that neighbours don't run together.
    const bool big = geo.barWidth + geo.barGap >= 6;
    EachPoint(*this, dc, s, [&](float, int x, int y) {
        if (big)
            GdiResources().DrawCircle(dc, x, y, colour, 3);
        else
            FourPixels(dc, x, y, colour);
        return true;
    });
}

void CFxtUnit::PaintCrossDots(CDC* dc, int pane, int slot, int line, COLORREF colour, int width)
{
    LineScene s;
    if (!dc || !MakeScene(*this, pane, slot, line, s))
        return;
    ColourPen pen(dc, colour, width);
    const double pitch = geo.barWidth + geo.barGap;
    // The cross grows with the distance between bars: a pitch of 4 gives 1, 8 gives 2 and 12 gives
    // 3.
    const int half = pitch < 5 ? 1 : pitch < 10 ? 2 : 3;
    EachPoint(*this, dc, s, [&](float, int x, int y) {
        GdiResources().DrawCross(dc, x, y, half);
        return true;
    });
}

void CFxtUnit::PaintPointDots(CDC* dc, int pane, int slot, int line, COLORREF colour, int width)
{
    LineScene s;
    if (!dc || !MakeScene(*this, pane, slot, line, s))
        return;
    ColourPen pen(dc, colour, 1);
    CBrush brush(colour);
    CBrush* oldBrush = dc->SelectObject(&brush);
    // The width is the dot's diameter, capped at 200. Widths up to 3 all draw a single pixel. For
    // a width of 5 at x = 100 the ellipse is given 97 to 102.
    const int w = std::min(width, 200);
    EachPoint(*this, dc, s, [&](float, int x, int y) {
        if (w > 3)
            dc->Ellipse(static_cast<int>(x - w / 2.0), static_cast<int>(y - w / 2.0), static_cast<int>(x + w / 2.0),
                        static_cast<int>(y + w / 2.0));
        else
            dc->SetPixel(x, y, colour);
        return true;
    });
    // The old brush must go back before the local one is destroyed at the end of the function,
    // since a GDI object should not be deleted while selected.
    if (oldBrush)
        dc->SelectObject(oldBrush);
}

void CFxtUnit::PaintFormulaKLine(CDC* dc, int pane, int slot, int line, int width)
{
    LineScene s;
    if (!dc || !MakeScene(*this, pane, slot, line, s))
        return;
    CGdiResourceSet& gdi = GdiResources();
    // The line's width multiplies the body: bars 6 pixels wide give a half width of 3 at width 1
    // and 6 at width 2.
    const int d = ClampHalf(std::max(width, 1) * geo.barWidth / 2);
    const bool solid = ChartGlobals().solidUpCandles != 0;
    PenScope first(dc, 5);
    for (int l = 0; l < s.count; ++l) {
        const long i = s.first + l;
        // The argument arrays hold high, open, low and close in that order. A bar with any of the
        // four missing is skipped whole.
        const float hi = s.Arg(0, i), op = s.Arg(1, i), lo = s.Arg(2, i), cl = s.Arg(3, i);
        if (!Valid(hi) || !Valid(op) || !Valid(lo) || !Valid(cl))
            continue;
        const int x = s.x[l], yc = s.Y(cl), yo = s.Y(op), yh = s.Y(hi), yl = s.Y(lo);
        if (cl > op) {
            PenScope pen(dc, 5);
            if (solid) {
                gdi.FillBar(dc, x - d, std::min(yc, yo), x + d, std::max(yc, yo), 2);
                Segment(dc, x, yh, x, yl);
            } else {
                gdi.FillBar(dc, x - d, std::min(yc, yo), x + d, std::max(yc, yo), 6);
                gdi.DrawFrame(dc, x - d, yc, x + d, yo);
                // The hollow body's wicks stop at its edges, close to high and open to low. One
                // stroke from high to low, as the solid bodies use, would show through the middle.
                Segment(dc, x, yc, x, yh);
                Segment(dc, x, yo, x, yl);
            }
        } else if (cl == op) {
            // A level bar has no body to fill, so it gets a flat stroke at the close across the
            // body's width, with the wick through it.
            PenScope pen(dc, 9);
            Segment(dc, x - d, yc, x + d, yc);
            Segment(dc, x, yh, x, yl);
        } else {
            PenScope pen(dc, 6);
            gdi.FillBar(dc, x - d, std::min(yc, yo), x + d, std::max(yc, yo), 1);
            Segment(dc, x, yh, x, yl);
        }
    }
}

void CFxtUnit::PaintStickLine(CDC* dc, int pane, int slot, int line, COLORREF colour, int width)
{
    LineScene s;
    if (!dc || !MakeScene(*this, pane, slot, line, s))
        return;
    CGdiResourceSet& gdi = GdiResources();
    // Thickness and fill mode are read once, at the last bar of the series rather than the last
    // visible one, so all sticks look alike and scrolling doesn't change them.
    const long last = data.barCount - 1;
    const float e = s.Arg(3, last), h = s.Arg(4, last);
    // g is the half width. A positive argument scales with the bars: 3 at a bar width of 10 gives
    // 1 + 4 = 5. A negative one takes the line width instead: 5 for width 1. Zero or no value
    // leaves 0, a line of one pixel.
    int g = 0;
    if (Valid(e) && e >= 0.0001)
        g = 1 + ClampHalf(0.16 * e * geo.barWidth);
    else if (Valid(e) && e <= -0.0001)
        g = ClampHalf(geo.barWidth * std::max(width, 1) / 2);
    // 0 means filled and -1 dotted. Any other number, or a missing one, gives the plain outline.
    enum { Filled, Dotted, Outline } mode = Outline;
    if (Valid(h) && std::fabs(h) < 0.0001)
        mode = Filled;
    else if (Valid(h) && std::fabs(h + 1) < 0.0001)
        mode = Dotted;
    for (int l = 0; l < s.count; ++l) {
        const long i = s.first + l;
        const float c = s.Arg(0, i), p1 = s.Arg(1, i), p2 = s.Arg(2, i);
        // Any condition other than zero draws the stick, negative ones included, unlike the icon
        // and text lines, which ask for 1.
        if (!Valid(c) || !(std::fabs(c) > 0.0001) || !Valid(p1) || !Valid(p2))
            continue;
        const int x = s.x[l], y1 = s.Y(p1), y2 = s.Y(p2);
        const int top = std::min(y1, y2), bottom = std::max(y1, y2);
        if (mode == Filled) {
            // 2 * g + 1 is the stick's width in pixels, so this branch is taken for g = 0 alone.
            // With g = 2 the fill runs from x - 2 to x + 3, five pixels.
            if (2 * g + 1 < 3)
                gdi.DrawLineWithPen(dc, x, top, x, bottom, colour, PS_SOLID, 1);
            else
                gdi.FillSolid(dc, x - g, top, x + g + 1, bottom, colour);
        } else {
            // The inside is filled before the frame is drawn, so sticks painted earlier don't show
            // through.
            gdi.FillBar(dc, x - g, top, x + g, bottom, 6);
            if (mode == Dotted)
                gdi.DrawDottedFrame(dc, x - g, top, x + g, bottom, colour, 2);
            else
                gdi.DrawFrameWithPen(dc, x - g, top, x + g, bottom, colour, PS_SOLID, 1);
        }
    }
}

void CFxtUnit::PaintIconLine(CDC* dc, int pane, int slot, int line)
{
    LineScene s;
    if (!dc || !MakeScene(*this, pane, slot, line, s))
        return;
    // One icon serves the whole line, its number taken at the last visible bar. The size limit
    // keeps the cast to int below in range.
    const float number = s.Arg(2, s.first + s.count - 1);
    if (!Valid(number) || std::fabs(number) > 1e9)
        return;
    // The last digit picks the icon: 3 and 13 both give 703.
    const int icon = 700 + static_cast<int>(number) % 10;
    for (int l = 0; l < s.count; ++l) {
        const long i = s.first + l;
        const float c = s.Arg(0, i), p = s.Arg(1, i);
        if (!Valid(c) || !(std::fabs(c - 1) < 0.0001) || !Valid(p))
            continue;
        if (!DrawIcon(dc, icon, s.x[l] - 7, s.Y(p) - 9))
            return; // no such icon: nothing at all
    }
}

void CFxtUnit::PaintTextLine(CDC* dc, int pane, int slot, int line, COLORREF colour)
{
    LineScene s;
    if (!dc || !MakeScene(*this, pane, slot, line, s))
        return;
    // Opened before the font and background mode are changed, so a missing file returns with the
    // device context as it was.
    plat::File file;
    if (!file.Open(AppGlobals().userFolder + "PriText.dat", plat::File::modeRead | plat::File::typeBinary))
        return;
    CGdiResourceSet& gdi = GdiResources();
    CFont* oldFont = gdi.SelectFont(dc, geo.barWidth + geo.barGap <= 9 ? 4 : 1);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const int64_t length = file.GetLength();
    const COLORREF highlight = SchemeColour(kSlotHighlight);
    for (int l = 0; l < s.count; ++l) {
        const long i = s.first + l;
        const float c = s.Arg(0, i), p = s.Arg(1, i), t = s.Arg(2, i);
        if (!Valid(c) || !(std::fabs(c - 1) < 0.0001) || !Valid(p))
            continue;
        // A text number that is no record of the file draws nothing.
        if (!Valid(t) || t < 0 || static_cast<double>(t) * 64 >= static_cast<double>(length))
            continue;
        // Cleared for each record and one byte longer than a read, so the text always ends in a
        // zero and a short last record keeps nothing of the one before.
        char text[65] = {};
        const int64_t at = static_cast<int64_t>(t) * 64;
        if (file.Seek(at, plat::File::begin) != at)
            continue;
        file.Read(text, 64);
        const int x = s.x[l], y = s.Y(p);
        Dot(dc, x, y, highlight);
        // The text is data: drawn as it stands, never used as a format.
        fxtpaint::DrawText(dc, x + 4, y - 6, colour, text);
    }
    dc->SetBkMode(oldMode);
    gdi.RestoreFont(dc, oldFont);
}

void CFxtUnit::PaintDotChart(CDC* dc, int pane, int slot)
{
    LineScene s;
    if (!dc || !MakeScene(*this, pane, slot, 0, s) || !data.entryList || !data.entryList->bars)
        return;
    const bool big = geo.barWidth + geo.barGap >= 6;
    const FxtSelection& sel = input.selection;
    // A selection of any line of this entry counts here, unlike IsSelectedLine(), because the
    // entry is drawn as a single row of dots.
    const bool selected = sel.selActive && sel.selPane == pane && sel.selEntry == slot;
    SelectionMarks marks(dc, selected);
    for (int l = 0; l < s.count; ++l) {
        const float v = s.V(l);
        if (!Valid(v) || s.first + l >= data.entryList->capacity)
            continue;
        const int x = s.x[l], y = ValueToY(pane, v, 0);
        // The dot's colour compares the value with the close of the same bar. A value level with
        // the close, within 0.0001, counts as not above it.
        const bool above = v - data.entryList->bars[s.first + l].close >= 0.0001;
        const COLORREF colour = SchemeColour(above ? kSlotFallingText : kSlotRising);
        PenScope pen(dc, above ? 8 : 5);
        if (big)
            GdiResources().DrawCircle(dc, x, y, colour, 3);
        else
            FourPixels(dc, x, y, colour);
        if (l % 6 == 0)
            marks.At(x, y);
    }
    if (selected)
        input.selectionMarksShown = 1;
}

void CFxtUnit::PaintRelationChart(CDC* dc, int pane, int slot)
{
    LineScene y0;
    LineScene x1;
    if (!dc || !MakeScene(*this, pane, slot, 0, y0) || !MakeScene(*this, pane, slot, 1, x1))
        return;
    double largest = 0, smallest = 999999999.9;
    for (int l = 0; l < x1.count; ++l) {
        const float v = x1.V(l);
        if (!Valid(v))
            continue;
        largest = std::max<double>(largest, v);
        smallest = std::min<double>(smallest, v);
    }
    const RECT& plot = geo.panes[pane].plotRect;
    const double o = largest - smallest < 0.00001 ? 1 : (plot.right - plot.left) / (largest - smallest);
    auto point = [&](int l, POINT& p) {
        const float a = y0.V(l), b = x1.V(l);
        if (!Valid(a) || !Valid(b))
            return false;
        const double x = plot.right - o * (b - smallest) + 0.5;
        // Clamped before the cast, so a far-off value stays within an int.
        p = POINT{static_cast<int>(std::clamp(x, -1e6, 1e6)), ValueToY(pane, a, 0)};
        return true;
    };
    auto colourOf = [](int dx, int dy) -> COLORREF {
        static const COLORREF kTable[3][3] = {
            {0x54FCFC, 0xA8A800, 0xA80000}, // upward: dx > 0, 0, < 0
            {0xA8A800, CLR_INVALID, 0x0000A8},
            {0xA80000, 0xC0C0C0, 0xA8A800},
        };
        // Rows grow downwards, so a negative dy is a move up. No move at all gives CLR_INVALID,
        // meaning no stroke.
        const int row = dy < 0 ? 0 : dy == 0 ? 1 : 2, col = dx > 0 ? 0 : dx == 0 ? 1 : 2;
        return kTable[row][col];
    };
    POINT prev{};
    bool have = false;
    int dx = 0, dy = 0;
    COLORREF colour = CLR_INVALID;
    for (int l = 0; l < y0.count; ++l) {
        POINT p;
        // A bar lacking either value is passed over without ending the path: the next point joins
        // the last good one, where a polyline would break.
        if (!point(l, p))
            continue;
        if (have) {
            dx = p.x - prev.x;
            dy = p.y - prev.y;
            colour = colourOf(dx, dy);
            if (colour != CLR_INVALID)
                GdiResources().DrawLineWithPen(dc, prev.x, prev.y, p.x, p.y, colour, PS_SOLID, 1);
        }
        prev = p;
        have = true;
    }
    // No arrowhead when fewer than two points were found or when the last step didn't move, as
    // there is no direction to show.
    if (colour == CLR_INVALID)
        return;
    auto sign = [](int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
    // The arrowhead is two strokes of 10 pixels reaching back from the last point against the
    // move. Ending at (200, 100) with dx = 7 and dy = -3, they start at (190, 100) and (200, 110).
    // A purely level or upright move gets only the one along its path.
    if (dx != 0)
        GdiResources().DrawLineWithPen(dc, prev.x - 10 * sign(dx), prev.y, prev.x, prev.y, colour, PS_SOLID, 1);
    if (dy != 0)
        GdiResources().DrawLineWithPen(dc, prev.x, prev.y - 10 * sign(dy), prev.x, prev.y, colour, PS_SOLID, 1);
}
