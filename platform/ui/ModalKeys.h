#pragma once

class QDialog;

namespace plat {

// Keys typed while a modal dialog opens go to the dialog, as they do on
// Windows, which hands a key to the window that has the focus when the key
// is read. Here the X server hands a key to the window that had the input
// focus when it was typed, and the toolkit drops key events for a window
// that a modal dialog blocks: the second key of a fast "81" typed into a
// view, which opens the keyboard genie with its first, was lost.

// Keys the X server sends to a window that a modal dialog blocks go to that
// dialog, in the order they were typed, once it has the input focus. Safe
// to call more than once; does nothing off the X11 platform.
void RouteKeysToModalDialogs();

// Before a modal dialog shows: the keys the program has read but not yet
// handled are held back from the windows they were typed into and given to
// the dialog once it is up (to its focused control). Call it just before
// the dialog's modal loop. Only on the X11 platform, where keys wait in a
// queue; elsewhere (the offscreen platform of the tests) it does nothing.
void HandTypedAheadKeysTo(QDialog* dialog);

} // namespace plat
