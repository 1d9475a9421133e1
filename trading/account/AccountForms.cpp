/*
 * Calls four form registrations one after another, so that a caller needs one function and one
 * header.
 */
#include "trading/account/AccountForms.h"

#include "trading/account/QueryCall.h"
#include "trading/account/SeatDesignation.h"
#include "trading/account/WTSelectGDDlg.h"
#include "trading/account/XlClientInfo.h"

void RegisterAccountForms()
{
    RegisterSelectGDForm();
    RegisterQueryCallForm();
    RegisterSpecTradeForm();
    RegisterXlClientInfoForm();
}
