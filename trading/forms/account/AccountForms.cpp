/*
 * Registers the account forms through one call and hands CPsStatus a runner for the warrant risk
 * dialog.
 */
#include "trading/forms/account/AccountForms.h"

#include <QApplication>

#include "trading/forms/account/QueryCall.h"
#include "trading/forms/account/SeatDesignation.h"
#include "trading/forms/account/WTSelectGDDlg.h"
#include "trading/forms/account/WarrantRiskDlg.h"
#include "trading/forms/account/XlClientInfo.h"
#include "trading/notices/PsStatus.h"

void RegisterAccountForms()
{
    RegisterSelectGDForm();
    RegisterQueryCallForm();
    RegisterSpecTradeForm();
    RegisterXlClientInfoForm();
    // The parent window is looked up at each run, not at registration.
    CPsStatus::SetRiskRunner([] { return RunWarrantRiskDialog(QApplication::activeWindow()); });
}
