/*
 * Draws a line of closing prices over each period in which a security of the chosen currency was
 * held, with the bought and sold volumes in a second area below. A prepare message or a currency
 * change runs PrepareData, which sets the visible end, the x positions and the value ranges;
 * painting and tips then work from those results. m_series and m_securityList are read in
 * parallel, so index i has to mean the same security in both. The layout is loaded on construction
 * and written back on destruction.
 */
#include "account_plugin/panes/HoldingsChartPane.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/panes/DaySidePane.h"
#include "account_plugin/ui/FlatEdit.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"
#include "account_plugin/ui/TabStripWnd.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace moxavel {

namespace {

constexpr UINT kHoldingsPaintAlias1 = 1149;
constexpr UINT kHoldingsPaintAlias2 = 5088;

// Signed logarithm that also accepts zero and negative input: 100 gives about 4.605, -100 gives
// about -4.605 and 0 gives 0.
double HoldingsLog(double v) { return v > 0 ? std::log(v) : v < 0 ? -std::log(-v) : 0.0; }

} // namespace

std::string CHoldingsChartPane::LayoutPath() { return std::string(Module().dataRoot) + "Broker\\usercc.dat"; }

CHoldingsChartPane::CHoldingsChartPane(HWND host) : CChartPane(host)
{
    m_kind = kKind;
    m_areaCount = 2;
    m_scaleMode = 1;
    CHoldingsChartPane::ClearData();
    // The defaults go in first, so whatever LoadLayout reads from the file is applied on top of
    // them.
    FillDefaultLayout();
    LoadLayout(LayoutPath());
    if (m_side)
        m_side->m_currency = m_currency;
}

CHoldingsChartPane::~CHoldingsChartPane()
{
    // The layout is written while the pane still holds its data; clearing comes second.
    SaveLayout(LayoutPath());
    CHoldingsChartPane::ClearData();
}

// Class 1 maps to currency 2, class 4 to currency 1 and the remaining classes up to 10 to currency
// 0. A class above 10 gives -1, which is none of the numbers kPaneCurrency accepts, so comparisons
// with m_currency pass over that security.
int CHoldingsChartPane::CurrencyOf(const SecuritySeries& s)
{
    const int c = SecurityClassOf(s.code, s.market);
    if (c == 1)
        return 2;
    if (c == 4)
        return 1;
    return c <= 10 ? 0 : -1;
}

void CHoldingsChartPane::ClearData()
{
    CChartPane::ClearSeries();
    CChartPane::ClearData();
}

int CHoldingsChartPane::ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // The base class handles the new size first, then the areas are laid out, then the ranges
        // follow, because mapScale is computed from the plot height. Returning here keeps the base
        // from getting the message twice.
        CChartPane::ProcessMsg(host, message, wParam, lParam);
        LayoutAreas();
        ComputeRanges();
        return 0;
    case WM_PAINT:
    case kHoldingsPaintAlias1:
    case kHoldingsPaintAlias2:
        return PaintMessage(host, message, wParam, lParam);
    case WM_USER: LoadUser(int(wParam)); break;
    case kPaneCurrency:
        // Three currencies: another number changes nothing.
        if (wParam <= 2) {
            m_currency = int32_t(wParam);
            if (m_side)
                m_side->m_currency = m_currency;
            // The ranges cover only securities of the current currency, so they are rebuilt after
            // m_currency changes and before the repaint.
            PrepareData();
            m_recompute = 1;
            ProcessMsg(host, WM_PAINT, 0, 0);
        }
        break;
    // Leaves the switch by break, so the base class still receives the message after the data is
    // prepared.
    case kPanePrepare: PrepareData(); break;
    default: break;
    }
    return CChartPane::ProcessMsg(host, message, wParam, lParam);
}

int CHoldingsChartPane::OnMouseMove(CDC& dc, int x, int y)
{
    FollowMouse(dc, x, y);
    return 0;
}

int CHoldingsChartPane::PrepareData()
{
    if (!CChartPane::PrepareData())
        return 0;
    // Must be set before ComputeRanges, which returns at once while m_prepared is 0.
    m_prepared = 1;
    // The window ends at the newest bar; without bars the index stays at 0 instead of becoming -1.
    m_lastVisible = std::max(m_totalBars - 1, 0);
    ComputeXPositions();
    ComputeRanges();
    for (int a = 0; a < m_areaCount; ++a)
        ComputeScale(a);
    ShowJournalRange(m_lastVisible);
    m_dirty = 0;
    return 1;
}

std::vector<HoldingPeriod> CHoldingsChartPane::Periods(size_t i) const
{
    if (i >= m_securityList.size())
        return {};
    // Returns a copy cut to the smaller of the slot count and periodCount: 8 slots with a count of
    // 3 yield 3 periods, and a negative count yields none.
    const SecurityEntry& e = m_securityList[i];
    // The list keeps spare slots past the counted periods.
    const size_t n = std::min(e.periods.size(), size_t(std::max<int>(e.periodCount, 0)));
    return std::vector<HoldingPeriod>(e.periods.begin(), e.periods.begin() + std::ptrdiff_t(n));
}

bool CHoldingsChartPane::ShownInWindow(size_t i)
{
    if (i >= m_series.size() || i >= m_securityList.size() || CurrencyOf(m_series[i]) != m_currency)
        return false;
    // The comparison is strict: a period ending exactly on the first visible bar does not count.
    // DrawPeriods applies the same limit.
    for (const HoldingPeriod& p : Periods(i))
        if (PeriodBar(p.end) > m_firstVisible)
            return true;
    return false;
}

void CHoldingsChartPane::ComputeRanges()
{
    if (!m_prepared || m_totalBars <= 0)
        return;
    ++m_stripGeneration;
    const int first = std::clamp(m_firstVisible, 0, m_totalBars);
    // The lower limit of the clamp is first, so the window can be empty but not reversed. With 100
    // bars, first 90 and 30 visible, the loops run from 90 to 99.
    const int end = std::clamp(m_firstVisible + m_visible, first, m_totalBars);
    // Starting with the high below the low makes an untouched pair recognisable later: hi < lo
    // then means that no bar contributed.
    float hi0 = -1e11f, lo0 = 1e13f;
    for (size_t i = 0; i < m_series.size(); ++i) {
        if (!ShownInWindow(i))
            continue;
        const std::vector<KLineBar>& bars = m_series[i].aligned;
        for (int d = first; d < end && d < int(bars.size()); ++d) {
            const KLineBar& b = bars[size_t(d)];
            if (AllZero(b))
                continue;
            // A close of 0.001 or less can't pull the minimum down, which keeps near-zero prices
            // out of the logarithmic scale's lower end.
            hi0 = std::max(hi0, b.close);
            if (b.close > 0.001f)
                lo0 = std::min(lo0, b.close);
        }
    }
    // Sales count as negative values, so they extend below zero. Bars with 500 bought and 300 sold
    // give a range from -300 to 500.
    double hi1 = -1e11, lo1 = 1e9;
    for (int d = first; d < end; ++d) {
        if (d < int(m_bought.size()))
            hi1 = std::max(hi1, double(m_bought[size_t(d)]));
        if (d < int(m_sold.size()))
            lo1 = std::min(lo1, -double(m_sold[size_t(d)]));
    }
    const double his[2] = {double(hi0), hi1}, los[2] = {double(lo0), lo1};
    for (int k = 0; k < 2; ++k) {
        ChartArea& a = m_areas[k];
        double hi = his[k], lo = los[k];
        if (hi < lo) {
            // Nothing to range (no security drawn, no trade): no scale.
            a.mapTop = a.dataMax = kNoDataMax;
            a.mapBottom = a.dataMin = kNoDataMin;
            a.mapScale = a.inverseScale = 0;
            continue;
        }
        // When neither end reaches 0.0001 in size, as with trade volumes that are all zero, the
        // area keeps its previous mapping.
        if (!(hi >= 0.0001 || std::fabs(lo) >= 0.0001))
            continue;
        const double height = a.plot.bottom - a.plot.top;
        if (hi - lo <= 0.01) {
            // A flat range (one bar, one price) widens by 0.01 at least.
            const double D = std::max(0.1 * (hi - lo), 0.01);
            // A single close of 12.00 gives D = 0.01 and the range 11.99 to 12.01, so the scale
            // below is not divided by zero.
            hi += D;
            lo -= D;
        }
        a.mapTop = hi;
        a.mapBottom = lo;
        a.mapScale = height / (hi - lo);
        // Stored before the logarithm is applied, so for area 0 dataMax and dataMin remain prices
        // while mapTop and mapBottom become logarithms.
        a.dataMax = a.mapTop;
        a.dataMin = a.mapBottom;
        a.inverseScale = a.mapScale;
    }
    // Converts only the price area; the volumes stay linear because area 1 is not touched. Prices
    // from 10 to 20 on a plot 200 pixels high map to 2.303 and 2.996, about 288.5 pixels per unit.
    // A logarithmic span of 0.01 or less takes the scale 1.0 instead of dividing.
    if (m_scaleMode == 1 && m_areas[0].mapTop >= m_areas[0].mapBottom) {
        ChartArea& a = m_areas[0];
        const double top = HoldingsLog(a.mapTop), bottom = HoldingsLog(a.mapBottom);
        a.mapTop = top;
        a.mapBottom = bottom;
        a.mapScale = top - bottom > 0.01 ? (a.plot.bottom - a.plot.top) / (top - bottom) : 1.0;
    }
}

void CHoldingsChartPane::DrawPeriods(CDC& dc)
{
    // The area has no range in this case, so ValueToY would have nothing to map with.
    if (m_areas[0].dataMax < m_areas[0].dataMin)
        return;
    CPaneGdiSet& set = PaneGdi();
    for (size_t i = 0; i < m_series.size() && i < m_securityList.size(); ++i) {
        if (CurrencyOf(m_series[i]) != m_currency)
            continue;
        const SecuritySeries& s = m_series[i];
        // The pen depends on the position in the whole list, not among the drawn securities, so
        // switching currency doesn't recolour a line. Index 7 gets pen 13; indexes 0 and 6 share
        // pen 12.
        const int pen = 12 + int(i % 6);
        const COLORREF colour = ModuleColour(pen);
        for (const HoldingPeriod& p : Periods(i)) {
            const int endBar = PeriodBar(p.end);
            if (endBar <= m_firstVisible)
                continue;
            const int startBar = PeriodBar(p.start);
            std::vector<POINT> points;
            // Starts at the period's first bar even if that lies left of the window, so the line
            // enters from the edge. The index is also held below the lengths of aligned and m_x.
            for (int d = std::max(startBar, 0); d <= endBar && d < int(s.aligned.size()) && d < int(m_x.size()); ++d) {
                const KLineBar& b = s.aligned[size_t(d)];
                // A bar without data is left out, and the polyline joins its neighbours directly.
                if (AllZero(b))
                    continue;
                points.push_back(POINT{m_x[size_t(d)], ValueToY(0, b.close, 0)});
                if (d < int(s.marks.size()) && s.marks[size_t(d)])
                    CPaneGdiSet::DrawDot(dc, points.back().x, points.back().y, &colour);
            }
            if (points.empty())
                continue;
            CPen* old = set.SelectPen(dc, pen);
            dc.Polyline(points.data(), int(points.size()));
            set.RestorePen(dc, old);
        }
    }
}

int CHoldingsChartPane::OnPaint()
{
    // PaintChart hands the callback an off-screen context; the side pane and the currency button
    // are refreshed only after the chart itself.
    PaintChart("持仓图", 0, [this](CDC& mem) {
        // The volumes first: a disc or a line near the boundary stays on top.
        DrawPeriods(mem);
        DrawTradeVolumes(mem, 1);
    });
    if (m_side)
        m_side->ProcessMsg(m_host, WM_PAINT, 0, 0);
    if (m_currencyButton && m_currencyButton->parentWidget())
        m_currencyButton->update();
    return 0;
}

void CHoldingsChartPane::DrawAreaCaption(CDC& dc, int area, int barIndex)
{
    if (m_totalBars <= 0)
        return;
    // barIndex counts from the first visible bar and is clamped to an existing one, so a position
    // past the data shows the last bar's volumes.
    const int bar = std::clamp(m_firstVisible + barIndex, 0, m_totalBars - 1);
    CCaptionRow row(dc);
    if (area == 0) {
        const std::string user = UserNickname();
        row.Put(ModuleColour(9), "用户%s 的持仓分析图", user.c_str());
    } else if (area == 1) {
        row.Put(ModuleColour(9), "双向成交量图");
        row.Put(ModuleColour(3), "买入:%u 股 ", bar < int(m_bought.size()) ? unsigned(m_bought[size_t(bar)]) : 0u);
        row.Put(ModuleColour(4), "卖出:%u 股 ", bar < int(m_sold.size()) ? unsigned(m_sold[size_t(bar)]) : 0u);
    }
}

int CHoldingsChartPane::GetTipText(int x, int y)
{
    if (m_tip)
        m_tip->SetMaxTipWidth(98);
    // Moves the point into pane coordinates, which AreaAt, XToIndex and the comparison with
    // ValueToY work in.
    const POINT p{x - m_rect.left, y - m_rect.top};
    const int area = AreaAt(p);
    // 0 means that the point is outside the areas. Inside them the result is 1 even when no line
    // is hit, and m_tipText then keeps its previous text.
    if (area < 0)
        return 0;
    if (RefCount() <= 0 || !m_prepared)
        return 1;
    const int k = m_firstVisible + XToIndex(p.x);
    if (k < 0 || k >= m_totalBars)
        return 1;
    for (size_t i = 0; i < m_series.size() && i < m_securityList.size(); ++i) {
        // Only the lines on the chart: the securities of its currency.
        if (CurrencyOf(m_series[i]) != m_currency || k >= int(m_series[i].aligned.size()))
            continue;
        const KLineBar& b = m_series[i].aligned[size_t(k)];
        // A line counts as hit up to 5 pixels above or below its close.
        if (AllZero(b) || std::abs(ValueToY(0, b.close, 0) - p.y) >= 6)
            continue;
        for (const HoldingPeriod& period : Periods(i)) {
            // Both comparisons are strict, so the first and last bar of a period give no tip.
            if (!(PeriodBar(period.start) < k && PeriodBar(period.end) > k))
                continue;
            std::string name(m_series[i].code);
            if (CBrokerData* data = Data()) {
                const SecurityInfo info = data->GetSecurityInfo(m_series[i].code, m_series[i].market);
                // The length is bounded by the field size, so a name that fills the field without
                // a terminator is still read correctly. Without broker data the code serves as the
                // name.
                name.assign(info.name, strnlen(info.name, sizeof info.name));
            }
            // The date is packed as year * 10000 + month * 100 + day, which the divisions below
            // take apart.
            const uint32_t date = uint32_t(m_ref[k].date);
            char text[300];
            std::snprintf(text, sizeof text, "%04u/%02u/%02u\r\n%s[%s]\r\n收盘价: %.2f", date / 10000,
                          date / 100 % 100, date % 100, name.c_str(), m_series[i].code, double(b.close));
            m_tipText = text;
            // Leaves only the loop over periods. If a later security also passes under the point,
            // its text replaces this one.
            break;
        }
    }
    return 1;
}

} // namespace moxavel
