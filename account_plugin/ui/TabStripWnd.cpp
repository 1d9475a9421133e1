/*
 * Lays out, paints and works a row of clickable tabs. Qt events are turned into Windows-style
 * messages and go through OnMessage, which hands sizes to the layout and mouse positions to the
 * hover and press handlers. The layout stores each tab's rectangles; hit tests and PaintFace both
 * read them, so a layout must run after tabs are added. A press selects a tab, and Activate then
 * posts its message or opens its menu. Brushes and the font are kept between paints and remade by
 * SetColors.
 */
#include "account_plugin/ui/TabStripWnd.h"

#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PluginMenus.h"

#include "shared/controls/NewMenu.h"

#include "platform/gdi/SysColor.h"
#include "platform/text/CodePage.h"
#include "platform/ui/UiLog.h"

#include "shared/TextConvert.h"

#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cstring>

namespace moxavel {

namespace {

constexpr char kMenuMark[] = "▲";
constexpr int kArrowWidth = 13;
constexpr UINT kTpmLeftButton = 0x0000;

bool Contains(const RECT& r, int x, int y) { return CRect(r).PtInRect(CPoint(x, y)); }

void Shift(RECT& r, int dx)
{
    r.left += dx;
    r.right += dx;
}

} // namespace

CTabStripWnd::CTabStripWnd(HWND notify) : controls::CControlWnd(nullptr, 0), notifyWindow(notify)
{
    selectedFillColour = ModuleColour(1);
    normalFillColour = GetSysColor(COLOR_BTNSHADOW);
    hoverFillColour = GetSysColor(COLOR_BTNHIGHLIGHT);
    selectedTextColour = GetSysColor(COLOR_BTNHIGHLIGHT);
    MakeFont(12, "宋体");
    // Must follow the colour assignments, since the brushes take the colours as they stand now.
    MakeBrushes();
    setMouseTracking(true);
    hide();
}

CTabStripWnd::~CTabStripWnd() = default;

bool CTabStripWnd::Create(QWidget* parent, int id)
{
    setParent(parent);
    SetDlgCtrlID(id);
    // The window starts with an empty rectangle until it is placed (a
    // widget's own default size would cover 640 by 480 of the view: the
    // single-stock chart never places its currency button).
    if (!testAttribute(Qt::WA_Resized))
        setGeometry(0, 0, 0, 0);
    // setParent hides a widget, so it has to be shown again here.
    show();
    return true;
}

void CTabStripWnd::MakeFont(int height, const char* face)
{
    m_font.DeleteObject();
    m_font.CreateFont(height, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, face);
}

// The brushes are made from the colour fields, so a field written directly reaches them only after
// this runs again. Each is deleted first because a brush object holds just one handle.
void CTabStripWnd::MakeBrushes()
{
    m_backgroundBrush.DeleteObject();
    m_selectedBrush.DeleteObject();
    m_normalBrush.DeleteObject();
    m_hoverBrush.DeleteObject();
    m_frameBrush.DeleteObject();
    m_backgroundBrush.CreateSolidBrush(backgroundColour);
    m_selectedBrush.CreateSolidBrush(selectedFillColour);
    m_normalBrush.CreateSolidBrush(normalFillColour);
    m_hoverBrush.CreateSolidBrush(hoverFillColour);
    m_frameBrush.CreateSolidBrush(frameColour);
}

// Replaces the whole look and repaints, but does not lay out: tab widths follow a new font only at
// the next LayoutStrip. A null face name is passed on as an empty one.
void CTabStripWnd::SetColors(COLORREF background, COLORREF selectedFill, COLORREF normalFill, COLORREF hoverFill,
                             COLORREF frame, COLORREF normalText, COLORREF selectedText, COLORREF hoverText,
                             int fontHeight, const char* fontFace)
{
    backgroundColour = background;
    selectedFillColour = selectedFill;
    normalFillColour = normalFill;
    hoverFillColour = hoverFill;
    frameColour = frame;
    normalTextColour = normalText;
    selectedTextColour = selectedText;
    hoverTextColour = hoverText;
    MakeFont(fontHeight, fontFace ? fontFace : "");
    MakeBrushes();
    update();
}

// Sets the tab at an index, overwriting one already there. An index past the end grows the vector,
// so index 3 on an empty strip gives four tabs, of which 0 to 2 have no text. Growing can move the
// tabs and so invalidate pointers from GetTab. A new tab's rectangles stay empty until the next
// layout.
void CTabStripWnd::AddTab(int index, const char* text, int message, int param1, int param2, int hasMenu)
{
    if (index < 0)
        return;
    if (size_t(index) >= tabs.size())
        tabs.resize(size_t(index) + 1);
    TabItem& tab = tabs[size_t(index)];
    tab.text = text ? text : "";
    // For a menu tab param1 is the number given to LoadPluginMenu and param2 the position of the
    // pop-up in that menu; the message argument is not used.
    if (hasMenu) {
        tab.hasMenu = 1;
        tab.message = 273; // WM_COMMAND
    } else {
        tab.hasMenu = 0;
        tab.message = message;
    }
    tab.param1 = param1;
    tab.param2 = param2;
}

const TabItem* CTabStripWnd::GetTab(int index) const
{
    return index >= 0 && size_t(index) < tabs.size() ? &tabs[size_t(index)] : nullptr;
}

// Marks the tab and asks for a repaint, but posts nothing. The index is not checked here, as
// PaintFace and Activate both skip one out of range.
void CTabStripWnd::SelectTab(int index)
{
    selected = index;
    OnMessage(WM_PAINT, 0, 0);
}

void CTabStripWnd::SetPosition(HWND, int x, int y, int width, int height, UINT)
{
    // Laid out here as well as in resizeEvent, because Qt sends no resize when the size stays the
    // same, and tabs added since would keep empty rectangles.
    LayoutStrip(0, 0, width, height);
    setGeometry(x, y, std::max(width, 0), std::max(height, 0));
}

CSize CTabStripWnd::MeasureOne()
{
    QImage probe(1, 1, QImage::Format_RGB32);
    CDC dc(&probe);
    dc.SelectObject(&m_font);
    return dc.GetTextExtent("1", 1);
}

std::vector<int> CTabStripWnd::MeasureTexts()
{
    QImage probe(1, 1, QImage::Format_RGB32);
    CDC dc(&probe);
    dc.SelectObject(&m_font);
    std::vector<int> widths;
    for (const TabItem& tab : tabs) {
        // Measured after conversion, because DrawTabText draws the converted text, whose width can
        // differ from that of the stored bytes.
        const std::string shown = ConvertText(tab.text.c_str());
        widths.push_back(int(dc.GetTextExtent(shown.c_str(), int(shown.size())).cx));
    }
    return widths;
}

void CTabStripWnd::LayoutStrip(int left, int top, int right, int bottom)
{
    const CSize one = MeasureOne();
    m_fitTexts = true;
    LayoutStripWithExtent(left, top, right, bottom, one.cx, one.cy);
    m_fitTexts = false;
}

void CTabStripWnd::LayoutStripWithExtent(int left, int top, int right, int bottom, int cx, int cy)
{
    windowRect.SetRect(left, top, right, bottom);
    leftArrow.SetRect(left, top, left + kArrowWidth, bottom);
    rightArrow.SetRect(left + kArrowWidth, top, left + 2 * kArrowWidth, bottom);
    const int h = bottom - top;
    const POINT leftTriangle[3] = {{leftArrow.right - 3, leftArrow.top + 3},
                                   {leftArrow.right - 3, leftArrow.bottom - 3},
                                   {leftArrow.left + 3, leftArrow.top + h / 2}};
    const POINT rightTriangle[3] = {{rightArrow.left + 3, rightArrow.top + 3},
                                    {rightArrow.left + 3, rightArrow.bottom - 3},
                                    {rightArrow.right - 3, rightArrow.bottom - h / 2}};
    m_leftRegion.DeleteObject();
    m_rightRegion.DeleteObject();
    m_leftRegion.CreatePolygonRgn(leftTriangle, 3);
    m_rightRegion.CreatePolygonRgn(rightTriangle, 3);

    // LayoutTabs can set the flag but does not clear it, so it is cleared here. A second pass
    // starts with it set, which moves slanted tabs 26 pixels right to make room for the two
    // 13-pixel arrows.
    overflow = 0;
    LayoutTabs(cx, cy);
    if (overflow)
        LayoutTabs(cx, cy); // again, now leaving room for the arrows
    // When everything fits again, for example after widening, the scroll position is dropped;
    // otherwise firstVisible is kept and the fresh rectangles are shifted by it.
    if (!overflow) {
        firstVisible = 0;
        scrollOffset = 0;
        return;
    }
    ApplyScroll();
}

void CTabStripWnd::LayoutTabs(int cx, int cy)
{
    slant = cy / 3;
    savedTextRects.assign(tabs.size(), RECT{});
    savedFrameRects.assign(tabs.size(), RECT{});
    const int d = windowRect.bottom - windowRect.top;
    const int bottom = windowRect.bottom;
    int end = windowRect.left;
    // The mark becomes part of the stored text, so the search keeps repeated layouts from adding
    // it twice, and the width below counts its bytes.
    for (TabItem& tab : tabs)
        if (tab.hasMenu && tab.text.find(kMenuMark) == std::string::npos)
            tab.text += kMenuMark;
    // A width per byte of the text, as the strip was drawn for its own
    // font; a font whose glyphs are wider (the shown text is drawn in
    // whatever face the system gives for it) widens the tab to its text and
    // a pixel on either side, so that no label is clipped.
    const std::vector<int> shown = m_fitTexts ? MeasureTexts() : std::vector<int> {};
    auto width = [&](const TabItem& tab) {
        // The index comes from the tab's address, so the argument must be an element of tabs and
        // not a copy. With cx 7 and 8 bytes the width is 48; a measured text of 55 makes it 57.
        const size_t i = size_t(&tab - tabs.data());
        const int byBytes = (cx - 1) * int(tab.text.size());
        return i < shown.size() ? std::max(byBytes, shown[i] + 2) : byBytes;
    };

    if (style != 0) {
        if (tabs.size() == 1) {
            tabs[0].textRect = tabs[0].frameRect = windowRect;
            end = windowRect.right;
        } else {
            int x = windowRect.left;
            for (TabItem& tab : tabs) {
                const int right = x + width(tab);
                tab.textRect = tab.frameRect = RECT{x, bottom - d, right, bottom};
                x = right;
            }
            end = x;
        }
    } else {
        // With left 0, slant 4, width 40 and no arrows, the first frame runs from -2 to 48 and its
        // text from 2 to 44, and the next frame from 44 to 92. Neighbouring frames thus overlap by
        // the slant, where their sloping sides meet. With arrows each of these numbers is 26
        // higher.
        const int offset = overflow == 1 ? 0 : -26;
        int t = windowRect.left + 24 + offset;
        int c = windowRect.left + slant + 26 + offset;
        end = c;
        for (TabItem& tab : tabs) {
            const int w = width(tab);
            const int right = c + slant + w;
            tab.frameRect = RECT{t, bottom - d, right, bottom};
            tab.textRect = RECT{t + slant, bottom - d, c + w, bottom};
            t = c + w;
            c = right;
            end = right;
        }
    }
    // Kept unscrolled, so that ApplyScroll can start afresh each time instead of adding one shift
    // to another.
    for (size_t i = 0; i < tabs.size(); ++i) {
        savedTextRects[i] = tabs[i].textRect;
        savedFrameRects[i] = tabs[i].frameRect;
    }
    if (!tabs.empty() && windowRect.right < end)
        overflow = 1;
}

void CTabStripWnd::ApplyScroll()
{
    for (size_t i = 0; i < tabs.size() && i < savedFrameRects.size(); ++i) {
        tabs[i].textRect = savedTextRects[i];
        tabs[i].frameRect = savedFrameRects[i];
    }
    scrollOffset = 0;
    // For slanted tabs, the text rectangle's width plus the slant is the distance from one frame
    // to the next, so the first visible tab lands where tab 0 stood: text from 28 to 70 and slant
    // 4 give 46, the step from a frame at 24 to one at 70. An index out of range leaves the tabs
    // unscrolled.
    if (overflow && firstVisible > 0 && firstVisible < int(tabs.size()))
        for (int i = 0; i < firstVisible; ++i)
            scrollOffset += tabs[size_t(i)].textRect.right + slant - tabs[size_t(i)].textRect.left;
    if (scrollOffset)
        for (TabItem& tab : tabs) {
            Shift(tab.textRect, -scrollOffset);
            Shift(tab.frameRect, -scrollOffset);
        }
}

LRESULT CTabStripWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE: {
        // The two words of wParam are the strip's origin here, not the kind of resize that Windows
        // sends; resizeEvent passes 0.
        const int x = LOWORD(wParam), y = HIWORD(wParam);
        LayoutStrip(x, y, x + LOWORD(uintptr_t(lParam)), y + HIWORD(uintptr_t(lParam)));
        return 0;
    }
    case WM_MOUSEMOVE: OnMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(); return 0;
    case WM_PAINT: update(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_COMMAND:
        // Commands of the strip's own pop-ups belong to the notify window.
        if (notifyWindow)
            PostMessage(notifyWindow, WM_COMMAND, wParam, lParam);
        return 0;
    default: return controls::CControlWnd::OnMessage(message, wParam, lParam);
    }
}

void CTabStripWnd::OnMouseMove(int x, int y)
{
    // A position outside still goes on while something is lit, so that the search below can end in
    // clearing it.
    if (!windowRect.PtInRect(CPoint(x, y)) && hover == -1)
        return;
    if (tracking == 0)
        tracking = 1; // the leave notice comes with every widget
    // Arrows are tested before tabs, because scrolled tabs can lie beneath them.
    if (overflow) {
        if (leftArrow.PtInRect(CPoint(x, y))) {
            hover = kLeftArrowHover;
            update();
            return;
        }
        if (rightArrow.PtInRect(CPoint(x, y))) {
            hover = kRightArrowHover;
            update();
            return;
        }
    }
    // Slanted frames overlap, so in the shared columns the left tab wins; OnLButtonDown searches
    // in the same order and agrees.
    for (size_t i = 0; i < tabs.size(); ++i)
        if (Contains(tabs[i].frameRect, x, y)) {
            if (int(i) != hover) {
                hover = int(i);
                update();
            }
            return;
        }
    hover = -1;
    update();
}

void CTabStripWnd::OnLButtonDown(int x, int y)
{
    if (!windowRect.PtInRect(CPoint(x, y)))
        return;
    const int n = int(tabs.size());
    if (overflow && n > 0) {
        const bool onLeft = leftArrow.PtInRect(CPoint(x, y));
        const bool onRight = rightArrow.PtInRect(CPoint(x, y));
        if (onLeft || onRight) {
            if (onLeft && firstVisible > 0)
                --firstVisible;
            // Scrolling right stops once the last tab's frame ends inside the strip, and at the
            // latest with the last tab in first place.
            if (onRight && tabs.back().frameRect.right >= windowRect.right)
                firstVisible = std::min(firstVisible + 1, n - 1);
            ApplyScroll();
            update();
            return;
        }
    }
    if (n > 1) {
        int hit = -1;
        for (int i = 0; i < n && hit < 0; ++i)
            if (Contains(tabs[size_t(i)].frameRect, x, y))
                hit = i;
        if (hit < 0)
            return;
        // Pressing the selected tab again does nothing, except that a menu tab opens its menu each
        // time.
        if (hit == selected && !tabs[size_t(hit)].hasMenu)
            return;
        selected = hit;
    } else if (n == 1) {
        // A lone tab answers a press anywhere in the strip, even when it is already selected.
        selected = 0;
    } else {
        return;
    }
    Activate();
    update();
}

void CTabStripWnd::Activate()
{
    if (selected < 0 || selected >= int(tabs.size()))
        return;
    // A copy, so that the values below hold even if tabs is changed while the menu is open.
    const TabItem tab = tabs[size_t(selected)];
    if (tab.hasMenu) {
        CNewMenu menu;
        LoadPluginMenu(menu, unsigned(tab.param1));
        CNewMenu* popup = menu.GetSubMenu(tab.param2);
        if (!popup)
            return;
        const QPoint g = mapToGlobal(QPoint(tab.frameRect.left, tab.frameRect.top));
        // The strip is given as the owner, so the chosen command comes back to OnMessage as
        // WM_COMMAND and is posted on from there.
        popup->TrackPopupMenu(kTpmLeftButton, g.x(), g.y() - 72, GetSafeHwnd());
        return;
    }
    if (tab.message && notifyWindow)
        PostMessage(notifyWindow, UINT(tab.message), WPARAM(tab.param1), LPARAM(tab.param2));
}

void CTabStripWnd::OnMouseLeave()
{
    tracking = 0;
    if (hover != -1) {
        hover = -1;
        update();
    }
}

void CTabStripWnd::DrawTabText(CDC& dc, const TabItem& tab, const RECT& r, COLORREF colour)
{
    CRect box(r);
    box.left += 1;
    box.top += 2;
    dc.SetTextColor(colour);
    dc.DrawText(ConvertText(tab.text.c_str()), -1, box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void CTabStripWnd::DrawTab(CDC& dc, const TabItem& tab, CBrush& fill, COLORREF text, CPen* outline)
{
    if (style != 0) {
        dc.FillRect(&tab.frameRect, &fill);
        dc.FrameRect(&tab.frameRect, &m_frameBrush);
        DrawTabText(dc, tab, tab.frameRect, text);
        return;
    }
    // The long side is at the top: a frame from 44 to 92 and a text from 48 to 88 give 48 pixels
    // above and 40 below.
    const POINT shape[4] = {{tab.frameRect.left, tab.frameRect.top},
                            {tab.frameRect.right, tab.frameRect.top},
                            {tab.textRect.right, tab.textRect.bottom},
                            {tab.textRect.left, tab.textRect.bottom}};
    CRgn region;
    region.CreatePolygonRgn(shape, 4);
    dc.FillRgn(&region, &fill);
    CPen* old = dc.SelectObject(outline);
    // Polygon also fills with the current brush, so an empty one keeps the fill just painted.
    CBrush hollow;
    hollow.CreateNullBrush();
    CBrush* oldBrush = dc.SelectObject(&hollow);
    dc.Polygon(shape, 4);
    // The former brush and pen go back before the local ones are destroyed, as GDI objects must
    // not be deleted while selected.
    if (oldBrush)
        dc.SelectObject(oldBrush);
    if (old)
        dc.SelectObject(old);
    DrawTabText(dc, tab, tab.textRect, text);
}

void CTabStripWnd::PaintFace(CDC& dc, const CRect& client)
{
    if (tabs.empty()) {
        dc.FillSolidRect(client, backgroundColour);
        return;
    }
    // The face is composed in the control's bitmap (RenderFace) and shown
    // in one block.
    CDC& memory = dc;
    memory.SelectObject(&m_font);
    memory.SetBkMode(TRANSPARENT);
    memory.FillSolidRect(client, backgroundColour);

    CPen outline(PS_SOLID, 1, backgroundColour);
    const bool showSelected = showSelection && selected >= 0 && selected < int(tabs.size());
    for (size_t i = 0; i < tabs.size(); ++i) {
        const bool hovered = int(i) == hover;
        DrawTab(memory, tabs[i], hovered ? m_hoverBrush : m_normalBrush, hovered ? hoverTextColour : normalTextColour,
                &outline);
    }
    // The selected tab was already drawn in the loop like the others; drawing it again last puts
    // it over the neighbours that overlap it.
    if (showSelected) {
        const TabItem& tab = tabs[size_t(selected)];
        const bool hovered = selected == hover;
        DrawTab(memory, tab, hovered ? m_hoverBrush : m_selectedBrush, hovered ? hoverTextColour : selectedTextColour,
                &outline);
        if (style == 0) {
            CPen* old = memory.SelectObject(&outline);
            memory.MoveTo(tab.frameRect.left, tab.frameRect.top);
            memory.LineTo(tab.frameRect.right, tab.frameRect.top);
            if (old)
                memory.SelectObject(old);
        }
    }
    // Painted after the tabs, to cover those scrolled beneath the arrows.
    if (style == 0 && overflow) {
        CRect area(leftArrow.left, leftArrow.top, rightArrow.right, rightArrow.bottom);
        memory.FillSolidRect(area, backgroundColour);
        CRect edge = area;
        edge.OffsetRect(1, 1);
        memory.FrameRect(edge, &m_selectedBrush);
        if (hover == kLeftArrowHover) {
            CRect lit(leftArrow.left + 2, leftArrow.top + 3, leftArrow.right, leftArrow.bottom - 2);
            memory.FillRect(lit, &m_hoverBrush);
        } else if (hover == kRightArrowHover) {
            CRect lit(rightArrow.left, rightArrow.top + 3, rightArrow.right - 2, rightArrow.bottom - 2);
            memory.FillRect(lit, &m_hoverBrush);
        }
        memory.FillRgn(&m_leftRegion, hover == kLeftArrowHover ? &m_backgroundBrush : &m_selectedBrush);
        memory.FillRgn(&m_rightRegion, hover == kRightArrowHover ? &m_backgroundBrush : &m_selectedBrush);
    }
    CBrush edgeBrush(ModuleColour(1));
    CRect edge = windowRect;
    edge.OffsetRect(0, 1);
    memory.FrameRect(edge, &edgeBrush);
    if (plat::UiLogOn()) {
        // The tabs a click reaches: right of the arrows when they show,
        // and within the strip.
        QList<QPair<QString, QRect>> places;
        const int from = style == 0 && overflow ? int(rightArrow.right) : int(windowRect.left);
        if (style == 0 && overflow) {
            places.append({QStringLiteral("<"), QRect(leftArrow.left, leftArrow.top, leftArrow.Width(), leftArrow.Height())});
            places.append({QStringLiteral(">"), QRect(rightArrow.left, rightArrow.top, rightArrow.Width(), rightArrow.Height())});
        }
        for (const TabItem& tab : tabs) {
            const RECT& r = tab.textRect;
            if (r.left >= from && r.left < windowRect.right)
                places.append({plat::DecodeText(CP_BIG5, ConvertText(tab.text.c_str())),
                               QRect(r.left, r.top, r.right - r.left, r.bottom - r.top)});
        }
        // The one-tab buttons of the chart panes are strips too; they are
        // told apart from the plug-in's tab strip.
        plat::UiLogPlaces(this, style == 0 ? QStringLiteral("plugin tabs") : QStringLiteral("plugin button"), places);
    }
}

void CTabStripWnd::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    // Packed as 16-bit words and read back signed by OnMessage, so a position of -3 stays -3.
    OnMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x(), p.y()));
}

void CTabStripWnd::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint p = e->position().toPoint();
    OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
}

void CTabStripWnd::leaveEvent(QEvent*) { OnMessage(WM_MOUSELEAVE, 0, 0); }

void CTabStripWnd::resizeEvent(QResizeEvent* e)
{
    OnMessage(WM_SIZE, 0, MAKELPARAM(e->size().width(), e->size().height()));
}

} // namespace moxavel
