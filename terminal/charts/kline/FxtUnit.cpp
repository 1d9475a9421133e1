/*
 * Builds and runs a K-line chart unit: the constructor turns the user's settings into panes with
 * entries, and the message handlers keep period, placement and bars in step with the bound
 * security. Pane splits and the visible bar count pass from unit to unit through shared state and
 * are repaired or limited on the way. A change of security or period clears barsLoaded, and until
 * bars are loaded again quote refreshes are passed over. With no security bound, the handlers for
 * resets, replies, key repeats, commands and timers return 0 at once. Free functions convert
 * period codes and supply zoom steps.
 */
#include "terminal/charts/kline/FxtUnit.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqLink.h"

#include "outside/qalcen/CalcInterface.h"

#include "platform/gdi/Gdi.h"
#include "platform/wnd/WndWidget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// The position is the formula number of a special chart: FillIndicatorBar sends it with the tab
// message and DrawPaneTitle looks the name up by it, so the order must stay.
const char* const kFxtSpecialNames[kFxtSpecialCharts] = {"EQUVOL", "EQUK", "CAN", "OX", "OXHL", "TPO", "TBL", "TOW"};
// Indexed by the result of PeriodIndexOf, not by the period code: code 4 gives index 5, the daily
// name.
const char* const kFxtPeriodNames[12] = {"1分钟", "5分钟", "15分钟", "30分钟", "60分钟", "日线",
                                         "周线",  "月线",  "多分钟", "多日线", "季线",   "年线"};
const uint8_t kFxtPeriodCycle[12] = {7, 0, 1, 2, 3, 8, 4, 5, 6, 9, 10, 11};

namespace {

KLineBar MakeEmptyBar()
{
    KLineBar b;
    std::memset(&b, 0x7A, sizeof b);
    return b;
}

// Filled by the first K-line unit; the function below makes it safe before.
KLineBar g_emptyBar = MakeEmptyBar();

constexpr uint32_t kTabCommand = 33274;
constexpr UINT kMsgTabIndicator = 1133;
constexpr UINT kMsgTabSpecial = 1134;
constexpr int kTabBarId = 194;

float LoadFloatLE(const uint8_t* p)
{
    const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void StoreFloatLE(uint8_t* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

} // namespace

const KLineBar& EmptyBar() { return g_emptyBar; }

bool MatchesEmptyBar(const KLineBar& bar) { return std::memcmp(&bar, &g_emptyBar, sizeof bar) == 0; }

bool IsInvalidValue(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits == CALC_INVALID_BITS;
}

bool IsDayBasedPeriod(int period)
{
    return period == 4 || period == 5 || period == 6 || period == 9 || period == 10 || period == 11;
}

int PeriodIndexOf(int period)
{
    if (period == 7)
        return 0;
    if (period >= 0 && period <= 3)
        return period + 1;
    if (period >= 4 && period <= 6)
        return period + 1;
    if (period >= 8 && period <= 11)
        return period;
    return 5;
}

// Codes 0 to 3 are multiples of five minutes: code 2 gives 5 * 6 = 30. Day-based codes return 0,
// so a caller must test the result before dividing by it.
int MinutesPerBar(int period)
{
    static const int kTimes[4] = {1, 3, 6, 12};
    if (period == 7)
        return 1;
    if (period == 8)
        return std::max(1, GetPeriodMultiple(8));
    if (period >= 0 && period <= 3)
        return 5 * kTimes[period];
    return 0;
}

float FxtEntry::Value(int k, long j) const
{
    if (k < 0 || k >= kFxtLines || !lines[k] || j < 0 || j >= capacity)
        return CalcInvalidValue();
    return lines[k][j];
}

FxtSharedState& FxtShared()
{
    static FxtSharedState state;
    return state;
}

// The setting is clamped to 0..3, so the limit runs from 140 to 560 bars in steps of 140.
int FxtMaxBars()
{
    const int net = std::clamp(UserSettings().NetCondition, 0, 3);
    return 140 * (net + 1);
}

void ReadSharedPaneSplits(float out[kFxtSplitCount])
{
    const auto& block = Layouts().klineBlock;
    for (int i = 0; i < kFxtSplitCount; ++i)
        out[i] = LoadFloatLE(block.data() + 4 * i);
}

void WriteSharedPaneSplits(const float in[kFxtSplitCount])
{
    auto& block = Layouts().klineBlock;
    for (int i = 0; i < kFxtSplitCount; ++i)
        StoreFloatLE(block.data() + 4 * i, in[i]);
}

// The table is triangular: the row for n panes starts at n * (n - 1) / 2 and holds n rising shares
// that end at 1. Three panes start at index 3 with 3/5, 4/5 and 5/5.
void DefaultPaneSplits(float out[kFxtSplitCount])
{
    // 136 values for 1 to 16 panes; the file's last eight stay 0.
    std::fill(out, out + kFxtSplitCount, 0.0f);
    for (int n = 1; n <= kFxtMaxPanes; ++n)
        for (int k = 0; k < n; ++k)
            out[n * (n - 1) / 2 + k] = static_cast<float>(k + 3) / static_cast<float>(n + 2);
}

// Rows are checked one by one, so a bad row does not cost the others. The values of a row must be
// finite, rise strictly from above 0 and not pass 1. For three panes, 0.6, 0.5, 1 fails at its
// second value and becomes 0.6, 0.8, 1.
void RepairPaneSplits(float table[kFxtSplitCount])
{
    float defaults[kFxtSplitCount];
    DefaultPaneSplits(defaults);
    for (int n = 1; n <= kFxtMaxPanes; ++n) {
        float* row = table + n * (n - 1) / 2;
        bool good = true;
        float prev = 0;
        for (int k = 0; k < n && good; ++k) {
            good = std::isfinite(row[k]) && row[k] > prev && row[k] <= 1.0f;
            prev = row[k];
        }
        if (!good)
            std::copy(defaults + n * (n - 1) / 2, defaults + n * (n + 1) / 2, row);
    }
}

// The thresholds fall, so the first one not above w decides: 250 stops at 200 and gives 50. Below
// 10 the step is 5.
int ZoomStepUp(int w)
{
    static const int kAt[] = {1700, 1200, 800, 500, 300, 200, 100, 60, 40, 20, 10};
    static const int kStep[] = {500, 400, 300, 200, 100, 50, 40, 20, 20, 10, 5};
    for (size_t i = 0; i < sizeof kAt / sizeof kAt[0]; ++i)
        if (w >= kAt[i])
            return kStep[i];
    return 5;
}

int ZoomStepDown(int w)
{
    static const int kAt[] = {1700, 1200, 800, 500, 300, 200, 100, 60, 40, 20, 10};
    static const int kStep[] = {1000, 500, 400, 300, 200, 100, 50, 40, 20, 20, 10};
    for (size_t i = 0; i < sizeof kAt / sizeof kAt[0]; ++i)
        if (w >= kAt[i])
            return kStep[i];
    return 5;
}

CFxtUnit::CFxtUnit(const UnitCreateInfo* info) : CUnit(info)
{
    // A reloading paint first resets with the paint's word (bound only).
    paintReset = PaintReset::Carried;
    m_maxBars = FxtMaxBars();
    // The placeholder pattern is rebuilt by the first unit (idempotent).
    static bool filled = false;
    if (!filled) {
        g_emptyBar = MakeEmptyBar();
        filled = true;
    }
    if (!LoadPaneSplits())
        DefaultPaneSplits(geo.paneSplits);
    FxtSharedState& shared = FxtShared();
    geo.defaultSlots = std::min(shared.lastVisibleCount, m_maxBars);
    geo.axisMode = UserSettings().MainAxis;
    // Runs after the splits, the slot count and the axis mode are set: the multi style overwrites
    // the axis mode and two of the splits, and the pane count set here is needed right below.
    ConstructPanes();
    geo.activePane = geo.activePaneSaved = static_cast<int16_t>(geo.paneCount - 1);
    geo.paneCountSaved = geo.paneCount;

    // The tab bar of often-used indicators.
    if (auto* owner = dynamic_cast<plat::WndWidget*>(ownerView))
        indicatorBar = std::make_unique<CSimpleSwitchBar>(owner, kTabBarId);
    if (indicatorBar) {
        COLORREF colours[9];
        if (UserSettings().TranparentTab) {
            const int schemeSlots[9] = {0, 0, 0, 0, 1, 9, 3, 9, 1};
            for (int i = 0; i < 9; ++i)
                colours[i] = SchemeColour(schemeSlots[i]);
        } else {
            const COLORREF bg = SchemeColour(0);
            const COLORREF fixed[9] = {bg, RGB(128, 0, 0), RGB(128, 128, 128), RGB(45, 45, 45), bg, bg,
                                       RGB(128, 255, 255), bg, RGB(128, 0, 0)};
            std::copy(fixed, fixed + 9, colours);
        }
        indicatorBar->SetColors(colours, 15, "Arial");
        indicatorBar->SetWindowPos(0, 0, 0, 0);
    }
}

void CFxtUnit::ConstructPanes()
{
    UserSettingsRecord& s = UserSettings();
    if (style == US_FXT_MULTI) {
        FxtShared().valueAxisWidth = 42;
        geo.visibleCount = geo.defaultSlots;
        geo.wantedSlots = geo.defaultSlots + 3;
        geo.paneCount = 2;
        geo.axisMode = 0;
        geo.paneSplits[1] = 0.75f;
        geo.paneSplits[2] = 1.0f;
        geo.panes[0].entries[0] = AddEntry(FXK_KLINE, -1, -1);
        geo.panes[0].entryCount = 1;
        if (s.DrawMainZb) {
            if (FxtEntry* e = AddEntryByName(FXK_INDICATOR, s.FirstChartZb.c_str(), -1))
                geo.panes[0].entries[geo.panes[0].entryCount++] = e;
        }
        geo.panes[1].entries[0] = AddEntryByName(FXK_INDICATOR, "VOL", -1);
        geo.panes[1].entryCount = geo.panes[1].entries[0] ? 1 : 0;
        return;
    }
    geo.visibleCount = geo.defaultSlots;
    geo.wantedSlots = geo.defaultSlots + 3;
    if (s.InitKNum >= 5)
        geo.visibleCount = std::min(s.InitKNum, m_maxBars);
    geo.paneCount = static_cast<int16_t>(std::clamp(s.ZBWINNUM, 1, kFxtMaxPanes));
    for (int i = 0; i < geo.paneCount; ++i) {
        FxtPane& p = geo.panes[i];
        // A formula that could not be made comes as null and takes no slot, so the entries stay
        // contiguous. Once kFxtMaxSlots are filled, further entries are not placed either.
        auto put = [&p](FxtEntry* e) {
            if (e && p.entryCount < kFxtMaxSlots)
                p.entries[p.entryCount++] = e;
        };
        if (i == 0) {
            put(AddEntry(FXK_KLINE, -1, -1));
            if (s.FirstChartZb.empty())
                s.FirstChartZb = "MA2";
            if (s.DrawMainZb)
                put(AddEntryByName(FXK_INDICATOR, s.FirstChartZb.c_str(), -1));
            put(AddEntry(FXK_GBBQ, 0, -1));
            put(AddEntry(FXK_GGBW, 0, -1));
            put(AddEntry(FXK_FC, 0, -1));
            put(AddEntry(FXK_THUNDER, 0, -1));
        } else if (i == 1) {
            FxtEntry* e = AddEntryForStock(FXK_INDICATOR, s.FavUseZb[0].c_str(), nullptr, 0);
            put(e ? e : AddEntryByName(FXK_INDICATOR, "KDJ", -1));
        } else {
            // Eleven stored names: the panes after them take the fallback.
            const size_t at = static_cast<size_t>(i - 1);
            const char* name = at < s.FavUseZb.size() ? s.FavUseZb[at].c_str() : "";
            FxtEntry* e = AddEntryByName(FXK_INDICATOR, name, -1);
            put(e ? e : AddEntryByName(FXK_INDICATOR, "KDJ", -1));
        }
    }
}

CFxtUnit::~CFxtUnit()
{
    EndInput();
    FxtSharedState& shared = FxtShared();
    RememberOverlays();
    indicatorBar.reset();
    // The bar window reads this unit's texts and tells it when it closes.
    CloseInfoDialog();
    FreeAllEntries();
    // The stored count stays at 45 or more, so a view zoomed in to 20 bars leaves 45 for the next
    // unit. The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    if (geo.visibleCount > 0)
        shared.lastVisibleCount = std::clamp(geo.visibleCount, 45, std::max(45, m_maxBars));
}

// Returns 0 without touching geo when the first split is below 0.0001, as in a block of zeros, and
// the constructor then uses the defaults. Otherwise geo gets a repaired table; the repair works on
// the local copy, not on the shared block.
int CFxtUnit::LoadPaneSplits()
{
    float shared[kFxtSplitCount];
    ReadSharedPaneSplits(shared);
    // NaN fails the test as well.
    if (!(shared[0] >= 0.0001f))
        return 0;
    RepairPaneSplits(shared);
    std::copy(shared, shared + kFxtSplitCount, geo.paneSplits);
    return 1;
}

void CFxtUnit::StorePaneSplits() { WriteSharedPaneSplits(geo.paneSplits); }

// Names are looked up in the engine first and then among the special charts. A name found in
// neither is skipped without advancing the item index, so the tabs stay contiguous.
void CFxtUnit::FillIndicatorBar()
{
    if (!indicatorBar)
        return;
    UserSettingsRecord& s = UserSettings();
    indicatorBar->RemoveAllItems();
    indicatorBar->InsertItem(0, "指标", 273, kTabCommand, 0, 0, 0);
    indicatorBarItems = 1;
    CalcInterface* engine = InitCalcEngine() ? GetCalcEngine() : nullptr;
    const int count = std::clamp(s.nOftenUseZb, 0, static_cast<int>(s.OftenUseZb.size()));
    for (int i = 0; i < count; ++i) {
        const char* name = s.OftenUseZb[static_cast<size_t>(i)].c_str();
        const int no = engine ? engine->GetIndexNo(CALC_GROUP_INDICATOR, name) : -1;
        if (no >= 0) {
            indicatorBar->InsertItem(indicatorBarItems++, name, kMsgTabIndicator, static_cast<WPARAM>(no), 0, 0, 0);
            continue;
        }
        for (int r = 0; r < kFxtSpecialCharts; ++r)
            if (std::strcmp(name, kFxtSpecialNames[r]) == 0) {
                indicatorBar->InsertItem(indicatorBarItems++, name, kMsgTabSpecial, static_cast<WPARAM>(r), 0, 0, 0);
                break;
            }
    }
    // With nothing but the fixed first item the bar is emptied and the user's tab setting switched
    // off, which is why OnPlaced reads that setting again after this call.
    if (indicatorBarItems <= 1) {
        indicatorBar->RemoveAllItems();
        indicatorBarItems = 0;
        s.FxtShowTab = 0;
    }
    if (!s.FxtShowTab)
        indicatorBar->SetWindowPos(0, 0, 0, 0);
}

// Keeps the code, the display index and the cycle position in step, so change the period through
// here. Code 8 gives index 8 and cycle position 5; a code outside 0..11 leaves the three
// unchanged.
void CFxtUnit::SetPeriod(int code)
{
    if (code < 0 || code > 11)
        return;
    period = static_cast<uint8_t>(code);
    periodIndex = static_cast<uint8_t>(PeriodIndexOf(code));
    for (int i = 0; i < 12; ++i)
        if (kFxtPeriodCycle[i] == code)
            periodCycleIndex = i;
}

int CFxtUnit::PeriodMultiple() const { return GetPeriodMultiple(period); }

// Numbers from kExtNumberBase up belong to the extended list and are rebased to start at 0. The
// result can be null, which NameOf accepts.
const StockRecord* CFxtUnit::RecordOf(int16_t number) const
{
    CStockDataStore* store = StockStore();
    if (!store || number < 0)
        return nullptr;
    if (number >= kExtNumberBase)
        return store->GetExtStock(number - kExtNumberBase);
    return store->GetStock(number);
}

void CFxtUnit::OnPlaced()
{
    geo.panesDirty = geo.barsDirty = 1;
    if (style != US_FXT_MULTI && UserSettings().FxtShowTab && indicatorBar) {
        // The unit gives up its lowest strip in place, so running this twice on the same rect
        // would cut it twice. The max stops a very low unit from getting a negative height.
        rect.bottom = std::max(rect.top, rect.bottom - kFxtTabStrip);
        clientRect.bottom = rect.bottom - rect.top;
        // Bound, the indicator tabs go under the panes.
        if (stockNo >= 0) {
            FillIndicatorBar();
            if (UserSettings().FxtShowTab)
                indicatorBar->SetWindowPos(rect.left, rect.bottom, rect.right - rect.left, kFxtTabStrip);
        }
    }
}

// A new quote of the bound security: the quote refresh takes it into the
// newest bar and repaints, so the chart follows the market.
bool CFxtUnit::OnRefreshed(int16_t number)
{
    (void)number;
    if (stockNo >= 0 && data.barsLoaded)
        ProcessMsg(UM_REREAD_QUOTE, 0, 0);
    return true;
}

// An unbound unit only paints; binding and placement go on as usual, and
// its keys, commands, replies, resets and timers are the base's.
int CFxtUnit::OnReset(uint32_t word)
{
    return stockNo < 0 ? 0 : ResetAndRequest(word);
}

int CFxtUnit::OnReply(int sub)
{
    return stockNo < 0 ? 0 : TakeBarReply(static_cast<uint32_t>(sub));
}

int CFxtUnit::OnKeyRepeat(uint32_t key, uint32_t repeat)
{
    return stockNo < 0 ? 0 : OnKeyDown(key, repeat);
}

int CFxtUnit::OnTimer(uint32_t id)
{
    (void)id;
    return stockNo < 0 ? 0 : 1;
}

int CFxtUnit::OnCommand(uint32_t id, uint32_t lParam)
{
    if (stockNo < 0)
        return 0;
    // The drawing tool bar's commands, passed on by the view.
    if (id >= 4105 && id <= 4127)
        OnDrawToolCommand(static_cast<int>(id));
    else
        OnSelectionCommand(static_cast<int>(id), static_cast<int>(lParam));
    return 0;
}

int CFxtUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    int inputResult = 0;
    if (HandleInputMsg(message, wParam, lParam, &inputResult))
        return inputResult;
    switch (message) {
    case UM_BIND: {
        // The base handler can change stockNo, so the old number is taken first. Binding the same
        // security again keeps its bars.
        const int16_t before = stockNo;
        CUnit::BaseMessage(message, wParam, lParam);
        if (before != stockNo) {
            data.barsLoaded = 0;
            data.awaitingBars = 0;
        }
        return 1;
    }
    case UM_PENDING_PERIOD:
        SetPeriod(static_cast<int>(wParam));
        // Bars of the old period cannot take in new quotes. Clearing this makes OnRefreshed pass
        // quotes by until bars are loaded again.
        data.barsLoaded = 0;
        return 1;
    default:
        return CUnit::BaseMessage(message, wParam, lParam);
    }
}

void CFxtUnit::PaintFrames()
{
    // The panes and the value axis; what they show is drawn over them.
    PaintThroughBitmap([this](CDC* dc) {
        CPen pen(PS_SOLID, 1, SchemeColour(kSlotAxes));
        CPen* oldPen = dc->SelectObject(&pen);
        for (int i = 0; i < geo.paneCount; ++i) {
            const RECT& r = geo.panes[i].paneRect;
            dc->MoveTo(r.left, r.bottom - 1);
            dc->LineTo(r.right, r.bottom - 1);
        }
        dc->MoveTo(geo.valueAxisRect.left, clientRect.top);
        dc->LineTo(geo.valueAxisRect.left, clientRect.bottom);
        // The pen is local to this lambda, so it has to leave the device context before it is
        // destroyed.
        dc->SelectObject(oldPen);
    });
}

// Gives null when the allocation fails, so the caller must test the result.
CUnit* MakeFxtUnit(const UnitCreateInfo& info) { return new (std::nothrow) CFxtUnit(&info); }
