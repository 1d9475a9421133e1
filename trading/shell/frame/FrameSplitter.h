#pragma once
// The splitter that fills the main frame: the left pages (function trees
// or the quick-function list) in column 0 above the page tab strip, the
// current function form or the blank view in column 1. Thin flat bars,
// a minimum width for the left column and a minimum row height; a tab
// click (0x5572) switches the left page.

#include "platform/gdi/Gdi.h"
#include "platform/wnd/WndWidget.h"
#include "trading/shell/trees/PaneSwitch.h"

#include <functional>
#include <memory>

class CTabStripWnd;

class CFrameSplitter : public plat::WndWidget, public trees::PaneSite {
public:
    static constexpr UINT kMsgSwitchPage = 0x5572;
    static constexpr UINT kMsgLayoutView = 0x5568;
    static constexpr UINT kMsgPageShown = 0x5576;
    static constexpr int kBarWidth = 2;
    static constexpr int kBorder = 1;
    static constexpr int kMinRowHeight = 200;
    static constexpr int kTabHeight = 17;
    static constexpr int kTabRise = 15;

    explicit CFrameSplitter(QWidget* parent = nullptr);
    ~CFrameSplitter() override;

    // Makes the tab strip and the page views of the page table; false when
    // the splitter cannot be made (no parent).
    bool CreatePages(int leftWidth);
    void SetPaneView(int column, plat::Wnd* view);
    plat::Wnd* PaneView(int column) const { return column == 0 ? m_left : m_right; }
    int ColumnWidth() const { return m_col0; }
    void SetColumnWidth(int width);
    CTabStripWnd* TabStrip() const { return m_tabs.get(); }
    int CurrentPageIndex() const { return m_currentPage; }
    // The frame's active view (the frame installs it).
    std::function<void(plat::Wnd*)> setActiveView;

    void RecalcLayout();
    void OnSwitchPage(int pageId);
    void OnPaint(CDC* dc) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The rectangles RecalcLayout gave (tests).
    CRect PaneRect(int column) const { return column == 0 ? m_leftRect : m_rightRect; }
    CRect TabRect() const { return m_tabRect; }

    // The panes the views swap through and the parent of the forms.
    void Place(QWidget* oldView, QWidget* view, bool left) override;
    void Activate(QWidget* view) override;
    QWidget* FormParent() override { return this; }
    void SelectPageTab(int index) override;
    void ShowFullTitle() override;

private:
    void MakePageView(int index);
    static QWidget* WidgetOf(plat::Wnd* w) { return w ? w->widget() : nullptr; }

    std::unique_ptr<CTabStripWnd> m_tabs;
    plat::Wnd* m_left = nullptr;
    plat::Wnd* m_right = nullptr;
    int m_currentPage = 0;
    int m_col0 = 130;
    CRect m_leftRect, m_rightRect, m_tabRect;
    bool m_dragging = false;
};
