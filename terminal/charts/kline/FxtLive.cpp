// The rise/fall merge of the K-line unit's bars and the live update of its
// newest bar from each quote of the bound security.

#include "terminal/charts/kline/FxtUnit.h"

#include "terminal/charts/views/ComBaseView.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/formula/engine/PluginData.h"

#include "outside/qalcen/CalcInterface.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Switches the bars in place between their plain form and the merged one. The plain bars wait in
// cycleSourceBars while the merged ones are in use, so build 0 puts them back, and build 1 first
// puts back what is stored and then merges afresh; a repeated build 1 therefore starts from plain
// bars, not from merged ones. Build 0 with nothing stored changes nothing, and so does a call
// while periodChartKind is zero. Code that edits a bar has to call this with 0 before the edit and
// with 1 after it.
void CFxtUnit::ApplyCycleMerge(uint8_t build)
{
    if (!periodChartKind)
        return;
    KLineBar* b = bars();
    if (!b)
        return;
    if (!build || data.cycleSourceCount > 0) {
        if (data.cycleSourceCount <= 0 || data.cycleSourceBars.empty())
            return;
        const int n = std::min<int>(data.cycleSourceCount, data.entryList->capacity);
        std::memset(b, 0, sizeof(KLineBar) * static_cast<size_t>(std::max<int>(data.barCount, 0)));
        std::copy(data.cycleSourceBars.begin(), data.cycleSourceBars.begin() + n, b);
        data.barCount = static_cast<int16_t>(n);
        data.cycleSourceBars.clear();
        data.cycleSourceCount = 0;
        // An index into the plain bars means something else among the merged ones, so both forms
        // have their own visible range and the two are exchanged at every change of form.
        std::swap(geo.firstVisible, geo.altFirstVisible);
        std::swap(geo.lastVisible, geo.altLastVisible);
        if (!build)
            return;
    }
    data.cycleSourceBars.assign(b, b + std::max<int>(data.barCount, 0));
    data.cycleSourceCount = data.barCount;
    std::swap(geo.firstVisible, geo.altFirstVisible);
    std::swap(geo.lastVisible, geo.altLastVisible);
    // Five bars that merge to three leave five in the stored copy, slots 3 and 4 zeroed and
    // barCount at 3; a lastVisible outside 1 to 2 then becomes 2.
    const int merged = MergeBarsByDirection(data.barCount, b);
    if (merged < data.barCount)
        std::memset(b + merged, 0, sizeof(KLineBar) * static_cast<size_t>(data.barCount - merged));
    data.barCount = static_cast<int16_t>(merged);
    if (geo.lastVisible < 1 || geo.lastVisible > data.barCount - 1)
        geo.lastVisible = std::max(data.barCount - 1, 0);
}

// UpdateLiveBar asks this after it has refreshed the quote: while the answer is nonzero, the quote
// moves on but the bars stay as they are.
int CFxtUnit::RightsBlocksLive() const
{
    const int mode = ChartGlobals().rightsMode;
    return mode == 2 || (mode == 3 && fixedDateRightsKind == 1);
}

// The full path, for an appended bar or a newest bar that can't be recalculated alone. The order
// matters: the merge can change barCount, which sizes the engine's copy; ConvertBars fills that
// copy, and the formulas are calculated after it.
void CFxtUnit::RecalcAfterBarChange(bool layout)
{
    ApplyCycleMerge(1);
    if (data.calcData.size() < static_cast<size_t>(data.barCount + kFxtSpareBars))
        data.calcData.resize(static_cast<size_t>(data.barCount + kFxtSpareBars));
    ConvertBars();
    CalcAllEntries();
    // The layout follows just when the view reaches the newest bars. With 500 bars and 100
    // visible, a firstVisible of 399 passes (399 + 100 + 1 = 500) and 398 does not, so a user
    // looking at older history isn't moved.
    if (geo.firstVisible + geo.visibleCount + 1 >= data.barCount) {
        if (layout) {
            LayoutBars(1, 1);
            ScrollBars(1, 1);
        } else {
            RangeAllEntries(geo.firstVisible);
            RangeAllPanes();
        }
    }
    geo.barsDirty = 1;
}

// Keeps the facts that depend on the security, period and sessions, and derives them again when
// one of those inputs differs from the stored copy. It runs on every tick that gets past the
// checks in UpdateLiveBar, so the usual case has to cost a few compares. The caller must have a
// non-null stock.
const FxtData::LiveKeys& CFxtUnit::LiveKeysOf()
{
    FxtData::LiveKeys& k = data.live;
    const int multiple = PeriodMultiple();
    const bool sme = TableState().smeBoard != 0;
    // The code and the sessions in wide compares, not calls.
    static_assert(sizeof k.code > 8 && sizeof k.code <= 16 && sizeof k.sessions == 16);
    const auto word = [](const void* p, size_t at) {
        uint64_t u;
        std::memcpy(&u, static_cast<const char*>(p) + at, sizeof u);
        return u;
    };
    // Two 8-byte words cover the whole code because they may overlap: for a 10-byte field they are
    // bytes 0 to 7 and 2 to 9. A differing bit anywhere leaves moved nonzero.
    const uint64_t moved = (word(k.code, 0) ^ word(stock->code, 0))
        | (word(k.code, sizeof k.code - 8) ^ word(stock->code, sizeof k.code - 8))
        | (word(&k.sessions, 0) ^ word(&sessions, 0)) | (word(&k.sessions, 8) ^ word(&sessions, 8));
    // The pointer by itself is not enough, since the record behind it can be filled with another
    // security; hence the code and its market are compared too.
    if (k.stock != stock || k.market != market || k.period != period || k.multiple != multiple || k.sme != sme
        || k.stockMarket != stock->market || moved != 0) {
        k.stock = stock;
        std::memcpy(k.code, stock->code, sizeof k.code);
        k.market = market;
        k.stockMarket = stock->market;
        k.period = period;
        k.multiple = multiple;
        k.sme = sme;
        k.sessions = sessions;
        k.lots = IsLotTraded(market, stock) != 0;
        const PluginBarSecurity security = PluginBarSecurityOf(stock->code, market);
        k.barStockKind = security.stockKind;
        k.barIndex = security.index;
        k.totalBars = IsDayBasedPeriod(period) ? 0 : GetTotalBarCount(period, sessions, multiple);
    }
    return k;
}

// Carries the current quote into the newest bar, or appends a bar when the clock or the trading
// date has moved on. Intraday bars get the day's totals less what the earlier bars hold; a daily
// bar takes the quote's own figures; longer periods grow by what was added since the last tick.
// Once the merge has been undone, each way out has to build it again, directly or through one of
// the recalculations.
void CFxtUnit::UpdateLiveBar()
{
    CStockDataStore* store = StockStore();
    if (!stock || !store || data.barCount <= 0 || !bars())
        return;
    if (isExtended) {
        store->GetExtQuote(stock, &quote, &extQuote);
    } else {
        // Only what the bar and the unit's own texts read of the quote.
        const int16_t number = store->GetNumberOf(stock);
        const QuoteSnapshot* q = number >= 0 ? store->StoredQuote(number) : nullptr;
        if (!q) {
            // With no stored quote the whole snapshot is cleared, so the unit's texts don't go on
            // showing the figures of an earlier one.
            quote = QuoteSnapshot{};
            return;
        }
        quote.prevClose = q->prevClose;
        quote.open = q->open;
        quote.high = q->high;
        quote.low = q->low;
        quote.last = q->last;
        quote.volume = q->volume;
        quote.curVolume = q->curVolume;
        quote.amount = q->amount;
    }
    // Written as a negated compare so that a NaN previous close is turned away as well as zero.
    // Later code falls back on this price when there is no last price.
    if (!(quote.prevClose >= 0.001f) || RightsBlocksLive())
        return;
    const FxtData::LiveKeys& keys = LiveKeysOf();
    KLineBar* b = bars();
    // Room for one more bar in every buffer that follows the bars.
    const bool room =
        data.barCount + 1 < data.entryList->capacity && data.barCount + 1 < static_cast<int>(geo.barX.size());
    const float last = quote.last;
    if (!IsDayBasedPeriod(period)) {
        const int elapsed = GetElapsedBarCount(period, sessions, keys.multiple);
        if (elapsed > keys.totalBars)
            return;
        // From here the newest slot must be a plain bar; a merged one may stand for several bars,
        // and the tick would be added to their sum.
        if (periodChartKind)
            ApplyCycleMerge(0);
        // One bar is appended per call, however far the clock is ahead. With 7 bars counted and 10
        // elapsed, this call adds the bar of index 7 and raises the count to 8; the following
        // ticks add the others.
        if (elapsed > data.elapsedBars && room) {
            const int today = GetTodayDate();
            const int minute = BarIndexToMinute(data.elapsedBars, MinutesPerBar(period), sessions);
            const float price = last >= 0.001f ? last : quote.prevClose;
            KLineBar nb{};
            // Month and day go in the low 16 bits and the minute in the high 16: 20240315 with a
            // minute value of 570 gives 315 + 570 * 65536 = 37355835. The year is dropped.
            nb.date = static_cast<int32_t>(static_cast<uint32_t>(today % 10000) | static_cast<uint32_t>(minute) << 16);
            nb.open = nb.high = nb.low = nb.close = price;
            b[data.barCount] = nb;
            ++data.barCount;
            ++data.elapsedBars;
            for (FxtEntry* e = data.entryList; e; e = e->next)
                e->barCount = std::max(e->barCount, data.barCount);
            RecalcAfterBarChange(true);
            return;
        }
        // Reached when the clock counts fewer bars than the unit, or when there is no room for
        // another: the bars stay as they are and the merge is restored.
        if (elapsed != data.elapsedBars) {
            ApplyCycleMerge(1);
            return;
        }
        KLineBar& nb = b[data.barCount - 1];
        if (last >= 0.001f) {
            nb.high = std::max(nb.high, last);
            nb.low = std::min(nb.low, last);
            nb.close = last;
        } else {
            nb.high = nb.low = nb.close = quote.prevClose;
        }
        // The quote has totals for the day, so the newest bar's share is the total less the
        // earlier bars of the day. Those don't change from tick to tick, and their sums are kept
        // until the number of bars changes. In the merged chart kinds they are summed at each
        // tick.
        const int earlier = std::min(data.elapsedBars - 1, data.barCount - 1);
        if (data.liveSumsBars != data.barCount || data.liveSumsEarlier != earlier || periodChartKind) {
            double volumes = 0, amounts = 0;
            for (int j = 1; j <= earlier; ++j) {
                const KLineBar& e = b[data.barCount - 1 - j];
                if (isExtended && e.MonthDay() != nb.MonthDay())
                    break;
                volumes += e.volume;
                amounts += e.amount;
            }
            data.liveSumVolumes = volumes;
            data.liveSumAmounts = amounts;
            data.liveSumsBars = data.barCount;
            data.liveSumsEarlier = earlier;
        }
        const double volumes = data.liveSumVolumes, amounts = data.liveSumAmounts;
        double volume;
        // A day's volume of 120 lots of 100 is 12000; with 11400 in the earlier bars, the newest
        // gets 600.
        if (isIndex)
            volume = quote.amount * 0.01 - volumes;
        else if (keys.lots)
            volume = static_cast<double>(quote.volume) * stock->lotSize - volumes;
        else
            volume = static_cast<double>(quote.volume) - volumes;
        const uint32_t before = nb.volume;
        // The clamp comes before the cast because converting a negative or too large double to an
        // unsigned integer is undefined. Earlier bars that sum to more than the quote's total give
        // 0.
        nb.volume = static_cast<uint32_t>(std::clamp(volume, 0.0, 4294967295.0));
        nb.amount = static_cast<float>(std::max(static_cast<double>(quote.amount) - amounts, 0.0));
        if (nb.volume != before)
            RecalcNewestBar(false);
        else
            ApplyCycleMerge(1);
        return;
    }

    ApplyCycleMerge(0);
    // For periods other than daily this sets the starting point: the first tick of a security adds
    // nothing, and later ones add their growth. On daily bars it is renewed at each tick.
    if (stockNo != data.lastSeenStock || period == 4) {
        data.lastSeenStock = stockNo;
        data.lastSeenVolume = quote.volume;
        data.lastSeenAmount = quote.amount;
    }
    const int tradingDate = TableState().tradingDate;
    bool appended = false;
    // A daily chart starts a new bar when its newest one is not dated with the trading date; a
    // trading date of 0 starts none.
    if (period == 4 && tradingDate > 0 && b[data.barCount - 1].date != tradingDate && room) {
        KLineBar nb{};
        nb.date = tradingDate;
        const float p = last >= 0.001f ? last : quote.prevClose;
        nb.open = nb.high = nb.low = nb.close = p;
        b[data.barCount++] = nb;
        appended = true;
    }
    KLineBar& nb = b[data.barCount - 1];
    const uint32_t before = appended ? 0xFFFFFFFFu : nb.volume;
    if (last >= 0.001f && quote.open >= 0.001f && quote.high >= 0.001f && quote.low >= 0.001f) {
        if (period == 4) {
            nb.open = quote.open;
            nb.high = quote.high;
            nb.low = quote.low;
        } else {
            nb.high = std::max(nb.high, quote.high);
            nb.low = std::min(nb.low, quote.low);
        }
        nb.close = last;
    } else if (period == 4) {
        // Some prices are missing, so the gaps are filled from the open or, without one, the
        // previous close. Open 10, last 10.2 and no high or low give high 10.2 and low 10, because
        // the bar is then widened to hold its open and close.
        const float fallback = quote.open >= 0.001f ? quote.open : quote.prevClose;
        const float open = quote.open >= 0.001f ? quote.open : fallback;
        const float close = last >= 0.001f ? last : fallback;
        nb.open = open;
        nb.high = quote.high >= 0.001f ? quote.high : fallback;
        nb.low = quote.low >= 0.001f ? quote.low : fallback;
        nb.close = close;
        nb.high = std::max({nb.high, open, close});
        nb.low = std::min({nb.low, open, close});
    }
    const bool lots = !isIndex && keys.lots;
    if (period == 4) {
        nb.volume = static_cast<uint32_t>(lots ? quote.volume * stock->lotSize : quote.volume);
        nb.amount = quote.amount * (stock->amountMultiplier > 0 ? stock->amountMultiplier : 1.0f);
    } else {
        if (quote.volume > data.lastSeenVolume) {
            // Warrant volume is added in whole hundreds, and lastSeenVolume advances by just the
            // part that was used. A growth of 250 adds 2 and advances by 200, so the other 50
            // count towards the next tick.
            uint32_t growth = quote.volume - data.lastSeenVolume;
            if (kind.warrant)
                growth = growth / 100 * 100;
            nb.volume += kind.warrant ? growth / 100 : growth;
            data.lastSeenVolume += growth;
        }
        if (quote.amount > data.lastSeenAmount) {
            nb.amount +=
                (quote.amount - data.lastSeenAmount) * (stock->amountMultiplier > 0 ? stock->amountMultiplier : 1.0f);
            data.lastSeenAmount = quote.amount;
        }
    }
    // The newest bar's formulas follow it too (the engine's copy changed).
    if (appended)
        RecalcAfterBarChange(true);
    else if (nb.volume != before)
        RecalcNewestBar(true);
    else
        ApplyCycleMerge(1);
}

namespace {

// The formula the engine just took for the newest bar: what it reads of the
// bar, for the formula it is (the engine keeps its parameters' values).
void TakeNewest(FxtEntry& e, const CalcInterface& engine)
{
    if (e.newestKind != e.kind || e.newestFormula != e.formulaNo || !e.newestReads) {
        e.newestReads = engine.NewestReads(e.kind, e.formulaNo);
        e.newestKind = e.kind;
        e.newestFormula = e.formulaNo;
    }
    e.newestTaken = e.newestReads != 0;
}

} // namespace

// Recalculates for a change in the newest bar alone, or hands over to RecalcAfterBarChange where
// that isn't possible. Each entry's newestOnly tells what happened: 2 when its lines are
// unchanged, 1 when just the newest value moved, 0 when everything may have. At least two bars are
// needed because the bar before the newest is compared too.
void CFxtUnit::RecalcNewestBar(bool layout)
{
    CalcInterface* engine = GetCalcEngine();
    if (!engine && InitCalcEngine())
        engine = GetCalcEngine();
    // A merge by direction may fold the newest bar into the one before.
    if (periodChartKind || !engine || !stock || !data.entryList || data.barCount < 2
        || data.calcData.size() < static_cast<size_t>(data.barCount + kFxtSpareBars)) {
        RecalcAfterBarChange(layout);
        return;
    }
    const FxtData::LiveKeys& keys = data.live; // UpdateLiveBar brought them up to date
    const int newest = data.barCount - 1;
    const CalcBarRecord* records = data.calcData.data();
    ConvertBarsForPlugin(PluginBarSecurity{keys.barStockKind, keys.barIndex}, period, bars() + newest,
        data.calcData.data() + newest, 1);
    // What moved of the newest bar since the last tick, while nothing else
    // the engine's answers rest on can have (else everything counts as moved).
    FxtData::NewestTick& tick = data.newestTick;
    const uint64_t stamp = engine->NewestStamp();
    uint32_t moved = ~0u;
    // The earlier answers can be trusted to stand just when the engine's stamp, the bar count, the
    // buffer's address and the bar before the newest are all as they were. Then moved narrows from
    // all bits to the fields that differ.
    if (tick.valid && tick.stamp == stamp && tick.count == data.barCount && tick.records == records
        && SameCalcBar(tick.before, records[newest - 1]))
        moved = CalcInterface::NewestReadsMoved(tick.newest, records[newest]);
    for (FxtEntry* e = data.entryList; e; e = e->next) {
        e->newestOnly = 0;
        if (e->IsFormula()) {
            // The engine would answer as at the last tick: its lines stay.
            if (e->newestTaken && !(e->newestReads & moved) && e->newestKind == e->kind
                && e->newestFormula == e->formulaNo && engine->NewestParamsHeld(e->newestAt)) {
                e->newestOnly = 2;
                continue;
            }
            // Cleared before the attempt, so an entry whose calculation fails isn't skipped at the
            // next tick on the strength of an older success.
            e->newestTaken = false;
            bool unchanged = false;
            // The records passed are those of the bound security. An entry on another one, or a
            // nonzero answer from the engine, goes through FeedAndCalc in full.
            if (EntryStock(e) == stockNo
                && engine->CalcNewest(e->kind, e->formulaNo, records, data.barCount, e->lines, &unchanged, &e->newestAt)
                       == 0) {
                e->newestOnly = unchanged ? 2 : 1;
                TakeNewest(*e, *engine);
            } else {
                FeedAndCalc(e);
            }
        } else if (e->kind == FXK_SPECIAL) {
            CopySpecialBars(e);
        } else if (e == data.entryList) {
            e->newestOnly = 1; // the bound security's bars: only the newest changed
        }
    }
    // A stamp that changed during the loop means the answers don't all rest on one state of the
    // engine, so the next tick must count everything as moved.
    tick.valid = engine->NewestStamp() == stamp;
    tick.stamp = stamp;
    tick.count = data.barCount;
    tick.records = records;
    tick.before = records[newest - 1];
    tick.newest = records[newest];
    if (geo.firstVisible + geo.visibleCount + 1 >= data.barCount) {
        if (layout) {
            LayoutBars(1, 1);
            ScrollBars(1, 1);
        } else {
            RangeNewestBar(geo.firstVisible);
            RangeMovedPanes();
        }
    }
    geo.barsDirty = 1;
}
