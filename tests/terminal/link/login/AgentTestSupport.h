#pragma once
// The verification host with its users and accounts, and an agent aimed at
// it with short time limits, for the agent and dialog tests.

#include "shared/proxy/ProxyConnect.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/link/login/SecureAgent.h"
#include "tests/peers/verify_host/VerifyHost.h"
#include "tests/support/ProxyPeers.h"

#include <gtest/gtest.h>

#include <string>

namespace agenttest {

using proxytest::ClosedPort;

inline vh::TradingAccount DemoAccount()
{
    vh::TradingAccount a;
    a.branch = "0001";
    a.kind = 8;
    a.account = "10001234";
    a.password = "246810";
    a.accountText = "ZH10001234";
    a.boundName = "";
    a.users = {"alice"};
    return a;
}

class HostFixture {
public:
    HostFixture()
    {
        host.AddUser({"alice", "wonder1", "ID0042", 3, 1});
        host.AddUser({"boss", "chief9", "ID9", 12, 7}); // level and class out of range
        host.AddUser({"GUEST", "guest", "ID0000", 1, 0});
        host.AddAccount(DemoAccount());
        vh::TradingAccount many = DemoAccount();
        many.account = "20005678";
        many.password = "13579";
        many.kind = 0;
        many.accountText = "";
        many.users = {"u1", "u2", "u3", "u4", "u5", "u6", "u7"};
        host.AddAccount(many);
        EXPECT_TRUE(host.Start(0));
        timings.failurePauseMs = 0;
        timings.directConnectMs = 2000;
        agent.SetProxySettings(&direct);
        agent.SetProxyTimings(timings);
        agent.SetReceiveGiveUpMs(300);
        agent.SetHosts("127.0.0.1", host.Port(), nullptr, 0);
        TheUserIdentity() = {};
    }
    ~HostFixture() { agent.Close(); host.Stop(); }

    vh::VerifyHost host;
    ProxySettings direct{};
    ProxyTimings timings;
    CSecureAgent agent;
};

} // namespace agenttest
