/*
 * Shows one modal dialog in two forms, picked by m_updateForm when the dialog opens. The
 * constructor builds the controls for both; the caller then sets the public members, and
 * OnInitDialog turns them into the texts on screen. They must therefore be set before DoModal, and
 * a later change to them does not show. The dialog ends with IDCANCEL from the close button or
 * kMsgClose, and with IDOK once the updater has been asked to start.
 */
#include "trading/account/BranchNoticeDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/login/WtLogin.h"
#include "trading/link/WtSession.h"
#include "trading/shell/controls/DlgButton.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/frame/MainFrame.h"

CBranchNoticeDlg::CBranchNoticeDlg(QWidget* parent) : plat::Dialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QString::fromUtf16(u"營業部通告"));
    resize(420, 300);
    auto* column = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    m_edit->setReadOnly(true);
    SetItemId(m_edit, IDC_TEXT);
    column->addWidget(m_edit, 1);
    auto* row = new QHBoxLayout;
    m_dateLabel = new QLabel(QString::fromUtf16(u"截止日期:"), this);
    SetItemId(m_dateLabel, IDC_DATE_LABEL);
    m_date = new QLabel(this);
    SetItemId(m_date, IDC_DATE);
    row->addWidget(m_dateLabel);
    row->addWidget(m_date, 1);
    m_close = new CDlgButton(this);
    m_close->setText(QString::fromUtf16(u"關 閉"));
    SetItemId(m_close, IDC_CLOSE);
    m_upgrade = new CDlgButton(this);
    m_upgrade->setText(QString::fromUtf16(u"升 級"));
    SetItemId(m_upgrade, IDC_UPGRADE);
    // Qt makes a push button in a dialog auto-default, so Enter could press one. With that off,
    // Enter does not start the upgrade by accident.
    for (QPushButton* b : {m_upgrade, m_close}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    column->addLayout(row);
    connect(m_close, &QPushButton::clicked, this, [this] { EndDialog(IDCANCEL); });
    connect(m_upgrade, &QPushButton::clicked, this, [this] { OnUpgrade(); });
}

std::string CBranchNoticeDlg::DateText(int32_t v)
{
    char text[64];
    // 20250105 / 10000 gives 2025, 20250105 / 100 % 100 gives 1 and 20250105 % 100 gives 5. A date
    // of 0 still yields text, with the year padded to four places.
    std::snprintf(text, sizeof(text), "%4d年%d月%d日", int(v / 10000), int(v / 100 % 100), int(v % 100));
    return text;
}

std::string CBranchNoticeDlg::VersionText(uint16_t version)
{
    char text[32];
    // 0x041D splits into 4 and 29. The low byte is printed without padding, so 0x0405 reads V 4.5,
    // not V 4.05.
    std::snprintf(text, sizeof(text), "V %d.%d", version >> 8, version & 0xFF);
    return text;
}

std::string CBranchNoticeDlg::UpdaterArgument(const std::string& package, float clientVersion)
{
    char version[32];
    std::snprintf(version, sizeof(version), "%.2f", double(clientVersion));
    return package + "&pelwo&" + version;
}

BOOL CBranchNoticeDlg::OnInitDialog()
{
    m_edit->setPlainText(wtshell::DisplayText(m_text));
    if (m_updateForm) {
        setWindowTitle(wtshell::DisplayText("自动升级信息"));
        m_dateLabel->setText(wtshell::DisplayText("最新版本:"));
        m_date->setText(wtshell::DisplayText(VersionText(m_version)));
        m_close->setText(wtshell::DisplayText("取消"));
        m_upgrade->show();
        m_upgrade->setEnabled(true);
    } else {
        setWindowTitle(wtshell::DisplayText(m_branchName + " 通告"));
        m_date->setText(wtshell::DisplayText(DateText(m_endDate)));
        m_upgrade->setEnabled(false);
        m_upgrade->hide();
    }
    return TRUE;
}

void CBranchNoticeDlg::OnUpgrade()
{
    // The package comes from the relay: one argument, never a shell line. A
    // failed start is not reported; the dialog closes all the same.
    wtshell::StartShellProgram(g_clientConfig.programFolder + "kelvamor.exe",
                               {UpdaterArgument(m_package, g_wtSession.clientVersion)});
    EndDialog(IDOK);
}

LRESULT CBranchNoticeDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgClose) {
        EndDialog(IDCANCEL);
        return 0;
    }
    return plat::Dialog::OnMessage(message, wParam, lParam);
}

std::string CBranchNoticeDlg::Text() const
{
    return wtshell::ToDisplayBytes(m_edit->toPlainText());
}

// m_date holds the date in the notice form and the version in the update form; the result is that
// value, not the caption in m_dateLabel.
std::string CBranchNoticeDlg::DateLabel() const
{
    return wtshell::ToDisplayBytes(m_date->text());
}

std::string CBranchNoticeDlg::Caption() const
{
    return wtshell::ToDisplayBytes(windowTitle());
}

void ShowBranchNotice(QWidget* frame)
{
    CBranchNoticeDlg dialog(frame);
    dialog.m_text = g_branchNotice.text;
    dialog.m_branchName = g_relayConfig.branchName;
    // The end date follows the notice flag byte.
    const uint8_t* h = g_branchNotice.head;
    // Little-endian: the bytes F9 FD 34 01 give 0x0134FDF9, which is 20250105. Each byte is
    // widened to unsigned before its shift, so a high top byte does not shift into a sign bit.
    dialog.m_endDate = int32_t(uint32_t(h[1]) | uint32_t(h[2]) << 8 | uint32_t(h[3]) << 16 | uint32_t(h[4]) << 24);
    dialog.DoModal();
}

