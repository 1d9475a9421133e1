// Arbitrary proxy answers to the plug-in's handshake: the judges on the
// bytes, and the handshake of each kind reading them from a local socket
// whose peer has said everything and closed (so no read waits).
#include "account_plugin/net/SocketHelpers.h"

#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    broker_proxy::Socks4Granted(data, size);
    const int method = broker_proxy::Socks5Method(data, size);
    if (method != -1 && method != 0 && method != 2)
        std::abort();
    broker_proxy::Socks5Connected(data, size);
    broker_proxy::HttpEstablished(reinterpret_cast<const char*>(data), size);

    for (int kind : {0, 1, 2}) {
        SOCKET pair[2];
        if (!plat::net::SocketPair(pair))
            return 0;
        if (size)
            plat::net::Send(pair[0], data, int(size));
        ::shutdown(pair[0], SHUT_WR);
        BrokerProxySettings p;
        std::memset(&p, 0, sizeof p);
        p.useProxy = 1;
        p.kind = uint8_t(kind);
        std::strcpy(p.userName, "user");
        std::strcpy(p.password, "pass");
        const int r = ProxyHandshake(pair[1], "127.0.0.1", 7709, p, 200);
        if (r != 0 && r != 1)
            std::abort();
        plat::net::CloseSocket(pair[0]);
        plat::net::CloseSocket(pair[1]);
    }
    return 0;
}
