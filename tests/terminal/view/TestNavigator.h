#pragma once
// A navigator for tests: keeps the last security of the chart screens and
// of the text views as the terminal's frame does, and records what it was
// asked to show.

#include "terminal/view/Navigator.h"

#include <utility>
#include <vector>

namespace testnav {

class KeptSecurities final : public Navigator {
public:
    void Show(const StockRecord* security, SecurityView view) override { shown.push_back({security, view}); }
    SecurityRef Last(SecurityView view) override { return view == SecurityView::Text ? text : chart; }
    void Keep(SecurityView view, const SecurityRef& security) override
    {
        (view == SecurityView::Text ? text : chart) = security;
    }

    SecurityRef chart;
    SecurityRef text;
    std::vector<std::pair<const StockRecord*, SecurityView>> shown;
};

// The test process's navigator, provided (again) by each call.
inline KeptSecurities& Kept()
{
    static KeptSecurities kept;
    Navigator::Provide(&kept);
    return kept;
}

} // namespace testnav
