#pragma once
// A log of what the programs show, for end-to-end tests: grids, charts and
// lists are painted, so their texts cannot be read off the screen. When
// QOR_UI_LOG names a file, every message box, top-level window and menu
// shown appends one line of tab-separated UTF-8 fields:
//   box     caption  text
//   window  class    title  x,y,w,h  texts of its labels and buttons
//   menu    title    items (" | " between them, "-" a separator, ">" before a sub-menu)
//           x,y,w,h  each item's x,y,w,h on the screen, in the same order ("!" before a disabled one)
//   title   class    title (a shown window's new title)
//   hidden  class    title
// Nothing is written, and nothing is watched, when the variable is unset.

#include <QString>
#include <QStringList>

namespace plat {

bool UiLogOn();
// Starts watching the windows; done by itself when the application object is
// made with the variable set (tests that set it later call it).
void InstallUiLog();
// Appends one line (tabs and line breaks inside a field become spaces).
void UiLogLine(const QString& kind, const QStringList& fields);

} // namespace plat
