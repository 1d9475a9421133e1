/*
 * Builds mouse-move and leave events and delivers them with sendEvent, so the widget has handled
 * them when the helper returns.
 */
#include "ControlTestSupport.h"

#include <QApplication>
#include <QMouseEvent>

void MoveMouse(QWidget* w, int x, int y, Qt::MouseButtons buttons)
{
    const QPointF local(x, y);
    QMouseEvent e(QEvent::MouseMove, local, w->mapToGlobal(local), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void LeaveWidget(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

