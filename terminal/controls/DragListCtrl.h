#pragma once
// The security list of dialogs and panes whose rows can be dragged onto a
// chart view, which then shows the dropped security, or onto a rich text
// pane, whose parent then receives it. Each row's item data names what is
// dragged: a security number, or (security drop off) a packed item
// reference for chart views only. Item data -1 drags but drops nothing.

#include "platform/wnd/Wnd.h"

#include <QPoint>
#include <QTreeWidget>

#include <memory>
#include <string>

class QLabel;

constexpr UINT WM_LIST_DROP_TEXT = 2226;   // to the rich text pane's parent
constexpr UINT WM_LIST_DROP_KEY = 2231;    // to the chart view: its list key
constexpr UINT WM_LIST_DROP_ITEM = 2137;   // to the chart view: a packed item

// What a chart view offers to drops from a list; the view is also a window
// (plat::Wnd) that receives the messages above.
class CListDropView {
public:
    virtual ~CListDropView() = default;
    // Non-zero when the security is in the view's own list and now shown.
    virtual int FindInStockList(const char* code, int key) = 0;
    // Leaves the view without a security list (current none).
    virtual void ClearStockList() = 0;
};

// What the last drop left for its receiver.
struct DroppedSecurity {
    std::string code;
    int market = 0;
};
const DroppedSecurity& DroppedOnChart();
const DroppedSecurity& DroppedOnText();
// The point of the last item drop, in the view's client coordinates.
QPoint DropPoint();

// Finds the code and market of a security number; false when there is no
// such security. The default asks the terminal's security table; programs
// with a table of their own install theirs (null restores the default).
using DropSecurityLookup = bool (*)(DWORD number, DroppedSecurity* out);
void SetDropSecurityLookup(DropSecurityLookup lookup);

class CDragListCtrl : public QTreeWidget {
public:
    explicit CDragListCtrl(QWidget* parent = nullptr);
    ~CDragListCtrl() override;

    void SetSecurityDrop(BOOL securityDrop) { m_securityDrop = securityDrop; }

    // Rows of one or more columns; the texts are display (Big5) bytes.
    int InsertItem(int row, const char* text);
    BOOL SetItemText(int row, int column, const char* text);
    BOOL SetItemData(int row, DWORD data);
    DWORD GetItemData(int row) const;
    int GetItemCount() const { return topLevelItemCount(); }

    bool dragging() const { return m_dragging; }
    int draggedRow() const { return m_dragRow; }
    // The window a drop would go to now, or null.
    QWidget* dropTarget() const { return m_target; }
    const QLabel* dragImage() const { return m_dragImage.get(); }

    // The innermost widget under a screen point (the drag image excluded).
    QWidget* WindowFromPoint(const QPoint& global) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void BeginDrag(int row, const QPoint& global);
    void DragMove(const QPoint& global);
    void Drop(const QPoint& global);
    void EndDrag();
    bool Accepts(QWidget* w) const;

    std::unique_ptr<QLabel> m_dragImage;
    bool m_dragging = false;
    int m_dragRow = -1;
    DWORD m_dragData = 0;
    QWidget* m_target = nullptr;
    BOOL m_securityDrop = TRUE;
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_cursorSet = false;
};
