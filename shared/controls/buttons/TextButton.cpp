/*
 * Draws two kinds of button from the item state and the base class's hover flag. CTextButton
 * paints its normal look and then paints disabled, pressed or hovered looks over it; CFlatButton
 * picks one face colour and puts an icon and a frame on top. The setters that repaint only store a
 * value and call update(), so the change shows at the next DrawItem.
 */
#include "shared/controls/buttons/TextButton.h"

#include "platform/gdi/SysColor.h"

CTextButton::CTextButton(QWidget* parent, int id)
    : COwnerDrawButton(parent, id), m_face(GetSysColor(COLOR_BTNFACE)), m_hoverFace(GetSysColor(COLOR_BTNFACE))
{
}

void CTextButton::SetTextColor(COLORREF c) { m_text = c; update(); }
void CTextButton::SetBkColor(COLORREF c) { m_face = c; update(); }
void CTextButton::SetHoverBkColor(COLORREF c) { m_hoverFace = c; update(); }
void CTextButton::SetCheckedTextColor(COLORREF c) { m_checkedText = c; update(); }
void CTextButton::SetChecked(BYTE checked) { m_checked = checked; update(); }

void CTextButton::DrawItem(const DRAWITEMSTRUCT& item)
{
    CDC& dc = *item.dc;
    const CRect rc = item.rcItem;
    // Being checked changes only this colour, which serves the frame as well as the caption; the
    // face stays the same.
    const COLORREF text = m_checked ? m_checkedText : m_text;
    CPen pen(PS_SOLID, 1, text);
    CPen* oldPen = dc.SelectObject(&pen);
    CFont* font = m_font ? m_font : static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT));
    CFont* oldFont = dc.SelectObject(font);
    dc.SetBkMode(TRANSPARENT);
    const std::string& caption = GetWindowText();
    auto drawText = [&](COLORREF colour, int dx, int dy) {
        CRect r = rc;
        r.OffsetRect(dx, dy);
        dc.SetTextColor(colour);
        dc.DrawText(caption.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    auto drawFrame = [&]() {
        // A rectangle's right and bottom edges lie just outside it, so the frame runs along right
        // - 1 and bottom - 1.
        dc.MoveTo(rc.left, rc.bottom);
        dc.LineTo(rc.left, rc.top);
        dc.LineTo(rc.right - 1, rc.top);
        dc.LineTo(rc.right - 1, rc.bottom - 1);
        dc.LineTo(rc.left, rc.bottom - 1);
    };
    dc.FillSolidRect(&rc, m_face);
    drawText(text, 0, 0);
    drawFrame();
    if (item.itemState & ODS_DISABLED) {
        // Each later state fills the face again first, or the caption already drawn would show
        // through the new one.
        dc.FillSolidRect(&rc, m_face);
        drawText(0x808080, 0, 0);
        drawFrame();
    }
    // Pressed outranks hover; the caption moves one pixel right and down while the frame stays
    // put.
    if (item.itemState & ODS_SELECTED) {
        dc.FillSolidRect(&rc, m_face);
        drawText(text, 1, 1);
        drawFrame();
    } else if (hovered()) {
        dc.FillSolidRect(&rc, m_hoverFace);
        // A disabled button can still be hovered, so its caption must be kept grey here too.
        drawText((item.itemState & ODS_DISABLED) ? 0x808080 : text, 0, 0);
        drawFrame();
    }
    if (oldFont)
        dc.SelectObject(oldFont);
    if (oldPen)
        dc.SelectObject(oldPen);
}

CFlatButton::CFlatButton(QWidget* parent, int id) : COwnerDrawButton(parent, id), m_face(GetSysColor(COLOR_BTNFACE)) {}

void CFlatButton::SetIcon(const QImage& icon)
{
    // RGB32 carries no alpha, so any see-through part comes from the key colour used in DrawItem.
    m_icon = icon.isNull() ? QImage() : icon.convertToFormat(QImage::Format_RGB32);
    update();
}

void CFlatButton::SetAlwaysFrame(BYTE always)
{
    m_alwaysFrame = always;
    update();
}

void CFlatButton::focusOutEvent(QFocusEvent* e)
{
    COwnerDrawButton::focusOutEvent(e);
    SetHover(false);
}

void CFlatButton::DrawItem(const DRAWITEMSTRUCT& item)
{
    CDC& dc = *item.dc;
    const CRect rc = item.rcItem;
    COLORREF face = hovered() ? m_hoverFace : m_face;
    // Disabled outranks hover for the face, while the frame below still follows hover.
    if (item.itemState & ODS_DISABLED)
        face = m_disabledFace;
    dc.FillSolidRect(&rc, face);
    if (!m_icon.isNull()) {
        CBitmap icon;
        icon.FromImage(m_icon);
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        CBitmap* old = mem.SelectObject(&icon);
        // The whole picture is scaled to 16 x 16 and centred by size: in a 24 x 24 button it
        // starts at (4, 4).
        dc.TransparentBlt((rc.Width() - 16) / 2, (rc.Height() - 16) / 2, 16, 16, &mem, 0, 0, m_icon.width(),
                          m_icon.height(), TRANSPARENT_GREEN);
        if (old)
            mem.SelectObject(old);
    }
    if (m_alwaysFrame || hovered()) {
        dc.MoveTo(rc.left, rc.top);
        dc.LineTo(rc.left, rc.bottom - 1);
        dc.LineTo(rc.right - 1, rc.bottom - 1);
        dc.LineTo(rc.right - 1, rc.top);
        dc.LineTo(rc.left, rc.top);
    }
}
