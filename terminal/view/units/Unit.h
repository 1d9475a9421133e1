#pragma once
// The unit: a plain object that owns a rectangle of its chart view, is bound
// to one security, paints itself and issues its own quote requests. The view
// drives it only through ProcessMsg with numbered messages and two 32-bit
// parameters; the unit talks back with window messages to its view.

#include "terminal/market/StockKind.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockRecord.h"
#include "terminal/market/TradeClock.h"

#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <functional>
#include <memory>

class CDC;
class CUnit;
namespace plat {
class WndWidget;
}

constexpr int kMaxUnits = 50;
constexpr UINT kCmdLeaveZoom = 33285; // the chart screen's command that leaves the enlarged unit

// Unit message numbers (below 1024 the window messages of the same meaning).
enum UnitMessage : uint32_t {
    UM_PLACE = 5,
    UM_PAINT = 15,
    UM_KEYDOWN = 256,
    UM_CHAR = 258,
    UM_COMMAND = 273,
    UM_TIMER = 275,
    UM_MOUSEFIRST = 512,
    UM_MOUSEMOVE = 512,
    UM_LBUTTONDOWN = 513,
    UM_LBUTTONUP = 514,
    UM_LBUTTONDBLCLK = 515,
    UM_RBUTTONDOWN = 516,
    UM_RBUTTONUP = 517,
    UM_MOUSELAST = 517,
    UM_KLINE_PERIOD = 1124,
    UM_KLINE_AXIS = 1125,
    UM_KLINE_SPECIAL = 1126,
    UM_OVERLAY_PICK = 1127,
    UM_INDEX_PARAM = 1128,
    UM_INDEX_CHOICE = 1129,
    UM_INDEX_SELECT = 1130,
    UM_KLINE_LINE_COLOUR = 1131,    // choose the drawn lines' colour
    UM_KLINE_SELECTED_INDEX = 1132, // the selected indicator into the selected pane
    UM_KLINE_PANE_INDEX = 1133,     // indicator wParam into the active pane
    UM_KLINE_PANE_SPECIAL = 1134,   // special chart wParam into the active pane
    UM_KLINE_SIGNALS = 1135,        // 0 removes the signal formulas, 1 and 2 install one
    UM_INDEX_EDIT = 1136,
    UM_INDEX_USAGE = 1137,
    UM_KLINE_DELETE_MARK = 1138,
    UM_KLINE_RECALC_ENTRY = 1139,   // the selected entry's parameters changed
    UM_IS_KLINE = 1141,             // answered 1 by a K-line unit
    UM_HISTORY_RECALL = 1142,
    UM_INTERVAL_STATS = 1143,
    UM_WINDOW_COUNT = 1145,
    UM_RIGHTS = 1149,
    UM_OVERLAY_REMOVE = 1152,
    UM_MULTIDAY = 1153,
    UM_OVERLAY_AUTO = 1154,
    UM_REFRESHED = 2233,
    UM_REPLAY = 2244,
    UM_REPLAY_ON = 2245,
    UM_REPLAY_STEP = 2246,
    UM_LIMIT_AXIS = 2247,
    UM_PENDING_PERIOD = 2249,
    UM_PENDING_INDEX = 2250,
    UM_MINE_MARKS = 2259,
    UM_RELATED = 2263,
    UM_ZST_STATS = 2264,
    UM_REPLY = 4045,
    UM_BIND = 5084,
    UM_GET_STOCK = 5085,
    UM_RESET = 5086,
    UM_REREAD_QUOTE = 5088,
    UM_ACTIVE_FRAME = 5089,
    UM_IS_ACTIVE_FRAME = 5090,
    UM_ZST_MODE = 5094,
    UM_SET_DATE = 5095,
    UM_GET_DATE = 5096,
    UM_DAY_STEP = 5097,
    UM_TIME_SYNC = 5099,
    UM_IS_TIME_SYNC = 5100,
    UM_TIME_CURSOR = 5104,
    UM_TIME_STEP = 5105,
    UM_CB_KIND3 = 5106,
    UM_CB_NEW_DATA = 5114,  // the K-line unit has new bars for the chips
    UM_CB_DATA_GONE = 5115, // the K-line unit is about to free or move its bars
    UM_CB_CURSOR = 5116,    // the K-line's cursor bar moved
    UM_LEAVE_MODES = 5136,
    UM_MOUSE_LEFT_UNIT = 6162,
};

// The tool-tip relay event (window message 1031 to a unit's hover tip):
// lParam points to this record of the message the view saw.
constexpr UINT kTipRelayEvent = 1031;
struct TipRelayEvent {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// What the chart menus show of a K-line unit. The K-line unit answers
// through CUnit::MenuState; a unit that does not leaves nothing checked and
// the signal delete disabled.
struct KLineMenuState {
    int period = -1;           // period code (1124)
    int chartMode = -1;        // 0 regular, 1 rise and fall, 2 point and figure
    int drawTool = 0;          // command of the chosen drawing tool, 0 none
    int windowCount = 0;       // indicator windows
    bool hasSignalFormula = false;
};
// The unit's answer, *state cleared first; false when it gives none.
bool QueryKLineMenuState(const CUnit& unit, KLineMenuState* state);

// What a unit needs of its owning view window.
class CUnitHost {
public:
    virtual ~CUnitHost() = default;
    // The window that takes the unit's window messages.
    virtual HWND UnitHostWindow() const = 0;
    // The context of a request a unit sends for the view on the given link:
    // the view's current tag (a new series when it has none yet) and, where
    // the view routes by link, its routing code.
    virtual QuoteRequest UnitQuoteRequest(int link) = 0;
    // A DC on the view's retained surface: the paint under way, or a client
    // DC; given back with ReleaseUnitDC. Null when the view cannot draw.
    virtual CDC* AcquireUnitDC() = 0;
    virtual void ReleaseUnitDC(CDC* dc) = 0;
};

// A host's retained surface as its units draw on it: the DC of the paint
// under way, else one client DC of the target window shared by nested asks
// and dropped with the last give-back.
class CUnitSurface {
public:
    explicit CUnitSurface(plat::WndWidget* target = nullptr);
    ~CUnitSurface();
    CUnitSurface(const CUnitSurface&) = delete;
    CUnitSurface& operator=(const CUnitSurface&) = delete;

    void SetTarget(plat::WndWidget* target) { m_target = target; }
    // Null when there is neither a paint under way nor a target.
    CDC* Acquire();
    // True when the last client DC went (the paint's own DC is not counted).
    bool Release(CDC* dc);
    // While the host paints, its units draw on the paint's DC.
    void BeginPaint(CDC* dc) { m_paintDC = dc; }
    void EndPaint() { m_paintDC = nullptr; }

private:
    plat::WndWidget* m_target = nullptr;
    CDC* m_paintDC = nullptr;
    std::unique_ptr<CDC> m_clientDC;
    int m_depth = 0;
};

// The view's unit table as units see it: the count, then the pointers.
struct UnitTable {
    int16_t count = 0;
    CUnit* units[kMaxUnits] = {};
};

// What a unit is constructed from; the factories fill it on the stack.
// Every word is pointer-sized, in the order the constructor copies them.
struct UnitCreateInfo {
    CUnitHost* ownerView = nullptr;
    intptr_t ownerValue = 0;     // screen code or layout value
    UnitTable* unitTable = nullptr;
    intptr_t slot = 0;
    intptr_t type = 0;           // not stored by the base
    intptr_t style = 0;
    intptr_t inCustomLayout = 0; // 0 fixed screen, 1 custom layout
    intptr_t reserved = 0;
};
static_assert(sizeof(UnitCreateInfo) == 8 * sizeof(void*));

class CUnit {
public:
    explicit CUnit(const UnitCreateInfo* info);
    virtual ~CUnit();
    CUnit(const CUnit&) = delete;
    CUnit& operator=(const CUnit&) = delete;

    // What every unit does with a message: placing, binding and the history
    // date here, the unbound rule, a reloading paint's reset, and a refresh
    // only when it names the unit's own security; the rest goes to the On...
    // handlers below, which are all a unit overrides.
    virtual int ProcessMsg(uint32_t message, uint32_t wParam, uint32_t lParam) final;
    // The base's own answers: placing, binding, the bound number, the history
    // date; 0 for any other message.
    int BaseMessage(uint32_t message, uint32_t wParam, uint32_t lParam);

    // The context of the unit's next request: the view's tag and the
    // routing code (slot + 1) * 256 + sub, for the builder.
    QuoteRequest BeginRequest(int sub, uint8_t mode = kRequestModeUser) const;
    // Paints through a bitmap of the unit's size: the background is filled,
    // draw gets a DC in clientRect coordinates, the result is copied to rect.
    void PaintThroughBitmap(const std::function<void(CDC* dc)>& draw);
    // The frame lines of panel and list units: left and bottom, and right
    // with the quote column on the left in a fixed screen.
    void DrawPanelFrame(CDC* dc) const;
    // Sends a window message to the owning view.
    LRESULT SendToView(UINT message, WPARAM wParam, LPARAM lParam) const;

    RECT rect{};
    CUnitHost* ownerView = nullptr;
    int ownerValue = 0;
    int slot = 0;
    UnitTable* unitTable = nullptr;
    int inCustomLayout = 0;
    int createReserved = 0;
    int style = 0;
    RECT clientRect{};
    int16_t stockNo = -1;
    StockRecord* stock = nullptr;
    int16_t market = 0;
    int priceDecimals = 2;
    // What the bound security is (a share of no index family when unbound
    // or extended); isIndex is its index flag, kept for its many readers.
    SecurityKind kind{};
    int isIndex = 0;
    int historyDate = 0;
    int isExtended = 0;
    TradeSessions sessions{};
    const ExtMarketTimes* extMarketTimes = nullptr;
    // A unit acts on a quote refresh (2233) only when it names its own
    // security; the views then pass it only those and spare the calls for
    // the rest of the reply. A unit that wants every refresh sets this.
    int takesEveryRefresh = 0;
    // The unit's hover tip window (the K-line and minute chart units make
    // one); the view relays the messages it pre-translates to it (1031).
    HWND hoverTip = nullptr;
    // The chart menus' state of a K-line unit; false for any other unit.
    virtual bool MenuState(KLineMenuState* state) const { (void)state; return false; }

protected:
    // How a unit bound to nothing answers.
    enum class UnboundRule : uint8_t {
        None,       // the unit takes every message itself
        Background, // a paint fills the background; the rest is the base's
        Paint,      // a paint is OnPaint(false); the rest is the base's
        PaintOnly,  // a paint is the unit's as when bound; the rest is the base's
    };
    // What a reloading paint (wParam 1) resets first.
    enum class PaintReset : uint8_t {
        None,    // nothing: the paint is only a paint
        Plain,   // a reset that asks again (5086 with 0)
        Carried, // a reset with the paint's lParam as its word
    };
    // How a place message (5) sets the rectangles before OnPlaced.
    enum class Placing : uint8_t {
        Unit, // rect and clientRect from the packed words; a full word means the small default
        Rect, // rect only, the words as given: the unit keeps its own client area
    };
    UnboundRule unboundRule = UnboundRule::None;
    Placing placing = Placing::Unit;
    // The unbound rule's test: a security is bound. A unit that shows only
    // some securities says so here and may let go of what it held.
    virtual bool Bound() { return stock != nullptr; }
    PaintReset paintReset = PaintReset::None;
    // Esc asks the owner to leave the enlarged unit (1), except in the
    // narrow style, which leaves the key to its view (0).
    bool escapeLeavesZoom = false;
    // Bound to an index, the unit hears every refresh (takesEveryRefresh
    // follows each bind).
    bool indexHearsEveryRefresh = false;
    int narrowStyle = -1;

    virtual void OnPlaced() {}
    // True when the unit painted (a unit that does not paint leaves it to its view).
    virtual bool OnPaint(bool reload) { (void)reload; return false; }
    // 5086: the word is the reset's wParam (0 asks again).
    virtual int OnReset(uint32_t word) { (void)word; return 0; }
    // 2233 for the unit's own security, or for each when takesEveryRefresh;
    // true when the unit took it.
    virtual bool OnRefreshed(int16_t number) { (void)number; return false; }
    virtual int OnReply(int sub) { (void)sub; return 0; }
    // -1: not a key of the unit's (Esc is then the base's, the rest 0).
    virtual int OnKey(uint32_t key) { (void)key; return -1; }
    // The key with its repeat count (the message's lParam); most units need the key alone.
    virtual int OnKeyRepeat(uint32_t key, uint32_t repeat) { (void)repeat; return OnKey(key); }
    virtual int OnTimer(uint32_t id) { (void)id; return 0; }
    virtual int OnCommand(uint32_t id, uint32_t lParam) { (void)id; (void)lParam; return 0; }
    virtual int OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
    {
        return BaseMessage(message, wParam, lParam);
    }
    // Asks the owner to leave the enlarged unit.
    void LeaveZoom() const;

private:
    int Bind(int16_t number);
    void Unbind();
};
