#include "trading/link/transport/WtLinkState.h"

#include <chrono>
#include <optional>
#include <thread>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "platform/wnd/Wnd.h"

WtLinkState g_linkState;

namespace {

ConnectionProbe g_probe = nullptr;
// How often a waiting request looks at the link and the clock.
constexpr int kSlotCheckMs = 50;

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

void ForgetForm(HWND form)
{
    if (form && g_linkState.replyForm == form)
        g_linkState.replyForm = nullptr;
}

HWND AnswerForm()
{
    if (g_linkState.replyForm && IsWindow(g_linkState.replyForm))
        return g_linkState.replyForm;
    PaneForm* pane = PaneForm::Get();
    return pane ? pane->ShownForm() : nullptr;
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
    QCoreApplication* app = QCoreApplication::instance();
    // The answer wakes the wait (its socket or posted message is an event);
    // the tick only bounds how late a dropped link or the time-out is seen.
    std::optional<QTimer> tick;
    while (g_linkState.requestBusy) {
        if (app) {
            if (!tick) {
                tick.emplace();
                tick->start(kSlotCheckMs);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSlotCheckMs));
        }
        if (!g_linkState.requestBusy)
            break;
        if (!ConnectionUp()) {
            if (g_linkState.exiting && app)
                QMetaObject::invokeMethod(app, "quit", Qt::QueuedConnection);
            ReleaseRequestSlot();
            return 0;
        }
        if (Clock::now() - start >= std::chrono::seconds(g_linkState.replyTimeout)) {
            ReleaseRequestSlot();
            break;
        }
    }
    g_linkState.requestBusy = 1;
    return 1;
}
