#pragma once
// The header of the report list: flat, painted in its own colours, with a
// red up or green down triangle on the sorted column. A click on a column
// turns into a sort request (0x5538) posted to its list.

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QWidget>

#include <string>
#include <vector>

constexpr UINT WM_WT_SORTLIST = 0x5538;
// Header item formats.
constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_RIGHT = 0x0001;
constexpr int HDF_CENTER = 0x0002;
constexpr int HDF_OWNERDRAW = 0x8000;
constexpr int HDF_STRING = 0x4000;

class CXHeaderCtrl : public QWidget, public plat::Wnd {
public:
    static constexpr int kMaxKinds = 40;
    static constexpr int kHeight = 20;

    explicit CXHeaderCtrl(QWidget* parent = nullptr);
    ~CXHeaderCtrl() override;

    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void SetBackColour(COLORREF colour);
    void SetTextColour(COLORREF colour);
    COLORREF BackColour() const { return m_backColour; }
    COLORREF TextColour() const { return m_textColour; }
    // Kinds 1 integer and 3 decimal are kept as given, anything else as 2.
    void SetColumnKind(int column, int kind);
    int GetColumnKind(int column) const;
    // Sets the sort state and asks the list to sort; sortBusy is untouched.
    void SortByColumn(int column, int direction);
    void ClearSortColumn() { m_sortColumn = -1; }
    CFont* GetFont() { return &m_font; }

    void SetListWindow(HWND list) { m_listWindow = list; }
    HWND ListWindow() const { return m_listWindow; }
    int sortBusy() const { return m_sortBusy; }
    void setSortBusy(int busy) { m_sortBusy = busy; }
    int sortColumn() const { return m_sortColumn; }
    int sortDirection() const { return m_sortDirection; }

    // Columns (the list keeps its layout here). Texts are display bytes.
    int InsertItem(int column, const std::string& text, int width, int format);
    bool DeleteItem(int column);
    int GetItemCount() const { return int(m_items.size()); }
    bool GetItemRect(int column, RECT* rect) const;
    int GetItemWidth(int column) const;
    void SetItemWidth(int column, int width);
    // The text, at most maxChars bytes; false for a column that is not there.
    bool GetItemText(int column, std::string* text, int maxChars = 127) const;
    int GetItemFormat(int column) const;
    int TotalWidth() const;
    // The list's horizontal scroll position.
    void SetScrollX(int x);
    int ScrollX() const { return m_scrollX; }

    // Re-reads the four system colours (after a system colour change).
    void ReloadSystemColours();
    // Paints the header into a DC of the header's size.
    void PaintTo(CDC* dc, const CRect& clip);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Item {
        std::string text;
        int width;
        int format;
    };
    void OnLButtonDown(int x, int y);

    std::vector<Item> m_items;
    COLORREF m_highlightColour, m_shadowColour, m_backColour, m_textColour;
    int m_sortBusy = 0;
    int m_sortColumn = 0;
    int m_sortDirection = 0;
    int m_kinds[kMaxKinds] = {};
    HWND m_listWindow = nullptr;
    CFont m_font;
    int m_scrollX = 0;
};
