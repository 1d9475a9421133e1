/*
 * Runs CMyTreeCtrl through row look-up, expanding, paint counting and layered drawing. Three of
 * the tests share a fixture that fills a small four-level tree and parents it to a recording
 * OwnerWindow, so results can be read from the tree itself or from the messages its owner
 * received. Messages are pumped before they are counted.
 */
#include "shared/controls/MyTreeCtrl.h"

#include "ControlTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

QTreeWidgetItem* Add(QTreeWidgetItem* parent, const QString& text)
{
    auto* item = new QTreeWidgetItem(parent, QStringList{text});
    return item;
}

// The owner is declared before the tree because members are destroyed in reverse order, so the
// tree goes while its owner still exists.
struct Tree {
    OwnerWindow owner;
    CMyTreeCtrl tree{0, &owner};
    QTreeWidgetItem* roots[3];
    Tree()
    {
        tree.setGeometry(0, 0, 200, 280);
        for (int r = 0; r < 3; ++r) {
            roots[r] = new QTreeWidgetItem(&tree, QStringList{u"root %1"_qs.arg(r)});
            for (int c = 0; c < 3; ++c) {
                QTreeWidgetItem* child = Add(roots[r], u"child %1.%2"_qs.arg(r).arg(c));
                for (int g = 0; g < 2; ++g) {
                    QTreeWidgetItem* grand = Add(child, u"grand %1.%2.%3"_qs.arg(r).arg(c).arg(g));
                    Add(grand, u"deep"_qs);
                }
            }
        }
        owner.show();
        // An ASSERT cannot be used in a constructor, so a window that fails to show is recorded
        // and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }
};

} // namespace

TEST(TreeCtrlBase, RowToItemFollowsExpandedBranches)
{
    Tree t;
    EXPECT_EQ(GetTreeItemByRow(&t.tree, 0), t.roots[0]);
    EXPECT_EQ(GetTreeItemByRow(&t.tree, 2), t.roots[2]);
    EXPECT_EQ(GetTreeItemByRow(&t.tree, 3), nullptr);
    EXPECT_EQ(GetTreeItemByRow(&t.tree, -1), nullptr);
    EXPECT_EQ(GetTreeItemByRow(nullptr, 0), nullptr);

    // The three children take rows 1 to 3 and push root 1 from row 1 to row 4.
    t.tree.ExpandItem(t.roots[0]);
    EXPECT_EQ(GetTreeItemByRow(&t.tree, 1), t.roots[0]->child(0));
    EXPECT_EQ(GetTreeItemByRow(&t.tree, 3), t.roots[0]->child(2));
    EXPECT_EQ(GetTreeItemByRow(&t.tree, 4), t.roots[1]);

    // Third level counted, fourth not, even when expanded.
    QTreeWidgetItem* child = t.roots[0]->child(1);
    t.tree.ExpandItem(child);
    t.tree.ExpandItem(child->child(0));
    // Rows now run root 0, child 0.0, child 0.1, its two grands, child 0.2, root 1.
    EXPECT_EQ(GetTreeItemByRow(&t.tree, 3), child->child(0));
    EXPECT_EQ(GetTreeItemByRow(&t.tree, 4), child->child(1));
    EXPECT_EQ(GetTreeItemByRow(&t.tree, 5), t.roots[0]->child(2));
    EXPECT_EQ(GetTreeItemByRow(&t.tree, 6), t.roots[1]);
    // The rows agree with what the view shows.
    for (int row = 0; row < 7; ++row) {
        QTreeWidgetItem* item = GetTreeItemByRow(&t.tree, row);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(t.tree.visualItemRect(item).isValid()) << row;
    }
}

TEST(TreeCtrlBase, EveryPaintIsReportedToTheParent)
{
    Tree t;
    // Showing the window may already have caused paints, so their reports are dropped first.
    t.owner.messages.clear();
    t.tree.viewport()->repaint();
    plat::PumpMessages();
    EXPECT_GE(t.owner.count(WM_TREEPAINTED), 1);
    EXPECT_GE(t.tree.paintCount(), 1);
}

TEST(TreeCtrlBase, LargeBranchExpandsInOnePaint)
{
    Tree t;
    for (int i = 0; i < 500; ++i)
        Add(t.roots[1], u"more %1"_qs.arg(i));
    // Painting now settles what the added items left pending, so the count taken next is a steady
    // base.
    t.tree.viewport()->repaint();
    const int before = t.tree.paintCount();
    t.tree.ExpandItem(t.roots[1]);
    EXPECT_EQ(t.tree.paintCount(), before) << "no paint while expanding";
    t.tree.viewport()->repaint();
    EXPECT_EQ(t.tree.paintCount(), before + 1);
    EXPECT_TRUE(t.roots[1]->isExpanded());
    t.tree.ExpandItem(nullptr);
}

namespace {
// Fills the background with one colour other than white, so a single pixel tells whether it shows
// through.
class StripedTree : public CMyTreeCtrl {
public:
    StripedTree() : CMyTreeCtrl(1) {}

protected:
    void DrawBackground(CDC* dc, int left, int top, int right, int bottom) override
    {
        CRect r(left, top, right, bottom);
        dc->FillSolidRect(&r, 0x00336699);
    }
};
} // namespace

TEST(TreeCtrlBase, LayeredModeShowsTheBackgroundThroughWhite)
{
    StripedTree tree;
    tree.resize(150, 100);
    new QTreeWidgetItem(&tree, QStringList{u"item"_qs});
    tree.show();
    const QImage layered = tree.RenderTree();
    // This point is near the bottom right corner, away from the one item in the top row.
    EXPECT_EQ(Px(layered, 140, 90), 0x00336699u);
    CMyTreeCtrl plain(0);
    plain.resize(150, 100);
    plain.show();
    EXPECT_EQ(Px(plain.RenderTree(), 140, 90), 0x00FFFFFFu);
}
