#pragma once
// The terminal's one main window: its views in an MDI area, the main tool
// bar (on the side ToolBarPos names, or floating over the views at the top
// with AutoHideBar), the owner-drawn status bar, the floating drawing-tools
// bar, the docking function-tree and auxiliary-area bars, the frame-wide
// timers, full-screen mode and the close path that saves the settings.

#include "platform/ui/Dialog.h"
#include "platform/wnd/Wnd.h"
#include "terminal/view/GenieKeys.h"
#include "terminal/view/ToolWindows.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/link/HqCodec.h"
#include "terminal/link/QuoteReplyTarget.h"
#include "terminal/market/RequestTag.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/shell/frame/FrameRouting.h"
#include "terminal/shell/frame/FrameTimers.h"
#include "terminal/shell/frame/MarketRadar.h"
#include "terminal/shell/frame/MyToolBar.h"

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <Qt>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CChildFrame;
class CMenuLine;
class CMyTabControlBar;
class CQuoteStatusBar;
class QMdiArea;
class QMdiSubWindow;
class CTerminalView;

// Messages of the frame.
constexpr UINT kMsgSetToolBarSet = 5137;   // wParam set, lParam 1: no layout pass
constexpr UINT kMsgAfterCreate = 2184;
constexpr UINT kMsgStatusIndexes = 4046;
constexpr UINT kMsgServerReinit = 6913;
constexpr UINT kCmdFullScreen = 4000;
constexpr UINT kCmdCloseAll = 33046;
constexpr UINT kCmdTicker = 33334;
constexpr UINT kCmdRadarList = 33000;
constexpr UINT kCmdConditionList = 33618;
constexpr UINT kCmdConnectInfo = 33305;
constexpr UINT kCmdDisconnectInfo = 33306;
constexpr UINT kCmdNetTraffic = 32921;
constexpr UINT kCmdAbout = 57664;
constexpr UINT kMsgGenericAction = 6400;  // wParam action, lParam argument
constexpr int kBossHotKey = 1001;
// The frame's modeless tool-window slots.
enum FrameSlot {
    kSlotConditionSelect, kSlotCombinedSelect, kSlotCustomSelect, kSlotSmartSelect, kSlotPluginSelect,
    kSlotSelectTest, kSlotSystemTest, kSlotBestIndicator, kSlotPopularity, kSlotPortfolio, kSlotTraffic,
    kSlotRanking, kSlotVideo, kSlotBlocksOf, kSlotRating, kSlotContribution, kSlotCount
};
constexpr int kFrameMinWidth = 790;
constexpr int kFrameMinHeight = 480;

class CMainFrame : public QMainWindow, public plat::Wnd, public GenieHost, public SiteMenu {
public:
    CMainFrame();
    ~CMainFrame() override;

    // Creates the window's content (OnCreate); FALSE when a bar cannot be made.
    BOOL LoadFrame();
    int OnCreate();
    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // A new child frame in the view area, maximised, showing the view.
    CChildFrame* CreateChildFrame(QWidget* view);
    QMdiArea* MdiArea() const { return m_mdi; }

    // Message 5137.
    void SetToolBarSet(int set, bool noLayout);
    int CurrentToolBarSet() const { return m_currentSet; }
    int ToolBarBuilds() const { return m_toolBarBuilds; }
    int LayoutPasses() const { return m_layoutPasses; }
    // TBN_DROPDOWN of the main bar: tracks the button's pop-up of menu 455.
    void OnToolBarDropDown(UINT id);
    // The pop-up the last drop-down opened (tests read it; the menu runs
    // unless a runner is set).
    std::function<void(CNewMenu& menu, QPoint at)> popupRunner;

    void RecalcLayout();
    // Applies the maximum track size to the window (at creation, on a change
    // of screen and around full screen).
    void ApplyTrackSize();

    // Closing and full screen.
    void OnClose();
    void OnFullScreen();
    bool CanFullScreen() const;
    bool IsFullScreen() const { return m_pFullScreenChild != nullptr; }
    void LeaveFullScreen();
    int GetFullScreenSize(int& width, int& height) const;
    // The frame's size limits (OnGetMinMaxInfo): minimum and maximum track size.
    QSize MinTrackSize() const { return QSize(kFrameMinWidth, kFrameMinHeight); }
    QSize MaxTrackSize() const;

    // Closes every view's frame except the permanent ones (the first screen).
    void CloseAllViews(bool keepPermanent);

    // Parts, for the application object and tests.
    CMyToolBar& ToolBar() { return *m_wndToolBar; }
    CMyToolBar& DrawBar() { return *m_wndDrawBar; }
    CQuoteStatusBar& StatusBar() { return *m_wndStatusBar; }
    CMyTabControlBar& TreeBar() { return *m_wndTreeBar; }
    CMyTabControlBar& AssistBar() { return *m_wndAssistBar; }
    const CMyDockBar* ToolBarDock() const { return m_toolDock; }
    QRect ViewArea() const;
    bool TimerRunning(UINT id) const;
    bool HotKeyRegistered() const { return m_hotKey; }
    // The frame's own saves at close (after the views were closed); the
    // settings savers unless set.
    std::function<void()> saveSettings;
    // What the close question and the day-data offer ask; the real boxes
    // unless set.
    std::function<int(const char* text, UINT flags)> ask;
    std::function<int(const char* question)> offerDayData;
    // Minute of the market day (the server's clock) for the day-data offer.
    std::function<int()> marketMinute;
    // The about command (the application object's).
    std::function<void()> aboutCommand;
    // The close request went through (the window is being destroyed).
    bool Closed() const { return m_closed; }

    // Quote replies and link events (4045, 4044, 6160, 2334, 6913).
    LRESULT OnHqReply(WPARAM link, LPARAM lParam);
    void OnHqDisconnected();
    void OnHqLinkLost(int link);
    void OnHqConnected(unsigned result, int link);
    void OnServerReinit();
    // Hands the reply of a link to the target chosen for it; the number of
    // windows it reached.
    int DeliverReply(QuoteReplyTarget* target, int link);
    // Who takes each reply: the frame's standing targets and the windows of
    // numbers 9-17 while they are open (none: replies dropped).
    QuoteReplyTargets replyTargets;
    FrameReplyTargets standingReplies{*this, replyTargets};
    // The status bar's index quotes of the last routing-42 reply.
    std::vector<KeyedSnapshot> statusIndexes;
    // Later subsystems: the alert scan (routing 43), server-message hits and
    // the automatic re-login.
    std::function<void(const uint8_t* body, int length)> alertScanReply;
    std::function<void(int hits)> serverMessageHits;
    std::function<void()> autoRelogin; // ReconnectNow unless set

    // Timers 1, 3, 5 and 6, message 4046 and the own-stock list.
    void OnStatusTimer();
    void OnClockTimer(int minuteOfDay);
    void OnLinkTimer();
    void OnMyStockTimer();
    void OnIndexQuoteRequest(int kind);
    void LoadMyStocks();
    // Comes back in at once after a short random delay (command 33297).
    void ReconnectNow();
    // Set by ReconnectNow: the connect command connects without asking.
    bool autoReconnect = false;
    // The ticker (a later subsystem): shown, and its refresh.
    std::function<bool()> tickerShown;
    std::function<void()> tickerRefresh;

    // Messages of other programs: "Stock" / "Query_Trade_Stock_Code",
    // "_CLOSECLIENT" and the WM_COPYDATA command (true when it was taken).
    void OnPeerStock(WPARAM wParam, LPARAM lParam);
    bool OnCopyData(const COPYDATASTRUCT* cds);
    bool OnProgramMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_HOTKEY: 1001 hides the terminal and its windows, or shows them again
    // (windows that were hidden before stay hidden).
    void OnHotKey(int id);

    // Radar and condition checks of an alert-scan reply (routing 43), the
    // frame's default for alertScanReply.
    void OnAlertScan(const uint8_t* body, int length);
    void CheckRadar(int16_t number, const QuoteSnapshot& quote);
    void CheckConditions(int16_t number, const QuoteSnapshot& quote);
    void CheckFormulas(int16_t number, const QuoteSnapshot& quote);
    void RecordCondEvent(int16_t number, const QuoteSnapshot& quote, int16_t type);
    bool RadarActive() const;
    // The radar's tick window for repeated trades, in minutes.
    int radarWindowMinutes = 5;
    // The warning list windows (a later subsystem): 0 radar, 1 conditions.
    std::function<void(int kind)> warningListNotify;
    // Commands 33000 and 33618: asks to switch the warnings on, then opens
    // (or restores) the list window through warningListOpen.
    void OnWarningListCommand(int kind);
    std::function<void(int kind)> warningListOpen;
    bool HiddenByHotKey() const { return m_hiddenByHotKey; }

    // Re-login (command 33297), a lost main link, the refresh dialog (33303,
    // 4058), timers 7 and 27, the information library's messages,
    // module actions (6434), the tray (7171, 33065, 33166), activation and
    // the server warnings (33620, 33621): FrameRouting, FrameTimers and
    // FrameMessages.
    void InstallFrameServices();
    bool OnFrameServices(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    void Reconnect(int mode);
    void OnMainLinkLost();
    void OnRefreshQuotes();
    void OnRefreshRequest(const void* record);
    void OnAlertTimer();
    void OnAutoHideTimer();
    void AskMineInfoBatch();
    void OnInfoNotify(WPARAM kind);
    bool OnInfoMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnModuleAction(WPARAM wParam, LPARAM lParam);
    // Module actions 16, 26 and 29: the registration and the auxiliary bar
    // given back to the views; trading-only mode (EmbedTabSel 2) offline.
    void RegisterFromModule();
    void HideAssistBarForView();
    bool TradingOnlyOffline() const;
    // The frame shows the trading area over the whole screen.
    bool fullScreenTrading = false;
    void OnTrayCommand(UINT id);
    void OnTrayNotify(LPARAM mouse);
    void OnActivateApp(bool active);
    void OnServerWarnings();
    // Milliseconds for the hot key's one-second gate (the wall clock unless set).
    std::function<int64_t()> hotKeyClock;

    // Function dispatch (dispatch/FrameDispatch.cpp): every menu item, key,
    // tool number, genie choice and tree click ends here.
    int RunFunction(int kind, int number);
    void RunToolFunction(int number);
    void ShowLayout(int index);
    void ToggleAnalysis();
    void SaveRegisteredUser(const std::string& name);
    // Message 6400 (action, argument) and its user actions 1001-1006.
    LRESULT OnGenericAction(WPARAM action, LPARAM argument);
    void RunUserAction(int value);
    // The frame's key handling before any window sees the key; true when taken.
    bool PreTranslateKey(int key, Qt::KeyboardModifiers modifiers);
    bool OnEscapeKey();
    // Brings hq_cache\urgent.mht up to date before an archive notice shows.
    void FetchUrgentArchive();
    // The keyboard genie of the views (KeyboardGenie.cpp).
    HWND GenieWindow() override;
    bool RunGenie(POINT at, const std::string& first, int& kind, std::string& text) override;
    void RunGenieChoice(int kind, const std::string& text) override;
    // The views' site item in the first pop-up of the menu (CommandTable.cpp).
    void AppendSiteItem(UINT id, const std::string& title) override;
    // Timer 100: the double-byte character typed in a view opens the genie.
    void RunCollectedGenie();
    // A character typed into the current view (or a widget inside it) goes
    // to the keyboard genie; true when the genie took it.
    bool OpenGenieForView(QWidget* target, QKeyEvent* key);
    // Ctrl+Tab: the pop-up of the open views (runs through popupRunner when set).
    void ShowWindowSwitcher();
    bool SwitcherShown() const { return m_bSwitcherShown; }
    // The views the switcher listed, current first (commands 6101 upward).
    std::vector<CTerminalView*> switcherViews;
    // The frame's commands (dispatch/CommandTable.cpp); false when the
    // frame does not handle the command.
    bool OnFrameCommand(UINT id);
    bool IsCommandEnabled(UINT id) const;
    int IsCommandChecked(UINT id) const; // -1: no check mark
    // Menu 128 on the frame's menu bar, rewritten when a pop-up opens.
    void BuildMainMenu();
    void OnInitMenuPopup(CNewMenu& popup, int index);
    CNewMenu& MainMenu() { return *m_mainMenu; }
    void ShowAssistPage(int index);
    // The window of the auxiliary tab of information kind 1, 2 or 3 (the
    // tabs configured as types 4, 5 and 6); null for another kind or none.
    HWND GetAssistPage(int kind) const;
    void ShowFunctionTreePage(int index);
    void OpenInfoView(int kind, bool showTree);
    void ActivateMainScreen();
    void RebuildGnTrees();
    void RebuildGpTrees();
    void RebuildZbTrees();
    // The modeless tool windows of the frame, by slot; message 167 clears
    // the slot that holds the closing window.
    QWidget* ModelessSlot(int slot) const;
    // After the system options: the tool bar docked on the side ToolBarPos
    // and AutoHideBar name, the function tree on nTreePosition's, the boss
    // key registered as BOSSKEY, VIRTKEY and COMBOKEY say.
    void ApplyToolBarPlacement();
    void ApplyTreeBarPlacement();
    void ApplyBossHotKey();
    void OpenModeless(int slot, int mode = 0);
    // The limited-traffic edition: the meter opened, started and hidden at
    // start-up, so the month's bytes are counted from the first one.
    void StartTrafficMeterHidden();
    void OnModelessClosed(QWidget* window);
    // Messages 6042 and 6043: the rating and contribution windows; 6040 the
    // blocks of a security.
    void OnToolWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The price-level alerts (command 5350).
    struct PriceAlert {
        char code[7] = {};
        uint8_t market = 0;
        float upper = 0, lower = 0;
        uint8_t hintUp = 0, hintDown = 0;
    };
    std::vector<PriceAlert> priceAlerts;
    // The price-level dialog (the edit dialog of the alerts subsystem):
    // IDOK, IDCANCEL, or 3 for its delete choice.
    std::function<int(PriceAlert& alert, bool isNew)> runPriceAlertDialog;
    void OnPriceAlert();
    // The built dialogs behind the frame's commands (the program's
    // FrameCommands::RunDialog); false for a command whose dialog is not built.
    bool RunDialogCommand(UINT command, int mode);
    // Command 33501: the data-update dialog in the mode last chosen, online only.
    void OnDataUpdateCommand();
    // The after-hours download dialog, run modally in the frame's reply slot
    // of window 14 so that its replies reach it (command 9281, and in its
    // download-now mode for the views that lack day data).
    void RunDownloadDialog(bool downloadNow);
    // Outside programs, the updater and the host speed test (commands
    // 33029/30447, 611, 624, 33296, 33302), the web shortcuts of tool
    // numbers 938-940 and the deferred start-up step of message 2184
    // (ExternalPrograms.cpp).
    void StartTradingProgram();
    int ChooseTradingProgram(const std::string& connectCfg, std::string* path);
    void StartF9TradingProgram();
    void StartInvestProgram();
    void StartUpdater();
    void TestHostSpeed();
    void OpenWebShortcut(int tool);
    void OnAfterCreate();
    // The tip of the day run by OnAfterCreate (DoModal unless set).
    std::function<int(plat::Dialog&)> afterCreateDialog;
    // Commands 33538 (a new blank layout) and 33543 (a layout file imported
    // into the user's pad folder); the file chooser unless set.
    void NewBlankLayout();
    void ImportLayout();
    std::function<bool(std::string* path)> chooseLayoutFile;
    // Runs first when the frame is destroyed (helpers that point at it).
    std::function<void()> beforeDestroy;
    // The window buttons of a frame without its own caption (minimise,
    // restore or maximise, close); null with a caption.
    QWidget* WindowButtons() const { return m_windowButtons; }
    // The quick and advertisement buttons of the menu line (null in
    // SimpleMode).
    CMenuLine* MenuLine() const { return m_menuLine; }
    int rankingType = -1; // comprehensive ranking window's type, -1 closed

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    class ClientArea;
    friend class ClientArea;
    void LayoutClient();
    void LayoutDockHost();
    void OnTimer(UINT id);
    void OnViewActivated(QMdiSubWindow* sub);
    void ShowActiveCaption();
    void CreateToolBar();
    void CreateDrawBar();
    BOOL CreateTreeBar();
    BOOL CreateAssistBar();
    void StartOutsideServices();
    bool RegisterBossHotKey();
    void SaveBarStates();
    bool DayDataWanted() const;
    friend class FrameReplyTargets::Own;
    void OnOwnReply(int link, int16_t routing, const uint8_t* body, int length);
    void OnServerMessages(const uint8_t* body, int length);
    QuoteRequest FrameRequest(int16_t routing, uint8_t mode = kRequestModeUser);
    void SendFrameQuotes(const std::vector<HqSecurityKey>& keys, int16_t routing, uint8_t mode);
    void PostToCurrentChartView(UINT message);
    int Ask(const char* text, UINT flags);
    void CancelPendingPopups();
    void ReconnectAfterLoss();
    int RunReloginDialog(int mode);
    void RunRefreshDialog(int mode, const std::vector<int16_t>& list, const void* record);
    void PlayWarningSound(int sound, const char* file);
    void ShowTrayIcon(bool shown);
    void RunTrayMenu();
    bool m_refreshing = false;
    QObject* m_tray = nullptr;
    uint16_t m_requestTag = 0;
    HotKeyGate m_hotKeyGate;
    std::vector<RadarSecurity> m_radarState;
    std::vector<ConditionState> m_condState;
    PriceWarnIndex m_priceWarnIndex;
    void RefreshPriceWarnIndex();
    RadarEvent EventTime() const;
    RadarEvent m_scanTime{};
    bool m_inScan = false;
    bool m_scanFormulas = false; // a formula slot is set (the scan's start)
    void AnnounceWarning(int kind, bool popup);
    void AnnounceCondition();
    bool m_hideQuestionOpen = false;
    bool m_hiddenByHotKey = false;
    std::vector<QPointer<QWidget>> m_hiddenWindows;

    QWidget* m_windowButtons = nullptr;
    CMenuLine* m_menuLine = nullptr;
    void CreateWindowButtons();
    QWidget* m_client = nullptr;   // below the status bar: tool bar dock and views
    QWidget* m_dockHost = nullptr; // the tab bars and the view area
    QMdiArea* m_mdi = nullptr;
    QString m_caption; // the frame's own caption, without a view's title
    QMetaObject::Connection m_captionWatch;
    CMyToolBar* m_wndToolBar = nullptr;
    CMyToolBar* m_wndDrawBar = nullptr;
    CQuoteStatusBar* m_wndStatusBar = nullptr;
    CMyTabControlBar* m_wndTreeBar = nullptr;
    CMyTabControlBar* m_wndAssistBar = nullptr;
    std::vector<std::unique_ptr<CMyDockBar>> m_dockBars;
    CMyDockBar* m_toolDock = nullptr;
    std::vector<QPixmap> m_treeIcons;
    std::vector<UINT> m_timers;
    int m_currentSet = -1;
    int m_toolBarBuilds = 0;
    int m_layoutPasses = 0;
    bool m_hotKey = false;
    bool m_laying = false;
    bool m_closed = false;
    bool m_closing = false;
    // Function dispatch.
    bool m_bSwitcherShown = false;
    std::unique_ptr<CNewMenu> m_mainMenu;
    std::vector<QPointer<QWidget>> m_modeless;
    std::vector<std::unique_ptr<CNewMenu>> m_popupMenus;
    std::vector<std::unique_ptr<CNewMenu>> m_webMenus; // the web-page pop-ups of the menu bar

    // Full screen.
    QPointer<QMdiSubWindow> m_pFullScreenChild;
    QRect m_wpNormal;
    Qt::WindowStates m_normalState;
    QRect m_rcFullScreen;
    bool m_bToolBarWasShown = false;
    bool m_bStatusBarWasShown = false;
    bool m_bTreeBarWasShown = false;
};
