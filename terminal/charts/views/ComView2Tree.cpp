// The split tree of the custom layout view: units made by splitting,
// the rectangles of every node with their minimum sizes, the split lines the
// user drags, collapsing a deleted unit, exchanging two units and the step
// list the file is written from.

#include "terminal/charts/views/ComView2.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"

#include "platform/gdi/Gdi.h"
#include "shared/ui/AppMessageBox.h"

#include <algorithm>

namespace {

// The percent factor as the layouts compute with it: a float, so that a
// share of a whole number of pixels comes out one short.
constexpr float kLayoutPercent = 0.01f;

// Tests for the all-zero rectangle given to a collapsed side, not for zero area: {5, 5, 5, 5} does
// not count as empty.
bool Com2EmptyRect(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }
bool Com2Holds(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

int Com2Share(int origin, float ratio, int extent)
{
    return static_cast<int>(static_cast<double>(origin) +
                            static_cast<double>(ratio) * static_cast<double>(kLayoutPercent) * extent);
}

// The hit area reaches two pixels to each side of the line. With the line at x = 300 it runs from
// 298 to 302, the right end exclusive. Any other direction gives an empty rectangle, which
// Com2Holds can't match.
RECT Com2BarRect(int dir, const RECT& a, const RECT& b)
{
    if (dir == 1)
        return RECT{a.right - 2, a.top, b.left + 2, b.bottom};
    if (dir == -1)
        return RECT{a.left, a.bottom - 2, b.right, b.top + 2};
    return RECT{};
}

} // namespace

// While a layout is being read the message is suppressed once the counter is above zero, so a file
// with many surplus units does not raise a box for each.
void CComView2::ShowLayoutFull()
{
    if (readingLayout && fullMessagesShown > 0)
        return;
    ++fullMessagesShown;
    AppMessageBox(GetSafeHwnd(), "不要再乱折腾啦,偶受不了的啦!", MB_ICONINFORMATION);
}

// Takes the group index g, not the stored group, which is g + 4. Thus -2 and -1 are stored as 2
// and 3, and 0 to 7 as 4 to 11. An index outside these yields stock 0.
int CComView2::FirstStockOfGroupIndex(int g) const
{
    if (g == -1)
        return szIndexStock;
    if (g == -2)
        return shIndexStock;
    if (g >= 0 && g <= 7)
        return groupStock[g];
    return 0;
}

// Writes the parallel per-slot arrays together so they stay in step. It does not raise
// m_table.count, which the caller does afterwards, and it clears the hidden flag, so a caller
// wanting a hidden unit sets that flag after this call.
void CComView2::FillSlot(int slot, CUnit* unit, int type, int style, const RECT& r, int group)
{
    m_table.units[slot] = unit;
    unitTypes[slot] = static_cast<int16_t>(type);
    unitStyles[slot] = static_cast<int16_t>(style);
    unitRects[slot] = r;
    slotGroups[slot] = static_cast<int16_t>(group);
    hiddenFlags[slot] = 0;
    if (group >= 4 && group <= 11)
        BindUnit(unit, groupStock[group - 4]);
}

// Runs only while the tree has no root; later units come from SplitLeaf. The root takes the whole
// client area with ratio 100.
void CComView2::CreateRootUnit(int type, int style, int g, int control, int ungrouped)
{
    if (m_table.count >= kMaxUnits || m_nodes[0])
        return;
    const int slot = m_table.count;
    CreateUnit(FirstStockOfGroupIndex(g), type, style, slot, &m_table.units[slot]);
    if (!m_table.units[slot]) {
        // What the factory does not make becomes an empty unit, so the
        // table keeps no hole before the units after it.
        type = style = -1;
        CreateUnit(FirstStockOfGroupIndex(g), type, style, slot, &m_table.units[slot]);
    }
    auto node = std::make_unique<SplitNode>();
    SplitInfo& d = node->data;
    d.isControl = control;
    d.heapIndex = 0;
    d.rect = clientArea;
    d.splitDir = 0;
    d.style = static_cast<int16_t>(style);
    d.unitType = type;
    d.ratio = 100;
    d.group = static_cast<int16_t>(g + 4);
    d.isUngrouped = ungrouped;
    d.unit = m_table.units[slot];
    m_nodes[0] = std::move(node);
    FillSlot(slot, d.unit, type, style, d.rect, d.group);
    ++m_table.count;
}

int CComView2::SplitUnitAt(int slot, int type, int style, int dir, float ratio, int g, int control, int ungrouped)
{
    SplitNode* leaf = LeafOfSlot(slot);
    if (!leaf)
        return 0;
    return SplitLeaf(leaf, type, style, dir, ratio, g, control, ungrouped);
}

// Nodes are numbered as in a binary heap: the children of k are 2k + 1 and 2k + 2, so node 2 has 5
// and 6. The leaf's unit moves down into the first child, the new unit becomes the second with
// share c, and the old node turns into the inner one. Returns 1 on success, else 0.
int CComView2::SplitLeaf(SplitNode* node, int type, int style, int dir, float c, int g, int control, int ungrouped)
{
    if (!node || !node->IsLeaf())
        return 0;
    const int k = node->data.heapIndex;
    // Two limits apply: the number of units and the depth, since a lopsided tree can run out of
    // heap indexes while unit slots are still free.
    if (m_table.count >= kMaxUnits || 2 * k + 2 >= kLayoutHeapSize) {
        ShowLayoutFull();
        return 0;
    }
    // Shares at the ends snap to 0 or 100, which ComputeChildRects treats as one side taking
    // everything.
    if (c < 1)
        c = 0;
    else if (c > 99)
        c = 100;
    CUnit* existing = node->data.unit;
    const int existingSlot = existing ? existing->slot : -1;

    auto first = std::make_unique<SplitNode>();
    // The copy must be made before the node is reset below, or the existing unit and its settings
    // would be lost.
    first->data = node->data;
    first->data.heapIndex = 2 * k + 1;
    first->data.splitDir = 0;
    first->data.ratio = 100 - c;

    // Rectangle, ratio and heap index stay untouched, so the inner node keeps the place and share
    // the leaf had in its own parent.
    SplitInfo& inner = node->data;
    inner.splitDir = dir;
    inner.unit = nullptr;
    inner.isControl = 0;
    inner.unitType = -1;
    inner.style = -1;
    inner.group = -1;
    inner.isUngrouped = 1;
    // PropagateFixedSize fills these again from the two children.
    inner.fixedWidth = inner.fixedHeight = 0;

    const int slot = m_table.count;
    CreateUnit(FirstStockOfGroupIndex(g), type, style, slot, &m_table.units[slot]);
    if (!m_table.units[slot]) {
        type = style = -1;
        CreateUnit(FirstStockOfGroupIndex(g), type, style, slot, &m_table.units[slot]);
    }
    auto second = std::make_unique<SplitNode>();
    SplitInfo& d = second->data;
    d.heapIndex = 2 * k + 2;
    d.ratio = c;
    d.rect = RECT{};
    d.unitType = type;
    d.style = static_cast<int16_t>(style);
    d.group = static_cast<int16_t>(g + 4);
    d.isControl = control;
    d.isUngrouped = ungrouped;
    d.unit = m_table.units[slot];

    ComputeChildRects(&first->data, &second->data, &node->data);
    SplitterBar bar;
    bar.dir = dir;
    bar.hit = Com2BarRect(dir, first->data.rect, second->data.rect);
    bar.colour = SchemeColour(kSlotAxes);
    // The bar refers to the node by raw pointer, which LayoutSubtree uses to find it and EndDrag
    // to change the ratios. The node in m_nodes must outlive the bar.
    bar.node = node;
    splitterBars.push_back(bar);

    FillSlot(slot, d.unit, type, style, d.rect, d.group);
    // Must follow FillSlot, which clears the flag. A share of 0.5 was snapped to 0 above, so that
    // unit starts hidden.
    hiddenFlags[slot] = c < 1 ? 1 : 0;
    ++m_table.count;
    // Only the stored rectangle changes here. Neither unit is sent its new place until a layout
    // pass calls ResizeUnit.
    if (existingSlot >= 0 && existingSlot < kMaxUnits)
        unitRects[existingSlot] = first->data.rect;

    // m_nodes owns the nodes; parent, first and second are plain links. They are taken before the
    // moves, since get() gives null afterwards.
    first->parent = second->parent = node;
    node->first = first.get();
    node->second = second.get();
    m_nodes[static_cast<size_t>(2 * k + 1)] = std::move(first);
    m_nodes[static_cast<size_t>(2 * k + 2)] = std::move(second);
    return 1;
}

// Only the first child's ratio is read; the second gets what remains. A ratio under 1 or over 99
// gives everything to one side and a zero rectangle to the other, and returns before any minimum
// size is applied.
void CComView2::ComputeChildRects(SplitInfo* a, SplitInfo* b, const SplitInfo* p)
{
    if (!a || !b || !p || p->splitDir == 0)
        return;
    const RECT P = p->rect;
    const RECT zero{};
    RECT r1 = P, r2 = zero;
    if (a->ratio < 1 || a->ratio > 99) {
        if (a->ratio < 1) {
            r1 = zero;
            r2 = P;
        }
        a->rect = r1;
        b->rect = r2;
        return;
    }
    if (p->splitDir == -1) {
        const int H = P.bottom - P.top;
        // Example with top 0, height 400 and ratio 30: the line falls at 119. A first-side minimum
        // of 150 moves it to 150, and one of 500 gives the first side the whole height.
        int y = Com2Share(P.top, a->ratio, H);
        r1 = RECT{P.left, P.top, P.right, y};
        r2 = RECT{P.left, y, P.right, P.bottom};
        const int f1 = a->fixedHeight, f2 = b->fixedHeight;
        bool whole = false;
        if (f1 >= y - P.top) {
            if (f1 > H) {
                r1 = P;
                r2 = zero;
                whole = true;
            } else {
                y = P.top + f1;
            }
        } else if (f2 >= P.bottom - y) {
            if (f2 > H) {
                r2 = P;
                r1 = zero;
                whole = true;
            } else {
                y = P.bottom - f2;
            }
        }
        if (!whole)
            r1.bottom = r2.top = y;
    } else if (p->splitDir == 1) {
        const int W = P.right - P.left;
        int x = Com2Share(P.left, a->ratio, W);
        r1 = RECT{P.left, P.top, x, P.bottom};
        r2 = RECT{x, P.top, P.right, P.bottom};
        const int f1 = a->fixedWidth, f2 = b->fixedWidth;
        bool whole = false;
        if (f1 >= x - P.left) {
            // For widths a minimum equal to the full width already takes everything; for heights
            // it has to exceed the full height.
            if (f1 >= W) {
                r1 = P;
                r2 = zero;
                whole = true;
            } else {
                x = P.left + f1;
            }
        } else if (f2 >= P.right - x) {
            if (f2 >= W) {
                r2 = P;
                r1 = zero;
                whole = true;
            } else {
                x = P.right - f2;
            }
        }
        if (!whole)
            r1.right = r2.left = x;
    } else {
        r1 = P;
        r2 = zero;
    }
    a->rect = r1;
    b->rect = r2;
    // A unit is never drawn below its minimum, even past its parent's edge.
    for (SplitInfo* d : {a, b}) {
        // Inner nodes hold no unit and keep their exact share, so their own children are still
        // laid out within the parent.
        if (!d->unit)
            continue;
        if (d->fixedWidth > d->rect.right - d->rect.left)
            d->rect.right = d->rect.left + d->fixedWidth;
        if (d->fixedHeight > d->rect.bottom - d->rect.top)
            d->rect.bottom = d->rect.top + d->fixedHeight;
    }
}

// Walks from the node's parent to the root, bottom up because each level reads the sums of the one
// below. Minimums add along the split and take the larger across it: side by side, 100 by 80 and
// 150 by 60 need 250 by 80. The node's own minimum must be set before the call.
void CComView2::PropagateFixedSize(SplitInfo* data)
{
    if (!data)
        return;
    SplitNode* node = NodeAt(data->heapIndex);
    for (SplitNode* p = node ? node->parent : nullptr; p; p = p->parent) {
        if (!p->first || !p->second)
            break;
        const SplitInfo& a = p->first->data;
        const SplitInfo& b = p->second->data;
        if (p->data.splitDir == 1) {
            p->data.fixedWidth = a.fixedWidth + b.fixedWidth;
            p->data.fixedHeight = std::max(a.fixedHeight, b.fixedHeight);
        } else if (p->data.splitDir == -1) {
            p->data.fixedHeight = a.fixedHeight + b.fixedHeight;
            p->data.fixedWidth = std::max(a.fixedWidth, b.fixedWidth);
        }
    }
}

void CComView2::LayoutAll(int mode)
{
    if (m_table.count <= 0)
        return;
    if (SplitNode* r = root())
        r->data.rect = clientArea;
    // A lone root has no children, so LayoutSubtree would resize nothing; slot 0 gets the client
    // area directly.
    if (m_table.count == 1)
        ResizeUnit(0, clientArea, mode);
    else
        LayoutSubtree(root(), mode);
    Invalidate();
}

// Parents are computed before children, whose rectangles derive from the node's. A call on an
// inner node relies on that node's rectangle being current and leaves the rest of the layout
// alone, as EndDrag does.
void CComView2::LayoutSubtree(SplitNode* node, int mode)
{
    if (!node)
        return;
    if (node == root())
        node->data.rect = clientArea;
    if (node->first && node->second) {
        ComputeChildRects(&node->first->data, &node->second->data, &node->data);
        for (SplitterBar& bar : splitterBars)
            if (bar.node == node) {
                bar.dir = node->data.splitDir;
                // A bar beside a collapsed side gets an empty hit area, so it can't be hovered or
                // dragged.
                bar.hit = Com2EmptyRect(node->first->data.rect) || Com2EmptyRect(node->second->data.rect)
                              ? RECT{}
                              : Com2BarRect(bar.dir, node->first->data.rect, node->second->data.rect);
            }
        for (SplitNode* child : {node->first, node->second}) {
            if (child->IsLeaf()) {
                // The leaf and the slot table must name the same unit; otherwise the rectangle
                // would go to whatever unit holds that slot.
                if (child->data.unit && child->data.unit->slot >= 0 && child->data.unit->slot < m_table.count &&
                    m_table.units[child->data.unit->slot] == child->data.unit)
                    ResizeUnit(child->data.unit->slot, child->data.rect, mode);
            } else {
                LayoutSubtree(child, mode);
            }
        }
    }
    Invalidate();
}

// The unit is told its place before it is asked to paint. An empty unit, type UT_NONE with style
// -1, is filled with background and told its place, then nothing more.
void CComView2::ResizeUnit(int slot, const RECT& r, int mode)
{
    if (slot < 0 || slot >= kMaxUnits || !m_table.units[slot] || hiddenFlags[slot])
        return;
    CUnit* unit = m_table.units[slot];
    unitRects[slot] = r;
    const bool empty = unitTypes[slot] == UT_NONE && unitStyles[slot] == -1;
    if (empty)
        PaintEmptyUnit(slot);
    // The one-pixel inset leaves room for the frame. A rectangle from 0,0 to 200,100 becomes place
    // 1,1 and size 199 by 99, each pair packed low and high word.
    const uint32_t place = static_cast<uint32_t>(((r.left + 1) & 0xFFFF) | ((r.top + 1) & 0xFFFF) << 16);
    const uint32_t size =
        static_cast<uint32_t>(((r.right - r.left - 1) & 0xFFFF) | ((r.bottom - r.top - 1) & 0xFFFF) << 16);
    unit->ProcessMsg(UM_PLACE, place, size);
    if (empty)
        return;
    const int type = unitTypes[slot];
    const bool grid = type == UT_HQGRID;
    auto showGrid = [&] {
        const size_t s = static_cast<size_t>(slot);
        int block = gridBlock[s], category = gridCategory[s];
        // Pending settings are used once in place of what the grid currently shows. After that the
        // flag is cleared, and later layouts ask the grid itself, so the user's choice survives a
        // resize.
        if (!gridSettingsPending[s] && LayoutGridUnits::Get())
            LayoutGridUnits::Get()->Category(unit, &block, &category);
        gridSettingsPending[s] = 0;
        if (LayoutGridUnits::Get())
            LayoutGridUnits::Get()->ShowCategory(unit, block, category);
        if (LayoutGridUnits::Get())
            LayoutGridUnits::Get()->AutoRefresh(unit);
    };
    const bool listLike = type == UT_BIGVOL || type == UT_RADAR || type == UT_RMWARN;
    // Modes 0 and 1 repaint, passing the mode on. Mode 2 resets. In any other mode list-like units
    // are reset as well, while the rest, grids included, get a plain repaint.
    if (mode == 0 || mode == 1) {
        if (grid)
            showGrid();
        else
            unit->ProcessMsg(UM_PAINT, static_cast<uint32_t>(mode), 0);
    } else if (mode == 2 || listLike) {
        if (grid)
            showGrid();
        else
            unit->ProcessMsg(UM_RESET, 0, 0);
    } else {
        unit->ProcessMsg(UM_PAINT, 0, 0);
    }
    if (grid && LayoutGridUnits::Get())
        LayoutGridUnits::Get()->ArrangeBars(unit, r);
}

// Hides a node by ratio instead of removing it, so heap indexes stay valid. With shares 40 and 60,
// collapsing the first leaves 0 and 100. If the sibling is already collapsed, the parent goes too,
// and so on upwards. Returns the node whose children changed, or null when the climb reaches the
// root.
SplitNode* CComView2::CollapseNode(SplitNode* n)
{
    if (!n || !n->parent)
        return nullptr;
    n->data.ratio = 0;
    n->data.fixedWidth = n->data.fixedHeight = 0;
    n->data.rect = RECT{};
    SplitNode* p = n->parent;
    SplitNode* sibling = p->first == n ? p->second : p->first;
    if (!sibling)
        return nullptr;
    if (sibling->data.ratio < 1)
        return CollapseNode(p);
    sibling->data.ratio = 100;
    return p;
}

void CComView2::SwapUnits(int a, int b)
{
    if (a == b || a < 0 || b < 0 || a > m_table.count || b > m_table.count)
        return;
    SplitNode* la = LeafOfSlot(a);
    SplitNode* lb = LeafOfSlot(b);
    if (!la || !lb)
        return;
    std::swap(la->data, lb->data);
    // The heap index belongs to the place in the tree, not to the unit, so it is swapped back. If
    // leaves 3 and 5 kept each other's index, NodeAt in PropagateFixedSize would start from the
    // wrong leaf.
    std::swap(la->data.heapIndex, lb->data.heapIndex);
}

// Goes down the first children and turns to the second only where the first is collapsed. If
// neither side qualifies it stops at an inner node, so callers have to test IsLeaf.
SplitNode* CComView2::FindVisibleLeaf(SplitNode* node)
{
    while (node && node->first && node->second) {
        if (node->first->data.ratio > 1)
            node = node->first;
        else if (node->first->data.ratio < 1 && node->second->data.ratio > 1)
            node = node->second;
        else
            break;
    }
    return node;
}

// Each step says which earlier step's leaf to split, in which direction, and the share of the new
// leaf. For A beside a stack of B over C the list is A, then B split from step 0 with direction 1,
// then C split from step 1 with direction -1. Collapsed nodes are left out.
void CComView2::BuildStepList(SplitNode* node)
{
    if (!node || node->data.ratio < 1)
        return;
    if (node == root())
        stepList.clear();
    if (!node->first || !node->second) {
        if (node == root())
            stepList.push_back(LayoutStep{-1, 0, 100, node});
        return;
    }
    auto indexOf = [this](const SplitNode* n) {
        for (size_t i = 0; i < stepList.size(); ++i)
            if (stepList[i].leaf == n)
                return static_cast<int>(i);
        return -1;
    };
    SplitNode* l1 = FindVisibleLeaf(node);
    if (l1 && l1->IsLeaf() && l1->data.unit && l1->data.ratio > 1 && stepList.empty())
        stepList.push_back(LayoutStep{-1, 0, 100, l1});
    const int i1 = indexOf(l1);
    SplitNode* l2 = FindVisibleLeaf(node->second);
    // When the first side is collapsed, both searches end at the same leaf and no split is
    // recorded. A collapsed second leaf is dropped by the ratio test.
    if (l2 && l2->IsLeaf() && l2 != l1 && l2->data.unit && l2->data.ratio > 1 && indexOf(l2) < 0) {
        if (stepList.empty())
            stepList.push_back(LayoutStep{i1, 0, 100, l2});
        else
            stepList.push_back(LayoutStep{i1, node->data.splitDir, node->second->data.ratio, l2});
    }
    // The children come after this node's own step, because their steps refer back to leaves
    // already in the list.
    BuildStepList(node->first);
    BuildStepList(node->second);
}

void CComView2::PaintEmptyUnit(int slot)
{
    if (slot < 0 || slot >= kMaxUnits)
        return;
    CDC* dc = AcquireUnitDC();
    if (!dc)
        return;
    RECT r = unitRects[slot];
    // Fills three pixels beyond the right and bottom edges of the stored rectangle.
    r.right += 3;
    r.bottom += 3;
    dc->FillSolidRect(&r, SchemeColour(kSlotBackground));
    ReleaseUnitDC(dc);
}

void CComView2::PaintFrames(CDC* dc)
{
    if (!dc)
        return;
    if (m_table.count <= 0) {
        const RECT all{0, 0, width(), height()};
        dc->FillSolidRect(&all, SchemeColour(kSlotBackground));
        return;
    }
    const COLORREF frame = SchemeColour(kSlotAxes);
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i) {
        if (hiddenFlags[i])
            continue;
        const RECT& r = unitRects[i];
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        GdiResources().DrawFrameWithPen(dc, r.left, r.top, r.right, r.bottom, frame, PS_SOLID, 1);
    }
    // Drawn after all frames, since a neighbour's frame may share this edge and would paint over
    // the red line.
    if (activeSlot >= 0 && activeSlot < kMaxUnits && m_table.units[activeSlot] && !hiddenFlags[activeSlot]) {
        const RECT& r = unitRects[activeSlot];
        GdiResources().DrawLineWithPen(dc, r.left, r.top, r.right, r.top, RGB(255, 0, 0), PS_SOLID, 1);
    }
}

void CComView2::DrawFrames()
{
    // Paints straight away through the unit DC instead of waiting for a paint event. PaintFrames
    // accepts a null DC; the release must not get one.
    CDC* dc = AcquireUnitDC();
    PaintFrames(dc);
    if (dc)
        ReleaseUnitDC(dc);
    update();
}

void CComView2::OnPaint(CDC* dc)
{
    CComBaseView::OnPaint(dc);
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
        if (CUnit* grid = GridAt(i); grid && !hiddenFlags[i] && LayoutGridUnits::Get())
            LayoutGridUnits::Get()->ArrangeBars(grid, unitRects[i]);
    // Frames come last so that what the base view paints does not cover them.
    PaintFrames(dc);
}

void CComView2::HoverBars(int x, int y)
{
    // While a line is dragged, the direction and cursor stay as they were, even when the pointer
    // crosses another bar.
    if (dragging)
        return;
    hoverBarDir = 0;
    for (const SplitterBar& bar : splitterBars)
        if (Com2Holds(bar.hit, x, y)) {
            hoverBarDir = bar.dir;
            break;
        }
    setCursor(CursorForBar());
}

// Relies on hoverBarDir from an earlier mouse move; a press without one starts nothing. draggedBar
// points into splitterBars, so no bar may be added or removed before EndDrag.
void CComView2::BeginDrag(int x, int y)
{
    if (hoverBarDir == 0)
        return;
    draggedBar = nullptr;
    for (SplitterBar& bar : splitterBars)
        if (Com2Holds(bar.hit, x, y))
            draggedBar = &bar;
    if (draggedBar && draggedBar->node) {
        dragging = 1;
        dragLine = -1;
    }
}

void CComView2::DragTo(int x, int y)
{
    if (!dragging || !draggedBar || !draggedBar->node)
        return;
    const RECT& n = draggedBar->node->data.rect;
    if (!Com2Holds(n, x, y))
        return;
    if (UnitAtPoint(x, y) < 0)
        return;
    // Repainting the units wipes the line drawn by the previous move. The layout itself changes
    // only in EndDrag.
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i) {
        if (!TestUnit(i, 0x100005))
            continue;
        if (unitTypes[i] == UT_NONE && unitStyles[i] == -1)
            PaintEmptyUnit(i);
        else
            m_table.units[i]->ProcessMsg(UM_PAINT, 0, 0);
    }
    CDC* dc = AcquireUnitDC();
    if (!dc)
        return;
    // The mask inverts the red and green bytes of the COLORREF and leaves blue, so a black
    // background gives a yellow line.
    const COLORREF colour = SchemeColour(kSlotBackground) ^ 0xFFFF;
    const RECT& hit = draggedBar->hit;
    if (draggedBar->dir == 1) {
        GdiResources().DrawDottedLine(dc, x, hit.top + 1, x, hit.bottom - 1, colour, 4);
        dragLine = x;
    } else {
        GdiResources().DrawDottedLine(dc, hit.left + 1, y, hit.right - 1, y, colour, 4);
        dragLine = y;
    }
    ReleaseUnitDC(dc);
    update();
}

void CComView2::EndDrag(int x, int y)
{
    if (dragging && draggedBar && draggedBar->node) {
        SplitNode* node = draggedBar->node;
        const int dir = draggedBar->dir;
        const SplitInfo& a = node->first->data;
        const SplitInfo& b = node->second->data;
        // A minimum size on either side, in the direction of the drag, locks the line where it is.
        const bool fixed = dir == 1 ? (a.fixedWidth > 0 || b.fixedWidth > 0) : (a.fixedHeight > 0 || b.fixedHeight > 0);
        const RECT& n = node->data.rect;
        if (!fixed && n.right > n.left && n.bottom > n.top) {
            const double r = dir == 1 ? static_cast<double>(x - n.left) * 100.0 / (n.right - n.left)
                                      : static_cast<double>(y - n.top) * 100.0 / (n.bottom - n.top);
            // With the node from x = 100 to 500, a release at 300 gives 200 * 100 / 400 = 50. At
            // 110 it would be 2.5, so the old split stays. The bounds keep a drag away from the
            // shares that count as collapsed.
            if (r > 3 && r < 97) {
                node->first->data.ratio = static_cast<float>(r);
                node->second->data.ratio = static_cast<float>(100 - r);
                LayoutSubtree(node, 0);
            }
        }
    }
    // The drag state is cleared even when the new split was refused, and the repaint removes the
    // dotted line.
    dragging = 0;
    hoverBarDir = 0;
    draggedBar = nullptr;
    dragLine = -1;
    Invalidate();
}

QCursor CComView2::CursorForBar() const
{
    if (hoverBarDir == 1)
        return QCursor(Qt::SplitHCursor);
    if (hoverBarDir == -1)
        return QCursor(Qt::SplitVCursor);
    return QCursor(Qt::ArrowCursor);
}
