// The modal dialogs behind the frame's commands that are built so far, with
// the replies of their window slots handed to them while they run, and the
// custom-layout commands that create or import a layout file.

#include "terminal/shell/frame/MainFrame.h"

#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "platform/text/CodePage.h"
#include "shared/ui/AppMessageBox.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/link/download/DataUpdate.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/linkdlg/hosts/CommSettingsDlg.h"
#include "terminal/linkdlg/download/DataUpdateDlg.h"
#include "terminal/linkdlg/download/DownloadDataDlg.h"
#include "terminal/linkdlg/hosts/SysInfoDlg.h"
#include "terminal/shell/app/StartupDialogs.h"
#include "terminal/shell/dispatch/KeyboardGenie.h"
#include "terminal/shell/settings/ProgramSettings.h"
#include "outside/vistome/Vistome.h"
#include "terminal/shell/frame/ShellGlobals.h"
#include "terminal/shell/options/ExternPage.h"
#include "terminal/shell/options/SystemOptions.h"
#include "terminal/shell/options/WarnPages.h"

#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace {

// A dialog that takes the quote replies of its window number.
template <class Dlg>
class CSlotReplyDialog : public Dlg, public QuoteReplyTarget {
public:
    using Dlg::Dlg;
    // Bridges the link's reply interface to the dialog's own handler. The link number is dropped;
    // tag and routing come out of the header, while body and length pass through unchanged.
    void OnQuoteReply(int link, const HqReplyHeader& header, const uint8_t* body, int length) override
    {
        (void)link;
        this->OnHqReply(header.tag, header.routing, body, length);
    }
};

constexpr int kDownloadSlot = 14;
constexpr int kDataUpdateSlot = 16;

bool FrameOnline()
{
    // Connection 0 is the one tested here. A link that has not been created counts as offline,
    // just like one that is not connected.
    const CHqLink* link = Shell().links[0];
    return link && link->IsConnected();
}

// Runs dlg modally holding its window number.
template <class Dlg>
int RunInSlot(QuoteReplyTargets& targets, int window, CSlotReplyDialog<Dlg>& dlg)
{
    // Has to be a named local declared before DoModal: its scope then spans the whole modal loop,
    // which is when the replies for this window number arrive.
    const QuoteReplyRegistration replies(targets, window, &dlg);
    return dlg.DoModal();
}

} // namespace

void CMainFrame::OnDataUpdateCommand()
{
    // Offline, the command ends silently; the download command 9281 below shows a message in the
    // same situation.
    if (!FrameOnline())
        return;
    CSlotReplyDialog<CDataUpdateDlg> dlg(this, nullptr, DataUpdateKindSlot());
    RunInSlot(replyTargets, kDataUpdateSlot, dlg);
}

// Does not test the connection itself. Command 9281 does so before calling, and any other caller
// has to decide for itself whether being offline matters.
void CMainFrame::RunDownloadDialog(bool downloadNow)
{
    CSlotReplyDialog<CDownloadDataDlg> dlg(this);
    dlg.SetDownloadNow(downloadNow);
    RunInSlot(replyTargets, kDownloadSlot, dlg);
}

// True means the command was dealt with here, which includes 9281 refused with a message while
// offline. False means that no dialog ran: an unknown command, or 611 outside debug mode. Each
// dialog is a local that lives until its modal loop ends.
bool CMainFrame::RunDialogCommand(UINT command, int mode)
{
    (void)mode;
    const HWND self = GetSafeHwnd();
    switch (command) {
    case 32958:
    case 9102:
    case 751:
        RunSystemOptions(this, OptionsStartPage(command));
        return true;
    case 33093:
    case 33619:
        RunWarningSheet(this, command);
        return true;
    case 32929:
        RunTradeSettings(this);
        return true;
    case 9272: {
        CCommSettingsDlg dlg(this);
        dlg.DoModal();
        return true;
    }
    case 9281: {
        if (!FrameOnline()) {
            AppMessageBox(self, "请先连接到行情主站!", MB_OK | MB_ICONWARNING);
            return true;
        }
        RunDownloadDialog(false);
        return true;
    }
    case 33299: {
        CSysInfoDlg dlg(this);
        const ShellGlobals& g = Shell();
        const ConnectConfig& cfg = g.connect;
        SysInfoFacts& f = dlg.facts;
        f.programTitle = cfg.titleName.empty() ? std::string("QorW") : cfg.titleName;
        f.startDate = g.startDate;
        char clock[16];
        // The start time is a decimal HHMMSS number: 93005 gives 93005 / 10000 = 9, 930 % 100 = 30
        // and 93005 % 100 = 5, printed as "09:30:05".
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", g.startTime / 10000 % 100, g.startTime / 100 % 100,
                      g.startTime % 100);
        f.startTime = clock;
        // Host and port are filled in only for a live connection; otherwise the quote facts keep
        // the values the dialog constructed them with.
        if (const CHqLink* link = g.links[0]; link && FrameOnline()) {
            f.quote.connected = true;
            f.quote.address = link->GetHost();
            f.quote.port = link->GetPort();
        }
        f.info.enabled = cfg.hasInfo != 0;
        // INFO_IsConnect is not asked at all when the configuration has no information service.
        f.info.connected = f.info.enabled && INFO_IsConnect();
        f.ext.enabled = ProgramSettings().startup.HasDS != 0;
        // "查看通告" opens the urgent notice, the last information item.
        f.urgentNotice = ProgramSettings().urgentFlag != 0;
        dlg.infoItemCount = ProgramSettings().infoMenuCount;
        dlg.runGenieChoice = [](int kind, const std::string& text) { RunKeyboardGenieChoice(kind, text.c_str()); };
        dlg.DoModal();
        return true;
    }
    case 182: {
        UserSettingsRecord& us = UserSettings();
        CTipOfDayDlg dlg(AppGlobals().programFolder + "Tips.dat", us.TipFilePos, us.StartTips, this);
        dlg.DoModal();
        return true;
    }
    case 32799: {
        CInitialLayoutDlg dlg(UserSettings().UserDef_CudPad, this);
        dlg.DoModal();
        return true;
    }
    case 611:
        if (Shell().connect.debugMode) {
            CNewStockDebugDlg dlg(this);
            dlg.DoModal();
            return true;
        }
        return false;
    default: return false;
    }
}

// Prepares the scratch file pad\tmp.spo in the user folder, then tells the Com2 view. The file has
// to be complete before message 6657 goes out, because SendMessage returns only after the view has
// handled it. The hint box comes last, over the prepared view.
void CMainFrame::NewBlankLayout()
{
    // Opening with "wb" truncates, so keys left by an earlier new layout do not mix with the three
    // written below.
    const std::string file = AppGlobals().userFolder + "pad\\tmp.spo";
    // An existing one is emptied.
    if (FILE* f = std::fopen(plat::ToNativePath(file).c_str(), "wb"))
        std::fclose(f);
    WritePrivateProfileStringA("DEAFULTGP", "GPINDEX_VAR1", "51", file.c_str());
    WritePrivateProfileStringA("DEAFULTGP", "GPINDEX_VAR2", "1165", file.c_str());
    WritePrivateProfileStringA("DEAFULTGP", "UnitNum", "1", file.c_str());
    if (CTerminalView* view = GetViewByKind("Com2"))
        SendMessage(view->GetViewWindow(), 6657, 1208, 0);
    AppMessageBox(GetSafeHwnd(), "提示:新建版面时,请点击右键进行操作,\r\n新建完毕后,选择'退出设置版面'", MB_OK);
}

void CMainFrame::ImportLayout()
{
    std::string chosen;
    // A set chooseLayoutFile replaces the file dialog, and false from it means cancelled, like an
    // empty path from the dialog.
    if (chooseLayoutFile) {
        if (!chooseLayoutFile(&chosen))
            return;
    } else {
        const QString path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                          QString::fromUtf16(u"版面定制文件(*.sp)") + u" (*.sp)"_qs);
        if (path.isEmpty())
            return;
        chosen = plat::ToWinPath(path.toStdString());
    }
    // The chosen path is kept in Windows form for CopyFileA; the native form serves to let
    // QFileInfo split off the file name.
    const std::string native = plat::ToNativePath(chosen);
    const std::string name = QFileInfo(QString::fromStdString(native)).fileName().toStdString();
    // Without a name the target would be the pad folder itself.
    if (name.empty())
        return;
    const std::string target = AppGlobals().userFolder + "pad\\" + name;
    // A copy that fails leaves the list as it was, without a message.
    if (!CopyFileA(chosen.c_str(), target.c_str(), FALSE))
        return;
    // Read again after the copy so that the list picks up the imported file.
    LoadCustomLayoutList();
}
