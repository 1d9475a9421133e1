/*
 * Carries one update from the list to the finished install and prepares the folders it works in.
 * PrepareUpdateRun must come first: it fills the program and temp folders and the transport that
 * the later steps read. RunUpdateSteps then fetches the list, has it turned into a queue, and
 * downloads and installs that queue, reporting through the state so that a pause or cancel takes
 * effect between steps. The local transport serves the same two calls from files on disk.
 */
#include "tools/update/UpdateRun.h"

#include "platform/fs/File.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/sys/Process.h"
#include "shared/files/FileUtil.h"
#include "tools/update/UpdateHttp.h"
#include "tools/update/UpdateInstall.h"
#include "tools/update/UpdateList.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Update lists are small; anything larger is no list.

int LocalDownloadInfo(UpdateState& state, const std::string& url, std::string& list)
{
    const std::string path = LocalPathOfUrl(url);
    if (path.empty() || !plat::ReadWholeFile(plat::ToWinPath(path), list, size_t(kMaxUpdateListBytes))) {
        state.statusText = "升级失败!";
        state.detailText = "下载升级信息文件失败!";
        return 0;
    }
    return 1;
}

int LocalDownloadFile(UpdateState& state, UpdateItem& item, int index)
{
    if (!state.WaitAndReport(WM_UPDATE_MARK, UPDATE_MARK_FETCHING, index))
        return 0;
    const std::string source = LocalPathOfUrl(item.url);
    // A package's staging path is only a folder, so the package name is added; a listed file's
    // path is already complete.
    const std::string staged = state.perFileMode ? item.stagingPath : item.stagingPath + state.packageName;
    CFileUtil::MakeDirPath(CFileUtil::GetFolderOfPath(staged));
    const std::string from = plat::ToWinPath(source);
    const bool ok = !source.empty() && !plat::IsDirectory(from) && CopyFileA(from.c_str(), staged.c_str(), FALSE);
    if (!ok) {
        state.WaitAndReport(WM_UPDATE_MARK, UPDATE_MARK_FAILED, index);
        state.WaitAndReport(WM_UPDATE_PROGRESS, WPARAM(-1), 0);
        return 0;
    }
    if (!state.perFileMode) {
        const int64_t size = plat::GetFileSize(staged);
        // A package's size is known only now; it is capped at 2147483647 to fit the item's 32-bit
        // field.
        item.size = size > INT32_MAX ? INT32_MAX : int32_t(size);
        state.totalSize = uint32_t(item.size);
    }
    if (state.cancelRequested)
        return 0;
    state.WaitAndReport(WM_UPDATE_MARK, UPDATE_MARK_DONE, index);
    state.WaitAndReport(WM_UPDATE_PROGRESS, WPARAM(-1), 100);
    item.downloaded = 1;
    return 1;
}

std::string CurrentFolder()
{
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer))
        return {};
    std::string win = plat::ToWinPath(buffer);
    CFileUtil::SetTrailingBackslash(win, true);
    return win;
}

} // namespace

std::string LocalPathOfUrl(const std::string& url)
{
    if (url.size() < 6 || strncasecmp(url.c_str(), "file:", 5) != 0)
        return {};
    std::string path = url.substr(5);
    if (path.compare(0, 3, "///") == 0)
        path.erase(0, 2);
    else if (path.compare(0, 2, "//") == 0)
        return {}; // a host names no local file
    return path.empty() || path[0] != '/' ? std::string() : path;
}

UpdateTransport LocalFileTransport()
{
    UpdateTransport t;
    t.DownloadInfo = LocalDownloadInfo;
    t.DownloadFile = LocalDownloadFile;
    return t;
}

std::string UpdateTempFolder()
{
    const char* env = std::getenv("TMPDIR");
    std::string base = env && *env == '/' ? env : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const uid_t uid = ::getuid();
    const std::string folder = base + "/kelvamor-" + std::to_string(uid);
    ::mkdir(folder.c_str(), 0700);
    // mkdir also fails when the folder already exists, so what is really there decides. lstat does
    // not follow a link, which therefore fails the directory test.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid)
        return {};
    if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return {};
    return plat::ToWinPath(folder) + "\\";
}

bool PrepareUpdateRun(UpdateState& state)
{
    state.programFolder = CurrentFolder();
    state.tempFolder = UpdateTempFolder();
    if (!state.transport.DownloadInfo || !state.transport.DownloadFile)
        state.transport = UpdaterTransport();
    // With an empty temp folder the staging path would be relative, and the DeleteTree below would
    // act on the current folder's "qorupdate".
    if (state.tempFolder.empty() || state.programFolder.empty())
        return false;
    const std::string cfg = state.programFolder + "connect.cfg";
    state.fromQuoteHost = GetPrivateProfileIntA("Other", "AutoupFromHQHost", 0, cfg.c_str()) != 0;
    CFileUtil::DeleteTree(UpdateStagingFolder(state));
    return true;
}

int RunUpdateSteps(UpdateState& state, bool waitForStart)
{
    if (!state.WaitAndReport(WM_UPDATE_STEP, 1, 0))
        return 0;
    std::string list;
    int r = state.transport.DownloadInfo ? state.transport.DownloadInfo(state, state.parts.empty() ? std::string() : state.parts[0], list) : 0;
    if (r)
        r = ParseUpdateInfo(state, list);
    state.result = r;
    if (!r) {
        // The detail text is left alone: it holds the particular reason.
        state.statusText = "升级失败!";
        // Set before the finish page is reported, so that closing the page asks no question.
        state.finished = 1;
        state.WaitAndReport(WM_UPDATE_FINISH, 0, 0);
        return 0;
    }
    if (state.perFileMode && state.queue.empty()) {
        state.detailText = state.releaseNotes;
        state.statusText = "已是最新版本,不需要更新.";
        state.WaitAndReport(WM_UPDATE_NOTICE, 0, 0);
        state.finished = 1;
        state.WaitAndReport(WM_UPDATE_FINISH, 0, 0);
        state.restartClient = 1;
        return 1;
    }
    if (waitForStart) // the user sees the first step before the list replaces it
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Step 2 makes the dialog list the queue while this thread waits in the send, so the queue
    // must be complete by now.
    if (!state.WaitAndReport(WM_UPDATE_MARK, WPARAM(-1), -1) || !state.WaitAndReport(WM_UPDATE_STEP, 2, 0))
        return 0;
    if (waitForStart) {
        // A cancel sets its flag before this event, so the check after the wait sees it.
        state.startDownload.Wait(INFINITE);
        if (state.cancelRequested)
            return 0;
        state.retry.Reset();
    }
    // DownloadUpdateFiles gives 0 only when it noticed a cancel.
    const bool cancelled = state.downloadAllowed && !state.cancelRequested && DownloadUpdateFiles(state) == 0;
    state.finished = 1;
    if (cancelled)
        return 0;
    // A cancel that DownloadUpdateFiles did not notice keeps the result reached, but shows no
    // finish page and starts no client.
    if (state.cancelRequested)
        return state.result;
    state.WaitAndReport(WM_UPDATE_FINISH, 0, 0);
    // The dialog waits for the worker before it reads this, so setting it after the report is
    // early enough.
    state.restartClient = 1;
    return state.result;
}

bool RestartClient(const UpdateState& state)
{
    if (state.parts.size() < 2 || !plat::IsPlainFileName(state.parts[1]))
        return false;
    const std::string program = plat::ProgramFilePath(state.programFolder + state.parts[1] + ".exe");
    return plat::StartProgram(program, {"connect"}, state.programFolder);
}
