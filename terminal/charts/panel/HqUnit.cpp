/*
 * Keeps one security's quote copy and turns it into the figures the painters read. Data reaches
 * quote, extra and extExtra from the stock data store, or from a server reply decoded into the
 * same quote; ComputeValues then rebuilds values or indexValues from those copies, and a repaint
 * shows them. RefreshQuote runs the whole path, while UM_REREAD_QUOTE and the time messages in
 * OnOther run shorter ones. While paused is set, the live fields are left at zero. An index panel
 * also works from six index quotes and the market totals.
 */
#include "terminal/charts/panel/HqUnit.h"

#include "terminal/charts/views/ChartShell.h"
#include "terminal/market/EtfTable.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/view/ViewLookup.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"

#include "shared/ui/AppMessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Prices are floats, so a value up to this small amount counts as zero and two prices closer than
// this count as equal.
constexpr float kHqEps = 0.0001f;

bool HqPositive(float v) { return v > kHqEps; }
bool HqSame(float a, float b) { return std::fabs(a - b) < kHqEps; }
// A negative volume becomes zero; a plain cast would turn -1 into 4294967295 and swamp the sums of
// the book.
uint32_t HqVolume(int32_t v) { return v > 0 ? static_cast<uint32_t>(v) : 0u; }

// The lowest byte comes first: 01 02 00 00 gives 1 + 2 * 256 = 513. Each byte is widened to
// unsigned before its shift, so a high top byte does not shift into the sign of an int.
int32_t HqLe32(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Copying the bytes avoids reading a float through a pointer of the wrong type or alignment. The
// offset plus 4 must stay inside QuoteSnapshot.
float HqFloatAt(const QuoteSnapshot& q, size_t offset)
{
    float f;
    std::memcpy(&f, reinterpret_cast<const uint8_t*>(&q) + offset, 4);
    return f;
}

} // namespace

// Slots 0 to 2 belong to market 0 and slots 3 to 5 to market 1. OnRefreshed and ComputeIndexValues
// reach a group by its first slot, so neither the grouping nor the order within a group may
// change.
const char* const kHqIndexCodes[kHqIndexQuotes] = {"399001", "399002", "399003", "999999", "999998", "999997"};


CUnit* MakeHqUnit(const UnitCreateInfo& info)
{
    // Gives null when the memory cannot be had, so the caller has to test the result.
    return new (std::nothrow) CHqUnit(&info, info.type == 16 ? 1 : 0);
}

CHqUnit::CHqUnit(const UnitCreateInfo* info, int low) : CUnit(info), lowMode(low ? 1 : 0)
{
    unboundRule = UnboundRule::Paint;
    paintReset = PaintReset::Carried;
    indexHearsEveryRefresh = true;
}

CHqUnit::~CHqUnit() = default;

// The pointer is kept, not copied, so the body must outlive its use. A null body sets the length
// to -1, which switches back to the links' buffers; a body of length 0 still counts as a reply.
void CHqUnit::SetReplyBody(const uint8_t* body, int length)
{
    m_testBody = body;
    m_testLength = body ? length : -1;
}

bool CHqUnit::ReplyOf(int link, const uint8_t** body, int* length) const
{
    if (m_testLength >= 0) {
        *body = m_testBody;
        *length = m_testLength;
        return true;
    }
    CHqLink* l = HostLink(link);
    if (!l)
        return false;
    // The length is the one the reply's header states, so it is capped at kHqMaxReplyBody before a
    // decoder relies on it. The body pointer leads into the link's own buffer and is valid only as
    // long as that buffer keeps this reply.
    const HqReplyHeader h = ReadHqReplyHeader(l->headerArea());
    *body = l->bodyArea();
    *length = std::min<int>(h.bodyLength, kHqMaxReplyBody);
    return true;
}

bool CHqUnit::OnPaint(bool)
{
    Paint();
    return true;
}

// An index panel also shows the market's three leading indexes.
bool CHqUnit::OnRefreshed(int16_t number)
{
    CStockDataStore* store = StockStore();
    if (!store)
        return true;
    bool hit = false;
    if (isIndex) {
        for (int i = market == 1 ? 3 : 0, n = i + 3; i < n && !hit; ++i)
            hit = number >= 0 && store->GetNumberByCode(kHqIndexCodes[i]) == number;
    }
    // The security is matched by its number or by the number its code and market have in the store
    // now, so a changed numbering still finds it. Negative numbers match nothing.
    if (!hit)
        hit = number >= 0 && (number == stockNo || store->GetNumberByCodeInMarket(stock->code, stock->market) == number);
    // The message rereads the store and recomputes without asking the server, so a refresh cannot
    // set off another request.
    if (hit)
        ProcessMsg(UM_REREAD_QUOTE, 0, 0);
    return true;
}

int CHqUnit::OnReply(int sub)
{
    if (sub == HQ_SUB_QUOTE) {
        // With fromReply set, RefreshQuote does not look at sendRequest, so taking a reply sends
        // no new request.
        RefreshQuote(1, 1);
    } else if (sub == HQ_SUB_DS_QUOTE) {
        const uint8_t* body = nullptr;
        int length = 0;
        CHqProtocol* proto = HqProtocol();
        if (proto && ReplyOf(1, &body, &length))
            proto->GetDsQuote(body, length, &quote, &extExtra);
    }
    Repaint();
    return 1;
}

// The store is reread in either case; the server is asked only when word is 0.
int CHqUnit::OnReset(uint32_t word)
{
    RefreshQuote(0, word == 0 ? 1 : 0);
    return 1;
}

int CHqUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    switch (message) {
    case UM_MOUSEMOVE:
        // x sits in the low 16 bits and y in the high 16; taking off the unit's corner gives panel
        // coordinates. With lParam 0x00500078 and a corner at (100, 20), the point (120, 80)
        // becomes (20, 60).
        OnMouseMove(static_cast<int>(lParam & 0xFFFF) - rect.left, static_cast<int>(lParam >> 16) - rect.top);
        return 1;
    case UM_LBUTTONDOWN:
        OnLeftDown(static_cast<int>(lParam & 0xFFFF) - rect.left, static_cast<int>(lParam >> 16) - rect.top);
        return 1;
    case UM_RBUTTONUP:
        OnRightUp(static_cast<int>(lParam & 0xFFFF) - rect.left, static_cast<int>(lParam >> 16) - rect.top);
        return 1;
    case UM_LBUTTONDBLCLK:
        return 1;
    case UM_REPLAY:
    case UM_TIME_SYNC:
        // Only wParam 1 pauses; any other value resumes and paints at once.
        paused = wParam == 1 ? 1 : 0;
        if (!paused)
            ProcessMsg(UM_PAINT, 1, 0);
        return 1;
    case UM_REPLAY_ON:
    case UM_IS_TIME_SYNC:
        return paused ? 1 : 0;
    case UM_RELATED:
        SwitchToRelated();
        return 1;
    case UM_REREAD_QUOTE:
        if (CStockDataStore* store = StockStore())
            store->GetQuote(stock, &quote, &extra, &extExtra);
        ComputeValues();
        Repaint();
        return 1;
    case UM_TIME_STEP:
        // A time step implies the paused state, so that is entered first; ComputeValues below then
        // leaves out the live fields.
        if (!paused)
            ProcessMsg(UM_TIME_SYNC, 1, 0);
        cutTime = static_cast<int16_t>(wParam);
        ComputeValues();
        Repaint();
        return 1;
    default:
        return BaseMessage(message, wParam, lParam);
    }
}

// Without a stock or a store nothing is touched and the earlier figures stay. Otherwise the order
// matters: store copy, then the reply on top of it, then the values computed from the result.
void CHqUnit::RefreshQuote(int fromReply, int sendRequest)
{
    CStockDataStore* store = StockStore();
    if (!stock || !store)
        return;
    store->GetQuote(stock, &quote, &extra, &extExtra);
    // The CSI-300 index takes the totals under number 2 instead of those of its own market.
    if (isIndex)
        totals = ComputeMarketTotals(kind.csi300 ? 2 : market);
    CHqProtocol* proto = HqProtocol();
    if (fromReply) {
        const uint8_t* body = nullptr;
        int length = 0;
        // Extended markets answer on link 1, the exchanges on link 0, and each has its own
        // decoder.
        if (isExtended) {
            if (proto && ReplyOf(1, &body, &length))
                proto->GetDsQuote(body, length, &quote, &extExtra);
        } else if (proto && ReplyOf(0, &body, &length)) {
            proto->GetStockQuote(body, length, stock, &quote);
        }
    } else if (TableState().online && sendRequest && proto) {
        // The sub-number given here is the one OnReply tells the two kinds of reply apart by.
        const QuoteRequest req = BeginRequest(isExtended ? HQ_SUB_DS_QUOTE : HQ_SUB_QUOTE);
        if (isExtended)
            proto->ReqDsQuote(req, stock->market, stock->code);
        else
            proto->ReqStockQuote(req, stock);
    }
    ComputeValues();
    CBaseInfoStore* info = GetBaseInfoStore(store);
    // A negative count from either store is taken as none; related holds 100 entries, so its count
    // is also capped there.
    ratingCount = info ? std::max(0, info->GetStockGrades(stock->code, ratings, 100)) : 0;
    relatedCount = std::clamp(store->GetRelatedStocks(stock, related, 100), 0, 100);
}

// The CSI-300 test comes first, so that index gets 2 whatever its market; otherwise every market
// but 0 counts as 1.
int CHqUnit::IndexFamilyOfQuotes() const { return kind.csi300 ? 2 : market == 0 ? 0 : 1; }

void CHqUnit::ComputeValues()
{
    CStockDataStore* store = StockStore();
    // An index that has no quote is cleared, so that an old amount is not added to the class
    // amounts.
    if (isIndex && store)
        for (int i = 0; i < kHqIndexQuotes; ++i)
            if (!store->GetQuoteByCode(kHqIndexCodes[i], -1, &indexQuotes[i]))
                indexQuotes[i] = QuoteSnapshot{};
    // Both sets start from zero, so a field that the steps below skip reads as zero instead of
    // keeping the last security's figure.
    values = HqPanelValues{};
    indexValues = IndexPanelValues{};
    if (!stock)
        return;
    if (isIndex)
        ComputeIndexValues();
    else
        ComputeStockValues();

    // The change marks start afresh with another security.
    const bool same = previousStock && std::memcmp(previousStock, stock, sizeof(StockRecord)) == 0;
    if (isIndex) {
        // Indexes have no book to mark.
    } else if (same) {
        // previousStock is a pointer, not a copy, and the comparison reads the whole record
        // through it, so the earlier record must still exist at the next call.
        securityChanged = 0;
    } else {
        // Both earlier sets are made equal to the current one, so the new security starts without
        // any difference from them.
        previousValues = values;
        olderValues = values;
        securityChanged = 1;
    }
    previousStock = stock;
}

void CHqUnit::ComputeStockValues()
{
    const QuoteSnapshot& q = quote;
    HqPanelValues& v = values;
    v.prevClose = q.prevClose;
    v.open = q.open;
    v.amount = q.amount;
    v.tradeCount = static_cast<uint32_t>(HqLe32(q.newer1));
    // While paused, the book, last price, high, low and volumes stay zero, and so do the change,
    // amplitude, volume ratio and turnover derived from them. The previous close, open, amount and
    // trade count are still given.
    if (!paused) {
        // Five 32-bit volumes can exceed 32 bits, so they are added in 64 bits and capped only
        // when stored. The difference and ratio use the uncapped sums.
        uint64_t b = 0, a = 0;
        for (int i = 0; i < 5; ++i) {
            v.bidPrice[i] = q.bidPrice[i];
            v.bidVolume[i] = HqVolume(q.bidVolume[i]);
            v.askPrice[i] = q.askPrice[i];
            v.askVolume[i] = HqVolume(q.askVolume[i]);
            b += v.bidVolume[i];
            a += v.askVolume[i];
        }
        v.bidSum = static_cast<uint32_t>(std::min<uint64_t>(b, UINT32_MAX));
        v.askSum = static_cast<uint32_t>(std::min<uint64_t>(a, UINT32_MAX));
        const int64_t diff = static_cast<int64_t>(b) - static_cast<int64_t>(a);
        v.orderDiff = static_cast<int32_t>(std::clamp<int64_t>(diff, INT32_MIN, INT32_MAX));
        // An empty book would divide by zero and leaves the ratio at 0. Bids of 600 against asks
        // of 400 give 200 / 1000, or 20%.
        if (a + b > 0)
            v.orderRatio = static_cast<float>(100.0 * double(diff) / double(a + b));
        v.average = GetAveragePrice(stock, &q);
        v.last = q.last;
        v.high = q.high;
        v.low = q.low;
        v.volume = q.volume;
        v.curVolume = q.curVolume;
        v.outerVolume = HqVolume(q.count2);
        v.innerVolume = HqVolume(q.count1);
    }
    // Before the first trade the call auction's matching price stands for it.
    float p = v.last;
    // This price serves only the change figures: with a previous close of 10.00 and both first
    // levels at 10.50, the change is 0.50, or 5%. v.last stays zero, so the P/E below uses the
    // previous close.
    if (p < kHqEps && HqPositive(v.bidPrice[0]) && HqSame(v.bidPrice[0], v.askPrice[0]))
        p = v.bidPrice[0];
    if (HqPositive(p)) {
        v.change = p - v.prevClose;
        if (HqPositive(v.prevClose))
            v.changePercent = v.change / v.prevClose * 100.0f;
    }
    // All three prices are needed: with a low still at zero, a high of 10.50 on a close of 10.00
    // would show 105%.
    if (HqPositive(v.prevClose) && HqPositive(v.high) && HqPositive(v.low))
        v.amplitude = (v.high - v.low) / v.prevClose * 100.0f;

    TradeSessions sessionsOfMarket{};
    GetTradeSessions(market == 1 ? 1 : 0, &sessionsOfMarket);
    const int minutes = GetElapsedTradeMinutes(sessionsOfMarket);
    const uint32_t perMinute = stock->serverValue;
    // Today's volume per elapsed minute over the record's per-minute figure: 24000 in 120 minutes
    // against 100 gives 2.0. No elapsed minutes, a zero figure or one above INT32_MAX leave the
    // ratio at 0.
    if (minutes > 0 && perMinute > 0 && perMinute <= INT32_MAX)
        v.volumeRatio = static_cast<float>(double(v.volume) / minutes / perMinute);

    const float zgb = stock->finance[FIN_ZGB];
    const float jly = stock->finance[FIN_JLY];
    const float months = stock->reportMonths;
    const float price = HqPositive(v.last) ? v.last : v.prevClose;
    if (zgb > 1 && months > 0.5f && HqPositive(price)) {
        // The profit of the reported months is scaled to twelve and divided by the shares: 300
        // over 9 months on 1000 shares gives 0.4, so a price of 10 has a P/E of 25. A loss or a
        // tiny profit leaves pe at 0.
        const float e = jly * 12.0f / months / zgb;
        if (e > kHqEps)
            v.pe = price / e;
    }
    // The product is formed in double so that it cannot wrap. 5000 lots of 100 shares over 1000 *
    // 100 gives 5%, which takes tradableShares as counted in units of ten thousand.
    if (stock->tradableShares > 1)
        v.turnover = static_cast<float>(double(v.volume) * stock->lotSize / (double(stock->tradableShares) * 100.0));
    v.totalShares = zgb;
    v.tradableShares = stock->tradableShares;
    v.value56 = q.average;
    // The two low bits of flags are not part of the yield; the rest counts hundredths, so 1402 >>
    // 2 = 350 gives 3.50.
    v.yield = static_cast<float>(q.flags >> 2) * 0.01f;
    v.fundValue = HqFloatAt(q, offsetof(QuoteSnapshot, newer2));
    // In market 0 the previous unit value comes with the fund's own quote, times 100. In market 1
    // it is the previous close of a separate value code found through kEtfTable.
    if (market == 0 && kind.listedEtf) {
        v.prevFundValue = v.value56 * 0.01f;
    } else if (market == 1) {
        for (const EtfEntry& e : kEtfTable)
            if (e.market == 1 && std::strncmp(e.code, stock->code, 6) == 0) {
                QuoteSnapshot valueQuote{};
                if (CStockDataStore* store = StockStore(); store && store->GetQuoteByCode(e.valueCode, -1, &valueQuote))
                    v.prevFundValue = valueQuote.prevClose;
                break;
            }
    }
    if (zgb > 1) {
        const float jzc = stock->finance[FIN_JZC];
        // When the total is missing, the record's ready per-share figure is taken undivided.
        // Earnings below may be negative, unlike the P/E.
        v.netAssets = std::fabs(jzc) < kHqEps ? stock->finance[FIN_TZMGJZ] : jzc / zgb;
        if (std::fabs(jly) >= kHqEps)
            v.earnings = jly / zgb;
    }
    v.limitUp = CalcLimitPrice(stock, v.prevClose, 1);
    v.limitDown = CalcLimitPrice(stock, v.prevClose, 0);
    if (kind.warrant)
        CalcWarrantValues(stock, &q, &v.warrant[0], &v.warrant[1], &v.warrant[2]);
}

void CHqUnit::ComputeIndexValues()
{
    const QuoteSnapshot& q = quote;
    IndexPanelValues& v = indexValues;
    v.prevClose = q.prevClose;
    // A paused index panel keeps only the previous close; the class amounts and the turnover stay
    // zero too.
    if (paused)
        return;
    v.last = q.last;
    v.open = q.open;
    v.high = q.high;
    v.low = q.low;
    v.volume = q.volume;
    v.amount = q.amount;
    if (HqPositive(v.last)) {
        v.change = v.last - v.prevClose;
        if (HqPositive(v.prevClose))
            v.changePercent = v.change / v.prevClose * 100.0f;
    }
    if (v.prevClose > 0) {
        const float range = HqPositive(v.high) && HqPositive(v.low) ? v.high - v.low : 0.0f;
        v.amplitude = range / v.prevClose * 100.0f;
    }
    // An index has no book; the first-level volumes of its quote carry the numbers of rising and
    // falling securities.
    v.rising = HqVolume(q.bidVolume[0]);
    v.falling = HqVolume(q.askVolume[0]);

    // The class amounts: 399002/999998 A shares, 399003/999997 B shares,
    // the rest carried in the composite index's level fields.
    static constexpr size_t kClassOffsets[5] = {68, 60, 100, 64, 104};
    const int family = IndexFamilyOfQuotes();
    // Family 2 adds up both sides, 0 and 1 only their own. Side 1 starts at slot 3 of indexQuotes.
    for (int side = 0; side < 2; ++side) {
        if (family != 2 && family != side)
            continue;
        const QuoteSnapshot* set = &indexQuotes[side * 3];
        v.classAmount[HQ_CLASS_A] += set[1].amount;
        v.classAmount[HQ_CLASS_B] += set[2].amount;
        // The offsets follow HqClassAmount from HQ_CLASS_TREASURY on: 68 treasury, 60 fund, 100
        // warrant, 64 bond, 104 other. Reordering the enum or moving a field of QuoteSnapshot
        // would silently mix up the classes.
        for (int k = 0; k < 5; ++k)
            v.classAmount[HQ_CLASS_TREASURY + k] += HqFloatAt(set[0], kClassOffsets[k]);
    }
    // Totals of nearly nothing are not divided by. The volume is that of slot 0, slot 3 or, for
    // family 2, both.
    if (totals.tradableShares * 10 > 1) {
        double volume = 0;
        if (family != 1)
            volume += indexQuotes[0].volume;
        if (family != 0)
            volume += indexQuotes[3].volume;
        v.turnover = static_cast<float>(volume / totals.tradableShares);
    }
}

void CHqUnit::SwitchToRelated()
{
    HWND owner = ownerView ? ownerView->UnitHostWindow() : nullptr;
    CStockDataStore* store = StockStore();
    // The list is expected to hold the panel's own security, so a single entry leaves nothing to
    // switch to.
    if (relatedCount <= 1 || !stock || !store) {
        AppMessageBox(owner, "无关联品种或关联品种没有行情", MB_ICONINFORMATION);
        return;
    }
    const int n = std::min(relatedCount, 100);
    // A code may fill its field without a closing zero, so the length is bounded by the field and
    // the zero added here; callers give one byte more than the field.
    auto codeOf = [&](int i, char* out, size_t size) {
        const RelatedStockEntry& e = related[i];
        const size_t length = strnlen(e.code, sizeof e.code);
        std::memcpy(out, e.code, std::min(length, size - 1));
        out[std::min(length, size - 1)] = 0;
    };
    int start = -1;
    for (int i = 0; i < n && start < 0; ++i) {
        char code[sizeof related[0].code + 1];
        codeOf(i, code, sizeof code);
        if (std::strcmp(code, stock->code) == 0)
            start = i;
    }
    if (start < 0)
        return;
    // Goes once round the list from the entry after the current one and opens the first that is
    // found. With 4 entries and start 2 it tries 3, 0, 1 and never the current security itself.
    for (int step = 1; step < n; ++step) {
        const int i = (start + step) % n;
        char code[sizeof related[0].code + 1];
        codeOf(i, code, sizeof code);
        StockRecord* found = nullptr;
        // Four-character codes are looked up in market 31, then 32, then in 31 again with HK in
        // front, so 0700 becomes HK0700. The copy of 5 bytes takes the closing zero along.
        if (std::strlen(code) == 4) {
            found = store->FindExtStock(31, code);
            if (!found)
                found = store->FindExtStock(32, code);
            if (!found) {
                char hk[8] = "HK";
                std::memcpy(hk + 2, code, 5);
                found = store->FindExtStock(31, hk);
            }
        } else if (code[0]) {
            found = store->FindStock(code, related[i].market);
        }
        if (found) {
            OpenStockChart(found->code, found->market, 0);
            return;
        }
    }
}
