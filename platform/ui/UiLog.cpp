/*
 * Turns what the program's windows show into lines of a text file, named by an environment
 * variable, that a test can read. An event filter on the application sees each show, hide, title
 * change and paint, gathers the texts and places of the widget concerned, and hands them as fields
 * to UiLogLine, which appends them. UiLogPlaces and UiLogItems also remember what they last wrote
 * for a widget and stay silent while nothing has changed. One mutex guards those memories and the
 * file. It is not recursive, so it must be released before UiLogLine is called.
 */
#include "platform/ui/UiLog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

// Guards g_lastItems, the memory inside UiLogPlaces and the append to the file. UiLogLine takes it
// itself, so calling that with the lock held would deadlock.
std::mutex g_mutexUiLog;
// The last items line of each widget; a widget hidden is forgotten, so that
// its next paint is written again.
std::map<const QObject*, QStringList> g_lastItems;

// Reads the environment on each call, so a test may set the variable while the program runs. An
// empty value counts as unset.
const char* LogPath()
{
    const char* v = std::getenv("QOR_UI_LOG");
    return v && *v ? v : nullptr;
}

// Tabs part the fields and a line break ends the record, so neither may occur inside a field. Each
// such character becomes one space, and a carriage return with a line feed becomes two.
QString Field(QString s)
{
    for (QChar& c : s) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return s;
}

// A menu with Open, a separator and a sub-menu Recent gives "Open | - | >Recent".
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
    // Separators get a place too, so that the n-th place here belongs to the n-th item of
    // MenuItems. A disabled item reads like "!10,20,80,22".
    QStringList places;
    for (QAction* a : menu->actions()) {
        const QRect r = menu->actionGeometry(a);
        places << (a->isEnabled() ? QString() : QStringLiteral("!")) +
                      RectText(QRect(menu->mapToGlobal(r.topLeft()), r.size()));
    }
    return places.join(QStringLiteral(" | "));
}

// Collects the texts of all descendants, not just the direct children, and drops blank ones. A
// combo box gives all its entries, as in "Red / Green", not only the chosen one.
QString WidgetTexts(const QWidget* w)
{
    QStringList texts;
    for (const QWidget* child : w->findChildren<QWidget*>()) {
        // Asks whether the child would show if w were shown, so the answer holds even while w
        // itself is not yet on the screen.
        if (!child->isVisibleTo(w))
            continue;
        QString t;
        if (const auto* label = qobject_cast<const QLabel*>(child))
            t = label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(child))
            t = button->text();
        else if (const auto* group = qobject_cast<const QGroupBox*>(child))
            t = group->title();
        else if (const auto* combo = qobject_cast<const QComboBox*>(child)) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            t = items.join(QStringLiteral(" / "));
        }
        if (!t.trimmed().isEmpty())
            texts << t;
    }
    return texts.join(QStringLiteral(" | "));
}

// The places of a toolbar (its buttons by tool tip) and of a tree (every
// item, also those scrolled out of its view).
void LogPlacesOf(QWidget* w)
{
    QList<QPair<QString, QRect>> places;
    if (auto* bar = qobject_cast<QToolBar*>(w)) {
        for (QAction* a : bar->actions()) {
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
            // Separators, hidden buttons and embedded widgets other than tool buttons offer no
            // place to click and are left out.
            if (!button || !button->isVisible() || a->isSeparator())
                continue;
            places.append({a->toolTip().isEmpty() ? a->text() : a->toolTip(), button->geometry()});
        }
    } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
        // A scroll moves every item: they are written again.
        if (!tree->property("qorUiLogScroll").toBool()) {
            // The property remembers that the scroll bar is connected. Without it every further
            // show of the tree would add another connection, and one scroll would run this
            // function several times.
            tree->setProperty("qorUiLogScroll", true);
            QObject::connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, tree, [tree] { LogPlacesOf(tree); });
        }
        // visualItemRect counts from the viewport, while UiLogPlaces wants the tree's own
        // coordinates. With the viewport at 1,25 below a header, an item at 0,0 becomes 1,25.
        const QPoint offset = tree->viewport()->geometry().topLeft();
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            places.append({(*it)->text(0), tree->visualItemRect(*it).translated(offset)});
    }
    plat::UiLogPlaces(w, QString::fromLatin1(w->metaObject()->className()), places);
}

// Set on a pane when it is shown and cleared at its first paint, so one show gives at most one
// pane line.
constexpr const char* kPaneDue = "qorUiLogPaneDue";

// Watches every widget through the application object. Each path of the filter returns false, so
// events always go on to their receivers and logging takes none away.
class UiLogFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Paint) {
            // A pane shown is written at its first paint, once the form has set itself up.
            if (watched->property(kPaneDue).toBool()) {
                // Cleared before the timer is started, so that a second paint in the meantime does
                // not ask for a second line.
                watched->setProperty(kPaneDue, false);
                QPointer<QWidget> later(qobject_cast<QWidget*>(watched));
                // The zero timer fires once control is back in the event loop, after this paint.
                // By then the pane may be hidden again, hence the test for visibility.
                QTimer::singleShot(0, watched, [later] {
                    if (later && later->isVisible())
                        plat::UiLogLine(QStringLiteral("pane"),
                                        {QString::fromLatin1(later->metaObject()->className()),
                                         later->window()->windowTitle(), WidgetTexts(later)});
                });
            }
            return false;
        }
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowTitleChange)
            return false;
        if (type == QEvent::Hide) {
            // Its items are not shown any more: its last line again, with an
            // empty area.
            QStringList fields;
            {
                // The lock covers only the lookup and the erase; it has to be free again when
                // UiLogLine is called below.
                std::lock_guard<std::mutex> lock(g_mutexUiLog);
                const auto it = g_lastItems.find(watched);
                if (it != g_lastItems.end()) {
                    fields = it->second;
                    g_lastItems.erase(it);
                }
            }
            // UiLogItems stores kind, title and area first, so index 2 is the area. It becomes
            // "0,0,0,0", and the item fields after it stay as they were.
            if (fields.size() >= 3) {
                fields[2] = RectText(QRect());
                plat::UiLogLine(QStringLiteral("items"), fields);
            }
        }
        auto* w = qobject_cast<QWidget*>(watched);
        // A pane of a marked widget (the forms of a frame): its texts once
        // its set-up has run.
        if (w && !w->isWindow() && type == QEvent::Show && w->parentWidget() &&
            w->parentWidget()->property(plat::kUiLogPanes).toBool())
            w->setProperty(kPaneDue, true);
        if (w && !w->isWindow() && type == QEvent::Show &&
            (qobject_cast<QToolBar*>(w) || qobject_cast<QTreeWidget*>(w))) {
            // After the show has laid them out.
            QPointer<QWidget> later(w);
            // The filter runs before the widget handles its own show event, so the places are read
            // one turn of the event loop later.
            QTimer::singleShot(0, w, [later] {
                if (later && later->isVisible())
                    LogPlacesOf(later);
            });
            return false;
        }
        if (!w || !w->isWindow() || w->windowType() == Qt::ToolTip)
            return false;
        // Boxes are logged where they are asked for, with or without a window.
        if (qobject_cast<QMessageBox*>(w))
            return false;
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        if (type == QEvent::WindowTitleChange) {
            // A title set before the window is shown needs no line of its own, since the window
            // line carries it.
            if (w->isVisible())
                plat::UiLogLine(QStringLiteral("title"), {cls, w->windowTitle()});
            return false;
        }
        if (type == QEvent::Hide) {
            // Menus get a line when they open but none when they close.
            if (!qobject_cast<QMenu*>(w))
                plat::UiLogLine(QStringLiteral("hidden"), {cls, w->windowTitle()});
            return false;
        }
        if (const auto* menu = qobject_cast<QMenu*>(w)) {
            plat::UiLogLine(QStringLiteral("menu"),
                            {menu->title(), MenuItems(menu), RectText(menu->geometry()), MenuItemPlaces(menu)});
            return false;
        }
        // The area includes the window manager's frame, unlike that of a menu, which is the bare
        // geometry.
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
    // The filter is a child of the application and dies with it, which empties this pointer. A
    // later application object in the same process therefore gets a new filter, while a second
    // call for the same one does nothing.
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

void UiLogPlaces(const QWidget* widget, const QString& kind, const QList<QPair<QString, QRect>>& places)
{
    if (!LogPath() || !widget)
        return;
    auto where = [&](const QRect& r) {
        // Relative to the window, not the screen: a button at 5,2 in a toolbar that lies at 0,30
        // is written as 5,32.
        const QPoint p = widget->mapTo(widget->window(), r.topLeft());
        return QStringLiteral("%1,%2,%3,%4").arg(p.x()).arg(p.y()).arg(r.width()).arg(r.height());
    };
    QStringList fields {kind, widget->window()->windowTitle(), where(widget->rect())};
    for (const auto& [text, rect] : places)
        fields << text + u'@' + where(rect);
    static std::map<const QWidget*, QStringList> last;
    {
        std::lock_guard<std::mutex> lock(g_mutexUiLog);
        // A widget not seen before gets an empty list here. The new fields number at least three,
        // so its first call always writes.
        QStringList& before = last[widget];
        if (before == fields)
            return;
        before = fields;
    }
    UiLogLine(QStringLiteral("places"), fields);
}

void UiLogItems(const QWidget* widget, const QString& kind, const QString& title,
                const QList<QPair<QString, QRect>>& items)
{
    if (!LogPath() || !widget)
        return;
    // Screen coordinates here, where UiLogPlaces uses the window's.
    auto where = [&](const QRect& r) { return RectText(QRect(widget->mapToGlobal(r.topLeft()), r.size())); };
    QStringList fields {kind, title, where(widget->rect())};
    for (const auto& [text, rect] : items)
        fields << text + u'@' + where(rect);
    {
        // Comparing and storing happen under one lock. The block ends before UiLogLine, which
        // takes the same mutex.
        std::lock_guard<std::mutex> lock(g_mutexUiLog);
        QStringList& before = g_lastItems[widget];
        if (before == fields)
            return;
        before = fields;
    }
    UiLogLine(QStringLiteral("items"), fields);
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
    // The file is opened and closed for each line, so a test can read a line as soon as it is
    // written and a later crash does not lose it. If the file cannot be opened, the line is
    // dropped silently.
    if (FILE* f = std::fopen(path, "ab")) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
        std::fclose(f);
    }
}

} // namespace plat
