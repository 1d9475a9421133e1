#pragma once
// The tests' runners of the frame's program steps and notice dialogs: each
// answer a settable function, unset what the program does without a runner
// (the real dialog, the real start). Setting anything through
// TestPrograms() / TestNotices() provides it; the Reset functions clear it
// and take it back.

#include "terminal/linkdlg/hosts/SpeedTestDlg.h"
#include "terminal/shell/app/ProgramStart.h"
#include "terminal/shell/frame/ExternalPrograms.h"
#include "terminal/shell/frame/Notices.h"
#include "terminal/shell/frame/UrgentNoticeDlg.h"
#include "terminal/linkdlg/download/NewVersionDlg.h"

#include "platform/fs/Path.h"
#include "platform/sys/Process.h"

#include <functional>
#include <string>

namespace qortest {

struct TestProgramRunner final : ProgramRunner {
    std::function<int(CProgramPathDlg&)> runPathDialog;
    std::function<int(CWtChooseDlg&)> runChooser;
    std::function<int(CSpeedTestDlg&)> runSpeedTest;
    std::function<int(const std::string& path, uintptr_t handle, const std::string& arguments, int special)>
        startProgram;
    std::function<bool(const std::string& program, const std::string& argument, const std::string& folder)>
        startUpdater;

    int RunPathDialog(CProgramPathDlg& dlg) override { return runPathDialog ? runPathDialog(dlg) : dlg.DoModal(); }
    int RunChooser(CWtChooseDlg& dlg) override { return runChooser ? runChooser(dlg) : dlg.DoModal(); }
    int RunSpeedTest(CSpeedTestDlg& dlg) override { return runSpeedTest ? runSpeedTest(dlg) : dlg.DoModal(); }
    int StartProgram(const std::string& path, uintptr_t handle, const std::string& arguments, int special) override
    {
        if (startProgram)
            return startProgram(path, handle, arguments, special);
        return ::StartProgram(plat::ProgramFilePath(path).c_str(), handle, arguments.c_str(), special);
    }
    bool StartUpdater(const std::string& program, const std::string& argument, const std::string& folder) override
    {
        if (startUpdater)
            return startUpdater(program, argument, folder);
        return plat::StartProgram(plat::ProgramFilePath(program), {argument}, folder);
    }
};

inline TestProgramRunner& TestProgramsObject()
{
    static TestProgramRunner runner;
    return runner;
}

inline TestProgramRunner& TestPrograms()
{
    ProgramRunner::Provide(&TestProgramsObject());
    return TestProgramsObject();
}

inline void ResetTestPrograms()
{
    TestProgramRunner& runner = TestProgramsObject();
    runner = TestProgramRunner{};
    if (ProgramRunner::Get() == &runner)
        ProgramRunner::Provide(nullptr);
}

struct TestNoticeDialogs final : NoticeDialogs {
    std::function<int(CNewVersionDlg&)> runNewVersion;
    std::function<void(const std::string& title, const std::string& body)> showUrgent;
    std::function<int(CUrgentNoticeDlg&)> runUrgent;

    int RunNewVersion(CNewVersionDlg& dlg) override { return runNewVersion ? runNewVersion(dlg) : dlg.DoModal(); }
    bool ShowUrgent(const std::string& title, const std::string& body) override
    {
        if (!showUrgent)
            return false;
        showUrgent(title, body);
        return true;
    }
    int RunUrgent(CUrgentNoticeDlg& dlg) override { return runUrgent ? runUrgent(dlg) : dlg.DoModal(); }
};

inline TestNoticeDialogs& TestNoticesObject()
{
    static TestNoticeDialogs dialogs;
    return dialogs;
}

inline TestNoticeDialogs& TestNotices()
{
    NoticeDialogs::Provide(&TestNoticesObject());
    return TestNoticesObject();
}

inline void ResetTestNotices()
{
    TestNoticeDialogs& dialogs = TestNoticesObject();
    dialogs = TestNoticeDialogs{};
    if (NoticeDialogs::Get() == &dialogs)
        NoticeDialogs::Provide(nullptr);
}

} // namespace qortest
