#pragma once
// The look every form gives its report list: the scheme's colours on the
// list and its header, check boxes, texts kept when rows change, clicks
// sent to the form and the list's title.

#include <string>

#include "platform/wnd/Wnd.h"

class CWtReportCtrl;

namespace formkit {

// The list as a form shows it; checks: the check-box mode.
void SetUpFormList(CWtReportCtrl* list, HWND owner, const std::string& title, int checks = 1);
// 0x5542: the scheme's colours on the list and its header.
void ApplyListColours(CWtReportCtrl* list);
// 0x5547: every row goes.
void EmptyList(CWtReportCtrl* list);

} // namespace formkit
