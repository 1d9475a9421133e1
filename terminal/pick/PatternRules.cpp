// Bar classes, two- and three-bar formations and the rules of the pattern
// catalogue. Ratios are computed in double: in float a body of 0.25 on a
// close of 12.5 comes out below 0.02 and would turn a medium body small.

#include "terminal/pick/SmartPickEngine.h"

#include "terminal/view/Format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// An absolute price difference, not a ratio: the body must reach it for a bar to count as up or
// down under SmartPickMetrics.
constexpr double kFlatBody = 0.0001;
// The least price step by which one body must exceed another in Engulfs, Inside and the growing
// bodies of code 42.
constexpr double kMargin = 0.0001;

// The plain accessors do not check the index; RuleBars and the public methods do that before they
// get here.
double Op(const KLineBar* b, int i) { return b[i].open; }
double Cl(const KLineBar* b, int i) { return b[i].close; }
double Hi(const KLineBar* b, int i) { return b[i].high; }
double Lo(const KLineBar* b, int i) { return b[i].low; }
// Top and Bottom are the ends of the body, whichever of open and close they are; shadows play no
// part.
double Top(const KLineBar* b, int i) { return std::max(Op(b, i), Cl(b, i)); }
double Bottom(const KLineBar* b, int i) { return std::min(Op(b, i), Cl(b, i)); }

// CompareFloat on prices and derived values.
bool Gt(double a, double b) { return CompareFloat(float(a), float(b)) > 0; }
// Both sides are narrowed to float before the comparison, so differences that float cannot hold do
// not count.
bool Lt(double a, double b) { return CompareFloat(float(a), float(b)) < 0; }
bool Eq(double a, double b) { return CompareFloat(float(a), float(b)) == 0; }
bool Le(double a, double b) { return CompareFloat(float(a), float(b)) <= 0; }

using Metrics = PatternMetrics;
// Direction classes are 9 for up, 10 for down and 11 for flat. A bar has exactly one of them, so
// "not down" in the formations admits up and flat bars alike.
bool UpBar(const Metrics& m, const KLineBar* b, int i) { return CSmartPickEngine::ClassifyDirection(b, int16_t(i), m) == 9; }
bool DownBar(const Metrics& m, const KLineBar* b, int i)
{
    return CSmartPickEngine::ClassifyDirection(b, int16_t(i), m) == 10;
}
bool FlatBar(const Metrics& m, const KLineBar* b, int i)
{
    return CSmartPickEngine::ClassifyDirection(b, int16_t(i), m) == 11;
}
// Body classes are 12 for big, 3 for small and 16 for medium. "Not small" therefore means medium
// or big.
bool BigBar(const KLineBar* b, int i) { return CSmartPickEngine::ClassifyBody(b, int16_t(i)) == 12; }
bool SmallBar(const KLineBar* b, int i) { return CSmartPickEngine::ClassifyBody(b, int16_t(i)) == 3; }
int Shadow(const KLineBar* b, int i) { return CSmartPickEngine::ClassifyShadows(b, int16_t(i)); }
// A flat bar with both shadows or a cross: not shadow class 1, 2 or 3.
bool CrossShadow(const KLineBar* b, int i)
{
    const int s = Shadow(b, i);
    return s != 1 && s != 2 && s != 3;
}

// Needs a bar before i. The body must stick out at both ends: 9.90 to 10.60 engulfs 10.00 to
// 10.50, but a body sharing either end does not.
bool Engulfs(const KLineBar* b, int i)
{
    return Top(b, i) >= Top(b, i - 1) + kMargin && Bottom(b, i) <= Bottom(b, i - 1) - kMargin;
}
// The mirror of Engulfs: bar i lies strictly within the body of bar i - 1, again by kMargin at
// both ends.
bool Inside(const KLineBar* b, int i)
{
    return Top(b, i - 1) >= Top(b, i) + kMargin && Bottom(b, i) >= Bottom(b, i - 1) + kMargin;
}

// Formation 18 (up) or 19 (down): two bars of nearly the same body.
bool SideBySide(const Metrics& m, const KLineBar* b, int i, bool up)
{
    if (up ? !(UpBar(m, b, i - 1) && UpBar(m, b, i)) : !(DownBar(m, b, i - 1) && DownBar(m, b, i)))
        return false;
    // Bodies are taken in the common direction, so both are positive. Bars 10.0 to 11.0 and 10.2
    // to 11.1 have bodies 1.0 and 0.9; opens and closes may differ by less than 0.6 x 0.9 = 0.54
    // and do so by 0.2 and 0.1, and the ratio 1.11 lies between 0.7 and 1.3, so the formation
    // holds.
    const double b1 = up ? Cl(b, i - 1) - Op(b, i - 1) : Op(b, i - 1) - Cl(b, i - 1);
    const double b2 = up ? Cl(b, i) - Op(b, i) : Op(b, i) - Cl(b, i);
    const double least = std::min(b1, b2);
    // Keeps the division below from a zero body.
    if (!(b2 > 0))
        return false;
    const double ratio = b1 / b2;
    return Lt(std::fabs(Op(b, i - 1) - Op(b, i)), 0.6 * least) && Lt(std::fabs(Cl(b, i - 1) - Cl(b, i)), 0.6 * least) &&
           Gt(ratio, 0.7) && Lt(ratio, 1.3);
}

// Whether bars i - 1 and i (and i - 2 for 35 and 36) make formation k; the caller must ensure i >=
// 1. Numbers 14, 17, 20, 27 and 34 are unions that call this method again for their parts. The
// parts are never unions, so the recursion is one level deep. Numbers without a case, such as 37,
// are false.
bool Formation(const Metrics& m, const KLineBar* b, int i, int k)
{
    switch (k) {
    // The second up bar opens inside the first body and closes above it, as in 10.0 to 11.0
    // followed by 10.5 to 11.5. Case 2 is the falling mirror.
    case 1:
        return UpBar(m, b, i - 1) && UpBar(m, b, i) && Lt(Op(b, i), Cl(b, i - 1)) && Gt(Op(b, i), Op(b, i - 1)) &&
               Gt(Cl(b, i), Cl(b, i - 1));
    case 2:
        return DownBar(m, b, i - 1) && DownBar(m, b, i) && Gt(Op(b, i), Cl(b, i - 1)) && Lt(Op(b, i), Op(b, i - 1)) &&
               Lt(Cl(b, i), Cl(b, i - 1));
    // A gap between bodies only: the shadows may still overlap. Flat bars are allowed on either
    // side, which codes 18, 39, 43 and 109 depend on for formations 3 and 4.
    case 3: return !DownBar(m, b, i - 1) && !DownBar(m, b, i) && Gt(Op(b, i), Cl(b, i - 1));
    case 4: return !UpBar(m, b, i - 1) && !UpBar(m, b, i) && Lt(Op(b, i), Cl(b, i - 1));
    // Wider than 8 and 11: those also need an up bar, then a down bar opening above the first
    // open, and add limits on the close or the open.
    case 5: return UpBar(m, b, i - 1) && DownBar(m, b, i) && Gt(Op(b, i), Op(b, i - 1));
    // Differs from 9 in how far the up bar recovers: here it still closes below the previous
    // close, in 9 it closes inside the previous body.
    case 6: return DownBar(m, b, i - 1) && BigBar(b, i - 1) && UpBar(m, b, i) && Lt(Cl(b, i), Cl(b, i - 1));
    case 7:
        return ((UpBar(m, b, i - 1) && UpBar(m, b, i) && Gt(Op(b, i), Cl(b, i - 1))) ||
                   (DownBar(m, b, i - 1) && DownBar(m, b, i) && Lt(Op(b, i), Cl(b, i - 1)))) &&
               SmallBar(b, i);
    case 8:
        return UpBar(m, b, i - 1) && BigBar(b, i - 1) && DownBar(m, b, i) && Gt(Op(b, i), Cl(b, i - 1)) &&
               Lt(Op(b, i - 1), Cl(b, i)) && Lt(Cl(b, i), Cl(b, i - 1));
    case 9:
        return DownBar(m, b, i - 1) && BigBar(b, i - 1) && UpBar(m, b, i) && Lt(Op(b, i), Cl(b, i - 1)) &&
               Lt(Cl(b, i - 1), Cl(b, i)) && Lt(Cl(b, i), Op(b, i - 1));
    case 10:
        // Opens inside the previous down body and closes above its open, for example 11.0 to 10.0
        // followed by 10.4 to 11.3.
        return DownBar(m, b, i - 1) && UpBar(m, b, i) && Gt(Cl(b, i), Op(b, i - 1)) && Lt(Cl(b, i - 1), Op(b, i)) &&
               Lt(Op(b, i), Op(b, i - 1));
    case 11: return UpBar(m, b, i - 1) && DownBar(m, b, i) && Lt(Op(b, i - 1), Op(b, i)) && Lt(Op(b, i), Cl(b, i - 1));
    case 12: return DownBar(m, b, i - 1) && UpBar(m, b, i) && Eq(Op(b, i), Op(b, i - 1));
    case 13: return UpBar(m, b, i - 1) && DownBar(m, b, i) && Eq(Op(b, i), Op(b, i - 1));
    case 14: return Formation(m, b, i, 15) || Formation(m, b, i, 16);
    // Both bars rise, yet the second opens and closes lower than the first; 16 is the opposite,
    // two falling bars that step upwards.
    case 15: return UpBar(m, b, i - 1) && UpBar(m, b, i) && Lt(Cl(b, i), Cl(b, i - 1)) && Lt(Op(b, i), Op(b, i - 1));
    case 16:
        return DownBar(m, b, i - 1) && DownBar(m, b, i) && Gt(Cl(b, i), Cl(b, i - 1)) && Gt(Op(b, i), Op(b, i - 1));
    case 17: return Formation(m, b, i, 18) || Formation(m, b, i, 19);
    case 18: return SideBySide(m, b, i, true);
    case 19: return SideBySide(m, b, i, false);
    case 20:
        for (int f = 21; f <= 26; ++f)
            if (Formation(m, b, i, f))
                return true;
        return false;
    case 21: return Engulfs(b, i) && UpBar(m, b, i) && UpBar(m, b, i - 1);
    case 22: return Engulfs(b, i) && UpBar(m, b, i) && DownBar(m, b, i - 1);
    case 23: return Engulfs(b, i) && UpBar(m, b, i) && FlatBar(m, b, i - 1) && CrossShadow(b, i - 1);
    case 24: return Engulfs(b, i) && DownBar(m, b, i) && UpBar(m, b, i - 1);
    case 25: return Engulfs(b, i) && DownBar(m, b, i) && DownBar(m, b, i - 1);
    case 26: return Engulfs(b, i) && DownBar(m, b, i) && FlatBar(m, b, i - 1) && CrossShadow(b, i - 1);
    case 27:
        for (int f = 28; f <= 33; ++f)
            if (Formation(m, b, i, f))
                return true;
        return false;
    case 28: return Inside(b, i) && UpBar(m, b, i - 1) && UpBar(m, b, i);
    case 29: return Inside(b, i) && UpBar(m, b, i - 1) && DownBar(m, b, i);
    case 30: return Inside(b, i) && UpBar(m, b, i - 1) && FlatBar(m, b, i) && CrossShadow(b, i);
    case 31: return Inside(b, i) && DownBar(m, b, i - 1) && UpBar(m, b, i);
    case 32: return Inside(b, i) && DownBar(m, b, i - 1) && DownBar(m, b, i);
    case 33: return Inside(b, i) && DownBar(m, b, i - 1) && FlatBar(m, b, i) && CrossShadow(b, i);
    case 34: return Formation(m, b, i, 35) || Formation(m, b, i, 36);
    // Reads three bars, so it checks i >= 2 itself; TestFormation only ensures i >= 1. The middle
    // bar opens below the first close and closes at or above it, as in 11.0 to 10.0 followed by
    // 9.8 to 10.5. The third bar needs only its direction and a body that is not small.
    case 35:
        return i >= 2 && DownBar(m, b, i - 2) && UpBar(m, b, i - 1) && DownBar(m, b, i) && !SmallBar(b, i - 2) &&
               !SmallBar(b, i - 1) && !SmallBar(b, i) && Lt(Op(b, i - 1), Cl(b, i - 2)) &&
               Le(Cl(b, i - 2), Cl(b, i - 1));
    // The mirror of 35: the falling middle bar opens at or above the first close and closes below
    // it.
    case 36:
        return i >= 2 && UpBar(m, b, i - 2) && DownBar(m, b, i - 1) && UpBar(m, b, i) && !SmallBar(b, i - 2) &&
               !SmallBar(b, i - 1) && !SmallBar(b, i) && Lt(Cl(b, i - 1), Cl(b, i - 2)) &&
               Le(Cl(b, i - 2), Op(b, i - 1));
    // Formation 9 without the demand that the first bar be big.
    case 38:
        return DownBar(m, b, i - 1) && UpBar(m, b, i) && Lt(Op(b, i), Cl(b, i - 1)) && Lt(Cl(b, i - 1), Cl(b, i)) &&
               Lt(Cl(b, i), Op(b, i - 1));
    default: return false;
    }
}

// A ratio of a shadow to a body, or of two shadows: a shadow over nothing is
// infinite, nothing over nothing is 0.
double ShadowRatio(double num, double den)
{
    if (den > 0)
        return num / den;
    return num > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// The rules of the catalogue see bars 0..T only.
struct RuleBars {
    const KLineBar* b;
    int T;
    const Metrics& m;
    // Guards the accessors below: a bar outside 0..T answers false, class 0 or price 0, so a rule
    // can name T - 4 on a short series without reading outside the array.
    bool In(int i) const { return i >= 0 && i <= T; }
    bool up(int i) const { return In(i) && UpBar(m, b, i); }
    bool down(int i) const { return In(i) && DownBar(m, b, i); }
    bool flat(int i) const { return In(i) && FlatBar(m, b, i); }
    bool big(int i) const { return In(i) && BigBar(b, i); }
    bool small(int i) const { return In(i) && SmallBar(b, i); }
    int shadow(int i) const { return In(i) ? Shadow(b, i) : 0; }
    bool cross(int i) const { return In(i) && CrossShadow(b, i); }
    // Bar 0 has no formation, because TestFormation returns 0 for it.
    bool F(int k, int i) const { return In(i) && CSmartPickEngine::TestFormation(b, int16_t(i), int16_t(k), m) == k; }
    double O(int i) const { return In(i) ? Op(b, i) : 0; }
    double C(int i) const { return In(i) ? Cl(b, i) : 0; }
    double H(int i) const { return In(i) ? Hi(b, i) : 0; }
    double L(int i) const { return In(i) ? Lo(b, i) : 0; }
    double top(int i) const { return In(i) ? Top(b, i) : 0; }
    double bottom(int i) const { return In(i) ? Bottom(b, i) : 0; }
    // Signed: negative on a down bar. Rules that compare these bodies therefore test the direction
    // of the bars as well.
    double upBody(int i) const { return C(i) - O(i); }
    double downBody(int i) const { return O(i) - C(i); }
    // The latest bar of the first run of c adjacent bars of formation k.
    int Find(int window, int end, int k, int c, int consecutive) const
    {
        // Keeps a search from looking past the rule's last bar. Indexes are narrowed to int16_t
        // below, so bar numbers must stay within 32767.
        if (end > T)
            return -1;
        return CSmartPickEngine::FindFormation(b, int16_t(window), int16_t(end), int16_t(k), int16_t(c),
                                               int16_t(consecutive), m);
    }
    // Formation k on the last c bars.
    int Last(int k, int c = 1) const { return Find(5, T, k, c, 1); }
    // Turns a yes or no about the last bar into the result form of the rules: T when it holds, -1
    // otherwise.
    int AtT(bool holds) const { return holds && In(T) ? T : -1; }
    // Takes a member test such as up or small and asks it of the last three bars; a bar before the
    // start fails it.
    bool Three(bool (RuleBars::*test)(int) const) const
    {
        return (this->*test)(T - 2) && (this->*test)(T - 1) && (this->*test)(T);
    }
    // Codes 35 and 104: a pair of formation pair ending at T-2 within the
    // last 15 bars, formation single at T and at one bar of T-17 .. T-5.
    int SecondShot(int pair, int single) const
    {
        // Find returning T - 2 also proves that bar T - 1 is not of formation pair: otherwise the
        // latest run of two would begin at T or T - 1.
        return AtT(F(pair, T - 3) && F(pair, T - 2) && Find(15, T, pair, 2, 1) == T - 2 && F(single, T) &&
                   T >= 5 && Find(13, T - 5, single, 1, 0) >= 0);
    }
    // Code 96: the latest formation k within five bars when the bar before
    // it is small with shadow class 5.
    int SwordBefore(int k) const
    {
        // The result is the bar of the formation and can lie before T.
        const int u = Last(k);
        return u >= 1 && small(u - 1) && shadow(u - 1) == 5 ? u : -1;
    }
};

// From end down to just above max(end - window, 0): the first bar of the
// first count of n qualifying bars (adjacent ones when consecutive is 1).
template <class Qualifies>
int16_t ScanBack(const KLineBar* bars, int window, int end, int n, int consecutive, Qualifies qualifies)
{
    // Bad arguments give the same -1 as a search without success.
    if (!bars || window < 0 || end < 0 || n < 1)
        return -1;
    int counted = 0, first = -1;
    // Window 5 and end 20 look at bars 20 down to 16; bar 0 is never looked at. The result is the
    // latest bar of the group, not its oldest. With n = 2 and bars 20, 18 and 17 qualifying, an
    // adjacent search drops 20 at bar 19 and returns 18, while a loose one returns 20.
    for (int i = end; i > std::max(end - window, 0); --i) {
        if (qualifies(i)) {
            if (counted++ == 0)
                first = i;
            if (counted == n)
                return int16_t(first);
        } else if (consecutive == 1) {
            counted = 0;
        }
    }
    return -1;
}

} // namespace

const PatternMetrics& SmartPickMetrics()
{
    // Built at the first call and shared, so the returned reference stays valid for callers.
    static const PatternMetrics metrics{kFlatBody, 0.8, 0.3, false, false};
    return metrics;
}

const PatternMetrics& PlanPatternMetrics()
{
    // The flat threshold is ten times finer than in SmartPickMetrics: a body of 0.00005 is up or
    // down here and flat there. These metrics also switch on the additional rules at the head of
    // MatchPatternRule.
    static const PatternMetrics metrics{0.00001, 0.75, 0.25, true, true};
    return metrics;
}

int16_t CSmartPickEngine::ClassifyDirection(const KLineBar* bars, int16_t i, const PatternMetrics& m)
{
    // Class 0 equals none of the direction codes, so a missing bar fails up, down and flat tests
    // alike.
    if (!bars || i < 0)
        return 0;
    const double o = Op(bars, i), c = Cl(bars, i);
    // Flat first: a body below the threshold is never up or down.
    if (std::fabs(c - o) < m.flatBody)
        return 11;
    return c > o ? 9 : 10;
}

int16_t CSmartPickEngine::ClassifyBody(const KLineBar* bars, int16_t i)
{
    if (!bars || i < 0)
        return 0;
    const double c = Cl(bars, i);
    // Without a close there is no ratio: such a bar is medium.
    if (!(c > 0))
        return 16;
    // The body is measured against the close, not the open. From 10.0 to 11.0 gives 1 / 11 =
    // 0.091, big; from 11.0 to 10.2 gives 0.8 / 10.2 = 0.078, medium. Exactly 0.08 and exactly
    // 0.02 are medium too.
    const double x = std::fabs(c - Op(bars, i)) / c;
    if (x > 0.08)
        return 12;
    if (x < 0.02)
        return 3;
    return 16;
}

int16_t CSmartPickEngine::ClassifyShadows(const KLineBar* bars, int16_t i)
{
    if (!bars || i < 0)
        return 0;
    // Result classes: 1 no shadows, 2 lower only, 3 upper only, 8 both of equal weight, 4 long
    // upper, 5 long lower, 6 upper longer beside a noticeable lower one, 7 the rest. The tests run
    // from special to general, so their order decides the class.
    const double body = std::fabs(Cl(bars, i) - Op(bars, i));
    const double upper = Hi(bars, i) - Top(bars, i), lower = Bottom(bars, i) - Lo(bars, i);
    if (body == 0) {
        // A shadow over a zero body is infinitely long, a missing one short.
        const bool u = upper > 0, l = lower > 0;
        // With a zero body, two shadows give 8 whatever their lengths.
        return !u && !l ? 1 : !u ? 2 : !l ? 3 : 8;
    }
    // From here on shadows are counted in bodies, so the limits below do not depend on the price
    // level.
    const double u = upper / body, l = lower / body;
    if (u < 0.0001 && l < 0.0001)
        return 1;
    if (u < 0.0001 && l > 0.0001)
        return 2;
    if (u > 0.0001 && l < 0.0001)
        return 3;
    if (std::fabs(u - l) < 0.0001)
        return 8;
    // A long shadow must exceed three bodies and also three times the other shadow. Open 10.0,
    // close 10.1, high 10.5 and low 9.98 give u = 4 and l = 0.2, ratio 20, so class 4.
    if (u > 3 && ShadowRatio(u, l) > 3)
        return 4;
    if (l > 3 && ShadowRatio(l, u) > 3)
        return 5;
    // u = 2 with l = 1 is class 6; u = 1 with l = 2 falls through to 7.
    if (ShadowRatio(u, l) > 1 && l > 0.1)
        return 6;
    return 7;
}

int16_t CSmartPickEngine::TestFormation(const KLineBar* bars, int16_t i, int16_t formation, const PatternMetrics& m)
{
    // A formation needs the bar before it, so bar 0 is refused here and Formation can read i - 1
    // freely.
    if (!bars || i < 1)
        return 0;
    return Formation(m, bars, i, formation) ? formation : 0;
}

int16_t CSmartPickEngine::FindRun(const KLineBar* bars, int16_t window, int16_t end, int16_t direction,
                                  int16_t body, int16_t shadows, int16_t n, int16_t consecutive, const PatternMetrics& m)
{
    return ScanBack(bars, window, end, n, consecutive, [&](int i) {
        // A criterion of 0 matches any bar, so callers can search by direction, body or shadows
        // alone.
        return (direction == 0 || ClassifyDirection(bars, int16_t(i), m) == direction) &&
               (body == 0 || ClassifyBody(bars, int16_t(i)) == body) &&
               (shadows == 0 || ClassifyShadows(bars, int16_t(i)) == shadows);
    });
}

int16_t CSmartPickEngine::FindFormation(const KLineBar* bars, int16_t window, int16_t end, int16_t formation,
                                        int16_t n, int16_t consecutive, const PatternMetrics& m)
{
    return ScanBack(bars, window, end, n, consecutive,
                    [&](int i) { return TestFormation(bars, int16_t(i), formation, m) == formation; });
}

int CSmartPickEngine::MatchPatternRule(const KLineBar* bars, int last, int16_t code, const PatternMetrics& m)
{
    // The result is the bar on which the rule completes, or -1. Rules built on Last or SwordBefore
    // can return a bar before last, so a result of 0 or more does not by itself mean the last bar.
    if (!bars || last < 1)
        return -1;
    const RuleBars r{bars, last, m};
    const int T = last;
    // Codes not listed in this switch go on to the general one. The codes listed here have no case
    // there, so without completeRules they return -1.
    if (m.completeRules) {
        // The plan conditions' rules that end on the last bar.
        switch (code) {
        case 41: return r.AtT(r.F(3, T - 1) && r.F(1, T));
        case 70: return r.AtT(r.F(2, T - 1) && r.big(T) && r.up(T) && r.C(T - 1) > r.O(T - 3));
        case 75: return r.AtT(r.F(16, T - 1) && r.F(2, T));
        case 86:
            return r.AtT(r.F(3, T - 2) && r.F(4, T) && r.small(T - 1) && r.shadow(T - 1) != 2 &&
                         r.shadow(T - 1) != 3);
        case 87:
            return r.AtT(r.F(7, T - 1) && r.up(T - 1) && r.small(T - 1) && r.shadow(T - 1) == 4 &&
                         r.C(T) < r.C(T - 1));
        case 88: {
            const int u = T >= 1 ? CSmartPickEngine::FindRun(bars, 5, int16_t(T), 10, 3, 5, 1, 1, m) : -1;
            // The search returns the latest small down bar with a long lower shadow; requiring T -
            // 1 also rules out that T is such a bar itself.
            return r.AtT(u == T - 1 && r.up(T - 2) && r.down(T) && r.C(T - 2) < r.C(T - 1) && r.O(T) < r.C(T - 1));
        }
        case 129: return r.AtT(r.F(4, T - 1) && r.F(10, T));
        default: break;
        }
    }
    switch (code) {
    // Low entry.
    case 4: return r.Last(18, 2);
    // Formation 19 on two adjacent bars within the last five, hence three bars in all; the later
    // of the two is returned.
    case 5: return r.Last(19, 2);
    case 6: case 11: return r.AtT(r.small(T) && r.shadow(T) == 5);
    case 7: case 10: return r.AtT(r.small(T) && r.shadow(T) == 4);
    case 12: return r.AtT(r.big(T) && r.up(T));
    case 13: {
        // The big up bar ends a fall: bar T - 1 must still be formation 2. As T itself is not, the
        // three hits counted below have to come from the four bars T - 4 to T - 1.
        if (!(r.big(T) && r.up(T)) || r.F(2, T) || !r.F(2, T - 1))
            return -1;
        int n = 0;
        for (int i = T - 4; i <= T; ++i)
            n += r.F(2, i);
        return r.AtT(n >= 3);
    }
    case 14: return r.AtT(r.Three(&RuleBars::small) && r.Three(&RuleBars::up));
    case 16:
        return r.AtT(r.F(2, T - 2) && r.F(2, T - 1) && r.F(2, T) && !r.small(T - 2) && !r.small(T - 1) &&
                     !r.small(T));
    // Two gaps down in a row span three bars, and all three must be big.
    case 17: return r.AtT(r.F(4, T - 1) && r.F(4, T) && r.Three(&RuleBars::big));
    case 18: return r.AtT(r.F(4, T) && r.flat(T) && r.cross(T));
    case 19: return r.AtT(r.F(4, T) && r.small(T) && r.shadow(T) == 5);
    case 20: return r.AtT(r.F(4, T) && r.small(T) && r.shadow(T) == 4);
    // After a gap down between the bodies, the close must get back above the low of the bar
    // before.
    case 21: return r.AtT(r.F(4, T) && r.C(T) > r.L(T - 1));
    case 22: return r.AtT(r.F(38, T) && r.big(T));
    case 23: return r.AtT(r.F(2, T) && r.big(T));
    case 24: return r.Last(22);
    case 25: return r.Last(24);
    case 26: return r.Last(31);
    case 27: return r.Last(32);
    case 28: return r.Last(33);
    case 29: return r.AtT(r.F(31, T) && r.small(T) && r.shadow(T) == 4);
    case 30: return r.AtT(r.F(31, T) && r.small(T) && r.shadow(T) == 5);
    case 31: return r.Last(9);
    case 32: return r.Last(35);
    case 33: return r.AtT(r.F(10, T) && r.big(T - 1));
    case 34:
        return r.AtT(r.small(T - 1) && r.down(T - 1) && r.shadow(T - 1) == 5 && r.small(T) && r.down(T) &&
                     r.shadow(T) == 5);
    case 35: return r.SecondShot(1, 2);
    // High entry.
    case 38: return r.AtT(r.F(3, T) && r.big(T));
    case 39: return r.AtT(r.F(3, T) && r.flat(T) && r.small(T) && r.shadow(T) == 1);
    case 40: return r.Last(3, 2);
    case 42:
        // Growth must exceed kMargin at each step; code 61, the shrinking counterpart, compares
        // the bodies without a margin.
        return r.AtT(r.Three(&RuleBars::up) && r.upBody(T - 1) - r.upBody(T - 2) > kMargin &&
                     r.upBody(T) - r.upBody(T - 1) > kMargin);
    case 43: return r.AtT(r.F(3, T) && r.flat(T) && r.cross(T));
    case 44: return r.AtT(r.F(3, T) && r.small(T) && r.shadow(T) == 5);
    case 45: return r.AtT(r.F(3, T) && r.small(T) && r.shadow(T) == 4);
    case 46: return r.AtT(r.F(5, T) && r.small(T));
    case 47: case 135: return r.Last(16);
    case 48: case 94: return r.Last(22);
    case 49: return r.Last(12);
    case 50: return r.Last(10);
    case 51: case 97: return r.Last(29);
    case 53: return r.Last(9);
    case 54: case 98: return r.Last(28);
    case 55: case 124: return r.Last(18);
    case 56: return r.Last(2);
    // Formation 1 at T - 2 and T - 1 covers the up bars T - 3 to T - 1, so O(T - 3) is where the
    // rise began and the last bar closes below all of it.
    case 57: return r.AtT(r.F(1, T - 2) && r.F(1, T - 1) && r.down(T) && r.C(T) < r.O(T - 3));
    case 58:
        // Here the fall covers T - 3 to T - 1. The up bar T - 4 stands before it, and the last bar
        // closes above the open where the fall began.
        return r.AtT(r.F(2, T - 2) && r.F(2, T - 1) && r.up(T - 4) && r.up(T) && r.C(T) > r.O(T - 3));
    case 59: return r.AtT(r.F(1, T - 2) && r.F(1, T - 1) && r.F(11, T));
    // Formation 1 at T makes T - 1 an up bar, so the latest run of formation 2 can begin no later
    // than T - 2. It covers the down bars T - 4 to T - 2, and the close must pass the open of the
    // first.
    case 60: return r.AtT(r.F(1, T) && r.Find(5, T - 1, 2, 2, 1) == T - 2 && r.C(T) > r.O(T - 4));
    case 61:
        return r.AtT(r.Three(&RuleBars::up) && r.upBody(T) < r.upBody(T - 1) && r.upBody(T - 1) < r.upBody(T - 2));
    case 62: return r.AtT(r.Three(&RuleBars::up) && r.small(T - 2) && r.big(T - 1) && r.small(T));
    case 63: case 102: return r.Last(35);
    case 64: return r.Last(21);
    case 65: case 117: return r.Last(15);
    // High exit.
    case 68: return r.Last(18, 2);
    case 69: return r.Last(19, 2);
    case 72: return r.AtT(r.small(T) && r.shadow(T) == 4);
    case 73: case 77: return r.AtT(r.small(T) && r.shadow(T) == 5);
    // Two falling pairs, T - 4 with T - 3 and T - 1 with T, are separated by the single up bar T -
    // 2.
    case 74: return r.AtT(r.F(2, T) && r.F(2, T - 3) && r.up(T - 2));
    case 78: return r.AtT(r.big(T) && r.down(T));
    case 79: case 81: return r.Last(2, 2);
    case 80: return r.AtT(r.big(T) && r.down(T) && T >= 6 && r.C(T) < r.bottom(T - 6));
    case 82: {
        const int u = r.Find(5, T, 1, 2, 1);
        return r.AtT(r.F(2, T - 1) && r.F(2, T) && u >= T - 4 && u <= T - 1);
    }
    case 84:
        return r.AtT(r.F(1, T - 2) && r.F(1, T - 1) && r.F(1, T) && !r.small(T - 2) && !r.small(T - 1) &&
                     !r.small(T));
    case 85: return r.Last(3, 3);
    case 89:
        // The last bar opens above the previous close but fails to close above the previous high.
        return r.AtT(r.up(T - 1) && !r.small(T - 1) && r.up(T) && r.O(T) > r.C(T - 1) && r.C(T) < r.H(T - 1));
    case 90:
        // The big down bar may take back less than a fifth of the up body before it: after 10.0 to
        // 11.0 it must close above 11.0 - 0.2 x 1.0 = 10.8. The last bar rises but closes below
        // it.
        return r.AtT(r.big(T - 1) && r.down(T - 1) && r.up(T - 2) && r.up(T) && r.O(T - 1) > r.C(T - 2) &&
                     r.C(T - 1) > r.C(T - 2) - 0.2 * (r.C(T - 2) - r.O(T - 2)) && r.C(T - 1) > r.C(T));
    case 91:
        // The open of the big bar T - 1 lies above the bodies on both sides of it.
        return r.AtT(r.big(T - 1) && r.up(T - 1) && r.up(T - 2) && r.O(T - 1) > r.top(T - 2) &&
                     r.O(T - 1) > r.top(T));
    case 92: return r.AtT(r.F(2, T) && r.C(T - 1) > r.top(T - 2));
    case 93: case 118: return r.Last(24);
    case 95: case 134: return r.Last(25);
    case 96: {
        // Formation 25 has priority: 24 is searched only when 25 gives nothing, even if a 24 would
        // lie nearer to T.
        const int u = r.SwordBefore(25);
        return u >= 0 ? u : r.SwordBefore(24);
    }
    case 99: return r.Last(30);
    case 100: return r.AtT(r.F(29, T) && r.shadow(T) == 5);
    case 101: case 122: return r.Last(8);
    case 103: case 120: return r.Last(11);
    case 104: return r.SecondShot(2, 1);
    // Low exit.
    case 108: return r.AtT(r.F(4, T) && !(r.big(T - 1) && r.down(T - 1)) && !(r.big(T) && r.down(T)));
    case 109: return r.AtT(r.F(4, T) && r.flat(T) && r.shadow(T) == 1);
    case 110: return r.Last(4, 2);
    case 111:
        return r.AtT(r.F(4, T - 1) && !r.F(4, T) && r.C(T - 2) < r.O(T - 1) && r.O(T - 1) < r.O(T - 2) &&
                     r.C(T - 1) < r.C(T - 2) && r.C(T - 1) < r.O(T) && r.O(T) < r.O(T - 1) && r.C(T) < r.C(T - 1));
    case 112:
        return r.AtT(r.Three(&RuleBars::down) && r.downBody(T - 1) > r.downBody(T - 2) &&
                     r.downBody(T) > r.downBody(T - 1));
    case 113:
        // Three bodies step down without touching, and the last two are small crosses. Only bodies
        // are compared, so shadows may overlap.
        return r.AtT(r.small(T - 1) && r.small(T) && r.cross(T - 1) && r.cross(T) &&
                     r.bottom(T - 2) > r.top(T - 1) && r.bottom(T - 1) > r.top(T));
    case 114: return r.AtT(r.F(4, T) && r.shadow(T) == 6);
    case 115: return r.AtT(r.F(4, T) && r.shadow(T) == 5);
    case 116: return r.Last(6);
    case 119: return r.Last(13);
    case 121: return r.Last(31);
    case 123: return r.Last(32);
    case 125: return r.Last(19);
    case 126: return r.Last(1);
    case 127: return r.AtT(r.F(2, T - 2) && r.F(2, T - 1) && r.up(T) && r.C(T) > r.O(T - 3));
    case 128:
        // The mirror of code 58: a down bar, three rising bars, then a down bar that closes below
        // the open where the rise began.
        return r.AtT(r.F(1, T - 2) && r.F(1, T - 1) && r.down(T - 4) && r.down(T) && r.C(T) < r.O(T - 3));
    case 130: {
        // Both formations are an up bar after a big down bar. The one that closes inside the
        // previous body is preferred, and the weaker one is tried only when none is found.
        const int u = r.Last(9);
        return u >= 0 ? u : r.Last(6);
    }
    case 131:
        // Each falling body is smaller than the one before; code 112 is the same with growing
        // bodies.
        return r.AtT(r.Three(&RuleBars::down) && r.downBody(T) < r.downBody(T - 1) &&
                     r.downBody(T - 1) < r.downBody(T - 2));
    case 132: return r.AtT(r.Three(&RuleBars::down) && r.small(T - 2) && r.big(T - 1) && r.small(T));
    // The bar returned is the third of the formation, so the search also depends on the two bars
    // before it.
    case 133: return r.Last(36);
    // 8, 9, 41, 70, 71, 75, 86, 87, 88 and 129 search backwards for a bar
    // before the last and never complete on it.
    default: return -1;
    }
}
