#pragma once
// The forms' dialogs in the client: each runs modally over its parent and
// answers the button the customer pressed.

#include "trading/formkit/FormDialogs.h"

class CPelwoFormDialogs final : public FormDialogs {
public:
    int Entry(CMaidanEntryDlg& dialog) override;
    int BatchHolder(CBatchHolderDlg& dialog) override;
    int Choice(CChoiceDlg& dialog) override;
    int TransferRisk(CTransferRiskDlg& dialog) override;
};
