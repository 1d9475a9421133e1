#pragma once
// What the dispatcher asks of the trading hosts: the portfolio plug-in, the
// trading modules' pages and the custom page's view. The client provides it
// at start-up; without it the portfolio functions open without the
// plug-in's start, any module page inside the table opens and the custom
// page's function view hears the opened functions.

#include "platform/base/Route.h"
#include "platform/base/WinTypes.h"

class QWidget;

namespace dispatch {

class FunctionHost : public plat::Routed<FunctionHost> {
public:
    // Runs once before 3020 or 3021 is first looked at (the portfolio
    // plug-in's BROKER_SetLoginName and BROKER_Init with the caller view).
    virtual void InitPortfolio(QWidget* callerView) = 0;
    // Whether the portfolio plug-in is bound with all its entry points;
    // without it 3020 and 3021 open nothing (an id from fast.dat, say).
    virtual bool PortfolioBound() = 0;
    // The analysis view asked for a download (3020 then starts it).
    virtual bool DownloadAsked() = 0;
    // Whether module m has page p.
    virtual bool ModulePageExists(int module, int page) = 0;
    // The custom page view that hears 0x5569.
    virtual HWND CustomPageView() = 0;

protected:
    ~FunctionHost() = default;
};

} // namespace dispatch
