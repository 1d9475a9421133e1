/*
 * Lays out, draws and scrolls a row of slanted tabs and turns clicks into posted messages or menu
 * calls. Layout does the geometry: it places the tabs, decides whether the arrows are needed and
 * shifts the tabs by the scroll offset. SetItem and SetLook change only texts, font and colours,
 * so Layout has to run after them before the areas fit again. OnPaint and OnLButtonDown both use
 * the stored areas, and a click on an arrow changes the first visible tab and runs Layout again.
 */
#include "trading/shell/frame/TabStripWnd.h"

#include <QWidget>

#include <algorithm>
#include <cstring>

#include "platform/gdi/SysColor.h"
#include "platform/text/CodePage.h"
#include "platform/ui/UiLog.h"

const char* CTabStripWnd::MenuMark()
{
    return "\xA1\xB6"; // the upward triangle in Big5
}

CTabStripWnd::CTabStripWnd(plat::Wnd* owner, HWND notify, int charWidthFlag, QWidget* parent)
    : plat::WndWidget(parent), m_owner(owner), m_notify(notify), m_charWidthFlag(charWidthFlag)
{
    setObjectName(QStringLiteral("1743"));
    m_font.CreateFont(15, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    m_back = RGB(255, 255, 255);
    m_currentFill = RGB(255, 255, 255);
    m_otherFill = RGB(212, 208, 200);
    m_currentText = RGB(0, 0, 0);
    m_otherText = RGB(64, 64, 64);
    m_outline = RGB(128, 128, 128);
    m_arrow = RGB(0, 0, 0);
}

void CTabStripWnd::SetLook(int fontHeight, const char* face)
{
    m_font.DeleteObject();
    m_font.CreateFont(fontHeight, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, face);
    m_back = RGB(212, 208, 200);
    m_otherFill = RGB(212, 208, 200);
    m_currentFill = RGB(255, 255, 255);
    m_otherText = RGB(64, 64, 64);
    m_currentText = RGB(255, 0, 0);
    m_outline = GetSysColor(COLOR_BTNSHADOW);
    m_arrow = RGB(64, 64, 64);
}

void CTabStripWnd::SetItem(int index, const char* text, int message, int param1, int param2, int hasMenu)
{
    if (index < 0)
        return;
    // An index past the end grows the list, leaving any skipped tabs empty. A new tab has an empty
    // area until the next Layout.
    if (size_t(index) >= m_items.size())
        m_items.resize(size_t(index) + 1);
    TabStripItem& it = m_items[size_t(index)];
    it.text = text ? text : "";
    it.message = message;
    it.param1 = param1;
    it.param2 = param2;
    // Zero leaves an earlier menu flag in place; a call cannot take the menu away from a tab.
    if (hasMenu)
        it.hasMenu = hasMenu;
}

void CTabStripWnd::SelectItem(int index, bool repaint)
{
    // Stored unchecked: painting and ActivateCurrent test the range themselves, so -1 means no
    // current tab.
    m_current = index;
    if (repaint) {
        Invalidate();
        this->repaint();
    }
}

void CTabStripWnd::LayoutTabs(int startX)
{
    // Text can only be measured on a device context with a surface, so a one-pixel image stands
    // in; layout runs outside painting.
    CDC dc;
    QImage probe(1, 1, QImage::Format_RGB32);
    dc.AttachImage(&probe);
    CFont* old = dc.SelectObject(&m_font);
    const CSize one = dc.GetTextExtent("1", 1);
    dc.SelectObject(old);
    dc.AttachImage(nullptr);
    // The width of "1" serves for every character, so a tab's width depends on the byte count of
    // its text, not on its glyphs.
    const int w1 = one.cx - (m_charWidthFlag ? 1 : 0);
    m_slant = one.cy / 2;
    int start = startX;
    int end = startX + m_slant;
    // The mark goes into the stored text and is searched for first, so repeated layouts add it
    // only once. SetItem replaces the text, and the next layout adds the mark again.
    for (TabStripItem& it : m_items) {
        if (it.hasMenu && it.text.find(MenuMark()) == std::string::npos)
            it.text += MenuMark();
        // The two-byte mark counts as one character.
        const int chars = int(it.text.size()) - (it.hasMenu ? 1 : 0);
        // Neighbours overlap by one slant. With w1 8, slant 8, start 0 and four characters, end is
        // 8 + 32 + 16 = 56: the item spans 0 to 56, its text area 8 to 48, and the next tab starts
        // at 48.
        end += w1 * std::max(chars, 0) + 2 * m_slant;
        it.itemArea = CRect(start, m_strip.top, end, m_strip.bottom);
        it.textArea = CRect(start + m_slant, m_strip.top, end - m_slant, m_strip.bottom);
        start = end - m_slant;
    }
}

void CTabStripWnd::ApplyScroll()
{
    // Shifts the areas in place, so it must follow a fresh LayoutTabs; run twice on the same areas
    // it would shift them twice.
    m_scroll = 0;
    if (!m_overflow || m_firstVisible < 1 || size_t(m_firstVisible) >= m_items.size())
        return;
    // Text width plus one slant is the distance between two tab starts: 40 + 8 = 48 in the example
    // of LayoutTabs.
    for (int i = 0; i < m_firstVisible; ++i)
        m_scroll += m_items[size_t(i)].textArea.Width() + m_slant;
    for (TabStripItem& it : m_items) {
        it.itemArea.OffsetRect(-m_scroll, 0);
        it.textArea.OffsetRect(-m_scroll, 0);
    }
}

void CTabStripWnd::Layout(const CRect& rect)
{
    m_strip = rect;
    const int half = rect.Height() / 2;
    m_leftArrow = CRect(rect.left, rect.top, rect.left + kArrowWidth, rect.bottom);
    m_rightArrow = CRect(rect.left + kArrowWidth, rect.top, rect.left + 2 * kArrowWidth, rect.bottom);
    m_leftTri[0] = {m_leftArrow.right - 3, rect.top + 3};
    m_leftTri[1] = {m_leftArrow.right - 3, rect.bottom - 3};
    m_leftTri[2] = {m_leftArrow.left + 3, rect.top + half};
    m_rightTri[0] = {m_rightArrow.left + 3, rect.top + 3};
    m_rightTri[1] = {m_rightArrow.left + 3, rect.bottom - 3};
    m_rightTri[2] = {m_rightArrow.right - 3, rect.bottom - half};
    // The first pass assumes no arrows. Only when the last tab passes the right edge are the tabs
    // placed again, starting 26 pixels further right to leave room for both arrows.
    m_overflow = false;
    LayoutTabs(rect.left);
    if (!m_items.empty() && m_items.back().itemArea.right > rect.right) {
        m_overflow = true;
        LayoutTabs(rect.left + 2 * kArrowWidth);
    }
    if (!m_overflow)
        m_firstVisible = 0;
    ApplyScroll();
}

void CTabStripWnd::DrawTab(CDC* dc, const TabStripItem& it, COLORREF fill, COLORREF text)
{
    // The full item width at the top and the narrower text width at the bottom give the trapezoid.
    POINT pts[4] = {{it.itemArea.left, it.itemArea.top},
                    {it.itemArea.right, it.itemArea.top},
                    {it.textArea.right, it.textArea.bottom - 1},
                    {it.textArea.left, it.textArea.bottom - 1}};
    CBrush brush;
    brush.CreateSolidBrush(fill);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, m_outline);
    CBrush* ob = dc->SelectObject(&brush);
    CPen* op = dc->SelectObject(&pen);
    dc->Polygon(pts, 4);
    dc->SelectObject(ob);
    dc->SelectObject(op);
    dc->SetTextColor(text);
    CRect r = it.textArea;
    r.OffsetRect(3, 0);
    dc->DrawText(it.text.c_str(), int(it.text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void CTabStripWnd::OnPaint(CDC* dc)
{
    const CRect all = GetClientRect();
    dc->FillSolidRect(&all, m_back);
    if (m_items.empty())
        return;
    dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = dc->SelectObject(&m_font);
    size_t drawn = 0;
    // Tabs run from left to right, so the first one starting beyond the strip ends the loop. The
    // current tab is drawn later, over the slants of its neighbours.
    for (const TabStripItem& it : m_items) {
        if (it.textArea.left > m_strip.right)
            break;
        DrawTab(dc, it, m_otherFill, m_otherText);
        ++drawn;
    }
    // Carries the top outline on from the last tab to the strip's end, if every tab was drawn and
    // there is room left.
    if (drawn == m_items.size() && m_items.back().itemArea.right < m_strip.right) {
        CPen pen;
        pen.CreatePen(PS_SOLID, 1, m_outline);
        CPen* op = dc->SelectObject(&pen);
        dc->MoveTo(m_items.back().textArea.right, m_strip.top);
        dc->LineTo(m_strip.right, m_strip.top);
        dc->SelectObject(op);
    }
    if (m_showCurrent && m_current >= 0 && size_t(m_current) < m_items.size())
        DrawTab(dc, m_items[size_t(m_current)], m_currentFill, m_currentText);
    // Drawn after the tabs because scrolled tabs slide under the arrows and must be covered.
    if (m_overflow) {
        CRect arrows(m_leftArrow.left, m_leftArrow.top, m_rightArrow.right, m_rightArrow.bottom);
        dc->FillSolidRect(&arrows, m_back);
        CBrush frame;
        frame.CreateSolidBrush(m_arrow);
        dc->FrameRect(&arrows, &frame);
        CPen pen;
        pen.CreatePen(PS_SOLID, 1, m_arrow);
        CBrush* ob = dc->SelectObject(&frame);
        CPen* op = dc->SelectObject(&pen);
        dc->Polygon(m_leftTri, 3);
        dc->Polygon(m_rightTri, 3);
        dc->SelectObject(ob);
        dc->SelectObject(op);
    }
    dc->SelectObject(oldFont);
    if (plat::UiLogOn()) {
        QList<QPair<QString, QRect>> places;
        if (m_overflow) {
            places.append({QStringLiteral("<"), QRect(m_leftArrow.left, m_leftArrow.top, m_leftArrow.Width(), m_leftArrow.Height())});
            places.append({QStringLiteral(">"), QRect(m_rightArrow.left, m_rightArrow.top, m_rightArrow.Width(), m_rightArrow.Height())});
        }
        // Logs only tabs that show: those wholly behind the arrows or beyond the right edge are
        // left out.
        for (const TabStripItem& it : m_items)
            if (it.textArea.left <= m_strip.right && it.textArea.right > (m_overflow ? m_rightArrow.right : m_strip.left))
                places.append({plat::DecodeText(950, it.text.c_str()),
                               QRect(it.textArea.left, it.textArea.top, it.textArea.Width(), it.textArea.Height())});
        plat::UiLogPlaces(this, QStringLiteral("tabs"), places);
    }
}

void CTabStripWnd::ActivateCurrent()
{
    if (m_current < 0 || size_t(m_current) >= m_items.size())
        return;
    const TabStripItem& it = m_items[size_t(m_current)];
    // A menu tab never posts its message; its two parameters pick the menu and sub-menu instead.
    // Without a showMenu callback nothing happens.
    if (it.hasMenu) {
        if (showMenu)
            showMenu(it.param1, it.param2, CheckedCommand, mapToGlobal(QPoint(it.itemArea.left, it.itemArea.top)));
        return;
    }
    if (it.message)
        PostMessage(m_notify, UINT(it.message), WPARAM(it.param1), LPARAM(it.param2));
}

void CTabStripWnd::OnLButtonDown(POINT p)
{
    if (!m_strip.PtInRect(p))
        return;
    // Tested before the tabs, since a scrolled tab may lie under an arrow and would otherwise take
    // the click.
    if (m_overflow && (m_leftArrow.PtInRect(p) || m_rightArrow.PtInRect(p))) {
        if (m_leftArrow.PtInRect(p)) {
            if (m_firstVisible > 0)
                --m_firstVisible;
        } else if (!m_items.empty() && m_items.back().itemArea.right >= m_strip.right) {
            // Goes on only while the last tab still reaches the right edge, and never beyond the
            // last index.
            m_firstVisible = std::min(m_firstVisible + 1, int(m_items.size()) - 1);
        }
        // Recomputes from unscrolled positions, so the new offset replaces the old one.
        Layout(m_strip);
        Invalidate();
        repaint();
        return;
    }
    if (m_items.size() > 1) {
        int hit = -1;
        // Where two tabs overlap the left one wins: x 50 lies in both 0 to 56 and 48 to 104 and
        // gives the first.
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].itemArea.PtInRect(p)) {
                hit = int(i);
                break;
            }
        if (hit < 0)
            return;
        // A second click on the current tab does nothing, unless it has a menu, which may be
        // opened again.
        if (hit == m_current && !m_items[size_t(hit)].hasMenu)
            return;
        SelectItem(hit, true);
    } else if (m_items.size() == 1) {
        // A single tab takes a click anywhere in the strip, without a hit test.
        m_current = 0;
    } else {
        return;
    }
    ActivateCurrent();
    Invalidate();
    repaint();
}

LRESULT CTabStripWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        Layout(CRect(0, 0, LOWORD(lParam), HIWORD(lParam)));
        Invalidate();
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(POINT {short(LOWORD(lParam)), short(HIWORD(lParam))});
        return 0;
    default:
        return plat::WndWidget::OnMessage(message, wParam, lParam);
    }
}
