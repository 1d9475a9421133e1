#pragma once
// A million day bars of a random walk around 20, the same for every
// benchmark of the formula engine, built once per process.

#include "outside/qalcen/CalcInterface.h"

#include <cstdint>
#include <cstring>
#include <vector>

constexpr int kCalcBenchBars = 1000000;

inline const std::vector<CalcBarRecord>& CalcBenchBars()
{
    static const std::vector<CalcBarRecord> bars = [] {
        std::vector<CalcBarRecord> b(kCalcBenchBars);
        uint32_t seed = 7;
        double c = 20;
        for (CalcBarRecord& r : b) {
            std::memset(&r, 0, sizeof r);
            seed = seed * 1103515245u + 12345u;
            c *= 1 + (((seed >> 8) & 0xFFFF) / 65535.0 - 0.5) * 0.04;
            r.open = float(c * 0.995);
            r.close = float(c);
            r.high = float(c * 1.01);
            r.low = float(c * 0.985);
            r.volume = 1000 + int32_t(seed % 5000);
        }
        return b;
    }();
    return bars;
}
