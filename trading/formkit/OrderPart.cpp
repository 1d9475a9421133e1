/*
 * Turns the answer to one order of a series into accepted or not, with a reason where the gateway
 * or broker gave one. The gateway error is tested first, so the rows are opened for an answer
 * without one.
 */
#include "trading/formkit/OrderPart.h"

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/DictList.h"
#include "trading/formkit/FormBase.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/OrderLog.h"
#include "trading/link/ReplyText.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"

namespace formkit {

bool TakeSeriesOrderAnswer(const FormReply& reply, std::string& reason)
{
    if (!reply.HasPayload())
        return false;
    bool ok = false;
    COrdicom rows(&g_wtDict);
    if (reply.GatewayError() != 0) {
        reason = GetGatewayErrorText(reply.GatewayError());
    } else if (reply.Open(rows, 203)) {
        if (rows.GetReturnNo() != 0) {
            reason = RefusalReason(rows);
        } else {
            ok = true;
            rows.MoveToLine(1);
            if (g_tradeSettings.saveWtInfo) {
                char error[100] = {};
                // The result is set before this call and the error buffer is not read, so the
                // log's outcome can't turn an accepted order into a failure.
                AppendOrderLog(DictList::Field(rows, 146).c_str(), 0, error);
            }
        }
    }
    ReleaseRequestSlot();
    return ok;
}

} // namespace formkit
