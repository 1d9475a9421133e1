#pragma once
// A log of what the programs show, for end-to-end tests: grids, charts and
// lists are painted, so their texts cannot be read off the screen. When
// QOR_UI_LOG names a file, every message box, top-level window and menu
// shown appends one line of tab-separated UTF-8 fields:
//   box     caption  text
//   window  class    title  x,y,w,h  texts of its labels, buttons and combo boxes
//   pane    class    window title  the same texts of a pane shown (a form) in a
//           widget marked with kUiLogPanes
//   menu    title    items (" | " between them, "-" a separator, ">" before a sub-menu)
//           x,y,w,h  each item's x,y,w,h on the screen, in the same order ("!" before a disabled one)
//   title   class    title (a shown window's new title)
//   hidden  class    title
//   places  kind     window title  x,y,w,h of the widget  text@x,y,w,h of each place
//           (toolbar buttons, tree items, tabs; in the window's coordinates,
//           written when a toolbar or tree is shown and when the places change)
//   items   kind     title  x,y,w,h of the widget  text@x,y,w,h of each item
//           (painted items: the big menu's page, the side trees' rows, tab
//           captions; on the screen, written when they are painted and
//           differ from the widget's last line since it was shown; written
//           again with an empty area when the widget is hidden; a tree's
//           branch is "+text" collapsed, "-text" expanded; the big menu's
//           selected item "*text")
// Nothing is written, and nothing is watched, when the variable is unset.

#include <QString>
#include <QList>
#include <QPair>
#include <QRect>
#include <QStringList>

class QWidget;

namespace plat {

bool UiLogOn();
// The property that marks a widget whose child panes get pane lines.
inline constexpr const char* kUiLogPanes = "qorUiLogPanes";
// Starts watching the windows; done by itself when the application object is
// made with the variable set (tests that set it later call it).
void InstallUiLog();
// Appends one line (tabs and line breaks inside a field become spaces).
void UiLogLine(const QString& kind, const QStringList& fields);
// A "places" line for the widget's clickable places (rects in its own
// coordinates), written only when it differs from the widget's last one.
void UiLogPlaces(const QWidget* widget, const QString& kind, const QList<QPair<QString, QRect>>& places);
// An "items" line for items a widget paints itself (rects in its own
// coordinates, written in the screen's), only when it differs from the
// widget's last one.
void UiLogItems(const QWidget* widget, const QString& kind, const QString& title,
                const QList<QPair<QString, QRect>>& items);

} // namespace plat
