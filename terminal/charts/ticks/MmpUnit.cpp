// The detailed bid/ask unit: requests, replies, keys, the live record and
// the two list styles.

#include "terminal/charts/ticks/MmpUnit.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/bars/KLineBar.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/link/HqProtocol.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr COLORREF kBigOrderMagenta = RGB(192, 0, 192);
// Used as a colour slot of the scheme, for the key hint in the wide style.
constexpr int kMmpGridLevel = 28;
// Five text lines of 14 pixels, with the separator on the last pixel row.
constexpr int kMmpRecordHeight = 74;
constexpr int kMmpWideRowHeight = 34;

// The close of the day bar before date among the cached day bars; 0 when
// there is none.
float CloseBeforeDate(const StockRecord* stock, int market, int date)
{
    // The history file is read only when the cache yields no bars at all, not when the cached bars
    // lack the date.
    std::vector<KLineBar> bars(800);
    int n = ReadCachedKLines(stock, market, bars.data(), 800, 4, 1);
    if (n < 1)
        n = ReadHistoryFile(stock, bars.data(), 800, 4, 1);
    n = std::clamp(n, 0, 800);
    // Stops before index 0, because the oldest bar has no predecessor to take a close from; a date
    // found only there gives 0.
    for (int i = n - 1; i > 0; --i)
        if (static_cast<int>(bars[static_cast<size_t>(i)].date) == date)
            return bars[static_cast<size_t>(i - 1)].close;
    return 0;
}

} // namespace

// Up to 9999 the number is written as it is; above that it is given in units of ten thousand, with
// one decimal up to 99999 and none beyond: 12345 becomes 1.2W and 123456 becomes 12W. The result
// lies in one static buffer that the next call overwrites, so print or copy it before calling
// again.
const char* FormatLevelVolume(int value)
{
    static char text[64];
    // Widened first, since the absolute value of the smallest int does not fit an int.
    const long long magnitude = std::llabs(static_cast<long long>(value));
    if (magnitude <= 9999) {
        std::snprintf(text, sizeof text, "%d", value);
        return text;
    }
    char gbk[48];
    if (magnitude > 99999)
        std::snprintf(gbk, sizeof gbk, "%6dW", value / 10000);
    else
        std::snprintf(gbk, sizeof gbk, "%7.1fW", value * 0.0001);
    std::snprintf(text, sizeof text, "%s", ConvertText(gbk));
    return text;
}

CMmpUnit::CMmpUnit(const UnitCreateInfo* info)
    : CListUnit<BidAskRecord>(info, ListUnitTraits{US_MMP_SMALL, US_MMP_BIG, false, false})
{
    list.rules.bottomWithinHeld = true;
}

CMmpUnit::~CMmpUnit() = default;

CUnit* MakeMmpUnit(const UnitCreateInfo& info) { return new (std::nothrow) CMmpUnit(&info); }

COLORREF CMmpUnit::LevelColour(int32_t volume, float price) const
{
    const float amount = static_cast<float>(static_cast<double>(volume) * price * 100.0);
    return IsBigAmount(amount, stock) ? kBigOrderMagenta : SchemeColour(kSlotVolume);
}

// Asks for the page before the rows already held, from today's or the past day's source. The
// differing sub-numbers let TakeListReply recognise the answer.
int CMmpUnit::RequestOlder()
{
    CHqProtocol* proto = HqProtocol();
    if (!TableState().online || !proto || !list.MayAskOlder())
        return 0;
    list.requestPending = 1;
    int sent;
    if (historyDate == 0) {
        const QuoteRequest req = BeginRequest(TICK_SUB_OLDER);
        sent = proto->ReqBidAskDetail(req, stock, list.held(), kMmpOlderPage);
    } else {
        const QuoteRequest req = BeginRequest(TICK_SUB_PAST_OLDER);
        sent = proto->ReqHistBidAskDetail(req, stock, static_cast<uint32_t>(historyDate), list.held(), kMmpOlderPage);
    }
    // Nothing went out, so no reply will come to clear the flag; left set, it would stand for a
    // request that does not exist.
    if (!sent)
        list.requestPending = 0;
    return sent;
}

// Decodes into the caller's array, which must have space for room entries, and returns the number
// of records, 0 without a protocol or reply body. At most one older page is taken, even if the
// room is larger.
int CMmpUnit::DecodeReply(int sub, BidAskRecord* out, int room)
{
    CHqProtocol* proto = HqProtocol();
    const uint8_t* body = nullptr;
    int length = 0;
    if (!proto || !TickReplyBody(0, &body, &length))
        return 0;
    const int most = std::min(room, kMmpOlderPage);
    if (historyDate == 0)
        return proto->GetBidAskDetail(body, length, stock, out, most, sub == TICK_SUB_FIRST);
    // The reply's 16-bit head value is no price; the past day's previous
    // close is the close of the day bar before the date.
    uint16_t head = 0;
    const int n = proto->GetHistBidAskDetail(body, length, stock, out, most, &head);
    // Only the first page sets the previous close. Reload has just filled the quote with today's
    // figures, so this replaces the close that would colour a past day's prices wrongly; without a
    // matching day bar the stored value stays.
    if (sub == TICK_SUB_FIRST) {
        const float close = CloseBeforeDate(stock, market, historyDate);
        if (close > 0.0001f)
            quote.prevClose = close;
    }
    return n;
}

// Starts the list afresh from one of three sources: the reply at hand, the local cache when
// offline on the current day, or a new request, which leaves the list empty until its reply. The
// quote is read before decoding because a past day's reply corrects its previous close.
void CMmpUnit::Reload(int fromReply, int sendRequest)
{
    quote = QuoteSnapshot{};
    list.Clear();
    CStockDataStore* store = StockStore();
    CHqProtocol* proto = HqProtocol();
    std::vector<BidAskRecord> buffer(kMmpReplyRoom);
    int held = 0;
    if (store)
        store->GetQuote(stock, &quote);
    if (fromReply) {
        held = DecodeReply(TICK_SUB_FIRST, buffer.data(), kMmpReplyRoom);
    } else if (historyDate == 0 && !TableState().online) {
        // The cache page is copied into the reply buffer, so kMmpFirstPageBig must not exceed
        // kMmpReplyRoom.
        std::vector<BidAskRecord> cache(kMmpFirstPageBig);
        held = std::clamp(ReadTbsCache(stock, cache.data()), 0, kMmpFirstPageBig);
        std::copy(cache.begin(), cache.begin() + held, buffer.begin());
        list.requestPending = 0;
    } else if (sendRequest && proto) {
        // The style sets the page size for today only; a past day asks for the big page in both
        // styles.
        const QuoteRequest req = BeginRequest(TICK_SUB_FIRST);
        const int sent = historyDate == 0
                             ? proto->ReqBidAskDetail(req, stock, 0,
                                                      style == US_MMP_BIG ? kMmpFirstPageBig : kMmpFirstPageSmall)
                             : proto->ReqHistBidAskDetail(req, stock, static_cast<uint32_t>(historyDate), 0,
                                                          kMmpFirstPageBig);
        if (!sent)
            list.requestPending = 0;
    }
    // Sets the baseline for LiveAppend, so the volume already traded is not added as one huge
    // trade at the next quote.
    if (historyDate == 0)
        lastCumVolume = static_cast<int>(quote.volume);
    // A negative count would put the end of the range before its start.
    held = std::clamp(held, 0, kMmpReplyRoom);
    list.rows.assign(buffer.begin(), buffer.begin() + held);
    list.ShowAll();
}

void CMmpUnit::TakeListReply(int sub)
{
    // Cleared for every reply, including those with an unknown sub-number, which otherwise change
    // nothing.
    list.requestPending = 0;
    if (sub == TICK_SUB_FIRST) {
        // From here LiveAppend may add rows. Reload then decodes this same reply and sends
        // nothing, as the reply branch comes first.
        list.loaded = 1;
        Reload(1, 1);
        return;
    }
    if (sub != TICK_SUB_OLDER && sub != TICK_SUB_PAST_OLDER)
        return;
    std::vector<BidAskRecord> older(kMmpReplyRoom);
    const int n = std::clamp(DecodeReply(sub, older.data(), kMmpReplyRoom), 0, kMmpReplyRoom);
    list.MergeOlder(older.data(), n);
    // The merge moves the positions of the rows already held, so the place is looked up again when
    // rows really came.
    if (n > 0)
        LocateAgain();
}

// Builds a record from a quote refresh. It applies to the current day, after the first page has
// arrived, and not to an index, which has no book; refreshes of other securities are dropped by
// number.
void CMmpUnit::LiveAppend(uint32_t number)
{
    CStockDataStore* store = StockStore();
    if (historyDate != 0 || !list.loaded || isIndex || !store)
        return;
    if (static_cast<int16_t>(number & 0xFFFF) != store->GetNumberByCodeInMarket(stock->code, stock->market))
        return;
    store->GetQuote(stock, &quote);
    // No volume beyond the last total means no new trade, so a repeated or older quote adds no
    // row.
    if (quote.volume <= static_cast<uint32_t>(lastCumVolume))
        return;
    BidAskRecord r{};
    r.head = static_cast<uint16_t>(GetMinuteOfDay(0));
    r.price = quote.last;
    // The trade is the growth of the day's total: 12,000 before and 12,300 now give 300. Several
    // trades between two quotes therefore become one row.
    r.value = static_cast<int32_t>(quote.volume - static_cast<uint32_t>(lastCumVolume));
    lastCumVolume = static_cast<int>(quote.volume);
    std::memcpy(r.bidPrice, quote.bidPrice, sizeof r.bidPrice);
    std::memcpy(r.bidVolume, quote.bidVolume, sizeof r.bidVolume);
    std::memcpy(r.askPrice, quote.askPrice, sizeof r.askPrice);
    std::memcpy(r.askVolume, quote.askVolume, sizeof r.askVolume);
    // The low two bits carry the side: the painters show 0 as B, 1 as S and the other values as
    // nothing.
    r.tail = static_cast<uint16_t>(quote.flags & 3);
    if (list.Append(r) == ListingStep::Repaint)
        Repaint();
}

void CMmpUnit::PaintUnit()
{
    PaintListFrame(*this, [this](CDC* dc) { Paint(dc); });
}

void CMmpUnit::Paint(CDC* dc)
{
    if (!dc || !stock || clientRect.bottom < 20)
        return;
    if (isIndex) {
        CGdiResourceSet& gdi = GdiResources();
        CFont* old = gdi.IsBuilt() ? gdi.SelectFont(dc, 1) : nullptr;
        gdi.TextOutF(nullptr, dc, 50, 5, SchemeColour(kSlotChartText), "%s", ConvertText("指数无买卖盘数据"));
        if (old)
            gdi.RestoreFont(dc, old);
        return;
    }
    if (style == US_MMP_SMALL)
        PaintNarrow(dc);
    else
        PaintWide(dc);
}

void CMmpUnit::PaintNarrow(CDC* dc)
{
    if (list.shownCount <= 0)
        return;
    CGdiResourceSet& gdi = GdiResources();
    const int W = ChartFixedWidth();
    // Whole records only: a height of 450 holds (450 - 2) / 74 = 6. Layout must run before the
    // rows are read, as the loop uses its topRow and bottomRow.
    list.Layout((clientRect.bottom - 2) / kMmpRecordHeight);
    // With W = 180 the asks start at 40 and the bids at 110; ask volumes end at 61 + 47 = 108,
    // just short of the bids.
    const int x1 = W / 3 - 20, x2 = 2 * W / 3 - 10, span = W / 4 + 2;
    const int last = std::min(list.bottomRow, list.shownCount - 1);
    int y = 1;
    // Bounded by the rows held as well as by the shown range, so no index passes the end of the
    // list.
    for (int i = list.topRow; i <= last && i < list.held(); ++i, y += kMmpRecordHeight) {
        const BidAskRecord& r = list.rows[static_cast<size_t>(i)];
        // Minutes of the day: 575 prints as 09:35.
        const int t = static_cast<int16_t>(r.head);
        gdi.TextOutF(nullptr, dc, 2, y, SchemeColour(kSlotChartText), "%02d:%02d", t / 60 % 24, t % 60);
        if (r.price >= 0.0001f)
            gdi.DrawPriceNumber(nullptr, dc, 2, y + 14, r.price, quote.prevClose, priceDecimals, W / 5 + 1, 0);
        gdi.TextOutRightF(nullptr, dc, 2, y + 28, LevelColour(r.value, r.price), W / 5 + 1, "%9d", r.value);
        if (r.tail == 0)
            gdi.TextOutF(nullptr, dc, 2, y + 42, SchemeColour(kSlotRising), "B");
        else if (r.tail == 1)
            gdi.TextOutF(nullptr, dc, 2, y + 42, SchemeColour(kSlotFallingText), "S");
        for (int line = 0; line < 5; ++line) {
            const int ly = y + 14 * line;
            // Asks run from level 5 down to 1 and bids from 1 up to 5, so the first line pairs ask
            // 5 with bid 1.
            const int ask = 4 - line, bid = line;
            if (r.askPrice[ask] >= 0.0001f) {
                gdi.DrawPriceNumber(nullptr, dc, x1, ly, r.askPrice[ask], quote.prevClose, priceDecimals, 0, 0);
                gdi.TextOutRightF(nullptr, dc, x1 + 21, ly, LevelColour(r.askVolume[ask], r.askPrice[ask]), span, "%s",
                                  FormatLevelVolume(r.askVolume[ask]));
            }
            if (r.bidPrice[bid] >= 0.0001f) {
                gdi.DrawPriceNumber(nullptr, dc, x2, ly, r.bidPrice[bid], quote.prevClose, priceDecimals, 0, 0);
                gdi.TextOutRightF(nullptr, dc, x2 + 21, ly, LevelColour(r.bidVolume[bid], r.bidPrice[bid]), span, "%s",
                                  FormatLevelVolume(r.bidVolume[bid]));
            }
        }
        CPen* old = gdi.IsBuilt() ? gdi.SelectPen(dc, 0) : nullptr;
        DrawLine(dc, 2, y + kMmpRecordHeight - 1, W, y + kMmpRecordHeight - 1);
        if (old)
            gdi.RestorePen(dc, old);
    }
}

void CMmpUnit::PaintWide(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    const int W = ChartFixedWidth();
    // The grid has twelve columns of a quarter width: time, five asks, the trade, then five bids.
    // Asks use columns 1 to 5, the trade 6 and bids 7 to 11; the pixel offsets leave space for the
    // dotted dividers.
    const int F = W / 4;
    const int D = 3 * W + 22;
    char code[10] = {};
    // The precision limits how much is read, so a code filling its field without a terminator is
    // not overrun; the same goes for the name.
    std::snprintf(code, sizeof code, "%.8s", stock->code);
    char name[18] = {};
    std::snprintf(name, sizeof name, "%.16s", stock->name);
    // Receives the size of the title, so the key hint starts 42 pixels after it whatever the
    // name's length.
    SIZE drawn{0, 0};
    gdi.TextOutF(&drawn, dc, 18, 3, SchemeColour(kSlotTitle), "%6s %8s %s", code, name, ConvertText("  详细买卖盘"));
    gdi.TextOutF(nullptr, dc, 18 + drawn.cx + 42, 3, SchemeColour(kMmpGridLevel), "%s",
                 ConvertText("  Up/PageUp:上翻 Down/PageDown:下翻"));
    // Stays selected through the header and all rows, and goes back only after the last line.
    CPen* oldPen = gdi.IsBuilt() ? gdi.SelectPen(dc, 0) : nullptr;
    DrawLine(dc, 0, 26, D, 26);
    const COLORREF text = SchemeColour(kSlotChartText);
    gdi.TextOutF(nullptr, dc, 3, 28, text, "%s", ConvertText("时间"));
    static const char* const kAsks[5] = {"卖五", "卖四", "卖三", "卖二", "卖一"};
    static const char* const kBids[5] = {"买一", "买二", "买三", "买四", "买五"};
    for (int i = 0; i < 5; ++i) {
        gdi.TextOutRightText(nullptr, dc, (i + 1) * F + 3, 28, text, F, ConvertText(kAsks[i]));
        gdi.TextOutRightText(nullptr, dc, (i + 7) * F + 15, 28, text, F, ConvertText(kBids[i]));
    }
    gdi.TextOutRightText(nullptr, dc, 6 * F + 9, 28, text, F, ConvertText("成交"));
    DrawLine(dc, 0, 48, D, 48);

    // The header takes 50 pixels: a height of 390 leaves 340, or 10 rows.
    list.Layout((clientRect.bottom - 50) / kMmpWideRowHeight);
    const int last = std::min(list.bottomRow, list.shownCount - 1);
    int y0 = 50;
    int drawnRows = 0;
    for (int i = list.topRow; i <= last && i < list.held(); ++i, y0 += kMmpWideRowHeight, ++drawnRows) {
        const BidAskRecord& r = list.rows[static_cast<size_t>(i)];
        const int t = static_cast<int16_t>(r.head);
        gdi.TextOutF(nullptr, dc, 4, y0 + 8, text, "%02d:%02d", t / 60 % 24, t % 60);
        for (int k = 0; k < 5; ++k) {
            const int ask = 4 - k;
            if (r.askPrice[ask] >= 0.0001f) {
                gdi.DrawPriceNumber(nullptr, dc, (k + 1) * F + 4, y0, r.askPrice[ask], quote.prevClose, priceDecimals,
                                    F, 0);
                gdi.TextOutRightF(nullptr, dc, (k + 1) * F + 3, y0 + 15, LevelColour(r.askVolume[ask], r.askPrice[ask]),
                                  F, "%s", FormatLevelVolume(r.askVolume[ask]));
            }
            if (r.bidPrice[k] >= 0.0001f) {
                gdi.DrawPriceNumber(nullptr, dc, (k + 7) * F + 16, y0, r.bidPrice[k], quote.prevClose, priceDecimals,
                                    F, 0);
                gdi.TextOutRightF(nullptr, dc, (k + 7) * F + 15, y0 + 15, LevelColour(r.bidVolume[k], r.bidPrice[k]),
                                  F, "%s", FormatLevelVolume(r.bidVolume[k]));
            }
        }
        if (r.price >= 0.0001f)
            gdi.DrawPriceNumber(nullptr, dc, 6 * F + 10, y0, r.price, quote.prevClose, priceDecimals, F, 0);
        gdi.TextOutRightF(nullptr, dc, 6 * F + 9, y0 + 15, LevelColour(r.value, r.price), F, "%s",
                          FormatLevelVolume(r.value));
        if (r.tail == 0)
            gdi.TextOutF(nullptr, dc, 7 * F + 9, y0 + 15, SchemeColour(kSlotRising), "B");
        else if (r.tail == 1)
            gdi.TextOutF(nullptr, dc, 7 * F + 9, y0 + 15, SchemeColour(kSlotFalling), "S");
        DrawLine(dc, 0, y0 + 33, D, y0 + 33);
        // The right border is drawn again with each row, a little longer each time, so it ends at
        // the last row and is missing from an empty list.
        DrawLine(dc, D, 25, D, y0 + 34);
    }
    if (oldPen)
        gdi.RestorePen(dc, oldPen);
    if (list.shownCount > 0) {
        // The dividers reach just as far as the rows drawn, not to the window's bottom: three rows
        // end at 152.
        const int bottom = 50 + kMmpWideRowHeight * drawnRows;
        gdi.DrawDottedLine(dc, 6 * F + 18, 28, 6 * F + 18, bottom, SchemeColour(kSlotAxes), 2);
        gdi.DrawDottedLine(dc, 7 * F + 22, 28, 7 * F + 22, bottom, SchemeColour(kSlotAxes), 2);
    }
}
