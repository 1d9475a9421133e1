// The chip distribution on arbitrary settings and bars: the first 62 bytes
// are a cbset.dat record as the unit takes it, one byte the price area's
// height, the rest day bars. Nothing may leave the grid or turn into a NaN,
// and a restart from a snapshot must equal the full pass.
#include "terminal/charts/side/BTurnUnit.h"
#include "terminal/charts/side/CbModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool Finite(const CCbModel& m)
{
    for (double v : m.bins)
        if (!std::isfinite(v) || v < -1e-6)
            return false;
    return std::isfinite(m.stats.profitAtClose) && std::isfinite(m.stats.concentration90) &&
           std::isfinite(m.stats.concentration70) && std::isfinite(m.pixelsPerYuan) && std::isfinite(m.largestRow);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The seat texts of a reply: never read past an entry.
    for (size_t at = 0; at + kBrokerSeatSize <= size && at < 20 * kBrokerSeatSize; at += kBrokerSeatSize) {
        const BrokerSeat s = ReadBrokerSeat(data + at);
        if (s.seat.size() > 7 || s.name.size() > 31)
            std::abort();
    }
    if (size < sizeof(CbSettings) + 1)
        return 0;
    CbSettings settings;
    std::memcpy(static_cast<void*>(&settings), data, sizeof settings);
    const int height = data[sizeof settings] * 4;
    const size_t at = sizeof settings + 1;
    const size_t count = std::min<size_t>((size - at) / sizeof(KLineBar), 1200);
    if (count == 0)
        return 0;
    std::vector<KLineBar> bars(count);
    std::memcpy(bars.data(), data + at, count * sizeof(KLineBar));

    // Three models kept for the process (each holds 50 snapshots of the
    // grid): the unit keeps its model too and loads new bars into it, which
    // rebuilds the grid and drops the snapshots.
    static CCbModel probe, cached, full;
    auto make = [&](CCbModel& m, int current) {
        m.SetSettings(settings);
        m.SetBars(bars.data(), static_cast<int>(count));
        std::vector<float> capital(count);
        for (size_t i = 0; i < count; ++i)
            capital[i] = static_cast<float>(bars[i].extra % 100000);
        m.SetCapital(capital);
        m.topY = 0;
        m.bottomY = height;
        m.closeY = height / 2;
        m.axisLow = std::isfinite(bars[0].low) ? std::fabs(bars[0].low) : 0;
        m.axisHigh = m.axisLow + 10;
        m.current = current;
        m.BuildGrid();
    };
    // The settings as the unit takes them.
    probe.SetSettings(settings);
    if (!(probe.settings().decay >= 0.1f && probe.settings().decay <= 10.0f))
        std::abort();
    const int last = static_cast<int>(count) - 1;
    make(cached, last);
    if (cached.highestBin >= kCbBins || cached.pixelsPerRow < 1)
        std::abort();
    if (!cached.Compute())
        return 0;
    if (!Finite(cached))
        std::abort();
    const int cursor = std::min(last, last / 2 + 1); // one bar: the cursor stays on it
    cached.current = cursor;
    cached.ClearKindsAndRows();
    make(full, cursor);
    if (cached.Compute() != full.Compute())
        std::abort();
    for (int k = 0; k < kCbBins; ++k)
        if (cached.bins[static_cast<size_t>(k)] != full.bins[static_cast<size_t>(k)])
            std::abort();
    (void)cached.ProfitAtPrice(bars[static_cast<size_t>(cursor)].high);
    return 0;
}
