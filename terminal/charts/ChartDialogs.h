#pragma once
// The windows the chart units open that other parts of the terminal make:
// the K-line's day detail, interval statistics, floating bar window, formula
// chooser, parameter adjustment, usage notes, line colour and text note, and
// the quote panel's related securities. The terminal's start-up provides
// it; where nothing is provided (a test of one unit) no window opens and the
// bar window is the unit's own flag.

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"

#include <cstdint>
#include <string>

class CFxtUnit;
struct StockRecord;

class ChartDialogs : public plat::Routed<ChartDialogs> {
public:
    // The day-detail window, modal (security, bar date).
    virtual void RunDayDetail(CFxtUnit& unit, const StockRecord* stock, int32_t date) = 0;
    // The interval statistics window, modal: bars first to last.
    virtual void RunIntervalStats(CFxtUnit& unit, int first, int last) = 0;
    // The floating bar window: open, close, is open, show the texts.
    virtual void OpenInfoDialog(CFxtUnit& unit) = 0;
    virtual void CloseInfoDialog(CFxtUnit& unit) = 0;
    virtual bool InfoDialogOpen(const CFxtUnit& unit) const = 0;
    virtual void RefreshInfoDialog(CFxtUnit& unit, bool turnoverShown) = 0;
    // The formula chooser: IDOK with the number (or the special row with
    // *special 1) and the 6 x 12 parameters, IDCANCEL.
    virtual int RunIndexSelect(CFxtUnit& unit, int type, int period, const char* selected, int mode, int* number,
                               int* special, float params[72]) = 0;
    virtual void RunParamAdjust(CFxtUnit& unit, int kind, int number) = 0;
    virtual void ShowUsage(CFxtUnit& unit, int kind, const char* name) = 0;
    // The colour of the drawn lines: IDOK with the colour, IDCANCEL.
    virtual int ChooseColour(COLORREF* colour) = 0;
    // The text of a new note: IDOK with the text (display script) and its
    // colour, IDCANCEL (RunTextToolDialog is the terminal's own).
    virtual int RunTextTool(CFxtUnit& unit, std::string* text, COLORREF* colour) = 0;
    // The quote panel's related-securities dialog, modal.
    virtual void RunRelatedDialog(HWND owner, StockRecord* stock) = 0;

protected:
    virtual ~ChartDialogs() = default;
};

// The text tool dialog over the unit's view: IDOK with its text and colour.
int RunTextToolDialog(CFxtUnit& unit, std::string* text, COLORREF* colour);
