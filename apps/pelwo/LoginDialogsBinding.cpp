/*
 * Runs the login and certificate dialogs it is handed and returns each DoModal result unchanged;
 * the caller keeps the dialog object. ChooseFolder differs: it opens Qt's folder picker itself and
 * returns a path in Windows form, or an empty string for no choice.
 */
#include "apps/pelwo/LoginDialogsBinding.h"

#include <QFileDialog>

#include "platform/fs/Path.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/certs/AuthPwdManageDlg.h"
#include "trading/shell/certs/CertListDlg.h"
#include "trading/shell/certs/CertPasswordDlg.h"
#include "trading/shell/controls/ChoiceListDlg.h"
#include "trading/shell/login/AuthTokenNoticeDlg.h"
#include "trading/shell/login/HostEntryDlg.h"

int CPelwoLoginDialogs::HostEntry(CHostEntryDlg& dialog)
{
    return dialog.DoModal();
}

int CPelwoLoginDialogs::AuthTokenNotice(CAuthTokenNoticeDlg& dialog)
{
    return dialog.DoModal();
}

int CPelwoLoginDialogs::BankChoice(CChoiceListDlg& dialog)
{
    return dialog.DoModal();
}

int CPelwoLoginDialogs::CertList(CCertListDlg& dialog)
{
    return dialog.DoModal();
}

int CPelwoLoginDialogs::CertPassword(CCertPasswordDlg& dialog)
{
    return dialog.DoModal();
}

int CPelwoLoginDialogs::VerifyCode(CVerifyCodeDlg& dialog)
{
    return dialog.DoModal();
}

int CPelwoLoginDialogs::ChangePassword(CChangeCertPwdDlg& dialog)
{
    return dialog.DoModal();
}

// A longer path than the certificate folder key holds is no choice.
std::string CPelwoLoginDialogs::ChooseFolder(const char* titleGbk, QWidget* parent)
{
    const QString dir = QFileDialog::getExistingDirectory(parent, wtshell::DisplayText(titleGbk));
    // Qt returns an empty string when the picker is cancelled.
    if (dir.isEmpty())
        return std::string();
    std::string win = plat::ToWinPath(dir.toStdString());
    // The length is taken after the conversion and in bytes: 256 still passes, while 257 gives the
    // same empty result as a cancel.
    return win.size() > 256 ? std::string() : win;
}
