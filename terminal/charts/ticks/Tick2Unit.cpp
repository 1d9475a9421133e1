// The tick-by-tick unit: its frame and the notice that the trades come
// only with Level-2 quotes.

#include "terminal/charts/ticks/Tick2Unit.h"

#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/charts/units/UnitTypes.h"
#include "terminal/core/ColorScheme.h"
#include "terminal/core/GdiResourceSet.h"
#include "terminal/core/StockDataStore.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <new>

CTick2Unit::CTick2Unit(const UnitCreateInfo* info) : CUnit(info) {}

CUnit* MakeTick2Unit(const UnitCreateInfo& info) { return new (std::nothrow) CTick2Unit(&info); }

int CTick2Unit::ProcessMsg(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    switch (message) {
    case UM_PAINT:
        if (wParam == 1)
            ProcessMsg(UM_RESET, lParam, 0);
        PaintUnit();
        return 1;
    case UM_KEYDOWN:
        switch (wParam) {
        case 0x1B:
            if (style == US_TICK_SMALL)
                return 0;
            if (ownerView)
                PostMessage(ownerView->UnitHostWindow(), WM_COMMAND, kCmdLeaveZoom, 0);
            return 1;
        case 0x21:
        case 0x22:
        case 0x26:
        case 0x28:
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
    PaintThroughBitmap([this](CDC* dc) {
        CGdiResourceSet& gdi = GdiResources();
        dc->SetBkMode(TRANSPARENT);
        CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 3) : nullptr;
        DrawPanelFrame(dc);
        if (clientRect.bottom >= 20) {
            CFont* notice = gdi.IsBuilt() ? gdi.SelectFont(dc, 1) : nullptr;
            gdi.TextOutF(nullptr, dc, 2, 20, SchemeColour(kSlotChartText), "%s",
                         ConvertText("逐笔成交明细只能用于Level2行情"));
            if (notice)
                gdi.RestoreFont(dc, notice);
        }
        if (oldFont)
            gdi.RestoreFont(dc, oldFont);
    });
}
