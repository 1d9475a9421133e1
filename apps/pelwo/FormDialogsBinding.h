#pragma once
// The forms' and the report lists' dialogs in the client: each runs
// modally over its parent and answers the button the customer pressed.

#include "trading/formkit/FormDialogs.h"
#include "trading/shell/controls/ListDialogs.h"

class CPelwoFormDialogs final : public FormDialogs {
public:
    int Entry(CMaidanEntryDlg& dialog) override;
    int BatchHolder(CBatchHolderDlg& dialog) override;
    int Choice(CChoiceDlg& dialog) override;
    int TransferRisk(CTransferRiskDlg& dialog) override;
};

class CPelwoListDialogs final : public ListDialogs {
public:
    int ListExport(CListExportDlg& dialog) override;
    int SummaryConditions(CChoiceListDlg& dialog) override;
};
