// The entries of the K-line unit: creation and sharing by (kind, number,
// security), the panes' slots, the buffers and the formula calculation.

#include "terminal/charts/kline/FxtUnit.h"

#include "terminal/charts/views/ChartShell.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"

#include "outside/qalcen/CalcInterface.h"

#include "shared/ui/AppMessageBox.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Keeps the chart's entries in one linked list and fills their buffers with bars or formula
// results. The head of the list is the unit's own bars; ReleaseEntry refuses it, and its buffers
// lead the size of the others. AddEntry shares an existing entry by raising its count or appends a
// new one, while RemoveEntry takes entries out of a pane's slots and ReleaseEntry frees one when
// its count reaches zero. A formula entry must be sized by SizeEntryBuffers before FeedAndCalc,
// because the engine writes its results into those lines. Their memory comes from the engine and
// must go back to it.
CalcInterface* Engine() { return InitCalcEngine() ? GetCalcEngine() : nullptr; }

// Clears the whole array first, so the name is terminated and leaves no old bytes behind. Longer
// names are cut to N - 1 characters and a null source gives an empty name.
template <size_t N> void SetName(char (&dst)[N], const char* src)
{
    std::memset(dst, 0, N);
    if (src)
        std::memcpy(dst, src, strnlen(src, N - 1));
}

// A null on either side counts as different, even when both are null.
bool SameNoCase(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// Room for what the unit reads and the engine writes: the values, three
// further segments and the draw code at 6 x n, whatever room the engine
// itself adds.
int BufferElements(int n, int maxBars) { return std::max(n + 4 * maxBars, 6 * n + 1); }

// The stored code may fill its field without a terminator, so the copy is bounded by the field and
// the zeroed buffer ends the string. A null record gives an empty code.
void CodeOf(const StockRecord* r, char out[10])
{
    std::memset(out, 0, 10);
    if (r)
        std::memcpy(out, r->code, strnlen(r->code, sizeof r->code));
}

} // namespace

int CFxtUnit::EntryCountOfList() const
{
    int n = 0;
    for (const FxtEntry* e = data.entryList; e; e = e->next)
        ++n;
    return n;
}

// The search also changes the list: entries it passes with stock number -1 take on the unit's
// current security. Formula and stock numbers are compared as 16-bit values.
FxtEntry* CFxtUnit::FindEntry(int kind, int formulaNo, int stockNumber)
{
    for (FxtEntry* e = data.entryList; e; e = e->next) {
        if (e->stockNo == -1)
            e->stockNo = stockNo;
        if (e->kind == kind && static_cast<int16_t>(e->formulaNo) == static_cast<int16_t>(formulaNo) &&
            e->stockNo == static_cast<int16_t>(stockNumber))
            return e;
    }
    return nullptr;
}

void CFxtUnit::CompleteFlags(FxtEntry* e, const tag_INDEXINFO* info)
{
    uint32_t f = info->flags;
    if (info->option1003)
        f |= 0x100;
    if (info->option1002)
        f |= 0x200;
    // Just one of the three derived bits is set, the lowest source bit winning: flags of 0x60 add
    // 0x400 but not 0x800. The source bits stay in place.
    if (info->flags & 0x20)
        f |= 0x400;
    else if (info->flags & 0x40)
        f |= 0x800;
    else if (info->flags & 0x80)
        f |= 0x1000;
    e->flags = f;
    e->rangeStamp = FxtNewRangeStamp(); // a pane's range rests on the flags
}

void CFxtUnit::FillSignalCaption(FxtEntry* e, const tag_INDEXINFO* info)
{
    // The caption keeps a pointer to the entry; ReleaseEntry clears it when that entry is freed.
    FxtCaption& c = e->kind == FXK_TRADESYS ? tradeSysCaption : colorKCaption;
    // The formula's texts may fill their fields without a terminator; the extra zero byte makes
    // them safe to print with %s.
    char name[sizeof info->name + 1] = {};
    char description[sizeof info->description + 1] = {};
    std::memcpy(name, info->name, sizeof info->name);
    std::memcpy(description, info->description, sizeof info->description);
    std::snprintf(c.text, sizeof c.text, e->kind == FXK_TRADESYS ? "交易系统:%s\r\n%s" : "五彩K线:%s\r\n%s", name,
                  description);
    c.entry = e;
    hasSignalCaption = 1;
}

// Builds an entry with a count of 1 but neither links it into the list nor gives it buffers;
// AddEntry does that. Returns null when memory runs out.
FxtEntry* CFxtUnit::NewEntry(int kind, int formulaNo, int16_t stockNumber)
{
    auto* e = new (std::nothrow) FxtEntry;
    if (!e)
        return nullptr;
    e->kind = static_cast<uint8_t>(kind);
    e->formulaNo = formulaNo;
    e->stockNo = stockNumber;
    e->refCount = 1;
    switch (kind) {
    case FXK_SPECIAL:
        SetName(e->name, formulaNo >= 0 && formulaNo < kFxtSpecialCharts ? kFxtSpecialNames[formulaNo] : "");
        e->lineCount = 1;
        break;
    case FXK_GBBQ: SetName(e->name, "GBBQ"); e->lineCount = 2; break;
    case FXK_THUNDER: SetName(e->name, "THUNDER"); e->lineCount = 3; break;
    case FXK_GGBW: SetName(e->name, "GGBW"); e->lineCount = 2; break;
    case FXK_FC: SetName(e->name, "FC"); e->lineCount = 2; break;
    case FXK_KLINE:
        e->flags = 2;
        // The name also tells an overlay from a normal K-line later: ReleaseEntry and
        // ResizeAllBuffers both look for "OVERLAPK".
        SetName(e->name, overlapMode ? "OVERLAPK" : "STANDK");
        e->lineCount = 1;
        break;
    default:
        // With no engine or an unknown formula number the entry is still returned, just without
        // name, flags or caption.
        if (CalcInterface* engine = Engine())
            if (const tag_INDEXINFO* info = engine->GetIndexInfo(kind, formulaNo)) {
                char name[sizeof info->name + 1] = {};
                std::memcpy(name, info->name, sizeof info->name);
                SetName(e->name, name);
                CompleteFlags(e, info);
                // Held to kFxtLines, the number of line buffers an entry has.
                e->lineCount = std::min<uint8_t>(info->lineCount, kFxtLines);
                if (kind == FXK_TRADESYS || kind == FXK_COLORK)
                    FillSignalCaption(e, info);
            }
        break;
    }
    return e;
}

// Returns a reference the caller must give back through ReleaseEntry, or null. A stock number of
// -1 stands for the unit's own security.
FxtEntry* CFxtUnit::AddEntry(int kind, int formulaNo, int stockNumber)
{
    if (stockNumber == -1)
        stockNumber = stockNo;
    // Only a K-line has no formula number; for other kinds -1 means the lookup failed.
    if (kind != FXK_KLINE && formulaNo == -1)
        return nullptr;
    if (FxtEntry* found = FindEntry(kind, formulaNo, stockNumber)) {
        // The count stays at 255 instead of wrapping to 0, which would free an entry still in use.
        if (found->refCount < 255)
            ++found->refCount;
        return found;
    }
    // The first entry ever is the unit's own bars, whatever was asked.
    if (!data.entryList)
        kind = FXK_KLINE;
    FxtEntry* e = NewEntry(kind, formulaNo, static_cast<int16_t>(stockNumber));
    if (!e)
        return nullptr;
    if (!data.entryList) {
        data.entryList = e;
    } else {
        // New entries go to the tail, so the head stays the unit's own bars.
        FxtEntry* last = data.entryList;
        while (last->next)
            last = last->next;
        last->next = e;
    }
    // Buffers follow the unit's once it has any.
    if (e != data.entryList && data.entryList->capacity > 0)
        SizeEntryBuffers(e, data.entryList->barCount);
    return e;
}

// Looks the name up as a formula, then among the special charts, and otherwise falls back to a
// default, so an unknown name still yields an indicator.
FxtEntry* CFxtUnit::AddEntryByName(int kind, const char* name, int stockNumber)
{
    if (!name)
        name = "";
    if (kind == FXK_KLINE && SameNoCase(name, "STANDK"))
        return AddEntry(FXK_KLINE, -1, stockNumber);
    CalcInterface* engine = Engine();
    int no = engine && *name ? engine->GetIndexNo(kind, name) : -1;
    if (no < 0) {
        for (int r = 0; r < kFxtSpecialCharts; ++r)
            if (std::strcmp(name, kFxtSpecialNames[r]) == 0)
                return AddEntry(FXK_SPECIAL, r, stockNumber);
        // A reference into the settings: when the missing name is the remembered main chart
        // indicator, the setting itself is changed to "MA". Other missing names become "VOL" and
        // leave the settings alone.
        std::string& mainName = UserSettings().FirstChartZb;
        if (SameNoCase(name, mainName.c_str())) {
            no = engine ? engine->GetIndexNo(kind, "MA") : -1;
            mainName = "MA";
        } else {
            no = engine ? engine->GetIndexNo(kind, "VOL") : -1;
        }
        // If the default is missing as well, formula number 0 is taken.
        if (no < 0)
            no = 0;
    }
    return AddEntry(kind, no, stockNumber);
}

// Unlike AddEntryByName this puts nothing in the place of an unknown name but returns null.
// Without a code or a store the number stays -1, which AddEntry turns into the unit's security.
FxtEntry* CFxtUnit::AddEntryForStock(int kind, const char* name, const char* code, int marketByte)
{
    int16_t number = -1;
    if (code && *code)
        if (CStockDataStore* store = StockStore())
            number = store->GetNumberByCodeInMarket(code, marketByte);
    if (!name)
        return nullptr;
    if (kind == FXK_KLINE && SameNoCase(name, "STANDK"))
        return AddEntry(FXK_KLINE, -1, number);
    CalcInterface* engine = Engine();
    const int no = engine && *name ? engine->GetIndexNo(kind, name) : -1;
    if (no >= 0)
        return AddEntry(kind, no, number);
    for (int r = 0; r < kFxtSpecialCharts; ++r)
        if (std::strcmp(name, kFxtSpecialNames[r]) == 0)
            return AddEntry(FXK_SPECIAL, r, number);
    return nullptr;
}

void CFxtUnit::FreeEntryBuffers(FxtEntry* e)
{
    delete[] e->bars;
    e->bars = nullptr;
    // Fetches the engine without initialising it, so freeing does not start one up.
    CalcInterface* engine = GetCalcEngine();
    for (float*& line : e->lines) {
        if (line && engine)
            engine->Freefloat(line);
        line = nullptr;
    }
    e->capacity = 0;
}

// Returns 0 only for the head of the list, which is not released here. In all other cases it
// returns 1, whether the entry was freed, is still shared or was null, so 1 does not prove that it
// is gone.
int CFxtUnit::ReleaseEntry(FxtEntry* entry)
{
    if (!entry)
        return 1;
    if (entry == data.entryList)
        return 0;
    if (entry->refCount > 0)
        --entry->refCount;
    if (entry->refCount > 0)
        return 1;
    // Walking the links rather than the entries needs no separate pointer to the one before.
    for (FxtEntry** at = &data.entryList; *at; at = &(*at)->next)
        if (*at == entry) {
            *at = entry->next;
            break;
        }
    FreeEntryBuffers(entry);
    if (overlapCount > 0 && std::strcmp(entry->name, "OVERLAPK") == 0)
        --overlapCount;
    // The captions must let go of the entry before it is deleted.
    if (tradeSysCaption.entry == entry)
        tradeSysCaption = FxtCaption{};
    if (colorKCaption.entry == entry)
        colorKCaption = FxtCaption{};
    delete entry;
    return 1;
}

// Takes the entry out of every slot of the pane that holds it, giving back one reference per slot,
// and closes the pane if nothing is left. The slot and pane numbers a caller holds may be out of
// date afterwards.
void CFxtUnit::RemoveEntry(int pane, FxtEntry* entry, int force)
{
    if (pane < 0 || pane >= geo.paneCount || !entry)
        return;
    FxtPane& p = geo.panes[pane];
    if (pane == 0 && entry->kind == FXK_INDICATOR)
        UserSettings().DrawMainZb = 0;
    // k moves on only past entries that stay, because a removal slides the next one into the same
    // slot. From A, B, B, C, removing B leaves A, C.
    for (int k = 0; k < p.entryCount;) {
        if (p.entries[k] != entry) {
            ++k;
            continue;
        }
        if (entry == data.entryList && !force)
            return;
        // A refusal leaves the slot as it is.
        if (!ReleaseEntry(entry))
            return;
        for (int j = k; j + 1 < p.entryCount; ++j)
            p.entries[j] = p.entries[j + 1];
        p.entries[p.entryCount - 1] = nullptr;
        --p.entryCount;
    }
    if (p.entryCount == 0) {
        // The panes behind move up one place and the last is cleared, so the panes in use stay
        // without gaps. Active pane numbers beyond the new count are pulled back.
        for (int i = pane; i + 1 < geo.paneCount; ++i)
            geo.panes[i] = geo.panes[i + 1];
        geo.panes[geo.paneCount - 1] = FxtPane{};
        --geo.paneCount;
        if (geo.activePane >= geo.paneCount)
            geo.activePane = static_cast<int16_t>(geo.paneCount - 1);
        if (geo.activePaneSaved >= geo.paneCount)
            geo.activePaneSaved = static_cast<int16_t>(geo.paneCount - 1);
        geo.panesDirty = 1;
    }
    hasOverlay = 0;
    // Worked out afresh from the first pane: a K-line in any slot but the first is an overlay.
    for (int k = 1; geo.paneCount > 0 && k < geo.panes[0].entryCount; ++k)
        if (geo.panes[0].entries[k] && geo.panes[0].entries[k]->kind == FXK_KLINE)
            hasOverlay = 1;
}

void CFxtUnit::RemoveOverlays()
{
    // Runs from the back because RemoveEntry shifts the later slots down; slot 0 is left alone.
    for (int k = geo.panes[0].entryCount - 1; k >= 1; --k) {
        FxtEntry* e = geo.panes[0].entries[k];
        if (e && e->kind == FXK_KLINE)
            RemoveEntry(0, e, 0);
    }
    ProcessMsg(UM_KLINE_AXIS, 0, 0);
    geo.axisMode = 0;
    KLineOverlayMemory().rememberedCount = 0;
}

// Gives the entry room for n bars plus spare elements. Bars already held are carried over, but
// formula lines are replaced by new memory and must be calculated again.
void CFxtUnit::SizeEntryBuffers(FxtEntry* entry, int n)
{
    if (!entry)
        return;
    n = std::clamp(n, 0, kFxtMaxBars + kFxtSpareBars);
    // Bars need no room for drawing segments.
    const int elements = entry->HoldsBars() ? n + 4 * m_maxBars : BufferElements(n, m_maxBars);
    // With n = 1000 and m_maxBars = 800, bars get 1000 + 3200 = 4200 elements, and a formula line
    // gets the larger of 4200 and 6001.
    if (entry->HoldsBars()) {
        auto* fresh = new (std::nothrow) KLineBar[static_cast<size_t>(elements)];
        // When memory runs out the old bars stay, together with the capacity and count that
        // describe them.
        if (!fresh)
            return;
        // Zeroed in full, so the part beyond the copied bars holds no stray values.
        std::memset(fresh, 0, sizeof(KLineBar) * static_cast<size_t>(elements));
        // The bars already there stay: paging puts older ones in front of them.
        if (entry->bars && entry->capacity > 0)
            std::memcpy(fresh, entry->bars, sizeof(KLineBar) * static_cast<size_t>(std::min(elements, entry->capacity)));
        delete[] entry->bars;
        entry->bars = fresh;
    } else {
        CalcInterface* engine = Engine();
        for (float*& line : entry->lines) {
            if (engine) {
                engine->Freefloat(line);
                line = engine->Allocfloat(elements);
            } else {
                line = nullptr;
            }
        }
    }
    // Capacity counts allocated elements, barCount the bars asked for; the two differ by the spare
    // room.
    entry->capacity = elements;
    entry->barCount = static_cast<int16_t>(n);
    entry->period = period;
}

// Resizes all entries together with the x tables, and moves the entries to the unit's security if
// that has changed.
void CFxtUnit::ResizeAllBuffers(int n)
{
    if (!data.entryList)
        return;
    // Must be read before the next line overwrites it, as it tells which entries belonged to the
    // old security. When the unit goes from 5 to 9, entries on 5 follow to 9, while one on 7 or an
    // overlay keeps its own.
    const int16_t previous = data.entryList->stockNo;
    data.entryList->stockNo = stockNo;
    n = std::max(n, 0);
    geo.barX.assign(static_cast<size_t>(n), 0);
    geo.gridX.assign(static_cast<size_t>(n), 0);
    geo.gridCount = 0;
    for (FxtEntry* e = data.entryList; e; e = e->next) {
        SizeEntryBuffers(e, n);
        if (e != data.entryList && e->stockNo == previous && std::strcmp(e->name, "OVERLAPK") != 0)
            e->stockNo = stockNo;
    }
}

// Frees the whole list, the head included, whatever the reference counts say. The slots of all
// panes are then emptied because they pointed at these entries.
void CFxtUnit::FreeAllEntries()
{
    for (FxtEntry* e = data.entryList; e;) {
        // Read before the delete, since the entry's link goes with it.
        FxtEntry* next = e->next;
        FreeEntryBuffers(e);
        delete e;
        e = next;
    }
    data.entryList = nullptr;
    for (FxtPane& p : geo.panes) {
        std::fill(std::begin(p.entries), std::end(p.entries), nullptr);
        p.entryCount = 0;
    }
    geo.barX.clear();
    geo.gridX.clear();
}

void CFxtUnit::CopySpecialBars(FxtEntry* e)
{
    e->baseFirst = -1;
    if (!e->bars || !data.entryList->bars)
        return;
    // Bounded by both buffers as well as the bar count, so neither is overrun if they were sized
    // at different times.
    const int n = std::min<int>(data.barCount, std::min(e->capacity, data.entryList->capacity));
    std::memcpy(e->bars, data.entryList->bars, sizeof(KLineBar) * static_cast<size_t>(std::max(n, 0)));
}

// Loads the engine with the bars of the entry's security and then lets it write the results into
// the entry's lines. The lines must already be sized for the current bar count.
void CFxtUnit::FeedAndCalc(FxtEntry* e)
{
    e->baseFirst = -1;
    CalcInterface* engine = Engine();
    if (!engine || !stock || data.barCount <= 0 || data.calcData.empty())
        return;
    char code[10];
    const int16_t own = EntryStock(e);
    if (own == stockNo) {
        CodeOf(stock, code);
        engine->InputData(code, market, period, data.calcData.data(), data.barCount, 0, 0);
    } else {
        // Another security: its bars are those of its overlaid K-line.
        FxtEntry* k = nullptr;
        // Starts after the head, which is the unit's own security; if several overlays match, the
        // last one is used.
        for (FxtEntry* x = data.entryList->next; x; x = x->next)
            if (x->kind == FXK_KLINE && x->stockNo == own)
                k = x;
        const StockRecord* r = RecordOf(own);
        if (k && k->bars && r) {
            // Zeroed and given spare records past the last bar, so the tail after the converted
            // bars is defined.
            std::vector<CalcBarRecord> records(static_cast<size_t>(data.barCount + kFxtSpareBars));
            std::memset(records.data(), 0, records.size() * sizeof(CalcBarRecord));
            CodeOf(r, code);
            ConvertDataForPlugin(code, r->market, period, k->bars, records.data(), data.barCount, 0);
            engine->InputData(code, static_cast<int16_t>(r->market), period, records.data(), data.barCount, 0, 0);
        }
    }
    engine->Calc(e->kind, e->formulaNo, e->lines);
}

// The kept marks are reset before the early return, so they are dropped even when there is nothing
// to calculate.
void CFxtUnit::CalcAllEntries()
{
    // The bars may have changed anywhere: nothing kept of them holds.
    data.liveSumsBars = -1;
    for (FxtEntry* e = data.entryList; e; e = e->next) {
        e->baseFirst = -1;
        e->newestOnly = 0;
    }
    if (data.barCount <= 0 || !stock || !data.entryList)
        return;
    CalcInterface* engine = Engine();
    if (!engine)
        return;
    char code[10];
    CodeOf(stock, code);
    if (!data.calcData.empty())
        engine->InputData(code, market, period, data.calcData.data(), data.barCount, 0, 0);
    // FeedAndCalc loads the engine again for each formula, because the one before may have left
    // another security's bars in it.
    for (FxtEntry* e = data.entryList; e; e = e->next) {
        if (e->IsFormula())
            FeedAndCalc(e);
        else if (e->kind == FXK_SPECIAL)
            CopySpecialBars(e);
    }
}

void CFxtUnit::ClearCursor()
{
    input.keyCursorOn = input.mouseCrossOn = 0;
    input.keyCursorPt = input.mouseCrossPt = POINT{};
    input.cursorIndex = -1;
}

// Puts an indicator into a pane. A main chart formula goes to pane 0 whatever pane was asked for,
// and choosing the one already shown just removes it. In other panes the new indicator takes the
// place of the first slot's entry.
void CFxtUnit::SetPaneIndicator(int pane, int formulaNo, int kind, int calculate)
{
    if (pane < 0 || pane >= geo.paneCount)
        return;
    CalcInterface* engine = Engine();
    const tag_INDEXINFO* info = kind == FXK_INDICATOR && engine ? engine->GetIndexInfo(kind, formulaNo) : nullptr;
    const bool mainChart = info && (info->flags & CALC_FLAG_MAINCHART);
    if (kind == FXK_INDICATOR && !info)
        return;
    // Pane 0 takes just the indicators made for the main chart.
    if (pane == 0 && kind == FXK_INDICATOR && !mainChart)
        return;
    ClearCursor();
    UserSettingsRecord& s = UserSettings();
    int slot = 0;
    if (mainChart) {
        pane = 0;
        FxtPane& p = geo.panes[0];
        bool same = false;
        for (int k = p.entryCount - 1; k >= 1; --k) {
            FxtEntry* e = p.entries[k];
            if (e && e->IsMainChartIndicator()) {
                // The formula number is read before RemoveEntry, which may delete the entry.
                same = same || e->formulaNo == formulaNo;
                RemoveEntry(0, e, 0);
            }
        }
        if (same)
            return;
        // Searches from the last used slot on. With two entries the search starts at slot 1, finds
        // it taken and ends at 2.
        slot = std::max(0, p.entryCount - 1);
        while (slot < kFxtMaxSlots && p.entries[slot])
            ++slot;
        if (slot >= kFxtMaxSlots)
            return;
    } else {
        FxtPane& p = geo.panes[pane];
        // The unit's own bars cannot be released; then the new entry goes into a free slot behind
        // them.
        if (p.entries[0] && !ReleaseEntry(p.entries[0])) {
            slot = 1;
            while (slot < kFxtMaxSlots && p.entries[slot])
                ++slot;
            if (slot >= kFxtMaxSlots)
                return;
        } else {
            p.entries[0] = nullptr;
        }
    }
    // Fetched again, since pane may have become 0 above.
    FxtPane& p = geo.panes[pane];
    FxtEntry* e = AddEntry(kind, formulaNo, stockNo);
    p.entries[slot] = e;
    if (!e) {
        // The slot holds null here, so the count is not raised to include it.
        p.entryCount = static_cast<uint16_t>(std::max<int>(p.entryCount, slot));
        return;
    }
    if (mainChart) {
        s.FirstChartZb = e->name;
        s.DrawMainZb = 1;
    } else if (pane > 0) {
        // Pane 1 uses the first stored default. While a pane is zoomed, its remembered slot is
        // used instead of its present position.
        const int at = geo.zoomedPane ? geo.zoomedPaneSlot - 1 : pane - 1;
        if (geo.zoomedPane)
            SetName(geo.zoomedPaneName, e->name);
        // Only the eleven stored defaults are remembered.
        if (at >= 0 && at < static_cast<int>(s.FavUseZb.size()))
            s.FavUseZb[static_cast<size_t>(at)] = e->name;
    }
    p.entryCount = static_cast<uint16_t>(std::max<int>(p.entryCount, slot + 1));
    if (calculate) {
        // The order matters: buffers first, then the values, then the entry's range from those
        // values, and last the pane's range.
        SizeEntryBuffers(e, data.entryList->barCount);
        if (e->IsFormula())
            FeedAndCalc(e);
        else if (e->kind == FXK_SPECIAL)
            CopySpecialBars(e);
        CalcEntryRange(e, geo.firstVisible);
        CalcPaneRange(pane);
    }
    geo.barsDirty = 1;
    if (indicatorBar && s.FxtShowTab) {
        const FxtEntry* shown =
            mainChart ? e : geo.panes[std::clamp<int>(geo.activePane, 0, geo.paneCount - 1)].entries[0];
        int item = 0;
        int k = 0;
        // The tab number counts just the names the engine knows, and 0 means no match. If the
        // second of three names is unknown and the third is shown, k is 1 there and tab 2 is
        // selected.
        for (int i = 0; shown && i < std::clamp(s.nOftenUseZb, 0, 22); ++i) {
            const int no = engine ? engine->GetIndexNo(CALC_GROUP_INDICATOR, s.OftenUseZb[size_t(i)].c_str()) : -1;
            if (no < 0)
                continue;
            if (shown->kind == FXK_INDICATOR && no == shown->formulaNo) {
                item = k + 1;
                break;
            }
            ++k;
        }
        indicatorBar->SetCurSel(item);
    }
}

// Shows a trading system (which = 1) or a colour K-line formula (which = 2) on the main chart, at
// most one formula number per kind. Returns 0 for an unknown kind or formula, or one that failed
// to compile, leaving the chart unchanged.
int CFxtUnit::InstallSignalFormula(int which, int formulaNo)
{
    const int kind = which == 1 ? FXK_TRADESYS : which == 2 ? FXK_COLORK : -1;
    CalcInterface* engine = Engine();
    const tag_INDEXINFO* info = kind >= 0 && engine ? engine->GetIndexInfo(kind, formulaNo) : nullptr;
    if (!info)
        return 0;
    if (info->compileFlags & CALC_COMPILE_FAILED) {
        AppMessageBox(nullptr, "公式编译未通过!", MB_OK | MB_ICONWARNING);
        return 0;
    }
    FxtPane& p = geo.panes[0];
    // Other formulas of the same kind go first, which can free a slot for the new one. The loop
    // runs backwards because each removal shifts the slots behind it.
    for (int k = p.entryCount - 1; k >= 1; --k)
        if (p.entries[k] && p.entries[k]->kind == kind && p.entries[k]->formulaNo != formulaNo)
            RemoveEntry(0, p.entries[k], 0);
    if (kind == FXK_COLORK)
        hasColorK = 1;
    // A formula already on the chart is not added again, so its reference count stays matched to
    // its slot.
    bool present = false;
    for (int k = 0; k < p.entryCount; ++k)
        present = present || (p.entries[k] && p.entries[k]->kind == kind && p.entries[k]->formulaNo == formulaNo);
    if (!present && p.entryCount < kFxtMaxSlots) {
        FxtEntry* e = AddEntry(kind, formulaNo, stockNo);
        if (e) {
            p.entries[p.entryCount++] = e;
            SizeEntryBuffers(e, data.entryList->barCount);
            FeedAndCalc(e);
            CalcEntryRange(e, geo.firstVisible);
            CalcPaneRange(0);
            geo.barsDirty = 1;
        }
    }
    FxtSharedState& shared = FxtShared();
    if (kind == FXK_TRADESYS) {
        // The description is copied by value, so what is remembered does not depend on the
        // engine's pointer staying valid.
        shared.lastTradeSys = *info;
        shared.hasLastTradeSys = 1;
    } else {
        shared.lastColorK = *info;
        shared.hasLastColorK = 1;
    }
    return 1;
}
