// The main frame's outside programs: the order-entry programs with their
// chooser, backup folders and path question, the F9 and investment
// programs, the updater with its one argument, the host speed test, the
// web shortcuts of the tool numbers and the deferred start-up step.

#include "terminal/shell/frame/ExternalPrograms.h"

#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/sys/Process.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/shell/app/ProgramStart.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/hosts/HostProbe.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/link/external/OrderEntryLink.h"
#include "terminal/link/login/SecureAgent.h"
#include "terminal/linkdlg/hosts/SpeedTestDlg.h"
#include "terminal/shell/app/StartupDialogs.h"
#include "terminal/shell/dispatch/Dispatch.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/Notices.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/settings/ProgramSettings.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

std::string ReadCfgText(const char* section, const char* key, const char* def, const std::string& file,
                        size_t size = 256)
{
    // The buffer bounds the value: a longer text is cut to size - 1 bytes, leaving room for the
    // terminator.
    std::vector<char> buf(size, '\0');
    GetPrivateProfileStringA(section, key, def, buf.data(), static_cast<DWORD>(size), file.c_str());
    return buf.data();
}

// The last choice of the program chooser, for the life of the process.
int& LastTradingChoice()
{
    static int choice = 0;
    return choice;
}

int StartWith(const std::string& path, uintptr_t handle, const std::string& arguments, int special)
{
    // A registered runner takes over and gets the path as written in the settings; only the direct
    // start converts it with ProgramFilePath.
    if (ProgramRunner* runner = ProgramRunner::Get())
        return runner->StartProgram(path, handle, arguments, special);
    // Programs are named as the installation names them ("x.exe").
    return StartProgram(plat::ProgramFilePath(path).c_str(), handle, arguments.c_str(), special);
}

int RunPathDialog(CProgramPathDlg& dlg)
{
    ProgramRunner* runner = ProgramRunner::Get();
    return runner ? runner->RunPathDialog(dlg) : dlg.DoModal();
}

} // namespace

// ---- Rules ----

std::vector<int> TradingBackupFolders(const std::string& folder)
{
    std::vector<int> numbers;
    const QDir dir(QString::fromStdString(plat::ToNativePath(folder)));
    for (const QFileInfo& e : dir.entryInfoList({u"*_bak"_qs}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::string name = e.fileName().toStdString();
        if (name.empty() || name[0] == '.')
            continue;
        // atoi reads the leading digits, so "12_bak" gives 12, while "old_bak" gives 0 and is left
        // out.
        const int n = std::atoi(name.c_str());
        if (n > 0 && std::find(numbers.begin(), numbers.end(), n) == numbers.end())
            numbers.push_back(n);
    }
    // Sorting through reverse iterators puts the highest number first, so the cut below keeps the
    // four highest: 3, 5, 7, 9, 12 becomes 12, 9, 7, 5.
    std::sort(numbers.rbegin(), numbers.rend());
    if (numbers.size() > 4)
        numbers.resize(4);
    return numbers;
}

std::string NoticeUpdateAddress(const VersionNoticeRecord& notice)
{
    // At most 118 bytes are taken, and strnlen stops there even when the text has no terminator.
    std::string address(notice.text, strnlen(notice.text, 118));
    if (!notice.carried)
        return address;
    const size_t slash = address.rfind('/');
    const size_t dot = address.rfind('.');
    // A dot before the last slash belongs to a folder or host, not to an extension: "a.b/c" has no
    // file extension to replace and is returned unchanged.
    if (slash == std::string::npos || dot == std::string::npos || dot < slash)
        return address;
    // Only the bare file name survives: in "a/b/pack12.exe" the slash is at 3 and the dot at 10,
    // so six characters from 4 on give "update/pack12.zip".
    return "update/" + address.substr(slash + 1, dot - slash - 1) + ".zip";
}

std::string FixedPackageAddress(const std::string& connectCfg, const std::string& autoUpZip)
{
    const std::string scheme = ReadCfgText("Other", "AutoupScheme", "http://", connectCfg, 16);
    const std::string host = ReadCfgText("Other", "AutoupHost", "www.qorw.com.cn", connectCfg, 128);
    // The parts are joined without separators, so AutoupScheme must bring its own "://" and
    // AutoupHost must not end in a slash.
    return scheme + host + "/products/autoup/" + autoUpZip.substr(0, 254) + ".zip";
}

bool IsUpdaterAddress(const std::string& address)
{
    if (address.empty() || address.size() > 254)
        return false;
    // The bytes are read as unsigned so that those from 0x80 up pass; as negative chars they would
    // count as control characters. '&' is refused because StartUpdater uses it to separate the
    // fields of the argument.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '&')
            return false;
    return true;
}

int32_t PreviousTradingDay(int32_t date)
{
    // The yyyymmdd number is split by division, and one that is not a calendar date comes back
    // unchanged.
    QDate d(date / 10000, date / 100 % 100, date % 100);
    if (!d.isValid())
        return date;
    do
        d = d.addDays(-1);
    while (d.dayOfWeek() >= 6);
    return d.year() * 10000 + d.month() * 100 + d.day();
}

// ---- The frame's steps ----

int CMainFrame::ChooseTradingProgram(const std::string& connectCfg, std::string* path)
{
    // The result is 0 when the chooser is cancelled, 1 for the WTPATH program and c + 1 for the
    // program under WTPATHc. StartTradingProgram relies on this to tell the main entry from the
    // others.
    char buf[256] = {};
    const DWORD got = GetPrivateProfileStringA("EXTERN", "WTPATH", "*****", buf, 255, connectCfg.c_str());
    *path = buf;
    char first[256] = {};
    GetPrivateProfileStringA("EXTERN", "WTPATH1", "", first, 255, connectCfg.c_str());
    // The chooser appears only when WTPATH is not empty and a second program is listed under
    // WTPATH1; otherwise WTPATH is taken without asking.
    if (got == 0 || first[0] == '\0')
        return 1;
    CWtChooseDlg dlg(connectCfg, this);
    dlg.selected = LastTradingChoice();
    ProgramRunner* runner = ProgramRunner::Get();
    const int r = runner ? runner->RunChooser(dlg) : dlg.DoModal();
    if (r != IDOK)
        return 0;
    const int c = dlg.selected;
    LastTradingChoice() = c;
    // Choice 0 has no digit in its key. Choice 2 reads WTPATH2 and returns 3.
    const std::string key = c == 0 ? std::string("WTPATH") : "WTPATH" + std::to_string(c);
    GetPrivateProfileStringA("EXTERN", key.c_str(), "*****", buf, 255, connectCfg.c_str());
    *path = buf;
    return c + 1;
}

void CMainFrame::StartTradingProgram()
{
    const ConnectConfig& cfg = Shell().connect;
    if (!cfg.externWt)
        return;
    const uintptr_t self = reinterpret_cast<uintptr_t>(GetSafeHwnd());
    if (cfg.trumbelDllWt) {
        // With the order-entry library loaded the order module is present:
        // the auxiliary area's trading page may now show its window.
        if (OpenOrderEntryWindow(GetSafeHwnd(), false) && m_wndAssistBar) {
            // A negative index means the auxiliary area has no such page, and then no message is
            // sent.
            const int tab = Shell().assistTabs[9];
            if (plat::Wnd* trading = tab >= 0 ? m_wndAssistBar->GetTabWnd(tab) : nullptr)
                SendMessage(trading->GetSafeHwnd(), 6432, 0, 0);
        }
        return;
    }
    const std::string folder = AppGlobals().programFolder;
    const std::string mainCfg = folder + "connect.cfg";
    // Each round reads connect.cfg again, so a path entered at the end of one round is what the
    // next one tries. The loop ends when a program starts, when the user cancels, or after the
    // share-mode message.
    for (;;) {
        std::string path;
        const int choice = ChooseTradingProgram(mainCfg, &path);
        if (choice == 0)
            return;
        if (StartWith(path, self, "", 1))
            return;
        // A program other than the main one failed: the user goes back to the chooser, without the
        // backup search or the path question, which concern WTPATH alone.
        if (choice > 1)
            continue;
        // Both remaining remedies write a new WTPATH into connect.cfg. In share mode that file is
        // left alone and the user only gets a message.
        if (ProgramSettings().startup.ShareMode != 0) {
            AppMessageBox(GetSafeHwnd(), "执行交易委托程序失败!", MB_OK | MB_ICONERROR);
            return;
        }
        // An older installation kept beside this one may still hold a
        // working order program.
        for (int n : TradingBackupFolders(folder)) {
            const std::string backupCfg = folder + std::to_string(n) + "_bak\\connect.cfg";
            std::string backup;
            if (ChooseTradingProgram(backupCfg, &backup) > 0 && StartWith(backup, self, "", 1)) {
                // The backup's path becomes the main WTPATH, so the next start finds it directly.
                // It is stored only after the program has started.
                WritePrivateProfileStringA("EXTERN", "WTPATH", backup.c_str(), mainCfg.c_str());
                return;
            }
        }
        CProgramPathDlg dlg(this);
        dlg.caption = "外部交易委托程序";
        dlg.prompt = "请输入外部交易委托程序的路径:";
        dlg.path = path;
        if (RunPathDialog(dlg) != IDOK)
            return;
        WritePrivateProfileStringA("EXTERN", "WTPATH", dlg.path.c_str(), mainCfg.c_str());
    }
}

void CMainFrame::StartF9TradingProgram()
{
    const std::string cfg = AppGlobals().programFolder + "connect.cfg";
    const std::string f9 = ReadCfgText("EXTERN", "F9WTPATH", "", cfg);
    // A configured F9 program is tried once and its result is ignored; the ordinary trading
    // program is used only when no F9 path is set.
    if (!f9.empty()) {
        StartWith(f9, reinterpret_cast<uintptr_t>(GetSafeHwnd()), "", 1);
        return;
    }
    StartTradingProgram();
}

void CMainFrame::StartInvestProgram()
{
    if (!UserSettings().ExternInvest) {
        AppMessageBox(GetSafeHwnd(), "繁体版暂不支持此功能!", MB_OK | MB_ICONWARNING);
        return;
    }
    const std::string ini = AppGlobals().userFolder + "user.ini";
    std::string path = ReadCfgText("OTHER", "INVESTPATH", "*****", ini);
    for (;;) {
        if (StartWith(path, reinterpret_cast<uintptr_t>(GetSafeHwnd()), "", 0))
            return;
        CProgramPathDlg dlg(this);
        dlg.caption = "程序路径";
        dlg.prompt = "请输入理财程序的路径:";
        dlg.path = path;
        if (RunPathDialog(dlg) != IDOK)
            return;
        path = dlg.path;
        // The path is stored before it is tried, so the last entry stays in user.ini even if it
        // fails to start. The user then gets the question again with that path filled in.
        WritePrivateProfileStringA("OTHER", "INVESTPATH", path.c_str(), ini.c_str());
    }
}

void CMainFrame::StartUpdater()
{
    const ConnectConfig& cfg = Shell().connect;
    const std::string folder = AppGlobals().programFolder;
    std::string address;
    // The address has two sources: a fixed package built from the settings when automatic updating
    // is off, otherwise the version notice received from the host. Both pass the same check below
    // before use.
    if (cfg.noAutoup) {
        address = FixedPackageAddress(folder + "connect.cfg", cfg.autoUpZip);
    } else {
        VersionNoticeRecord notice{};
        if (!ReadNewVersionNotice(&notice)) {
            AppMessageBox(GetSafeHwnd(), "无相关升级信息.请连接行情主站!", MB_OK | MB_ICONINFORMATION);
            return;
        }
        if (notice.updateKind == 0) {
            AppMessageBox(GetSafeHwnd(), "当前程序已是最新的,不需要升级!", MB_OK | MB_ICONINFORMATION);
            return;
        }
        address = NoticeUpdateAddress(notice);
    }
    // The address came from a server or a settings file: it is one argument
    // of its own, and one that could split or extend the updater's argument
    // is not handed on.
    if (!IsUpdaterAddress(address)) {
        AppMessageBox(GetSafeHwnd(), "无相关升级信息.请连接行情主站!", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The updater gets one argument with three fields split by '&': the address, a fixed word and
    // this program's version.
    const std::string argument = address + "&qorw&" + kProgramVersion;
    const std::string program = folder + "kelvamor.exe";
    if (ProgramRunner* runner = ProgramRunner::Get())
        runner->StartUpdater(program, argument, folder);
    else
        plat::StartProgram(plat::ProgramFilePath(program), {argument}, folder);
}

void CMainFrame::TestHostSpeed()
{
    CSpeedTestDlg dlg(this);
    ProgramRunner* runner = ProgramRunner::Get();
    const int r = runner ? runner->RunSpeedTest(dlg) : dlg.DoModal();
    // OK without a chosen host leaves the settings and the connection as they are.
    if (r != IDOK || dlg.ChosenHost() < 0)
        return;
    HostList& hosts = TheQuoteHostList(0);
    // The choice goes into the list in memory for the reconnect below and into Connect.cfg for
    // later runs.
    hosts.primary = dlg.ChosenHost();
    const std::string cfg = AppGlobals().programFolder + "Connect.cfg";
    WritePrivateProfileStringA("HQHOST", "PrimaryHost", std::to_string(hosts.primary).c_str(), cfg.c_str());
    CHqLink* link = Shell().links[0];
    // A live connection still belongs to the former host, so it is closed and both link states are
    // cleared before Reconnect. The secure agent is closed ahead of the link.
    if (link && link->IsConnected()) {
        if (TheSecureAgent().IsConnected())
            TheSecureAgent().Close();
        link->Disconnect();
        FrameLinks().state[0] = FrameLinks().state[1] = 0;
    }
    autoReconnect = true;
    Reconnect(1);
}

void CMainFrame::OpenWebShortcut(int tool)
{
    if (tool == 938 || tool == 939)
        AppGlobals().webAddress.clear();
    else if (tool == 940)
        AppGlobals().webAddress = ForumPageAddress();
    else
        return;
    // The message carries no address. It has to be set in AppGlobals before this call, and a tool
    // number outside 938 to 940 has already returned.
    SendMessage(GetSafeHwnd(), kMsgGenericAction, 5, static_cast<LPARAM>(-1));
}

void CMainFrame::OnAfterCreate()
{
    const ShellGlobals& g = Shell();
    UserSettingsRecord& us = UserSettings();
    const std::string userIni = AppGlobals().userFolder + "user.ini";
    if (us.StartTips) {
        CTipOfDayDlg tips(AppGlobals().programFolder + "Tips.dat", us.TipFilePos, us.StartTips, this);
        // When the hook is set it receives the dialog in place of DoModal, so nothing blocks here.
        if (afterCreateDialog)
            afterCreateDialog(tips);
        else
            tips.DoModal();
    }
    if (!g.offline) {
        ShowUrgentNotice(0);
        // The noAutoup setting picks one of two paths: the prompt for a new version, or a reminder
        // shown only when it is due.
        if (!g.connect.noAutoup)
            ShowNewVersionPrompt();
        else if (UpgradeReminderDue(g.today, us.LastTime, ProgramSettings().startup.ShareMode,
                                    g.connect.useLocalData, g.connect.littleFluxVersion))
            RunUpgradeReminder(GetSafeHwnd(), g.today, userIni);
    }
    const CHqLink* link = g.links[0];
    if (!(link && link->IsConnected()) || !us.LocalData)
        return;
    // The trading date of the table state is preferred; the shell's day stands in while that date
    // is not yet positive.
    const int32_t current = TableState().tradingDate > 0 ? TableState().tradingDate : g.today;
    const int32_t last = GetLastLocalDayDate();
    if (last >= current)
        return;
    // Time is counted in minutes since midnight, so the limit of 940 below is 15 * 60 + 40, or
    // 15:40. Until then local data reaching the previous trading day is enough and no question is
    // asked.
    int minute = 0;
    if (marketMinute) {
        minute = marketMinute();
    } else {
        SYSTEMTIME t{};
        GetServerLocalTime(&t);
        minute = t.wHour * 60 + t.wMinute;
    }
    // Before the day's close a record of the previous trading day is all
    // there can be.
    if (!g.offline && minute <= 940 && last >= PreviousTradingDay(current))
        return;
    // Reached when the local day data ends before the current day and the exception above does not
    // apply. The offerDayData hook, if set, takes the question instead of the dialog.
    const char* question = "您选择了本地数据模式,经检测,本地日线数据可能不全,\r\n\r\n现在是否要下载补全?\n\n";
    if (offerDayData)
        offerDayData(question);
    else
        AskAndDownloadHistory(GetSafeHwnd(), question);
}
