#pragma once
// The terminal's application object: its start-up fixes the order in which
// every subsystem comes up (program folder, single-instance guard, folders
// and settings, the links, the modal login, the security table, the view
// kinds, the main frame and the first screen); its exit tears down what
// start-up made and can start the program again.

#include "platform/base/WinTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CHqLink;
class CHqLoginDlg;
class CHqProtocol;
class CMainFrame;
class CSecureAgent;
class CStockDataStore;
class IHqSender;
namespace plat {
class NamedMutex;
}

class CQorWApp {
public:
    CQorWApp();
    ~CQorWApp();
    CQorWApp(const CQorWApp&) = delete;
    CQorWApp& operator=(const CQorWApp&) = delete;

    // The whole program: start-up, the message loop, exit. The exit code.
    int Run(const std::string& commandLine);

    BOOL InitInstance(const std::string& commandLine);
    int ExitInstance();
    // The about command: AboutURL when it is a web address, else the box.
    void OnAppAbout();

    // Test seams: the login dialog's modal run (DoModal unless set); the
    // folder taken as the current one (the process's unless set).
    std::function<int(CHqLoginDlg&)> runLogin;
    std::string currentFolder;
    // Starts the program again at exit (plat::StartProgram unless set).
    std::function<bool(const std::string& program, const std::string& folder)> startProgram;
    // The fundamentals data (connect.cfg [Other] HasJBFX): started on the
    // loaded library at start-up, false ending the start; stopped at exit
    // before the library is freed. Set by the program; unset, the loaded
    // library is all there is.
    std::function<bool()> startFundamentals;
    std::function<void()> stopFundamentals;

    // State, for the shell and tests.
    bool Refused() const { return m_refused; }
    bool HasMutex() const { return m_mutex != nullptr; }
    CMainFrame* MainFrame() const { return m_frame.get(); }
    CStockDataStore* Store() const { return m_store.get(); }
    CHqLink* Link(int i) const { return i == 0 || i == 1 ? m_links[i].get() : nullptr; }
    // The profile's recent files (start-up step 4).
    static constexpr int kRecentFiles = 4;
    const std::vector<std::string>& RecentFiles() const { return m_recentFiles; }
    // The arguments the restart would use (program, folder).
    std::string RestartProgram() const;

private:
    int ResetStartupGlobals();
    void ReleaseAll();

    bool m_refused = false;
    bool m_fundamentalsStarted = false;
    std::vector<std::string> m_recentFiles;
    std::unique_ptr<plat::NamedMutex> m_mutex;
    std::unique_ptr<CHqLink> m_links[2];
    std::unique_ptr<IHqSender> m_senders[2];
    std::unique_ptr<CSecureAgent> m_agent;
    std::unique_ptr<CHqProtocol> m_protocol;
    std::unique_ptr<CStockDataStore> m_store;
    std::unique_ptr<CMainFrame> m_frame;
};
