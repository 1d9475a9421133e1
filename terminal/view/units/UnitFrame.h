#pragma once
// What units ask of the program's frame beyond their own view: the status
// bar's index panes, the export path, showing a security as the keyboard
// genie would, the overlay picker, the quiet hours and information host of
// the views' timers, the brokerage's level colours and which view is the
// active one. The terminal's start-up provides it; where nothing is provided
// (a test of one unit) the units do without: nothing is repainted, shown or
// picked, never quiet, no information host, the standard colours, every
// view active, and a unit's dialog gets no quote replies.

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"

#include <string>

class CUnitHost;
class QuoteReplyTarget;
struct StockRecord;

class UnitFrame : public plat::Routed<UnitFrame> {
public:
    // The status bar repaints its index panes (after a trade of one of them).
    virtual void RefreshStatusIndexes() = 0;
    // The data-export dialog for a text export: the path (Windows form);
    // false when cancelled or a picture was chosen.
    virtual bool ChooseExportPath(HWND owner, std::string* path) = 0;
    // Shows a security given as the market digit and its code in the active
    // view or a chart (the keyboard genie's choice of kind 0).
    virtual int ShowSecurity(const char* marketAndCode) = 0;
    // The picker of one security for an overlay of `bound`: IDOK with the
    // number, IDCANCEL.
    virtual int PickOverlay(const StockRecord* bound, int* number) = 0;
    // connect.cfg [Other] LittleFluxVersion with no trading session within
    // five minutes: the views and lists leave their automatic refreshes.
    virtual bool QuietHours() const = 0;
    // connect.cfg [INFOHOST] Info.
    virtual bool HasInfoHost() const = 0;
    // connect.cfg [Other] FerrowStyle: the bar books' fixed level colours.
    virtual int FerrowStyle() const = 0;
    // Whether the owner view is the frame's active view.
    virtual bool IsActiveView(const CUnitHost* owner) const = 0;
    // A unit's dialog that asks quotes of its own (the minute chart's
    // interval statistics) takes the replies of its window number while it
    // runs, and gives the number up when it closes.
    virtual void HoldReplies(int window, QuoteReplyTarget* target) = 0;
    virtual void GiveUpReplies(int window, const QuoteReplyTarget* target) = 0;

protected:
    virtual ~UnitFrame() = default;
};
