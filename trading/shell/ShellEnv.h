#pragma once
// What the shell's controls need from the rest of the trading client: the
// session's busy state, the idle-lock timer, the current form, the colour
// scheme, system colours and the display form of texts.

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"

#include <QString>

#include "platform/gdi/SysColor.h" // GetSysColor and the COLOR_ indexes

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace wtshell {

// The last mouse-button message (middle button double click).
constexpr UINT kLastMouseButtonMessage = 0x0209;

// Busy flags of the trading session the request layer does not keep itself.
struct ShellBusyFlags {
    int batchSending = 0; // the pre-entered order dialog sends its orders
};
ShellBusyFlags& BusyFlags();
// A request outstanding or being received, a reconnect running, stored
// orders being sent, or a form's operation running (FormInputReady 0).
bool IsSessionBusy();
// True while a trading connection object exists.
bool HasConnectionObject();

// Idle-lock restart (the trade helpers' RestartIdleTimer).
void RestartIdleTimer();

// The current function form: its kind (1 or more: a list form), its
// window (the right pane's form, which the frame's commands go to) and the
// refresh of the frame's right pane before a list asks it to query again.
// The dispatcher provides it while it keeps forms; without it the kind is
// 0, there is no window and the refresh does nothing.
class CurrentForm : public plat::Routed<CurrentForm> {
public:
    virtual int Kind() = 0;
    virtual HWND Window() = 0;
    virtual void ActivateRightPane() = 0;

protected:
    ~CurrentForm() = default;
};
int CurrentFormKind();
HWND CurrentFormWindow();
void ActivateRightPane();
// The funds view's function id while it is current, for the output.
void SetCurrentFunctionId(int id);
int CurrentFunctionId();
// 1 while the blank view (or nothing) is in the right pane, 0 while a form
// is shown; 1 at start.
void SetRightPaneBlank(int blank);
int RightPaneBlank();
// Set at every opening of a function; forms clear it while an operation
// must not be interrupted. 1 at start.
void SetFormInputReady(int ready);
int FormInputReady();
// The three summary lines (RMB, USD, HKD) the funds query composed last.
void SetFundsSummaryLines(const std::vector<std::string>& lines);
const std::vector<std::string>& FundsSummaryLines();

// Colour slot of the client's scheme (1 dialog background, 4 list
// background, ...): the built-in one.
COLORREF SchemeColour(int slot);
// Paints a dialog's whole face in the scheme's dialog colour, behind its
// controls.
void PaintSchemeBack(QWidget* dialog);

// The product title of the date line of printed lists (GBK).
void SetProductTitle(const std::string& title);
const std::string& ProductTitle();

// Starts a program with an argument vector through the desktop openers.
bool StartShellProgram(const std::string& program, const std::vector<std::string>& args);

// GBK code text in display form, decoded for Qt.
QString DisplayText(const char* gbk);
QString DisplayText(const std::string& gbk);
// The client's caption: product title and version, then " - " and the
// suffix when there is one.
QString ClientCaption(const std::string& suffix = {});
// Big5 display bytes of a Qt text, for the code that keeps display texts.
std::string ToDisplayBytes(const QString& text);

// Trims blanks, tabs and line ends at both ends.
std::string TrimWhite(const std::string& text);

// Sorting list cells: CompareCellTexts in trading/link/ReplyText.h.

} // namespace wtshell
