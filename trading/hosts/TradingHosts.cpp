/*
 * Connects the client's four host interfaces to the module loader, the portfolio plug-in and the
 * tree view. After Provide, the client reaches this object through the interfaces' static routes,
 * and most calls go straight on to functions in hosts. For the modules the order is Load, Start,
 * then Free at the end. Load also gives the function tree its own copy of the titles and page
 * names, which Free has to empty separately.
 */
#include "trading/hosts/TradingHosts.h"

#include "platform/wnd/Wnd.h"
#include "trading/hosts/DownLoad.h"
#include "trading/hosts/Invest.h"
#include "trading/hosts/MoxavelBinding.h"
#include "trading/hosts/TradeModuleHost.h"
#include "trading/hosts/Vessel.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeText.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/app/TradeModules.h"
#include "trading/shell/dispatch/FunctionDispatcher.h"
#include "trading/shell/dispatch/FunctionHost.h"
#include "trading/shell/trees/FunctionTreeBuilder.h"
#include "trading/shell/trees/PelwoView.h"

namespace {

// Null when the current page has no view or its view is not a tree; the two Open methods then do
// nothing.
CPelwoView* CurrentTreeView()
{
    return dynamic_cast<CPelwoView*>(FindFunctionView(g_currentPageId));
}

// Builds two lists from the same records, in the same order, so an index in either one is the
// module's position in the host. The returned list keeps the tab names as the module gave them,
// while the tree gets titles and page names converted by ConvertToBig5Text.
std::vector<LoadedTradeModule> LoadModulesForShell(const std::string& programFolder)
{
    hosts::LoadTradeModules(programFolder);
    std::vector<LoadedTradeModule> loaded;
    std::vector<trees::TreeModule> tree;
    for (const hosts::TradeModuleRecord& rec : hosts::TradeModuleRecords()) {
        loaded.push_back({rec.Type(), rec.TabName()});
        trees::TreeModule t;
        t.type = rec.Type();
        t.title = ConvertToBig5Text(rec.Title().c_str());
        for (int p = 0; p < rec.PageCount(); ++p)
            t.pages.push_back(ConvertToBig5Text(rec.PageName(p).c_str()));
        tree.push_back(std::move(t));
    }
    trees::SetTreeModules(std::move(tree));
    return loaded;
}

} // namespace

// Each route is compared first, because another object may have been provided in the meantime and
// its route must stay.
CTradingHosts::~CTradingHosts()
{
    if (dispatch::FunctionHost::Get() == this)
        dispatch::FunctionHost::Provide(nullptr);
    if (TradeModuleHost::Get() == this)
        TradeModuleHost::Provide(nullptr);
    if (PortfolioPlugin::Get() == this)
        PortfolioPlugin::Provide(nullptr);
    if (PortfolioPages::Get() == this)
        PortfolioPages::Provide(nullptr);
}

void CTradingHosts::Provide()
{
    dispatch::FunctionHost::Provide(this);
    TradeModuleHost::Provide(this);
    PortfolioPlugin::Provide(this);
    PortfolioPages::Provide(this);
}

void CTradingHosts::InitPortfolio(QWidget* callerView)
{
    hosts::InitMoxavelOnce(callerView);
}

bool CTradingHosts::PortfolioBound()
{
    return hosts::Moxavel().Complete();
}

bool CTradingHosts::DownloadAsked()
{
    return hosts::Moxavel().autoDownload != 0;
}

bool CTradingHosts::ModulePageExists(int module, int page)
{
    return hosts::ModulePageExists(module, page);
}

HWND CTradingHosts::CustomPageView()
{
    plat::Wnd* view = FindFunctionView(kPageCustom);
    return view ? view->GetSafeHwnd() : nullptr;
}

std::vector<LoadedTradeModule> CTradingHosts::Load(const std::string& programFolder)
{
    return LoadModulesForShell(programFolder);
}

// Reaches only modules already loaded, so a call before Load initialises none.
void CTradingHosts::Start()
{
    hosts::InitTradeModules(g_clientConfig.programFolder);
}

void CTradingHosts::Free()
{
    // The page views hold the modules' windows and the analysis view the
    // plug-in's: they go first.
    dispatch::DestroyFormInstances();
    // Unloads the libraries, so no view may still call into a module at this point.
    hosts::FreeTradeModules();
    // The positions in the tree's list mean nothing once the records are gone.
    trees::SetTreeModules({});
    hosts::FreeMoxavelLibrary();
}

// Passes on the loader's result; ApplyBrokerSettings takes 0 as no plug-in and switches Invest
// off.
int CTradingHosts::Bind()
{
    return hosts::LoadMoxavelLibrary();
}

void CTradingHosts::OpenDownload()
{
    if (CPelwoView* v = CurrentTreeView())
        v->OpenDownloadForm();
}

void CTradingHosts::OpenInvest()
{
    if (CPelwoView* v = CurrentTreeView())
        v->OpenInvestForm();
}

void RegisterTradingHostForms()
{
    RegisterVesselForm();
    RegisterInvestForm();
    RegisterDownLoadForm();
}
