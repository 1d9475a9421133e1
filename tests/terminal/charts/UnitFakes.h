#pragma once
// Test stand-ins of what the units ask of the program: the desktop (keys,
// pointer, modal dialogs, menus), the frame and the chart windows. A member
// left empty does what the program's own would do where a test can stand it
// (the application's modifiers, the frame's switcher flag, the dialog's own
// modal loop, the text tool dialog) or nothing.

#include "terminal/charts/ChartDialogs.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/units/UnitDesktop.h"
#include "terminal/view/units/UnitFrame.h"

#include "platform/ui/Dialog.h"

#include <QGuiApplication>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace unitfakes {

struct FakeUnitDesktop : UnitDesktop {
    std::function<unsigned()> modifiers;
    std::function<void(int x, int y)> setCursorPos;
    std::function<int(plat::Dialog& dialog)> runModal;
    std::function<void(CNewMenu& menu, HWND view, int x, int y)> showMenu;
    std::function<void(HWND view, int cursor)> setCursor;

    unsigned Modifiers() const override
    {
        // The fallback passes on Qt's modifier bits unchanged, so a test's function has to return
        // the same bits.
        return modifiers ? modifiers() : static_cast<unsigned>(QGuiApplication::keyboardModifiers());
    }
    void SetCursorPos(int x, int y) override
    {
        if (setCursorPos)
            setCursorPos(x, y);
    }
    bool WindowSwitcherUp() const override { return IsWindowSwitcherShown() != 0; }
    // The result stands for the dialog's own, such as IDOK or IDCANCEL. With no function set
    // DoModal runs, and the test must see to it that something ends the dialog.
    int RunModal(plat::Dialog& dialog) override { return runModal ? runModal(dialog) : dialog.DoModal(); }
    void ShowMenu(CNewMenu& menu, HWND view, int x, int y) override
    {
        if (showMenu)
            showMenu(menu, view, x, y);
    }
    void SetCursor(HWND view, int cursor) override
    {
        if (setCursor)
            setCursor(view, cursor);
    }
};

struct FakeUnitFrame : UnitFrame {
    std::function<void()> refreshStatusIndexes;
    std::function<int(const char* marketAndCode)> showSecurity;
    std::function<int(const StockRecord* bound, int* number)> pickOverlay;
    std::function<bool()> quiet;
    std::function<bool()> infoHost;

    void RefreshStatusIndexes() override
    {
        if (refreshStatusIndexes)
            refreshStatusIndexes();
    }
    // Answers as if no path was chosen and leaves the string untouched.
    bool ChooseExportPath(HWND, std::string*) override { return false; }
    int ShowSecurity(const char* marketAndCode) override { return showSecurity ? showSecurity(marketAndCode) : 0; }
    int PickOverlay(const StockRecord* bound, int* number) override
    {
        // When cancelled by default, *number keeps the caller's value.
        return pickOverlay ? pickOverlay(bound, number) : IDCANCEL;
    }
    bool QuietHours() const override { return quiet && quiet(); }
    bool HasInfoHost() const override { return infoHost && infoHost(); }
    int FerrowStyle() const override { return 0; }
    // True for whichever host asks, so with two views both count as active.
    bool IsActiveView(const CUnitHost*) const override { return true; }
    // The reply windows the units' dialogs hold now.
    std::map<int, QuoteReplyTarget*> heldReplies;
    // A later holder of the same window replaces the earlier one. The map does not own the
    // targets.
    void HoldReplies(int window, QuoteReplyTarget* target) override { heldReplies[window] = target; }
    void GiveUpReplies(int window, const QuoteReplyTarget* target) override
    {
        // Only the present holder can give a window up. If A holds window 5 and B then takes it,
        // A's late call leaves B in place.
        if (auto it = heldReplies.find(window); it != heldReplies.end() && it->second == target)
            heldReplies.erase(it);
    }
    QuoteReplyTarget* Held(int window) const
    {
        // Uses find because operator[] would add a null entry and cannot be called on a const map.
        auto it = heldReplies.find(window);
        return it == heldReplies.end() ? nullptr : it->second;
    }
};

struct FakeChartDialogs : ChartDialogs {
    std::function<void(CFxtUnit& unit, int first, int last)> runIntervalStats;
    // As a parameter the array is a plain pointer, so a test's function writes straight into the
    // caller's 72 floats.
    std::function<int(CFxtUnit& unit, int type, int period, const char* selected, int mode, int* number, int* special,
                      float params[72])>
        runIndexSelect;
    std::function<int(CFxtUnit& unit, std::string* text, COLORREF* colour)> runTextTool;
    std::function<void(HWND owner, StockRecord* stock)> runRelatedDialog;
    // The bar windows open, as the unit's own flag would say.
    std::set<const CFxtUnit*> barWindows;

    void RunDayDetail(CFxtUnit&, const StockRecord*, int32_t) override {}
    void RunIntervalStats(CFxtUnit& unit, int first, int last) override
    {
        if (runIntervalStats)
            runIntervalStats(unit, first, last);
    }
    // The set holds a unit once however often it is opened, so one close is enough, and closing a
    // unit that is not open does nothing. Entries are addresses: close a unit before destroying
    // it, or a later one at the same address would read as open.
    void OpenInfoDialog(CFxtUnit& unit) override { barWindows.insert(&unit); }
    void CloseInfoDialog(CFxtUnit& unit) override { barWindows.erase(&unit); }
    bool InfoDialogOpen(const CFxtUnit& unit) const override { return barWindows.count(&unit) != 0; }
    void RefreshInfoDialog(CFxtUnit&, bool) override {}
    int RunIndexSelect(CFxtUnit& unit, int type, int period, const char* selected, int mode, int* number, int* special,
                       float params[72]) override
    {
        // Cancelling by default leaves number, special and params as the caller set them.
        return runIndexSelect ? runIndexSelect(unit, type, period, selected, mode, number, special, params) : IDCANCEL;
    }
    void RunParamAdjust(CFxtUnit&, int, int) override {}
    void ShowUsage(CFxtUnit&, int, const char*) override {}
    int ChooseColour(COLORREF*) override { return IDCANCEL; }
    int RunTextTool(CFxtUnit& unit, std::string* text, COLORREF* colour) override
    {
        return runTextTool ? runTextTool(unit, text, colour) : RunTextToolDialog(unit, text, colour);
    }
    void RunRelatedDialog(HWND owner, StockRecord* stock) override
    {
        if (runRelatedDialog)
            runRelatedDialog(owner, stock);
    }
};

} // namespace unitfakes
