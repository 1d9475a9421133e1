/*
 * Gives widgets a window handle, numbered messages and an owner, and builds a push button on top
 * of that. Painting runs from paintEvent through RenderFace, which makes a fresh image, to
 * PaintFace; the button's PaintFace packs its state into a DRAWITEMSTRUCT for DrawItem. Mouse, key
 * and focus events change the pressed, tracking and space-bar flags and ask for a repaint. A
 * completed press ends in Click, which tells the owner with WM_COMMAND.
 */
#include "shared/controls/ControlWnd.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace controls {

HWND WindowOf(QWidget* widget)
{
    // The search starts at the widget itself, so a control gets its own handle; GetOwner passes
    // the parent instead to skip it.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* wnd = dynamic_cast<plat::Wnd*>(w))
            return wnd->GetSafeHwnd();
    return nullptr;
}

CControlWnd::CControlWnd(QWidget* parent, int id) : QWidget(parent)
{
    SetDlgCtrlID(id);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CControlWnd::SetDlgCtrlID(int id)
{
    m_id = id;
    setObjectName(QString::number(id));
}

void CControlWnd::SetWindowText(const char* big5)
{
    m_text = big5 ? big5 : "";
    update();
}

HWND CControlWnd::GetOwner() const
{
    if (m_owner)
        return m_owner;
    return WindowOf(parentWidget());
}

LRESULT CControlWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND: return 0;
    // Goes through the virtual SetWindowText, so a derived control's override serves the message
    // too.
    case WM_SETTEXT: SetWindowText(reinterpret_cast<const char*>(lParam)); return TRUE;
    default: return plat::Wnd::OnMessage(message, wParam, lParam);
    }
}

void CControlWnd::NotifyOwner(WORD code)
{
    // Without an owner the notification is dropped. MAKEWPARAM keeps only the low 16 bits of the
    // id.
    if (HWND owner = GetOwner())
        SendMessage(owner, WM_COMMAND, MAKEWPARAM(m_id, code), reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

QImage CControlWnd::RenderFace()
{
    const bool clear = transparentFace();
    QImage image(std::max(width(), 0), std::max(height(), 0),
                 clear ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(clear ? Qt::transparent : Qt::black);
    CDC dc(&image);
    PaintFace(dc, CRect(0, 0, width(), height()));
    return image;
}

void CControlWnd::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    const QImage face = RenderFace();
    QPainter painter(this);
    painter.drawImage(0, 0, face);
}

COwnerDrawButton::COwnerDrawButton(QWidget* parent, int id) : CControlWnd(parent, id)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

UINT COwnerDrawButton::ItemState() const
{
    UINT state = 0;
    if (m_pressed)
        state |= ODS_SELECTED;
    if (!isEnabled())
        state |= ODS_DISABLED;
    if (hasFocus())
        state |= ODS_FOCUS;
    return state;
}

void COwnerDrawButton::SetHover(bool hover)
{
    // Mouse moves call this constantly; leaving early limits OnHoverChanged and the repaint to
    // real changes. The flag is set before the hook, so an override reads the new state.
    if (m_hover == hover)
        return;
    m_hover = hover;
    OnHoverChanged();
    update();
}

void COwnerDrawButton::PaintFace(CDC& dc, const CRect& client)
{
    DRAWITEMSTRUCT item{ItemState(), GetDlgCtrlID(), &dc, client};
    DrawItem(item);
}

void COwnerDrawButton::Click()
{
    OnClicked();
    NotifyOwner(BN_CLICKED);
    if (m_clickHandler)
        m_clickHandler();
}

void COwnerDrawButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    // Tracking lasts from press to release, while m_pressed follows whether the mouse is over the
    // button. Dragging off and back therefore raises and lowers the face without ending the press.
    m_tracking = true;
    m_pressed = true;
    update();
}

void COwnerDrawButton::mouseMoveEvent(QMouseEvent* e)
{
    const bool inside = rect().contains(e->position().toPoint());
    if (m_tracking && inside != m_pressed) {
        m_pressed = inside;
        update();
    }
    // A drag that began elsewhere with the left button held does not change the hover state.
    if (!(e->buttons() & Qt::LeftButton) || m_tracking)
        SetHover(inside);
}

void COwnerDrawButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_tracking) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    // Both flags are cleared before Click, so handlers see the button already released.
    m_tracking = false;
    const bool inside = rect().contains(e->position().toPoint());
    m_pressed = false;
    update();
    if (inside && isEnabled())
        Click();
}

void COwnerDrawButton::keyPressEvent(QKeyEvent* e)
{
    // Auto-repeat is left to the base class; one held space bar gives one press and one click.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        m_spaceDown = true;
        m_pressed = true;
        update();
        return;
    }
    QWidget::keyPressEvent(e);
}

void COwnerDrawButton::keyReleaseEvent(QKeyEvent* e)
{
    // m_spaceDown ties the release to a press seen here, so a space bar pressed in another widget
    // and released here does not click.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat() && m_spaceDown) {
        m_spaceDown = false;
        m_pressed = false;
        update();
        if (isEnabled())
            Click();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void COwnerDrawButton::enterEvent(QEnterEvent* e)
{
    QWidget::enterEvent(e);
}

void COwnerDrawButton::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    SetHover(false);
}

void COwnerDrawButton::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    update();
}

void COwnerDrawButton::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    // Losing focus cancels a press: with the flags cleared, a later release of mouse or space bar
    // does not click.
    if (m_spaceDown || m_pressed) {
        m_spaceDown = false;
        m_pressed = false;
        m_tracking = false;
    }
    update();
}

void COwnerDrawButton::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        update();
}

} // namespace controls
