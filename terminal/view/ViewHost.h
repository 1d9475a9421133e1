#pragma once
// What the views and their units ask of the frame that holds them: the
// quote links, the main window, the tip helper, the auxiliary area and the
// category the frame chose. The terminal's start-up provides it once the
// frame exists; without one (a test that did not provide it) a view does
// the harmless thing.

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

#include <string>

class CHqLink;
class QUrl;
class QWidget;

class ViewHost : public plat::Routed<ViewHost> {
public:
    // The terminal's quote link 0 (main) or 1 (extended markets).
    virtual CHqLink* Link(int which) = 0;
    // The main window: 5137, 6040 and the pending-command record go there.
    virtual HWND MainWindow() = 0;
    // Where a new chart view lives (the frame's MDI area); null: its own window.
    virtual QWidget* ViewParent() = 0;

    // The frame's tip helper: a view registers itself at its first update
    // (an empty text, the whole window), drops its hot areas before it
    // paints and shows it the messages it pre-translates.
    virtual void AddTipTool(QWidget* view, const char* text, const RECT* rect, UINT id) = 0;
    virtual void RemoveTipRects(HWND view) = 0;
    virtual void RelayTipEvent(HWND view, UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // The auxiliary area: a page shown; the information page of kind 1 to 6
    // (null without one); the bar shown; the instant-broadcast state (0
    // none, 1 new, 2 present); the information service connected.
    virtual void ShowAssistPage(int index) = 0;
    virtual HWND AssistPage(int kind) = 0;
    virtual bool AssistBarVisible() = 0;
    virtual int BroadcastState() = 0;
    virtual bool InfoConnected() = 0;

    // The category the frame chose for the multi-security screen.
    virtual bool ChosenCategory(int* block, int* kind, int* current) = 0;

protected:
    ~ViewHost() = default;
};

// The dialogs a view runs for its commands, and the desktop's opener of
// what it wrote. Without one every dialog is cancelled.
class ViewDialogs : public plat::Routed<ViewDialogs> {
public:
    // Dialog 689 "定點復權設置": IDOK or IDCANCEL.
    virtual int RunFixedRights(HWND owner) = 0;
    // Dialog 776: IDOK with the mark text (GBK), or IDCANCEL.
    virtual int RunMarkText(HWND owner, std::string* text) = 0;
    // The data export dialog (464) for a security: IDOK with the format
    // (0 text, 1 spreadsheet, 2 picture) and the file name.
    virtual int RunExport(HWND owner, int stockNumber, int* format, std::string* path) = 0;
    // The security picker (313) from a security: true with a choice.
    virtual bool PickSecurity(HWND owner, int start, int* chosen) = 0;
    // Opens a written file with the desktop.
    virtual void OpenFile(const QUrl& file) = 0;

protected:
    ~ViewDialogs() = default;
};

// The host's quote link 0 or 1; null without a host or that link.
inline CHqLink* HostLink(int which)
{
    ViewHost* host = ViewHost::Get();
    return host && (which == 0 || which == 1) ? host->Link(which) : nullptr;
}
// The host's main window; null without a host.
inline HWND HostMainWindow()
{
    ViewHost* host = ViewHost::Get();
    return host ? host->MainWindow() : nullptr;
}
// The auxiliary area's information page of a kind; null without one.
inline HWND HostAssistPage(int kind)
{
    ViewHost* host = ViewHost::Get();
    return host ? host->AssistPage(kind) : nullptr;
}
inline void HostShowAssistPage(int index)
{
    if (ViewHost* host = ViewHost::Get())
        host->ShowAssistPage(index);
}
