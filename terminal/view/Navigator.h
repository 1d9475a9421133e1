#pragma once
// Showing a security: the keyboard genie's choice goes to the active view
// when that view shows a security itself, else to the chart screen. The
// security travels as its record; the view kinds keep their last one as
// before. Provided by the terminal's frame at start-up.

#include "platform/base/Route.h"

struct StockRecord;

enum class SecurityView {
    Active, // the active view when it takes one, else the chart screen
    Chart,  // the chart screen
};

class Navigator : public plat::Routed<Navigator> {
public:
    virtual void Show(const StockRecord* security, SecurityView view) = 0;

protected:
    ~Navigator() = default;
};
