// The tick-by-tick unit: its frame and the notice that the trades come
// only with Level-2 quotes.

#include "terminal/charts/ticks/Tick2Unit.h"

#include "terminal/charts/ticks/TickListUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/StockDataStore.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"

#include <new>

// Draws the list frame with a one-line notice inside, and on a reset refills a quote snapshot from
// the stock store. Painting does not read that snapshot, so the two paths don't depend on each
// other. The paging and arrow keys get their own result but move nothing.
CTick2Unit::CTick2Unit(const UnitCreateInfo* info) : CUnit(info)
{
    paintReset = PaintReset::Carried;
    escapeLeavesZoom = true;
    narrowStyle = US_TICK_SMALL;
}

CUnit* MakeTick2Unit(const UnitCreateInfo& info) { return new (std::nothrow) CTick2Unit(&info); }

bool CTick2Unit::OnPaint(bool)
{
    PaintUnit();
    return true;
}

int CTick2Unit::OnKey(uint32_t key)
{
    switch (key) {
    case kListKeyPageUp:
    case kListKeyPageDown:
    case kListKeyUp:
    case kListKeyDown:
        return 1;
    default:
        return -1;
    }
}

int CTick2Unit::OnReset(uint32_t)
{
    // Cleared first, so that without a store or a security no values of the previous one stay
    // behind.
    quote = QuoteSnapshot{};
    if (CStockDataStore* store = StockStore(); store && stock)
        store->GetQuote(stock, &quote);
    return 1;
}

void CTick2Unit::PaintUnit()
{
    PaintListFrame(*this, [](CDC* dc) {
        CGdiResourceSet& gdi = GdiResources();
        // A null font means nothing was selected: the notice then uses the font already in the DC,
        // and there is nothing to restore.
        CFont* notice = gdi.IsBuilt() ? gdi.SelectFont(dc, 1) : nullptr;
        gdi.TextOutF(nullptr, dc, 2, 20, SchemeColour(kSlotChartText), "%s",
                     ConvertText("逐笔成交明细只能用于Level2行情"));
        if (notice)
            gdi.RestoreFont(dc, notice);
    });
}
