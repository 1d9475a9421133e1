#include "platform/ui/UiLog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_mutexUiLog;

const char* LogPath()
{
    const char* v = std::getenv("QOR_UI_LOG");
    return v && *v ? v : nullptr;
}

QString Field(QString s)
{
    for (QChar& c : s) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return s;
}

QString MenuItems(const QMenu* menu)
{
    QStringList items;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator())
            items << QStringLiteral("-");
        else if (a->menu())
            items << QStringLiteral(">") + a->text();
        else
            items << a->text();
    }
    return items.join(QStringLiteral(" | "));
}

QString RectText(const QRect& r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where each item lies on the screen, in the order of the items ("!" before a
// disabled one), so that a test can click an item it read.
QString MenuItemPlaces(const QMenu* menu)
{
    QStringList places;
    for (QAction* a : menu->actions()) {
        const QRect r = menu->actionGeometry(a);
        places << (a->isEnabled() ? QString() : QStringLiteral("!")) +
                      RectText(QRect(menu->mapToGlobal(r.topLeft()), r.size()));
    }
    return places.join(QStringLiteral(" | "));
}

QString WidgetTexts(const QWidget* w)
{
    QStringList texts;
    for (const QWidget* child : w->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(w))
            continue;
        QString t;
        if (const auto* label = qobject_cast<const QLabel*>(child))
            t = label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(child))
            t = button->text();
        else if (const auto* group = qobject_cast<const QGroupBox*>(child))
            t = group->title();
        if (!t.trimmed().isEmpty())
            texts << t;
    }
    return texts.join(QStringLiteral(" | "));
}

class UiLogFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowTitleChange)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !w->isWindow() || w->windowType() == Qt::ToolTip)
            return false;
        // Boxes are logged where they are asked for, with or without a window.
        if (qobject_cast<QMessageBox*>(w))
            return false;
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        if (type == QEvent::WindowTitleChange) {
            if (w->isVisible())
                plat::UiLogLine(QStringLiteral("title"), {cls, w->windowTitle()});
            return false;
        }
        if (type == QEvent::Hide) {
            if (!qobject_cast<QMenu*>(w))
                plat::UiLogLine(QStringLiteral("hidden"), {cls, w->windowTitle()});
            return false;
        }
        if (const auto* menu = qobject_cast<QMenu*>(w)) {
            plat::UiLogLine(QStringLiteral("menu"),
                            {menu->title(), MenuItems(menu), RectText(menu->geometry()), MenuItemPlaces(menu)});
            return false;
        }
        plat::UiLogLine(QStringLiteral("window"), {cls, w->windowTitle(), RectText(w->frameGeometry()), WidgetTexts(w)});
        return false;
    }
};

void InstallAtStart()
{
    plat::InstallUiLog();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallAtStart)

namespace plat {

void InstallUiLog()
{
    static QPointer<QObject> installed;
    QCoreApplication* app = QCoreApplication::instance();
    if (!LogPath() || !qobject_cast<QApplication*>(app) || (installed && installed->parent() == app))
        return;
    installed = new UiLogFilter(app);
    app->installEventFilter(installed);
}

bool UiLogOn()
{
    return LogPath() != nullptr;
}

void UiLogLine(const QString& kind, const QStringList& fields)
{
    const char* path = LogPath();
    if (!path)
        return;
    QString line = kind;
    for (const QString& f : fields)
        line += u'\t' + Field(f);
    line += u'\n';
    const QByteArray bytes = line.toUtf8();
    std::lock_guard<std::mutex> lock(g_mutexUiLog);
    if (FILE* f = std::fopen(path, "ab")) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
        std::fclose(f);
    }
}

} // namespace plat
