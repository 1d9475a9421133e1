/*
 * Carries the trading requests and replies over one socket, reached directly or through an SSL
 * helper, a proxy or a universal proxy. Connect only starts the attempt; HandleConnect then
 * reports to the connect dialog or, with no dialog, runs the handshakes itself. A request goes
 * from Send through SendFramed to SendAll. Incoming bytes collect in the assembler, and
 * DeliverFrames passes one frame at a time to Deliver, which opens it in the request's reply
 * buffer and posts a message to the waiting window. g_linkState holds the busy flags, windows and
 * module flags these steps share. ProbeRelay works apart from this, on a socket of its own.
 */
#include "trading/link/transport/WtConnection.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <zlib.h>

#include "platform/wnd/Wnd.h"
#include "shared/Base64Codec.h"
#include "trading/link/TradeHelpers.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/link/WtSession.h"

// Read here by Connect, the handshakes and the relay probe, never written. Change it only between
// connections: Connect and the later handshake each read it afresh and must see the same route.
WtRouteSettings g_wtRoute;

namespace {

// Started by SendFramed on the waiting windows and killed by Deliver when a reply comes in.
constexpr UINT_PTR kReplyTimer = 64;
// Limit for one whole handshake, not for a single read: WireIo turns it into a fixed deadline.
constexpr int kHandshakeMs = 8000;
constexpr int kMaxHttpAnswer = 4096;

// While null, HandleReceive treats bytes in the normal way even during a reconnection.
WtReconnectReplyHandler g_reconnectHandler = nullptr;

using Clock = std::chrono::steady_clock;

// A steady clock, so a change of the system time neither shortens nor stretches a deadline. Only
// differences between two values mean anything.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Null becomes an empty text, and a text that is too long is cut; the result is terminated as long
// as size is at least 1.
void CopyText(char* out, size_t size, const char* in)
{
    std::snprintf(out, size, "%s", in ? in : "");
}

bool ProbeConnected(const CWtConnection* c)
{
    return c && c->IsConnected();
}

// The quit is queued, so the handler that asks for it still finishes before the event loop ends.
// Without an application object nothing happens.
void PostQuit()
{
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
}

// The order is the priority: a live connect dialog gets the reply before a login dialog, and the
// answer form comes last. Null tells the caller that nobody waits, and Deliver then frees the
// request slot.
HWND FirstWaitingWindow()
{
    for (HWND h : {g_linkState.connectDialog, g_linkState.loginDialog, g_linkState.loginDialogMode4, AnswerForm()})
        if (h && IsWindow(h))
            return h;
    return nullptr;
}

// Blocking-style exchanges on a socket of either kind, within a deadline.
// Texts of failure as the connection reports them.
struct WireIo {
    SOCKET s;
    // An absolute time in NowMs terms, shared by the calls on this object, so a peer that trickles
    // bytes cannot extend the exchange.
    int64_t deadline;
    std::string error;

    // Loops because a send may take only part of the data. The deadline is looked at only when the
    // socket has no room; any other error ends the exchange at once with error set.
    bool SendAllBytes(const void* data, int length)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        while (length > 0) {
            const int n = plat::net::Send(s, p, length, true);
            if (n > 0) {
                p += n;
                length -= n;
                continue;
            }
            if (WSAGetLastError() != WSAEWOULDBLOCK || NowMs() >= deadline) {
                error = "发送代理请求出错!";
                return false;
            }
            plat::net::WaitWritable(s, 10);
        }
        return true;
    }

    // Succeeds only with exactly length bytes, so nothing beyond the expected answer is taken from
    // the stream. It waits in slices of at most 100 ms and checks the deadline before each one.
    bool ReceiveExact(uint8_t* buffer, int length)
    {
        int got = 0;
        while (got < length) {
            const int64_t left = deadline - NowMs();
            if (left <= 0) {
                error = "代理服务器超时!";
                return false;
            }
            if (plat::net::WaitReadable(s, int(std::min<int64_t>(left, 100))) != 1)
                continue;
            const int n = plat::net::Recv(s, buffer + got, length - got, true);
            if (n > 0) {
                got += n;
                continue;
            }
            // An orderly close returns 0 and sets no error code, so a reset is reported in its
            // place to give the text a meaningful number.
            const int code = n == 0 ? WSAECONNRESET : WSAGetLastError();
            if (n < 0 && code == WSAEWOULDBLOCK)
                continue;
            char text[100];
            std::snprintf(text, sizeof(text), "接收代理服务器应答信息出错!%d", code);
            error = text;
            return false;
        }
        return true;
    }

    // An HTTP answer up to its empty line, so nothing of the tunnel's own
    // bytes is taken with it.
    bool ReceiveHttpAnswer(std::string& answer)
    {
        answer.clear();
        // After 4096 bytes without an empty line the loop ends and still returns true; the
        // caller's search for the success phrase then decides on what was read.
        while (answer.size() < size_t(kMaxHttpAnswer)) {
            uint8_t c;
            if (!ReceiveExact(&c, 1))
                return false;
            answer.push_back(char(c));
            if (answer.size() >= 4 && answer.compare(answer.size() - 4, 4, "\r\n\r\n") == 0)
                return true;
        }
        return true;
    }
};

// Success is judged by this phrase alone, case-sensitive and anywhere in the answer; the status
// number is not looked at.
bool Established(const std::string& answer)
{
    return answer.find("Connection established") != std::string::npos;
}

// withZero adds a NUL after the empty line. It is part of the string's size, so callers must send
// size() bytes, not a C string's length.
std::string ConnectRequest(const std::string& host, uint16_t port, const char* agent, bool withZero)
{
    std::string r = "CONNECT " + host + ":" + std::to_string(port) + " HTTP/1.0\r\nUser-Agent: " + agent + "\r\n\r\n";
    if (withZero)
        r.push_back('\0');
    return r;
}

// 1 success, 0 refused (text set), -1 transport failure (io.error set).
int Socks(WireIo& io, WtProxyKind kind, const std::string& host, uint16_t port, const std::string& user,
          const std::string& password, std::string& text)
{
    uint32_t address = 0;
    if (kind == WtProxyKind::Socks4) {
        if (!plat::net::ResolveIPv4(host.c_str(), &address)) {
            text = "代理失败!";
            return 0;
        }
        // The port goes out high byte first: 7708 (0x1E1C) becomes 30, 28. The last zero ends an
        // empty user id, since user and password are not used for SOCKS4.
        uint8_t req[9] = {4, 1, uint8_t(port >> 8), uint8_t(port), 0, 0, 0, 0, 0};
        // The four bytes are copied as they lie in memory, so the resolver's result has to be in
        // network order already.
        std::memcpy(req + 4, &address, 4);
        uint8_t ans[8];
        if (!io.SendAllBytes(req, 9) || !io.ReceiveExact(ans, 8))
            return -1;
        // In a SOCKS4 reply the first byte is 0 and 90 means granted; other codes are refusals.
        if (ans[0] != 0 || ans[1] != 90) {
            text = "通过代理连接行情交易主站不成功!";
            return 0;
        }
        return 1;
    }
    // Version 5 with two methods on offer: 0 for no authentication and 2 for user name and
    // password. The proxy picks one; its 255 for "none acceptable" falls into the refusal below.
    const uint8_t greeting[4] = {5, 2, 0, 2};
    uint8_t ans[4];
    if (!io.SendAllBytes(greeting, 4) || !io.ReceiveExact(ans, 2))
        return -1;
    if (ans[0] != 5 || (ans[1] != 0 && ans[1] != 2)) {
        text = "通过代理连接交易主站不成功!";
        return 0;
    }
    if (ans[1] == 2) {
        std::string sub;
        sub.push_back(1);
        // Each length is a single byte, so a name or password is cut to 255 bytes and the length
        // is clipped the same way to stay in step. A 300-byte name goes out as length 255 and its
        // first 255 bytes.
        sub.push_back(char(std::min<size_t>(user.size(), 255)));
        sub.append(user, 0, 255);
        sub.push_back(char(std::min<size_t>(password.size(), 255)));
        sub.append(password, 0, 255);
        if (!io.SendAllBytes(sub.data(), int(sub.size())) || !io.ReceiveExact(ans, 2))
            return -1;
        if (ans[0] != 1 || ans[1] != 0) {
            text = "代理服务器用户验证不成功!";
            return 0;
        }
    }
    if (!plat::net::ResolveIPv4(host.c_str(), &address)) {
        text = "代理失败!";
        return 0;
    }
    // The host is resolved on this machine and sent as address type 1 (IPv4), so a name that only
    // the proxy could resolve fails before this request.
    uint8_t req[10] = {5, 1, 0, 1, 0, 0, 0, 0, uint8_t(port >> 8), uint8_t(port)};
    std::memcpy(req + 4, &address, 4);
    if (!io.SendAllBytes(req, 10) || !io.ReceiveExact(ans, 4))
        return -1;
    if (ans[0] != 5 || ans[1] != 0) {
        text = "通过代理连接交易主站不成功!";
        return 0;
    }
    // The rest of the answer by its address type, so that none of it is
    // left in the stream of replies.
    int rest = 0;
    // The bound address is followed by a two-byte port: 4 + 2 = 6 for IPv4 and 16 + 2 = 18 for
    // IPv6. A name has its own length byte first, so a 10-byte name leaves 12 bytes.
    if (ans[3] == 1)
        rest = 6;
    else if (ans[3] == 4)
        rest = 18;
    else if (ans[3] == 3) {
        uint8_t n;
        if (!io.ReceiveExact(&n, 1))
            return -1;
        rest = n + 2;
    } else {
        text = "通过代理连接交易主站不成功!";
        return 0;
    }
    // The longest rest is a 255-byte name plus the port, 257 bytes, which fits.
    uint8_t tail[300];
    if (!io.ReceiveExact(tail, rest))
        return -1;
    return 1;
}

// Returns the same three values as Socks. Without a user name it sends a plain CONNECT with an
// agent line; with one, a Basic authorization line takes the agent's place.
int HttpProxy(WireIo& io, const std::string& host, uint16_t port, const std::string& user,
              const std::string& password, std::string& text)
{
    std::string req;
    if (user.empty()) {
        req = ConnectRequest(host, port, "vediredu/1.0", false);
    } else {
        char line[300];
        std::snprintf(line, sizeof(line), "CONNECT %s:%d HTTP/1.0\r\n", host.c_str(), int(port));
        req = line;
        req += "Proxy-Authorization:Basic " + Base64EncodeStandard(user + ":" + password) + "\r\n\r\n";
    }
    std::string answer;
    if (!io.SendAllBytes(req.data(), int(req.size())) || !io.ReceiveHttpAnswer(answer))
        return -1;
    if (!Established(answer)) {
        text = "通过代理连接交易主站不成功!";
        return 0;
    }
    return 1;
}

} // namespace

void SetWtReconnectReplyHandler(WtReconnectReplyHandler handler)
{
    g_reconnectHandler = handler;
}

// Makes this connection the one that sends requests and answers the connection probe; null takes
// it away. Requests in flight are forgotten because their replies would have come over the
// previous link.
void SetCurrentWtConnection(CWtConnection* connection)
{
    g_linkState.connection = connection;
    SetWtRequestSender(connection);
    SetConnectionProbe(&ProbeConnected);
    if (g_linkState.request)
        g_linkState.request->ForgetInFlight();
}

void CWtSocket::OnReceive(int errorCode)
{
    CAsyncSocket::OnReceive(errorCode);
    m_owner->HandleReceive();
}

void CWtSocket::OnConnect(int errorCode)
{
    CAsyncSocket::OnConnect(errorCode);
    m_owner->HandleConnect(errorCode);
}

void CWtSocket::OnClose(int errorCode)
{
    // HandleClose still reads what is left in the socket, so it runs before the base class's own
    // handling.
    m_owner->HandleClose(errorCode);
    CAsyncSocket::OnClose(errorCode);
}

CWtConnection::CWtConnection()
    : m_socket(this)
    , m_alive(std::make_shared<bool>(true))
{
    CopyText(m_statusText, sizeof(m_statusText), "就绪");
}

// The flag behind m_alive goes false first, so loops and timers that hold a weak pointer to it
// stop before they touch the members. The connection withdraws itself only if it is still the
// current one.
CWtConnection::~CWtConnection()
{
    *m_alive = false;
    Close();
    if (g_linkState.connection == this)
        SetCurrentWtConnection(nullptr);
}

void CWtConnection::SetTarget(const char* address, uint16_t port)
{
    CopyText(m_targetAddress, sizeof(m_targetAddress), address);
    m_targetPort = port;
}

void CWtConnection::SetSslTarget(const char* host, uint16_t port)
{
    CopyText(m_sslHost, sizeof(m_sslHost), host);
    m_sslPort = port;
}

void CWtConnection::SetStatus(const char* text)
{
    CopyText(m_statusText, sizeof(m_statusText), text);
}

// Closes the socket and marks the route as failed (-1; 0 is pending, 1 is open). The status text
// is what the caller's failure path leaves for display.
void CWtConnection::Fail(const char* text)
{
    m_socket.Close();
    m_connected = 0;
    m_routeState = -1;
    SetStatus(text);
}

// A universal proxy on its own does not turn this on; only the SSL helper or a proxy does.
bool CWtConnection::Resynchronises() const
{
    return g_wtRoute.sslOn || g_wtRoute.proxyOn;
}

// True means connected or under way, not ready to send: the outcome comes later in HandleConnect.
// A call while connected changes nothing.
bool CWtConnection::Connect()
{
    if (m_connected)
        return true;
    m_socket.Close();
    // Leftover bytes and remembered requests belong to the old link. Kept, they could be read as
    // the start of a new frame or decide the cipher rule of a new reply.
    m_assembler.Clear();
    m_sentCount = 0;
    m_routeState = 0;
    if (!m_socket.Create(0, FD_ALL_EVENTS)) {
        SetStatus("不能创建套接字!");
        return false;
    }
    plat::net::SetNoDelay(m_socket.m_hSocket, true);
    if (g_linkState.connectDialog && IsWindow(g_linkState.connectDialog))
        ::SetTimer(g_linkState.connectDialog, 144, 16000);
    m_assembler.SetResync(Resynchronises());
    g_linkState.sslHelperInUse = g_wtRoute.sslOn ? 1 : 0;

    std::string host;
    uint16_t port = 0;
    char failure[200];
    // The first setting that is on decides where the socket goes: SSL helper, proxy, universal
    // proxy, then the target itself. With both SSL and a proxy on, the socket goes to the helper
    // on this machine.
    if (g_wtRoute.sslOn) {
        host = "127.0.0.1";
        port = g_wtRoute.sslHelperPort;
        CopyText(failure, sizeof(failure), "不能连接到SSL安全代理服务器!");
    } else if (g_wtRoute.proxyOn) {
        host = g_wtRoute.proxyHost;
        port = g_wtRoute.proxyPort;
        // An empty text marks the proxy case, whose message needs the error code and is built
        // after the attempt.
        failure[0] = 0;
    } else if (g_wtRoute.universalOn) {
        host = g_wtRoute.universalHost;
        port = g_wtRoute.universalPort;
        CopyText(failure, sizeof(failure), "不能连接到万能代理!");
    } else {
        host = m_targetAddress;
        port = m_targetPort;
        CopyText(failure, sizeof(failure), g_wtRoute.tradingFace == 3 ? "不能连接到交易中继!" : "不能连接到交易网关!");
    }
    // A socket that does not block normally reports WSAEWOULDBLOCK here, which means the attempt
    // is running and is no failure.
    if (m_socket.Connect(host.c_str(), port) || CAsyncSocket::GetLastError() == WSAEWOULDBLOCK)
        return true;
    if (!failure[0])
        std::snprintf(failure, sizeof(failure), "不能连接到代理服务器!%d", CAsyncSocket::GetLastError());
    Fail(failure);
    return false;
}

bool CWtConnection::Close()
{
    m_socket.Close();
    m_connected = 0;
    return true;
}

// Gives the address to ask the first proxy for. A universal proxy comes before the final target:
// with both on, ProxyHandshake asks for the universal host, and UniversalProxyHandshake then asks
// that host for the target.
bool CWtConnection::NextHop(std::string& host, uint16_t& port, bool forSsl) const
{
    if (g_wtRoute.universalOn) {
        host = g_wtRoute.universalHost;
        port = g_wtRoute.universalPort;
    } else if (forSsl) {
        host = m_sslHost;
        port = m_sslPort;
    } else {
        host = m_targetAddress;
        port = m_targetPort;
    }
    return true;
}

// Opens the tunnel on the connected socket, waiting up to 8 seconds in this call. Returns 1 and
// sets m_connected, or 0 after Fail has closed the socket.
int CWtConnection::ProxyHandshake()
{
    WireIo io {m_socket.m_hSocket, NowMs() + kHandshakeMs, {}};
    std::string host, text;
    uint16_t port = 0;
    int r = 0;
    if (g_wtRoute.sslOn) {
        NextHop(host, port, true);
        const std::string req = ConnectRequest(host, port, "DremW/0.1", true);
        std::string answer;
        if (!io.SendAllBytes(req.data(), int(req.size())) || !io.ReceiveHttpAnswer(answer))
            r = -1;
        else if (Established(answer))
            r = 1;
        else
            text = "通过安全代理连接交易主站不成功!";
    } else {
        NextHop(host, port, false);
        const WtProxyKind kind = ProxyKindOfSockType(g_wtRoute.sockType);
        if (kind == WtProxyKind::Http)
            r = HttpProxy(io, host, port, g_wtRoute.proxyUser, g_wtRoute.proxyPassword, text);
        else
            r = Socks(io, kind, host, port, g_wtRoute.proxyUser, g_wtRoute.proxyPassword, text);
    }
    if (r == 1) {
        m_connected = 1;
        return 1;
    }
    // A negative result is a transport failure described by the WireIo object; 0 is a refusal
    // whose text the handshake supplied.
    Fail(r < 0 ? io.error.c_str() : text.c_str());
    return 0;
}

// The second stage of a route with a universal proxy: asks it for the final target, the SSL one
// when SSL is on. It has to follow ProxyHandshake when an SSL helper or proxy comes first, because
// its bytes travel inside that tunnel.
int CWtConnection::UniversalProxyHandshake()
{
    WireIo io {m_socket.m_hSocket, NowMs() + kHandshakeMs, {}};
    const std::string host = g_wtRoute.sslOn ? std::string(m_sslHost) : std::string(m_targetAddress);
    const uint16_t port = g_wtRoute.sslOn ? m_sslPort : m_targetPort;
    const std::string req = ConnectRequest(host, port, "DremW/0.1", true);
    std::string answer;
    if (!io.SendAllBytes(req.data(), int(req.size())) || !io.ReceiveHttpAnswer(answer)) {
        const bool wasConnected = m_connected;
        Fail(io.error.c_str());
        m_connected = wasConnected && false;
        return 0;
    }
    if (!Established(answer)) {
        // A refusal is shown in the proxy's own words, cut to what the status field can hold.
        answer.resize(std::min<size_t>(answer.size(), sizeof(m_statusText) - 1));
        Fail(answer.c_str());
        return 0;
    }
    return 1;
}

// With a connect dialog and no reconnection running, only the result is posted and the dialog
// carries the route on. Otherwise the handshakes run here, and the route counts as open only after
// the last one.
void CWtConnection::HandleConnect(int errorCode)
{
    g_linkState.caEnvelopeActive = 0;
    const bool routed = g_wtRoute.sslOn || g_wtRoute.proxyOn;
    if (!g_linkState.reconnecting && g_linkState.connectDialog && IsWindow(g_linkState.connectDialog)) {
        WPARAM w;
        if (!routed) {
            w = errorCode == 0 ? 1 : 0;
            if (errorCode == 0)
                m_connected = 1;
        } else {
            // Routed results start at 10 so they cannot be confused with the direct 0 and 1: 10 is
            // a failure, 11 and up carry the proxy kind. m_connected stays unset, since the tunnel
            // is not open yet.
            w = errorCode != 0 ? 10 : WPARAM(11 + int(ProxyKindOfSockType(g_wtRoute.sockType)));
        }
        PostMessage(g_linkState.connectDialog, kMsgWtConnectResult, w, 0);
        return;
    }
    // No dialog runs the route: open it here.
    if (errorCode != 0) {
        char text[200];
        if (g_wtRoute.sslOn)
            CopyText(text, sizeof(text), "不能连接到SSL安全代理服务器!");
        else if (g_wtRoute.proxyOn)
            std::snprintf(text, sizeof(text), "不能连接到代理服务器!%d", errorCode);
        else if (g_wtRoute.universalOn)
            CopyText(text, sizeof(text), "不能连接到万能代理!");
        else
            CopyText(text, sizeof(text), g_wtRoute.tradingFace == 3 ? "不能连接到交易中继!" : "不能连接到交易网关!");
        Fail(text);
        return;
    }
    if (routed) {
        if (!ProxyHandshake())
            return;
    } else {
        m_connected = 1;
    }
    if (g_wtRoute.universalOn && !UniversalProxyHandshake())
        return;
    m_routeState = 1;
    SetStatus("就绪");
}

// Returns 0 when the bytes are out, -1 on failure. In module mode it goes on to wait for the
// reply, so -1 can also mean that the request was sent but no answer came.
int CWtConnection::SendAll(const uint8_t* data, int length)
{
    const int64_t deadline = NowMs() + int64_t(std::max(g_linkState.replyTimeout, 1)) * 1000;
    while (length > 0) {
        // Tested on each round, because the link can be dropped while a long message is still
        // going out.
        if (!g_linkState.connection || !m_connected) {
            if (g_linkState.exiting)
                PostQuit();
            return -1;
        }
        const int n = m_socket.Send(data, length);
        if (n > 0) {
            data += n;
            length -= n;
            continue;
        }
        if (CAsyncSocket::GetLastError() != WSAEWOULDBLOCK || NowMs() >= deadline)
            return -1;
        // Only when the socket is full: wait a little for room.
        plat::net::WaitWritable(m_socket.m_hSocket, 10);
    }
    if (g_linkState.moduleSync)
        return AwaitModuleReply();
    return 0;
}

// Returns 0 once Deliver or DeliverEmpty sets moduleReplyArrived. That includes an error text and
// an empty reply, so 0 says that something arrived, not that the request succeeded. Stale or
// dropped replies do not end the wait.
int CWtConnection::AwaitModuleReply()
{
    // The module's call returns with the answer in the reply buffer: only
    // the socket's notifications and paints run meanwhile, and no longer
    // than the reply limit.
    g_linkState.moduleReplyArrived = 0;
    g_linkState.moduleTimedOut = 0;
    const int64_t deadline = NowMs() + int64_t(std::max(g_linkState.replyTimeout, 1)) * 1000;
    std::weak_ptr<bool> alive = m_alive;
    while (!g_linkState.moduleReplyArrived) {
        // Events run in this loop may destroy the connection, so the alive flag is tested first;
        // the members after it may be read only while it holds.
        if (alive.expired() || !*alive.lock() || g_linkState.connection != this || !m_connected) {
            g_linkState.moduleTimedOut = 1;
            return -1;
        }
        if (NowMs() >= deadline) {
            g_linkState.moduleTimedOut = 1;
            return -1;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        if (!g_linkState.moduleReplyArrived)
            plat::net::WaitReadable(m_socket.m_hSocket, 5);
    }
    return 0;
}

// Builds header and payload in m_frame and sends them as one block. Returns 0, or -1 with
// requestBusy cleared so that the next request is not held up. The caller must have put the answer
// tags into g_wtSession beforehand, as they are copied into the header here.
int CWtConnection::SendFramed(const uint8_t* message, int length)
{
    constexpr int kHead = int(sizeof(WtTransportHeader));
    auto refuse = [] {
        g_linkState.requestBusy = 0;
        return -1;
    };
    // The first two bytes are the message code, so a shorter message cannot be classified.
    if (!message || length < 2 || length > kWtMaxFramePayload)
        return refuse();
    const uint16_t code = WtGet16(message);
    WtTransportHeader h {};
    h.flags = TransportFlagsFor(code, g_wtRoute.tradingFace == 3);
    h.answerTag = g_wtSession.answerTag;
    h.subTag = g_wtSession.answerSubTag;
    // Keep-alives are two bytes, nothing else goes under their tag.
    if (h.answerTag == kWtKeepAliveTag && length != 2)
        return refuse();
    uint8_t* payload = m_frame + kHead;
    std::memcpy(payload, message, size_t(length));
    int sent = length;
    // Enciphered in place, so m_frame must have room for growth up to kWtMaxFramePayload. On
    // failure the plain text is wiped from the frame.
    if (h.flags & kWtFlagCipher) {
        sent = g_linkCrypto.EncryptOutgoing(payload, length, 1, kWtMaxFramePayload);
        if (sent < 0) {
            std::memset(payload, 0, size_t(length));
            return refuse();
        }
    }
    // The envelope goes around the payload as it stands after enciphering, so the order of these
    // two steps matters to the receiver.
    if (g_linkState.caEnvelopeActive) {
        uint8_t sealed[kWtMaxFramePayload];
        WtEnvelope* envelope = WtEnvelope::Get();
        const int n = envelope ? envelope->Seal(payload, sent, sealed, kWtMaxFramePayload) : -1;
        if (n < 0 || n > kWtMaxFramePayload)
            return refuse();
        std::memcpy(payload, sealed, size_t(n));
        std::memset(sealed, 0, sizeof(sealed));
        sent = n;
    }
    // sentLength is the size on the wire, originalLength that of the message. If 20 bytes become
    // 24 by enciphering, the header carries 24 and 20.
    h.sentLength = uint16_t(sent);
    h.originalLength = uint16_t(length);
    WriteTransportHeader(m_frame, h);
    // A module's answer arrives inside SendAll: its cipher rule is known first.
    const bool answeredInSend = g_linkState.moduleSync != 0;
    if (answeredInSend)
        RememberSent(h.answerTag, h.subTag, (h.flags & kWtFlagCipher) != 0);
    const int r = SendAll(m_frame, kHead + sent);
    // Wiped before the result is looked at, so a failed send does not leave a password message in
    // m_frame either.
    if (IsPasswordMessageCode(code))
        std::memset(payload, 0, size_t(sent));
    if (r != 0)
        return refuse();
    // A reply limit of 0 or less counts as one second; otherwise the timer could fire at once.
    const UINT replyMs = UINT(std::max(g_linkState.replyTimeout, 1)) * 1000;
    if (g_linkState.connectDialog && IsWindow(g_linkState.connectDialog))
        ::SetTimer(g_linkState.connectDialog, kReplyTimer, 16000);
    for (HWND w : {g_linkState.loginDialog, g_linkState.loginDialogMode4, g_linkState.mainFrame})
        if (w && IsWindow(w))
            ::SetTimer(w, kReplyTimer, replyMs);
    // Here no reply is awaited inside SendAll, so the request is remembered only after it has gone
    // out, and a failed send leaves no entry.
    if (!answeredInSend)
        RememberSent(h.answerTag, h.subTag, (h.flags & kWtFlagCipher) != 0);
    return 0;
}

// Turns SendFramed's 0 and -1 into 1 for sent and 0 for not sent, the convention SendRequest
// passes on.
int CWtConnection::Send(short length, const uint8_t* message)
{
    if (!m_connected)
        return 0;
    return SendFramed(message, length) == 0 ? 1 : 0;
}

int CWtConnection::SendRequest(int length, const uint8_t* data)
{
    // The length travels on as a short; 32768 would turn negative there.
    if (length > 32767)
        return 0;
    return Send(short(length), data);
}

// Keeps sent requests in order, oldest first. When the array is full the oldest is dropped, and a
// reply to it falls under the default rule in ReplyNeedsCipher.
void CWtConnection::RememberSent(uint16_t tag, uint16_t subTag, bool enciphered)
{
    constexpr int kMax = int(sizeof(m_sent) / sizeof(m_sent[0]));
    if (m_sentCount == kMax) {
        std::memmove(m_sent, m_sent + 1, sizeof(Sent) * (kMax - 1));
        --m_sentCount;
    }
    m_sent[m_sentCount++] = Sent {tag, subTag, enciphered};
}

// Tells whether a reply must be enciphered, and uses up the entry of its request. Call it once per
// reply: a second call for the same tags finds the next entry or the default.
bool CWtConnection::ReplyNeedsCipher(uint16_t tag, uint16_t subTag)
{
    for (int i = 0; i < m_sentCount; ++i) {
        if (m_sent[i].tag != tag || m_sent[i].subTag != subTag)
            continue;
        const bool enciphered = m_sent[i].enciphered;
        // Entries before the match go too, as replies are taken to come in order. With A, B and C
        // remembered, a reply to B leaves only C, and a later reply to A is judged by the default
        // below.
        std::memmove(m_sent, m_sent + i + 1, sizeof(Sent) * size_t(m_sentCount - i - 1));
        m_sentCount -= i + 1;
        return enciphered && g_linkCrypto.HasSessionKey();
    }
    // Nobody asked for it: once the session is keyed only enciphered
    // replies are taken.
    return g_linkCrypto.HasSessionKey();
}

void CWtConnection::HandleReceive()
{
    if (g_linkState.connection != this)
        return;
    // During a reconnection the handler takes over the notification. Nothing is read here, so the
    // bytes stay in the socket and the assembler is untouched.
    if (g_linkState.reconnecting && g_reconnectHandler) {
        g_reconnectHandler();
        return;
    }
    bool closed = false;
    // Reads until the socket is empty or the assembler is full. If it is full, DeliverFrames makes
    // room and reads again.
    while (m_assembler.FreeSpace() > 0) {
        const int n = m_socket.Receive(m_assembler.WritePointer(), m_assembler.FreeSpace());
        closed = n == 0;
        if (n <= 0)
            break;
        m_assembler.Commit(n);
    }
    if (closed) {
        HandleClose(0);
        return;
    }
    DeliverFrames();
}

// Hands on complete frames one by one and can be entered again from its own timer and from itself
// after a further read. While the last reply is still in use it schedules a retry and returns
// instead of blocking.
void CWtConnection::DeliverFrames()
{
    std::weak_ptr<bool> alive = m_alive;
    while (m_assembler.HasFrame()) {
        if (g_linkState.receiveBusy) {
            // The last reply is not consumed yet: wait for it, at most the
            // reply limit, then read anyway.
            const int limit = g_linkState.connectDialog && IsWindow(g_linkState.connectDialog)
                                  ? g_linkState.dialogTimeout
                                  : g_linkState.replyTimeout;
            // -1 means that no wait is running. The start is kept over the retries, so a limit of
            // 15 gives 15000 ms in all, not 15000 ms for each retry.
            if (m_waitStartMs < 0)
                m_waitStartMs = NowMs();
            if (NowMs() - m_waitStartMs < int64_t(limit) * 1000) {
                // One pending timer is enough; without this flag each new receive would start
                // another chain of retries.
                if (!m_waitScheduled) {
                    m_waitScheduled = true;
                    QTimer::singleShot(10, [this, alive] {
                        if (alive.expired() || !*alive.lock())
                            return;
                        m_waitScheduled = false;
                        DeliverFrames();
                    });
                }
                return;
            }
        }
        m_waitStartMs = -1;
        const int length = m_assembler.FrameLength();
        // Copied and popped before delivery, because Deliver may close the link and clear the
        // assembler while the frame is still needed.
        std::vector<uint8_t> frame(m_assembler.Frame(), m_assembler.Frame() + length);
        m_assembler.PopFrame();
        Deliver(frame.data(), length);
        // Delivery can end in the destruction or replacement of this connection, so no member may
        // be touched before this test.
        if (alive.expired() || !*alive.lock() || g_linkState.connection != this)
            return;
    }
    // Keep reading: the socket announces more only after a receive.
    if (m_assembler.FreeSpace() > 0 && m_connected) {
        const int n = m_socket.Receive(m_assembler.WritePointer(), m_assembler.FreeSpace());
        if (n > 0) {
            m_assembler.Commit(n);
            DeliverFrames();
        }
    }
}

// Opens one frame in the request's reply buffer and decides who hears of it: a module through
// moduleReplyArrived, otherwise a window by message. A reply that is handed to nobody releases the
// request slot, so the next request can go out.
void CWtConnection::Deliver(const uint8_t* frame, int length)
{
    // Zeroed first, so a reply that is dropped below does not leave the header of an earlier one
    // to be read.
    std::memset(g_linkState.lastReplyHeader, 0, sizeof(g_linkState.lastReplyHeader));
    CWtRequest* request = g_linkState.request;
    if (!request || !request->replyBuffer) {
        ReleaseRequestSlot();
        return;
    }
    g_linkState.receiveBusy = 1;
    for (HWND w : {g_linkState.connectDialog, g_linkState.loginDialog, g_linkState.loginDialogMode4})
        if (w && IsWindow(w))
            ::KillTimer(w, kReplyTimer);
    if (g_linkState.mainFrameReady && g_linkState.mainFrame && IsWindow(g_linkState.mainFrame))
        ::KillTimer(g_linkState.mainFrame, kReplyTimer);

    uint8_t* buffer = request->replyBuffer;
    std::memcpy(buffer, frame, size_t(length));
    const WtReplyHeader wire = ReadReplyHeader(frame);
    WtReplyContext ctx;
    ctx.crypto = &g_linkCrypto;
    ctx.envelopeActive = g_linkState.caEnvelopeActive != 0;
    ctx.envelope = WtEnvelope::Get();
    // The keep-alive test comes first so that such a frame does not use up an entry in the list of
    // sent requests.
    ctx.cipherRequired = wire.answerTag != kWtKeepAliveTag && ReplyNeedsCipher(wire.answerTag, wire.subTag);
    WtReplyHeader header {};
    const WtReplyOutcome outcome = OpenReplyFrame(buffer, length, CWtRequest::kReplyBufferSize, header, ctx);
    switch (outcome) {
    case WtReplyOutcome::KeepAlive:
    case WtReplyOutcome::Dropped:
        ReleaseRequestSlot();
        return;
    case WtReplyOutcome::ClearRefused:
        // A reply came in clear though its request was enciphered or the session is keyed. It is
        // not passed on; only the status text tells of it.
        SetStatus("交易数据未加密,已拒收!");
        ReleaseRequestSlot();
        return;
    case WtReplyOutcome::DigestFailure: {
        ReleaseRequestSlot();
        // Automatic reconnection is switched off before the link closes, so that the close does
        // not bring the session back behind the message box.
        g_linkState.autoReconnectArmed = 0;
        g_linkState.autoReconnectAllowed = 0;
        // Nothing more is read from a link that failed its digest.
        Close();
        m_assembler.Clear();
        std::weak_ptr<bool> alive = m_alive;
        ShowTradeMessageBox("数字签名验证错误!交易数据不可靠!", "警告", 0, 16, 0);
        if (g_linkState.mainFrame && IsWindow(g_linkState.mainFrame))
            PostMessage(g_linkState.mainFrame, kMsgWtEndSession, 0, 0);
        else
            PostQuit();
        return;
    }
    case WtReplyOutcome::Delivered:
        break;
    }
    WriteReplyHeader(g_linkState.lastReplyHeader, header);
    // The header is stored already, but a reply that does not belong to the current request goes
    // no further.
    if (request->MatchAnswer(header.answerTag, header.subTag) == WtAnswerMatch::Stale) {
        ReleaseRequestSlot();
        return;
    }
    if (header.replyCode == kWtErrorTextCode) {
        // A plain length of 0 means that the payload length applies. strnlen then bounds the text,
        // so it need not end in a NUL.
        const int dataLength = header.plainLength ? header.plainLength : header.payloadLength;
        g_linkState.lastErrorText.assign(reinterpret_cast<const char*>(buffer),
                                         strnlen(reinterpret_cast<const char*>(buffer), size_t(dataLength)));
        if (g_linkState.moduleSync) {
            // A module gets the text in its result, never a box.
            g_linkState.moduleReplyArrived = 1;
            return;
        }
        ReleaseRequestSlot();
        // A copy of its own for the box, since lastErrorText is shared and a later reply could
        // replace it while the box is open.
        const std::string text = g_linkState.lastErrorText;
        ShowTradeMessageBox(text.c_str(), "提示", 0, 64, 0);
        if (HWND w = FirstWaitingWindow())
            PostMessage(w, kMsgWtErrorReply, 0, 0);
        return;
    }
    if (g_linkState.moduleSync) {
        g_linkState.moduleReplyArrived = 1;
        return;
    }
    // An empty reply has no data for the window to consume, so the slot is freed here; the window
    // is still told below.
    if (header.plainLength == 0)
        ReleaseRequestSlot();
    // Replies under these two tags go to the pre-order dialog alone and never to the windows of
    // FirstWaitingWindow.
    if (header.answerTag == 823 || header.answerTag == 824) {
        if (g_linkState.preOrderDialog && IsWindow(g_linkState.preOrderDialog))
            PostMessage(g_linkState.preOrderDialog, kMsgReplyReady, 0, 0);
        else
            ReleaseRequestSlot(); // no dialog waits for it: the slot must not stay taken
        return;
    }
    if (HWND w = FirstWaitingWindow())
        PostMessage(w, kMsgReplyReady, 0, 0);
    else
        ReleaseRequestSlot();
}

// Ends the wait for a reply that the close cut short. The waiting module or window is told as for
// a normal reply, but the stored header ends in a zero length, so it finds no data.
void CWtConnection::DeliverEmpty()
{
    CWtRequest* request = g_linkState.request;
    uint8_t head[16] = {};
    // With fewer than 16 bytes held there is no complete header, and a header of zeros is stored
    // instead.
    if (m_assembler.Held() >= 16)
        std::memcpy(head, m_assembler.Frame(), 16);
    m_assembler.Clear();
    WtPut16(head + 14, 0);
    std::memcpy(g_linkState.lastReplyHeader, head, 16);
    ReleaseRequestSlot();
    if (g_linkState.moduleSync) {
        g_linkState.moduleReplyArrived = 1;
        return;
    }
    if (!request)
        return;
    if (HWND w = FirstWaitingWindow())
        PostMessage(w, kMsgReplyReady, 0, 0);
}

void CWtConnection::HandleClose(int)
{
    // What came before the close is still delivered.
    while (m_assembler.FreeSpace() > 0) {
        const int n = m_socket.Receive(m_assembler.WritePointer(), m_assembler.FreeSpace());
        if (n <= 0)
            break;
        m_assembler.Commit(n);
    }
    const bool mine = g_linkState.connection == this;
    if (mine)
        DeliverFrames();
    // Cleared only after the frames received so far have been delivered, since DeliverFrames reads
    // on only while connected.
    m_connected = 0;
    // Leftover bytes with a request still open mean that its reply broke off in the middle.
    if (mine && m_assembler.Held() > 0 && g_linkState.requestBusy)
        DeliverEmpty();
    m_assembler.Clear();
    // A close during the route's opening counts as a failed route; one that was open (1) keeps its
    // state.
    if (m_routeState == 0)
        m_routeState = -1;
}

// ---- relay probe ----

int ReceiveRelayProbeReply(int socket, uint8_t* buffer)
{
    const int64_t deadline = NowMs() + 10000;
    int got = 0;
    // Starts with the 16-byte header and grows once that is in: with 324 in bytes 12 and 13 it
    // becomes 340. Asking for no more than this keeps the read within one reply.
    int need = 16;
    while (got < need) {
        const int64_t left = deadline - NowMs();
        if (left <= 0)
            return 0;
        if (plat::net::WaitReadable(socket, int(std::min<int64_t>(left, 100))) != 1)
            continue;
        const int n = plat::net::Recv(socket, buffer + got, std::min(need, kWtReplyReadLimit) - got, true);
        if (n <= 0) {
            if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            return 0;
        }
        got += n;
        if (got >= 16)
            need = 16 + WtGet16(buffer + 12);
    }
    const WtReplyHeader h = ReadReplyHeader(buffer);
    // The payload moves over the header, so the caller finds the data at the start of the buffer.
    // The header fields have to be read before this.
    std::memmove(buffer, buffer + 16, h.payloadLength);
    if (h.flags & kWtFlagZlib) {
        std::vector<uint8_t> out(h.plainLength);
        uLongf outLength = h.plainLength;
        if (h.plainLength == 0 || uncompress(out.data(), &outLength, buffer, h.payloadLength) != Z_OK)
            return 0;
        std::memcpy(buffer, out.data(), outLength);
        return int(outLength);
    }
    return std::min<int>(h.plainLength, h.payloadLength);
}

// Connects, sends one two-byte request in clear and waits for the reply, all within this call.
// Returns 1 only for a reply of exactly 324 bytes after unpacking. result may be null when only
// reachability matters, and it is written only on success.
int ProbeRelay(const char* address, uint16_t port, WtProbeResult* result)
{
    const int64_t start = NowMs();
    SOCKET s = INVALID_SOCKET;
    if (!g_wtRoute.proxyOn) {
        s = plat::net::ConnectTcp(address, port, 2000);
    } else {
        s = plat::net::ConnectTcp(g_wtRoute.proxyHost.c_str(), g_wtRoute.proxyPort, 8000);
    }
    if (s == INVALID_SOCKET)
        return 0;
    plat::net::SetNoDelay(s, true);
    int ok = 1;
    if (g_wtRoute.proxyOn) {
        WireIo io {s, NowMs() + kHandshakeMs, {}};
        std::string host = address, text;
        uint16_t hopPort = port;
        const WtProxyKind kind = ProxyKindOfSockType(g_wtRoute.sockType);
        if (kind == WtProxyKind::Http && g_wtRoute.universalOn) {
            host = g_wtRoute.universalHost;
            hopPort = g_wtRoute.universalPort;
        }
        ok = kind == WtProxyKind::Http
                 ? HttpProxy(io, host, hopPort, g_wtRoute.proxyUser, g_wtRoute.proxyPassword, text)
                 : Socks(io, kind, host, hopPort, g_wtRoute.proxyUser, g_wtRoute.proxyPassword, text);
    }
    uint8_t request[12];
    // The header takes the first 10 bytes and the message code the last two, hence 12 bytes in all
    // and a length of 2 in both length fields.
    WriteTransportHeader(request, WtTransportHeader {kWtFlagsClear, 0, 0, 0, 2, 2});
    WtPut16(request + 10, 1630);
    std::vector<uint8_t> buffer(kWtReplyBufferSize);
    if (ok == 1) {
        WireIo io {s, NowMs() + kHandshakeMs, {}};
        ok = io.SendAllBytes(request, 12) && ReceiveRelayProbeReply(s, buffer.data()) == 324 ? 1 : 0;
    } else {
        // A handshake's -1 is folded into 0, so the caller sees just two results.
        ok = 0;
    }
    plat::net::CloseSocket(s);
    if (!ok || !result)
        return ok;
    result->first = int32_t(WtGet32(buffer.data()));
    result->second = int32_t(WtGet32(buffer.data() + 4));
    // Counted from before the connection, so it includes the connect and any proxy handshake as
    // well as the exchange itself.
    result->elapsedMs = int32_t(NowMs() - start);
    return 1;
}
