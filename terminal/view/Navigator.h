#pragma once
// Showing a security: the keyboard genie's choice goes to the active view
// when that view shows a security itself, else to the chart screen. The
// security travels as its record. Each view kind keeps its last security
// here, the one a new view of the kind opens with and the one message 2231
// (chart screens) or 2226 (text views) from outside shows again. Provided by
// the terminal's frame at start-up.

#include "platform/base/Route.h"
#include "terminal/market/SecurityRef.h"

struct StockRecord;

enum class SecurityView {
    Active, // the active view when it takes one, else the chart screen
    Chart,  // the chart screen
    Text,   // the text (fundamentals text) view
};

class Navigator : public plat::Routed<Navigator> {
public:
    virtual void Show(const StockRecord* security, SecurityView view) = 0;
    // The kind's last security; empty code when it has none. Active reads
    // and keeps the chart screen's.
    virtual SecurityRef Last(SecurityView view) = 0;
    virtual void Keep(SecurityView view, const SecurityRef& security) = 0;

protected:
    ~Navigator() = default;
};

// The kind's last security through the provided navigator; empty when none
// was provided.
SecurityRef LastShown(SecurityView view);
// Keeps it with the provided navigator (nothing without one).
void KeepShown(SecurityView view, const SecurityRef& security);
