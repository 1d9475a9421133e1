#include "platform/ui/ModalKeys.h"

#include "platform/wnd/XKeyEvent.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

#include <memory>
#include <vector>

namespace plat {

namespace {

bool OnX11() { return QGuiApplication::platformName() == u"xcb"_qs; }

// The window of this program with that X id; nullptr for none (windows not
// yet shown have no id and are not asked for one).
QWindow* WindowWithId(uint32_t id)
{
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && static_cast<uint32_t>(w->winId()) == id)
            return w;
    return nullptr;
}

// w itself, or a window inside it or opened from it (its menus, its own
// dialogs).
bool WithinOrFrom(const QWindow* w, const QWindow* owner)
{
    for (const QWindow* p = w; p; p = p->parent() ? p->parent() : p->transientParent())
        if (p == owner)
            return true;
    return false;
}

// Whether the modal window keeps input from target, as the toolkit decides:
// an application-modal window blocks every window not within or from it, a
// window-modal one the windows it was opened from.
bool BlockedBy(const QWindow* target, const QWindow* modal)
{
    if (WithinOrFrom(target, modal))
        return false;
    if (modal->modality() == Qt::ApplicationModal)
        return true;
    return modal->modality() == Qt::WindowModal && WithinOrFrom(modal, target);
}

class ModalKeyFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !message)
            return false;
        auto* e = static_cast<XKeyEvent*>(message);
        if (!IsXKeyEvent(e))
            return false;
        QWindow* modal = QGuiApplication::modalWindow();
        if (!modal || !modal->handle())
            return false;
        const QWindow* target = WindowWithId(e->event);
        if (target && BlockedBy(target, modal))
            e->event = static_cast<uint32_t>(modal->winId());
        return false;
    }
};

// Holds the key events that reach the program's windows while it is set.
class KeyHolder : public QObject {
public:
    std::vector<std::unique_ptr<QKeyEvent>> keys;

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // A typed key reaches the window first, then its focused control:
        // held at the window, it is held once.
        if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && e->spontaneous() &&
            qobject_cast<QWindow*>(watched)) {
            keys.emplace_back(static_cast<QKeyEvent*>(e)->clone());
            return true;
        }
        return false;
    }
};

} // namespace

void RouteKeysToModalDialogs()
{
    static ModalKeyFilter* filter = nullptr;
    if (!filter && OnX11()) {
        filter = new ModalKeyFilter;
        QCoreApplication::instance()->installNativeEventFilter(filter);
    }
}

void HandTypedAheadKeysTo(QDialog* dialog)
{
    if (!dialog || !OnX11())
        return;
    auto held = std::make_shared<KeyHolder>();
    QCoreApplication::instance()->installEventFilter(held.get());
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(held.get());
    if (held->keys.empty())
        return;
    // Handed over from the dialog's own loop, once it shows and has set its
    // focus.
    QPointer<QDialog> to(dialog);
    QMetaObject::invokeMethod(
        dialog,
        [to, held] {
            if (!to)
                return;
            for (const std::unique_ptr<QKeyEvent>& k : held->keys) {
                QObject* receiver = to->focusWidget() ? static_cast<QObject*>(to->focusWidget()) : to.data();
                std::unique_ptr<QKeyEvent> copy(k->clone());
                QCoreApplication::sendEvent(receiver, copy.get());
                if (!to || !to->isVisible())
                    return; // a key ended the dialog
            }
        },
        Qt::QueuedConnection);
}

} // namespace plat
