#pragma once
// The shell's process-wide state as a fresh start has it, for the frame
// fixtures that open a CMainFrame in a temporary program folder.

#include "tests/support/TempFolder.h"

#include "terminal/core/AppGlobals.h"
#include "terminal/core/UserSettingsRecord.h"
#include "terminal/core/ViewRegistry.h"
#include "terminal/shell/frame/FrameRouting.h"
#include "terminal/shell/frame/ShellGlobals.h"

inline void ResetFrameGlobals(const qortest::TempFolder& program)
{
    AppGlobals().programFolder = program.winPath();
    AppGlobals().userFolder = program.winPath() + "V0002\\";
    UserSettings() = UserSettingsRecord{};
    Shell().connect = ConnectConfig{};
    Shell().connect.hasWebInfo = 0;
    ViewRegistry().Clear();
    ViewRegistry().m_closing = 0;
    FrameLinks() = FrameLinkState{};
}
