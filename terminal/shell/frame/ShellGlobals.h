#pragma once
// Process-wide values of the terminal's shell: what start-up fixes for every
// later subsystem (its connect.cfg switches are ProgramSettings().startup),
// the flags that steer a close request, and the main frame's pointer and
// tables. GUI thread only.

#include "platform/base/WinTypes.h"
#include "terminal/link/login/ConnectConfig.h"

#include <array>
#include <cstdint>
#include <string>

class CHqLink;
class CMainFrame;

constexpr const char kProgramVersion[] = "5.59";

struct ShellGlobals {
    int screenWidth = 0, screenHeight = 0;
    UINT msgStock = 0, msgQueryTradeStockCode = 0, msgRefreshAllHq = 0, msgCloseClient = 0;
    UINT msgInfoDisconnect = 0, msgFirstStepFail = 0, msgCleanCacheMineTitle = 0;
    int32_t today = 0, startDate = 0, startTime = 0;
    bool offline = false;
    bool online = false;
    bool autoConnect = false;
    bool advancedQuotes = false; // Prexq loaded with all its exports
    bool hasModules = false;
    int firstScreenIsLayout = 0;
    HWND firstChildFrame = nullptr;
    HWND bigMenuChildFrame = nullptr;
    std::string siteMenuTitle = "访问网站";
    // The two quote links (the application object owns them).
    CHqLink* links[2] = {nullptr, nullptr};
    // connect.cfg as the login dialog read it (title, edition switches, ...).
    ConnectConfig connect;

    // Close-request flags.
    bool busy = false;
    bool quitWithoutQuestions = false;
    bool quitAfterError = false;
    bool restartAtExit = false;
    bool downloadInProgress = false;

    // The main frame while it is up (set at the end of its bar set-up,
    // cleared by its close) and the frame-active flag.
    CMainFrame* mainFrame = nullptr;
    bool frameActive = false;
    // Tab index of each function-tree page kind and auxiliary page kind, -1
    // when the kind has no tab.
    std::array<int, 20> treeTabs;
    std::array<int, 20> assistTabs;

    ShellGlobals()
    {
        treeTabs.fill(-1);
        assistTabs.fill(-1);
    }
};
ShellGlobals& Shell();
// Sets whether the main quote link is logged in; the clocks follow it (the
// server's time of day counts only while logged in).
void SetMainLinkOnline(bool on);

// Tree-page kinds of the function-tree bar.
enum TreeTabKind { kTreeGn = 0, kTreeGp = 1, kTreeZb = 2, kTreeZx = 4, kTreeWeb = 5 };
