// The minute chart's data: construction, the load step with its requests,
// the replies, the live minute and the overlays.

#include "terminal/charts/minute/ZstUnit.h"

#include "terminal/charts/views/ChartShell.h"
#include "terminal/charts/views/ComBaseView.h"
#include "shared/controls/TitleToolTip.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/EtfTable.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <QWidget>

namespace {

// Floats at or below this threshold count as missing, so prices are tested against it and never
// compared with zero exactly.
constexpr float kZstEmpty = 0.0001f;
// Compared after a cast to unsigned, so a negative stored volume also lands above the limit and is
// treated as outsized.
constexpr uint32_t kZstIndexVolumeLimit = 2100000000u;

// Load looks for the stock's code here only when the unit is an index. A match sets specialIndex,
// which makes SendTrend ask for the value series whatever the style.
const char* const kSpecialIndexCodes[] = {"000010", "999999", "999998", "999997", "000001",
                                          "000002", "000003", "399106", "399107", "399108",
                                          "399101", "399001", "399002", "399003", "399004"};

// Compares at most six characters, so neither side needs a terminator after the sixth. A null
// record never matches.
bool ZstCodeIs(const StockRecord* s, const char* code) { return s && std::strncmp(s->code, code, 6) == 0; }

} // namespace

// One function-local instance serves all minute charts. The destructor of a unit stores its
// overlays here and the constructor of the next one picks them up, so a user's choice outlives the
// chart it was made on. The stocks are kept as raw pointers that this record does not own.
ZstOverlaySettings& ZstOverlays()
{
    static ZstOverlaySettings s;
    return s;
}

uint32_t& ZstAutoOverlayFlags() { return ChartGlobals().minuteOverlay.flags; }

std::vector<std::string>& ZstMarketButtons()
{
    static std::vector<std::string> buttons;
    return buttons;
}

int& ZstBroadcastState()
{
    static int state = 0;
    return state;
}

// With a view host present its state wins. The local value from ZstBroadcastState is only the
// fallback for running without a host.
int ZstBroadcastNow()
{
    ViewHost* host = ViewHost::Get();
    return host ? host->BroadcastState() : ZstBroadcastState();
}

bool ZstAssistShown()
{
    ViewHost* host = ViewHost::Get();
    return host ? host->AssistBarVisible() : ZstAssistBarVisible();
}

// Finds the bar dated exactly as asked, searching from the newest end, and returns the date of the
// bar before it. With bars A, B, C, asking for C gives B. Asking for A, or for a date with no bar,
// falls through to GetPrevWeekday, as does a null array.
int PrevTradingDate(const KLineBar* bars, int count, int date)
{
    for (int i = (bars ? count : 0) - 1; i >= 0; --i) {
        if (static_cast<int>(bars[i].date) == date) {
            if (i > 0)
                return static_cast<int>(bars[i - 1].date);
            break;
        }
    }
    return GetPrevWeekday(date);
}

// The pair lives as raw bytes in the point, the first value at offset 0 and the second at offset
// 4. Copying with memcpy keeps the access free of alignment and aliasing trouble; PairSecond and
// SetPairs must keep the same layout.
int32_t CZstUnit::PairFirst(const MinutePoint& p)
{
    int32_t v;
    std::memcpy(&v, p.carried, 4);
    return v;
}

int32_t CZstUnit::PairSecond(const MinutePoint& p)
{
    int32_t v;
    std::memcpy(&v, p.carried + 4, 4);
    return v;
}

void CZstUnit::SetPairs(MinutePoint& p, int32_t first, int32_t second)
{
    std::memcpy(p.carried, &first, 4);
    std::memcpy(p.carried + 4, &second, 4);
}

// Returns null when the allocation fails, so the caller has to check the result.
CUnit* MakeZstUnit(const UnitCreateInfo& info) { return new (std::nothrow) CZstUnit(&info); }

// Restores remembered overlays only for styles below 3 and only while no automatic overlay flag is
// set, since automatic picks are worked out afresh by CollectOverlays. The tooltip is optional:
// m_tip stays null when the owner is no QWidget or creation fails, and UpdateTip copes with that.
CZstUnit::CZstUnit(const UnitCreateInfo* info) : CUnit(info)
{
    // A reloading paint first resets with the paint's word.
    paintReset = PaintReset::Carried;
    totalMinutes = GetTotalTradeMinutes(sessions);
    notToday = TableState().notCurrent ? 1 : 0;
    // The mine tooltip lives on the owner view (tool 208).
    if (QWidget* view = dynamic_cast<QWidget*>(ownerView)) {
        m_tip = std::make_unique<CTitleToolTip>();
        if (m_tip->Create(view)) {
            m_tip->SetMaxTipWidth(500);
            m_tip->SetTitleMode(1);
            m_tip->SetDelayTime(TTDT_INITIAL, 150);
            m_tip->Activate(FALSE);
            // The id 208 must match the one UpdateTip passes to UpdateTipText, or the text would
            // go to a tool that does not exist.
            m_tip->AddTool(view, "", nullptr, 208);
            hoverTip = m_tip->GetSafeHwnd();
        } else {
            m_tip.reset();
        }
    }
    if (style < 3 && ZstAutoOverlayFlags() == 0) {
        const ZstOverlaySettings& s = ZstOverlays();
        // The shared count is clamped before use because it bounds the copy into the fixed
        // overlays array.
        overlayCount = std::clamp<int16_t>(s.count, 0, kZstMaxOverlays);
        for (int i = 0; i < overlayCount; ++i)
            overlays[i] = s.stocks[i];
    }
}

CZstUnit::~CZstUnit()
{
    // hoverTip is a plain handle to the window m_tip owns. It is cleared first because m_tip is
    // destroyed after this body has run.
    hoverTip = nullptr;
    // A history chart must not save: Load sets its overlayCount to 0, and storing that would wipe
    // the overlays other charts remember. Automatic picks are not saved either, as they are not
    // the user's choice.
    if (style < 3 && historyDate == 0 && ZstAutoOverlayFlags() == 0) {
        ZstOverlaySettings& s = ZstOverlays();
        s.count = overlayCount;
        for (int i = 0; i < kZstMaxOverlays; ++i)
            s.stocks[i] = i < overlayCount ? overlays[i] : nullptr;
    }
}

bool CZstUnit::IsFuture() const
{
    // Extended securities carry their market's category in the kind byte.
    if (!stock)
        return false;
    return isExtended ? stock->category == 3 : GetStockKind(market, stock->code) == 3;
}

// Overlay points are drawn on the main stock's minute index, so point k must mean the same minute
// in both. Both structures start zeroed before the byte comparison. A null stock counts as
// different.
int CZstUnit::HaveSameSessions(const StockRecord* a, const StockRecord* b)
{
    if (!a || !b)
        return 0;
    TradeSessions x{}, y{};
    GetStockSessions(a, &x);
    GetStockSessions(b, &y);
    return std::memcmp(&x, &y, sizeof x) == 0 ? 1 : 0;
}

// A day slot holds a usable date only in multi-day mode and once SendPastDays or ReadOfflineCaches
// has filled it. Everything else, including an out-of-range day, answers with the table's current
// date.
int CZstUnit::GetDayDate(int day) const
{
    if (multiDay && day >= 0 && day < kZstMaxDays && dayDate[day] > 0)
        return dayDate[day];
    return TableState().dataDate;
}

// Two exclusive sources: with any automatic flag set the picks come from the flags, otherwise from
// the remembered list. Writes at most max entries, returns how many, and leaves out the unit's own
// stock in the automatic case.
int CZstUnit::CollectOverlays(StockRecord** out, short max)
{
    CStockDataStore* store = StockStore();
    const uint32_t flags = ZstAutoOverlayFlags();
    int n = 0;
    if (!out || max <= 0 || !store)
        return 0;
    if (flags != 0) {
        // Turning on automatic overlays drops the remembered manual list, so switching the flags
        // off later starts from an empty one.
        ZstOverlays().count = 0;
        // Bit 1 overlays a market index: 999999 for a stock in market 1, 399001 from market 0 for
        // the others. Nothing is added when the chart already shows that index.
        if ((flags & 1) && stock && !isExtended) {
            const bool shanghai = market == 1;
            StockRecord* index = store->FindStock(shanghai ? "999999" : "399001", shanghai ? 1 : 0);
            if (index && index != stock && n < max)
                out[n++] = index;
        }
        // Bit 2 applies to warrants only and adds related securities whose kind is 0 or 10, as
        // long as there is room.
        if ((flags & 2) && stock && kind.warrant) {
            RelatedStockEntry related[100];
            const int count = std::clamp(store->GetRelatedStocks(stock, related, 100), 0, 100);
            for (int i = 0; i < count && n < max; ++i) {
                // The seventh byte stays zero, which terminates the six copied characters for the
                // calls that take a C string.
                char code[7] = {};
                std::memcpy(code, related[i].code, 6);
                const int kind = GetStockKind(related[i].market, code);
                if (kind != 0 && kind != 10)
                    continue;
                StockRecord* r = store->FindStock(code, related[i].market);
                if (r && r != stock)
                    out[n++] = r;
            }
        }
        return n;
    }
    const ZstOverlaySettings& s = ZstOverlays();
    for (int i = 0; i < s.count && i < kZstMaxOverlays && n < max; ++i)
        if (s.stocks[i])
            out[n++] = s.stocks[i];
    return n;
}

// Compares slot by slot so that an unchanged overlay keeps the points it already has. A changed
// slot is zeroed, and a zero first price is what SendOverlays and ReadOfflineCaches take as still
// to be loaded.
void CZstUnit::ApplyOverlayList()
{
    StockRecord* picked[5] = {};
    const int n = std::min(CollectOverlays(picked, 5), kZstMaxOverlays);
    for (int i = 0; i < kZstMaxOverlays; ++i) {
        StockRecord* next = i < n ? picked[i] : nullptr;
        if (next != overlays[i]) {
            overlays[i] = next;
            overlayQuotes[i] = QuoteSnapshot{};
            std::memset(overlayPoints[i], 0, sizeof overlayPoints[i]);
        }
    }
    overlayCount = static_cast<int16_t>(n);
}

// Returns the count of minutes traded so far, which callers use as the number of valid points. For
// an extended security this is not a pure query: it also refreshes quote, quoteExtra and notToday.
// Without a market time table the extended result is 0.
int CZstUnit::CurrentMinuteIndex()
{
    if (isExtended) {
        CStockDataStore* store = StockStore();
        if (store && stock)
            store->GetQuote(stock, &quote, nullptr, reinterpret_cast<ExtQuoteSupplement*>(quoteExtra));
        notToday = TableState().notCurrent ? 1 : 0;
        return extMarketTimes ? GetDsCurrentMinute(extMarketTimes, notToday, market) : 0;
    }
    return GetElapsedTradeMinutes(sessions);
}

// Must run again whenever quote.prevClose or quote.open changes. The opening price takes over only
// for a new listing with the toggle on and an open that is present.
void CZstUnit::UpdateReferencePrice()
{
    reference = quote.prevClose;
    if (kind.newListing && firstDayToggle && quote.open > kZstEmpty)
        reference = quote.open;
}

// Turns a sparse series into a continuous one by labelling each point with its minute and carrying
// values forward over gaps. It needs quote to be filled first, since the first point falls back on
// it.
void CZstUnit::RepairPoints(int count)
{
    count = std::clamp(count, 0, kZstPoints);
    for (int i = 0; i < count; ++i)
        points[i].minute = static_cast<uint16_t>(BarIndexToMinute(i, 1, sessions));
    // The missing previous close is filled before the reference price and the first point are
    // derived from it.
    if (quote.prevClose < kZstEmpty && quote.open > kZstEmpty)
        quote.prevClose = quote.open;
    UpdateReferencePrice();
    if (count <= 0)
        return;
    MinutePoint& first = points[0];
    // The first point has no predecessor, so an empty one starts at the previous close. Resetting
    // the whole point drops stray values such as volume; only the minute label is kept.
    if (first.price < kZstEmpty) {
        const uint16_t minute = first.minute;
        first = MinutePoint{};
        first.minute = minute;
        first.price = first.average = quote.prevClose;
    }
    if (first.average < kZstEmpty)
        first.average = quote.prevClose;
    const bool future = IsFuture();
    // For a future, the starting value is the 32-bit integer at byte 12 of quoteExtra, or the
    // quote's average when that is zero.
    if (future && first.extra == 0) {
        int32_t fourth = 0;
        std::memcpy(&fourth, quoteExtra + 12, 4);
        first.extra = fourth != 0 ? static_cast<float>(fourth) : quote.average;
    }
    // The starting value here is tried in order: a hundredth of the quote's average, then for
    // market 1 the previous close of the valueCode paired with this code in kEtfTable, which
    // overrides the first when its quote is found, and last the stock's own previous close.
    if (kind.exMinuteRequest && first.extra < kZstEmpty) {
        first.extra = quote.average * 0.01f;
        if (market == 1) {
            for (int e = 0; e < kEtfCount; ++e) {
                const EtfEntry& entry = kEtfTable[e];
                if (entry.market == 1 && std::strncmp(entry.code, stock->code, 6) == 0) {
                    QuoteSnapshot valueQuote{};
                    if (StockStore() && StockStore()->GetQuoteByCode(entry.valueCode, -1, &valueQuote))
                        first.extra = valueQuote.prevClose;
                    break;
                }
            }
        }
        if (first.extra < kZstEmpty)
            first.extra = quote.prevClose;
    }
    for (int i = 1; i < count; ++i) {
        MinutePoint& p = points[i];
        const MinutePoint& prev = points[i - 1];
        // Prices 10.0, empty, empty, 10.2 become 10.0, 10.0, 10.0, 10.2, with no volume in the two
        // filled minutes. Going upwards matters, because each gap copies a predecessor that is
        // already repaired.
        if (p.price < kZstEmpty) {
            const uint16_t minute = p.minute;
            p = MinutePoint{};
            p.minute = minute;
            p.price = prev.price;
            p.average = prev.average;
        }
        if (p.average < kZstEmpty)
            p.average = prev.average;
        if ((future && p.extra == 0) || (kind.exMinuteRequest && p.extra < kZstEmpty))
            p.extra = prev.extra;
    }
}

// Must run exactly once after each fill of the day's points: the index volume is divided in place,
// so a second pass would divide it again.
void CZstUnit::FixDay(int day)
{
    MinutePoint* d = dayPoints[day];
    const int n = std::min(totalMinutes, kZstPoints);
    for (int i = 0; i < n; ++i) {
        if (isIndex)
            d[i].volume /= 100;
        if (i > 0 && d[i].average < kZstEmpty)
            d[i].average = d[i - 1].average;
    }
}

// Relies on loadedCount already being set, as it bounds the repair. Minute labels come from the
// main stock's sessions, which fits because SendOverlays requests only overlays with equal
// sessions.
void CZstUnit::FixOverlay(int i)
{
    MinutePoint* o = overlayPoints[i];
    const int n = std::clamp(loadedCount, 0, kZstPoints);
    for (int k = 0; k < n; ++k) {
        o[k].minute = static_cast<uint16_t>(BarIndexToMinute(k, 1, sessions));
        if (k > 0 && o[k].price < kZstEmpty)
            o[k].price = o[k - 1].price;
    }
}

// Makes ReplyOf hand out this body in place of a link's. The bytes are not copied, so they must
// outlive their use. A null body sets the length to -1, which returns ReplyOf to the links; a
// non-null body of length 0 still counts as set.
void CZstUnit::SetReplyBody(const uint8_t* body, int length)
{
    m_testBody = body;
    m_testLength = body ? length : -1;
}

bool CZstUnit::ReplyOf(int link, const uint8_t** body, int* length) const
{
    if (m_testLength >= 0) {
        *body = m_testBody;
        *length = m_testLength;
        return true;
    }
    CHqLink* l = HostLink(link);
    if (!l)
        return false;
    // The length announced by the header is capped at kHqMaxReplyBody, so the parsers are never
    // told of more bytes than that limit.
    const HqReplyHeader h = ReadHqReplyHeader(l->headerArea());
    *body = l->bodyArea();
    *length = std::min<int>(h.bodyLength, kHqMaxReplyBody);
    return true;
}

// The trend is requested before the values and pairs because its reply runs Load, which clears
// points and aux and sets the loadedCount that bounds the other two. History mode asks for the
// trend alone.
void CZstUnit::SendTrend()
{
    CHqProtocol* proto = HqProtocol();
    if (!proto || !stock)
        return;
    if (historyDate != 0) {
        const QuoteRequest req = BeginRequest(ZST_SUB_TREND);
        if (isExtended)
            proto->ReqDsHistMinuteTrend(req, stock->market, stock->code, static_cast<uint32_t>(historyDate));
        else
            proto->ReqHistMinuteTrend(req, stock, static_cast<uint32_t>(historyDate));
        return;
    }
    const int current = CurrentMinuteIndex();
    if (isExtended) {
        const QuoteRequest req = BeginRequest(ZST_SUB_TREND);
        proto->ReqDsMinuteTrend(req, stock->market, stock->code);
    } else {
        const QuoteRequest req = BeginRequest(ZST_SUB_TREND);
        int count = current;
        // A result of 1 with at least one minute means points is already filled. Setting
        // dataLoaded makes the Load that called this go on to repair the points without waiting
        // for a reply.
        if (proto->ReqMinuteTrend(req, stock, false, &count, points, &sessions) == 1 && count >= 1) {
            // Served from the local cache: nothing went out.
            loadedCount = count;
            dataLoaded = 1;
        }
    }
    // The value series ends up in aux and the pair series in the carried bytes of points, both
    // through OnReply.
    if (!isExtended && (specialIndex || (isIndex && style == 1))) {
        const QuoteRequest req = BeginRequest(ZST_SUB_VALUES);
        proto->ReqMinuteValueSeries(req, stock);
    } else if (!isExtended && style == 2) {
        const QuoteRequest req = BeginRequest(ZST_SUB_PAIRS);
        proto->ReqMinutePairSeries(req, stock);
    }
}

void CZstUnit::SendOverlays()
{
    CHqProtocol* proto = HqProtocol();
    CStockDataStore* store = StockStore();
    if (!proto || !store || style >= 3)
        return;
    const int current = CurrentMinuteIndex();
    for (int i = 0; i < overlayCount; ++i) {
        StockRecord* o = overlays[i];
        // Skips overlays whose minutes would not line up with the main stock, and those whose
        // first price shows that they are already loaded.
        if (!o || !HaveSameSessions(o, stock) || overlayPoints[i][0].price > kZstEmpty)
            continue;
        if (store->IsExtStock(o)) {
            const QuoteRequest req = BeginRequest(ZST_SUB_DS_OVERLAY + i);
            proto->ReqDsMinuteTrend(req, o->market, o->code);
        } else {
            const QuoteRequest req = BeginRequest(ZST_SUB_OVERLAY + i);
            int count = current;
            if (proto->ReqMinuteTrend(req, o, false, &count, overlayPoints[i], &sessions) == 1 && count >= 1)
                FixOverlay(i);
        }
    }
}

// Walks back one trading day at a time from the table's date, filling slots from the highest down.
// With pastDays 3, slot 2 gets the most recent past day and slot 0 the oldest. Days in the local
// cache are used at once, the others are requested.
void CZstUnit::SendPastDays()
{
    CHqProtocol* proto = HqProtocol();
    if (!proto || !multiDay || isExtended || !stock)
        return;
    // The setting picks 140, 280, 420 or 560 daily bars, for 0 to 3. The bars serve only to find
    // trading dates, so that holidays are stepped over.
    const int maxBars = (std::clamp(UserSettings().NetCondition, 0, 3) + 1) * 140;
    std::vector<KLineBar> bars(static_cast<size_t>(maxBars + 50));
    int count = ReadCachedKLines(stock, market, bars.data(), maxBars, 4, 1);
    if (count < 1)
        count = ReadHistoryFile(stock, bars.data(), maxBars, 4, 1);
    count = std::clamp(count, 0, maxBars);
    int date = PrevTradingDate(bars.data(), count, TableState().dataDate);
    for (int n = pastDays - 1; n >= 0; --n) {
        // Stored before the request goes out, since OnReply passes dayDate back to the parser when
        // the day arrives.
        dayDate[n] = date;
        int32_t head = 0;
        if (ReadMinuteDataCache(stock, dayPoints[n], date, &head)) {
            // The head's four bytes are copied unchanged into dayHead; an assignment would convert
            // the number instead.
            std::memcpy(&dayHead[n], &head, 4);
            FixDay(n);
        } else {
            const QuoteRequest req = BeginRequest(ZST_SUB_DAY + n);
            proto->ReqHistMinuteTrend(req, stock, static_cast<uint32_t>(date));
        }
        date = PrevTradingDate(bars.data(), count, date);
    }
}

void CZstUnit::ReadOfflineCaches()
{
    const int current = CurrentMinuteIndex();
    // Without a cached series for the stock itself nothing else is read and dataLoaded is left
    // alone, so Load skips the point repair.
    if (!ReadMinuteDataCache(stock, points, 0, nullptr))
        return;
    // Set before the overlays are read, because FixOverlay repairs only up to loadedCount.
    loadedCount = std::clamp(current, 0, kZstPoints);
    if (style < 3) {
        for (int i = 0; i < overlayCount; ++i) {
            if (!overlays[i] || overlayPoints[i][0].price > kZstEmpty)
                continue;
            if (ReadMinuteDataCache(overlays[i], overlayPoints[i], 0, nullptr))
                FixOverlay(i);
        }
    }
    if (multiDay) {
        // Past dates come from GetPrevWeekday here, not from the daily bars SendPastDays uses. A
        // day missing from the cache keeps its date but no points.
        int date = GetPrevWeekday(TableState().dataDate);
        for (int n = pastDays - 1; n >= 0; --n) {
            dayDate[n] = date;
            int32_t head = 0;
            if (ReadMinuteDataCache(stock, dayPoints[n], date, &head)) {
                std::memcpy(&dayHead[n], &head, 4);
                FixDay(n);
            }
            date = GetPrevWeekday(date);
        }
    }
    dataLoaded = 1;
}

// Rebuilds the unit's data from scratch. With replyArrived set it parses the waiting trend reply
// and sends nothing, whatever sendRequest says; otherwise it requests when online or reads the
// caches when offline. The steps depend on their order: the quote must be in before the repair,
// the repair before the ratio, and the counts before CalcScale.
void CZstUnit::Load(int replyArrived, int sendRequest)
{
    // 1. Clear.
    quote = QuoteSnapshot{};
    std::memset(quoteExtra, 0, sizeof quoteExtra);
    std::memset(points, 0, sizeof points);
    std::memset(aux, 0, sizeof aux);
    // Past days arrive through replies of their own, so a trend reply must not wipe those already
    // received.
    if (!replyArrived) {
        std::memset(dayHead, 0, sizeof dayHead);
        std::memset(dayPoints, 0, sizeof dayPoints);
    }
    if (!stock) {
        loadedCount = displayedCount = 0;
        return;
    }
    // 2. Overlays.
    ApplyOverlayList();
    if (historyDate != 0)
        overlayCount = 0;
    // 3. Multi-day.
    const ChartGlobalValues& g = ChartGlobals();
    // Multi-day needs a live chart of a non-extended security with style up to 3. One slot fewer
    // than kZstMaxDays is the limit for past days.
    multiDay = g.multiDayOn && style <= 3 && historyDate == 0 && !isExtended ? 1 : 0;
    pastDays = multiDay ? std::clamp(g.multiDayCount, 1, kZstMaxDays - 1) : 0;
    if (multiDay)
        fullDay = 1;
    // 4. Day values.
    totalMinutes = std::min(GetTotalTradeMinutes(sessions), kZstPoints);
    loadedCount = 0;
    baseVolume = 0;
    specialIndex = 0;
    if (isIndex)
        for (const char* code : kSpecialIndexCodes)
            if (ZstCodeIs(stock, code))
                specialIndex = 1;

    CStockDataStore* store = StockStore();
    CHqProtocol* proto = HqProtocol();
    const bool online = TableState().online;
    int current = 0;
    if (historyDate != 0) {
        // 5. History mode: the whole day.
        loadedCount = totalMinutes;
        if (replyArrived) {
            const uint8_t* body = nullptr;
            int length = 0;
            if (isExtended) {
                HqDsKey key{};
                float head = 0;
                if (proto && ReplyOf(1, &body, &length))
                    proto->GetDsHistMinuteTrend(body, length, &key, points, kZstPoints, &head);
                // Put into the quote before RepairPoints, which uses the previous close for an
                // empty first minute.
                quote.prevClose = head;
                RepairPoints(loadedCount);
            } else if (proto && ReplyOf(0, &body, &length)) {
                int32_t head = 0;
                proto->GetHistMinuteTrend(body, length, stock, points, &head, historyDate);
                // The head carries the bits of a float in an integer, so it is copied and not
                // converted.
                std::memcpy(&quote.prevClose, &head, 4);
            }
            UpdateReferencePrice();
        } else if (sendRequest && online) {
            SendTrend();
        }
    } else {
        // 6. Live mode.
        current = CurrentMinuteIndex();
        // An index beyond the point arrays cannot be stored, so the load stops with nothing to
        // show.
        if (current > kZstPoints) {
            loadedCount = displayedCount = 0;
            return;
        }
        if (store)
            store->GetQuote(stock, &quote, nullptr,
                            isExtended ? reinterpret_cast<ExtQuoteSupplement*>(quoteExtra) : nullptr);
        if (replyArrived) {
            const uint8_t* body = nullptr;
            int length = 0;
            if (isExtended) {
                HqDsKey key{};
                if (proto && ReplyOf(1, &body, &length))
                    proto->GetDsMinuteTrend(body, length, &key, points, kZstPoints);
            } else if (proto && ReplyOf(0, &body, &length)) {
                proto->GetMinuteTrend(body, length, stock, points);
            }
            loadedCount = std::clamp(current, 0, kZstPoints);
        } else if (!online && !isExtended) {
            ReadOfflineCaches();
            PostNewsRefresh();
        } else if (online && sendRequest) {
            // SendTrend comes first, as it may fill points and loadedCount from the local cache,
            // and FixOverlay in SendOverlays depends on that count.
            SendTrend();
            SendOverlays();
            SendPastDays();
            RequestMines();
            PostNewsRefresh();
        }
        // 7. Point repair.
        if (replyArrived || dataLoaded)
            RepairPoints(loadedCount);
    }
    loadedCount = std::clamp(loadedCount, 0, kZstPoints);
    // 8. Index volumes in hundreds; an outsized minute repeats the one before.
    if (isIndex) {
        for (int i = 0; i < loadedCount; ++i) {
            // The previous minute is already divided, so it is scaled up by 100 to survive the
            // division below. If it ended as 5000, the outsized minute becomes 500000 and then
            // 5000 again. An outsized first minute becomes 0.
            if (static_cast<uint32_t>(points[i].volume) > kZstIndexVolumeLimit)
                points[i].volume = i > 0 ? points[i - 1].volume * 100 : 0;
            points[i].volume /= 100;
        }
    }
    // 9. Volume ratio.
    const int32_t ratioBase = static_cast<int32_t>(stock->serverValue);
    // Each entry is the mean volume per minute so far over the stock's serverValue. With a base of
    // 100, minutes of 300 and 100 give 3.0 and then 400 / 2 / 100 = 2.0. A base of zero or less
    // leaves aux at zero and avoids the division.
    if (!isIndex && !isExtended && ratioBase > 0) {
        double sum = 0;
        for (int i = 0; i < loadedCount; ++i) {
            sum += static_cast<uint32_t>(points[i].volume);
            aux[i] = static_cast<float>(sum / (i + 1) / ratioBase);
        }
    }
    // 10. The live minute.
    baseVolume = 0;
    // The value -1 keeps OnTick from treating a tick as a minute change until a live reply has set
    // a real minute. With baseVolume at 0, UpdateLastMinute adds up the earlier minutes itself.
    currentMinuteAtLoad = -1;
    if (historyDate == 0 && replyArrived && loadedCount > 0 && quote.last > kZstEmpty)
        UpdateLastMinute();
    if (replyArrived) {
        uint64_t sum = 0;
        // Leaves out the last point, which is still trading. The 64-bit sum is capped so that it
        // cannot wrap when stored in 32 bits.
        for (int i = 0; i + 1 < loadedCount; ++i)
            sum += static_cast<uint32_t>(points[i].volume);
        baseVolume = static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
        if (historyDate == 0)
            currentMinuteAtLoad = current;
    }
    // 11.
    displayedCount = loadedCount;
    CalcScale();
}

// Here at is the index of the minute being written, so the fallback looks at the point before it,
// then at the previous close. At 0 there is no earlier point to read.
double CZstUnit::LastPriceOr(const QuoteSnapshot& q, const MinutePoint* series, int at) const
{
    if (q.last > kZstEmpty)
        return q.last;
    if (at > 0 && series[at - 1].price > kZstEmpty)
        return series[at - 1].price;
    return q.prevClose;
}

// Writes the live quote into the last loaded point. It can run any number of times within one
// minute, since it derives from the quote and the minutes before and does not add to the point's
// own values.
void CZstUnit::UpdateLastMinute()
{
    const int q = loadedCount;
    if (q < 1 || q > kZstPoints || !stock)
        return;
    MinutePoint& p = points[q - 1];
    const MinutePoint* prev = q > 1 ? &points[q - 2] : nullptr;
    // 1.
    p.minute = static_cast<uint16_t>(BarIndexToMinute(q - 1, 1, sessions));
    // 2.
    if (quote.last < kZstEmpty)
        quote.last = prev ? prev->price : quote.prevClose;
    p.price = quote.last;
    // 3.
    for (int i = 0; i < overlayCount; ++i) {
        // An overlay without loaded points or without a previous close has no live value to write
        // yet.
        if (overlayPoints[i][0].price <= kZstEmpty || overlayQuotes[i].prevClose <= 0)
            continue;
        MinutePoint& o = overlayPoints[i][q - 1];
        o.minute = p.minute;
        o.price = static_cast<float>(LastPriceOr(overlayQuotes[i], overlayPoints[i], q - 1));
    }
    // 4.
    if (IsFuture()) {
        p.extra = quote.average;
    } else if (kind.exMinuteRequest) {
        float value = 0;
        // The field holds a float's bits, hence the copy. When it is empty the previous minute's
        // value is carried on.
        std::memcpy(&value, quote.newer2, 4);
        p.extra = value > kZstEmpty ? value : (prev ? prev->extra : 0.0f);
    } else {
        p.extra = 0;
    }
    // 5.
    if (isIndex) {
        SetPairs(p, quote.count1, quote.count2);
    } else {
        // For a stock the pair is the total of the five bid volumes and the five ask volumes; for
        // an index it is the quote's two counts.
        int32_t bid = 0, ask = 0;
        for (int k = 0; k < 5; ++k) {
            bid += quote.bidVolume[k];
            ask += quote.askVolume[k];
        }
        SetPairs(p, bid, ask);
    }
    // 6.
    if (!isExtended) {
        float average = GetAveragePrice(stock, &quote);
        if (isIndex) {
            // The average is rescaled by the ratio of the previous close to this field, and the
            // test above also prevents a division by zero.
            if (quote.askPrice[2] > kZstEmpty)
                average = static_cast<float>(quote.prevClose / quote.askPrice[2] * average);
            if (average < 0.1f && prev)
                average = prev->average;
        }
        p.average = average;
    } else {
        // Smooths with 6 percent of the price and 94 percent of the previous average: 10.5 after
        // an average of 10.0 gives 10.03. The first minute, having no predecessor, averages to its
        // own price. Starting from the previous point keeps repeated refreshes from compounding.
        p.average = static_cast<float>(p.price * 0.06 + (prev ? prev->average : p.price) * 0.94);
    }
    // 7.
    double base = baseVolume;
    // Before a base is known, the volume of the earlier minutes is summed directly.
    if (base < 1) {
        base = 0;
        for (int i = 0; i + 1 < q; ++i)
            base += static_cast<uint32_t>(points[i].volume);
    }
    const double total = isIndex ? quote.amount * 0.0001 : static_cast<double>(quote.volume);
    // The minute's share is the day's total less what came before. With minutes of 300 and 200 and
    // a total of 560, the live minute gets 60. A quote that lags behind the points would give a
    // negative figure, which the clamp turns into 0.
    p.volume = static_cast<int32_t>(std::clamp(total - base, 0.0, 2147483647.0));
    // 8.
    const int32_t ratioBase = static_cast<int32_t>(stock->serverValue);
    if (!isIndex && ratioBase > 0)
        aux[q - 1] = static_cast<float>(static_cast<double>(quote.volume) / q / ratioBase);
    else if (isIndex)
        aux[q - 1] = quote.priceDiff;
}

// Brings only the live minute up to date and needs an earlier successful load, so it does nothing
// in history mode or before dataLoaded is set.
void CZstUnit::Refresh()
{
    if (historyDate != 0 || !dataLoaded || !stock)
        return;
    CStockDataStore* store = StockStore();
    if (!store)
        return;
    store->GetQuote(stock, &quote, nullptr, isExtended ? reinterpret_cast<ExtQuoteSupplement*>(quoteExtra) : nullptr);
    const int current = CurrentMinuteIndex();
    if (current < 1 || current > kZstPoints)
        return;
    loadedCount = current;
    if (quote.prevClose < kZstEmpty)
        quote.prevClose = quote.open;
    UpdateReferencePrice();
    for (int i = 0; i < overlayCount; ++i) {
        if (!overlays[i])
            continue;
        store->GetQuote(overlays[i], &overlayQuotes[i]);
        if (overlayQuotes[i].prevClose < kZstEmpty)
            overlayQuotes[i].prevClose = overlayQuotes[i].open;
    }
    UpdateLastMinute();
    // During a replay the new data is stored but displayedCount is left alone, so a tick does not
    // jump the picture ahead.
    if (!replayActive) {
        displayedCount = loadedCount;
        CalcScale();
        Paint();
    }
}

// A tick with isQuote 0, as from the timer, refreshes only when the minute has changed; with
// isQuote set it always refreshes.
void CZstUnit::OnTick(int isQuote)
{
    if (historyDate != 0 || !stock)
        return;
    const int current = CurrentMinuteIndex();
    if (current > currentMinuteAtLoad && currentMinuteAtLoad != -1) {
        // The minute rolled over: what traded so far belongs to the minutes before.
        currentMinuteAtLoad = current;
        if (StockStore())
            StockStore()->GetQuote(stock, &quote);
        // Going from minute 30 to 31 with a total of 560, the base becomes 560, so minute 31
        // starts at 0 and grows with later quotes. The index total uses the same scaling as in
        // UpdateLastMinute; otherwise the subtraction there would mix units.
        baseVolume = isIndex ? static_cast<uint32_t>(std::max(0.0, quote.amount * 0.0001)) : quote.volume;
        Refresh();
    } else if (isQuote) {
        Refresh();
    }
}

// Routes a reply by the sub number its request was sent with; the slot is the offset from the
// range's start. Returns 0 for an unknown number or when there is no stock or protocol. A known
// reply that cannot be used returns 1 without a repaint.
int CZstUnit::OnReply(int sub)
{
    CHqProtocol* proto = HqProtocol();
    if (!proto || !stock)
        return 0;
    const uint8_t* body = nullptr;
    int length = 0;
    if (sub == ZST_SUB_TREND) {
        dataLoaded = 1;
        // With the first argument set, Load only parses, so the second one does not cause another
        // round of requests.
        Load(1, 1);
    } else if (sub == ZST_SUB_VALUES) {
        if (!isIndex || !ReplyOf(0, &body, &length))
            return 1;
        proto->GetMinuteValueSeries(body, length, stock, std::clamp(loadedCount, 0, kZstPoints), aux);
    } else if (sub == ZST_SUB_PAIRS) {
        if (!ReplyOf(0, &body, &length))
            return 1;
        // Sized for the full point count, while the parser is given only loadedCount, so the loop
        // stays inside both arrays.
        std::vector<IntPair> pairs(kZstPoints);
        const int n = proto->GetMinutePairSeries(body, length, std::clamp(loadedCount, 0, kZstPoints), pairs.data());
        for (int i = 0; i < n; ++i)
            SetPairs(points[i], pairs[static_cast<size_t>(i)].first, pairs[static_cast<size_t>(i)].second);
    } else if (sub >= ZST_SUB_OVERLAY && sub < ZST_SUB_OVERLAY + kZstMaxOverlays) {
        const int i = sub - ZST_SUB_OVERLAY;
        if (!overlays[i] || !ReplyOf(0, &body, &length))
            return 1;
        proto->GetMinuteTrend(body, length, overlays[i], overlayPoints[i]);
        // The overlay's quote is fetched along with its points because UpdateLastMinute skips
        // overlays that have no previous close.
        if (StockStore())
            StockStore()->GetQuote(overlays[i], &overlayQuotes[i]);
        FixOverlay(i);
    } else if (sub >= ZST_SUB_DS_OVERLAY && sub < ZST_SUB_DS_OVERLAY + kZstMaxOverlays) {
        const int i = sub - ZST_SUB_DS_OVERLAY;
        if (!overlays[i] || !ReplyOf(1, &body, &length))
            return 1;
        HqDsKey key{};
        proto->GetDsMinuteTrend(body, length, &key, overlayPoints[i], kZstPoints);
        if (StockStore())
            StockStore()->GetQuote(overlays[i], &overlayQuotes[i]);
        FixOverlay(i);
    } else if (sub >= ZST_SUB_DAY && sub < ZST_SUB_DAY + kZstMaxDays) {
        const int n = sub - ZST_SUB_DAY;
        if (!ReplyOf(0, &body, &length))
            return 1;
        int32_t head = 0;
        proto->GetHistMinuteTrend(body, length, stock, dayPoints[n], &head, dayDate[n]);
        std::memcpy(&dayHead[n], &head, 4);
        FixDay(n);
    } else {
        return 0;
    }
    CalcScale();
    Paint();
    return 1;
}

bool CZstUnit::OnPaint(bool reload)
{
    (void)reload; // a reloading paint's reset came first
    Paint();
    return true;
}

// Only a word of 0 lets Load send requests. Any other word still clears the data and, when
// offline, reads the caches. dataLoaded is dropped first so that Refresh stays idle until new data
// is in.
int CZstUnit::OnReset(uint32_t word)
{
    dataLoaded = 0;
    Load(0, word == 0);
    return 1;
}

bool CZstUnit::OnRefreshed(int16_t number)
{
    (void)number;
    if (stock)
        OnTick(1);
    return true;
}

int CZstUnit::OnKey(uint32_t key)
{
    return stock ? OnKeyDown(key) : CUnit::BaseMessage(UM_KEYDOWN, key, 0);
}

int CZstUnit::OnTimer(uint32_t id)
{
    // This timer renews the mine request, limited to live charts with loaded data and a connected
    // information service. The next one blinks only while the broadcast state is 1, and any other
    // id acts as a plain tick.
    if (id == 17476) {
        if (historyDate == 0 && style < 3 && dataLoaded && INFO_IsConnect())
            RequestMines();
    } else if (id == 17477) {
        if (ZstBroadcastNow() == 1) {
            blink = !blink;
            Paint();
        }
    } else {
        OnTick(0);
    }
    return 1;
}

int CZstUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    const CAppGlobals& app = AppGlobals();
    // These message numbers are held in the application globals at run time, so they cannot be
    // case labels. The test for 0 keeps an unset number from matching message 0.
    if (message != 0 && message == app.msgSendMine) {
        if (stock && !isExtended)
            OnMineTitles(wParam);
        return 1;
    }
    if (message != 0 && message == app.msgReReadGgbw) {
        if (!stock)
            return 1;
        // Allocated on first use and then reused by later messages. A failed allocation simply
        // ends the message as handled.
        if (!newsTitles)
            newsTitles.reset(new (std::nothrow) ext_ggbw_title[kZstNewsTitles]);
        if (!newsTitles)
            return 1;
        newsCount = std::clamp(INFO_GetGGBWTitle(market, stock->code, newsTitles.get(), kZstNewsTitles), 0,
                               kZstNewsTitles);
        // A wParam of 1 opens the page, while 0 is a background update that stops here when the
        // assist bar is hidden. The titles are already stored by then, so newsCount is current
        // either way.
        if (wParam == 1)
            HostShowAssistPage(6);
        else if (wParam == 0 && !ZstAssistShown())
            return 1;
        if (HWND page = isExtended ? nullptr : HostAssistPage(3))
            INFO_ShowFunc(page, 3, 0, 0, market, stock->code, newsCount, nullptr, newsTitles.get(), -1);
        return 1;
    }
    if (message != 0 && message == app.msgReqFlzl) {
        if (wParam != 0)
            HostShowAssistPage(5);
        else if (wParam == 0 && !ZstAssistShown())
            return 1;
        if (HWND page = stock && !isExtended ? HostAssistPage(2) : nullptr)
            INFO_ShowFunc(page, 2, 0, 0, market, stock->code, 0, nullptr, nullptr, 0);
        return 1;
    }
    // Input gets its turn before the switch, so whatever HandleInput claims never reaches the
    // cases below or the base class.
    if (int handled = 0; HandleInput(message, wParam, lParam, &handled))
        return handled;
    switch (message) {
    // The base class handles the binding first, and only then are the minutes recomputed from
    // sessions. A running time cursor is sent back to its start, and the old stock's tooltip text
    // is dropped.
    case UM_BIND: {
        CUnit::BaseMessage(message, wParam, lParam);
        totalMinutes = std::min(GetTotalTradeMinutes(sessions), kZstPoints);
        if (cursorMode)
            ProcessMsg(UM_TIME_SYNC, 1, 0);
        tooltipText.clear();
        UpdateTip(false);
        return 1;
    }
    case UM_REREAD_QUOTE:
        Refresh();
        return 1;
    case UM_MINE_MARKS:
        ShowInfoPages(1, 0, static_cast<int>(wParam));
        Paint();
        return 1;
    case UM_LIMIT_AXIS:
        CalcScale();
        Paint();
        return 1;
    // The number of past days shapes what Load clears and requests, so the change needs a full
    // reset; the word 0 is the one that permits requests.
    case UM_MULTIDAY:
        ProcessMsg(UM_RESET, 0, 0);
        Paint();
        return 1;
    case UM_OVERLAY_AUTO:
        ApplyOverlayList();
        ProcessMsg(UM_RESET, 0, 0);
        Paint();
        return 1;
    case UM_ACTIVE_FRAME:
        titleHighlight = wParam ? 1 : 0;
        return 1;
    case UM_IS_ACTIVE_FRAME:
        return titleHighlight;
    // A wParam of exactly 1 turns the cursor on and puts it at the origin. Any other value turns
    // it off and resets only the horizontal position.
    case UM_TIME_SYNC:
        cursorMode = wParam == 1 ? 1 : 0;
        if (cursorMode) {
            cursorShown = cursorDrawn = 1;
            cursorPos = POINT{0, 0};
        } else {
            cursorShown = cursorDrawn = 0;
            cursorPos.x = 0;
        }
        Paint();
        return 1;
    case UM_IS_TIME_SYNC:
        return cursorMode;
    default:
        return CUnit::BaseMessage(message, wParam, lParam);
    }
}

// The state is recorded even when there is no tooltip window, so tooltipActive stays right for
// units whose owner is no widget.
void CZstUnit::UpdateTip(bool active)
{
    tooltipActive = active;
    QWidget* view = dynamic_cast<QWidget*>(ownerView);
    if (!m_tip || !view)
        return;
    m_tip->UpdateTipText(tooltipText.c_str(), view, 208);
    m_tip->Activate(active ? TRUE : FALSE);
}
