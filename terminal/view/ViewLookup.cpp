/*
 * Finds, opens and closes views by kind, and routes securities, lists and commands to the chart
 * screen. Searches go through the view registry, and a view found is brought forward before it is
 * used. Activating a view or sending it a message can close it, so the code asks the registry
 * again after such calls before it touches the pointer. When no chart screen is open, the command
 * is left in ChartFirstCommand before one is opened. The last functions serve paging and the site
 * menu.
 */
#include "terminal/view/ViewLookup.h"

#include "platform/wnd/Wnd.h"
#include "shared/ui/AppMessageBox.h"
#include "platform/text/CodePage.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/IniFile.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/view/Navigator.h"
#include "terminal/view/ViewRegistry.h"

#include <algorithm>
#include <cstring>

namespace {

CTerminalView* FirstOfClass(ViewClass c)
{
    // Uncounted views are listed as Other too, so without this test an unknown kind name would
    // match one of them.
    if (c == ViewClass::Other)
        return nullptr;
    const CViewRegistry& reg = ViewRegistry();
    for (int i = 0; i < reg.GetCount(); ++i)
        if (reg.GetViewClassAt(i) == c)
            return reg.GetView(i);
    return nullptr;
}

bool IsOpen(const CTerminalView* view) { return ViewRegistry().Contains(view); }

void MakeActive(CTerminalView* view)
{
    if (IsOpen(view) && ViewRegistry().m_currentView != view)
        view->ActivateFrame(-1);
}

ViewClass ActiveClass()
{
    // A current view that is not in the registry counts as Other, so callers need no null test of
    // their own.
    CViewRegistry& reg = ViewRegistry();
    const int at = reg.IndexOf(reg.m_currentView);
    return at >= 0 ? reg.GetViewClassAt(at) : ViewClass::Other;
}

// Sends to a view's window; false when the view closed meanwhile.
bool SendToView(CTerminalView* view, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsOpen(view))
        return false;
    // SendMessage returns after the window has handled the message, and the handling may close the
    // view, hence the second look.
    SendMessage(view->GetViewWindow(), message, wParam, lParam);
    return IsOpen(view);
}

bool IsCom2Command(int command) { return command == 8 || (command >= 801 && command <= 812); }
bool ClearsList(int command) { return command >= 101 && command <= 119; }

void DropList(CTerminalView* view)
{
    if (IsOpen(view))
        view->SetStockList(nullptr, -1, -1, nullptr);
}

// The chart screen's security, selected in the view's list; a list without
// it is dropped. False when there is none.
bool SelectInList(CTerminalView* view, const SecurityRef& s)
{
    if (s.code.empty() || !IsOpen(view))
        return false;
    // A result of 0 means the view has a list without this security. The list goes, but the answer
    // stays true because there was a security to show.
    if (view->FindInStockList(s.market, s.code.c_str()) == 0)
        DropList(view);
    return true;
}

// The security given to the chart screen, else the one it keeps.
SecurityRef GivenOrLast(const char* code, int market)
{
    if (code && *code)
        return SecurityRef{std::string(code, strnlen(code, 8)), static_cast<int16_t>(market)};
    return LastShown(SecurityView::Chart);
}

void GiveList(CTerminalView* view, const int16_t* list, int count, int position, const GridListState* state)
{
    if (IsOpen(view))
        view->SetStockList(list, count, position, state);
}

} // namespace

CTerminalView* FindViewByKind(const char* kind)
{
    CTerminalView* view = FirstOfClass(CViewKinds::ClassOfKind(kind));
    if (view && ViewRegistry().m_currentView != view)
        view->ActivateFrame(-1);
    // Bringing it forward may have closed it.
    return IsOpen(view) ? view : nullptr;
}

CTerminalView* OpenViewByDocName(const char* kind)
{
    if (!ViewKinds().HasFactory(kind))
        return nullptr;
    CViewRegistry& reg = ViewRegistry();
    const int before = reg.GetCount();
    // Remembered to tell a new view from an old one: if the opener reports success but registers
    // nothing, the last entry is still this one and the result is null.
    CTerminalView* last = before > 0 ? reg.GetView(before - 1) : nullptr;
    if (!ViewKinds().Open(kind))
        return nullptr;
    // The view the opener made is the one that registered last.
    CTerminalView* view = reg.GetCount() > 0 ? reg.GetView(reg.GetCount() - 1) : nullptr;
    if (!view || view == last || reg.GetViewClassAt(reg.GetCount() - 1) != CViewKinds::ClassOfKind(kind))
        return nullptr;
    view->ActivateFrame(-1);
    return IsOpen(view) ? view : nullptr;
}

CTerminalView* GetViewByKind(const char* kind)
{
    if (CTerminalView* view = FindViewByKind(kind))
        return view;
    return OpenViewByDocName(kind);
}

void CloseViewByKind(const char* kind)
{
    // Closes the first view of the kind; others of the same kind stay open.
    if (CTerminalView* view = FirstOfClass(CViewKinds::ClassOfKind(kind)))
        SendMessage(view->GetFrameWindow(), WM_CLOSE, 0, 0);
}

int GetActiveViewStock()
{
    CTerminalView* view = ViewRegistry().m_currentView;
    if (!IsOpen(view))
        return -1;
    switch (ActiveClass()) {
    case ViewClass::Grid:
    case ViewClass::Com:
    case ViewClass::Com2:
    case ViewClass::His:
    case ViewClass::Txt:
    case ViewClass::IEBrowser:
    case ViewClass::Cjzx:
    case ViewClass::Jbfx:
        return view->GetCurrentStock();
    default:
        return -1;
    }
}

int GetActiveViewStockList(int16_t* out, int max)
{
    CTerminalView* view = ViewRegistry().m_currentView;
    if (!out || max <= 0 || !IsOpen(view))
        return 0;
    const ViewClass c = ActiveClass();
    if (c != ViewClass::Grid && c != ViewClass::Com && c != ViewClass::His)
        return 0;
    // Guards callers against a view that reports more than it was allowed: with max 100 and an
    // answer of 130, the count is 100.
    return std::clamp(view->GetStockList(out, max), 0, max);
}

bool CollectGridViewState(GridListState& out)
{
    bool any = false;
    // A copy: a view may go while it is asked.
    const std::vector<CTerminalView*> views = ViewRegistry().m_views;
    for (CTerminalView* view : views) {
        // Looked up afresh each round, because an earlier view's answer may have closed this one
        // or shifted its index.
        const int at = ViewRegistry().IndexOf(view);
        if (at < 0 || ViewRegistry().GetViewClassAt(at) != ViewClass::Grid)
            continue;
        // The grids write into the same out, so with several open the last one that has a state
        // wins.
        if (view->GetGridState(out))
            any = true;
    }
    return any;
}

int& ChartFirstCommand()
{
    static int command = 0;
    return command;
}

// Mode 0 shows a security, mode 1 sends a command alone, mode 2 does both. A list is used in modes
// 0 and 2; without one, the screen's own list is kept if the security is in it.
void ShowInChartView(int mode, const char* code, int market, int command, const int16_t* list, int count,
                     int position, const GridListState* state)
{
    if (mode < 0 || mode > 2)
        return;
    const bool withList = list && count > 0;
    // Kept before a screen is looked for, so that the chart's last security is already the new one
    // while a screen opens.
    if ((mode == 0 || mode == 2) && code && *code) {
        // Bounded by the width of the code field of a security record.
        KeepShown(SecurityView::Chart, SecurityRef{std::string(code, strnlen(code, 8)), static_cast<int16_t>(market)});
    }

    if (mode == 1 && IsCom2Command(command) && ActiveClass() == ViewClass::Com2) {
        if (CTerminalView* com2 = FirstOfClass(ViewClass::Com2)) {
            SendToView(com2, kMsgChartCommand, static_cast<WPARAM>(command), 0);
            return;
        }
    }

    if (CTerminalView* com = FindViewByKind("Com")) {
        if (mode == 1) {
            // False means that the command closed the screen, so there is no list left to drop.
            if (!SendToView(com, kMsgChartCommand, static_cast<WPARAM>(command), 0))
                return;
            if (ClearsList(command))
                DropList(com);
            if (ActiveClass() != ViewClass::Com)
                MakeActive(com);
            return;
        }
        if (mode == 2) {
            com->ShowWithCommand(GivenOrLast(code, market), command);
            if (!IsOpen(com))
                return;
            // Command 900 leaves the screen's list as it is, even when the caller passed one.
            if (command == 900) {
                MakeActive(com);
                return;
            }
        } else {
            com->ShowGiven(GivenOrLast(code, market));
            if (!IsOpen(com))
                return;
        }
        if (withList)
            GiveList(com, list, count, position, state);
        else
            SelectInList(com, GivenOrLast(code, market));
        MakeActive(com);
        return;
    }

    // These commands do not open a chart screen of their own.
    if (IsCom2Command(command))
        return;
    // Set before the opening, so the command is in place while the new screen is being made.
    if (mode == 1 || mode == 2)
        ChartFirstCommand() = command;
    CTerminalView* com = OpenViewByDocName("Com");
    if (!com) {
        // No chart screen came: the command must not wait for a later one.
        ChartFirstCommand() = 0;
        return;
    }
    if (command == 900)
        return;
    // From 30000 up the command is also sent as a message once the screen exists; lower ones rely
    // on ChartFirstCommand.
    if (command >= 30000 && !SendToView(com, kMsgChartCommand, static_cast<WPARAM>(command), 0))
        return;
    if (mode == 0 || mode == 2) {
        if (withList) {
            GiveList(com, list, count, position, state);
            return;
        }
        if (SelectInList(com, GivenOrLast(code, market)))
            return;
    } else if (!ClearsList(command)) {
        return;
    }
    // Reached in modes 0 and 2 when there is no security to select, and in mode 1 for commands 101
    // to 119.
    DropList(com);
}

void OpenStockChart(const char* code, int market, int flag)
{
    if (!code)
        return;
    if (flag == 0) {
        CTerminalView* active = ViewRegistry().m_currentView;
        // Class Com2 implies that the current view is registered, so the pointer can be used
        // without a null test.
        if (ActiveClass() == ViewClass::Com2 && active->CanSwitchStock()) {
            CStockDataStore* store = StockStore();
            const int number = store ? store->GetNumberByCodeInMarket(code, market) : -1;
            // A code the store cannot resolve falls through to the chart screen.
            if (number >= 0) {
                active->SwitchToStock(number);
                return;
            }
        }
        ShowInChartView(0, code, market, 0);
        return;
    }
    ShowInChartView(2, code, market, 501);
}

void OpenStockChartWithList(const char* code, int market, const int16_t* list, int count, int position,
                            const GridListState* state)
{
    ShowInChartView(0, code, market, 0, list, count, position, state);
}

int& WindowSwitcherFlag()
{
    static int shown = 0;
    return shown;
}

int IsWindowSwitcherShown() { return WindowSwitcherFlag() ? 1 : 0; }

// Gives 1 for a windowed list of category 0 to 13 or 50 to 99, unless its sort column is 50 to 86.
// Category 5 sorted by column 10 gives 1, by column 60 gives 0.
int ShouldBroadcastStockContext(const ChartContextRecord& record)
{
    if (record.Int(GridListState::kWindow) == 0)
        return 0;
    const int t = record.Int(GridListState::kCategory);
    if (!((t >= 0 && t <= 13) || (t >= 50 && t <= 99)))
        return 0;
    const int sort = record.SortField();
    return sort >= 50 && sort <= 86 ? 0 : 1;
}

int ConfirmAutoPageTurn(HWND owner)
{
    return AppMessageBox(owner, "您确认自动换页吗?", MB_OKCANCEL | MB_ICONWARNING) == IDOK ? 1 : 0;
}

std::string SiteMenuTitle()
{
    CIniFile ini;
    ini.SetFile(AppGlobals().programFolder + "connect.cfg");
    std::string title;
    ini.GetString(title, "Corp", "访问网站", "Other");
    size_t cut = 0;
    while (cut < title.size()) {
        // Steps by whole characters so that the limit of 47 bytes does not split one: 24 two-byte
        // characters stop at 46 bytes.
        const size_t width = plat::IsLeadByte(CP_GBK, static_cast<unsigned char>(title[cut])) ? 2 : 1;
        if (cut + width > 47)
            break;
        cut += width;
    }
    // A lone lead byte at the end counts as two, which can put cut one past the size; min keeps
    // resize from adding a byte.
    title.resize(std::min(cut, title.size()));
    return title;
}

void AddSiteMenuItem()
{
    SiteMenu* menu = SiteMenu::Get();
    if (!menu)
        return;
    // An empty title adds no item, so the menu gets no blank line.
    const std::string title = SiteMenuTitle();
    if (!title.empty())
        menu->AppendSiteItem(kSiteMenuCommand, title);
}
