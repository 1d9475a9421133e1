#pragma once
// The modal dialogs of the report lists: the export of a list and the
// summary conditions of a query list. The client runs them modally; a test
// answers them. Without them a caller gets IDCANCEL, as if the customer had
// cancelled, after a trace line.

#include <string>

#include "platform/base/Route.h"
#include "trading/shell/RouteTrace.h"

class CChoiceListDlg;
class CListExportDlg;

class ListDialogs : public plat::Routed<ListDialogs> {
public:
    // IDOK with the dialog's choice and paths set.
    virtual int ListExport(CListExportDlg& dialog) = 0;
    // IDOK with the dialog's condition block set; the quick summary's
    // dialog closes at once.
    virtual int SummaryConditions(CChoiceListDlg& dialog) = 0;

protected:
    ~ListDialogs() = default;
};

// The route, or null after the trace line that it is missing.
inline ListDialogs* ListDialogsOrTrace(const char* dialog)
{
    return RouteOrTrace<ListDialogs>("no list dialogs provided: the " + std::string(dialog) + " dialog is cancelled\n");
}
