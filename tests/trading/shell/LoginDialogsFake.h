#pragma once
// The login's and the certificate manager's dialogs as the tests answer
// them: each answer a test sets gets what the dialog was filled with; a
// dialog without an answer runs modally, as in the client.

#include <functional>
#include <string>

#include <QWidget>

#include "platform/base/WinTypes.h"
#include "trading/shell/certs/AuthPwdManageDlg.h"
#include "trading/shell/certs/CertDialogs.h"
#include "trading/shell/certs/CertListDlg.h"
#include "trading/shell/certs/CertPasswordDlg.h"
#include "trading/shell/controls/ChoiceListDlg.h"
#include "trading/shell/login/AuthTokenNoticeDlg.h"
#include "trading/shell/login/HostEntryDlg.h"
#include "trading/shell/login/LoginDialogs.h"

namespace shelltest {

class FakeLoginDialogs final : public LoginDialogs {
public:
    std::function<int(int entryNumber, bool relay, const std::string& connectCfg, QWidget* parent)> hostEntry;
    std::function<int(int notice, QWidget* parent)> authTokenNotice;
    // The index of the chosen bank, -1 for Cancel.
    std::function<int(const BankTable& banks, QWidget* parent)> bankChoice;

    int HostEntry(CHostEntryDlg& dialog) override
    {
        if (!hostEntry)
            return dialog.DoModal();
        return hostEntry(dialog.entryNumber, dialog.relayMode, dialog.connectCfg, dialog.parentWidget());
    }
    int AuthTokenNotice(CAuthTokenNoticeDlg& dialog) override
    {
        return authTokenNotice ? authTokenNotice(dialog.notice, dialog.parentWidget()) : dialog.DoModal();
    }
    int BankChoice(CChoiceListDlg& dialog) override
    {
        if (!bankChoice)
            return dialog.DoModal();
        dialog.chosenBank = bankChoice(*dialog.banks, dialog.parentWidget());
        return dialog.chosenBank < 0 ? IDCANCEL : IDOK;
    }
};

class FakeCertDialogs final : public CertDialogs {
public:
    std::function<int(CCertListDlg& dialog)> certList;
    std::function<int(SecurePwdRecord* password)> certPassword;
    std::function<int(std::string* code)> verifyCode;
    std::function<int(const std::string& preselect)> changePassword;
    std::function<std::string(const char* titleGbk)> folder;

    int CertList(CCertListDlg& dialog) override { return certList ? certList(dialog) : dialog.DoModal(); }
    int CertPassword(CCertPasswordDlg& dialog) override
    {
        return certPassword ? certPassword(&dialog.password) : dialog.DoModal();
    }
    int VerifyCode(CVerifyCodeDlg& dialog) override { return verifyCode ? verifyCode(&dialog.code) : dialog.DoModal(); }
    int ChangePassword(CChangeCertPwdDlg& dialog) override
    {
        return changePassword ? changePassword(dialog.preselect) : dialog.DoModal();
    }
    // Without an answer no folder is chosen: the folder dialog is the
    // desktop's, never run in a test.
    std::string ChooseFolder(const char* titleGbk, QWidget*) override { return folder ? folder(titleGbk) : std::string(); }
};

// The test program's fakes, provided from their first use on.
inline FakeLoginDialogs& TestLoginDialogs()
{
    static FakeLoginDialogs dialogs;
    static const bool provided = (LoginDialogs::Provide(&dialogs), true);
    (void)provided;
    return dialogs;
}

inline FakeCertDialogs& TestCertDialogs()
{
    static FakeCertDialogs dialogs;
    static const bool provided = (CertDialogs::Provide(&dialogs), true);
    (void)provided;
    return dialogs;
}

} // namespace shelltest
