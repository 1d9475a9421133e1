#pragma once
// The interface of every pane of the plug-in, and the registries from which
// the controller makes panes by kind and runs its dialogs by number. The
// pane and dialog units register themselves; a kind without a factory has
// no pane (the controller paints its notice instead), a dialog without a
// runner does nothing.

#include "platform/gdi/GdiTypes.h"
#include "platform/wnd/Messages.h"

#include <functional>

namespace moxavel {

class CPaneBase {
public:
    virtual int GetKind() = 0;
    virtual void SetHostWindow(HWND host) = 0;
    virtual int ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual int GetViewMode() { return 0; }
    virtual BOOL HitTest(POINT p) { return ::PtInRect(&m_rect, p); }
    virtual int GetWidth() { return m_rect.right - m_rect.left; }
    virtual int GetHeight() { return m_rect.bottom - m_rect.top; }
    virtual ~CPaneBase() = default;

    RECT m_rect{};
};

// Makes the pane of a kind for a host window; nullptr when it cannot.
using PaneFactory = std::function<CPaneBase*(HWND host)>;
// Replaces an earlier factory of the kind; an empty factory removes it.
void RegisterPaneFactory(int kind, PaneFactory factory);
bool HasPaneFactory(int kind);
CPaneBase* MakePane(int kind, HWND host);

// Runs a modal dialog over a window; its result (IDOK, IDCANCEL, ...).
using DialogRunner = std::function<int(HWND owner)>;
// The numbers are the commands and pane requests that open them: 32794 and
// 4099 the account dialog, 32796 and 4098 the data management dialog, 32799
// the add-user dialog, 32800 the parameter dialog. A runner registered for
// one number of a pair serves the other as well.
void RegisterPluginDialog(int number, DialogRunner runner);
// 0 when no runner serves the number.
int RunPluginDialog(int number, HWND owner);
bool HasPluginDialog(int number);

} // namespace moxavel
