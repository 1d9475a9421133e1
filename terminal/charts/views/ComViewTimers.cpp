// The fixed composite view's timers, its quote refresh, the screen commands
// it relays to its units and the way back from an enlarged unit.

#include "terminal/charts/views/ComView.h"
#include "terminal/view/units/UnitFrame.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/link/download/DataDownload.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr WPARAM kTimerKeyPageDown = 0x22;
constexpr UINT kFrameCmdScreenF10 = 32977; // the main frame's command for screen command 19

// Without a main frame this is false, so the timers that ask it carry on.
bool TimersQuiet() { return UnitFrame::Get() && UnitFrame::Get()->QuietHours(); }

// Adds a security by number: a Shenzhen or Shanghai one as a key, an
// extended one as an id. True when a key was added (its overlays and
// underlying follow only then).
bool AddRefreshItem(int number, HqSecurityKey* keys, int* count, HqDsKey* ids, int* idCount)
{
    CStockDataStore* store = StockStore();
    if (!store || number < 0)
        return false;
    // Extended securities are numbered from kExtNumberBase up, so the difference is their index in
    // the store. This branch returns false even after it has added an id, which keeps the caller
    // from looking for overlays.
    if (number >= kExtNumberBase) {
        const StockRecord* r = store->GetExtStock(number - kExtNumberBase);
        if (!r || *idCount >= kMaxRefreshItems)
            return false;
        HqDsKey& id = ids[(*idCount)++];
        id = HqDsKey{};
        id.market = r->market;
        std::memcpy(id.code, r->code, sizeof id.code);
        return false;
    }
    const StockRecord* r = store->GetStock(static_cast<int16_t>(number));
    if (!r || *count >= kMaxRefreshItems)
        return false;
    HqSecurityKey& key = keys[(*count)++];
    key = HqSecurityKey{};
    key.market = r->market;
    std::memcpy(key.code, r->code, 6);
    return true;
}

} // namespace

// Gathers the securities on screen into two lists and sends at most one request for each. The main
// link must be up even when only extended securities are shown.
void CComView::QuoteRefresh()
{
    CHqProtocol* proto = HqProtocol();
    CHqLink* mainLink = HostLink(0);
    if (!proto || !mainLink || !mainLink->IsConnected() || DownloadFlags().downloading)
        return;
    HqSecurityKey keys[kMaxRefreshItems];
    HqDsKey ids[kMaxRefreshItems];
    int count = 0, idCount = 0;
    // Both collectors append to keys and return the new total, so count has to be passed through
    // them in turn. The slot selects whose overlays are added.
    auto addWithExtras = [&](int number, int slot) {
        if (AddRefreshItem(number, keys, &count, ids, &idCount)) {
            count = CollectMinuteOverlays(slot, keys, count);
            count = CollectUnderlying(number, keys, count);
        }
    };
    // The multi-security screens refresh just their own stocks, without overlays or underlying.
    // Negative entries are dropped by AddRefreshItem.
    if (screenKind == SK_MULTI_MINUTE || screenKind == SK_MULTI_KLINE) {
        for (int a = 0; a < std::min<int>(multiCount, kMaxFrames); ++a)
            AddRefreshItem(multiStocks[a], keys, &count, ids, &idCount);
    } else {
        addWithExtras(mainStock, 0);
        if (secondStock >= 0 && count < kMaxRefreshItems)
            addWithExtras(secondStock, secondSlot);
    }
    if (count <= 0 && idCount <= 0)
        return;
    // Both requests share this header, taken from unit 0 with its routing and mode replaced.
    QuoteRequest req = UnitQuoteRequest(0);
    req.routing = kRefreshRouting;
    req.mode = kRequestModeAuto;
    if (count > 0)
        proto->ReqMultiQuote(req, keys, count);
    // Without the second link the ids are dropped for this round, while the keys have already gone
    // out.
    CHqLink* extLink = HostLink(1);
    if (idCount > 0 && extLink && extLink->IsConnected())
        proto->ReqDsMultiQuote(req, ids, idCount);
}

// Each timer id has its own conditions, so a check added to one case does not cover the others.
void CComView::OnTimer(UINT_PTR id)
{
    const bool downloading = DownloadFlags().downloading;
    auto toSlot = [this](int slot, uint32_t message, uint32_t wParam) {
        if (CUnit* unit = UnitAt(slot))
            unit->ProcessMsg(message, wParam, 0);
    };
    switch (id) {
    // The units receive the id itself and can tell the four timers apart. Quiet hours do not stop
    // these.
    case 4369:
    case 4370:
    case 4371:
    case 4372:
        if (!downloading)
            SendToAllUnits(UM_TIMER, static_cast<uint32_t>(id), 0);
        return;
    case 8738:
        // Automatic paging runs only while it is on and the view is in front.
        if (downloading || !autoPage)
            return;
        // Leaving the front switches paging off for good rather than pausing it, so coming back
        // does not restart it here.
        if (ViewRegistry().m_currentView != this) {
            autoPage = 0;
            return;
        }
        OnMessage(WM_KEYDOWN, kTimerKeyPageDown, 0);
        if (TableState().online)
            OnMessage(WM_KEYUP, kTimerKeyPageDown, 0);
        return;
    // QuoteRefresh itself checks for a running download, so only quiet hours are tested here.
    case 13107:
        if (!TimersQuiet())
            QuoteRefresh();
        return;
    case 17476:
        if (downloading || !UnitFrame::Get() || !UnitFrame::Get()->HasInfoHost() || TimersQuiet())
            return;
        // 17476 is delivered just like 17477 once its extra conditions hold; 17477 has none of
        // them.
        [[fallthrough]];
    case 17477:
        if (screenKind == SK_INTRADAY)
            toSlot(0, UM_TIMER, static_cast<uint32_t>(id));
        return;
    case 21845:
        if (downloading || TimersQuiet())
            return;
        // These two tests are independent: the first passes the timer to unit 1, the second only
        // repaints unit 2.
        if (screenKind == SK_INTRADAY)
            toSlot(1, UM_TIMER, 21845);
        if (IsComposite() && tabCode == 0x700)
            toSlot(2, UM_PAINT, 0);
        return;
    default:
        return;
    }
}

// True means the command was handled here; false leaves it to the caller.
bool CComView::RelayScreenCommand(int command)
{
    if (command != 16 && command != 19 && command != 30)
        return false;
    // Both units are required for all three commands, even 19, which goes to the main window.
    if (!IsComposite() || !UnitAt(0) || !UnitAt(1))
        return false;
    switch (command) {
    case 16: UnitAt(0)->ProcessMsg(UM_MINE_MARKS, 0, 0); break;
    case 19: SendMessage(HostMainWindow(), WM_COMMAND, kFrameCmdScreenF10, 0); break;
    default: UnitAt(1)->ProcessMsg(UM_RELATED, 0, 0); break;
    }
    return true;
}

void CComView::ZoomOut()
{
    // Only a full single-unit screen goes back here; a composite screen
    // zooms out to the multi-security one in ZoomUnit.
    if (screenKind < SK_TICKS || screenKind > SK_BID_ASK)
        return;
    // The mask keeps only the kind part of the previous code. Anything but SK_ANALYSIS leads back
    // to the intraday screen.
    const int before = previousScreenCode & 0xFF0000;
    const int kind = before == SK_ANALYSIS ? SK_ANALYSIS : SK_INTRADAY;
    // Turns the distance from SK_TICKS into a tab: SK_TICKS itself gives 0x100, and a kind 0x20000
    // above it gives 2 * 0x100 + 0x100 = 0x300.
    const int tab = ((screenKind - SK_TICKS) >> 16) * 0x100 + 0x100;
    CStockDataStore* store = StockStore();
    const StockRecord* record =
        store && mainStock >= 0 && mainStock < kExtNumberBase ? store->GetStock(mainStock) : nullptr;
    // Extended or missing stocks have no record here and so get variant 0, whatever the setting
    // says.
    const int variant = record && IsLevel2Stock(record) && ChartSettings().tenLevelIntraday ? 1 : 0;
    zoomedIn = 0;
    ChangeScreen(kind | tab | variant);
    Invalidate();
}
