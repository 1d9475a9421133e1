// The K-line unit's geometry: pane rectangles, the visible window of bars
// with zoom and scroll, the value ranges of entries and panes, and the
// conversions between bars, values and pixels that painters and hit tests
// share.

#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/kline/FxtPaintKit.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"

#include "outside/qalcen/CalcInterface.h"

#include "platform/base/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// An absolute distance in price: a bar whose high or low is closer than this to the extreme is
// marked along with it.
constexpr double kMarkTolerance = 0.0001;
// Largest pixel distance from the pane's bottom that the value conversions accept. It lies well
// inside the range of int, so the cast that follows cannot overflow.
constexpr double kGuard = 10000000.0;

// Takes the maximum before the minimum in both pairs. A NaN fails both comparisons and so leaves
// the range as it was.
void Widen(double& mx, double& mn, double hi, double lo)
{
    if (hi > mx)
        mx = hi;
    if (lo < mn)
        mn = lo;
}

bool ValidValue(float v) { return !IsInvalidValue(v) && std::isfinite(v); }

// Floats as integers that sort like them, so that the range passes below
// run as plain integer maxima and minima the compiler can widen.
inline int32_t SortKey(uint32_t bits)
{
    // For a negative float the 31 bits below the sign are flipped, because a larger magnitude must
    // sort lower. The bits of -1.0f, 0xBF800000, become 0xC07FFFFF, and those of -2.0f,
    // 0xC0000000, become 0xBFFFFFFF, which is the smaller integer. Positive floats keep their
    // bits.
    const int32_t s = static_cast<int32_t>(bits);
    return s ^ ((s >> 31) & 0x7FFFFFFF);
}

inline float FromSortKey(int32_t key)
{
    // SortKey leaves the sign bit alone, so the same flip applied again restores the original
    // bits.
    const uint32_t bits = static_cast<uint32_t>(key ^ ((key >> 31) & 0x7FFFFFFF));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Neither key can come from a finite value: turned back into bits, both are NaN patterns, which
// the passes below skip. They can therefore serve as starting points that lose to the first valid
// value.
constexpr int32_t kNone = std::numeric_limits<int32_t>::min(), kAll = std::numeric_limits<int32_t>::max();
// Positive zero has key 0, so the keys tell the two zeros apart although a float comparison calls
// them equal.
constexpr int32_t kNegativeZero = -1; // SortKey(-0.0f)

// The values of [i, to) one by one after a vector pass that left its
// keys t and b, all of them widening highest and lowest.
inline void RestKeys(const float* line, long i, long to, int32_t t, int32_t b, int32_t& highest, int32_t& lowest)
{
    // The caller's t and b are the results so far; this loop adds the values that did not fill a
    // whole vector and then merges the sum of both into highest and lowest.
    for (; i < to; ++i) {
        uint32_t bits;
        std::memcpy(&bits, line + i, sizeof bits);
        // An exponent of all ones, 0x7F800000, is how a float encodes infinity and NaN.
        if (bits == CALC_INVALID_BITS || (bits & 0x7F800000u) == 0x7F800000u)
            continue;
        t = std::max(t, SortKey(bits));
        b = std::min(b, SortKey(bits));
    }
    highest = std::max(highest, t);
    lowest = std::min(lowest, b);
}

// Compiler vector types of four and eight integers. Operators on them work lane by lane, and a
// comparison gives -1 in a lane where it holds and 0 where it does not.
typedef int32_t Quad __attribute__((vector_size(16)));
typedef int32_t Oct __attribute__((vector_size(32)));

// The vector pass of LineKeys, a Lanes (Quad or Oct) of values at a time:
// masks instead of branches, then the rest one by one.
template <class Lanes>
inline void LineKeysBy(const float* line, long from, long to, int32_t& highest, int32_t& lowest)
{
    constexpr int kLanes = int(sizeof(Lanes) / sizeof(int32_t));
    const Lanes zero = {};
    // Adding a scalar to the zero vector copies it into each lane.
    const Lanes invalid = zero + int32_t(CALC_INVALID_BITS), exponent = zero + 0x7F800000,
                low31 = zero + 0x7FFFFFFF;
    const Lanes none = zero + kNone, all = zero + kAll;
    Lanes top = none, bottom = all;
    long i = from;
    // Whole vectors only, so no read passes the end of the range. With four lanes and values 0 to
    // 9, two steps take 0 to 7 and RestKeys takes 8 and 9.
    for (; i + kLanes <= to; i += kLanes) {
        Lanes bits;
        // memcpy is used because a line's start plus i need not be aligned for a vector.
        std::memcpy(&bits, line + i, sizeof bits);
        // Comparison lanes are all ones or all zeros, so ok can be used directly as a bit mask.
        const Lanes ok = (bits != invalid) & ((bits & exponent) != exponent);
        const Lanes key = bits ^ ((bits >> 31) & low31);
        // A rejected lane is replaced by kNone for the maximum and, below, by kAll for the
        // minimum, so it cannot change either result.
        const Lanes up = (key & ok) | (none & ~ok);
        const Lanes down = (key & ok) | (all & ~ok);
        top = up > top ? up : top;
        bottom = down < bottom ? down : bottom;
    }
    // Folds the lanes into one highest and one lowest key.
    int32_t t = top[0], b = bottom[0];
    for (int k = 1; k < kLanes; ++k) {
        t = std::max(t, top[k]);
        b = std::min(b, bottom[k]);
    }
    RestKeys(line, i, to, t, b, highest, lowest);
}

// Eight at a time, where the processor has the wide integer vectors; the
// same keys, so the same range.
__attribute__((target("avx2"), flatten)) void LineKeysAvx2(const float* line, long from, long to, int32_t& highest,
                                                           int32_t& lowest)
{
    // The flatten attribute inlines the template's body here, so that it is compiled for AVX2 as
    // well. The function may be called only after the processor test in LineKeys.
    LineKeysBy<Oct>(line, from, to, highest, lowest);
}

// The highest and lowest valid value of a line in [from, to) as sort keys
// widen highest and lowest (kNone and kAll: none yet): neither the no-value marker nor an
// infinity or NaN counts.
void LineKeys(const float* line, long from, long to, int32_t& highest, int32_t& lowest)
{
    // A static local, so the processor is asked once and the answer reused.
    static const bool avx2 = QOR_CPU_SUPPORTS("avx2");
    // Ranges under 16 values would give the wide loop fewer than two steps, and take the four-lane
    // pass.
    if (avx2 && to - from >= 16) {
        LineKeysAvx2(line, from, to, highest, lowest);
        return;
    }
    LineKeysBy<Quad>(line, from, to, highest, lowest);
}

// A line's highest and lowest value (keys of LineKeys) widen the range.
inline void WidenByKeys(int32_t t, int32_t b, double& mx, double& mn, bool stickFromZero)
{
    // A valid value sets both keys, so testing the highest is enough to know that the line had
    // none; the range then stays untouched.
    if (t == kNone)
        return;
    float hi = FromSortKey(t), lo = FromSortKey(b);
    // A stick is drawn from zero to its value, so zero must be within the range: values from 3 to
    // 8 widen it by 0 to 8, and values from -5 to -2 by -5 to 0.
    if (stickFromZero) {
        hi = std::max(hi, 0.0f);
        lo = std::min(lo, 0.0f);
    }
    Widen(mx, mn, hi, lo);
}

void WidenByLine(const float* line, long from, long to, double& mx, double& mn, bool stickFromZero)
{
    // Starts from the two empty keys, so a range with no valid value in it, or with to not above
    // from, changes nothing.
    int32_t t = kNone, b = kAll;
    LineKeys(line, from, to, t, b);
    WidenByKeys(t, b, mx, mn, stickFromZero);
}

// The same for the high and low of non-empty bars.
void WidenByBars(const KLineBar* bars, long from, long to, double& mx, double& mn)
{
    float hi = -std::numeric_limits<float>::max(), lo = std::numeric_limits<float>::max();
    // Without this flag a window of nothing but empty bars would hand the starting values of hi
    // and lo to the range.
    bool any = false;
    for (long i = from; i < to; ++i) {
        const KLineBar& b = bars[i];
        if (IsEmptyBar(b))
            continue;
        hi = std::max(hi, b.high);
        lo = std::min(lo, b.low);
        any = true;
    }
    if (any)
        Widen(mx, mn, hi, lo);
}

// Cuts toward zero, so -4.6 becomes -4; callers must pass a value that fits an int.
int Trunc(double v) { return static_cast<int>(v); }

// The marks of a line's highest and lowest bars: the exact one first, then
// the bars near it; none where the line has no such bar.
void StoreMarks(FxtEntry* e, int exactHigh, const int16_t* nearHigh, int nh, int exactLow, const int16_t* nearLow,
                int nl)
{
    // Marks are offsets from the first visible bar, not indexes into the bar array. The exact bar
    // plus at most three near ones makes four, and a count of 0 means there is nothing to mark.
    e->highMarkCount = e->lowMarkCount = 0;
    if (exactHigh >= 0) {
        e->highMarks[0] = static_cast<int16_t>(exactHigh);
        std::copy(nearHigh, nearHigh + nh, e->highMarks + 1);
        e->highMarkCount = static_cast<int16_t>(1 + nh);
    }
    if (exactLow >= 0) {
        e->lowMarks[0] = static_cast<int16_t>(exactLow);
        std::copy(nearLow, nearLow + nl, e->lowMarks + 1);
        e->lowMarkCount = static_cast<int16_t>(1 + nl);
    }
}

// Gives the entry a new stamp when its range changed (on leaving the scope
// that may write it).
class RangeWrite {
public:
    // Declare it before the first write to the range. It compares the values at entry with those
    // at exit, so a reset to the empty range in between does not by itself cause a new stamp.
    explicit RangeWrite(FxtEntry* e) : m_e(e), m_max(e->maxValue), m_min(e->minValue) {}
    ~RangeWrite()
    {
        // Bytes are compared rather than numbers, so that a change from 0 to -0 is also seen as a
        // change.
        if (std::memcmp(&m_max, &m_e->maxValue, sizeof m_max) != 0
            || std::memcmp(&m_min, &m_e->minValue, sizeof m_min) != 0)
            m_e->rangeStamp = FxtNewRangeStamp();
    }
    RangeWrite(const RangeWrite&) = delete;
    RangeWrite& operator=(const RangeWrite&) = delete;

private:
    FxtEntry* m_e;
    double m_max, m_min;
};

// An indicator's range from its kept range before the newest widened by
// each line's newest value: the highest and lowest of the same values as
// RangeNewestOf's line by line, and so the same range, but for the sign of a
// zero (a -0 against a +0 weighs by the order the lines come in): false,
// for the lines to be taken one by one, with a -0 among the lines'
// extremes or newest values.
inline bool WidenKeptByNewest(FxtEntry* e, int newest)
{
    // The callers must have checked that baseLines belongs to the present window and that newest
    // lies inside the lines' buffers.
    if (e->baseNegativeZero)
        return false;
    double mx = e->baseMax, mn = e->baseMin;
    bool negativeZero = false;
    for (const uint8_t code : e->baseLines) {
        uint32_t bits;
        std::memcpy(&bits, e->lines[code & 0x7F] + newest, sizeof bits);
        // 0x80000000 is the bit pattern of -0. It is only noted here, and the decision waits until
        // after the loop.
        negativeZero |= bits == 0x80000000u;
        if (bits == CALC_INVALID_BITS || (bits & 0x7F800000u) == 0x7F800000u)
            continue;
        float hi, lo;
        std::memcpy(&hi, &bits, sizeof hi);
        lo = hi;
        if (code & 0x80) {
            hi = std::max(hi, 0.0f);
            lo = std::min(lo, 0.0f);
        }
        Widen(mx, mn, hi, lo);
    }
    if (negativeZero)
        return false;
    // Placed after the last refusal, so a return of false leaves the entry's range and stamp as
    // they were.
    const RangeWrite written(e);
    e->maxValue = mx;
    e->minValue = mn;
    return true;
}

inline uint64_t Bits(double v)
{
    // Gives the exact pattern of a double, so that comparisons by XOR also tell 0 from -0.
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// What the entries of a pane lend its range is as it was when the pane's
// range was last worked out, field by field (entries whose stamp moved).
bool PaneEntriesHold(const FxtGeometry::PaneRangeFrom& k, const FxtPane& p, const FxtEntry* list)
{
    // Differences are gathered with OR, so d stays 0 only if the compared fields match bit for
    // bit. The slots read here exist because PaneRangeHolds has already required k.valid and equal
    // entry counts.
    uint64_t d = 0;
    if (list)
        d |= (Bits(list->maxValue) ^ Bits(k.listMax)) | (Bits(list->minValue) ^ Bits(k.listMin));
    for (int i = 0; i < p.entryCount; ++i) {
        const FxtEntry* e = p.entries[i];
        const FxtGeometry::PaneRangeFrom::Slot& s = k.slot[i];
        if (!e)
            continue;
        d |= static_cast<uint64_t>(e->kind ^ s.kind) | (e->flags ^ s.flags);
        // After the first, only bars and main-chart indicators lend their range.
        if (i == 0 || e->kind == FXK_KLINE || e->IsMainChartIndicator())
            d |= (Bits(e->maxValue) ^ Bits(s.max)) | (Bits(e->minValue) ^ Bits(s.min));
    }
    return d == 0;
}

// Everything CalcPaneRange reads and writes is as it last left it (the
// percent axis reads the bars too: never kept). The pane's own fields are
// compared (they are written in place), the entries by their stamps.
bool PaneRangeHolds(const FxtGeometry& geo, const FxtEntry* list, int pane)
{
    const FxtGeometry::PaneRangeFrom& k = geo.paneRangeFrom[pane];
    const FxtPane& p = geo.panes[pane];
    // These cases are settled first, because the slot loop below relies on a valid record with the
    // same number of entries.
    if (!k.valid || geo.axisMode == 3 || k.entryCount != p.entryCount)
        return false;
    // The differences of every bit gathered, one test at the end.
    uint64_t d = static_cast<uint64_t>(k.axisMode ^ geo.axisMode) | static_cast<uint64_t>(k.height ^ p.PlotHeight());
    // (the raw three are written with them alone, here and by the percent axis)
    d |= (Bits(p.maxValue) ^ Bits(k.gave[0])) | (Bits(p.minValue) ^ Bits(k.gave[1]))
        | (Bits(p.pixelsPerUnit) ^ Bits(k.gave[2]));
    // Stamps are gathered apart from the other differences: a changed field means a new
    // calculation, while a changed stamp only means that the entries need a closer look.
    uint32_t stamps = list ? list->rangeStamp ^ k.listStamp : 0;
    for (int i = 0; i < p.entryCount; ++i) {
        const FxtEntry* e = p.entries[i];
        const FxtGeometry::PaneRangeFrom::Slot& s = k.slot[i];
        // The pointer itself is compared, since a different entry in the slot makes the kept
        // values meaningless.
        d |= reinterpret_cast<uintptr_t>(e) ^ reinterpret_cast<uintptr_t>(s.entry);
        if (e)
            stamps |= e->rangeStamp ^ s.stamp;
    }
    if (d != 0)
        return false;
    // A range that moved and came back has a new stamp but the old numbers. The field comparison
    // then still spares the pane a new calculation.
    return stamps == 0 || PaneEntriesHold(k, p, list);
}

void KeepPaneRangeFrom(FxtGeometry& geo, const FxtEntry* list, int pane)
{
    // To be called when the pane's final values stand, after any logarithmic or percent change,
    // because PaneRangeHolds compares them with what the pane holds later.
    FxtGeometry::PaneRangeFrom& k = geo.paneRangeFrom[pane];
    const FxtPane& p = geo.panes[pane];
    // A pane with more entries than there are slots could not be compared in full, so its record
    // is left invalid.
    k.valid = p.entryCount <= kFxtMaxSlots;
    k.height = p.PlotHeight();
    k.axisMode = geo.axisMode;
    k.entryCount = p.entryCount;
    k.listMax = list ? list->maxValue : 0;
    k.listMin = list ? list->minValue : 0;
    k.listStamp = list ? list->rangeStamp : 0;
    for (int i = 0; i < p.entryCount && i < kFxtMaxSlots; ++i) {
        const FxtEntry* e = p.entries[i];
        FxtGeometry::PaneRangeFrom::Slot& s = k.slot[i];
        s.entry = e;
        s.kind = e ? e->kind : 0;
        s.flags = e ? e->flags : 0;
        s.stamp = e ? e->rangeStamp : 0;
        s.max = e ? e->maxValue : 0;
        s.min = e ? e->minValue : 0;
    }
    // The order matters: PaneRangeHolds reads places 0, 1 and 2 as maximum, minimum and pixels per
    // unit.
    const double gave[6] = {p.maxValue, p.minValue, p.pixelsPerUnit, p.rawMax, p.rawMin, p.rawPixelsPerUnit};
    std::copy(gave, gave + 6, k.gave);
}

} // namespace

uint32_t FxtNewRangeStamp()
{
    // Counts up before returning, so the first stamp is 1 and a stamp does not repeat until the
    // 32-bit counter wraps.
    static uint32_t last = 0; // one counter for the process, whatever the library
    return ++last;
}

int CFxtUnit::PlotWidth() const
{
    // LayoutPanes takes the same axis width off the right edge; the two must agree, or the bars
    // would be spread over a width other than that of the panes.
    return clientRect.right - clientRect.left - FxtShared().valueAxisWidth;
}

void CFxtUnit::LayoutPanes()
{
    // The multi style gives up no room to the date strip and uses smaller margins than the other
    // styles.
    const bool multi = style == US_FXT_MULTI;
    const bool infoDlg = UserSettings().FxtShowInfoDlg != 0;
    RECT area = clientRect;
    area.right -= FxtShared().valueAxisWidth;
    if (!multi)
        area.bottom -= kFxtDateStrip;
    // A window lower than the strip would give a negative height; it is laid out with height 0
    // instead.
    if (area.bottom < area.top)
        area.bottom = area.top;
    // The setting is read again after FillIndicatorBar, so the bar is moved only if it is still
    // switched on.
    if (!multi && UserSettings().FxtShowTab && indicatorBar) {
        FillIndicatorBar();
        if (UserSettings().FxtShowTab)
            indicatorBar->SetWindowPos(rect.left, rect.bottom, rect.right - rect.left, kFxtTabStrip);
    }
    const int h = area.bottom - area.top;
    // Derives the plot area from the pane's rectangle, which must be set first. A main pane from 0
    // to 300 without the info dialog loses 20 + 16 at the top and 12 at the bottom, leaving a plot
    // from 36 to 288.
    auto inset = [&](FxtPane& p, int i) {
        p.plotRect = p.paneRect;
        if (multi) {
            p.plotRect.top += i == 0 ? 22 : 2;
            p.plotRect.bottom -= 2;
        } else if (i == 0) {
            p.plotRect.top += 20 + (infoDlg ? 0 : 16);
            p.plotRect.bottom -= 12;
        } else {
            p.plotRect.top += 20;
            p.plotRect.bottom -= 2;
        }
        // A pane too low for its margins gets an empty plot, not one turned upside down.
        if (p.plotRect.bottom < p.plotRect.top)
            p.plotRect.bottom = p.plotRect.top;
    };
    // Only panes 0 and 1 are placed while zoomed: the main pane keeps its usual share and pane 1
    // takes the rest. The other panes keep the rectangles they had.
    if (geo.zoomedPane && geo.paneCount >= 2) {
        const int n = geo.paneCount;
        // paneSplits holds one row of fractions per pane count, packed one after another, so the
        // row for n starts at n * (n - 1) / 2: index 0 for one pane, 1 for two and 3 for three.
        const float f0 = geo.paneSplits[n * (n - 1) / 2];
        geo.panes[0].paneRect = RECT{area.left, area.top, area.right, area.top + Trunc(h * static_cast<double>(f0))};
        geo.panes[1].paneRect = RECT{area.left, geo.panes[0].paneRect.bottom, area.right, area.bottom};
        inset(geo.panes[0], 0);
        inset(geo.panes[1], 1);
    } else {
        const int n = std::clamp<int>(geo.paneCount, 1, kFxtMaxPanes);
        for (int i = 0; i < n; ++i) {
            // A pane begins at the split where the one before it ends. With three panes, pane 1
            // runs from paneSplits[3] to paneSplits[4]. Both edges are cut to pixels in the same
            // way, so neighbours meet without a gap.
            const double top = i == 0 ? 0.0 : geo.paneSplits[n * (n - 1) / 2 + i - 1];
            const double bottom = geo.paneSplits[n * (n - 1) / 2 + i];
            geo.panes[i].paneRect =
                RECT{area.left, area.top + Trunc(h * top), area.right, area.top + Trunc(h * bottom)};
            inset(geo.panes[i], i);
        }
    }
    // The value axis ends with the main pane and does not reach down beside the others.
    geo.valueAxisRect = RECT{clientRect.right - FxtShared().valueAxisWidth, clientRect.top, clientRect.right,
                         geo.panes[0].paneRect.bottom};
}

// Sets the middle of each bar for a distance of s pixels between bars. It needs firstVisible and
// barWidth to be settled. With s = 8 and barWidth = 6 the first visible bar is at 3, the next at
// 11 and the one before at -5.
void CFxtUnit::PlaceBarsFrom(double s)
{
    if (geo.barX.empty())
        return;
    const int n = std::min<int>(data.barCount, static_cast<int>(geo.barX.size()));
    // Bars outside the window get positions too, which lets XToBarOffset and XToBarIndex find bars
    // to the left of the plot.
    for (int i = 0; i < n; ++i) {
        if (i >= geo.firstVisible)
            geo.barX[static_cast<size_t>(i)] = Trunc((i - geo.firstVisible) * s + geo.barWidth / 2);
        else
            geo.barX[static_cast<size_t>(i)] = Trunc(geo.barWidth / 2 - (geo.firstVisible - i) * s);
    }
}

// Must run before RangeAllPanes, since a pane's range is put together from the ranges of its
// entries.
void CFxtUnit::RangeAllEntries(int first)
{
    for (FxtEntry* e = data.entryList; e; e = e->next)
        CalcEntryRange(e, first);
}

void CFxtUnit::RangeAllPanes()
{
    for (int p = 0; p < geo.paneCount; ++p)
        CalcPaneRange(p);
}

// Does the work of RangeAllPanes but passes over panes whose inputs and results still match the
// record made by KeepPaneRangeFrom. The entries' ranges must be up to date by then.
void CFxtUnit::RangeMovedPanes()
{
    for (int p = 0; p < geo.paneCount; ++p)
        if (!PaneRangeHolds(geo, data.entryList, p))
            CalcPaneRange(p);
}

// Turns the zoom, held as wantedSlots, into a bar width, a window of visible bars, their positions
// and the ranges. The steps depend on each other in that order: positions need the window, and
// ranges are taken over the window.
int CFxtUnit::LayoutBars(int recalcPanes, int keepWindow)
{
    const int n = data.barCount;
    const int w = geo.wantedSlots;
    if (geo.lastVisible > n - 1)
        geo.lastVisible = std::max(n - 1, 0);
    // While the newest bar is shown, three slots at the right stay free: 100 wanted slots show 97
    // bars there and 100 elsewhere.
    geo.visibleCount = geo.lastVisible == n - 1 ? std::max(w - 3, 0) : std::max(w, 0);
    const double W = PlotWidth();
    double s = w > 0 ? W / w : W;
    // Too few bars to fill the slots: the whole history is shown, and the distance between bars is
    // capped at 48 pixels so that a handful of bars is not stretched across the plot.
    if (n < w) {
        geo.visibleCount = n;
        geo.lastVisible = std::max(n - 1, 0);
        s = std::min(W / w, 48.0);
    }
    // Width and gap add up to s, and ScrollBars relies on that sum. A slot of 12 pixels gives a
    // gap of 3 and a bar of 9; one of 3 pixels gives a gap of 2 and a bar of 1. Below 3 pixels the
    // bar is at most one pixel wide and the gap takes what is left.
    if (s >= 3) {
        geo.barGap = std::max(s / 4, 2.0);
        geo.barWidth = s - geo.barGap;
    } else {
        geo.barWidth = std::min(s, 1.0);
        geo.barGap = std::max(s - geo.barWidth, 0.0);
    }
    if (!geo.barX.empty()) {
        std::fill(geo.barX.begin(), geo.barX.end(), 0);
        geo.firstVisible = geo.lastVisible - geo.visibleCount + 1;
        // The window would begin before the first bar, so it is pinned to the start. With 50 bars,
        // 40 visible and lastVisible at 20, firstVisible comes out as -19, and the window becomes
        // bars 0 to 39.
        if (geo.firstVisible < 0 || n == 0) {
            geo.lastVisible = std::max(std::min(n - 1, geo.visibleCount - 1), 0);
            geo.visibleCount = std::min(geo.lastVisible + 1, n);
            geo.firstVisible = 0;
        }
        if (!keepWindow && input.cursorIndex >= 0 && input.cursorIndex < n) {
            const int half = (geo.visibleCount + 1) / 2;
            for (int i = 0; i < geo.visibleCount && i < n; ++i)
                if (Bar(i).date == input.cursorBar.date) {
                    input.cursorIndex = input.keyCursorIndex = i;
                    break;
                }
            const int c = input.cursorIndex;
            bool moved = true;
            // Puts the cursor's bar in the middle where there are enough bars on both sides. With
            // 200 bars and 41 visible, half is 21: a cursor at 100 starts the window at 79, one at
            // 195 is too near the end and starts it at 159, and one at 10 starts it at 0.
            if (c >= half && c + half < n)
                geo.firstVisible = c - half;
            else if (c >= half)
                geo.firstVisible = n - geo.visibleCount;
            else if (c + half < n)
                geo.firstVisible = 0;
            else
                moved = false;
            // The count was settled above, so only the end has to follow the new start.
            if (moved)
                geo.lastVisible = geo.firstVisible + geo.visibleCount - 1;
            // While the key cursor is off it rests on the first visible bar, from where it would
            // start.
            if (!input.keyCursorOn)
                input.keyCursorIndex = geo.firstVisible;
        }
        PlaceBarsFrom(s);
    }
    // Comes after the window is final, since the entries are measured from firstVisible on.
    RangeAllEntries(geo.firstVisible);
    if (recalcPanes)
        RangeAllPanes();
    return 1;
}

// Moves the window by delta bars, negative toward older ones, at an unchanged zoom. Returns 0 when
// there is nothing to move, so the caller can tell a scroll from a stop at either end.
int CFxtUnit::ScrollBars(int delta, int recalcPanes)
{
    if (geo.barX.empty() || delta == 0)
        return 0;
    const int n = data.barCount;
    if (delta < 0) {
        if (geo.firstVisible == 0)
            return 0;
        const int to = std::max(geo.firstVisible + delta, 0);
        // Both ends move by the distance really covered: from firstVisible 5 a delta of -10 gives
        // 0 and moves lastVisible by -5.
        geo.lastVisible += to - geo.firstVisible;
        geo.firstVisible = to;
        // Leaving the newest bar, the free slots at the right fill with bars again. Of 200 bars
        // with 100 slots and 97 shown, a delta of -5 first gives 98 to 194; the three missing bars
        // then extend it to 197, making 100.
        if (n >= geo.wantedSlots && geo.wantedSlots > geo.visibleCount) {
            const int grown = std::min(geo.lastVisible + geo.wantedSlots - geo.visibleCount, n - 1);
            geo.visibleCount += grown - geo.lastVisible;
            geo.lastVisible = grown;
        }
    } else {
        if (geo.firstVisible + geo.visibleCount >= n)
            return 0;
        // The start is held at n - visibleCount, so the window does not run past the newest bar.
        const int to = std::min(geo.firstVisible + delta, n - geo.visibleCount);
        geo.lastVisible += to - geo.firstVisible;
        geo.firstVisible = to;
    }
    // The sum of width and gap is the distance LayoutBars worked out, so scrolling leaves the
    // bars' size alone.
    PlaceBarsFrom(geo.barWidth + geo.barGap);
    RangeAllEntries(geo.lastVisible - geo.visibleCount + 1);
    if (recalcPanes)
        RangeAllPanes();
    return 1;
}

// Lowers the number of slots, but not below 8. The new number takes effect with the next layout,
// for which barsDirty is set; a return of 0 means nothing changed.
int CFxtUnit::ZoomIn()
{
    const int w = geo.wantedSlots;
    if (w <= 8)
        return 0;
    geo.wantedSlots = std::max(8, w - ZoomStepUp(w));
    geo.barsDirty = 1;
    return 1;
}

// Returns 0 when the zoom stays, 1 when it changed and a layout is due, and 2 when older bars were
// requested instead.
int CFxtUnit::ZoomOut()
{
    const int w = geo.wantedSlots;
    const bool server = TableState().online && !UsesLocalDayData();
    // At barCount + 3 slots the whole history and the three free slots fit, so without a server
    // there is nothing further to show.
    if (w == data.barCount + 3 && !server)
        return 0;
    if (w >= data.barCount + 3) {
        // Online, older bars may exist: ask for them instead.
        if (server && !data.allBarsLoaded && data.barsLoaded && !data.awaitingBars) {
            LoadBars(0);
            return 2;
        }
        // With the history already in view, thinner bars gain nothing once they are below 4
        // pixels.
        if (geo.barWidth < 4)
            return 0;
    }
    geo.wantedSlots = w + ZoomStepDown(w);
    geo.barsDirty = 1;
    return 1;
}

// Tells how a line's values are to be read. The number is stored in the line itself, behind six
// runs of barCount values, and is cut to a whole number. A missing value or one outside 0 to 9999
// gives 0, which CalcEntryRange treats as a plain line.
double CFxtUnit::DrawCode(const FxtEntry* e, int k) const
{
    const float v = e->Value(k, 6L * data.barCount);
    if (!ValidValue(v) || v < 0 || v > 9999)
        return 0;
    return std::trunc(static_cast<double>(v));
}

// Measures the entry from scratch over the visible bars starting at first. A null entry or a
// negative first returns 0, the latter with the range left empty; other cases return 1, even if no
// value was found.
int CFxtUnit::CalcEntryRange(FxtEntry* entry, int first)
{
    if (!entry)
        return 0;
    // Made before the reset below so that it remembers the old range and stamps the entry only if
    // the final one differs.
    const RangeWrite written(entry);
    // RangeNewestBar must not take this range for one built from kept parts; it sets the flag
    // again after RangeNewestOf succeeds.
    entry->rangeFromBase = false;
    entry->maxValue = kFxtNoMax;
    entry->minValue = kFxtNoMin;
    if (first < 0)
        return 0;
    const int n = data.barCount;
    const int count = std::min(geo.visibleCount, n - first);
    double& mx = entry->maxValue;
    double& mn = entry->minValue;
    if (entry->HoldsBars()) {
        if (!entry->bars)
            return 1;
        // The entry's buffer may end before the window does, and a negative result is raised to 0
        // for the range pass.
        const int have = std::min(count, entry->capacity - first);
        WidenByBars(entry->bars, first, first + std::max(have, 0), mx, mn);
        if (entry->kind == FXK_KLINE) {
            // Mark 0 is the first bar at the extreme; then the bars within the
            // tolerance of it in order (so that bar is listed twice), four at most.
            int exactHigh = -1, exactLow = -1, nh = 0, nl = 0;
            int16_t nearHigh[3] = {}, nearLow[3] = {};
            for (int i = 0; i < have; ++i) {
                const KLineBar& b = entry->bars[first + i];
                if (IsEmptyBar(b))
                    continue;
                // The exact comparison works because mx was widened from these same floats without
                // rounding. With highs of 10.0, 10.5 and 10.5 the exact bar is 1 and the near bars
                // are 1 and 2, so the marks read 1, 1, 2.
                if (exactHigh < 0 && b.high == mx)
                    exactHigh = i;
                if (exactLow < 0 && b.low == mn)
                    exactLow = i;
                if (nh < 3 && std::fabs(b.high - mx) < kMarkTolerance)
                    nearHigh[nh++] = static_cast<int16_t>(i);
                if (nl < 3 && std::fabs(b.low - mn) < kMarkTolerance)
                    nearLow[nl++] = static_cast<int16_t>(i);
                // Nothing later in the window can change the marks once both exact bars and three
                // near ones on either side are found.
                if (exactHigh >= 0 && exactLow >= 0 && nh == 3 && nl == 3)
                    break;
            }
            StoreMarks(entry, exactHigh, nearHigh, nh, exactLow, nearLow, nl);
        }
        return 1;
    }
    if (entry->kind != FXK_INDICATOR)
        return 1;
    auto take = [&](double hi, double lo) { Widen(mx, mn, hi, lo); };
    // The visible part of a line that lies in its buffer.
    const long end = std::min<long>(static_cast<long>(first) + std::max(count, 0), entry->capacity);
    if (entry->flags & 0x400) {
        if (entry->lines[0])
            WidenByLine(entry->lines[0], first, end, mx, mn, false);
        return 1;
    }
    const tag_INDEXINFO* info = nullptr;
    if (CalcInterface* engine = GetCalcEngine())
        info = engine->GetIndexInfo(entry->kind, entry->formulaNo);
    for (int k = 0; k < entry->lineCount; ++k) {
        // Without formula information the lines count as draw type 0, a plain line. Type 255 keeps
        // a line out of the range.
        const int drawType = info ? info->lines[k].drawType : 0;
        if (drawType == 255)
            continue;
        // A code other than 0 means that the line's buffer holds several runs of n values, so c, c
        // + n and c + 2n address different values of the same bar.
        const int code = static_cast<int>(DrawCode(entry, k));
        if (code == 0) {
            if (entry->lines[k])
                WidenByLine(entry->lines[k], first, end, mx, mn, drawType == 1);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const long c = first + i;
            switch (code) {
            case 1: {
                const float hi = entry->Value(k, c), lo = entry->Value(k, c + 2L * n);
                // The high and the low may be missing independently. The empty-range constant in
                // the other place leaves that side unchanged.
                if (ValidValue(hi))
                    take(hi, kFxtNoMin);
                if (ValidValue(lo))
                    take(kFxtNoMax, lo);
                break;
            }
            case 2: {
                const float a = entry->Value(k, c + n), b = entry->Value(k, c + 2L * n);
                // The two values may come in either order, and a bar with one of them missing
                // takes no part.
                if (ValidValue(a) && ValidValue(b))
                    take(std::max(a, b), std::min(a, b));
                break;
            }
            case 3: {
                const float v = entry->Value(k, c + n);
                if (ValidValue(v))
                    take(v, v);
                break;
            }
            case 4: {
                const float v = entry->Value(k, c + n);
                if (ValidValue(v))
                    take(v * 1.04, v * 0.96);
                break;
            }
            default:
                break;
            }
        }
    }
    return 1;
}

// Brings the ranges up to date after new data with the window starting at first, choosing the
// cheapest way for each entry: keep the range, combine kept parts with the newest bar, or fall
// back on CalcEntryRange. The pane ranges are left to the caller.
void CFxtUnit::RangeNewestBar(int first)
{
    const int count = std::min(geo.visibleCount, data.barCount - first);
    for (FxtEntry* e = data.entryList; e; e = e->next) {
        // Values that stayed over the same window keep the range they gave.
        const bool kept = e->rangeFromBase && e->baseFirst == first && e->baseCount == count
            && e->baseBars == data.barCount;
        // A newestOnly of 2 leaves the kept range standing as it is, without a look at the newest
        // bar.
        if (kept && e->newestOnly == 2)
            continue;
        // (RangeNewestOf's first steps for an indicator whose kept parts hold)
        if (kept && e->newestOnly == 1 && e->kind == FXK_INDICATOR && first >= 0 && count >= 2
            && first + count == data.barCount
            && first + count <= e->capacity && WidenKeptByNewest(e, data.barCount - 1))
            continue;
        if (kept && e->newestOnly == 1 && e->kind == FXK_KLINE && e->bars && first + count <= e->capacity) {
            const KLineBar& nb = e->bars[data.barCount - 1];
            // High, low and emptiness are what a bar gives to the range and the marks. If the
            // three match those stored by RangeNewestOf, a new close or volume alone needs no
            // work.
            uint32_t now[3] = {0, 0, IsEmptyBar(nb) ? 0u : 1u};
            std::memcpy(&now[0], &nb.high, sizeof now[0]);
            std::memcpy(&now[1], &nb.low, sizeof now[1]);
            if (std::equal(now, now + 3, e->rangeNewest))
                continue;
        }
        // Marks and the like: never a range, and none is what they hold.
        if (!e->HoldsBars() && e->kind != FXK_INDICATOR && !e->rangeFromBase && e->maxValue == kFxtNoMax
            && e->minValue == kFxtNoMin) {
            // A start of -1 matches no valid window, so the kept parts are built anew before they
            // are used again.
            e->baseFirst = -1;
            continue;
        }
        // RangeNewestOf may give up after it has refilled some of the kept parts. Dropping them
        // here keeps half-made ones from being used next time.
        if (!e->newestOnly || !RangeNewestOf(e, first)) {
            e->baseFirst = -1;
            CalcEntryRange(e, first);
        } else {
            e->rangeFromBase = true;
        }
    }
}

// CalcEntryRange's result from the range parts of the visible bars before
// the newest (made once, kept while the window and the values before the
// newest stay) and the newest bar's values. False when it cannot be so: the
// newest bar not the last visible, drawing functions' lines, a new highest
// or lowest bar (its marks look at every bar).
bool CFxtUnit::RangeNewestOf(FxtEntry* e, int first)
{
    // Covers the ways out of this method, so a range written by either branch below gets its
    // stamp.
    const RangeWrite written(e);
    const int n = data.barCount;
    const int count = std::min(geo.visibleCount, n - first);
    // At least one bar before the newest is needed, and the window must end with the newest.
    if (first < 0 || count < 2 || first + count != n)
        return false;
    const int newest = n - 1;
    const bool kept = e->baseFirst == first && e->baseCount == count && e->baseBars == n;
    if (e->kind == FXK_KLINE) {
        if (!e->bars || count > e->capacity - first)
            return false;
        const KLineBar* bars = e->bars;
        if (!kept) {
            float hi = -std::numeric_limits<float>::max(), lo = std::numeric_limits<float>::max();
            bool any = false;
            // Stops before the newest bar: its high and low may still shrink, which could not be
            // undone if they were already part of the kept extremes.
            for (int i = first; i < newest; ++i) {
                const KLineBar& b = bars[i];
                if (IsEmptyBar(b))
                    continue;
                hi = std::max(hi, b.high);
                lo = std::min(lo, b.low);
                any = true;
            }
            double mx = kFxtNoMax, mn = kFxtNoMin;
            if (any)
                Widen(mx, mn, hi, lo);
            int exactHigh = -1, exactLow = -1, nh = 0, nl = 0;
            for (int i = 0; i < count - 1; ++i) {
                const KLineBar& b = bars[first + i];
                if (IsEmptyBar(b))
                    continue;
                if (exactHigh < 0 && b.high == mx)
                    exactHigh = i;
                if (exactLow < 0 && b.low == mn)
                    exactLow = i;
                if (nh < 3 && std::fabs(b.high - mx) < kMarkTolerance)
                    e->baseHighMarks[1 + nh++] = static_cast<int16_t>(i);
                if (nl < 3 && std::fabs(b.low - mn) < kMarkTolerance)
                    e->baseLowMarks[1 + nl++] = static_cast<int16_t>(i);
            }
            e->baseHighMarks[0] = static_cast<int16_t>(exactHigh);
            e->baseLowMarks[0] = static_cast<int16_t>(exactLow);
            e->baseHighMarkCount = static_cast<int16_t>(nh);
            e->baseLowMarkCount = static_cast<int16_t>(nl);
            // Stored as floats even if no bar was found; baseAny tells whether they mean anything,
            // and the starting values lose to the first real bar in the max and min below.
            e->baseHigh = hi;
            e->baseLow = lo;
            e->baseAny = any;
            e->baseFirst = first;
            e->baseCount = count;
            e->baseBars = n;
        }
        double baseMx = kFxtNoMax, baseMn = kFxtNoMin;
        // The range before the newest bar, against which the marks are checked below.
        if (e->baseAny)
            Widen(baseMx, baseMn, e->baseHigh, e->baseLow);
        float hi = e->baseHigh, lo = e->baseLow;
        bool any = e->baseAny;
        const KLineBar& nb = bars[newest];
        const bool shown = !IsEmptyBar(nb);
        if (shown) {
            hi = std::max(hi, nb.high);
            lo = std::min(lo, nb.low);
            any = true;
        }
        double mx = kFxtNoMax, mn = kFxtNoMin;
        if (any)
            Widen(mx, mn, hi, lo);
        int exactHigh = e->baseHighMarks[0], exactLow = e->baseLowMarks[0];
        int nh = e->baseHighMarkCount, nl = e->baseLowMarkCount;
        int16_t nearHigh[3], nearLow[3];
        std::copy(e->baseHighMarks + 1, e->baseHighMarks + 1 + nh, nearHigh);
        std::copy(e->baseLowMarks + 1, e->baseLowMarks + 1 + nl, nearLow);
        if (shown) {
            // Marks count from the first visible bar, so the newest one is at count - 1.
            const auto at = static_cast<int16_t>(count - 1);
            // The marks of the bars before stand while their extreme does; a
            // newest bar beyond it by the tolerance or more is the only mark.
            if (mx != baseMx) {
                // With a kept high of 10.5, a newest high of 10.6 is far enough away to be the
                // only mark. One that is higher by less than the tolerance could leave earlier
                // bars near the new extreme, so the full pass has to sort them out.
                if (!(mx > baseMx && std::fabs(baseMx - mx) >= kMarkTolerance))
                    return false;
                exactHigh = -1;
                nh = 0;
            }
            if (mn != baseMn) {
                if (!(mn < baseMn && std::fabs(baseMn - mn) >= kMarkTolerance))
                    return false;
                exactLow = -1;
                nl = 0;
            }
            // An earlier bar at the same extreme keeps its place; the newest becomes the exact
            // mark only where there is none.
            if (exactHigh < 0 && nb.high == mx)
                exactHigh = at;
            if (exactLow < 0 && nb.low == mn)
                exactLow = at;
            if (nh < 3 && std::fabs(nb.high - mx) < kMarkTolerance)
                nearHigh[nh++] = at;
            if (nl < 3 && std::fabs(nb.low - mn) < kMarkTolerance)
                nearLow[nl++] = at;
        }
        e->maxValue = mx;
        e->minValue = mn;
        StoreMarks(e, exactHigh, nearHigh, nh, exactLow, nearLow, nl);
        // Kept so that RangeNewestBar can recognise an unchanged newest bar by its bits.
        std::memcpy(&e->rangeNewest[0], &nb.high, sizeof e->rangeNewest[0]);
        std::memcpy(&e->rangeNewest[1], &nb.low, sizeof e->rangeNewest[1]);
        e->rangeNewest[2] = shown ? 1u : 0u;
        return true;
    }
    // Entries that are neither bars nor indicators get the empty range; other holders of bars go
    // back to CalcEntryRange.
    if (e->kind != FXK_INDICATOR) {
        if (e->HoldsBars())
            return false;
        e->maxValue = kFxtNoMax;
        e->minValue = kFxtNoMin;
        return true;
    }
    if (first + count > e->capacity)
        return false;
    // Per line three keys: how it counts (0 not, 1 plain, 2 a stick from
    // zero) and its highest and lowest before the newest. How a line counts
    // and its draw code change only with a whole calculation.
    if (!kept) {
        const tag_INDEXINFO* info = nullptr;
        if (CalcInterface* engine = GetCalcEngine())
            info = engine->GetIndexInfo(e->kind, e->formulaNo);
        const bool firstOnly = (e->flags & 0x400) != 0;
        const int lines = firstOnly ? 1 : e->lineCount;
        e->baseKeys.assign(static_cast<size_t>(3 * lines), 0);
        e->baseLines.clear();
        e->baseNegativeZero = false;
        double bmx = kFxtNoMax, bmn = kFxtNoMin;
        for (int k = 0; k < lines; ++k) {
            // Mirrors CalcEntryRange: with flag 0x400 the single line is plain, whatever the
            // formula says.
            const int drawType = firstOnly ? 0 : info ? info->lines[k].drawType : 0;
            if (drawType == 255 || !e->lines[k])
                continue;
            // The lines of drawing functions spread a bar's values over several runs, which three
            // keys per line cannot describe, so the whole entry is refused.
            if (!firstOnly && DrawCode(e, k) != 0)
                return false;
            int32_t t = kNone, b = kAll;
            // Ends before newest, whose value is added afresh at each call.
            LineKeys(e->lines[k], first, newest, t, b);
            e->baseKeys[size_t(3 * k)] = drawType == 1 ? 2 : 1;
            e->baseKeys[size_t(3 * k + 1)] = t;
            e->baseKeys[size_t(3 * k + 2)] = b;
            WidenByKeys(t, b, bmx, bmn, drawType == 1);
            // Remembered because WidenKeptByNewest must refuse when a -0 is among the extremes.
            e->baseNegativeZero |= t == kNegativeZero || b == kNegativeZero;
            // Packs the line's number and its stick flag into one byte, which leaves seven bits
            // for the number. WidenKeptByNewest takes it apart again.
            e->baseLines.push_back(static_cast<uint8_t>(k | (drawType == 1 ? 0x80 : 0)));
        }
        e->baseMax = bmx;
        e->baseMin = bmn;
        e->baseFirst = first;
        e->baseCount = count;
        e->baseBars = n;
    }
    if (WidenKeptByNewest(e, newest))
        return true;
    // Reached when a -0 is involved. The lines are merged in their own order, as CalcEntryRange
    // does, so that the sign of a zero comes out the same.
    double mx = kFxtNoMax, mn = kFxtNoMin;
    const int32_t* keys = e->baseKeys.data();
    for (size_t k = 0; k < e->baseKeys.size() / 3; ++k, keys += 3) {
        // A first key of 0 marks a line that was left out, which may have no buffer to read from.
        if (!keys[0])
            continue;
        int32_t t = keys[1], b = keys[2];
        uint32_t bits;
        std::memcpy(&bits, e->lines[k] + newest, sizeof bits);
        if (bits != CALC_INVALID_BITS && (bits & 0x7F800000u) != 0x7F800000u) {
            t = std::max(t, SortKey(bits));
            b = std::min(b, SortKey(bits));
        }
        WidenByKeys(t, b, mx, mn, keys[0] == 2);
    }
    e->maxValue = mx;
    e->minValue = mn;
    return true;
}

// Combines the ranges of the pane's entries into its scale. They must have been calculated before.
// Returns 0, with the pane's scale untouched, for a number out of range or a pane without a first
// entry.
int CFxtUnit::CalcPaneRange(int pane)
{
    if (pane < 0 || pane >= geo.paneCount)
        return 0;
    FxtPane& p = geo.panes[pane];
    // Withdrawn first, so that an early return cannot leave an old record looking valid.
    geo.paneRangeFrom[pane].valid = false;
    if (p.entryCount == 0 || !p.entries[0])
        return 0;
    const FxtEntry* first = p.entries[0];
    double mx = first->maxValue, mn = first->minValue;
    // An indicator in the first slot with one of the flag bits 0x1C shares the scale of the list's
    // first entry, so that range must fit in as well.
    if (first->kind == FXK_INDICATOR && (first->flags & 0x1C) && data.entryList)
        Widen(mx, mn, data.entryList->maxValue, data.entryList->minValue);
    for (int k = 1; k < p.entryCount; ++k) {
        const FxtEntry* e = p.entries[k];
        // Other entries in later slots are scaled by their own range in ValueToY and have no say
        // in the pane's.
        if (!e || !(e->kind == FXK_KLINE || e->IsMainChartIndicator()))
            continue;
        // On the percent axis overlays are measured against their own opening price, which
        // CalcPercentRange does later.
        if (e->kind == FXK_KLINE && geo.axisMode == 3)
            continue;
        if (!e->HasRange())
            continue;
        Widen(mx, mn, e->maxValue, e->minValue);
    }
    // Lowers the bottom by 2 percent of the range: 10 to 20 becomes 9.8 to 20.
    mn -= (mx - mn) * 0.02;
    const double d = mx - mn;
    if (d > -1 && d < 2) {
        const double l = std::fabs(std::trunc(mx)) + std::fabs(std::trunc(mn));
        const double m = (mx + mn) / 2;
        if (l >= 2000) {
            mx = m + 1;
            mn = (mx + mn) / 2 - 1;
        } else if (d < 0.001 * l) {
            const double e = std::max(0.0005 * l, 0.0001);
            mx = m + e;
            mn = (mx + mn) / 2 - e;
        }
    }
    const double h = p.PlotHeight();
    // The negated form also catches a NaN, which would fail a plain test for a small difference.
    if (!(mx - mn > 0.0001)) {
        const double widen = 0.1 * std::max(mx - mn, 0.0001);
        mx += widen;
        mn -= widen;
    }
    p.maxValue = mx;
    p.minValue = mn;
    // A range that is not positive gives a scale of 0, which YToValue checks before dividing.
    p.pixelsPerUnit = mx - mn > 0 ? h / (mx - mn) : 0;
    // The raw fields keep the linear scale in prices, while the logarithmic branch below replaces
    // the other three.
    p.rawMax = p.maxValue;
    p.rawMin = p.minValue;
    p.rawPixelsPerUnit = p.pixelsPerUnit;
    // Axis modes concern the main pane; the others are finished here.
    if (pane != 0) {
        KeepPaneRangeFrom(geo, data.entryList, pane);
        return 1;
    }
    geo.narrowPercent = 0;
    if (geo.axisMode == 3) {
        if (data.entryList && data.entryList->bars && geo.firstVisible >= 0 && geo.firstVisible < data.barCount &&
            p.maxValue != 0) {
            const double c = data.entryList->bars[geo.firstVisible].close;
            // Both ends of the range must be less than 10 percent away from the first visible
            // close, measured against the maximum. With a maximum of 11 and a close of 10.5 the
            // upper end is about 4.5 percent away.
            geo.narrowPercent = std::fabs((p.maxValue - c) * 100 / p.maxValue) < 10 &&
                            std::fabs((p.minValue - c) * 100 / p.maxValue) < 10;
        }
        CalcPercentRange(0);
    } else if (geo.axisMode == 4) {
        // Prices are held at 0.0001 or more because the logarithm of zero or a negative number is
        // of no use. From here on maxValue and minValue are exponents: 10 to 100 becomes 1 to 2,
        // and a plot 200 pixels high has 200 pixels per unit.
        double lmx = std::log10(std::max(p.maxValue, 0.0001));
        double lmn = std::log10(std::max(p.minValue, 0.0001));
        if (!(lmx - lmn > 0.0001)) {
            if (lmx < lmn)
                lmx = lmn + 0.0001;
            const double widen = 0.1 * std::max(lmx - lmn, 0.0001);
            lmx += widen;
            lmn -= widen;
        }
        p.maxValue = lmx;
        p.minValue = lmn;
        p.pixelsPerUnit = h / (lmx - lmn);
    }
    KeepPaneRangeFrom(geo, data.entryList, pane);
    return 1;
}

// Finds the largest rise and fall of the bar entries against their own opening price, as
// fractions, and widens the pane to hold them. It works on the linear range that CalcPaneRange has
// just stored.
void CFxtUnit::CalcPercentRange(int pane)
{
    if (pane < 0 || pane >= geo.paneCount)
        return;
    FxtPane& p = geo.panes[pane];
    // Starting values in reverse order; if they are still so after the loop, no entry took part.
    geo.pctMax = -99999.0;
    geo.pctMin = 99999.0;
    for (int k = 0; k < p.entryCount; ++k) {
        const FxtEntry* e = p.entries[k];
        if (!e || e->kind != FXK_KLINE || !e->bars)
            continue;
        const int end = std::min<int>(std::min<int>(data.barCount, e->capacity), geo.firstVisible + geo.visibleCount);
        double base = 0;
        for (int i = std::max(geo.firstVisible, 0); i < end; ++i) {
            const KLineBar& b = e->bars[i];
            if (IsEmptyBar(b))
                continue;
            // The base is the open of the first non-empty visible bar, so an overlay whose history
            // starts inside the window is measured from there.
            if (base == 0) {
                base = b.open;
                // An open of 0 gives no base: the entry takes no part.
                if (!(base > 0))
                    break;
            }
            // With a base of 10 a high of 11 gives 0.1.
            geo.pctMax = std::max(geo.pctMax, (b.high - base) / base);
            geo.pctMin = std::min(geo.pctMin, (b.low - base) / base);
        }
    }
    if (!data.entryList || !data.entryList->bars || geo.firstVisible < 0 || geo.firstVisible >= data.barCount)
        return;
    const double b = data.entryList->bars[geo.firstVisible].open;
    if (!(b > 0) || geo.pctMax < geo.pctMin)
        return;
    // Turns the fractions back into prices on the main entry's scale, with 1 percent to spare: a
    // rise of 0.1 on an open of 20 gives 1.1 * 20 * 1.01 = 22.22.
    const double hi = (geo.pctMax + 1) * b * 1.01, lo = (geo.pctMin + 1) * b * 0.99;
    // The range is widened and not narrowed, so main-chart indicators that already set it stay in
    // view.
    if (hi > p.rawMax)
        p.maxValue = p.rawMax = hi;
    if (lo < p.rawMin)
        p.minValue = p.rawMin = lo;
    const double h = p.PlotHeight();
    if (p.maxValue - p.minValue > 0)
        p.pixelsPerUnit = h / (p.maxValue - p.minValue);
    if (p.rawMax - p.rawMin > 0)
        p.rawPixelsPerUnit = h / (p.rawMax - p.rawMin);
    // Worked out again from the final range, so that the fractions and the prices describe the
    // same top and bottom of the plot.
    geo.pctMax = p.rawMax / b - 1;
    geo.pctMin = p.rawMin / b - 1;
    geo.pctScale = geo.pctMax - geo.pctMin > 0 ? h / (geo.pctMax - geo.pctMin) : 0;
}

// Picks the scale by pane, axis mode and slot, and returns a y in the window's coordinates. An
// index out of range, an empty slot or a result beyond the guard gives 0, which callers cannot
// tell from a real y of 0.
int CFxtUnit::ValueToY(int pane, double v, int slot) const
{
    if (pane < 0 || pane >= geo.paneCount || slot < 0 || slot >= kFxtMaxSlots)
        return 0;
    const FxtPane& p = geo.panes[pane];
    const FxtEntry* e = p.entries[slot];
    if (p.entryCount == 0 || !e)
        return 0;
    const double h = p.PlotHeight();
    double g;
    if (style == US_FXT_MULTI && pane == 1) {
        const double range = p.maxValue - p.minValue;
        g = range > 0.0001 ? (v - p.minValue) * h / range : v - p.minValue;
    } else if (pane == 0 && geo.axisMode == 3) {
        return PercentValueToY(pane, v, slot);
    } else if (pane == 0 && ((slot == 0 && e->kind == FXK_KLINE) || e->IsMainChartIndicator())) {
        // In logarithmic mode minValue is an exponent, so the value is converted with the same
        // floor of 0.0001 as in CalcPaneRange. Otherwise the raw fields give the linear scale.
        if (geo.axisMode == 4)
            g = p.pixelsPerUnit * (std::log10(std::max(v, 0.0001)) - p.minValue);
        else
            g = (v - p.rawMin) * p.rawPixelsPerUnit;
    } else if (slot > 0) {
        // An entry added to a pane fills the full height with its own range, whatever the pane's
        // scale is.
        const double range = e->maxValue - e->minValue;
        g = (v - e->minValue) * (range > 0.0001 ? h / range : 1.0);
    } else {
        g = (v - p.minValue) * p.pixelsPerUnit;
    }
    // Written so that a NaN fails too, and tested before the cast to int.
    if (!(g > -kGuard && g < kGuard))
        return 0;
    // Window coordinates grow downward, so the distance is taken off the bottom; the added 0.5
    // rounds to the nearest pixel. A bottom of 288 and a distance of 100.3 give 188.
    return Trunc(p.plotRect.bottom - g + 0.5);
}

// Places a value by its change against a base, using the scale made by CalcPercentRange. With a
// base of 10, a pctMin of -0.05 and 1000 pixels per unit, a value of 11 lies 1000 * (0.1 + 0.05) =
// 150 pixels above the bottom.
int CFxtUnit::PercentValueToY(int pane, double v, int slot) const
{
    if (pane < 0 || pane >= geo.paneCount || slot < 0 || slot >= kFxtMaxSlots)
        return 0;
    const FxtPane& p = geo.panes[pane];
    const FxtEntry* e = p.entries[slot];
    double base = 0;
    // An overlay is measured from its own first non-empty bar in view, so that its change can be
    // compared with the main entry's; other slots use the main entry's base.
    if (e && slot > 0 && e->kind == FXK_KLINE && e->bars) {
        const int end = std::min<int>(data.barCount, e->capacity);
        for (int i = std::max(geo.firstVisible, 0); i < end; ++i)
            if (!IsEmptyBar(e->bars[i])) {
                base = e->bars[i].open;
                break;
            }
    } else if (data.entryList && data.entryList->bars && geo.firstVisible >= 0 && geo.firstVisible < data.barCount) {
        base = data.entryList->bars[geo.firstVisible].open;
    }
    // No base (an open of 0): the linear scale of the pane.
    const double g = base > 0 ? geo.pctScale * ((v - base) / base - geo.pctMin) : (v - p.rawMin) * p.rawPixelsPerUnit;
    if (!(g > -kGuard && g < kGuard))
        return 0;
    return Trunc(p.plotRect.bottom - g + 0.5);
}

// The reverse of ValueToY for values on the pane's own scale, and not for entries scaled by their
// own range.
double CFxtUnit::YToValue(int pane, int y) const
{
    if (pane < 0 || pane >= geo.paneCount)
        return 0;
    const FxtPane& p = geo.panes[pane];
    // With a scale of 0 no height can be turned into a value, and the minimum stands for the whole
    // pane.
    if (!(p.pixelsPerUnit != 0))
        return p.minValue;
    const double v = (p.plotRect.bottom - y) / p.pixelsPerUnit + p.minValue;
    // On the logarithmic axis v is an exponent: 100 pixels above the bottom at 200 pixels per unit
    // and a minimum of 1 is 1.5, a price of about 31.6.
    return pane == 0 && geo.axisMode == 4 ? std::pow(10.0, v) : v;
}

// Returns an offset from the first visible bar. It is negative for a bar left of the window.
int CFxtUnit::XToBarOffset(int x) const
{
    const int* vx = visibleX();
    if (!vx || geo.visibleCount <= 0)
        return 0;
    const double half = (geo.barWidth + geo.barGap) / 2;
    // Keeps SlotAt inside barX if fewer positions than visible bars are stored.
    const int avail = std::min<int>(geo.visibleCount, static_cast<int>(geo.barX.size()) - geo.firstVisible);
    if (x > 0) {
        const int k = fxtpaint::SlotAt(vx, avail, half, x);
        // An x to the right of the last bar counts as the last visible one.
        return k >= 0 ? k : geo.visibleCount - 1;
    }
    // An x of 0 or less is sought backwards from the first visible bar, each older bar reaching to
    // where its right neighbour's slot begins.
    for (int i = geo.firstVisible; i >= 0; --i) {
        const int xi = geo.barX[static_cast<size_t>(i)];
        const bool inside = i == geo.firstVisible ? xi - half <= x && x <= xi + half
                                              : xi - half <= x && x <= geo.barX[static_cast<size_t>(i) + 1] - half;
        if (inside)
            return i - geo.firstVisible;
    }
    return 0;
}

// Unlike XToBarOffset this gives an index into the whole history, and it may lie beyond the
// visible window on either side.
int CFxtUnit::XToBarIndex(int x) const
{
    if (data.barCount <= 0 || geo.barX.empty())
        return 0;
    const double half = (geo.barWidth + geo.barGap) / 2;
    const int n = std::min<int>(data.barCount, static_cast<int>(geo.barX.size()));
    if (x > 0) {
        // Takes the first bar whose slot does not end before x. With bars at 3 and 11 and a half
        // distance of 4, an x of 8 is past the first one's end at 7 and belongs to the second.
        for (int i = std::max(geo.firstVisible, 0); i < n; ++i)
            if (!(geo.barX[static_cast<size_t>(i)] + half < x))
                return i;
        return n - 1;
    }
    // To the left, the first bar whose slot starts at or before x is taken; past the oldest one
    // the result is 0.
    for (int i = std::min(geo.firstVisible, n) - 1; i >= 0; --i)
        if (!(geo.barX[static_cast<size_t>(i)] - half > x))
            return i;
    return 0;
}

// Gives the position of a bar's close in the main pane. Offsets beyond the window at the right
// stand for the last visible bar, and negative ones for bars before the window.
POINT CFxtUnit::BarPoint(int offset) const
{
    if (data.barCount <= 0 || geo.barX.empty())
        return POINT{};
    int i;
    if (offset >= 0 && offset < geo.visibleCount && offset <= data.barCount - 1)
        i = geo.firstVisible + offset;
    else if (offset >= 0)
        i = geo.lastVisible;
    else
        i = geo.firstVisible + offset;
    // The check at the top ensures at least one bar and one position, so the upper limit is not
    // below 0.
    i = std::clamp(i, 0, std::min<int>(data.barCount, static_cast<int>(geo.barX.size())) - 1);
    return POINT{geo.barX[static_cast<size_t>(i)], ValueToY(0, Bar(i).close, 0)};
}

// Returns an index or -1. Day-based periods accept the nearest earlier bar, while the others need
// an exact match.
int CFxtUnit::FindBarByDate(int32_t date) const
{
    const int n = data.barCount;
    if (n <= 0 || !bars())
        return -1;
    if (IsDayBasedPeriod(period) || period >= 12) {
        // The dates outside the history are settled first, so the search below starts with an
        // answer known to exist: bar 0 is on or before the date.
        if (date < Bar(0).date)
            return -1;
        if (Bar(n - 1).date <= date)
            return n - 1;
        // Dates rise: the last bar that starts on or before the date.
        int lo = 0, hi = n - 1;
        while (lo < hi) {
            // Rounded up, because lo = mid would otherwise stand still once lo and hi are
            // neighbours. For bars dated 10, 20 and 30 and a date of 25, mid is 1 and lo moves
            // there; mid is then 2, hi drops to 1, and the answer is 1.
            const int mid = (lo + hi + 1) / 2;
            if (Bar(mid).date <= date)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    }
    // A plain scan that does not depend on the order of the values; of equal ones the first is
    // returned.
    for (int i = 0; i < n; ++i)
        if (static_cast<uint32_t>(Bar(i).date) == static_cast<uint32_t>(date))
            return i;
    return -1;
}
