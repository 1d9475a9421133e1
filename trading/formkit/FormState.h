#pragma once
// The client-wide state the function forms share beyond the session: the
// remembered shareholder entry of the sell forms, the list-fill block, the
// client's title, whether the finance table opens, and the checks the
// forms' timers make. What the forms ask of the main frame is ClientFrame.

#include "platform/base/Route.h"

#include <string>

namespace formkit {

struct FormShellState {
    // The shareholder entry index last chosen in a sell form's combo.
    int rememberedEntry = -1;
    // While set, the forms' list fills (0x5571) return at once.
    int listFillBlocked = 0;
    // The client's title the forms put back as the main window's caption
    // (display text); taken from the main window the first time it is empty.
    std::string clientTitle;
    // The local finance table V0002\base can be opened: the order forms
    // show their finance summary box only then. -1: not looked at yet.
    int financeTableAvailable = -1;
};
FormShellState& Shell();


// What the forms ask of the client's main frame. The client provides it at
// start-up; without it the frame found by CMainFrame::Current() answers.
class ClientFrame : public plat::Routed<ClientFrame> {
public:
    // The frame's market filter: -1 all markets, else a market type.
    virtual int MarketFilter() = 0;
    // The main window is hidden (by the quick-hide key).
    virtual bool MainWindowHidden() = 0;

protected:
    ~ClientFrame() = default;
};
// The frame's market filter the forms fill their lists with.
int MarketFilter();

// FormIdleFlag: set by every opening of a function, cleared while a form's
// request or series runs.
int FormIdle();
void SetFormIdle(int idle);
// The shell's batch flag (a series of requests runs).
int BatchRunning();
void SetBatchRunning(int running);
// The client is hidden or locked: the forms' timers do nothing then.
bool ClientHiddenOrLocked();
// Whether the finance table opens (looked at once, in the program folder).
bool FinanceTableAvailable();
// A connection object exists and is connected.
bool LinkConnected();

} // namespace formkit
