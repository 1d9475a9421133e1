/*
 * Lets a test script the frame that report views call for dialogs, view lookup and file opening.
 * Creating the object routes ReportViewHost to it, so the calls of a view under test arrive at the
 * overrides, which pass them to the matching std::function. An override looks at its function at
 * the moment of the call, so a test can set or replace one after the view exists.
 */
#pragma once
// The frame as a report view test answers it: each call runs the test's
// function; one not set is a cancelled dialog, no view, nothing done, and
// the chart shell's main window.

#include "terminal/analysis/HisView.h"
#include "terminal/view/ViewHost.h"

#include "platform/base/Route.h"

#include <functional>
#include <string>

namespace reporttest {

class FakeReportViewHost final : public ReportViewHost {
public:
    FakeReportViewHost() : m_route(this) {}
    std::function<int(HWND owner, int mode, int* first, int* last)> runDateDialog;
    std::function<int(HWND owner, int16_t* number)> pickSecurity;
    std::function<int(HWND owner, int slot)> runIndicatorDialog;
    std::function<int(HWND owner)> runIntervalDaysDialog;
    std::function<int(HWND owner, int16_t number)> runMarkTextDialog;
    std::function<CTerminalView*(QPoint global)> viewAt;
    std::function<void(const std::string& path)> openFile;
    std::function<void(int report, int intervalKind)> openReportView;

    // The two pointers go through untouched. A function that answers IDOK has to write the dates
    // itself, and the cancelled default leaves them as they were.
    int RunDateDialog(HWND owner, int mode, int* first, int* last) override
    {
        return runDateDialog ? runDateDialog(owner, mode, first, last) : IDCANCEL;
    }
    int PickSecurity(HWND owner, int16_t* number) override
    {
        return pickSecurity ? pickSecurity(owner, number) : IDCANCEL;
    }
    int RunIndicatorDialog(HWND owner, int slot) override
    {
        return runIndicatorDialog ? runIndicatorDialog(owner, slot) : IDCANCEL;
    }
    int RunIntervalDaysDialog(HWND owner) override
    {
        return runIntervalDaysDialog ? runIntervalDaysDialog(owner) : IDCANCEL;
    }
    int RunMarkTextDialog(HWND owner, int16_t number) override
    {
        return runMarkTextDialog ? runMarkTextDialog(owner, number) : IDCANCEL;
    }
    CTerminalView* ViewAt(QPoint global) override { return viewAt ? viewAt(global) : nullptr; }
    void OpenFile(const std::string& path) override
    {
        if (openFile)
            openFile(path);
    }
    void OpenReportView(int report, int intervalKind) override
    {
        if (openReportView)
            openReportView(report, intervalKind);
    }
    HWND MainWindow() override { return HostMainWindow(); }

private:
    // Declared last, so it is built after the functions above and destroyed before them; the route
    // does not refer to the object while they are gone.
    plat::ScopedRoute<ReportViewHost> m_route;
};

} // namespace reporttest
