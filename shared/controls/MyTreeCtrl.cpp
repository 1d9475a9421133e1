/*
 * Draws a tree straight through Qt or, in a non-zero background mode, composes it in memory over a
 * picture that a subclass supplies through DrawBackground. The paint and RenderTree share Compose,
 * so both give the same picture. Each paint is also counted and announced to the parent window by
 * a posted message.
 */
#include "shared/controls/MyTreeCtrl.h"

#include "shared/controls/ControlWnd.h"
#include "shared/controls/PaintHelper.h"

#include <QPaintEvent>
#include <QPainter>

CMyTreeCtrl::CMyTreeCtrl(int backgroundMode, QWidget* parent) : QTreeWidget(parent), m_backgroundMode(backgroundMode)
{
    setHeaderHidden(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMyTreeCtrl::ExpandItem(QTreeWidgetItem* item, bool expand)
{
    // An item of another tree is refused, as is null.
    if (!item || item->treeWidget() != this)
        return;
    setUpdatesEnabled(false);
    item->setExpanded(expand);
    setUpdatesEnabled(true);
    viewport()->update();
}

void CMyTreeCtrl::DrawBackground(CDC*, int, int, int, int) {}

QImage CMyTreeCtrl::Compose(const QRegion& region)
{
    const QSize size = viewport()->size();
    QImage tree(size, QImage::Format_RGB32);
    tree.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is returned or read through a CDC.
        QPainter p(&tree);
        drawTree(&p, region);
    }
    if (m_backgroundMode == 0)
        return tree;
    QImage back(size, QImage::Format_RGB32);
    back.fill(Qt::white);
    {
        CDC dc(&back);
        DrawBackground(&dc, 0, 0, size.width(), size.height());
        // Pixels of exactly 0x00FFFFFF let the background through, wherever they occur in the tree
        // picture, which is why it was filled with white.
        CDC src(&tree);
        CPaintHelper::DrawTransparentFromDC(&dc, 0, 0, size.width(), size.height(), &src, size.width(), size.height(),
                                            0x00FFFFFF);
    }
    return back;
}

QImage CMyTreeCtrl::RenderTree()
{
    // Qt delays item layout, so pending changes are applied first; otherwise the picture could
    // show old rows.
    executeDelayedItemsLayout();
    return Compose(QRegion(viewport()->rect()));
}

void CMyTreeCtrl::paintEvent(QPaintEvent* e)
{
    ++m_paints;
    if (HWND parent = controls::WindowOf(parentWidget()))
        PostMessage(parent, WM_TREEPAINTED, 0, 0);
    if (m_backgroundMode == 0 || viewport()->width() <= 0 || viewport()->height() <= 0) {
        QTreeWidget::paintEvent(e);
        return;
    }
    const QImage picture = Compose(e->region());
    QPainter p(viewport());
    p.drawImage(0, 0, picture);
}

QTreeWidgetItem* GetTreeItemByRow(QTreeWidget* tree, int row)
{
    if (!tree || row < 0)
        return nullptr;
    // Rows are counted depth first, skipping what lies under collapsed items. With root A expanded
    // over B and C, both collapsed, and then root D, rows 0 to 3 are A, B, C, D. Levels below
    // grandchildren are not counted.
    int n = 0;
    for (int r = 0; r < tree->topLevelItemCount(); ++r) {
        QTreeWidgetItem* root = tree->topLevelItem(r);
        if (n++ == row)
            return root;
        if (!root->isExpanded())
            continue;
        for (int c = 0; c < root->childCount(); ++c) {
            QTreeWidgetItem* child = root->child(c);
            if (n++ == row)
                return child;
            if (!child->isExpanded())
                continue;
            for (int g = 0; g < child->childCount(); ++g)
                if (n++ == row)
                    return child->child(g);
        }
    }
    return nullptr;
}
