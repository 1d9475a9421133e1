// The uninstaller as it starts: its application object with its dialog
// for a folder that holds no installation; then no hook slot of its code may be empty
// but the test seams.

#include "tests/apps/HookSlots.h"

#include "tools/uninstall/UninstallApp.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(UninstallGuard, EveryHookSlotIsFilledOrATestSeam)
{
    plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDCANCEL; });
    // Its dialog, should it run modally, is closed once it is up.
    QTimer::singleShot(0, [] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dlg->reject();
    });
    CUninstallApp app;
    const char* argv[] = {"QorUnInstall", "/nonexistent/QorW"};
    EXPECT_EQ(app.InitInstance(2, argv), 0);
    const hookslots::GuardReport report = hookslots::CheckProgram({});
    EXPECT_TRUE(report.unlisted.empty() && report.filledButListed.empty()) << hookslots::Describe(report);
    plat::SetMessageBoxHook({});
}

} // namespace
