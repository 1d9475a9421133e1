/*
 * Builds the terminal's main window and keeps it running until it closes. LoadFrame runs OnCreate,
 * which nests a client area, four dock bars, a dock host and an MDI area, then starts timers,
 * services and key handling. After that, control arrives mainly through OnMessage, which passes
 * window messages, timers and commands to handlers or to the active view, and through eventFilter,
 * which sees keys and bar changes. Layout runs outside in: LayoutClient gives the dock bars their
 * share and LayoutDockHost splits the rest between the tab bars and the views. OnClose must finish
 * its teardown before closeEvent lets the window go; much of the state is shared through Shell()
 * and UserSettings().
 */
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/AdList.h"

#include "outside/vistome/Vistome.h"
#include "platform/hotkey/HotKey.h"
#include "platform/wnd/ProgramWindows.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "shared/controls/ChildFrame.h"
#include "terminal/shell/frame/MenuLine.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/shell/frame/FrameTimers.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/GenieKeys.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/shell/app/TerminalFlags.h"
#include "terminal/shell/app/OutsideLibraries.h"
#include "terminal/formula/engine/PluginData.h"
#include "terminal/shell/app/ProgramStart.h"
#include "terminal/shell/app/SchemeHandOver.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/link/hosts/FluxMeter.h"
#include "terminal/link/HqLink.h"
#include "terminal/linkdlg/login/HqLoginDlg.h"
#include "terminal/shell/app/StartupDialogs.h"
#include "terminal/shell/dispatch/KeyboardGenie.h"
#include "shared/controls/NewMenu.h"
#include "terminal/shell/trees/TreePanel.h"
#include "terminal/shell/frame/QuoteStatusBar.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/ShellServices.h"
#include "terminal/shell/frame/TerminalViews.h"
#include "terminal/shell/settings/LayoutFiles.h"
#include "terminal/shell/settings/ProgramSettings.h"
#include "terminal/shell/settings/UserSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenuBar>
#include <QPen>
#include <QPixmap>
#include <QToolButton>
#include <QWindow>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTime>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <cstdio>

namespace {

// A one-shot timer: OnTimer kills it on its first tick and takes it off m_timers before logging in
// again.
constexpr UINT kTimerServerReinit = 11;
constexpr UINT kTimerStatus = 1, kTimerDay = 3, kTimerLinks = 4, kTimerLinkSteps = 5, kTimerMyStocks = 6,
               kTimerAlerts = 7, kTimerAutoHide = 27;

// ConvertText's result is read as code page 950 (Big5), so the bytes must have passed through
// ConvertText before they are decoded here.
QString Shown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

// The 13-pixel caption icons of the tab bars: hide, the two float forms, one
// third, two thirds, whole screen, back, forward, home.
std::vector<QPixmap> MakeBarIcons()
{
    // The position in the vector is the icon's number, so the order of the cases is part of the
    // contract with the tab bars that receive this list.
    std::vector<QPixmap> icons;
    for (int i = 0; i < 9; ++i) {
        QPixmap pm(13, 13);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(QPen(Qt::black, 1));
        switch (i) {
        case 0: p.drawLine(3, 3, 9, 9); p.drawLine(9, 3, 3, 9); break;
        case 1: p.drawRect(3, 2, 6, 8); break;
        case 2: p.drawRect(2, 3, 8, 6); break;
        case 3: p.fillRect(2, 8, 9, 3, Qt::black); break;
        case 4: p.fillRect(2, 5, 9, 6, Qt::black); break;
        case 5: p.fillRect(2, 2, 9, 9, Qt::black); break;
        case 6: p.drawLine(8, 3, 4, 6); p.drawLine(4, 6, 8, 9); break;
        case 7: p.drawLine(4, 3, 8, 6); p.drawLine(8, 6, 4, 9); break;
        default: p.drawRect(3, 5, 6, 5); p.drawLine(2, 5, 6, 2); p.drawLine(6, 2, 10, 5); break;
        }
        icons.push_back(pm);
    }
    return icons;
}

// The block files' questions to the frame: the favourites it keeps, a
// reload when block 0 changes, and a saved block shown in the open grid.
class FrameBlockViews final : public BlockViews {
public:
    // Holds a plain pointer to the frame. The frame's destructor withdraws and frees this object,
    // so the pointer does not outlive its target.
    explicit FrameBlockViews(CMainFrame* frame) : m_frame(frame) {}
    const std::vector<std::string>& Favourites() override { return FrameClock().myStocks; }
    void ReloadFavourites() override { m_frame->LoadMyStocks(); }
    // With no grid open the block number is dropped, but the frame is still brought to the front.
    void ShowBlockInGrid(int userIndex) override
    {
        if (CTerminalView* grid = FindViewByKind("Grid"))
            SendMessage(grid->GetViewWindow(), 9001, static_cast<WPARAM>(userIndex), 0);
        if (plat::Wnd* w = plat::FromHandle(m_frame->GetSafeHwnd()))
            w->widget()->activateWindow();
    }

private:
    CMainFrame* m_frame;
};

// The frame's block views while the frame lives.
std::unique_ptr<FrameBlockViews>& BlockViewsOfFrame()
{
    // Lives for the whole run but holds an object only between OnCreate and the frame's
    // destructor, which resets it.
    static std::unique_ptr<FrameBlockViews> views;
    return views;
}

} // namespace

// The frame's client area under the status bar; its size changes lay out
// the dock bars and the views.
class CMainFrame::ClientArea : public QWidget {
public:
    ClientArea(CMainFrame* frame) : QWidget(frame), m_frame(frame) {}

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        m_frame->LayoutClient();
    }

private:
    CMainFrame* m_frame;
};

// Sets only the size limits and clears the quit flags left from an earlier frame. The windows are
// made later in LoadFrame, which can report failure as a constructor cannot.
CMainFrame::CMainFrame()
{
    setObjectName(u"QorW_MainFrame_Class"_qs);
    resize(795, 526);
    setMinimumSize(kFrameMinWidth, kFrameMinHeight);
    Shell().frameActive = false;
    Shell().quitWithoutQuestions = false;
    QuitWithoutAsking() = false;
}

// Withdraws what the frame registered elsewhere. Each provider is cleared only if it is still this
// frame's, so a newer frame that has already taken the place keeps it.
CMainFrame::~CMainFrame()
{
    // Runs first, while the bars, the MDI area and the registrations are all still in place.
    if (beforeDestroy)
        beforeDestroy();
    if (GenieHost::Get() == this)
        GenieHost::Provide(nullptr);
    if (SiteMenu::Get() == this)
        SiteMenu::Provide(nullptr); // its menu goes with this frame
    if (BlockViewsOfFrame() && BlockViews::Get() == BlockViewsOfFrame().get())
        BlockViews::Provide(nullptr);
    // Freed only after the provider was withdrawn above; the other order would leave BlockViews
    // pointing at a deleted object.
    BlockViewsOfFrame().reset();
    // The views close with the MDI area after this object is gone; their
    // activation must no longer reach it.
    if (m_mdi)
        QObject::disconnect(m_mdi, nullptr, this, nullptr);
    // OnClose clears m_hotKey when it gives the key back, so after a normal close the key is not
    // unregistered a second time.
    if (m_hotKey)
        UnregisterHotKey(GetSafeHwnd(), kBossHotKey);
    // After a normal close OnClose has already cleared this pointer; the test matters for a frame
    // destroyed without closing, for example when OnCreate fails late.
    if (Shell().mainFrame == this) {
        Shell().mainFrame = nullptr;
        Shell().frameActive = false;
    }
    plat::UnregisterTopLevelWindow(this);
    // The drawing bar is a child of the frame with a window of its own. Deleting it here takes it
    // off the child list, so Qt does not delete it again.
    delete m_wndDrawBar;
}

// Turns the 0 or -1 of OnCreate into TRUE or FALSE. After FALSE the frame may be half built, and
// the members for later steps may still be unset.
BOOL CMainFrame::LoadFrame() { return OnCreate() == 0 ? TRUE : FALSE; }

// Builds the frame in a fixed order: client area, tool bar, status bar, timers, tab bars, then
// shared pointers and services. Returns -1 if the status bar or a tab bar cannot be made, and 0
// otherwise.
int CMainFrame::OnCreate()
{
    const UserSettingsRecord& us = UserSettings();
    const ConnectConfig& cfg = Shell().connect;
    const StartupSwitches& sw = ProgramSettings().startup;

    // The client: the tool bar's dock bars around the tab bars and the views.
    m_client = new ClientArea(this);
    // The nesting is client area, dock host, MDI area. The tool bar's dock bars sit in the client
    // area, the two tab bars in the dock host, so the tab bars are laid out inside whatever the
    // tool bar leaves.
    setCentralWidget(m_client);
    m_dockHost = new QWidget(m_client);
    // A resize of the dock host comes back through eventFilter and lays out the tab bars and the
    // views.
    m_dockHost->installEventFilter(this);
    m_mdi = new QMdiArea(m_dockHost);
    m_mdi->setBackground(QBrush(Qt::black));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QObject::connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) { OnViewActivated(sub); });

    // Raises the setting to at least 198: 150 becomes 198, while 240 stays as it is.
    if (sw.HasDS)
        UserSettings().FixedWidth = std::max(UserSettings().FixedWidth, 198);

    // Caption: the configured title, never a document name.
    std::string title = cfg.titleName.empty() ? std::string("QorW") : cfg.titleName;
    if (cfg.showVersion)
        title += std::string("V") + kProgramVersion;
    // The plain caption is kept, because ShowActiveCaption builds each longer caption from it and
    // not from the current window title.
    m_caption = Shown(title.c_str());
    setWindowTitle(m_caption);

    // Needs m_client, which is the parent the tool bar is created in.
    CreateToolBar();

    m_wndStatusBar = new CQuoteStatusBar;
    if (!m_wndStatusBar->Create(this, kStatusBarId))
        return -1;
    setStatusBar(m_wndStatusBar);
    m_wndStatusBar->commandTarget = GetSafeHwnd();
    // These callbacks read the shared state each time they are called, so the status bar needs no
    // notice of a change. Link 0 is tested for null before it is asked whether it is connected.
    m_wndStatusBar->online = [] { return Shell().online && Shell().links[0] && Shell().links[0]->IsConnected(); };
    m_wndStatusBar->connecting = [] { return TheHqLinkShell().reconnecting[0]; };
    m_wndStatusBar->radarOn = [] { return UserSettings().WarnSwitch != 0; };
    m_wndStatusBar->alertOn = [] { return UserSettings().TjWarnSwitch != 0; };
    // Captures the window handle by value; the command then takes the usual way through OnMessage.
    m_wndStatusBar->showSysInfo = [frame = GetSafeHwnd()] { SendMessage(frame, WM_COMMAND, 33299, 0); };

    // Must stand before LoadMyStocks below, so the block files have a provider once the favourites
    // are loaded.
    BlockViewsOfFrame() = std::make_unique<FrameBlockViews>(this);
    BlockViews::Provide(BlockViewsOfFrame().get());
    if (!us.bStatusBarShow)
        m_wndStatusBar->hide();

    // StatusRefreshTime is in seconds and SetTimer takes milliseconds: a setting of 6 gives 6000.
    // Each started id goes into m_timers, from which OnClose stops them.
    const std::pair<UINT, UINT> timers[] = {{kTimerStatus, static_cast<UINT>(us.StatusRefreshTime * 1000)},
                                            {kTimerDay, 3000}, {kTimerLinks, 100}, {kTimerLinkSteps, 20000},
                                            {kTimerMyStocks, 12000}, {kTimerAlerts, 5000}, {kTimerAutoHide, 200}};
    for (const auto& [id, ms] : timers) {
        SetTimer(id, ms);
        m_timers.push_back(id);
    }

    RestartAdPopupTimer(GetSafeHwnd());
    CreateDrawBar();
    // The 1 in lParam tells SetToolBarSet to skip the layout pass, as the two tab bars do not
    // exist yet.
    SendMessage(GetSafeHwnd(), kMsgSetToolBarSet, 13, 1);

    // The kinds must be registered before CreateTreeBar, which asks for its pages by kind name.
    RegisterTreePanelKinds();
    RegisterPlaceholderTabKinds();
    // Filled before the bars are made, since both receive the address of this vector. It should
    // not be replaced or emptied while they live.
    m_treeIcons = MakeBarIcons();
    if (!CreateTreeBar() || !CreateAssistBar())
        return -1;

    // From here on eventFilter acts on keys and resizeEvent touches the tab bars, both of which
    // now exist.
    Shell().frameActive = true;
    // Posted, not sent, so OnAfterCreate runs from the message loop and not in the middle of this
    // method.
    PostMessage(GetSafeHwnd(), kMsgAfterCreate, 0, 0);
    if (cfg.littleFluxVersion)
        StartTrafficMeterHidden();
    Shell().mainFrame = this;
    TheHqLinkShell().mainWindow = GetSafeHwnd();
    TheHqLinkShell().replyWindow = GetSafeHwnd();
    // OnClose sets this back to false before it starts to close the views.
    TheHqLinkShell().mainFrameUp = true;
    InstallFrameServices();

    SendMessage(GetSafeHwnd(), kMsgStatusIndexes, 0, 0);
    if (cfg.autoConnectIn && Shell().online)
        PostMessage(GetSafeHwnd(), WM_COMMAND, kCmdConnectInfo, 0);
    LoadMyStocks();
    if (us.HasMovingInfo || cfg.alwaysMovingInfo)
        PostMessage(GetSafeHwnd(), WM_COMMAND, kCmdTicker, 0);
    // m_hotKey records whether the registration succeeded; OnClose and the destructor unregister
    // only when it is true.
    if (us.BOSSKEY)
        m_hotKey = RegisterBossHotKey();
    StartOutsideServices();

    // Menu 128 and its accelerators (Ctrl+P is the full-screen command);
    // the frame sees every key before the window that has the focus.
    BuildMainMenu();
    if (windowFlags() & Qt::FramelessWindowHint)
        CreateWindowButtons();
    if (!us.SimpleMode)
        m_menuLine = new CMenuLine(this);
    InstallKeyboardGenie(this);
    // A filter on the application sees the events of every object in the main thread, so
    // eventFilter has to narrow them down itself. Qt drops the filter when the frame is destroyed.
    qApp->installEventFilter(this);
    ApplyTrackSize();
    // Another screen can have a different work area, so the largest allowed window size is worked
    // out again after a move.
    if (QWindow* w = windowHandle())
        QObject::connect(w, &QWindow::screenChanged, this, [this] { ApplyTrackSize(); });

    plat::RegisterTopLevelWindow(this, "QorW", title.c_str());
    LayoutClient();
    return 0;
}

// Makes the main tool bar and four dock bars, of which one holds it. The other three stay empty,
// and LayoutClient still passes its rectangle through them.
void CMainFrame::CreateToolBar()
{
    const UserSettingsRecord& us = UserSettings();
    m_wndToolBar = new CMyToolBar;
    m_wndToolBar->Create(m_client, kMainToolBarId);
    m_wndToolBar->SetCommandTarget(GetSafeHwnd());
    m_wndToolBar->SetDropDownHandler([this](UINT id) { OnToolBarDropDown(id); });
    // ToolBarPos: 2 top, 1 right, 3 bottom, anything else left; the
    // auto-hiding bar is always at the top.
    CMyDockBar::Side side = CMyDockBar::Left;
    switch (us.ToolBarPos) {
    case 2: side = CMyDockBar::Top; break;
    case 1: side = CMyDockBar::Right; break;
    case 3: side = CMyDockBar::Bottom; break;
    default: side = CMyDockBar::Left; break;
    }
    const bool autoHide = us.AutoHideBar != 0;
    if (autoHide)
        side = CMyDockBar::Top;
    // The order counts: LayoutClient hands one rectangle to the bars in this sequence, so top and
    // bottom come before left and right.
    for (CMyDockBar::Side s : {CMyDockBar::Top, CMyDockBar::Bottom, CMyDockBar::Left, CMyDockBar::Right})
        m_dockBars.push_back(std::make_unique<CMyDockBar>(s, autoHide));
    for (auto& d : m_dockBars)
        if (d->side() == side) {
            d->Dock(m_wndToolBar);
            m_toolDock = d.get();
        }
    m_wndToolBar->SetVertical(side == CMyDockBar::Left || side == CMyDockBar::Right);
    // An auto-hiding bar starts hidden even when bToolBarShow is set. With AutoHideBar on, a
    // ToolBarPos of 1 also gives a bar at the top and not at the right.
    if (autoHide || !us.bToolBarShow)
        m_wndToolBar->hide();
}

// Makes the drawing tools as a small window of three columns, kept hidden until command 4104 shows
// it.
void CMainFrame::CreateDrawBar()
{
    m_wndDrawBar = new CMyToolBar;
    m_wndDrawBar->Create(this, kDrawToolBarId, "画线工具");
    // The Qt::Tool flag turns the child into a floating window that stays with the frame; without
    // it the bar would be drawn inside the frame.
    m_wndDrawBar->setParent(this, Qt::Tool);
    m_wndDrawBar->SetCommandTarget(GetSafeHwnd());
    m_wndDrawBar->SetButtons(DrawToolButtons());
    m_wndDrawBar->SetColumns(3);
    m_wndDrawBar->resize(m_wndDrawBar->sizeHint());
    const int sw = Shell().screenWidth > 0 ? Shell().screenWidth : 1024;
    const int sh = Shell().screenHeight > 0 ? Shell().screenHeight : 768;
    // Placed near the right edge, a tenth of the way down. With the fallback size of 1024 by 768
    // that is x = 924, y = 76.
    m_wndDrawBar->move(sw - 100, sh / 10);
    m_wndDrawBar->hide();
}

// Makes the bar with the function trees. Which pages it has depends on the configuration, so the
// shell keeps a table from tree kind to tab position.
BOOL CMainFrame::CreateTreeBar()
{
    const UserSettingsRecord& us = UserSettings();
    m_wndTreeBar = new CMyTabControlBar;
    m_wndTreeBar->SetImageList(&m_treeIcons);
    m_wndTreeBar->SetButtonFlags(TRUE, FALSE);
    if (!m_wndTreeBar->Create(m_dockHost, 246, ConvertText("功能树"), 214, 200, 0))
        return FALSE;
    ShellGlobals& g = Shell();
    // -1 means that the kind has no tab. It stays for the web tree when there is no web
    // information, and for a page that could not be added.
    g.treeTabs.fill(-1);
    struct TabDef {
        const char* name;
        const char* kind;
        int treeKind;
    };
    std::vector<TabDef> tabs;
    if (Shell().connect.hasWebInfo)
        tabs.push_back({"服务", "CWebTree", kTreeWeb});
    tabs.push_back({"功能", "CGnTree", kTreeGn});
    tabs.push_back({"资讯", "CZxTree", kTreeZx});
    tabs.push_back({"股票", "CGpTree", kTreeGp});
    tabs.push_back({"指标", "CZbTree", kTreeZb});
    for (const TabDef& t : tabs) {
        // A copy: making the page converts texts of its own through the
        // same shared buffer before the bar reads the name.
        const std::string label = ConvertText(t.name);
        // The page just added is the last one, so its position is the count less one. Without the
        // web page 功能 is tab 0; with it, tab 1. A failed page leaves no gap in the numbering.
        if (m_wndTreeBar->AddTab(label.c_str(), t.kind, TRUE))
            g.treeTabs[static_cast<size_t>(t.treeKind)] = m_wndTreeBar->GetTabCount() - 1;
    }
    m_wndTreeBar->Dock(us.nTreePosition ? AFX_IDW_DOCKBAR_RIGHT : AFX_IDW_DOCKBAR_LEFT);
    m_wndTreeBar->installEventFilter(this);
    if (!us.bTreeShow)
        m_wndTreeBar->hide();
    // The saved tab may come from a run with more pages: 4 is valid with five tabs but not with
    // four, and is then ignored.
    if (us.LastTreeSel >= 0 && us.LastTreeSel < m_wndTreeBar->GetTabCount())
        m_wndTreeBar->SelectTab(us.LastTreeSel);
    return TRUE;
}

// Makes the auxiliary bar with one tab for each information area in the configuration, in the
// order given there.
BOOL CMainFrame::CreateAssistBar()
{
    const UserSettingsRecord& us = UserSettings();
    const ConnectConfig& cfg = Shell().connect;
    m_wndAssistBar = new CMyTabControlBar;
    m_wndAssistBar->SetImageList(&m_treeIcons);
    m_wndAssistBar->SetButtonFlags(TRUE, TRUE);
    m_wndAssistBar->SetCaptionRight(cfg.restRightBtn ? TRUE : FALSE);
    if (!m_wndAssistBar->Create(m_dockHost, 245, ConvertText("辅助区"), 220, 250, 0))
        return FALSE;
    ShellGlobals& g = Shell();
    g.assistTabs.fill(-1);
    bool headerPages = false;
    int index = 0;
    for (const InfoArea& area : cfg.infoAreas) {
        const int kind = area.type;
        // Types outside 0 to 19 still get a tab but cannot be looked up by type. If two areas
        // share a type, the later one is the one found.
        if (kind >= 0 && kind < 20)
            g.assistTabs[static_cast<size_t>(kind)] = index;
        // The titles of connect.cfg are kept in the display script.
        std::string title = area.title;
        // A guest sees the registration title on the page of type 8, unless registration has a
        // dialog of its own.
        if (kind == 8 && TheLoginSession().guest && !cfg.dialogRegister)
            title = ConvertText("注册用户");
        const bool marked = kind == 0 || kind == 1 || kind == 8;
        headerPages = headerPages || marked;
        m_wndAssistBar->AddTab(title.c_str(), "CAssisWnd", marked ? TRUE : FALSE);
        ++index;
    }
    // The header goes only when none of the areas is of type 0, 1 or 8; a single such page keeps
    // it for the whole bar.
    if (!headerPages)
        m_wndAssistBar->SetHeaderShown(FALSE);
    m_wndAssistBar->Dock(us.nRestPosition ? AFX_IDW_DOCKBAR_TOP : AFX_IDW_DOCKBAR_BOTTOM);
    m_wndAssistBar->installEventFilter(this);
    if (!us.bRestShow)
        m_wndAssistBar->hide();
    if (us.LastRestSel >= 0 && us.LastRestSel < m_wndAssistBar->GetTabCount())
        m_wndAssistBar->SelectTab(us.LastRestSel);
    m_wndAssistBar->PostOneThirdSize();
    return TRUE;
}

// Translates the stored flags bit by bit, so they can be combined: a COMBOKEY of 6 has bits 2 and
// 4 and becomes MOD_CONTROL with MOD_ALT. The result goes into m_hotKey.
bool CMainFrame::RegisterBossHotKey()
{
    const UserSettingsRecord& us = UserSettings();
    // Hot-key control flags (1 Shift, 2 Ctrl, 4 Alt) to hot-key modifiers.
    UINT mods = 0;
    if (us.COMBOKEY & 1)
        mods |= MOD_SHIFT;
    if (us.COMBOKEY & 2)
        mods |= MOD_CONTROL;
    if (us.COMBOKEY & 4)
        mods |= MOD_ALT;
    // Fails where there is no X11 display; the key is then simply not there.
    return RegisterHotKey(GetSafeHwnd(), kBossHotKey, mods, static_cast<UINT>(us.VIRTKEY)) != FALSE;
}

// Starts the plug-in modules and the configured companion programs. Called late in OnCreate, since
// the modules and programs are handed the frame's window handle.
void CMainFrame::StartOutsideServices()
{
    const CAppGlobals& ag = AppGlobals();
    const std::string connectCfg = ag.programFolder + "connect.cfg";
    const PrexqModule& prexq = PrexqLibrary();
    if (prexq.handle && prexq.ready) {
        // The callback is registered before Init, so a request made by the module during Init
        // already has a receiver. Each entry point is tested because the library may lack it.
        if (prexq.RegisterCallBack)
            prexq.RegisterCallBack(PluginDataCallback, OnPluginRequest);
        if (prexq.Init)
            prexq.Init(GetSafeHwnd(), ag.programFolder.c_str(), ag.userFolder.c_str(), connectCfg.c_str(), "", 0);
    }
    // The same order as above: first the callback, then Init.
    INFO_RegisterCallBack(PluginDataCallback, OnPluginRequest);
    INFO_Init(GetSafeHwnd(), TableState().dataDate, ag.programFolder.c_str(), ag.userFolder.c_str(),
              connectCfg.c_str(), "", 6419, 0);
    const HqLoginSession& s = TheLoginSession();
    char login[80];
    // Gives "GUEST|0000" for a guest and "abc|0000" for a user abc. The name is cut to 49 bytes,
    // so with the bar, four digits and the closing zero it needs at most 55 of the 80 bytes.
    std::snprintf(login, sizeof login, "%s|%04d", s.guest ? "GUEST" : s.userName.substr(0, 49).c_str(), 0);
    INFO_SetLoginName(login, 0, 0, 0);
    SendSchemeToInfoModule();

    const ConnectConfig& cfg = Shell().connect;
    if (!cfg.alongPathFile.empty())
        StartProgram(cfg.alongPathFile.c_str(), reinterpret_cast<uintptr_t>(GetSafeHwnd()), "", 0);
    if (cfg.hasVexlo && cfg.autoConnectVexlo) {
        const std::string vexlo = ag.programFolder + "VexloClient.exe";
        StartProgram(vexlo.c_str(), reinterpret_cast<uintptr_t>(GetSafeHwnd()),
                     cfg.vexloAsBroker ? "silent|broker" : "silent|custom", 0);
    }
}

// Wraps a view in a maximised MDI child and makes it active. Returns null without an MDI area or a
// view, or when the child cannot be created.
CChildFrame* CMainFrame::CreateChildFrame(QWidget* view)
{
    if (!m_mdi || !view)
        return nullptr;
    auto* child = new CChildFrame;
    CChildFrame::Settings s;
    LoadWebPageLists((AppGlobals().programFolder + "connect.cfg").c_str(), s.first, s.second);
    s.simpleMode = UserSettings().SimpleMode != 0;
    s.commandTarget = GetSafeHwnd();
    // Returning false tells the child that no special limit applies. Only in full-screen mode does
    // GetFullScreenSize give a size, which is then passed on.
    s.maxChildSize = [this](QSize& size) {
        int w = 0, h = 0;
        if (!GetFullScreenSize(w, h))
            return false;
        size = QSize(w, h);
        return true;
    };
    if (!child->Create(m_mdi, view, s)) {
        // Takes the view out first, because deleting the child would delete the widget inside it.
        // On failure the view therefore still belongs to the caller.
        child->setWidget(nullptr);
        delete child;
        return nullptr;
    }
    // A maximised child shows no caption of its own: the frame's is the
    // only one, as with the menu-line buttons of the frame.
    child->setWindowFlag(Qt::FramelessWindowHint, true);
    // Comes after the flag change, because Qt hides a widget whose window flags are changed.
    child->showMaximized();
    // Activation emits subWindowActivated, so OnViewActivated runs for the new view.
    m_mdi->setActiveSubWindow(child);
    return child;
}

// Composes the caption from the kept title and the active view's, for example "QorW - [Grid]". It
// leaves the caption alone when no view is active, or when the active one is not maximised or has
// no title.
void CMainFrame::ShowActiveCaption()
{
    QMdiSubWindow* sub = m_mdi ? m_mdi->activeSubWindow() : nullptr;
    if (!sub || !sub->isMaximized() || sub->windowTitle().isEmpty())
        return;
    const QString caption = m_caption + u" - ["_qs + sub->windowTitle() + u"]"_qs;
    // The comparison avoids setting the same caption again, as this method can be queued several
    // times for one change.
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

// Follows a change of the active MDI window: moves the caption watch, tells the registry, frees
// the grid slots and picks the tool bar set for placeholder views.
void CMainFrame::OnViewActivated(QMdiSubWindow* sub)
{
    // Qt also emits the signal with null when no window is active; the last view then remains the
    // current one.
    if (!sub)
        return;
    // The caption names the active view, composed here: between two
    // maximised views the one that gave up its place can leave it plain, and
    // a title changed later can be put after the previous one.
    QObject::disconnect(m_captionWatch);
    // One connection at a time: the previous view's was dropped just before, so a title change in
    // a background view has no effect. Being queued, it reads the titles after Qt has finished its
    // own caption changes.
    m_captionWatch = QObject::connect(sub, &QWidget::windowTitleChanged, this, [this] { ShowActiveCaption(); },
                                      Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, [this] { ShowActiveCaption(); }, Qt::QueuedConnection);
    auto* view = dynamic_cast<CTerminalView*>(sub->widget());
    if (!view)
        return;
    CViewRegistry& reg = ViewRegistry();
    // The old view may already be gone. Contains is asked before the pointer is used, and the old
    // view is deactivated before the new one is activated.
    if (reg.m_currentView && reg.m_currentView != view && reg.Contains(reg.m_currentView))
        reg.SetActiveView(FALSE, reg.m_currentView);
    reg.SetActiveView(TRUE, view);
    // A view activated frees the links' grid slot: the reply to a page the
    // grid asked for went to the view current then, and would hold every
    // later page request of the grid back until its next refresh.
    for (CHqLink* link : Shell().links)
        if (link)
            link->ResetGridSlot();
    // Views that select their own set send 5137 themselves.
    if (dynamic_cast<CPlaceholderView*>(view))
        SendMessage(GetSafeHwnd(), kMsgSetToolBarSet, static_cast<WPARAM>(ToolBarSetOfView(view->GetViewClass())), 0);
}

// Changes the buttons of the tool bar to another set. The same set again, -1 or a number out of
// range does nothing, so callers can send it freely.
void CMainFrame::SetToolBarSet(int set, bool noLayout)
{
    if (set == -1 || set == m_currentSet || set < 0 || set >= kToolBarSetCount)
        return;
    m_currentSet = set;
    const int sources = HqServer().infoSourceCount;
    m_wndToolBar->SetButtons(BuildToolBarSet(set, sources));
    ++m_toolBarBuilds;
    if (!noLayout) {
        // Painting is off during the layout, so the steps in between are not drawn.
        setUpdatesEnabled(false);
        RecalcLayout();
        setUpdatesEnabled(true);
    }
}

// Opens the menu belonging to a drop-down button; a button without a popup is ignored.
void CMainFrame::OnToolBarDropDown(UINT id)
{
    if (DropDownPopupOf(id) < 0)
        return;
    std::vector<std::string> titles;
    const HqServerState& srv = HqServer();
    // At most three sources are listed. Only the first gets a default title when its name is
    // empty; the others are passed on as they are, which keeps each title at its source's
    // position.
    for (int i = 0; i < std::min(srv.infoSourceCount, 3); ++i)
        titles.push_back(srv.infoSourceNames[static_cast<size_t>(i)].empty() && i == 0
                             ? std::string("基本资料1")
                             : srv.infoSourceNames[static_cast<size_t>(i)]);
    CNewMenu menu;
    BuildDropDownMenu(menu, id, titles);
    menu.SetTarget(GetSafeHwnd());
    const QRect r = m_wndToolBar->GetItemRect(id);
    // Opens just right of the button, level with its top edge. QRect::right() is the last pixel
    // inside, hence the extra one.
    const QPoint at = m_wndToolBar->mapToGlobal(QPoint(r.right() + 1, r.top()));
    // When set, popupRunner takes the place of the blocking exec. The menu is a local object, so
    // it must not be used after this method returns.
    if (popupRunner)
        popupRunner(menu, at);
    else if (menu.menu())
        menu.menu()->exec(at);
}

void CMainFrame::RecalcLayout()
{
    ++m_layoutPasses;
    LayoutClient();
}

// Passes the client rectangle through the dock bars in turn and gives the dock host what is left.
void CMainFrame::LayoutClient()
{
    if (!m_client || !m_dockHost)
        return;
    QRect r = m_client->rect();
    const bool autoHide = UserSettings().AutoHideBar != 0;
    for (auto& d : m_dockBars)
        d->SizeParent(r, autoHide);
    m_dockHost->setGeometry(r);
    // The auto-hiding bar floats over the views.
    if (autoHide && m_wndToolBar)
        m_wndToolBar->raise();
    // Called directly as well, since a dock host that keeps its size gets no resize event although
    // a tab bar may have been shown or hidden.
    LayoutDockHost();
}

// Divides the dock host. The auxiliary bar is placed first and gets the full width, the tree bar
// then gets the height that is left, and the views take the remainder.
void CMainFrame::LayoutDockHost()
{
    // Setting a geometry can send resize events that lead back here; m_laying stops the nested
    // call.
    if (m_laying || !m_dockHost || !m_mdi)
        return;
    m_laying = true;
    QRect r = m_dockHost->rect();
    // isHidden is true only for a bar hidden on purpose, so the bars are also given their places
    // while the frame itself is not yet shown. A floating bar takes no room.
    auto docked = [](CMyTabControlBar* bar) { return bar && !bar->isHidden() && !bar->IsFloating(); };
    if (docked(m_wndAssistBar)) {
        // Limited to the space there is, so a small frame cannot give the views a negative height
        // from this step.
        const int h = std::min(m_wndAssistBar->GetHorzSize(), r.height());
        if (m_wndAssistBar->DockSide() == AFX_IDW_DOCKBAR_TOP) {
            m_wndAssistBar->setGeometry(r.left(), r.top(), r.width(), h);
            r.setTop(r.top() + h);
        } else {
            // QRect::bottom() is the last row inside, hence the + 1. With rows 0 to 399 and a bar
            // of 100, the bar starts at 300 and the views end at row 299.
            m_wndAssistBar->setGeometry(r.left(), r.bottom() + 1 - h, r.width(), h);
            r.setBottom(r.bottom() - h);
        }
    }
    if (docked(m_wndTreeBar)) {
        const int w = std::min(m_wndTreeBar->GetVertSize(), r.width());
        if (m_wndTreeBar->DockSide() == AFX_IDW_DOCKBAR_RIGHT) {
            // The same counting across: with columns 0 to 799 and a bar of 200, the bar starts at
            // 600 and the views end at column 599.
            m_wndTreeBar->setGeometry(r.right() + 1 - w, r.top(), w, r.height());
            r.setRight(r.right() - w);
        } else {
            m_wndTreeBar->setGeometry(r.left(), r.top(), w, r.height());
            r.setLeft(r.left() + w);
        }
    }
    m_mdi->setGeometry(r);
    m_laying = false;
}

// The MDI area in the frame's own coordinates; an empty rectangle before the area exists.
QRect CMainFrame::ViewArea() const { return m_mdi ? QRect(m_mdi->mapTo(this, QPoint(0, 0)), m_mdi->size()) : QRect(); }

// Answers from the frame's own list, not from the platform, so whoever starts or stops a timer has
// to keep m_timers in step.
bool CMainFrame::TimerRunning(UINT id) const
{
    return std::find(m_timers.begin(), m_timers.end(), id) != m_timers.end();
}

// Handles keys before the focused widget gets them and keeps the dock host's layout up to date.
// Returning true consumes the event; bar and resize events are passed on after the layout is
// arranged.
bool CMainFrame::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && Shell().frameActive) {
        // Once per key: at the widget that has the focus (or the frame).
        auto* w = qobject_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // Qt offers an unhandled key to one parent after another, and this filter sees each
        // attempt, so only the one at the focus widget counts. Other windows and an open popup
        // menu keep their keys.
        if (w && w->window() == this && (w == focus || (!focus && w == this)) && !QApplication::activePopupWidget()) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Commands come before the keyboard genie, so an accelerator is not taken for typed
            // text.
            if (PreTranslateKey(k->key(), k->modifiers()))
                return true;
            // A character typed in a view opens the keyboard genie there.
            if (OpenGenieForView(w, k))
                return true;
        }
    }
    if (watched == m_dockHost && e->type() == QEvent::Resize) {
        LayoutDockHost();
    } else if ((watched == m_wndTreeBar || watched == m_wndAssistBar) &&
               (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::Hide ||
                e->type() == QEvent::Move)) {
        // Delayed until the bar has finished its own change. Moves made by LayoutDockHost itself
        // are skipped, as they would queue another pass.
        if (!m_laying)
            QMetaObject::invokeMethod(this, [this] { LayoutDockHost(); }, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, e);
}

// A bar spread over the whole screen area does not follow the dock layout, so it is fitted again
// whenever the frame changes size.
void CMainFrame::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    if (!Shell().frameActive)
        return;
    for (CMyTabControlBar* bar : {m_wndTreeBar, m_wndAssistBar})
        if (bar && bar->IsWholeScreen())
            bar->RefreshWholeScreen();
}

void CMainFrame::keyPressEvent(QKeyEvent* e) { QMainWindow::keyPressEvent(e); }

// Spreads the frame's timers over their handlers. The genie timer does not get here, because
// OnMessage handles it first.
void CMainFrame::OnTimer(UINT id)
{
    switch (id) {
    case kTimerLinks:
        // Wakes the links' request threads.
        for (CHqLink* link : Shell().links)
            if (link)
                link->TimerTick();
        break;
    case kTimerStatus: OnStatusTimer(); break;
    case kTimerDay: {
        const QTime now = QTime::currentTime();
        // Passed as minutes since midnight: 9:30 is 570.
        OnClockTimer(now.hour() * 60 + now.minute());
        break;
    }
    case kTimerLinkSteps: OnLinkTimer(); break;
    case kTimerMyStocks: OnMyStockTimer(); break;
    case kTimerAdPopup: PopNextAdvertisement(this, GetSafeHwnd()); break;
    case kTimerServerReinit:
        // The server had closed us while preparing its day: come back in once.
        KillTimer(id);
        // Taken off the list as well as killed, so TimerRunning reports it as stopped before the
        // new login begins.
        m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), id), m_timers.end());
        if (autoRelogin)
            autoRelogin();
        else
            ReconnectNow();
        break;
    default: break;
    }
}

// Routes a message in four stages: the frame services, registered messages, the switch below, then
// the base class. A message served in an earlier stage does not reach the later ones.
LRESULT CMainFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT served = 0;
    if (OnFrameServices(message, wParam, lParam, &served))
        return served;
    // Numbers from 0xC000 up are where RegisterWindowMessage hands out its messages, so their
    // values are known only at run time and cannot be case labels.
    if (message >= 0xC000 && OnProgramMessage(message, wParam, lParam))
        return 0;
    switch (message) {
    case WM_HOTKEY: OnHotKey(static_cast<int>(wParam)); return 0;
    // 1 tells the sender that the data was taken; data not recognised falls through to the base
    // class.
    case WM_COPYDATA:
        if (OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam)))
            return 1;
        break;
    case WM_TIMER:
        // Also a one-shot timer: stopped first, so the collected keys are run once.
        if (wParam == kGenieTimerId) {
            KillTimer(kGenieTimerId);
            RunCollectedGenie();
            return 0;
        }
        OnTimer(static_cast<UINT>(wParam));
        return 0;
    case kMsgSetToolBarSet:
        // The cast through a signed type keeps a wParam of -1 as -1, which SetToolBarSet takes as
        // no change. An lParam of 1 asks for no layout.
        SetToolBarSet(static_cast<int>(static_cast<intptr_t>(wParam)), lParam == 1);
        return 0;
    case kMsgStatusIndexes:
        OnIndexQuoteRequest(static_cast<int>(wParam));
        return 0;
    case kMsgAfterCreate:
        OnAfterCreate();
        return 0;
    case kMsgHqReply: return OnHqReply(wParam, lParam);
    case kMsgHqMainLinkDown: OnHqDisconnected(); return 0;
    case kMsgHqLinkState: OnHqLinkLost(static_cast<int>(lParam)); return 0;
    case kMsgHqConnectResult: OnHqConnected(static_cast<unsigned>(wParam), static_cast<int>(lParam)); return 0;
    case kMsgServerReinit: OnServerReinit(); return 0;
    case kMsgGenericAction: return OnGenericAction(wParam, lParam);
    case kMsgModelessClosed: {
        // The window itself, or its handle (as the web and popularity windows post it).
        plat::Wnd* byHandle = plat::FromHandle(reinterpret_cast<HWND>(wParam));
        QWidget* window = byHandle ? byHandle->widget() : nullptr;
        OnModelessClosed(window ? window : reinterpret_cast<QWidget*>(wParam));
        return 0;
    }
    case 6040:
    case 6042:
    case 6043: OnToolWindowMessage(message, wParam, lParam); return 0;
    // An Escape sent as a window message does not pass eventFilter, so it is given to the same key
    // handling here.
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            PreTranslateKey(Qt::Key_Escape, Qt::NoModifier);
        return 0;
    case WM_CLOSE:
        // Goes through closeEvent, so OnClose can still refuse.
        close();
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kCmdFullScreen:
            if (CanFullScreen())
                OnFullScreen();
            return 0;
        case kCmdTicker: ShowTicker(this); return 0;
        case kCmdRadarList: OnWarningListCommand(0); return 0;
        case kCmdConditionList: OnWarningListCommand(1); return 0;
        case kCmdCloseAll: CloseAllViews(true); return 0;
        case kCmdAbout:
            if (aboutCommand)
                aboutCommand();
            return 0;
        case 4104:
            // The drawing-tools bar shows and hides with its button.
            m_wndDrawBar->setVisible(m_wndDrawBar->isHidden());
            return 0;
        default:
            // The frame has the first claim on a command. The view is checked against the registry
            // before use, as it may have closed since it became current.
            if (OnFrameCommand(LOWORD(wParam)))
                return 0;
            // What the frame does not handle goes to the active view.
            if (CTerminalView* v = ViewRegistry().m_currentView; v && ViewRegistry().Contains(v))
                return SendMessage(v->GetViewWindow(), WM_COMMAND, wParam, lParam);
            break;
        }
        break;
    default: break;
    }
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

// Closes the MDI children. With keepPermanent the permanent ones stay open; without it their mark
// is removed first, so that they close like the others.
void CMainFrame::CloseAllViews(bool keepPermanent)
{
    if (!m_mdi)
        return;
    // subWindowList returns a copy, so children can close during the loop.
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        auto* child = dynamic_cast<CChildFrame*>(sub);
        if (child && child->IsPermanent()) {
            if (keepPermanent)
                continue;
            child->SetPermanent(false);
        }
        sub->close();
    }
    // The closed frames go now, so their views leave the registry before
    // anything counts them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Decides whether to offer the daily data at exit: the offer must be configured and wanted, the
// program online, the hour late enough and the local data behind the table's date.
bool CMainFrame::DayDataWanted() const
{
    if (!Shell().connect.dayDataOffer || !UserSettings().NotifyDownLoad || !Shell().online)
        return false;
    int minute = 0;
    // When set, this hook supplies the time in place of the server's clock.
    if (marketMinute) {
        minute = marketMinute();
    } else {
        SYSTEMTIME t{};
        GetServerLocalTime(&t);
        minute = t.wHour * 60 + t.wMinute;
    }
    const bool current = !TableState().notCurrent;
    // The limits are minutes since midnight: 940 is 15:40 and 630 is 10:30. At 15:41 current data
    // passes; data marked not current passes from 10:31. The exact limit itself does not pass.
    if (!((minute > 940 && current) || (minute > 630 && !current)))
        return false;
    // Data already up to the table's date needs no download.
    return GetLastLocalDayDate() < TableState().dataDate;
}

// Lets the window close only when OnClose ran to its end. If the user cancels or the program is
// busy, m_closed stays false and the event is ignored.
void CMainFrame::closeEvent(QCloseEvent* e)
{
    if (m_closed) {
        e->accept();
        return;
    }
    OnClose();
    if (m_closed)
        e->accept();
    else
        e->ignore();
}

// Has two halves: up to m_closing the close can still be refused without a trace on the windows;
// after it the teardown runs through to m_closed.
void CMainFrame::OnClose()
{
    ShellGlobals& g = Shell();
    // Closing the views and running dialogs can bring in another close request; the second one
    // must not start the teardown again.
    if (m_closing)
        return;
    // A long run in a tool window (selection plans, tests) pumps messages:
    // the frame must not go under it.
    if (g.busy || TerminalBusyFlag()) {
        g.quitAfterError = false;
        return;
    }
    g.restartAtExit = false;
    // The traffic meter's monthly limit ends the run: no question may keep it.
    if (QuitWithoutAsking())
        g.quitWithoutQuestions = true;
    // Both questions are skipped for a forced exit and for an exit after an error.
    if (!g.quitWithoutQuestions && !g.quitAfterError) {
        if (UserSettings().HasPopTip) {
            const char* question = "您确定退出本系统吗？";
            const int r = ask ? ask(question, MB_OKCANCEL | MB_ICONQUESTION)
                              : AppMessageBox(GetSafeHwnd(), question, MB_OKCANCEL | MB_ICONQUESTION);
            // Nothing has been torn down yet, so the frame simply carries on.
            if (r != IDOK)
                return;
        }
        // The flags are read again because the message box above runs a message loop, during which
        // a forced exit may have been requested.
        if (!g.restartAtExit && !g.quitWithoutQuestions && !g.quitAfterError && DayDataWanted()) {
            const char* question = "退出前,您是否要下载补全日线数据?\n\n(选股,报表分析,脱机浏览等功能需要日线数据,如果不使用这些功能,不必下载)";
            if (offerDayData)
                offerDayData(question);
            else
                AskAndDownloadHistory(GetSafeHwnd(), question);
        }
    }
    m_closing = true;
    if (INFO_IsConnect())
        INFO_DisConnect();
    // A forced exit during a download first cancels the open modal dialog, so that it does not
    // stay open over the closing frame.
    if (g.quitWithoutQuestions && g.downloadInProgress) {
        if (QWidget* popup = QApplication::activeModalWidget())
            if (auto* w = dynamic_cast<plat::Wnd*>(popup))
                SendMessage(w->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
        g.downloadInProgress = false;
    }
    // Cleared before the views close, so that key handling and resizeEvent already stand still and
    // other code no longer finds the frame through the shell.
    g.mainFrame = nullptr;
    g.frameActive = false;
    TheHqLinkShell().mainFrameUp = false;
    setEnabled(false);
    // Must come before SaveUserSettings, which stores the record filled here, and while the bars
    // still show their state from normal use.
    if (isVisible())
        SaveBarStates();
    if (m_hotKey) {
        UnregisterHotKey(GetSafeHwnd(), kBossHotKey);
        m_hotKey = false;
    }
    try {
        // False closes the permanent views too. The registry is cleared only afterwards, as the
        // views leave it while they close.
        CloseAllViews(false);
        ViewRegistry().Clear();
        ViewRegistry().m_closing = 1;
        if (saveSettings) {
            saveSettings();
        } else {
            SaveUserSettings();
            SaveLayoutFiles();
        }
        INFO_Exit();
        const PrexqModule& prexq = PrexqLibrary();
        if (prexq.handle && prexq.Exit)
            prexq.Exit();
    } catch (...) {
        // Whatever went wrong, the frame still goes.
    }
    // Outside the try block, so the timers are stopped even after an exception.
    for (UINT id : m_timers)
        KillTimer(id);
    m_timers.clear();
    // Set last: it is the sign for closeEvent to accept.
    m_closed = true;
}

// Copies which bars are shown and which tabs are selected into the user settings; writing them to
// disk is left to the caller.
void CMainFrame::SaveBarStates()
{
    // Full-screen mode hides the bars, and without this step they would be stored as hidden.
    LeaveFullScreen();
    UserSettingsRecord& us = UserSettings();
    us.bTreeShow = m_wndTreeBar && !m_wndTreeBar->isHidden() ? 1 : 0;
    us.bRestShow = m_wndAssistBar && !m_wndAssistBar->isHidden() ? 1 : 0;
    // An auto-hiding bar comes and goes by itself, so its present state says nothing about the
    // user's choice and the old setting stays.
    if (!us.AutoHideBar)
        us.bToolBarShow = m_wndToolBar && !m_wndToolBar->isHidden() ? 1 : 0;
    us.bStatusBarShow = m_wndStatusBar && !m_wndStatusBar->isHidden() ? 1 : 0;
    if (m_wndTreeBar)
        us.LastTreeSel = std::max(m_wndTreeBar->GetCurTab(), 0);
    if (m_wndAssistBar)
        us.LastRestSel = std::max(m_wndAssistBar->GetCurTab(), 0);
}

bool CMainFrame::CanFullScreen() const { return m_mdi && m_mdi->activeSubWindow() != nullptr; }

// Switches full-screen mode on or off. m_pFullScreenChild is the mark for the mode: null in normal
// mode, otherwise the child shown.
void CMainFrame::OnFullScreen()
{
    if (m_pFullScreenChild) {
        LeaveFullScreen();
        return;
    }
    if (!CanFullScreen())
        return;
    m_rcFullScreen = QRect();
    UserSettingsRecord& us = UserSettings();
    if (us.FullScreenNotify) {
        CNoticeSwitchDlg dlg(this);
        dlg.message = "切换成全屏模式后,按Ctrl+P键恢复到正常模式";
        dlg.checkText = "总是进行提示";
        dlg.checked = us.FullScreenNotify ? 1 : 0;
        dlg.DoModal();
        us.FullScreenNotify = dlg.checked;
    }
    // Leaves only the permanent views, which can change the active one; the tool bar set and the
    // full-screen child are therefore determined afterwards.
    CloseAllViews(true);
    if (QMdiSubWindow* active = m_mdi->activeSubWindow())
        if (auto* view = dynamic_cast<CTerminalView*>(active->widget()))
            if (dynamic_cast<CPlaceholderView*>(view))
                SendMessage(GetSafeHwnd(), kMsgSetToolBarSet, static_cast<WPARAM>(ToolBarSetOfView(view->GetViewClass())), 0);
    m_pFullScreenChild = m_mdi->activeSubWindow();
    if (!m_pFullScreenChild)
        return;
    // Position, window state and bar visibility are saved before anything is hidden or resized, as
    // LeaveFullScreen restores exactly these values.
    m_wpNormal = geometry();
    m_normalState = windowState();
    m_bTreeBarWasShown = !m_wndTreeBar->isHidden();
    m_bToolBarWasShown = !m_wndToolBar->isHidden();
    m_bStatusBarWasShown = !m_wndStatusBar->isHidden();
    m_wndTreeBar->hide();
    m_wndToolBar->hide();
    m_wndStatusBar->hide();
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect s = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // Set before ApplyTrackSize, which takes the full-screen limit from it. The limit has to grow
    // first, because Qt cuts setGeometry to the maximum size.
    m_rcFullScreen = s;
    ApplyTrackSize();
    setUpdatesEnabled(false);
    setWindowState(Qt::WindowFullScreen);
    setGeometry(s);
    setUpdatesEnabled(true);
    LayoutClient();
}

// Undoes OnFullScreen in reverse. Does nothing in normal mode, so SaveBarStates can call it
// without a test.
void CMainFrame::LeaveFullScreen()
{
    if (!m_pFullScreenChild)
        return;
    m_wndTreeBar->setVisible(m_bTreeBarWasShown);
    m_wndToolBar->setVisible(m_bToolBarWasShown);
    m_wndStatusBar->setVisible(m_bStatusBarWasShown);
    // Cleared before ApplyTrackSize, so that the limit comes from the work area again.
    m_pFullScreenChild = nullptr;
    m_rcFullScreen = QRect();
    ApplyTrackSize();
    setUpdatesEnabled(false);
    setWindowState(m_normalState);
    // A maximised window gets its size from the window system; the saved rectangle is applied only
    // to a window that was in its normal state.
    if (!(m_normalState & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        setGeometry(m_wpNormal);
    setUpdatesEnabled(true);
    LayoutClient();
}

// Returns 1 with the size in full-screen mode. Otherwise it returns 0 and leaves both arguments
// untouched, so the caller must test the result.
int CMainFrame::GetFullScreenSize(int& width, int& height) const
{
    if (!m_pFullScreenChild || m_rcFullScreen.isEmpty())
        return 0;
    width = m_rcFullScreen.width();
    height = m_rcFullScreen.height();
    return 1;
}

// The largest size the window may take: the whole screen in full-screen mode, otherwise the work
// area with a small allowance for the borders. Without a screen there is in effect no limit.
QSize CMainFrame::MaxTrackSize() const
{
    if (IsFullScreen())
        return m_rcFullScreen.size();
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QRect work = screen->availableGeometry();
    // The task bar below the window leaves 4 pixels, at a side 2.
    const bool taskbarBelow = work.bottom() < screen->geometry().bottom();
    // On a 1920 by 1080 screen with a 40-pixel task bar below, the work area of 1920 by 1040 gives
    // 1928 by 1044. With the bar at a side, 1880 by 1080 gives 1888 by 1082.
    return QSize(work.width() + 8, work.height() + (taskbarBelow ? 4 : 2));
}

void CMainFrame::ApplyTrackSize()
{
    const QSize max = MaxTrackSize();
    // On a very small screen the work area can be less than the minimum size; expandedTo keeps the
    // maximum from falling below it.
    setMaximumSize(max.expandedTo(MinTrackSize()));
}

void CMainFrame::CreateWindowButtons()
{
    // Without a caption the menu line carries the window's own buttons:
    // minimise (33065), restore or maximise (33166) and close.
    auto* box = new QWidget(menuBar());
    box->setObjectName(u"WindowButtons"_qs);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 2, 0);
    row->setSpacing(1);
    const HWND self = GetSafeHwnd();
    struct Button {
        const char16_t* name;
        UINT message;
        WPARAM command;
    };
    static const Button kButtons[] = {{u"minimise", WM_COMMAND, kCmdMinimize},
                                      {u"maximise", WM_COMMAND, kCmdRestoreMaximize},
                                      {u"close", WM_CLOSE, 0}};
    for (const Button& b : kButtons) {
        auto* button = new QToolButton(box);
        button->setObjectName(QString::fromUtf16(b.name));
        button->setAutoRaise(true);
        button->setFixedSize(16, 16);
        // A click must not take the focus from the view, since eventFilter follows the focus
        // widget when it handles keys.
        button->setFocusPolicy(Qt::NoFocus);
        // The glyphs are drawn, not taken from a font that may be missing.
        QPixmap face(16, 16);
        face.fill(Qt::transparent);
        {
            // The braces end the painter before the pixmap goes into the icon; a pixmap should not
            // be copied while it is being painted.
            QPainter p(&face);
            p.setPen(QPen(Qt::black, 1.5));
            if (b.message == WM_CLOSE) {
                p.drawLine(4, 4, 11, 11);
                p.drawLine(11, 4, 4, 11);
            } else if (b.command == kCmdMinimize) {
                p.drawLine(4, 11, 11, 11);
            } else {
                p.drawRect(4, 4, 7, 7);
            }
        }
        button->setIcon(QIcon(face));
        // Copied for the lambda, so it holds plain values and no reference to the loop variable.
        const UINT message = b.message;
        const WPARAM command = b.command;
        // Posted, so a close begins only after the button has finished handling its click.
        QObject::connect(button, &QToolButton::clicked, this,
                         [self, message, command] { PostMessage(self, message, command, 0); });
        row->addWidget(button);
    }
    menuBar()->setCornerWidget(box, Qt::TopRightCorner);
    m_windowButtons = box;
}
