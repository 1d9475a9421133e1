#pragma once
// The Ctrl key as the test holds it for the chart panes' keys; the pointer
// is left where it is. Provided while it lives.

#include "account_plugin/panes/ChartPane.h"

#include "platform/base/Route.h"

namespace charttest {

struct HeldCtrl final : moxavel::ChartDesktop {
    explicit HeldCtrl(const bool* held) : held(held) {}
    bool CtrlDown() override { return *held; }
    void SetCursorPos(int, int) override {}
    const bool* held;
    plat::ScopedRoute<moxavel::ChartDesktop> route {this};
};

} // namespace charttest
