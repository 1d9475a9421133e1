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

CPelwoView* CurrentTreeView()
{
    return dynamic_cast<CPelwoView*>(FindFunctionView(g_currentPageId));
}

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

// The dispatcher's questions, answered by the plug-in's binding and the
// module host.
class Hosts final : public dispatch::FunctionHost {
public:
    void InitPortfolio(QWidget* callerView) override { hosts::InitMoxavelOnce(callerView); }
    bool PortfolioBound() override { return hosts::Moxavel().Complete(); }
    bool DownloadAsked() override { return hosts::Moxavel().autoDownload != 0; }
    bool ModulePageExists(int module, int page) override { return hosts::ModulePageExists(module, page); }
    HWND CustomPageView() override
    {
        plat::Wnd* view = FindFunctionView(kPageCustom);
        return view ? view->GetSafeHwnd() : nullptr;
    }
};

} // namespace

void InstallTradingHosts()
{
    SetPortfolioPluginLoader(&hosts::LoadMoxavelLibrary);
    SetTradeModuleLoader({&LoadModulesForShell, [] {
                              // The page views hold the modules' windows and
                              // the analysis view the plug-in's: they go first.
                              dispatch::DestroyFormInstances();
                              hosts::FreeTradeModules();
                              trees::SetTreeModules({});
                              hosts::FreeMoxavelLibrary();
                          }});
    CPelwoView::SetFirstUpdateHook([] { hosts::InitTradeModules(g_clientConfig.programFolder); });
    static Hosts functionHost;
    dispatch::FunctionHost::Provide(&functionHost);
    CInvest::SetOpenDownload([] {
        if (CPelwoView* v = CurrentTreeView())
            v->OpenDownloadForm();
    });
    CDownLoad::SetReopenInvest([] {
        if (CPelwoView* v = CurrentTreeView())
            v->OpenInvestForm();
    });
    RegisterVesselForm();
    RegisterInvestForm();
    RegisterDownLoadForm();
}
