#pragma once
// The test quote server with its generated market answering the plug-in's
// security list, the requests it saw, and one run of the market-data link
// against it through a program folder's connect.cfg.

#include "account_plugin/net/MinDataIO.h"
#include "account_plugin/net/SocketHelpers.h"

#include "tests/peers/quote_server/MarketHandlers.h"
#include "tests/peers/quote_server/QuoteServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct ListServer {
    explicit ListServer(quotesrv::SecurityListOptions list = {})
    {
        marketgen::Options o;
        o.shCount = 800;
        o.szCount = 800;
        o.extCount = 0;
        market = std::make_unique<quotesrv::MarketHandlers>(o);
        market->securityList = list;
        server.market = [this](const std::string& q, std::string* r) { return market->Answer(q, r); };
        server.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(line.substr(4)); // "req <hex>"
        };
        EXPECT_TRUE(server.Start(0));
    }
    std::vector<std::string> seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    std::vector<quotesrv::SecurityListItemRow> rows() const
    {
        return quotesrv::SecurityListRows(market->SecurityListMarket(), market->securityList);
    }
    std::unique_ptr<quotesrv::MarketHandlers> market;
    quotesrv::QuoteServer server;
    std::mutex mutex;
    std::vector<std::string> requests;
};

// [HqHost] with the given hosts on 127.0.0.1.
inline std::string HqHostConfig(int primary, int count, const std::vector<int>& ports)
{
    std::string s = "[HqHost]\r\nHostNum=" + std::to_string(count) + "\r\nPrimaryHost=" + std::to_string(primary) + "\r\n";
    for (size_t i = 0; i < ports.size(); ++i) {
        char n[24];
        std::snprintf(n, sizeof n, "%02zu", i + 1);
        s += std::string("IPAddress") + n + "=127.0.0.1\r\nPort" + n + "=" + std::to_string(ports[i]) + "\r\n";
    }
    return s;
}

// Runs the link's thread once against the folder's connect.cfg, through the
// proxy given (none by default).
struct LinkRun {
    explicit LinkRun(const qortest::TempFolder& dir, int replyLimitMs = 3000, const BrokerProxySettings* proxy = nullptr)
    {
        if (proxy)
            BrokerProxy() = *proxy;
        else
            std::memset(&BrokerProxy(), 0, sizeof(BrokerProxySettings));
        link.SetProgramFolder(dir.winPath());
        link.replyLimitMs = replyLimitMs;
        link.StartThread();
        EXPECT_TRUE(link.WaitFinished(60000));
        std::memset(&BrokerProxy(), 0, sizeof(BrokerProxySettings));
    }
    CMinDataIO link;
};

// struct.pack('<BHHBHHHII', 12, 0, 0, 0, 10, 10, 4053, first, 500).hex()
inline std::string ListRequestHex(uint32_t first)
{
    switch (first) {
    case 0:
        return "0c00000000000a000a00d50f00000000f4010000";
    case 500:
        return "0c00000000000a000a00d50ff4010000f4010000";
    default:
        return "0c00000000000a000a00d50fe8030000f4010000";
    }
}
