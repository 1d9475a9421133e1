/*
 * Draws icon buttons in one of two styles: flat with a frame that follows the mouse, or with a
 * permanent double bevel. The buttons share one static pointer to the holder of the hover frame;
 * OnHoverChanged moves it and DrawItem reads it.
 */
#include "shared/controls/buttons/MyButton.h"

#include "platform/gdi/SysColor.h"

#include <QPainter>

CMyButton* CMyButton::s_hoverOwner = nullptr;

// The top and left lines stop one pixel short, so the top-right and bottom-left corners take the
// bottomRight colour.
void DrawBevel(CDC& dc, const CRect& r, COLORREF topLeft, COLORREF bottomRight)
{
    const int cx = r.Width(), cy = r.Height();
    if (cx <= 0 || cy <= 0)
        return;
    dc.FillSolidRect(r.left, r.top, cx - 1, 1, topLeft);
    dc.FillSolidRect(r.left, r.top, 1, cy - 1, topLeft);
    dc.FillSolidRect(r.right - 1, r.top, 1, cy, bottomRight);
    dc.FillSolidRect(r.left, r.bottom - 1, cx, 1, bottomRight);
}

CMyButton::CMyButton(QWidget* parent, int id) : COwnerDrawButton(parent, id) {}

CMyButton::~CMyButton()
{
    // Otherwise the next hovered button would call update() on a destroyed object.
    if (s_hoverOwner == this)
        s_hoverOwner = nullptr;
}

void CMyButton::SetIcon(const QPixmap& icon, int cx, int cy)
{
    m_icon = icon;
    m_iconWidth = cx;
    m_iconHeight = cy;
    update();
}

void CMyButton::OnHoverChanged()
{
    if (hovered()) {
        // The frame moves to the button under the mouse.
        if (m_hoverFrame && !pressed() && s_hoverOwner != this) {
            CMyButton* old = s_hoverOwner;
            s_hoverOwner = this;
            if (old)
                old->update();
        }
    } else if (s_hoverOwner == this) {
        // Only the holder clears the pointer, so a late leave cannot take the frame from a button
        // entered meanwhile.
        s_hoverOwner = nullptr;
    }
    update();
}

void CMyButton::DrawItem(const DRAWITEMSTRUCT& item)
{
    CDC& dc = *item.dc;
    CRect r = item.rcItem;
    dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    CRect icon = r;
    // The icon moves with the pressed look, while the frame stays in place.
    if (selected)
        icon.OffsetRect(1, 1);
    if (m_hoverFrame) {
        if (selected)
            DrawBevel(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        else if (s_hoverOwner == this)
            DrawBevel(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    } else {
        CRect inner = r;
        inner.DeflateRect(1, 1);
        if (!selected) {
            DrawBevel(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
            DrawBevel(dc, inner, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW));
        } else {
            DrawBevel(dc, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
            DrawBevel(dc, inner, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNFACE));
        }
    }
    // A disabled button shows its face and frame without the icon. The pixmap is scaled to the
    // whole item rectangle.
    if (!(item.itemState & ODS_DISABLED) && !m_icon.isNull() && dc.painter())
        dc.painter()->drawPixmap(QRect(icon.left, icon.top, icon.Width(), icon.Height()), m_icon);
}
