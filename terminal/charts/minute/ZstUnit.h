#pragma once
// The minute (intraday) chart unit, type 0 of the chart screens: one
// security's price, average and volume minute by minute for today or one
// past day, with up to three overlaid securities, up to nine earlier days
// placed before today, and the news mines of the information service.
//
// Every series is a fixed array inside the unit (the factory allocates the
// unit whole); replies are parsed straight into them. The geometry is
// recomputed at every paint (ComputeLayout), the scale after every change
// of data (CalcScale); both run without a window, so the loading, the
// scale and the conversions can be driven headless. GUI thread only.

#include "terminal/view/units/Unit.h"
#include "terminal/market/bars/KLineBar.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/link/HqCodec.h"

#include "outside/vistome/Vistome.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

constexpr int kZstPoints = 1500;     // the most minutes of any market's day
constexpr int kZstMaxOverlays = 3;
constexpr int kZstMaxDays = 10;      // past-day series (nine shown at most)
constexpr int kZstMaxAxisSessions = 40;
constexpr int kZstMineCacheSize = 6000;
constexpr int kZstMineSeconds = 45;  // life of a cached title list
constexpr int kZstNewsTitles = 350;

// Request sub-numbers of the unit (the reply comes back with the same).
enum ZstSub : int {
    ZST_SUB_TREND = 0,
    ZST_SUB_VALUES = 1,   // 1308
    ZST_SUB_PAIRS = 2,    // 1307
    ZST_SUB_OVERLAY = 10, // 10..12 exchange overlays
    ZST_SUB_DS_OVERLAY = 15,
    ZST_SUB_DAY = 20,     // 20..29 past days
};

// Hand-picked overlays shared by every minute chart (the auto-overlay
// flags are ChartGlobals().minuteOverlay.flags: bit 0 the market index,
// bit 1 a warrant's underlying shares).
struct ZstOverlaySettings {
    int16_t count = 0;
    StockRecord* stocks[kZstMaxOverlays] = {};
};
ZstOverlaySettings& ZstOverlays();
uint32_t& ZstAutoOverlayFlags();

// The per-security title cache of the information mines (security numbers
// 0..5999), shared by all minute charts for the program run.
struct ZstMineCacheEntry {
    int32_t stamp = 0; // seconds of the day
    int16_t count = 0;
    std::vector<ext_info_title> titles;
};
ZstMineCacheEntry* ZstMineCache(int stockNumber);
void ClearZstMineCache();

// The shell's market buttons (connect.cfg [GUISet] GUIMarket%02d), GBK.
std::vector<std::string>& ZstMarketButtons();
// Whether the auxiliary-area bar is shown (the shell keeps it current).
bool& ZstAssistBarVisible();
// The main frame's instant-broadcast state: 0 none, 1 new, 2 present.
int& ZstBroadcastState();
// What the chart reads: the frame's state through the shell's hooks when
// they are set, else the two values above.
bool ZstAssistShown();
int ZstBroadcastNow();

// Searches the bars from the last back for date: the date of the bar before
// it; when it is the first bar or absent, the previous weekday of date.
int PrevTradingDate(const KLineBar* bars, int count, int date);

#pragma pack(push, 1)
// One mine slot: the titles of one minute.
struct ZstMineSlot {
    int16_t minute;
    int16_t count;
    int16_t first;
    int16_t kind; // 1 when the first title's first value is 0
    int16_t type;
};
#pragma pack(pop)
static_assert(sizeof(ZstMineSlot) == 10);

// Pixel geometry of the panes, unit-relative.
struct ZstGeometry {
    int top = 0;
    int middle = 0;       // price-pane middle
    int priceBottom = 0;  // = volume-pane top
    int volumeBottom = 0; // = lower-pane top
    int bottom = 0;
    int left = 0;
    int right = 0;
    int priceLines = 1;   // per half
    int volumeLines = 1;
    int lowerLines = 1;
    bool threePanes = false;
    bool tooSmall = false;
};

class CTitleToolTip;
class CZstUnit;
namespace plat {
class Dialog;
}

class CZstUnit : public CUnit {
public:
    explicit CZstUnit(const UnitCreateInfo* info);
    ~CZstUnit() override;

    // Data and requests.
    void Load(int replyArrived, int sendRequest);
    void UpdateLastMinute();
    void UpdateReferencePrice();
    void ApplyOverlayList();
    int CollectOverlays(StockRecord** out, short max);
    static int HaveSameSessions(const StockRecord* a, const StockRecord* b);
    int GetDayDate(int day) const;
    int GetOverlayCount() const { return overlayCount; }
    StockRecord* GetOverlay(int i) const { return i >= 0 && i < overlayCount ? overlays[i] : nullptr; }
    // The quote reply of a sub-number; 1 when the sub is the unit's.
    int OnReply(int sub) override;
    // Reply bodies come from the link's buffers; tests may feed one here.
    void SetReplyBody(const uint8_t* body, int length);

    // Layout and scales.
    void ComputeLayout();
    void CalcScale();
    int XToMinute(int x) const;
    int MinuteToX(int minute, int day) const;
    int PriceToY(double price) const;
    int PriceYAtX(int x) const;
    // The point drawn at a minute of the axis (0-based).
    int PointIndexAt(int minute) const;
    int SpecialToY(double value) const;
    int VolumeToY(double value, int mode) const;
    int AuxToY(double value) const;
    int PairToY(double value) const;
    int PairDiffToY(int value) const;

    // Information mines.
    void RequestMines();
    void OnMineTitles(uint32_t wParam);
    void BuildMineSlots();
    void ShowInfoPages(int showMinePage, int showNewsPage, int item);
    void PostNewsRefresh();
    void StepMine();

    // Input: keys, mouse, cross-hair, range marks, styles, replay, statistics.
    // True when the message was one of the input messages (*result set).
    bool HandleInput(uint32_t message, uint32_t wParam, uint32_t lParam, int* result);
    int OnKeyDown(uint32_t key);
    int OnChar(uint32_t ch);
    int OnMouse(uint32_t message, int x, int y);
    void MoveCursorByKey(int kind, int step);
    // Cross-hair in XOR on the owner's surface (unit coordinates).
    void ShowCursor(int x, int y);
    void HideCursor();
    // The cross-hair's two lines in XOR at p, the unit's origin at (ox, oy)
    // of the DC; drawing them again erases them.
    void XorCross(CDC* dc, int ox, int oy, POINT p) const;
    // Day offset back from today and minute of day under x.
    void XToDayMinute(int x, int* dayOffset, int* minute) const;
    int Replay(uint32_t message, uint32_t wParam);
    void SwitchStyle(int previous);
    void AddOverlay();
    void RemoveOverlays();
    // Opens the interval statistics window for a span and runs it modally.
    void OpenIntervalStats(int endDay, int endMinute, int startDay, int startMinute);
    void IntervalStats(int whole);
    // The x of the last displayed point.
    int LastPointX() const;

    // Drawing.
    void Paint();
    // The whole unit onto a DC in unit coordinates (the paint without the copy).
    void PaintTo(CDC* dc);
    void DrawFrame(CDC* dc);
    void DrawChart(CDC* dc);
    void DrawAxisLabels(CDC* dc, int kind);
    void DrawAxisMark(CDC* dc, int kind, int show, int value);
    void DrawCursorInfo(CDC* dc, int x, int toScreen);
    void DrawRangeMarks(CDC* dc);

    // ---- state (read by the tests and the screens) ----
    int cursorMode = 0;
    int replayActive = 0;
    int displayedCount = 0;
    int fullDay = 1;
    int loadedCount = 0;
    ZstGeometry geo;
    double reference = 0;

    QuoteSnapshot quote{};
    uint8_t quoteExtra[140] = {};

    MinutePoint points[kZstPoints] = {};
    float aux[kZstPoints] = {};

    int16_t axisOpen[kZstMaxAxisSessions] = {};
    int16_t axisClose[kZstMaxAxisSessions] = {};
    int axisCount = 0;
    int axisCurrent = 0;
    int axisMinutes = 0;

    int specialIndex = 0;
    int dataLoaded = 0;
    int cursorShown = 0;
    int cursorDrawn = 0;
    POINT cursorPos{0, 0};
    uint32_t baseVolume = 0;
    int currentMinuteAtLoad = -1;
    int totalMinutes = 0;
    int notToday = 0;
    int firstDayToggle = 0;
    int titleHighlight = 0;
    int blink = 0;
    int rangeMark[2] = {-1, -1};
    POINT lastMouse{0, 0};
    int dragActive = 0;
    POINT dragStart{0, 0};
    POINT dragCurrent{0, 0};
    int bandDrawn = 0;
    POINT bandEnd{0, 0};
    float alertUp = -0.0001f;
    float alertDown = -0.0001f;

    // Scale.
    double pixelsPerMinute = 0;
    double halfRange = 0;
    double specialMax = 1.0;
    uint32_t maxVolume = 0;
    int32_t extraUpper = 0;
    int32_t extraLower = 0;
    double auxUpper = 0.01;
    double auxLower = -0.01;
    int32_t maxPair = 1;
    int outlier = 0;

    // Overlays.
    int16_t overlayCount = 0;
    StockRecord* overlays[kZstMaxOverlays] = {};
    QuoteSnapshot overlayQuotes[kZstMaxOverlays] = {};
    MinutePoint overlayPoints[kZstMaxOverlays][kZstPoints] = {};

    // Past days.
    int multiDay = 0;
    int pastDays = 0;
    MinutePoint dayPoints[kZstMaxDays][kZstPoints] = {};
    float dayHead[kZstMaxDays] = {};
    int32_t dayDate[kZstMaxDays] = {};

    // Mines.
    std::vector<ext_info_title> mineTitles;
    int mineCount = 0;
    ZstMineSlot mineSlots[kZstPoints] = {};
    int mineSlotCount = 0;
    int selectedMine = -1;
    int openAfterLoading = 0;
    std::unique_ptr<ext_ggbw_title[]> newsTitles;
    int newsCount = 0;
    std::string tooltipText; // GBK, what the mine tooltip shows
    bool tooltipActive = false;

    // Clickable rectangles drawn by the title line and the left axis.
    RECT panelGlyph{};
    RECT firstDayIcon{};
    RECT broadcastIcon{};
    RECT marketButtons[10] = {};
    int marketButtonCount = 0;
    int layoutMenu = 0;

    // Series helpers (the two pair values live in the point's carried bytes).
    static int32_t PairFirst(const MinutePoint& p);
    static int32_t PairSecond(const MinutePoint& p);
    static void SetPairs(MinutePoint& p, int32_t first, int32_t second);

protected:
    bool OnPaint(bool reload) override;
    int OnReset(uint32_t word) override;
    bool OnRefreshed(int16_t number) override;
    int OnKey(uint32_t key) override;
    int OnTimer(uint32_t id) override;
    int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam) override;

private:
    int CurrentMinuteIndex();
    void RepairPoints(int count);
    void FixDay(int day);
    void FixOverlay(int i);
    void SendTrend();
    void SendOverlays();
    void SendPastDays();
    void ReadOfflineCaches();
    void Refresh();
    void OnTick(int isQuote);
    bool ReplyOf(int link, const uint8_t** body, int* length) const;
    bool IsFuture() const;
    void BuildAxisSessions();
    double LastPriceOr(const QuoteSnapshot& q, const MinutePoint* series, int at) const;
    void DrawSeriesLine(CDC* dc, const MinutePoint* series, int first, int last, int day, int pen, int what,
                        double scale);
    void DrawTitle(CDC* dc);
    void DrawVolumeBars(CDC* dc, const MinutePoint* series, int first, int last, int day, double head);
    void DrawMines(CDC* dc);
    int MinuteOfPoint(int i) const;
    std::string MineTipText(int slot) const;

    // Shows or hides the mine tooltip with tooltipText.
    void UpdateTip(bool active);

    std::unique_ptr<CTitleToolTip> m_tip;
    const uint8_t* m_testBody = nullptr;
    int m_testLength = -1;
};

CUnit* MakeZstUnit(const UnitCreateInfo& info);
