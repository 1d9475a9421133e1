#pragma once
// The strip of page tabs under the left pane: trapezoid tabs hanging from
// the strip's top edge, the current one white with red text. A tab posts
// its message to the notify window or drops down a menu; when the tabs do
// not fit, two arrows at the left scroll them by whole tabs.

#include "platform/gdi/Gdi.h"
#include "platform/wnd/WndWidget.h"

#include <functional>
#include <string>
#include <vector>

struct TabStripItem {
    CRect textArea;
    CRect itemArea;
    std::string text; // display bytes (Big5)
    int hasMenu = 0;
    int message = 0;
    int param1 = 0;
    int param2 = 0;
};

class CTabStripWnd : public plat::WndWidget {
public:
    static constexpr int kArrowWidth = 13;
    // The mark a tab with a menu carries once (display bytes).
    static const char* MenuMark();

    CTabStripWnd(plat::Wnd* owner, HWND notify, int charWidthFlag, QWidget* parent = nullptr);
    void SetLook(int fontHeight, const char* face);
    // text in display bytes.
    void SetItem(int index, const char* text, int message, int param1, int param2, int hasMenu);
    void SelectItem(int index, bool repaint);
    void ActivateCurrent();

    int CurrentIndex() const { return m_current; }
    int FirstVisible() const { return m_firstVisible; }
    bool Overflow() const { return m_overflow; }
    int ScrollOffset() const { return m_scroll; }
    const std::vector<TabStripItem>& Items() const { return m_items; }
    int CheckedCommand = -1;
    // Shows a tab's pop-up menu (menu resource, sub-menu index, checked
    // command); the menu resources come with later work.
    std::function<void(int menuId, int subMenu, int checked, QPoint screenPos)> showMenu;

    // Lays the strip out over rect (what WM_SIZE does).
    void Layout(const CRect& rect);
    void OnPaint(CDC* dc) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(POINT p);

private:
    void LayoutTabs(int startX);
    void ApplyScroll();
    void DrawTab(CDC* dc, const TabStripItem& item, COLORREF fill, COLORREF text);

    plat::Wnd* m_owner;
    HWND m_notify;
    int m_charWidthFlag;
    std::vector<TabStripItem> m_items;
    int m_current = -1;
    int m_showCurrent = 1;
    CRect m_strip;
    CRect m_leftArrow, m_rightArrow;
    POINT m_leftTri[3] = {}, m_rightTri[3] = {};
    bool m_overflow = false;
    int m_firstVisible = 0;
    int m_scroll = 0;
    int m_slant = 0;
    COLORREF m_back = 0, m_currentFill = 0, m_otherFill = 0, m_currentText = 0, m_otherText = 0, m_outline = 0,
             m_arrow = 0;
    CFont m_font;
};
