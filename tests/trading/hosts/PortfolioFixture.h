#pragma once
// The portfolio plug-in's host with the function dispatcher over a real
// splitter: the stand-in bound from the program folder, the hosts
// installed as the client installs them.

#include <QSplitter>

#include "tests/trading/shell/PaneSiteFake.h"
#include "platform/wnd/WndWidget.h"
#include "tests/trading/hosts/HostsFixture.h"
#include "trading/hosts/DownLoad.h"
#include "trading/hosts/Invest.h"
#include "trading/hosts/TradingHosts.h"
#include "trading/shell/ShellEnv.h"
#include "trading/shell/dispatch/FunctionDispatcher.h"
#include "trading/shell/dispatch/FunctionHost.h"
#include "trading/shell/trees/PaneSwitch.h"

namespace hosttest {

class Portfolio : public Hosts {
protected:
    void SetUp() override
    {
        Hosts::SetUp();
        splitter = new QSplitter;
        splitter->resize(700, 420);
        shelltest::SetPaneSite({[this](QWidget* old, QWidget* view, bool) {
                                if (old && old != view)
                                    old->hide();
                                if (view) {
                                    if (view->parentWidget() != splitter)
                                        splitter->addWidget(view);
                                    view->show();
                                }
                            },
                            nullptr, [this] { return static_cast<QWidget*>(splitter); }, nullptr, nullptr});
        trees::SetCurrentPaneView(false, nullptr);
        dispatch::DestroyFormInstances();
        dispatch::FunctionHost::Provide(nullptr);
        dispatch::SetCustomGroupCount(0);
        hosts.Provide();
        RegisterTradingHostForms();
        dispatch::ClearFormTables();
        // The trees of the pages are not built here: the plug-in's requests
        // open the functions through the dispatcher as the tree would.
        PortfolioPages::Provide(&pages);
        g_wtSession.SetCustomerName("张三");
        g_wtSession.customerAccount = "1001";
        g_wtSession.branchCode = "0001";
        g_wtSession.relaySessionText.clear();
        g_relayConfig.counterName = "测试柜台";
        splitter->show();
    }
    void TearDown() override
    {
        dispatch::DestroyFormInstances();
        delete splitter;
        shelltest::SetPaneSite({});
        trees::SetCurrentPaneView(false, nullptr);
        dispatch::FunctionHost::Provide(nullptr);
        dispatch::SetCustomGroupCount(0);
        PortfolioPages::Provide(nullptr);
        CDownLoad::SetClock(nullptr);
        PortfolioPlugin::Provide(nullptr);
        TradeModuleHost::Provide(nullptr);
        UnbindStandIn();
        wtshell::SetRightPaneBlank(1);
        Hosts::TearDown();
    }
    void Open(int id)
    {
        dispatch::OpenFunctionForm(id, "", &pageView);
        plat::PumpMessages();
        QCoreApplication::processEvents();
    }
    QWidget* Shown() const { return trees::CurrentPaneView(false); }

    // Opens the plug-in's functions through the dispatcher as the tree would.
    class Pages final : public PortfolioPages {
    public:
        explicit Pages(plat::WndWidget& view) : m_view(view) {}
        void OpenDownload() override { dispatch::OpenFunctionForm(3020, "", &m_view); }
        void OpenInvest() override { dispatch::OpenFunctionForm(3021, "", &m_view); }

    private:
        plat::WndWidget& m_view;
    };

    QSplitter* splitter = nullptr;
    plat::WndWidget pageView;
    CTradingHosts hosts;
    Pages pages {pageView};
};

} // namespace hosttest
