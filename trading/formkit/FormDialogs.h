#pragma once
// The modal dialogs the forms run for an answer: the preorder entry, the
// batch shareholder list, the market choice of a code and the transfer risk
// notice. The client provides them (each run modally); a test answers them
// with its own. Without them a form gets IDCANCEL, as if the customer had
// cancelled, and a trace line saying so.

#include <string>

#include "platform/base/Route.h"
#include "trading/shell/RouteTrace.h"

class CBatchHolderDlg;
class CChoiceDlg;
class CMaidanEntryDlg;
class CTransferRiskDlg;

class FormDialogs : public plat::Routed<FormDialogs> {
public:
    // Each answers the dialog's result: IDOK, IDCANCEL or the button's own.
    virtual int Entry(CMaidanEntryDlg& dialog) = 0;
    virtual int BatchHolder(CBatchHolderDlg& dialog) = 0;
    virtual int Choice(CChoiceDlg& dialog) = 0;
    virtual int TransferRisk(CTransferRiskDlg& dialog) = 0;

protected:
    ~FormDialogs() = default;
};

// The route, or null after the trace line that it is missing.
inline FormDialogs* FormDialogsOrTrace(const char* dialog)
{
    return RouteOrTrace<FormDialogs>("no form dialogs provided: the " + std::string(dialog) + " dialog is cancelled\n");
}
