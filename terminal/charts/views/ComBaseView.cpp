/*
 * Runs a chart window made of a table of units that it deletes, paints and sends messages to.
 * Keyboard events enter through the view's own event filter, become Windows-style messages, pass
 * PreTranslateKey and then reach OnMessage, which picks the unit that gets them or runs a menu
 * command through OnChartCommand. Quote requests carry the view's current tag, and a reply is
 * either a refresh shared with the open chart views or is led back by tag and routing to one unit.
 * Rights mode, candle style, overlays and the multi-day setting sit in one process-wide record, so
 * a change there reaches beyond the view that made it. Loops over the units stop at the first
 * empty slot, so the table has to stay filled from slot 0 without gaps.
 */
#include "terminal/charts/views/ComBaseView.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/view/GenieKeys.h"
#include "terminal/market/RequestTag.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"

#include "shared/ui/AppMessageBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <cstring>

namespace {

// Windows virtual-key codes, the values VirtualKeyOf yields and WM_KEYDOWN carries in wParam.
constexpr WPARAM kVkBack = 0x08;
constexpr WPARAM kVkTab = 0x09;
constexpr WPARAM kVkDelete = 0x2E;
constexpr WPARAM kVkF8 = 0x77;

// K-line period codes of commands 4200..4211.
constexpr uint32_t kPeriodOfCommand[12] = {7, 0, 1, 2, 3, 8, 4, 5, 6, 9, 10, 11};

// The period is a function rather than a number so that the settings behind it are read when the
// timer is started, not when the table is built.
struct TimerRow {
    UINT_PTR id;
    int (*periodMs)();
};

// OnInitialUpdate starts all of these, and 13107 is started again by NewRequestGeneration. Periods
// are in milliseconds, so rows based on a setting in seconds multiply it.
const TimerRow kTimers[] = {
    {1, [] { return GetQuoteRefreshMs(0); }},
    {2, [] { return ChartAutoPageSeconds() * 1000; }},
    {4369, [] { return 5000; }},
    {4370, [] { return 1000; }},
    {4371, [] { return 12000; }},
    {4372, [] { return 1000; }},
    {8738, [] { return ChartAutoPageSeconds() * 1000; }},
    {13107, [] { return GetListRefreshMs(); }},
    {17476, [] { return 50000; }},
    {17477, [] { return 1000; }},
    {21845, [] { return ChartHqRefreshSeconds() * 3000; }},
    {26214, [] { return ChartHqRefreshSeconds() * 2000; }},
};

// A rectangle with zero or negative width or height counts as empty; ApplyRightsCommand uses this
// to pass over units that have no area yet.
bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Turns a Qt key into the Windows virtual-key code the units expect, or 0 when there is no
// counterpart here. Letters, digits and function keys are mapped by offset: Key_C becomes 'A' + 2
// = 0x43, and Key_F8 becomes 0x70 + 7 = 0x77, which is kVkF8. Callers treat 0 as "send no key
// message".
WPARAM VirtualKeyOf(const QKeyEvent* e)
{
    const int k = e->key();
    // Only the keypad plus has a code. The plus of the main keys gives 0 and reaches the view as a
    // character alone.
    if (k == Qt::Key_Plus && (e->modifiers() & Qt::KeypadModifier))
        return 0x6B;
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return static_cast<WPARAM>('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return static_cast<WPARAM>('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return static_cast<WPARAM>(0x70 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Backspace: return kVkBack;
    case Qt::Key_Tab: return kVkTab;
    case Qt::Key_Return: case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return kVkDelete;
    case Qt::Key_Minus: return 0xBD;
    default: return 0;
    }
}

} // namespace

// Built on the first call, when the starting rights mode is read from the settings; later calls
// return the same object. Callers change it in place through the reference.
ChartGlobalValues& ChartGlobals()
{
    static ChartGlobalValues values = [] {
        ChartGlobalValues v;
        v.rightsMode = ChartStartRightsMode();
        return v;
    }();
    return values;
}

void ForEachChartView(const std::function<void(CComBaseView*)>& visit)
{
    // A copy: a view may close while it is told.
    const std::vector<CTerminalView*> views = ViewRegistry().m_views;
    // A pointer from the copy may belong to a view that closed during an earlier visit, so it is
    // looked up in the registry by address first and dereferenced only when it is still listed.
    for (CTerminalView* v : views) {
        const int at = ViewRegistry().IndexOf(v);
        if (at < 0)
            continue;
        const ViewClass c = ViewRegistry().GetViewClassAt(at);
        if (c != ViewClass::Com && c != ViewClass::Com2)
            continue;
        if (auto* chart = dynamic_cast<CComBaseView*>(v))
            visit(chart);
    }
}

// The view starts with the process-wide rights mode and then keeps its own copy. The two automatic
// overlay records are shared, so creating a view resets them for chart views already open too.
CComBaseView::CComBaseView(int customLayoutFlag, QWidget* parent) : plat::WndWidget(parent)
{
    customLayout = customLayoutFlag;
    windowNumber = customLayoutFlag ? ReqWndComView2 : ReqWndComView;
    rightsMode = ChartGlobals().rightsMode;
    ChartGlobals().klineOverlay = AutoOverlayRecord{};
    ChartGlobals().minuteOverlay = AutoOverlayRecord{};
    setFocusPolicy(Qt::StrongFocus);
    // The view filters its own events, so eventFilter sees keys and mouse before the widget's
    // normal handling does. This is what lets it take Tab before Qt uses it to move the focus.
    installEventFilter(this);
}

CComBaseView::~CComBaseView() { removeEventFilter(this); }

// With -1 a window that is already visible is only raised and activated; any other value, or a
// hidden window, calls show() first. The value itself is not passed on.
void CComBaseView::ActivateFrame(int nCmdShow)
{
    QWidget* top = window();
    if (nCmdShow != -1 || !top->isVisible())
        top->show();
    top->raise();
    top->activateWindow();
    setFocus();
}

CDC* CComBaseView::AcquireUnitDC() { return m_unitSurface.Acquire(); }

void CComBaseView::ReleaseUnitDC(CDC* dc) { m_unitSurface.Release(dc); }

void CComBaseView::OnPaint(CDC* dc)
{
    if (ViewHost* host = ViewHost::Get())
        host->RemoveTipRects(GetSafeHwnd());
    const CRect all = GetClientRect();
    // The whole client area is filled first because the units paint only afterwards, and places no
    // unit covers must not keep old pixels.
    dc->FillSolidRect(&all, SchemeColour(kSlotBackground));
    // The units get no device context with UM_PAINT. They draw through the unit surface, which is
    // tied to this dc only between BeginPaint and EndPaint.
    m_unitSurface.BeginPaint(dc);
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
        m_table.units[i]->ProcessMsg(UM_PAINT, 0, 0);
    m_unitSurface.EndPaint();
}

void CComBaseView::OnInitialUpdate()
{
    AddSiteMenuItem();
    if (ViewHost* host = ViewHost::Get())
        host->AddTipTool(this, "", nullptr, 0);
    // A setting of 0 or less would give a useless period, so the interval is raised to at least 1
    // ms.
    for (const TimerRow& t : kTimers)
        SetTimer(t.id, static_cast<UINT>(std::max(t.periodMs(), 1)));
}

// Empties the table together with the arrays that run parallel to it, so that a slot filled later
// does not inherit the type, style, rectangle, hidden flag or group of the former unit. activeSlot
// keeps its value; ActiveUnitOfType copes with that because it tests the slot's pointer before
// using it.
void CComBaseView::DeleteAllUnits()
{
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i) {
        delete m_table.units[i];
        m_table.units[i] = nullptr;
    }
    std::fill(std::begin(m_table.units), std::end(m_table.units), nullptr);
    m_table.count = 0;
    std::fill(std::begin(unitTypes), std::end(unitTypes), 0);
    std::fill(std::begin(unitStyles), std::end(unitStyles), 0);
    std::fill(std::begin(unitRects), std::end(unitRects), RECT{});
    std::fill(std::begin(hiddenFlags), std::end(hiddenFlags), 0);
    std::fill(std::begin(slotGroups), std::end(slotGroups), 0);
}

// Starts a new tag, which makes replies to earlier unit requests stale: RouteReply accepts only
// the current one. Offline nothing changes, so currentTag can still be 0 after the call.
void CComBaseView::NewRequestGeneration()
{
    if (!TableState().online)
        return;
    if (CHqLink* link = HostLink(0))
        link->SetQueueLength(0);
    // One counter per window class, not per view: two views of a class
    // counting alone would hand out the same tags and take each other's
    // replies.
    static uint16_t lastTag[64] = {};
    // The mask keeps the index inside the 64 counters. Window numbers that differ by 64, such as 1
    // and 65, would share a counter.
    uint16_t& last = lastTag[windowNumber & 63];
    currentTag = static_cast<uint16_t>(NextRequestId(&last, windowNumber));
    // Setting a running timer again restarts its interval, so the next list refresh is counted
    // from this new generation.
    SetTimer(13107, static_cast<UINT>(std::max(GetListRefreshMs(), 1)));
}

// The range is tested before the arrays are read, so callers may pass -1 or a slot beyond the
// table and get false.
bool CComBaseView::IsVisibleType(int slot, int type) const
{
    return slot >= 0 && slot < kMaxUnits && m_table.units[slot] && unitTypes[slot] == type && !hiddenFlags[slot];
}

CUnit* CComBaseView::ActiveUnitOfType(int type) const
{
    return IsVisibleType(activeSlot, type) ? m_table.units[activeSlot] : nullptr;
}

// Finds the unit a reply is meant for and returns its slot, or -1 when the reply is to be dropped.
// A tag of 0 is refused even while currentTag is 0, since that means no generation has begun. The
// routing value splits into the slot and a part number, which goes to the caller through sub if it
// is given.
int CComBaseView::RouteReply(uint16_t tagEcho, int16_t routingEcho, int16_t* sub) const
{
    if (tagEcho == 0 || tagEcho != currentTag)
        return -1;
    int16_t slot = -1, part = 0;
    SplitOwnerId(routingEcho, &slot, &part);
    // The slot is checked before the table is read.
    if (slot < 0 || slot >= kMaxUnits || slot >= m_table.count)
        return -1;
    // The slot may have been emptied or hidden since the request went out. Grid units are refused
    // as well, so they get no UM_REPLY by this way.
    if (!m_table.units[slot] || hiddenFlags[slot] || unitTypes[slot] == UT_HQGRID)
        return -1;
    if (sub)
        *sub = part;
    return slot;
}

// Reads a refresh reply and tells the open chart views which securities changed. Link 1 names them
// by market and code, which are looked up in the store; the other link yields stock numbers
// directly. Items without a valid number are dropped, and the result is how many were passed on, 0
// also for a missing protocol, store or body.
int CComBaseView::DecodeRefreshReply(int link, const uint8_t* body, int length)
{
    CHqProtocol* protocol = HqProtocol();
    CStockDataStore* store = StockStore();
    if (!protocol || !store || !body || length <= 0)
        return 0;
    int16_t numbers[kMaxRefreshItems];
    int found = 0;
    if (link == 1) {
        HqDsKey ids[kMaxRefreshItems] = {};
        // The decoder's result is held between 0 and the array size, because it is used as the
        // bound for reading ids.
        const int n = std::clamp(protocol->GetDsMultiQuote(body, length, ids, kMaxRefreshItems), 0, kMaxRefreshItems);
        for (int i = 0; i < n; ++i) {
            // The code field may be filled to its last byte without a terminator. The buffer is
            // one byte longer and starts as zeros, so the copy always ends in a zero.
            char code[sizeof ids[i].code + 1] = {};
            std::memcpy(code, ids[i].code, sizeof ids[i].code);
            const StockRecord* record = store->FindExtStock(ids[i].market, code);
            const int16_t number = record ? store->GetNumberOf(record) : -1;
            if (number >= 0)
                numbers[found++] = number;
        }
    } else {
        // The quotes go to the table; only the items' numbers are kept here.
        int16_t itemNumbers[kMaxRefreshItems];
        const int n = std::clamp(protocol->GetMultiQuote(body, length, nullptr, kMaxRefreshItems, itemNumbers), 0,
                                 kMaxRefreshItems);
        for (int i = 0; i < n; ++i)
            if (itemNumbers[i] >= 0)
                numbers[found++] = itemNumbers[i];
    }
    if (found == 0)
        return 0;
    // Once per item to every chart view; the views are listed once per reply
    // and each is asked again whether it is still open before it is told.
    std::vector<CComBaseView*> views;
    views.reserve(8);
    ForEachChartView([&](CComBaseView* view) { views.push_back(view); });
    for (CComBaseView* view : views)
        if (ViewRegistry().Contains(view))
            view->PassRefresh(numbers, found);
    return found;
}

// Gives a unit the header for a request of its own. The first use creates the tag; with a tag of 0
// RouteReply would drop the answer.
QuoteRequest CComBaseView::UnitQuoteRequest(int)
{
    if (currentTag == 0)
        NewRequestGeneration();
    return QuoteRequest{currentTag, 0, kRequestModeUser};
}

// Asks for fresh quotes of the given keys; keys beyond kMaxRefreshItems are left out, which
// matches the arrays the reply is decoded into. Returns 0 when there is nothing to ask or no
// protocol.
int CComBaseView::SendQuoteRefresh(const HqSecurityKey* keys, int count)
{
    CHqProtocol* protocol = HqProtocol();
    if (!protocol || !keys || count <= 0)
        return 0;
    if (currentTag == 0)
        NewRequestGeneration();
    // kRefreshRouting is what OnQuoteReply recognises when the answer comes: it then goes to
    // DecodeRefreshReply for the open chart views instead of to one slot, and its tag is not
    // compared.
    const QuoteRequest req{currentTag, kRefreshRouting, kRequestModeAuto};
    return protocol->ReqMultiQuote(req, keys, std::min(count, kMaxRefreshItems));
}

int CComBaseView::CollectMinuteOverlays(int slot, HqSecurityKey* keys, int count)
{
    // The minute chart's overlay list belongs to its unit class; without it
    // a minute chart overlays nothing.
    (void)slot;
    (void)keys;
    return count;
}

// Appends at most one key, the first related entry of kind 0 or 10, for a stock of kind 1 or 11,
// and returns the new count. With count 3 the key is written to keys[3] and 4 is returned. In the
// other cases, a full array included, count comes back unchanged. Numbers from kExtNumberBase up
// are turned away before the store is asked.
int CComBaseView::CollectUnderlying(int stockNumber, HqSecurityKey* keys, int count)
{
    CStockDataStore* store = StockStore();
    if (!store || !keys || count >= kMaxRefreshItems || stockNumber < 0 || stockNumber >= kExtNumberBase)
        return count;
    const StockRecord* record = store->GetStock(static_cast<int16_t>(stockNumber));
    if (!record)
        return count;
    const int kind = GetStockKind(GetStockMarket(record), record->code);
    if (kind != 1 && kind != 11)
        return count;
    RelatedStockEntry related[100];
    const int n = std::clamp(store->GetRelatedStocks(record, related, 100), 0, 100);
    for (int i = 0; i < n; ++i) {
        // Six characters and a zero; the seven-byte copy into the key below takes the terminator
        // along.
        char code[7] = {};
        std::memcpy(code, related[i].code, 6);
        const int k = GetStockKind(related[i].market, code);
        if (k != 0 && k != 10)
            continue;
        keys[count].market = static_cast<uint8_t>(related[i].market);
        std::memcpy(keys[count].code, code, 7);
        return count + 1;
    }
    return count;
}

void CComBaseView::PassRefresh(const int16_t* numbers, int count)
{
    // Unit by unit, in the reply's order while the unit's state is at hand:
    // a unit hears of its own security, or of every one when it asks so.
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i) {
        CUnit* unit = m_table.units[i];
        bool every = unit->takesEveryRefresh != 0;
        int16_t own = unit->stockNo;
        for (int k = 0; k < count; ++k) {
            const int16_t number = numbers[k];
            if (!every && number != own)
                continue;
            // The cast through uint16_t stops sign extension: a number of -1 travels as 65535 and
            // not as 0xFFFFFFFF.
            unit->ProcessMsg(UM_REFRESHED, static_cast<uint16_t>(number), 0);
            // The unit may have gone from the table, or changed, while it was told.
            unit = m_table.units[i];
            if (!unit)
                break;
            every = unit->takesEveryRefresh != 0;
            own = unit->stockNo;
        }
    }
}

void CComBaseView::SendToAllUnits(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
        m_table.units[i]->ProcessMsg(message, wParam, lParam);
}

// Hands a K-line unit the period and indicator chosen before it could take them. The pending
// values are not cleared here, so the same choice can be applied to several units.
void CComBaseView::ApplyPendingKLine(CUnit* unit) const
{
    if (!unit)
        return;
    if (pendingPeriod >= 0)
        unit->ProcessMsg(UM_PENDING_PERIOD, static_cast<uint32_t>(pendingPeriod), 0);
    // Values 301 to 322 are positions 0 to 21 in kOftenUsedIndicators; 305 takes entry 4. The name
    // is turned into the engine's index number, and without an engine or with an unknown name the
    // unit is told nothing.
    if (pendingIndicator >= 301 && pendingIndicator <= 322) {
        CalcInterface* engine = GetCalcEngine();
        const int number = engine ? engine->GetIndexNo(0, kOftenUsedIndicators[pendingIndicator - 301]) : -1;
        if (number >= 0)
            unit->ProcessMsg(UM_PENDING_INDEX, static_cast<uint32_t>(number), 0);
    }
}

// Prefers the active unit when it is a visible K-line chart. Otherwise every visible K-line unit
// gets the message, so a command still works while another kind of unit is active.
void CComBaseView::ToActiveOrAllKLine(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    if (CUnit* unit = ActiveUnitOfType(UT_FXT)) {
        unit->ProcessMsg(message, wParam, lParam);
        return;
    }
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
        if (IsVisibleType(i, UT_FXT))
            m_table.units[i]->ProcessMsg(message, wParam, lParam);
}

// Takes only the link index from its arguments; header and body are read from the link's own
// buffers. A refresh reply is recognised by its routing value before any slot lookup, since that
// value does not name a unit.
void CComBaseView::OnQuoteReply(int linkIndex, const HqReplyHeader& header, const uint8_t* body, int length)
{
    (void)header;
    (void)body;
    (void)length;
    if (linkIndex < 0 || linkIndex > 1)
        return;
    CHqLink* link = HostLink(linkIndex);
    if (!link)
        return;
    const HqReplyHeader h = ReadHqReplyHeader(link->headerArea());
    // The length comes from the reply itself, so it is capped at kHqMaxReplyBody before the body
    // is read.
    const int size = std::min<int>(h.bodyLength, kHqMaxReplyBody);
    if (h.routing == kRefreshRouting) {
        DecodeRefreshReply(linkIndex, link->bodyArea(), size);
        return;
    }
    int16_t sub = 0;
    const int slot = RouteReply(h.tag, h.routing, &sub);
    if (slot < 0)
        return;
    m_table.units[slot]->ProcessMsg(UM_REPLY, static_cast<uint16_t>(sub), 0);
}

// Handles the view's messages. A case that returns ends the matter, while one that breaks lets
// OnViewMessage see the message and, if that does not claim it, WndWidget. Mouse messages take the
// second way even after a unit has received them.
LRESULT CComBaseView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const uint32_t w = static_cast<uint32_t>(wParam);
    const uint32_t l = static_cast<uint32_t>(lParam);
    switch (message) {
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    // Reports the background as erased, because OnPaint fills it itself.
    case WM_ERASEBKGND:
        return 1;
    case WM_COMMAND:
        if (OnChartCommand(static_cast<UINT>(wParam & 0xFFFF)))
            return 0;
        break;
    case CVM_LEAVE_MODES:
        // lParam is the slot plus one, so that 0 can mean "keep the active slot"; 3 makes slot 2
        // active. This has to come first, since the message then goes to the active unit.
        if (lParam > 0 && lParam <= kMaxUnits)
            activeSlot = static_cast<int>(lParam) - 1;
        if (CUnit* unit = ActiveUnitOfType(UT_FXT))
            unit->ProcessMsg(UM_LEAVE_MODES, w, 0);
        return 0;
    case UM_KLINE_SELECTED_INDEX:
        if (CUnit* unit = ActiveUnitOfType(UT_FXT))
            unit->ProcessMsg(UM_KLINE_SELECTED_INDEX, 0, 0);
        return 0;
    case UM_KLINE_PANE_INDEX:
    case UM_KLINE_PANE_SPECIAL:
    case CVM_DROP:
        ToActiveOrAllKLine(message, w, l);
        return 0;
    case UM_KLINE_RECALC_ENTRY:
    case CVM_FORMULA_CHANGED:
        ToActiveOrAllKLine(message, 0, 0);
        return 0;
    case CVM_2230:
        ToActiveOrAllKLine(UM_KLINE_SIGNALS, w, l);
        return 0;
    case CVM_REFRESHED: {
        // The low word holds one stock number, which takes the same way through PassRefresh as the
        // numbers of a refresh reply.
        const int16_t number = static_cast<int16_t>(w & 0xFFFF);
        PassRefresh(&number, 1);
        return 0;
    }
    case CVM_PRINT_REPAINT:
        // Paints at once, without OnPaint's background fill. BeginPrinting relies on this being
        // finished when SendMessage returns.
        for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
            if (!hiddenFlags[i])
                m_table.units[i]->ProcessMsg(UM_PAINT, 0, 0);
        return 0;
    case CVM_LIMIT_AXIS:
        for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
            if (!hiddenFlags[i])
                m_table.units[i]->ProcessMsg(UM_LIMIT_AXIS, 0, 0);
        return 0;
    case CVM_DAY_STEP: {
        CUnit* unit = ActiveUnitOfType(UT_FXT);
        return unit ? unit->ProcessMsg(UM_DAY_STEP, w, l) : 0;
    }
    // Keys go to the active K-line unit; what it leaves goes on to the view.
    case WM_KEYUP:
        if (OnViewKey(message, wParam, lParam))
            return 0;
        break;
    case WM_MOUSEWHEEL:
        if (OnViewMouse(message, wParam, 0, 0))
            return 0;
        break;
    case WM_KEYDOWN:
    case WM_CHAR:
        if (OnViewKey(message, wParam, lParam))
            return 0;
        // A non-zero result means the unit used the key; with 0 the message goes on to the view's
        // other handlers.
        if (CUnit* unit = ActiveUnitOfType(UT_FXT))
            if (unit->ProcessMsg(message == WM_KEYDOWN ? UM_KEYDOWN : UM_CHAR, w, l))
                return 0;
        break;
    // The mouse goes to the K-line unit under it; while a button is held,
    // to the one that took the press.
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
        // The halves are read as signed values, since a drag can leave the window to the left or
        // top: 0xFFFB is -5, not 65531.
        const int x = static_cast<int16_t>(l & 0xFFFF), y = static_cast<int16_t>(l >> 16);
        if (OnViewMouse(message, wParam, x, y))
            return 0;
        // Button-up counts as held because the press is still open until the unit has seen its
        // release, although wParam need no longer show the button.
        const bool held = (message == WM_MOUSEMOVE && (w & (MK_LBUTTON | MK_RBUTTON))) || message == WM_LBUTTONUP ||
                          message == WM_RBUTTONUP;
        const bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_LBUTTONDBLCLK;
        // While held: the unit that took the press (another than a K-line
        // one only when it did), else the active K-line unit.
        CUnit* target = nullptr;
        // Keeps a drag with its unit even when the pointer leaves the unit's rectangle. If this
        // finds no target, the K-line search below still goes by position.
        if (held)
            target = UnitAt(mousePressSlot) && unitTypes[mousePressSlot] != UT_FXT ? UnitAt(mousePressSlot)
                                                                                   : ActiveUnitOfType(UT_FXT);
        for (int i = 0; !target && i < kMaxUnits && m_table.units[i]; ++i) {
            const RECT& r = m_table.units[i]->rect;
            if (unitTypes[i] == UT_FXT && !hiddenFlags[i] && x >= r.left && x < r.right && y >= r.top &&
                y < r.bottom) {
                target = m_table.units[i];
                // Only a button message makes the unit under the pointer active. Mere movement
                // leaves activeSlot alone, so commands do not change their target as the mouse
                // passes over another chart.
                if (message != WM_MOUSEMOVE)
                    activeSlot = i;
                if (press)
                    mousePressSlot = i;
            }
        }
        // Elsewhere the first unit whose rectangle holds the point takes it.
        for (int i = 0; !target && !held && i < kMaxUnits && m_table.units[i]; ++i) {
            const RECT& r = m_table.units[i]->rect;
            if (!hiddenFlags[i] && x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                target = m_table.units[i];
                if (press)
                    mousePressSlot = i;
            }
        }
        // A press on empty ground clears the slot, so that later moves are not sent to the unit of
        // an earlier press.
        if (press && !target)
            mousePressSlot = -1;
        if (target)
            target->ProcessMsg(message, w, l);
        // Cleared after the unit has been told, because the choice of target above still needs the
        // slot for the release.
        if (message == WM_LBUTTONUP || message == WM_RBUTTONUP)
            mousePressSlot = -1;
        break;
    }
    default:
        // These message numbers are known only at run time and so cannot be case labels. The test
        // for 0 keeps message 0 from matching a number that has not been set. The unit in slot 0
        // receives them.
        if (message != 0 && (message == AppGlobals().msgSendMine || message == AppGlobals().msgReReadGgbw ||
                             message == AppGlobals().msgReqFlzl)) {
            if (CUnit* unit = m_table.units[0])
                return unit->ProcessMsg(message, w, l);
            return 0;
        }
        break;
    }
    bool handled = false;
    const LRESULT result = OnViewMessage(message, wParam, lParam, &handled);
    return handled ? result : plat::WndWidget::OnMessage(message, wParam, lParam);
}

LRESULT CComBaseView::OnViewMessage(UINT, WPARAM, LPARAM, bool* handled)
{
    *handled = false;
    return 0;
}


void CComBaseView::OnTimer(UINT_PTR) {}

// Changes the view's rights mode and passes the command on to the visible K-line units. 33096 and
// 33097 are switches: choosing the mode that is already on returns to 0. The last command asks for
// its settings when it is turned on, and a cancelled dialog, or none being available, leaves
// everything as it was.
void CComBaseView::ApplyRightsCommand(UINT id)
{
    int commandMode = 0;
    switch (id) {
    case 33095:
        rightsMode = 0;
        commandMode = 0;
        break;
    case 33096:
        rightsMode = rightsMode == 2 ? 0 : 2;
        commandMode = 2;
        break;
    case 33097:
        rightsMode = rightsMode == 1 ? 0 : 1;
        commandMode = 1;
        break;
    default:
        commandMode = 3;
        if (rightsMode == 3) {
            rightsMode = 0;
        } else {
            const int answer =
                ViewDialogs::Get() ? ViewDialogs::Get()->RunFixedRights(GetSafeHwnd()) : IDCANCEL;
            if (answer != IDOK)
                return;
            rightsMode = 3;
        }
        break;
    }
    const int before = ChartGlobals().rightsMode;
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i) {
        if (!IsVisibleType(i, UT_FXT) || IsEmptyRect(m_table.units[i]->rect))
            continue;
        // Every unit starts from the same process-wide mode.
        ChartGlobals().rightsMode = before;
        // The unit gets the mode that was chosen, not the view's resulting one: switching mode 2
        // off still sends 2.
        m_table.units[i]->ProcessMsg(UM_RIGHTS, static_cast<uint32_t>(commandMode), 0);
    }
}

// Flips one bit of the record that belongs to the active chart, bit 1 for 34041 and bit 2 for
// 34042. From flags 1, command 34042 gives 3, then 34041 gives 2, and 34042 again gives 0. A
// K-line chart whose last bit goes out is told to remove the overlay; otherwise the unit is told
// to apply the automatic ones. The record is shared by the chart views.
void CComBaseView::ApplyAutoOverlay(UINT id)
{
    CUnit* kline = ActiveUnitOfType(UT_FXT);
    CUnit* minute = ActiveUnitOfType(UT_ZST);
    AutoOverlayRecord* record =
        kline ? &ChartGlobals().klineOverlay : minute ? &ChartGlobals().minuteOverlay : nullptr;
    if (!record)
        return;
    const uint32_t before = record->flags;
    record->flags ^= id == 34041 ? 1u : 2u;
    CUnit* unit = kline ? kline : minute;
    if (kline && before != 0 && ChartGlobals().klineOverlay.flags == 0)
        unit->ProcessMsg(UM_OVERLAY_REMOVE, 0, 0);
    else
        unit->ProcessMsg(UM_OVERLAY_AUTO, 0, 0);
}

// The mark is the command less 33670, so 33671 sets mark 1 and 33680 sets mark 10. 33677 asks for
// a text instead, and cancelling changes nothing. Afterwards the units of type UT_HQ are
// repainted.
void CComBaseView::MarkCurrentStock(UINT id)
{
    const int current = GetCurrentStock();
    StockRecord* record = current >= 0 && StockStore() ? StockStore()->GetStock(static_cast<int16_t>(current)) : nullptr;
    if (!record)
        return;
    if (id == 33677) {
        std::string text;
        if (!ViewDialogs::Get() || ViewDialogs::Get()->RunMarkText(GetSafeHwnd(), &text) != IDOK)
            return;
        SetStockMarkText(record, text.c_str());
    } else {
        SetStockMark(record, static_cast<int>(id) - 33670);
    }
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
        if (unitTypes[i] == UT_HQ)
            m_table.units[i]->ProcessMsg(UM_PAINT, 0, 0);
}

// Runs a menu command on the active chart. True means the id belongs to the charts, even if no
// fitting unit was active and nothing happened; false lets OnMessage pass the command on. At most
// one of kline and minute is set, since both look at the same active slot.
bool CComBaseView::OnChartCommand(UINT id)
{
    CUnit* kline = ActiveUnitOfType(UT_FXT);
    CUnit* minute = ActiveUnitOfType(UT_ZST);
    CUnit* chart = kline ? kline : minute;
    auto toKLine = [&](uint32_t message, uint32_t wParam) {
        if (kline)
            kline->ProcessMsg(message, wParam, 0);
        return true;
    };

    if (id >= 33681 && id <= 33686) {
        if (kline) {
            // 33681 and 33682 are both kind 0 and differ only in solidUpCandles; 33683 to 33686
            // are kinds 1 to 4 and leave the candle setting as it was.
            ChartGlobals().mainChartKind = id <= 33682 ? 0 : static_cast<int>(id) - 33682;
            if (id <= 33682)
                ChartGlobals().solidUpCandles = id == 33682 ? 1 : 0;
            kline->ProcessMsg(UM_PAINT, 0, 0);
        }
        return true;
    }
    // The commands do not follow the order of the period codes, hence the table: 4200 gives 7,
    // 4201 gives 0 and 4205 gives 8.
    if (id >= 4200 && id <= 4211)
        return toKLine(UM_KLINE_PERIOD, kPeriodOfCommand[id - 4200]);
    // The chart modes and the drawing tools belong to the K-line unit: until
    // its class is there they reach it as a routed command.
    if (id >= 4220 && id <= 4222) {
        if (kline) {
            kline->ProcessMsg(UM_COMMAND, id, 0);
            kline->ProcessMsg(UM_PAINT, 1, 0);
        }
        return true;
    }
    if (id >= 4105 && id <= 4127)
        return toKLine(UM_COMMAND, id);
    // 4061 asks for 1 window and 4070 for 10.
    if (id >= 4061 && id <= 4070)
        return toKLine(UM_WINDOW_COUNT, id - 4060);
    if (id >= 21211 && id <= 21216) {
        if (kline) {
            ChartGlobals().defaultAxisKind = static_cast<int>(id) - 21211;
            kline->ProcessMsg(UM_KLINE_AXIS, id - 21211, 0);
        }
        return true;
    }
    if (id >= 33095 && id <= 33098) {
        ApplyRightsCommand(id);
        return true;
    }
    if (id >= 33996 && id <= 34018)
        return toKLine(UM_INDEX_CHOICE, id);
    if (id >= 5070 && id <= 5079) {
        if (minute) {
            // The new tag comes before the unit is told, so that answers to requests made for the
            // old number of days are no longer accepted.
            NewRequestGeneration();
            ChartGlobals().multiDayOn = id != 5070;
            ChartGlobals().multiDayCount = id == 5070 ? 1 : static_cast<int>(id) - 5070;
            minute->ProcessMsg(UM_MULTIDAY, 0, 0);
        }
        return true;
    }
    if (id >= 33671 && id <= 33680) {
        MarkCurrentStock(id);
        return true;
    }
    switch (id) {
    case 33035:
    case 33036:
    case 33253:
        return toKLine(UM_KLINE_SPECIAL, id);
    case 33274:
        return toKLine(UM_INDEX_SELECT, 0);
    case 33265:
        return toKLine(UM_KLINE_LINE_COLOUR, 0);
    case 33045:
        return toKLine(UM_INDEX_PARAM, 0);
    case 33255:
        return toKLine(UM_INDEX_EDIT, 0);
    case 33064:
        return toKLine(UM_INDEX_USAGE, 0);
    case 33038:
        return toKLine(UM_KLINE_DELETE_MARK, 0);
    case 33254:
        // Sent to the view rather than to the unit, so that OnViewKey has its turn first, as with
        // a Delete typed by the user.
        SendMessage(GetSafeHwnd(), WM_KEYDOWN, kVkDelete, 1);
        return true;
    case 33272:
        if (kline)
            SendMessage(GetSafeHwnd(), WM_KEYDOWN, kVkDelete, 1);
        return true;
    case 33182:
        if (kline) {
            autoPage = 0;
            kline->ProcessMsg(UM_HISTORY_RECALL, 1, 0);
        }
        return true;
    case 33256:
    case 922: {
        const uint32_t whole = id == 922 ? 1 : 0;
        if (kline)
            kline->ProcessMsg(UM_INTERVAL_STATS, whole, 0);
        else if (minute)
            minute->ProcessMsg(UM_ZST_STATS, whole, 0);
        return true;
    }
    case 33179:
        if (chart)
            chart->ProcessMsg(UM_OVERLAY_PICK, 0, 0);
        return true;
    case 571:
        if (chart)
            chart->ProcessMsg(UM_OVERLAY_REMOVE, 0, 0);
        return true;
    case 34041:
    case 34042:
        ApplyAutoOverlay(id);
        return true;
    case 921:
        if (chart)
            chart->ProcessMsg(UM_KEYDOWN, kVkTab, 1);
        return true;
    case 33173:
        // Without the information service the user is told, and the marks
        // the chart holds are shown all the same.
        if (ViewHost::Get() && !ViewHost::Get()->InfoConnected())
            AppMessageBox(GetSafeHwnd(), "请先连接资讯主站!", MB_ICONWARNING);
        if (chart)
            chart->ProcessMsg(UM_MINE_MARKS, 0, 0);
        else if (ViewHost* host = ViewHost::Get())
            host->ShowAssistPage(4);
        return true;
    case 32977:
        if (chart)
            chart->ProcessMsg(AppGlobals().msgReReadGgbw, 1, 0);
        else if (ViewHost* host = ViewHost::Get())
            host->ShowAssistPage(6);
        return true;
    case 33234:
        // The setting is process-wide, so the open chart views are all told; each passes it on to
        // its units that are not hidden.
        ChartGlobals().limitPriceAxis = !ChartGlobals().limitPriceAxis;
        ForEachChartView([](CComBaseView* view) { SendMessage(view->GetSafeHwnd(), CVM_LIMIT_AXIS, 0, 0); });
        return true;
    case 115:
        // Only switching on asks for confirmation; switching off takes effect at once.
        if (!autoPage && !ConfirmAutoPageTurn(GetSafeHwnd()))
            return true;
        autoPage = !autoPage;
        for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
            if (unitTypes[i] == UT_HQGRID && TestUnit(i, 21))
                m_table.units[i]->ProcessMsg(UM_COMMAND, 115, 0);
        return true;
    case 559: {
        const int current = GetCurrentStock();
        if (current >= 0 && HostMainWindow())
            SendMessage(HostMainWindow(), CVM_STOCK_BLOCKS, static_cast<WPARAM>(current), 0);
        return true;
    }
    case 32795:
        if (GetCurrentStock() >= 0)
            AddStockToBlockDialog(static_cast<int16_t>(GetCurrentStock()), 1);
        return true;
    case 32796:
    case 32797:
        if (GetCurrentStock() >= 0) {
            if (id == 32796)
                AddStockToFavourites(static_cast<int16_t>(GetCurrentStock()), 1);
            else
                ShowStockBlocksDialog(static_cast<int16_t>(GetCurrentStock()), 1);
            Invalidate();
        }
        return true;
    case 33292:
    case 33293:
    case 33295:
    case 5069:
        return true;
    case 57607:
    case 57608:
    case 57609: {
        if (id == 57608)
            Invalidate();
        QPrinter printer;
        if (id == 57608) {
            QPrintPreviewDialog preview(&printer, this);
            // Qt can ask for the pages more than once while the preview is open, for instance
            // after a change of page layout. Each request therefore takes a fresh image and
            // measures the printer it is given.
            QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
                BeginPrinting();
                QPainter painter(p);
                const QRect page = p->pageLayout().paintRectPixels(p->resolution());
                PrintPage(&painter, page.width(), page.height(), 1.0);
            });
            preview.exec();
        } else {
            QPrintDialog dialog(&printer, this);
            if (dialog.exec() == QDialog::Accepted) {
                BeginPrinting();
                QPainter painter(&printer);
                const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
                PrintPage(&painter, page.width(), page.height(), 1.0);
            }
        }
        return true;
    }
    default:
        return false;
    }
}

bool CComBaseView::TakeEscape() { return ChartViewTakesEscape(this); }

// Gives the menu state of a command from the active unit and the shared settings. Where a check
// depends on the K-line chart, it stays off unless the chart's state could be read. An id not
// known here goes to QueryOwnCommand.
CComBaseView::CommandState CComBaseView::QueryCommand(UINT id)
{
    CommandState s;
    CUnit* kline = ActiveUnitOfType(UT_FXT);
    KLineMenuState k;
    const bool klineKnown = kline && QueryKLineMenuState(*kline, &k);
    if (id >= 4200 && id <= 4211) {
        s.known = true;
        s.checked = klineKnown && k.period == static_cast<int>(kPeriodOfCommand[id - 4200]);
    } else if (id >= 4220 && id <= 4222) {
        s.known = true;
        s.checked = klineKnown && k.chartMode == static_cast<int>(id) - 4220;
    } else if (id >= 4105 && id <= 4127) {
        s.known = true;
        s.enabled = kline != nullptr;
        s.checked = klineKnown && k.drawTool == static_cast<int>(id);
    } else if (id >= 4061 && id <= 4070) {
        s.known = true;
        s.checked = klineKnown && k.windowCount == static_cast<int>(id) - 4060;
    } else if (id == 33038) {
        s.known = true;
        s.enabled = klineKnown && k.hasSignalFormula;
    } else if (id >= 5070 && id <= 5079) {
        s.known = true;
        const ChartGlobalValues& g = ChartGlobals();
        s.checked = id == 5070 ? !g.multiDayOn : g.multiDayOn && g.multiDayCount == static_cast<int>(id) - 5070;
    } else if (id >= 33671 && id <= 33680) {
        s.known = true;
        const int current = GetCurrentStock();
        const StockRecord* record =
            current >= 0 && StockStore() ? StockStore()->GetStock(static_cast<int16_t>(current)) : nullptr;
        s.checked = record && record->mark == static_cast<int>(id) - 33670;
    } else if (id >= 33095 && id <= 33098) {
        s.known = true;
        s.enabled = kline != nullptr;
        // The order of the commands differs from that of the modes: mode 2 belongs to 33096 and
        // mode 1 to 33097, while 0 and 3 match their positions. With rightsMode 2 the expression
        // gives 1, which checks 33096.
        s.checked = static_cast<int>(id) - 33095 == (rightsMode == 2 ? 1 : rightsMode == 1 ? 2 : rightsMode);
    } else if (id == 33293) {
        s.known = true;
        s.checked = rightsMode != 0;
    } else if (id == 34041 || id == 34042) {
        s.known = true;
        CUnit* minute = ActiveUnitOfType(UT_ZST);
        const AutoOverlayRecord* r =
            kline ? &ChartGlobals().klineOverlay : minute ? &ChartGlobals().minuteOverlay : nullptr;
        s.enabled = r != nullptr;
        s.checked = r && (r->flags & (id == 34041 ? 1u : 2u));
    } else if (id == 33234) {
        s.known = true;
        s.enabled = ActiveUnitOfType(UT_ZST) != nullptr;
        s.checked = ChartGlobals().limitPriceAxis != 0;
    } else if (id == 115) {
        s.known = true;
        s.checked = autoPage != 0;
    } else if (id >= 33681 && id <= 33686) {
        s.known = true;
        const int kind = ChartGlobals().mainChartKind;
        s.checked = id <= 33682 ? kind == 0 && ChartGlobals().solidUpCandles == (id == 33682 ? 1 : 0)
                                : kind == static_cast<int>(id) - 33682;
    }
    if (!s.known)
        s = QueryOwnCommand(id);
    return s;
}

// Looks at a key before OnMessage does; true means it is used up and goes no further. Several
// shortcuts are posted as commands, so they run after the key event has been dealt with.
bool CComBaseView::PreTranslateKey(UINT message, WPARAM key, bool ctrl, bool shift, bool alt)
{
    const HWND self = GetSafeHwnd();
    if (message == WM_KEYDOWN) {
        if (key == kVkF8) {
            // Other K-line units of style 101 follow the key too, before the active one. If the
            // active unit is not a K-line chart, false is returned and the key goes on, though
            // those units have had it.
            for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
                if (i != activeSlot && unitTypes[i] == UT_FXT && unitStyles[i] == 101)
                    m_table.units[i]->ProcessMsg(UM_KEYDOWN, kVkF8, 1);
            if (CUnit* unit = ActiveUnitOfType(UT_FXT)) {
                unit->ProcessMsg(UM_KEYDOWN, kVkF8, 1);
                return true;
            }
            return false;
        }
        if (key == kVkBack) {
            PostMessage(self, WM_COMMAND, 34019, 0);
            return true;
        }
        if (alt && key >= '0' && key <= '9' && ActiveUnitOfType(UT_ZST)) {
            // Digits 1 to 9 give 5070 to 5078 and 0 gives 5079. Alt+1 thus turns the multi-day
            // display off, and Alt+3 sends 5072, a count of 2.
            PostMessage(self, WM_COMMAND, key == '0' ? 5079 : 5069 + (key - '0'), 0);
            return true;
        }
        if (ctrl && key == 'Z') {
            PostMessage(self, WM_COMMAND, shift ? 32797 : 32795, 0);
            return true;
        }
        if (ctrl && key == 'V') {
            PostMessage(self, WM_COMMAND, 33097, 0);
            return true;
        }
    } else if (message == WM_CHAR) {
        if (key == '-') {
            OnChartCommand(115);
            return true;
        }
        // genieBusy keeps further characters from opening a second input window while one is in
        // use. Control characters below 0x20 do not open it.
        if (!genieBusy && key >= 0x20 && OpenKeyboardGenieOnKey(WM_CHAR, key, self, &genieBusy))
            return true;
    }
    RelayTipEvent(message, key, 0);
    return false;
}

void CComBaseView::RelayTipEvent(UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND self = GetSafeHwnd();
    if (ViewHost* host = ViewHost::Get())
        host->RelayTipEvent(self, message, wParam, lParam);
    // The event lives on this stack frame and the tips get only its address, so it must be sent
    // and not posted.
    const TipRelayEvent event{self, message, wParam, lParam};
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i) {
        CUnit* unit = m_table.units[i];
        if ((unitTypes[i] == UT_FXT || unitTypes[i] == UT_ZST) && unit->hoverTip)
            SendMessage(unit->hoverTip, kTipRelayEvent, 0, reinterpret_cast<LPARAM>(&event));
    }
}

// Turns Qt events of the view into Windows-style messages. Mouse events are only shown to the tips
// here and then continue to the widget; key events are handled to the end.
bool CComBaseView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        // The mouse goes on to the view after the tips have seen it.
        UINT mouse = 0;
        switch (event->type()) {
        case QEvent::MouseMove: mouse = WM_MOUSEMOVE; break;
        case QEvent::MouseButtonPress: mouse = WM_LBUTTONDOWN; break;
        case QEvent::MouseButtonRelease: mouse = WM_LBUTTONUP; break;
        case QEvent::MouseButtonDblClick: mouse = WM_LBUTTONDBLCLK; break;
        default: break;
        }
        if (mouse) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (mouse != WM_MOUSEMOVE && m->button() == Qt::RightButton)
                mouse += WM_RBUTTONDOWN - WM_LBUTTONDOWN;
            const QPoint p = m->position().toPoint();
            RelayTipEvent(mouse, 0, MAKELPARAM(p.x(), p.y()));
        }
    }
    if (watched == this && event->type() == QEvent::KeyRelease) {
        auto* up = static_cast<QKeyEvent*>(event);
        // While a key is held Qt reports a release with each repeat, whereas Windows sends
        // WM_KEYUP once. The repeated ones are therefore turned into 0 and not sent.
        const WPARAM vk = up->isAutoRepeat() ? 0 : VirtualKeyOf(up);
        if (vk)
            OnMessage(WM_KEYUP, vk, 1);
        return vk != 0;
    }
    if (watched != this || event->type() != QEvent::KeyPress)
        return plat::WndWidget::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool alt = e->modifiers() & Qt::AltModifier;
    const WPARAM vk = VirtualKeyOf(e);
    // The key-down is offered first and the character after it, as in Windows. A shortcut taken
    // here returns at once, so its character is not delivered as well.
    if (vk && PreTranslateKey(WM_KEYDOWN, vk, ctrl, shift, alt))
        return true;
    if (vk)
        OnMessage(WM_KEYDOWN, vk, 1);
    const QString text = e->text();
    // Only a single printable ASCII character counts, without Ctrl or Alt. Typing a small a gives
    // WM_KEYDOWN with 0x41 and then WM_CHAR with 0x61.
    if (!ctrl && !alt && text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x80) {
        const WPARAM ch = text[0].unicode();
        if (!PreTranslateKey(WM_CHAR, ch, ctrl, shift, alt))
            OnMessage(WM_CHAR, ch, 1);
    }
    // Key presses end here whether or not anything used them, so Qt does not act on them itself,
    // for example by moving the focus on Tab.
    return true;
}

// Takes the picture that PrintPage draws, so it has to run first. The units repaint synchronously
// before the copy, and the frame is drawn into the copy, not onto the screen.
void CComBaseView::BeginPrinting()
{
    SendMessage(GetSafeHwnd(), CVM_PRINT_REPAINT, 0, 0);
    m_printImage = surface().copy();
    m_printRect = RECT{0, 0, m_printImage.width(), m_printImage.height()};
    CDC dc(&m_printImage);
    CPen pen(PS_SOLID, 1, SchemeColour(kSlotAxes));
    CPen* old = dc.SelectObject(&pen);
    // An empty brush, since Rectangle would otherwise fill the frame's inside and cover the chart.
    CBrush* oldBrush = static_cast<CBrush*>(dc.SelectStockObject(NULL_BRUSH));
    dc.Rectangle(1, 1, m_printRect.right - 1, m_printRect.bottom - 1);
    // Both old objects go back before the function ends: pen is declared after dc and so is
    // destroyed first, and must not be selected at that moment.
    dc.SelectObject(oldBrush);
    dc.SelectObject(old);
}

// Draws the stored image over the whole printable area; without an image or with an empty page it
// does nothing. The picture is stretched to the page's proportions, not kept to its own.
void CComBaseView::PrintPage(QPainter* printer, int pageWidth, int pageHeight, double horzToVert)
{
    if (!printer || m_printImage.isNull() || pageWidth <= 0 || pageHeight <= 0)
        return;
    // A logical page as high as the screen, as wide as the printer's aspect
    // says, mapped onto the whole printable area.
    const int logicalHeight = std::max(m_printRect.bottom, 1);
    // With an image 800 high, a page of 2000 by 1000 and a ratio of 1.0 this gives 800 * 2000 /
    // 1000 = 1600. The double factor comes early in the product, so neither overflow nor integer
    // division spoils it, and the lower bound of 1 keeps the window from having no width.
    const int logicalWidth = std::max(static_cast<int>(logicalHeight * horzToVert * pageWidth / pageHeight), 1);
    printer->save();
    printer->setWindow(0, 0, logicalWidth, logicalHeight);
    printer->setViewport(0, 0, pageWidth, pageHeight);
    printer->drawImage(QRect(0, 0, logicalWidth, logicalHeight), m_printImage);
    printer->restore();
}
