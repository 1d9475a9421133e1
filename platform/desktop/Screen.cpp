/*
 * Asks Qt for the primary screen's size after setting both outputs to a default, so a missing
 * application, screen or size still leaves usable numbers.
 */
#include "platform/desktop/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace plat {

void GetScreenSize(int& width, int& height)
{
    width = 1024;
    height = 768;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QSize size = s->size();
        if (size.width() > 0 && size.height() > 0) {
            width = size.width();
            height = size.height();
        }
    }
}

} // namespace plat
