/*
 * Turns the readiness of a TCP descriptor into calls of virtual handlers, run from a Qt event
 * loop. Create or Attach stores the descriptor and makes a read and a write notifier; Arm then
 * works out from the state flags and the event mask which of the two may signal. A signal enters
 * ReadReady or WriteReady, which updates the flags before it calls a handler. Receive and Accept
 * switch reading on again, and a Send that would block switches writing on. Close and Detach end
 * the watching and leave the object free for another Create or Attach.
 */
#include "platform/net/AsyncSocket.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

BOOL FailWith(int code)
{
    WSASetLastError(code);
    return FALSE;
}

BOOL FailSocketErrno()
{
    return FailWith(plat::net::WsaErrorFromErrno(errno));
}

} // namespace

CAsyncSocket::CAsyncSocket() : m_alive(std::make_shared<bool>(true)) {}

// The flag goes down first: WriteReady may be waiting further up the stack for a handler that
// deleted this object, and it reads its own copy of the pointer afterwards.
CAsyncSocket::~CAsyncSocket()
{
    *m_alive = false;
    Close();
}

// A new QSocketNotifier starts enabled, so both are switched off until the caller has settled the
// flags and calls Arm.
void CAsyncSocket::MakeNotifiers()
{
    DropNotifiers();
    m_read = new QSocketNotifier(qintptr(m_hSocket), QSocketNotifier::Read);
    m_write = new QSocketNotifier(qintptr(m_hSocket), QSocketNotifier::Write);
    m_read->setEnabled(false);
    m_write->setEnabled(false);
    QObject::connect(m_read, &QSocketNotifier::activated, [this] { ReadReady(); });
    QObject::connect(m_write, &QSocketNotifier::activated, [this] { WriteReady(); });
}

void CAsyncSocket::DropNotifiers()
{
    // The notifier may be the one now signalling: let the event loop delete it.
    for (QSocketNotifier** n : {&m_read, &m_write}) {
        if (*n) {
            (*n)->setEnabled(false);
            // Disabling alone is not enough: the lambdas capture this, and the notifier lives
            // until the event loop deletes it, which may be after the socket object is gone.
            QObject::disconnect(*n, nullptr, nullptr, nullptr);
            (*n)->deleteLater();
            *n = nullptr;
        }
    }
}

void CAsyncSocket::Arm()
{
    if (!m_read || m_closed)
        return;
    // A waiting connection makes a listening socket readable, hence FD_ACCEPT. Otherwise FD_CLOSE
    // alone is reason enough to watch, since the end of the stream also shows as readable: a mask
    // of 0x20 tested against 0x21 is nonzero.
    const bool wantRead = m_listening ? (m_events & FD_ACCEPT) != 0 : (m_events & (FD_READ | FD_CLOSE)) != 0;
    m_read->setEnabled(m_readArmed && wantRead && !m_connecting);
    // During a connect the mask is ignored, because writability is how its end shows and
    // WriteReady has to clear m_connecting before reading can be watched.
    m_write->setEnabled(m_connecting || (m_writeWanted && (m_events & FD_WRITE) != 0));
}

BOOL CAsyncSocket::Create(UINT port, long events, const char* address)
{
    if (m_hSocket != INVALID_SOCKET)
        return FailWith(WSAEINVAL);
    const SOCKET s = plat::net::CreateTcpSocket();
    if (s == INVALID_SOCKET)
        return FALSE;
    if (!plat::net::SetNonBlocking(s, true)) {
        plat::net::CloseSocket(s);
        return FALSE;
    }
    // With neither port nor address the bind is skipped and the system picks the local end later.
    // An address must be dotted; names are not looked up here.
    if (port != 0 || (address && *address)) {
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
        if (address && *address && inet_pton(AF_INET, address, &sa.sin_addr) != 1) {
            plat::net::CloseSocket(s);
            return FailWith(WSAEINVAL);
        }
        const int one = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            // errno is saved first, because closing the socket may overwrite it.
            const int err = errno;
            plat::net::CloseSocket(s);
            return FailWith(plat::net::WsaErrorFromErrno(err));
        }
    }
    // The members change only once each step that can fail is over, so a failed Create leaves the
    // object without a socket and free to try again.
    m_hSocket = s;
    m_events = events;
    m_closed = false;
    m_connecting = m_listening = m_writeWanted = false;
    m_readArmed = true;
    MakeNotifiers();
    Arm();
    return TRUE;
}

BOOL CAsyncSocket::Connect(const char* host, UINT port)
{
    if (m_hSocket == INVALID_SOCKET)
        return FailWith(WSAENOTSOCK);
    // A larger port would be cut to 16 bits below: 65616 would become 80.
    if (!host || port == 0 || port > 65535)
        return FailWith(WSAEINVAL);
    // A host name is looked up here, on the calling thread, before the call returns; only the
    // connect itself runs in the background.
    uint32_t address = 0;
    if (!plat::net::ResolveIPv4(host, &address))
        return FALSE;
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr.s_addr = address;
    int r;
    do {
        r = ::connect(m_hSocket, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } while (r != 0 && errno == EINTR);
    if (r != 0 && errno != EINPROGRESS)
        return FailSocketErrno();
    // Even a connect done at once is announced through OnConnect.
    m_connecting = true;
    Arm();
    if (r == 0)
        return TRUE;
    // The errno is EINPROGRESS, which the errno table would turn into WSAEINPROGRESS; callers of
    // this class test for WSAEWOULDBLOCK instead.
    return FailWith(WSAEWOULDBLOCK);
}

BOOL CAsyncSocket::Listen(int backlog)
{
    if (m_hSocket == INVALID_SOCKET)
        return FailWith(WSAENOTSOCK);
    if (::listen(m_hSocket, backlog) != 0)
        return FailSocketErrno();
    m_listening = true;
    m_readArmed = true;
    Arm();
    return TRUE;
}

BOOL CAsyncSocket::Accept(CAsyncSocket& connected)
{
    if (m_hSocket == INVALID_SOCKET || !m_listening)
        return FailWith(WSAEINVAL);
    if (connected.m_hSocket != INVALID_SOCKET)
        return FailWith(WSAEINVAL);
    // ReadReady switched reading off before OnAccept. It goes on again even if accept4 fails, so
    // the next waiting connection is announced.
    m_readArmed = true;
    Arm();
    const int s = ::accept4(m_hSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (s < 0)
        return FailSocketErrno();
    // The new socket takes over the listener's event mask; AsyncSelect on it can change that.
    return connected.Attach(s, m_events);
}

int CAsyncSocket::Receive(void* buffer, int length, int flags)
{
    if (m_hSocket == INVALID_SOCKET) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    const ssize_t r = ::recv(m_hSocket, buffer, size_t(length > 0 ? length : 0), flags | MSG_DONTWAIT);
    // Kept now because Arm calls into Qt, which may change errno before it is translated.
    const int err = errno;
    // The next arrival is announced again.
    m_readArmed = true;
    Arm();
    if (r < 0) {
        WSASetLastError(plat::net::WsaErrorFromErrno(err));
        return SOCKET_ERROR;
    }
    return int(r);
}

int CAsyncSocket::Send(const void* data, int length, int flags)
{
    if (m_hSocket == INVALID_SOCKET) {
        WSASetLastError(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    const ssize_t r = ::send(m_hSocket, data, size_t(length > 0 ? length : 0), flags | MSG_DONTWAIT | MSG_NOSIGNAL);
    if (r < 0) {
        const int code = plat::net::WsaErrorFromErrno(errno);
        WSASetLastError(code);
        // Only a refused send asks for OnSend. A count smaller than length does not, so a sender
        // with data left has to go on calling until it gets WSAEWOULDBLOCK.
        if (code == WSAEWOULDBLOCK) {
            m_writeWanted = true;
            Arm();
        }
        return SOCKET_ERROR;
    }
    return int(r);
}

// Changes the mask alone. If OnReceive was already announced, reading still stays off until
// Receive is called.
BOOL CAsyncSocket::AsyncSelect(long events)
{
    if (m_hSocket == INVALID_SOCKET)
        return FailWith(WSAENOTSOCK);
    m_events = events;
    Arm();
    return TRUE;
}

BOOL CAsyncSocket::ShutDown(int how)
{
    if (m_hSocket == INVALID_SOCKET)
        return FailWith(WSAENOTSOCK);
    // 0 ends receiving, 1 ends sending, and any other value ends both.
    const int mode = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
    if (::shutdown(m_hSocket, mode) != 0)
        return FailSocketErrno();
    return TRUE;
}

void CAsyncSocket::Close()
{
    // The notifiers go before the descriptor is closed, since the system may hand the same number
    // to the next file opened. A second Close finds nothing left to do.
    DropNotifiers();
    if (m_hSocket != INVALID_SOCKET) {
        plat::net::CloseSocket(m_hSocket);
        m_hSocket = INVALID_SOCKET;
    }
    m_connecting = m_listening = m_readArmed = m_writeWanted = false;
    m_closed = true;
}

// Takes ownership of s only when it returns TRUE.
BOOL CAsyncSocket::Attach(SOCKET s, long events)
{
    if (m_hSocket != INVALID_SOCKET || s == INVALID_SOCKET)
        return FailWith(WSAEINVAL);
    if (!plat::net::SetNonBlocking(s, true))
        return FALSE;
    m_hSocket = s;
    m_events = events;
    m_closed = false;
    m_connecting = m_listening = false;
    m_readArmed = true;
    m_writeWanted = false;
    MakeNotifiers();
    Arm();
    return TRUE;
}

// The caller owns the returned descriptor, which is still non-blocking; it is INVALID_SOCKET when
// none was held.
SOCKET CAsyncSocket::Detach()
{
    DropNotifiers();
    const SOCKET s = m_hSocket;
    m_hSocket = INVALID_SOCKET;
    m_connecting = m_listening = m_readArmed = m_writeWanted = false;
    m_closed = true;
    return s;
}

BOOL CAsyncSocket::GetPeerName(std::string& address, UINT& port) const
{
    sockaddr_in sa {};
    socklen_t len = sizeof sa;
    if (m_hSocket == INVALID_SOCKET || ::getpeername(m_hSocket, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return FailSocketErrno();
    address = plat::net::AddressText(sa.sin_addr.s_addr);
    port = ntohs(sa.sin_port);
    return TRUE;
}

void CAsyncSocket::ReadReady()
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    // The notifier would signal again for as long as unread data waits, so it stays off until
    // Receive or Accept switches it on.
    m_readArmed = false;
    Arm();
    const std::shared_ptr<bool> alive = m_alive;
    if (m_listening) {
        OnAccept(0);
        return;
    }
    // Looks at one byte without taking it, to tell data from the end of the stream: the byte is
    // still there for Receive.
    char probe;
    const ssize_t r = ::recv(m_hSocket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (r > 0) {
        if (m_events & FD_READ)
            OnReceive(0);
        return;
    }
    // A false alarm: no handler will run and call Receive, so reading must be switched on again
    // here.
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        m_readArmed = true;
        Arm();
        return;
    }
    const int code = r == 0 ? 0 : plat::net::WsaErrorFromErrno(errno);
    // From now on Arm returns early, so the read notifier stays off even if OnClose calls Receive.
    // Otherwise the ended stream would signal without end.
    m_closed = true;
    Arm();
    if (m_events & FD_CLOSE)
        OnClose(code);
    (void)alive;
}

void CAsyncSocket::WriteReady()
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    const std::shared_ptr<bool> alive = m_alive;
    if (m_connecting) {
        m_connecting = false;
        int err = 0;
        socklen_t len = sizeof err;
        // Writable means the connect is over, not that it worked; SO_ERROR holds the result.
        if (::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            err = errno;
        const int code = err ? plat::net::WsaErrorFromErrno(err) : 0;
        m_readArmed = code == 0;
        m_writeWanted = false;
        Arm();
        if (m_events & FD_CONNECT)
            OnConnect(code);
        // The order counts: OnConnect may have deleted the object, so the local flag is tested
        // before the member m_hSocket is touched.
        if (code != 0 || !*alive || m_hSocket == INVALID_SOCKET)
            return;
        if (m_events & FD_WRITE)
            OnSend(0);
        return;
    }
    // Cleared before OnSend, so that a Send inside the handler which would block can set it again.
    // A free socket is nearly always writable and would otherwise signal constantly.
    m_writeWanted = false;
    Arm();
    if (m_events & FD_WRITE)
        OnSend(0);
}

// The defaults do nothing. Without an override that calls Receive, the first arrival leaves
// reading off, and the peer's close goes unreported too.
void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}
void CAsyncSocket::OnAccept(int) {}
