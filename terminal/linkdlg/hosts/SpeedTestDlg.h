#pragma once
// The host speed test: probes every quote host at once, lists them best
// first with time, load and score, and lets the user pick one. The test
// starts by itself just after the dialog opens and blocks the GUI thread
// while the probes run (each wait is bounded).

#include "platform/ui/Dialog.h"
#include "terminal/link/hosts/SpeedTest.h"

#include <functional>
#include <string>
#include <vector>

class QTabBar;
class QTreeWidget;
class QLabel;

class CSpeedTestDlg : public plat::Dialog {
public:
    static constexpr int IDD = 717;
    enum {
        IDC_TAB = 32954, IDC_LIST = 1755, IDC_START = 1592, IDC_REPORT = 1593, IDC_USE = 1871, IDC_BACK = 1872,
        IDC_STATUS = 1224
    };

    explicit CSpeedTestDlg(QWidget* parent = nullptr);

    // The hosts tested; the global quote list unless set.
    const HostList* hosts = nullptr;
    SpeedTestTimings timings;
    // The report file (native path), empty to give up; a save dialog
    // unless set.
    std::function<std::string()> chooseReportFile;
    // Opens the written report; the desktop unless set.
    std::function<void(const std::string& nativePath)> openReport;

    // After IDOK: the index of the chosen host in the list, else -1.
    int ChosenHost() const { return m_chosen; }
    const std::vector<SpeedTestEntry>& Results() const { return m_results; }
    QTreeWidget* List() const { return m_list; }
    bool Tested() const { return m_tested; }

    BOOL OnInitDialog() override;
    void OnStartTest();
    void OnUseSelected();
    void OnReport();

private:
    void FillUntested();
    void FillResults();
    const HostList& Hosts() const;

    QTabBar* m_tab;
    QTreeWidget* m_list;
    QLabel* m_status;
    std::vector<SpeedTestEntry> m_results;
    int m_chosen = -1;
    bool m_tested = false;
};
