#pragma once
// The trading client's application object: the order in which the client
// comes up (sockets, configuration, connection and login, the account's
// settings, the trading modules, the page table, the main frame and its
// start function) and the order of the exit steps.

#include "trading/shell/app/PelwoRoutes.h"

#include <string>

class CMainFrame;

class CPelwoApp {
public:
    // The client's version: the title, the updater and the login show it.
    static constexpr float kVersion = 4.29f;
    // The one exit code of a start that did not reach the main window
    // (refused instance, cancelled connection or login, no frame).
    static constexpr int kExitStartFailed = 1;

    CPelwoApp();
    ~CPelwoApp();
    CPelwoApp(const CPelwoApp&) = delete;
    CPelwoApp& operator=(const CPelwoApp&) = delete;

    // InitInstance, the message loop while the main window lives, then
    // ExitInstance; the process's exit code.
    int Run(const std::string& commandLine);
    // True when the main window is up.
    bool InitInstance(const std::string& commandLine);
    int ExitInstance();
    CMainFrame* MainWindow() const { return m_frame; }
    // The program folder (Windows form); empty: the current folder.
    std::string programFolder;

private:
    CPelwoRoutes m_routes;
    CMainFrame* m_frame = nullptr;
    bool m_exited = false;
};

// Colours, the request object and its time-out, then the connection and
// login dialogs, again while the customer goes back to the branch choice.
// 1 when logged in, 0 to quit.
int RunConnectAndLogin();
// Shows the frame after the login: titles, the account's switches, the
// branch notice and the start function of the current page.
void ShowMainWindowAfterLogin(CMainFrame* frame);
