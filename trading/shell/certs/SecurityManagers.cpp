/*
 * Each method builds its dialog on the stack, fills the public fields before DoModal, since the
 * dialog works from them, and returns once the user has closed it.
 */
#include "trading/shell/certs/SecurityManagers.h"

#include "trading/link/certs/CertService.h"
#include "trading/shell/certs/AuthPwdManageDlg.h"
#include "trading/shell/certs/CertManagerDlg.h"

void CSecurityManagers::OpenAuthPasswords(bool configuredPages, QWidget* parent)
{
    CAuthPwdManageDlg dlg(parent);
    dlg.pageMode = configuredPages ? 1 : 0;
    dlg.applyPage = g_securityLogin.applyPage;
    dlg.changePage = g_securityLogin.changePage;
    dlg.DoModal();
}

void CSecurityManagers::OpenCertificates(const std::string& account, QWidget* parent)
{
    CCertManagerDlg dlg(parent);
    dlg.accountText = account;
    dlg.DoModal();
}
