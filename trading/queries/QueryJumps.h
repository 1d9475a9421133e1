#pragma once
// What the query form's jump buttons ask of the client: the sell form of the
// current page or the fund redemption form, opened with the code of the
// chosen row. The client provides it at start-up; without it a jump opens
// nothing.

#include "platform/base/Route.h"
#include "trading/shell/dispatch/FunctionForm.h"

class QueryJumps : public plat::Routed<QueryJumps> {
public:
    // Function 3001 on the current page's function view.
    virtual void OpenSellForm(const dispatch::HandedCode& handed) = 0;
    // The fund page's redemption form (3017).
    virtual void OpenRedemptionForm(const dispatch::HandedCode& handed) = 0;

protected:
    ~QueryJumps() = default;
};
