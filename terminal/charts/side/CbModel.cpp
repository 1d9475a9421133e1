/*
 * Estimates at what prices the shares now held were bought: each bar's volume is spread over price
 * bins between its low and high, after the older volume has been worn down by that bar's turnover.
 * The calls build on each other: SetBars, then SetCapital, which sizes its list to the bars, then
 * BuildGrid, which fixes the price scale, then Compute for the current bar. Compute splits the
 * result by age, maps it to screen rows and derives the statistics. Snapshots of the bins shorten
 * later runs; of the setup calls only BuildGrid drops them, so it must follow changed bars,
 * capital or settings.
 */
#include "terminal/charts/side/CbModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A ratio whose divisor may be empty: 0, never a NaN.
double CbRatio(double a, double b) { return std::fabs(b) > 1e-12 ? a / b : 0.0; }

// A grid of zeros (all bits clear is +0.0): one block write, where a fill
// of the doubles is a thousand steps unless the compiler makes it one.
void CbZero(CbBins& b) { std::memset(b.data(), 0, sizeof b); }

} // namespace

CCbModel::CCbModel() : m_snapshots(kCbSnapshots)
{
    SetSettings(CbUnitDefaults());
}

void CCbModel::SetSettings(const CbSettings& settings)
{
    m_settings = SanitizedForUnit(settings);
    for (int i = 0; i < kCbKinds; ++i) {
        farKinds[i].days = m_settings.farDays[i];
        nearKinds[i].days = m_settings.nearDays[i];
    }
    SortKinds(farKinds, farSorted);
    SortKinds(nearKinds, nearSorted);
}

// Sorts pointers and leaves the kinds themselves in settings order: days of 20, 0 and 5 come out
// as 5, 20, 0.
void CCbModel::SortKinds(CbKind* kinds, CbKind** sorted)
{
    for (int i = 0; i < kCbKinds; ++i)
        sorted[i] = &kinds[i];
    // Bubble sort with 0 larger than every other count: unused kinds last.
    auto key = [](const CbKind* k) { return k->days == 0 ? 0x7FFFFFFF : k->days; };
    for (int pass = 0; pass < kCbKinds - 1; ++pass)
        for (int i = 0; i < kCbKinds - 1 - pass; ++i)
            if (key(sorted[i]) > key(sorted[i + 1]))
                std::swap(sorted[i], sorted[i + 1]);
}

void CCbModel::SetBars(const KLineBar* bars, int count)
{
    if (!bars || count <= 0) {
        m_bars.clear();
        return;
    }
    m_bars.assign(bars, bars + count);
}

// Bars without a usable figure get 0, which Compute later replaces by an estimate.
void CCbModel::SetCapital(std::vector<float> capital)
{
    m_capital = std::move(capital);
    m_capital.resize(m_bars.size(), 0.0f);
    for (float& c : m_capital)
        if (!std::isfinite(c))
            c = 0;
}

// At scale 100 and divisor 1 a price of 12.50 falls in bin 1250, with divisor 2 in bin 625. Values
// too large for an int give -1 before the cast; the result can also lie past the last bin, so
// callers check both ends.
int CCbModel::BinOf(double price) const
{
    const double b = std::floor(price * scale / divisor);
    if (!std::isfinite(b) || b < -1e9 || b > 1e9)
        return -1;
    return static_cast<int>(b) - lowestBin;
}

void CCbModel::ClearSnapshots()
{
    // A snapshot is read only while its index is set and is written whole
    // before the index is set again: dropping the indices drops them all
    // (without wiping 400 KB on every new load of bars).
    m_snapIndex.fill(0);
}

void CCbModel::ClearKindsAndRows()
{
    CbZero(rows);
    for (CbKind* list : {farKinds, nearKinds})
        for (int i = 0; i < kCbKinds; ++i) {
            CbZero(list[i].bins);
            CbZero(list[i].rows);
            list[i].share = 0;
        }
}

// Chooses the bin width from the highest price and the pane height, so topY and bottomY must be
// set before. Everything computed on the old grid is dropped at the end.
void CCbModel::BuildGrid()
{
    scale = 100;
    divisor = 1;
    pixelsPerRow = 1;
    lowestBin = 0;
    double x = 0;
    for (const KLineBar& b : m_bars)
        if (std::isfinite(b.high))
            x = std::max(x, b.high * 100.0 + 0.5);
    x = std::min(x, 1e8); // a broken bar must not overflow the grid
    highestBin = static_cast<int>(std::floor(x));
    const int height = bottomY - topY;
    // With fewer cent bins than pixels the grid goes to tenths of a cent. A high of 3.00 in a pane
    // of 400 pixels first gives highestBin 300, then scale 1000 and 3005; if that exceeds kCbBins,
    // the next step merges bins by divisor 4 and leaves 751.
    if (highestBin + 1 < height) {
        scale = 1000;
        highestBin = static_cast<int>(std::floor(10 * x));
    }
    if (highestBin + 1 > kCbBins) {
        divisor = (highestBin + 1 + 999) / 1000;
        highestBin /= divisor;
    }
    // Keeps the number of screen rows within the row arrays.
    while (height / pixelsPerRow > kCbBins)
        ++pixelsPerRow;
    CbZero(bins);
    // From above to marks an empty range, so the sums over the chips run no pass until Compute has
    // filled it.
    m_chipFrom = kCbBins;
    m_chipTo = -1;
    ClearSnapshots();
    ClearKindsAndRows();
}

// The fraction of shares that changed hands, with capital in units of 10,000: a volume of
// 2,000,000 at decay 1 over a capital of 10,000 gives 0.02. The cap at 1 keeps the surviving part
// from going negative; without a capital 1% is assumed.
double CCbModel::TurnoverRate(int i) const
{
    if (i < 0 || i >= barCount())
        return 0.01;
    const double capital = m_capital[static_cast<size_t>(i)];
    if (capital <= 0.001)
        return 0.01;
    return std::min(1.0, static_cast<double>(m_bars[static_cast<size_t>(i)].volume) * m_settings.decay /
                             (capital * 10000.0));
}

// Adds or subtracts the volume v over the bar's bins. A bar with either end off the grid is left
// out whole.
void CCbModel::Spread(double* target, const KLineBar& b, double v, int sign) const
{
    const int lo = BinOf(b.low);
    const int hi = BinOf(b.high);
    if (lo < 0 || lo >= kCbBins || hi < 0 || hi >= kCbBins)
        return;
    // Subtractions (the far kinds) never leave a bin below zero.
    auto put = [&](int k, double amount) {
        double& cell = target[k];
        cell += sign * amount;
        if (sign < 0 && cell < 0)
            cell = 0;
    };
    // Shape 0 spreads evenly: 400 over bins 10 to 13 puts 100 in each.
    if (m_settings.shape == 0) {
        if (lo <= hi)
            for (int k = lo; k <= hi; ++k)
                put(k, v / (hi - lo + 1));
    } else if (m_settings.shape == 1) {
        // Shape 1 peaks in the middle: 400 over bins 10 to 14 gives 0, 100, 200, 100, 0. When the
        // middle coincides with an end, the slopes would divide by zero, so the whole volume goes
        // into that one bin.
        const int mid = (lo + hi) / 2;
        if (mid == lo || mid == hi) {
            put(mid, v);
        } else {
            const double w = v / (mid - lo);
            for (int k = lo; k < mid; ++k)
                put(k, w * (k - lo) / (mid - lo));
            for (int k = mid; k <= hi; ++k)
                put(k, w * (k - hi) / (mid - hi));
        }
    }
}

void CCbModel::WidenByBar(const KLineBar& b, int& from, int& to) const
{
    // The bins Spread writes: none when an end lies off the grid, else
    // within both ends (the triangle's middle included).
    const int lo = BinOf(b.low);
    const int hi = BinOf(b.high);
    if (lo < 0 || lo >= kCbBins || hi < 0 || hi >= kCbBins)
        return;
    from = std::min(from, std::min(lo, hi));
    to = std::max(to, std::max(lo, hi));
}

// Finds the latest snapshot at or before the bar. Index 0 marks an unused slot, which works
// because bar 0 is never stored.
int CCbModel::SnapshotFor(int barIndex) const
{
    int best = -1;
    for (int s = 0; s < kCbSnapshots; ++s) {
        const int at = m_snapIndex[static_cast<size_t>(s)];
        if (at > 0 && at <= barIndex && (best < 0 || at > m_snapIndex[static_cast<size_t>(best)]))
            best = s;
    }
    return best;
}

// A rejected call returns before anything is changed, so the earlier results remain.
bool CCbModel::Compute()
{
    const int height = bottomY - topY;
    if (height <= 0 || axisHigh < 0 || axisLow < 0 || current < 0 || current >= barCount())
        return false;
    int first = 0;
    // Chips lie only in the bins some bar so far spread its volume over:
    // every other bin is zero and stays zero under the wear, so the wear
    // runs over [from, to] alone.
    int from = kCbBins, to = -1;
    const int snap = SnapshotFor(current);
    if (snap >= 0) {
        bins = m_snapshots[static_cast<size_t>(snap)];
        // The snapshot already includes its own bar, so the run resumes with the next one.
        first = m_snapIndex[static_cast<size_t>(snap)] + 1;
        from = m_snapFrom[static_cast<size_t>(snap)];
        to = m_snapTo[static_cast<size_t>(snap)];
    } else {
        CbZero(bins);
    }
    for (int i = first; i <= current; ++i) {
        float& capital = m_capital[static_cast<size_t>(i)];
        // A missing capital becomes the larger of the bar's volume and the previous bar's capital.
        // It is written back to the list, where TurnoverRate reads it, here and again in KindPass.
        // A first bar without capital has no predecessor and is skipped with its volume.
        if (capital < 0.0001f) {
            if (i == 0)
                continue;
            capital = std::max(static_cast<float>(m_bars[static_cast<size_t>(i)].volume),
                               m_capital[static_cast<size_t>(i - 1)]);
        }
        // The wear comes before the bar's own volume is added, since a bar's trades replace older
        // holdings and not its own.
        const double keep = 1 - TurnoverRate(i);
        for (int k = from; k <= to; ++k)
            bins[static_cast<size_t>(k)] *= keep;
        const KLineBar& bar = m_bars[static_cast<size_t>(i)];
        WidenByBar(bar, from, to);
        Spread(bins.data(), bar, bar.volume, 1);
        // Slot n holds bar (n + 1) * kCbSnapshotStep: three steps in is slot 2. Bars beyond the
        // last slot are not stored.
        if (i % kCbSnapshotStep == 0 && i >= kCbSnapshotStep && i <= kCbSnapshots * kCbSnapshotStep) {
            const size_t slot = static_cast<size_t>(i / kCbSnapshotStep - 1);
            m_snapshots[slot] = bins;
            m_snapIndex[slot] = i;
            m_snapFrom[slot] = from;
            m_snapTo[slot] = to;
        }
    }
    m_chipFrom = from;
    m_chipTo = to;
    // The order counts: BuildRows copies from the kinds' bins that KindPass fills.
    KindPass();
    BuildRows();
    largestRow = 0;
    for (int l = 0; l < rowCount; ++l)
        largestRow = std::max(largestRow, rows[static_cast<size_t>(l)]);
    valid = true;
    Statistics();
    return true;
}

// A near kind collects what is left of the volume of its last days, a far kind is the whole
// distribution less that same part. Kinds with no days, or with as many as the current index or
// more, stay empty.
void CCbModel::KindPass()
{
    int most = 0;
    // The kinds' rows are BuildRows' own, which always follows.
    // The far kinds that count start as the whole distribution, every
    // other kind empty.
    for (CbKind* list : {farKinds, nearKinds})
        for (int i = 0; i < kCbKinds; ++i) {
            CbKind& k = list[i];
            if (list == farKinds && k.days > 0 && k.days < current)
                k.bins = bins;
            else
                CbZero(k.bins);
            k.share = 0;
            most = std::max(most, k.days);
        }
    if (most <= 0)
        return;
    double survive = 1;
    for (int j = 0; j < most; ++j) {
        const int b = current - j;
        if (b < 0)
            break;
        // Each step back multiplies in the wear of the bar after it, as Compute applied it. With a
        // turnover of 0.1 on the current bar, that bar counts in full and the one before at 0.9.
        if (j > 0)
            survive *= 1 - TurnoverRate(b + 1);
        const KLineBar& bar = m_bars[static_cast<size_t>(b)];
        const double v = survive * bar.volume;
        for (CbKind& k : farKinds)
            if (k.days > 0 && k.days < current && j < k.days)
                Spread(k.bins.data(), bar, v, -1);
        for (CbKind& k : nearKinds)
            if (k.days > 0 && k.days < current && j < k.days)
                Spread(k.bins.data(), bar, v, 1);
    }
}

// Each row takes at most one bin, the one just above the previous row's price, and a bin goes to
// one row only. At scale 100, axisLow 5 and a step of 0.005, bin 500 lands in row 0 and bin 501 in
// row 3, with rows 1 and 2 left at zero.
void CCbModel::BuildRows()
{
    const int height = bottomY - topY;
    rowCount = std::clamp(height / std::max(1, pixelsPerRow), 0, kCbBins);
    priceStep = rowCount > 0 ? (axisHigh - axisLow) / rowCount : 0;
    CbZero(rows);
    for (CbKind* list : {farKinds, nearKinds})
        for (int i = 0; i < kCbKinds; ++i)
            CbZero(list[i].rows);
    double d = axisLow * scale / divisor;
    int last = -1;
    for (int l = 0; l < rowCount; ++l) {
        const double e = (l * priceStep + axisLow) * scale / divisor;
        if (d <= e && d >= 0 && d < kCbBins) {
            const int bin = static_cast<int>(std::floor(d));
            if (bin != last) {
                rows[static_cast<size_t>(l)] += bins[static_cast<size_t>(bin)];
                for (CbKind* list : {farKinds, nearKinds})
                    for (int i = 0; i < kCbKinds; ++i)
                        list[i].rows[static_cast<size_t>(l)] += list[i].bins[static_cast<size_t>(bin)];
                last = bin;
            }
            d = e + 0.001;
        }
    }
    const double close = current >= 0 && current < barCount() ? m_bars[static_cast<size_t>(current)].close : 0;
    // Derives the price axis from the close's position on screen: with bottomY 300, closeY 100,
    // axisLow 10 and a close of 12 it is 100 pixels per yuan. RowY then puts a row 1.00 above the
    // low at 200.
    pixelsPerYuan = CbRatio(bottomY - closeY, close - axisLow);
}

int CCbModel::RowY(int row) const
{
    return static_cast<int>(std::floor(bottomY - row * priceStep * pixelsPerYuan));
}

// The share of chips bought at or below bin c: 30 up to it and 70 above give 0.3. An empty
// distribution gives 0.
double CCbModel::ProfitAtBin(int c) const
{
    c = std::clamp(c, lowestBin, std::max(lowestBin, highestBin));
    double p = 0, q = 0;
    // Only the bins that hold chips add to the sums.
    const int top = std::min(std::min(highestBin, kCbBins - 1), m_chipTo);
    for (int k = std::max(0, m_chipFrom); k <= top; ++k)
        (k <= c ? p : q) += 0.01 * bins[static_cast<size_t>(k)];
    return CbRatio(p, p + q);
}

double CCbModel::ProfitAtPrice(double price) const
{
    if (current < 0 || current >= barCount())
        return 0;
    if (std::fabs(price - m_bars[static_cast<size_t>(current)].close) < 0.0001)
        return stats.profitAtClose;
    // Beyond the grid's ends the clamp names the end bin.
    const double b = std::floor(price * scale / divisor);
    // Clamped while still a double, because converting an out-of-range value to int is undefined.
    const int bin = !std::isfinite(b) ? lowestBin : b > highestBin ? highestBin : b < lowestBin ? lowestBin : int(b);
    return ProfitAtBin(bin);
}

// Needs a valid current bar, which Compute has checked. The total is summed first because the
// percentile search compares running shares of it.
void CCbModel::Statistics()
{
    const double close = m_bars[static_cast<size_t>(current)].close;
    const double cb = std::floor(close * scale / divisor);
    const int c = !std::isfinite(cb) ? lowestBin : cb > highestBin ? highestBin : cb < lowestBin ? lowestBin : int(cb);
    const int top = std::min(highestBin, kCbBins - 1);
    double total = 0;
    for (int k = std::max(0, m_chipFrom); k <= std::min(top, m_chipTo); ++k)
        total += 0.01 * bins[static_cast<size_t>(k)];
    stats.profitAtClose = ProfitAtBin(c);
    stats.low90 = stats.high90 = stats.low70 = stats.high70 = 0;
    int outside90 = 0, outside70 = 0;
    double s = 0;
    double kindSums[2][kCbKinds] = {};
    // Seeks the bin where the running sum comes closest to half the total, and accepts none
    // further off than a tenth. Running shares of 0.30, 0.48 and 0.55 pick the second; on a tie
    // the lower price stays.
    double bestGap = 0.1;
    bool haveAverage = false;
    // The kinds hold chips only where the distribution can (the far kinds
    // are parts of it, the near kinds spread of the same bars): the zeros
    // elsewhere add nothing to their sums.
    for (int i = 0; i < kCbKinds; ++i)
        for (int k = std::max(0, m_chipFrom); k <= std::min(top, m_chipTo); ++k) {
            kindSums[0][i] += 0.01 * farKinds[i].bins[static_cast<size_t>(k)];
            kindSums[1][i] += 0.01 * nearKinds[i].bins[static_cast<size_t>(k)];
        }
    // Walks the whole grid and not just the bins with chips, since the empty ones count as outside
    // the ranges too.
    for (int k = 0; k <= top; ++k) {
        s += 0.01 * bins[static_cast<size_t>(k)];
        const float price = static_cast<float>(static_cast<double>(k) * divisor / scale);
        const double part = CbRatio(s, total);
        // The low is the first price whose running share reaches from; the high is sought from the
        // next bin on. Counted as outside are the bins up to and including the low's and those
        // after the high's.
        auto range = [&](float& low, float& high, int& outside, double from, double to) {
            if (low == 0) {
                ++outside;
                if (part >= from)
                    low = price;
            } else if (high != 0) {
                ++outside;
            } else if (part >= to) {
                high = price;
            }
        };
        range(stats.low90, stats.high90, outside90, 0.05, 0.95);
        range(stats.low70, stats.high70, outside70, 0.15, 0.85);
        if (total > 0) {
            const double gap = std::fabs(s - total / 2) / total;
            if (gap < bestGap && (!haveAverage || gap < bestGap)) {
                bestGap = gap;
                stats.averageCost = price;
                haveAverage = true;
            }
        }
    }
    const int span = highestBin - lowestBin + 1;
    // The part of the grid that the range covers, in percent: 800 of 1000 bins outside give 20, so
    // a smaller figure means tighter holdings.
    stats.concentration90 = span > 0 ? 100.0 - outside90 * 100.0 / span : 0;
    stats.concentration70 = span > 0 ? 100.0 - outside70 * 100.0 / span : 0;
    for (int i = 0; i < kCbKinds; ++i) {
        farKinds[i].share = CbRatio(kindSums[0][i], total);
        nearKinds[i].share = CbRatio(kindSums[1][i], total);
    }
}
