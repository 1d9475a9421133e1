#pragma once
// The modal dialogs of the login and its communication settings: a host
// entry, the authentication-token notice and the bank choice. Each gets
// the dialog as its caller filled it and answers its result. The client
// runs them modally; a test answers them. Without them a caller gets
// IDCANCEL, as if the customer had cancelled, after a trace line.

#include <string>

#include "platform/base/Route.h"
#include "trading/shell/RouteTrace.h"

class CAuthTokenNoticeDlg;
class CChoiceListDlg;
class CHostEntryDlg;

class LoginDialogs : public plat::Routed<LoginDialogs> {
public:
    // IDOK once the entry was stored in connect.cfg.
    virtual int HostEntry(CHostEntryDlg& dialog) = 0;
    virtual int AuthTokenNotice(CAuthTokenNoticeDlg& dialog) = 0;
    // IDOK with the dialog's chosenBank set.
    virtual int BankChoice(CChoiceListDlg& dialog) = 0;

protected:
    ~LoginDialogs() = default;
};

// The route, or null after the trace line that it is missing.
inline LoginDialogs* LoginDialogsOrTrace(const char* dialog)
{
    return RouteOrTrace<LoginDialogs>("no login dialogs provided: the " + std::string(dialog) + " dialog is cancelled\n");
}
