/*
 * Paints a push or check button by hand and keeps its hover state in step with flat mode. DrawItem
 * turns the item state into pressed, focused and disabled flags, then draws background, border and
 * caption in that order; the virtual DrawBackground and DrawBorder work from those flags. The
 * event handlers adjust hover, the checked flag and the cached background, and leave the drawing
 * to a later paint.
 */
#include "shared/controls/buttons/RichButton.h"

#include "platform/gdi/SysColor.h"

#include <QMouseEvent>
#include <QPainter>

CRichButton::CRichButton(QWidget* parent, int id, UINT style) : COwnerDrawButton(parent, id)
{
    // Bit 0x02 is set in both check types, 2 and 3, so either makes a check button; type 1, the
    // default push button, lacks it.
    const UINT type = style & 0x1F;
    m_checkButton = (type & 0x02) != 0;
    m_default = type == BS_DEFPUSHBUTTON;
    // m_colours has no initial values, so it must be filled before the first paint.
    SetDefaultColors(FALSE);
}

int CRichButton::SetFlat(BOOL flat, BOOL repaint)
{
    m_flat = flat != FALSE;
    if (repaint)
        update();
    return 0;
}

int CRichButton::SetColor(int index, COLORREF colour, BOOL repaint)
{
    // A negative index also gives 3, since the index goes straight into a six-entry array.
    if (index < 0 || index > 5)
        return 3;
    m_colours[index] = colour;
    if (repaint)
        update();
    return 0;
}

void CRichButton::SetDefaultColors(BOOL repaint)
{
    // ColourIndex alternates background and text, so the even entries get the face colour and the
    // odd ones the text colour.
    for (int i = 0; i < 6; ++i)
        m_colours[i] = GetSysColor(i % 2 ? COLOR_BTNTEXT : COLOR_BTNFACE);
    if (repaint)
        update();
}

void CRichButton::SetButtonStyle(UINT style)
{
    // Types other than 0 and 1 leave m_default as it was, and the check-button flag stays as the
    // constructor set it.
    const UINT type = style & 0x0F;
    if (type == BS_DEFPUSHBUTTON)
        m_default = true;
    else if (type == BS_PUSHBUTTON)
        m_default = false;
    update();
}

void CRichButton::EndHover()
{
    if (m_flat && hovered())
        SetHover(false);
}

void CRichButton::OnClicked()
{
    if (m_checkButton) {
        m_checked = !m_checked;
        update();
    }
}

void CRichButton::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_flat) {
        // Pressed tracking still applies; hover is for flat buttons only.
        const bool wasHover = hovered();
        // The base class may switch hover on during the move, so a hover that was not there before
        // is undone at once.
        COwnerDrawButton::mouseMoveEvent(e);
        if (!wasHover && hovered())
            SetHover(false);
        return;
    }
    // A drag that began elsewhere arrives with the left button down while this button is neither
    // pressed nor hovered; dropping it keeps the border from lighting up.
    if ((e->buttons() & Qt::LeftButton) && !hovered() && !pressed()) {
        return;
    }
    COwnerDrawButton::mouseMoveEvent(e);
}

void CRichButton::focusOutEvent(QFocusEvent* e)
{
    COwnerDrawButton::focusOutEvent(e);
    EndHover();
}

void CRichButton::changeEvent(QEvent* e)
{
    COwnerDrawButton::changeEvent(e);
    if (e->type() == QEvent::EnabledChange && !isEnabled())
        EndHover();
    else if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange)
        m_cache = QImage(); // retaken at the next paint
    else if (e->type() == QEvent::ActivationChange && !isActiveWindow())
        EndHover();
}

const QImage& CRichButton::ParentBackground()
{
    // The image is kept across paints until the size differs or changeEvent or SetParentBackground
    // empties it.
    if (m_cache.isNull() || m_cache.size() != size()) {
        m_cache = QImage(size(), QImage::Format_RGB32);
        QWidget* p = parentWidget();
        QPainter painter(&m_cache);
        const QBrush brush = p ? p->palette().brush(p->backgroundRole()) : palette().brush(QPalette::Window);
        // Anchors the brush at the parent's corner: for a button at (30, 10) the origin is (-30,
        // -10), so a textured background runs on through the button without a seam.
        painter.setBrushOrigin(-pos());
        painter.fillRect(m_cache.rect(), brush);
    }
    return m_cache;
}

void CRichButton::DrawBackground(CDC* dc, const CRect& rc)
{
    // Hover and the pressed look outrank focus, which outranks the resting colour.
    COLORREF c = m_colours[BkOut];
    if (hovered() || m_pressedLook)
        c = m_colours[BkIn];
    else if (m_focused)
        c = m_colours[BkFocus];
    dc->FillSolidRect(&rc, c);
}

void CRichButton::DrawBorder(CDC* dc, const CRect& rc)
{
    if (m_pressedLook)
        dc->Draw3dRect(&rc, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    else
        dc->Draw3dRect(&rc, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

void CRichButton::DrawItem(const DRAWITEMSTRUCT& item)
{
    CDC* dc = item.dc;
    CRect rc = item.rcItem;
    // A checked check button keeps the pressed look after the mouse is released.
    m_pressedLook = m_checkButton ? ((item.itemState & ODS_SELECTED) || m_checked) : (item.itemState & ODS_SELECTED);
    m_focused = item.itemState & ODS_FOCUS;
    m_disabled = item.itemState & ODS_DISABLED;
    dc->SetBkMode(TRANSPARENT);

    if (m_parentBackground) {
        CBitmap bg;
        bg.FromImage(ParentBackground());
        CDC mem;
        mem.CreateCompatibleDC(dc);
        CBitmap* old = mem.SelectObject(&bg);
        dc->BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
        if (old)
            mem.SelectObject(old);
    } else {
        DrawBackground(dc, rc);
    }

    // The black outline takes the outermost pixel, and shrinking rc moves the border and caption
    // inside it.
    if (!m_flat && (m_focused || m_default)) {
        CBrush black(0x000000);
        dc->FrameRect(&rc, &black);
        rc.DeflateRect(1, 1);
    }

    if (m_pressedLook) {
        if (m_flat) {
            if (m_flatBorder)
                DrawBorder(dc, rc);
        } else {
            CBrush shadow(GetSysColor(COLOR_BTNSHADOW));
            dc->FrameRect(&rc, &shadow);
        }
    } else if (m_flat) {
        if (hovered() && m_flatBorder)
            DrawBorder(dc, rc);
    } else {
        const int l = rc.left, t = rc.top, r = rc.right, b = rc.bottom;
        auto line3 = [dc](COLORREF c, int x1, int y1, int x2, int y2, int x3, int y3) {
            CPen pen(PS_SOLID, 1, c);
            CPen* old = dc->SelectObject(&pen);
            dc->MoveTo(x1, y1);
            dc->LineTo(x2, y2);
            dc->LineTo(x3, y3);
            if (old)
                dc->SelectObject(old);
        };
        // End points lie one pixel past the edge because a GDI line leaves out its last pixel. In
        // a 20 x 10 button the highlight ends at x = 19 on the top row, and the dark shadow, drawn
        // later, takes over the corners (0, 9) and (19, 0).
        line3(GetSysColor(COLOR_BTNHIGHLIGHT), l, b - 1, l, t, r, t);
        line3(GetSysColor(COLOR_3DLIGHT), l + 1, b - 1, l + 1, t + 1, r, t + 1);
        line3(GetSysColor(COLOR_3DDKSHADOW), l, b - 1, r - 1, b - 1, r - 1, t - 1);
        line3(GetSysColor(COLOR_BTNSHADOW), l + 1, b - 2, r - 2, b - 2, r - 2, t);
    }

    const std::string& caption = GetWindowText();
    if (caption.empty())
        return;
    CRect capRect = rc;
    // A check button can stay down for long, so only a push button's caption shifts with the
    // press.
    if (m_pressedLook && !m_checkButton)
        capRect.OffsetRect(1, 1);
    CFont* oldFont = dc->SelectObject(static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT)));
    const CSize extent = dc->GetTextExtent(caption.c_str());
    // A caption whose single-line width exceeds the space is left out altogether.
    if (extent.cx <= capRect.Width()) {
        CRect centre = capRect;
        dc->DrawText(caption.c_str(), -1, &centre, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
        // DT_CALCRECT has shrunk centre to the text; a 40-pixel text in a 100-pixel space starts
        // 30 pixels in.
        centre.OffsetRect((capRect.Width() - centre.Width()) / 2 + capRect.left - centre.left,
                          (capRect.Height() - centre.Height()) / 2 + capRect.top - centre.top);
        if (m_disabled) {
            // The light copy one pixel down and right, with the shadow copy over it, gives the
            // etched look of disabled text.
            centre.OffsetRect(1, 1);
            dc->SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
            dc->DrawText(caption.c_str(), -1, &centre, DT_WORDBREAK | DT_CENTER);
            centre.OffsetRect(-1, -1);
            dc->SetTextColor(GetSysColor(COLOR_BTNSHADOW));
            dc->DrawText(caption.c_str(), -1, &centre, DT_WORDBREAK | DT_CENTER);
        } else {
            const bool in = hovered() || m_pressedLook;
            dc->SetTextColor(m_colours[in ? FgIn : FgOut]);
            dc->SetBkColor(m_colours[in ? BkIn : BkOut]);
            dc->DrawText(caption.c_str(), -1, &centre, DT_WORDBREAK | DT_CENTER);
        }
    }
    if (oldFont)
        dc->SelectObject(oldFont);
}
