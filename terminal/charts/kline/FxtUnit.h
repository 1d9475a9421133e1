#pragma once
// The K-line unit's model: its bars for one security and period (local or
// from the quote server, paged back through history), the entries computed
// by the formula engine and shown in a stack of panes, the visible window
// with its zoom and scroll, the value ranges and the conversions between
// bars, values and pixels, the event marks, the rise/fall merge and the live
// last bar. Everything here is headless: the painters and the input handlers
// read the unit's components (data, geometry, the drawn line under way,
// input) and call these functions.

#include "terminal/charts/kline/CbFeed.h"
#include "terminal/view/units/Unit.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/bars/KLineBar.h"
#include "terminal/market/QuoteSnapshot.h"

#include "outside/qalcen/CalcRecords.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CalcInterface;
class ISwitchBar;

// Entry kinds.
enum FxtEntryKind : uint8_t {
    FXK_INDICATOR = 0,
    FXK_TRADESYS = 2,
    FXK_COLORK = 3,
    FXK_SPECIAL = 5,
    FXK_GBBQ = 31,
    FXK_THUNDER = 32,
    FXK_GGBW = 33,
    FXK_FC = 34,
    FXK_KLINE = 35,
};

constexpr int kFxtMaxPanes = 16;
constexpr int kFxtMaxSlots = 16;
constexpr int kFxtLines = 16;
constexpr int kFxtSplitCount = 144; // n(n+1)/2 for n = 16
constexpr int kFxtSpecialCharts = 8;
// The bar counts are 16-bit (and so is the engine's input count): never
// more bars than fit with the loader's 600 spare slots.
constexpr int kFxtMaxBars = 30000;
constexpr int kFxtSpareBars = 600;
constexpr int kFxtDateStrip = 16;
constexpr int kFxtTabStrip = 17;
constexpr double kFxtNoMax = -99999999.0;
constexpr double kFxtNoMin = 999999999999.0;

// Names of the special charts, row order.
extern const char* const kFxtSpecialNames[kFxtSpecialCharts];
// "1分钟" ... "年线" by period index.
extern const char* const kFxtPeriodNames[12];
// The '[' / ']' period cycle.
extern const uint8_t kFxtPeriodCycle[12];

// The 32-byte 0x7A placeholder bar, compared as bytes.
const KLineBar& EmptyBar();
bool MatchesEmptyBar(const KLineBar& bar);
inline bool IsEmptyBar(const KLineBar& bar)
{
    // The date word first: real bars never carry the pattern there.
    uint32_t date;
    std::memcpy(&date, &bar, sizeof date);
    return date == 0x7A7A7A7Au && MatchesEmptyBar(bar);
}
// The engine's no-value marker, compared as bytes.
bool IsInvalidValue(float value);

bool IsDayBasedPeriod(int period);
int PeriodIndexOf(int period);
// Minutes per bar of an intraday period (code 8: the multi-minute count).
int MinutesPerBar(int period);

// A stamp no entry had before: an entry takes a new one whenever its range,
// kind or flags are written, and a pane's range keeps the stamps it was
// worked out from (one compare per entry at a tick, not four).
uint32_t FxtNewRangeStamp();

// What a live tick reads of every entry comes first, side by side: a tick
// then touches two cache lines of an entry (three of one it recalculates),
// not five.
struct alignas(64) FxtEntry {
    uint8_t kind = 0;
    uint8_t lineCount = 0;
    // A live bar that changes alone: the entry's values changed only at the
    // newest bar (set by the newest-bar recalculation), and the range parts
    // of the visible bars before it, kept for the next such change
    // (baseFirst < 0: none kept; any whole calculation drops them).
    // newestOnly 2: not even the newest bar's values changed.
    uint8_t newestOnly = 0;
    bool rangeFromBase = false; // maxValue and minValue are the kept parts' and the newest bar's
    // A formula the engine's newest-bar form took at the last tick: the
    // fields of the bar it reads and its parameters' stored values then
    // (the next tick that moves none of those asks the engine nothing).
    bool newestTaken = false;
    uint8_t newestKind = 0;
    int16_t stockNo = -1;
    int32_t formulaNo = -1;
    int32_t newestFormula = -1;
    uint32_t flags = 0;
    uint32_t newestReads = 0;
    int baseFirst = -1, baseCount = 0, baseBars = 0;
    uint32_t rangeStamp = FxtNewRangeStamp();
    FxtEntry* next = nullptr;
    double maxValue = kFxtNoMax;
    double minValue = kFxtNoMin;
    KLineBar* bars = nullptr;  // kinds 35 and 5
    int capacity = 0;          // elements of each buffer
    uint32_t rangeNewest[3] = {}; // bars: the newest bar's high and low bits and whether it is shown

    // (read by a tick that asks the engine, with the lines)
    CalcNewestAt newestAt; // where the engine keeps the lines' calculation

    float* lines[kFxtLines] = {};
    char name[16] = {};
    uint8_t period = 0;
    uint8_t refCount = 0;
    int16_t barCount = 0;      // the count the buffers were sized for
    int16_t highMarkCount = 0;
    int16_t lowMarkCount = 0;
    int16_t highMarks[4] = {};
    int16_t lowMarks[4] = {};
    std::vector<int32_t> baseKeys; // per line its highest and lowest value as sort keys
    // Indicators: the counted lines (index, 0x80 for a stick from zero) and
    // the range of their values before the newest, all lines together.
    std::vector<uint8_t> baseLines;
    double baseMax = kFxtNoMax, baseMin = kFxtNoMin;
    bool baseNegativeZero = false; // a line's highest or lowest before the newest is -0
    float baseHigh = 0, baseLow = 0; // bars: the highest high and lowest low
    bool baseAny = false;
    int16_t baseHighMarkCount = 0, baseLowMarkCount = 0;
    int16_t baseHighMarks[4] = {}, baseLowMarks[4] = {};

    bool HoldsBars() const { return kind == FXK_KLINE || kind == FXK_SPECIAL; }
    bool IsFormula() const { return kind <= FXK_COLORK; }
    bool IsMainChartIndicator() const { return kind == FXK_INDICATOR && (flags & CALC_FLAG_MAINCHART); }
    bool HasRange() const { return !(maxValue - kFxtNoMax < 1 || kFxtNoMin - minValue < 1); }
    // Value j of line k, or the no-value marker outside the buffer.
    float Value(int k, long j) const;
};

// Where a pane title drew one line's name: a click there selects the line.
#pragma pack(push, 1)
struct FxtTitleItem {
    int16_t entry;
    uint8_t line;
    int32_t left, top, right, bottom;
};
#pragma pack(pop)
static_assert(sizeof(FxtTitleItem) == 19);
constexpr int kFxtTitleItems = 58;
constexpr int kFxtGridY = 50;

// What the mouse selected; all zero when nothing is.
struct FxtSelection {
    uint8_t selActive = 0;
    uint8_t selDragging = 0;
    uint8_t selPane = 0;
    uint8_t selKind = 0;
    int16_t selEntry = 0;
    int32_t selValue = 0;
    uint8_t selLine = 0;
    uint8_t selCopy = 0;
    int16_t selAnchor = 0;
    POINT selLastPoint{};
    uint8_t selMoved = 0;
};

// (what a tick compares of a pane and of its first entries in one cache line)
struct alignas(64) FxtPane {
    RECT plotRect{};
    uint16_t entryCount = 0;
    double maxValue = 0;
    double minValue = 0;
    double pixelsPerUnit = 0;
    FxtEntry* entries[kFxtMaxSlots] = {};
    double rawMax = 0;
    double rawMin = 0;
    double rawPixelsPerUnit = 0;
    RECT paneRect{};

    int PlotHeight() const { return plotRect.bottom - plotRect.top; }

    // ---- painting: the value-axis scale and the title hit table ----
    uint8_t scaleValid = 0;
    int32_t unitDivisor = 0;
    double scaleBase = 0;
    double scaleStep = 0;
    double scaleSpan = 0;
    uint8_t gridYCount = 0;
    int16_t gridY[kFxtGridY] = {};
    uint16_t titleItemCount = 0;
    FxtTitleItem titleItems[kFxtTitleItems] = {};
};

struct FxtCaption {
    RECT rect{};
    FxtEntry* entry = nullptr;
    char text[40] = {};
};

// An indicator taken out with Delete or with its pane, for reuse.
struct FxtRemovedIndicator {
    uint8_t kind = 0;
    int32_t formulaNo = -1;
};

// What every K-line unit of the process shares.
struct FxtSharedState {
    int lastVisibleCount = 130;
    int valueAxisWidth = 43;
    int overlaysApplied = 0; // the remembered overlays were applied automatically
    // The last trade system and colour-K formula installed.
    tag_INDEXINFO lastTradeSys{};
    tag_INDEXINFO lastColorK{};
    int hasLastTradeSys = 0;
    int hasLastColorK = 0;
    // Bars at the end of the series that the close-line kinds leave out.
    int trailingBars = 0;
    // The main pane's value at the cursor height, for other windows.
    double cursorMainValue = 0;
};
FxtSharedState& FxtShared();

// A security as the remembered overlays keep it: market and code, found
// again in the security table (which a new login reloads).
struct OverlayKey {
    int16_t market = -1;
    char code[10] = {};
    static OverlayKey Of(const StockRecord* s);
    const StockRecord* Find() const;
    bool Is(const StockRecord* s) const;
};

// The remembered overlaid securities: one memory for the K-line units and
// one for the minute charts. The automatic switches (bit 0x1 the exchange's
// index, 0x2 a warrant's underlying share) are the chart views' commands.
struct OverlayMemory {
    int which = 0; // 0 K-line, 1 minute chart
    int32_t autoMode() const;
    int32_t rememberedAxisMode = 0;
    int16_t rememberedCount = 0;
    OverlayKey lastAutoStock;
    OverlayKey rememberedList[3];
};
OverlayMemory& KLineOverlayMemory();
OverlayMemory& MinuteOverlayMemory();

// 140 x (NetCondition + 1).
int FxtMaxBars();
// The shared pane-height table (user_fx.dat, kept by the shell in the
// layout tables) as floats, and back.
void ReadSharedPaneSplits(float out[kFxtSplitCount]);
void WriteSharedPaneSplits(const float in[kFxtSplitCount]);
// The default table: pane 0 three shares, every other pane one.
void DefaultPaneSplits(float out[kFxtSplitCount]);
// A row that is not finite, rising, above 0 and at most 1 takes its default.
void RepairPaneSplits(float table[kFxtSplitCount]);

// The zoom steps of the Up and Down keys for a slot count w.
int ZoomStepUp(int w);
int ZoomStepDown(int w);

// ---- input: the bar texts, and the windows of later
// subsystems the input opens ----
class CDC;
class CFxtUnit;
class CNewMenu;
class CTitleToolTip;

// The texts of one bar, for the titles, the tip and the bar window.
struct BarInfoTextSet {
    char name[17];
    char time[20];
    char cursorValue[20];
    char open[20];
    char high[20];
    char low[20];
    char close[20];
    char volume[20];
    char amount[20];
    char amountCount[20];
    char change[20];
    char changePercent[20];
    char amplitude[20];
    char reference[20];
    char turnover[20];
    char freeFloat[20];
};

// The shared bar and close the day-detail window reads.
struct FxtDayShare {
    KLineBar dayBar{};
    float previousClose = 0;
    void* detailWindow = nullptr; // set while the day-detail window runs
};
FxtDayShare& FxtDayShared();

// The trade system and colour K shown last, carried to the next unit.
struct FxtSignalMemory {
    const tag_INDEXINFO* lastTradeSystem = nullptr;
    const tag_INDEXINFO* lastColorK = nullptr;
    char lastTradeSystemName[15] = {};
    char lastColorKName[15] = {};
    COLORREF drawnLineColor = 0x00FFFF;
    int tabPosition = 0;     // the '*' and '/' place in the tab list
    int paneTurn = 0;        // the default-name turn of new panes
};
FxtSignalMemory& FxtSignals();

// The hover text of one capital-change record, empty for other categories.
std::string CapitalChangeText(const CapitalChangeRecord& record, bool cashInCents);
// The context menu's resource, registered at the first right click.
constexpr UINT kFxtMenuResource = 475;
void RegisterKLineMenu();
// The main frame's Escape for a chart view: true when the view's active
// K-line unit took it (its cursor was shown and is hidden now).
class CTerminalView;
bool ChartViewTakesEscape(CTerminalView* view);
// Ctrl, Shift and Alt as Qt modifier bits.
unsigned FxtKeyModifiers();

// The unit's data: the bars as read and as shown, the entries with their
// computed lines and buffers, the engine's input, the loader's state and
// the records that mark bars (capital changes, profiles, titles).
struct FxtData {
    // The entries, the security's own bars first; its bars are the first
    // entry's.
    FxtEntry* entryList = nullptr;
    int16_t barCount = 0;
    std::vector<CalcBarRecord> calcData;
    int firstCalcDone = 0;
    FxtRemovedIndicator removedIndicators[16];
    int16_t removedCount = 0;
    // The loader's own.
    std::vector<KLineBar> sourceBars;
    int trimmedEmptyBars = 0;
    int priceHas3Decimals = 0;
    std::vector<uint8_t> stickScratch;
    int elapsedBars = 0;
    int barsLoaded = 0;
    int awaitingBars = 0;
    int allBarsLoaded = 0;
    int requests = 0;     // K-line requests sent
    int requestFirst = 0; // bars back from the newest the last request asked from
    std::vector<CapitalChangeRecord> capChangeRecords;
    int capChangeCount = 0;
    std::vector<ProfileEntry> profileRecords;
    int profileCount = 0;
    std::vector<uint8_t> ggbwTitles; // 104-byte records
    int ggbwCount = 0;
    std::vector<uint8_t> mineTitles; // 156-byte records
    int mineTitleCount = 0;
    // The merge and the live bar.
    std::vector<KLineBar> cycleSourceBars;
    int cycleSourceCount = 0;
    int16_t lastSeenStock = -1;
    uint32_t lastSeenVolume = 0;
    float lastSeenAmount = 0;
    // The volumes and amounts of the day's bars before the running one,
    // summed once for its ticks (liveSumsBars < 0: not summed; a whole
    // recalculation drops them, as the bars may have changed).
    int liveSumsBars = -1, liveSumsEarlier = -1;
    double liveSumVolumes = 0, liveSumAmounts = 0;
    // What a tick looks up of the bound security and of the day's sessions,
    // kept while the record, its code and market, the period and the
    // sessions stay (LiveKeysOf brings them up to date).
    struct LiveKeys {
        const StockRecord* stock = nullptr;
        char code[sizeof StockRecord::code] = {};
        int market = -1, stockMarket = -1, period = -1, multiple = -1;
        bool sme = false;           // TableState().smeBoard
        TradeSessions sessions{};
        bool lots = false;          // IsLotTraded
        int barStockKind = 0;       // PluginBarSecurityOf
        bool barIndex = false;
        int totalBars = 0;          // GetTotalBarCount
    } live;
    // The last tick's engine stamp, bar count and converted bars before the
    // newest and newest (valid false: none yet).
    struct NewestTick {
        bool valid = false;
        uint64_t stamp = 0;
        int count = 0;
        const CalcBarRecord* records = nullptr;
        CalcBarRecord before{}, newest{};
    } newestTick;
};

// The unit's geometry: the stack of panes and its height table, the
// enlarged and the active pane, the bar columns of the visible window, the
// value axis and the percent scale.
struct FxtGeometry {
    // Panes.
    int16_t paneCount = 1;
    int16_t paneCountSaved = 1;
    int zoomedPane = 0;
    int16_t zoomedPaneSlot = -1;
    char zoomedPaneName[15] = {};
    FxtPane panes[kFxtMaxPanes];
    float paneSplits[kFxtSplitCount] = {};
    int16_t activePane = 0;
    int16_t activePaneSaved = 0;
    int panesDirty = 1;
    // The visible window and its columns.
    int wantedSlots = 0;
    int defaultSlots = 0;
    int visibleCount = 0;
    int firstVisible = 0;
    int lastVisible = 0;
    int altFirstVisible = 0;
    int altLastVisible = 0;
    double barWidth = 0;
    double barGap = 0;
    std::vector<int> barX;
    std::vector<int> gridX; // the vertical grid of the date axis
    int gridCount = 0;
    int barsDirty = 1;
    // The value axis and the percent scale.
    int axisMode = 0;
    RECT valueAxisRect{};
    int narrowPercent = 0;
    double pctMax = 0;
    double pctMin = 0;
    double pctScale = 0;
    // Painted labels.
    int labelHalfHeight = 0;
    RECT periodLabelRect{};
    RECT zoomBoxRect{};
    // The date strip's labels and ticks as last drawn (before the cursor
    // label), with a key of everything they are drawn from: a mouse move
    // redraws the strip, and its labels cost more than the rest of the move.
    std::vector<uint32_t> dateLabelPixels;
    uint64_t dateLabelKey = 0;
    // The same for the value-axis strip, with each pane's grid rows.
    std::vector<uint32_t> valueLabelPixels;
    std::vector<int16_t> valueLabelGrid;
    uint64_t valueLabelKey = 0;
    std::vector<POINT> pointBuffer; // the polylines' points
    // What each pane's range was last worked out from and what it gave
    // (CalcPaneRange), so that a live bar leaves the panes whose entries
    // kept their ranges as they are.
    // (each slot's keys side by side, what a tick compares in one cache
    // line and the first two slots in another)
    struct alignas(64) PaneRangeFrom {
        struct Slot {
            const FxtEntry* entry = nullptr;
            uint32_t flags = 0;
            uint8_t kind = 0;
            uint32_t stamp = 0;
            double max = 0, min = 0;
        } slot[kFxtMaxSlots];
        bool valid = false;
        int height = 0, axisMode = 0, entryCount = 0;
        double listMax = 0, listMin = 0; // the bound security's entry
        uint32_t listStamp = 0;
        double gave[6] = {}; // maxValue, minValue, pixelsPerUnit and the raw three
    };
    PaneRangeFrom paneRangeFrom[kFxtMaxPanes];

    // The columns from the first visible bar; null without bars.
    const int* VisibleX() const
    {
        return barX.empty() || firstVisible < 0 || firstVisible >= static_cast<int>(barX.size()) ? nullptr
                                                                                               : &barX[firstVisible];
    }
};

// The unit's input state: the cursor of the mouse and of the keys, the
// buttons, the pan and box drags, a boundary drag, the confined mouse and
// what is selected.
struct FxtInput {
    // The mouse cross-hair and the key cursor.
    int mouseCrossOn = 0;
    POINT mouseCrossPt{};
    int keyCursorOn = 0;
    POINT keyCursorPt{};
    int keyCursorIndex = 0;
    int crossShown = 0;
    POINT crossAt{};
    int homePresses = 0;
    int endPresses = 0;
    // The bar under the cursor and the value at its height.
    KLineBar cursorBar{};
    int cursorIndex = -1;
    float cursorValue = 0;
    // The span marked with the keys.
    int spanStart = -1;
    int spanEnd = -1;
    // Buttons and drags.
    int mouseButtonDown = 0;
    POINT lastMouse{-1, -1};
    int leftDown = 0;
    int rightDown = 0;
    int panMode = 0;
    int dragPane = 0;
    int dragStartBar = 0;
    double dragStartValue = 0;
    POINT pressPoint{};
    int boxing = 0;
    POINT boxStart{};
    POINT boxEnd{};
    int splitDragging = 0;
    int splitPane = 0;
    int splitLineY = -1; // the boundary line last drawn during a drag
    int cursorChanges = 0;
    int cursorShape = 0; // Qt cursor shape last set
    RECT mouseClip{};
    int mouseClipped = 0;
    // What the mouse selected.
    FxtSelection selection;
    int selectionMarksShown = 0;
};

// The drawn line being placed or moved: the armed tool, its pane and the
// anchors placed so far.
struct FxtDrawing {
    int placing = 0;
    int tool = 0; // the tool's command, 0 none
    int point = 0; // anchors placed
    int pane = 0;
    RECT paneRect{};
    const KLineBar* paneBars = nullptr;
    POINT anchors[3]{};
    int dragStarted = 0;
    COLORREF colourOverride = 0xFFFFFFFF; // the colour of a line being moved; none
    // No tool, nothing placed (the pane's bars stay).
    void Clear();
    // 1 when every anchor is placed: a three-point tool needs its third.
    int Complete() const;
};

class CFxtUnit : public CUnit {
public:
    explicit CFxtUnit(const UnitCreateInfo* info);
    ~CFxtUnit() override;

    // ---- life cycle and settings ----
    int LoadPaneSplits();
    void StorePaneSplits();
    void FillIndicatorBar();
    int maxBars() const { return m_maxBars; }
    // The period and multiple the unit asks for.
    void SetPeriod(int code);
    int PeriodMultiple() const;

    // ---- entries ----
    FxtEntry* AddEntry(int kind, int formulaNo, int stockNumber);
    FxtEntry* FindEntry(int kind, int formulaNo, int stockNumber);
    FxtEntry* AddEntryByName(int kind, const char* name, int stockNumber);
    FxtEntry* AddEntryForStock(int kind, const char* name, const char* code, int marketByte);
    int ReleaseEntry(FxtEntry* entry);
    void RemoveEntry(int pane, FxtEntry* entry, int force);
    void RemoveOverlays();
    void SizeEntryBuffers(FxtEntry* entry, int n);
    void ResizeAllBuffers(int n);
    void FreeAllEntries();
    void CalcAllEntries();
    void SetPaneIndicator(int pane, int formulaNo, int kind, int calculate);
    // Message 1135: kind 1 trade system, 2 colour K. 1 done, 0 refused or
    // unknown (the message then goes to the base).
    int InstallSignalFormula(int which, int formulaNo);
    int EntryCountOfList() const;
    // The security an entry is computed for (its stockNo, -1 the bound one).
    int16_t EntryStock(const FxtEntry* e) const { return e->stockNo < 0 ? stockNo : e->stockNo; }

    // ---- geometry ----
    void LayoutPanes();
    int LayoutBars(int recalcPanes, int keepWindow);
    int ScrollBars(int delta, int recalcPanes);
    int CalcEntryRange(FxtEntry* entry, int first);
    int CalcPaneRange(int pane);
    void CalcPercentRange(int pane);
    int ValueToY(int pane, double value, int slot) const;
    int PercentValueToY(int pane, double value, int slot) const;
    double YToValue(int pane, int y) const;
    int XToBarOffset(int x) const;
    int XToBarIndex(int x) const;
    POINT BarPoint(int offset) const;
    int FindBarByDate(int32_t date) const;
    // Up and Down: 1 the zoom changed, 0 nothing, 2 older bars were asked for.
    int ZoomIn();
    int ZoomOut();
    int PlotWidth() const;
    const int* visibleX() const { return geo.VisibleX(); }

    // ---- loading ----
    uint8_t LoadBars(int isReply);
    int UsesLocalDayData() const;
    // An overlay's bars aligned to our dates.
    int LoadOverlayBars(FxtEntry* entry);
    int ReadOverlayBarsByDate(FxtEntry* entry);
    // Every overlay's bars: LoadOverlayBars of each.
    void LoadOverlays();
    void ApplyMarks();

    // ---- after loading ----
    void ApplyCycleMerge(uint8_t build);
    void UpdateLiveBar();
    const FxtData::LiveKeys& LiveKeysOf();

    KLineBar* bars() const { return data.entryList ? data.entryList->bars : nullptr; }
    const KLineBar& Bar(int i) const { return data.entryList->bars[i]; }

    // ---- fields ----
    int activeFrame = 0;
    QuoteSnapshot quote{};
    ExtQuoteSupplement extQuote{};
    std::string tipText;
    std::unique_ptr<ISwitchBar> indicatorBar;
    int indicatorBarItems = 0;
    int overlayPenNo = 29;
    int overlayBrushNo = 17;
    int hasOverlay = 0;
    int periodChartKind = 0;
    int periodCycleIndex = 6;
    int periodChangedByKey = 0;
    uint8_t period = 4;
    uint8_t periodIndex = 5;
    FxtCaption tradeSysCaption;
    FxtCaption colorKCaption;
    int hasSignalCaption = 0;
    int hasColorK = 0;
    int overlapMode = 0;
    int overlapCount = 0;
    int fixedDateRightsKind = 0;

    // The pane boundaries and the value axis line, through the unit's bitmap.
    void PaintFrames();

    // ---- input: messages, keys, mouse, menu, tips and commands ----
    // The unit's own messages past the base's; true when handled (*result).
    bool HandleInputMsg(uint32_t message, uint32_t wParam, uint32_t lParam, int* result);
    int ResetAndRequest(uint32_t wParam);
    int TakeBarReply(uint32_t sub);
    int QuoteRefresh();
    void PaintScreenCursor(CDC* dc);
    // The date and value axes' labels for a point (relative to the unit;
    // -1 none) straight on the screen, and the pane titles when asked.
    void DrawCursorLabels(CDC* dc, int x, int y, bool titles);
    int OpenDayDetail(uint32_t wParam);
    int IntervalStats(uint32_t wParam);
    void SetPaneCount(int count, int keepZoom);
    int StepOneDay(uint32_t next);
    void RecalcSelectedEntry();
    void PushRemoved(const FxtEntry* e);
    void Repaint() { ProcessMsg(15, 0, 0); }
    // Keys.
    int OnKeyDown(uint32_t key, uint32_t repeat);
    int OnChar(uint32_t ch);
    void UpdateCursor();
    void HideCursor();
    void MovePointerAway();
    void StepCursor(int step, uint32_t repeat, bool shift);
    void HomeOrEnd(bool home, bool ctrl);
    void MarkSpan();
    void DeleteSelection();
    void StepTabList(bool next);
    // Mouse and cross-hair.
    void XorCrossHair(CDC* dc);
    void ClearCrossHair(CDC* dc);
    int HitTest(int x, int y);
    int HitSignalMark(int pane, int slot, int bar, int x, int y);
    int OnMouseMove(CDC* dc, int x, int y);
    int OnLButtonDown(CDC* dc, int x, int y);
    int OnLButtonUpInput(CDC* dc, int x, int y);
    int OnLButtonDblClk(CDC* dc, int x, int y);
    int OnRButtonDown(CDC* dc, int x, int y);
    void ConfineMouse(const RECT* unitRect);
    void StartPan(int x, int y); // relative to the unit
    void FreeMouse();
    void ClearSelection() { input.selection = FxtSelection{}; }
    void DrawCrossAt(CDC* dc, POINT p);
    void EraseCrossHair(CDC* dc);
    void ClampToClip(int* x, int* y) const;
    int PaneAt(int y) const; // y relative to the unit
    // Context menu.
    int HitRegion(int x, int y);
    int OnContextMenu(CDC* dc, int x, int y);
    bool MenuState(KLineMenuState* state) const override;
    // Tips, bar texts, the cost-distribution feed and the period.
    int BuildHoverTip(int x, int y);
    void BuildBarInfoTexts(int barIndex);
    void UpdateInfoDialog();
    void ShowInfoDialog();
    void CloseInfoDialog();
    bool InfoDialogOpen() const;
    void FillCbFeed(int y, int barIndex);
    void SetPeriod(int period, int reload);
    void ShowHoverTip(const char* text);
    // A bar's date as yyyymmdd (minute bars: the year found back from the end).
    int32_t BarDate(int i) const;
    // Indicator, trade-system and colour-K commands, boundaries, pan.
    void AddIndicatorByCommand(int command, int useSavedPane);
    void AdjustSelectedFormula();
    void OnActivePaneIndicator(int command);
    void OnSelectionCommand(int command, int lParam);
    void ChooseSignalFormula(int command);
    int HasSignalFormula() const;
    void RemoveSignalFormulas();
    void RememberSignalFormulas();
    void RestoreSignalFormulas();
    int RecalcEntry(FxtEntry* entry);
    void ChooseDrawnLineColor();
    int HitTestPaneBoundary(POINT pt);
    void MovePaneBoundary();
    void SetPanMode(int on);
    // The destructor's: frees the mouse, keeps the signal formulas' names.
    void EndInput();

    // ---- drawn lines (FxtDrawn*.cpp) ----
    void PaintDrawnLine(CDC* dc, int index, int final, int rop);
    void PaintRegression(CDC* dc, int leftX, int rightX, int index, int tool, int rop, int squares);
    int BeginDrawnLine(CDC* dc, POINT pt);
    void TrackNewLine(CDC* dc, POINT pt, int index);
    void MoveDrawnLine(CDC* dc, POINT pt);
    void MoveDrawnAnchor(CDC* dc, POINT pt);
    POINT AnchorToPoint(int index, int anchor) const;
    void PointToAnchor(POINT pt, int index, int anchor);
    void PaintDrawnLines(CDC* dc);
    int FindDrawnLineAt(int pane, POINT pt);
    int HitTestDrawnLine(int pane, POINT pt, int index);
    // Whether pane shows record index.
    bool PaneShowsLine(int pane, int index) const;
    void OnDrawToolCommand(int command);
    int GetDrawTool() const { return drawing.tool; }
    int OnLButtonUp(CDC* dc, int x, int y);
    // A press while a tool is armed.
    void PlaceLinePress(CDC* dc, POINT pt);
    void SetUnitCursor(int qtShape);
    // A button's release: the mouse freed; true when it ended a pan or
    // date-strip drag.
    bool EndPanDrag();
    // The first move of a line drag: the anchors from the record.
    void StartLineDrag(int index, int cursor);
    // Price per bar from P0 to P1; 1e9 on one bar.
    float SlopeOfAnchors() const;
    void CompleteLine();
    void DeleteDrawnLine(int index);
    void DropDraggedEntry(int x, int y);
    // A point equal to the unit's top-left corner is unset.
    bool PointSet(POINT p) const { return !(p.x == rect.left && p.y == rect.top); }
    POINT Unset() const { return POINT{rect.left, rect.top}; }

    FxtData data;
    FxtGeometry geo;
    FxtDrawing drawing;
    FxtInput input;

    // ---- overlays and rights (FxtOverlay.cpp) ----
    void AddOverlay(const StockRecord* s);
    void AddOverlayFromPicker();
    int ListAutoOverlays(const StockRecord** out, int max);
    void ApplyOverlayList(int ask);
    void SetRightsMode(int mode);
    // The destructor's: the overlays shown, for the next unit.
    void RememberOverlays();

    // ---- information mines (FxtMines.cpp) ----
    void LoadMineTitles();
    void OnMineTitles(int code);
    void MarkMineBars();
    void ShowInfoPages(int showMine, int showAnnouncements, int selected);

    // ---- text export (the view's export command) ----
    // Writes the bars and indicator values as a tab-separated table to the
    // file (Windows form of the path); the format choice writes the same
    // file. 1 written; 0 when it could not be made or written, which the
    // user has been told.
    int ExportToText(const std::string& path, int format);
    // The table the export writes, CR LF line ends.
    std::string ExportText() const;

    int infoDialogShown = 0; // without a bar window: the texts are kept
    // The texts of the bar last built, for the titles, the tip and the bar
    // window of this unit.
    BarInfoTextSet barTexts{};
    // The cost distribution feed of the screen that placed the unit; null
    // when none feeds one.
    CbFeedRecord* cbFeed = nullptr;
    int firstLoadDone = 0;
    std::shared_ptr<CTitleToolTip> toolTip;

    // ---- painting (FxtPaint*, FxtLines*, FxtSpecial*, FxtAxes*, FxtTitles*) ----
    // The whole unit into dc (the unit's bitmap, client coordinates).
    void PaintUnit(CDC* dc);
    void PaintBars(CDC* dc, int pane, int entrySlot, int chartKind, int scalePane, uint8_t overlayPenLimit,
                   uint8_t overlayBrushLimit);
    void PaintSpanMarks(CDC* dc);
    void PaintPolyline(CDC* dc, int pane, int slot, int line, COLORREF colour, int width);
    void PaintFormulaKLine(CDC* dc, int pane, int slot, int line, int width);
    void PaintStickLine(CDC* dc, int pane, int slot, int line, COLORREF colour, int width);
    void PaintIconLine(CDC* dc, int pane, int slot, int line);
    void PaintTextLine(CDC* dc, int pane, int slot, int line, COLORREF colour);
    void PaintVolumeSticks(CDC* dc, int pane, int slot, int line);
    void PaintSignSticks(CDC* dc, int pane, int slot, int line);
    void PaintSticks(CDC* dc, int pane, int slot, int line, COLORREF colour, int width);
    void PaintLineSticks(CDC* dc, int pane, int slot, int line, COLORREF colour, int width);
    void PaintCircleDots(CDC* dc, int pane, int slot, int line, COLORREF colour, int width);
    void PaintCrossDots(CDC* dc, int pane, int slot, int line, COLORREF colour, int width);
    void PaintPointDots(CDC* dc, int pane, int slot, int line, COLORREF colour, int width);
    void PaintDotChart(CDC* dc, int pane, int slot);
    void PaintRelationChart(CDC* dc, int pane, int slot);
    void PaintSpecialChart(CDC* dc, int pane, int slot);
    void PaintOXColumn(CDC* dc, int column, double price1, double price2, int markKind, double cellScale);
    double SumVisibleVolume(int count) const;
    // 0 rising, 1 falling, 3 level: also the brush of the bar's colour.
    static int BarColour(const KLineBar& bar);
    void DrawTitleStrips(CDC* dc, int x, int y, int toUnitBitmap);
    void DrawPaneTitle(CDC* dc, int pane, int barOffset);
    void DrawPeriodLabel(CDC* dc);
    void DrawDateAxis(CDC* dc, int x, int y);
    // The value at the cursor height on the value axis of the pane under it.
    void DrawPaneCursorValue(CDC* dc, int pane, int x, int y);
    void ComputeGridPositions(CDC* dc);
    void ComputeScaleSteps();
    void ComputePaneScaleStep(int pane);
    void DrawValueAxes(CDC* dc, int x, int y);
    void DrawPaneValueAxis(CDC* dc, int pane, int x, int y);
    void DrawFrames(CDC* dc);
    void DrawPane(CDC* dc, int pane);
    void DrawLastGap(CDC* dc);
    void DrawPriceMarks(CDC* dc);
    // The drawing-function marker 1..4 of a line (at 6 x barCount), else 0.
    int LineMarker(const FxtEntry* e, int line) const;

protected:
    void OnPlaced() override;
    bool OnPaint(bool reload) override;
    int OnReset(uint32_t word) override;
    bool OnRefreshed(int16_t number) override;
    int OnReply(int sub) override;
    int OnKeyRepeat(uint32_t key, uint32_t repeat) override;
    int OnTimer(uint32_t id) override;
    int OnCommand(uint32_t id, uint32_t lParam) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

private:
    void ConstructPanes();
    FxtEntry* NewEntry(int kind, int formulaNo, int16_t stockNumber);
    void FreeEntryBuffers(FxtEntry* e);
    void CompleteFlags(FxtEntry* e, const tag_INDEXINFO* info);
    void FillSignalCaption(FxtEntry* e, const tag_INDEXINFO* info);
    void FeedAndCalc(FxtEntry* e);
    void CopySpecialBars(FxtEntry* e);
    void ClearCursor();
    void PlaceBarsFrom(double slot);
    void RangeAllEntries(int first);
    void RangeAllPanes();
    void ConvertBars();
    void LoadReply();
    void TakeBars(int k);
    int RequestBars();
    void DropTrailingEmpty(bool count);
    void MarkByInterval(FxtEntry* e, const std::vector<int32_t>& dates);
    void MarkIntradayCapital(FxtEntry* e);
    void MarkIntradayByMonthDay(FxtEntry* e, const std::vector<int32_t>& dates, int window);
    void RecalcAfterBarChange(bool layout);
    // The newest bar changed alone (no bar added): its formulas' newest
    // values and the ranges' share of it, the rest kept; whatever cannot be
    // done so is recalculated whole, so the result is RecalcAfterBarChange's.
    // Called by UpdateLiveBar alone, after LiveKeysOf.
    void RecalcNewestBar(bool layout);
    void RangeNewestBar(int first);
    bool RangeNewestOf(FxtEntry* e, int first);
    // The panes whose range would now come out otherwise than it did.
    void RangeMovedPanes();
    const StockRecord* RecordOf(int16_t number) const;
    int RightsBlocksLive() const;
    double DrawCode(const FxtEntry* e, int k) const;

    int m_maxBars = 280;
};

// Makes a K-line unit (the constructor of type 1 in both factories).
CUnit* MakeFxtUnit(const UnitCreateInfo& info);
