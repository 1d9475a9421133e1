// The K-line unit's keys and its cross cursor: reading bars with the key
// cursor, zoom and scroll, interval marks, Delete, the tab list and the
// period cycle.

#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/ChartDialogs.h"
#include "terminal/view/units/UnitDesktop.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ComBaseView.h"
#include "shared/controls/TitleToolTip.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"

#include "outside/qalcen/CalcInterface.h"

#include "platform/gdi/Gdi.h"

#include <QCursor>
#include <QWidget>

#include <algorithm>

namespace {

// Windows virtual key codes; the next and previous keys are multiply and divide on the number pad.
constexpr uint32_t kFxtKeyTab = 9, kKeyEnter = 13, kKeyEsc = 27, kKeySpace = 32, kKeyPageUp = 33, kKeyPageDown = 34,
                   kKeyEnd = 35, kKeyHome = 36, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40,
                   kKeyDelete = 46, kKeyNext = 106, kKeyPrevious = 111, kKeyF8 = 119;
// Qt's shift and control modifier bits, in the form FxtKeyModifiers returns them.
constexpr unsigned kKeyShiftBit = 0x02000000u, kKeyCtrlBit = 0x04000000u;
constexpr uint32_t kKeyOwnStep = 8; // a step the unit sends itself

// Counts in the low 16 bits and stops at 10, leaving the upper bits alone because HomeOrEnd keeps
// a flag there: 0x10003 becomes 0x10004, and 0x1000A stays.
int CountUp(int counter)
{
    const int low = std::min((counter & 0xFFFF) + 1, 10);
    return (counter & ~0xFFFF) | low;
}

} // namespace

// Offers Esc to the view's active K-line unit and tells whether it was used. The key handler
// answers 0 when no cursor was on, so the caller may then use Esc for itself. A null view, or one
// that is not a chart, gives false.
bool ChartViewTakesEscape(CTerminalView* view)
{
    auto* chart = dynamic_cast<CComBaseView*>(view);
    CUnit* unit = chart ? chart->ActiveUnitOfType(UT_FXT) : nullptr;
    return unit && unit->ProcessMsg(UM_KEYDOWN, kKeyEsc, 1) != 0;
}

// Parks the pointer near the view's corner so that it does not disturb the key cursor. lastMouse
// must be set before the move, in the same view coordinates, or the resulting mouse message would
// look like the user's.
void CFxtUnit::MovePointerAway()
{
    QWidget* view = dynamic_cast<QWidget*>(ownerView);
    if (!view)
        return;
    const QPoint to = view->mapToGlobal(QPoint(1, 20));
    // The move this makes is ours: the mouse handler takes it as no move.
    input.lastMouse = POINT{1, 20};
    if (UnitDesktop* desktop = UnitDesktop::Get())
        desktop->SetCursorPos(to.x(), to.y());
    else if (view->isVisible())
        QCursor::setPos(to);
}

// Redraws everything that follows the cursor after its point has changed. The key cursor's point
// is used when it is on, otherwise the mouse cross's. With no bars the index and bar stay as they
// were.
void CFxtUnit::UpdateCursor()
{
    const POINT at = input.keyCursorOn ? input.keyCursorPt : input.mouseCrossPt;
    const int x = at.x;
    if (data.barCount > 0) {
        input.cursorIndex = std::clamp(XToBarOffset(x) + geo.firstVisible, 0, data.barCount - 1);
        input.cursorBar = Bar(input.cursorIndex);
    }
    CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr;
    if (dc) {
        // The old cross is taken off before the new one is drawn. The title strips are redrawn too
        // when the setting for the information dialog is off.
        EraseCrossHair(dc);
        XorCrossHair(dc);
        DrawCursorLabels(dc, at.x, at.y, !UserSettings().FxtShowInfoDlg);
    }
    // The record is filled before the view is told, so the receiver finds the values of the new
    // bar.
    if (cbFeed && cbFeed->active && input.cursorIndex >= 0) {
        FillCbFeed(at.y, input.cursorIndex);
        SendToView(5087, 6, 0);
    }
    if (dc && ownerView)
        ownerView->ReleaseUnitDC(dc);
    BuildBarInfoTexts(input.keyCursorIndex);
    UpdateInfoDialog();
}

// Ends both cursors. The cross is erased first, while the flags and points still describe it. An
// index of -1 then means no cursor bar, and the titles go back to the last visible bar.
void CFxtUnit::HideCursor()
{
    if (CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr) {
        EraseCrossHair(dc);
        ownerView->ReleaseUnitDC(dc);
    }
    input.crossShown = 0;
    input.mouseCrossOn = input.keyCursorOn = 0;
    input.mouseCrossPt = POINT{};
    input.keyCursorPt = BarPoint(geo.visibleCount - 1);
    input.cursorIndex = -1;
    const int last = data.barCount > 0 ? data.barCount - 1 : 0;
    BuildBarInfoTexts(std::min(geo.lastVisible, last));
    if (CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr) {
        DrawTitleStrips(dc, -1, -1, 0);
        ownerView->ReleaseUnitDC(dc);
    }
    input.homePresses = input.endPresses = 0;
}

// In the multi style just Up, Down and F8 act here. Before the bars are loaded, Esc and the page
// keys alone go on; other keys pass to the base class. Handled keys answer 1, except Esc with no
// cursor on.
int CFxtUnit::OnKeyDown(uint32_t key, uint32_t repeat)
{
    if (style == US_FXT_MULTI && key != kKeyUp && key != kKeyDown && key != kKeyF8)
        return CUnit::BaseMessage(UM_KEYDOWN, key, repeat);
    if (!data.barsLoaded && key != kKeyEsc && key != kKeyPageUp && key != kKeyPageDown)
        return CUnit::BaseMessage(UM_KEYDOWN, key, repeat);
    const unsigned mods = FxtKeyModifiers();
    const bool ctrl = mods & kKeyCtrlBit;
    const bool shift = mods & kKeyShiftBit;
    tipText.clear();
    if (toolTip)
        toolTip->Activate(FALSE);
    switch (key) {
    // The indicator is named in the settings and looked up to get its number; with no engine or an
    // unknown name the key does nothing but is still taken.
    case kFxtKeyTab: {
        CalcInterface* engine = InitCalcEngine() ? GetCalcEngine() : nullptr;
        const int no = engine ? engine->GetIndexNo(CALC_GROUP_INDICATOR, UserSettings().FirstChartZb.c_str()) : -1;
        if (no >= 0)
            ProcessMsg(UM_KLINE_PANE_INDEX, static_cast<uint32_t>(no), 0);
        return 1;
    }
    // Plain Enter opens the detail of the cursor bar. With shift, the mark under a mouse cross is
    // looked for first, and its value is passed on if it is of the thunder kind, otherwise 0. The
    // cross point is relative to the unit, so the unit's corner is added for the hit test.
    case kKeyEnter:
        if (!shift) {
            ProcessMsg(UM_HISTORY_RECALL, 0, 0);
        } else {
            if (input.mouseCrossOn && !input.keyCursorOn)
                HitTest(input.mouseCrossPt.x + rect.left, input.mouseCrossPt.y + rect.top);
            const bool mine = input.selection.selActive && input.selection.selKind == FXK_THUNDER;
            ProcessMsg(UM_MINE_MARKS, mine ? static_cast<uint32_t>(input.selection.selValue) : 0, 0);
        }
        return 1;
    // The dialog is closed and a half-marked interval dropped even when there is no cursor; the 0
    // returned then tells the caller that Esc is still free.
    case kKeyEsc:
        CloseInfoDialog();
        input.spanStart = input.spanEnd = -1;
        if (!input.mouseCrossOn && !input.keyCursorOn)
            return 0;
        HideCursor();
        return 1;
    case kKeySpace:
        MarkSpan();
        return 1;
    case kKeyPageUp:
    case kKeyPageDown:
        BuildBarInfoTexts(input.keyCursorIndex);
        UpdateInfoDialog();
        return 1;
    case kKeyHome:
    case kKeyEnd:
        // Without a cursor these keys walk the tab list instead, End forwards and Home backwards.
        if (!input.mouseCrossOn && !input.keyCursorOn) {
            StepTabList(key == kKeyEnd);
            return 1;
        }
        HomeOrEnd(key == kKeyHome, ctrl);
        return 1;
    case kKeyLeft:
    case kKeyRight: {
        // Repeat counts beyond a screenful's worth do nothing more.
        const int r = static_cast<int>(std::clamp<uint32_t>(repeat, 1, 1000));
        int step = key == kKeyLeft ? -1 : 1;
        // Control speeds up with the repeat count: 4 bars for a count of 1, 40 for 2, 76 for 3.
        // The clamp above limits the step to 35968. The unclamped repeat still goes to StepCursor,
        // which looks for its own-step mark in it.
        if (ctrl)
            step *= 4 * (9 * r - 8);
        StepCursor(step, repeat, shift);
        return 1;
    }
    case kKeyUp:
    case kKeyDown:
        // Moves whichever cross is on by one pixel, staying clear of the title strip above and the
        // date axis below. The bar under it does not change.
        if (shift && (input.keyCursorOn || input.mouseCrossOn)) {
            POINT& p = input.keyCursorOn ? input.keyCursorPt : input.mouseCrossPt;
            if (key == kKeyUp && p.y >= 20)
                --p.y;
            else if (key == kKeyDown && p.y <= rect.bottom - rect.top - 16)
                ++p.y;
            UpdateCursor();
            return 1;
        }
        if (shift)
            return 1;
        if (key == kKeyUp) {
            if (ZoomIn())
                Repaint();
        } else {
            // A result of 1 needs a repaint. A result of 2 needs the bars laid out again first,
            // and that is skipped while a reply is awaited, since the reply does its own layout.
            const int r = ZoomOut();
            if (r == 1) {
                input.homePresses = input.endPresses = 0;
                Repaint();
            } else if (r == 2 && data.barsLoaded && !data.awaitingBars) {
                LayoutBars(1, 0);
                geo.barsDirty = 1;
                Repaint();
            }
        }
        // Zooming moves the first visible bar, so the cursor's point is found again for the same
        // bar: bar 180 is at offset 30 when the window starts at 150 and at 80 when it starts at
        // 100.
        if (input.cursorIndex >= 0 && input.cursorIndex < data.barCount) {
            input.keyCursorIndex = input.cursorIndex;
            input.keyCursorPt = BarPoint(input.cursorIndex - geo.firstVisible);
            if (input.keyCursorOn || input.mouseCrossOn)
                UpdateCursor();
        }
        return 1;
    case kKeyDelete:
        DeleteSelection();
        return 1;
    case kKeyNext:
    case kKeyPrevious:
        StepTabList(key == kKeyNext);
        return 1;
    // F8 is the same as typing ']', the next period.
    case kKeyF8:
        OnChar(']');
        return 1;
    default:
        return 1;
    }
}

// Four cases: shift scrolls by one bar, a mouse cross turns into a key cursor, no cursor starts
// one, and an existing key cursor moves. The first arrow press in the second and third case places
// the cursor and does not use the step.
void CFxtUnit::StepCursor(int step, uint32_t repeat, bool shift)
{
    if (data.barCount <= 0)
        return;
    if (repeat != kKeyOwnStep && !InfoDialogOpen())
        ShowInfoDialog();
    auto scrolled = [this] {
        ComputeScaleSteps();
        Repaint();
    };
    if (shift) {
        const int dir = step > 0 ? 1 : -1;
        // Scrolls by one bar whatever the step's size, and not past either end. The cursor's bar
        // moves along with the window, so the cross keeps its place on the screen.
        if ((dir > 0 && geo.lastVisible < data.barCount - 1) || (dir < 0 && geo.firstVisible > 0)) {
            ScrollBars(dir, 1);
            input.keyCursorIndex = std::clamp(input.keyCursorIndex + dir, 0, data.barCount - 1);
            if (input.keyCursorOn)
                input.keyCursorPt = BarPoint(input.keyCursorIndex - geo.firstVisible);
            scrolled();
        }
        if (input.keyCursorOn || input.mouseCrossOn)
            UpdateCursor();
        return;
    }
    if (input.mouseCrossOn) {
        MovePointerAway();
        // The bar is read from the cross's point before that point is cleared. The offset is held
        // to the visible slots, as the cross may stand beside the bars.
        const int k = std::clamp(XToBarOffset(input.mouseCrossPt.x), 0, std::max(geo.visibleCount - 1, 0));
        if (CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr) {
            EraseCrossHair(dc);
            ownerView->ReleaseUnitDC(dc);
        }
        input.mouseCrossOn = 0;
        input.mouseCrossPt = POINT{};
        input.keyCursorOn = 1;
        input.keyCursorIndex = std::min(geo.firstVisible + k, data.barCount - 1);
        input.keyCursorPt = BarPoint(input.keyCursorIndex - geo.firstVisible);
        UpdateCursor();
        return;
    }
    if (!input.keyCursorOn) {
        MovePointerAway();
        input.keyCursorOn = 1;
        // A new key cursor starts on the last visible bar.
        input.keyCursorIndex = std::min(geo.lastVisible, data.barCount - 1);
        input.keyCursorPt = BarPoint(input.keyCursorIndex - geo.firstVisible);
        UpdateCursor();
        return;
    }
    MovePointerAway();
    const int k = input.keyCursorIndex - geo.firstVisible;
    const int k2 = k + step;
    // The step ends at or beyond an edge of the window with no more bars on that side. Presses
    // there are counted, and a step that stays inside sets both counters back to 0.
    const bool atFirst = k2 <= 0 && geo.firstVisible == 0;
    const bool atLast = k2 >= geo.visibleCount - 1 && geo.lastVisible == data.barCount - 1;
    if (atFirst) {
        input.homePresses = CountUp(input.homePresses);
        input.endPresses = 0;
    } else if (atLast) {
        input.endPresses = CountUp(input.endPresses);
        input.homePresses = 0;
    } else {
        input.homePresses = input.endPresses = 0;
    }
    const bool left = step < 0;
    const int counter = (left ? input.homePresses : input.endPresses) & 0xFFFF;
    // The first press that reaches the end still moves the cursor; further presses in that
    // direction are skipped, so it rests on the end bar.
    if (counter <= 1 && (left || k < data.barCount - geo.firstVisible)) {
        // Scrolls by just what the step overshoots. With 60 visible bars, offset 58 and step 4
        // lead to 62, so the window scrolls 3 and the cursor takes the last visible bar. At the
        // left, offset 2 and step -4 scroll by -2.
        if (k2 > geo.visibleCount - 1) {
            ScrollBars(k2 - geo.visibleCount + 1, 1);
            input.keyCursorIndex = geo.lastVisible;
            scrolled();
        } else if (k2 < 0) {
            ScrollBars(k2, 1);
            input.keyCursorIndex = geo.firstVisible;
            scrolled();
        } else {
            input.keyCursorIndex = std::clamp(input.keyCursorIndex + step, geo.firstVisible, geo.lastVisible);
        }
    }
    input.keyCursorIndex = std::clamp(input.keyCursorIndex, 0, data.barCount - 1);
    input.keyCursorPt = BarPoint(input.keyCursorIndex - geo.firstVisible);
    UpdateCursor();
}

// Moves the cursor to the first or last visible bar; with control, the window first goes to that
// end of the data. Opening the dialog starts the press counts afresh, and each key clears the
// other's count.
void CFxtUnit::HomeOrEnd(bool home, bool ctrl)
{
    if (data.barCount <= 0)
        return;
    if (!InfoDialogOpen()) {
        ShowInfoDialog();
        input.homePresses = input.endPresses = 0;
    }
    if (home) {
        input.homePresses = CountUp(input.homePresses);
        input.endPresses = 0;
    } else {
        input.endPresses = CountUp(input.endPresses);
        input.homePresses = 0;
    }
    int& counter = home ? input.homePresses : input.endPresses;
    // The flag above the count makes the jump happen once. It goes when the counter is reset, for
    // instance by the opposite key, by Esc or by an arrow step inside the window.
    if (ctrl && !(counter & 0x10000)) {
        counter |= 0x10000;
        if (home) {
            input.keyCursorIndex = 0;
            ScrollBars(-geo.firstVisible, 1);
        } else {
            input.keyCursorIndex = data.barCount - 1;
            // The distance still missing on the right: with 500 bars and last visible 399 the
            // window scrolls 100.
            ScrollBars(data.barCount - 1 - geo.lastVisible, 1);
        }
        ComputeScaleSteps();
        Repaint();
    }
    // From the fifth press in a row the cursor is already at the edge and is not redrawn.
    if ((counter & 0xFFFF) <= 4) {
        if (input.mouseCrossOn) {
            if (CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr) {
                EraseCrossHair(dc);
                ownerView->ReleaseUnitDC(dc);
            }
            input.mouseCrossOn = 0;
            input.mouseCrossPt = POINT{};
        }
        input.keyCursorOn = 1;
        input.keyCursorIndex = home ? geo.firstVisible : geo.lastVisible;
        input.keyCursorPt = BarPoint(input.keyCursorIndex - geo.firstVisible);
        UpdateCursor();
    }
}

// The first press stores one end, the second stores the other and opens the statistics. Without a
// cursor nothing is marked.
void CFxtUnit::MarkSpan()
{
    if (data.barCount <= 0)
        return;
    int bar = input.keyCursorIndex;
    if (input.mouseCrossOn)
        bar = XToBarOffset(input.mouseCrossPt.x) + geo.firstVisible;
    else if (!input.keyCursorOn)
        return;
    bar = std::clamp(bar, 0, data.barCount - 1);
    if (input.spanStart >= 0 && input.spanEnd < 0) {
        input.spanEnd = bar;
    } else {
        input.spanStart = bar;
        input.spanEnd = -1;
    }
    if (CDC* dc = ownerView ? ownerView->AcquireUnitDC() : nullptr) {
        const CPoint origin = dc->SetViewportOrg(rect.left, rect.top);
        PaintSpanMarks(dc);
        dc->SetViewportOrg(origin.x, origin.y);
        ownerView->ReleaseUnitDC(dc);
    }
    if (input.spanStart >= 0 && input.spanEnd >= 0) {
        // The ends may be marked in either order: 40 then 25 is passed on as 25 to 40. Both are
        // cleared once the dialog returns, so the repaint takes the marks away.
        const int a = std::min(input.spanStart, input.spanEnd), b = std::max(input.spanStart, input.spanEnd);
        if (ChartDialogs* dialogs = ChartDialogs::Get())
            dialogs->RunIntervalStats(*this, a, b);
        input.spanStart = input.spanEnd = -1;
        Repaint();
    }
}

// Works from a copy, because ClearSelection wipes the original. Colour bars and the trading system
// also drop their caption and their remembered formula, so that these are not brought back, and
// then go on to the entry removal below.
void CFxtUnit::DeleteSelection()
{
    if (!input.selection.selActive)
        return;
    const FxtSelection sel = input.selection;
    ClearSelection();
    FxtSharedState& shared = FxtShared();
    if (sel.selKind == FXK_COLORK) {
        hasColorK = 0;
        colorKCaption = FxtCaption{};
        shared.hasLastColorK = 0;
        FxtSignals().lastColorK = nullptr;
    } else if (sel.selKind == FXK_TRADESYS) {
        tradeSysCaption = FxtCaption{};
        shared.hasLastTradeSys = 0;
        FxtSignals().lastTradeSystem = nullptr;
    } else if (sel.selKind == 30) {
        input.selection = sel; // the line command reads which line
        OnDrawToolCommand(4125);
        ClearSelection();
        Repaint();
        return;
    }
    if (sel.selPane >= geo.paneCount || sel.selEntry < 0 || sel.selEntry >= kFxtMaxSlots)
        return;
    FxtEntry* e = geo.panes[sel.selPane].entries[sel.selEntry];
    if (!e)
        return;
    // Remembered before the removal, while the entry can still be read; SetPaneCount may bring it
    // back later.
    PushRemoved(e);
    RemoveEntry(sel.selPane, e, 0);
    geo.barsDirty = 1;
    Repaint();
}

// Puts the next or previous indicator of the user's list into the active pane. The main pane is
// not used for this, so an active pane of 0 or out of range becomes the last one before the
// message goes out.
void CFxtUnit::StepTabList(bool next)
{
    if (geo.activePane < 1 || geo.activePane >= geo.paneCount)
        geo.activePane = static_cast<int16_t>(geo.paneCount - 1);
    UserSettingsRecord& s = UserSettings();
    // The stored count is held to the list's real size, so the index below stays within it.
    const int n = std::clamp(s.nOftenUseZb, 0, static_cast<int>(s.OftenUseZb.size()));
    // An empty list has no place to move to.
    if (n <= 0)
        return;
    int& at = FxtSignals().tabPosition;
    // The position may be left from a longer list, so it is brought into range first: 9 with five
    // names becomes 4, and the next step goes to 0.
    at = ((at % n) + n) % n;
    at = next ? (at + 1) % n : (at == 0 ? n - 1 : at - 1);
    CalcInterface* engine = InitCalcEngine() ? GetCalcEngine() : nullptr;
    const int no = engine ? engine->GetIndexNo(CALC_GROUP_INDICATOR, s.OftenUseZb[static_cast<size_t>(at)].c_str())
                          : -1;
    // The position has already moved, so a name the engine does not know is passed over on the
    // next press.
    if (no < 0)
        return;
    if (ownerView && ownerView->UnitHostWindow())
        PostMessage(ownerView->UnitHostWindow(), UM_KLINE_PANE_INDEX, static_cast<WPARAM>(no), 0);
    else
        ProcessMsg(UM_KLINE_PANE_INDEX, static_cast<uint32_t>(no), 0);
}

// '[' and ']' step backwards and forwards through twelve periods, wrapping at both ends: '[' at 0
// goes to 11 and ']' at 11 goes to 0. Other characters just clear the tip text. The result is 0 in
// each case.
int CFxtUnit::OnChar(uint32_t ch)
{
    if (!data.barsLoaded)
        return 0;
    tipText.clear();
    if (ch != '[' && ch != ']')
        return 0;
    periodCycleIndex = ch == '[' ? (periodCycleIndex <= 0 ? 11 : periodCycleIndex - 1) : (periodCycleIndex + 1) % 12;
    periodCycleIndex = std::clamp(periodCycleIndex, 0, 11);
    periodChangedByKey = 1;
    SetPeriod(kFxtPeriodCycle[periodCycleIndex], 1);
    // The texts are built for the last visible bar, because a change of period gives the bars a
    // new meaning.
    BuildBarInfoTexts(geo.lastVisible);
    UpdateInfoDialog();
    return 0;
}
