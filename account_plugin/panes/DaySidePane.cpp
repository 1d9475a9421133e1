/*
 * Paints the journal rows or the positions beside a chart into a memory bitmap and copies that to
 * the host window. The selected bar, the currency, the rows and the chart are set from outside;
 * the pane borrows those pointers and owns only its tab strip. WM_SIZE has to come before
 * WM_PAINT, because it computes the m_client rectangle that the drawing methods measure against.
 * They work in coordinates relative to the pane, and the pane's position is added only in the
 * final copy.
 */
#include "account_plugin/panes/DaySidePane.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/panes/ChartPane.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"
#include "account_plugin/ui/TabStripWnd.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace moxavel {

namespace {

// The name of a security, empty when the market link does not know it.
std::string SideSecurityName(const char* code, int market)
{
    // A six-character code may fill its field without a terminator, so the length is bounded.
    const std::string c(code, strnlen(code, 6));
    if (CBrokerData* data = Module().data) {
        const SecurityInfo info = data->GetSecurityInfo(c.c_str(), market);
        return std::string(info.name, strnlen(info.name, sizeof info.name));
    }
    // Without broker data the code stands in for the name, so DrawPositions does not skip the row
    // as nameless.
    return c;
}

} // namespace

CDaySidePane::CDaySidePane(HWND host) : m_host(host)
{
    // The strip is a window: only over a host view.
    if (QWidget* parent = HostWidget(host)) {
        m_strip = new CTabStripWnd(host);
        m_strip->Create(parent, 1002);
    }
}

CDaySidePane::~CDaySidePane()
{
    delete m_strip;
    m_strip = nullptr;
}

void CDaySidePane::SelectTab(int tab)
{
    // Written in both cases, but SelectedTab reads it only when there is no strip.
    m_selectedWithoutStrip = tab;
    if (m_strip)
        m_strip->SelectTab(tab);
}

int CDaySidePane::SelectedTab() const { return m_strip ? m_strip->selected : m_selectedWithoutStrip; }

int CDaySidePane::ProcessMsg(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // The strip's height is taken off the bottom, so the tab bodies end where the strip
        // begins.
        m_client = RECT{0, 0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top - kChartDateHeight};
        if (m_strip) {
            m_strip->AddTab(2, "市值", int(WM_PAINT), 0, 0, 0);
            m_strip->AddTab(1, "持仓", int(WM_PAINT), 0, 0, 0);
            m_strip->AddTab(0, "明细", int(WM_PAINT), 0, 0, 0);
            m_strip->SetPosition(nullptr, m_rect.left, m_rect.bottom - kChartDateHeight, m_rect.right - m_rect.left,
                                 kChartDateHeight, 0);
            // A Qt widget without a parent would open as a window of its own, so the strip is
            // shown only when it has one.
            if (m_strip->parentWidget())
                m_strip->show();
        }
        break;
    case WM_PAINT: OnPaint(); break;
    case WM_SHOWWINDOW:
        if (m_strip && m_strip->parentWidget())
            m_strip->setVisible(wParam != 0);
        break;
    case WM_LBUTTONDOWN: {
        CHostDC dc(m_host);
        OnLButtonDown(dc, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
    }
    case WM_RBUTTONDOWN: {
        CHostDC dc(m_host);
        OnRButtonDown(dc, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
    }
    case WM_USER: SetUser(int(wParam)); break;
    default: break;
    }
    return 0;
}

int CDaySidePane::OnPaint()
{
    const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
    // A pane no taller than the strip has no body to draw, and the bitmap needs a positive size.
    if (w <= 0 || h <= kChartDateHeight)
        return 0;
    CHostDC host(m_host);
    if (!host.canDraw())
        return 0;
    CDC mem;
    mem.CreateCompatibleDC(&host);
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(&host, w, h))
        return 0;
    mem.SelectObject(&bitmap);
    PaneGdi().FillBarRect(mem, RECT{m_client.left, m_client.top, m_client.right - 1, m_client.bottom}, 6);
    mem.SetBkMode(TRANSPARENT);
    CFont* oldFont = PaneGdi().SelectFont(mem, 1);
    CPen* oldPen = PaneGdi().SelectPen(mem, 0);
    if (m_strip)
        m_strip->update();
    // Tabs 1 and 2 share one method; its flag switches from quantities with profit to market
    // values.
    switch (SelectedTab()) {
    case 0: DrawDetails(mem); break;
    case 1: DrawPositions(mem, 0); break;
    case 2: DrawPositions(mem, 1); break;
    default: break;
    }
    PaneGdi().RestorePen(mem, oldPen);
    PaneGdi().RestoreFont(mem, oldFont);
    // The copy stops above the strip, so the bitmap's unpainted bottom lines do not reach its
    // area.
    host.BitBlt(m_rect.left, m_rect.top, w, h - kChartDateHeight, &mem, 0, 0, SRCCOPY);
    if (m_strip)
        m_strip->update();
    return 0;
}

// The parameter is a reference to the array, so sizeof gives its full 100 bytes rather than the
// size of a pointer.
bool CDaySidePane::DetailValue(const JournalRecord& row, char (&value)[100], COLORREF* colour)
{
    const std::string code(row.business, strnlen(row.business, sizeof row.business));
    value[0] = 0;
    if (code == "4011" || code == "4012") {
        // Widening to 64 bits before abs keeps the most negative 32-bit quantity representable. A
        // quantity of -500 prints as 500, and the direction shows only in the colour.
        std::snprintf(value, sizeof value, "%u", unsigned(std::abs(int64_t(row.quantity))));
        *colour = ModuleColour(code == "4011" ? 6 : 3);
        return true;
    }
    if (code == "2001") {
        // Amounts are stored in thousandths: 1234500 prints as 1234.50.
        std::snprintf(value, sizeof value, "%.2f", double(row.amount) * 0.001);
        *colour = ModuleColour(3);
        return false;
    }
    if (code == "2002") {
        // The sign is turned for this code, so an amount of -500000 prints as 500.00.
        std::snprintf(value, sizeof value, "%.2f", -double(row.amount) * 0.001);
        *colour = ModuleColour(6);
        return false;
    }
    return true; // no value; the colour of the row before
}

void CDaySidePane::DrawDetails(CDC& dc)
{
    CPaneGdiSet::DrawLineWithPen(dc, 0, 1, m_client.right, 1, ModuleColour(1), PS_SOLID, 1);
    CFont* old = PaneGdi().SelectFont(dc, 0);
    const int F = MeasurePaneText(dc, "AAAABBBBC").cx;
    int y = 2;
    // Lives outside the loop because DetailValue leaves it alone for codes without a value; such a
    // row takes the colour of the last drawn row, or this one if it comes first.
    COLORREF colour = ModuleColour(9);
    for (int i = 0; i < m_rowCount && m_rows; ++i) {
        const JournalRecord& row = m_rows[i];
        int currency;
        std::string name;
        if (IsSecurityKind(row.kind)) {
            const int market = MarketOfKind(row.kind);
            const std::string code(row.code, strnlen(row.code, sizeof row.code));
            // A security's currency follows from its code and market, not from the currency digit
            // in the row.
            currency = CurrencyOfClass(SecurityClassOf(code.c_str(), market));
            name = SideSecurityName(row.code, market);
        } else {
            // Money rows and rows of other kinds: the row's currency digit.
            currency = row.currency - '0';
        }
        // Skipped before y advances, so rows of other currencies leave no gaps.
        if (currency != m_currency)
            continue;
        SIZE date{};
        CPaneGdiSet::TextOutF(&date, dc, 5, y, ModuleColour(9), " %04u%02u%02u", row.date / 10000, row.date / 100 % 100,
                              row.date % 100);
        const std::string code(row.business, strnlen(row.business, sizeof row.business));
        char value[kPaneFormatLimit] = "";
        if (!DetailValue(row, value, &colour))
            name.clear();
        const int nameX = date.cx + 7;
        if (!name.empty())
            CPaneGdiSet::TextOutF(nullptr, dc, nameX, y, colour, "%s", name.c_str());
        // A named row reserves F pixels, the width of nine sample characters, for the name.
        // Without a name the business text moves up close to the date.
        const int column = name.empty() ? date.cx + 12 : nameX + F;
        // find is used instead of operator[], so painting adds no entries to the shared table.
        const auto entry = BusinessCodes().find(code);
        SIZE business{};
        CPaneGdiSet::TextOutF(&business, dc, column, y, colour, "%s",
                              entry == BusinessCodes().end() ? "" : entry->second.name.c_str());
        const int from = column + business.cx;
        // The width is kept at 1 or more when the business text already reaches the right edge.
        if (value[0])
            CPaneGdiSet::TextOutRightF(nullptr, dc, from, y, colour, std::max<int>(m_client.right - from, 1), "%s",
                                       value);
        y += 20;
        // With a bottom of 300 the limit is 260: the row at 242 is drawn, the next would start at
        // 262, and the loop ends.
        if (m_client.bottom - 40 < y)
            break;
    }
    PaneGdi().RestoreFont(dc, old);
}

void CDaySidePane::DrawPositions(CDC& dc, int valueFlag)
{
    // The bar indexes both the day states and m_ref, so it is checked against both lengths before
    // either is read.
    if (!m_chart || m_chart->m_dayStates.empty() || m_currentBar < 0 ||
        m_currentBar >= int(m_chart->m_dayStates.size()) || m_currentBar >= m_chart->m_totalBars || !m_chart->m_ref)
        return;
    // The clamp keeps the index inside the three currencies even if m_currency holds something
    // else.
    const auto& held = m_chart->m_dayStates[size_t(m_currentBar)].quantities[std::clamp(m_currency, 0, 2)];
    if (held.empty())
        return;
    CFont* old = PaneGdi().SelectFont(dc, 0);
    const int E = MeasurePaneText(dc, "AAAABBBBC").cx;
    const uint32_t date = uint32_t(m_chart->m_ref[m_currentBar].date);
    CPaneGdiSet::TextOutF(nullptr, dc, 50, 2, ModuleColour(18), "%04u年 %02u月 %02u日", date / 10000,
                          date / 100 % 100, date % 100);
    CPaneGdiSet::DrawLineWithPen(dc, 0, 20, m_client.right, 20, ModuleColour(1), PS_SOLID, 1);
    CPaneGdiSet::TextOutF(nullptr, dc, 0, 22, ModuleColour(5), "股票名称");
    int X;
    // X is the right-hand text column and also fixes where the bars begin. With E = 63 the value
    // tab has X = 114 and bars from 154; the position tab has X = 144 and bars from there.
    if (valueFlag) {
        X = 2 * E - 12;
        CPaneGdiSet::TextOutF(nullptr, dc, X, 22, ModuleColour(5), "市值");
    } else {
        X = 2 * E + 18;
        CPaneGdiSet::TextOutF(nullptr, dc, E + 18, 22, ModuleColour(5), "盈亏");
        CPaneGdiSet::TextOutF(nullptr, dc, X, 22, ModuleColour(5), "持仓");
    }
    CPaneGdiSet::DrawLineWithPen(dc, 0, 42, m_client.right, 42, ModuleColour(1), PS_SOLID, 1);
    // The values: quantities, or market values where the day has a close.
    std::map<SecurityKeyText, double> values;
    double M = 0;
    for (const auto& [key, quantity] : held) {
        double v = quantity;
        if (valueFlag && key.size() > 1) {
            const KLineBar* rec = nullptr;
            const int s = m_chart->m_seriesIndex.count(key) ? m_chart->m_seriesIndex.at(key) : -1;
            if (s >= 0 && m_currentBar < int(m_chart->m_series[size_t(s)].aligned.size()))
                rec = &m_chart->m_series[size_t(s)].aligned[size_t(m_currentBar)];
            // Market values are held in thousandths: a close of 12.5 times 200 units gives
            // 2500000, printed later as 2500.000.
            if (rec && rec->close > 0.0001)
                v = std::trunc(double(rec->close) * quantity * 1000);
        }
        values[key] += v;
        M = std::max(M, values[key]);
    }
    const int barStart = X + (valueFlag ? 40 : 0);
    // The bars get the room right of barStart less a 4-pixel margin. For a width of 220 and
    // barStart 144 that is 72 pixels; a largest quantity of 7200 makes the scale 100, so 3600
    // draws 36 pixels, up to x 180.
    const double span = m_client.right - m_client.left - barStart - 4;
    // With no largest value (or no room) every bar is empty.
    const double scale = span > 0 ? M / span : 0;
    int y = 45;
    for (const auto& [key, quantity] : held) {
        if (key.size() < 2)
            continue;
        // A key is one market digit followed by the security code, which is why shorter keys are
        // skipped above.
        const int market = key[0] - '0';
        const std::string code = key.substr(1);
        const std::string name = SideSecurityName(code.c_str(), market);
        // A nameless position takes no line, though its value has already counted towards the bar
        // scale.
        if (name.empty())
            continue;
        const double value = values[key];
        int right = barStart;
        // The lower bound stops a negative value from drawing a bar to the left of its start.
        if (scale > 0 && std::isfinite(value / scale))
            right = std::max(barStart, ChartPixel(value / scale + barStart));
        PaneGdi().FillBar(dc, barStart, y + 4, right, y + 14, 8);
        CPaneGdiSet::TextOutF(nullptr, dc, 2, y, TableColour(8), "%s", name.c_str());
        if (valueFlag) {
            CPaneGdiSet::TextOutRightF(nullptr, dc, 0, y, ModuleColour(18), X - 4, "%.3f", value * 0.001);
        } else {
            const double profit = double(m_chart->PositionProfit(key, m_currentBar)) * 0.001;
            CPaneGdiSet::TextOutRightF(nullptr, dc, 0, y, ModuleColour(18), X - 50, "%.0f", profit);
            CPaneGdiSet::TextOutRightF(nullptr, dc, 0, y, ModuleColour(18), X - 4, "%u", unsigned(quantity));
        }
        // Tested after drawing, so with a bottom of 300 the row at 245 still appears and is the
        // last.
        if (y + 19 > m_client.bottom - 40)
            break;
        y += 20;
    }
    PaneGdi().RestoreFont(dc, old);
}

} // namespace moxavel
