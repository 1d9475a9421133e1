#pragma once
// The chart pane base: a dated multi-area chart over the reference day line
// of the data client (the Shanghai index), with a value scale column, a
// date strip, a cursor (mouse crosshair or keyboard bar), zoom and scroll,
// a tooltip, the currency button and the 220-pixel day side pane at its
// right. The asset, holdings and single-stock charts derive from it.
//
// The pane owns no window: it paints into the host view through memory
// bitmaps copied in one blit, and draws the crosshair and rubber band with
// XOR on the host's surface. Geometry (LayoutAreas, ComputeXPositions, the
// value mappings, ComputeScale) needs no window, so it runs headless.

#include "account_plugin/data/AccountRecords.h"
#include "account_plugin/data/HoldingsFigures.h"
#include "account_plugin/ui/PaneBase.h"
#include "account_plugin/ui/PaneGdiSet.h"

#include "platform/base/Route.h"
#include "platform/gdi/Gdi.h"
#include "terminal/market/bars/KLineBar.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBrokerData;

// An area caption's texts in a row from its left edge, 6 pixels apart.
class CCaptionRow {
public:
    explicit CCaptionRow(CDC& dc) : m_dc(dc) {}
    template <class... Args> void Put(COLORREF colour, const char* format, Args... args)
    {
        SIZE ext{};
        moxavel::CPaneGdiSet::TextOutF(&ext, m_dc, m_x, 0, colour, format, args...);
        m_x += ext.cx + 6;
    }

private:
    CDC& m_dc;
    int m_x = 0;
};

namespace moxavel {

class CDaySidePane;
class CTabStripWnd;
class CTipCtrl;

constexpr int kChartScaleWidth = 45;  // the value scale column
constexpr int kChartDateHeight = 16;  // the date strip
constexpr int kSidePaneWidth = 220;
constexpr int kChartAreaCount = 16;
constexpr int kLayoutDoubles = 144;
constexpr int kLayoutBytes = kLayoutDoubles * 8; // 1152
constexpr double kNoDataMax = -99999999999.0;
constexpr double kNoDataMin = 9999999999999.0;

// Menus and commands of the charts.
constexpr UINT kChartTraceLine = 229;

struct ChartScale {
    uint8_t valid = 0;
    int16_t divisor = 0; // 0, 10, 100, 1000 or 10000
    double firstTick = 0;
    double step = 0;
    double range = 0;
};

struct ChartArea {
    RECT rect{};
    RECT plot{};
    double mapTop = 0;
    double mapBottom = 0;
    double mapScale = 0;
    double dataMax = kNoDataMax;
    double dataMin = kNoDataMin;
    double inverseScale = 0;
    ChartScale scale;
    uint8_t tickCount = 0;
    int16_t ticks[255] = {};
};

// One security the user traded: its day records aligned to the reference
// bars (all zero where it has none) and its trade marks (bit 0 bought,
// bit 1 sold).
struct SecuritySeries {
    std::vector<KLineBar> aligned;
    std::vector<uint8_t> marks;
    int16_t recordCount = 0;
    uint8_t market = 0;
    char code[7] = {};
};

// The desktop the chart panes' keys read and move: the Ctrl key held, and
// the screen pointer (Left and Right send it to the origin). Tests give
// their own; without one the real keyboard answers and the pointer moves
// where the platform lets a program move it.
class ChartDesktop : public plat::Routed<ChartDesktop> {
public:
    virtual bool CtrlDown() = 0;
    virtual void SetCursorPos(int x, int y) = 0;

protected:
    ~ChartDesktop() = default;
};

class CChartPane : public CPaneBase {
public:
    explicit CChartPane(HWND host);
    ~CChartPane() override;
    CChartPane(const CChartPane&) = delete;
    CChartPane& operator=(const CChartPane&) = delete;

    // CPaneBase.
    int GetKind() override { return m_kind; }
    void SetHostWindow(HWND host) override { m_host = host; }
    int ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam) override;
    int GetViewMode() override { return m_viewMode; }

    virtual int LoadUser(int userId);
    virtual int OnMouseMove(CDC& dc, int x, int y);
    virtual int OnLButtonDown(CDC& dc, int x, int y);
    virtual int OnLButtonUp(CDC& dc, int x, int y);
    virtual int OnRButtonDown(CDC&, int, int) { return 0; }
    virtual int OnLButtonDblClk(CDC&, int, int) { return 0; }
    virtual int OnMouseReserved(CDC&, int, int) { return 0; }
    virtual int OnRButtonUp(CDC&, int, int) { return 0; }
    virtual int OnPaint();
    virtual int OnSize(uint32_t position, uint32_t size);
    virtual int OnKeyDown(WPARAM key, LPARAM flags);
    virtual void BarToPoint(POINT* out, int index);
    virtual int Scroll(int bars, int flag);
    virtual void ComputeRanges() {}
    virtual int LoadLayout(const std::string& path);
    virtual void SaveLayout(const std::string& path);
    virtual void LayoutAreas();
    virtual int ComputeXPositions();
    virtual int PercentToY(int area, double value, int flag);
    virtual int ValueToY(int area, double value, int flag);
    virtual int XToIndex(int x);
    virtual double PercentOf(double value);
    virtual int FindDate(int32_t date, int mode);
    virtual double YToValue(int area, int y);
    virtual double AreaBottomRatio(int area);
    virtual void DrawCapitalLine(CDC& dc, int area, int penOffset);
    virtual void ComputeTradeMarks();
    virtual void DrawTradeVolumes(CDC& dc, int area);
    virtual int GetTipText(int, int) { return 0; }
    virtual void DrawFrame(CDC& dc, const char* name);
    virtual void DrawCursorValues(CDC& dc, int x, int y);
    virtual void DrawAreaCaption(CDC&, int, int) {}
    virtual void DrawDateAxis(CDC& dc, int x, int y);
    virtual void DrawScaleColumn(CDC& dc, int x, int y, int record);
    virtual int DrawAreaScale(CDC& dc, CDC& mem, int area, int x, int y, int record);
    virtual void ComputeScale(int area);
    virtual void AdjustScale(int) {}
    virtual void ClearData();
    virtual void ClearSeries();
    virtual int PrepareData();
    virtual void AlignSeries();
    virtual void DrawCrosshair(CDC& dc);
    virtual int EndKeyboardCursor(CDC& dc);

    void ComputeCapitalCurve();
    // The security's aligned record at bar n or the latest earlier one that
    // is not all zero; nullptr when the user has no series of it.
    const KLineBar* FindSeriesBar(int market, const char* code, int bar) const;
    int64_t PositionProfit(const SecurityKeyText& key, int bar);
    void ShowJournalRange(int bar);
    // The first steps of a paint: the journal range of the last visible
    // bar, then the areas (when the layout changed) and the positions,
    // capital curve, ranges and scales (when anything changed).
    void PrepareGeometryForPaint();
    // The common paint: prepares the geometry, fills the chart (widened by
    // extraWidth at its right) in a memory bitmap, draws the frame named
    // title and, once the geometry is ready, hands the memory DC to body;
    // then copies it to the host (with extraWidth, in one blit; without,
    // the chart and the scale column above its button) and draws the
    // cursor marks on top.
    void PaintChart(const char* title, int extraWidth, const std::function<void(CDC&)>& body);
    // The common mouse move of the derived charts: the base step, then the
    // cursor values (unless the crosshair drew them), the date strip and
    // the scale column at the point. False when the mouse did not move.
    bool FollowMouse(CDC& dc, int x, int y);
    // The area whose rectangle holds p (pane coordinates), or -1.
    int AreaAt(POINT p) const;

    // The reference day line; the data client's unless a caller sets one.
    void SetReferenceBars(const KLineBar* bars, int count);
    // Fills the layout block with the default of the derived charts: area k
    // of n ends at (k + 3) / (n + 2) of the chart height.
    void FillDefaultLayout();
    // The Ctrl key held, and the pointer moved (the desktop's when given).
    static bool CtrlDown();
    static void SetCursorPos(int x, int y);

    // Everything below is the pane's state; the derived charts and the
    // tests read it directly.
    HWND m_host = nullptr;
    int32_t m_dirty = 1;
    int32_t m_currency = 0;
    CTipCtrl* m_tip = nullptr;
    std::string m_tipText;
    int32_t m_kind = 0;
    int32_t m_viewMode = 0;
    int32_t m_userId = -1;
    RECT m_chartRect{};
    std::vector<JournalRecord> m_journal;
    std::vector<HoldingRecord> m_holdings;
    int32_t m_journalCount = 0;
    int32_t m_holdingsCount = 0;
    std::vector<SecuritySeries> m_series;
    // The user's security list the series were made of (same order), with
    // the holding periods of each security.
    std::vector<SecurityEntry> m_securityList;
    std::map<SecurityKeyText, int> m_seriesIndex; // key text -> series
    std::vector<std::vector<KLineBar>> m_seriesRecords; // read, not yet aligned
    CDaySidePane* m_side = nullptr;
    std::vector<float> m_capital;
    std::vector<int32_t> m_bought;
    std::vector<int32_t> m_sold;
    const KLineBar* m_ref = nullptr;
    std::vector<KLineBar> m_refOwned; // when a caller set the line
    bool m_refGiven = false;
    POINT m_baseMouse{};
    POINT m_lastMouse{};
    RECT m_scaleRect{};
    int16_t m_areaCount = 2;
    double m_layout[kLayoutDoubles] = {};
    ChartArea m_areas[kChartAreaCount];
    int32_t m_relayout = 1;
    int32_t m_recompute = 1;
    int32_t m_percentDecimals = 0;
    int32_t m_scaleMode = 1;
    int32_t m_firstTradeBar = 0;
    int32_t m_totalBars = 0;
    int32_t m_longest = 0;
    int32_t m_requested = 83;
    int32_t m_visible = 80;
    int32_t m_firstVisible = 0;
    int32_t m_lastVisible = 0;
    double m_barWidth = 0;
    double m_gap = 0;
    std::vector<int32_t> m_x;
    std::vector<POINT> m_points;
    int32_t m_halfText = 0;
    int32_t m_mouseMode = 0;
    POINT m_mousePoint{};
    int32_t m_keyMode = 0;
    POINT m_keyPoint{};
    int32_t m_keyBar = 0;
    int32_t m_buttonDown = 0;
    int32_t m_dragZoom = 0;
    POINT m_dragLast{};
    POINT m_dragStart{};
    int32_t m_homeCount = 0;
    int32_t m_endCount = 0;
    double m_percentMax = 0;
    double m_percentMin = 0;
    double m_percentScale = 0;
    CTabStripWnd* m_currencyButton = nullptr;
    int32_t m_prepared = 0;
    // The user's day states, one per reference bar, copied under the
    // module lock when the data are prepared.
    std::vector<DayState> m_dayStates;
    // The date strip without its cursor label and the scale column without
    // its value boxes, painted again only when the layout, the x positions
    // or a scale changed (every such change raises the generation).
    uint32_t m_stripGeneration = 1;
    int32_t m_sidePainted = 0; // by a cursor move, for its current bar
    CBitmap m_dateStrip;
    uint64_t m_dateKey = 0;
    CBitmap m_scaleStrip;
    uint64_t m_scaleKey = 0;
    // Mouse confinement to a plot rectangle (pane coordinates).
    RECT m_clip{};
    int32_t m_clipped = 0;

protected:
    CBrokerData* Data() const;
    // The nickname of the pane's user, "" without one.
    std::string UserNickname() const;
    // A paint message of a derived chart: wParam 1 prepares the data first
    // (lParam its argument), the side pane paints in the chart's currency,
    // then the chart.
    int PaintMessage(HWND host, UINT message, WPARAM wParam, LPARAM lParam);
    bool HasXPositions() const { return !m_x.empty(); }
    int RefCount() const { return m_ref ? m_totalBars : 0; }
    // The pane's rectangle for a chart of this width (the chart's own).
    int PaneRight() const { return m_rect.right; }
    void Repaint() { ProcessMsg(m_host, WM_PAINT, 0, 0); }
    void UpdateSidePane(int x);
    void ScrollAndRescale(int bars);
    void ConfineMouse(const RECT& plot);
    void FreeMouse();
    void ClampToClip(int* x, int* y) const;
    // Rows of the user and the day states, under the module lock.
    void TakeRows(int userId);
    void TakeDayStates();
    // Series of a security by market and code, -1 when none.
    int SeriesOf(int market, const char* code) const;
    static bool AllZero(const KLineBar& b);
    void ShowCurrencyMenu(int x, int y);
    // The value box of the scale column at the cursor's height.
    void DrawScaleCursorLabel(CDC& mem, int area, int x, int y);
    void TrackMenu(unsigned menuId, int x, int y, bool rightButton);
};

// Pixel of a mapped value: trunc toward zero; values that are no number or
// lie far off any screen stay off it.
int ChartPixel(double v);

} // namespace moxavel
