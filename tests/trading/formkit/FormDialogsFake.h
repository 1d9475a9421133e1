#pragma once
// The forms' dialogs as the tests answer them. An answer gets the dialog
// initialised as its modal run would show it and returns the button; a
// dialog without an answer runs modally, as in the client.

#include <functional>

#include <QCoreApplication>
#include <QShowEvent>

#include "platform/base/Route.h"
#include "trading/formkit/ChoiceDlg.h"
#include "trading/formkit/FormDialogs.h"
#include "trading/orders/BatchHolderDlg.h"
#include "trading/orders/preorders/MaidanEntryDlg.h"
#include "trading/shell/controls/TransferRiskDlg.h"

namespace formtest {

class FakeFormDialogs final : public FormDialogs {
public:
    std::function<int(CMaidanEntryDlg&)> entry;
    std::function<int(CBatchHolderDlg&)> batchHolder;
    std::function<int(CChoiceDlg&)> choice;
    std::function<int(CTransferRiskDlg&)> transferRisk;

    int Entry(CMaidanEntryDlg& dialog) override
    {
        if (!entry)
            return dialog.DoModal();
        dialog.OnInitDialog();
        return entry(dialog);
    }
    int BatchHolder(CBatchHolderDlg& dialog) override
    {
        if (!batchHolder)
            return dialog.DoModal();
        dialog.OnInitDialog();
        // Its show event checks every row, as when it comes up.
        QShowEvent shown;
        QCoreApplication::sendEvent(&dialog, &shown);
        return batchHolder(dialog);
    }
    int Choice(CChoiceDlg& dialog) override
    {
        if (!choice)
            return dialog.DoModal();
        dialog.OnInitDialog();
        return choice(dialog);
    }
    int TransferRisk(CTransferRiskDlg& dialog) override
    {
        return transferRisk ? transferRisk(dialog) : dialog.DoModal();
    }
};

// The test program's one fake, provided from its first use on.
inline FakeFormDialogs& Dialogs()
{
    static FakeFormDialogs dialogs;
    static const bool provided = (FormDialogs::Provide(&dialogs), true);
    (void)provided;
    return dialogs;
}

} // namespace formtest
