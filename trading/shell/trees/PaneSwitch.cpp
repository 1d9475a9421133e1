/*
 * Swaps views into the left and right panes and remembers which view each pane holds.
 * ShowViewInPane is the centre: it quiets the outgoing right-hand form, moves the document's view
 * list on, records the new view and lets the pane site lay it out, or just hides and shows when no
 * site exists. ActivateBlankView runs the same swap with the remembered blank view, then gives the
 * focus back to the left. ConfirmExit reads the resulting pane state to choose between closing a
 * form and ending the session.
 */
#include "trading/shell/trees/PaneSwitch.h"

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/shell/ShellDialogs.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/dispatch/FunctionDispatcher.h"

#include <QAbstractItemView>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <cstring>

void CPelwoDoc::AddView(QWidget* view)
{
    // A null view or one already listed is ignored, so a view is held once however often it is
    // swapped in.
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CPelwoDoc::RemoveView(QWidget* view) { m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end()); }

namespace trees {

namespace {

// Views that are gone read as none.
QPointer<QWidget> g_left;
QPointer<QWidget> g_right;
QPointer<QWidget> g_blank;
// True until the first swap. A swap for any account clears it, so a later account beginning with
// "Y" gets no prompt unless ResetFirstPaneSwap runs in between.
bool g_firstSwap = true;
MenuRunner g_menuRunner;

constexpr UINT kQueryRefreshTimer = 128;
constexpr UINT kSoftKeyMessage = 0x5573;
constexpr LPARAM kSoftKeyClosed = 98;
constexpr WPARAM kVkEscape = 0x1B;
constexpr UINT kEndSessionMessage = 0x5548;
constexpr UINT kClearCurrentItem = 0x5567;
constexpr LPARAM kClearCurrentItemFlag = 2;

// Null for no view and for a plain Qt widget that is not a plat::Wnd; callers then skip their
// messages.
HWND HandleOf(QWidget* view)
{
    auto* wnd = dynamic_cast<plat::Wnd*>(view);
    return wnd ? wnd->GetSafeHwnd() : nullptr;
}

bool AccountBeginsWithY() { return g_loginParams.accountText[0] == 'Y'; }

} // namespace

void ShowFullTitle()
{
    if (PaneSite* site = PaneSite::Get())
        site->ShowFullTitle();
}

QWidget* CurrentPaneView(bool left) { return left ? g_left.data() : g_right.data(); }
void SetCurrentPaneView(bool left, QWidget* view) { (left ? g_left : g_right) = view; }

CPelwoDoc& Document()
{
    static CPelwoDoc doc;
    return doc;
}

int RunTradePrompt(int mode, const char* gbk)
{
    if (ShellDialogs* dialogs = ShellDialogs::Get())
        return dialogs->TradePrompt(mode, gbk);
    if (mode == 0 && gbk)
        return ShowTradeMessageBox(gbk, "提示", 1, 64, 0);
    // With no dialogs and nothing to show, the answer counts as OK, so callers carry on.
    return IDOK;
}

void ResetFirstPaneSwap() { g_firstSwap = true; }

int ShowViewInPane(CPelwoDoc* doc, QWidget* view, int leftPane)
{
    RestartIdleTimer();
    const bool left = leftPane != 0;
    QWidget* old = CurrentPaneView(left);
    // Only a form leaving the right pane is told to stop. Showing the same view again must not
    // kill its own refresh timer.
    if (!left && old && old != view) {
        if (HWND h = HandleOf(old)) {
            KillTimer(h, kQueryRefreshTimer);
            PostMessage(h, kSoftKeyMessage, 0, kSoftKeyClosed);
        }
    }
    if (doc) {
        doc->autoDelete = false;
        if (old)
            doc->RemoveView(old);
        // The old view leaves before the new one joins, so the list can be empty for a moment;
        // autoDelete stays off for just that step.
        doc->autoDelete = true;
        doc->AddView(view);
    }
    SetCurrentPaneView(left, view);
    PaneSite* site = PaneSite::Get();
    if (site)
        site->Place(old, view, left);
    else {
        // The same view may be old and new; hiding it is skipped then.
        if (old && old != view)
            old->hide();
        if (view)
            view->show();
    }
    if (site && g_linkState.mainFrame)
        site->Activate(view);

    if (!AccountBeginsWithY())
        g_firstSwap = false;
    if (AccountBeginsWithY()) {
        // The flag drops before the prompt runs, so a swap made while the prompt is open does not
        // ask again.
        if (g_firstSwap) {
            g_firstSwap = false;
            if (g_brokerSettings.CANSELTYPE && !g_clientConfig.saveCzfx)
                RunTradePrompt(1, nullptr);
        }
        return 0;
    }
    return 1;
}

void SetBlankView(QWidget* view) { g_blank = view; }

void ActivateBlankView()
{
    if (g_blankViewBlocked || !g_blank)
        return;
    QWidget* left = CurrentPaneView(true);
    if (HWND h = HandleOf(left))
        PostMessage(h, kClearCurrentItem, 0, kClearCurrentItemFlag);
    // The swap may make the blank view active, so the left view is activated only after it.
    ShowViewInPane(&Document(), g_blank, 0);
    wtshell::SetRightPaneBlank(1);
    dispatch::SetCurrentFormKind(0);
    if (PaneSite* site = PaneSite::Get(); site && left)
        site->Activate(left);
}

void SetMenuRunner(MenuRunner runner) { g_menuRunner = std::move(runner); }

int RunPopupMenu(QWidget* owner, const QPoint& global, int menuId, const char16_t* label, int command)
{
    if (g_menuRunner)
        return g_menuRunner(owner, global, menuId);
    QMenu menu(owner);
    QAction* action = menu.addAction(QString::fromUtf16(label));
    return menu.exec(global) == action ? command : 0;
}

void ApplySchemeColours(QAbstractItemView* view, int backgroundSlot, int textSlot)
{
    QPalette pal = view->palette();
    const QColor bg = plat::ToQColor(wtshell::SchemeColour(backgroundSlot));
    const QColor fg = plat::ToQColor(wtshell::SchemeColour(textSlot));
    pal.setColor(QPalette::Base, bg);
    pal.setColor(QPalette::Window, bg);
    pal.setColor(QPalette::Text, fg);
    pal.setColor(QPalette::WindowText, fg);
    view->setPalette(pal);
    view->viewport()->update();
}

void ConfirmExit()
{
    QWidget* right = CurrentPaneView(false);
    // With a form in the right pane this ends here, even if the form has no handle to post Esc to;
    // the exit question needs a blank pane.
    if (wtshell::RightPaneBlank() == 0 && right) {
        if (HWND h = HandleOf(right))
            PostMessage(h, WM_KEYDOWN, kVkEscape, 0);
        return;
    }
    const char* text = g_linkState.requestBusy ? "信息还没有返回,你确定要退出交易系统吗?" : "你确定要退出交易系统吗?";
    if (ShowTradeMessageBox(text, "退出确认", 1, 32, 0) != IDOK)
        return;
    ReleaseRequestSlot();
    // Set before the message is posted, so its handler already finds the session marked as
    // exiting.
    g_linkState.exiting = 1;
    if (g_linkState.mainFrame)
        PostMessage(g_linkState.mainFrame, kEndSessionMessage, 0, 0);
}

} // namespace trees
