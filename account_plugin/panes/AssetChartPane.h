#pragma once
// The asset chart (pane kind 32): one customer's total assets in one
// currency as a daily K-line (the day's holdings valued at the day's open,
// high, close and low, plus the day's cash), the holdings' market value
// below it, and a third area chosen by the view mode: profit relative to
// the first visible bar (6), market value against funds (7), two-way
// trading volume (8) or the closing line (any other). Transfers can be
// taken out ("前复权") or added back ("后复权"), and the K-line can be laid
// over the reference index in percentages ("叠加大盘分析").

#include "account_plugin/panes/ChartPane.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace moxavel {

// One day of an asset series, in currency units; close before low.
struct AssetDay {
    double open = 0;
    double high = 0;
    double close = 0;
    double low = 0;
};

class CAssetChartPane : public CChartPane {
public:
    static constexpr int kKind = 32;

    explicit CAssetChartPane(HWND host);
    ~CAssetChartPane() override;

    int ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnMouseMove(CDC& dc, int x, int y) override;
    int OnPaint() override;
    void BarToPoint(POINT* out, int index) override;
    void ComputeRanges() override;
    int PercentToY(int area, double value, int flag) override;
    double PercentOf(double value) override;
    void DrawCapitalLine(CDC& dc, int area, int penOffset) override;
    int GetTipText(int x, int y) override;
    void DrawAreaCaption(CDC& dc, int area, int barIndex) override;
    void AdjustScale(int area) override;
    int PrepareData() override;
    virtual int OnChar(WPARAM character, LPARAM flags);

    // The layout file below the data root.
    static std::string LayoutPath();

    int32_t m_adjustMode = 0;
    std::array<std::vector<AssetDay>, 3> m_adjusted;
    std::array<std::vector<AssetDay>, 3> m_raw;
    std::array<std::vector<double>, 3> m_value;

private:
    int Currency() const { return std::clamp(m_currency, 0, 2); }
    const AssetDay& Adjusted(int bar) const;
    double Value(int bar) const;
    double Cash(int bar) const;
    double RelativeProfit(int bar) const;
    void ComputeRawSeries();
    void ComputeAdjustedSeries();
    bool IsTransfer(const JournalRecord& row) const;
    void RunCommand(HWND host, int command);
    void DrawCandles(CDC& dc, bool reference);
    // The mean of n adjusted closes (n 0: the close) as a line in an area.
    void DrawAverage(CDC& dc, int area, int n, int pen);
    void DrawValueBars(CDC& dc);
    void DrawValueAndFunds(CDC& dc);
    // The visible bars that exist: [first, end).
    int VisibleBegin() const { return std::clamp(m_firstVisible, 0, std::max(m_totalBars, 0)); }
    int VisibleEnd() const { return std::clamp(m_firstVisible + m_visible, VisibleBegin(), std::max(m_totalBars, 0)); }
};

// The chart panes in the controller's registry (kind 32 the asset chart,
// 16 the holdings chart, 144 the single-stock chart);
// the library's start-up registers them.
void RegisterChartPanes();

} // namespace moxavel
