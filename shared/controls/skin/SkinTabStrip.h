#pragma once
// A strip of skinned tabs in a row or a column. Neighbouring tabs overlap
// and are cut to shape so the current tab lies on top; when they do not fit
// they are split into pages that "Backward" and "Forward" page through. A
// change of the current tab goes to the parent as message 2027 with a
// TabChangeInfo that is valid only during the call.

#include "shared/controls/skin/SkinButton.h"

#include <memory>
#include <vector>

constexpr UINT WM_SKINTAB_CHANGED = WM_USER + 1003; // 2027

struct TabChangeInfo {
    int32_t stripId;
    int32_t oldIndex;
    int32_t oldId;
    int32_t newIndex;
    int32_t newId;
};
static_assert(sizeof(TabChangeInfo) == 20);

struct TabPage {
    int32_t first;
    int32_t last;
    int32_t extent; // -1: runs to the end
};
static_assert(sizeof(TabPage) == 12);

struct TabItem {
    CSkinButton* button = nullptr; // child of the strip, owned by the item
    CRect rect;                    // place in the strip's full layout
    int id = 0;
    int indent = 0;
    QRegion shape;                 // normal-state shape at the tab's size
    int coveredByNext = 0;
    int data = 0;
};

class CSkinTabStrip : public controls::CControlWnd {
public:
    static constexpr int kBackwardId = 0xFFFE;
    static constexpr int kForwardId = 0xFFFF;

    explicit CSkinTabStrip(QWidget* parent = nullptr);
    ~CSkinTabStrip() override;

    // layout 0/1 a row, 2/3 a column (2 shifts indented tabs right).
    void Init(int stripId, int layout, int marginX, int marginY);
    void LoadBitmaps(const int ids[12]);
    void LoadScrollButtonBitmaps(const int ids[2][3]);
    void SetBackColors(COLORREF base, COLORREF start, COLORREF end);
    void SetTabColors(COLORREF normal, COLORREF down, COLORREF hot, int index);
    void SetOverlap(int overlap) { m_overlap = overlap; }
    void SetIndent(int indentWidth) { m_indentWidth = indentWidth; }
    BOOL AddTab(int position, int id, const char* text, const char* tip, int indent);
    void DeleteAllTabs();
    BOOL SetCurTab(int index, int id);
    void GetCurTab(int* index, int* id) const;
    void SetTabData(int index, int id, int value);
    int GetTabData(int index, int id) const;
    void SetRedraw(BOOL redraw);
    BOOL GoToPage(int page);

    int stripId() const { return m_stripId; }
    int TabCount() const { return static_cast<int>(m_tabs.size()); }
    const TabItem* Tab(int index) const;
    const std::vector<TabPage>& Pages() const { return m_pages; }
    int CurrentPage() const { return m_currentPage; }
    CSkinButton* BackwardButton() const { return m_backward.get(); }
    CSkinButton* ForwardButton() const { return m_forward.get(); }
    bool redrawLocked() const { return m_lock < 0; }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Draws over the background; nothing here.
    virtual void DrawStripBackground(CDC* dc);
    void PaintFace(CDC& dc, const CRect& client) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool column() const { return m_layout >= 2; }
    int IndexOf(int id) const;
    int Resolve(int index, int id) const;
    int Extent(const TabItem& t) const { return column() ? t.rect.Height() : t.rect.Width(); }
    void ApplyDefaults(CSkinButton& b) const;
    void Relayout();
    void PlaceScrollButtons();
    void BuildPages();
    void ShowScrollButtons();
    void PlaceTabs();
    void BuildRegions();

    std::vector<std::unique_ptr<TabItem>> m_tabs;
    int m_stripId = 0;
    std::unique_ptr<CBitmap> m_bitmaps[12];
    int m_layout = 0;
    std::unique_ptr<CSkinButton> m_backward;
    std::unique_ptr<CSkinButton> m_forward;
    CRect m_backRect, m_forwardRect, m_tabArea;
    std::vector<TabPage> m_pages;
    int m_currentPage = -1;
    COLORREF m_start = 0x00C0C0C0, m_end = 0x00C0C0C0, m_base = 0x00C0C0C0;
    int m_gradientDirection = 0;
    COLORREF m_textColors[3] = {0, 0, 0};
    int m_fontStyles[3] = {0, 0, 0};
    int m_fontHeights[3] = {12, 12, 12};
    int m_offsets[6] = {0, 0, 0, 0, 0, 0};
    int m_overlap = 1;
    int m_indentWidth = 0;
    int m_marginX = 0, m_marginY = 0;
    int m_lock = 0;
    int m_suspended = 0;
    int m_current = -1;
};
