/*
 * Lays out, paints and operates a strip of tabs or buttons. Items are inserted first; Layout then
 * measures their captions into hit and text rectangles, decides whether tabs overflow the bar, and
 * saves the unscrolled rectangles from which every scroll position is rebuilt. Painting, hovering
 * and clicking all read those rectangles, so a change of items or captions takes effect on them
 * only after the next Layout, reached through SetWindowPos or a resize. A click selects an item
 * and then either posts its message to the notify window or opens the menu that PlanMenu
 * describes.
 */
#include "terminal/lists/SwitchBar.h"

#include "terminal/lists/ListCatalog.h"
#include "terminal/market/MarketCache.h"

#include "shared/TextConvert.h"
#include "shared/controls/NewMenu.h"
#include "shared/controls/PaintHelper.h"

#include "platform/text/CodePage.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QToolTip>

#include <algorithm>

namespace {

// The right and bottom edges are outside, so a point on the border of two adjoining rectangles
// belongs to one of them only.
bool Contains(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The menu mark of items with a menu, in the display script.
const std::string& MenuMark()
{
    // Converted once, on first use, and shared by all bars.
    static const std::string mark = ConvertText("▲");
    return mark;
}

} // namespace

CSwitchBar::CSwitchBar(HWND notifyWindow, QWidget* parent, QWidget* menuOwner)
    : controls::CControlWnd(parent), m_notify(notifyWindow), m_menuOwner(menuOwner)
{
    m_font.CreateFont(15, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    // Without tracking, Qt reports mouse moves only while a button is held, and hovering would not
    // work.
    setMouseTracking(true);
}

CSwitchBar::~CSwitchBar() = default;

// Reads style to choose the font weight, so style has to be set before this call. Item colours set
// through SetItemColor survive; the others follow the new c6.
void CSwitchBar::SetColors(COLORREF c1, COLORREF c2, COLORREF c3, COLORREF c4, COLORREF c5, COLORREF c6,
                           COLORREF c7, COLORREF c8, COLORREF c9, int fontHeight, const char* fontFace)
{
    const COLORREF c[9] = {c1, c2, c3, c4, c5, c6, c7, c8, c9};
    std::copy(std::begin(c), std::end(c), m_c);
    m_font.DeleteObject();
    // The buttons of styles 1 to 3 read better in normal weight.
    m_font.CreateFont(fontHeight, 0, 0, 0, style == 0 ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                      fontFace ? fontFace : "Arial");
    for (SwitchBarItemColor& colour : m_colors)
        if (!colour.own)
            colour.text = c6;
    update();
}

// The index is clamped, so one past the end appends. The new item's rectangles stay empty until
// the next Layout.
void CSwitchBar::InsertItem(int index, const char* caption, int message, int wParam, int lParam, int hasMenu,
                            int alwaysAct)
{
    SwitchBarItem item;
    item.caption = caption ? caption : "";
    item.message = message;
    item.wParam = wParam;
    item.lParam = lParam;
    item.hasMenu = hasMenu;
    item.alwaysAct = alwaysAct;
    const size_t at = static_cast<size_t>(std::clamp(index, 0, GetItemCount()));
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), item);
    // m_colors runs parallel to m_items, so the colour goes in at the same place; otherwise the
    // colours of later items would slip by one.
    m_colors.insert(m_colors.begin() + static_cast<std::ptrdiff_t>(std::min(at, m_colors.size())),
                    SwitchBarItemColor{m_c[5], 0});
}

void CSwitchBar::InsertItemWithTip(int index, const char* caption, const char* tip, int message, int wParam,
                                   int lParam, int hasMenu, int alwaysAct)
{
    InsertItem(index, caption, message, wParam, lParam, hasMenu, alwaysAct);
    // The count has grown by one, so clamping to count - 1 finds the slot InsertItem used: with 3
    // items and index 9, the item goes to 3, and 9 is clamped to 3 again.
    m_items[static_cast<size_t>(std::clamp(index, 0, GetItemCount() - 1))].tip = tip ? tip : "";
}

void CSwitchBar::SetItemText(int index, const char* caption, const char* tip)
{
    if (index < 0 || index >= GetItemCount())
        return;
    m_items[static_cast<size_t>(index)].caption = caption ? caption : "";
    m_items[static_cast<size_t>(index)].tip = tip ? tip : "";
}

void CSwitchBar::SetItemColor(int index, COLORREF colour)
{
    if (index < 0 || index >= static_cast<int>(m_colors.size()))
        return;
    // The own flag of 1 keeps SetColors from replacing this colour.
    m_colors[static_cast<size_t>(index)] = SwitchBarItemColor{colour, 1};
}

// The selected index is kept, so it can lie past the end until SetCurSel clamps it; the painting
// and acting code checks for that.
void CSwitchBar::RemoveAllItems()
{
    m_items.clear();
    m_colors.clear();
    m_savedText.clear();
    m_savedHit.clear();
    leadingItem = 0;
    m_hovered = -1;
}

// A negative index only brings the present selection back into range. With 3 items an index of 7
// selects item 2, and an empty bar holds 0.
void CSwitchBar::SetCurSel(int index)
{
    if (index >= 0)
        m_current = index;
    m_current = GetItemCount() == 0 ? 0 : std::clamp(m_current, 0, GetItemCount() - 1);
    update();
}

int CSwitchBar::TextWidth(const std::string& text) const
{
    // The one-pixel image only supplies a device context for measuring; nothing is drawn on it.
    QImage scratch(1, 1, QImage::Format_RGB32);
    CDC dc(&scratch);
    CFont* old = dc.SelectObject(const_cast<CFont*>(&m_font));
    const int w = dc.GetTextExtent(text.c_str()).cx;
    dc.SelectObject(old);
    return w;
}

// Measuring and painting both use this text, so the width always includes the mark. A caption that
// already contains the mark does not get a second one.
std::string CSwitchBar::ShownCaption(const SwitchBarItem& item) const
{
    if ((style == 0 || style == 1) && item.hasMenu && item.caption.find(MenuMark()) == std::string::npos)
        return item.caption + MenuMark();
    return item.caption;
}

// Places all items from the left end without any scroll offset and returns the width they need.
// Styles 1 and 2 always fill the bar, so they return its width. Half the bar height serves as the
// slant of a tab's side, so the result for tabs depends on the height of the last Layout.
int CSwitchBar::Measure()
{
    const int h = m_bar.bottom - m_bar.top;
    m_half = h / 2;
    const int half = m_half;
    const int left = m_bar.left + (m_overflow ? kScrollButtons : 0);
    const int n = GetItemCount();
    if (n == 0)
        return style == 1 || style == 2 ? m_bar.right - m_bar.left : 0;
    int x = left + half, a = left;
    const int equal = (m_bar.right - m_bar.left) / n;
    int buttonX = m_bar.left + 1;
    for (int i = 0; i < n; ++i) {
        SwitchBarItem& item = m_items[static_cast<size_t>(i)];
        const int w = TextWidth(ShownCaption(item));
        switch (style) {
        case 0:
            // Neighbouring hit rectangles overlap by one slant. With height 20 (half 10), captions
            // 40 wide and the bar at 0, the first tab is hit from 0 to 68 with its text from 10 to
            // 58, and the second is hit from 58 to 126.
            x += w + 2 * half - 2;
            item.hitRect = RECT{a, m_bar.top, x, m_bar.bottom};
            item.textRect = RECT{a + half, m_bar.top, x - half, m_bar.bottom};
            a = x - half;
            break;
        case 3:
            // Only the right side slants here: with the same numbers the first tab is hit from 0
            // to 70, its text runs from 10 to 50, and the next tab starts at 60.
            x += w + 2 * half;
            item.hitRect = RECT{a, m_bar.top, x, m_bar.bottom};
            item.textRect = RECT{a + half, m_bar.top, x - 2 * half, m_bar.bottom};
            a = x - half;
            break;
        case 1: {
            // A button is its caption plus 8 pixels wide; the last one stretches to the bar's
            // right end.
            const int right = i == n - 1 ? m_bar.right : buttonX + w + 8;
            item.hitRect = RECT{buttonX, m_bar.top, right, m_bar.bottom};
            buttonX = right;
            break;
        }
        default: {
            const int l = m_bar.left + i * equal;
            // The last button takes the remainder of the division: 100 pixels for 3 items give 33,
            // 33 and 34.
            item.hitRect = RECT{l, m_bar.top, i == n - 1 ? m_bar.right : l + equal, m_bar.bottom};
            break;
        }
        }
        // The fill area leaves out the right-hand column, where PaintFace draws the dividing line,
        // and one row at the top and bottom.
        if (style == 1 || style == 2)
            item.textRect = RECT{item.hitRect.left, item.hitRect.top + 1, item.hitRect.right - 1, item.hitRect.bottom - 1};
    }
    if (style == 1 || style == 2)
        return m_bar.right - m_bar.left;
    return m_items.back().hitRect.right - (m_overflow ? kScrollButtons : 0) - m_bar.left;
}

void CSwitchBar::ShiftItems(int dx)
{
    for (SwitchBarItem& item : m_items) {
        item.hitRect.left += dx;
        item.hitRect.right += dx;
        item.textRect.left += dx;
        item.textRect.right += dx;
    }
}

int CSwitchBar::CalcLayout()
{
    return Measure();
}

// Recomputes everything that depends on the bar's size or items, and must run after either
// changes. The saved rectangles are taken after the shift for the scroll buttons but before any
// scrolling, which is the state RestoreScrolled starts from.
void CSwitchBar::Layout(const RECT& bar)
{
    m_bar = bar;
    m_leftButton = RECT{bar.left, bar.top, bar.left + 13, bar.bottom};
    m_rightButton = RECT{bar.left + 13, bar.top, bar.left + kScrollButtons, bar.bottom};
    const bool wasOverflow = m_overflow != 0;
    // Cleared before measuring so that the tabs are tried against the full bar, without room for
    // the scroll buttons. Otherwise a bar that had overflowed would be measured with that room
    // already taken.
    m_overflow = 0;
    const int needed = Measure();
    // Only the tab styles can overflow. Two tabs needing 126 pixels in a bar of 100 do, and all
    // items then move 26 to the right.
    const bool over = (style == 0 || style == 3) && bar.right - bar.left > 0 && bar.right < bar.left + needed;
    m_overflow = over ? 1 : 0;
    if (over)
        ShiftItems(kScrollButtons);
    (void)wasOverflow;
    m_savedText.clear();
    m_savedHit.clear();
    for (const SwitchBarItem& item : m_items) {
        m_savedText.push_back(item.textRect);
        m_savedHit.push_back(item.hitRect);
    }
    if (!m_overflow) {
        m_firstVisible = 0;
        m_scrollOffset = 0;
    } else {
        // Items may have been removed since the last scroll, so the first visible index is brought
        // back into range.
        m_firstVisible = std::clamp(m_firstVisible, 0, std::max(0, GetItemCount() - 1));
        RestoreScrolled();
    }
}

// Starts from the saved rectangles each time instead of shifting the current ones, so repeated
// scrolling adds up no error. It needs one saved rectangle per item, as Layout leaves them.
void CSwitchBar::RestoreScrolled()
{
    m_scrollOffset = 0;
    for (int i = 0; i < m_firstVisible && i < GetItemCount(); ++i) {
        const RECT& t = m_savedText[static_cast<size_t>(i)];
        // For hanging tabs, text width plus one slant is the distance to the next tab. With text
        // 48 wide and a slant of 10, hiding one tab shifts by 58, which brings the second from 84
        // to 26, right beside the scroll buttons.
        m_scrollOffset += (t.right - t.left) + m_half;
    }
    for (int i = 0; i < GetItemCount(); ++i) {
        SwitchBarItem& item = m_items[static_cast<size_t>(i)];
        item.textRect = m_savedText[static_cast<size_t>(i)];
        item.hitRect = m_savedHit[static_cast<size_t>(i)];
    }
    ShiftItems(-m_scrollOffset);
}

void CSwitchBar::SetWindowPos(int x, int y, int cx, int cy)
{
    // Layout runs directly because Qt sends no resize event when the size is unchanged and delays
    // it for a hidden widget; the rectangles are valid as soon as this returns.
    Layout(RECT{0, 0, cx, cy});
    setGeometry(x, y, std::max(0, cx), std::max(0, cy));
}

void CSwitchBar::resizeEvent(QResizeEvent* e)
{
    Layout(RECT{0, 0, e->size().width(), e->size().height()});
    controls::CControlWnd::resizeEvent(e);
}

void CSwitchBar::HoverAt(int x, int y)
{
    int found = -1;
    for (int i = 0; i < GetItemCount(); ++i) {
        RECT r = m_items[static_cast<size_t>(i)].hitRect;
        const int h = m_bar.bottom - m_bar.top;
        // The hit rectangles of tabs overlap, so they are narrowed to meet without overlap. At
        // height 20, hanging tabs hit from 0 to 68 and from 58 to 126 become 5 to 63 and 63 to
        // 121.
        if (style == 0) {
            r.left += h / 4;
            r.right -= h / 4;
        } else if (style == 3) {
            r.right -= m_half;
        }
        if (Contains(r, x, y)) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        m_tipText.clear();
        return;
    }
    // Moves within the same item stop here, so the tip is not shown again for each one.
    if (found == m_hovered)
        return;
    const SwitchBarItem& item = m_items[static_cast<size_t>(found)];
    if (item.tip.empty())
        return;
    m_tipText = item.tip;
    m_hovered = found;
    if (isVisible())
        QToolTip::showText(mapToGlobal(QPoint(x, y)), plat::DecodeText(CP_ACP, m_tipText.c_str()), this);
    update();
}

void CSwitchBar::LeaveBar()
{
    // Forgetting the item also lets its tip appear again on the next entry, since HoverAt ignores
    // the item it already holds.
    m_hovered = -1;
    update();
}

void CSwitchBar::ClickAt(int x, int y)
{
    if (!Contains(m_bar, x, y) || m_items.empty())
        return;
    // The scroll buttons are tested before the tabs because scrolled tabs can lie underneath them.
    if (m_overflow) {
        if (Contains(m_leftButton, x, y)) {
            if (m_firstVisible > 0) {
                --m_firstVisible;
                RestoreScrolled();
                update();
            }
            return;
        }
        if (Contains(m_rightButton, x, y)) {
            // Scrolling on stops once the last tab's right edge is inside the bar, or when that
            // tab is the only one left to show.
            if (m_items.back().hitRect.right >= m_bar.right && m_firstVisible < GetItemCount() - 1) {
                ++m_firstVisible;
                RestoreScrolled();
                update();
            }
            return;
        }
    }
    // A single item needs no hit test: a click anywhere in the bar acts on it.
    if (GetItemCount() != 1) {
        int clicked = -1;
        // The first match wins, so where two tabs overlap the left one takes the click.
        for (int i = 0; i < GetItemCount(); ++i)
            if (Contains(m_items[static_cast<size_t>(i)].hitRect, x, y)) {
                clicked = i;
                break;
            }
        if (clicked < 0)
            return;
        const SwitchBarItem& item = m_items[static_cast<size_t>(clicked)];
        // Clicking the selected item again does nothing unless it opens a menu or is marked to act
        // each time.
        if (clicked == m_current && !item.hasMenu && !item.alwaysAct)
            return;
        // The selection has to change first, since ActOnCurrent works on the selected item.
        SetCurSel(clicked);
    }
    ActOnCurrent();
    update();
}

// The selector's range decides the source of the entries and their command numbers. A selector of
// 0 or more names a resource menu and yields none. *checked is written only on the catalog path,
// for selectors -1 to -3 and below -99; otherwise it keeps the caller's value.
std::vector<SwitchBarMenuEntry> CSwitchBar::ListEntries(int sel, int* checked)
{
    std::vector<SwitchBarMenuEntry> entries;
    int checkedAt = -1;
    if (sel >= 0)
        return entries;
    if (sel <= -4 && sel >= -99) {
        // The group's markets that the extended-market table knows, each
        // with the command of its place in that table.
        const ExtMarketTable& table = ExtMarkets();
        // Selector -4 is group 0, -6 is group 2. The index is checked against both the table's
        // count and the array's size.
        const int g = -sel - 4;
        if (g < table.groupCount && g < static_cast<int>(std::size(table.groups))) {
            const ExtMarketGroup& group = table.groups[g];
            const int n = std::clamp(group.count, 0, static_cast<int>(sizeof group.marketIds));
            // A zero id ends the group's list early.
            for (int k = 0; k < n && group.marketIds[k] != 0; ++k) {
                const int at = table.IndexOf(group.marketIds[k]);
                if (at < 0 || at >= table.count)
                    continue;
                const ExtMarketRecord& m = table.records[at];
                SwitchBarMenuEntry e;
                // The table keeps the server's GBK names; menus show Big5.
                e.text = ConvertText(std::string(m.name, strnlen(m.name, sizeof m.name)).c_str());
                // The command follows the market's place in the table, not in the menu, so markets
                // skipped above do not renumber the others: record 5 is always 9305.
                e.command = 9300 + static_cast<UINT>(at);
                entries.push_back(e);
            }
        }
        return entries;
    }
    // The shell's lists (blocks, group lists) behind the selector.
    ListCatalog* catalog = ListCatalog::Get();
    // Without a catalog the list is empty, and ActOnCurrent then opens nothing.
    const std::vector<std::string> names = catalog ? catalog->ListNames(sel, &checkedAt) : std::vector<std::string>{};
    UINT base;
    if (sel == -1)
        base = 33796;
    else if (sel == -2)
        base = 33696;
    else if (sel == -3)
        base = 33896;
    else if (sel >= -199)
        base = static_cast<UINT>(12000 + kMenuColumn * (-sel - 100));
    else
        base = 7101;
    for (size_t i = 0; i < names.size(); ++i) {
        SwitchBarMenuEntry e;
        e.text = names[i];
        e.command = base + static_cast<UINT>(i);
        // A new column starts at entries 18, 36 and so on.
        e.columnBreak = i > 0 && i % kMenuColumn == 0;
        e.checked = sel <= -200 && static_cast<int>(i) == checkedAt;
        entries.push_back(e);
    }
    if (checked)
        *checked = checkedAt;
    return entries;
}

// Works out what to open and where without opening it, so the result can be inspected through
// menuHook. The point starts at the item's top left corner, and some selectors move it.
SwitchBarMenuPlan CSwitchBar::PlanMenu(const SwitchBarItem& item) const
{
    SwitchBarMenuPlan plan;
    const int sel = item.lParam;
    plan.at = QPoint(item.hitRect.left, item.hitRect.top);
    if (sel >= 0) {
        // For a resource menu lParam picks the sub-menu, while wParam, read in ActOnCurrent, names
        // the resource.
        plan.resourceMenu = sel;
        plan.rightButton = false;
        return plan;
    }
    plan.entries = ListEntries(sel);
    const int count = static_cast<int>(plan.entries.size());
    if (sel <= -4 && sel >= -99) {
        // A short menu is raised by 20 pixels per entry plus 6, so 3 entries open 66 pixels
        // higher; from 4 entries on the point stays at the item's top.
        if (count < 4)
            plan.at.ry() -= 20 * count + 6;
        return plan;
    }
    if (sel <= -200)
        plan.at = QPoint(item.hitRect.left, item.hitRect.bottom);
    else if (sel == -3)
        plan.at.ry() -= 20 * count + 6;
    return plan;
}

// Does nothing for an index past the end, which can remain after the items were removed.
void CSwitchBar::ActOnCurrent()
{
    if (m_current < 0 || m_current >= GetItemCount())
        return;
    const SwitchBarItem& item = m_items[static_cast<size_t>(m_current)];
    if (!item.hasMenu) {
        // The message is posted, not sent, so the click is finished before the receiver handles
        // it. A message of 0 makes the item a mere selection.
        if (item.message != 0)
            PostMessage(m_notify, static_cast<UINT>(item.message), static_cast<WPARAM>(item.wParam),
                        static_cast<LPARAM>(item.lParam));
        return;
    }
    const SwitchBarMenuPlan plan = PlanMenu(item);
    // A hook replaces the menu entirely, so no menu loop runs.
    if (menuHook) {
        menuHook(plan);
        return;
    }
    CNewMenu menu;
    if (plan.resourceMenu >= 0) {
        CNewMenu resource;
        if (!resource.LoadMenu(static_cast<UINT>(item.wParam)))
            return;
        CNewMenu* sub = resource.GetSubMenu(plan.resourceMenu);
        if (sub && sub->menu() && sub->GetMenuItemCount() > 0) {
            // The chosen command goes to the menu owner, as a list menu's does.
            const QPoint at = mapToGlobal(plan.at);
            sub->TrackPopupMenu(0, at.x(), at.y(), m_menuOwner ? controls::WindowOf(m_menuOwner) : GetOwner());
        }
        return;
    }
    if (plan.entries.empty())
        return;
    menu.CreatePopupMenu();
    // Commands go to the menu owner given at construction, or else to the bar's owner.
    menu.SetTarget(m_menuOwner ? controls::WindowOf(m_menuOwner) : GetOwner());
    for (const SwitchBarMenuEntry& e : plan.entries)
        menu.AppendMenu(CNewMenu::MF_STRING | (e.columnBreak ? CNewMenu::MF_MENUBARBREAK : 0) |
                            (e.checked ? CNewMenu::MF_CHECKED : 0),
                        e.command, e.text.c_str());
    if (menu.menu())
        menu.menu()->exec(mapToGlobal(plan.at));
}

// Hovering overrides an item's own colour. The selected item is painted with a fixed caption
// colour instead.
COLORREF CSwitchBar::ItemTextColour(int i) const
{
    if (i == m_hovered)
        return m_c[7];
    return i < static_cast<int>(m_colors.size()) ? m_colors[static_cast<size_t>(i)].text : m_c[5];
}

// Paints the background, then the items, with the selected one over its neighbours and the scroll
// buttons over everything. Each pen and brush is deselected before it goes out of scope, because a
// GDI object must not be destroyed while a device context still holds it.
void CSwitchBar::PaintFace(CDC& dc, const CRect& client)
{
    dc.FillSolidRect(&client, m_c[0]);
    if (m_items.empty())
        return;
    CFont* oldFont = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    CPen outline(PS_SOLID, 1, m_c[4]);
    CPen* oldPen = dc.SelectObject(&outline);
    // The rectangle is passed by value, so drawing a caption cannot alter the caller's copy.
    const auto caption = [&](int i, RECT r, COLORREF colour, UINT align) {
        dc.SetTextColor(colour);
        const std::string text = ShownCaption(m_items[static_cast<size_t>(i)]);
        dc.DrawText(text.c_str(), -1, &r, align | DT_SINGLELINE | DT_VCENTER);
    };
    // Without a hovered item m_hovered is -1, which does not match a selection of 0 or more.
    const bool hoverCurrent = m_hovered == m_current;
    if (style == 1 || style == 2) {
        CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
        dc.Rectangle(client.left, client.top, client.right, client.bottom);
        dc.SelectObject(oldBrush);
        for (int i = 0; i < GetItemCount(); ++i) {
            const SwitchBarItem& item = m_items[static_cast<size_t>(i)];
            dc.MoveTo(item.hitRect.right - 1, item.hitRect.top);
            dc.LineTo(item.hitRect.right - 1, item.hitRect.bottom);
            dc.FillSolidRect(&item.textRect, m_c[2]);
            RECT t = item.textRect;
            OffsetRect(&t, 1, 0);
            caption(i, t, ItemTextColour(i), DT_CENTER);
        }
        if (m_current < GetItemCount()) {
            RECT r = m_items[static_cast<size_t>(m_current)].textRect;
            r.bottom -= 1;
            // Three lighter outlines and then the plain face give a raised look: lifts of 75, 50,
            // 25 and 0, or 70 more of each while hovered.
            const int lift[4] = {hoverCurrent ? 145 : 75, hoverCurrent ? 120 : 50, hoverCurrent ? 95 : 25,
                                 hoverCurrent ? 70 : 0};
            for (int k = 0; k < 4; ++k) {
                const COLORREF c = lift[k] ? CPaintHelper::LightenColor(lift[k], m_c[1]) : m_c[1];
                if (k < 3)
                    dc.Draw3dRect(&r, c, c);
                else
                    dc.FillSolidRect(&r, c);
                // Only the left and top edges move in, so each step covers the previous right and
                // bottom lines, and the lighter ones remain visible at the left and top alone.
                r.left += 1;
                r.top += 1;
            }
            RECT t = m_items[static_cast<size_t>(m_current)].textRect;
            OffsetRect(&t, 1, 0);
            // The face was filled over the caption drawn in the loop above, so it is drawn once
            // more.
            caption(m_current, t, m_c[6], DT_CENTER);
        }
    } else {
        const auto shape = [&](const SwitchBarItem& item, POINT* p) {
            if (style == 0) {
                // A hanging tab is widest at the top and its sides slant in to the text's width at
                // the bottom.
                p[0] = {item.hitRect.left, item.hitRect.top};
                p[1] = {item.hitRect.right, item.hitRect.top};
                p[2] = {item.textRect.right, item.textRect.bottom - 1};
                p[3] = {item.textRect.left, item.textRect.bottom - 1};
            } else {
                // A standing tab has a straight left side and slants out to the right towards the
                // bottom.
                p[0] = {item.hitRect.left, item.hitRect.top + 1};
                p[1] = {item.textRect.right, item.textRect.top};
                p[2] = {item.hitRect.right, item.hitRect.bottom - 1};
                p[3] = {item.hitRect.left, item.hitRect.bottom - 1};
            }
        };
        const auto drawItem = [&](int i, COLORREF fill, COLORREF text) {
            const SwitchBarItem& item = m_items[static_cast<size_t>(i)];
            POINT p[4];
            shape(item, p);
            CBrush brush(fill);
            CBrush* oldBrush = dc.SelectObject(&brush);
            dc.Polygon(p, 4);
            dc.SelectObject(oldBrush);
            RECT t = item.textRect;
            if (style == 0) {
                OffsetRect(&t, 1, 0);
                caption(i, t, text, DT_CENTER);
            } else {
                t.bottom += 1;
                if (i == m_current)
                    OffsetRect(&t, 1, 0);
                caption(i, t, text, DT_LEFT);
            }
        };
        for (int i = 0; i < GetItemCount(); ++i) {
            // Items run from left to right, so once one starts beyond the client area the rest do
            // too.
            if (m_items[static_cast<size_t>(i)].textRect.left > client.right)
                break;
            // The selected tab is left for last so that its slanted sides lie over both
            // neighbours.
            if (i != m_current)
                drawItem(i, m_c[2], ItemTextColour(i));
        }
        if (m_current < GetItemCount()) {
            drawItem(m_current, hoverCurrent ? m_c[3] : m_c[1], m_c[6]);
            const SwitchBarItem& cur = m_items[static_cast<size_t>(m_current)];
            // Draws over the outline on the tab's wide edge, the top of a hanging tab or the
            // bottom of a standing one, so the selected tab looks open on that side.
            CPen open(PS_SOLID, 1, style == 0 ? m_c[0] : m_c[1]);
            dc.SelectObject(&open);
            const int y = style == 0 ? cur.hitRect.top : cur.hitRect.bottom - 1;
            dc.MoveTo(cur.hitRect.left + 1, y);
            dc.LineTo(cur.hitRect.right - 1, y);
            // Puts the outline pen back before the local one is destroyed at the end of this
            // block.
            dc.SelectObject(&outline);
        }
        if (m_overflow) {
            RECT area{m_bar.left, m_bar.top, m_bar.left + kScrollButtons, m_bar.bottom};
            // Blanks the button area first, because tabs scrolled to the left have been painted
            // across it.
            dc.FillSolidRect(&area, m_c[0]);
            CPen framePen(PS_SOLID, 1, m_c[8]);
            CBrush tri(m_c[8]);
            dc.SelectObject(&framePen);
            CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
            dc.Rectangle(m_leftButton.left, m_leftButton.top, m_leftButton.right, m_leftButton.bottom);
            dc.Rectangle(m_rightButton.left, m_rightButton.top, m_rightButton.right, m_rightButton.bottom);
            dc.SelectObject(&tri);
            const int midY = (m_bar.top + m_bar.bottom) / 2;
            // The arrows keep 3 pixels from the button's edges: in a 13 pixel button at 0 the left
            // one has its tip at 3 and its base at 10.
            const POINT leftArrow[3] = {{m_leftButton.left + 3, midY}, {m_leftButton.right - 3, m_bar.top + 3},
                                        {m_leftButton.right - 3, m_bar.bottom - 3}};
            const POINT rightArrow[3] = {{m_rightButton.right - 3, midY}, {m_rightButton.left + 3, m_bar.top + 3},
                                         {m_rightButton.left + 3, m_bar.bottom - 3}};
            dc.Polygon(leftArrow, 3);
            dc.Polygon(rightArrow, 3);
            dc.SelectObject(oldBrush);
            dc.SelectObject(&outline);
        }
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldFont);
}

void CSwitchBar::mouseMoveEvent(QMouseEvent* e)
{
    HoverAt(e->position().toPoint().x(), e->position().toPoint().y());
}

void CSwitchBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        ClickAt(e->position().toPoint().x(), e->position().toPoint().y());
}

void CSwitchBar::leaveEvent(QEvent*)
{
    LeaveBar();
}
