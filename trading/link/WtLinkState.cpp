/*
 * Serialises requests over the shared link state: a caller waits until the busy flag clears, then
 * sets it, and a release clears both busy flags. The wait keeps running the application's events,
 * so handlers can free the slot meanwhile, and it gives up with 0 when the connection is down.
 */
#include "trading/link/WtLinkState.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QMetaObject>

WtLinkState g_linkState;

namespace {

ConnectionProbe g_probe = nullptr;

bool ConnectionUp()
{
    if (!g_linkState.connection)
        return false;
    return g_probe ? g_probe(g_linkState.connection) : true;
}

} // namespace

void SetConnectionProbe(ConnectionProbe probe)
{
    g_probe = probe;
}

int ReleaseRequestSlot()
{
    g_linkState.requestBusy = 0;
    g_linkState.receiveBusy = 0;
    return 0;
}

int WaitForRequestSlot()
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    while (g_linkState.requestBusy) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!g_linkState.requestBusy)
            break;
        if (!ConnectionUp()) {
            if (g_linkState.exiting && QCoreApplication::instance())
                QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
            ReleaseRequestSlot();
            return 0;
        }
        // After replyTimeout seconds the slot is taken over: the break still leads to the flag
        // being set and 1 returned.
        if (Clock::now() - start >= std::chrono::seconds(g_linkState.replyTimeout)) {
            ReleaseRequestSlot();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    g_linkState.requestBusy = 1;
    return 1;
}
