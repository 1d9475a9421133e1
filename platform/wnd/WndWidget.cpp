/*
 * Turns Qt's paint, size and mouse events into OnPaint calls and numbered messages for a window
 * that keeps its picture in an image. Invalidate, or a change of size, marks the picture stale;
 * the next paint redraws it through OnPaint and then copies it to the screen. CClientDC draws on
 * the same image without marking it stale. The remaining functions find and watch the MDI frame
 * around a view by walking up its parents.
 */
#include "platform/wnd/WndWidget.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace plat {

namespace {

WPARAM KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    WPARAM f = 0;
    if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
    if (buttons & Qt::RightButton) f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
    if (mods & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

} // namespace

WndWidget::WndWidget(QWidget* parent) : QWidget(parent)
{
    // Qt need not clear the background, since each paint covers the widget with the surface.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void WndWidget::OnPaint(CDC*) {}

void WndWidget::Invalidate()
{
    // update() alone would only copy the old surface out again; the flag is what brings OnPaint
    // in.
    m_dirty = true;
    update();
}

QImage& WndWidget::surface()
{
    // At least 1 by 1, because an empty QImage cannot be painted on: a widget of 0 by 40 gets 1 by
    // 40.
    const QSize want(std::max(width(), 1), std::max(height(), 1));
    if (m_surface.size() != want) {
        QImage next(want, QImage::Format_RGB32);
        next.fill(Qt::white);
        m_surface = next;
        m_dirty = true;
    }
    return m_surface;
}

void WndWidget::paintEvent(QPaintEvent*)
{
    // Must come before the test of m_dirty, as a new surface sets it.
    QImage& s = surface();
    if (m_dirty) {
        // Cleared first, so an Invalidate made inside OnPaint still counts for the next paint.
        m_dirty = false;
        CDC dc(&s);
        OnPaint(&dc);
    }
    QPainter p(this);
    p.drawImage(0, 0, s);
}

void WndWidget::resizeEvent(QResizeEvent*)
{
    // A new size gets a new surface, and with it a fresh face (see surface()).
    OnMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(width(), height()));
}

void WndWidget::mouseMessage(UINT message, QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    OnMessage(message, KeyFlags(e->buttons(), e->modifiers()), MAKELPARAM(p.x(), p.y()));
}

void WndWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) mouseMessage(WM_LBUTTONDOWN, e);
    else if (e->button() == Qt::RightButton) mouseMessage(WM_RBUTTONDOWN, e);
    else if (e->button() == Qt::MiddleButton) mouseMessage(WM_MBUTTONDOWN, e);
}

void WndWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) mouseMessage(WM_LBUTTONUP, e);
    else if (e->button() == Qt::RightButton) mouseMessage(WM_RBUTTONUP, e);
    else if (e->button() == Qt::MiddleButton) mouseMessage(WM_MBUTTONUP, e);
}

// Qt sends this in place of the second press, so a handler sees down, up, double click, up.
void WndWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) mouseMessage(WM_LBUTTONDBLCLK, e);
    else if (e->button() == Qt::RightButton) mouseMessage(WM_RBUTTONDBLCLK, e);
}

void WndWidget::mouseMoveEvent(QMouseEvent* e) { mouseMessage(WM_MOUSEMOVE, e); }

void WndWidget::wheelEvent(QWheelEvent* e)
{
    const QPoint g = e->globalPosition().toPoint();
    const WPARAM flags = KeyFlags(e->buttons(), e->modifiers());
    // Wheel messages carry screen coordinates, unlike the other mouse messages here. The turn goes
    // in the high word and is signed: -120 is stored as 0xFF88.
    OnMessage(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(flags), e->angleDelta().y()), MAKELPARAM(g.x(), g.y()));
}

QMdiSubWindow* FrameOf(const QWidget* view)
{
    for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            return sub;
    return nullptr;
}

HWND FrameWindowOf(const QWidget* view, HWND fallback)
{
    // A cross-cast: it succeeds when the frame's class also derives from Wnd, and gives null for a
    // null frame.
    if (auto* wnd = dynamic_cast<Wnd*>(FrameOf(view)))
        return wnd->GetSafeHwnd();
    return fallback;
}

void ActivateFrameOf(const QWidget* view)
{
    if (QMdiSubWindow* sub = FrameOf(view))
        if (QMdiArea* area = sub->mdiArea())
            area->setActiveSubWindow(sub);
}

bool WatchFrameActivation(QWidget* view, std::function<void(bool mine)> changed)
{
    for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* area = qobject_cast<QMdiArea*>(w)) {
            // With view as the context object, the connection ends when the view is destroyed, so
            // the captured pointer is not used after that.
            QObject::connect(area, &QMdiArea::subWindowActivated, view,
                             [view, changed = std::move(changed)](QMdiSubWindow* sub) {
                                 // sub is null when no frame is active, which reports false.
                                 changed(sub && sub->widget() == view);
                             });
            return true;
        }
    return false;
}

} // namespace plat

CClientDC::CClientDC(plat::WndWidget* window) : m_window(window)
{
    if (m_window)
        AttachImage(&m_window->surface());
}

CClientDC::~CClientDC()
{
    // The DC lets go of the image before the update is asked for; m_dirty stays untouched, so what
    // was drawn is shown as it is.
    DeleteDC();
    if (m_window)
        m_window->update();
}
