// The portfolio plug-in as a program that links its code starts it: its
// application object; then no hook slot of its code may be empty but the
// test seams.

#include "tests/apps/HookSlots.h"

#include "account_plugin/core/MoxavelModule.h"

#include <gtest/gtest.h>

namespace {

TEST(MoxavelGuard, EveryHookSlotIsFilledOrATestSeam)
{
    EXPECT_NE(CMoxavelApp::InitInstance(), 0);
    const hookslots::GuardReport report = hookslots::CheckProgram({});
    EXPECT_TRUE(report.unlisted.empty() && report.filledButListed.empty()) << hookslots::Describe(report);
    CMoxavelApp::ExitInstance();
}

} // namespace
