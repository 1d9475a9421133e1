/*
 * Paints a push button off-screen and copies it out in one block. Mouse messages reach SetHover in
 * the base class, and the OnHoverChanged override mirrors hovered() into hover, which DrawItem
 * reads to pick the face. DrawFace may run more than once on the same bitmap, each pass covering
 * the one before.
 */
#include "account_plugin/ui/HoverTextButton.h"

#include "platform/gdi/SysColor.h"

namespace moxavel {

CHoverTextButton::CHoverTextButton(QWidget* parent, int id)
    : controls::COwnerDrawButton(parent, id), faceColour(GetSysColor(COLOR_BTNFACE))
{
}

void CHoverTextButton::OnMouseMove()
{
    if (!hover)
        SetHover(true);
}

LRESULT CHoverTextButton::OnMouseLeave()
{
    SetHover(false);
    return 0;
}

void CHoverTextButton::OnHoverChanged()
{
    hover = hovered();
    ++m_hoverRepaints;
}

LRESULT CHoverTextButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEMOVE: OnMouseMove(); return 0;
    case WM_MOUSELEAVE: return OnMouseLeave();
    case WM_ERASEBKGND: return 0;
    default: return controls::COwnerDrawButton::OnMessage(message, wParam, lParam);
    }
}

void CHoverTextButton::DrawFace(CDC& dc, const CRect& r, COLORREF face, COLORREF text, int shift)
{
    // CLR_INVALID keeps the pixels already there, so the disabled pass lays grey text exactly over
    // the normal text.
    if (face != CLR_INVALID)
        dc.FillSolidRect(r, face);
    CRect box = r;
    box.OffsetRect(shift, shift);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(text);
    const std::string& caption = GetWindowText();
    dc.DrawText(caption.c_str(), int(caption.size()), box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    CPen pen(PS_SOLID, 1, textColour);
    CPen* old = dc.SelectObject(&pen);
    // LineTo leaves out its end pixel. Starting one row below the box lets this first line cover
    // the bottom left corner, which the last line stops short of.
    dc.MoveTo(r.left, r.bottom);
    dc.LineTo(r.left, r.top);
    dc.LineTo(r.right - 1, r.top);
    dc.LineTo(r.right - 1, r.bottom - 1);
    dc.LineTo(r.left, r.bottom - 1);
    if (old)
        dc.SelectObject(old);
}

void CHoverTextButton::DrawItem(const DRAWITEMSTRUCT& item)
{
    if (!item.dc)
        return;
    // Composed in a bitmap of the item's size, then copied in one block.
    const CRect& r = item.rcItem;
    CDC memory;
    memory.CreateCompatibleDC(item.dc);
    CBitmap bitmap;
    // An empty rectangle still gets a 1 by 1 bitmap, since GDI needs a real size here.
    bitmap.CreateCompatibleBitmap(item.dc, std::max(r.Width(), 1), std::max(r.Height(), 1));
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    const CRect local(0, 0, r.Width(), r.Height());
    DrawFace(memory, local, faceColour, textColour, 0);
    if (item.itemState & ODS_DISABLED)
        DrawFace(memory, local, CLR_INVALID, kDisabledText, 0);
    if (item.itemState & ODS_SELECTED)
        DrawFace(memory, local, faceColour, textColour, 1);
    else if (hover)
        DrawFace(memory, local, hoverFaceColour, textColour, 0);
    item.dc->BitBlt(r.left, r.top, r.Width(), r.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the memory DC, being declared after it, so it must be
    // deselected first.
    if (oldBitmap)
        memory.SelectObject(oldBitmap);
}

} // namespace moxavel
