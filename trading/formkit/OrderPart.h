#pragma once
// The answer (804) of one order of a series of orders: batch, split and
// basket orders count it as a success or a failure with a reason.

#include <string>

namespace formkit {

struct FormReply;

// True when the gateway took the order. Otherwise reason takes the
// gateway's error text or the broker's refusal; an answer without data or
// one that does not parse leaves it as it is. A success's contract number
// goes to the order log under SAVEWTINFO. The request slot is released
// when the answer had data (the receive path released it otherwise).
bool TakeSeriesOrderAnswer(const FormReply& reply, std::string& reason);

} // namespace formkit
