/*
 * Decides which pane is seen in the host's window and carries the window's messages to it. Tabs,
 * menu commands and exports all end in ShowPane, which makes a pane on first use, keeps it in
 * m_panes and brings it up to date with a fixed series of messages ending in a paint. ProcessMsg
 * first does the controller's own part, such as sizes, commands and the timer, and then hands the
 * message to the current pane. While panes are being deleted, busy keeps messages away from them.
 * The login state, data client and host view are shared through Module().
 */
#include "account_plugin/core/LiCaiManager.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"
#include "account_plugin/ui/PluginMenus.h"
#include "account_plugin/ui/TabStripWnd.h"

#include "shared/controls/NewMenu.h"

#include "platform/fs/FileOps.h"
#include "platform/wnd/ProgramWindows.h"
#include "platform/sys/Process.h"
#include "platform/desktop/OpenUrl.h"
#include "platform/ui/MessageBox.h"

#include "shared/TextConvert.h"

#include <QWidget>

#include <string>

using moxavel::CPaneBase;

namespace {

// Key 256 has a slot but is missing from IsPaneKind, so ShowPane makes no pane for it.
constexpr int kPaneKeys[] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 256};
constexpr int kTabStripId = 1002;

bool IsPaneKind(int kind)
{
    switch (kind) {
    case 0: case 16: case 32: case 48: case 64: case 80: case 96: case 112: case 128: case 144: return true;
    default: return false;
    }
}

// True for 48, 64, 80 and 96; 56 fails the division and 112 the upper limit.
bool IsTableKind(int kind) { return kind >= 48 && kind <= 96 && kind % 16 == 0; }

// Kinds whose Enter or double click become the place a chart returns to.
bool SetsReturnPane(int kind)
{
    // The chart kinds 16, 32 and 144 are left out, so an Enter inside a chart does not overwrite
    // the place it returns to.
    switch (kind) {
    case 0: case 48: case 64: case 80: case 96: case 112: case 128: return true;
    default: return false;
    }
}

// The data client's periodic work.
void RefreshAccountData(CBrokerData& data)
{
    data.RefreshStatistics();
    data.RequestHeldQuotes();
}

// The folder of the data tool and the help file: the host's program folder.
std::string ToolFolder()
{
    const MoxavelModule& m = Module();
    // Falls back to the data folder when the host gave no program folder.
    return m.programFolder[0] ? std::string(m.programFolder) : std::string(m.dataRoot);
}

bool& DayFileNoticeShown()
{
    // Lives as long as the library, so the notice appears once even if the controller is made
    // again in between.
    static bool shown = false;
    return shown;
}

} // namespace

CLiCaiManager::CLiCaiManager()
{
    // An earlier controller's destructor may have left this flag at 1, which would stop a new
    // download thread.
    ModuleSync().closing = 0;
    ResetMap();
}

CLiCaiManager::~CLiCaiManager()
{
    // Tells the data tool the plug-in closes; posted, so no program can
    // hold the host up.
    if (Module().advanceToolsMessage)
        plat::BroadcastRegisteredMessage(Module().advanceToolsMessage, 0, 0);
    delete tabStrip.data();
    tabStrip.clear();
    // The timer is stopped before the panes go, so it starts no more work on this window.
    if (hostWindow)
        KillTimer(hostWindow, kRefreshTimer);
    timerRunning = 0;
    closing = 1;
    ModuleSync().closing = 1; // the download thread stops early
    ClearPanes();
}

// Drops the slots without deleting their panes. ClearPanes deletes them first; calling this alone
// on filled slots would lose them.
void CLiCaiManager::ResetMap()
{
    m_panes.clear();
    for (int kind : kPaneKeys)
        m_panes[kind] = PaneSlot{};
}

int CLiCaiManager::StartUp()
{
    // The layered-window routines of this platform need no system library.
    returnPane = Module().login.startInBrokerMode ? 48 : 0;
    returnView = 0;
    return 1;
}

CPaneBase* CLiCaiManager::Pane(int kind) const
{
    // Searched with find, so a question about an unknown kind adds no slot to the map.
    auto it = m_panes.find(kind);
    return it == m_panes.end() ? nullptr : it->second.pane;
}

// Posted rather than sent, so the host handles the keys after the present call has returned.
void CLiCaiManager::PostEscape(int times)
{
    for (int i = 0; i < times; ++i)
        PostMessage(hostWindow, WM_KEYDOWN, VK_ESCAPE, 0);
}

void CLiCaiManager::PlaceTabStrip()
{
    if (!tabStrip)
        return;
    // The high word of sizeType is the panes' top and that of paneSize their height. With top 20
    // and height 500 the strip starts at 520, directly below the panes.
    const int y = HIWORD(uint32_t(sizeType)) + HIWORD(uint32_t(paneSize));
    tabStrip->SetPosition(nullptr, 0, y, LOWORD(uint32_t(paneSize)), tabHeight, 0);
}

// Besides pane kinds, kind can be 272 for the currency or 4097 to 4100 for login and dialog
// actions. User 0 means the current user stays. The result is null when no pane was shown by this
// call itself, also for 4097, where an inner call shows pane 0.
CPaneBase* CLiCaiManager::ShowPane(HWND window, int kind, int view, int user)
{
    MoxavelModule& m = Module();
    // 1. The tab strip below the panes.
    if (!tabStrip) {
        QWidget* parent = moxavel::HostWidget(m.hostWindow);
        // Without a widget for the host's view no strip is made; tabStrip stays null and the next
        // call tries again.
        if (parent) {
            auto* strip = new moxavel::CTabStripWnd(m.hostWindow);
            strip->Create(parent, kTabStripId);
            tabStrip = strip;
            FillTabs();
            PlaceTabStrip();
            strip->show();
        }
    } else {
        tabStrip->notifyWindow = window;
    }
    // 2. The currency.
    if (kind == 272) {
        // Views 1, 2 and 3 become currencies 0, 1 and 2; any other view gives 2.
        m.currency = view >= 1 && view <= 3 ? view - 1 : 2;
        PostMessage(hostWindow, kPaneCurrency, WPARAM(m.currency), 0);
        return nullptr;
    }
    // 3. The asset charts need the terminal's day file of the Shanghai index.
    if (kind == 16 || kind == 32) {
        // Checked before currentPane changes, so a missing file leaves the present pane in place.
        const std::string dayFile = std::string(m.programFolder) + "vipdoc\\sh\\lday\\sh000001.day";
        if (!plat::FileExists(dayFile)) {
            if (!DayFileNoticeShown()) {
                DayFileNoticeShown() = true;
                std::string text = ConvertText("本地日线数据不全,无法看到资产K线图,请盘后下载数据!");
                MessageBoxA(window, text.c_str(), "QorW", MB_OK | MB_ICONINFORMATION);
            }
            return nullptr;
        }
    }
    // 4.
    const bool samePane = kind == currentPane;
    // Both comparisons must come before the two assignments below; the pane gets the results with
    // kPanePrepare.
    const bool sameView = view == currentView;
    currentPane = kind;
    currentView = view;
    // 5. The refresh timer runs on the window the panes live in.
    if (!timerRunning) {
        SetTimer(window, kRefreshTimer, kRefreshPeriodMs);
        timerRunning = 1;
    }
    if (window != hostWindow) {
        if (hostWindow)
            KillTimer(hostWindow, kRefreshTimer);
        timerRunning = 0;
        hostWindow = window;
        // Panes were made for the former window, so they are deleted and made again on demand for
        // the new one.
        ClearPanes();
    }
    // 6.
    switch (kind) {
    case 4097:
        m.state = 1;
        currentUser = m.data ? m.data->currentUser : -1;
        // The inner call shows pane 0 for the user the data client has selected.
        ShowPane(window, 0, 0, currentUser);
        return nullptr;
    case 4098:
        PostEscape(2);
        // The panes go before the dialog opens, so none of them takes messages while it runs.
        // Afterwards kind 0 continues below and builds a new pane.
        ClearPanes();
        currentPane = 0;
        moxavel::RunPluginDialog(4098, window);
        kind = 0;
        break;
    case 4099:
        currentPane = 0;
        moxavel::RunPluginDialog(4099, window);
        kind = 0;
        break;
    case 4100:
        LogOut();
        PostEscape(2);
        return nullptr;
    default:
        if (!IsPaneKind(kind))
            return nullptr;
        break;
    }
    // The reference is taken only now: ClearPanes above empties and refills the map, and an
    // earlier reference would point at a slot that no longer exists.
    PaneSlot& slot = m_panes[kind];
    if (!slot.pane) {
        slot.pane = moxavel::MakePane(kind, window);
        slot.host = window;
    }
    if (kind == 16 || kind == 32 || kind == 144) {
        lastChartPane = kind;
        lastChartView = view;
    }
    CPaneBase* pane = slot.pane;
    if (!pane)
        return nullptr;
    // 7.
    pane->SetHostWindow(window);
    slot.host = window;
    // A pane made after the last resize has never had a WM_SIZE, so the stored values are sent to
    // it before it gets any data.
    pane->ProcessMsg(window, WM_SIZE, WPARAM(uint32_t(sizeType)), LPARAM(uint32_t(paneSize)));
    // 8, 9.
    if (user != 0) {
        currentUser = user;
        // The other existing panes learn of the new user too, so they don't return with the old
        // one. The shown pane is skipped because it gets the same message below in every case.
        for (auto& [k, s] : m_panes)
            if (s.pane && s.pane != pane)
                s.pane->ProcessMsg(window, kPaneSelectUser, WPARAM(currentUser), 0);
    } else if (currentUser == -1 && m.data && m.data->UserCount() > 0 && m.data->UserAt(0)) {
        currentUser = int32_t(m.data->UserAt(0)->id);
    }
    // The user comes before the table kind. Kinds 48 to 96 then get their own number as table
    // kind, while kind 128 gets its view, 1 or 2.
    pane->ProcessMsg(window, kPaneSelectUser, WPARAM(currentUser), 0);
    // 10.
    if (IsTableKind(kind))
        pane->ProcessMsg(window, kPaneTableKind, WPARAM(kind), 0);
    else if (kind == 128)
        pane->ProcessMsg(window, kPaneTableKind, WPARAM(view), 0);
    // 11.
    if (tabStrip)
        for (int i = 0; i < tabStrip->TabCount(); ++i) {
            const moxavel::TabItem* tab = tabStrip->GetTab(i);
            // All three values must match: kind 32 with view 7 selects tab 8, counted from 0. Kind
            // 48 has no tab, so the strip keeps its selection.
            if (tab->message == int(kShowPaneMessage) && tab->param1 == kind && tab->param2 == view) {
                tabStrip->SelectTab(i);
                break;
            }
        }
    // 12.
    pane->ProcessMsg(window, kPaneViewMode, WPARAM(view), 0);
    pane->ProcessMsg(window, kPanePrepare, samePane ? 1 : 0, sameView ? 1 : 0);
    pane->ProcessMsg(window, WM_PAINT, 0, 0);
    return pane;
}

// State 0 brings back the login prompts on the next paint. The panes stay; a caller that wants
// them gone clears them itself.
void CLiCaiManager::LogOut()
{
    Module().state = 0;
    currentUser = -1;
    if (Module().data)
        Module().data->currentUser = -1;
}

// Sets passOn to false for 32792 alone; other commands also go on to the current pane.
int CLiCaiManager::RunCommand(WORD command, bool* passOn)
{
    MoxavelModule& m = Module();
    const HWND w = hostWindow;
    switch (command) {
    case 1084: moxavel::StartDataTool(); break;
    case 32774: ShowPane(w, 16, 0, currentUser); break;
    case 32776: ShowPane(w, 48, 0, currentUser); break;
    case 32777: ShowPane(w, 64, 0, currentUser); break;
    case 32778: ShowPane(w, 80, 0, currentUser); break;
    case 32779: ShowPane(w, 96, 0, currentUser); break;
    case 32780: ShowPane(w, 112, 0, currentUser); break;
    case 32782: ShowPane(w, 32, 6, currentUser); break;
    case 32783: ShowPane(w, 32, 8, currentUser); break;
    case 32784: ShowPane(w, 32, 9, currentUser); break;
    case 32785: ShowPane(w, 128, 1, currentUser); break;
    case 32786: ShowPane(w, 128, 2, currentUser); break;
    case 32787: ShowPane(w, 32, 7, currentUser); break;
    case 32789:
    case 32790:
    case 32791:
        // Commands 32789 to 32791 give 0 to 2 directly, unlike pane kind 272, whose views count
        // from 1.
        m.currency = command - 32789;
        PostMessage(w, kPaneCurrency, WPARAM(m.currency), 0);
        break;
    case 32792:
        PostEscape(1);
        *passOn = false;
        return 0;
    case 32793: ShowPane(w, 144, 0, currentUser); break;
    case 32794: moxavel::RunPluginDialog(32794, w); break;
    case 32795: ShowPane(w, 0, 0, currentUser); break;
    case 32796:
        PostEscape(2);
        ClearPanes();
        moxavel::RunPluginDialog(32796, w);
        ShowPane(w, 0, 0, currentUser);
        break;
    case 32797:
    case 32798:
        LogOut();
        PostEscape(2);
        ClearPanes();
        // Both commands log out and drop the panes; 32798 then logs in again, while 32797 stays
        // logged out.
        if (command == 32798 && m.data && m.data->CheckLogin()) {
            m.state = 1;
            currentUser = m.data->currentUser;
            ShowPane(w, 0, 0, currentUser);
        }
        break;
    case 32799: moxavel::RunPluginDialog(32799, w); break;
    case 32800: moxavel::RunPluginDialog(32800, w); break;
    case 32810: moxavel::OpenHelp(); break;
    case 32811:
        // Only to a view the host gave; before that there is none to ask.
        if (m.hostWindow && IsWindow(m.hostWindow))
            SendMessage(m.hostWindow, kHostDownloadMessage, 0, 0);
        break;
    default: break;
    }
    return 0;
}

void CLiCaiManager::PaintNotice(HWND window)
{
    moxavel::CHostDC dc(window);
    if (!dc.canDraw())
        return;
    const CRect client = moxavel::HostClientRect(window);
    dc.FillSolidRect(client, moxavel::ModuleColour(0));
    // Busy comes first because panes are missing then whatever the login state; the last text is
    // for a logged-in user without a pane.
    const char* text = busy ? "由于更换数据，所有画面已被清除......"
                       : Module().state == 0 ? "由于您没有登陆，无法进入理财。请自行增加帐户!"
                                             : "没有选择功能项，可能是更新数据时清除......";
    moxavel::CPaneGdiSet::TextOutF(nullptr, dc, client.left, client.top, moxavel::ModuleColour(3), "%s", text);
}

// The result is 0 except for WM_KEYDOWN, where the current pane's answer is returned if its kind
// is 16, 32 or 128.
int CLiCaiManager::ProcessMsg(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MoxavelModule& m = Module();
    if (tabStrip)
        tabStrip->notifyWindow = m.hostWindow;
    switch (message) {
    case kReloadMessage:
        if (m.state == 1) {
            busy = 1;
            Reload();
            busy = 0;
        }
        return 0;
    case WM_SIZE: {
        sizeType = int32_t(wParam);
        // A view lower than the strip leaves the panes no height, not a
        // negative one.
        const int height = std::max(int(HIWORD(uintptr_t(lParam))) - tabHeight, 0);
        // With a view 600 high and a strip of 24, the panes get a height of 576. lastSize below
        // keeps the full 600.
        paneSize = int32_t(MAKELPARAM(LOWORD(uintptr_t(lParam)), height));
        lastSizeType = int32_t(wParam);
        lastSize = int32_t(lParam);
        PlaceTabStrip();
        // The panes take their origin and size, the strip's height left out.
        wParam = WPARAM(uint32_t(sizeType));
        // wParam and lParam are replaced, so the loop below gives the pane the reduced size rather
        // than the host's.
        lParam = LPARAM(uint32_t(paneSize));
        break;
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM: break; // the menu kit draws its own items
    case WM_COMMAND:
        // A high word of 0 is a menu choice. Commands with other high words go straight to the
        // pane.
        if (HIWORD(wParam) == 0) {
            m_contextMenu.reset();
            bool passOn = true;
            RunCommand(LOWORD(wParam), &passOn);
            if (!passOn)
                return 0;
        }
        break;
    case WM_TIMER:
        if (closing)
            return 0;
        // Runs before the message reaches the pane, so a pane that redraws on the timer sees the
        // new statistics.
        if (wParam == kRefreshTimer && m.data)
            RefreshAccountData(*m.data);
        break;
    case WM_LBUTTONDOWN: m_contextMenu.reset(); break;
    // The paint is done by an inner call; the reply itself still goes on to the current pane.
    case kQuoteReplyMessage: ProcessMsg(m.hostWindow, WM_PAINT, 0, 0); break;
    case kShowPaneMessage: ShowPane(hostWindow, int(wParam), int(lParam), 0); return 0;
    default: break;
    }

    int result = 0;
    int rightClicks = 0;
    bool found = false;
    if (!busy) {
        for (auto& [kind, slot] : m_panes) {
            CPaneBase* pane = slot.pane;
            // A slot whose pane was made for another window takes no part in this window's
            // messages.
            if (!pane || slot.host != window)
                continue;
            // Hidden panes are only told that they are hidden. A colour change is the exception
            // and reaches them in full.
            if (kind != currentPane && message != kPaneColoursChanged) {
                pane->ProcessMsg(window, WM_SHOWWINDOW, 0, 0);
                continue;
            }
            pane->ProcessMsg(window, WM_SHOWWINDOW, 1, 0);
            found = true;
            const int r = pane->ProcessMsg(window, message, wParam, lParam);
            if (message == WM_KEYDOWN || message == WM_LBUTTONDBLCLK) {
                if (message == WM_KEYDOWN && (kind == 16 || kind == 32 || kind == 128))
                    result = r;
                if ((message == WM_LBUTTONDBLCLK || wParam == VK_RETURN) && SetsReturnPane(kind)) {
                    returnPane = kind;
                    // The view is stored with the kind, so the way back from a chart leads to the
                    // same view of that pane.
                    returnView = pane->GetViewMode();
                }
            } else if (message == WM_RBUTTONDOWN) {
                // A sum of 0 means that no pane used the click, and the controller's own context
                // menu opens below.
                rightClicks += r;
            }
        }
    }
    if (message == WM_RBUTTONDOWN && rightClicks == 0)
        ShowContextMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    // The notice is drawn only when no pane took the paint, so it can't cover one.
    if (message == WM_PAINT && window == m.hostWindow && !found)
        PaintNotice(window);
    return result;
}

void CLiCaiManager::ClearPanes()
{
    // Deleting a pane can bring new window messages; with busy set, ProcessMsg does not walk the
    // map while it changes.
    busy = 1;
    for (auto& [kind, slot] : m_panes) {
        try {
            delete slot.pane;
        } catch (...) {
            // A pane that fails while it goes is gone all the same.
        }
        // Emptied right after the delete, so a lookup through Pane finds null and not a deleted
        // pane.
        slot = PaneSlot{};
    }
    ResetMap();
    busy = 0;
}

// The panes go before the accounts are read again, because the store's data that they show changes
// underneath them. In broker mode ReloadAccounts does nothing, and only the panes are rebuilt.
CPaneBase* CLiCaiManager::Reload()
{
    ClearPanes();
    if (Module().data)
        Module().data->ReloadAccounts();
    return ShowPane(hostWindow, 0, 0, currentUser);
}

int CLiCaiManager::ShowContextMenu(POINT point)
{
    if (Module().state != 1)
        return 0;
    auto menu = std::make_unique<CNewMenu>();
    moxavel::LoadPluginMenu(*menu, brokerMode == 1 ? moxavel::kBrokerContextMenu : moxavel::kAccountContextMenu);
    CNewMenu* popup = menu->GetSubMenu(0);
    if (!popup)
        return 0;
    // The popup belongs to the menu. Moving the pointer keeps its address valid and lets the menu
    // outlive this call, until a menu choice or left click drops it.
    m_contextMenu = std::move(menu);
    const CPoint screen = moxavel::HostClientToScreen(Module().hostWindow, CPoint(point));
    popup->TrackPopupMenu(CNewMenu::TPM_RIGHTBUTTON, screen.x, screen.y, Module().hostWindow);
    return 0;
}

void CLiCaiManager::FillTabs()
{
    if (!tabStrip)
        return;
    // A tab with kShowPaneMessage carries pane kind and view in param1 and param2, the values
    // ShowPane compares to mark the tab. A tab with message 0 carries a menu number in param1
    // instead.
    struct Tab {
        const char* text;
        int message, param1, param2, hasMenu;
    };
    static const Tab kTabs[] = {
        {"数据", 0, int(moxavel::kDataMenu), 0, 1},     {"币种", 0, int(moxavel::kCurrencyMenu), 0, 1},
        {"持仓饼", int(kShowPaneMessage), 0, 0, 0},     {"持仓表", int(kShowPaneMessage), 128, 1, 0},
        {"流水表", int(kShowPaneMessage), 128, 2, 0},   {"分布图", int(kShowPaneMessage), 16, 1, 0},
        {"成本图", int(kShowPaneMessage), 144, 0, 0},   {"盈亏图", int(kShowPaneMessage), 32, 6, 0},
        {"市资图", int(kShowPaneMessage), 32, 7, 0},    {"双向成交", int(kShowPaneMessage), 32, 8, 0},
        {"收盘线", int(kShowPaneMessage), 32, 9, 0},
    };
    int index = 0;
    for (const Tab& t : kTabs)
        tabStrip->AddTab(index++, t.text, t.message, t.param1, t.param2, t.hasMenu);
}

namespace moxavel {

// Without data client, controller or user record the tool still starts, with an empty name and
// account 0.
void StartDataTool()
{
    const MoxavelModule& m = Module();
    std::string name;
    int account = 0;
    if (m.data && m.controller) {
        if (const UserRecord* u = m.data->GetUser(uint32_t(m.controller->currentUser))) {
            // The length is limited to the field's size, so a nickname that fills it without a
            // terminator is not read past its end.
            name = std::string(u->nickname, strnlen(u->nickname, sizeof u->nickname));
            account = u->currentAccount;
        }
    }
    const std::string folder = ToolFolder();
    // Each value is one argument: a name cannot add arguments of its own.
    plat::StartProgram(plat::ProgramFilePath(folder + "Quarvis.exe"), {name, std::to_string(account)}, folder);
}

void OpenHelp() { plat::OpenUrl(ToolFolder() + "理财帮助.chm"); }

} // namespace moxavel
