#pragma once
// The certificate manager and the authentication-password pages behind the
// login dialog's manager button.

#include "trading/shell/login/WTLoginDlg.h"

class CSecurityManagers final : public LoginManagers {
public:
    void OpenAuthPasswords(bool configuredPages, QWidget* parent) override;
    void OpenCertificates(const std::string& account, QWidget* parent) override;
};
