// The fixed composite view's securities: the paging list and its context,
// the pages of consecutive securities, the screen commands of the analysis
// functions, showing a security, the visited securities and zooming.

#include "terminal/charts/views/ComView.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/GenieKeys.h"
#include "terminal/view/Navigator.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ZoomFrame.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The index of each quick-index command 101..119 and its market.
struct QuickIndex {
    const char* code;
    // The market number handed to GetNumberByCodeInMarket along with the code; the same code may
    // exist in both markets.
    int market;
};
// Indexed by command - 101, so the order is fixed. 999999 also stands at 105 and 106, and 399106
// at 112 and 113, because ApplyScreenCommand gives those commands a different zstStyle.
const QuickIndex kQuickIndexes[19] = {
    {"000010", 1}, {"999999", 1}, {"999998", 1}, {"999997", 1}, {"999999", 1}, {"999999", 1}, {"399004", 0},
    {"399001", 0}, {"399106", 0}, {"399107", 0}, {"399108", 0}, {"399106", 0}, {"399106", 0}, {"000016", 1},
    {"000011", 1}, {"000017", 1}, {"399101", 0}, {"000015", 1}, {"399300", 0},
};

// Period codes of the period commands 801..812.
constexpr int kPeriodOfPeriodCommand[12] = {7, 0, 1, 2, 3, 8, 4, 5, 6, 9, 10, 11};
// Command 8 sends this key to slot 0 as though F8 had been pressed there.
constexpr WPARAM kPagingKeyF8 = 0x77;

// Returns null for negative numbers, for a missing store and for extended securities while they
// are switched off, so callers need just one test.
const StockRecord* RecordOf(int number)
{
    CStockDataStore* store = StockStore();
    if (!store || number < 0)
        return nullptr;
    if (number >= kExtNumberBase)
        return ChartHasDS() ? store->GetExtStock(number - kExtNumberBase) : nullptr;
    return store->GetStock(static_cast<int16_t>(number));
}

bool Level2Of(int number)
{
    const StockRecord* r = RecordOf(number);
    return r && IsLevel2Stock(r);
}

// The consecutive numbering the pages walk without a list: the extended
// securities from 10000 (only while they are on), else both exchanges from 0.
void ConsecutiveRange(int number, int* base, int* total)
{
    CStockDataStore* store = StockStore();
    *base = 0;
    *total = 0;
    // A total of 0 tells the paging functions that there is nothing to walk, and they return an
    // empty page.
    if (!store)
        return;
    if (number >= kExtNumberBase) {
        *base = kExtNumberBase;
        *total = ChartHasDS() ? std::max(store->GetExtCount(), 0) : 0;
    } else {
        *total = std::max(store->GetStockCount(10), 0);
    }
}

// The start of the last page of n entries. A count that is a multiple of n
// starts its last page n before the end (a page of one entry would leave
// the other frames empty).
int LastPageStart(int total, int n)
{
    if (total <= 0 || n <= 0)
        return 0;
    // With pages of 4, ten entries start the last page at 8, eight start it at 4, and three start
    // it at 0.
    const int rest = total % n;
    return rest ? total - rest : std::max(total - n, 0);
}

// The pin keeps the tab the user is on; without it the screen opens on offTab. With tab 0x300 and
// offTab 0x500 the result is kind + 0x300 or kind + 0x500.
int ComposeCode(int kind, int tab, bool pin, int offTab) { return pin ? kind + tab : kind + offTab; }

} // namespace

// Replaces the paging list and its context together and finds the current security in it.
// Afterwards stockListPos is a valid index, or -1 together with a count of -1 when there is no
// list.
void CComView::SetStockList(const int16_t* list, int count, int current, const GridListState* state)
{
    if (count <= 0 || !list) {
        // -1 removes the list; an empty one is no list to page through.
        stockList.clear();
        stockListCount = -1;
        stockListPos = -1;
        listContext = GridListState{};
        return;
    }
    listContext = state ? *state : GridListState{};
    // Entries beyond kMaxStockList are dropped; the context's number array is later filled with
    // this count.
    const int n = std::min(count, kMaxStockList);
    stockList.assign(list, list + n);
    stockListCount = n;
    // The window handle is cut to 32 bits to fit the context's integer field.
    listContext.SetInt(GridListState::kOwnerView,
                       static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetSafeHwnd()))));
    // The search starts at the loaded window and wraps to the beginning, so a security listed
    // twice is found inside the window first. In the list 5, 7, 5 with start 2, security 5 gives
    // position 2, not 0.
    int start = state ? listContext.Int(GridListState::kWindowStart) : 0;
    if (start < 0 || start >= n)
        start = 0;
    int pos = -1;
    for (int i = start; i < n && pos < 0; ++i)
        if (stockList[static_cast<size_t>(i)] == current)
            pos = i;
    for (int i = 0; i < start && pos < 0; ++i)
        if (stockList[static_cast<size_t>(i)] == current)
            pos = i;
    // A security missing from the list puts the position at the window's start.
    stockListPos = pos >= 0 ? pos : start;
}

// Moves the paging position to the given security. Without a list it reports 1, as there is
// nothing the security could be missing from; an unknown or unlisted one gives 0 and leaves the
// position alone.
int CComView::FindInStockList(int market, const char* code)
{
    if (stockListCount <= 0)
        return 1;
    CStockDataStore* store = StockStore();
    const int number = store && code ? store->GetNumberByCodeInMarket(code, market) : -1;
    if (number < 0)
        return 0;
    for (int i = 0; i < stockListCount; ++i)
        if (stockList[static_cast<size_t>(i)] == number) {
            stockListPos = i;
            return 1;
        }
    return 0;
}

// Copies at most max entries and returns how many were written, 0 when there is no list.
int CComView::GetStockList(int16_t* out, int max)
{
    if (stockListCount <= 0 || !out || max <= 0)
        return 0;
    const int n = std::min(stockListCount, max);
    std::copy(stockList.begin(), stockList.begin() + n, out);
    return n;
}

void CComView::BroadcastContext()
{
    // The context takes the list, the owner fetches the window into it, and
    // the view takes the list back.
    const int count = stockListCount;
    // Needs a list to be present: with the count of -1 that marks no list the range would be
    // invalid. PageList calls this only from its list branch.
    std::copy(stockList.begin(), stockList.begin() + count, listContext.numbers);
    // The message carries a pointer to the view's own context. SendMessage waits for the receiver,
    // so its changes are there when the length is read below.
    if (ShouldBroadcastStockContext(listContext) && HostMainWindow())
        SendMessage(HostMainWindow(), kMsgChartContext, reinterpret_cast<WPARAM>(&listContext), 0);
    const int length = listContext.Int(GridListState::kListLength);
    // A context that names no length, or more than it holds, keeps the list's.
    const int n = length > 0 ? std::min(length, kMaxStockList) : count;
    stockList.assign(listContext.numbers, listContext.numbers + n);
    // The count may differ from the one before the call, so callers must check their positions
    // against it again.
    stockListCount = n;
}

// Steps one page from the current position and returns the number of entries written, 0 when there
// is nothing to page. It moves the list position but leaves mainStock and the binding to the
// caller.
int CComView::PageList(int16_t* out, int n, bool forward)
{
    n = std::clamp(n, 1, kMaxFrames);
    int written = 0;
    if (stockListCount <= 0) {
        int base = 0, total = 0;
        ConsecutiveRange(mainStock, &base, &total);
        if (total <= 0)
            return 0;
        const int at = std::clamp(mainStock - base, 0, total - 1);
        // With 10 securities and pages of 4 the starts run 0, 4, 8; the next would be 12, which
        // wraps to 0. Going back from 0 gives -4, which becomes the last page's start, 8.
        int start = forward ? at + n : at - n;
        if (forward && start >= total)
            start = 0;
        if (!forward && start < 0)
            start = LastPageStart(total, n);
        // The last page may be short, so callers must use the returned count rather than n.
        for (int i = 0; i < n && start + i < total; ++i)
            out[written++] = static_cast<int16_t>(base + start + i);
    } else {
        const int count = stockListCount;
        int pos = std::clamp(stockListPos, 0, count - 1);
        const bool window = listContext.Int(GridListState::kWindow) != 0;
        if (forward) {
            const int start = listContext.Int(GridListState::kWindowStart);
            const int loaded = listContext.Int(GridListState::kLoadedCount);
            const int loadedEnd = std::min(start + std::max(loaded, 0), count);
            // Tests the last entry of the next page, pos + 2n - 1, against the loaded part. At
            // position 0 with pages of 4 that is entry 7, so eight loaded entries are enough and
            // seven cause a fetch.
            if (window && pos + 2 * n - 1 >= loadedEnd) {
                int next = pos + n;
                if (next >= count)
                    next = 0;
                // The new window begins at the page about to be shown. It must be set before
                // BroadcastContext, which hands the context to the owner.
                listContext.SetInt(GridListState::kWindowStart, next);
                BroadcastContext();
                // The list may have become shorter during the fetch, so the position is limited by
                // the new count.
                pos = std::min(next, stockListCount - 1);
            } else {
                pos += n;
                if (pos >= count)
                    pos = 0;
            }
        } else {
            const int start = listContext.Int(GridListState::kWindowStart);
            const int size = listContext.Int(GridListState::kWindowSize);
            // A window of no size has nothing to fetch.
            if (window && size > 0 && pos - n < start) {
                // Steps the window back by its size and wraps below zero. With 100 entries, a size
                // of 20 and position 0, -20 becomes 80; the page then wraps to 96, inside that
                // window.
                int next = ((pos - size) % count + count) % count;
                // A window that would run past the end starts at 0 instead.
                if (next + size > count)
                    next = 0;
                listContext.SetInt(GridListState::kWindowStart, next);
                BroadcastContext();
            }
            pos -= n;
            if (pos < 0)
                pos = LastPageStart(stockListCount, n);
        }
        // Guards the reads below, since a fetch may have changed the count after the position was
        // worked out.
        pos = std::clamp(pos, 0, stockListCount - 1);
        stockListPos = pos;
        for (int i = 0; i < n && pos + i < stockListCount; ++i)
            out[written++] = stockList[static_cast<size_t>(pos + i)];
    }
    // A new page makes its first frame active, and its requests fall under a new generation. An
    // empty result has returned earlier and leaves both as they were.
    multiActive = 0;
    NewRequestGeneration();
    return written;
}

// Fills the page that contains mainStock, aligned to multiples of n, where PageList steps from
// wherever it stands. It moves mainStock to the first entry and lets multiActive point at the
// security that was current.
int CComView::FillMultiPage(int16_t* out, int n, bool fromList)
{
    n = std::clamp(n, 1, kMaxFrames);
    int written = 0;
    if (!fromList || stockListCount <= 0) {
        int base = 0, total = 0;
        ConsecutiveRange(mainStock, &base, &total);
        if (total <= 0)
            return 0;
        const int at = std::clamp(mainStock - base, 0, total - 1);
        // With n = 4 and the security at 10, the page starts at 8 and frame 2 is active.
        const int first = at - at % n;
        for (int i = 0; i < n && first + i < total; ++i)
            out[written++] = static_cast<int16_t>(base + first + i);
        multiActive = static_cast<int16_t>(at % n);
        mainStock = static_cast<int16_t>(base + first);
        return written;
    }
    // Brings the position into line with mainStock first. If the security is not listed, the old
    // position decides the page.
    for (int i = 0; i < stockListCount; ++i)
        if (stockList[static_cast<size_t>(i)] == mainStock) {
            stockListPos = i;
            break;
        }
    const int pos = std::clamp(stockListPos, 0, stockListCount - 1);
    const int first = pos - pos % n;
    // The position is kept at the page's first entry, which SetMultiFrameStock relies on when it
    // adds a frame number to it.
    stockListPos = first;
    for (int i = 0; i < n && first + i < stockListCount; ++i)
        out[written++] = stockList[static_cast<size_t>(first + i)];
    if (written > 0)
        mainStock = out[0];
    multiActive = static_cast<int16_t>(pos % n);
    return written;
}

// Fits a screen code to a security: the tab and the Level-2 variant change, the kind does not.
// Kinds other than intraday and analysis pass through untouched. It has no side effects, so the
// same code can be adjusted again after a switch changes.
int CComView::AdjustScreenCode(int code, int stockNumber) const
{
    const int kind = code & 0xFF0000;
    if (kind != SK_INTRADAY && kind != SK_ANALYSIS)
        return code;
    int tab = code & 0xFF00;
    int variant = code & 0xFF;
    if (Level2Of(stockNumber)) {
        // Tab 0x300 is used for Level-2 securities alone. With the priority setting and the
        // ten-level switch on, kind + 0x100 becomes kind + 0x301; for an ordinary security kind +
        // 0x301 goes back to kind + 0x100.
        if (tab == 0x100 && UserSettings().Tick2Priority)
            tab = 0x300;
        const ChartSwitches& s = ChartSettings();
        variant = (kind == SK_INTRADAY ? s.tenLevelIntraday : s.tenLevelAnalysis) ? 1 : 0;
    } else {
        if (tab == 0x300)
            tab = 0x100;
        variant = 0;
    }
    return kind | tab | variant;
}

// Translates a command into a screen code, 0 when it names no screen. It is more than a lookup: a
// code that resolves is stored in mainStock even if the command then proves unknown, and the
// screen may be set before it returns.
int CComView::ScreenCodeForCommand(int command, const char* code, int market)
{
    // A null or empty code keeps the present main security, which is how OnScreenCommand calls
    // this.
    if (code && *code) {
        CStockDataStore* store = StockStore();
        const int number = store ? store->GetNumberByCodeInMarket(code, market) : -1;
        if (number >= 0)
            mainStock = static_cast<int16_t>(number);
    }
    // A tab of 0 counts as 0x100, so a pinned tab gives a usable code.
    const int tab = tabCode == 0 ? 0x100 : tabCode;
    const bool pin = ChartPinAssistPad() != 0;
    int result = 0;
    // The pinned tab is replaced where it does not carry over: command 300 turns 0xB00 into 0x100,
    // and 501, 506 and 507 do the same for 0xA00. Commands 502 to 505 step through the kinds from
    // SK_TICKS by 0x10000, so 504 adds 0x20000.
    if (command >= 101 && command <= 119)
        result = ComposeCode(SK_INTRADAY, tab, pin, 0x100);
    else if (command >= 301 && command <= 322)
        result = ComposeCode(SK_ANALYSIS, tab, pin, 0x500);
    else if (command == 300)
        result = ComposeCode(SK_ANALYSIS, tab == 0xB00 ? 0x100 : tab, pin, 0x500);
    else if (command == 501 || command == 506 || command == 507)
        result = ComposeCode(SK_INTRADAY, tab == 0xA00 ? 0x100 : tab, pin, 0x100);
    else if (command >= 502 && command <= 505)
        result = SK_TICKS + (command - 502) * 0x10000;
    else if (command == 900)
        result = SK_MULTI_MINUTE;
    else if (command == 901)
        result = screenKind == SK_ANALYSIS && tab == 0xA00 ? (pin ? 0x20100 : 0x20500) : 0x20A00;
    else if (command == 902)
        result = 0x10B00;
    if (result == 0)
        return 0;
    // Comes after the security has been resolved, because the tab and variant depend on the new
    // mainStock.
    result = AdjustScreenCode(result, mainStock);
    // A move between intraday and analysis screens whose ten-level switches
    // differ rebuilds the Level-2 column at once.
    const ChartSwitches& s = ChartSettings();
    if ((s.tenLevelIntraday != 0) != (s.tenLevelAnalysis != 0) && m_tabHeader)
        SetScreenCode(result, -1);
    return result;
}

// Sets the state a command brings along: security, style, pending indicator or grid page. False
// means there was none, and OnScreenCommand then merely changes the screen.
bool CComView::ApplyScreenCommand(int command)
{
    if (command >= 101 && command <= 119) {
        const QuickIndex& q = kQuickIndexes[command - 101];
        CStockDataStore* store = StockStore();
        const int number = store ? store->GetNumberByCodeInMarket(q.code, q.market) : -1;
        if (number >= 0)
            mainStock = static_cast<int16_t>(number);
        // Commands 105 and 112 select style 2, 106 and 113 style 1, and the other quick indexes
        // reset it to 0.
        zstStyle = command == 105 || command == 112 ? 2 : command == 106 || command == 113 ? 1 : 0;
        if (number >= 0)
            KeepShown(SecurityView::Chart, SecurityRef{q.code, static_cast<int16_t>(q.market)});
        return true;
    }
    if (command == 506 || command == 507) {
        zstStyle = command == 506 ? 1 : 2;
        return true;
    }
    const int often = std::clamp(UserSettings().nOftenUseZb, 0, 22);
    // The setting limits how many indicator commands are taken: with 5 the commands 301 to 305
    // are, with 0 none. The rest up to 322 still open the analysis screen, without a pending
    // indicator.
    if (command >= 301 && command <= 300 + often) {
        pendingIndicator = command;
        pendingPeriod = ChartSettings().indicatorPeriod;
        return true;
    }
    if (command == 900) {
        int block = -1, kind = -1, current = -1;
        if (ViewHost::Get() && ViewHost::Get()->ChosenCategory(&block, &kind, &current)) {
            // The buffer has kMaxStockList entries before the category is written into it, and the
            // returned count is limited before use.
            std::vector<int16_t> list(kMaxStockList);
            const int n = std::clamp(GetCategoryStocks(block, kind, list.data()), 0, 3000);
            if (n > 0) {
                SetStockList(list.data(), n, current, nullptr);
                // FindInList looks at the list set on the line before, so the order of the two
                // matters. A current security outside the category gives way to the first entry.
                mainStock = current >= 0 && FindInList(current) ? static_cast<int16_t>(current) : list[0];
            }
        }
        multiActive = 0;
        multiCount = static_cast<int16_t>(ChartMulNum());
        // Works from the category's list if one was set, from an earlier list if not, and from the
        // consecutive numbering when there is no list at all.
        FillMultiPage(multiStocks, multiCount, true);
        FollowMainStock();
        return true;
    }
    return false;
}

// A plain membership test: unlike FindInStockList it leaves the paging position alone and finds
// nothing when there is no list.
bool CComView::FindInList(int number) const
{
    for (int i = 0; i < stockListCount; ++i)
        if (stockList[static_cast<size_t>(i)] == number)
            return true;
    return false;
}

void CComView::FollowMainStock()
{
    const StockRecord* r = RecordOf(mainStock);
    if (!r)
        return;
    // The code field may fill its array without a terminator, so the length is bounded: 9
    // characters for extended securities, 6 for the others.
    KeepShown(SecurityView::Chart, SecurityRef{std::string(r->code, strnlen(r->code, mainStock >= kExtNumberBase ? 9 : 6)),
                                               static_cast<int16_t>(r->market)});
}

// Gives the main security to the units. The second slot is passed over whether or not it holds a
// security, and a unit of style US_ZST_GPZS gets the security's reference index instead.
void CComView::BindAllButSecond(int stockNumber)
{
    for (int i = 0; i < m_table.count && i < kMaxUnits; ++i) {
        if (i == secondSlot || !UnitAt(i))
            continue;
        BindUnit(i, unitStyles[i] == US_ZST_GPZS ? GetReferenceIndex(static_cast<int16_t>(stockNumber)) : stockNumber);
    }
}

// Shows a security, rebinding the present units when the layout can stay and setting a new screen
// code when it cannot. A code of 0 leaves the choice to this method; a number without a record
// changes nothing.
void CComView::ShowSecurity(int stockNumber, int code)
{
    if (!RecordOf(stockNumber))
        return;
    const int tab = tabCode == 0 ? 0x100 : tabCode;
    if (code == 0) {
        // A single security does not stay on a grid, so both grid kinds lead to a composite
        // screen.
        if (screenKind == SK_MULTI_MINUTE) {
            code = 0x10100;
        } else if (screenKind == SK_MULTI_KLINE) {
            code = ChartPinAssistPad() ? SK_ANALYSIS + tab : 0x20500;
        } else if (Level2Of(stockNumber) == Level2Of(mainStock)) {
            // mainStock changes only after the Level-2 comparison, which needs the old value.
            mainStock = static_cast<int16_t>(stockNumber);
            NewRequestGeneration();
            BindAllButSecond(stockNumber);
            RefreshAll();
            UpdateTitleAndHistory();
            if (IsComposite())
                ChartGlobals().lastChartKind = screenKind == SK_INTRADAY ? 1 : 2;
            return;
        } else {
            // The Level-2 state differs, so the same screen code goes through AdjustScreenCode
            // again to get the tab and variant that suit the new security.
            code = screenCode;
        }
    }
    SetScreenCode(AdjustScreenCode(code, stockNumber), stockNumber);
    if (IsComposite())
        ChartGlobals().lastChartKind = screenKind == SK_INTRADAY ? 1 : 2;
}

void CComView::RefreshAll()
{
    if (IsMulti()) {
        SendToAllUnits(UM_PAINT, 1, 0);
        return;
    }
    if (m_table.count == 1) {
        if (CUnit* unit = UnitAt(0))
            unit->ProcessMsg(UM_PAINT, 1, 0);
        return;
    }
    // Slot 1 goes first. With tab 0xB00 it gets a reset in place of a repaint, and the loop passes
    // over it so that it is not handled twice.
    if (CUnit* unit = UnitAt(1))
        unit->ProcessMsg(tabCode == 0xB00 ? UM_RESET : UM_PAINT, tabCode == 0xB00 ? 0 : 1, 0);
    for (int i = 0; i < m_table.count && i < kMaxUnits; ++i)
        if (i != 1)
            if (CUnit* unit = UnitAt(i))
                unit->ProcessMsg(UM_PAINT, 1, 0);
}

// Tells whether a step would move: with three visited securities and position 2, back is possible
// and forward is not. While zoomed in, or with fewer than two entries, neither is.
bool CComView::CanStepHistory(int delta) const
{
    const int n = static_cast<int>(history.size());
    if (zoomedIn || n < 2)
        return false;
    return delta < 0 ? historyPos > 0 : historyPos < n - 1;
}

void CComView::HistoryStep(int delta)
{
    const int n = static_cast<int>(history.size());
    if (zoomedIn || n < 2)
        return;
    historyPos = std::clamp(historyPos + (delta < 0 ? -1 : 1), 0, n - 1);
    // Raised before the security is shown, so the showing can be told from an ordinary visit. It
    // is lowered here only when the entry has no record and nothing is shown.
    historyNavigating = 1;
    const StockRecord* r = RecordOf(history[static_cast<size_t>(historyPos)]);
    if (!r) {
        historyNavigating = 0;
        return;
    }
    // The market digit precedes the code: market 1 and code 999999 give 1999999.
    const std::string text = std::to_string(r->market) + std::string(r->code, strnlen(r->code, 9));
    if (GenieHost* genie = GenieHost::Get())
        genie->RunGenieChoice(0, text);
    else
        ShowSecurity(history[static_cast<size_t>(historyPos)], 0);
}

// Puts one security into one frame and makes that frame active. Returns 1 when done, and 0 off the
// grid or for an unknown security.
int CComView::SetMultiFrameStock(const char* code, int market, int frame)
{
    if (!IsMulti())
        return 0;
    CStockDataStore* store = StockStore();
    int number = store && code ? store->GetNumberByCodeInMarket(code, market) : -1;
    if (number < 0 || !RecordOf(number))
        return 0;
    const int frames = std::clamp<int>(multiCount, 1, kMaxFrames);
    // A frame number out of range means the active frame.
    if (frame < 0 || frame >= frames)
        frame = std::clamp<int>(multiActive, 0, frames - 1);
    // The replacement also goes into the paging list, at the page's start plus the frame, so it is
    // still there when the user pages away and back.
    if (stockListCount > 0 && stockListPos >= 0 && stockListPos + frame < stockListCount)
        stockList[static_cast<size_t>(stockListPos + frame)] = static_cast<int16_t>(number);
    multiStocks[frame] = static_cast<int16_t>(number);
    // Frame 0 defines the main security on a grid, so both must change together.
    if (frame == 0)
        mainStock = static_cast<int16_t>(number);
    keepZoom = 1;
    BindUnit(frame, number);
    keepZoom = 0;
    multiActive = static_cast<int16_t>(frame);
    for (int a = 0; a < frames; ++a)
        if (CUnit* unit = UnitAt(a))
            unit->ProcessMsg(UM_ACTIVE_FRAME, a == frame ? 1 : 0, 0);
    if (CUnit* unit = UnitAt(frame))
        unit->ProcessMsg(UM_PAINT, 1, 0);
    return 1;
}

// Offers Escape to the second security's unit if that is active, and its answer is final.
// Otherwise slot 0 may use the key, and only if it declines does an enlarged view zoom out.
// Nonzero means the key was used.
int CComView::EscapeKey()
{
    constexpr uint32_t kEsc = 27;
    if (secondStock >= 0 && activeSlot == secondSlot && UnitAt(secondSlot))
        return UnitAt(secondSlot)->ProcessMsg(UM_KEYDOWN, kEsc, 1);
    if (CUnit* unit = UnitAt(0))
        if (unit->ProcessMsg(UM_KEYDOWN, kEsc, 1))
            return 1;
    if (zoomedIn && !IsMulti()) {
        ZoomUnit(-1, false);
        return 1;
    }
    return 0;
}

// Enlarging leads from a grid to the active frame's screen, or from slot 2 of a composite screen
// to its full list. Reducing leads from a full list back, or from a composite screen to the grid.
// The slot matters only when enlarging on a composite screen.
void CComView::ZoomUnit(int slot, bool enlarge)
{
    const int W = clientArea.right - clientArea.left;
    const int H = clientArea.bottom - clientArea.top;
    const RECT whole{0, 0, W, H};
    auto animate = [this](const RECT& from, const RECT& to) { AnimateRectZoom(this, from, to); };
    if (enlarge && IsMulti()) {
        // The screen before the grid decides where to return. Its tab is carried over when that
        // was an intraday or analysis screen, subject to the pin.
        const int before = previousScreenCode & 0xFF0000;
        const int beforeTab = previousScreenCode & 0xFF00;
        const bool minute = screenKind == SK_MULTI_MINUTE;
        const bool pin = ChartPinAssistPad() != 0;
        int code = 0x10100;
        if (before == SK_INTRADAY && beforeTab == 0xA00)
            code = 0x10100;
        else if (before == SK_INTRADAY || before == SK_ANALYSIS)
            code = minute ? ComposeCode(SK_INTRADAY, beforeTab, pin, 0x100) : ComposeCode(SK_ANALYSIS, beforeTab, pin, 0x500);
        else if (before == SK_MULTI_MINUTE || before == SK_MULTI_KLINE)
            code = minute ? 0x10100 : 0x20500;
        // Without a tab the code would lack its middle byte, so 0x100 is filled in.
        if ((code & 0xFF00) == 0)
            code |= 0x100;
        const int active = std::clamp<int>(multiActive, 0, kMaxFrames - 1);
        const int stock = multiStocks[active];
        code = AdjustScreenCode(code, stock);
        // The animation needs the frame's rectangle from the grid, so it runs before ChangeScreen.
        animate(unitRects[std::min(active, kMaxUnits - 1)], whole);
        keepZoom = 1;
        // The enlarged security becomes the main one and moves to frame 0 before the screen
        // changes, so that mainStock, multiStocks and multiActive agree.
        mainStock = static_cast<int16_t>(stock);
        multiStocks[0] = static_cast<int16_t>(stock);
        multiActive = 0;
        ChangeScreen(code);
        zoomedIn = 1;
        keepZoom = 0;
        return;
    }
    if (enlarge) {
        if (!IsComposite() || slot != 2)
            return;
        // The first four tabs have a full-screen kind each; any other tab has none, and the
        // request is dropped before the animation starts.
        int kind = 0;
        switch (tabCode) {
        case 0x100: kind = SK_TICKS; break;
        case 0x200: kind = SK_PRICE_VOLUME; break;
        case 0x300: kind = SK_TICK_BY_TICK; break;
        case 0x400: kind = SK_BID_ASK; break;
        default: return;
        }
        animate(unitRects[2], whole);
        ChangeScreen(AdjustScreenCode(kind, mainStock));
        zoomedIn = 1;
        return;
    }
    if (IsFullSingle()) {
        const int F = ChartFixedWidth();
        const bool left = ChartLeftHQInfo() != 0;
        // Used as the animation's target alone. The bottom edge is held at 399 or more so that a
        // low window does not turn the rectangle upside down.
        const RECT to{left ? 0 : W - F, 399, left ? F : W, std::max(H - kTabHeaderHeight, 399)};
        animate(whole, to);
        ZoomOut();
        return;
    }
    if (IsComposite()) {
        const int n = ChartMulNum();
        // Every frame starts with the main security, so frames beyond a short page still have one.
        // This must come before FillMultiPage, which overwrites the front entries and moves
        // mainStock.
        std::fill(std::begin(multiStocks), std::end(multiStocks), mainStock);
        const int filled = FillMultiPage(multiStocks, n, true);
        (void)filled;
        // Nine frames give 3 per side. In a 900 by 600 area with frame 5 active, the cell is
        // column 2, row 1, running from (600, 200) to (900, 400).
        const int side = n == 4 ? 2 : n == 16 ? 4 : 3;
        const int cw = side > 0 ? W / side : W, ch = side > 0 ? H / side : H;
        const int a = std::clamp<int>(multiActive, 0, n - 1);
        const RECT cell{(a % side) * cw, (a / side) * ch, (a % side) * cw + cw, (a / side) * ch + ch};
        animate(whole, cell);
        keepZoom = 1;
        ChangeScreen(screenKind == SK_INTRADAY ? SK_MULTI_MINUTE : SK_MULTI_KLINE);
        keepZoom = 0;
    }
}

// Carries out a screen command and returns false if it is none. The analysis functions are tried
// first, by number range; the rest goes through ScreenCodeForCommand.
bool CComView::OnScreenCommand(int command)
{
    const bool pin = ChartPinAssistPad() != 0;
    // Does nothing on the analysis screen, so a command given there acts on the chart as it
    // stands, with its tab kept.
    auto toAnalysis = [&] {
        const int tab = tabCode == 0 ? 0x100 : tabCode;
        if (screenKind != SK_ANALYSIS)
            ChangeScreen(SK_ANALYSIS + level2Variant + (pin ? tab : 0x500));
    };
    if (command == 8) {
        toAnalysis();
        if (CUnit* unit = UnitAt(0))
            unit->ProcessMsg(UM_KEYDOWN, kPagingKeyF8, 1);
        return true;
    }
    if (RelayScreenCommand(command))
        return true;
    if (command >= 801 && command <= 812) {
        if (screenKind == SK_ANALYSIS) {
            // On the analysis screen the period becomes a chart command: 801 is sent as 4200 and
            // 812 as 4211.
            OnChartCommand(static_cast<UINT>(3399 + command));
            return true;
        }
        // Must be set before the screen changes, so that it is waiting when the analysis chart
        // comes up.
        pendingPeriod = kPeriodOfPeriodCommand[command - 801];
        toAnalysis();
        return true;
    }
    // The ranges overlap, so the order of the tests counts: 50000 and up, then 39800 to 39999,
    // then whatever is left from 30000. Command 50003 passes 3 and command 30012 passes 12.
    if (command >= 50000) {
        toAnalysis();
        if (CUnit* unit = UnitAt(0))
            unit->ProcessMsg(UM_KLINE_PANE_SPECIAL, static_cast<uint32_t>(command - 50000), 0);
        return true;
    }
    if (command >= 39800 && command <= 39999) {
        toAnalysis();
        if (CUnit* unit = UnitAt(0))
            unit->ProcessMsg(UM_PAINT, 0, 0);
        return true;
    }
    if (command >= 30000) {
        toAnalysis();
        if (CUnit* unit = UnitAt(0))
            unit->ProcessMsg(UM_KLINE_PANE_INDEX, static_cast<uint32_t>(command - 30000), 0);
        return true;
    }
    const int code = ScreenCodeForCommand(command, nullptr, 0);
    if (code == 0)
        return false;
    // Commands 300 and 501 on a grid switch it to the other chart kind instead of leaving it.
    if (screenKind == SK_MULTI_MINUTE && command == 300) {
        ChangeScreen(SK_MULTI_KLINE);
        return true;
    }
    if (screenKind == SK_MULTI_KLINE && command == 501) {
        ChangeScreen(SK_MULTI_MINUTE);
        return true;
    }
    // If the command brought state along, mainStock may be new, so the security is recorded and
    // shown with the code. If not, changing the screen is enough.
    if (ApplyScreenCommand(command)) {
        FollowMainStock();
        ShowSecurity(mainStock, code);
    } else {
        ChangeScreen(code);
    }
    return true;
}
