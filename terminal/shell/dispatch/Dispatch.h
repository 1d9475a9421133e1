#pragma once
// What the main frame's function dispatcher needs beyond the view registry:
// the windows and dialogs of libraries the shell does not link, the shared
// securities of the information views, and the seams through which
// addresses and programs are opened. GUI thread only.

#include "platform/base/Route.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/ViewKinds.h"

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

// What the frame's commands open in libraries the shell does not link,
// provided by the program. Without one (a test that provides none) no
// dialog or tool window opens and the menu lists no modules.
class FrameCommands : public plat::Routed<FrameCommands> {
public:
    // The frame's own modal dialog of a command; true when one ran.
    virtual bool RunDialog(UINT command, int mode) = 0;
    // Command 33175: makes the pattern engine and runs its batch on the
    // frame; false when there are no results (the pick window stays shut).
    virtual bool SmartPick(HWND frame) = 0;
    // The modeless tool window of a frame slot (null: the frame's stand-in
    // window). It sends 167 to the frame when it closes.
    virtual QWidget* MakeToolWindow(int slot, QWidget* parent, HWND frame) = 0;
    // The analysis and block tool dialogs behind frame commands (the Gann
    // square, the mark manager); true when one ran.
    virtual bool RunToolDialog(HWND frame, UINT command) = 0;
    // The names (GBK) of the loaded function modules, for the menu.
    virtual std::vector<std::string> ModuleNames() = 0;

protected:
    ~FrameCommands() = default;
};

// What the dispatcher reaches outside the terminal: the desktop's opener of
// web addresses, programs of the program folder and the login's password.
// Without one (the program provides none) the real ones; tests provide one
// that records them.
class DispatchOutside : public plat::Routed<DispatchOutside> {
public:
    virtual bool OpenUrl(const std::string& url) = 0;
    virtual int StartProgram(const std::string& path, const std::string& arguments) = 0;
    virtual std::string LoginPassword() = 0;

protected:
    ~DispatchOutside() = default;
};

// Securities the information views read when they open, set by the
// dispatcher from the active view.
struct DispatchState {
    int textPage = 0;           // -1 the ex-rights page
    SecurityRef jbfxSecurity;   // CurrentJbfxCode / Market
    SecurityRef webSecurity;    // CurrentWebCode / Market
    SecurityRef cjzxSecurity;   // CurrentCjzxCode / Market
    SecurityRef defaultSecurity{"999999", 1};
    // The grid's page-on-open switch, held at 0 while the dispatcher opens it.
    int gridPageOnOpen = 1;
    // The grid's reload-on-activation switch (the genie holds it at 0).
    int gridReloadOnActivate = 1;
    // Read by the chart view while it handles its next screen command.
    int chartCommandOneShot = 0;
    // The main-chart drawing style and the filled-rising-candle flag.
    int mainChartStyle = 0;
    int filledRisingCandle = 0;
    // The clipboard monitor is on (command 33562).
    int clipboardMonitor = 0;
    // The multi-security category of the multi-chart screen (33311-33328).
    int multiCategory = 0;
    // The block or category id it lists instead (the big menu's chooser), -1 none.
    int multiBlock = -1;
    // The report view's page to open on: page and sub-page.
    int reportPage = 0, reportSubPage = 0;
    // The quote-list view that opened the current view (Escape returns to it).
    CTerminalView* openerGrid = nullptr;
};
DispatchState& DispatchShared();

// The login password goes into an address only where it cannot be read on
// the way: "qor_username" becomes the user; "qor_md5password" (the lower-case
// hexadecimal MD5 of the password) or else "qor_password" is filled for
// https addresses, and for http ones only with allowPlain; otherwise the
// placeholder is removed.
std::string FillUserAddress(const std::string& url, const std::string& user, const std::string& password,
                            bool allowPlain);
// The accepted login's password (the DispatchOutside's when provided).
std::string LoginPassword();
// Lower-case hexadecimal MD5 of a text.
std::string Md5Hex(const std::string& text);

// connect.cfg [OTHER] ALLOWPLAINPWD of the program folder.
bool AllowPlainPassword();
// Opens an address through the seam; anything but a web address is refused.
bool OpenWebAddress(const std::string& url);
// Starts a program of the program folder with an argument text.
int StartFolderProgram(const std::string& path, const std::string& arguments);

// The forum page of tool number 940: connect.cfg [Other] ClubURL, a web
// address whose path is "/club/".
std::string ForumPageAddress();
// The outside portal's Hong Kong page of a code (command 33613): [Other]
// HkPortalHost.
std::string HkStockPageAddress(const std::string& code);

// A fixed-size text field up to its first NUL.
std::string FieldText(const char* s, size_t n);

// Class of a registered view, Other when it is not open.
ViewClass ClassOfOpenView(const CTerminalView* view);
// The current view when it is still registered.
CTerminalView* CurrentOpenView();
