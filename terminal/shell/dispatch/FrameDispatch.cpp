// The main frame's function dispatcher: the kinds and numbers of
// RunFunction, the tool numbers, the generic action message 6400 with its
// user actions, the frame's own keys (Escape, the function keys, the Ctrl+Tab
// window switcher).

#include "terminal/shell/frame/MainFrame.h"

#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "shared/controls/NewMenu.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/Navigator.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/linkdlg/login/HqLoginDlg.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/FrameTimers.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr UINT kMsgViewPage = 2229;    // quote-list page / screen command / function
constexpr UINT kMsgViewCategory = 2228;
constexpr UINT kMsgViewFunction = 2230;
constexpr UINT kMsgWebShow = 2133;
constexpr UINT kMsgInfoCode = 6402;
constexpr UINT kMsgJbfxCode = 6403;
constexpr UINT kMsgLayout = 6657;
constexpr UINT kMsgSimpleReset = 6039;
// Menu ids run from kSwitcherFirst for at most kSwitcherMax entries, 6101 to 6120. Id minus 6101
// is the index into switcherViews.
constexpr UINT kSwitcherFirst = 6101;
constexpr int kSwitcherMax = 20;

const char kNotInThisEdition[] = "繁体版暂不支持此功能!";

LRESULT SendToView(CTerminalView* view, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null view gives 0, so callers can pass the result of a view lookup directly.
    return view ? SendMessage(view->GetViewWindow(), message, wParam, lParam) : 0;
}

int ComScreenType(CTerminalView* view)
{
    return view ? view->ScreenType() : 0;
}

// Opens or finds a view with the grid's page-on-open switch held at 0.
CTerminalView* GridViewHeld()
{
    DispatchState& d = DispatchShared();
    // Callers send the page or category themselves right after this. The switch is set back to 1,
    // not to its earlier value, so a caller that holds it at 0 for longer would lose that hold
    // here.
    d.gridPageOnOpen = 0;
    CTerminalView* grid = GetViewByKind("Grid");
    d.gridPageOnOpen = 1;
    return grid;
}

// A view opened from a quote list remembers it (Escape returns there).
CTerminalView* OpenFromCurrent(const char* kind)
{
    // Taken before GetViewByKind, which can make another view the current one.
    CTerminalView* before = CurrentOpenView();
    const ViewClass c = ClassOfOpenView(before);
    CTerminalView* view = GetViewByKind(kind);
    // Other openers leave openerGrid as it was, so moving on from a chart to a text page still
    // remembers the earlier quote list.
    if (view && view != before &&
        (c == ViewClass::Grid || c == ViewClass::Prexq || c == ViewClass::ExternGn || c == ViewClass::Jbfx))
        DispatchShared().openerGrid = before;
    return view;
}

bool ActiveSecurity(SecurityRef& out)
{
    // A negative number, a missing store or an unknown stock gives false and leaves out untouched,
    // so callers choose their own fallback.
    const int number = GetActiveViewStock();
    CStockDataStore* store = StockStore();
    const StockRecord* rec = number >= 0 && store ? store->GetStock(static_cast<int16_t>(number)) : nullptr;
    if (!rec)
        return false;
    out.code.assign(rec->code, strnlen(rec->code, sizeof rec->code));
    out.market = rec->market;
    return true;
}

void Warn(HWND owner, const char* text) { AppMessageBox(owner, text, MB_OK | MB_ICONWARNING); }

} // namespace

// Runs one function: kind picks the family (tools, list pages, chart screens, text, news, report)
// and number the member within it. The result is no success flag: tools and most chart screens
// return 0 after doing their work, and an ignored personal-stock number returns 1. The current
// view and its class are read once at the start and are not refreshed when a branch opens another
// view.
int CMainFrame::RunFunction(int kind, int number)
{
    CTerminalView* cur = CurrentOpenView();
    const ViewClass curClass = ClassOfOpenView(cur);
    DispatchState& d = DispatchShared();
    switch (kind) {
    case 0: RunToolFunction(number); return 0;
    case 1: {
        // A custom layout with its own quote list turns the page in place; otherwise the grid view
        // is found or opened for it.
        if (curClass == ViewClass::Com2 && cur->HasQuoteList()) {
            SendToView(cur, kMsgViewPage, static_cast<WPARAM>(number), 0);
            return 1;
        }
        CTerminalView* grid = GridViewHeld();
        if (!grid)
            return 0;
        SendToView(grid, kMsgViewPage, static_cast<WPARAM>(number), 0);
        return 1;
    }
    case 2: {
        bool screenStep = false;
        if (number == 350) {
            SendMessage(GetSafeHwnd(), WM_COMMAND, 33041, 0);
            return 1;
        }
        // 351 is a command for a chart on screen type 2. Anywhere else screenStep skips the
        // special numbers below and 351 goes to the chart view as an ordinary screen number.
        if (number == 351) {
            if (curClass == ViewClass::Com && ComScreenType(cur) == 2) {
                SendToView(cur, WM_COMMAND, 33035, 0);
                return 1;
            }
            screenStep = true;
        }
        if (!screenStep) {
            // 150 to 199 address the personal stocks by position: 152 is entry 2. An entry is a
            // market digit and a six-character code, so "0000001" is market 0, code "000001", and
            // any first character but '0' means market 1. Positions past the end, short entries
            // and stocks the store does not know end here without a message.
            if (number >= 150 && number <= 199) {
                const std::vector<std::string>& mine = FrameClock().myStocks;
                const size_t at = static_cast<size_t>(number - 150);
                if (at >= mine.size() || mine[at].size() < 7)
                    return 1;
                const int market = mine[at][0] == '0' ? 0 : 1;
                const std::string code = mine[at].substr(1, 6);
                CStockDataStore* store = StockStore();
                if (!store || !store->FindStock(code.c_str(), market))
                    return 1;
                OpenStockChart(code.c_str(), market, 1);
            }
            if (number == 508) {
                SendMessage(GetSafeHwnd(), WM_COMMAND, 33563, 0);
                return 1;
            }
            // Armed before the screen command is sent at the end of this case, since the chart
            // view reads the one-shot while handling that command.
            if (number == 502 && curClass == ViewClass::Com && ComScreenType(cur) == 2) {
                d.chartCommandOneShot = 1;
                cur->ArmDailyList();
            }
        }
        // Outside the chart view an active security is carried along, so the chart opens on it.
        // Numbers 16, 18, 19 and 30 do nothing in that situation, while 8 and 801 to 812 go to the
        // chart view without a security.
        if (curClass != ViewClass::Com && GetActiveViewStock() >= 0) {
            if (number == 16 || number == 18 || number == 19 || number == 30)
                return 0;
            SecurityRef sec;
            if (!(number == 8 || (number >= 801 && number <= 812)) && ActiveSecurity(sec)) {
                ShowInChartView(2, sec.code.c_str(), sec.market, number);
                return 0;
            }
        }
        ShowInChartView(1, nullptr, 0, number);
        return 0;
    }
    case 3: {
        if (number != 801 && number != 802)
            return 0;
        SecurityRef sec;
        if (!ActiveSecurity(sec))
            sec = d.defaultSecurity;
        // Security, stock list and list state are all gathered before the text view opens: the
        // view reads the kept security when it opens, and afterwards the quote list is no longer
        // the active view.
        KeepShown(SecurityView::Text, sec);
        std::vector<int16_t> list(6000);
        const int count = GetActiveViewStockList(list.data(), 6000);
        GridListState* state = new GridListState{};
        // 802 selects the ex-rights page, -1. 801 only leaves that page, for page 0; any other
        // page stays selected.
        const bool haveState = CollectGridViewState(*state);
        if (number == 802)
            d.textPage = -1;
        else if (d.textPage == -1)
            d.textPage = 0;
        CTerminalView* txt = OpenFromCurrent("Txt");
        if (txt) {
            // The list is handed over only together with its state. Without both, a text view that
            // is now current just shows the kept security.
            if (count > 0 && haveState) {
                CStockDataStore* store = StockStore();
                const int number16 = store ? store->GetNumberByCodeInMarket(sec.code.c_str(), sec.market) : -1;
                // Both the list and the state are released when this case ends, so SetStockList
                // must not keep either pointer.
                txt->SetStockList(list.data(), count, number16, state);
            } else if (CTerminalView* now = CurrentOpenView(); now && ClassOfOpenView(now) == ViewClass::Txt) {
                now->ShowCurrentSecurity();
            }
        }
        delete state;
        return txt ? 1 : 0;
    }
    case 4: {
        CTerminalView* news = GetViewByKind("News");
        if (!news)
            return 0;
        SendToView(news, kMsgViewPage, static_cast<WPARAM>(number), 0);
        return 1;
    }
    case 5: {
        // A report view that is already open takes the raw number. The mapping to page and
        // sub-page below is for a view still to be opened.
        if (CTerminalView* his = FindViewByKind("His")) {
            SendToView(his, kMsgViewPage, static_cast<WPARAM>(number), 0);
            return 1;
        }
        // The local history is checked for numbers above 400; if the user declines, no view opens.
        if (number > 400 && !ConfirmLocalHistoryComplete(GetSafeHwnd(), 0))
            return 0;
        // Pages 0 to 2 map directly, and 3 to 6 become sub-pages of page 3: 402 gives page 2, 405
        // gives page 3 with sub-page 2, and 407 is out of range and gives page 0.
        int page = number - 400;
        int sub = 0;
        if (page < 0 || page > 6)
            page = 0;
        if (page >= 3) {
            sub = page - 3;
            page = 3;
        }
        // Stored before the view is created, because it takes its first page from here.
        d.reportPage = page;
        d.reportSubPage = sub;
        return OpenViewByDocName("His") ? 1 : 0;
    }
    case 6:
    case 7: Warn(GetSafeHwnd(), kNotInThisEdition); return 1;
    default: return 0;
    }
}

// Translates a tool number into a frame command, so menu, keyboard and other callers end in the
// same WM_COMMAND handler. The few cases without a command id act directly. Unknown numbers are
// ignored.
void CMainFrame::RunToolFunction(int number)
{
    auto command = [this](UINT id) { SendMessage(GetSafeHwnd(), WM_COMMAND, id, 0); };
    // Layouts start at 2000: 2003 shows layout 3.
    if (number >= 2000) {
        ShowLayout(number - 2000);
        return;
    }
    // 81 to 88 map in sequence to 33103 to 33110. 89 does not continue it: it is 33112 and has its
    // own case.
    if (number >= 81 && number <= 88) {
        command(static_cast<UINT>(33103 + number - 81));
        return;
    }
    switch (number) {
    case 0:
        if (!UserSettings().SimpleMode) {
            // isHidden is the bar's own state. isVisible would also be false while a parent window
            // is hidden, and the toggle would go wrong.
            if (m_wndTreeBar)
                m_wndTreeBar->setVisible(m_wndTreeBar->isHidden());
        } else if (plat::Wnd* big = plat::FromHandle(Shell().bigMenuChildFrame)) {
            if (QWidget* w = big->widget())
                if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
                    m_mdi->setActiveSubWindow(sub);
            // Looked up after the activation above, so the reset goes to the view that is current
            // by then.
            if (CTerminalView* v = CurrentOpenView())
                SendToView(v, kMsgSimpleReset, 0, 0);
        }
        return;
    case 5: ToggleAnalysis(); return;
    case 89: command(33112); return;
    case 811: command(33113); return;
    case 901: command(33031); return;
    case 902: command(33032); return;
    case 903: command(33033); return;
    case 904: command(33034); return;
    case 905: command(33030); return;
    case 906: command(33114); return;
    case 907: command(33175); return;
    case 908: command(9100); return;
    case 909: command(9002); return;
    case 910: command(33093); return;
    case 911: command(33000); return;
    case 912: command(33252); return;
    case 913: command(32979); return;
    case 914:
    case 917: command(32160); return;
    case 915:
    case 1102: command(624); return;
    case 916:
        if (Shell().connect.gpGrade)
            command(33191);
        return;
    case 918: command(33619); return;
    case 919: command(33618); return;
    case 920:
        // Goes to the current view rather than the frame, and is posted: this returns before the
        // view handles it.
        if (CTerminalView* v = CurrentOpenView())
            PostMessage(v->GetViewWindow(), WM_COMMAND, 33233, 0);
        return;
    case 921: command(1775); return;
    case 930: command(32958); return;
    case 931: command(9102); return;
    case 932: command(9272); return;
    case 933: command(9281); return;
    case 934: command(540); return;
    case 935: command(33296); return;
    case 936: command(57667); return;
    case 937: command(9282); return;
    case 938:
    case 939:
    case 940: OpenWebShortcut(number); return;
    case 950: command(33297); return;
    case 951: command(33298); return;
    case 952: command(57664); return;
    case 1000: command(33029); return;
    case 1001: command(5091); return;
    case 1002: command(5322); return;
    case 1003: command(5102); return;
    case 1100: command(622); return;
    case 1101: command(605); return;
    case 1106: command(4021); return;
    default: return;
    }
}

void CMainFrame::ShowLayout(int index)
{
    CTerminalView* com2 = GetViewByKind("Com2");
    if (com2)
        SendToView(com2, kMsgLayout, static_cast<WPARAM>(index), 0);
}

// Reached from tool 5 and F5. A custom layout gets the first try at switching itself, and function
// 501 follows only if it declines. In the chart view, screen types 1 and 7 go to 300 and the other
// types to 501. Any other open view goes to 501; without an open view nothing happens.
void CMainFrame::ToggleAnalysis()
{
    CTerminalView* cur = CurrentOpenView();
    if (!cur)
        return;
    const ViewClass c = ClassOfOpenView(cur);
    if (c == ViewClass::Com2) {
        if (!cur->ToggleAnalysis())
            RunFunction(2, 501);
        return;
    }
    if (c == ViewClass::Com) {
        const int type = ComScreenType(cur);
        RunFunction(2, type == 1 || type == 7 ? 300 : 501);
        return;
    }
    RunFunction(2, 501);
}

// Message 6400: wParam is the action and lParam its argument, used whole or as two 16-bit halves.
// For action 0 the high half is the kind and the low half the number, so 0x000201F6 runs
// RunFunction(2, 502).
LRESULT CMainFrame::OnGenericAction(WPARAM action, LPARAM argument)
{
    const uint32_t arg = static_cast<uint32_t>(argument);
    const int value = static_cast<int>(static_cast<intptr_t>(argument));
    switch (action) {
    case 0: return RunFunction(static_cast<int>(arg >> 16), static_cast<int>(arg & 0xFFFF));
    case 1: {
        if (value == 10000)
            return 0;
        CTerminalView* cur = CurrentOpenView();
        // An open report view that is current takes the category itself; otherwise it goes to the
        // grid, which is opened if needed.
        if (ClassOfOpenView(cur) == ViewClass::His) {
            SendToView(cur, kMsgViewCategory, static_cast<WPARAM>(arg), 0);
            return 0;
        }
        if (CTerminalView* grid = GridViewHeld())
            SendToView(grid, kMsgViewCategory, static_cast<WPARAM>(arg), 0);
        return 0;
    }
    case 2: {
        if (arg == 0xFFFF)
            return 0;
        const int hi = static_cast<int>(arg >> 16), lo = static_cast<int>(arg & 0xFFFF);
        // High halves 1 to 3 act on a chart or custom layout that is already current, passed on as
        // 1, 2 and 0. With another view in front they are dropped, not opened.
        if (hi >= 1 && hi <= 3) {
            CTerminalView* cur = CurrentOpenView();
            const ViewClass c = ClassOfOpenView(cur);
            if (c == ViewClass::Com || c == ViewClass::Com2)
                SendToView(cur, kMsgViewFunction, static_cast<WPARAM>(hi == 1 ? 1 : hi == 2 ? 2 : 0),
                           static_cast<LPARAM>(lo));
            return 0;
        }
        // The remaining high halves become screen numbers: 0x0000000C gives 30012, and 0x00040005
        // gives 50005.
        ShowInChartView(1, nullptr, 0, lo + (hi == 0 ? 30000 : 50000));
        return 0;
    }
    case 3:
        // The view is opened first and then fetched as the current one, so the code reaches the
        // view just shown. Actions 4, 6 and 7 below follow the same order.
        OpenInfoView(3, true);
        if (CTerminalView* cur = CurrentOpenView())
            SendToView(cur, kMsgJbfxCode, static_cast<WPARAM>(arg), 0);
        return 0;
    case 4:
    case 6:
    case 7:
        OpenInfoView(static_cast<int>(action), true);
        if (CTerminalView* cur = CurrentOpenView())
            SendToView(cur, kMsgInfoCode, static_cast<WPARAM>(arg), 0);
        return 0;
    case 5:
        // 1001 to 1006 are user actions, not web pages. 1002 and 1004 are also caught here and
        // then do nothing in RunUserAction.
        if (value >= 1001 && value <= 1006) {
            RunUserAction(value);
            return 0;
        }
        OpenInfoView(5, value >= 0);
        if (CTerminalView* cur = CurrentOpenView())
            SendToView(cur, kMsgWebShow, 0, 0);
        return 0;
    default: return 0;
    }
}

void CMainFrame::RunUserAction(int value)
{
    const ConnectConfig& cfg = Shell().connect;
    const HqLoginSession& s = TheLoginSession();
    switch (value) {
    case 1001:
        // With web-only users the account lives on web pages: a guest gets the registration
        // address as configured, a logged-in user the information address filled with name and
        // password. LoginPassword is asked only in the second case.
        if (cfg.onlyWebUser) {
            std::string url;
            if (s.guest) {
                url = cfg.webRegisterUrl;
            } else {
                const std::string password = LoginPassword();
                url = FillUserAddress(cfg.webUserInfoUrl, s.userName, password, AllowPlainPassword());
            }
            OpenWebAddress(url);
        } else if (s.guest && cfg.dialogRegister) {
            std::string user, password;
            // The dialog returns no name itself; it is read from the login session once a dialog
            // has run. Without one the name stays empty and nothing is saved.
            if (FrameCommands::Get() && FrameCommands::Get()->RunDialog(1001, 0))
                user = TheLoginSession().userName;
            if (!user.empty())
                SaveRegisteredUser(user);
        } else {
            ShowAssistPage(8);
        }
        return;
    case 1003: {
        const std::string vexlo = AppGlobals().programFolder + "VexloClient.exe";
        StartFolderProgram(vexlo, cfg.vexloAsBroker ? "broker" : "custom");
        return;
    }
    case 1005:
        // Dialog 9031 serves two actions told apart by its mode, 0 here and 1 for action 1006,
        // which also needs canDelMySelf.
        if (cfg.dialogRegister && FrameCommands::Get())
            FrameCommands::Get()->RunDialog(9031, 0);
        return;
    case 1006:
        if (cfg.dialogRegister && cfg.canDelMySelf && FrameCommands::Get())
            FrameCommands::Get()->RunDialog(9031, 1);
        return;
    default: return;
    }
}

void CMainFrame::SaveRegisteredUser(const std::string& name)
{
    const std::string cfg = AppGlobals().programFolder + "connect.cfg";
    const std::string ini = AppGlobals().userFolder + "user.ini";
    WritePrivateProfileStringA("USER", "UserName", name.c_str(), cfg.c_str());
    WritePrivateProfileStringA("Other", "LastLoginType", "1", ini.c_str());
    // Set in memory as well as in user.ini, so the running settings agree with the file.
    UserSettings().LastLoginType = 1;
    const int r = AppMessageBox(GetSafeHwnd(), "注册用户成功,\n是否重新进入系统,以新注册的用户名登录?",
                                MB_OKCANCEL | MB_ICONQUESTION);
    // Cancelling keeps the session running; the name and login type written above stay saved.
    if (r != IDOK)
        return;
    // Set before WM_CLOSE is handled, so that the close asks nothing more. The close is posted,
    // not sent, so the new program is started before this one begins to shut down.
    Shell().quitWithoutQuestions = true;
    PostMessage(GetSafeHwnd(), WM_CLOSE, 0, 0);
    StartFolderProgram(AppGlobals().programFolder + "QorW.exe", "nodetect");
}

// True means the key is used up; false lets it travel on to the focused window. Several keys are
// left alone with Ctrl held, so those combinations stay available to others.
bool CMainFrame::PreTranslateKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (key == Qt::Key_Escape) {
        // The test for an open view is also OnEscapeKey's precondition, as that method uses the
        // current view without checking it. An Escape it does not take falls through to the switch
        // and ends as false.
        if (!Shell().downloadInProgress && CurrentOpenView() && OnEscapeKey())
            return true;
    }
    switch (key) {
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab, so Ctrl+Shift+Tab arrives here.
    case Qt::Key_Backtab:
        // Two flags cover two periods: the shared one while the menu is open, the member from its
        // closing until the event loop has run again.
        if (ctrl && !m_bSwitcherShown && !IsWindowSwitcherShown()) {
            ShowWindowSwitcher();
            return true;
        }
        return false;
    case Qt::Key_F1: RunFunction(2, 502); return true;
    case Qt::Key_F2: RunFunction(2, 503); return true;
    case Qt::Key_F3:
        if (ctrl)
            return false;
        RunFunction(2, 102);
        return true;
    case Qt::Key_F4:
        if (ctrl)
            return false;
        RunFunction(2, 108);
        return true;
    case Qt::Key_F5: ToggleAnalysis(); return true;
    case Qt::Key_F6:
        if (ctrl || shift)
            return false;
        RunFunction(1, 15);
        return true;
    case Qt::Key_F9: SendMessage(GetSafeHwnd(), WM_COMMAND, 611, 0); return true;
    default: return false;
    }
}

// Tries the steps in order and stops at the first that applies, from the innermost thing to close
// out to the main screen. Needs an open current view.
bool CMainFrame::OnEscapeKey()
{
    CTerminalView* cur = CurrentOpenView();
    const ViewClass c = ClassOfOpenView(cur);
    // a: the comprehensive-ranking pop-up closes first.
    if (QWidget* ranking = ModelessSlot(kSlotRanking)) {
        OnModelessClosed(ranking);
        return true;
    }
    // b: the focus must be in the current view.
    QWidget* focus = QApplication::focusWidget();
    plat::Wnd* vw = plat::FromHandle(cur->GetViewWindow());
    QWidget* viewWidget = vw ? vw->widget() : nullptr;
    // With the focus outside the view, for example in a tool window, Escape belongs to that
    // widget. No focus at all does not stop the steps.
    if (focus && viewWidget && focus != viewWidget && !viewWidget->isAncestorOf(focus))
        return false;
    // c
    if (c == ViewClass::Cjzx)
        return true;
    if (c == ViewClass::BigMenu)
        return false;
    // d
    if (c == ViewClass::Com && cur->TakeEscape())
        return true;
    // e
    if (c == ViewClass::Com2) {
        const int initial = UserSettings().UserDef_CudPad.empty()
                                ? -1
                                : FindCustomLayoutIndex(UserSettings().UserDef_CudPad.c_str());
        // Escape returns to the configured initial layout. In simple mode the steps continue after
        // that, so the same key also leads back to an earlier view. With no such layout the view
        // may take the key itself.
        if (initial >= 0) {
            SendToView(cur, kMsgLayout, static_cast<WPARAM>(initial), 0);
            if (!UserSettings().SimpleMode)
                return true;
        } else if (cur->TakeEscape()) {
            return true;
        }
    }
    // f: back to the quote list that opened this view.
    CTerminalView* grid = DispatchShared().openerGrid;
    // The remembered pointer may outlive its view, so it is looked up in the registry before use.
    if (grid && ViewRegistry().Contains(grid) && grid != cur) {
        const ViewClass g = ClassOfOpenView(grid);
        const bool textLike = c == ViewClass::Txt || c == ViewClass::IEBrowser;
        const bool chartFromOther = (c == ViewClass::Com || c == ViewClass::Com2) &&
                                    (g == ViewClass::Prexq || g == ViewClass::ExternGn || g == ViewClass::Jbfx);
        if (textLike || chartFromOther)
            grid->ActivateFrame(-1);
        // The key is used up even when neither condition holds: a chart opened from a Grid list
        // stays in front, and the steps below are not reached.
        return true;
    }
    // g
    CTerminalView* back = ViewRegistry().m_returnView;
    if (back && ViewRegistry().Contains(back) && back != cur) {
        back->ActivateFrame(-1);
        return true;
    }
    // h
    ActivateMainScreen();
    // The main screen has been activated, yet the key still counts as unused and travels on.
    return false;
}

// Lists the current view first, then the others in registry order, 20 at most. switcherViews is a
// member and outlives the menu, because the chosen command arrives later and is resolved by its
// index.
void CMainFrame::ShowWindowSwitcher()
{
    CTerminalView* cur = CurrentOpenView();
    switcherViews.clear();
    if (cur)
        switcherViews.push_back(cur);
    for (CTerminalView* v : ViewRegistry().m_views) {
        if (static_cast<int>(switcherViews.size()) >= kSwitcherMax)
            break;
        if (v != cur)
            switcherViews.push_back(v);
    }
    if (switcherViews.empty())
        return;
    CNewMenu menu;
    menu.SetTarget(GetSafeHwnd());
    for (size_t i = 0; i < switcherViews.size(); ++i) {
        const int at = ViewRegistry().IndexOf(switcherViews[i]);
        std::string title = at >= 0 ? ViewRegistry().m_titles[static_cast<size_t>(at)] : std::string();
        plat::Wnd* frameWnd = plat::FromHandle(switcherViews[i]->GetFrameWindow());
        // The live window title is preferred, since it can differ from the registered one; it is
        // encoded to code page 950 for the menu. An empty title falls back to the registered text.
        if (frameWnd && frameWnd->widget() && !frameWnd->widget()->windowTitle().isEmpty())
            title = plat::EncodeText(950, frameWnd->widget()->windowTitle());
        else
            title = ConvertText(title.c_str());
        menu.AppendMenu(CNewMenu::MF_STRING, kSwitcherFirst + static_cast<UINT>(i), title.c_str());
    }
    // The second item is highlighted when the menu opens.
    if (QMenu* m = menu.menu()) {
        const QList<QAction*> actions = m->actions();
        // The first entry is the current view, so highlighting the second lets Enter switch
        // straight to another one. With a single view that one is highlighted.
        m->setActiveAction(actions.size() > 1 ? actions[1] : actions[0]);
    }
    // Has to be set before exec, which blocks until the menu closes while key events keep
    // arriving.
    WindowSwitcherFlag() = 1;
    const QPoint at = mapToGlobal(QPoint(width() / 2 - 62, height() / 2 - 62));
    if (popupRunner)
        popupRunner(menu, at);
    else if (menu.menu())
        menu.menu()->exec(at, menu.menu()->activeAction());
    WindowSwitcherFlag() = 0;
    m_bSwitcherShown = true;
    // Commands posted by the menu arrive after it is gone.
    QMetaObject::invokeMethod(this, [this] { m_bSwitcherShown = false; }, Qt::QueuedConnection);
}
