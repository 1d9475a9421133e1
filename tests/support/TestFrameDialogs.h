/*
 * Puts test functions in place of the outside steps that the frame and the dispatcher take through
 * replaceable interfaces. Each interface has one implementation here, whose overrides forward to
 * std::function members, and one process-wide object of it. A test reaches that object through the
 * getter that also installs it, assigns the members it needs, and calls the matching Reset
 * function at the end, since the object and its functions outlive the test. What an unset member
 * leads to differs by type: the real action, a "not taken" result, a refusal or nothing.
 */
#pragma once
// The tests' runners of the frame's program steps and notice dialogs: each
// answer a settable function, unset what the program does without a runner
// (the real dialog, the real start). Setting anything through
// TestPrograms() / TestNotices() provides it; the Reset functions clear it
// and take it back.

#include "terminal/linkdlg/hosts/SpeedTestDlg.h"
#include "terminal/shell/app/ProgramStart.h"
#include "terminal/link/login/HqLoginSequence.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/ExternalPrograms.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/shell/frame/Notices.h"
#include "terminal/shell/frame/UrgentNoticeDlg.h"
#include "terminal/linkdlg/download/NewVersionDlg.h"

#include "platform/desktop/OpenUrl.h"
#include "platform/fs/Path.h"
#include "platform/sys/Process.h"

#include <QPoint>

#include <functional>
#include <string>
#include <vector>

namespace qortest {

// Members are independent: a test that sets just runChooser still gets the real path dialog, speed
// test and program starts.
struct TestProgramRunner final : ProgramRunner {
    std::function<int(CProgramPathDlg&)> runPathDialog;
    std::function<int(CWtChooseDlg&)> runChooser;
    std::function<int(CSpeedTestDlg&)> runSpeedTest;
    std::function<int(const std::string& path, uintptr_t handle, const std::string& arguments, int special)>
        startProgram;
    std::function<bool(const std::string& program, const std::string& argument, const std::string& folder)>
        startUpdater;

    // The hook gets the dialog object itself, so it can read or fill it before returning the code
    // that DoModal() would have given.
    int RunPathDialog(CProgramPathDlg& dlg) override { return runPathDialog ? runPathDialog(dlg) : dlg.DoModal(); }
    int RunChooser(CWtChooseDlg& dlg) override { return runChooser ? runChooser(dlg) : dlg.DoModal(); }
    int RunSpeedTest(CSpeedTestDlg& dlg) override { return runSpeedTest ? runSpeedTest(dlg) : dlg.DoModal(); }
    int StartProgram(const std::string& path, uintptr_t handle, const std::string& arguments, int special) override
    {
        // The hook sees the path as the caller passed it, before ProgramFilePath converts it;
        // expectations must be written in that form.
        if (startProgram)
            return startProgram(path, handle, arguments, special);
        // The leading :: is needed: inside this class the bare name finds the member function, not
        // the global one.
        return ::StartProgram(plat::ProgramFilePath(path).c_str(), handle, arguments.c_str(), special);
    }
    bool StartUpdater(const std::string& program, const std::string& argument, const std::string& folder) override
    {
        if (startUpdater)
            return startUpdater(program, argument, folder);
        return plat::StartProgram(plat::ProgramFilePath(program), {argument}, folder);
    }
};

// Hands out the one runner without installing it. The local static is built at first use and, the
// function being inline, is the same object in every source file that includes this header.
inline TestProgramRunner& TestProgramsObject()
{
    static TestProgramRunner runner;
    return runner;
}

// The call alone installs the runner, even if no member is set afterwards.
inline TestProgramRunner& TestPrograms()
{
    ProgramRunner::Provide(&TestProgramsObject());
    return TestProgramsObject();
}

// Meant for the end of a test: lambdas left in the runner would keep references to locals that are
// gone.
inline void ResetTestPrograms()
{
    TestProgramRunner& runner = TestProgramsObject();
    // Assigned in place, so the address stays the same and a pointer still held by ProgramRunner
    // remains valid. The old functions and their captures are destroyed here.
    runner = TestProgramRunner{};
    // Withdraws the runner only while it is the current one; another one provided in the meantime
    // stays.
    if (ProgramRunner::Get() == &runner)
        ProgramRunner::Provide(nullptr);
}

struct TestNoticeDialogs final : NoticeDialogs {
    std::function<int(CNewVersionDlg&)> runNewVersion;
    std::function<void(const std::string& title, const std::string& body)> showUrgent;
    std::function<int(CUrgentNoticeDlg&)> runUrgent;

    int RunNewVersion(CNewVersionDlg& dlg) override { return runNewVersion ? runNewVersion(dlg) : dlg.DoModal(); }
    // The result says whether a test took the notice, not how it was answered: showUrgent returns
    // nothing, so a set hook gives true.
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

// Installs on each call, so a test can come back to it after a reset and add its hooks again.
inline TestNoticeDialogs& TestNotices()
{
    NoticeDialogs::Provide(&TestNoticesObject());
    return TestNoticesObject();
}

inline void ResetTestNotices()
{
    TestNoticeDialogs& dialogs = TestNoticesObject();
    // Clearing comes before the check below, so the hooks are gone even when another object is the
    // current one.
    dialogs = TestNoticeDialogs{};
    if (NoticeDialogs::Get() == &dialogs)
        NoticeDialogs::Provide(nullptr);
}

// The frame's own windows, sounds and questions: set, the test takes the step.
struct TestFrameDesktop final : FrameDesktop {
    std::function<int(int mode)> reloginDialog;
    std::function<void(const char* text)> linkLossNotice;
    // The returned value is the yes or no; `again` is the caller's own pointer, through which the
    // hook may give the second answer.
    std::function<bool(bool* again)> askReconnect;
    std::function<QPoint()> autoHideCursor;
    std::function<void(UINT message)> infoTree;
    std::function<void(int action, LPARAM argument)> otherModuleAction;
    std::function<void(bool shown)> trayIcon;
    std::function<void()> trayMenu;
    std::function<bool()> tickerOwnWindow;
    std::function<void()> tickerShow;
    std::function<void()> serverWarnSettings;
    std::function<void(const std::string& file)> playSound;

    // Two answers travel apart: the return value tells whether the test took the step, *result
    // what the dialog gave. With no hook, *result is left as it was.
    bool ReloginDialog(int mode, int* result) override
    {
        if (!reloginDialog)
            return false;
        *result = reloginDialog(mode);
        return true;
    }
    // The hook returns void, so the comma expression turns a finished call into true; with no
    // hook, && stops before the call and gives false. The one-line overrides below work the same
    // way.
    bool LinkLossNotice(const char* text) override { return linkLossNotice && (linkLossNotice(text), true); }
    // A hook that returns false gives *yes = false and a return of true: the question was taken
    // and answered with no. That is not the same as an unset hook, which returns false and leaves
    // *yes alone.
    bool AskReconnect(bool* again, bool* yes) override
    {
        if (!askReconnect)
            return false;
        *yes = askReconnect(again);
        return true;
    }
    bool AutoHideCursor(QPoint* at) override
    {
        if (!autoHideCursor)
            return false;
        *at = autoHideCursor();
        return true;
    }
    bool InfoTree(UINT message) override { return infoTree && (infoTree(message), true); }
    bool OtherModuleAction(int action, LPARAM argument) override
    {
        return otherModuleAction && (otherModuleAction(action, argument), true);
    }
    bool TrayIcon(bool shown) override { return trayIcon && (trayIcon(shown), true); }
    bool TrayMenu() override { return trayMenu && (trayMenu(), true); }
    // *own carries the hook's answer and is written only when a hook is set, so a caller must look
    // at the return value first.
    bool TickerOwnWindow(bool* own) override
    {
        if (!tickerOwnWindow)
            return false;
        *own = tickerOwnWindow();
        return true;
    }
    bool TickerShow() override { return tickerShow && (tickerShow(), true); }
    bool ServerWarnSettings() override { return serverWarnSettings && (serverWarnSettings(), true); }
    bool PlaySound(const std::string& file) override { return playSound && (playSound(file), true); }
};

// The windows of later subsystems the frame's commands run: unset, nothing.
struct TestFrameTools final : FrameTools {
    // `targets` is passed by reference, so the hook works on the caller's object and not on a
    // copy.
    std::function<void(int mode, const std::vector<int16_t>& list, const void* record, QuoteReplyTargets& targets)>
        refreshQuotes;
    std::function<void(int action, const std::vector<int16_t>& list)> blockChooser;

    // With no return value, the caller cannot tell an unset hook from one that did nothing.
    void RefreshQuotes(int mode, const std::vector<int16_t>& list, const void* record,
                       QuoteReplyTargets& targets) override
    {
        if (refreshQuotes)
            refreshQuotes(mode, list, record, targets);
    }
    void ChooseBlock(int action, const std::vector<int16_t>& list) override
    {
        if (blockChooser)
            blockChooser(action, list);
    }
};

inline TestFrameDesktop& TestDesktopObject()
{
    static TestFrameDesktop desktop;
    return desktop;
}

// Until this is called, setting members on TestDesktopObject() has no effect on the frame, as
// nothing points to the object.
inline TestFrameDesktop& TestDesktop()
{
    FrameDesktop::Provide(&TestDesktopObject());
    return TestDesktopObject();
}

inline void ResetTestDesktop()
{
    TestFrameDesktop& desktop = TestDesktopObject();
    desktop = TestFrameDesktop{};
    if (FrameDesktop::Get() == &desktop)
        FrameDesktop::Provide(nullptr);
}

inline TestFrameTools& TestToolsObject()
{
    static TestFrameTools tools;
    return tools;
}

inline TestFrameTools& TestTools()
{
    FrameTools::Provide(&TestToolsObject());
    return TestToolsObject();
}

// Clears and withdraws the tools alone; the desktop, the commands and the others each have their
// own reset.
inline void ResetTestTools()
{
    TestFrameTools& tools = TestToolsObject();
    tools = TestFrameTools{};
    if (FrameTools::Get() == &tools)
        FrameTools::Provide(nullptr);
}

// The dispatcher's outside: set, the test records; unset, the real ones.
struct TestDispatchOutside final : DispatchOutside {
    std::function<bool(const std::string& url)> openUrl;
    std::function<int(const std::string& path, const std::string& arguments)> startProgram;
    std::function<std::string()> loginPassword;

    bool OpenUrl(const std::string& url) override { return openUrl ? openUrl(url) : plat::OpenUrl(url); }
    int StartProgram(const std::string& path, const std::string& arguments) override
    {
        if (startProgram)
            return startProgram(path, arguments);
        // This interface carries no handle and no special value, so the real start gets 0 for
        // both.
        return ::StartProgram(plat::ProgramFilePath(path).c_str(), 0, arguments.c_str(), 0);
    }
    // Without a hook the credentials are read at the time of the call, so a later login shows at
    // once.
    std::string LoginPassword() override { return loginPassword ? loginPassword() : TheLoginCredentials().password; }
};

inline TestDispatchOutside& TestOutsideObject()
{
    static TestDispatchOutside outside;
    return outside;
}

inline TestDispatchOutside& TestOutside()
{
    DispatchOutside::Provide(&TestOutsideObject());
    return TestOutsideObject();
}

inline void ResetTestOutside()
{
    TestDispatchOutside& outside = TestOutsideObject();
    outside = TestDispatchOutside{};
    if (DispatchOutside::Get() == &outside)
        DispatchOutside::Provide(nullptr);
}

// The frame's commands as a test gives them: each answer a settable
// function; unset, it refuses (no modal dialog or tool window opens).
struct TestFrameCommands final : FrameCommands {
    std::function<bool(UINT command, int mode)> runDialog;
    std::function<bool(HWND frame)> smartPick;
    std::function<QWidget*(int slot, QWidget* parent, HWND frame)> makeToolWindow;
    std::function<bool(HWND frame, UINT command)> runToolDialog;
    std::function<std::vector<std::string>()> moduleNames;

    // False stands both for a missing hook and for a hook that refused; the caller sees no
    // difference.
    bool RunDialog(UINT command, int mode) override { return runDialog && runDialog(command, mode); }
    bool SmartPick(HWND frame) override { return smartPick && smartPick(frame); }
    // A null result is the refusal here. The hook gets the parent, so a widget it makes can be
    // tied to it in the usual Qt way.
    QWidget* MakeToolWindow(int slot, QWidget* parent, HWND frame) override
    {
        return makeToolWindow ? makeToolWindow(slot, parent, frame) : nullptr;
    }
    bool RunToolDialog(HWND frame, UINT command) override { return runToolDialog && runToolDialog(frame, command); }
    std::vector<std::string> ModuleNames() override { return moduleNames ? moduleNames() : std::vector<std::string>{}; }
};

inline TestFrameCommands& TestCommandsObject()
{
    static TestFrameCommands commands;
    return commands;
}

inline TestFrameCommands& TestCommands()
{
    FrameCommands::Provide(&TestCommandsObject());
    return TestCommandsObject();
}

// Same order as the other resets: empty the object in place, then withdraw it if it is still the
// provided one.
inline void ResetTestCommands()
{
    TestFrameCommands& commands = TestCommandsObject();
    commands = TestFrameCommands{};
    if (FrameCommands::Get() == &commands)
        FrameCommands::Provide(nullptr);
}

} // namespace qortest
