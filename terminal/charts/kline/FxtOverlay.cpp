// Overlaid securities of the K-line (up to three other K-lines in the main
// pane, aligned to the unit's dates), the remembered overlays that the next
// security and the next unit show again, and the rights adjustment of the
// bars the overlays are aligned to.

#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/view/units/UnitFrame.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ComBaseView.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/bars/RightsAdjust.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"

#include "shared/ui/AppMessageBox.h"

#include <algorithm>
#include <cstring>

namespace {

// Caps both the overlays AddOverlay accepts and the keys remembered for the next security.
// ListAutoOverlays may be asked for more, as ApplyOverlayList asks for five; AddOverlay then
// refuses whatever exceeds three.
constexpr int kMaxOverlays = 3;
constexpr int kMaxRelated = 100;

// The number picks the settings autoMode reads: 0 for the K-line, anything else for the minute
// chart.
OverlayMemory OverlayMemoryOf(int which)
{
    OverlayMemory m;
    m.which = which;
    return m;
}

} // namespace

// Copies market and code instead of keeping the pointer, so a key has to be looked up again
// through Find. A null record gives a default key. The strnlen bound allows for a code that fills
// its field without a terminator.
OverlayKey OverlayKey::Of(const StockRecord* s)
{
    OverlayKey k;
    if (!s)
        return k;
    k.market = s->market;
    std::memcpy(k.code, s->code, strnlen(s->code, sizeof s->code));
    return k;
}

// Looks the security up afresh on each call. The result is null when there is no store, the market
// is negative or the code is empty, so callers must expect a remembered key to yield nothing.
const StockRecord* OverlayKey::Find() const
{
    CStockDataStore* store = StockStore();
    if (!store || market < 0 || !code[0])
        return nullptr;
    return store->FindStock(code, market);
}

bool OverlayKey::Is(const StockRecord* s) const
{
    // The test on code[0] keeps an empty key from matching a record whose code is empty too.
    return s && market == s->market && std::strncmp(code, s->code, sizeof s->code) == 0 && code[0];
}

// Read from the chart settings at each call, so a changed setting takes effect at once. Zero means
// the remembered list is used; otherwise bit 0x1 asks for the market's index and bit 0x2 for
// related securities.
int32_t OverlayMemory::autoMode() const
{
    return static_cast<int32_t>(which == 0 ? ChartGlobals().klineOverlay.flags : ChartGlobals().minuteOverlay.flags);
}

OverlayMemory& KLineOverlayMemory()
{
    // Built on the first call and shared by all units, which is how a list stored by one unit
    // reaches the next.
    static OverlayMemory m = OverlayMemoryOf(0);
    return m;
}

OverlayMemory& MinuteOverlayMemory()
{
    static OverlayMemory m = OverlayMemoryOf(1);
    return m;
}

// Appends one K-line entry to the main pane. Without a security, a main pane, a free slot or room
// under the overlay limit it does nothing, so callers compare overlapCount to learn whether it
// worked.
void CFxtUnit::AddOverlay(const StockRecord* s)
{
    if (!s || overlapCount >= kMaxOverlays || geo.paneCount <= 0 || geo.panes[0].entryCount >= kFxtMaxSlots)
        return;
    // Raised just while the entry is created and lowered before the null test, so a failed
    // creation does not leave the mode on.
    overlapMode = 1;
    char code[10] = {};
    std::memcpy(code, s->code, strnlen(s->code, sizeof s->code));
    FxtEntry* e = AddEntryForStock(FXK_KLINE, "STANDK", code, s->market);
    overlapMode = 0;
    if (!e)
        return;
    FxtPane& p = geo.panes[0];
    p.entries[p.entryCount++] = e;
    geo.barsDirty = 1;
    // The buffers get the unit's bar count before the overlay's bars are loaded into them, and the
    // range is taken last because it needs those bars.
    SizeEntryBuffers(e, data.barCount);
    LoadOverlayBars(e);
    CalcEntryRange(e, geo.firstVisible);
    hasOverlay = 1;
    ++overlapCount;
}

void CFxtUnit::AddOverlayFromPicker()
{
    if (periodChartKind != 0)
        return;
    int number = -1;
    if (!UnitFrame::Get() || UnitFrame::Get()->PickOverlay(stock, &number) != IDOK)
        return;
    // The clamp keeps the cast to 16 bits from wrapping: 40000 becomes 32767 instead of a negative
    // number. An untouched -1 is rejected by the test that follows.
    const StockRecord* s = RecordOf(static_cast<int16_t>(std::clamp(number, -1, 32767)));
    if (!s || number < 0)
        return;
    // Fewer than two local records brings a warning but does not stop the overlay.
    if (GetHistoryCapacity(s, period, PeriodMultiple()) < 2)
        AppMessageBox(ownerView ? ownerView->UnitHostWindow() : nullptr,
                      "本地数据不全,若需要完整的叠加信息,请先用[盘后数据下载]功能补充日线数据", MB_ICONWARNING);
    // Refuses a security the main pane shows already. The unit's own entry stands for stock
    // itself, while the others are resolved through their entry's number.
    for (int k = 0; k < geo.panes[0].entryCount; ++k) {
        const FxtEntry* e = geo.panes[0].entries[k];
        if (!e)
            continue;
        const StockRecord* of = e == data.entryList ? stock : RecordOf(EntryStock(e));
        if (of == s)
            return;
    }
    // Axis mode 3 is the percentage axis the question offers. On yes, the overlay is added before
    // the axis message is sent; on no, the axis stays and the unit is just repainted.
    if (geo.axisMode != 3 && AppMessageBox(ownerView ? ownerView->UnitHostWindow() : nullptr, "是否换成百分比坐标 ?",
                                           MB_YESNO | MB_ICONQUESTION) == IDYES) {
        AddOverlay(s);
        ProcessMsg(UM_KLINE_AXIS, 3, 0);
        return;
    }
    AddOverlay(s);
    Repaint();
}

// Fills out with at most max records and returns how many. Mode 0 reads the remembered keys; other
// modes work the list out from the unit's security and drop the remembered ones.
int CFxtUnit::ListAutoOverlays(const StockRecord** out, int max)
{
    OverlayMemory& m = KLineOverlayMemory();
    if (!out || max <= 0)
        return 0;
    int n = 0;
    if (m.autoMode() == 0) {
        const int count = std::clamp<int>(m.rememberedCount, 0, kMaxOverlays);
        // Keys that no longer resolve are passed over, so the result can be shorter than the
        // remembered count.
        for (int i = 0; i < count && n < max; ++i)
            if (const StockRecord* s = m.rememberedList[i].Find())
                out[n++] = s;
        return n;
    }
    m.rememberedCount = 0;
    CStockDataStore* store = StockStore();
    if (!store || !stock)
        return 0;
    if (m.autoMode() & 0x1) {
        // Market 0 takes 399001 and market 1 takes 999999; a security of another market gets no
        // index.
        const StockRecord* index = stock->market == 0   ? store->FindStock("399001", 0)
                                   : stock->market == 1 ? store->FindStock("999999", 1)
                                                        : nullptr;
        if (index)
            out[n++] = index;
    }
    if ((m.autoMode() & 0x2) && n < max) {
        char code[10] = {};
        std::memcpy(code, stock->code, strnlen(stock->code, sizeof stock->code));
        const int kind = GetStockKind(stock->market, code);
        // Related securities are sought just for kinds 1 and 11, and of those found kinds 0 and 10
        // are kept.
        if (kind == 1 || kind == 11) {
            std::vector<RelatedStockEntry> related(kMaxRelated);
            // The clamp turns a negative count into zero and keeps the loop inside the buffer.
            const int got = std::clamp(store->GetRelatedStocks(stock, related.data(), kMaxRelated), 0, kMaxRelated);
            for (int i = 0; i < got && n < max; ++i) {
                const RelatedStockEntry& r = related[static_cast<size_t>(i)];
                char other[12] = {};
                std::memcpy(other, r.code, strnlen(r.code, sizeof r.code));
                if (!other[0])
                    continue;
                const StockRecord* s = store->FindStock(other, r.market);
                if (!s)
                    continue;
                char sc[10] = {};
                std::memcpy(sc, s->code, strnlen(s->code, sizeof s->code));
                const int k = GetStockKind(s->market, sc);
                if (k == 0 || k == 10)
                    out[n++] = s;
            }
        }
    }
    return n;
}

// Puts the listed overlays on the main pane. In remembered mode it adds to what is there; in
// automatic mode it first removes the old overlays. With ask equal to 1 it offers the percentage
// axis.
void CFxtUnit::ApplyOverlayList(int ask)
{
    if (periodChartKind != 0 || geo.paneCount <= 0)
        return;
    OverlayMemory& m = KLineOverlayMemory();
    const StockRecord* list[5] = {};
    const int n = ListAutoOverlays(list, 5);
    int chosenAxis = -1;
    const int before = overlapCount;
    // Tries one candidate, skipping the unit's own security and that of the pane's first entry.
    // The axis choice is kept in chosenAxis and written after the loop; the first choice made
    // stands for the whole list.
    auto tryOne = [&](const StockRecord* s) {
        const FxtEntry* first = geo.panes[0].entries[0];
        const StockRecord* firstStock = first == data.entryList ? stock : first ? RecordOf(EntryStock(first)) : nullptr;
        if (ask == 1 && geo.axisMode != 3 &&
            AppMessageBox(ownerView ? ownerView->UnitHostWindow() : nullptr, "是否换成百分比坐标 ?",
                          MB_YESNO | MB_ICONQUESTION) == IDYES) {
            if (s != stock && s != firstStock)
                AddOverlay(s);
            if (chosenAxis < 0)
                chosenAxis = 3;
            return;
        }
        if (s != stock && s != firstStock)
            AddOverlay(s);
        if (m.rememberedAxisMode != geo.axisMode && chosenAxis < 0)
            chosenAxis = m.rememberedAxisMode;
    };
    if (m.autoMode() == 0) {
        if (overlapCount >= n)
            return;
        for (int i = 0; i < n; ++i)
            tryOne(list[i]);
        if (chosenAxis >= 0)
            geo.axisMode = chosenAxis;
        // Reached with a non-empty list of which nothing was added, for instance when the one
        // remembered security is the unit's own. The axis then goes back to mode 0.
        if (overlapCount == 0)
            ProcessMsg(UM_KLINE_AXIS, 0, 0);
    } else {
        // Enough overlays for the same security means there is nothing to rebuild; a change of
        // security forces a new list.
        if (overlapCount >= n && m.lastAutoStock.Is(stock))
            return;
        // Goes from the end so that a removal does not disturb the indexes still to be visited,
        // and stops before slot 0.
        for (int k = geo.panes[0].entryCount - 1; k >= 1; --k) {
            FxtEntry* e = geo.panes[0].entries[k];
            if (e && e->kind == FXK_KLINE)
                RemoveEntry(0, e, 0);
        }
        m.rememberedCount = 0;
        for (int i = 0; i < n; ++i)
            tryOne(list[i]);
        if (chosenAxis >= 0)
            geo.axisMode = chosenAxis;
        // Stored for the early return above, which would otherwise rebuild the overlays on each
        // call.
        m.lastAutoStock = OverlayKey::Of(stock);
        m.rememberedAxisMode = geo.axisMode;
    }
    if (overlapCount > before)
        FxtShared().overlaysApplied = 1;
    geo.barsDirty = 1;
}

// Replaces the remembered list with the overlays now on the main pane, from slot 1 on. With none
// on show the earlier list stays as it is, and in automatic mode nothing is stored.
void CFxtUnit::RememberOverlays()
{
    OverlayMemory& m = KLineOverlayMemory();
    if (m.autoMode() != 0 || overlapCount <= 0 || geo.paneCount <= 0)
        return;
    m.rememberedCount = 0;
    m.rememberedAxisMode = geo.axisMode;
    for (int k = 1; k < geo.panes[0].entryCount && m.rememberedCount < kMaxOverlays; ++k) {
        const FxtEntry* e = geo.panes[0].entries[k];
        if (e && e->kind == FXK_KLINE)
            if (const StockRecord* r = RecordOf(e->stockNo))
                m.rememberedList[m.rememberedCount++] = OverlayKey::Of(r);
    }
}

// Cycle merging is undone first because the adjustment works on the unmerged bars, and each way
// out merges again. Asking for the mode already in force switches the adjustment off.
void CFxtUnit::SetRightsMode(int mode)
{
    ApplyCycleMerge(0);
    int& rights = ChartGlobals().rightsMode;
    KLineBar* b = bars();
    const int n = b ? std::min<int>(data.barCount, static_cast<int>(data.sourceBars.size())) : 0;
    // Copies the unadjusted source bars back, so one adjustment is not applied on top of another.
    // The count n is bounded by both arrays and is zero without bars.
    auto restore = [&] {
        if (n > 0)
            std::copy(data.sourceBars.begin(), data.sourceBars.begin() + n, b);
    };
    // Bars are merged and converted before the overlays are loaded against them, and the entries
    // are calculated last from the result.
    auto rebuild = [&] {
        ApplyCycleMerge(1);
        ConvertBars();
        LoadOverlays();
        CalcAllEntries();
        geo.barsDirty = 1;
    };
    if (rights == -1) {
        restore();
        rights = 0;
        rebuild();
    }
    bool changed = false;
    switch (mode) {
    case 0:
        if (rights != 0) {
            restore();
            rights = 0;
            changed = true;
        }
        break;
    case 1:
    case 2:
        if (rights == mode) {
            restore();
            rights = 0;
        } else {
            // Going from mode 1 to 2 starts again from the source bars, since adjusting already
            // adjusted prices would compound both.
            if (rights != 0)
                restore();
            rights = mode;
            if (n > 0 && stock)
                ApplyRightsAdjust(stock, b, 0, geo.lastVisible, n, mode, period);
        }
        changed = true;
        break;
    case 3:
        if (rights == 3) {
            restore();
            rights = 0;
            changed = true;
        } else if (fixedDateRightsKind == 0 || fixedDateRightsKind == 1) {
            restore();
            rights = 3;
            // Mode 3 covers two adjustments: fixedDateRightsKind 0 is passed on as 3, and 1 as 4.
            if (n > 0 && stock)
                ApplyRightsAdjust(stock, b, 0, geo.lastVisible, n, fixedDateRightsKind == 0 ? 3 : 4, period);
            changed = true;
        } else {
            restore();
            rights = 3;
        }
        break;
    default:
        break;
    }
    if (changed)
        rebuild();
    else
        ApplyCycleMerge(1);
}
