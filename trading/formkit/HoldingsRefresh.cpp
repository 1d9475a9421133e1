/*
 * Revalues a holdings list by asking one quote per row and putting the answered price into that
 * row. SendRevalueQuotes opens the series and reports each row to it as sent or not sent;
 * TakeRevalueAnswer reports each answer as succeeded or failed. The caller's currentRow links the
 * two, as it tells which row an answer belongs to.
 */
#include "trading/formkit/HoldingsRefresh.h"

#include <cstdlib>
#include <string>

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/FormBase.h"
#include "trading/formkit/FormState.h"
#include "trading/formkit/QuotePanel.h"
#include "trading/formkit/RequestSeries.h"
#include "trading/link/ReplyText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtRequest.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/controls/WtReportCtrl.h"

namespace formkit {

bool SendRevalueQuotes(HWND form, DictList& holdings, RequestSeries& series, int rows, short tag, int& currentRow)
{
    // The row count is tested first, so an empty list never begins a series that nothing would
    // end.
    if (rows == 0 || !series.Begin(rows))
        return false;
    currentRow = -1;
    for (int row = 0; row < rows; ++row) {
        COrdicom line(&g_wtDict);
        if (!g_linkState.connection || !g_linkState.request || !holdings.OpenRow(row, line)) {
            series.NotSent();
            continue;
        }
        const int market = std::atoi(DictList::Field(line, 100).c_str());
        const std::string code = DictList::Field(line, 140);
        // The previous row's answer is handled while this send waits for
        // the slot, so the row becomes current only once it went out.
        const bool sent = g_linkState.request->SendQueryQuote(form, market, code.c_str(), tag, 1, 0, 0) > 0;
        if (sent)
            currentRow = row;
        // False means that the series has ended, so the loop leaves without calling AllSent on it.
        if (!series.Went(sent))
            return false;
    }
    series.AllSent();
    return true;
}

void TakeRevalueAnswer(const FormReply& reply, DictList& holdings, RequestSeries& series, int row)
{
    COrdicom rows(&g_wtDict);
    if (reply.HasPayload() && reply.GatewayError() == 0 && reply.Open(rows, 103) && rows.GetReturnNo() == 0 &&
        rows.MoveToLine(1) == 0) {
        series.Succeeded();
        holdings.RevalueRow(row, std::atof(DictList::Field(rows, 949).c_str()));
    } else {
        series.Failed();
    }
    // The slot is released last, because the reply is read from it above; a failed answer releases
    // it too.
    if (reply.HasPayload())
        ReleaseRequestSlot();
}

} // namespace formkit
