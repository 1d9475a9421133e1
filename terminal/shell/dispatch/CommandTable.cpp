// The main frame's command table: menu 128 and its rewriting when a pop-up
// opens, the commands of the frame's message map with their enabling rules,
// the modeless tool-window slots and the price-level alerts.

#include "terminal/shell/frame/MainFrame.h"
#include "terminal/view/ToolWindows.h"

#include "platform/hotkey/HotKey.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Dialog.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/charts/rank/ZhSortDlg.h"
#include "shared/controls/ChildFrame.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "shared/controls/NewMenu.h"
#include "terminal/controls/RichTextCtrl.h"
#include "terminal/shell/app/TerminalFlags.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/market/EtfTable.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/userfiles/InfoLists.h"
#include "terminal/market/RequestTag.h"
#include "terminal/lists/GridView.h"
#include "terminal/shell/frame/QuoteStatusBar.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/link/HqLink.h"
#include "terminal/linkdlg/hosts/FluxMeterDlg.h"
#include "terminal/linkdlg/login/HqLoginDlg.h"
#include "terminal/linkdlg/hosts/PopularityDlg.h"
#include "terminal/shell/web/WebPopupDlg.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/dispatch/MenuResources.h"
#include "terminal/shell/dispatch/PriceAlerts.h"
#include "terminal/shell/dispatch/KeyboardGenie.h"
#include "terminal/shell/dispatch/SecurityPicker.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/ShellServices.h"
#include "terminal/shell/settings/ProgramSettings.h"
#include "terminal/shell/trees/TreePanel.h"
#include "outside/vistome/Vistome.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The finance video page (window 11002) in the size connect.cfg [Video]
// gives it; it tells the frame with message 167 when it closes.
QWidget* OpenVideoWindow(QWidget* frame, HWND frameWindow)
{
    const ConnectConfig& cfg = Shell().connect;
    auto* video = new CWebPopupDlg(frame);
    video->SetContent(cfg.videoCx, cfg.videoCy, cfg.videoUrl);
    video->SetCaption("财经视频");
    video->Create(frameWindow);
    return video;
}

// The popularity statistics (window 548): its replies come to it as
// window 10.
QWidget* OpenPopularityWindow(QWidget* frame, QuoteReplyTargets& targets)
{
    auto* popularity = new CPopularityDlg(frame);
    // The user host counts only when one is configured and the login is not a guest's.
    popularity->usesUserHost = Shell().connect.hasUserHost != 0 && !TheLoginSession().guest;
    // Registered before Create, so that replies have a target from the start.
    targets.Register(ReqWndPopularity, popularity, popularity);
    popularity->Create();
    return popularity;
}

// The traffic meter (window 11000): it hides rather than closes and keeps
// counting for the rest of the run.
CFluxMeterDlg* OpenTrafficWindow(QWidget* frame)
{
    const ConnectConfig& cfg = Shell().connect;
    // Only constructs the meter. OpenModeless follows with Create, StartTrafficMeterHidden with
    // CreateRunningHidden.
    return new CFluxMeterDlg(AppGlobals().userFolder, cfg.littleFluxVersion != 0, cfg.maxFluxCount, frame);
}

// A tool window of a later subsystem standing in its slot: its caption,
// a line saying what it is, and message 167 to the frame when it closes.
class CSlotWindow : public plat::Dialog {
public:
    CSlotWindow(QWidget* parent, const char16_t* caption, HWND frame) : plat::Dialog(parent), m_frame(frame)
    {
        setWindowTitle(QString::fromUtf16(caption));
        setModal(false);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QString::fromUtf16(caption), this));
        resize(320, 200);
    }
    // The window only hides itself and tells the frame; deleting it is left to OnModelessClosed,
    // which empties the slot first.
    void OnCancel() override
    {
        hide();
        PostModelessClosed(m_frame, this);
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // Ignoring the event keeps Qt from closing the window itself, so the title-bar button
        // takes the same path as cancelling.
        e->ignore();
        OnCancel();
    }

private:
    HWND m_frame;
};

// The captions stand in the order of the slot numbers, so a new slot needs its text at the same
// index; an entry left out would be a null pointer. A slot out of range gives an empty caption.
const char16_t* SlotCaption(int slot)
{
    static const char16_t* const kCaptions[kSlotCount] = {
        u"條件選股", u"選股方案", u"定制選股", u"智能選股", u"插件選股", u"交易系統參數測試",
        u"交易系統參數測試", u"探索最佳指標", u"在線人氣", u"股票組合計算", u"網絡流量統計", u"綜合排名",
        u"財經視頻", u"所屬板塊", u"機構評測", u"個股對指數的貢獻度"};
    return slot >= 0 && slot < kSlotCount ? kCaptions[slot] : u"";
}

// The flag alone is not enough: the first link must also exist and report that it is connected.
bool Online()
{
    return Shell().online && Shell().links[0] && Shell().links[0]->IsConnected();
}

// Used both for the enabling rule and for command 541 itself, so the menu and the command agree.
bool DayDataAvailable() { return !Shell().connect.useLocalData && !Shell().connect.littleFluxVersion; }

CTerminalView* Current() { return CurrentOpenView(); }

// Code of the active view's security, or an empty string when there is none. The market is written
// only when a record is found, so callers set it beforehand. The code field may fill its array
// without a closing zero, hence strnlen.
std::string ActiveCode(int* market)
{
    const int n = GetActiveViewStock();
    CStockDataStore* store = StockStore();
    const StockRecord* rec = n >= 0 && store ? store->GetStock(static_cast<int16_t>(n)) : nullptr;
    if (!rec)
        return {};
    if (market)
        *market = rec->market;
    return std::string(rec->code, strnlen(rec->code, sizeof rec->code));
}

// "xxxxxx" becomes the code, "!!" the exchange ("sz" or "sh").
std::string ExpandForActive(std::string url)
{
    int market = 0;
    const std::string code = ActiveCode(&market);
    // Without an active security "xxxxxx" stays in the address, while "!!" is still replaced, by
    // "sz", because market is then 0. With code 600000 in market 1, "!!xxxxxx" becomes "sh600000".
    for (size_t at = url.find("xxxxxx"); at != std::string::npos && !code.empty(); at = url.find("xxxxxx", at))
        url.replace(at, 6, code);
    for (size_t at = url.find("!!"); at != std::string::npos; at = url.find("!!", at))
        url.replace(at, 2, market == 0 ? "sz" : "sh");
    return url;
}

void NotInEdition(HWND owner) { AppMessageBox(owner, "繁体版暂不支持此功能!", MB_OK | MB_ICONWARNING); }

} // namespace

// Null stands for several cases: a slot out of range, a list not sized yet, a slot never opened,
// or a window already destroyed, which the QPointer notices.
QWidget* CMainFrame::ModelessSlot(int slot) const
{
    return slot >= 0 && static_cast<size_t>(slot) < m_modeless.size() ? m_modeless[static_cast<size_t>(slot)].data()
                                                                        : nullptr;
}

// Opens a tool window at most once per slot. An occupied slot is only brought back; an empty one
// is filled by the frame's own openers, then by FrameCommands, and at last by a plain CSlotWindow,
// so a valid slot ends up with a window.
void CMainFrame::OpenModeless(int slot, int mode)
{
    (void)mode;
    if (slot < 0 || slot >= kSlotCount)
        return;
    if (m_modeless.size() < kSlotCount)
        m_modeless.resize(kSlotCount);
    if (QWidget* w = m_modeless[static_cast<size_t>(slot)]) {
        if (w->isMinimized())
            w->showNormal();
        else if (slot == kSlotTraffic)
            w->show(); // its own button only hid it
        return;
    }
    if (slot == kSlotTraffic) {
        CFluxMeterDlg* meter = OpenTrafficWindow(this);
        // Stored before Create runs, so ModelessSlot already finds the meter during its creation.
        m_modeless[static_cast<size_t>(slot)] = meter;
        meter->Create();
        return;
    }
    QWidget* w = slot == kSlotVideo        ? OpenVideoWindow(this, GetSafeHwnd())
                 : slot == kSlotPopularity ? OpenPopularityWindow(this, replyTargets)
                                           : nullptr;
    // The frame's own windows take precedence; FrameCommands is asked only for slots that neither
    // of the two openers above served.
    if (!w)
        if (FrameCommands* commands = FrameCommands::Get())
            w = commands->MakeToolWindow(slot, this, GetSafeHwnd());
    if (!w)
        w = new CSlotWindow(this, SlotCaption(slot), GetSafeHwnd());
    m_modeless[static_cast<size_t>(slot)] = w;
    w->show();
}

// Uses the same slot as OpenModeless, so the traffic command later shows this meter instead of
// making a second one. If a meter already exists, it is reused.
void CMainFrame::StartTrafficMeterHidden()
{
    if (m_modeless.size() < kSlotCount)
        m_modeless.resize(kSlotCount);
    QPointer<QWidget>& slot = m_modeless[static_cast<size_t>(kSlotTraffic)];
    if (!slot)
        slot = OpenTrafficWindow(this);
    if (auto* meter = dynamic_cast<CFluxMeterDlg*>(slot.data()))
        meter->CreateRunningHidden();
}

void CMainFrame::OnToolWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // 6042 the rating window, 6043 the contribution window, 6040 the blocks
    // of a security: opened on first use, then told the message.
    const int slot = message == 6042 ? kSlotRating : message == 6040 ? kSlotBlocksOf : kSlotContribution;
    OpenModeless(slot);
    // Looked up again because OpenModeless returns nothing. A window that is not a plat::Wnd is
    // opened but not told the message.
    if (auto* w = dynamic_cast<plat::Wnd*>(ModelessSlot(slot)))
        SendMessage(w->GetSafeHwnd(), message, wParam, lParam);
}

// Takes a closed tool window out of its slot and deletes it. The slot must be emptied before the
// two checks below, since they ask ModelessSlot whether the ranking or popularity window is gone.
void CMainFrame::OnModelessClosed(QWidget* window)
{
    if (!window)
        return;
    bool found = false;
    for (QPointer<QWidget>& p : m_modeless)
        if (p == window) {
            p = nullptr;
            found = true;
        }
    // Tests the slot, not the window that closed, so it also runs when another window closes while
    // no ranking window is open. Releasing the target keeps replies from going to a window about
    // to be deleted.
    if (ModelessSlot(kSlotRanking) == nullptr) {
        rankingType = -1;
        replyTargets.Release(kZhSortWindow);
    }
    if (ModelessSlot(kSlotPopularity) == nullptr)
        replyTargets.Release(ReqWndPopularity);
    // Only a window found in a slot is deleted, so a second notice for it does not delete it
    // twice. deleteLater waits for the event loop, so code of the window that is still running can
    // finish.
    if (found)
        window->deleteLater();
}

// Builds the menu bar. The menu resources are registered before the LoadMenu calls, and the module
// commands and web pop-ups are made before the bar is filled, because the web pop-ups go between
// the others.
void CMainFrame::BuildMainMenu()
{
    RegisterFrameMenus();
    // The text panes' right-button menus: a sub-menu of menu 181 whose
    // commands come here (and so to the active view).
    CMyRichEditCtrl::SetMenuProvider([frame = GetSafeHwnd()](int index) -> QMenu* {
        // Static so that the returned QMenu outlives this call. The next request replaces it, so a
        // caller may use a returned menu only until it asks for another.
        static std::unique_ptr<CNewMenu> popups;
        popups = std::make_unique<CNewMenu>();
        if (!popups->LoadMenu(kContextMenuResource))
            return nullptr;
        CNewMenu* sub = popups->GetSubMenu(index);
        if (!sub)
            return nullptr;
        sub->SetTarget(frame);
        return sub->menu();
    });
    CMyRichEditCtrl::SetCommandWindow(GetSafeHwnd());
    m_mainMenu = std::make_unique<CNewMenu>();
    m_mainMenu->SetTarget(GetSafeHwnd());
    m_mainMenu->LoadMenu(kMainMenuResource);
    // The loaded function modules, one command each (3000 + module index),
    // at the end of the function pop-up.
    if (FrameCommands* commands = FrameCommands::Get()) {
        const std::vector<std::string> names = commands->ModuleNames();
        for (int i = 0; i < m_mainMenu->GetMenuItemCount() && !names.empty(); ++i) {
            CNewMenu* popup = m_mainMenu->GetSubMenu(i);
            // The pop-up is found by its title, so this text must match the one in the menu
            // resource; otherwise the modules get no commands.
            if (!popup || popup->menu()->title() != QString::fromUtf16(u"功能(&F)"))
                continue;
            popup->AppendMenu(CNewMenu::MF_SEPARATOR);
            // The limit of 100 keeps the ids within 3000 to 3099, the range OnFrameCommand hands
            // to RunFunction.
            for (size_t k = 0; k < names.size() && k < 100; ++k)
                popup->AppendMenu(CNewMenu::MF_STRING, 3000 + static_cast<UINT>(k), ConvertText(names[k].c_str()));
            break;
        }
    }
    QMenuBar* bar = menuBar();
    bar->clear();
    // The web-page pop-ups of connect.cfg go where the views' frames put
    // them: after the fifth pop-up, in the traditional style after the seventh.
    WebPageList lists[2];
    LoadWebPageLists((AppGlobals().programFolder + "connect.cfg").c_str(), lists[0], lists[1]);
    // m_webMenus owns the pop-ups and the bar only shows them, so the bar is cleared before the
    // old ones are destroyed here.
    m_webMenus.clear();
    for (int k = 0; k < 2; ++k) {
        if (lists[k].entries.empty())
            continue;
        auto web = std::make_unique<CNewMenu>();
        web->CreatePopupMenu();
        web->SetTarget(GetSafeHwnd());
        const UINT first = k == 0 ? CChildFrame::kFirstWebCommand : CChildFrame::kSecondWebCommand;
        const size_t n = std::min(lists[k].entries.size(), static_cast<size_t>(CChildFrame::kMaxWebPages));
        for (size_t i = 0; i < n; ++i) {
            const WebPageEntry& e = lists[k].entries[i];
            // An entry without an address becomes a separator but still uses up its number, so a
            // command id minus the first id is a direct index into the list.
            if (e.url.empty())
                web->AppendMenu(CNewMenu::MF_SEPARATOR);
            else
                web->AppendMenu(CNewMenu::MF_STRING, first + static_cast<UINT>(i), ConvertText(e.name.c_str()));
        }
        web->menu()->setTitle(plat::DecodeText(950, ConvertText(lists[k].title.c_str())));
        m_webMenus.push_back(std::move(web));
    }
    const int webAt = UserSettings().SimpleMode ? 7 : 5;
    auto addWeb = [&] {
        for (const auto& web : m_webMenus)
            bar->addMenu(web->menu());
    };
    for (int i = 0; i < m_mainMenu->GetMenuItemCount(); ++i) {
        if (i == webAt)
            addWeb();
        CNewMenu* popup = m_mainMenu->GetSubMenu(i);
        if (!popup)
            continue;
        bar->addMenu(popup->menu());
        // The rewriting runs each time the pop-up opens, so it sees the current settings. The
        // index i counts the main menu's own entries, not places on the bar, and the web pop-ups
        // do not shift it.
        QObject::connect(popup->menu(), &QMenu::aboutToShow, this, [this, popup, i] { OnInitMenuPopup(*popup, i); });
    }
    // With webAt or fewer entries the loop never reaches the insertion place, so the web pop-ups
    // go to the end.
    if (webAt >= m_mainMenu->GetMenuItemCount())
        addWeb();
    InstallAccelerators(this, GetSafeHwnd());
    // The views' site item: one item of the first pop-up with the
    // configured title, however many views ask for it.
    SiteMenu::Provide(this);
}

// Can be called repeatedly with the same id. An unchanged title returns early, a new title
// replaces the item where it stands, and only an unknown id is appended.
void CMainFrame::AppendSiteItem(UINT id, const std::string& title)
{
    CNewMenu* first = m_mainMenu ? m_mainMenu->GetSubMenu(0) : nullptr;
    if (!first)
        return;
    // Converted first, because the text already in the menu is the converted one and the
    // comparison below needs the same form.
    const std::string shown = ConvertText(title.c_str());
    const int at = first->FindCommand(id);
    if (at >= 0 && first->GetMenuString(at) == shown)
        return;
    if (at >= 0) {
        first->DeleteMenu(at);
        first->InsertMenu(at, CNewMenu::MF_STRING, id, shown.c_str());
    } else {
        first->AppendMenu(CNewMenu::MF_STRING, id, shown.c_str());
    }
}

namespace {

// The active view's states of the items of a pop-up and of its pop-ups.
void CommandTableViewStates(CNewMenu& menu, CTerminalView* view)
{
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        if (CNewMenu* sub = menu.GetSubMenu(i)) {
            // Goes down into sub-menus of any depth; the pop-up entry itself gets no state.
            CommandTableViewStates(*sub, view);
            continue;
        }
        const UINT id = menu.GetMenuItemID(i);
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        CTerminalView::MenuState state;
        // When the view does not know the command, the state set by the frame's own rules stays.
        if (!view->MenuCommandState(id, &state))
            continue;
        if (!state.text.empty() && state.text != menu.GetMenuString(i)) {
            // The text is changed by replacing the item at the same index. This comes before the
            // enabling and checking below, so that those apply to the new item.
            menu.DeleteMenu(i);
            menu.InsertMenu(i, CNewMenu::MF_STRING, id, state.text.c_str());
        }
        menu.EnableMenuItem(id, state.enabled);
        // Items never checked keep their plain look.
        if (state.checked || menu.IsItemChecked(i))
            menu.CheckMenuItem(id, state.checked);
    }
}

} // namespace

// Prepares a pop-up in three steps whose order matters: RewriteFramePopup may change the items,
// the frame's rules then set their states, and the active view comes last, so its answer overrides
// the frame's.
void CMainFrame::OnInitMenuPopup(CNewMenu& popup, int index)
{
    const ConnectConfig& cfg = Shell().connect;
    const UserSettingsRecord& us = UserSettings();
    RewriteMenuContext ctx;
    ctx.simple = us.SimpleMode != 0;
    ctx.guest = TheLoginSession().guest;
    if (TableState().extMarketOn) {
        const ExtMarketTable& t = ExtMarkets();
        // The count is held to 64 before it is used as an index, and each name is cut at its field
        // size in case it has no closing zero.
        for (int i = 0; i < std::clamp(t.count, 0, 64); ++i)
            ctx.extMarketNames.emplace_back(t.records[i].name, strnlen(t.records[i].name, sizeof t.records[i].name));
    }
    RewriteFramePopup(popup, index, cfg, us, ctx);
    // The enabling rules and check marks of every item.
    for (int i = 0; i < popup.GetMenuItemCount(); ++i) {
        const UINT id = popup.GetMenuItemID(i);
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        popup.EnableMenuItem(id, IsCommandEnabled(id));
        const int check = IsCommandChecked(id);
        // A negative answer means the command has no check mark, so the item is left alone.
        if (check >= 0)
            popup.CheckMenuItem(id, check != 0);
    }
    if (CTerminalView* view = CurrentOpenView())
        CommandTableViewStates(popup, view);
}

// Enabling rule for the menu; a command without a rule is enabled. OnFrameCommand does not call
// this, so a command that must respect its rule tests it again there.
bool CMainFrame::IsCommandEnabled(UINT id) const
{
    const UserSettingsRecord& us = UserSettings();
    const ConnectConfig& cfg = Shell().connect;
    auto open = [this](int slot) { return ModelessSlot(slot) != nullptr; };
    switch (id) {
    case 33031: return !TerminalBusyFlag(); // the formula manager, not under a long run
    case 33297:
        // Unless the configuration keeps it available at all times, connecting is offered only
        // while offline and with no reconnect running on the first link.
        return cfg.canUsedConnectEver || (!Online() && !TheHqLinkShell().reconnecting[0]);
    case 33298: return Online();
    case 33305: return cfg.hasInfo && !INFO_IsConnect();
    case 33306: return INFO_IsConnect();
    case 9281:
    case 540:
    case 541: return DayDataAvailable();
    case 32799: return !CustomLayoutList().empty();
    case 32160: return Online();
    // The selection commands are held back while certain other selection windows are open. None of
    // them tests its own window, so the command can still bring back a minimized one.
    case 33030: return !open(kSlotCombinedSelect) && !open(kSlotCustomSelect) && !open(kSlotSmartSelect) && !open(kSlotPluginSelect);
    case 33114: return !open(kSlotCombinedSelect) && !open(kSlotConditionSelect) && !open(kSlotSmartSelect) && !open(kSlotPluginSelect);
    case 33175: return !open(kSlotCombinedSelect) && !open(kSlotCustomSelect) && !open(kSlotConditionSelect) && !open(kSlotPluginSelect);
    case 9100: return !open(kSlotCustomSelect) && !open(kSlotConditionSelect) && !open(kSlotSmartSelect);
    case 9002: return !open(kSlotConditionSelect) && !open(kSlotPluginSelect) && !open(kSlotSmartSelect);
    case 9060: return Shell().advancedQuotes;
    case 33191: return cfg.gpGrade != 0;
    case 33308: return cfg.hasWebInfo || !cfg.webInfoUrl.empty();
    case 33310: return us.EXTERNINFO != 0;
    case 32929: return false;
    case 33088: return !cfg.littleFluxVersion;
    default: return true;
    }
}

// Returns 1 for checked, 0 for unchecked and -1 for a command without a check mark.
int CMainFrame::IsCommandChecked(UINT id) const
{
    const UserSettingsRecord& us = UserSettings();
    if (id >= 33103 && id <= 33113) {
        // 33103 to 33111 are types 0 to 8, while 33112 and 33113 jump to 12 and 13. OnFrameCommand
        // holds the same mapping, and both must change together.
        const int type = id == 33112 ? 12 : id == 33113 ? 13 : static_cast<int>(id) - 33103;
        return ModelessSlot(kSlotRanking) && rankingType == type ? 1 : 0;
    }
    switch (id) {
    case 33117: return us.ZHStyle == 0 ? 1 : 0;
    case 33118: return us.ZHStyle == 1 ? 1 : 0;
    case 541: return us.Day_WriteDisk ? 1 : 0;
    case 33094: return us.WarnSwitch ? 1 : 0;
    case 33617: return us.TjWarnSwitch ? 1 : 0;
    case 33192: return us.ShowFySwitch ? 1 : 0;
    case 33089: return CurrentGdiFontSettings().bigPrintQuotes ? 1 : 0;
    case 33562: return DispatchShared().clipboardMonitor ? 1 : 0;
    // isHidden tells whether the bar itself was hidden, so a bar counts as shown even while the
    // main window is not on screen. A bar that was never made is unchecked.
    case 245: return m_wndAssistBar && !m_wndAssistBar->isHidden() ? 1 : 0;
    case 246: return m_wndTreeBar && !m_wndTreeBar->isHidden() ? 1 : 0;
    case 59392: return m_wndToolBar && !m_wndToolBar->isHidden() ? 1 : 0;
    case 59393: return m_wndStatusBar && !m_wndStatusBar->isHidden() ? 1 : 0;
    case 4104: return m_wndDrawBar && !m_wndDrawBar->isHidden() ? 1 : 0;
    default: return -1;
    }
}

// Shows the assist bar and, if the index has a tab, selects it. A negative entry in assistTabs
// means no such tab; the bar then appears with its current one.
void CMainFrame::ShowAssistPage(int index)
{
    if (!m_wndAssistBar)
        return;
    // With bRestShow off, the tabs get this notice before the bar is shown, as command 245 does
    // too.
    if (!UserSettings().bRestShow)
        SendMessage(m_wndAssistBar->GetSafeHwnd(), 6432, 0, 0);
    if (m_wndAssistBar->isHidden())
        m_wndAssistBar->show();
    if (index >= 0 && index < 20) {
        const int tab = Shell().assistTabs[static_cast<size_t>(index)];
        if (tab >= 0)
            m_wndAssistBar->SelectTab(tab);
    }
}

HWND CMainFrame::GetAssistPage(int kind) const
{
    if (!m_wndAssistBar || kind < 1 || kind > 3)
        return nullptr;
    // Kinds 1 to 3 use entries 4 to 6 of assistTabs, so kind 2 reads entry 5.
    const int tab = Shell().assistTabs[static_cast<size_t>(kind + 3)];
    plat::Wnd* page = tab >= 0 ? m_wndAssistBar->GetTabWnd(tab) : nullptr;
    return page ? page->GetSafeHwnd() : nullptr;
}

void CMainFrame::ShowFunctionTreePage(int index)
{
    if (!m_wndTreeBar)
        return;
    // An index out of range, or one without a tab, still shows the tree bar, only without changing
    // its page.
    if (index >= 0 && index < 20) {
        const int tab = Shell().treeTabs[static_cast<size_t>(index)];
        if (tab >= 0)
            m_wndTreeBar->SelectTab(tab);
    }
    m_wndTreeBar->show();
}

// Opens one of three views: 3 is Jbfx, 5 is WebInfo, and 4, 6 and 7 share Cjzx. Other kinds are
// ignored.
void CMainFrame::OpenInfoView(int kind, bool showTree)
{
    if (kind < 3 || kind > 7)
        return;
    int market = 0;
    const std::string code = ActiveCode(&market);
    DispatchState& d = DispatchShared();
    // The security is stored before the view is fetched, so a view made by that call can already
    // find it. Without an active security the one remembered earlier stays.
    if (!code.empty()) {
        SecurityRef sec{code, static_cast<int16_t>(market)};
        if (kind == 3)
            d.jbfxSecurity = sec;
        else if (kind == 5)
            d.webSecurity = AppGlobals().webSecurity = sec;
        else
            d.cjzxSecurity = sec;
    }
    const char* name = kind == 3 ? "Jbfx" : kind == 5 ? "WebInfo" : "Cjzx";
    GetViewByKind(name);
    if (showTree)
        ShowFunctionTreePage(kind == 5 ? kTreeWeb : kind == 3 ? kTreeGn : kTreeZx);
}

void CMainFrame::ActivateMainScreen()
{
    // In simple mode the big menu's frame is the main screen, if there is one; otherwise it is the
    // first child frame. If the handle leads to no MDI sub-window, nothing changes.
    const HWND target = UserSettings().SimpleMode && Shell().bigMenuChildFrame ? Shell().bigMenuChildFrame
                                                                                : Shell().firstChildFrame;
    if (plat::Wnd* w = plat::FromHandle(target))
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->widget()))
            if (m_mdi)
                m_mdi->setActiveSubWindow(sub);
}

namespace {

// Rebuilds the trees in a bar's tabs whose TreeKind equals the given name exactly. Tabs that do
// not implement ITreeRebuild are passed over.
void RebuildTabsOf(CMyTabControlBar* bar, const char* kind)
{
    if (!bar)
        return;
    for (int i = 0; i < bar->GetTabCount(); ++i)
        if (plat::Wnd* w = bar->GetTabWnd(i))
            if (auto* tree = dynamic_cast<ITreeRebuild*>(w))
                if (std::strcmp(tree->TreeKind(), kind) == 0)
                    tree->RebuildTree();
}

} // namespace

void CMainFrame::RebuildGnTrees() { RebuildTabsOf(m_wndTreeBar, "CGnTree"); }
void CMainFrame::RebuildGpTrees() { RebuildTabsOf(m_wndTreeBar, "CGpTree"); }
void CMainFrame::RebuildZbTrees() { RebuildTabsOf(m_wndTreeBar, "CZbTree"); }

// Edits the alert of one security, identified by code and market together. A new alert is added to
// the list before the dialog runs, the dialog works on a copy, and only IDOK writes the copy back,
// so other answers leave an existing alert's settings as they were.
PriceAlertResult EditPriceAlert(std::vector<CMainFrame::PriceAlert>& list, const std::string& code, int market,
                                const std::function<int(CMainFrame::PriceAlert& alert, bool isNew)>& dialog)
{
    using Alert = CMainFrame::PriceAlert;
    auto same = [&](const Alert& a) {
        return a.market == market && std::strncmp(a.code, code.c_str(), sizeof a.code) == 0;
    };
    auto it = std::find_if(list.begin(), list.end(), same);
    const bool isNew = it == list.end();
    // Kept as an index, not an iterator, because push_back below may move the list's memory.
    size_t at = static_cast<size_t>(it - list.begin());
    if (isNew) {
        // The limit applies to new alerts only; an existing one can still be edited or deleted
        // when the list is full.
        if (list.size() >= kMaxPriceAlerts)
            return PriceAlertResult::ListFull;
        Alert a;
        std::strncpy(a.code, code.c_str(), sizeof a.code - 1);
        a.market = static_cast<uint8_t>(market);
        list.push_back(a);
        at = list.size() - 1;
    }
    Alert edited = list[at];
    // Without a dialog the answer counts as cancelled, so a new alert is taken out again.
    const int r = dialog ? dialog(edited, isNew) : IDCANCEL;
    if (r == IDOK) {
        list[at] = edited;
        return PriceAlertResult::Stored;
    }
    // Any answer but IDOK drops the alert that was only added for the dialog. This stands before
    // the delete test, so deleting a new alert reports Cancelled, not Deleted.
    if (isNew) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
        return PriceAlertResult::Cancelled;
    }
    if (r == kPriceAlertDelete) {
        // Deleting marks the entry with the code "-1" and then removes every entry that carries
        // the mark.
        std::strcpy(list[at].code, "-1");
        list.erase(std::remove_if(list.begin(), list.end(), [](const Alert& a) { return std::strcmp(a.code, "-1") == 0; }),
                   list.end());
        return PriceAlertResult::Deleted;
    }
    return PriceAlertResult::Cancelled;
}

// Runs the alert dialog for the active security. It needs a connection and says so when there is
// none, but does nothing without an active security.
void CMainFrame::OnPriceAlert()
{
    if (!Online()) {
        AppMessageBox(GetSafeHwnd(), "没有连接行情,不能使用此功能!", MB_OK | MB_ICONWARNING);
        return;
    }
    int market = 0;
    const std::string code = ActiveCode(&market);
    if (code.empty())
        return;
    UserSettingsRecord& us = UserSettings();
    const int switchWas = us.TjWarnSwitch;
    // The condition alerts are off while the dialog runs.
    const PriceAlertResult r = EditPriceAlert(priceAlerts, code, market, [&](PriceAlert& a, bool isNew) {
        us.TjWarnSwitch = 0;
        const int answer = runPriceAlertDialog ? runPriceAlertDialog(a, isNew) : IDCANCEL;
        // Put back as soon as the dialog returns, so the question below tests the user's own
        // setting and not the temporary 0.
        us.TjWarnSwitch = switchWas;
        return answer;
    });
    if (r == PriceAlertResult::ListFull) {
        AppMessageBox(GetSafeHwnd(), "条件预警的股票太多,不能再加入!", MB_OK | MB_ICONWARNING);
        return;
    }
    // The connection is tested again because it may have been lost while the dialog was open.
    if (r == PriceAlertResult::Stored && !us.TjWarnSwitch && Online() &&
        AppMessageBox(GetSafeHwnd(), "条件预警还没有打开,您是否想打开?", MB_YESNO | MB_ICONQUESTION) == IDYES)
        us.TjWarnSwitch = 1;
    // Only an active view of class Com is repainted, and only after an alert was stored.
    if (r == PriceAlertResult::Stored)
        if (CTerminalView* v = Current(); v && ClassOfOpenView(v) == ViewClass::Com)
            if (plat::Wnd* w = plat::FromHandle(v->GetViewWindow()); w && w->widget())
                w->widget()->update();
}

// Carries out one command of the frame. True means the command is known here, even if it had
// nothing to do; false leaves it to the caller. The ranges are tested before the switch, so a case
// whose id falls inside a range above would never be reached.
bool CMainFrame::OnFrameCommand(UINT id)
{
    const HWND self = GetSafeHwnd();
    const ConnectConfig& cfg = Shell().connect;
    UserSettingsRecord& us = UserSettings();
    // RunToolDialog is asked first, and RunDialog gets the command only if that returns false.
    // Without a FrameCommands object nothing happens.
    auto runDialog = [self](UINT command, int mode) {
        FrameCommands* commands = FrameCommands::Get();
        if (commands && !commands->RunToolDialog(self, command))
            commands->RunDialog(command, mode);
    };
    auto toGrid = [](UINT command) {
        // Off while the grid is brought up and handles the command, and then set to 1 whatever it
        // was before.
        DispatchShared().gridReloadOnActivate = 0;
        if (CTerminalView* grid = GetViewByKind("Grid"))
            SendMessage(grid->GetViewWindow(), WM_COMMAND, command, 0);
        DispatchShared().gridReloadOnActivate = 1;
    };
    auto webView = [self](const std::string& url) {
        // The address must be stored first, because the message carries only the action 5 and -1,
        // not the address.
        AppGlobals().webAddress = url;
        SendMessage(self, kMsgGenericAction, 5, static_cast<LPARAM>(-1));
    };

    // Ranges first.
    if (id >= 931 && id <= 936) {
        // The id is shifted by 70: command 931 sends 1001 and 936 sends 1006.
        SendMessage(self, kMsgGenericAction, 5, static_cast<LPARAM>(id + 70));
        return true;
    }
    if (id >= 4301 && id <= 4319) {
        // 4301 runs function 101 and 4319 runs 119.
        RunFunction(2, static_cast<int>(id) - 4200);
        return true;
    }
    // 4331 to 4337 become functions 501 to 507. The two ends differ: 4330 runs function 300, and
    // 4338 opens the ETF pop-up through command 33563.
    if (id >= 4330 && id <= 4338) {
        if (id == 4330)
            RunFunction(2, 300);
        else if (id == 4338)
            SendMessage(self, WM_COMMAND, 33563, 0);
        else
            RunFunction(2, static_cast<int>(id) - 3830);
        return true;
    }
    if (id >= 33081 && id <= 33087) {
        // 33081 gives 400 and 33087 gives 406.
        RunFunction(5, static_cast<int>(id) - 32681);
        return true;
    }
    if (id >= 33311 && id <= 33328) {
        // The category, 0 for command 33311, must be set before the function runs, and the block
        // is reset to -1 so that no earlier block choice remains.
        DispatchShared().multiCategory = static_cast<int>(id) - 33311;
        DispatchShared().multiBlock = -1;
        RunFunction(2, 900);
        return true;
    }
    if (id >= 33361 && id <= 33379) {
        // The reverse of the numbering in command 33563, which gives table row i the id 33361 + i.
        // The chart opens only if the row exists and the data store knows the security.
        const int row = static_cast<int>(id) - 33361;
        if (row < kEtfCount) {
            const EtfEntry& e = kEtfTable[row];
            CStockDataStore* store = StockStore();
            if (store && store->FindStock(e.code, e.market))
                OpenStockChart(e.code, e.market, 1);
        }
        return true;
    }
    if (id >= 2301 && id <= 2310) {
        const size_t i = id - 2301;
        // 2301 is the first configured page. An id beyond the configured pages does nothing but
        // still counts as handled.
        if (i < cfg.webPages.size()) {
            const std::string url = ExpandForActive(cfg.webPages[i].url);
            if (us.InsideOpenPage)
                webView(url);
            else
                OpenWebAddress(url);
        }
        return true;
    }
    if (id >= 3000 && id <= 3099) {
        // Gives the module index times 100: command 3005 becomes 500.
        RunFunction(7, static_cast<int>(id) * 100 - 300000);
        return true;
    }
    if (id >= 660 && id <= 689) {
        ShowLayout(static_cast<int>(id) - 660);
        return true;
    }
    if (id >= 4400 && id <= 4406) {
        // One code per command, in id order: 4400 sends 973 and 4406 sends 200. The message goes
        // to the active view, so OpenInfoView has to run first.
        static const int kCodes[7] = {973, 974, 972, 971, 989, 100, 200};
        OpenInfoView(4, false);
        if (CTerminalView* v = Current())
            SendMessage(v->GetViewWindow(), 6402, static_cast<WPARAM>(kCodes[id - 4400]), 0);
        return true;
    }
    if ((id >= 33341 && id <= 33360) || (id >= 33441 && id <= 33460)) {
        WebPageList first, second;
        // The lists are read again at every click, while the menu was built earlier, so the index
        // is checked against the list just read.
        LoadWebPageLists((AppGlobals().programFolder + "connect.cfg").c_str(), first, second);
        const WebPageList& list = id < 33441 ? first : second;
        const size_t i = id < 33441 ? id - 33341 : id - 33441;
        if (i < list.entries.size()) {
            const std::string password = LoginPassword();
            OpenWebAddress(FillUserAddress(list.entries[i].url, TheLoginSession().userName, password,
                                           AllowPlainPassword()));
        }
        return true;
    }
    if ((id >= 31977 && id <= 32002) || (id >= 32845 && id <= 32862) || (id >= 7100 && id <= 9000 && id != 9002 &&
                                                                          id != 9060 && id != 9100 && id != 9102) ||
        (id >= 9300 && id <= 9364) || (id >= 12000 && id <= 18000)) {
        toGrid(id);
        return true;
    }
    if (id >= 33103 && id <= 33113) {
        const int type = id == 33112 ? 12 : id == 33113 ? 13 : static_cast<int>(id) - 33103;
        const bool wasOpen = ModelessSlot(kSlotRanking) != nullptr;
        if (!wasOpen) {
            // The single comprehensive ranking window, given its choice first.
            if (m_modeless.size() < kSlotCount)
                m_modeless.resize(kSlotCount);
            auto* ranking = new CZhSortDlg(GetSafeHwnd(), this);
            ranking->SetChoice(type);
            ranking->OnInitDialog();
            // The slot and the reply target belong together; OnModelessClosed clears both when the
            // window closes.
            m_modeless[kSlotRanking] = ranking;
            replyTargets.Register(kZhSortWindow, ranking, ranking);
            ranking->show();
            rankingType = type;
            return true;
        }
        if (auto* ranking = dynamic_cast<CZhSortDlg*>(ModelessSlot(kSlotRanking))) {
            if (ranking->isMinimized())
                ranking->showNormal();
            // Message 203 goes to the window only when the choice really changes; choosing the
            // same type again just brings back a minimized window.
            if (ranking->choice() != type) {
                ranking->SetChoice(type);
                SendMessage(ranking->GetSafeHwnd(), 203, 0, 0);
            }
            rankingType = type;
            return true;
        }
        // Reached only when the slot holds a window that is not a CZhSortDlg; OpenModeless then
        // just restores it if it is minimized.
        OpenModeless(kSlotRanking);
        if (wasOpen && rankingType != type)
            SendMessage(GetSafeHwnd(), 203, 0, 0);
        rankingType = type;
        return true;
    }
    if (id >= 6101 && id <= 6120) {
        const size_t k = id - 6101;
        // Entry 0, command 6101, does nothing. The registry is asked first because a view may have
        // been closed since the list was made.
        if (k > 0 && k < switcherViews.size() && ViewRegistry().Contains(switcherViews[k]))
            switcherViews[k]->ActivateFrame(-1);
        return true;
    }
    // Accepted without any action, so the caller treats these commands as handled.
    if ((id >= 5080 && id <= 5121) || (id >= 5280 && id <= 5322) || (id >= 33604 && id <= 33612) || id == 33188)
        return true;

    switch (id) {
    case 57649:
    case 57650:
    case 57651:
    case 57652: return true;
    case 31970: RunFunction(1, 613); return true;
    case 570: RunFunction(1, 15); return true;
    case 33687: RunFunction(3, 802); return true;
    case 622: RunFunction(3, 801); return true;
    case 33040: RunFunction(2, 501); return true;
    case 33041: RunFunction(2, 300); return true;
    case 33178: RunFunction(2, 901); return true;
    case 32980: RunFunction(2, 902); return true;
    case 9060: RunFunction(6, 0); return true;
    case 33039:
        if (ClassOfOpenView(Current()) != ViewClass::Grid)
            GetViewByKind("Grid");
        return true;
    case 33068:
        if (ClassOfOpenView(Current()) != ViewClass::His) {
            // A new His view is made only if none exists and ConfirmLocalHistoryComplete agrees.
            if (!FindViewByKind("His") && ConfirmLocalHistoryComplete(self, 0))
                OpenViewByDocName("His");
        }
        return true;
    case 620:
        ShowFunctionTreePage(kTreeZx);
        GetViewByKind("Cjzx");
        return true;
    case 641: {
        // A setting that is empty and a name that matches no layout both end in the message below.
        const int initial = us.UserDef_CudPad.empty() ? -1 : FindCustomLayoutIndex(us.UserDef_CudPad.c_str());
        if (initial < 0) {
            AppMessageBox(self, "没有设置某定制版面作为初始版面!", MB_OK);
            return true;
        }
        ShowLayout(initial);
        return true;
    }
    case 33501: OnDataUpdateCommand(); return true;
    case 33538: NewBlankLayout(); return true;
    case 33543: ImportLayout(); return true;
    case 32799:
        // Tested here as well as in the enabling rule, because a command can arrive without the
        // menu having been opened.
        if (CustomLayoutList().empty())
            AppMessageBox(self, "请先定义一些定制版面,才能设置初始版面!", MB_OK);
        else
            runDialog(id, 0);
        return true;
    case 33563: {
        auto menu = std::make_unique<CNewMenu>();
        menu->SetTarget(self);
        for (int i = 0; i < kEtfCount; ++i) {
            const std::string name(kEtfTable[i].name, strnlen(kEtfTable[i].name, sizeof kEtfTable[i].name));
            menu->AppendMenu(CNewMenu::MF_STRING, 33361 + static_cast<UINT>(i), ConvertText(name.c_str()));
        }
        const QPoint at = QCursor::pos();
        // A popupRunner, when set, takes the place of the normal display. exec returns only after
        // the pop-up closes, so the local menu lives long enough.
        if (popupRunner)
            popupRunner(*menu, at);
        else if (menu->menu())
            menu->menu()->exec(at);
        return true;
    }
    case 33597: OpenStockChart(".HSI", 27, 1); return true;
    case 33616: OpenStockChart("000012", 1, 1); return true;
    case 4439: PostMessage(self, WM_KEYDOWN, VK_ESCAPE, 0); return true;
    case 9280: OpenWebAddress("http://" + (cfg.corpWeb.empty() ? std::string("www.qorw.com.cn") : cfg.corpWeb)); return true;
    case 9282: OpenWebAddress(ExpandForActive("http://" + cfg.forumUrl)); return true;
    case 32967: SendMessage(self, WM_COMMAND, 57667, 0); return true;
    case 57667: OpenHelp(); return true;
    case 32968:
        if (!cfg.helpWebUrl.empty())
            OpenWebAddress(cfg.helpWebUrl);
        return true;
    case 32969:
        if (!cfg.emailUrl.empty())
            OpenWebAddress(cfg.emailUrl);
        return true;
    case 32970:
        if (!cfg.addZxUrl.empty())
            OpenWebAddress(cfg.addZxUrl);
        return true;
    case 2311:
        if (!cfg.f11WebPage.url.empty())
            webView(ExpandForActive(cfg.f11WebPage.url));
        return true;
    case 5401:
    case 5402:
        // 5401 and 5402 take the first two configured pages and always use webView, while 2301 to
        // 2310 follow the InsideOpenPage setting.
        if (static_cast<size_t>(id - 5401) < cfg.webPages.size()) // the two stock link templates
            webView(ExpandForActive(cfg.webPages[id - 5401].url));
        return true;
    case 33613: {
        const std::string code = ActiveCode(nullptr);
        if (!code.empty())
            webView(HkStockPageAddress(code));
        return true;
    }
    case 646:
        // Needs both the startup switch and a registered Jbfx view. Otherwise the configured F11
        // page is used, if it has a name, through command 2311.
        if (ProgramSettings().startup.HasJBFX && ViewKinds().HasFactory("Jbfx")) {
            if (m_wndTreeBar)
                m_wndTreeBar->hide();
            OpenInfoView(3, false);
            if (CTerminalView* view = FindViewByKind("Jbfx"))
                view->ShowCurrentSecurity();
        } else if (!cfg.f11WebPage.name.empty()) {
            SendMessage(self, WM_COMMAND, 2311, 0);
        }
        return true;
    case 33584: StartFolderProgram(AppGlobals().programFolder + "GlanvicNews\\GlanvicNews.exe", ""); return true;
    case 33088:
    case 33252:
    case 33031:
    case 540: NotInEdition(self); return true;
    case 624: StartInvestProgram(); return true;
    case 33029:
    case 30447: StartTradingProgram(); return true;
    case 611:
        // Debug mode opens a dialog for this command; otherwise the trading program is started.
        if (!cfg.debugMode) {
            StartF9TradingProgram();
            return true;
        }
        runDialog(id, 0);
        return true;
    case 33296: StartUpdater(); return true;
    case 33302: TestHostSpeed(); return true;
    case 32998: GetViewByKind("News"); return true;
    case 33089: {
        // Font 0 follows the big-print setting while the switch is on.
        GdiFontSettings& fonts = CurrentGdiFontSettings();
        // The order counts: the switch flips, the fonts are rebuilt from it, and command 33039
        // brings up the grid, because only the active view is told about the change afterwards.
        fonts.bigPrintQuotes = !fonts.bigPrintQuotes;
        GdiResources().Rebuild();
        SendMessage(self, WM_COMMAND, 33039, 0);
        if (CTerminalView* v = Current(); v && ClassOfOpenView(v) == ViewClass::Grid)
            if (auto* grid = dynamic_cast<CGridView*>(v))
                grid->OnSchemeChanged(1);
        return true;
    }
    case 541:
        // Repeats the enabling rule, so the setting cannot change where day data is not available,
        // however the command was sent.
        if (DayDataAvailable())
            us.Day_WriteDisk = us.Day_WriteDisk ? 0 : 1;
        return true;
    case 33094: us.WarnSwitch = us.WarnSwitch ? 0 : 1; return true;
    case 33617: us.TjWarnSwitch = us.TjWarnSwitch ? 0 : 1; return true;
    case 5350: OnPriceAlert(); return true;
    case 33030: OpenModeless(kSlotConditionSelect); return true;
    case 9002: OpenModeless(kSlotCombinedSelect); return true;
    case 33114: OpenModeless(kSlotCustomSelect); return true;
    case 33117:
    case 33118:
        UserSettings().ZHStyle = id == 33118 ? 1 : 0;
        // A ranking window that is already open takes the new style at once; otherwise only the
        // setting changes.
        if (auto* ranking = dynamic_cast<CZhSortDlg*>(ModelessSlot(kSlotRanking)))
            ranking->SetLayoutStyle(UserSettings().ZHStyle);
        return true;
    // An open pick window skips the SmartPick check and is just brought back. If the check fails,
    // the command ends without opening anything.
    case 33175:
        // The pick window opens only over the pattern engine's results.
        if (!ModelessSlot(kSlotSmartSelect) && FrameCommands::Get()
            && !FrameCommands::Get()->SmartPick(GetSafeHwnd()))
            return true;
        OpenModeless(kSlotSmartSelect);
        return true;
    case 9100: OpenModeless(kSlotPluginSelect); return true;
    case 33032: OpenModeless(kSlotSelectTest, 1); return true;
    case 33033: OpenModeless(kSlotSystemTest, 2); return true;
    case 33034: OpenModeless(kSlotBestIndicator); return true;
    case 32160:
        if (Online())
            OpenModeless(kSlotPopularity);
        return true;
    case 32979: OpenModeless(kSlotPortfolio); return true;
    case 32921: OpenModeless(kSlotTraffic); return true;
    case 33639:
        // Flag 1 opens the address, 2 the tool window and 3 a program from the program folder; any
        // other value does nothing.
        if (cfg.videoFlag == 1)
            OpenWebAddress(cfg.videoUrl);
        else if (cfg.videoFlag == 2)
            OpenModeless(kSlotVideo);
        else if (cfg.videoFlag == 3)
            StartFolderProgram(AppGlobals().programFolder + "Movrel.exe", "");
        return true;
    case 605:
        if (m_wndTreeBar) {
            // Works as a toggle for this page only: the bar is hidden if it is showing this very
            // page, and otherwise the page is brought up, even when the bar is open on another
            // tab.
            const int tab = Shell().treeTabs[kTreeZx];
            if (!m_wndTreeBar->isHidden() && tab >= 0 && m_wndTreeBar->GetCurTab() == tab)
                m_wndTreeBar->hide();
            else
                ShowFunctionTreePage(kTreeZx);
        }
        return true;
    case 33308:
        // The tree page is preferred; the address is the fallback when only that is configured.
        if (cfg.hasWebInfo)
            ShowFunctionTreePage(kTreeWeb);
        else
            OpenWebAddress(cfg.webInfoUrl);
        return true;
    case 33173:
        if (!INFO_IsConnect())
            AppMessageBox(self, "请先连接资讯主站!", MB_OK | MB_ICONWARNING);
        // The page is shown even when the warning above appeared.
        ShowAssistPage(4);
        return true;
    case 32977: ShowAssistPage(6); return true;
    case 33191: {
        const int n = GetActiveViewStock();
        // Without an active security, the number is negative and no rating window is asked for.
        if (n >= 0)
            PostMessage(self, 6042, static_cast<WPARAM>(n), 0);
        return true;
    }
    case 245:
        if (m_wndAssistBar) {
            // Tabs that were made while the area was off screen show their
            // content on this notice.
            if (!us.bRestShow)
                SendMessage(m_wndAssistBar->GetSafeHwnd(), 6432, 0, 0);
            // isHidden gives the state before the change, so passing it to setVisible flips the
            // bar. Commands 246, 59392 and 59393 work the same way.
            m_wndAssistBar->setVisible(m_wndAssistBar->isHidden());
        }
        return true;
    case 246:
        if (m_wndTreeBar)
            m_wndTreeBar->setVisible(m_wndTreeBar->isHidden());
        return true;
    case 59392:
        if (m_wndToolBar)
            m_wndToolBar->setVisible(m_wndToolBar->isHidden());
        return true;
    case 59393:
        if (m_wndStatusBar) {
            m_wndStatusBar->setVisible(m_wndStatusBar->isHidden());
            // Read after the toggle, so the setting holds the new state.
            us.bStatusBarShow = m_wndStatusBar->isHidden() ? 0 : 1;
        }
        return true;
    case 372:
        if (m_wndTreeBar)
            m_wndTreeBar->hide();
        // Only the browser, text and news views are left for the main screen; any other view stays
        // active.
        if (const ViewClass c = ClassOfOpenView(Current());
            c == ViewClass::IEBrowser || c == ViewClass::Txt || c == ViewClass::News)
            ActivateMainScreen();
        if (!Online()) {
            // Set before the connect command is sent, so the flag is already in place when that
            // command runs.
            autoReconnect = true;
            SendMessage(self, WM_COMMAND, 33297, 0);
        }
        return true;
    // Posted, not sent, so the window starts to close only after this command has returned.
    case 57665: PostMessage(self, WM_CLOSE, 0, 0); return true;
    case 33042: {
        // Security picker, single choice; the choice is shown.
        CSelectGpDlg dlg(this);
        dlg.single = 1;
        if (dlg.DoModal() != IDOK || dlg.result.empty())
            return true;
        CStockDataStore* store = StockStore();
        const StockRecord* rec = store ? store->GetStock(static_cast<int16_t>(dlg.result[0])) : nullptr;
        if (!rec)
            return true;
        char text[24];
        const std::string code(rec->code, strnlen(rec->code, sizeof rec->code));
        // Numbers from 10000 on take a two-digit market and a choice kind of 20 + market: market
        // 27 with code HSI gives "27HSI" and 47. Lower numbers use the plain market digit and kind
        // 0, so market 1 with code 600000 gives "1600000".
        if (dlg.result[0] >= 10000) {
            std::snprintf(text, sizeof text, "%02d%s", rec->market, code.c_str());
            RunKeyboardGenieChoice(20 + rec->market, text);
        } else {
            std::snprintf(text, sizeof text, "%d%s", rec->market, code.c_str());
            RunKeyboardGenieChoice(0, text);
        }
        return true;
    }
    case 32958:
    case 9102:
    case 751:
    case 9272:
    case 9281:
    case 33061:
    case 1775:
    case 182:
    case 33299:
    case 34039:
    case 33562:
    case 32929:
    case 33093:
    case 33619:
        runDialog(id, 0);
        return true;
    default: return false;
    }
}
