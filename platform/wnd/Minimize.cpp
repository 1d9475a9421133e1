/*
 * Minimises and restores top-level windows, and finds out whether a minimised window will really
 * leave the screen. On X11 that depends on a running window manager, which is looked for through
 * library functions resolved at run time. The answer is worked out anew on each call, so a manager
 * that starts later is noticed; only the resolved functions are kept.
 */
#include "platform/wnd/Minimize.h"
#include "platform/desktop/X11Library.h"

#include <QGuiApplication>
#include <QWidget>

#include <dlfcn.h>

#include <string>
#include <type_traits>

// The X11 library is opened on first use, as for the hot keys; only the
// calls that find a window manager are used.
namespace {

using XWindow = unsigned long;
using XAtom = unsigned long;

// The function pointers may be called only when ok is true, which means that every one of them was
// found.
struct X11 {
    void* lib = nullptr;
    XAtom (*internAtom)(Display*, const char*, int) = nullptr;
    XWindow (*selectionOwner)(Display*, XAtom) = nullptr;
    XWindow (*defaultRootWindow)(Display*) = nullptr;
    int (*getProperty)(Display*, XWindow, XAtom, long, long, int, XAtom, XAtom*, int*, unsigned long*,
                       unsigned long*, unsigned char**) = nullptr;
    int (*free)(void*) = nullptr;
    int (*defaultScreen)(Display*) = nullptr;
    bool ok = false;
};

X11& Lib()
{
    // Filled once, on the first call. A failure is kept as well: ok stays false and the library is
    // not tried again.
    static X11 x = [] {
        X11 l;
        l.lib = plat::X11Library();
        if (!l.lib)
            return l;
        auto get = [](auto& fn, const char* name) { return plat::X11Function(fn, name); };
        l.ok = get(l.internAtom, "XInternAtom") && get(l.selectionOwner, "XGetSelectionOwner") &&
               get(l.defaultRootWindow, "XDefaultRootWindow") && get(l.getProperty, "XGetWindowProperty") &&
               get(l.free, "XFree") && get(l.defaultScreen, "XDefaultScreen");
        return l;
    }();
    return x;
}

// A manager owns the WM_Sn selection (ICCCM) or names its check window on
// the root (EWMH).
bool WindowManagerRuns()
{
    Display* d = plat::CurrentX11Display();
    X11& x = Lib();
    if (!d || !x.ok)
        return false;
    // The selection is named after the screen number, so screen 0 gives "WM_S0".
    const std::string selection = "WM_S" + std::to_string(x.defaultScreen(d));
    if (const XAtom wm = x.internAtom(d, selection.c_str(), 0); wm && x.selectionOwner(d, wm))
        return true;
    // The last argument asks for the atom only if it already exists. If no client has ever named
    // it, the result is 0 and no manager can have set the property.
    const XAtom check = x.internAtom(d, "_NET_SUPPORTING_WM_CHECK", 1);
    if (!check)
        return false;
    XAtom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    constexpr XAtom kWindowType = 33; // XA_WINDOW
    // Reads one item from offset 0 without deleting the property. A result of 0 means success, yet
    // a missing property succeeds too, so type and count are tested as well.
    const int r = x.getProperty(d, x.defaultRootWindow(d), check, 0, 1, 0, kWindowType, &type, &format, &count,
                                &after, &data);
    const bool found = r == 0 && type == kWindowType && count == 1 && data;
    // The buffer belongs to Xlib and is freed whenever there is one, also when the property was
    // not of the expected type.
    if (data)
        x.free(data);
    return found;
}

} // namespace

namespace plat {

bool CanIconify()
{
    const QString name = QGuiApplication::platformName();
    if (name.startsWith(QLatin1String("wayland")))
        return true;
    return name == QLatin1String("xcb") && WindowManagerRuns();
}

void MinimizeWindow(QWidget* window)
{
    if (!window)
        return;
    // The minimised state is set before the window is hidden, and RestoreWindow undoes both:
    // showNormal clears the state and shows the window.
    window->showMinimized();
    if (!CanIconify())
        window->hide();
}

void RestoreWindow(QWidget* window)
{
    if (!window)
        return;
    window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace plat
