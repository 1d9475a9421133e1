#pragma once
// A series of requests over the ticked rows of a list (designations,
// appointment deletions): the confirmation before it, the sending in row
// order, and the marking of each row as its answer comes back.

#include <deque>
#include <functional>
#include <string>

class CWtReportCtrl;

namespace formkit {
class FormBase;
class RequestSeries;
} // namespace formkit

namespace tickedrows {

// Ticks (1) or clears (0) every row, unless every row already is.
void TickAll(CWtReportCtrl* list, int state);

// Before a series: with no row ticked `noneText` is told, with several
// `manyText` is asked. Returns how many rows are ticked, or 0 when nothing
// is to be sent (the form is idle again then). `askEach` tells whether each
// row is to be confirmed by itself (always so for a single row).
int Confirm(formkit::FormBase& form, CWtReportCtrl* list, const std::string& noneText, const std::string& manyText,
            bool& askEach);

enum class Step { Sent, NotSent, Skipped };
enum class After { Running, Finish, Quiet };

// Runs `step` on each ticked row in order while the link holds; the rows
// sent are queued in `outstanding`, a row not sent is highlighted. Rows the
// loop did not reach are skipped. Tells how the series stands afterwards:
// still awaiting answers, over with something to report, or over quietly.
After SendTicked(CWtReportCtrl* list, formkit::RequestSeries& series, std::deque<int>& outstanding, int ticked,
                 const std::function<Step(int row)>& step);

// The row the next answer belongs to (answers come in send order), or -1.
int TakeOutstanding(std::deque<int>& outstanding);

// Shades a row that succeeded, highlights one that failed, and counts it.
void MarkAnswer(CWtReportCtrl* list, formkit::RequestSeries& series, int row, bool ok);

} // namespace tickedrows
