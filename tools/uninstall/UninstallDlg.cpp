/*
 * Runs one uninstall as a modal dialog. OnInitDialog reads the configuration, gives way to an
 * uninstaller already open for the same folder, asks for consent and starts a timer; the first
 * tick then carries out the whole removal inside one OnTimer call. The steps pump messages through
 * a callback during that call, so OnCancel can run nested in it, and m_runState carries the cancel
 * back to them. The closing text stays in m_finalText for the caller to read after the modal run.
 */
#include "tools/uninstall/UninstallDlg.h"

#include "platform/wnd/ProgramWindows.h"
#include "platform/fs/Path.h"
#include "platform/ipc/RegisteredMessage.h"
#include "platform/reg/Registry.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kProgram = "QorUnInstall";
constexpr size_t kMaxFilesNamed = 20;

std::string Fill(const char* format, const std::string& value)
{
    // The value replaces the two characters of "%s", so this size covers the result and its
    // terminator. The format must hold exactly one "%s".
    std::vector<char> out(std::strlen(format) + value.size() + 1);
    std::snprintf(out.data(), out.size(), format, value.c_str());
    return out.data();
}

QString DisplayUninstall(const std::string& big5) { return plat::DecodeText(CP_BIG5, big5.c_str()); }

// The installation folder as the disk knows it (however the command line
// spelt it), so that two starts for the same folder find each other.
std::string InstallationName(const std::string& configPath)
{
    const std::string folder = UninstallFolderOf(configPath);
    const std::string native = plat::ToNativePath(folder.empty() ? std::string(".") : folder);
    char* real = ::realpath(native.c_str(), nullptr);
    // A folder that cannot be resolved keeps the spelling it was given in, so the name is still
    // usable.
    if (!real)
        return native;
    std::string r = real;
    std::free(real);
    return r;
}

} // namespace

CUninstallDlg::CUninstallDlg(const std::string& commandLine, QWidget* parent)
    : plat::Dialog(parent), m_configPath(UninstallConfigPath(commandLine))
{
    setWindowTitle(QString::fromUtf16(u"Qor卸載程序"));
    setFixedSize(360, 130);
    auto* group = new QGroupBox(this);
    group->setGeometry(8, 4, 344, 84);
    auto* label = new QLabel(QString::fromUtf16(u"正在刪除:"), this);
    label->setGeometry(20, 20, 320, 16);
    m_current = new QLabel(this);
    m_current->setGeometry(20, 38, 320, 16);
    SetItemId(m_current, IDC_CURRENT);
    m_progress = new QProgressBar(this);
    m_progress->setGeometry(20, 60, 320, 16);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    SetItemId(m_progress, IDC_PROGRESS);
    auto* cancel = new QPushButton(QString::fromUtf16(u"取消"), this);
    cancel->setGeometry(270, 98, 82, 24);
    cancel->setAutoDefault(false);
    SetItemId(cancel, IDCANCEL);
}

BOOL CUninstallDlg::OnInitDialog()
{
    m_config = ReadUninstallConfig(m_configPath);
    // A missing configuration also reads as an empty title, so a second run after a finished
    // uninstall ends here.
    if (m_config.title.empty()) {
        AppMessageBox(GetSafeHwnd(), "卸载配置文件被破坏或已经卸载，请检查!", MB_ICONERROR | MB_OK);
        EndDialog(IDCANCEL);
        return FALSE;
    }
    // Filled first, converted whole: the title shows in the same script
    // as the text around it.
    m_windowTitle = ConvertText(Fill("卸载%s", m_config.title).c_str());
    const std::string question = Fill("确定要卸载%s吗?", m_config.title);

    // One uninstaller per installation: the first one comes forward
    // instead. The folder is part of the name it is found by, so another
    // installation of the same product is not taken for this one.
    m_instanceName = m_windowTitle + '|' + InstallationName(m_configPath);
    if (HWND other = plat::FindProgramWindow(kProgram, m_instanceName.c_str())) {
        PostMessage(other, RegisterWindowMessageA(kActivateMessage), 0, 0);
        EndDialog(IDCANCEL);
        return FALSE;
    }
    if (AppMessageBox(GetSafeHwnd(), question.c_str(), MB_ICONQUESTION | MB_OKCANCEL) != IDOK) {
        EndDialog(IDCANCEL);
        return FALSE;
    }
    setWindowTitle(DisplayUninstall(m_windowTitle));
    // Registered under the same string the search above uses; the two must stay identical for a
    // later start to find this window.
    plat::RegisterTopLevelWindow(this, kProgram, m_instanceName.c_str());
    // The work waits for a timer tick, so this function can return and the dialog can appear
    // before the long run begins.
    SetTimer(kTimerSteps, 100);
    return TRUE;
}

void CUninstallDlg::ShowItem(const std::string& gbk)
{
    m_current->setText(gbk.empty() ? QString() : DisplayUninstall(ConvertText(gbk.c_str())));
    if (onItemShown)
        onItemShown(gbk);
}

void CUninstallDlg::OnTimer(UINT_PTR id)
{
    if (id != kTimerSteps)
        return;
    // Stopped before the steps start, because they pump messages: a live timer would enter this
    // function again and begin a second run.
    KillTimer(kTimerSteps);
    m_runState = kRunning;
    UninstallCallbacks cb;
    // Called by the steps before each entry. OnCancel may set kCancelAsked while the messages are
    // pumped; it becomes kCancelled here, and later calls keep answering true.
    cb.pumpAndCheckCancel = [this] {
        plat::PumpMessages();
        if (m_runState == kCancelAsked)
            m_runState = kCancelled;
        return m_runState == kCancelled;
    };
    cb.showItem = [this](const std::string& item) { ShowItem(item); };
    cb.setProgress = [this](int percent) { m_progress->setValue(percent); };
    const UninstallOutcome outcome = RunUninstallSteps(m_config, m_configPath, cb);
    // A cancelled run leaves the uninstall entry in the registry and m_finalText empty, so no
    // closing box follows.
    if (outcome.cancelled) {
        EndDialog(IDCANCEL);
        return;
    }
    ShowItem("正在更新注册表...");
    // A title with a separator would name another entry of the list (or the
    // list itself): only this product's own entry goes.
    if (IsSingleKeyName(m_config.title))
        RegDeleteKeyOnlyA(HKEY_LOCAL_MACHINE, (kUninstallKeyBase + m_config.title).c_str());
    ShowItem(std::string());
    m_progress->setValue(100);
    m_runState = kBeforeRun;
    // This handler still runs within the modal loop, so the text set below is in place before the
    // caller can read it.
    EndDialog(IDOK);

    if (outcome.total <= 0) {
        m_finalText = "卸载配置文件被破坏或已经卸载，请检查!";
        m_finalStyle = MB_ICONERROR | MB_OK;
    } else if (outcome.filesLeft.empty() && outcome.refused.empty()) {
        m_finalText = "卸载成功!";
        m_finalStyle = MB_ICONINFORMATION | MB_OK;
    } else {
        // Success only when every listed file is gone.
        auto name = [this](const char* heading, const std::vector<std::string>& list) {
            if (list.empty())
                return;
            if (!m_finalText.empty())
                m_finalText += "\r\n";
            m_finalText += heading;
            // With 25 names the first 20 are listed, followed by a line of dots.
            for (size_t i = 0; i < list.size() && i < kMaxFilesNamed; ++i)
                m_finalText += "\r\n" + list[i];
            if (list.size() > kMaxFilesNamed)
                m_finalText += "\r\n...";
        };
        name("卸载未完成,以下文件未能删除:", outcome.filesLeft);
        name("以下项目不在安装文件夹内,未删除:", outcome.refused);
        m_finalStyle = MB_ICONWARNING | MB_OK;
    }
}

void CUninstallDlg::OnCancel()
{
    if (m_runState != kRunning) {
        KillTimer(kTimerSteps);
        EndDialog(IDCANCEL);
        return;
    }
    // The steps are suspended below this question on the call stack. The answer is only noted; the
    // pump that delivered the click reads it and the steps stop before their next entry.
    if (AppMessageBox(GetSafeHwnd(), "确定要取消卸载吗?", MB_ICONQUESTION | MB_OKCANCEL) == IDOK)
        m_runState = kCancelAsked;
}

LRESULT CUninstallDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER) {
        OnTimer(UINT_PTR(wParam));
        return 0;
    }
    // Zero is excluded so that a lookup yielding no message number cannot match message 0.
    if (message != 0 && message == plat::FindRegisteredMessage(kActivateMessage)) {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}
