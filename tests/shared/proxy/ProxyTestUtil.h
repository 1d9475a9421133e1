/*
 * Builds proxy settings in memory and dials with them, so route tests need no settings file. Route
 * makes the base, SetRelay adds a relay to it, and Dial hands the result to ConnectThroughProxy.
 * The Outcome that comes back owns the socket and closes it when destroyed.
 */
#pragma once

#include "shared/proxy/ProxyConnect.h"

#include <cstring>
#include <utility>
#include <string>

namespace proxytest {

// The settings of one route, the rest zero.
inline ProxySettings Route(int hasProxy, int type, int port, const char* user = "", const char* password = "")
{
    ProxySettings s {};
    s.hasProxy = hasProxy;
    s.proxyType = uint8_t(type);
    s.proxyPort = port;
    std::strcpy(s.proxyHost, "127.0.0.1");
    std::snprintf(s.proxyUser, sizeof s.proxyUser, "%s", user);
    std::snprintf(s.proxyPassword, sizeof s.proxyPassword, "%s", password);
    return s;
}

// Slots below index are left as they are: index 2 on a fresh Route gives a count of 3 with two
// empty addresses before the relay.
inline void SetRelay(ProxySettings& s, int index, const char* address, int port)
{
    s.useRelay = 1;
    s.relayCount = uint8_t(index + 1);
    s.relayIndex = int8_t(index);
    std::snprintf(s.relayAddress[index], sizeof s.relayAddress[index], "%s", address);
    s.relayPort[index] = port;
}

struct Outcome {
    int ok = 0;
    SOCKET s = INVALID_SOCKET;
    std::string error;
    Outcome() = default;
    // Declaring the move operations removes copying, and the source gives up its socket, so no two
    // outcomes close the same one.
    Outcome(Outcome&& o) noexcept : ok(o.ok), s(o.s), error(std::move(o.error)) { o.s = INVALID_SOCKET; }
    Outcome& operator=(Outcome&& o) noexcept
    {
        // After the swap the old socket sits in o and is closed when o is destroyed.
        std::swap(ok, o.ok);
        std::swap(s, o.s);
        std::swap(error, o.error);
        return *this;
    }
    ~Outcome()
    {
        if (s != INVALID_SOCKET)
            plat::net::CloseSocket(s);
    }
};

// Quick failures for tests: the pause before a failure returns is skipped.
inline ProxyTimings QuickTimings(int replyWaitMs = 5000)
{
    ProxyTimings t;
    t.replyWaitMs = replyWaitMs;
    t.proxyConnectMs = 5000;
    t.failurePauseMs = 0;
    return t;
}

inline Outcome Dial(const ProxySettings& s, const std::string& host, int port, const ProxyTimings& t = QuickTimings())
{
    Outcome o;
    // Starts non-empty so that a successful connect has to clear the text; RunCases expects an
    // empty error then.
    char error[kProxyErrorTextSize] = "stale";
    DWORD tick = 0;
    o.ok = ConnectThroughProxy(&o.s, s, host.c_str(), port, &tick, error, t);
    o.error = error;
    return o;
}

} // namespace proxytest
