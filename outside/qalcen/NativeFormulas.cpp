/*
 * Computes chart indicators and buy conditions from packed bar records and builds the table that
 * NativeFormulas hands out. A body in that table fills double series, with NaN for no value. Some
 * entries add a direct path writing float lines in one pass, or a pair of steps that first keeps
 * the state of the earlier bars and then works out the newest bar alone. These paths repeat one
 * calculation, so a change to its arithmetic has to reach each of them or their lines will differ.
 * Between runs only the table, built once, and per-thread scratch arrays are kept here.
 */
#include "outside/qalcen/NativeFormulas.h"

#include "outside/qalcen/ParabolicStop.h"
#include "outside/qalcen/WindowSum.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace qalcen {

namespace {

// Stands for no value in the double series. Arithmetic carries it on and comparisons with it are
// false, so a bar without enough history yields neither a value nor a cross.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Finds the byte offset by comparing the pointer to member with the fields known here. Whatever
// matches none of the four tests is taken as close, so a further float field needs its own branch
// before Field can read it.
size_t OffsetOf(float CalcBarRecord::*f)
{
    if (f == &CalcBarRecord::open)
        return offsetof(CalcBarRecord, open);
    if (f == &CalcBarRecord::high)
        return offsetof(CalcBarRecord, high);
    if (f == &CalcBarRecord::low)
        return offsetof(CalcBarRecord, low);
    if (f == &CalcBarRecord::amount)
        return offsetof(CalcBarRecord, amount);
    return offsetof(CalcBarRecord, close);
}

// The bar records are packed: a field is read through a copy, never through
// a pointer to member, which would load it as if it were aligned.
Series Field(const CalcBarRecord* bars, int n, float CalcBarRecord::*f)
{
    Series s(n);
    const size_t offset = OffsetOf(f);
    const auto* base = reinterpret_cast<const unsigned char*>(bars);
    for (int i = 0; i < n; ++i) {
        float v;
        // The index is widened before the multiplication so that the byte position is not computed
        // in int.
        std::memcpy(&v, base + size_t(i) * sizeof(CalcBarRecord) + offset, sizeof v);
        s[i] = v;
    }
    return s;
}

// Naming the member directly is enough here, as the compiler then knows the record's packed
// layout; only a pointer to member loses it.
Series Volume(const CalcBarRecord* bars, int n)
{
    Series s(n);
    for (int i = 0; i < n; ++i)
        s[i] = bars[i].volume;
    return s;
}

// Rounds a positive parameter to the nearest whole number and never gives less than 1: 12.4 gives
// 12, 12.5 gives 13 and 0.3 gives 1. Divisions by a period and windows of a period rely on that
// lower bound.
int Period(double p) { return std::max(1, static_cast<int>(p + 0.5)); }

// A zero denominator gives no value instead of an infinity, so flat windows and bars without
// movement leave a hole in the line. A NaN on either side passes through the division.
double Ratio(double num, double den) { return den == 0 ? kNaN : num / den; }

// Both comparisons are strict: a must be below b on the bar before and above it on this one. With
// b at 2 throughout, a going 1, 3 crosses, while 1, 2, 3 does not, because the middle bar is
// neither above nor below.
bool Crossed(const Series& a, const Series& b, int i)
{
    return i > 0 && a[i - 1] < b[i - 1] && a[i] > b[i];
}

Series Constant(int n, double v) { return Series(n, v); }

// Cross signals as 1/0, no value until both series have two values.
Series CrossSignal(const Series& a, const Series& b)
{
    const int n = static_cast<int>(a.size());
    // The NaN tests keep "no value" apart from "no cross", which Crossed alone would both report
    // as false. Bar 0 has no predecessor and keeps NaN.
    Series s(n, kNaN);
    for (int i = 1; i < n; ++i)
        if (!std::isnan(a[i - 1]) && !std::isnan(b[i - 1]) && !std::isnan(a[i]) && !std::isnan(b[i]))
            s[i] = Crossed(a, b, i) ? 1 : 0;
    return s;
}

// The turning points of the close ("ZXNH"): at a bar that reverses the move
// by at least p[0] per cent from the last extreme, turn(i, the signed size
// of that reversal); the other bars are left alone.
template <typename Turn> void Turns(const CalcBarRecord* b, int n, const double* p, Turn&& turn)
{
    // With p[0] = 5 and closes 100, 104, 106, 100: 104 is short of 105, 106 reports +0.06 from the
    // low of 100, and the last close, being below 106 * 0.95 = 100.7, reports -6/106, about
    // -0.057. The sizes are fractions, not per cents.
    const double r = p[0] / 100;
    int dir = 0; // 1 rising, -1 falling, 0 not yet known
    // hi and lo serve only until the first turn gives a direction; from then on ext holds the
    // furthest close of the current move.
    double hi = 0, lo = 0, ext = 0;
    for (int i = 0; i < n; ++i) {
        const double c = b[i].close;
        if (!(c > 0))
            continue; // no price: no turn
        // Only positive closes get this far, so hi at 0 can mean that no price has been seen. The
        // first price sets both extremes and reports no turn.
        if (hi <= 0) {
            hi = lo = c;
            continue;
        }
        // The direction is still open, so a fall is measured from the highest close so far and a
        // rise from the lowest, whichever reaches the threshold first.
        if (dir == 0) {
            hi = std::max(hi, c);
            lo = std::min(lo, c);
            if (c <= hi * (1 - r)) {
                turn(i, (c - hi) / hi);
                dir = -1;
                ext = c;
            } else if (c >= lo * (1 + r)) {
                turn(i, (c - lo) / lo);
                dir = 1;
                ext = c;
            }
        } else if (dir > 0 ? c >= ext : c <= ext) {
            // The extreme follows the move, equal closes included, so that the next reversal is
            // measured from the furthest close and not from the bar of the last turn.
            ext = c;
        } else if (dir > 0 ? c <= ext * (1 - r) : c >= ext * (1 + r)) {
            turn(i, (c - ext) / ext);
            dir = -dir;
            ext = c;
        }
    }
}

// A condition's cross signal straight into its line, as Calc turns the
// cross series into signals: 1 on a bar where a rises above b, else 0 (also
// where either has no value). Given the values of every bar in order.
class CrossLine {
public:
    explicit CrossLine(float* line) : m_line(line) {}
    void operator()(int i, double a, double b)
    {
        if (m_line)
            m_line[i] = i > 0 && m_a < m_b && a > b ? 1.0f : 0.0f;
        // The pair is remembered even when no line is wanted. It starts as NaN, and a bar without
        // a value puts NaN back, so the bar after a gap cannot signal: its comparison with the
        // pair before is false.
        m_a = a;
        m_b = b;
    }

private:
    float* m_line;
    double m_a = kNaN, m_b = kNaN;
};

// Scratch values of one thread's direct signals, kept between runs.
double* Scratch(int slot, int n)
{
    // One array for each of the slots 0 and 1, growing but never shrinking. Old contents stay, so
    // a caller must write all n elements before reading them. A later call for the same slot on
    // this thread hands out the same storage and may move it when it needs more room.
    thread_local std::vector<double> lines[2];
    std::vector<double>& v = lines[slot];
    if (v.size() < static_cast<size_t>(n))
        v.resize(static_cast<size_t>(n));
    return v.data();
}

// The lines below run once per chart and screen pass over long series: each
// is one loop writing straight into its outputs, double series or the
// caller's float lines (a null output is skipped).
template <typename T> T NoValue();
// The cores are written once for both kinds of output, which mark a missing value differently: NaN
// in a double series, CalcInvalidValue in a float line.
template <> double NoValue<double>() { return kNaN; }
template <> float NoValue<float>() { return CalcInvalidValue(); }

// The null test is made for each value, so a caller can leave out single outputs of a core, as the
// KDJ condition does with J.
template <typename T> inline void Put(T* line, int i, double v)
{
    if (line)
        line[i] = static_cast<T>(v);
}

// MACD's recurrences over the bars, handing each bar's DIF and DEA to each;
// s, l and d are the short and long averages and DEA after the last bar.
template <typename F>
void MacdWalk(const CalcBarRecord* bars, int n, const double* p, double& s, double& l, double& d, F&& each)
{
    const int ns = Period(p[0]), nl = Period(p[1]), nm = Period(p[2]);
    // The averages start at the first close, so DIF and DEA are 0 on bar 0. The read comes before
    // the loop and needs at least one bar; callers have to rule out an empty series.
    s = bars[0].close;
    l = s;
    d = 0;
    for (int i = 0; i < n; ++i) {
        const double c = bars[i].close;
        if (i > 0) {
            // An exponential average with weight 2/(period+1). With periods 12, 26 and 9, a first
            // close of 10 and then 11, the short one becomes (22 + 110)/13 = 10.154, the long one
            // (22 + 250)/27 = 10.074, DIF 0.080 and DEA (2 * 0.080)/10 = 0.016.
            s = (2 * c + (ns - 1) * s) / (ns + 1);
            l = (2 * c + (nl - 1) * l) / (nl + 1);
        }
        const double x = s - l;
        d = i == 0 ? x : (2 * x + (nm - 1) * d) / (nm + 1);
        each(i, x, d);
    }
}

template <typename T> void MacdCore(const CalcBarRecord* bars, int n, const double* p, T* dif, T* dea, T* macd)
{
    // MacdWalk reads the first bar unconditionally, so an empty series has to stop here.
    if (n <= 0)
        return;
    double s, l, d;
    MacdWalk(bars, n, p, s, l, d, [&](int i, double x, double dd) {
        Put(dif, i, x);
        Put(dea, i, dd);
        Put(macd, i, 2 * (x - dd));
    });
}

// The highest high and lowest low of bars[from, to) folded in order onto h
// and l: a value takes the place of another only when beyond it, so a NaN
// among the bars never wins and one already in h or l stays.
inline void FoldHighLow(const CalcBarRecord* bars, int from, int to, double& h, double& l)
{
    for (int x = from; x < to; ++x) {
        h = std::max<double>(h, bars[x].high);
        l = std::min<double>(l, bars[x].low);
    }
}

// A window without any range would give 0/0, so it counts as the middle, 50. Otherwise the result
// is the place of the close in the range: close 11 between 8 and 12 gives 75.
inline double RsvOf(double close, double h, double l) { return h == l ? 50.0 : (close - l) / (h - l) * 100; }

// KDJ's raw value of bar i over its N bars: the bar's own high and low first.
double Rsv(const CalcBarRecord* bars, int i, int N)
{
    // Needs i >= N - 1, or the window would begin before the first bar. Starting with the bar's
    // own values and folding the earlier ones in after them fixes the order that NewestKdj has to
    // repeat.
    double h = bars[i].high, l = bars[i].low;
    FoldHighLow(bars, i - N + 1, i, h, l);
    return RsvOf(bars[i].close, h, l);
}

template <typename T> void KdjCore(const CalcBarRecord* bars, int n, const double* p, T* k, T* d, T* j)
{
    const int N = Period(p[0]), m1 = Period(p[1]), m2 = Period(p[2]);
    // The bound by n covers a series shorter than the period. Together with the loop below it
    // writes every element of a requested line, which matters for outputs that hold values of an
    // earlier run.
    for (int i = 0; i < std::min(N - 1, n); ++i) {
        Put(k, i, NoValue<T>());
        Put(d, i, NoValue<T>());
        Put(j, i, NoValue<T>());
    }
    double kk = kNaN, dd = kNaN;
    for (int i = N - 1; i < n; ++i) {
        const double rsv = Rsv(bars, i, N);
        // The first raw value seeds K, and K seeds D, so all three lines start at the same point.
        // Afterwards with M1 = M2 = 3, K and D at 50 and a raw value of 80: K = (80 + 100)/3 = 60,
        // D = (60 + 100)/3 = 53.3, J = 180 - 106.7 = 73.3. A K or D that turned NaN is seeded
        // again in the same way.
        kk = std::isnan(kk) ? rsv : (rsv + (m1 - 1) * kk) / m1;
        dd = std::isnan(dd) ? kk : (kk + (m2 - 1) * dd) / m2;
        Put(k, i, kk);
        Put(d, i, dd);
        Put(j, i, 3 * kk - 2 * dd);
    }
}

template <typename T> void BollCore(const CalcBarRecord* bars, int n, const double* p, T* mid, T* up, T* low)
{
    const int N = Period(p[0]);
    for (int i = 0; i < std::min(N - 1, n); ++i) {
        Put(mid, i, NoValue<T>());
        Put(up, i, NoValue<T>());
        Put(low, i, NoValue<T>());
    }
    for (int i = N - 1; i < n; ++i) {
        // Each window is summed afresh, first for the mean and then for the squared distances from
        // it. For N = 5, P = 2 and closes 10 to 14 the mean is 12, the squares add up to 10, the
        // deviation is sqrt(10/4) = 1.58 and the bands lie at 15.16 and 8.84.
        double m = 0, v = 0;
        for (int x = i - N + 1; x <= i; ++x)
            m += bars[x].close;
        m /= N;
        for (int x = i - N + 1; x <= i; ++x)
            v += (bars[x].close - m) * (bars[x].close - m);
        // The sample deviation STD(C,N), as the bands are published.
        const double sd = std::sqrt(v / std::max(1, N - 1));
        Put(mid, i, m);
        Put(up, i, m + p[1] * sd);
        Put(low, i, m - p[1] * sd);
    }
}

// The newest bar alone. Each Prepare* runs the loop of its core above over
// the bars before the newest and keeps what it held; each Newest* is that
// loop's last turn.
void StoreNewest(float* line, int i, double v, bool direct)
{
    if (!line)
        return;
    // The newest value has to be converted as the rest of its line was: by a plain cast where the
    // direct cores filled it through Put, by CalcLineValue where it was converted from a body's
    // series. Otherwise the last point could differ from a full run.
    if (direct)
        line[i] = static_cast<float>(v);
    else
        line[i] = CalcLineValue(v);
}

void StoreNone(float* line, int i)
{
    if (line)
        line[i] = CalcInvalidValue();
}

// Objects rather than functions, so that the means below take them inline.
constexpr auto CloseAt = [](const CalcBarRecord* b, int i) -> double { return b[i].close; };
constexpr auto VolumeAt = [](const CalcBarRecord* b, int i) -> double { return b[i].volume; };

// The running means (Ma) of periods p[0..count) over the bars before the
// newest (n of them), each with the value that leaves it at the newest step.
template <typename Get> void PrepareMeans(const CalcBarRecord* b, int n, const double* p, int count, Get x, NewestState& s)
{
    // Here n counts the bars before the newest, so the newest will have index n; in the Newest
    // functions n includes it. With N = 5 and n = 4 the newest bar completes the first window and
    // nothing leaves; with n = 5 the value of bar 0 leaves.
    for (int k = 0; k < count && k < NewestState::kWindows; ++k) {
        const int N = Period(p[k]);
        NewestState::Window& w = s.windows[k];
        w.sum = WindowSum(static_cast<size_t>(N));
        for (int i = 0; i < n; ++i)
            w.sum.Step(x(b, i), i >= N, i >= N ? x(b, i - N) : 0);
        w.leaving = n >= N;
        w.out = w.leaving ? x(b, n - N) : 0;
        w.ready = n >= N - 1;
    }
}

// The newest bar's mean of window k: Ma's last step.
inline double NewestMean(double in, const NewestState::Window& w)
{
    // The kept window is only read, not advanced, so the same state serves again when the newest
    // bar changes while those before it stay as they were.
    return w.ready ? w.sum.MeanAfterStep(in, w.leaving, w.out) : kNaN;
}

// Needs at least one bar before the newest, because MacdWalk takes its starting values from the
// first. The callback does nothing, as only the averages after the last bar are wanted.
void PrepareMacd(const CalcBarRecord* bars, int n, const double* p, NewestState& st)
{
    double s, l, d;
    MacdWalk(bars, n, p, s, l, d, [](int, double, double) {});
    st.v[0] = s;
    st.v[1] = l;
    st.v[2] = d;
}

void NewestMacd(const CalcBarRecord* bars, int n, const double* p, const NewestState& st, float* const* lines,
    bool direct)
{
    const int ns = Period(p[0]), nl = Period(p[1]), nm = Period(p[2]);
    const int i = n - 1;
    const double c = bars[i].close;
    // One more turn of MacdWalk, from the short average, long average and DEA kept in v[0] to
    // v[2]. There is no case for a first bar, because the state already stands for at least one.
    const double s = (2 * c + (ns - 1) * st.v[0]) / (ns + 1);
    const double l = (2 * c + (nl - 1) * st.v[1]) / (nl + 1);
    const double x = s - l;
    const double d = (2 * x + (nm - 1) * st.v[2]) / (nm + 1);
    StoreNewest(lines[0], i, x, direct);
    StoreNewest(lines[1], i, d, direct);
    StoreNewest(lines[2], i, 2 * (x - d), direct);
}

void PrepareKdj(const CalcBarRecord* bars, int n, const double* p, NewestState& st)
{
    const int N = Period(p[0]), m1 = Period(p[1]), m2 = Period(p[2]);
    // K and D stay NaN when fewer than N bars come before the newest; NewestKdj then either has no
    // value to give or seeds them from its own raw value.
    double kk = kNaN, dd = kNaN;
    for (int i = N - 1; i < n; ++i) {
        const double rsv = Rsv(bars, i, N);
        kk = std::isnan(kk) ? rsv : (rsv + (m1 - 1) * kk) / m1;
        dd = std::isnan(dd) ? kk : (kk + (m2 - 1) * dd) / m2;
    }
    st.v[0] = kk;
    st.v[1] = dd;
    // The highest high and lowest low of the N - 1 bars before the newest,
    // each the first of its value in Rsv's order.
    double h = -std::numeric_limits<double>::infinity(), l = std::numeric_limits<double>::infinity();
    // With N = 9 and 20 bars before the newest, these are bars 12 to 19. For N = 1 the range is
    // empty and the infinities remain, which the newest bar's own high and low then replace.
    FoldHighLow(bars, std::max(n - N + 1, 0), n, h, l);
    st.v[2] = h;
    st.v[3] = l;
}

void NewestKdj(const CalcBarRecord* bars, int n, const double* p, const NewestState& st, float* const* lines,
    bool direct)
{
    const int N = Period(p[0]), m1 = Period(p[1]), m2 = Period(p[2]);
    const int i = n - 1;
    // The newest bar is still inside the opening stretch that KdjCore leaves without values.
    if (i < N - 1) {
        for (int l = 0; l < 3; ++l)
            StoreNone(lines[l], i);
        return;
    }
    // Rsv's with the kept extremes of the bars before: the same highest and
    // lowest, as a value takes the place of another only when beyond it.
    const double h = std::max<double>(bars[i].high, st.v[2]), l = std::min<double>(bars[i].low, st.v[3]);
    const double rsv = RsvOf(bars[i].close, h, l);
    // The same smoothing and seeding as in KdjCore, read from v[0] and v[1]. The state itself is
    // not updated, so repeated calls for a changing newest bar do not pile up.
    const double kk = std::isnan(st.v[0]) ? rsv : (rsv + (m1 - 1) * st.v[0]) / m1;
    const double dd = std::isnan(st.v[1]) ? kk : (kk + (m2 - 1) * st.v[1]) / m2;
    StoreNewest(lines[0], i, kk, direct);
    StoreNewest(lines[1], i, dd, direct);
    StoreNewest(lines[2], i, 3 * kk - 2 * dd, direct);
}

// Repeats one turn of BollCore's second loop and takes nothing from the state. Summation order and
// divisor have to stay the same as there, or the last point would leave the bands.
void NewestBoll(const CalcBarRecord* bars, int n, const double* p, const NewestState&, float* const* lines,
    bool direct)
{
    const int N = Period(p[0]);
    const int i = n - 1;
    if (i < N - 1) {
        for (int l = 0; l < 3; ++l)
            StoreNone(lines[l], i);
        return;
    }
    double m = 0, v = 0;
    for (int x = i - N + 1; x <= i; ++x)
        m += bars[x].close;
    m /= N;
    for (int x = i - N + 1; x <= i; ++x)
        v += (bars[x].close - m) * (bars[x].close - m);
    const double sd = std::sqrt(v / std::max(1, N - 1));
    StoreNewest(lines[0], i, m, direct);
    StoreNewest(lines[1], i, m + p[1] * sd, direct);
    StoreNewest(lines[2], i, m - p[1] * sd, direct);
}

// RSI's two averages (Sma with weight 1) of each of its three periods.
void PrepareRsi(const CalcBarRecord* b, int n, const double* p, NewestState& st)
{
    for (int k = 0; k < 3; ++k) {
        // v[2k] holds the average rise and v[2k + 1] the average change of period k after the last
        // earlier bar. NaN means that no change has been seen yet, and the first one then seeds
        // the average.
        const int N = Period(p[k]), m = 1;
        double up = kNaN, all = kNaN;
        for (int i = 1; i < n; ++i) {
            const double ch = CloseAt(b, i) - CloseAt(b, i - 1);
            // The order of the arguments matters: std::max returns its first one when the
            // comparison fails, so a NaN change stays NaN and is skipped below. With 0.0 in front
            // it would count as a bar without a rise.
            const double u = std::max(ch, 0.0), a = std::fabs(ch);
            if (!std::isnan(u))
                up = std::isnan(up) ? u : (m * u + (N - m) * up) / N;
            if (!std::isnan(a))
                all = std::isnan(all) ? a : (m * a + (N - m) * all) / N;
        }
        st.v[2 * k] = up;
        st.v[2 * k + 1] = all;
    }
}

void NewestRsi(const CalcBarRecord* b, int n, const double* p, const NewestState& st, float* const* lines, bool)
{
    const int i = n - 1;
    // Reads the bar before the newest, so there must be at least two bars.
    const double ch = CloseAt(b, i) - CloseAt(b, i - 1);
    const double u = std::max(ch, 0.0), a = std::fabs(ch);
    for (int k = 0; k < 3; ++k) {
        const int N = Period(p[k]), m = 1;
        const double before = st.v[2 * k], beforeAll = st.v[2 * k + 1];
        // A change without a value gives no RSI here, just as Sma leaves a hole. For N = 6,
        // averages 0.2 and 0.5 and a rise of 0.8: (0.8 + 1.0)/6 = 0.30 over (0.8 + 2.5)/6 = 0.55,
        // an RSI of 54.5.
        const double su = std::isnan(u) ? kNaN : std::isnan(before) ? u : (m * u + (N - m) * before) / N;
        const double sa = std::isnan(a) ? kNaN : std::isnan(beforeAll) ? a : (m * a + (N - m) * beforeAll) / N;
        // The conversion is fixed to that of a body's series, since RSI sets no direct function.
        StoreNewest(lines[k], i, Ratio(su * 100, sa), false);
    }
}

// Ma of the closes with the periods p[0..count).
template <int Count> void AddNewestMeansOfCloses(FormulaDef& def)
{
    // Count is a template argument, so the lambdas know how many periods there are without
    // capturing anything.
    def.prepareNewest = [](const CalcBarRecord* b, int n, const double* p, NewestState& s) {
        PrepareMeans(b, n, p, Count, CloseAt, s);
    };
    def.newestReads = kReadsClose;
    // PrepareMeans stops at kWindows, so a larger Count would make the newest step read windows
    // that were not prepared.
    static_assert(Count <= NewestState::kWindows);
    // The periods are not needed again: each window already knows its length, whether it fills and
    // which value leaves.
    def.newest = [](const CalcBarRecord* b, int n, const double*, const NewestState& s, float* const* lines, bool) {
        const double c = CloseAt(b, n - 1);
        // False for direct although these formulas have a direct function, because that one also
        // converts through CalcLineValue.
        for (int k = 0; k < Count; ++k)
            if (lines[k])
                StoreNewest(lines[k], n - 1, NewestMean(c, s.windows[k]), false);
    };
}

// Ma of the closes with the periods p[0..Count) straight into the lines
// that are asked for (a caller reading one average leaves the others null):
// the window of each steps as Ma's does, and each value becomes a float as
// Calc converts a body's series, so the lines are the body's to the bit.
template <int Count> void AddDirectMeansOfCloses(FormulaDef& def)
{
    def.direct = [](const CalcBarRecord* b, int n, const double* p, float* const* lines) {
        for (int k = 0; k < Count; ++k) {
            float* line = lines[k];
            if (!line)
                continue;
            const int N = Period(p[k]);
            WindowSum sum(static_cast<size_t>(N));
            for (int i = 0; i < n; ++i) {
                // From bar N on, the close N bars back leaves as the new one enters, so the window
                // covers bars i - N + 1 to i. For N = 5, bar 4 gives the first mean and bar 5
                // drops bar 0.
                sum.Step(CloseAt(b, i), i >= N, i >= N ? CloseAt(b, i - N) : 0);
                const double v = i >= N - 1 && sum.Whole() ? sum.Mean() : kNaN;
                line[i] = CalcLineValue(v);
            }
        }
    };
}

// The volume and its two averages.
void AddNewestVolume(FormulaDef& def)
{
    def.prepareNewest = [](const CalcBarRecord* b, int n, const double* p, NewestState& s) {
        PrepareMeans(b, n, p, 2, VolumeAt, s);
    };
    def.newestReads = kReadsVolume;
    def.newest = [](const CalcBarRecord* b, int n, const double*, const NewestState& s, float* const* lines, bool) {
        const int i = n - 1;
        const double v = VolumeAt(b, i);
        StoreNewest(lines[0], i, v, false);
        for (int k = 0; k < 2; ++k)
            if (lines[k + 1])
                StoreNewest(lines[k + 1], i, NewestMean(v, s.windows[k]), false);
    };
}

// Sizes the outputs before taking their data pointers, as the core writes by index and does not
// grow them. KdjLines and BollLines do the same for their cores.
void MacdLines(const CalcBarRecord* bars, int n, const double* p, Series& dif, Series& dea, Series& macd)
{
    dif.resize(n);
    dea.resize(n);
    macd.resize(n);
    MacdCore(bars, n, p, dif.data(), dea.data(), macd.data());
}

void KdjLines(const CalcBarRecord* bars, int n, const double* p, Series& k, Series& d, Series& j)
{
    k.resize(n);
    d.resize(n);
    j.resize(n);
    KdjCore(bars, n, p, k.data(), d.data(), j.data());
}

void BollLines(const CalcBarRecord* bars, int n, const double* p, Series& mid, Series& up, Series& low)
{
    mid.resize(n);
    up.resize(n);
    low.resize(n);
    BollCore(bars, n, p, mid.data(), up.data(), low.data());
}

// RSI = SMA(MAX(C-LC,0),N,1) / SMA(ABS(C-LC),N,1) * 100, LC the previous
// close: both averages start at the second bar with its change.
Series RsiLine(const Series& c, int period)
{
    const int n = static_cast<int>(c.size());
    // Bar 0 has no change and stays NaN. Sma passes over it, so both averages are seeded on bar 1
    // and the first RSI stands there. A stretch without any change makes the divisor 0 and leaves
    // no value.
    Series up(n, kNaN), all(n, kNaN);
    for (int i = 1; i < n; ++i) {
        const double ch = c[i] - c[i - 1];
        up[i] = std::max(ch, 0.0);
        all[i] = std::fabs(ch);
    }
    const Series su = Sma(up, period, 1), sa = Sma(all, period, 1);
    Series r(n, kNaN);
    for (int i = 0; i < n; ++i)
        r[i] = Ratio(su[i] * 100, sa[i]);
    return r;
}

Series MtmLine(const CalcBarRecord* bars, int n, int period)
{
    const Series c = Field(bars, n, &CalcBarRecord::close);
    // Ref gives NaN for the first period bars, and the subtraction carries that into the result.
    const Series r = Ref(c, period);
    Series m(n);
    for (int i = 0; i < n; ++i)
        m[i] = c[i] - r[i];
    return m;
}


// The running sum or mean of the last n values; no value until n have come
// or while the window holds one.
static Series RunningWindow(const Series& x, int n, bool mean)
{
    const int size = static_cast<int>(x.size());
    Series y(size, kNaN);
    // A window length below 1 gives a series without values, before the length is turned into an
    // unsigned size.
    if (n < 1)
        return y;
    WindowSum sum(static_cast<size_t>(n));
    for (int i = 0; i < size; ++i) {
        // Every value enters once and leaves n bars later, so the window need not be summed again
        // for each bar. A NaN at the start of x delays the first result by one bar, which shifts
        // several of the indicators below.
        sum.Step(x[i], i >= n, i >= n ? x[i - n] : 0);
        if (i >= n - 1 && sum.Whole())
            y[i] = mean ? sum.Mean() : sum.Sum();
    }
    return y;
}

Series Sum(const Series& x, int n) { return RunningWindow(x, n, false); }

// Directional movement over plain N-bar sums, ADX the M-bar average of DX:
// TR = SUM(true range, N), DMP/DMM = SUM of the winning moves, PDI = DMP*100/TR,
// MDI = DMM*100/TR, ADX = MA(ABS(MDI-PDI)/(MDI+PDI)*100, M),
// ADXR = (ADX + REF(ADX, M)) / 2.
void DmiLines(const CalcBarRecord* b, int n, int period, int adxPeriod, std::vector<Series>& out)
{
    // Writes out[0] to out[3], which the caller has to provide. Bar 0 has no predecessor, so with
    // periods 14 and 6 the first PDI can come at bar 14, ADX at bar 19 and ADXR at bar 25.
    Series tr(n, kNaN), pdm(n, kNaN), mdm(n, kNaN);
    for (int i = 1; i < n; ++i) {
        const double h = b[i].high, l = b[i].low, pc = b[i - 1].close;
        tr[i] = std::max({h - l, std::fabs(h - pc), std::fabs(pc - l)});
        const double hd = h - b[i - 1].high, ld = b[i - 1].low - l;
        // Only the larger of the two moves counts. A high up by 0.5 with a low down by 0.2 gives
        // 0.5 and 0; equal moves, or none outward, give 0 to both sides.
        pdm[i] = hd > 0 && hd > ld ? hd : 0;
        mdm[i] = ld > 0 && ld > hd ? ld : 0;
    }
    const Series str = Sum(tr, period), sp = Sum(pdm, period), sm = Sum(mdm, period);
    out[0].assign(n, kNaN);
    out[1].assign(n, kNaN);
    Series dx(n, kNaN);
    for (int i = 0; i < n; ++i) {
        out[0][i] = Ratio(sp[i] * 100, str[i]);
        out[1][i] = Ratio(sm[i] * 100, str[i]);
        // No movement either way gives 0/0 and so no value, and the average after it then has none
        // for as long as its window holds that bar.
        dx[i] = Ratio(std::fabs(out[1][i] - out[0][i]), out[1][i] + out[0][i]) * 100;
    }
    out[2] = Ma(dx, adxPeriod);
    // Reads ADX at the distance of its own averaging length, so ADXR starts that many bars after
    // ADX.
    const Series before = Ref(out[2], adxPeriod);
    out[3].assign(n, kNaN);
    for (int i = 0; i < n; ++i)
        out[3][i] = (out[2][i] + before[i]) / 2;
}

// Wilder's parabolic stop and reverse; step and limit in hundredths.
Series ParabolicSar(const CalcBarRecord* b, int n, double step, double limit)
{
    Series s(n, kNaN);
    // The stop is built from the bars without being told their number, so one or no bar has to be
    // turned away first. Bar 0 has no value, bar 1 shows the starting stop, and Step must then be
    // called for each bar in order.
    if (n < 2)
        return s;
    ParabolicStop stop(b, step, limit);
    s[1] = stop.Value();
    for (int i = 2; i < n; ++i)
        s[i] = stop.Step(b, i);
    return s;
}

// Wilder's accumulation swing index, cumulative from the second bar.
Series SwingIndex(const CalcBarRecord* b, int n)
{
    Series asi(n, kNaN);
    double sum = 0;
    for (int i = 1; i < n; ++i) {
        const double c = b[i].close, o = b[i].open, h = b[i].high, l = b[i].low;
        const double pc = b[i - 1].close, po = b[i - 1].open, pl = b[i - 1].low;
        const double A = std::fabs(h - pc), B = std::fabs(l - pc), C = std::fabs(h - pl), D = std::fabs(pc - po);
        // R is built around the largest of the three distances, with ties falling to the last
        // form. For a high of 10.6 and low of 10 after open 9.8, low 9.7 and close 10: A = 0.6, B
        // = 0, C = 0.9 and D = 0.2, so R = 0.9 + 0.05 = 0.95.
        const double R = A > B && A > C ? A + B / 2 + D / 4 : B > C && B > A ? B + A / 2 + D / 4 : C + D / 4;
        const double X = c - pc + (c - o) / 2 + pc - po;
        // With R at 0 there is nothing to divide by; the bar adds nothing and the line repeats its
        // last total.
        if (R != 0)
            sum += 16 * X / R * std::max(A, B);
        asi[i] = sum;
    }
    return asi;
}

// Each entry is pushed with its body and then completed through all.back(), so its optional parts
// must be set before the next push makes another entry the last. Parameters and output lines go by
// position: p[k] and out[k] follow the order in which the entry lists them.
std::vector<FormulaDef> Build()
{
    std::vector<FormulaDef> all;
    const int I = CALC_GROUP_INDICATOR;

    all.push_back({I, "MA", "均线", 5, CALC_FLAG_MAINCHART | 0x04,
        {{"N1", 1, 250, 1, 5}, {"N2", 1, 250, 1, 10}, {"N3", 1, 250, 1, 20}, {"N4", 1, 250, 1, 60}},
        {{"MA1", 0}, {"MA2", 0}, {"MA3", 0}, {"MA4", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const Series c = Field(b, n, &CalcBarRecord::close);
            for (int k = 0; k < 4; ++k)
                out[k] = Ma(c, Period(p[k]));
        }});
    all.back().usage = "收盘价的简单移动平均。短期均线上穿长期均线为买入参考，下穿为卖出参考。";
    AddNewestMeansOfCloses<4>(all.back());
    AddDirectMeansOfCloses<4>(all.back());

    all.push_back({I, "MACD", "平滑异同平均", 2, 0,
        {{"SHORT", 2, 200, 1, 12}, {"LONG", 2, 200, 1, 26}, {"MID", 2, 200, 1, 9}},
        {{"DIF", 0}, {"DEA", 0}, {"MACD", 1}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            MacdLines(b, n, p, out[0], out[1], out[2]);
        }});
    all.back().usage = "DIF为短期与长期指数平均之差，DEA为DIF的指数平均，MACD柱为二者之差的两倍。DIF上穿DEA为买入参考，下穿为卖出参考。";
    // The body's calculation without the double series in between; MacdCore tests for null, so
    // lines that are not asked for cost only that test. The KDJ and BOLL entries follow the same
    // pattern.
    all.back().direct = [](const CalcBarRecord* b, int n, const double* p, float* const* l) {
        MacdCore(b, n, p, l[0], l[1], l[2]);
    };
    all.back().prepareNewest = PrepareMacd;
    all.back().newest = NewestMacd;
    all.back().newestReads = kReadsClose;

    all.push_back({I, "KDJ", "随机指标", 1, 0,
        {{"N", 1, 100, 1, 9}, {"M1", 2, 40, 1, 3}, {"M2", 2, 40, 1, 3}},
        {{"K", 0}, {"D", 0}, {"J", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            KdjLines(b, n, p, out[0], out[1], out[2]);
        }});
    all.back().usage = "K、D为随机值的平滑，J=3K-2D。K、D在20以下交叉向上为买入参考，80以上交叉向下为卖出参考。";
    all.back().direct = [](const CalcBarRecord* b, int n, const double* p, float* const* l) {
        KdjCore(b, n, p, l[0], l[1], l[2]);
    };
    all.back().prepareNewest = PrepareKdj;
    all.back().newest = NewestKdj;
    all.back().newestReads = kReadsHigh | kReadsLow | kReadsClose;

    all.push_back({I, "RSI", "相对强弱指标", 1, 0,
        {{"N1", 2, 120, 1, 6}, {"N2", 2, 250, 1, 12}, {"N3", 2, 500, 1, 24}},
        {{"RSI1", 0}, {"RSI2", 0}, {"RSI3", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const Series c = Field(b, n, &CalcBarRecord::close);
            for (int k = 0; k < 3; ++k)
                out[k] = RsiLine(c, Period(p[k]));
        }});
    all.back().usage = "一段时间内上涨幅度占总变动的百分比。高于80为超买，低于20为超卖。";
    all.back().prepareNewest = PrepareRsi;
    all.back().newest = NewestRsi;
    all.back().newestReads = kReadsClose;

    all.push_back({I, "BOLL", "布林线", 6, CALC_FLAG_MAINCHART | 0x04,
        {{"N", 5, 300, 1, 20}, {"P", 1, 10, 1, 2}},
        {{"BOLL", 0}, {"UB", 0}, {"LB", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            BollLines(b, n, p, out[0], out[1], out[2]);
        }});
    all.back().usage = "中轨为移动平均，上下轨为中轨加减若干倍标准差。股价触及上轨注意回落，触及下轨注意反弹。";
    all.back().direct = [](const CalcBarRecord* b, int n, const double* p, float* const* l) {
        BollCore(b, n, p, l[0], l[1], l[2]);
    };
    // No window or recurrence: the newest bar's window is summed anew.
    all.back().prepareNewest = [](const CalcBarRecord*, int, const double*, NewestState&) {};
    all.back().newest = NewestBoll;
    all.back().newestReads = kReadsClose;

    all.push_back({I, "WR", "威廉指标", 1, 0,
        {{"N", 2, 100, 1, 10}, {"N1", 2, 100, 1, 6}},
        {{"WR1", 0}, {"WR2", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const Series c = Field(b, n, &CalcBarRecord::close);
            const Series hi = Field(b, n, &CalcBarRecord::high), lo = Field(b, n, &CalcBarRecord::low);
            for (int k = 0; k < 2; ++k) {
                const Series h = Hhv(hi, Period(p[k])), l = Llv(lo, Period(p[k]));
                // Measures from the top of the range: high 12, low 8 and close 11 give 25. A range
                // of 0 gives no value.
                out[k].assign(n, kNaN);
                for (int i = 0; i < n; ++i)
                    out[k][i] = Ratio(100 * (h[i] - c[i]), h[i] - l[i]);
            }
        }});
    all.back().usage = "收盘价在最近区间中的位置，数值越大越接近区间低点。高于80为超卖，低于20为超买。";

    all.push_back({I, "CCI", "商品路径指标", 1, 0,
        {{"N", 2, 100, 1, 14}},
        {{"CCI", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            Series tp(n);
            // The cast makes the whole sum run in double; adding the float fields first would
            // round it.
            for (int i = 0; i < n; ++i)
                tp[i] = (double(b[i].high) + b[i].low + b[i].close) / 3;
            const int N = Period(p[0]);
            const Series ma = Ma(tp, N);
            out[0].assign(n, kNaN);
            // Starts where the first window is full, because the inner loop reads back to i - N +
            // 1. The distances are all taken from this bar's mean, so they cannot be carried over
            // from the bar before.
            for (int i = N - 1; i < n; ++i) {
                double dev = 0;
                for (int j = i - N + 1; j <= i; ++j)
                    dev += std::fabs(tp[j] - ma[i]);
                out[0][i] = Ratio(tp[i] - ma[i], 0.015 * dev / N);
            }
        }});
    all.back().usage = "典型价与其平均的偏离程度。高于100为超买，低于-100为超卖。";

    all.push_back({I, "ROC", "变动率指标", 2, 0,
        {{"N", 2, 120, 1, 12}, {"M", 2, 60, 1, 6}},
        {{"ROC", 0}, {"MAROC", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const Series c = Field(b, n, &CalcBarRecord::close);
            // The first N bars have nothing to compare with. For N = 12 and M = 6 the rate starts
            // at bar 12 and its average at bar 17.
            const Series r = Ref(c, Period(p[0]));
            out[0].assign(n, kNaN);
            for (int i = 0; i < n; ++i)
                out[0][i] = Ratio(100 * (c[i] - r[i]), r[i]);
            out[1] = Ma(out[0], Period(p[1]));
        }});
    all.back().usage = "收盘价与N日前收盘价相比的变动百分比。由负转正为买入参考。";

    all.push_back({I, "MTM", "动量线", 2, 0,
        {{"N", 2, 120, 1, 12}, {"M", 2, 60, 1, 6}},
        {{"MTM", 0}, {"MTMMA", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            out[0] = MtmLine(b, n, Period(p[0]));
            out[1] = Ma(out[0], Period(p[1]));
        }});
    all.back().usage = "收盘价与N日前收盘价之差。上穿零轴为买入参考，下穿零轴为卖出参考。";

    all.push_back({I, "PSY", "心理线", 1, 0,
        {{"N", 2, 100, 1, 12}, {"M", 2, 100, 1, 6}},
        {{"PSY", 0}, {"PSYMA", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            Series up(n, kNaN);
            // Rises count 100 and other bars 0, so their mean is already a percentage: 7 rises in
            // 12 bars give 58.3. Bar 0 stays NaN, which puts the first value at bar N.
            for (int i = 1; i < n; ++i)
                up[i] = b[i].close > b[i - 1].close ? 100 : 0;
            out[0] = Ma(up, Period(p[0]));
            out[1] = Ma(out[0], Period(p[1]));
        }});
    all.back().usage = "N日内上涨天数所占的百分比。高于75为超买，低于25为超卖。";

    all.push_back({I, "OBV", "累积能量线", 3, 0,
        {{"M", 2, 100, 1, 30}},
        {{"OBV", 0}, {"MAOBV", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            out[0].assign(n, kNaN);
            double sum = 0;
            for (int i = 0; i < n; ++i) {
                // The total starts at 0 on bar 0, and an unchanged close leaves it alone. The
                // volume becomes a double before the minus, so the negation is not done in the
                // field's own type.
                if (i > 0)
                    sum += b[i].close > b[i - 1].close ? b[i].volume : b[i].close < b[i - 1].close ? -double(b[i].volume) : 0;
                out[0][i] = sum;
            }
            out[1] = Ma(out[0], Period(p[0]));
        }});
    all.back().usage = "上涨日加成交量、下跌日减成交量的累计。与股价同步创新高为量价配合。";

    all.push_back({I, "VOL", "成交量", 4, 0,
        {{"M1", 1, 250, 1, 5}, {"M2", 1, 250, 1, 10}},
        {{"VOLUME", 1}, {"MAVOL1", 0}, {"MAVOL2", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            out[0] = Volume(b, n);
            out[1] = Ma(out[0], Period(p[0]));
            out[2] = Ma(out[0], Period(p[1]));
        }});
    all.back().usage = "成交量柱及其移动平均。";
    AddNewestVolume(all.back());


    all.push_back({I, "DMI", "趋向指标", 2, 0,
        {{"N", 2, 100, 1, 14}, {"M", 2, 60, 1, 6}},
        {{"PDI", 0}, {"MDI", 0}, {"ADX", 0}, {"ADXR", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            DmiLines(b, n, Period(p[0]), Period(p[1]), out);
        }});
    all.back().usage = "PDI、MDI为上升和下降动向，ADX为趋向强度，ADXR为ADX的平均。PDI上穿MDI为买入参考。";

    all.push_back({I, "SAR", "抛物转向", 7, CALC_FLAG_MAINCHART | 0x04,
        {{"STEP", 1, 100, 1, 2}, {"MAXP", 2, 100, 1, 20}},
        {{"SAR", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            // The parameters are per cents: 2 and 20 become 0.02 and 0.20. The limit is never
            // below the step, so STEP 30 with MAXP 20 runs with 0.30 for both.
            out[0] = ParabolicSar(b, n, p[0] / 100, std::max(p[0], p[1]) / 100);
        }});
    all.back().usage = "抛物线止损转向点。股价在SAR之上为多头，跌破SAR为卖出参考。";

    all.push_back({I, "ASI", "振动升降指标", 2, 0,
        {{"M", 2, 100, 1, 6}},
        {{"ASI", 0}, {"ASIT", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            out[0] = SwingIndex(b, n);
            out[1] = Ma(out[0], Period(p[0]));
        }});
    all.back().usage = "振动升降指标的累计值，用于确认股价的突破。";

    all.push_back({I, "DMA", "平均线差", 2, 0,
        {{"N1", 2, 60, 1, 10}, {"N2", 2, 250, 1, 50}, {"M", 2, 100, 1, 10}},
        {{"DIF", 0}, {"DIFMA", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const Series c = Field(b, n, &CalcBarRecord::close);
            const Series a = Ma(c, Period(p[0])), z = Ma(c, Period(p[1]));
            out[0].assign(n, kNaN);
            for (int i = 0; i < n; ++i)
                out[0][i] = a[i] - z[i];
            out[1] = Ma(out[0], Period(p[2]));
        }});
    all.back().usage = "短期均线与长期均线之差及其平均。DIF上穿其平均为买入参考。";

    all.push_back({I, "TRIX", "三重指数平均线", 2, 0,
        {{"N", 3, 100, 1, 12}, {"M", 1, 100, 1, 20}},
        {{"TRIX", 0}, {"MATRIX", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const int N = Period(p[0]);
            // Sma gives a value from the first bar that has one, so three averages in a row lose
            // no bars and TRIX can start at bar 1, where the rate of change first has a
            // predecessor.
            const Series tr = Ema(Ema(Ema(Field(b, n, &CalcBarRecord::close), N), N), N);
            const Series prev = Ref(tr, 1);
            out[0].assign(n, kNaN);
            for (int i = 0; i < n; ++i)
                out[0][i] = Ratio(100 * (tr[i] - prev[i]), prev[i]);
            out[1] = Ma(out[0], Period(p[1]));
        }});
    all.back().usage = "收盘价三重指数平均的变动率。TRIX上穿其平均为买入参考。";

    all.push_back({I, "BRAR", "情绪指标", 3, 0,
        {{"N", 2, 120, 1, 26}},
        {{"BR", 0}, {"AR", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            Series bu(n, kNaN), bd(n, kNaN), au(n), ad(n);
            for (int i = 0; i < n; ++i) {
                // BR compares with the previous close and so starts one bar later than AR, which
                // needs only the bar's own prices: for N = 26 at bar 26 and bar 25.
                if (i > 0) {
                    bu[i] = std::max(0.0, double(b[i].high) - b[i - 1].close);
                    bd[i] = std::max(0.0, double(b[i - 1].close) - b[i].low);
                }
                au[i] = double(b[i].high) - b[i].open;
                ad[i] = double(b[i].open) - b[i].low;
            }
            const int N = Period(p[0]);
            const Series sbu = Sum(bu, N), sbd = Sum(bd, N), sau = Sum(au, N), sad = Sum(ad, N);
            out[0].assign(n, kNaN);
            out[1].assign(n, kNaN);
            for (int i = 0; i < n; ++i) {
                out[0][i] = Ratio(100 * sbu[i], sbd[i]);
                out[1][i] = Ratio(100 * sau[i], sad[i]);
            }
        }});
    all.back().usage = "BR为买卖意愿，AR为人气。数值过高为超买，过低为超卖。";

    all.push_back({I, "CR", "带状能量线", 3, 0,
        {{"N", 5, 300, 1, 26}, {"M1", 1, 100, 1, 10}},
        {{"CR", 0}, {"MA1", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            Series up(n, kNaN), down(n, kNaN);
            for (int i = 1; i < n; ++i) {
                // The middle of the previous bar is the reference; a high above it adds to one
                // side, a low below it to the other, and one bar may add to both.
                const double mid = (double(b[i - 1].high) + b[i - 1].low) / 2;
                up[i] = std::max(0.0, b[i].high - mid);
                down[i] = std::max(0.0, mid - b[i].low);
            }
            const int N = Period(p[0]);
            const Series su = Sum(up, N), sd = Sum(down, N);
            out[0].assign(n, kNaN);
            for (int i = 0; i < n; ++i)
                out[0][i] = Ratio(100 * su[i], sd[i]);
            const int m = Period(p[1]);
            // The average is shown some bars late, by a whole number cut down from m / 2.5 + 1: m
            // = 10 delays it by 5 bars, m = 6 by 3.
            out[1] = Ref(Ma(out[0], m), static_cast<int>(m / 2.5 + 1));
        }});
    all.back().usage = "以前一日中价为基准的多空能量比。数值过高注意回落。";

    all.push_back({I, "VR", "成交量变异率", 4, 0,
        {{"N", 5, 300, 1, 26}, {"M", 1, 100, 1, 6}},
        {{"VR", 0}, {"MAVR", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            Series th(n, kNaN), tl(n, kNaN), tq(n, kNaN);
            for (int i = 1; i < n; ++i) {
                const double v = b[i].volume;
                th[i] = b[i].close > b[i - 1].close ? v : 0;
                tl[i] = b[i].close < b[i - 1].close ? v : 0;
                // Each bar's volume goes to exactly one of the three unless a close is NaN.
                // Unchanged bars then count singly on both sides of the ratio: 300 up, 100 down
                // and 50 unchanged give 100 * 650 / 250 = 260.
                tq[i] = b[i].close == b[i - 1].close ? v : 0;
            }
            const int N = Period(p[0]);
            const Series h = Sum(th, N), l = Sum(tl, N), q = Sum(tq, N);
            out[0].assign(n, kNaN);
            for (int i = 0; i < n; ++i)
                out[0][i] = Ratio(100 * (2 * h[i] + q[i]), 2 * l[i] + q[i]);
            out[1] = Ma(out[0], Period(p[1]));
        }});
    all.back().usage = "上涨日与下跌日成交量之比。低于40为超卖，高于350为超买。";

    all.push_back({I, "EMV", "简易波动指标", 3, 0,
        {{"N", 2, 90, 1, 14}, {"M", 2, 60, 1, 9}},
        {{"EMV", 0}, {"MAEMV", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const int N = Period(p[0]);
            const Series v = Volume(b, n), mv = Ma(v, N);
            Series hl(n), range(n);
            for (int i = 0; i < n; ++i) {
                hl[i] = double(b[i].high) + b[i].low;
                range[i] = double(b[i].high) - b[i].low;
            }
            const Series mr = Ma(range, N);
            Series x(n, kNaN);
            // Any of the three factors may lack a value, for example on a bar without volume, and
            // the average then has none while its window holds that bar. With N = 14 and M = 9 the
            // product starts at bar 13, EMV at bar 26 and its average at bar 34.
            for (int i = 1; i < n; ++i)
                x[i] = Ratio(100 * (hl[i] - hl[i - 1]), hl[i]) * Ratio(mv[i], v[i]) * Ratio(range[i], mr[i]);
            out[0] = Ma(x, N);
            out[1] = Ma(out[0], Period(p[1]));
        }});
    all.back().usage = "价格变动与成交量的关系。EMV上穿零轴为买入参考。";

    all.push_back({I, "VOL-QOR", "成交量", 4, 0,
        {{"M1", 1, 250, 1, 5}, {"M2", 1, 250, 1, 10}},
        {{"VOLUME", 1}, {"MAVOL1", 0}, {"MAVOL2", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            out[0] = Volume(b, n);
            out[1] = Ma(out[0], Period(p[0]));
            out[2] = Ma(out[0], Period(p[1]));
        }});
    all.back().usage = "成交量柱及其移动平均。";
    AddNewestVolume(all.back());

    all.push_back({I, "MA2", "均线组", 5, CALC_FLAG_MAINCHART | 0x04,
        {{"N1", 1, 250, 1, 5}, {"N2", 1, 250, 1, 10}, {"N3", 1, 250, 1, 20}, {"N4", 1, 250, 1, 30},
            {"N5", 1, 250, 1, 60}, {"N6", 1, 500, 1, 120}},
        {{"MA1", 0}, {"MA2", 0}, {"MA3", 0}, {"MA4", 0}, {"MA5", 0}, {"MA6", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const Series c = Field(b, n, &CalcBarRecord::close);
            for (int k = 0; k < 6; ++k)
                out[k] = Ma(c, Period(p[k]));
        }});
    all.back().usage = "六条收盘价移动平均。";
    AddNewestMeansOfCloses<6>(all.back());
    AddDirectMeansOfCloses<6>(all.back());

    // The watershed: a weighted pair of short averages against a longer one.
    all.push_back({I, "FSL", "分水岭", 5, 0,
        {},
        {{"SWL", 0}, {"SWS", 0}},
        [](const CalcBarRecord* b, int n, const double*, std::vector<Series>& out) {
            const Series c = Field(b, n, &CalcBarRecord::close);
            const Series e5 = Ema(c, 5), e10 = Ema(c, 10);
            out[0].assign(n, kNaN);
            for (int i = 0; i < n; ++i)
                out[0][i] = (e5[i] * 7 + e10[i] * 3) / 10;
            // Its turnover factor is never below 1, so the long line is the
            // 12-bar average itself.
            out[1] = Ema(c, 12);
        }});
    all.back().usage = "SWL为短期指数平均的加权，SWS为较长的指数平均。SWL在SWS之上为强势。";

    // Market cost: the average price weighted by each bar's turnover.
    all.push_back({I, "MCST", "市场成本", 5, CALC_FLAG_MAINCHART | 0x04,
        {},
        {{"MCST", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            out[0].assign(n, kNaN);
            // The capital comes in the slot after the formula parameters, which is why
            // needsCapital is set below. Without a positive capital, NaN included, the line stays
            // empty.
            const double capital = p[CALC_MAX_PARAMS];
            if (!(capital > 0))
                return;
            double y = kNaN;
            for (int i = 0; i < n; ++i) {
                const double v = b[i].volume, amount = b[i].amount;
                if (v > 0 && amount > 0) {
                    const double x = amount / (100 * v);
                    const double a = std::min(1.0, v / capital);
                    // The bar's turnover, at most 1, is the weight of its average price. With
                    // capital 1000000, volume 50000, a cost of 10 and a price of 12 the weight is
                    // 0.05 and the cost becomes 10.1. Bars without volume or amount repeat the
                    // last cost.
                    y = std::isnan(y) ? x : a * x + (1 - a) * y;
                }
                out[0][i] = y;
            }
        }});
    all.back().usage = "按每日换手率加权的平均成本。股价在MCST之上说明多数持股者获利。";
    all.back().needsCapital = true;

    // Turning points of the close: at a bar that reverses the move by at
    // least P percent from the last extreme, the signed size of that
    // reversal; 0 elsewhere.
    all.push_back({I, "ZXNH", "折线拟合", 8, 0,
        {{"P", 1, 50, 1, 5}},
        {{"ZX", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            out[0].assign(n, 0.0);
            Turns(b, n, p, [&](int i, double v) { out[0][i] = v; });
        }});
    all.back().direct = [](const CalcBarRecord* b, int n, const double* p, float* const* l) {
        float* line = l[0];
        if (!line)
            return;
        // Turns reports only the turning bars, so the zeros of the others have to be written
        // first.
        std::fill_n(line, n, 0.0f);
        // As Calc stores a value of the body's series.
        Turns(b, n, p, [&](int i, double v) {
            line[i] = CalcLineValue(v);
        });
    };
    all.back().usage = "收盘价自前一高点或低点反转超过P%时标出转折的幅度，其余为0。";

    const int C = CALC_GROUP_CONDITION;
    all.push_back({C, "MACD买入", "MACD金叉买入", 2, 0,
        {{"SHORT", 2, 200, 1, 12}, {"LONG", 2, 200, 1, 26}, {"MID", 2, 200, 1, 9}},
        {{"ENTERLONG", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            Series dif, dea, macd;
            MacdLines(b, n, p, dif, dea, macd);
            out[0] = CrossSignal(dif, dea);
        }});
    all.back().usage = "DIF上穿DEA时为1。";
    all.back().direct = [](const CalcBarRecord* b, int n, const double* p, float* const* l) {
        // The same guard as in MacdCore, since this path calls MacdWalk itself. DIF and DEA are
        // equal on bar 0, so bar 2 is the earliest that can signal.
        if (n <= 0)
            return;
        double s, lo, d;
        CrossLine cross(l[0]);
        MacdWalk(b, n, p, s, lo, d, [&](int i, double x, double dd) { cross(i, x, dd); });
    };
    all.push_back({C, "KDJ买入", "KDJ金叉买入", 1, 0,
        {{"N", 1, 100, 1, 9}, {"M1", 2, 40, 1, 3}, {"M2", 2, 40, 1, 3}},
        {{"ENTERLONG", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            Series k, d, j;
            KdjLines(b, n, p, k, d, j);
            out[0] = CrossSignal(k, d);
        }});
    all.back().usage = "K上穿D时为1。";
    all.back().direct = [](const CalcBarRecord* b, int n, const double* p, float* const* l) {
        // KdjCore has no callback, so K and D go through the thread's two scratch arrays; it fills
        // all n elements, so nothing of an earlier run is read. The cross is tested on doubles as
        // in the body, because values rounded to float could become equal.
        double* k = Scratch(0, n);
        double* d = Scratch(1, n);
        KdjCore<double>(b, n, p, k, d, nullptr);
        CrossLine cross(l[0]);
        for (int i = 0; i < n; ++i)
            cross(i, k[i], d[i]);
    };
    all.push_back({C, "RSI买入", "RSI低位上穿买入", 1, 0,
        {{"N", 2, 100, 1, 6}, {"LL", 1, 100, 1, 20}},
        {{"ENTERLONG", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const Series r = RsiLine(Field(b, n, &CalcBarRecord::close), Period(p[0]));
            out[0] = CrossSignal(r, Constant(n, p[1]));
        }});
    all.back().usage = "RSI上穿LL时为1。";
    all.back().direct = [](const CalcBarRecord* b, int n, const double* p, float* const* l) {
        // RsiLine's averages (Sma with weight 1 from the second bar) and ratio.
        const int period = Period(p[0]);
        double up = kNaN, all = kNaN;
        CrossLine cross(l[0]);
        for (int i = 0; i < n; ++i) {
            // Stays NaN on bar 0 and wherever the change has no value. Such a bar gives 0 and,
            // through CrossLine's memory, keeps the next one from signalling too.
            double r = kNaN;
            const double ch = i > 0 ? static_cast<double>(b[i].close) - static_cast<double>(b[i - 1].close) : kNaN;
            // A change of no value is skipped by both averages.
            if (!std::isnan(ch)) {
                const double u = std::max(ch, 0.0), a = std::fabs(ch);
                up = std::isnan(up) ? u : (1 * u + (period - 1) * up) / period;
                all = std::isnan(all) ? a : (1 * a + (period - 1) * all) / period;
                r = Ratio(up * 100, all);
            }
            cross(i, r, p[1]);
        }
    };
    all.push_back({C, "MTM买入", "MTM上穿零轴买入", 2, 0,
        {{"N", 2, 120, 1, 12}},
        {{"ENTERLONG", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            out[0] = CrossSignal(MtmLine(b, n, Period(p[0])), Constant(n, 0));
        }});
    all.back().usage = "MTM上穿零轴时为1。";
    all.back().direct = [](const CalcBarRecord* b, int n, const double* p, float* const* l) {
        const int period = Period(p[0]);
        CrossLine cross(l[0]);
        // Both closes are widened before the subtraction, so the difference equals the one MtmLine
        // takes from its double series.
        for (int i = 0; i < n; ++i)
            cross(i, i >= period ? static_cast<double>(b[i].close) - static_cast<double>(b[i - period].close) : kNaN,
                0);
    };
    all.push_back({C, "BIAS买入", "乖离率超卖回升买入", 1, 0,
        {{"N", 1, 100, 1, 6}, {"LL", 1, 100, 1, 6}},
        {{"ENTERLONG", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            const Series c = Field(b, n, &CalcBarRecord::close);
            const Series ma = Ma(c, Period(p[0]));
            Series bias(n, kNaN);
            for (int i = 0; i < n; ++i)
                bias[i] = Ratio(100 * (c[i] - ma[i]), ma[i]);
            // The level is the negative of the parameter. With LL = 6, a close of 9.3 against a
            // mean of 10 is -7, and 9.5 against 9.9 on the next bar is about -4, which signals.
            out[0] = CrossSignal(bias, Constant(n, -p[1]));
        }});
    all.back().usage = "乖离率自下而上穿过-LL时为1。";
    all.back().direct = [](const CalcBarRecord* b, int n, const double* p, float* const* l) {
        // Ma's window (RunningWindow's mean) and the body's ratio.
        const int period = Period(p[0]);
        WindowSum sum(static_cast<size_t>(period));
        CrossLine cross(l[0]);
        for (int i = 0; i < n; ++i) {
            const double c = b[i].close;
            sum.Step(c, i >= period, i >= period ? static_cast<double>(b[i - period].close) : 0);
            const double ma = i >= period - 1 && sum.Whole() ? sum.Mean() : kNaN;
            // A NaN mean goes through Ratio as NaN, so the opening bars need no case of their own:
            // CrossLine writes 0 for them.
            cross(i, Ratio(100 * (c - ma), ma), -p[1]);
        }
    };
    all.push_back({C, "SAR买入", "SAR翻红买入", 7, 0,
        {{"STEP", 1, 100, 1, 2}, {"MAXP", 2, 100, 1, 20}},
        {{"ENTERLONG", 0}},
        [](const CalcBarRecord* b, int n, const double* p, std::vector<Series>& out) {
            out[0] = CrossSignal(Field(b, n, &CalcBarRecord::close),
                ParabolicSar(b, n, p[0] / 100, std::max(p[0], p[1]) / 100));
        }});
    all.back().usage = "收盘价上穿SAR时为1。";
    all.back().direct = [](const CalcBarRecord* b, int n, const double* p, float* const* l) {
        // This one still makes the full series of stops and saves only the close and signal
        // series. The stop has no value on bar 0, so bar 2 is the earliest signal.
        const Series sar = ParabolicSar(b, n, p[0] / 100, std::max(p[0], p[1]) / 100);
        CrossLine cross(l[0]);
        for (int i = 0; i < n; ++i)
            cross(i, b[i].close, sar[static_cast<size_t>(i)]);
    };

    return all;
}

} // namespace

// Built on the first call, with the language making sure that only one thread does so. The table
// is const and lives until the program ends, so references into it stay good.
const std::vector<FormulaDef>& NativeFormulas()
{
    static const std::vector<FormulaDef> all = Build();
    return all;
}

// NaN until n values have come and while the window holds a NaN; the same window stepping as in
// the direct and newest means, which keeps their results alike.
Series Ma(const Series& x, int n) { return RunningWindow(x, n, true); }

Series Ema(const Series& x, int n)
{
    // Gives (2 * x + (n - 1) * prev) / (n + 1); for n = 12 that is (2x + 11 prev)/13, the
    // recurrence that MacdWalk writes out.
    return Sma(x, n + 1, 2);
}

Series Sma(const Series& x, int n, int m)
{
    Series y(x.size(), kNaN);
    double prev = kNaN;
    for (size_t i = 0; i < x.size(); ++i) {
        // A missing value leaves a hole in the result but does not disturb the average, which goes
        // on from prev at the next value. The first value present is taken as it is.
        if (std::isnan(x[i]))
            continue;
        prev = std::isnan(prev) ? x[i] : (m * x[i] + (n - m) * prev) / n;
        y[i] = prev;
    }
    return y;
}

namespace {
// Searches every window from its oldest value on, so the work grows with the length of x times n.
// n must be at least 1; the formulas here get it from Period.
template <typename Better> Series Extreme(const Series& x, int n, Better better)
{
    const int size = static_cast<int>(x.size());
    Series y(size, kNaN);
    for (int i = n - 1; i < size; ++i) {
        double v = x[i - n + 1];
        for (int j = i - n + 2; j <= i; ++j)
            if (better(x[j], v))
                v = x[j];
        y[i] = v;
    }
    return y;
}
} // namespace

Series Hhv(const Series& x, int n)
{
    return Extreme(x, n, [](double a, double b) { return a > b; });
}

Series Llv(const Series& x, int n)
{
    return Extreme(x, n, [](double a, double b) { return a < b; });
}

Series Ref(const Series& x, int n)
{
    Series y(x.size(), kNaN);
    // The first n bars keep NaN. An n of 0 copies x, and one as long as x or longer leaves only
    // NaN.
    for (size_t i = n; i < x.size(); ++i)
        y[i] = x[i - n];
    return y;
}

namespace {
Series Deviation(const Series& x, int n, int divisor)
{
    const int size = static_cast<int>(x.size());
    // The mean is NaN where the window is not full or holds a NaN, and the sum of squares then
    // passes that on. For 2, 4, 6 the mean is 4 and the sum 8: a divisor of 2 gives 2, a divisor
    // of 3 gives 1.63.
    const Series mean = Ma(x, n);
    Series y(size, kNaN);
    for (int i = n - 1; i < size; ++i) {
        double s = 0;
        for (int j = i - n + 1; j <= i; ++j)
            s += (x[j] - mean[i]) * (x[j] - mean[i]);
        y[i] = std::sqrt(s / divisor);
    }
    return y;
}
} // namespace

Series Std(const Series& x, int n)
{
    // One value has no sample deviation (0/0).
    return n < 2 ? Series(x.size(), kNaN) : Deviation(x, n, n - 1);
}

Series StdP(const Series& x, int n)
{
    // Divides by the full n, so a window of one value is allowed here and gives 0.
    return Deviation(x, n, n);
}

Series Sar(const CalcBarRecord* bars, int n, double step, double limit)
{
    return ParabolicSar(bars, n, step, limit);
}

} // namespace qalcen
