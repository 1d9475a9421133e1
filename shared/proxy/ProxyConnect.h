#pragma once
// Connections through the proxy and the relay. ConnectThroughProxy is the
// one blocking connect of the terminal (probes, proxy test, user
// verification); the quote link's asynchronous path runs the same
// handshakes on its own socket once it reports its connect.
//
// Every proxy and relay answer is read with a time limit and only up to
// its own end (a SOCKS reply by its fixed layout, an HTTP answer up to its
// empty line), so bytes that follow belong to the tunnel and stay unread.

#include "platform/base/WinTypes.h"
#include "platform/net/Socket.h"
#include "shared/proxy/ProxySettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The error text buffer of ConnectThroughProxy holds at least this much.
constexpr int kProxyErrorTextSize = 128;

struct ProxyTimings {
    int directConnectMs = 5000; // the direct connect's limit
    int proxyConnectMs = 14000; // connect to the proxy or first relay hop
    int replyWaitMs = 14000;    // each handshake answer
    int failurePauseMs = 1000;  // pause before a failure is returned
};

// 1 with a connected blocking socket in *sock; 0 with *sock the invalid
// socket and the reason in errorText (emptied first; kProxyErrorTextSize
// bytes). *startTick receives the tick at which a direct connect began. The
// caller closes the socket.
int ConnectThroughProxy(SOCKET* sock, ProxySettings settings, const char* host, int port, DWORD* startTick,
                        char* errorText);
int ConnectThroughProxy(SOCKET* sock, ProxySettings settings, const char* host, int port, DWORD* startTick,
                        char* errorText, const ProxyTimings& timings);

// --- the quote link's asynchronous path ---

// Connect results the link's socket posts with its connect message.
constexpr unsigned kQuoteConnectFailed = 0;
constexpr unsigned kQuoteConnectDirect = 1;
constexpr unsigned kQuoteConnectProxyFailed = 10;
constexpr unsigned kQuoteConnectSocks4 = 11;
constexpr unsigned kQuoteConnectSocks5 = 12;
constexpr unsigned kQuoteConnectHttp = 13;

// Where the link's asynchronous connect goes: the proxy, else the chosen
// relay, else the quote host.
void QuoteLinkFirstHop(const ProxySettings& settings, const char* quoteHost, int quotePort, std::string* host,
                       int* port);
// The result to post once the first hop's connect finished.
unsigned QuoteConnectResult(const ProxySettings& settings, bool connected);

// The proxy handshake on the link's socket, just connected to the proxy:
// asks for the relay (when on) or the quote host. 1 = tunnel open; 0 = the
// status text is set and the caller closes its socket. Works on blocking
// and non-blocking sockets.
int QuoteLinkProxyHandshake(SOCKET s, const ProxySettings& settings, const char* quoteHost, int quotePort,
                            std::string* statusText, int replyWaitMs = 14000);
// The relay's CONNECT to the quote host on a socket that reaches the relay.
int QuoteLinkRelayHandshake(SOCKET s, const char* quoteHost, int quotePort, std::string* statusText,
                            int replyWaitMs = 14000);

// What CompleteQuoteConnect drives on a link.
class QuoteLinkHandshakes {
public:
    virtual ~QuoteLinkHandshakes() = default;
    virtual int ProxyHandshake() = 0;
    virtual int RelayHandshake() = 0;
    virtual void SetStatusText(const char* text) = 0;
};
// 1 when the link is ready for the quote protocol after its connect result.
int CompleteQuoteConnect(QuoteLinkHandshakes* link, unsigned connectResult, const ProxySettings& settings);

// --- answer parsers (outside input) ---
namespace proxy_reply {

enum Status { kOk = 0, kNoReply, kRefused, kAuthRefused, kNoAddress, kEncodeFailed };

// A SOCKS4 answer of n bytes (8 expected).
Status JudgeSocks4(const uint8_t* p, size_t n);
// The whole length of a SOCKS5 connect answer from its 4-byte head (for a
// name, also its length byte at p[4] when n > 4); -1 for an unknown address
// type, 0 when more bytes are needed to tell.
int Socks5ReplyLength(const uint8_t* p, size_t n);
// A SOCKS5 connect answer (whole, or what arrived).
Status JudgeSocks5Connect(const uint8_t* p, size_t n);
// Where an HTTP answer head ends (just past its empty line) within `text`,
// or std::string::npos.
size_t HttpHeadEnd(const char* text, size_t n);
// An HTTP CONNECT answer head: a 2xx status or the words "Connection
// established" open the tunnel; below 36 bytes counts as no answer.
Status JudgeHttpConnect(const char* head, size_t n);

} // namespace proxy_reply
