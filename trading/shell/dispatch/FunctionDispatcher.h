#pragma once
// The one way every function of the trading client is opened: a function
// id becomes a form in the right pane, made on its first opening and
// reused (reset) later; the form is told to start and the main frame which
// function is open. Forms live until exit.

#include "trading/shell/dispatch/FunctionForm.h"

#include <string>

class QWidget;

namespace dispatch {

// Messages of the dispatcher.
constexpr UINT kStartMessage = 0x5540;       // start the form's query
constexpr UINT kColoursMessage = 0x5542;     // apply the colour scheme again
constexpr UINT kActivateMessage = 0x5543;    // focus the first input
constexpr UINT kFirstPageMessage = 0x5546;   // the security view: first page
constexpr UINT kResetMessage = 0x5547;       // reset the entries before reuse
constexpr UINT kDownloadMessage = 0x5560;    // the download form: start at once
constexpr UINT kOpenedMessage = 0x5569;      // to the quick-function list: (page, id) opened
constexpr UINT kFunctionShownMessage = 0x5577; // to the main frame: function id opened
constexpr UINT kExitCommand = 32789;         // WM_COMMAND to the main window
constexpr UINT kIdleLockTimer = 32;
constexpr UINT kQuoteTimer = 80;

// Pseudo function of "资金股份": funds and holdings, queried with 1114.
constexpr int kFundsAndHoldings = 3010;

// ids = the item's text (display form); callerView only hosts the
// portfolio plug-in (3020, 3021). A handed code goes to the form before it
// is activated (the sell form 3001, the fund forms).
void OpenFunctionForm(int functionId, const std::string& text, QWidget* callerView, const HandedCode& handed = {});
// Forgets every form instance, the registry and the start indexes; the
// tree views call it when they are constructed, before any form exists.
void ClearFormTables();
// Kills timer 80 of the buy, batch-buy, sell and batch-sell forms.
void KillQuoteTimers();
int GetFundFormSlot(int id);
int GetEtfFormSlot(int id);
void OpenQueryForm(int slot, int functionNumber, int requestFunction);
void OpenSecurityForm();
// The forced start of a tree page (1901, 1902, 1904, 1907).
void OpenPageStartForm(int pageId);

// The kind of the right pane's form for the frame's list commands.
int CurrentFormKind();
void SetCurrentFormKind(int kind);

// The custom group count of [PAGEFUNC] (the stock tree sets it).
void SetCustomGroupCount(int count);

// The form of an instance (tests and the frame): fixed ids by their id,
// dictionary ids by (fn << 16) | slot; null when not made yet.
CFunctionForm* FormOf(int functionId);
// Deletes every form (exit, tests); the plug-in counts as not started.
void DestroyFormInstances();

// Whether an id taken from outside (fast.dat) names something that may be
// opened: a known fixed id, a group heading, a module page of a loaded
// module within the table, a custom page of an existing group, or a
// dictionary id of a function the dictionary has (3010 always). The
// portfolio ids need the plug-in.
bool IsOpenableFunctionId(int id);

} // namespace dispatch
