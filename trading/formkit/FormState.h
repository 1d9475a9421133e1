#pragma once
// The client-wide state the function forms share beyond the session: the
// hand-over of a code from one view to another, the remembered shareholder
// entry of the sell forms, the list-fill block, the main frame's market
// filter, and the checks the forms' timers make.

#include <functional>
#include <string>

namespace formkit {

struct FormShellState {
    // Hand-over of a code (GBK): set by the view that passes it, read and
    // cleared by the form that takes it.
    std::string handedCode;
    std::string handedShareholder;
    int stockHandOver = 0;
    int fundHandOver = 0;
    // The shareholder entry index last chosen in a sell form's combo.
    int rememberedEntry = -1;
    // While set, the forms' list fills (0x5571) return at once.
    int listFillBlocked = 0;
    // The main frame's market filter: -1 all markets.
    int marketFilter = -1;
    // The client's title the forms put back as the main window's caption
    // (display text); taken from the main window the first time it is empty.
    std::string clientTitle;
    // Tests answer whether the main window is hidden; by default the main
    // frame tells (hidden by the quick-hide key).
    std::function<bool()> mainWindowHidden;
    // The local finance table V0002\base can be opened: the order forms
    // show their finance summary box only then. -1: not looked at yet.
    int financeTableAvailable = -1;
};
FormShellState& Shell();

// Hands a code (and its shareholder code, may be empty) to the next form
// that opens.
void HandOverCode(const std::string& code, const std::string& shareholder);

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
