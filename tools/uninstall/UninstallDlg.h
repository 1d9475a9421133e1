#pragma once
// The uninstaller's dialog: asks once, then runs the removal steps from its
// timer 16 with a progress bar and the current item; cancel asks again.

#include "platform/ui/Dialog.h"
#include "tools/uninstall/UninstallSteps.h"

#include <functional>
#include <string>

class QProgressBar;
class QLabel;

class CUninstallDlg : public plat::Dialog {
public:
    static constexpr int IDD = 102;
    static constexpr int IDC_PROGRESS = 1002;
    static constexpr int IDC_CURRENT = 1003;
    static constexpr UINT_PTR kTimerSteps = 16;
    // Run states.
    static constexpr int kBeforeRun = -1;
    static constexpr int kRunning = 0;
    static constexpr int kCancelAsked = 1;
    static constexpr int kCancelled = 3;
    // Sent by a second uninstaller of the same product to the first.
    static constexpr const char* kActivateMessage = "QorUnInstall.Activate";

    explicit CUninstallDlg(const std::string& commandLine, QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override {} // Enter does not close it
    void OnCancel() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id);

    // The box to show once the dialog has closed (GBK, its style); empty
    // when there is none.
    const std::string& FinalText() const { return m_finalText; }
    UINT FinalStyle() const { return m_finalStyle; }
    int RunState() const { return m_runState; }
    const std::string& WindowTitleText() const { return m_windowTitle; }
    // Called whenever the current item changes (tests click in between).
    std::function<void(const std::string& item)> onItemShown;

private:
    void ShowItem(const std::string& gbk);

    std::string m_configPath;
    UninstallConfig m_config;
    std::string m_windowTitle; // display bytes
    std::string m_instanceName; // the title and the folder, as registered
    int m_runState = kBeforeRun;
    std::string m_finalText;
    UINT m_finalStyle = 0;
    QProgressBar* m_progress = nullptr;
    QLabel* m_current = nullptr;
};
