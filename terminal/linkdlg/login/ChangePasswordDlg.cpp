/*
 * Collects the passwords and passes them to RunPasswordChange, which asks, reports and moves the
 * focus through the IPasswordUi methods implemented here. Its outcome decides what happens to the
 * window: Refused and Done close it, while another outcome leaves it open for a new try. Delete
 * mode uses the same controls and the same call, with the new-password rows hidden.
 */
#include "terminal/linkdlg/login/ChangePasswordDlg.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/link/login/SecureAgent.h"

#include <openssl/crypto.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// ConvertText has to come before the decode, which expects code page 950 and not GBK.
QString ShownChangePasswordDlg(const char* gbk)
{
    return plat::DecodeText(950, ConvertText(gbk));
}

} // namespace

CChangePasswordDlg::CChangePasswordDlg(CSecureAgent& agent, const AccountDialogConfig& config,
                                       std::string sessionUser, bool deleteMode, QWidget* parent)
    : plat::Dialog(parent), m_agent(agent), m_config(config), m_user(std::move(sessionUser)), m_delete(deleteMode)
{
    SetItemId(this, IDD);
    setWindowTitle(u"修改密碼"_qs);
    auto* grid = new QGridLayout(this);
    m_heading = new QLabel(u"請輸入原密碼和新密碼:"_qs, this);
    SetItemId(m_heading, IDC_HEADING);
    grid->addWidget(m_heading, 0, 0, 1, 2);
    m_old = plat::AddEditRow(grid, 1, u"原 密 碼:"_qs, IDC_OLD, kPasswordEditMax, true);
    m_new = plat::AddEditRow(grid, 2, u"新 密 碼:"_qs, IDC_NEW, kPasswordEditMax, true, &m_newLabel);
    m_confirm = plat::AddEditRow(grid, 3, u"確認密碼:"_qs, IDC_CONFIRM, kPasswordEditMax, true, &m_confirmLabel);
    const plat::OkCancelButtons buttons = plat::OkCancelRow(this, u"修改"_qs);
    m_ok = buttons.ok;
    grid->addLayout(buttons.row, 4, 0, 1, 2);
}

BOOL CChangePasswordDlg::OnInitDialog()
{
    if (m_delete) {
        m_heading->setText(ShownChangePasswordDlg("将从后端系统中删除当前用户,请输入密码."));
        m_newLabel->hide();
        m_new->hide();
        m_confirmLabel->hide();
        m_confirm->hide();
        m_ok->setText(ShownChangePasswordDlg("删除用户"));
        setWindowTitle(ShownChangePasswordDlg("删除用户"));
    }
    m_old->setFocus();
    // FALSE follows the MFC convention that the handler has placed the focus itself.
    return FALSE;
}

void CChangePasswordDlg::OnOK()
{
    // For the GUEST session the agent keeps the hosts it already has.
    if (m_user != "GUEST")
        m_agent.SetHosts(m_config.host.c_str(), m_config.port, m_config.backupHost.c_str(), m_config.backupPort);
    // The passwords go out as GBK bytes (936). The hidden fields are read in delete mode too, so
    // the call has the same shape in both modes.
    const PasswordOutcome outcome =
        RunPasswordChange(m_agent, *this, m_user, m_delete, plat::EncodeText(936, m_old->text()),
                          plat::EncodeText(936, m_new->text()), plat::EncodeText(936, m_confirm->text()));
    if (outcome == PasswordOutcome::Refused)
        EndDialog(IDCANCEL);
    else if (outcome == PasswordOutcome::Done)
        EndDialog(IDOK);
}

bool CChangePasswordDlg::ConfirmDelete(const char* text)
{
    return AppMessageBox(GetSafeHwnd(), text, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void CChangePasswordDlg::Message(const char* text)
{
    AppMessageBox(GetSafeHwnd(), text, MB_ICONINFORMATION);
}

void CChangePasswordDlg::FocusNewPassword()
{
    m_new->setFocus();
}
