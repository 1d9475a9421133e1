#pragma once
// The login's and the certificate manager's dialogs in the client: each
// runs modally over its parent and answers the button the customer pressed.

#include "trading/shell/certs/CertDialogs.h"
#include "trading/shell/login/LoginDialogs.h"

class CPelwoLoginDialogs final : public LoginDialogs, public CertDialogs {
public:
    int HostEntry(CHostEntryDlg& dialog) override;
    int AuthTokenNotice(CAuthTokenNoticeDlg& dialog) override;
    int BankChoice(CChoiceListDlg& dialog) override;

    int CertList(CCertListDlg& dialog) override;
    int CertPassword(CCertPasswordDlg& dialog) override;
    int VerifyCode(CVerifyCodeDlg& dialog) override;
    int ChangePassword(CChangeCertPwdDlg& dialog) override;
    std::string ChooseFolder(const char* titleGbk, QWidget* parent) override;
};
