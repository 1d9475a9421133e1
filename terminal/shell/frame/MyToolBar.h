#pragma once
// The main window's tool bars (the main bar with its common buttons and
// the set of the active view, the floating drawing-tools bar) and the dock
// bar that holds the main bar on one side of the frame. A chosen button
// sends WM_COMMAND (id) to the bar's target; the arrow of a drop-down button
// calls the drop-down handler with the button's id.

#include "platform/wnd/Wnd.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QToolButton;
class CNewMenu;

// One button of a tool bar: a separator when id is 0.
struct ToolButtonEntry {
    UINT id = 0;
    bool dropDown = false;
    int image = 0;
    bool wrapped = false; // a new row starts after it
};

constexpr UINT kMainToolBarId = 59392;   // 0xE800
constexpr UINT kStatusBarId = 59393;
constexpr UINT kDrawToolBarId = 4104;
constexpr int kCommonButtonCount = 13;
constexpr int kToolBarSetCount = 14;
constexpr UINT kFirstSourceCommand = 33688; // fundamentals sources in the 31700 drop-down

// The buttons of the main bar for a set (0..13): the common buttons and
// the set's own. sourceCount is the number of fundamentals sources (31700 is
// a drop-down only when there are more than one). Empty for other sets.
std::vector<ToolButtonEntry> BuildToolBarSet(int set, int sourceCount);
// The drawing-tools bar's 21 buttons.
std::vector<ToolButtonEntry> DrawToolButtons();
// The tip of a command of the bars (traditional text; empty when unknown).
QString ToolTipOf(UINT id);
// The pop-up of menu 455 that a drop-down button opens (-1: none).
int DropDownPopupOf(UINT id);
// Fills a menu with that pop-up's items; for 31700 with the sources (GBK
// titles, shown converted) as commands 33688 and up.
void BuildDropDownMenu(CNewMenu& menu, UINT id, const std::vector<std::string>& sourceTitles);
// Menu 455 as a resource: the drop-down pop-ups above, and pop-ups 16 (the
// region blocks, commands 9123 + i) and 17 (the industry blocks, 9201 + i)
// that the quote grid's tabs open.
constexpr UINT kToolBarMenuResource = 455;
void RegisterToolBarMenu();

class CMyToolBar : public QWidget, public plat::Wnd {
public:
    explicit CMyToolBar(QWidget* parent = nullptr);
    ~CMyToolBar() override;

    BOOL Create(QWidget* parent, UINT id, const char* caption = "");
    QWidget* widget() override { return this; }

    // Builds the buttons anew.
    void SetButtons(const std::vector<ToolButtonEntry>& buttons);
    const std::vector<ToolButtonEntry>& Buttons() const { return m_entries; }
    int GetButtonCount() const { return static_cast<int>(m_entries.size()); }
    // Lays the buttons out in rows of n.
    void SetColumns(int n);
    int Columns() const { return m_nColumns; }
    // Buttons stacked top to bottom (docked left or right).
    void SetVertical(bool vertical);
    bool IsVertical() const { return m_vertical; }
    // The button's rectangle in the bar (TB_GETRECT); empty for none.
    QRect GetItemRect(UINT id) const;
    QToolButton* Button(UINT id) const;
    // The size the bar wants for its buttons.
    QSize sizeHint() const override;

    void SetCommandTarget(HWND target) { m_target = target; }
    void SetDropDownHandler(std::function<void(UINT)> handler) { m_dropDown = std::move(handler); }
    // Runs a button as a click would.
    void Press(UINT id);
    void PressArrow(UINT id);

    static constexpr int kBorder = 3;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void Relayout();
    void ApplyColumns();

    std::vector<ToolButtonEntry> m_entries;
    std::vector<QWidget*> m_items; // one per entry: a button or a separator
    int m_nColumns = 2;
    bool m_inColumns = false; // SetColumns was called: rows follow the wrap flags
    bool m_vertical = false;
    HWND m_target = nullptr;
    std::function<void(UINT)> m_dropDown;
};

// A dock bar of one side of the frame. It places the bars docked in it
// along that side and gives the rest of the layout rectangle back; with
// the terminal's own auto-hide layout it gives the whole rectangle back, so
// the tool bar floats over the views.
class CMyDockBar {
public:
    enum Side { Top, Left, Right, Bottom };
    CMyDockBar(Side side, bool custom) : m_side(side), m_custom(custom) {}

    void Dock(QWidget* bar) { m_bar = bar; }
    QWidget* DockedBar() const { return m_bar; }
    Side side() const { return m_side; }
    bool IsCustom() const { return m_custom; }
    // WM_SIZEPARENT: places the docked bar in layout and shrinks layout on
    // its side, unless autoHide keeps the whole area for the views.
    void SizeParent(QRect& layout, bool autoHide) const;

private:
    Side m_side;
    bool m_custom;
    QWidget* m_bar = nullptr;
};
