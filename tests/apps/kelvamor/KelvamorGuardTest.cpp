// The updater as it starts: its own bindings and its application object
// (here refused by its command line, the box answered); then no hook slot
// of its code may be empty but the test seams.

#include "tests/apps/HookSlots.h"

#include "tools/update/KelvamorApp.h"

#include "platform/ui/MessageBox.h"

#include <QString>

#include <gtest/gtest.h>

void BindProgram();

namespace {

TEST(KelvamorGuard, EveryHookSlotIsFilledOrATestSeam)
{
    std::vector<QString> boxes;
    plat::SetMessageBoxHook([&boxes](HWND, const QString& text, const QString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    BindProgram();
    CKelvamorApp app;
    const char* argv[] = {"Kelvamor", "no-such-part"};
    EXPECT_EQ(app.InitInstance(2, argv), 1);
    EXPECT_EQ(boxes.size(), 1u);
    const hookslots::GuardReport report = hookslots::CheckProgram({});
    EXPECT_TRUE(report.unlisted.empty() && report.filledButListed.empty()) << hookslots::Describe(report);
    app.ExitInstance();
    plat::SetMessageBoxHook({});
}

} // namespace
