#pragma once
// What the order forms with a holdings list share: the
// revaluation of every row at its latest price (one quote per row, answer
// 814, in one series).

#include "platform/wnd/Wnd.h"
#include "trading/formkit/FormList.h"

class CWtReportCtrl;

namespace formkit {

class DictList;
class QuotePanel;
class RequestSeries;
struct FormReply;

// Sends one quote (answer 814) per list row for form under its tag; a row
// whose line is gone, or a link that went, counts as failed. currentRow
// takes the row of the request that went out last. False when no series
// began (no rows, or another series runs) or it ended inside the loop.
bool SendRevalueQuotes(HWND form, DictList& holdings, RequestSeries& series, int rows, short tag, int& currentRow);
// An answer 814: the row is revalued at its last price, or counted failed.
void TakeRevalueAnswer(const FormReply& reply, DictList& holdings, RequestSeries& series, int row);

} // namespace formkit
