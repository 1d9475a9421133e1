#pragma once
// Finding and opening views by kind, the security of the active view, and
// routing a security or a screen command to the chart screen. GUI thread.
//
// Views may close inside any message sent to them; every step that follows
// a send checks that the view is still registered.

#include "platform/base/Route.h"
#include "terminal/view/ViewKinds.h"

#include <cstdint>
#include <functional>
#include <string>

// Messages of the chart screen (CComView).
constexpr UINT kMsgChartCommand = 2229;      // wParam: screen command
constexpr UINT kMsgChartShowRemembered = 2231; // shows the security chart screens keep
constexpr UINT kMsgChartStockCommand = 2234; // wParam: command that goes with a security
constexpr UINT kMsgChartContext = 4058;      // to the main window: lParam the context record

// First registered view of the kind; brought forward unless it is the
// active view. nullptr for an unknown kind or when none is open.
CTerminalView* FindViewByKind(const char* kind);
// Opens a new view of the kind and activates it; nullptr when the kind has
// no opener or opening failed (nothing changes then).
CTerminalView* OpenViewByDocName(const char* kind);
CTerminalView* GetViewByKind(const char* kind);
// Sends WM_CLOSE to the frame of the first view of the kind.
void CloseViewByKind(const char* kind);

// Security shown by the active view, -1 when none or for other classes.
int GetActiveViewStock();
// Securities listed by the active view (quote list page, chart list, report
// list); at most max; 0 for other views.
int GetActiveViewStockList(int16_t* out, int max = 6000);
// Asks every open quote list for its paging state, keeping the last answer;
// false (out untouched) when no quote list answered.
bool CollectGridViewState(GridListState& out);

// The command a newly opened chart view runs first (0: none).
int& ChartFirstCommand();

// mode 0 shows a security, 1 runs a screen command, 2 shows a security and
// runs a command. list (count, position, state) is the paging list for the
// chart screen, or null.
void ShowInChartView(int mode, const char* code, int market, int command, const int16_t* list = nullptr,
                     int count = 0, int position = -1, const GridListState* state = nullptr);
// flag 0: a composite screen that switches its security itself takes it;
// else the chart screen shows it. Non-zero flag: shows it with command 501.
void OpenStockChart(const char* code, int market, int flag);
void OpenStockChartWithList(const char* code, int market, const int16_t* list, int count, int position,
                            const GridListState* state);

// Set by the main frame while its window-switch pop-up is shown.
int& WindowSwitcherFlag();
int IsWindowSwitcherShown();

// The chart's paging context is the list's own: its first word says that
// the list is a window, its category and sort field what the owner lists.
using ChartContextRecord = GridListState;

// 1 when the context is a window onto a longer list (first word nonzero),
// its category is 0 to 13 or 50 to 99 and its sort field is not 50 to 86:
// the main window can then fetch its next window (message 4058).
int ShouldBroadcastStockContext(const ChartContextRecord& record);

// Asks whether the report view should turn pages by itself; 1 on OK.
int ConfirmAutoPageTurn(HWND owner);

// The site item of the main window's menu (command 9280, first sub-menu).
constexpr UINT kSiteMenuCommand = 9280;
// connect.cfg [Other] Corp in the program folder, default "访问网站", cut
// to 47 bytes on a character boundary; empty when set empty.
std::string SiteMenuTitle();
// The shell's menu, for the site item of its first sub-menu.
class SiteMenu : public plat::Routed<SiteMenu> {
public:
    // Appends the item, or gives the one there the title: one item however
    // many views ask.
    virtual void AppendSiteItem(UINT id, const std::string& title) = 0;

protected:
    ~SiteMenu() = default;
};
// Each view calls it when it is created.
void AddSiteMenuItem();
