#pragma once
// The turning points of the close ("ZXNH" at its default 5 per cent) as a
// plain loop works them out, one bar at a time: the size of the reversal at
// a bar that turns the move by at least 5 per cent from the last extreme,
// else 0. For the floors of the benchmarks that fuse it into their own walk;
// with the newest segment between the turns and the place of the last five
// closes, as a plain loop reads them.

#include <cmath>

namespace benchsupport {

class PlainTurns {
public:
    float operator()(double c)
    {
        if (!(c > 0))
            return 0; // no price: no turn
        if (m_hi <= 0) {
            m_hi = m_lo = c;
            return 0;
        }
        if (m_dir == 0) {
            m_hi = c > m_hi ? c : m_hi;
            m_lo = c < m_lo ? c : m_lo;
            if (c <= m_hi * (1 - kRate))
                return Turn(c, m_hi, -1);
            if (c >= m_lo * (1 + kRate))
                return Turn(c, m_lo, 1);
            return 0;
        }
        if (m_dir > 0 ? c >= m_ext : c <= m_ext) {
            m_ext = c;
            return 0;
        }
        if (m_dir > 0 ? c <= m_ext * (1 - kRate) : c >= m_ext * (1 + kRate))
            return Turn(c, m_ext, -m_dir);
        return 0;
    }

private:
    static constexpr double kRate = 0.05;
    float Turn(double c, double from, int dir)
    {
        const float size = float((c - from) / from);
        m_dir = dir;
        m_ext = c;
        return size;
    }
    int m_dir = 0; // 1 rising, -1 falling, 0 not yet known
    double m_hi = 0, m_lo = 0, m_ext = 0;
};

// The segments of the close between turns z (of at least 5 per cent, two
// bars or more apart), from the newest bar back: their count, and the
// newest one's length, slope and area.
struct PlainSegments {
    int count = 0, length = 0;
    double slope = 0, area = 0;
};
template <class Bar> PlainSegments NewestSegment(const Bar* b, const float* z, int n)
{
    PlainSegments s;
    for (int e = n - 1, j = e - 1; j >= 0; --j) {
        if (!(j == 0 || (std::fabs(z[j]) >= 0.05f && e - j >= 2)))
            continue;
        if (s.count++ == 0) {
            s.length = e - j + 1;
            const double cj = b[j].close, ce = b[e].close;
            if (s.length * cj > 0.0001)
                s.slope = (ce - cj) / (s.length * cj);
            if (ce > 0.0001)
                for (int p = j; p <= e; ++p)
                    s.area += (b[p].close - cj) / ce;
        }
        e = j;
    }
    return s;
}

// The mean of the last five closes within the range [bottom, top] of all;
// the mean itself where the range is flat (*flat then true).
template <class Bar> double PlainPlace(const Bar* b, int n, double top, double bottom, bool* flat)
{
    double average = 0;
    for (int i = n - 5; i < n; ++i)
        average += b[i].close;
    average /= 5;
    *flat = !(top - bottom > 0.0001);
    return *flat ? average : (average - bottom) / (top - bottom);
}

} // namespace benchsupport
