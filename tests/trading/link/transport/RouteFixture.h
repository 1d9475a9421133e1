#pragma once
// A trading connection opened without a connection dialog against the test
// gateway, for the tests of its routes; and a runner of the command-line
// tools that make their certificates and password files.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/wnd/Wnd.h"
#include "tests/peers/trading_gateway/TradingGateway.h"
#include "trading/link/transport/WtConnection.h"
#include "trading/link/WtRequest.h"
#include "tests/trading/link/PaneShows.h"

namespace routetest {

// Runs a program to its end (bounded wait, killed after) with its output in
// `log`; true when it exits with 0. Otherwise `why` says what went wrong,
// naming the Debian package when the program is missing.
bool RunTool(const std::vector<std::string>& argv, const char* package, const std::filesystem::path& log,
             std::string* why, int waitMs = 30000);

// The first line the file holds, without its end.
std::string FirstLine(const std::filesystem::path& file);

class MessageWindow : public plat::Wnd {
public:
    std::vector<UINT> messages;
    LRESULT OnMessage(UINT m, WPARAM, LPARAM) override
    {
        messages.push_back(m);
        return 0;
    }
};

class RoutedLink : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Connects to the target by the route in g_wtRoute; true once the route
    // is open, false when it failed (or did not end within the wait).
    // With sslHost, the target the SSL helper is asked for.
    bool Open(const char* host, uint16_t port, const char* sslHost = nullptr, uint16_t sslPort = 0);
    // Sends and waits for the form's message; 0 when none came.
    UINT Exchange(const std::vector<uint8_t>& msg, uint16_t tag, uint16_t subTag, int waitMs = 5000);
    std::vector<uint8_t> ReplyData();
    // The key exchange with the gateway: its key, then the session key.
    void KeyExchange();
    // An enciphered gateway request carrying text, answered with itself.
    static std::vector<uint8_t> GatewayRequest(const char* text);
    // Key exchange, then enciphered round trips of each text.
    void ExpectEncipheredRoundTrips(const std::vector<const char*>& texts);

    // A window must outlive the connection's queued messages.
    MessageWindow form;
    MessageWindow frame;
    linktest::PaneShows pane;
    CWtRequest request;
    gw::TradingGateway gateway;
    std::unique_ptr<CWtConnection> conn;
};

} // namespace routetest
