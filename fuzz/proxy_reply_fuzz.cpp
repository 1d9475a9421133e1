// Arbitrary proxy and relay answers: the parsers on the bytes, and the
// handshakes themselves reading them from a local socket whose peer has
// said everything and closed (so no read waits).
#include "shared/proxy/ProxyConnect.h"

#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace proxy_reply;
    if (size > 8192)
        return 0;

    const Status s4 = JudgeSocks4(data, size);
    const Status s5 = JudgeSocks5Connect(data, size);
    const int whole = Socks5ReplyLength(data, size);
    if (whole > 4 + 1 + 255 + 2 || whole < -1)
        std::abort();
    if (s5 == kOk && (whole <= 0 || size < size_t(whole)))
        std::abort();
    if (s4 == kOk && size < 8)
        std::abort();
    const char* text = reinterpret_cast<const char*>(data);
    const size_t end = HttpHeadEnd(text, size);
    if (end != std::string::npos && (end > size || end < 4 || std::memcmp(text + end - 4, "\r\n\r\n", 4) != 0))
        std::abort();
    JudgeHttpConnect(text, size);

    if (size == 0)
        return 0;
    // First byte: the proxy type, the relay switch and which handshake.
    const uint8_t mode = data[0];
    SOCKET pair[2];
    if (!plat::net::SocketPair(pair))
        return 0;
    plat::net::Send(pair[1], data + 1, int(size - 1));
    ::shutdown(pair[1], SHUT_WR);

    ProxySettings settings {};
    settings.hasProxy = 1;
    settings.proxyType = uint8_t(mode & 3);
    if (mode & 4) {
        settings.useRelay = 1;
        std::strcpy(settings.relayAddress[0], "10.0.0.1");
        settings.relayPort[0] = 443;
    }
    if (mode & 8)
        std::strcpy(settings.proxyUser, "user");
    std::string status;
    int r;
    if (mode & 16)
        r = QuoteLinkRelayHandshake(pair[0], "10.1.2.3", 7709, &status, 200);
    else
        // A name from the hosts file: the SOCKS4 path resolves it, and a
        // name that only a name server knows would be asked of one at every
        // input (and wait for its answer).
        r = QuoteLinkProxyHandshake(pair[0], settings, (mode & 32) ? "localhost" : "10.1.2.3", 7709, &status, 200);
    if ((r == 1) != status.empty())
        std::abort();
    plat::net::CloseSocket(pair[0]);
    plat::net::CloseSocket(pair[1]);
    return 0;
}
