/*
 * Stands in for the frame that views and units talk to, answering from plain fields and
 * std::function members of one process-wide object. That object implements two interfaces, the
 * view's host and its dialogs, and is provided and withdrawn for both. Calls made by a view arrive
 * at the overrides, which pass arguments and out pointers straight to the test's function. As the
 * object outlives each test, what one test sets stays until the reset.
 */
#pragma once
// The tests' frame for views and units: each answer a settable function,
// unset the harmless one (no link, no window, dialogs cancelled). Setting
// anything through TestHost() provides it; ResetTestHost() clears it and
// takes it back, so a test without it runs as a view without a frame.

#include "terminal/view/ViewHost.h"

#include "platform/base/Route.h"

#include <functional>
#include <string>

namespace qortest {

struct TestViewHost final : ViewHost, ViewDialogs {
    // Borrowed pointers: the host never deletes them, so a test must keep its links alive until it
    // resets the host.
    CHqLink* links[2] = {nullptr, nullptr};
    HWND mainWindow = nullptr;
    std::function<QWidget*()> viewParent;
    std::function<void(QWidget* view, const char* text, const RECT* rect, UINT id)> addTipTool;
    std::function<void(HWND view)> removeTipRects;
    std::function<void(HWND view, UINT message, WPARAM wParam, LPARAM lParam)> relayTipEvent;
    std::function<void(int index)> showAssistPage;
    std::function<HWND(int kind)> assistPage;
    std::function<bool()> assistBarVisible;
    std::function<int()> broadcastState;
    std::function<bool()> infoConnected;
    std::function<bool(int* block, int* kind, int* current)> chosenCategory;
    std::function<int(HWND owner)> runFixedRightsDialog;
    std::function<int(HWND owner, std::string* text)> runMarkTextDialog;
    std::function<int(HWND owner, int stockNumber, int* format, std::string* path)> runExportDialog;
    std::function<bool(HWND owner, int start, int* chosen)> pickSecurity;
    std::function<void(const QUrl& file)> openFile;

    // Any index other than 0 or 1 gives null, which keeps the array access in range.
    CHqLink* Link(int which) override { return which == 0 || which == 1 ? links[which] : nullptr; }
    HWND MainWindow() override { return mainWindow; }
    QWidget* ViewParent() override { return viewParent ? viewParent() : nullptr; }
    void AddTipTool(QWidget* view, const char* text, const RECT* rect, UINT id) override
    {
        if (addTipTool)
            addTipTool(view, text, rect, id);
    }
    void RemoveTipRects(HWND view) override
    {
        if (removeTipRects)
            removeTipRects(view);
    }
    void RelayTipEvent(HWND view, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (relayTipEvent)
            relayTipEvent(view, message, wParam, lParam);
    }
    void ShowAssistPage(int index) override
    {
        if (showAssistPage)
            showAssistPage(index);
    }
    HWND AssistPage(int kind) override { return assistPage ? assistPage(kind) : nullptr; }
    bool AssistBarVisible() override { return assistBarVisible && assistBarVisible(); }
    int BroadcastState() override { return broadcastState ? broadcastState() : 0; }
    // The one yes/no answer that defaults to true: an unset function means connected. The others
    // here give false when unset.
    bool InfoConnected() override { return !infoConnected || infoConnected(); }
    // With no function set the three out values are not written, so a caller may use them only
    // after a true result.
    bool ChosenCategory(int* block, int* kind, int* current) override
    {
        return chosenCategory && chosenCategory(block, kind, current);
    }
    // IDCANCEL is the default for the dialogs that return a button, so an unprepared test takes
    // the caller's cancel path.
    int RunFixedRights(HWND owner) override { return runFixedRightsDialog ? runFixedRightsDialog(owner) : IDCANCEL; }
    int RunMarkText(HWND owner, std::string* text) override
    {
        return runMarkTextDialog ? runMarkTextDialog(owner, text) : IDCANCEL;
    }
    int RunExport(HWND owner, int stockNumber, int* format, std::string* path) override
    {
        return runExportDialog ? runExportDialog(owner, stockNumber, format, path) : IDCANCEL;
    }
    bool PickSecurity(HWND owner, int start, int* chosen) override
    {
        return pickSecurity && pickSecurity(owner, start, chosen);
    }
    void OpenFile(const QUrl& file) override
    {
        if (openFile)
            openFile(file);
    }
};

inline TestViewHost& TestHostObject()
{
    static TestViewHost host;
    return host;
}

// The tests' host, provided.
inline TestViewHost& TestHost()
{
    TestViewHost& host = TestHostObject();
    // Both interfaces get the same object; with one left out, its calls would not reach the
    // functions set here.
    ViewHost::Provide(&host);
    ViewDialogs::Provide(&host);
    return host;
}

// The tests' host cleared and taken back.
inline void ResetTestHost()
{
    TestViewHost& host = TestHostObject();
    // Assigned in place: the address that both interfaces may still hold stays valid, while links,
    // window and functions return to their defaults.
    host = TestViewHost{};
    if (ViewHost::Get() == &host)
        ViewHost::Provide(nullptr);
    // Checked apart from ViewHost, as a test may have provided another object for just one of the
    // two.
    if (ViewDialogs::Get() == &host)
        ViewDialogs::Provide(nullptr);
}

} // namespace qortest
