#pragma once
// The hosts of the trading modules and the portfolio plug-in, as the client
// provides them before it starts: the modules' loader (started with the
// first tree, freed at exit after the page views), the plug-in's binding
// (tried at each read of the broker settings), the plug-in's forms opening
// each other and what the dispatcher asks of them.

#include <string>
#include <vector>

#include "trading/hosts/PortfolioPages.h"
#include "trading/link/BrokerSettings.h"
#include "trading/shell/app/TradeModules.h"
#include "trading/shell/dispatch/FunctionHost.h"

class CTradingHosts final : public dispatch::FunctionHost,
                            public TradeModuleHost,
                            public PortfolioPlugin,
                            public PortfolioPages {
public:
    CTradingHosts() = default;
    ~CTradingHosts();
    CTradingHosts(const CTradingHosts&) = delete;
    CTradingHosts& operator=(const CTradingHosts&) = delete;

    // Provides its four routes; the destructor takes back those still its own.
    void Provide();

    void InitPortfolio(QWidget* callerView) override;
    bool PortfolioBound() override;
    bool DownloadAsked() override;
    bool ModulePageExists(int module, int page) override;
    HWND CustomPageView() override;

    std::vector<LoadedTradeModule> Load(const std::string& programFolder) override;
    void Start() override;
    void Free() override;

    int Bind() override;

    void OpenDownload() override;
    void OpenInvest() override;
};

// The page forms of the modules, the analysis form and the download form.
void RegisterTradingHostForms();
