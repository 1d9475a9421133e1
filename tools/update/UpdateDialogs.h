#pragma once
// What the update run asks of the updater's face: the wizard's modal run
// and, on a 401 or a 407, the user's credentials. The updater's start-up
// provides the wizard, or the plain run where no one is there to answer.

#include "platform/base/Route.h"
#include "tools/update/UpdateState.h"

#include <string>

class UpdateDialogs : public plat::Routed<UpdateDialogs> {
public:
    // The whole run with its pages; returns when it closed, with the run's
    // result.
    virtual int RunWizard(UpdateState& state) = 0;
    // Asked on a 401 (proxy false) or a 407 (proxy true), on the worker's
    // thread: true with the user's entries retries the request, false lets
    // the failure stand. Entries live only in memory.
    virtual bool AskCredentials(UpdateState& state, bool proxy, const std::string& where, std::string& user,
                                std::string& password) = 0;

protected:
    ~UpdateDialogs() = default;
};
