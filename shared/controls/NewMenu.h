#pragma once
// The little of an owner-drawn menu kit the frames need, on QMenu: menus
// built from numbered resources, items with command ids, pop-ups inserted by
// position. A chosen item sends WM_COMMAND (id) to the menu's target.

#include "platform/base/Route.h"
#include "platform/wnd/Wnd.h"

#include <QMenu>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CNewMenu;

// Takes a pop-up menu instead of showing it (tests): the menu, with its
// items sending to the owner, and the screen point. Without one the menu is
// run as a real pop-up.
class MenuTracker : public plat::Routed<MenuTracker> {
public:
    virtual void Track(CNewMenu& menu, int x, int y) = 0;

protected:
    ~MenuTracker() = default;
};

class CNewMenu {
public:
    static constexpr UINT MF_STRING = 0x0000;
    static constexpr UINT MF_POPUP = 0x0010;
    static constexpr UINT MF_SEPARATOR = 0x0800;
    static constexpr UINT MF_BYPOSITION = 0x0400;
    static constexpr UINT MF_CHECKED = 0x0008;
    // The item starts a new column of the menu; the bar form draws a
    // vertical line before it.
    static constexpr UINT MF_MENUBARBREAK = 0x0020;
    static constexpr UINT MF_MENUBREAK = 0x0040;

    // Builds the menu of a resource id into an empty menu.
    using MenuResource = std::function<void(CNewMenu& menu)>;
    static void RegisterMenuResource(UINT id, MenuResource build);
    // The kit's drawing style: 1 classic, 2 flat, 3 flat with depth.
    static void SetMenuDrawMode(int mode);
    static int MenuDrawMode();

    CNewMenu();
    ~CNewMenu();
    CNewMenu(const CNewMenu&) = delete;
    CNewMenu& operator=(const CNewMenu&) = delete;

    BOOL CreatePopupMenu();
    // FALSE for an id without a registered menu (the menu stays empty).
    BOOL LoadMenu(UINT resourceId);
    // Display (Big5) text.
    BOOL AppendMenu(UINT flags, UINT id = 0, const char* text = nullptr);
    // Inserts popup (which keeps its own items) at a position; past the end
    // it goes last.
    BOOL InsertPopup(int position, CNewMenu& popup, const char* title);
    // Where chosen items go.
    void SetTarget(HWND target) { m_target = target; }

    int GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;       // 0 separator, -1 pop-up
    bool IsSeparator(int position) const;
    std::string GetMenuString(int position) const; // Big5
    CNewMenu* GetSubMenu(int position) const;
    QMenu* menu() const { return m_menu.get(); }
    // Runs the item at a position as a user choice would.
    void Choose(int position);

    // A pop-up owned by this menu, appended with a title (display text).
    CNewMenu& AppendPopup(const char* title);
    // Inserts a command item before a position (past the end: last).
    BOOL InsertMenu(int position, UINT flags, UINT id = 0, const char* text = nullptr);
    // Removes the item at a position (a pop-up's items go with it).
    BOOL DeleteMenu(int position);
    // Position of the first item with the command id, -1 when absent.
    int FindCommand(UINT id) const;
    // Removes the first item with the command id (FALSE when absent).
    BOOL RemoveMenuByCommand(UINT id);
    // Shows the pop-up at a screen point, the right button choosing as
    // well as the left (TPM_RIGHTBUTTON); chosen items go to owner.
    static constexpr UINT TPM_RIGHTBUTTON = 0x0002;
    BOOL TrackPopupMenu(UINT flags, int x, int y, HWND owner);
    void EnableMenuItem(UINT id, bool enable);
    void CheckMenuItem(UINT id, bool check);
    bool IsItemEnabled(int position) const;
    bool IsItemChecked(int position) const;
    // 0 the item goes on in its column, MF_MENUBREAK or MF_MENUBARBREAK.
    UINT ColumnBreakAt(int position) const;

private:
    QAction* ActionAt(int position) const;
    void Wire(QAction* action, UINT id);
    void ApplyFlags(QAction* action, UINT flags);
    // A menu with column breaks shows its items as columns while it is up.
    void ArrangeColumns();
    void RestoreColumns();

    std::unique_ptr<QMenu> m_menu;
    std::vector<CNewMenu*> m_popups;
    std::vector<std::unique_ptr<CNewMenu>> m_ownedPopups;
    HWND m_target = nullptr;
    QAction* m_columns = nullptr;
    std::vector<QPointer<QAction>> m_hiddenForColumns;
};
