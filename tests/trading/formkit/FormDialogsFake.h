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

    // The dialogs are run through their common base, so that a test program
    // without the library of a dialog it never shows links (the sanitizer
    // build checks a call's object by the type it is called on).
    int Entry(CMaidanEntryDlg& dialog) override { return Answer(entry, dialog, dialog); }
    int BatchHolder(CBatchHolderDlg& dialog) override
    {
        if (!batchHolder)
            return Modal(dialog);
        Init(dialog);
        // Its show event checks every row, as when it comes up.
        QShowEvent shown;
        QCoreApplication::sendEvent(&dialog, &shown);
        return batchHolder(dialog);
    }
    int Choice(CChoiceDlg& dialog) override { return Answer(choice, dialog, dialog); }
    int TransferRisk(CTransferRiskDlg& dialog) override
    {
        return transferRisk ? transferRisk(dialog) : dialog.DoModal();
    }

private:
    static int Modal(plat::Dialog& dialog) { return dialog.DoModal(); }
    static void Init(plat::Dialog& dialog) { dialog.OnInitDialog(); }
    template <class D>
    static int Answer(const std::function<int(D&)>& answer, D& dialog, plat::Dialog& base)
    {
        if (!answer)
            return Modal(base);
        Init(base);
        return answer(dialog);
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
