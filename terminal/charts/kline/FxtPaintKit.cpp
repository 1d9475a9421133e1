/*
 * Draws chart strips, lines, marks and texts, writing pixels straight into the target's RGB32
 * image where that is possible and leaving the rest to the device context. PlotDC or StripDC gives
 * the surface; LinearPlacing yields an offset, scale and bottom, PlaceRows and PlaceBarRows turn
 * values into pixel rows with them, and ColumnPolyline joins such rows into vertical runs using
 * the column ends from ColumnEnds. The array loops exist in a plain and an AVX2 form chosen at run
 * time, so a change to one must be made in the other or the picture depends on the processor.
 * Steps longer than 16384 pixels go to the device context. ColumnEnds and the thin pen test keep
 * their last result per thread.
 */
#include "terminal/charts/kline/FxtPaintKit.h"

#include "terminal/view/units/UnitTypes.h"

#include "platform/base/CpuFeatures.h"
#include "shared/TextConvert.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace fxtpaint {

// Makes an off-screen bitmap of the given size, matching the reference, and selects the kit's
// standard font and pen into it. The previous bitmap, font and pen are kept for the destructor.
// m_ok is set last, after everything has been selected, because the destructor takes it to mean
// that there are three objects to put back.
StripDC::StripDC(CDC* reference, int width, int height, bool filled)
{
    // The device context must exist before the bitmap is selected into it; if either cannot be
    // made, nothing has been selected yet and the constructor can simply leave.
    if (!reference || !m_dc.CreateCompatibleDC(reference) || !m_bitmap.CreateCompatibleBitmap(reference, width, height))
        return;
    m_oldBitmap = m_dc.SelectObject(&m_bitmap);
    const RECT all{0, 0, width, height};
    if (filled)
        m_dc.FillSolidRect(&all, SchemeColour(kSlotBackground));
    else
        m_dc.SetBkColor(SchemeColour(kSlotBackground)); // as the fill leaves it
    CGdiResourceSet& gdi = GdiResources();
    m_oldFont = gdi.SelectFont(&m_dc, 1);
    m_oldPen = gdi.SelectPen(&m_dc, 0);
    m_dc.SetBkMode(TRANSPARENT);
    m_width = width;
    m_height = height;
    m_ok = true;
}

void StripDC::Fill()
{
    if (!m_ok)
        return;
    const RECT all{0, 0, m_width, m_height};
    m_dc.FillSolidRect(&all, SchemeColour(kSlotBackground));
}

// Readies the strip for another use by repainting only its top rows, so the caller pays for no
// more than it drew on. rows is clamped to 0 .. m_height. Font, pen and background mode go back to
// what the constructor chose; the objects selected here are not stored, so m_oldFont and m_oldPen
// still name the ones from before the constructor.
void StripDC::Clear(int rows)
{
    if (!m_ok)
        return;
    const RECT all{0, 0, m_width, std::clamp(rows, 0, m_height)};
    m_dc.FillSolidRect(&all, SchemeColour(kSlotBackground));
    CGdiResourceSet& gdi = GdiResources();
    gdi.SelectFont(&m_dc, 1);
    gdi.SelectPen(&m_dc, 0);
    m_dc.SetBkMode(TRANSPARENT);
}

// The old objects go back in before the members are destroyed, as a bitmap must not be deleted
// while it is selected into a device context.
StripDC::~StripDC()
{
    if (!m_ok)
        return;
    CGdiResourceSet& gdi = GdiResources();
    gdi.RestorePen(&m_dc, m_oldPen);
    gdi.RestoreFont(&m_dc, m_oldFont);
    m_dc.SelectObject(m_oldBitmap);
}

// Chooses between painting on the target itself and painting on a strip that Finish copies over.
// The direct way needs a painter, an RGB32 image, no viewport origin and no transform, so that
// logical and device pixels coincide. Both ways give the caller the same coordinates: 0,0 is the
// pixel at plot.left + 1, plot.top.
PlotDC::PlotDC(CDC* target, const RECT& plot) : m_target(target), m_plot(plot)
{
    const int w = plot.right - plot.left, h = plot.bottom - plot.top;
    QPainter* painter = target ? target->painter() : nullptr;
    QImage* image = target ? target->surface() : nullptr;
    if (painter && image && image->format() == QImage::Format_RGB32 && target->GetViewportOrg() == CPoint() &&
        painter->transform().isIdentity()) {
        m_directDC.AttachPainter(painter);
        if (m_directDC.canDraw()) {
            m_direct = true;
            // The origin is set before the clip because the clip rectangle is given in logical
            // coordinates. The width is w - 1, which leaves the column at plot.left alone just as
            // Finish does: a plot from 10 to 110 has w = 100 and paints the 99 device columns 11
            // .. 109.
            m_directDC.SetViewportOrg(plot.left + 1, plot.top);
            m_directDC.IntersectClipRect(0, 0, w - 1, h);
            m_directDC.FillSolidRect(0, 0, w - 1, h, SchemeColour(kSlotBackground));
            CGdiResourceSet& gdi = GdiResources();
            m_oldFont = gdi.SelectFont(&m_directDC, 1);
            m_oldPen = gdi.SelectPen(&m_directDC, 0);
            m_directDC.SetBkMode(TRANSPARENT);
            return;
        }
    }
    // Also reached when the painter could be attached but m_directDC cannot draw; m_direct has not
    // been set then.
    m_strip = std::make_unique<StripDC>(target, w, h);
}

// Only the direct way has something to restore here, since a strip puts its own objects back in
// its destructor.
PlotDC::~PlotDC()
{
    if (!m_direct)
        return;
    CGdiResourceSet& gdi = GdiResources();
    gdi.RestorePen(&m_directDC, m_oldPen);
    gdi.RestoreFont(&m_directDC, m_oldFont);
}

// Copies the strip to the target. In the strip way nothing shows until this is called, so it must
// come after the last drawing and before the PlotDC goes away; in the direct way the pixels are
// already in place and it does nothing.
void PlotDC::Finish()
{
    if (m_direct || !m_strip || !m_strip->ok())
        return;
    m_target->BitBlt(m_plot.left + 1, m_plot.top, m_plot.right - m_plot.left - 1, m_plot.bottom - m_plot.top,
                     m_strip->dc(), 0, 0, SRCCOPY);
}

// Sets one pixel every step pixels, from the lesser end up to but not including the greater one,
// whichever way round the ends are given. Only horizontal and vertical lines on an RGB32 image are
// done here; a slanted line, another format or a step of zero or less goes to DrawDottedLine,
// which also keeps the division and the loop below from seeing a bad step.
void DottedLine(CDC* dc, int x1, int y1, int x2, int y2, COLORREF colour, int step)
{
    QImage* image = dc ? dc->surface() : nullptr;
    RECT clip{};
    if (!image || image->format() != QImage::Format_RGB32 || step <= 0 || (x1 != x2 && y1 != y2) ||
        dc->GetClipBox(&clip) == RGN_ERROR) {
        GdiResources().DrawDottedLine(dc, x1, y1, x2, y2, colour, step);
        return;
    }
    const CPoint origin = dc->GetViewportOrg();
    const QRgb rgb = plat::ToQColor(colour).rgb();
    const bool vertical = x1 == x2;
    // fixed is the coordinate the line keeps, v below the one it runs along. The clip box is in
    // logical coordinates and the image size in device ones, so the kept coordinate is tested once
    // against each. The sums are done in 64 bits so that extreme coordinates cannot overflow.
    const long long fixed = vertical ? x1 : y1;
    const long long fixedDevice = fixed + (vertical ? origin.x : origin.y);
    const long long fixedLo = vertical ? clip.left : clip.top, fixedHi = vertical ? clip.right : clip.bottom;
    const long long fixedLimit = vertical ? image->width() : image->height();
    if (fixed < fixedLo || fixed >= fixedHi || fixedDevice < 0 || fixedDevice >= fixedLimit)
        return;
    long long from = std::min(vertical ? y1 : x1, vertical ? y2 : x2);
    long long to = std::max(vertical ? y1 : x1, vertical ? y2 : x2);
    const long long offset = vertical ? origin.y : origin.x;
    // The image edge brought into logical coordinates: device 0 is logical -offset. lo and hi thus
    // bound the line by clip and image together, and the pixel writes need no further test.
    const long long lo = std::max<long long>(vertical ? clip.top : clip.left, -offset);
    const long long hi = std::min<long long>(vertical ? clip.bottom : clip.right,
                                             (vertical ? image->height() : image->width()) - offset);
    // Skips whole steps so that the dots keep their phase when the start is cut off: from = 0, lo
    // = 10, step = 4 adds (10 + 3) / 4 * 4 = 12, and the first dot is at 12, where the uncut line
    // has one too.
    if (from < lo)
        from += (lo - from + step - 1) / step * step;
    to = std::min(to, hi);
    for (long long v = from; v < to; v += step) {
        const int dx = static_cast<int>(vertical ? fixedDevice : v + offset);
        const int dy = static_cast<int>(vertical ? v + offset : fixedDevice);
        reinterpret_cast<QRgb*>(image->scanLine(dy))[dx] = rgb;
    }
}

// Draws a one pixel line through the points as column runs when Begin accepts the device context,
// otherwise with a pen and the context's own Polyline. Fewer than two points draw nothing.
void Polyline1(CDC* dc, const POINT* points, int count, COLORREF colour)
{
    if (!dc || !points || count < 2)
        return;
    detail::ColumnRuns runs;
    if (!runs.Begin(dc, colour)) {
        ColourPen pen(dc, colour);
        dc->Polyline(points, count);
        return;
    }
    for (int k = 1; k < count; ++k)
        runs.Step(points[k - 1].x, points[k - 1].y, points[k].x, points[k].y);
    runs.Flush();
}

namespace {

// A scaled distance of this size or more, either way, gives row 0 instead of a cast that could
// leave the range of int.
constexpr double kRowGuard = 10000000.0; // ValueToY's

// A value's row is bottom less its scaled distance from offset, plus 0.5 and cut to an int. With
// offset 10, scale 20 and bottom 300 the value 12.5 gives g = 50 and row 250; flipped with base
// 400 it becomes 150. Values that are not Valid get kNoRow, and their number is returned. The cut
// is toward zero, so rows above the top edge round differently from those below it: -3.2 becomes
// -2.
int PlaceRowsPlain(const float* values, int n, double offset, double scale, double bottom, bool flip, int base,
                   int* rows)
{
    int missing = 0;
    for (int i = 0; i < n; ++i) {
        const float v = values[i];
        if (!Valid(v)) {
            rows[i] = kNoRow;
            ++missing;
            continue;
        }
        const double g = (v - offset) * scale;
        const int y = g > -kRowGuard && g < kRowGuard ? static_cast<int>(bottom - g + 0.5) : 0;
        rows[i] = flip ? base - y : y;
    }
    return missing;
}

#if defined(__x86_64__)
// The same steps in the same order on four doubles at a time (no fused
// multiply-add: the rounding stays the plain form's).
__attribute__((target("avx2"))) inline __m128i PlaceFourAvx2(__m128 v, __m256d offset, __m256d scale, __m256d bottom)
{
    // Floats are widened to double before the subtraction, as the plain form's mixed arithmetic
    // does; working in single precision could move a row by one.
    const __m256d g = _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtps_pd(v), offset), scale);
    // -guard < g < guard, as |g| < guard (neither holds for no number).
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), g);
    const __m256d inside = _mm256_cmp_pd(magnitude, _mm256_set1_pd(kRowGuard), _CMP_LT_OQ);
    const __m256d y = _mm256_add_pd(_mm256_sub_pd(bottom, g), _mm256_set1_pd(0.5));
    // Lanes outside the guard are masked to 0.0 and so convert to row 0, and the conversion cuts
    // toward zero like the plain cast.
    return _mm256_cvttpd_epi32(_mm256_and_pd(y, inside));
}

// Places eight values a pass and leaves the last n % 8 to the plain form. Flip is a template
// argument so that the loop carries no test for it.
template <bool Flip>
__attribute__((target("avx2"))) int PlaceRowsAvx2(const float* values, int n, double offset, double scale,
                                                  double bottom, int base, int* rows)
{
    const __m256d vo = _mm256_set1_pd(offset), vs = _mm256_set1_pd(scale), vb = _mm256_set1_pd(bottom);
    const __m256i vbase = _mm256_set1_epi32(base);
    const __m256i invalid = _mm256_set1_epi32(static_cast<int>(CALC_INVALID_BITS));
    const __m256i exponent = _mm256_set1_epi32(0x7F800000), none = _mm256_set1_epi32(kNoRow);
    // Each lane counts its values not drawn (a mask is -1).
    __m256i missing = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(values + i);
        const __m256i bits = _mm256_castps_si256(v);
        // A value is not drawn when its bits are the invalid pattern or its exponent bits are all
        // ones, which in IEEE 754 means an infinity or no number. This stands in for the plain
        // form's Valid and has to agree with it.
        const __m256i bad = _mm256_or_si256(_mm256_cmpeq_epi32(bits, invalid),
                                            _mm256_cmpeq_epi32(_mm256_and_si256(bits, exponent), exponent));
        const __m128i lo = PlaceFourAvx2(_mm256_castps256_ps128(v), vo, vs, vb);
        const __m128i hi = PlaceFourAvx2(_mm256_extractf128_ps(v, 1), vo, vs, vb);
        __m256i y = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        if (Flip)
            y = _mm256_sub_epi32(vbase, y);
        // kNoRow goes in after the flip; put in earlier, it would be turned into base - kNoRow and
        // no longer be recognised.
        y = _mm256_blendv_epi8(y, none, bad);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows + i), y);
        missing = _mm256_sub_epi32(missing, bad);
    }
    alignas(32) int lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), missing);
    int count = 0;
    for (const int k : lanes)
        count += k;
    // The pointers move on by i and the count of the remaining values is added to that of the
    // lanes.
    return count + PlaceRowsPlain(values + i, n - i, offset, scale, bottom, Flip, base, rows + i);
}

// One bar a step, its four prices in one register. No price is tested with Valid, so none is
// marked kNoRow; one that is no number fails the guard and lands on row 0.
__attribute__((target("avx2"))) void PlaceBarRowsAvx2(const KLineBar* bars, int n, double offset, double scale,
                                                     double bottom, int* rows)
{
    const __m256d vo = _mm256_set1_pd(offset), vs = _mm256_set1_pd(scale), vb = _mm256_set1_pd(bottom);
    for (int i = 0; i < n; ++i) {
        // Reads four floats from open onward, which relies on open, high, low and close lying next
        // to each other in KLineBar in that order.
        const __m128 v = _mm_loadu_ps(&bars[i].open);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + 4 * i), PlaceFourAvx2(v, vo, vs, vb));
    }
}

// The boundaries of runs of equal positions: bit i of the bytes set where
// x[i] is the last of its run.
__attribute__((target("avx2"))) int ColumnBitsAvx2(const int* x, int n, uint8_t* bits)
{
    int i = 0;
    // Nine positions are needed for eight bits, since each is compared with its successor. The
    // return value is a multiple of 8, and the caller does the rest, among them the last position,
    // which has no successor.
    for (; i + 9 <= n; i += 8) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i + 1));
        // The comparison marks equal neighbours, so its complement marks the ends: 5 5 5 6 6 7 7 7
        // followed by 8 sets bits 2, 4 and 7, which is 148.
        bits[i / 8] = static_cast<uint8_t>(~_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(here, next))));
    }
    return i;
}

// The least and greatest of y[0 .. n) for 1 <= n <= 8 (y readable to y + 8).
__attribute__((target("avx2"), always_inline)) inline void SpanAvx2(const int* y, int n, int* lo, int* hi)
{
    // All eight lanes are loaded whatever n is. Those from n on are then replaced by y[0], which
    // is in the span anyway and so cannot change the result.
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
    const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i w = _mm256_blendv_epi8(_mm256_set1_epi32(y[0]), v, keep);
    // Folds eight lanes to one: first against the other half of the register, then against the
    // other pair, then against the neighbour, after which lane 0 holds the extreme of all.
    __m256i mn = _mm256_min_epi32(w, _mm256_permute2x128_si256(w, w, 1));
    __m256i mx = _mm256_max_epi32(w, _mm256_permute2x128_si256(w, w, 1));
    mn = _mm256_min_epi32(mn, _mm256_shuffle_epi32(mn, 0x4E));
    mx = _mm256_max_epi32(mx, _mm256_shuffle_epi32(mx, 0x4E));
    mn = _mm256_min_epi32(mn, _mm256_shuffle_epi32(mn, 0xB1));
    mx = _mm256_max_epi32(mx, _mm256_shuffle_epi32(mx, 0xB1));
    *lo = _mm256_cvtsi256_si32(mn);
    *hi = _mm256_cvtsi256_si32(mx);
}

// The least and greatest of y[0 .. t], t the last index below n - 1 whose
// row is not y[n - 1]'s, for 2 <= n <= 8 (y readable to y + 8); false when
// there is none.
__attribute__((target("avx2"), always_inline)) inline bool ChainExtremesAvx2(const int* y, int n, int last, int* lo, int* hi)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
    const unsigned same =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, _mm256_set1_epi32(last)))));
    // Keeps the bits of indices 0 .. n - 2, dropping the last point itself and whatever was loaded
    // beyond it. For 5 9 7 7 with last = 7, same has bits 2 and 3 and other is left with bits 0
    // and 1.
    const unsigned other = ~same & ((1u << (n - 1)) - 1);
    // Also keeps zero from __builtin_clz below, whose result is undefined for it.
    if (other == 0)
        return false;
    // The highest set bit is t, so 32 less the leading zeros is t + 1, the number of points to
    // span; in the example 2, giving 5 and 9.
    SpanAvx2(y, 32 - __builtin_clz(other), lo, hi);
    return true;
}

#endif

// The loop form of the same search, for columns of any length. Points at the end that stay on
// last's row are passed over because they add no pixel besides last's own, which the caller treats
// separately.
bool ChainExtremesPlain(const int* y, int n, int last, int* lo, int* hi)
{
    int t = n - 2;
    while (t >= 0 && y[t] == last)
        --t;
    if (t < 0)
        return false;
    int a = y[0], b = y[0];
    for (int k = 1; k <= t; ++k) {
        a = std::min(a, y[k]);
        b = std::max(b, y[k]);
    }
    *lo = a;
    *hi = b;
    return true;
}

// The longest step, in either direction, that is drawn as pixels; the same 16384 is used by the
// pen functions further down. The arguments are 64 bits wide so that the differences cannot
// overflow.
bool StepWithin(long long x1, long long y1, long long x2, long long y2)
{
    return std::llabs(x2 - x1) <= 16384 && std::llabs(y2 - y1) <= 16384;
}

// Needs n >= 1, as y[0] starts both extremes.
void SpanPlain(const int* y, int n, int* lo, int* hi)
{
    int a = y[0], b = y[0];
    for (int k = 1; k < n; ++k) {
        a = std::min(a, y[k]);
        b = std::max(b, y[k]);
    }
    *lo = a;
    *hi = b;
}

// Walks the points [a, b) a column at a time, a column being a run of equal x. Each is joined to
// the one before by a Step, and the up and down inside it becomes a single run, so thousands of
// points on one pixel column cost one Add. Near is the caller's promise that no step or span
// exceeds the 16384 limit, and drops those tests.
template <bool Near, typename Extremes, typename Span>
[[gnu::always_inline]] inline void ColumnPolylineBody(detail::ColumnRuns& runs, const int* x, const int* y, int a,
                                                      int b, const std::vector<int>& ends, ColumnJoin& join,
                                                      Extremes extremes, Span span)
{
    long long px = join.x, py = join.y;
    bool joined = join.joined;
    // The first end beyond a belongs to the column that holds a, so a range may start in the
    // middle of a column; the min with b below lets it stop in the middle of one as well.
    size_t c = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), a) - ends.begin());
    for (int l = a; l < b && c < ends.size(); ++c) {
        const int e = std::min(ends[c], b);
        const int cx = x[l];
        // Starts from the last point of the previous column, or of the previous call when join
        // brought one in.
        if (joined)
            runs.Step(px, py, cx, y[l]);
        const int last = y[e - 1];
        int lo = 0, hi = 0;
        // Taken when a further point follows in this range and the step to it is short enough for
        // pixels. Otherwise nothing here is sure to set the pixel of the last point, and the
        // branch below leaves it out.
        if (e - l >= 2 && e < b && (Near || StepWithin(cx, last, x[e], y[e]))) {
            // The step to the next point sets this column's pixel of the
            // last point (its first), and the segments here set every
            // other row between the least and the greatest of the points:
            // together, one run from the least to the greatest.
            span(y + l, e - l, &lo, &hi);
            if (Near || static_cast<long long>(hi) - lo <= 16384) {
                runs.Add(cx, lo, hi);
            } else {
                for (int k = l + 1; k < e; ++k)
                    runs.Step(cx, y[k - 1], cx, y[k]);
            }
        } else if (e - l >= 2 && extremes(y + l, e - l, last, &lo, &hi)) {
            // The limit is checked over the whole reach with last included, since the path goes
            // there too, even though last's own pixel is not part of the run.
            if (static_cast<long long>(std::max(hi, last)) - std::min(lo, last) <= 16384) {
                // The run stops one row short of last unless the path already crossed it. With lo
                // = 5, hi = 6 and last = 9 it is 5 .. 8; with lo = hi = 12 and last = 9 it is 10
                // .. 12; with lo = 5, hi = 9 and last = 7 it is 5 .. 9, row 7 having been passed.
                runs.Add(cx, std::min<long long>(lo, last + 1LL), std::max<long long>(hi, last - 1LL));
            } else {
                // Steps too long for the pixels are the device context's.
                for (int k = l + 1; k < e; ++k)
                    runs.Step(cx, y[k - 1], cx, y[k]);
            }
        }
        px = cx;
        py = last;
        joined = true;
        l = e;
    }
    // Hands the end point back, so that the next range continues the line without a gap.
    join = ColumnJoin{px, py, joined};
}

#if defined(__x86_64__)
template <bool Near>
__attribute__((target("avx2"))) void ColumnPolylineAvx2(detail::ColumnRuns& runs, const int* x, const int* y, int a,
                                                       int b, const std::vector<int>& ends, ColumnJoin& join)
{
    // Functors with their own target attribute, so that the AVX2 helpers can be inlined into them;
    // columns of more than eight points use the plain loops.
    struct Wide {
        __attribute__((target("avx2"))) bool operator()(const int* v, int n, int last, int* lo, int* hi) const
        {
            return n <= 8 ? ChainExtremesAvx2(v, n, last, lo, hi) : ChainExtremesPlain(v, n, last, lo, hi);
        }
    };
    struct WideSpan {
        __attribute__((target("avx2"))) void operator()(const int* v, int n, int* lo, int* hi) const
        {
            if (n <= 8)
                SpanAvx2(v, n, lo, hi);
            else
                SpanPlain(v, n, lo, hi);
        }
    };
    ColumnPolylineBody<Near>(runs, x, y, a, b, ends, join, Wide{}, WideSpan{});
}
#endif

} // namespace

// Returns, for each run of equal positions, the index just past it: 5 5 5 6 6 gives 3 and 5.
// spread, when asked for, receives the greatest position less the least. The reference is to a
// vector of this thread and holds only until the next call with other positions, so a caller that
// needs it longer has to copy it.
const std::vector<int>& ColumnEnds(const int* x, int n, long long* spread)
{
    // The lines of a paint ask with the same positions one after another:
    // those of the last call are kept, and a plain comparison of them finds
    // the ends unchanged without walking the positions again.
    static thread_local std::vector<int> keptX, ends;
    static thread_local std::vector<uint8_t> bits;
    static thread_local bool kept = false;
    static thread_local long long keptSpread = 0;
    n = std::max(n, 0);
    if (kept && keptX.size() == static_cast<size_t>(n) &&
        (n == 0 || std::memcmp(keptX.data(), x, sizeof(int) * size_t(n)) == 0)) {
        if (spread)
            *spread = keptSpread;
        return ends;
    }
    // Cleared to zero because the loop for the rest only sets bits. The one byte more than n / 8
    // holds the positions after the last full eight.
    bits.assign(static_cast<size_t>(n) / 8 + 1, 0);
    int i = 0;
#if defined(__x86_64__)
    static const bool avx2 = QOR_CPU_SUPPORTS("avx2");
    if (avx2)
        i = ColumnBitsAvx2(x, n, bits.data());
#endif
    // The last position ends its run by definition; testing for it first keeps x[n] from being
    // read.
    for (; i < n; ++i)
        if (i == n - 1 || x[i] != x[i + 1])
            bits[size_t(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
    ends.clear();
    for (int k = 0; k < n; ++k)
        if (bits[size_t(k / 8)] >> (k % 8) & 1)
            ends.push_back(k + 1);
    // The positions are copied, not pointed to, so a caller may reuse or change its array and the
    // comparison above will still notice.
    keptX.assign(x, x + n);
    keptSpread = RowSpread(x, n);
    kept = true;
    if (spread)
        *spread = keptSpread;
    return ends;
}

// Draws the points [a, b) of a line whose column ends are already known; ends must come from
// ColumnEnds for this same x. Pass near as true only when no step between neighbouring points or
// span within a column can exceed 16384. y must be readable for eight ints from the start of a
// column of two to eight points, which can reach six past b.
void ColumnPolyline(detail::ColumnRuns& runs, const int* x, const int* y, int a, int b, const std::vector<int>& ends,
                    ColumnJoin& join, bool near)
{
#if defined(__x86_64__)
    static const bool avx2 = QOR_CPU_SUPPORTS("avx2");
    if (avx2) {
        if (near)
            ColumnPolylineAvx2<true>(runs, x, y, a, b, ends, join);
        else
            ColumnPolylineAvx2<false>(runs, x, y, a, b, ends, join);
        return;
    }
#endif
    if (near)
        ColumnPolylineBody<true>(runs, x, y, a, b, ends, join, ChainExtremesPlain, SpanPlain);
    else
        ColumnPolylineBody<false>(runs, x, y, a, b, ends, join, ChainExtremesPlain, SpanPlain);
}

// For a range that stands alone: it starts from a fresh join, and its end point is dropped.
void ColumnPolyline(detail::ColumnRuns& runs, const int* x, const int* y, int a, int b, const std::vector<int>& ends)
{
    ColumnJoin join;
    ColumnPolyline(runs, x, y, a, b, ends, join);
}

// Finds the offset, scale and bottom with which PlaceRows and PlaceBarRows can place a pane's
// slot. It returns false, leaving the outputs untouched, for a pane or slot out of range, an empty
// slot, the second pane in the US_FXT_MULTI style and the axis modes refused below; the caller
// then needs another way to find the rows.
bool LinearPlacing(const CFxtUnit& u, int pane, int slot, double* offset, double* scale, double* bottom)
{
    if (pane < 0 || pane >= u.geo.paneCount || slot < 0 || slot >= kFxtMaxSlots)
        return false;
    const FxtPane& p = u.geo.panes[pane];
    const FxtEntry* e = p.entries[slot];
    if (p.entryCount == 0 || !e || (u.style == US_FXT_MULTI && pane == 1))
        return false;
    // Axis mode 3 rules out every slot of the first pane, while mode 4 below rules out only the
    // K-lines and the main chart indicators.
    if (pane == 0 && u.geo.axisMode == 3)
        return false;
    if (pane == 0 && ((slot == 0 && e->kind == FXK_KLINE) || e->IsMainChartIndicator())) {
        if (u.geo.axisMode == 4)
            return false;
        *offset = p.rawMin;
        *scale = p.rawPixelsPerUnit;
    } else if (slot > 0) {
        // A slot after the first is stretched over the full plot height by its own range: 20 to 80
        // on 300 pixels gives scale 5, so 50 lies 150 rows above the bottom. A range of 0.0001 or
        // less takes scale 1.0 rather than a division by almost nothing.
        const double range = e->maxValue - e->minValue;
        *offset = e->minValue;
        *scale = range > 0.0001 ? p.PlotHeight() / range : 1.0;
    } else {
        *offset = p.minValue;
        *scale = p.pixelsPerUnit;
    }
    *bottom = p.plotRect.bottom;
    return true;
}

// Writes four rows a bar, in the order open, high, low, close, so rows must have room for 4 * n.
void PlaceBarRows(const KLineBar* bars, int n, double offset, double scale, double bottom, int* rows)
{
#if defined(__x86_64__)
    static const bool avx2 = QOR_CPU_SUPPORTS("avx2");
    if (avx2) {
        PlaceBarRowsAvx2(bars, n, offset, scale, bottom, rows);
        return;
    }
#endif
    for (int i = 0; i < n; ++i) {
        const float v[4] = {bars[i].open, bars[i].high, bars[i].low, bars[i].close};
        for (int k = 0; k < 4; ++k) {
            const double g = (v[k] - offset) * scale;
            // The guard also catches a price that is no number, as both comparisons fail for it;
            // it gets row 0, not kNoRow.
            rows[4 * i + k] = g > -kRowGuard && g < kRowGuard ? static_cast<int>(bottom - g + 0.5) : 0;
        }
    }
}

namespace {

// Whether each row lies within reach of base, with kNoRow passing as if it did. The difference is
// taken in 64 bits, because kNoRow or a far row less base could overflow an int. An empty range
// counts as near.
bool RowsNearPlain(const int* rows, int n, int base, int reach)
{
    bool near = true;
    for (int i = 0; i < n; ++i)
        near &= rows[i] == kNoRow || std::llabs(static_cast<long long>(rows[i]) - base) <= reach;
    return near;
}

#if defined(__x86_64__)
// Eight rows a step, each against the least and the greatest row in reach.
__attribute__((target("avx2"))) bool RowsNearAvx2(const int* rows, int n, int base, int reach)
{
    // The bounds are cut to the range of int before the cast; a bound cut this way excludes
    // nothing, since no row can lie beyond it. Base 100 with reach 50 gives 50 .. 150.
    const long long least = std::max<long long>(static_cast<long long>(base) - reach, INT32_MIN);
    const long long most = std::min<long long>(static_cast<long long>(base) + reach, INT32_MAX);
    const __m256i lo = _mm256_set1_epi32(static_cast<int>(least)), hi = _mm256_set1_epi32(static_cast<int>(most)),
                  none = _mm256_set1_epi32(kNoRow);
    __m256i far = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + i));
        const __m256i beyond = _mm256_or_si256(_mm256_cmpgt_epi32(lo, v), _mm256_cmpgt_epi32(v, hi));
        // Lanes holding kNoRow are taken out before the result is gathered. far is looked at only
        // once, after the loop.
        far = _mm256_or_si256(far, _mm256_andnot_si256(_mm256_cmpeq_epi32(v, none), beyond));
    }
    return _mm256_testz_si256(far, far) && RowsNearPlain(rows + i, n - i, base, reach);
}
#endif

} // namespace

namespace {

// lo and hi come in as the extremes found so far, which lets the AVX2 form pass its own and have
// the last few rows added.
long long RowSpreadPlain(const int* rows, int n, int lo, int hi)
{
    for (int i = 0; i < n; ++i) {
        lo = std::min(lo, rows[i]);
        hi = std::max(hi, rows[i]);
    }
    return static_cast<long long>(hi) - lo;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) long long RowSpreadAvx2(const int* rows, int n)
{
    __m256i lo = _mm256_set1_epi32(rows[0]), hi = lo;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + i));
        lo = _mm256_min_epi32(lo, v);
        hi = _mm256_max_epi32(hi, v);
    }
    alignas(32) int a[8], b[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(a), lo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(b), hi);
    return RowSpreadPlain(rows + i, n - i, *std::min_element(a, a + 8), *std::max_element(b, b + 8));
}
#endif

} // namespace

namespace {

// Compares the floats by their bits as signed integers. For values that are not negative this is
// the order of the numbers, and negative ones, having the sign bit set, come below all of those.
// With least = 0x3F800000, the bits of 1.0f, it finds the first value of 1.0 or more, a positive
// infinity or no number with a clear sign bit included.
int FirstBitsAtLeastPlain(const float* values, int from, int n, int32_t least)
{
    for (int i = from; i < n; ++i) {
        int32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        if (bits >= least)
            return i;
    }
    return n;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) int FirstBitsAtLeastAvx2(const float* values, int from, int n, int32_t least)
{
    // AVX2 compares signed integers only for greater, so at least is asked as greater than least -
    // 1.
    const __m256i below = _mm256_set1_epi32(least - 1);
    int i = from;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        const __m256i hit = _mm256_cmpgt_epi32(v, below);
        const unsigned hits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(hit)));
        // Lane 0 is the lowest bit, so the trailing zeros count the lanes before the first hit.
        if (hits)
            return i + __builtin_ctz(hits);
    }
    return FirstBitsAtLeastPlain(values, i, n, least);
}
#endif

} // namespace

// Returns n when no value qualifies, so the result can serve directly as the end of a range.
int FirstBitsAtLeast(const float* values, int from, int n, int32_t least)
{
#if defined(__x86_64__)
    static const bool avx2 = QOR_CPU_SUPPORTS("avx2");
    // least - 1 must be a word: INT32_MIN takes every value.
    if (avx2 && least > INT32_MIN)
        return FirstBitsAtLeastAvx2(values, from, n, least);
#endif
    return FirstBitsAtLeastPlain(values, from, n, least);
}

// Greatest row less the least, 0 for an empty array. kNoRow is not skipped here, unlike in
// RowsNear, and widens the spread like any other row. The check on n also protects the forms that
// start from rows[0].
long long RowSpread(const int* rows, int n)
{
    if (n <= 0)
        return 0;
#if defined(__x86_64__)
    static const bool avx2 = QOR_CPU_SUPPORTS("avx2");
    if (avx2)
        return RowSpreadAvx2(rows, n);
#endif
    return RowSpreadPlain(rows, n, rows[0], rows[0]);
}

bool RowsNear(const int* rows, int n, int base, int reach)
{
#if defined(__x86_64__)
    static const bool avx2 = QOR_CPU_SUPPORTS("avx2");
    if (avx2)
        return RowsNearAvx2(rows, n, base, reach);
#endif
    return RowsNearPlain(rows, n, base, reach);
}

// Returns how many values got kNoRow, so 0 tells the caller that the rows have no gaps. base
// matters only when flip is set.
int PlaceRows(const float* values, int n, double offset, double scale, double bottom, bool flip, int base, int* rows)
{
    if (n <= 0)
        return 0;
#if defined(__x86_64__)
    static const bool avx2 = QOR_CPU_SUPPORTS("avx2");
    if (avx2)
        return flip ? PlaceRowsAvx2<true>(values, n, offset, scale, bottom, base, rows)
                    : PlaceRowsAvx2<false>(values, n, offset, scale, bottom, base, rows);
#endif
    return PlaceRowsPlain(values, n, offset, scale, bottom, flip, base, rows);
}

namespace {

#if defined(__x86_64__)
// One row of FillRowsAvx2, `ahead` rows past the distances kept.
template <int Depth>
__attribute__((target("avx2"), always_inline)) inline void FillRowAvx2(uchar* p, const __m256i* distance,
                                                                      const __m256i* length, __m256i colour, int ahead)
{
    const __m256i step = _mm256_set1_epi32(ahead);
    // The top bit was flipped in both numbers to make the signed comparison act as an unsigned
    // one. Flipping it equals adding 2^31, so rows can be added to the distance without undoing
    // it.
    __m256i outside = _mm256_cmpgt_epi32(_mm256_add_epi32(distance[0], step), length[0]);
    // A pixel stays as it was only when it lies outside all the runs of its column.
    for (int k = 1; k < Depth; ++k)
        outside = _mm256_and_si256(outside, _mm256_cmpgt_epi32(_mm256_add_epi32(distance[k], step), length[k]));
    __m256i* at = reinterpret_cast<__m256i*>(p);
    _mm256_storeu_si256(at, _mm256_blendv_epi8(colour, _mm256_loadu_si256(at), outside));
}

// The rows rowLo .. rowHi of eight device columns from column0: a pixel is
// set where a run of its column holds the row, the others are put back as
// they were. Depth is the most runs a column has (the test of each row is
// unrolled over them). A run holds the row where the row's distance from
// its first row, taken without sign, is at most its length: each run keeps
// that distance (its top bit flipped, for the signed comparison), one more
// each row. A column with fewer runs has the rest start 2^30 rows away,
// never within reach.
template <int Depth>
__attribute__((target("avx2"))) void FillRowsAvx2(uchar* bits, qsizetype stride, int column0, int rowLo, int rowHi,
                                                 const int* layers, const int (*lo)[8], const int (*hi)[8], QRgb rgb)
{
    constexpr int kSign = INT32_MIN;
    __m256i distance[Depth], length[Depth];
    for (int k = 0; k < Depth; ++k) {
        alignas(32) int a[8], b[8];
        for (int lane = 0; lane < 8; ++lane) {
            const bool used = k < layers[lane];
            // With rowLo = 10 and a run 12 .. 15 the distance starts at -2, which without sign is
            // huge and so beyond the length 3. It is 0 on row 12, 3 on row 15 and 4 on row 16, so
            // one comparison tests both ends of the run.
            a[lane] = static_cast<int>(static_cast<unsigned>(rowLo - (used ? lo[k][lane] : rowLo + (1 << 30))) ^ kSign);
            b[lane] = static_cast<int>(static_cast<unsigned>(used ? hi[k][lane] - lo[k][lane] : 0) ^ kSign);
        }
        distance[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
        length[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
    }
    const __m256i colour = _mm256_set1_epi32(static_cast<int>(rgb));
    uchar* p = bits + rowLo * stride + column0 * 4;
    const int rows = rowHi - rowLo + 1;
    // Four rows a step, then the rest.
    int r = 0;
    for (; r + 4 <= rows; r += 4, p += 4 * stride) {
        FillRowAvx2<Depth>(p, distance, length, colour, 0);
        FillRowAvx2<Depth>(p + stride, distance, length, colour, 1);
        FillRowAvx2<Depth>(p + 2 * stride, distance, length, colour, 2);
        FillRowAvx2<Depth>(p + 3 * stride, distance, length, colour, 3);
        // The four rows above were told apart by ahead alone; the kept distances move on once for
        // all of them.
        for (int k = 0; k < Depth; ++k)
            distance[k] = _mm256_add_epi32(distance[k], _mm256_set1_epi32(4));
    }
    for (; r < rows; ++r, p += stride) {
        FillRowAvx2<Depth>(p, distance, length, colour, 0);
        for (int k = 0; k < Depth; ++k)
            distance[k] = _mm256_add_epi32(distance[k], _mm256_set1_epi32(1));
    }
}
#endif

} // namespace

// Paints the runs gathered for one block of eight image columns. The AVX2 way rewrites all eight
// pixels of each row, so it is used only when the block lies wholly inside the image and the runs
// are dense enough: with depth 2 over 10 rows, from 40 pixels up. Otherwise each run is filled by
// itself. All runs share one colour, so their overlap and order do not show.
void detail::ImageLines::FillBlock()
{
    const int column0 = static_cast<int>(m_block * 8);
    int depth = 0;
    for (const int k : m_layers)
        depth = std::max(depth, k);
#if defined(__x86_64__)
    static const bool avx2 = QOR_CPU_SUPPORTS("avx2");
    // A row of eight pays for itself where the runs hold a few pixels of it.
    if (avx2 && column0 + 8 <= m_width && m_pixels >= 2LL * depth * (m_rowHi - m_rowLo + 1)) {
        // Depth has to be a constant for the row test to be unrolled; blocks deeper than three use
        // the form for kLayers, where unused layers never match.
        switch (depth) {
        case 1:
            FillRowsAvx2<1>(m_bits, m_stride, column0, m_rowLo, m_rowHi, m_layers, m_lo, m_hi, m_rgb);
            return;
        case 2:
            FillRowsAvx2<2>(m_bits, m_stride, column0, m_rowLo, m_rowHi, m_layers, m_lo, m_hi, m_rgb);
            return;
        case 3:
            FillRowsAvx2<3>(m_bits, m_stride, column0, m_rowLo, m_rowHi, m_layers, m_lo, m_hi, m_rgb);
            return;
        default:
            FillRowsAvx2<kLayers>(m_bits, m_stride, column0, m_rowLo, m_rowHi, m_layers, m_lo, m_hi, m_rgb);
            return;
        }
    }
#endif
    for (int lane = 0; lane < 8; ++lane)
        for (int k = 0; k < m_layers[lane]; ++k)
            FillColumn(column0 + lane, m_lo[k][lane], m_hi[k][lane]);
}

// Draws a single step through the device context, at the cost of a pen made for it alone.
void detail::ColumnRuns::Far(long long x1, long long y1, long long x2, long long y2)
{
    ColourPen pen(m_dc, m_colour);
    const POINT line[2] = {{static_cast<LONG>(x1), static_cast<LONG>(y1)}, {static_cast<LONG>(x2), static_cast<LONG>(y2)}};
    m_dc->Polyline(line, 2);
}

namespace {

// The colour of the selected pen when it is the thin solid one Polyline1
// stands for, on an RGB32 image in the plain mode.
bool ThinPenOnImage(CDC* dc, COLORREF* colour)
{
    // True only when setting pixels in the colour gives what the selected pen would draw. colour
    // is also written when the final comparison fails, so the caller must go by the result.
    QImage* image = dc ? dc->surface() : nullptr;
    const CPen* pen = dc ? dc->GetCurrentPen() : nullptr;
    if (!image || !pen || image->format() != QImage::Format_RGB32 || dc->GetROP2() != R2_COPYPEN)
        return false;
    const QPen& selected = pen->qpen();
    if (selected.style() != Qt::SolidLine)
        return false;
    const QColor c = selected.color();
    *colour = RGB(c.red(), c.green(), c.blue());
    // The pen Polyline1 stands for, made again only when the colour changes.
    static thread_local COLORREF thinColour = 0xFFFFFFFFu;
    static thread_local QPen thin;
    // The starting value 0xFFFFFFFF cannot come out of RGB, which fills 24 bits, so the first call
    // on a thread makes the pen.
    if (thinColour != *colour) {
        const CPen made(PS_SOLID, 1, *colour);
        thin = made.qpen();
        thinColour = *colour;
    }
    // Comparing whole pens also turns away those that differ in width, cap, join or another
    // property not tested above.
    return selected == thin;
}

} // namespace

// Whether pixels can be set directly is decided once, here, with the colour of the pen selected
// now. Pen and drawing mode of the device context must therefore stay as they are while the run is
// in use.
PenRun::PenRun(CDC* dc) : m_dc(dc)
{
    COLORREF colour = 0;
    m_fast = ThinPenOnImage(dc, &colour) && m_lines.Begin(dc, colour);
}

// Draws the segment there and back, which is why the current position ends at x1, y1 and not at
// the far end. A position still waiting for Flush is dropped first, since this call sets its own.
void PenRun::Segment(int x1, int y1, int x2, int y2)
{
    m_moved = false;
    const long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
    const long long n = std::max(std::llabs(dx), std::llabs(dy));
    if (!m_fast || n > 16384) {
        fxtpaint::Segment(m_dc, x1, y1, x2, y2);
        return;
    }
    m_lines.Line(x1, y1, dx, dy, n);
    m_lines.Line(x2, y2, -dx, -dy, n);
    m_dc->MoveTo(x1, y1);
}

// The waiting vertical run must be handed to m_lines before m_lines is flushed, or it would be
// left behind. Setting m_runHi below m_runLo marks it empty, so a second Flush does not draw it
// again. The deferred current position is applied last.
void PenRun::Flush()
{
    if (m_runHi >= m_runLo)
        m_lines.Run(m_runX, m_runLo, m_runHi);
    m_lines.Flush();
    m_runHi = m_runLo - 1;
    if (m_moved)
        m_dc->MoveTo(m_moveX, m_moveY);
    m_moved = false;
}

// Draws four sides around a closed path, each starting at the corner where the one before ended. A
// side longer than 16384 turns m_fast off, and it stays off for what this PenRun draws afterwards,
// not just for this frame.
void PenRun::Frame(int left, int top, int right, int bottom)
{
    const POINT pts[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    for (int k = 1; k < 5 && m_fast; ++k)
        if (std::max(std::llabs(static_cast<long long>(pts[k].x) - pts[k - 1].x),
                     std::llabs(static_cast<long long>(pts[k].y) - pts[k - 1].y)) > 16384)
            m_fast = false;
    if (!m_fast) {
        GdiResources().DrawFrame(m_dc, left, top, right, bottom);
        return;
    }
    for (int k = 1; k < 5; ++k) {
        const long long x1 = pts[k - 1].x, y1 = pts[k - 1].y;
        const long long dx = pts[k].x - x1, dy = pts[k].y - y1;
        m_lines.Line(x1, y1, dx, dy, std::max(std::llabs(dx), std::llabs(dy)));
    }
}

// Draws a segment there and back like PenRun's, but for a single call. On false nothing has been
// drawn and the current position has not moved, so the caller can draw the segment another way.
bool SegmentOnImage(CDC* dc, int x1, int y1, int x2, int y2)
{
    COLORREF colour = 0;
    if (!ThinPenOnImage(dc, &colour))
        return false;
    const long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
    const long long n = std::max(std::llabs(dx), std::llabs(dy));
    detail::ImageLines lines;
    if (n > 16384 || !lines.Begin(dc, colour))
        return false;
    lines.Line(x1, y1, dx, dy, n);
    lines.Line(x2, y2, -dx, -dy, n);
    dc->MoveTo(x1, y1);
    return true;
}

// Draws one way only and leaves the current position at x2, y2, where a LineTo would. Whatever
// cannot be set as pixels goes to DrawLine.
void PenLine(CDC* dc, int x1, int y1, int x2, int y2)
{
    COLORREF colour = 0;
    const long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
    const long long n = std::max(std::llabs(dx), std::llabs(dy));
    detail::ImageLines lines;
    if (n > 16384 || !ThinPenOnImage(dc, &colour) || !lines.Begin(dc, colour)) {
        DrawLine(dc, x1, y1, x2, y2);
        return;
    }
    lines.Line(x1, y1, dx, dy, n);
    dc->MoveTo(x2, y2);
}

void PenFrame(CDC* dc, int left, int top, int right, int bottom)
{
    PenRun run(dc);
    run.Frame(left, top, right, bottom);
}

namespace {

// Whether x[0 .. n) never falls.
bool NeverFallsPlain(const int* x, int n)
{
    bool ordered = true;
    for (int k = 1; k < n; ++k)
        ordered &= x[k - 1] <= x[k];
    return ordered;
}

#if defined(__x86_64__)
// Eight neighbours a step: a move asks it of thousands of positions each
// time it looks for the bar under the cursor.
__attribute__((target("avx2"))) bool NeverFallsAvx2(const int* x, int n)
{
    __m256i fell = _mm256_setzero_si256();
    int k = 1;
    // Compares x[k - 1 .. k + 6] with x[k .. k + 7], so the last value read is still inside the
    // array.
    for (; k + 8 <= n; k += 8) {
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k - 1));
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k));
        fell = _mm256_or_si256(fell, _mm256_cmpgt_epi32(before, at));
    }
    // The rest starts at k - 1, not k, so that the pair across the boundary is compared too.
    return _mm256_testz_si256(fell, fell) && NeverFallsPlain(x + k - 1, n - k + 1);
}
#endif

bool NeverFalls(const int* x, int n)
{
#if defined(__x86_64__)
    static const bool avx2 = QOR_CPU_SUPPORTS("avx2");
    if (avx2)
        return NeverFallsAvx2(x, n);
#endif
    return NeverFallsPlain(x, n);
}

} // namespace

// Finds the index of the bar whose slot holds column c, or -1. A slot runs from the end of the one
// before to half past its own position, left edge included and right edge not: for 10, 20, 30 with
// half = 5 column 15 belongs to index 1, while 4 and 35 belong to none.
int SlotAt(const int* x, int n, double half, int c)
{
    if (!x || n <= 0)
        return -1;
    // The binary search below needs positions that never fall. For others the slots are tried in
    // turn and the first that holds c wins.
    if (!NeverFalls(x, n)) {
        for (int k = 0; k < n; ++k) {
            const double left = k == 0 ? x[0] - half : x[k - 1] + half;
            if (left <= c && c < x[k] + half)
                return k;
        }
        return -1;
    }
    // Ordered, the slots after the first follow one another from
    // x[0] + half: the first slot that ends right of c holds it (the one
    // before ended at or left of c), the first one when c is not left of it.
    int lo = 0, hi = n;
    // For c = 22 in the example mid = 1 has 22 < 25, so hi = 1; then mid = 0 fails 22 < 15, so lo
    // = 1, the answer. Of several bars on one position the first is found, the slots of the others
    // being empty.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (c < x[mid] + half)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo == n || (lo == 0 && !(x[0] - half <= c)) ? -1 : lo;
}

// The number of bars from firstVisible on that can be used as an index into the data, into barX
// and into a caller's buffer of capacity entries alike. With first 100, 50 visible, 130 bars, 200
// positions and capacity 512 it is min(50, 30, 100, 412) = 30. A negative count becomes 0.
int VisibleBars(const CFxtUnit& u, int capacity)
{
    if (!u.visibleX() || u.geo.firstVisible < 0)
        return 0;
    const int first = u.geo.firstVisible;
    return std::max(0, std::min({u.geo.visibleCount, u.data.barCount - first,
                                 static_cast<int>(u.geo.barX.size()) - first, capacity - first}));
}

// Draws GBK text and returns its extent, so a caller can place the next piece beside it. The text
// is converted once, and the same string is drawn and measured. Empty text gives a size of 0, 0
// and leaves the text colour alone.
SIZE DrawText(CDC* dc, int x, int y, COLORREF colour, const char* gbk)
{
    if (!dc || !gbk || !*gbk)
        return SIZE{0, 0};
    const char* shown = ConvertText(gbk);
    dc->SetTextColor(colour);
    dc->TextOut(x, y, shown);
    const CSize ext = dc->GetTextExtent(shown);
    return SIZE{ext.cx, ext.cy};
}

// The same drawing without the measuring, for callers that have no use for the size.
void PutText(CDC* dc, int x, int y, COLORREF colour, const char* gbk)
{
    if (!dc || !gbk || !*gbk)
        return;
    dc->SetTextColor(colour);
    dc->TextOut(x, y, ConvertText(gbk));
}

// For text already in the encoding the device context shows; sending it through ConvertText would
// convert it a second time.
SIZE DrawShown(CDC* dc, int x, int y, COLORREF colour, const char* big5)
{
    if (!dc || !big5 || !*big5)
        return SIZE{0, 0};
    dc->SetTextColor(colour);
    dc->TextOut(x, y, big5);
    const CSize ext = dc->GetTextExtent(big5);
    return SIZE{ext.cx, ext.cy};
}

// Measures the converted text, as its width may differ from the GBK one. It agrees with DrawText
// only while the same font is selected.
SIZE MeasureText(CDC* dc, const char* gbk)
{
    if (!dc || !gbk || !*gbk)
        return SIZE{0, 0};
    const CSize ext = dc->GetTextExtent(ConvertText(gbk));
    return SIZE{ext.cx, ext.cy};
}

// Sets the four neighbours of x, y and leaves the middle pixel as it is. dc must not be null.
void FourPixels(CDC* dc, int x, int y, COLORREF colour)
{
    dc->SetPixel(x - 1, y, colour);
    dc->SetPixel(x, y - 1, colour);
    dc->SetPixel(x, y + 1, colour);
    dc->SetPixel(x + 1, y, colour);
}

void Dot(CDC* dc, int x, int y, COLORREF colour)
{
    ColourPen pen(dc, colour);
    GdiResources().DrawCircle(dc, x, y, colour, 3);
}

namespace {

// Up and down triangles, a star, a circle... drawn as small polygons.
void Polygon16(CDC* dc, const POINT* pts, int n, int x, int y, COLORREF fill, COLORREF edge)
{
    // Room for eight corners, which is the most n may be; the shapes below have up to seven.
    POINT moved[8];
    for (int i = 0; i < n && i < 8; ++i)
        moved[i] = POINT{pts[i].x + x, pts[i].y + y};
    CBrush brush(fill);
    CPen pen(PS_SOLID, 1, edge);
    CBrush* oldBrush = dc->SelectObject(&brush);
    CPen* oldPen = dc->SelectObject(&pen);
    dc->Polygon(moved, n);
    // Pen and brush are locals, so the old ones must be selected again before this function ends
    // and destroys them.
    if (oldPen)
        dc->SelectObject(oldPen);
    if (oldBrush)
        dc->SelectObject(oldBrush);
}

// The shapes list their corners in order around the outline, inside a cell of 16 by 16 pixels
// whose top left is the icon's position. DrawIcon passes the number of corners by hand, so it must
// be changed along with an array.
const POINT kUpArrow[] = {{8, 1}, {14, 8}, {10, 8}, {10, 14}, {6, 14}, {6, 8}, {2, 8}};
const POINT kDownArrow[] = {{8, 14}, {14, 7}, {10, 7}, {10, 1}, {6, 1}, {6, 7}, {2, 7}};
const POINT kDiamond[] = {{8, 1}, {14, 8}, {8, 14}, {1, 8}};
const POINT kFlag[] = {{3, 1}, {13, 4}, {4, 7}, {4, 14}, {3, 14}};
const POINT kTriangle[] = {{8, 2}, {14, 13}, {2, 13}};

void Letter(CDC* dc, int x, int y, COLORREF fill, COLORREF text, const char* letter)
{
    const RECT r{x + 1, y + 1, x + 15, y + 15};
    dc->FillSolidRect(&r, fill);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(text);
    const CSize ext = dc->GetTextExtent(letter);
    // Centres the letter on the middle of the cell: with an extent of 7 by 12 it starts at x + 5,
    // y + 2. The text colour and the transparent mode stay set in the device context afterwards.
    dc->TextOut(x + 8 - ext.cx / 2, y + 8 - ext.cy / 2, letter);
}

} // namespace

// Draws the icon in the cell whose top left is x, y. Returns 1 when something was drawn and 0 for
// an unknown id or no device context, so a caller can tell that the place is still empty.
int DrawIcon(CDC* dc, int id, int x, int y)
{
    if (!dc)
        return 0;
    const COLORREF red = RGB(230, 40, 40), green = RGB(0, 170, 60), yellow = RGB(240, 200, 0);
    const COLORREF white = RGB(255, 255, 255), blue = RGB(40, 110, 230), black = RGB(0, 0, 0);
    switch (id) {
    case 701: Polygon16(dc, kUpArrow, 7, x, y, red, red); return 1;
    case 702: Polygon16(dc, kDownArrow, 7, x, y, green, green); return 1;
    case 703: Polygon16(dc, kDiamond, 4, x, y, yellow, yellow); return 1;
    case 704: Polygon16(dc, kFlag, 5, x, y, red, red); return 1;
    case 705: Polygon16(dc, kTriangle, 3, x, y, blue, blue); return 1;
    case 706: {
        ColourPen pen(dc, red);
        GdiResources().DrawCircle(dc, x + 8, y + 8, red, 6);
        return 1;
    }
    case 707: {
        ColourPen pen(dc, green);
        GdiResources().DrawCircle(dc, x + 8, y + 8, green, 6);
        return 1;
    }
    case 708: Letter(dc, x, y, red, white, "B"); return 1;
    case 709: Letter(dc, x, y, green, white, "S"); return 1;
    // Buy and sell of a trade system, normal and highlighted.
    case 720: Polygon16(dc, kUpArrow, 7, x, y, red, red); return 1;
    case 721: Polygon16(dc, kUpArrow, 7, x, y, yellow, red); return 1;
    case 722: Polygon16(dc, kDownArrow, 7, x, y, green, green); return 1;
    case 723: Polygon16(dc, kDownArrow, 7, x, y, yellow, green); return 1;
    // Event marks: capital change, finance, information, thunder (two).
    case 730: Letter(dc, x, y, RGB(0, 128, 128), white, "Q"); return 1;
    case 731: Letter(dc, x, y, RGB(128, 0, 128), white, "C"); return 1;
    case 732: Letter(dc, x, y, RGB(0, 90, 180), white, "i"); return 1;
    case 733: Polygon16(dc, kTriangle, 3, x, y, yellow, black); return 1;
    case 734: Polygon16(dc, kTriangle, 3, x, y, red, black); return 1;
    // The captions of the colour-K formula and the trade system.
    case 740: Letter(dc, x, y, RGB(160, 80, 0), white, "K"); return 1;
    case 741: Letter(dc, x, y, yellow, black, "K"); return 1;
    case 742: Letter(dc, x, y, RGB(0, 100, 160), white, "T"); return 1;
    case 743: Letter(dc, x, y, yellow, black, "T"); return 1;
    default: return 0;
    }
}

COLORREF IndicatorColour(int k)
{
    // Brings k into 0 .. 5 even when it is negative, as % keeps the sign in C++: 7 gives 1, and -1
    // gives -1 + 6 = 5. The six indicator colours must follow one another in the scheme from
    // kSlotIndicator1.
    const int n = ((k % 6) + 6) % 6;
    return SchemeColour(kSlotIndicator1 + n);
}

// The colour a formula gives its own line, or CLR_INVALID when it gives none and the caller has to
// choose. line is checked against the size of the table as well as lineCount, so a count that is
// too large does not lead past the array.
COLORREF OwnLineColour(const tag_INDEXINFO* info, int line)
{
    if (!info || line < 0 || line >= CALC_MAX_LINES || line >= info->lineCount)
        return CLR_INVALID;
    const uint32_t colour = info->lines[line].colour;
    const uint8_t flag = info->lines[line].colourFlag;
    // The colour counts only when its flag is set and it fits in 24 bits; a larger number is not
    // an RGB value.
    return flag >= 1 && colour <= 0xFFFFFFu ? static_cast<COLORREF>(colour) : CLR_INVALID;
}

} // namespace fxtpaint
