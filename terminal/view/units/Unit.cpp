/*
 * Implements the behaviour that units share: messages enter through one dispatcher, which answers
 * placing and binding, applies the unbound rule and passes the rest to the virtual handlers.
 * Binding turns a security number into the record, market, decimals and trading sessions that the
 * handlers then read. Painting goes through a memory bitmap onto a DC borrowed from the owning
 * view, and CUnitSurface does the counting for such borrowed DCs. Requests and window messages
 * also go out through the owner, so a unit without one stays silent.
 */
#include "terminal/view/units/Unit.h"

#include "terminal/view/ColorScheme.h"
#include "terminal/market/EtfTable.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"
#include "platform/wnd/WndWidget.h"

#include <cstring>

namespace {

constexpr uint32_t kPackedFull = 0xFFFF;
constexpr int kFallbackStock = 14;
constexpr uint32_t kKeyEscape = 0x1B;

} // namespace

bool QueryKLineMenuState(const CUnit& unit, KLineMenuState* state)
{
    if (!state)
        return false;
    *state = KLineMenuState{};
    return unit.MenuState(state);
}

CUnit::CUnit(const UnitCreateInfo* info)
{
    if (!info)
        return;
    ownerView = info->ownerView;
    ownerValue = static_cast<int>(info->ownerValue);
    unitTable = info->unitTable;
    slot = static_cast<int>(info->slot);
    style = static_cast<int>(info->style);
    inCustomLayout = static_cast<int>(info->inCustomLayout);
    createReserved = static_cast<int>(info->reserved);
}

CUnit::~CUnit() = default;

void CUnit::Unbind()
{
    stockNo = -1;
    stock = nullptr;
    market = 0;
    priceDecimals = 2;
}

// Always answers 1, even when it ends unbound. A number without a record is replaced by a fallback
// security, so stockNo may differ afterwards from the number asked for.
int CUnit::Bind(int16_t number)
{
    stockNo = number;
    kind = SecurityKind{};
    isIndex = isExtended = 0;

    CStockDataStore* store = StockStore();
    if (number < 0 || !store) {
        Unbind();
        return 1;
    }
    // Numbers from kExtNumberBase up index the extended records: the base itself is record 0,
    // which is also the fallback when the lookup finds nothing.
    if (number >= kExtNumberBase) {
        stock = store->GetExtStock(number - kExtNumberBase);
        if (!stock) {
            stockNo = kExtNumberBase;
            stock = store->GetExtStock(0);
        }
        // No extended record at all: unbound rather than bound to nothing.
        if (!stock) {
            Unbind();
            return 1;
        }
        market = static_cast<int8_t>(stock->market);
        priceDecimals = GetPriceDecimals(stock);
        isExtended = 1;
        // Cleared first, so an extended security without market times doesn't keep the sessions of
        // the one bound before.
        sessions = TradeSessions{};
        extMarketTimes = store->GetExtMarketTimes(stock->timeIndex);
        if (extMarketTimes)
            GetDsSessionValues(extMarketTimes, &sessions);
        return 1;
    }
    stock = store->GetStock(number);
    if (!stock) {
        stockNo = kFallbackStock;
        stock = store->GetStock(kFallbackStock);
    }
    if (!stock) {
        Unbind();
        return 1;
    }
    market = GetStockMarket(stock);
    priceDecimals = GetPriceDecimals(stock);
    kind = SecurityKindOf(stock, market);
    isIndex = kind.index ? 1 : 0;
    sessions = market == 0 ? TradeClock().shenzhen : TradeClock().shanghai;
    return 1;
}

// The order of the tests matters: placing comes before the unbound rule, so a unit gets its
// rectangle whether or not a security is bound.
int CUnit::ProcessMsg(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    if (message == UM_PLACE) {
        if (placing == Placing::Rect) {
            // Each parameter packs two 16-bit words, the low one horizontal. wParam 0x00140064 is
            // left 100, top 20; lParam 0x00C8012C is width 300, height 200; the rectangle becomes
            // 100, 20, 400, 220.
            const int left = static_cast<int>(wParam & 0xFFFF);
            const int top = static_cast<int>(wParam >> 16);
            rect = RECT{left, top, left + static_cast<int>(lParam & 0xFFFF), top + static_cast<int>(lParam >> 16)};
        } else {
            BaseMessage(message, wParam, lParam);
        }
        OnPlaced();
        return 1;
    }
    if (message == UM_BIND && indexHearsEveryRefresh) {
        const int answer = BaseMessage(message, wParam, lParam);
        // Read only after the base has bound, because Bind sets isIndex for the new security.
        takesEveryRefresh = isIndex;
        return answer;
    }
    if (unboundRule != UnboundRule::None && !Bound()) {
        if (message != UM_PAINT)
            return BaseMessage(message, wParam, lParam);
        if (unboundRule == UnboundRule::Background)
            PaintThroughBitmap(nullptr);
        else if (unboundRule == UnboundRule::Paint)
            OnPaint(false);
        // Under PaintOnly an unbound paint goes on to the switch below and may still reset first;
        // under the other rules the paint ends here.
        if (unboundRule != UnboundRule::PaintOnly)
            return 1;
    }
    switch (message) {
    case UM_PAINT: {
        const bool reload = wParam == 1;
        // The reset goes back through the dispatcher and finishes before the paint, so OnPaint
        // sees the state the reset left. Only Carried passes the paint's lParam on; Plain sends 0.
        if (reload && paintReset != PaintReset::None)
            ProcessMsg(UM_RESET, paintReset == PaintReset::Carried ? lParam : 0, 0);
        return OnPaint(reload) ? 1 : 0;
    }
    case UM_RESET:
        return OnReset(wParam);
    case UM_REFRESHED: {
        const auto number = static_cast<int16_t>(wParam & 0xFFFF);
        return (takesEveryRefresh || number == stockNo) && OnRefreshed(number) ? 1 : 0;
    }
    case UM_REPLY:
        return OnReply(static_cast<int>(wParam));
    case UM_KEYDOWN: {
        // Zero or more is the unit's final answer. Only a negative one lets Esc reach the zoom
        // test, so a unit can use Esc for itself first.
        const int taken = OnKeyRepeat(wParam, lParam);
        if (taken >= 0)
            return taken;
        if (wParam != kKeyEscape || !escapeLeavesZoom || style == narrowStyle)
            return 0;
        LeaveZoom();
        return 1;
    }
    case UM_TIMER:
        return OnTimer(wParam);
    case UM_COMMAND:
        return OnCommand(wParam, lParam);
    default:
        return OnOther(message, wParam, lParam);
    }
}

void CUnit::LeaveZoom() const
{
    // Posted rather than sent, so the key message has returned before the view handles the
    // command.
    if (ownerView)
        PostMessage(ownerView->UnitHostWindow(), WM_COMMAND, kCmdLeaveZoom, 0);
}

int CUnit::BaseMessage(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    switch (message) {
    case UM_PLACE: {
        const int left = static_cast<int>(wParam & 0xFFFF);
        const int top = static_cast<int>(wParam >> 16);
        int width = static_cast<int>(lParam & 0xFFFF);
        int height = static_cast<int>(lParam >> 16);
        // A full word in either place replaces both sizes: width 0xFFFF with height 200 gives 19
        // by 19.
        if (width == static_cast<int>(kPackedFull) || height == static_cast<int>(kPackedFull))
            width = height = 19;
        rect = RECT{left, top, left + width, top + height};
        clientRect = RECT{0, 0, width, height};
        return 1;
    }
    case UM_BIND:
        return Bind(static_cast<int16_t>(wParam & 0xFFFF));
    case UM_GET_STOCK:
        return stockNo;
    case UM_SET_DATE: {
        const int date = static_cast<int>(wParam);
        // The table's own data date is stored as 0, so 0 stands for the current data and other
        // values for a day in history.
        historyDate = date == TableState().dataDate ? 0 : date;
        return 1;
    }
    case UM_GET_DATE:
        return historyDate;
    default:
        return 0;
    }
}

CUnitSurface::CUnitSurface(plat::WndWidget* target) : m_target(target) {}

CUnitSurface::~CUnitSurface() = default;

CDC* CUnitSurface::Acquire()
{
    if (m_paintDC)
        return m_paintDC;
    // Without a target a first request fails, but a nested one still shares the client DC that is
    // already open.
    if (!m_target && m_depth == 0)
        return nullptr;
    if (m_depth++ == 0)
        m_clientDC = std::make_unique<CClientDC>(m_target);
    return m_clientDC.get();
}

// Each successful Acquire of the client DC needs one Release. After two nested requests the first
// Release answers false and the second drops the DC and answers true. Null and the paint's DC
// leave the count alone.
bool CUnitSurface::Release(CDC* dc)
{
    if (!dc || dc == m_paintDC)
        return false;
    if (m_depth > 0 && --m_depth == 0) {
        m_clientDC.reset();
        return true;
    }
    return false;
}

LRESULT CUnit::SendToView(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ownerView ? SendMessage(ownerView->UnitHostWindow(), message, wParam, lParam) : 0;
}

QuoteRequest CUnit::BeginRequest(int sub, uint8_t mode) const
{
    QuoteRequest req = ownerView ? ownerView->UnitQuoteRequest(0) : QuoteRequest{};
    // The routing code carries the slot and the low byte of sub, which lets a reply find its unit:
    // slot 2 with sub 5 gives 3 * 256 + 5 = 773.
    req.routing = static_cast<int16_t>(MakeOwnerId(slot, sub & 0xFF));
    req.mode = mode;
    return req;
}

// The bitmap takes its size from rect but the fill uses clientRect, so a unit that places only
// rect must keep clientRect in step with it. Without an owner, an area or a screen DC, draw is
// never called.
void CUnit::PaintThroughBitmap(const std::function<void(CDC* dc)>& draw)
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (!ownerView || width <= 0 || height <= 0)
        return;
    CDC* screen = ownerView->AcquireUnitDC();
    if (!screen)
        return;
    CDC memory;
    CBitmap bitmap;
    if (memory.CreateCompatibleDC(screen) && bitmap.CreateCompatibleBitmap(screen, width, height)) {
        CBitmap* old = memory.SelectObject(&bitmap);
        CGdiResourceSet& gdi = GdiResources();
        if (CBrush* background = gdi.IsBuilt() ? gdi.Brush(6) : nullptr)
            memory.FillRect(&clientRect, background);
        else
            memory.FillSolidRect(&clientRect, SchemeColour(kSlotBackground));
        if (draw)
            draw(&memory);
        screen->BitBlt(rect.left, rect.top, width, height, &memory, 0, 0, SRCCOPY);
        // The bitmap is destroyed before the memory DC, being declared after it, so it must be
        // deselected first.
        memory.SelectObject(old);
    }
    // Reached also when the bitmap could not be made, which keeps the owner's acquire and release
    // calls paired.
    ownerView->ReleaseUnitDC(screen);
}

void CUnit::DrawPanelFrame(CDC* dc) const
{
    if (!dc)
        return;
    CPen pen(PS_SOLID, 1, SchemeColour(kSlotAxes));
    CPen* old = dc->SelectObject(&pen);
    const int w = clientRect.right, h = clientRect.bottom;
    dc->MoveTo(0, 0);
    dc->LineTo(0, h - 1);
    dc->LineTo(w, h - 1);
    // user.ini [Other] LeftHQInfo: the quote column on the left.
    if (UserSettings().LeftHQInfo && !inCustomLayout) {
        dc->MoveTo(w - 1, 0);
        dc->LineTo(w - 1, h - 1);
    }
    // The pen is local and must leave the DC before it is destroyed.
    dc->SelectObject(old);
}
