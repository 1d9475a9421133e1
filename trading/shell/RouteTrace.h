#pragma once
// A route a caller can do without: null when the program did not provide
// it, after a trace line that says what is left undone.

#include <string>

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"
#include "platform/sys/SystemInfo.h"

class QWidget;

template <class Route>
Route* RouteOrTrace(const std::string& missing)
{
    Route* route = Route::Get();
    if (!route)
        OutputDebugStringA(missing.c_str());
    return route;
}

// A modal dialog run through its dialogs route (null after the trace line:
// IDCANCEL, as if cancelled): made for parent, set up by fill and answered
// by run.
template <class Dialogs, class Dlg, class Fill>
int RunRoutedDialog(Dialogs* dialogs, int (Dialogs::*run)(Dlg&), QWidget* parent, Fill&& fill)
{
    if (!dialogs)
        return IDCANCEL;
    Dlg dlg(parent);
    fill(dlg);
    return (dialogs->*run)(dlg);
}
