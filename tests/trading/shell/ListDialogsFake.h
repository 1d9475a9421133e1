#pragma once
// The report lists' dialogs as the tests answer them; a dialog without an
// answer runs modally, as in the client.

#include <functional>

#include "trading/shell/controls/ChoiceListDlg.h"
#include "trading/shell/controls/ListDialogs.h"
#include "trading/shell/controls/ListExportDlg.h"

namespace shelltest {

class FakeListDialogs final : public ListDialogs {
public:
    std::function<int(CListExportDlg& dialog)> listExport;
    std::function<int(CChoiceListDlg& dialog)> summaryConditions;

    int ListExport(CListExportDlg& dialog) override { return listExport ? listExport(dialog) : dialog.DoModal(); }
    int SummaryConditions(CChoiceListDlg& dialog) override
    {
        return summaryConditions ? summaryConditions(dialog) : dialog.DoModal();
    }
};

// The test program's one fake, provided from its first use on.
inline FakeListDialogs& TestListDialogs()
{
    static FakeListDialogs dialogs;
    static const bool provided = (ListDialogs::Provide(&dialogs), true);
    (void)provided;
    return dialogs;
}

} // namespace shelltest
