/*
 * Gives dialog tests a complete small market on disk and, on request, a live server for it. SetUp
 * resets the global settings, points them at a temporary folder, writes the files there and only
 * then loads the stock tables. Connect is a separate step for tests that need traffic: it serves
 * the same market and publishes the protocol object globally. TearDown withdraws what SetUp and
 * Connect placed in globals, since these outlive the fixture.
 */
#pragma once
// A generated program folder with its security table loaded (and, when
// asked, day history written), the test quote server over TCP and the
// protocol object the windows send through.

#include "tests/support/WindowNoticeRoute.h"
#include "tests/terminal/link/FramedPeer.h"

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/HistoryGen.h"
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/StockDataStore.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <memory>

namespace linktools {

// Used twice, for the served market and for the folder written in SetUp. The fixed seed and equal
// counts keep both sides in agreement.
inline marketgen::Options MarketOptions()
{
    marketgen::Options o;
    o.szCount = 200;
    o.shCount = 200;
    o.extCount = 20;
    o.seed = 11;
    return o;
}

class MarketFixture : public ::testing::Test {
protected:
    MarketFixture() : market(MarketOptions()) {}
    void SetUp() override
    {
        TableState() = StockTableState{};
        HistoryConfig() = HistorySettings();
        HistoryConfig().historyRoot = folder.winPath() + "vipdoc\\";
        HistoryConfig().userFolder = folder.winPath();
        AppGlobals().userFolder = folder.winPath();
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market.market(), MarketOptions()));
        // Answers boxes without showing them: IDOK unless the test has set its own answer. The
        // lambda holds this fixture, so TearDown must remove it.
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT type) {
            boxes.push_back(text);
            return answer ? answer(text, type) : IDOK;
        });
        BaseInfoSources::Provide(&BaseInfoFiles());
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
    }
    void TearDown() override
    {
        // The global pointer refers to a member of this fixture and must not outlive it.
        SetHqProtocol(nullptr);
        plat::SetMessageBoxHook(nullptr);
        HistoryConfig() = HistorySettings();
        TableState() = StockTableState{};
        AppGlobals().userFolder.clear();
        AppGlobals().personalFolder.clear();
    }
    void Connect()
    {
        server = std::make_unique<MarketTcpServer>(market);
        ASSERT_TRUE(client.Connect(server->port()));
        ASSERT_EQ(proto.Init(&client, &extClient), 1);
        proto.CancelDsLogin();
        SetHqProtocol(&proto);
    }
    StockRecord* Stock(int m, int i) { return store->GetStockInMarket(m, static_cast<int16_t>(i)); }

    qortest::TempFolder folder;
    quotesrv::MarketHandlers market;
    std::unique_ptr<CStockDataStore> store;
    std::unique_ptr<MarketTcpServer> server;
    BlockingHqClient client, extClient;
    CHqProtocol proto;
    std::vector<QString> boxes;
    qortest::WindowNoticeRoute notices; // the cores' boxes among them
    std::function<int(const QString&, UINT)> answer;
};

} // namespace linktools
