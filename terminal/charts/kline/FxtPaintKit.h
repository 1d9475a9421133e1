#pragma once
// Small pieces every K-line painter shares: valid values, segments drawn
// both ways (the line painter leaves out the end pixel), the selection
// squares under the 40-pixel rule, texts converted for display, pens of a
// colour, and the icons the charts draw.

#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/view/GdiResourceSet.h"

#include "platform/gdi/Gdi.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace fxtpaint {

// Not the engine's no-value pattern (IsInvalidValue's test, here inline:
// every point of a line asks it) and finite.
inline bool Valid(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits != CALC_INVALID_BITS && std::isfinite(v);
}

// A segment with both end pixels.
// Both lines of a Segment set straight in the pixels of an image surface
// when the selected pen is the thin solid one Polyline1 draws (the current
// position left where the two lines leave it); false when the device
// context must draw them. A chart's candles are thousands of such lines.
bool SegmentOnImage(CDC* dc, int x1, int y1, int x2, int y2);

inline void Segment(CDC* dc, int x1, int y1, int x2, int y2)
{
    if (SegmentOnImage(dc, x1, y1, x2, y2))
        return;
    DrawLine(dc, x1, y1, x2, y2);
    DrawLine(dc, x2, y2, x1, y1);
}

// DrawLine (the line without its end pixel, the current position left at
// its end) and the resource set's DrawFrame in the selected pen, set
// straight in the pixels of an image surface where the pen is the thin
// solid one: the device context draws a long straight line in pieces, each
// a painter call (an axis strip's frame is a few thousand pixels).
void PenLine(CDC* dc, int x1, int y1, int x2, int y2);
void PenFrame(CDC* dc, int left, int top, int right, int bottom);

namespace detail {
// One-pixel lines set in the pixels of an image surface, clipped as the
// device context clips them; the clip box is read once for many lines.
class ImageLines {
public:
    ImageLines() = default;
    ~ImageLines() { Flush(); }
    ImageLines(const ImageLines&) = delete;
    ImageLines& operator=(const ImageLines&) = delete;
    // False when the DC does not draw on an RGB32 image with the plain mode.
    bool Begin(CDC* dc, COLORREF colour)
    {
        Flush();
        QImage* image = dc ? dc->surface() : nullptr;
        RECT clip{};
        if (!image || image->format() != QImage::Format_RGB32 || dc->GetROP2() != R2_COPYPEN ||
            dc->GetClipBox(&clip) == RGN_ERROR)
            return false;
        m_o = dc->GetViewportOrg();
        m_left = std::max<long long>(clip.left, -m_o.x);
        m_top = std::max<long long>(clip.top, -m_o.y);
        m_right = std::min<long long>(clip.right, image->width() - m_o.x);
        m_bottom = std::min<long long>(clip.bottom, image->height() - m_o.y);
        m_rgb = plat::ToQColor(colour).rgb();
        m_bits = image->bits();
        m_stride = image->bytesPerLine();
        m_width = image->width();
        return true;
    }
    // Column x from row lo to row hi, both set. Such runs are gathered eight
    // device columns at a time and set when a run of other columns comes or
    // on Flush: where the eight hold long runs (a long series, many bars to
    // a column) a row of the eight is one step of the wide registers
    // instead of a pixel of each. Anything else drawn over them in another
    // colour must Flush first.
    void Run(long long x, long long lo, long long hi)
    {
        if (x < m_left || x >= m_right)
            return;
        lo = std::max(lo, m_top);
        hi = std::min(hi, m_bottom - 1);
        if (lo > hi)
            return;
        const long long column = x + m_o.x;
        const int row = static_cast<int>(lo + m_o.y), last = static_cast<int>(hi + m_o.y);
        if ((column >> 3) != m_block) {
            Flush();
            m_block = column >> 3;
        }
        const int lane = static_cast<int>(column & 7);
        if (m_layers[lane] == kLayers) {
            FillColumn(static_cast<int>(column), row, last);
            return;
        }
        if (m_pixels == 0) {
            m_rowLo = row;
            m_rowHi = last;
        } else {
            m_rowLo = std::min(m_rowLo, row);
            m_rowHi = std::max(m_rowHi, last);
        }
        const int k = m_layers[lane]++;
        m_lo[k][lane] = row;
        m_hi[k][lane] = last;
        m_pixels += last - row + 1;
    }
    // Sets the runs gathered.
    void Flush()
    {
        if (m_pixels == 0)
            return;
        FillBlock();
        m_pixels = 0;
        std::fill(std::begin(m_layers), std::end(m_layers), 0);
    }
    // The line from (x1, y1) by (dx, dy) without its end point, n steps of
    // its major axis (n = max(|dx|, |dy|), at most 16384).
    void Line(long long x1, long long y1, long long dx, long long dy, long long n)
    {
        if (n == 0)
            return;
        if (dx == 0 || dy == 0) {
            // Straight: the steps are one run of pixels, clipped once.
            const bool vertical = dx == 0;
            const long long step = (vertical ? dy : dx) < 0 ? -1 : 1;
            const long long start = vertical ? y1 : x1;
            long long lo = step > 0 ? start : start - n + 1, hi = step > 0 ? start + n : start + 1;
            const long long fixed = vertical ? x1 : y1;
            if (fixed < (vertical ? m_left : m_top) || fixed >= (vertical ? m_right : m_bottom))
                return;
            lo = std::max(lo, vertical ? m_top : m_left);
            hi = std::min(hi, vertical ? m_bottom : m_right);
            if (vertical) {
                uchar* p = m_bits + (lo + m_o.y) * m_stride + (fixed + m_o.x) * 4;
                for (long long y = lo; y < hi; ++y, p += m_stride)
                    *reinterpret_cast<QRgb*>(p) = m_rgb;
            } else if (lo < hi) {
                QRgb* row = reinterpret_cast<QRgb*>(m_bits + (fixed + m_o.y) * m_stride);
                std::fill(row + lo + m_o.x, row + hi + m_o.x, m_rgb);
            }
            return;
        }
        const bool xMajor = std::llabs(dx) >= std::llabs(dy);
        // The minor axis rounded as the device context steps it: at step i
        // it is (2 |d| i + n - 1) / (2 n), signed as d, kept as a quotient
        // and a remainder instead of a division per pixel (|d| <= n, so the
        // quotient grows by at most one a step).
        const long long d = xMajor ? dy : dx, ad = std::llabs(d), sign = d < 0 ? -1 : 1;
        const long long major = (xMajor ? dx : dy) < 0 ? -1 : 1;
        long long quotient = (n - 1) / (2 * n), remainder = (n - 1) % (2 * n);
        for (long long i = 0; i < n; ++i) {
            const long long minor = sign * quotient;
            if (xMajor)
                Put(x1 + major * i, y1 + minor);
            else
                Put(x1 + minor, y1 + major * i);
            remainder += 2 * ad;
            if (remainder >= 2 * n) {
                remainder -= 2 * n;
                ++quotient;
            }
        }
    }

private:
    void Put(long long x, long long y)
    {
        if (x >= m_left && x < m_right && y >= m_top && y < m_bottom)
            reinterpret_cast<QRgb*>(m_bits + (y + m_o.y) * m_stride)[x + m_o.x] = m_rgb;
    }
    // Device column and rows, within the image.
    void FillColumn(int column, int row, int last)
    {
        uchar* p = m_bits + row * m_stride + column * 4;
        for (int y = row; y <= last; ++y, p += m_stride)
            *reinterpret_cast<QRgb*>(p) = m_rgb;
    }
    void FillBlock();
    static constexpr int kLayers = 4;
    CPoint m_o;
    long long m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    QRgb m_rgb = 0;
    uchar* m_bits = nullptr;
    qsizetype m_stride = 0;
    int m_width = 0;
    // The gathered runs of the block of device columns 8 m_block ..
    // 8 m_block + 7: up to kLayers a column, in device rows.
    long long m_block = -1, m_pixels = 0;
    int m_rowLo = 0, m_rowHi = 0;
    int m_layers[8] = {};
    int m_lo[kLayers][8] = {}, m_hi[kLayers][8] = {};
};

// The segments of a one-pixel solid polyline (each without its end point,
// as the device context draws them) set in the pixels: where several
// points share a pixel column (a long series) the vertical runs in it are
// joined and set once. All the pixels are of one colour, so what counts is
// which are set, not in what order.
class ColumnRuns {
public:
    ColumnRuns() = default;
    ~ColumnRuns() { Flush(); }
    ColumnRuns(const ColumnRuns&) = delete;
    ColumnRuns& operator=(const ColumnRuns&) = delete;
    // False when the DC does not draw on an RGB32 image with the plain mode.
    bool Begin(CDC* dc, COLORREF colour)
    {
        m_dc = dc;
        m_colour = colour;
        return m_lines.Begin(dc, colour);
    }
    // The pixels lo .. hi (both set) of column x.
    void Add(long long x, long long lo, long long hi)
    {
        if (m_runHi >= m_runLo && m_runX == x && lo <= m_runHi + 1 && hi >= m_runLo - 1) {
            m_runLo = std::min(m_runLo, lo);
            m_runHi = std::max(m_runHi, hi);
            return;
        }
        Emit();
        m_runX = x;
        m_runLo = lo;
        m_runHi = hi;
    }
    // The segment from (x1, y1) to (x2, y2) without its end point.
    void Step(long long x1, long long y1, long long x2, long long y2)
    {
        const long long dx = x2 - x1, dy = y2 - y1;
        const long long n = std::max(std::llabs(dx), std::llabs(dy));
        if (dx == 0 && n > 0 && n <= 16384) {
            Add(x1, dy > 0 ? y1 : y2 + 1, dy > 0 ? y2 - 1 : y1);
            return;
        }
        if (dx == 1 || dx == -1) {
            if (n == 1) {
                Add(x1, y1, y1); // its start alone
                return;
            }
            if (n <= 16384) {
                // A steep step to the next column: steps 0 .. h - 1 in this
                // column, h .. n - 1 in the next (the device context's
                // rounding of the minor axis).
                const long long h = (n + 2) / 2;
                if (dy > 0) {
                    Add(x1, y1, y1 + h - 1);
                    if (h < n)
                        Add(x2, y1 + h, y1 + n - 1);
                } else {
                    Add(x1, y1 - h + 1, y1);
                    if (h < n)
                        Add(x2, y1 - n + 1, y1 - h);
                }
                return;
            }
        }
        if (n > 16384) {
            Far(x1, y1, x2, y2);
            return;
        }
        m_lines.Line(x1, y1, dx, dy, n);
    }
    // Sets every pixel added.
    void Flush()
    {
        Emit();
        m_lines.Flush();
    }

private:
    void Emit()
    {
        if (m_runHi >= m_runLo)
            m_lines.Run(m_runX, m_runLo, m_runHi);
        m_runHi = m_runLo - 1;
    }
    // Far beyond any surface: the device context clips it.
    void Far(long long x1, long long y1, long long x2, long long y2);
    CDC* m_dc = nullptr;
    COLORREF m_colour = 0;
    ImageLines m_lines;
    long long m_runX = 0, m_runLo = 0, m_runHi = -1;
};

} // namespace detail

// Where ValueToY places the values of a pane's slot by an offset and a scale
// (its percent, log and multi-chart forms are not), those and the plot's
// bottom: a value's row is then as PlaceRows works it out.
bool LinearPlacing(const CFxtUnit& u, int pane, int slot, double* offset, double* scale, double* bottom);

// The rows of n values placed linearly as the unit places a pane's values:
// bottom - (v - offset) * scale rounded, 0 beyond 10,000,000 pixels either
// way, and base - that row where flipped; a value that is not drawn
// (Valid false) gets kNoRow. rows holds n + 8. Returns how many are not
// drawn. Done eight at a time where the processor has the wide registers.
constexpr int kNoRow = INT32_MIN;
int PlaceRows(const float* values, int n, double offset, double scale, double bottom, bool flip, int base,
              int* rows);
// Whether every one of rows[0 .. n) is kNoRow or at most reach (not
// negative) rows from base.
bool RowsNear(const int* rows, int n, int base, int reach);
// The greatest of rows[0 .. n) less the least (0 for none), kNoRow counted
// as the row it is.
long long RowSpread(const int* rows, int n);
// The first of values[from .. n) whose bits, read as a signed word, are at
// least least (n when none is): positive floats order as their values.
int FirstBitsAtLeast(const float* values, int from, int n, int32_t least);

// The ends (one past the last) of the runs of equal positions among
// x[0 .. n), in order: a long series' pixel columns. Kept from one call to
// the next while the runs stay the same (the lines of a paint share them).
// spread (when asked): RowSpread of the positions, kept with the ends.
const std::vector<int>& ColumnEnds(const int* x, int n, long long* spread = nullptr);

// A thin polyline through the points (x[l], y[l]), l in [a, b), column by
// column: ends are ColumnEnds of at least b positions, y is readable up to
// b + 8. Where several points share a pixel column its segments there
// (each without its end point) set every pixel from the lowest to the
// highest row of the points up to the last one of another row than the
// column's last point, and on from there towards the last point, without
// it: one run, from the rows' extremes. The steps to the columns beside go
// from the last point of a column to the first of the next.
void ColumnPolyline(detail::ColumnRuns& runs, const int* x, const int* y, int a, int b, const std::vector<int>& ends);
// The same in pieces: each piece goes on from the last point the one before
// left in join (joined false: a new run), a piece ending where a column
// ends.
struct ColumnJoin {
    long long x = 0, y = 0;
    bool joined = false;
};
// near: the positions and the rows of [a, b) each lie within 16,384 of
// one another (no step between them leaves the pixels).
void ColumnPolyline(detail::ColumnRuns& runs, const int* x, const int* y, int a, int b, const std::vector<int>& ends,
                    ColumnJoin& join, bool near = false);

// The rows of open, high, low and close of n bars, four a bar in that order,
// placed as PlaceRows places values (none is left out).
void PlaceBarRows(const KLineBar* bars, int n, double offset, double scale, double bottom, int* rows);

// Segments (as Segment draws them) and frames (as the resource set's
// DrawFrame draws them) in the selected pen, many in a row: whether they can
// be set in the pixels is found once for all of them, not per line. The pen,
// the mode and the clip must stay as they are while it is used (a bar's
// fills between its lines leave them).
class PenRun {
public:
    explicit PenRun(CDC* dc);
    ~PenRun() { Flush(); }
    PenRun(const PenRun&) = delete;
    PenRun& operator=(const PenRun&) = delete;
    void Segment(int x1, int y1, int x2, int y2);
    void Frame(int left, int top, int right, int bottom);
    // Whether the lines are set in the pixels (Joined only then).
    bool straight() const { return m_fast; }
    // Segments of column x that meet, as one (a bar's lines of no half
    // width), where the lines are set in the pixels: the pixels lo .. hi,
    // both set (none where lo > hi), the current position left at (x, y) as
    // the last of the segments leaves it. Where several bars share a pixel
    // column (a long series) the runs that meet or overlap in it are set
    // once, as one run, when the column changes or on Flush. Anything else
    // drawn over them must Flush first.
    void Joined(int x, long long lo, long long hi, int y)
    {
        if (lo > hi) {
            // No pixel.
        } else if (m_runHi >= m_runLo && m_runX == x && lo <= m_runHi + 1 && hi >= m_runLo - 1) {
            m_runLo = std::min(m_runLo, lo);
            m_runHi = std::max(m_runHi, hi);
        } else {
            if (m_runHi >= m_runLo)
                m_lines.Run(m_runX, m_runLo, m_runHi);
            m_runX = x;
            m_runLo = lo;
            m_runHi = hi;
        }
        m_moved = true;
        m_moveX = x;
        m_moveY = y;
    }
    void Flush();

private:
    CDC* m_dc;
    detail::ImageLines m_lines;
    bool m_fast = false;
    long long m_runX = 0, m_runLo = 0, m_runHi = -1;
    bool m_moved = false;
    int m_moveX = 0, m_moveY = 0;
};

// The selected pen or brush for a scope.
class PenScope {
public:
    PenScope(CDC* dc, int pen) : m_dc(dc), m_old(GdiResources().SelectPen(dc, pen)) {}
    ~PenScope() { GdiResources().RestorePen(m_dc, m_old); }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    CDC* m_dc;
    CPen* m_old;
};

class BrushScope {
public:
    BrushScope(CDC* dc, int brush) : m_dc(dc), m_old(GdiResources().SelectBrush(dc, brush)) {}
    ~BrushScope() { GdiResources().RestoreBrush(m_dc, m_old); }
    BrushScope(const BrushScope&) = delete;
    BrushScope& operator=(const BrushScope&) = delete;

private:
    CDC* m_dc;
    CBrush* m_old;
};

// A pen of a colour and width of our own for a scope.
class ColourPen {
public:
    ColourPen(CDC* dc, COLORREF colour, int width = 1, int style = PS_SOLID)
        : m_dc(dc), m_pen(style, width < 1 ? 1 : width, colour)
    {
        m_old = dc->SelectObject(&m_pen);
    }
    ~ColourPen()
    {
        if (m_old)
            m_dc->SelectObject(m_old);
    }
    ColourPen(const ColourPen&) = delete;
    ColourPen& operator=(const ColourPen&) = delete;

private:
    CDC* m_dc;
    CPen m_pen;
    CPen* m_old = nullptr;
};

// Squares of the selected line: one where a point lies more than 40 pixels
// right of the previous square (the first: of x = 0).
class SelectionMarks {
public:
    SelectionMarks(CDC* dc, bool on, int brush = 3) : m_dc(dc), m_on(on), m_brush(brush) {}
    bool on() const { return m_on; }
    bool drew() const { return m_drew; }
    void At(int x, int y)
    {
        if (!m_on || x - m_last <= 40)
            return;
        // FillBar leaves the bottom row out: five rows.
        GdiResources().FillBar(m_dc, x - 2, y - 2, x + 2, y + 3, m_brush);
        m_last = x;
        m_drew = true;
    }

private:
    CDC* m_dc;
    bool m_on;
    int m_brush;
    int m_last = 0;
    bool m_drew = false;
};

// An off-screen strip of the size: filled with the background, font 1 and
// pen 0 selected, text transparent; all put back when it goes.
class StripDC {
public:
    // filled false: the background is left to Fill (a strip whose every
    // pixel is copied in from a kept picture needs none).
    StripDC(CDC* reference, int width, int height, bool filled = true);
    ~StripDC();
    StripDC(const StripDC&) = delete;
    StripDC& operator=(const StripDC&) = delete;
    bool ok() const { return m_ok; }
    CDC* dc() { return &m_dc; }
    int width() const { return m_width; }
    // As made afresh: the background, font 1, pen 0, a transparent text
    // background; the background only over the top rows where asked (a
    // strip drawn and shown in part).
    void Clear(int rows = INT_MAX);
    // The background over the whole strip, as it was made filled.
    void Fill();

private:
    CDC m_dc;
    CBitmap m_bitmap;
    int m_width = 0, m_height = 0;
    CBitmap* m_oldBitmap = nullptr;
    CFont* m_oldFont = nullptr;
    CPen* m_oldPen = nullptr;
    bool m_ok = false;
};

// Where a pane's plot is drawn: straight on the target, its origin one
// pixel right of the plot's top left and clipped to what the strip would
// show, when the target is an image drawn with no origin or transform of its
// own; else on a StripDC that Finish copies, all but its last column, to
// the plot one pixel in from its left. Either
// way the plot starts as a strip does: background, font 1, pen 0, text
// transparent. A strip cost a fresh bitmap, its fill and a copy per pane.
class PlotDC {
public:
    PlotDC(CDC* target, const RECT& plot);
    ~PlotDC();
    PlotDC(const PlotDC&) = delete;
    PlotDC& operator=(const PlotDC&) = delete;
    bool ok() const { return m_direct ? true : m_strip && m_strip->ok(); }
    CDC* dc() { return m_direct ? &m_directDC : m_strip->dc(); }
    // Puts the plot on the target (a no-op when drawn straight on it).
    void Finish();

private:
    CDC* m_target;
    RECT m_plot;
    bool m_direct = false;
    CDC m_directDC;
    CFont* m_oldFont = nullptr;
    CPen* m_oldPen = nullptr;
    std::unique_ptr<StripDC> m_strip;
};

// The dotted line of the resource set (every step-th pixel from the lower
// end, the upper end left out), set straight in the pixels of an image
// surface: the grid lines of a pane are thousands of single pixels.
void DottedLine(CDC* dc, int x1, int y1, int x2, int y2, COLORREF colour, int step);

// A one-pixel solid polyline in the colour, each segment without its end
// point as the device context draws it, stepped straight in the pixels of
// an image surface (other surfaces, pens and modes go through the DC).
void Polyline1(CDC* dc, const POINT* points, int count, COLORREF colour);

// The slot among the positions x[0 .. n) that holds column c: slot k spans
// [x[k - 1] + half, x[k] + half), the first [x[0] - half, x[0] + half); the
// first slot that holds it, -1 when none does. A move asks it several times
// over thousands of bars: where the positions do not fall (a laid-out
// series) the slots follow one another and it is found by halving.
int SlotAt(const int* x, int n, double half, int c);

// The visible bars that have an x position and a bar (0 when none).
int VisibleBars(const CFxtUnit& u, int capacity = 1 << 30);

// A system text (GBK) converted and drawn at (x, y); its extent.
SIZE DrawText(CDC* dc, int x, int y, COLORREF colour, const char* gbk);
// The same where the extent is not wanted: the text is laid out once.
void PutText(CDC* dc, int x, int y, COLORREF colour, const char* gbk);
// A text already in the display script (security names) drawn as it is.
SIZE DrawShown(CDC* dc, int x, int y, COLORREF colour, const char* big5);
// The extent the text would take.
SIZE MeasureText(CDC* dc, const char* gbk);
// The four pixels left, above, below and right of (x, y).
void FourPixels(CDC* dc, int x, int y, COLORREF colour);
// A filled circle of radius 3 in the colour, outlined in it.
void Dot(CDC* dc, int x, int y, COLORREF colour);
// The program's small icons by resource number, 16 x 16 from (x, y): 701 to
// 709 of the icon line, 720/721 buy, 722/723 sell, 730 to 734 the event
// marks, 740/741 the colour-K caption and 742/743 the trade-system caption
// (the odd numbers highlighted). 0 when there is no such icon.
int DrawIcon(CDC* dc, int id, int x, int y);
// The scheme's indicator colour k (0..5, modulo).
COLORREF IndicatorColour(int k);
// The colour a formula gives a line, or CLR_INVALID when it gives none.
COLORREF OwnLineColour(const tag_INDEXINFO* info, int line);

} // namespace fxtpaint

// The tower line of the visible bars of a bar array in a pane (slot 0's
// scale): the main chart kind 4 and the special chart "TOW".
void FxtPaintTower(CDC* dc, const CFxtUnit& u, const KLineBar* bars, int pane);
