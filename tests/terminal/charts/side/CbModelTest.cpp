// The chip distribution without a window: the grid, the decay, both
// shapes, the snapshots, the kinds and the figures.

#include "terminal/charts/side/CbModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

KLineBar Bar(int date, float low, float high, float close, uint32_t volume)
{
    KLineBar b{};
    b.date = date;
    b.open = close;
    b.low = low;
    b.high = high;
    b.close = close;
    b.volume = volume;
    return b;
}

// A walk of bars around 10 yuan with a tradable capital of 5000 (ten
// thousand shares).
std::vector<KLineBar> Walk(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> step(-0.2f, 0.2f), span(0.05f, 0.4f);
    std::uniform_int_distribution<uint32_t> volume(100000, 3000000);
    std::vector<KLineBar> bars;
    float close = 10;
    for (int i = 0; i < n; ++i) {
        close = std::max(2.0f, close + step(rng));
        const float s = span(rng);
        bars.push_back(Bar(20200101 + i, close - s, close + s, close, volume(rng)));
    }
    return bars;
}

CCbModel Model(const std::vector<KLineBar>& bars, int shape, int current, float capital = 5000)
{
    CCbModel m;
    CbSettings s = CbUnitDefaults();
    s.shape = shape;
    m.SetSettings(s);
    m.SetBars(bars.data(), static_cast<int>(bars.size()));
    m.SetCapital(std::vector<float>(bars.size(), capital));
    m.topY = 20;
    m.bottomY = 320;
    m.closeY = 170;
    m.current = current;
    double hi = 0, lo = 1e9;
    for (const KLineBar& b : bars) {
        hi = std::max<double>(hi, b.high);
        lo = std::min<double>(lo, b.low);
    }
    m.axisHigh = hi;
    m.axisLow = lo;
    m.BuildGrid();
    return m;
}

bool AllFinite(const CCbModel& m)
{
    for (double v : m.bins)
        if (!std::isfinite(v))
            return false;
    const CbStatistics& s = m.stats;
    return std::isfinite(s.profitAtClose) && std::isfinite(s.concentration90) && std::isfinite(s.concentration70) &&
           std::isfinite(s.averageCost) && std::isfinite(m.pixelsPerYuan);
}

} // namespace

TEST(CbGrid, BinsPerYuanAndDivisorFollowThePriceAndTheAreaHeight)
{
    struct Case {
        float high;
        int height;
        int scale, divisor, highest, pixelsPerRow;
    } cases[] = {
        {2.00f, 300, 1000, 3, 668, 1}, // X 200.5: 201 < 300, bin 2005, divisor 3
        {5.00f, 200, 100, 1, 500, 1},  // 501 bins are enough for 200 pixels
        {50.0f, 300, 100, 6, 833, 1},  // 5001 bins of 100 per yuan, six to a bin
        {0.50f, 100, 1000, 1, 505, 1},
        {3.00f, 2500, 1000, 4, 751, 3}, // more pixels than bins: three to a row
    };
    for (const Case& c : cases) {
        std::vector<KLineBar> bars = {Bar(20200101, c.high / 2, c.high, c.high * 0.75f, 1000)};
        CCbModel m;
        m.SetBars(bars.data(), 1);
        m.topY = 0;
        m.bottomY = c.height;
        m.BuildGrid();
        EXPECT_EQ(m.scale, c.scale) << c.high;
        EXPECT_EQ(m.divisor, c.divisor) << c.high;
        EXPECT_EQ(m.highestBin, c.highest) << c.high;
        EXPECT_EQ(m.pixelsPerRow, c.pixelsPerRow) << c.high;
        EXPECT_LT(m.highestBin, kCbBins);
    }
}

TEST(CbDecay, FactorTenWipesTheDistributionOnADayOfATenthOfTheCapital)
{
    // Capital 1000 x 10000 shares: a day of 1,000,000 shares turns over a
    // tenth, times 10 the whole.
    std::vector<KLineBar> bars = {Bar(20200101, 9.0f, 9.5f, 9.2f, 50000), Bar(20200102, 9.6f, 9.9f, 9.8f, 80000),
                                  Bar(20200103, 11.0f, 11.4f, 11.2f, 1000000)};
    for (int shape : {0, 1}) {
        CCbModel m = Model(bars, shape, 2, 1000);
        CbSettings s = m.settings();
        s.decay = 10;
        m.SetSettings(s);
        ASSERT_TRUE(m.Compute());
        const int lo = m.BinOf(11.0), hi = m.BinOf(11.4);
        double inside = 0, outside = 0;
        for (int k = 0; k < kCbBins; ++k)
            (k >= lo && k <= hi ? inside : outside) += m.bins[static_cast<size_t>(k)];
        EXPECT_EQ(outside, 0) << shape;
        EXPECT_GT(inside, 0) << shape;
        // With factor 1 the older chips stay.
        CCbModel keep = Model(bars, shape, 2, 1000);
        ASSERT_TRUE(keep.Compute());
        EXPECT_GT(keep.bins[static_cast<size_t>(keep.BinOf(9.2))], 0) << shape;
    }
}

TEST(CbShapes, UniformSpreadsEvenlyTriangularPeaksInTheMiddle)
{
    std::vector<KLineBar> bars = {Bar(20200101, 10.00f, 10.10f, 10.05f, 1100), Bar(20200102, 10.0f, 10.0f, 10.0f, 0)};
    CCbModel uniform = Model(bars, 0, 1);
    ASSERT_TRUE(uniform.Compute());
    const int lo = uniform.BinOf(10.00), hi = uniform.BinOf(10.10);
    ASSERT_GT(hi, lo + 2);
    const double keep = 1 - uniform.TurnoverRate(1);
    for (int k = lo; k <= hi; ++k)
        EXPECT_NEAR(uniform.bins[static_cast<size_t>(k)], 1100.0 / (hi - lo + 1) * keep, 1e-9);
    CCbModel tri = Model(bars, 1, 1);
    ASSERT_TRUE(tri.Compute());
    const int mid = (lo + hi) / 2;
    EXPECT_GT(tri.bins[static_cast<size_t>(mid)], tri.bins[static_cast<size_t>(lo + 1)]);
    EXPECT_GT(tri.bins[static_cast<size_t>(mid)], tri.bins[static_cast<size_t>(hi - 1)]);
    EXPECT_EQ(tri.bins[static_cast<size_t>(lo)], 0);
    // A shape the file may hold but that names none adds nothing.
    CCbModel other = Model(bars, 7, 1);
    ASSERT_TRUE(other.Compute());
    for (double v : other.bins)
        EXPECT_EQ(v, 0);
}

TEST(CbSnapshots, ARestartFromTheNewestSnapshotEqualsTheFullPass)
{
    const std::vector<KLineBar> bars = Walk(5200, 7);
    for (int shape : {0, 1}) {
        CCbModel cached = Model(bars, shape, 5150);
        ASSERT_TRUE(cached.Compute()); // fills the snapshots after bars 100..5000
        EXPECT_EQ(cached.snapshotIndex(49), 5000);
        for (int cursor : {5150, 4321, 150, 99}) {
            cached.current = cursor;
            cached.ClearKindsAndRows();
            ASSERT_TRUE(cached.Compute());
            CCbModel full = Model(bars, shape, cursor);
            ASSERT_TRUE(full.Compute());
            EXPECT_EQ(cached.SnapshotFor(cursor) >= 0, cursor >= 100);
            for (int k = 0; k < kCbBins; ++k)
                ASSERT_NEAR(cached.bins[static_cast<size_t>(k)], full.bins[static_cast<size_t>(k)],
                            1e-9 * (1 + full.bins[static_cast<size_t>(k)]))
                    << shape << " " << cursor << " " << k;
            EXPECT_NEAR(cached.stats.profitAtClose, full.stats.profitAtClose, 1e-12);
            EXPECT_EQ(cached.stats.low90, full.stats.low90);
            EXPECT_EQ(cached.stats.high70, full.stats.high70);
            EXPECT_EQ(cached.stats.averageCost, full.stats.averageCost);
            for (int i = 0; i < kCbKinds; ++i)
                EXPECT_NEAR(cached.farKinds[i].share, full.farKinds[i].share, 1e-9);
        }
    }
}

// New bars in a model whose snapshots a longer pass filled: the pass over
// them starts from none of the old snapshots and equals a fresh model's.
TEST(CbSnapshots, NewBarsLeaveNoOldSnapshotBehind)
{
    const std::vector<KLineBar> before = Walk(5200, 7);
    for (const int count : {3000, 5200, 90}) {
        const std::vector<KLineBar> after = Walk(count, 11);
        CCbModel reused = Model(before, 0, 5150);
        ASSERT_TRUE(reused.Compute());
        ASSERT_EQ(reused.snapshotIndex(49), 5000);
        reused.SetBars(after.data(), count);
        reused.SetCapital(std::vector<float>(size_t(count), 5000));
        reused.current = count - 10;
        reused.BuildGrid();
        EXPECT_EQ(reused.SnapshotFor(count - 10), -1) << count;
        ASSERT_TRUE(reused.Compute());
        CCbModel fresh = Model(after, 0, count - 10);
        ASSERT_TRUE(fresh.Compute());
        for (int k = 0; k < kCbBins; ++k)
            ASSERT_EQ(reused.bins[static_cast<size_t>(k)], fresh.bins[static_cast<size_t>(k)]) << count << " " << k;
        // And a restart within the new bars reads only their own snapshots.
        if (count > 200) {
            reused.current = count / 2;
            reused.ClearKindsAndRows();
            ASSERT_TRUE(reused.Compute());
            CCbModel half = Model(after, 0, count / 2);
            ASSERT_TRUE(half.Compute());
            for (int k = 0; k < kCbBins; ++k)
                ASSERT_NEAR(reused.bins[static_cast<size_t>(k)], half.bins[static_cast<size_t>(k)],
                            1e-9 * (1 + half.bins[static_cast<size_t>(k)]))
                    << count << " " << k;
        }
    }
}

// The wear runs over the bins that can hold chips: bars that jump between
// far apart prices, and bars off the grid, give what wearing every bin of
// the grid gives, to the last bit.
TEST(CbSnapshots, WearingTheHeldBinsEqualsWearingTheWholeGrid)
{
    std::vector<KLineBar> bars = Walk(260, 5);
    for (int i = 0; i < 260; ++i) {
        KLineBar& b = bars[static_cast<size_t>(i)];
        const float lift = i >= 60 && i < 120 ? 30.0f : i >= 180 && i < 200 ? -7.5f : 0.0f;
        b.low += lift;
        b.high += lift;
        b.close += lift;
    }
    bars[30].low = std::nanf("");  // off the grid: spreads nothing
    bars[31].low = -5; // below the grid
    CCbModel m = Model(bars, 0, 250);
    m.axisLow = 2; // the axis as the chart shows it, not below zero
    ASSERT_TRUE(m.Compute());
    // The same pass over every bin.
    std::vector<double> want(kCbBins, 0.0);
    for (int i = 0; i <= 250; ++i) {
        const double keep = 1 - m.TurnoverRate(i);
        for (double& v : want)
            v *= keep;
        const KLineBar& b = bars[static_cast<size_t>(i)];
        const int lo = m.BinOf(b.low), hi = m.BinOf(b.high);
        if (lo < 0 || lo >= kCbBins || hi < 0 || hi >= kCbBins)
            continue;
        for (int k = lo; k <= hi; ++k)
            want[static_cast<size_t>(k)] += static_cast<double>(b.volume) / (hi - lo + 1);
    }
    int held = 0;
    for (int k = 0; k < kCbBins; ++k) {
        ASSERT_EQ(m.bins[static_cast<size_t>(k)], want[static_cast<size_t>(k)]) << k;
        held += want[static_cast<size_t>(k)] > 0;
    }
    EXPECT_GT(held, 100); // both price regions still hold chips
    // The profit ratio sums every bin of the grid up to the price's.
    for (const double price : {3.0, 9.5, 12.0, 38.0, 45.0}) {
        const int c = m.BinOf(price);
        double p = 0, q = 0;
        for (int k = 0; k <= std::min(m.highestBin, kCbBins - 1); ++k)
            (k <= c ? p : q) += 0.01 * want[static_cast<size_t>(k)];
        EXPECT_EQ(m.ProfitAtPrice(price), p / (p + q)) << price;
    }

    // A restart from a snapshot of other bars (the unit keeps its snapshots
    // when the bars change but their count does not): bins that only the
    // snapshot held are worn too, as a full pass over the snapshot's bars
    // followed by the new ones wears them.
    for (int shape : {0, 1}) {
        std::vector<KLineBar> moved = bars;
        for (int i = 201; i < 260; ++i) {
            KLineBar& b = moved[static_cast<size_t>(i)];
            b.low += 12;
            b.high += 12;
            b.close += 12;
        }
        moved[0].high = 60; // one grid for both: the highest bar is the same
        std::vector<KLineBar> first = bars;
        first[0].high = 60;
        CCbModel reused = Model(first, shape, 250);
        reused.axisLow = 2;
        ASSERT_TRUE(reused.Compute());
        ASSERT_EQ(reused.snapshotIndex(1), 200);
        std::vector<KLineBar> mixed = first;
        std::copy(moved.begin() + 201, moved.end(), mixed.begin() + 201);
        reused.SetBars(mixed.data(), 260);
        reused.current = 240;
        reused.ClearKindsAndRows();
        ASSERT_TRUE(reused.Compute());
        CCbModel full = Model(mixed, shape, 240);
        full.axisLow = 2;
        ASSERT_EQ(full.divisor, reused.divisor);
        ASSERT_TRUE(full.Compute());
        for (int k = 0; k < kCbBins; ++k)
            ASSERT_EQ(reused.bins[static_cast<size_t>(k)], full.bins[static_cast<size_t>(k)]) << shape << " " << k;
        for (int i = 0; i < kCbKinds; ++i) {
            EXPECT_EQ(reused.farKinds[i].share, full.farKinds[i].share) << shape << " " << i;
            EXPECT_EQ(reused.nearKinds[i].share, full.nearKinds[i].share) << shape << " " << i;
        }
        EXPECT_EQ(reused.stats.profitAtClose, full.stats.profitAtClose);
        EXPECT_EQ(reused.stats.concentration90, full.stats.concentration90);
        EXPECT_EQ(reused.stats.averageCost, full.stats.averageCost);
    }
}

TEST(CbKinds, FarAndNearKindsSplitTheChipsByAge)
{
    const std::vector<KLineBar> bars = Walk(300, 3);
    for (int shape : {0, 1}) {
        CCbModel m = Model(bars, shape, 250);
        ASSERT_TRUE(m.Compute());
        // Sorted by N, the unit's default list 10, 5, 20, 30, 60, 100.
        EXPECT_EQ(m.farSorted[0]->days, 5);
        EXPECT_EQ(m.farSorted[5]->days, 100);
        for (int i = 0; i < kCbKinds; ++i) {
            const CbKind& far = m.farKinds[i];
            const CbKind& near = m.nearKinds[i];
            // Chips older than N and chips of the last N days make the whole.
            EXPECT_NEAR(far.share + near.share, 1.0, 1e-6) << shape << " " << far.days;
            for (double v : far.bins)
                ASSERT_GE(v, 0) << shape << " " << far.days; // floored, both shapes
        }
        // More days, more near chips.
        EXPECT_LT(m.nearSorted[0]->share, m.nearSorted[5]->share);
    }
    // A kind whose N is not below the current bar has no chips.
    CCbModel early = Model(bars, 1, 40);
    ASSERT_TRUE(early.Compute());
    for (const CbKind& k : early.farKinds) {
        if (k.days >= 40) {
            EXPECT_EQ(k.share, 0) << k.days;
        }
    }
}

TEST(CbKinds, ZeroDaysSortLast)
{
    CCbModel m;
    CbSettings s = CbUnitDefaults();
    const int16_t days[6] = {10, 0, 5, 30, 0, 20};
    std::memcpy(s.farDays, days, sizeof days);
    m.SetSettings(s);
    const int want[6] = {5, 10, 20, 30, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m.farSorted[i]->days, want[i]);
}

TEST(CbFigures, OpenDivisionsGiveZeroAndTheCursorRatioClampsAtTheGridEnds)
{
    // No volume at all: an empty distribution.
    std::vector<KLineBar> empty = {Bar(20200101, 9, 10, 9.5f, 0), Bar(20200102, 9, 10, 9.5f, 0)};
    CCbModel m = Model(empty, 1, 1);
    ASSERT_TRUE(m.Compute());
    EXPECT_TRUE(AllFinite(m));
    EXPECT_EQ(m.stats.profitAtClose, 0);
    EXPECT_EQ(m.largestRow, 0);
    // The close at the axis low: no pixels per yuan, not a NaN.
    std::vector<KLineBar> bars = Walk(200, 5);
    CCbModel atLow = Model(bars, 1, 199);
    atLow.axisLow = bars[199].close;
    ASSERT_TRUE(atLow.Compute());
    EXPECT_EQ(atLow.pixelsPerYuan, 0);
    EXPECT_TRUE(AllFinite(atLow));
    // Above the highest bin every chip is in profit; below the lowest the
    // lowest bin's ratio.
    CCbModel c = Model(bars, 0, 199);
    ASSERT_TRUE(c.Compute());
    EXPECT_NEAR(c.ProfitAtPrice(1000.0), 1.0, 1e-12);
    EXPECT_NEAR(c.ProfitAtPrice(-5.0), c.ProfitAtPrice(0.0), 1e-12);
    EXPECT_NEAR(c.ProfitAtPrice(bars[199].close), c.stats.profitAtClose, 1e-12);
    EXPECT_GT(c.stats.high90, c.stats.low90);
    EXPECT_GE(c.stats.low70, c.stats.low90);
    EXPECT_LE(c.stats.high70, c.stats.high90);
    // The narrower range leaves more bins outside.
    EXPECT_LT(c.stats.concentration70, c.stats.concentration90);
    EXPECT_GT(c.stats.averageCost, c.stats.low90);
    EXPECT_LT(c.stats.averageCost, c.stats.high90);
    // A cursor past the bars computes nothing.
    c.current = 200;
    EXPECT_FALSE(c.Compute());
}

TEST(CbFigures, BarsWithoutCapitalAndOutsideTheGrid)
{
    std::vector<KLineBar> bars = {Bar(20200101, 9, 10, 9.5f, 7000), Bar(20200102, 9, 10, 9.5f, 3000),
                                  Bar(20200103, 9, 10, 9.5f, 3000)};
    CCbModel m = Model(bars, 0, 2, 0);
    ASSERT_TRUE(m.Compute());
    // Bar 0 without capital is ignored; bar 1 takes its volume as capital.
    EXPECT_EQ(m.capital()[0], 0);
    EXPECT_EQ(m.capital()[1], 3000);
    double sum = 0;
    for (double v : m.bins)
        sum += v;
    EXPECT_GT(sum, 0);
    EXPECT_LT(sum, 6000);
    // A bar beyond the grid only decays what is there.
    std::vector<KLineBar> wild = Walk(50, 9);
    wild[30].high = 1e9f;
    CCbModel w = Model(wild, 1, 49);
    ASSERT_TRUE(w.Compute());
    EXPECT_TRUE(AllFinite(w));
    EXPECT_LT(w.highestBin, kCbBins);
}

TEST(CbSettingsRules, TheUnitTakesOnlyFactorsAndDayCountsInRange)
{
    struct Case {
        float decay;
        float want;
    } factors[] = {{std::nanf(""), 1.0f}, {INFINITY, 1.0f}, {0.05f, 1.0f}, {11.0f, 1.0f}, {0.0f, 1.0f},
                   {0.1f, 0.1f},          {10.0f, 10.0f},   {2.5f, 2.5f}};
    for (const Case& c : factors) {
        CbSettings s = CbUnitDefaults();
        s.decay = c.decay;
        EXPECT_EQ(SanitizedForUnit(s).decay, c.want) << c.decay;
    }
    CbSettings s = CbUnitDefaults();
    const int16_t days[6] = {4, 5, 500, 501, -3, 0};
    std::memcpy(s.nearDays, days, sizeof days);
    const CbSettings t = SanitizedForUnit(s);
    const int16_t want[6] = {0, 5, 500, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(t.nearDays[i], want[i]) << i;
}
