#pragma once
// The main frame as the forms see it, with the answers a test sets.

#include "platform/base/Route.h"
#include "trading/formkit/FormState.h"

struct ClientFrameFake final : formkit::ClientFrame {
    int filter = -1;
    bool hidden = false;
    plat::ScopedRoute<formkit::ClientFrame> route {this};

    int MarketFilter() override { return filter; }
    bool MainWindowHidden() override { return hidden; }
};
