#pragma once
// The state of the updater's one run, shared by the application object, the
// wizard dialog and the worker. The worker reports each step to the dialog
// window with the messages below; without a window the reports go nowhere.
//
// Texts are GBK. Downloads go through a transport: the updater's network
// code fills it; until then (and in tests) a local-file transport serves.

#include "platform/base/WinTypes.h"
#include "platform/thread/Event.h"
#include "platform/wnd/Wnd.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The largest update list any way of fetching it takes.
constexpr int64_t kMaxUpdateListBytes = int64_t(8) << 20;

// Progress in percent of a known whole, at most 100; 0 while the whole is unknown.
inline int UpdatePercent(int64_t part, int64_t whole)
{
    return whole > 0 ? int(std::min<int64_t>(part * 100 / whole, 100)) : 0;
}

// Worker to dialog, sent and waited for.
constexpr UINT WM_UPDATE_STEP = 1124;     // wParam 1 or 2: the step shown
constexpr UINT WM_UPDATE_PROGRESS = 1125; // all-files percent, current percent (-1 keeps)
constexpr UINT WM_UPDATE_NOTICE = 1126;   // the status text in a notice box
constexpr UINT WM_UPDATE_MARK = 1127;     // image and row, or -2 status line, -3 buttons
constexpr UINT WM_UPDATE_FINISH = 1128;   // the finish page

// Images of the file list and the step caption's mark.
constexpr int UPDATE_MARK_FETCHING = 1;
constexpr int UPDATE_MARK_DONE = 2;
constexpr int UPDATE_MARK_FAILED = 3;

struct UpdateItem {
    std::string url;
    std::string relativePath; // as listed (".qor" kept); the package name
    std::string localPath;    // where it is installed; the program folder for a package
    std::string stagingPath;  // where the download lies; the staging folder for a package
    std::string backupPath;
    int32_t size = 0;
    std::string md5; // upper case; empty for a package
    std::string description;
    int downloaded = 0;
};

struct UpdateState;

// How the list and the files arrive. Each returns 1 on success; on failure
// 0 with the status and detail texts set. DownloadFile leaves the item's
// file in its staging path (a package: staging path + package name), sets
// its downloaded flag and, for a package, its size and the total size.
struct UpdateTransport {
    int (*DownloadInfo)(UpdateState& state, const std::string& url, std::string& list) = nullptr;
    int (*DownloadFile)(UpdateState& state, UpdateItem& item, int index) = nullptr;
};

struct UpdateState {
    UpdateState();

    // Start-up.
    std::vector<std::string> parts; // list URL, client tag, caller version
    std::string stem;
    std::string callerVersion;
    UINT closeMessage = 0;
    UINT tradingCloseMessage = 0;

    // Dialog start.
    std::string programFolder; // Windows form, trailing '\'
    std::string tempFolder;    // Windows form, trailing '\'
    int fromQuoteHost = 0;

    // The update list.
    int perFileMode = 1;
    std::string packageName;
    std::vector<UpdateItem> queue;
    uint32_t totalSize = 0;
    std::string releaseNotes;
    std::string backupFolder; // "<program folder>Update\YYYYMMDDHH_bak\"

    // Every step.
    std::string statusText;
    std::string detailText;
    std::atomic<int> result{1};
    std::atomic<int> downloadAllowed{1};
    std::atomic<int> cancelRequested{0};
    std::atomic<int> finished{0};
    std::atomic<int> restartClient{0};
    // Set while the install replaces files: a closing dialog then waits for
    // it to finish or roll back instead of leaving it half done.
    std::atomic<int> installing{0};

    HWND dialog = nullptr;
    plat::Event pause;         // manual, set: the worker waits for it before every report
    plat::Event retry;         // automatic, clear
    plat::Event workerEnded;   // automatic, set
    plat::Event startDownload; // automatic, clear
    // Cancelled with the run, so a report in flight cannot hold the worker.
    plat::SendCancel sendCancel;

    UpdateTransport transport;
    // Called after each file the install put in place (its relative name);
    // lets a test stop the process at a chosen point.
    std::function<void(const std::string& relativeName)> afterInstalledFile;

    // The pause wait: false when a cancel was requested.
    bool Wait();
    // Sends a report to the dialog window (none without one).
    void Report(UINT message, WPARAM wParam, LPARAM lParam);
    // Pause wait, then the report; false (nothing sent) after a cancel.
    bool WaitAndReport(UINT message, WPARAM wParam, LPARAM lParam);
};

// The staging folder of the run: "<temp folder>qorupdate\".
std::string UpdateStagingFolder(const UpdateState& state);
