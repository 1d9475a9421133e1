/*
 * Starts the updater and keeps a second one out by a named mutex held until ExitInstance.
 * InitInstance undoes an interrupted install, checks the command line into m_state, and passes
 * that state to the provided dialogs or, without any, to the run that reports in a message box.
 * Both runs return nonzero for success, which InitInstance turns into an exit value of 0.
 */
#include "tools/update/KelvamorApp.h"

#include "platform/fs/Path.h"
#include "platform/sys/Process.h"
#include "platform/ui/MessageBox.h"
#include "platform/ipc/RegisteredMessage.h"
#include "platform/wnd/ProgramWindows.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/files/FileUtil.h"
#include "tools/update/UpdateCommandLine.h"
#include "tools/update/UpdateInstall.h"
#include "tools/update/UpdateRun.h"

#include <QApplication>

#include <unistd.h>

namespace {

// The same steps without pages, the outcome in a box.
int RunWithoutWizard(UpdateState& state)
{
    if (!PrepareUpdateRun(state)) {
        AppMessageBox(nullptr, "升级失败!", MB_ICONERROR | MB_OK);
        return 0;
    }
    // As the wizard's first step does: the clients close themselves, so
    // their files can be replaced.
    plat::BroadcastRegisteredMessage(state.closeMessage, 0, 0);
    plat::BroadcastRegisteredMessage(state.tradingCloseMessage, 0, 0);
    const int r = RunUpdateSteps(state);
    std::string text = state.statusText;
    // The detail is added only when it says something the status line does not.
    if (!state.detailText.empty() && state.detailText != state.statusText)
        text += "\r\n" + state.detailText;
    AppMessageBox(nullptr, text.c_str(), (r ? MB_ICONINFORMATION : MB_ICONERROR) | MB_OK);
    // The staging folder goes whether the steps succeeded or not, and the restart depends on its
    // own flag rather than on the result.
    CFileUtil::DeleteTree(UpdateStagingFolder(state));
    if (state.restartClient)
        RestartClient(state);
    return r;
}

std::string ProgramTitle(const char* argv0)
{
    std::string name = plat::ExecutableWinPath();
    if (name.empty() && argv0)
        name = argv0;
    const size_t sep = name.find_last_of("\\/");
    if (sep != std::string::npos)
        name.erase(0, sep + 1);
    const size_t dot = name.rfind('.');
    // "C:\Tools\Kelvamor.exe" becomes "Kelvamor"; a name whose only dot comes first is kept whole.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

} // namespace

int CUnattendedUpdate::RunWizard(UpdateState& state)
{
    return RunWithoutWizard(state);
}

bool CUnattendedUpdate::AskCredentials(UpdateState&, bool, const std::string&, std::string&, std::string&)
{
    // Nobody is there to answer, so the request is declined and the output strings stay untouched.
    return false;
}

int CKelvamorApp::InitInstance(int argc, const char* const* argv)
{
    m_mutex = std::make_unique<plat::NamedMutex>(kMutexName);
    if (m_mutex->AlreadyExists() || !m_mutex->Owned()) {
        m_mutex.reset();
        return 0; // a second updater ends silently
    }
    // An install the last run did not finish is undone before anything else.
    char cwd[4096];
    // This must follow the mutex check, or a second start could undo an install still in progress.
    // The current folder is taken as the installation; if it cannot be read, recovery is skipped.
    if (::getcwd(cwd, sizeof cwd)) {
        std::string folder = plat::ToWinPath(cwd);
        CFileUtil::SetTrailingBackslash(folder, true);
        RecoverInterruptedInstall(folder);
    }

    // Static, so the pointer handed on stays valid after this function returns.
    static std::string title;
    title = ProgramTitle(argc > 0 ? argv[0] : nullptr);
    SetAppMessageBoxCaption(title.c_str());

    std::string error;
    // The parts are checked only when there are exactly three; with any other number the error
    // stays empty and the general text is shown.
    if (ParseUpdateCommandLine(JoinUpdateCommandLine(argc, argv), m_state.parts) != 3
        || !CheckUpdateParts(m_state.parts, m_state.stem, error)) {
        AppMessageBox(nullptr, error.empty() ? "启动参数错误!" : error.c_str(), MB_ICONERROR | MB_OK);
        return 1;
    }
    m_state.callerVersion = m_state.parts[2];
    m_state.closeMessage = RegisterWindowMessageA("_CLOSECLIENT");
    m_state.tradingCloseMessage = RegisterWindowMessageA("_CLOSECLIENT_WT");

    // A start that provided no face runs as an unattended one.
    UpdateDialogs* dialogs = UpdateDialogs::Get();
    const int r = dialogs ? dialogs->RunWizard(m_state) : RunWithoutWizard(m_state);
    return r ? 0 : 1;
}

int CKelvamorApp::ExitInstance()
{
    m_mutex.reset();
    return 0;
}

int KelvamorMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    plat::InstallUnattendedMessageBoxes();
    CKelvamorApp theApp;
    const int r = theApp.InitInstance(argc, argv);
    theApp.ExitInstance();
    return r;
}
