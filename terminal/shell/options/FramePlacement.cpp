// The main frame's bars and hot key as the system options leave them.

#include "terminal/shell/frame/MainFrame.h"

#include "terminal/market/UserSettingsRecord.h"

#include "platform/hotkey/HotKey.h"
#include "shared/controls/bars/MyControlBar.h"
#include "shared/controls/bars/MyTabControlBar.h"

// Works out the edge, clears the bar from whichever dock bar holds it, then docks it on the one
// whose side matches. Auto-hide overrides ToolBarPos and forces the top edge; otherwise 1 is
// right, 2 top, 3 bottom and any other value left.
void CMainFrame::ApplyToolBarPlacement()
{
    if (!m_wndToolBar)
        return;
    const UserSettingsRecord& us = UserSettings();
    const bool autoHide = us.AutoHideBar != 0;
    CMyDockBar::Side side = CMyDockBar::Left;
    if (autoHide || us.ToolBarPos == 2)
        side = CMyDockBar::Top;
    else if (us.ToolBarPos == 1)
        side = CMyDockBar::Right;
    else if (us.ToolBarPos == 3)
        side = CMyDockBar::Bottom;
    // Every edge has its dock bar; the bar leaves the one it was on.
    for (auto& d : m_dockBars)
        if (d->DockedBar() == m_wndToolBar)
            d->Dock(nullptr);
    m_toolDock = nullptr;
    for (auto& d : m_dockBars)
        if (d->side() == side) {
            d->Dock(m_wndToolBar);
            m_toolDock = d.get();
        }
    m_wndToolBar->SetVertical(side == CMyDockBar::Left || side == CMyDockBar::Right);
    // With auto-hide on, the bar's visibility is left as it was.
    if (!autoHide)
        m_wndToolBar->show();
    LayoutClient();
}

void CMainFrame::ApplyTreeBarPlacement()
{
    if (!m_wndTreeBar)
        return;
    m_wndTreeBar->Dock(UserSettings().nTreePosition ? AFX_IDW_DOCKBAR_RIGHT : AFX_IDW_DOCKBAR_LEFT);
    LayoutClient();
}

void CMainFrame::ApplyBossHotKey()
{
    // The old registration goes first, so a changed key replaces it under the same id. The flag
    // then takes the result of the new registration and stays false when the option is off.
    if (m_hotKey) {
        UnregisterHotKey(GetSafeHwnd(), kBossHotKey);
        m_hotKey = false;
    }
    if (UserSettings().BOSSKEY)
        m_hotKey = RegisterBossHotKey();
}
