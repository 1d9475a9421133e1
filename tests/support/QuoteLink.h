#pragma once
// Link 0 of a chart or list test, connected to a quote server on
// 127.0.0.1: the link shell's windows are the host's, the protocol goes out
// on the link and the charts see it as their link 0. Host: a window with
// `connected` and `connectResult`, as the tests' frames have; hostLink is
// where it keeps the link it hands replies to.

#include "tests/support/SpinLink.h"
#include "tests/support/TestViewHost.h"

#include "terminal/charts/views/ChartShell.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace qortest {

template <class Host>
bool ConnectQuoteLink(Host& host, CHqLink*& hostLink, uint16_t port, std::unique_ptr<CHqLink>& link,
                      CHqLinkSender<CHqLink>& sender, CHqProtocol& proto)
{
    HqLinkShell& shell = TheHqLinkShell();
    shell.replyWindow = host.GetSafeHwnd();
    shell.loginDialog = host.GetSafeHwnd();
    shell.mainWindow = host.GetSafeHwnd();
    link = std::make_unique<CHqLink>(0);
    hostLink = link.get();
    link->SetHost("127.0.0.1", port);
    if (link->Connect() != 1 || !SpinLink([&] { return host.connected; }, link.get()) ||
        link->CompleteConnect(static_cast<unsigned>(host.connectResult)) != 1) {
        ADD_FAILURE() << "the quote link did not connect";
        return false;
    }
    sender = CHqLinkSender<CHqLink>(link.get());
    if (proto.Init(&sender) != 1) {
        ADD_FAILURE() << "the protocol did not start";
        return false;
    }
    SetHqProtocol(&proto);
    qortest::TestHost().links[0] = link.get();
    TableState().online = true;
    return true;
}

// The link closed and the shell's windows forgotten.
inline void DisconnectQuoteLink(CHqLink* link)
{
    if (link)
        link->Disconnect();
    HqLinkShell& shell = TheHqLinkShell();
    shell.replyWindow = nullptr;
    shell.loginDialog = nullptr;
    shell.mainWindow = nullptr;
}

} // namespace qortest
