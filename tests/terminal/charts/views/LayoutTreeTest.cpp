// The split tree of the custom layouts: child rectangles against the
// float32 oracle (layout_oracle.py), minimum sizes, the limits of the tree,
// collapsing deleted units and the drags of split lines.

#include "tests/terminal/charts/views/LayoutTestSupport.h"

#include "terminal/view/units/UnitTypes.h"

#include "platform/ini/Profile.h"

namespace {

using layouttest::ExpectRect;

// Builds small split trees and compares the rectangles, ratios, heap positions and message boxes
// they give with fixed expectations. A split turns a leaf into an inner node with two children,
// and slot numbers name the units while heap positions name their places in the tree. Ratios
// change first through splits, collapses or drags, and a layout pass then turns them into pixels.
// The drag test also sends a layout through its file and back, where ratios are kept as whole
// numbers.
class LayoutTree : public layouttest::LayoutFixture {};

// Whole shares land one pixel short: 50 % of 1000 gives 499 and 81 % of 100 gives 80. 33.7 as a
// float lies slightly above 33.7, so its share of 1000 is 337 and not 336.
TEST_F(LayoutTree, ChildRectanglesAgainstTheOracle)
{
    UnitCreateInfo info;
    CPlaceholderUnit leafUnit(info, UT_ZST);
    struct Case {
        const char* what;
        // The second child gets the rest of 100, so a case states one ratio.
        float ratio1;
        // 1 puts the children side by side, -1 stacks them, 0 stands for no split.
        int dir;
        RECT parent;
        int fixed1, fixed2; // along the split; fixed width of a leaf across it below
        // Gives the first child a unit. A leaf with a fixed width of 300 in a parent of 200 keeps
        // its 300 instead of being cut to the parent.
        bool leaf1;
        RECT r1, r2;
    } cases[] = {
        // layout_oracle.py: 0 50 1000 -> 499, 0 33.333 100 -> 33, 0 33.7 1000 -> 337, 0 50 600 -> 299.
        {"50 % of 1000", 50, 1, {0, 0, 1000, 600}, 0, 0, false, {0, 0, 499, 600}, {499, 0, 1000, 600}},
        {"33.333 % of 100", 33.333f, 1, {0, 0, 100, 50}, 0, 0, false, {0, 0, 33, 50}, {33, 0, 100, 50}},
        {"33.7 % of 1000 as a float", 33.7f, 1, {0, 0, 1000, 600}, 0, 0, false, {0, 0, 337, 600}, {337, 0, 1000, 600}},
        {"stacked 50 % of 600", 50, -1, {0, 0, 800, 600}, 0, 0, false, {0, 0, 800, 299}, {0, 299, 800, 600}},
        {"a fixed height above the parent's takes it", 50, -1, {0, 0, 400, 100}, 120, 0, false, {0, 0, 400, 100},
         {0, 0, 0, 0}},
        {"a fixed height equal to the parent's does not", 50, -1, {0, 0, 400, 100}, 100, 0, false, {0, 0, 400, 100},
         {0, 100, 400, 100}},
        {"a fixed width equal to the parent's takes it", 50, 1, {0, 0, 200, 100}, 200, 0, false, {0, 0, 200, 100},
         {0, 0, 0, 0}},
        {"a minimum of 50 over a share of 39", 40, -1, {0, 0, 300, 100}, 50, 0, false, {0, 0, 300, 50},
         {0, 50, 300, 100}},
        {"a share of 80 over a minimum of 50", 81, -1, {0, 0, 300, 100}, 50, 0, false, {0, 0, 300, 80},
         {0, 80, 300, 100}},
        {"the second child's minimum", 50, -1, {0, 0, 300, 100}, 0, 70, false, {0, 0, 300, 30}, {0, 30, 300, 100}},
        {"a second child's minimum above the parent's takes it", 50, 1, {10, 0, 110, 100}, 0, 150, false,
         {0, 0, 0, 0}, {10, 0, 110, 100}},
        {"a leaf's minimum width reaches past its parent", 50, 1, {0, 0, 200, 100}, 300, 0, true, {0, 0, 300, 100},
         {0, 0, 0, 0}},
        {"a first child below 1 % has nothing", 0.5f, 1, {0, 0, 200, 100}, 0, 0, false, {0, 0, 0, 0},
         {0, 0, 200, 100}},
        {"a first child above 99 % has it all", 99.5f, -1, {0, 0, 200, 100}, 0, 0, false, {0, 0, 200, 100},
         {0, 0, 0, 0}},
        {"no direction changes nothing", 50, 0, {0, 0, 200, 100}, 0, 0, false, {1, 2, 3, 4}, {5, 6, 7, 8}},
    };
    auto view = Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SplitInfo parent, a, b;
        parent.rect = c.parent;
        parent.splitDir = c.dir;
        a.ratio = c.ratio1;
        b.ratio = 100 - c.ratio1;
        // Recognisable values beforehand: the case without a direction must leave them as they
        // are, and a child that gets nothing must have them overwritten with zeros.
        a.rect = RECT{1, 2, 3, 4};
        b.rect = RECT{5, 6, 7, 8};
        (c.dir == -1 ? a.fixedHeight : a.fixedWidth) = c.fixed1;
        (c.dir == -1 ? b.fixedHeight : b.fixedWidth) = c.fixed2;
        if (c.leaf1)
            a.unit = &leafUnit;
        view->ComputeChildRects(&a, &b, &parent);
        ExpectRect(a.rect, c.r1.left, c.r1.top, c.r1.right, c.r1.bottom);
        ExpectRect(b.rect, c.r2.left, c.r2.top, c.r2.right, c.r2.bottom);
    }
}

TEST_F(LayoutTree, ASplitMakesTheUnitItsSlotAndItsBar)
{
    auto view = Make();
    view->CreateRootUnit(UT_ZST, 0, 0, 0, 0);
    // The sixth argument counts user groups from 0 and the tree stores it plus 4, so 1 reads back
    // as group 5 and binds to groupStock[1].
    ASSERT_EQ(view->SplitUnitAt(0, UT_FXT, 100, 1, 50, 1, 1, 0), 1);
    ASSERT_EQ(view->UnitCount(), 2);
    ExpectRect(view->unitRects[0], 0, 0, 499, 600);
    ExpectRect(view->unitRects[1], 499, 0, 1000, 600);
    ASSERT_EQ(view->splitterBars.size(), 1u);
    // The bar can be caught two pixels to either side of the line at 499.
    ExpectRect(view->splitterBars[0].hit, 497, 0, 501, 600);
    const SplitNode* leaf = view->LeafOfSlot(1);
    ASSERT_NE(leaf, nullptr);
    // Heap numbering: the children of position i are 2i+1 and 2i+2, so the root's second child is
    // 2.
    EXPECT_EQ(leaf->data.heapIndex, 2);
    EXPECT_EQ(leaf->data.group, 5);
    EXPECT_EQ(leaf->data.isControl, 1);
    EXPECT_EQ(view->slotGroups[1], 5);
    EXPECT_EQ(view->UnitAt(1)->stockNo, view->groupStock[1]) << "bound to its group's security";
    const SplitNode* inner = view->root();
    EXPECT_EQ(inner->data.unit, nullptr);
    EXPECT_EQ(inner->data.unitType, -1);
    EXPECT_EQ(inner->data.isUngrouped, 1);
    // Layout: the unit sits inside its one-pixel frame.
    view->LayoutAll(1);
    // The frame takes a pixel at the left and top only; right and bottom stay on the slot's edge.
    ExpectRect(view->UnitAt(1)->rect, 500, 1, 1000, 600);
}

// Two limits are tried apart: a deep, narrow tree runs out of positions with 10 units, a shallow
// one runs out of units far from the last position.
TEST_F(LayoutTree, TheFiftyFirstUnitAndPosition511AreRefused)
{
    {
        auto view = Make();
        view->CreateRootUnit(-1, -1, 0, 0, 0);
        // Always the first child: positions 1, 3, 7 ... 511.
        for (int i = 0; i < 9; ++i)
            ASSERT_EQ(view->SplitUnitAt(0, -1, -1, 1, 50, 0, 0, 0), 1) << i;
        EXPECT_EQ(view->LeafOfSlot(0)->data.heapIndex, 511);
        // The children would need positions 1023 and 1024. The refusal returns 0, leaves the tree
        // as it was and shows one message.
        EXPECT_EQ(view->SplitUnitAt(0, -1, -1, 1, 50, 0, 0, 0), 0);
        EXPECT_EQ(view->UnitCount(), 10);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], u"不要再亂折騰啦,偶受不了的啦!"_qs);
    }
    boxes.clear();
    auto view = Make(2000, 2000);
    view->CreateRootUnit(-1, -1, 0, 0, 0);
    // Breadth first, the shallowest leaf each time.
    auto shallowest = [&]() -> SplitNode* {
        for (int k = 0; k < kLayoutHeapSize; ++k)
            if (SplitNode* n = view->NodeAt(k); n && n->IsLeaf())
                return n;
        return nullptr;
    };
    // 49 splits make 50 units. Filled breadth first they reach position 98 at most, so the
    // position limit cannot be what refuses the next one.
    for (int i = 1; i < kMaxUnits; ++i)
        ASSERT_EQ(view->SplitLeaf(shallowest(), -1, -1, i % 2 ? 1 : -1, 50, 0, 0, 0), 1) << i;
    EXPECT_EQ(view->UnitCount(), 50);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(view->SplitLeaf(shallowest(), -1, -1, 1, 50, 0, 0, 0), 0);
    EXPECT_EQ(view->UnitCount(), 50);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(LayoutTree, CollapsingGivesTheSiblingTheArea)
{
    auto view = Make();
    view->CreateRootUnit(-1, -1, 0, 0, 0);
    ASSERT_EQ(view->SplitUnitAt(0, -1, -1, 1, 50, 0, 0, 0), 1);
    ASSERT_EQ(view->SplitUnitAt(1, -1, -1, -1, 50, 0, 0, 0), 1);
    view->LayoutAll(1);
    // The lower right unit first, then the upper right one.
    SplitNode* lower = view->LeafOfSlot(2);
    SplitNode* upper = view->LeafOfSlot(1);
    // A collapse moves ratios only: the sibling goes to 100, the node to 0, and the nodes stay
    // readable in the tree afterwards.
    EXPECT_EQ(view->CollapseNode(lower), upper->parent);
    EXPECT_FLOAT_EQ(upper->data.ratio, 100);
    EXPECT_FLOAT_EQ(lower->data.ratio, 0);
    SplitNode* right = upper->parent;
    // The sibling below is already at 0, so nothing is left in the right half; it goes to 0 as
    // well and the left unit rises to 100.
    EXPECT_EQ(view->CollapseNode(upper), view->root()) << "the parent collapses with it";
    EXPECT_FLOAT_EQ(right->data.ratio, 0);
    EXPECT_FLOAT_EQ(view->LeafOfSlot(0)->data.ratio, 100);
    view->hiddenFlags[1] = view->hiddenFlags[2] = 1;
    view->LayoutAll(3);
    ExpectRect(view->unitRects[0], 0, 0, 1000, 600);
    // The root has no sibling to take its area.
    EXPECT_EQ(view->CollapseNode(view->root()), nullptr);
}

TEST_F(LayoutTree, DragsOfTheSplitLine)
{
    Pad("drag", "[DEAFULTGP]\r\nUnitNum=2\r\n");
    auto view = Make();
    ASSERT_EQ(view->ReadLayout("drag"), 1);
    view->LayoutAll(1);
    SplitNode* root = view->root();
    // Hovering comes first, as it finds the bar under the pointer; the press then takes hold of it
    // and the release applies the new ratio.
    auto drag = [&](int from, int to) {
        view->HoverBars(from, 300);
        EXPECT_EQ(view->hoverBarDir, 1);
        view->BeginDrag(from, 300);
        EXPECT_EQ(view->dragging, 1);
        view->EndDrag(to, 300);
        EXPECT_EQ(view->dragging, 0);
        EXPECT_EQ(view->draggedBar, nullptr);
    };
    // Both ends are refused: a line at 2 % or 98 % leaves the ratio at 50.
    drag(499, 20); // 2 %
    EXPECT_FLOAT_EQ(root->first->data.ratio, 50);
    drag(499, 980); // 98 %
    EXPECT_FLOAT_EQ(root->first->data.ratio, 50);
    // 500 of 1000 is 50 % again, which places the line back at 499.
    drag(499, 500);
    EXPECT_FLOAT_EQ(root->first->data.ratio, 50);
    EXPECT_FLOAT_EQ(root->second->data.ratio, 50);
    ExpectRect(view->unitRects[0], 0, 0, 499, 600);
    // Dragged to 66.3 %: the new unit holds 33.7 %, written as 33.
    drag(499, 663);
    // 100 - 66.3, compared with a tolerance because the subtraction is done in floats.
    EXPECT_NEAR(root->second->data.ratio, 33.7, 1e-4);
    ExpectRect(view->unitRects[0], 0, 0, 663, 600);
    ASSERT_TRUE(view->WriteLayout(-1));
    EXPECT_EQ(GetPrivateProfileIntA("STEP1", "SplitRatio", 0, PadPath("drag.sp").c_str()), 33u);
    // A second view reads the file afresh, so it shows the fraction lost on saving: 33.7 comes
    // back as 33.
    auto back = Make();
    ASSERT_EQ(back->ReadLayout("drag"), 1);
    EXPECT_FLOAT_EQ(back->root()->second->data.ratio, 33);
    // Away from a bar the pointer is no drag.
    view->HoverBars(200, 300);
    EXPECT_EQ(view->hoverBarDir, 0);
    view->BeginDrag(200, 300);
    EXPECT_EQ(view->dragging, 0);
    // A unit with a locked width keeps the line where it is.
    view->LeafOfSlot(1)->data.fixedWidth = 100;
    // The drag still begins and ends as usual; just the ratio is left alone.
    drag(663, 400);
    EXPECT_NEAR(root->second->data.ratio, 33.7, 1e-4);
}

TEST_F(LayoutTree, ExchangedUnitsTakeEachOthersPlace)
{
    auto view = Make(400, 300);
    view->CreateRootUnit(UT_ZST, 0, 0, 0, 0);
    ASSERT_EQ(view->SplitUnitAt(0, UT_FXT, 100, 1, 50, 3, 1, 1), 1);
    CUnit* a = view->UnitAt(0);
    CUnit* b = view->UnitAt(1);
    // Swapping exchanges the places in the tree. Slot numbers and unit objects stay together, and
    // group and ungrouped mark travel with their unit.
    view->SwapUnits(0, 1);
    view->LayoutAll(1);
    EXPECT_EQ(view->LeafOfSlot(0)->data.heapIndex, 2);
    EXPECT_EQ(view->LeafOfSlot(1)->data.heapIndex, 1);
    EXPECT_EQ(view->LeafOfSlot(1)->data.group, 7);
    EXPECT_EQ(view->LeafOfSlot(1)->data.isUngrouped, 1);
    ExpectRect(view->unitRects[1], 0, 0, 199, 300);
    ExpectRect(view->unitRects[0], 199, 0, 400, 300);
    EXPECT_EQ(view->UnitAt(0), a);
    EXPECT_EQ(view->UnitAt(1), b);
    // With two units slot 5 does not exist, and the call changes nothing.
    view->SwapUnits(0, 5); // beyond the units
    EXPECT_EQ(view->LeafOfSlot(0)->data.heapIndex, 2);
}

} // namespace
