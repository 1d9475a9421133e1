// The order-queue unit: its two side areas and the zoom by double click.

#include "terminal/charts/ticks/QueueUnit.h"

#include "terminal/charts/ticks/TickListUnit.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/HqProtocol.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"

#include <cstring>
#include <new>

// Draws the ask and bid areas, one above the other or one alone, and lets a double click switch
// between these views through zoom. PaintUnit passes Paint to the shared list frame, Paint picks
// the areas by zoom, and PaintSide draws a label with a dotted line under it. Separately, a reset,
// which the timer also raises, sends one queue request when its conditions hold.
CQueueUnit::CQueueUnit(const UnitCreateInfo* info) : CUnit(info)
{
    unboundRule = UnboundRule::Background;
    paintReset = PaintReset::Carried;
}

CUnit* MakeQueueUnit(const UnitCreateInfo& info) { return new (std::nothrow) CQueueUnit(&info); }

bool CQueueUnit::OnPaint(bool)
{
    PaintUnit();
    return true;
}

int CQueueUnit::OnTimer(uint32_t id)
{
    if (id != 4372)
        return 0;
    // The first argument is 0 because OnReset sends no request for any other word.
    ProcessMsg(UM_RESET, 0, 0);
    return 1;
}

int CQueueUnit::OnReset(uint32_t word)
{
    CHqProtocol* proto = HqProtocol();
    // The queues are Level-2 data: nothing is asked without it.
    if (word != 0 || !TableState().online || !proto || !HasLevel2Quotes())
        return 1;
    HqL2Entry entry{};
    entry.market = stock->market;
    std::memcpy(entry.code, stock->code, sizeof entry.code);
    const QuoteRequest req = BeginRequest(0);
    if (proto->ReqL2OrderQueues(req, &entry, 1))
        ++requests;
    return 1;
}

int CQueueUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    if (message != UM_LBUTTONDBLCLK)
        return BaseMessage(message, wParam, lParam);
    // The high half of lParam is y; the int16_t cast keeps its sign, and subtracting rect.top
    // makes it relative to the unit. In a unit 200 high, y 99 zooms to the asks and y 100 to the
    // bids, while a double click in a zoomed view returns to both.
    const int y = static_cast<int>(static_cast<int16_t>(lParam >> 16)) - rect.top;
    if (zoom != 0)
        zoom = 0;
    else
        zoom = y < (rect.bottom - rect.top) / 2 ? 1 : 2;
    PaintUnit();
    return 1;
}

void CQueueUnit::PaintUnit()
{
    PaintListFrame(*this, [this](CDC* dc) { Paint(dc); });
}

void CQueueUnit::Paint(CDC* dc)
{
    const int h = clientRect.bottom;
    if (!dc || !stock || h < 20 || isIndex || isExtended)
        return;
    if (zoom == 1) {
        PaintSide(dc, true, h, 0);
    } else if (zoom == 2) {
        PaintSide(dc, false, h, 0);
    } else {
        PaintSide(dc, true, h / 2, 0);
        CGdiResourceSet& gdi = GdiResources();
        CPen* old = gdi.IsBuilt() ? gdi.SelectPen(dc, 0) : nullptr;
        DrawLine(dc, 0, h / 2, clientRect.right, h / 2);
        if (old)
            gdi.RestorePen(dc, old);
        PaintSide(dc, false, h / 2, h / 2 + 2);
    }
}

void CQueueUnit::PaintSide(CDC* dc, bool ask, int areaHeight, int top)
{
    // In the split view each side gets h / 2, so a unit 59 high gives 29 and neither label is
    // drawn, though the dividing line still is.
    if (areaHeight < 30)
        return;
    CGdiResourceSet& gdi = GdiResources();
    gdi.TextOutF(nullptr, dc, 3, top, SchemeColour(kSlotChartText), "%s", ConvertText(ask ? "卖①" : "买①"));
    gdi.DrawDottedLine(dc, 0, top + 16, clientRect.right, top + 16, SchemeColour(kSlotAxes), 2);
}
