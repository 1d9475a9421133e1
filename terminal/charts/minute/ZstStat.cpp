// The interval statistics model: loading the span's ticks day by day and
// chunk by chunk, the history tick cache, the figures, the price-volume map
// and the big trades.

#include "terminal/charts/minute/ZstStat.h"

#include "terminal/charts/minute/ZstUnit.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/bars/KLineBar.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"

#include <algorithm>
#include <cstdio>

namespace {

// Big trades newest first: later date, then later time.
bool StatLaterTrade(const ZstBigTrade& a, const ZstBigTrade& b)
{
    if (a.date != b.date)
        return a.date > b.date;
    return a.tick.time > b.tick.time;
}

// Within one date's block.
bool StatLaterTick(const TickRecord* a, const TickRecord* b) { return a->time > b->time; }

// The buffers of the last closed window, for the next: a window over a long
// span holds a megabyte of ticks in small blocks, which the heap gives back
// to the system when the window goes; the next window would fault every
// page of it in anew. Kept up to a bound, GUI thread only.
struct SpareBuffers {
    // That is 4194304 bytes, or 262144 ticks at the 16 bytes SaveDayToCache asserts for a record.
    static constexpr size_t kMostBytes = size_t(4) << 20;
    std::vector<std::vector<TickRecord>> chunks;
    std::vector<std::vector<const TickRecord*>> lists;
    std::vector<std::vector<std::vector<TickRecord>>> chunkLists;
    std::vector<PriceVolumeEntry> priceTable;
    size_t bytes = 0;

    // Moves v into the pool emptied but with its capacity, which is the part worth keeping. When
    // it returns false, v is untouched and stays the caller's to free.
    template <class T> bool Keep(std::vector<std::vector<T>>& into, std::vector<T>& v)
    {
        const size_t size = v.capacity() * sizeof(T);
        if (size == 0 || bytes + size > kMostBytes)
            return false;
        v.clear();
        bytes += size;
        into.push_back(std::move(v));
        return true;
    }
    // Hands out the buffer put in last. With none spare the caller gets a plain empty vector,
    // which allocates on first use, so callers need no separate case.
    template <class T> std::vector<T> Take(std::vector<std::vector<T>>& from)
    {
        if (from.empty())
            return {};
        std::vector<T> v = std::move(from.back());
        from.pop_back();
        bytes -= v.capacity() * sizeof(T);
        return v;
    }
};

SpareBuffers& Spares()
{
    static SpareBuffers* spares = new SpareBuffers; // outlives every window
    return *spares;
}

} // namespace

// One counter for all the models. NextRequestId gets it by address for each request, and the
// resulting tag is what OnReplyBody matches.
uint16_t& ZstStatSequence()
{
    static uint16_t sequence = 0;
    return sequence;
}

int& ZstStatLastTab()
{
    static int tab = 0;
    return tab;
}

ZstStatModel::ZstStatModel(CZstUnit* owner) : m_owner(owner) {}

// The lists in m_bigBlocks hold pointers into the chunks handed back first. That order is harmless
// because Keep clears the lists without following a pointer.
ZstStatModel::~ZstStatModel()
{
    GiveBackDays();
    SpareBuffers& spares = Spares();
    for (auto& block : m_bigBlocks)
        spares.Keep(spares.lists, block.second);
    if (spares.priceTable.capacity() == 0)
        spares.priceTable.swap(m_pvTable); // at most the table's widest reach
    // What was not kept goes with the model.
}

// Empties the days but leaves loaded and date as they are, so LoadDayTicks does not fetch a
// finished day again. Pointers into the chunks dangle afterwards, because another model may take
// and overwrite the buffers; Release moves the big trades' ticks out first for that reason.
void ZstStatModel::GiveBackDays()
{
    SpareBuffers& spares = Spares();
    for (Day& d : m_days) {
        for (std::vector<TickRecord>& c : d.chunks)
            spares.Keep(spares.chunks, c);
        // Chunks that Keep took are already hollow; those it refused are freed here.
        d.chunks.clear();
        if (d.chunks.capacity() > 0 && spares.chunkLists.size() < size_t(kZstStatDays))
            spares.chunkLists.push_back(std::move(d.chunks));
        // Swapping with a temporary gives the memory up, where clear() would hold on to the
        // capacity.
        std::vector<std::vector<TickRecord>>().swap(d.chunks);
        std::vector<TickRecord>().swap(d.joined);
        d.count = 0;
    }
}

// Days count backwards: 0 is the base day and larger numbers are older, so startDay is never below
// endDay. An endDay of 2 with a startDay of 1 becomes 2 and 2. Ticks are tested against the span
// as they are counted, so it has to be set before Start; a later change does not recount the
// figures.
void ZstStatModel::SetSpan(const ZstStatSpan& span)
{
    m_span = span;
    m_span.endDay = std::clamp(span.endDay, 0, kZstStatDays - 1);
    m_span.startDay = std::clamp(span.startDay, m_span.endDay, kZstStatDays - 1);
    CStockDataStore* store = StockStore();
    m_stock = store && span.stockNo >= 0 ? store->GetStock(span.stockNo) : nullptr;
    m_isIndex = m_stock && IsIndexStock(m_stock);
    m_extended = m_owner ? m_owner->isExtended != 0 : false;
    m_decimals = m_stock ? GetPriceDecimals(m_stock) : 2;
    // The chart's own sessions come first, so that the minutes here agree with the axis the user
    // picked them from.
    if (m_owner) {
        m_sessions = m_owner->sessions;
    } else if (m_stock) {
        GetStockSessions(m_stock, &m_sessions);
    }
    // At least one session is assumed, which keeps count - 1 from becoming -1 in the lookup below.
    const int count = std::max(CountTradeSessions(m_sessions), 1);
    m_firstOpen = m_sessions.open(0);
    m_lastClose = m_sessions.close(count - 1);
    m_minutesPerDay = GetTotalTradeMinutes(m_sessions);
}

// Finds the entry by direct index, price minus m_pvBase, so that counting a tick needs no search.
// A first price of 10000 gives a base of 7952 and a table covering 7952 to 12047. The caller
// passes positive prices only. The reference must be used before the next call, since widening
// replaces the table.
PriceVolumeEntry& ZstStatModel::PriceEntry(int32_t price)
{
    constexpr int64_t kFirstReach = 4096, kMostReach = 65536;
    if (m_pvTable.empty()) {
        m_pvBase = static_cast<int32_t>(std::max<int64_t>(int64_t(price) - kFirstReach / 2, 0));
        m_pvTable.swap(Spares().priceTable);
        // The assign also wipes what the previous model left in a reused table.
        m_pvTable.assign(kFirstReach, PriceVolumeEntry{});
    }
    int64_t at = int64_t(price) - m_pvBase;
    const int64_t size = static_cast<int64_t>(m_pvTable.size());
    if (at < 0 || at >= size) {
        // Widen the table to take the price in, up to a reach.
        const int64_t low = std::min<int64_t>(m_pvBase, price), high = std::max<int64_t>(m_pvBase + size, price + 1);
        // Twice the needed width, so that a drifting price does not widen the table at each step.
        // With base 7952 and 4096 entries, price 13000 needs 7952 to 13000, which is 5049 entries,
        // so the reach becomes 10098.
        const int64_t reach = std::max<int64_t>((high - low) * 2, size);
        // One stray price far away would otherwise make the table huge. Price 100000 against base
        // 7952 would need a reach of 184098, so it goes into the map instead.
        if (reach > kMostReach) {
            PriceVolumeEntry& e = m_pvByPrice[price];
            e.price = price;
            return e;
        }
        // The spare room is split between both sides: 7952 less 2524 gives a base of 5428 in the
        // example. The base stops at 0, and the room not used below then falls above.
        const int64_t base = std::max<int64_t>(low - (reach - (high - low)) / 2, 0);
        std::vector<PriceVolumeEntry> wider(static_cast<size_t>(reach));
        // Old entries move up by the distance the base moved down, so each keeps its price.
        std::copy(m_pvTable.begin(), m_pvTable.end(), wider.begin() + (m_pvBase - base));
        m_pvTable.swap(wider);
        m_pvBase = static_cast<int32_t>(base);
        at = int64_t(price) - m_pvBase;
    }
    PriceVolumeEntry& e = m_pvTable[static_cast<size_t>(at)];
    e.price = price;
    return e;
}

// Builds the ordered map on demand and keeps it until AccumulateTicks marks it dirty. Many chunks
// can thus arrive between two reads at the cost of one rebuild.
const std::map<int32_t, PriceVolumeEntry>& ZstStatModel::PriceVolumes() const
{
    if (m_pvDirty) {
        m_priceVolume.clear();
        // The table runs in rising price, so each entry belongs at the end of the map and the hint
        // saves the search. Slots without ticks are just room in the table.
        for (const PriceVolumeEntry& e : m_pvTable)
            if (e.ticks > 0)
                m_priceVolume.emplace_hint(m_priceVolume.end(), e.price, e);
        // A price taken by hash before the table reached it joins its entry.
        for (const auto& [price, e] : m_pvByPrice) {
            auto [it, fresh] = m_priceVolume.try_emplace(price, e);
            if (!fresh) {
                PriceVolumeEntry& m = it->second;
                m.total += e.total;
                m.buy += e.buy;
                m.sell += e.sell;
                m.ticks += e.ticks;
                m.buyTicks += e.buyTicks;
                m.sellTicks += e.sellTicks;
            }
        }
        m_pvDirty = false;
    }
    return m_priceVolume;
}

int ZstStatModel::TickCount(int day) const { return static_cast<int>(m_days[Clamp(day)].count); }

// Replies bring ever older chunks, so d.chunks runs newest first while each chunk runs oldest
// first. Walking the chunks backwards yields the whole day in time order. The joined copy is made
// again only after a chunk was added, and a reference to it holds until then.
const std::vector<TickRecord>& ZstStatModel::DayTicks(int day) const
{
    const Day& d = m_days[Clamp(day)];
    if (d.stale) {
        d.joined.clear();
        d.joined.reserve(d.count);
        for (auto c = d.chunks.rbegin(); c != d.chunks.rend(); ++c)
            d.joined.insert(d.joined.end(), c->begin(), c->end());
        d.stale = false;
    }
    return d.joined;
}

// Both ends are inclusive, and the minute limits apply only on the two edge days. From day 2 at
// 600 to day 0 at 840, day 2 counts from 600, day 1 counts whole and day 0 counts up to 840. When
// both ends are the same day, both limits apply.
bool ZstStatModel::InSpan(int day, int minute) const
{
    if (day == m_span.startDay && minute < m_span.startMinute)
        return false;
    if (day == m_span.endDay && minute > m_span.endMinute)
        return false;
    return day >= m_span.endDay && day <= m_span.startDay;
}

// Compares the date stored in the day, so LoadDayTicks must fill that in before asking. A data
// date of 0 matches nothing.
bool ZstStatModel::IsToday(int day) const
{
    return day == 0 && m_days[0].date == TableState().dataDate && TableState().dataDate != 0;
}

// Steps back from the base date one trading day at a time through the daily bars.
int ZstStatModel::ComputeDate(int day)
{
    if (day <= 0)
        return m_span.baseDate;
    if (!m_barsRead && m_stock) {
        // A NetCondition of 2 asks for 420 bars; the buffer below has 50 more than are asked for.
        const int most = (std::clamp(UserSettings().NetCondition, 0, 3) + 1) * 140;
        m_bars.assign(static_cast<size_t>(most + 50), KLineBar{});
        int n = ReadCachedKLines(m_stock, m_stock->market, m_bars.data(), most, 4, 1);
        if (n < 1)
            n = ReadHistoryFile(m_stock, m_bars.data(), most, 4, 1);
        m_bars.resize(static_cast<size_t>(std::clamp(n, 0, most)));
        // Set even when no bars were found, so the files are tried once and not for each day.
        m_barsRead = true;
    }
    int date = m_span.baseDate;
    for (int i = 0; i < day; ++i)
        date = PrevTradingDate(m_bars.data(), static_cast<int>(m_bars.size()), date);
    return date;
}

// Loading begins with the newest day and works towards startDay. Without a security there is
// nothing to wait for, so the end is reported at once.
void ZstStatModel::Start()
{
    if (m_stock)
        LoadDayTicks(m_span.endDay);
    else
        Changed(1);
}

// Moves the load on until a request is out or the span is complete. Days found in the cache are
// taken in the loop; for the others it sends one request and returns, and OnReplyBody calls it
// again with the same day or the next older one.
void ZstStatModel::LoadDayTicks(int day)
{
    CHqProtocol* proto = HqProtocol();
    while (day >= 0 && day < kZstStatDays && !m_days[day].loaded) {
        if (!m_stock)
            return;
        Day& d = m_days[day];
        // Has to come before IsToday and the accumulation, which both read the day's date.
        d.date = ComputeDate(day);
        // Sent as the offset, so each further request continues where the held ticks stop.
        const int held = static_cast<int>(d.count);
        m_currentDay = day;
        if (IsToday(day)) {
            if (!proto)
                return;
            // A fresh tag per request makes OnReplyBody turn down a late answer to an earlier one.
            m_lastTag = static_cast<uint16_t>(NextRequestId(&ZstStatSequence(), kZstStatWindow));
            m_routing = kZstStatRoutingToday;
            const QuoteRequest req{m_lastTag, m_routing, kRequestModeUser};
            m_waiting = true;
            if (m_extended)
                proto->ReqDsTicks(req, m_stock->market, m_stock->code, held, kZstStatChunk);
            else
                proto->ReqTicks(req, m_stock, held, kZstStatChunk, true);
            return;
        }
        // The first call, with no buffer, only asks for the number of ticks. A day already begun
        // from the server stays with the server, because mixing in the cached day would count
        // ticks twice.
        const int cached = held == 0 ? ReadHistoryTickCache(m_stock, d.date, nullptr, 0) : -1;
        if (cached <= 0) {
            if (!proto)
                return;
            m_lastTag = static_cast<uint16_t>(NextRequestId(&ZstStatSequence(), kZstStatWindow));
            m_routing = kZstStatRoutingPast;
            const QuoteRequest req{m_lastTag, m_routing, kRequestModeUser};
            m_waiting = true;
            proto->ReqHistTicks(req, m_stock, static_cast<uint32_t>(d.date), held, kZstStatChunk);
            return;
        }
        std::vector<TickRecord> whole(static_cast<size_t>(cached));
        const int read = ReadHistoryTickCache(m_stock, d.date, whole.data(), cached);
        // Cut to what was really read, so that blank records at the tail are not counted as ticks.
        whole.resize(static_cast<size_t>(std::clamp(read, 0, cached)));
        d.count = whole.size();
        d.chunks.clear();
        d.chunks.push_back(std::move(whole));
        d.stale = true;
        AccumulateDay(day);
        d.loaded = 1;
        // startDay is the oldest day of the span, so nothing is left to load after it.
        if (day >= m_span.startDay) {
            m_waiting = false;
            Changed(1);
            return;
        }
        ++day;
    }
}

bool ZstStatModel::OnReply(int)
{
    // The tag of the security's own link decides, whichever link reported.
    CHqLink* link = HostLink(m_extended ? 1 : 0);
    if (!link)
        return false;
    const HqReplyHeader h = ReadHqReplyHeader(link->headerArea());
    return OnReplyBody(h.tag, h.routing, link->bodyArea(), std::min<int>(h.bodyLength, kHqMaxReplyBody));
}

// Takes a reply only if a request is open and both tag and routing match it; false leaves the
// reply to others. A chunk with ticks is counted and usually leads to a request for the next older
// one, while a reply without ticks closes the day.
bool ZstStatModel::OnReplyBody(uint16_t tag, int16_t routing, const uint8_t* body, int length)
{
    CHqProtocol* proto = HqProtocol();
    if (!m_waiting || tag != m_lastTag || routing != m_routing || !m_stock || !proto)
        return false;
    if (routing != kZstStatRoutingPast && routing != kZstStatRoutingToday)
        return false;
    const int day = m_currentDay;
    if (day < 0 || day >= kZstStatDays)
        return false;
    // Cleared before anything else happens, because LoadDayTicks below sets it again when it sends
    // the next request.
    m_waiting = false;
    std::vector<TickRecord> chunk(static_cast<size_t>(kZstStatChunk + 10));
    int n = 0;
    if (body && length > 0) {
        if (routing == kZstStatRoutingPast) {
            int32_t head = 0;
            n = proto->GetHistTicks(body, length, m_stock, chunk.data(), kZstStatChunk, &head);
        } else if (m_extended) {
            n = proto->GetDsTicks(body, length, chunk.data(), kZstStatChunk);
        } else {
            n = proto->GetTicks(body, length, m_stock, chunk.data(), kZstStatChunk, false);
        }
    }
    // A negative count from the parsers becomes 0 and is treated like an empty reply.
    n = std::clamp(n, 0, kZstStatChunk);
    if (n == 0) {
        m_days[day].loaded = 1;
        // Saving happens only on this path. A day cut short at the start minute below is neither
        // marked loaded nor written to the cache.
        SaveDayToCache(day);
        if (day < m_span.startDay)
            LoadDayTicks(day + 1);
        else
            Changed(1);
        return true;
    }
    if (TakeChunk(day, chunk.data(), n)) {
        Changed(1);
        return true;
    }
    LoadDayTicks(day);
    return true;
}

// Stores a chunk, counts it, and tells whether the span's beginning has been passed.
bool ZstStatModel::TakeChunk(int day, const TickRecord* ticks, int count)
{
    if (day < 0 || day >= kZstStatDays || !ticks || count <= 0)
        return false;
    Day& d = m_days[day];
    // The chunk is older than what is held. Stored first: the big trades
    // point into it.
    if (d.chunks.capacity() == 0)
        d.chunks = Spares().Take(Spares().chunkLists);
    d.chunks.push_back(Spares().Take(Spares().chunks));
    // The ticks must sit in their final buffer before they are counted. Later growth of d.chunks
    // moves the inner vectors but not their heap buffers, so pointers to the ticks stay good.
    d.chunks.back().assign(ticks, ticks + count);
    AccumulateTicks(day, d.chunks.back().data(), count, true);
    d.count += static_cast<size_t>(count);
    d.stale = true;
    Changed(0);
    // ticks[0] is the oldest of the chunk. With a start minute of 600, a chunk beginning at 595
    // ends the load, but one beginning at exactly 600 does not, since more ticks of that minute
    // may precede it.
    return day == m_span.startDay && ticks[0].time < m_span.startMinute;
}

// Adds the ticks inside the span to the figures, the price table and the big trades. Chunks must
// come newest first, and ticks must outlive the call, because m_fresh and the date blocks keep
// their addresses.
void ZstStatModel::AccumulateTicks(int day, const TickRecord* ticks, int count, bool endPrice)
{
    const int bigVol = UserSettings().BigVol;
    const int32_t date = GetDayDate(day);
    m_fresh.clear();
    int first = -1, last = -1;
    for (int i = 0; i < count; ++i) {
        const TickRecord& t = ticks[i];
        if (!InSpan(day, t.time))
            continue;
        if (first < 0)
            first = i;
        last = i;
        ++m_fig.ticks;
        // A tick without a price still counts in the volume, but would spoil the low and belongs
        // to no price level.
        if (t.price > 0) {
            m_fig.high = std::max(m_fig.high, t.price);
            // A low of 0 means that none has been taken yet.
            m_fig.low = m_fig.low == 0 ? t.price : std::min(m_fig.low, t.price);
            m_fig.amount += static_cast<double>(t.volume) * t.price;
        }
        m_fig.volume += t.volume;
        // Volume with any other flag enters the total alone; PieSlices shows it as the remainder.
        if (t.flag == 1)
            m_fig.sellVolume += t.volume;
        else if (t.flag == 0)
            m_fig.buyVolume += t.volume;
        if (t.volume >= bigVol && !m_isIndex) {
            CountBig(t);
            m_fresh.push_back(&t);
        }
        if (t.volume > 0 && t.price > 0) {
            m_pvDirty = true;
            PriceVolumeEntry& e = PriceEntry(t.price);
            e.total += t.volume;
            ++e.ticks;
            if (t.flag == 0) {
                e.buy += t.volume;
                ++e.buyTicks;
            } else if (t.flag == 1) {
                e.sell += t.volume;
                ++e.sellTicks;
            }
        }
    }
    // The first chunk counted is the newest, so the end price is set once and then left, while the
    // start price is overwritten by each older chunk. If the newest chunk runs from 1040 to 1050
    // and the next from 1000 to 1038, the end stays 1050 and the start finishes at 1000.
    if (last >= 0 && endPrice && m_fig.end == 0)
        m_fig.end = ticks[last].price;
    if (first >= 0)
        m_fig.start = ticks[first].price;
    InsertFresh(date);
}

void ZstStatModel::InsertFresh(int32_t date)
{
    if (m_fresh.empty())
        return;
    if (m_recounted) {
        // The list runs oldest first now: each trade as the rule places it.
        for (const TickRecord* t : m_fresh) {
            const ZstBigTrade b{*t, date};
            const auto at = std::find_if(m_big.begin(), m_big.end(),
                                         [&](const ZstBigTrade& e) { return !StatLaterTrade(e, b); });
            m_big.insert(at, b);
        }
        return;
    }
    // Newest first: what came in, oldest first, goes in backwards and then
    // before the entries it does not follow (the literal insertion of each
    // trade, without its quadratic cost). A chunk holds one date.
    std::reverse(m_fresh.begin(), m_fresh.end());
    // A chunk in time order is already right after the reversal. The sort serves the others, and
    // being stable it keeps ticks of the same minute in their reversed order.
    if (!std::is_sorted(m_fresh.begin(), m_fresh.end(), StatLaterTick))
        std::stable_sort(m_fresh.begin(), m_fresh.end(), StatLaterTick);
    // Blocks run from the newest date to the oldest, so the first one not later than this date is
    // either its own block or the place to insert it.
    auto block = std::find_if(m_bigBlocks.begin(), m_bigBlocks.end(), [&](const auto& b) { return b.first <= date; });
    if (block == m_bigBlocks.end() || block->first != date)
        block = m_bigBlocks.insert(block, {date, Spares().Take(Spares().lists)});
    std::vector<const TickRecord*>& list = block->second;
    // Entries later than the newest fresh one stay where they are; an
    // older chunk of the same day only appends.
    const TickRecord* newest = m_fresh.front();
    const auto from =
        std::partition_point(list.begin(), list.end(), [&](const TickRecord* e) { return StatLaterTick(e, newest); });
    // Kept as an offset because the insert may reallocate the list and invalidate the iterator.
    const auto at = from - list.begin();
    // With list times 900, 850, 800 and fresh times 850, 820, the insertion point is 1. The insert
    // gives 900, 850, 820, 850, 800, and the merge below orders that as 900, 850, 850, 820, 800
    // with the fresh 850 first.
    list.insert(from, m_fresh.begin(), m_fresh.end());
    // Ties: the fresh trade goes before the older entry (the merge keeps
    // the first run first).
    std::inplace_merge(list.begin() + at, list.begin() + at + static_cast<std::ptrdiff_t>(m_fresh.size()), list.end(),
                       StatLaterTick);
    m_bigStale = true;
}

// Sums the blocks while the flat list is out of date, so asking for the count does not copy the
// trades.
size_t ZstStatModel::BigTradeCount() const
{
    if (!m_bigStale)
        return m_big.size();
    size_t n = 0;
    for (const auto& b : m_bigBlocks)
        n += b.second.size();
    return n;
}

const std::vector<ZstBigTrade>& ZstStatModel::BigTrades() const
{
    if (m_bigStale) {
        m_big.clear();
        // m_bigStale is still set at this point, so the count comes from the blocks and not from
        // the list just cleared.
        m_big.reserve(BigTradeCount());
        for (const auto& [date, list] : m_bigBlocks)
            for (const TickRecord* t : list)
                m_big.push_back(ZstBigTrade{*t, date});
        m_bigStale = false;
    }
    return m_big;
}

void ZstStatModel::AccumulateDay(int day)
{
    // The cache gives a day whole, as its one chunk; the big trades point
    // into the chunk (the joined copy is remade when asked).
    const Day& d = m_days[Clamp(day)];
    for (auto c = d.chunks.rbegin(); c != d.chunks.rend(); ++c)
        AccumulateTicks(day, c->data(), static_cast<int>(c->size()), true);
}

// Writes a finished past day. Today is left out because its ticks are still growing, and a
// security without a number in the store is skipped too.
void ZstStatModel::SaveDayToCache(int day)
{
    const Day& d = m_days[Clamp(day)];
    CStockDataStore* store = StockStore();
    if (d.count == 0 || !m_stock || !store || IsToday(day) || d.date <= 0)
        return;
    if (store->GetNumberByCodeInMarket(m_stock->code, m_stock->market) < 0)
        return;
    static_assert(sizeof(TickRecord) == 16);
    const std::vector<TickRecord>& ticks = DayTicks(day);
    AppendHistoryTicks(m_stock, d.date, ticks.data(), static_cast<int>(ticks.size()));
}

// Returns 1 for a value below 10, 2 for one already in force and 0 when the change was made. The
// threshold lives in the shared user settings, so chunks still to come are measured by the new
// value as well.
int ZstStatModel::ChangeThreshold(int value)
{
    if (value < 10)
        return 1;
    if (value == UserSettings().BigVol)
        return 2;
    UserSettings().BigVol = value;
    RecountBigTrades();
    // While a request is open the load goes on, so this is reported as progress and not as the
    // end.
    Changed(m_waiting ? 0 : 1);
    return 0;
}

// Used by both the running count and the recount, so that the two cannot drift apart. A big trade
// with neither flag raises only the overall count and volume.
void ZstStatModel::CountBig(const TickRecord& t)
{
    ++m_fig.bigCount;
    m_fig.bigVolume += t.volume;
    if (t.flag == 0) {
        ++m_fig.bigBuyCount;
        m_fig.bigBuyVolume += t.volume;
    } else if (t.flag == 1) {
        ++m_fig.bigSellCount;
        m_fig.bigSellVolume += t.volume;
    }
}

// Rebuilds the big trades from the ticks held, touching only the figures that depend on the
// threshold. From here on m_big is the list itself, holding copies, and no longer a view built
// from the blocks.
void ZstStatModel::RecountBigTrades()
{
    m_fig.bigCount = m_fig.bigBuyCount = m_fig.bigSellCount = 0;
    m_fig.bigVolume = m_fig.bigBuyVolume = m_fig.bigSellVolume = 0;
    m_big.clear();
    m_bigBlocks.clear();
    m_bigKept.clear();
    // Otherwise BigTrades would refill the list from the blocks, which are now empty.
    m_bigStale = false;
    m_recounted = true;
    if (m_isIndex)
        return;
    const int bigVol = UserSettings().BigVol;
    // Oldest day first, and DayTicks is in time order, so the list comes out oldest first.
    for (int day = m_span.startDay; day >= m_span.endDay; --day) {
        const int32_t date = GetDayDate(day);
        for (const TickRecord& t : DayTicks(day)) {
            if (!InSpan(day, t.time) || t.volume < bigVol)
                continue;
            CountBig(t);
            m_big.push_back(ZstBigTrade{t, date});
        }
    }
}

// Days here count back from the base day while the chart counts forwards, so with pastDays at 4,
// day 1 is the chart's index 3. Day 5 would give -1 and falls through to the date it was fetched
// for, or to the base date if there is none yet.
int ZstStatModel::GetDayDate(int day) const
{
    if (day <= 0)
        return m_span.baseDate;
    if (day < kZstStatDays && m_owner && m_owner->multiDay && m_owner->pastDays - day >= 0)
        return m_owner->GetDayDate(m_owner->pastDays - day);
    // A day the chart does not show: the date it was fetched for.
    return day < kZstStatDays && m_days[day].date > 0 ? m_days[day].date : m_span.baseDate;
}

// Counts trading minutes with both ends included. With 240 minutes a day, a start at index 200 on
// day 1 and an end at index 19 on day 0 give 19 - 200 + 1 + 240 = 60, that is 40 minutes of the
// first day and 20 of the second.
int ZstStatModel::GetMinuteCount() const
{
    // std::clamp needs its upper bound not below the lower one, which a last close before the
    // first open would break.
    const int hi = std::max(m_firstOpen, m_lastClose);
    const int end = std::clamp(m_span.endMinute, m_firstOpen, hi);
    const int start = std::clamp(m_span.startMinute, m_firstOpen, hi);
    return MinuteToTradeIndex(end, m_sessions) - MinuteToTradeIndex(start, m_sessions) + 1 +
           (m_span.startDay - m_span.endDay) * m_minutesPerDay;
}

// Gives month/day/hour:minute, so minute 570 reads 09:30. Hours wrap at 24 for sessions that run
// past midnight: minute 1500 reads 01:00.
std::string ZstStatModel::SpanText(bool end) const
{
    const int day = end ? m_span.endDay : m_span.startDay;
    const int date = GetDayDate(day);
    const int minute = std::clamp(end ? m_span.endMinute : m_span.startMinute, m_firstOpen,
                                  std::max(m_firstOpen, m_lastClose));
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d:%02d", date / 100 % 100, date % 100, minute / 60 % 24,
                  minute % 60);
    return text;
}

// Splits the circle by volume. Of 1000 in total, with 400 bought (250 of it big) and 500 sold (100
// of it big), the slices are 90, 54, 36 and 144 degrees, and the last takes the remaining 36. An
// index or an empty span gives no slices, which also avoids dividing by zero.
std::vector<ZstPieSlice> ZstStatModel::PieSlices() const
{
    std::vector<ZstPieSlice> out;
    const double total = m_fig.volume;
    if (m_isIndex || total <= 0)
        return out;
    const int b1 = static_cast<int>(m_fig.bigBuyVolume * 360 / total);
    const int b2 = static_cast<int>((m_fig.buyVolume - m_fig.bigBuyVolume) * 360 / total);
    const int s1 = static_cast<int>(m_fig.bigSellVolume * 360 / total);
    const int s2 = static_cast<int>((m_fig.sellVolume - m_fig.bigSellVolume) * 360 / total);
    // The casts round down, so the lost fractions of a degree end up in this slice and the circle
    // still closes.
    const int u = std::max(360 - b1 - b2 - s1 - s2, 0);
    const struct {
        int degrees;
        COLORREF fill;
        const char* format;
    } slices[5] = {{b1, RGB(200, 0, 0), "主买大单:%2.0f%%"},
                   {b2, RGB(120, 0, 0), "主买小单:%2.0f%%"},
                   {s1, RGB(0, 190, 0), "主卖大单:%2.0f%%"},
                   {s2, RGB(0, 110, 0), "主卖小单:%2.0f%%"},
                   {u, RGB(0, 0, 0), "不明成交:%2.0f%%"}};
    for (const auto& s : slices) {
        char text[64];
        std::snprintf(text, sizeof text, s.format, s.degrees * 100.0 / 360);
        out.push_back(ZstPieSlice{s.degrees, s.fill, text});
    }
    return out;
}

// Passes 1 when loading has ended and 0 while more is to come.
void ZstStatModel::Changed(int done)
{
    if (onChanged)
        onChanged(done);
}

// Frees the tick buffers but keeps the figures, the price table and the big trades usable.
void ZstStatModel::Release()
{
    // The big trades keep their ticks.
    for (auto& block : m_bigBlocks) {
        std::vector<TickRecord> kept;
        kept.reserve(block.second.size());
        for (const TickRecord* t : block.second)
            kept.push_back(*t);
        for (size_t i = 0; i < kept.size(); ++i)
            block.second[i] = &kept[i];
        // Moving the vector hands over its heap buffer unchanged, so the addresses just stored in
        // the block remain valid.
        m_bigKept.push_back(std::move(kept));
    }
    // Comes last, since the loop above still reads the ticks from the chunks.
    GiveBackDays();
}
