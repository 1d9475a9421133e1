#pragma once
// The terminal's owner-drawn strip of tabs or buttons under or above a grid
// or a chart pane. Each item posts its message to the notify window when
// clicked, or opens a drop-down menu of a global list; four drawing styles;
// two scroll buttons at the left end when the items do not fit.

#include "shared/controls/ControlWnd.h"

#include "platform/gdi/Gdi.h"

#include <QPoint>

#include <functional>
#include <string>
#include <vector>

struct SwitchBarItem {
    RECT textRect{};
    RECT hitRect{};
    std::string caption; // display text
    std::string tip;     // empty: no tip and no hover highlight
    int hasMenu = 0;
    int message = 0;
    int wParam = 0;
    int lParam = 0;      // a menu item's menu selector
    int alwaysAct = 0;
};

struct SwitchBarItemColor {
    COLORREF text = 0;
    int own = 0;
};

// One entry of a list menu.
struct SwitchBarMenuEntry {
    std::string text; // display text
    UINT command = 0;
    bool columnBreak = false;
    bool checked = false;
};

// What a menu item opens: its entries and where.
struct SwitchBarMenuPlan {
    std::vector<SwitchBarMenuEntry> entries;
    QPoint at;               // in bar coordinates
    bool rightButton = true; // list menus accept the right button
    int resourceMenu = -1;   // >= 0: sub-menu of the resource wParam
};

class CSwitchBar : public controls::CControlWnd {
public:
    static constexpr int kScrollButtons = 26;
    static constexpr int kMenuColumn = 18;

    CSwitchBar(HWND notifyWindow, QWidget* parent, QWidget* menuOwner = nullptr);
    ~CSwitchBar() override;

    int style = 0;     // 0 hanging tabs, 1 left buttons, 2 equal buttons, 3 standing tabs
    int leadingItem = 0;

    void SetColors(COLORREF c1, COLORREF c2, COLORREF c3, COLORREF c4, COLORREF c5, COLORREF c6, COLORREF c7,
                   COLORREF c8, COLORREF c9, int fontHeight, const char* fontFace);
    void InsertItem(int index, const char* caption, int message, int wParam, int lParam, int hasMenu, int alwaysAct);
    void InsertItemWithTip(int index, const char* caption, const char* tip, int message, int wParam, int lParam,
                           int hasMenu, int alwaysAct);
    void SetItemText(int index, const char* caption, const char* tip);
    void SetItemColor(int index, COLORREF colour);
    void RemoveAllItems();
    void SetCurSel(int index);
    int GetCurSel() const { return m_current; }
    int CalcLayout();
    void SetWindowPos(int x, int y, int cx, int cy);

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    const SwitchBarItem& Item(int i) const { return m_items[static_cast<size_t>(i)]; }
    bool Overflow() const { return m_overflow != 0; }
    int FirstVisible() const { return m_firstVisible; }
    int Hovered() const { return m_hovered; }
    const std::string& CurrentTip() const { return m_tipText; }
    COLORREF Colour(int n) const { return n >= 1 && n <= 9 ? m_c[n - 1] : 0; }

    // Mouse, in bar coordinates.
    void HoverAt(int x, int y);
    void LeaveBar();
    void ClickAt(int x, int y);

    // The menu an item opens: entries, commands, columns and the point.
    SwitchBarMenuPlan PlanMenu(const SwitchBarItem& item) const;
    // The entries of a list selector below 0 (-1 special, -2 concept, -3
    // user blocks, -4 and below an extended-market group, ...); *checked
    // receives the checked entry of a group list.
    static std::vector<SwitchBarMenuEntry> ListEntries(int selector, int* checked = nullptr);
    // Tests see the plan instead of a menu opening.
    std::function<void(const SwitchBarMenuPlan&)> menuHook;

protected:
    void PaintFace(CDC& dc, const CRect& client) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void Layout(const RECT& bar);
    int Measure();
    int TextWidth(const std::string& text) const;
    std::string ShownCaption(const SwitchBarItem& item) const;
    void ShiftItems(int dx);
    void RestoreScrolled();
    void ActOnCurrent();
    COLORREF ItemTextColour(int i) const;

    std::vector<SwitchBarItem> m_items;
    std::vector<SwitchBarItemColor> m_colors;
    std::vector<RECT> m_savedText, m_savedHit;
    COLORREF m_c[9] = {0x000000, 0x000080, 0x808080, 0x808080, 0x000000, 0x000000, 0xC0C0C0, 0x000000, 0x000080};
    HWND m_notify = nullptr;
    QWidget* m_menuOwner = nullptr;
    CFont m_font;
    RECT m_bar{};
    RECT m_leftButton{}, m_rightButton{};
    int m_current = 0;
    int m_firstVisible = 0;
    int m_half = 0;
    int m_scrollOffset = 0;
    int m_overflow = 0;
    int m_hovered = -1;
    std::string m_tipText;
};
