/*
 * Gives a report list its colours, check-box mode, owner window and title, and empties it on
 * request.
 */
#include "trading/formkit/FormList.h"

#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace formkit {

void SetUpFormList(CWtReportCtrl* list, HWND owner, const std::string& title, int checks)
{
    ApplyListColours(list);
    list->SetCheckBoxes(checks);
    list->SetKeepText(1);
    list->SetOwnerWindow(owner);
    list->SetTitle(title);
}

void ApplyListColours(CWtReportCtrl* list)
{
    list->SetAllBackColour(wtshell::SchemeColour(4));
    list->GetHeader()->SetTextColour(wtshell::SchemeColour(3));
    list->GetHeader()->SetBackColour(wtshell::SchemeColour(0));
}

void EmptyList(CWtReportCtrl* list)
{
    // With updates off the widget does not repaint while its rows go; leaving them off would
    // freeze its picture.
    list->setUpdatesEnabled(false);
    list->DeleteAllRows();
    list->setUpdatesEnabled(true);
}

} // namespace formkit
