#pragma once
// The shell steps of the trade helpers as tests hear them: provided for the
// recorder's life, each call counted or kept.

#include "trading/link/TradeHelpers.h"

#include <string>

namespace tradetest {

struct TradeShellRecorder final : TradeShell {
    TradeShellRecorder() : route(this) {}
    void RestartIdleLock(int milliseconds) override
    {
        ++idleRestarts;
        lastInterval = milliseconds;
    }
    bool OpenDocument(const std::string& winPath) override
    {
        opened = winPath;
        return true;
    }
    void ActivateBlankView() override { ++blankViews; }

    int idleRestarts = 0;
    int lastInterval = 0;
    std::string opened;
    int blankViews = 0;
    plat::ScopedRoute<TradeShell> route;
};

} // namespace tradetest
