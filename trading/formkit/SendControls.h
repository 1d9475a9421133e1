#pragma once
// The order button (1066) and the mode box or shareholder list (1151) of
// an order form go off while its orders are out and on again after: one
// rule for the batch sell form, the convertible-bond form and the warrant
// exercise view, which all carry these two ids.

namespace formkit {

class FormBase;

enum : int { kSendButtonId = 1066, kSendChoiceId = 1151 };

// enable 1 enables both controls, 0 disables them; a form without one of
// them (or no form) is left alone.
void EnableSendControls(FormBase* form, int enable);

} // namespace formkit
