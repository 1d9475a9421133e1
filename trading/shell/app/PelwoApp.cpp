/*
 * Takes the client from process start to a shown main window and back down again. Run calls
 * InitInstance, which loads the configuration, lets RunConnectAndLogin go through the connection
 * and login dialogs, loads settings and modules, builds the page table and creates the frame that
 * ShowMainWindowAfterLogin presents. The steps pass their results on through globals such as
 * g_clientConfig, g_brokerSettings and g_currentPageId, so their order matters. ExitInstance takes
 * it all down, once per start, whether reached from Run or from the destructor.
 */
#include "trading/shell/app/PelwoApp.h"

#include <QApplication>
#include <QElapsedTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/fs/Path.h"
#include "platform/gdi/SysColor.h"
#include "platform/ui/MessageBox.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/transport/WtReconnect.h"
#include "trading/link/WtRequest.h"
#include "trading/link/WtSession.h"
#include "trading/shell/login/GatewayConnectDlg.h"
#include "trading/shell/login/LoginDlgBase.h"
#include "trading/shell/login/RelayConnectDlg.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/login/WTLoginDlg.h"
#include "trading/shell/login/WTLoginModeDlg.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/app/TradeModules.h"
#include "trading/shell/frame/FrameSplitter.h"
#include "trading/shell/frame/MainFrame.h"
#include "trading/shell/frame/PaneViews.h"
#include "trading/shell/settings/PersonalSettings.h"

namespace {

// Started at the top of InitInstance and read by AppendTimingLog, so the logged time includes what
// the customer spends in the dialogs.
QElapsedTimer g_startClock;
constexpr int kMsgLayoutAfterLogin = 0x5570;
// 10,485,760 bytes; a log that has reached this size gets no further entries.
constexpr std::uintmax_t kMaxTimingLog = 10u * 1024 * 1024;

// What the sockets need: the system can make one.
bool SocketsUsable()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    ::close(s);
    return true;
}

// Works for a dialog class with these members. Call it after ApplyBrokerSettings, which the login
// reads through g_brokerSettings, and before DoModal.
template <class Dlg> void SetupLoginDialog(Dlg& d)
{
    d.brokerId = g_brokerSettings.QSUID;
    d.folder = g_clientConfig.programFolder;
    d.newmodemIni = g_clientConfig.newmodemIni;
    d.brokerSettings = g_clientConfig.brokerSettings;
    d.hideSaveZh = g_clientConfig.hideSaveZh;
    // At most ten types are copied: an scCount of 12 gives 10 entries. With none, the dialog keeps
    // the list it was made with.
    if (g_brokerSettings.scCount > 0)
        d.accountTypes.assign(g_brokerSettings.sc, g_brokerSettings.sc + std::min(g_brokerSettings.scCount, 10));
    d.ReadLimits(g_clientConfig.brokerSettings);
}

void AppendTimingLog()
{
    if (!g_brokerSettings.GETTIMELOG)
        return;
    char name[600];
    std::snprintf(name, sizeof name, "%s\\%s.txt", g_clientConfig.programFolder.c_str(), "登陆耗时");
    const std::string path = plat::ToNativePath(name);
    // The error_code overloads do not throw. If file_size fails it returns the largest uintmax_t,
    // which is over the limit, so the entry is skipped.
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) >= kMaxTimingLog)
        return;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out)
        return;
    char line[200];
    std::snprintf(line, sizeof line, "%s\r\n登陆耗时: %lld ms\r\n", g_loginPress.startLine.c_str(),
                  static_cast<long long>(g_startClock.isValid() ? g_startClock.elapsed() : 0));
    out << line;
}

} // namespace

int RunConnectAndLogin()
{
    LoadLinkTimeoutAndColors(GetSysColor(COLOR_BTNFACE));
    ApplyButtonFaceToScheme(GetSysColor(COLOR_BTNFACE));
    // A request object from an earlier call is kept. A new one is stored in g_linkState only once
    // its buffers exist, so no reader finds one without them.
    if (!g_linkState.request) {
        auto* request = new CWtRequest;
        if (!request->AllocBuffers()) {
            delete request;
            return 0;
        }
        g_linkState.request = request;
    }
    // Each round makes fresh dialogs. Another round starts only when CWTLoginDlg ends without IDOK
    // but with backFlag set; cancelling the connection dialog returns 0.
    for (;;) {
        int r;
        if (g_clientConfig.connectionKind == 3) {
            CRelayConnectDlg d;
            r = d.DoModal();
        } else {
            CGatewayConnectDlg d;
            r = d.DoModal();
        }
        if (r != IDOK)
            return 0;
        // The broker settings as the gateway or the relay sent them.
        ApplyBrokerSettings(g_clientConfig.brokerSettings.c_str(), g_clientConfig.newmodemIni.c_str());
        // This login has no way back to the connection dialog: anything but IDOK ends the start.
        if (g_brokerSettings.QSUID == 4) {
            CWTLoginModeDlg d;
            SetupLoginDialog(d);
            return d.DoModal() == IDOK ? 1 : 0;
        }
        CWTLoginDlg d;
        SetupLoginDialog(d);
        if (d.DoModal() == IDOK)
            return 1;
        if (!d.backFlag)
            return 0;
    }
}

void ShowMainWindowAfterLogin(CMainFrame* frame)
{
    if (!frame)
        return;
    PostMessage(*frame, kMsgLayoutAfterLogin, 0, 0);
    frame->update();
    // Runs before show(), so the panes are already switched when the frame appears.
    if (frame->Splitter())
        frame->Splitter()->OnSwitchPage(-1);
    frame->show();
    // Logged right after show(), so the time leaves out the branch notice below.
    AppendTimingLog();
    frame->SetTitles(BuildMainTitle(g_relayConfig.branchName, g_wtSession.customerAccount),
                     BuildShortTitle(g_wtSession.customerAccount));
    frame->raise();
    frame->activateWindow();
    ReadAccountSwitches();
    frame->RegisterQuickHideKey();
    if (!g_branchNotice.text.empty())
        if (FrameDialogs* dialogs = FrameDialogs::Get())
            dialogs->BranchNotice(frame);
    if (!g_brokerSettings.SHOWWELCOMEBMP) {
        OpenPageStartFunction(FindFunctionView(g_currentPageId));
        if (frame->Splitter() && frame->Splitter()->PaneView(1))
            frame->SetActiveView(frame->Splitter()->PaneView(1));
    }
}

CPelwoApp::CPelwoApp() = default;

// After Run this does nothing, because m_exited is set; it serves an owner that called
// InitInstance directly.
CPelwoApp::~CPelwoApp()
{
    ExitInstance();
}

bool CPelwoApp::InitInstance(const std::string& commandLine)
{
    g_startClock.start();
    m_exited = false;
    if (!SocketsUsable()) {
        const std::string text = wtshell::ToDisplayBytes(QString::fromUtf16(u"Windows 通信端口初始化失敗。"));
        MessageBoxA(nullptr, text.c_str(), "Pelwo", MB_OK);
        return false;
    }
    if (!LoadClientConfig(commandLine.c_str(), kVersion, programFolder))
        return false;
    g_programFolder = g_clientConfig.programFolder;
    // The login dialog's manager button opens the certificate manager and
    // the authentication-password pages; the shell steps of the helpers.
    m_routes.Provide();
    if (!RunConnectAndLogin())
        return false;
    LoadTradeSettings();
    g_idleLockInterval = g_tradeSettings.lockMs;
    // The page table takes its module tab from the loaded modules, so they come first.
    // CorrectCurrentPage then needs the finished table, and g_shownPageId copies the corrected
    // page.
    LoadTradeModules(g_clientConfig.programFolder);
    BuildPageTable();
    CorrectCurrentPage();
    g_shownPageId = g_currentPageId;
    ClearFunctionRegistry();
    m_frame = new CMainFrame;
    if (!m_frame->Create()) {
        // Set back to null so that ExitInstance does not delete the frame a second time.
        delete m_frame;
        m_frame = nullptr;
        return false;
    }
    // A lost link is taken up again only while logged in.
    WatchLinkForClose(true);
    ShowMainWindowAfterLogin(m_frame);
    return true;
}

int CPelwoApp::ExitInstance()
{
    if (m_exited)
        return 0;
    // The link watch stops first, so closing the link below is not taken for a lost one. The frame
    // goes before the modules because its views hold the modules' windows.
    m_exited = true;
    WatchLinkForClose(false);
    delete m_frame;
    m_frame = nullptr;
    ReleaseClientResources();
    FreeTradeModules();
    FreeTradingLinkObjects();
    return 0;
}

int CPelwoApp::Run(const std::string& commandLine)
{
    // The login dialogs close before the frame exists, and that must not end the application; the
    // frame's onClosed ends the loop instead.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!InitInstance(commandLine)) {
        ExitInstance();
        return kExitStartFailed;
    }
    m_frame->onClosed = [] { QCoreApplication::quit(); };
    const int r = QApplication::exec();
    ExitInstance();
    return r;
}
