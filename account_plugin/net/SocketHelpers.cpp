/*
 * Moves bytes over blocking sockets and opens a tunnel through a SOCKS4, SOCKS5 or HTTP proxy. A
 * link connects its socket with ConnectStoppable, to the target or to the proxy, and in the second
 * case calls ProxyHandshake, which picks the protocol from the settings. The handshakes send with
 * SendText and read each answer through ReadFor against a deadline, consuming not one byte beyond
 * it, since what follows belongs to the tunnel. The settings shared by the links live in
 * BrokerProxy; a handshake works on its own copy.
 */
#include "account_plugin/net/SocketHelpers.h"

#include "account_plugin/data/TextFields.h"
#include "account_plugin/net/TraceLine.h"

#include "platform/ini/Profile.h"
#include "platform/thread/Tick.h"
#include "shared/Base64Codec.h"
#include "shared/proxy/ProxyPassword.h"
#include "shared/proxy/ProxyConnect.h"

#include <openssl/crypto.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace {

const char* const kTextTimeout = "代理服务器超时!";
const char* const kTextFailed = "代理失败!";
const char* const kTextRefused = "通过代理连接经纪人主站不成功!";
const char* const kTextUserRefused = "代理服务器用户验证不成功!";

// Milliseconds left until a deadline on the monotonic tick.
struct Deadline {
    // A negative limit counts as zero, a deadline that has already passed.
    explicit Deadline(int ms) : end(plat::TickCount64() + uint64_t(ms < 0 ? 0 : ms)) {}
    int Left() const
    {
        const uint64_t now = plat::TickCount64();
        // Compared before subtracting: the ticks are unsigned, and a passed deadline would wrap to
        // a huge wait.
        return now >= end ? 0 : int(end - now);
    }
    uint64_t end;
};

enum class Read { Whole, TimedOut, Closed };

// Reads exactly n bytes before the deadline. What the socket already holds
// is taken at once; the wait is only for bytes still to come.
Read ReadFor(SOCKET s, uint8_t* p, size_t n, const Deadline& d)
{
    size_t got = 0;
    while (got < n) {
        const int r = plat::net::Recv(s, p + got, int(n - got), true);
        if (r > 0) {
            got += size_t(r);
            continue;
        }
        // Zero is the peer's close. Of the failures only WSAEWOULDBLOCK, nothing there yet, goes
        // on to the wait.
        if (r == 0 || WSAGetLastError() != WSAEWOULDBLOCK)
            return Read::Closed;
        // The deadline covers all n bytes together and is looked at only when the socket is empty,
        // so bytes that have already arrived are taken even after it has passed.
        const int left = d.Left();
        if (left <= 0 || plat::net::WaitReadable(s, left) != 1)
            return Read::TimedOut;
    }
    return Read::Whole;
}

// The HTTP answer head, read up to its empty line and no further (the
// tunnel's bytes follow it).
Read ReadHttpHead(SOCKET s, std::string* head, const Deadline& d)
{
    constexpr size_t kMaxHead = 4096;
    head->clear();
    while (head->size() < kMaxHead) {
        uint8_t c;
        const Read r = ReadFor(s, &c, 1, d);
        if (r != Read::Whole)
            return r;
        head->push_back(char(c));
        // The head grows a byte at a time and ends at its first empty line,
        // so only its last four bytes can close it.
        const size_t from = head->size() >= 4 ? head->size() - 4 : 0;
        if (proxy_reply::HttpHeadEnd(head->data() + from, head->size() - from) != std::string::npos)
            return Read::Whole;
    }
    return Read::Whole; // no end within the limit: judged as it is
}

// Returns the handshake's failure value, so a caller can trace and leave in one statement.
int Fail(const char* text)
{
    TraceLine("%s", text);
    return 0;
}

int FailRead(Read r)
{
    return Fail(r == Read::TimedOut ? kTextTimeout : kTextRefused);
}

// A destination text that can go into a CONNECT line unchanged.
bool CleanHostText(const char* host)
{
    if (!host || !*host)
        return false;
    // A blank or line end in the host would split the CONNECT line or start a header of its own.
    // The cast matters: bytes from 0x80 up are negative as signed char and would be rejected as
    // control characters.
    for (const char* p = host; *p; ++p)
        if (static_cast<unsigned char>(*p) <= ' ' || *p == 0x7F)
            return false;
    return true;
}

void PutPort(std::string& out, int port)
{
    // High byte first, as SOCKS wants it: port 8080 is 0x1F90 and goes out as 1F 90.
    out.push_back(char((port >> 8) & 0xFF));
    out.push_back(char(port & 0xFF));
}

void PutAddress(std::string& out, uint32_t netOrder)
{
    out.append(reinterpret_cast<const char*>(&netOrder), 4);
}

bool SendText(SOCKET s, const std::string& bytes)
{
    return SendAll(s, bytes.data(), int(bytes.size())) == int(bytes.size());
}

int Socks4(SOCKET s, uint32_t address, int port, const Deadline& wait)
{
    // Version 4, command 1 (connect), then port before address, the reverse of SOCKS5. The zero
    // pushed last ends an empty user id.
    std::string q = {4, 1};
    PutPort(q, port);
    PutAddress(q, address);
    q.push_back(0);
    if (!SendText(s, q))
        return Fail(kTextRefused);
    uint8_t a[8];
    const Read r = ReadFor(s, a, sizeof a, wait);
    if (r != Read::Whole)
        return FailRead(r);
    return broker_proxy::Socks4Granted(a, sizeof a) ? 1 : Fail(kTextRefused);
}

int Socks5(SOCKET s, uint32_t address, int port, const BrokerProxySettings& settings, int waitMs)
{
    // Offers two methods: 0, no authentication, and 2, user name and password. The proxy picks one
    // of them or refuses.
    if (!SendText(s, std::string{5, 2, 0, 2}))
        return Fail(kTextRefused);
    uint8_t a[2];
    Read r = ReadFor(s, a, 2, Deadline(waitMs));
    if (r != Read::Whole)
        return FailRead(r);
    const int method = broker_proxy::Socks5Method(a, 2);
    if (method < 0)
        return Fail(kTextRefused);
    if (method == 2) {
        const std::string user = FieldString(settings.userName), pass = FieldString(settings.password);
        // Each length is a single byte, which is enough because the settings fields are 100 bytes
        // long.
        std::string q = {1, char(user.size())};
        q += user;
        q.push_back(char(pass.size()));
        q += pass;
        const bool sent = SendText(s, q);
        OPENSSL_cleanse(q.data(), q.size());
        if (!sent)
            return Fail(kTextRefused);
        r = ReadFor(s, a, 2, Deadline(waitMs));
        if (r != Read::Whole)
            return FailRead(r);
        // The user name exchange carries its own version number, 1 rather than 5; a zero status
        // means accepted.
        if (a[0] != 1 || a[1] != 0)
            return Fail(kTextUserRefused);
    }
    std::string q = {5, 1, 0, 1};
    PutAddress(q, address);
    PutPort(q, port);
    if (!SendText(s, q))
        return Fail(kTextRefused);
    // Each answer gets the full waiting time anew, but the two reads of this one share a deadline.
    const Deadline wait(waitMs);
    // The longest answer: 4 fixed bytes, a name length, 255 bytes of name and 2 of port, 262 in
    // all.
    uint8_t reply[4 + 1 + 255 + 2];
    r = ReadFor(s, reply, 5, wait);
    if (r != Read::Whole)
        return FailRead(r);
    // Five bytes settle the length: the address type is byte 3 and a name's length byte 4. An IPv4
    // answer has 4 + 4 + 2 = 10 bytes, so 5 more are read below. Bytes left unread would later
    // pass for the broker's first reply.
    const int whole = proxy_reply::Socks5ReplyLength(reply, 5);
    if (whole <= 0 || reply[0] != 5)
        return Fail(kTextRefused);
    r = ReadFor(s, reply + 5, size_t(whole - 5), wait);
    if (r != Read::Whole)
        return FailRead(r);
    return broker_proxy::Socks5Connected(reply, size_t(whole)) ? 1 : Fail(kTextRefused);
}

int HttpConnect(SOCKET s, const char* host, int port, const BrokerProxySettings& settings, int waitMs)
{
    const std::string target = std::string(host) + ":" + std::to_string(port);
    const std::string user = FieldString(settings.userName);
    std::string q;
    // No terminating zero byte: proxies pass it into the tunnel.
    if (user.empty()) {
        q = "CONNECT " + target + " HTTP/1.0\r\nUser-Agent: DremW/0.1\r\n\r\n";
    } else {
        std::string credentials = user + ":" + FieldString(settings.password);
        q = "CONNECT " + target + " HTTP/1.0\r\nProxy-Authorization:Basic " + Base64EncodeStandard(credentials)
            + "\r\n\r\n";
        OPENSSL_cleanse(credentials.data(), credentials.size());
    }
    const bool sent = SendText(s, q);
    OPENSSL_cleanse(q.data(), q.size());
    if (!sent)
        return Fail(kTextRefused);
    std::string head;
    const Read r = ReadHttpHead(s, &head, Deadline(waitMs));
    // A proxy that closes after sending part of a head is still judged by the text it sent; only a
    // close before the first byte counts as a failed read.
    if (r == Read::TimedOut || (r == Read::Closed && head.empty()))
        return FailRead(r);
    return broker_proxy::HttpEstablished(head.data(), head.size()) ? 1 : Fail(kTextRefused);
}

} // namespace

BrokerProxySettings& BrokerProxy()
{
    static BrokerProxySettings settings = {};
    return settings;
}

void ReadBrokerProxySettings(const std::string& connectCfg, BrokerProxySettings* out)
{
    std::memset(out, 0, sizeof *out);
    const char* file = connectCfg.c_str();
    out->useProxy = int32_t(GetPrivateProfileIntA("PROXY", "HasProxy", 0, file));
    out->kind = uint8_t(GetPrivateProfileIntA("PROXY", "SockType", 0, file));
    out->port = int32_t(GetPrivateProfileIntA("PROXY", "ProxyPort", 0, file));
    char text[1024] = {};
    GetPrivateProfileStringA("PROXY", "ProxyIP", "", text, sizeof text, file);
    CopyTextField(out->host, text);
    GetPrivateProfileStringA("PROXY", "ProxyUser", "", text, sizeof text, file);
    CopyTextField(out->userName, text);
    // The sealed text is longer than the field: open it whole, then cut.
    std::string stored(8192, '\0');
    // Cut to the length returned, so the unused zeroes of the buffer are not opened as part of the
    // sealed text.
    stored.resize(GetPrivateProfileStringA("PROXY", "ProxyPass", "", stored.data(), DWORD(stored.size()), file));
    std::string plain;
    OpenProxyPassword(stored, plain);
    CopyTextField(out->password, plain);
    OPENSSL_cleanse(plain.data(), plain.size());
    OPENSSL_cleanse(stored.data(), stored.size());
}

int SendAll(SOCKET s, const void* data, int length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    int sent = 0;
    // One send may take fewer bytes than offered, so the rest is offered again.
    while (sent < length) {
        const int r = plat::net::Send(s, p + sent, length - sent);
        if (r < 0)
            return -1;
        sent += r;
    }
    return length < 0 ? 0 : length;
}

int ReceiveExact(SOCKET s, void* buffer, int length)
{
    if (length <= 0)
        return 0;
    auto* p = static_cast<uint8_t*>(buffer);
    int got = 0;
    // There is no time limit here: the loop ends with the last byte, a close or an error. A thread
    // waiting in it is freed by shutting the socket down, as the CUserDataIO destructor does.
    while (got < length) {
        const int r = plat::net::Recv(s, p + got, length - got);
        if (r <= 0)
            return -1;
        got += r;
    }
    return length;
}

int ReceiveOnce(SOCKET s, void* buffer, int size, int timeoutSeconds)
{
    if (plat::net::WaitReadable(s, timeoutSeconds < 0 ? 0 : timeoutSeconds * 1000) != 1)
        return -1;
    return plat::net::Recv(s, buffer, size);
}

int ReceiveTimed(SOCKET s, void* buffer, int length, int limitMs)
{
    auto* p = static_cast<uint8_t*>(buffer);
    // One limit for all the bytes; a peer that sends them one by one does not extend it.
    const Deadline d(limitMs);
    int got = 0;
    while (got < length) {
        const int left = d.Left();
        if (left <= 0 || plat::net::WaitReadable(s, left) != 1)
            return 0;
        const int r = plat::net::Recv(s, p + got, length - got);
        // Readable, yet nothing to take: wait again within the time that is left.
        if (r < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
            continue;
        if (r <= 0)
            return 0;
        got += r;
    }
    return 1;
}

uint32_t ResolveHost(const char* host)
{
    uint32_t address = 0;
    if (!host || !plat::net::ResolveIPv4(host, &address))
        return 0xFFFFFFFFu;
    return address;
}

int ConnectStoppable(SOCKET s, uint32_t addressNetOrder, uint16_t port, int limitMs, const std::atomic<int>* stop)
{
    // Slices of the limit, so a stop raised meanwhile ends the wait soon.
    if (!plat::net::SetNonBlocking(s, true))
        return SOCKET_ERROR;
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = addressNetOrder;
    int result = 0;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (errno != EINPROGRESS) {
            WSASetLastError(plat::net::WsaErrorFromErrno(errno));
            result = SOCKET_ERROR;
        } else {
            const Deadline d(limitMs);
            // Stays 0 when the limit runs out or a stop is raised, so both are reported as a time
            // out. A limit of 250 ms is waited for in slices of about 100, 100 and 50.
            int ready = 0;
            while (!(stop && *stop) && d.Left() > 0 && (ready = plat::net::WaitWritable(s, std::min(d.Left(), 100))) == 0) {
            }
            // Writable only says that the attempt is over; SO_ERROR tells whether it succeeded.
            int error = 0;
            socklen_t len = sizeof error;
            if (ready != 1) {
                WSASetLastError(WSAETIMEDOUT);
                result = SOCKET_ERROR;
            } else if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
                WSASetLastError(plat::net::WsaErrorFromErrno(error ? error : errno));
                result = SOCKET_ERROR;
            }
        }
    }
    // Blocking mode is restored on success and failure alike, because the helpers that follow
    // expect it.
    plat::net::SetNonBlocking(s, false);
    return result;
}

int ProxyHandshake(SOCKET s, const char* host, int port, BrokerProxySettings settings, int replyWaitMs)
{
    // Only 16 bits fit the SOCKS requests, and the CONNECT line gets the same value: 65537 becomes
    // 1.
    port &= 0xFFFF;
    int result;
    // Both SOCKS requests carry an IPv4 address, so the name is looked up here. HTTP CONNECT
    // carries the host text and leaves the lookup to the proxy.
    if (settings.kind == 0 || settings.kind == 1) {
        const uint32_t address = ResolveHost(host);
        if (address == 0xFFFFFFFFu)
            result = Fail(kTextFailed);
        else if (settings.kind == 0)
            result = Socks4(s, address, port, Deadline(replyWaitMs));
        else
            result = Socks5(s, address, port, settings, replyWaitMs);
    } else if (!CleanHostText(host)) {
        result = Fail(kTextFailed);
    } else {
        result = HttpConnect(s, host, port, settings, replyWaitMs);
    }
    // Clears the by-value copy; the shared settings keep the password for the next connect.
    OPENSSL_cleanse(settings.password, sizeof settings.password);
    return result;
}

namespace broker_proxy {

bool Socks4Granted(const uint8_t* p, size_t n)
{
    return n >= 8 && p[0] == 0 && p[1] == 90;
}

int Socks5Method(const uint8_t* p, size_t n)
{
    if (n < 2 || p[0] != 5)
        return -1;
    // Only the methods offered are accepted, so 0xFF, the proxy's word for none of them, gives -1.
    return p[1] == 0 || p[1] == 2 ? p[1] : -1;
}

bool Socks5Connected(const uint8_t* p, size_t n)
{
    // The length must match exactly: a cut answer is refused even when its code is 0.
    return n >= 4 && int(n) == proxy_reply::Socks5ReplyLength(p, n) && p[0] == 5 && p[1] == 0;
}

bool HttpEstablished(const char* head, size_t n)
{
    static const char kWords[] = "Connection established";
    return std::string_view(head, n).find(kWords) != std::string_view::npos;
}

} // namespace broker_proxy
