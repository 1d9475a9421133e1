#pragma once
// The sum of the last N values of a series, moved on bar by bar (MA, SUM,
// the long STD and AVEDEV windows). A plain running sum keeps the rounding
// of every value that ever passed through it: fourteen zero volumes after a
// stretch of turnovers summed to 2.3e-8, not 0, so a ratio of two such sums
// had a value where the language gives none. Here each addition's rounding
// is kept beside the sum and added back, and a window of N equal values is
// their exact sum (a window of zeros exactly 0), which also drops whatever
// the sum had kept of the values before it.

#include <cmath>
#include <cstddef>
#include <limits>

namespace qalcen {

class WindowSum {
public:
    explicit WindowSum(size_t n) : m_n(n) {}

    // `in` enters the window; `out` leaves it when `leaving` (the value N
    // bars back). No values (NaN) are counted, not summed. (Always inline:
    // a live bar steps a copy of the window once a tick for each average.)
    __attribute__((always_inline)) void Step(double in, bool leaving, double out)
    {
        if (std::isnan(in)) {
            ++m_bad;
            m_run = 0;
        } else {
            Add(in);
            m_run = m_run > 0 && in == m_last ? m_run + 1 : 1;
            m_last = in;
        }
        if (leaving) {
            if (std::isnan(out))
                --m_bad;
            else
                Add(-out);
        }
        if (m_run >= m_n) {
            m_sum = m_last * static_cast<double>(m_n);
            m_kept = 0;
        }
    }

    // The mean the window would have after Step(in, leaving, out), NaN where
    // a value of it is missing; the window itself stays as it is.
    __attribute__((always_inline)) double MeanAfterStep(double in, bool leaving, double out) const
    {
        WindowSum w = *this;
        w.Step(in, leaving, out);
        return w.Whole() ? w.Mean() : std::numeric_limits<double>::quiet_NaN();
    }

    // No value in the window is missing.
    bool Whole() const { return m_bad == 0; }
    // The last N values are all the same.
    bool Flat() const { return m_run >= m_n; }
    double Sum() const { return m_sum + m_kept; }
    // The window's mean; exactly the value of a flat window.
    double Mean() const { return Flat() ? m_last : (m_sum + m_kept) / static_cast<double>(m_n); }

private:
    __attribute__((always_inline)) void Add(double v)
    {
        const double t = m_sum + v;
        m_kept += std::fabs(m_sum) >= std::fabs(v) ? (m_sum - t) + v : (v - t) + m_sum;
        m_sum = t;
    }

    size_t m_n;
    double m_sum = 0;
    double m_kept = 0; // the roundings of the additions
    double m_last = 0;
    size_t m_run = 0;  // equal values in a row up to the newest
    size_t m_bad = 0;  // no values in the window
};

} // namespace qalcen
