/*
 * Tests the blocking socket helpers on loopback and between a socket pair, including the
 * Windows-style error codes they leave behind. Both ends live in one thread, so each read is
 * preceded by a send, a bounded wait or a non-blocking call. Failures are checked in two parts,
 * the return value and then the code from WSAGetLastError(), which has to be read before another
 * socket call.
 */
#include "platform/net/Socket.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace plat::net;

namespace {

// Listens on a port chosen by the system and closes the listener at the end of the test.
struct Loopback {
    SOCKET listener = INVALID_SOCKET;
    uint16_t port = 0;
    Loopback() { listener = ListenTcp("127.0.0.1", 0, 4, &port); }
    ~Loopback() { CloseSocket(listener); }
};

TEST(Socket, ConnectsSendsAndReceivesOverLoopback)
{
    Loopback l;
    ASSERT_NE(l.listener, INVALID_SOCKET);
    ASSERT_NE(l.port, 0);
    // Returns before Accept() is called, because the system finishes the connection and keeps it
    // in the listener's queue.
    const SOCKET client = ConnectTcp("127.0.0.1", l.port, 2000);
    ASSERT_NE(client, INVALID_SOCKET);
    const SOCKET server = Accept(l.listener, 2000);
    ASSERT_NE(server, INVALID_SOCKET);

    EXPECT_EQ(Send(client, "hello", 5), 5);
    ASSERT_EQ(WaitReadable(server, 2000), 1);
    char buf[16] = {};
    EXPECT_EQ(Recv(server, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");

    // Nothing waiting: a non-blocking receive would block, a wait times out.
    EXPECT_EQ(Recv(server, buf, sizeof buf, true), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // The wait has three results: 1 for readable, 0 for time over and SOCKET_ERROR for a bad
    // socket. A limit of 0 looks once without waiting.
    EXPECT_EQ(WaitReadable(server, 0), 0);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);

    // A closed peer reads as readable and then as end of stream; sending to
    // it fails with a reset rather than a signal.
    CloseSocket(client);
    ASSERT_EQ(WaitReadable(server, 2000), 1);
    // Zero bytes means that the peer has closed; it is not an error.
    EXPECT_EQ(Recv(server, buf, sizeof buf), 0);
    int result = 0;
    // The first sends can still succeed, since the system learns of the closed peer only when its
    // reset comes back. Hence up to 50 attempts.
    for (int i = 0; i < 50 && result != SOCKET_ERROR; ++i)
        result = Send(server, "xxxxxxxx", 8);
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    CloseSocket(server);
}

TEST(Socket, ConnectFailuresCarryTheirCodes)
{
    // A port nobody listens on: bind one, then close it.
    uint16_t port = 0;
    SOCKET l = ListenTcp("127.0.0.1", 0, 1, &port);
    ASSERT_NE(l, INVALID_SOCKET);
    CloseSocket(l);
    EXPECT_EQ(ConnectTcp("127.0.0.1", port, 2000), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);

    // No name: not found without asking a resolver (tests stay offline).
    EXPECT_EQ(ConnectTcp("", 80, 2000), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    EXPECT_EQ(ConnectTcp(nullptr, 80, 2000), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);

    EXPECT_EQ(Send(INVALID_SOCKET, "x", 1), SOCKET_ERROR);
    EXPECT_EQ(WaitReadable(INVALID_SOCKET, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST(Socket, AcceptTimesOutWithoutAClient)
{
    Loopback l;
    ASSERT_NE(l.listener, INVALID_SOCKET);
    // With a limit of 0 the call must return at once although nobody connects.
    EXPECT_EQ(Accept(l.listener, 0), INVALID_SOCKET);
}

TEST(Socket, ResolvesDottedAddressesAndLocalhost)
{
    uint32_t a = 0;
    ASSERT_TRUE(ResolveIPv4("127.0.0.1", &a));
    EXPECT_EQ(AddressText(a), "127.0.0.1");
    ASSERT_TRUE(ResolveIPv4("localhost", &a));
    // Tests only for the prefix, as localhost may stand for any address of the loopback range.
    EXPECT_EQ(AddressText(a).rfind("127.", 0), 0u);
}

TEST(Socket, PairCarriesBytesBothWays)
{
    // Both ends are open from the start; what goes into one comes out of the other.
    SOCKET p[2];
    ASSERT_TRUE(SocketPair(p));
    EXPECT_EQ(Send(p[0], "ab", 2), 2);
    EXPECT_EQ(Send(p[1], "cd", 2), 2);
    char buf[2];
    EXPECT_EQ(Recv(p[1], buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
    EXPECT_EQ(Recv(p[0], buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "cd");
    // A full send buffer: a non-blocking send would block, the wait times out.
    ASSERT_TRUE(SetNonBlocking(p[0], true));
    // Nobody reads the other end, so the loop fills the buffer until Send fails. In blocking mode,
    // which the line above turns off, the last Send would never return.
    std::string chunk(65536, 'z');
    while (Send(p[0], chunk.data(), static_cast<int>(chunk.size())) > 0) {
    }
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(WaitWritable(p[0], 0), 0);
    closesocket(p[0]);
    closesocket(p[1]);
}

TEST(Socket, ErrnoMapsToSocketCodes)
{
    EXPECT_EQ(WsaErrorFromErrno(EAGAIN), WSAEWOULDBLOCK);
    EXPECT_EQ(WsaErrorFromErrno(ECONNRESET), WSAECONNRESET);
    // A broken pipe shares the code of a reset, so callers have one case to handle for a lost
    // peer.
    EXPECT_EQ(WsaErrorFromErrno(EPIPE), WSAECONNRESET);
    EXPECT_EQ(WsaErrorFromErrno(ETIMEDOUT), WSAETIMEDOUT);
    EXPECT_EQ(WsaErrorFromErrno(ECONNREFUSED), WSAECONNREFUSED);
    EXPECT_EQ(WsaErrorFromErrno(0), 0);
}

} // namespace
