/*
 * Turns a key with modifiers into X11 grabs, and the key presses they bring into WM_HOTKEY
 * messages. RegisterHotKey translates the virtual key to a symbol and then to a key code, grabs
 * it, and records it in g_grabs only when no error came back. The event filter looks presses up in
 * that list, and UnregisterHotKey releases a grab from the stored code and modifiers. The X11
 * calls go through the table from Lib(), whose ok flag must be checked first.
 */
#include "platform/hotkey/HotKey.h"
#include "platform/desktop/X11Library.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>

#include <dlfcn.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/wnd/Wnd.h"
#include "platform/wnd/XKeyEvent.h"

// The X11 library is opened when a hot key is first registered, so the
// programs run where it is absent; only the few calls below are used.
namespace {

using XWindow = unsigned long;
using KeySym = unsigned long;
using KeyCode = unsigned char;
struct XErrorEvent;
using ErrorHandler = int (*)(Display*, XErrorEvent*);

struct X11 {
    void* lib = nullptr;
    int (*grabKey)(Display*, int, unsigned, XWindow, int, int, int) = nullptr;
    int (*ungrabKey)(Display*, int, unsigned, XWindow) = nullptr;
    KeyCode (*keysymToKeycode)(Display*, KeySym) = nullptr;
    XWindow (*defaultRootWindow)(Display*) = nullptr;
    int (*sync)(Display*, int) = nullptr;
    ErrorHandler (*setErrorHandler)(ErrorHandler) = nullptr;
    bool ok = false;
};

X11& Lib()
{
    // Filled once per process; a failed lookup is kept as well, with ok false.
    static X11 x = [] {
        X11 l;
        l.lib = plat::X11Library();
        if (!l.lib)
            return l;
        auto get = [](auto& fn, const char* name) { return plat::X11Function(fn, name); };
        // The chain stops at the first function not found, so the pointers after it stay null when
        // ok is false.
        l.ok = get(l.grabKey, "XGrabKey") && get(l.ungrabKey, "XUngrabKey") &&
               get(l.keysymToKeycode, "XKeysymToKeycode") && get(l.defaultRootWindow, "XDefaultRootWindow") &&
               get(l.sync, "XSync") && get(l.setErrorHandler, "XSetErrorHandler");
        return l;
    }();
    return x;
}

constexpr unsigned kShiftMask = 1u << 0, kLockMask = 1u << 1, kControlMask = 1u << 2, kMod1Mask = 1u << 3,
                   kMod2Mask = 1u << 4, kMod4Mask = 1u << 6;
constexpr int kGrabModeAsync = 1;

struct Grab {
    HWND hwnd;
    int id;
    KeyCode code;
    // Without the lock bits, so that it compares directly with the masked event state.
    unsigned mods;
};
std::vector<Grab> g_grabs;
bool g_grabFailed = false;

// Stands in for Xlib's default handler, which would end the program when another client already
// holds the key.
int OnGrabError(Display*, XErrorEvent*)
{
    g_grabFailed = true;
    return 0;
}

// NumLock and CapsLock must not keep the key from arriving.
constexpr unsigned kLockVariants[] = {0, kLockMask, kMod2Mask, kLockMask | kMod2Mask};

class HotKeyFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !message)
            return false;
        const auto* e = static_cast<const plat::XKeyEvent*>(message);
        // The top bit only marks events sent by another client, so it is masked off before the
        // type is compared.
        if ((e->responseType & 0x7f) != plat::kXKeyPress)
            return false;
        // Drops the lock and button bits but keeps the rest exact: Ctrl+Alt with NumLock arrives
        // as 28 and becomes 12, while Ctrl+Alt+Shift gives 13 and does not match a grab of 12.
        const unsigned mods = e->state & (kShiftMask | kControlMask | kMod1Mask | kMod4Mask);
        for (const Grab& g : g_grabs)
            if (g.code == e->detail && g.mods == mods) {
                PostMessage(g.hwnd, WM_HOTKEY, WPARAM(g.id), 0);
                // True keeps Qt from handling the press any further.
                return true;
            }
        return false;
    }
};

void EnsureFilter()
{
    static HotKeyFilter* filter = nullptr;
    // One filter serves all grabs. With no application object yet, nothing is installed and the
    // next successful registration tries again.
    if (!filter && QCoreApplication::instance()) {
        filter = new HotKeyFilter;
        QCoreApplication::instance()->installNativeEventFilter(filter);
    }
}

} // namespace

namespace plat {

unsigned long HotKeySymbol(UINT vk)
{
    // Letters map to the lower-case symbol, 'A' (0x41) to 0x61; Shift is carried by the modifiers
    // instead.
    if (vk >= 'A' && vk <= 'Z')
        return vk - 'A' + 'a';
    if (vk >= '0' && vk <= '9')
        return vk;
    // Both ranges run in step: F5 is 0x74, four past VK_F1, and gives 0xFFC2.
    if (vk >= VK_F1 && vk <= VK_F24)
        return 0xFFBE + (vk - VK_F1);
    switch (vk) {
    case VK_RETURN: return 0xFF0D;
    case VK_SPACE: return 0x20;
    case VK_TAB: return 0xFF09;
    case VK_ESCAPE: return 0xFF1B;
    case VK_BACK: return 0xFF08;
    case 0x21: return 0xFF55; // page up
    case 0x22: return 0xFF56;
    case 0x23: return 0xFF57; // end
    case 0x24: return 0xFF50; // home
    case 0x25: return 0xFF51; // arrows
    case 0x26: return 0xFF52;
    case 0x27: return 0xFF53;
    case 0x28: return 0xFF54;
    case 0x2D: return 0xFF63; // insert
    case 0x2E: return 0xFFFF; // delete
    default: break;
    }
    if (vk >= 0x60 && vk <= 0x69) // keypad digits
        return 0xFFB0 + (vk - 0x60);
    return 0;
}

} // namespace plat

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk)
{
    // The window and id together identify a hot key, so a second registration fails rather than
    // replacing the first.
    for (const Grab& g : g_grabs)
        if (g.hwnd == hwnd && g.id == id)
            return FALSE;
    Display* d = plat::CurrentX11Display();
    X11& x = Lib();
    const unsigned long sym = plat::HotKeySymbol(vk);
    if (!d || !x.ok || !sym || !plat::FromHandle(hwnd))
        return FALSE;
    const KeyCode code = x.keysymToKeycode(d, sym);
    // Zero means no key of the current keyboard produces the symbol; as a key code it would mean
    // any key to XGrabKey.
    if (!code)
        return FALSE;
    unsigned mods = 0;
    if (modifiers & MOD_SHIFT)
        mods |= kShiftMask;
    if (modifiers & MOD_CONTROL)
        mods |= kControlMask;
    if (modifiers & MOD_ALT)
        mods |= kMod1Mask;
    if (modifiers & MOD_WIN)
        mods |= kMod4Mask;
    const XWindow root = x.defaultRootWindow(d);
    // Lets errors of earlier requests reach the previous handler, so they are not mistaken for a
    // refused grab.
    x.sync(d, 0);
    g_grabFailed = false;
    ErrorHandler old = x.setErrorHandler(&OnGrabError);
    // X11 matches modifiers exactly, so each lock state needs its own grab: Ctrl+Alt (12) is
    // grabbed as 12, 14, 28 and 30.
    for (unsigned lock : kLockVariants)
        x.grabKey(d, code, mods | lock, root, 1, kGrabModeAsync, kGrabModeAsync);
    // Requests are buffered and their errors arrive later; g_grabFailed means something only after
    // this round trip.
    x.sync(d, 0);
    const bool failed = g_grabFailed;
    // One refused variant fails the whole registration, so the variants that did succeed are
    // released.
    if (failed)
        for (unsigned lock : kLockVariants)
            x.ungrabKey(d, code, mods | lock, root);
    // Flushes the releases while OnGrabError is still installed, so their errors do not reach the
    // old handler.
    x.sync(d, 0);
    x.setErrorHandler(old);
    if (failed)
        return FALSE;
    EnsureFilter();
    g_grabs.push_back({hwnd, id, code, mods});
    return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id)
{
    for (auto it = g_grabs.begin(); it != g_grabs.end(); ++it) {
        if (it->hwnd != hwnd || it->id != id)
            continue;
        Display* d = plat::CurrentX11Display();
        X11& x = Lib();
        // Without a display there is nothing to release, but the record is still removed and the
        // call succeeds.
        if (d && x.ok) {
            const XWindow root = x.defaultRootWindow(d);
            for (unsigned lock : kLockVariants)
                x.ungrabKey(d, it->code, it->mods | lock, root);
            x.sync(d, 0);
        }
        // Erasing invalidates the iterator, so the function returns at once; the pair is unique
        // and no further match can follow.
        g_grabs.erase(it);
        return TRUE;
    }
    return FALSE;
}
