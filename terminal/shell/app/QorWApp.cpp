#include "terminal/market/TradeClock.h"
#include "terminal/shell/app/QorWApp.h"

#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/RegisteredMessage.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Process.h"
#include "platform/desktop/OpenUrl.h"
#include "platform/desktop/Screen.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/ui/WindowSkin.h"
#include "shared/controls/ChildFrame.h"
#include "shared/controls/WaitProgressWnd.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "shared/files/FileHelpers.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/shell/app/OutsideLibraries.h"
#include "terminal/userfiles/QuoteTabs.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/userfiles/SmallUserFiles.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewKinds.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/link/login/SecureAgent.h"
#include "terminal/linkdlg/download/DownloadDataDlg.h"
#include "terminal/linkdlg/login/HqLoginDlg.h"
#include "terminal/linkdlg/login/SplashWnd.h"
#include "terminal/shell/app/StartupDialogs.h"
#include "terminal/shell/app/StartupFolders.h"
#include "terminal/shell/frame/AdList.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/frame/ShellServices.h"
#include "terminal/shell/frame/TerminalViews.h"
#include "terminal/shell/settings/ColorSchemes.h"
#include "terminal/shell/settings/LayoutFiles.h"
#include "terminal/shell/settings/OutsideLoaders.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <ctime>

ShellGlobals& Shell()
{
    static ShellGlobals g;
    return g;
}

void SetMainLinkOnline(bool on)
{
    Shell().online = on;
    TradeClock().loggedIn = on;
}

namespace {

std::string WithBackslash(std::string folder)
{
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder;
}

bool Readable(const std::string& winPath)
{
    return plat::FileExists(winPath) && !plat::IsDirectory(winPath);
}

// The terminal loads no trading module; the download dialog runs in the
// frame once it is up, whose reply slot takes the download's replies (a
// dialog run outside it would wait for them for ever).
class TerminalSecurityChecks final : public SecurityCheckHost {
public:
    int TradeStatus() override { return -1; }
    void DownloadHistory(HWND parent) override
    {
        if (CMainFrame* frame = Shell().mainFrame)
            frame->RunDownloadDialog(true);
        else
            CDownloadDataDlg::DownloadNow(parent);
    }
};

TerminalSecurityChecks g_securityChecks;

} // namespace

CQorWApp::CQorWApp() = default;

CQorWApp::~CQorWApp() { ReleaseAll(); }

int CQorWApp::Run(const std::string& commandLine)
{
    int code = 0;
    if (InitInstance(commandLine))
        code = QApplication::exec();
    const int exitCode = ExitInstance();
    return code ? code : exitCode;
}

int CQorWApp::ResetStartupGlobals()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) {
        AppMessageBox(nullptr, "本机时间设置有问题,请检查", MB_OK | MB_ICONERROR);
        return 0;
    }
    ShellGlobals& g = Shell();
    g.today = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    g.startDate = g.today;
    g.startTime = local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
    g.siteMenuTitle = SiteMenuTitle();
    g.msgStock = RegisterWindowMessageA("Stock");
    g.msgQueryTradeStockCode = RegisterWindowMessageA("Query_Trade_Stock_Code");
    g.msgRefreshAllHq = RegisterWindowMessageA("Qor_Refresh_AllHQ");
    g.msgCloseClient = RegisterWindowMessageA("_CLOSECLIENT");
    g.msgInfoDisconnect = RegisterWindowMessageA("InfoDisconnect");
    g.msgFirstStepFail = RegisterWindowMessageA("FirstStepFail");
    g.msgCleanCacheMineTitle = RegisterWindowMessageA("CleanCacheMineTitle");
    LoadCalvix();
    g.advancedQuotes = LoadPrexq() != 0;
    return 1;
}

BOOL CQorWApp::InitInstance(const std::string& commandLine)
{
    ShellGlobals& g = Shell();
    CAppGlobals& ag = AppGlobals();

    // 1. The program folder: the current one, else the executable's.
    std::string current = currentFolder;
    if (current.empty())
        current = plat::ToWinPath(QDir::currentPath().toStdString());
    std::string program = WithBackslash(current);
    if (!Readable(program + "connect.cfg"))
        program = WithBackslash(plat::ToWinPath(QFileInfo(QString::fromStdString(plat::ExecutablePath())).absolutePath().toStdString()));
    ag.programFolder = program;
    plat::SetProgramFolder(program);

    // 2, 8. The connect.cfg and mainver.cfg switches.
    LoadStartupSwitches();
    StartupSwitches& sw = ProgramSettings().startup;
    // The extended markets are on with HasDS until the login says otherwise.
    TableState().extMarketOn = sw.HasDS != 0;

    // 3. One terminal per folder, unless told "nodetect".
    m_mutex = std::make_unique<plat::NamedMutex>(InstanceMutexName(program).c_str());
    if (commandLine != "nodetect" && (!m_mutex->Owned() || m_mutex->AlreadyExists())) {
        if (sw.OnlyOne) {
            AppMessageBox(nullptr, "一个目录下只能运行一个本系统!", MB_OK | MB_ICONERROR);
            m_refused = true;
            return FALSE;
        }
        if (AppMessageBox(nullptr, "您已经在同一目录下运行了相同类型的本系统,继续运行可能会造成冲突.\n是否继续?",
                          MB_OKCANCEL | MB_ICONWARNING) == IDCANCEL) {
            m_refused = true;
            return FALSE;
        }
    }

    // 4. Component start-up, the control container and the 3-D controls are
    // the platform's own and have nothing to do here; the application's
    // profile key and its list of four recent files are kept.
    QCoreApplication::setOrganizationName(QString::fromLatin1(kProfileCompanyKey));
    QCoreApplication::setApplicationName(u"QorW"_qs);
    m_recentFiles = LoadRecentFileList(kRecentFiles);

    // 5. "connect" logs in at once.
    g.autoConnect = commandLine == "connect";

    // 6.
    if (!ResetStartupGlobals())
        return FALSE;

    // 7. The screen: warned, never refused.
    plat::GetScreenSize(g.screenWidth, g.screenHeight);
    if (g.screenWidth < 800 || g.screenHeight < 600)
        MessageBoxA(nullptr,
                          plat::EncodeText(950, plat::DecodeText(936, "提示：建议将显示器的屏幕区域设置为800x600象素以上(推荐为800X600,16位以上增强色)")).c_str(),
                          "", MB_OK | MB_ICONWARNING);
    SetSplashAllowed(1);

    // 8, 9. The user folder by ShareMode.
    sw.HabitPath = WithBackslash(sw.HabitPath.empty() ? program : sw.HabitPath);
    const std::string mac = sw.ShareMode == 1 ? MachineAddressText() : std::string();
    ag.machineAddress = mac;
    std::string user = ChooseUserFolder(sw.ShareMode, sw.HabitPath, program, mac);
    CreateDirectoryA(user.c_str());
    user = WithBackslash(user);
    ag.userFolder = user;
    MakeUserSubfolders(user);

    // 10. The fundamentals data.
    if (sw.HasJBFX) {
        CreateDirectoryA((program + "Fisdat").c_str());
        CreateDirectoryA((program + "CWCfg").c_str());
        m_fundamentalsStarted = LoadFisdat() && (!startFundamentals || startFundamentals());
        if (!m_fundamentalsStarted) {
            AppMessageBox(nullptr, "基本分析初始化失败!", MB_OK | MB_ICONWARNING);
            return FALSE;
        }
    }

    // 11-17. Older files, settings, schemes, layouts, blocks and drawing objects.
    MigrateOldFiles(program, user);
    LoadProgramFolderSettings();
    DeleteFileA((user + "tmp\\TxtFind.dat").c_str());
    DeleteFileA((user + "tmp\\NewsFind.dat").c_str());
    LoadLayoutFiles();
    LoadSchemes();
    ApplyCurrentScheme();
    // 15. The window skin for every window from now on.
    if (UserSettings().ClassXP)
        winskin::SkinControls(nullptr, 1);
    LoadUserBlocks();
    // Block numbers 2 and up are named by the user-block list just read.
    UserBlockNames::Provide(&UserBlockListNames());
    GdiResources().Build();
    LoadDrawnLines();
    DeleteFolderContents((user + "cache\\").c_str());
    LoadCompanyLists();
    MakeProgramDataFolders(program);

    // 18. The links, the agent and the codec.
    m_links[0] = std::make_unique<CHqLink>(0);
    m_links[1] = std::make_unique<CHqLink>(1);
    g.links[0] = m_links[0].get();
    g.links[1] = m_links[1].get();
    m_agent = std::make_unique<CSecureAgent>();
    m_protocol = std::make_unique<CHqProtocol>();
    m_senders[0] = std::make_unique<CHqLinkSender<CHqLink>>(m_links[0].get());
    m_senders[1] = std::make_unique<CHqLinkSender<CHqLink>>(m_links[1].get());
    if (!m_protocol->Init(m_senders[0].get(), m_senders[1].get())) {
        QApplication::quit();
        return FALSE;
    }
    // The views and the frame build their requests through the program's one object.
    SetHqProtocol(m_protocol.get());

    // 19. The modal login.
    int result = IDCANCEL;
    try {
        CHqLoginDlg dlg;
        dlg.autoConnect = g.autoConnect;
        dlg.links[0] = m_links[0].get();
        dlg.links[1] = m_links[1].get();
        dlg.protocol = m_protocol.get();
        dlg.programDir = program;
        dlg.userDir = user;
        HqLinkShell& links = TheHqLinkShell();
        links.loginDialog = dlg.GetSafeHwnd();
        links.replyWindow = dlg.GetSafeHwnd();
        result = runLogin ? runLogin(dlg) : dlg.DoModal();
        links.loginDialog = nullptr;
        g.connect = dlg.Config();
    } catch (...) {
        AppMessageBox(nullptr, "未知错误，请重新连接!", MB_OK | MB_ICONWARNING);
        TheHqLinkShell().loginDialog = nullptr;
        return FALSE;
    }
    if (result == IDCANCEL)
        return FALSE;

    // 20, 21. The security table.
    g.offline = TheLoginSession().offline;
    SetMainLinkOnline(!g.offline);
    TableState().online = g.online;
    // The table carries the base information (capital changes, grades);
    // a view that lacks day data may offer the download dialog.
    BaseInfoSources::Provide(&BaseInfoFiles());
    SecurityCheckHost::Provide(&g_securityChecks);
    m_store = std::make_unique<CStockDataStore>();
    m_store->SetUserFolder(user);
    if (!m_store->LoadStockTables(g.offline ? 1 : 0))
        return FALSE;
    if (TableState().extMarketOn && !m_store->LoadExtMarketCodes())
        for (const char* name : {"dscode.dat", "dstime.dat", "dshq.dat", "dshqex.dat"})
            DeleteFileA((user + "hq_cache\\" + name).c_str());

    // 22-24. Tabs, group lists, advertisements, layouts; the price-break
    // list keeps only known securities; web menus and modules.
    LoadQuoteTabs(1);
    LoadGroupLists();
    LoadAdSettings();
    LoadAdList();
    LoadCustomLayoutList();
    PrunePriceWarnList(Alerts().priceWarn, *m_store);
    LoadWebMenus();
    g.hasModules = ScanModules() > 0;

    // 25, 26. The view kinds and the main frame.
    m_frame = std::make_unique<CMainFrame>();
    // Long operations' wait window disables the frame, whatever window is active.
    CWaitProgressWnd::SetMainWindow(m_frame.get());
    RegisterPlaceholderViewKinds(m_frame.get());
    const UserSettingsRecord& us = UserSettings();
    // Without its own caption the frame is a frameless window.
    if (!us.SimpleMode)
        m_frame->setWindowFlag(Qt::FramelessWindowHint, true);
    m_frame->aboutCommand = [this] { OnAppAbout(); };
    if (!m_frame->LoadFrame())
        return FALSE;

    // 27. Shown maximised; where no window manager maximises it, the frame
    // takes the screen's work area itself.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_frame->setGeometry(screen->availableGeometry());
    m_frame->showMaximized();

    // 28. The first screen: the custom layout named in the settings, else the grid.
    const bool layout = !us.UserDef_CudPad.empty() && FindCustomLayoutIndex(us.UserDef_CudPad.c_str()) >= 0;
    OpenViewByDocName(layout ? "Com2" : "Grid");
    g.firstScreenIsLayout = layout ? 1 : 0;
    if (QMdiSubWindow* sub = m_frame->MdiArea()->activeSubWindow()) {
        if (auto* child = dynamic_cast<CChildFrame*>(sub))
            child->SetPermanent(true);
        if (auto* child = dynamic_cast<plat::Wnd*>(sub))
            g.firstChildFrame = child->GetSafeHwnd();
    }
    if (us.SimpleMode && !layout) {
        OpenViewByDocName("BigMenu");
        if (QMdiSubWindow* sub = m_frame->MdiArea()->activeSubWindow()) {
            if (auto* child = dynamic_cast<CChildFrame*>(sub))
                child->SetPermanent(true);
            if (auto* child = dynamic_cast<plat::Wnd*>(sub))
                g.bigMenuChildFrame = child->GetSafeHwnd();
        }
    }

    // 29.
    m_frame->activateWindow();
    return TRUE;
}

void CQorWApp::OnAppAbout()
{
    const std::string& url = Shell().connect.aboutUrl;
    // Only a web address is opened from the settings, never a program or a file.
    if (!url.empty()) {
        if (plat::IsWebAddress(url))
            plat::OpenUrl(url);
        return;
    }
    CAboutBoxDlg dlg(m_frame.get());
    dlg.DoModal();
}

std::string CQorWApp::RestartProgram() const { return plat::ExecutablePath(); }

int CQorWApp::ExitInstance()
{
    if (m_refused) {
        m_mutex.reset();
        return 0;
    }
    const bool restart = Shell().restartAtExit;
    m_mutex.reset();
    ReleaseAll();
    // The new process starts after this one let go of the mutex; it gets
    // an argument vector, never a shell line.
    if (restart) {
        if (startProgram)
            startProgram(RestartProgram(), AppGlobals().programFolder);
        else
            plat::StartProgram(RestartProgram(), {}, AppGlobals().programFolder);
    }
    return 0;
}

void CQorWApp::ReleaseAll()
{
    ShellGlobals& g = Shell();
    m_frame.reset();
    g.mainFrame = nullptr;
    g.frameActive = false;
    if (m_store) {
        FreeStockDataCaches();
        SaveDrawnLines();
        GdiResources().Release();
    }
    // The fundamentals go whether or not the start got as far as the
    // security table: the library may be loaded all the same.
    if (m_fundamentalsStarted && stopFundamentals)
        stopFundamentals();
    m_fundamentalsStarted = false;
    if (FisdatLibrary().handle)
        FreeFisdat();
    if (m_store) {
        m_store.reset();
        DeleteCalcEngine();
    }
    HqLinkShell& links = TheHqLinkShell();
    links.replyWindow = nullptr;
    links.mainWindow = nullptr;
    links.mainFrameUp = false;
    SetHqProtocol(nullptr);
    SecurityCheckHost::Provide(nullptr);
    m_protocol.reset();
    g.links[0] = g.links[1] = nullptr;
    m_links[0].reset();
    m_links[1].reset();
    m_senders[0].reset();
    m_senders[1].reset();
    m_agent.reset();
    if (winskin::ApplicationSkin())
        winskin::SkinControls(nullptr, 0);
    if (CalvixLibrary().handle)
        FreeCalvix();
    if (PrexqLibrary().handle)
        FreePrexq();
}
