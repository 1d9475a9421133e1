#pragma once
// The blocking socket helpers both network links of the plug-in share, and
// the handshake with a SOCKS4, SOCKS5 or HTTP proxy. Addresses are IPv4 in
// network byte order; ports in host order.

#include "platform/net/Socket.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// The proxy of both links: connect.cfg [PROXY].
struct BrokerProxySettings {
    int32_t useProxy;  // HasProxy
    uint8_t kind;      // SockType: 0 SOCKS4, 1 SOCKS5, other HTTP CONNECT
    int32_t port;      // ProxyPort, low 16 bits used
    char host[100];    // ProxyIP
    char password[100];// ProxyPass, opened
    char userName[100];// ProxyUser, empty when none is needed
};

// The one instance, zero until ReadBrokerProxySettings fills it.
BrokerProxySettings& BrokerProxy();
// Fills the settings from [PROXY] of the file. The trading client keeps
// ProxyPass sealed; it is opened whole and then cut at 99 bytes (whole
// characters). A sealed text that does not open gives an empty password.
void ReadBrokerProxySettings(const std::string& connectCfg, BrokerProxySettings* out);

// The length, or -1 when a send fails.
int SendAll(SOCKET s, const void* data, int length);
// The length (0 for a length of 0 or less), or -1 when the connection
// closes or fails first.
int ReceiveExact(SOCKET s, void* buffer, int length);
// One receive of at most size bytes once the socket is readable within the
// time (0 when the peer closed), -1 when nothing became readable.
int ReceiveOnce(SOCKET s, void* buffer, int size, int timeoutSeconds);
// 1 when exactly length bytes arrived within the limit (9 s), 0 on time out,
// error or a close by the peer (which can send no more).
int ReceiveTimed(SOCKET s, void* buffer, int length, int limitMs = 9000);
// The address of a dotted address or a host name; 0xFFFFFFFF when neither.
uint32_t ResolveHost(const char* host);

// Connects the socket within limitMs; a raised stop flag ends the wait.
// 0 or SOCKET_ERROR.
int ConnectStoppable(SOCKET s, uint32_t addressNetOrder, uint16_t port, int limitMs, const std::atomic<int>* stop);

// Opens the tunnel to host:port on a socket connected to the proxy: 1, or
// 0 after one trace line naming the failure (the caller closes the socket).
// Each proxy answer is read whole (SOCKS by its layout, HTTP up to its empty
// line) within replyWaitMs.
int ProxyHandshake(SOCKET s, const char* host, int port, BrokerProxySettings settings, int replyWaitMs = 8000);

// Proxy answers, outside input.
namespace broker_proxy {
// SOCKS4: 8 bytes, byte 0 zero and byte 1 90.
bool Socks4Granted(const uint8_t* p, size_t n);
// SOCKS5 method answer: the method (0 or 2), or -1 to refuse.
int Socks5Method(const uint8_t* p, size_t n);
// SOCKS5 connect answer, whole: version 5, code 0.
bool Socks5Connected(const uint8_t* p, size_t n);
// HTTP CONNECT answer head: the tunnel is open when it holds
// "Connection established".
bool HttpEstablished(const char* head, size_t n);
} // namespace broker_proxy
