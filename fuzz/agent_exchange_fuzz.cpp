// The verification agent reading arbitrary replies from a local host that
// sends the input and closes: fixed-size and framed replies, the key
// exchange, enciphered bodies. The first byte picks the request.
#include "terminal/core/ProxyConnect.h"
#include "terminal/core/ProxySettings.h"
#include "terminal/link/SecureAgent.h"

#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

struct Host {
    SOCKET listener = INVALID_SOCKET;
    uint16_t port = 0;
    Host() { listener = plat::net::ListenTcp("127.0.0.1", 0, 4, &port); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    static Host host;
    static ProxySettings direct{};
    static CSecureAgent* agent = [] {
        auto* a = new CSecureAgent;
        ProxyTimings t;
        t.failurePauseMs = 0;
        t.directConnectMs = 1000;
        a->SetProxyTimings(t);
        a->SetProxySettings(&direct);
        a->SetReceiveGiveUpMs(200);
        return a;
    }();
    if (host.listener == INVALID_SOCKET)
        return 0;
    agent->SetHosts("127.0.0.1", host.port, nullptr, 0);

    std::thread peer([&] {
        const SOCKET s = plat::net::Accept(host.listener, 1000);
        if (s == INVALID_SOCKET)
            return;
        plat::net::Send(s, data + 1, int(size - 1));
        ::shutdown(s, SHUT_WR);
        // Until the agent has read what it wants and closed.
        char sink[512];
        while (plat::net::WaitReadable(s, 1000) == 1 && plat::net::Recv(s, sink, sizeof(sink)) > 0) {
        }
        plat::net::CloseSocket(s);
    });

    int answer = -100;
    int r = 0;
    SecurePwdRecord pwd{};
    std::string name;
    agent->SetPasswordsInClear((data[0] & 8) != 0);
    switch (data[0] & 7) {
    case 0: r = agent->VerifyUser("user", "pass", &answer); break;
    case 1: r = agent->VerifyAccountForRegistration("0001", 8, "123", "456", &answer, &name); break;
    case 2: r = agent->VerifyTradingAccount("0001", 8, "123", "456", &answer); break;
    case 3: r = agent->LoginAccountUser("user", &pwd, &answer); break;
    case 4: r = agent->RegisterUser(1, "0001", "123", "user", "pass", 0, &answer); break;
    default: r = agent->ChangeOrDeleteUser(data[0] & 1, "user", "old", "new", &answer); break;
    }
    if (r == 0 && (answer != -100 || agent->IsConnected()))
        std::abort();
    if (agent->UserCount() < 0 || agent->UserCount() > kAgentMaxUsers)
        std::abort();
    if (name.size() > 19 || pwd.length < 0 || pwd.length > int(sizeof(pwd.text)))
        std::abort();
    agent->Close();
    peer.join();
    return 0;
}
