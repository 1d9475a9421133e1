// How a chart follows the mouse and the keys: the crosshair (mouse) and the
// bar cursor (keyboard), the tooltip, the rubber-band zoom, the currency
// menu of the corner, the cursor keys, zoom by Up and Down, scrolling and
// Esc. Cursor points are host view coordinates.

#include "account_plugin/panes/ChartPane.h"

#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/panes/DaySidePane.h"
#include "account_plugin/ui/FlatEdit.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"

#include "platform/hotkey/HotKey.h"

#include "shared/TextConvert.h"

#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace moxavel {

namespace {

// Exclusive-or of module colours 0 and 9: drawn with R2_XORPEN over a pixel of colour 0 it shows
// colour 9, and drawn a second time it gives the old pixel back.
COLORREF ChartCrosshairColour() { return ModuleColour(0) ^ ModuleColour(9); }

constexpr WPARAM kChartKeyEscape = 27;
constexpr WPARAM kChartKeyEnd = 35;
constexpr WPARAM kChartKeyHome = 36;
constexpr WPARAM kChartKeyLeft = 37;
constexpr WPARAM kChartKeyUp = 38;
constexpr WPARAM kChartKeyRight = 39;
constexpr WPARAM kChartKeyDown = 40;

} // namespace

// Draws and erases alike, since a second call with the same point undoes the first. A caller that
// moves the cursor therefore calls it with the old point, changes the point, and calls it again.
// The mouse point wins over the key point, and a zero point means no crosshair is on the screen,
// so nothing is drawn.
void CChartPane::DrawCrosshair(CDC& dc)
{
    POINT p;
    if (m_mouseMode && m_mousePoint.x > 0)
        p = m_mousePoint;
    else if (m_keyMode && (m_keyPoint.x >= 1 || m_keyPoint.y >= 1))
        p = m_keyPoint;
    else
        return;
    if (!dc.canDraw())
        return;
    const int old = dc.SetROP2(R2_XORPEN);
    CPen pen(PS_SOLID, 1, ChartCrosshairColour());
    CPen* oldPen = dc.SelectObject(&pen);
    CPaneGdiSet::DrawLine(dc, p.x, m_rect.top + m_chartRect.top, p.x, m_rect.bottom - kChartDateHeight);
    CPaneGdiSet::DrawLine(dc, m_rect.left + m_chartRect.left, p.y, m_rect.right - kChartScaleWidth, p.y);
    if (oldPen)
        dc.SelectObject(oldPen);
    dc.SetROP2(old);
}

// Takes down whichever crosshair is shown, the mouse's as well as the keyboard's. The erasing has
// to come first, while the modes and points still are those it was drawn with. Both modes end at
// 0, so a caller that goes on with a cursor sets its mode afterwards.
int CChartPane::EndKeyboardCursor(CDC& dc)
{
    DrawCrosshair(dc);
    m_mousePoint = POINT{};
    m_keyPoint = POINT{};
    m_mouseMode = 0;
    m_keyMode = 0;
    return 0;
}

int CChartPane::OnMouseMove(CDC& dc, int x, int y)
{
    // 1.
    if (x == m_baseMouse.x && y == m_baseMouse.y)
        return 0;
    // Kept apart from m_lastMouse, which FollowMouse sets after the strips are drawn; each of the
    // two filters repeated moves at its own level.
    m_baseMouse = POINT{x, y};
    // 2.
    const int i = XToIndex(x - m_rect.left);
    (void)i;
    // 3. The tip of the point.
    if (m_tip) {
        m_tip->hide();
        m_tipText.clear();
        if (GetTipText(x, y))
            m_tip->Activate(1);
        if (QWidget* w = HostWidget(m_host))
            m_tip->UpdateTipText(ConvertText(m_tipText.c_str()), w);
    }
    // 4.
    UpdateSidePane(x);
    // 5.
    if (m_keyMode) {
        // The mouse takes the cursor over from the keyboard. The mouse point is zero after this,
        // so the first DrawCrosshair of step 6 erases nothing and the second draws the new lines.
        EndKeyboardCursor(dc);
        m_mouseMode = 1;
    }
    // 6.
    const bool inside = x < m_rect.right - kChartScaleWidth && y < m_rect.bottom - kChartDateHeight;
    if (m_mouseMode && inside) {
        // The captions are painted between erasing and drawing. If the crosshair stayed on the
        // screen, the caption strips would overwrite parts of it, and the next exclusive-or would
        // leave those parts behind.
        DrawCrosshair(dc);
        m_mousePoint = POINT{x, y};
        DrawCursorValues(dc, x, y);
        DrawCrosshair(dc);
    }
    // 7. The rubber band of a drag zoom.
    if (m_dragZoom && std::abs(m_dragStart.x - x) > 10) {
        const int old = dc.SetROP2(R2_XORPEN);
        // A last point with y 0 means that no band has been drawn since the press, so there is
        // none to erase.
        if ((x != m_dragLast.x || y != m_dragLast.y) && m_dragLast.y != 0)
            DrawRectWithPen(dc, m_dragStart.x, m_dragStart.y, m_dragLast.x, m_dragLast.y, ChartCrosshairColour(),
                            PS_SOLID, 1);
        m_dragLast = POINT{x, y};
        DrawRectWithPen(dc, m_dragStart.x, m_dragStart.y, x, y, ChartCrosshairColour(), PS_SOLID, 1);
        dc.SetROP2(old);
        return 0;
    }
    // 8.
    if (!inside) {
        DrawCrosshair(dc);
        m_mousePoint = POINT{};
    }
    return 0;
}

// For panes whose mouse handling adds the strips to the base's crosshair. Returns false when the
// point is the one already handled, true when the strips were redrawn. OnPaint later reuses
// m_lastMouse to paint the strips for the same point.
bool CChartPane::FollowMouse(CDC& dc, int x, int y)
{
    if (x == m_lastMouse.x && y == m_lastMouse.y)
        return false;
    // The qualified name bypasses the virtual call, so an OnMouseMove override can call
    // FollowMouse without ending up in itself again.
    CChartPane::OnMouseMove(dc, x, y);
    // The base drew the cursor values already when its crosshair moved.
    if (!(m_mouseMode && x < m_rect.right - kChartScaleWidth && y < m_rect.bottom - kChartDateHeight))
        DrawCursorValues(dc, x, y);
    DrawDateAxis(dc, x, y);
    DrawScaleColumn(dc, x, y, 1);
    m_lastMouse = POINT{x, y};
    return true;
}

// Takes a pane-relative point, like the area rectangles. PtInRect leaves out the right and bottom
// edges, so a point on the border of two stacked areas belongs to the lower one; -1 means no area.
int CChartPane::AreaAt(POINT p) const
{
    for (int i = 0; i < m_areaCount; ++i)
        if (::PtInRect(&m_areas[i].rect, p))
            return i;
    return -1;
}

// Areas are stored relative to the pane, while the mouse arrives in host coordinates: the hit test
// subtracts m_rect's corner and the confining rectangle adds it back. The drag points stay in host
// coordinates.
int CChartPane::OnLButtonDown(CDC&, int x, int y)
{
    // 1. A press in a plot starts a drag zoom there.
    const POINT p{x - m_rect.left, y - m_rect.top};
    for (int a = 0; a < m_areaCount; ++a) {
        m_dragLast = POINT{};
        m_dragStart = POINT{};
        if (::PtInRect(&m_areas[a].plot, p)) {
            const RECT& r = m_areas[a].plot;
            ConfineMouse(RECT{r.left + m_rect.left, r.top + m_rect.top, r.right + m_rect.left, r.bottom + m_rect.top});
            m_dragZoom = 1;
            break;
        }
    }
    // 2.
    m_dragStart = POINT{x, y};
    m_buttonDown = 1;
    // 3. The corner under the scale column: the currency menu.
    const RECT corner{m_rect.right - kChartScaleWidth, m_rect.bottom - kChartDateHeight, m_rect.right, m_rect.bottom};
    if (::PtInRect(&corner, POINT{x, y}) && (m_kind == 32 || m_kind == 16))
        ShowCurrencyMenu(x, y);
    return 0;
}

int CChartPane::OnLButtonUp(CDC&, int x, int)
{
    // 1.
    FreeMouse();
    // 2.
    if (m_dragZoom) {
        m_dragZoom = 0;
        // A zoom needs a press seen by this pane, a band that was really drawn, and more than 10
        // pixels between its ends.
        if (m_buttonDown && m_dragLast.x + m_dragLast.y > 0 && std::abs(m_dragLast.x - m_dragStart.x) > 10) {
            const int a = XToIndex(m_dragStart.x - m_rect.left);
            const int b = XToIndex(x - m_rect.left);
            const int d = a - b;
            // With bar 100 first, a drag from bar 20 to bar 60 of the window gives d = -40: the
            // first bar becomes 120, 40 bars are requested, and the last is 120 + 40 - 1 = 159.
            // The last bar must be set too, because ComputeXPositions derives the first from it.
            if (d < 0 && -d >= 10) {
                // Dragged right over ten bars or more: they fill the plot.
                m_firstVisible += a;
                m_requested = -d;
                m_lastVisible = m_firstVisible - d - 1;
            } else {
                // Otherwise the request changes by the dragged bars.
                m_requested += d;
                if (m_requested <= 20)
                    m_requested = 20;
                else if (m_requested > m_totalBars)
                    m_requested = m_totalBars;
            }
            m_recompute = 1;
            Repaint();
        }
    }
    // 3.
    m_buttonDown = 0;
    return 0;
}

// Shifts the window by n bars, negative towards older ones, and stops at either end. Returns 0 if
// the window can't move and 1 after a move. First and last bar shift by the distance really moved:
// from first bar 5 a step of -32 moves both by -5.
int CChartPane::Scroll(int n, int)
{
    if (n == 0)
        return 0;
    if (n < 0) {
        if (m_firstVisible == 0)
            return 0;
        const int first = std::max(0, m_firstVisible + n);
        m_lastVisible += first - m_firstVisible;
        m_firstVisible = first;
        // A window narrower than requested is widened on the right while bars remain. With 300
        // bars, 100 requested, 80 visible and the last at 79, the last becomes 99 and 100 are
        // visible.
        if (m_totalBars >= m_requested && m_visible < m_requested) {
            const int last = std::min(m_totalBars - 1, m_requested + m_lastVisible - m_visible);
            m_visible += last - m_lastVisible;
            m_lastVisible = last;
        }
    } else {
        if (m_firstVisible + m_visible >= m_totalBars)
            return 0;
        const int first = std::min(m_totalBars - m_visible, m_firstVisible + n);
        m_lastVisible += first - m_firstVisible;
        m_firstVisible = first;
    }
    ComputeXPositions();
    for (int a = 0; a < m_areaCount; ++a)
        ComputeScale(a);
    return 1;
}

// Scroll already scales the areas, but before ComputeRanges has run for the new window, so the
// scales are computed once more after it.
void CChartPane::ScrollAndRescale(int bars)
{
    Scroll(bars, 1);
    ComputeRanges();
    for (int a = 0; a < m_areaCount; ++a)
        ComputeScale(a);
}

// m_keyBar counts from the first bar of the series, whereas BarToPoint and XToIndex count from the
// first visible one; m_keyPoint is in host coordinates. The low 16 bits of m_homeCount and
// m_endCount count presses at an end, and bit 16 records that Ctrl has made its jump.
int CChartPane::OnKeyDown(WPARAM key, LPARAM)
{
    const bool ctrl = CtrlDown();
    switch (key) {
    case kChartKeyEscape: {
        m_homeCount = 0;
        m_endCount = 0;
        // With a cursor on the screen Esc removes only that; the next Esc leaves the pane.
        if (!m_mouseMode && !m_keyMode) {
            // The controller's return pane, once this message is done.
            if (CLiCaiManager* c = Module().controller)
                PostMessage(m_host, kShowPaneMessage, WPARAM(c->returnPane), LPARAM(c->returnView));
            return 1;
        }
        CHostDC dc(m_host);
        DrawCrosshair(dc);
        m_mousePoint = POINT{};
        m_keyPoint = POINT{};
        m_mouseMode = 0;
        m_keyMode = 0;
        return 1;
    }
    case kChartKeyUp: {
        const int t = m_requested;
        if (t == 10)
            return 1;
        // The step shrinks with the window, so repeated presses go 150, 70, 30, 20, 10 and stop
        // there.
        const int u = t >= 400 ? 400 : t >= 300 ? 200 : t >= 200 ? 100 : t >= 100 ? 80 : t >= 80 ? 60
                      : t >= 60 ? 40 : t >= 40 ? 20 : t >= 20 ? 10 : 3;
        m_requested = std::max(10, t - u);
        m_recompute = 1;
        Repaint();
        return 0;
    }
    case kChartKeyDown: {
        const int t = m_requested;
        if (t > m_totalBars && m_barWidth < 4)
            return 1;
        // Zooming out adds three steps at a time: 20, 50, 110, 230, 530. The request may exceed
        // the number of bars; ComputeXPositions then limits what is visible.
        const int u = t >= 400 ? 400 : t >= 300 ? 200 : t >= 200 ? 100 : t >= 100 ? 40 : t >= 40 ? 20
                      : t >= 20 ? 10 : 3;
        m_requested = t + 3 * u;
        m_recompute = 1;
        Repaint();
        return 0;
    }
    case kChartKeyLeft:
    case kChartKeyRight: {
        SetCursorPos(0, 0);
        const int s = (key == kChartKeyLeft ? -1 : 1) * (ctrl ? 32 : 1);
        CHostDC dc(m_host);
        if (m_mouseMode) {
            // Saved before EndKeyboardCursor clears it. This first key press only turns the
            // mouse's crosshair into a bar cursor on the same bar, without a step.
            const int x0 = m_mousePoint.x;
            EndKeyboardCursor(dc);
            m_keyMode = 1;
            const int v = XToIndex(x0 - m_rect.left);
            m_keyBar = m_firstVisible + v;
            BarToPoint(&m_keyPoint, v);
            m_keyPoint.x += m_rect.left;
            DrawCrosshair(dc);
        } else if (!m_keyMode) {
            m_keyBar = m_lastVisible;
            m_keyMode = 1;
            BarToPoint(&m_keyPoint, m_keyBar - m_firstVisible);
            m_keyPoint.x += m_rect.left;
            DrawCrosshair(dc);
        } else {
            // p is the cursor's place in the window and e the place it should reach. The press
            // that first reaches an end of the series still moves the cursor; those after it only
            // raise the count, which stops the redrawing.
            const int p = m_keyBar - m_firstVisible;
            const int e = p + s;
            if (e <= 0 && m_firstVisible == 0 && (m_homeCount & 0xFFFF) < 10) {
                ++m_homeCount;
                m_endCount = 0;
            } else if (s < 0) {
                m_homeCount = 0;
                m_endCount = 0;
            } else if (e >= m_visible - 1 && m_lastVisible == m_totalBars - 1 && (m_endCount & 0xFFFF) < 10) {
                ++m_endCount;
                m_homeCount = 0;
            } else {
                m_homeCount = 0;
                m_endCount = 0;
            }
            const bool move = ((m_homeCount & 0xFFFF) <= 1 && s < 0) ||
                              ((m_endCount & 0xFFFF) <= 1 && s > 0 && p < m_totalBars - m_firstVisible);
            if (move) {
                // Past an edge the window scrolls by the excess and the cursor stays on the edge
                // bar. With 100 visible bars, the cursor at 90 and Ctrl+Right, e is 122 and the
                // window moves by 23.
                if (e > m_visible - 1) {
                    ScrollAndRescale(e - m_visible + 1);
                    m_keyBar = m_lastVisible;
                    Repaint();
                } else if (e >= 0) {
                    m_keyBar = std::min(m_lastVisible, m_keyBar + s);
                } else {
                    ScrollAndRescale(e);
                    m_keyBar = m_firstVisible;
                    Repaint();
                }
                DrawCrosshair(dc);
                BarToPoint(&m_keyPoint, m_keyBar - m_firstVisible);
                m_keyPoint.x += m_rect.left;
                DrawDateAxis(dc, m_keyPoint.x, m_keyPoint.y);
                DrawScaleColumn(dc, m_keyPoint.x, m_keyPoint.y, 1);
                DrawCursorValues(dc, m_keyPoint.x, m_keyPoint.y);
                DrawCrosshair(dc);
            }
        }
        if (m_tip)
            m_tip->hide();
        UpdateSidePane(m_keyPoint.x);
        return 0;
    }
    case kChartKeyHome:
    case kChartKeyEnd: {
        const bool home = key == kChartKeyHome;
        int32_t& mine = home ? m_homeCount : m_endCount;
        int32_t& other = home ? m_endCount : m_homeCount;
        if ((mine & 0xFFFF) < 10) {
            ++mine;
            other = 0;
        }
        if (ctrl) {
            int n = 0;
            // 65537 is bit 16 plus one press. The first Ctrl+Home has count 1, jumps and leaves
            // 65537; the next raises it to 65538 and doesn't jump again until the count has been
            // reset.
            if (home && m_homeCount <= 65537) {
                m_keyBar = 0;
                n = -m_firstVisible;
                m_homeCount |= 0x10000;
            } else if (!home && m_endCount <= 65537) {
                n = m_totalBars - m_firstVisible - m_visible;
                m_keyBar = m_totalBars - 1;
                m_endCount |= 0x10000;
            }
            if (n != 0) {
                ScrollAndRescale(n);
                Repaint();
            }
        }
        // After four presses at the same end the cursor is no longer redrawn. In the block the old
        // crosshair goes first, the strips are painted without it, and the new one comes last.
        if ((mine & 0xFFFF) <= 4) {
            CHostDC dc(m_host);
            if (m_mouseMode)
                EndKeyboardCursor(dc);
            else if (m_keyMode)
                DrawCrosshair(dc);
            m_keyMode = 1;
            BarToPoint(&m_keyPoint, home ? 0 : m_visible - 1);
            m_keyPoint.x += m_rect.left;
            m_keyBar = home ? m_firstVisible : m_lastVisible;
            DrawDateAxis(dc, m_keyPoint.x, m_keyPoint.y);
            DrawScaleColumn(dc, m_keyPoint.x, m_keyPoint.y, 1);
            DrawCursorValues(dc, m_keyPoint.x, m_keyPoint.y);
            DrawCrosshair(dc);
        }
        if (m_tip)
            m_tip->hide();
        UpdateSidePane(m_keyPoint.x);
        return 0;
    }
    default: return 0;
    }
}

} // namespace moxavel
