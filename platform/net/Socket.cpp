/*
 * Wraps the POSIX socket calls and turns their errno values into Windows socket codes, kept per
 * thread. Failures pass through FailSocket or FailErrno, or set the thread's code directly, and
 * callers then read it with WSAGetLastError. Timed operations share WaitFor, which polls one
 * descriptor against a deadline. ConnectTcp and ListenTcp build on the smaller calls and close
 * their socket again when a later step fails.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The functions here write it on failure and do not reset it on success, so it means something
// only straight after a failed call.
thread_local int t_wsaLastError = 0;

int FailSocket(int code)
{
    t_wsaLastError = code;
    return SOCKET_ERROR;
}

int FailErrno() { return FailSocket(plat::net::WsaErrorFromErrno(errno)); }

using Clock = std::chrono::steady_clock;

// Waits for the events; retries after signals with the time left.
int WaitFor(SOCKET s, short events, int timeoutMs)
{
    if (s < 0)
        return FailSocket(WSAENOTSOCK);
    // A steady clock keeps the deadline right when the system time is changed. With a time-out of
    // 500 ms and a signal after 200 ms, the next poll gets about 300. A negative time-out goes to
    // poll unchanged and waits without end.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int wait = timeoutMs;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd p{s, events, 0};
        const int r = ::poll(&p, 1, wait);
        // An error or hang-up on the socket also counts as ready, and the caller's next socket
        // call finds out which. Only POLLNVAL, a descriptor that is not open, fails here.
        if (r > 0) {
            if (p.revents & POLLNVAL)
                return FailSocket(WSAENOTSOCK);
            return 1;
        }
        // A time-out returns 0 rather than SOCKET_ERROR but still sets the code, so callers must
        // test for both.
        if (r == 0) {
            t_wsaLastError = WSAETIMEDOUT;
            return 0;
        }
        if (errno != EINTR)
            return FailErrno();
    }
}

} // namespace

int WSAGetLastError() { return t_wsaLastError; }
void WSASetLastError(int code) { t_wsaLastError = code; }

int closesocket(SOCKET s)
{
    if (s < 0)
        return FailSocket(WSAENOTSOCK);
    if (::close(s) != 0)
        return FailErrno();
    return 0;
}

namespace plat::net {

// Several errno values share a code: EPIPE joins ECONNRESET, so a send to a closed peer looks like
// a reset. A value not listed becomes WSAEINVAL.
int WsaErrorFromErrno(int err)
{
    switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
#if EWOULDBLOCK != EAGAIN
    // Where both names have the same value, as on Linux, a second case label would not compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

SOCKET CreateTcpSocket()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        FailErrno();
        return INVALID_SOCKET;
    }
    return s;
}

// Unlike closesocket this leaves the thread's error code alone, so it can be used while cleaning
// up after a failure whose code the caller should still see.
void CloseSocket(SOCKET s)
{
    if (s >= 0)
        ::close(s);
}

bool SetNonBlocking(SOCKET s, bool on)
{
    // The current flags are read first so that only O_NONBLOCK changes and the others survive.
    const int flags = ::fcntl(s, F_GETFL, 0);
    if (flags < 0 || ::fcntl(s, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) != 0) {
        FailErrno();
        return false;
    }
    return true;
}

// Switching it on stops the system from holding back small writes to join them together.
bool SetNoDelay(SOCKET s, bool on)
{
    const int v = on ? 1 : 0;
    if (::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) != 0) {
        FailErrno();
        return false;
    }
    return true;
}

// May send less than length, and the caller must then send the rest. A null pointer is accepted
// for length 0 only.
int Send(SOCKET s, const void* data, int length, bool dontWait)
{
    if (length < 0 || (length > 0 && !data))
        return FailSocket(WSAEFAULT);
    for (;;) {
        const ssize_t r = ::send(s, data, static_cast<size_t>(length), MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0));
        if (r >= 0)
            return static_cast<int>(r);
        // EINTR means that no byte was sent before the signal, so repeating the call cannot send
        // anything twice.
        if (errno != EINTR)
            return FailErrno();
    }
}

// A length of 0 also gives 0 on a stream, which looks the same as a closed peer; ask for at least
// one byte when that difference matters.
int Recv(SOCKET s, void* buffer, int length, bool dontWait)
{
    if (length < 0 || (length > 0 && !buffer))
        return FailSocket(WSAEFAULT);
    for (;;) {
        const ssize_t r = ::recv(s, buffer, static_cast<size_t>(length), dontWait ? MSG_DONTWAIT : 0);
        if (r >= 0)
            return static_cast<int>(r);
        if (errno != EINTR)
            return FailErrno();
    }
}

int WaitReadable(SOCKET s, int timeoutMs) { return WaitFor(s, POLLIN, timeoutMs); }
int WaitWritable(SOCKET s, int timeoutMs) { return WaitFor(s, POLLOUT, timeoutMs); }

bool ResolveIPv4(const char* host, uint32_t* addressNetOrder)
{
    if (!host || !*host || !addressNetOrder) {
        t_wsaLastError = WSAHOST_NOT_FOUND;
        return false;
    }
    // Dotted addresses are answered here without a lookup.
    in_addr a{};
    if (::inet_pton(AF_INET, host, &a) == 1) {
        *addressNetOrder = a.s_addr;
        return true;
    }
    // AF_INET is what makes the cast to sockaddr_in below valid, and asking for one socket type
    // avoids repeated entries. Only the first address found is used.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int r = ::getaddrinfo(host, nullptr, &hints, &list);
    if (r != 0 || !list) {
        // Just the temporary failure is told apart; other lookup errors all read as host not
        // found.
        t_wsaLastError = (r == EAI_AGAIN) ? WSATRY_AGAIN : WSAHOST_NOT_FOUND;
        return false;
    }
    *addressNetOrder = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(list);
    return true;
}

std::string AddressText(uint32_t addressNetOrder)
{
    in_addr a{};
    a.s_addr = addressNetOrder;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// Makes the socket non-blocking for the attempt, so that poll can limit the wait, then puts the
// saved flags back. A socket that was non-blocking before therefore stays so.
int Connect(SOCKET s, uint32_t addressNetOrder, uint16_t port, int timeoutMs)
{
    if (s < 0)
        return FailSocket(WSAENOTSOCK);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addressNetOrder;

    const int flags = ::fcntl(s, F_GETFL, 0);
    if (flags < 0)
        return FailErrno();
    if (!(flags & O_NONBLOCK) && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0)
        return FailErrno();
    auto restore = [&] { ::fcntl(s, F_SETFL, flags); };

    int r = ::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // After EINTR the connect carries on in the background, just as after EINPROGRESS, so both go
    // on to the wait instead of calling connect again.
    if (r != 0 && errno != EINPROGRESS && errno != EINTR) {
        // Saved because the fcntl in restore may overwrite errno.
        const int e = errno;
        restore();
        return FailSocket(WsaErrorFromErrno(e));
    }
    if (r != 0) {
        const int w = WaitFor(s, POLLOUT, timeoutMs);
        if (w <= 0) {
            const int e = t_wsaLastError;
            restore();
            return FailSocket(w == 0 ? WSAETIMEDOUT : e);
        }
        // A refused connect makes the socket writable as well, so the outcome has to be read from
        // SO_ERROR; 0 means connected.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            err = errno;
        if (err != 0) {
            restore();
            return FailSocket(WsaErrorFromErrno(err));
        }
    }
    restore();
    return 0;
}

// The time-out starts with the connect; the name lookup comes before it and is not counted.
int Connect(SOCKET s, const char* host, uint16_t port, int timeoutMs)
{
    uint32_t address = 0;
    if (!ResolveIPv4(host, &address))
        return SOCKET_ERROR;
    return Connect(s, address, port, timeoutMs);
}

// The caller owns the socket returned. On failure it is closed here and the code from Connect is
// what remains set.
SOCKET ConnectTcp(const char* host, uint16_t port, int timeoutMs)
{
    const SOCKET s = CreateTcpSocket();
    if (s == INVALID_SOCKET)
        return INVALID_SOCKET;
    if (Connect(s, host, port, timeoutMs) != 0) {
        const int e = t_wsaLastError;
        ::close(s);
        t_wsaLastError = e;
        return INVALID_SOCKET;
    }
    return s;
}

SOCKET ListenTcp(const char* address, uint16_t port, int backlog, uint16_t* boundPort)
{
    uint32_t a = htonl(INADDR_ANY);
    // Only a dotted address is accepted. Null or empty text keeps the wildcard set above.
    if (address && *address && ::inet_pton(AF_INET, address, &a) != 1) {
        t_wsaLastError = WSAEADDRNOTAVAIL;
        return INVALID_SOCKET;
    }
    const SOCKET s = CreateTcpSocket();
    if (s == INVALID_SOCKET)
        return INVALID_SOCKET;
    // Lets a restarted program bind its port again while old connections on it are still timing
    // out.
    const int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = a;
    // A backlog of 0 or less becomes 16. If bind fails, listen is not tried, and errno belongs to
    // the call that failed.
    if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(s, backlog > 0 ? backlog : 16) != 0) {
        const int e = errno;
        ::close(s);
        FailSocket(WsaErrorFromErrno(e));
        return INVALID_SOCKET;
    }
    // With port 0 the number is known only after the bind, so it is asked back from the socket.
    if (boundPort) {
        socklen_t len = sizeof sa;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
        *boundPort = ntohs(sa.sin_port);
    }
    return s;
}

// The accepted socket is blocking, whereas CAsyncSocket::Accept asks for a non-blocking one. A
// time-out leaves WSAETIMEDOUT as the code.
SOCKET Accept(SOCKET listener, int timeoutMs)
{
    if (WaitFor(listener, POLLIN, timeoutMs) != 1)
        return INVALID_SOCKET;
    for (;;) {
        const int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (s >= 0)
            return s;
        if (errno != EINTR) {
            FailErrno();
            return INVALID_SOCKET;
        }
    }
}

// These are Unix-domain sockets, without an IP address or port. The array is written only on
// success, and the caller closes both ends.
bool SocketPair(SOCKET out[2])
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        FailErrno();
        return false;
    }
    out[0] = fds[0];
    out[1] = fds[1];
    return true;
}

} // namespace plat::net
