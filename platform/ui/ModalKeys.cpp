#include "platform/ui/ModalKeys.h"

#include "platform/wnd/XKeyEvent.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <dlfcn.h>

#include <cstdint>
#include <memory>
#include <utility>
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

// libxcb, opened when first needed so that the programs run without it
// (the tests' offscreen platform); only the two calls below are used.
struct XcbCalls {
    struct Cookie {
        unsigned int sequence;
    };
    Cookie (*sendEvent)(void*, uint8_t, uint32_t, uint32_t, const char*) = nullptr;
    int (*flush)(void*) = nullptr;
    bool ok = false;
};

const XcbCalls& Xcb()
{
    static XcbCalls x = [] {
        XcbCalls c;
        void* lib = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return c;
        c.sendEvent = reinterpret_cast<decltype(c.sendEvent)>(::dlsym(lib, "xcb_send_event"));
        c.flush = reinterpret_cast<decltype(c.flush)>(::dlsym(lib, "xcb_flush"));
        c.ok = c.sendEvent && c.flush;
        return c;
    }();
    return x;
}

void* XConnection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x ? static_cast<void*>(x->connection()) : nullptr;
}

// Marks the keys sent to the dialog again (a byte the server passes on and
// the toolkit does not read).
constexpr uint8_t kResentMark = 0x51;
// How long held keys wait for the dialog to get the input focus.
constexpr int kFocusWaitMs = 300;

// A key the X server sends to a window that a modal dialog blocks is held,
// and sent again to the dialog once the dialog has the input focus: the
// toolkit hands a key to the window it last saw get the focus, and until the
// dialog's focus event comes that is the blocked window, whatever window
// the key names. Keys that come while some are held or on their way back
// are held too, so that the dialog gets them in the order they were typed.
class ModalKeyFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !message)
            return false;
        const uint8_t kind = static_cast<const uint8_t*>(message)[0] & 0x7f;
        if (kind == kXFocusIn) {
            // The toolkit takes the focus event after this filter: the keys
            // sent now come back after it.
            if (!m_held.empty() && static_cast<const XFocusEvent*>(message)->event == m_for)
                SendHeld();
            return false;
        }
        if (kind != kXKeyPress && kind != kXKeyRelease)
            return false;
        auto* e = static_cast<XKeyEvent*>(message);
        if ((e->responseType & kXSentEvent) && e->pad == kResentMark) {
            if (m_coming > 0 && --m_coming == 0 && !m_held.empty())
                SendHeld();
            return false;
        }
        QWindow* modal = QGuiApplication::modalWindow();
        if (!modal || !modal->handle()) {
            m_held.clear();
            return false;
        }
        const uint32_t modalId = static_cast<uint32_t>(modal->winId());
        if (modalId != m_for) {
            m_held.clear();
            m_coming = 0;
            m_for = modalId;
        }
        const QWindow* target = WindowWithId(e->event);
        const bool blocked = target && BlockedBy(target, modal);
        // The dialog's own keys wait only behind held ones; keys for windows
        // it does not block (a window-modal dialog's) are never held.
        const bool behind = target && WithinOrFrom(target, modal) && (!m_held.empty() || m_coming > 0);
        if (!blocked && !behind)
            return false;
        XKeyEvent held = *e;
        if (blocked) {
            held.event = modalId;
            held.child = 0;
        }
        held.pad = kResentMark;
        m_held.push_back(held);
        if (!blocked && m_coming == 0) {
            SendHeld(); // a key for the dialog itself: it has the focus
        } else if (m_held.size() == 1) {
            // Should the focus event not come, the keys go to the dialog
            // all the same.
            const int round = ++m_round;
            QTimer::singleShot(kFocusWaitMs, [this, round] {
                if (round == m_round && !m_held.empty())
                    SendHeld();
            });
        }
        return true;
    }

private:
    void SendHeld()
    {
        ++m_round;
        // A dialog that has closed meanwhile takes nothing (its window is
        // gone); the keys were for the window it blocked.
        const QWindow* modal = QGuiApplication::modalWindow();
        const bool open = modal && modal->handle() && static_cast<uint32_t>(modal->winId()) == m_for;
        void* c = XConnection();
        const XcbCalls& x = Xcb();
        if (!open || !c || !x.ok) {
            m_held.clear();
            return;
        }
        for (const XKeyEvent& k : m_held)
            x.sendEvent(c, 0, k.event, 0, reinterpret_cast<const char*>(&k));
        m_coming += static_cast<int>(m_held.size());
        m_held.clear();
        x.flush(c);
    }

    std::vector<XKeyEvent> m_held;
    uint32_t m_for = 0; // the dialog the held keys are for
    int m_coming = 0;   // keys sent to it and not yet back
    int m_round = 0;
};

using HeldKeys = std::vector<std::unique_ptr<QKeyEvent>>;

// Holds the key events that reach the program's windows while it is set.
class KeyHolder : public QObject {
public:
    HeldKeys keys;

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
    KeyHolder holder;
    QCoreApplication::instance()->installEventFilter(&holder);
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&holder);
    if (holder.keys.empty())
        return;
    auto held = std::make_shared<HeldKeys>(std::move(holder.keys));
    // Handed over from the dialog's own loop, once it shows and has set its
    // focus.
    QPointer<QDialog> to(dialog);
    QMetaObject::invokeMethod(
        dialog,
        [to, held] {
            if (!to)
                return;
            for (const std::unique_ptr<QKeyEvent>& k : *held) {
                QObject* receiver = to->focusWidget() ? static_cast<QObject*>(to->focusWidget()) : to.data();
                QCoreApplication::sendEvent(receiver, k.get());
                if (!to || !to->isVisible())
                    return; // a key ended the dialog
            }
        },
        Qt::QueuedConnection);
}

} // namespace plat
