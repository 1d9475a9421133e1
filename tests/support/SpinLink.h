#pragma once
// Runs the GUI thread's events until a condition holds, ticking a quote
// link's timer on each turn (it sends what waits in the link's queue), as
// the main frame's timer does in the program. False after ms without it.

#include "terminal/link/HqLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <unistd.h>

#include <functional>

namespace qortest {

inline bool SpinLink(const std::function<bool()>& until, CHqLink* link, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!until()) {
        if (t.elapsed() > ms)
            return false;
        if (link)
            link->TimerTick();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
        ::usleep(500);
    }
    return true;
}

} // namespace qortest
