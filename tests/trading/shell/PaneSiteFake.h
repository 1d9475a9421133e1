#pragma once
// The main splitter's pane site played by a test: each step is the test's
// function, or what the swap does without a frame (hide the old view and
// show the new, no activation, forms stay hidden) when it has none.

#include <functional>

#include <QWidget>

#include "trading/shell/trees/PaneSwitch.h"

namespace shelltest {

struct PaneSteps {
    std::function<void(QWidget* oldView, QWidget* view, bool left)> place;
    std::function<void(QWidget* view)> activate;
    std::function<QWidget*()> formParent;
    std::function<void(int index)> selectPageTab;
    std::function<void()> showFullTitle;
};

class FakePaneSite final : public trees::PaneSite {
public:
    PaneSteps steps;

    void Place(QWidget* oldView, QWidget* view, bool left) override
    {
        if (steps.place) {
            steps.place(oldView, view, left);
            return;
        }
        if (oldView && oldView != view)
            oldView->hide();
        if (view)
            view->show();
    }
    void Activate(QWidget* view) override
    {
        if (steps.activate)
            steps.activate(view);
    }
    QWidget* FormParent() override { return steps.formParent ? steps.formParent() : nullptr; }
    void SelectPageTab(int index) override
    {
        if (steps.selectPageTab)
            steps.selectPageTab(index);
    }
    void ShowFullTitle() override
    {
        if (steps.showFullTitle)
            steps.showFullTitle();
    }
};

// Provides the test's site for the tests that follow; no steps at all
// takes it back.
inline void SetPaneSite(PaneSteps steps)
{
    static FakePaneSite site;
    const bool none = !steps.place && !steps.activate && !steps.formParent && !steps.selectPageTab &&
                      !steps.showFullTitle;
    site.steps = std::move(steps);
    trees::PaneSite::Provide(none ? nullptr : &site);
}

} // namespace shelltest
