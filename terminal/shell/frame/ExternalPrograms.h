#pragma once
// The programs the main frame starts on the user's request (the order-entry
// programs of connect.cfg, the investment program, the updater), the two
// dialogs that ask for a program, and the rules behind the updater's one
// argument. The frame's own steps are CMainFrame members
// (ExternalPrograms.cpp); what can run without a window is here. The two
// dialogs are in ProgramDialogs.h.

#include "terminal/shell/frame/ProgramDialogs.h"

#include "platform/base/Route.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CSpeedTestDlg;
struct VersionNoticeRecord;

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

// What the frame's program steps ask of the user and start. Without one
// (the program provides none) the real dialogs run and the core's
// StartProgram starts; tests provide one that records them.
class ProgramRunner : public plat::Routed<ProgramRunner> {
public:
    virtual int RunPathDialog(CProgramPathDlg& dlg) = 0;
    virtual int RunChooser(CWtChooseDlg& dlg) = 0;
    virtual int RunSpeedTest(CSpeedTestDlg& dlg) = 0;
    // (path, frame window, arguments, trading flag) -> 1 when it started.
    virtual int StartProgram(const std::string& path, uintptr_t handle, const std::string& arguments,
                             int special) = 0;
    // The updater: program, its one argument, the folder; true when started.
    virtual bool StartUpdater(const std::string& program, const std::string& argument,
                              const std::string& folder) = 0;

protected:
    ~ProgramRunner() = default;
};
