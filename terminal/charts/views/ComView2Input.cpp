// Keys, mouse, window messages and menu commands of the custom layout
// view: which unit is active and what it hears, and which commands go on to
// a quote grid of the layout.

#include "terminal/charts/views/ComView2.h"

#include "terminal/charts/rank/ZhSortSetDlg.h"
#include "terminal/charts/rank/ZhSortUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/view/ViewKinds.h"

#include <QChildEvent>
#include <QGuiApplication>
#include <QMouseEvent>

#include <cstring>

namespace {

constexpr WPARAM kCom2Enter = 0x0D;
constexpr WPARAM kCom2PageUp = 0x21;
constexpr WPARAM kCom2PageDown = 0x22;
constexpr WPARAM kCom2Delete = 0x2E;

// Both ends count, so the command ranges below are written with their first and last id.
bool Com2InRange(UINT id, UINT lo, UINT hi) { return id >= lo && id <= hi; }

// Commands that go to the active grid, else to the first other grid.
bool Com2GridCommand(UINT id)
{
    return Com2InRange(id, 32100, 32147) || Com2InRange(id, 9123, 9154) || Com2InRange(id, 9201, 9252) ||
           Com2InRange(id, 33696, 33795) || Com2InRange(id, 33796, 33895) || Com2InRange(id, 33896, 33995);
}

// The commands whose missing grid sends them to the quote-list view.
bool Com2GridViewFallback(UINT id)
{
    return Com2InRange(id, 32845, 32862) || Com2InRange(id, 31977, 32002) || Com2InRange(id, 9300, 9364);
}

// SendMessage returns once the window has handled the command. Without a view of kind "Grid" the
// command is dropped silently.
void Com2SendToGridView(UINT id)
{
    if (CTerminalView* grid = GetViewByKind("Grid"))
        SendMessage(grid->GetViewWindow(), WM_COMMAND, id, 0);
}

void Com2ShowInChart(int number)
{
    CStockDataStore* store = StockStore();
    const StockRecord* r = store && number >= 0 ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
    if (!r)
        return;
    // The buffer is one char longer than the record's field and starts zeroed, so the text is
    // terminated even when the code fills the whole field.
    char code[sizeof r->code + 1] = {};
    std::memcpy(code, r->code, sizeof r->code);
    OpenStockChartWithList(code, r->market, nullptr, 0, -1, nullptr);
}

// Callers ask this before ShowStock, because a unit or grid may answer with a negative number or
// one the store has no record for. The sign is tested before the number is narrowed to 16 bits.
bool Com2Known(int number)
{
    CStockDataStore* store = StockStore();
    return store && number >= 0 && store->GetStock(static_cast<int16_t>(number));
}

} // namespace

// The used slots are contiguous, so the first null pointer ends the walk. Right and bottom edges
// are exclusive, which gives a point on a shared edge to one unit. Where rectangles overlap, as
// when ComputeChildRects widens a unit to its minimum, the lowest slot wins. Returns -1 over no
// unit.
int CComView2::UnitAtPoint(int x, int y)
{
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i) {
        const RECT& r = unitRects[i];
        if (TestUnit(i, 5) && x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return i;
    }
    return -1;
}

// The slot is range-checked before it indexes the table, so activeSlot may be -1 here.
bool CComView2::ActiveQualifies()
{
    return activeSlot >= 0 && activeSlot < kMaxUnits && m_table.units[activeSlot] && TestUnit(activeSlot, 21);
}

// Returns the lowest slot other than notSlot that holds a grid and passes the same test 21 as the
// active unit, or -1. Callers pass activeSlot, which they have already ruled out.
int CComView2::FallbackGrid(int notSlot) const
{
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
        if (i != notSlot && GridAt(i) && const_cast<CComView2*>(this)->TestUnit(i, 21))
            return i;
    return -1;
}

// When the active unit does not qualify, unit stays null and type is UT_NONE. Both lambdas use
// unit unchecked, so each path has to test it before calling them.
void CComView2::OnKeyDown(WPARAM key, LPARAM repeat, bool shift)
{
    const bool qualifies = ActiveQualifies();
    CUnit* unit = qualifies ? m_table.units[activeSlot] : nullptr;
    const int type = qualifies ? static_cast<int>(unitTypes[activeSlot]) : static_cast<int>(UT_NONE);
    auto toUnit = [&] { unit->ProcessMsg(UM_KEYDOWN, static_cast<uint32_t>(key), static_cast<uint32_t>(repeat)); };
    auto gridKey = [&] {
        if (LayoutGridUnits::Get())
            LayoutGridUnits::Get()->KeyDown(unit, static_cast<int>(key), static_cast<int>(repeat));
    };
    switch (key) {
    case kCom2Enter:
        // Shift+Enter is posted, not run here, so the command is handled after this key message
        // has returned. OnLayoutCommand answers 32793 by opening the active grid's current stock
        // in a chart.
        if (shift) {
            PostMessage(GetSafeHwnd(), WM_COMMAND, 32793, 0);
            return;
        }
        // 405 is 256 + 128 + 16 + 4 + 1, so it contains the bits of the 21 that ActiveQualifies
        // tests and the 128 that the double click tests.
        if (TestUnit(activeSlot, 405)) {
            const int s = unit->ProcessMsg(UM_GET_STOCK, 0, 0);
            if (Com2Known(s))
                ShowStock(s);
            // Slot groups 4 to 11 map to entries 0 to 7, so a unit of group 6 is stored in
            // groupLastSlot[2]. The slot is remembered even when the unit's stock is unknown.
            const int g = slotGroups[activeSlot];
            if (g >= 4 && g <= 11)
                groupLastSlot[g - 4] = static_cast<int16_t>(activeSlot);
            return;
        }
        if (unit)
            toUnit();
        return;
    case kCom2PageUp:
    case kCom2PageDown:
        if (!unit)
            return;
        // Paging has two halves for these types. Each key-down, repeats included, binds the unit
        // to the next stock of its group; OnKeyUp then hands the stock it ended on to ShowStock. A
        // unit outside groups 4 to 11 has no group list to step through and keeps its stock.
        if (type >= UT_ZST && type <= UT_HQ) {
            const int g = slotGroups[activeSlot];
            if (g >= 4 && g <= 11)
                unit->ProcessMsg(UM_BIND, static_cast<uint16_t>(StepGroupStock(unit->stockNo, key == kCom2PageDown)),
                                 0);
        } else if (type == UT_TICK || type == UT_FJB || type == UT_FSB || type == UT_MMP) {
            // They page on the key's release.
        } else if (type == UT_HQGRID) {
            gridKey();
        } else {
            toUnit();
        }
        UpdateTitle();
        return;
    // 0x25 to 0x28 are the virtual-key codes of the left, up, right and down arrows.
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x28:
        if (!unit)
            return;
        if (type == UT_HQGRID)
            gridKey();
        else
            toUnit();
        return;
    case kCom2Delete:
        // Delete goes to grids alone; another unit does not hear it. The mask is 21 (0x15) plus
        // 0x100000, a stricter test than the one behind unit, so the table is read directly.
        if (TestUnit(activeSlot, 0x100015) && GridAt(activeSlot) && LayoutGridUnits::Get())
            LayoutGridUnits::Get()->KeyDown(m_table.units[activeSlot], static_cast<int>(key), static_cast<int>(repeat));
        return;
    default:
        if (unit)
            toUnit();
        return;
    }
}

// Finishes what OnKeyDown left open for the page keys. Other keys are passed to the unit as they
// come.
void CComView2::OnKeyUp(WPARAM key, LPARAM repeat)
{
    if (!ActiveQualifies())
        return;
    CUnit* unit = m_table.units[activeSlot];
    const int type = unitTypes[activeSlot];
    if (key == kCom2PageUp || key == kCom2PageDown) {
        if (type >= UT_ZST && type <= UT_HQ)
            ShowStock(unit->stockNo);
        else if (type == UT_TICK || type == UT_FJB || type == UT_FSB || type == UT_MMP)
            unit->ProcessMsg(UM_KEYDOWN, static_cast<uint32_t>(key), static_cast<uint32_t>(repeat));
        else if (type == UT_HQGRID && LayoutGridUnits::Get())
            LayoutGridUnits::Get()->PageKey(unit, static_cast<int>(key), static_cast<int>(repeat));
        return;
    }
    unit->ProcessMsg(257, static_cast<uint32_t>(key), static_cast<uint32_t>(repeat));
}

// Returns true for every message, including those that no unit took. Shift is read from Qt's
// current keyboard state, as the key code does not carry it.
bool CComView2::OnViewKey(UINT message, WPARAM key, LPARAM repeat)
{
    const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    if (message == WM_KEYDOWN)
        OnKeyDown(key, repeat, shift);
    else if (message == WM_KEYUP)
        OnKeyUp(key, repeat);
    else if (message == WM_CHAR && ActiveQualifies())
        m_table.units[activeSlot]->ProcessMsg(UM_CHAR, static_cast<uint32_t>(key), static_cast<uint32_t>(repeat));
    return true;
}

bool CComView2::OnViewMouse(UINT message, WPARAM flags, int x, int y)
{
    if (message == WM_MOUSEWHEEL) {
        // The wheel delta is the signed high word of flags: 0xFF880000 gives 0xFF88, which is -120
        // and pages down, while 120 pages up. Only the sign counts, so a fast turn of 240 in one
        // message is still one page.
        const int delta = static_cast<int16_t>((flags >> 16) & 0xFFFF);
        const WPARAM key = delta < 0 ? kCom2PageDown : kCom2PageUp;
        // Both halves are needed, because some unit types page on the press and others on the
        // release. The keys go to the active unit, not to the one under the pointer.
        OnKeyDown(key, 1, false);
        OnKeyUp(key, 1);
        return true;
    }
    OnMouse(message, flags, x, y);
    return true;
}

// A point over no unit leaves the active unit as it was. DrawFrames moves the red line to the new
// unit at once.
void CComView2::ActivateUnitAt(int x, int y)
{
    const int slot = UnitAtPoint(x, y);
    if (slot >= 0 && slot <= m_table.count && slot != activeSlot) {
        activeSlot = slot;
        setFocus();
        DrawFrames();
        update();
    }
}

// Recursion covers windows that already have children when they are added. Installing the filter
// again on the same object does not double it, since Qt just moves it to the front, so a window
// may be reported here more than once.
void CComView2::WatchChildWindow(QObject* child)
{
    if (!child || !child->isWidgetType())
        return;
    child->installEventFilter(this);
    for (QObject* c : child->children())
        WatchChildWindow(c);
}

// Catches direct children of the view; deeper ones are caught by the ChildAdded branch of
// eventFilter.
void CComView2::childEvent(QChildEvent* event)
{
    CComBaseView::childEvent(event);
    if (event->added())
        WatchChildWindow(event->child());
}

bool CComView2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this) {
        // The child windows of units (a grid's bars, scroll bars): a button
        // on them also makes their unit the active one.
        if (event->type() == QEvent::ChildAdded)
            WatchChildWindow(static_cast<QChildEvent*>(event)->child());
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton || m->button() == Qt::RightButton) {
                // The event's own position is relative to the child window, so it goes through
                // global coordinates to reach those of unitRects. The event is not consumed here
                // and still goes to the base filter.
                const QPoint p = mapFromGlobal(m->globalPosition().toPoint());
                ActivateUnitAt(p.x(), p.y());
            }
        }
    }
    return CComBaseView::eventFilter(watched, event);
}

void CComView2::OnMouse(UINT message, WPARAM flags, int x, int y)
{
    // Packed like a mouse LPARAM, x low and y high: x = 100, y = 50 gives 50 * 65536 + 100 =
    // 3276900. The masks keep a negative x from spilling into y.
    const uint32_t point = static_cast<uint32_t>((x & 0xFFFF) | (y & 0xFFFF) << 16);
    const uint32_t f = static_cast<uint32_t>(flags);
    // The button messages first choose the active unit.
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_RBUTTONDOWN ||
        message == WM_RBUTTONUP)
        ActivateUnitAt(x, y);
    switch (message) {
    case WM_MOUSEMOVE: {
        // During a drag the units hear no moves; the split line alone follows the pointer.
        if (dragging) {
            DragTo(x, y);
            return;
        }
        const int slot = UnitAtPoint(x, y);
        if (slot >= 0) {
            // The old unit is told when the pointer enters another one. Moving off into an area
            // without a unit sends nothing and keeps hoverSlot.
            if (slot != hoverSlot) {
                if (TestUnit(hoverSlot, 5))
                    m_table.units[hoverSlot]->ProcessMsg(UM_MOUSE_LEFT_UNIT, 0, 0);
                hoverSlot = slot;
                setCursor(Qt::ArrowCursor);
            }
            // hoverBarDir still holds the result of the previous move, since HoverBars runs last.
            // The first move onto a bar therefore still reaches the unit, and the first move off
            // it does not.
            if (hoverBarDir == 0 && !hiddenFlags[slot])
                m_table.units[slot]->ProcessMsg(WM_MOUSEMOVE, f, point);
        }
        // Has to follow setCursor above so that the bar's cursor wins. It also sets the
        // hoverBarDir that BeginDrag needs on the next press.
        HoverBars(x, y);
        return;
    }
    case WM_LBUTTONDOWN:
        if (TestUnit(activeSlot, 5)) {
            m_table.units[activeSlot]->ProcessMsg(WM_LBUTTONDOWN, f, point);
            if (GridAt(activeSlot) && LayoutGridUnits::Get())
                LayoutGridUnits::Get()->AutoRefresh(m_table.units[activeSlot]);
            DrawFrames();
        }
        // The unit hears the press even when it starts a drag. The mouse is then grabbed so that
        // moves and the release arrive here when the pointer is over a child window or outside the
        // view.
        BeginDrag(x, y);
        if (dragging)
            grabMouse();
        return;
    case WM_LBUTTONUP: {
        if (dragging) {
            releaseMouse();
            // EndDrag may lay the units out again, so the slot is looked up afterwards and the
            // release goes to whichever unit now lies under the pointer.
            EndDrag(x, y);
        }
        const int slot = UnitAtPoint(x, y);
        if (TestUnit(slot, 21))
            m_table.units[slot]->ProcessMsg(WM_LBUTTONUP, f, point);
        return;
    }
    // Double clicks are not among the messages that call ActivateUnitAt, so the active slot is set
    // here. Units passing test 128 act as on Enter, showing their stock and being remembered for
    // their group; others receive the message.
    case WM_LBUTTONDBLCLK: {
        const int slot = UnitAtPoint(x, y);
        if (slot >= 0 && slot < m_table.count)
            activeSlot = slot;
        if (!TestUnit(slot, 21))
            return;
        if (TestUnit(slot, 128)) {
            const int s = m_table.units[slot]->ProcessMsg(UM_GET_STOCK, 0, 0);
            if (Com2Known(s))
                ShowStock(s);
            const int g = slotGroups[slot];
            if (g >= 4 && g <= 11)
                groupLastSlot[g - 4] = static_cast<int16_t>(slot);
        } else {
            m_table.units[slot]->ProcessMsg(WM_LBUTTONDBLCLK, f, point);
        }
        return;
    }
    case WM_RBUTTONDOWN: {
        const int slot = UnitAtPoint(x, y);
        // The unit is made active before the edit-mode return, so it is already chosen when the
        // release opens the edit menu.
        if (slot >= 0 && !hiddenFlags[slot])
            activeSlot = slot;
        if (editMode)
            return;
        if (TestUnit(activeSlot, 5))
            m_table.units[activeSlot]->ProcessMsg(WM_RBUTTONDOWN, f, point);
        return;
    }
    case WM_RBUTTONUP: {
        if (editMode) {
            ShowEditMenu(x, y);
            return;
        }
        const int slot = UnitAtPoint(x, y);
        if (TestUnit(slot, 21))
            m_table.units[slot]->ProcessMsg(WM_RBUTTONUP, f, point);
        return;
    }
    default:
        return;
    }
}

// Offers four messages to a grid without category tabs, the active one first. The result does not
// tell whether a grid was found: 2229 is delivered but reported as false, the other three give
// true even without a target.
bool CComView2::RouteToGrid(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != 2228 && message != 2229 && message != 2260 && message != 9001)
        return false;
    // While LayoutGridUnits has no instance, each grid counts as having no tabs.
    auto tabless = [](CUnit* grid) { return !LayoutGridUnits::Get() || !LayoutGridUnits::Get()->HasCategoryTabs(grid); };
    CUnit* target = nullptr;
    if (CUnit* active = GridAt(activeSlot); active && tabless(active))
        target = active;
    else if (const int first = FirstTablessGrid(); first >= 0)
        target = m_table.units[first];
    if (target)
        target->ProcessMsg(message, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
    // The screen switches are the layout's own as well.
    return message != 2229;
}

// True means the id belongs to the layout, even if no unit could act on it. The id ranges are
// tested before the switch, and what nothing here claims goes on to OnEditCommand.
bool CComView2::OnLayoutCommand(UINT id)
{
    CUnit* active = GridAt(activeSlot) && TestUnit(activeSlot, 21) ? m_table.units[activeSlot] : nullptr;
    auto toGrid = [](CUnit* grid, UINT command) { grid->ProcessMsg(UM_COMMAND, command, 0); };
    auto orFallback = [&]() -> CUnit* {
        if (active)
            return active;
        const int other = FallbackGrid(activeSlot);
        return other >= 0 ? m_table.units[other] : nullptr;
    };
    if (id == 7010) {
        if (active)
            toGrid(active, id);
        return true;
    }
    if (id == 33092) {
        if (CUnit* g = orFallback())
            toGrid(g, id);
        else
            Com2SendToGridView(id);
        return true;
    }
    if (id == 33066) {
        if (active)
            toGrid(active, id);
        return true;
    }
    if (Com2GridCommand(id)) {
        if (CUnit* g = orFallback())
            toGrid(g, id);
        return true;
    }
    if (Com2GridViewFallback(id)) {
        CUnit* g = nullptr;
        // These ids differ from the rest of the group in three ways. An active grid with category
        // tabs swallows them. An active slot that is no grid lets another grid take them. A grid
        // that fails test 21 leaves g null, so they go to the quote-list view.
        if (Com2InRange(id, 9300, 9364)) {
            if (active) {
                if (!LayoutGridUnits::Get() || !LayoutGridUnits::Get()->HasCategoryTabs(active))
                    toGrid(active, id);
                return true;
            }
            if (!GridAt(activeSlot)) {
                const int other = FallbackGrid(activeSlot);
                g = other >= 0 ? m_table.units[other] : nullptr;
            }
        } else {
            g = orFallback();
        }
        if (g)
            toGrid(g, id);
        else
            Com2SendToGridView(id);
        return true;
    }
    switch (id) {
    case 32792:
        if (active && LayoutGridUnits::Get()) {
            const int s = LayoutGridUnits::Get()->CurrentStock(active);
            if (Com2Known(s))
                ShowStock(s);
        }
        return true;
    case 32793:
        // Unlike the neighbouring cases this one uses GridAt alone, without test 21.
        if (CUnit* g = GridAt(activeSlot); g && LayoutGridUnits::Get())
            Com2ShowInChart(LayoutGridUnits::Get()->CurrentStock(g));
        return true;
    case 32794:
    case 32798:
        if (active)
            toGrid(active, id);
        return true;
    case 33670: {
        CStockDataStore* store = StockStore();
        const int current = GetCurrentStock();
        if (StockRecord* r = store && current >= 0 ? store->GetStock(static_cast<int16_t>(current)) : nullptr)
            SetStockMark(r, 0);
        // The UT_HQ units are repainted even when there was no current stock to unmark.
        for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
            if (unitTypes[i] == UT_HQ)
                m_table.units[i]->ProcessMsg(UM_PAINT, 0, 0);
        return true;
    }
    case kLinkageSwitchCommand:
        // Toggles between 0 and 2; a value of 1 would become 2 on the first use.
        LayoutLinkage() = LayoutLinkage() == 2 ? 0 : 2;
        return true;
    default:
        break;
    }
    if (id >= kZhSortCmdChoiceBase && id <= kZhSortCmdChoiceBase + 15) {
        if (activeSlot >= 0 && activeSlot < kMaxUnits && unitTypes[activeSlot] == UT_ZHSORT) {
            if (auto* rank = dynamic_cast<CZhSortUnit*>(m_table.units[activeSlot])) {
                // The choice is the offset from the base id, 0 to 15. It is stored first because
                // the message that follows carries no choice of its own.
                rank->SetChoice(static_cast<int>(id - kZhSortCmdChoiceBase));
                rank->ProcessMsg(kZhSortMsgChoice, 0, 0);
            }
        }
        return true;
    }
    if (id == kZhSortCmdOptions) {
        if (activeSlot >= 0 && activeSlot < kMaxUnits)
            if (auto* rank = dynamic_cast<CZhSortUnit*>(m_table.units[activeSlot]))
                RunZhSortSettings(*rank, this);
        return true;
    }
    return OnEditCommand(id);
}

CComBaseView::CommandState CComView2::LayoutCommandState(UINT id)
{
    CommandState s;
    s.known = true;
    CUnit* active = GridAt(activeSlot) && TestUnit(activeSlot, 21) ? m_table.units[activeSlot] : nullptr;
    // -1 stands for no active grid or no answer, and must match none of the ids below.
    int block = -1, category = -1;
    if (active && LayoutGridUnits::Get())
        LayoutGridUnits::Get()->Category(active, &block, &category);
    const int rowCount = active && LayoutGridUnits::Get() ? static_cast<int>(LayoutGridUnits::Get()->Rows(active).size()) : 0;
    // Enabled whenever there is an active grid, checked when the id belongs to the block or
    // category it shows.
    auto checkWhen = [&](bool on) {
        s.enabled = active != nullptr;
        s.checked = active && on;
    };
    if (id == 32792) {
        s.enabled = rowCount > 0;
    } else if (id == 32793) {
        s.enabled = active && ViewRegistry().GetClassCount(ViewClass::Com) < 3;
    } else if (id == 32798) {
        // A positive rowCount already implies an active grid. Categories 0 to 13, 16 and 17 and
        // those above 49 disable the command, while a negative one allows it.
        s.enabled = rowCount > 0 && block < 100 &&
                    (category == 14 || category == 15 || (category >= 18 && category <= 49) || category < 0);
    } else if (id == 33066) {
        s.enabled = active && (!LayoutGridUnits::Get() || !LayoutGridUnits::Get()->HasCategoryTabs(active));
    } else if (Com2InRange(id, 9123, 9154)) {
        // Each id range stands for its own span of blocks: 9123 to 9154 for 100 to 131, 9201 to
        // 9252 for 200 to 251, 33796 to 33895 for 300 to 399, 33696 to 33795 for 400 to 499, and
        // 33896 to 33995 for 0 to 99. A new range must not overlap these.
        checkWhen(static_cast<int>(id) == block + 9023);
    } else if (Com2InRange(id, 9201, 9252)) {
        checkWhen(static_cast<int>(id) == block + 9001);
    } else if (Com2InRange(id, 33796, 33895)) {
        checkWhen(static_cast<int>(id) == block + 33496);
    } else if (Com2InRange(id, 33696, 33795)) {
        checkWhen(static_cast<int>(id) == block + 33296);
    } else if (Com2InRange(id, 33896, 33995)) {
        checkWhen(static_cast<int>(id) == block + 33896);
    } else if (Com2InRange(id, 9300, 9364)) {
        // Categories are split the same way: 32845 to 32862 stand for 0 to 17 and 9300 to 9364 for
        // 50 to 114.
        checkWhen(static_cast<int>(id) == category + 9250);
    } else if (Com2InRange(id, 32845, 32862)) {
        checkWhen(static_cast<int>(id) == category + 32845);
    } else if (id == kLinkageSwitchCommand) {
        s.checked = LayoutLinkage() == 2;
    } else if (id >= kZhSortCmdChoiceBase && id <= kZhSortCmdChoiceBase + 15) {
        auto* rank = activeSlot >= 0 && activeSlot < kMaxUnits ? dynamic_cast<CZhSortUnit*>(m_table.units[activeSlot])
                                                               : nullptr;
        s.enabled = rank != nullptr;
        s.checked = rank && rank->choice() + static_cast<int>(kZhSortCmdChoiceBase) == static_cast<int>(id);
    } else if (id == kZhSortCmdOptions) {
        s.enabled = activeSlot >= 0 && activeSlot < kMaxUnits && unitTypes[activeSlot] == UT_ZHSORT;
    } else {
        return EditCommandState(id);
    }
    return s;
}
