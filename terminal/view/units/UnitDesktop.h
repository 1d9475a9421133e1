#pragma once
// The desktop the units take their input from: the keyboard modifiers, the
// mouse pointer and cursor, the frame's window switcher, modal dialogs and
// pop-up menus. The program leaves it to the real desktop (nothing
// provided: QGuiApplication's modifiers, QCursor, IsWindowSwitcherShown,
// the dialog's own modal loop, the menu's own QMenu); a test provides a
// fake one to press keys and answer dialogs and menus.

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"

class CNewMenu;
namespace plat {
class Dialog;
}

class UnitDesktop : public plat::Routed<UnitDesktop> {
public:
    // Qt's modifier bits at the time of a key or a click.
    virtual unsigned Modifiers() const = 0;
    // Moves the mouse pointer to a global point.
    virtual void SetCursorPos(int x, int y) = 0;
    // The frame's Ctrl+Tab window switcher is up.
    virtual bool WindowSwitcherUp() const = 0;
    // Runs a modal dialog of a unit: IDOK, IDCANCEL, ...
    virtual int RunModal(plat::Dialog& dialog) = 0;
    // Tracks a pop-up menu at a point of the owner view.
    virtual void ShowMenu(CNewMenu& menu, HWND view, int x, int y) = 0;
    // Sets the mouse cursor over the owner view (HqCursor numbers).
    virtual void SetCursor(HWND view, int cursor) = 0;

protected:
    virtual ~UnitDesktop() = default;
};
