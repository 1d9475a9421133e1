#pragma once
// The modal dialogs of the certificate manager and the certificate view:
// the certificate list, the certificate and verification-code prompts, the
// change of a certificate password and the folder choice. The client runs
// them modally; a test answers them. Without them a caller gets IDCANCEL
// (no folder), as if the customer had cancelled, after a trace line.

#include <string>

#include "platform/base/Route.h"
#include "trading/shell/RouteTrace.h"

class CCertListDlg;
class CCertPasswordDlg;
class CChangeCertPwdDlg;
class CVerifyCodeDlg;
class QWidget;

class CertDialogs : public plat::Routed<CertDialogs> {
public:
    // IDOK with the dialog's chosen names filled.
    virtual int CertList(CCertListDlg& dialog) = 0;
    // IDOK with the dialog's password or code filled.
    virtual int CertPassword(CCertPasswordDlg& dialog) = 0;
    virtual int VerifyCode(CVerifyCodeDlg& dialog) = 0;
    virtual int ChangePassword(CChangeCertPwdDlg& dialog) = 0;
    // A folder as a GBK Windows path of at most 256 bytes, "" for none.
    virtual std::string ChooseFolder(const char* titleGbk, QWidget* parent) = 0;

protected:
    ~CertDialogs() = default;
};

// The route, or null after the trace line that it is missing.
inline CertDialogs* CertDialogsOrTrace(const char* dialog)
{
    return RouteOrTrace<CertDialogs>("no certificate dialogs provided: the " + std::string(dialog) + " dialog is cancelled\n");
}
