#pragma once
// The tree inside the terminal's side trees: it tells its parent after every
// paint (message 2174) so the parent can follow with its own scroll bar,
// expands a branch in one step, and maps a visible row to its item. A
// non-zero background mode lays the tree over a background drawn by
// DrawBackground, white being see-through.

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QTreeWidget>

constexpr UINT WM_TREEPAINTED = WM_USER + 1774; // 2174

class CMyTreeCtrl : public QTreeWidget {
public:
    explicit CMyTreeCtrl(int backgroundMode = 0, QWidget* parent = nullptr);

    int backgroundMode() const { return m_backgroundMode; }
    // Expands or collapses a branch with drawing held until it is done, so
    // it shows in one step.
    void ExpandItem(QTreeWidgetItem* item, bool expand = true);
    // Paints of the tree so far (for owners that follow them).
    int paintCount() const { return m_paints; }
    // The picture as the screen shows it.
    QImage RenderTree();

protected:
    virtual void DrawBackground(CDC* dc, int left, int top, int right, int bottom);
    void paintEvent(QPaintEvent* e) override;

private:
    QImage Compose(const QRegion& region);

    int m_backgroundMode;
    int m_paints = 0;
};

// The item shown in visible row `row` (0-based) counting roots, their
// children and grandchildren under expanded parents; null past the last.
QTreeWidgetItem* GetTreeItemByRow(QTreeWidget* tree, int row);
