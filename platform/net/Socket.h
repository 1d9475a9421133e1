#pragma once
// Blocking TCP sockets with time-outs, readiness waits and name resolution,
// answering with the Windows socket error codes the suite's code tests.
// Every call sets the calling thread's socket error (WSAGetLastError) on
// failure. Sends never raise SIGPIPE: a closed peer is WSAECONNRESET.

#include "platform/base/WinTypes.h"

#include <cstdint>
#include <string>

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

int WSAGetLastError();
void WSASetLastError(int code);
int closesocket(SOCKET s);

namespace plat::net {

// The socket error code for an errno value (EAGAIN is WSAEWOULDBLOCK).
int WsaErrorFromErrno(int err);

// A blocking IPv4 stream socket, not inherited by started programs.
SOCKET CreateTcpSocket();
void CloseSocket(SOCKET s);
bool SetNonBlocking(SOCKET s, bool on);
bool SetNoDelay(SOCKET s, bool on);

// One send or receive, as the socket calls do: the byte count, 0 from Recv
// when the peer closed, SOCKET_ERROR with the error set otherwise (on a
// non-blocking socket WSAEWOULDBLOCK when nothing can move now). `dontWait`
// makes a single call non-blocking on any socket.
int Send(SOCKET s, const void* data, int length, bool dontWait = false);
int Recv(SOCKET s, void* buffer, int length, bool dontWait = false);

// Readiness within the time (ms, negative waits without end): 1 ready, 0
// time out (error WSAETIMEDOUT), SOCKET_ERROR on failure. A closed or reset
// peer counts as readable: the following Recv tells which.
int WaitReadable(SOCKET s, int timeoutMs);
int WaitWritable(SOCKET s, int timeoutMs);

// The IPv4 address (network byte order) of a dotted address or a host
// name; false with WSAHOST_NOT_FOUND (or WSATRY_AGAIN) when none.
bool ResolveIPv4(const char* host, uint32_t* addressNetOrder);
std::string AddressText(uint32_t addressNetOrder);

// Connects within the time; 0 or SOCKET_ERROR (WSAETIMEDOUT,
// WSAECONNREFUSED, WSAHOST_NOT_FOUND ...). The socket stays blocking.
int Connect(SOCKET s, uint32_t addressNetOrder, uint16_t port, int timeoutMs);
int Connect(SOCKET s, const char* host, uint16_t port, int timeoutMs);
// A new connected socket, INVALID_SOCKET on failure.
SOCKET ConnectTcp(const char* host, uint16_t port, int timeoutMs);

// A listening socket on the address ("127.0.0.1"; null or "" for any),
// port 0 picks a free one; the bound port goes to *boundPort.
SOCKET ListenTcp(const char* address, uint16_t port, int backlog, uint16_t* boundPort);
// The next connection within the time, INVALID_SOCKET on time out/failure.
SOCKET Accept(SOCKET listener, int timeoutMs);

// Two connected stream sockets (local), for hand-overs and tests.
bool SocketPair(SOCKET out[2]);

} // namespace plat::net
