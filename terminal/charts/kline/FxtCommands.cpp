// The K-line unit's formula commands (indicators by the tab list or the
// chooser, the trade system and the colour K, their removal and carry-over
// to the next unit), the pane boundaries and the pan mode.

#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/ChartDialogs.h"

#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/UserSettingsRecord.h"

#include "outside/qalcen/CalcInterface.h"
#include "shared/TextConvert.h"

#include "shared/ui/AppMessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// InitCalcEngine runs before the engine is fetched, so a command can be the first thing that needs
// it. A failed setup comes back as null, which callers must test.
CalcInterface* CmdEngine() { return InitCalcEngine() ? GetCalcEngine() : nullptr; }

// The record's name field may fill its whole array with no terminator. The copy therefore goes
// into a zeroed buffer one byte longer, so the string ends even when every byte of the field is
// used.
std::string CmdName(const tag_INDEXINFO* info)
{
    char name[sizeof info->name + 1] = {};
    std::memcpy(name, info->name, sizeof info->name);
    return name;
}

} // namespace

// Command 34018 takes the indicator from the chooser. Commands 33996 to 34017 index the user's
// list directly, so 33998 reads element 2. Both routes end with an engine record whose number goes
// to SetPaneIndicator, except the chooser's special entries, which have no record lookup.
void CFxtUnit::AddIndicatorByCommand(int command, int useSavedPane)
{
    const int pane = useSavedPane == 1 ? geo.activePaneSaved : geo.activePane;
    CalcInterface* engine = CmdEngine();
    if (!engine)
        return;
    tag_INDEXINFO* info = nullptr;
    if (command == 34018) {
        ChartDialogs* dialogs = ChartDialogs::Get();
        if (!dialogs)
            return;
        const char* selected = "";
        // The selected entry only preselects a name in the chooser. Its pane and slot are tested
        // against the present layout first, and without a usable entry the chooser gets an empty
        // name.
        if (input.selection.selActive && input.selection.selPane < geo.paneCount && input.selection.selEntry >= 0 &&
            input.selection.selEntry < kFxtMaxSlots &&
            geo.panes[input.selection.selPane].entries[input.selection.selEntry])
            selected = geo.panes[input.selection.selPane].entries[input.selection.selEntry]->name;
        int number = -1, special = 0;
        float params[72] = {};
        if (dialogs->RunIndexSelect(*this, 0, periodIndex, selected, 0, &number, &special, params) != IDOK)
            return;
        // A special pick is a number of its own kind, not a formula number, so it must leave
        // before the engine lookup below.
        if (special) {
            SetPaneIndicator(pane, number, FXK_SPECIAL, 1);
            Repaint();
            return;
        }
        info = engine->GetIndexInfo(CALC_GROUP_INDICATOR, number);
        if (!info)
            return;
        // The chooser returns one flat array with twelve values per parameter, so value 3 of
        // parameter 2 sits at 2 * 12 + 3 = 27. The values are written into the record the engine
        // handed out, before the indicator is set from it.
        for (int k = 0; k < CALC_MAX_PARAMS; ++k)
            for (int j = 0; j < 12; ++j)
                info->params[k].value[j] = params[k * 12 + j];
    } else if (command >= 33996 && command <= 34017) {
        const UserSettingsRecord& s = UserSettings();
        const size_t k = static_cast<size_t>(command - 33996);
        const char* name = k < s.OftenUseZb.size() ? s.OftenUseZb[k].c_str() : "";
        info = engine->GetIndexInfo(CALC_GROUP_INDICATOR, name);
        if (!info) {
            char text[64];
            std::snprintf(text, sizeof text, "找不到指标 : %s", name);
            AppMessageBox(nullptr, text, MB_OK | MB_ICONQUESTION);
            return;
        }
    } else {
        return;
    }
    SetPaneIndicator(pane, info->number, FXK_INDICATOR, 1);
    Repaint();
}

void CFxtUnit::AdjustSelectedFormula()
{
    if (ChartDialogs* dialogs = ChartDialogs::Get())
        dialogs->RunParamAdjust(*this, input.selection.selKind, input.selection.selValue);
}

// Works on the saved active pane, whose index is checked because the pane count may not cover it.
// The loop has no break, so the last indicator wins: with bars, indicator, indicator in slots 0 to
// 2, slot 2 is used.
void CFxtUnit::OnActivePaneIndicator(int command)
{
    if (geo.activePaneSaved < 0 || geo.activePaneSaved >= geo.paneCount)
        return;
    const FxtPane& p = geo.panes[geo.activePaneSaved];
    const FxtEntry* found = nullptr;
    for (int k = 0; k < p.entryCount && k < kFxtMaxSlots; ++k)
        if (p.entries[k] && p.entries[k]->kind == FXK_INDICATOR)
            found = p.entries[k];
    if (!found)
        return;
    if (command == 1128) {
        if (ChartDialogs* dialogs = ChartDialogs::Get())
            dialogs->RunParamAdjust(*this, FXK_INDICATOR, found->formulaNo);
    } else if (command == 33064) {
        if (ChartDialogs* dialogs = ChartDialogs::Get())
            dialogs->ShowUsage(*this, found->kind, found->name);
    }
}

void CFxtUnit::OnSelectionCommand(int command, int)
{
    switch (command) {
    case 4125:
        if (input.selection.selKind == 30)
            OnDrawToolCommand(4125);
        break;
    case 33064:
        if (input.selection.selActive && input.selection.selPane < geo.paneCount && input.selection.selEntry >= 0 &&
            input.selection.selEntry < kFxtMaxSlots) {
            const FxtEntry* e = geo.panes[input.selection.selPane].entries[input.selection.selEntry];
            if (ChartDialogs* dialogs = ChartDialogs::Get(); e && dialogs)
                dialogs->ShowUsage(*this, e->kind, e->name);
        } else {
            // Reached when there is no usable selection; the usage text then comes from the saved
            // active pane. A selected slot that holds no entry shows nothing and does not fall
            // back.
            OnActivePaneIndicator(33064);
        }
        break;
    case 33255:
        ShowNotSupportedInTraditional();
        break;
    default:
        break;
    }
}

// The command picks the formula group: 33253 gives 0 (indicator), 33035 gives 2 (trade system),
// anything else 3 (colour K). The same number drives the dialog and the engine lookup.
void CFxtUnit::ChooseSignalFormula(int command)
{
    const int type = command == 33253 ? 0 : command == 33035 ? 2 : 3;
    if (type == 3 && periodChartKind == 2)
        return;
    ChartDialogs* dialogs = ChartDialogs::Get();
    if (!dialogs)
        return;
    // The first trade system or colour K in the main pane is offered as the current choice,
    // whichever of the two groups is being chosen.
    const char* current = nullptr;
    for (int k = 0; k < geo.panes[0].entryCount && k < kFxtMaxSlots; ++k) {
        const FxtEntry* e = geo.panes[0].entries[k];
        if (e && (e->kind == FXK_TRADESYS || e->kind == FXK_COLORK)) {
            current = e->name;
            break;
        }
    }
    int number = -1, special = 0;
    float params[72] = {};
    if (dialogs->RunIndexSelect(*this, type, periodIndex, current ? current : "", 1, &number, &special, params) != IDOK)
        return;
    CalcInterface* engine = CmdEngine();
    const tag_INDEXINFO* info = engine ? engine->GetIndexInfo(type, number) : nullptr;
    if (!info)
        return;
    // Tested before anything is installed, so a formula that failed to compile leaves the chart as
    // it was.
    if (info->compileFlags & CALC_COMPILE_FAILED) {
        AppMessageBox(nullptr, "公式编译未通过!", MB_OK | MB_ICONWARNING);
        return;
    }
    if (type == 0) {
        SetPaneIndicator(geo.activePane, number, FXK_INDICATOR, 1);
        Repaint();
        return;
    }
    // InstallSignalFormula numbers its kinds differently from the groups: 1 for the trade system,
    // 2 for colour K. The record is remembered only after a nonzero result.
    if (InstallSignalFormula(type == 2 ? 1 : 2, number)) {
        FxtSignalMemory& m = FxtSignals();
        (type == 2 ? m.lastTradeSystem : m.lastColorK) = info;
        Repaint();
    }
}

int CFxtUnit::HasSignalFormula() const
{
    if (geo.paneCount <= 0)
        return 0;
    for (int k = 0; k < geo.panes[0].entryCount && k < kFxtMaxSlots; ++k)
        if (geo.panes[0].entries[k] &&
            (geo.panes[0].entries[k]->kind == FXK_TRADESYS || geo.panes[0].entries[k]->kind == FXK_COLORK))
            return 1;
    return 0;
}

// Works in two passes. The first clears the captions and remembered records of the signal formulas
// found and notes the lowest slot; the second takes entries off the end down to that slot. With
// bars, indicator, trade system, indicator in slots 0 to 3, slots 3 and 2 go and slot 1 stays.
void CFxtUnit::RemoveSignalFormulas()
{
    if (geo.paneCount <= 0)
        return;
    FxtSignalMemory& m = FxtSignals();
    FxtSharedState& shared = FxtShared();
    int from = -1;
    for (int k = 0; k < geo.panes[0].entryCount && k < kFxtMaxSlots; ++k) {
        const FxtEntry* e = geo.panes[0].entries[k];
        if (!e)
            continue;
        if (e->kind == FXK_COLORK) {
            hasColorK = 0;
            colorKCaption = FxtCaption{};
            m.lastColorK = nullptr;
            shared.hasLastColorK = 0;
        } else if (e->kind == FXK_TRADESYS) {
            tradeSysCaption = FxtCaption{};
            m.lastTradeSystem = nullptr;
            shared.hasLastTradeSys = 0;
        } else {
            continue;
        }
        if (from < 0)
            from = k;
    }
    if (from < 0)
        return;
    // That entry and every one after it leave the main pane.
    while (geo.panes[0].entryCount > from) {
        FxtEntry* e = geo.panes[0].entries[geo.panes[0].entryCount - 1];
        const int before = geo.panes[0].entryCount;
        if (e) {
            // The entry is handed to PushRemoved while the pane still holds it, before RemoveEntry
            // takes it out.
            PushRemoved(e);
            RemoveEntry(0, e, 0);
        }
        if (geo.panes[0].entryCount == before) {
            // An entry the pane keeps (the bars): stop rather than loop.
            break;
        }
        geo.barsDirty = 1;
        Repaint();
    }
    hasSignalCaption = tradeSysCaption.entry || colorKCaption.entry ? 1 : 0;
}

// Turns the remembered record pointers into names, since a pointer means something only while the
// engine holds that record. RestoreSignalFormulas looks the names up again.
void CFxtUnit::RememberSignalFormulas()
{
    FxtSignalMemory& m = FxtSignals();
    // Called as the unit goes: an engine already gone is not made again.
    CalcInterface* engine = GetCalcEngine();
    auto keep = [engine](const tag_INDEXINFO* record, int type, char (&name)[15]) {
        // Emptied first, so every early way out leaves a blank name, which the restore treats as
        // nothing to install.
        name[0] = 0;
        if (!record || !engine)
            return;
        // Only a record the engine still holds gives its name.
        for (int n = 0; n < 4096; ++n) {
            const tag_INDEXINFO* r = engine->GetIndexInfo(type, n);
            if (!r)
                break;
            // Only addresses are compared, and the name is read through the engine's own pointer.
            // A remembered record that no longer exists is thus never dereferenced.
            if (r == record) {
                std::snprintf(name, sizeof name, "%s", CmdName(r).c_str());
                return;
            }
        }
    };
    keep(m.lastTradeSystem, CALC_GROUP_TRADESYS, m.lastTradeSystemName);
    keep(m.lastColorK, CALC_GROUP_COLORK, m.lastColorKName);
}

void CFxtUnit::RestoreSignalFormulas()
{
    FxtSignalMemory& m = FxtSignals();
    CalcInterface* engine = CmdEngine();
    if (!engine)
        return;
    m.lastTradeSystem = m.lastTradeSystemName[0] ? engine->GetIndexInfo(CALC_GROUP_TRADESYS, m.lastTradeSystemName)
                                                 : nullptr;
    m.lastColorK = m.lastColorKName[0] ? engine->GetIndexInfo(CALC_GROUP_COLORK, m.lastColorKName) : nullptr;
    // Colour K first; one that does not compile stops both.
    for (const tag_INDEXINFO* info : {m.lastColorK, m.lastTradeSystem}) {
        if (!info)
            continue;
        // The return leaves the whole loop: a failed colour K also keeps the trade system out,
        // while a failed trade system comes after colour K has been handled.
        if (info->compileFlags & CALC_COMPILE_FAILED) {
            AppMessageBox(nullptr, "公式编译未通过!", MB_OK | MB_ICONWARNING);
            return;
        }
        const bool colour = info == m.lastColorK;
        InstallSignalFormula(colour ? 2 : 1, info->number);
    }
}

// Returns 1 once the entry has been recalculated, and 0 for null, for a formula whose record is
// gone, or for a kind that is neither formula nor special.
int CFxtUnit::RecalcEntry(FxtEntry* e)
{
    if (!e)
        return 0;
    CalcInterface* engine = CmdEngine();
    if (e->IsFormula() && engine) {
        const tag_INDEXINFO* info = engine->GetIndexInfo(e->kind, e->formulaNo);
        if (!info)
            return 0;
        std::snprintf(e->name, sizeof e->name, "%s", CmdName(info).c_str());
        // The entry has room for kFxtLines lines, so a record with more is cut to that number.
        e->lineCount = std::min<uint8_t>(info->lineCount, kFxtLines);
        CompleteFlags(e, info);
    }
    if (e->kind == FXK_SPECIAL) {
        CopySpecialBars(e);
        return 1;
    }
    if (!e->IsFormula())
        return 0;
    FeedAndCalc(e);
    return 1;
}

void CFxtUnit::ChooseDrawnLineColor()
{
    ClearSelection();
    // The dialog edits a local copy, so cancelling keeps the old colour, though the selection has
    // already been cleared.
    COLORREF colour = FxtSignals().drawnLineColor;
    if (ChartDialogs* dialogs = ChartDialogs::Get(); dialogs && dialogs->ChooseColour(&colour) == IDOK) {
        FxtSignals().drawnLineColor = colour;
        ProcessMsg(UM_PAINT, 2, 0);
    }
    Repaint();
}

// Boundary i lies between panes i and i + 1, so the last pane's bottom is not tested. A bottom at
// 300 is hit from 295 to 305. A hit also stores the index for MovePaneBoundary; a miss leaves the
// stored one alone.
int CFxtUnit::HitTestPaneBoundary(POINT pt)
{
    for (int i = 0; i + 1 < geo.paneCount; ++i)
        if (std::abs(pt.y - geo.panes[i].paneRect.bottom) <= 5) {
            input.splitPane = i;
            return i;
        }
    return -1;
}

void CFxtUnit::MovePaneBoundary()
{
    const int height = rect.bottom - rect.top - kFxtDateStrip;
    const int n = geo.paneCount;
    const int b = input.splitPane;
    // A unit no higher than its date strip has no boundary to move.
    if (height > 0 && n >= 2 && b >= 0 && b + 1 < n && input.splitLineY >= 0) {
        const double f = static_cast<double>(input.splitLineY - rect.top) / height;
        // The splits for each pane count lie one after another, n values for n panes, so the row
        // starts at n * (n - 1) / 2. Three panes use 3 to 5, and boundary 1 is element 4.
        const int d = n * (n - 1) / 2 + b;
        // The boundary must stay strictly between its neighbours. For b == 0 the element before
        // belongs to the row of another pane count, so only the small lower limit applies.
        const bool accepted = f >= 0.0001 && f < geo.paneSplits[d + 1] && (b == 0 || f > geo.paneSplits[d - 1]);
        if (accepted) {
            geo.paneSplits[d] = static_cast<float>(f);
            geo.panesDirty = 1;
            StorePaneSplits();
        }
    }
    // Cleared whether or not the move was accepted, as -1 means no line is being dragged.
    input.splitLineY = -1;
    Repaint();
}

void CFxtUnit::SetPanMode(int on)
{
    if (on) {
        input.panMode = 1;
        return;
    }
    // Leaving pan mode marks the bars dirty before the repaint; entering it only sets the flag.
    input.panMode = 0;
    geo.barsDirty = 1;
    Repaint();
}
