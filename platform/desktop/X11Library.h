#pragma once
// libX11, loaded by name once for the few calls that need the X server
// itself (hot keys, iconifying). Absent on other displays: the callers fall
// back to what Qt does.

#include <QGuiApplication>

#include <dlfcn.h>

#include <type_traits>

namespace plat {

inline void* X11Library()
{
    static void* lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    return lib;
}

// Points fn at the named libX11 function; false when there is none.
template <class Fn>
bool X11Function(Fn& fn, const char* name)
{
    void* lib = X11Library();
    fn = lib ? reinterpret_cast<Fn>(::dlsym(lib, name)) : nullptr;
    return fn != nullptr;
}

// The X server connection of this program's windows; null where they are
// not on X11 (or there is no application object).
inline Display* CurrentX11Display()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x ? x->display() : nullptr;
}

} // namespace plat
