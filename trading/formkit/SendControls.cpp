/*
 * Switches an order form's send button and choice control on or off together.
 */
#include "trading/formkit/SendControls.h"

#include "trading/formkit/FormBase.h"

namespace formkit {

void EnableSendControls(FormBase* form, int enable)
{
    if (!form)
        return;
    for (int id : {int(kSendButtonId), int(kSendChoiceId)})
        form->EnableItem(id, enable != 0);
}

} // namespace formkit
