/*
 * Draws one customer's total assets as a candle chart with three areas: the assets with their
 * averages, the market value of the holdings, and a third area that follows m_viewMode.
 * PrepareData leads the data path: the day states are priced into raw series, these are copied and
 * shifted by capital transfers into the adjusted series, and the ranges and scales follow from the
 * result. Painting then only reads those series through accessors that give zero outside the data.
 * The series are kept per currency and indexed by bar, and m_dirty decides whether the raw ones
 * are built again. Menu commands and pane messages change a mode, prepare again where the data
 * depends on it, and repaint.
 */
#include "account_plugin/panes/AssetChartPane.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/net/TraceLine.h"
#include "account_plugin/panes/DaySidePane.h"
#include "account_plugin/panes/HoldingsChartPane.h"
#include "account_plugin/panes/StockChartPane.h"
#include "account_plugin/ui/FlatEdit.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"
#include "account_plugin/ui/PluginMenus.h"
#include "account_plugin/ui/TabStripWnd.h"

#include "platform/ui/MessageBox.h"

#include "shared/TextConvert.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace moxavel {

namespace {

// Both numbers take the same path as WM_PAINT in ProcessMsg.
constexpr UINT kAssetPaintAlias1 = 1149;
constexpr UINT kAssetPaintAlias2 = 5088;
// The five command numbers must stay consecutive with this one lowest and kAssetNoAdjust highest,
// because ProcessMsg forwards commands by that range.
constexpr int kAssetOverlay = 32805;
constexpr int kAssetRemoveOverlay = 32806;
constexpr int kAssetForward = 32807;
constexpr int kAssetBackward = 32808;
constexpr int kAssetNoAdjust = 32809;

// Adjusted returns a reference, so it needs an object that outlives the call for bars without
// data.
const AssetDay kAssetNoDay{};

} // namespace

// Every pane of this kind loads from and saves to this one file, so with several open the one
// destroyed last leaves its layout behind.
std::string CAssetChartPane::LayoutPath() { return std::string(Module().dataRoot) + "Broker\\userzj.dat"; }

CAssetChartPane::CAssetChartPane(HWND host) : CChartPane(host)
{
    m_kind = kKind;
    m_areaCount = 3;
    m_scaleMode = 0;
    m_dirty = 1;
    // The currency indexes arrays of three, so a module setting outside 0 to 2 becomes 0.
    m_currency = Module().currency >= 0 && Module().currency <= 2 ? Module().currency : 0;
    // The defaults go in first so that the stored layout can replace them; the other order would
    // overwrite what was loaded.
    FillDefaultLayout();
    LoadLayout(LayoutPath());
    if (m_side) {
        m_side->m_currency = m_currency;
        m_side->SelectTab(1);
    }
}

CAssetChartPane::~CAssetChartPane() { SaveLayout(LayoutPath()); }

// The reference points into the series of the current currency. Do not keep it across PrepareData,
// which refills them.
const AssetDay& CAssetChartPane::Adjusted(int bar) const
{
    const auto& s = m_adjusted[size_t(Currency())];
    return bar >= 0 && bar < int(s.size()) ? s[size_t(bar)] : kAssetNoDay;
}

double CAssetChartPane::Value(int bar) const
{
    const auto& s = m_value[size_t(Currency())];
    return bar >= 0 && bar < int(s.size()) ? s[size_t(bar)] : 0.0;
}

// Cash is kept in thousandths: a stored 12345678 gives 12345.678. It comes straight from the day
// states, so transfer adjustment does not touch it.
double CAssetChartPane::Cash(int bar) const
{
    return bar >= 0 && bar < int(m_dayStates.size()) ? double(m_dayStates[size_t(bar)].cash[Currency()]) * 0.001 : 0.0;
}

// Measures from the first visible bar, so scrolling changes every result and the ranges must be
// computed again. With raw closes of 100000 at the window start and 120000 at the bar, and 15000
// in m_capital, the result is 5000. It reads the raw series, which keeps it independent of
// m_adjustMode.
double CAssetChartPane::RelativeProfit(int bar) const
{
    const auto& raw = m_raw[size_t(Currency())];
    const int first = VisibleBegin();
    if (bar < 0 || bar >= int(raw.size()) || first >= int(raw.size()))
        return 0;
    const double capital = bar < int(m_capital.size()) ? m_capital[size_t(bar)] : 0.0;
    return raw[size_t(bar)].close - raw[size_t(first)].close - capital;
}

bool CAssetChartPane::IsTransfer(const JournalRecord& row) const
{
    // The journal holds the currency as a digit character, '0' to '2', matching the series index.
    if (row.currency != char('0' + Currency()))
        return false;
    // The business field may fill its array without a terminator, hence the bounded length. A code
    // missing from the table counts as no transfer.
    const auto it = BusinessCodes().find(std::string(row.business, strnlen(row.business, sizeof row.business)));
    return it != BusinessCodes().end() && it->second.capitalTransferFlag;
}

// Cases that break are handed on to the base class as well; those that return here end the
// message. The base is therefore called at most once for each message.
int CAssetChartPane::ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // The order matters: the base handles the new size first, then the areas are laid out, and
        // only then can the scales be computed, since they divide the plot height by the value
        // range.
        CChartPane::ProcessMsg(host, message, wParam, lParam);
        LayoutAreas();
        ComputeRanges();
        return 0;
    case WM_PAINT:
    case kAssetPaintAlias1:
    case kAssetPaintAlias2:
        return PaintMessage(host, message, wParam, lParam);
    case WM_CHAR: OnChar(wParam, lParam); break;
    case WM_COMMAND:
        if (HIWORD(wParam) == 0) {
            const int command = LOWORD(wParam);
            if (command >= kAssetOverlay && command <= kAssetNoAdjust)
                RunCommand(host, command);
        }
        break;
    case WM_RBUTTONDOWN: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Only a click in the scale strip at the right edge opens this menu; elsewhere the base
        // class gets the click.
        if (HitTest(p) && p.x >= m_rect.right - kChartScaleWidth) {
            TrackMenu(kAssetChartMenu, p.x, p.y, true);
            return 1;
        }
        break;
    }
    case WM_USER: LoadUser(int(wParam)); break;
    case kPaneCurrency:
        // Three series, one per currency: another number changes nothing.
        if (wParam <= 2) {
            m_scaleMode = 0;
            m_currency = int32_t(wParam);
            if (m_side)
                m_side->m_currency = m_currency;
            // ComputeRawSeries prices the holdings of the selected currency only, so the raw
            // series must be built again here. Without this the new currency would show its cash
            // alone.
            m_dirty = 1;
            PrepareData();
            m_recompute = 1;
            ProcessMsg(host, WM_PAINT, 0, 0);
        }
        break;
    case kPanePrepare: PrepareData(); break;
    default: break;
    }
    return CChartPane::ProcessMsg(host, message, wParam, lParam);
}

void CAssetChartPane::RunCommand(HWND host, int command)
{
    // The mode has to be set before PrepareData, because ComputeAdjustedSeries reads it. The raw
    // series do not depend on it, so m_dirty is left alone.
    auto rebuild = [&](int mode) {
        m_adjustMode = mode;
        PrepareData();
        m_recompute = 1;
        ProcessMsg(host, WM_PAINT, 0, 0);
    };
    switch (command) {
    case kAssetOverlay:
        // Forward adjustment and the percent overlay exclude each other: the overlay first
        // switches the adjustment off, and kAssetForward below refuses while the overlay is on.
        // Backward adjustment may be combined with it.
        if (m_adjustMode == 1)
            ProcessMsg(host, WM_COMMAND, kAssetNoAdjust, 0);
        if (m_scaleMode != 2) {
            m_scaleMode = 2;
            m_recompute = 1;
            ProcessMsg(host, WM_PAINT, 0, 0);
        }
        break;
    case kAssetRemoveOverlay:
        if (m_scaleMode != 0) {
            m_scaleMode = 0;
            m_recompute = 1;
            ProcessMsg(host, WM_PAINT, 0, 0);
        }
        break;
    case kAssetForward:
        if (m_scaleMode == 2) {
            MessageBoxA(host, ConvertText("百分比坐标下，不提供前复权功能!"), "QorW", MB_OK);
        } else if (m_adjustMode != 1) {
            rebuild(1);
        }
        break;
    case kAssetBackward:
        if (m_adjustMode != 2)
            rebuild(2);
        break;
    case kAssetNoAdjust:
        if (m_adjustMode != 0)
            rebuild(0);
        break;
    default: break;
    }
}

// Only writes trace lines. ProcessMsg ignores the result and passes the character on to the base
// class.
int CAssetChartPane::OnChar(WPARAM character, LPARAM)
{
    if (!CtrlDown())
        return 0;
    // With Ctrl the letter may come as its control character.
    if (character == 'B' || character == 'b' || character == 2)
        TraceLine("Ctrl + B");
    else if (character == 'V' || character == 'v' || character == 22)
        TraceLine("Ctrl + V");
    return 0;
}

int CAssetChartPane::OnMouseMove(CDC& dc, int x, int y)
{
    FollowMouse(dc, x, y);
    return 0;
}

// The index i counts from the first visible bar and may be negative, which reaches bars left of
// the window. With m_firstVisible at 100, -5 gives bar 95; the clamp below stops at bar 0 and at
// the last x position.
void CAssetChartPane::BarToPoint(POINT* out, int i)
{
    if (!out)
        return;
    i = std::min(i, m_visible - 1);
    if (i >= 0)
        i = std::min(i, m_totalBars - 1);
    if (!HasXPositions()) {
        *out = POINT{0, 0};
        return;
    }
    const int bar = std::clamp(m_firstVisible + i, 0, int(m_x.size()) - 1);
    *out = POINT{m_x[size_t(bar)], ValueToY(0, Adjusted(bar).close, 0)};
}

// Returns 0 when the base has nothing to prepare, and m_dirty then stays set for the next attempt.
// Otherwise the steps build on each other: raw series, adjusted series, x positions, ranges,
// scales.
int CAssetChartPane::PrepareData()
{
    if (!CChartPane::PrepareData())
        return 0;
    const size_t total = size_t(m_totalBars);
    // The series get their length only here. A changed bar count needs m_dirty set, or bars past
    // the old length read as zero. With an empty journal they stay filled with zeros.
    if (m_dirty)
        for (int j = 0; j < 3; ++j) {
            m_raw[size_t(j)].assign(total, AssetDay{});
            m_adjusted[size_t(j)].assign(total, AssetDay{});
            m_value[size_t(j)].assign(total, 0.0);
        }
    if (m_dirty && !m_journal.empty())
        ComputeRawSeries();
    // Runs even when the raw series are kept, so a change of m_adjustMode takes effect without
    // pricing the holdings again.
    if (!m_journal.empty())
        ComputeAdjustedSeries();
    m_lastVisible = std::max(m_totalBars - 1, 0);
    // Must be set before ComputeRanges, which returns at once while it is 0.
    m_prepared = 1;
    ComputeXPositions();
    ComputeRanges();
    for (int a = 0; a < m_areaCount; ++a)
        ComputeScale(a);
    ShowJournalRange(m_lastVisible);
    m_dirty = 0;
    return 1;
}

// Adds onto the existing entries, so the series must have been zeroed just before; a second run
// without that would count everything twice. Days past the end of the day states stay zero.
void CAssetChartPane::ComputeRawSeries()
{
    const int c = Currency();
    const int days = std::min<int>(m_totalBars, int(m_dayStates.size()));
    auto& raw = m_raw;
    for (int d = 0; d < days; ++d) {
        const DayState& state = m_dayStates[size_t(d)];
        AssetDay& day = raw[size_t(c)][size_t(d)];
        for (const auto& [key, q] : state.quantities[c]) {
            // A key is one market digit followed by the security code: "1600000" is code 600000 on
            // market 1. A shorter key has no code and is skipped.
            if (key.size() < 2)
                continue;
            const KLineBar* bar = FindSeriesBar(key[0] - '0', key.c_str() + 1, d);
            // A holding without a bar for the day adds nothing to that day's assets.
            if (!bar)
                continue;
            // 200 shares closing at 10.50 add 2100 to the close. The high and low are sums of the
            // single highs and lows, which need not have occurred at the same moment, so they
            // bound the day's assets rather than record them.
            day.open += double(q) * bar->open;
            day.high += double(q) * bar->high;
            day.close += double(q) * bar->close;
            day.low += double(q) * bar->low;
            m_value[size_t(c)][size_t(d)] += double(q) * bar->close;
        }
        // Cash goes into all three currencies, unlike the holdings above. Adding the same amount
        // to all four prices moves the candle without changing its shape.
        for (int j = 0; j < 3; ++j) {
            const double cash = double(state.cash[j]) * 0.001;
            AssetDay& e = raw[size_t(j)][size_t(d)];
            e.open += cash;
            e.high += cash;
            e.close += cash;
            e.low += cash;
        }
    }
}

// Starts from a fresh copy of the raw series, so repeated calls do not add up the shifts. Both
// modes walk the journal once beside the bars and therefore need it in ascending date order.
void CAssetChartPane::ComputeAdjustedSeries()
{
    for (int j = 0; j < 3; ++j)
        m_adjusted[size_t(j)] = m_raw[size_t(j)];
    const int c = Currency();
    auto& adjusted = m_adjusted[size_t(c)];
    const int total = std::min<int>(m_totalBars, int(adjusted.size()));
    if (total <= 0)
        return;
    auto lower = [](AssetDay& e, double s) {
        e.open -= s;
        e.high -= s;
        e.close -= s;
        e.low -= s;
    };
    const int n = int(m_journal.size());
    if (m_adjustMode == 1) {
        double S = 0;
        int k = 0;
        for (int d = 0; d < total; ++d) {
            // Forward: the transfers up to and including a bar's date are taken off it. A transfer
            // row of 5000000, which is 5000.00, dated on bar 10 lowers bar 10 and all later bars
            // by 5000. The index k keeps its place between bars, so rows dated between two trading
            // days count from the next bar on.
            for (; k < n && m_journal[size_t(k)].date <= uint32_t(m_ref[d].date); ++k)
                if (IsTransfer(m_journal[size_t(k)]))
                    S += double(m_journal[size_t(k)].amount) * 0.001;
            lower(adjusted[size_t(d)], S);
        }
    } else if (m_adjustMode == 2) {
        double S = 0;
        int k = n - 1;
        for (int d = total - 1; d >= 0; --d) {
            // Backward: a bar takes the transfers dated from the next bar on, with the sign
            // turned. The same 5000.00 on bar 10, with later bars present, raises bars 0 to 9 by
            // 5000 and leaves bar 10 as it is. The min keeps the index inside the array at the
            // last bar.
            const uint32_t from = uint32_t(m_ref[std::min(d + 1, total - 1)].date);
            for (; k >= 0 && m_journal[size_t(k)].date >= from; --k)
                if (IsTransfer(m_journal[size_t(k)]))
                    S -= double(m_journal[size_t(k)].amount) * 0.001;
            lower(adjusted[size_t(d)], S);
        }
    }
}

// Needs the prepared series and the current plot rectangles. It must run again whenever the window
// scrolls or resizes or m_viewMode changes, as all of these enter the results.
void CAssetChartPane::ComputeRanges()
{
    if (!m_prepared || m_totalBars <= 0)
        return;
    ++m_stripGeneration;
    const int first = VisibleBegin(), end = VisibleEnd();
    // Area 0: the assets, with the twelve bars before the window.
    {
        double hi = kNoDataMax, lo = kNoDataMin;
        // The twelve-day average at the first visible bar reads closes from before the window, so
        // those bars count in the range too and the averages stay inside the area.
        for (int d = std::max(first - 12, 0); d < end; ++d) {
            hi = std::max(hi, Adjusted(d).high);
            lo = std::min(lo, Adjusted(d).low);
        }
        ChartArea& a = m_areas[0];
        a.mapTop = a.dataMax = hi;
        a.mapBottom = a.dataMin = lo;
    }
    auto setRange = [&](int area, double hi, double lo) {
        m_areas[area].mapTop = hi;
        m_areas[area].mapBottom = lo;
    };
    // The start values put the top below the bottom. An area nothing is entered for keeps that
    // state, and the drawing methods test for it before they draw.
    setRange(1, kNoDataMax, kNoDataMin);
    setRange(2, kNoDataMax, kNoDataMin);
    if (!m_journal.empty()) {
        double hi = kNoDataMax, lo = kNoDataMin;
        for (int d = first; d < end; ++d) {
            hi = std::max(hi, Value(d));
            lo = std::min(lo, Value(d));
        }
        // Lowers the bottom by a thirtieth of the span so that the smallest value bar keeps some
        // height: values from 300 to 600 give a bottom of 290.
        if (end > first)
            lo -= (hi - lo) / 30.0;
        setRange(1, hi, lo);
        hi = kNoDataMax;
        lo = kNoDataMin;
        for (int d = first; d < end; ++d) {
            // The cases must match the drawing chosen in OnPaint, or the curve would leave its
            // area.
            switch (m_viewMode) {
            case 6: {
                const double v = RelativeProfit(d);
                hi = std::max(hi, v);
                lo = std::min(lo, v);
                break;
            }
            case 7:
                hi = std::max(hi, Value(d));
                // Cash is drawn downwards from the zero line, so its negative sets the lower end.
                lo = std::min(lo, -Cash(d));
                break;
            case 8:
                if (d < int(m_bought.size())) {
                    hi = std::max(hi, double(m_bought[size_t(d)]));
                    lo = std::min(lo, -double(m_sold[size_t(d)]));
                }
                break;
            default:
                hi = std::max(hi, Adjusted(d).close);
                lo = std::min(lo, Adjusted(d).close);
                break;
            }
        }
        setRange(2, hi, lo);
    }
    for (int i = 0; i < m_areaCount; ++i) {
        ChartArea& a = m_areas[i];
        const double height = a.plot.bottom - a.plot.top;
        if (a.mapTop < a.mapBottom) {
            // No data: the area stays without a scale.
            a.dataMax = kNoDataMax;
            a.dataMin = kNoDataMin;
            a.mapScale = a.inverseScale = 0;
            continue;
        }
        // A flat series would make the division below run by zero or nearly so. A constant 500 is
        // widened by 0.01 each way, to 499.99 and 500.01.
        if (a.mapTop - a.mapBottom <= 0.01) {
            const double D = 0.1 * std::max(a.mapTop - a.mapBottom, 0.1);
            a.mapTop += D;
            a.mapBottom -= D;
        }
        a.mapScale = height / (a.mapTop - a.mapBottom);
        a.dataMax = a.mapTop;
        a.dataMin = a.mapBottom;
        a.inverseScale = a.mapScale;
    }
    // Comes after the loop because the percent scale widens the finished range of area 0.
    if (m_scaleMode == 2)
        AdjustScale(0);
}

// Puts the assets and the reference series on one percent scale, each measured from its own open
// at the window start. The limits pmax and pmin are fractions, so 0.2 stands for 20 percent.
void CAssetChartPane::AdjustScale(int area)
{
    CChartPane::ComputeScale(area);
    if (area != 0)
        return;
    ChartArea& a = m_areas[0];
    double pmax = -99999, pmin = 99999;
    const int first = VisibleBegin(), end = VisibleEnd();
    // The reference may lack data at the window start; its base is then the open of the first
    // later bar that has some.
    int R = first;
    while (R < m_totalBars && AllZero(m_ref[R]))
        ++R;
    const double A = Adjusted(first).open;
    const double ro = R < m_totalBars ? m_ref[R].open : 0.0;
    for (int d = first; d < end; ++d) {
        // Days without reference data are left out for the assets as well.
        if (AllZero(m_ref[d]))
            continue;
        if (std::fabs(ro) > 1e-9) {
            pmax = std::max(pmax, (m_ref[d].high - ro) / ro);
            pmin = std::min(pmin, (m_ref[d].low - ro) / ro);
        }
        if (std::fabs(A) > 0) {
            pmax = std::max(pmax, (Adjusted(d).high - A) / A);
            pmin = std::min(pmin, (Adjusted(d).low - A) / A);
        }
    }
    // No day gave a value, so pmax and pmin still hold their start values.
    if (pmax < pmin) {
        m_percentMax = m_percentMin = 0;
        m_percentScale = 0;
        return;
    }
    // Turns the percent limits back into asset values with one percent of room. With A at 100000,
    // pmax 0.2 and pmin -0.05 this gives 121200 and 94050. The range of area 0 is only ever
    // widened by them.
    const double hi = (pmax + 1) * A * 1.01, lo = (pmin + 1) * A * 0.99;
    if (hi > a.dataMax)
        a.mapTop = a.dataMax = hi;
    if (lo < a.dataMin)
        a.mapBottom = a.dataMin = lo;
    m_percentMax = pmax;
    m_percentMin = pmin;
    m_percentScale = pmax > pmin ? (a.plot.bottom - a.plot.top) / (pmax - pmin) : 0;
}

// With flag set the value belongs to the reference series and the base class converts it.
int CAssetChartPane::PercentToY(int area, double value, int flag)
{
    if (flag)
        return CChartPane::PercentToY(area, value, flag);
    if (area != 0)
        return 0;
    const double A = Adjusted(VisibleBegin()).open;
    if (std::fabs(A) < 1e-9)
        return m_areas[0].plot.bottom;
    // For A at 100000, m_percentMin at -0.05 and a scale of 1000 pixels per unit, the value 110000
    // lies (0.1 + 0.05) * 1000 = 150 pixels above the bottom.
    return ChartPixel(m_areas[0].plot.bottom - ((value - A) / A - m_percentMin) * m_percentScale + 0.5);
}

// Gives NAN when the first visible close is practically zero. Test for it with isnan, since NAN
// compares unequal even to itself.
double CAssetChartPane::PercentOf(double value)
{
    const double C = Adjusted(VisibleBegin()).close;
    if (std::fabs(C) < 1e-9)
        return NAN;
    return (value - C) * 100 / C;
}

// Collects the pixel positions first and then draws in two passes, so that the pen changes once
// instead of at every bar. An unchanged day, or a rise of no more than 0.0001, counts as not
// rising.
void CAssetChartPane::DrawCandles(CDC& dc, bool reference)
{
    const int flag = reference ? 1 : 0;
    const int half = int(m_barWidth * 0.5);
    CPaneGdiSet& set = PaneGdi();
    struct Bar {
        int x, yo, yh, yl, yc;
        bool rising;
    };
    std::vector<Bar> bars;
    const int first = VisibleBegin(), end = std::min(VisibleEnd(), int(m_x.size()));
    bars.reserve(size_t(std::max(end - first, 0)));
    for (int d = first; d < end; ++d) {
        double o, h, l, c;
        if (reference) {
            o = m_ref[d].open, h = m_ref[d].high, l = m_ref[d].low, c = m_ref[d].close;
        } else {
            const AssetDay& e = Adjusted(d);
            o = e.open, h = e.high, l = e.low, c = e.close;
        }
        bars.push_back(Bar{m_x[size_t(d)], ValueToY(0, o, flag), ValueToY(0, h, flag), ValueToY(0, l, flag),
                           ValueToY(0, c, flag), c - o > 0.0001});
    }
    // This first selection returns the pen that was active before; the later one discards its
    // result, so RestorePen must get this one.
    CPen* old = set.SelectPen(dc, reference ? 25 : 5);
    auto hollow = [&](const Bar& b) {
        // The wicks run from the body outwards, which leaves the inside of a rising candle empty.
        // For a rising bar the close is the upper edge.
        CPaneGdiSet::DrawFrame(dc, b.x - half, b.yc, b.x + half, b.yo);
        CPaneGdiSet::DrawLine(dc, b.x, b.yc, b.x, b.yh);
        CPaneGdiSet::DrawLine(dc, b.x, b.yo, b.x, b.yl);
    };
    // Rising bars first, hollow.
    for (const Bar& b : bars)
        if (b.rising)
            hollow(b);
    if (!reference)
        set.SelectPen(dc, 6);
    for (const Bar& b : bars) {
        if (b.rising)
            continue;
        // A body of at most one pixel is too thin to fill. It becomes a frame with its wicks, or
        // three short lines when the bars are too narrow for a frame.
        if (std::abs(b.yc - b.yo) > 1) {
            CPaneGdiSet::DrawLine(dc, b.x, b.yl, b.x, b.yh);
            set.FillBar(dc, b.x - half, std::min(b.yc, b.yo), b.x + half, std::max(b.yc, b.yo), reference ? 10 : 1);
        } else if (half > 0) {
            const int top = std::min(b.yc, b.yo), bottom = std::max(b.yc, b.yo);
            CPaneGdiSet::DrawFrame(dc, b.x - half, top, b.x + half, bottom);
            CPaneGdiSet::DrawLine(dc, b.x, top, b.x, b.yh);
            CPaneGdiSet::DrawLine(dc, b.x, bottom, b.x, b.yl);
        } else {
            const COLORREF c5 = ModuleColour(5);
            CPaneGdiSet::DrawLineWithPen(dc, b.x - 1, b.yc, b.x + 1, b.yo, c5, PS_SOLID, 1);
            CPaneGdiSet::DrawLineWithPen(dc, b.x, std::min(b.yc, b.yo), b.x, b.yh, c5, PS_SOLID, 1);
            CPaneGdiSet::DrawLineWithPen(dc, b.x, std::max(b.yc, b.yo), b.x, b.yl, c5, PS_SOLID, 1);
        }
    }
    set.RestorePen(dc, old);
}

// With n at 0 or below it draws the closes themselves, as OnPaint does for the default third area.
void CAssetChartPane::DrawAverage(CDC& dc, int area, int n, int pen)
{
    const int first = VisibleBegin(), end = std::min(VisibleEnd(), int(m_x.size()));
    int count = 0;
    // m_points is a shared buffer of fixed size that the other line methods fill as well, so a
    // line must be drawn before the next one is collected. Points beyond its size are dropped.
    for (int d = first; d < end && count < int(m_points.size()); ++d) {
        double v;
        if (n <= 0) {
            v = Adjusted(d).close;
        } else {
            double sum = 0;
            for (int i = 0; i < n; ++i)
                sum += Adjusted(std::max(d - i, 0)).close / n;
            v = sum;
        }
        m_points[size_t(count++)] = POINT{m_x[size_t(d)], ValueToY(area, v, 0)};
    }
    if (count <= 0)
        return;
    CPen* old = PaneGdi().SelectPen(dc, pen);
    dc.Polyline(m_points.data(), count);
    PaneGdi().RestorePen(dc, old);
}

void CAssetChartPane::DrawValueBars(CDC& dc)
{
    const ChartArea& a = m_areas[1];
    if (a.mapTop < a.mapBottom)
        return;
    const int half = std::max(1, int(m_barWidth) / 2);
    // Bars stand on the zero line, or on the lower edge of the area when its range starts above
    // zero.
    const int base = ValueToY(1, std::max(a.mapBottom, 0.0), 0);
    const int first = VisibleBegin(), end = std::min(VisibleEnd(), int(m_x.size()));
    for (int d = first; d < end; ++d) {
        const int x = m_x[size_t(d)];
        const int y = ValueToY(1, Value(d), 0);
        const AssetDay& e = Adjusted(d);
        // The brush follows the day's total assets, adjusted close against open, and not the
        // change of the holdings value whose height is drawn.
        PaneGdi().FillBar(dc, x - half, std::min(base, y), x + half, std::max(base, y), e.close > e.open ? 0 : 1);
    }
}

void CAssetChartPane::DrawCapitalLine(CDC& dc, int area, int penOffset)
{
    const ChartArea& a = m_areas[area];
    if (a.mapTop < a.mapBottom)
        return;
    const int first = VisibleBegin(), end = std::min(VisibleEnd(), int(m_x.size()));
    int count = 0;
    for (int d = first; d < end && count < int(m_points.size()); ++d)
        m_points[size_t(count++)] = POINT{m_x[size_t(d)], ValueToY(area, RelativeProfit(d), 0)};
    if (count > 0) {
        CPen* old = PaneGdi().SelectPen(dc, 12 + penOffset);
        dc.Polyline(m_points.data(), count);
        PaneGdi().RestorePen(dc, old);
    }
    // The zero line separates gain from loss; it ends where the scale strip begins.
    const int y0 = ValueToY(area, 0, 0);
    CPaneGdiSet::DrawLineWithPen(dc, m_chartRect.left, y0, m_chartRect.right - kChartScaleWidth, y0, ModuleColour(5),
                                 PS_DOT, 1);
}

void CAssetChartPane::DrawValueAndFunds(CDC& dc)
{
    const ChartArea& a = m_areas[2];
    if (a.mapTop < a.mapBottom)
        return;
    const int y0 = ValueToY(2, 0, 0);
    const int first = VisibleBegin(), end = std::min(VisibleEnd(), int(m_x.size()));
    CPaneGdiSet& set = PaneGdi();
    // The first pass draws the holdings value upwards from zero, the second the cash downwards.
    // Each draws its vertical lines first and then joins their ends with another pen.
    for (int pass = 0; pass < 2; ++pass) {
        CPen* old = set.SelectPen(dc, pass == 0 ? 5 : 6);
        int count = 0;
        for (int d = first; d < end && count < int(m_points.size()); ++d) {
            const int x = m_x[size_t(d)];
            const int y = ValueToY(2, pass == 0 ? Value(d) : -Cash(d), 0);
            CPaneGdiSet::DrawLine(dc, x, y0, x, y);
            m_points[size_t(count++)] = POINT{x, y};
        }
        set.SelectPen(dc, pass == 0 ? 12 : 13);
        if (count > 0)
            dc.Polyline(m_points.data(), count);
        set.RestorePen(dc, old);
    }
    CPaneGdiSet::DrawLineWithPen(dc, a.plot.left, y0, a.plot.right, y0, ModuleColour(5), PS_SOLID, 1);
}

// The order of drawing decides what lies on top: the reference candles go first so that the asset
// candles cover them, and the averages come last in that area.
int CAssetChartPane::OnPaint()
{
    PaintChart("持仓图", 0, [this](CDC& mem) {
        if (m_scaleMode == 2)
            DrawCandles(mem, true);
        DrawCandles(mem, false);
        DrawAverage(mem, 0, 3, 12);
        DrawAverage(mem, 0, 8, 13);
        DrawAverage(mem, 0, 12, 14);
        DrawValueBars(mem);
        switch (m_viewMode) {
        case 6: DrawCapitalLine(mem, 2, 0); break;
        case 7: DrawValueAndFunds(mem); break;
        case 8: DrawTradeVolumes(mem, 2); break;
        default: DrawAverage(mem, 2, 0, 12); break; // the closing line
        }
    });
    if (m_side)
        m_side->ProcessMsg(m_host, WM_PAINT, 0, 0);
    // Qt's update only queues a repaint, so the button is drawn later from the event loop, over
    // the finished chart.
    if (m_currencyButton && m_currencyButton->parentWidget())
        m_currencyButton->update();
    return 0;
}

void CAssetChartPane::DrawAreaCaption(CDC& dc, int area, int barIndex)
{
    if (m_journal.empty() || m_totalBars <= 0)
        return;
    // The index counts from the first visible bar, as in BarToPoint.
    const int bar = std::clamp(m_firstVisible + barIndex, 0, m_totalBars - 1);
    const COLORREF name = ModuleColour(9), first = ModuleColour(3), second = ModuleColour(4);
    CCaptionRow row(dc);
    switch (area) {
    case 0: {
        const std::string user = UserNickname();
        const AssetDay& e = Adjusted(bar);
        row.Put(name, "用户%s 的资产分析图", user.c_str());
        row.Put(first, "  资产总值 开:%.2f    高:%.2f    收:%.2f    低:%.2f", e.open, e.high, e.close, e.low);
        break;
    }
    case 1:
        row.Put(name, "客户持仓的市值图");
        row.Put(first, "  持仓市值:%.2f", Value(bar));
        break;
    case 2:
        switch (m_viewMode) {
        case 6: {
            const double v = RelativeProfit(bar);
            const auto& raw = m_raw[size_t(Currency())];
            // The percentage is taken of the raw close that RelativeProfit starts from: a profit
            // of 5000 on 100000 shows 5.00%.
            const double base = VisibleBegin() < int(raw.size()) ? raw[size_t(VisibleBegin())].close : 0.0;
            row.Put(name, "相对盈亏曲线");
            // Without a first close there is no percentage to show.
            if (std::fabs(base) > 1e-9)
                row.Put(first, "  值:%.2f  百分比:%.2f%%", v, v * 100 / base);
            else
                row.Put(first, "  值:%.2f", v);
            break;
        }
        case 7:
            row.Put(name, "市值、资金图");
            row.Put(first, "市值:%.2f  ", Value(bar));
            row.Put(second, "资金:%.2f  ", Cash(bar));
            break;
        case 8:
            row.Put(name, "双向成交量图");
            row.Put(first, "买入:%u 股 ", bar < int(m_bought.size()) ? unsigned(m_bought[size_t(bar)]) : 0u);
            row.Put(second, "卖出:%u 股 ", bar < int(m_sold.size()) ? unsigned(m_sold[size_t(bar)]) : 0u);
            break;
        default:
            row.Put(name, "收盘价线");
            row.Put(first, "  值:%.2f", Adjusted(bar).close);
            break;
        }
        break;
    default: break;
    }
}

// Returns 0 when there is nothing to point at. Areas other than the first return 1 without
// changing m_tipText.
int CAssetChartPane::GetTipText(int x, int y)
{
    if (RefCount() <= 0)
        return 0;
    // The areas are relative to the pane, so its origin is taken off the mouse position first.
    const POINT p{x - m_rect.left, y - m_rect.top};
    const int area = AreaAt(p);
    if (area < 0)
        return 0;
    if (m_tip)
        m_tip->SetMaxTipWidth(198);
    if (area != 0)
        return 1;
    const int bar = std::clamp(m_firstVisible + XToIndex(p.x), 0, m_totalBars - 1);
    const AssetDay& e = Adjusted(bar);
    const int yh = ValueToY(0, e.high, 0), yl = ValueToY(0, e.low, 0);
    // Pixel rows grow downwards, so the high usually has the smaller y; min and max make the test
    // hold in either order.
    if (p.y >= std::min(yh, yl) && p.y <= std::max(yh, yl) && !m_series.empty()) {
        const uint32_t date = uint32_t(m_ref[bar].date);
        char head[64];
        // The date is one decimal number: 20240315 splits into 2024, 03 and 15.
        std::snprintf(head, sizeof head, "%04u/%02u/%02u持股", date / 10000, date / 100 % 100, date % 100);
        m_tipText = head;
        if (bar < int(m_dayStates.size()))
            for (const auto& [key, q] : m_dayStates[size_t(bar)].quantities[Currency()]) {
                if (key.size() < 2)
                    continue;
                const std::string code = key.substr(1);
                // The code stands in for the name when no broker data is there.
                std::string nameText = code;
                if (CBrokerData* data = Data()) {
                    const SecurityInfo info = data->GetSecurityInfo(code.c_str(), key[0] - '0');
                    nameText.assign(info.name, strnlen(info.name, sizeof info.name));
                }
                m_tipText += "\r\n[" + code + "] " + nameText;
            }
    }
    return 1;
}

// Must run before a pane of one of these kinds is requested through the factories. Each call
// creates a new pane with new, so its lifetime is up to the code that asked for it.
void RegisterChartPanes()
{
    RegisterPaneFactory(CAssetChartPane::kKind, [](HWND host) -> CPaneBase* { return new CAssetChartPane(host); });
    RegisterPaneFactory(CHoldingsChartPane::kKind,
                        [](HWND host) -> CPaneBase* { return new CHoldingsChartPane(host); });
    RegisterPaneFactory(CStockChartPane::kKind, [](HWND host) -> CPaneBase* { return new CStockChartPane(host); });
}

} // namespace moxavel
