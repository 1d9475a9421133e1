#pragma once
// The strip of tabs below the plug-in's panes (trapezoid tabs that scroll
// by whole tabs behind two arrow buttons when they do not fit) and the
// one-tab currency button of the chart panes (rectangular tab). A tab posts
// its message to the notify window or opens a pop-up of the plug-in's
// menus, whose commands the strip passes on to the notify window.

#include "shared/controls/ControlWnd.h"

#include <string>
#include <vector>

namespace moxavel {

struct TabItem {
    RECT textRect{};
    RECT frameRect{};
    std::string text; // GBK
    int32_t hasMenu = 0;
    int32_t message = 0;
    int32_t param1 = 0;
    int32_t param2 = 0;
};

class CTabStripWnd : public controls::CControlWnd {
public:
    static constexpr int kLeftArrowHover = 8888;
    static constexpr int kRightArrowHover = 9999;

    explicit CTabStripWnd(HWND notifyWindow);
    ~CTabStripWnd() override;

    // The window: a child of parent with the control id, shown.
    bool Create(QWidget* parent, int id);

    void SetColors(COLORREF background, COLORREF selectedFill, COLORREF normalFill, COLORREF hoverFill,
                   COLORREF frame, COLORREF normalText, COLORREF selectedText, COLORREF hoverText, int fontHeight,
                   const char* fontFace);
    void AddTab(int index, const char* text, int message, int param1, int param2, int hasMenu);
    // nullptr for an index without a tab.
    const TabItem* GetTab(int index) const;
    int TabCount() const { return int(tabs.size()); }
    void SelectTab(int index);
    void SetPosition(HWND insertAfter, int x, int y, int width, int height, UINT flags);

    // The layout of the tabs for a strip rectangle; LayoutStrip measures
    // the extent of "1" with the strip's font, the other takes it given.
    void LayoutStrip(int left, int top, int right, int bottom);
    void LayoutStripWithExtent(int left, int top, int right, int bottom, int cx, int cy);
    void LayoutTabs(int cx, int cy);
    CSize MeasureOne();
    // The widths of the tabs' shown texts in the strip's font.
    std::vector<int> MeasureTexts();

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    int32_t style = 0;
    int32_t showSelection = 1;
    int32_t selected = 0;
    std::vector<TabItem> tabs;
    HWND notifyWindow = nullptr;
    COLORREF backgroundColour = 0;
    COLORREF selectedFillColour = 0;
    COLORREF normalFillColour = 0;
    COLORREF hoverFillColour = 0;
    COLORREF frameColour = 0;
    COLORREF normalTextColour = 0;
    COLORREF selectedTextColour = 0;
    COLORREF hoverTextColour = 0;
    CRect windowRect;
    CRect leftArrow;
    CRect rightArrow;
    int32_t overflow = 0;
    int32_t firstVisible = 0;
    int32_t slant = 0;
    int32_t scrollOffset = 0;
    int32_t hover = -1;
    int32_t tracking = 0;
    std::vector<RECT> savedTextRects;
    std::vector<RECT> savedFrameRects;

protected:
    void PaintFace(CDC& dc, const CRect& client) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Set while LayoutStrip lays out: tabs widen to their shown texts.
    bool m_fitTexts = false;
    void MakeBrushes();
    void MakeFont(int height, const char* face);
    void OnMouseMove(int x, int y);
    void OnLButtonDown(int x, int y);
    void OnMouseLeave();
    void Activate();
    // Takes the rectangles back from the saved ones and shifts them by the
    // offset of firstVisible.
    void ApplyScroll();
    void DrawTabText(CDC& dc, const TabItem& tab, const RECT& r, COLORREF colour);
    void DrawTab(CDC& dc, const TabItem& tab, CBrush& fill, COLORREF text, CPen* outline);

    CFont m_font;
    CBrush m_backgroundBrush;
    CBrush m_selectedBrush;
    CBrush m_normalBrush;
    CBrush m_hoverBrush;
    CBrush m_frameBrush;
    CRgn m_leftRegion;
    CRgn m_rightRegion;
};

} // namespace moxavel
