#include "trading/account/AccountForms.h"

#include <QApplication>

#include "trading/account/QueryCall.h"
#include "trading/account/SeatDesignation.h"
#include "trading/account/WTSelectGDDlg.h"
#include "trading/account/WarrantRiskDlg.h"
#include "trading/account/XlClientInfo.h"
#include "trading/account/PsStatus.h"

void RegisterAccountForms()
{
    RegisterSelectGDForm();
    RegisterQueryCallForm();
    RegisterSpecTradeForm();
    RegisterXlClientInfoForm();
    CPsStatus::SetRiskRunner([] { return RunWarrantRiskDialog(QApplication::activeWindow()); });
}
