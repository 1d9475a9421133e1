/*
 * Lets the custom layout view drive quote grids through plain CUnit pointers. A stateless adapter
 * casts the unit to the quote grid on each call and forwards the request; a unit of another type
 * is ignored, and the queries that return a result then answer false, an empty list or -1.
 * InstallLayoutGrids registers the grid's constructor and hands out the adapter, so it has to run
 * before a layout creates or addresses such a unit.
 */
#include "terminal/lists/LayoutGrids.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ComView2.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/lists/HqGridUnit.h"

#include <QWidget>

#include <algorithm>

namespace {

CHqGridUnit* LayoutGridOf(CUnit* unit) { return dynamic_cast<CHqGridUnit*>(unit); }

class QuoteGridUnits final : public LayoutGridUnits {
public:
    void Attach(CUnit* unit, int category, int slot) override
    {
        CHqGridUnit* g = LayoutGridOf(unit);
        // A grid that already has a switch bar is left as it is, so Create does not run on it.
        if (!g || g->SwitchBar())
            return;
        QWidget* parent = dynamic_cast<QWidget*>(g->ownerView);
        g->Create(parent, 0, 0, 0, 0, category < 0 ? 0 : category, slot);
    }
    void ShowCategory(CUnit* unit, int block, int category) override
    {
        if (CHqGridUnit* g = LayoutGridOf(unit)) {
            // A negative category only scrolls the current list back to its top.
            g->SetTopRow(0);
            if (category >= 0)
                g->ChangeCategory(block, category);
        }
    }
    // Both outputs stay untouched when the unit is no quote grid, so the caller must set them
    // beforehand.
    void Category(CUnit* unit, int* block, int* category) override
    {
        if (CHqGridUnit* g = LayoutGridOf(unit))
            g->GetCategory(category, block);
    }
    void BuildTabs(CUnit* unit, int tabSet) override
    {
        if (CHqGridUnit* g = LayoutGridOf(unit))
            g->BuildTabs(tabSet < 0 ? 0 : tabSet);
    }
    void AutoRefresh(CUnit* unit) override
    {
        if (CHqGridUnit* g = LayoutGridOf(unit))
            g->AutoRefresh();
    }
    void ArrangeBars(CUnit* unit, const RECT& area) override
    {
        if (CHqGridUnit* g = LayoutGridOf(unit)) {
            g->SetArea(area, 0);
            g->ArrangeBars(&area);
        }
    }
    bool HasCategoryTabs(CUnit* unit) override
    {
        CHqGridUnit* g = LayoutGridOf(unit);
        return g && g->IsFixedCategory() != 0;
    }
    void KeyDown(CUnit* unit, int key, int repeat) override
    {
        if (CHqGridUnit* g = LayoutGridOf(unit))
            g->OnKeyDown(key, repeat, 0);
    }
    void PageKey(CUnit* unit, int key, int repeat) override
    {
        if (CHqGridUnit* g = LayoutGridOf(unit))
            g->OnPageKey(key, repeat, 0);
    }
    void HideHeaders(CUnit* unit) override
    {
        if (CHqGridUnit* g = LayoutGridOf(unit)) {
            const RECT none{};
            g->SetArea(none, 0);
            g->ArrangeBars(&none);
        }
    }
    std::vector<int16_t> Rows(CUnit* unit) override
    {
        std::vector<int16_t> rows;
        if (CHqGridUnit* g = LayoutGridOf(unit)) {
            // CopyRows gets no buffer size, so the vector is first grown to the grid's row limit
            // and then cut to the count returned, with a negative count taken as 0.
            rows.resize(CGridUnit::kMaxRows);
            rows.resize(static_cast<size_t>(std::max<int16_t>(g->CopyRows(rows.data()), 0)));
        }
        return rows;
    }
    int CurrentStock(CUnit* unit) override
    {
        CHqGridUnit* g = LayoutGridOf(unit);
        return g ? static_cast<int>(g->GetCurrentStock()) : -1;
    }
    void ParseReply(CUnit* unit, int link) override
    {
        if (CHqGridUnit* g = LayoutGridOf(unit))
            g->OnListReply(link);
    }
    // Message 4054: the block lists reload once after a block's contents
    // changed, as the quote grid view's own do.
    bool TakePendingRefresh() override
    {
        // Reading the flag also clears it: one change yields true once, to whichever caller asks
        // first.
        if (!BlocksChangedFlag())
            return false;
        BlocksChangedFlag() = 0;
        return true;
    }
};

QuoteGridUnits g_quoteGridUnits;

} // namespace

void InstallLayoutGrids()
{
    SetUnitConstructor(UT_HQGRID, [](const UnitCreateInfo& info) -> CUnit* { return new CHqGridUnit(&info); });
    LayoutGridUnits::Provide(&g_quoteGridUnits);
}
