#pragma once
// The holdings chart (pane kind 16): for every security the customer held
// in the chart's currency, the security's close as a line over each period
// in which it was held (a disc on the days it was traded), on a logarithmic
// price scale; below it the customer's two-way trading volume.

#include "account_plugin/panes/ChartPane.h"

#include <string>
#include <vector>

namespace moxavel {

class CHoldingsChartPane : public CChartPane {
public:
    static constexpr int kKind = 16;

    explicit CHoldingsChartPane(HWND host);
    ~CHoldingsChartPane() override;

    int ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnMouseMove(CDC& dc, int x, int y) override;
    int OnPaint() override;
    void ComputeRanges() override;
    int GetTipText(int x, int y) override;
    void DrawAreaCaption(CDC& dc, int area, int barIndex) override;
    void ClearData() override;
    int PrepareData() override;

    static std::string LayoutPath();
    // The currency of a security by its class: 0, 1, 2, or -1 for none.
    static int CurrencyOf(const SecuritySeries& s);
    // The bar of a holding-period date (the last visible bar when the date
    // is no reference date).
    int PeriodBar(int32_t date) { return FindDate(date, 0); }
    // True when one of the security's periods ends after the first visible bar.
    bool ShownInWindow(size_t security);
    // The counted holding periods of a security of the list.
    std::vector<HoldingPeriod> Periods(size_t security) const;

private:
    void DrawPeriods(CDC& dc);
};

} // namespace moxavel
