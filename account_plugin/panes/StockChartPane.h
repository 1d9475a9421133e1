#pragma once
// The single-stock chart (pane kind 144): one security of one customer.
// Area 0 shows the security's day candles with the customer's cost price
// (broken where nothing is held) and icons on the days of buys, sells and
// close-outs; area 1 the profit on the security, area 2 its market value.
// A 220-pixel panel at the right, "个股交易明细", lists the customer's rows
// of the security in the visible period and one day's figures; it takes
// the place of the base's day side pane.

#include "account_plugin/panes/ChartPane.h"

#include <functional>
#include <string>
#include <vector>

namespace moxavel {

// A position closed out on a bar: kind 2, and the profit realised since
// the previous close-out (currency units).
struct CloseOut {
    uint8_t kind = 0;
    double profit = 0;
};

class CStockChartPane : public CChartPane {
public:
    static constexpr int kKind = 144;
    static constexpr int kPanelWidth = 220;

    explicit CStockChartPane(HWND host);
    ~CStockChartPane() override;

    int ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam) override;
    int GetWidth() override { return m_rect.right - m_rect.left + kPanelWidth; }
    int OnMouseMove(CDC& dc, int x, int y) override;
    int OnLButtonDblClk(CDC& dc, int x, int y) override;
    int OnPaint() override;
    int OnKeyDown(WPARAM key, LPARAM flags) override;
    void ComputeRanges() override;
    int GetTipText(int x, int y) override;
    void DrawAreaCaption(CDC& dc, int area, int barIndex) override;
    int PrepareData() override;

    static std::string LayoutPath();
    // The pane currency of a security: 2 for a Shanghai B share, 1 for a
    // Shenzhen B share, else 0.
    static int CurrencyOfSecurity(const char* code, int market);
    // True when a journal row is one of the security's (code without regard
    // to case, market by the row's kind digit).
    static bool RowOfSecurity(const JournalRecord& row, int market, const char* code);

    void SelectSecurity(int market, const char* code);
    // The security at an index of the user's list; false when there is none.
    bool SelectIndex(int index);
    // Finds the series and the cost prices of the selected security.
    void FindSecuritySeries();
    // Draws the detail panel for bar k onto the host window; a cursor move
    // within the bar already shown draws nothing (force draws anyway).
    void DrawDetailPanel(int bar, bool force = false);

    // The security picker of a double-click (the client information list):
    // user id and the current index in, the chosen index out, -1 when
    // cancelled. Without one a double-click does nothing.
    using SecurityPicker = std::function<int(HWND owner, int userId, int index)>;
    static SecurityPicker& PickerHook();

    int32_t m_securityIndex = 0;
    int16_t m_market = 0;
    char m_code[7] = "000001";
    const std::vector<KLineBar>* m_bars = nullptr;
    std::vector<int32_t> m_holding;
    std::vector<float> m_cost;
    std::vector<double> m_marketValue;
    std::vector<double> m_profit;
    std::vector<CloseOut> m_closeOuts;
    int32_t m_panelBar = -1; // the bar the detail panel shows
    // The rows part of the panel on the window: the visible range and the
    // row count it was drawn for (a move within the range keeps it).
    int64_t m_panelRowsKey = -1;

private:
    void ComputeBarValues();
    const KLineBar* Bar(int d) const;
    float Cost(int d) const { return d >= 0 && d < int(m_cost.size()) ? m_cost[size_t(d)] : 0.0f; }
    double At(const std::vector<double>& v, int d) const { return d >= 0 && d < int(v.size()) ? v[size_t(d)] : 0.0; }
    std::string SecurityName() const;
    void AfterSwitch();
    void DrawCandles(CDC& dc);
    void DrawCostLine(CDC& dc);
    void DrawCurve(CDC& dc, int area, const std::vector<double>& values, int pen);
    void DrawIcons(CDC& dc);
    // The title and the journal rows of the visible period.
    void DrawPanelRows(CDC& mem, int height);
    char m_panelCode[7] = {};
    int VisibleBegin() const { return std::clamp(m_firstVisible, 0, std::max(m_totalBars, 0)); }
    int VisibleEnd() const
    {
        return std::clamp(m_firstVisible + m_visible, VisibleBegin(), std::min<int>(m_totalBars, int(m_x.size())));
    }
};

// The icons of the charts, drawn with their top left corner at (x, y).
void DrawBuyIcon(CDC& dc, int x, int y);
void DrawSellIcon(CDC& dc, int x, int y);
void DrawProfitIcon(CDC& dc, int x, int y);
void DrawLossIcon(CDC& dc, int x, int y);
void DrawApplicationIcon(CDC& dc, int x, int y);
// Colours of the icons' faces.
constexpr COLORREF kBuyIconColour = 0x0000E0;    // red
constexpr COLORREF kSellIconColour = 0x00A000;   // green
constexpr COLORREF kProfitIconColour = 0x0000FF; // red
constexpr COLORREF kLossIconColour = 0x00C000;   // green

} // namespace moxavel
