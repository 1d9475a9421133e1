/*
 * Charts one security of one user: candles with the cost line and trade marks on top, the profit
 * and market value curves below, and a detail panel to the right. Preparing the pane selects the
 * price series, derives holding, value, profit and close-outs for each day, and then computes the
 * ranges that map values to pixels. Painting, captions, tips and the panel only read those
 * results. The current series is held as a pointer into the series list, so it has to be looked up
 * again after the list or the chosen security changes. Switching therefore prepares first and
 * paints afterwards.
 */
#include "account_plugin/panes/StockChartPane.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/panes/DaySidePane.h"
#include "account_plugin/ui/FlatEdit.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace moxavel {

namespace {

constexpr UINT kStockPaintAlias1 = 1149;
constexpr UINT kStockPaintAlias2 = 5088;
constexpr WPARAM kStockKeyEscape = 27;
constexpr WPARAM kStockKeyPageUp = 33;
constexpr WPARAM kStockKeyPageDown = 34;
constexpr WPARAM kStockKeyLeft = 37;
constexpr WPARAM kStockKeyRight = 39;

// The field may be filled to its last byte without a terminator, so the length is bounded by the
// field size.
std::string StockBusiness(const JournalRecord& row)
{
    return std::string(row.business, strnlen(row.business, sizeof row.business));
}

// Null means that the code is not in the table; callers test for it before they read the name or
// the trade flag.
const BusinessCodeEntry* StockCodeEntry(const JournalRecord& row)
{
    const auto it = BusinessCodes().find(StockBusiness(row));
    return it == BusinessCodes().end() ? nullptr : &it->second;
}

// Pixels of a 7 x 7 icon, '#' the face, '+' the mark on it.
void StockIconPixels(CDC& dc, int x, int y, const char* const rows[], int n, COLORREF face, COLORREF mark)
{
    // The size comes from the rows themselves: n lines, each read up to its terminator, which lets
    // the same loop draw the 9 x 9 icons. Characters other than the two marks leave the background
    // as it is.
    for (int r = 0; r < n; ++r)
        for (int c = 0; rows[r][c]; ++c)
            if (rows[r][c] == '#')
                dc.SetPixel(x + c, y + r, face);
            else if (rows[r][c] == '+')
                dc.SetPixel(x + c, y + r, mark);
}

} // namespace

void DrawBuyIcon(CDC& dc, int x, int y)
{
    static const char* const rows[] = {"   #   ", "  ###  ", " ##### ", "#######", "  ###  ", "  ###  "};
    StockIconPixels(dc, x, y, rows, 6, kBuyIconColour, 0);
}

void DrawSellIcon(CDC& dc, int x, int y)
{
    static const char* const rows[] = {"  ###  ", "  ###  ", "#######", " ##### ", "  ###  ", "   #   "};
    StockIconPixels(dc, x, y, rows, 6, kSellIconColour, 0);
}

void DrawProfitIcon(CDC& dc, int x, int y)
{
    static const char* const rows[] = {"#########", "####+####", "####+####", "####+####", "#+++++++#",
                                       "####+####", "####+####", "####+####", "#########"};
    StockIconPixels(dc, x, y, rows, 9, kProfitIconColour, 0xFFFFFF);
}

void DrawLossIcon(CDC& dc, int x, int y)
{
    static const char* const rows[] = {"#########", "#########", "#########", "#########", "#+++++++#",
                                       "#########", "#########", "#########", "#########"};
    StockIconPixels(dc, x, y, rows, 9, kLossIconColour, 0xFFFFFF);
}

void DrawApplicationIcon(CDC& dc, int x, int y)
{
    // A coin over a rising line.
    dc.FillSolidRect(x, y + 2, 16, 12, 0x804000);
    CPaneGdiSet::DrawLineWithPen(dc, x + 1, y + 12, x + 6, y + 7, 0x00FFFF, PS_SOLID, 1);
    CPaneGdiSet::DrawLineWithPen(dc, x + 6, y + 7, x + 9, y + 9, 0x00FFFF, PS_SOLID, 1);
    CPaneGdiSet::DrawLineWithPen(dc, x + 9, y + 9, x + 15, y + 3, 0x00FFFF, PS_SOLID, 1);
}

// No separator is added here, so dataRoot has to end with one.
std::string CStockChartPane::LayoutPath() { return std::string(Module().dataRoot) + "Broker\\usergg.dat"; }

CStockChartPane::SecurityPicker& CStockChartPane::PickerHook()
{
    // One picker shared by all panes of this class. It is empty until somebody assigns it, and a
    // double click does nothing as long as it is.
    static SecurityPicker picker;
    return picker;
}

CStockChartPane::CStockChartPane(HWND host) : CChartPane(host)
{
    m_kind = kKind;
    m_areaCount = 3;
    m_scaleMode = 0;
    m_currency = Module().currency >= 0 && Module().currency <= 2 ? Module().currency : 0;
    // The defaults have to come before the load; filled in afterwards they would overwrite the
    // stored layout.
    FillDefaultLayout();
    LoadLayout(LayoutPath());
}

CStockChartPane::~CStockChartPane() { SaveLayout(LayoutPath()); }

int CStockChartPane::CurrencyOfSecurity(const char* code, int market)
{
    const int c = SecurityClassOf(code, market);
    // The result indexes the currency arrays: 0 for yuan, 1 for Hong Kong dollars, 2 for US
    // dollars, the order the close-out tip uses. Security classes other than 1 and 4 count as
    // yuan.
    return c == 1 ? 2 : c == 4 ? 1 : 0;
}

bool CStockChartPane::RowOfSecurity(const JournalRecord& row, int market, const char* code)
{
    int rowMarket;
    // The kind digit of a journal row tells its market: 1 and 3 belong to market 1, while 0, 2, 4
    // and 5 belong to market 0. Rows of another kind match no security, even when the code is
    // equal.
    switch (row.kind) {
    case '1':
    case '3': rowMarket = 1; break;
    case '0':
    case '2':
    case '4':
    case '5': rowMarket = 0; break;
    default: return false;
    }
    return rowMarket == market && strncasecmp(row.code, code, 6) == 0;
}

// Changes the selection alone. m_bars and the per-day arrays still belong to the former security
// until FindSecuritySeries or a full prepare has run. A null code leaves the code empty.
void CStockChartPane::SelectSecurity(int market, const char* code)
{
    m_market = int16_t(market ? 1 : 0);
    std::memset(m_code, 0, sizeof m_code);
    if (code)
        std::memcpy(m_code, code, strnlen(code, 6));
    m_currency = CurrencyOfSecurity(m_code, m_market);
}

// An index outside the list returns false and changes nothing, so callers can use the result to
// decide whether to reload. The code is copied into a zeroed buffer to be sure of a terminator.
bool CStockChartPane::SelectIndex(int index)
{
    if (index < 0 || index >= int(m_securityList.size()))
        return false;
    m_securityIndex = index;
    const SecurityEntry& e = m_securityList[size_t(index)];
    char code[7] = {};
    std::memcpy(code, e.code, 6);
    SelectSecurity(e.market, code);
    return true;
}

// m_bars points into an element of m_series, so this has to run again after every change of that
// vector. It stays null when the security has no series, which the drawing code takes as nothing
// to show.
void CStockChartPane::FindSecuritySeries()
{
    m_bars = nullptr;
    for (const SecuritySeries& s : m_series)
        if (s.market == m_market && strncasecmp(s.code, m_code, 6) == 0) {
            m_bars = &s.aligned;
            break;
        }
    // The costs start as zeros for the whole chart length and remain so without a user or a data
    // client; readers treat a cost near zero as no cost.
    m_cost.assign(size_t(std::max(m_totalBars, 0)), 0.0f);
    if (CBrokerData* data = Data(); data && m_userId >= 0 && m_totalBars > 0)
        data->ComputeCostSeries(uint32_t(m_userId), m_market, m_code, m_cost.data(), m_totalBars);
}

// Null covers both a missing series and a day outside it, so callers test the pointer and need no
// range check of their own.
const KLineBar* CStockChartPane::Bar(int d) const
{
    return m_bars && d >= 0 && d < int(m_bars->size()) ? &(*m_bars)[size_t(d)] : nullptr;
}

std::string CStockChartPane::SecurityName() const
{
    std::string name(m_code);
    if (CBrokerData* data = Data()) {
        const SecurityInfo info = data->GetSecurityInfo(m_code, m_market);
        // An empty name in the security record leaves the code standing in for it.
        if (info.name[0])
            name.assign(info.name, strnlen(info.name, sizeof info.name));
    }
    return name;
}

int CStockChartPane::ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        CChartPane::ProcessMsg(host, message, wParam, lParam);
        LayoutAreas();
        // The detail panel takes the side pane's place.
        delete m_side;
        m_side = nullptr;
        return 0;
    case WM_PAINT:
    case kStockPaintAlias1:
    case kStockPaintAlias2:
        // A wParam of 1 asks for a prepare before the painting, with lParam handed on as the
        // wParam of that message.
        if (wParam == 1)
            ProcessMsg(host, kPanePrepare, WPARAM(lParam), 0);
        return OnPaint();
    case WM_KEYDOWN:
        if (wParam == kStockKeyEscape)
            return 1;
        break;
    case WM_USER:
        if (CBrokerData* data = Data(); data && int(wParam) >= 0) {
            std::vector<SecurityEntry> list;
            {
                // The list is copied so that the lock is released before the selection changes. An
                // unknown user leaves the copy empty and the selection untouched.
                plat::CsLock lock(ModuleSync().sync);
                if (auto* lists = data->SecurityListMap()) {
                    const auto it = lists->find(uint32_t(wParam));
                    if (it != lists->end())
                        list = it->second;
                }
            }
            if (!list.empty()) {
                // The position is kept when the user changes, and falls back to the first entry
                // when the new list is shorter.
                if (m_securityIndex < 0 || m_securityIndex >= int(list.size()))
                    m_securityIndex = 0;
                const SecurityEntry& e = list[size_t(m_securityIndex)];
                char code[7] = {};
                std::memcpy(code, e.code, 6);
                SelectSecurity(e.market, code);
            }
        }
        break;
    case kPaneSelectSecurity: {
        char code[7] = {};
        // The message carries a text pointer in wParam and the market in lParam. At most six
        // characters are taken, which leaves room for the terminator.
        if (const char* text = reinterpret_cast<const char*>(wParam))
            std::memcpy(code, text, strnlen(text, 6));
        SelectSecurity(int(lParam), code);
        // Brings the index in line with the code so that paging continues from here. A security
        // that is not in the list is still shown, and the index stays where it was.
        for (size_t i = 0; i < m_securityList.size(); ++i)
            if (m_securityList[i].market == m_market && strncasecmp(m_securityList[i].code, m_code, 6) == 0)
                m_securityIndex = int32_t(i);
        FindSecuritySeries();
        break;
    }
    case kPanePrepare: PrepareData(); break;
    default: break;
    }
    return CChartPane::ProcessMsg(host, message, wParam, lParam);
}

void CStockChartPane::AfterSwitch()
{
    // Painting before the prepare would show the former security's bars and values under the new
    // name.
    ProcessMsg(m_host, kPanePrepare, 0, 0);
    ProcessMsg(m_host, WM_PAINT, 0, 0);
}

int CStockChartPane::OnKeyDown(WPARAM key, LPARAM flags)
{
    // The base class goes first because the arrow keys below read m_keyPoint and the visible range
    // after it has handled the key.
    const int result = CChartPane::OnKeyDown(key, flags);
    switch (key) {
    case kStockKeyPageUp:
    case kStockKeyPageDown: {
        const int count = int(m_securityList.size());
        int index = m_securityIndex + (key == kStockKeyPageUp ? -1 : 1);
        // Paging stops at both ends: from index 0, page up stays at 0. The inner maximum keeps the
        // upper bound from falling below the lower one when the list is empty.
        index = std::clamp(index, 0, std::max(count - 1, 0));
        m_securityIndex = index;
        if (!m_series.empty() && SelectIndex(index))
            AfterSwitch();
        break;
    }
    case kStockKeyLeft:
    case kStockKeyRight:
        // Drawn with force, so the journal rows are redrawn along with the figures of the day.
        DrawDetailPanel(m_firstVisible + XToIndex(m_keyPoint.x - m_rect.left), true);
        break;
    default: break;
    }
    return result;
}

int CStockChartPane::OnMouseMove(CDC& dc, int x, int y)
{
    if (!FollowMouse(dc, x, y))
        return 0;
    // XToIndex counts from the first visible bar, hence the sum. Without force the panel returns
    // early while the pointer stays on the same day.
    DrawDetailPanel(m_firstVisible + XToIndex(x - m_rect.left));
    return 0;
}

int CStockChartPane::OnLButtonDblClk(CDC&, int x, int y)
{
    // The chart rectangle is widened by the panel, so a double click on the detail panel opens the
    // picker too.
    const RECT wide{m_rect.left, m_rect.top, m_rect.right + kPanelWidth, m_rect.bottom};
    if (!::PtInRect(&wide, POINT{x, y}) || !PickerHook())
        return 0;
    const int chosen = PickerHook()(m_host, m_userId, m_securityIndex);
    // A negative result from the picker leaves the chart as it is.
    if (chosen >= 0 && !m_series.empty() && SelectIndex(chosen))
        AfterSwitch();
    return 0;
}

int CStockChartPane::PrepareData()
{
    if (!CChartPane::PrepareData())
        return 0;
    // The list may have changed under the index: keep the code when it is
    // still there.
    for (size_t i = 0; i < m_securityList.size(); ++i)
        if (m_securityList[i].market == m_market && strncasecmp(m_securityList[i].code, m_code, 6) == 0)
            m_securityIndex = int32_t(i);
    // Runs after the base class has prepared the series, since the pointer and the costs are taken
    // from what it left behind.
    FindSecuritySeries();
    const size_t total = size_t(m_totalBars);
    // All four arrays get one entry for each bar, even without a price series, so a clamped bar
    // index is valid in each of them.
    m_closeOuts.assign(total, CloseOut{});
    m_marketValue.assign(total, 0.0);
    m_profit.assign(total, 0.0);
    m_holding.assign(total, 0);
    if (m_bars)
        ComputeBarValues();
    m_prepared = 1;
    // A prepare puts the newest bar at the right edge. This has to be set before the positions and
    // ranges, which depend on the visible part.
    m_lastVisible = std::max(m_totalBars - 1, 0);
    ComputeXPositions();
    ComputeRanges();
    for (int a = 0; a < m_areaCount; ++a)
        ComputeScale(a);
    ShowJournalRange(m_lastVisible);
    m_dirty = 0;
    return 1;
}

// Walks the days in order and carries two things along: the holding of the day before, and in A
// the sum of this security's amounts since the position was last closed.
void CStockChartPane::ComputeBarValues()
{
    const SecurityKeyText key = MakeSecurityKeyText(m_code, m_market);
    const int c = std::clamp(m_currency, 0, 2);
    const int rows = int(m_journal.size());
    int64_t A = 0;
    for (int d = 0; d < m_totalBars; ++d) {
        int64_t h = 0;
        if (d < int(m_dayStates.size())) {
            const DayState& state = m_dayStates[size_t(d)];
            const auto it = state.quantities[c].find(key);
            if (it != state.quantities[c].end())
                h = it->second;
            // Rows past the chart's journal are not looked at.
            const int first = state.firstRow, last = std::min(state.lastRow, rows - 1);
            // Negative row numbers or a reversed range mean that the day has no journal rows to go
            // through.
            if (first >= 0 && last >= 0 && first <= last) {
                // The replay starts from the previous day's holding. On day 0 it reads the entry
                // of day 0 itself, which is still zero at this point.
                int64_t w = m_holding[size_t(std::max(d - 1, 0))];
                for (int r = first; r <= last; ++r) {
                    const JournalRecord& row = m_journal[size_t(r)];
                    if (!RowOfSecurity(row, m_market, m_code))
                        continue;
                    w += row.quantity;
                    A += row.amount;
                    // Quantities and amounts are signed, so the sum left when the holding reaches
                    // zero is the result of the round trip. Buying 1000 for -10000000 and selling
                    // them for 10500000 leaves 500000, which is 500.00 after the factor of 0.001.
                    if (w <= 0) {
                        m_closeOuts[size_t(d)] = CloseOut{2, double(A) * 0.001};
                        A = 0;
                        break;
                    }
                }
            }
        }
        // The stored holding comes from the day state and not from the replayed rows; the replay
        // serves the close-outs only.
        m_holding[size_t(d)] = int32_t(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
        const KLineBar* bar = Bar(d);
        const double close = bar ? bar->close : 0.0;
        m_marketValue[size_t(d)] = double(m_holding[size_t(d)]) * close;
        const float cost = Cost(d);
        // For 1000 held at a close of 11 and a cost of 10 this is 11000 - 10000 = 1000. Without a
        // cost the profit is 0, as the whole market value would otherwise count as gain.
        m_profit[size_t(d)] =
            cost >= 0.001f ? m_marketValue[size_t(d)] - double(m_holding[size_t(d)]) * double(cost) : 0.0;
    }
}

void CStockChartPane::ComputeRanges()
{
    if (!m_bars || m_totalBars <= 0)
        return;
    ++m_stripGeneration;
    const int first = VisibleBegin(), end = std::clamp(m_firstVisible + m_visible, first, m_totalBars);
    // The bounds start crossed, with the maximum below the minimum. An area that meets no value
    // keeps them that way, and this is how the test further down and DrawCurve recognise it.
    double hi[3] = {kNoDataMax, kNoDataMax, kNoDataMax}, lo[3] = {kNoDataMin, kNoDataMin, kNoDataMin};
    for (int d = first; d < end; ++d) {
        const double cost = Cost(d);
        // The cost takes part in the price range so that its line stays inside the plot. A first
        // cost of 10 opens the range to 9.50 and 10.50, and the candles then widen it where
        // needed.
        if (cost > 0.001) {
            if (cost > hi[0])
                hi[0] = cost * 1.05;
            if (cost < lo[0])
                lo[0] = cost * 0.95;
        }
        const KLineBar* b = Bar(d);
        // A bar of zeros marks a day without prices; letting it in would pull the lower bound down
        // to 0.
        if (!b || AllZero(*b))
            continue;
        hi[0] = std::max(hi[0], double(b->high));
        lo[0] = std::min(lo[0], double(b->low));
        hi[1] = std::max(hi[1], At(m_profit, d));
        lo[1] = std::min(lo[1], At(m_profit, d));
        hi[2] = std::max(hi[2], At(m_marketValue, d));
        lo[2] = std::min(lo[2], At(m_marketValue, d));
    }
    for (int i = 0; i < 3; ++i) {
        ChartArea& a = m_areas[i];
        if (hi[i] < lo[i]) {
            a.mapTop = a.dataMax = kNoDataMax;
            a.mapBottom = a.dataMin = kNoDataMin;
            a.mapScale = a.inverseScale = 0;
            continue;
        }
        // A tenth of the span is added on either side: 10 to 20 becomes 9 to 21.
        if (hi[i] - lo[i] > 0.01) {
            const double D = (hi[i] - lo[i]) / 10;
            hi[i] += D;
            lo[i] -= D;
        } else {
            // A flat series (no cost, nothing held) keeps a range to map.
            hi[i] += 0.01;
            lo[i] -= 0.01;
        }
        a.mapTop = a.dataMax = hi[i];
        a.mapBottom = a.dataMin = lo[i];
        // Pixels for each unit of value. A plot 240 pixels high over a range of 12 gives 20; the
        // floor of 0.001 guards the division.
        a.mapScale = a.inverseScale = (a.plot.bottom - a.plot.top) / std::max(hi[i] - lo[i], 0.001);
    }
}

void CStockChartPane::DrawCandles(CDC& dc)
{
    const int half = int(m_barWidth * 0.5);
    CPaneGdiSet& set = PaneGdi();
    const int first = VisibleBegin(), end = VisibleEnd();
    CPen* old = set.SelectPen(dc, 5);
    // Two passes let each pen be selected once: rising bars with pen 5 first, then all others with
    // pen 6. The pen returned by the first selection is the one restored at the end.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            set.SelectPen(dc, 6);
        for (int d = first; d < end; ++d) {
            const KLineBar* b = Bar(d);
            if (!b || AllZero(*b))
                continue;
            // A bar that closes where it opened is not rising and falls to the second pass.
            const bool rising = b->close - b->open > 0.0001f;
            if (rising != (pass == 0))
                continue;
            const int x = m_x[size_t(d)];
            const int yo = ValueToY(0, b->open, 0), yh = ValueToY(0, b->high, 0), yl = ValueToY(0, b->low, 0),
                      yc = ValueToY(0, b->close, 0);
            const int top = std::min(yc, yo), bottom = std::max(yc, yo);
            if (rising) {
                // A rising body is hollow. Its close is the upper edge, and the wick is drawn in
                // two parts so that it does not cross the inside.
                CPaneGdiSet::DrawFrame(dc, x - half, yc, x + half, yo);
                CPaneGdiSet::DrawLine(dc, x, yc, x, yh);
                CPaneGdiSet::DrawLine(dc, x, yo, x, yl);
            } else if (bottom - top > 1) {
                // Here the wick can run through in one line, because the filled body is painted
                // over it afterwards.
                CPaneGdiSet::DrawLine(dc, x, yl, x, yh);
                set.FillBar(dc, x - half, top, x + half, bottom, 1);
            } else {
                // A body at most one pixel high would vanish as a filled bar, so a horizontal
                // stroke stands for it.
                CPaneGdiSet::DrawLine(dc, x - half, top, x + half + 1, top);
                CPaneGdiSet::DrawLine(dc, x, top, x, yh);
                CPaneGdiSet::DrawLine(dc, x, bottom, x, yl);
            }
        }
    }
    set.RestorePen(dc, old);
}

void CStockChartPane::DrawCostLine(CDC& dc)
{
    CPen* old = PaneGdi().SelectPen(dc, 13);
    std::vector<POINT> line;
    // Draws one unbroken run of days and empties it. Polyline needs two points, so a run of a
    // single day becomes a stroke one pixel long.
    auto flush = [&] {
        if (line.size() > 1)
            dc.Polyline(line.data(), int(line.size()));
        else if (line.size() == 1)
            CPaneGdiSet::DrawLine(dc, line[0].x, line[0].y, line[0].x + 1, line[0].y);
        line.clear();
    };
    for (int d = VisibleBegin(); d < VisibleEnd(); ++d) {
        const float cost = Cost(d);
        // Days without a cost or a holding end the run, so the line is not drawn across a time
        // when nothing was held.
        if (cost >= 0.0001f && d < int(m_holding.size()) && m_holding[size_t(d)] != 0)
            line.push_back(POINT{m_x[size_t(d)], ValueToY(0, cost, 0)});
        else
            flush();
    }
    // A run that reaches the last visible day has no later gap to end it.
    flush();
    PaneGdi().RestorePen(dc, old);
}

void CStockChartPane::DrawCurve(CDC& dc, int area, const std::vector<double>& values, int pen)
{
    const ChartArea& a = m_areas[area];
    // The crossed bounds from ComputeRanges mean that the area has no values to map.
    if (a.dataMax < a.dataMin)
        return;
    std::vector<POINT> line;
    for (int d = VisibleBegin(); d < VisibleEnd(); ++d) {
        const KLineBar* b = Bar(d);
        // Days without prices are left out and their neighbours joined directly, unlike the cost
        // line, which breaks.
        if (b && !AllZero(*b))
            line.push_back(POINT{m_x[size_t(d)], ValueToY(area, At(values, d), 0)});
    }
    if (!line.empty()) {
        CPen* old = PaneGdi().SelectPen(dc, pen);
        dc.Polyline(line.data(), int(line.size()));
        PaneGdi().RestorePen(dc, old);
    }
    // A dotted line at value 0 that ends before the scale at the right.
    const int y0 = ValueToY(area, 0, 0);
    CPaneGdiSet::DrawLineWithPen(dc, m_chartRect.left, y0, m_chartRect.right - kChartScaleWidth, y0, ModuleColour(5),
                                 PS_DOT, 1);
}

void CStockChartPane::DrawIcons(CDC& dc)
{
    const int s = SeriesOf(m_market, m_code);
    // Without a series there are no trade marks, but close-outs are still looked at below.
    const std::vector<uint8_t>* marks = s >= 0 ? &m_series[size_t(s)].marks : nullptr;
    const int end = std::min<int>(m_totalBars, int(m_x.size()));
    const int bottom = m_areas[0].rect.bottom;
    for (int d = VisibleBegin(); d < end; ++d) {
        const KLineBar* b = Bar(d);
        if (!b || AllZero(*b))
            continue;
        const int x = m_x[size_t(d)];
        const float cost = Cost(d);
        // The arrows hang on the cost line, or on the close when the day has no cost.
        const int y0 = ValueToY(0, cost >= 0.001f ? double(cost) : double(b->close), 0);
        const uint8_t mark = marks && d < int(marks->size()) ? (*marks)[size_t(d)] : 0;
        // Bit 1 marks a buy and bit 2 a sell, and a day may carry both. The arrows are seven
        // pixels wide, so x - 3 puts their tip on the bar. The sell arrow is six pixels high and
        // starts nine above, which keeps it clear of the buy arrow below the point.
        if (mark & 1)
            DrawBuyIcon(dc, x - 3, y0 + 3);
        if (mark & 2)
            DrawSellIcon(dc, x - 3, y0 - 9);
        if (d < int(m_closeOuts.size()) && m_closeOuts[size_t(d)].kind == 2) {
            // A close-out at exactly zero shows the profit icon.
            if (m_closeOuts[size_t(d)].profit >= 0)
                DrawProfitIcon(dc, x, bottom - 13);
            else
                DrawLossIcon(dc, x, bottom - 13);
        }
    }
}

int CStockChartPane::OnPaint()
{
    // The callback draws from back to front, so the cost line and the icons lie over the candles.
    PaintChart("个股分析图 ", kPanelWidth, [this](CDC& mem) {
        if (!m_bars)
            return;
        DrawCandles(mem);
        DrawCostLine(mem);
        DrawCurve(mem, 1, m_profit, 12);
        DrawCurve(mem, 2, m_marketValue, 13);
        DrawIcons(mem);
    });
    // Forced, because a repaint needs the panel again even when its day is unchanged. It shows the
    // last visible day until the pointer or a key moves it.
    DrawDetailPanel(m_lastVisible, true);
    return 0;
}

void CStockChartPane::DrawAreaCaption(CDC& dc, int area, int barIndex)
{
    if (!m_bars || m_totalBars <= 0)
        return;
    // barIndex counts from the first visible bar; the clamp turns a position beside the bars into
    // the nearest one.
    const int bar = std::clamp(m_firstVisible + barIndex, 0, m_totalBars - 1);
    CCaptionRow row(dc);
    switch (area) {
    case 0: {
        const std::string user = UserNickname();
        static const KLineBar none{};
        // A day without a bar shows prices of 0.00 in place of reading through a null pointer.
        const KLineBar& b = Bar(bar) ? *Bar(bar) : none;
        row.Put(ModuleColour(9), "个股分析图 用户:%s 股票:%s", user.c_str(), SecurityName().c_str());
        row.Put(ModuleColour(3), "成本价：%.2f  开：%.2f 高：%.2f 收：%.2f 低：%.2f", double(Cost(bar)), double(b.open),
            double(b.high), double(b.close), double(b.low));
        break;
    }
    case 1:
        row.Put(ModuleColour(9), "个股盈亏曲线");
        row.Put(ModuleColour(3), "%.2f ", At(m_profit, bar));
        break;
    case 2:
        row.Put(ModuleColour(9), "个股市值曲线");
        row.Put(ModuleColour(18), "%.2f ", At(m_marketValue, bar));
        break;
    default: break;
    }
}

int CStockChartPane::GetTipText(int x, int y)
{
    if (m_series.empty() || !m_bars || RefCount() <= 0)
        return 0;
    const POINT p{x - m_rect.left, y - m_rect.top};
    const int area = AreaAt(p);
    if (area < 0)
        return 0;
    if (m_tip)
        m_tip->SetMaxTipWidth(198);
    if (area != 0)
        return 1;
    const ChartArea& a = m_areas[0];
    const int k = std::clamp(m_firstVisible + XToIndex(p.x), 0, m_totalBars - 1);
    const std::string name = SecurityName();
    auto head = [&](int j) {
        const uint32_t date = uint32_t(m_ref[j].date);
        char text[260];
        // The date is a decimal number: 20240315 splits into 2024, 03 and 15.
        std::snprintf(text, sizeof text, "%s\n%04u/%02u/%02u", name.c_str(), date / 10000, date / 100 % 100,
                      date % 100);
        m_tipText = text;
    };
    char line[200];
    // The day's prices, when the point lies on the bar's candle between its
    // high and its low.
    auto priceTip = [&] {
        const KLineBar* b = Bar(k);
        // Pixel rows grow downwards, so the high has the smaller y. A point above the high or
        // below the low gets no price text.
        if (!b || AllZero(*b) || p.y < ValueToY(0, b->high, 0) || p.y > ValueToY(0, b->low, 0))
            return;
        head(k);
        std::snprintf(line, sizeof line, "\n开盘:%6.2f\n最高:%6.2f\n最低:%6.2f\n收盘:%6.2f\n量:%9d", double(b->open),
                      double(b->high), double(b->low), double(b->close), int(b->volume));
        m_tipText += line;
    };
    // The top area has three bands: above the plot only the candle counts, inside it the trades
    // come first, and below it the close-out icons are looked up.
    if (p.y >= a.rect.top && p.y <= a.plot.top) {
        priceTip();
    } else if (p.y > a.plot.top && p.y < a.plot.bottom) {
        const int s = SeriesOf(m_market, m_code);
        if (s < 0)
            return 1;
        const std::vector<uint8_t>& marks = m_series[size_t(s)].marks;
        // The search reaches 3 pixels to the left and 30 to the right of the pointer, and the
        // first marked day in it wins.
        const int from = m_firstVisible + XToIndex(std::max(p.x - 3, 0));
        const int to = m_firstVisible + XToIndex(p.x + 30);
        int j = -1;
        for (int i = std::max(from, 0); i <= to && i < m_totalBars && i < int(marks.size()); ++i)
            if (marks[size_t(i)]) {
                j = i;
                break;
            }
        if (j < 0) {
            // No trade within reach: over a candle, the day's prices.
            priceTip();
            return 1;
        }
        head(j);
        const uint32_t date = uint32_t(m_ref[j].date);
        for (const JournalRecord& row : m_journal) {
            // Stopping here relies on the journal being in ascending order of date.
            if (row.date > date)
                break;
            if (row.date != date || !RowOfSecurity(row, m_market, m_code))
                continue;
            const BusinessCodeEntry* e = StockCodeEntry(row);
            // Rows with an unknown code or without the trade flag are left out of the list of
            // trades.
            if (!e || !e->tradeFlag)
                continue;
            std::snprintf(line, sizeof line, "\n%s %5.2f 量:%d", e->name.c_str(), double(row.price) * 0.001,
                          int(row.quantity));
            m_tipText += line;
        }
        std::snprintf(line, sizeof line, "\n----------------\n当前持仓:%u \n当前市值:%.2f \n当前盈亏:%.2f \n成本价:%.2f",
                      unsigned(m_holding[size_t(k)]), At(m_marketValue, k), At(m_profit, k), double(Cost(k)));
        m_tipText += line;
    } else if (p.y >= a.plot.bottom && p.y < a.rect.bottom) {
        // Four pixels to either side are enough to hit a close-out icon, and days without one are
        // passed over.
        const int from = m_firstVisible + XToIndex(std::max(p.x - 4, 0));
        const int to = m_firstVisible + XToIndex(p.x + 4);
        int j = -1;
        for (int i = std::max(from, 0); i <= to && i < int(m_closeOuts.size()); ++i)
            if (m_closeOuts[size_t(i)].kind == 2) {
                j = i;
                break;
            }
        if (j < 0)
            return 1;
        head(j);
        static const char* const kFormats[3] = {"\n了结点盈亏:%.2f元", "\n了结点盈亏:%.2f港币", "\n了结点盈亏:%.2f美元"};
        std::snprintf(line, sizeof line, kFormats[std::clamp(m_currency, 0, 2)], m_closeOuts[size_t(j)].profit);
        m_tipText += line;
        std::snprintf(line, sizeof line, "\n成本价:%.2f", double(Cost(j)));
        m_tipText += line;
    }
    return 1;
}

// Draws the panel off screen and copies it to the window in one step. The journal rows change
// rarely, so moving from day to day repaints just the bottom block with that day's figures.
void CStockChartPane::DrawDetailPanel(int k, bool force)
{
    if (!m_prepared || !m_bars || m_totalBars <= 0)
        return;
    k = std::clamp(k, 0, m_totalBars - 1);
    if (k == m_panelBar && !force)
        return;
    m_panelBar = k;
    CHostDC host(m_host);
    const int H = m_rect.bottom - m_rect.top;
    if (!host.canDraw() || H <= 0)
        return;
    // Folds what the rows depend on into one number: visible range, journal length, height and
    // market. The code is compared separately, and a difference in either brings the rows back.
    const int64_t rowsKey = (int64_t(m_firstVisible) << 40) ^ (int64_t(m_lastVisible) << 20) ^
                            (int64_t(m_journal.size()) << 4) ^ int64_t(H) ^ (int64_t(m_market) << 62);
    const bool rows = force || rowsKey != m_panelRowsKey || std::strncmp(m_panelCode, m_code, 6) != 0;
    // Only the bottom block when the rows on the window are still right.
    const int top = rows ? 0 : std::max(H - 106, 0);
    CDC mem;
    mem.CreateCompatibleDC(&host);
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(&host, kPanelWidth, H - top))
        return;
    mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, kPanelWidth, H - top, ModuleColour(0));
    mem.SetBkMode(TRANSPARENT);
    CFont* oldFont = PaneGdi().SelectFont(mem, 0);
    if (rows) {
        m_panelRowsKey = rowsKey;
        std::memcpy(m_panelCode, m_code, sizeof m_panelCode);
        DrawPanelRows(mem, H);
        DrawApplicationIcon(mem, 180, 0);
    }
    // Measuring from the bottom lets the same offsets serve both bitmap heights.
    const int B = H - top; // the panel's bottom in the bitmap
    CPaneGdiSet::DrawLineWithPen(mem, 0, B - 104, kPanelWidth, B - 104, ModuleColour(1), PS_SOLID, 1);
    CPaneGdiSet::DrawLineWithPen(mem, 0, B - 105, kPanelWidth, B - 105, ModuleColour(1), PS_SOLID, 1);
    const COLORREF c18 = ModuleColour(18);
    const double cost = Cost(k);
    CPaneGdiSet::TextOutF(nullptr, mem, 0, B - 100, c18, "持  仓：%u", unsigned(m_holding[size_t(k)]));
    CPaneGdiSet::TextOutF(nullptr, mem, 0, B - 80, c18, "市  值：%.2f", At(m_marketValue, k));
    CPaneGdiSet::TextOutF(nullptr, mem, 0, B - 60, c18, "盈  亏：%.2f", At(m_profit, k));
    CPaneGdiSet::TextOutF(nullptr, mem, 0, B - 40, c18, "成本价：%.2f", cost);
    const KLineBar* b = Bar(k);
    // A close of 11 on a cost of 10 shows 10.00%. Costs up to 0.01 show 0%, which also keeps the
    // division away from zero.
    if (cost > 0.01 && b)
        CPaneGdiSet::TextOutF(nullptr, mem, 0, B - 20, c18, "回报率：%.2f%%", (double(b->close) - cost) * 100 / cost);
    else
        CPaneGdiSet::TextOutF(nullptr, mem, 0, B - 20, c18, "回报率：0%%");
    PaneGdi().RestoreFont(mem, oldFont);
    host.BitBlt(m_rect.right, m_rect.top + top, kPanelWidth, H - top, &mem, 0, 0, SRCCOPY);
}

void CStockChartPane::DrawPanelRows(CDC& mem, int H)
{
    {
        const char* title = "个股交易明细";
        const CSize size = MeasurePaneText(mem, title);
        mem.SetTextColor(ModuleColour(18));
        DrawPaneText(mem, (kPanelWidth - size.cx) / 2, 4, title);
    }
    // The rows of the visible period.
    auto dateAt = [&](int d) {
        // The security's own bar gives the date where it has one; otherwise the reference series
        // supplies the date of that position.
        const KLineBar* b = Bar(std::clamp(d, 0, m_totalBars - 1));
        return b && b->date ? uint32_t(b->date) : uint32_t(m_ref[std::clamp(d, 0, m_totalBars - 1)].date);
    };
    const uint32_t from = dateAt(m_firstVisible), to = dateAt(m_lastVisible);
    int y = 26;
    for (const JournalRecord& row : m_journal) {
        // Rows start at 26 and are 20 pixels apart. With a height of 500 the last one taken is at
        // 346, well above the bottom block that begins at 395. The date test again relies on
        // ascending order.
        if (row.date > to || y > H - 140)
            break;
        if (row.date < from || !RowOfSecurity(row, m_market, m_code))
            continue;
        const std::string code = StockBusiness(row);
        const BusinessCodeEntry* e = StockCodeEntry(row);
        const std::string business = e ? e->name : code;
        // These four codes are shown in the form of a trade even when the table has no entry or no
        // trade flag for them.
        const bool buyLike = code == "4012" || code == "4015" || code == "4014" || code == "4016";
        if ((e && e->tradeFlag) || buyLike) {
            // Colour 3 goes to code 4012 and to the other three where the trade flag is missing;
            // flagged trades with any other code get colour 4.
            const COLORREF colour = ModuleColour(code == "4012" || (buyLike && !(e && e->tradeFlag)) ? 3 : 4);
            CPaneGdiSet::TextOutF(nullptr, mem, 0, y, colour, "%u %s     %.2f", unsigned(row.date), business.c_str(),
                                  double(row.price) * 0.001);
            CPaneGdiSet::TextOutRightF(nullptr, mem, 0, y, colour, kPanelWidth, "%d", int(row.quantity));
        } else {
            const COLORREF colour = ModuleColour(code == "2001" ? 3 : 4);
            CPaneGdiSet::TextOutF(nullptr, mem, 0, y, colour, "%u %s", unsigned(row.date), business.c_str());
            // Entries that are no trade have no useful price or quantity to show, so the amount
            // appears instead, turned from thousandths into units.
            CPaneGdiSet::TextOutRightF(nullptr, mem, 0, y, colour, kPanelWidth, "%.2f", double(row.amount) * 0.001);
        }
        y += 20;
    }
}

} // namespace moxavel
