// The per-minute trades: loads, the live minute, replay, keys and the two
// list styles.

#include "terminal/charts/side/FsbUnit.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/side/SideUnits.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Format.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/link/HqProtocol.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Shows a stock's trades as one row per traded minute, live or for a past day. A reset clears the
// list, sizes it from the trading clock and then reads a cache or sends a request, whose reply is
// decoded and repaired before the list counts as loaded. After that, clock ticks and quote
// refreshes rewrite the newest minute from the quote. Loading, live updates, replay and painting
// share the points, their count and the page bounds, so each change to the count has to bring the
// page bounds along.
constexpr int kFsbRow = 18;
constexpr int kFsbColumn = 380;

} // namespace

// A failed allocation yields null here instead of an exception, so the caller has to test the
// result.
CUnit* MakeFsbUnit(const UnitCreateInfo& info) { return new (std::nothrow) CFsbUnit(&info); }

CFsbUnit::CFsbUnit(const UnitCreateInfo* info) : CUnit(info), points(kFsbMaxPoints)
{
    unboundRule = UnboundRule::Paint;
    paintReset = PaintReset::Plain;
    escapeLeavesZoom = true;
    narrowStyle = US_FSB_SMALL;
}

CFsbUnit::~CFsbUnit() = default;

int CFsbUnit::QuoteWidth() const { return style == 301 ? clientRect.right : ChartFixedWidth(); }

// A history day has its full length at once, while a live day grows with the clock. The third
// argument of GetDsCurrentMinute, 1 or 0, makes that same choice for extended markets. A history
// day without market times falls back to the stock's own sessions.
int CFsbUnit::MinutesNow() const
{
    if (historyDate != 0)
        return isExtended && extMarketTimes ? GetDsCurrentMinute(extMarketTimes, 1, market)
                                            : GetTotalTradeMinutes(sessions);
    if (isExtended)
        return GetDsCurrentMinute(extMarketTimes, 0, market);
    return GetElapsedTradeMinutes(sessions);
}

// Everything is cleared before the first early return, so leaving without a stock shows an empty
// list and not the previous stock's minutes. With sendRequest false an online unit stops after
// sizing the list; offline the flag is not looked at.
void CFsbUnit::Reload(bool sendRequest)
{
    std::fill(points.begin(), points.end(), MinutePoint{});
    quote = QuoteSnapshot{};
    std::memset(extra, 0, sizeof extra);
    paging.Clear();
    count = 0;
    loaded = 0;
    notToday = 0;
    if (!stock)
        return;
    CStockDataStore* store = StockStore();
    CHqProtocol* proto = HqProtocol();
    const bool online = TableState().online;
    count = MinutesNow();
    // The other methods index points by count without checking again, so a value outside 0 to 1500
    // must not get past here; 1500 itself is accepted.
    if (count > kFsbMaxPoints || count < 0) {
        // More minutes than the list holds: nothing is loaded.
        count = 0;
        return;
    }
    // Only a live day starts from the current quote. For a history day the quote stays zeroed, and
    // its previous close comes from the head of the reply.
    if (historyDate == 0) {
        if (store)
            store->GetQuote(stock, &quote, nullptr,
                            isExtended ? reinterpret_cast<ExtQuoteSupplement*>(extra) : nullptr);
        if (isExtended && extMarketTimes)
            notToday = GetMarketToday(extMarketTimes, market) != TableState().dataDate ? 1 : 0;
    }
    if (!online) {
        if (historyDate == 0 && !isExtended) {
            // The cache is read into a block of its own size and copied to the front of points, so
            // count is cut to that size as well; later points stay zero.
            std::vector<MinutePoint> block(kMinutePoints);
            int32_t value = 0;
            if (ReadMinuteDataCache(stock, block.data(), TableState().dataDate, &value) > 0) {
                std::copy(block.begin(), block.end(), points.begin());
                count = std::min(count, kMinutePoints);
                loaded = 1;
                RepairPoints(false);
            } else {
                // Without cached data the count goes back to 0, otherwise the list would show a
                // row of zeros for each elapsed minute.
                count = 0;
            }
        } else {
            count = 0;
        }
        return;
    }
    if (!sendRequest || !proto)
        return;
    // TakeReply tests for this same number to pick the extended decoders, so the two must stay in
    // step.
    const int sub = isExtended ? 1 : 0;
    const QuoteRequest req = BeginRequest(sub);
    if (isExtended) {
        if (historyDate != 0)
            proto->ReqDsHistMinuteTrend(req, stock->market, stock->code, static_cast<uint32_t>(historyDate));
        else
            proto->ReqDsMinuteTrend(req, stock->market, stock->code);
    } else if (historyDate != 0) {
        proto->ReqHistMinuteTrend(req, stock, static_cast<uint32_t>(historyDate));
    } else {
        proto->ReqMinuteTrend(req, stock);
    }
    ++requests;
}

// The count is not taken from the reply: it is still the one Reload set. Points are zeroed first
// so that minutes the decoder leaves out are recognised as empty by RepairPoints.
void CFsbUnit::TakeReply(int sub, const uint8_t* body, int length)
{
    CHqProtocol* proto = HqProtocol();
    if (!proto || !stock)
        return;
    std::fill(points.begin(), points.end(), MinutePoint{});
    if (sub == 1) {
        HqDsKey key{};
        if (historyDate != 0) {
            float head = 0;
            proto->GetDsHistMinuteTrend(body, length, &key, points.data(), kFsbMaxPoints, &head);
            if (head > 0.0001f)
                quote.prevClose = head;
        } else {
            proto->GetDsMinuteTrend(body, length, &key, points.data(), kFsbMaxPoints);
        }
    } else if (historyDate != 0) {
        int32_t head = 0;
        proto->GetHistMinuteTrend(body, length, stock, points.data(), &head, historyDate);
        // The head arrives as an integer whose bits are those of a float, so the bytes are copied
        // and not converted. Such bits can also spell infinity, which would pass the comparison
        // alone, hence the isfinite test.
        float close = 0;
        std::memcpy(&close, &head, 4);
        if (std::isfinite(close) && close > 0.0001f)
            quote.prevClose = close;
        count = std::min(count, kMinutePoints);
    } else {
        proto->GetMinuteTrend(body, length, stock, points.data());
        count = std::min(count, kMinutePoints);
    }
    // The order matters: UpdateCurrentMinute returns at once while loaded is 0, and it copies
    // earlier prices into gaps, so the points must be repaired before it runs.
    loaded = 1;
    RepairPoints(true);
    if (historyDate == 0)
        UpdateCurrentMinute();
}

// Works in passes over the first count points: stamps first, then the previous close, then prices.
// Run it once per load, because the index volumes are divided in place and a second run would
// divide them again.
void CFsbUnit::RepairPoints(bool)
{
    count = std::clamp(count, 0, kFsbMaxPoints);
    for (int i = 0; i < count; ++i) {
        // Stamps are minutes of the day, so 780 is 13:00 and 690 is 11:30. UpdateCurrentMinute
        // makes the same swap, which keeps a minute's stamp equal whichever way it was filled.
        int stamp = BarIndexToMinute(i, 1, sessions);
        if (stamp == 780)
            stamp = 690; // the last morning minute, not the afternoon's open
        points[static_cast<size_t>(i)].minute = static_cast<uint16_t>(stamp);
    }
    // Must be settled before the next loop, since an empty first minute takes its price and
    // average from here.
    if (quote.prevClose < 0.0001f)
        quote.prevClose = quote.open;
    for (int i = 0; i < count; ++i) {
        MinutePoint& p = points[static_cast<size_t>(i)];
        // The negated comparison also catches NaN, for which every ordering test is false. Going
        // forward lets a value carry over several empty minutes: 10.2, 0, 0, 10.5 becomes 10.2,
        // 10.2, 10.2, 10.5.
        if (!(p.price >= 0.0001f) || !std::isfinite(p.price)) {
            p.volume = 0;
            p.price = i == 0 ? quote.prevClose : points[static_cast<size_t>(i - 1)].price;
            p.average = i == 0 ? quote.prevClose : points[static_cast<size_t>(i - 1)].average;
        }
        if (isIndex)
            p.volume /= 100;
    }
    // This is the baseline OnRefreshed compares new quotes with to notice a trade.
    lastVolume = quote.volume;
    paging.last = ShownCount() - 1;
    paging.first = 0;
}

void CFsbUnit::UpdateCurrentMinute()
{
    if (historyDate != 0 || !loaded || !stock)
        return;
    CStockDataStore* store = StockStore();
    if (store)
        store->GetQuote(stock, &quote, nullptr, isExtended ? reinterpret_cast<ExtQuoteSupplement*>(extra) : nullptr);
    const int now = MinutesNow();
    // Before the first minute there is no point to write, and past 1500 there is no room, so the
    // list stays as it is.
    if (now > kFsbMaxPoints || now < 1)
        return;
    // Minutes skipped since the last update repeat the price before them.
    for (int k = std::max(count, 1); k < now - 1; ++k) {
        // With 10 points held and the clock at 14, this fills indexes 10, 11 and 12, and index 13
        // is the live minute written below. Starting at 1 or later guarantees a predecessor to
        // copy. A point that already has a price is kept.
        MinutePoint& gap = points[static_cast<size_t>(k)];
        if (gap.price < 0.0001f) {
            gap = points[static_cast<size_t>(k - 1)];
            gap.volume = 0;
            int at = BarIndexToMinute(k, 1, sessions);
            gap.minute = static_cast<uint16_t>(at == 780 ? 690 : at);
        }
    }
    count = now;
    const int i = count - 1;
    MinutePoint& p = points[static_cast<size_t>(i)];
    int stamp = BarIndexToMinute(i, 1, sessions);
    p.minute = static_cast<uint16_t>(stamp == 780 ? 690 : stamp);
    // Without a last price the minute repeats the one before it, or the previous close when it is
    // the first.
    if (quote.last > 0.0001f)
        p.price = quote.last;
    else
        p.price = i > 0 ? points[static_cast<size_t>(i - 1)].price : quote.prevClose;
    float average = GetAveragePrice(stock, &quote);
    if (isIndex && quote.askPrice[2] > 0.0001f)
        average = average * quote.prevClose / quote.askPrice[2];
    p.average = average;
    // The quote only has the day's total, so the minute's own volume is that total less the
    // minutes before it: 12500 in all and 12100 earlier leaves 400. If the earlier minutes add up
    // to more, the result is held at 0.
    double earlier = 0;
    for (int k = 0; k < i; ++k)
        earlier += points[static_cast<size_t>(k)].volume;
    const double total = isIndex ? quote.amount * 0.0001 : static_cast<double>(quote.volume);
    p.volume = static_cast<int32_t>(std::max(0.0, total - earlier));
    lastVolume = quote.volume;
    // While frozen the data still moves on, but the page and the picture stay where replay put
    // them.
    if (!frozen) {
        paging.first = 0;
        paging.last = count - 1;
        PaintUnit();
    }
}

// In replay the answer is one past the last point whose stamp does not exceed the limit: stamps
// 571, 572, 573 with limit 572 give 2. The result is at least 1 in replay, even when no point
// qualifies.
int CFsbUnit::ShownCount() const
{
    if (!frozen || replayLimit < 0)
        return count;
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (points[static_cast<size_t>(i)].minute <= replayLimit)
            n = i + 1;
    return std::max(1, std::min(n, count));
}

void CFsbUnit::Replay(int minute)
{
    frozen = 1;
    replayLimit = minute;
    paging.last = ShownCount() - 1;
    paging.first = 0;
    PaintUnit();
}

// Looks for the point stamped one minute later than asked, as the live list shows stamps one
// minute early: 599 finds stamp 600, shown as 09:59. Without a match the page does not move.
void CFsbUnit::ScrollTo(int minute)
{
    if (style == US_FSB_BIG)
        return;
    const int shown = ShownCount();
    for (int i = 0; i < shown; ++i)
        if (points[static_cast<size_t>(i)].minute == minute + 1) {
            const int rows = std::max(1, RowsPerPage());
            // The page is cut at the last shown point: from index 230 with 20 rows and 240 points
            // it ends at 239.
            paging.last = std::min(shown - 1, i + rows - 1);
            paging.first = i;
            PaintUnit();
            return;
        }
}

// Stamps past midnight wrap round: a live stamp of 1501 becomes 1500, which is 25:00, and comes
// back as 60, or 01:00. An index out of range gives 0.
int CFsbUnit::ShownStamp(int i) const
{
    if (i < 0 || i >= count)
        return 0;
    int stamp = points[static_cast<size_t>(i)].minute;
    if (historyDate == 0)
        stamp -= 1;
    return ((stamp / 60) % 24) * 60 + stamp % 60;
}

int CFsbUnit::OnKey(uint32_t key)
{
    return SideListKey(paging, key, style == US_FSB_SMALL, ShownCount(), [this] { PaintUnit(); });
}

bool CFsbUnit::OnPaint(bool)
{
    PaintUnit();
    return true;
}

// In a minute without trades no volume change arrives, so the clock itself has to add the new row.
int CFsbUnit::OnTimer(uint32_t)
{
    if (loaded && historyDate == 0 && MinutesNow() > count)
        ProcessMsg(UM_REREAD_QUOTE, 0, 0);
    return 0;
}

// Reads into a separate snapshot and leaves the unit's quote alone. The update runs only when the
// volume has grown, so a quote without new trades costs no repaint.
bool CFsbUnit::OnRefreshed(int16_t)
{
    if (!StockStore())
        return true;
    QuoteSnapshot q{};
    StockStore()->GetQuote(stock, &q);
    if (q.volume > lastVolume)
        ProcessMsg(UM_REREAD_QUOTE, 0, 0);
    return true;
}

int CFsbUnit::OnReply(int sub)
{
    return TakeLinkReply(*this, sub);
}

// Only a zero word lets the reset send a request.
int CFsbUnit::OnReset(uint32_t word)
{
    Reload(word == 0);
    return 1;
}

int CFsbUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    switch (message) {
    case UM_REPLAY:
    case UM_TIME_SYNC:
        // Freezing changes nothing on screen yet; the replay limit is set by a later UM_TIME_STEP.
        if (wParam == 1) {
            frozen = 1;
        } else {
            // UpdateCurrentMinute does not repaint a frozen list, so leaving replay has to drop
            // the limit, move the page to the newest minute and paint.
            frozen = 0;
            replayLimit = -1;
            paging.first = 0;
            paging.last = count - 1;
            PaintUnit();
        }
        return 1;
    case UM_REPLAY_ON:
    case UM_IS_TIME_SYNC:
        return frozen;
    case UM_REREAD_QUOTE:
        UpdateCurrentMinute();
        return 1;
    case UM_TIME_CURSOR:
        ScrollTo(static_cast<int>(wParam));
        return 1;
    case UM_TIME_STEP:
        Replay(static_cast<int>(wParam));
        return 1;
    default:
        return BaseMessage(message, wParam, lParam);
    }
}

// Big style example: a client area of 800 by 591 has 2 columns of (591 - 51) / 18 = 30 rows, so
// 60. Draw repeats this arithmetic and must agree with it.
int CFsbUnit::RowsPerPage() const
{
    if (style == US_FSB_SMALL)
        return std::max(0, (clientRect.bottom - 2) / kFsbRow);
    const int columns = std::max(1, clientRect.right / kFsbColumn);
    return columns * std::max(0, (clientRect.bottom - 51) / kFsbRow);
}

void CFsbUnit::PaintUnit()
{
    PaintThroughBitmap([this](CDC* dc) { Draw(dc); });
}

// The offset m applies to the big style only; the compact one places its fields by the unit's
// width.
void CFsbUnit::DrawRow(CDC* dc, int i, int m, int y, bool big)
{
    CGdiResourceSet& gdi = GdiResources();
    const MinutePoint& p = points[static_cast<size_t>(i)];
    const int stamp = ShownStamp(i);
    const float close = quote.prevClose;
    if (big) {
        gdi.TextOutF(nullptr, dc, m, y, SchemeColour(kSlotChartText), "%02d:%02d", stamp / 60, stamp % 60);
        gdi.DrawPriceNumber(nullptr, dc, m + 26, y, p.price, close, priceDecimals, 63, 0);
        const float change = p.price - close;
        gdi.DrawNumber(nullptr, dc, m + 89, y,
                       SchemeColour(change > 0.0001f ? kSlotRising : change < -0.0001f ? kSlotFallingText : kSlotUnchanged),
                       change, priceDecimals, 63, 0);
        // Without a previous close the percentage is left out, which avoids dividing by zero. From
        // 10.00 to 10.25 it shows 2.50.
        if (close > 0.0001f)
            gdi.DrawNumber(nullptr, dc, m + 152, y,
                           SchemeColour(change > 0.0001f ? kSlotRising : change < -0.0001f ? kSlotFallingText
                                                                                           : kSlotUnchanged),
                           change * 100 / close, 2, 42, 0);
        gdi.DrawPriceNumber(nullptr, dc, m + 195, y, p.average, close, priceDecimals, 63, 0);
        // Index volumes are held as amounts in units of 10000, so they are scaled back before
        // formatting.
        const char* volume = isIndex ? FormatAmountShort(static_cast<float>(p.volume) * 10000.0f) : FormatVolumeWide(p.volume);
        gdi.TextOutRightF(nullptr, dc, m + 258, y, SchemeColour(kSlotVolume), 63, "%s", volume);
        return;
    }
    // Fields lie on ninths of the width: at 180 the price gets position 40 and the volume position
    // 100.
    const int w = QuoteWidth();
    gdi.TextOutF(nullptr, dc, 3, y, SchemeColour(kSlotChartText), "%02d:%02d", stamp / 60, stamp % 60);
    gdi.DrawPriceNumber(nullptr, dc, 2 * w / 9, y, p.price, close, priceDecimals, w / 3, 0);
    gdi.TextOutRightF(nullptr, dc, 5 * w / 9, y, SchemeColour(kSlotVolume), w / 3 + 17, "%s", FormatVolume(p.volume));
}

void CFsbUnit::Draw(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 3) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    DrawPanelFrame(dc);
    if (!stock) {
        if (oldFont)
            gdi.RestoreFont(dc, oldFont);
        return;
    }
    const int shown = ShownCount();
    if (style == US_FSB_SMALL) {
        // Fitted at each paint because the row count follows the window's current height.
        paging.Fit(RowsPerPage());
        for (int i = paging.first; i <= paging.last && i < shown; ++i)
            DrawRow(dc, i, 0, 2 + (i - paging.first) * kFsbRow, false);
    } else {
        // The name is in the display script already; only the caption is converted.
        char title[64];
        // The precisions stop reading after 6 bytes of code and 16 of name, whatever follows them
        // in memory.
        std::snprintf(title, sizeof title, "%6.6s %8.16s   %s", stock->code, stock->name, ConvertText("每分钟成交"));
        SIZE e{};
        gdi.TextOutF(&e, dc, 16, 2, SchemeColour(kSlotTitle), "%s", title);
        gdi.TextOutF(nullptr, dc, 16 + e.cx + 42, 2, SchemeColour(28), "%s",
                     ConvertText("Up/PageUp:上翻 Down/PageDown:下翻"));
        const int columns = std::max(1, clientRect.right / kFsbColumn);
        const int rows = std::max(0, (clientRect.bottom - 51) / kFsbRow);
        CPen pen(PS_SOLID, 1, SchemeColour(kSlotAxes));
        CPen* old = dc->SelectObject(&pen);
        for (int y : {25, 47}) {
            dc->MoveTo(0, y);
            dc->LineTo(clientRect.right, y);
        }
        // The old pen goes back before the local one is destroyed, since GDI must not lose a pen
        // that is still selected.
        dc->SelectObject(old);
        for (int c = 0; c < columns; ++c)
            gdi.TextOutF(nullptr, dc, 16 + c * kFsbColumn, 27, SchemeColour(kSlotChartText), "%s",
                         ConvertText(isIndex ? "时间     价格         涨跌 涨幅(%)     均价      成交额"
                                             : "时间      价格        涨跌 涨幅(%)     均价      成交量"));
        paging.Fit(columns * rows);
        for (int i = paging.first; i <= paging.last && i < shown; ++i) {
            const int at = i - paging.first;
            // Testing rows first keeps the division from running on zero. Columns fill from top to
            // bottom: with 30 rows, item 64 goes to column 2, row 4, which is x 776 and y 123.
            if (rows <= 0 || at / rows >= columns)
                break;
            DrawRow(dc, i, 16 + (at / rows) * kFsbColumn, 51 + (at % rows) * kFsbRow, true);
        }
    }
    if (oldFont)
        gdi.RestoreFont(dc, oldFont);
}
