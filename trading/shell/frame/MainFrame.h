#pragma once
// The trading client's one top-level window: the toolbar with the market
// and code filters, the status bar, the splitter with the left pages and
// the current form, the session's timers (keep-alive, idle lock, reply
// time-out), locking and unlocking, the end of the session (exit, relogin,
// restart), the quick-hide hot key, always on top and full screen.

#include "platform/base/Route.h"
#include "platform/wnd/Wnd.h"

#include <QMainWindow>
#include <QRect>

#include <functional>
#include <string>

class CFrameSplitter;
class CStatusBarXP;
class CToolBarXP;
class QComboBox;
class QShowEvent;
class QLabel;
class QLineEdit;

// The frame's commands whose dialogs come with other work. The client
// provides them at start-up; without them the commands do nothing (the
// unlock refuses, so the client stays locked).
class FrameDialogs : public plat::Routed<FrameDialogs> {
public:
    virtual void TradeSettings(QWidget* frame) = 0; // 32818
    virtual void BranchNotice(QWidget* frame) = 0;  // 32778 with a notice
    virtual void About(QWidget* frame) = 0;         // 32831
    virtual int Unlock(QWidget* frame) = 0;         // the verify-user dialog: IDOK unlocks
    virtual void LockNotice(QWidget* frame) = 0;    // 0x5564

protected:
    ~FrameDialogs() = default;
};

// Deletes the trading connection and the request object with its buffers.
void FreeTradingLinkObjects();

class CMainFrame : public QMainWindow, public plat::Wnd {
public:
    static constexpr int kHotKeyId = 1001;
    enum : UINT {
        kMsgEndSession = 0x5548, kMsgToggleHide = 0x5550, kMsgIgnored = 0x5551, kMsgRestart = 0x5558,
        kMsgLockNotice = 0x5564, kMsgLayoutFilters = 0x5570, kMsgRebuildFilter = 0x5575, kMsgHelpTip = 0x5577,
        kMsgMarketChanged = 0x5571, kMsgRememberFocus = 0x8001, kMsgFrameKey = 0x0400 + 264
    };
    enum : UINT_PTR { kTimerKeepAlive = 16, kTimerIdleLock = 32, kTimerUnlock = 48, kTimerReply = 64,
                      kTimerSpare = 1938 };

    CMainFrame();
    ~CMainFrame() override;
    QWidget* widget() override { return this; }

    // OnCreate and OnCreateClient; false when a part cannot be made.
    bool Create();
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(int id);
    void OnTimer(UINT_PTR id);

    void LockClient();
    // False when the frame stays minimised (locked, unlock refused).
    bool OnRestoreRequest();
    // Shows the frame again after the password when it is locked; false
    // when it stays away.
    bool ShowAgain();
    // Minimised, and hidden where the display cannot iconify.
    void LockAway();
    void AskBeforeShowing();
    void EndSession();
    void SaveWindowPosition();
    void OnHotKey(int id);
    void OnToggleHide(WPARAM w);
    void ToggleTopMost();
    void ToggleFullScreen();
    void RebuildMarketFilter(int slot);
    void OnMarketFilterChange();
    void ApplyCodeFilter();
    void OnCodeFilterEdited(const QString& text);
    void OnHelpTip(int functionId);
    void OnLayoutFilterControls();
    // The titles ShowMainWindowAfterLogin builds (GBK).
    void SetTitles(const std::string& full, const std::string& masked);
    // Registers the quick-hide key of the settings; false when the system
    // refused it (ignored).
    bool RegisterQuickHideKey();
    // The active view (left or right pane view).
    void SetActiveView(plat::Wnd* view);
    plat::Wnd* ActiveView() const { return m_activeView; }
    // F6 and Shift+F6: the other of the splitter's two panes becomes the
    // active view (with two panes, next and previous are the same one).
    void ActivateOtherPane();
    // Shows the full title again (the views' first update).
    void ShowFullTitle();
    // The full title once the frame is shown again, unlocked and not minimised.
    void ShowTitleAgain();
    // The verify-user dialog is open (the unlock, or another caller of
    // it): the idle lock then only posts its notice.
    void SetVerifyDialogOpen(bool open) { m_unlockOpen = open; }
    bool VerifyDialogOpen() const { return m_unlockOpen; }
    // Ends the frame after the session ended: closes without asking.
    void CloseFrame();

    CFrameSplitter* Splitter() const { return m_splitter; }
    CStatusBarXP* StatusBar() const { return m_status; }
    CToolBarXP* ToolBar() const { return m_toolBar; }
    QComboBox* MarketFilter() const { return m_market; }
    QLineEdit* CodeFilter() const { return m_codeEdit; }
    QLabel* CodeLabel() const { return m_codeLabel; }
    int MarketFilterCode() const { return m_marketCode; }
    const std::string& CodeFilterText() const { return m_codeText; }
    bool Locked() const;
    bool HiddenByKey() const { return m_hiddenByKey; }
    bool FullScreen() const { return m_fullScreen; }
    bool TopMost() const { return m_topMost; }
    bool QuickHideRegistered() const { return m_hotKeyRegistered; }
    bool ShowsFullTitle() const { return m_fullTitleShown; }
    // Runs once the frame has closed (the application ends its loop).
    std::function<void()> onClosed;
    // The frame the client runs (null before it exists).
    static CMainFrame* Current();
    // Restarts the idle lock's timer of the frame (none in mock trading).
    static void RestartIdleLock(int milliseconds);

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool AskAndEnd(bool relogin);
    void FillMarketFilter(int slot);
    void PlaceAnimation();
    int ProgramStartIfRelogin();
    bool OwnsWidget(QObject* o) const;
    void RestartProgram();

    CFrameSplitter* m_splitter = nullptr;
    CStatusBarXP* m_status = nullptr;
    CToolBarXP* m_toolBar = nullptr;
    QComboBox* m_market = nullptr;
    QLabel* m_codeLabel = nullptr;
    QLineEdit* m_codeEdit = nullptr;
    QLabel* m_animation = nullptr;
    int m_animationFrame = 0;
    bool m_hiddenByKey = false;
    bool m_topMost = false;
    bool m_topMostBusy = false;
    bool m_unlockOpen = false;
    bool m_restoreQueued = false;
    bool m_lockingAway = false;
    bool m_fullScreen = false;
    bool m_fullTitleShown = true;
    bool m_closing = false;
    bool m_sessionEnded = false;
    bool m_hotKeyRegistered = false;
    bool m_verifyClosedByMessage = false;
    UINT m_restoreMessage = 0;
    QRect m_savedGeometry;
    Qt::WindowStates m_savedState;
    int m_slotSelection[2] = {0, 0};
    int m_marketCode = -1;
    std::string m_codeText;
    std::string m_codeBefore;
    std::string m_fullTitle, m_maskedTitle;
    plat::Wnd* m_activeView = nullptr;
    plat::Wnd* m_leftView = nullptr;
    plat::Wnd* m_rightView = nullptr;
};
