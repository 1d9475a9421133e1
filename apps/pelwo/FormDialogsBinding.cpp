/*
 * Runs the dialog object it is handed through DoModal and passes the result back unchanged, with
 * no check or mapping of its own. The caller creates and keeps the dialog, so it can still read
 * the object after the call returns.
 */
#include "apps/pelwo/FormDialogsBinding.h"

#include "trading/formkit/ChoiceDlg.h"
#include "trading/orders/BatchHolderDlg.h"
#include "trading/orders/preorders/MaidanEntryDlg.h"
#include "trading/shell/controls/ChoiceListDlg.h"
#include "trading/shell/controls/ListExportDlg.h"
#include "trading/shell/controls/TransferRiskDlg.h"

int CPelwoFormDialogs::Entry(CMaidanEntryDlg& dialog)
{
    return dialog.DoModal();
}

int CPelwoFormDialogs::BatchHolder(CBatchHolderDlg& dialog)
{
    return dialog.DoModal();
}

int CPelwoFormDialogs::Choice(CChoiceDlg& dialog)
{
    return dialog.DoModal();
}

int CPelwoFormDialogs::TransferRisk(CTransferRiskDlg& dialog)
{
    return dialog.DoModal();
}

int CPelwoListDialogs::ListExport(CListExportDlg& dialog)
{
    return dialog.DoModal();
}

int CPelwoListDialogs::SummaryConditions(CChoiceListDlg& dialog)
{
    return dialog.DoModal();
}
