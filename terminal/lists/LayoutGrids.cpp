#include "terminal/lists/LayoutGrids.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ComView2.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/lists/HqGridUnit.h"

#include <QWidget>

#include <algorithm>

namespace {

CHqGridUnit* LayoutGridOf(CUnit* unit) { return dynamic_cast<CHqGridUnit*>(unit); }

} // namespace

void InstallLayoutGrids()
{
    SetUnitConstructor(UT_HQGRID, [](const UnitCreateInfo& info) -> CUnit* { return new CHqGridUnit(&info); });
    LayoutGridHooks& h = LayoutGrids();
    h.attach = [](CUnit* unit, int category, int slot) {
        CHqGridUnit* g = LayoutGridOf(unit);
        if (!g || g->SwitchBar())
            return;
        QWidget* parent = dynamic_cast<QWidget*>(g->ownerView);
        g->Create(parent, 0, 0, 0, 0, category < 0 ? 0 : category, slot);
    };
    h.showCategory = [](CUnit* unit, int block, int category) {
        if (CHqGridUnit* g = LayoutGridOf(unit)) {
            g->SetTopRow(0);
            if (category >= 0)
                g->ChangeCategory(block, category);
        }
    };
    h.category = [](CUnit* unit, int* block, int* category) {
        if (CHqGridUnit* g = LayoutGridOf(unit))
            g->GetCategory(category, block);
    };
    h.buildTabs = [](CUnit* unit, int tabSet) {
        if (CHqGridUnit* g = LayoutGridOf(unit))
            g->BuildTabs(tabSet < 0 ? 0 : tabSet);
    };
    h.autoRefresh = [](CUnit* unit) {
        if (CHqGridUnit* g = LayoutGridOf(unit))
            g->AutoRefresh();
    };
    h.arrangeBars = [](CUnit* unit, const RECT& area) {
        if (CHqGridUnit* g = LayoutGridOf(unit)) {
            g->SetArea(area, 0);
            g->ArrangeBars(&area);
        }
    };
    h.hasCategoryTabs = [](CUnit* unit) {
        CHqGridUnit* g = LayoutGridOf(unit);
        return g && g->IsFixedCategory() != 0;
    };
    h.keyDown = [](CUnit* unit, int key, int repeat) {
        if (CHqGridUnit* g = LayoutGridOf(unit))
            g->OnKeyDown(key, repeat, 0);
    };
    h.pageKey = [](CUnit* unit, int key, int repeat) {
        if (CHqGridUnit* g = LayoutGridOf(unit))
            g->OnPageKey(key, repeat, 0);
    };
    h.hideHeaders = [](CUnit* unit) {
        if (CHqGridUnit* g = LayoutGridOf(unit)) {
            const RECT none{};
            g->SetArea(none, 0);
            g->ArrangeBars(&none);
        }
    };
    h.rows = [](CUnit* unit) {
        std::vector<int16_t> rows;
        if (CHqGridUnit* g = LayoutGridOf(unit)) {
            rows.resize(CGridUnit::kMaxRows);
            rows.resize(static_cast<size_t>(std::max<int16_t>(g->CopyRows(rows.data()), 0)));
        }
        return rows;
    };
    // Message 4054: the block lists reload once after a block's contents
    // changed, as the quote grid view's own do.
    h.takePendingRefresh = [] {
        if (!BlocksChangedFlag())
            return false;
        BlocksChangedFlag() = 0;
        return true;
    };
    h.currentStock = [](CUnit* unit) {
        CHqGridUnit* g = LayoutGridOf(unit);
        return g ? static_cast<int>(g->GetCurrentStock()) : -1;
    };
    h.parseReply = [](CUnit* unit, int link) {
        if (CHqGridUnit* g = LayoutGridOf(unit))
            g->OnListReply(link);
    };
}
