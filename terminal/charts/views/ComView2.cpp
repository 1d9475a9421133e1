#include "terminal/charts/views/ComView2.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/units/UnitTypes.h"
#include "terminal/core/StockDataStore.h"
#include "terminal/core/ViewRegistry.h"

CComView2::CComView2(QWidget* parent) : CComBaseView(1, parent)
{
    setObjectName(QStringLiteral("ComView2"));
    BuildUnitKeywordMaps();
    if (CStockDataStore* store = StockStore()) {
        shIndexStock = store->GetNumberByCodeInMarket("999999", 1);
        szIndexStock = store->GetNumberByCodeInMarket("399001", 0);
    }
}

CComView2::~CComView2()
{
    ViewRegistry().RemoveView(this);
    DeleteAllUnits();
}

int CComView2::TestUnit(int slot, int flags)
{
    if (flags & 1024)
        return slot >= 0 && slot < kMaxUnits && (lockedSlots[slot / 32] >> (slot % 32) & 1u) ? 1 : 0;
    return 1;
}

void CComView2::CreateUnit(int stockNumber, int type, int style, int slot, CUnit** slotCell)
{
    if (!slotCell)
        return;
    delete *slotCell;
    *slotCell = nullptr;
    if (type == UT_NONE && style != -1)
        return;
    if (type != UT_NONE && !CustomLayoutBuildsType(type, ChartHasDS()))
        return;

    // The index minute charts are plain main minute charts of the index.
    const UnitCreateInfo info =
        CreateInfo(layoutValue, slot, type, style == US_ZST_SHDP || style == US_ZST_SZDP ? 0 : style);
    CUnit* unit = ConstructUnit(type, info);
    *slotCell = unit;
    if (!unit)
        return;

    int bound = stockNumber;
    if (style == US_ZST_SHDP || style == US_FXT_SHDP)
        bound = shIndexStock;
    else if (style == US_ZST_SZDP || style == US_FXT_SZDP)
        bound = szIndexStock;
    if (!TestUnit(slot, 1024))
        unit->ProcessMsg(UM_BIND, static_cast<uint16_t>(bound), 0);
    // Unlike the fixed screens, every K-line unit of the layout gets them.
    if (type == UT_FXT)
        ApplyPendingKLine(unit);
}
