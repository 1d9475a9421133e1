#pragma once
// The shell's process-wide state as a fresh start has it, for the frame
// fixtures that open a CMainFrame in a temporary program folder.

#include "tests/support/TempFolder.h"
#include "tests/support/TestFrameDialogs.h"
#include "tests/support/TestLinkEvents.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/frame/FrameRouting.h"
#include "terminal/shell/frame/ShellGlobals.h"

inline void ResetFrameGlobals(const qortest::TempFolder& program)
{
    AppGlobals().programFolder = program.winPath();
    AppGlobals().userFolder = program.winPath() + "V0002\\";
    UserSettings() = UserSettingsRecord{};
    Shell().connect = ConnectConfig{};
    Shell().connect.hasWebInfo = 0;
    ViewRegistry().Clear();
    ViewRegistry().m_closing = 0;
    FrameLinks() = FrameLinkState{};
    qortest::ResetTestDesktop();
    qortest::ResetTestTools();
}

#include "tests/peers/quote_server/ExtMarketServer.h"
#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/support/market_gen/MarketGen.h"

#include "shared/proxy/ProxySettings.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"
#include "platform/ui/MessageBox.h"
#include "terminal/shell/frame/MainFrame.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The test quote server on 127.0.0.1 with a small generated market and
// its extended-market server, the terminal's two links and protocol
// object, and the security table of the same market in the user folder.
// The main frame is the links' reply window.
struct FrameQuotePeer {
    static marketgen::Options SmallMarket()
    {
        marketgen::Options o;
        o.szCount = 120;
        o.shCount = 120;
        o.extCount = 20;
        return o;
    }
    quotesrv::MarketHandlers market{SmallMarket()};
    quotesrv::QuoteServer server;
    quotesrv::ExtMarketServer ext{market};
    CHqLink link0{0}, link1{1};
    CHqLinkSender<CHqLink> sender0{&link0}, sender1{&link1};
    // What the program provides: a lost main link goes to the frame.
    qortest::TestLinkEvents linkEvents;
    plat::ScopedRoute<HqLinkEvents> linkEventsRoute{&linkEvents};
    std::unique_ptr<CHqProtocol> proto;
    std::unique_ptr<CStockDataStore> store;
    std::mutex askedLock;
    std::vector<std::string> asked;

    // Starts both servers and writes and loads the security table.
    bool Start(CMainFrame& frame)
    {
        linkEvents.mainLinkLost = [f = QPointer<CMainFrame>(&frame)] {
            if (f)
                f->OnMainLinkLost();
        };
        server.market = [this](const std::string& request, std::string* reply) {
            {
                std::lock_guard<std::mutex> lock(askedLock);
                asked.push_back(request);
            }
            return market.Answer(request, reply);
        };
        if (!server.Start(0) || !ext.Start(0))
            return false;
        TheProxySettings() = ProxySettings{};
        link0.SetHost("127.0.0.1", server.port());
        link1.SetHost("127.0.0.1", ext.port());
        proto = std::make_unique<CHqProtocol>();
        if (!proto->Init(&sender0, &sender1))
            return false;
        SetHqProtocol(proto.get());
        Shell().links[0] = &link0;
        Shell().links[1] = &link1;
        TheHqLinkShell().replyWindow = frame.GetSafeHwnd();
        TheHqLinkShell().mainWindow = frame.GetSafeHwnd();
        TheHqLinkShell().loginPhase = false;
        if (!marketgen::WriteFolder(AppGlobals().userFolder, market.market(), SmallMarket()))
            return false;
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(AppGlobals().userFolder);
        return store->LoadStockTables(0) != 0;
    }
    // The requests of the main quote link so far, in the order they came.
    std::vector<std::string> Asked()
    {
        std::lock_guard<std::mutex> lock(askedLock);
        return asked;
    }
    ~FrameQuotePeer()
    {
        SetHqProtocol(nullptr);
        link0.Disconnect();
        link1.Disconnect();
        Shell().links[0] = Shell().links[1] = nullptr;
        TheHqLinkShell().replyWindow = nullptr;
        TheHqLinkShell().extendedOnline = false;
        Shell().online = false;
        server.Stop();
        ext.Stop();
    }
};

// Handles events until the condition holds (at most 10 s).
inline bool SpinUntil(const std::function<bool()>& done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A main frame (settings not saved at close) on a started quote peer.
inline bool OpenFrameOnPeer(std::unique_ptr<CMainFrame>& frame, std::unique_ptr<FrameQuotePeer>& peer,
                            const std::function<void(CMainFrame&)>& before = {})
{
    plat::SetMessageBoxHook([](HWND, const QString&, const QString&, UINT) { return IDOK; });
    frame = std::make_unique<CMainFrame>();
    frame->saveSettings = [] {};
    if (before)
        before(*frame);
    if (!frame->LoadFrame())
        return false;
    peer = std::make_unique<FrameQuotePeer>();
    return peer->Start(*frame);
}
