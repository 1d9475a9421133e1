/*
 * Runs a registration from one start button. OnOK passes this dialog to RunRegistration as its
 * user interface, and the callbacks open the trading-account and sign-up dialogs, show progress
 * and ask questions. The two step callbacks fill their entry only after IDOK and then wipe the
 * child dialog's password. A completed run leaves the name and password in the public fields.
 */
#include "terminal/linkdlg/login/RegisterUserDlg.h"

#include "platform/text/CodePage.h"
#include "platform/ui/DialogParts.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/TextConvert.h"
#include "terminal/link/login/SecureAgent.h"
#include "terminal/linkdlg/login/SignUpDlg.h"
#include "terminal/linkdlg/login/TradeAccountDlg.h"

#include <openssl/crypto.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Copies hosts and addresses unchanged and turns the integer switches into bools, so a nonzero
// value of whatever size counts as on.
AccountDialogConfig AccountDialogConfigFrom(const ConnectConfig& cfg)
{
    AccountDialogConfig c;
    c.host = cfg.userHostIp;
    c.port = cfg.userHostPort;
    c.backupHost = cfg.userHostBakIp;
    c.backupPort = cfg.userHostBakPort;
    c.miscJyStyle = cfg.miscJyStyle != 0;
    c.hasAutoRelation = cfg.hasAutoRelation != 0;
    c.hasWebRelation = cfg.hasWebRelation != 0;
    c.canDeleteSelf = cfg.canDelMySelf != 0;
    c.webRegisterUrl = cfg.webRegisterUrl;
    c.webUserInfoUrl = cfg.webUserInfoUrl;
    return c;
}

CRegisterUserDlg::CRegisterUserDlg(CSecureAgent& agent, const AccountDialogConfig& config, BranchTable& branches,
                                   std::string programDir, QWidget* parent)
    : plat::Dialog(parent)
    , m_agent(agent)
    , m_config(config)
    , m_branches(branches)
    , m_programDir(std::move(programDir))
{
    SetItemId(this, IDD);
    setWindowTitle(u"注冊新用戶"_qs);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(u"注冊分兩步: 先校驗您的交易帳號, 再填寫注冊信息."_qs, this));
    m_status = new QLabel(this);
    SetItemId(m_status, IDC_STATUS);
    m_status->setMinimumWidth(320);
    column->addWidget(m_status);
    const plat::OkCancelButtons buttons = plat::OkCancelRow(this, u"開始注冊"_qs);
    m_start = buttons.ok;
    column->addLayout(buttons.row);
}

CRegisterUserDlg::~CRegisterUserDlg()
{
    // Cleansing overwrites the bytes before the string releases its memory; freeing alone would
    // leave the password readable there.
    if (!password.empty())
        OPENSSL_cleanse(password.data(), password.size());
}

QString CRegisterUserDlg::StatusText() const
{
    return m_status->text();
}

void CRegisterUserDlg::OnOK()
{
    // The steps open modal dialogs whose event loops can deliver another OK to this one. The flag
    // and the disabled button keep a second run from starting on the same agent.
    if (m_running)
        return;
    m_running = true;
    m_start->setEnabled(false);
    m_agent.SetHosts(m_config.host.c_str(), m_config.port, m_config.backupHost.c_str(), m_config.backupPort);
    std::string name, pwd;
    const bool done = RunRegistration(m_agent, *this, &name, &pwd);
    // Closed after success and failure alike. After a failure the dialog stays open with its
    // button enabled, so the user can start again.
    m_agent.Close();
    m_start->setEnabled(true);
    m_running = false;
    if (done) {
        userName = name;
        password = pwd;
        OPENSSL_cleanse(pwd.data(), pwd.size());
        EndDialog(IDOK);
    }
}

bool CRegisterUserDlg::RunTradeAccount(TradeAccountEntry* entry)
{
    CTradeAccountDlg dlg(m_branches, m_programDir, this);
    dlg.miscJyStyle = m_config.miscJyStyle;
    if (dlg.DoModal() != IDOK)
        return false;
    // The table belongs to the caller, so the branch chosen here is preselected when the step
    // opens again.
    m_branches.primary = dlg.chosenBranch;
    *entry = dlg.entry;
    OPENSSL_cleanse(dlg.entry.password.data(), dlg.entry.password.size());
    return true;
}

bool CRegisterUserDlg::RunSignUp(SignUpEntry* entry)
{
    CSignUpDlg dlg(this);
    dlg.hasAutoRelation = m_config.hasAutoRelation;
    dlg.hasWebRelation = m_config.hasWebRelation;
    if (dlg.DoModal() != IDOK)
        return false;
    *entry = dlg.entry;
    OPENSSL_cleanse(dlg.entry.password.data(), dlg.entry.password.size());
    return true;
}

void CRegisterUserDlg::Status(const char* text)
{
    SetDlgItemText(IDC_STATUS, ConvertText(text));
}

bool CRegisterUserDlg::AskReplaceUser(const char* text)
{
    // No is the default button, so a hasty Enter does not replace a user.
    return AppMessageBox(GetSafeHwnd(), text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void CRegisterUserDlg::Error(const char* text)
{
    AppMessageBox(GetSafeHwnd(), text, MB_ICONERROR);
}
