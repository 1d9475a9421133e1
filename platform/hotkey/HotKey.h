#pragma once
// System-wide hot keys: a key with modifiers that reaches a window as
// WM_HOTKEY (wParam the hot key's id) even while another program has the
// keyboard. On X11 the key is grabbed on the root window; elsewhere
// (offscreen, Wayland) registration fails, which callers may ignore.

#include "platform/base/WinTypes.h"

constexpr UINT WM_HOTKEY = 0x0312;
constexpr UINT MOD_ALT = 0x0001;
constexpr UINT MOD_CONTROL = 0x0002;
constexpr UINT MOD_SHIFT = 0x0004;
constexpr UINT MOD_WIN = 0x0008;

// Virtual keys the hot keys use beside 'A'..'Z' and '0'..'9'.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_LWIN = 0x5B;
constexpr UINT VK_RWIN = 0x5C;
constexpr UINT VK_APPS = 0x5D;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F24 = 0x87;

// FALSE when the key cannot be grabbed (no X11 display, taken by another
// program, a key the keyboard lacks) or the id is already registered for
// the window.
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey);
BOOL UnregisterHotKey(HWND hwnd, int id);

namespace plat {
// The X11 key symbol of a virtual key; 0 for one without.
unsigned long HotKeySymbol(UINT virtualKey);
} // namespace plat
