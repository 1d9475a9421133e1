// The plug-in's eight exports, its module-wide state and its application
// object. Only the exports leave the library (the rest of the plug-in is
// built with hidden visibility).

#include "shared/BrokerExports.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/data/BrokerIni.h"
#include "account_plugin/data/BusinessCodes.h"
#include "account_plugin/core/HostDataTakeOver.h"
#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/data/TextFields.h"
#include "account_plugin/dialogs/AccountDialogs.h"
#include "account_plugin/dialogs/ClientInfoListDlg.h"
#include "account_plugin/dialogs/DataManagerDlg.h"
#include "account_plugin/net/SocketHelpers.h"
#include "account_plugin/net/TraceLine.h"
#include "account_plugin/panes/AssetChartPane.h"
#include "account_plugin/panes/TablePanes.h"
#include "account_plugin/ui/FlatEdit.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"

#include "platform/gdi/SysColor.h"
#include "platform/ipc/RegisteredMessage.h"

#include <QCoreApplication>

#include <cstring>
#include <string>

#define MOXAVEL_EXPORT extern "C" __attribute__((visibility("default")))

// The object is a function-local static, built on the first call. MoxavelLoaded runs while the
// library loads and can therefore use it whatever the order of other static objects. Every caller
// gets a reference to the same state.
MoxavelModule& Module()
{
    static MoxavelModule module;
    return module;
}

// Runs from the library's load function, before any BROKER_* call can arrive. It sets up tables,
// colours and registrations; the controller, the data client and the ini reader wait for
// BROKER_Init.
int CMoxavelApp::InitInstance()
{
    TraceLine("Moxavel.DLL %s (Line:%d)", __FILE__, __LINE__);
    // The sockets of this platform need no start-up, so loading cannot fail here.
    moxavel::ResetLook();
    // Rebuild follows ResetLook, just as BROKER_Scheme rebuilds after applying new colours: look
    // first, drawing objects second.
    moxavel::PaneGdi().Rebuild();
    ResetBusinessTables();
    CounterMapTable().clear();
    moxavel::SetFlatEditLitColour(GetSysColor(COLOR_BTNSHADOW));
    // Programs that register the same text get the same message number. The controller's
    // destructor broadcasts it and skips the broadcast when the number is 0.
    Module().advanceToolsMessage = RegisterWindowMessageA("Advance Tools for LiCai");
    moxavel::RegisterTablePanes();
    moxavel::RegisterChartPanes();
    moxavel::RegisterAccountDialogs();
    moxavel::RegisterSecurityPicker();
    moxavel::RegisterDataManager();
    return 1;
}

// After a BROKER_Exit the pointers are already null and the deletes do nothing, so both ways of
// closing end in the same state.
int CMoxavelApp::ExitInstance()
{
    MoxavelModule& m = Module();
    // A host that never called BROKER_Exit (it opened only the download)
    // still unloads the library: nothing of the plug-in may run on after it.
    // The controller's windows can only go while the application lives.
    if (QCoreApplication::instance()) {
        delete m.controller;
        m.controller = nullptr;
    }
    delete m.data;
    m.data = nullptr;
    delete m.ini;
    m.ini = nullptr;
    m.hostView = nullptr;
    m.hostWindow = nullptr;
    // Pairs with the Rebuild at load. BROKER_Exit leaves this set in place, so the host can call
    // BROKER_Init again without reloading the library.
    moxavel::PaneGdi().Release();
    TraceLine("Unload Moxavel.DLL %s (Line:%d)", __FILE__, __LINE__);
    return 0;
}

namespace {

// Clears all 256 bytes first, so no tail of a longer earlier path stays behind the new one. A null
// text gives an empty folder.
void CopyFolder(char (&out)[256], const char* text)
{
    std::memset(out, 0, sizeof out);
    CopyTextField(out, text ? text : "");
}

// BROKER_SetZjzh's work; askForData sends the download request when the
// account has no holdings.
void SelectHostAccount(const char* relay, const char* branch, const char* account, bool askForData)
{
    MoxavelModule& m = Module();
    AccountRecord row{};
    row.id = 0;
    CopyTextField(row.relay, relay ? relay : "");
    CopyTextField(row.branch, branch ? branch : "");
    CopyTextField(row.account, account ? account : "");
    // The folder name is built from the three keys, so the same account leads to the same folder:
    // "A1", "0007" and "123" give "A1_0007_123" before SafeFolderName.
    CopyTextField(row.folder, SafeFolderName(FieldString(row.relay) + "_" + FieldString(row.branch) + "_" +
                                             FieldString(row.account)));
    // The order matters: user 0 must exist before it gets an account, and the account before it is
    // selected. In broker mode CBrokerData has no account store, and the two adds and the
    // selection change nothing.
    m.data->AddUser(m.login.loginName, "");
    m.data->currentUser = 0;
    m.data->AddAccount(0, row);
    m.data->SelectAccount(0, 0);
    // Opens the gate in BROKER_ProcessMsg: the login prompts stop and timer and left-click
    // messages go through.
    m.state = 1;
    // With a null destination only the returned number is of use here. SendMessage comes back
    // after the host has handled the request, so the host may call other exports in the meantime.
    if (askForData && m.data->ReadHoldings(0, nullptr) == 0 && m.hostWindow && IsWindow(m.hostWindow))
        SendMessage(m.hostWindow, kHostDownloadMessage, 0, 0);
}

void PaintPrompts(HWND window)
{
    moxavel::CHostDC dc(window);
    if (!dc.canDraw())
        return;
    const CRect client = moxavel::HostClientRect(window);
    dc.FillSolidRect(client, moxavel::ModuleColour(0));
    const COLORREF colour = moxavel::ModuleColour(3);
    moxavel::CPaneGdiSet::TextOutF(nullptr, dc, client.left, client.top, colour, "%s",
                                   "请您先按F11登陆，或先建立自己的帐号登陆!!!");
    moxavel::CPaneGdiSet::TextOutF(nullptr, dc, client.left + 10, client.top + 30, colour, "%s",
                                   "按 ESC 键退出!");
}

} // namespace

// Can be called again: objects that exist are kept and only missing ones are made.
// BROKER_SetLoginName has to come first, because the start mode and the login name are read from
// m.login here.
MOXAVEL_EXPORT int BROKER_Init(plat::Wnd*, int, const char* programFolder, const char* dataFolder,
                               const char* settingsPath, const char*, int, int)
{
    MoxavelModule& m = Module();
    if (!m.controller)
        m.controller = new CLiCaiManager();
    m.controller->configPath = settingsPath ? settingsPath : "";
    // Zeroed on each call, so without a settings path no proxy values of an earlier initialisation
    // remain.
    std::memset(&BrokerProxy(), 0, sizeof(BrokerProxySettings));
    CopyFolder(m.dataRoot, dataFolder);
    // The folder must end in its separator, since file names such as "ywconfig.dat" are appended
    // to it directly. It has to be set before CBrokerData is made, whose constructor reads that
    // file.
    CopyFolder(m.programFolder, programFolder);
    // Noted before the object is made. A new CBrokerData already reports mode 0, so in account
    // mode the comparison of modes alone would find 0 equal to 0 and skip Start.
    const bool fresh = !m.data;
    if (!m.data)
        m.data = new CBrokerData(m.programFolder, m.dataRoot);
    if (!m.ini)
        m.ini = new CBrokerIni();
    m.controller->StartUp();

    m.ini->SetFile(m.controller->configPath.c_str(), "BrokerHost");
    const std::string host = CutWholeChars(m.ini->GetString("IPAddress", "BrokerHost"), 199);
    const int port = m.ini->GetInt("Port", "BrokerHost");
    if (!m.controller->configPath.empty())
        ReadBrokerProxySettings(m.controller->configPath, &BrokerProxy());

    const int mode = m.login.startInBrokerMode ? 1 : 0;
    // Broker mode counts as logged in at once. Account mode leaves the state alone until an
    // account is set or pane kind 4097 is shown.
    if (mode == 1)
        m.state = 1;
    // A second initialisation keeps the running data client and connects again.
    if (fresh || m.data->Mode() != mode) {
        m.data->SetLoginName(m.login.loginName); // broker mode's user list asks for it
        m.data->Start(mode);
    }
    m.controller->brokerMode = mode;
    m.data->Connect(host.c_str(), port);
    return 1;
}

// Returns the length of the name as given plus one, even where the stored copy is cut: "abc" gives
// 4, null gives 1.
MOXAVEL_EXPORT int BROKER_SetLoginName(const char* loginName, int, int startLoggedIn)
{
    MoxavelModule& m = Module();
    std::memset(&m.login, 0, sizeof m.login);
    // The record keeps 59 bytes: a longer name is cut at a whole character.
    CopyTextField(m.login.loginName, loginName ? loginName : "");
    // Only the low byte counts: 1 starts broker mode, 256 becomes 0 and starts account mode.
    m.login.startInBrokerMode = uint8_t(startLoggedIn & 0xFF);
    return int(loginName ? std::strlen(loginName) : 0) + 1;
}

// Remembers the view, because later exports redraw through it, and shows pane 0. The user argument
// 0 tells ShowPane to keep the current user.
MOXAVEL_EXPORT int BROKER_ShowFunc(plat::Wnd* hostView)
{
    MoxavelModule& m = Module();
    if (!hostView || !m.controller)
        return 0;
    m.hostView = hostView;
    if (hostView->GetSafeHwnd() != m.hostWindow)
        m.hostWindow = hostView->GetSafeHwnd();
    m.controller->ShowPane(m.hostWindow, 0, 0, 0);
    return 1;
}

// A result of 0 can also mean that the account was selected but no view is known yet; the pane
// then appears with the next BROKER_ShowFunc.
MOXAVEL_EXPORT int BROKER_SetZjzh(const char* key1, const char* key2, const char* key3, int)
{
    MoxavelModule& m = Module();
    if (!m.data || !m.controller)
        return 0;
    SelectHostAccount(key1, key2, key3, true);
    return m.hostView ? BROKER_ShowFunc(m.hostView) : 0;
}

MOXAVEL_EXPORT int BROKER_SetInvestData(const char* key1, const char* key2, const char* key3,
                                        const char* counterName, int, const char* holdingsPath,
                                        const char* journalPath)
{
    MoxavelModule& m = Module();
    if (!m.data || !m.controller)
        return 0;
    // The host has just handed the account's data over: asking for it again
    // would start the next download of an account without holdings.
    SelectHostAccount(key1, key2, key3, false);
    // Showing comes before the take-over: ShowPane gives the controller its host window, which
    // Reload needs to show the pane again from the newly written files.
    if (m.hostView)
        BROKER_ShowFunc(m.hostView);
    TakeOverHostData(*m.data, counterName, holdingsPath, journalPath);
    if (m.hostView)
        m.controller->Reload();
    return 1;
}

// kPaneColoursChanged is the one message the controller passes on to hidden panes too, so they
// don't come back later in old colours.
MOXAVEL_EXPORT int BROKER_Scheme(tag_OP_Scheme_Color colours, OP_Scheme_FontSlot fonts, tag_OP_Scheme_Menu menu)
{
    moxavel::ApplyScheme(colours, fonts, menu);
    moxavel::PaneGdi().Rebuild();
    MoxavelModule& m = Module();
    if (m.controller)
        m.controller->ProcessMsg(m.hostWindow, kPaneColoursChanged, 0, 0);
    return 1;
}

MOXAVEL_EXPORT LRESULT BROKER_ProcessMsg(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MoxavelModule& m = Module();
    // Until login the prompts take the place of any pane, drawn on the host's view whatever window
    // the message names.
    if (m.hostWindow && message == WM_PAINT && m.state == 0) {
        PaintPrompts(m.hostWindow);
        return 0;
    }
    // Without a login the refresh timer and left clicks stop here, while keys, sizes and commands
    // still reach the controller.
    if (m.state != 1 && (message == WM_TIMER || message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK))
        return 0;
    return m.controller ? m.controller->ProcessMsg(window, message, wParam, lParam) : 0;
}

// The controller goes first because its code reaches the data client through Module(). BROKER_Init
// makes all three objects anew, as it tests for these null pointers.
MOXAVEL_EXPORT int BROKER_Exit(plat::Wnd*)
{
    MoxavelModule& m = Module();
    delete m.controller;
    m.controller = nullptr;
    delete m.data;
    m.data = nullptr;
    delete m.ini;
    m.ini = nullptr;
    CounterMapTable().clear();
    // The view goes with the host's form; nothing may reach it later.
    m.hostView = nullptr;
    m.hostWindow = nullptr;
    return 1;
}
