#pragma once
// The programs the main frame starts on the user's request (the order-entry
// programs of connect.cfg, the investment program, the updater), the two
// dialogs that ask for a program, and the rules behind the updater's one
// argument. The frame's own steps are CMainFrame members
// (ExternalPrograms.cpp); what can run without a window is here.

#include "platform/ui/Dialog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CSpeedTestDlg;
class QLineEdit;
class QTreeWidget;
struct VersionNoticeRecord;

// Dialog 424 "程序路徑": a prompt and a path, with a file chooser.
class CProgramPathDlg : public plat::Dialog {
public:
    static constexpr int IDD = 424;
    enum { IDC_PROMPT = 1343, IDC_PATH = 1324, IDC_BROWSE = 1603 };
    static constexpr int kPathMax = 255;

    explicit CProgramPathDlg(QWidget* parent = nullptr);
    // Set before DoModal (GBK): the caption ("程序路径" when empty), the
    // prompt and the path; the path is read back after IDOK.
    std::string caption;
    std::string prompt;
    std::string path;
    // The file chooser of "瀏覽..." (native path; empty: given up); a file
    // dialog unless set.
    std::function<std::string()> chooseFile;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnBrowse();

private:
    QLineEdit* m_edit;
};

// Dialog 637 "委托程序選擇": the order programs of a connect.cfg, one row
// each; the row's data is its index (0 the main program).
class CWtChooseDlg : public plat::Dialog {
public:
    static constexpr int IDD = 637;
    enum { IDC_LIST = 1818 };

    explicit CWtChooseDlg(std::string connectCfg, QWidget* parent = nullptr);
    int selected = 0; // preselected, and the choice after IDOK

    BOOL OnInitDialog() override;
    void OnOK() override;
    QTreeWidget* List() const { return m_list; }

private:
    std::string m_cfg;
    QTreeWidget* m_list;
};

// Numbers of the "<n>_bak" folders of a folder, highest first, at most four
// (names without a leading number, files and hidden entries are skipped).
std::vector<int> TradingBackupFolders(const std::string& folder);

// The updater's address from the new-version notice: the address at byte 5,
// or with the whole-package flag "update/" + the file name after the last
// "/" without its extension + ".zip" (kept as it is without a "/" or ".").
std::string NoticeUpdateAddress(const VersionNoticeRecord& notice);
// The fixed package address of NoAutoup: scheme and host from connect.cfg
// [Other] AutoupScheme and AutoupHost, the path, AutoUpZip and ".zip".
std::string FixedPackageAddress(const std::string& connectCfg, const std::string& autoUpZip);
// An address that may become the updater's argument: not empty, at most 254
// characters, no blank, quotation mark, "&" or control character.
bool IsUpdaterAddress(const std::string& address);

// The weekday before a yyyymmdd date (Saturdays and Sundays skipped).
int32_t PreviousTradingDay(int32_t date);

// What the frame's program steps ask of the user and start; the real
// dialogs and the core's StartProgram unless set (tests record them).
struct ExternalProgramHooks {
    std::function<int(CProgramPathDlg&)> runPathDialog;
    std::function<int(CWtChooseDlg&)> runChooser;
    std::function<int(CSpeedTestDlg&)> runSpeedTest;
    // (path, frame window, arguments, trading flag) -> 1 when it started.
    std::function<int(const std::string& path, uintptr_t handle, const std::string& arguments, int special)>
        startProgram;
    // The updater: program, its one argument, the folder; true when started.
    std::function<bool(const std::string& program, const std::string& argument, const std::string& folder)>
        startUpdater;
};
ExternalProgramHooks& ExternalPrograms();
