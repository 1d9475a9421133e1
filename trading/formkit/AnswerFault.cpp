/*
 * Decides whether an answer's rows can be used and, if not, words the reason. Both the text
 * variant of OpenAnswer and TakeAnswer call the variant that only fills why, so a form gets the
 * same verdict whichever it uses. The first failed check ends the run and names the fault.
 */
#include "trading/formkit/AnswerFault.h"

#include "outside/ordicom/Ordicom.h"
#include "trading/formkit/FormBase.h"
#include "trading/link/ReplyText.h"
#include "trading/link/transport/WtLinkState.h"

namespace formkit {

Fault OpenAnswer(const FormReply& r, COrdicom& rows, int structure, std::string& why)
{
    why.clear();
    if (!r.HasPayload())
        return Fault::NoPayload;
    if (const int error = r.GatewayError()) {
        why = GetGatewayErrorText(error);
        return Fault::Gateway;
    }
    if (!r.Open(rows, structure))
        return Fault::NotOpened;
    // The return number lies in the rows, so Open must come first. Any value but 0 is a refusal
    // here, even the 2 that DictList::TakePage accepts.
    if (rows.GetReturnNo() != 0) {
        why = RefusalReason(rows);
        return Fault::Refused;
    }
    return Fault::None;
}

std::string FaultText(Fault fault, const std::string& why, const FaultTexts& texts)
{
    switch (fault) {
    case Fault::NoPayload: return texts.noPayload;
    case Fault::Gateway: return texts.gatewayHead + why;
    case Fault::NotOpened: return texts.notOpened;
    // None would also land here, so callers test for it first.
    default: return texts.refusedHead + why;
    }
}

Fault OpenAnswer(const FormReply& r, COrdicom& rows, int structure, const FaultTexts& texts, std::string& failure)
{
    std::string why;
    const Fault fault = OpenAnswer(r, rows, structure, why);
    failure = fault == Fault::None ? std::string() : FaultText(fault, why, texts);
    return fault;
}

bool TakeAnswer(FormBase& form, const FormReply& r, COrdicom& rows, int structure, const FaultTexts& texts)
{
    std::string why;
    const Fault fault = OpenAnswer(r, rows, structure, why);
    if (fault == Fault::None)
        return true;
    if (fault != Fault::NoPayload)
        ReleaseRequestSlot();
    // None is 0, so NoPayload (1) takes boxes[0] and Refused (4) takes boxes[3].
    const FaultBox& box = texts.boxes[int(fault) - 1];
    form.Box(FaultText(fault, why, texts), box.icon, box.caption);
    return false;
}

} // namespace formkit
