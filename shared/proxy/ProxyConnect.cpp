/*
 * Opens a TCP connection to a quote host directly, through a SOCKS4, SOCKS5 or HTTP proxy, through
 * a relay, or through both. ConnectThroughProxy does the whole job; the QuoteLink functions and
 * CompleteQuoteConnect run the same steps on a socket connected elsewhere. The order is fixed:
 * reach the first hop, do the proxy handshake, then send the relay its own CONNECT over whatever
 * is open by then. Each handshake draws on one Deadline, and the proxy_reply parsers turn the
 * received bytes into a Status, which the entry functions map to a message.
 */
#include "shared/proxy/ProxyConnect.h"

#include "platform/thread/Tick.h"
#include "shared/Base64Codec.h"

#include <sys/socket.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

using namespace proxy_reply;

namespace {

using ClockProxyConnect = std::chrono::steady_clock;

// Longest HTTP answer head we wait through before calling it garbage.
constexpr size_t kMaxHttpHead = 16384;
// The shortest answer the terminal has ever taken as one.
constexpr size_t kMinHttpAnswer = 36;

const char kTextNoHost[] = "不能连接到主站!";
const char kTextNoRelay[] = "不能连接到绿色通道!";
const char kTextNoProxy[] = "不能连接到代理服务器!";
const char kTextNoAddress[] = "代理失败!";
const char kTextProxyTimeout[] = "代理服务器超时!";
const char kTextProxyRefused[] = "通过代理连接主站不成功!";
const char kTextLinkProxyRefused[] = "通过代理连接行情主站不成功!";
const char kTextAuthRefused[] = "代理服务器用户验证不成功!";
const char kTextBase64[] = "代理Base64编码错误!";
const char kTextRelayTimeout[] = "绿色通道超时!";
const char kTextRelayRefused[] = "通过绿色通道连接主站不成功!";

// A field of the record as text: never past its array, even without a zero.
template <size_t N>
std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N - 1));
}

bool IsDotted(const std::string& host)
{
    in_addr a {};
    return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

// Host texts go into request lines: nothing that could end the line.
bool IsCleanHostText(const std::string& host)
{
    if (host.empty() || host.size() > 255)
        return false;
    // A space, CR or LF would split the CONNECT line, so bytes up to 0x20 and 0x7f are refused;
    // bytes from 0x80 up pass.
    for (unsigned char c : host)
        if (c <= 0x20 || c == 0x7f)
            return false;
    return true;
}

// A point in time fixed once and handed by reference through a handshake, so that slow partial
// reads use up one budget instead of restarting it. A negative limit counts as 0, which still lets
// RecvSome take data already waiting.
class Deadline {
public:
    explicit Deadline(int ms) : m_end(ClockProxyConnect::now() + std::chrono::milliseconds(std::max(ms, 0))) {}
    int Left() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - ClockProxyConnect::now()).count();
        return left > 0 ? int(left) : 0;
    }

private:
    ClockProxyConnect::time_point m_end;
};

// Takes what is there, waiting for the socket only while nothing is (never
// blocks past the deadline, whatever the socket's mode). >0 bytes, 0
// closed, -1 time out or error.
int RecvSome(SOCKET s, void* buffer, int length, const Deadline& deadline, int flags = 0)
{
    for (;;) {
        // MSG_DONTWAIT makes just this call non-blocking; the wait below then uses the time left,
        // so a silent peer on a blocking socket cannot hold the thread here.
        const ssize_t r = ::recv(s, buffer, size_t(length), flags | MSG_DONTWAIT);
        if (r >= 0)
            return int(r);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            WSASetLastError(plat::net::WsaErrorFromErrno(errno));
            return -1;
        }
        if (plat::net::WaitReadable(s, deadline.Left()) != 1)
            return -1;
    }
}

// Reads up to n bytes, stopping early only when the peer closes or time
// runs out; the count read.
size_t ReadExact(SOCKET s, uint8_t* p, size_t n, const Deadline& deadline)
{
    size_t got = 0;
    while (got < n) {
        const int r = RecvSome(s, p + got, int(n - got), deadline);
        if (r <= 0)
            break;
        got += size_t(r);
    }
    return got;
}

bool SendText(SOCKET s, const std::string& data, const Deadline& deadline)
{
    size_t sent = 0;
    while (sent < data.size()) {
        // Send may take only part of the data, so the rest is offered again from `sent`. A full
        // send buffer is not a failure: the loop waits until the socket is writable or the
        // deadline ends.
        const int r = plat::net::Send(s, data.data() + sent, int(data.size() - sent), true);
        if (r > 0) {
            sent += size_t(r);
            continue;
        }
        if (r < 0 && WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        if (plat::net::WaitWritable(s, deadline.Left()) != 1)
            return false;
    }
    return true;
}

// Reads an HTTP answer head without taking a byte past its empty line.
std::string ReadHttpHead(SOCKET s, const Deadline& deadline, bool* complete)
{
    *complete = false;
    std::string head;
    char peek[1024];
    while (head.size() < kMaxHttpHead) {
        // Peeking leaves the bytes queued. Nothing is taken until it is known whether the head
        // ends among them, as bytes after it already belong to the tunnel.
        const int r = RecvSome(s, peek, int(sizeof peek), deadline, MSG_PEEK);
        if (r <= 0)
            break;
        // Search the tail of what we have plus what is waiting.
        const size_t from = head.size() >= 3 ? head.size() - 3 : 0;
        std::string joined = head.substr(from) + std::string(peek, size_t(r));
        const size_t end = HttpHeadEnd(joined.data(), joined.size());
        size_t take = size_t(r);
        // The empty line may straddle two passes. If the head so far ends in \r\n\r and \nXYZ is
        // waiting, the joined text is \r\n\r\nXYZ, `end` is 4 and 3 of those bytes were taken
        // before, so take = 4 - 3 = 1 and XYZ stays for the tunnel.
        if (end != std::string::npos)
            take = end - (head.size() - from);
        std::string taken(take, '\0');
        if (ReadExact(s, reinterpret_cast<uint8_t*>(taken.data()), take, deadline) != take)
            break;
        head += taken;
        if (end != std::string::npos) {
            *complete = true;
            break;
        }
    }
    return head;
}

// An answer that opened the tunnel but never finished its head leaves
// unknown bytes in the stream: no answer.
Status JudgeHead(SOCKET s, const Deadline& deadline)
{
    bool complete = false;
    const std::string head = ReadHttpHead(s, deadline, &complete);
    const Status st = JudgeHttpConnect(head.data(), head.size());
    return st == kOk && !complete ? kNoReply : st;
}

std::string PortText(int port)
{
    return std::to_string(port);
}

void PutPort(std::string& out, int port)
{
    out.push_back(char((port >> 8) & 0xff));
    out.push_back(char(port & 0xff));
}

void PutAddress(std::string& out, uint32_t netOrder)
{
    out.append(reinterpret_cast<const char*>(&netOrder), 4);
}

// Who asks: ConnectThroughProxy (Blocking) or the quote link (Link). It changes only the headers
// of an HTTP CONNECT sent without a user.
enum class Flavor { Blocking, Link };

Status Socks4Handshake(SOCKET s, const std::string& host, int port, const Deadline& deadline)
{
    // This request carries an IPv4 address and no name, so the host is resolved here, before a
    // byte is sent, and a failure gives kNoAddress. The time spent on it counts against the
    // deadline.
    uint32_t address = 0;
    if (!plat::net::ResolveIPv4(host.c_str(), &address))
        return kNoAddress;
    std::string request;
    request.push_back(4);
    request.push_back(1);
    PutPort(request, port);
    PutAddress(request, address);
    request.push_back(0); // empty user id
    if (!SendText(s, request, deadline))
        return kNoReply;
    uint8_t reply[8] = {};
    const size_t got = ReadExact(s, reply, sizeof reply, deadline);
    return JudgeSocks4(reply, got);
}

Status Socks5Handshake(SOCKET s, const ProxySettings& settings, const std::string& host, int port,
                       const Deadline& deadline)
{
    // Both methods are offered, whether or not a user is set.
    if (!SendText(s, std::string("\x05\x02\x00\x02", 4), deadline))
        return kNoReply;
    uint8_t method[2] = {};
    const size_t got = ReadExact(s, method, 2, deadline);
    if (got < 2)
        return kNoReply;
    // The proxy picks 0 (no login) or 2 (user and password). Any other choice, such as 0xff for
    // none acceptable, ends the handshake.
    if (method[0] != 5 || (method[1] != 0 && method[1] != 2))
        return kRefused;
    if (method[1] == 2) {
        const std::string user = FieldText(settings.proxyUser);
        const std::string password = FieldText(settings.proxyPassword);
        // Login message: version 1, then user and password, each behind a one-byte length, so
        // neither may exceed 255 bytes. An unset user goes out with length 0.
        std::string auth;
        auth.push_back(1);
        auth.push_back(char(user.size()));
        auth += user;
        auth.push_back(char(password.size()));
        auth += password;
        if (!SendText(s, auth, deadline))
            return kNoReply;
        uint8_t answer[2] = {};
        if (ReadExact(s, answer, 2, deadline) < 2)
            return kNoReply;
        if (answer[0] != 1 || answer[1] != 0)
            return kAuthRefused;
    }
    std::string request("\x05\x01\x00", 3);
    // A dotted address goes as type 1 with four raw bytes; anything else as type 3 with a length
    // byte, so the proxy resolves the name and not this machine.
    if (IsDotted(host)) {
        uint32_t address = 0;
        plat::net::ResolveIPv4(host.c_str(), &address);
        request.push_back(1);
        PutAddress(request, address);
    } else {
        if (host.empty() || host.size() > 255)
            return kRefused;
        request.push_back(3);
        request.push_back(char(host.size()));
        request += host;
    }
    PutPort(request, port);
    if (!SendText(s, request, deadline))
        return kNoReply;
    // Head, then the rest by the layout the head announces.
    uint8_t reply[4 + 1 + 255 + 2] = {};
    // Five bytes never pass the end of a reply, as the shortest layout has 7 (a name of length 0),
    // and they include the length byte of a name.
    size_t have = ReadExact(s, reply, 5, deadline);
    if (have == 5) {
        // A name of 11 bytes makes a reply of 4 + 1 + 11 + 2 = 18, so 13 more are read. The
        // longest, with 255, needs 262 bytes and just fills the buffer. For an unknown type the
        // length is -1, nothing more is read and the judge refuses.
        const int whole = Socks5ReplyLength(reply, have);
        if (whole > 5)
            have += ReadExact(s, reply + 5, size_t(whole) - 5, deadline);
    }
    return JudgeSocks5Connect(reply, have);
}

std::string BasicCredentials(const ProxySettings& settings)
{
    return Base64EncodeStandard(FieldText(settings.proxyUser) + ":" + FieldText(settings.proxyPassword));
}

Status HttpHandshake(SOCKET s, const ProxySettings& settings, const std::string& host, int port, Flavor flavor,
                     bool targetIsRelay, const Deadline& deadline)
{
    if (!IsCleanHostText(host))
        return kRefused;
    std::string request = "CONNECT " + host + ":" + PortText(port);
    // With a user set, the credentials go along at once, without waiting for the proxy to ask, and
    // both flavors send the same request. An empty user means no login, even if a password is
    // stored.
    if (settings.proxyUser[0]) {
        const std::string credentials = BasicCredentials(settings);
        if (credentials.empty())
            return kEncodeFailed;
        request += " HTTP/1.0\r\nProxy-Authorization:Basic " + credentials + "\r\n\r\n";
    } else if (flavor == Flavor::Blocking) {
        request += " HTTP/1.1\r\nUser-Agent: Mozilla/4.0\r\n\r\n";
    } else if (targetIsRelay) {
        request += " HTTP/1.0\r\nUser-Agent: vediredu/1.0\r\n\r\n";
    } else {
        request += " HTTP/1.0\r\nUser-Agent: Mozilla/4.0\r\nConnection: Keep-Alive\r\n\r\n";
    }
    if (!SendText(s, request, deadline))
        return kNoReply;
    return JudgeHead(s, deadline);
}

Status ProxyHandshake(SOCKET s, const ProxySettings& settings, const std::string& host, int port, Flavor flavor,
                      bool targetIsRelay, int waitMs)
{
    // One budget covers the whole handshake, which for SOCKS5 can mean three requests and three
    // answers.
    const Deadline deadline(waitMs);
    if (port <= 0 || port > 65535)
        return kRefused;
    switch (settings.proxyType) {
    case kProxySocks4:
        return Socks4Handshake(s, host, port, deadline);
    case kProxySocks5:
        return Socks5Handshake(s, settings, host, port, deadline);
    default:
        return HttpHandshake(s, settings, host, port, flavor, targetIsRelay, deadline);
    }
}

// The relay's CONNECT. No byte follows the request: the relay would pass
// it on as the first byte of the quote stream.
Status RelayHandshake(SOCKET s, const std::string& host, int port, int waitMs)
{
    const Deadline deadline(waitMs);
    if (!IsCleanHostText(host) || port <= 0 || port > 65535)
        return kRefused;
    const std::string request = "CONNECT " + host + ":" + PortText(port) + " HTTP/1.0\r\nUser-Agent: DremW/0.1\r\n\r\n";
    if (!SendText(s, request, deadline))
        return kNoReply;
    const Status st = JudgeHead(s, deadline);
    return st == kOk || st == kNoReply ? st : kRefused;
}

const char* BlockingText(Status st)
{
    switch (st) {
    case kNoReply:
        return kTextProxyTimeout;
    case kNoAddress:
        return kTextNoAddress;
    case kEncodeFailed:
        return kTextBase64;
    default:
        return kTextProxyRefused;
    }
}

void SetText(char* errorText, const char* text)
{
    std::snprintf(errorText, kProxyErrorTextSize, "%s", text);
}

std::string RelayHost(const ProxySettings& settings, int* port)
{
    // An index outside the table falls back to the first relay; address and port are taken from
    // the same slot.
    int index = settings.relayIndex;
    if (index < 0 || index >= kMaxRelays)
        index = 0;
    *port = settings.relayPort[index];
    return FieldText(settings.relayAddress[index]);
}

} // namespace

int ConnectThroughProxy(SOCKET* sock, ProxySettings settings, const char* host, int port, DWORD* startTick,
                        char* errorText)
{
    return ConnectThroughProxy(sock, settings, host, port, startTick, errorText, ProxyTimings{});
}

int ConnectThroughProxy(SOCKET* sock, ProxySettings settings, const char* host, int port, DWORD* startTick,
                        char* errorText, const ProxyTimings& timings)
{
    char scratch[kProxyErrorTextSize];
    if (!errorText)
        errorText = scratch;
    errorText[0] = 0;
    *sock = INVALID_SOCKET;
    const SOCKET s = plat::net::CreateTcpSocket();
    if (s == INVALID_SOCKET)
        return 0;

    // Failures from here on end in this helper: text, closed socket, then the pause. The socket is
    // closed first so that it is not held open while sleeping.
    auto fail = [&](const char* text) {
        SetText(errorText, text);
        plat::net::CloseSocket(s);
        *sock = INVALID_SOCKET;
        if (timings.failurePauseMs > 0)
            Sleep(DWORD(timings.failurePauseMs));
        return 0;
    };

    const std::string quoteHost = host ? std::string(host) : std::string();
    // `target` is what the direct connect or the proxy's tunnel must reach. With a relay it
    // becomes the relay, while quoteHost and port keep the real destination for RelayHandshake
    // below.
    std::string target = quoteHost;
    int targetPort = port;
    if (settings.useRelay)
        target = RelayHost(settings, &targetPort);

    if (!settings.hasProxy) {
        uint32_t address = 0;
        if (!plat::net::ResolveIPv4(target.c_str(), &address) || targetPort <= 0 || targetPort > 65535)
            return fail(kTextNoHost);
        // Taken after the name lookup, so a time measured from it leaves the lookup out. On the
        // proxy path *startTick is left untouched.
        if (startTick)
            *startTick = GetTickCount();
        if (plat::net::Connect(s, address, uint16_t(targetPort), timings.directConnectMs) != 0)
            return fail(kTextNoHost);
    } else {
        const std::string proxyHost = FieldText(settings.proxyHost);
        // The range test comes first because the cast to uint16_t would wrap: 65616 would become
        // 80.
        if (settings.proxyPort <= 0 || settings.proxyPort > 65535 ||
            plat::net::Connect(s, proxyHost.c_str(), uint16_t(settings.proxyPort), timings.proxyConnectMs) != 0)
            return fail(kTextNoProxy);
        const Status st =
            ProxyHandshake(s, settings, target, targetPort, Flavor::Blocking, settings.useRelay != 0, timings.replyWaitMs);
        if (st != kOk)
            return fail(BlockingText(st));
    }

    // The relay's CONNECT travels over what is open now: the direct connection to the relay or the
    // proxy's tunnel to it. A time out and a refusal give the same text here.
    if (settings.useRelay && RelayHandshake(s, quoteHost, port, timings.replyWaitMs) != kOk)
        return fail(kTextRelayRefused);
    *sock = s;
    return 1;
}

void QuoteLinkFirstHop(const ProxySettings& settings, const char* quoteHost, int quotePort, std::string* host,
                       int* port)
{
    if (settings.hasProxy) {
        *host = FieldText(settings.proxyHost);
        *port = settings.proxyPort;
    } else if (settings.useRelay) {
        *host = RelayHost(settings, port);
    } else {
        *host = quoteHost ? quoteHost : "";
        *port = quotePort;
    }
}

unsigned QuoteConnectResult(const ProxySettings& settings, bool connected)
{
    if (!settings.hasProxy)
        return connected ? kQuoteConnectDirect : kQuoteConnectFailed;
    if (!connected)
        return kQuoteConnectProxyFailed;
    switch (settings.proxyType) {
    case kProxySocks4:
        return kQuoteConnectSocks4;
    case kProxySocks5:
        return kQuoteConnectSocks5;
    default:
        return kQuoteConnectHttp;
    }
}

int QuoteLinkProxyHandshake(SOCKET s, const ProxySettings& settings, const char* quoteHost, int quotePort,
                            std::string* statusText, int replyWaitMs)
{
    std::string target = quoteHost ? quoteHost : "";
    int targetPort = quotePort;
    const bool toRelay = settings.useRelay != 0;
    if (toRelay)
        target = RelayHost(settings, &targetPort);
    const Status st = ProxyHandshake(s, settings, target, targetPort, Flavor::Link, toRelay, replyWaitMs);
    if (st == kOk)
        return 1;
    // Only an HTTP-type proxy gets the relay wording; behind a SOCKS proxy, a failure on the way
    // to the relay is reported as the proxy's.
    const bool httpToRelay = toRelay && settings.proxyType != kProxySocks4 && settings.proxyType != kProxySocks5;
    const char* text = kTextLinkProxyRefused;
    switch (st) {
    case kNoReply:
        text = httpToRelay ? kTextRelayTimeout : kTextProxyTimeout;
        break;
    case kAuthRefused:
        text = kTextAuthRefused;
        break;
    case kNoAddress:
        text = kTextNoAddress;
        break;
    case kEncodeFailed:
        text = kTextBase64;
        break;
    default:
        text = httpToRelay ? kTextRelayRefused : kTextLinkProxyRefused;
        break;
    }
    if (statusText)
        *statusText = text;
    return 0;
}

int QuoteLinkRelayHandshake(SOCKET s, const char* quoteHost, int quotePort, std::string* statusText, int replyWaitMs)
{
    const Status st = RelayHandshake(s, quoteHost ? quoteHost : "", quotePort, replyWaitMs);
    if (st == kOk)
        return 1;
    if (statusText)
        *statusText = st == kNoReply ? kTextRelayTimeout : kTextRelayRefused;
    return 0;
}

int CompleteQuoteConnect(QuoteLinkHandshakes* link, unsigned connectResult, const ProxySettings& settings)
{
    if (!link)
        return 0;
    // Relies on the numbering: 11 to 13 are connects to a proxy, 1 is direct, and 0 and 10 are
    // failures. A new failure code above 11 would be taken for a success.
    if (connectResult >= kQuoteConnectSocks4) {
        if (!link->ProxyHandshake())
            return 0;
    } else if (connectResult != kQuoteConnectDirect) {
        link->SetStatusText(settings.useRelay ? kTextNoRelay : kTextNoHost);
        return 0;
    }
    if (settings.useRelay)
        return link->RelayHandshake();
    return 1;
}

namespace proxy_reply {

Status JudgeSocks4(const uint8_t* p, size_t n)
{
    if (n < 2)
        return kNoReply;
    // The code is tested before the length, so a refusal counts even when cut short: 00 5b alone
    // gives kRefused, while 00 5a (90, granted) with only 5 bytes gives kNoReply.
    if (p[0] != 0 || p[1] != 90)
        return kRefused;
    return n < 8 ? kNoReply : kOk;
}

int Socks5ReplyLength(const uint8_t* p, size_t n)
{
    if (n < 4)
        return 0;
    // The sums are head, address and port: 10 bytes for IPv4 and 22 for IPv6; a name adds its own
    // length byte.
    switch (p[3]) {
    case 1:
        return 4 + 4 + 2;
    case 4:
        return 4 + 16 + 2;
    case 3:
        return n < 5 ? 0 : 4 + 1 + p[4] + 2;
    default:
        return -1;
    }
}

Status JudgeSocks5Connect(const uint8_t* p, size_t n)
{
    if (n < 2)
        return kNoReply;
    if (p[0] != 5 || p[1] != 0)
        return kRefused;
    const int whole = Socks5ReplyLength(p, n);
    if (whole < 0)
        return kRefused;
    // Success bytes alone do not open the tunnel: the missing rest could still arrive later and be
    // read as tunnel data.
    if (whole == 0 || n < size_t(whole))
        return kNoReply;
    return kOk;
}

size_t HttpHeadEnd(const char* text, size_t n)
{
    for (size_t i = 0; i + 3 < n; ++i)
        if (text[i] == '\r' && text[i + 1] == '\n' && text[i + 2] == '\r' && text[i + 3] == '\n')
            return i + 4;
    return std::string::npos;
}

Status JudgeHttpConnect(const char* head, size_t n)
{
    const std::string text(head, n);
    // "HTTP/x.y 2xx" on the status line.
    bool success = false;
    if (text.compare(0, 5, "HTTP/") == 0) {
        const size_t sp = text.find(' ');
        const size_t eol = text.find('\r');
        // For "HTTP/1.0 200 OK" the space is at 8 and the digits at 9 to 11. The test against
        // `eol` keeps a space in a later header from being taken for the one in the status line.
        if (sp != std::string::npos && sp + 3 < n && (eol == std::string::npos || sp < eol) && text[sp + 1] == '2' &&
            std::isdigit(static_cast<unsigned char>(text[sp + 2])) &&
            std::isdigit(static_cast<unsigned char>(text[sp + 3])))
            success = true;
    }
    if (!success) {
        std::string lower = text;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        success = lower.find("connection established") != std::string::npos;
    }
    if (success)
        return kOk;
    // Length matters only without success: a 19-byte "HTTP/1.0 200 OK" head opens the tunnel,
    // while a 26-byte "HTTP/1.0 403 Forbidden" one counts as no answer and is shown as a time out.
    return n < kMinHttpAnswer ? kNoReply : kRefused;
}

} // namespace proxy_reply
