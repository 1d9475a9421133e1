#pragma once
// The client's one progress in the main frame's status bar ("%d/%d"), which
// every form with a series of requests reports to: begun with the number of
// steps, stepped or set per answer, filled when done and ended when the form
// leaves its busy state. The main frame provides it while its status bar
// lives; before the frame (and in a test of one form) nothing is shown.

#include "platform/base/Route.h"

namespace formkit {

class StatusProgress : public plat::Routed<StatusProgress> {
public:
    virtual void BeginProgress(int total) = 0;
    virtual void StepProgress() = 0;
    virtual void SetProgressPos(int position) = 0;
    virtual void FillProgress() = 0;
    virtual void EndProgress() = 0;

protected:
    ~StatusProgress() = default;
};

} // namespace formkit
