// Bars handed to the formula engine by its hosts, and formula records, as
// they may come: every formula computed over any bar bytes (zero, negative
// and non-number prices, one bar), and the parameter model over any record.

#include "outside/qalcen/CalcInterface.h"
#include "outside/qalcen/ParamEditModel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CalcInterface engine;
    const size_t n = size / sizeof(CalcBarRecord);
    std::vector<CalcBarRecord> bars(n);
    if (n)
        std::memcpy(bars.data(), data, n * sizeof(CalcBarRecord));
    const int period = size ? data[0] % 14 : 0;
    if (engine.InputData("600000", 1, static_cast<int16_t>(period), bars.data(), static_cast<int>(n), 0, 0)
        != (n ? static_cast<int>(n) : -1))
        std::abort();
    float* lines[16] = {};
    for (int i = 0; i < 16; ++i)
        lines[i] = i % 5 == 4 ? nullptr : engine.Allocfloat(static_cast<int>(n));
    // A spread of eight formulas of the whole catalogue, starting where the
    // input says: over many inputs every formula meets every kind of bars,
    // and one input does not compute the hundreds of them at once.
    int formulas = 0;
    for (int g = 0; g < CALC_GROUP_COUNT; ++g)
        formulas += engine.GetIndexNum(g);
    if (n && formulas > 0) {
        const int step = std::max(1, formulas / 8);
        const size_t seed = size + data[size - 1] * 131u + data[size / 2] * 7u;
        for (int k = 0, at = int(seed % size_t(step)); k < 8 && at < formulas; ++k, at += step) {
            int g = 0, f = at;
            while (g < CALC_GROUP_COUNT && f >= engine.GetIndexNum(g))
                f -= engine.GetIndexNum(g++);
            if (g < CALC_GROUP_COUNT && engine.Calc(g, f, lines) != 0)
                std::abort();
        }
    }
    for (float* l : lines)
        engine.Freefloat(l);

    // The same bytes as a formula record.
    tag_INDEXINFO record;
    std::memset(&record, 0, sizeof record);
    if (size)
        std::memcpy(&record, data, std::min(size, sizeof record));
    qalcen::ParamEditModel model(&record, period);
    for (int i = 0; i < model.Count(); ++i) {
        const float kept = model.SetValue(i, size > 8 ? float(data[i % size]) : 0.0f);
        if (!(kept >= model.Minimum(i) && kept <= model.Maximum(i)))
            std::abort(); // a value outside its range
    }
    model.Apply();
    return 0;
}
