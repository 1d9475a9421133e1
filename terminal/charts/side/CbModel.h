#pragma once
// The chip (holding cost) distribution without a window: a grid of at most
// 1000 price bins, each day's turnover wearing the older holdings away and
// its volume spread over its price range, the split by age into far and near
// kinds, the display rows and the statistics. The unit feeds it the K-line
// bars and paints what it holds.

#include "terminal/charts/side/CbSettings.h"
#include "terminal/market/bars/KLineBar.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int kCbBins = 1000;
constexpr int kCbSnapshots = 50;
constexpr int kCbSnapshotStep = 100;
constexpr int kCbKinds = 6;

using CbBins = std::array<double, kCbBins>;

struct CbKind {
    int days = 0;    // N
    CbBins bins{};
    CbBins rows{};
    double share = 0; // of all chips, 0..1
};

struct CbStatistics {
    double profitAtClose = 0; // 0..1
    float low90 = 0, high90 = 0;
    double concentration90 = 0; // percent
    float low70 = 0, high70 = 0;
    double concentration70 = 0;
    float averageCost = 0;
};

class CCbModel {
public:
    CCbModel();

    // The algorithm's parameters; rebuilds the kinds' day counts and their
    // sorted lists.
    void SetSettings(const CbSettings& settings);
    const CbSettings& settings() const { return m_settings; }

    // The bars and the K-line geometry. Bars are copied: the unit keeps no
    // pointer into another unit's storage.
    void SetBars(const KLineBar* bars, int count);
    // Tradable capital per bar in ten-thousand shares (one value per bar;
    // missing values count as none).
    void SetCapital(std::vector<float> capital);
    int current = 0;          // the bar under the cursor, or the last bar
    int topY = 0, bottomY = 0;
    int closeY = 0;
    double axisHigh = 0, axisLow = 0;

    // The bin grid for the bars and the price area's height; clears the
    // distribution, the snapshots and the kinds.
    void BuildGrid();
    // Drops the snapshots (new data).
    void ClearSnapshots();
    void ClearKindsAndRows();
    // The distribution up to the current bar, its kinds, rows and
    // statistics; false when nothing could be computed.
    bool Compute();

    double TurnoverRate(int bar) const;
    int BinOf(double price) const;
    // The profit ratio at a price (at the close when it is within 0.0001 of
    // the current bar's close).
    double ProfitAtPrice(double price) const;

    // Grid.
    int scale = 100;
    int divisor = 1;
    int lowestBin = 0;
    int highestBin = 0;
    int pixelsPerRow = 1;
    // Distribution.
    CbBins bins{};
    CbBins rows{};
    int rowCount = 0;
    double priceStep = 0;
    double pixelsPerYuan = 0;
    double largestRow = 0;
    bool valid = false;
    CbStatistics stats;
    CbKind farKinds[kCbKinds];
    CbKind nearKinds[kCbKinds];
    // Sorted by N ascending, N = 0 last.
    CbKind* farSorted[kCbKinds] = {};
    CbKind* nearSorted[kCbKinds] = {};

    int barCount() const { return static_cast<int>(m_bars.size()); }
    const KLineBar& bar(int i) const { return m_bars[static_cast<size_t>(i)]; }
    const std::vector<float>& capital() const { return m_capital; }
    // The y of display row l.
    int RowY(int row) const;
    // Index of the snapshot a pass would start from (-1: bar 0).
    int SnapshotFor(int bar) const;
    int snapshotIndex(int slot) const { return m_snapIndex[static_cast<size_t>(slot)]; }

private:
    void Spread(double* target, const KLineBar& b, double volume, int sign) const;
    // Widens [from, to] by the bins bar b's spread can reach.
    void WidenByBar(const KLineBar& b, int& from, int& to) const;
    void KindPass();
    void BuildRows();
    void Statistics();
    double ProfitAtBin(int bin) const;
    static void SortKinds(CbKind* kinds, CbKind** sorted);

    CbSettings m_settings;
    std::vector<KLineBar> m_bars;
    std::vector<float> m_capital;
    std::vector<CbBins> m_snapshots;
    std::array<int, kCbSnapshots> m_snapIndex{};
    // The bins a snapshot's chips can lie in (every other bin of it is
    // zero), and those of the distribution the last Compute left.
    std::array<int, kCbSnapshots> m_snapFrom{}, m_snapTo{};
    int m_chipFrom = kCbBins, m_chipTo = -1;
};
