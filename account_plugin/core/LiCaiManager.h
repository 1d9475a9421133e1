#pragma once
// The one controller of the plug-in: it owns the panes, shows one of them in
// the host view window with the tab strip below it, passes the host's
// messages on to them, turns menu commands and tab clicks into pane
// switches, runs the dialogs and drives the 10-second refresh of the
// account data. Its critical section guards the account stores.

#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/ui/PaneBase.h"
#include "account_plugin/ui/TabStripWnd.h"

#include "platform/hotkey/HotKey.h"
#include "platform/thread/CriticalSection.h"

#include <QPointer>

#include <map>
#include <memory>
#include <string>

class CNewMenu;

constexpr UINT kPaneSelectUser = 1024;
constexpr UINT kPaneColoursChanged = 1131;
constexpr UINT kPaneViewMode = 2124;
constexpr UINT kPaneTableKind = 2131;
constexpr UINT kPaneCurrencyPlusOne = 2139;
constexpr UINT kPaneCurrency = 5083;
constexpr UINT kPaneSelectSecurity = 5084;
constexpr UINT kPanePrepare = 5086;
constexpr UINT kShowPaneMessage = 5082;
constexpr UINT kReloadMessage = 81918;
constexpr UINT kHostDownloadMessage = 81914;
constexpr UINT kQuoteReplyMessage = 4045;
constexpr UINT_PTR kRefreshTimer = 2184;
constexpr UINT kRefreshPeriodMs = 10000;

class CLiCaiManager {
public:
    CLiCaiManager();
    virtual ~CLiCaiManager();
    CLiCaiManager(const CLiCaiManager&) = delete;
    CLiCaiManager& operator=(const CLiCaiManager&) = delete;

    int StartUp();
    moxavel::CPaneBase* ShowPane(HWND window, int kind, int view, int user);
    int ProcessMsg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void ClearPanes();
    moxavel::CPaneBase* Reload();
    int ShowContextMenu(POINT point);
    void FillTabs();

    // The pane of a kind, nullptr when there is none.
    moxavel::CPaneBase* Pane(int kind) const;
    moxavel::CTabStripWnd* TabStrip() const { return tabStrip.data(); }
    CNewMenu* OpenContextMenu() const { return m_contextMenu.get(); }

    int32_t busy = 0;
    int32_t returnPane = 48;
    int32_t returnView = 0;
    int32_t currentUser = -1;
    int32_t currentPane = 32;
    int32_t currentView = 1;
    HWND hostWindow = nullptr;
    std::string configPath;
    int32_t lastChartPane = 144;
    int32_t lastChartView = 0;
    int32_t tabHeight = 16;
    // The module's lock of the account stores (the stores, statistics and
    // the download thread take it).
    plat::CriticalSection& sync = ModuleSync().sync;
    int32_t closing = 0;
    int32_t brokerMode = 0;
    QPointer<moxavel::CTabStripWnd> tabStrip;
    int32_t sizeType = 0;
    int32_t paneSize = 0;
    int32_t lastSizeType = 0;
    int32_t lastSize = 0;
    int32_t timerRunning = 0;

private:
    struct PaneSlot {
        moxavel::CPaneBase* pane = nullptr;
        HWND host = nullptr;
    };
    void ResetMap();
    int RunCommand(WORD command, bool* passOn);
    void PaintNotice(HWND window);
    void PlaceTabStrip();
    void LogOut();
    void PostEscape(int times);

    std::map<int, PaneSlot> m_panes;
    std::unique_ptr<CNewMenu> m_contextMenu;
};

namespace moxavel {
// The data tool beside the host's program, with the current user's name
// and current account index as its arguments.
void StartDataTool();
void OpenHelp();
} // namespace moxavel
