// The trade-detail unit's data: requests, replies, keys, locate, cut and
// the live append.

#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/view/units/UnitFrame.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/market/RequestTag.h"


#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int16_t kCustomQuoteRouting = 41;

// An index's amount in units of 10,000, kept within an int.
int AmountUnits(float amount)
{
    // Truncates, so 12,345,678 gives 1234. Negative amounts and NaN fail both comparisons and give
    // 0.
    const double units = std::trunc(static_cast<double>(amount) * 0.0001);
    return units >= 2147483647.0 ? 2147483647 : (units > 0 ? static_cast<int>(units) : 0);
}

} // namespace


bool IsBuiltinBlockStock(const StockRecord* stock) { return stock && IsStatusBarStock(stock); }

int TickFirstPageSize(int style, int screenHeight, bool fixedScreen)
{
    if (style == US_TICK_BIG)
        return kTickRequestMost;
    // In a custom layout fixedScreen is false, so a low screen falls through to 20. Heights of
    // exactly 650 and 800 give 20 as well.
    if (screenHeight < 650 && fixedScreen)
        return 15;
    if (screenHeight > 800)
        return 40;
    return 20;
}

// Returns a reference to a static, so an assigned height stays in force for the whole process
// until it is set back to 0.
int& TickScreenHeightOverride()
{
    static int height = 0;
    return height;
}

int TickScreenHeight()
{
    if (TickScreenHeightOverride() > 0)
        return TickScreenHeightOverride();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the height counts as 768, which leads to the ordinary page of 20.
    return screen ? screen->size().height() : 768;
}

// closingShare is in thousandths of the volume. Volume 100 with share 350 closes 35, so the change
// is 100 - 70 = 30; share 0 gives +volume and share 1000 gives -volume. The division truncates
// before the doubling: volume 3 with share 500 gives 1.
int64_t FuturesPositionChange(int32_t volume, int closingShare)
{
    const int64_t v = volume;
    return v - 2 * (static_cast<int64_t>(closingShare) * v / 1000);
}

// Changes equal to plus or minus the volume are settled first, since both sides then did the same
// and direction does not matter. What lies between is named by the sign of the change and the
// direction; an unknown direction gives a blank.
const char* FuturesNatureText(int64_t change, int32_t volume, int direction)
{
    if (change == volume)
        return "双开";
    if (change + volume == 0)
        return "双平";
    if (direction != 0 && direction != 1)
        return " ";
    if (change == 0)
        return direction == 0 ? "多换" : "空换";
    if (change > 0)
        return direction == 0 ? "多开" : "空开";
    return direction == 0 ? "多平" : "空平";
}

// The body is a pointer into the link's own area, not a copy, so decode it at once. The header's
// length is capped at kHqMaxReplyBody, and on false both outputs are left untouched.
bool TickReplyBody(int link, const uint8_t** body, int* length)
{
    CHqLink* l = HostLink(link);
    if (!l)
        return false;
    const HqReplyHeader h = ReadHqReplyHeader(l->headerArea());
    *body = l->bodyArea();
    *length = std::min<int>(h.bodyLength, kHqMaxReplyBody);
    return true;
}

CTickUnit::CTickUnit(const UnitCreateInfo* info)
    : CListUnit<TickRecord>(info, ListUnitTraits{US_TICK_SMALL, US_TICK_BIG, true, true})
{
    list.rules.narrow = style == US_TICK_SMALL;
}

CTickUnit::~CTickUnit() = default;

// Returns null when memory runs out, so the caller has to check the result.
CUnit* MakeTickUnit(const UnitCreateInfo& info) { return new (std::nothrow) CTickUnit(&info); }

// Category 3 means futures only on the extended link; the same number on a main-link security does
// not count.
bool CTickUnit::IsFutures() const { return isExtended && stock && stock->category == 3; }

int CTickUnit::RequestOlder()
{
    CHqProtocol* proto = HqProtocol();
    // A refused request returns 0 and leaves requestPending as it was, since an earlier request
    // may still be under way.
    if (!TableState().online || !proto || !list.MayAskOlder())
        return 0;
    list.requestPending = 1;
    // The number of held ticks is the start offset of the next page: with 180 held, the request
    // starts at 180 and asks for up to 180 more.
    const int held = list.held();
    int sent;
    if (historyDate == 0) {
        // Today and past days use different sub-numbers; TakeListReply merges both in the same
        // way.
        const QuoteRequest req = BeginRequest(TICK_SUB_OLDER);
        sent = isExtended ? proto->ReqDsTicks(req, stock->market, stock->code, held, kTickRequestMost)
                          : proto->ReqTicks(req, stock, held, kTickRequestMost, true);
    } else {
        const QuoteRequest req = BeginRequest(TICK_SUB_PAST_OLDER);
        sent = isExtended ? proto->ReqDsHistTicks(req, stock->market, stock->code,
                                                  static_cast<uint32_t>(historyDate), held, kTickRequestMost)
                          : proto->ReqHistTicks(req, stock, static_cast<uint32_t>(historyDate), held, kTickRequestMost);
    }
    // A request that did not go out leaves nothing to wait for.
    if (!sent)
        list.requestPending = 0;
    return sent;
}

// Returns 0 when the tick request did not go out. It leaves requestPending alone; Reload clears
// the flag on a 0.
int CTickUnit::SendFirstPage()
{
    CHqProtocol* proto = HqProtocol();
    if (!proto)
        return 0;
    if (historyDate != 0) {
        const QuoteRequest req = BeginRequest(TICK_SUB_FIRST);
        return isExtended ? proto->ReqDsHistTicks(req, stock->market, stock->code,
                                                  static_cast<uint32_t>(historyDate), 0, kTickRequestMost)
                          : proto->ReqHistTicks(req, stock, static_cast<uint32_t>(historyDate), 0, kTickRequestMost);
    }
    // The quote request's result is ignored: the return value speaks for the tick request alone,
    // which goes out either way. Past days have returned above and skip this refresh.
    if (inCustomLayout) {
        // The custom layout first refreshes the security's quote.
        QuoteRequest quote = ownerView ? ownerView->UnitQuoteRequest(0) : QuoteRequest{};
        quote.routing = kCustomQuoteRouting;
        quote.mode = kRequestModeAuto;
        if (isExtended) {
            HqDsKey key{};
            key.market = stock->market;
            // The key starts zeroed and the copy spares its last byte, so the code stays
            // terminated.
            std::memcpy(key.code, stock->code, std::min(sizeof key.code - 1, sizeof stock->code));
            proto->ReqDsMultiQuote(quote, &key, 1);
        } else {
            HqSecurityKey key;
            key.market = stock->market;
            std::memcpy(key.code, stock->code, 6);
            proto->ReqMultiQuote(quote, &key, 1);
        }
    }
    const QuoteRequest req = BeginRequest(TICK_SUB_FIRST);
    if (isExtended)
        return proto->ReqDsTicks(req, stock->market, stock->code, 0, kTickRequestMost);
    // The screen-dependent size applies just to today's main-link ticks; the other first pages ask
    // for kTickRequestMost.
    return proto->ReqTicks(req, stock, 0, TickFirstPageSize(style, TickScreenHeight(), !inCustomLayout), true);
}

// Reads the reply from the link the request went out on and returns the number of ticks written to
// out, or 0 when the protocol or the body is missing.
int CTickUnit::DecodeReply(int sub, TickRecord* out, int room)
{
    CHqProtocol* proto = HqProtocol();
    const uint8_t* body = nullptr;
    int length = 0;
    if (!proto || !TickReplyBody(isExtended ? 1 : 0, &body, &length))
        return 0;
    // The extended decoder takes the server's count: give it the room.
    if (isExtended)
        return proto->GetDsTicks(body, length, out, room);
    const int most = std::min(room, kTickRequestMost);
    if (historyDate == 0)
        return proto->GetTicks(body, length, stock, out, most, sub == TICK_SUB_FIRST);
    // Reload empties quote just before decoding a first page, so on a past day this is where
    // prevClose, which the price drawing uses, comes from. Older pages leave it alone.
    int32_t head = 0;
    const int n = proto->GetHistTicks(body, length, stock, out, most, &head);
    // A past day's head value is its previous close as float bits.
    if (sub == TICK_SUB_FIRST)
        std::memcpy(&quote.prevClose, &head, 4);
    return n;
}

// Loading runs through here twice. The first call clears the list and sends the request; when the
// answer arrives, TakeListReply calls again with fromReply set, and the page is decoded. fromReply
// wins over sendRequest, so the second pass sends nothing.
void CTickUnit::Reload(int fromReply, int sendRequest)
{
    quote = QuoteSnapshot{};
    list.Clear();
    CStockDataStore* store = StockStore();
    std::vector<TickRecord> buffer(kTickReplyRoom);
    int held = 0;
    if (historyDate == 0) {
        if (store)
            store->GetQuote(stock, &quote);
        if (fromReply) {
            held = DecodeReply(TICK_SUB_FIRST, buffer.data(), kTickReplyRoom);
        } else if (!TableState().online) {
            // Offline: the cached ticks, nothing requested.
            if (!isExtended) {
                std::vector<TickRecord> cache(kTickRequestMost);
                const int n = ReadTickDataCache(stock, cache.data());
                if (n > 0) {
                    held = std::min(n, kTickRequestMost);
                    std::copy(cache.begin(), cache.begin() + held, buffer.begin());
                }
            }
            // OnReset marks a request as pending before it calls Reload. Offline no reply will
            // come to clear that, so it is done here.
            list.requestPending = 0;
        } else if (sendRequest) {
            if (!SendFirstPage())
                list.requestPending = 0;
        }
        // These totals are the baseline for LiveAppend, which turns later growth into ticks. For
        // an index lastCumVolume holds the amount in units of 10,000, not a volume.
        if (isIndex) {
            lastCumVolume = AmountUnits(quote.amount);
            lastCumCount = 0;
            lastPrice = quote.last;
        } else {
            lastCumVolume = static_cast<int>(quote.volume);
            // The first four bytes of newer1 are the running trade count; memcpy reads them
            // without alignment or aliasing trouble.
            std::memcpy(&lastCumCount, quote.newer1, 4);
        }
    } else if (fromReply) {
        held = DecodeReply(TICK_SUB_FIRST, buffer.data(), kTickReplyRoom);
    } else if (sendRequest) {
        if (!SendFirstPage())
            list.requestPending = 0;
    }
    // Keeps a negative or too large count from a decoder from driving the loop outside the buffer.
    held = std::clamp(held, 0, kTickReplyRoom);
    for (int i = 0; i < held; ++i)
        if (IsValidTick(buffer[static_cast<size_t>(i)]))
            list.rows.push_back(buffer[static_cast<size_t>(i)]);
    list.ShowAll();
}

void CTickUnit::TakeListReply(int sub)
{
    // Cleared before the page is processed, because LocateAgain below may send the next request
    // and set it again. loaded also opens LiveAppend for extended securities.
    list.requestPending = 0;
    list.loaded = 1;
    if (sub == TICK_SUB_FIRST) {
        Reload(1, 1);
        if (exportArmed)
            ContinueExport();
        return;
    }
    if (sub != TICK_SUB_OLDER && sub != TICK_SUB_PAST_OLDER)
        return;
    std::vector<TickRecord> older(kTickReplyRoom);
    const int n = std::clamp(DecodeReply(sub, older.data(), kTickReplyRoom), 0, kTickReplyRoom);
    // Invalid ticks of an older page take no row either.
    const auto end = std::remove_if(older.begin(), older.begin() + n, [](const TickRecord& t) { return !IsValidTick(t); });
    const int kept = static_cast<int>(end - older.begin());
    // An empty page is passed on as such, to tell the list that nothing older came. A page whose
    // ticks were all invalid is a different case: it adds no rows but is not reported as empty.
    if (n == 0)
        list.MergeOlder(nullptr, 0);
    else if (kept > 0)
        list.MergeOlder(older.data(), kept);
    // A locate still waiting for its minute may request another page here, so pages can follow one
    // another until it is found. An empty page ends the chain.
    if (n > 0)
        LocateAgain();
    if (exportArmed)
        ContinueExport();
}

void CTickUnit::LiveAppend(uint32_t number)
{
    CStockDataStore* store = StockStore();
    if (historyDate != 0 || !store || !stock)
        return;
    if (!isExtended && !TableState().online)
        return;
    // Extended ticks wait for the first page: until then the list has nothing to append to.
    if (isExtended && (!TheHqLinkShell().extendedOnline || !list.loaded))
        return;
    // Refreshes arrive for other securities too; this passes only the one whose number in its
    // market matches, compared in 16 bits.
    if (static_cast<int16_t>(number & 0xFFFF) != store->GetNumberByCodeInMarket(stock->code, stock->market))
        return;
    ExtQuoteSupplement extra{};
    if (isExtended)
        store->GetExtQuote(stock, &quote, &extra);
    else
        store->GetQuote(stock, &quote);
    bool traded;
    // An index can move without its amount growing, so a price step of 0.0001 is enough for a
    // tick, which may then have volume 0.
    if (isIndex) {
        const int amount = AmountUnits(quote.amount);
        traded = std::fabs(quote.last - lastPrice) >= 0.0001f || amount > lastCumVolume;
    } else {
        // The total is kept in an int but compared as unsigned; the cast restores totals above
        // 2147483647.
        traded = quote.volume > static_cast<uint32_t>(lastCumVolume);
    }
    if (traded) {
        TickRecord t{};
        t.time = static_cast<uint16_t>(isExtended ? GetDsMinuteOfDay(nullptr, extMarketTimes, stock->market)
                                                  : GetMinuteOfDay(0));
        t.price = static_cast<int32_t>(PriceToInt(stock, quote.last, priceDecimals));
        if (isIndex) {
            const int amount = AmountUnits(quote.amount);
            t.volume = amount - lastCumVolume;
            t.third = 0;
            lastCumVolume = amount;
            lastCumCount = 0;
            lastPrice = quote.last;
        } else {
            int32_t count = 0;
            std::memcpy(&count, quote.newer1, 4);
            // Trades between two refreshes merge into one tick: volume going from 1000 to 1350 and
            // count from 40 to 43 gives volume 350 and third 3. The baselines then move up, so
            // nothing is counted twice.
            t.volume = static_cast<int32_t>(quote.volume - static_cast<uint32_t>(lastCumVolume));
            t.third = count - lastCumCount;
            lastCumVolume = static_cast<int>(quote.volume);
            lastCumCount = count;
        }
        // Replaces the count set above with the reference price in thousandths, 1.234 becoming
        // 1234; lastCumCount has already moved on.
        if (IsFundReference()) {
            float reference = 0;
            std::memcpy(&reference, quote.newer2, 4);
            t.third = static_cast<int32_t>(std::lround(reference * 1000.0));
        }
        uint32_t extraRef = 0;
        std::memcpy(&extraRef, quote.newer2, 4);
        if (IsFutures() && extraRef != 0) {
            uint16_t share = 0;
            std::memcpy(&share, extra.bytes + 8, 2);
            // Direction 1 with share 350 becomes 10350, which DrawRow splits again. The share must
            // stay under 10000 or it would spill into the direction.
            t.flag = static_cast<uint16_t>((quote.flags & 3) * 10000 + share);
        } else if (isIndex) {
            // 2 is neither buy nor sell, so an index tick gets no direction.
            t.flag = 2;
        } else {
            t.flag = static_cast<uint16_t>(quote.flags & 3);
        }
        if (list.Append(t) == ListingStep::Repaint)
            Repaint();
    }
    // Runs for each matching refresh that gets this far, with or without a new tick.
    if (UnitFrame* frame = UnitFrame::Get(); frame && IsBuiltinBlockStock(stock))
        frame->RefreshStatusIndexes();
}
