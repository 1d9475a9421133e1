// The K-line unit's message processor: the reset -> request -> reply cycle,
// placement with the tab strip, paint with the cursor drawn on the screen,
// the unit commands and the cross-window messages. Keys, mouse, menu, tips
// and the formula commands live in the files beside this one.

#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/ChartDialogs.h"
#include "terminal/view/units/UnitDesktop.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ChartShell.h"
#include "terminal/charts/views/ComBaseView.h"
#include "shared/controls/TitleToolTip.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"

#include "outside/qalcen/CalcInterface.h"
#include "outside/vistome/Vistome.h"

#include "platform/gdi/Gdi.h"
#include "shared/ui/AppMessageBox.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kInputMsgCostFeed = 5087;
// OpenDayDetail posts this to the main window as a WM_COMMAND when no usable bar is under a
// cursor.
constexpr uint32_t kInputCmdMinuteChart = 4331;
// Checked before the overlay picker opens, so a fourth overlay is refused before the user chooses
// anything.
constexpr int kInputMaxOverlays = 3;

// Slot 0 carries the bar requests and sub 103 quotes; TakeBarReply goes to slot 1 itself for sub
// 105.
CHqLink* InputMainLink() { return HostLink(0); }

// Markets 2 to 63 count as extended, both ends included. For them the two information messages
// stop after showing the page and query nothing.
bool InputExtMarket(int market) { return market >= 2 && market <= 63; }

} // namespace

// One record for all K-line units, built on the first call. OpenDayDetail fills it before the
// detail dialog runs and StepOneDay rewrites it for each day step, so its contents belong to
// whichever unit wrote last.
FxtDayShare& FxtDayShared()
{
    static FxtDayShare share;
    return share;
}

// Also common to all units, so it outlives any one of them: the pane rotation in SetPaneCount and
// the tab position in StepTabList carry on from one unit to the next.
FxtSignalMemory& FxtSignals()
{
    static FxtSignalMemory memory;
    return memory;
}


// The unit desktop's own modifier state wins when a desktop exists; otherwise Qt is asked. Both
// come back as Qt modifier bits, which is what the key handler tests for.
unsigned FxtKeyModifiers()
{
    if (const UnitDesktop* desktop = UnitDesktop::Get())
        return desktop->Modifiers();
    return static_cast<unsigned>(QGuiApplication::keyboardModifiers());
}

// Lets go of what input holds: mouse capture, the feed record and the tips. The signal formulas
// are remembered here so that RestoreSignalFormulas has something to bring back on a later first
// load.
void CFxtUnit::EndInput()
{
    FreeMouse();
    RememberSignalFormulas();
    // The record keeps a raw pointer to bars. It is cleared if those are this unit's bars, since
    // they must not be read through it afterwards; a record pointing at other bars is left alone.
    // Without an entry list the comparison is against null.
    if (cbFeed && cbFeed->bars == (data.entryList ? data.entryList->bars : nullptr))
        *cbFeed = CbFeedRecord{};
    hoverTip = nullptr;
    toolTip.reset();
}

// Returns true when the message was taken, with the answer in *result. False leaves *result
// untouched and lets the caller go on with the message. Most cases act first and then still hand
// the message to the base class, whose answer becomes the result; cases that end in done() give
// their own answer instead.
bool CFxtUnit::HandleInputMsg(uint32_t message, uint32_t wParam, uint32_t lParam, int* result)
{
    const CAppGlobals& app = AppGlobals();
    auto base = [&] {
        *result = CUnit::BaseMessage(message, wParam, lParam);
        return true;
    };
    auto done = [&](int r) {
        *result = r;
        return true;
    };
    const bool mouse = message >= UM_MOUSEFIRST && message <= UM_MOUSELAST;
    if (stockNo < 0) {
        // Unbound, the unit's input is the base's.
        if (mouse || message == UM_CHAR || (message >= UM_KLINE_PERIOD && message <= UM_OVERLAY_AUTO) ||
            message == UM_REREAD_QUOTE || message == UM_DAY_STEP)
            return base();
        return false;
    }
    // These message ids are run-time values. The test against 0 keeps an id that is still zero
    // from matching message 0.
    if (message != 0 && message == app.msgSendMine) {
        OnMineTitles(static_cast<int>(wParam));
        return done(1);
    }
    // Two messages share this path: one fills page 2, the other fetches titles for page 3. A
    // non-zero wParam first brings the matching assist page forward, even when there is no stock
    // or the market is extended.
    if (message != 0 && (message == app.msgReqFlzl || message == app.msgReReadGgbw)) {
        const bool news = message == app.msgReReadGgbw;
        if (wParam)
            HostShowAssistPage(news ? 6 : 5);
        if (!stock || InputExtMarket(market))
            return done(1);
        if (!news) {
            if (HWND page = HostAssistPage(2))
                INFO_ShowFunc(page, 2, 0, 0, market, stock->code, 0, nullptr, nullptr, 0);
            return done(1);
        }
        // Room for 350 records of 104 bytes, 36400 in all, allocated on first use and kept. The
        // size must match the 350 passed below, or the library would write past the end.
        if (data.ggbwTitles.empty())
            data.ggbwTitles.assign(350 * 104, 0);
        // The returned count is held to 0..350, so a negative error value or an oversized count
        // never reaches the page together with this buffer.
        data.ggbwCount = std::clamp(INFO_GetGGBWTitle(market, stock->code,
                                                 reinterpret_cast<ext_ggbw_title*>(data.ggbwTitles.data()), 350),
                               0, 350);
        if (HWND page = HostAssistPage(3))
            INFO_ShowFunc(page, 3, 0, 0, market, stock->code, data.ggbwCount, nullptr,
                          reinterpret_cast<ext_ggbw_title*>(data.ggbwTitles.data()), -1);
        return done(1);
    }
    if (mouse) {
        // Each half of lParam is a signed 16-bit coordinate. Without the cast a point one pixel
        // left of the view, 0xFFFF, would read as 65535 instead of -1.
        int x = static_cast<int16_t>(lParam & 0xFFFF);
        int y = static_cast<int16_t>(lParam >> 16);
        // A drag keeps the mouse in its rectangle.
        ClampToClip(&x, &y);
        // Inside the rectangle, left of its right edge.
        const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
        if (style == US_FXT_MULTI)
            return base();
        // A rectangle under 5 pixels either way has no room for hover work, so moves go straight
        // to the base class.
        if (message == UM_MOUSEFIRST && (rect.right - rect.left < 5 || rect.bottom - rect.top < 5))
            return base();
        if (!inside)
            return done(1);
        // Move, left press and left release need bars to work on and are swallowed until the reply
        // is in. A release still frees the mouse, because a press made before a reset may have
        // captured it. Double click and the right button go on to their handlers.
        if (message <= UM_MOUSEFIRST + 2 && !data.barsLoaded) {
            if (message == UM_MOUSEFIRST + 2)
                FreeMouse();
            return done(1);
        }
        // The DC is null when there is no owner view, and the handlers are still called with it.
        // ownerView is tested again before the release because a handler has run in between.
        CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr;
        switch (message) {
        case UM_MOUSEFIRST: OnMouseMove(dc, x, y); break;
        case UM_MOUSEFIRST + 1: OnLButtonDown(dc, x, y); break;
        case UM_MOUSEFIRST + 2: OnLButtonUpInput(dc, x, y); break;
        case UM_MOUSEFIRST + 3: OnLButtonDblClk(dc, x, y); break;
        case UM_MOUSEFIRST + 4: OnRButtonDown(dc, x, y); break;
        default: OnContextMenu(dc, x, y); break;
        }
        if (dc && ownerView)
            ownerView->ReleaseUnitDC(dc);
        return base();
    }
    switch (message) {
    case UM_CHAR:
        OnChar(wParam);
        return base();
    case UM_KLINE_PERIOD:
        SetPeriod(static_cast<int>(wParam), 1);
        return base();
    // The dirty flag is set before the repaint so that the new axis mode is worked out again and
    // not drawn from the old scale.
    case UM_KLINE_AXIS:
        geo.axisMode = static_cast<int>(wParam);
        geo.barsDirty = 1;
        Repaint();
        return base();
    case UM_KLINE_SPECIAL:
        ChooseSignalFormula(static_cast<int>(wParam));
        return base();
    // Automatically applied overlays and hand-picked ones do not mix: the user must agree to drop
    // the automatic set first, and a refusal leaves everything as it was. At three overlays the
    // answer is 1 and the base class is not called.
    case UM_OVERLAY_PICK: {
        FxtSharedState& shared = FxtShared();
        if (shared.overlaysApplied) {
            if (AppMessageBox(nullptr, "是否删除自动叠加的股票?", MB_YESNO | MB_ICONQUESTION) != IDYES)
                return base();
            RemoveOverlays();
            shared.overlaysApplied = 0;
        }
        if (overlapCount >= kInputMaxOverlays) {
            AppMessageBox(nullptr, "最多只能叠加三只品种!", MB_OK | MB_ICONWARNING);
            return done(1);
        }
        AddOverlayFromPicker();
        return base();
    }
    // A selected formula takes the command; with nothing selected it goes to the indicator of the
    // active pane.
    case UM_INDEX_PARAM:
        if (input.selection.selActive)
            AdjustSelectedFormula();
        else
            OnActivePaneIndicator(static_cast<int>(UM_INDEX_PARAM));
        return base();
    case UM_INDEX_CHOICE:
        AddIndicatorByCommand(static_cast<int>(wParam), 1);
        return base();
    case UM_INDEX_SELECT:
        AddIndicatorByCommand(34018, 0);
        return base();
    case UM_KLINE_LINE_COLOUR:
        ChooseDrawnLineColor();
        return base();
    case UM_KLINE_SELECTED_INDEX:
        SetPaneIndicator(input.selection.selPane, input.selection.selValue, FXK_INDICATOR, 1);
        return base();
    case UM_KLINE_PANE_INDEX:
        SetPaneIndicator(geo.activePane, static_cast<int>(wParam), FXK_INDICATOR, 1);
        Repaint();
        return base();
    case UM_KLINE_PANE_SPECIAL:
        SetPaneIndicator(geo.activePane, static_cast<int>(wParam), FXK_SPECIAL, 1);
        Repaint();
        return base();
    // wParam 0 removes the signal formulas, 1 and 2 install one with lParam as its number, and
    // larger values change nothing.
    case UM_KLINE_SIGNALS:
        if (wParam == 0) {
            RemoveSignalFormulas();
        } else if (wParam <= 2) {
            // After a failed install the base class still sees the message, but its answer is
            // replaced by 0 so that the sender can tell.
            if (!InstallSignalFormula(static_cast<int>(wParam), static_cast<int>(lParam))) {
                CUnit::BaseMessage(message, wParam, lParam);
                return done(0);
            }
            Repaint();
        }
        return base();
    case UM_INDEX_EDIT:
        OnSelectionCommand(33255, static_cast<int>(lParam));
        return base();
    case UM_INDEX_USAGE:
        OnSelectionCommand(33064, static_cast<int>(lParam));
        return base();
    case UM_KLINE_DELETE_MARK:
        RemoveSignalFormulas();
        return base();
    case UM_KLINE_RECALC_ENTRY:
        RecalcSelectedEntry();
        return base();
    case UM_IS_KLINE:
        return done(1);
    // The answer is 1 when the detail was run for a bar. When OpenDayDetail posts the minute chart
    // command instead it returns 0, and the base class answers.
    case UM_HISTORY_RECALL:
        if (OpenDayDetail(wParam))
            return done(1);
        return base();
    case UM_INTERVAL_STATS:
        IntervalStats(wParam);
        return base();
    // In the multi style the pane count is fixed from here: the message goes to the base class
    // unused.
    case UM_WINDOW_COUNT:
        if (style != US_FXT_MULTI)
            SetPaneCount(static_cast<int>(wParam), static_cast<int>(lParam));
        return base();
    // A cursor is ended through the Esc path first, because its stored point was worked out from
    // prices under the old rights mode.
    case UM_RIGHTS:
        if (input.mouseCrossOn || input.keyCursorOn)
            OnKeyDown(27, 1);
        SetRightsMode(static_cast<int>(wParam));
        Repaint();
        return base();
    // The automatic flag and the remembered count are cleared along with the overlays, so that
    // neither still speaks of overlays that are gone.
    case UM_OVERLAY_REMOVE:
        RemoveOverlays();
        FxtShared().overlaysApplied = 0;
        KLineOverlayMemory().rememberedCount = 0;
        return base();
    case UM_OVERLAY_AUTO:
        ApplyOverlayList(1);
        return base();
    // Recalculates the formula entries along the whole list, whichever pane they are in. The bars
    // are marked dirty, but no repaint is asked for here.
    case 2136:
        for (FxtEntry* e = data.entryList; e; e = e->next)
            if (e->IsFormula())
                RecalcEntry(e);
        geo.barsDirty = 1;
        return base();
    // wParam picks the action: 0 removes the signals, 1 and 2 are sent again as UM_KLINE_SIGNALS,
    // 3 drops an indicator and 4 a special formula on a pane, with lParam as its number.
    case 2137: {
        if (wParam == 0) {
            RemoveSignalFormulas();
        } else if (wParam <= 2) {
            ProcessMsg(UM_KLINE_SIGNALS, wParam, lParam);
        } else if (wParam <= 4) {
            // The drop point the tree controls left, in view coordinates.
            const DragPoint at = AppGlobals().dragStart;
            // The last pane is the fallback when the drop point lies in none of them.
            int pane = geo.paneCount - 1;
            for (int i = 0; i < geo.paneCount; ++i) {
                const RECT& r = geo.panes[i].paneRect;
                // Pane rectangles are relative to the unit, so the unit's top is taken off. A drop
                // at y 300 in a unit whose top is 40 gives 260, which hits a pane running from 200
                // to 280. The bottom edge belongs to the next pane.
                const int py = static_cast<int>(at.y) - rect.top;
                if (py >= r.top && py < r.bottom) {
                    pane = i;
                    break;
                }
            }
            SetPaneIndicator(pane, static_cast<int>(lParam), wParam == 3 ? FXK_INDICATOR : FXK_SPECIAL, 1);
            Repaint();
        }
        return base();
    }
    // Sets the period fields without loading anything, for a load that comes later. Values 0 to 11
    // are accepted; anything else falls back to period 4 with index 5.
    case UM_PENDING_PERIOD:
        if (wParam <= 11) {
            period = static_cast<uint8_t>(wParam);
            periodIndex = static_cast<uint8_t>(PeriodIndexOf(static_cast<int>(wParam)));
        } else {
            period = 4;
            periodIndex = 5;
        }
        // Keeps the place in the cycle in step with the period, so that the next '[' or ']' moves
        // on from here and not from the earlier period.
        for (int i = 0; i < 12; ++i)
            if (kFxtPeriodCycle[i] == period)
                periodCycleIndex = i;
        return base();
    // Differs from UM_KLINE_PANE_INDEX in passing 0 as the last argument and in asking for no
    // repaint.
    case UM_PENDING_INDEX:
        SetPaneIndicator(geo.activePane, static_cast<int>(wParam), FXK_INDICATOR, 0);
        return base();
    case UM_MINE_MARKS:
        ShowInfoPages(1, 0, static_cast<int>(wParam));
        Repaint();
        return done(1);
    case UM_REREAD_QUOTE:
        if (!QuoteRefresh())
            return base();
        return done(1);
    case UM_ACTIVE_FRAME:
        activeFrame = static_cast<int>(wParam);
        return done(1);
    case UM_IS_ACTIVE_FRAME:
        return done(activeFrame ? 1 : 0);
    // Day steps make sense for period 4 alone. The answer is the date of the bar stepped to, or 0
    // if there is none.
    case UM_DAY_STEP:
        if (period != 4)
            return base();
        return done(StepOneDay(wParam));
    // wParam 1 closes the information dialog and keeps the cursor; other values run the full Esc
    // path, which closes the dialog and ends the cursor too.
    case UM_LEAVE_MODES:
        if (wParam == 1)
            CloseInfoDialog();
        else
            OnKeyDown(27, 1);
        return done(1);
    // The axis labels are redrawn without a position before Esc is sent, because the Esc path
    // draws no labels when neither cursor is on and the last pointer labels would stay.
    case UM_MOUSE_LEFT_UNIT:
        if (CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr) {
            DrawCursorLabels(dc, -1, -1, false);
            ownerView->ReleaseUnitDC(dc);
        }
        OnKeyDown(27, 1);
        return done(1);
    default:
        return false;
    }
}

// Starts a load. Local data is read and laid out before this returns; online, the flags are set to
// waiting and TakeBarReply finishes the job. Returns 0 when the link's slot state forbids a new
// request, in which case the present bars and flags are untouched.
int CFxtUnit::ResetAndRequest(uint32_t wParam)
{
    CHqLink* link = InputMainLink();
    if (link && link->gridSlotState() == 2)
        return 0;
    const UserSettingsRecord& s = UserSettings();
    if (!TableState().online || UsesLocalDayData()) {
        data.barsLoaded = 1;
        data.awaitingBars = 0;
        LoadBars(0); // local bars are read at once
        // A local load is whole at once: what a reply does after it.
        LayoutBars(1, 0);
        // Runs once per unit, on whichever load completes first; TakeBarReply has the same guard
        // for the online path.
        if (!firstLoadDone) {
            firstLoadDone = 1;
            RestoreSignalFormulas();
        }
        return 1;
    }
    // awaitingBars set with barsLoaded clear marks a reply as asked for. TakeBarReply reads the
    // pair, and the mouse and key handlers hold back most input while barsLoaded is 0.
    data.awaitingBars = 1;
    data.allBarsLoaded = 0;
    data.barsLoaded = 0;
    // A configured count below 5 is ignored and the present visible count stays.
    if (s.InitKNum >= 5)
        geo.visibleCount = std::min(s.InitKNum, maxBars());
    if (geo.visibleCount > 0) {
        // The smallest slot count depends on whether a count is configured. With InitKNum 60 the
        // slots become max(5, 61) = 61; without it, 30 visible bars give max(45, 31) = 45.
        // maxBars() caps both.
        const int b = s.InitKNum >= 5 ? 5 : 45;
        geo.defaultSlots = std::min(std::max(b, geo.visibleCount + 1), maxBars());
    }
    // wParam 0 is a full restart, and wantedSlots 0 is how TakeBarReply later knows it for a first
    // load. Otherwise the bars are emptied and the slots wanted are set from the default, without
    // a LoadBars call here.
    if (wParam == 0) {
        if (link)
            link->ResetGridSlot();
        geo.wantedSlots = 0;
        LoadBars(0);
    } else {
        data.barCount = 0;
        geo.wantedSlots = geo.defaultSlots + 3;
        geo.visibleCount = 0;
    }
    return 1;
}

// Takes a reply by its sub number: below 100 is ignored, 103 and 105 are quotes that touch just
// the live bar, and the rest bring bars. Returns 1 in every case.
int CFxtUnit::TakeBarReply(uint32_t sub)
{
    if (sub < 100)
        return 1;
    CHqProtocol* proto = HqProtocol();
    if (sub == 103 || sub == 105) {
        CHqLink* link = HostLink(sub == 105 ? 1 : 0);
        CStockDataStore* store = StockStore();
        if (proto && link && stock && store) {
            const HqReplyHeader h = ReadHqReplyHeader(link->headerArea());
            // The header's length is capped at the largest reply body, so the parsers are never
            // told of more bytes than that.
            const int length = std::min<int>(h.bodyLength, kHqMaxReplyBody);
            QuoteSnapshot q{};
            // A quote is stored if parsing gives a positive result; otherwise the earlier one
            // stays. The live bar is updated from the store either way.
            if (sub == 103) {
                if (proto->GetStockQuote(link->bodyArea(), length, stock, &q) > 0)
                    store->SetQuote(stock->market, stock->position, q);
            } else {
                ExtQuoteSupplement x{};
                if (proto->GetDsQuote(link->bodyArea(), length, &q, &x) > 0)
                    store->SetExtQuote(stock, &q, &x);
            }
        }
        UpdateLiveBar();
        return 1;
    }
    bool first = !firstLoadDone;
    if (!data.awaitingBars && data.barsLoaded) {
        // Nobody asked for it: start over and take it as a first load.
        data.awaitingBars = 1;
        data.allBarsLoaded = 0;
        data.barsLoaded = 0;
        if (CHqLink* link = InputMainLink())
            link->ResetGridSlot();
        geo.wantedSlots = 0;
        // Set by hand because firstLoadDone may already be 1, and a restarted load still needs the
        // live bar update and the repaint below.
        first = true;
    } else if (geo.wantedSlots == 0) {
        first = true;
    }
    // Must be read before LoadBars changes it, since the growth test below compares the two
    // counts.
    const int before = data.barCount;
    LoadBars(1);
    data.barsLoaded = 1;
    data.awaitingBars = 0;
    // When a reply added bars to existing ones, the next want is three more than are now held: 200
    // growing to 400 gives 403. A fresh load, or one that added nothing, goes back to the default
    // plus two.
    geo.wantedSlots = before > 0 && data.barCount > before ? data.barCount + 3 : geo.defaultSlots + 2;
    LayoutBars(1, 0);
    if (first) {
        UpdateLiveBar(); // copies the quote first
        if (!firstLoadDone) {
            firstLoadDone = 1;
            RestoreSignalFormulas();
        }
        // While a button is held the repaint is left out, so a drag in progress is not painted
        // over.
        if (!input.mouseButtonDown)
            Repaint();
    }
    // The new layout may have moved the visible window. The key cursor stands for a bar, so its
    // point is worked out again from the bar index.
    if (input.keyCursorOn) {
        input.keyCursorPt = BarPoint(input.keyCursorIndex - geo.firstVisible);
        Repaint();
    }
    return 1;
}

// Brings the last bar up to date from the stored quote. Returns 0 when there is nothing to do, and
// the message then goes to the base class. In markets 0 and 1 a table marked not current holds the
// update back; other markets ignore that mark.
int CFxtUnit::QuoteRefresh()
{
    if (!data.barsLoaded)
        return 0;
    if ((market == 0 || market == 1) && TableState().notCurrent)
        return 0;
    UpdateLiveBar(); // copies the quote first
    if (!input.mouseButtonDown)
        Repaint();
    return 1;
}

// Returns false without drawing while a line is being placed or dragged, so the picture under the
// moving line is left as it is. An unbound unit paints at most its frame.
bool CFxtUnit::OnPaint(bool reload)
{
    (void)reload; // a reloading paint's reset came first
    if (stockNo < 0) {
        PaintThroughBitmap([this](CDC* dc) {
            // The third byte of ownerValue decides: 0x00080000 gives 8 and the frame is drawn,
            // other values leave the bitmap without one.
            if (((ownerValue >> 16) & 0xFF) == 8)
                DrawPanelFrame(dc);
        });
        return true;
    }
    if (drawing.placing || (input.selection.selActive && input.selection.selKind == 30 && input.selection.selDragging))
        return false;
    // The bars and panes through the unit's bitmap, then the cursor and its
    // labels straight on the screen.
    PaintThroughBitmap([this](CDC* dc) { PaintUnit(dc); });
    input.crossShown = 0; // the bitmap went over it
    if (CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr) {
        PaintScreenCursor(dc);
        ownerView->ReleaseUnitDC(dc);
    }
    return true;
}

// Label position falls through in order: mouse cross, key cursor, last pointer place, none. The
// two cursor points are relative to the unit, while lastMouse is in view coordinates and has the
// unit's corner taken off.
void CFxtUnit::PaintScreenCursor(CDC* dc)
{
    XorCrossHair(dc);
    PaintDrawnLines(dc);
    // The titles of the cursor bar are in the bitmap; the axes' labels go on.
    if (input.mouseCrossOn && input.mouseCrossPt.x > 0)
        DrawCursorLabels(dc, input.mouseCrossPt.x, input.mouseCrossPt.y, false);
    else if (input.keyCursorOn && (input.keyCursorPt.x > 0 || input.keyCursorPt.y > 0))
        DrawCursorLabels(dc, input.keyCursorPt.x, input.keyCursorPt.y, false);
    else if (style != US_FXT_MULTI && input.lastMouse.x >= 0)
        DrawCursorLabels(dc, input.lastMouse.x - rect.left, input.lastMouse.y - rect.top, false);
    else
        DrawCursorLabels(dc, -1, -1, false);
}

// The axes are drawn with the origin moved to the unit's corner. It must be put back before the
// title strips, which are drawn with the caller's origin, and because the DC is handed back to
// others. A position of -1, -1 means no cursor.
void CFxtUnit::DrawCursorLabels(CDC* dc, int x, int y, bool titles)
{
    if (!dc)
        return;
    const CPoint origin = dc->SetViewportOrg(rect.left, rect.top);
    DrawDateAxis(dc, x, y);
    DrawValueAxes(dc, x, y);
    dc->SetViewportOrg(origin.x, origin.y);
    if (titles)
        DrawTitleStrips(dc, x, y, 0);
}

// Finds a bar from the mouse cross, the key cursor or, for wParam 1, the last pointer place, and
// runs the day dialog on it. Returns 1 when it got as far as the dialog step, otherwise 0.
int CFxtUnit::OpenDayDetail(uint32_t wParam)
{
    int bar = -1;
    if (input.mouseCrossOn) {
        bar = XToBarOffset(input.mouseCrossPt.x) + geo.firstVisible;
    } else if (input.keyCursorOn) {
        bar = input.keyCursorIndex;
    } else if (wParam == 1 && data.barCount > 0) {
        // The pointer may be left or right of the bars, so the index is clamped. A key cursor is
        // then put on that bar, which lets later day steps start from it.
        bar = XToBarOffset(input.lastMouse.x - rect.left) + geo.firstVisible;
        bar = std::clamp(bar, 0, data.barCount - 1);
        input.keyCursorOn = 1;
        input.keyCursorIndex = bar;
        input.keyCursorPt = BarPoint(bar - geo.firstVisible);
        if (CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr) {
            XorCrossHair(dc);
            ownerView->ReleaseUnitDC(dc);
        }
    }
    // A bar of -1, meaning no cursor, also ends here. The minute chart command is posted, so it
    // runs after this call has returned; in a custom layout nothing is posted.
    if (bar < 0 || bar >= data.barCount || !bars()) {
        if (!inCustomLayout && HostMainWindow())
            PostMessage(HostMainWindow(), WM_COMMAND, kInputCmdMinuteChart, 0);
        return 0;
    }
    const int32_t date = Bar(bar).date;
    // Dates are compared as plain yyyymmdd numbers, such as 20240315, and anything outside the
    // range is not taken for a day.
    if (period != 4 || date < 19900101 || date > 20500101)
        return 0;
    FxtDayShare& share = FxtDayShared();
    share.dayBar = Bar(bar);
    // The first bar has no bar before it, so its previous close is 0.
    share.previousClose = bar > 0 ? Bar(bar - 1).close : 0.0f;
    // Set while the dialog runs and cleared straight after, so no pointer to this unit is left
    // behind in the common record.
    share.detailWindow = this;
    if (ChartDialogs* dialogs = ChartDialogs::Get())
        dialogs->RunDayDetail(*this, stock, date);
    share.detailWindow = nullptr;
    return 1;
}

// wParam 0 takes the dragged box, other values the visible bars. Returns 0 when there are no bars
// or the range spans fewer than two.
int CFxtUnit::IntervalStats(uint32_t wParam)
{
    if (data.barCount <= 0)
        return 0;
    int a, b;
    if (wParam == 0) {
        a = XToBarOffset(input.boxStart.x - rect.left) + geo.firstVisible;
        b = XToBarOffset(input.boxEnd.x - rect.left) + geo.firstVisible;
    } else {
        a = std::max(geo.firstVisible, 0);
        b = std::min(geo.lastVisible, data.barCount - 1);
    }
    // A box drawn from right to left gives its ends reversed: bars 30 and 12 become 12 and 30.
    if (a > b)
        std::swap(a, b);
    if (b - a < 1)
        return 0;
    a = std::clamp(a, 0, data.barCount - 1);
    b = std::clamp(b, 0, data.barCount - 1);
    if (ChartDialogs* dialogs = ChartDialogs::Get())
        dialogs->RunIntervalStats(*this, a, b);
    Repaint();
    return 1;
}

// Must be called before the entry is released, as it reads the kind and number from it.
// SetPaneCount takes these back when it needs an indicator for a new pane. Kinds other than
// indicators are not kept.
void CFxtUnit::PushRemoved(const FxtEntry* e)
{
    if (!e || e->kind != FXK_INDICATOR)
        return;
    // Sixteen places; the count wraps.
    const int at = ((data.removedCount % 16) + 16) % 16;
    data.removedIndicators[at] = FxtRemovedIndicator{e->kind, e->formulaNo};
    data.removedCount = static_cast<int16_t>((at + 1) % 16);
}

// Grows or shrinks the panes. New panes are filled from the settings, then from removed
// indicators, then in rotation; dropped panes write their indicator's name back to the settings
// first, so growing again can restore it. keepZoom 0 ends a zoom.
void CFxtUnit::SetPaneCount(int count, int keepZoom)
{
    // 0 would drop the main pane, more than 16 run past the panes.
    count = std::clamp(count, 1, kFxtMaxPanes);
    if (keepZoom == 0)
        geo.zoomedPane = 0;
    geo.paneCountSaved = geo.paneCount;
    geo.panesDirty = 1;
    UserSettingsRecord& s = UserSettings();
    // Pane 0 is the main pane and has no saved name, so pane 1 uses name 0, pane 2 name 1 and so
    // on.
    auto defaultName = [&s](int i) -> const char* {
        const size_t at = static_cast<size_t>(i - 1);
        return at < s.FavUseZb.size() ? s.FavUseZb[at].c_str() : "";
    };
    // Makes e the pane's one entry and calculates it. Buffers are sized before the calculation
    // that writes to them, and the entry's range is found before the pane's. A null entry leaves
    // the pane empty.
    auto fill = [this](int pane, FxtEntry* e) {
        FxtPane& p = geo.panes[pane];
        p.entries[0] = e;
        p.entryCount = e ? 1 : 0;
        if (!e || !data.entryList)
            return;
        SizeEntryBuffers(e, data.entryList->barCount);
        if (e->IsFormula())
            FeedAndCalc(e);
        else if (e->kind == FXK_SPECIAL)
            CopySpecialBars(e);
        else if (e->kind == FXK_KLINE)
            LoadOverlayBars(e);
        CalcEntryRange(e, geo.firstVisible);
        CalcPaneRange(pane);
    };
    if (count > geo.paneCount) {
        for (int i = geo.paneCount; i < count; ++i) {
            geo.panes[i] = FxtPane{};
            FxtEntry* e = AddEntryByName(FXK_INDICATOR, defaultName(i), -1);
            if (!e) {
                if (data.removedCount > 0) {
                    // Taken back last in, first out: a count of 3 becomes 2 and place 2 is read,
                    // then blanked. This mirrors PushRemoved, which writes at the count before
                    // raising it.
                    --data.removedCount;
                    const FxtRemovedIndicator r = data.removedIndicators[data.removedCount];
                    data.removedIndicators[data.removedCount] = FxtRemovedIndicator{};
                    e = AddEntry(r.kind, r.formulaNo, -1);
                } else {
                    FxtSignalMemory& m = FxtSignals();
                    // Last resort: the turn moves through 0 to 10 and back to 0, advancing before
                    // use so that successive panes get different names.
                    m.paneTurn = (m.paneTurn + 1) % 11;
                    e = AddEntryByName(FXK_INDICATOR, s.FavUseZb[static_cast<size_t>(m.paneTurn)].c_str(), -1);
                }
            }
            fill(i, e);
        }
    } else {
        for (int i = geo.paneCount - 1; i >= count; --i) {
            FxtPane& p = geo.panes[i];
            // While zoomed, pane 1 holds the zoomed indicator and not its own, so its name must
            // not replace the saved one.
            if (p.entries[0] && !(geo.zoomedPane && i == 1)) {
                const size_t at = static_cast<size_t>(i - 1);
                if (at < s.FavUseZb.size())
                    s.FavUseZb[at] = p.entries[0]->name;
            }
            for (int k = p.entryCount - 1; k >= 0; --k) {
                FxtEntry* e = p.entries[k];
                if (!e)
                    continue;
                PushRemoved(e);
                ReleaseEntry(e);
                p.entries[k] = nullptr;
            }
            p = FxtPane{};
        }
    }
    // Pane 1 gets the zoomed indicator while the zoom lasts and its saved one once the zoom ends.
    // The name is then cleared, so the swap back happens once.
    if (geo.zoomedPaneName[0] && count >= 2) {
        FxtPane& p = geo.panes[1];
        if (p.entries[0])
            ReleaseEntry(p.entries[0]);
        FxtEntry* e = AddEntryByName(FXK_INDICATOR, geo.zoomedPane ? geo.zoomedPaneName : s.FavUseZb[0].c_str(), -1);
        // Pane 1 must be within the count while fill works out its range; the final count is set
        // further down.
        geo.paneCount = static_cast<int16_t>(std::max<int>(geo.paneCount, 2));
        fill(1, e);
        if (!geo.zoomedPane)
            geo.zoomedPaneName[0] = 0;
    }
    geo.paneCount = static_cast<int16_t>(count);
    // Active panes that no longer exist move to the last one: going from five panes to three turns
    // 4 into 2.
    if (geo.activePane < 0 || geo.activePane >= geo.paneCount)
        geo.activePane = static_cast<int16_t>(geo.paneCount - 1);
    if (geo.activePaneSaved < 0 || geo.activePaneSaved >= geo.paneCount)
        geo.activePaneSaved = static_cast<int16_t>(geo.paneCount - 1);
    // A count that comes from a zoom or a custom layout is not the user's standing choice and
    // stays out of the settings.
    if (!geo.zoomedPane && !inCustomLayout)
        s.ZBWINNUM = count;
    Repaint();
}

// Sends itself the right or left arrow and reports the bar the cursor lands on. The repeat value 8
// marks the step as the unit's own, which keeps StepCursor from opening the information dialog.
// Returns the bar's date, or 0 without a valid cursor bar.
int CFxtUnit::StepOneDay(uint32_t next)
{
    OnKeyDown(next ? 39 : 37, 8);
    if (data.barCount <= 0 || input.keyCursorIndex < 0 || input.keyCursorIndex >= data.barCount)
        return 0;
    FxtDayShare& share = FxtDayShared();
    share.dayBar = Bar(input.keyCursorIndex);
    share.previousClose = input.keyCursorIndex > 0 ? Bar(input.keyCursorIndex - 1).close : 0.0f;
    return share.dayBar.date;
}

// Recalculates the selected entry: formulas are fed and run, special entries copy their bars
// again, and other kinds just have their ranges found anew. The pane's range comes last because
// the entry's may have changed.
void CFxtUnit::RecalcSelectedEntry()
{
    if (!input.selection.selActive || input.selection.selPane >= geo.paneCount || input.selection.selEntry < 0 ||
        input.selection.selEntry >= kFxtMaxSlots)
        return;
    FxtEntry* e = geo.panes[input.selection.selPane].entries[input.selection.selEntry];
    if (!e)
        return;
    if (e->IsFormula())
        FeedAndCalc(e);
    else if (e->kind == FXK_SPECIAL)
        CopySpecialBars(e);
    CalcEntryRange(e, geo.firstVisible);
    CalcPaneRange(input.selection.selPane);
    Repaint();
}
