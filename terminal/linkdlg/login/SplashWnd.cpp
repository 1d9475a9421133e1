/*
 * Keeps at most one splash picture on screen. g_splash is the shared state: ShowSplash sets it,
 * HideSplash clears it, and as a QPointer it turns null if the window is destroyed some other way.
 * While it lives, a splash filters the whole application's events and passes presses to
 * SplashFilterMessage. SetSplashAllowed must have been given a nonzero value before ShowSplash
 * does anything.
 */
#include "terminal/linkdlg/login/SplashWnd.h"

#include "platform/fs/Path.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

int g_allowed = 0;
QPointer<CSplashWnd> g_splash;

// Messages that end the splash: button-downs (non-client and client) and
// key-downs.
bool EndsSplash(UINT message)
{
    switch (message) {
    case 161: case 164: case 167: // non-client left, right, middle down
    case 513: case 516: case 519: // left, right, middle down
    case 256: case 260:           // key down, system key down
        return true;
    default:
        return false;
    }
}

UINT MessageOf(const QEvent* e)
{
    // One message per group is enough, since EndsSplash treats the buttons alike. A double click
    // counts because Qt sends it in place of the second press.
    switch (e->type()) {
    case QEvent::KeyPress: return 256;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: return 513;
    case QEvent::NonClientAreaMouseButtonPress: return 161;
    default: return 0;
    }
}

} // namespace

CSplashWnd::CSplashWnd(const QImage& image, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_image(image), m_owner(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    setFixedSize(m_image.size());
    // A late expiry ends its own splash only, never one shown after it.
    QPointer<CSplashWnd> self(this);
    SplashLifeTimerHook()(this, kLifeMs, [self] {
        if (self && g_splash == self)
            HideSplash();
    });
    qApp->installEventFilter(this);
}

CSplashWnd::~CSplashWnd()
{
    qApp->removeEventFilter(this);
    if (m_owner)
        m_owner->update();
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_image);
}

// Qt delivers a press to the window object before the widget, so the widget test avoids handling
// it twice. Returning true stops delivery.
bool CSplashWnd::eventFilter(QObject* watched, QEvent* event)
{
    // Only what reaches a widget counts, once.
    if (!watched->isWidgetType())
        return false;
    const UINT message = MessageOf(event);
    return message && SplashFilterMessage(message) == 1;
}

SplashLifeTimer& SplashLifeTimerHook()
{
    // The splash is the timer's context object, so Qt drops the call if the window is deleted
    // first.
    static SplashLifeTimer timer = [](CSplashWnd* splash, int ms, std::function<void()> expire) {
        QTimer::singleShot(ms, splash, std::move(expire));
    };
    return timer;
}

void SetSplashAllowed(int allowed)
{
    g_allowed = allowed;
}

CSplashWnd* CurrentSplash()
{
    return g_splash.data();
}

void ShowSplash(QWidget* owner)
{
    if (!g_allowed || g_splash)
        return;
    const QImage image(QString::fromStdString(plat::ToNativePath(plat::GetProgramFolder() + "qor.bmp")), "BMP");
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return;
    auto* w = new CSplashWnd(image, owner);
    g_splash = w;
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = owner && owner->isVisible() ? owner->frameGeometry()
                                                   : (screen ? screen->availableGeometry() : QRect(0, 0, 800, 600));
    // On the 800 by 600 fallback the centre is (399, 299), so a 400 by 300 picture lands at (199,
    // 149).
    w->move(area.center() - QPoint(image.width() / 2, image.height() / 2));
    w->show();
    w->raise();
    // Paints at once instead of waiting for the event loop to get its turn.
    w->repaint();
}

void HideSplash()
{
    if (!g_splash)
        return;
    CSplashWnd* w = g_splash.data();
    // Cleared first, so later presses find no splash and pass through. Deletion is deferred
    // because this can run inside the window's own event filter.
    g_splash.clear();
    w->hide();
    w->deleteLater();
}

int SplashFilterMessage(UINT message)
{
    if (!g_splash || !EndsSplash(message))
        return 0;
    HideSplash();
    return 1;
}
