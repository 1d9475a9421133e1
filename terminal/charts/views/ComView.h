#pragma once
// The fixed composite screens: intraday and analysis screens with their
// quote column, four full-size single-unit screens and the multi-security
// screens, chosen by one screen code (kind in bits 16-23, tab in bits 8-15,
// Level-2 variant in bits 0-7).

#include "terminal/charts/kline/CbFeed.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/charts/views/ComBaseView.h"

#include <memory>
#include <vector>

enum ScreenKind : int {
    SK_INTRADAY = 0x10000,
    SK_ANALYSIS = 0x20000,
    SK_TICKS = 0x30000,
    SK_PRICE_VOLUME = 0x40000,
    SK_TICK_BY_TICK = 0x50000,
    SK_BID_ASK = 0x60000,
    SK_MULTI_MINUTE = 0x70000,
    SK_MULTI_KLINE = 0x80000,
};

constexpr int kMaxStockList = 6000;
constexpr int kMaxFrames = 80;
constexpr int kTabHeaderHeight = 18;

// One tab of the tab header: its code, captions and the unit it makes.
struct ScreenTab {
    int tabCode;
    const char* caption;
    const char* tip;
    int type;
    int style;
};
// Tab index 0..9 of a tab code; -1 for codes that are no tab.
int TabIndexOfCode(int tabCode);
// The tab of an index in a kind (tab 7 follows the kind); null outside 0..9.
const ScreenTab* ScreenTabAt(int index, int kind);
// The Level-2 header's tabs (variants 1..5).
const ScreenTab* Level2TabAt(int index);

// The document of a chart view: a modified flag and nothing else.
class CComDoc {
public:
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }
    bool OnNewDocument() { return true; }

private:
    bool m_modified = false;
};

class CComView : public CComBaseView {
public:
    explicit CComView(QWidget* parent = nullptr);
    ~CComView() override;

    ViewClass GetViewClass() const override { return ViewClass::Com; }
    int ScreenType() override { return screenKind >> 16; }
    // Trade details (502) asked on an analysis screen show the daily report.
    void ArmDailyList() override { dailyListOnce = 1; }
    // A code typed in a multi-security screen replaces the active frame's security.
    bool TakeSecurity(const char* code, int market) override { return SetMultiFrameStock(code, market, -1) != 0; }
    // Shows the security (ticks screens step to the trade list instead);
    // message 2231 shows the one kept for chart screens.
    void ShowGiven(const SecurityRef& security) override;
    // A screen command that goes with a security; message 2234 takes the
    // one kept for chart screens.
    void ShowWithCommand(const SecurityRef& security, int command) override;
    // Escape first hides the K-line cursor.
    bool TakeEscape() override { return EscapeKey() != 0; }
    int GetCurrentStock() override;
    void ActivateFrame(int nCmdShow) override;
    int TestUnit(int, int) override { return 1; }

    // The tab headers; false when one cannot be made.
    bool OnCreate();
    void OnInitialUpdate() override;
    void OnActivateView(bool activate);

    void CreateUnit(int slot, int stockNumber, int type, int style);
    int BindUnit(int slot, int stockNumber);
    void BuildScreen(int first);
    void SetScreenCode(int code, int stockNumber);
    void ChangeScreen(int code);
    void LayoutUnits(int mode);
    void PlaceUnit(int slot, int left, int top, int right, int bottom, int mode);
    void PlaceWithoutRoom(int slot, int left, int top, int right, int bottom, int mode);
    void PlaceHeaders();
    void AnnounceScreenKind();
    void UpdateTitleAndHistory();
    // The timers the base starts, handed to the units of the screen.
    void OnTimer(UINT_PTR id) override;
    // The quote refresh of what the screen shows (timer 13107).
    void QuoteRefresh();
    // Screen commands 16, 19 and 30 of message 2229; false for others.
    bool RelayScreenCommand(int command);
    // Command 33285: a full single-unit screen goes back to the composite
    // screen it came from, with the unit's tab.
    void ZoomOut();

    // ---- the securities shown, paging and screen commands ----
    // The list Page Up and Page Down walk (count -1 drops it) with its
    // paging context, or zeros.
    void SetStockList(const int16_t* list, int count, int current, const GridListState* state) override;
    int FindInStockList(int market, const char* code) override;
    int GetStockList(int16_t* out, int max) override;
    int SetMultiFrameStock(const char* code, int market, int frame);
    // Esc from the main frame: 1 when the view took it.
    int EscapeKey();
    // The next (or previous) n securities into out; the count written.
    int PageList(int16_t* out, int n, bool forward);
    int FillMultiPage(int16_t* out, int n, bool fromList);
    // The screen of an analysis-function command (0: not one), after
    // taking the security of the code when one is given and known.
    int ScreenCodeForCommand(int command, const char* code, int market);
    // The code fitted to the Level-2-ness of a security.
    int AdjustScreenCode(int code, int stockNumber) const;
    bool ApplyScreenCommand(int command);
    // Shows a security (screen code 0: in the present screen when it can).
    void ShowSecurity(int stockNumber, int code);
    void RefreshAll();
    void ZoomUnit(int slot, bool enlarge);
    // Back (-1) or forward (+1) in the visited securities.
    void HistoryStep(int delta);
    bool CanStepHistory(int delta) const;
    // Window message 2229; false when the command did nothing here.
    bool OnScreenCommand(int command);
    // A window of the paging context moved: the main window fetches it.
    void BroadcastContext();

    // ---- keys, mouse, splitters and commands ----
    void OnKeyDown(WPARAM key, LPARAM repeat);
    void OnKeyUp(WPARAM key, LPARAM repeat);
    void OnChar(WPARAM ch, LPARAM repeat);
    void OnMouse(UINT message, WPARAM flags, int x, int y);
    // The splitter near x: 1 the quote column's, 2 the Level-2 column's, 0 none.
    int SplitterAt(int x) const;
    // The quote column's width for a drag that ended `distance` pixels
    // from its edge.
    static int QuoteColumnWidthFor(int distance, bool hasDS);
    static int Level2ColumnWidthFor(int distance);
    bool OnViewCommand(int id);
    void ExportData();
    void ToggleReplay();
    int SlotAt(int x, int y);
    int IsMulti() const { return screenKind == SK_MULTI_MINUTE || screenKind == SK_MULTI_KLINE; }
    int IsFullSingle() const { return screenKind >= SK_TICKS && screenKind <= SK_BID_ASK; }
    // The XOR line of a splitter drag on the window's surface.
    void DrawSplitterLine(int x);
    int draggingSplitter = 0;

    bool IsComposite() const { return screenKind == SK_INTRADAY || screenKind == SK_ANALYSIS; }
    bool IsBrokerVariant() const { return brokerVariant != 0; }
    ISwitchBar* tabHeader() const { return m_tabHeader.get(); }
    ISwitchBar* level2Header() const { return m_level2Header.get(); }
    CComDoc& document() { return m_doc; }
    const std::string& title() const { return m_title; }

    int unitPanMode = 0;
    int screenCode = 0;
    int previousScreenCode = 0;
    int screenKind = 0;
    int tabCode = 0;
    int level2Variant = 0;
    int rightColumnWanted = 1;
    int rightColumnShown = 1;
    int16_t mainStock = -1;
    int16_t secondStock = -1;
    int16_t secondSlot = -1;
    std::vector<int16_t> stockList;
    int stockListCount = -1;
    int stockListPos = -1;
    int16_t multiStocks[kMaxFrames] = {};
    int16_t multiCount = 1;
    int16_t multiActive = 0;
    int16_t tabIndex = 0;
    int16_t level2TabIndex = 0;
    int dragSplitter1 = 0;
    int dragSplitter2 = 0;
    int dragX = -10;
    int zstStyle = 0;
    int zoomedIn = 0;
    int keepZoom = 0;
    int brokerVariant = 0;
    GridListState listContext{};
    std::vector<int16_t> history;
    int historyNavigating = 0;
    int historyPos = 0;
    // Set by the analysis function 502: the next trade list is a daily K-line list.
    int dailyListOnce = 0;
    // A slot that was built while it had no room (the view not sized yet)
    // keeps the load it missed (1 repaint with reset, 2 reset) until it
    // is first placed with an area.
    int8_t deferredLoad[kMaxUnits] = {};
    // What the screen's K-line units feed its cost distribution unit.
    CbFeedRecord costFeed{};

protected:
    LRESULT OnViewMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;
    bool OnViewKey(UINT message, WPARAM key, LPARAM repeat) override;
    bool OnViewMouse(UINT message, WPARAM flags, int x, int y) override;
    CommandState QueryOwnCommand(UINT id) override;

private:
    // The messages that show securities and pass time and replay on; false
    // for others.
    bool OnShowMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool FindInList(int number) const;
    // The terminal's current security becomes mainStock.
    void FollowMainStock();
    // Every unit but the second chart to the security (reference index for
    // the index trend).
    void BindAllButSecond(int stockNumber);
    void ApplyTenLevelChange();
    void TakeCode(int code);
    void AddHeaderTabs();
    void TabUnitOf(int tab, int* type, int* style) const;
    void LinkCostFeed(CUnit* unit);
    int MainType() const { return screenKind == SK_INTRADAY ? 0 : 1; }
    int MainStyle() const { return screenKind == SK_INTRADAY ? zstStyle : 100; }
    void ReplaceMainCharts();

    std::unique_ptr<ISwitchBar> m_tabHeader;
    std::unique_ptr<ISwitchBar> m_level2Header;
    CComDoc m_doc;
    std::string m_title;
};

// Opens a new chart view (the "Com" view kind's opener): document, view,
// headers, registration and the first screen. Null when it failed.
CComView* OpenComView();
// Registers the chart view kinds with the terminal's view kinds.
void RegisterChartViewKinds();
