// Bar loading of the K-line unit: the local history files or the quote
// server, older history paged in front of the bars shown, and what follows
// every load (rights, the engine's copy, marks, overlays, formulas).

#include "terminal/charts/kline/FxtUnit.h"

#include "platform/base/ByteOrder.h"
#include "terminal/view/units/UnitTypes.h"

#include "terminal/charts/views/ChartShell.h"
#include "terminal/charts/views/ComBaseView.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/bars/RightsAdjust.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr UINT kMsgCostFeed = 5087;
constexpr int kMaxCapChanges = 500;
constexpr int kMaxProfiles = 100;
// The stride of the records in ggbwTitles, in bytes; ApplyMarks reads a 4-byte date at offset 12
// of each.
constexpr int kGgbwRecordSize = 104;

// One test on the sum, so a bar with a single real price is not taken for an empty one.
bool ZeroPrices(const KLineBar& b) { return b.open + b.high + b.low + b.close < 0.0001f; }

int32_t ReadInt32LE(const uint8_t* p) { return static_cast<int32_t>(plat::GetLe32(p)); }

void ClearLine(float* line, int n)
{
    if (line)
        std::fill(line, line + n, 0.0f);
}

} // namespace

int CFxtUnit::UsesLocalDayData() const { return UserSettings().LocalData && IsDayBasedPeriod(period); }

// Removes bars without prices from the newest end; gaps further back stay. With count set the
// number removed is remembered, because the server still counts those bars: 800 received and 2
// dropped leave 798, and the next page must start at 798 + 2 = 800.
void CFxtUnit::DropTrailingEmpty(bool count)
{
    KLineBar* b = bars();
    while (b && data.barCount > 0 && ZeroPrices(b[data.barCount - 1])) {
        --data.barCount;
        if (count)
            ++data.trimmedEmptyBars;
    }
}

// Refills the engine's copy for all bars, in the form they have at that moment, so it belongs
// after the rights and the merge. The callers size calcData first.
void CFxtUnit::ConvertBars()
{
    if (!stock || data.barCount <= 0 || data.calcData.empty())
        return;
    char code[10] = {};
    // The stored code need not end in a zero byte, so its length is bounded by the field and the
    // zeroed buffer supplies the end.
    std::memcpy(code, stock->code, strnlen(stock->code, sizeof stock->code));
    ConvertDataForPlugin(code, market, period, bars(), data.calcData.data(), data.barCount, 0);
}

// Asks for the page of history before the bars held and makes room for it at the front. A positive
// result is bars delivered at once, 0 means the answer comes later through LoadReply, and a
// negative one that nothing can be expected. The bars are moved up before the request, because
// ReqKLine is given the front of the buffer to fill, and moved back if nothing arrived.
int CFxtUnit::RequestBars()
{
    CHqProtocol* proto = HqProtocol();
    KLineBar* b = bars();
    data.awaitingBars = 1;
    input.homePresses = input.endPresses = 0;
    const int old = data.barCount;
    const int n = std::min(data.barCount + m_maxBars, kFxtMaxBars);
    // Saved here because the assign below empties sourceBars, and both moves need the old content.
    std::vector<KLineBar> oldSource(data.sourceBars.begin(),
                                    data.sourceBars.begin() + std::min<size_t>(old, data.sourceBars.size()));
    data.sourceBars.assign(static_cast<size_t>(n + kFxtSpareBars), KLineBar{});
    ResizeAllBuffers(n + kFxtSpareBars);
    data.stickScratch.assign(static_cast<size_t>(8 * (n + kFxtSpareBars)), 0);
    // Asked for again after the resize, which may have moved the buffer.
    b = bars();
    if (!b || !proto || !stock) {
        data.awaitingBars = 0;
        return -1;
    }
    // With 300 bars held and pages of 800, slots 0 to 299 go to 800 to 1099 and the front is
    // cleared for the older bars.
    auto moveUp = [&] {
        if (old <= 0)
            return;
        std::memmove(b + m_maxBars, b, sizeof(KLineBar) * static_cast<size_t>(old));
        std::memset(b, 0, sizeof(KLineBar) * static_cast<size_t>(std::min(old, m_maxBars)));
        std::copy(oldSource.begin(), oldSource.end(), data.sourceBars.begin() + m_maxBars);
    };
    // Undoes moveUp, so that the bars held start at slot 0 again while the reply is awaited;
    // LoadReply opens the gap anew.
    auto moveDown = [&] {
        if (old <= 0)
            return;
        std::memmove(b, b + m_maxBars, sizeof(KLineBar) * static_cast<size_t>(old));
        std::fill(data.sourceBars.begin(), data.sourceBars.end(), KLineBar{});
        std::copy(oldSource.begin(), oldSource.end(), data.sourceBars.begin());
    };
    moveUp();
    if (style == US_FXT_MULTI) {
        const QuoteRequest req = BeginRequest(isExtended ? 105 : 103);
        if (isExtended)
            proto->ReqDsQuote(req, stock->market, stock->code);
        else
            proto->ReqStockQuote(req, stock);
    }
    const bool more = old > 0;
    // Bars already received, including the empty ones dropped from the end, so that pages neither
    // overlap nor leave a hole. LoadReply passes the same number on when it reads the answer.
    data.requestFirst = old + data.trimmedEmptyBars;
    const QuoteRequest req = BeginRequest(isExtended ? (more ? 107 : 106) : (more ? 101 : 100));
    int got;
    if (isExtended) {
        char code[10] = {};
        std::memcpy(code, stock->code, strnlen(stock->code, sizeof stock->code));
        // The extended builder answers 1 when it sent.
        const int sent = proto->ReqDsKLine(req, stock->market, code, period, PeriodMultiple(), data.requestFirst, m_maxBars);
        got = sent == 1 ? 0 : -1;
    } else {
        got = proto->ReqKLine(req, stock, data.requestFirst, m_maxBars, period, PeriodMultiple(), b);
    }
    ++data.requests;
    // At 0 awaitingBars stays set, which is what lets LoadBars accept the reply. A negative result
    // also ends the paging, until a reset in LoadBars clears allBarsLoaded.
    if (got <= 0) {
        moveDown();
        if (got < 0) {
            data.allBarsLoaded = 1;
            data.awaitingBars = 0;
        }
        return got;
    }
    TakeBars(std::min(got, m_maxBars));
    geo.wantedSlots = geo.wantedSlots > 0 ? data.barCount + 3 : geo.defaultSlots + 2;
    return got;
}

// Joins a page to the bars held. On entry the k new bars are at the front and the old ones start
// at slot m_maxBars, in both bars() and, for the old ones, sourceBars. A negative count from the
// reader is taken as 0, which closes the gap again and ends the paging.
void CFxtUnit::TakeBars(int k)
{
    KLineBar* b = bars();
    const int old = data.barCount;
    k = std::clamp(k, 0, m_maxBars);
    if (k < m_maxBars) {
        // Short: no older history exists; the old bars follow the new ones.
        std::memmove(b + k, b + m_maxBars, sizeof(KLineBar) * static_cast<size_t>(old));
        std::copy(data.sourceBars.begin() + m_maxBars, data.sourceBars.begin() + m_maxBars + old,
                  data.sourceBars.begin() + k);
        data.allBarsLoaded = 1;
    }
    data.barCount = static_cast<int16_t>(old + k);
    // The bars as delivered are kept apart, since the rights adjustment and the merge alter those
    // in bars().
    std::copy(b, b + k, data.sourceBars.begin());
    DropTrailingEmpty(true);
    data.awaitingBars = 0;
    data.barsLoaded = 1;
}

// Reads an awaited reply into a gap opened at the front, just as RequestBars does for bars
// delivered at once, and leaves the joining to TakeBars. Without a link, a buffer or a security it
// stops waiting and changes no bar.
void CFxtUnit::LoadReply()
{
    CHqProtocol* proto = HqProtocol();
    CHqLink* link = HostLink(isExtended ? 1 : 0);
    KLineBar* b = bars();
    if (!proto || !link || !b || !stock) {
        data.awaitingBars = 0;
        return;
    }
    const HqReplyHeader h = ReadHqReplyHeader(link->headerArea());
    const int length = std::min<int>(h.bodyLength, kHqMaxReplyBody);
    const int old = data.barCount;
    // The buffers were sized for the request; a reply never writes past them.
    if (old + m_maxBars > data.entryList->capacity || static_cast<size_t>(old + m_maxBars) > data.sourceBars.size()) {
        data.awaitingBars = 0;
        return;
    }
    std::memmove(b + m_maxBars, b, sizeof(KLineBar) * static_cast<size_t>(old));
    // Copied from the end because source and target overlap when more bars are held than fit in a
    // page; a forward copy would overwrite bars not yet read.
    std::copy_backward(data.sourceBars.begin(), data.sourceBars.begin() + old,
                       data.sourceBars.begin() + m_maxBars + old);
    // The old bars still lie here after the move; cleared, a slot the reader doesn't fill can't
    // show one of them twice.
    std::memset(b, 0, sizeof(KLineBar) * static_cast<size_t>(m_maxBars));
    int k;
    if (isExtended)
        k = proto->GetDsKLine(link->bodyArea(), length, b, m_maxBars, period, period == 4 ? data.requestFirst : 0x8000);
    else
        k = proto->GetKLine(link->bodyArea(), length, stock, b, m_maxBars, period, data.requestFirst);
    TakeBars(k);
}

// Loads bars from local files, asks the server for a page, or with isReply takes in the page that
// came. Everything after the bars themselves runs in one order: rights, merge, the engine's copy,
// marks, overlays, formulas, because each rests on the bars being final. A request still pending
// returns 1 early, and these steps then run when its reply arrives.
uint8_t CFxtUnit::LoadBars(int isReply)
{
    if (!data.entryList)
        return 0;
    const bool online = TableState().online;
    const bool local = !online || UsesLocalDayData();
    // A reply nobody waits for (a repeat, or one after a reset) is dropped.
    if (isReply && (local || !data.awaitingBars))
        return 0;
    // Paging and trimming count plain bars, so the merge is undone before barCount is used.
    ApplyCycleMerge(0);
    SendToView(kMsgCostFeed, 5, 0);
    // Bars are kept just when an online chart that has some is asked for more; in the other cases
    // this is a fresh load and the counters for paging start again.
    if (!(online && data.barsLoaded && !UsesLocalDayData())) {
        data.barCount = 0;
        geo.visibleCount = geo.firstVisible = geo.lastVisible = 0;
        data.allBarsLoaded = data.trimmedEmptyBars = periodChangedByKey = 0;
        data.priceHas3Decimals = stock && GetPriceDecimals(stock) == 3 ? 1 : 0;
        input.cursorIndex = -1;
    }
    if (data.allBarsLoaded)
        return 0;
    if (!stock)
        return 0;
    if (!isReply)
        ApplyOverlayList(0);
    if (local) {
        const int full = std::max(GetHistoryCapacity(stock, period, PeriodMultiple()), 0);
        const int n = std::min(full, kFxtMaxBars);
        data.sourceBars.assign(static_cast<size_t>(n + kFxtSpareBars), KLineBar{});
        ResizeAllBuffers(n + kFxtSpareBars);
        data.stickScratch.assign(static_cast<size_t>(8 * (n + kFxtSpareBars)), 0);
        // The reader gets a buffer for the whole history, as the cap on the unit's own may be
        // smaller; at least one element keeps the pointer valid.
        std::vector<KLineBar> all(static_cast<size_t>(std::max(full, 1)));
        int count = full > 0 ? ReadKLinesWithToday(stock, all.data(), full, period, &quote, nullptr, PeriodMultiple())
                             : 0;
        count = std::clamp(count, 0, full);
        // Too long a history for the 16-bit counts: the newest that fit.
        const int keep = std::min(count, n);
        KLineBar* b = bars();
        if (b && keep > 0)
            std::memcpy(b, all.data() + (count - keep), sizeof(KLineBar) * static_cast<size_t>(keep));
        // Skips the oldest bars where there are too many: with 1000 above the cap, copying starts
        // at index 1000. sourceBars gets the same range, so its indexes match those of bars().
        std::copy(all.begin() + (count - keep), all.begin() + count, data.sourceBars.begin());
        data.barsLoaded = 1;
        data.barCount = static_cast<int16_t>(keep);
        // Nothing is paged after a local load, so the number dropped need not be remembered.
        DropTrailingEmpty(false);
    } else if (!isReply) {
        // Another page would pass the largest number of bars a unit holds, so the history is
        // treated as complete.
        if (data.barCount + m_maxBars > kFxtMaxBars && data.barsLoaded) {
            data.allBarsLoaded = 1;
            return 0;
        }
        const int got = RequestBars();
        if (got <= 0)
            return got < 0 ? 0 : 1;
    } else {
        LoadReply();
    }

    geo.lastVisible = data.barCount > 0 ? data.barCount - 1 : 0;
    data.calcData.assign(static_cast<size_t>(data.barCount + kFxtSpareBars), CalcBarRecord{});
    const int mode = ChartGlobals().rightsMode;
    if (mode != 0 && data.barCount > 0 && bars()) {
        // The adjustment starts again from the bars as delivered. Those already on show were
        // adjusted after the previous page, and adjusting them a second time would apply the same
        // changes twice.
        std::copy(data.sourceBars.begin(), data.sourceBars.begin() + data.barCount, bars());
        ApplyRightsAdjust(stock, bars(), 0, geo.lastVisible, data.barCount, mode, period);
    }
    ApplyCycleMerge(1);
    ConvertBars();
    // UpdateLiveBar compares the clock with this count to decide when an intraday bar has to be
    // appended.
    data.elapsedBars = IsDayBasedPeriod(period) ? 0 : GetElapsedBarCount(period, sessions, PeriodMultiple());
    data.capChangeRecords.assign(kMaxCapChanges, CapitalChangeRecord{});
    CBaseInfoStore* info = GetBaseInfoStore(StockStore());
    data.capChangeCount = info ? info->GetCapitalChanges(stock, data.capChangeRecords.data(), kMaxCapChanges, 1) : 0;
    // The list is made large enough for the store to fill and then cut to what it returned, so
    // ApplyMarks can walk it without meeting blank records. A missing store or a negative count
    // leaves it empty.
    data.capChangeRecords.resize(static_cast<size_t>(std::max(data.capChangeCount, 0)));
    ApplyMarks();
    geo.barsDirty = 1;
    // A key cursor outside the bars in view is put on the newest bar.
    if (input.keyCursorIndex > geo.lastVisible || input.keyCursorIndex < geo.lastVisible - geo.visibleCount)
        input.keyCursorIndex = geo.lastVisible;
    LoadOverlays();
    CalcAllEntries();
    data.firstCalcDone = 1;
    // The titles once per security or period: a local load is whole at
    // once, a server load asks with its first page.
    if (local || data.barCount <= m_maxBars)
        LoadMineTitles();
    MarkMineBars();
    if (local)
        ProcessMsg(UM_KEYDOWN, 27, 0);
    return 1;
}

void CFxtUnit::MarkByInterval(FxtEntry* e, const std::vector<int32_t>& dates)
{
    const int n = data.barCount;
    std::vector<int> order(dates.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return dates[size_t(a)] < dates[size_t(b)]; });
    size_t j = 0;
    for (int i = 0; i < n && j < order.size(); ++i) {
        const int32_t d = Bar(i).date;
        // The first bar has no predecessor, so its interval is its own date alone; older records
        // would otherwise pile up on it.
        const int32_t before = i > 0 ? Bar(i - 1).date : d - 1;
        // Records before this bar's interval mark nothing (dated 0, or
        // between bars already passed).
        while (j < order.size() && dates[size_t(order[j])] <= before)
            ++j;
        while (j < order.size() && dates[size_t(order[j])] <= d) {
            e->lines[0][i] = 1.0f;
            e->lines[1][i] = static_cast<float>(order[j]);
            ++j;
        }
    }
}

// Intraday bars have no year, so a record is matched by month and day within the stretch of bars
// that belongs to its year. Without a fall in the month-day value both starts stay 0: all bars
// count as the current year and the stretch for the previous one is empty.
void CFxtUnit::MarkIntradayCapital(FxtEntry* e)
{
    const int n = data.barCount;
    const int today = GetTodayDate();
    const int year = today / 10000;
    // Bars carry month and day only: the last fall of the month-day value
    // starts the current year, the fall before it the previous year.
    int currentStart = 0, previousStart = 0;
    for (int i = 1; i < n; ++i)
        if (Bar(i).MonthDay() < Bar(i - 1).MonthDay()) {
            previousStart = currentStart;
            currentStart = i;
        }
    // Runs from the last record to the first, so among records of one day the lowest index is the
    // one that stays.
    for (int r = data.capChangeCount - 1; r >= 0; --r) {
        const int32_t d = data.capChangeRecords[size_t(r)].date;
        // A difference of dates written as numbers, not of days. Within a year it is at most 1231
        // - 101 = 1130, and from one year into the one before at most 11130. Today 20240315 and a
        // record of 20230920 give 9395, which selects the previous year; a future date gives a
        // negative number and is skipped.
        const int back = today - d;
        int from, to;
        if (back >= 0 && back <= 1130 && d / 10000 == year) {
            from = currentStart;
            to = n;
        } else if (back >= 1131 && back <= 11130 && d / 10000 == year - 1) {
            from = previousStart;
            to = currentStart;
        } else {
            continue;
        }
        for (int i = from; i < to; ++i)
            if (Bar(i).MonthDay() == d % 10000) {
                e->lines[0][i] = 1.0f;
                e->lines[1][i] = static_cast<float>(r);
            }
    }
}

// The window is again a difference of date numbers. ApplyMarks passes 1208: with today 20240315, a
// record of 20240110 gives 205 and is marked, while 20231220 gives 9095 and is not. Two dates in
// neighbouring years differ by at least 8870, so that window keeps to the current year.
void CFxtUnit::MarkIntradayByMonthDay(FxtEntry* e, const std::vector<int32_t>& dates, int window)
{
    const int today = GetTodayDate();
    for (int r = static_cast<int>(dates.size()) - 1; r >= 0; --r) {
        const int32_t d = dates[size_t(r)];
        if (today - d < 0 || today - d > window)
            continue;
        for (int i = 0; i < data.barCount; ++i)
            if (Bar(i).MonthDay() == d % 10000) {
                e->lines[0][i] = 1.0f;
                e->lines[1][i] = static_cast<float>(r);
            }
    }
}

// Rebuilds the marks of the first pane from the records held or fetched here. LoadBars must have
// loaded the capital changes before it. An entry without both lines, or with less capacity than
// there are bars, is passed over, since the marking writes up to barCount.
void CFxtUnit::ApplyMarks()
{
    const bool dayBased = IsDayBasedPeriod(period);
    for (int k = 0; k < geo.panes[0].entryCount; ++k) {
        FxtEntry* e = geo.panes[0].entries[k];
        if (!e || !(e->kind == FXK_GBBQ || e->kind == FXK_GGBW || e->kind == FXK_FC))
            continue;
        if (!e->lines[0] || !e->lines[1] || e->capacity < data.barCount)
            continue;
        // The marking methods just set values, so marks left from the bars' earlier positions have
        // to go first.
        ClearLine(e->lines[0], data.barCount);
        ClearLine(e->lines[1], data.barCount);
        if (e->kind == FXK_GBBQ) {
            std::vector<int32_t> dates;
            for (const CapitalChangeRecord& r : data.capChangeRecords)
                dates.push_back(int32_t(r.date)); // a copy: the record is packed
            if (dayBased)
                MarkByInterval(e, dates);
            else
                MarkIntradayCapital(e);
        } else if (e->kind == FXK_FC) {
            data.profileRecords.assign(kMaxProfiles, ProfileEntry{});
            CBaseInfoStore* info = GetBaseInfoStore(StockStore());
            data.profileCount = info ? info->GetStockProfile(stock, data.profileRecords.data(), kMaxProfiles) : 0;
            data.profileRecords.resize(static_cast<size_t>(std::max(data.profileCount, 0)));
            std::vector<int32_t> dates;
            // The date starts at byte 17, which is not aligned for an int32_t, so it is read
            // through a byte pointer.
            for (const ProfileEntry& p : data.profileRecords)
                dates.push_back(ReadInt32LE(reinterpret_cast<const uint8_t*>(&p) + 17));
            if (dayBased)
                MarkByInterval(e, dates);
            else
                MarkIntradayByMonthDay(e, dates, 1208);
        } else {
            const int tradingDate = TableState().tradingDate;
            // Bounded by the whole records the buffer really holds, whatever the separate counter
            // says.
            const int count = std::min<int>(data.ggbwCount, static_cast<int>(data.ggbwTitles.size() / kGgbwRecordSize));
            std::vector<int32_t> dates;
            for (int r = 0; r < count; ++r) {
                int32_t d = ReadInt32LE(data.ggbwTitles.data() + size_t(r) * kGgbwRecordSize + 12);
                // A date after the trading day would lie past the newest bar and mark nothing.
                // With a trading date of 20240315, a record of 20240318 is treated as 20240315.
                if (tradingDate > 0 && d > tradingDate)
                    d = tradingDate;
                dates.push_back(d);
            }
            MarkByInterval(e, dates);
        }
    }
}

namespace {

// How many of the n bars from first carry, in order, the dates of the bars
// from own: eight dates to a test, one branch per eight bars, not per bar.
int LeadingSameDates(const KLineBar* first, const KLineBar* own, int n)
{
    int same = 0;
    // (written out: the compiler keeps a loop of eight otherwise)
    for (; same + 8 <= n; same += 8) {
        const KLineBar* a = first + same;
        const KLineBar* b = own + same;
        // The XOR of equal dates is 0, so the combined value is 0 just when all eight pairs agree.
        const int32_t diff = (a[0].date ^ b[0].date) | (a[1].date ^ b[1].date) | (a[2].date ^ b[2].date)
            | (a[3].date ^ b[3].date) | (a[4].date ^ b[4].date) | (a[5].date ^ b[5].date) | (a[6].date ^ b[6].date)
            | (a[7].date ^ b[7].date);
        if (diff != 0)
            break;
    }
    // Finishes the last few bars and also finds the exact place in a block that failed: with 20
    // bars and the first difference at 10, the block from 8 fails and this loop goes on to return
    // 10.
    while (same < n && first[same].date == own[same].date)
        ++same;
    return same;
}

} // namespace

// Lines another security's bars up with ours, so that slot i of the entry has the same date as our
// bar i. It returns our bar count, or 0 when the security or the entry's buffer is missing.
int CFxtUnit::ReadOverlayBarsByDate(FxtEntry* entry)
{
    const StockRecord* other = RecordOf(entry->stockNo);
    if (!other || !entry->bars)
        return 0;
    const int cap = std::max(GetHistoryCapacity(other, period, PeriodMultiple()), 0) + 1;
    const int n = std::min<int>(data.barCount, entry->capacity);
    // Their bars are read straight into the entry where it has room (no
    // copy when their dates up to our last one are ours, one for one), else
    // into a buffer kept from call to call (a fresh one had new pages every
    // time, which cost as much as the read). The reader fills what it
    // reads: no need to clear either first.
    const bool direct = cap <= entry->capacity;
    thread_local std::vector<KLineBar> kept;
    if (!direct && kept.size() < static_cast<size_t>(cap))
        kept.resize(static_cast<size_t>(cap));
    KLineBar* theirs = direct ? entry->bars : kept.data();
    QuoteSnapshot q{};
    int count = ReadKLinesWithToday(other, theirs, cap, period, &q, nullptr, PeriodMultiple());
    count = std::clamp(count, 0, cap);
    const int mode = ChartGlobals().rightsMode;
    // Adjusted while their bars are still in their own order and complete; after the alignment the
    // run may be broken by placeholders.
    if (mode != 0 && count > 0)
        ApplyRightsAdjust(other, theirs, 0, count - 1, count, mode, period);
    const KLineBar* own = bars();
    int from = count - 1;
    if (n > 0) {
        // Their bars newer than our last have no slot here; from ends at the newest one that can
        // still match.
        while (from >= 0 && theirs[from].date > own[n - 1].date)
            --from;
    }
    // The quick way out: if the n bars that end at from have our dates, they need at most one move
    // to the front and no matching bar by bar.
    if (direct && n > 0 && from + 1 >= n) {
        const KLineBar* first = theirs + (from - n + 1);
        if (LeadingSameDates(first, own, n) == n) {
            if (first != entry->bars)
                std::memmove(static_cast<void*>(entry->bars), first, sizeof(KLineBar) * static_cast<size_t>(n));
            entry->barCount = static_cast<int16_t>(std::min<int>(count, data.barCount));
            return data.barCount;
        }
    }
    // A date of ours that they lack gets the placeholder bar, 0x7A in every
    // byte.
    KLineBar placeholder;
    std::memset(static_cast<void*>(&placeholder), 0x7A, sizeof placeholder);
    // From the newest date back: each of our bars is written once, theirs
    // of the same date or the placeholder. Their dates mostly match ours
    // over long runs: a run is found by its dates alone and copied whole.
    // Read into the entry, their bars up to `from` are intact while each
    // bar written lies past them; before one of ours would be written over
    // one of theirs still to be read, the rest of theirs moves to the kept
    // buffer.
    auto keepRest = [&] {
        // Once their bars are in the kept buffer, no write into the entry can reach them.
        if (theirs != entry->bars)
            return;
        if (kept.size() < static_cast<size_t>(from + 1))
            kept.resize(static_cast<size_t>(from + 1));
        std::memcpy(static_cast<void*>(kept.data()), theirs, sizeof(KLineBar) * static_cast<size_t>(from + 1));
        theirs = kept.data();
    };
    // Ours 1, 2, 3, 5 and theirs 1, 3, 5: dates 5 and 3 form a run of two and go to slots 3 and 2,
    // date 2 is lacking and slot 1 gets the placeholder, then date 1 goes to slot 0.
    int j = n - 1;
    while (j >= 0 && from >= 0) {
        const int32_t d = own[j].date;
        while (from >= 0 && theirs[from].date > d)
            --from;
        if (from < 0 || theirs[from].date != d) {
            // At j equal to from the slot still holds a bar of theirs that hasn't been used, so
            // the placeholder may not go there before the rest is moved.
            if (j <= from)
                keepRest();
            entry->bars[j--] = placeholder;
            continue;
        }
        // Here j equal to from is no danger, since the run is then copied onto itself; with j
        // below from, the target would cover bars of theirs that come before the run.
        if (j < from)
            keepRest();
        int run = 1;
        const int most = std::min(j, from) + 1;
        while (run < most && own[j - run].date == theirs[from - run].date)
            ++run;
        std::memmove(static_cast<void*>(entry->bars + (j - run + 1)), theirs + (from - run + 1),
                     sizeof(KLineBar) * static_cast<size_t>(run));
        j -= run;
        from -= run;
    }
    // Their history starts later than ours, so our older dates have no partner.
    for (; j >= 0; --j)
        entry->bars[j] = placeholder;
    entry->barCount = static_cast<int16_t>(std::min<int>(count, data.barCount));
    return data.barCount;
}

void CFxtUnit::LoadOverlays()
{
    if (!data.entryList)
        return;
    // The head of the list is the bound security itself, so the overlays start with the entry
    // after it.
    for (FxtEntry* e = data.entryList->next; e; e = e->next)
        if (e->kind == FXK_KLINE)
            LoadOverlayBars(e);
}

// Fills one overlay entry. It depends on our bars and their dates, so it has to run after they are
// loaded; with none, or with an unknown security, it returns 0 and leaves the entry as it was.
int CFxtUnit::LoadOverlayBars(FxtEntry* entry)
{
    if (!entry || data.barCount <= 0 || !entry->bars)
        return 0;
    const StockRecord* other = RecordOf(entry->stockNo);
    if (!other)
        return 0;
    // An overlay of the bound security itself would cover the same bars, so its slots get empty
    // ones and the result still counts as loaded.
    if (stock && other->market == stock->market && std::strncmp(other->code, stock->code, sizeof other->code) == 0) {
        for (int i = 0; i < std::min<int>(data.barCount, entry->capacity); ++i)
            entry->bars[i] = EmptyBar();
        return data.barCount;
    }
    return ReadOverlayBarsByDate(entry);
}
