#pragma once
// How the portfolio plug-in's forms open each other: its download request
// opens function 3020, the end of that download reopens 3021 (the tree of
// the current page selects the item). The client provides it with the
// hosts; without it the request only marks the download as asked for.

#include "platform/base/Route.h"

class PortfolioPages : public plat::Routed<PortfolioPages> {
public:
    virtual void OpenDownload() = 0;
    virtual void OpenInvest() = 0;

protected:
    ~PortfolioPages() = default;
};
