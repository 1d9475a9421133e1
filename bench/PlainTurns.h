#pragma once
// The turning points of the close ("ZXNH" at its default 5 per cent) as a
// plain loop works them out, one bar at a time: the size of the reversal at
// a bar that turns the move by at least 5 per cent from the last extreme,
// else 0. For the floors of the benchmarks that fuse it into their own walk.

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

} // namespace benchsupport
