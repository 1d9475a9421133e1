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

CTick2Unit::CTick2Unit(const UnitCreateInfo* info) : CUnit(info) {}

CUnit* MakeTick2Unit(const UnitCreateInfo& info) { return new (std::nothrow) CTick2Unit(&info); }

int CTick2Unit::ProcessMsg(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    switch (message) {
    case UM_PAINT:
        return PaintAfterReset(*this, wParam, lParam);
    case UM_KEYDOWN:
        switch (wParam) {
        case kListKeyEscape:
            return LeaveZoomOnEscape(*this, style == US_TICK_SMALL);
        case kListKeyPageUp:
        case kListKeyPageDown:
        case kListKeyUp:
        case kListKeyDown:
            return 1;
        default:
            return CUnit::ProcessMsg(message, wParam, lParam);
        }
    case UM_RESET:
        quote = QuoteSnapshot{};
        if (CStockDataStore* store = StockStore(); store && stock)
            store->GetQuote(stock, &quote);
        return 1;
    default:
        return CUnit::ProcessMsg(message, wParam, lParam);
    }
}

void CTick2Unit::PaintUnit()
{
    PaintListFrame(*this, [](CDC* dc) {
        CGdiResourceSet& gdi = GdiResources();
        CFont* notice = gdi.IsBuilt() ? gdi.SelectFont(dc, 1) : nullptr;
        gdi.TextOutF(nullptr, dc, 2, 20, SchemeColour(kSlotChartText), "%s",
                     ConvertText("逐笔成交明细只能用于Level2行情"));
        if (notice)
            gdi.RestoreFont(dc, notice);
    });
}
