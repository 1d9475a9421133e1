#include "terminal/view/MessagePump.h"

#include "platform/wnd/Wnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace {

// Stands between the queue and the windows while a pump runs: once the
// running flag is cleared nothing more is handled. Deferred deletions still
// pass, so objects the windows let go of do not leak.
class ShutdownGate : public QObject {
public:
    bool stopped = false;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!stopped && AppRunningFlag().load() != 0)
            return QObject::eventFilter(watched, event);
        stopped = true;
        switch (event->type()) {
        case QEvent::DeferredDelete:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
        case QEvent::Destroy:
            return false;
        default:
            return true;
        }
    }
};

} // namespace

std::atomic<int>& AppRunningFlag()
{
    static std::atomic<int> running{1};
    return running;
}

int PumpMessages()
{
    // Shutting down: nothing more is handled here; what waits stays queued
    // for the shell's own close path.
    if (AppRunningFlag().load() == 0)
        return 0;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !plat::IsGuiThread())
        return 1;
    ShutdownGate gate;
    app->installEventFilter(&gate);
    plat::PumpMessages();
    app->removeEventFilter(&gate);
    return gate.stopped || AppRunningFlag().load() == 0 ? 0 : 1;
}
