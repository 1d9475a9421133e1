// The minute chart's input: keys and characters, the mouse with the XOR
// cross-hair and rubber band on the owner's surface, the menus, range marks
// and interval statistics, overlays, styles and the replay steps.

#include "terminal/charts/minute/ZstUnit.h"
#include "terminal/view/units/UnitDesktop.h"
#include "terminal/view/units/UnitFrame.h"

#include "terminal/view/ViewLookup.h"

#include "terminal/charts/minute/ZstReplay.h"
#include "terminal/charts/minute/ZstStatDlg.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/charts/views/ComBaseView.h"
#include "shared/controls/NewMenu.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/HqProtocol.h"

#include "platform/gdi/Gdi.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// The values are the Win32 virtual-key codes, which OnKeyDown compares with the key it is handed.
constexpr uint32_t kZkTab = 9, kZkEnter = 13, kZkEsc = 27, kZkSpace = 32, kZkEnd = 35, kZkHome = 36, kZkLeft = 37,
                   kZkUp = 38, kZkRight = 39, kZkDown = 40;
// The masks equal Qt's ShiftModifier and ControlModifier bits, so the raw cast of the Qt modifiers
// in ZstModifiers can be tested with them directly.
constexpr unsigned kZkShift = 0x02000000u, kZkCtrl = 0x04000000u;
// Goes to the view with a minute in lParam. wParam is 1 when Enter picks the minute, and 2 when
// the cross-hair or a replay step moves to it.
constexpr UINT kZstMsgListTime = 5087;
constexpr UINT kZstCmdKLine = 4330;
constexpr UINT kZstCmdPanel = 4021;
// Base of a range: button i posts 2301 + i, so the ten buttons allowed at most reach 2310.
constexpr UINT kZstCmdMarketButton = 2301;
constexpr UINT kZstMenuChart = 455;
constexpr UINT kZstMenuDrag = 475;
// Horizontal pixels a drag must exceed; the test is strict, so 10 pixels still count as a plain
// click and 11 as a drag. Vertical movement plays no part.
constexpr int kZstDragMinimum = 10;

// The desktop's own modifier state takes precedence; Qt is asked when no desktop exists.
unsigned ZstModifiers()
{
    if (const UnitDesktop* desktop = UnitDesktop::Get())
        return desktop->Modifiers();
    return static_cast<unsigned>(QGuiApplication::keyboardModifiers());
}

// XORing this onto a background pixel gives the text colour, and XORing it again gives the
// background back. Drawing and erasing must therefore happen under the same two scheme colours.
COLORREF ZstXorColour() { return SchemeColour(kSlotBackground) ^ SchemeColour(kSlotChartText); }

// Right and bottom edges are outside, so an empty rectangle contains no point.
bool ZstInRect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void ZstItem(CNewMenu& m, UINT id, const char* gbk) { m.AppendMenu(CNewMenu::MF_STRING, id, ConvertText(gbk)); }

// The pop-ups of the chart's menus that a shell may not have registered.
void ZstBuildPopup(CNewMenu& m, UINT resource, int popup)
{
    // The drag menu has one item whatever the popup index is.
    if (resource == kZstMenuDrag) {
        ZstItem(m, 33256, "區間統計");
        return;
    }
    // An index without a case leaves the menu empty, which ZstTrackMenu takes as nothing to show.
    switch (popup) {
    case 7:
        ZstItem(m, 33186, "切換走勢模式\t/*");
        ZstItem(m, 33173, "信息地雷");
        m.AppendMenu(CNewMenu::MF_SEPARATOR);
        ZstItem(m, 922, "區間統計\tCtrl+W");
        ZstItem(m, 33179, "疊加品種");
        ZstItem(m, 571, "刪除疊加品種");
        {
            CNewMenu& days = m.AppendPopup(ConvertText("多日分時圖"));
            ZstItem(days, 5070, "當日分時圖");
            days.AppendMenu(CNewMenu::MF_SEPARATOR);
            // The command carries the day count as 5069 + d: 2 days is 5071 and 10 days is 5079.
            // Ctrl+Up and Ctrl+Down in OnKeyDown compute the same ids, so both places must change
            // together.
            for (int d = 2; d <= 10; ++d) {
                char text[32];
                std::snprintf(text, sizeof text, "最近%d日", d);
                ZstItem(days, static_cast<UINT>(5069 + d), text);
            }
        }
        ZstItem(m, kCmdZstReplay, "分時重播");
        ZstItem(m, 5350, "設置價位預警\tCtrl+Y");
        m.AppendMenu(CNewMenu::MF_SEPARATOR);
        ZstItem(m, 921, "分段走勢\tTab");
        ZstItem(m, 33234, "漲跌停坐標");
        m.AppendMenu(CNewMenu::MF_SEPARATOR);
        ZstItem(m, 559, "所屬板塊\tCtrl+R");
        ZstItem(m, 33677, "標記文字\tCtrl+Q");
        return;
    case 23:
        ZstItem(m, 922, "分時區間統計");
        ZstItem(m, 33233, "明細數據導出");
        return;
    default:
        return;
    }
}

} // namespace


namespace {

// Shows pop-up `popup` of a menu at a point of the owner view.
void ZstTrackMenu(CUnitHost* owner, UINT resource, int popup, int vx, int vy, HWND target)
{
    // Both menus live until the function returns, because sub points into one of them while the
    // pop-up is tracked.
    CNewMenu menu, own;
    CNewMenu* sub = nullptr;
    if (menu.LoadMenu(resource)) {
        // A registered pop-up without items is treated like a missing one, so the built-in items
        // get their chance.
        sub = menu.GetSubMenu(popup);
        if (sub && sub->GetMenuItemCount() == 0)
            sub = nullptr;
    }
    if (!sub) {
        own.CreatePopupMenu();
        ZstBuildPopup(own, resource, popup);
        if (own.GetMenuItemCount() == 0)
            return;
        sub = &own;
    }
    // TrackPopupMenu gets global coordinates when the owner is a widget; for any other owner the
    // point is passed on unchanged.
    QPoint global(vx, vy);
    if (QWidget* view = dynamic_cast<QWidget*>(owner))
        global = view->mapToGlobal(global);
    sub->TrackPopupMenu(CNewMenu::TPM_RIGHTBUTTON, global.x(), global.y(), target);
}

} // namespace

// Gives the x of the end of the displayed data. With geo.left 50, 2 pixels per minute and 120
// points it is 50 + 240 = 290. If the axis opens at trade index 61, the 60 minutes before it are
// off the plot and the result is 170.
int CZstUnit::LastPointX() const
{
    int n = displayedCount;
    // During a multi-day replay displayedCount may be negative, as it counts from today's first
    // minute. Adding the minutes of the past days turns it into a count from the oldest day shown.
    if (multiDay)
        n += totalMinutes * pastDays;
    if ((!fullDay && !multiDay) || isExtended)
        n -= axisCount > 0 ? MinuteToTradeIndex(axisOpen[0], sessions) - 1 : 0;
    return geo.left + static_cast<int>(n * pixelsPerMinute);
}

// Turns a unit x into a day and a minute; dayOffset 0 is the current day and pastDays the oldest.
// With two past days on a 600-pixel plot each section is 200 wide, so 250 pixels from the left
// falls in section 1, which is one day back, 50 pixels into that day.
void CZstUnit::XToDayMinute(int x, int* dayOffset, int* minute) const
{
    // The fallback of one pixel per minute keeps the divisions below defined before a scale
    // exists.
    const double w = pixelsPerMinute > 0 ? pixelsPerMinute : 1.0;
    // A point left of the plot counts as its first column.
    const int rel = std::max(x - geo.left, 0);
    int offset = 0, m = 0;
    const int total = std::clamp(totalMinutes, 1, kZstPoints);
    if (multiDay && pastDays > 0) {
        const double section = static_cast<double>(geo.right - geo.left) / (pastDays + 1);
        if (rel < pastDays * section && section > 0) {
            // The cap keeps a rounded quotient from indexing one past the last past day.
            const int d = std::min(pastDays - 1, static_cast<int>(rel / section));
            const int index = std::clamp(static_cast<int>((rel - d * section) / w), 0, total - 1);
            // The stored minute of the point is preferred; a zero there means no minute was
            // stored, and the session table supplies it instead.
            m = dayPoints[d][index].minute;
            if (m == 0)
                m = BarIndexToMinute(index, 1, sessions);
            offset = pastDays - d;
        } else {
            const int index = std::clamp(static_cast<int>((rel - pastDays * section) / w), 0, total - 1);
            m = BarIndexToMinute(index, 1, sessions);
        }
    } else {
        int index = static_cast<int>(rel / w);
        // On a partial-day axis the left edge is the first axis minute, not the first of the day,
        // so the index is moved on by the minutes cut off.
        if (!fullDay && axisCount > 0 && !isExtended)
            index += MinuteToTradeIndex(axisOpen[0], sessions) - 1;
        m = BarIndexToMinute(std::clamp(index, 0, total - 1), 1, sessions);
    }
    // The first minute takes in the call auction before the open.
    if (m == BarIndexToMinute(0, 1, sessions))
        m -= 30;
    *dayOffset = offset;
    *minute = m;
}

// ---- cross-hair ------------------------------------------------------------

namespace {

// XORs spans straight on the pixels when the DC draws on an RGB32 image
// at its origin (a few thousand pixels, no painter state); false otherwise.
bool ZstXorPixels(CDC* dc, const std::initializer_list<RECT>& spans)
{
    // Direct access works only for this pixel layout and an unmoved origin, since the spans are
    // taken as image coordinates.
    QImage* image = dc->surface();
    const CPoint origin = dc->GetViewportOrg();
    if (!image || image->format() != QImage::Format_RGB32 || origin.x != 0 || origin.y != 0)
        return false;
    // An active painter with another engine than the raster one is left to the pen path of the
    // caller.
    if (QPainter* painter = dc->painter())
        if (painter->isActive() && painter->paintEngine() && painter->paintEngine()->type() != QPaintEngine::Raster)
            return false;
    const COLORREF c = ZstXorColour();
    // COLORREF keeps red in the low byte while RGB32 keeps it in bits 16 to 23, so red and blue
    // change places: 0x0000FF becomes 0xFF0000. The top byte of the mask stays zero, which leaves
    // the pixel's fourth byte untouched.
    const uint32_t bits = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
    const int w = image->width(), h = image->height();
    for (const RECT& r : spans) {
        // Clipping to the image makes a span that lies partly or wholly outside harmless: its
        // loops run shorter or not at all.
        const int x0 = std::max<int>(r.left, 0), x1 = std::min<int>(r.right, w);
        for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, h); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(image->scanLine(y));
            for (int x = x0; x < x1; ++x)
                line[x] ^= bits;
        }
    }
    return true;
}

// Draws the outline of the rectangle between two unit points. It is its own eraser: a second call
// with the same points and colour removes the band, so the caller has to remember the last end
// point.
void ZstXorBand(CDC* dc, const RECT& unit, POINT a, POINT b)
{
    const int rop = dc->SetROP2(R2_XORPEN);
    CPen pen(PS_SOLID, 1, ZstXorColour());
    CPen* old = dc->SelectObject(&pen);
    const int l = unit.left, t = unit.top;
    dc->MoveTo(l + a.x, t + a.y);
    dc->LineTo(l + b.x, t + a.y);
    dc->LineTo(l + b.x, t + b.y);
    dc->LineTo(l + a.x, t + b.y);
    dc->LineTo(l + a.x, t + a.y);
    // The old pen goes back before the local one is destroyed, and the raster mode is restored so
    // that later drawing on this DC is not XORed.
    dc->SelectObject(old);
    dc->SetROP2(rop);
}

} // namespace

// The point is in unit coordinates and ox, oy place the unit on the surface. Calling it twice with
// the same point restores the pixels, which is how ShowCursor and HideCursor erase.
void CZstUnit::XorCross(CDC* dc, int ox, int oy, POINT p) const
{
    if (!dc)
        return;
    // The vertical line from top to bottom, the horizontal one from left to
    // right, their crossing XORed once by each, as the pen draws them.
    const int x = ox + p.x, y = oy + p.y;
    if (ZstXorPixels(dc, {RECT{x, oy + geo.top, x + 1, oy + geo.bottom},
                          RECT{ox + geo.left, y, ox + geo.right, y + 1}}))
        return;
    // Reached when the pixels cannot be touched directly; the same two lines are drawn through the
    // DC.
    const int rop = dc->SetROP2(R2_XORPEN);
    CPen cross(PS_SOLID, 1, ZstXorColour());
    CPen* old = dc->SelectObject(&cross);
    DrawLine(dc, x, oy + geo.top, x, oy + geo.bottom);
    DrawLine(dc, ox + geo.left, y, ox + geo.right, y);
    dc->SelectObject(old);
    dc->SetROP2(rop);
}

// Moves the cross-hair to a unit point, erasing the old one first. A plot that does not fit the
// client area leaves all state as it was.
void CZstUnit::ShowCursor(int x, int y)
{
    if (!ownerView || geo.left < 0 || geo.top < 0 || geo.right > clientRect.right || geo.bottom > clientRect.bottom)
        return;
    if (CDC* dc = ownerView->AcquireUnitDC()) {
        // The old cross is XORed only if it is really on the surface; otherwise this pass would
        // draw a stray one. Position (0, 0) stands for no position throughout the input code.
        if (cursorDrawn && (cursorPos.x != 0 || cursorPos.y != 0))
            XorCross(dc, rect.left, rect.top, cursorPos);
        // The position changes between the two passes: the first needs the old point to erase, the
        // second the new one to draw.
        cursorPos = POINT{x, y};
        XorCross(dc, rect.left, rect.top, cursorPos);
        cursorDrawn = 1;
        DrawCursorInfo(dc, x, 1);
        ownerView->ReleaseUnitDC(dc);
    }
    DrawAxisMark(nullptr, 0, 1, x);
    DrawAxisMark(nullptr, 2, 1, y);
}

// Takes the cross off the surface but leaves cursorShown alone. That flag says the user has the
// cross-hair switched on, cursorDrawn that it is on the surface now, so it comes back when the
// mouse re-enters the plot.
void CZstUnit::HideCursor()
{
    if (ownerView && cursorDrawn && (cursorPos.x != 0 || cursorPos.y != 0)) {
        if (CDC* dc = ownerView->AcquireUnitDC()) {
            XorCross(dc, rect.left, rect.top, cursorPos);
            ownerView->ReleaseUnitDC(dc);
        }
    }
    cursorPos = POINT{0, 0};
    cursorDrawn = 0;
    DrawAxisMark(nullptr, 0, 0, 0);
    DrawAxisMark(nullptr, 2, 0, 0);
}

// Kind 0 steps left, 1 right, 2 goes to the first bar and any other to the last point. The y comes
// from the price at the new x, unlike the mouse, which sets both coordinates freely.
void CZstUnit::MoveCursorByKey(int kind, int step)
{
    // A cross-hair that is switched off is turned on and painted before the first step.
    if (!cursorShown) {
        cursorShown = cursorDrawn = 1;
        Paint();
    }
    const int L = geo.left;
    const double w = pixelsPerMinute;
    const int width = geo.right - geo.left;
    // Used for the first step, when there is no position yet. With 480 pixels, 240 axis minutes
    // and step 5 it is 10 pixels; the minimum of 1 keeps narrow charts moving.
    const int perStep = axisMinutes > 0 ? std::max(1, step * width / axisMinutes) : 1;
    const int lastX = LastPointX();
    const bool at = cursorPos.x != 0 || cursorPos.y != 0;
    const int index = w > 0 ? static_cast<int>(std::lround((cursorPos.x - L) / w)) : 0;
    int x;
    switch (kind) {
    case 0:
        // The cursor snaps to the bar on its left but moves at least one pixel. With the left edge
        // at 50, 2.5 pixels per minute and the cursor at 100, the index is 20 and one step goes to
        // 97.
        x = at ? std::min(static_cast<int>(L + (index - step) * w), static_cast<int>(cursorPos.x - 1)) : lastX - perStep;
        break;
    case 1:
        // The one-pixel minimum matters when bars are narrower than a pixel. With left edge 50,
        // 0.3 pixels per minute and cursor at 100, the index is 167, bar 168 truncates to 100
        // again, and the cursor would stick; the maximum gives 101.
        x = at ? std::max(static_cast<int>(L + (index + step) * w), static_cast<int>(cursorPos.x + 1)) : L + perStep;
        break;
    case 2: x = L + (axisMinutes > 0 ? std::max(1, width / axisMinutes) : 1); break;
    default: x = lastX; break;
    }
    // The cursor wraps: reaching the left edge jumps to the last point, and passing the last point
    // returns to the first bar.
    if (x <= L)
        x = lastX;
    else if (x > lastX)
        x = L + std::max(static_cast<int>(w), 1);
    ShowCursor(x, PriceYAtX(x));
}

// ---- keys --------------------------------------------------------------------

int CZstUnit::OnChar(uint32_t ch)
{
    if (style >= 3)
        return 1; // the small charts swallow every character
    // Both characters go through ProcessMsg as UM_ZST_MODE, which HandleInput turns into
    // SwitchStyle: 1 steps back, 0 forward.
    if (ch == '*')
        return ProcessMsg(UM_ZST_MODE, 1, 0), 1;
    if (ch == '/')
        return ProcessMsg(UM_ZST_MODE, 0, 0), 1;
    return 0;
}

// Returns 1 when the key is used up and 0 when the caller may still act on it.
int CZstUnit::OnKeyDown(uint32_t key)
{
    if (style > 2)
        return 0;
    const unsigned mods = ZstModifiers();
    const bool ctrl = mods & kZkCtrl, shift = mods & kZkShift;
    int dayOffset = 0, minute = 0;
    switch (key) {
    case kZkTab:
        // Ctrl+Tab's window switcher of the frame takes the key.
        if (UnitDesktop::Get() ? UnitDesktop::Get()->WindowSwitcherUp() : IsWindowSwitcherShown() != 0)
            return 0;
        // Multi-day and extended charts have no partial-day view here; the key is used up without
        // effect.
        if (multiDay || isExtended)
            return 1;
        // The visible minutes change, so the scale has to be recomputed before painting.
        fullDay = !fullDay;
        CalcScale();
        Paint();
        return 1;
    case kZkEnter:
        if (shift) {
            // The flag is up just for the duration of this call, so that other mine requests do
            // not run with it set.
            openAfterLoading = 1;
            ProcessMsg(UM_MINE_MARKS, 0, 0);
            openAfterLoading = 0;
            return 1;
        }
        // In a custom layout or a reserved unit Enter stays with the minute list even without a
        // cross-hair; elsewhere it asks the main window for the K-line chart.
        if (cursorDrawn || inCustomLayout || createReserved) {
            XToDayMinute(cursorPos.x, &dayOffset, &minute);
            // Only a minute of the current day is sent on, since the message carries no date.
            if (multiDay && dayOffset > 0)
                return 1;
            if (cursorDrawn && (cursorPos.x != 0 || cursorPos.y != 0) && !cursorMode)
                SendToView(kZstMsgListTime, 1, static_cast<LPARAM>(minute));
            return 1;
        }
        if (HostMainWindow())
            PostMessage(HostMainWindow(), WM_COMMAND, kZstCmdKLine, 0);
        return 1;
    case kZkEsc:
        UpdateTip(false);
        // The range marks are dropped even when the key is then returned as unused.
        rangeMark[0] = rangeMark[1] = -1;
        if (!cursorDrawn || style > 2 || cursorMode)
            return 0;
        cursorShown = cursorDrawn = 0;
        Paint();
        return 1;
    case kZkSpace: {
        const int x = cursorShown ? cursorPos.x : dragCurrent.x;
        // The first press sets the start and the second the end. A press when both are set, or
        // none, begins a new range.
        if (rangeMark[0] < 0 || rangeMark[1] >= 0) {
            rangeMark[1] = -1;
            rangeMark[0] = x;
        } else {
            rangeMark[1] = x;
        }
        Paint();
        if (rangeMark[0] >= 1 && rangeMark[1] >= 1) {
            if (!TableState().online) {
                AppMessageBox(nullptr, "请先连接行情主站!", MB_OK | MB_ICONERROR);
            } else if (!isExtended) {
                int d1 = 0, m1 = 0, d2 = 0, m2 = 0;
                // The marks may have been set in either order; the larger x is taken as the end.
                XToDayMinute(std::max(rangeMark[0], rangeMark[1]), &d1, &m1);
                XToDayMinute(std::min(rangeMark[0], rangeMark[1]), &d2, &m2);
                OpenIntervalStats(d1, m1 - 1, d2, m2 - 1);
            }
            rangeMark[0] = rangeMark[1] = -1;
            Paint();
        }
        return 1;
    }
    case kZkUp:
    case kZkDown: {
        if (!ctrl)
            return 0;
        const ChartGlobalValues& g = ChartGlobals();
        const int count = std::clamp(g.multiDayCount, 1, kZstMaxDays - 1);
        // Up and Down pick the day counts on either side of the current one: a count of 3 gives
        // 5072 (3 days) for Up and 5074 (5 days) for Down.
        int command = key == kZkUp ? 5069 + count : 5071 + count;
        // From the single-day chart the general formula would give 5072 and skip two days, so Down
        // is pinned to 5071.
        if (key == kZkDown && !g.multiDayOn && count == 1)
            command = 5071;
        // Keeps the command within the day items of the menu, 5070 for today to 5079 for ten days.
        command = std::clamp(command, 5070, 5079);
        SendToView(WM_COMMAND, static_cast<WPARAM>(command), 0);
        return 1;
    }
    case kZkHome:
    case kZkEnd:
    case kZkLeft:
    case kZkRight:
        if ((key == kZkLeft || key == kZkRight) && shift) {
            if (mineSlotCount > 0 && fullDay) {
                // Left raises the mine index and Right lowers it, both wrapping. With three slots,
                // Left from 2 goes to 0 and Right from 0 goes to 2; a selection out of range is
                // also brought back to an end.
                if (key == kZkLeft)
                    selectedMine = selectedMine < 0 || selectedMine >= mineSlotCount - 1 ? 0 : selectedMine + 1;
                else
                    selectedMine = selectedMine <= 0 || selectedMine >= mineSlotCount ? mineSlotCount - 1
                                                                                     : selectedMine - 1;
                StepMine();
            }
            return 1;
        }
        if (key == kZkHome)
            MoveCursorByKey(2, 1);
        else if (key == kZkEnd)
            MoveCursorByKey(3, 1);
        else
            MoveCursorByKey(key == kZkLeft ? 0 : 1, ctrl ? 5 : 1);
        // In cursor mode the view's minute list follows the cross-hair, here as well as on mouse
        // moves.
        if (cursorMode && cursorDrawn && (cursorPos.x != 0 || cursorPos.y != 0)) {
            XToDayMinute(cursorPos.x, &dayOffset, &minute);
            SendToView(kZstMsgListTime, 2, static_cast<LPARAM>(minute));
        }
        return 1;
    default:
        return 0;
    }
}

// ---- mouse -------------------------------------------------------------------

int CZstUnit::OnMouse(uint32_t message, int vx, int vy)
{
    // The view's coordinates are made relative to the unit, as are geo, the icon rectangles and
    // the cursor position.
    const int x = vx - rect.left, y = vy - rect.top;
    // Unlike ZstInRect this takes in the right and bottom edges.
    const bool inChart = x >= geo.left && x <= geo.right && y >= geo.top && y <= geo.bottom;
    QWidget* view = dynamic_cast<QWidget*>(ownerView);
    const HWND viewWindow = ownerView ? ownerView->UnitHostWindow() : nullptr;
    int dayOffset = 0, minute = 0;
    switch (message) {
    case UM_MOUSEFIRST: {
        if (style > 2)
            return 0;
        // A repeated move message at the same point is dropped; a second pass would just erase and
        // redraw the same cross.
        if (x == lastMouse.x && y == lastMouse.y)
            return 1;
        // The first move only records where the mouse is.
        if (lastMouse.x == 0 && lastMouse.y == 0) {
            lastMouse = POINT{x, y};
            return 1;
        }
        lastMouse = POINT{x, y};
        if (inChart) {
            if (cursorShown)
                ShowCursor(x, y);
        } else {
            // Leaving the plot cancels a drag. The full paint takes the place of an XOR erase, so
            // bandDrawn is cleared with it.
            if (dragActive) {
                dragActive = 0;
                bandDrawn = 0;
                Paint();
            }
            if (cursorDrawn)
                HideCursor();
        }
        if (cursorMode && cursorDrawn && (cursorPos.x != 0 || cursorPos.y != 0)) {
            XToDayMinute(cursorPos.x, &dayOffset, &minute);
            SendToView(kZstMsgListTime, 2, static_cast<LPARAM>(minute));
        }
        // Over a mine: its titles.
        for (int k = 0; k < mineSlotCount && axisCount > 0; ++k) {
            const ZstMineSlot& s = mineSlots[k];
            if (s.minute < axisOpen[0] || s.minute > axisClose[axisCount - 1])
                continue;
            // A mark at the right edge sits 8 pixels further left to stay visible; the double test
            // here and in the opening branch below must match it.
            int mx = MinuteToX(s.minute, -1);
            if (mx >= geo.right)
                mx -= 8;
            if (x >= mx && x <= mx + 14 && y >= geo.top + 2 && y <= geo.top + 20) {
                tooltipText = MineTipText(k);
                UpdateTip(true);
                // Over a mine the move ends here, so neither the rubber band nor the mouse pointer
                // is updated.
                return 1;
            }
        }
        if (dragActive) {
            dragCurrent = POINT{x, y};
            if (std::abs(x - dragStart.x) > kZstDragMinimum && ownerView) {
                if (CDC* dc = ownerView->AcquireUnitDC()) {
                    // The previous band is erased at its own end point before bandEnd takes the
                    // new one.
                    if (bandDrawn)
                        ZstXorBand(dc, rect, dragStart, bandEnd);
                    bandEnd = dragCurrent;
                    ZstXorBand(dc, rect, dragStart, bandEnd);
                    bandDrawn = 1;
                    ownerView->ReleaseUnitDC(dc);
                }
            }
        }
        if (view) {
            const bool hand = (ZstBroadcastNow() != 0 && ZstInRect(broadcastIcon, x, y)) ||
                              (kind.newListing && ZstInRect(firstDayIcon, x, y)) ||
                              std::any_of(marketButtons, marketButtons + std::clamp(marketButtonCount, 0, 10),
                                          [&](const RECT& r) { return ZstInRect(r, x, y); });
            view->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
        return 1;
    }
    case UM_MOUSEFIRST + 1: {
        if (ZstInRect(panelGlyph, x, y)) {
            SendToView(WM_COMMAND, kZstCmdPanel, 0);
            return 1;
        }
        if (ZstBroadcastNow() != 0 && ZstInRect(broadcastIcon, x, y)) {
            INFO_ShowFunc(nullptr, 0, 0, 975, market, stock->code, 0, nullptr, nullptr, 0);
            return 1;
        }
        if (kind.newListing && ZstInRect(firstDayIcon, x, y)) {
            // The order matters: the reference price feeds the scale, and the scale feeds the
            // painting.
            firstDayToggle = !firstDayToggle;
            UpdateReferencePrice();
            CalcScale();
            Paint();
            return 1;
        }
        for (int i = 0; i < std::clamp(marketButtonCount, 0, 10); ++i) {
            if (ZstInRect(marketButtons[i], x, y)) {
                if (HostMainWindow())
                    PostMessage(HostMainWindow(), WM_COMMAND, kZstCmdMarketButton + static_cast<UINT>(i), 0);
                return 1;
            }
        }
        // The corner right of and below the plot opens the layout menu. A live chart uses pop-up
        // 22 with commands to the main window, a historical one pop-up 23 with commands to the
        // view.
        if (layoutMenu && x > geo.right && y > geo.bottom) {
            Paint();
            const bool live = historyDate == 0;
            ZstTrackMenu(ownerView, kZstMenuChart, live ? 22 : 23, rect.left + geo.right, rect.top + geo.bottom,
                         live ? HostMainWindow() : viewWindow);
        }
        return 1;
    }
    case UM_MOUSEFIRST + 3: {
        if (style > 2 || cursorMode)
            return 1;
        for (int k = 0; k < mineSlotCount && axisCount > 0; ++k) {
            const ZstMineSlot& s = mineSlots[k];
            int mx = MinuteToX(s.minute, -1);
            if (mx >= geo.right)
                mx -= 8;
            if (x >= mx && x <= mx + 14 && y >= geo.top + 2 && y <= geo.top + 20) {
                openAfterLoading = 1;
                // The slot's first mine is passed along, with a negative one raised to 0 before
                // the unsigned cast.
                ProcessMsg(UM_MINE_MARKS, static_cast<uint32_t>(std::max<int>(s.first, 0)), 0);
                openAfterLoading = 0;
                return 1;
            }
        }
        if (x > geo.right && y < geo.bottom && !inCustomLayout && !createReserved) {
            if (HostMainWindow())
                PostMessage(HostMainWindow(), WM_COMMAND, kZstCmdKLine, 0);
            return 1;
        }
        if (inChart) {
            // Both flags take the same new value, so the painting that follows shows or drops the
            // cross in one go.
            cursorShown = cursorDrawn = !cursorShown;
            cursorPos = POINT{x, y};
            Paint();
        }
        return 1;
    }
    case UM_MOUSEFIRST + 4:
        if (style > 2)
            return 0;
        dragActive = 1;
        dragStart = POINT{x, y};
        // (0, 0) means the mouse has not moved since the drag began; the release uses it to tell a
        // click from a drag.
        dragCurrent = POINT{0, 0};
        bandDrawn = 0;
        return 1;
    case UM_MOUSEFIRST + 5: {
        if (style > 2)
            return 0;
        // Evaluated before dragActive is cleared. dragStart and dragCurrent keep their values
        // afterwards, because IntervalStats reads them once the menu item is chosen.
        const bool drag = dragActive && (dragCurrent.x != 0 || dragCurrent.y != 0) &&
                          std::abs(dragCurrent.x - dragStart.x) > kZstDragMinimum;
        dragActive = 0;
        bandDrawn = 0;
        if (drag) {
            Paint();
            ZstTrackMenu(ownerView, kZstMenuDrag, 3, vx, vy, viewWindow);
        } else if (historyDate == 0) {
            ZstTrackMenu(ownerView, kZstMenuChart, 7, vx, vy, HostMainWindow());
        }
        return 1;
    }
    default:
        return 0;
    }
}

// ---- styles, overlays, replay, statistics -------------------------------------

void CZstUnit::SwitchStyle(int previous)
{
    const bool online = TableState().online;
    // No switching on a historical chart, on a small one, or online before the data has arrived.
    if (historyDate != 0 || (!dataLoaded && online) || style > 2)
        return;
    // The styles form a ring of 0, 1 and 2: forward from 2 gives 0, and back from 0 gives 2.
    style = previous ? (style == 0 ? 2 : style - 1) : (style + 1) % 3;
    CalcScale();
    if (online && stock) {
        CHqProtocol* proto = HqProtocol();
        // Styles 1 and 2 each request their own extra series. The chart is painted straight away
        // and does not wait for the reply.
        if (style == 1 && !isExtended && proto) {
            const QuoteRequest req = BeginRequest(ZST_SUB_VALUES);
            proto->ReqMinuteValueSeries(req, stock);
        } else if (style == 2 && proto) {
            const QuoteRequest req = BeginRequest(ZST_SUB_PAIRS);
            proto->ReqMinutePairSeries(req, stock);
        }
    }
    Paint();
}

void CZstUnit::AddOverlay()
{
    ZstOverlaySettings& shared = ZstOverlays();
    // Automatic overlays and chosen ones do not mix: with no shared choice and automatic ones on,
    // the user must agree to drop them before picking.
    if (shared.count == 0 && ZstAutoOverlayFlags() != 0) {
        if (AppMessageBox(nullptr, "是否删除自动叠加的股票?", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        ZstAutoOverlayFlags() = 0;
        overlayCount = 0;
        for (int i = 0; i < kZstMaxOverlays; ++i) {
            overlays[i] = nullptr;
            overlayQuotes[i] = QuoteSnapshot{};
            std::memset(overlayPoints[i], 0, sizeof overlayPoints[i]);
        }
        Paint();
    }
    if (overlayCount >= kZstMaxOverlays) {
        AppMessageBox(nullptr, "最多只能叠加三只品种!", MB_OK | MB_ICONWARNING);
        return;
    }
    // The security picker in its single-choice mode, from the chart's security.
    int chosen = -1;
    const HWND owner = ownerView ? ownerView->UnitHostWindow() : nullptr;
    if (!ViewDialogs::Get() || !ViewDialogs::Get()->PickSecurity(owner, stockNo, &chosen))
        return;
    CStockDataStore* store = StockStore();
    // Only numbers below the extended range are looked up, and the test comes before the cast to
    // 16 bits.
    StockRecord* picked = store && chosen >= 0 && chosen < kExtNumberBase ? store->GetStock(static_cast<int16_t>(chosen))
                                                                            : nullptr;
    if (!picked)
        return;
    if (!HaveSameSessions(picked, stock)) {
        AppMessageBox(nullptr, "选择的品种与当前品种的开收市时间不一致,不能叠加!", MB_OK | MB_ICONERROR);
        return;
    }
    // The chart's own security and one already overlaid are ignored without a message.
    if (picked == stock || std::find(overlays, overlays + overlayCount, picked) != overlays + overlayCount)
        return;
    overlays[overlayCount++] = picked;
    // The shared list is rebuilt from this chart's overlays, so it replaces whatever other choice
    // was stored there.
    shared.count = 0;
    for (int i = 0; i < overlayCount; ++i)
        shared.stocks[shared.count++] = overlays[i];
    ProcessMsg(UM_RESET, 0, 0);
    Paint();
}

// Clears the chart's overlays together with the shared list and the automatic flags, then resets
// and repaints.
void CZstUnit::RemoveOverlays()
{
    if (overlayCount <= 0)
        return;
    overlayCount = 0;
    ZstOverlays() = ZstOverlaySettings{};
    ZstAutoOverlayFlags() = 0;
    for (int i = 0; i < kZstMaxOverlays; ++i) {
        overlays[i] = nullptr;
        overlayQuotes[i] = QuoteSnapshot{};
        std::memset(overlayPoints[i], 0, sizeof overlayPoints[i]);
    }
    ProcessMsg(UM_RESET, 0, 0);
    Paint();
}

// Replay works by limiting displayedCount, which counts from today's first minute; past days make
// it negative. With 240 minutes and two past days o is 480, and the start value 1 - 480 = -479
// shows exactly one point of the oldest day.
int CZstUnit::Replay(uint32_t message, uint32_t wParam)
{
    const int o = multiDay ? totalMinutes * pastDays : 0;
    if (message == UM_REPLAY_ON)
        return replayActive;
    if (message == UM_REPLAY) {
        if (wParam == 1) {
            if (loadedCount <= 0)
                return 0;
            cursorShown = cursorDrawn = 0;
            cursorPos = POINT{0, 0};
            displayedCount = 1 - o;
            replayActive = 1;
        } else {
            displayedCount = loadedCount;
            replayActive = 0;
        }
        CalcScale();
        Paint();
        return 1;
    }
    // A step.
    if (!replayActive && !ProcessMsg(UM_REPLAY, 1, 0))
        return 0;
    const int total = std::max(totalMinutes, 1);
    auto sectionDate = [&](int section) {
        // Sections below pastDays are past days; the one after them is the current day.
        return section >= 0 && section < pastDays ? dayDate[section] : TableState().dataDate;
    };
    // Zero-based position from the oldest day shown, so dividing by total gives the section and
    // the remainder the minute in it.
    const int before = o + displayedCount - 1;
    // Standing on the first minute of a section, its date is announced before the step is taken.
    if (multiDay && before >= 0 && before % total == 0)
        SendToView(kMsgZstSectionDate, static_cast<WPARAM>(sectionDate(before / total)), 0);
    int count = displayedCount;
    switch (wParam) {
    // Steps: 0 to the start, 1 back ten, 2 on ten, 3 to the end, any other value on one, all held
    // between the first point and loadedCount.
    case 0: count = 1 - o; break;
    case 1: count = std::max(1 - o, count - 10); break;
    case 2: count = std::min(count + 10, loadedCount); break;
    case 3: count = loadedCount; break;
    default: count = std::min(count + 1, loadedCount); break;
    }
    displayedCount = count;
    CalcScale();
    Paint();
    const int after = o + displayedCount - 1;
    // Announces the date when the step crossed into another day: with 240 minutes a day, going
    // from 235 to 245 moves from section 0 to 1.
    if (multiDay && after / total != before / total)
        SendToView(kMsgZstSectionDate, static_cast<WPARAM>(sectionDate(after / total)), 0);
    // One-based minute within its day: position 245 gives 6, and the bar index sent is 5.
    const int g = multiDay ? after % total + 1 : displayedCount;
    if (g >= 1)
        SendToView(kZstMsgListTime, 2, static_cast<LPARAM>(BarIndexToMinute(g - 1, 1, sessions)));
    return 1;
}

// Takes the end before the start. Days are counted back from the base date, with 0 for the base
// day itself.
void CZstUnit::OpenIntervalStats(int endDay, int endMinute, int startDay, int startMinute)
{
    QWidget* view = dynamic_cast<QWidget*>(ownerView);
    CZstStatDlg dialog(this, view ? view->window() : nullptr);
    ZstStatSpan span;
    span.stockNo = stockNo;
    span.baseDate = historyDate != 0 ? historyDate : TableState().dataDate;
    span.endDay = endDay;
    span.endMinute = endMinute;
    span.startDay = startDay;
    span.startMinute = startMinute;
    dialog.SetSpan(span);
    // The dialog asks the ticks of its span itself: window 15's replies
    // are its own while it runs.
    UnitFrame* frame = UnitFrame::Get();
    if (frame)
        frame->HoldReplies(ReqWndIntradayStats, &dialog);
    if (UnitDesktop* desktop = UnitDesktop::Get())
        desktop->RunModal(dialog);
    else
        dialog.DoModal();
    // The hold has to end before the dialog, a local object, is destroyed.
    if (frame)
        frame->GiveUpReplies(ReqWndIntradayStats, &dialog);
}

void CZstUnit::IntervalStats(int whole)
{
    if (!TableState().online) {
        AppMessageBox(nullptr, "请先连接行情主站!", MB_OK | MB_ICONERROR);
        return;
    }
    if (isExtended || !stock || axisCount <= 0)
        return;
    if (whole) {
        // The span reaches 31 minutes beyond both ends of the axis: an axis from 570 to 900 gives
        // 539 to 931. On a multi-day chart it starts at the oldest day.
        OpenIntervalStats(0, axisClose[axisCount - 1] + 30 + 1, multiDay ? pastDays : 0, axisOpen[0] - 30 - 1);
        return;
    }
    int d1 = 0, m1 = 0, d2 = 0, m2 = 0;
    // Reads the last drag, which may have run in either direction; each bound is then moved one
    // minute outwards, so 600 to 630 becomes 599 to 631.
    XToDayMinute(std::max(dragStart.x, dragCurrent.x), &d1, &m1);
    XToDayMinute(std::min(dragStart.x, dragCurrent.x), &d2, &m2);
    OpenIntervalStats(d1, m1 + 1, d2, m2 - 1);
}

// Returns false, leaving *result alone, for messages that are not input; true means *result holds
// the answer.
bool CZstUnit::HandleInput(uint32_t message, uint32_t wParam, uint32_t lParam, int* result)
{
    const bool mouse = message >= UM_MOUSEFIRST && message <= UM_MOUSELAST;
    const bool input = mouse || message == UM_KEYDOWN || message == UM_CHAR || message == UM_OVERLAY_PICK ||
                       message == UM_OVERLAY_REMOVE || message == UM_REPLAY || message == UM_REPLAY_ON ||
                       message == UM_REPLAY_STEP || message == UM_ZST_STATS || message == UM_ZST_MODE ||
                       message == UM_MOUSE_LEFT_UNIT;
    if (!input)
        return false;
    // The handlers below use the stock without checking it, so an empty chart passes its input to
    // the base class.
    if (!stock) {
        *result = CUnit::BaseMessage(message, wParam, lParam);
        return true;
    }
    switch (message) {
    case UM_KEYDOWN: *result = OnKeyDown(wParam); break;
    case UM_CHAR: *result = OnChar(wParam); break;
    case UM_OVERLAY_PICK: AddOverlay(); *result = 1; break;
    case UM_OVERLAY_REMOVE: RemoveOverlays(); *result = 1; break;
    case UM_REPLAY:
    case UM_REPLAY_ON:
    case UM_REPLAY_STEP: *result = Replay(message, wParam); break;
    case UM_ZST_STATS: IntervalStats(wParam == 1); *result = 1; break;
    case UM_ZST_MODE: SwitchStyle(wParam == 1); *result = 1; break;
    case UM_MOUSE_LEFT_UNIT:
        if (dragActive) {
            dragActive = 0;
            bandDrawn = 0;
            Paint();
        }
        // Cleared as well as hidden, so the cross-hair does not return when the mouse comes back
        // to this unit, unlike leaving just the plot area.
        cursorShown = 0;
        HideCursor();
        *result = 1;
        break;
    // Mouse messages pack x in the low and y in the high half of lParam. The signed 16-bit casts
    // keep negative positions: 0xFFFE becomes -2.
    default:
        *result = OnMouse(message, static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>(lParam >> 16));
        break;
    }
    return true;
}
