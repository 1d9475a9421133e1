#pragma once
// Wilder's parabolic stop and reverse, moved on bar by bar over any bars
// with high, low and close: set up from the first two bars, then one Step
// for each bar from the third. Step and limit are fractions (0.02, 0.2).

#include <algorithm>

namespace qalcen {

class ParabolicStop {
public:
    template <class Bar> ParabolicStop(const Bar* b, double step, double limit) : m_step(step), m_limit(limit)
    {
        m_up = b[1].close >= b[0].close;
        m_sar = m_up ? std::min(float(b[0].low), float(b[1].low)) : std::max(float(b[0].high), float(b[1].high));
        m_ep = m_up ? std::max(float(b[0].high), float(b[1].high)) : std::min(float(b[0].low), float(b[1].low));
        m_af = step;
    }
    // The stop on bar i (i >= 2) of the same bars.
    template <class Bar> double Step(const Bar* b, int i)
    {
        m_sar += m_af * (m_ep - m_sar);
        if (m_up) {
            m_sar = std::min({m_sar, double(b[i - 1].low), double(b[i - 2].low)});
            if (b[i].low < m_sar) {
                m_up = false;
                m_sar = m_ep;
                m_ep = b[i].low;
                m_af = m_step;
            } else if (b[i].high > m_ep) {
                m_ep = b[i].high;
                m_af = std::min(m_af + m_step, m_limit);
            }
        } else {
            m_sar = std::max({m_sar, double(b[i - 1].high), double(b[i - 2].high)});
            if (b[i].high > m_sar) {
                m_up = true;
                m_sar = m_ep;
                m_ep = b[i].high;
                m_af = m_step;
            } else if (b[i].low < m_ep) {
                m_ep = b[i].low;
                m_af = std::min(m_af + m_step, m_limit);
            }
        }
        return m_sar;
    }
    // The stop as set up or last stepped.
    double Value() const { return m_sar; }

private:
    double m_step, m_limit;
    bool m_up = true;
    double m_sar = 0, m_ep = 0, m_af = 0;
};

} // namespace qalcen
