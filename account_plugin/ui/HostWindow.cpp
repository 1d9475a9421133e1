/*
 * Turns a host window handle into its widget, its geometry and a drawing context, giving null, an
 * empty rectangle or the unchanged point when there is no widget.
 */
#include "account_plugin/ui/HostWindow.h"

#include "platform/wnd/WndWidget.h"

#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

namespace moxavel {

QWidget* HostWidget(HWND hwnd)
{
    plat::Wnd* w = hwnd ? plat::FromHandle(hwnd) : nullptr;
    return w ? w->widget() : nullptr;
}

CRect HostClientRect(HWND hwnd)
{
    QWidget* w = HostWidget(hwnd);
    return w ? CRect(0, 0, w->width(), w->height()) : CRect();
}

CPoint HostClientToScreen(HWND hwnd, CPoint p)
{
    QWidget* w = HostWidget(hwnd);
    if (!w)
        return p;
    const QPoint g = w->mapToGlobal(QPoint(p.x, p.y));
    return CPoint(g.x(), g.y());
}

CHostDC::CHostDC(HWND hwnd)
{
    plat::Wnd* w = hwnd ? plat::FromHandle(hwnd) : nullptr;
    m_window = dynamic_cast<plat::WndWidget*>(w);
    if (!m_window)
        return;
    QImage& surface = m_window->surface();
    // Inside the host's paint its painter holds the surface: draw with it.
    if (surface.paintingActive() && surface.paintEngine() && surface.paintEngine()->painter()) {
        m_borrowed = surface.paintEngine()->painter();
        // A second painter cannot be opened on an image that is already being painted, so the
        // active one is shared.
        AttachPainter(m_borrowed); // given back as it was lent
        return;
    }
    AttachImage(&surface);
}

CHostDC::~CHostDC()
{
    // Drawing ends before the window is asked to show the surface. With a borrowed painter the
    // host is already painting, so no update is requested.
    DeleteDC();
    if (m_borrowed)
        return;
    if (m_window)
        m_window->update();
}

} // namespace moxavel
