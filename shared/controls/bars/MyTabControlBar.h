#pragma once
// A docking bar that hosts several windows as tabs: a header along the
// bottom edge shows one caption per tab and exactly one tab window is
// visible and enabled at a time. It relays a few private messages and its
// back/forward/home caption buttons to the tab windows.
//
// Tab windows are made by kind: a kind name registered with a factory.

#include "shared/controls/bars/MyControlBar.h"
#include "shared/controls/bars/TabHeaderCtrl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Private messages of the bar and its tabs.
constexpr UINT UM_TABHEADER_CLICK = 0x0A11;
constexpr UINT UM_TAB_ACTIVATED = 0x0A12;
constexpr UINT UM_TAB_SEND_ONE = 0x1901;
constexpr UINT UM_TAB_SEND_ALL = 0x1920;
constexpr UINT UM_TAB_BROADCAST1 = 0x1947;
constexpr UINT UM_TAB_BROADCAST2 = 0x1948;
constexpr UINT UM_TAB_BROADCAST3 = 0x1949;
constexpr UINT UM_TAB_BACK = 0x1940;
constexpr UINT UM_TAB_FORWARD = 0x1941;
constexpr UINT UM_TAB_HOME = 0x1942;

struct TabBarItem {
    plat::Wnd* wnd = nullptr;
    char name[32] = {};
};

class CMyTabControlBar : public CMyControlBar {
public:
    static constexpr int kMaxNavigable = 30;
    static constexpr int kHeaderId = 616;

    // Makes a tab window as a child of parent; null when it cannot. The
    // window's widget() must be a child of parent.
    using TabFactory = std::function<plat::Wnd*(QWidget* parent)>;
    static void RegisterTabKind(const std::string& kind, TabFactory factory);
    static bool IsTabKind(const std::string& kind);

    CMyTabControlBar();
    ~CMyTabControlBar() override;

    BOOL Create(QWidget* frame, UINT id, const char* title, int cx, int cy, DWORD style) override;
    // FALSE for an unknown kind or a window that cannot be made; the bar
    // stays as it was. Names are display (Big5) text and keep 31 bytes
    // (never half a character).
    BOOL AddTab(const char* name, const std::string& kind, BOOL navigable);
    void SelectTab(int index);
    int GetCurTab() const { return m_header ? m_header->GetCurSel() : -1; }
    plat::Wnd* GetTabWnd(int index) const;
    int GetTabCount() const { return static_cast<int>(m_tabs.size()); }
    const char* GetTabName(int index) const;
    void SetHeaderShown(BOOL shown);
    CTabHeaderCtrl* Header() const { return m_header; }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnWindowPosChanged() override;
    bool IsCommandEnabled(UINT id) const override;
    void OnCommand(UINT id) override;

private:
    LRESULT SendToAll(UINT message, WPARAM wParam, LPARAM lParam);

    CTabHeaderCtrl* m_header = nullptr;
    int m_current = 0;
    std::vector<std::unique_ptr<TabBarItem>> m_tabs;
    unsigned short m_navigable[kMaxNavigable] = {};
    bool m_headerShown = true;
};
