#pragma once
// The shell as a list view test answers it: each call runs the test's
// function; one not set is a cancelled dialog or nothing done.

#include "terminal/lists/GridView.h"

#include "platform/base/Route.h"

#include <functional>
#include <string>

namespace liststest {

class FakeGridViewHost final : public GridViewHost {
public:
    FakeGridViewHost() : m_route(this) {}
    std::function<int(HWND owner, const std::string& stem, GridExportChoice* choice)> runExportDialog;
    std::function<void(const std::string& path)> openFile;
    std::function<int(HWND owner)> runStatSettingsDialog;

    int RunExportDialog(HWND owner, const std::string& stem, GridExportChoice* choice) override
    {
        return runExportDialog ? runExportDialog(owner, stem, choice) : IDCANCEL;
    }
    void OpenFile(const std::string& path) override
    {
        if (openFile)
            openFile(path);
    }
    int RunStatSettingsDialog(HWND owner) override
    {
        return runStatSettingsDialog ? runStatSettingsDialog(owner) : IDCANCEL;
    }

private:
    plat::ScopedRoute<GridViewHost> m_route;
};

} // namespace liststest
